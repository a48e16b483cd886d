// mps_ZORVA's -objBound on small files whose bounds lie at, near and beyond their optima
// (data/cases), under every preprocessing level on 1 and 4 threads: a bound the optimum beats
// leaves the optimum found and proven, and a bound it does not beat (equal to it, or better) ends
// with "no solution is better than the given objective bound" and "=nobetter= V" in the solution
// file; never "optimality proven" for a value that does not beat the bound, never "unbounded".
// Several of the files are solved by preprocessing alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "childProcess.h"
#include "mpsTestUtil.h"

namespace {

constexpr int EXIT_DONE = 0;

struct Case {
    const char* file;
    const char* bound;  // as given on the command line
    const char* said;   // the last line of the console's report
    const char* first;  // the first line of the solution file
};

const Case CASES[] = {
    {"objbound-worse.mps", "-9", "Objective value: -10.0000 - optimality proven", "=obj= -10"},
    {"objbound-worse-max.mps", "-1", "Objective value: 0.0000 - optimality proven", "=obj= 0"},
    {"objbound-worse-small.mps", "-6.993", "Objective value: -7.0000 - optimality proven", "=obj= -7"},
    {"objbound-equal.mps", "2", "Solution not found: no solution is better than the given objective bound 2.0000",
     "=nobetter= 2"},
    {"objbound-max-range.mps", "2", "Solution not found: no solution is better than the given objective bound 2.0000",
     "=nobetter= 2"},
    {"objbound-max-range.mps", "2.5",
     "Solution not found: no solution is better than the given objective bound 2.5000", "=nobetter= 2.5"},
    {"objbound-equal-unbounded.mps", "-42.25",
     "Solution not found: no solution is better than the given objective bound -42.2500", "=nobetter= -42.25"},
};

class ObjBoundCases : public ::testing::Test {
protected:
    void SetUp() override { dir = testproc::makeTempDir("objbound"); }
    void TearDown() override { testproc::removeTree(dir); }
    std::string dir;
};

TEST_F(ObjBoundCases, EveryPreprocessingLevelAndThreadCountGivesTheRightAnswer) {
    for (const Case& c : CASES) {
        for (const char* prep : {"0", "1", "3"}) {
            for (const char* threads : {"1", "4"}) {
                SCOPED_TRACE(std::string(c.file) + " -objBound " + c.bound + " -preprocess " + prep + " -threads " +
                             threads);
                const std::string sol = dir + "/case.sol";
                testproc::removeTree(sol);
                const testproc::Result r =
                    testproc::run({mpstest::programPath(), "-objBound", c.bound, "-preprocess", prep, "-threads",
                                   threads, "-solfile", sol, mpstest::dataDir() + "/cases/" + c.file},
                                  dir, 120.0);
                EXPECT_EQ(r.exitCode, EXIT_DONE) << r.err;
                EXPECT_NE(r.out.find(std::string("\n") + c.said + "\n"), std::string::npos) << r.out;
                const std::string text = testproc::readText(sol);
                EXPECT_EQ(text.substr(0, text.find('\n')), c.first) << text;
            }
        }
    }
}

} // namespace
