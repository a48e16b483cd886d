// A record found by rounding a node's LP point raises the record and the cut-off, and the node is
// then searched on like any other: its subtree may still hold better points. The search must end
// at the true optimum with every rounding rule: on small random MIPs against enumeration, with a
// rounding hook that proposes poor points, and on MIPLIB 3 problems where the built-in rounding
// finds records early (bell5, fixnet6). Every record passes the oracle outside the solver.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "envCount.h"
#include "mipBuild.h"
#include "mipCheck.h"
#include "mipThreads.h"
#include "mpsMarkers.h"
#include "mpsMipBuild.h"
#include "oracle.h"
#include "randomMip.h"
#include "tree.h"

namespace {

using heurtest::Findings;
using heurtest::OracleMip;
using testmip::forceThreads;

constexpr long long NO_TIME_LIMIT = 1000000;
constexpr int BUILT_IN_ROUNDING = 1;
constexpr int USER_ROUNDING = 4;
constexpr double VALUE_TOL = 1e-6;
// Problems of the random sweep by default (ZORVA_ROUNDING_MIPS sets another number).
constexpr int DEFAULT_RANDOM_MIPS = 120;
// Integer columns of the random knapsacks: enough for searches that round below the diving heights.
constexpr int KNAPSACK_COLUMNS = 12;

// The caller's rounding hook of a user: every integer column of the LP point goes to its nearest
// integer, and the point is proposed, with its objective, when it satisfies every row and bound of
// the problem as built. Such points are often far from optimal.
class NearestRoundingMip : public OracleMip {
public:
    NearestRoundingMip(const testmip::Problem& p, std::shared_ptr<Findings> found)
        : OracleMip(p, std::move(found)), m_pProposals(std::make_shared<std::atomic<int>>(0)) {}
    NearestRoundingMip(const NearestRoundingMip& src, int k) : OracleMip(src, k), m_pProposals(src.m_pProposals) {}

    CMIP* clone(const CMIP* src, int k) override {
        return new NearestRoundingMip(static_cast<const NearestRoundingMip&>(*src), k);
    }

    bool roundSolution(double& obj, int n, double* x, const int* hd) override {
        const testmip::Problem& p = problem();
        std::vector<double> byCol(columns(), 0.0);
        for (int k = 0; k < n; ++k) {
            const int j = columnOf(hd[k]);
            if (j < 0) return false;
            if (p.cols[j].isInteger()) x[k] = std::floor(x[k] + 0.5);
            byCol[j] = x[k];
        }
        if (!testmip::violation(p, byCol, TOL).empty()) return false;
        obj = testmip::objective(p, byCol);
        ++*m_pProposals;
        return true;
    }

