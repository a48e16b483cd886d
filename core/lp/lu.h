// CLU, the sparse LU factorisation of the basis partition of one CLP, with its update
// multiplicators (Forrest-Tomlin style column and row replacements), the appended positions of
// addNewColumn, the out multiplicators of strong branching, the packed line copies that the
// solves read, and the growth rules of every array.
//
// Index spaces: a partition row r (state +(r+1) or ~r in the owner's
// m_piRowState), a column slot c (the basic column m_piBasicCol[c]) and a position p (the
// pivot order, pairing one row with one slot). A dense right-hand side of solve() is indexed by
// partition row and the result by column slot; for solveTr() the other way round.
//
// Members are public, as everywhere in the class library: the owning CLP reads the counters
// (m_iMultNum, m_iUMultNum, m_iLMultFirst, m_iMultEntryNum, m_iEntryNum, m_iDim, m_iMaxDim).
#ifndef ZORVA_LU_H
#define ZORVA_LU_H

#include <vector>

class CLP;

class CLU {
public:
    static constexpr int NIL = -1;

    // One update or out multiplicator (data model).
    struct Multiplicator {
        int line;     // element updated in the forward solves (a partition row)
        int trLine;   // element updated in the transposed solves (a column slot); NIL for out mults
        double pivot; // divisor (L-type update multiplicators carry 1 and are never divided by it)
        int first;    // entries first..end-1 of the multiplicator store
        int end;
    };

    // Packed copy of the lines of one triangle (the columns or the rows of L or of U). The linked
    // lists stay the factor's own storage, which the factorisation builds and the updates edit; the
    // solves read these contiguous copies instead of chasing the lists. An update follows each
    // single entry it changes in the crossing lines at once (in place, or by moving a full line
    // behind the used part with room to grow); a line it rewrites as a whole is marked
    // (count -1) and packed anew at the end of the update. When no room is left behind the used
    // part, the kind is packed afresh from the lists in the order of its solve. Within a line
    // the order of the entries may differ from the list's: every entry of a line meets a
    // different vector element.
    struct PackedLines {
        int* start;    // by line (slot of a column, row of a row): its first entry
        int* count;    // by line: number of entries, -1 while the line waits for its repack
        int* room;     // by line: entries reserved from start on (at least count)
        int* dirty;    // the lines waiting for their repack
        int dirtyNum;
        int* index;    // by entry: the row (of a column) or the slot (of a row)
        double* value; // by entry: the factor value
        int used;      // entries taken, stale copies of repacked lines included
    };
    enum PackKind { PACK_LCOL, PACK_LROW, PACK_UCOL, PACK_UROW, PACK_KINDS };
    // The two copies of the active submatrix of the factorisation: lines by slot (the column
    // copy) and lines by row (the row copy).
    enum ActKind { ACT_COL, ACT_ROW };

    // The multiplicator counters that strong branching saves and restores.
    struct MultState {
        int multNum;
        int uMultNum;
        int lMultFirst;
        int multEntryNum;
        int entryNum;
        int dim;
    };

