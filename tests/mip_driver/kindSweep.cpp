// Small random MIPs with the columns and rows that users write (integers with negative or absent
// bounds, fixed columns, free and negative continuous columns, ranged and equality rows), searched
// under every setting of the sweep (preprocessing off, on without the symmetry search and full;
// cuts off and on; 1 and 4 threads) and compared with the exact answer of the enumeration over the
// box their rows imply. Every returned solution is checked against every row, bound and
// integrality of the problem as built, and its value against the objective.
//
// The same problems, with an objective constant now and then, are searched with a bound given in
// advance (changeObjBound, mps_ZORVA's -objBound) at the optimum, slightly worse than it (0.1 %,
// half a unit), 1 % worse and 1 % better, under preprocessing 0, 1 and 3 on 1 and 4 threads: a
// bound the optimum beats must leave the optimum found and proven, one it does not beat must end
// with nothing better than the bound (the bound reported as given), whatever preprocessing did
// to the objective. An infeasible problem with a bound must give no solution, an unbounded one
// neither a solution nor a claim that nothing beats the bound.
//
// ZORVA_RANDOM_KIND_MIPS sets the number of problems and ZORVA_RANDOM_KIND_MIP_SEED the first seed
// (one problem per seed), so that long runs by hand split over processes by seed ranges;
// ZORVA_KIND_MIP_SETTING (the options of mps_ZORVA that a failure names, such as
// "-preprocess 0 -cuts -1,0 -threads 1") restricts a run to that one setting. A failure names the
// seed and the setting and prints the problem as MPS text, which mps_ZORVA solves with the same
// options (and the -objBound the failure names).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "envCount.h"
#include "mipBoxEnumerate.h"
#include "mipBuild.h"
#include "mipCheck.h"
#include "mipEnumerate.h"
#include "mipMps.h"
#include "mipThreads.h"
#include "mpsMarkers.h"
#include "mpsMipBuild.h"
#include "randomMip.h"
#include "searchSetting.h"

