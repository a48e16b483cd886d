// Tests of the search tree CTree on its own (no CMIP attached, so no call-backs run): slot life,
// the leaf order, the cut-off and pruning, transparent nodes, blocks and compaction, growth with
// its log lines, the image, the lock-free leaf hint and a concurrent search of several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "except.h"
#include "tree.h"

namespace {

// Runs fn, expects a thrown exception pointer of type E, deletes it and returns its text.
template <class E, class F>
std::string expectThrow(F fn) {
    try {
        fn();
    } catch (E* e) {
        std::string text = e->m_cpMsg;
        delete e;
        return text;
    } catch (CException* e) {
        ADD_FAILURE() << "unexpected exception type: " << e->m_cpMsg;
        delete e;
        return "";
    }
    ADD_FAILURE() << "no exception";
    return "";
}

// The tests fill the lists with whole vectors (std::vector<int>{...}) rather than braced lists:
// GCC 12 reports a null copy target (-Wnonnull) for a braced list assigned to an empty vector in
// optimised builds.
struct NodeInput {
    double bound;
    int key = 0;
    bool localRows = true;
    std::vector<int> basis, rows, cols, data;
};

// Hands out a slot for a child of parent and stores it; returns the slot, or -1 when the tree
// refused it (the slot then goes back with freeEmptyNode).
int addChild(CTree& t, int parent, const NodeInput& s) {
    int height = 0;
    const int node = t.getFreeNode(parent, height);
    std::vector<int> basis = s.basis, rows = s.rows, cols = s.cols, data = s.data;
    const bool stored = t.addNode(nullptr, node, parent, 10 + static_cast<int>(cols.size()),
                                  5 + static_cast<int>(rows.size()), s.bound, s.key, static_cast<int>(basis.size()),
                                  basis.data(), static_cast<int>(rows.size()), rows.data(),
                                  static_cast<int>(cols.size()), cols.data(), static_cast<int>(data.size()),
                                  data.data(), s.localRows);
    if (stored) return node;
    t.freeEmptyNode(node);
    return -1;
}

int addChild(CTree& t, int parent, double bound, int key = 0, bool localRows = true) {
    NodeInput s;
    s.bound = bound;
    s.key = key;
    s.localRows = localRows;
    return addChild(t, parent, s);
}

// Stores the root and takes it, as the driver does before the children are made.
int takeRoot(CTree& t, double bound) {
    EXPECT_EQ(addChild(t, -1, bound), 0);
    int height = -1;
    EXPECT_EQ(t.getMaxCostLeaf(0, height), 0);
    EXPECT_EQ(height, 0);
    return 0;
}

// Slots on the free list, in list order (the list must end within the used slots).
std::vector<int> freeList(const CTree& t) {
    std::vector<int> out;
    for (int f = t.m_iFreeNode; f != -1 && static_cast<int>(out.size()) <= t.m_iUsedNodeNum; f = t.m_pNode[f].m_iRowNum)
        out.push_back(f);
    return out;
}

// Takes every open leaf (thread 0) and returns the slots in the order handed out.
std::vector<int> drain(CTree& t) {
    std::vector<int> order;
    int height = 0;
    for (int x; (x = t.getMaxCostLeaf(0, height)) >= 0;) order.push_back(x);
    return order;
}

TEST(TreeEstimate, ProductOrCeiling) {
    struct Case {
        int nodes, rows, maxRows, cols, maxCols, intVars, expected;
    } cases[] = {
        {1000, 10, 20, 30, 60, 5, 1000 * (10 + 60 + 10)},
        {100000, 100, 200, 300, 600, 300, 100000000}, // 100000 x 1300 is above the ceiling
        {1000, 0, 0, 0, 0, 0, 100000000},             // product 0
        {1000, 10, 5, 0, 0, 0, 100000000},            // negative product
        {100000, 0, 2000000000, 0, 2000000000, 2000000000, 100000000}, // overflows 32 bits
        {1, 0, 0, 0, 100000000, 0, 100000000},        // exactly the ceiling
        {1, 0, 0, 0, 99999999, 0, 99999999},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTree::estimateMemSize(c.nodes, c.rows, c.maxRows, c.cols, c.maxCols, c.intVars), c.expected)
            << c.nodes << " " << c.maxCols;
}

TEST(TreeNodes, EmptyRootAndInProcessAnswers) {
    CTree t(16, 100, nullptr);
    int height = 7;
    EXPECT_EQ(t.getMaxCostLeaf(0, height), CTree::SEARCH_FINISHED);
    EXPECT_EQ(t.getRoot(), nullptr);
    takeRoot(t, 5.0);
    ASSERT_NE(t.getRoot(), nullptr);
    EXPECT_EQ(t.m_pNode[0].m_iParent, 0);
    EXPECT_EQ(t.m_pNode[0].m_iLeft, 0); // storing the root changes no child count
    // The root is in process: other threads are told to come back.
    EXPECT_EQ(t.getMaxCostLeaf(1, height), CTree::NO_LEAF_YET);
    // Finishing the childless root frees it and the search is over.
    double lb = 0;
    t.freeNode(nullptr, 0, lb);
    EXPECT_EQ(lb, CTree::NO_BOUND);
    EXPECT_EQ(t.getMaxCostLeaf(0, height), CTree::SEARCH_FINISHED);
    EXPECT_EQ(freeList(t), std::vector<int>{0});
}

TEST(TreeNodes, InnerNodesAreFreedWithTheirLastChild) {
    CTree t(16, 100, nullptr);
    takeRoot(t, 10.0);
    const int a = addChild(t, 0, 9.0);
    const int b = addChild(t, 0, 8.0);
    EXPECT_EQ(t.m_pNode[0].m_iLeft, 2);
    double lb = 0;
    t.freeNode(nullptr, 0, lb); // root becomes inner
    EXPECT_EQ(t.m_pNode[0].m_iParent, 0);
    EXPECT_EQ(t.m_pNode[0].m_iRight, 0);
    int h = 0;
    EXPECT_EQ(t.getMaxCostLeaf(0, h), a);
    EXPECT_EQ(h, 1);
    const int c = addChild(t, a, 8.5); // grandchild keeps a alive
    t.freeNode(nullptr, a, lb);
    EXPECT_NE(t.m_pNode[a].m_iParent, -1);
    EXPECT_EQ(t.getMaxCostLeaf(0, h), c);
    EXPECT_EQ(h, 2);
    t.freeNode(nullptr, c, lb); // frees c and a; the root still has b
    EXPECT_EQ(t.m_pNode[a].m_iParent, -1);
    EXPECT_EQ(t.m_pNode[0].m_iLeft, 1);
    EXPECT_EQ(t.getMaxCostLeaf(0, h), b);
    t.freeNode(nullptr, b, lb);
    EXPECT_EQ(t.getMaxCostLeaf(0, h), CTree::SEARCH_FINISHED);
    std::vector<int> fl = freeList(t);
    std::sort(fl.begin(), fl.end());
    EXPECT_EQ(fl, (std::vector<int>{0, 1, 2, 3}));
    // Freed slots are reused before the array's high-water mark moves.
    const int used = t.m_iUsedNodeNum;
    t.getFreeNode(-1, h);
    EXPECT_EQ(t.m_iUsedNodeNum, used);
}

// mayHaveLeaf may answer false only where getMaxCostLeaf would answer NO_LEAF_YET: no open leaf
// while a node is in process. It must answer true for an open leaf and at the end of the search.
TEST(TreeNodes, LeafHintFollowsLeavesAndNodesInProcess) {
    CTree t(16, 100, nullptr);
    t.setThreads(2);
    EXPECT_TRUE(t.mayHaveLeaf()); // empty tree: the caller must learn that the search is over
    takeRoot(t, 10.0);
    EXPECT_FALSE(t.mayHaveLeaf()); // root in process, no leaf
    const int a = addChild(t, 0, 9.0);
    addChild(t, 0, 8.0);
    EXPECT_TRUE(t.mayHaveLeaf());
    double lb = 0;
    t.freeNode(nullptr, 0, lb);
    int h = 0;
    EXPECT_EQ(t.getMaxCostLeaf(0, h), a);
    EXPECT_TRUE(t.mayHaveLeaf()); // b is still open
    // Pruning the last open leaf while a is in process leaves nothing to take.
    t.setLowerBound(nullptr, 8.5, false);
    EXPECT_FALSE(t.mayHaveLeaf());
    EXPECT_EQ(t.getMaxCostLeaf(1, h), CTree::NO_LEAF_YET);
    // A node freed without children ends the search: the hint sends the caller to the tree.
    t.freeNode(nullptr, a, lb);
    EXPECT_TRUE(t.mayHaveLeaf());
    EXPECT_EQ(t.getMaxCostLeaf(1, h), CTree::SEARCH_FINISHED);
    // Two nodes in process: the hint stays false until both are finished.
    t.reset();
    EXPECT_TRUE(t.mayHaveLeaf());
    takeRoot(t, 10.0);
    const int c = addChild(t, 0, 9.0), d = addChild(t, 0, 8.0);
    t.freeNode(nullptr, 0, lb);
    EXPECT_EQ(t.getMaxCostLeaf(0, h), c);
    EXPECT_EQ(t.getMaxCostLeaf(1, h), d);
    EXPECT_FALSE(t.mayHaveLeaf());
    t.freeNode(nullptr, c, lb);
    EXPECT_FALSE(t.mayHaveLeaf());
    t.freeNode(nullptr, d, lb);
    EXPECT_TRUE(t.mayHaveLeaf());
    EXPECT_EQ(t.getMaxCostLeaf(0, h), CTree::SEARCH_FINISHED);
}

TEST(TreeNodes, BadSlotsAndThreadsAreRefused) {
    CTree t(4, 10, nullptr);
    int h = 0;
    expectThrow<CDataException>([&] { t.getMaxCostLeaf(CTree::THREAD_CAP, h); });
    expectThrow<CDataException>([&] { t.getMaxCostLeaf(-1, h); });
    expectThrow<CDataException>([&] { t.freeEmptyNode(0); }); // nothing handed out yet
    takeRoot(t, 1.0);
    expectThrow<CDataException>([&] { t.getFreeNode(3, h); });
    const int a = addChild(t, 0, 0.5);
    double lb = 0;
    // An open leaf is not in process: finishing it would corrupt the splay tree.
    expectThrow<CDataException>([&] { t.freeNode(nullptr, a, lb); });
    EXPECT_EQ(t.getNumberOfLeaves(), 1);
}

TEST(TreeOrder, BoundThenKeyThenHeight) {
    CTree t(64, 1000, nullptr);
    takeRoot(t, 100.0);
    // Children of the root have height 1; grandchildren (under an inner child) height 2.
    const int deep = addChild(t, 0, 50.0);
    int h = 0;
    ASSERT_EQ(t.getMaxCostLeaf(0, h), deep);
    struct Leaf {
        int parent;
        double bound;
        int key;
        const char* name;
    } leaves[] = {
        {0, 10.0, 0, "low"},
        {0, 20.0, 0, "high"},
        {0, 20.0 + 0.3e-8, -1, "tie, smaller key"},
        {0, 20.0 - 0.3e-8, 3, "tie, larger key"},
        {deep, 20.0, 3, "tie, larger key, deeper"},
        {0, 20.0 + 2e-8, -5, "beyond the tolerance"},
        {0, -1e6, 0, "very low"},
    };
    std::vector<std::pair<int, std::string>> slots;
    for (const Leaf& l : leaves) slots.push_back({addChild(t, l.parent, l.bound, l.key), l.name});
    const std::vector<std::string> expected = {"beyond the tolerance", "tie, larger key", "tie, larger key, deeper",
                                               "high", "tie, smaller key", "low", "very low"};
    std::vector<std::string> got;
    for (int x : drain(t))
        for (auto& s : slots)
            if (s.first == x) got.push_back(s.second);
    EXPECT_EQ(got, expected);
}

TEST(TreeOrder, RandomInsertionsAndRemovalsKeepTheBestFirst) {
    // Bounds on a grid of 1e-3 (far apart against the tolerance) with many exact ties, so the
    // expected order is the plain lexicographic one.
    std::mt19937 rng(7);
    CTree t(8, 100, nullptr);
    takeRoot(t, 1e9);
    struct Ref {
        double bound;
        int key, height, slot;
    };
    std::vector<Ref> open;
    int heightOf1 = 1;
    for (int round = 0; round < 3000; ++round) {
        if (rng() % 3 != 0 || open.empty()) {
            const double bound = static_cast<double>(rng() % 200) * 1e-3;
            const int key = static_cast<int>(rng() % 3);
            const int slot = addChild(t, 0, bound, key);
            open.push_back({bound, key, heightOf1, slot});
        } else {
            auto best = std::max_element(open.begin(), open.end(), [](const Ref& a, const Ref& b) {
                if (a.bound != b.bound) return a.bound < b.bound;
                return a.key < b.key;
            });
            int h = 0;
            const int x = t.getMaxCostLeaf(0, h);
            ASSERT_GE(x, 0);
            EXPECT_EQ(t.m_pNode[x].m_dBound, best->bound);
            EXPECT_EQ(t.m_pNode[x].m_iKey, best->key);
            // Remove the taken one from the reference (any of equal bound and key).
            auto it = std::find_if(open.begin(), open.end(), [&](const Ref& r) { return r.slot == x; });
            ASSERT_NE(it, open.end());
            open.erase(it);
            double lb = 0;
            t.freeNode(nullptr, x, lb);
        }
        ASSERT_EQ(t.getNumberOfLeaves(), static_cast<int>(open.size()));
    }
}

TEST(TreeOrder, RemovingANodeWithTwoChildrenKeepsTheOrder) {
    std::mt19937 rng(3);
    int deepPredecessor = 0, leftChildPredecessor = 0; // both exchange cases must occur
    for (int trial = 0; trial < 20; ++trial) {
        CTree t(8, 10, nullptr);
        takeRoot(t, 1000.0);
        std::vector<int> bounds(40);
        for (int i = 0; i < 40; ++i) bounds[static_cast<size_t>(i)] = i;
        std::shuffle(bounds.begin(), bounds.end(), rng);
        for (int b : bounds) addChild(t, 0, b);
        // Remove up to five inner splay nodes that have both children.
        std::vector<double> removed;
        for (int r = 0; r < 5; ++r) {
            int x = -1;
            for (int i = 1; i < t.m_iUsedNodeNum && x < 0; ++i)
                if (t.m_pNode[i].m_iSplayParent >= 0 && t.m_pNode[i].m_iLeft >= 0 && t.m_pNode[i].m_iRight >= 0) x = i;
            if (x < 0) break;
            removed.push_back(t.m_pNode[x].m_dBound);
            ++(t.m_pNode[t.m_pNode[x].m_iLeft].m_iRight >= 0 ? deepPredecessor : leftChildPredecessor);
            t.ST_delete(x, false);
            EXPECT_EQ(t.m_pNode[x].m_iSplayParent, -1);
        }
        ASSERT_FALSE(removed.empty());
        EXPECT_EQ(t.m_iLeafNum, 40 - static_cast<int>(removed.size()));
        std::vector<double> got;
        for (int x : drain(t)) got.push_back(t.m_pNode[x].m_dBound);
        std::vector<double> expected;
        for (int b = 39; b >= 0; --b)
            if (std::find(removed.begin(), removed.end(), b) == removed.end()) expected.push_back(b);
        EXPECT_EQ(got, expected);
    }
    EXPECT_GT(deepPredecessor, 0);
    EXPECT_GT(leftChildPredecessor, 0);
}

TEST(TreeCutOff, NodesAtAndBelowTheCutOff) {
    CTree t(16, 100, nullptr);
    takeRoot(t, 100.0);
    t.setLowerBound(nullptr, 10.0, false);
    EXPECT_GE(addChild(t, 0, 10.0), 0);           // equal to the cut-off: stored
    EXPECT_GE(addChild(t, 0, 10.0 - 0.5e-8), 0);  // within the tolerance: stored
    EXPECT_EQ(addChild(t, 0, 10.0 - 1e-8), -1);   // the tolerance below: refused
    EXPECT_EQ(addChild(t, 0, 5.0), -1);
    EXPECT_EQ(t.getNumberOfNodes(), 3); // root and two children
    EXPECT_EQ(t.getNumberOfLeaves(), 2);
    // A cut-off not above the current one changes nothing.
    t.setLowerBound(nullptr, 9.0, true);
    EXPECT_EQ(t.m_dLowerBound, 10.0);
    EXPECT_EQ(t.getNumberOfLeaves(), 2);
}

TEST(TreeCutOff, RaisingTheCutOffPrunesExactlyTheLowLeaves) {
    std::mt19937 rng(11);
    for (int trial = 0; trial < 20; ++trial) {
        CTree t(8, 50, nullptr);
        takeRoot(t, 1000.0);
        std::vector<std::pair<int, double>> leaves;
        const double v = 50.0;
        for (int i = 0; i < 200; ++i) {
            // Some bounds sit within a hair of the new cut-off (all within the tolerance of each
            // other, so the leaf order among them is the order of their keys).
            double b = static_cast<double>(rng() % 100);
            if (rng() % 4 == 0) b = v + (static_cast<double>(rng() % 3) - 1.0) * 0.45e-8;
            NodeInput s;
            s.bound = b;
            s.key = static_cast<int>(rng() % 4);
            s.data = std::vector<int>{i, i + 1};
            leaves.push_back({addChild(t, 0, s), b});
        }
        t.setLowerBound(nullptr, v, false);
        int remaining = 0;
        for (auto& l : leaves) {
            const CNode& n = t.m_pNode[l.first];
            const bool open = n.m_iSplayParent != -1;
            if (l.second < v - 1e-8) {
                EXPECT_FALSE(open) << l.second;
            }
            if (l.second > v + 1e-8) {
                EXPECT_TRUE(open) << l.second;
            }
            if (!open) {
                EXPECT_EQ(n.m_iParent, -1);
            }
            remaining += open;
        }
        EXPECT_EQ(t.getNumberOfLeaves(), remaining);
        EXPECT_EQ(t.m_pNode[0].m_iLeft, remaining); // the root counts only the live children
        // The order of the survivors is intact.
        double last = 1e300;
        for (int x : drain(t)) {
            EXPECT_LE(t.m_pNode[x].m_dBound, last + 1e-8);
            last = t.m_pNode[x].m_dBound;
        }
    }
}

TEST(TreeNodes, TransparentNodesPassTheirChildrenUp) {
    CTree t(16, 100, nullptr);
    takeRoot(t, 10.0);
    const int a = addChild(t, 0, 9.0);
    int h = 0;
    ASSERT_EQ(t.getMaxCostLeaf(0, h), a);
    const int tr = addChild(t, a, 8.0, 0, false); // transparent
    EXPECT_EQ(t.m_pNode[tr].m_iNodeHeight, -2);
    EXPECT_EQ(t.getNodeHeight(tr), 2);
    double lb = 0;
    t.freeNode(nullptr, a, lb);
    ASSERT_EQ(t.getMaxCostLeaf(0, h), tr);
    EXPECT_EQ(h, 2);
    int ch = 0;
    const int c = t.getFreeNode(tr, ch);
    EXPECT_EQ(ch, 3);
    ASSERT_TRUE(t.addNode(nullptr, c, tr, 1, 1, 7.0, 0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, true));
    EXPECT_EQ(t.m_pNode[c].m_iParent, a);
    EXPECT_EQ(t.m_pNode[a].m_iLeft, 2);
    EXPECT_EQ(t.m_pNode[tr].m_iLeft, 0);
    EXPECT_FALSE(t.inSubTree(tr, c));
    EXPECT_TRUE(t.inSubTree(a, c));
    EXPECT_TRUE(t.inSubTree(0, c));
    EXPECT_TRUE(t.inSubTree(c, c));
    EXPECT_FALSE(t.inSubTree(c, a));
    // Finishing the transparent node frees it at once: it has no children of its own.
    t.freeNode(nullptr, tr, lb);
    EXPECT_EQ(t.m_pNode[tr].m_iParent, -1);
    EXPECT_EQ(t.m_pNode[a].m_iLeft, 1);
}

// The subtree test cuts its walk short (open leaves, heights); over a search with transparent
// nodes, pruning and slot reuse it must agree with the plain walk up the parent links from the
// node in process, for every owner slot.
TEST(TreeNodes, SubtreeTestAgreesWithTheParentChain) {
    auto chainHolds = [](const CTree& t, int a, int b) {
        for (int x = b;; x = t.m_pNode[x].m_iParent) {
            if (x == a) return true;
            if (x <= 0) return false;
        }
    };
    std::mt19937 rng(7);
    CTree t(8, 1000, nullptr);
    takeRoot(t, 1000.0);
    std::vector<int> inProcess{0};
    int checked = 0;
    for (int step = 0; step < 400 && !inProcess.empty(); ++step) {
        const int node = inProcess.back();
        inProcess.pop_back();
        double lb = 0;
        // Children of the node, then its end; the checks run while a child is in process.
        const int kids = rng() % 4 == 0 ? 0 : 2;
        for (int k = 0; k < kids; ++k) {
            int h = 0;
            const int child = t.getFreeNode(node, h);
            for (int a = 0; a < t.m_iUsedNodeNum; ++a, ++checked)
                ASSERT_EQ(chainHolds(t, a, child), t.inSubTree(a, child)) << "owner " << a << " child " << child;
            const double bound = t.m_pNode[node].m_dBound - 1.0 - static_cast<double>(rng() % 5);
            if (!t.addNode(nullptr, child, node, 1, 1, bound, 0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                           rng() % 3 != 0))
                t.freeEmptyNode(child);
        }
        t.freeNode(nullptr, node, lb);
        if (step % 50 == 49) t.setLowerBound(nullptr, t.m_pNode[0].m_dBound - 20.0 - step / 10.0, false);
        int h = 0;
        const int next = t.getMaxCostLeaf(0, h);
        if (next >= 0) inProcess.push_back(next);
    }
    EXPECT_GT(checked, 1000);
}

TEST(TreeBlocks, DataLayoutAndNodesWithoutData) {
    CTree t(16, 100, nullptr);
    takeRoot(t, 10.0);
    NodeInput s;
    s.bound = 9.0;
    s.basis = std::vector<int>{1, 2, 3};
    s.rows = std::vector<int>{-4, 7};
    s.cols = std::vector<int>{11};
    s.data = std::vector<int>{42, 43};
    const int a = addChild(t, 0, s);
    const int empty = addChild(t, 0, 8.0);
    EXPECT_EQ(t.m_pNode[empty].m_piData, nullptr);
    EXPECT_EQ(t.m_pNode[empty].m_iDataLen, 0);
    EXPECT_EQ(t.m_pNode[a].m_iDataLen, 8);
    int rowNum = 5, colNum = 10;
    int *rh = nullptr, *ch = nullptr;
    t.getNodeHandles(a, rowNum, colNum, rh, ch);
    EXPECT_EQ(rowNum, 2);
    EXPECT_EQ(colNum, 1);
    EXPECT_EQ(std::vector<int>(rh, rh + 2), s.rows);
    EXPECT_EQ(ch[0], 11);
    int* d = t.getNodeData(a, 2, 1);
    EXPECT_EQ(std::vector<int>(d, d + 2), s.data);
    EXPECT_EQ(std::vector<int>(t.m_pNode[a].m_piData, t.m_pNode[a].m_piData + 3), s.basis);
    EXPECT_EQ(t.m_piBuffer[0], 8); // block header: length, slot
    EXPECT_EQ(t.m_piBuffer[1], a);
    EXPECT_EQ(t.getNodeData(empty, 0, 0), nullptr);
}

TEST(TreeBlocks, CompactionReclaimsDeadBlocksBeforeGrowing) {
    std::ostringstream log;
    CTree t(16, 40, &log);
    takeRoot(t, 10.0);
    std::vector<int> slots;
    for (int i = 0; i < 3; ++i) {
        NodeInput s;
        s.bound = 9.0 - i;
        s.data = std::vector<int>(8, 100 + i);
        slots.push_back(addChild(t, 0, s));
    }
    EXPECT_EQ(t.m_lBufferLen, 30u);
    // Take and finish the best two: their blocks die.
    double lb = 0;
    int h = 0;
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(t.getMaxCostLeaf(0, h), slots[i]);
        t.freeNode(nullptr, slots[i], lb);
    }
    EXPECT_EQ(t.m_lBufferLen, 30u); // dead blocks stay until the next compaction
    NodeInput s;
    s.bound = 1.0;
    s.data = std::vector<int>(8, 7);
    const int n = addChild(t, 0, s); // 30 + 10 >= 40: compaction, 20 ints, no growth
    EXPECT_EQ(t.m_lBufferCap, 40u);
    EXPECT_EQ(t.m_lBufferLen, 20u);
    EXPECT_EQ(log.str(), "");
    EXPECT_EQ(t.m_pNode[slots[2]].m_piData, t.m_piBuffer + 2);
    EXPECT_EQ(std::vector<int>(t.m_pNode[slots[2]].m_piData, t.m_pNode[slots[2]].m_piData + 8), std::vector<int>(8, 102));
    EXPECT_EQ(std::vector<int>(t.m_pNode[n].m_piData, t.m_pNode[n].m_piData + 8), std::vector<int>(8, 7));
}

