// CPool: handles through dropping, compaction and growth; growth log lines; separation with its
// violation threshold and skip rules; balanced use counters; the image and its checks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "except.h"
#include "pool.h"
#include "tree.h"

namespace {

const double kTol = 1e-6;
const double kNoSide = -1e20;

// A row's contents as the tests add and expect them.
struct Row {
    std::vector<int> cols;
    std::vector<double> vals;
    double lhs;
    double rhs;
    int scale;
    unsigned int type;
    int owner;
};

int addRow(CPool& pool, const Row& r, int thread = 0, bool lock = false) {
    std::vector<int> cols = r.cols;
    std::vector<double> vals = r.vals;
    return pool.addCtr(thread, static_cast<int>(cols.size()), vals.data(), cols.data(), r.lhs, r.rhs,
                       r.scale, r.type, r.owner, lock);
}

// Row number k of a family with distinct contents: k + 1 entries on columns k, k+1, ...
Row familyRow(int k, int owner) {
    Row r;
    for (int e = 0; e <= k % 5; ++e) {
        r.cols.push_back(k + e);
        r.vals.push_back(0.5 * k + e + 1);
    }
    r.lhs = kNoSide;
    r.rhs = k;
    r.scale = k % 7 - 3;
    r.type = 0x40u + (static_cast<unsigned int>(k) << 8);
    r.owner = owner;
    return r;
}

// Reads record hd back (no map, no use) and compares it with r.
void expectRow(CPool& pool, int hd, const Row& r) {
    std::vector<int> cols(64);
    std::vector<double> vals(64);
    unsigned int type = 0;
    int scale = 0;
    double lhs = 0, rhs = 0;
    const int n = pool.getCtr(0, hd, 0, nullptr, type, scale, vals.data(), cols.data(), lhs, rhs, false);
    ASSERT_EQ(n, static_cast<int>(r.cols.size())) << "handle " << hd;
    for (int k = 0; k < n; ++k) {
        EXPECT_EQ(cols[k], r.cols[k]);
        EXPECT_EQ(vals[k], r.vals[k]);
    }
    EXPECT_EQ(type, r.type);
    EXPECT_EQ(scale, r.scale);
    EXPECT_EQ(lhs, r.lhs);
    EXPECT_EQ(rhs, r.rhs);
}

std::string message(CException* e) {
    std::string text = e->m_cpMsg;
    delete e;
    return text;
}

} // namespace

TEST(PoolStorage, RecordLayoutFollowsTheThreadCap) {
    EXPECT_EQ(sizeof(structCtr), static_cast<size_t>(CPool::RECORD_IMAGE_BYTES));
    EXPECT_EQ(CPool::RECORD_IMAGE_BYTES, 48 + 4 * ZORVA_THREAD_CAP);
    EXPECT_EQ(CPool::NIL, -1);
}

