// Cover disjunctions beside an SOS1 row, and the restarts of the search that follow them: the
// optimum of a small MIP found again under the reduction alone, under the whole MIP preprocessing
// driver and without preprocessing, with 1 and 4 threads, against enumeration; and random MIPs
// that all carry an SOS row under the same settings.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cutHarness.h"
#include "envCount.h"
#include "mipBuild.h"
#include "mipEnumerate.h"
#include "reductionHarness.h"

namespace {

using cutharness::CutEnumerator;
using reductionharness::Reduction;

constexpr double INF = CLP::INF;
constexpr unsigned int INT = CLP::VAR_INTEGER;
// Problem k of the random sweep comes from the generator seeded with k times this odd number.
constexpr unsigned int SEED_SPREAD = 2654435761u;

// The cover disjunctions alone in place of the MIP driver (after the classification they read),
// the whole driver, and no preprocessing at all.
const std::vector<Reduction>& settings() {
    static const std::vector<Reduction> table = {
        {"coverDisjunctions",
         [](CMIP& m) {
             m.classify(false);
             return m.coverDisjunctions() > 0 ? reductionharness::compressAndClassify(m) : true;
         }},
        {"the whole driver", nullptr},
        {"preprocessing off", nullptr, false},
    };
    return table;
}

// Ten integer columns (x0 .. x9, seven of them binary), a continuous column x10 in no row, six
// rows and an SOS1 row without sides over x2, x5, x6, x7; max -6 x0 + 3 x1 + 3 x3 - 10 x4 + 6 x5
// + 7 x6 + 6 x8 + 5 x9. Row 3 fixes x9 = 1 and x4 = 0; row 0 then needs x5 >= 2, so the SOS row
// keeps x2 = x6 = x7 = 0. The optimum 38 lies at x3 = 1, x5 = 2, x8 = 3 (x9 = 1); x5 = 3 needs
// x0 = 1 (row 5), and the best such point, (x0, x1, x3, x5, x8) = (1, 1, 1, 3, 2), gives 35.
// The LP points of the first roots are integral but break the SOS row, and the search restarts
// twice with the record 35. The problem the last restart leaves has a single column with a cost
// (7): its values are 38 + 7k, a grid that the record does not lie on, and 38 must still count as
// an improvement on 35.
testmip::Problem sosBesideCoverRows() {
    testmip::Problem p;
    p.maximize = true;
    p.rowGen = true;
    p.cols = {{INT, -6, 0, 1}, {INT, 3, 0, 1}, {INT, 0, 0, 3}, {INT, 3, 0, 1}, {INT, -10, 0, 1}, {INT, 6, 0, 3},
              {INT, 7, 0, 1},  {INT, 0, 0, 1}, {INT, 6, 0, 3}, {INT, 5, 0, 1}, {0u, 0, 0, 3.25}};
    p.rows = {
        {-INF, -7.31, {4, 6, 9, 7, 0, 5}, {3, 3, 1, 4, 6, -5}, 0u},
        {-3, INF, {3, 0, 6, 9, 4}, {-2, 2, -6, -1, 1}, 0u},
        {-INF, 34, {3, 5, 6, 1, 8}, {4, 6, 1, -1, 6}, 0u},
        {-6, -6, {9, 4}, {-6, 3}, 0u},
        {-INF, 10, {6, 1, 2, 8}, {-3, 3, 2, 3}, 0u},
        {-INF, 2.98, {5, 2, 0, 4, 9}, {2, -5, -5, -6, -2}, 0u},
        {-INF, INF, {2, 5, 6, 7}, {1, 2, 3, 4}, CMIP::CTR_SOS1},
    };
    return p;
}

TEST(CoverDisjunctionsSos, OptimumBesideAnSosRowSurvivesTheRestartsUnderEverySetting) {
    const testmip::Problem p = sosBesideCoverRows();
    const testmip::Answer a = testmip::enumerate(p);
    ASSERT_EQ(a.outcome, testmip::Outcome::Optimal);
    EXPECT_NEAR(a.value, 38.0, 1e-9);
    const CutEnumerator e(p);
    ASSERT_NEAR(e.optimum().value, 38.0, 1e-9);
    reductionharness::Totals totals;
    for (const Reduction& r : settings())
        EXPECT_EQ(reductionharness::checkReduction({p}, e, r, totals), "") << r.name;
    EXPECT_GT(totals.records, 0);
}

// The classification at a restart reads the record carried over (m_dPrepUserRecord): the margin by
// which a node must beat it is the distance to the next objective value above it. One general
// integer with cost 7 and the constant 38 take the values 38 + 7k; a record on that grid keeps the
// margin 7 (and the costs divided by it), the record 35 lies 3 below 38 and allows only the step
// gcd(7, 3) = 1, and a record off every grid leaves the margin at the row tolerance.
TEST(CoverDisjunctionsSos, ObjectiveMarginReachesTheNextValueAboveACarriedRecord) {
    struct Case {
        const char* name;
        double record; // -INF: none
        double mult;   // expected m_dObjMult
        double step;   // the margin is this step less 100 row tolerances of it; 0: the row tolerance
    };
    const std::vector<Case> cases = {
        {"no record", -INF, 7, 7}, {"record on the grid", 31, 7, 7}, {"record 3 below the grid", 35, 1, 1},
        {"record off every grid", 35.5, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testmip::Problem p;
        p.cols = {{INT, 7, 0, 9}, {0u, 0, 0, 1}};
        p.objConst = 38;
        CMIP mip;
        testmip::build(p, mip);
        mip.m_dPrepUserRecord = c.record;
        mip.classify(true);
        EXPECT_DOUBLE_EQ(mip.m_dObjMult, c.mult);
        const double tol = mip.m_dCtrTol;
        EXPECT_NEAR(mip.m_dObjDelta, c.step > 0 ? c.step * (1 - 100 * tol) : tol, 1e-12);
    }
}

// Random MIPs of the reduction harness that all carry an SOS row (SOS1 or SOS2, half of them
// without sides), often beside unit and knapsack rows that the cover disjunctions rewrite, under
// the settings above with several objectives each: ZORVA_RANDOM_COVER_SOS_MIPS sets the number
// of problems and ZORVA_RANDOM_COVER_SOS_SEED the first seed.
TEST(CoverDisjunctionsSos, RandomMipsWithSosRowsKeepTheOptimum) {
    const int count = testenv::count("ZORVA_RANDOM_COVER_SOS_MIPS", 30);
    const int first = testenv::count("ZORVA_RANDOM_COVER_SOS_SEED", 1);
    const int objectives = testenv::count("ZORVA_REDUCTION_OBJECTIVES", 4);
    reductionharness::Shape shape;
    shape.base.sosPercent = 100;
    reductionharness::Totals totals;
    int withSos = 0, faults = 0;
    std::string firstFault, faultSeeds;
    for (int seed = first; seed < first + count; ++seed) {
        std::mt19937 rng(static_cast<unsigned int>(seed) * SEED_SPREAD);
        const testmip::Problem p = reductionharness::randomReductionMip(rng, shape);
        const std::vector<testmip::Problem> variants = reductionharness::objectiveVariants(p, rng, objectives);
        const CutEnumerator e(p);
        for (const testmip::Row& r : p.rows) {
            if (r.sos == 0) continue;
            ++withSos;
            break;
        }
        // Every fault is counted, so that a sweep by hand reports how many problems each setting
        // gets wrong; the first one is shown in full.
        for (const Reduction& r : settings()) {
            const std::string fault = reductionharness::checkReduction(variants, e, r, totals);
            if (fault.empty()) continue;
            if (faults++ == 0) firstFault = "seed " + std::to_string(seed) + ": " + fault;
            faultSeeds += " " + std::to_string(seed) + " (" + r.name + ")";
        }
    }
    EXPECT_EQ(faults, 0) << "faults at" << faultSeeds << "\n" << firstFault;
    EXPECT_EQ(withSos, count);
    ::testing::Test::RecordProperty("searches", totals.runs);
    ::testing::Test::RecordProperty("recordsChecked", totals.records);
}

} // namespace
