// The guards of the search against a state it should never meet, which a damaged state file could
// otherwise bring about: a thread that waits for a node keeps to the time limit even when the node
// in process is never finished, and the walks over the constraint-kind lists stop on a cycle
// with a CDataException instead of running without end.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "cmip.h"
#include "mipBuild.h"
#include "misc.h"
#include "stateFileSupport.h"
#include "tree.h"

namespace {

// Seconds after which the watchdog of the wait test finishes the node itself.
constexpr int kWatchdogSeconds = 20;

// Three binary columns in an SOS1 row, an SOS2 row over the same columns, and a row that keeps the
// problem from being decided without a search.
testmip::Problem sosProblem() {
    testmip::Problem p;
    p.maximize = true;
    for (double c : {3.0, 2.0, 4.0}) p.cols.push_back({CMIP::VAR_BINARY | CLP::VAR_INTEGER, c, 0.0, 1.0});
    testmip::Row sos1{-CLP::INF, 1.0, {0, 1, 2}, {1.0, 2.0, 3.0}, CMIP::CTR_SOS1};
    testmip::Row sos2{-CLP::INF, 2.0, {0, 1, 2}, {1.0, 1.0, 1.0}, CMIP::CTR_SOS2};
    testmip::Row knap{-CLP::INF, 2.5, {0, 1, 2}, {1.5, 1.0, 2.0}, 0};
    p.rows = {sos1, sos2, knap};
    return p;
}

// A search whose only node is in process and whose tree has no open leaf: the thread that asks
// for a node waits for the node to be finished. Past the time limit it stops waiting and reports
// the limit. A watchdog finishes the node if the wait does not end, so that a failure shows as a
// failure and not as a test that hangs.
TEST(SearchGuards, WaitForANodeKeepsToTheTimeLimit) {
    CMIP mip("wait");
    testmip::buildClosed(sosProblem(), mip);
    ASSERT_NE(mip.m_pTree, nullptr);
    CTree& tree = *mip.m_pTree;
    int height = 0;
    const int root = tree.getFreeNode(CTree::NONE, height);
    ASSERT_TRUE(tree.addNode(&mip, root, CTree::NONE, mip.m_iColNum, mip.m_iRowNum, 0.0, 0, 0, nullptr, 0, nullptr, 0,
                             nullptr, 0, nullptr, true));
    ASSERT_EQ(tree.getMaxCostLeaf(0, height), root);
    ASSERT_EQ(tree.getNumberOfLeaves(), 0);
    mip.m_lTimeLimit = 1;
    mip.m_lStartTime = MISC::getTimeInMlSec() - 2000; // the limit has passed

    std::mutex guard;
    std::condition_variable cv;
    bool done = false, rescued = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(guard);
        if (cv.wait_for(lock, std::chrono::seconds(kWatchdogSeconds), [&] { return done; })) return;
        rescued = true;
        double cutoff = 0.0;
        tree.freeNode(&mip, root, cutoff);
    });
    const int node = mip.getNode(height);
    {
        std::lock_guard<std::mutex> lock(guard);
        done = true;
    }
    cv.notify_all();
    watchdog.join();
    EXPECT_FALSE(rescued) << "the wait ended only when the node was finished";
    EXPECT_EQ(node, CTree::SEARCH_FINISHED);
    EXPECT_TRUE(mip.m_uState & CMIP::STATE_TIME_LIMIT);
}

// Each walk over a kind list meets a list that runs into a cycle (a row whose next row is itself)
// and throws, naming itself.
TEST(SearchGuards, KindListWalksStopOnACycle) {
    const struct {
        const char* where;
        int CMIP::*head;
        int row;
    } walks[] = {
        {"CMIP::SOS1_Branching", &CMIP::m_iSOS1List, 0},
        {"CMIP::SOS2_Branching", &CMIP::m_iSOS2List, 1},
        {"CMIP::parityCuts", &CMIP::m_iParityList, 2},
    };
    for (const auto& w : walks) {
        SCOPED_TRACE(w.where);
        CMIP mip("cycle");
        testmip::buildClosed(sosProblem(), mip);
        mip.*(w.head) = w.row;
        mip.m_piCtrNext[w.row] = w.row;
        char kind = 0;
        const std::string text = teststate::thrownText(
            [&] {
                int row = -1, split = -1;
                if (w.head == &CMIP::m_iSOS1List) mip.SOS1_Branching(row, split);
                else if (w.head == &CMIP::m_iSOS2List) mip.SOS2_Branching(split);
                else mip.parityCuts();
            },
            kind);
        EXPECT_EQ(kind, 'D');
        EXPECT_EQ(text.rfind(std::string(w.where) + ": a constraint-kind list does not end", 0), 0u) << text;
    }
}

} // namespace
