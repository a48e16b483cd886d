// The individualisation-and-refinement search of CAUT (see aut.h for the contract).
//
// Items: columns 0..n-1, rows n..n+m-1, all in one order array; column cells stand before row
// cells and no cell ever mixes the two, so positions below n always hold columns. A cell is named
// by its start position; every cell keeps its items in increasing index order (an individualised
// item stands alone in a cell of its own). Every cell boundary carries the depth that made it
// (0 for the initial partition and its refinement), so a depth is restored by dropping the deeper
// boundaries and sorting the merged cells again; no partition is copied for backtracking.
//
// The search follows one reference path to a discrete leaf, then, from the deepest reference node
// up, tries the other elements of each reference node's target cell whose orbit (under the
// generators found so far, which all fix the path above that node) is new. Below such an element
// it looks for one node whose cell boundaries agree with the reference path at every depth and
// whose larger cells hold the same items as the reference's (a discrete leaf at the latest); the
// permutation it gives is kept when isAutomorphism accepts it.
#include "aut.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "alloc.h"
#include "cmip.h"
#include "except.h"
#include "misc.h"

namespace {

// Node visits between two looks at the clock, by the number of candidate items (and on problems
// with very many entries).
int timeCheckCadence(long long candidates, long long entries) {
    constexpr long long MANY_ENTRIES = 500000;
    if (entries > MANY_ENTRIES) return 10;
    if (candidates <= 1000) return 1024;
    if (candidates <= 5000) return 512;
    if (candidates <= 10000) return 256;
    if (candidates <= 20000) return 128;
    return 64;
}

// Splitter steps between two looks at the clock during the initial refinement.
constexpr int INIT_REFINE_CHECK_EVERY = 1000;

} // namespace

// ---------------------------------------------------------------------------------------
// Search memory
// ---------------------------------------------------------------------------------------

struct CAUT::Search {
    CAUT& aut;
    CMIP& mip;
    const int n, m, N;
    // Adjacency of the bipartite graph, each edge with the weight of its coefficient.
    std::vector<int> adjStart, adjItem;
    std::vector<std::uint64_t> adjW;
    // Current partition.
    std::vector<int> order, pos, cellOf, cellEnd, mark, splitParent;
    int cellNum = 0;
    // Boundaries made below depth 0, in the order they were made, with their depths.
    std::vector<int> created, createdDepth;
    // Refinement scratch.
    std::vector<std::uint64_t> deg;
    std::vector<char> touchedFlag, cellTouched, inQueue;
    std::vector<int> touched, touchedCells, queue;
    std::vector<std::pair<std::uint64_t, int>> sortBuf;
    // Reference path.
    std::vector<int> refMark, refOrder, refChoice, refCellNum;
    int leafDepth = 0;
    std::vector<CAutNode> nodes;
    std::vector<int> cursor;
    // Orbits of the generators found (union by rank, path halving).
    std::vector<int> parent, rank;
    // A generator is assembled here: [cycles] then (length, items) per cycle; a permutation of k
    // moved columns has at most k / 2 cycles, so 1 + n + n / 2 words always suffice.
    std::vector<int> genBuf, colPerm, rowPerm;
    std::vector<char> seen;
    // Clock.
    long long start = 0, limit = 0;
    int cadence = 1024, visits = 0;
    bool timedOut = false;

    Search(CAUT& a, CMIP& p)
        : aut(a), mip(p), n(a.m_iColNum), m(a.m_iRowNum), N(a.m_iColNum + a.m_iRowNum) {}

    void allocate();
    void buildAdjacency();
    bool timeUp() {
        if (++visits < cadence) return timedOut;
        visits = 0;
        if (MISC::getTimeInMlSec() - start >= limit) timedOut = true;
        return timedOut;
    }
    int find(int x) {
        while (parent[x] != x) {
            parent[x] = parent[parent[x]];
            x = parent[x];
        }
        return x;
    }
    void unite(int a, int b) {
        a = find(a);
        b = find(b);
        if (a == b) return;
        if (rank[a] < rank[b]) std::swap(a, b);
        parent[b] = a;
        if (rank[a] == rank[b]) ++rank[a];
    }

