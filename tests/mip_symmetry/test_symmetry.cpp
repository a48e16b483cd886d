// Symmetry detection, orbits and the reductions drawn from them.
//
// Every generator the search reports is checked by mapsOntoItself below, which knows nothing of
// the search: it permutes the columns of the problem as built, and asks whether the permuted rows
// are the same multiset of rows (entries, sides) and every column keeps its kind, cost and bounds.
// Searches with the reductions are compared with enumeration and with searches without them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <tuple>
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
using testmip::Row;
using testmip::SymmetricMip;
using testmip::SymmetryMode;
using testmip::binaryCol;
using testmip::integerCol;
using testmip::makeRow;
using testmip::assignment;
using testmip::autWith;
using testmip::binPacking;
using testmip::pigeonhole;
using testmip::symmetricRandomMip;

namespace {

// ---- independent check of a generator ------------------------------------------------------

// The permutation of the columns that generator gen (cycles of column indices) stands for.
std::vector<int> permutationOf(const int* gen, int n) {
    std::vector<int> perm(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) perm[j] = j;
    const int* p = gen + 1;
    for (int c = 0; c < gen[0]; ++c, p += 1 + p[0]) {
        const int len = p[0];
        for (int t = 0; t < len; ++t) perm[p[1 + t]] = p[1 + (t + 1) % len];
    }
    return perm;
}

using RowKey = std::tuple<double, double, std::vector<std::pair<int, double>>>;

RowKey keyOf(const Row& r, const std::vector<int>& perm) {
    std::vector<std::pair<int, double>> e;
    for (size_t k = 0; k < r.col.size(); ++k) e.emplace_back(perm[r.col[k]], r.val[k]);
    std::sort(e.begin(), e.end());
    return RowKey(r.lhs, r.rhs, e);
}

// Empty when the column permutation maps p onto itself, else what breaks.
std::string mapsOntoItself(const Problem& p, const std::vector<int>& perm) {
    const int n = static_cast<int>(p.cols.size());
    std::vector<int> id(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
        id[j] = j;
        const Col &a = p.cols[j], &b = p.cols[perm[j]];
        if (a.type != b.type || a.cost != b.cost || a.lo != b.lo || a.up != b.up)
            return "column " + std::to_string(j) + " and its image differ";
    }
    std::map<RowKey, int> count;
    for (const Row& r : p.rows) ++count[keyOf(r, id)];
    for (const Row& r : p.rows)
        if (--count[keyOf(r, perm)] < 0) return "a permuted row is no row of the problem";
    return "";
}

// The problem built and closed without preprocessing, then searched for symmetry.
struct Detected {
    CMIP mip;
    long long ms = 0;
    explicit Detected(const Problem& p) {
        testmip::buildClosed(p, mip);
        ms = mip.detectSymmetry();
    }
    int gens() const { return mip.m_pAut == nullptr ? 0 : mip.m_pAut->m_iGenNum; }
};

void expectGeneratorsValid(const Problem& p, const char* what, int atLeast) {
    Detected d(p);
    EXPECT_GE(d.gens(), atLeast) << what;
    const int n = static_cast<int>(p.cols.size());
    for (int g = 0; g < d.gens(); ++g) {
        const std::vector<int> perm = permutationOf(d.mip.m_pAut->generator(g), n);
        bool moves = false;
        for (int j = 0; j < n; ++j) moves |= perm[j] != j;
        EXPECT_TRUE(moves) << what << ": generator " << g << " moves no column";
        EXPECT_EQ(mapsOntoItself(p, perm), "") << what << ": generator " << g;
    }
}

} // namespace

// ---- detection ---------------------------------------------------------------------------------

