// The reduction validity harness at work: norm cones in the enumerators and the solver, reductions
// that are wrong on purpose (each caught by the check that should catch it), and random MIPs with
// SOS rows and norm cones under every named reduction and the whole MIP preprocessing driver, with
// 1 and 4 threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "cutHarness.h"
#include "envCount.h"
#include "mipCheck.h"
#include "mipEnumerate.h"
#include "reductionHarness.h"

namespace {

using cutharness::CutEnumerator;
using reductionharness::Reduction;

constexpr double INF = CLP::INF;
// Problem k of the random sweep comes from the generator seeded with k times this odd number, which
// spreads neighbouring seeds over the generator's state.
constexpr unsigned int SEED_SPREAD = 2654435761u;
// The tolerance within which the solver keeps a norm cone (its row tolerance, CLP::m_dCtrTol).
constexpr double CONE_TOL = 1e-6;
// Random problems of the sweeps below unless ZORVA_RANDOM_REDUCTION_MIPS says otherwise: the
// sanitizers slow every search down many times, and their builds take fewer.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int DEFAULT_REDUCTION_MIPS = 30;
#else
constexpr int DEFAULT_REDUCTION_MIPS = 100;
#endif

// Objectives per random problem (its own and random ones): ZORVA_REDUCTION_OBJECTIVES.
int objectives() { return std::max(1, testenv::count("ZORVA_REDUCTION_OBJECTIVES", 6)); }

// The reductions the harness runs on every random problem, each alone in place of the MIP driver,
// and the whole driver. A new reduction of the driver joins with one line of the same form, e.g.
//     {"roundToMakeStronger", [](CMIP& m) { m.roundToMakeStronger(); return true; }},
// and one that the driver follows by a compression ends with reductionharness::compressAndClassify.
const std::vector<Reduction>& namedReductions() {
    static const std::vector<Reduction> table = {
        {"LP preprocessing alone", [](CMIP&) { return true; }},
        {"selectBinaries", [](CMIP& m) { m.selectBinaries(); m.classify(false); return true; }},
        {"classify(true)", [](CMIP& m) { m.classify(true); return true; }},
        {"seekSOS2", [](CMIP& m) { m.seekSOS2(); return true; }},
        {"shiftBounds", [](CMIP& m) { m.shiftBounds(); return reductionharness::compressAndClassify(m); }},
        {"basicPreprocess", [](CMIP& m) { return m.basicPreprocess(false) >= 0; }},
        {"processMonotoneVars", [](CMIP& m) { m.classify(false); m.processMonotoneVars(); return true; }},
        {"roundToMakeStronger", [](CMIP& m) { m.classify(false); m.roundToMakeStronger(); return true; }},
        {"seekIncludedInvKnapsacks",
         [](CMIP& m) {
             m.classify(false);
             return m.seekIncludedInvKnapsacks() > 0 ? reductionharness::compressAndClassify(m) : true;
         }},
        {"detectRowsWithParallelFracParts",
         [](CMIP& m) {
             m.classify(false);
             return m.detectRowsWithParallelFracParts() > 0 ? reductionharness::compressAndClassify(m) : true;
         }},
        {"coverDisjunctions",
         [](CMIP& m) {
             m.classify(false);
             return m.coverDisjunctions() > 0 ? reductionharness::compressAndClassify(m) : true;
         }},
        {"detectParallelColumns",
         [](CMIP& m) {
             m.classify(false);
             return m.detectParallelColumns() > 0 ? reductionharness::compressAndClassify(m) : true;
         }},
        {"disaggregateKnapsacks",
         [](CMIP& m) {
             m.classify(false);
             return m.disaggregateKnapsacks() > 0 ? reductionharness::compressAndClassify(m) : true;
         }},
        {"seekFlowStructures", [](CMIP& m) { m.classify(false); m.seekFlowStructures(); return true; }},
        {"seekIdenticalCols",
         [](CMIP& m) {
             m.classify(false);
             m.seekIdenticalCols();
             return reductionharness::compressAndClassify(m);
         }},
        {"the whole driver", nullptr},
        {"preprocessing off", nullptr, false},
    };
    return table;
}

// Columns x0, x1, x2 integer in [0, 3] and x3 continuous in [0, 2.5];
// 2 x0 + 3 x1 - x2 + x3 <= 7, x0 - x1 + 2 x2 - x3 >= -1, x0 + x1 + x2 <= 5; max 5 x0 + x1 + x2 + x3.
// The optimum 19.5 lies at (3, 0, 2, 2.5) and needs x0 = 3: with x0 <= 2 the optimum is 15.5.
// With x0 = 4 allowed, (4, 0, 1, 0) gives 21; without the last row, (3, 0, 3, 2.5) gives 20.5.
testmip::Problem threeIntegersAndAContinuous() {
    testmip::Problem p;
    p.maximize = true;
    p.cols = {{CLP::VAR_INTEGER, 5, 0, 3}, {CLP::VAR_INTEGER, 1, 0, 3}, {CLP::VAR_INTEGER, 1, 0, 3}, {0u, 1, 0, 2.5}};
    p.rows = {{-INF, 7, {0, 1, 2, 3}, {2, 3, -1, 1}}, {-1, INF, {0, 1, 2, 3}, {1, -1, 2, -1}},
              {-INF, 5, {0, 1, 2}, {1, 1, 1}}};
    return p;
}

// x0, x1 integer in [0, 3], x2 integer in [0, 2], x3 binary; ||(x0, x1)|| <= x2 + 0.5 and
// x0 + x1 + x3 <= 4; max x0 + x1 - 0.1 x2 + 0.5 x3. The cone allows x0 + x1 = 3 only at x2 = 2
// ((2, 1) or (1, 2), norm 2.24 <= 2.5): the optimum is 3.3. Without the cone (3, 1, 0, 0) gives 4.
testmip::Problem coneOverIntegers() {
    testmip::Problem p;
    p.maximize = true;
    p.rowGen = true;
    p.cols = {{CLP::VAR_INTEGER, 1, 0, 3}, {CLP::VAR_INTEGER, 1, 0, 3}, {CLP::VAR_INTEGER, -0.1, 0, 2},
              {CLP::VAR_INTEGER, 0.5, 0, 1}};
    p.rows = {{-INF, 4, {0, 1, 3}, {1, 1, 1}}};
    p.cones = {{2, {0, 1}, 0.5}};
    return p;
}

// Moves the upper bound of the problem's column c by delta while preprocessing runs.
bool moveUpBound(CMIP& m, int c, double delta) {
    const int j = reductionharness::heldColumn(m, c);
    if (j >= 0) m.setVarUpBound(j, m.upBoundOf(j) + delta);
    return true;
}

// Drops both sides of the problem's row r while preprocessing runs.
bool dropRow(CMIP& m, int r) {
    for (int i = 0; i < m.m_iRowNum; ++i)
        if (m.m_piCtrHd[i] == testmip::ROW_HD_BASE + r) m.setCtrBounds(i, -INF, INF);
    return true;
}

TEST(ReductionHarness, NormConesOverIntegersKeepTheirPointsInTheEnumeratorsAndTheSolver) {
    const testmip::Problem p = coneOverIntegers();
    const CutEnumerator e(p);
    const CutEnumerator::Optimum o = e.optimum();
    ASSERT_FALSE(o.infeasible);
    EXPECT_NEAR(o.value, 3.3, 1e-12);
    EXPECT_NEAR(testmip::enumerate(p).value, 3.3, 1e-12);
    EXPECT_NE(testmip::violation(p, {3, 1, 0, 0}, 1e-9), "");
    EXPECT_EQ(testmip::violation(p, {2, 1, 2, 1}, 1e-9), "");
    // Preprocessing leaves the cone's columns where they are, and the search keeps the cone.
    reductionharness::Totals totals;
    const std::vector<testmip::Problem> variants{p};
    for (const Reduction& r : namedReductions())
        EXPECT_EQ(reductionharness::checkReduction(variants, e, r, totals), "") << r.name;
    EXPECT_GT(totals.reducedRead, 0);
    EXPECT_GT(totals.records, 0);
}

// Each wrong reduction is caught, by the checks that should catch it: a bound tightened by one
// unit cuts off the only optimum, a bound widened or a row dropped lets the search return records
// that break the problem as built. The report names the reduction and gives the problem as a
// literal.
TEST(ReductionHarness, WrongReductionsAreCaughtByTheRightChecks) {
    const testmip::Problem p = threeIntegersAndAContinuous();
    const CutEnumerator e(p);
    ASSERT_NEAR(e.optimum().value, 19.5, 1e-12);
    const std::vector<testmip::Problem> variants{p};
    struct Case {
        Reduction r;
        std::vector<std::string> reported;
    };
    const std::vector<Case> cases = {
        {{"x0 one unit lower", [](CMIP& m) { return moveUpBound(m, 0, -1.0); }},
         {"the reduced problem's optimum (internal) is 15.5", "value 15.5, expected optimum 19.5"}},
        {{"x0 one unit higher", [](CMIP& m) { return moveUpBound(m, 0, 1.0); }},
         {"the reduced problem's optimum (internal) is 21", "a record breaks the problem as built: column 0 = 4"}},
        {{"last row dropped", [](CMIP& m) { return dropRow(m, 2); }},
         {"the reduced problem's optimum (internal) is 20.5", "a record breaks the problem as built: row 2"}},
    };
    reductionharness::Totals totals;
    EXPECT_EQ(reductionharness::checkReduction(variants, e, namedReductions().front(), totals), "");
    for (const Case& c : cases) {
        const std::string fault = reductionharness::checkReduction(variants, e, c.r, totals);
        EXPECT_NE(fault.find("reduction \"" + c.r.name + "\", objective 0, 1 threads"), std::string::npos) << fault;
        EXPECT_NE(fault.find("p.cols = {"), std::string::npos) << fault;
        for (const std::string& text : c.reported) EXPECT_NE(fault.find(text), std::string::npos) << fault;
    }
}

// On random problems a bound tightened by one unit is caught wherever it cuts off a feasible point
// that one of the objectives needs; the random objectives make that most of the problems in which
// the column reaches its bound and is still there when the reduction runs (LP preprocessing may
// have removed it).
TEST(ReductionHarness, BoundTightenedByOneUnitIsCaughtOnRandomMips) {
    constexpr int PROBLEMS = 30;
    bool moved = false;
    const Reduction wrong{"x0 one unit lower", [&moved](CMIP& m) {
                              moved = moved || reductionharness::heldColumn(m, 0) >= 0;
                              return moveUpBound(m, 0, -1.0);
                          }};
    int cutting = 0, caught = 0;
    for (int seed = 1; seed <= PROBLEMS; ++seed) {
        std::mt19937 rng(static_cast<unsigned int>(seed) * SEED_SPREAD);
        const testmip::Problem p = reductionharness::randomReductionMip(rng);
        const std::vector<testmip::Problem> variants = reductionharness::objectiveVariants(p, rng, objectives());
        const CutEnumerator e(p);
        std::vector<double> x0(p.cols.size(), 0.0);
        x0[0] = 1.0;
        const cutharness::Range r = e.range(x0);
        moved = false;
        reductionharness::Totals totals;
        const bool found = !reductionharness::checkReduction(variants, e, wrong, totals).empty();
        if (r.empty || r.max < p.cols[0].up - 1e-9 || !moved) continue; // nothing was cut off
        ++cutting;
        caught += found;
    }
    ASSERT_GT(cutting, PROBLEMS / 4);
    EXPECT_GE(4 * caught, 3 * cutting) << caught << " of " << cutting;
    ::testing::Test::RecordProperty("cutting", cutting);
    ::testing::Test::RecordProperty("caught", caught);
}

// Random MIPs with SOS rows (half of them without sides) and norm cones under every named
// reduction, the whole driver and no preprocessing at all: ZORVA_RANDOM_REDUCTION_MIPS sets the
// number of problems and ZORVA_RANDOM_REDUCTION_SEED the first seed (one problem per seed,
// objectives() objectives each, 1 and 4 threads).
TEST(ReductionHarness, RandomMipsKeepTheOptimumAndEveryRecordHolds) {
    const int count = testenv::count("ZORVA_RANDOM_REDUCTION_MIPS", DEFAULT_REDUCTION_MIPS);
    const int first = testenv::count("ZORVA_RANDOM_REDUCTION_SEED", 1);
    reductionharness::Totals totals;
    int feasible = 0, cones = 0, sos = 0, sideless = 0;
    for (int seed = first; seed < first + count; ++seed) {
        std::mt19937 rng(static_cast<unsigned int>(seed) * SEED_SPREAD);
        const testmip::Problem p = reductionharness::randomReductionMip(rng);
        const std::vector<testmip::Problem> variants = reductionharness::objectiveVariants(p, rng, objectives());
        const CutEnumerator e(p);
        feasible += !e.optimum().infeasible;
        cones += !p.cones.empty();
        for (const testmip::Row& r : p.rows) {
            sos += r.sos != 0;
            sideless += r.sos != 0 && !r.hasLhs() && !r.hasRhs();
        }
        for (const Reduction& r : namedReductions()) {
            const std::string fault = reductionharness::checkReduction(variants, e, r, totals);
            ASSERT_EQ(fault, "") << "seed " << seed;
        }
    }
    EXPECT_GT(feasible, count / 2);
    EXPECT_GT(cones, 0);
    EXPECT_GT(sos, 0);
    EXPECT_GT(sideless, 0);
    EXPECT_GT(totals.reducedRead, 0);
    EXPECT_GT(totals.records, 0);
    ::testing::Test::RecordProperty("searches", totals.runs);
    ::testing::Test::RecordProperty("reducedEnumerated", totals.reducedRead);
    ::testing::Test::RecordProperty("reducedNotEnumerated", totals.reducedUnread);
    ::testing::Test::RecordProperty("restartsEnumerated", totals.restartsRead);
    ::testing::Test::RecordProperty("recordsChecked", totals.records);
}

// Random MIPs with a continuous column in a norm cone whose rows lock it on one side only (the
// cone guards the other), under every named reduction and without preprocessing, 1 and 4 threads,
// against the exact optimum of the integer points and the column's interval at each (a search may
// end better by what the cone's tolerance allows). A quarter as many problems as
// ZORVA_RANDOM_REDUCTION_MIPS asks for, from the same first seed.
TEST(ReductionHarness, RandomMipsWithAContinuousConeColumnKeepTheOptimum) {
    const int count = std::max(1, testenv::count("ZORVA_RANDOM_REDUCTION_MIPS", DEFAULT_REDUCTION_MIPS) / 4);
    const int first = testenv::count("ZORVA_RANDOM_REDUCTION_SEED", 1);
    reductionharness::Totals totals;
    int feasible = 0, fractional = 0;
    for (int seed = first; seed < first + count; ++seed) {
        std::mt19937 rng(static_cast<unsigned int>(seed) * SEED_SPREAD);
        const testmip::Problem p = reductionharness::randomConeColumnMip(rng);
        const std::vector<testmip::Problem> variants = reductionharness::objectiveVariants(p, rng, objectives());
        std::vector<CutEnumerator::Optimum> optima;
        std::vector<double> reach;
        for (const testmip::Problem& q : variants) {
            optima.push_back(reductionharness::oneContinuousOptimum(q));
            const CutEnumerator::Optimum relaxed = reductionharness::oneContinuousOptimum(q, CONE_TOL);
            reach.push_back(relaxed.infeasible ? optima.back().value : relaxed.value);
        }
        const CutEnumerator::Optimum& own = optima.front();
        feasible += !own.infeasible;
        // The continuous column (the last one) ends off the integers at the problem's own optimum.
        const double y = own.infeasible ? 0.0 : own.x.back();
        fractional += !own.infeasible && std::fabs(y - std::round(y)) > 1e-6;
        for (const Reduction& r : namedReductions()) {
            const std::string fault = reductionharness::checkReduction(variants, optima, r, totals, reach);
            ASSERT_EQ(fault, "") << "seed " << seed;
        }
    }
    EXPECT_GT(feasible, count / 2);
    EXPECT_GT(fractional, 0);
    EXPECT_GT(totals.records, 0);
    ::testing::Test::RecordProperty("searches", totals.runs);
    ::testing::Test::RecordProperty("fractionalOptima", fractional);
    ::testing::Test::RecordProperty("recordsChecked", totals.records);
}

} // namespace
