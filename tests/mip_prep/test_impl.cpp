// The implication table: exclusions and their symmetry, implied bounds, propagation, the listings,
// scaling, cliques and derived exclusions against brute force on small tables, columns the table
// does not know, the size guard, renumbering after a compression, ownership, and the implication
// term of the branching scores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "envCount.h"
#include "impl.h"
#include "mipBuild.h"
#include "mpsMarkers.h"
#include "mpsMipBuild.h"

namespace {

using testmip::Problem;

constexpr unsigned int BIN = CMIP::VAR_BINARY;
constexpr unsigned int CONT = CLP::VAR_HAS_LB | CLP::VAR_HAS_UB;

// A table reset from column types and bound pairs, as probing resets it.
std::unique_ptr<CImpl> makeTable(const std::vector<unsigned int>& type, const std::vector<double>& bd) {
    const int n = static_cast<int>(type.size());
    int b = 0;
    for (unsigned int t : type) b += (t & BIN) ? 1 : 0;
    std::unique_ptr<CImpl> t(new CImpl(n, b));
    EXPECT_EQ(b, t->m_iCapacity);
    EXPECT_TRUE(t->reset(n, b, BIN, type.data(), bd.data()));
    return t;
}

// Every row's count equals its set bits, and exclusions between binary literals are symmetric.
void expectConsistent(const CImpl& t) {
    int total = 0;
    for (int r = 0; r < 2 * t.m_iBinNum; ++r) {
        int bits = 0;
        for (int j = 0; j < t.m_iVarNum; ++j) {
            for (int l : {-(j + 1), j + 1}) {
                if (!t.isDep(r, l)) continue;
                ++bits;
                const int c = t.binIdxOf(j);
                if (c < 0) continue;
                const int a = r % 2 ? t.binColOf(r / 2) + 1 : -(t.binColOf(r / 2) + 1);
                EXPECT_TRUE(t.isDep(2 * c + (l > 0 ? 1 : 0), a)) << "row " << r << " literal " << l;
            }
        }
        EXPECT_EQ(bits, t.m_piDepNum[r]) << "row " << r;
        total += bits;
    }
    EXPECT_EQ(total, t.getDepNum());
}

// Columns 0 and 1 binary, column 2 continuous on [0, 10].
std::unique_ptr<CImpl> smallTable() {
    return makeTable({BIN, BIN, CONT}, {0, 1, 0, 1, 0, 10});
}

TEST(ImplTable, SetDepIsSymmetricBetweenBinariesOnly) {
    auto t = smallTable();
    t->setDep(1, -2); // column 0 at 1 excludes column 1 at 0
    EXPECT_TRUE(t->isDep(1, -2));
    EXPECT_TRUE(t->isDep(2, 1)); // column 1 at 0 excludes column 0 at 1
    EXPECT_EQ(2, t->getDepNum());
    int out[3];
    ASSERT_EQ(1, t->getBinDeps(1, out));
    EXPECT_EQ(2, out[0]); // column 1 at 1 is implied
    t->setDep(1, -2); // known already: nothing changes
    t->setDep(-2, 1);
    EXPECT_EQ(2, t->getDepNum());
    t->setDep(-1, 3); // claims on the continuous column: one row each
    t->setDep(2, 3);
    EXPECT_EQ(4, t->getDepNum());
    t->setDep(3, 1); // the continuous column has no rows
    t->setDep(-3, -1);
    EXPECT_EQ(4, t->getDepNum());
    expectConsistent(*t);
    t->cleanColDeps(3);
    EXPECT_FALSE(t->isDep(0, 3));
    EXPECT_FALSE(t->isDep(3, 3));
    EXPECT_EQ(2, t->getDepNum());
    expectConsistent(*t);
}

TEST(ImplTable, SetVarBoundKeepsTheStrongestClaimOnly) {
    auto t = smallTable();
    EXPECT_FALSE(t->setVarBound(1, -3, 4.0)); // column 0 at 1 => column 2 >= 4
    EXPECT_DOUBLE_EQ(4.0, t->getImplLoBound(2));
    EXPECT_TRUE(t->isDep(1, -3));
    EXPECT_FALSE(t->setVarBound(-2, -3, 3.0)); // weaker: nothing recorded
    EXPECT_FALSE(t->isDep(2, -3));
    EXPECT_DOUBLE_EQ(4.0, t->getImplLoBound(2));
    t->setVarBound(-2, -3, 4.0 + 1e-8); // the same bound within the tolerance: a second claim
    EXPECT_TRUE(t->isDep(2, -3));
    EXPECT_TRUE(t->isDep(1, -3));
    EXPECT_FALSE(t->setVarBound(-2, -3, 6.0)); // stronger: the older claim goes
    EXPECT_DOUBLE_EQ(6.0, t->getImplLoBound(2));
    EXPECT_TRUE(t->isDep(2, -3));
    EXPECT_FALSE(t->isDep(1, -3));
    // The mirror: column 0 at 1 => column 2 <= 5 crosses the implied lower bound 6 that column 1
    // at 0 claims, so the two literals exclude each other. Column 0 at 0 claims it too, but a
    // literal is never set against its own binary.
    t->setVarBound(-1, -3, 6.0);
    EXPECT_TRUE(t->setVarBound(1, 3, 5.0));
    EXPECT_DOUBLE_EQ(5.0, t->getImplUpBound(2));
    EXPECT_TRUE(t->isDep(1, 3));
    EXPECT_TRUE(t->isDep(1, -2));
    EXPECT_TRUE(t->isDep(2, 1));
    EXPECT_FALSE(t->isDep(1, -1));
    // A literal of a column that is not binary cannot imply anything, nor can a binary get bounds.
    EXPECT_FALSE(t->setVarBound(3, -3, 7.0));
    EXPECT_FALSE(t->setVarBound(1, -2, 1.0));
    EXPECT_DOUBLE_EQ(5.0, t->getImplUpBound(2));
    expectConsistent(*t);
}

TEST(ImplTable, ImpliedBoundsOfFreeSidesStartInfinite) {
    // Once a basis exists a free column's stored bounds are 0; its presence bits say it is free.
    auto t = makeTable({BIN, 0u, CLP::VAR_HAS_LB}, {0, 1, 0, 0, 2, 0});
    EXPECT_DOUBLE_EQ(-CLP::VAR_INF, t->getImplLoBound(1));
    EXPECT_DOUBLE_EQ(CLP::VAR_INF, t->getImplUpBound(1));
    EXPECT_DOUBLE_EQ(2.0, t->getImplLoBound(2));
    EXPECT_DOUBLE_EQ(CLP::VAR_INF, t->getImplUpBound(2));
    // A claim below 0 on the free column is kept, not refused as weaker than a stored 0.
    t->setVarBound(1, -2, -5.0);
    EXPECT_DOUBLE_EQ(-5.0, t->getImplLoBound(1));
}

TEST(ImplTable, PropagateAppliesTheRowOfTheFixedBinary) {
    // Columns: 0, 1 binary, 2 continuous [0, 10], 3 binary.
    auto t = makeTable({BIN, BIN, CONT, BIN}, {0, 1, 0, 1, 0, 10, 0, 1});
    t->setDep(1, -2);           // 0 at 1 => 1 at 1
    t->setDep(1, 4);            // 0 at 1 => 3 at 0
    t->setVarBound(1, -3, 4.0); // 0 at 1 => column 2 >= 4
    t->setVarBound(-1, 3, 7.0); // 0 at 0 => column 2 <= 7
    struct Case {
        double lo0;
        std::vector<double> want;
    };
    const Case cases[] = {
        {1.0, {1, 1, 1, 1, 4, 9, 0, 0}}, // column 0 fixed at 1
        {0.0, {0, 0, 0, 1, 1, 7, 0, 1}}, // column 0 fixed at 0
    };
    for (const Case& c : cases) {
        std::vector<double> bd = {c.lo0, c.lo0, 0, 1, 1, 9, 0, 1};
        t->propagate(0, bd.data());
        EXPECT_EQ(c.want, bd) << "column 0 at " << c.lo0;
    }
    // A continuous column has no row to apply.
    std::vector<double> bd = {1, 1, 0, 1, 0, 10, 0, 1};
    const std::vector<double> before = bd;
    t->propagate(2, bd.data());
    EXPECT_EQ(before, bd);
}

TEST(ImplTable, ListingsFollowColumnOrderAcrossWords) {
    // 40 columns: every third one continuous, the rest binary; bits set in a scrambled order.
    const int n = 40;
    std::vector<unsigned int> type(n);
    std::vector<double> bd(2 * n);
    for (int j = 0; j < n; ++j) {
        type[j] = j % 3 == 2 ? CONT : BIN;
        bd[2 * j] = 0;
        bd[2 * j + 1] = j % 3 == 2 ? 5 : 1;
    }
    auto t = makeTable(type, bd);
    const int a = 1; // column 0 at 1
    std::vector<int> lits = {-38, 17, 35, -2, 21, -33, 9, 30, -23};
    for (int l : lits) t->setDep(a, l);
    std::vector<int> wantAll = lits;
    std::sort(wantAll.begin(), wantAll.end(), [](int x, int y) { return std::abs(x) < std::abs(y); });
    // Listings name the implied direction: an excluded negative literal raises the column.
    for (int& l : wantAll) l = -l;
    std::vector<int> wantBin;
    for (int l : wantAll)
        if ((std::abs(l) - 1) % 3 != 2) wantBin.push_back(l);
    std::vector<int> out(n);
    out.resize(t->getAllDeps(1, out.data()));
    EXPECT_EQ(wantAll, out);
    out.resize(n);
    out.resize(t->getBinDeps(1, out.data()));
    EXPECT_EQ(wantBin, out);
    int none[1];
    EXPECT_EQ(0, t->getAllDeps(0, none)); // an empty row
    expectConsistent(*t);
}

TEST(ImplTable, ScaleBringsFiniteImpliedBoundsIntoScaledUnits) {
    auto t = makeTable({CONT, BIN, CONT, CLP::VAR_HAS_LB}, {1, 12, 0, 1, -3, 3, 0, 0});
    t->setVarBound(2, -1, 4.0);
    const signed char exps[] = {2, 5, 0, -1};
    t->scale(exps, CLP::VAR_INF);
    EXPECT_DOUBLE_EQ(1.0, t->getImplLoBound(0)); // 4 * 2^-2
    EXPECT_DOUBLE_EQ(3.0, t->getImplUpBound(0));
    EXPECT_DOUBLE_EQ(-3.0, t->getImplLoBound(2)); // exponent 0: unchanged
    EXPECT_DOUBLE_EQ(0.0, t->getImplLoBound(3));
    EXPECT_DOUBLE_EQ(CLP::VAR_INF, t->getImplUpBound(3)); // infinite side unchanged
}

// ---------------------------------------------------------------------------------------
// The row storage against a plain set of bits
// ---------------------------------------------------------------------------------------

// The table's bits as a set of (row, 2j + (1 for a positive literal)) pairs, kept by the rule of
// setDep and cleanColDeps.
struct BitModel {
    std::set<std::pair<int, int>> bits;