TEST(SymmetryDetection, IdenticalColumnsGiveOneTwoCycle) {
    // x1 and x2 are the same column; x0 and x3 differ from each other and from them.
    Problem p;
    p.cols = {integerCol(0, 5, 1.0), integerCol(0, 3, 2.0), integerCol(0, 3, 2.0), integerCol(0, 4, 7.0)};
    p.rows = {makeRow(-CLP::INF, 9.0, {0, 1, 2, 3}, {1.0, 2.0, 2.0, 3.0}),
              makeRow(1.0, CLP::INF, {1, 2, 3}, {1.0, 1.0, 5.0}), makeRow(-CLP::INF, 4.0, {0, 3}, {1.0, 2.0})};
    Detected d(p);
    ASSERT_EQ(d.gens(), 1);
    const int* g = d.mip.m_pAut->m_piGen;
    EXPECT_EQ(std::vector<int>(g, g + 4), (std::vector<int>{1, 2, 1, 2}));

    char mark[4] = {0, 0, 0, 0};
    int* out[2];
    EXPECT_EQ(d.mip.m_pAut->getStabGroup(mark, out, 2), 1);
    mark[2] = 1;
    EXPECT_EQ(d.mip.m_pAut->getStabGroup(mark, out, 2), 0);
    double bd[8] = {0, 5, 0, 3, 0, 3, 0, 4};
    EXPECT_EQ(d.mip.m_pAut->getCompatibleGenerators(bd, out, 2), 1);
    bd[4] = 1.0;
    EXPECT_EQ(d.mip.m_pAut->getCompatibleGenerators(bd, out, 2), 0);
}

TEST(SymmetryDetection, DistinctColumnsMakeNoObject) {
    Problem p;
    p.cols = {integerCol(0, 5, 1.0), integerCol(0, 3, 2.0), integerCol(0, 3, 3.0)};
    p.rows = {makeRow(-CLP::INF, 9.0, {0, 1, 2}, {1.0, 2.0, 2.0})};
    Detected d(p);
    EXPECT_EQ(d.mip.m_pAut, nullptr);

    // Columns that differ only in a bound, or rows that differ only in a side, are never swapped.
    Problem q;
    q.cols = {integerCol(0, 3, 1.0), integerCol(0, 4, 1.0)};
    q.rows = {makeRow(-CLP::INF, 5.0, {0}, {1.0}), makeRow(-CLP::INF, 6.0, {1}, {1.0})};
    q.cols[1].up = 3.0;
    Detected e(q);
    EXPECT_EQ(e.mip.m_pAut, nullptr);
}

TEST(SymmetryDetection, EveryGeneratorMapsTheProblemOntoItself) {
    expectGeneratorsValid(pigeonhole(4), "pigeonhole 4", 2);
    expectGeneratorsValid(pigeonhole(7), "pigeonhole 7", 2);
    expectGeneratorsValid(assignment({1, 1, 2, 3}, {5, 6, 6, 6}), "assignment", 2);
    expectGeneratorsValid(assignment({1, 1, 1, 1, 1}, {2, 2, 2, 2, 2}), "uniform assignment", 2);
    expectGeneratorsValid(binPacking({3, 3, 4, 5, 2}, 4, 7), "bin packing", 2);
    // A block swap: n = 20 columns and m = 10 rows, all in two exchangeable blocks plus the
    // linking row, so a generator holds one long run of cycles.
    Problem blocks;
    for (int b = 0; b < 2; ++b)
        for (int j = 0; j < 10; ++j) blocks.cols.push_back(integerCol(0, 3, 1.0 + j));
    for (int b = 0; b < 2; ++b)
        for (int i = 0; i < 4; ++i)
            blocks.rows.push_back(makeRow(-CLP::INF, 7.0 + i, {b * 10 + i, b * 10 + i + 3, b * 10 + 9},
                                      {1.0 + i, 2.0, 1.0}));
    Row link = makeRow(-CLP::INF, 12.0, {}, {});
    for (int j = 0; j < 20; ++j) link.col.push_back(j), link.val.push_back(1.0);
    blocks.rows.push_back(link);
    blocks.rows.push_back(makeRow(1.0, CLP::INF, {0, 10}, {1.0, 1.0}));
    expectGeneratorsValid(blocks, "block swap", 1);
}

