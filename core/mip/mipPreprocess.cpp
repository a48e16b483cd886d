// MIP preprocessing hooks and the removal of a column by preprocessing.
#include "cmip.h"

// The MIP preprocessing family fills this; until then there is nothing to set up.
bool CMIP::preprocessInit() { return true; }

// The MIP preprocessing family fills this; until then no MIP reduction runs.
bool CMIP::preprocessPlus() { return true; }

// A removed column leaves the counters: an integer column lowers the integer count (and the binary
// count when binary), another column the pair counts of its pair bits. The counters change only
// once the column has been removed, so a refused removal leaves them right.
void CMIP::deleteVariable(int j, int tag, double c, int n, int* idx, double* coef) {
    const unsigned int t = m_puVarType[j];
    CLP::deleteVariable(j, tag, c, n, idx, coef);
    if (t & VAR_INTEGER) {
        --m_iIntVarNum;
        if (t & VAR_BINARY) --m_iBinVarNum;
    } else {
        if (t & VAR_PAIR_LO) --m_iPairLoNum;
        if (t & VAR_PAIR_UP) --m_iPairUpNum;
    }
}