    static int bitOf(int l) { return 2 * (std::abs(l) - 1) + (l > 0 ? 1 : 0); }
    static int rowOf(const CImpl& t, int l) {
        const int c = t.binIdxOf(std::abs(l) - 1);
        return c < 0 ? -1 : 2 * c + (l > 0 ? 1 : 0);
    }
    void setDep(const CImpl& t, int a, int l) {
        const int r = rowOf(t, a);
        if (r < 0 || !bits.insert({r, bitOf(l)}).second) return;
        const int s = rowOf(t, l);
        if (s >= 0) bits.insert({s, bitOf(a)});
    }
    void cleanColDeps(int l) {
        for (auto it = bits.begin(); it != bits.end();) it = it->second == bitOf(l) ? bits.erase(it) : std::next(it);
    }
};

// Every row's count, listing and lookups agree with the model.
void expectAsModel(const CImpl& t, const BitModel& m) {
    std::vector<int> got(t.m_iVarNum), want;
    for (int r = 0; r < 2 * t.m_iBinNum; ++r) {
        want.clear();
        for (auto it = m.bits.lower_bound({r, 0}); it != m.bits.end() && it->first == r; ++it) {
            const int j = it->second / 2;
            if (!want.empty() && std::abs(want.back()) == j + 1) continue; // both bits: listed once
            want.push_back(it->second % 2 ? -(j + 1) : j + 1);
        }
        got.resize(t.m_iVarNum);
        got.resize(t.getAllDeps(r, got.data()));
        ASSERT_EQ(want, got) << "row " << r;
        std::vector<char> has(2 * static_cast<size_t>(t.m_iVarNum), 0);
        int count = 0;
        for (auto it = m.bits.lower_bound({r, 0}); it != m.bits.end() && it->first == r; ++it, ++count)
            has[it->second] = 1;
        for (int j = 0; j < t.m_iVarNum; ++j)
            for (int l : {-(j + 1), j + 1})
                ASSERT_EQ(has[BitModel::bitOf(l)] != 0, t.isDep(r, l)) << "row " << r << " literal " << l;
        ASSERT_EQ(count, t.m_piDepNum[r]) << "row " << r;
    }
    EXPECT_EQ(static_cast<int>(m.bits.size()), t.getDepNum());
}

TEST(ImplTable, RowStorageAgreesWithAPlainSetOfBits) {
    // Rows of a few entries stay sparse, rows of the two hot literals outgrow ceil(n/16) entries and
    // turn dense, rows of the warm literals take enough entries out of column order to merge their
    // unsorted arrivals several times, and batches as a probe hands them over mix with single
    // exclusions; claims on the bounds of continuous columns are cleared again.
    // A final compression must carry every surviving bit. The row forms are exercised with the
    // block limit at 0; the last case keeps the table as one dense block, as for a small problem.
    struct Case {
        int n;
        int contEvery; // every contEvery-th column is continuous
        int warm;      // literals that get a share of the insertions
        int ops;
        unsigned seed;
        long long blockLimit;
    };
    for (const Case& c : {Case{7, 3, 1, 60, 1u, 0}, Case{90, 4, 2, 1500, 2u, 0}, Case{400, 5, 4, 6000, 3u, 0},
                          Case{2500, 5, 12, 8000, 4u, 0}, Case{400, 5, 4, 6000, 3u, CImpl::DENSE_BLOCK_WORDS}}) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " block limit " << c.blockLimit);
        std::mt19937 rng(c.seed);
        std::vector<unsigned int> type(c.n);
        std::vector<double> bd(2 * c.n);
        std::vector<int> bins, conts;
        for (int j = 0; j < c.n; ++j) {
            const bool cont = j % c.contEvery == c.contEvery - 1;
            type[j] = cont ? CONT : BIN;
            bd[2 * j] = 0;
            bd[2 * j + 1] = cont ? 9 : 1;
            (cont ? conts : bins).push_back(j);
        }
        auto t = makeTable(type, bd);
        t->setBlockLimit(c.blockLimit);
        ASSERT_TRUE(t->reset(c.n, static_cast<int>(bins.size()), BIN, type.data(), bd.data()));
        BitModel m;
        std::uniform_int_distribution<int> anyCol(0, c.n - 1), anyBin(0, static_cast<int>(bins.size()) - 1),
            anyCont(0, static_cast<int>(conts.size()) - 1), pct(0, 99);
        auto literal = [&](int j) { return pct(rng) < 50 ? j + 1 : -(j + 1); };
        const int hot[] = {bins[0] + 1, -(bins[bins.size() / 2] + 1)};
        std::vector<int> warm;
        for (int w = 0; w < c.warm; ++w) warm.push_back(literal(bins[anyBin(rng)]));
        for (int op = 1; op <= c.ops; ++op) {
            const int kind = pct(rng);
            if (kind < 3) {
                const int l = literal(conts[anyCont(rng)]);
                t->cleanColDeps(l);
                m.cleanColDeps(l);
            } else if (kind < 5) {
                // A probe's batch: distinct columns in column order, sometimes more of them than a
                // dense row has words, some already excluded.
                const int a = kind < 4 ? hot[kind % 2] : literal(bins[anyBin(rng)]);
                std::vector<int> lits;
                const int step = 1 + pct(rng) % 4;
                for (int j = pct(rng) % step; j < c.n; j += step)
                    if (j != std::abs(a) - 1) lits.push_back(literal(j));
                lits.resize(std::min<size_t>(lits.size(), 1 + pct(rng) * c.n / 400));
                t->setDeps(a, lits.data(), static_cast<int>(lits.size()));
                for (int l : lits) m.setDep(*t, a, l);
            } else {
                const int a = kind < 25   ? hot[kind % 2]
                              : kind < 60 ? warm[kind % c.warm]
                                          : literal(bins[anyBin(rng)]);
                const int l = literal(anyCol(rng));
                if (std::abs(l) == std::abs(a)) continue;
                t->setDep(a, l);
                m.setDep(*t, a, l);
            }
            if (op % (c.ops / 4) == 0) expectAsModel(*t, m);
        }
        // Compression: every third column goes.
        std::vector<int> map(c.n);
        int kept = 0;
        for (int j = 0; j < c.n; ++j) map[j] = j % 3 == 1 ? -1 : kept++;
        // (new column of the row's binary, its side, new bit) of every surviving bit.
        std::vector<std::vector<int>> survivors;
        for (const auto& e : m.bits) {
            const int col = t->binColOf(e.first / 2), j = e.second / 2;
            if (map[col] >= 0 && map[j] >= 0) survivors.push_back({map[col], e.first % 2, 2 * map[j] + e.second % 2});
        }
        ASSERT_TRUE(t->remap(map.data()));
        BitModel after;
        for (const auto& v : survivors) after.bits.insert({2 * t->binIdxOf(v[0]) + v[1], v[2]});
        expectAsModel(*t, after);
    }
}

