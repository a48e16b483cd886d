// Node processing end to end: small random integer programs solved by branch and bound over the
// node operations agree with brute-force enumeration, with either branching rule, in both senses.
#include <gtest/gtest.h>

#include <random>

#include "mipBuild.h"
#include "nodeSearch.h"

namespace {

using testmip::Col;
using testmip::Problem;
using testmip::Row;

// n integer columns on [0, up], m rows with coefficients in -3..5 and sides that keep the origin
// feasible or not, by the draw.
Problem randomIntProblem(std::mt19937& rng, int n, int m, int up, bool maximize) {
    std::uniform_int_distribution<int> coef(-3, 5), cost(-4, 9), side(2, 12), kind(0, 3);
    Problem p;
    p.maximize = maximize;
    for (int j = 0; j < n; ++j) p.cols.push_back({CLP::VAR_INTEGER, static_cast<double>(cost(rng)), 0.0, double(up)});
    for (int i = 0; i < m; ++i) {
        Row r{-CLP::INF, CLP::INF, {}, {}};
        for (int j = 0; j < n; ++j) {
            const int a = coef(rng);
            if (a == 0) continue;
            r.col.push_back(j);
            r.val.push_back(a);
        }
        const int k = kind(rng);
        const double b = side(rng);
        if (k == 0) {
            r.lhs = b / 2; // at least
        } else if (k == 3) {
            r.lhs = b - 3; // range
            r.rhs = b;
        } else {
            r.rhs = b; // at most
        }
        p.rows.push_back(r);
    }
    return p;
}

struct Case {
    int branchRule;
    bool maximize;
};

class SearchVsBruteForce : public ::testing::TestWithParam<Case> {};

TEST_P(SearchVsBruteForce, RandomIntegerPrograms) {
    const Case c = GetParam();
    std::mt19937 rng(1234 + c.branchRule * 7 + (c.maximize ? 1 : 0));
    for (int t = 0; t < 60; ++t) {
        const int n = 2 + t % 4, m = 1 + t % 3, up = 1 + t % 4;
        const Problem p = randomIntProblem(rng, n, m, up, c.maximize);
        const testmip::Answer ref = testmip::enumerate(p);
        CMIP mip("rand");
        testmip::buildClosed(p, mip);
        mip.m_iBranchRule = c.branchRule;
        const nodetest::Outcome got = nodetest::search(mip);
        ASSERT_EQ(ref.outcome == testmip::Outcome::Optimal, got.feasible) << "case " << t;
        if (got.feasible) {
            ASSERT_NEAR(ref.value, got.value, 1e-6) << "case " << t;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, SearchVsBruteForce,
                         ::testing::Values(Case{1, true}, Case{1, false}, Case{0, true}, Case{0, false}));

} // namespace
