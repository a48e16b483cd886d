// CTree: the life of the nodes (handing out, storing, taking, finishing and freeing), the cut-off,
// the progress line and the readers.
//
// Public operations take m_sTreeLock themselves (writer for every change, reader for the getters);
// delLeaf, releaseBlock and mipInfo run under the writer lock of their caller. inSubTree takes only
// the node-array read lock, so that pool separation may call it while another thread holds the tree
// lock, and none at all in a search of one thread. mayHaveLeaf reads the copies of the leaf
// and busy counts that publishLeaves stores: a fall in the leaf count or a rise in the busy count
// may be published late (the copies then only send an idle thread to getMaxCostLeaf once more),
// while a rise in the leaf count or a fall in the busy count is published before the write lock
// is given up. Slots passed in by callers are range checked (CDataException) before anything changes.
#include "tree.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "except.h"
#include "misc.h"
#include "mipLocks.h"

int CTree::getFreeNode(int parent, int& height) {
    WriteGuard guard(&m_sTreeLock, LockWaitKind::TREE);
    if (parent >= 0) checkSlot(parent, "CTree::getFreeNode");
    int node;
    if (m_iFreeNode >= 0) {
        node = m_iFreeNode;
        m_iFreeNode = m_pNode[node].m_iRowNum;
    } else {
        if (m_iUsedNodeNum == m_iMaxNodeNum) reallocMemForNodes();
        node = m_iUsedNodeNum++;
    }
    // A handed-out slot has no children, is not in process and has no block (a slot below the
    // high-water mark may still carry the fields of a node from before the last reset).
    CNode& n = m_pNode[node];
    n.m_iSplayParent = NONE;
    n.m_iLeft = 0;
    n.m_iRight = 0;
    n.m_piData = nullptr;
    n.m_iParent = parent;
    n.m_iNodeHeight = parent < 0 ? 0 : std::min(std::abs(m_pNode[parent].m_iNodeHeight) + 1, MAX_NODE_HEIGHT);
    height = n.m_iNodeHeight;
    return node;
}

void CTree::freeEmptyNode(int node) {
    WriteGuard guard(&m_sTreeLock, LockWaitKind::TREE);
    checkSlot(node, "CTree::freeEmptyNode");
    // The slot keeps the parent that getFreeNode gave it; only the free list links it.
    m_pNode[node].m_iRowNum = m_iFreeNode;
    m_iFreeNode = node;
}

bool CTree::addNode(CMIP* mip, int node, int parent, int colNum, int rowNum, double bound, int key, int basisLen,
                    int* basis, int extraRowNum, int* extraRowHandles, int extraColNum, int* extraColHandles,
                    int dataLen, int* data, bool localRows) {
    WriteGuard guard(&m_sTreeLock, LockWaitKind::TREE);
    checkSlot(node, "CTree::addNode");
    if (parent >= 0) checkSlot(parent, "CTree::addNode");
    if (basisLen < 0 || extraRowNum < 0 || extraColNum < 0 || dataLen < 0)
        throw new CDataException("CTree::addNode: negative block length");
    const long long blockLen = static_cast<long long>(basisLen) + extraRowNum + extraColNum + dataLen;
    if (blockLen > INT_MAX) throw new CDataException("CTree::addNode: block beyond the int range");
    if (bound + BOUND_TOL <= m_dLowerBound) return false;

    // Reserve the block first: a failed growth then leaves the tree unchanged.
    int* block = blockLen > 0 ? getMemBlock(node, static_cast<int>(blockLen)) : nullptr;

    if (m_iAddedNodeNum < INT_MAX) ++m_iAddedNodeNum;
    if (bound > m_dUpperBound) m_dUpperBound = bound;
    CNode& n = m_pNode[node];
    n.m_piData = block;
    if (!localRows) n.m_iNodeHeight = -std::abs(n.m_iNodeHeight);
    int effParent = 0;
    if (parent >= 0) {
        effParent = m_pNode[parent].m_iNodeHeight < 0 ? m_pNode[parent].m_iParent : parent;
        ++m_pNode[effParent].m_iLeft;
    }
    n.m_iRowNum = rowNum;
    n.m_iParent = effParent;
    n.m_iBasisLen = basisLen;
    n.m_iKey = key;
    n.m_iColNum = colNum;
    n.m_iDataLen = static_cast<int>(blockLen);
    n.m_dBound = bound;
    ST_insert(node);
    publishLeaves(m_aBusyNodes.load(std::memory_order_relaxed));
    if (block) {
        int* p = block;
        const struct {
            int len;
            const int* src;
        } parts[] = {{basisLen, basis}, {extraRowNum, extraRowHandles}, {extraColNum, extraColHandles}, {dataLen, data}};
        for (const auto& part : parts) {
            if (part.len > 0) {
                if (part.src)
                    std::memcpy(p, part.src, static_cast<size_t>(part.len) * sizeof(int));
                else
                    std::memset(p, 0, static_cast<size_t>(part.len) * sizeof(int));
            }
            p += part.len;
        }
    }
    if (m_bPrintInfo) {
        const long long t = MISC::getTimeInSec() - m_lInfoTime;
        if (t != 0 && (m_iAddedNodeNum % INFO_NODE_STEP == 0 || t > INFO_MAX_SECONDS)) mipInfo(mip);
    }
    return true;
}

