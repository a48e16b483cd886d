// Orbital fixing in the search: the rule on hand-made orbits, and symmetric problems whose
// generators the root keeps for the search, solved with and without symmetry, on 1 and 4
// threads, against enumeration or an optimum known by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "aut.h"
#include "cmip.h"
#include "mipBuild.h"
#include "mipCheck.h"
#include "mipEnumerate.h"
#include "mipProblem.h"
#include "mipThreads.h"
#include "symmetryModels.h"

using testmip::Col;
using testmip::Problem;
using testmip::SymmetricMip;
using testmip::SymmetryMode;

namespace {

// ---- the rule on given orbits ---------------------------------------------------------------

struct OrbitCase {
    const char* what;
    Col kind;                    // the kind of every column
    std::vector<double> lo, up;  // bounds of the node
    std::vector<int> words;      // the generators in cycle form
    int gens;
    int lowered;                 // what orbitalPropagate returns
    std::vector<double> upAfter; // the upper bounds it leaves
};

TEST(OrbitalFixing, OrbitsTakeTheirSmallestUpperBound) {
    const Col bin = testmip::binaryCol(), gen = testmip::integerCol(0, 3), cont = [] {
        Col c;
        c.up = 3.0;
        return c;
    }();
    const OrbitCase cases[] = {
        {"orbit of three binaries, one at 0", bin, {0, 0, 0, 0}, {1, 0, 1, 1}, {1, 3, 0, 1, 2}, 1, 2, {0, 0, 0, 1}},
        {"a cycle joins different lower bounds", bin, {0, 0, 1, 0}, {1, 0, 1, 1}, {1, 3, 0, 1, 2}, 1, 0, {1, 0, 1, 1}},
        {"only the generator that keeps the lower bounds", bin, {0, 0, 0, 1}, {1, 0, 0, 1},
         {1, 2, 0, 1, /* second */ 1, 2, 2, 3}, 2, 1, {0, 0, 0, 1}},
        {"two generators join one orbit", bin, {0, 0, 0, 0}, {1, 1, 1, 0}, {1, 2, 0, 1, 1, 2, 1, 3}, 2, 2,
         {0, 0, 1, 0}},
        {"general integers", gen, {0, 0, 0, 0}, {3, 2, 3, 3}, {2, 2, 0, 1, 2, 2, 3}, 1, 1, {2, 2, 3, 3}},
        {"continuous columns keep their bounds", cont, {0, 0, 0, 0}, {3, 1, 3, 3}, {1, 4, 0, 1, 2, 3}, 1, 0,
         {3, 1, 3, 3}},
    };
    for (const OrbitCase& c : cases) {
        Problem p;
        p.cols.assign(4, c.kind);
        p.rows = {testmip::makeRow(-CLP::INF, 4.0, {0, 1, 2, 3}, {1, 1, 1, 1})};
        CMIP mip;
        testmip::buildClosed(p, mip);
        for (int j = 0; j < 4; ++j) {
            mip.setVarLoBound(j, c.lo[j]);
            mip.setVarUpBound(j, c.up[j]);
        }
        mip.m_pAut = testmip::autWith(mip, c.words, c.gens);
        EXPECT_EQ(mip.orbitalPropagate(), c.lowered) << c.what;
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(mip.upBoundOf(j), c.upAfter[j]) << c.what << ", column " << j;
            EXPECT_EQ(mip.loBoundOf(j), c.lo[j]) << c.what << ", column " << j;
        }
    }
}

