// CTree: construction, set-up, reset and the memory of the node array and the node-data buffer.
//
// The node array m_pNode holds m_iMaxNodeNum records, of which the first m_iUsedNodeNum have been
// handed out at some time; the buffer m_piBuffer holds m_lBufferCap ints, of which the first
// m_lBufferLen carry blocks [L][slot][L data words] (dead blocks, slot word DEAD_BLOCK, included).
// Growth computes every size in 64 bits, allocates first and installs the new array, its length
// and its capacity only when the allocation succeeded, so a failed growth leaves the old array and
// its capacity in place. Allocation failures throw CMemoryException whose text is the failing
// method's prefix followed by the allocator's message; the scope guards release the node-array
// lock and the memory mutex on the way out.
#include "tree.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>

#include "alloc.h"
#include "except.h"
#include "mipLocks.h"

namespace {

const char kAllocNodesText[] = "CTree::allocMemForNodes: ";
const char kReallocNodesText[] = "CTree::reallocMemForNodes: ";
const char kAllocBufferText[] = "CTree::allocMemForBuffer: ";
const char kReallocBufferText[] = "CTree::reallocMemForBuffer: ";

// Growth factors of the node array: the first growth since a reset, the second, every later one.
constexpr int kNodeGrowthFirst = 8;
constexpr int kNodeGrowthSecond = 4;
constexpr int kNodeGrowthLater = 2;
// The buffer grows to this multiple of the need on its first kBufferEarlyGrowths growths ...
constexpr std::uint64_t kBufferGrowthEarly = 4;
constexpr int kBufferEarlyGrowths = 2;
// ... and to this multiple afterwards.
constexpr std::uint64_t kBufferGrowthLater = 2;
// Ints of a block header: the length word and the slot word.
constexpr std::uint64_t kBlockHeader = 2;

// new T[count] that reports failure through a CMemoryException with the given prefix.
template <class T>
T* allocOrThrow(std::uint64_t count, const char* prefix) {
    char msg[256];
    if (count > CTree::MAX_BUFFER_INTS) zorva::throwMemoryError(msg, prefix, "std::bad_array_new_length");
    try {
        return new T[count > 0 ? static_cast<size_t>(count) : 1];
    } catch (const std::bad_alloc& e) {
        zorva::throwMemoryError(msg, prefix, e.what());
    }
}

} // namespace

// ---- CNode ---------------------------------------------------------------------------------

CNode::CNode()
    : m_dBound(CTree::NO_BOUND), m_piData(nullptr), m_iColNum(0), m_iRowNum(CTree::NONE),
      m_iBasisLen(0), m_iDataLen(0), m_iParent(CTree::NONE), m_iSplayParent(CTree::NONE), m_iLeft(0),
      m_iRight(0), m_iNodeHeight(0), m_iKey(0) {}

CNode::~CNode() {}

// ---- construction ---------------------------------------------------------------------------

void CTree::initLocks() {
    pthread_rwlock_init(&m_sTreeLock, nullptr);
    pthread_rwlock_init(&m_sNodeArrayLock, nullptr);
}

CTree::CTree()
    : m_iUsedNodeNum(0), m_iMaxNodeNum(0), m_iLeafNum(0), m_iAddedNodeNum(0), m_iTakenNodeNum(0),
      m_pNode(nullptr), m_iRoot(NONE), m_dUpperBound(NO_BOUND), m_iWorkerNum(0), m_pMemMutex(nullptr),
      m_dLowerBound(NO_BOUND), m_lBufferCap(0), m_piBuffer(nullptr), m_iFreeNode(NONE), m_lBufferLen(0),
      m_pMip(nullptr), m_pLogStream(nullptr), m_lInfoTime(0), m_iInfoCount(0), m_bPrintInfo(false),
      m_iBufferReallocNum(0), m_iNodeReallocNum(0), m_aOpenLeaves(0), m_aBusyNodes(0) {
    for (double& b : m_dThreadBound) b = NO_BOUND;
    initLocks();
}

CTree::CTree(int nodes, int bufferLen, std::ostream* log) : CTree() {
    // The delegated constructor has run, so the destructor frees whatever was allocated when an
    // allocation below fails.
    m_iMaxNodeNum = nodes > 0 ? nodes : 1;
    m_lBufferCap = bufferLen > 0 ? static_cast<std::uint64_t>(bufferLen) : 0;
    m_pLogStream = log;
    allocMemForBuffer();
    allocMemForNodes();
    reset();
    m_pMemMutex = nullptr;
    m_iWorkerNum = 0;
    m_iInfoCount = 0;
    m_iRoot = NONE;
}

CTree::~CTree() {
    pthread_rwlock_destroy(&m_sTreeLock);
    pthread_rwlock_destroy(&m_sNodeArrayLock);
    delete[] m_piBuffer;
    delete[] m_pNode;
}

int CTree::estimateMemSize(int nodes, int rows, int maxRows, int cols, int maxCols, int intVars) {
    (void)cols;
    const long long perNode = (static_cast<long long>(maxRows) - rows) + maxCols + 2LL * intVars;
    // Both factors lie within about 2^33 in magnitude, so the product fits in 64 bits.
    const long long product = static_cast<long long>(nodes) * perNode;
    if (product < 1 || product > MAX_ESTIMATE) return MAX_ESTIMATE;
    return static_cast<int>(product);
}

void CTree::setThreads(int t) {
    if (t < 0) t = 0;
    if (t > THREAD_CAP) t = THREAD_CAP;
    m_iWorkerNum = t;
    for (int k = 0; k < t; ++k) m_dThreadBound[k] = NO_BOUND;
}

