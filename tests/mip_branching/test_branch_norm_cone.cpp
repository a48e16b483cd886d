// A node whose LP point is integral but breaks a norm cone is split on a column of the cone: such a
// point is no record, and no cut round runs at an integral point, so a node left without children
// would lose every point below it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mipBuild.h"
#include "mipCheck.h"
#include "mipEnumerate.h"
#include "mipThreads.h"

namespace {

// Nine integer and two continuous columns, four rows, and the cone ||(x0, x2, x3)|| <= x9 over
// binaries: at most one of x0, x2, x3 is 1, and only with x9 = 1. The optimum -4.2808 takes x2 = 1
// (cost -0.63) beside x9 = 1 (x3 = 1 instead gives -4.2308). With preprocessing the root restarts,
// its gradient cuts become rows, and the last root ends at the integral point with x0 = x3 = x9 = 1,
// which breaks the cone.
testmip::Problem coneBrokenAtAnIntegralRoot() {
    testmip::Problem p;
    p.maximize = false;
    p.rowGen = true;
    p.cols = {
        {CLP::VAR_INTEGER, -0.09, 0, 1}, {CLP::VAR_INTEGER, -0.07, 0, 3},    {CLP::VAR_INTEGER, -0.63, 0, 1},
        {CLP::VAR_INTEGER, -0.58, 0, 1}, {CLP::VAR_INTEGER, -0.76, 0, 3},    {CLP::VAR_INTEGER, -0.88, 0, 1},
        {0u, 0.26, 0, 0.1290625},        {0u, -0.32, -1.64, -0.69},          {CLP::VAR_INTEGER, -0.4, 0, 1},
        {CLP::VAR_INTEGER, -0.38, 0, 1}, {CLP::VAR_INTEGER, -20, 0, 1},
    };
    p.rows = {
        {-9.13, CLP::INF, {8, 1, 0, 4, 7, 2}, {-4, 2, 4, -0.5, 5.5, 2.5}},
        {-CLP::INF, -1.56, {7, 10}, {1, 0.5}},
        {-CLP::INF, 1.5, {0, 9, 3}, {2, -4, -3}},
        {-CLP::INF, 34.51, {0, 4, 6, 8, 7, 1}, {1.5, 5.5, 160, -6, -1.5, 6}},
    };
    p.cones = {{9, {0, 2, 3}, 0}};
    return p;
}

TEST(BranchNormCone, IntegralPointBreakingAConeSplitsTheNode) {
    const testmip::Problem p = coneBrokenAtAnIntegralRoot();
    const testmip::Answer a = testmip::enumerate(p);
    ASSERT_EQ(a.outcome, testmip::Outcome::Optimal);
    ASSERT_NEAR(a.value, -4.2808, 1e-9);
    for (const bool prep : {true, false}) {
        for (const int threads : {1, 4}) {
            SCOPED_TRACE(::testing::Message() << "preprocessing " << prep << ", " << threads << " threads");
            CMIP mip;
            testmip::buildForSearch(p, mip, prep, threads);
            mip.optimize(60, 0.0, nullptr);
            ASSERT_TRUE(mip.isSolutionOptimal());
            EXPECT_NEAR(mip.getObjVal(), a.value, 1e-6);
            std::vector<double> x;
            ASSERT_TRUE(testmip::recordByColumn(mip, static_cast<int>(p.cols.size()), x));
            EXPECT_EQ(testmip::violation(p, x, 1e-6), "");
        }
    }
}

} // namespace
