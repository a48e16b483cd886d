// Searches of problems whose integer columns take values in the millions: free integers near 1e7 in
// rows whose terms reach 1e9, so that a row holds the LP point only within a few units of rounding
// and a point integral within the tolerance breaks a row once rounded.
//
// large-free-integer.mps (data/cases) is a user's file of this kind: its optimum -51529072.0625
// (cbc and glpsol agree) has three free integers between -2.9e7 and 9.4e6. The random problems are
// the small MIPs of the kind sweep (randomKindMip) with their general integer columns (all but
// those of a range of at most 1) shifted by an integer offset of 1e6 .. 1e7 up or down: x' = x + s,
// the bounds and the row sides moved along, the objective constant taking what the costs give up.
// The shifted problem has the optimum of the drawn one (by the exact enumeration), at the drawn
// optimum shifted; its records are shifted back and checked against every row, bound and
// integrality of the drawn problem, where the tolerances mean what they say.
//
// ZORVA_RANDOM_SHIFTED_MIPS sets the number of random problems (one per seed from
// ZORVA_RANDOM_SHIFTED_MIP_SEED, 1 by default).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "envCount.h"
#include "mipBoxEnumerate.h"
#include "mipCheck.h"
#include "mipMps.h"
#include "mpsMarkers.h"
#include "mpsMipBuild.h"
#include "randomMip.h"
#include "searchSetting.h"