// Handles keep naming their records while records are deleted, dropped, compacted and moved by
// both growths; freed handles are reused.
TEST(PoolStorage, HandlesStableThroughCompactionAndGrowth) {
    std::ostringstream log;
    CPool pool(4, 12, kTol, nullptr, &log);
    std::vector<std::pair<int, Row>> live;
    // Rows 0..3 with 1, 2, 3, 4 entries; rows 0 and 2 belong to node 7, rows 1 and 3 are in use.
    for (int k = 0; k < 4; ++k) {
        Row r = familyRow(k, k % 2 == 0 ? 7 : 0);
        live.push_back({addRow(pool, r, 0, k % 2 == 1), r});
    }
    EXPECT_EQ(live[0].first, 0);
    EXPECT_EQ(live[3].first, 3);
    ASSERT_EQ(pool.checkStorage(), nullptr);
    // Node 7 is given up: its two records become garbage in place.
    pool.delAllCtrsForNode(7);
    EXPECT_EQ(pool.m_iGarbageNum, 1 + 3);
    EXPECT_EQ(pool.m_iCtrNum, 4);
    ASSERT_EQ(pool.checkStorage(), nullptr);
    live.erase(live.begin() + 2);
    live.erase(live.begin());
    // The record array is full: the deleted records are packed out and a freed handle is reused.
    // The entry array is short (10 + 5 > 12) with garbage above a quarter of it: compaction makes
    // room without growth.
    Row r4 = familyRow(4, 0);
    const int h4 = addRow(pool, r4, 0, true);
    EXPECT_TRUE(h4 == 0 || h4 == 2);
    live.push_back({h4, r4});
    EXPECT_EQ(pool.m_iMaxCtrNum, 4);
    EXPECT_EQ(pool.m_iMaxEntryNum, 12);
    EXPECT_EQ(pool.m_iGarbageNum, 0);
    EXPECT_EQ(pool.m_iEntryNum, 2 + 4 + 5);
    EXPECT_EQ(log.str(), "");
    ASSERT_EQ(pool.checkStorage(), nullptr);
    for (auto& p : live) expectRow(pool, p.first, p.second);
    // Many more rows in use, interleaved with node rows given up: both arrays grow and compact;
    // every handle still reads its own row.
    for (int k = 5; k < 60; ++k) {
        Row r = familyRow(k, k % 4 == 0 ? 100 + k : 0);
        const int hd = addRow(pool, r, 1, k % 4 != 0);
        if (k % 4 == 0) {
            pool.delAllCtrsForNode(100 + k);
        } else {
            live.push_back({hd, r});
        }
        ASSERT_EQ(pool.checkStorage(), nullptr) << k;
    }
    for (auto& p : live) expectRow(pool, p.first, p.second);
    EXPECT_GE(pool.m_iCtrGrowthNum, 2);
    EXPECT_GE(pool.m_iEntryGrowthNum, 2);
}

// Adding to a full record array of unused node cuts frees them instead of growing.
TEST(PoolStorage, FullArrayOfUnusedNodeCutsIsReused) {
    std::ostringstream log;
    CPool pool(3, 100, kTol, nullptr, &log);
    for (int k = 0; k < 3; ++k) addRow(pool, familyRow(k, 5), 0, false);
    const Row global = familyRow(9, 0);
    const int hd = addRow(pool, global, 0, true);
    EXPECT_EQ(pool.m_iMaxCtrNum, 3);
    EXPECT_EQ(pool.m_iCtrNum, 1);
    EXPECT_TRUE(hd >= 0 && hd < 3);
    EXPECT_EQ(log.str(), "");
    expectRow(pool, hd, global);
    ASSERT_EQ(pool.checkStorage(), nullptr);
}

// Records in use make the record array grow fourfold twice, then twofold (columns and used rows
// are never dropped). One log line per growth.
TEST(PoolStorage, RecordGrowthFactorsAndLogLines) {
    std::ostringstream log;
    CPool pool(2, 1000, kTol, nullptr, &log);
    std::vector<int> handles;
    for (int k = 0; k < 33; ++k) {
        Row r = familyRow(k, 3);
        if (k % 3 == 0) {
            std::vector<double> vals = r.vals;
            handles.push_back(pool.addColumn(0, static_cast<int>(vals.size()), vals.data(), r.cols.data(), 1.0,
                                             2.0, 0, 0, false));
        } else {
            handles.push_back(addRow(pool, r, k % CPool::THREAD_CAP, true));
        }
    }
    EXPECT_EQ(log.str(),
              "Pool: Reallocate memory for constraints; old size 2, new size 8\n"
              "Pool: Reallocate memory for constraints; old size 8, new size 32\n"
              "Pool: Reallocate memory for constraints; old size 32, new size 64\n");
    EXPECT_EQ(pool.m_iCtrNum, 33);
    ASSERT_EQ(pool.checkStorage(), nullptr);
}

