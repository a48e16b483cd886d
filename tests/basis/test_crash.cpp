// The crash start basis of the dual method: a hand-checked choice with bound flipping, the cases
// that give an empty partition, long rows, rows without a usable column, infinite bounds (columns
// held only at finite bounds, columns without finite bounds taken into the partition), and a sweep
// over random problems (never throws, nonsingular, values and duals consistent). The dual
// method's start weights on a crash basis are the squared rows of the dense basis inverse.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "basisFixture.h"

using namespace basis_test;

namespace {

void expectSound(CLP& lp, const char* where) {
    EXPECT_TRUE(lp.checkBasis(where)) << where;
    EXPECT_LT(lp.checkSolution(1e-9, where), 1e-9) << where;
    EXPECT_LT(deviationFromDense(lp), 1e-9) << where;
    EXPECT_EQ(lp.m_iExtraRowNum, 0);
    EXPECT_FALSE(lp.m_bPrimeFeasible);
    EXPECT_FALSE(lp.m_bDualFeasible);
}

// Every held column that has a finite bound sits at one.
void expectHeldAtFiniteBounds(const CLP& lp, const char* where) {
    for (int j = 0; j < lp.m_iColNum; ++j) {
        if (lp.m_piColState[j] >= CLP::SHIFT) continue;
        if (!(lp.m_puVarType[j] & (CLP::VAR_HAS_LB | CLP::VAR_HAS_UB))) continue;
        EXPECT_LT(std::fabs(lp.getHeldBound(j)), NO_BOUND) << where << ": column " << j;
    }
}

} // namespace

// max -x0 - 2x1;  r0: x0 + x1 >= 2;  r1: x0 >= 0.5;  0 <= x0 <= 1, 0 <= x1 <= 10.
// All columns start at 0; r0 is the most violated row; x0 (ratio 1) flips to 1 and uses up one
// unit of the violation; x1 (ratio 2, range 10) is chosen at 0; r1 is then satisfied.
TEST(Crash, HandCheckedChoice) {
    Problem pb;
    pb.cost = {-1, -2};
    pb.lo = {0, 0};
    pb.up = {1, 10};
    pb.lhs = {2, 0.5};
    pb.rhs = {NO_SIDE, NO_SIDE};
    pb.entries = {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}};
    auto lp = build(pb);
    lp->DUAL_initBasis();
    ASSERT_EQ(lp->m_iBasisSize, 1);
    EXPECT_EQ(lp->m_piRowState[0], ~0); // tight at its left side
    EXPECT_GE(lp->m_piRowState[1], CLP::SHIFT);
    EXPECT_GE(lp->m_piColState[1], CLP::SHIFT);
    EXPECT_GT(lp->m_piColState[0], 0); // flipped to its upper bound
    EXPECT_EQ(lp->getVarValue(0), 1.0);
    EXPECT_NEAR(lp->getVarValue(1), 1.0, 1e-12);
    EXPECT_NEAR(lp->m_dObjVal, -3.0, 1e-12);
    expectSound(*lp, "hand");
}

TEST(Crash, EmptyPartitionCases) {
    // the all-bounds point satisfies every row
    Problem ok;
    ok.cost = {1, -1};
    ok.lo = {0, 0};
    ok.up = {2, 3};
    ok.lhs = {-NO_SIDE, -1};
    ok.rhs = {5, NO_SIDE};
    ok.entries = {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, -1}};
    auto lp = build(ok);
    lp->DUAL_initBasis();
    EXPECT_EQ(lp->m_iBasisSize, 0);
    EXPECT_EQ(lp->getVarValue(0), 2.0); // cost > 0: at its upper bound
    EXPECT_EQ(lp->getVarValue(1), 0.0);
    expectSound(*lp, "feasible start");

    // a violated row that no column can correct, and a violated empty row: both are given up
    Problem stuck;
    stuck.cost = {1, 0};
    stuck.lo = {0, 0};
    stuck.up = {1, 1};
    stuck.lhs = {5, 1};
    stuck.rhs = {NO_SIDE, NO_SIDE};
    stuck.entries = {{0, 0, 1}};
    auto lp2 = build(stuck);
    lp2->DUAL_initBasis();
    EXPECT_EQ(lp2->m_iBasisSize, 0);
    EXPECT_GE(lp2->m_piRowState[0], CLP::SHIFT);
    EXPECT_GE(lp2->m_piRowState[1], CLP::SHIFT);
    expectSound(*lp2, "no candidate");
}

