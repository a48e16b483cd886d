// mps_ZORVA's command line and solution file: option errors exit 1 with the exact texts, good
// options run to exit 0, and the solution file holds the objective and the named values, or
// "=infeas=", "=unbounded=", "=nobetter=" with the bound given, or nothing, and the console says
// the same; a solution file that cannot be written, or that is the input file, is an error (exit 2)
// found before the file is read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "childProcess.h"
#include "mpsTestUtil.h"

namespace {

constexpr int EXIT_DONE = 0;
constexpr int EXIT_USAGE = 1;
constexpr int EXIT_FAILURE_CAUGHT = 2;

const std::string kUsage =
    "Usage: mps_pZORVA/mps_ZORVA [options] filename.mps[.gz]\n"
    "   -solfile {file name for storing solution}"
    "   -threads {number of thread}\n"
    "   -time {time in seconds}\n"
    "   -gap {duality gap in percents}\n"
    "   -objBound {lover or upper bound on the objective}\n"
    "   -LPmethod {PRIME, DUAL}\n"
    "   -pricingRule {DANCIG,STEEPEST,PARTIAL}\n"
    "   -sepRule {DANCIG,STEEPEST,PARTIAL}\n"
    "   -preprocess {0,1,3}:\n    0 - switch of preprocessing,\n   1 - preprocessing without symmetry search,\n"
    "    3 (defauly) - all preprocessing steps\n"
    "   -cuts l,h (l,h in {-1,0,1,...} are #cuts for, resp., low and high nodes)\n"
    "   -click {cut pattern}\n"
    "   -knapsack {cut pattern}\n"
    "   -gomory {cut pattern}\n"
    "   -mod2 {cut pattern}\n"
    "   -mir {cut pattern}\n"
    "           file_name\n"
    "----------------------------------------------------------------\n"
    "cut pattern depth1,mod1,depth2,mod2  where depth1,depth2 in {-1,0,1,2,...\n";

// Solved by preprocessing alone: minimise 2x - y, 3 <= x <= 10, 0 <= y <= 0.5.
const std::string kTiny = "NAME TINY\nROWS\n N COST\nCOLUMNS\n    X  COST  2\n    Y  COST  -1\nRHS\nBOUNDS\n"
                          " LO B X 3\n UP B X 10\n UP B Y 0.5\nENDATA\n";
// Proved infeasible by preprocessing: x + y >= 10 with x, y <= 1.
const std::string kInfeasible = "NAME INF\nROWS\n N COST\n G R1\nCOLUMNS\n    X  COST  2  R1  1\n"
                                "    Y  COST  -1  R1  1\nRHS\n    B  R1  10\nBOUNDS\n UP B X 1\n UP B Y 1\nENDATA\n";
const std::string kTinySolution = "=obj= 5.5\nY 0.5\nX 3\n";

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testproc::makeTempDir("cli");
        tiny = dir + "/tiny.mps";
        mpstest::writeFile(tiny, kTiny);
    }
    void TearDown() override { testproc::removeTree(dir); }
    testproc::Result run(std::vector<std::string> args) {
        args.insert(args.begin(), mpstest::programPath());
        return testproc::run(args, dir, 120.0);
    }
    std::string dir, tiny;
};