// An entry shortage without much garbage grows the entry array to four times the need (twice
// from the third growth on).
TEST(PoolStorage, EntryGrowthFactorsAndLogLines) {
    std::ostringstream log;
    CPool pool(100, 4, kTol, nullptr, &log);
    std::vector<double> vals(40, 1.0);
    std::vector<int> cols(40, 0);
    pool.addCtr(0, 3, vals.data(), cols.data(), kNoSide, 1, 0, 0, 0, true);   // 3 of 4
    pool.addCtr(0, 2, vals.data(), cols.data(), kNoSide, 1, 0, 0, 0, true);   // need 5 -> 20
    pool.addCtr(0, 16, vals.data(), cols.data(), kNoSide, 1, 0, 0, 0, true);  // need 21 -> 84
    pool.addCtr(0, 40, vals.data(), cols.data(), kNoSide, 1, 0, 0, 0, true);  // 61 fits
    pool.addCtr(0, 40, vals.data(), cols.data(), kNoSide, 1, 0, 0, 0, true);  // need 101 -> 202
    EXPECT_EQ(log.str(),
              "Pool: Reallocate memory for buffer; old size 4, new size 20\n"
              "Pool: Reallocate memory for buffer; old size 20, new size 84\n"
              "Pool: Reallocate memory for buffer; old size 84, new size 202\n");
    ASSERT_EQ(pool.checkStorage(), nullptr);
    // Without a log stream nothing is written and growth still happens.
    CPool quiet(1, 1, kTol, nullptr, nullptr);
    quiet.addCtr(0, 10, vals.data(), cols.data(), kNoSide, 1, 0, 0, 0, true);
    EXPECT_EQ(quiet.m_iMaxEntryNum, 40);
}

// ---- separation -------------------------------------------------------------------------

// Separation at x = (1, 1, 1, 1): each case adds one row and asks whether thread 0 gets it at
// node `at`; the tree has root 0 with children 1 and 2, and 3 a child of 1.
TEST(PoolSeparate, SkipRulesAndViolationThreshold) {
    CTree tree(16, 1000, nullptr);
    int h = 0;
    ASSERT_EQ(tree.getFreeNode(-1, h), 0);
    ASSERT_TRUE(tree.addNode(nullptr, 0, -1, 0, 0, 10.0, 0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, true));
    ASSERT_EQ(tree.getMaxCostLeaf(0, h), 0);
    const int n1 = tree.getFreeNode(0, h);
    ASSERT_TRUE(tree.addNode(nullptr, n1, 0, 0, 0, 9.0, 0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, true));
    const int n2 = tree.getFreeNode(0, h);
    ASSERT_TRUE(tree.addNode(nullptr, n2, 0, 0, 0, 8.0, 0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, true));
    ASSERT_EQ(tree.getMaxCostLeaf(0, h), n1);
    const int n3 = tree.getFreeNode(n1, h);
    ASSERT_TRUE(tree.addNode(nullptr, n3, n1, 0, 0, 7.0, 0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, true));

    struct Case {
        const char* what;
        double lhs, rhs;
        unsigned int type;
        int owner; // -2: a pooled column
        int at;
        bool found;
    };
    // Activity of the row x0 + x1 is 2; the tolerance is a power of two so that the threshold
    // cases are exact.
    const double tol = 0.125;
    const Case cases[] = {
        {"exactly rhs + tol is violated", kNoSide, 2.0 - tol, 0, 0, n3, true},
        {"a little less is not", kNoSide, 2.0 - 0.5 * tol, 0, 0, n3, false},
        {"exactly lhs - tol on the left side", 2.0 + tol, 1e20, 0, 0, n3, true},
        {"a little less on the left is not", 2.0 + 0.5 * tol, 1e20, 0, 0, n3, false},
        {"inside both sides", 1.0, 3.0, 0, 0, n3, false},
        {"keep bit skips", kNoSide, 0.0, CPool::SKIP_BIT, 0, n3, false},
        {"other type bits do not", kNoSide, 0.0, 0x40u, 0, n3, true},
        {"owner is the node", kNoSide, 0.0, 0, n1, n1, true},
        {"owner is an ancestor", kNoSide, 0.0, 0, n1, n3, true},
        {"owner in another branch", kNoSide, 0.0, 0, n2, n3, false},
        {"owner below the node", kNoSide, 0.0, 0, n3, n1, false},
        {"global row at the root", kNoSide, 0.0, 0, 0, 0, true},
        {"node row without a current node", kNoSide, 0.0, 0, n1, -1, false},
        {"pooled column", kNoSide, 0.0, 0, -2, n3, false},
    };
    double x[4] = {1, 1, 1, 1};
    for (const Case& c : cases) {
        CPool pool(8, 64, tol, &tree, nullptr);
        double vals[2] = {1.0, 1.0};
        int cols[2] = {0, 1};
        const int hd = c.owner == -2 ? pool.addColumn(1, 2, vals, cols, c.lhs, c.rhs, 0, c.type, false)
                                     : pool.addCtr(1, 2, vals, cols, c.lhs, c.rhs, 2, c.type, c.owner, false);
        int at = -1;
        unsigned int type = 0;
        int scale = 0;
        double outVals[4], lhs = 0, rhs = 0;
        int outCols[4];
        const int got = pool.separate(0, c.at, 4, nullptr, x, at, type, scale, outVals, outCols, lhs, rhs);
        EXPECT_EQ(got > 0, c.found) << c.what;
        if (got > 0) {
            EXPECT_EQ(got, 2) << c.what;
            EXPECT_EQ(at, hd) << c.what;
            EXPECT_EQ(scale, 2) << c.what;
            EXPECT_EQ(pool.getUseCount(hd), 1) << c.what; // separation counts a use by thread 0
        }
    }
}

