// Searches of norm-cone MIPs whose root relaxation, solved again after the root changed (the
// order rows of a symmetry, a restart after the root's cuts), decides nothing. The search then
// ends without an exception and without a claim: neither optimal nor infeasible, with the status
// of the solve that stopped it, the root counted as a difficult node and a bound that still holds.
//
// The undecided solve is the one a chase of gradient cuts ends in: the factorisation gives up
// (CDegenException) in every solve once the root has changed. Each problem is also solved without
// that failure, through the same path, against its optimum known by enumeration and by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "mipBuild.h"
#include "mipCheck.h"
#include "mipThreads.h"

namespace {

using testmip::Col;
using testmip::Cone;
using testmip::Problem;
using testmip::Row;

constexpr double VINF = CLP::VAR_INF;
constexpr long long TIME_LIMIT = 60;
// The cones hold through gradient cuts, within the tolerance of their separation.
constexpr double VALUE_TOL = 1e-5;
constexpr double POINT_TOL = 1e-5;

// Where the root changes before its relaxation is solved again.
enum class Change { Symmetry, Restart };

// A CMIP whose LP solves fail as the factorisation fails at the end of a chase of gradient cuts,
// from the moment the root has changed: its base holds rows beyond those of its first solve (the
// order rows of a symmetry), or preprocessing ran a second time (a restart). Without fail set it
// only counts the solves that start after the change.
class FailingResolveMip : public CMIP {
public:
    Change change = Change::Symmetry;
    bool fail = true;
    int changedSolves = 0;

    bool preprocessPlus() override {
        ++m_prepRuns;
        return CMIP::preprocessPlus();
    }
    void DUAL_initBasis() override {
        startSolve();
        CMIP::DUAL_initBasis();
    }
    void PRIME_InitBasis() override {
        startSolve();
        CMIP::PRIME_InitBasis();
    }

private:
    int m_prepRuns = 0;
    int m_firstBaseRows = -1;

