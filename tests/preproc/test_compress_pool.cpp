// Compression of the entry pool after reductions: small entries, removed rows and free rows, on
// problems whose expected pool is worked out entry by entry with the plain rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>
#include <vector>

#include "lp.h"
#include "poolEntries.h"
#include "prepStack.h"

namespace {

using testlp::entriesByHandle;
using testlp::Triplet;

// Every row and column list runs through its own entries in pool order, with the right length.
bool listsInPoolOrder(const CLP& lp) {
    for (int i = 0; i < lp.m_iRowNum; ++i) {
        int len = 0, last = -1;
        for (int e = lp.m_piRowFirst[i]; e >= 0; e = lp.m_piRowNext[e], ++len) {
            if (e <= last || lp.m_piEntryRow[e] != i) return false;
            last = e;
        }
        if (len != lp.m_piRowLen[i]) return false;
    }
    for (int j = 0; j < lp.m_iColNum; ++j) {
        int len = 0, last = -1;
        for (int e = lp.m_piColFirst[j]; e >= 0; e = lp.m_piColNext[e], ++len) {
            if (e <= last || lp.m_piEntryCol[e] != j) return false;
            last = e;
        }
        if (len != lp.m_piColLen[j]) return false;
    }
    return true;
}

struct Entry {
    int row, col;
    double val;
};

// A random problem: columns on [0, up], rows a x <= rhs with rhs >= 0 (so a row left without
// entries is dropped), some coefficients below the small-entry limit but above the zero
// tolerance (addEntry stores nothing below it). Rows are removed or made free as marked; entries
// listed in pool order.
struct PoolCase {
    int m = 0, n = 0;
    std::vector<double> up;
    std::vector<Entry> entries;
    std::vector<bool> removed, freed;
};

PoolCase randomCase(unsigned seed, int m, int n) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> pick(0, 9);
    PoolCase c;
    c.m = m;
    c.n = n;
    for (int j = 0; j < n; ++j) c.up.push_back(1.0 + pick(gen));
    for (int i = 0; i < m; ++i) {
        const int kind = pick(gen);
        c.removed.push_back(kind == 0);
        c.freed.push_back(kind == 1);
        // One row in five has only small coefficients.
        const bool allSmall = pick(gen) < 2;
        for (int j = 0; j < n; ++j) {
            if (pick(gen) < 4) continue;
            const bool small = allSmall || pick(gen) < 3;
            c.entries.push_back({i, j, small ? 5e-11 * (1 + pick(gen) % 4) : 1.0 + pick(gen)});
        }
    }
    return c;
}

bool smallEntry(const CLP& lp, double up, double a) { return (up + 1) * std::fabs(a) <= lp.m_dCtrTol / 100; }

TEST(PrepCompressPool, PreprocessingModeDropsSmallEntriesRemovedAndEmptyRows) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        const PoolCase c = randomCase(seed, 14, 9);
        CLP lp;
        lp.beSilent(true);
        lp.openMatrix(c.m, c.n, static_cast<int>(c.entries.size()), false, false, 0, 0, 0);
        for (int j = 0; j < c.n; ++j) lp.addVar(j, 0u, 1.0, 0.0, c.up[j]);
        for (int i = 0; i < c.m; ++i) lp.addCtr(i, 0u, -CLP::INF, 5.0);
        for (const Entry& e : c.entries) lp.addEntry(e.val, e.row, e.col);
        lp.m_pPrepStack = new CPrepStack(c.n, 100);
        for (int i = 0; i < c.m; ++i) {
            if (c.removed[i]) lp.m_piRowFirst[i] = -1;
            if (c.freed[i]) lp.setCtrBounds(i, -CLP::INF, CLP::INF);
        }
        // Expected: the entries of live, sided rows that are not small; rows with any of them.
        std::vector<Triplet> expect;
        std::vector<int> rowsLeft;
        for (int i = 0; i < c.m; ++i) {
            if (c.removed[i] || c.freed[i]) continue;
            bool any = false;
            for (const Entry& e : c.entries)
                if (e.row == i && !smallEntry(lp, c.up[e.col], e.val)) any = true;
            if (any) rowsLeft.push_back(i);
        }
        for (const Entry& e : c.entries)
            if (std::count(rowsLeft.begin(), rowsLeft.end(), e.row) && !smallEntry(lp, c.up[e.col], e.val))
                expect.emplace_back(e.row, e.col, e.val);
        ASSERT_TRUE(lp.compressMatrix(0, 0, true, true)) << "seed " << seed;
        EXPECT_EQ(entriesByHandle(lp), expect) << "seed " << seed;
        ASSERT_EQ(lp.m_iRowNum, static_cast<int>(rowsLeft.size())) << "seed " << seed;
        for (int k = 0; k < lp.m_iRowNum; ++k) EXPECT_EQ(lp.m_piCtrHd[k], rowsLeft[k]) << "seed " << seed;
        const int* rowMap = reinterpret_cast<const int*>(lp.m_pdAuxRowBuf);
        for (int i = 0; i < c.m; ++i) {
            const auto it = std::find(rowsLeft.begin(), rowsLeft.end(), i);
            EXPECT_EQ(rowMap[i], it == rowsLeft.end() ? -1 : static_cast<int>(it - rowsLeft.begin()));
        }
        EXPECT_EQ(lp.m_iBaseEntryNum, lp.m_iEntryNum);
        EXPECT_TRUE(listsInPoolOrder(lp)) << "seed " << seed;
    }
}

