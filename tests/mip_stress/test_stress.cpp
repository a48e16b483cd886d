// Eight threads run a search skeleton through one CTree and one CPool at the same time: they take
// nodes, copy the node's pooled rows into their "LP" (a list of handles with a use each),
// separate pooled cuts at the node, add cuts of their own, store children whose blocks hold uses
// of pooled rows, drop some children, raise the cut-off (which frees open leaves), and finish
// their nodes. Small initial capacities make both structures grow and compact while the others
// read. Every record's contents follow from the number stored in its type word, so each copy
// that comes out of the pool is checked against what was put in.
//
// Use accounting: every use is given back into the slot of the thread that took it. A node's
// block is given up by the thread that finishes the node, or, for a leaf freed by a raised
// cut-off, by the thread that next receives its slot (or by the main thread at the end); either
// way its uses go back into the slot of the thread that stored the node. At the end every
// counter of every record must be back at zero, with no release refused on the way.
//
// Run it under ThreadSanitizer with a build configured with -DZORVA_SANITIZE=thread.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pool.h"
#include "tree.h"

namespace {

constexpr int kThreads = 8;
constexpr int kColumns = 24;
constexpr int kNodeBudget = 1500;       // child slots handed out in the whole run
constexpr int kTargetNodes = 750;       // nodes to process over all searches
constexpr int kMaxRounds = 100;         // searches at most
constexpr int kCutsPerNode = 2;         // new global cuts per processed node
constexpr int kSeparatedPerNode = 4;    // pooled cuts taken per separation
constexpr int kScratchOwner = 1000000;  // owners of scratch rows that apply at no node
constexpr unsigned int kIdShift = 4;    // the record's number sits above the low type bits
constexpr double kViolTol = 1e-6;

// A node's block as the test keeps it: the slot of the thread that stored it, the pooled rows it
// holds a use of, and its bound.
struct Payload {
    int slot = -1; // -1: no block
    std::vector<int> hds;
    double bound = 0.0;
};

// Contents of record number id.
struct RowSpec {
    int n;
    int cols[5];
    double vals[5];
    double rhs;
    int scale;
    unsigned int type;
};

RowSpec rowSpec(int id) {
    RowSpec r;
    r.n = 1 + id % 5;
    for (int k = 0; k < r.n; ++k) {
        r.cols[k] = (id * 7 + 3 * k) % kColumns;
        r.vals[k] = 1.0 + 0.5 * ((id + k) % 4);
    }
    r.rhs = 0.3 * ((id * 13) % 10) - 0.5;
    r.scale = id % 5 - 2;
    r.type = static_cast<unsigned int>(id) << kIdShift;
    return r;
}

bool matchesSpec(int n, const double* vals, const int* cols, double rhs, int scale, unsigned int type) {
    const RowSpec r = rowSpec(static_cast<int>(type >> kIdShift));
    if (n != r.n || rhs != r.rhs || scale != r.scale || type != r.type) return false;
    for (int k = 0; k < n; ++k)
        if (cols[k] != r.cols[k] || vals[k] != r.vals[k]) return false;
    return true;
}

struct Search {
    CTree tree;
    CPool pool;
    pthread_mutex_t memMutex;
    std::ostringstream log;
    std::vector<Payload> payload;
    std::atomic<int> budget{kNodeBudget};
    std::atomic<int> nextId{1};
    std::atomic<int> corrupt{0};
    std::atomic<int> refused{0};
    std::atomic<int> processed{0};
    std::atomic<int> pruneCalls{0};

    Search() : tree(4, 16, &log), pool(4, 16, kViolTol, &tree, &log), payload(kNodeBudget + 2) {
        pthread_mutex_init(&memMutex, nullptr);
        tree.setMemMutex(&memMutex);
        pool.setMemMutex(&memMutex);
        tree.setThreads(kThreads);
    }
    ~Search() { pthread_mutex_destroy(&memMutex); }