namespace {

constexpr double TOL = 1e-6;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int DEFAULT_KIND_MIPS = 40; // the sanitizers slow every search down many times
#else
constexpr int DEFAULT_KIND_MIPS = 300;
#endif
// A run stops after this many failing searches.
constexpr int MAX_REPORTED = 20;
// Problems of the sweep with a bound given in advance (one with an optimum is searched 5 x 6 times,
// another 6 times).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int DEFAULT_BOUND_MIPS = 40;
#else
constexpr int DEFAULT_BOUND_MIPS = 300;
#endif
constexpr long long NO_TIME_LIMIT = 1000000;

// The problem of a seed: one generator, seeded by it alone.
testmip::Problem kindProblem(int seed) {
    std::mt19937 rng(static_cast<unsigned int>(seed));
    return testmip::randomKindMip(rng);
}

// The settings of a run: all of them, or the one that ZORVA_KIND_MIP_SETTING names.
std::vector<testmip::SearchSetting> sweepSettings() {
    const char* only = std::getenv("ZORVA_KIND_MIP_SETTING");
    if (only == nullptr || *only == '\0') return testmip::allSearchSettings();
    testmip::SearchSetting s;
    if (!testmip::parseOptions(only, s)) {
        ADD_FAILURE() << "ZORVA_KIND_MIP_SETTING is no setting: " << only;
        return {};
    }
    return {s};
}

std::string report(int seed, const testmip::SearchSetting& s, const std::string& why, const testmip::Problem& p) {
    std::ostringstream out;
    out << "seed " << seed << ", mps_ZORVA " << testmip::optionsOf(s) << ": " << why << '\n'
        << testmip::toMps(p, "kind" + std::to_string(seed));
    return out.str();
}

TEST(KindMip, AgreesWithEnumerationUnderEverySetting) {
    const int count = testenv::count("ZORVA_RANDOM_KIND_MIPS", DEFAULT_KIND_MIPS);
    const int first = testenv::count("ZORVA_RANDOM_KIND_MIP_SEED", 1);
    const std::vector<testmip::SearchSetting> settings = sweepSettings();
    int optimal = 0, infeasible = 0, unbounded = 0, failures = 0;
    for (int seed = first; seed < first + count; ++seed) {
        const testmip::Problem p = kindProblem(seed);
        const testmip::Answer a = testmip::enumerateImpliedBox(p);
        optimal += a.outcome == testmip::Outcome::Optimal;
        infeasible += a.outcome == testmip::Outcome::Infeasible;
        unbounded += a.outcome == testmip::Outcome::Unbounded;
        if (a.outcome == testmip::Outcome::Optimal) {
            ASSERT_EQ(testmip::violation(p, a.x, TOL), "") << "seed " << seed << ": the enumeration's own point";
            ASSERT_NEAR(testmip::objective(p, a.x), a.value, TOL) << "seed " << seed;
        }
        for (const testmip::SearchSetting& s : settings) {
            const std::string why = testmip::mismatch(p, a, testmip::searchUnder(p, s), TOL);
            if (why.empty()) continue;
            ADD_FAILURE() << report(seed, s, why, p);
            if (++failures >= MAX_REPORTED) return;
        }
    }
    // The generator must produce every kind of answer, or the sweep proves less than it claims (a
    // run of a few seeds by hand proves what it runs).
    if (count >= DEFAULT_KIND_MIPS) {
        EXPECT_GT(optimal, count / 2);
        EXPECT_GT(infeasible, 0);
        EXPECT_GT(unbounded, 0);
    }
}

// ---------------------------------------------------------------------------------------
// A bound given in advance
// ---------------------------------------------------------------------------------------

// The bounds tried against an optimum v, in the problem's sense: how far from v, as a share of
// max(1, |v|) or as an absolute amount, and whether the optimum beats the bound.
struct BoundCase {
    const char* what;
    double share;    // of max(1, |v|)
    double absolute; // added to the share's amount
    bool worse;      // the bound lies on the side of v that v beats
};
constexpr BoundCase BOUND_CASES[] = {
    {"at the optimum", 0.0, 0.0, false},       {"0.1 % worse", 0.001, 0.0, true}, {"half a unit worse", 0.0, 0.5, true},
    {"1 % worse", 0.01, 0.0, true},            {"1 % better", 0.01, 0.0, false},
};

double boundFor(const BoundCase& c, double v, bool maximize) {
    const double d = c.share * std::fmax(1.0, std::fabs(v)) + c.absolute;
    // Worse: below v when maximising, above it when minimising.
    const double down = c.worse == maximize ? -d : d;
    return v + down;
}

// The objective constant of the bound sweep's problem of a seed: none for most, else one whose
// fractional part moves the grid of the objective's values off the integers.
double constantFor(int seed) {
    std::mt19937 rng(static_cast<unsigned int>(seed) * 2654435761u + 17u);
    const double constants[] = {0.0, 0.0, 0.0, 0.25, -3.5, 1000.75, -0.3, 7.0};
    return constants[std::uniform_int_distribution<int>(0, 7)(rng)];
}

// What a test reads of a search with a bound given in advance.
struct BoundResult {
    testmip::SearchResult r;
    bool unbeaten = false;   // isObjBoundUnbeaten
    bool unbounded = false;  // isUnboundedEnd
    double reported = 0.0;   // getObjVal (the bound itself when unbeaten)
};

// Builds p into a new CMIP under s, closes it, gives the bound (after closing, as mps_ZORVA
// does, or before when early) and searches without a time limit.
BoundResult searchWithBound(const testmip::Problem& p, const testmip::SearchSetting& s, double bound, bool early) {
    BoundResult b;
    try {
        CMIP mip;
        mip.beSilent(true);
        if (s.preprocess == testmip::PREPROCESS_NONE) mip.preprocOff();
        else if (s.preprocess != testmip::PREPROCESS_ALL) mip.skipSymmetrySearch();
        if (!s.cuts) mip.m_uGenFlags &= CLP::GEN_COLUMNS;
        testmip::Problem q = p;
        q.rowGen = true;
        q.colGen = false;
        testmip::build(q, mip);
        if (early) mip.changeObjBound(bound);
        mip.closeMatrix();
        if (!s.cuts && (mip.m_uState & CLP::STATE_PREPARED) && !(mip.m_uState & CLP::STATE_SOLVED))
            mip.setAutoCutPattern(-1, 0);
        if (!early) mip.changeObjBound(bound);
        testmip::forceThreads(mip, s.threads);
        mip.optimize(NO_TIME_LIMIT, 0.0, nullptr);
        b.r.solution = mip.isSolution();
        b.r.infeasible = mip.isInfeasible();
        b.r.optimal = mip.isSolutionOptimal();
        b.unbeaten = mip.isObjBoundUnbeaten();
        b.unbounded = mip.isUnboundedEnd();
        b.reported = mip.getObjVal();
        if (b.r.solution) {
            b.r.value = b.reported;
            b.r.complete = testmip::recordByColumn(mip, static_cast<int>(p.cols.size()), b.r.x);
        }
    } catch (CException* e) {
        b.r.exception = e->m_cpMsg;
        delete e;
    }
    return b;
}

// The first way in which a search with the bound v differs from what the exact answer a says.
std::string boundMismatch(const testmip::Problem& p, const testmip::Answer& a, const BoundResult& b, double v) {
    std::ostringstream why;
    why.precision(17);
    if (!b.r.exception.empty()) return "exception: " + b.r.exception;
    switch (a.outcome) {
    case testmip::Outcome::Optimal: {
        const bool beaten = p.maximize ? a.value > v + TOL : a.value < v - TOL;
        if (beaten) return testmip::mismatch(p, a, b.r, TOL);
        if (b.r.solution) why << "solution " << b.r.value << " (optimum " << a.value << ") reported, expected no better";
        else if (b.r.infeasible) why << "infeasible, expected no better";
        else if (b.unbounded) why << "unbounded, expected no better";
        else if (!b.unbeaten) why << "no claim of no better, expected it (optimum " << a.value << ")";
        else if (b.reported != v) why << "the bound reported as " << b.reported;
        break;
    }
    case testmip::Outcome::Infeasible:
        // Nothing beats the bound, and nothing exists at all: either answer is true.
        if (b.r.solution) why << "value " << b.r.value << ", expected infeasible";
        break;
    case testmip::Outcome::Unbounded:
        if (b.r.solution) why << "value " << b.r.value << ", expected unbounded";
        else if (b.r.infeasible) why << "infeasible, expected unbounded";
        else if (b.unbeaten) why << "no solution better than " << v << " claimed, expected unbounded";
        break;
    }
    return why.str();
}

std::string boundReport(int seed, const testmip::SearchSetting& s, const BoundCase& c, double v, bool early,
                        const std::string& why, const testmip::Problem& p) {
    // The MPS text has no constant and minimises: the bound of the file is the problem's bound
    // less the constant, negated for a maximisation.
    const double fileBound = p.maximize ? -(v - p.objConst) : v - p.objConst;
    char shown[64];
    std::snprintf(shown, sizeof shown, "%.17g", fileBound);
    std::ostringstream out;
    out.precision(17);
    out << "seed " << seed << ", " << c.what << " (" << v << ", objective constant " << p.objConst
        << (early ? ", bound given before closeMatrix" : "") << "), mps_ZORVA " << testmip::optionsOf(s)
        << " -objBound " << shown << ": " << why << '\n';
    testmip::Problem plain = p;
    plain.objConst = 0.0;
    out << testmip::toMps(plain, "kindbound" + std::to_string(seed));
    return out.str();
}

// The settings of the bound sweep: preprocessing 0, 1 and 3 on 1 and 4 threads with cuts on, or
// the one that ZORVA_KIND_MIP_SETTING names.
std::vector<testmip::SearchSetting> boundSettings() {
    const char* only = std::getenv("ZORVA_KIND_MIP_SETTING");
    if (only != nullptr && *only != '\0') return sweepSettings();
    std::vector<testmip::SearchSetting> all;
    for (const testmip::SearchSetting& s : testmip::allSearchSettings())
        if (s.cuts) all.push_back(s);
    return all;
}

TEST(KindMip, ObjectiveBoundAgreesWithEnumerationUnderEverySetting) {
    const int count = testenv::count("ZORVA_RANDOM_KIND_MIPS", DEFAULT_BOUND_MIPS);
    const int first = testenv::count("ZORVA_RANDOM_KIND_MIP_SEED", 1);
    const std::vector<testmip::SearchSetting> settings = boundSettings();
    int optimal = 0, searches = 0, failures = 0, beaten = 0;
    // Without an optimum one bound is tried: the constant, where the other terms are 0.
    const BoundCase noOptimum{"no optimum", 0.0, 0.0, false};
    for (int seed = first; seed < first + count; ++seed) {
        testmip::Problem p = kindProblem(seed);
        testmip::Answer a = testmip::enumerateImpliedBox(p);
        const bool hasOptimum = a.outcome == testmip::Outcome::Optimal;
        optimal += hasOptimum;
        p.objConst = constantFor(seed);
        a.value = hasOptimum ? a.value + p.objConst : p.objConst;
        int caseIndex = 0;
        for (const BoundCase& c : BOUND_CASES) {
            if (!hasOptimum && caseIndex > 0) break;
            const BoundCase& shown = hasOptimum ? c : noOptimum;
            const double v = hasOptimum ? boundFor(c, a.value, p.maximize) : a.value;
            // The library takes a bound before the problem is closed too.
            const bool early = (seed + caseIndex++) % 4 == 0;
            for (const testmip::SearchSetting& s : settings) {
                const BoundResult b = searchWithBound(p, s, v, early);
                ++searches;
                beaten += b.r.solution;
                const std::string why = boundMismatch(p, a, b, v);
                if (why.empty()) continue;
                ADD_FAILURE() << boundReport(seed, s, shown, v, early, why, p);
                if (++failures >= MAX_REPORTED) return;
            }
        }
    }
    RecordProperty("problems", optimal);
    RecordProperty("searches", searches);
    std::printf("objective bound sweep: %d problems (%d with an optimum), %d searches, %d found a solution, %d failures\n",
                count, optimal, searches, beaten, failures);
    if (count >= DEFAULT_BOUND_MIPS) {
        EXPECT_GT(optimal, count / 2);
    }
}

// The box enumeration against the plain enumeration of mipEnumerate.h on the problems of the other
// generators, as drawn and with their integer bounds moved into rows, so that the box must come
// from the rows alone.
TEST(KindMip, BoxEnumerationAgreesWithPlainEnumeration) {
    constexpr int PROBLEMS = 400;
    std::mt19937 rng(20251218u);
    for (int k = 0; k < PROBLEMS; ++k) {
        const testmip::Problem p = k % 2 == 0 ? testmip::randomMip(rng) : testmip::randomFractionalMip(rng);
        const testmip::Answer a = testmip::enumerate(p);
        for (const testmip::Problem& q : {p, testmip::integerBoundsAsRows(p)}) {
            const testmip::Answer b = testmip::enumerateImpliedBox(q);
            ASSERT_EQ(static_cast<int>(b.outcome), static_cast<int>(a.outcome)) << "problem " << k << '\n'
                                                                                 << testmip::describe(q);
            if (a.outcome != testmip::Outcome::Optimal) continue;
            ASSERT_NEAR(b.value, a.value, TOL) << "problem " << k << '\n' << testmip::describe(q);
            ASSERT_EQ(testmip::violation(q, b.x, TOL), "") << "problem " << k;
        }
    }
}

// Answers known by hand: integer and continuous columns without bounds that the rows confine, an
// integer column that no row confines, a ray that pays, an equation no integer meets.
TEST(KindMip, BoxEnumerationKnowsSmallAnswers) {
    using testmip::Col;
    using testmip::Row;
    constexpr double inf = CLP::INF, vinf = CLP::VAR_INF;
    // max x + y, x integer and y continuous, both free: 2x + y <= 7.5, -x + y <= 1, y >= -2. The
    // rows confine x to [-3, 4]; x = 2 leaves y <= min(3.5, 3): the optimum 5 at (2, 3), above
    // x = 3 (y = 1.5) and below the LP optimum at x = 13/6.
    testmip::Problem p;
    p.maximize = true;
    p.cols = {Col{CLP::VAR_INTEGER, 1.0, -vinf, vinf}, Col{0u, 1.0, -vinf, vinf}};
    p.rows = {Row{-inf, 7.5, {0, 1}, {2.0, 1.0}}, Row{-inf, 1.0, {0, 1}, {-1.0, 1.0}}, Row{-2.0, inf, {1}, {1.0}}};
    std::vector<double> lo, up;
    ASSERT_TRUE(testmip::impliedBounds(p, lo, up));
    EXPECT_EQ(lo[0], -3.0);
    EXPECT_EQ(up[0], 4.0);
    EXPECT_EQ(testmip::impliedBoxPoints(p, 100), 8);
    testmip::Answer a = testmip::enumerateImpliedBox(p);
    ASSERT_EQ(a.outcome, testmip::Outcome::Optimal);
    EXPECT_NEAR(a.value, 5.0, 1e-12);
    EXPECT_NEAR(a.x[0], 2.0, 1e-12);
    EXPECT_NEAR(a.x[1], 3.0, 1e-12);
    // A free continuous column whose cost pays and which no row holds makes it unbounded.
    testmip::Problem ray = p;
    ray.cols.push_back(Col{0u, -0.5, -vinf, vinf});
    EXPECT_EQ(testmip::enumerateImpliedBox(ray).outcome, testmip::Outcome::Unbounded);
    // Without y >= -2 nothing confines x from below: beyond the enumeration.
    testmip::Problem open = p;
    open.rows.pop_back();
    EXPECT_EQ(testmip::impliedBoxPoints(open, 100), -1);
    EXPECT_THROW(testmip::enumerateImpliedBox(open), std::invalid_argument);
    // 2x = 1 over a free integer x: infeasible, found by the propagation alone.
    testmip::Problem odd;
    odd.cols = {Col{CLP::VAR_INTEGER, 1.0, -vinf, vinf}};
    odd.rows = {Row{1.0, 1.0, {0}, {2.0}}};
    EXPECT_EQ(testmip::impliedBoxPoints(odd, 100), 0);
    EXPECT_EQ(testmip::enumerateImpliedBox(odd).outcome, testmip::Outcome::Infeasible);
    // -x0 - 1.5 x1 = -3.5 over x0 >= -1 and x1 >= 0 integer: x1 odd, x0 = 2 at x1 = 1.
    testmip::Problem eq;
    eq.maximize = false;
    eq.cols = {Col{CLP::VAR_INTEGER, 1.0, -1.0, vinf}, Col{CLP::VAR_INTEGER, 0.0, 0.0, vinf}};
    eq.rows = {Row{-3.5, -3.5, {0, 1}, {-1.0, -1.5}}};
    a = testmip::enumerateImpliedBox(eq);
    ASSERT_EQ(a.outcome, testmip::Outcome::Optimal);
    EXPECT_NEAR(a.value, -1.0, 1e-12); // x1 = 3, x0 = -1
}

// The settings are named by the options of mps_ZORVA, which read back as the same settings; other
// texts are refused.
TEST(KindMip, SettingTextsReadBack) {
    const std::vector<testmip::SearchSetting> all = testmip::allSearchSettings();
    EXPECT_EQ(all.size(), 12u);
    for (const testmip::SearchSetting& s : all) {
        testmip::SearchSetting t;
        t.preprocess = -1;
        ASSERT_TRUE(testmip::parseOptions(testmip::optionsOf(s), t)) << testmip::optionsOf(s);
        EXPECT_EQ(t.preprocess, s.preprocess);
        EXPECT_EQ(t.cuts, s.cuts);
        EXPECT_EQ(t.threads, s.threads);
    }
    EXPECT_EQ(testmip::optionsOf(testmip::SearchSetting{0, false, 4}), "-preprocess 0 -cuts -1,0 -threads 4");
    testmip::SearchSetting u;
    for (const char* bad : {"", "-preprocess 3", "-preprocess 3 -threads 0", "-preprocess 1 -cuts 2,0 -threads 1",
                            "-preprocess 1 -threads 1 x", "-threads 1 -preprocess 1"})
        EXPECT_FALSE(testmip::parseOptions(bad, u)) << bad;
}

// Searches that went wrong, each given by the seed of its problem and the options of its setting,
// and files of this kind that users wrote with their exact optima (by enumerateImpliedBox, as
// bench_kindMip runs it on them; cbc agrees).
struct KnownSeed {
    int seed;
    const char* options;
    const char* what;
};
constexpr KnownSeed KNOWN_SEEDS[] = {
    {225, "-preprocess 0 -cuts -1,0 -threads 1", "an equation of two integers without upper bounds, no preprocessing"},
    {430, "-preprocess 0 -cuts -1,0 -threads 1", "an integer without an upper bound beside a half-open continuous column"},
    {718, "-preprocess 1 -cuts -1,0 -threads 1", "free integer and continuous columns beside a fixed one, preprocessed"},
    {1271, "-preprocess 1 -cuts -1,0 -threads 1", "an integer with wide bounds and a free integer, preprocessed"},
    {10558, "-preprocess 3 -threads 1", "an equation over a fixed column and integers, preprocessed"},
    {21248, "-preprocess 3 -threads 1", "a free integer beside an equation of bounded continuous columns"},
    {12551, "-preprocess 0 -threads 1", "free and half-open integers in equations, cuts on"},
    {48483, "-preprocess 0 -threads 1", "integers without lower bounds in three equations, cuts on"},
    {33170, "-preprocess 0 -cuts -1,0 -threads 1", "an equation of two integers without upper bounds"},
};

TEST(KindMip, KnownCases) {
    for (const KnownSeed& c : KNOWN_SEEDS) {
        SCOPED_TRACE(c.what);
        testmip::SearchSetting s;
        ASSERT_TRUE(testmip::parseOptions(c.options, s)) << c.options;
        const testmip::Problem p = kindProblem(c.seed);
        const testmip::Answer a = testmip::enumerateImpliedBox(p);
        const std::string why = testmip::mismatch(p, a, testmip::searchUnder(p, s), TOL);
        EXPECT_EQ(why, "") << report(c.seed, s, why, p);
    }
}

// The smallest of those cases, as the shrinking of bench_kindMip leaves them, under every setting.
TEST(KindMip, SmallCasesKnownByHand) {
    using testmip::Col;
    using testmip::Row;
    constexpr double inf = CLP::INF, vinf = CLP::VAR_INF;
    constexpr unsigned int INT = CLP::VAR_INTEGER;
    struct Case {
        const char* what;
        testmip::Problem p;
        double optimum;
    };
    std::vector<Case> cases(3);
    // min 3 x0 with -3 x0 - 2 x1 = 3 over integers x0 >= -2, x1 >= -3: x1 is a multiple of 3 and
    // x0 = -1 - 2 x1 / 3 >= -2 leaves x1 <= 0: x0 = -1 at x1 = 0, value -3.
    cases[0].what = "an equation of two integers without upper bounds";
    cases[0].p.maximize = false;
    cases[0].p.cols = {Col{INT, 3.0, -2.0, vinf}, Col{INT, 0.0, -3.0, vinf}};
    cases[0].p.rows = {Row{3.0, 3.0, {0, 1}, {-3.0, -2.0}}};
    cases[0].optimum = -3.0;
    // -x0 - 1.5 x1 = -3.5 over integers x0 >= -1, x1 >= 0 holds at (2, 1): feasible, value 0.
    cases[1].what = "an equation with a half over two integers without upper bounds";
    cases[1].p.maximize = false;
    cases[1].p.cols = {Col{INT, 0.0, -1.0, vinf}, Col{INT, 0.0, 0.0, vinf}};
    cases[1].p.rows = {Row{-3.5, -3.5, {0, 1}, {-1.0, -1.5}}};
    cases[1].optimum = 0.0;
    // A free integer x0 beside continuous x1 in [-1, 1], x2 in [-1, 0]: -x1 - x2 = 2 forces
    // x1 = x2 = -1; then -3 x0 + 3 x1 + x2 >= -5.5 gives x0 <= 0 and x0 + x1 - x2 >= -2.5 gives
    // x0 >= -2: feasible, value 0.
    cases[2].what = "a free integer beside an equation of bounded continuous columns";
    cases[2].p.maximize = false;
    cases[2].p.cols = {Col{INT, 0.0, -vinf, vinf}, Col{0u, 0.0, -1.0, 1.0}, Col{0u, 0.0, -1.0, 0.0}};
    cases[2].p.rows = {Row{-5.5, inf, {0, 1, 2}, {-3.0, 3.0, 1.0}}, Row{2.0, 2.0, {1, 2}, {-1.0, -1.0}},
                       Row{-2.5, inf, {0, 1, 2}, {1.0, 1.0, -1.0}}};
    cases[2].optimum = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const testmip::Answer a = testmip::enumerateImpliedBox(c.p);
        ASSERT_EQ(a.outcome, testmip::Outcome::Optimal);
        ASSERT_NEAR(a.value, c.optimum, 1e-12);
        for (const testmip::SearchSetting& s : testmip::allSearchSettings())
            EXPECT_EQ(testmip::mismatch(c.p, a, testmip::searchUnder(c.p, s), TOL), "") << testmip::optionsOf(s);
    }
}

struct KnownFile {
    const char* name;
    double optimum;
};
constexpr KnownFile KNOWN_FILES[] = {
    {"user-columns-a.mps", -329.0 / 3.0},
    {"user-columns-b.mps", -369.0},
    {"user-columns-c.mps", -355.0},
};

TEST(KindMip, UserFilesUnderEverySetting) {
    for (const KnownFile& f : KNOWN_FILES) {
        SCOPED_TRACE(f.name);
        testmps::Problem read;
        std::string err;
        ASSERT_TRUE(testmps::readMip(std::string(ZORVA_TEST_DATA) + "/mip-cases/" + f.name, read, err)) << err;
        const testmip::Problem p = testmps::mipProblemOf(read);
        // The enumeration of these boxes takes seconds: the optimum it found stands in for it.
        testmip::Answer a;
        a.outcome = testmip::Outcome::Optimal;
        a.value = f.optimum;
        for (const testmip::SearchSetting& s : testmip::allSearchSettings())
            EXPECT_EQ(testmip::mismatch(p, a, testmip::searchUnder(p, s), TOL), "") << testmip::optionsOf(s);
    }
}

}  // namespace
