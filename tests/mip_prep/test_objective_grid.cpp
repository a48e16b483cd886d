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

} // namespace