int CTree::getMaxCostLeaf(int thread, int& height) {
    if (thread < 0 || thread >= THREAD_CAP) throw new CDataException("CTree::getMaxCostLeaf: thread index out of range");
    WriteGuard guard(&m_sTreeLock, LockWaitKind::TREE);
    const int x = ST_delMax();
    if (x < 0) {
        height = 0;
        return m_iMaxNodeNum > 0 && m_pNode[0].m_iParent >= 0 ? NO_LEAF_YET : SEARCH_FINISHED;
    }
    CNode& n = m_pNode[x];
    n.m_iRight = 1;
    publishLeaves(m_aBusyNodes.load(std::memory_order_relaxed) + 1);
    height = std::abs(n.m_iNodeHeight);
    m_dThreadBound[thread] = n.m_dBound;
    double upper = n.m_dBound;
    for (int k = 0; k < m_iWorkerNum; ++k)
        if (m_dThreadBound[k] > upper) upper = m_dThreadBound[k];
    m_dUpperBound = upper;
    if (m_iTakenNodeNum < INT_MAX) ++m_iTakenNodeNum;
    return x;
}

void CTree::freeNode(CMIP* mip, int node, double& lowerBound) {
    WriteGuard guard(&m_sTreeLock, LockWaitKind::TREE);
    checkSlot(node, "CTree::freeNode");
    CNode& n = m_pNode[node];
    if (n.m_iSplayParent != NONE || n.m_iParent == NONE)
        throw new CDataException("CTree::freeNode: the node is not in process");
    m_pMip = mip;
    // The count of nodes in process goes down before any call-back can throw: a copy that stays
    // too high could keep idle threads from asking for the end of the search.
    if (n.m_iRight == 1) publishLeaves(m_aBusyNodes.load(std::memory_order_relaxed) - 1);
    n.m_iRight = 0;
    if (n.m_iLeft == 0)
        delLeaf(node);
    else
        releaseBlock(node);
    double upper = NO_BOUND;
    for (int k = 0; k < m_iWorkerNum; ++k)
        if (m_dThreadBound[k] > upper) upper = m_dThreadBound[k];
    m_dUpperBound = upper;
    lowerBound = m_dLowerBound;
}

void CTree::releaseBlock(int node) {
    CNode& n = m_pNode[node];
    if (!n.m_piData) return;
    callReleaseNode(m_pMip, node);
    n.m_piData[-1] = DEAD_BLOCK;
    n.m_piData = nullptr;
}

void CTree::delLeaf(int node) {
    // A node is freed when it is outside the splay tree, has no children and is not in process;
    // every call site has taken the starting node out of the splay tree already.
    for (;;) {
        CNode& n = m_pNode[node];
        if (n.m_iSplayParent != NONE || n.m_iLeft != 0 || n.m_iRight != 0) return;
        releaseBlock(node);
        callDelNodeLocals(m_pMip, node);
        n.m_iRowNum = m_iFreeNode;
        m_iFreeNode = node;
        const int p = n.m_iParent;
        n.m_iParent = NONE;
        if (node == 0 || p < 0) return;
        --m_pNode[p].m_iLeft;
        node = p;
    }
}

void CTree::setLowerBound(CMIP* mip, double value, bool print) {
    WriteGuard guard(&m_sTreeLock, LockWaitKind::TREE);
    if (!(value > m_dLowerBound)) return;
    m_pMip = mip;
    m_dLowerBound = value;
    ST_delLesserThan(value);
    publishLeaves(m_aBusyNodes.load(std::memory_order_relaxed));
    if (print) mipInfo(mip);
}

void CTree::publishLeaves(int busy) {
    m_aOpenLeaves.store(m_iLeafNum, std::memory_order_release);
    m_aBusyNodes.store(busy, std::memory_order_release);
}

