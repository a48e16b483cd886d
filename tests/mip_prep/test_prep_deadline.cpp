// Preparation under the time limit: the clock of a CMIP runs from startClock (or from the start
// of preparation), the limit bounds preprocessing, and a preprocessing that the deadline stopped
// at any point leaves a sound problem. The clock is never read for a figure here: the deadline is
// moved into the past at a chosen message of the preparation, as if the clock ran out just there.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "cmip.h"
#include "envCount.h"
#include "mipBuild.h"
#include "mipCheck.h"
#include "mipProblem.h"
#include "misc.h"
#include "mpsMarkers.h"
#include "mpsMipBuild.h"
#include "randomMip.h"

namespace {

// A moment long gone: a deadline set to it has passed.
constexpr long long PAST = 1;
// A stop point beyond every message of a preparation: the clock never runs out.
constexpr int NEVER = -1;
constexpr long long SOLVE_SECONDS = 60;
constexpr double TOL = 1e-6;

// Counts the messages of the preparation (every text and every probing report) and moves the
// deadline into the past at message number stopAt; drops the texts.
class ClockStopMip : public CMIP {
public:
    explicit ClockStopMip(int stop) : stopAt(stop) {}
    int stopAt;
    int messages = 0;
    int probingRounds = 0; // probing reports of a finished round
    bool stopped = false;
    void infoMessage(const char*, int) override { tick(); }
    void probingInfo(char*, int round, int, int, int, int, int) override {
        if (round > 0) ++probingRounds;
        tick();
    }

private:
    void tick() {
        if (messages++ == stopAt && (m_uState & STATE_CLOSED) && !(m_uState & STATE_PREPARED)) {
            m_lDeadline = PAST;
            stopped = true;
        }
    }
};

testmip::Problem miplib(const char* name) {
    testmps::Problem file;
    std::string err;
    const std::string path = std::string(ZORVA_TEST_DATA) + "/miplib3/" + name + ".mps.gz";
    EXPECT_TRUE(testmps::readMip(path, file, err)) << err;
    return testmps::mipProblemOf(file);
}

// Prepares p with the clock running out at message stopAt, then searches with a fresh limit.
// Returns the messages of the preparation; fills what the search found.
int prepareStoppedAndSolve(const testmip::Problem& p, int stopAt, testmip::SearchOutcome& out, bool& stopped) {
    ClockStopMip mip(stopAt);
    testmip::build(p, mip);
    mip.setThreadNum(1);
    mip.closeMatrix();
    const int messages = mip.messages;
    stopped = mip.stopped;
    mip.beSilent(true);
    mip.optimize(SOLVE_SECONDS);
    out.optimal = mip.isSolutionOptimal();
    out.value = out.optimal ? mip.getObjVal() : 0.0;
    std::vector<double> x;
    if (out.optimal && mip.isSolution()) {
        if (testmip::recordByColumn(mip, static_cast<int>(p.cols.size()), x))
            out.violation = testmip::violation(p, x, TOL);
        else
            out.violation = "the record misses a column";
    }
    return messages;
}

} // namespace

TEST(PrepDeadline, APreparationPastItsDeadlineProbesNothing) {
    // MIPLIB3 p0033: probing runs rounds when the clock allows it; once the deadline has passed at
    // the first message of preprocessing, no probing round runs at all.
    const testmip::Problem p = miplib("p0033");
    for (int stopAt : {NEVER, 0}) {
        ClockStopMip mip(stopAt);
        testmip::build(p, mip);
        mip.setThreadNum(1);
        mip.closeMatrix();
        if (stopAt == NEVER) EXPECT_GT(mip.probingRounds, 0);
        else EXPECT_EQ(mip.probingRounds, 0);
        EXPECT_EQ(mip.m_lDeadline, CLP::NO_DEADLINE) << "the preparation's deadline outlives it";
    }
}

