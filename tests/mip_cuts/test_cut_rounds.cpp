// Cut rounds of a node: the budget that resetNodeParam gives a node, the tail-off rule, the gates
// of the built-in separators, the caller's cut hooks and what a round does with the rows they add
// (statistics, bound tightening), and the pool separation of a round.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "cmip.h"
#include "mipBuild.h"
#include "misc.h"
#include "pool.h"

namespace {

using testmip::Col;
using testmip::Problem;
using testmip::Row;

constexpr double INF = CLP::INF;
constexpr int RING = CMIP::CUT_RING_LEN;
constexpr int BUILTIN = CMIP::BUILTIN_CUT_TYPE_NUM;

// ---------------------------------------------------------------------------------------
// resetNodeParam
// ---------------------------------------------------------------------------------------

// A node, the settings that differ from the defaults, and the budget it must get.
struct BudgetCase {
    const char* name;
    int taken;               // nodes taken from the tree (stored in m_iMaxCutRounds)
    int height;              // m_iCurNodeHeight
    int topRounds;           // m_iMaxCutRoundsTop
    int familyPattern;       // >= -1: every family gets the node pattern (p, p); else defaults
    long long elapsedMs;     // m_lStartTime lies this far back
    int maxRounds;           // m_iMaxCutRounds after the call
    bool noMoreCuts;         // GEN_NO_MORE_CUTS after the call
    int tailOffRound;        // m_iTailOffRound (checked when the node gets cuts)
    std::vector<int> rounds; // m_iCutTypeRounds[0..11] (checked when the node gets cuts)
};

constexpr int DEFAULTS = -2;
// The default rounds of the types: 50 each, 25 sparse Gomory, 10 dense Gomory.
const std::vector<int> ALL_TYPES = {50, 50, 50, 50, 50, 50, 50, 25, 10, 50, 50, 50};
// Below height 4 after 100 taken nodes: dense Gomory (16 nodes, height 3) is out.
const std::vector<int> DEEP_TYPES = {50, 50, 50, 50, 50, 50, 50, 25, 0, 50, 50, 50};
// After 512 or more taken nodes above height 5: flow cover (256, 5) and dense Gomory are out.
const std::vector<int> LATE_TYPES = {50, 50, 50, 50, 0, 50, 50, 25, 0, 50, 50, 50};
const std::vector<int> NO_TYPES(BUILTIN, 0);

class ResetNodeParam : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(ResetNodeParam, BudgetOfTheNode) {
    const BudgetCase& c = GetParam();
    CMIP mip("budget");
    mip.m_iMaxCutRoundsTop = c.topRounds;
    if (c.familyPattern != DEFAULTS)
        for (int k = 0; k < BUILTIN; ++k) mip.m_sCutProp[k].m_iNodes = mip.m_sCutProp[k].m_iHeight = c.familyPattern;
    mip.m_lStartTime = MISC::getTimeInMlSec() - c.elapsedMs;
    mip.m_iCurNodeHeight = c.height;
    mip.m_iMaxCutRounds = c.taken;
    // Left-overs of an earlier node that the call must clear.
    mip.m_iCutRound = 7;
    mip.m_iMixingStart = 5;
    for (int& r : mip.m_iCutTypeRounds) r = -3;
    mip.m_uGenFlags |= CMIP::GEN_CUT_ROUND;
    if (c.noMoreCuts) mip.m_uGenFlags &= ~CMIP::GEN_NO_MORE_CUTS;
    else mip.m_uGenFlags |= CMIP::GEN_NO_MORE_CUTS;

    mip.resetNodeParam();

