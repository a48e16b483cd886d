// The time limit of optimize and what optimize needs: the limit holds from the root relaxation on
// (every simplex run of the solve ends at the deadline), a search stopped by it never reads as
// optimal, optimize without arguments keeps to the object's own limit, and optimize on a problem
// that is not closed says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "cmip.h"
#include "driverSupport.h"
#include "mipBuild.h"
#include "misc.h"
#include "mpsMarkers.h"
#include "tree.h"

namespace {

constexpr long long SHORT_LIMIT = 1; // seconds
// Slack of the wall-time assertions over the limit, generous for a loaded machine running under
// sanitizers; the limit itself is kept within about a second (the measured time is recorded).
constexpr long long LIMIT_SLACK = 5;
constexpr long long MS_PER_SECOND = 1000;
// A search that does not return within this many seconds fails its test.
constexpr unsigned int HANG_SECONDS = 120;

// Milliseconds since the object's preparation began, the moment its time limit counts from.
long long sincePreparation(const CMIP& mip) { return MISC::getTimeInMlSec() - mip.m_lStartTime; }

// max sum c x, sum a x <= b, x integer in [0, 3]: a knapsack that needs a few branch nodes.
testmip::Problem branchingKnapsack() {
    return testmip::knapsack({11, 13, 17, 19, 23, 29, 31, 37}, {7, 9, 12, 14, 17, 21, 23, 27}, 100.0, 3.0);
}

// max c x, A x <= b, x integer in [0, 3], with three rows of small integer data; variant v shifts
// the data, so that the variants meet the deadline in different states of their LPs (some with
// bound rows in the partition).
testmip::Problem rowsKnapsack(int v) {
    constexpr int ROWS = 3, COLS = 8;
    testmip::Problem p;
    for (int j = 0; j < COLS; ++j) p.cols.push_back({CLP::VAR_INTEGER, 5.0 + (13 * j + v) % 23, 0.0, 3.0});
    for (int i = 0; i < ROWS; ++i) {
        testmip::Row r{-CLP::INF, 40.0 + 7 * i, {}, {}};
        for (int j = 0; j < COLS; ++j) {
            r.col.push_back(j);
            r.val.push_back(1 + (7 * i + 11 * j + 3 * i * j + v) % 17);
        }
        p.rows.push_back(r);
    }
    return p;
}

TEST(TimeLimits, DeadlineOfALimit) {
    EXPECT_EQ(CMIP::deadlineOf(5000, 3), 8000);
    EXPECT_EQ(CMIP::deadlineOf(5000, 0), 5000);   // no time at all: passed at once
    EXPECT_EQ(CMIP::deadlineOf(5000, -2), 5000);
    EXPECT_EQ(CMIP::deadlineOf(5000, LLONG_MAX), CLP::NO_DEADLINE); // beyond the clock: none
    EXPECT_EQ(CMIP::deadlineOf(LLONG_MAX - 10, 1), CLP::NO_DEADLINE);
}

// A limit of one second on dano3mip, whose root relaxation alone takes many seconds: the solve ends
// soon after the limit with a time stop, never an optimum or an infeasibility.
TEST(TimeLimits, TheLimitHoldsFromTheRootRelaxationOn) {
    testmps::Problem p;
    std::string err;
    ASSERT_TRUE(testmps::readMip(std::string(ZORVA_TEST_DATA) + "/miplib3/dano3mip.mps.gz", p, err)) << err;
    const testdriver::HangGuard guard(HANG_SECONDS);
    CMIP mip;
    mip.beSilent(true);
    mip.preprocOff();
    testdriver::buildMip(p, mip);
    testdriver::forceThreads(mip, 2);
    mip.optimize(SHORT_LIMIT, 0.0, nullptr);
    const long long took = sincePreparation(mip);
    RecordProperty("milliseconds", static_cast<int>(took));
    EXPECT_LT(took, (SHORT_LIMIT + LIMIT_SLACK) * MS_PER_SECOND);
    EXPECT_TRUE(mip.timeLimitStop());
    EXPECT_FALSE(mip.isSolutionOptimal());
    EXPECT_FALSE(mip.isInfeasible());
}

// The node LPs of a badly scaled MIP refactorise at every pivot: they end with a status instead of
// looping, and the search keeps its limit.
TEST(TimeLimits, TheLimitHoldsWhenNodeLpsOnlyRefactorise) {
    const testdriver::HangGuard guard(HANG_SECONDS);
    CMIP mip;
    mip.beSilent(true);
    testmip::build(testmip::badlyScaled(), mip);
    mip.closeMatrix();
    ASSERT_TRUE(mip.m_uState & CLP::STATE_PREPARED);
    testdriver::forceThreads(mip, 1);
    mip.optimize(SHORT_LIMIT, 0.0, nullptr);
    const long long took = sincePreparation(mip);
    RecordProperty("milliseconds", static_cast<int>(took));
    EXPECT_LT(took, (SHORT_LIMIT + LIMIT_SLACK) * MS_PER_SECOND);
    EXPECT_FALSE(mip.isSolutionOptimal() && mip.timeLimitStop());
}

// A search object whose deadline passes when it branches the first time: every child LP after that
// is cut short at its first pivot.
class DeadlineAtFirstBranching : public CMIP {
public:
    int startBranching(int height) override {
        const int children = CMIP::startBranching(height);
        m_lDeadline = MISC::getTimeInMlSec() - 1;
        return children;
    }
};

// Children whose LPs the deadline cuts short stay open under their parent's bound: the search ends
// as a time stop whose bound still holds the optimum (found by enumeration), never as optimal.
TEST(TimeLimits, NodesCutShortByTheDeadlineStayOpen) {
    constexpr int VARIANTS = 12;
    for (int v = 0; v < VARIANTS; ++v) {
        SCOPED_TRACE("variant " + std::to_string(v));
        const testmip::Problem p = rowsKnapsack(v);
        const double optimum = testmip::enumeratedOptimum(p);
        DeadlineAtFirstBranching mip;
        testmip::buildClosed(p, mip);
        testdriver::forceThreads(mip, 1);
        try {
            mip.optimize(testdriver::NO_TIME_LIMIT, 0.0, nullptr);
        } catch (CException* e) {
            ADD_FAILURE() << e->m_cpMsg;
            delete e;
            continue;
        }
        EXPECT_TRUE(mip.timeLimitStop());
        EXPECT_FALSE(mip.isSolutionOptimal());
        EXPECT_FALSE(mip.isInfeasible());
        EXPECT_GT(mip.m_pTree->getNumberOfLeaves(), 0);
        EXPECT_GE(mip.m_dObjVal, optimum - 1e-9); // the bound, in the caller's (maximisation) sense
        if (mip.isSolution()) {
            EXPECT_LE(mip.getObjVal(), optimum + 1e-9);
        }
    }
}

// Without arguments optimize keeps to the object's own limit (no limit in practice), called on the
// CMIP or through the CLP interface: the search runs to its end.
TEST(TimeLimits, OptimizeWithoutArgumentsSearchesToTheEnd) {
    const double optimum = testmip::enumeratedOptimum(branchingKnapsack());
    for (bool throughBase : {false, true}) {
        SCOPED_TRACE(throughBase ? "CLP::optimize()" : "CMIP::optimize()");
        CMIP mip;
        testmip::buildClosed(branchingKnapsack(), mip);
        if (throughBase) static_cast<CLP&>(mip).optimize();
        else mip.optimize();
        EXPECT_GT(mip.m_iNodeNum, 1); // the problem needs branching
        EXPECT_TRUE(mip.isSolutionOptimal());
        EXPECT_FALSE(mip.timeLimitStop());
        EXPECT_NEAR(mip.getObjVal(), optimum, 1e-9);
    }
}

// A limit of 0 leaves no time for a search: what the solve reached before it noticed is either a
// finished search (optimal, with the right value) or a stopped one, never both.
TEST(TimeLimits, ALimitOfZeroIsNeverBothOptimalAndStopped) {
    for (bool rootDecides : {true, false}) {
        SCOPED_TRACE(rootDecides ? "integral root" : "knapsack that needs branching");
        CMIP mip;
        // max 2 x0 + x1, x0 + x1 <= 6, x in [0, 4]: the relaxation's optimum (4, 2) is integral.
        testmip::buildClosed(rootDecides ? testmip::knapsack({2, 1}, {1, 1}, 6.0, 4.0) : branchingKnapsack(), mip);
        // The limit of 0 has passed for certain when the solve begins.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        mip.optimize(0, 0.0, nullptr);
        EXPECT_FALSE(mip.isSolutionOptimal() && mip.timeLimitStop());
        EXPECT_FALSE(mip.isInfeasible());
        if (mip.isSolutionOptimal()) {
            EXPECT_DOUBLE_EQ(mip.getObjVal(), rootDecides ? 10.0 : testmip::enumeratedOptimum(branchingKnapsack()));
        }
    }
}

// optimize on a problem that was never closed says what is missing; it neither solves nor reports.
TEST(TimeLimits, OptimizeBeforeClosingSaysWhatIsMissing) {
    for (bool opened : {false, true}) {
        SCOPED_TRACE(opened ? "built, not closed" : "never opened");
        CMIP mip;
        mip.beSilent(true);
        if (opened) testmip::build(branchingKnapsack(), mip);
        std::string text;
        try {
            mip.optimize(testdriver::NO_TIME_LIMIT, 0.0, nullptr);
        } catch (CDataException* e) {
            text = e->m_cpMsg;
            delete e;
        }
        EXPECT_EQ(text.rfind("CMIP::optimize: the problem is not closed (call closeMatrix first)", 0), 0u) << text;
        EXPECT_FALSE(mip.m_uState & CLP::STATE_SOLVED);
    }
}

} // namespace
