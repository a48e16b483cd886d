// Bound tightening by the rows of a cut round on cone MIPs. The gradient cuts of a norm cone are
// outer approximations valid everywhere, so the integer bounds they imply hold at every point of
// the cone; but the node LP whose point such a bound moves must still be cut at its cones. Small
// cone MIPs with one continuous column are solved with preprocessing on (where the rows of each
// cut round tighten the integer bounds) and off, with 1 and 4 threads, against their optima by
// hand, which the enumeration of the integer points (with the continuous column's interval at
// each) confirms.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "cutFamilySweep.h"
#include "mipBuild.h"
#include "mipCheck.h"
#include "mipThreads.h"
#include "reductionHarness.h"

namespace {

using testmip::Problem;

constexpr unsigned int INT = CLP::VAR_INTEGER;
constexpr unsigned int BIN = CMIP::VAR_BINARY;
constexpr double INF = CLP::INF;
constexpr long long TIME_LIMIT = 60;
constexpr double VALUE_TOL = 1e-5;
constexpr double POINT_TOL = 1e-5;
// The tolerance within which the solver keeps a norm cone (its row tolerance, CLP::m_dCtrTol).
constexpr double CONE_TOL = 1e-6;
// Objectives per problem of the reduction harness: its own and random ones, as its sweep uses.
constexpr int HARNESS_OBJECTIVES = 6;

// The first difference between a search and the known optimum (empty: none); the record is checked
// against every row, bound, integrality and cone of the problem as built.
std::string mismatch(const Problem& p, double value, bool prep, int threads) {
    CMIP mip;
    testmip::buildForSearch(p, mip, prep, threads);
    mip.optimize(TIME_LIMIT, 0.0, nullptr);
    return testmip::optimumMismatch(mip, p, value, VALUE_TOL, POINT_TOL);
}

struct Case {
    const char* name;
    Problem p;
    double value; // the optimum by hand
};

std::vector<Case> cases() {
    std::vector<Case> all;
    const double bestPair = -11.36 + 5.2 * (std::sqrt(2.0) - 1.14);
    Problem p;
    p.maximize = false;
    p.rowGen = true;
    // min 6.54 x0 - 4.82 x1 + 5.2 y, x0, x1 integer in [-2, 2], y in [-2, 1], ||(x1, x0)|| <= y + 1.14.
    // At each integer point y = max(-2, ||(x1, x0)|| - 1.14) when that is at most 1; the best point
    // is (-1, 1) with y = sqrt(2) - 1.14. The cut at the root's point (-1, 1.89) leaves x1 <= 1 at
    // x0 = -1, which moves the node's point to (-1, 1) with y below the cone.
    p.cols = {{INT, 6.54, -2, 2}, {INT, -4.82, -2, 2}, {0u, 5.2, -2, 1}};
    p.cones = {{2, {1, 0}, 1.14}};
    all.push_back({"cone of two integers over a continuous column", p, bestPair});

    // The same cone beside unused columns and two rows that do not bind at the optimum.
    p.cols = {{INT, 9.03, 0, 3}, {BIN, 0, 0, 1}, {INT, 6.54, -2, 2}, {BIN, 0, 0, 1}, {INT, -4.82, -2, 2}, {0u, 5.2, -2, 1}};
    p.rows = {{-INF, 3, {2, 5}, {1, 1}}, {-1, 2, {0, 4}, {1.5, 0}}};
    p.cones = {{5, {4, 2}, 1.14}};
    all.push_back({"the cone beside other rows", p, bestPair});

    // max -x0 + x1 + x2 + 2 x3 + y, x0 integer in [0, 3], x1..x3 binary, y in [-2, 2], with
    // y >= 3 x0 - 6, y >= 5 - 3 x0, x2 <= 3.5 / 1.5 and ||(x1, x0, y)|| <= x3 + 1.14: the optimum
    // is x0 = 2, x1 = 0, x2 = x3 = 1 with y = sqrt(2.14^2 - 4) on the cone's boundary.
    p.maximize = true;
    p.cols = {{INT, -1, 0, 3}, {BIN, 1, 0, 1}, {BIN, 1, 0, 1}, {BIN, 2, 0, 1}, {0u, 1, -2, 2}};
    p.rows = {{-6, INF, {0, 4}, {-3, 1}}, {5, INF, {0, 4}, {3, 1}}, {-3.5, INF, {2}, {-1.5}}};
    p.cones = {{3, {1, 0, 4}, 1.14}};
    all.push_back({"a continuous member of the cone", p, 1.0 + std::sqrt(2.14 * 2.14 - 4.0)});

    // max 2 x0 + 7 x1 + 3 x2, x0..x2 integer in [-2, 2], y in [-1, 2], with 3 x0 - y <= -4,
    // y - 3 x0 >= 5, 2 x0 <= -3, 2 x1 - 1.5 x2 <= 3.5 and ||(x2, x1, y)|| <= x0 + 4.14: the bound
    // column of the cone has a negative lower bound and sits at it (x0 = -2), leaving x1 = x2 = 1
    // with |y| <= sqrt(2.14^2 - 2).
    p.cols = {{INT, 2, -2, 2}, {INT, 7, -2, 2}, {INT, 3, -2, 2}, {0u, 0, -1, 2}};
    p.rows = {{-INF, -4, {0, 3}, {3, -1}}, {5, INF, {0, 3}, {-3, 1}}, {-INF, -3, {0}, {2}}, {-INF, 3.5, {1, 2}, {2, -1.5}}};
    p.cones = {{0, {2, 1, 3}, 4.14}};
    all.push_back({"a bound column with a negative lower bound", p, 6.0});

    return all;
}

// max -5 x0 - 6 y, x0, x2 integer in [-2, 2], x1 integer in [0, 3], y in [-1, 2], with
// x1 + y <= 3 and ||(x2, x0)|| <= y + 2.5: the optimum is 13, at x0 = -2, x2 = 0 with y = -0.5 on
// the cone's boundary. Without preprocessing the node LP reaches that point with y a little below
// -0.5: within the cone's tolerance at the LP values, but not at the point with its integers
// rounded, which a record must hold. The search may then leave that node undecided, but it never
// claims a worse value optimal: either 13 is proven, or the bound stays at least 13.
TEST(NormConeTightening, AnIntegralPointAtTheConesBoundaryIsNeverLost) {
    Problem p;
    p.maximize = true;
    p.rowGen = true;
    p.cols = {{INT, -5, -2, 2}, {INT, 0, 0, 3}, {INT, 0, -2, 2}, {0u, -6, -1, 2}};
    p.rows = {{-3, INF, {1, 3}, {-1, -1}}, {0, INF, {1}, {1}}};
    p.cones = {{3, {2, 0}, 2.5}};
    const double optimum = 13.0;
    ASSERT_NEAR(reductionharness::oneContinuousOptimum(p).value, optimum, 1e-9);
    for (bool prep : {true, false}) {
        for (int threads : {1, 4}) {
            SCOPED_TRACE(::testing::Message() << (prep ? "preprocessing on, " : "preprocessing off, ") << threads
                                              << " threads");
            const std::string why = mismatch(p, optimum, prep, threads);
            if (why.empty()) continue;
            CMIP mip;
            testmip::buildForSearch(p, mip, prep, threads);
            mip.optimize(TIME_LIMIT, 0.0, nullptr);
            EXPECT_FALSE(mip.isSolutionOptimal()) << why;
            EXPECT_GE(mip.getObjBound(), optimum - VALUE_TOL) << why;
            if (mip.isSolution()) {
                EXPECT_LE(mip.getObjVal(), optimum + VALUE_TOL);
            }
        }
    }
}

TEST(NormConeTightening, TheOptimaByHandAreTheEnumeratedOnes) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const auto best = reductionharness::oneContinuousOptimum(c.p);
        ASSERT_FALSE(best.infeasible);
        EXPECT_NEAR(best.value, c.value, 1e-9);
    }
}

