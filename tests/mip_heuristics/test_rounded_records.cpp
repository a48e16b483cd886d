// Records are rounded LP points: an LP point whose integer columns lie within the integrality
// tolerance of integers is taken as integral, and its integer columns are rounded before the point
// becomes a record. With large coefficients that rounding alone can break a row. Every record must
// pass the oracle (every row, bound and integrality of the problem as built), and a node whose
// rounded point breaks a row must still be searched, so the true optimum is found: on a small
// hand-made problem and on enigma, with preprocessing on and off and one and two threads.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "mipBuild.h"
#include "mipCheck.h"
#include "mipThreads.h"
#include "mpsMarkers.h"
#include "mpsMipBuild.h"
#include "oracle.h"

namespace {

using heurtest::Findings;
using heurtest::OracleMip;
using testmip::forceThreads;

constexpr long long NO_TIME_LIMIT = 1000000;
constexpr double VALUE_TOL = 1e-6;

// max x subject to BIG x - BIG y <= 0, x integer in [0, 10], y in [0, Y_UP]. The LP optimum puts x
// at Y_UP = 3 - 5e-7, integral within the tolerance; rounded to 3 it breaks the row by BIG * 5e-7
// = 0.5. The optimum is x = 2.
constexpr double BIG = 1e6;
constexpr double Y_UP = 3.0 - 5e-7;
constexpr double BIG_OPTIMUM = 2.0;

testmip::Problem bigCoefficientProblem() {
    testmip::Problem p;
    p.cols = {{CLP::VAR_INTEGER, 1.0, 0.0, 10.0}, {0u, 0.0, 0.0, Y_UP}};
    p.rows = {testmip::Row{-CLP::INF, 0.0, {0, 1}, {BIG, -BIG}}};
    return p;
}

// The node LP meets the nearly integral point itself (preprocessing would round the bound of x
// first), through every rounding rule: the record of the node LP, the built-in rounding and the
// dives.
TEST(RoundedRecords, BigCoefficientRowIsNotBrokenByRounding) {
    const testmip::Problem p = bigCoefficientProblem();
    for (int rule : {0, 1, 2}) {
        SCOPED_TRACE(::testing::Message() << "rounding rule " << rule);
        auto found = std::make_shared<Findings>();
        OracleMip mip(p, found);
        mip.m_iRoundingRule = rule;
        testmip::buildClosed(p, mip);
        forceThreads(mip, 1);
        mip.optimize(NO_TIME_LIMIT, 0.0, nullptr);
        ASSERT_TRUE(mip.isSolution());
        EXPECT_TRUE(found->faults.empty()) << found->faults.front();
        EXPECT_TRUE(mip.isSolutionOptimal());
        EXPECT_NEAR(mip.getObjVal(), BIG_OPTIMUM, VALUE_TOL);
    }
}

// enigma: a pure 0/1 problem whose equation BILANCIO gets coefficients near 5e5 when preprocessing
// substitutes a binary from a set-partitioning row; its optimum is 0.
constexpr double ENIGMA_OPTIMUM = 0.0;

// Without preprocessing enigma takes ten times as long (about 15 s on one thread in a release
// build); the ThreadSanitizer build, which is there for the threads, runs the preprocessed problem
// only, whose big coefficients are the point of this test.
#if defined(__SANITIZE_THREAD__)
constexpr bool ENIGMA_WITHOUT_PREPROCESSING = false;
#else
constexpr bool ENIGMA_WITHOUT_PREPROCESSING = true;
#endif

TEST(RoundedRecords, EnigmaRecordsHoldEveryRowAndReachTheOptimum) {
    testmps::Problem p;
    std::string err;
    ASSERT_TRUE(testmps::readMip(std::string(ZORVA_TEST_DATA) + "/miplib3/enigma.mps.gz", p, err)) << err;
    const testmip::Problem model = testmps::mipProblemOf(p);
    for (bool prep : {true, false})
        for (int threads : {1, 2}) {
            if (!prep && !ENIGMA_WITHOUT_PREPROCESSING) continue;
            SCOPED_TRACE(::testing::Message() << "preprocessing " << prep << ", threads " << threads);
            auto found = std::make_shared<Findings>();
            OracleMip mip(model, found, testmps::COL_HD_BASE);
            mip.beSilent(true);
            if (!prep) mip.preprocOff();
            testmps::buildMip(p, mip);
            mip.closeMatrix();
            forceThreads(mip, threads);
            mip.optimize(NO_TIME_LIMIT, 0.0, nullptr);
            ASSERT_TRUE(mip.isSolution());
            EXPECT_TRUE(found->faults.empty()) << found->faults.front();
            EXPECT_TRUE(mip.isSolutionOptimal());
            EXPECT_NEAR(mip.getObjVal(), ENIGMA_OPTIMUM, VALUE_TOL);
        }
}

} // namespace