// ---------------------------------------------------------------------------------------
// Small tables against brute force
// ---------------------------------------------------------------------------------------

// A random set of 0/1 points over b binaries and a table holding a random part of the exclusions
// valid on it. The binaries sit at every other column, with continuous columns between, so that
// binary indices and columns differ.
struct Fixture {
    int b;
    std::vector<std::vector<int>> points;
    std::unique_ptr<CImpl> table;

    int col(int c) const { return 2 * c; }
    int colLit(int binLit) const { return binLit > 0 ? col(binLit - 1) + 1 : -(col(-binLit - 1) + 1); }
    // Whether the point satisfies the binary literal.
    static bool holds(const std::vector<int>& p, int binLit) {
        return binLit > 0 ? p[binLit - 1] == 1 : p[-binLit - 1] == 0;
    }
    bool validExclusion(int p, int q) const {
        for (const auto& x : points)
            if (holds(x, p) && holds(x, q)) return false;
        return true;
    }
};

Fixture randomFixture(std::mt19937& rng, int b, double keep) {
    Fixture f;
    f.b = b;
    std::bernoulli_distribution coin(0.45), take(keep);
    for (int m = 0; m < (1 << b); ++m) {
        if (!coin(rng)) continue;
        std::vector<int> p(b);
        for (int c = 0; c < b; ++c) p[c] = (m >> c) & 1;
        f.points.push_back(p);
    }
    if (f.points.empty()) f.points.push_back(std::vector<int>(b, 0));
    std::vector<unsigned int> type(2 * b);
    std::vector<double> bd(4 * b);
    for (int j = 0; j < 2 * b; ++j) {
        type[j] = j % 2 ? CONT : BIN;
        bd[2 * j] = 0;
        bd[2 * j + 1] = 1;
    }
    f.table = makeTable(type, bd);
    for (int c = 0; c < b; ++c)
        for (int d = c + 1; d < b; ++d)
            for (int p : {-(c + 1), c + 1})
                for (int q : {-(d + 1), d + 1})
                    if (f.validExclusion(p, q) && take(rng)) f.table->setDep(f.colLit(p), f.colLit(q));
    return f;
}