    // ---- members -------------------
    char* m_cpMsgBuf;  // the owner's 256-character message buffer (borrowed), or m_cpOwnMsgBuf
    CLP* m_pLP;        // owning problem object (null for CLU())
    double m_dPivTol;
    double m_dThreshold;
    double m_dCurThreshold;
    double m_dMaxPivot;
    double m_dDropTol;
    int m_iDim;
    int m_iMaxDim;
    int m_iSearchLimit;
    double* m_pdDiag;      // block of 3*m_iMaxDim doubles: diagonal / column maxima by position
    double* m_pdWork;      // the last two thirds of that block: double work space
    int* m_piColCount;     // factorisation counts (int work block, see below); m_piRowCount
    int* m_piRowCount;     // follows at once, so that m_piColCount[line] is the count of any line
    int* m_piPosCol;       // current permutation (U)
    int* m_piPosRow;
    int* m_piColPos;
    int* m_piRowPos;
    int* m_piFacPosCol;    // factor-time permutation (L)
    int* m_piFacPosRow;
    int* m_piFacColPos;
    int* m_piFacRowPos;
    int m_iFreeEntry;
    int m_iEntryNum;
    int m_iMaxEntryNum;
    int* m_piColNext;      // block of 2*m_iMaxEntryNum: m_piColNext, m_piColPrev
    int* m_piColPrev;
    int* m_piRowNext;      // block of 2*m_iMaxEntryNum: m_piRowNext, m_piRowPrev
    int* m_piRowPrev;
    int* m_piEntryRow;     // block of 2*m_iMaxEntryNum: m_piEntryRow, m_piEntryCol
    int* m_piEntryCol;
    double* m_pdEntryVal;
    // List heads; the int block (m_piLColFirst, m_piUColFirst, m_piLRowFirst, m_piURowFirst, the
    // eight permutation arrays, then m_piIntWork) is owned through m_piLColFirst.
    int* m_piLRowFirst;
    int* m_piURowFirst;
    int* m_piLColFirst;
    int* m_piUColFirst;
    Multiplicator* m_pMult;
    double* m_pdMultVal;
    int* m_piMultIdx;      // second half of the block owned through m_piMultTrIdx
    int* m_piMultTrIdx;
    int m_iMultEntryNum;
    int m_iMaxMultEntryNum;
    int m_iMultNum;
    int m_iMaxMultNum;
    int m_iUMultNum;
    int m_iLMultFirst;
    // Int work space of the factorisation and of the sparse wrappers (INT_WORK_PER_DIM *
    // m_iMaxDim + 4 ints, behind the twelve dimension arrays in the same block). Kept apart from
    // the multiplicator block so that no memory is read as two types and a failed factorisation
    // leaves the multiplicators intact.
    int* m_piIntWork;
    // Count buckets of the pivot search, in the int work space. A line is a slot j (line j) or a
    // row i (line m_iDim + i); its key is 2 * position, plus 1 for a row. Every listed line sits
    // in the bucket of the count it had when it was last listed, and the search walks a bucket
    // by the keys the lines had then (m_piLineKey). Lines whose count or position changed since
    // are only marked; sortLinesBySize lists them anew, so that between two of its calls the
    // searches walk an unchanged order. A bucket has two doubly linked lists: the ordered one
    // (by key) and the pending one (any order) where sortLinesBySize puts the lines it lists one
    // by one; the search merges the pending lines of a bucket into the ordered list only when
    // it reaches the bucket (orderBucket), so that buckets of large counts, which the search
    // seldom reaches, are not kept in order.
    int* m_piLineNext;
    int* m_piLinePrev;
    // By line: the list it sits in (the count for the ordered list, pendingBucket(count) for the
    // pending one), NIL when not listed.
    int* m_piLineBucket;
    int* m_piLineDirty;      // by line: 1 while marked
    int* m_piDirtyLine;      // the marked lines
    int m_iDirtyNum;
    int* m_piCountFirst;     // by list 0..2 m_iDim + 1 (see m_piLineBucket): its first line
    int m_iCountTop;         // no bucket above this count is listed
    int* m_piLineKey;        // by line: its key when it was last listed
    // True while no listed line has changed its key since the last sortLinesBySize (then
    // orderBucket may find places through the current positions).
    bool m_bBucketKeysCurrent;
    // By slot: the largest magnitude of the column's active entries during the factorisation
    // (the base of the threshold test).
    std::vector<double> m_vdColMax;
    // Packed lines of L by slot (solveL), L by row (solveLtr), U by slot (solveU) and U by row
    // (solveUtr), indexed by PackKind. Their entry arrays have m_iMaxEntryNum entries each and
    // grow with the entry pool; start, count, room and dirty live in the int dimension block.
    PackedLines m_pPack[PACK_KINDS];
    int* m_piReachMark;      // by position: set while a sparse solve collects its reach, else 0
    // By PackKind: the recent ratio between the positions a dense solve of the kind visits with
    // a value and the nonzeros of its right-hand side; it bounds the nonzeros for which the
    // solve tries the reach (see hyperReach).
    double m_pdHyperGrowth[PACK_KINDS];
    int m_iHyperSeeds;       // nonzeros of the last dense right-hand side, -1 when not counted
    // Active submatrix of the elimination, stored twice in contiguous lines: by slot (the column
    // copy) and by row (the row copy). Line j of the column copy holds m_piColCount[j] entries
    // from m_piActColStart[j] on, with room for m_piActColRoom[j]; the row copy alike with the
    // row counts. Every entry knows the place of its twin in the other copy (m_piActColTwin,
    // m_piActRowTwin), its pool entry (m_piActColId: the entry number that the pool's free list
    // gives it, so that the factors come out in the same pool order as from linked lists) and its
    // list key (m_piActColKey): the pool index of an entry of B, -n for the n-th fill-in. Lines
    // list their entries in any order; ascending keys give the order of entry lists that are
    // filled by appending B's entries and prepending the fill-ins, which decides the pivot
    // among candidates of equal count and the order in which the pivot lines are eliminated.
    // Lines are removed from the middle by moving their last entry into the gap and grow at
    // the end of the used part; the copy is compacted (and grown) when no room is left.
    int* m_piActColStart;    // in the int work space, by slot
    int* m_piActColRoom;
    int* m_piActRowStart;    // in the int work space, by row
    int* m_piActRowRoom;
    int* m_piActColRow;      // column copy: block of 4 m_iActColCap ints (row, twin, key, pool
    int* m_piActColTwin;     // entry) and m_iActColCap doubles
    int* m_piActColKey;
    int* m_piActColId;
    double* m_pdActColVal;
    int* m_piActRowCol;      // row copy: block of 2 m_iActRowCap ints (slot, twin) and
    int* m_piActRowTwin;     // m_iActRowCap doubles
    double* m_pdActRowVal;
    int m_iActColCap;
    int m_iActRowCap;
    int m_iActColUsed;       // entries of the copy taken (room of removed lines included)
    int m_iActRowUsed;
    int m_iActFirst;         // first position whose lines are still active
    long long* m_plActSort;  // 2 m_iActSortCap sort keys: the pivot lines, the compaction
    int m_iActSortCap;
    // The basis matrix of the last factorisation and the settings it was made with, kept while
    // the factors are exactly as the factorisation left them (no update, no growth since). A
    // factorisation asked for again with the same entries and settings would give the same
    // factors, so factor() keeps them (a refactorisation that confirms an optimum, or one after
    // a failed update attempt that changed nothing, is common on an unchanged basis).
    bool m_bFactorFresh;
    bool m_bFactorCareful;
    double m_dFactorDropTol;
    double m_dFactorPivTol;
    double m_dFactorThreshold;
    double m_dFactorMaxPivot;
    int m_iFactorDim;
    int m_iFactorFillNum;              // entries of B kept below
    std::vector<int> m_viFactorRow;    // by entry of B in fill order: its partition row
    std::vector<int> m_viFactorCol;    // its slot
    std::vector<double> m_vdFactorVal; // its value
    char m_cpOwnMsgBuf[256]; // message buffer of an object made by CLU()