TEST(Crash, InfiniteBoundsChooseTheFirstCandidate) {
    // x0 has no upper bound: its move is never used up, so it is chosen although it comes first
    Problem pb;
    pb.cost = {-1, -3};
    pb.lo = {0, 0};
    pb.up = {NO_BOUND, 1};
    pb.lhs = {4};
    pb.rhs = {NO_SIDE};
    pb.entries = {{0, 0, 1}, {0, 1, 1}};
    auto lp = build(pb);
    lp->DUAL_initBasis();
    ASSERT_EQ(lp->m_iBasisSize, 1);
    EXPECT_GE(lp->m_piColState[0], CLP::SHIFT);
    EXPECT_NEAR(lp->getVarValue(0), 4.0, 1e-12);
    EXPECT_EQ(lp->getVarValue(1), 0.0);
    expectSound(*lp, "infinite");
}

TEST(Crash, LongRowsStayOutOfThePartition) {
    for (int len : {999, 1000, 1500}) {
        Problem pb;
        for (int j = 0; j < len; ++j) {
            pb.cost.push_back(-1.0 - 0.001 * j);
            pb.lo.push_back(0);
            pb.up.push_back(1e6);
            pb.entries.push_back({0, j, 1.0});
        }
        pb.lhs = {5, 1};
        pb.rhs = {NO_SIDE, NO_SIDE};
        pb.entries.push_back({1, 0, 1.0});
        pb.entries.push_back({1, 1, 2.0});
        pb.rowGen = pb.colGen = false;
        auto lp = build(pb);
        lp->DUAL_initBasis();
        if (len >= 1000) {
            EXPECT_GE(lp->m_piRowState[0], CLP::SHIFT) << len;
            EXPECT_LT(lp->m_piRowState[1], CLP::SHIFT) << len; // the short row is made tight
            EXPECT_EQ(lp->m_iBasisSize, 1);
        } else {
            EXPECT_LT(lp->m_piRowState[0], CLP::SHIFT) << len; // 999 entries are still allowed
        }
        EXPECT_TRUE(lp->checkBasis("long"));
        EXPECT_LT(lp->checkSolution(1e-9, "long"), 1e-9);
        for (int p = 0; p < lp->m_iBasisSize; ++p) EXPECT_LT(lp->m_piRowLen[lp->m_piBasicRow[p]], 1000);
    }
}