int sweepCount(int dflt) { return testenv::count("ZORVA_IMPL_TABLES", dflt); }

TEST(ImplCliques, ThreeMutuallyExclusiveBinaries) {
    std::mt19937 rng(1);
    Fixture f = randomFixture(rng, 3, 0.0);
    for (int c = 0; c < 3; ++c)
        for (int d = c + 1; d < 3; ++d) f.table->setDep(f.colLit(c + 1), f.colLit(d + 1));
    const double x[] = {0.5, 0.5, 0.5};
    int list[3], sign[3], cols[4], rhs = -1;
    double w[3], coef[4];
    int k = f.table->initClick(1, list, x, sign, w);
    ASSERT_EQ(2, k);
    EXPECT_EQ(3, f.table->getClick(1, list, x, k, cols, coef, rhs));
    EXPECT_EQ(1, rhs);
    std::vector<int> members(cols, cols + 3);
    std::sort(members.begin(), members.end());
    EXPECT_EQ((std::vector<int>{0, 2, 4}), members);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(1.0, coef[i]);
    // The next call starts without the consumed literal: weight 0.5 + 0.5 is too little.
    EXPECT_EQ(-1, f.table->getClick(1, list, x, k, cols, coef, rhs));
    // Too little weight, or an empty row: nothing to do.
    const double low[] = {0.3, 0.3, 0.4};
    EXPECT_EQ(0, f.table->initClick(1, list, low, sign, w)); // 0.3 + 0.3 + 0.4 = 1.0
    EXPECT_EQ(0, f.table->initClick(-1, list, x, sign, w));
}

// Every clique getClick returns is a clique of the table, valid on the points the table was made
// from, and violated by at least the minimum at the LP point; the repeat loop ends with -1.
TEST(ImplCliques, AgreeWithBruteForceOnSmallTables) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int cliques = 0;
    for (int rep = 0; rep < sweepCount(200); ++rep) {
        const int b = 3 + rep % 5;
        Fixture f = randomFixture(rng, b, 0.8);
        std::vector<double> x(b);
        for (double& v : x) v = unit(rng) < 0.3 ? std::round(unit(rng)) : unit(rng);
        std::vector<int> list(b), sign(b), cols(b + 1);
        std::vector<double> w(b), coef(b + 1);
        for (int a = -b; a <= b; ++a) {
            if (a == 0) continue;
            int k = f.table->initClick(a, list.data(), x.data(), sign.data(), w.data());
            if (k == 0) continue;
            int calls = 0, rhs = 0;
            for (;;) {
                ASSERT_LE(++calls, b + 1) << "the repeat loop does not end";
                const int m = f.table->getClick(a, list.data(), x.data(), k, cols.data(), coef.data(), rhs);
                if (m < 0) break;
                if (m == 0) continue;
                ++cliques;
                // Members as binary literals, checked pairwise against the table and the points.
                std::vector<int> lits(m);
                double act = 0.0;
                int negatives = 0;
                for (int i = 0; i < m; ++i) {
                    ASSERT_EQ(0, cols[i] % 2);
                    const int c = cols[i] / 2;
                    lits[i] = coef[i] > 0 ? c + 1 : -(c + 1);
                    act += coef[i] * x[c];
                    negatives += coef[i] < 0 ? 1 : 0;
                }
                EXPECT_EQ(a, lits[0]);
                EXPECT_EQ(1 - negatives, rhs);
                EXPECT_GE(act - rhs, CImpl::CLICK_MIN_VIOLATION - 1e-12);
                for (int i = 0; i < m; ++i)
                    for (int t = i + 1; t < m; ++t) {
                        EXPECT_NE(std::abs(lits[i]), std::abs(lits[t]));
                        const int row = 2 * (std::abs(lits[i]) - 1) + (lits[i] > 0 ? 1 : 0);
                        EXPECT_TRUE(f.table->isDep(row, f.colLit(lits[t])));
                    }
                for (const auto& p : f.points) {
                    double lhs = 0.0;
                    for (int i = 0; i < m; ++i) lhs += coef[i] * p[cols[i] / 2];
                    EXPECT_LE(lhs, rhs + 1e-9);
                }
            }
        }
    }
    EXPECT_GT(cliques, 0);
}