namespace {

constexpr double TOL = 1e-6;
constexpr int DEFAULT_SHIFTED_MIPS = 40;
// A run stops after this many failing searches.
constexpr int MAX_REPORTED = 10;
// Offsets of the shifted integer columns.
constexpr int MIN_SHIFT = 1000000;
constexpr int MAX_SHIFT = 10000000;

// The settings that a problem of large values goes through: no preprocessing (where the large
// values reach the search unchanged) with cuts on and off, and full preprocessing, on 1 and 4
// threads.
std::vector<testmip::SearchSetting> largeValueSettings() {
    std::vector<testmip::SearchSetting> all;
    for (const int threads : {1, 4}) {
        all.push_back({testmip::PREPROCESS_NONE, true, threads});
        all.push_back({testmip::PREPROCESS_NONE, false, threads});
        all.push_back({testmip::PREPROCESS_ALL, true, threads});
    }
    return all;
}

// p with every general integer column moved by an offset: x' = x + shift[j].
testmip::Problem shifted(const testmip::Problem& p, std::mt19937& rng, std::vector<double>& shift) {
    std::uniform_int_distribution<int> offset(MIN_SHIFT, MAX_SHIFT), sign(0, 1);
    testmip::Problem q = p;
    shift.assign(p.cols.size(), 0.0);
    for (size_t j = 0; j < p.cols.size(); ++j) {
        testmip::Col& c = q.cols[j];
        if (!c.isInteger() || (c.hasLower() && c.hasUpper() && c.up - c.lo <= 1.0)) continue;
        const double s = (sign(rng) ? 1.0 : -1.0) * offset(rng);
        shift[j] = s;
        if (c.hasLower()) c.lo += s;
        if (c.hasUpper()) c.up += s;
        // cost * x = cost * x' - cost * s
        q.objConst -= c.cost * s;
    }
    for (testmip::Row& r : q.rows) {
        double moved = 0.0;
        for (size_t k = 0; k < r.col.size(); ++k) moved += r.val[k] * shift[r.col[k]];
        if (r.hasLhs()) r.lhs += moved;
        if (r.hasRhs()) r.rhs += moved;
    }
    return q;
}

std::vector<double> movedBy(const std::vector<double>& x, const std::vector<double>& shift, double sign) {
    std::vector<double> y = x;
    for (size_t j = 0; j < y.size() && j < shift.size(); ++j) y[j] += sign * shift[j];
    return y;
}

// The first way in which the search r of the shifted problem q misses the answer a of the drawn
// problem p; empty when it does not.
std::string shiftedMismatch(const testmip::Problem& p, const testmip::Answer& a, const testmip::Problem& q,
                            const std::vector<double>& shift, const testmip::SearchResult& r) {
    testmip::Answer aq = a;
    if (a.outcome == testmip::Outcome::Optimal) aq.x = movedBy(a.x, shift, 1.0);
    const std::string why = testmip::mismatch(q, aq, r, TOL);
    if (!why.empty() || !r.solution) return why;
    // The sides of q lie near 1e7, where TOL * |side| is loose: the record moved back must hold the
    // drawn problem's own rows and bounds.
    const std::string back = testmip::violation(p, movedBy(r.x, shift, -1.0), TOL);
    return back.empty() ? "" : "moved back: " + back;
}

// The shifted problem as MPS text (which has no objective constant: a comment gives it).
std::string mpsText(const testmip::Problem& q, int seed) {
    testmip::Problem noConst = q;
    noConst.objConst = 0.0;
    std::ostringstream out;
    out.precision(17);
    out << "* objective constant " << q.objConst << '\n' << testmip::toMps(noConst, "shifted" + std::to_string(seed));
    return out.str();
}

TEST(LargeValues, FreeIntegerNearTenMillionFromAUserFile) {
    testmps::Problem read;
    std::string err;
    ASSERT_TRUE(testmps::readMip(std::string(ZORVA_TEST_DATA) + "/cases/large-free-integer.mps", read, err)) << err;
    const testmip::Problem p = testmps::mipProblemOf(read);
    testmip::Answer a;
    a.outcome = testmip::Outcome::Optimal;
    a.value = -51529072.0625;
    for (const testmip::SearchSetting& s : largeValueSettings()) {
        SCOPED_TRACE(testmip::optionsOf(s));
        const testmip::SearchResult r = testmip::searchUnder(p, s);
        EXPECT_EQ(testmip::mismatch(p, a, r, TOL), "");
        // The optimum is a multiple of 1/16: it is met exactly up to the rounding of its size.
        if (r.solution) {
            EXPECT_NEAR(r.value, a.value, 1e-6);
        }
    }
}

// The drawn problem of a seed and its shifted form, from one generator seeded by the seed alone.
struct ShiftedCase {
    testmip::Problem drawn, moved;
    std::vector<double> shift;
};
ShiftedCase shiftedCase(int seed) {
    std::mt19937 rng(static_cast<unsigned int>(seed));
    ShiftedCase c;
    c.drawn = testmip::randomKindMip(rng);
    c.moved = shifted(c.drawn, rng, c.shift);
    return c;
}

// Without preprocessing the cuts of the search meet integers of seven digits. Seed 2608: the LP
// point of a node is integral within the tolerance, breaks a row once rounded, and its integers
// are settled at their rounded values; the LP of the settled integers must not call the node empty
// when its point holds within the usual tolerances (the optimum -15 was lost as "infeasible").
// The others: Gomory cuts whose terms reach the millions, exact only to far more than the cut
// tolerance, cut off the optimum ("infeasible", a worse value, no solution).
TEST(LargeValues, ShiftedKnownCases) {
    struct Known {
        int seed;
        const char* options;
    };
    constexpr Known KNOWN[] = {
        {2608, "-preprocess 0 -threads 1"},
        {2608, "-preprocess 0 -threads 4"},
        {7322, "-preprocess 0 -threads 1"},
        {17959, "-preprocess 0 -threads 4"},
        {21706, "-preprocess 0 -threads 1"},
        // Infeasible problems whose rows miss an integer point by 0.5 at sides near 1e7: the
        // preprocessing must prove them infeasible rather than accept the miss as a share of
        // the sides (386: an integer column's bounds crossed by one unit were taken as fixed).
        {386, "-preprocess 3 -threads 1"},
        {1045, "-preprocess 3 -threads 1"},
        {1515, "-preprocess 1 -threads 1"},
        {4633, "-preprocess 3 -threads 4"},
        {11214, "-preprocess 1 -threads 1"},
        {17683, "-preprocess 3 -threads 1"},
        {28520, "-preprocess 3 -threads 4"},
        // A cut's coefficient 1e-11 from 1 on integers near 5e6, made integral without moving
        // the side, cut off the optimum -7.5 by 3e-5.
        {20352, "-preprocess 0 -threads 1"},
        // A prepared problem whose rows meet only within the tolerance (by 1.6e-9): the polish
        // of the root LP's point, which tightens the tolerances, must not call it infeasible.
        {58656, "-preprocess 1 -threads 1"},
        {58656, "-preprocess 3 -threads 4"},
    };
    for (const Known& k : KNOWN) {
        SCOPED_TRACE(std::to_string(k.seed) + " " + k.options);
        testmip::SearchSetting s;
        ASSERT_TRUE(testmip::parseOptions(k.options, s));
        const ShiftedCase c = shiftedCase(k.seed);
        const testmip::Answer a = testmip::enumerateImpliedBox(c.drawn);
        ASSERT_NE(a.outcome, testmip::Outcome::Unbounded);
        EXPECT_EQ(shiftedMismatch(c.drawn, a, c.moved, c.shift, testmip::searchUnder(c.moved, s)), "")
            << mpsText(c.moved, k.seed);
    }
}

TEST(LargeValues, ShiftedIntegersKeepTheOptimumOfTheDrawnProblem) {
    const int count = testenv::count("ZORVA_RANDOM_SHIFTED_MIPS", DEFAULT_SHIFTED_MIPS);
    const int first = testenv::count("ZORVA_RANDOM_SHIFTED_MIP_SEED", 1);
    const std::vector<testmip::SearchSetting> settings = largeValueSettings();
    int failures = 0, moved = 0;
    for (int seed = first; seed < first + count; ++seed) {
        const ShiftedCase c = shiftedCase(seed);
        const testmip::Problem& p = c.drawn;
        const testmip::Problem& q = c.moved;
        const std::vector<double>& shift = c.shift;
        bool any = false;
        for (const double s : shift) any = any || s != 0.0;
        if (!any) continue;
        ++moved;
        const testmip::Answer a = testmip::enumerateImpliedBox(p);
        for (const testmip::SearchSetting& s : settings) {
            const std::string why = shiftedMismatch(p, a, q, shift, testmip::searchUnder(q, s));
            if (why.empty()) continue;
            ADD_FAILURE() << "seed " << seed << ", mps_ZORVA " << testmip::optionsOf(s) << ": " << why << '\n'
                          << mpsText(q, seed);
            if (++failures >= MAX_REPORTED) return;
        }
    }
    // Most drawn problems have a general integer column, or the sweep proves little.
    EXPECT_GT(moved, count / 2);
}

} // namespace