// A record being written, and a record marked (or otherwise negative) for the calling thread, are
// skipped; the mark of one thread does not hide the record from another.
TEST(PoolSeparate, WritingAndMarkedRecordsAreSkipped) {
    CPool pool(8, 64, kTol, nullptr, nullptr);
    double vals[1] = {1.0};
    int cols[1] = {0};
    double x[1] = {5.0};
    const int a = pool.addCtr(0, 1, vals, cols, kNoSide, 0.0, 0, 0, 0, true);
    const int b = pool.addCtr(0, 1, vals, cols, kNoSide, 0.0, 0, 0, 0, false);
    pool.m_pCtr[pool.m_piHdPos[b]].m_uState = CPool::STATE_WRITING;
    pool.markUses(0, 1, &a, true);
    int at = -1;
    unsigned int type;
    int scale;
    double v[1], lhs, rhs;
    int c[1];
    EXPECT_EQ(pool.separate(0, 0, 1, nullptr, x, at, type, scale, v, c, lhs, rhs), 0);
    at = -1;
    EXPECT_EQ(pool.separate(1, 0, 1, nullptr, x, at, type, scale, v, c, lhs, rhs), 1);
    EXPECT_EQ(at, a);
    pool.markUses(0, 1, &a, false);
    at = -1;
    EXPECT_EQ(pool.separate(0, 0, 1, nullptr, x, at, type, scale, v, c, lhs, rhs), 1);
    EXPECT_EQ(pool.getUseCount(a), 3); // the add, thread 1, thread 0
    pool.m_pCtr[pool.m_piHdPos[b]].m_uState = CPool::STATE_COMPLETE;
}