// The rule of extendDeps on a plain matrix of literal exclusions, binary after binary.
int modelExtend(std::vector<std::vector<bool>>& ex, int b) {
    auto idx = [](int lit) { return lit > 0 ? 2 * (lit - 1) + 1 : 2 * (-lit - 1); };
    auto nonEmpty = [&](int lit) {
        for (bool v : ex[idx(lit)])
            if (v) return true;
        return false;
    };
    int added = 0;
    for (int b0 = 0; b0 < b; ++b0) {
        std::vector<int> A, B;
        for (int j = 0; j < b; ++j) {
            if (j == b0 || !nonEmpty(-(j + 1)) || !nonEmpty(j + 1)) continue;
            for (int lit : {-(j + 1), j + 1}) {
                if (ex[idx(lit)][idx(-(b0 + 1))]) A.push_back(lit);
                else if (ex[idx(lit)][idx(b0 + 1)]) B.push_back(lit);
            }
        }
        for (int p : A)
            for (int q : B) {
                if (std::abs(p) == std::abs(q)) continue;
                for (int pass = 0; pass < 2; ++pass) {
                    const int u = pass ? q : p, v = pass ? p : q;
                    if (ex[idx(u)][idx(v)]) continue;
                    ex[idx(u)][idx(v)] = ex[idx(v)][idx(u)] = true;
                    ++added;
                }
            }
    }
    return added;
}

TEST(ImplExtend, DerivesTheExclusionOfOppositeImplications) {
    std::mt19937 rng(3);
    Fixture f = randomFixture(rng, 3, 0.0);
    // Both rows of binaries 0 and 1 hold something (their rows at 0 claim bounds of the
    // continuous columns 1 and 3); 0 at 1 => 2 at 1, 1 at 1 => 2 at 0.
    f.table->setDep(f.colLit(-1), 2);
    f.table->setDep(f.colLit(-2), 4);
    f.table->setDep(f.colLit(1), f.colLit(-3));
    f.table->setDep(f.colLit(2), f.colLit(3));
    std::vector<int> work(6);
    const int before = f.table->getDepNum();
    EXPECT_EQ(1, f.table->extendDeps(work.data()));
    EXPECT_TRUE(f.table->isDep(1, f.colLit(2)));
    EXPECT_TRUE(f.table->isDep(3, f.colLit(1)));
    EXPECT_EQ(before + 2, f.table->getDepNum());
    // With binary 1's row for 1 at 0 empty, nothing is derived from it.
    Fixture g = randomFixture(rng, 3, 0.0);
    g.table->setDep(g.colLit(1), g.colLit(-3));
    g.table->setDep(g.colLit(2), g.colLit(3));
    g.table->setDep(g.colLit(-1), 2); // binary 0's row at 0
    EXPECT_EQ(0, g.table->extendDeps(work.data()));
}

TEST(ImplExtend, AgreesWithTheRuleOnAPlainMatrixAndStaysValid) {
    std::mt19937 rng(11);
    int derived = 0;
    for (int rep = 0; rep < sweepCount(200); ++rep) {
        const int b = 3 + rep % 5;
        Fixture f = randomFixture(rng, b, 0.5);
        std::vector<std::vector<bool>> ex(2 * b, std::vector<bool>(2 * b));
        for (int r = 0; r < 2 * b; ++r)
            for (int c = 0; c < b; ++c)
                for (int s = 0; s < 2; ++s) ex[r][2 * c + s] = f.table->isDep(r, f.colLit(s ? c + 1 : -(c + 1)));
        const int want = modelExtend(ex, b);
        std::vector<int> work(2 * b);
        ASSERT_EQ(want, f.table->extendDeps(work.data())) << "rep " << rep;
        derived += want;
        for (int r = 0; r < 2 * b; ++r)
            for (int c = 0; c < b; ++c)
                for (int s = 0; s < 2; ++s) {
                    const int lit = s ? c + 1 : -(c + 1);
                    ASSERT_EQ(ex[r][2 * c + s], f.table->isDep(r, f.colLit(lit))) << "rep " << rep;
                    if (ex[r][2 * c + s]) {
                        const int own = r % 2 ? r / 2 + 1 : -(r / 2 + 1);
                        EXPECT_TRUE(f.validExclusion(own, lit)) << "rep " << rep;
                    }
                }
        expectConsistent(*f.table);
    }
    EXPECT_GT(derived, 0);
}

// ---------------------------------------------------------------------------------------
// Columns the table does not know, sizes, renumbering
// ---------------------------------------------------------------------------------------

// Column 2 became binary after the reset, column 4 did not exist then: neither is ever read.
TEST(ImplTable, ColumnsUnknownToTheTableAreNeverRead) {
    auto t = makeTable({BIN, BIN, CLP::VAR_INTEGER | CONT, BIN}, {0, 1, 0, 1, 0, 1, 0, 1});
    t->setDep(1, 2);
    t->setDep(4, -1);
    EXPECT_EQ(-1, t->binIdxOf(2));
    EXPECT_EQ(-1, t->binIdxOf(4));
    EXPECT_EQ(2, t->binIdxOf(3));
    const int before = t->getDepNum();
    t->setDep(3, 1);  // column 2's literal has no row
    t->setDep(1, 5);  // column 4 is beyond the table
    t->setDep(5, 1);
    t->cleanColDeps(-5);
    EXPECT_FALSE(t->setVarBound(1, -5, 2.0));
    EXPECT_FALSE(t->setVarBound(5, -3, 0.5));
    EXPECT_EQ(before, t->getDepNum());
    EXPECT_FALSE(t->isDep(1, 5));
    EXPECT_FALSE(t->isDep(6, 1)); // a row beyond the table
    EXPECT_FALSE(t->isDep(-1, 1));
    EXPECT_EQ(0, t->getLiteralDepNum(2, true));
    EXPECT_EQ(0, t->getLiteralDepNum(4, false));
    EXPECT_EQ(1, t->getLiteralDepNum(0, true));
    int out[8];
    EXPECT_EQ(0, t->getAllDeps(6, out));
    std::vector<double> bd = {0, 1, 0, 1, 1, 1, 0, 1, 1, 1};
    const std::vector<double> keep = bd;
    t->propagate(2, bd.data());
    t->propagate(4, bd.data());
    EXPECT_EQ(keep, bd);
    expectConsistent(*t);
}