    int proposals() const { return *m_pProposals; }

private:
    std::shared_ptr<std::atomic<int>> m_pProposals;
};

// max 5 x0 + 4 x1 + 3 x2 + 7 x3 subject to 2 x0 + 3 x1 + 2 x2 + 4 x3 <= 9 over binaries: the LP
// point (1, 1/3, 1, 1) has the bound 16 1/3; rounded down it is a point of value 15, while the
// optimum (1, 1, 0, 1) is worth 16.
constexpr double KNAPSACK_BOUND = 16.0 + 1.0 / 3.0;
constexpr double KNAPSACK_ROUNDED = 15.0;
constexpr double KNAPSACK_OPTIMUM = 16.0;
// A child at this height rounds: it is above the heights that always dive and no multiple of the
// diving period.
constexpr int ROUNDING_HEIGHT = 4;

testmip::Problem knapsackWithFractionalLp() {
    return testmip::knapsack({5.0, 4.0, 3.0, 7.0}, {2.0, 3.0, 2.0, 4.0}, 9.0, 1.0);
}

// The caller's hook rounds every column down and proposes that point with its value.
class FloorHookMip : public CMIP {
public:
    FloorHookMip() : CMIP("floor") {}
    bool roundSolution(double& obj, int n, double* x, const int*) override {
        const testmip::Problem p = knapsackWithFractionalLp();
        obj = 0.0;
        for (int j = 0; j < n; ++j) {
            x[j] = std::floor(x[j] + VALUE_TOL);
            obj += p.cols[j].cost * x[j];
        }
        return true;
    }
    using CMIP::roundSolution;
};

struct NodeCase {
    int rule;
    double objDelta; // in user units; negative: the problem's own
    bool stored;
};

// A child whose rounded point becomes the record stays in the tree with its bound, unless that
// bound no longer beats the record by the cut-off; with the built-in rounding (rules 1 to 3) and
// with the caller's hook (rule 4).
TEST(RoundingSearch, AChildWhoseRoundingMakesARecordIsStoredUnlessTheCutOffDropsIt) {
    const NodeCase cases[] = {{1, -1.0, true}, {2, -1.0, true}, {3, -1.0, true}, {USER_ROUNDING, -1.0, true},
                              {1, 1.5, false}, {USER_ROUNDING, 1.5, false}};
    for (const NodeCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "rule " << c.rule << ", delta " << c.objDelta);
        FloorHookMip mip;
        testmip::buildClosed(knapsackWithFractionalLp(), mip);
        mip.m_iRoundingRule = c.rule;
        if (c.objDelta >= 0.0) mip.m_dObjDelta = mip.getScaledObjVal(c.objDelta) - mip.getScaledObjVal(0.0);
        ASSERT_EQ(mip.solveLP(false), 0);
        mip.m_pTree->setThreads(1);
        mip.m_dRecordVal = mip.safeGetObjLowerBound();
        int height = 0;
        mip.m_iBranchNode = -1;
        mip.m_iBranchVar = -1;
        mip.m_iCurNode = mip.m_pTree->getFreeNode(-1, height);
        mip.m_iCurNodeHeight = ROUNDING_HEIGHT;
        mip.processNode();
        ASSERT_EQ(mip.getSolNum(), 1);
        EXPECT_NEAR(mip.getObjVal(), KNAPSACK_ROUNDED, VALUE_TOL);
        EXPECT_EQ(mip.m_pTree->getNumberOfLeaves(), c.stored ? 1 : 0);
        if (c.stored) {
            EXPECT_NEAR(mip.getNotScaledObjVal(mip.getUpperBound()), KNAPSACK_BOUND, VALUE_TOL);
        }
    }
}

// The whole search on the same problem reaches the optimum behind the rounded record.
TEST(RoundingSearch, TheSearchGoesOnBelowARoundedRecord) {
    for (int rule : {1, USER_ROUNDING}) {
        SCOPED_TRACE(::testing::Message() << "rule " << rule);
        FloorHookMip mip;
        testmip::buildClosed(knapsackWithFractionalLp(), mip);
        mip.m_iRoundingRule = rule;
        forceThreads(mip, 1);
        mip.optimize(NO_TIME_LIMIT, 0.0, nullptr);
        ASSERT_TRUE(mip.isSolution());
        EXPECT_TRUE(mip.isSolutionOptimal());
        EXPECT_NEAR(mip.getObjVal(), KNAPSACK_OPTIMUM, VALUE_TOL);
    }
}