// Integral LP points whose rounded integers break a row that no column that may branch moves: the
// integers are settled at their rounded values and the rest is solved again, and the search ends
// optimal, never with the node dropped as empty nor left undecided.
// 1. The LP of the child x1 >= 1, x2 = 1 is integral within the tolerance, but x1 sits a
//    tolerance below 1 while the equations -16x4 + 3x5 = -7.07999774798 and
//    -6x1 + 3x2 - 6x6 = -3.8214111282 follow it: settled, the child ends with the optimum
//    24.0766746149 (by enumeration) instead of leaving the problem "infeasible".
// 2. The settled LP of the child stops at the record found by a dive: the child holds nothing
//    better and is done, and the search proves the optimum 2.03998579673.
TEST(RoundedRecords, IntegralPointsThatBreakARowOnceRoundedAreSettled) {
    const double inf = CLP::INF;
    const unsigned int I = CLP::VAR_INTEGER;
    struct Case {
        testmip::Problem p;
        double optimum;
    };
    std::vector<Case> cases(2);
    testmip::Problem& p = cases[0].p;
    p.maximize = false;
    p.cols = {{I, -7, 0, 1},          {I, 0.98, 0, 3}, {I, 4, 0, 1},          {I, -5.91, 0, 1},
              {0u, 61.76, 0, 0.49375}, {I, 6, 0, 1},    {0u, -9, -0.69, 0.15}, {I, 5, 0, 1}};
    p.rows.push_back({-inf, 8.62, {0, 1, 2, 3, 4, 5}, {2, -6, 2, 6, 24, 1}});
    p.rows.push_back({-7.07999774798, -7.07999774798, {4, 5}, {-16, 3}});
    p.rows.push_back({1.66, inf, {1, 2, 3, 7}, {-3, 5, -1, 4}});
    p.rows.push_back({13.25, 14.42, {0, 1, 4, 5, 7}, {1, 2, 24, 4, 2}});
    p.rows.push_back({-inf, -0.39, {2, 3, 4, 5}, {-6, 5, 8, 2}});
    p.rows.push_back({-inf, 8.48, {0, 3, 4, 6}, {-5, 1, 32, -5}});
    p.rows.push_back({-3.8214111282, -3.8214111282, {1, 2, 6}, {-6, 3, -6}});
    cases[0].optimum = 24.0766746149;
    testmip::Problem& q = cases[1].p;
    q.cols = {{I, 1, 0, 1}, {I, 4.45, 0, 3}, {I, -6, 0, 1}, {0u, 4, 0, 4.93}, {0u, -64, 0, 0.1596875},
              {I, -6, 0, 1}, {I, -8.88, 0, 1}, {I, -10, 0, 1}};
    q.rows.push_back({-inf, 3.43, {0, 1, 3, 4}, {4, 4, 1, -96}});
    q.rows.push_back({-10.32, -9.83, {1, 2, 3, 4, 5, 6}, {6, -5, -2, 96, 6, -1}});
    q.rows.push_back({-7.27999431869, -7.27999431869, {1, 4, 5}, {5.5, -128, -3.5}});
    q.rows.push_back({-2.28, 1.85, {1, 7}, {1, 2}});
    q.rows.push_back({6.32, 8.98, {1, 4, 5, 6, 7}, {6, 96, 3, 1, 2}});
    cases[1].optimum = 2.03998579673;
    for (size_t c = 0; c < cases.size(); ++c) {
        for (const bool prep : {false, true}) {
            for (const bool rowGen : {false, true}) {
                cases[c].p.rowGen = rowGen;
                const testmip::SearchOutcome r = testmip::searchOnOneThread(cases[c].p, prep, 1e-6);
                ASSERT_TRUE(r.optimal) << c << prep << rowGen;
                EXPECT_NEAR(r.value, cases[c].optimum, 1e-6) << c << prep << rowGen;
                EXPECT_EQ(r.violation, "") << c << prep << rowGen;
            }
        }
    }
}
