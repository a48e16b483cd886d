// The smallest Euclidean distance from a point p to a polyhedron P as a problem with one norm
// constraint: minimise t subject to ||d|| <= t, d = x - p, x in P. Column handles are the column
// indices. Column 0 is a column fixed at 1 that stands in every row of P with coefficient 1 (the
// row sides are raised by 1 to match): preprocessing removes it, so the norm constraint's columns
// are renumbered when the matrix is compressed.
#ifndef ZORVA_TEST_DISTANCE_MODEL_H
#define ZORVA_TEST_DISTANCE_MODEL_H

#include <vector>

#include "lp.h"

namespace distmodel {

constexpr double kInf = CLP::VAR_INF;

// P = {x : lo <= x <= up, rowLo <= A x <= rowUp}, the point p and the known distance.
struct Case {
    const char* name;
    std::vector<double> lo, up;
    std::vector<std::vector<double>> a;
    std::vector<double> rowLo, rowUp;
    std::vector<double> p;
    double distance;
};

// Column indices of the model of a case with k coordinates.
inline int fixedCol() { return 0; }
inline int xCol(int i) { return 1 + i; }
inline int dCol(int k, int i) { return 1 + k + i; }
inline int tCol(int k) { return 1 + 2 * k; }

// Builds and closes the model; the norm constraint is built member by member.
inline void build(const Case& c, CLP& lp, bool preprocessing) {
    const int k = static_cast<int>(c.p.size());
    const int m = static_cast<int>(c.a.size());
    lp.beSilent(true);
    if (!preprocessing) lp.preprocOff();
    lp.setObjSense(false);
    lp.openMatrix(k + m, 2 * k + 2, 2 * k + m * (k + 1), true, false, 0, 0, 0);
    lp.addVar(fixedCol(), 0u, 0.0, 1.0, 1.0);
    for (int i = 0; i < k; ++i) lp.addVar(xCol(i), 0u, 0.0, c.lo[i], c.up[i]);
    for (int i = 0; i < k; ++i) lp.addVar(dCol(k, i), 0u, 0.0, -kInf, kInf);
    lp.addVar(tCol(k), 0u, 1.0, 0.0, kInf);
    // d_i - x_i = -p_i
    for (int i = 0; i < k; ++i) {
        const int r = lp.addCtr(i, 0u, -c.p[i], -c.p[i]);
        lp.addEntry(1.0, r, dCol(k, i));
        lp.addEntry(-1.0, r, xCol(i));
    }
    for (int q = 0; q < m; ++q) {
        const double lo = c.rowLo[q] <= -CLP::INF ? -CLP::INF : c.rowLo[q] + 1.0;
        const double up = c.rowUp[q] >= CLP::INF ? CLP::INF : c.rowUp[q] + 1.0;
        const int r = lp.addCtr(k + q, 0u, lo, up);
        for (int i = 0; i < k; ++i)
            if (c.a[q][i] != 0.0) lp.addEntry(c.a[q][i], r, xCol(i));
        lp.addEntry(1.0, r, fixedCol());
    }
    lp.allowNormCtrs(1, k);
    int pos = lp.startNormCtr(tCol(k), k, 0.0);
    for (int i = 0; i < k; ++i) pos = lp.addNormVar(pos, dCol(k, i));
    lp.closeMatrix();
}

inline std::vector<Case> cases() {
    const double inf = CLP::INF;
    return {
        // the half-plane x1 + x2 >= 2 in the positive quadrant, seen from the origin: a face
        {"half-plane", {0, 0}, {kInf, kInf}, {{1, 1}}, {2}, {inf}, {0, 0}, 1.4142135623730951},
        // the box [2,3] x [1,4] seen from the origin: a vertex
        {"box", {2, 1}, {3, 4}, {}, {}, {}, {0, 0}, 2.23606797749979},
        // the simplex triangle seen from (2, 2): the middle of its long edge
        {"triangle", {0, 0}, {kInf, kInf}, {{1, 1}}, {-inf}, {1}, {2, 2}, 2.1213203435596424},
        // a half-space in three dimensions: 6 / ||(1, 2, 2)||
        {"half-space", {-kInf, -kInf, -kInf}, {kInf, kInf, kInf}, {{1, 2, 2}}, {6}, {inf}, {0, 0, 0}, 2.0},
        // a point inside the polyhedron
        {"inside", {-kInf, -kInf, -kInf}, {kInf, kInf, kInf}, {{1, 2, 2}}, {6}, {inf}, {3, 3, 3}, 0.0},
    };
}

} // namespace distmodel

#endif