void CTree::reset() {
    m_iRoot = NONE;
    m_iFreeNode = NONE;
    m_dUpperBound = NO_BOUND;
    m_dLowerBound = NO_BOUND;
    m_bPrintInfo = false;
    for (int i = 0; i < m_iUsedNodeNum; ++i) {
        m_pNode[i].m_iSplayParent = NONE;
        m_pNode[i].m_iParent = NONE;
        m_pNode[i].m_piData = nullptr; // the buffer is emptied below
    }
    m_iLeafNum = 0;
    m_iAddedNodeNum = 0;
    m_iTakenNodeNum = 0;
    m_iUsedNodeNum = 0;
    m_lBufferLen = 0;
    m_iBufferReallocNum = 0;
    m_iNodeReallocNum = 0;
    for (double& b : m_dThreadBound) b = NO_BOUND;
    publishLeaves(0);
}

void CTree::checkSlot(int node, const char* where) const {
    if (node >= 0 && node < m_iUsedNodeNum) return;
    char text[160];
    std::snprintf(text, sizeof text, "%s: node %d is not a used slot", where, node);
    throw new CDataException(text);
}

// ---- node array ------------------------------------------------------------------------------

void CTree::allocMemForNodes() {
    CNode* nodes = allocOrThrow<CNode>(static_cast<std::uint64_t>(m_iMaxNodeNum), kAllocNodesText);
    delete[] m_pNode;
    m_pNode = nodes;
}

void CTree::reallocMemForNodes() {
    WriteGuard arrayGuard(&m_sNodeArrayLock, LockWaitKind::TREE);
    const int factor = m_iNodeReallocNum == 0 ? kNodeGrowthFirst
                       : m_iNodeReallocNum == 1 ? kNodeGrowthSecond
                                                : kNodeGrowthLater;
    long long newCap = static_cast<long long>(m_iMaxNodeNum) * factor;
    if (newCap > INT_MAX) newCap = INT_MAX; // slots are ints
    if (newCap < 1) newCap = 1;             // a tree made empty for reading an image
    if (newCap <= m_iMaxNodeNum) {
        char msg[256];
        zorva::throwMemoryError(msg, kReallocNodesText, "node array at the int range");
    }
    ++m_iNodeReallocNum;
    CNode* nodes = nullptr;
    {
        MutexGuard memGuard(m_pMemMutex);
        if (m_pLogStream) {
            *m_pLogStream << "Tree: Reallocate memory for nodes; old size " << m_iMaxNodeNum << ", new size "
                          << newCap << std::endl;
        }
        nodes = allocOrThrow<CNode>(static_cast<std::uint64_t>(newCap), kReallocNodesText);
        // Records above m_iUsedNodeNum keep the constructor's values: parent and splay parent -1.
        for (int i = 0; i < m_iUsedNodeNum; ++i) nodes[i] = m_pNode[i];
        delete[] m_pNode;
    }
    m_pNode = nodes;
    m_iMaxNodeNum = static_cast<int>(newCap);
}

// ---- node-data buffer ---------------------------------------------------------------------------

void CTree::allocMemForBuffer() {
    int* buffer = allocOrThrow<int>(m_lBufferCap, kAllocBufferText);
    delete[] m_piBuffer;
    m_piBuffer = buffer;
}

std::uint64_t CTree::compactInto(int* target) {
    std::uint64_t read = 0, write = 0;
    while (read < m_lBufferLen) {
        const std::uint64_t len = static_cast<std::uint64_t>(m_piBuffer[read]) + kBlockHeader;
        const int slot = m_piBuffer[read + 1];
        if (slot != DEAD_BLOCK) {
            // Forward copy: when target is the buffer itself, write <= read, and memmove handles
            // the overlap.
            if (target != m_piBuffer || write != read)
                std::memmove(target + write, m_piBuffer + read, len * sizeof(int));
            m_pNode[slot].m_piData = target + write + kBlockHeader;
            write += len;
        }
        read += len;
    }
    return write;
}

void CTree::defragment() {
    if (m_piBuffer) m_lBufferLen = compactInto(m_piBuffer);
}

void CTree::reallocMemForBuffer(std::uint64_t need) {
    ++m_iBufferReallocNum;
    const std::uint64_t factor = m_iBufferReallocNum <= kBufferEarlyGrowths ? kBufferGrowthEarly : kBufferGrowthLater;
    const std::uint64_t newCap = need <= CTree::MAX_BUFFER_INTS ? factor * need : CTree::MAX_BUFFER_INTS + 1;
    int* buffer = nullptr;
    std::uint64_t len = 0;
    {
        MutexGuard memGuard(m_pMemMutex);
        if (m_pLogStream) {
            *m_pLogStream << "Tree: Reallocate memory for buffer; old size " << m_lBufferCap << ", new size "
                          << newCap << std::endl;
        }
        buffer = allocOrThrow<int>(newCap, kReallocBufferText);
        len = compactInto(buffer);
        delete[] m_piBuffer;
    }
    m_piBuffer = buffer;
    m_lBufferLen = len;
    m_lBufferCap = newCap;
}

int* CTree::getMemBlock(int node, int len) {
    const std::uint64_t blockLen = static_cast<std::uint64_t>(len) + kBlockHeader;
    if (m_lBufferLen + blockLen >= m_lBufferCap) {
        defragment();
        const std::uint64_t need = m_lBufferLen + blockLen;
        if (4 * need >= 3 * m_lBufferCap) reallocMemForBuffer(need);
    }
    int* block = m_piBuffer + m_lBufferLen;
    block[0] = len;
    block[1] = node;
    m_lBufferLen += blockLen;
    return block + kBlockHeader;
}
