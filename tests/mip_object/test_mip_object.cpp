// The MIP object: defaults, priorities, variable types and their counters, thread count, the clone
// of a search thread, tolerances and the memory of the search.
#include <gtest/gtest.h>
#include <sched.h>

#include <pthread.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cmip.h"
#include "mipBuild.h"
#include "pool.h"
#include "tree.h"

namespace {

using testmip::Col;
using testmip::Problem;

constexpr unsigned int SUB_BITS = CMIP::VAR_BINARY | CMIP::VAR_INT_4BIT | CMIP::VAR_INT_8BIT;

// One column problem, open (not closed), so bounds and types can be edited freely.
void openOneColumn(CMIP& mip, unsigned int type, double lo, double up) {
    Problem p;
    p.cols.push_back({type, 1.0, lo, up});
    testmip::build(p, mip);
}

} // namespace

TEST(MipObject, DefaultsAfterConstruction) {
    CMIP mip("defaults");
    EXPECT_FALSE(mip.m_bIsLp);
    EXPECT_STREQ(mip.m_cpProblemName, "defaults");
    EXPECT_EQ(mip.m_iNodeSepRule, CLP::SEP_STEEPEST);
    EXPECT_EQ(mip.m_iNodePricingRule, CLP::PRICING_DANCIG);
    EXPECT_EQ(mip.m_iMaxProbePasses, 254);
    EXPECT_EQ(mip.m_iTreeProbePasses, 16);
    EXPECT_EQ(mip.m_iBranchVar, -1);
    EXPECT_EQ(mip.m_iBranchCtr, -1);
    EXPECT_EQ(mip.m_iObjBranchVar, -1);
    EXPECT_TRUE(mip.m_bUsePool);
    EXPECT_EQ(mip.m_dPoolTol, 0.01);
    EXPECT_EQ(mip.m_dCutTol, 1e-4);
    EXPECT_EQ(mip.m_dObjDelta, mip.m_dCtrTol);
    EXPECT_EQ(mip.m_dIntTol, mip.m_dVarTol);
    EXPECT_EQ(mip.m_dRecordVal, -CLP::INF);
    EXPECT_EQ(mip.m_lTimeLimit, 100000000LL);
    EXPECT_EQ(mip.m_iNodeNum, 1);
    EXPECT_EQ(mip.m_iMaxCutRoundsDeep, 20);
    EXPECT_EQ(mip.m_iMaxCutRoundsTop, 50);
    EXPECT_EQ(mip.m_iCutNodes, 512);
    EXPECT_EQ(mip.m_iCutHeight, 10);
    EXPECT_EQ(mip.m_iTailOffRoundTop, 4);
    EXPECT_EQ(mip.m_iTailOffRoundDeep, 1);
    EXPECT_EQ(mip.m_iMinCutLenLimit, 20);
    EXPECT_EQ(mip.m_sCutProp[8].m_iMaxRounds, 10);
    EXPECT_EQ(mip.m_sCutProp[8].m_dMinViolation, 0.025);
    EXPECT_EQ(mip.m_sCutProp[4].m_iNodes, 256);
    EXPECT_STREQ(CMIP::m_cpCutName[0], "click");
    EXPECT_STREQ(CMIP::m_cpCutName[12], "user defined");
    ASSERT_NE(mip.m_piCutStat, nullptr);
    for (int k = 0; k < CMIP::CUT_TYPE_NUM; ++k) EXPECT_EQ(mip.m_piCutStat[k][0] + mip.m_piCutStat[k][1], 0);
    // Root and tree messages are off until the search switches them on.
    EXPECT_EQ(mip.m_uMsgMask & (CMIP::MSG_NO_MIP_ROOT | CMIP::MSG_NO_MIP_TREE),
              CMIP::MSG_NO_MIP_ROOT | CMIP::MSG_NO_MIP_TREE);
    EXPECT_GE(mip.m_iNumberOfCores, 1);
    EXPECT_GE(mip.m_iThreadNum, 1);
    EXPECT_LE(mip.m_iThreadNum, CMIP::THREAD_CAP);
    EXPECT_EQ(CMIP::THREAD_CAP, 48);
    EXPECT_EQ(mip.m_pRecord, nullptr);
    EXPECT_EQ(mip.m_pTree, nullptr);
    EXPECT_EQ(mip.m_pPool, nullptr);
}

