// SOS rows and norm-cone columns stay what the caller built through preprocessing: an SOS row
// given without sides still states its condition (no reduction drops it as a free row), and a
// continuous column of a norm cone is no implied integer, since the cone locks it where its rows
// do not. Each problem is solved with preprocessing on and off, on 1 and 4 threads, and the record
// is checked against every row, bound, integrality, SOS and cone condition of the problem as built.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cmip.h"
#include "mipBuild.h"
#include "mipCheck.h"
#include "mipThreads.h"

namespace {

using testmip::Col;
using testmip::Problem;
using testmip::Row;

constexpr double INF = CLP::INF;
constexpr double TOL = 1e-6;
constexpr unsigned int INT = CLP::VAR_INTEGER;
constexpr unsigned int CONT = 0u;

// The optimum of p as a search with the given preprocessing and threads ends it, and the first
// violation of its record ("" when it holds).
struct Solved {
    bool optimal = false;
    double value = 0.0;
    std::string fault;
};

Solved solve(const Problem& p, bool prep, int threads) {
    CMIP mip;
    testmip::buildForSearch(p, mip, prep, threads);
    mip.optimize(60, 0.0, nullptr);
    Solved s;
    s.optimal = mip.isSolutionOptimal();
    if (!s.optimal) return s;
    s.value = mip.getObjVal();
    std::vector<double> x;
    if (!testmip::recordByColumn(mip, static_cast<int>(p.cols.size()), x)) s.fault = "the record misses a column";
    else s.fault = testmip::violation(p, x, TOL);
    return s;
}

void expectEverywhere(const Problem& p, double optimum) {
    for (const bool prep : {false, true})
        for (const int threads : {1, 4}) {
            SCOPED_TRACE(std::string(prep ? "preprocessing on, " : "preprocessing off, ") + std::to_string(threads) +
                         " threads");
            const Solved s = solve(p, prep, threads);
            ASSERT_TRUE(s.optimal);
            EXPECT_NEAR(s.value, optimum, TOL);
            EXPECT_EQ(s.fault, "");
        }
}

// max x0 + x1 + x2 over [0, 1]^3 with an SOS row over the members, weights 1, 2, 3, its sides
// absent or far away: one member (SOS1) or two neighbours (SOS2) may be nonzero.
TEST(ProtectedLines, SosRowsWithoutSidesKeepTheirCondition) {
    struct Case {
        const char* name;
        unsigned int kind;
        unsigned int members;
        double rhs;
        double optimum;
    };
    const Case cases[] = {
        {"SOS1 without sides, integer members", CMIP::CTR_SOS1, INT, INF, 1.0},
        {"SOS1 without sides, continuous members", CMIP::CTR_SOS1, CONT, INF, 1.0},
        {"SOS2 without sides, integer members", CMIP::CTR_SOS2, INT, INF, 2.0},
        {"SOS2 without sides, continuous members", CMIP::CTR_SOS2, CONT, INF, 2.0},
        {"SOS1 with a far side, continuous members", CMIP::CTR_SOS1, CONT, 100.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Problem p;
        p.maximize = true;
        p.cols = std::vector<Col>(3, Col{c.members, 1.0, 0.0, 1.0});
        p.rows = {Row{-INF, c.rhs, {0, 1, 2}, {1, 2, 3}, c.kind}};
        expectEverywhere(p, c.optimum);
    }
}

// min 3 x0 + x2 + 2 x3 with x0 integer in [-2, 2], x1 integer in [-2, 1], x2 in [0, 2], x3 >= -2,
// x4 <= 0; -4 x0 - 4 x2 <= -2, x1 + 3 x3 <= -1, ||(x0, x3)|| <= x4 + 1.14. The rows lock the
// continuous x3 upwards only (a variable-bound row with x1); its cost pulls it down, where only the
// cone stops it. Optimum x0 = -1, x2 = 1.5, x3 = -sqrt(1.14^2 - 1): -1.5 - 2 sqrt(0.2996); with x3
// taken for an integer the best is -1.5.
TEST(ProtectedLines, AContinuousConeColumnIsNoImpliedInteger) {
    Problem p;
    p.maximize = false;
    p.rowGen = true;
    p.cols = {{INT, 3, -2, 2}, {INT, 0, -2, 1}, {CONT, 1, 0, 2}, {CONT, 2, -2, CLP::VAR_INF},
              {CONT, 0, -CLP::VAR_INF, 0}};
    p.rows = {Row{-INF, -2, {0, 2}, {-4, -4}}, Row{-INF, -1, {1, 3}, {1, 3}}};
    p.cones = {{4, {0, 3}, 1.14}};
    expectEverywhere(p, -1.5 - 2.0 * std::sqrt(1.14 * 1.14 - 1.0));
}

} // namespace