TEST(OrbitalFixing, ImpliedIntegersAndFreeColumnsAreLeftAlone) {
    // An orbit of implied integers (priority -50) never branches: its bounds stay.
    Problem p;
    p.cols.assign(3, testmip::integerCol(0, 3));
    p.rows = {testmip::makeRow(-CLP::INF, 4.0, {0, 1, 2}, {1, 1, 1})};
    {
        CMIP mip;
        testmip::buildClosed(p, mip);
        mip.setVarUpBound(1, 1.0);
        for (int j = 0; j < 3; ++j) mip.setVarPriority(j, CMIP::MIN_PRIORITY);
        mip.m_pAut = testmip::autWith(mip, {1, 3, 0, 1, 2}, 1);
        EXPECT_EQ(mip.orbitalPropagate(), 0);
        EXPECT_EQ(mip.upBoundOf(0), 3.0);
    }
    // Integers without lower bounds are compared through the bound readers: one of them with
    // a lower bound of 0 is not joined to the others.
    {
        Problem q = p;
        for (Col& c : q.cols) c.lo = -CLP::VAR_INF, c.up = CLP::VAR_INF;
        CMIP mip;
        testmip::buildClosed(q, mip);
        mip.setVarLoBound(0, 0.0);
        mip.setVarUpBound(0, 0.0);
        mip.m_pAut = testmip::autWith(mip, {1, 3, 0, 1, 2}, 1);
        EXPECT_EQ(mip.orbitalPropagate(), 0);
        EXPECT_GE(mip.upBoundOf(1), CLP::VAR_INF);
    }
}

// ---- symmetric problems in the search ---------------------------------------------------------

using Solved = testmip::SymmetricSolved;

Solved solve(const Problem& p, SymmetryMode mode, int threads) {
    return testmip::solveSymmetric(p, mode, threads, 120);
}

// Solves p without symmetry and with the root's generators kept for orbital fixing, on 1 and 4
// threads, and expects each run to find the known outcome: infeasible, or the optimum value with a
// solution that holds every row, bound and integrality. minGens is the least number of generators
// the runs with symmetry must find.
void expectKnownAnswerBothWays(const Problem& p, bool feasible, double value, const std::string& what,
                               int minGens) {
    for (int threads : {1, 4}) {
        for (SymmetryMode mode : {SymmetryMode::Off, SymmetryMode::Root}) {
            const Solved s = solve(p, mode, threads);
            const std::string run = what + ", " + std::to_string(threads) + " threads, symmetry " +
                                    (mode == SymmetryMode::Off ? "off" : "on");
            if (mode == SymmetryMode::Root) {
                EXPECT_GE(s.gens, minGens) << run;
            }
            ASSERT_EQ(s.optimal, feasible) << run;
            if (!feasible) continue;
            EXPECT_NEAR(s.value, value, 1e-6) << run;
            EXPECT_EQ(s.violation, "") << run;
        }
    }
}

int sizeFromEnv(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

} // namespace

TEST(OrbitalFixing, KnownSymmetricProblemsKeepTheirOptima) {
    struct Known {
        const char* what;
        Problem p;
        bool feasible;
        double value;
    };
    const Known known[] = {
        // 4 + 4 + 2, 4 + 3 + 3, 5 + 5: three bins of 10 hold the 30 units.
        {"bin packing 8 items", testmip::binPacking({4, 4, 4, 3, 3, 5, 5, 2}, 4, 10), true, 3.0},
        // Sizes 6 + 6 + 5 + 5 + 4 + 4 + 4 + 3 + 3 = 40 in bins of 10: four bins (6+4, 6+4, 5+5, 4+3+3).
        {"bin packing 9 items", testmip::binPacking({6, 6, 5, 5, 4, 4, 4, 3, 3}, 5, 10), true, 4.0},
        // Eight items of 6 fit one to a bin of 10 (no two share one): eight bins.
        {"bin packing of equal items", testmip::binPacking({6, 6, 6, 6, 6, 6, 6, 6}, 9, 10), true, 8.0},
        {"pigeonhole 5 by pairs", testmip::pigeonholeByPairs(5), false, 0.0},
        {"pigeonhole 6 by pairs", testmip::pigeonholeByPairs(6), false, 0.0},
    };
    for (const Known& k : known) expectKnownAnswerBothWays(k.p, k.feasible, k.value, k.what, 2);
}