    void addBoundary(int p, int from, int depth) {
        mark[p] = depth;
        splitParent[p] = from;
        if (depth > 0) {
            created.push_back(p);
            createdDepth.push_back(depth);
        }
        ++cellNum;
    }
    void enqueue(int c) {
        if (!inQueue[c]) {
            inQueue[c] = 1;
            queue.push_back(c);
        }
    }
    void splitCell(int c, int depth);
    bool refine(int depth, bool timed);
    void individualize(int v, int depth);
    void restore(int depth);
    int firstNonSingleton() const {
        for (int p = 0; p < N; p = cellEnd[p])
            if (cellEnd[p] - p > 1) return p;
        return -1;
    }
    bool shapeMatches(int depth, size_t createdBefore) const {
        if (cellNum != refCellNum[depth]) return false;
        for (size_t t = createdBefore; t < created.size(); ++t)
            if (refMark[created[t]] != depth) return false;
        return true;
    }
    bool sameCellContents();
    bool tryLeaf();
    bool explore(int d, int v);
    void run();
};

void CAUT::Search::allocate() {
    const size_t sN = static_cast<size_t>(N);
    order.resize(sN);
    pos.resize(sN);
    cellOf.resize(sN);
    cellEnd.assign(sN, 0);
    mark.assign(sN, -1);
    splitParent.assign(sN, -1);
    deg.assign(sN, 0);
    touchedFlag.assign(sN, 0);
    cellTouched.assign(sN, 0);
    inQueue.assign(sN, 0);
    parent.resize(sN);
    rank.assign(sN, 0);
    for (int x = 0; x < N; ++x) parent[x] = x;
    genBuf.resize(static_cast<size_t>(1 + n + n / 2 + 1));
    colPerm.resize(static_cast<size_t>(n));
    rowPerm.resize(static_cast<size_t>(m));
    seen.assign(sN, 0);
}

void CAUT::Search::buildAdjacency() {
    const double tol = mip.m_dZeroTol;
    adjStart.assign(static_cast<size_t>(N) + 1, 0);
    for (int j = 0; j < n; ++j)
        for (int e = mip.m_piColFirst[j]; e >= 0; e = mip.m_piColNext[e]) {
            if (std::fabs(mip.m_pdEntryVal[e]) <= tol) continue;
            ++adjStart[static_cast<size_t>(j) + 1];
            ++adjStart[static_cast<size_t>(n + mip.m_piEntryRow[e]) + 1];
        }
    for (int x = 0; x < N; ++x) adjStart[x + 1] += adjStart[x];
    adjItem.resize(static_cast<size_t>(adjStart[N]));
    adjW.resize(static_cast<size_t>(adjStart[N]));
    std::vector<int> fill(adjStart.begin(), adjStart.end() - 1);
    for (int j = 0; j < n; ++j)
        for (int e = mip.m_piColFirst[j]; e >= 0; e = mip.m_piColNext[e]) {
            const double a = mip.m_pdEntryVal[e];
            if (std::fabs(a) <= tol) continue;
            const int r = n + mip.m_piEntryRow[e];
            const std::uint64_t w = mip.autEdgeWeight(a);
            adjItem[fill[j]] = r;
            adjW[fill[j]++] = w;
            adjItem[fill[r]] = j;
            adjW[fill[r]++] = w;
        }
}

// Splits cell c by the degrees in deg: sorted by (degree, index), cut wherever the degree changes.
// A cell that was waiting as a splitter has all its parts waiting; otherwise every part but the
// largest waits (the degrees towards the largest follow from the others).
void CAUT::Search::splitCell(int c, int depth) {
    const int e = cellEnd[c];
    sortBuf.clear();
    for (int p = c; p < e; ++p) sortBuf.emplace_back(deg[order[p]], order[p]);
    std::sort(sortBuf.begin(), sortBuf.end());
    if (sortBuf.front().first == sortBuf.back().first) return;
    for (int p = c; p < e; ++p) {
        order[p] = sortBuf[p - c].second;
        pos[order[p]] = p;
    }
    const bool waiting = inQueue[c] != 0;
    int largest = c, largestLen = 0;
    int s = c;
    for (int p = c + 1; p <= e; ++p) {
        if (p < e && sortBuf[p - c].first == sortBuf[p - c - 1].first) continue;
        cellEnd[s] = p;
        for (int q = s; q < p; ++q) cellOf[order[q]] = s;
        if (s != c) addBoundary(s, c, depth);
        if (p - s > largestLen) {
            largestLen = p - s;
            largest = s;
        }
        s = p;
    }
    for (int q = c; q < e; q = cellEnd[q])
        if (waiting || q != largest) enqueue(q);
}