TEST(TreeGrowth, BufferGrowsToFourThenTwoTimesTheNeed) {
    std::ostringstream log;
    CTree t(16, 10, &log);
    takeRoot(t, 10.0);
    const int lens[] = {20, 100, 500};
    std::vector<int> slots;
    for (int i = 0; i < 3; ++i) {
        NodeInput s;
        s.bound = 5.0 - i;
        for (int k = 0; k < lens[i]; ++k) s.data.push_back(i * 1000 + k);
        slots.push_back(addChild(t, 0, s));
    }
    // Needs: 22 -> 88; 22 + 102 = 124 -> 496; 124 + 502 = 626 -> 1252.
    EXPECT_EQ(log.str(),
              "Tree: Reallocate memory for buffer; old size 10, new size 88\n"
              "Tree: Reallocate memory for buffer; old size 88, new size 496\n"
              "Tree: Reallocate memory for buffer; old size 496, new size 1252\n");
    EXPECT_EQ(t.m_iBufferReallocNum, 3);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < lens[i]; ++k) ASSERT_EQ(t.getNodeData(slots[i], 0, 0)[k], i * 1000 + k);
}

TEST(TreeGrowth, NodeArrayGrowsEightFourThenTwoTimesAndAgainAfterReset) {
    std::ostringstream log;
    CTree t(1000, 10, &log);
    int h = 0;
    for (int i = 0; i < 64001; ++i) t.getFreeNode(-1, h);
    EXPECT_EQ(log.str(),
              "Tree: Reallocate memory for nodes; old size 1000, new size 8000\n"
              "Tree: Reallocate memory for nodes; old size 8000, new size 32000\n"
              "Tree: Reallocate memory for nodes; old size 32000, new size 64000\n"
              "Tree: Reallocate memory for nodes; old size 64000, new size 128000\n");
    EXPECT_EQ(t.m_iMaxNodeNum, 128000);
    // Slots above the used ones are free.
    EXPECT_EQ(t.m_pNode[64001].m_iParent, -1);
    EXPECT_EQ(t.m_pNode[127999].m_iSplayParent, -1);
    t.reset();
    log.str("");
    for (int i = 0; i < 128001; ++i) t.getFreeNode(-1, h);
    EXPECT_EQ(log.str(), "Tree: Reallocate memory for nodes; old size 128000, new size 1024000\n");
}

