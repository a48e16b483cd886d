// The one description of a small MIP that the tests share: columns with type, cost and bounds,
// sparse rows with two sides, SOS rows among them, norm cones, the objective sense and constant.
// Builders (mipBuild.h), generators (randomMip.h), the exact answer (mipEnumerate.h) and the
// point checker (mipCheck.h) all work on it.
//
// A column bound at or beyond CLP::VAR_INF in size and a row side at or beyond CLP::INF in size are
// absent. Column handles are COL_HD_BASE + column index and row handles ROW_HD_BASE + row index when
// the problem is built by testmip::build, so a test can tell handles from indices.
#ifndef ZORVA_TEST_MIP_PROBLEM_H
#define ZORVA_TEST_MIP_PROBLEM_H

#include <vector>

#include "cmip.h"

namespace testmip {

constexpr int COL_HD_BASE = 100;
constexpr int ROW_HD_BASE = 200;

// The type bits that make a column integer.
constexpr unsigned int INTEGER_TYPES = CLP::VAR_INTEGER | CMIP::VAR_BINARY;

struct Col {
    unsigned int type = 0; // CLP::VAR_INTEGER, CMIP::VAR_BINARY or 0
    double cost = 0.0;
    double lo = 0.0;
    double up = 0.0;

    bool isInteger() const { return (type & INTEGER_TYPES) != 0; }
    bool hasLower() const { return lo > -CLP::VAR_INF; }
    bool hasUpper() const { return up < CLP::VAR_INF; }
};

// One row lhs <= sum val[k] x[col[k]] <= rhs (an absent side is -+CLP::INF).
// An SOS row (sos = CMIP::CTR_SOS1 or CMIP::CTR_SOS2): at most one of its members (SOS1), or two
// neighbours (SOS2), may be nonzero. Once the problem is closed the solver keeps a row's entries in
// column order, so the members of an SOS2 row are listed in increasing column order.
struct Row {
    double lhs = -CLP::INF;
    double rhs = CLP::INF;
    std::vector<int> col;
    std::vector<double> val;
    unsigned int sos = 0;

    bool hasLhs() const { return lhs > -CLP::INF; }
    bool hasRhs() const { return rhs < CLP::INF; }
};

// A norm cone ||x_col|| <= x_t + a beside the rows: the Euclidean norm of the columns col is at
// most column t plus the constant a.
struct Cone {
    int t = 0;
    std::vector<int> col;
    double a = 0.0;
};

struct Problem {
    bool maximize = true;
    std::vector<Col> cols;
    std::vector<Row> rows;
    std::vector<Cone> cones;
    bool rowGen = false;   // rows (cuts) may be generated
    bool colGen = false;   // columns may be generated
    double objConst = 0.0; // added to the objective, in the problem's own sense
};

inline int entryCount(const Problem& p) {
    int nz = 0;
    for (const Row& r : p.rows) nz += static_cast<int>(r.col.size());
    return nz;
}

} // namespace testmip

#endif
