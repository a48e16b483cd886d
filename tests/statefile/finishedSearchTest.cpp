// A search that ended (no open node) written to a state file and read into a new object reports
// what it stored when the new object optimizes: the optimum and its record, or infeasibility, with
// the stored node count. An image written before any search starts one.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "cmip.h"
#include "mipBuild.h"
#include "mipThreads.h"
#include "mpsData.h"
#include "mpsMarkers.h"
#include "mpsMipBuild.h"
#include "stateFileSupport.h"
#include "tree.h"

namespace {

constexpr double VALUE_TOL = 1e-6;
constexpr long long kLimit = 600;

// Where the problem of a case comes from.
enum class Source { MIPLIB, NETLIB };

struct FinishedCase {
    const char* problem;
    Source source;
    bool preprocess;
    int threads;
};

void PrintTo(const FinishedCase& c, std::ostream* os) {
    *os << c.problem << (c.preprocess ? " preprocessed" : " as built") << ", " << c.threads << " thread(s)";
}

testmps::Problem load(const FinishedCase& c) {
    testmps::Problem p;
    std::string err;
    const std::string dir = c.source == Source::MIPLIB ? "/miplib3/" : "/netlib/";
    const std::string path = std::string(ZORVA_TEST_DATA) + dir + c.problem + ".mps.gz";
    const bool read = c.source == Source::MIPLIB ? testmps::readMip(path, p, err) : testmps::readFile(path, p, err);
    EXPECT_TRUE(read) << err;
    return p;
}

class FinishedSearch : public teststate::InTempDir, public ::testing::WithParamInterface<FinishedCase> {};

TEST_P(FinishedSearch, ReadBackReportsTheStoredOptimum) {
    const FinishedCase c = GetParam();
    const testmps::Problem p = load(c);
    CMIP first;
    first.setProblemName(c.problem);
    first.beSilent(true);
    if (!c.preprocess) first.preprocOff();
    testmps::buildMip(p, first);
    first.closeMatrix();
    testmip::forceThreads(first, c.threads);
    first.optimize(kLimit, 0.0, nullptr);
    ASSERT_TRUE(first.isSolutionOptimal());
    ASSERT_EQ(first.m_pTree->m_iLeafNum, 0);
    const double optimum = first.getObjVal();
    first.writeMIP();

    CMIP back(c.problem);
    back.beSilent(true);
    back.readMIP();
    EXPECT_TRUE(back.m_bResumeSearch);
    testmip::forceThreads(back, c.threads);
    back.optimize(kLimit, 0.0, nullptr);
    ASSERT_TRUE(back.isSolutionOptimal()) << "state " << back.m_uState;
    EXPECT_FALSE(back.isInfeasible());
    EXPECT_NEAR(back.getObjVal(), optimum, VALUE_TOL * std::max(1.0, std::fabs(optimum)));
    EXPECT_EQ(back.m_iNodeNum, first.m_iNodeNum);
    EXPECT_EQ(back.m_dGap, 0.0);
    teststate::expectFeasibleRecord(p, back);
}

std::vector<FinishedCase> finishedCases() {
    std::vector<FinishedCase> cases;
    // The writer's LP holds the bounds of the last node it loaded, which may be infeasible or
    // worse than the record (lseu, flugpl); p0033 ends at the root when preprocessed; afiro has no
    // integer column (the search ends with the relaxation).
    for (const char* problem : {"lseu", "flugpl", "p0033", "p0201"})
        for (bool prep : {true, false})
            for (int threads : {1, 4}) cases.push_back({problem, Source::MIPLIB, prep, threads});
    for (bool prep : {true, false})
        for (int threads : {1, 4}) cases.push_back({"afiro", Source::NETLIB, prep, threads});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Images, FinishedSearch, ::testing::ValuesIn(finishedCases()),
                         [](const ::testing::TestParamInfo<FinishedCase>& i) {
                             return std::string(i.param.problem) + (i.param.preprocess ? "_prep" : "_plain") +
                                    "_threads" + std::to_string(i.param.threads);
                         });

// max x0 + x1 + x2 + x3 over integers in [0, 3] with 2 x0 + 2 x1 + 2 x2 + 2 x3 = 5: the relaxation
// is feasible, no integer point is.
testmip::Problem oddEquation() {
    testmip::Problem p;
    for (int j = 0; j < 4; ++j) p.cols.push_back({CLP::VAR_INTEGER, 1.0, 0.0, 3.0});
    testmip::Row r;
    r.lhs = r.rhs = 5.0;
    for (int j = 0; j < 4; ++j) {
        r.col.push_back(j);
        r.val.push_back(2.0);
    }
    p.rows.push_back(r);
    return p;
}

class FinishedStateFile : public teststate::InTempDir {};

// A search that proved the problem infeasible reads back as infeasible, not as a new search.
TEST_F(FinishedStateFile, InfeasibleSearchReadsBackInfeasible) {
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        CMIP first;
        first.setProblemName("odd");
        testmip::buildClosed(oddEquation(), first);
        testmip::forceThreads(first, threads);
        first.optimize(kLimit, 0.0, nullptr);
        ASSERT_TRUE(first.isInfeasible());
        ASSERT_GT(first.m_pTree->m_iUsedNodeNum, 0); // the search took a root
        first.writeMIP();

        CMIP back("odd");
        back.beSilent(true);
        back.readMIP();
        EXPECT_TRUE(back.m_bResumeSearch);
        testmip::forceThreads(back, threads);
        back.optimize(kLimit, 0.0, nullptr);
        EXPECT_TRUE(back.isInfeasible());
        EXPECT_FALSE(back.isSolution());
        EXPECT_EQ(back.m_iNodeNum, first.m_iNodeNum);
    }
}

