// CTree: the splay tree of the open leaves (compareKeys and the ST_ family).
//
// The tree lives in the node records: m_iSplayParent (the root is its own parent, -1 outside the
// tree), m_iLeft and m_iRight (children, -1 none). A node that leaves the splay tree gets splay
// parent -1 and both links 0, which is their second meaning (no children, not in process).
// m_iRoot names the splay root (-1 empty) and m_iLeafNum counts the nodes in the tree. Every
// operation here runs under the tree write lock of its caller and allocates nothing.
#include "tree.h"

#include <cstdlib>

int CTree::compareKeys(int a, int b) const {
    const CNode& na = m_pNode[a];
    const CNode& nb = m_pNode[b];
    const double d = na.m_dBound - nb.m_dBound;
    if (d > BOUND_TOL) return 1;
    if (d < -BOUND_TOL) return -1;
    // Keys are compared by sign rather than by difference, which could overflow.
    if (na.m_iKey != nb.m_iKey) return na.m_iKey > nb.m_iKey ? 1 : -1;
    return std::abs(nb.m_iNodeHeight) - std::abs(na.m_iNodeHeight);
}

// One rotation that lifts x above its parent p; x takes p's place under p's parent (or becomes
// its own parent when p was the root).
static void rotateUp(CNode* nodes, int x) {
    CNode& nx = nodes[x];
    const int p = nx.m_iSplayParent;
    CNode& np = nodes[p];
    const int g = np.m_iSplayParent;
    if (np.m_iLeft == x) {
        np.m_iLeft = nx.m_iRight;
        if (nx.m_iRight >= 0) nodes[nx.m_iRight].m_iSplayParent = p;
        nx.m_iRight = p;
    } else {
        np.m_iRight = nx.m_iLeft;
        if (nx.m_iLeft >= 0) nodes[nx.m_iLeft].m_iSplayParent = p;
        nx.m_iLeft = p;
    }
    np.m_iSplayParent = x;
    if (g == p) {
        nx.m_iSplayParent = x;
    } else {
        nx.m_iSplayParent = g;
        if (nodes[g].m_iLeft == p)
            nodes[g].m_iLeft = x;
        else
            nodes[g].m_iRight = x;
    }
}

void CTree::ST_splay(int x) {
    CNode* nodes = m_pNode;
    while (nodes[x].m_iSplayParent != x) {
        const int p = nodes[x].m_iSplayParent;
        const int g = nodes[p].m_iSplayParent;
        if (g == p) { // p is the root: zig
            rotateUp(nodes, x);
            break;
        }
        const bool xLeft = nodes[p].m_iLeft == x;
        const bool pLeft = nodes[g].m_iLeft == p;
        if (xLeft == pLeft) { // zig-zig: rotate at the grandparent first
            rotateUp(nodes, p);
            rotateUp(nodes, x);
        } else { // zig-zag
            rotateUp(nodes, x);
            rotateUp(nodes, x);
        }
    }
}

void CTree::ST_insert(int x) {
    CNode* nodes = m_pNode;
    nodes[x].m_iLeft = NONE;
    nodes[x].m_iRight = NONE;
    if (m_iRoot < 0) {
        nodes[x].m_iSplayParent = x;
    } else {
        int y = m_iRoot;
        for (;;) {
            const bool right = compareKeys(x, y) > 0;
            const int next = right ? nodes[y].m_iRight : nodes[y].m_iLeft;
            if (next < 0) {
                if (right)
                    nodes[y].m_iRight = x;
                else
                    nodes[y].m_iLeft = x;
                nodes[x].m_iSplayParent = y;
                break;
            }
            y = next;
        }
        ST_splay(x);
    }
    m_iRoot = x;
    ++m_iLeafNum;
}

