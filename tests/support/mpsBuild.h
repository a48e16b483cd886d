// Builds a CLP from a problem read by the test MPS reader. Row and column handles are the row and
// column indices of the problem as read, so results can be mapped back with valuesByHandle.
#ifndef ZORVA_TEST_MPS_BUILD_H
#define ZORVA_TEST_MPS_BUILD_H

#include <cmath>

#include "lp.h"
#include "mpsData.h"

namespace testmps {

// Opens lp with the problem's sizes and adds every column, row and entry; does not close it.
// rowGen opens it as a problem to which rows (cuts) may be added after closing.
inline void build(const Problem& p, CLP& lp, bool rowGen = false) {
    const int m = p.rows(), n = p.cols();
    lp.setObjSense(p.maximize);
    lp.openMatrix(m, n, p.entries(), rowGen, false, 0, 0, 0);
    for (int j = 0; j < n; ++j) {
        double lo = p.colLo[j] <= -CLP::VAR_INF ? -CLP::VAR_INF : p.colLo[j];
        double up = p.colUp[j] >= CLP::VAR_INF ? CLP::VAR_INF : p.colUp[j];
        lp.addVar(j, 0u, p.cost[j], lo, up);
    }
    for (int i = 0; i < m; ++i) {
        double lo = p.rowLo[i] <= -CLP::INF ? -CLP::INF : p.rowLo[i];
        double up = p.rowUp[i] >= CLP::INF ? CLP::INF : p.rowUp[i];
        lp.addCtr(i, 0u, lo, up);
    }
    for (int j = 0; j < n; ++j)
        for (int k = p.colStart[j]; k < p.colStart[j + 1]; ++k) lp.addEntry(p.entryVal[k], p.entryRow[k], j);
    // the objective constant is kept in the internal (maximisation) sense
    lp.m_dObjConst = p.maximize ? p.objConst : -p.objConst;
}

} // namespace testmps

#endif
