// A bound on the objective given in advance (changeObjBound) cuts the search off but is never a
// solution: a search that finds nothing better ends without a solution and without an optimum,
// and one whose bound lies above the optimum still finds and proves it. An objective constant only
// shifts the objective; one of magnitude CLP::INF or more is refused when the problem is closed
// and when it is solved.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cmip.h"
#include "driverSupport.h"
#include "mpsData.h"
#include "mpsMarkers.h"
#include "mpsRecordCheck.h"

namespace {

constexpr double P0201_OPTIMUM = 7615.0;  // MIPLIB 3, minimisation
constexpr double STEIN27_OPTIMUM = 18.0; // MIPLIB 3, minimisation
constexpr double VALUE_TOL = 1e-6;

testmps::Problem readMiplib(const char* name) {
    testmps::Problem p;
    std::string err;
    const std::string path = std::string(ZORVA_TEST_DATA) + "/miplib3/" + name + ".mps.gz";
    EXPECT_TRUE(testmps::readMip(path, p, err)) << err;
    return p;
}

TEST(ObjectiveBound, ABoundThatNothingBeatsIsNoSolutionAndOneAboveTheOptimumStillFindsIt) {
    const testmps::Problem p = readMiplib("p0201");
    struct Case {
        double bound;
        bool found; // a solution better than the bound exists
    };
    // 6875 is the LP bound, 7615 the optimum itself (only a strictly better solution counts).
    const Case cases[] = {{6875.0, false}, {P0201_OPTIMUM, false}, {7700.0, true}, {1e9, true}};
    for (const Case& c : cases) {
        for (int threads : {1, 2}) {
            SCOPED_TRACE(::testing::Message() << "bound " << c.bound << ", threads " << threads);
            CMIP mip;
            mip.beSilent(true);
            testdriver::buildMip(p, mip);
            testdriver::forceThreads(mip, threads);
            mip.changeObjBound(c.bound);
            mip.optimize(testdriver::NO_TIME_LIMIT, 0.0, nullptr);
            EXPECT_FALSE(mip.isInfeasible());
            EXPECT_FALSE(mip.timeLimitStop());
            EXPECT_EQ(mip.isSolution(), c.found);
            EXPECT_EQ(mip.isSolutionOptimal(), c.found);
            EXPECT_EQ(mip.isObjBoundUnbeaten(), !c.found);
            if (c.found) {
                EXPECT_NEAR(mip.getObjVal(), P0201_OPTIMUM, VALUE_TOL);
                double* x = nullptr;
                int* hd = nullptr;
                EXPECT_EQ(mip.getSolution(x, hd), p.cols());
            } else {
                EXPECT_EQ(mip.getSolNum(), 0);
                double* x = nullptr;
                int* hd = nullptr;
                EXPECT_EQ(mip.getSolution(x, hd), 0);
            }
            // The report says what happened, never "optimality proven" without a solution.
            std::ostringstream report;
            mip._solStatistics(report);
            const bool proven = report.str().find("optimality proven") != std::string::npos;
            EXPECT_EQ(proven, c.found) << report.str();
            if (!c.found) {
                EXPECT_NE(report.str().find("Solution not found: no solution is better than the given objective bound"),
                          std::string::npos)
                    << report.str();
            }
        }
    }
}

// A bound given after a better solution is known changes nothing; an infinite one leaves no bound.
TEST(ObjectiveBound, AWeakerBoundKeepsTheRecord) {
    const testmps::Problem p = readMiplib("p0201");
    CMIP mip;
    mip.beSilent(true);
    testdriver::buildMip(p, mip);
    mip.changeObjBound(1e20);
    EXPECT_EQ(mip.getObjLowerBound(), -CLP::INF);
    mip.optimize(testdriver::NO_TIME_LIMIT, 0.0, nullptr);
    ASSERT_TRUE(mip.isSolutionOptimal());
    const int found = mip.getSolNum();
    mip.changeObjBound(8000.0);
    EXPECT_TRUE(mip.isSolutionOptimal());
    EXPECT_NEAR(mip.getObjVal(), P0201_OPTIMUM, VALUE_TOL);
    EXPECT_EQ(mip.getSolNum(), found);
}

// stein27 with an objective constant: the constant shifts the optimum and nothing else, however
// large it is below CLP::INF; from CLP::INF on it is refused with a text that names it.
TEST(ObjectiveConstant, ShiftsTheOptimumOrIsRefused) {
    const testmps::Problem p = readMiplib("stein27");
    for (double constant : {1e3, -1e3, 1e15, 5e19}) {
        SCOPED_TRACE(constant);
        CMIP mip;
        mip.beSilent(true);
        testmps::buildMip(p, mip, false);
        mip.m_dObjConst = -constant; // minimisation: the internal constant is the negated one
        mip.closeMatrix();
        mip.optimize(testdriver::NO_TIME_LIMIT, 0.0, nullptr);
        ASSERT_TRUE(mip.isSolutionOptimal());
        EXPECT_DOUBLE_EQ(mip.getObjVal(), STEIN27_OPTIMUM + constant);
        double objective = 0.0;
        testmps::expectFeasibleRecord(p, mip, VALUE_TOL, &objective);
        EXPECT_NEAR(objective, STEIN27_OPTIMUM, VALUE_TOL);
    }
    struct Refused {
        double constant;
        const char* text;
    };
    const Refused refused[] = {
        {1e20, "CLP::closeMatrix: the objective constant 1e+20 is out of range (its magnitude must be below 1e+20)"},
        {-1e300, "CLP::closeMatrix: the objective constant -1e+300 is out of range (its magnitude must be below 1e+20)"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.constant);
        CMIP mip;
        mip.beSilent(true);
        testmps::buildMip(p, mip, false);
        mip.m_dObjConst = -r.constant;
        std::string text;
        try {
            mip.closeMatrix();
        } catch (CException* e) {
            text = e->m_cpMsg;
            delete e;
        }
        EXPECT_EQ(text, std::string(r.text) + ": Error in data");
    }
    // A constant set on a closed problem is refused when it is solved.
    CMIP mip;
    mip.beSilent(true);
    testdriver::buildMip(p, mip);
    mip.m_dObjConst = -1e20;
    std::string text;
    try {
        mip.optimize(testdriver::NO_TIME_LIMIT, 0.0, nullptr);
    } catch (CException* e) {
        text = e->m_cpMsg;
        delete e;
    }
    EXPECT_EQ(text, "CMIP::optimize: the objective constant 1e+20 is out of range (its magnitude must be below 1e+20): "
                    "Error in data");
}

} // namespace
