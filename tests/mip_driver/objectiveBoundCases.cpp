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
// shifts, stops as soon as the gap in the user's units is below the request, and the report gives
// that gap, never one above the request.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cmip.h"
#include "driverSupport.h"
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

// danoint (MIPLIB 3): its objective is shifted by preprocessing, so that the gap of the internal
// values is several times the gap shown. A request of 10 % stops the search at the first shown gap
// below it; the report gives a gap at most the request, which is the gap of the record and the
// bound it reports.
TEST(GapInUserUnits, TheSearchStopsOnTheGapItShows) {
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
        std::ostringstream report;
        mip._solStatistics(report);
        ASSERT_TRUE(mip.isSolution()) << report.str();
        EXPECT_FALSE(mip.timeLimitStop()) << report.str();
        EXPECT_TRUE(mip.m_uState & CMIP::STATE_GAP_REACHED) << report.str();
        EXPECT_LT(mip.m_dGap, REQUESTED);
        // The gap reported is the one of the two values the report gives, in the user's units.
        EXPECT_NEAR(mip.m_dGap, CMIP::relativeGap(-mip.getObjVal(), -mip.getObjBound(), mip.m_dZeroTol), 1e-9);
        // The text gives it, and never a gap above the request.
        const std::string text = report.str();
        const std::string head = "Terminated as the gap, ";
        const size_t at = text.find(head);
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_LE(std::stod(text.substr(at + head.size())), REQUESTED) << text;
    }
}

} // namespace
