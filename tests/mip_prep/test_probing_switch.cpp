// The probing switch of CMIP: with probing off the MIP preprocessing runs every other step and
// probes nothing; the optimum stays. And the object's own time limit, which counts from the start
// of the clock, also bounds probing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmip.h"
#include "mipBuild.h"
#include "mipCheck.h"
#include "mipProblem.h"
#include "mpsMarkers.h"
#include "mpsMipBuild.h"

namespace {

// Counts what the probing rounds report (reports are made only when the object talks) and
// drops every message.
class CountingMip : public CMIP {
public:
    int rounds = 0;
    int fixed = 0;
    int mostProbed = 0; // the most columns one report counts as probed
    // The deadline and the start of the clock that probing ran under, read at its first report.
    long long deadline = CLP::NO_DEADLINE;
    long long start = 0;
    void probingInfo(char*, int round, int probed, int fix, int, int, int) override {
        if (round == 0) {
            deadline = m_lDeadline;
            start = m_lStartTime;
        }
        if (round > 0) ++rounds;
        fixed += fix;
        if (probed > mostProbed) mostProbed = probed;
    }
    void infoMessage(const char*, int) override {}
};

} // namespace

TEST(ProbingSwitch, OffProbesNothingAndKeepsTheOptimum) {
    // MIPLIB3 p0033: probing fixes three binaries in its first round; the optimum is 3089.
    testmps::Problem file;
    std::string err;
    ASSERT_TRUE(testmps::readMip(std::string(ZORVA_TEST_DATA) + "/miplib3/p0033.mps.gz", file, err)) << err;
    const testmip::Problem p = testmps::mipProblemOf(file);
    for (bool on : {true, false}) {
        const char* what = on ? "probing on" : "probing off";
        CountingMip mip;
        EXPECT_TRUE(mip.isProbingOn());
        mip.setProbing(on);
        EXPECT_EQ(mip.isProbingOn(), on);
        testmip::build(p, mip);
        mip.setThreadNum(1);
        mip.closeMatrix();
        if (on) {
            EXPECT_GT(mip.rounds, 0) << what;
            EXPECT_GT(mip.fixed, 0) << what;
        } else {
            EXPECT_EQ(mip.rounds, 0) << what;
            EXPECT_EQ(mip.fixed, 0) << what;
        }
        mip.beSilent(true);
        mip.optimize(60);
        ASSERT_TRUE(mip.isSolutionOptimal()) << what;
        EXPECT_NEAR(mip.getObjVal(), 3089.0, 1e-6) << what;
        std::vector<double> x;
        ASSERT_TRUE(testmip::recordByColumn(mip, static_cast<int>(p.cols.size()), x)) << what;
        EXPECT_EQ(testmip::violation(p, x, 1e-6), "") << what;
    }
}

TEST(ProbingSwitch, TheObjectsTimeLimitBoundsProbing) {
    // A cycle of 1400 binaries with packing rows x_i + x_(i+1) <= 1 under a maximisation with
    // distinct costs: every probe finds implications, so without a limit probing goes through all
    // of them. A limit of an hour sets a deadline that far from the start of the clock, which
    // probing reads and never reaches: it probes as much as without a limit. With a limit of 0
    // seconds set before preparation it stops at the first probe that ends past the deadline, or
    // does not begin when the deadline passed before it, long before.
    constexpr int N = 1400;
    constexpr double COST_STEP = 1e-3;
    constexpr long long FAR_LIMIT = 3600; // seconds
    constexpr long long MS_PER_SECOND = 1000;
    testmip::Problem p;
    p.maximize = true;
    for (int i = 0; i < N; ++i) {
        p.cols.push_back({CMIP::VAR_BINARY, 1.0 + COST_STEP * ((7 * i) % N), 0.0, 1.0});
        p.rows.push_back({-CLP::INF, 1.0, {i, (i + 1) % N}, {1.0, 1.0}});
    }
    enum { UNLIMITED, FAR, ZERO, RUNS };
    int probed[RUNS] = {0, 0, 0};
    for (int run = 0; run < RUNS; ++run) {
        CountingMip mip;
        if (run == FAR) mip.m_lTimeLimit = FAR_LIMIT;
        if (run == ZERO) mip.m_lTimeLimit = 0;
        testmip::build(p, mip);
        mip.setThreadNum(1);
        mip.closeMatrix();
        probed[run] = mip.mostProbed;
        if (run == FAR) {
            // Probing ran under the deadline the limit sets.
            EXPECT_EQ(mip.deadline, mip.start + FAR_LIMIT * MS_PER_SECOND);
        }
    }
    ::testing::Test::RecordProperty("probedWithoutLimit", probed[UNLIMITED]);
    ::testing::Test::RecordProperty("probedWithFarLimit", probed[FAR]);
    ::testing::Test::RecordProperty("probedWithLimit", probed[ZERO]);
    EXPECT_GE(probed[UNLIMITED], N);
    EXPECT_EQ(probed[FAR], probed[UNLIMITED]);
    EXPECT_LT(probed[ZERO], N / 2);
}
