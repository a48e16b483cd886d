// Random small LPs solved with and without preprocessing by the dense reference solver: the
// status and the optimum agree, and the extended solution satisfies the original problem.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "prepTestUtil.h"

using namespace preptest;

namespace {

// A random problem with equations, ranges, free and fixed columns, and copies of rows and
// columns (so that the pairwise reductions find something).
DenseLp randomLp(std::mt19937& rng) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    DenseLp p;
    p.maximize = pick(0, 1) == 1;
    const int n = pick(1, 6), m = pick(1, 6);
    for (int j = 0; j < n; ++j) {
        const int kind = pick(0, 9);
        double l = pick(-3, 3), u = l + pick(0, 4);
        if (kind == 0) l = -kNone;               // upper bound only
        else if (kind == 1) u = kNone;           // lower bound only
        else if (kind == 2) l = -kNone, u = kNone; // free
        else if (kind == 3) u = l;               // fixed
        p.addCol(pick(-3, 3), l, u);
    }
    // Most problems are built around a point inside the bounds, so that many are feasible.
    std::vector<double> x0(n);
    for (int j = 0; j < n; ++j) {
        const double l = p.lo[j] > -kNone ? p.lo[j] : (p.up[j] < kNone ? p.up[j] - 2 : -1);
        const double u = p.up[j] < kNone ? p.up[j] : l + 2;
        x0[j] = l + std::floor((u - l) * pick(0, 4) / 4.0);
    }
    const bool aroundPoint = pick(0, 3) > 0;
    const int density = pick(3, 9);
    for (int i = 0; i < m; ++i) {
        std::vector<double> row(n, 0.0);
        double act = 0.0;
        for (int j = 0; j < n; ++j)
            if (pick(0, 9) < density) row[j] = pick(-3, 3), act += row[j] * x0[j];
        const int kind = pick(0, 4);
        double l = aroundPoint ? act - pick(0, 3) : pick(-6, 6);
        double u = aroundPoint ? act + pick(0, 3) : l + pick(0, 6);
        if (kind == 0) l = -kNone;
        else if (kind == 1) u = kNone;
        else if (kind == 2) u = l; // equation
        p.addRow(row, l, u);
    }
    // Copies: a row scaled by -1 or 1 with other sides, a column with another cost.
    if (m > 0 && pick(0, 2) == 0) {
        const int src = pick(0, m - 1);
        std::vector<double> row = p.a[src];
        const double f = pick(0, 1) ? 1.0 : -1.0;
        for (double& v : row) v *= f;
        const double l = pick(-6, 6);
        p.addRow(row, pick(0, 3) == 0 ? -kNone : l, pick(0, 3) == 0 ? kNone : l + pick(0, 4));
    }
    if (pick(0, 2) == 0) {
        const int src = pick(0, p.n - 1);
        const int j = p.addCol(pick(-3, 3), p.lo[src], p.up[src]);
        for (int i = 0; i < p.m; ++i) p.a[i][j] = p.a[i][src];
    }
    // A column without entries now and then.
    if (pick(0, 5) == 0) {
        const int kind = pick(0, 3);
        p.addCol(pick(-2, 2), kind == 0 ? -kNone : 0.0, kind == 1 ? kNone : 2.0);
    }
    return p;
}

std::string describe(const DenseLp& p) {
    std::string s = p.maximize ? "max" : "min";
    for (int j = 0; j < p.n; ++j) s += " " + std::to_string(p.cost[j]) + "[" + std::to_string(p.lo[j]) + "," + std::to_string(p.up[j]) + "]";
    for (int i = 0; i < p.m; ++i) {
        s += "\n  " + std::to_string(p.lhs[i]) + " <=";
        for (int j = 0; j < p.n; ++j) s += " " + std::to_string(p.a[i][j]);
        s += " <= " + std::to_string(p.rhs[i]);
    }
    return s;
}

} // namespace

TEST(PrepDifferential, RandomSmallLpsAgreeWithAndWithoutPreprocessing) {
    std::mt19937 rng(20261214);
    int seen[3] = {0, 0, 0};
    for (int round = 0; round < 4000; ++round) {
        const DenseLp p = randomLp(rng);
        seen[static_cast<int>(solveDense(p).status)]++;
        const std::string err = checkPreprocessing(p);
        ASSERT_TRUE(err.empty()) << "round " << round << ": " << err << "\n" << describe(p);
    }
    // Every outcome occurs often enough to mean something.
    EXPECT_GT(seen[static_cast<int>(Status::Optimal)], 500);
    EXPECT_GT(seen[static_cast<int>(Status::Infeasible)], 200);
    EXPECT_GT(seen[static_cast<int>(Status::Unbounded)], 100);
}