TEST_F(Cli, OptionErrorsExitOneWithTheirTexts) {
    struct Case {
        std::vector<std::string> args;
        std::string out, err;
        std::string line; // the first line on standard error, behind "mps_ZORVA: "
    };
    const std::string T = "TINY";
    const Case cases[] = {
        {{}, "", kUsage, "no arguments: an MPS file must be given"},
        {{"-time"}, "", kUsage, "-time: the option needs a value"},
        {{T, "-gap"}, "", kUsage, "-gap: the option needs a value"},
        {{"-time", "0", T}, "Invalid limit on solution time\n", "", "-time '0': not a whole number of seconds from 1 to 36000000"},
        {{"-time", "36000001", T}, "Invalid limit on solution time\n", "", "-time '36000001': not a whole number of seconds from 1 to 36000000"},
        {{"-time", "abc", T}, "Invalid limit on solution time\n", "", "-time 'abc': not a whole number of seconds from 1 to 36000000"},
        {{"-gap", "100.5", T}, "Invalid value for dual gap\n", "", "-gap '100.5': not a number from 0 to 100"},
        {{"-gap", "-1", T}, "Invalid value for dual gap\n", "", "-gap '-1': not a number from 0 to 100"},
        {{"-gap", "nan", T}, "Invalid value for dual gap\n", "", "-gap 'nan': not a number from 0 to 100"},
        {{"-threads", "-1", T}, "Invalid number of threads\n", "", "-threads '-1': not a whole number of at least 0"},
        // Numbers are read whole.
        {{"-threads", "abc", T}, "Invalid number of threads\n", "", "-threads 'abc': not a whole number of at least 0"},
        {{"-threads", "2x", T}, "Invalid number of threads\n", "", "-threads '2x': not a whole number of at least 0"},
        {{"-threads", "99999999999", T}, "Invalid number of threads\n", "", "-threads '99999999999': not a whole number of at least 0"},
        {{"-threads", "", T}, "Invalid number of threads\n", "", "-threads '': not a whole number of at least 0"},
        {{"-time", "1e3", T}, "Invalid limit on solution time\n", "", "-time '1e3': not a whole number of seconds from 1 to 36000000"},
        {{"-time", "10s", T}, "Invalid limit on solution time\n", "", "-time '10s': not a whole number of seconds from 1 to 36000000"},
        {{"-time", "99999999999999999999", T}, "Invalid limit on solution time\n", "", "-time '99999999999999999999': not a whole number of seconds from 1 to 36000000"},
        {{"-gap", "abc", T}, "Invalid value for dual gap\n", "", "-gap 'abc': not a number from 0 to 100"},
        {{"-gap", "5%", T}, "Invalid value for dual gap\n", "", "-gap '5%': not a number from 0 to 100"},
        {{"-gap", " 5", T}, "Invalid value for dual gap\n", "", "-gap ' 5': not a number from 0 to 100"},
        {{"-objBound", "x", T}, "", kUsage, "-objBound 'x': not a finite number"},
        {{"-objBound", "inf", T}, "", kUsage, "-objBound 'inf': not a finite number"},
        {{"-cuts", "1,x", T}, "", kUsage, "-cuts '1,x': not two whole numbers l,h"},
        {{"-cuts", "a,1", T}, "", kUsage, "-cuts 'a,1': not two whole numbers l,h"},
        {{"-gomory", "1,2.5", T}, "", kUsage, "-gomory '1,2.5': not two whole numbers l,h"},
        {{"-click", ",3", T}, "", kUsage, "-click ',3': not two whole numbers l,h"},
        {{"-preprocess", "abc", T}, "", kUsage, "-preprocess 'abc': not a whole number (0, 1 or 3)"},
        {{"-preprocess", "1.5", T}, "", kUsage, "-preprocess '1.5': not a whole number (0, 1 or 3)"},
        {{"-cuts", "5", T}, "", kUsage, "-cuts '5': not two whole numbers l,h"},
        {{"-mir", "5;3", T}, "", kUsage, "-mir '5;3': not two whole numbers l,h"},
        {{"-sepRule", "PARTIAL", T}, "", kUsage, "-sepRule 'PARTIAL': not STEEPEST or DANCIG"},
        {{"-pricingRule", "steepest", T}, "", kUsage, "-pricingRule 'steepest': not STEEPEST or DANCIG"},
        {{"-LPmethod", "dual", T}, "", kUsage, "-LPmethod 'dual': not PRIME or DUAL"},
        {{"-foo", "1", T}, "", kUsage, "-foo: unknown option"},
        {{"-time", "5"}, "", kUsage, "no MPS file: the last argument must name the file"},
        {{"-Time", "5", T}, "", kUsage, "-Time: unknown option"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args;
        std::string shown;
        for (const std::string& a : c.args) {
            args.push_back(a == T ? tiny : a);
            shown += a + " ";
        }
        SCOPED_TRACE(shown);
        const testproc::Result r = run(args);
        EXPECT_EQ(r.exitCode, EXIT_USAGE);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "mps_ZORVA: " + c.line + "\n" + c.err);
    }
    EXPECT_EQ(testproc::readText(dir + "/tiny.sol"), "");
}

