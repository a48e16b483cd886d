// Thousands of small random MIPs solved through the library with 1, 2 and 8 threads, preprocessing
// on and off, each compared with the answer of complete enumeration; every returned solution is
// checked against every row, bound and integrality of the problem as built.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

#include "driverSupport.h"
#include "envCount.h"
#include "mipBuild.h"
#include "mipCheck.h"
#include "mipEnumerate.h"
#include "randomMip.h"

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

Result solve(const testmip::Problem& p, int threads, bool prep) {
    CMIP mip;
    mip.beSilent(true);
    if (!prep) mip.preprocOff();
    testmip::build(p, mip);
    mip.closeMatrix();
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

// The first way in which r differs from the answer of enumeration, empty when it does not.
std::string mismatch(const testmip::Problem& p, const testmip::Answer& a, const Result& r) {
    std::ostringstream why;
    switch (a.outcome) {
    case testmip::Outcome::Optimal: {
        const double tol = VALUE_TOL * std::fmax(1.0, std::fabs(a.value));
        if (!r.solution) why << "no solution, expected optimum " << a.value;
        else if (!r.optimal) why << "solution " << r.value << " not proven optimal";
        else if (std::fabs(r.value - a.value) > tol) why << "value " << r.value << ", expected optimum " << a.value;
        else if (!r.complete) why << "the record does not name every column once";
        else if (const std::string v = testmip::violation(p, r.x, POINT_TOL); !v.empty()) why << v;
        else if (std::fabs(testmip::objective(p, r.x) - r.value) > tol)
            why << "the point has value " << testmip::objective(p, r.x) << ", reported " << r.value;
        break;
    }
    case testmip::Outcome::Infeasible:
        if (r.solution) why << "found value " << r.value << " for an infeasible problem";
        break;
    case testmip::Outcome::Unbounded:
        // No finite optimum exists; the solver must neither return one nor call the problem
        // infeasible.
        if (r.solution) why << "found value " << r.value << " for an unbounded problem";
        else if (r.infeasible) why << "an unbounded problem reported infeasible";
        break;
    }
    return why.str();
}

void check(const testmip::Problem& p, const testmip::Answer& a, const Result& r, int threads, bool prep,
           int index) {
    EXPECT_EQ(mismatch(p, a, r), "") << "problem " << index << ", " << threads << " threads, preprocessing "
                                     << (prep ? "on" : "off") << '\n'
                                     << testmip::describe(p);
}

// Every problem is solved with 1, 2 and 8 threads and compared with enumeration.
void againstEnumeration(bool prep, unsigned int seed) {
    std::mt19937 rng(seed);
    int optimal = 0, infeasible = 0, unbounded = 0;
    for (int k = 0; k < PROBLEMS; ++k) {
        const testmip::Problem p = testmip::randomMip(rng);
        const testmip::Answer a = testmip::enumerate(p);
        optimal += a.outcome == testmip::Outcome::Optimal;
        infeasible += a.outcome == testmip::Outcome::Infeasible;
        unbounded += a.outcome == testmip::Outcome::Unbounded;
        for (int threads : {1, 2, 8}) {
            Result r;
            try {
                r = solve(p, threads, prep);
            } catch (CException* e) {
                ADD_FAILURE() << "problem " << k << ", " << threads << " threads, preprocessing "
                              << (prep ? "on" : "off") << ": " << e->m_cpMsg << '\n'
                              << testmip::describe(p);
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
        testmip::Problem p;
        for (int k = 0; k <= c.index; ++k) p = testmip::randomMip(rng);
        const testmip::Answer a = testmip::enumerate(p);
        for (int threads : {1, 2}) check(p, a, solve(p, threads, true), threads, true, c.index);
    }
}

// min 1.341 x1 + 7 x2 over x0 in [-5.5, -3], integers x1 in [-1, 2] and x2 in [0, 2], rows >= with
// fractional negative sides. x0 has no cost and only rows that it helps: it goes to -3, which
// leaves x1 + x2 >= 1.41 as the only row that keeps x1 from falling. Over the integers that row
// is tight at 2, never at 1.41: the optimum is x1 = 0, x2 = 2 with value 14.
TEST(RandomMip, IntegerLockRowWithAFractionalSide) {
    using testmip::Col;
    using testmip::Row;
    constexpr double inf = CLP::INF;
    testmip::Problem p;
    p.maximize = false;
    p.cols = {Col{0u, 0.0, -5.5, -3.0}, Col{CLP::VAR_INTEGER, 1.341, -1.0, 2.0}, Col{CLP::VAR_INTEGER, 7.0, 0.0, 2.0}};
    p.rows = {Row{2.0, inf, {2}, {1.0}},           Row{-4.09, inf, {0, 2}, {1.0, 1.0}},
              Row{-4.59, inf, {0}, {1.0}},         Row{-1.59, inf, {0, 1, 2}, {1.0, 1.0, 1.0}},
              Row{-1.59, inf, {0, 2}, {1.0, 1.0}}, Row{-4.09, inf, {0, 1, 2}, {1.0, 1.0, 1.0}},
              Row{-0.5, inf, {2}, {1.0}}};
    const testmip::Answer a = testmip::enumerate(p);
    ASSERT_EQ(a.outcome, testmip::Outcome::Optimal);
    EXPECT_NEAR(a.value, 14.0, 1e-12);
    for (bool prep : {true, false})
        for (int threads : {1, 2, 8}) check(p, a, solve(p, threads, prep), threads, prep, 0);
}

// Random problems of the fractional kind (integer columns mostly on [-1, 2] beside continuous
// columns with negative fractional bounds, fractional sides of every sense), each solved with
// preprocessing on and off and compared with enumeration. ZORVA_RANDOM_MIPS sets the number of
// problems and ZORVA_RANDOM_MIP_SEED the first seed (one problem per seed), so that long runs by
// hand can be split over processes by seed ranges.
#if defined(__SANITIZE_ADDRESS__)
constexpr int DEFAULT_FRACTIONAL_MIPS = 1000; // the sanitizers slow every solve down many times
#else
constexpr int DEFAULT_FRACTIONAL_MIPS = 5000;
#endif
// A run stops after this many failing problems.
constexpr int MAX_REPORTED = 30;

TEST(RandomMip, FractionalProblemsAgreeWithEnumerationWithAndWithoutPreprocessing) {
    const int count = testenv::count("ZORVA_RANDOM_MIPS", DEFAULT_FRACTIONAL_MIPS);
    const int first = testenv::count("ZORVA_RANDOM_MIP_SEED", 1);
    // Odd seeds make larger problems, in which rows meet more often (parallel and included rows).
    testmip::Shape small, large;
    small.maxRows = 7;
    large.maxIntCols = 6;
    large.maxRows = 10;
    large.maxPoints = 512;
    int optimal = 0, infeasible = 0, unbounded = 0, failures = 0;
    for (int seed = first; seed < first + count; ++seed) {
        std::mt19937 rng(static_cast<unsigned int>(seed));
        const testmip::Problem p = testmip::randomFractionalMip(rng, seed % 2 == 0 ? small : large);
        const testmip::Answer a = testmip::enumerate(p);
        optimal += a.outcome == testmip::Outcome::Optimal;
        infeasible += a.outcome == testmip::Outcome::Infeasible;
        unbounded += a.outcome == testmip::Outcome::Unbounded;
        for (bool prep : {true, false}) {
            std::string why;
            try {
                why = mismatch(p, a, solve(p, 1, prep));
            } catch (CException* e) {
                why = std::string("exception: ") + e->m_cpMsg;
                delete e;
            }
            if (why.empty()) continue;
            ADD_FAILURE() << "seed " << seed << ", preprocessing " << (prep ? "on" : "off") << ": " << why << '\n'
                          << testmip::describe(p);
            if (++failures >= MAX_REPORTED) return;
        }
    }
    // The generator must produce every kind of answer, or the test proves less than it claims.
    EXPECT_GT(optimal, count / 3);
    EXPECT_GT(infeasible, count / 50);
    EXPECT_GT(unbounded, count / 100);
}

// The search branches on integer columns without finite bounds (testmip::integerBoundsAsRows),
// stores and restores such bounds in its nodes and dives, and must reach the optimum of the
// bounded form.
TEST(RandomMip, IntegerColumnsWithoutBoundsAgreeWithTheBoundedForm) {
    constexpr int FREE_PROBLEMS = 300;
    std::mt19937 rng(20241207u);
    for (int k = 0; k < FREE_PROBLEMS; ++k) {
        const testmip::Problem p = testmip::randomMip(rng);
        const testmip::Answer a = testmip::enumerate(p);
        const testmip::Problem q = testmip::integerBoundsAsRows(p);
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
        const testmip::Problem p = testmip::randomMip(rng);
        const testmip::Answer a = testmip::enumerate(p);
        for (bool prep : {false, true}) {
            CMIP mip;
            mip.beSilent(true);
            if (!prep) mip.preprocOff();
            testmip::build(p, mip);
            mip.closeMatrix();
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

// The enumeration and the point checker on problems whose answers are known by hand.
TEST(RandomMip, EnumerationKnowsSmallAnswers) {
    using testmip::Col;
    using testmip::Row;
    constexpr double inf = CLP::INF;
    // max x + y, x integer in [0, 3], y continuous >= 0, x + 2y <= 4.5, y <= 1.2: x = 3, y = 0.75.
    testmip::Problem p;
    p.maximize = true;
    p.cols = {Col{CLP::VAR_INTEGER, 1.0, 0.0, 3.0}, Col{0u, 1.0, 0.0, CLP::VAR_INF}};
    p.rows = {Row{-inf, 4.5, {0, 1}, {1.0, 2.0}}, Row{-inf, 1.2, {1}, {1.0}}};
    testmip::Answer a = testmip::enumerate(p);
    ASSERT_EQ(a.outcome, testmip::Outcome::Optimal);
    EXPECT_NEAR(a.value, 3.75, 1e-12);
    // Dropping the row on x + 2y leaves y bounded by 1.2 only: x = 3, y = 1.2.
    p.rows.erase(p.rows.begin());
    a = testmip::enumerate(p);
    EXPECT_NEAR(a.value, 4.2, 1e-12);
    // Without any row on y the problem is unbounded.
    p.rows.clear();
    p.rows.push_back(Row{-inf, 10.0, {0}, {1.0}});
    a = testmip::enumerate(p);
    EXPECT_EQ(a.outcome, testmip::Outcome::Unbounded);
    // An integer point forced between two integers: infeasible.
    testmip::Problem q;
    q.maximize = false;
    q.cols = {Col{CLP::VAR_INTEGER, 1.0, 0.0, 3.0}};
    q.rows = {Row{1.2, 1.8, {0}, {1.0}}};
    EXPECT_EQ(testmip::enumerate(q).outcome, testmip::Outcome::Infeasible);

    // SOS rows in the enumeration and in the point checker, and the objective constant: max 3 x0 +
    // x1 + 3 x2 + 0.5 over binaries is 7.5 without a set, 3.5 when one member may be nonzero (SOS1)
    // and 4.5 when two neighbours may (SOS2). The ends (1, 0, 1) break both kinds of set, the
    // neighbours (1, 1, 0) only SOS1.
    constexpr double tol = 1e-9;
    struct Case {
        unsigned int sos;
        double optimum;
        bool endsHold, neighboursHold;
    };
    const Case cases[] = {{0u, 7.5, true, true}, {CMIP::CTR_SOS1, 3.5, false, false}, {CMIP::CTR_SOS2, 4.5, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "set type " << c.sos);
        testmip::Problem s;
        s.objConst = 0.5;
        for (double cost : {3.0, 1.0, 3.0}) s.cols.push_back(Col{CLP::VAR_INTEGER, cost, 0.0, 1.0});
        s.rows = {Row{-inf, inf, {0, 1, 2}, {1.0, 2.0, 3.0}, c.sos}};
        const testmip::Answer b = testmip::enumerate(s);
        ASSERT_EQ(b.outcome, testmip::Outcome::Optimal);
        EXPECT_DOUBLE_EQ(b.value, c.optimum);
        EXPECT_DOUBLE_EQ(testmip::objective(s, b.x), c.optimum);
        EXPECT_EQ(testmip::violation(s, b.x, tol), "");
        EXPECT_EQ(testmip::violation(s, {1.0, 0.0, 1.0}, tol).empty(), c.endsHold);
        EXPECT_EQ(testmip::violation(s, {1.0, 1.0, 0.0}, tol).empty(), c.neighboursHold);
    }
    // Problems beyond the enumeration are refused: a continuous SOS member, an integer column
    // without bounds, three continuous columns.
    testmip::Problem sosCont;
    sosCont.cols = {Col{0u, 1.0, 0.0, 1.0}, Col{CLP::VAR_INTEGER, 1.0, 0.0, 1.0}};
    sosCont.rows = {Row{-inf, inf, {0, 1}, {1.0, 2.0}, CMIP::CTR_SOS1}};
    EXPECT_THROW(testmip::enumerate(sosCont), std::invalid_argument);
    testmip::Problem freeInt;
    freeInt.cols = {Col{CLP::VAR_INTEGER, 1.0, 0.0, CLP::VAR_INF}};
    EXPECT_THROW(testmip::enumerate(freeInt), std::invalid_argument);
    testmip::Problem threeCont;
    threeCont.cols.assign(3, Col{0u, 1.0, 0.0, 1.0});
    EXPECT_THROW(testmip::enumerate(threeCont), std::invalid_argument);
}

} // namespace