// Equitable refinement from the waiting splitters; new boundaries get the given depth. With timed
// set (the initial refinement) the clock is read every INIT_REFINE_CHECK_EVERY splitters.
bool CAUT::Search::refine(int depth, bool timed) {
    size_t head = 0;
    int steps = 0;
    while (head < queue.size()) {
        if (timed && ++steps % INIT_REFINE_CHECK_EVERY == 0 && MISC::getTimeInMlSec() - start >= limit / 2) {
            for (size_t t = head; t < queue.size(); ++t) inQueue[queue[t]] = 0;
            queue.clear();
            return false;
        }
        const int s = queue[head++];
        inQueue[s] = 0;
        touched.clear();
        for (int p = s; p < cellEnd[s]; ++p) {
            const int x = order[p];
            for (int k = adjStart[x]; k < adjStart[x + 1]; ++k) {
                const int y = adjItem[k];
                if (!touchedFlag[y]) {
                    touchedFlag[y] = 1;
                    touched.push_back(y);
                }
                deg[y] += adjW[k];
            }
        }
        touchedCells.clear();
        for (int y : touched) {
            const int c = cellOf[y];
            if (cellEnd[c] - c > 1 && !cellTouched[c]) {
                cellTouched[c] = 1;
                touchedCells.push_back(c);
            }
        }
        std::sort(touchedCells.begin(), touchedCells.end());
        for (int c : touchedCells) {
            cellTouched[c] = 0;
            splitCell(c, depth);
        }
        for (int y : touched) {
            touchedFlag[y] = 0;
            deg[y] = 0;
        }
        if (head > 4096 && head * 2 > queue.size()) {
            queue.erase(queue.begin(), queue.begin() + static_cast<long>(head));
            head = 0;
        }
    }
    queue.clear();
    return true;
}

// Moves v to the front of its cell, cuts the cell behind it, and refines from the new singleton.
void CAUT::Search::individualize(int v, int depth) {
    const int c = cellOf[v], e = cellEnd[c];
    for (int p = pos[v]; p > c; --p) {
        order[p] = order[p - 1];
        pos[order[p]] = p;
    }
    order[c] = v;
    pos[v] = c;
    cellEnd[c] = c + 1;
    cellEnd[c + 1] = e;
    for (int p = c + 1; p < e; ++p) cellOf[order[p]] = c + 1;
    addBoundary(c + 1, c, depth + 1);
    enqueue(c);
    refine(depth + 1, false);
}

// Gives back the partition of the given depth: the boundaries made deeper go, and each merged
// cell is sorted by index again.
void CAUT::Search::restore(int depth) {
    std::vector<int>& dirty = touchedCells;
    dirty.clear();
    size_t keep = created.size();
    while (keep > 0 && createdDepth[keep - 1] > depth) --keep;
    for (size_t t = created.size(); t-- > keep;) {
        mark[created[t]] = -1;
        --cellNum;
    }
    for (size_t t = keep; t < created.size(); ++t) {
        int s = splitParent[created[t]];
        while (mark[s] < 0) s = splitParent[s];
        if (!cellTouched[s]) {
            cellTouched[s] = 1;
            dirty.push_back(s);
        }
    }
    created.resize(keep);
    createdDepth.resize(keep);
    for (int s : dirty) {
        cellTouched[s] = 0;
        int e = s + 1;
        while (e < N && mark[e] < 0) ++e;
        cellEnd[s] = e;
        std::sort(order.begin() + s, order.begin() + e);
        for (int p = s; p < e; ++p) {
            pos[order[p]] = p;
            cellOf[order[p]] = s;
        }
    }
    dirty.clear();
}

// Whether every non-singleton cell holds the same items as the reference partition in the same
// positions (the reference leaf keeps each cell's items within the cell's positions). Then the
// items of the singleton cells are the same on both sides too, and tryLeaf can map them.
bool CAUT::Search::sameCellContents() {
    bool same = true;
    for (int c = 0; c < N && same; c = cellEnd[c]) {
        const int e = cellEnd[c];
        if (e - c < 2) continue;
        for (int p = c; p < e; ++p) seen[order[p]] = 1;
        for (int p = c; p < e; ++p) same = same && seen[refOrder[p]];
        for (int p = c; p < e; ++p) seen[order[p]] = 0;
    }
    return same;
}

