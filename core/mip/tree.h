// CTree and CNode, the store of the nodes of the branch-and-cut search shared by all search threads.
//
// Node slots: a node is named by its slot in the node array m_pNode; slot 0 is the root of the
// search after reset(). A slot is free (on the free list, linked through m_iRowNum, or above
// m_iUsedNodeNum), handed out (getFreeNode, being filled by a thread), an open leaf (addNode, in the
// splay tree), taken (getMaxCostLeaf, m_iRight 1 while a thread processes it) or inner (processing
// finished, m_iLeft > 0 children still exist, block given up). A node that is neither an open leaf
// nor in process nor has children is freed at once, and so is every ancestor that reaches that state.
//
// Splay tree: the open leaves, ordered by compareKeys (bound within BOUND_TOL, then key, then the
// smaller absolute height), linked through m_iSplayParent, m_iLeft and m_iRight; the splay root is
// its own parent. For a node outside the splay tree m_iLeft and m_iRight have their second meaning
// (child count, in-process flag).
//
// Transparent nodes: a node added without node-local rows has its height stored negated; its
// children hang on its own parent, so the parent links of the search skip transparent nodes.
//
// Node-data buffer m_piBuffer: blocks [L][slot][L words of block data] from position 0 to
// m_lBufferLen. The block data of a node: m_iBasisLen basis words, the handles of the rows beyond
// the base rows, the handles of the columns beyond the base columns, the node data words. A block
// whose slot word is DEAD_BLOCK is dead and is reclaimed by defragment(). m_piData of a node points
// at its first data word (behind the two header words), null when the node has no block.
//
// Locks: m_sTreeLock (writer) guards everything but the location of the node array, which
// m_sNodeArrayLock guards (writer only while the array grows, reader in inSubTree, so that pool
// separation can test subtrees while another thread holds the tree lock; with one search thread,
// setThreads(1), inSubTree reads without it: no other thread can grow the array). The memory mutex is taken
// last, inside the two growth operations. Call-backs into the owning CMIP (releaseNode,
// delNodeLocals, __mipInfo) run under the tree write lock; with no CMIP set they are skipped.
//
// Values are in the solver's internal maximisation sense: a larger bound is a better node, and the
// cut-off m_dLowerBound is the record value.
#ifndef ZORVA_TREE_H
#define ZORVA_TREE_H

#include <pthread.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <iosfwd>

#ifndef ZORVA_THREAD_CAP
#error "ZORVA_THREAD_CAP must be defined by the build (the search's thread cap)"
#endif

class CMIP;

class CNode {
public:
    // ---- members, in declaration order -----------------------------------
    double m_dBound;     // LP value of the node when it was stored
    int* m_piData;       // first data word of the node's block; null when it has no block
    int m_iColNum;       // columns of the node's LP when stored
    int m_iRowNum;       // rows of the node's LP when stored; for a free slot, the next free slot
    int m_iBasisLen;     // basis words at the start of the block data
    int m_iDataLen;      // words of the block data (basis, row handles, column handles, node data)
    int m_iParent;       // parent slot in the search; 0 for the root itself; -1 for a free slot
    int m_iSplayParent;  // splay-tree parent of an open leaf (the splay root is its own); else -1
    int m_iLeft;         // open leaf: left splay child (-1 none); else the number of live children
    int m_iRight;        // open leaf: right splay child (-1 none); else 1 while in process, else 0
    int m_iNodeHeight;   // depth in the search (root 0); negated for a transparent node
    int m_iKey;          // secondary key of the leaf order

    // Bytes of the node record of the image (ten fields, no key, no data pointer).
    static constexpr int IMAGE_BYTES = 44;

    CNode();
    virtual ~CNode();
    CNode(const CNode&) = default;
    CNode& operator=(const CNode&) = default;

    // Writes or reads the ten fields of the node record (m_iNodeHeight first, m_dBound last);
    // reading leaves m_iKey and m_piData as they are. Reading does not check the stream.
    void serialize(std::iostream& stream, bool write);
};