// Stored byte and decoded value for each requested priority; the other bits of the word stay.
TEST(MipObject, PriorityTable) {
    struct Case {
        int asked;
        unsigned int byte;
        int read;
    };
    const Case cases[] = {{100, 50, 50},   {50, 50, 50},     {7, 7, 7},        {0, 0, 0},        {-1, 0xfe, -1},
                          {-2, 0xfd, -2},  {-49, 0xce, -49}, {-50, 0xcd, -50}, {-100, 0xcd, -50}, {INT_MIN, 0xcd, -50},
                          {INT_MAX, 50, 50}};
    CMIP mip;
    openOneColumn(mip, CLP::VAR_INTEGER, 0, 10);
    const unsigned int others = mip.m_puVarType[0] & ~CMIP::VAR_PRIORITY_MASK;
    for (const Case& c : cases) {
        mip.setVarPriority(0, c.asked);
        EXPECT_EQ(mip.m_puVarType[0] & CMIP::VAR_PRIORITY_MASK, c.byte) << c.asked;
        EXPECT_EQ(mip.getVarPriority(0), c.read) << c.asked;
        EXPECT_EQ(mip.m_puVarType[0] & ~CMIP::VAR_PRIORITY_MASK, others) << c.asked;
    }
    mip.setVarPriority(0, 45);
    mip.incVarPriority(0, 10);
    EXPECT_EQ(mip.getVarPriority(0), 50);
    mip.incVarPriority(0, INT_MIN); // clamps, no overflow
    EXPECT_EQ(mip.getVarPriority(0), -50);
    mip.incVarPriority(0, 3);
    EXPECT_EQ(mip.getVarPriority(0), -47);
}

TEST(MipObject, PriorityDecidesBranching) {
    CMIP mip;
    Problem p;
    p.cols = {{CLP::VAR_INTEGER, 1, 0, 5}, {0, 1, 0, 5}};
    testmip::build(p, mip);
    mip.setVarPriority(0, -50);
    EXPECT_FALSE(mip.isVarStrongIntegral(0));
    EXPECT_FALSE(mip.isVarUsedForBranching(0));
    mip.setVarPriority(0, -49);
    EXPECT_TRUE(mip.isVarStrongIntegral(0));
    EXPECT_TRUE(mip.isVarUsedForBranching(0));
    // A continuous column branches only as an SOS member.
    EXPECT_FALSE(mip.isVarUsedForBranching(1));
    mip.m_puVarType[1] |= CMIP::VAR_SOS;
    EXPECT_TRUE(mip.isVarUsedForBranching(1));
    EXPECT_FALSE(mip.isVarScalable(1));
    EXPECT_FALSE(mip.isVarDeletable(1));
    EXPECT_FALSE(mip.isVarScalable(0));
    EXPECT_TRUE(mip.isVarDeletable(0));
}

// extendVarType on a fresh column: bounds x given bits -> resulting sub-bits and counters.
TEST(MipObject, ExtendVarTypeTable) {
    struct Case {
        double lo, up;
        unsigned int given;
        unsigned int sub; // resulting sub-bits
        int ints, bins;
    };
    const unsigned int I = CLP::VAR_INTEGER, B = CMIP::VAR_BINARY, N4 = CMIP::VAR_INT_4BIT, N8 = CMIP::VAR_INT_8BIT;
    const Case cases[] = {
        {0, 1, I, B | N4, 1, 1},     {0, 0, I, N4, 1, 0},    {1, 1, I, N4, 1, 0},     {0, 10, I, N4, 1, 0},
        {0, 15, I, N4, 1, 0},        {0, 16, I, N8, 1, 0},   {0, 200, I, N8, 1, 0},   {0, 255, I, N8, 1, 0},
        {0, 256, I, 0, 1, 0},        {0, 300, I, 0, 1, 0},   {-1, 5, I, 0, 1, 0},     {3, 12, I, N4, 1, 0},
        {0, CLP::VAR_INF, I, 0, 1, 0}, {0, 1, B, B, 1, 1},   {0, 1, I | B, B, 1, 1},  {0, 1, 0, 0, 0, 0},
        {0, 5, B, N4, 1, 0}, // a binary declaration on bounds beyond {0, 1} is not kept
    };
    for (const Case& c : cases) {
        CMIP mip;
        openOneColumn(mip, 0, c.lo, c.up);
        mip.m_iIntVarNum = mip.m_iBinVarNum = 0;
        mip.extendVarType(0, c.given);
        EXPECT_EQ(mip.m_puVarType[0] & SUB_BITS, c.sub) << c.lo << ".." << c.up << " bits " << c.given;
        EXPECT_EQ(mip.m_iIntVarNum, c.ints) << c.lo << ".." << c.up;
        EXPECT_EQ(mip.m_iBinVarNum, c.bins) << c.lo << ".." << c.up;
        // Calling it again changes no counter and no bit.
        const unsigned int word = mip.m_puVarType[0];
        mip.extendVarType(0, 0);
        EXPECT_EQ(mip.m_puVarType[0], word);
        EXPECT_EQ(mip.m_iIntVarNum, c.ints);
        EXPECT_EQ(mip.m_iBinVarNum, c.bins);
    }
}