TEST(TreeGrowth, FailedBufferGrowthKeepsTheBufferAndReleasesTheMutex) {
    CTree t(8, 40, nullptr);
    pthread_mutex_t memMutex = PTHREAD_MUTEX_INITIALIZER;
    t.setMemMutex(&memMutex);
    takeRoot(t, 10.0);
    NodeInput s;
    s.bound = 5.0;
    s.data = std::vector<int>{1, 2, 3};
    const int a = addChild(t, 0, s);
    int* before = t.m_piBuffer;
    const std::string text =
        expectThrow<CMemoryException>([&] { t.reallocMemForBuffer(CTree::MAX_BUFFER_INTS); });
    EXPECT_EQ(text.rfind("CTree::reallocMemForBuffer: ", 0), 0u) << text;
    EXPECT_EQ(t.m_piBuffer, before);
    EXPECT_EQ(t.m_lBufferCap, 40u);
    EXPECT_EQ(std::vector<int>(t.m_pNode[a].m_piData, t.m_pNode[a].m_piData + 3), s.data);
    EXPECT_EQ(pthread_mutex_trylock(&memMutex), 0);
    pthread_mutex_unlock(&memMutex);
    t.setMemMutex(nullptr);
    pthread_mutex_destroy(&memMutex);
}

TEST(TreeThreads, UpperBoundFollowsTheThreadBounds) {
    CTree t(16, 100, nullptr);
    t.setThreads(2);
    takeRoot(t, 10.0);
    EXPECT_EQ(t.getUpperBound(), 10.0);
    addChild(t, 0, 9.0);
    addChild(t, 0, 7.0);
    double lb = 0;
    t.freeNode(nullptr, 0, lb);
    EXPECT_EQ(t.getUpperBound(), 10.0); // thread 0 keeps the bound of the node it took last
    int h = 0;
    const int x = t.getMaxCostLeaf(1, h);
    EXPECT_EQ(t.m_pNode[x].m_dBound, 9.0);
    const int y = t.getMaxCostLeaf(0, h);
    EXPECT_EQ(t.getUpperBound(), 9.0);
    t.freeNode(nullptr, y, lb);
    EXPECT_EQ(t.getUpperBound(), 9.0);
    t.freeNode(nullptr, x, lb);
    EXPECT_EQ(t.getUpperBound(), 9.0);
    // reset clears every thread bound; setThreads clamps to the cap.
    t.reset();
    EXPECT_EQ(t.m_dThreadBound[0], CTree::NO_BOUND);
    t.setThreads(CTree::THREAD_CAP + 5);
    EXPECT_EQ(t.m_iWorkerNum, CTree::THREAD_CAP);
}

