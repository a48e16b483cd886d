// Builds a CMIP from a problem read by the test MPS reader (with its integer columns marked, see
// mpsMarkers.h), by default as the command-line program does: cuts may be generated, no columns. Row and
// column handles are the row and column indices of the problem as read, so a record can be mapped
// back with valuesByHandle.
#ifndef ZORVA_TEST_MPS_MIP_BUILD_H
#define ZORVA_TEST_MPS_MIP_BUILD_H

#include "cmip.h"
#include "mpsData.h"

namespace testmps {

// Opens mip with the problem's sizes and adds every column, row and entry; does not close it.
inline void buildMip(const Problem& p, CMIP& mip, bool rowGen = true) {
    const int m = p.rows(), n = p.cols();
    mip.setObjSense(p.maximize);
    mip.openMatrix(m, n, p.entries(), rowGen, false, 0, 0, 0);
    for (int j = 0; j < n; ++j) {
        const double lo = p.colLo[j] <= -CLP::VAR_INF ? -CLP::VAR_INF : p.colLo[j];
        const double up = p.colUp[j] >= CLP::VAR_INF ? CLP::VAR_INF : p.colUp[j];
        mip.addVar(j, p.colInt[j] ? CLP::VAR_INTEGER : 0u, p.cost[j], lo, up);
    }
    for (int i = 0; i < m; ++i) {
        const double lo = p.rowLo[i] <= -CLP::INF ? -CLP::INF : p.rowLo[i];
        const double up = p.rowUp[i] >= CLP::INF ? CLP::INF : p.rowUp[i];
        mip.addCtr(i, 0u, lo, up);
    }
    for (int j = 0; j < n; ++j)
        for (int k = p.colStart[j]; k < p.colStart[j + 1]; ++k) mip.addEntry(p.entryVal[k], p.entryRow[k], j);
    // the objective constant is kept in the internal (maximisation) sense
    mip.m_dObjConst = p.maximize ? p.objConst : -p.objConst;
}

} // namespace testmps

#endif