// A column made integer after its bounds were set gets them rounded inward at once, and the search
// then answers with an integral value inside them: min x, x >= 1, with the bounds given in the
// table and the integer bit added afterwards.
TEST(MipObject, IntegerBitRoundsEarlierBoundsInward) {
    struct Case {
        double lo, up;
        double roundedLo, roundedUp;
    };
    const Case cases[] = {{2.5, 100, 3, 100}, {-1.5, 4.7, -1, 4}, {2.0 - 1e-9, 7.0 + 1e-9, 2, 7}, {1.2, 1.9, 2, 1}};
    for (const Case& c : cases)
        for (bool prep : {true, false}) {
            SCOPED_TRACE(::testing::Message() << c.lo << ".." << c.up << (prep ? " preprocessed" : " as built"));
            CMIP mip;
            mip.beSilent(true);
            if (!prep) mip.preprocOff();
            mip.setObjSense(false);
            mip.openMatrix(1, 1, 1, false, false, 0, 0, 0);
            mip.addVar(0, 0u, 1.0, c.lo, c.up);
            mip.addCtr(0, 0u, 1.0, CLP::INF);
            mip.addEntry(1.0, 0, 0);
            mip.extendVarType(0, CLP::VAR_INTEGER);
            EXPECT_EQ(mip.m_pdVarBd[0], c.roundedLo);
            EXPECT_EQ(mip.m_pdVarBd[1], c.roundedUp);
            if (c.roundedLo > c.roundedUp) continue; // no integer inside: the bounds are empty
            mip.closeMatrix();
            mip.optimize(1000000, 0.0, nullptr);
            ASSERT_TRUE(mip.isSolution());
            EXPECT_NEAR(mip.getObjVal(), std::max(1.0, c.roundedLo), 1e-9);
        }
}

TEST(MipObject, CountersWhileBuilding) {
    CMIP mip;
    Problem p;
    p.cols = {{CLP::VAR_INTEGER, 1, 0, 1}, {CMIP::VAR_BINARY, 1, 0, 1}, {CLP::VAR_INTEGER, 1, 0, 40}, {0, 1, 0, 1}};
    testmip::build(p, mip);
    EXPECT_EQ(mip.m_iIntVarNum, 3);
    EXPECT_EQ(mip.m_iBinVarNum, 2);
    EXPECT_FALSE(mip.isPureLP());
    mip.extendVarType(3, CMIP::VAR_PAIR_LO | CMIP::VAR_PAIR_UP);
    mip.extendVarType(3, CMIP::VAR_PAIR_LO);
    EXPECT_EQ(mip.m_iPairLoNum, 1);
    EXPECT_EQ(mip.m_iPairUpNum, 1);
    // A new problem starts the counters again.
    mip.openMatrix(1, 1, 0);
    EXPECT_EQ(mip.m_iIntVarNum, 0);
    EXPECT_EQ(mip.m_iBinVarNum, 0);
    EXPECT_EQ(mip.m_iPairLoNum, 0);
    EXPECT_TRUE(mip.isPureLP());
    EXPECT_EQ(mip.m_iMaxCutRoundsTop, 0); // rows may not be generated: no cut rounds
    EXPECT_EQ(mip.m_iMaxCutRoundsDeep, 0);
}

// The sub-bits follow the bounds: widening drops a bit that no longer holds (and classifies the
// column again), tightening keeps the bit it has.
TEST(MipObject, SubBitsFollowBoundChanges) {
    const unsigned int B = CMIP::VAR_BINARY, N4 = CMIP::VAR_INT_4BIT, N8 = CMIP::VAR_INT_8BIT;
    {
        // The MPS reader's road: bounds through the setters, then the type bits.
        CMIP mip;
        openOneColumn(mip, 0, 0, 1);
        mip.setVarUpBound(0, 10);
        mip.extendVarType(0, CLP::VAR_INTEGER);
        EXPECT_EQ(mip.m_puVarType[0] & SUB_BITS, N4);
        mip.setVarUpBound(0, 100);
        mip.extendVarType(0, CLP::VAR_INTEGER);
        EXPECT_EQ(mip.m_puVarType[0] & SUB_BITS, N8);
        mip.setVarUpBound(0, 1000);
        EXPECT_EQ(mip.m_puVarType[0] & SUB_BITS, 0u);
    }
    {
        // Bounds moved through the CLP setters alone are caught at the next extendVarType.
        CMIP mip;
        openOneColumn(mip, CLP::VAR_INTEGER, 0, 10);
        static_cast<CLP&>(mip).setVarUpBound(0, 100);
        mip.extendVarType(0, 0);
        EXPECT_EQ(mip.m_puVarType[0] & SUB_BITS, N8);
    }
    {
        CMIP mip;
        openOneColumn(mip, CMIP::VAR_BINARY, 0, 1);
        EXPECT_EQ(mip.m_iBinVarNum, 1);
        mip.setVarBounds(0, 0, 5); // no longer binary
        EXPECT_EQ(mip.m_puVarType[0] & SUB_BITS, N4);
        EXPECT_EQ(mip.m_iBinVarNum, 0);
        EXPECT_EQ(mip.m_iIntVarNum, 1);
        EXPECT_FALSE(mip.isVarBinary(0));
        mip.setVarBounds(0, 0, 1); // tightening keeps the 4-bit bit
        EXPECT_EQ(mip.m_puVarType[0] & SUB_BITS, N4);
        mip.extendVarType(0, 0); // classification by the bounds makes it binary again
        EXPECT_EQ(mip.m_puVarType[0] & SUB_BITS, B | N4);
        EXPECT_EQ(mip.m_iBinVarNum, 1);
        mip.setVarLoBound(0, -1); // a negative bound leaves every range
        EXPECT_EQ(mip.m_puVarType[0] & SUB_BITS, 0u);
        EXPECT_EQ(mip.m_iBinVarNum, 0);
    }
    {
        // Tightening a node's bounds never changes the bits (the node words keep their layout).
        CMIP mip;
        openOneColumn(mip, CLP::VAR_INTEGER, 0, 100);
        mip.setVarBounds(0, 3, 4);
        EXPECT_EQ(mip.m_puVarType[0] & SUB_BITS, N8);
        mip.setVarBounds(0, 0, 100);
        EXPECT_EQ(mip.m_puVarType[0] & SUB_BITS, N8);
    }
}