    int addRow(int thread, int owner, bool lock) {
        const int id = nextId.fetch_add(1);
        RowSpec r = rowSpec(id);
        return pool.addCtr(thread, r.n, r.vals, r.cols, -1e20, r.rhs, r.scale, r.type, owner, lock);
    }

    // Gives the block of a slot back: its uses return to the slot of the storing thread.
    void releaseBlock(Payload& p) {
        if (p.slot < 0) return;
        refused += pool.releaseUses(p.slot, static_cast<int>(p.hds.size()), p.hds.data());
        p.slot = -1;
        p.hds.clear();
    }

    void worker(int t) {
        std::mt19937 rng(1234u + static_cast<unsigned int>(t));
        std::vector<int> lp, found, blockWords;
        std::vector<double> vals(kColumns);
        std::vector<int> cols(kColumns);
        double x[kColumns];
        for (;;) {
            int height = 0;
            const int node = tree.getMaxCostLeaf(t, height);
            if (node == CTree::SEARCH_FINISHED) break;
            if (node == CTree::NO_LEAF_YET) {
                std::this_thread::yield();
                continue;
            }
            Payload& block = payload[static_cast<size_t>(node)];
            unsigned int type = 0;
            int scale = 0;
            double lhs = 0, rhs = 0;
            // Rebuild the node's LP from its block: one use by this thread per pooled row.
            for (int hd : block.hds) {
                const int n = pool.getCtr(t, hd, 0, nullptr, type, scale, vals.data(), cols.data(), lhs, rhs, true);
                if (!matchesSpec(n, vals.data(), cols.data(), rhs, scale, type)) ++corrupt;
                lp.push_back(hd);
            }
            // Pool separation at this node, with the rows of the LP marked.
            for (double& v : x) v = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
            pool.markUses(t, static_cast<int>(lp.size()), lp.data(), true);
            found.clear();
            int at = -1;
            for (int k = 0; k < kSeparatedPerNode; ++k) {
                const int n = pool.separate(t, node, kColumns, nullptr, x, at, type, scale, vals.data(), cols.data(),
                                            lhs, rhs);
                if (n == 0) break;
                if (!matchesSpec(n, vals.data(), cols.data(), rhs, scale, type)) ++corrupt;
                found.push_back(at);
            }
            pool.markUses(t, static_cast<int>(lp.size()), lp.data(), false);
            lp.insert(lp.end(), found.begin(), found.end());
            // Cuts of this node, valid everywhere, with a use by this LP.
            for (int k = 0; k < kCutsPerNode; ++k) lp.push_back(addRow(t, CPool::OWNER_GLOBAL, true));
            // A scratch row that applies nowhere, sometimes deleted again at once.
            addRow(t, kScratchOwner + t, false);
            if (rng() % 2 == 0) pool.delAllCtrsForNode(kScratchOwner + t);

            // Two children mostly, sometimes one or none, so that the search spreads until the
            // budget of slots runs out.
            const unsigned int draw = rng() % 5;
            const int children = node == 0 || draw >= 2 ? 2 : static_cast<int>(draw);
            for (int c = 0; c < children; ++c) {
                if (budget.fetch_sub(1) <= 0) break;
                int childHeight = 0;
                const int slot = tree.getFreeNode(node, childHeight);
                Payload& child = payload[static_cast<size_t>(slot)];
                releaseBlock(child); // a leaf freed by the cut-off left its block here
                child.slot = t;
                for (int hd : lp)
                    if (rng() % 2 == 0) child.hds.push_back(hd);
                pool.takeUses(t, static_cast<int>(child.hds.size()), child.hds.data());
                if (rng() % 2 == 0) child.hds.push_back(addRow(t, slot, true)); // a node-local cut
                // Bounds walk up and down, so that the best leaves keep rising above a cut-off that
                // follows them and the search lives until the budget of slots runs out.
                child.bound = block.bound + std::uniform_real_distribution<double>(-1.0, 1.0)(rng);
                if (rng() % 8 == 0) { // dropped child
                    releaseBlock(child);
                    tree.freeEmptyNode(slot);
                    continue;
                }
                blockWords.assign(child.hds.begin(), child.hds.end());
                for (int& w : blockWords) w = ~w;
                const int extra = static_cast<int>(blockWords.size());
                const int key = static_cast<int>(rng() % 5);
                const bool localRows = rng() % 4 != 0;
                if (!tree.addNode(nullptr, slot, node, kColumns, extra, child.bound, key, 0, nullptr, extra,
                                  blockWords.data(), 0, nullptr, 0, nullptr, localRows)) {
                    releaseBlock(child);
                    tree.freeEmptyNode(slot);
                }
            }
            // The LP's rows leave it; the node's block is given up; the node is finished.
            refused += pool.releaseUses(t, static_cast<int>(lp.size()), lp.data());
            lp.clear();
            const double bound = block.bound;
            releaseBlock(block);
            double lowerBound = 0;
            tree.freeNode(nullptr, node, lowerBound);
            ++processed;
            if (rng() % 16 == 0) {
                tree.setLowerBound(nullptr, bound - 5.0, false);
                ++pruneCalls;
            }
        }
    }
};

} // namespace