// An image written before optimize holds no search: the read object searches from the start.
TEST_F(FinishedStateFile, ImageWrittenBeforeTheSearchStartsIt) {
    testmps::Problem p;
    std::string err;
    ASSERT_TRUE(testmps::readMip(std::string(ZORVA_TEST_DATA) + "/miplib3/lseu.mps.gz", p, err)) << err;
    CMIP first;
    first.setProblemName("lseu");
    first.beSilent(true);
    testmps::buildMip(p, first);
    first.closeMatrix();
    first.writeMIP();

    CMIP back("lseu");
    back.beSilent(true);
    back.readMIP();
    EXPECT_FALSE(back.m_bResumeSearch);
    testmip::forceThreads(back, 1);
    back.optimize(kLimit, 0.0, nullptr);
    ASSERT_TRUE(back.isSolutionOptimal());
    EXPECT_NEAR(back.getObjVal(), testmps::knownMiplibOptima().at("lseu"), VALUE_TOL);
    EXPECT_GT(back.m_iNodeNum, 1);
    teststate::expectFeasibleRecord(p, back);
}

// Which images go on from their stored search: those with open leaves, and those of a search that
// took a root or found a record.
TEST(StoredSearchGoesOn, OpenLeavesOrTracesOfASearch) {
    struct Row {
        int leaves, usedSlots, solutions;
        bool goesOn;
    };
    const Row rows[] = {
        {0, 0, 0, false}, // prepared, never searched (or a search stopped in the relaxation)
        {3, 9, 0, true},  // stopped with open nodes
        {0, 9, 2, true},  // ended with a record
        {0, 1, 0, true},  // ended at the root without a record: infeasible
        {0, 0, 1, true},  // decided by a restart's preprocessing with a record
    };
    for (const Row& r : rows)
        EXPECT_EQ(CMIP::storedSearchGoesOn(r.leaves, r.usedSlots, r.solutions), r.goesOn)
            << r.leaves << " " << r.usedSlots << " " << r.solutions;
}

} // namespace
