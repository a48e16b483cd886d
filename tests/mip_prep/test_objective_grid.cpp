// The objective grid across a root restart.
//
// When every cost lies on integer columns and is a multiple of a step, the objective of the problem
// takes only values on a grid, and the search asks of a node that it promise the next grid value
// above the record (the minimal improvement). A restart preprocesses the problem again; it may
// remove the continuous columns with a cost and move their contribution into the objective
// constant, so that the problem it leaves has a grid that the problem before it had not. A record
// found before the restart then need not lie on that grid: the next grid value above it is closer
// than one step, and the search must still find and accept it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cmip.h"
#include "mipBuild.h"
#include "mipCheck.h"
#include "mipEnumerate.h"
#include "mipProblem.h"
#include "mipThreads.h"
#include "objectiveGrid.h"

namespace {

using testmip::Col;
using testmip::Cone;
using testmip::Problem;
using testmip::Row;

constexpr double INF = CLP::INF;
constexpr unsigned int INT = CLP::VAR_INTEGER;
constexpr double TOL = 1e-6;
constexpr double SEARCH_SECONDS = 60;

struct Outcome {
    bool solution = false;
    bool optimal = false;
    double value = 0.0;
    std::vector<double> x;
};

// Solves p with preprocessing on or off and the given threads.
Outcome solve(const Problem& p, bool preprocess, int threads) {
    CMIP mip;
    mip.beSilent(true);
    if (!preprocess) mip.preprocOff();
    testmip::build(p, mip);
    mip.closeMatrix();
    testmip::forceThreads(mip, threads);
    mip.optimize(SEARCH_SECONDS, 0.0, nullptr);
    Outcome o;
    o.solution = mip.isSolution();
    o.optimal = mip.isSolutionOptimal();
    if (o.solution) {
        o.value = mip.getObjVal();
        testmip::recordByColumn(mip, static_cast<int>(p.cols.size()), o.x);
    }
    return o;
}

// A minimisation with integral costs on integer columns and one continuous column with cost 8 on
// [-2.53, -1.74]; a norm cone over three integer columns. The search finds a record of value
// 1.42017 at the first root (the continuous column off its bounds), the restart fixes the
// continuous column at its bound and leaves an objective on the integers, and the optimum 1.42
// lies less than a step better than the record.
Problem restartGridProblem() {
    Problem p;
    p.maximize = false;
    p.rowGen = true;
    p.cols = {
        {INT, -1, 0, 1}, {0u, 8, -2.53, -1.74}, {INT, 0, 0, 1}, {INT, 1, 0, 3}, {INT, 0, 0, 1},
        {INT, 6, 0, 3},  {INT, 4, 0, 1},        {INT, 6, 0, 1}, {INT, 1, 0, 3}, {INT, 0, 0, 1},
        {INT, 8, 0, 1},  {INT, 0, 0, 1},        {INT, 10, 0, 1},
    };
    p.rows = {
        {-INF, 9.39, {6, 8, 2, 7, 0, 10}, {-6, 6, -3, 2, 3, -4}, 0u},
        {-INF, 18.29, {12, 1, 10, 7}, {6, -4, 5, 4.5}, 0u},
        {2, 4.96, {10, 7, 2, 3}, {2, 2, 6, 4}, 0u},
        {-INF, -4.18, {4, 0, 12}, {0.15, 4.8, -4.33}, 0u},
        {-5.56, -3.95, {11, 1, 7}, {1.51, 4.76, 3.71}, 0u},
        {-INF, -9.43, {3, 2, 8, 1, 6, 7}, {1.48, 0.83, -3.55, 4.82, -1.12, 3.5}, 0u},
    };
    p.cones = {Cone{4, {3, 8, 10}, 0}};
    return p;
}

TEST(ObjectiveGrid, RestartKeepsTheOptimumBelowAnOffGridRecord) {
    const Problem p = restartGridProblem();
    const testmip::Answer a = testmip::enumerate(p);
    ASSERT_EQ(a.outcome, testmip::Outcome::Optimal);
    EXPECT_NEAR(a.value, 1.42, TOL);
    for (int threads : {1, 4}) {
        for (bool preprocess : {true, false}) {
            const Outcome o = solve(p, preprocess, threads);
            ASSERT_TRUE(o.solution) << threads << " threads, preprocessing " << preprocess;
            EXPECT_TRUE(o.optimal);
            EXPECT_NEAR(o.value, a.value, TOL) << threads << " threads, preprocessing " << preprocess;
        }
    }
}

// The least improvement over a record: unchanged for a record on the grid (or within the noise of
// a grid value) and without a grid; for a record between two grid values it stays below the
// distance to the next one, by a margin, and is again a step less its margin of a finer grid (the
// step divided into whole parts).
TEST(ObjectiveGrid, ImprovementOverARecordReachesTheNextGridValue) {
    constexpr double SHARE = 1e-4; // the margin: a hundred row tolerances of 1e-6
    constexpr double NOISE = 1e-6;
    struct Case {
        double r, step, delta;
        bool kept; // the improvement asked for so far stays
    };
    const Case cases[] = {
        {-1.00016807, 0.0, 1e-6, true},    // no grid
        {5.0, 1.0, 1.0 - SHARE, true},      // a grid value
        {5.0 + 5e-7, 1.0, 1.0 - SHARE, true}, // within the noise of one
        {-5.0 - 5e-7, 1.0, 1.0 - SHARE, true},
        {-1.00016807, 1.0, 1.0 - SHARE, false}, // the record restarted off the grid
        {4.5, 1.0, 1.0 - SHARE, false},     // half a step below the next value
        {4.99, 1.0, 1.0 - SHARE, false},
        {7.3, 2.0, 2.0 * (1.0 - SHARE), false},
        {-7.3, 2.0, 2.0 * (1.0 - SHARE), false},
        {1.4201, 0.01, 0.01 * (1.0 - SHARE), false}, // a step below 1
        {4.5, 1.0, 0.1, false},             // a smaller improvement asked for already
        {4.0 + 3e-6, 1.0, 1.0 - SHARE, false}, // just beyond the noise
    };
    for (const Case& c : cases) {
        const double d = zorva::objgrid::improvementOver(c.r, c.step, c.delta, NOISE, SHARE);
        SCOPED_TRACE(testing::Message() << "r " << c.r << " step " << c.step << " delta " << c.delta);
        if (c.kept) {
            EXPECT_EQ(d, c.delta);
            continue;
        }
        const double next = (std::floor(c.r / c.step) + 1.0) * c.step;
        EXPECT_GT(d, 0.0);
        EXPECT_LE(d, c.delta);
        EXPECT_LT(c.r + d, next);
        // Any point beyond the cut-off reaches the next grid value: nothing between the record and
        // it exists, and the value itself passes.
        EXPECT_GT(next - (c.r + d), 0.0);
        if (d < c.delta) {
            const double parts = c.step * (1.0 - SHARE) / d;
            EXPECT_NEAR(parts, std::round(parts), 1e-9 * parts);
        }
    }
    // A record so large that the grid count is not exact in a double keeps the improvement.
    EXPECT_EQ(zorva::objgrid::improvementOver(1e17 + 0.5, 1.0, 0.9999, NOISE, SHARE), 0.9999);
}

// The step is read from the costs as stored: integer costs 3 and 4.5 lie on the multiples of 1.5;
// a cost on a continuous column leaves no grid, and so does an objective without costs.
TEST(ObjectiveGrid, StepOfTheStoredCosts) {
    Problem p;
    p.cols = {{INT, 3, 0, 4}, {INT, 4.5, 0, 4}, {INT, 0, 0, 1}};
    p.rows = {{-INF, 6, {0, 1, 2}, {1, 1, 1}, 0u}};
    {
        CMIP mip;
        testmip::buildClosed(p, mip);
        EXPECT_DOUBLE_EQ(zorva::objgrid::objectiveStep(mip), std::ldexp(1.5, mip.m_iObjScaleExp));
    }
    Problem q = p;
    q.cols.push_back({0u, 0.25, 0, 1});
    q.rows[0].col.push_back(3);
    q.rows[0].val.push_back(1);
    {
        CMIP mip;
        testmip::buildClosed(q, mip);
        EXPECT_EQ(zorva::objgrid::objectiveStep(mip), 0.0);
    }
    Problem none = p;
    for (Col& c : none.cols) c.cost = 0;
    {
        CMIP mip;
        testmip::buildClosed(none, mip);
        EXPECT_EQ(zorva::objgrid::objectiveStep(mip), 0.0);
    }
}

} // namespace