// Separation walks on from the handle it returned; a map renumbers and filters the columns;
// without a map columns beyond the caller's n are left out instead of being read.
TEST(PoolSeparate, WalkMapAndColumnRange) {
    CPool pool(8, 64, kTol, nullptr, nullptr);
    double x[3] = {1.0, 2.0, 4.0};
    std::vector<int> handles;
    for (int k = 0; k < 4; ++k) {
        double vals[2] = {1.0, 1.0};
        int cols[2] = {k % 3, 2};
        handles.push_back(pool.addCtr(0, 2, vals, cols, kNoSide, k == 1 ? 100.0 : 0.0, 0, 0, 0, false));
    }
    std::vector<int> found;
    int at = -1;
    unsigned int type;
    int scale;
    double v[4], lhs, rhs;
    int c[4];
    while (pool.separate(3, 0, 3, nullptr, x, at, type, scale, v, c, lhs, rhs) > 0) found.push_back(at);
    EXPECT_EQ(found, (std::vector<int>{handles[0], handles[2], handles[3]}));

    // Map: LP column 0 is model column 2, LP column 1 is model column 0.
    int map[2] = {2, 0};
    double y[2] = {3.0, 1.0};
    at = -1;
    ASSERT_EQ(pool.separate(3, 0, 2, map, y, at, type, scale, v, c, lhs, rhs), 2);
    EXPECT_EQ(at, handles[0]);
    EXPECT_EQ(c[0], 1);
    EXPECT_EQ(c[1], 0);
    EXPECT_EQ(CPool::getColInd(2, map, 1), -1);
    EXPECT_EQ(CPool::getColInd(0, map, 2), -1);

    // Columns at or beyond n are absent: with n = 2 the row on columns 0 and 2 keeps column 0.
    at = -1;
    ASSERT_EQ(pool.separate(3, 0, 2, nullptr, x, at, type, scale, v, c, lhs, rhs), 1);
    EXPECT_EQ(c[0], 0);
    // A row without entries is never violated.
    const int empty = pool.addCtr(0, 0, nullptr, nullptr, 5.0, 1e20, 0, 0, 0, false);
    double l2, r2;
    EXPECT_EQ(pool.verifyCtr(&pool.m_pCtr[pool.m_piHdPos[empty]], 3, nullptr, x, v, c, l2, r2), 0);
    EXPECT_EQ(l2, 5.0);
    // A negative column is absent too: 2 x1 on its own violates the right side 3 by 1.
    double nv[3] = {7.0, 2.0, 5.0};
    int nc[3] = {-1, 1, 3};
    const int partial = pool.addCtr(0, 3, nv, nc, kNoSide, 3.0, 0, 0, 0, false);
    ASSERT_EQ(pool.verifyCtr(&pool.m_pCtr[pool.m_piHdPos[partial]], 3, nullptr, x, v, c, l2, r2), 1);
    EXPECT_EQ(c[0], 1);
    EXPECT_EQ(v[0], 2.0);
}

// ---- use counters ----------------------------------------------------------------------

// A use goes back into the slot of the thread that took it, from whichever thread; a release
// that finds no use is refused and never drives a counter negative; the mark bit survives.
TEST(PoolUses, ReleasesBalanceAndNeverGoNegative) {
    CPool pool(4, 64, kTol, nullptr, nullptr);
    double vals[1] = {1.0};
    int cols[1] = {0};
    const int a = pool.addCtr(5, 1, vals, cols, kNoSide, 0.0, 0, 0, 3, true); // one use in slot 5
    pool.takeUses(5, 1, &a);
    pool.markUses(5, 1, &a, true);
    EXPECT_EQ(pool.getUseCount(a), 2);
    EXPECT_EQ(pool.releaseUses(0, 1, &a), 1); // slot 0 holds nothing
    EXPECT_EQ(pool.releaseUses(5, 1, &a), 0);
    EXPECT_LT(pool.m_pCtr[pool.m_piHdPos[a]].m_iUse[5], 0); // still marked
    pool.markUses(5, 1, &a, false);
    EXPECT_EQ(pool.m_pCtr[pool.m_piHdPos[a]].m_iUse[5], 1);
    const int both[2] = {a, a};
    EXPECT_EQ(pool.releaseUses(5, 2, both), 1);
    EXPECT_EQ(pool.getUseCount(a), 0);
    EXPECT_FALSE(pool.hasNegativeUse());
    pool.safeUnlockCtr(7, a);
    EXPECT_FALSE(pool.hasNegativeUse());
    pool.safeLockCtr(7, a);
    EXPECT_EQ(pool.getUseCount(a), 1);
    // An unknown handle is refused, a thread index outside the cap is an error.
    const int unknown = 3;
    EXPECT_EQ(pool.releaseUses(0, 1, &unknown), 1);
    try {
        pool.takeUses(CPool::THREAD_CAP, 1, &a);
        ADD_FAILURE() << "no exception";
    } catch (CDataException* e) {
        EXPECT_NE(message(e).find("thread index"), std::string::npos);
    }
}

