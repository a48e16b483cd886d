// The core built for the Python module: its thread cap is 36, and the search objects it makes
// are sized by that cap. This program links that core alone (not libzorva).
#include <gtest/gtest.h>

#include "cmip.h"
#include "mipBuild.h"
#include "tree.h"

TEST(Core36, ThreadCapIs36) {
    EXPECT_EQ(CMIP::THREAD_CAP, 36);
    EXPECT_EQ(CTree::THREAD_CAP, 36);
    CMIP mip;
    EXPECT_LE(mip.m_iThreadNum, 36);
    mip.m_iNumberOfCores = 64;
    mip.setThreadNum(40);
    EXPECT_EQ(mip.m_iThreadNum, 36);
    mip.setThreadNum(20);
    EXPECT_EQ(mip.m_iThreadNum, 20);
}

TEST(Core36, SolverObjectsWork) {
    CMIP mip;
    testmip::buildClosed(testmip::knapsack({3, 2}, {2, 1}, 7, 9, true), mip);
    ASSERT_NE(mip.m_pTree, nullptr);
    double x[2] = {1, 2};
    int hd[2] = {100, 101};
    mip._changeRecord(7.0, 2, x, hd);
    EXPECT_EQ(mip.getSolNum(), 1);
    EXPECT_EQ(mip.m_pTree->m_dLowerBound, 7.0 + mip.m_dObjDelta);
}
