// The crash start basis of the dual method: a hand-checked choice with bound flipping, the cases
// that give an empty partition, long rows, rows without a usable column, infinite bounds, and a
// sweep over random problems (never throws, nonsingular, values and duals consistent).
#include <gtest/gtest.h>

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

// Random sparse problems with all kinds of bounds and sides, including tiny coefficients: the
// crash never throws, and its partition is nonsingular with consistent values and duals.
TEST(Crash, RandomProblemsNeverThrow) {
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> small(-3, 3);
    int withPartition = 0;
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
        const Dense d = dense(*lp);
        ASSERT_TRUE(d.ok) << "singular crash partition, trial " << trial;
        ASSERT_TRUE(lp->checkBasis("random crash")) << trial;
        ASSERT_LT(lp->checkSolution(1e-9, "random crash"), 1e-9) << trial;
    }
    EXPECT_GT(withPartition, 100);
}