TEST(MipObject, ImpliedBoundTests) {
    CMIP mip;
    Problem p;
    p.cols = {{CMIP::VAR_BINARY, 1, 0, 1}, {CLP::VAR_INTEGER, 1, 0, 10}, {0, 1, 0, 10}};
    testmip::build(p, mip);
    for (int j = 0; j < 3; ++j) {
        EXPECT_FALSE(mip.isVarLbImplied(j));
        EXPECT_FALSE(mip.isVarUbImplied(j));
        mip.m_puVarType[j] |= CLP::VAR_LB_IMPLIED | CLP::VAR_UB_IMPLIED;
    }
    EXPECT_TRUE(mip.isVarLbImplied(0));
    EXPECT_TRUE(mip.isVarUbImplied(0));
    mip.setVarBounds(0, 1, 1);
    EXPECT_FALSE(mip.isVarLbImplied(0));
    EXPECT_TRUE(mip.isVarUbImplied(0));
    EXPECT_FALSE(mip.isVarLbImplied(1));
    EXPECT_FALSE(mip.isVarUbImplied(1));
    EXPECT_TRUE(mip.isVarLbImplied(2));
    EXPECT_TRUE(mip.isVarUbImplied(2));
}

// A process bound to one processor (taskset, a container's cpuset) counts one, whatever the
// machine has online.
TEST(MipObject, ThreadCountFollowsTheAffinityMask) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    int first = -1;
    for (int c = 0; c < CPU_SETSIZE && first < 0; ++c)
        if (CPU_ISSET(c, &before)) first = c;
    ASSERT_GE(first, 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int cores = CMIP::getNumberOfCores();
    CMIP mip;
    const int objectCores = mip.m_iNumberOfCores;
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(cores, 1);
    EXPECT_EQ(objectCores, 1);
}

TEST(MipObject, ThreadCount) {
    EXPECT_EQ(CMIP::coreCountFrom(-1), 1); // sysconf could not tell
    EXPECT_EQ(CMIP::coreCountFrom(0), 1);
    EXPECT_EQ(CMIP::coreCountFrom(12), 12);
    EXPECT_EQ(CMIP::coreCountFrom(static_cast<long>(INT_MAX) + 5), INT_MAX);
    EXPECT_GE(CMIP::getNumberOfCores(), 1);
    EXPECT_EQ(CMIP::cpuQuotaFrom("max 100000\n"), 0);
    EXPECT_EQ(CMIP::cpuQuotaFrom("200000 100000\n"), 2);
    EXPECT_EQ(CMIP::cpuQuotaFrom("150000 100000"), 2);
    EXPECT_EQ(CMIP::cpuQuotaFrom("1000 100000"), 1);
    EXPECT_EQ(CMIP::cpuQuotaFrom(""), 0);
    EXPECT_EQ(CMIP::cpuQuotaFrom("0 100000"), 0);
    EXPECT_EQ(CMIP::cpuQuotaFrom("100000 0"), 0);

    struct Case {
        int cores, asked, threads;
    };
    const Case cases[] = {{8, 0, 8},   {8, -3, 8},  {8, 1000, 8}, {8, 3, 3},   {8, 8, 8},  {64, 60, 48},
                          {64, 0, 48}, {64, 20, 20}, {1, 4, 1},   {0, 4, 1},   {-1, 0, 1}};
    CMIP mip;
    for (const Case& c : cases) {
        mip.m_iNumberOfCores = c.cores;
        mip.setThreadNum(c.asked);
        EXPECT_EQ(mip.m_iThreadNum, c.threads) << c.cores << " cores, asked " << c.asked;
    }
}