// A tree with open leaves, an inner node, a transparent leaf, blocks and a free list.
void buildMixedTree(CTree& t) {
    takeRoot(t, 100.0);
    NodeInput s;
    s.bound = 90.0;
    s.basis = std::vector<int>{1, 2};
    s.data = std::vector<int>{3};
    const int a = addChild(t, 0, s);
    s.bound = 80.0;
    s.basis = std::vector<int>{4};
    s.rows = std::vector<int>{-1, -2};
    const int b = addChild(t, 0, s);
    (void)b;
    double lb = 0;
    t.freeNode(nullptr, 0, lb);
    int h = 0;
    EXPECT_EQ(t.getMaxCostLeaf(0, h), a);
    for (int i = 0; i < 6; ++i) {
        NodeInput c;
        c.bound = 85.0 - i;
        c.localRows = i != 2;
        c.data = std::vector<int>(static_cast<size_t>(i), i);
        addChild(t, a, c);
    }
    t.freeNode(nullptr, a, lb);
    // Free two leaves through pruning: the free list then holds slots below the used count.
    t.setLowerBound(nullptr, 80.5, false);
}

TEST(TreeNodes, ResetStartsAFreshSearchOverOldSlots) {
    CTree t(16, 30, nullptr);
    buildMixedTree(t); // leaves inner nodes with child counts behind
    t.reset();
    int h = 0;
    EXPECT_EQ(t.getMaxCostLeaf(0, h), CTree::SEARCH_FINISHED);
    takeRoot(t, 50.0);
    const int a = addChild(t, 0, 40.0);
    double lb = 0;
    t.freeNode(nullptr, 0, lb);
    ASSERT_EQ(t.getMaxCostLeaf(0, h), a);
    t.freeNode(nullptr, a, lb);
    EXPECT_EQ(t.getMaxCostLeaf(0, h), CTree::SEARCH_FINISHED);
    EXPECT_EQ(t.m_lBufferLen, 0u);
}

