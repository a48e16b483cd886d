// Thousands of small random MIPs solved through the library with 1, 2 and 8 threads, preprocessing
// on and off, each compared with the answer of complete enumeration; every returned solution is
// checked against every row, bound and integrality of the problem as built.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "driverSupport.h"

namespace {

constexpr int PROBLEMS = 2000;
constexpr double VALUE_TOL = 1e-6;
constexpr double POINT_TOL = 1e-6;

struct Result {
    bool decided = false; // closeMatrix decided the problem
    bool solution = false;
    bool infeasible = false;
    bool optimal = false;
    double value = 0.0;
    std::vector<double> x;
    bool complete = true; // the record names every column once
};

Result solve(const testrand::Mip& p, int threads, bool prep) {
    CMIP mip;
    mip.beSilent(true);
    if (!prep) mip.preprocOff();
    testrand::build(p, mip);
    Result r;
    r.decided = (mip.m_uState & CLP::STATE_SOLVED) != 0;
    testdriver::forceThreads(mip, threads);
    mip.optimize(testdriver::NO_TIME_LIMIT, 0.0, nullptr);
    r.solution = mip.isSolution();
    r.infeasible = mip.isInfeasible();
    r.optimal = mip.isSolutionOptimal();
    if (r.solution) {
        r.value = mip.getObjVal();
        r.complete = testdriver::recordByColumn(mip, static_cast<int>(p.cols.size()), r.x);
    }
    EXPECT_EQ(mip.m_pCutStatLock, nullptr);
    EXPECT_EQ(mip.m_pPseudoCostLock, nullptr);
    EXPECT_EQ(mip.m_pMemMutex, nullptr);
    return r;
}

void check(const testrand::Mip& p, const testrand::Answer& a, const Result& r, int threads, bool prep,
           int index) {
    SCOPED_TRACE(::testing::Message() << "problem " << index << ", " << threads << " threads, preprocessing "
                                      << (prep ? "on" : "off") << '\n'
                                      << testrand::describe(p));
    switch (a.outcome) {
    case testrand::Outcome::Optimal: {
        ASSERT_TRUE(r.solution) << "expected optimum " << a.value;
        EXPECT_TRUE(r.optimal);
        EXPECT_NEAR(r.value, a.value, VALUE_TOL * std::fmax(1.0, std::fabs(a.value)));
        ASSERT_TRUE(r.complete) << "the record does not name every column once";
        EXPECT_EQ(testrand::violation(p, r.x, POINT_TOL), "");
        EXPECT_NEAR(testrand::objective(p, r.x), r.value, VALUE_TOL * std::fmax(1.0, std::fabs(a.value)));
        break;
    }
    case testrand::Outcome::Infeasible:
        EXPECT_FALSE(r.solution) << "found value " << r.value << " for an infeasible problem";
        break;
    case testrand::Outcome::Unbounded:
        // No finite optimum exists; the solver must neither return one nor call the problem
        // infeasible.
        EXPECT_FALSE(r.solution) << "found value " << r.value << " for an unbounded problem";
        EXPECT_FALSE(r.infeasible);
        break;
    }
}

// Every problem is solved with 1, 2 and 8 threads and compared with enumeration.
void againstEnumeration(bool prep, unsigned int seed) {
    std::mt19937 rng(seed);
    int optimal = 0, infeasible = 0, unbounded = 0;
    for (int k = 0; k < PROBLEMS; ++k) {
        const testrand::Mip p = testrand::randomMip(rng);
        const testrand::Answer a = testrand::enumerate(p);
        optimal += a.outcome == testrand::Outcome::Optimal;
        infeasible += a.outcome == testrand::Outcome::Infeasible;
        unbounded += a.outcome == testrand::Outcome::Unbounded;
        for (int threads : {1, 2, 8}) {
            Result r;
            try {
                r = solve(p, threads, prep);
            } catch (CException* e) {
                ADD_FAILURE() << "problem " << k << ", " << threads << " threads, preprocessing "
                              << (prep ? "on" : "off") << ": " << e->m_cpMsg << '\n'
                              << testrand::describe(p);
                delete e;
                return;
            }
            check(p, a, r, threads, prep, k);
            if (::testing::Test::HasFailure()) return;
        }
    }
    // The generator must produce every kind of answer, or the test proves less than it claims.
    EXPECT_GT(optimal, PROBLEMS / 2);
    EXPECT_GT(infeasible, PROBLEMS / 50);
    EXPECT_GT(unbounded, PROBLEMS / 100);
}

TEST(RandomMip, AgreesWithEnumerationOnOneTwoAndEightThreads) { againstEnumeration(false, 20240611u); }

TEST(RandomMip, AgreesWithEnumerationWithPreprocessing) { againstEnumeration(true, 20240611u); }

// Problems whose reductions need care, each given by the seed of the generator and its
// index in the sequence that seed produces; each is solved with preprocessing on, 1 and 2 threads.
struct KnownCase {
    unsigned int seed;
    int index;
    const char* what;
};
constexpr KnownCase KNOWN_CASES[] = {
    // -2 x0 + 3 x1 - 2 x3 + 2 x5 <= 4: once x3 and x5 are fixed by their costs the row can no
    // longer be violated, and strengthening the coefficient of x1 must not flip its sign.
    {20240611u, 254, "strengthening on a row made redundant by singleton fixings"},
    // Infeasible problems whose integer columns sit in equations with a fractional side once a
    // free or continuous column has been substituted (3 x1 - 3 x2 = 4 with x2 free turns
    // 4 x0 - 4 x1 + 4 x2 = 8 into x0 = 10/3): no integer column may be taken from such a row.
    {336u, 640, "integer column of an equation with a fractional side after a substitution"},
    {582u, 2, "integer column of an equation with a fractional side after a substitution"},
    {362u, 997, "integer column of an equation with a fractional side after a substitution"},
    {474u, 391, "integer column of an equation with a fractional side after a substitution"},
    {668u, 549, "integer column of an equation with a fractional side after a substitution"},
};

TEST(RandomMip, KnownPreprocessingCases) {
    for (const KnownCase& c : KNOWN_CASES) {
        SCOPED_TRACE(c.what);
        std::mt19937 rng(c.seed);
        testrand::Mip p;
        for (int k = 0; k <= c.index; ++k) p = testrand::randomMip(rng);
        const testrand::Answer a = testrand::enumerate(p);
        for (int threads : {1, 2}) check(p, a, solve(p, threads, true), threads, true, c.index);
    }
}

// The same integer points when the integer columns have no bounds and rows hold them in their
// ranges instead: the search branches on columns without finite bounds, stores and restores such
// bounds in its nodes and dives, and must reach the optimum of the bounded form.
testrand::Mip boundsAsRows(const testrand::Mip& p) {
    testrand::Mip q = p;
    const size_t n = p.cols.size();
    for (size_t j = 0; j < n; ++j) {
        if (!p.cols[j].integer) continue;
        testrand::Row r;
        r.lhs = p.cols[j].lo;
        r.rhs = p.cols[j].up;
        r.coef.assign(n, 0.0);
        r.coef[j] = 1.0;
        q.rows.push_back(r);
        q.cols[j].lo = -testrand::kInf;
        q.cols[j].up = testrand::kInf;
    }
    return q;
}

TEST(RandomMip, IntegerColumnsWithoutBoundsAgreeWithTheBoundedForm) {
    constexpr int FREE_PROBLEMS = 300;
    std::mt19937 rng(20241207u);
    for (int k = 0; k < FREE_PROBLEMS; ++k) {
        const testrand::Mip p = testrand::randomMip(rng);
        const testrand::Answer a = testrand::enumerate(p);
        const testrand::Mip q = boundsAsRows(p);
        for (bool prep : {false, true}) {
            for (int threads : {1, 2}) {
                check(q, a, solve(q, threads, prep), threads, prep, k);
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

// A second optimize on the same object searches again from the closed problem: the same answer,
// nothing kept from the first search (AddressSanitizer sees any leak).
TEST(RandomMip, ASecondOptimizeGivesTheSameAnswer) {
    constexpr int REPEATED_PROBLEMS = 60;
    std::mt19937 rng(20241214u);
    for (int k = 0; k < REPEATED_PROBLEMS; ++k) {
        const testrand::Mip p = testrand::randomMip(rng);
        const testrand::Answer a = testrand::enumerate(p);
        for (bool prep : {false, true}) {
            CMIP mip;
            mip.beSilent(true);
            if (!prep) mip.preprocOff();
            testrand::build(p, mip);
            testdriver::forceThreads(mip, 2);
            for (int run = 0; run < 2; ++run) {
                SCOPED_TRACE(::testing::Message() << "run " << run);
                mip.optimize(testdriver::NO_TIME_LIMIT, 0.0, nullptr);
                Result r;
                r.solution = mip.isSolution();
                r.infeasible = mip.isInfeasible();
                r.optimal = mip.isSolutionOptimal();
                if (r.solution) {
                    r.value = mip.getObjVal();
                    r.complete = testdriver::recordByColumn(mip, static_cast<int>(p.cols.size()), r.x);
                }
                check(p, a, r, 2, prep, k);
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

// The enumeration itself on problems whose answers are known by hand.
TEST(RandomMip, EnumerationKnowsSmallAnswers) {
    using testrand::Column;
    using testrand::kInf;
    // max x + y, x integer in [0, 3], y continuous >= 0, x + 2y <= 4.5, y <= 1.2: x = 3, y = 0.75.
    testrand::Mip p;
    p.maximize = true;
    p.cols = {Column{true, 0, 3, 1}, Column{false, 0, kInf, 1}};
    p.rows = {{-kInf, 4.5, {1, 2}}, {-kInf, 1.2, {0, 1}}};
    testrand::Answer a = testrand::enumerate(p);
    ASSERT_EQ(a.outcome, testrand::Outcome::Optimal);
    EXPECT_NEAR(a.value, 3.75, 1e-12);
    // Dropping the row on x + 2y leaves y bounded by 1.2 only: x = 3, y = 1.2.
    p.rows.erase(p.rows.begin());
    a = testrand::enumerate(p);
    EXPECT_NEAR(a.value, 4.2, 1e-12);
    // Without any row on y the problem is unbounded.
    p.rows.clear();
    p.rows.push_back({-kInf, 10, {1, 0}});
    a = testrand::enumerate(p);
    EXPECT_EQ(a.outcome, testrand::Outcome::Unbounded);
    // An integer point forced between two integers: infeasible.
    testrand::Mip q;
    q.cols = {Column{true, 0, 3, 1}};
    q.rows = {{1.2, 1.8, {1}}};
    EXPECT_EQ(testrand::enumerate(q).outcome, testrand::Outcome::Infeasible);
}

} // namespace