TEST(SymmetryDetection, PigeonholeGeneratorsReachEveryPigeonAndHole) {
    // The group of pigeonhole is S(n+1) x S(n): all columns lie in one orbit.
    const int n = 5;
    Detected d(pigeonhole(n));
    ASSERT_GT(d.gens(), 0);
    std::vector<int*> gens(static_cast<size_t>(d.gens()));
    char mark[64] = {};
    const int k = d.mip.m_pAut->getStabGroup(mark, gens.data(), d.gens());
    const int cols = (n + 1) * n;
    std::vector<int> items(static_cast<size_t>(cols)), starts(static_cast<size_t>(cols) + 2), work(3 * cols);
    EXPECT_EQ(d.mip.getOrbitPartition(k, gens.data(), items.data(), starts.data(), work.data()), 1);
    EXPECT_EQ(starts[1], cols);
}

// ---- orbits ------------------------------------------------------------------------------------

TEST(SymmetryOrbits, OrbitTablesWorkedByHand) {
    Problem p;
    for (int j = 0; j < 6; ++j) p.cols.push_back(binaryCol());
    p.rows = {makeRow(-CLP::INF, 6.0, {0, 1, 2, 3, 4, 5}, {1, 1, 1, 1, 1, 1})};
    CMIP mip;
    testmip::buildClosed(p, mip);
    struct Case {
        std::vector<int> gen;
        std::vector<int> items, starts;
    } cases[] = {
        // (0 1)(2 3 4): column 5 lies in no orbit.
        {{2, 2, 0, 1, 3, 2, 3, 4}, {0, 1, 2, 3, 4}, {0, 2, 5}},
        // (0 5)(1 2): the orbit of root 2 comes before the orbit of root 5.
        {{2, 2, 0, 5, 2, 1, 2}, {1, 2, 0, 5}, {0, 2, 4}},
    };
    for (const Case& c : cases) {
        std::vector<int> gen = c.gen;
        int* gens[1] = {gen.data()};
        const int T = static_cast<int>(c.starts.size()) - 1;
        // starts holds exactly T + 2 positions: the pass writes one beyond the layout it leaves.
        std::vector<int> items(6, -1), starts(static_cast<size_t>(T) + 2, -1), work(18);
        ASSERT_EQ(mip.getOrbitPartition(1, gens, items.data(), starts.data(), work.data()), T);
        EXPECT_EQ(std::vector<int>(starts.begin(), starts.begin() + T + 1), c.starts);
        EXPECT_EQ(std::vector<int>(items.begin(), items.begin() + c.starts[T]), c.items);
    }
    int starts[2] = {-1, -1};
    std::vector<int> items(6), work(18);
    EXPECT_EQ(mip.getOrbitPartition(0, nullptr, items.data(), starts, work.data()), 0);
    EXPECT_EQ(starts[0], 0);
    EXPECT_EQ(starts[1], 0);
}

// ---- reductions ----------------------------------------------------------------------------------

namespace {

// Three columns x0, x1, x2 of the given kind in the row lhs <= x0 + x1 + x2 (+ w) <= rhs, and
// the generator (0 1 2); returns the fixings of processOrbits and the rows it added.
struct OrbitRun {
    int fixed = 0;
    int rowsAdded = 0;
    double lo0 = 0.0;
};
OrbitRun runOrbits(const Col& kind, double lhs, double rhs, bool withW, double up2) {
    Problem p;
    p.cols = {kind, kind, kind};
    p.rows = {makeRow(lhs, rhs, {0, 1, 2}, {1, 1, 1})};
    if (withW) {
        p.cols.push_back(binaryCol());
        p.rows[0].col.push_back(3), p.rows[0].val.push_back(1.0);
    }
    CMIP mip;
    testmip::buildClosed(p, mip);
    if (up2 != kind.up) mip.setVarUpBound(2, up2);
    CAUT* aut = autWith(mip, {1, 3, 0, 1, 2}, 1);
    const int m = mip.m_iRowNum;
    OrbitRun r;
    r.fixed = mip.processOrbits(*aut);
    r.rowsAdded = mip.m_iRowNum - m;
    r.lo0 = mip.loBoundOf(0);
    delete aut;
    return r;
}

} // namespace

