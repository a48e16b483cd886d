// Probing: hand-made cases whose outcome is known (a fixing, bounds tightened from both sides, two
// binaries merged, rows strengthened, infeasible sides), models whose SOS rows and members must stay
// as built, a problem whose costs are divided between two probing rounds, and random MIPs solved
// with probing against their exact optimum on 1, 2 and 8 threads.
//
// Probing runs inside preprocessing (it compresses the matrix and leaves postsolve records), so the
// cases run it from a CMIP whose preprocessPlus classifies the problem and probes, as the MIP
// preprocessing sequence does; a hook looks at the problem right after probing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cmip.h"
#include "cutHarness.h"
#include "envCount.h"
#include "impl.h"
#include "mipBuild.h"
#include "mipCheck.h"
#include "mipEnumerate.h"
#include "mipProblem.h"
#include "mipThreads.h"
#include "prepStack.h"
#include "randomMip.h"

namespace {

using testmip::Col;
using testmip::Problem;
using testmip::Row;

constexpr double INF = CLP::INF;
constexpr double TOL = 1e-6;
constexpr unsigned int INT = CLP::VAR_INTEGER;
constexpr int NO_SCALING = 2; // the scaling method that leaves the matrix as built

// A CMIP that probes inside preprocessing: where the MIP preprocessing sequence does (after the LP
// reductions, in preprocessPlus, as classification and probing), or, for cases the LP reductions
// would settle alone, before them (at the end of preprocessInit, on the problem as built and
// classified). Probing proves infeasibility only through preprocessPlus; early, its result is kept
// in probeResult.
class ProbeMip : public CMIP {
public:
    explicit ProbeMip(bool early = false) : CMIP("probing"), m_bEarly(early) {}
    bool probeResult = true;
    bool probed = false;
    std::function<void(ProbeMip&)> afterProbing;