    // ---- construction -----------------------------------------------------
    CLU(CLP* lp, int dim, int entryCap, int maxMults, double dropTol, double pivTol);
    // Copy for a search thread: same tolerances, thresholds and capacities as src, fresh arrays,
    // no factorisation (all counters 0), lp's message buffer and (through lp) log stream.
    CLU(CLP* lp, const CLU& src);
    CLU(const CLU& src, CLP* lp); // the same, argument order used by CLP(const CLP&, int)
    CLU();
    CLU(const CLU&) = delete;
    CLU& operator=(const CLU&) = delete;
    virtual ~CLU();

    void classInit();
    void computeToleranceVars();

    // ---- factorisation ----------------------------------------------------
    void factor(bool careful);
    int LU_factor(bool careful);
    void fillLUmatrix();
    bool sortLinesBySize(int first, int end);
    // The pivot search returns a place in the column copy of the active submatrix (col: its
    // slot); getRowPivot returns a place in the row copy.
    int getPivot(int first, int end, int& lineCount, int& col);
    int getRowPivot(int row);
    int getColumnPivot(int slot);
    void setMode(bool careful);
    // Whether the factors are fresh and were made from the basis matrix that fillLUmatrix would
    // give now, with the same settings (reads the owner's matrix, writes nothing).
    bool factorsMatch(bool careful) const;

    // ---- dense solves, in place on a vector of length m_iDim --------------
    void solve(double* x);   // B x = b: in by partition row, out by column slot
    // solve(x) and solve(y) with the same results, reading each line of the factors once for
    // both vectors where both take the dense loops.
    void solvePair(double* x, double* y);
    void solveTr(double* x); // B^T y = c: in by column slot, out by partition row
    void solveL(double* x);
    void solveLtr(double* x);
    void solveU(double* x);
    void solveUtr(double* x);
    void MULT_solveL(double* x);
    void MULT_solveLtr(double* x);
    void MULT_solveU(double* x);
    void MULT_solveUtr(double* x);
    // The pieces of solvePair: the dense loops of solveL and solveU and the multiplicators of
    // solve on two vectors, and the test whether a dense solve of the kind sweeps x densely.
    void solveLPair(double* x, double* y);
    void MULT_solvePair(double* x, double* y);
    void solveUPair(double* x, double* y);
    bool sweepsDense(int kind, const double* x) const;
    void LU_Solve(double* x);   // factor only (current permutation), no multiplicators
    void LU_SolveTr(double* x);

