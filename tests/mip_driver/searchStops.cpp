// How the search ends: the time limit, the requested gap (measured one way everywhere, never
// comparing a bound with a percentage), a root that leaves no open node, and the restart rules of
// the root stage.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <sstream>

#include "driverSupport.h"
#include "hardKnapsack.h"
#include "misc.h"

namespace {

constexpr double Z = 1e-9;

TEST(SearchStops, RelativeGapIsMeasuredOneWay) {
    struct Case {
        double r, u, gap;
    };
    const Case cases[] = {
        {100.0, 101.0, 1.0},       // against the positive record
        {-101.0, -100.0, 1.0},     // against the negative bound
        {-1.0, 1.0, CLP::INF},     // both sides of zero: no relative measure
        {0.0, 0.5, CLP::INF},      // record at zero, bound above
        {-0.5, 0.0, CLP::INF},     // bound at zero, record below
        {0.0, 0.0, 0.0},           // met at zero
        {5.0, 5.0 + 1e-12, 0.0},   // met within the tolerance
        {5.0, 4.0, 0.0},           // a bound below the record (the tree is empty)
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(CMIP::relativeGap(c.r, c.u, Z), c.gap) << c.r << " .. " << c.u;
}

TEST(SearchStops, TimeLimitInMillisecondsSaturates) {
    EXPECT_EQ(CMIP::timeLimitMillis(0), 0);
    EXPECT_EQ(CMIP::timeLimitMillis(-3), 0);
    EXPECT_EQ(CMIP::timeLimitMillis(36000000), 36000000000LL);
    EXPECT_EQ(CMIP::timeLimitMillis(LLONG_MAX / 1000), (LLONG_MAX / 1000) * 1000);
    EXPECT_EQ(CMIP::timeLimitMillis(LLONG_MAX / 1000 + 1), LLONG_MAX);
    EXPECT_EQ(CMIP::timeLimitMillis(LLONG_MAX), LLONG_MAX);
}

// A limit of one second on a search that cannot finish: the best record is reported with the
// time-limit state and a finite gap.
TEST(SearchStops, TimeLimitStopsAHardSearchWithItsRecord) {
    CMIP mip;
    testdriver::buildHardKnapsack(mip);
    testdriver::forceThreads(mip, 2);
    const long long start = MISC::getTimeInMlSec();
    ::testing::internal::CaptureStdout();
    mip.optimize(1, 0.0, nullptr);
    // The object is silent: a search of a second prints no progress line.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    const long long took = MISC::getTimeInMlSec() - start;
    RecordProperty("milliseconds", static_cast<int>(took));
    EXPECT_TRUE(mip.timeLimitStop());
    EXPECT_FALSE(mip.isSolutionOptimal());
    EXPECT_FALSE(mip.isInfeasible());
    ASSERT_TRUE(mip.isSolution());
    EXPECT_LE(mip.getObjVal(), testdriver::hardKnapsackOptimum() + 1e-9);
    EXPECT_GT(mip.m_dGap, 0.0);
    EXPECT_LT(mip.m_dGap, 10.0);
    // The bound is the tree's, above the record; the getter reads the one the report gives.
    EXPECT_GT(mip.m_dObjVal, mip.getObjVal());
    EXPECT_DOUBLE_EQ(mip.getObjBound(), mip.m_dObjVal);
    std::ostringstream out;
    mip._solStatistics(out);
    EXPECT_NE(out.str().find("Time limit reached\n"), std::string::npos);
    EXPECT_NE(out.str().find(" - optimality not proven\n     upper-bound: "), std::string::npos);
}

// The requested gap stops the search; the report gives the gap the stop used, below the request.
TEST(SearchStops, RequestedGapStopsTheSearch) {
    CMIP mip;
    testdriver::buildHardKnapsack(mip);
    testdriver::forceThreads(mip, 2);
    mip.optimize(testdriver::NO_TIME_LIMIT, 10.0, nullptr);
    ASSERT_TRUE(mip.isSolution());
    EXPECT_TRUE((mip.m_uState & CMIP::STATE_GAP_REACHED) != 0);
    EXPECT_FALSE(mip.timeLimitStop());
    EXPECT_GE(mip.m_dGap, 0.0);
    EXPECT_LT(mip.m_dGap, 10.0);
    std::ostringstream out;
    mip._solStatistics(out);
    std::ostringstream line;
    line.setf(std::ios::fixed);
    line.precision(4);
    line << "Terminated as the gap, " << mip.m_dGap << ", is within given bound\n";
    EXPECT_NE(out.str().find(line.str()), std::string::npos) << out.str();
}

// Record below zero and bound above: no relative gap exists, so a gap request never stops the
// search (the time limit does), and the reported gap is infinite.
TEST(SearchStops, NoGapStopWhenRecordAndBoundStraddleZero) {
    const double shift = -(testdriver::hardKnapsackOptimum() + 0.2);
    CMIP mip;
    testdriver::buildHardKnapsack(mip, shift);
    testdriver::forceThreads(mip, 2);
    mip.optimize(1, 10.0, nullptr);
    ASSERT_TRUE(mip.isSolution());
    EXPECT_LT(mip.getObjVal(), 0.0);
    EXPECT_GT(mip.m_dObjVal, 0.0);
    EXPECT_TRUE(mip.timeLimitStop());
    EXPECT_FALSE((mip.m_uState & CMIP::STATE_GAP_REACHED) != 0);
    EXPECT_EQ(mip.m_dGap, CLP::INF);
}

// The root decides the problem: no thread starts, one node is counted, the state says optimal or
// infeasible.
TEST(SearchStops, ARootWithoutOpenNodesStartsNoThread) {
    for (bool feasible : {true, false}) {
        SCOPED_TRACE(feasible ? "integral root" : "infeasible relaxation");
        CMIP mip;
        mip.beSilent(true);
        mip.preprocOff();
        mip.setObjSense(true);
        mip.openMatrix(1, 2, 2, false, false, 0, 0, 0);
        mip.addVar(100, CLP::VAR_INTEGER, 2.0, 0.0, 4.0);
        mip.addVar(101, CLP::VAR_INTEGER, 1.0, 0.0, 4.0);
        mip.addCtr(200, 0u, feasible ? -CLP::INF : 9.0, feasible ? 6.0 : CLP::INF);
        mip.addEntry(1.0, 0, 0);
        mip.addEntry(1.0, 0, 1);
        mip.closeMatrix();
        testdriver::forceThreads(mip, 8);
        const int before = testdriver::threadCount();
        mip.optimize(testdriver::NO_TIME_LIMIT, 0.0, nullptr);
        EXPECT_EQ(testdriver::threadCount(), before);
        EXPECT_EQ(mip.m_iNodeNum, 1);
        EXPECT_EQ(mip.isSolution(), feasible);
        EXPECT_EQ(mip.isSolutionOptimal(), feasible);
        EXPECT_EQ(mip.isInfeasible(), !feasible);
        if (feasible) {
            EXPECT_DOUBLE_EQ(mip.getObjVal(), 10.0);
        }
        EXPECT_EQ(mip.m_dGap, feasible ? 0.0 : CLP::INF);
    }
}

// After a finished search the bound getter gives the optimum in the caller's sense and units, read
// as often as wanted: a maximisation with an objective constant and a minimisation, their costs
// scaled by a power of two.
TEST(SearchStops, TheBoundAfterTheSearchIsTheOptimumInTheCallersSense) {
    for (bool maximise : {true, false}) {
        SCOPED_TRACE(maximise ? "maximise" : "minimise");
        const double sign = maximise ? 1.0 : -1.0;
        CMIP mip;
        mip.beSilent(true);
        mip.setObjSense(maximise);
        mip.openMatrix(1, 2, 2, false, false, 0, 0, 0);
        mip.addVar(0, CLP::VAR_INTEGER, sign * 2048.0, 0.0, 4.0);
        mip.addVar(1, CLP::VAR_INTEGER, sign * 1024.0, 0.0, 4.0);
        mip.addCtr(0, 0u, -CLP::INF, 5.5);
        mip.addEntry(2.0, 0, 0);
        mip.addEntry(1.0, 0, 1);
        const double constant = maximise ? 7.0 : 0.0;
        mip.m_dObjConst = constant;
        mip.closeMatrix();
        testdriver::forceThreads(mip, 1);
        mip.optimize(testdriver::NO_TIME_LIMIT, 0.0, nullptr);
        ASSERT_TRUE(mip.isSolutionOptimal());
        // 2x0 + x1 <= 5: the best is 2 * 2048 + 1024 = 5120, plus the constant.
        const double optimum = sign * 5120.0 + constant;
        EXPECT_DOUBLE_EQ(mip.getObjVal(), optimum);
        EXPECT_DOUBLE_EQ(mip.getObjBound(), optimum);
        EXPECT_DOUBLE_EQ(mip.getObjBound(), optimum);
    }
}

// max x0 + y with y >= 1 + x0: an unbounded relaxation decides nothing: the problem is neither solved with a value nor called
// infeasible.
TEST(SearchStops, AnUnboundedRelaxationIsNotCalledInfeasible) {
    CMIP mip;
    mip.beSilent(true);
    mip.preprocOff();
    mip.setObjSense(true);
    mip.openMatrix(1, 2, 2, false, false, 0, 0, 0);
    mip.addVar(100, CLP::VAR_INTEGER, 1.0, 0.0, 3.0);
    mip.addVar(101, 0u, 1.0, 0.0, CLP::VAR_INF);
    mip.addCtr(200, 0u, 1.0, CLP::INF);
    mip.addEntry(-1.0, 0, 0);
    mip.addEntry(1.0, 0, 1);
    mip.closeMatrix();
    mip.optimize(testdriver::NO_TIME_LIMIT, 0.0, nullptr);
    EXPECT_FALSE(mip.isSolution());
    EXPECT_FALSE(mip.isInfeasible());
    std::ostringstream out;
    mip._solStatistics(out);
    // The report says what the solution file says: unbounded, never infeasible.
    EXPECT_NE(out.str().find("\nThis problem is unbounded or infeasible: its LP relaxation is unbounded\n"),
              std::string::npos)
        << out.str();
    EXPECT_EQ(out.str().find("This problem is infeasible"), std::string::npos) << out.str();
}

CMIP::structRootProgress fastRoot() {
    CMIP::structRootProgress p{};
    p.rootMs = 1500;
    p.addedRows = 50;
    p.prepOn = true;
    p.binaries = 20;
    p.entriesBefore = 900;
    p.entriesAfter = 1000;
    p.columnsBefore = 500;
    p.zBefore = 100.0;
    p.zAfter = 99.0;
    p.prepFixed = 0;
    p.rootFixed = 0;
    p.hasRecord = false;
    p.record = -CLP::INF;
    p.zeroTol = 1e-9;
    p.ctrTol = 1e-6;
    return p;
}

TEST(SearchStops, RestartDecisionsAfterTheFirstRoot) {
    // Budgets by root time.
    EXPECT_EQ(CMIP::maxRestarts(1500), 12);
    EXPECT_EQ(CMIP::maxRestarts(1999), 12);
    EXPECT_EQ(CMIP::maxRestarts(3000), 6);
    EXPECT_EQ(CMIP::maxRestarts(4999), 6);
    EXPECT_EQ(CMIP::maxRestarts(6000), 1);

    CMIP::structRootProgress p = fastRoot();
    EXPECT_TRUE(CMIP::restartAfterRoot(p)); // 1500 ms, 50 rows
    p.rootMs = 3000;
    EXPECT_TRUE(CMIP::restartAfterRoot(p));
    p.rootMs = 6000; // 50 rows no longer suffice on their own, nothing else pays
    EXPECT_FALSE(CMIP::restartAfterRoot(p));
    p.addedRows = 150;
    EXPECT_TRUE(CMIP::restartAfterRoot(p));

    // Never without rows, preprocessing or binaries.
    for (int k = 0; k < 3; ++k) {
        p = fastRoot();
        if (k == 0) p.addedRows = 0;
        if (k == 1) p.prepOn = false;
        if (k == 2) p.binaries = 0;
        EXPECT_FALSE(CMIP::restartAfterRoot(p)) << k;
    }
    // A large problem that the root grew much, with the LP value nearly unmoved: no restart.
    p = fastRoot();
    p.entriesBefore = 20000;
    p.entriesAfter = 30000;
    EXPECT_FALSE(CMIP::restartAfterRoot(p));

    // 12 seconds of root time and 40 fixings from preprocessing: no restart.
    p = fastRoot();
    p.rootMs = 12000;
    p.prepFixed = 40;
    p.addedRows = 500;
    EXPECT_FALSE(CMIP::restartAfterRoot(p));
    p.prepFixed = 60; // enough fixings: the rows pay
    EXPECT_TRUE(CMIP::restartAfterRoot(p));

    // The common test in the 10..30 s band: fixings, a close record, a sign change, a big move.
    p = fastRoot();
    p.rootMs = 20000;
    p.prepFixed = 60;
    p.addedRows = 50;
    EXPECT_TRUE(CMIP::restartAfterRoot(p)); // 60 fixings > 20
    p.prepFixed = 51;
    p.columnsBefore = 10000;
    EXPECT_TRUE(CMIP::restartAfterRoot(p)); // still more than 20
    // Beyond 90 seconds nothing restarts.
    p.rootMs = 95000;
    p.prepFixed = 1000;
    p.addedRows = 500;
    EXPECT_FALSE(CMIP::restartAfterRoot(p));
    p.rootMs = 70000;
    EXPECT_TRUE(CMIP::restartAfterRoot(p));

    // Further restarts pay by removed binaries or by the LP move.
    EXPECT_TRUE(CMIP::restartPays(1000, 1050, 1, 0.0, 1.0, 0));
    EXPECT_FALSE(CMIP::restartPays(1000, 1050, 0, 0.01, 1.0, 0));
    EXPECT_TRUE(CMIP::restartPays(1000, 1050, 0, 0.02, 1.0, 0));
    EXPECT_FALSE(CMIP::restartPays(1000, 1200, 5, 0.05, 1.0, 0)); // grown: needs more
    EXPECT_TRUE(CMIP::restartPays(1000, 1200, 11, 0.0, 1.0, 0));
    EXPECT_TRUE(CMIP::restartPays(1000, 1050, 0, 101.0 * 4, 1e9, 2)); // unscaled move above 100
}

} // namespace