// The permutation from the reference path to the current one: the item of each singleton cell of
// the reference goes to the item of the same cell here, the items of larger cells (the same on
// both sides, see sameCellContents) stay. Kept as a generator (column cycles only) when it maps
// the problem onto itself. Every cycle, row cycles included, joins the orbits.
bool CAUT::Search::tryLeaf() {
    for (int p = 0; p < N; p = cellEnd[p]) {
        const bool single = cellEnd[p] - p == 1;
        for (int q = p; q < cellEnd[p]; ++q) {
            const int a = single ? refOrder[q] : order[q], b = order[q];
            if (a < n) colPerm[a] = b;
            else rowPerm[a - n] = b - n;
        }
    }
    if (!mip.isAutomorphism(rowPerm.data(), colPerm.data())) return false;
    int words = 1, cycles = 0;
    for (int x = 0; x < N; ++x) {
        const int y = x < n ? colPerm[x] : n + rowPerm[x - n];
        if (y == x || seen[x]) continue;
        const int lenAt = words++;
        int len = 0;
        for (int z = x; !seen[z]; z = z < n ? colPerm[z] : n + rowPerm[z - n]) {
            seen[z] = 1;
            unite(x, z);
            if (x < n) genBuf[words++] = z;
            ++len;
        }
        if (x < n) {
            genBuf[lenAt] = len;
            ++cycles;
        } else {
            --words;
        }
    }
    std::fill(seen.begin(), seen.end(), 0);
    if (cycles == 0) return true;
    genBuf[0] = cycles;
    if (aut.m_iGenLen + words > aut.m_iGenCap) {
        long long cap = std::max<long long>(2LL * aut.m_iGenCap, static_cast<long long>(aut.m_iGenLen) + words);
        zorva::checkCount(cap, mip.m_cpMsgBuf, "CAUT::reallocMemForGenerators(): ");
        int* store = zorva::allocArray<int>(cap, mip.m_cpMsgBuf, "CAUT::reallocMemForGenerators(): ");
        if (aut.m_iGenLen > 0) std::memcpy(store, aut.m_piGen, static_cast<size_t>(aut.m_iGenLen) * sizeof(int));
        delete[] aut.m_piGen;
        aut.m_piGen = store;
        aut.m_iGenCap = static_cast<int>(cap);
    }
    std::memcpy(aut.m_piGen + aut.m_iGenLen, genBuf.data(), static_cast<size_t>(words) * sizeof(int));
    aut.m_iGenLen += words;
    ++aut.m_iGenNum;
    return true;
}

// Below element v of the reference node at depth d: the first leaf equivalent to the reference
// leaf. True when an automorphism was found; the partition is left at some depth below d.
bool CAUT::Search::explore(int d, int v) {
    size_t before = created.size();
    individualize(v, d);
    if (!shapeMatches(d + 1, before)) return false;
    int t = d + 1;
    cursor[t] = -1;
    while (t > d) {
        if (timeUp()) return false;
        if (cursor[t] < 0) {
            if (t == leafDepth) {
                if (tryLeaf()) return true;
                if (--t > d) restore(t);
                continue;
            }
            // A node whose larger cells hold what the reference's hold may already show the
            // automorphism; when it does not, the search goes on below it.
            if (sameCellContents() && tryLeaf()) return true;
            const int c = firstNonSingleton();
            if (c < 0) {
                if (--t > d) restore(t);
                continue;
            }
            nodes[t].m_iTargetCell = c;
            nodes[t].m_iOffPath = 1;
            cursor[t] = c;
        } else {
            ++cursor[t];
        }
        const int c = nodes[t].m_iTargetCell;
        if (cursor[t] >= cellEnd[c]) {
            if (--t > d) restore(t);
            continue;
        }
        nodes[t].m_iChoice = cursor[t] - c;
        before = created.size();
        individualize(order[cursor[t]], t);
        if (shapeMatches(t + 1, before)) {
            ++t;
            cursor[t] = -1;
        } else {
            restore(t);
        }
    }
    return false;
}

void CAUT::Search::run() {
    // The reference path: always the first element of the first non-singleton cell.
    nodes.assign(static_cast<size_t>(N) + 1, CAutNode());
    cursor.assign(static_cast<size_t>(N) + 1, -1);
    refChoice.clear();
    int d = 0;
    for (;;) {
        const int c = firstNonSingleton();
        nodes[d].m_iTargetCell = c;
        if (c < 0) break;
        nodes[d].m_iChoice = 0;
        nodes[d].m_iOffPath = 0;
        refChoice.push_back(order[c]);
        individualize(order[c], d);
        ++d;
    }
    leafDepth = d;
    refOrder = order;
    refMark = mark;
    refCellNum.assign(static_cast<size_t>(leafDepth) + 1, 0);
    for (int p = 0; p < N; ++p)
        if (mark[p] >= 0) ++refCellNum[mark[p]];
    for (int t = 1; t <= leafDepth; ++t) refCellNum[t] += refCellNum[t - 1];

    std::vector<int> tried;
    for (d = leafDepth - 1; d >= 0 && !timedOut; --d) {
        restore(d);
        const int c = nodes[d].m_iTargetCell, e = cellEnd[c];
        tried.assign(1, refChoice[d]);
        for (int p = c; p < e && !timedOut; ++p) {
            const int v = order[p];
            bool fresh = true;
            for (int u : tried)
                if (find(u) == find(v)) fresh = false;
            if (!fresh) continue;
            tried.push_back(v);
            explore(d, v);
            restore(d);
        }
    }
}