TEST(MipObject, ThreadCapBoundsDefaultThreads) {
    CMIP mip;
    EXPECT_EQ(mip.m_iThreadNum, std::min(mip.m_iNumberOfCores, CMIP::THREAD_CAP));
}

TEST(MipObject, CutToleranceOfGeneratedRows) {
    CMIP mip;
    Problem p = testmip::knapsack({1, 2}, {1, 1}, 3, 5, true);
    testmip::buildClosed(p, mip);
    const int base = mip.m_iRowNum;
    EXPECT_EQ(mip.getThisCtrTol(0), mip.m_dCtrTol);
    mip.addCtr(-1, 0u, -CLP::INF, 1.0);
    mip.addCtr(7, 0u, -CLP::INF, 1.0);
    mip.addCtr(-2, CLP::CTR_KEEP, -CLP::INF, 1.0);
    EXPECT_EQ(mip.getThisCtrTol(base), mip.m_dCutTol);
    EXPECT_EQ(mip.getThisCtrTol(base + 1), mip.m_dCtrTol); // the caller's own row
    EXPECT_EQ(mip.getThisCtrTol(base + 2), mip.m_dCtrTol); // a kept row
}

TEST(MipObject, ConstraintToleranceReachesThePool) {
    CMIP before;
    before.setCtrTol(1e-5);
    EXPECT_EQ(before.m_dCtrTol, 1e-5);
    EXPECT_EQ(before.m_pPool, nullptr);

    CMIP mip;
    testmip::buildClosed(testmip::knapsack({1, 2}, {1, 1}, 3, 5, true), mip);
    ASSERT_NE(mip.m_pPool, nullptr);
    EXPECT_EQ(mip.m_pPool->m_dPoolViolTol, mip.m_dPoolTol);
    mip.setCtrTol(2e-5);
    EXPECT_EQ(mip.m_pPool->m_dPoolViolTol, 2e-5);
    mip.m_bUsePool = false;
    mip.setCtrTol(3e-5);
    EXPECT_EQ(mip.m_pPool->m_dPoolViolTol, 2e-5);
}

TEST(MipObject, SearchMemoryOfAPreparedProblem) {
    {
        CMIP mip;
        testmip::buildClosed(testmip::knapsack({3, 2, 4}, {2, 1, 3}, 7, 9, true), mip);
        ASSERT_TRUE(mip.m_uState & CLP::STATE_PREPARED);
        ASSERT_NE(mip.m_pRecord, nullptr);
        EXPECT_EQ(mip.m_pRecord->m_iSolCap, mip.m_iMaxColNum);
        EXPECT_EQ(mip.m_pRecord->m_iSolLen, 0);
        EXPECT_EQ(mip.m_pRecord->m_iSolNum, 0);
        EXPECT_EQ(mip.m_pRecord->m_dRecord, -CLP::INF);
        ASSERT_NE(mip.m_pTree, nullptr);
        EXPECT_EQ(mip.m_pTree->m_iMaxNodeNum, CMIP::MIN_TREE_NODES);
        EXPECT_EQ(mip.m_pTree->m_pMip, &mip);
        ASSERT_NE(mip.m_pPool, nullptr);
        EXPECT_GE(mip.m_pPool->m_iMaxCtrNum, CMIP::MIN_POOL_CTRS);
        EXPECT_NE(mip.m_piFixList, nullptr);
        EXPECT_NE(mip.m_piCtrNext, nullptr);
    }
    {
        // Without generated lines there is no pool; pseudocosts need an objective.
        CMIP mip;
        mip.m_iObjNzNum = 3;
        testmip::buildClosed(testmip::knapsack({3, 2, 4}, {2, 1, 3}, 7, 9, false), mip);
        EXPECT_EQ(mip.m_pPool, nullptr);
        EXPECT_NE(mip.m_pdPseudoCost, nullptr);
        EXPECT_NE(mip.m_puPseudoCount, nullptr);
    }
    EXPECT_EQ(CMIP::treeNodeCapacity(5), 1000);
    EXPECT_EQ(CMIP::treeNodeCapacity(5000), 5000);
    EXPECT_EQ(CMIP::treeNodeCapacity(INT_MAX), 100000);
}