TEST(NormConeTightening, CutRowsKeepTheOptimumOfConeMips) {
    for (const Case& c : cases()) {
        for (bool prep : {true, false}) {
            for (int threads : {1, 4}) {
                SCOPED_TRACE(::testing::Message() << c.name << (prep ? ", preprocessing on, " : ", preprocessing off, ")
                                                  << threads << " threads");
                EXPECT_EQ(mismatch(c.p, c.value, prep, threads), "");
            }
        }
    }
}

// Problems of the harness's continuous-cone-column generator (reductionHarness.h) whose node LPs
// have their points moved by the bounds of cut rows, each under its own and random objectives, with
// LP preprocessing alone, the whole MIP preprocessing and none, 1 and 4 threads, against the exact
// optimum of the integer points and the column's interval at each.
TEST(NormConeTightening, ConeColumnMipsOfTheHarnessKeepTheirOptimum) {
    const std::vector<reductionharness::Reduction> settings = {
        {"LP preprocessing alone", [](CMIP&) { return true; }},
        {"whole driver", {}},
        {"preprocessing off", {}, false},
    };
    reductionharness::Totals totals;
    for (int seed : {1167, 1277, 4272}) {
        std::mt19937 rng = cutsweep::seededRng(seed);
        const Problem p = reductionharness::randomConeColumnMip(rng);
        const std::vector<Problem> variants = reductionharness::objectiveVariants(p, rng, HARNESS_OBJECTIVES);
        std::vector<cutharness::CutEnumerator::Optimum> optima;
        std::vector<double> reach;
        for (const Problem& q : variants) {
            optima.push_back(reductionharness::oneContinuousOptimum(q));
            const auto relaxed = reductionharness::oneContinuousOptimum(q, CONE_TOL);
            reach.push_back(relaxed.infeasible ? optima.back().value : relaxed.value);
        }
        for (const reductionharness::Reduction& r : settings)
            EXPECT_EQ(reductionharness::checkReduction(variants, optima, r, totals, reach), "") << "seed " << seed;
    }
    EXPECT_GT(totals.records, 0);
}

} // namespace