    // ---- sparse solves: n nonzeros idx[t], val[t]; pos[i] = t ---------------
    void sparseSolveL(int& n, int* pos, int* idx, double* val);
    void sparseSolveLtr(int& n, int* pos, int* idx, double* val);
    void sparseSolveU(int& n, int* pos, int* idx, double* val);
    void sparseSolveUtr(int& n, int* pos, int* idx, double* val);
    void MULT_sparseSolveL(int& n, int* pos, int* idx, double* val);
    void MULT_sparseSolveLtr(int& n, int* pos, int* idx, double* val);
    void MULT_sparseSolveU(int& n, int* pos, int* idx, double* val);
    void MULT_sparseSolveUtr(int& n, int* pos, int* idx, double* val);
    // Public wrappers; pos may be null (then an internal position map is used).
    void sparseSolve(int& n, int* idx, double* val, int* pos);
    void sparseSolveTr(int& n, int* idx, double* val, int* pos);

    // ---- rebuild and updates ----------------------------------------------
    void updatePartition(bool careful);
    // idx needs room for 2*m_iDim ints, val for m_iDim doubles; both are overwritten.
    bool substituteColumn(int slot, int n, int* idx, double* val);
    bool substituteRow(int row, int n, int* idx, double* val);
    int addNewColumn(int n, int* idx, double* val);
    // Records a multiplicator for the n entries already written at m_iMultEntryNum.
    void addMult(int line, int trLine, double pivot, int n, bool isU);

    // ---- strong branching -------------------------------------------------
    bool addOutMult(int line, int n, double* col, bool isU);
    void OUTMULT_Solve(Multiplicator* rec, double* x);
    void OUTMULT_SolveTr(Multiplicator* rec, double* x);
    void solveWithOutMults(double* x);
    void solveTrWithOutMults(double* x);
    MultState saveMultState() const;
    void restoreMultState(const MultState& s);

    // ---- memory -----------------------------------------------------------
    void allocPartMem();
    void reallocPartSizeMem(int need);
    void reallocPartEntryMem();
    void allocMultMem();
    void reallocMultMem(int need);

