// The store of norm constraints (second-order cones) ||x_J|| <= x_t + a of a problem object and
// their separation by gradient cuts.
//
// Record layout in m_piCtrMem: [n, t, a (a double in the two ints after t), J[0] .. J[n-1]], n + 4
// ints per record, records one after the other. The double sits at an int boundary that need
// not suit a double, so it is always read and written with memcpy. Column indices are internal
// column numbers: the owner checks them against its columns before they are stored, and matrix
// compression renumbers them (updateCtrs).
//
// A record can be written whole (addCtr) or member by member (startCtr reserves the member slots
// and marks them EMPTY_SLOT, addVar fills one). A record with a slot still empty is incomplete:
// the owner refuses to close a problem while one exists, and separation refuses to read one.
#ifndef ZORVA_NORMCONE_H
#define ZORVA_NORMCONE_H

class CLP;

class CNormCone {
public:
    // Ints in front of the members of a record: n, t and the two ints of a.
    static constexpr int HEADER_INTS = 4;
    // Content of a member slot that startCtr reserved and addVar has not filled yet.
    static constexpr int EMPTY_SLOT = -1;
    // Members whose value is at most this in magnitude get no coefficient in a gradient cut.
    static constexpr double MIN_CUT_COEFF = 1e-13;

    int* m_piCtrMem;  // the records, one after the other
    char* m_pcMsgBuf; // the owning problem's message buffer, for error texts
    int m_iCtrNum;    // number of records
    int m_iMemSize;   // capacity of m_piCtrMem in ints
    int m_iMemUsed;   // ints in use
    int m_iEmptySlots = 0;  // member slots reserved by startCtr and not filled yet
    int m_iLastRecord = 0;  // start of the record addVar found last (where the next search begins)

    // Allocates m (n + 4) ints (negative m or n count as 0); empty. msgBuf (256 characters) receives
    // the texts of the exceptions; without one a local buffer is used.
    CNormCone(int m, int n, char* msgBuf);
    virtual ~CNormCone();
    CNormCone(const CNormCone&) = delete;
    CNormCone& operator=(const CNormCone&) = delete;

    // Appends the record [n, t, a, J] and returns the new record count. n < 0, t < 0 or a member
    // below 0 throws CDataException; the store grows when needed (see reserve).
    int addCtr(int t, int n, const int* J, double a);
    // Appends the header of a record of n members, reserves its n member slots (EMPTY_SLOT) and
    // returns the index of the first slot. Checks as addCtr.
    int startCtr(int t, int n, double a);
    // Stores column j in member slot pos and returns pos + 1. A pos that is not a member slot of
    // a record, or j < 0, throws CDataException.
    int addVar(int pos, int j);
    // Makes room for extra more ints: when they do not fit, the capacity becomes twice the size
    // needed (capped at the int range) and the used ints move to the new array.
    void reserve(long long extra);
    // Whether every reserved member slot has been filled.
    bool isComplete() const { return m_iEmptySlots == 0; }
    // The constant a of the record starting at rec.
    static double constantOf(const int* rec);

    // Tests every record against x (values of all columns in user units; the columns of norm
    // constraints are never scaled, so these are also their internal values). A record counts
    // as violated when ||x_J|| exceeds x_t + a by more than the owner's row tolerance m_dCtrTol.
    // Without add: returns 1 at the first violated record. With add: appends the gradient cut of
    // each violated record to the owner as a row (up to maxCuts) and returns the number added.
    // idx and val are the owner's work arrays (n + 1 entries at least), re-read after every row
    // since adding a row may move them. An incomplete store or a member outside the owner's
    // columns throws CDataException.
    int separate(bool isLp, CLP* lp, const double* x, int*& idx, double*& val, bool add, int maxCuts);

    // The cuts of an unbounded end of the LP with the ray r from the point x (values of all
    // columns in user units, as for separate). A record that the ray leaves (||r_J|| > r_t by
    // more than RAY_TOL of the ray's size on the record's columns) gets the cut at the ray's
    // direction, sum (r_j / ||r_J||) x_j - x_t <= a, which the ray violates by that margin: no
    // later ray can point that way. Every other record is tested at the point x + lambda r far
    // along the ray and, when violated there, cut at that point as separate cuts. Returns the
    // number of cuts added; 0 means that the far point holds every record, so that the ray and
    // the rows prove unboundedness. Work arrays as for separate.
    int separateAlongRay(CLP* lp, const double* x, const double* ray, double lambda, int*& idx, double*& val);
    // The largest magnitude of a column of a record that x violates (0 when none is violated),
    // by the test of separate: how far out the cuts would have to chase the point.
    double violatedReach(const CLP* lp, const double* x) const;
    // Relative margin by which a ray must leave a cone to be cut at its direction. The extreme
    // rays of the cuts close in on a cone's boundary from outside without ever reaching it, and a
    // cut that a ray breaks by less than the LP's tolerances would bring the same ray back: a ray
    // within this margin counts as allowed, like a point within the row tolerance.
    static constexpr double RAY_TOL = 1e-6;

    // Replaces t and every member j of every record by colMap[t] and colMap[j] (after the matrix
    // was compressed). A column of a record mapped below 0 (removed) throws CDataException.
    void updateCtrs(const int* colMap);

private:
    // Start of the record whose member slots include pos, or -1.
    int recordOfSlot(int pos);
    // Checks the record at rec against the owner's columns and work arrays (CDataException).
    void checkRecord(const CLP* lp, const int* rec, const char* where);
    // Appends the cut sum (u_j x_j) - x_t <= a of the record at rec with the handle given,
    // u_j = w_j / scale for the members j with |w_j| above minW, where w_j = x[j] + lambda ray[j]
    // (x and ray indexed by column; without a ray, w_j = x[j]).
    void addGradientCut(CLP* lp, const int* rec, const double* x, const double* ray, double lambda, double scale,
                        double minW, int handle, int*& idx, double*& val);
    // Throws CDataException with the text "CNormCone::<where>: <what>" built in the message buffer.
    [[noreturn]] void dataError(const char* where, const char* what, long long value);
    // Writes the header of a record of n members at m_iMemUsed and returns the index of its first slot.
    int appendHeader(int t, int n, double a, const char* where);
    char m_cpLocalBuf[256]; // message buffer when the owner gave none
};

#endif
