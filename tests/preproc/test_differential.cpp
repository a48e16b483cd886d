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

namespace {

struct Solved {
    Status status = Status::Infeasible;
    double obj = 0.0;
    std::vector<double> x; // by original column
};

// The problem solved by the library itself: closeMatrix (with or without preprocessing),
// optimize, and the solution read back through the postsolve stack.
Solved solveWithLibrary(const DenseLp& p, bool preprocessing) {
    auto lp = buildLp(p);
    lp->m_uState = 0;
    if (!preprocessing) lp->preprocOff();
    lp->closeMatrix();
    lp->optimize();
    Solved s;
    if (lp->m_uState & CLP::STATE_OPTIMAL) {
        s.status = Status::Optimal;
        s.obj = lp->getObjVal();
        double* x = nullptr;
        int* hd = nullptr;
        const int k = lp->getSolution(x, hd);
        s.x.assign(static_cast<size_t>(p.n), std::nan(""));
        for (int t = 0; t < k; ++t)
            if (hd[t] >= 0 && hd[t] < p.n) s.x[hd[t]] = x[t];
    } else if (lp->m_uState & CLP::STATE_INFEASIBLE) {
        s.status = Status::Infeasible;
    } else {
        s.status = Status::Unbounded;
    }
    return s;
}

} // namespace

// The same random problems through closeMatrix and optimize: with and without preprocessing
// the library reaches the reference status and the same objective, and the solution it returns
// for the preprocessed problem (extended through the postsolve stack) satisfies the original
// rows and bounds with that objective. Problems that the reference finds unbounded are left out
// here (the check against the reduced problem in the test above covers them).
TEST(PrepDifferential, LibrarySolveAgreesWithAndWithoutPreprocessing) {
    std::mt19937 rng(7140);
    int compared = 0;
    for (int round = 0; round < 3000; ++round) {
        const DenseLp p = randomLp(rng);
        const DenseResult ref = solveDense(p);
        if (ref.status == Status::Unbounded) continue;
        ++compared;
        const Solved on = solveWithLibrary(p, true), off = solveWithLibrary(p, false);
        ASSERT_EQ(on.status, ref.status) << "round " << round << " with preprocessing\n" << describe(p);
        ASSERT_EQ(off.status, ref.status) << "round " << round << " without preprocessing\n" << describe(p);
        if (ref.status != Status::Optimal) continue;
        const double tol = 1e-6 * (1 + std::fabs(ref.obj));
        EXPECT_NEAR(on.obj, off.obj, tol) << "round " << round << "\n" << describe(p);
        EXPECT_NEAR(objective(p, on.x), on.obj, tol) << "round " << round << "\n" << describe(p);
        EXPECT_LE(maxViolation(p, on.x), 1e-6) << "round " << round << "\n" << describe(p);
    }
    EXPECT_GT(compared, 2000);
}