class CTree {
public:
    // ---- constants ----------------------------------------------------------
    // Bounds closer than this count as equal in the leaf order, and a node must lie less than
    // this below the cut-off to be stored.
    static constexpr double BOUND_TOL = 1e-8;
    // Upper bound, cut-off and thread bounds of an empty search (minus CLP::INF).
    static constexpr double NO_BOUND = -1e20;
    // Slot word of a dead block in the buffer; also "no node" in the slot links.
    static constexpr int DEAD_BLOCK = -1;
    static constexpr int NONE = -1;
    // Answers of getMaxCostLeaf when no leaf is handed out.
    static constexpr int NO_LEAF_YET = -1;     // no open leaf, nodes still in process
    static constexpr int SEARCH_FINISHED = -2; // the root slot is free
    // Largest absolute node height: getFreeNode keeps heights at or below it, so that a child's
    // height never leaves the int range, and a tree image with a deeper node is damaged.
    static constexpr int MAX_NODE_HEIGHT = INT_MAX / 2;
    // Ceiling of estimateMemSize (ints of the initial buffer).
    static constexpr int MAX_ESTIMATE = 100000000;
    // A progress line is due every this many added nodes (when a second has passed) ...
    static constexpr int INFO_NODE_STEP = 100;
    // ... or when more than this many seconds have passed since the last one.
    static constexpr long long INFO_MAX_SECONDS = 60;
    // A header goes with every this many progress lines.
    static constexpr int INFO_HEADER_PERIOD = 10;
    // Thread bounds kept (the build's thread cap).
    static constexpr int THREAD_CAP = ZORVA_THREAD_CAP;
    // Header bytes of the tree image: used slots, node capacity, buffer capacity, free-list head,
    // buffer length.
    static constexpr int IMAGE_HEADER_BYTES = 28;
    // Largest buffer the tree allocates, in ints: far beyond any real search, it keeps byte counts
    // well inside size_t and turns an absurd request (or a damaged image) into a clean error.
    static constexpr std::uint64_t MAX_BUFFER_INTS = std::uint64_t(1) << 40;

    // ---- members, in declaration order -----------------------------------
    int m_iUsedNodeNum;      // slots handed out so far (high-water mark of the node array)
    int m_iMaxNodeNum;       // capacity of the node array
    int m_iLeafNum;          // open leaves in the splay tree
    int m_iAddedNodeNum;     // nodes accepted by addNode since the last reset (stays at INT_MAX)
    int m_iTakenNodeNum;     // nodes handed out by getMaxCostLeaf since the last reset (stays at INT_MAX)
    CNode* m_pNode;          // node array, owned
    int m_iRoot;             // splay root; -1 when no leaf is open
    double m_dUpperBound;    // best bound of the open search
    int m_iWorkerNum;        // search threads whose bounds count
    double m_dThreadBound[THREAD_CAP]; // bound of the node each search thread took last
    pthread_rwlock_t m_sTreeLock;      // splay tree, node fields, counters, free list, buffer
    pthread_rwlock_t m_sNodeArrayLock; // location of the node array
    pthread_mutex_t* m_pMemMutex;      // the search's memory mutex, borrowed; null outside the search
    double m_dLowerBound;    // cut-off
    std::uint64_t m_lBufferCap; // capacity of the buffer in ints
    int* m_piBuffer;         // node-data buffer, owned
    int m_iFreeNode;         // head of the free list; -1 when empty
    std::uint64_t m_lBufferLen; // ints of the buffer in use, dead blocks included
    CMIP* m_pMip;            // object called back
    std::ostream* m_pLogStream; // log stream of the owner, borrowed; null: no log lines
    long long m_lInfoTime;   // wall-clock seconds of the last progress line
    int m_iInfoCount;        // progress lines printed, modulo INFO_HEADER_PERIOD
    bool m_bPrintInfo;       // addNode may print progress lines
    int m_iBufferReallocNum; // growths of the buffer since the last reset
    int m_iNodeReallocNum;   // growths of the node array since the last reset
    // Copies of m_iLeafNum and of the number of nodes in process (taken and not yet freed),
    // stored under the tree write lock at the end of every operation that changes them and read
    // without any lock by mayHaveLeaf.
    std::atomic<int> m_aOpenLeaves;
    std::atomic<int> m_aBusyNodes;

    // ---- construction and set-up ----------------------------------------------------
    // Tree of node capacity nodes (at least 1) and buffer capacity bufferLen ints (at least 0),
    // logging growth to log (may be null). Throws CMemoryException ("CTree::allocMemForNodes: ",
    // "CTree::allocMemForBuffer: ") and then holds nothing.
    CTree(int nodes, int bufferLen, std::ostream* log);
    // Empty tree without arrays, to be filled by serialize(stream, false).
    CTree();
    virtual ~CTree();
    CTree(const CTree&) = delete;
    CTree& operator=(const CTree&) = delete;

    // nodes x ((maxRows - rows) + maxCols + 2 intVars), computed in 64 bits; MAX_ESTIMATE when
    // that lies outside 1..MAX_ESTIMATE.
    static int estimateMemSize(int nodes, int rows, int maxRows, int cols, int maxCols, int intVars);
    void setMipPtr(CMIP* mip) { m_pMip = mip; }
    void setMemMutex(pthread_mutex_t* mutex) { m_pMemMutex = mutex; }
    void setPrintInfo(bool print) { m_bPrintInfo = print; }
    // Number of search threads whose bounds count (clamped to 0..THREAD_CAP); their bounds become
    // NO_BOUND.
    void setThreads(int t);
    // Empties the tree for a new search; capacities and arrays stay.
    void reset();

