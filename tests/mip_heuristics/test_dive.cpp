// Dives called directly at a child's LP solution: an integral point becomes the record in the first
// step, the caller's hooks can reject it, a dive at a child that has no block in the tree still
// makes a sound record and gives the child its bounds back, and an SOS row with a member fixed at
// 1 is rounded off before the point is offered. Every record goes through the oracle.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "mipBuild.h"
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