void CTree::mipInfo(CMIP* mip) {
    callMipInfo(mip, m_iAddedNodeNum, m_iLeafNum, m_dUpperBound, m_iInfoCount == 0);
    m_lInfoTime = MISC::getTimeInSec();
    m_iInfoCount = (m_iInfoCount + 1) % INFO_HEADER_PERIOD;
}

// ---- readers ---------------------------------------------------------------------------------

int CTree::getNodeHeight(int node) {
    ReadGuard guard(&m_sTreeLock, LockWaitKind::TREE);
    checkSlot(node, "CTree::getNodeHeight");
    return std::abs(m_pNode[node].m_iNodeHeight);
}

void CTree::getNodeHandles(int node, int& rowNum, int& colNum, int*& rowHandles, int*& colHandles) {
    checkSlot(node, "CTree::getNodeHandles");
    const CNode& n = m_pNode[node];
    rowNum = n.m_iRowNum - rowNum;
    colNum = n.m_iColNum - colNum;
    if (n.m_piData) {
        rowHandles = n.m_piData + n.m_iBasisLen;
        colHandles = rowHandles + rowNum;
    } else {
        rowHandles = nullptr;
        colHandles = nullptr;
    }
}

int* CTree::getNodeData(int node, int a, int b) {
    checkSlot(node, "CTree::getNodeData");
    const CNode& n = m_pNode[node];
    return n.m_piData ? n.m_piData + n.m_iBasisLen + a + b : nullptr;
}

CNode* CTree::getRoot() {
    ReadGuard guard(&m_sTreeLock, LockWaitKind::TREE);
    return m_iMaxNodeNum > 0 && m_pNode[0].m_iParent != NONE ? &m_pNode[0] : nullptr;
}

bool CTree::inSubTree(int a, int b) {
    if (b == a) return true;
    if (m_iWorkerNum != 1) {
        // Other search threads take leaves, free slots and change the heights of open nodes under
        // the tree lock at any time, so only the chain above b, which no other thread changes while
        // b is being processed, is read here; the lock guards against a growth of the node array.
        ReadGuard guard(&m_sNodeArrayLock, LockWaitKind::TREE);
        while (b != 0) {
            if (b < 0 || b >= m_iMaxNodeNum) return false;
            b = m_pNode[b].m_iParent;
            if (b == a) return true;
        }
        return false;
    }
    // With a single search thread the caller is the only one that changes the tree or grows its
    // node array, and never during this call, so the fields of a may be read too.
    if (a < 0 || a >= m_iMaxNodeNum) return false;
    // Every node above b has been taken from the tree: an open leaf (in the splay tree) or a free
    // slot (parent -1) lies above no node, and most owners of local rows are such leaves.
    const CNode& na = m_pNode[a];
    if (na.m_iSplayParent != NONE || na.m_iParent == NONE) return false;
    // The absolute heights fall strictly along a chain of parent links (a child is one deeper than
    // the node it was branched from, and a transparent parent is skipped for one still higher up),
    // so the walk ends as soon as it reaches the height of a without meeting it: a lies on the
    // chain only at a height above the current node. A chain that reaches a free slot (parent -1)
    // or leaves the array ends the walk too: a node that is no longer linked lies in no subtree
    // but its own.
    const int ha = std::abs(na.m_iNodeHeight);
    while (b != 0) {
        if (b < 0 || b >= m_iMaxNodeNum) return false;
        if (std::abs(m_pNode[b].m_iNodeHeight) <= ha) return false;
        b = m_pNode[b].m_iParent;
        if (b == a) return true;
    }
    return false;
}

double CTree::getUpperBound() {
    ReadGuard guard(&m_sTreeLock, LockWaitKind::TREE);
    return m_dUpperBound;
}

int CTree::getNumberOfNodes() {
    ReadGuard guard(&m_sTreeLock, LockWaitKind::TREE);
    return m_iAddedNodeNum;
}

int CTree::getNumberOfLeaves() {
    ReadGuard guard(&m_sTreeLock, LockWaitKind::TREE);
    return m_iLeafNum;
}

void CTree::lockNode() { readLockTimed(&m_sTreeLock, LockWaitKind::TREE); }

void CTree::unlockNode() { pthread_rwlock_unlock(&m_sTreeLock); }

bool CTree::isLeaf(const CNode* node) {
    return node->m_iSplayParent != NONE || (node->m_iLeft == 0 && node->m_iRight == 0);
}
