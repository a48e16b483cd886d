// Small random MIPs with the columns and rows that users write (integers with negative or absent
// bounds, fixed columns, free and negative continuous columns, ranged and equality rows), searched
// under every setting of the sweep (preprocessing off, on without the symmetry search and full;
// cuts off and on; 1 and 4 threads) and compared with the exact answer of the enumeration over the
// box their rows imply. Every returned solution is checked against every row, bound and
// integrality of the problem as built, and its value against the objective.
//
// ZORVA_RANDOM_KIND_MIPS sets the number of problems and ZORVA_RANDOM_KIND_MIP_SEED the first seed
// (one problem per seed), so that long runs by hand split over processes by seed ranges;
// ZORVA_KIND_MIP_SETTING (the options of mps_ZORVA that a failure names, such as
// "-preprocess 0 -cuts -1,0 -threads 1") restricts a run to that one setting. A failure names the
// seed and the setting and prints the problem as MPS text, which mps_ZORVA solves with the same
// options.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "envCount.h"
#include "mipBoxEnumerate.h"
#include "mipCheck.h"
#include "mipEnumerate.h"
#include "mipMps.h"
#include "randomMip.h"
#include "searchSetting.h"

namespace {

constexpr double TOL = 1e-6;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int DEFAULT_KIND_MIPS = 15; // the sanitizers slow every search down many times
#else
constexpr int DEFAULT_KIND_MIPS = 60;
#endif
// A run stops after this many failing searches.
constexpr int MAX_REPORTED = 20;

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
    // The generator must produce every kind of answer, or the sweep proves less than it claims.
    EXPECT_GT(optimal, count / 2);
    if (count >= DEFAULT_KIND_MIPS) {
        EXPECT_GT(infeasible, 0);
        EXPECT_GT(unbounded, 0);
    }
}

}  // namespace