// Columns whose cost favours a bound they do not have are held at the bound they have: the start
// point stays at the scale of the data (a column held at the 1e12 marker once made the dual method
// end falsely infeasible), and both methods reach the optimum known by hand.
TEST(Crash, HeldColumnsSitAtAFiniteBound) {
    struct Case {
        const char* name;
        Problem pb;
        double optimum;
    };
    std::vector<Case> table;
    {   // max 2x0 + x1;  x0 + x1 <= 4;  x0 >= 0 without upper bound, 0 <= x1 <= 1: 8 at (4, 0)
        Problem pb;
        pb.cost = {2, 1};
        pb.lo = {0, 0};
        pb.up = {NO_BOUND, 1};
        pb.lhs = {-NO_SIDE};
        pb.rhs = {4};
        pb.entries = {{0, 0, 1}, {0, 1, 1}};
        table.push_back({"cost favours an absent upper bound", pb, 8.0});
    }
    {   // max -3x0 + x1;  x0 - x1 >= -2;  x0 <= 5 without lower bound, 0 <= x1 <= 2: 6 at (-2, 0)
        Problem pb;
        pb.cost = {-3, 1};
        pb.lo = {-NO_BOUND, 0};
        pb.up = {5, 2};
        pb.lhs = {-2};
        pb.rhs = {NO_SIDE};
        pb.entries = {{0, 0, 1}, {0, 1, -1}};
        table.push_back({"cost favours an absent lower bound", pb, 6.0});
    }
    {   // max x0 + x1 - x2;  x0 + x1 + x2 = 10;  x0 - x1 <= 2;  x0, x1 >= 0, 0 <= x2 <= 3: 10
        Problem pb;
        pb.cost = {1, 1, -1};
        pb.lo = {0, 0, 0};
        pb.up = {NO_BOUND, NO_BOUND, 3};
        pb.lhs = {10, -NO_SIDE};
        pb.rhs = {10, 2};
        pb.entries = {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {1, 0, 1}, {1, 1, -1}};
        table.push_back({"equation over half-bounded columns", pb, 10.0});
    }
    for (const Case& c : table) {
        auto lp = build(c.pb);
        lp->DUAL_initBasis();
        expectHeldAtFiniteBounds(*lp, c.name);
        for (int q = 0; q < lp->m_iRowNum + lp->m_iExtraRowNum; ++q)
            EXPECT_LT(std::fabs(lp->m_pdBasicVal[q]), 1e6) << c.name << ": value position " << q;
        expectSound(*lp, c.name);
        for (int method : {1, 2}) {
            auto solved = solveFromScratch(c.pb, method);
            ASSERT_TRUE(solved->isSolution()) << c.name << ", method " << method;
            EXPECT_NEAR(solved->getObjVal(), c.optimum, 1e-9) << c.name << ", method " << method;
            EXPECT_LT(violation(c.pb, valuesByHandle(*solved, static_cast<int>(c.pb.cost.size()))), 1e-9) << c.name;
        }
    }
}

// Columns without finite bounds become basic with one of their rows tight (the triangular order
// kept); one that finds no free row, or only a row of 1000 entries, stays held.
TEST(Crash, FreeColumnsEnterThePartition) {
    // max x0 - x1;  r0: x0 + x2 <= 3;  r1: x1 - x2 >= -1;  r2: x0 + x1 <= 10;  x0, x1 free, 0 <= x2 <= 4
    Problem pb;
    pb.cost = {1, -1, 0};
    pb.lo = {-NO_BOUND, -NO_BOUND, 0};
    pb.up = {NO_BOUND, NO_BOUND, 4};
    pb.lhs = {-NO_SIDE, -1, -NO_SIDE};
    pb.rhs = {3, NO_SIDE, 10};
    pb.entries = {{0, 0, 1}, {0, 2, 1}, {1, 1, 1}, {1, 2, -1}, {2, 0, 1}, {2, 1, 1}};
    auto lp = build(pb);
    lp->DUAL_initBasis();
    EXPECT_GE(lp->m_piColState[0], CLP::SHIFT);
    EXPECT_GE(lp->m_piColState[1], CLP::SHIFT);
    EXPECT_EQ(lp->m_iBasisSize, 2);
    expectHeldAtFiniteBounds(*lp, "two free columns");
    expectSound(*lp, "two free columns");
    for (int q = 0; q < lp->m_iRowNum; ++q) EXPECT_LT(std::fabs(lp->m_pdBasicVal[q]), 1e6);
    // their reduced costs are zero, so the duals of the rows they took carry their costs
    for (int p = lp->m_iBasisSize; p < lp->m_iColNum; ++p) EXPECT_LT(std::fabs(lp->m_pdDual[p]), 1e6);

    // two free columns in a single row: only one can be basic
    Problem one;
    one.cost = {1, 1};
    one.lo = {-NO_BOUND, -NO_BOUND};
    one.up = {NO_BOUND, NO_BOUND};
    one.lhs = {-NO_SIDE};
    one.rhs = {5};
    one.entries = {{0, 0, 1}, {0, 1, 1}};
    auto lp2 = build(one);
    lp2->DUAL_initBasis();
    EXPECT_EQ(lp2->m_iBasisSize, 1);
    EXPECT_EQ((lp2->m_piColState[0] >= CLP::SHIFT) + (lp2->m_piColState[1] >= CLP::SHIFT), 1);
    expectSound(*lp2, "shared row");

    // a free column whose only row has 1000 entries stays held; that row is not made tight
    Problem wide;
    for (int j = 0; j < 1000; ++j) {
        wide.cost.push_back(j == 0 ? 1.0 : -1.0);
        wide.lo.push_back(j == 0 ? -NO_BOUND : 0.0);
        wide.up.push_back(j == 0 ? NO_BOUND : 1.0);
        wide.entries.push_back({0, j, 1.0});
    }
    wide.lhs = {-NO_SIDE};
    wide.rhs = {5};
    wide.rowGen = wide.colGen = false;
    auto lp3 = build(wide);
    lp3->DUAL_initBasis();
    EXPECT_LT(lp3->m_piColState[0], CLP::SHIFT);
    EXPECT_GE(lp3->m_piRowState[0], CLP::SHIFT);
    EXPECT_TRUE(lp3->checkBasis("wide row"));
}

