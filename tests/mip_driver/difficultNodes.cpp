// Nodes dropped because their LP gave no answer: their subtrees were never searched, so a search
// that dropped one whose bound beats the record's cut-off claims neither an optimum nor
// infeasibility. A record stays a solution whose optimality is not proven (with a bound that still
// holds the optimum), and no record means that no solution was found. A search without such nodes
// decides as before.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "driverSupport.h"
#include "mipBuild.h"

namespace {

constexpr long long SEARCH_LIMIT = 1; // seconds; the badly scaled searches may run to it
// A search that does not return within this many seconds fails its test.
constexpr unsigned int HANG_SECONDS = 120;
constexpr double VALUE_TOL = 1e-6;
// The rounding rule that leaves rounding to the caller's hook (no dives): the integral LP point of
// a node is then offered through isFeasible only inside the node's LP solve.
constexpr int ROUNDING_BY_HOOK = 4;

// max sum c x, sum a x <= b, x integer in [0, 3]: a knapsack whose search has a few nodes.
testmip::Problem knapsack() {
    return testmip::knapsack({11, 13, 17, 19, 23, 29, 31, 37}, {7, 9, 12, 14, 17, 21, 23, 27}, 100.0, 3.0);
}

// max x0 + x1, 2 x0 + 2 x1 = 3, x integer in [0, 3]: the relaxation is feasible, no integer point is.
testmip::Problem oddEquation() {
    testmip::Problem p;
    p.cols = {{CLP::VAR_INTEGER, 1.0, 0.0, 3.0}, {CLP::VAR_INTEGER, 1.0, 0.0, 3.0}};
    p.rows = {{3.0, 3.0, {0, 1}, {2.0, 2.0}}};
    return p;
}

std::string finalReport(CMIP& mip) {
    std::ostringstream out;
    mip._solStatistics(out);
    return out.str();
}

// A solver whose node LPs fail (CDegenException) when they reach an integral point below the root:
// the first `failures` times, or always when it is negative.
class FailingNodeMip : public CMIP {
public:
    explicit FailingNodeMip(int failures) : m_iFailures(failures) { m_iRoundingRule = ROUNDING_BY_HOOK; }
    bool isFeasible(int n, const double* x, const int* hd) override {
        if (m_iCurNode != 0 && m_iFailures != 0) {
            if (m_iFailures > 0) --m_iFailures;
            throw new CDegenException("forced node failure");
        }
        return CMIP::isFeasible(n, x, hd);
    }

private:
    int m_iFailures;
};

// Every integral node point fails: the search finds no record, and the problem, which has
// solutions, is reported as one for which none was found, never as infeasible.
TEST(DifficultNodes, NoRecordAfterDroppedNodesIsNoSolutionFound) {
    FailingNodeMip mip(-1);
    testmip::buildClosed(knapsack(), mip);
    testdriver::forceThreads(mip, 1);
    mip.optimize(testdriver::NO_TIME_LIMIT, 0.0, nullptr);
    ASSERT_GT(mip.m_iDifficultNodeNum, 0);
    EXPECT_FALSE(mip.isInfeasible());
    EXPECT_FALSE(mip.isSolution());
    EXPECT_FALSE(mip.timeLimitStop());
    const std::string text = finalReport(mip);
    EXPECT_NE(text.find("Solution not found\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("infeasible"), std::string::npos) << text;
    EXPECT_NE(text.find("Difficulties met when processing " + std::to_string(mip.m_iDifficultNodeNum) + " nodes\n"),
              std::string::npos)
        << text;
}

// The first integral node point fails, the search goes on and finds records elsewhere. Whatever it
// ends with holds against enumeration: an optimum claimed is the optimum, and an unproven record
// comes with a bound that still holds the optimum.
TEST(DifficultNodes, ARecordAfterADroppedNodeIsProvenOnlyWhenItBeatsTheNodesBound) {
    const double optimum = testmip::enumeratedOptimum(knapsack());
    for (int failures : {1, 3}) {
        SCOPED_TRACE("failures " + std::to_string(failures));
        FailingNodeMip mip(failures);
        testmip::buildClosed(knapsack(), mip);
        testdriver::forceThreads(mip, 1);
        mip.optimize(testdriver::NO_TIME_LIMIT, 0.0, nullptr);
        ASSERT_GT(mip.m_iDifficultNodeNum, 0);
        ASSERT_TRUE(mip.isSolution());
        EXPECT_FALSE(mip.isInfeasible());
        EXPECT_LE(mip.getObjVal(), optimum + VALUE_TOL);
        if (mip.isSolutionOptimal()) {
            EXPECT_NEAR(mip.getObjVal(), optimum, VALUE_TOL);
        } else {
            EXPECT_GE(mip.m_dObjVal, optimum - VALUE_TOL); // the bound, in the caller's sense
            EXPECT_GT(mip.m_dGap, 0.0);
            EXPECT_NE(finalReport(mip).find(" - optimality not proven\n"), std::string::npos);
        }
    }
}

// A MIP whose preprocessing runs the LP reductions but none of the MIP reductions.
class LpReductionsOnly : public CMIP {
public:
    bool preprocessPlus() override { return true; }
};

// The badly scaled MIP drops nodes whose LPs stall or whose factors fail: on one thread and on two,
// the search ends without a claim of infeasibility or optimality.
TEST(DifficultNodes, TheBadlyScaledSearchClaimsNoProof) {
    const testdriver::HangGuard guard(HANG_SECONDS);
    int dropping = 0;
    for (int threads : {1, 2}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        // The LP reductions alone: probing proves the problem infeasible before any node, and the
        // nodes are what is tested here.
        LpReductionsOnly mip;
        mip.beSilent(true);
        testmip::build(testmip::badlyScaled(), mip);
        mip.closeMatrix();
        ASSERT_TRUE(mip.m_uState & CLP::STATE_PREPARED);
        testdriver::forceThreads(mip, threads);
        mip.optimize(SEARCH_LIMIT, 0.0, nullptr);
        if (mip.m_iDifficultNodeNum == 0) continue;
        ++dropping;
        EXPECT_FALSE(mip.isInfeasible());
        EXPECT_FALSE(mip.isSolutionOptimal());
        const std::string text = finalReport(mip);
        EXPECT_EQ(text.find("This problem is infeasible"), std::string::npos) << text;
        EXPECT_EQ(text.find("optimality proven"), std::string::npos) << text;
    }
    EXPECT_GT(dropping, 0); // the problem is here for its difficult nodes
}

// The first violation of x (by column) against the rows, bounds and integrality of p, "" when none;
// a row's tolerance grows with the magnitude of its terms.
std::string violation(const testmip::Problem& p, const std::vector<double>& x) {
    constexpr double TOL = 1e-6;
    for (size_t j = 0; j < p.cols.size(); ++j) {
        const testmip::Col& c = p.cols[j];
        if (x[j] < c.lo - TOL || x[j] > c.up + TOL) return "bound of column " + std::to_string(j);
        if (c.type != 0u && std::fabs(x[j] - std::round(x[j])) > TOL) return "integrality of column " + std::to_string(j);
    }
    for (size_t i = 0; i < p.rows.size(); ++i) {
        const testmip::Row& r = p.rows[i];
        double a = 0.0, size = 1.0;
        for (size_t k = 0; k < r.col.size(); ++k) {
            a += r.val[k] * x[r.col[k]];
            size += std::fabs(r.val[k] * x[r.col[k]]);
        }
        if (a < r.lhs - TOL * size || a > r.rhs + TOL * size) return "row " + std::to_string(i);
    }
    return std::string();
}

// Random badly scaled MIPs like badlyScaled whose LPs report integer columns far outside their
// bounds: the seeds below made branching and diving widen a column's range from such a value,
// after which stored node words were read in the wrong layout and a bound came back as NaN. The
// search now ends without an exception, and a record it keeps satisfies the problem.
TEST(DifficultNodes, BoundsFromValuesOutsideTheRangeNeverWidenIt) {
    const testdriver::HangGuard guard(HANG_SECONDS);
    for (unsigned int seed : {375u, 643u}) {
        const testmip::Problem p = testmip::badlyScaledRandom(seed);
        for (int threads : {1, 2}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", threads " + std::to_string(threads));
            CMIP mip;
            mip.beSilent(true);
            testmip::build(p, mip);
            mip.closeMatrix();
            if (!(mip.m_uState & CLP::STATE_PREPARED)) continue;
            testdriver::forceThreads(mip, threads);
            try {
                mip.optimize(SEARCH_LIMIT, 0.0, nullptr);
            } catch (CException* e) {
                ADD_FAILURE() << e->m_cpMsg;
                delete e;
                continue;
            }
            if (!mip.isSolution()) continue;
            double* val = nullptr;
            int* hd = nullptr;
            const int len = mip.getSolution(val, hd);
            std::vector<double> x(p.cols.size(), 0.0);
            for (int k = 0; k < len; ++k) x[hd[k] - testmip::COL_HD_BASE] = val[k];
            EXPECT_EQ(violation(p, x), "");
        }
    }
}

// Without failures the same problems decide as before: the knapsack is optimal, the odd equation
// infeasible, and the report says so.
TEST(DifficultNodes, ASearchWithoutDifficultNodesStillDecides) {
    struct Case {
        const char* name;
        testmip::Problem p;
    };
    for (const Case& c : {Case{"knapsack", knapsack()}, Case{"odd equation", oddEquation()}}) {
        SCOPED_TRACE(c.name);
        const double optimum = testmip::enumeratedOptimum(c.p);
        for (int threads : {1, 2}) {
            FailingNodeMip mip(0);
            testmip::buildClosed(c.p, mip);
            testdriver::forceThreads(mip, threads);
            mip.optimize(testdriver::NO_TIME_LIMIT, 0.0, nullptr);
            EXPECT_EQ(mip.m_iDifficultNodeNum, 0);
            EXPECT_FALSE(mip.timeLimitStop());
            const std::string text = finalReport(mip);
            if (optimum > 1 - CLP::INF) {
                EXPECT_TRUE(mip.isSolutionOptimal());
                EXPECT_NEAR(mip.getObjVal(), optimum, VALUE_TOL);
                EXPECT_NE(text.find(" - optimality proven\n"), std::string::npos) << text;
            } else {
                EXPECT_TRUE(mip.isInfeasible());
                EXPECT_NE(text.find("This problem is infeasible\n"), std::string::npos) << text;
            }
        }
    }
}

} // namespace
