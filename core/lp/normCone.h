// Minimal for now: store of norm constraints ||x_J|| <= x_t + a.
// Only what the default CLP::separate needs; the rest is a later issue.
// Record layout: [n, t, a (a double in two ints), J[0] .. J[n-1]], n + 4 ints.
#ifndef ZORVA_NORMCONE_H
#define ZORVA_NORMCONE_H

class CLP;

class CNormCone {
public:
    int* m_piCtrMem;  // the records, one after the other
    char* m_pcMsgBuf; // the owning problem's message buffer
    int m_iCtrNum;    // number of records
    int m_iMemSize;   // capacity of m_piCtrMem in ints
    int m_iMemUsed;   // ints in use

    // Allocates m (n + 4) ints; empty.
    CNormCone(int m, int n, char* msgBuf);
    virtual ~CNormCone();
    CNormCone(const CNormCone&) = delete;
    CNormCone& operator=(const CNormCone&) = delete;

    // Tests every record against x (values of all columns in user units). Without add: returns
    // k + 1 at the first violated record (k cuts so far). With add: adds a gradient cut for each
    // violated record (up to maxCuts) and returns the number added.
    int separate(bool isLp, CLP* lp, const double* x, int*& idx, double*& val, bool add, int maxCuts);
};

#endif
