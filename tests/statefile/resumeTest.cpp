// A search stopped by its time limit, written, read into a new object and resumed reaches the
// known optimum, with one thread and with four.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cmip.h"
#include "mipThreads.h"
#include "mpsData.h"
#include "mpsMarkers.h"
#include "mpsMipBuild.h"
#include "stateFileSupport.h"
#include "tree.h"

namespace {

constexpr double VALUE_TOL = 1e-6;
constexpr double POINT_TOL = 1e-6;
// A problem whose search takes a few seconds and thousands of nodes even on four threads: stopped
// after one, it has open nodes.
constexpr const char* kProblem = "stein45";
constexpr long long kFirstLimit = 1; // seconds
constexpr long long kLimit = 600;

void build(const testmps::Problem& p, CMIP& mip, const char* name) {
    mip.setProblemName(name);
    mip.beSilent(true);
    testmps::buildMip(p, mip);
    mip.closeMatrix();
}

// The record of mip, by column of p, checked against every row, bound and integrality of p.
void expectFeasibleRecord(const testmps::Problem& p, CMIP& mip) {
    double* x = nullptr;
    int* hd = nullptr;
    const int n = mip.getSolution(x, hd);
    std::vector<double> byCol;
    std::string err;
    ASSERT_TRUE(testmps::valuesByHandle(p, n, x, hd, byCol, err)) << err;
    const testmps::Check c = testmps::checkPoint(p, byCol, POINT_TOL);
    EXPECT_TRUE(c.ok) << c.worst;
    for (int j = 0; j < p.cols(); ++j) {
        if (p.colInt[j]) {
            EXPECT_NEAR(byCol[j], std::round(byCol[j]), POINT_TOL) << "column " << j;
        }
    }
}


// A search stopped by its time limit, written, read into a new object and resumed, reaches the
// known optimum.
class ResumedSearch : public teststate::InTempDir, public ::testing::WithParamInterface<int> {};

TEST_P(ResumedSearch, ReachesTheKnownOptimum) {
    const int threads = GetParam();
    const std::string problem = kProblem;
    testmps::Problem p;
    std::string err;
    ASSERT_TRUE(testmps::readMip(std::string(ZORVA_TEST_DATA) + "/miplib3/" + problem + ".mps.gz", p, err)) << err;
    const double optimum = testmps::knownMiplibOptima().at(problem);

    CMIP first;
    build(p, first, problem.c_str());
    testmip::forceThreads(first, threads);
    first.optimize(kFirstLimit, 0.0, nullptr);
    ASSERT_TRUE(first.m_uState & CMIP::STATE_TIME_LIMIT) << "the search ended within its first second";
    ASSERT_GT(first.m_pTree->m_iLeafNum, 0);
    first.writeMIP();

    CMIP resumed(problem.c_str());
    resumed.beSilent(true);
    resumed.readMIP();
    EXPECT_TRUE(resumed.m_bResumeSearch);
    testmip::forceThreads(resumed, threads);
    resumed.optimize(kLimit, 0.0, nullptr);
    ASSERT_TRUE(resumed.m_uState & CMIP::STATE_OPTIMAL);
    EXPECT_NEAR(resumed.getObjVal(), optimum, VALUE_TOL * std::max(1.0, std::fabs(optimum)));
    EXPECT_GT(resumed.m_iNodeNum, first.m_iNodeNum); // the node count goes on
    expectFeasibleRecord(p, resumed);
}

INSTANTIATE_TEST_SUITE_P(Threads, ResumedSearch, ::testing::Values(1, 4));

} // namespace
