// Every record the search makes, with dives and roundings on, passes an oracle outside the solver
// (rows, bounds, integrality and SOS rows of the problem as built): on a table of small random
// MIPs (whose answers enumeration also gives), on SOS models, and on MIPLIB3 problems searched up
// to a node limit on one and two threads. The heuristic counters show who found the records.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "mipBuild.h"
#include "mipCheck.h"
#include "mipThreads.h"
#include "mpsMarkers.h"
#include "mpsMipBuild.h"
#include "oracle.h"
#include "randomMip.h"

namespace {

using heurtest::Findings;
using heurtest::OracleMip;
using testmip::forceThreads;

constexpr long long NO_TIME_LIMIT = 1000000;
constexpr double VALUE_TOL = 1e-6;
constexpr int BUILT_IN_ROUNDING = 1;

TEST(SearchRecords, RandomMipsRecordsPassTheOracleAndTheOptimumIsKept) {
    constexpr int PROBLEMS = 400;
    std::mt19937 rng(20240917u);
    testmip::Shape shape;
    shape.maxIntCols = 6;
    shape.maxRows = 5;
    int diveRecords = 0, roundingRecords = 0, records = 0;
    for (int k = 0; k < PROBLEMS; ++k) {
        const testmip::Problem p = testmip::randomMip(rng, shape);
        const testmip::Answer a = testmip::enumerate(p);
        if (a.outcome == testmip::Outcome::Unbounded) continue;
        auto found = std::make_shared<Findings>();
        OracleMip mip(p, found);
        mip.beSilent(true);
        if (k % 2 == 1) mip.preprocOff();
        mip.m_iRoundingRule = k % 3 == 0 ? 0 : BUILT_IN_ROUNDING;
        testmip::build(p, mip);
        mip.closeMatrix();
        forceThreads(mip, 1);
        mip.optimize(NO_TIME_LIMIT, 0.0, nullptr);
        SCOPED_TRACE(::testing::Message() << "problem " << k << '\n' << testmip::describe(p));
        EXPECT_TRUE(found->faults.empty()) << found->faults.front();
        if (a.outcome == testmip::Outcome::Optimal) {
            ASSERT_TRUE(mip.isSolution());
            EXPECT_NEAR(mip.getObjVal(), a.value, VALUE_TOL * std::fmax(1.0, std::fabs(a.value)));
        } else {
            EXPECT_FALSE(mip.isSolution());
        }
        records += found->records;
        diveRecords += mip.m_iHeurRecordNum[CMIP::HEUR_DIVE];
        roundingRecords += mip.m_iHeurRecordNum[CMIP::HEUR_ROUNDING];
    }
    EXPECT_GT(records, 0);
    EXPECT_GT(diveRecords, 0);
    EXPECT_GE(records, diveRecords);
    (void)roundingRecords;
}

// SOS models: integer or continuous members on [0, 2] with weights, a budget row and one SOS1 or
// SOS2 row over the members (the SOS row has no sides: it only names the order).
testmip::Problem sosProblem(int n, bool sos2, bool integerMembers, unsigned seed) {
    testmip::Problem p;
    p.maximize = true;
    testmip::Row budget{-CLP::INF, 3.0 + seed % 3, {}, {}};
    testmip::Row order{-CLP::INF, CLP::INF, {}, {}, sos2 ? CMIP::CTR_SOS2 : CMIP::CTR_SOS1};
    for (int j = 0; j < n; ++j) {
        p.cols.push_back({integerMembers ? CLP::VAR_INTEGER : 0u, 1.0 + ((j * 7 + seed) % 5), 0.0, 2.0});
        budget.col.push_back(j);
        budget.val.push_back(1.0 + ((j + seed) % 3));
        order.col.push_back(j);
        order.val.push_back(1.0 + j);
    }
    p.rows.push_back(budget);
    p.rows.push_back(order);
    return p;
}

TEST(SearchRecords, SosModelsRecordsHoldTheirSets) {
    for (bool sos2 : {false, true})
        for (bool integerMembers : {true, false})
            for (unsigned seed = 0; seed < 6; ++seed) {
                const testmip::Problem p = sosProblem(3 + seed % 3, sos2, integerMembers, seed);
                auto found = std::make_shared<Findings>();
                OracleMip mip(p, found);
                mip.m_iRoundingRule = seed % 2 == 0 ? BUILT_IN_ROUNDING : 0;
                testmip::buildClosed(p, mip);
                forceThreads(mip, 1);
                mip.optimize(NO_TIME_LIMIT, 0.0, nullptr);
                SCOPED_TRACE(::testing::Message() << (sos2 ? "SOS2" : "SOS1") << (integerMembers ? " integer " : " continuous ")
                                                  << seed);
                EXPECT_TRUE(mip.isSolution());
                EXPECT_TRUE(found->faults.empty()) << found->faults.front();
            }
}

struct MiplibCase {
    const char* name;
    int nodes;
    int threads;
};

class MiplibRecords : public ::testing::TestWithParam<MiplibCase> {};

TEST_P(MiplibRecords, EveryRecordPassesTheOracle) {
    const MiplibCase c = GetParam();
    testmps::Problem p;
    std::string err;
    const std::string path = std::string(ZORVA_TEST_DATA) + "/miplib3/" + c.name + ".mps.gz";
    ASSERT_TRUE(testmps::readMip(path, p, err)) << err;
    const testmip::Problem model = testmps::mipProblemOf(p);
    auto found = std::make_shared<Findings>();
    OracleMip mip(model, found, testmps::COL_HD_BASE);
    mip.beSilent(true);
    mip.setNodeLimit(c.nodes);
    mip.m_iRoundingRule = BUILT_IN_ROUNDING;
    testmps::buildMip(p, mip);
    mip.closeMatrix();
    forceThreads(mip, c.threads);
    mip.optimize(NO_TIME_LIMIT, 0.0, nullptr);
    EXPECT_TRUE(found->faults.empty()) << found->faults.front();
    // Each record the oracle saw is an improvement counted by the record.
    EXPECT_EQ(found->records, mip.getSolNum());
    int runs = 0;
    for (int h = 0; h < CMIP::HEUR_NUM; ++h) runs += mip.m_iHeurRunNum[h];
    EXPECT_GT(runs, 0);
    std::ostringstream stats;
    mip.writeHeuristicStatistics(stats);
    EXPECT_NE(stats.str().find("diving"), std::string::npos) << stats.str();
}

INSTANTIATE_TEST_SUITE_P(Miplib3, MiplibRecords,
                         ::testing::Values(MiplibCase{"p0201", 200, 1}, MiplibCase{"flugpl", 200, 1},
                                           MiplibCase{"egout", 100, 1}, MiplibCase{"lseu", 200, 2},
                                           MiplibCase{"stein27", 100, 2}, MiplibCase{"bell5", 200, 1}),
                         [](const ::testing::TestParamInfo<MiplibCase>& info) { return std::string(info.param.name); });

} // namespace