    // ---- nodes (tree write lock unless said otherwise) -------------------------------------
    // Hands out a slot for a child of parent (-1 for the root); height receives its height.
    // May grow the node array (CMemoryException "CTree::reallocMemForNodes: ", tree unchanged).
    int getFreeNode(int parent, int& height);
    // Returns a handed-out slot that was never added to the free list.
    void freeEmptyNode(int node);
    // Stores a processed node as an open leaf; false (tree unchanged) when its bound lies
    // BOUND_TOL or more below the cut-off. localRows false makes the node transparent.
    bool addNode(CMIP* mip, int node, int parent, int colNum, int rowNum, double bound, int key,
                 int basisLen, int* basis, int extraRowNum, int* extraRowHandles, int extraColNum,
                 int* extraColHandles, int dataLen, int* data, bool localRows);
    // Takes the best open leaf for search thread thread; height receives its absolute height.
    // NO_LEAF_YET or SEARCH_FINISHED instead of a slot.
    int getMaxCostLeaf(int thread, int& height);
    // No lock: false when, as far as the last finished tree operation shows, there is no open
    // leaf while some node is still in process, so that getMaxCostLeaf would answer NO_LEAF_YET
    // and an idle search thread can wait without taking the tree write lock. True means only
    // that getMaxCostLeaf must be asked.
    bool mayHaveLeaf() const {
        return m_aOpenLeaves.load(std::memory_order_acquire) > 0 || m_aBusyNodes.load(std::memory_order_acquire) == 0;
    }
    // Ends the processing of a taken node; lowerBound receives the cut-off.
    void freeNode(CMIP* mip, int node, double& lowerBound);
    // Raises the cut-off to value when value is larger, freeing the leaves below it; prints a
    // progress line when print is set and the cut-off rose.
    void setLowerBound(CMIP* mip, double value, bool print);
    // Prints one progress line now (no lock of its own).
    void mipInfo(CMIP* mip);

    // ---- reading ------------------------------------------------------------------
    int getNodeHeight(int node);  // absolute height, tree read lock
    // rowNum/colNum: in the base counts, out the node's extra counts; the handle pointers point
    // into the node's block (null when it has none). No lock: the caller holds the tree lock.
    void getNodeHandles(int node, int& rowNum, int& colNum, int*& rowHandles, int*& colHandles);
    // First node data word of the node's block (a, b: extra row and column counts); null when the
    // node has no block. No lock.
    int* getNodeData(int node, int a, int b);
    CNode* getRoot();             // slot 0 while it is live, else null; tree read lock
    // True when b lies in the subtree of a (b == a, or a on b's parent chain); node-array read
    // lock only, and with several search threads only b's parent chain is read (other threads
    // change the other nodes under the tree lock).
    bool inSubTree(int a, int b);
    double getUpperBound();       // tree read lock
    int getNumberOfNodes();       // m_iAddedNodeNum, tree read lock
    int getNumberOfLeaves();      // m_iLeafNum, tree read lock
    void lockNode();              // tree read lock, for reading a node's block
    void unlockNode();
    // True when the node is in the splay tree, or has no children and is not in process.
    static bool isLeaf(const CNode* node);

    // ---- image ---------------------------------------------------------------------
    // Writing compacts the buffer, then writes the header, the used slots and the buffer. Reading
    // (on a tree made by CTree()) checks the whole image before it installs anything; a damaged
    // image throws CDataException and leaves the tree as it was.
    void serialize(std::iostream& stream, bool write);

    // ---- internal operations (tree write lock held, or construction / image) ---------------
    int compareKeys(int a, int b) const;
    void ST_splay(int x);
    void ST_insert(int x);
    void ST_delete(int x, bool free);
    int ST_delMax();
    void ST_delSubTree(int r);
    void ST_delLesserThan(double v);
    void delLeaf(int node);
    int* getMemBlock(int node, int len);
    void defragment();
    void allocMemForNodes();
    void reallocMemForNodes();
    void allocMemForBuffer();
    void reallocMemForBuffer(std::uint64_t need);

private:
    void initLocks();
    // Stores m_iLeafNum and busy into the copies read by mayHaveLeaf (tree write lock held).
    void publishLeaves(int busy);
    // Throws CDataException naming the operation when node is not a slot below m_iUsedNodeNum.
    void checkSlot(int node, const char* where) const;
    // Gives up the block of a node (call-back, slot word DEAD_BLOCK, m_piData null).
    void releaseBlock(int node);
    // Copies the live blocks of m_piBuffer compactly into target (which may be m_piBuffer) and
    // returns their total length; the nodes' m_piData follow.
    std::uint64_t compactInto(int* target);
    // Call-backs into the owning CMIP (nothing happens when mip is null).
    static void callReleaseNode(CMIP* mip, int node);
    static void callDelNodeLocals(CMIP* mip, int node);
    static void callMipInfo(CMIP* mip, int nodes, int leaves, double upperBound, bool header);
};

#endif