// Exchanges the places in the splay tree of x and its predecessor q (the rightmost node of x's
// left subtree), so that x ends with at most one child.
static void swapWithPredecessor(CNode* nodes, int x, int& root) {
    int q = nodes[x].m_iLeft;
    while (nodes[q].m_iRight >= 0) q = nodes[q].m_iRight;
    CNode& nx = nodes[x];
    CNode& nq = nodes[q];
    const int xp = nx.m_iSplayParent, xl = nx.m_iLeft, xr = nx.m_iRight;
    const int qp = nq.m_iSplayParent, ql = nq.m_iLeft;
    // q takes x's place above.
    if (xp == x) {
        nq.m_iSplayParent = q;
        root = q;
    } else {
        nq.m_iSplayParent = xp;
        if (nodes[xp].m_iLeft == x)
            nodes[xp].m_iLeft = q;
        else
            nodes[xp].m_iRight = q;
    }
    nq.m_iRight = xr;
    if (xr >= 0) nodes[xr].m_iSplayParent = q;
    // x takes q's place below (q has no right child).
    nx.m_iRight = CTree::NONE;
    nx.m_iLeft = ql;
    if (ql >= 0) nodes[ql].m_iSplayParent = x;
    if (xl == q) { // q was x's left child itself
        nq.m_iLeft = x;
        nx.m_iSplayParent = q;
    } else {
        nq.m_iLeft = xl;
        nodes[xl].m_iSplayParent = q;
        nx.m_iSplayParent = qp;
        nodes[qp].m_iRight = x;
    }
}

void CTree::ST_delete(int x, bool free) {
    CNode* nodes = m_pNode;
    if (nodes[x].m_iLeft >= 0 && nodes[x].m_iRight >= 0) swapWithPredecessor(nodes, x, m_iRoot);
    const int c = nodes[x].m_iLeft >= 0 ? nodes[x].m_iLeft : nodes[x].m_iRight;
    const int p = nodes[x].m_iSplayParent;
    const bool wasLeft = p != x && nodes[p].m_iLeft == x;
    nodes[x].m_iSplayParent = NONE;
    nodes[x].m_iLeft = 0;
    nodes[x].m_iRight = 0;
    if (free) delLeaf(x);
    if (p == x) {
        if (c >= 0) nodes[c].m_iSplayParent = c;
        m_iRoot = c;
    } else {
        if (wasLeft)
            nodes[p].m_iLeft = c;
        else
            nodes[p].m_iRight = c;
        if (c >= 0) nodes[c].m_iSplayParent = p;
        ST_splay(p);
        m_iRoot = p;
    }
    --m_iLeafNum;
}

int CTree::ST_delMax() {
    int x = m_iRoot;
    if (x < 0) return x;
    while (m_pNode[x].m_iRight >= 0) x = m_pNode[x].m_iRight;
    ST_delete(x, false);
    return x;
}

void CTree::ST_delSubTree(int r) {
    if (r < 0) return;
    CNode* nodes = m_pNode;
    nodes[r].m_iSplayParent = NONE;
    int x = r;
    while (x >= 0) {
        CNode& nx = nodes[x];
        if (nx.m_iLeft >= 0) {
            const int c = nx.m_iLeft;
            nx.m_iLeft = NONE;
            x = c;
        } else if (nx.m_iRight >= 0) {
            const int c = nx.m_iRight;
            nx.m_iRight = NONE;
            x = c;
        } else {
            const int up = nx.m_iSplayParent;
            nx.m_iSplayParent = NONE;
            nx.m_iLeft = 0;
            nx.m_iRight = 0;
            delLeaf(x);
            --m_iLeafNum;
            x = up;
        }
    }
}

void CTree::ST_delLesserThan(double v) {
    CNode* nodes = m_pNode;
    while (m_iRoot >= 0) {
        int x = m_iRoot;
        for (;;) {
            if (nodes[x].m_dBound < v) break;
            if (nodes[x].m_iLeft < 0) { // the smallest leaf lies at or above v: done
                ST_splay(x);
                m_iRoot = x;
                return;
            }
            x = nodes[x].m_iLeft;
        }
        const int left = nodes[x].m_iLeft;
        nodes[x].m_iLeft = NONE;
        ST_delSubTree(left);
        ST_delete(x, true);
    }
}