// delAllCtrsForNode deletes a node's rows whatever their counters; freeNotUsedCtrs drops only
// rows owned by a node (node 0, valid everywhere, included) whose counters are all zero: used and
// marked rows and columns stay.
TEST(PoolUses, OnlyUnusedNodeRowsAreDropped) {
    CPool pool(8, 64, kTol, nullptr, nullptr);
    double vals[1] = {1.0};
    int cols[1] = {0};
    const int used = pool.addCtr(2, 1, vals, cols, kNoSide, 0.0, 0, 0, 4, true);
    const int marked = pool.addCtr(2, 1, vals, cols, kNoSide, 0.0, 0, 0, 4, false);
    pool.markUses(6, 1, &marked, true);
    const int unused = pool.addCtr(2, 1, vals, cols, kNoSide, 0.0, 0, 0, 4, false);
    const int column = pool.addColumn(2, 1, vals, cols, 1.0, 1.0, 0, 0, false);
    const int other = pool.addCtr(2, 1, vals, cols, kNoSide, 0.0, 0, 0, 9, false);
    pool.delAllCtrsForNode(4);
    // delAllCtrsForNode deletes the used and marked rows of node 4 too: they are the node's.
    EXPECT_EQ(pool.getUseCount(other), 0);
    pool.freeNotUsedCtrs();
    EXPECT_EQ(pool.getUseCount(used), -1);
    EXPECT_EQ(pool.getUseCount(unused), -1);
    EXPECT_EQ(pool.getUseCount(other), -1);
    EXPECT_EQ(pool.getUseCount(column), 0);
    EXPECT_EQ(pool.m_iCtrNum, 1);
    ASSERT_EQ(pool.checkStorage(), nullptr);

    CPool keep(8, 64, kTol, nullptr, nullptr);
    const int k1 = keep.addCtr(2, 1, vals, cols, kNoSide, 0.0, 0, 0, 4, true);
    const int k2 = keep.addCtr(2, 1, vals, cols, kNoSide, 0.0, 0, 0, 4, false);
    keep.markUses(6, 1, &k2, true);
    const int k3 = keep.addCtr(2, 1, vals, cols, kNoSide, 0.0, 0, 0, 0, false);
    keep.freeNotUsedCtrs();
    EXPECT_EQ(keep.getUseCount(k1), 1);
    EXPECT_EQ(keep.getUseCount(k2), 0); // marked: negative counter, kept
    EXPECT_EQ(keep.getUseCount(k3), -1);
}

// delAllCtrsForNode leaves records of other owners and records being written untouched.
TEST(PoolUses, DeletingANodesRowsSparesOthers) {
    CPool pool(8, 64, kTol, nullptr, nullptr);
    double vals[1] = {1.0};
    int cols[1] = {0};
    const int mine = pool.addCtr(0, 1, vals, cols, kNoSide, 0.0, 0, 0, 6, false);
    const int writing = pool.addCtr(0, 1, vals, cols, kNoSide, 0.0, 0, 0, 6, false);
    const int other = pool.addCtr(0, 1, vals, cols, kNoSide, 0.0, 0, 0, 5, false);
    const int global = pool.addCtr(0, 1, vals, cols, kNoSide, 0.0, 0, 0, 0, false);
    pool.m_pCtr[pool.m_piHdPos[writing]].m_uState = CPool::STATE_WRITING;
    pool.delAllCtrsForNode(6);
    EXPECT_EQ(pool.m_pCtr[pool.m_piHdPos[mine]].m_uState, CPool::STATE_DELETED);
    EXPECT_EQ(pool.m_pCtr[pool.m_piHdPos[writing]].m_uState, CPool::STATE_WRITING);
    EXPECT_EQ(pool.m_pCtr[pool.m_piHdPos[other]].m_uState, CPool::STATE_COMPLETE);
    EXPECT_EQ(pool.m_pCtr[pool.m_piHdPos[global]].m_uState, CPool::STATE_COMPLETE);
    EXPECT_EQ(pool.m_iGarbageNum, 1);
    pool.m_pCtr[pool.m_piHdPos[writing]].m_uState = CPool::STATE_COMPLETE;
}