    bool preprocessInit() override {
        CMIP::preprocessInit();
        if (m_bEarly) {
            runProbing();
            // The table speaks the numbering that probing saw; the LP reductions that follow
            // compress the matrix without it (only the MIP preprocessing renumbers the table), so
            // an early table is not kept for the search.
            freeImpl();
        }
        return true;
    }
    bool preprocessPlus() override {
        if (m_bEarly) return true;
        classify(false);
        return runProbing();
    }
    bool runProbing() {
        probeResult = probing(600, 600);
        probed = true;
        if (afterProbing) afterProbing(*this);
        return probeResult;
    }
    // During preprocessing: the caller's handle of live column j (negative for a removed one).
    int handleOf(int j) const {
        const int id = m_piVarHd[j];
        return id < 0 ? id : m_pPrepStack->m_handles[static_cast<size_t>(id)];
    }
    // The live column of problem column c (handle COL_HD_BASE + c) during preprocessing, or -1.
    int colOf(int c) const {
        for (int j = 0; j < m_iColNum; ++j)
            if (m_piColFirst[j] >= 0 && handleOf(j) == testmip::COL_HD_BASE + c) return j;
        return -1;
    }

private:
    bool m_bEarly;
};

// Builds p into mip with preprocessing on, closes it (probing runs) and, unless preparation decided
// the problem, solves it on the given threads.
void solve(const Problem& p, ProbeMip& mip, int threads = 1) {
    mip.beSilent(true);
    testmip::build(p, mip);
    mip.closeMatrix();
    testmip::forceThreads(mip, threads);
    if (!mip.isInfeasible()) mip.optimize(60);
}

struct Outcome {
    bool feasible = false;
    double value = 0.0;
    std::vector<double> x;
};

// The solved problem's record by column (its objective checked against the values).
Outcome outcomeOf(const Problem& p, ProbeMip& mip) {
    Outcome o;
    // Probed early, an infeasible result is the verdict (preprocessInit cannot pass it on).
    if (!mip.probeResult || mip.isInfeasible() || !mip.isSolution()) return o;
    o.feasible = true;
    o.value = mip.getObjVal();
    EXPECT_TRUE(testmip::recordByColumn(mip, static_cast<int>(p.cols.size()), o.x));
    return o;
}

Col bin(double cost) { return {INT, cost, 0.0, 1.0}; }

// ---------------------------------------------------------------------------------------
// Hand-made cases
// ---------------------------------------------------------------------------------------

// x = 1 forces y = z = 0 through x + y <= 1 and x + z <= 1, which y + z >= 1 forbids: x is fixed
// at 0, though no single row tells so.
Problem upSideFails() {
    Problem p;
    p.cols = {bin(3), bin(1), bin(1)};
    p.rows = {{-INF, 1, {0, 1}, {1, 1}}, {-INF, 1, {0, 2}, {1, 1}}, {1, INF, {1, 2}, {1, 1}}};
    return p;
}

// x in [0, 7]: x >= 6 forces y = z = 1 (x - 2y <= 5, x - 2z <= 5) against y + z <= 1; x <= 1
// forces them too (x + 4y >= 2, x + 4z >= 2). Both probes cut: x in [2, 5].
Problem bothSidesCut() {
    Problem p;
    p.cols = {{INT, 1, 0, 7}, bin(1), bin(1)};
    p.rows = {{-INF, 5, {0, 1}, {1, -2}},
              {-INF, 5, {0, 2}, {1, -2}},
              {2, INF, {0, 1}, {1, 4}},
              {2, INF, {0, 2}, {1, 4}},
              {-INF, 1, {1, 2}, {1, 1}}};
    return p;
}

// x1 <= x2 directly, x2 = 1 forces y = 0 and so x1 = 1: x1 and x2 are equivalent and y is their
// complement. Probing merges them; the record must give all three values.
Problem equivalentBinaries(bool maximize) {
    Problem p;
    p.maximize = maximize;
    p.cols = {bin(2), bin(3), bin(1)};
    p.rows = {{-INF, 0, {0, 1}, {1, -1}}, {-INF, 1, {1, 2}, {1, 1}}, {1, INF, {0, 2}, {1, 1}}};
    return p;
}

// x = 0 and x = 1 both lead to a contradiction: probing proves the problem infeasible.
Problem bothSidesFail() {
    Problem p;
    p.cols = {bin(1), bin(1), bin(1)};
    // x = 1: y = 0 and z = 0 (x + y <= 1, x + z <= 1), then y + z >= 1 fails;
    // x = 0: y = 1 and z = 1 (x + y >= 1, x + z >= 1), then y + z <= 1 fails.
    p.rows = {{-INF, 1, {0, 1}, {1, 1}},
              {-INF, 1, {0, 2}, {1, 1}},
              {1, INF, {1, 2}, {1, 1}},
              {1, INF, {0, 1}, {1, 1}},
              {1, INF, {0, 2}, {1, 1}},
              {-INF, 1, {1, 2}, {1, 1}}};
    return p;
}

// Builds p unscaled and classified, with the probe scratch and the activity bounds made.
void buildForProbe(const Problem& p, CMIP& mip) {
    mip.m_iScalingMethod = NO_SCALING; // the coefficients stay as built
    testmip::buildClassified(p, mip);
    mip.probeInit(nullptr);
}

// Probes the candidate list of a classified problem once (no table, no reductions around it).
bool probeListOnce(CMIP& mip, int& fixed) {
    int probed = mip.selectVarsForProbing(1, mip.m_viProbeList.data());
    int mod = 0, vbds = 0, impl = 0;
    return mip.probeVars(1, 600, probed, fixed, mod, vbds, impl);
}

TEST(Probing, HandMadeCasesLearnWhatTheyShouldAndKeepTheOptimum) {
    struct Case {
        const char* name;
        Problem p;
        std::function<void(CMIP&, int)> check; // after one pass over the list, with its fixed count
    };
    const std::vector<Case> cases = {
        {"up side fails", upSideFails(),
         [](CMIP& m, int fixed) {
             EXPECT_EQ(m.upBoundOf(0), 0.0);
             EXPECT_GE(fixed, 1);
         }},
        {"both sides cut", bothSidesCut(),
         [](CMIP& m, int) {
             EXPECT_EQ(m.loBoundOf(0), 2.0);
             EXPECT_EQ(m.upBoundOf(0), 5.0);
         }},
        {"equivalent binaries, maximised", equivalentBinaries(true), nullptr},
        {"equivalent binaries, minimised", equivalentBinaries(false), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.check) {
            CMIP direct;
            buildForProbe(c.p, direct);
            int fixed = 0;
            ASSERT_TRUE(probeListOnce(direct, fixed));
            c.check(direct, fixed);
        }
        // The whole of probing inside preprocessing, then the search.
        ProbeMip mip(true);
        solve(c.p, mip);
        EXPECT_TRUE(mip.probed);
        const testmip::Answer want = testmip::enumerate(c.p);
        ASSERT_EQ(want.outcome, testmip::Outcome::Optimal);
        const Outcome got = outcomeOf(c.p, mip);
        ASSERT_TRUE(got.feasible);
        EXPECT_NEAR(got.value, want.value, TOL);
        EXPECT_EQ(testmip::violation(c.p, got.x, TOL), "");
        EXPECT_NEAR(testmip::objective(c.p, got.x), want.value, TOL);
    }
}

TEST(Probing, MergedBinariesComeBackFromTheRecord) {
    // Maximised: x1 = x2 = 1, y = 0 (value 5); minimised: x1 = x2 = 0, y = 1 (value 1).
    const std::vector<std::vector<double>> want = {{1, 1, 0}, {0, 0, 1}};
    for (int s = 0; s < 2; ++s) {
        const Problem p = equivalentBinaries(s == 0);
        ProbeMip mip(true);
        int fixedByProbing = -1;
        mip.afterProbing = [&](ProbeMip& m) { fixedByProbing = m.m_iFixNum; };
        solve(p, mip);
        const Outcome got = outcomeOf(p, mip);
        ASSERT_TRUE(got.feasible);
        EXPECT_EQ(got.x, want[s]);
        EXPECT_GE(fixedByProbing, 2);
    }
}

// A random problem whose equation -x1 - 2x3 + x4 - 2x5 + x6 - x7 - 1.5x8 = 6.505 (x7 fixed, x8
// continuous) leaves, once the LP reductions have taken the continuous columns out, an integral row
// with a fractional side: the classification rounds its sides inward until they cross, and probing
// reports it.
Problem crossingSides() {
    Problem p;
    const double cost[] = {-5, 4, 5, -2.595, 0, -2, 2, -3, 0};
    const double lo[] = {0, -1, 0, -1, -1, 0, 0, -2.9, -3.6};
    const double up[] = {1, 2, 1, 2, 2, 1, 1, -2.9, 0};
    for (int j = 0; j < 9; ++j) p.cols.push_back({j < 7 ? INT : 0u, cost[j], lo[j], up[j]});
    p.rows = {{9.8, 9.99, {0, 1, 3, 5, 6, 7, 8}, {1, -2, 1, 1, 3, -1.5, -1}},
              {4.88, 7.37, {2, 4, 5, 6, 7, 8}, {1, 1, 3, 2, 1, -2}},
              {6.505, 6.505, {1, 3, 4, 5, 6, 7, 8}, {-1, -2, 1, -2, 1, -1, -1.5}}};
    return p;
}

TEST(Probing, InfeasibleProblemsAreReported) {
    struct Case {
        const char* name;
        Problem p;
        bool early;
    };
    const std::vector<Case> cases = {{"both sides of a binary fail", bothSidesFail(), true},
                                     {"an integral row's sides cross", crossingSides(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(testmip::enumerate(c.p).outcome, testmip::Outcome::Infeasible);
        ProbeMip mip(c.early);
        solve(c.p, mip);
        EXPECT_TRUE(mip.isInfeasible() || !mip.probeResult);
        EXPECT_FALSE(outcomeOf(c.p, mip).feasible);
        EXPECT_TRUE(mip.probed);
        if (mip.probed) {
            EXPECT_FALSE(mip.probeResult);
            // The table goes with the failure.
            EXPECT_EQ(mip.m_pImpl, nullptr);
        }
    }
}

// min -3.584 x2 - 4.352 x3 over integers x0, x1, x2, x4 in [-1, 2] and a binary x3, with x5
// continuous without a lower bound:
//   -x0 - 1.5 x1 + 1.5 x2 = 2,   -x0 + x1 - 2 x3 + 2 x4 + x5 <= 1.98.
// x5 takes the second row away and x3 = 1 by its cost; the equation leaves x0 + 1.5 x1 = 1.5 x2 - 2,
// so the optimum x2 = 2 (x0 = 1, x1 = 0) is worth -11.52. In the MIP preprocessing sequence the
// first probing round leaves x2 on [1, 2], the classification between the rounds divides the one
// cost left by its step 3.584, and the second round removes every column: the objective terms of
// the removed columns must enter the constant in the units of the undivided costs.
Problem costsOnAGrid() {
    Problem p;
    p.maximize = false;
    const double cost[] = {0, 0, -3.584, -4.352, 0, 0};
    const double lo[] = {-1, -1, -1, 0, -1, -INF};
    const double up[] = {2, 2, 2, 1, 2, 1.6};
    for (int j = 0; j < 6; ++j) p.cols.push_back({j < 5 ? INT : 0u, cost[j], lo[j], up[j]});
    p.rows = {{2, 2, {0, 1, 2}, {-1, -1.5, 1.5}}, {-INF, 1.98, {0, 1, 3, 4, 5}, {-1, 1, -2, 2, 1}}};
    return p;
}

TEST(Probing, ColumnsRemovedAfterTheCostsWereDividedKeepTheObjectiveValue) {
    for (bool maximize : {false, true}) {
        SCOPED_TRACE(maximize ? "maximised" : "minimised");
        Problem p = costsOnAGrid();
        p.maximize = maximize;
        if (maximize)
            for (Col& c : p.cols) c.cost = -c.cost;
        const testmip::Answer want = testmip::enumerate(p);
        ASSERT_EQ(want.outcome, testmip::Outcome::Optimal);
        EXPECT_NEAR(want.value, maximize ? 11.52 : -11.52, 1e-9);
        // The whole MIP preprocessing sequence, its probing rounds included.
        CMIP mip;
        mip.beSilent(true);
        testmip::build(p, mip);
        mip.closeMatrix();
        if (!mip.isInfeasible()) mip.optimize(60);
        ASSERT_TRUE(mip.isSolution());
        EXPECT_NEAR(mip.getObjVal(), want.value, TOL);
        std::vector<double> x;
        ASSERT_TRUE(testmip::recordByColumn(mip, static_cast<int>(p.cols.size()), x));
        EXPECT_EQ(testmip::violation(p, x, TOL), "");
        EXPECT_NEAR(testmip::objective(p, x), want.value, TOL);
    }
}

// ---------------------------------------------------------------------------------------
// Single probes on a classified problem (no reductions around them)
// ---------------------------------------------------------------------------------------

// The coefficients of row i by column (ncols wide) and its sides.
std::vector<double> rowOf(CMIP& mip, int i, int ncols, double& lhs, double& rhs) {
    std::vector<double> a(static_cast<size_t>(ncols), 0.0);
    for (int e = mip.m_piRowFirst[i]; e >= 0; e = mip.m_piRowNext[e]) a[mip.m_piEntryCol[e]] += mip.m_pdEntryVal[e];
    lhs = mip.getLHS(i);
    rhs = mip.getRHS(i);
    return a;
}

TEST(Probing, ARowSlackUnderOneSideGetsTheSlackIntoItsCoefficient) {
    // 2x + y <= 3 with y <= 1 + x (y - x <= 1), y integer in [0, 2]. Probing x down gives y <= 1,
    // so the first row has slack 2 at x = 0: it becomes 0x + y <= 1 (the right side drops to the
    // probe's largest activity, x's coefficient by the slack).
    Problem p;
    p.cols = {bin(1), {INT, 1, 0, 2}};
    p.rows = {{-INF, 3, {0, 1}, {2, 1}}, {-INF, 1, {0, 1}, {-1, 1}}};
    CMIP mip;
    buildForProbe(p, mip);
    int vbds = 0, mod = 0, impl = 0;
    ASSERT_TRUE(mip.probeVar(0, false, vbds, mod, impl));
    EXPECT_GE(mod, 1);
    double lhs = 0, rhs = 0;
    const std::vector<double> a = rowOf(mip, 0, 2, lhs, rhs);
    EXPECT_DOUBLE_EQ(rhs, 1.0);
    EXPECT_DOUBLE_EQ(a[0], 0.0);
    EXPECT_DOUBLE_EQ(a[1], 1.0);
    // Every point of the original problem still holds the rewritten row: (0,0),(0,1),(1,0),(1,1).
    for (double x : {0.0, 1.0})
        for (double y : {0.0, 1.0, 2.0})
            if (2 * x + y <= 3 && y - x <= 1) {
                EXPECT_LE(a[0] * x + a[1] * y, rhs + TOL) << x << ' ' << y;
            }
}

TEST(Probing, AShortRowWithoutTheBinaryTakesItWhenSlack) {
    // y + z <= 4 (y, z integers in [0, 3]) with y <= 3x and z <= 3x: probing x down fixes y = z = 0:
    // the row is slack by 4 at x = 0 (largest activity 0), so it becomes -4x + y + z <= 0.
    // Valid: at x = 1 it reads y + z <= 4 again.
    Problem p;
    p.cols = {bin(1), {INT, 1, 0, 3}, {INT, 1, 0, 3}};
    p.rows = {{-INF, 4, {1, 2}, {1, 1}}, {-INF, 0, {0, 1}, {-3, 1}}, {-INF, 0, {0, 2}, {-3, 1}}};
    CMIP mip;
    buildForProbe(p, mip);
    int vbds = 0, mod = 0, impl = 0;
    ASSERT_TRUE(mip.probeVar(0, false, vbds, mod, impl));
    double lhs = 0, rhs = 0;
    const std::vector<double> a = rowOf(mip, 0, 3, lhs, rhs);
    EXPECT_DOUBLE_EQ(rhs, 0.0);
    EXPECT_DOUBLE_EQ(a[0], -4.0);
    EXPECT_DOUBLE_EQ(a[1], 1.0);
    EXPECT_DOUBLE_EQ(a[2], 1.0);
}

TEST(Probing, WithoutATableLaterPassesBecomeVariableBoundRows) {
    // x binary, w and y continuous on [0, 10]: w - 10x <= 0 and y - w <= 1. Probing x down sets
    // w <= 0 in the first pass and y <= 1 in the second: only y's bound becomes a row, y - 9x <= 1.
    Problem p;
    p.cols = {bin(1), {0, 1, 0, 10}, {0, 1, 0, 10}};
    p.rows = {{-INF, 0, {0, 1}, {-10, 1}}, {-INF, 1, {1, 2}, {-1, 1}}};
    CMIP mip;
    buildForProbe(p, mip);
    ASSERT_EQ(mip.m_pImpl, nullptr);
    const int m = mip.m_iRowNum;
    int vbds = 0, mod = 0, impl = 0;
    ASSERT_TRUE(mip.probeVar(0, false, vbds, mod, impl));
    EXPECT_EQ(vbds, 1);
    EXPECT_EQ(impl, 0);
    ASSERT_EQ(mip.m_iRowNum, m + 1);
    double lhs = 0, rhs = 0;
    const std::vector<double> a = rowOf(mip, m, 3, lhs, rhs);
    EXPECT_EQ(a, (std::vector<double>{-9.0, 0.0, 1.0}));
    EXPECT_DOUBLE_EQ(rhs, 1.0);
    EXPECT_LE(lhs, -INF);
    EXPECT_TRUE(mip.m_puCtrType[m] & CMIP::CTR_BIN_PAIR);
    EXPECT_TRUE(mip.m_puVarType[2] & CMIP::VAR_PAIR_UP);
}

TEST(Probing, SosRowsAreNeverRewritten) {
    // The same shape with the short row an SOS1 row over y, z: it may neither take x nor change.
    Problem p;
    p.cols = {bin(1), {INT, 1, 0, 3}, {INT, 1, 0, 3}};
    p.rows = {{-INF, 4, {1, 2}, {1, 1}}, {-INF, 0, {0, 1}, {-3, 1}}, {-INF, 0, {0, 2}, {-3, 1}}};
    p.rows[0].sos = CMIP::CTR_SOS1;
    CMIP mip;
    buildForProbe(p, mip);
    int vbds = 0, mod = 0, impl = 0;
    ASSERT_TRUE(mip.probeVar(0, false, vbds, mod, impl));
    double lhs = 0, rhs = 0;
    const std::vector<double> a = rowOf(mip, 0, 3, lhs, rhs);
    EXPECT_EQ(a, (std::vector<double>{0.0, 1.0, 1.0}));
    EXPECT_DOUBLE_EQ(rhs, 4.0);
    EXPECT_EQ(mip.m_piRowLen[0], 2);
}

TEST(Probing, EquivalentSosMembersAreNotMerged) {
    // The equivalent binaries of the hand-made case, x1 and x2 also the two members of an SOS1
    // row: they may not be merged (nor deleted), and the answer stays right.
    Problem p = equivalentBinaries(true);
    p.cols.push_back(bin(-1));
    p.rows.push_back({-INF, 2, {1, 3}, {1, 1}});
    p.rows.back().sos = CMIP::CTR_SOS1;
    ProbeMip mip(true);
    bool x2Live = false;
    mip.afterProbing = [&](ProbeMip& m) { x2Live = m.colOf(1) >= 0; };
    solve(p, mip);
    EXPECT_TRUE(x2Live);
    const testmip::Answer want = testmip::enumerate(p);
    const Outcome got = outcomeOf(p, mip);
    ASSERT_TRUE(got.feasible);
    EXPECT_NEAR(got.value, want.value, TOL);
    EXPECT_EQ(testmip::violation(p, got.x, TOL), "");
}

TEST(Probing, AFeasibleProbeRecordsItsImplicationsInTheTable) {
    // x0 at 1 forces x1 to 1 (x0 - x1 <= 0) and then x2 to 0 (x1 + x2 <= 1).
    Problem p;
    p.cols = {bin(1), bin(-1), bin(1)};
    p.rows = {{-INF, 0, {0, 1}, {1, -1}}, {-INF, 1, {1, 2}, {1, 1}}};
    CMIP mip;
    buildForProbe(p, mip);
    mip.m_pImpl = CImpl::create(3, 3);
    ASSERT_NE(mip.m_pImpl, nullptr);
    ASSERT_TRUE(mip.m_pImpl->reset(3, 3, CMIP::VAR_BINARY, mip.m_puVarType, mip.m_pdVarBd));
    int vbds = 0, mod = 0, impl = 0;
    ASSERT_TRUE(mip.probeVar(0, true, vbds, mod, impl));
    // x0 at 1 excludes x1 at 0 and (through x1 + x2 <= 1) x2 at 1.
    const int b0 = mip.m_pImpl->binIdxOf(0);
    EXPECT_TRUE(mip.m_pImpl->isDep(2 * b0 + 1, -2));
    EXPECT_TRUE(mip.m_pImpl->isDep(2 * b0 + 1, 3));
    EXPECT_EQ(impl, 2);
    mip.freeImpl();
}

// The state a probe leaves behind, for comparing two objects that probed alike: global bounds and
// activity bounds, the probe's own bounds and activities, the rows, and the table's bit count.
std::string probeStateDiff(CMIP& a, CMIP& b) {
    if (a.m_iColNum != b.m_iColNum || a.m_iRowNum != b.m_iRowNum) return "sizes";
    const int n = a.m_iColNum, m = a.m_iRowNum;
    for (int j = 0; j < n; ++j) {
        if (a.loBoundOf(j) != b.loBoundOf(j) || a.upBoundOf(j) != b.upBoundOf(j))
            return "bounds of column " + std::to_string(j);
        if (a.m_vdProbeBd[2 * j] != b.m_vdProbeBd[2 * j] || a.m_vdProbeBd[2 * j + 1] != b.m_vdProbeBd[2 * j + 1])
            return "probe bounds of column " + std::to_string(j);
    }
    for (int i = 0; i < m; ++i) {
        for (int s = 0; s < 2; ++s) {
            if (a.m_vdProbeAct[2 * i + s] != b.m_vdProbeAct[2 * i + s])
                return "activity bounds of row " + std::to_string(i);
            if (a.m_vdProbeRowAct[2 * i + s] != b.m_vdProbeRowAct[2 * i + s])
                return "probe activities of row " + std::to_string(i);
        }
        double la = 0, ra = 0, lb = 0, rb = 0;
        if (rowOf(a, i, n, la, ra) != rowOf(b, i, n, lb, rb) || la != lb || ra != rb)
            return "row " + std::to_string(i);
    }
    if ((a.m_pImpl == nullptr) != (b.m_pImpl == nullptr) ||
        (a.m_pImpl != nullptr && a.m_pImpl->getDepNum() != b.m_pImpl->getDepNum()))
        return "table";
    return "";
}

// Within a candidate list each probe restores only what the previous one touched (and copies
// everything after a failed side, a fixed column or a rewritten row). Probing every candidate side
// in turn so, with and without a table, must leave after every probe exactly the state of an equal
// object whose probes copy everything.
TEST(Probing, ProbesThatRestoreWhatTheyTouchedMatchProbesThatCopyEverything) {
    std::mt19937 rng(7411);
    testmip::Shape shape;
    shape.maxIntCols = 7;
    shape.maxRows = 6;
    cutharness::Shape packing;
    for (int t = 0; t < 120; ++t) {
        const Problem p = t % 2 == 0 ? testmip::randomMip(rng, shape) : cutharness::randomCutMip(rng, packing);
        const bool withTable = t % 4 < 2;
        CMIP tracked, copying;
        buildForProbe(p, tracked);
        buildForProbe(p, copying);
        // A problem whose rows the classification left contradictory (sides rounded inward until
        // they cross) is decided infeasible when it is closed: there is nothing to probe.
        if (copying.m_uState & CLP::STATE_SOLVED) continue;
        if (withTable) {
            for (CMIP* mip : {&tracked, &copying}) {
                mip->m_pImpl = CImpl::create(mip->m_iColNum, mip->m_iBinVarNum);
                if (mip->m_pImpl != nullptr &&
                    !mip->m_pImpl->reset(mip->m_iColNum, mip->m_iBinVarNum, CMIP::VAR_BINARY, mip->m_puVarType,
                                         mip->m_pdVarBd))
                    mip->freeImpl();
            }
        }
        const int k = copying.selectVarsForProbing(1, copying.m_viProbeList.data());
        const std::vector<int> list(copying.m_viProbeList.begin(), copying.m_viProbeList.begin() + k);
        tracked.m_bProbeTrack = true;
        tracked.m_bProbeCopyStale = true;
        std::string fault;
        for (int q = 0; q < k && fault.empty(); ++q)
            for (bool up : {true, false}) {
                const int j = list[q] / 4;
                if (copying.m_piColFirst[j] < 0 || (copying.m_puVarType[j] & CMIP::VAR_FIXED)) break;
                int v1 = 0, m1 = 0, i1 = 0, v2 = 0, m2 = 0, i2 = 0;
                const bool r1 = tracked.probeVar(j, up, v1, m1, i1);
                const bool r2 = copying.probeVar(j, up, v2, m2, i2);
                if (r1 != r2 || v1 != v2 || m1 != m2 || i1 != i2) fault = "results";
                else fault = probeStateDiff(tracked, copying);
                if (!fault.empty()) {
                    fault += " after probing column " + std::to_string(j) + (up ? " up" : " down");
                    break;
                }
            }
        tracked.m_bProbeTrack = false;
        EXPECT_EQ(fault, "") << "problem " << t << (withTable ? " with a table\n" : "\n")
                             << testmip::describe(p);
        tracked.freeImpl();
        copying.freeImpl();
    }
}

// ---------------------------------------------------------------------------------------
// Random problems against their exact optimum
// ---------------------------------------------------------------------------------------

// Solves p with probing on the given threads and compares with the exact optimum (value, and the
// record against every row, bound and integrality). Returns an empty text when all agree.
std::string compare(const Problem& p, bool feasible, double value, int threads, bool early) {
    ProbeMip mip(early);
    solve(p, mip, threads);
    const Outcome got = outcomeOf(p, mip);
    if (got.feasible != feasible)
        return std::string(feasible ? "no solution, optimum exists" : "a solution of an infeasible problem: ") +
               (feasible ? "" : testmip::violation(p, got.x, 1e-5));
    if (!feasible) return "";
    if (std::fabs(got.value - value) > 1e-5 * std::max(1.0, std::fabs(value)))
        return "value " + std::to_string(got.value) + ", want " + std::to_string(value);
    const std::string v = testmip::violation(p, got.x, 1e-5);
    if (!v.empty()) return "record: " + v;
    return "";
}

TEST(Probing, RandomMipsAgreeWithEnumeration) {
    const int count = testenv::count("ZORVA_RANDOM_PROBING_MIPS", 100);
    std::mt19937 rng(static_cast<unsigned int>(testenv::count("ZORVA_RANDOM_PROBING_SEED", 5203)));
    testmip::Shape shape;
    shape.maxIntCols = 7;
    shape.maxRows = 6;
    shape.maxPoints = 2048;
    for (int t = 0; t < count; ++t) {
        const Problem p = t % 3 == 2 ? testmip::randomFractionalMip(rng, shape) : testmip::randomMip(rng, shape);
        const testmip::Answer want = testmip::enumerate(p);
        if (want.outcome == testmip::Outcome::Unbounded) continue;
        const bool feasible = want.outcome == testmip::Outcome::Optimal;
        for (int threads : {1, 2, 8})
            for (bool early : {false, true}) {
                const std::string fault = compare(p, feasible, want.value, threads, early);
                EXPECT_EQ(fault, "") << "problem " << t << ", " << threads << " threads, early " << early << "\n"
                                     << testmip::describe(p);
            }
    }
}

TEST(Probing, RandomMipsWithSosRowsAgreeWithEnumeration) {
    const int count = testenv::count("ZORVA_RANDOM_PROBING_MIPS", 100);
    std::mt19937 rng(static_cast<unsigned int>(testenv::count("ZORVA_RANDOM_PROBING_SEED", 5203)) + 1u);
    cutharness::Shape shape;
    shape.sosPercent = 60;
    for (int t = 0; t < count; ++t) {
        const Problem p = cutharness::randomCutMip(rng, shape);
        const cutharness::CutEnumerator en(p);
        const cutharness::CutEnumerator::Optimum want = en.optimum();
        for (int threads : {1, 2, 8})
            for (bool early : {false, true}) {
                const std::string fault = compare(p, !want.infeasible, want.value, threads, early);
                EXPECT_EQ(fault, "") << "problem " << t << ", " << threads << " threads, early " << early << "\n"
                                     << cutharness::describe(p);
            }
    }
}

} // namespace