// Random sparse problems with all kinds of bounds and sides, including tiny coefficients: the
// crash never throws, and its partition is nonsingular with consistent values and duals.
TEST(Crash, RandomProblemsNeverThrow) {
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> small(-3, 3);
    int withPartition = 0, freeBasic = 0;
    for (int trial = 0; trial < 300; ++trial) {
        const int m = 1 + trial % 7, n = 1 + (trial / 7) % 8;
        Problem pb;
        for (int j = 0; j < n; ++j) {
            pb.cost.push_back(small(rng));
            const int kind = std::uniform_int_distribution<int>(0, 4)(rng);
            const double lo = small(rng);
            pb.lo.push_back(kind == 1 || kind == 4 ? -NO_BOUND : lo);
            pb.up.push_back(kind == 2 || kind == 4 ? NO_BOUND : lo + std::uniform_int_distribution<int>(0, 4)(rng));
        }
        for (int i = 0; i < m; ++i) {
            const int kind = std::uniform_int_distribution<int>(0, 3)(rng);
            const double a = small(rng) * 2.0, b = a + std::uniform_int_distribution<int>(0, 3)(rng);
            pb.lhs.push_back(kind == 1 ? -NO_SIDE : a);
            pb.rhs.push_back(kind == 2 ? NO_SIDE : b);
            for (int j = 0; j < n; ++j) {
                const int r = std::uniform_int_distribution<int>(0, 9)(rng);
                if (r < 4) pb.entries.push_back({i, j, static_cast<double>(small(rng))});
                else if (r == 4) pb.entries.push_back({i, j, 1e-11}); // below any usable pivot
            }
        }
        auto lp = build(pb);
        try {
            lp->DUAL_initBasis();
        } catch (CException* ex) {
            ADD_FAILURE() << "trial " << trial << ": " << ex->m_cpMsg;
            delete ex;
            continue;
        }
        withPartition += lp->m_iBasisSize > 0;
        expectHeldAtFiniteBounds(*lp, "random crash");
        for (int j = 0; j < n; ++j)
            freeBasic += !(lp->m_puVarType[j] & (CLP::VAR_HAS_LB | CLP::VAR_HAS_UB)) && lp->m_piColState[j] >= CLP::SHIFT;
        const Dense d = dense(*lp);
        ASSERT_TRUE(d.ok) << "singular crash partition, trial " << trial;
        ASSERT_TRUE(lp->checkBasis("random crash")) << trial;
        ASSERT_LT(lp->checkSolution(1e-9, "random crash"), 1e-9) << trial;
    }
    EXPECT_GT(withPartition, 100);
    EXPECT_GT(freeBasic, 50); // columns without finite bounds are taken into the partition
}