// Nodes whose owner counts share a bucket: deleting one node's rows keeps the other's, also once
// the bucket has been emptied and filled again through deletion, dropping and handle reuse; a node
// without rows finds nothing to delete. checkStorage compares the counts with the records.
TEST(PoolUses, DeletionFindsEveryRowOfANodeWhoseBucketIsShared) {
    CPool pool(8, 64, kTol, nullptr, nullptr);
    double vals[1] = {1.0};
    int cols[1] = {0};
    const int a = 5, b = 5 + CPool::OWNER_BUCKETS, c = 6;
    ASSERT_EQ(CPool::ownerBucket(a), CPool::ownerBucket(b));
    struct Step {
        int addOwner;   // owner of a row added first (-2: none)
        int delNode;    // node whose rows are deleted then (-2: none)
        bool drop;      // freeNotUsedCtrs afterwards
        int liveAfter;  // complete rows expected after the step
    };
    const Step steps[] = {
        {a, -2, false, 1}, {b, -2, false, 2}, {b, c, false, 3},  {-2, a, false, 2},
        {a, -2, false, 3}, {-2, b, false, 1}, {-2, -2, true, 0}, {b, a, false, 1},
        {c, -2, false, 2}, {-2, b, false, 1}, {-2, c, false, 0},
    };
    int k = 0;
    for (const Step& s : steps) {
        if (s.addOwner != -2) pool.addCtr(0, 1, vals, cols, kNoSide, 0.0, 0, 0, s.addOwner, false);
        if (s.delNode != -2) pool.delAllCtrsForNode(s.delNode);
        if (s.drop) pool.freeNotUsedCtrs();
        int live = 0;
        for (int pos = 0; pos < pool.m_iCtrNum; ++pos) live += pool.m_pCtr[pos].m_uState == CPool::STATE_COMPLETE;
        EXPECT_EQ(live, s.liveAfter) << "step " << k;
        ASSERT_EQ(pool.checkStorage(), nullptr) << "step " << k;
        ++k;
    }
}

// ---- copy, reset and image ---------------------------------------------------------------

namespace {

// A pool with live rows, a column, a deleted record, free handles and counters.
std::unique_ptr<CPool> samplePool(std::vector<std::pair<int, Row>>& live) {
    std::unique_ptr<CPool> pool(new CPool(6, 40, kTol, nullptr, nullptr));
    for (int k = 0; k < 6; ++k) {
        Row r = familyRow(k, k == 1 || k == 3 || k == 4 ? 8 : 0);
        live.push_back({addRow(*pool, r, k, true), r});
    }
    pool->delAllCtrsForNode(8);
    pool->compressPool(); // handles 1, 3 and 4 become free
    live.erase(live.begin() + 4);
    live.erase(live.begin() + 3);
    live.erase(live.begin() + 1);
    Row r6 = familyRow(6, 3);
    addRow(*pool, r6, 2, false); // reuses a free handle, then stays as a deleted record
    Row r7 = familyRow(7, 0);
    live.push_back({addRow(*pool, r7, 3, true), r7});
    pool->delAllCtrsForNode(3);
    pool->takeUses(47 % CPool::THREAD_CAP, 1, &live[0].first);
    return pool;
}

} // namespace

