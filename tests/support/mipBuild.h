// Builders of small CMIP problems for the MIP tests. Column handles are 100 + column index and row
// handles 200 + row index, so a test can tell handles from indices.
#ifndef ZORVA_TEST_MIP_BUILD_H
#define ZORVA_TEST_MIP_BUILD_H

#include <vector>

#include "cmip.h"

namespace testmip {

constexpr int COL_HD_BASE = 100;
constexpr int ROW_HD_BASE = 200;

struct Col {
    unsigned int type; // CLP::VAR_INTEGER, CMIP::VAR_BINARY or 0
    double cost;
    double lo;
    double up;
};

// One row lhs <= sum val[k] x[col[k]] <= rhs (an absent side is -+CLP::INF).
struct Row {
    double lhs;
    double rhs;
    std::vector<int> col;
    std::vector<double> val;
};

struct Problem {
    bool maximize = true;
    std::vector<Col> cols;
    std::vector<Row> rows;
    bool rowGen = false; // rows (cuts) may be generated
    bool colGen = false; // columns may be generated
};

inline int entryCount(const Problem& p) {
    int nz = 0;
    for (const Row& r : p.rows) nz += static_cast<int>(r.col.size());
    return nz;
}

// Opens mip with the problem's sizes and adds every column, row and entry; does not close it.
inline void build(const Problem& p, CMIP& mip) {
    mip.setObjSense(p.maximize);
    mip.openMatrix(static_cast<int>(p.rows.size()), static_cast<int>(p.cols.size()), entryCount(p), p.rowGen,
                   p.colGen, 0, 0, 0);
    for (size_t j = 0; j < p.cols.size(); ++j) {
        const Col& c = p.cols[j];
        mip.addVar(COL_HD_BASE + static_cast<int>(j), c.type, c.cost, c.lo, c.up);
    }
    for (size_t i = 0; i < p.rows.size(); ++i) {
        const Row& r = p.rows[i];
        mip.addCtr(ROW_HD_BASE + static_cast<int>(i), 0u, r.lhs, r.rhs);
        for (size_t k = 0; k < r.col.size(); ++k) mip.addEntry(r.val[k], static_cast<int>(i), r.col[k]);
    }
}

// Builds and closes the problem with preprocessing off, so every column and row stays and the
// search memory (record, tree, pool) is made.
inline void buildClosed(const Problem& p, CMIP& mip) {
    mip.preprocOff();
    mip.beSilent(true);
    build(p, mip);
    mip.closeMatrix();
}

// A knapsack-like problem: max sum c_j x_j subject to sum a_j x_j <= b, with n integer columns on
// [0, up].
inline Problem knapsack(const std::vector<double>& c, const std::vector<double>& a, double b, double up,
                        bool rowGen = false) {
    Problem p;
    p.rowGen = rowGen;
    Row r{-CLP::INF, b, {}, {}};
    for (size_t j = 0; j < c.size(); ++j) {
        p.cols.push_back({CLP::VAR_INTEGER, c[j], 0.0, up});
        r.col.push_back(static_cast<int>(j));
        r.val.push_back(a[j]);
    }
    p.rows.push_back(r);
    return p;
}

} // namespace testmip

#endif
