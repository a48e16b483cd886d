// The threaded stage of the search: clones made in order on the master, lock pointers cleared after
// the search, and failures on workers, in clone construction and in the solution file written by
// a worker, each ending optimize with the exception on the caller's thread, every thread joined and
// nothing leaked (the sanitizer builds check the last point).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "driverSupport.h"
#include "hardKnapsack.h"
#include "tree.h"

namespace {

constexpr long long SHORT_LIMIT = 5; // seconds: the failures below happen long before

// Live objects of the test class, to see that the clones are gone.
std::atomic<int> g_live{0};

// A solver whose hooks fail on request: startBranching on thread `failThread` at its `failAfter`-th
// call, or the clone of thread `failClone`. It records the clone calls.
class FailingMip : public CMIP {
public:
    int failThread = -1;
    int failAfter = 1;
    int failClone = -1;
    std::vector<int>* cloneCalls = nullptr;
    std::vector<int>* cloneCallers = nullptr;
    int branchings = 0;

    FailingMip() { ++g_live; }
    FailingMip(const FailingMip& src, int k)
        : CMIP(src, k), failThread(src.failThread), failAfter(src.failAfter), failClone(src.failClone) {
        ++g_live;
    }
    ~FailingMip() override { --g_live; }

    CMIP* clone(const CMIP* src, int k) override {
        if (cloneCalls != nullptr) cloneCalls->push_back(k);
        if (cloneCallers != nullptr) cloneCallers->push_back(m_iThreadIdx);
        if (k == failClone) throw new CMemoryException("forced clone failure");
        return new FailingMip(*static_cast<const FailingMip*>(src), k);
    }
    int startBranching(int height) override {
        if (m_iThreadIdx == failThread && ++branchings >= failAfter) throw new CDataException("forced worker failure");
        return CMIP::startBranching(height);
    }
};

void expectSearchStateCleared(CMIP& mip) {
    EXPECT_EQ(mip.m_pCutStatLock, nullptr);
    EXPECT_EQ(mip.m_pPseudoCostLock, nullptr);
    EXPECT_EQ(mip.m_pMemMutex, nullptr);
    EXPECT_EQ(mip.m_pSearchStop, nullptr);
    ASSERT_NE(mip.m_pRecord, nullptr);
    EXPECT_EQ(mip.m_pRecord->m_pRecordLock, nullptr);
    EXPECT_EQ(mip.m_pTree->m_pMemMutex, nullptr);
    EXPECT_EQ(mip.m_pTree->m_pMip, &mip);
}

// Runs optimize and returns the text of the CException it raised ("" when none).
std::string optimizeFailure(CMIP& mip, long long limit, const char* file = nullptr) {
    try {
        mip.optimize(limit, 0.0, file);
    } catch (CException* e) {
        std::string text = e->m_cpMsg;
        delete e;
        return text;
    }
    return std::string();
}

TEST(SearchThreads, ClonesAreMadeInOrderOnTheMasterAndTheSearchLeavesNoLock) {
    std::vector<int> calls, callers;
    {
        FailingMip mip;
        mip.cloneCalls = &calls;
        mip.cloneCallers = &callers;
        testdriver::buildHardKnapsack(mip);
        testdriver::forceThreads(mip, 4);
        const int before = testdriver::threadCount();
        mip.optimize(1, 0.0, nullptr);
        EXPECT_EQ(testdriver::threadCount(), before);
        EXPECT_TRUE(mip.timeLimitStop());
        EXPECT_TRUE(mip.isSolution());
        EXPECT_LE(mip.getObjVal(), testdriver::hardKnapsackOptimum() + 1e-9);
        expectSearchStateCleared(mip);
        EXPECT_EQ(g_live.load(), 1);
    }
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(callers, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(g_live.load(), 0);
}

// A worker that throws stops the whole search; the caller receives that exception.
TEST(SearchThreads, AWorkerFailureReachesTheCallerAfterEveryThreadIsJoined) {
    struct Case {
        int threads;
        int failThread;
    };
    for (const Case c : {Case{4, 2}, Case{4, 0}, Case{1, 0}, Case{8, 7}}) {
        SCOPED_TRACE(::testing::Message() << c.threads << " threads, failure on thread " << c.failThread);
        FailingMip mip;
        mip.failThread = c.failThread;
        mip.failAfter = 3;
        testdriver::buildHardKnapsack(mip);
        testdriver::forceThreads(mip, c.threads);
        const int before = testdriver::threadCount();
        EXPECT_NE(optimizeFailure(mip, SHORT_LIMIT).find("forced worker failure"), std::string::npos);
        EXPECT_EQ(testdriver::threadCount(), before);
        EXPECT_EQ(g_live.load(), 1);
        expectSearchStateCleared(mip);
        // The abandoned search leaves an empty tree behind.
        EXPECT_EQ(mip.m_pTree->getNumberOfLeaves(), 0);
    }
    EXPECT_EQ(g_live.load(), 0);
}

TEST(SearchThreads, AFailedCloneEndsTheSearchBeforeAnyThreadRuns) {
    std::vector<int> calls;
    FailingMip mip;
    mip.failClone = 2;
    mip.cloneCalls = &calls;
    testdriver::buildHardKnapsack(mip);
    testdriver::forceThreads(mip, 4);
    const int before = testdriver::threadCount();
    EXPECT_NE(optimizeFailure(mip, SHORT_LIMIT).find("forced clone failure"), std::string::npos);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    EXPECT_EQ(testdriver::threadCount(), before);
    EXPECT_EQ(g_live.load(), 1); // clone 1 was deleted again
    expectSearchStateCleared(mip);
}

// The record found by a worker is written to a file that cannot be opened: the write fails under
// the record lock, which is released, and the failure reaches the caller.
TEST(SearchThreads, AnUnwritableSolutionFileFailsTheSearchWithoutHanging) {
    for (int threads : {1, 4}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        CMIP mip;
        testdriver::buildHardKnapsack(mip);
        testdriver::forceThreads(mip, threads);
        const int before = testdriver::threadCount();
        const std::string text = optimizeFailure(mip, SHORT_LIMIT, "no-such-directory/hard.sol");
        EXPECT_NE(text.find("CMIP::printSolution"), std::string::npos) << text;
        EXPECT_NE(text.find("no-such-directory/hard.sol"), std::string::npos) << text;
        EXPECT_EQ(testdriver::threadCount(), before);
        expectSearchStateCleared(mip);
    }
}

// One thread: the search runs on the caller's thread alone, with the locks set up and torn down.
TEST(SearchThreads, OneThreadSearchesOnTheCallersThread) {
    FailingMip mip;
    std::vector<int> calls;
    mip.cloneCalls = &calls;
    testdriver::buildHardKnapsack(mip, 0.0, 12);
    testdriver::forceThreads(mip, 1);
    mip.optimize(testdriver::NO_TIME_LIMIT, 0.0, nullptr);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(mip.isSolutionOptimal());
    EXPECT_NEAR(mip.getObjVal(), testdriver::hardKnapsackOptimum(0.0, 12), 1e-9);
    EXPECT_GT(mip.m_iNodeNum, 1);
    expectSearchStateCleared(mip);
}

} // namespace