TEST(SymmetryReductions, OrbitalFixingAndOrderRows) {
    // Setting the whole orbit to 0 violates x0 + x1 + x2 >= 1: x0 is fixed to 1, no order rows.
    OrbitRun r = runOrbits(binaryCol(), 1.0, CLP::INF, false, 1.0);
    EXPECT_EQ(r.fixed, 1);
    EXPECT_EQ(r.rowsAdded, 0);
    EXPECT_EQ(r.lo0, 1.0);
    // x0 + x1 + x2 <= 2 allows the zero orbit: the order rows x1 <= x0, x2 <= x0.
    r = runOrbits(binaryCol(), -CLP::INF, 2.0, false, 1.0);
    EXPECT_EQ(r.fixed, 0);
    EXPECT_EQ(r.rowsAdded, 2);
    // General integers: always the order rows.
    r = runOrbits(integerCol(0, 3), 1.0, CLP::INF, false, 3.0);
    EXPECT_EQ(r.fixed, 0);
    EXPECT_EQ(r.rowsAdded, 2);
    // x2 already has upper bound 0 and w can satisfy x0 + x1 + x2 + w >= 1 alone: (0, 0, 0, 1)
    // stays feasible, so nothing is fixed.
    r = runOrbits(binaryCol(), 1.0, CLP::INF, true, 0.0);
    EXPECT_EQ(r.fixed, 0);
    EXPECT_EQ(r.lo0, 0.0);
}

TEST(SymmetryReductions, OrderRowsAreTheSystemsOwnRows) {
    // One orbit of 40 general integers in a single row: 39 order rows, more than the row capacity
    // the problem was opened with, so the arrays move while they are added.
    const int n = 40;
    Problem p;
    Row all = makeRow(1.0, CLP::INF, {}, {});
    for (int j = 0; j < n; ++j) {
        p.cols.push_back(integerCol(0, 3));
        all.col.push_back(j), all.val.push_back(1.0);
    }
    p.rows = {all};
    CMIP mip;
    testmip::buildClosed(p, mip);
    std::vector<int> gen = {1, n};
    for (int j = 0; j < n; ++j) gen.push_back(j);
    CAUT* aut = autWith(mip, gen, 1);
    const int m = mip.m_iRowNum;
    EXPECT_EQ(mip.processOrbits(*aut), 0);
    delete aut;
    ASSERT_EQ(mip.m_iRowNum, m + n - 1);
    for (int i = m; i < mip.m_iRowNum; ++i) {
        EXPECT_LT(mip.m_piCtrHd[i], 0) << "an order row carries a caller's handle";
        EXPECT_EQ(mip.getRHS(i), 0.0);
        EXPECT_EQ(mip.m_piRowLen[i], 2);
    }
}

TEST(SymmetryReductions, SimpleGeneratorsAddEquationsOnlyForContinuousColumns) {
    // Two continuous columns swapped: one equation, counted in b.
    {
        Problem p;
        Col c;
        c.cost = 1.0;
        c.lo = 0.0;
        c.up = 4.0;
        p.cols = {c, c, integerCol(0, 2)};
        p.rows = {makeRow(-CLP::INF, 5.0, {0, 1, 2}, {1, 1, 1})};
        CMIP mip;
        testmip::buildClosed(p, mip);
        mip.m_pAut = autWith(mip, {1, 2, 0, 1}, 1);
        const int m = mip.m_iRowNum;
        int a = -1, b = -1;
        mip.processSimpleGenerators(a, b);
        EXPECT_EQ(a, 0);
        EXPECT_EQ(b, 1);
        EXPECT_EQ(mip.m_iRowNum, m + 1);
    }
    // Integer columns in rows of their own: the equations would cut off integer points.
    {
        Problem p;
        p.cols = {integerCol(0, 3), integerCol(0, 3), integerCol(0, 3)};
        p.rows = {makeRow(1.0, 2.0, {0}, {1}), makeRow(1.0, 2.0, {1}, {1}), makeRow(1.0, 2.0, {2}, {1})};
        CMIP mip;
        testmip::buildClosed(p, mip);
        mip.m_pAut = autWith(mip, {1, 3, 0, 1, 2}, 1);
        EXPECT_TRUE(mip.isGeneratorNonOverlapping(mip.m_pAut->m_piGen));
        EXPECT_FALSE(mip.isGeneratorContinuous(mip.m_pAut->m_piGen));
        const int m = mip.m_iRowNum;
        int a = -1, b = -1;
        mip.processSimpleGenerators(a, b);
        EXPECT_EQ(a + b, 0);
        EXPECT_EQ(mip.m_iRowNum, m);
    }
}