TEST(TreeImage, RoundTripKeepsNodesBlocksAndFreeList) {
    CTree t(16, 30, nullptr);
    buildMixedTree(t);
    ASSERT_FALSE(freeList(t).empty());
    std::stringstream image(std::ios::in | std::ios::out | std::ios::binary);
    t.serialize(image, true);
    const std::string bytes = image.str();
    EXPECT_EQ(bytes.size(), 28u + 48u * t.m_iUsedNodeNum + 4u * t.m_lBufferLen);

    CTree r;
    r.serialize(image, false);
    EXPECT_EQ(r.m_iUsedNodeNum, t.m_iUsedNodeNum);
    EXPECT_EQ(r.m_iMaxNodeNum, t.m_iMaxNodeNum);
    EXPECT_EQ(r.m_lBufferCap, t.m_lBufferCap);
    EXPECT_EQ(r.m_lBufferLen, t.m_lBufferLen);
    EXPECT_EQ(freeList(r), freeList(t));
    EXPECT_EQ(r.m_iLeafNum, t.m_iLeafNum);
    EXPECT_EQ(r.m_iRoot, t.m_iRoot);
    for (int i = 0; i < t.m_iUsedNodeNum; ++i) {
        const CNode &x = t.m_pNode[i], &y = r.m_pNode[i];
        EXPECT_EQ(y.m_dBound, x.m_dBound);
        EXPECT_EQ(y.m_iParent, x.m_iParent);
        EXPECT_EQ(y.m_iSplayParent, x.m_iSplayParent);
        EXPECT_EQ(y.m_iLeft, x.m_iLeft);
        EXPECT_EQ(y.m_iRight, x.m_iRight);
        EXPECT_EQ(y.m_iNodeHeight, x.m_iNodeHeight);
        EXPECT_EQ(y.m_iRowNum, x.m_iRowNum);
        EXPECT_EQ(y.m_iColNum, x.m_iColNum);
        EXPECT_EQ(y.m_iDataLen, x.m_iDataLen);
        ASSERT_EQ(y.m_piData == nullptr, x.m_piData == nullptr) << i;
        if (x.m_piData) {
            EXPECT_EQ(std::vector<int>(y.m_piData, y.m_piData + y.m_iDataLen),
                      std::vector<int>(x.m_piData, x.m_piData + x.m_iDataLen));
        }
    }
    // The read tree serves the same leaves in the same order (all keys were 0).
    EXPECT_EQ(drain(r), drain(t));
    // Writing the read tree again gives the same bytes.
    CTree r2;
    std::stringstream again(bytes, std::ios::in | std::ios::out | std::ios::binary);
    r2.serialize(again, false);
    std::stringstream out2(std::ios::in | std::ios::out | std::ios::binary);
    r2.serialize(out2, true);
    EXPECT_EQ(out2.str(), bytes);
}

