// The node LP: the one simplex routine of the node (nodeSimplex) on branched children whose optima
// are known by hand, with and without a repair of its dual stops; the fate processNode gives a
// child for each result; and the used counts of a cut round's rows, by type.
#include <gtest/gtest.h>

#include <vector>

#include "mipBuild.h"

namespace {

using testmip::Problem;
using testmip::Row;

constexpr double TOL = 1e-7;

// max 5x0 + 4x1 + 3x2 + 7x3 subject to 2x0 + 3x1 + 2x2 + 4x3 <= 9 on [0, 1]: the LP optimum takes
// x0, x3, x2 whole and a third of x1, value 16 1/3.
Problem knapsack() {
    return testmip::knapsack({5, 4, 3, 7}, {2, 3, 2, 4}, 9.0, 1.0);
}

// The problem closed and its LP solved, as a child finds it before its branching is applied.
void solvedRoot(const Problem& p, CMIP& mip) {
    testmip::buildClosed(p, mip);
    ASSERT_EQ(mip.solveLP(false), CLP::STATUS_OPTIMAL);
    ASSERT_NEAR(mip.CLP::getObjVal(), 16.0 + 1.0 / 3.0, TOL);
}

// The LP values after bounds of held columns moved, as the set-up of a child leaves them; the
// basis is then no longer primal feasible.
void afterBranching(CMIP& mip) {
    mip.computeBasicColumnSum();
    mip.computeX(nullptr, -1);
    mip.m_dObjVal = mip.computeObjValue(false);
    mip.m_bPrimeFeasible = false;
}

// A repair that records its calls and, while it has fixes left, answers each dual stop by setting
// the lower bound of one column to 0.
class BoundRepair : public CMIP::CDualStopRepair {
public:
    BoundRepair(CMIP& mip, std::vector<int> fixes) : m_rMip(mip), m_viFixes(std::move(fixes)) {}
    void passStarted() override { ++passes; }
    bool repair(int status) override {
        statuses.push_back(status);
        if (m_viFixes.empty()) return false;
        m_rMip.setVarLoBound(m_viFixes.back(), 0.0);
        m_viFixes.pop_back();
        return true;
    }
    int passes = 0;
    std::vector<int> statuses;

private:
    CMIP& m_rMip;
    std::vector<int> m_viFixes;
};

TEST(NodeSimplex, BranchedChildrenReachTheirOptimaKnownByHand) {
    // Each child bounds one column of the root's optimum away; its optimum by hand.
    struct Child {
        int col;
        bool up;
        double value;
    };
    const Child children[] = {
        {1, false, 15.0},         // x1 = 0: x0, x2, x3 fit whole
        {1, true, 16.0},          // x1 = 1: x0 and x3 fill the rest (weight 9)
        {3, false, 12.0},         // x3 = 0: x0, x1, x2 whole
        {0, false, 14.0},         // x0 = 0: x3, x2, x1 whole (weight 9)
    };
    for (const Child& c : children) {
        CMIP mip("child");
        solvedRoot(knapsack(), mip);
        if (c.up) mip.setVarLoBound(c.col, 1.0);
        else mip.setVarUpBound(c.col, 0.0);
        afterBranching(mip);
        ASSERT_EQ(mip.nodeSimplex(-CLP::INF), CLP::STATUS_OPTIMAL) << c.col;
        EXPECT_TRUE(mip.m_bPrimeFeasible && mip.m_bDualFeasible);
        EXPECT_NEAR(mip.CLP::getObjVal(), c.value, TOL) << c.col;
    }
}

TEST(NodeSimplex, ADualStopIsTheResultUnlessTheRepairChangesTheLp) {
    // Every column at least 1 weighs 11 > 9: the child is infeasible. A repair that frees x2 again
    // leaves x0, x1, x3 = 1, value 16.
    for (bool withRepair : {false, true}) {
        CMIP mip("infeasible");
        solvedRoot(knapsack(), mip);
        for (int j = 0; j < 4; ++j) mip.setVarLoBound(j, 1.0);
        afterBranching(mip);
        BoundRepair repair(mip, {2});
        const int r = withRepair ? mip.nodeSimplex(-CLP::INF, CMIP::nodeLpRun(), &repair) : mip.nodeSimplex(-CLP::INF);
        if (!withRepair) {
            EXPECT_EQ(r, CLP::STATUS_INFEASIBLE);
            continue;
        }
        ASSERT_EQ(r, CLP::STATUS_OPTIMAL);
        EXPECT_NEAR(mip.CLP::getObjVal(), 16.0, TOL);
        ASSERT_EQ(repair.statuses.size(), 1u);
        EXPECT_EQ(repair.statuses[0], CLP::STATUS_INFEASIBLE);
        EXPECT_GE(repair.passes, 1);
    }
}

TEST(NodeSimplex, AChildBelowTheObjectiveBoundStopsThereAndIsOfferedToTheRepair) {
    // x3 = 0 leaves 12 at most: with the bound 13 the dual method stops at the bound; a repair
    // that cannot help leaves that stop as the result.
    CMIP mip("bound");
    solvedRoot(knapsack(), mip);
    mip.setVarUpBound(3, 0.0);
    afterBranching(mip);
    BoundRepair repair(mip, {});
    EXPECT_EQ(mip.nodeSimplex(mip.getScaledObjVal(13.0), CMIP::nodeLpRun(), &repair), CLP::STATUS_OBJ_BOUND);
    ASSERT_EQ(repair.statuses.size(), 1u);
    EXPECT_EQ(repair.statuses[0], CLP::STATUS_OBJ_BOUND);
}

TEST(NodeSimplex, AReSolveAgreesWithTheNodeRoutine) {
    CMIP a("a"), b("b");
    solvedRoot(knapsack(), a);
    solvedRoot(knapsack(), b);
    a.setVarUpBound(3, 0.0);
    b.setVarUpBound(3, 0.0);
    afterBranching(a);
    afterBranching(b);
    const int sepRule = b.m_iSepRule;
    ASSERT_EQ(a.nodeSimplex(-CLP::INF), CLP::STATUS_OPTIMAL);
    ASSERT_EQ(b.resolveLP(-CLP::INF), CLP::STATUS_OPTIMAL);
    EXPECT_EQ(b.m_iSepRule, sepRule);
    EXPECT_NEAR(a.CLP::getObjVal(), 12.0, TOL);
    EXPECT_NEAR(b.CLP::getObjVal(), 12.0, TOL);
}

TEST(NodeLpResults, EachResultGivesTheChildItsFate) {
    struct Case {
        int result;
        bool primeFeasible;
        CMIP::enChildFate fate;
    };
    const Case cases[] = {
        {CLP::STATUS_OPTIMAL, true, CMIP::CHILD_GOES_ON},
        {CLP::STATUS_OPTIMAL, false, CMIP::CHILD_UNDECIDED},
        {CLP::STATUS_INFEASIBLE, false, CMIP::CHILD_DROPPED},
        {CLP::STATUS_ITERATION_LIMIT, true, CMIP::CHILD_UNDECIDED},
        {CLP::STATUS_OBJ_BOUND, true, CMIP::CHILD_DROPPED},
        {CLP::STATUS_TIME_LIMIT, false, CMIP::CHILD_KEPT_OPEN},
        {CMIP::NODE_LP_RECORD, true, CMIP::CHILD_DROPPED},
        {CMIP::NODE_LP_SWITCH_LIMIT, true, CMIP::CHILD_UNDECIDED},
        {CMIP::NODE_LP_BASIS_LOST, false, CMIP::CHILD_UNDECIDED},
        {CMIP::NODE_LP_DIFFICULT, false, CMIP::CHILD_UNDECIDED},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMIP::childFateOf(c.result, c.primeFeasible), c.fate) << c.result << " " << c.primeFeasible;
}

// max sum x_j on [0, 10] with rows 0..6: x0 <= 1, x1 <= 2, x0 + x1 <= 100, x2 <= 3, x3 <= 4,
// x2 + x3 <= 100, x4 <= 5. At the optimum the single-column rows are tight, the sums are not.
Problem tightAndSlackRows() {
    Problem p;
    for (int j = 0; j < 5; ++j) p.cols.push_back({0u, 1.0, 0.0, 10.0});
    const double inf = CLP::INF;
    p.rows = {Row{-inf, 1.0, {0}, {1.0}},        Row{-inf, 2.0, {1}, {1.0}}, Row{-inf, 100.0, {0, 1}, {1.0, 1.0}},
              Row{-inf, 3.0, {2}, {1.0}},        Row{-inf, 4.0, {3}, {1.0}}, Row{-inf, 100.0, {2, 3}, {1.0, 1.0}},
              Row{-inf, 5.0, {4}, {1.0}}};
    return p;
}

TEST(UsedCuts, TheTightRowsOfARoundCountByTheirType) {
    CMIP mip("used");
    testmip::buildClosed(tightAndSlackRows(), mip);
    ASSERT_EQ(mip.solveLP(false), CLP::STATUS_OPTIMAL);
    ASSERT_NEAR(mip.CLP::getObjVal(), 15.0, TOL);
    std::vector<int> generated(CMIP::CUT_TYPE_NUM);
    for (int k = 0; k < CMIP::CUT_TYPE_NUM; ++k) generated[k] = mip.m_piCutStat[k][0];

    // Rows 0, 1 from the hooks; 2 (slack) and 4 MIR cuts with a clique cut (3) between them, as
    // the families of a round leave them in no order of their types; 5 and 6 from genCut2. The
    // built-in rows count under the type recorded when they were added.
    mip.m_vcRowCutType.assign(static_cast<size_t>(mip.m_iMaxRowNum), CMIP::CUT_USER);
    mip.m_vcRowCutType[2] = CMIP::CUT_MIR;
    mip.m_vcRowCutType[3] = CMIP::CUT_CLICK;
    mip.m_vcRowCutType[4] = CMIP::CUT_MIR;
    int added[3] = {2, 3, 2};
    mip.countUsedCuts(0, added);
    EXPECT_EQ(mip.m_piCutStat[CMIP::CUT_USER][1], 3);
    EXPECT_EQ(mip.m_piCutStat[CMIP::CUT_CLICK][1], 1);
    EXPECT_EQ(mip.m_piCutStat[CMIP::CUT_MIR][1], 1);
    for (int k = 0; k < CMIP::CUT_TYPE_NUM; ++k) {
        if (k != CMIP::CUT_USER && k != CMIP::CUT_MIR && k != CMIP::CUT_CLICK) {
            EXPECT_EQ(mip.m_piCutStat[k][1], 0) << k;
        }
        EXPECT_EQ(mip.m_piCutStat[k][0], generated[k]) << k;
    }
    EXPECT_EQ(added[0] + added[1] + added[2], 0);

    // A round without built-in cuts counts its rows as the caller's whatever an earlier round
    // recorded for them: from row 3 on, one hook row (tight) and two genCut2 rows (one tight).
    int hooksOnly[3] = {1, 0, 2};
    mip.countUsedCuts(3, hooksOnly);
    EXPECT_EQ(mip.m_piCutStat[CMIP::CUT_USER][1], 3 + 2);
    EXPECT_EQ(mip.m_piCutStat[CMIP::CUT_MIR][1], 1);
    EXPECT_EQ(mip.m_piCutStat[CMIP::CUT_CLICK][1], 1);

    // The zeroed counts of a round that added nothing count nothing.
    int none[3] = {0, 0, 0};
    mip.countUsedCuts(0, none);
    EXPECT_EQ(mip.m_piCutStat[CMIP::CUT_USER][1], 5);
}

// Arguments of safeAddCut: a row kept with the node (not pooled at once), scale exponent to be
// computed.
constexpr int NODE_ROW_HANDLE = -2;
constexpr int COMPUTE_SCALE_EXP = 127;
constexpr double VIOLATION_TOL = 1e-6;

// A caller's cut hook that adds the cover x0 + x1 + x2 + x3 <= 3 of the knapsack (all four weigh
// 11 > 9) once, while the LP point violates it; the LP optimum after it lies on it.
class CoverHookMip : public CMIP {
public:
    CoverHookMip() : CMIP("cover") {}
    bool genCut1(int n, const double* x, const int*) override {
        double sum = 0.0;
        for (int j = 0; j < 4; ++j) sum += x[j];
        if (m_bAdded || sum <= 3.0 + VIOLATION_TOL) return false;
        double val[4] = {1.0, 1.0, 1.0, 1.0};
        int col[4] = {0, 1, 2, 3};
        double* v = val;
        int* c = col;
        safeAddCut(NODE_ROW_HANDLE, 0u, -CLP::INF, 3.0, 4, v, c, false, COMPUTE_SCALE_EXP, n);
        m_bAdded = true;
        return true;
    }

private:
    bool m_bAdded = false;
};

// Enabled once generateCuts gives the caller's hooks their turn in a cut round.
TEST(UsedCuts, ARowOfTheCallersHookThatTheNextLpHoldsTightCountsAsUsed) {
    Problem p = knapsack();
    p.rowGen = true;
    CoverHookMip mip;
    testmip::buildClosed(p, mip);
    mip.optimize(1000);
    ASSERT_TRUE(mip.isSolutionOptimal());
    EXPECT_NEAR(mip.getObjVal(), 16.0, TOL);
    EXPECT_GE(mip.m_piCutStat[CMIP::CUT_USER][0], 1);
    EXPECT_GE(mip.m_piCutStat[CMIP::CUT_USER][1], 1);
    EXPECT_LE(mip.m_piCutStat[CMIP::CUT_USER][1], mip.m_piCutStat[CMIP::CUT_USER][0]);
}

} // namespace
