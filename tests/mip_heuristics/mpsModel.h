// MPS problems of the test reader as models of the record oracle and as CMIP objects (handles are
// column and row indices), and a thread count granted whatever the machine has; shared by the
// record tests of the search.
#ifndef ZORVA_TEST_HEUR_MPS_MODEL_H
#define ZORVA_TEST_HEUR_MPS_MODEL_H

#include <vector>

#include "cmip.h"
#include "mpsData.h"
#include "oracle.h"

namespace heurtest {

// Lets setThreadNum grant t threads whatever the machine has.
inline void forceThreads(CMIP& mip, int t) {
    mip.m_iNumberOfCores = t;
    mip.setThreadNum(t);
}

inline Model modelOf(const testmps::Problem& p) {
    Model s;
    s.n = p.cols();
    s.colHdBase = 0;
    s.lo = p.colLo;
    s.up = p.colUp;
    for (int j = 0; j < p.cols(); ++j) s.integer.push_back(p.colInt[j] != 0);
    s.rows.resize(p.rows());
    for (int i = 0; i < p.rows(); ++i) {
        s.rows[i].lhs = p.rowLo[i];
        s.rows[i].rhs = p.rowUp[i];
    }
    for (int j = 0; j < p.cols(); ++j)
        for (int k = p.colStart[j]; k < p.colStart[j + 1]; ++k) {
            s.rows[p.entryRow[k]].col.push_back(j);
            s.rows[p.entryRow[k]].val.push_back(p.entryVal[k]);
        }
    return s;
}

inline void buildMps(const testmps::Problem& p, CMIP& mip) {
    const int m = p.rows(), n = p.cols();
    mip.setObjSense(p.maximize);
    mip.openMatrix(m, n, p.entries(), true, false, 0, 0, 0);
    for (int j = 0; j < n; ++j) {
        const double lo = p.colLo[j] <= -CLP::VAR_INF ? -CLP::VAR_INF : p.colLo[j];
        const double up = p.colUp[j] >= CLP::VAR_INF ? CLP::VAR_INF : p.colUp[j];
        mip.addVar(j, p.colInt[j] ? CLP::VAR_INTEGER : 0u, p.cost[j], lo, up);
    }
    for (int i = 0; i < m; ++i)
        mip.addCtr(i, 0u, p.rowLo[i] <= -CLP::INF ? -CLP::INF : p.rowLo[i], p.rowUp[i] >= CLP::INF ? CLP::INF : p.rowUp[i]);
    for (int j = 0; j < n; ++j)
        for (int k = p.colStart[j]; k < p.colStart[j + 1]; ++k) mip.addEntry(p.entryVal[k], p.entryRow[k], j);
    mip.closeMatrix();
}

} // namespace heurtest

#endif
