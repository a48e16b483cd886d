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

using testmip::Col;
using testmip::Problem;
using testmip::Row;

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

// ---- models --------------------------------------------------------------------------------

Col binary(double cost = 0.0) {
    Col c;
    c.type = CMIP::VAR_BINARY;
    c.cost = cost;
    c.lo = 0.0;
    c.up = 1.0;
    return c;
}

Col integer(double lo, double up, double cost = 0.0) {
    Col c;
    c.type = CLP::VAR_INTEGER;
    c.cost = cost;
    c.lo = lo;
    c.up = up;
    return c;
}

Row row(double lhs, double rhs, std::vector<int> col, std::vector<double> val) {
    Row r;
    r.lhs = lhs;
    r.rhs = rhs;
    r.col = std::move(col);
    r.val = std::move(val);
    return r;
}

// n + 1 pigeons in n holes: x_ph, each pigeon in one hole, each hole at most one pigeon.
Problem pigeonhole(int n) {
    Problem p;
    p.maximize = false;
    const int P = n + 1;
    for (int k = 0; k < P * n; ++k) p.cols.push_back(binary());
    for (int a = 0; a < P; ++a) {
        Row r = row(1.0, 1.0, {}, {});
        for (int h = 0; h < n; ++h) r.col.push_back(a * n + h), r.val.push_back(1.0);
        p.rows.push_back(r);
    }
    for (int h = 0; h < n; ++h) {
        Row r = row(-CLP::INF, 1.0, {}, {});
        for (int a = 0; a < P; ++a) r.col.push_back(a * n + h), r.val.push_back(1.0);
        p.rows.push_back(r);
    }
    return p;
}

// n x n assignment with cost a_i + b_j: rows and columns of the cost matrix with equal a or b
// values are exchangeable.
Problem assignment(const std::vector<double>& a, const std::vector<double>& b) {
    Problem p;
    p.maximize = false;
    const int n = static_cast<int>(a.size());
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) p.cols.push_back(binary(a[i] + b[j]));
    for (int i = 0; i < n; ++i) {
        Row r = row(1.0, 1.0, {}, {});
        for (int j = 0; j < n; ++j) r.col.push_back(i * n + j), r.val.push_back(1.0);
        p.rows.push_back(r);
    }
    for (int j = 0; j < n; ++j) {
        Row r = row(1.0, 1.0, {}, {});
        for (int i = 0; i < n; ++i) r.col.push_back(i * n + j), r.val.push_back(1.0);
        p.rows.push_back(r);
    }
    return p;
}

// Bin packing: items of the given sizes, bins of capacity cap; x_ib item i in bin b, y_b bin b used
// (cost 1). The bins are exchangeable, and so are items of equal size.
Problem binPacking(const std::vector<double>& size, int bins, double cap) {
    Problem p;
    p.maximize = false;
    const int items = static_cast<int>(size.size());
    for (int i = 0; i < items; ++i)
        for (int b = 0; b < bins; ++b) p.cols.push_back(binary());
    const int y0 = items * bins;
    for (int b = 0; b < bins; ++b) p.cols.push_back(binary(1.0));
    for (int i = 0; i < items; ++i) {
        Row r = row(1.0, 1.0, {}, {});
        for (int b = 0; b < bins; ++b) r.col.push_back(i * bins + b), r.val.push_back(1.0);
        p.rows.push_back(r);
    }
    for (int b = 0; b < bins; ++b) {
        Row r = row(-CLP::INF, 0.0, {}, {});
        for (int i = 0; i < items; ++i) r.col.push_back(i * bins + b), r.val.push_back(size[i]);
        r.col.push_back(y0 + b), r.val.push_back(-cap);
        p.rows.push_back(r);
    }
    return p;
}

// ---- a symmetry object with given generators --------------------------------------------------

CAUT* autWith(CMIP& mip, const std::vector<int>& words, int gens) {
    CAUT* aut = CAUT::make(&mip, mip.m_iColNum, mip.m_iRowNum);
    aut->m_piGen = new int[words.size()];
    std::copy(words.begin(), words.end(), aut->m_piGen);
    aut->m_iGenNum = gens;
    aut->m_iGenLen = aut->m_iGenCap = static_cast<int>(words.size());
    return aut;
}

} // namespace

// ---- detection ---------------------------------------------------------------------------------