TEST(MipObject, PoolCapacityFromFreeLines) {
    CMIP mip;
    mip.m_uGenFlags = CLP::GEN_ROWS;
    mip.m_iMaxRowNum = 1000;
    mip.m_iRowNum = 400;
    mip.m_iMaxColNum = 90;
    mip.m_iColNum = 10;
    EXPECT_EQ(mip.poolCtrCapacity(), 600);
    mip.m_uGenFlags = CLP::GEN_ROWS | CLP::GEN_COLUMNS;
    EXPECT_EQ(mip.poolCtrCapacity(), 680);
    mip.m_uGenFlags = CLP::GEN_COLUMNS;
    EXPECT_EQ(mip.poolCtrCapacity(), 100); // 80 free columns, raised to the minimum
    mip.m_uGenFlags = 0;
    EXPECT_EQ(mip.poolCtrCapacity(), 0);
    mip.m_uGenFlags = CLP::GEN_ROWS;
    mip.m_bUsePool = false;
    EXPECT_EQ(mip.poolCtrCapacity(), 0);
    mip.m_iMaxEntryNum = 100000;
    mip.m_iEntryNum = 10;
    EXPECT_EQ(mip.poolEntryCapacity(600), 99990);
    EXPECT_EQ(mip.poolEntryCapacity(3000), 150000);
    EXPECT_EQ(mip.poolEntryCapacity(INT_MAX), 50LL * INT_MAX); // formed in 64 bits
    mip.m_iMaxRowNum = mip.m_iRowNum = mip.m_iMaxColNum = mip.m_iColNum = 0; // nothing was allocated
    mip.m_iMaxEntryNum = mip.m_iEntryNum = 0;
}

// Row and column growth keep the used parts of the MIP arrays and leave the memory mutex free.
TEST(MipObject, GrowthKeepsArraysAndReleasesTheMutex) {
    CMIP mip;
    testmip::buildClosed(testmip::knapsack({3, 2, 4}, {2, 1, 3}, 7, 9, true), mip);
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    mip.m_pMemMutex = &mutex;
    for (int i = 0; i < mip.m_iRowNum; ++i) mip.m_piCtrNext[i] = 40 + i;
    for (int k = 0; k < 2 * mip.m_iColNum; ++k) mip.m_pdColWork[k] = 0.5 * k;

    const int rowCap = mip.m_iMaxRowNum;
    while (mip.m_iRowNum < 3 * rowCap + 5) mip.addCtr(-1, 0u, -CLP::INF, 1.0);
    EXPECT_GT(mip.m_iMaxRowNum, rowCap);
    EXPECT_EQ(mip.m_piCtrNext[0], 40);
    EXPECT_EQ(pthread_mutex_trylock(&mutex), 0);
    pthread_mutex_unlock(&mutex);

    const int colCap = mip.m_iMaxColNum;
    const int n0 = mip.m_iColNum;
    while (mip.m_iColNum < colCap + 60) mip.addVar(-1, 0u, 0.0, 0.0, 1.0);
    EXPECT_GT(mip.m_iMaxColNum, colCap);
    for (int k = 0; k < 2 * n0; ++k) EXPECT_EQ(mip.m_pdColWork[k], 0.5 * k);
    EXPECT_EQ(pthread_mutex_trylock(&mutex), 0);
    pthread_mutex_unlock(&mutex);

    // The work arrays have the sizes their contract states (the writes would be caught by ASan).
    const long long lineLen = std::max<long long>(mip.m_iMaxColNum, 2LL * mip.m_iMaxRowNum);
    mip.m_pdLineWork[lineLen - 1] = 1.0;
    mip.m_pdColWork[2LL * mip.m_iMaxColNum - 1] = 1.0;

    const int entryCap = mip.m_iMaxEntryNum;
    mip.reallocMemForEntries(entryCap);
    EXPECT_GT(mip.m_iMaxEntryNum, entryCap);
    EXPECT_EQ(pthread_mutex_trylock(&mutex), 0);
    pthread_mutex_unlock(&mutex);
    mip.m_pMemMutex = nullptr;
    pthread_mutex_destroy(&mutex);
}

TEST(MipObject, CloneCopiesSettingsAndSharesTheSearchObjects) {
    CMIP master("master");
    master.m_iObjNzNum = 2;
    master.m_iBranchRule = 3;
    master.m_dObjDelta = 0.25;
    master.m_iRoundingRule = 4;
    master.m_sCutProp[3].m_iMaxCuts = 77;
    master.m_lTimeLimit = 99;
    master.m_bLocalCuts = true;
    testmip::buildClosed(testmip::knapsack({3, 2, 4}, {2, 1, 3}, 7, 9, true), master);
    {
        std::unique_ptr<CMIP> clone(master.clone(&master, 2));
        EXPECT_EQ(clone->m_iThreadIdx, 2);
        EXPECT_FALSE(clone->m_bIsLp);
        EXPECT_EQ(clone->m_iIntVarNum, 3);
        EXPECT_EQ(clone->m_iBranchRule, 3);
        EXPECT_EQ(clone->m_dObjDelta, 0.25);
        EXPECT_EQ(clone->m_iRoundingRule, 4);
        EXPECT_EQ(clone->m_sCutProp[3].m_iMaxCuts, 77);
        EXPECT_EQ(clone->m_lTimeLimit, 99);
        EXPECT_FALSE(clone->m_bLocalCuts);
        EXPECT_EQ(clone->m_pRecord, master.m_pRecord);
        EXPECT_EQ(clone->m_pTree, master.m_pTree);
        EXPECT_EQ(clone->m_pPool, master.m_pPool);
        EXPECT_EQ(clone->m_piCutStat, master.m_piCutStat);
        EXPECT_EQ(clone->m_pdPseudoCost, master.m_pdPseudoCost);
        EXPECT_NE(clone->m_piFixList, master.m_piFixList);
        EXPECT_NE(clone->m_pdColWork, master.m_pdColWork);
        EXPECT_NE(clone->m_piCtrNext, master.m_piCtrNext);
        EXPECT_EQ(clone->m_iDifficultNodeNum, 0);
    }
    // The clone is gone; the master's shared objects are whole (ASan would catch a double free).
    ASSERT_NE(master.m_pRecord, nullptr);
    master._changeRecord(5.0, 0, nullptr, nullptr);
    EXPECT_EQ(master.m_pRecord->m_iSolNum, 1);
    master.m_piCutStat[3][0] = 1;
    EXPECT_EQ(master.m_pTree->getNumberOfLeaves(), 0);

    // A clone may not claim the master's thread number.
    try {
        CMIP bad(master, 0);
        FAIL() << "thread 0 accepted";
    } catch (CException* e) {
        delete e;
    }
}

