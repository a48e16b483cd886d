// Dives called directly at a child's LP solution: an integral point becomes the record in the first
// step, the caller's hooks can reject it, a dive at a child that has no block in the tree still
// makes a sound record and gives the child its bounds back, and an SOS row with a member fixed at
// 1 is rounded off before the point is offered. Every record goes through the oracle. The bounds a
// dive saves come back also after re-solves that shift costs.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "envCount.h"
#include "mipBuild.h"
#include "mipCheck.h"
#include "oracle.h"
#include "tree.h"

namespace {

using heurtest::Findings;
using heurtest::OracleMip;
using testmip::Problem;
using testmip::Row;

constexpr long long BUDGET_MS = 1000;
constexpr double TOL = 1e-6;

// Closes the problem, solves its LP and sets the object up as processNode leaves it at a stored
// child of height 0.
void atChild(const Problem& p, CMIP& mip) {
    testmip::buildClosed(p, mip);
    ASSERT_EQ(mip.solveLP(false), 0);
    mip.m_pTree->setThreads(1);
    mip.m_dRecordVal = mip.safeGetObjLowerBound();
    int height = 0;
    mip.m_iCurNode = mip.m_pTree->getFreeNode(-1, height);
    mip.m_iCurNodeHeight = height;
}

// max x0 + x1 + 2 x2 subject to x0 + x1 + x2 <= 4 and x0 - x2 <= 1 on integers [0, 3]: the LP
// optimum (0, 1, 3), value 7, is integral.
Problem integralLp() {
    Problem p;
    p.cols = {{CLP::VAR_INTEGER, 1.0, 0.0, 3.0}, {CLP::VAR_INTEGER, 1.0, 0.0, 3.0}, {CLP::VAR_INTEGER, 2.0, 0.0, 3.0}};
    p.rows = {Row{-CLP::INF, 4.0, {0, 1, 2}, {1.0, 1.0, 1.0}}, Row{-CLP::INF, 1.0, {0, 2}, {1.0, -1.0}}};
    return p;
}

// A knapsack with a fractional LP optimum: max 5x0 + 4x1 + 3x2 + 7x3 s.t. 2x0 + 3x1 + 2x2 + 4x3 <= 9,
// binaries.
Problem fractionalKnapsack() {
    Problem p;
    const double c[4] = {5, 4, 3, 7}, a[4] = {2, 3, 2, 4};
    Row r{-CLP::INF, 9.0, {}, {}};
    for (int j = 0; j < 4; ++j) {
        p.cols.push_back({CLP::VAR_INTEGER, c[j], 0.0, 1.0});
        r.col.push_back(j);
        r.val.push_back(a[j]);
    }
    p.rows.push_back(r);
    return p;
}

TEST(Dive, AnIntegralLpPointBecomesTheRecordInTheFirstStep) {
    const Problem p = integralLp();
    auto found = std::make_shared<Findings>();
    OracleMip mip(p, found);
    atChild(p, mip);
    const int dives = mip.m_iDiveNum;
    ASSERT_TRUE(mip.dive(BUDGET_MS));
    EXPECT_EQ(mip.m_iDiveNum, dives + 1);
    EXPECT_EQ(mip.getSolNum(), 1);
    EXPECT_NEAR(mip.getObjVal(), 7.0, TOL);
    EXPECT_EQ(found->records, 1);
    EXPECT_TRUE(found->faults.empty()) << found->faults.front();
    EXPECT_EQ(mip.m_iHeurRunNum[CMIP::HEUR_DIVE], 1);
    EXPECT_EQ(mip.m_iHeurRecordNum[CMIP::HEUR_DIVE], 1);
}

// Hooks that reject every point: the caller's feasibility test, or a separator that adds a row.
class RejectingMip : public CMIP {
public:
    explicit RejectingMip(bool bySeparation) : CMIP("reject"), m_bSeparate(bySeparation) {}
    bool isFeasible(int, const double*, const int*) override { return m_bSeparate; }
    bool separate(int, const double*, const int*, bool) override { return m_bSeparate; }

private:
    bool m_bSeparate;
};

TEST(Dive, ThePointsTheCallersHooksRejectEndTheDiveWithoutARecord) {
    for (bool bySeparation : {false, true}) {
        RejectingMip mip(bySeparation);
        atChild(integralLp(), mip);
        EXPECT_FALSE(mip.dive(BUDGET_MS));
        EXPECT_EQ(mip.getSolNum(), 0);
        EXPECT_EQ(mip.m_iHeurRecordNum[CMIP::HEUR_DIVE], 0);
    }
}

TEST(Dive, AChildWithoutABlockInTheTreeGetsASoundRecordAndItsBoundsBack) {
    const Problem p = fractionalKnapsack();
    for (bool refused : {true, false}) {
        auto found = std::make_shared<Findings>();
        OracleMip mip(p, found);
        atChild(p, mip);
        ASSERT_GT(mip.getFracVarNum(), 0);
        // Child bounds that differ from the problem's: column 3 is fixed at 1.
        mip.setVarBounds(3, 1.0, 1.0);
        ASSERT_EQ(mip.solveLP(false), 0);
        if (refused) {
            // The slot goes back to the free list as after a refused store; another node may take
            // it before the dive ends.
            mip.m_pTree->freeEmptyNode(mip.m_iCurNode);
            int h = 0;
            ASSERT_EQ(mip.m_pTree->getFreeNode(-1, h), mip.m_iCurNode);
        } else {
            mip.m_iCurNode = -1;
        }
        ASSERT_TRUE(mip.dive(BUDGET_MS));
        EXPECT_EQ(found->records, 1);
        EXPECT_TRUE(found->faults.empty()) << found->faults.front();
        // No knapsack with x3 = 1 is worth more than items 0, 1 and 3: 5 + 4 + 7 = 16.
        EXPECT_LE(mip.getObjVal(), 16.0 + TOL);
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(mip.m_pdVarBd[2 * j], 0.0) << j;
            EXPECT_EQ(mip.m_pdVarBd[2 * j + 1], 1.0) << j;
        }
        EXPECT_EQ(mip.m_pdVarBd[6], 1.0);
    }
}