TEST_F(Cli, GoodOptionsRunAndWriteTheSolution) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"-time", "36000000"},
        {"-time", "1"},
        {"-gap", "0"},
        {"-gap", "100"},
        {"-threads", "0"},
        {"-threads", "3"},
        {"-cuts", "-2,3"},
        {"-cuts", "-1,0"},
        {"-knapsack", "5,3", "-click", "1,2", "-mir", "0,0", "-mod2", "-1,4", "-gomory", "2,2"},
        {"-sepRule", "DANCIG", "-pricingRule", "DANCIG", "-LPmethod", "PRIME"},
        {"-sepRule", "STEEPEST", "-pricingRule", "STEEPEST", "-LPmethod", "DUAL"},
        {"-preprocess", "0"},
        {"-preprocess", "1"},
        {"-objBound", "100"},
        {"-objBound", "-1e3", "-gap", "0.5", "-threads", "+2", "-cuts", "-1,+0"},
    };
    for (std::vector<std::string> args : cases) {
        std::string shown;
        for (const std::string& a : args) shown += a + " ";
        SCOPED_TRACE(shown);
        testproc::removeTree(dir + "/out.sol");
        args.insert(args.end(), {"-solfile", dir + "/out.sol", tiny});
        const testproc::Result r = run(args);
        EXPECT_EQ(r.exitCode, EXIT_DONE) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("Reading data...\nNAME TINY\n", 0), 0u) << r.out;
        // Without preprocessing the search decides the problem; until then only the file exists.
        // The problem minimises: nothing lies below -1000, whose bound is then what nothing beats.
        if (shown.find("-objBound -1e3") != std::string::npos)
            EXPECT_EQ(testproc::readText(dir + "/out.sol"), "=nobetter= -1000\n");
        else if (shown.find("-preprocess 0") == std::string::npos)
            EXPECT_EQ(testproc::readText(dir + "/out.sol"), kTinySolution);
        else
            EXPECT_TRUE(std::ifstream(dir + "/out.sol").good());
    }
}

TEST_F(Cli, TheLaterOfTwoFileNamesIsReadAndTheDefaultSolutionFileIsNamedAfterIt) {
    const testproc::Result r = run({dir + "/none.mps", tiny});
    EXPECT_EQ(r.exitCode, EXIT_DONE) << r.err;
    EXPECT_EQ(testproc::readText(dir + "/tiny.sol"), kTinySolution);
    // The problem name is the base name up to its first dot.
    mpstest::writeGzip(dir + "/other.name.mps.gz", kTiny);
    EXPECT_EQ(run({dir + "/other.name.mps.gz"}).exitCode, EXIT_DONE);
    EXPECT_EQ(testproc::readText(dir + "/other.sol"), kTinySolution);
}

TEST_F(Cli, ProvedInfeasibleGivesInfeas) {
    mpstest::writeFile(dir + "/inf.mps", kInfeasible);
    for (const char* prep : {"0", "3"}) {
        SCOPED_TRACE(std::string("-preprocess ") + prep);
        const testproc::Result r = run({"-preprocess", prep, dir + "/inf.mps"});
        EXPECT_EQ(r.exitCode, EXIT_DONE) << r.err;
        EXPECT_EQ(testproc::readText(dir + "/inf.sol"), "=infeas=\n");
        // The console says it too, also when preprocessing decided it before any search.
        EXPECT_NE(r.out.find("\nThis problem is infeasible\n"), std::string::npos) << r.out;
    }
}

// The badly scaled MIP (one coefficient of 4.5e15 among values near 200) drops nodes whose LPs
// fail: a run that reports such nodes has searched only part of the problem, and its solution
// file never claims infeasibility.
TEST_F(Cli, ARunThatDroppedNodesNeverWritesInfeas) {
    const std::string input = mpstest::dataDir() + "/mip-cases/badly_scaled.mps";
    for (const char* threads : {"1", "2"}) {
        SCOPED_TRACE(std::string("-threads ") + threads);
        const std::string sol = dir + "/bad.sol";
        testproc::removeTree(sol);
        const testproc::Result r = run({"-threads", threads, "-time", "3", "-solfile", sol, input});
        EXPECT_EQ(r.exitCode, EXIT_DONE) << r.err;
        if (r.out.find("Difficulties met when processing") == std::string::npos) continue;
        EXPECT_EQ(r.out.find("This problem is infeasible"), std::string::npos) << r.out;
        EXPECT_NE(testproc::readText(sol), "=infeas=\n");
    }
}