TEST(PrepCompressPool, BaseRowsKeepTheirSmallEntriesOutsidePreprocessing) {
    // Rows below firstRow and entries below the base entry count are never dropped as small;
    // a small entry added later to a base row is, like one of a later row.
    for (unsigned seed = 21; seed <= 30; ++seed) {
        const PoolCase c = randomCase(seed, 10, 7);
        const int baseRows = 5;
        CLP lp;
        lp.beSilent(true);
        lp.openMatrix(c.m, c.n, static_cast<int>(c.entries.size()) + 2, true, false, 0, 0, 0);
        for (int j = 0; j < c.n; ++j) lp.addVar(j, 0u, 1.0, 0.0, c.up[j]);
        std::vector<Entry> pool;
        for (int i = 0; i < baseRows; ++i) lp.addCtr(i, 0u, -CLP::INF, 5.0);
        for (const Entry& e : c.entries)
            if (e.row < baseRows) pool.push_back(e);
        for (const Entry& e : pool) lp.addEntry(e.val, e.row, e.col);
        lp.m_iBaseRowNum = baseRows;
        lp.m_iBaseColNum = c.n;
        lp.m_iBaseEntryNum = static_cast<int>(pool.size());
        for (int i = baseRows; i < c.m; ++i) lp.addCtr(i, 0u, -CLP::INF, 5.0);
        for (const Entry& e : c.entries)
            if (e.row >= baseRows) pool.push_back(e);
        for (size_t k = lp.m_iBaseEntryNum; k < pool.size(); ++k) lp.addEntry(pool[k].val, pool[k].row, pool[k].col);
        // A small and a normal entry on base row 0 behind the base entries (on columns without
        // an entry in that row).
        std::vector<bool> used(static_cast<size_t>(c.n), false);
        for (const Entry& e : pool)
            if (e.row == 0) used[static_cast<size_t>(e.col)] = true;
        int added = 0;
        for (int j = 0; j < c.n && added < 2; ++j) {
            if (used[static_cast<size_t>(j)]) continue;
            const Entry e{0, j, added == 0 ? 1e-10 : 2.0};
            lp.addEntry(e.val, e.row, e.col);
            pool.push_back(e);
            ++added;
        }
        for (int i = baseRows; i < c.m; ++i)
            if (c.removed[i]) lp.m_piRowFirst[i] = -1;

        std::vector<int> rowsLeft;
        std::vector<Triplet> expect;
        const int baseEntries = lp.m_iBaseEntryNum;
        auto keep = [&](size_t k) {
            return static_cast<int>(k) < baseEntries || !smallEntry(lp, c.up[pool[k].col], pool[k].val);
        };
        for (int i = 0; i < c.m; ++i) {
            bool any = false;
            for (size_t k = 0; k < pool.size(); ++k)
                if (pool[k].row == i && keep(k)) any = true;
            if (i < baseRows || (!c.removed[i] && any)) rowsLeft.push_back(i);
        }
        for (size_t k = 0; k < pool.size(); ++k)
            if (std::count(rowsLeft.begin(), rowsLeft.end(), pool[k].row) && keep(k))
                expect.emplace_back(pool[k].row, pool[k].col, pool[k].val);
        ASSERT_TRUE(lp.compressMatrix(lp.m_iBaseRowNum, lp.m_iBaseColNum, false, true)) << "seed " << seed;
        EXPECT_EQ(entriesByHandle(lp), expect) << "seed " << seed;
        EXPECT_EQ(lp.m_iRowNum, static_cast<int>(rowsLeft.size())) << "seed " << seed;
        EXPECT_TRUE(listsInPoolOrder(lp)) << "seed " << seed;
    }
}

} // namespace