TEST(Dive, AnSos1RowWithAMemberFixedAtOneIsRoundedOffBeforeTheRecord) {
    // max x + y1 with continuous SOS1 members y0 on [1, 1] and y1 on [0, 1], y0 + y1 <= 1.5, and an
    // integer x on [0, 1]: the LP point has y1 = 0.5 next to y0 = 1.
    Problem p;
    p.cols = {{CLP::VAR_INTEGER, 1.0, 0.0, 1.0}, {0u, 0.0, 1.0, 1.0}, {0u, 1.0, 0.0, 1.0}};
    p.rows = {Row{-CLP::INF, 1.5, {1, 2}, {1.0, 1.0}}, Row{-CLP::INF, CLP::INF, {1, 2}, {1.0, 2.0}, CMIP::CTR_SOS1}};
    auto found = std::make_shared<Findings>();
    OracleMip mip(p, found);
    atChild(p, mip);
    ASSERT_GT(mip.getVarValue(2), 0.1);
    ASSERT_TRUE(mip.dive(BUDGET_MS));
    EXPECT_EQ(found->records, 1);
    EXPECT_TRUE(found->faults.empty()) << found->faults.front();
    EXPECT_NEAR(mip.getObjVal(), 1.0, TOL);
    // The bounds the round-off lowered are back after the dive.
    EXPECT_EQ(mip.m_pdVarBd[2 * 2 + 1], 1.0);
}