TEST(TreeImage, EmptyBufferLeavesNoData) {
    CTree t(8, 10, nullptr);
    takeRoot(t, 1.0);
    addChild(t, 0, 0.5);
    std::stringstream image(std::ios::in | std::ios::out | std::ios::binary);
    t.serialize(image, true);
    CTree r;
    r.serialize(image, false);
    EXPECT_EQ(r.m_lBufferLen, 0u);
    for (int i = 0; i < r.m_iUsedNodeNum; ++i) EXPECT_EQ(r.m_pNode[i].m_piData, nullptr);
}

TEST(TreeImage, DamagedImagesAreRefusedBeforeInstalling) {
    CTree t(16, 30, nullptr);
    buildMixedTree(t);
    std::stringstream image(std::ios::in | std::ios::out | std::ios::binary);
    t.serialize(image, true);
    const std::string good = image.str();
    const int used = t.m_iUsedNodeNum;
    auto patchInt = [](std::string s, size_t at, int v) {
        // replace throws for a place outside the image, where a raw copy would write past it
        s.replace(at, sizeof v, reinterpret_cast<const char*>(&v), sizeof v);
        return s;
    };
    const size_t entry = 28;                 // first node entry
    const size_t bufferAt = 28 + 48u * used; // first buffer int
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"truncated header", good.substr(0, 20)},
        {"truncated entries", good.substr(0, entry + 30)},
        {"truncated buffer", good.substr(0, good.size() - 2)},
        {"used above capacity", patchInt(good, 0, 17)},
        {"negative used", patchInt(good, 0, -1)},
        {"free head out of range", patchInt(good, 16, used)},
        {"slot index out of range", patchInt(good, entry, used)},
        {"slot index twice", patchInt(good, entry + 48, 0)},
        {"parent out of range", patchInt(good, entry + 48 + 4 + 20, used + 3)},
        {"parent cycle", patchInt(patchInt(good, entry + 4 + 20, 1), entry + 48 + 4 + 20, 1)},
        {"block length beyond the buffer", patchInt(good, bufferAt, 1000000)},
        {"block of a foreign slot", patchInt(good, bufferAt + 4, used)},
        {"negative basis length", patchInt(good, entry + 48 + 4 + 12, -3)},
    };
    for (const Case& c : cases) {
        CTree r;
        std::stringstream in(c.bytes, std::ios::in | std::ios::out | std::ios::binary);
        const std::string text = expectThrow<CDataException>([&] { r.serialize(in, false); });
        EXPECT_NE(text.find("CTree::serialize()"), std::string::npos) << c.name << ": " << text;
        EXPECT_EQ(r.m_pNode, nullptr) << c.name;
        EXPECT_EQ(r.m_iUsedNodeNum, 0) << c.name;
    }
}

