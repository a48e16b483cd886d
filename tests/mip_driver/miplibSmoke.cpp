// A few easy MIPLIB 3 problems solved with several threads under a time limit: every record
// satisfies every row, bound and integrality of the problem as read, is never better than the
// known optimum, and equals it when the search proves optimality.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "cmip.h"
#include "driverSupport.h"
#include "mpsData.h"
#include "mpsMarkers.h"

namespace {

constexpr long long SMOKE_LIMIT = 3; // seconds per problem
constexpr int SMOKE_THREADS = 3;
constexpr double POINT_TOL = 1e-6;
constexpr double VALUE_TOL = 1e-6;


class MiplibSmoke : public ::testing::TestWithParam<const char*> {};

TEST_P(MiplibSmoke, RecordIsFeasibleAndNeverBeatsTheOptimum) {
    const std::string name = GetParam();
    const std::map<std::string, double> best = testmps::knownMiplibOptima();
    ASSERT_EQ(best.count(name), 1u);
    const double optimum = best.at(name);
    testmps::Problem p;
    std::string err;
    const std::string path = std::string(ZORVA_TEST_DATA) + "/miplib3/" + name + ".mps.gz";
    ASSERT_TRUE(testmps::readMip(path, p, err)) << err;

    CMIP mip;
    mip.beSilent(true);
    mip.preprocOff();
    testdriver::buildMip(p, mip);
    testdriver::forceThreads(mip, SMOKE_THREADS);
    mip.optimize(SMOKE_LIMIT, 0.0, nullptr);
    RecordProperty("nodes", mip.m_iNodeNum);
    RecordProperty("optimal", mip.isSolutionOptimal() ? 1 : 0);
    ASSERT_FALSE(mip.isInfeasible());
    if (!mip.isSolution()) {
        EXPECT_TRUE(mip.timeLimitStop());
        return;
    }
    double* val = nullptr;
    int* hd = nullptr;
    const int len = mip.getSolution(val, hd);
    std::vector<double> x;
    ASSERT_TRUE(testmps::valuesByHandle(p, len, val, hd, x, err)) << err;
    const testmps::Check c = testmps::checkPoint(p, x, POINT_TOL);
    EXPECT_TRUE(c.ok) << c.worst;
    for (int j = 0; j < p.cols(); ++j) {
        if (!p.colInt[j]) continue;
        EXPECT_NEAR(x[j], std::floor(x[j] + 0.5), POINT_TOL) << p.colNames[j];
    }
    const double tol = VALUE_TOL * std::fmax(1.0, std::fabs(optimum));
    EXPECT_NEAR(c.objective, mip.getObjVal(), tol);
    // Minimisation problems: the record never lies below the optimum.
    EXPECT_GE(mip.getObjVal(), optimum - tol);
    if (mip.isSolutionOptimal()) {
        EXPECT_NEAR(mip.getObjVal(), optimum, tol);
    }
}

INSTANTIATE_TEST_SUITE_P(EasyProblems, MiplibSmoke, ::testing::Values("p0033", "flugpl", "stein27", "enigma"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