namespace {

// The dual steepest-edge weight of every basic line, from the dense partition: the squared row
// of the inverse of the whole basis over the tight real rows, plus 1 for a row off its sides.
std::vector<double> denseStartWeights(const CLP& lp) {
    const int k = lp.m_iBasisSize, me = lp.m_iRowNum + lp.m_iExtraRowNum;
    std::vector<double> bt(static_cast<size_t>(k) * k, 0.0); // the partition matrix transposed
    for (int p = 0; p < k; ++p) {
        const int L = lp.m_piBasicRow[p];
        for (int q = 0; q < k; ++q) {
            const int j = lp.m_piBasicCol[q];
            bt[q * k + p] = L >= 0 ? entry(lp, L, j) : (~L == j ? 1.0 : 0.0);
        }
    }
    auto squaresOverTightRows = [&](std::vector<double> y) {
        double w = 0.0;
        if (!denseSolve(bt, y, k)) return -1.0;
        for (int q = 0; q < k; ++q)
            if (lp.m_piBasicRow[q] >= 0) w += y[q] * y[q];
        return w;
    };
    std::vector<double> w(me, 1.0);
    for (int p = 0; p < k; ++p) {
        if (lp.m_piColState[lp.m_piBasicCol[p]] < CLP::SHIFT) continue;
        std::vector<double> unit(k, 0.0);
        unit[p] = 1.0;
        w[p] = squaresOverTightRows(unit);
    }
    for (int p = k; p < me; ++p) {
        std::vector<double> row(k, 0.0);
        for (int q = 0; q < k; ++q) row[q] = entry(lp, lp.m_piBasicRow[p], lp.m_piBasicCol[q]);
        w[p] = 1.0 + squaresOverTightRows(row);
    }
    return w;
}

} // namespace

// The first dual weights after a crash are exact (the cheap rows without partition columns as
// well as those that take a solve); a later start on a basis with a partition takes unit weights.
TEST(Crash, StartWeightsAreTheRowsOfTheInverse) {
    std::mt19937 rng(2718);
    std::uniform_int_distribution<int> small(-3, 3);
    int checked = 0;
    for (int trial = 0; trial < 120; ++trial) {
        const int m = 2 + trial % 6, n = 2 + (trial / 6) % 7;
        Problem pb;
        for (int j = 0; j < n; ++j) {
            pb.cost.push_back(small(rng));
            const double lo = small(rng);
            pb.lo.push_back(lo);
            pb.up.push_back(lo + std::uniform_int_distribution<int>(0, 4)(rng));
        }
        for (int i = 0; i < m; ++i) {
            const double a = small(rng) * 2.0;
            pb.lhs.push_back(a);
            pb.rhs.push_back(i % 3 == 0 ? a : NO_SIDE);
            for (int j = 0; j < n; ++j)
                if (std::uniform_int_distribution<int>(0, 9)(rng) < 4) pb.entries.push_back({i, j, static_cast<double>(small(rng))});
        }
        auto lp = build(pb);
        lp->DUAL_initBasis();
        lp->DUAL_startWeights();
        ASSERT_TRUE(lp->m_bRowNormsValid);
        const std::vector<double> want = denseStartWeights(*lp);
        const int me = lp->m_iRowNum + lp->m_iExtraRowNum;
        for (int p = 0; p < me; ++p) {
            ASSERT_GE(want[p], 0.0) << "trial " << trial;
            EXPECT_LT(relDiff(lp->m_pdNorm[p], std::max(want[p], 1e-6)), 1e-9) << "trial " << trial << " position " << p;
        }
        checked += lp->m_iBasisSize > 0;
        // a second start (no crash before it) pays no solve: unit weights
        lp->DUAL_startWeights();
        for (int p = 0; p < me; ++p) EXPECT_EQ(lp->m_pdNorm[p], 1.0) << "trial " << trial;
    }
    EXPECT_GT(checked, 40);
}