TEST(OrbitalFixing, SymmetricRandomMipsOfManyBlocksAgreeWithEnumeration) {
    const int count = sizeFromEnv("ZORVA_ORBITAL_MIPS", 16);
    std::mt19937 rng(static_cast<unsigned>(sizeFromEnv("ZORVA_ORBITAL_MIP_SEED", 7)));
    for (int c = 0; c < count; ++c) {
        const Problem p = testmip::symmetricRandomMip(rng, 3, 4);
        const testmip::Answer exact = testmip::enumerate(p);
        expectKnownAnswerBothWays(p, exact.outcome == testmip::Outcome::Optimal, exact.value, testmip::describe(p), 0);
    }
}

TEST(OrbitalFixing, RandomBinPackingAgreesWithAndWithoutSymmetry) {
    const int count = sizeFromEnv("ZORVA_ORBITAL_BINPACKS", 6);
    std::mt19937 rng(static_cast<unsigned>(sizeFromEnv("ZORVA_ORBITAL_MIP_SEED", 7)));
    std::uniform_int_distribution<int> items(6, 11), size(2, 7);
    for (int c = 0; c < count; ++c) {
        std::vector<double> sizes(static_cast<size_t>(items(rng)));
        for (double& s : sizes) s = size(rng);
        const Problem p = testmip::binPacking(sizes, static_cast<int>(sizes.size()) / 2 + 2, 10);
        // Too few bins for the large items leave some of these problems infeasible.
        const Solved reference = solve(p, SymmetryMode::Off, 1);
        for (int threads : {1, 4}) {
            const Solved s = solve(p, SymmetryMode::Root, threads);
            const std::string what = std::to_string(threads) + " threads\n" + testmip::describe(p);
            ASSERT_EQ(s.optimal, reference.optimal) << what;
            if (!s.optimal) continue;
            EXPECT_NEAR(s.value, reference.value, 1e-6) << what;
            EXPECT_EQ(s.violation, "") << what;
        }
    }
}

TEST(OrbitalFixing, RandomGraphColouringAgreesWithAndWithoutSymmetry) {
    // x_vc (vertex v takes colour c) at v * C + c, w_c (colour c used, cost 1) after them; the
    // colours are exchangeable. Records come early, so reduced-cost fixing meets orbital fixing.
    const int count = sizeFromEnv("ZORVA_ORBITAL_COLOURINGS", 4);
    std::mt19937 rng(static_cast<unsigned>(sizeFromEnv("ZORVA_ORBITAL_MIP_SEED", 7)));
    std::uniform_int_distribution<int> vertices(7, 10);
    for (int k = 0; k < count; ++k) {
        const int V = vertices(rng), C = 5;
        Problem p;
        p.maximize = false;
        for (int t = 0; t < V * C; ++t) p.cols.push_back(testmip::binaryCol());
        for (int c = 0; c < C; ++c) p.cols.push_back(testmip::binaryCol(1.0));
        for (int v = 0; v < V; ++v) {
            testmip::Row r = testmip::makeRow(1.0, 1.0, {}, {});
            for (int c = 0; c < C; ++c) r.col.push_back(v * C + c), r.val.push_back(1.0);
            p.rows.push_back(r);
        }
        for (int u = 0; u < V; ++u)
            for (int v = u + 1; v < V; ++v) {
                if (rng() % 2 != 0) continue;
                for (int c = 0; c < C; ++c)
                    p.rows.push_back(testmip::makeRow(-CLP::INF, 0.0, {u * C + c, v * C + c, V * C + c}, {1, 1, -1}));
            }
        const Solved reference = solve(p, SymmetryMode::Off, 1);
        for (int threads : {1, 4}) {
            const Solved s = solve(p, SymmetryMode::Root, threads);
            const std::string what = std::to_string(threads) + " threads\n" + testmip::describe(p);
            ASSERT_EQ(s.optimal, reference.optimal) << what;
            if (!s.optimal) continue;
            EXPECT_NEAR(s.value, reference.value, 1e-6) << what;
            EXPECT_EQ(s.violation, "") << what;
        }
    }
}
