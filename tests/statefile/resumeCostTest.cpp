// A search resumed from a state file written after its first node costs about as many nodes as the
// whole search: bell5 on one thread (deterministic), from an image made now and from the stored
// image of a four-thread search whose clock had passed the cut time limit (its leaves and pool
// hold no cuts: branched on at once, they lead to some hundred thousand nodes against some two
// hundred).
#include <gtest/gtest.h>

#include <cmath>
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
constexpr long long kLimit = 600;
// A resume may take this many times the nodes of the uninterrupted search: far more than the
// variation between searches of bell5, far less than a search that lost its cuts.
constexpr int kNodeFactor = 10;

class ResumeCost : public teststate::InTempDir {
protected:
    void SetUp() override {
        teststate::InTempDir::SetUp();
        std::string err;
        ASSERT_TRUE(testmps::readMip(std::string(ZORVA_TEST_DATA) + "/miplib3/bell5.mps.gz", m_sProblem, err)) << err;
        m_dOptimum = testmps::knownMiplibOptima().at("bell5");
        CMIP whole;
        build(whole);
        whole.optimize(kLimit, 0.0, nullptr);
        ASSERT_TRUE(whole.isSolutionOptimal());
        m_iWholeNodes = whole.m_iNodeNum;
    }
    void build(CMIP& mip) {
        mip.setProblemName("bell5");
        mip.beSilent(true);
        testmps::buildMip(m_sProblem, mip);
        mip.closeMatrix();
        testmip::forceThreads(mip, 1);
    }
    // Reads bell5.rst, resumes it on one thread and checks the answer and the node count.
    void expectResumeLikeTheSearch() {
        CMIP resumed("bell5");
        resumed.beSilent(true);
        resumed.readMIP();
        ASSERT_TRUE(resumed.m_bResumeSearch);
        ASSERT_GT(resumed.m_pTree->m_iLeafNum, 0);
        testmip::forceThreads(resumed, 1);
        resumed.optimize(kLimit, 0.0, nullptr);
        ASSERT_TRUE(resumed.isSolutionOptimal());
        EXPECT_NEAR(resumed.getObjVal(), m_dOptimum, VALUE_TOL * std::fabs(m_dOptimum));
        EXPECT_LE(resumed.m_iNodeNum, kNodeFactor * m_iWholeNodes) << "the whole search took " << m_iWholeNodes;
        teststate::expectFeasibleRecord(m_sProblem, resumed);
    }

    testmps::Problem m_sProblem;
    double m_dOptimum = 0.0;
    int m_iWholeNodes = 0;
};

TEST_F(ResumeCost, AfterTheFirstNode) {
    {
        teststate::StopAfterFirstBranching first;
        build(first);
        first.optimize(kLimit, 0.0, nullptr);
        ASSERT_TRUE(first.timeLimitStop());
        ASSERT_GT(first.m_pTree->m_iLeafNum, 0);
        first.writeMIP();
    }
    expectResumeLikeTheSearch();
}

TEST_F(ResumeCost, StoredImageWithoutCuts) {
    const std::vector<char> bytes =
        teststate::fileBytes(std::string(ZORVA_TEST_DATA) + "/state-images/bell5-resume-slow.rst");
    ASSERT_FALSE(bytes.empty());
    teststate::writeBytes("bell5.rst", bytes);
    expectResumeLikeTheSearch();
}

} // namespace