TEST_F(Cli, UnboundedGivesUnbounded) {
    // minimise -x with x >= 5, and minimise -x - y with x - y <= 1 (integer y): no finite optimum.
    mpstest::writeFile(dir + "/unb.mps", "NAME UNB\nROWS\n N COST\n G R1\nCOLUMNS\n    X  COST  -1  R1  1\n"
                                         "RHS\n    B  R1  5\nENDATA\n");
    mpstest::writeFile(dir + "/unbint.mps", "NAME UNBINT\nROWS\n N COST\n L R1\nCOLUMNS\n    X  COST  -1  R1  1\n"
                                            "    Y  COST  -1  R1  -1\nRHS\n    B  R1  1\nBOUNDS\n LI B Y 0\nENDATA\n");
    for (const char* name : {"unb", "unbint"}) {
        for (const char* prep : {"0", "3"}) {
            SCOPED_TRACE(std::string(name) + " -preprocess " + prep);
            const std::string sol = dir + "/" + name + ".sol";
            testproc::removeTree(sol);
            const testproc::Result r = run({"-preprocess", prep, dir + "/" + name + ".mps"});
            EXPECT_EQ(r.exitCode, EXIT_DONE) << r.err;
            EXPECT_EQ(testproc::readText(sol), "=unbounded=\n");
            const char* said = std::string(name) == "unb" ? "\nThis problem is unbounded\n"
                                                          : "\nThis problem is unbounded or infeasible: its LP "
                                                            "relaxation is unbounded\n";
            EXPECT_NE(r.out.find(said), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("Solution not found"), std::string::npos) << r.out;
        }
    }
}