// Several threads run a best-first search through the tree at once: take a leaf, store up to two
// children (bounds shrink with depth), finish the node; one thread raises the cut-off now and
// then. At the end every slot is free again.
TEST(TreeConcurrency, ThreadsSearchUntilTheTreeIsEmpty) {
    constexpr int kThreads = 4;
    constexpr int kMaxDepth = 12;
    CTree t(64, 64, nullptr);
    pthread_mutex_t memMutex = PTHREAD_MUTEX_INITIALIZER;
    t.setMemMutex(&memMutex);
    t.setThreads(kThreads);
    takeRoot(t, 1000.0);
    std::atomic<int> processed{1};
    // Bounds of the stored nodes by slot: the node array may move while a worker runs, so the
    // workers do not read it.
    std::mutex boundMutex;
    std::unordered_map<int, double> boundOf;
    double lb0 = 0;
    // The root's children, then the root is finished by the master before the workers start.
    boundOf[addChild(t, 0, 999.0)] = 999.0;
    boundOf[addChild(t, 0, 998.0)] = 998.0;
    t.freeNode(nullptr, 0, lb0);
    auto worker = [&](int k) {
        std::mt19937 rng(100 + k);
        int idle = 0;
        for (;;) {
            // As the driver does, an idle worker asks for a leaf only when the tree may have one.
            if (!t.mayHaveLeaf()) {
                std::this_thread::yield();
                ASSERT_LT(++idle, 100000000);
                continue;
            }
            int h = 0;
            const int x = t.getMaxCostLeaf(k, h);
            if (x == CTree::SEARCH_FINISHED) break;
            if (x == CTree::NO_LEAF_YET) {
                std::this_thread::yield();
                ASSERT_LT(++idle, 100000000);
                continue;
            }
            ++processed;
            double bound;
            {
                std::lock_guard<std::mutex> g(boundMutex);
                bound = boundOf.at(x);
            }
            if (h < kMaxDepth) {
                for (int c = 0; c < 2; ++c) {
                    NodeInput s;
                    s.bound = bound - 1.0 - static_cast<double>(rng() % 100) * 0.01;
                    s.key = static_cast<int>(rng() % 3);
                    s.localRows = rng() % 4 != 0;
                    s.data = std::vector<int>(rng() % 6, x);
                    int ch = 0;
                    const int child = t.getFreeNode(x, ch);
                    {
                        std::lock_guard<std::mutex> g(boundMutex);
                        boundOf[child] = s.bound;
                    }
                    if (!t.addNode(nullptr, child, x, 1, 1, s.bound, s.key, 0, nullptr, 0, nullptr, 0, nullptr,
                                   static_cast<int>(s.data.size()), s.data.data(), s.localRows))
                        t.freeEmptyNode(child);
                }
            }
            double lb = 0;
            t.freeNode(nullptr, x, lb);
            if (k == 0 && rng() % 50 == 0) t.setLowerBound(nullptr, 1000.0 - kMaxDepth - 1.5 + static_cast<double>(rng() % 100) * 0.001, false);
        }
    };
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k) threads.emplace_back(worker, k);
    for (auto& th : threads) th.join();
    EXPECT_GT(processed.load(), 100);
    EXPECT_GE(t.m_iNodeReallocNum, 1); // the node array and the buffer grew during the search
    EXPECT_GE(t.m_iBufferReallocNum, 1);
    EXPECT_EQ(t.getNumberOfLeaves(), 0);
    EXPECT_EQ(t.getRoot(), nullptr);
    std::vector<int> fl = freeList(t);
    EXPECT_EQ(static_cast<int>(fl.size()), t.m_iUsedNodeNum);
    // Every slot is free; slots of refused children keep the parent they were handed out for.
    for (int i = 0; i < t.m_iUsedNodeNum; ++i) EXPECT_EQ(t.m_pNode[i].m_iSplayParent, -1) << i;
    t.setMemMutex(nullptr);
    pthread_mutex_destroy(&memMutex);
}

} // namespace