    void startSolve() {
        if (m_firstBaseRows < 0) m_firstBaseRows = m_iBaseRowNum;
        const bool changed = change == Change::Symmetry ? m_iBaseRowNum > m_firstBaseRows : m_prepRuns > 1;
        if (!changed) return;
        ++changedSolves;
        if (fail) throw new CDegenException("CLU::factor(): degenerate basis");
    }
};

// max u + 2 v over ||(u, v)|| <= t, t in [0, 3] (u and v in [-box, box]; free without a box): the
// optimum is 3 sqrt(5) at (3, 6) / sqrt(5). The cone columns are appended to p.
void addConePart(Problem& p, double box) {
    const int u = static_cast<int>(p.cols.size());
    p.cols.push_back({0u, 1.0, -box, box});
    p.cols.push_back({0u, 2.0, -box, box});
    p.cols.push_back({0u, 0.0, 0.0, 3.0});
    p.cones.push_back({u + 2, {u, u + 1}, 0.0});
}

double conePartOptimum() { return 3.0 * std::sqrt(5.0); }

// Two exchangeable blocks of four integer columns in [0, 4], each with the same three rows, linked
// by a row with the same coefficients on both: preprocessing finds the one generator that swaps
// the blocks, and the root adds an order row between a column and its image. The cone part has
// boxed columns, so the root's first relaxation is bounded without cuts and the root is at its base.
Problem twoExchangeableBlocks() {
    Problem p;
    p.maximize = true;
    p.rowGen = true;
    const Col kinds[4] = {{CLP::VAR_INTEGER, -4, 0, 4},
                          {CLP::VAR_INTEGER, -5, 0, 4},
                          {CLP::VAR_INTEGER, -5, 0, 4},
                          {CLP::VAR_INTEGER, 2, 0, 4}};
    for (int b = 0; b < 2; ++b) {
        const int o = 4 * b;
        for (const Col& c : kinds) p.cols.push_back(c);
        p.rows.push_back({-CLP::INF, 5, {o, o + 1, o + 2}, {-2, 2, 4}});
        p.rows.push_back({-CLP::INF, 2, {o + 1, o + 2, o + 3}, {-2, -3, 4}});
        p.rows.push_back({-CLP::INF, 5, {o, o + 1, o + 2, o + 3}, {3, 4, -3, 3}});
    }
    p.rows.push_back({-CLP::INF, 7, {0, 1, 2, 3, 4, 5, 6, 7}, {1, 2, 1, 2, 1, 2, 1, 2}});
    return p;
}

// A 0/1 knapsack of 20 binaries and three rows with pseudo-random weights (each side a third of
// the row's weight): the root's cuts make a restart worthwhile. The cone part's columns are free,
// so its LP part is unbounded and the cones are met along a ray by the first relaxation and, after
// the restart has dropped their cuts, by the relaxation solved again.
Problem knapsackBeside(unsigned int seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> weight(5, 40), cost(1, 30);
    const int n = 20;
    Problem p;
    p.maximize = true;
    p.rowGen = true;
    for (int j = 0; j < n; ++j) p.cols.push_back({CMIP::VAR_BINARY, double(cost(rng)), 0, 1});
    for (int i = 0; i < 3; ++i) {
        Row r;
        double total = 0.0;
        for (int j = 0; j < n; ++j) {
            const int a = weight(rng);
            r.col.push_back(j);
            r.val.push_back(a);
            total += a;
        }
        r.rhs = std::floor(total / 3.0);
        p.rows.push_back(r);
    }
    return p;
}

struct Case {
    const char* name;
    Change change;
    Problem integerPart; // without the cone part
    double coneBox;
};

std::vector<Case> cases() {
    return {{"order rows of a symmetry", Change::Symmetry, twoExchangeableBlocks(), 5.0},
            {"restart", Change::Restart, knapsackBeside(1), VINF}};
}

void solve(const Problem& p, Change change, bool fail, int threads, FailingResolveMip& mip) {
    mip.beSilent(true);
    mip.change = change;
    mip.fail = fail;
    testmip::build(p, mip);
    mip.closeMatrix();
    testmip::forceThreads(mip, threads);
    mip.optimize(TIME_LIMIT, 0.0, nullptr);
}

TEST(NormConeSearchStatus, UndecidedResolveOfTheRootEndsTheSearchWithoutAClaim) {
    for (const Case& c : cases()) {
        Problem p = c.integerPart;
        const double optimum = testmip::enumeratedOptimum(p) + conePartOptimum();
        addConePart(p, c.coneBox);
        for (int threads : {1, 4}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", " << threads << " threads");
            // The same path without the failure: the optimum, and the root did change.
            {
                FailingResolveMip mip;
                ASSERT_NO_THROW(solve(p, c.change, false, threads, mip));
                ASSERT_GT(mip.changedSolves, 0) << "the root did not change";
                ASSERT_TRUE(mip.isSolutionOptimal());
                EXPECT_NEAR(mip.getObjVal(), optimum, VALUE_TOL * std::fabs(optimum));
            }
            FailingResolveMip mip;
            ASSERT_NO_THROW(solve(p, c.change, true, threads, mip));
            EXPECT_GT(mip.changedSolves, 0);
            EXPECT_TRUE(mip.m_uState & CLP::STATE_SOLVED);
            EXPECT_FALSE(mip.isSolutionOptimal());
            EXPECT_FALSE(mip.isInfeasible());
            EXPECT_FALSE(mip.isObjBoundUnbeaten());
            EXPECT_EQ(mip.getSolveStatus(), CLP::STATUS_CUTS_UNDECIDED);
            EXPECT_STREQ(mip.solveStatusName(), "norm-cone cuts undecided");
            EXPECT_EQ(mip.m_iDifficultNodeNum, 1);
            // The bound still holds; a record found before the change is a point of the problem.
            EXPECT_GE(mip.getObjBound(), optimum - VALUE_TOL * std::fabs(optimum));
            if (mip.isSolution()) {
                EXPECT_LE(mip.getObjVal(), optimum + VALUE_TOL * std::fabs(optimum));
                std::vector<double> x;
                ASSERT_TRUE(testmip::recordByColumn(mip, static_cast<int>(p.cols.size()), x));
                EXPECT_EQ(testmip::violation(p, x, POINT_TOL), "");
            }
            std::ostringstream report;
            mip._solStatistics(report);
            const std::string text = report.str();
            EXPECT_EQ(text.find("optimality proven"), std::string::npos) << text;
            EXPECT_EQ(text.find("infeasible"), std::string::npos) << text;
            EXPECT_NE(text.find("Difficulties met when processing 1 nodes"), std::string::npos) << text;
        }
    }
}

