// CTree and CNode: the binary image of the tree in the state file.
//
// Layout (host order, no padding, every field copied with memcpy):
//   header (IMAGE_HEADER_BYTES): used slots U (int), node capacity (int), buffer capacity
//     (uint64), free-list head (int), buffer length (uint64);
//   U entries: slot index (int), then the node record of CNode::serialize (IMAGE_BYTES): height,
//     columns, rows, basis length, data length, parent, splay parent, left, right (ints), bound
//     (double);
//   the buffer length ints of the compacted buffer: blocks [L][slot][L words].
// Reading collects and checks the whole image (counts, ranges, the free list, the blocks, the
// splay links, the parent chains and the heights along them, finite bounds of the open leaves)
// before it allocates the arrays and installs anything, so a damaged image throws CDataException
// and leaves the tree as it was. The splay root and the leaf count are recovered
// from the image; the keys of the nodes are not in it and become 0.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <istream>
#include <memory>
#include <new>
#include <ostream>
#include <vector>

#include "alloc.h"
#include "except.h"
#include "tree.h"

namespace {

// Number of node fields of the record and bytes of the slot index before it.
constexpr int kNodeIntFields = 9;
constexpr int kIndexBytes = 4;
// Ints read from the stream at a time, so that a short stream fails before a large allocation.
constexpr std::uint64_t kReadChunk = std::uint64_t(1) << 18;

template <class T>
void put(char*& p, T v) {
    std::memcpy(p, &v, sizeof v);
    p += sizeof v;
}

template <class T>
T take(const char*& p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
}

[[noreturn]] void damaged(const char* why) {
    char text[160];
    std::snprintf(text, sizeof text, "CTree::serialize(): damaged image (%s)", why);
    throw new CDataException(text);
}

void readExactly(std::iostream& stream, char* to, std::streamsize bytes) {
    stream.read(to, bytes);
    if (!stream || stream.gcount() != bytes) throw new CDataException("CTree::serialize(): image truncated");
}

} // namespace

void CNode::serialize(std::iostream& stream, bool write) {
    char rec[IMAGE_BYTES];
    int* const fields[kNodeIntFields] = {&m_iNodeHeight, &m_iColNum,       &m_iRowNum, &m_iBasisLen, &m_iDataLen,
                                         &m_iParent,     &m_iSplayParent, &m_iLeft,   &m_iRight};
    if (write) {
        char* p = rec;
        for (int* f : fields) put(p, *f);
        put(p, m_dBound);
        stream.write(rec, IMAGE_BYTES);
        return;
    }
    stream.read(rec, IMAGE_BYTES);
    const char* p = rec;
    for (int* f : fields) *f = take<int>(p);
    m_dBound = take<double>(p);
}