TEST(MipObject, StoreAndRestoreObjective) {
    CMIP mip;
    testmip::buildClosed(testmip::knapsack({3, 2, 4}, {2, 1, 3}, 7, 9), mip);
    const std::vector<double> cost(mip.m_pdCost, mip.m_pdCost + mip.m_iColNum);
    ASSERT_TRUE(mip.storeObj());
    EXPECT_EQ(mip.m_pdCostCopy, mip.m_pdColWork);
    for (int j = 0; j < mip.m_iColNum; ++j) mip.m_pdCost[j] = 0.0;
    mip.restoreObj(false);
    for (int j = 0; j < mip.m_iColNum; ++j) EXPECT_EQ(mip.m_pdCost[j], cost[j]);
    EXPECT_EQ(mip.m_pdCostCopy, nullptr);
}

// The saved costs live in the object's own work array: building another problem in the object
// after the costs were saved (and given back, or not) frees that array once, and a later solve
// of the new problem works.
TEST(MipObject, AProblemBuiltAfterSavedCostsReusesTheObject) {
    for (const bool restored : {true, false}) {
        CMIP mip;
        testmip::buildClosed(testmip::knapsack({3, 2, 4}, {2, 1, 3}, 7, 9), mip);
        ASSERT_TRUE(mip.storeObj());
        if (restored) mip.restoreObj(false);
        testmip::buildClosed(testmip::knapsack({1, 1}, {1, 1}, 3, 2), mip);
        EXPECT_NE(mip.m_pdCostCopy, mip.m_pdColWork) << restored;
        mip.optimize(1000);
        EXPECT_NEAR(mip.getObjVal(), 3.0, 1e-9) << restored;
    }
}

TEST(MipObject, HookDefaults) {
    CMIP mip;
    mip.m_uGenFlags |= CMIP::GEN_USER_CUT1 | CMIP::GEN_USER_CUT2;
    EXPECT_FALSE(mip.genCut1(0, nullptr, nullptr));
    EXPECT_EQ(mip.m_uGenFlags & CMIP::GEN_USER_CUT1, 0u);
    EXPECT_FALSE(mip.genCut2(0, nullptr, nullptr));
    EXPECT_EQ(mip.m_uGenFlags & CMIP::GEN_USER_CUT2, 0u);
    EXPECT_TRUE(mip.isFeasible(0, nullptr, nullptr));
    double obj = 1.0;
    EXPECT_FALSE(mip.roundSolution(obj, 0, nullptr, nullptr));
    EXPECT_TRUE(mip.propagate());
    mip.skipSymmetrySearch();
    EXPECT_EQ(mip.m_uPrepFlags & CMIP::PREP_SYMMETRY, 0u);
    mip.setAutoCutPattern(7, 3);
    EXPECT_EQ(mip.m_iCutNodes, 7);
    EXPECT_EQ(mip.m_iCutHeight, 3);
    mip.switchMipInfoMsg(true, false);
    EXPECT_EQ(mip.m_uMsgMask & CMIP::MSG_NO_MIP_ROOT, 0u);
    EXPECT_NE(mip.m_uMsgMask & CMIP::MSG_NO_MIP_TREE, 0u);
}

TEST(MipObject, SwitchingTreeMessagesReachesTheTree) {
    CMIP mip;
    testmip::buildClosed(testmip::knapsack({1}, {1}, 1, 1), mip);
    ASSERT_NE(mip.m_pTree, nullptr);
    mip.beSilent(false);
    mip.switchMipInfoMsg(false, true);
    EXPECT_TRUE(mip.m_pTree->m_bPrintInfo);
    mip.switchMipInfoMsg(false, false);
    EXPECT_FALSE(mip.m_pTree->m_bPrintInfo);
    // A silent object keeps its tree quiet whatever lines are switched on.
    mip.beSilent(true);
    mip.switchMipInfoMsg(false, true);
    EXPECT_FALSE(mip.m_pTree->m_bPrintInfo);
}