    EXPECT_EQ(mip.m_iMaxCutRounds, c.maxRounds);
    EXPECT_EQ((mip.m_uGenFlags & CMIP::GEN_NO_MORE_CUTS) != 0, c.noMoreCuts);
    EXPECT_EQ(mip.m_uGenFlags & CMIP::GEN_CUT_ROUND, 0u);
    EXPECT_EQ(mip.m_iCutRound, 0);
    EXPECT_EQ(mip.m_iMixingStart, 0);
    EXPECT_EQ(mip.m_iCutTypeRounds[CMIP::CUT_USER], 0);
    const std::vector<int> rounds(mip.m_iCutTypeRounds, mip.m_iCutTypeRounds + BUILTIN);
    if (c.noMoreCuts) {
        EXPECT_EQ(rounds, NO_TYPES);
        return;
    }
    EXPECT_EQ(rounds, c.rounds);
    EXPECT_EQ(mip.m_iTailOffRound, c.tailOffRound);
    EXPECT_EQ(mip.m_iMaxCutLen, c.height < 4 ? mip.m_iMaxCutLenTop : mip.m_iMaxCutLenDeep);
}

constexpr long long SOON = 1000;
constexpr long long HOUR = 3600000;

INSTANTIATE_TEST_SUITE_P(
    Table, ResetNodeParam,
    ::testing::Values(
        BudgetCase{"Root", 1, 0, 50, DEFAULTS, SOON, 50, false, 4, ALL_TYPES},
        BudgetCase{"TopNode", 40, 3, 50, DEFAULTS, SOON, 50, false, 4, ALL_TYPES},
        BudgetCase{"DeepNode", 100, 4, 50, DEFAULTS, SOON, 20, false, 1, DEEP_TYPES},
        BudgetCase{"LateButLow", 600, 10, 50, DEFAULTS, SOON, 20, false, 1, LATE_TYPES},
        BudgetCase{"EarlyButHigh", 512, 30, 50, DEFAULTS, SOON, 20, false, 1, LATE_TYPES},
        BudgetCase{"LateAndHigh", 513, 11, 50, DEFAULTS, SOON, 0, true, 0, NO_TYPES},
        BudgetCase{"TopRoundsZero", 1, 0, 0, DEFAULTS, SOON, 0, true, 0, NO_TYPES},
        BudgetCase{"TopRoundsNegative", 1, 0, -1, DEFAULTS, SOON, 0, true, 0, NO_TYPES},
        // Family patterns 0,0 select the root only; -1,-1 no node at all.
        BudgetCase{"PatternZeroAtRoot", 1, 0, 50, 0, SOON, 50, false, 4, ALL_TYPES},
        BudgetCase{"PatternZeroBelowRoot", 2, 1, 50, 0, SOON, 50, false, 4, NO_TYPES},
        BudgetCase{"PatternMinusOneAtRoot", 1, 0, 50, -1, SOON, 50, false, 4, NO_TYPES},
        BudgetCase{"JustBeforeTheHour", 1, 0, 50, DEFAULTS, HOUR - 60000, 50, false, 4, ALL_TYPES},
        BudgetCase{"AfterTheHour", 1, 0, 50, DEFAULTS, HOUR, 0, true, 0, NO_TYPES}),
    [](const ::testing::TestParamInfo<BudgetCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// The tail-off rule
// ---------------------------------------------------------------------------------------

struct TailOffCase {
    const char* name;
    int round;
    int frac[RING];
    double obj[RING];
    int fracNow;
    double objNow;
    double record; // -INF: none
    int objScaleExp;
    bool pays;
};

class TailOff : public ::testing::TestWithParam<TailOffCase> {};

TEST_P(TailOff, Decision) {
    const TailOffCase& c = GetParam();
    CMIP::structTailOff t;
    t.round = c.round;
    t.fracRing = c.frac;
    t.objRing = c.obj;
    t.frac = c.fracNow;
    t.obj = c.objNow;
    t.tol = 0.02;
    t.record = c.record;
    t.objScaleExp = c.objScaleExp;
    EXPECT_EQ(CMIP::cuttingPays(t), c.pays);
}

// With a previous value of 100 and no record the short threshold is 0.01 + 0.02 x 100/8 = 0.26;
// the long one (mean fall) is 4 x 0.02 x 12.5 + 0.01 = 1.01.
INSTANTIATE_TEST_SUITE_P(
    Table, TailOff,
    ::testing::Values(
        // A deep node tests from round 1 on: a slow first round ends its cutting.
        TailOffCase{"FirstRoundSlow", 1, {16, 0, 0, 0}, {100, 0, 0, 0}, 15, 99.9, -INF, 0, false},
        TailOffCase{"FirstRoundFracFell", 1, {16, 0, 0, 0}, {100, 0, 0, 0}, 14, 99.9, -INF, 0, true},
        TailOffCase{"FirstRoundObjFell", 1, {16, 0, 0, 0}, {100, 0, 0, 0}, 15, 99.7, -INF, 0, true},
        // The same fall of 0.1 is more than 100 in user units when the objective is scaled by 2^-10.
        TailOffCase{"UserUnitsFall", 1, {16, 0, 0, 0}, {100, 0, 0, 0}, 15, 99.9, -INF, -10, true},
        // A record at 99.95 shrinks the scale to 0.05, the threshold to 0.011.
        TailOffCase{"RecordNarrows", 1, {16, 0, 0, 0}, {100, 0, 0, 0}, 15, 99.9, 99.95, 0, true},
        TailOffCase{"FarRecordKeepsScale", 1, {16, 0, 0, 0}, {100, 0, 0, 0}, 15, 99.9, 0.0, 0, false},
        // A top node from round 4: slow last round, but the mean fall over the last three rounds
        // (slot 1 to now) exceeds 1.01, or the fractional count fell by more than a quarter.
        TailOffCase{"TopMeanFall", 4, {15, 15, 15, 15}, {0, 104, 0, 100}, 15, 99.95, -INF, 0, true},
        TailOffCase{"TopMeanFallSmall", 4, {15, 15, 15, 15}, {0, 102, 0, 100}, 15, 99.95, -INF, 0, false},
        TailOffCase{"TopFracFellLong", 4, {20, 20, 14, 14}, {0, 100.1, 0, 100}, 14, 99.95, -INF, 0, true},
        TailOffCase{"TopFracFellLittle", 4, {18, 18, 14, 14}, {0, 100.1, 0, 100}, 14, 99.95, -INF, 0, false},
        // Round 6: three rounds back is slot 3; slot 1 (the node's second round) is not read.
        TailOffCase{"ThreeRoundsBack", 6, {15, 15, 15, 15}, {0, 200, 0, 104}, 15, 99.95, -INF, 0, true},
        // Round 2 and 3: the mean fall since the node's first round (slot 0).
        TailOffCase{"SinceFirstRound", 2, {15, 15, 15, 15}, {102.5, 100, 0, 0}, 15, 99.95, -INF, 0, true},
        TailOffCase{"SinceFirstRoundSlow", 3, {15, 15, 15, 15}, {102.5, 0, 100, 0}, 15, 99.95, -INF, 0, false}),
    [](const ::testing::TestParamInfo<TailOffCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// A node LP to cut
// ---------------------------------------------------------------------------------------

// max 5 x0 + 4 x1 + 3 x2 + x3 over binaries x0..x2 and an integer x3 in [0, 3]:
//   3 x0 + 3 x1 + 2 x2 + 2 x3 <= 4   (a knapsack row)
//   x0 + x1 + x2 <= 1                (a packing row, when withPacking)
// Its LP optimum is fractional: x0 = 1 with x2 = 1/2 without the packing row, x3 = 1/2 with it.
Problem smallMip(bool withPacking) {
    Problem p;
    p.rowGen = true;
    p.cols = {{CMIP::VAR_BINARY, 5, 0, 1}, {CMIP::VAR_BINARY, 4, 0, 1}, {CMIP::VAR_BINARY, 3, 0, 1},
              {CLP::VAR_INTEGER, 1, 0, 3}};
    p.rows.push_back(Row{-INF, 4, {0, 1, 2, 3}, {3, 3, 2, 2}});
    if (withPacking) p.rows.push_back(Row{-INF, 1, {0, 1, 2}, {1, 1, 1}});
    return p;
}

using testmip::buildClassified;

// Puts a closed problem at the root with its LP solved and its cut budget given, as node
// processing does before the first round.
void toRoot(CMIP& mip) {
    ASSERT_EQ(mip.solveLP(false), 0);
    mip.m_lStartTime = MISC::getTimeInMlSec();
    mip.m_iCurNode = 0;
    mip.m_iCurNodeHeight = 0;
    mip.m_dRecordVal = -INF;
    mip.m_iMaxCutRounds = 1;
    mip.resetNodeParam();
    mip.m_uGenFlags |= CMIP::GEN_CUT_ROUND;
    mip.m_iFracVarNum = mip.getFracVarNum();
    // A round empties its duplicate list before anything is added; tests that call autoCuts
    // alone start from an empty one too.
    mip.clearRoundCuts();
}

// The arguments of one round, as node LP solving keeps them.
struct RoundArgs {
    int frac[RING] = {0, 0, 0, 0};
    double obj[RING] = {0, 0, 0, 0};
    int cols = -1;
    int firstHookRow = -1;
    int added[3] = {0, 0, 0};
    void round(CMIP& mip) {
        added[0] = added[1] = added[2] = 0;
        mip.generateCuts(frac, obj, cols, firstHookRow, added);
    }
};

std::vector<int> typeRounds(const CMIP& mip) {
    return std::vector<int>(mip.m_iCutTypeRounds, mip.m_iCutTypeRounds + CMIP::CUT_TYPE_NUM);
}

int generated(const CMIP& mip, int k) { return mip.m_piCutStat[k][0]; }

// ---------------------------------------------------------------------------------------
// Gates of the built-in separators
// ---------------------------------------------------------------------------------------

class AutoCuts : public ::testing::Test {
protected:
    void open(bool withPacking) {
        buildClassified(smallMip(withPacking), mip);
        toRoot(mip);
        ASSERT_GT(mip.m_iFracVarNum, 0);
    }
    void setRounds(int r) {
        for (int k = 0; k < BUILTIN; ++k) mip.m_iCutTypeRounds[k] = r;
    }
    CMIP mip{"gates"};
};

TEST_F(AutoCuts, DenseMod2RoundsAreNeverSpent) {
    open(false);
    setRounds(3);
    mip.autoCuts();
    EXPECT_EQ(mip.m_iCutTypeRounds[CMIP::CUT_MOD2_SPARSE], 2);
    EXPECT_EQ(mip.m_iCutTypeRounds[CMIP::CUT_MOD2_DENSE], 3);
    // Mixed knapsack and flow cover are budgeted but never spent either.
    EXPECT_EQ(mip.m_iCutTypeRounds[CMIP::CUT_MIXED_KNAPSACK], 3);
    EXPECT_EQ(mip.m_iCutTypeRounds[CMIP::CUT_FLOW_COVER], 3);
    EXPECT_EQ(mip.m_iCutTypeRounds[CMIP::CUT_MIR], 2);
    EXPECT_EQ(mip.m_iCutTypeRounds[CMIP::CUT_DISJUNCTION], 2);
}

TEST_F(AutoCuts, DenseGomoryRoundsSpentOnlyByTheGomoryStep) {
    open(false);
    struct {
        int sparse, dense, sparseAfter, denseAfter;
    } cases[] = {
        {3, 2, 2, 1},  // the Gomory step runs and spends a dense round
        {0, 2, -1, 2}, // the sparse rounds are out: no Gomory step, the dense rounds stay
        {3, 0, 2, 0},  // no dense round left: it stays at 0
    };
    for (const auto& c : cases) {
        setRounds(0);
        mip.m_iCutTypeRounds[CMIP::CUT_GOMORY_SPARSE] = c.sparse;
        mip.m_iCutTypeRounds[CMIP::CUT_GOMORY_DENSE] = c.dense;
        mip.autoCuts();
        EXPECT_EQ(mip.m_iCutTypeRounds[CMIP::CUT_GOMORY_SPARSE], c.sparseAfter) << c.sparse << "," << c.dense;
        EXPECT_EQ(mip.m_iCutTypeRounds[CMIP::CUT_GOMORY_DENSE], c.denseAfter) << c.sparse << "," << c.dense;
    }
}

TEST_F(AutoCuts, CliquesFromThePackingRowsOnlyWithoutImplicationTable) {
    open(true);
    ASSERT_GE(mip.m_iPurePackingList, 0);
    setRounds(0);
    mip.m_iCutTypeRounds[CMIP::CUT_CLICK] = 2;
    mip.autoCuts();
    EXPECT_EQ(mip.m_iCutTypeRounds[CMIP::CUT_CLICK], 1);

    // With an implication table the clique gate is met once, in the table's step; the packing
    // rows are not used. Every gate is closed, so no separator reads the table.
    int table = 0;
    mip.m_pImpl = reinterpret_cast<CImpl*>(&table);
    setRounds(0);
    mip.autoCuts();
    EXPECT_EQ(mip.m_iCutTypeRounds[CMIP::CUT_CLICK], -1);
    EXPECT_EQ(mip.m_iCutTypeRounds[CMIP::CUT_VAR_BOUND], -1); // x3 is not binary
    mip.m_pImpl = nullptr;
}

TEST_F(AutoCuts, NoCliqueGateWithoutPackingRowsOrTable) {
    open(false);
    EXPECT_LT(mip.m_iPurePackingList, 0);
    setRounds(2);
    mip.autoCuts();
    EXPECT_EQ(mip.m_iCutTypeRounds[CMIP::CUT_CLICK], 2);
    EXPECT_EQ(mip.m_iCutTypeRounds[CMIP::CUT_VAR_BOUND], 2);
    // No parity row: the parity gate is not met.
    EXPECT_EQ(mip.m_iCutTypeRounds[CMIP::CUT_PARITY], 2);
}

TEST_F(AutoCuts, ARoundWithoutBudgetRunsNoFamily) {
    open(true);
    for (int k = 0; k < BUILTIN; ++k) mip.m_sCutProp[k].m_iMaxCuts = 0;
    EXPECT_EQ(mip.roundCutBudget(), 0);
    setRounds(3);
    const int rows = mip.m_iRowNum;
    EXPECT_EQ(mip.autoCuts(), 0);
    EXPECT_EQ(mip.m_iRowNum, rows);
    for (int k = 0; k < BUILTIN; ++k) EXPECT_EQ(mip.m_iCutTypeRounds[k], 3) << k;

    mip.m_sCutProp[CMIP::CUT_PARITY].m_iMaxCuts = 40;
    EXPECT_EQ(mip.roundCutBudget(), 40);
}

// ---------------------------------------------------------------------------------------
// The caller's hooks
// ---------------------------------------------------------------------------------------

// A CMIP whose hooks add the rows a test gives them (each a one-time cut over the columns, as a
// node row) and record what they were called with.
class HookMip : public CMIP {
public:
    struct Cut {
        std::vector<int> cols;
        std::vector<double> vals;
        double rhs;
    };
    std::vector<Cut> cuts1, cuts2; // rows of genCut1 and genCut2, each added at its first call
    bool answer1 = true, answer2 = true;
    int calls1 = 0, calls2 = 0;
    int seenN = -1;
    std::vector<int> seenHd;
    std::vector<double> seenX;

    HookMip() : CMIP("hooks") {}

    bool genCut1(int n, const double* x, const int* hd) override {
        ++calls1;
        see(n, x, hd);
        return addAll(cuts1) && answer1;
    }
    bool genCut2(int n, const double* x, const int* hd) override {
        ++calls2;
        see(n, x, hd);
        return addAll(cuts2) && answer2;
    }

private:
    void see(int n, const double* x, const int* hd) {
        seenN = n;
        seenHd.assign(hd, hd + n);
        seenX.assign(x, x + n);
    }
    bool addAll(std::vector<Cut>& list) {
        const bool any = !list.empty();
        for (Cut& c : list)
            addCut(-2, 0u, -INF, c.rhs, static_cast<int>(c.cols.size()), c.vals.data(), c.cols.data(), false, 127, 0);
        list.clear();
        return any;
    }
};

class Hooks : public ::testing::Test {
protected:
    void open(bool withPacking = false) {
        buildClassified(smallMip(withPacking), mip);
        toRoot(mip);
        ASSERT_GT(mip.m_iFracVarNum, 0);
    }
    HookMip mip;
    RoundArgs args;
};

// x0 + x1 + x2 <= 1 holds at every integer point of smallMip (any two of 3, 3, 2 exceed 4).
HookMip::Cut validCut() { return HookMip::Cut{{0, 1, 2}, {1, 1, 1}, 1}; }

TEST_F(Hooks, GenCut1RowEndsTheRoundBeforeTheSeparators) {
    open();
    mip.cuts1.push_back(validCut());
    const std::vector<int> before = typeRounds(mip);
    const int m = mip.m_iRowNum;
    args.round(mip);

    EXPECT_EQ(mip.calls1, 1);
    EXPECT_EQ(mip.m_iRowNum, m + 1);
    EXPECT_EQ(args.firstHookRow, m); // the pool gave nothing
    EXPECT_EQ(args.added[0], 1);
    EXPECT_EQ(args.added[1], 0);
    EXPECT_EQ(args.cols, 4);
    EXPECT_EQ(mip.m_iCutRound, 0);
    EXPECT_EQ(typeRounds(mip), before); // no gate was met
    EXPECT_EQ(mip.m_uGenFlags & (CMIP::GEN_CUT_ROUND | CMIP::GEN_NO_MORE_CUTS), 0u);
    EXPECT_EQ(generated(mip, CMIP::CUT_USER), 1);
    for (int k = 0; k < BUILTIN; ++k) EXPECT_EQ(generated(mip, k), 0) << k;

    // The hook saw the LP point of every column in user units, with the columns' handles.
    ASSERT_EQ(mip.seenN, 4);
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(mip.seenHd[j], testmip::COL_HD_BASE + j);
        EXPECT_NEAR(mip.seenX[j], mip.getVarValue(j), 1e-9) << j;
    }
}

TEST_F(Hooks, GenCut1WithoutRowsLetsTheSeparatorsRun) {
    open();
    mip.answer1 = false;
    const int sparseMod2 = mip.m_iCutTypeRounds[CMIP::CUT_MOD2_SPARSE];
    const int m = mip.m_iRowNum;
    args.round(mip);
    EXPECT_EQ(mip.calls1, 1);
    EXPECT_EQ(args.added[0], 0);
    EXPECT_EQ(mip.m_iCutRound, 1);
    EXPECT_NE(mip.m_uGenFlags & CMIP::GEN_CUT_ROUND, 0u);
    EXPECT_EQ(mip.m_iCutTypeRounds[CMIP::CUT_MOD2_SPARSE], sparseMod2 - 1);

    // Every row of the round is a separator's cut, counted under its type and in the statistics.
    int perType = 0;
    for (int k = 0; k < BUILTIN; ++k) {
        perType += mip.m_iRoundCutNum[k];
        EXPECT_EQ(generated(mip, k), mip.m_iRoundCutNum[k]) << k;
    }
    EXPECT_EQ(perType, args.added[1]);
    EXPECT_EQ(mip.m_iRowNum - m, args.added[1] + args.added[2]);
}

TEST_F(Hooks, GenCut2RowsCountAsUserDefined) {
    open();
    mip.answer1 = false;
    for (int k = 0; k < BUILTIN; ++k) mip.m_iCutTypeRounds[k] = 0; // the separators find nothing
    mip.cuts2.push_back(validCut());
    const int m = mip.m_iRowNum;
    args.round(mip);

    EXPECT_EQ(mip.calls2, 1);
    EXPECT_EQ(args.added[1], 0);
    EXPECT_EQ(args.added[2], 1);
    EXPECT_EQ(mip.m_iRowNum, m + 1);
    EXPECT_EQ(mip.m_iCutRound, 1);
    // true from genCut2 keeps the node cutting.
    EXPECT_EQ(mip.m_uGenFlags & CMIP::GEN_NO_MORE_CUTS, 0u);
    EXPECT_EQ(generated(mip, CMIP::CUT_USER), 1);

    std::ostringstream text;
    mip.writeCutStatistics(text);
    EXPECT_NE(text.str().find("user defined"), std::string::npos) << text.str();

    // A second round in which genCut2 adds nothing ends the node's cutting.
    mip.answer2 = false;
    args.round(mip);
    EXPECT_EQ(mip.calls2, 2);
    EXPECT_NE(mip.m_uGenFlags & CMIP::GEN_NO_MORE_CUTS, 0u);
    EXPECT_EQ(generated(mip, CMIP::CUT_USER), 1);
}

TEST(DefaultHooks, SwitchThemselvesOffAndNeverReviveTheNode) {
    CMIP mip("defaults");
    buildClassified(smallMip(false), mip);
    toRoot(mip);
    for (int k = 0; k < BUILTIN; ++k) mip.m_iCutTypeRounds[k] = 0;
    ASSERT_NE(mip.m_uGenFlags & (CLP::GEN_SEPARATE | CMIP::GEN_USER_CUT1 | CMIP::GEN_USER_CUT2), 0u);
    RoundArgs args;
    const int m = mip.m_iRowNum;
    args.round(mip);
    EXPECT_EQ(mip.m_iRowNum, m);
    EXPECT_EQ(mip.m_uGenFlags & (CLP::GEN_SEPARATE | CMIP::GEN_USER_CUT1 | CMIP::GEN_USER_CUT2), 0u);
    EXPECT_NE(mip.m_uGenFlags & CMIP::GEN_NO_MORE_CUTS, 0u);
    EXPECT_EQ(mip.m_iCutRound, 1);
}

TEST_F(Hooks, IntegralPointTakesHookRowsButRunsNoSeparator) {
    open();
    mip.m_iFracVarNum = 0; // as if the LP point were integral
    mip.cuts1.push_back(validCut());
    const std::vector<int> before = typeRounds(mip);
    args.round(mip);
    EXPECT_EQ(args.added[0], 1);
    EXPECT_EQ(mip.m_iCutRound, 0);
    EXPECT_EQ(typeRounds(mip), before);

    // Without hooks nothing is added and the node's cutting ends.
    mip.m_uGenFlags &= ~(CLP::GEN_SEPARATE | CMIP::GEN_USER_CUT1 | CMIP::GEN_USER_CUT2);
    const int m = mip.m_iRowNum;
    args.round(mip);
    EXPECT_EQ(mip.m_iRowNum, m);
    EXPECT_EQ(args.firstHookRow, m);
    EXPECT_NE(mip.m_uGenFlags & CMIP::GEN_NO_MORE_CUTS, 0u);
    EXPECT_EQ(mip.m_uGenFlags & CMIP::GEN_CUT_ROUND, 0u);
}

// ---------------------------------------------------------------------------------------
// Bound tightening by the rows of a round
// ---------------------------------------------------------------------------------------

// x3 <= 0.5 pins the integer column x3 (held at its lower bound 0 by the LP) to 0.
HookMip::Cut pinningCut() { return HookMip::Cut{{3}, {1}, 0.5}; }

TEST_F(Hooks, RowsOfTheRoundTightenColumnBounds) {
    // The reference: the same row added by hand and tightened over its own index.
    CMIP ref("reference");
    buildClassified(smallMip(false), ref);
    toRoot(ref);
    ref.m_uPrepFlags |= CLP::PREP_ON;
    int col = 3;
    double val = 1;
    const int i = ref.addCut(-2, 0u, -INF, 0.5, 1, &val, &col, false, 127, 0);
    const int pinnedByHand = ref.preprocCtrs(i, i + 1);
    EXPECT_EQ(ref.upBoundOf(3), 0.0);

    open();
    mip.m_uPrepFlags |= CLP::PREP_ON; // bound tightening by new rows belongs to preprocessing
    mip.m_iFixNum = 0;
    mip.cuts1.push_back(pinningCut());
    args.round(mip);
    ASSERT_EQ(args.added[0], 1);
    EXPECT_EQ(mip.upBoundOf(3), 0.0);
    EXPECT_EQ(mip.loBoundOf(3), 0.0);
    // At the root the pinned columns are counted for the restart decision.
    EXPECT_EQ(mip.m_iFixNum, pinnedByHand);
    EXPECT_GE(mip.m_iFixNum, 1);
}

// ---------------------------------------------------------------------------------------
// Pool separation
// ---------------------------------------------------------------------------------------

TEST_F(Hooks, NoPoolSeparationWithoutAPool) {
    open();
    mip.answer1 = false;
    ASSERT_NE(mip.m_pPool, nullptr);
    // A pool record that the LP point violates: x0 + x1 + x2 <= 1 (internal units: the integer
    // columns are not scaled).
    int cols[] = {0, 1, 2};
    double vals[] = {1, 1, 1};
    mip.m_pPool->addCtr(0, 3, vals, cols, -INF, 1, 0, 0u, 0, true);

    // The pool is switched off: nothing comes back from it.
    mip.m_bUsePool = false;
    const int m = mip.m_iRowNum;
    args.round(mip);
    EXPECT_EQ(args.firstHookRow, m);
    EXPECT_EQ(mip.calls1, 1);

    // No pool object at all (with the pool switched on) is no pool either.
    toRoot(mip);
    CPool* pool = mip.m_pPool;
    mip.m_pPool = nullptr;
    mip.m_bUsePool = true;
    const int m2 = mip.m_iRowNum;
    args.round(mip);
    mip.m_pPool = pool;
    EXPECT_EQ(args.firstHookRow, m2);
    EXPECT_EQ(mip.calls1, 2);
}

// ---------------------------------------------------------------------------------------
// Through the search
// ---------------------------------------------------------------------------------------

// smallMip solved with the hook genCut2 adding x0 + x1 + x2 <= 1 once: the optimum is that of the enumeration, and the row is the one user-defined cut.
TEST(CutRoundsInSearch, HookRowsAreCountedAndTheOptimumHolds) {
    const Problem p = smallMip(true);
    HookMip mip;
    mip.setThreadNum(1);
    mip.answer1 = false;
    mip.cuts2.push_back(validCut());
    buildClassified(p, mip);
    mip.optimize(1000);
    ASSERT_TRUE(mip.isSolutionOptimal());
    EXPECT_NEAR(mip.getObjVal(), testmip::enumeratedOptimum(p), 1e-6);
    if (mip.calls2 > 0) {
        EXPECT_EQ(generated(mip, CMIP::CUT_USER), 1);
    }
}

// As the command line's "-cuts -1,0" does: every generation bit but the columns' is cleared
// before the problem is read (which opens it with rows that may be generated), and the global
// pattern -1,0 is set after. Neither a hook nor a separator is called, and no cut is counted.
TEST(CutRoundsInSearch, NoRoundsWhenRowGenerationIsOff) {
    const Problem p = smallMip(true);
    HookMip mip;
    mip.setThreadNum(1);
    mip.cuts1.push_back(validCut());
    mip.cuts2.push_back(validCut());
    mip.m_uGenFlags &= CLP::GEN_COLUMNS;
    buildClassified(p, mip);
    mip.setAutoCutPattern(-1, 0);
    mip.optimize(1000);
    ASSERT_TRUE(mip.isSolutionOptimal());
    EXPECT_NEAR(mip.getObjVal(), testmip::enumeratedOptimum(p), 1e-6);
    EXPECT_EQ(mip.calls1 + mip.calls2, 0);
    for (int k = 0; k < CMIP::CUT_TYPE_NUM; ++k) EXPECT_EQ(generated(mip, k), 0) << k;
}

} // namespace