TEST(PoolTreeStress, EightThreadsBalanceTheUseCounters) {
    Search s;
    // A small search may die out early (all leaves cut off): searches follow one another on the
    // same tree and pool until enough nodes have been processed.
    for (int round = 0; round < kMaxRounds && s.processed.load() < kTargetNodes && s.budget.load() > 0; ++round) {
        s.tree.reset();
        int height = 0;
        ASSERT_EQ(s.tree.getFreeNode(-1, height), 0);
        s.payload[0].slot = 0;
        s.payload[0].bound = 0.0;
        ASSERT_TRUE(s.tree.addNode(nullptr, 0, -1, kColumns, 0, 0.0, 0, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                   nullptr, true));
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) threads.emplace_back([&s, t] { s.worker(t); });
        for (std::thread& th : threads) th.join();
        int h = 0;
        EXPECT_EQ(s.tree.getMaxCostLeaf(0, h), CTree::SEARCH_FINISHED);
        // Leaves freed by the cut-off whose slots were not handed out again still hold blocks.
        for (Payload& p : s.payload) s.releaseBlock(p);
    }
    EXPECT_EQ(s.corrupt.load(), 0) << "a pooled row came back with other contents";
    EXPECT_EQ(s.refused.load(), 0) << "a use was given back that its slot did not hold";
    EXPECT_GE(s.processed.load(), kTargetNodes);
    EXPECT_GT(s.pruneCalls.load(), 0);

    EXPECT_EQ(s.pool.getTotalUseCount(), 0);
    EXPECT_FALSE(s.pool.hasNegativeUse());
    for (int pos = 0; pos < s.pool.m_iCtrNum; ++pos)
        for (int t = 0; t < CPool::THREAD_CAP; ++t) ASSERT_EQ(s.pool.m_pCtr[pos].m_iUse[t], 0);
    EXPECT_EQ(s.pool.checkStorage(), nullptr);

    // Both structures grew while shared, and their log lines came out whole.
    const std::string log = s.log.str();
    EXPECT_NE(log.find("Pool: Reallocate memory for constraints; old size 4, new size 16\n"), std::string::npos);
    EXPECT_NE(log.find("Pool: Reallocate memory for buffer; old size 16, new size "), std::string::npos);
    EXPECT_NE(log.find("Tree: Reallocate memory for nodes; old size 4, new size 32\n"), std::string::npos);
    std::istringstream lines(log);
    const std::regex lineForm("(Pool|Tree): Reallocate memory for (constraints|buffer|nodes); old size [0-9]+, "
                              "new size [0-9]+");
    for (std::string line; std::getline(lines, line);) EXPECT_TRUE(std::regex_match(line, lineForm)) << line;
}