TEST(MipObject, ResetEmptiesTheRecord) {
    CMIP mip;
    testmip::buildClosed(testmip::knapsack({3, 2}, {2, 1}, 7, 9), mip);
    double x[2] = {1, 2};
    int hd[2] = {100, 101};
    mip._changeRecord(4.0, 2, x, hd);
    ASSERT_EQ(mip.m_pRecord->m_iSolNum, 1);
    mip.reset();
    EXPECT_EQ(mip.m_pRecord->m_iSolNum, 0);
    EXPECT_EQ(mip.m_pRecord->m_dRecord, -CLP::INF);
}

TEST(MipObject, ProblemSizeText) {
    CMIP mip;
    testmip::build(testmip::knapsack({3, 2, 4}, {2, 1, 3}, 7, 1), mip);
    char buf[128];
    EXPECT_STREQ(mip.getProbStatStr(buf), "Rows - 1, Cols - 3 (Int - 3, Bin - 3), NZs - 3");
}

// A column index outside the columns is refused with the index text, the word of the existing column
// and the counters stay, and the object still solves. The empty object has no column at all.
TEST(MipObject, BadColumnIndicesAreRefused) {
    struct Case {
        const char* text;
        std::function<void(CMIP&)> call;
    };
    const Case cases[] = {
        {"CMIP::setVarPriority: column index out of range", [](CMIP& m) { m.setVarPriority(1, 10); }},
        {"CMIP::setVarPriority: column index out of range", [](CMIP& m) { m.setVarPriority(-1, 5); }},
        {"CMIP::getVarPriority: column index out of range", [](CMIP& m) { m.getVarPriority(INT_MAX); }},
        {"CMIP::incVarPriority: column index out of range", [](CMIP& m) { m.incVarPriority(-2, 1); }},
        {"CMIP::extendVarType: column index out of range", [](CMIP& m) { m.extendVarType(1, CMIP::VAR_BINARY); }},
        {"CMIP::deleteVariable: column index out of range",
         [](CMIP& m) { m.deleteVariable(-1, 0, 0.0, 0, nullptr, nullptr); }},
        {"CLP::setVarBounds: column index out of range", [](CMIP& m) { m.setVarBounds(1, 0, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string expected = std::string(c.text) + CDataException::dataError;
        CMIP empty;
        std::string text;
        try {
            c.call(empty);
        } catch (CDataException* e) {
            text = e->m_cpMsg;
            delete e;
        }
        EXPECT_EQ(text, expected);

        CMIP mip;
        mip.beSilent(true);
        openOneColumn(mip, CLP::VAR_INTEGER, 0, 10);
        mip.setVarPriority(0, 7);
        const unsigned int word = mip.m_puVarType[0];
        const int ints = mip.m_iIntVarNum, bins = mip.m_iBinVarNum;
        text.clear();
        try {
            c.call(mip);
        } catch (CDataException* e) {
            text = e->m_cpMsg;
            delete e;
        }
        EXPECT_EQ(text, expected);
        EXPECT_EQ(mip.m_puVarType[0], word);
        EXPECT_EQ(mip.m_iIntVarNum, ints);
        EXPECT_EQ(mip.m_iBinVarNum, bins);
        mip.closeMatrix();
        mip.optimize();
        ASSERT_TRUE(mip.isSolution());
        EXPECT_NEAR(mip.getObjVal(), 10.0, 1e-9);
    }
}

// max 3 x + y over integers in [0, 10] with 2 x + y <= 4 and y <= 3, where row 0 names x twice
// (x + y + x): the same optimum (x = 2, value 6) as the row written with the coefficient 2, with
// and without preprocessing.
TEST(MipObject, EntriesGivenTwiceAreSummed) {
    for (bool prep : {false, true}) {
        for (bool twice : {true, false}) {
            SCOPED_TRACE(std::string(prep ? "preprocessing" : "no preprocessing") + (twice ? ", x twice" : ""));
            Problem p;
            p.cols = {{CLP::VAR_INTEGER, 3, 0, 10}, {CLP::VAR_INTEGER, 1, 0, 10}};
            if (twice) p.rows.push_back({-CLP::INF, 4, {0, 1, 0}, {1, 1, 1}});
            else p.rows.push_back({-CLP::INF, 4, {0, 1}, {2, 1}});
            p.rows.push_back({-CLP::INF, 3, {1}, {1}});
            CMIP mip;
            mip.beSilent(true);
            if (!prep) mip.preprocOff();
            testmip::build(p, mip);
            mip.closeMatrix();
            mip.optimize();
            ASSERT_TRUE(mip.isSolution());
            EXPECT_NEAR(mip.getObjVal(), 6.0, 1e-9);
        }
    }
}
