// A search stopped by its time limit or on a gap, written, read into a new object and resumed
// reaches the known optimum, with one thread and with four.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cmip.h"
#include "misc.h"
#include "mipThreads.h"
#include "mpsData.h"
#include "mpsMarkers.h"
#include "mpsMipBuild.h"
#include "stateFileSupport.h"
#include "tree.h"

namespace {

constexpr double VALUE_TOL = 1e-6;
constexpr long long kFirstLimit = 1; // seconds
constexpr long long kLimit = 600;

void build(const testmps::Problem& p, CMIP& mip, const char* name) {
    mip.setProblemName(name);
    mip.beSilent(true);
    testmps::buildMip(p, mip);
    mip.closeMatrix();
}



// How the first search is stopped.
enum class Stop { TIME, GAP };

struct ResumeCase {
    const char* problem;
    Stop stop;
    int threads;
    // Whether the resumed search must make nodes beyond the stored count: true where the first
    // search is stopped long before its end.
    bool mustGrow;
};

void PrintTo(const ResumeCase& c, std::ostream* os) {
    *os << c.problem << (c.stop == Stop::TIME ? " stopped at its time limit" : " stopped on a gap") << ", " << c.threads
        << " thread(s)";
}

// Milliseconds of search before the time limit of the first search ends, tried in turn until a
// search stops with open nodes: its start is moved back so that the limit of one second falls
// this long after the search begins.
constexpr long long kSearchMs[] = {300, 100, 40, 15, 5};
constexpr long long kMsPerSecond = 1000;
// Gaps in percent tried for a stop on a gap, until a search stops with open nodes.
constexpr double kGaps[] = {20.0, 10.0, 5.0, 2.0, 1.0};

// A search stopped by its time limit or on a gap, written, read into a new object and resumed,
// reaches the known optimum; the node count goes on from the stored one. It counts the nodes made
// (the root and every child), so it grows only when the resumed search branches: the open nodes of
// a small problem stopped near its end may all be closed when they are taken (by the record's
// bound or an integral LP) without a child, and its count then stays at the stored one. stein45,
// stopped within a fraction of a second of its thousands of nodes, must branch again.
class ResumedSearch : public teststate::InTempDir, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(ResumedSearch, ReachesTheKnownOptimum) {
    const ResumeCase c = GetParam();
    const std::string problem = c.problem;
    testmps::Problem p;
    std::string err;
    ASSERT_TRUE(testmps::readMip(std::string(ZORVA_TEST_DATA) + "/miplib3/" + problem + ".mps.gz", p, err)) << err;
    const double optimum = testmps::knownMiplibOptima().at(problem);

    long long firstNodes = 0;
    bool open = false;
    if (c.stop == Stop::TIME) {
        for (long long ms : kSearchMs) {
            CMIP first;
            build(p, first, problem.c_str());
            testmip::forceThreads(first, c.threads);
            first.m_lStartTime = MISC::getTimeInMlSec() - (kMsPerSecond - ms);
            first.optimize(kFirstLimit, 0.0, nullptr);
            if (!(first.m_uState & CMIP::STATE_TIME_LIMIT) || first.m_pTree->m_iLeafNum == 0) continue;
            open = true;
            firstNodes = first.m_iNodeNum;
            first.writeMIP();
            break;
        }
    } else {
        for (double gap : kGaps) {
            CMIP first;
            build(p, first, problem.c_str());
            testmip::forceThreads(first, c.threads);
            first.optimize(kLimit, gap, nullptr);
            if (first.m_pTree->m_iLeafNum == 0) continue;
            ASSERT_TRUE(first.m_uState & CMIP::STATE_GAP_REACHED);
            open = true;
            firstNodes = first.m_iNodeNum;
            first.writeMIP();
            break;
        }
    }
    ASSERT_TRUE(open) << "no search stopped with open nodes";

    CMIP resumed(problem.c_str());
    resumed.beSilent(true);
    resumed.readMIP();
    EXPECT_TRUE(resumed.m_bResumeSearch);
    testmip::forceThreads(resumed, c.threads);
    resumed.optimize(kLimit, 0.0, nullptr);
    ASSERT_TRUE(resumed.m_uState & CMIP::STATE_OPTIMAL);
    EXPECT_NEAR(resumed.getObjVal(), optimum, VALUE_TOL * std::max(1.0, std::fabs(optimum)));
    if (c.mustGrow)
        EXPECT_GT(resumed.m_iNodeNum, firstNodes);
    else
        EXPECT_GE(resumed.m_iNodeNum, firstNodes);
    teststate::expectFeasibleRecord(p, resumed);
}

std::vector<ResumeCase> resumeCases() {
    // stein45 takes thousands of nodes even on four threads; the others are small problems whose
    // searches are stopped early.
    std::vector<ResumeCase> cases = {{"stein45", Stop::TIME, 1, true}, {"stein45", Stop::TIME, 4, true}};
    for (const char* problem : {"p0201", "misc03", "stein27", "lseu"})
        for (Stop stop : {Stop::TIME, Stop::GAP})
            for (int threads : {1, 4}) cases.push_back({problem, stop, threads, false});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Miplib, ResumedSearch, ::testing::ValuesIn(resumeCases()),
                         [](const ::testing::TestParamInfo<ResumeCase>& i) {
                             return std::string(i.param.problem) + (i.param.stop == Stop::TIME ? "_time" : "_gap") +
                                    "_threads" + std::to_string(i.param.threads);
                         });

} // namespace