TEST(Dive, TheBoundsADiveSavedSurviveTheCostsItsReSolvesSave) {
    // A re-solve of a dive whose dual simplex shifts costs saves them first (storeObj); the bounds
    // of the child that the dive puts back at its end must not be those costs.
    const Problem p = fractionalKnapsack();
    CMIP mip("saved");
    atChild(p, mip);
    mip.setVarBounds(3, 1.0, 1.0);
    mip.saveDiveBounds();
    ASSERT_TRUE(mip.storeObj());
    for (int j = 0; j < mip.m_iColNum; ++j) mip.setVarBounds(j, 0.0, 0.0);
    mip.restoreDiveBounds();
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(mip.loBoundOf(j), 0.0) << j;
        EXPECT_EQ(mip.upBoundOf(j), 1.0) << j;
        EXPECT_TRUE(mip.m_puVarType[j] & CMIP::VAR_BINARY) << j;
    }
    EXPECT_EQ(mip.loBoundOf(3), 1.0);
    EXPECT_EQ(mip.upBoundOf(3), 1.0);
    mip.restoreObj(false);
}

// Counts the times the simplex methods save the costs before they shift them.
class CostSavingMip : public CMIP {
public:
    CostSavingMip() : CMIP("shift") {}
    bool storeObj() override {
        ++saves;
        return CMIP::storeObj();
    }
    int saves = 0;
};

// Binaries with costs 1..20 in three knapsack rows (capacity half the weight plus a half) beside
// three continuous columns on [0, 1] in an SOS1 row that share those rows.
Problem knapsackWithSos(std::mt19937& rng) {
    std::uniform_int_distribution<int> cost(1, 20), weight(1, 15), count(6, 12);
    Problem p;
    const int n = count(rng);
    for (int j = 0; j < n; ++j) p.cols.push_back({CLP::VAR_INTEGER, double(cost(rng)), 0.0, 1.0});
    for (int j = 0; j < 3; ++j) p.cols.push_back({0u, cost(rng) / 4.0, 0.0, 1.0});
    for (int i = 0; i < 3; ++i) {
        Row r{-CLP::INF, 0.0, {}, {}};
        double total = 0.0;
        for (int j = 0; j < n + 3; ++j) {
            r.col.push_back(j);
            r.val.push_back(weight(rng));
            total += r.val.back();
        }
        r.rhs = std::floor(total / 2.0) + 0.5;
        p.rows.push_back(r);
    }
    Row sos{-CLP::INF, CLP::INF, {n, n + 1, n + 2}, {1.0, 2.0, 3.0}};
    sos.sos = CMIP::CTR_SOS1;
    p.rows.push_back(sos);
    return p;
}

TEST(Dive, ADiveWhoseReSolvesShiftCostsGivesTheChildItsBoundsBack) {
    // Among these problems some dives meet dual simplex runs that shift costs; every dive must
    // leave the child with the bounds it started from.
    constexpr int DEFAULT_PROBLEMS = 2000; // a few of these dives shift costs
    const int problems = testenv::count("ZORVA_DIVE_SHIFT_PROBLEMS", DEFAULT_PROBLEMS);
    int shifted = 0;
    for (int t = 0; t < problems; ++t) {
        std::mt19937 rng(t);
        const Problem p = knapsackWithSos(rng);
        CostSavingMip mip;
        mip.preprocOff();
        mip.beSilent(true);
        testmip::build(p, mip);
        mip.closeMatrix();
        if (mip.solveLP(false) != CLP::STATUS_OPTIMAL) continue;
        mip.m_pTree->setThreads(1);
        mip.m_dRecordVal = mip.safeGetObjLowerBound();
        int height = 0;
        mip.m_iCurNode = mip.m_pTree->getFreeNode(-1, height);
        mip.m_iCurNodeHeight = height;
        std::vector<double> lo, up;
        for (int j = 0; j < mip.m_iColNum; ++j) {
            lo.push_back(mip.loBoundOf(j));
            up.push_back(mip.upBoundOf(j));
        }
        mip.saves = 0;
        mip.dive(BUDGET_MS);
        if (mip.saves > 0) ++shifted;
        for (int j = 0; j < mip.m_iColNum; ++j) {
            ASSERT_EQ(mip.loBoundOf(j), lo[j]) << "problem " << t << " column " << j;
            ASSERT_EQ(mip.upBoundOf(j), up[j]) << "problem " << t << " column " << j;
        }
    }
    // The sweep must reach the case it is about.
    if (problems >= DEFAULT_PROBLEMS) {
        EXPECT_GT(shifted, 0);
    }
}

