// Builds a CMIP from a problem read by the test MPS reader (with its integer columns marked, see
// mpsMarkers.h), by default as the command-line program does: cuts may be generated, no columns. Row and
// column handles are the row and column indices of the problem as read, so a record can be mapped
// back with valuesByHandle. The same problem as a testmip::Problem (mipProblem.h) serves the checks
// of mipCheck.h.
#ifndef ZORVA_TEST_MPS_MIP_BUILD_H
#define ZORVA_TEST_MPS_MIP_BUILD_H

#include "cmip.h"
#include "mipProblem.h"
#include "mpsData.h"

namespace testmps {

// Column j of a problem built by buildMip has handle COL_HD_BASE + j, row i handle ROW_HD_BASE + i.
constexpr int COL_HD_BASE = 0;
constexpr int ROW_HD_BASE = 0;

// The column bound and the row side as the solver takes them: absent ones as its own infinities.
inline double solverBound(double v) {
    return v <= -CLP::VAR_INF ? -CLP::VAR_INF : (v >= CLP::VAR_INF ? CLP::VAR_INF : v);
}
inline double solverSide(double v) { return v <= -CLP::INF ? -CLP::INF : (v >= CLP::INF ? CLP::INF : v); }

// Opens mip with the problem's sizes and adds every column, row and entry; does not close it.
inline void buildMip(const Problem& p, CMIP& mip, bool rowGen = true) {
    const int m = p.rows(), n = p.cols();
    mip.setObjSense(p.maximize);
    mip.openMatrix(m, n, p.entries(), rowGen, false, 0, 0, 0);
    for (int j = 0; j < n; ++j)
        mip.addVar(COL_HD_BASE + j, p.colInt[j] ? CLP::VAR_INTEGER : 0u, p.cost[j], solverBound(p.colLo[j]),
                   solverBound(p.colUp[j]));
    for (int i = 0; i < m; ++i) mip.addCtr(ROW_HD_BASE + i, 0u, solverSide(p.rowLo[i]), solverSide(p.rowUp[i]));
    for (int j = 0; j < n; ++j)
        for (int k = p.colStart[j]; k < p.colStart[j + 1]; ++k) mip.addEntry(p.entryVal[k], p.entryRow[k], j);
    // the objective constant is kept in the internal (maximisation) sense
    mip.m_dObjConst = p.maximize ? p.objConst : -p.objConst;
}

// The problem as a testmip::Problem with the same columns, rows, entries and objective; buildMip
// and testmip::build make the same CMIP of it but for the handles.
inline testmip::Problem mipProblemOf(const Problem& p, bool rowGen = true) {
    testmip::Problem q;
    q.maximize = p.maximize;
    q.rowGen = rowGen;
    q.objConst = p.objConst;
    for (int j = 0; j < p.cols(); ++j)
        q.cols.push_back({p.colInt[j] ? CLP::VAR_INTEGER : 0u, p.cost[j], solverBound(p.colLo[j]), solverBound(p.colUp[j])});
    q.rows.resize(p.rows());
    for (int i = 0; i < p.rows(); ++i) {
        q.rows[i].lhs = solverSide(p.rowLo[i]);
        q.rows[i].rhs = solverSide(p.rowUp[i]);
    }
    for (int j = 0; j < p.cols(); ++j)
        for (int k = p.colStart[j]; k < p.colStart[j + 1]; ++k) {
            q.rows[p.entryRow[k]].col.push_back(j);
            q.rows[p.entryRow[k]].val.push_back(p.entryVal[k]);
        }
    return q;
}

} // namespace testmps

#endif