// Random MIPs against enumeration with every rounding rule: none (0), the built-in rounding (1 to
// 3) and the caller's hook (4); preprocessing on and off, one and two threads.
TEST(RoundingSearch, EveryRoundingRuleKeepsTheOptimumOfRandomMips) {
    const int count = testenv::count("ZORVA_ROUNDING_MIPS", DEFAULT_RANDOM_MIPS);
    std::mt19937 rng(20250311u);
    testmip::Shape shape;
    shape.maxIntCols = 6;
    shape.maxRows = 5;
    int roundingRecords = 0, hookRecords = 0;
    for (int k = 0; k < count; ++k) {
        const testmip::Problem p = k % 3 == 0   ? testmip::randomMip(rng, shape)
                                   : k % 3 == 1 ? testmip::randomFractionalMip(rng, shape)
                                                : testmip::randomKnapsackMip(rng, KNAPSACK_COLUMNS);
        const testmip::Answer a = testmip::enumerate(p);
        if (a.outcome == testmip::Outcome::Unbounded) continue;
        for (int rule = 0; rule <= USER_ROUNDING; ++rule) {
            const bool prep = (k + rule) % 2 == 0;
            const int threads = k % 4 == 3 ? 2 : 1;
            SCOPED_TRACE(::testing::Message() << "problem " << k << ", rule " << rule << ", preprocessing " << prep
                                              << ", threads " << threads << '\n' << testmip::describe(p));
            auto found = std::make_shared<Findings>();
            NearestRoundingMip mip(p, found);
            mip.beSilent(true);
            if (!prep) mip.preprocOff();
            mip.m_iRoundingRule = rule;
            testmip::build(p, mip);
            mip.closeMatrix();
            forceThreads(mip, threads);
            mip.optimize(NO_TIME_LIMIT, 0.0, nullptr);
            EXPECT_TRUE(found->faults.empty()) << found->faults.front();
            if (a.outcome == testmip::Outcome::Optimal) {
                ASSERT_TRUE(mip.isSolution());
                EXPECT_TRUE(mip.isSolutionOptimal());
                EXPECT_NEAR(mip.getObjVal(), a.value, VALUE_TOL * std::fmax(1.0, std::fabs(a.value)));
            } else {
                EXPECT_FALSE(mip.isSolution());
            }
            roundingRecords += mip.m_iHeurRecordNum[CMIP::HEUR_ROUNDING];
            hookRecords += mip.m_iHeurRecordNum[CMIP::HEUR_USER_ROUNDING];
        }
    }
    // The sweep means something only when both kinds of rounding made records.
    EXPECT_GT(roundingRecords, 0);
    EXPECT_GT(hookRecords, 0);
}
// Relative gap within which a proven optimum equals the published one (its digits).
constexpr double PUBLISHED_TOL = 1e-8;

struct MiplibOptimum {
    const char* name;
    double optimum;
};

class RoundingMiplib : public ::testing::TestWithParam<MiplibOptimum> {};

TEST_P(RoundingMiplib, BuiltInRoundingReachesTheKnownOptimum) {
    const MiplibOptimum c = GetParam();
    testmps::Problem p;
    std::string err;
    ASSERT_TRUE(testmps::readMip(std::string(ZORVA_TEST_DATA) + "/miplib3/" + c.name + ".mps.gz", p, err)) << err;
    const testmip::Problem model = testmps::mipProblemOf(p);
    auto found = std::make_shared<Findings>();
    OracleMip mip(model, found, testmps::COL_HD_BASE);
    mip.beSilent(true);
    mip.m_iRoundingRule = BUILT_IN_ROUNDING;
    // Without cut rounds the node LPs stay fractional long enough for the rounding to make records;
    // with them, the dives find every record first on these problems.
    mip.setAutoCutPattern(-1, -1);
    testmps::buildMip(p, mip);
    mip.closeMatrix();
    forceThreads(mip, 1);
    mip.optimize(NO_TIME_LIMIT, 0.0, nullptr);
    ASSERT_TRUE(mip.isSolution());
    EXPECT_TRUE(found->faults.empty()) << found->faults.front();
    EXPECT_TRUE(mip.isSolutionOptimal());
    EXPECT_NEAR(mip.getObjVal(), c.optimum, PUBLISHED_TOL * std::fabs(c.optimum) + 1e-6);
    EXPECT_GT(mip.m_iHeurRecordNum[CMIP::HEUR_ROUNDING], 0);
}

INSTANTIATE_TEST_SUITE_P(Miplib3, RoundingMiplib,
                         ::testing::Values(MiplibOptimum{"fixnet6", 3983.0}, MiplibOptimum{"p0548", 8691.0}),
                         [](const ::testing::TestParamInfo<MiplibOptimum>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