namespace {

using Solved = testmip::SymmetricSolved;

Solved solve(const Problem& p, SymmetryMode mode, int threads) {
    return testmip::solveSymmetric(p, mode, threads, 60);
}

// The rows of the equations example, padded with columns and rows of their own so that the
// problem is large enough for the search.
Problem equationsExample() {
    Problem p;
    p.maximize = false;
    p.cols = {integerCol(0, 10), integerCol(0, 10), integerCol(0, 10), integerCol(0, 10)}; // x1, x2, y1, y2
    p.rows = {makeRow(12, 12, {0, 2}, {2, 3}), makeRow(12, 12, {1, 3}, {2, 3}), makeRow(6, 6, {0, 3}, {2, -3}),
              makeRow(6, 6, {1, 2}, {2, -3})};
    for (int k = 0; k < 6; ++k) {
        p.cols.push_back(integerCol(0, 2, 1.0 + k));
        p.rows.push_back(makeRow(-CLP::INF, 2.0 + k, {4 + k}, {1.0}));
    }
    return p;
}

} // namespace

TEST(SymmetryReductions, IntegerEquationsExampleKeepsItsTwoSolutions) {
    const Problem p = equationsExample();
    {
        Detected d(p);
        ASSERT_GE(d.gens(), 1);
        int a = -1, b = -1;
        const int m = d.mip.m_iRowNum;
        d.mip.processSimpleGenerators(a, b);
        EXPECT_EQ(d.mip.m_iRowNum, m);
    }
    const Solved s = solve(p, SymmetryMode::Root, 1);
    EXPECT_TRUE(s.optimal);
    EXPECT_EQ(s.violation, "");
    EXPECT_NEAR(s.value, 0.0, 1e-9);
}

namespace {

int sizeFromEnv(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

} // namespace

TEST(SymmetryReductions, SymmetricRandomMipsAgreeWithAndWithoutSymmetry) {
    const int count = sizeFromEnv("ZORVA_SYMMETRIC_MIPS", 12);
    std::mt19937 rng(static_cast<unsigned>(sizeFromEnv("ZORVA_SYMMETRIC_MIP_SEED", 54)));
    int searched = 0;
    for (int c = 0; c < count; ++c) {
        const Problem p = symmetricRandomMip(rng);
        const testmip::Answer exact = testmip::enumerate(p);
        for (int threads : {1, 4}) {
            for (SymmetryMode orbits : {SymmetryMode::Off, SymmetryMode::Prep, SymmetryMode::Root}) {
                const Solved s = solve(p, orbits, threads);
                searched += s.gens > 0;
                const std::string what = std::to_string(threads) + " threads, orbits " +
                                         std::to_string(static_cast<int>(orbits)) + "\n" + testmip::describe(p);
                ASSERT_EQ(s.optimal, exact.outcome == testmip::Outcome::Optimal) << what;
                if (!s.optimal) continue;
                EXPECT_NEAR(s.value, exact.value, 1e-6) << what;
                EXPECT_EQ(s.violation, "") << what;
            }
        }
    }
    EXPECT_GT(searched, 0);
}

TEST(SymmetryReductions, PigeonholeStaysInfeasibleWithSymmetry) {
    for (int n : {3, 4}) {
        for (SymmetryMode orbits : {SymmetryMode::Prep, SymmetryMode::Root}) {
            const Solved s = solve(pigeonhole(n), orbits, 1);
            EXPECT_GT(s.gens, 0);
            EXPECT_FALSE(s.optimal);
        }
    }
}