TEST(ImplTable, SizesAreComputedIn64BitsAndHugeTablesAreRefused) {
    // 2 * 50000 * ceil(344000 / 16) = 2,150,000,000 words: beyond the int range.
    EXPECT_EQ(2150000000LL, CImpl::wordCount(344000, 50000));
    EXPECT_FALSE(CImpl::isSizeAllowed(344000, 50000));
    EXPECT_TRUE(CImpl::isSizeAllowed(340000, 50000));
    EXPECT_EQ(2LL * 3 * 2, CImpl::wordCount(17, 3));
    CImpl refused(344000, 50000); // refused before anything is allocated
    EXPECT_EQ(-1, refused.m_iCapacity);
    EXPECT_EQ(nullptr, refused.m_piDepNum);
    EXPECT_EQ(nullptr, CImpl::create(344000, 50000));
    struct Case {
        int b;
        bool made;
    };
    for (const Case& c : {Case{1, false}, Case{2, true}, Case{50000, true}, Case{50001, false}})
        EXPECT_EQ(c.made, CImpl::isBinNumAccepted(c.b)) << c.b;
    EXPECT_EQ(nullptr, CImpl::create(5, 1));
    std::unique_ptr<CImpl> t(CImpl::create(5, 2));
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(2, t->m_iCapacity);
}

TEST(ImplTable, ResetGrowsTheArraysAndStartsEmpty) {
    auto t = smallTable();
    t->setDep(1, -2);
    // Forty columns, twenty binary, where three were: the arrays grow; nothing survives.
    const int n = 40;
    std::vector<unsigned int> type(n);
    std::vector<double> bd(2 * n, 0.0);
    for (int j = 0; j < n; ++j) {
        type[j] = j % 2 ? CONT : BIN;
        bd[2 * j + 1] = j % 2 ? 8 : 1;
    }
    ASSERT_TRUE(t->reset(n, 20, BIN, type.data(), bd.data()));
    EXPECT_EQ(20, t->m_iBinNum);
    EXPECT_EQ(0, t->getDepNum());
    t->setDep(1, -40);
    t->setVarBound(39, -40, 3.0);
    EXPECT_DOUBLE_EQ(3.0, t->getImplLoBound(39));
    expectConsistent(*t);
    // Back to the small problem: the larger arrays are reused.
    const unsigned int small[] = {BIN, BIN, CONT};
    const double smallBd[] = {0, 1, 0, 1, 0, 10};
    ASSERT_TRUE(t->reset(3, 2, BIN, small, smallBd));
    EXPECT_EQ(0, t->getDepNum());
    EXPECT_EQ(20, t->m_iCapacity);
    EXPECT_DOUBLE_EQ(10.0, t->getImplUpBound(2));
}

TEST(ImplTable, RemapFollowsTheCompressedColumns) {
    // Columns: 0 bin, 1 cont [0, 9], 2 bin, 3 bin, 4 cont [0, 9], 5 bin.
    auto t = makeTable({BIN, CONT, BIN, BIN, CONT, BIN}, {0, 1, 0, 9, 0, 1, 0, 1, 0, 9, 0, 1});
    t->setDep(1, 4);            // 0 at 1 excludes 3 at 1
    t->setDep(1, -3);           // 0 at 1 excludes 2 at 0 (column 2 goes)
    t->setDep(-6, 4);           // 5 at 0 excludes 3 at 1
    t->setVarBound(4, 2, 5.0);  // 3 at 1 => column 1 <= 5
    t->setVarBound(-1, -5, 2.0); // 0 at 0 => column 4 >= 2 (column 4 goes)
    const int map[] = {0, 1, -3, 2, -7, 3};
    ASSERT_TRUE(t->remap(map));
    EXPECT_EQ(4, t->m_iVarNum);
    EXPECT_EQ(3, t->m_iBinNum);
    EXPECT_EQ(1, t->binIdxOf(2)); // old column 3
    EXPECT_EQ(2, t->binIdxOf(3)); // old column 5
    EXPECT_TRUE(t->isDep(1, 3));  // 0 at 1 excludes new column 2 at 1
    EXPECT_TRUE(t->isDep(3, 1));
    EXPECT_TRUE(t->isDep(4, 3));  // new column 3 at 0 excludes new column 2 at 1
    EXPECT_TRUE(t->isDep(3, 2));  // new column 2 at 1 claims column 1's upper bound
    EXPECT_DOUBLE_EQ(5.0, t->getImplUpBound(1));
    EXPECT_EQ(0, t->getLiteralDepNum(0, false)); // its claim on the removed column went
    EXPECT_EQ(1, t->getLiteralDepNum(0, true));
    expectConsistent(*t);
    // A map that reorders columns is refused and leaves the table as it was.
    const int bad[] = {1, 0, 2, 3};
    EXPECT_FALSE(t->remap(bad));
    EXPECT_EQ(4, t->m_iVarNum);
    EXPECT_TRUE(t->isDep(1, 3));
}

// A classified problem with columns x0, x1, x2 binary and y3 continuous; x1 has no entry, so a
// compression removes it.
Problem problemWithEmptyColumn() {
    Problem p;
    p.cols = {{BIN, 1, 0, 1}, {BIN, 1, 0, 1}, {BIN, 1, 0, 1}, {0, 1, 0, 8}};
    p.rows.push_back({-CLP::INF, 1.0, {0, 2}, {1, 1}});
    p.rows.push_back({-CLP::INF, 5.0, {0, 3}, {1, 1}});
    return p;
}