// -objBound cuts the search off, but a value no solution beats is never reported as an optimum
// (p0201: LP bound 6875, optimum 7615); a bound above the optimum still finds and proves it.
TEST_F(Cli, AnObjectiveBoundIsNeverReportedAsAnOptimum) {
    const std::string input = mpstest::dataDir() + "/miplib3/p0201.mps.gz";
    struct Case {
        const char* bound;
        std::string said, file;
    };
    const Case cases[] = {
        {"6875", "Solution not found: no solution is better than the given objective bound 6875.0000\n",
         "=nobetter= 6875\n"},
        {"7615", "Solution not found: no solution is better than the given objective bound 7615.0000\n",
         "=nobetter= 7615\n"},
        {"7700", "Objective value: 7615.0000 - optimality proven\n", "=obj= 7615\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bound);
        const std::string sol = dir + "/p0201.sol";
        const testproc::Result r = run({"-threads", "2", "-objBound", c.bound, "-solfile", sol, input});
        EXPECT_EQ(r.exitCode, EXIT_DONE) << r.err;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
        const std::string text = testproc::readText(sol);
        EXPECT_EQ(text.substr(0, text.find('\n') + 1), c.file);
    }
}

// A maximisation (OBJSENSE MAX) with an objective constant (minus the RHS value of the objective
// row), read with tabs: maximise 3x + 2y + 5 with x + y <= 4, x + 3y <= 6, 0 <= x <= 3, integers;
// the optimum x = 3, y = 1 has the value 16 in the file's sense, on the console and in the file,
// and -objBound is a bound in that sense.
TEST_F(Cli, AMaximisationIsReportedInItsOwnSense) {
    mpstest::writeFile(dir + "/max.mps", "NAME MAX\nOBJSENSE\n\tMAX\nROWS\n N\tCOST\n L\tR1\n L\tR2\nCOLUMNS\n"
                                         "    M  'MARKER'  'INTORG'\n"
                                         "\tX\tCOST\t3\tR1\t1\n\tX\tR2\t1\n\tY\tCOST\t2\tR1\t1\n\tY\tR2\t3\n"
                                         "    M  'MARKER'  'INTEND'\n"
                                         "RHS\n\tB\tR1\t4\tR2\t6\n\tB\tCOST\t-5\nBOUNDS\n UP\tB\tX\t3\nENDATA\n");
    struct Case {
        std::vector<std::string> args;
        std::string said, file;
    };
    const Case cases[] = {
        {{"-preprocess", "3"}, "Objective value: 16.0000 - optimality proven\n", "=obj= 16\n"},
        {{"-preprocess", "0"}, "Objective value: 16.0000 - optimality proven\n", "=obj= 16\n"},
        {{"-objBound", "15.5"}, "Objective value: 16.0000 - optimality proven\n", "=obj= 16\n"},
        {{"-objBound", "16.5", "-preprocess", "0"},
         "Solution not found: no solution is better than the given objective bound 16.5000\n", "=nobetter= 16.5\n"},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        c.args.push_back(dir + "/max.mps");
        const testproc::Result r = run(c.args);
        EXPECT_EQ(r.exitCode, EXIT_DONE) << r.err;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
        const std::string text = testproc::readText(dir + "/max.sol");
        EXPECT_EQ(text.substr(0, text.find('\n') + 1), c.file);
        if (c.file == "=obj= 16\n") {
            EXPECT_NE(text.find("\nX 3\n"), std::string::npos) << text;
            EXPECT_NE(text.find("\nY 1\n"), std::string::npos) << text;
        }
    }
}

// An objective of zero is printed as 0 everywhere, never as -0: minimise x + y with x + y >= 0,
// x, y >= 0, solved by preprocessing and by the search.
TEST_F(Cli, AZeroObjectiveIsNeverPrintedNegative) {
    mpstest::writeFile(dir + "/zero.mps", "NAME ZERO\nROWS\n N COST\n G R1\nCOLUMNS\n    M  'MARKER'  'INTORG'\n"
                                          "    X  COST  1  R1  1\n    Y  COST  1  R1  1\n    M  'MARKER'  'INTEND'\n"
                                          "RHS\nBOUNDS\n UP B X 5\n UP B Y 5\nENDATA\n");
    for (const char* prep : {"0", "3"}) {
        SCOPED_TRACE(std::string("-preprocess ") + prep);
        const testproc::Result r = run({"-preprocess", prep, dir + "/zero.mps"});
        EXPECT_EQ(r.exitCode, EXIT_DONE) << r.err;
        EXPECT_NE(r.out.find("Objective value: 0.0000 - optimality proven\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("-0.0"), std::string::npos) << r.out;
        const std::string text = testproc::readText(dir + "/zero.sol");
        EXPECT_EQ(text.rfind("=obj= 0\n", 0), 0u) << text;
        EXPECT_EQ(text.find("-0"), std::string::npos) << text;
    }
}

// The solution file never overwrites the input, whatever names the two go by, and a solution
// file that cannot be written stops the run before anything is read.
TEST_F(Cli, TheSolutionFileIsCheckedBeforeReading) {
    const std::string input = testproc::readText(tiny);
    mpstest::writeFile(dir + "/TINY.sol", kTiny);
    ASSERT_EQ(::symlink((dir + "/tiny.mps").c_str(), (dir + "/link.mps").c_str()), 0);
    struct Case {
        std::vector<std::string> args;
        std::string file; // the input that must stay unchanged
    };
    const Case cases[] = {
        {{dir + "/TINY.sol"}, dir + "/TINY.sol"}, // the default name TINY.sol is the input itself
        {{"-solfile", tiny, tiny}, tiny},
        {{"-solfile", dir + "/./tiny.mps", tiny}, tiny},
        {{"-solfile", dir + "/link.mps", tiny}, tiny},
        {{"-solfile", tiny, dir + "/link.mps"}, tiny},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        const testproc::Result r = run(c.args);
        EXPECT_EQ(r.exitCode, EXIT_FAILURE_CAUGHT);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("CMPS::printSolution: the solution file ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(" is the input file\n"), std::string::npos) << r.err;
        EXPECT_EQ(testproc::readText(c.file), input);
    }
    // A solution file that cannot be opened: nothing is read or solved.
    const std::string nowhere = dir + "/no/such/dir/x.sol";
    const testproc::Result missing = run({"-solfile", nowhere, tiny});
    EXPECT_EQ(missing.exitCode, EXIT_FAILURE_CAUGHT);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "CMPS::printSolution: Error opening file " + nowhere + "\n");
    // The check leaves no file behind and an existing one as it was.
    const std::string fresh = dir + "/fresh.sol", old = dir + "/old.sol";
    mpstest::writeFile(old, "=obj= 1\n");
    EXPECT_EQ(run({"-solfile", fresh, dir + "/none.mps"}).exitCode, EXIT_FAILURE_CAUGHT);
    EXPECT_EQ(run({"-solfile", old, dir + "/none.mps"}).exitCode, EXIT_FAILURE_CAUGHT);
    EXPECT_FALSE(std::ifstream(fresh).good());
    EXPECT_EQ(testproc::readText(old), "=obj= 1\n");
}

TEST_F(Cli, SolutionFileErrorsExitTwo) {
    const testproc::Result full = run({"-solfile", "/dev/full", tiny});
    EXPECT_EQ(full.exitCode, EXIT_FAILURE_CAUGHT);
    EXPECT_EQ(full.err, "CMPS::printSolution: Error writing file /dev/full\n");
    // With four search threads a record found on a worker fails there: the error still reaches
    // the program, which ends with its text and status 2.
    const std::string searched = mpstest::dataDir() + "/miplib3/stein27.mps.gz";
    const testproc::Result threaded = run({"-threads", "4", "-solfile", "/dev/full", searched});
    EXPECT_EQ(threaded.exitCode, EXIT_FAILURE_CAUGHT);
    EXPECT_EQ(threaded.err, "CMPS::printSolution: Error writing file /dev/full\n");
}

} // namespace