TEST(Dive, IntegerColumnsHeldAtABoundAreFixedThereAndFixedOnesCounted) {
    const Problem p = fractionalKnapsack();
    CMIP mip("fix");
    atChild(p, mip);
    mip.setVarBounds(0, 1.0, 1.0);
    // Column 0 counts as fixed wherever it sits; every other held column is fixed at its bound.
    int expected = 1;
    for (int j = 1; j < mip.m_iColNum; ++j)
        if (mip.m_piColState[j] < CLP::SHIFT) ++expected;
    EXPECT_EQ(mip.DIVE_fixVars(), expected);
    for (int j = 0; j < mip.m_iColNum; ++j)
        if (mip.m_piColState[j] < CLP::SHIFT) {
            EXPECT_TRUE(mip.m_puVarType[j] & CLP::VAR_FIXED) << j;
        }
    EXPECT_EQ(mip.m_pdLineWork[0], 1.0);
}

} // namespace

// Preprocessing fixes x3 at 0 and removes rows on the strength of it (with x8 at 0 from the SOS1
// row, x3 = 1 would need x10 = 1 in the row x1 + 4x3 - x6 - 5x8 - 2x10 - 5x11 <= -2.09). The dive
// at the root repairs an infeasible step by flipping fixed binaries: never one that preprocessing
// fixed, so its record satisfies every row of the problem as built. The optimum -12.476 is that of
// the search without preprocessing.
TEST(Dive, RepairsFlipNoBinaryThatPreprocessingFixed) {
    const double inf = CLP::INF;
    const unsigned int I = CLP::VAR_INTEGER;
    Problem p;
    p.cols = {{I, -4, 0, 1},  {I, 8, 0, 1},  {0u, -0.09375, 0, 167.04}, {I, -1, 0, 1},    {I, -7, 0, 1},
              {I, -9, 0, 1},  {0u, 7, -2.8, -1.3}, {I, -2.03, 0, 1},     {I, 2, 0, 1},     {I, 1, 0, 1},
              {I, -1.04, 0, 1}, {I, 0, 0, 1}, {I, -6, 0, 3},            {0u, -1.86, 0, 2.43}};
    p.rows.push_back({1.51, inf, {1, 3, 4, 7, 11}, {1.97, 1.62, 2.01, 0.4, 1.51}});
    p.rows.push_back({5.91, inf, {0, 2, 7}, {3, 0.15625, 2}});
    p.rows.push_back({-inf, 8.55, {2, 4, 5, 7, 11, 12}, {0.09375, -4, -1, 1, 6, -2}});
    p.rows.push_back({0, 0, {8, 9, 10}, {-4, 6, -6}});
    p.rows.push_back({-inf, -2.09, {1, 3, 6, 8, 10, 11}, {1, 4, -1, -5, -2, -5}});
    p.rows.push_back({4.97, 6.98, {2, 3, 4}, {0.15625, 1, 3}});
    p.rows.push_back({-inf, 12.15, {1, 3, 6, 8, 9}, {4, -4, -6, -4, 6}});
    testmip::Row sos{-inf, 1.25, {3, 8, 12}, {1, 2, 3}};
    sos.sos = CMIP::CTR_SOS1;
    p.rows.push_back(sos);
    for (const bool prep : {false, true}) {
        const testmip::SearchOutcome r = testmip::searchOnOneThread(p, prep, 1e-6);
        ASSERT_TRUE(r.optimal) << prep;
        EXPECT_NEAR(r.value, -12.476, 1e-6) << prep;
        EXPECT_EQ(r.violation, "") << prep;
    }
}