TEST(PoolImage, RoundTripKeepsHandlesContentsAndCounters) {
    std::vector<std::pair<int, Row>> live;
    std::unique_ptr<CPool> pool = samplePool(live);
    ASSERT_EQ(pool->checkStorage(), nullptr);
    std::stringstream image(std::ios::in | std::ios::out | std::ios::binary);
    pool->serialize(image, true);
    long long entries = 0;
    for (int p = 0; p < pool->m_iCtrNum; ++p) entries += pool->m_pCtr[p].m_iSize;
    EXPECT_EQ(static_cast<long long>(image.str().size()),
              CPool::IMAGE_HEADER_BYTES + pool->m_iCtrNum * (48LL + 4 * ZORVA_THREAD_CAP) + 4LL * pool->m_iMaxCtrNum +
                  16 * entries);

    CPool back;
    back.serialize(image, false);
    EXPECT_EQ(back.m_iMaxCtrNum, pool->m_iMaxCtrNum);
    EXPECT_EQ(back.m_iMaxEntryNum, pool->m_iMaxEntryNum);
    EXPECT_EQ(back.m_iCtrNum, pool->m_iCtrNum);
    EXPECT_EQ(back.m_iFreeHd, pool->m_iFreeHd);
    EXPECT_EQ(back.m_iGarbageNum, pool->m_iGarbageNum);
    ASSERT_EQ(back.checkStorage(), nullptr);
    for (auto& p : live) {
        expectRow(back, p.first, p.second);
        EXPECT_EQ(back.getUseCount(p.first), pool->getUseCount(p.first));
        const structCtr& a = pool->m_pCtr[pool->m_piHdPos[p.first]];
        const structCtr& b = back.m_pCtr[back.m_piHdPos[p.first]];
        EXPECT_EQ(std::memcmp(a.m_iUse, b.m_iUse, sizeof a.m_iUse), 0);
        EXPECT_EQ(a.m_iNode, b.m_iNode);
    }
    // Both pools hand out the same next handles.
    Row extra = familyRow(11, 0);
    EXPECT_EQ(addRow(back, extra), addRow(*pool, extra));
    EXPECT_EQ(addRow(back, extra), addRow(*pool, extra));

    // The compacted copy keeps the handles too.
    CPool copy(*pool);
    EXPECT_EQ(copy.m_iGarbageNum, 0);
    ASSERT_EQ(copy.checkStorage(), nullptr);
    for (auto& p : live) expectRow(copy, p.first, p.second);
    // reset empties the pool and keeps its arrays.
    copy.reset();
    EXPECT_EQ(copy.m_iCtrNum, 0);
    EXPECT_EQ(copy.m_iFreeHd, CPool::NIL);
    EXPECT_EQ(copy.m_iMaxCtrNum, pool->m_iMaxCtrNum);
    EXPECT_EQ(addRow(copy, extra), 0);
}

// A damaged image is refused before anything is installed.
TEST(PoolImage, DamagedImageRefused) {
    std::vector<std::pair<int, Row>> live;
    std::unique_ptr<CPool> pool = samplePool(live);
    std::stringstream good(std::ios::in | std::ios::out | std::ios::binary);
    pool->serialize(good, true);
    const std::string bytes = good.str();
    const int rec0 = CPool::IMAGE_HEADER_BYTES;
    const int mapAt = rec0 + pool->m_iCtrNum * CPool::RECORD_IMAGE_BYTES;
    auto patchInt = [&](int at, int v) {
        std::string s = bytes;
        std::memcpy(&s[static_cast<size_t>(at)], &v, 4);
        return s;
    };
    struct Case {
        const char* what;
        std::string image;
    };
    const Case cases[] = {
        {"truncated in the entries", bytes.substr(0, bytes.size() - 3)},
        {"truncated in the header", bytes.substr(0, 9)},
        {"negative capacity", patchInt(0, -1)},
        {"more records than capacity", patchInt(12, 1000)},
        {"entry count not the sum of sizes", patchInt(8, 3)},
        {"free handle out of range", patchInt(16, 99)},
        {"record handle not in the map", patchInt(rec0, pool->m_iMaxCtrNum + 2)},
        {"record state", patchInt(rec0 + 4, 0x20000000)},
        {"negative record size", patchInt(rec0 + 16, -4)},
        {"negative use counter", patchInt(rec0 + 20, -1)},
        {"map points elsewhere", patchInt(mapAt + 4 * live[0].first, 5)},
        {"free list cycle", patchInt(mapAt + 4 * pool->m_iFreeHd, pool->m_iFreeHd)},
    };
    for (const Case& c : cases) {
        CPool target(2, 2, kTol, nullptr, nullptr);
        double vals[1] = {4.0};
        int cols[1] = {1};
        const int hd = target.addCtr(0, 1, vals, cols, kNoSide, 2.0, 0, 0, 0, false);
        std::stringstream in(c.image, std::ios::in | std::ios::out | std::ios::binary);
        try {
            target.serialize(in, false);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (CDataException* e) {
            const std::string text = message(e);
            EXPECT_EQ(text.rfind("CPool::serialize(): ", 0), 0u) << text;
        }
        EXPECT_EQ(target.m_iMaxCtrNum, 2) << c.what;
        EXPECT_EQ(target.m_iCtrNum, 1) << c.what;
        Row r{{1}, {4.0}, kNoSide, 2.0, 0, 0, 0};
        expectRow(target, hd, r);
    }
}
