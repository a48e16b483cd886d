// Seeded sparse LPs with boxed columns, for tests of the dual method's per-iteration passes. Every
// column has bounds [0, 10], so the slack basis is dual feasible whatever the costs; each column
// has colLen or colLen + 1 entries in random rows, so with many columns the rows are long and the
// columns short. The rows lie around a random point (every fifth one an equation through it), so
// the problem is feasible. The same seed gives the same problem.
#ifndef ZORVA_TEST_BOXED_SPARSE_LP_H
#define ZORVA_TEST_BOXED_SPARSE_LP_H

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "lp.h"

namespace testlp {

// A linear congruential generator: the same numbers on every platform.
struct Lcg {
    std::uint64_t state;
    int next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((state >> 33) & 0x7fffffff);
    }
};

// The closed problem with m rows and n columns, silent, unpreprocessed and unscaled, with its
// simplex memory allocated.
inline std::unique_ptr<CLP> boxedSparseLp(const char* name, std::uint64_t seed, int m, int n, int colLen) {
    Lcg g{seed};
    std::unique_ptr<CLP> lp(new CLP(name));
    CLP& p = *lp;
    p.m_uMsgMask = CLP::MSG_NO_LP | CLP::MSG_SILENT;
    p.preprocOff();
    p.m_iScalingMethod = 2;
    p.setObjSense(true);
    std::vector<std::vector<std::pair<int, double>>> rows(m);
    std::vector<double> point(n);
    for (int j = 0; j < n; ++j) {
        point[j] = (g.next() % 1000) / 100.0;
        const int len = colLen + g.next() % 2;
        for (int c = 0; c < len; ++c) {
            const int i = g.next() % m;
            const auto sameColumn = [j](const std::pair<int, double>& e) { return e.first == j; };
            if (!std::any_of(rows[i].begin(), rows[i].end(), sameColumn))
                rows[i].push_back({j, 1 + g.next() % 9 - 4.5 * (g.next() % 2)});
        }
    }
    int nz = 0;
    for (const auto& r : rows) nz += static_cast<int>(r.size());
    p.openMatrix(m, n, nz);
    for (int j = 0; j < n; ++j) p.addVar(j, 0, (g.next() % 200) / 10.0 - 5.0, 0.0, 10.0);
    for (int i = 0; i < m; ++i) {
        double a = 0.0;
        for (const auto& e : rows[i]) a += e.second * point[e.first];
        if (i % 5 == 0) p.addCtr(i, 0, a, a);
        else p.addCtr(i, 0, a - 1.0 - g.next() % 5, a + 0.5);
    }
    for (int i = 0; i < m; ++i)
        for (const auto& e : rows[i]) p.addEntry(e.second, i, e.first);
    p.closeMatrix();
    if (p.m_pLU == nullptr) p.allocMemForSimplex();
    return lp;
}

// Runs up to `iterations` dual iterations one by one from the start basis, with steepest-edge
// pricing, and calls check() after each basis change; returns the pivots made.
template <class Check>
int runDualSteps(CLP& p, int iterations, Check check) {
    p.m_iSepRule = CLP::SEP_STEEPEST;
    p.DUAL_initBasis();
    const CLP::PivotRowScope run(p);
    p.switchSeparation(CLP::SEP_STEEPEST, true);
    int pivots = 0;
    for (int it = 0; it < iterations; ++it) {
        int leave = 0, enter = -1;
        bool side = false, degenerate = false;
        p.dualSeekPivot(leave, enter, side, degenerate, true);
        if (leave == 0 || enter < 0) break;
        p.doPivot(leave, enter, side);
        ++pivots;
        check();
    }
    return pivots;
}

} // namespace testlp

#endif
