// A bound given in advance (changeObjBound, mps_ZORVA's -objBound) means the same whatever
// preparation did to the objective: the files of data/cases/objbound-*.mps, whose bounds lie
// between two values the objective takes, at the optimum of a problem that preprocessing solves
// or whose restart leaves no column, and beyond it (a bound the optimum beats must leave it found
// and proven; one equal to it, or better, must end with nothing better), searched under every
// preprocessing level on 1 and 4 threads, with the bound given after the problem is closed (as
// mps_ZORVA gives it) and before. Among them are problems that preprocessing solves alone, whose
// solution the bound must be held against too. A state file keeps the bound as given.
//
// And a requested gap is the gap the user is shown: danoint, whose objective preprocessing
// shifts, and a knapsack problem whose constant preprocessing makes stop as soon as the gap in the
// user's units is below the request, and the report gives that gap, never one above the request.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cmip.h"
#include "driverSupport.h"
#include "mipBuild.h"
#include "mipThreads.h"
#include "mpsData.h"
#include "mpsMarkers.h"
#include "mpsMipBuild.h"

namespace {

constexpr double VALUE_TOL = 1e-6;
// A limit far beyond what the searches take; one that ends at it has failed.
constexpr long long GAP_TIME_LIMIT = 300;

struct BoundFileCase {
    const char* file;
    double bound;    // in the file's sense
    bool beaten;     // the optimum beats the bound
    double optimum;  // in the file's sense
};

const BoundFileCase BOUND_FILE_CASES[] = {
    // min 2y, -6.5 <= 5b + 2y <= -3: optimum -10; -9 lies between two values the objective takes.
    {"objbound-worse.mps", -9.0, true, -10.0},
    {"objbound-worse.mps", -10.0, false, -10.0},
    {"objbound-worse-max.mps", -1.0, true, 0.0},
    {"objbound-worse-max.mps", 0.0, false, 0.0},
    {"objbound-worse-small.mps", -6.993, true, -7.0},
    {"objbound-worse-small.mps", -7.0, false, -7.0},
    // Solved by preprocessing alone: the bound is held against that solution.
    {"objbound-equal.mps", 2.0, false, 2.0},
    {"objbound-equal.mps", 1.5, false, 2.0},
    {"objbound-equal.mps", 2.5, true, 2.0},
    {"objbound-max-range.mps", 2.0, false, 2.0},
    {"objbound-max-range.mps", 2.5, false, 2.0},
    {"objbound-max-range.mps", 1.5, true, 2.0},
    // A restart of the root leaves no column.
    {"objbound-equal-unbounded.mps", -42.25, false, -42.25},
    {"objbound-equal-unbounded.mps", -42.0, true, -42.25},
    {"objbound-equal-unbounded.mps", -50.0, false, -42.25},
};

testmps::Problem readCase(const char* name) {
    testmps::Problem p;
    std::string err;
    EXPECT_TRUE(testmps::readMip(std::string(ZORVA_TEST_DATA) + "/cases/" + name, p, err)) << err;
    return p;
}

TEST(ObjectiveBoundCases, TheBoundMeansTheSameUnderEveryPreparation) {
    for (const BoundFileCase& c : BOUND_FILE_CASES) {
        const testmps::Problem p = readCase(c.file);
        for (int prep : {0, 1, 3}) {
            for (int threads : {1, 4}) {
                for (bool early : {false, true}) {
                    SCOPED_TRACE(::testing::Message() << c.file << " -objBound " << c.bound << " -preprocess " << prep
                                                      << " -threads " << threads
                                                      << (early ? ", bound given before closeMatrix" : ""));
                    CMIP mip;
                    mip.beSilent(true);
                    if (prep == 0) mip.preprocOff();
                    else if (prep == 1) mip.skipSymmetrySearch();
                    testmps::buildMip(p, mip);
                    if (early) mip.changeObjBound(c.bound);
                    mip.closeMatrix();
                    if (!early) mip.changeObjBound(c.bound);
                    testmip::forceThreads(mip, threads);
                    mip.optimize(testdriver::NO_TIME_LIMIT, 0.0, nullptr);
                    std::ostringstream report;
                    mip._solStatistics(report);
                    EXPECT_FALSE(mip.isInfeasible()) << report.str();
                    EXPECT_FALSE(mip.isUnboundedEnd()) << report.str();
                    EXPECT_FALSE(mip.timeLimitStop());
                    if (c.beaten) {
                        EXPECT_TRUE(mip.isSolutionOptimal()) << report.str();
                        EXPECT_NEAR(mip.getObjVal(), c.optimum, VALUE_TOL);
                        EXPECT_FALSE(mip.isObjBoundUnbeaten());
                    } else {
                        EXPECT_FALSE(mip.isSolution()) << report.str();
                        EXPECT_TRUE(mip.isObjBoundUnbeaten()) << report.str();
                        EXPECT_EQ(mip.getObjVal(), c.bound);
                        char line[128];
                        std::snprintf(line, sizeof line,
                                      "Solution not found: no solution is better than the given objective bound %.4f\n",
                                      c.bound);
                        EXPECT_NE(report.str().find(line), std::string::npos) << report.str();
                    }
                }
            }
        }
    }
}

// A problem that preparation solved: a bound given afterwards is held against its solution, a
// weaker one keeps it, an infinite one is none.
TEST(ObjectiveBoundCases, ABoundOnAProblemThatPreparationSolved) {
    const testmps::Problem p = readCase("objbound-equal.mps"); // min x over integers 2..5: 2
    CMIP mip;
    mip.beSilent(true);
    testmps::buildMip(p, mip);
    mip.closeMatrix();
    ASSERT_TRUE(mip.m_uState & CLP::STATE_SOLVED) << "preparation no longer solves the problem alone";
    mip.changeObjBound(1e20);
    mip.changeObjBound(3.0);
    mip.optimize(testdriver::NO_TIME_LIMIT, 0.0, nullptr);
    EXPECT_TRUE(mip.isSolutionOptimal());
    EXPECT_EQ(mip.getObjVal(), 2.0);
    mip.changeObjBound(2.0);
    EXPECT_FALSE(mip.isSolution());
    EXPECT_TRUE(mip.isObjBoundUnbeaten());
    EXPECT_EQ(mip.getObjVal(), 2.0);
}

// A state file keeps the bound as given: objbound-worse.mps (min 2y, optimum -10, every value
// even) written after the bound was given and read into a new object gives the same answers,
// -10.5 too, which stands in the record as the value -10 of the objective's grid.
TEST(ObjectiveBoundCases, AStateFileKeepsTheBoundAsGiven) {
    const testmps::Problem p = readCase("objbound-worse.mps");
    char* home = getcwd(nullptr, 0);
    ASSERT_NE(home, nullptr);
    char folder[] = "/tmp/zorva_objbound_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    ASSERT_EQ(chdir(folder), 0);
    struct Case {
        double bound;
        bool beaten;
    };
    for (const Case& c : {Case{-9.0, true}, Case{-10.0, false}, Case{-10.5, false}}) {
        SCOPED_TRACE(c.bound);
        try {
            CMIP mip("objbound");
            mip.beSilent(true);
            mip.skipSymmetrySearch();
            testmps::buildMip(p, mip);
            mip.closeMatrix();
            mip.changeObjBound(c.bound);
            mip.writeMIP();
            CMIP back("objbound");
            back.beSilent(true);
            back.readMIP();
            back.optimize(testdriver::NO_TIME_LIMIT, 0.0, nullptr);
            EXPECT_EQ(back.isSolutionOptimal(), c.beaten);
            EXPECT_EQ(back.isObjBoundUnbeaten(), !c.beaten);
            EXPECT_EQ(back.getObjVal(), c.beaten ? -10.0 : c.bound);
        } catch (CException* e) {
            ADD_FAILURE() << e->m_cpMsg;
            delete e;
        }
    }
    EXPECT_EQ(chdir(home), 0);
    std::free(home);
    EXPECT_EQ(std::system((std::string("rm -rf '") + folder + "'").c_str()), 0);
}

// Searches that take minutes in a release build take many times as long under the sanitizers and
// with the invariant checks; those builds leave them to the release run.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(ZORVA_CHECKS)
constexpr bool SLOW_BUILD = true;
#else
constexpr bool SLOW_BUILD = false;
#endif

// A search that stopped on the requested gap: it says so, the gap it keeps is the gap of the record
// and the bound it reports in the user's units, below the request, and the report's text never
// shows a gap above the request.
void expectStopOnTheGap(CMIP& mip, double requested) {
    std::ostringstream report;
    mip._solStatistics(report);
    const std::string text = report.str();
    ASSERT_TRUE(mip.isSolution()) << text;
    EXPECT_FALSE(mip.timeLimitStop()) << text;
    EXPECT_TRUE(mip.m_uState & CMIP::STATE_GAP_REACHED) << text;
    EXPECT_LT(mip.m_dGap, requested);
    EXPECT_NEAR(mip.m_dGap, CMIP::relativeGap(-mip.getObjVal(), -mip.getObjBound(), mip.m_dZeroTol), 1e-9);
    const std::string head = "Terminated as the gap, ";
    const size_t at = text.find(head);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_LE(std::stod(text.substr(at + head.size())), requested) << text;
}

// danoint (MIPLIB 3): its objective is shifted by preprocessing, so that the gap of the internal
// values is several times the gap shown. A request of 10 % stops the search at the first shown gap
// below it.
TEST(GapInUserUnits, TheSearchStopsOnTheGapItShows) {
    if (SLOW_BUILD) GTEST_SKIP() << "danoint's search is left to the release build";
    testmps::Problem p;
    std::string err;
    ASSERT_TRUE(testmps::readMip(std::string(ZORVA_TEST_DATA) + "/miplib3/danoint.mps.gz", p, err)) << err;
    constexpr double REQUESTED = 10.0;
    for (int threads : {1, 4}) {
        SCOPED_TRACE(::testing::Message() << "threads " << threads);
        CMIP mip;
        mip.beSilent(true);
        testmps::buildMip(p, mip);
        mip.closeMatrix();
        testmip::forceThreads(mip, threads);
        mip.optimize(GAP_TIME_LIMIT, REQUESTED, nullptr);
        expectStopOnTheGap(mip, REQUESTED);
    }
}

// Thirty binaries under four knapsack rows (weights 10..60, each side half the row's weight), the
// costs -10..-60 drawn from seed 4, and a column fixed at 1 with cost 10000, which preprocessing
// takes into the objective constant. The optimum 9240 is proven in 40 nodes; after three the
// record 9251 and the bound 9221.3 are 0.32 % apart as the user sees them, but 3.96 % apart
// without the constant. A request of 1 % stops the search there.
TEST(GapInUserUnits, AConstantFromPreprocessingCountsInTheGap) {
    constexpr int ITEMS = 30, ROWS = 4, SEED = 4;
    constexpr double FIXED_COST = 10000.0, REQUESTED = 1.0;
    std::mt19937 rng(SEED);
    std::uniform_int_distribution<int> weight(10, 60), value(10, 60);
    testmip::Problem p;
    p.maximize = false;
    for (int j = 0; j < ITEMS; ++j) p.cols.push_back({CLP::VAR_INTEGER, -double(value(rng)), 0, 1});
    p.cols.push_back({0u, FIXED_COST, 1, 1});
    for (int i = 0; i < ROWS; ++i) {
        testmip::Row r;
        double sum = 0.0;
        for (int j = 0; j < ITEMS; ++j) {
            const double a = weight(rng);
            r.col.push_back(j);
            r.val.push_back(a);
            sum += a;
        }
        r.rhs = std::floor(sum / 2);
        p.rows.push_back(r);
    }
    for (int threads : {1, 4}) {
        SCOPED_TRACE(::testing::Message() << "threads " << threads);
        CMIP mip;
        testmip::buildForSearch(p, mip, true, threads);
        mip.optimize(GAP_TIME_LIMIT, REQUESTED, nullptr);
        expectStopOnTheGap(mip, REQUESTED);
        // Without the constant the two values are further apart than the request: the stop read
        // the gap the user is shown.
        const double internalGap = CMIP::relativeGap(-(mip.getObjVal() - FIXED_COST),
                                                     -(mip.getObjBound() - FIXED_COST), mip.m_dZeroTol);
        EXPECT_GT(internalGap, REQUESTED) << mip.getObjVal() << " " << mip.getObjBound();
    }
}

} // namespace