void fillTable(CMIP& m) {
    m.m_pImpl = CImpl::create(m.m_iColNum, m.m_iBinVarNum);
    ASSERT_NE(nullptr, m.m_pImpl);
    ASSERT_TRUE(m.m_pImpl->reset(m.m_iColNum, m.m_iBinVarNum, CMIP::VAR_BINARY, m.m_puVarType, m.m_pdVarBd));
    m.m_pImpl->setDep(1, 3);              // x0 = 1 excludes x2 = 1
    m.m_pImpl->setDep(2, 1);              // x1 = 1 excludes x0 = 1
    m.m_pImpl->setVarBound(1, 4, 2.0);    // x0 = 1 => y3 <= 2
}

TEST(ImplOnMip, CompressionRenumbersTheTable) {
    CMIP m("impl");
    testmip::buildClassified(problemWithEmptyColumn(), m);
    ASSERT_EQ(3, m.m_iBinVarNum);
    fillTable(m);
    EXPECT_EQ(3, m.m_pImpl->getLiteralDepNum(0, true));
    ASSERT_TRUE(m.compressMatrix(0, 0, false, true));
    ASSERT_EQ(3, m.m_iColNum);
    m.implAfterCompression();
    ASSERT_NE(nullptr, m.m_pImpl);
    EXPECT_EQ(3, m.m_pImpl->m_iVarNum);
    EXPECT_EQ(1, m.m_pImpl->binIdxOf(1)); // x2
    EXPECT_TRUE(m.m_pImpl->isDep(1, 2));  // x0 = 1 excludes x2 = 1
    EXPECT_TRUE(m.m_pImpl->isDep(1, 3));  // and claims y3's upper bound
    EXPECT_EQ(2, m.m_pImpl->getLiteralDepNum(0, true));
    EXPECT_DOUBLE_EQ(2.0, m.m_pImpl->getImplUpBound(2));
    expectConsistent(*m.m_pImpl);
    // Node propagation reads the renumbered table on the compressed problem's bounds.
    std::vector<double> bd(m.m_pdVarBd, m.m_pdVarBd + 2 * m.m_iColNum);
    bd[0] = 1.0;
    m.m_pImpl->propagate(0, bd.data());
    EXPECT_EQ(0.0, bd[3]);
    EXPECT_EQ(2.0, bd[5]);
}

TEST(ImplOnMip, TheMasterOwnsTheTableAndClonesShareIt) {
    CMIP m("impl");
    testmip::buildClassified(problemWithEmptyColumn(), m);
    fillTable(m);
    {
        std::unique_ptr<CMIP> clone(m.clone(&m, 1));
        EXPECT_EQ(m.m_pImpl, clone->m_pImpl);
        clone->freeImpl();
        EXPECT_EQ(nullptr, clone->m_pImpl);
    }
    ASSERT_NE(nullptr, m.m_pImpl);
    EXPECT_TRUE(m.m_pImpl->isDep(1, 3)); // still alive after the clone went
    m.freeImpl();
    EXPECT_EQ(nullptr, m.m_pImpl);
}

// A problem object whose preprocessing ends by making a table, as probing will: x0 = 1 implies
// y <= 1000 on its continuous column y (whose bound propagation leaves it below 1334).
struct TableAtPreprocessing : CMIP {
    TableAtPreprocessing() : CMIP("impl") {}
    int col = -1;
    bool preprocessPlus() override {
        m_pImpl = CImpl::create(m_iColNum, m_iBinVarNum);
        if (m_pImpl == nullptr || !m_pImpl->reset(m_iColNum, m_iBinVarNum, VAR_BINARY, m_puVarType, m_pdVarBd))
            return true;
        for (int j = 0; j < m_iColNum; ++j)
            if (!(m_puVarType[j] & VAR_BINARY)) col = j;
        m_pImpl->setVarBound(m_pImpl->binColOf(0) + 1, col + 1, 1000.0);
        return true;
    }
};

TEST(ImplOnMip, PreparationScalesTheImpliedBounds) {
    // Entries of 1 and 1e-3 make the scaling give the continuous column an exponent.
    Problem p;
    p.cols = {{BIN, 1, 0, 1}, {BIN, 1, 0, 1}, {0, 1e-3, 0, 4000}};
    p.rows.push_back({-CLP::INF, 3.0, {0, 1, 2}, {1, 2, 1e-3}});
    p.rows.push_back({-1.0, CLP::INF, {0, 1, 2}, {2, -1, 1e-3}});
    p.rows.push_back({-CLP::INF, 4.0, {0, 1, 2}, {1, 1, 3e-3}});
    TableAtPreprocessing m;
    m.beSilent(true);
    testmip::build(p, m);
    m.closeMatrix();
    ASSERT_NE(nullptr, m.m_pImpl);
    ASSERT_GE(m.col, 0);
    const int e = m.m_pcColScale[m.col];
    ASSERT_NE(0, e) << "the fixture needs a scaled column";
    EXPECT_DOUBLE_EQ(std::ldexp(1000.0, -e), m.m_pImpl->getImplUpBound(m.col));
    EXPECT_DOUBLE_EQ(0.0, m.m_pImpl->getImplLoBound(m.col));
}

// The first preprocessing makes a table; a later one (a restart) ends before any table is made.
struct TableOnceAtPreprocessing : CMIP {
    TableOnceAtPreprocessing() : CMIP("impl") {}
    int calls = 0;
    bool tableAtRestart = false;
    bool preprocessPlus() override {
        if (++calls > 1) {
            tableAtRestart = tableAtRestart || m_pImpl != nullptr;
            return true;
        }
        m_pImpl = CImpl::create(m_iColNum, m_iBinVarNum);
        if (m_pImpl != nullptr) m_pImpl->reset(m_iColNum, m_iBinVarNum, VAR_BINARY, m_puVarType, m_pdVarBd);
        return true;
    }
};

