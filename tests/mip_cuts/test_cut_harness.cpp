// The cut validity harness at work: the enumerator against problems solved by hand, the observer
// against cuts known to be valid or invalid, the test separator's cuts at the root and below it, and
// random MIPs solved with cut rounds (fed by the test separator through genCut1) on 1 and 4 threads,
// with preprocessing off (every added cut held against the enumerated feasible points) and on, the
// optimum compared with enumeration in both.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cgCutSeparator.h"
#include "cutHarness.h"
#include "mipCheck.h"
#include "pool.h"
#include "envCount.h"
#include "mipBuild.h"

namespace {

using cutharness::CutEnumerator;
using cutharness::CutObserver;

constexpr double INF = CLP::INF;
constexpr double VALUE_TOL = 1e-6;
constexpr double POINT_TOL = 1e-6;
// Seconds a search of one small problem may take at most (they take milliseconds): a search that
// does not end shows as a solution not proven optimal.
constexpr long long SEARCH_SECONDS = 60;
// Problem k of the random sweep comes from the generator seeded with k times this odd number, which
// spreads neighbouring seeds over the generator's state.
constexpr unsigned int SEED_SPREAD = 2654435761u;

// max x0 + 2 x1 + y over binaries x0, x1 and y in [0, 1] with x0 + x1 + y <= 2.5: the optimum is
// 3.5 at (1, 1, 0.5). The row's coefficient 40 on a second continuous column z in [0, 0.05] gives the
// LP something to scale.
testmip::Problem twoBinariesAndAContinuous() {
    testmip::Problem p;
    p.maximize = true;
    p.rowGen = true;
    p.cols = {{CLP::VAR_INTEGER, 1, 0, 1}, {CLP::VAR_INTEGER, 2, 0, 1}, {0u, 1, 0, 1}, {0u, 0, 0, 0.05}};
    p.rows = {{-INF, 2.5, {0, 1, 2}, {1, 1, 1}}, {-INF, 2.0, {2, 3}, {1, 40}}};
    return p;
}

// max x0 + y0 + y1 with y0, y1 in [0, 2] forming an SOS1 row y0 + 2 y1 <= 3, x0 binary,
// x0 + y0 <= 2.5 and a general integer g in [0, 3] with 2 g - y0 <= 3 (g costs nothing). With y1 = 0,
// y0 = 1.5 and x0 = 1 (or y0 = 0, y1 = 1.5, x0 = 1) the value is 2.5. Without the SOS condition
// y0 = 1.5, y1 = 0.75 would give 3.25.
testmip::Problem sosOverContinuous() {
    testmip::Problem p;
    p.maximize = true;
    p.rowGen = true;
    p.cols = {{CLP::VAR_INTEGER, 1, 0, 1}, {0u, 1, 0, 2}, {0u, 1, 0, 2}, {CLP::VAR_INTEGER, 0, 0, 3}};
    testmip::Row sos{-INF, 3.0, {1, 2}, {1, 2}};
    sos.sos = CMIP::CTR_SOS1;
    p.rows = {sos, {-INF, 2.5, {0, 1}, {1, 1}}, {-INF, 3.0, {3, 1}, {2, -1}}};
    return p;
}

struct CutCase {
    const char* what;
    std::vector<double> a;
    double lhs, rhs;
    bool valid;
};

TEST(CutHarness, EnumeratorKnowsTheFeasibleSetOfProblemsSolvedByHand) {
    struct Case {
        const char* what;
        testmip::Problem p;
        double optimum;
        std::vector<CutCase> cuts;
    };
    const std::vector<Case> cases = {
        {"two binaries and a continuous",
         twoBinariesAndAContinuous(),
         3.5,
         {{"binaries at most 2", {1, 1, 0, 0}, -INF, 2, true},
          {"the row without its fraction", {1, 1, 1, 0}, -INF, 2, false},
          {"the row itself", {1, 1, 1, 0}, -INF, 2.5, true},
          {"y at least 0.5", {0, 0, 1, 0}, 0.5, INF, false},
          {"range that holds", {0, 1, 1, 0}, 0, 2, true}}},
        {"SOS1 over continuous columns",
         sosOverContinuous(),
         2.5,
         {{"y0 + y1 <= 2 holds only with the SOS row", {0, 1, 1, 0}, -INF, 2, true},
          {"y0 + y1 <= 1.9", {0, 1, 1, 0}, -INF, 1.9, false},
          {"g at most 2 (2 g <= 3 + y0 <= 5)", {0, 0, 0, 1}, -INF, 2, true},
          {"g at most 1", {0, 0, 0, 1}, -INF, 1, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CutEnumerator e(c.p);
        const CutEnumerator::Optimum o = e.optimum();
        ASSERT_FALSE(o.infeasible);
        EXPECT_NEAR(o.value, c.optimum, 1e-12);
        EXPECT_EQ(cutharness::pointFault(c.p, o.x, POINT_TOL), "");
        for (const CutCase& cut : c.cuts)
            EXPECT_EQ(e.violation(cut.a, cut.lhs, cut.rhs).empty(), cut.valid) << cut.what;
    }
    // Within node bounds x1 <= 0 of the first problem, x0 + y <= 2 holds though it does not hold
    // everywhere (x0 + y reaches 2 only at y = 1, so 1.9 still fails there).
    const testmip::Problem p = twoBinariesAndAContinuous();
    const CutEnumerator e(p);
    cutharness::Box node = cutharness::problemBox(p);
    node.up[1] = 0;
    EXPECT_TRUE(e.violation({1, 0, 1, 0}, -INF, 2, &node).empty());
    EXPECT_FALSE(e.violation({1, 0, 1, 0}, -INF, 1.9, &node).empty());
    // Tighter bounds of a continuous column make the region walk again: y <= 0.4 below.
    node.up[2] = 0.4;
    const cutharness::Range r = e.range({1, 2, 1, 0}, &node);
    ASSERT_FALSE(r.empty);
    EXPECT_NEAR(r.max, 1.4, 1e-12);
}

// A problem without feasible points: x0 + x1 = 1.5 over binaries.
TEST(CutHarness, EnumeratorReportsInfeasibility) {
    testmip::Problem p;
    p.cols = {{CLP::VAR_INTEGER, 1, 0, 1}, {CLP::VAR_INTEGER, 1, 0, 1}, {0u, 0, 0, 1}};
    p.rows = {{1.5, 1.5, {0, 1}, {1, 1}}};
    const CutEnumerator e(p);
    EXPECT_TRUE(e.optimum().infeasible);
    EXPECT_EQ(e.pointCount(), 0u);
    // Every cut holds on an empty set.
    EXPECT_EQ(e.violation({1, 0, 0}, 5, INF), "");
}

// Cuts added through addCut on a built problem: the observer reports exactly the invalid ones, reads
// the row in the problem's units whatever the LP's scaling, and holds a CTR_LOCAL cut against the
// node's bounds only.
TEST(CutHarness, ObserverReportsInvalidCutsAndAcceptsValidOnes) {
    const testmip::Problem p = twoBinariesAndAContinuous();
    const CutEnumerator e(p);
    CMIP mip;
    testmip::buildClosed(p, mip);
    CutObserver obs(e);
    mip.m_pCutObserver = &obs;
    struct Added {
        CutCase cut;
        unsigned int type;
        int node;
        double x1Up; // upper bound of x1 at the node
    };
    const std::vector<Added> cuts = {
        {{"valid global cut", {1, 1, 0, 0}, -INF, 2, true}, 0u, 0, 1},
        {{"invalid global cut", {1, 1, 1, 0}, -INF, 2, false}, 0u, 0, 1},
        {{"invalid global >= cut", {0, 0, 1, 0}, 0.5, INF, false}, 0u, 0, 1},
        {{"valid cut on the scaled column", {0, 0, 1, 40}, -INF, 2.0, true}, 0u, 0, 1},
        {{"invalid cut on the scaled column", {0, 0, 0, 40}, -INF, 1.0, false}, 0u, 0, 1},
        {{"local cut valid at the node", {1, 0, 1, 0}, -INF, 2, true}, CMIP::CTR_LOCAL, 3, 0},
        {{"local cut invalid at the node", {1, 0, 1, 0}, -INF, 1.9, false}, CMIP::CTR_LOCAL, 3, 0},
        {{"the node's cut added as a global one", {1, 1, 1, 0}, -INF, 2, false}, 0u, 3, 0},
    };
    size_t expectedFailures = 0;
    for (const Added& c : cuts) {
        mip.m_iCurNode = c.node;
        mip.setVarUpBound(1, c.x1Up);
        std::vector<double> vals;
        std::vector<int> cols;
        for (int j = 0; j < static_cast<int>(c.cut.a.size()); ++j)
            if (c.cut.a[j] != 0.0) {
                vals.push_back(c.cut.a[j]);
                cols.push_back(j);
            }
        mip.addCut(-2, c.type, c.cut.lhs, c.cut.rhs, static_cast<int>(vals.size()), vals.data(), cols.data(), false,
                   127, 0);
        expectedFailures += c.cut.valid ? 0 : 1;
        const std::vector<std::string> f = obs.failures();
        ASSERT_EQ(f.size(), expectedFailures) << c.cut.what << (f.empty() ? "" : ": " + f.back());
    }
    EXPECT_EQ(obs.checkedGlobal() + obs.checkedLocal(), static_cast<int>(cuts.size()));
    EXPECT_EQ(obs.checkedLocal(), 2);
    mip.m_pCutObserver = nullptr;
}

// The test separator's cuts, asked for directly at the root and at a node whose integer and
// continuous bounds were tightened, on random problems: the observer finds none invalid.
TEST(CutHarness, SeparatorCutsHoldAtTheRootAndBelowIt) {
    constexpr int PROBLEMS = 30;
    constexpr int CALLS = 6;
    int added = 0, local = 0;
    for (int seed = 1; seed <= PROBLEMS; ++seed) {
        std::mt19937 rng(static_cast<unsigned int>(seed));
        const testmip::Problem p = cutharness::randomCutMip(rng);
        const CutEnumerator e(p);
        cutharness::CGSeparatorMip mip(static_cast<unsigned int>(seed));
        testmip::buildClosed(p, mip);
        CutObserver obs(e);
        mip.m_pCutObserver = &obs;
        // Each call stands for one round, which empties the round's duplicate list first.
        auto rounds = [&mip]() {
            for (int k = 0; k < CALLS; ++k) {
                mip.clearRoundCuts();
                mip.genCut1(0, nullptr, nullptr);
            }
        };
        mip.m_iCurNode = 0;
        rounds();
        // Below the root: narrow a few columns through the CMIP setters.
        mip.m_iCurNode = 1;
        for (int j = 0; j < mip.m_iColNum; ++j) {
            if (rng() % 3 != 0) continue;
            const double lo = mip.getVarLoBound(j), up = mip.getVarUpBound(j);
            const bool integer = (mip.m_puVarType[j] & CLP::VAR_INTEGER) != 0;
            if (integer && up - lo >= 1.0) {
                if (rng() % 2 == 0) mip.setVarUpBound(j, up - 1.0);
                else mip.setVarLoBound(j, lo + 1.0);
            } else if (!integer) {
                mip.setVarUpBound(j, lo + (up - lo) / 2.0);
            }
        }
        rounds();
        const std::vector<std::string> f = obs.failures();
        EXPECT_TRUE(f.empty()) << "problem " << seed << ": " << f.size()
                               << " invalid cuts, first: " << (f.empty() ? "" : f[0]) << '\n'
                               << cutharness::describe(p);
        if (!f.empty()) break;
        mip.m_pCutObserver = nullptr;
        local += obs.checkedLocal();
        added += mip.stats().added.load();
    }
    EXPECT_GT(added, 0);
    EXPECT_GT(local, 0);
}

struct Solved {
    bool solution = false, infeasible = false, optimal = false;
    double value = 0.0;
    std::vector<double> x;
    std::string fault; // the record does not name every column once
};

Solved solve(const testmip::Problem& p, unsigned int seed, int threads, bool prep, CutObserver* obs,
             cutharness::SeparatorStats& total) {
    cutharness::CGSeparatorMip mip(seed);
    mip.beSilent(true);
    if (!prep) mip.preprocOff();
    mip.m_pCutObserver = obs;
    testmip::build(p, mip);
    mip.closeMatrix();
    mip.m_iNumberOfCores = threads;
    mip.setThreadNum(threads);
    mip.optimize(SEARCH_SECONDS, 0.0, nullptr);
    Solved s;
    s.solution = mip.isSolution();
    s.infeasible = mip.isInfeasible();
    s.optimal = mip.isSolutionOptimal();
    if (s.solution) {
        s.value = mip.getObjVal();
        if (!testmip::recordByColumn(mip, static_cast<int>(p.cols.size()), s.x))
            s.fault = "the record misses a column, or names one twice or one not in the problem";
    }
    const cutharness::SeparatorStats& st = mip.stats();
    total.calls += st.calls.load();
    total.derived += st.derived.load();
    total.added += st.added.load();
    total.local += st.local.load();
    mip.m_pCutObserver = nullptr;
    return s;
}

// The first way in which s differs from the enumerated optimum o, empty when it does not.
std::string mismatch(const testmip::Problem& p, const CutEnumerator::Optimum& o, const Solved& s) {
    std::ostringstream why;
    why.precision(12);
    if (o.infeasible) {
        if (s.solution) why << "found value " << s.value << " for an infeasible problem";
        else if (!s.infeasible) why << "an infeasible problem not reported infeasible";
        return why.str();
    }
    const double tol = VALUE_TOL * std::fmax(1.0, std::fabs(o.value));
    if (!s.solution) why << "no solution, expected optimum " << o.value;
    else if (!s.optimal) why << "solution " << s.value << " not proven optimal";
    else if (std::fabs(s.value - o.value) > tol) why << "value " << s.value << ", expected optimum " << o.value;
    else if (!s.fault.empty()) why << s.fault;
    else if (const std::string f = cutharness::pointFault(p, s.x, POINT_TOL); !f.empty()) why << f;
    return why.str();
}

// Random MIPs solved with cut rounds on and the test separator feeding them; ZORVA_RANDOM_CUT_MIPS
// sets the number of problems and ZORVA_RANDOM_CUT_MIP_SEED the first seed (one problem per seed).
TEST(CutHarness, RandomMipsWithCutRoundsKeepEveryPointAndTheOptimum) {
    const int count = testenv::count("ZORVA_RANDOM_CUT_MIPS", 50);
    const int first = testenv::count("ZORVA_RANDOM_CUT_MIP_SEED", 1);
    cutharness::SeparatorStats total;
    int feasible = 0, checked = 0, checkedLocal = 0;
    for (int seed = first; seed < first + count; ++seed) {
        std::mt19937 rng(static_cast<unsigned int>(seed) * SEED_SPREAD);
        const testmip::Problem p = cutharness::randomCutMip(rng);
        const CutEnumerator e(p);
        const CutEnumerator::Optimum o = e.optimum();
        feasible += !o.infeasible;
        for (bool prep : {false, true}) {
            for (int threads : {1, 4}) {
                CutObserver obs(e);
                Solved s;
                try {
                    s = solve(p, static_cast<unsigned int>(seed), threads, prep, prep ? nullptr : &obs, total);
                } catch (CException* ex) {
                    ADD_FAILURE() << "problem " << seed << ": " << ex->m_cpMsg << '\n' << cutharness::describe(p);
                    delete ex;
                    return;
                }
                const std::vector<std::string> f = obs.failures();
                checked += obs.checkedGlobal() + obs.checkedLocal();
                checkedLocal += obs.checkedLocal();
                EXPECT_EQ(mismatch(p, o, s), "")
                    << "problem " << seed << ", " << threads << " threads, preprocessing " << (prep ? "on" : "off")
                    << '\n'
                    << cutharness::describe(p);
                EXPECT_TRUE(f.empty()) << "problem " << seed << ", " << threads << " threads: " << f.size()
                                       << " invalid cuts, first: " << (f.empty() ? "" : f[0]) << '\n'
                                       << cutharness::describe(p);
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
    EXPECT_GT(feasible, count / 2);
    // The cut rounds call genCut1, and the separator's cuts reach the observer.
    EXPECT_GT(total.calls.load(), 0);
    EXPECT_GT(total.added.load(), 0);
    EXPECT_GT(checked, 0);
    ::testing::Test::RecordProperty("separatorCalls", total.calls.load());
    ::testing::Test::RecordProperty("separatorCuts", total.added.load());
    ::testing::Test::RecordProperty("observedCuts", checked);
    ::testing::Test::RecordProperty("observedLocalCuts", checkedLocal);
}

} // namespace

namespace {

// The test separator at the root only, its cuts stored in the pool at once: every cut row that a
// node below the root receives came back from the pool.
class RootOnlySeparator : public cutharness::CGSeparatorMip {
public:
    explicit RootOnlySeparator(unsigned int seed) : CGSeparatorMip(seed) {}
    RootOnlySeparator(const RootOnlySeparator& src, int k) : CGSeparatorMip(src, k) {}
    CMIP* clone(const CMIP* src, int k) override {
        return new RootOnlySeparator(static_cast<const RootOnlySeparator&>(*src), k);
    }
    bool genCut1(int n, const double* x, const int* hd) override {
        return m_iCurNode == 0 && CGSeparatorMip::genCut1(n, x, hd);
    }
};

// Notes the pool records of the cuts made at the root and counts the rows below the root that
// name one of them; every row also goes to the validity check.
class PoolReturnObserver : public CMIP::CCutObserver {
public:
    explicit PoolReturnObserver(CutObserver& check) : m_rCheck(check) {}
    void cutAdded(const CMIP& mip, int row) override {
        m_rCheck.cutAdded(mip, row);
        if (!(mip.m_puCtrType[row] & CMIP::CTR_IN_POOL)) return;
        const int record = ~mip.m_piCtrHd[row];
        std::lock_guard<std::mutex> lock(m_guard);
        if (mip.m_iCurNode == 0) m_rootRecords.insert(record);
        else if (m_rootRecords.count(record) != 0) ++m_iReturned;
    }
    int returned() const {
        std::lock_guard<std::mutex> lock(m_guard);
        return m_iReturned;
    }

private:
    CutObserver& m_rCheck;
    mutable std::mutex m_guard;
    std::set<int> m_rootRecords;
    int m_iReturned = 0;
};

// Cuts made at the root go into the pool, leave the LP when they are slack, and come back from the
// pool at other nodes where the LP point violates them; with 1 and 4 threads every pool use is
// given back by the end of the search, and the optimum is that of enumeration.
TEST(CutHarness, PoolCutsComeBackAtOtherNodesAndEveryUseIsGivenBack) {
    const int count = testenv::count("ZORVA_RANDOM_CUT_MIPS", 50);
    for (const int threads : {1, 4}) {
        int returned = 0;
        for (int seed = 1; seed <= count; ++seed) {
            std::mt19937 rng(static_cast<unsigned int>(seed) * SEED_SPREAD);
            const testmip::Problem p = cutharness::randomCutMip(rng);
            const CutEnumerator e(p);
            const CutEnumerator::Optimum o = e.optimum();
            CutObserver check(e);
            PoolReturnObserver obs(check);
            RootOnlySeparator mip(static_cast<unsigned int>(seed));
            mip.beSilent(true);
            mip.preprocOff();
            mip.m_pCutObserver = &obs;
            testmip::build(p, mip);
            mip.closeMatrix();
            mip.m_uPoolCutTypes |= CMIP::cutTypeBit(CMIP::CUT_USER);
            // The built-in families stay off: their cuts would close the gap at the root and leave
            // no other nodes for the pool cuts to come back at.
            for (int k = 0; k < CMIP::BUILTIN_CUT_TYPE_NUM; ++k) mip.m_sCutProp[k].m_iMaxRounds = 0;
            mip.m_iNumberOfCores = threads;
            mip.setThreadNum(threads);
            mip.optimize(SEARCH_SECONDS, 0.0, nullptr);
            mip.m_pCutObserver = nullptr;
            returned += obs.returned();
            ASSERT_EQ(mip.isInfeasible(), o.infeasible) << "problem " << seed << ", " << threads << " threads";
            if (!o.infeasible) {
                ASSERT_TRUE(mip.isSolutionOptimal()) << "problem " << seed << ", " << threads << " threads";
                EXPECT_NEAR(mip.getObjVal(), o.value, VALUE_TOL * std::fmax(1.0, std::fabs(o.value)))
                    << "problem " << seed << ", " << threads << " threads";
            }
            EXPECT_TRUE(check.failures().empty()) << "problem " << seed << ": " << check.failures().front();
            ASSERT_NE(mip.m_pPool, nullptr);
            EXPECT_EQ(mip.m_pPool->getTotalUseCount(), 0) << "problem " << seed << ", " << threads << " threads";
            EXPECT_FALSE(mip.m_pPool->hasNegativeUse()) << "problem " << seed << ", " << threads << " threads";
            if (::testing::Test::HasFailure()) return;
        }
        EXPECT_GT(returned, 0) << threads << " threads";
    }
}

} // namespace