TEST(PrepDeadline, StoppedAtAnyMessageTheProblemStaysSound) {
    // The clock runs out at each message of the preparation in turn (before the reductions, at the
    // start of probing, after a probing round, before the symmetry search, ...); a search with a
    // new limit then finds the known optimum, with a record that keeps every row of the problem.
    struct Case {
        const char* name;
        double optimum;
    };
    for (const Case& c : {Case{"p0033", 3089.0}, Case{"lseu", 1120.0}}) {
        const testmip::Problem p = miplib(c.name);
        testmip::SearchOutcome full;
        bool stopped = false;
        const int messages = prepareStoppedAndSolve(p, NEVER, full, stopped);
        ASSERT_GT(messages, 2) << c.name;
        for (int stopAt = 0; stopAt < messages; ++stopAt) {
            testmip::SearchOutcome out;
            prepareStoppedAndSolve(p, stopAt, out, stopped);
            EXPECT_TRUE(stopped) << c.name << " stop " << stopAt;
            ASSERT_TRUE(out.optimal) << c.name << " stop " << stopAt;
            EXPECT_NEAR(out.value, c.optimum, TOL * std::fabs(c.optimum)) << c.name << " stop " << stopAt;
            EXPECT_EQ(out.violation, "") << c.name << " stop " << stopAt;
        }
    }
}

TEST(PrepDeadline, StoppedRandomMipsMatchEnumeration) {
    // Small random MIPs stopped at each message of their preparation against enumeration.
    const int count = testenv::count("ZORVA_PREP_DEADLINE_MIPS", 30);
    std::mt19937 rng(20261218u);
    testmip::Shape shape;
    shape.maxIntCols = 8;
    shape.maxRows = 6;
    shape.maxPoints = 4096;
    for (int k = 0; k < count; ++k) {
        const testmip::Problem p =
            (k % 2 == 0) ? testmip::randomMip(rng, shape) : testmip::randomFractionalMip(rng, shape);
        const double best = testmip::enumeratedOptimum(p);
        if (std::fabs(best) >= CLP::INF) continue; // infeasible: the solve's claims are checked elsewhere
        testmip::SearchOutcome full;
        bool stopped = false;
        const int messages = prepareStoppedAndSolve(p, NEVER, full, stopped);
        for (int stopAt = 0; stopAt < messages; ++stopAt) {
            testmip::SearchOutcome out;
            prepareStoppedAndSolve(p, stopAt, out, stopped);
            ASSERT_TRUE(out.optimal) << "problem " << k << " stop " << stopAt << "\n" << testmip::describe(p);
            EXPECT_NEAR(out.value, best, TOL * std::max(1.0, std::fabs(best)))
                << "problem " << k << " stop " << stopAt << "\n" << testmip::describe(p);
            EXPECT_EQ(out.violation, "") << "problem " << k << " stop " << stopAt;
        }
    }
}

TEST(PrepDeadline, TheSearchEndsAtTheLimitWithoutAClaim) {
    // With its own limit of 0 seconds the object's deadline passes during preparation; optimize
    // then ends in the time-limit state and claims neither an optimum nor infeasibility.
    const testmip::Problem p = miplib("p0033");
    ClockStopMip mip(0);
    mip.m_lTimeLimit = 0;
    testmip::build(p, mip);
    mip.setThreadNum(1);
    mip.closeMatrix();
    ASSERT_TRUE(mip.m_uState & CMIP::STATE_PREPARED);
    mip.beSilent(true);
    mip.optimize();
    EXPECT_TRUE(mip.timeLimitStop());
    EXPECT_FALSE(mip.isSolutionOptimal());
    EXPECT_FALSE(mip.m_uState & CMIP::STATE_INFEASIBLE);
}

TEST(PrepDeadline, StartClockIsKeptByThePreparation) {
    // The clock started before the problem was built is the one preparation keeps (the time of
    // building counts); without startClock preparation starts the clock itself.
    const testmip::Problem p = miplib("p0033");
    for (bool early : {true, false}) {
        ClockStopMip mip(NEVER);
        mip.beSilent(true);
        const long long before = MISC::getTimeInMlSec();
        if (early) {
            mip.startClock();
            mip.m_lStartTime -= 1000; // as if reading the file had taken a second
        }
        const long long clock = mip.m_lStartTime;
        testmip::build(p, mip);
        mip.closeMatrix();
        if (early) EXPECT_EQ(mip.m_lStartTime, clock);
        else EXPECT_GE(mip.m_lStartTime, before);
    }
}