void CTree::serialize(std::iostream& stream, bool write) {
    if (write) {
        defragment();
        char head[IMAGE_HEADER_BYTES];
        char* p = head;
        put(p, m_iUsedNodeNum);
        put(p, m_iMaxNodeNum);
        put(p, m_lBufferCap);
        put(p, m_iFreeNode);
        put(p, m_lBufferLen);
        stream.write(head, IMAGE_HEADER_BYTES);
        for (int i = 0; i < m_iUsedNodeNum; ++i) {
            char idx[kIndexBytes];
            char* q = idx;
            put(q, i);
            stream.write(idx, kIndexBytes);
            m_pNode[i].serialize(stream, true);
        }
        if (m_lBufferLen > 0)
            stream.write(reinterpret_cast<const char*>(m_piBuffer),
                         static_cast<std::streamsize>(m_lBufferLen * sizeof(int)));
        return;
    }

    // ---- header ----
    char head[IMAGE_HEADER_BYTES];
    readExactly(stream, head, IMAGE_HEADER_BYTES);
    const char* p = head;
    const int used = take<int>(p);
    const int maxNodes = take<int>(p);
    const std::uint64_t bufferCap = take<std::uint64_t>(p);
    const int freeHead = take<int>(p);
    const std::uint64_t bufferLen = take<std::uint64_t>(p);
    if (used < 0 || maxNodes < 1 || used > maxNodes) damaged("node counts");
    if (bufferLen > bufferCap || bufferCap > MAX_BUFFER_INTS) damaged("buffer sizes");
    if (freeHead < NONE || freeHead >= used) damaged("free-list head");

    // ---- node entries ----
    std::vector<CNode> nodes;
    std::vector<char> seen;
    while (static_cast<int>(nodes.size()) < used) {
        char idx[kIndexBytes];
        readExactly(stream, idx, kIndexBytes);
        const char* q = idx;
        const int i = take<int>(q);
        if (i < 0 || i >= used) damaged("slot index");
        CNode n;
        n.serialize(stream, false);
        if (!stream) throw new CDataException("CTree::serialize(): image truncated");
        n.m_iKey = 0;
        if (nodes.size() <= static_cast<size_t>(i)) {
            nodes.resize(static_cast<size_t>(i) + 1);
            seen.resize(static_cast<size_t>(i) + 1, 0);
        }
        if (seen[static_cast<size_t>(i)]) damaged("slot written twice");
        seen[static_cast<size_t>(i)] = 1;
        nodes[static_cast<size_t>(i)] = n;
    }
    // used entries with distinct indices below used: every slot is present exactly once.

    // ---- node fields ----
    auto inRange = [used](int v) { return v >= NONE && v < used; };
    for (const CNode& n : nodes) {
        if (!inRange(n.m_iParent) || !inRange(n.m_iSplayParent)) damaged("node link");
        if (n.m_iBasisLen < 0 || n.m_iDataLen < n.m_iBasisLen) damaged("block lengths");
        if (n.m_iSplayParent != NONE) {
            if (!inRange(n.m_iLeft) || !inRange(n.m_iRight) || n.m_iParent == NONE) damaged("splay link");
            // An open leaf is handed out by its bound: one outside the finite range would be
            // dropped by any cut-off or taken before every other leaf.
            if (!(n.m_dBound > NO_BOUND && n.m_dBound < -NO_BOUND)) damaged("bound of an open leaf");
        } else if (n.m_iLeft < 0 || (n.m_iRight != 0 && n.m_iRight != 1)) {
            damaged("child count");
        }
    }

    // ---- free list ----
    std::vector<char> onFreeList(static_cast<size_t>(used), 0);
    {
        int count = 0;
        for (int f = freeHead; f != NONE; f = nodes[static_cast<size_t>(f)].m_iRowNum) {
            if (f < 0 || f >= used || onFreeList[static_cast<size_t>(f)] || ++count > used) damaged("free list");
            if (nodes[static_cast<size_t>(f)].m_iSplayParent != NONE) damaged("free slot in the splay tree");
            onFreeList[static_cast<size_t>(f)] = 1;
        }
    }
    auto isLive = [&](int i) {
        return !onFreeList[static_cast<size_t>(i)] && nodes[static_cast<size_t>(i)].m_iParent != NONE;
    };

    // ---- parent chains: every live node reaches slot 0 through live nodes, child counts agree ----
    {
        if (used > 0 && isLive(0) && nodes[0].m_iParent != 0) damaged("root parent");
        std::vector<int> children(static_cast<size_t>(used), 0);
        std::vector<char> state(static_cast<size_t>(used), 0); // 0 unknown, 1 on the current walk, 2 reaches 0
        if (used > 0) state[0] = 2;
        for (int i = 0; i < used; ++i) {
            if (!isLive(i)) continue;
            if (i != 0) {
                const int par = nodes[static_cast<size_t>(i)].m_iParent;
                if (!isLive(par)) damaged("parent not live");
                ++children[static_cast<size_t>(par)];
            }
            int b = i;
            while (state[static_cast<size_t>(b)] == 0) {
                state[static_cast<size_t>(b)] = 1;
                b = nodes[static_cast<size_t>(b)].m_iParent;
                if (b < 0 || !isLive(b)) damaged("parent chain");
            }
            if (state[static_cast<size_t>(b)] == 1) damaged("parent cycle");
            for (b = i; state[static_cast<size_t>(b)] == 1; b = nodes[static_cast<size_t>(b)].m_iParent)
                state[static_cast<size_t>(b)] = 2;
        }
        // Heights: the root is at 0 and a node lies deeper than its parent (the sign only tells
        // whether the node has local rows); a height without absolute value is no height.
        for (int i = 0; i < used; ++i) {
            if (!isLive(i)) continue;
            const int h = nodes[static_cast<size_t>(i)].m_iNodeHeight;
            if (h < -MAX_NODE_HEIGHT || h > MAX_NODE_HEIGHT) damaged("node height");
            if (i == 0) {
                if (h != 0) damaged("root height");
            } else if (std::abs(h) <= std::abs(nodes[static_cast<size_t>(nodes[static_cast<size_t>(i)].m_iParent)].m_iNodeHeight)) {
                damaged("node height");
            }
        }
        for (int i = 0; i < used; ++i) {
            const CNode& n = nodes[static_cast<size_t>(i)];
            if (isLive(i) && n.m_iSplayParent == NONE && n.m_iLeft != children[static_cast<size_t>(i)])
                damaged("child count");
            if (n.m_iSplayParent != NONE && children[static_cast<size_t>(i)] != 0) damaged("open leaf with children");
        }
    }

    // ---- splay tree: one root, consistent links, every open leaf reachable from the root ----
    int root = NONE, leaves = 0;
    for (int i = 0; i < used; ++i) {
        const CNode& n = nodes[static_cast<size_t>(i)];
        if (n.m_iSplayParent == NONE) continue;
        ++leaves;
        if (n.m_iSplayParent == i) {
            if (root != NONE) damaged("two splay roots");
            root = i;
        } else {
            const CNode& sp = nodes[static_cast<size_t>(n.m_iSplayParent)];
            if (sp.m_iSplayParent == NONE || (sp.m_iLeft != i && sp.m_iRight != i)) damaged("splay link");
        }
        for (int c : {n.m_iLeft, n.m_iRight})
            if (c != NONE && (c == i || nodes[static_cast<size_t>(c)].m_iSplayParent != i)) damaged("splay link");
    }
    if (leaves > 0) {
        if (root == NONE) damaged("no splay root");
        int reached = 0;
        std::vector<int> stack(1, root);
        while (!stack.empty()) {
            const CNode& n = nodes[static_cast<size_t>(stack.back())];
            stack.pop_back();
            if (++reached > leaves) damaged("splay cycle");
            if (n.m_iLeft != NONE) stack.push_back(n.m_iLeft);
            if (n.m_iRight != NONE) stack.push_back(n.m_iRight);
        }
        if (reached != leaves) damaged("splay tree not connected");
    }

    // ---- buffer ----
    std::vector<int> buffer;
    while (buffer.size() < bufferLen) {
        const std::uint64_t want = std::min<std::uint64_t>(kReadChunk, bufferLen - buffer.size());
        const size_t at = buffer.size();
        buffer.resize(at + static_cast<size_t>(want));
        readExactly(stream, reinterpret_cast<char*>(buffer.data() + at),
                    static_cast<std::streamsize>(want * sizeof(int)));
    }
    std::vector<std::uint64_t> blockAt(static_cast<size_t>(used), 0); // data position + 1, 0 none
    for (std::uint64_t pos = 0; pos < bufferLen;) {
        if (pos + 2 > bufferLen) damaged("block header");
        const int len = buffer[static_cast<size_t>(pos)];
        const int slot = buffer[static_cast<size_t>(pos) + 1];
        if (len < 0 || pos + 2 + static_cast<std::uint64_t>(len) > bufferLen) damaged("block length");
        if (slot < 0 || slot >= used || blockAt[static_cast<size_t>(slot)] != 0) damaged("block slot");
        const CNode& n = nodes[static_cast<size_t>(slot)];
        if (n.m_iDataLen != len || !isLive(slot)) damaged("block of a node");
        blockAt[static_cast<size_t>(slot)] = pos + 3;
        pos += 2 + static_cast<std::uint64_t>(len);
    }

    // ---- install ----
    std::unique_ptr<CNode[]> nodeArray;
    std::unique_ptr<int[]> bufferArray;
    char msg[256];
    try {
        nodeArray.reset(new CNode[static_cast<size_t>(maxNodes)]);
    } catch (const std::bad_alloc& e) {
        zorva::throwMemoryError(msg, "CTree::allocMemForNodes: ", e.what());
    }
    try {
        bufferArray.reset(new int[bufferCap > 0 ? static_cast<size_t>(bufferCap) : 1]);
    } catch (const std::bad_alloc& e) {
        zorva::throwMemoryError(msg, "CTree::allocMemForBuffer: ", e.what());
    }
    if (bufferLen > 0) std::memcpy(bufferArray.get(), buffer.data(), static_cast<size_t>(bufferLen) * sizeof(int));
    for (int i = 0; i < used; ++i) {
        nodeArray[static_cast<size_t>(i)] = nodes[static_cast<size_t>(i)];
        const std::uint64_t at = blockAt[static_cast<size_t>(i)];
        nodeArray[static_cast<size_t>(i)].m_piData = at ? bufferArray.get() + (at - 1) : nullptr;
    }
    delete[] m_pNode;
    delete[] m_piBuffer;
    m_pNode = nodeArray.release();
    m_piBuffer = bufferArray.release();
    m_iUsedNodeNum = used;
    m_iMaxNodeNum = maxNodes;
    m_lBufferCap = bufferCap;
    m_lBufferLen = bufferLen;
    m_iFreeNode = freeHead;
    m_iRoot = root;
    m_iLeafNum = leaves;
    publishLeaves(0);
}
