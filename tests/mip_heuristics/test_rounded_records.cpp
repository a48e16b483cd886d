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