// p0033 restarts after its root: the restart's preprocessing renumbers the columns, so the table of
// the first preprocessing does not reach it.
TEST(ImplOnMip, RestartStartsWithoutTheOldTable) {
    testmps::Problem p;
    std::string err;
    ASSERT_TRUE(testmps::readMip(std::string(ZORVA_TEST_DATA) + "/miplib3/p0033.mps.gz", p, err)) << err;
    TableOnceAtPreprocessing m;
    m.beSilent(true);
    m.setThreadNum(1);
    testmps::buildMip(p, m);
    m.closeMatrix();
    ASSERT_NE(nullptr, m.m_pImpl);
    m.optimize();
    ASSERT_GE(m.calls, 2) << "the fixture no longer restarts";
    EXPECT_FALSE(m.tableAtRestart);
    ASSERT_TRUE(m.isSolutionOptimal());
    EXPECT_NEAR(3089.0, m.getObjVal(), 1e-6);
}

// Every preprocessing makes a table in which binary 0 at 1 claims half the upper bound of each
// column that is not binary (a made-up claim: the test looks only at its units).
struct TableAtEveryPreprocessing : CMIP {
    TableAtEveryPreprocessing() : CMIP("impl") {}
    int calls = 0;
    std::vector<double> claim; // by column of the last preprocessing; 0 where none was made
    bool preprocessPlus() override {
        ++calls;
        freeImpl();
        m_pImpl = CImpl::create(m_iColNum, m_iBinVarNum);
        if (m_pImpl == nullptr || !m_pImpl->reset(m_iColNum, m_iBinVarNum, VAR_BINARY, m_puVarType, m_pdVarBd))
            return true;
        claim.assign(m_iColNum, 0.0);
        for (int j = 0; j < m_iColNum; ++j) {
            if ((m_puVarType[j] & VAR_BINARY) || upBoundOf(j) >= m_dVarInf || upBoundOf(j) <= 0.0) continue;
            claim[j] = upBoundOf(j) / 2;
            m_pImpl->setVarBound(m_pImpl->binColOf(0) + 1, j + 1, claim[j]);
        }
        return true;
    }
};

// egout restarts after its root; the table made by the restart's preprocessing is scaled with the
// new problem.
TEST(ImplOnMip, RestartScalesTheNewTable) {
    testmps::Problem p;
    std::string err;
    ASSERT_TRUE(testmps::readMip(std::string(ZORVA_TEST_DATA) + "/miplib3/egout.mps.gz", p, err)) << err;
    TableAtEveryPreprocessing m;
    m.beSilent(true);
    m.setThreadNum(1);
    testmps::buildMip(p, m);
    m.closeMatrix();
    m.optimize();
    ASSERT_GE(m.calls, 2) << "the fixture no longer restarts";
    ASSERT_NE(nullptr, m.m_pImpl);
    int scaled = 0;
    for (int j = 0; j < m.m_pImpl->m_iVarNum; ++j) {
        if (m.claim[j] == 0.0) continue;
        const int e = m.m_pcColScale[j];
        scaled += e != 0 ? 1 : 0;
        EXPECT_DOUBLE_EQ(std::ldexp(m.claim[j], -e), m.m_pImpl->getImplUpBound(j)) << "column " << j;
    }
    EXPECT_GT(scaled, 0) << "the fixture needs scaled columns";
}

// ---------------------------------------------------------------------------------------
// Branching scores
// ---------------------------------------------------------------------------------------

// max x0 + x1 with 3x0 <= 1 and 3x1 <= 1: both at 1/3 in the LP, alike but for their index; x2..x4
// binaries outside the rows. With x1 = 1 excluding x2..x4 at 1, x1 gains 1e-4 * (2/3) * 3 and wins.
// The problem is closed unclassified: classification would round 3x <= 1 down to x <= 0.
TEST(ImplBranching, ImplicationsOfTheLiteralsRaiseTheScore) {
    Problem p;
    p.cols = {{BIN, 1, 0, 1}, {BIN, 1, 0, 1}, {BIN, 0, 0, 1}, {BIN, 0, 0, 1}, {BIN, 0, 0, 1}};
    p.rows.push_back({-CLP::INF, 1.0, {0}, {3}});
    p.rows.push_back({-CLP::INF, 1.0, {1}, {3}});
    p.rows.push_back({-CLP::INF, 3.0, {2, 3, 4}, {1, 1, 1}});
    CMIP m("branch");
    testmip::buildClosed(p, m);
    ASSERT_EQ(0, m.solveLP(false));
    ASSERT_EQ(nullptr, m.m_pdPseudoCost);
    double x = 0.0;
    EXPECT_EQ(0, m.getFractionalWithoutPseudocosts(x)); // the index tie-break
    int list[5];
    ASSERT_EQ(2, m.selectFracList(5, list));
    EXPECT_EQ(0, list[0]);
    const double plain = m.m_pdUd[1];

    m.m_pImpl = CImpl::create(m.m_iColNum, m.m_iBinVarNum);
    ASSERT_NE(nullptr, m.m_pImpl);
    ASSERT_TRUE(m.m_pImpl->reset(m.m_iColNum, m.m_iBinVarNum, CMIP::VAR_BINARY, m.m_puVarType, m.m_pdVarBd));
    for (int l : {3, 4, 5}) m.m_pImpl->setDep(2, l);
    EXPECT_EQ(1, m.getFractionalWithoutPseudocosts(x));
    EXPECT_NEAR(1.0 / 3.0, x, 1e-9);
    ASSERT_EQ(2, m.selectFracList(5, list));
    EXPECT_EQ(1, list[0]);
    // The term joins the score before the objective columns' factor 1024 (at most 4 nonzero costs).
    const double term = 1e-4 * (2.0 / 3.0) * 3;
    EXPECT_NEAR(plain + std::ldexp(1024.0 * term, m.getVarPriority(1)), m.m_pdUd[1], 1e-9);

    // A table that does not know x1 as binary (reset before it became one) adds nothing.
    std::vector<unsigned int> types(m.m_puVarType, m.m_puVarType + m.m_iColNum);
    types[1] &= ~CMIP::VAR_BINARY;
    ASSERT_TRUE(m.m_pImpl->reset(m.m_iColNum, m.m_iBinVarNum - 1, CMIP::VAR_BINARY, types.data(), m.m_pdVarBd));
    for (int l : {3, 4, 5}) m.m_pImpl->setDep(2, l);
    EXPECT_EQ(0, m.getFractionalWithoutPseudocosts(x));
    m.freeImpl();
}

} // namespace