TEST(SymmetryDetection, IdenticalColumnsGiveOneTwoCycle) {
    // x1 and x2 are the same column; x0 and x3 differ from each other and from them.
    Problem p;
    p.cols = {integer(0, 5, 1.0), integer(0, 3, 2.0), integer(0, 3, 2.0), integer(0, 4, 7.0)};
    p.rows = {row(-CLP::INF, 9.0, {0, 1, 2, 3}, {1.0, 2.0, 2.0, 3.0}),
              row(1.0, CLP::INF, {1, 2, 3}, {1.0, 1.0, 5.0}), row(-CLP::INF, 4.0, {0, 3}, {1.0, 2.0})};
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
    p.cols = {integer(0, 5, 1.0), integer(0, 3, 2.0), integer(0, 3, 3.0)};
    p.rows = {row(-CLP::INF, 9.0, {0, 1, 2}, {1.0, 2.0, 2.0})};
    Detected d(p);
    EXPECT_EQ(d.mip.m_pAut, nullptr);

    // Columns that differ only in a bound, or rows that differ only in a side, are never swapped.
    Problem q;
    q.cols = {integer(0, 3, 1.0), integer(0, 4, 1.0)};
    q.rows = {row(-CLP::INF, 5.0, {0}, {1.0}), row(-CLP::INF, 6.0, {1}, {1.0})};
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
        for (int j = 0; j < 10; ++j) blocks.cols.push_back(integer(0, 3, 1.0 + j));
    for (int b = 0; b < 2; ++b)
        for (int i = 0; i < 4; ++i)
            blocks.rows.push_back(row(-CLP::INF, 7.0 + i, {b * 10 + i, b * 10 + i + 3, b * 10 + 9},
                                      {1.0 + i, 2.0, 1.0}));
    Row link = row(-CLP::INF, 12.0, {}, {});
    for (int j = 0; j < 20; ++j) link.col.push_back(j), link.val.push_back(1.0);
    blocks.rows.push_back(link);
    blocks.rows.push_back(row(1.0, CLP::INF, {0, 10}, {1.0, 1.0}));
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
    for (int j = 0; j < 6; ++j) p.cols.push_back(binary());
    p.rows = {row(-CLP::INF, 6.0, {0, 1, 2, 3, 4, 5}, {1, 1, 1, 1, 1, 1})};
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
    p.rows = {row(lhs, rhs, {0, 1, 2}, {1, 1, 1})};
    if (withW) {
        p.cols.push_back(binary());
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
    OrbitRun r = runOrbits(binary(), 1.0, CLP::INF, false, 1.0);
    EXPECT_EQ(r.fixed, 1);
    EXPECT_EQ(r.rowsAdded, 0);
    EXPECT_EQ(r.lo0, 1.0);
    // x0 + x1 + x2 <= 2 allows the zero orbit: the order rows x1 <= x0, x2 <= x0.
    r = runOrbits(binary(), -CLP::INF, 2.0, false, 1.0);
    EXPECT_EQ(r.fixed, 0);
    EXPECT_EQ(r.rowsAdded, 2);
    // General integers: always the order rows.
    r = runOrbits(integer(0, 3), 1.0, CLP::INF, false, 3.0);
    EXPECT_EQ(r.fixed, 0);
    EXPECT_EQ(r.rowsAdded, 2);
    // x2 already has upper bound 0 and w can satisfy x0 + x1 + x2 + w >= 1 alone: (0, 0, 0, 1)
    // stays feasible, so nothing is fixed.
    r = runOrbits(binary(), 1.0, CLP::INF, true, 0.0);
    EXPECT_EQ(r.fixed, 0);
    EXPECT_EQ(r.lo0, 0.0);
}

TEST(SymmetryReductions, OrderRowsAreTheSystemsOwnRows) {
    // One orbit of 40 general integers in a single row: 39 order rows, more than the row capacity
    // the problem was opened with, so the arrays move while they are added.
    const int n = 40;
    Problem p;
    Row all = row(1.0, CLP::INF, {}, {});
    for (int j = 0; j < n; ++j) {
        p.cols.push_back(integer(0, 3));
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
        p.cols = {c, c, integer(0, 2)};
        p.rows = {row(-CLP::INF, 5.0, {0, 1, 2}, {1, 1, 1})};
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
        p.cols = {integer(0, 3), integer(0, 3), integer(0, 3)};
        p.rows = {row(1.0, 2.0, {0}, {1}), row(1.0, 2.0, {1}, {1}), row(1.0, 2.0, {2}, {1})};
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

// Where the orbit reductions run: not at all (no symmetry search), inside preparation on the
// bounds as they are (every generator), or at the root (the object kept from preparation).
enum class Orbits { Off, Prep, Root };

// Runs the symmetry steps inside preparation as MIP preprocessing does: detection and the simple
// generators; with Orbits::Prep also the orbit reductions there.
class SymmetricMip : public CMIP {
public:
    Orbits orbits = Orbits::Root;
    int gens = 0;
    bool preprocessPlus() override {
        if (!CMIP::preprocessPlus()) return false;
        if (orbits == Orbits::Off) return true;
        detectSymmetry();
        if (m_pAut == nullptr) return true;
        gens = m_pAut->m_iGenNum;
        int a = 0, b = 0;
        processSimpleGenerators(a, b);
        if (orbits == Orbits::Prep) {
            processOrbits(*m_pAut);
            freeAut();
        }
        return true;
    }
};

struct Solved {
    bool optimal = false;
    double value = 0.0;
    std::string violation;
    int gens = 0;
};

Solved solve(const Problem& p, Orbits orbits, int threads) {
    SymmetricMip mip;
    mip.beSilent(true);
    mip.orbits = orbits;
    testmip::build(p, mip);
    mip.closeMatrix();
    testmip::forceThreads(mip, threads);
    mip.optimize(60);
    Solved s;
    s.gens = mip.gens;
    s.optimal = mip.isSolutionOptimal();
    if (!mip.isSolution()) return s;
    s.value = mip.getObjVal();
    std::vector<double> x;
    if (!testmip::recordByColumn(mip, static_cast<int>(p.cols.size()), x)) s.violation = "record misses a column";
    else s.violation = testmip::violation(p, x, 1e-6);
    return s;
}

// The rows of the equations example, padded with columns and rows of their own so that the
// problem is large enough for the search.
Problem equationsExample() {
    Problem p;
    p.maximize = false;
    p.cols = {integer(0, 10), integer(0, 10), integer(0, 10), integer(0, 10)}; // x1, x2, y1, y2
    p.rows = {row(12, 12, {0, 2}, {2, 3}), row(12, 12, {1, 3}, {2, 3}), row(6, 6, {0, 3}, {2, -3}),
              row(6, 6, {1, 2}, {2, -3})};
    for (int k = 0; k < 6; ++k) {
        p.cols.push_back(integer(0, 2, 1.0 + k));
        p.rows.push_back(row(-CLP::INF, 2.0 + k, {4 + k}, {1.0}));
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
    const Solved s = solve(p, Orbits::Root, 1);
    EXPECT_TRUE(s.optimal);
    EXPECT_EQ(s.violation, "");
    EXPECT_NEAR(s.value, 0.0, 1e-9);
}

namespace {

int sizeFromEnv(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// A random block of t integer columns and r rows, repeated B times and linked by rows with the
// same coefficient on every copy: the copies are exchangeable.
Problem symmetricRandomMip(std::mt19937& rng) {
    std::uniform_int_distribution<int> coef(-3, 4), up(1, 2), cost(-5, 5), blocks(2, 3);
    const int t = 3, r = 2, B = blocks(rng);
    Problem p;
    p.maximize = rng() % 2 == 0;
    std::vector<Col> block;
    for (int j = 0; j < t; ++j) block.push_back(integer(0, up(rng), cost(rng)));
    std::vector<Row> rows;
    for (int i = 0; i < r; ++i) {
        Row x = row(-CLP::INF, 1.0 + rng() % 6, {}, {});
        for (int j = 0; j < t; ++j) {
            const int a = coef(rng);
            if (a != 0) x.col.push_back(j), x.val.push_back(a);
        }
        rows.push_back(x);
    }
    for (int b = 0; b < B; ++b) {
        for (const Col& c : block) p.cols.push_back(c);
        for (Row x : rows) {
            for (int& c : x.col) c += b * t;
            p.rows.push_back(x);
        }
    }
    for (int l = 0; l < 2; ++l) {
        Row link = row(l == 0 ? 1.0 : -CLP::INF, l == 0 ? CLP::INF : 2.0 + B * (rng() % 3), {}, {});
        const int j = static_cast<int>(rng() % t);
        for (int b = 0; b < B; ++b) link.col.push_back(b * t + j), link.val.push_back(1.0 + l);
        p.rows.push_back(link);
    }
    return p;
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
            for (Orbits orbits : {Orbits::Off, Orbits::Prep, Orbits::Root}) {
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
        for (Orbits orbits : {Orbits::Prep, Orbits::Root}) {
            const Solved s = solve(pigeonhole(n), orbits, 1);
            EXPECT_GT(s.gens, 0);
            EXPECT_FALSE(s.optimal);
        }
    }
}