// The knapsack beside the infeasible cone block of the LP test (x2 - x1 >= 2, x0 <= -2,
// ||(x2, x0)|| <= x1), whose gradient cuts never prove it infeasible: the node LPs chase the cuts
// and end undecided, and so does the search, by that name.
TEST(NormConeSearchStatus, NodesThatTheConeCutsCannotDecideNameTheEnd) {
    Problem p = knapsackBeside(1);
    const int o = static_cast<int>(p.cols.size());
    p.cols.push_back({0u, 0.0, -VINF, -2.0});
    p.cols.push_back({0u, 0.0, -VINF, VINF});
    p.cols.push_back({0u, 0.0, -VINF, VINF});
    p.rows.push_back({6.0, CLP::INF, {o + 1, o + 2}, {-3.0, 3.0}});
    p.cones.push_back({o + 1, {o + 2, o}, 0.0});
    for (bool prep : {true, false}) {
        for (int threads : {1, 4}) {
            SCOPED_TRACE(::testing::Message() << (prep ? "preprocessing on, " : "preprocessing off, ") << threads
                                              << " threads");
            CMIP mip;
            testmip::buildForSearch(p, mip, prep, threads);
            ASSERT_NO_THROW(mip.optimize(TIME_LIMIT, 0.0, nullptr));
            EXPECT_TRUE(mip.m_uState & CLP::STATE_SOLVED);
            EXPECT_FALSE(mip.isSolution());
            EXPECT_FALSE(mip.isSolutionOptimal());
            // Infeasible would be right too; what the cuts cannot prove is named as such.
            if (mip.isInfeasible()) continue;
            EXPECT_EQ(mip.getSolveStatus(), CLP::STATUS_CUTS_UNDECIDED);
            EXPECT_STREQ(mip.solveStatusName(), "norm-cone cuts undecided");
            EXPECT_GT(mip.m_iDifficultNodeNum, 0);
        }
    }
}

// What decides the search after the root's relaxation was solved again: only a proof that no
// point exists ends it as decided.
TEST(NormConeSearchStatus, FateOfTheRootResolve) {
    struct Row {
        int status;
        bool primeFeasible, infeasible;
        CMIP::enRootResolve fate;
    };
    const Row table[] = {
        {CLP::STATUS_OPTIMAL, true, false, CMIP::ROOT_GOES_ON},
        {CLP::STATUS_OPTIMAL, false, false, CMIP::ROOT_UNDECIDED},
        {CLP::STATUS_TIME_LIMIT, false, false, CMIP::ROOT_KEPT_OPEN},
        {CLP::STATUS_INFEASIBLE, false, true, CMIP::ROOT_NO_POINT},
        {CLP::STATUS_INFEASIBLE, true, false, CMIP::ROOT_UNDECIDED}, // a ray: unbounded, not infeasible
        {CLP::STATUS_INFEASIBLE, false, false, CMIP::ROOT_UNDECIDED}, // no certificate
        {CLP::STATUS_ITERATION_LIMIT, false, false, CMIP::ROOT_UNDECIDED},
        {CLP::STATUS_CUTS_UNDECIDED, false, false, CMIP::ROOT_UNDECIDED},
        {CLP::STATUS_ROUND_LIMIT, true, false, CMIP::ROOT_UNDECIDED},
    };
    for (const Row& r : table)
        EXPECT_EQ(CMIP::rootResolveOf(r.status, r.primeFeasible, r.infeasible), r.fate)
            << "status " << r.status << ", primal feasible " << r.primeFeasible << ", infeasible " << r.infeasible;
}

} // namespace