// ---------------------------------------------------------------------------------------
// CAUT
// ---------------------------------------------------------------------------------------

CAUT::~CAUT() { delete[] m_piGen; }

void CAUT::destroy(CAUT* aut) { delete aut; }

CAUT* CAUT::make(CMIP* mip, int colNum, int rowNum) {
    try {
        return new CAUT(mip, colNum, rowNum);
    } catch (const std::bad_alloc& e) {
        zorva::throwMemoryError(mip->m_cpMsgBuf, "CAUT::allocateMemory(): ", e.what());
    }
    return nullptr;
}

int CAUT::generateAUT(long long timeLimit, int maxSize, int colCells, int* colCellStart, int* colOrder, int rowCells,
                      int* rowCellStart, int* rowOrder) {
    delete[] m_piGen;
    m_piGen = nullptr;
    m_iGenNum = m_iGenLen = m_iGenCap = 0;
    m_iCandColNum = m_iCandRowNum = 0;
    const int n = m_iColNum, m = m_iRowNum;
    if (n < 2) return 0;
    try {
        Search s(*this, *m_pMip);
        s.allocate();
        s.start = MISC::getTimeInMlSec();
        s.limit = timeLimit;
        for (int c = 0; c < colCells; ++c) {
            const int a = colCellStart[c], b = colCellStart[c + 1];
            s.addBoundary(a, a, 0);
            s.cellEnd[a] = b;
            for (int p = a; p < b; ++p) {
                s.order[p] = colOrder[p];
                s.cellOf[colOrder[p]] = a;
            }
        }
        for (int c = 0; c < rowCells; ++c) {
            const int a = n + rowCellStart[c], b = n + rowCellStart[c + 1];
            s.addBoundary(a, a, 0);
            s.cellEnd[a] = b;
            for (int p = a; p < b; ++p) {
                s.order[p] = n + rowOrder[p - n];
                s.cellOf[n + rowOrder[p - n]] = a;
            }
        }
        for (int p = 0; p < s.N; ++p) s.pos[s.order[p]] = p;
        s.buildAdjacency();
        for (int p = 0; p < s.N; p = s.cellEnd[p]) s.enqueue(p);
        if (!s.refine(0, true)) return 0;
        for (int p = 0; p < s.N; p = s.cellEnd[p]) {
            if (s.cellEnd[p] - p < 2) continue;
            (p < n ? m_iCandColNum : m_iCandRowNum) += s.cellEnd[p] - p;
        }
        if (m_iCandColNum == 0 || static_cast<long long>(m_iCandColNum) + m_iCandRowNum >= maxSize) return 0;
        s.cadence = timeCheckCadence(static_cast<long long>(m_iCandColNum) + m_iCandRowNum, m_pMip->m_iEntryNum);
        m_iGenCap = 16 * (n + m) > 0 ? 16 * (n + m) : 16;
        m_piGen = zorva::allocArray<int>(m_iGenCap, m_pMip->m_cpMsgBuf, "CAUT::allocateMemory(): ");
        s.run();
    } catch (const std::bad_alloc& e) {
        zorva::throwMemoryError(m_pMip->m_cpMsgBuf, "CAUT::allocateMemory(): ", e.what());
    }
    packGenerators();
    return m_iGenNum;
}

void CAUT::packGenerators() {
    if (m_iGenNum == 0) {
        delete[] m_piGen;
        m_piGen = nullptr;
        m_iGenLen = m_iGenCap = 0;
        return;
    }
    int* store = zorva::allocArray<int>(m_iGenLen, m_pMip->m_cpMsgBuf, "packGenerators(): ");
    std::memcpy(store, m_piGen, static_cast<size_t>(m_iGenLen) * sizeof(int));
    delete[] m_piGen;
    m_piGen = store;
    m_iGenCap = m_iGenLen;
}