    // Upper bound of the multiplicator entry capacity chosen by the constructor (before it is
    // raised to 2*m_iMaxDim): the formula would give hundreds of MB per copy for
    // large dimensions; growth is lazy anyway.
    static constexpr int MULT_ENTRY_CAP_LIMIT = 1 << 20;
    // A packed line that moves to grow gets room for twice its entries and this many more.
    static constexpr int PACK_ROOM_MIN = 4;
    // A sparse solve first collects the positions that its nonzeros reach through the triangle
    // and visits only those, unless more than m_iDim / HYPER_DIVISOR are reached (then the
    // sweep over all positions is cheaper than sorting the reached ones).
    static constexpr int HYPER_DIVISOR = 8;
    // A dense solve takes the reach only when it lists at most m_iDim / HYPER_DENSE_DIVISOR
    // positions: its vector is scanned for the nonzeros first and the reach walks every line
    // twice, so it must be much shorter than the sweep to pay.
    static constexpr int HYPER_DENSE_DIVISOR = 32;
    // Dense solves try the reach only when m_iDim / HYPER_DENSE_DIVISOR is at least this: for
    // smaller dimensions the sweep costs no more than the reach.
    static constexpr int HYPER_MIN_LIMIT = 8;
    // Weight of the newest solve in the average of m_pdHyperGrowth: a few solves of another
    // kind of right-hand side turn the choice.
    static constexpr double HYPER_GROWTH_WEIGHT = 0.25;
    // Ints of the int work space per dimension (plus 4), see LU_factor.
    static constexpr int INT_WORK_PER_DIM = 25;
    // When more than 2 len / BUCKET_REBUILD_DIVISOR of the active lines are marked,
    // sortLinesBySize lists all lines in one sweep over the positions instead of one by one.
    static constexpr int BUCKET_REBUILD_DIVISOR = 8;
    // A line of the active submatrix that outgrows its room moves behind the used part with room
    // for twice its entries and this many more, so that a line that keeps growing soon stops
    // moving; the copies start with this much room behind every line.
    static constexpr int ACT_ROOM_MIN = 4;
    // After a compaction that leaves less than 1 / ACT_FREE_DIVISOR of a copy free, the copy
    // grows (twice its size at least), so that compactions stay rare.
    static constexpr int ACT_FREE_DIVISOR = 4;

private:
    void freePartSizeMem();
    void freePartEntryMem();
    void freeMultMem();
    void freeAll();
    void setPartSizePointers(int* intBlock);
    void clearReachMarks();
    // Writes one growth line to the owner's log stream (under the owner's memory mutex).
    void writeGrowthLine(const char* text, long long oldSize, long long newSize);
    [[noreturn]] void throwDataError(const char* text);
    // The pool and list helpers below are defined inline in luLists.h.
    int newEntry();
    void releaseEntry(int e);
    // List maintenance of the doubly linked entry lists.
    void linkRowHead(int* head, int row, int e);
    void linkColHead(int* head, int slot, int e);
    void unlinkRow(int* head, int row, int e);
    void unlinkCol(int* head, int slot, int e);
    bool hasUpdateMults() const;
    // Count buckets of the pivot search (inline, defined and used in lu.cpp only).
    int lineKey(int line) const;
    void markLine(int line);
    void linkLine(int line, int count, int pred);
    void unlinkLine(int line);
    void insertLine(int line, int count, int first);
    int pendingBucket(int count) const;
    void linkPending(int line, int count);
    void orderBucket(int count, int first);
    bool hasOutMults() const;
    // Active submatrix: the copies made from the pool, the removal of one entry from a line
    // (the last entry fills the gap, its twin learns the new place), the place for one more
    // entry at the end of a line (growActLine makes room for it in a full line), compaction and
    // growth, each on the copy of the kind K (lines by slot for ACT_COL, by row for ACT_ROW).
    // The templates are defined and used in lu.cpp only.
    void buildActive();
    template <ActKind K> void removeActEntry(int line, int q);
    template <ActKind K> int appendActEntry(int line);
    template <ActKind K> void growActLine(int line);
    template <ActKind K> void makeActRoom(long long need);
    void growAct(ActKind kind, long long cap);
    void reserveActSort(int dim);
    void freeActMem();
    // Packed lines: the full pack of every kind after a factorisation (from the pool), the mark
    // of a line rewritten by an update, and the repack of the marked lines that ends every update.
    void packAll();
    void packKind(int kind);
    void markPacked(int kind, int line);
    void repackDirty();
    void packLine(int kind, int line);
    int listLength(int kind, int line) const;
    // Single entry changes of a packed line (other: the crossing index); called right after the
    // lists were changed alike, and ignored for a marked line.
    void packSet(int kind, int line, int other, double value);
    void packRemove(int kind, int line, int other);
    void packAppend(int kind, int line, int other, double value);
    // packAppend of a line without room left: it grows at the end of the used part or moves.
    void packAppendFull(int kind, int line, int other, double value);
    // Takes new entry blocks of 4 cap ints and 4 cap doubles (the used entries are copied).
    void setPackEntryBlocks(int* idxBlock, double* valBlock, long long cap);
    void freePackEntryMem();
    // Writes to m_piIntWork + m_iDim, in the order of the kind's solve, the positions reached
    // from the n indices idx; returns their number, or -1 when there are more than limit
    // (m_iDim / HYPER_DIVISOR for the sparse solves, m_iDim / HYPER_DENSE_DIVISOR for the
    // dense ones).
    int reachPositions(int kind, int n, const int* idx, int limit);
    // The reach of a dense right-hand side x of the kind's solve (its nonzeros as seeds, in
    // m_piIntWork), or -1 when the estimate or the reach says that the dense loop is cheaper.
    int hyperReach(int kind, const double* x);
    // The dense solves of the packed kinds: solveInPlace behind solveL and solveUtr,
    // solveToPartner behind solveLtr and solveU (defined and used in lu.cpp only).
    template <int KIND> void solveInPlace(double* x);
    template <int KIND> void solveToPartner(double* x);
    // The sparse solve of one packed kind, behind sparseSolveL, sparseSolveLtr, sparseSolveU and
    // sparseSolveUtr (defined and used in lu.cpp only).
    template <int KIND> void sparseSolveKind(int& n, int* pos, int* idx, double* val);
    void noteHyperGrowth(int kind, int seeds, int reached);
    // The update behind substituteColumn and substituteRow, spike included, on the side S of a
    // triangle (defined and used in luUpdate.cpp only).
    template <class S> bool replaceLine(int line, int n, int* idx, double* val);
#ifdef ZORVA_CHECKS
    void checkPacked();
#endif
};

#endif
