// CLU object, Markowitz factorisation with threshold pivoting on contiguous copies of the active
// submatrix, the packed line copies of L and U that the solves read, and the dense and sparse
// solves (plain and transposed). Updates, multiplicators and memory are in luUpdate.cpp.
#include "lu.h"
#include "luLists.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>

#include "lp.h"

namespace {

inline bool present(int i, int n, const int* idx, const int* pos) {
    const int p = pos[i];
    return p >= 0 && p < n && idx[p] == i;
}

// Adds delta to index i of the sparse vector, appending i when absent.
inline void sparseAdd(int i, double delta, int& n, int* pos, int* idx, double* val) {
    const int p = pos[i];
    if (p >= 0 && p < n && idx[p] == i) {
        val[p] += delta;
    } else {
        idx[n] = i;
        val[n] = delta;
        pos[i] = n;
        ++n;
    }
}

// Whether the value is +0 (all bits clear), told apart from -0.
inline bool isPlusZero(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits == 0;
}

// Subtracts v times the packed line of pk from the dense vector x.
inline void subtractPackedLine(const CLU::PackedLines& pk, int line, double v, double* x) {
    const int* ix = pk.index + pk.start[line];
    const double* vl = pk.value + pk.start[line];
    const int cnt = pk.count[line];
    for (int t = 0; t < cnt; ++t) x[ix[t]] -= vl[t] * v;
}

// Subtracts v times the packed line of pk from the sparse vector.
inline void subtractPackedLine(const CLU::PackedLines& pk, int line, double v, int& n, int* pos, int* idx,
                               double* val) {
    const int* ix = pk.index + pk.start[line];
    const double* vl = pk.value + pk.start[line];
    const int cnt = pk.count[line];
    for (int t = 0; t < cnt; ++t) sparseAdd(ix[t], -vl[t] * v, n, pos, idx, val);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Construction and destruction
// ---------------------------------------------------------------------------------------

void CLU::classInit() {
    m_pdDiag = m_pdWork = nullptr;
    m_piColCount = m_piRowCount = nullptr;
    m_piLineNext = m_piLinePrev = m_piLineBucket = m_piLineDirty = m_piDirtyLine = m_piCountFirst = nullptr;
    m_iDirtyNum = m_iCountTop = 0;
    m_piLineKey = nullptr;
    m_bBucketKeysCurrent = false;
    m_piPosCol = m_piPosRow = m_piColPos = m_piRowPos = nullptr;
    m_piFacPosCol = m_piFacPosRow = m_piFacColPos = m_piFacRowPos = nullptr;
    m_piColNext = m_piColPrev = m_piRowNext = m_piRowPrev = nullptr;
    m_piEntryRow = m_piEntryCol = nullptr;
    m_pdEntryVal = nullptr;
    m_piLRowFirst = m_piURowFirst = m_piLColFirst = m_piUColFirst = nullptr;
    m_pMult = nullptr;
    m_pdMultVal = nullptr;
    m_piMultIdx = m_piMultTrIdx = nullptr;
    m_piIntWork = nullptr;
    m_piReachMark = nullptr;
    for (double& g : m_pdHyperGrowth) g = 1.0;
    m_iHyperSeeds = -1;
    m_piActColStart = m_piActColRoom = m_piActRowStart = m_piActRowRoom = nullptr;
    m_piActColRow = m_piActColTwin = m_piActColKey = m_piActColId = nullptr;
    m_pdActColVal = nullptr;
    m_piActRowCol = m_piActRowTwin = nullptr;
    m_pdActRowVal = nullptr;
    m_iActColCap = m_iActRowCap = m_iActColUsed = m_iActRowUsed = m_iActFirst = 0;
    m_plActSort = nullptr;
    m_iActSortCap = 0;
    for (PackedLines& pk : m_pPack) {
        pk.start = pk.count = pk.room = pk.dirty = pk.index = nullptr;
        pk.value = nullptr;
        pk.dirtyNum = pk.used = 0;
    }
    m_iDim = m_iMaxDim = 0;
    m_iFreeEntry = NIL;
    m_iEntryNum = m_iMaxEntryNum = 0;
    m_bFactorFresh = m_bFactorCareful = false;
    m_dFactorDropTol = m_dFactorPivTol = m_dFactorThreshold = m_dFactorMaxPivot = 0.0;
    m_iFactorDim = m_iFactorFillNum = 0;
    m_iMultEntryNum = m_iMaxMultEntryNum = 0;
    m_iMultNum = m_iMaxMultNum = 0;
    m_iUMultNum = 0;
    m_iLMultFirst = m_iMaxMultNum;
}

void CLU::computeToleranceVars() {
    m_dPivTol = 1e-6;
    m_dThreshold = 0.01;
    m_dMaxPivot = 1e9;
    m_dDropTol = 3.666852862501042e-11; // bit pattern 0x3DC428A2F98D729B
    setMode(false);
}

CLU::CLU() {
    m_cpOwnMsgBuf[0] = '\0';
    m_cpMsgBuf = m_cpOwnMsgBuf;
    m_pLP = nullptr;
    classInit();
    computeToleranceVars();
}

CLU::CLU(CLP* lp, int dim, int entryCap, int maxMults, double dropTol, double pivTol) {
    m_cpOwnMsgBuf[0] = '\0';
    m_pLP = lp;
    m_cpMsgBuf = lp != nullptr ? lp->m_cpMsgBuf : m_cpOwnMsgBuf;
    classInit();
    computeToleranceVars();
    if (dim < 0) dim = 0;
    if (entryCap < 0) entryCap = 0;
    if (maxMults < 0) maxMults = 0;
    m_iMaxDim = dim;
    m_iMaxEntryNum = entryCap;
    m_iMaxMultNum = maxMults;
    m_iLMultFirst = maxMults;
    m_dDropTol = dropTol;
    m_dPivTol = pivTol;
    // Multiplicator entry capacity: maxMults * max(dim / 8, 2 entryCap / dim), in 64 bits,
    // without dividing by a dimension of 0, and capped at MULT_ENTRY_CAP_LIMIT (growth is lazy).
    long long cap = 0;
    if (maxMults != 0) {
        long long per = dim / 8;
        if (dim > 0) {
            const long long alt = 2LL * entryCap / dim;
            if (alt > per) per = alt;
        }
        cap = static_cast<long long>(maxMults) * per;
        if (cap > MULT_ENTRY_CAP_LIMIT) cap = MULT_ENTRY_CAP_LIMIT;
    }
    m_iMaxMultEntryNum = static_cast<int>(cap);
    try {
        allocPartMem();
        // Also made when maxMults is 0 (then only the store that updatePartition sizes).
        allocMultMem();
    } catch (...) {
        freeAll();
        throw;
    }
}

CLU::CLU(CLP* lp, const CLU& src) {
    m_cpOwnMsgBuf[0] = '\0';
    m_pLP = lp;
    m_cpMsgBuf = lp != nullptr ? lp->m_cpMsgBuf : m_cpOwnMsgBuf;
    classInit();
    m_dPivTol = src.m_dPivTol;
    m_dThreshold = src.m_dThreshold;
    m_dMaxPivot = src.m_dMaxPivot;
    m_dDropTol = src.m_dDropTol;
    setMode(false);
    m_iMaxDim = src.m_iMaxDim;
    m_iMaxEntryNum = src.m_iMaxEntryNum;
    m_iMaxMultNum = src.m_iMaxMultNum;
    m_iLMultFirst = m_iMaxMultNum;
    m_iMaxMultEntryNum = src.m_iMaxMultEntryNum;
    try {
        allocPartMem();
        allocMultMem();
    } catch (...) {
        freeAll();
        throw;
    }
}

CLU::CLU(const CLU& src, CLP* lp) : CLU(lp, src) {}

// The message buffer is borrowed from the owner (or is a member): it is never freed here.
CLU::~CLU() { freeAll(); }

void CLU::throwDataError(const char* text) {
    std::snprintf(m_cpMsgBuf, 256, "%s", text);
    throw new CDataException(m_cpMsgBuf);
}

// ---------------------------------------------------------------------------------------
// Factorisation
// ---------------------------------------------------------------------------------------

void CLU::setMode(bool careful) {
    if (careful) {
        m_iSearchLimit = 64;
        m_dCurThreshold = 0.1;
    } else {
        m_iSearchLimit = 20;
        m_dCurThreshold = m_dThreshold;
    }
}

// Copies the partition B into the entry pool (entries 0..t-1, slot by slot in the order of the
// owner's column lists) with the count of every line and the column maxima, and points the
// count, bucket and line arrays into the int work space (layout: see LU_factor).
void CLU::fillLUmatrix() {
    const int k = m_iDim;
    const size_t k1 = static_cast<size_t>(k);
    m_piColCount = m_piIntWork;
    m_piRowCount = m_piIntWork + k1;
    m_piDirtyLine = m_piIntWork + 2 * k1;
    m_piLineNext = m_piIntWork + 8 * k1;
    m_piLinePrev = m_piIntWork + 10 * k1;
    m_piLineBucket = m_piIntWork + 12 * k1;
    m_piLineDirty = m_piIntWork + 14 * k1;
    m_piCountFirst = m_piIntWork + 16 * k1; // k + 1 ordered and k + 1 pending lists
    m_piActColStart = m_piIntWork + 18 * k1 + 2;
    m_piActColRoom = m_piActColStart + k1;
    m_piActRowStart = m_piActColRoom + k1;
    m_piActRowRoom = m_piActRowStart + k1;
    m_piLineKey = m_piActRowRoom + 2 * k1; // behind the pool entries of the pivot line
    for (int i = 0; i < k; ++i) m_piColCount[i] = m_piRowCount[i] = 0;
    if (m_vdColMax.size() < k1) m_vdColMax.resize(k1);
    m_iFreeEntry = NIL;
    if (k < 1) {
        m_iEntryNum = 0;
        return;
    }
    const CLP* lp = m_pLP;
    const int* rowState = lp->m_piRowState;
    const int* colFirst = lp->m_piColFirst;
    const int* colNext = lp->m_piColNext;
    const int* entryRow = lp->m_piEntryRow;
    const double* entryVal = lp->m_pdEntryVal;
    int t = 0;
    for (int c = 0; c < k; ++c) {
        const int j = lp->m_piBasicCol[c];
        double maxAbs = 0.0;
        for (int e = colFirst[j]; e >= 0; e = colNext[e]) {
            const int s = rowState[entryRow[e]];
            if (s >= CLP::SHIFT) continue;
            const double a = entryVal[e];
            const double absA = std::fabs(a);
            if (absA <= m_dDropTol) continue;
            const int r = (s > 0 ? s : -s) - 1;
            if (r < 0 || r >= k) throwDataError("CLU::fillLUmatrix: row state outside the partition");
            if (t >= m_iMaxEntryNum) reallocPartEntryMem();
            m_pdEntryVal[t] = a;
            m_piEntryRow[t] = r;
            m_piEntryCol[t] = c;
            ++m_piColCount[c];
            ++m_piRowCount[r];
            if (absA > maxAbs) maxAbs = absA;
            ++t;
        }
        m_vdColMax[c] = maxAbs;
    }
    m_iEntryNum = t;
}

// ---- active submatrix ----

// Makes both copies from the pool (each line with ACT_ROOM_MIN places to spare, and the copy
// with room for as many entries again behind the lines). Within a line the entries come in
// pool order, which is the order of their keys.
void CLU::buildActive() {
    const int k = m_iDim;
    const int n = m_iEntryNum;
    int* colCount = m_piColCount;
    int* rowCount = m_piRowCount;
    long long colNeed = 0;
    long long rowNeed = 0;
    for (int line = 0; line < k; ++line) {
        colNeed += colCount[line] + ACT_ROOM_MIN;
        rowNeed += rowCount[line] + ACT_ROOM_MIN;
    }
    m_iActColUsed = m_iActRowUsed = 0;
    if (2 * colNeed > m_iActColCap) growAct(ACT_COL, std::max(2 * colNeed, 2LL * m_iActColCap));
    if (2 * rowNeed > m_iActRowCap) growAct(ACT_ROW, std::max(2 * rowNeed, 2LL * m_iActRowCap));
    int u = 0;
    int v = 0;
    for (int line = 0; line < k; ++line) {
        m_piActColStart[line] = u;
        m_piActColRoom[line] = colCount[line] + ACT_ROOM_MIN;
        u += m_piActColRoom[line];
        colCount[line] = 0;
        m_piActRowStart[line] = v;
        m_piActRowRoom[line] = rowCount[line] + ACT_ROOM_MIN;
        v += m_piActRowRoom[line];
        rowCount[line] = 0;
    }
    m_iActColUsed = u;
    m_iActRowUsed = v;
    m_iActFirst = 0;
    // the counts restart from 0 and count the entries placed
    const int* entryRow = m_piEntryRow;
    const int* entryCol = m_piEntryCol;
    const double* entryVal = m_pdEntryVal;
    for (int t = 0; t < n; ++t) {
        const int i = entryRow[t];
        const int j = entryCol[t];
        const double a = entryVal[t];
        const int qc = m_piActColStart[j] + colCount[j]++;
        const int qr = m_piActRowStart[i] + rowCount[i]++;
        m_piActColRow[qc] = i;
        m_pdActColVal[qc] = a;
        m_piActColTwin[qc] = qr;
        m_piActColKey[qc] = t;
        m_piActColId[qc] = t;
        m_piActRowCol[qr] = j;
        m_pdActRowVal[qr] = a;
        m_piActRowTwin[qr] = qc;
    }
}

namespace {

// One copy of the active submatrix seen through its line kind: the column copy holds lines by
// slot whose entries cross rows, the row copy the other way round. key and id belong to the
// column copy alone (null in the row copy's view); crossTwin is the twin array of the other
// copy, whose entries point into this one and follow every entry that moves here. posLine[p] is
// the line of the kind at position p. The view is taken afresh after anything that may grow the
// copy (its entry arrays move then).
struct ActCopy {
    int* start;
    int* room;
    int* count;
    int* index;
    double* value;
    int* twin;
    int* key;
    int* id;
    int* crossTwin;
    const int* posLine;
    int* used;
    int cap;
};

template <CLU::ActKind K>
inline ActCopy actCopy(CLU& lu) {
    if constexpr (K == CLU::ACT_COL)
        return {lu.m_piActColStart, lu.m_piActColRoom, lu.m_piColCount,  lu.m_piActColRow,
                lu.m_pdActColVal,   lu.m_piActColTwin, lu.m_piActColKey, lu.m_piActColId,
                lu.m_piActRowTwin,  lu.m_piPosCol,     &lu.m_iActColUsed, lu.m_iActColCap};
    else
        return {lu.m_piActRowStart, lu.m_piActRowRoom, lu.m_piRowCount, lu.m_piActRowCol,
                lu.m_pdActRowVal,   lu.m_piActRowTwin, nullptr,         nullptr,
                lu.m_piActColTwin,  lu.m_piPosRow,     &lu.m_iActRowUsed, lu.m_iActRowCap};
}

// Moves the entry at place from of the copy to place to; its twin learns the new place.
template <CLU::ActKind K>
inline void moveActEntry(const ActCopy& a, int to, int from) {
    a.index[to] = a.index[from];
    a.value[to] = a.value[from];
    a.twin[to] = a.twin[from];
    if constexpr (K == CLU::ACT_COL) {
        a.key[to] = a.key[from];
        a.id[to] = a.id[from];
    }
    a.crossTwin[a.twin[to]] = to;
}

} // namespace

template <CLU::ActKind K>
inline void CLU::removeActEntry(int line, int q) {
    const ActCopy a = actCopy<K>(*this);
    const int last = a.start[line] + --a.count[line];
    if (q != last) moveActEntry<K>(a, q, last);
}

// Returns the place of a new last entry of the line (counted already, to be written by the
// caller); a full line first gets room through growActLine. The view stays valid across it: the
// starts and counts lie in the int work space, which no growth of the copy moves.
template <CLU::ActKind K>
inline int CLU::appendActEntry(int line) {
    const ActCopy a = actCopy<K>(*this);
    const int n = a.count[line];
    if (n == a.room[line]) growActLine<K>(line);
    a.count[line] = n + 1;
    return a.start[line] + n;
}

// Room for one more entry of a full line: the line grows in place when it ends the used part,
// and else moves behind it (compacting or growing the copy first when that lacks the room).
template <CLU::ActKind K>
void CLU::growActLine(int line) {
    ActCopy a = actCopy<K>(*this);
    const int n = a.count[line];
    const int s = a.start[line];
    if (s + n == *a.used && *a.used < a.cap) {
        ++a.room[line];
        ++*a.used;
        return;
    }
    const long long want = 2LL * n + ACT_ROOM_MIN;
    if (*a.used + want > a.cap) {
        makeActRoom<K>(want);
        a = actCopy<K>(*this);
    }
    const int from = a.start[line];
    const int u = *a.used;
    for (int t = 0; t < n; ++t) moveActEntry<K>(a, u + t, from + t);
    a.start[line] = u;
    a.room[line] = static_cast<int>(want);
    *a.used = u + static_cast<int>(want);
}

namespace {

// Sort key of a line or entry: the primary key in the high half, a small index in the low half.
inline long long sortKey(int key, int index) { return static_cast<long long>(key) * 4294967296LL + index; }
inline int sortIndex(long long v) { return static_cast<int>(static_cast<unsigned long long>(v) & 0xffffffffULL); }

// Below this many keys an insertion sort beats std::sort (most pivot lines are short).
constexpr int SHORT_SORT = 16;

inline void sortKeys(long long* v, int n) {
    if (n > SHORT_SORT) {
        std::sort(v, v + n);
        return;
    }
    for (int t = 1; t < n; ++t) {
        const long long x = v[t];
        int u = t;
        for (; u > 0 && v[u - 1] > x; --u) v[u] = v[u - 1];
        v[u] = x;
    }
}

} // namespace

// Moves the active lines of the copy to its front (in the order of their places, each without
// spare room) and grows the copy when less than need, or less than a quarter, is left.
template <CLU::ActKind K>
void CLU::makeActRoom(long long need) {
    const ActCopy a = actCopy<K>(*this);
    const int k = m_iDim;
    long long* order = m_plActSort + m_iActSortCap;
    int num = 0;
    for (int p = m_iActFirst; p < k; ++p) {
        const int line = a.posLine[p];
        order[num++] = sortKey(a.start[line], line);
    }
    std::sort(order, order + num);
    int u = 0;
    for (int t = 0; t < num; ++t) {
        const int line = sortIndex(order[t]);
        const int s = a.start[line];
        const int n = a.count[line];
        if (s != u)
            for (int x = 0; x < n; ++x) moveActEntry<K>(a, u + x, s + x);
        a.start[line] = u;
        a.room[line] = n;
        u += n;
    }
    *a.used = u;
    const long long free = static_cast<long long>(a.cap) - u;
    if (free < need || free < a.cap / ACT_FREE_DIVISOR) growAct(K, std::max(2LL * a.cap, u + 2 * need));
}

// ---- count buckets ----

inline int CLU::lineKey(int line) const {
    const int k = m_iDim;
    return line < k ? 2 * m_piColPos[line] : 2 * m_piRowPos[line - k] + 1;
}

// Notes a line whose count or position changed; it keeps its place until sortLinesBySize.
inline void CLU::markLine(int line) {
    if (m_piLineDirty[line] != 0) return;
    m_piLineDirty[line] = 1;
    m_piDirtyLine[m_iDirtyNum++] = line;
}

// Links the line into bucket count behind pred (at the head when pred is NIL).
inline void CLU::linkLine(int line, int count, int pred) {
    const int next = pred == NIL ? m_piCountFirst[count] : m_piLineNext[pred];
    m_piLinePrev[line] = pred;
    m_piLineNext[line] = next;
    if (pred == NIL) m_piCountFirst[count] = line;
    else m_piLineNext[pred] = line;
    if (next != NIL) m_piLinePrev[next] = line;
    m_piLineBucket[line] = count;
    if (count > m_iCountTop) m_iCountTop = count;
}

inline void CLU::unlinkLine(int line) {
    const int count = m_piLineBucket[line];
    if (count == NIL) return;
    const int p = m_piLinePrev[line];
    const int q = m_piLineNext[line];
    if (p != NIL) m_piLineNext[p] = q;
    else m_piCountFirst[count] = q;
    if (q != NIL) m_piLinePrev[q] = p;
    m_piLineBucket[line] = NIL;
}

// Lists the line in bucket count at the place of its key. The predecessor (the listed line of
// the bucket with the largest smaller key) is sought from both sides at once: forwards through
// the bucket and backwards through the keys of the active lines (from 2 first on), so that the
// search costs the smaller of the line's rank in its bucket and the key gap to its predecessor.
// Every listed line has its current count and key here (sortLinesBySize unlinked the others).
void CLU::insertLine(int line, int count, int first) {
    const int k = m_iDim;
    const int key = lineKey(line);
    const int lowKey = 2 * first;
    int pred = NIL;
    int a = m_piCountFirst[count];
    for (int y = key - 1;; --y) {
        if (a == NIL || lineKey(a) > key) break;
        if (y < lowKey) break;
        const int p = y >> 1;
        const int b = (y & 1) != 0 ? k + m_piPosRow[p] : m_piPosCol[p];
        if (m_piLineBucket[b] == count) {
            pred = b;
            break;
        }
        pred = a;
        a = m_piLineNext[a];
    }
    linkLine(line, count, pred);
}

inline int CLU::pendingBucket(int count) const { return m_iDim + 1 + count; }

// Puts the line at the head of the pending list of bucket count.
inline void CLU::linkPending(int line, int count) {
    const int list = pendingBucket(count);
    const int next = m_piCountFirst[list];
    m_piLinePrev[line] = NIL;
    m_piLineNext[line] = next;
    m_piCountFirst[list] = line;
    if (next != NIL) m_piLinePrev[next] = line;
    m_piLineBucket[line] = list;
    if (count > m_iCountTop) m_iCountTop = count;
}

// Merges the pending lines of bucket count into its ordered list, by the keys the lines had
// when they were listed. While those are the current keys, every line finds its place through
// insertLine; else the pending lines are sorted and merged in one walk along the ordered list.
// The result is the same either way: the bucket's lines in the order of their keys.
void CLU::orderBucket(int count, int first) {
    const int list = pendingBucket(count);
    int v = m_piCountFirst[list];
    m_piCountFirst[list] = NIL;
    if (m_bBucketKeysCurrent) {
        while (v != NIL) {
            const int next = m_piLineNext[v];
            insertLine(v, count, first);
            v = next;
        }
        return;
    }
    // the whole sort block is free during the search: at most 2 m_iDim lines are pending
    long long* order = m_plActSort;
    int num = 0;
    for (; v != NIL; v = m_piLineNext[v]) order[num++] = sortKey(m_piLineKey[v], v);
    sortKeys(order, num);
    int pred = NIL;
    int a = m_piCountFirst[count];
    for (int t = 0; t < num; ++t) {
        const int line = sortIndex(order[t]);
        const int key = m_piLineKey[line];
        while (a != NIL && m_piLineKey[a] < key) {
            pred = a;
            a = m_piLineNext[a];
        }
        linkLine(line, count, pred);
        pred = line;
    }
}

namespace {

// Puts line at position s of a permutation (posLine by position, linePos its inverse) and the
// line that held s at the old position of line; returns that line.
inline int takePosition(int* posLine, int* linePos, int s, int line) {
    const int p = linePos[line];
    const int line0 = posLine[s];
    posLine[p] = line0;
    linePos[line0] = p;
    posLine[s] = line;
    linePos[line] = s;
    return line0;
}

// Whether a line count lies outside 0..len (len >= 0), in one unsigned comparison.
inline bool outsideCount(int c, int len) { return static_cast<unsigned>(c) > static_cast<unsigned>(len); }

} // namespace

// Brings the count buckets up to date: the marked lines leave their places and the active ones
// among them are listed under their current counts. The buckets then order the 2 len active
// lines by count and, within a count, by key: by position, a slot before the row of the same
// position. Returns false when an active line is empty (the basis is singular).
bool CLU::sortLinesBySize(int first, int end) {
    const int len = end - first;
    const int k = m_iDim;
    const int* count = m_piColCount;
    if (static_cast<long long>(m_iDirtyNum) * BUCKET_REBUILD_DIVISOR > 2LL * len) {
        // one sweep over the positions from the last down, pushing every line on its bucket
        for (int c = 0; c <= m_iCountTop; ++c) m_piCountFirst[c] = m_piCountFirst[pendingBucket(c)] = NIL;
        m_iCountTop = 0;
        for (int t = 0; t < m_iDirtyNum; ++t) m_piLineDirty[m_piDirtyLine[t]] = 0;
        m_iDirtyNum = 0;
        m_bBucketKeysCurrent = true;
        for (int p = end - 1; p >= first; --p) {
            const int lines[2] = {k + m_piPosRow[p], m_piPosCol[p]};
            for (int u = 0; u < 2; ++u) {
                const int line = lines[u];
                const int c = count[line];
                if (outsideCount(c, len)) throwDataError("CLU::sortLinesBySize: invalid row or column counter");
                if (c == 0) return false;
                linkLine(line, c, NIL);
                m_piLineKey[line] = 2 * p + 1 - u;
            }
        }
        return true;
    }
    // A marked line that is pending under its current count stays where it is: the pending
    // lists have no order, only its key is renewed.
    const int num = m_iDirtyNum;
    m_iDirtyNum = 0;
    m_bBucketKeysCurrent = true;
    for (int t = 0; t < num; ++t) {
        const int line = m_piDirtyLine[t];
        m_piLineDirty[line] = 0;
        const int key = lineKey(line);
        if (key < 2 * first) { // pivoted
            unlinkLine(line);
            continue;
        }
        const int c = count[line];
        if (outsideCount(c, len)) throwDataError("CLU::sortLinesBySize: invalid row or column counter");
        if (c == 0) return false;
        m_piLineKey[line] = key;
        if (m_piLineBucket[line] != pendingBucket(c)) {
            unlinkLine(line);
            linkPending(line, c);
        }
    }
    return true;
}

// The first entry of the slot's list order (the smallest key) among the entries of the fewest
// row entries that pass the threshold; a place in the column copy.
inline int CLU::getColumnPivot(int slot) {
    const double thr = m_vdColMax[static_cast<size_t>(slot)] * m_dCurThreshold;
    int best = NIL;
    int bestCount = INT_MAX;
    int bestKey = INT_MAX;
    const int first = m_piActColStart[slot];
    const int end = first + m_piColCount[slot];
    for (int q = first; q < end; ++q) {
        if (std::fabs(m_pdActColVal[q]) > thr) {
            const int cnt = m_piRowCount[m_piActColRow[q]];
            if (cnt < bestCount || (cnt == bestCount && m_piActColKey[q] < bestKey)) {
                bestCount = cnt;
                bestKey = m_piActColKey[q];
                best = q;
            }
        }
    }
    return best;
}

// The same for a row (threshold by the maximum of each entry's column); a place in the row copy.
inline int CLU::getRowPivot(int row) {
    int best = NIL;
    int bestCount = INT_MAX;
    int bestKey = INT_MAX;
    const int first = m_piActRowStart[row];
    const int end = first + m_piRowCount[row];
    const double* colMax = m_vdColMax.data();
    const double threshold = m_dCurThreshold;
    for (int q = first; q < end; ++q) {
        // a column with more entries than the best so far cannot win, whatever its threshold
        const int j = m_piActRowCol[q];
        const int cnt = m_piColCount[j];
        if (cnt > bestCount) continue;
        if (std::fabs(m_pdActRowVal[q]) > colMax[j] * threshold) {
            const int key = m_piActColKey[m_piActRowTwin[q]];
            if (cnt < bestCount || key < bestKey) {
                bestCount = cnt;
                bestKey = key;
                best = q;
            }
        }
    }
    return best;
}

// Markowitz search over the active lines in order of increasing count. Costs are computed in
// 64 bits (a product of two counts may exceed the int range for large dimensions). The order is
// brought up to date when lineCount is 0 and kept otherwise: after a step that cost nothing the
// next search walks the same order (less the pivoted lines), whatever counts changed meanwhile.
int CLU::getPivot(int first, int end, int& lineCount, int& col) {
    if (lineCount == 0) {
        lineCount = 2 * (end - first);
        if (!sortLinesBySize(first, end)) return NIL;
    }
    if (lineCount < 1) {
        lineCount = 0;
        return NIL;
    }
    const int k = m_iDim;
    int best = NIL;
    long long bestCost = LLONG_MAX;
    int examined = 0;
    bool stop = false;
    for (int b = 1; b <= m_iCountTop && !stop; ++b) {
        if (m_piCountFirst[pendingBucket(b)] != NIL) orderBucket(b, first);
        for (int v = m_piCountFirst[b]; v != NIL; v = m_piLineNext[v]) {
            if (v < k) {
                const int j = v;
                const int q = getColumnPivot(j);
                if (q >= 0) {
                    ++examined;
                    const long long c = m_piColCount[j];
                    const long long r = m_piRowCount[m_piActColRow[q]];
                    const long long cost = (c - 1) * (r - 1);
                    if (cost < bestCost) {
                        bestCost = cost;
                        best = q;
                        col = j;
                        stop = (c - 1) * (c - 1) >= cost;
                    }
                }
            } else {
                const int i = v - k;
                const int q = getRowPivot(i);
                if (q >= 0) {
                    ++examined;
                    const int j = m_piActRowCol[q];
                    const long long r = m_piRowCount[i];
                    const long long c = m_piColCount[j];
                    const long long cost = (r - 1) * (c - 1);
                    if (cost < bestCost) {
                        bestCost = cost;
                        best = m_piActRowTwin[q];
                        col = j;
                        stop = r * (r - 1) >= cost;
                    }
                }
            }
            if (stop || (best >= 0 && examined > m_iSearchLimit)) {
                stop = true;
                break;
            }
        }
    }
    if (bestCost != 0) lineCount = 0;
    return best;
}

// The elimination on the active submatrix (see lu.h). Work space: in m_pdWork, doubles 0..k-1
// the multipliers of the current step and k..2k-1 the values of its pivot line; in m_piIntWork:
// ints 0..2k-1 the counts by line, 2k..4k-1 the marked lines, 4k..7k-1 per row the multiplier
// mark and the entry mark (left at NIL) and the multiplier rows of the current step, 7k..8k-1
// the lines of the pivot line, 8k..16k-1 the bucket links, buckets and marks by line,
// 16k..18k+1 the heads of the ordered and the pending lists, then the starts and rooms of the
// two copies, the pool entries of the pivot line (later the fill-in multipliers of a column)
// and the listed keys by line; the column maxima by slot are in m_vdColMax. The pivot lines are
// eliminated in their list order (by key), the multiplier rows too, so that the pool hands out
// and takes back entries as it would with entry lists; every entry that becomes part of L or U
// is written to its pool entry at once.
int CLU::LU_factor(bool careful) {
    const int k = m_iDim;
    const size_t k1 = static_cast<size_t>(k);
    int* multMark = m_piIntWork + 4 * k1;
    int* entMark = multMark + k1;
    int* multRow = entMark + k1;
    int* lineTmp = multRow + k1;
    int* idTmp = m_piActRowRoom + k1;
    int* fillMult = idTmp; // while the pivot row is eliminated: the multipliers that fill in
    double* multVal = m_pdWork;
    double* valTmp = m_pdWork + k1;
    for (int i = 0; i < k; ++i) {
        multMark[i] = entMark[i] = NIL;
        m_piPosCol[i] = m_piPosRow[i] = m_piColPos[i] = m_piRowPos[i] = i;
    }
    // every line starts marked and unlisted: the first search lists them all
    for (int line = 0; line < 2 * k; ++line) {
        m_piLineBucket[line] = NIL;
        m_piLineDirty[line] = 1;
        m_piDirtyLine[line] = line;
    }
    m_iDirtyNum = 2 * k;
    for (int list = 0; list <= pendingBucket(k); ++list) m_piCountFirst[list] = NIL;
    m_iCountTop = 0;
    double* colMaxBySlot = m_vdColMax.data();
    // A column whose largest magnitude is below the pivot tolerance makes the factorisation fail.
    for (int c = 0; c < k; ++c)
        if (colMaxBySlot[c] < m_dPivTol) return -1;
    reserveActSort(m_iMaxDim);
    buildActive();
    long long* order = m_plActSort;
    const double drop = m_dDropTol;
    int fillNum = 0;

    int counter = 0;
    for (int s = 0; s < k; ++s) {
        m_iActFirst = s;
        const int saved = counter;
        int c = NIL;
        int q = getPivot(s, k, counter, c);
        if (q < 0) return -1;
        if (!careful) {
            if (std::fabs(m_pdActColVal[q]) < 0.001) {
                setMode(true);
                counter = saved;
                q = getPivot(s, k, counter, c);
                setMode(false);
                if (q < 0) return -1;
            }
            if (std::fabs(m_pdActColVal[q]) > m_dMaxPivot) return 1;
        }
        const double piv = m_pdActColVal[q];
        const int r = m_piActColRow[q];
        // r and the row at position s exchange positions, c and the slot at s too
        {
            const int r0 = takePosition(m_piPosRow, m_piRowPos, s, r);
            const int c0 = takePosition(m_piPosCol, m_piColPos, s, c);
            m_pdDiag[s] = piv;
            // the pivot lines leave the buckets, the two lines moved to their positions are marked
            // (their keys changed)
            unlinkLine(c);
            unlinkLine(k + r);
            if (c0 != c) {
                markLine(c0);
                m_bBucketKeysCurrent = false;
            }
            if (r0 != r) {
                markLine(k + r0);
                m_bBucketKeysCurrent = false;
            }
        }
        m_iActFirst = s + 1;
        // pivot column: its other entries leave their rows and become L entries (multipliers)
        int num = 0;
        {
            const int first = m_piActColStart[c];
            const int end = first + m_piColCount[c];
            for (int x = first; x < end; ++x) {
                if (x == q) continue;
                const int i = m_piActColRow[x];
                removeActEntry<ACT_ROW>(i, m_piActColTwin[x]);
                lineTmp[num] = i;
                valTmp[num] = m_pdActColVal[x];
                idTmp[num] = m_piActColId[x];
                order[num] = sortKey(m_piActColKey[x], num);
                ++num;
            }
        }
        sortKeys(order, num);
        int nMult = 0;
        for (int t = 0; t < num; ++t) {
            const int x = sortIndex(order[t]);
            const int i = lineTmp[x];
            markLine(k + i);
            if (std::fabs(valTmp[x]) > drop) {
                const double l = valTmp[x] / piv;
                const int id = idTmp[x];
                m_piEntryRow[id] = i;
                m_piEntryCol[id] = c;
                m_pdEntryVal[id] = l;
                multMark[i] = nMult;
                multRow[nMult] = i;
                multVal[nMult] = l;
                ++nMult;
            } else {
                releaseEntry(idTmp[x]);
            }
        }
        releaseEntry(m_piActColId[q]);
        // pivot row: its other entries leave their columns and become U entries
        num = 0;
        {
            const int first = m_piActRowStart[r];
            const int end = first + m_piRowCount[r];
            for (int x = first; x < end; ++x) {
                const int j = m_piActRowCol[x];
                if (j == c) continue;
                const int cq = m_piActRowTwin[x];
                const double u = m_pdActRowVal[x];
                const int id = m_piActColId[cq];
                m_piEntryRow[id] = r;
                m_piEntryCol[id] = j;
                m_pdEntryVal[id] = u;
                order[num] = sortKey(m_piActColKey[cq], num);
                removeActEntry<ACT_COL>(j, cq);
                lineTmp[num] = j;
                valTmp[num] = u;
                ++num;
            }
        }
        sortKeys(order, num);
        for (int t = 0; t < num; ++t) {
            const int x = sortIndex(order[t]);
            const int j = lineTmp[x];
            const double u = valTmp[x];
            // colMaxBySlot holds the largest magnitude of the column's active entries. Without
            // multipliers only the pivot row's entry leaves the column: when that is not the
            // largest, the maximum stays and the column need not be walked.
            double colMax = 0.0;
            const double oldMax = colMaxBySlot[j];
            if (nMult == 0 && std::fabs(u) < oldMax) {
                colMax = oldMax;
            } else {
                const int first = m_piActColStart[j];
                const int end = first + m_piColCount[j];
                for (int y = first; y < end; ++y) {
                    const int i = m_piActColRow[y];
                    if (multMark[i] >= 0) {
                        entMark[i] = y;
                    } else {
                        const double a = std::fabs(m_pdActColVal[y]);
                        if (a > colMax) colMax = a;
                    }
                }
            }
            markLine(j);
            // existing entries of the multiplier rows take their new values or are dropped (the
            // last entry of the column fills the gap: its mark follows it while its row is still
            // to come); every mark is cleared once read. The multipliers without an entry are
            // listed in their order for the fill-ins. Nothing here moves the copies or the pool.
            int fills = 0;
            {
                double* colVal = m_pdActColVal;
                double* rowVal = m_pdActRowVal;
                const int* colTwin = m_piActColTwin;
                for (int t2 = 0; t2 < nMult; ++t2) {
                    const int i = multRow[t2];
                    const int h = entMark[i];
                    if (h < 0) {
                        fillMult[fills++] = t2;
                        continue;
                    }
                    entMark[i] = NIL;
                    const double nv = colVal[h] - multVal[t2] * u;
                    if (std::fabs(nv) > drop) {
                        colVal[h] = nv;
                        rowVal[colTwin[h]] = nv;
                        if (std::fabs(nv) > colMax) colMax = std::fabs(nv);
                    } else {
                        releaseEntry(m_piActColId[h]);
                        removeActEntry<ACT_ROW>(i, colTwin[h]);
                        removeActEntry<ACT_COL>(j, h);
                        if (h < m_piActColStart[j] + m_piColCount[j]) {
                            const int moved = m_piActColRow[h];
                            if (multMark[moved] > t2) entMark[moved] = h;
                        }
                    }
                }
            }
            // fill-ins (newEntry may move the pool arrays, a line that grows the copies: members
            // are re-read)
            for (int f = 0; f < fills; ++f) {
                const int t2 = fillMult[f];
                const int i = multRow[t2];
                const double nv = 0.0 - multVal[t2] * u;
                if (std::fabs(nv) <= drop) continue;
                const int id = newEntry();
                m_piEntryRow[id] = i;
                m_piEntryCol[id] = j;
                m_pdEntryVal[id] = nv;
                const int qc = appendActEntry<ACT_COL>(j);
                const int qr = appendActEntry<ACT_ROW>(i);
                m_piActColRow[qc] = i;
                m_pdActColVal[qc] = nv;
                m_piActColTwin[qc] = qr;
                m_piActColKey[qc] = -(++fillNum);
                m_piActColId[qc] = id;
                m_piActRowCol[qr] = j;
                m_pdActRowVal[qr] = nv;
                m_piActRowTwin[qr] = qc;
                if (std::fabs(nv) > colMax) colMax = std::fabs(nv);
            }
            colMaxBySlot[j] = colMax;
            if (colMax < m_dPivTol) {
                for (int t2 = 0; t2 < nMult; ++t2) multMark[multRow[t2]] = NIL;
                return -1;
            }
        }
        for (int t = 0; t < nMult; ++t) multMark[multRow[t]] = NIL;
    }

    // Rebuild: live entries are moved down to 0..t-1 in their order and listed in L or U.
    int t = 0;
    for (int e = 0; e < m_iEntryNum; ++e) {
        if (m_piEntryRow[e] < 0) continue;
        if (t != e) {
            m_piEntryRow[t] = m_piEntryRow[e];
            m_piEntryCol[t] = m_piEntryCol[e];
            m_pdEntryVal[t] = m_pdEntryVal[e];
        }
        ++t;
    }
    for (int i = 0; i < k; ++i) m_piLColFirst[i] = m_piUColFirst[i] = m_piLRowFirst[i] = m_piURowFirst[i] = NIL;
    // prepending in reverse order leaves every list in entry order
    for (int e = t - 1; e >= 0; --e) {
        const int i = m_piEntryRow[e];
        const int j = m_piEntryCol[e];
        if (m_piRowPos[i] < m_piColPos[j]) {
            linkRowHead(m_piURowFirst, i, e);
            linkColHead(m_piUColFirst, j, e);
        } else {
            linkRowHead(m_piLRowFirst, i, e);
            linkColHead(m_piLColFirst, j, e);
        }
    }
    m_iEntryNum = t;
    m_iFreeEntry = NIL;
    return 0;
}

void CLU::factor(bool careful) {
    if (factorsMatch(careful)) return;
    m_bFactorFresh = false;
    // the packed lines are packed afresh below: a pool growth on the way need not copy them
    for (PackedLines& pk : m_pPack) pk.used = 0;
    fillLUmatrix();
    // the basis matrix as filled, kept to recognise the same factorisation asked for again
    const size_t filled = static_cast<size_t>(m_iEntryNum);
    if (m_vdFactorVal.size() < filled) {
        m_viFactorRow.resize(filled);
        m_viFactorCol.resize(filled);
        m_vdFactorVal.resize(filled);
    }
    if (filled > 0) {
        std::memcpy(m_viFactorRow.data(), m_piEntryRow, sizeof(int) * filled);
        std::memcpy(m_viFactorCol.data(), m_piEntryCol, sizeof(int) * filled);
        std::memcpy(m_vdFactorVal.data(), m_pdEntryVal, sizeof(double) * filled);
    }
    const int filledNum = m_iEntryNum;
    setMode(careful);
    int r = LU_factor(careful);
    if (r != 0 && !careful) {
        setMode(true);
        fillLUmatrix();
        r = LU_factor(true);
        setMode(false);
    }
    if (r < 0) {
        std::snprintf(m_cpMsgBuf, 256, "%s", "CLU::factor(): degenerate basis");
        throw new CDegenException(m_cpMsgBuf);
    }
    const size_t bytes = sizeof(int) * static_cast<size_t>(m_iDim);
    if (bytes > 0) {
        std::memcpy(m_piFacPosCol, m_piPosCol, bytes);
        std::memcpy(m_piFacPosRow, m_piPosRow, bytes);
        std::memcpy(m_piFacColPos, m_piColPos, bytes);
        std::memcpy(m_piFacRowPos, m_piRowPos, bytes);
    }
    packAll();
    m_bFactorCareful = careful;
    m_dFactorDropTol = m_dDropTol;
    m_dFactorPivTol = m_dPivTol;
    m_dFactorThreshold = m_dThreshold;
    m_dFactorMaxPivot = m_dMaxPivot;
    m_iFactorDim = m_iDim;
    m_iFactorFillNum = filledNum;
    m_bFactorFresh = true;
}

bool CLU::factorsMatch(bool careful) const {
    if (!m_bFactorFresh || m_iMultNum != 0 || careful != m_bFactorCareful || m_iDim != m_iFactorDim) return false;
    if (m_dDropTol != m_dFactorDropTol || m_dPivTol != m_dFactorPivTol || m_dThreshold != m_dFactorThreshold ||
        m_dMaxPivot != m_dFactorMaxPivot)
        return false;
    const int k = m_iDim;
    if (k < 1) return false;
    const CLP* lp = m_pLP;
    const int* rowState = lp->m_piRowState;
    const int* colFirst = lp->m_piColFirst;
    const int* colNext = lp->m_piColNext;
    const int* entryRow = lp->m_piEntryRow;
    const double* entryVal = lp->m_pdEntryVal;
    const int* savedRow = m_viFactorRow.data();
    const int* savedCol = m_viFactorCol.data();
    const double* savedVal = m_vdFactorVal.data();
    const int n = m_iFactorFillNum;
    int t = 0;
    // the same walk and the same filter as fillLUmatrix, compared entry by entry
    for (int c = 0; c < k; ++c) {
        const int j = lp->m_piBasicCol[c];
        for (int e = colFirst[j]; e >= 0; e = colNext[e]) {
            const int s = rowState[entryRow[e]];
            if (s >= CLP::SHIFT) continue;
            const double a = entryVal[e];
            if (std::fabs(a) <= m_dDropTol) continue;
            const int r = (s > 0 ? s : -s) - 1;
            if (t >= n || savedVal[t] != a || savedRow[t] != r || savedCol[t] != c) return false;
            ++t;
        }
    }
    return t == n;
}

// ---------------------------------------------------------------------------------------
// Packed lines
// ---------------------------------------------------------------------------------------

namespace {

// The linked lists of one packed kind (heads by line, links by entry, the crossing index by
// entry) and the permutation its solve walks: position p visits line posLine[p] and the crossing
// index posOther[p] (the element of the solved vector that the line is taken times), a crossing
// index i lies at position otherPos[i], and the solve visits the positions ascending or not.
struct LineList {
    const int* head;
    const int* next;
    const int* other;
    const int* posLine;
    const int* posOther;
    const int* otherPos;
    bool ascending;
};

inline LineList lineList(const CLU& lu, int kind) {
    switch (kind) {
    case CLU::PACK_LCOL:
        return {lu.m_piLColFirst,  lu.m_piColNext,   lu.m_piEntryRow, lu.m_piFacPosCol,
                lu.m_piFacPosRow,  lu.m_piFacRowPos, true};
    case CLU::PACK_LROW:
        return {lu.m_piLRowFirst,  lu.m_piRowNext,   lu.m_piEntryCol, lu.m_piFacPosRow,
                lu.m_piFacPosCol,  lu.m_piFacColPos, false};
    case CLU::PACK_UCOL:
        return {lu.m_piUColFirst, lu.m_piColNext, lu.m_piEntryRow, lu.m_piPosCol, lu.m_piPosRow, lu.m_piRowPos, false};
    default:
        return {lu.m_piURowFirst, lu.m_piRowNext, lu.m_piEntryCol, lu.m_piPosRow, lu.m_piPosCol, lu.m_piColPos, true};
    }
}

} // namespace

// Packs all four kinds straight from the entry pool, right after LU_factor: the pool is then
// compacted and every list holds its entries in pool order, so one pass over the pool that
// appends each entry to its two lines gives the same lines, in the same places, as packKind
// would (which walks the lists instead).
void CLU::packAll() {
    const int k = m_iDim;
    const int n = m_iEntryNum;
    const int* entryRow = m_piEntryRow;
    const int* entryCol = m_piEntryCol;
    const double* entryVal = m_pdEntryVal;
    PackedLines& lCol = m_pPack[PACK_LCOL];
    PackedLines& lRow = m_pPack[PACK_LROW];
    PackedLines& uCol = m_pPack[PACK_UCOL];
    PackedLines& uRow = m_pPack[PACK_UROW];
    for (PackedLines& pk : m_pPack) {
        pk.dirtyNum = 0;
        for (int line = 0; line < k; ++line) pk.count[line] = 0;
    }
    for (int e = 0; e < n; ++e) {
        const int i = entryRow[e];
        const int j = entryCol[e];
        if (m_piRowPos[i] < m_piColPos[j]) {
            ++uCol.count[j];
            ++uRow.count[i];
        } else {
            ++lCol.count[j];
            ++lRow.count[i];
        }
    }
    // the lines of each kind in the order of its solve, spread as in packKind when there is
    // space; the counts restart from 0 and count the entries placed
    for (int kind = 0; kind < PACK_KINDS; ++kind) {
        PackedLines& pk = m_pPack[kind];
        const LineList l = lineList(*this, kind);
        long long total = 0;
        long long spread = 0;
        for (int line = 0; line < k; ++line) {
            total += pk.count[line];
            spread += pk.count[line] / 2 + PACK_ROOM_MIN;
        }
        const bool roomy = total + spread <= m_iMaxEntryNum;
        int u = 0;
        for (int t = 0; t < k; ++t) {
            const int line = l.posLine[l.ascending ? t : k - 1 - t];
            const int cnt = pk.count[line];
            const int room = roomy ? cnt + cnt / 2 + PACK_ROOM_MIN : cnt;
            pk.start[line] = u;
            pk.room[line] = room;
            pk.count[line] = 0;
            u += room;
        }
        pk.used = u;
    }
    for (int e = 0; e < n; ++e) {
        const int i = entryRow[e];
        const int j = entryCol[e];
        const double v = entryVal[e];
        PackedLines& byCol = m_piRowPos[i] < m_piColPos[j] ? uCol : lCol;
        PackedLines& byRow = m_piRowPos[i] < m_piColPos[j] ? uRow : lRow;
        const int qc = byCol.start[j] + byCol.count[j]++;
        byCol.index[qc] = i;
        byCol.value[qc] = v;
        const int qr = byRow.start[i] + byRow.count[i]++;
        byRow.index[qr] = j;
        byRow.value[qr] = v;
    }
#ifdef ZORVA_CHECKS
    checkPacked();
#endif
}

// Packs every line of one kind afresh, in the order in which its solve visits the lines. Each
// pool entry lies in one line of a kind at most, so the m_iMaxEntryNum entries always suffice
// for the tight pack. When there is space, the lines are then spread apart so that each keeps
// room for half its entries and PACK_ROOM_MIN more: the updates extend lines in place instead
// of moving them. Marked lines stay marked (an update may still rewrite them).
void CLU::packKind(int kind) {
    const int k = m_iDim;
    PackedLines& pk = m_pPack[kind];
    const LineList l = lineList(*this, kind);
    const int* order = l.posLine;
    const bool ascending = l.ascending;
    int* start = pk.start;
    int* count = pk.count;
    int* room = pk.room;
    int* index = pk.index;
    double* value = pk.value;
    const double* entryVal = m_pdEntryVal;
    int u = 0;
    long long spread = 0;
    for (int t = 0; t < k; ++t) {
        const int line = order[ascending ? t : k - 1 - t];
        start[line] = u;
        for (int e = l.head[line]; e != NIL; e = l.next[e]) {
            index[u] = l.other[e];
            value[u] = entryVal[e];
            ++u;
        }
        count[line] = room[line] = u - start[line];
        spread += count[line] / 2 + PACK_ROOM_MIN;
    }
    if (u + spread <= m_iMaxEntryNum) {
        // from the last line down, so that no line is overwritten before it has moved
        int shift = static_cast<int>(spread);
        for (int t = k - 1; t >= 0; --t) {
            const int line = order[ascending ? t : k - 1 - t];
            const int n = count[line];
            const int extra = n / 2 + PACK_ROOM_MIN;
            shift -= extra;
            const int s = start[line];
            if (n > 0 && shift > 0) {
                std::memmove(index + s + shift, index + s, sizeof(int) * static_cast<size_t>(n));
                std::memmove(value + s + shift, value + s, sizeof(double) * static_cast<size_t>(n));
            }
            start[line] = s + shift;
            room[line] = n + extra;
        }
        u += static_cast<int>(spread);
    }
    pk.used = u;
    for (int t = 0; t < pk.dirtyNum; ++t) count[pk.dirty[t]] = -1;
}

int CLU::listLength(int kind, int line) const {
    const LineList l = lineList(*this, kind);
    int n = 0;
    for (int e = l.head[line]; e != NIL; e = l.next[e]) ++n;
    return n;
}

// Appends the current content of one line behind the used entries (the caller made room).
void CLU::packLine(int kind, int line) {
    PackedLines& pk = m_pPack[kind];
    const LineList l = lineList(*this, kind);
    int u = pk.used;
    pk.start[line] = u;
    for (int e = l.head[line]; e != NIL; e = l.next[e]) {
        pk.index[u] = l.other[e];
        pk.value[u] = m_pdEntryVal[e];
        ++u;
    }
    pk.count[line] = pk.room[line] = u - pk.start[line];
    pk.used = u;
}

// A full line grows in place when it ends the used part, and else moves behind the used part
// with room for as many entries again (the lines that the updates keep extending soon stop
// moving). Without room the whole kind is packed from the lists, which hold the new entry.
void CLU::packAppendFull(int kind, int line, int other, double value) {
    PackedLines& pk = m_pPack[kind];
    const int n = pk.count[line];
    int s = pk.start[line];
    const long long cap = m_iMaxEntryNum;
    if (s + n == pk.used) {
        if (pk.used + 1LL > cap) {
            packKind(kind);
            return;
        }
        ++pk.used;
        pk.room[line] = n + 1;
    } else {
        long long want = 2LL * n + PACK_ROOM_MIN;
        if (pk.used + want > cap) want = n + 1;
        if (pk.used + want > cap) {
            packKind(kind);
            return;
        }
        const int u = pk.used;
        if (n > 0) {
            std::memcpy(pk.index + u, pk.index + s, sizeof(int) * static_cast<size_t>(n));
            std::memcpy(pk.value + u, pk.value + s, sizeof(double) * static_cast<size_t>(n));
        }
        s = u;
        pk.start[line] = s;
        pk.room[line] = static_cast<int>(want);
        pk.used = u + static_cast<int>(want);
    }
    pk.index[s + n] = other;
    pk.value[s + n] = value;
    pk.count[line] = n + 1;
}

// Ends every update (also one that fails): the marked lines are packed again.
void CLU::repackDirty() {
    for (int kind = 0; kind < PACK_KINDS; ++kind) {
        PackedLines& pk = m_pPack[kind];
        if (pk.dirtyNum == 0) continue;
        long long need = pk.used;
        for (int t = 0; t < pk.dirtyNum; ++t) need += listLength(kind, pk.dirty[t]);
        if (need > m_iMaxEntryNum) {
            pk.dirtyNum = 0;
            packKind(kind);
            continue;
        }
        for (int t = 0; t < pk.dirtyNum; ++t) packLine(kind, pk.dirty[t]);
        pk.dirtyNum = 0;
    }
#ifdef ZORVA_CHECKS
    checkPacked();
#endif
}

#ifdef ZORVA_CHECKS
// Every line holds the entries of its list, in any order. The int work space (free outside the
// factorisation) maps a crossing index to its packed entry; stale values are told apart by the
// index stored there, so it needs no clearing.
void CLU::checkPacked() {
    int* at = m_piIntWork;
    for (int kind = 0; kind < PACK_KINDS; ++kind) {
        const PackedLines& pk = m_pPack[kind];
        const LineList l = lineList(*this, kind);
        for (int line = 0; line < m_iDim; ++line) {
            const int s = pk.start[line];
            const int n = pk.count[line];
            if (n < 0 || s < 0 || n > pk.room[line] || s + pk.room[line] > pk.used)
                throwDataError("CLU::checkPacked: packed line out of range");
            for (int q = s; q < s + n; ++q) {
                const int o = pk.index[q];
                if (o < 0 || o >= m_iMaxDim) throwDataError("CLU::checkPacked: packed index out of range");
                at[o] = q;
            }
            int len = 0;
            for (int e = l.head[line]; e != NIL; e = l.next[e], ++len) {
                const int o = l.other[e];
                const int q = at[o];
                if (q < s || q >= s + n || pk.index[q] != o || pk.value[q] != m_pdEntryVal[e])
                    throwDataError("CLU::checkPacked: packed line differs from its list");
            }
            if (len != n) throwDataError("CLU::checkPacked: packed line longer than its list");
        }
    }
}
#endif

// ---------------------------------------------------------------------------------------
// Dense solves (x of length m_iDim; m_pdWork[0..k-1] is borrowed and left dirty)
// ---------------------------------------------------------------------------------------

bool CLU::hasUpdateMults() const {
    for (int s = 0; s < m_iUMultNum; ++s)
        if (m_pMult[s].trLine != NIL) return true;
    for (int s = m_iLMultFirst; s < m_iMaxMultNum; ++s)
        if (m_pMult[s].trLine != NIL) return true;
    return false;
}

bool CLU::hasOutMults() const {
    for (int s = 0; s < m_iUMultNum; ++s)
        if (m_pMult[s].trLine == NIL) return true;
    for (int s = m_iLMultFirst; s < m_iMaxMultNum; ++s)
        if (m_pMult[s].trLine == NIL) return true;
    return false;
}

void CLU::solve(double* x) {
#ifdef ZORVA_CHECKS
    if (m_iMultNum != 0 && hasOutMults()) throwDataError("CLU::solve: out multiplicators present");
#endif
    solveL(x);
    if (m_iMultNum != 0) {
        MULT_solveU(x);
        MULT_solveL(x);
    }
    solveU(x);
}

// Whether a dense solve of the kind takes its dense loop for x without looking for the reach:
// the test that hyperReach makes first (too small a dimension, or more nonzeros than the
// estimate allows), without its side effects.
bool CLU::sweepsDense(int kind, const double* x) const {
    const int k = m_iDim;
    const int limit = k / HYPER_DENSE_DIVISOR;
    if (limit < HYPER_MIN_LIMIT) return true;
    const double growth = m_pdHyperGrowth[kind];
    const int most = growth > 1.0 ? static_cast<int>(limit / growth) : limit;
    int n = 0;
    for (int i = 0; i < k; ++i) {
        if (isPlusZero(x[i])) continue;
        if (n == most) return true;
        ++n;
    }
    return false;
}

namespace {

// One line of a paired sweep: subtracts the n entries (ix, vl) times vx from x where ux holds and
// times vy from y where uy holds, element by element in the order of the single-vector loops.
inline void subtractPair(const int* ix, const double* vl, int n, double* x, double* y, double vx, double vy,
                         bool ux, bool uy) {
    if (ux && uy) {
        for (int t = 0; t < n; ++t) {
            x[ix[t]] -= vl[t] * vx;
            y[ix[t]] -= vl[t] * vy;
        }
    } else if (ux) {
        for (int t = 0; t < n; ++t) x[ix[t]] -= vl[t] * vx;
    } else if (uy) {
        for (int t = 0; t < n; ++t) y[ix[t]] -= vl[t] * vy;
    }
}

} // namespace

// The dense loop of solveL on x and y together.
void CLU::solveLPair(double* x, double* y) {
    const int k = m_iDim;
    const double drop = m_dDropTol;
    const int* posRow = m_piFacPosRow;
    const int* posCol = m_piFacPosCol;
    const PackedLines& pk = m_pPack[PACK_LCOL];
    for (int p = 0; p < k; ++p) {
        const int r = posRow[p];
        const double vx = x[r];
        const double vy = y[r];
        const bool ux = std::fabs(vx) > drop;
        const bool uy = std::fabs(vy) > drop;
        if (!ux && !uy) continue;
        const int c = posCol[p];
        subtractPair(pk.index + pk.start[c], pk.value + pk.start[c], pk.count[c], x, y, vx, vy, ux, uy);
    }
}

// MULT_solveU, then MULT_solveL, on x and y together.
void CLU::MULT_solvePair(double* x, double* y) {
    const double drop = m_dDropTol;
    for (int s = m_iUMultNum - 1; s >= 0; --s) {
        const Multiplicator& m = m_pMult[s];
        const double vx = x[m.line] / m.pivot;
        const double vy = y[m.line] / m.pivot;
        x[m.line] = vx;
        y[m.line] = vy;
        const bool ux = std::fabs(vx) > drop;
        const bool uy = std::fabs(vy) > drop;
        subtractPair(m_piMultIdx + m.first, m_pdMultVal + m.first, m.end - m.first, x, y, vx, vy, ux, uy);
    }
    for (int s = m_iMaxMultNum - 1; s >= m_iLMultFirst; --s) {
        const Multiplicator& m = m_pMult[s];
        double sx = 0.0, sy = 0.0;
        for (int q = m.first; q < m.end; ++q) {
            const int i = m_piMultIdx[q];
            sx += m_pdMultVal[q] * x[i];
            sy += m_pdMultVal[q] * y[i];
        }
        x[m.line] -= sx;
        y[m.line] -= sy;
    }
}

// The dense loop of solveU on x and y together, each with its own half of the work space.
void CLU::solveUPair(double* x, double* y) {
    const int k = m_iDim;
    const double drop = m_dDropTol;
    const double* diag = m_pdDiag;
    const int* posRow = m_piPosRow;
    const int* posCol = m_piPosCol;
    const PackedLines& pk = m_pPack[PACK_UCOL];
    double* wx = m_pdWork;
    double* wy = m_pdWork + m_iMaxDim;
    if (k < 1) return;
    std::memset(wx, 0, sizeof(double) * static_cast<size_t>(k));
    std::memset(wy, 0, sizeof(double) * static_cast<size_t>(k));
    for (int p = k - 1; p >= 0; --p) {
        const int r = posRow[p];
        const double xr = x[r];
        const double yr = y[r];
        if (xr == 0.0 && yr == 0.0) continue;
        const int c = posCol[p];
        bool ux = false, uy = false;
        double vx = 0.0, vy = 0.0;
        if (xr != 0.0) {
            vx = xr / diag[p];
            wx[c] = vx;
            ux = std::fabs(vx) > drop;
        }
        if (yr != 0.0) {
            vy = yr / diag[p];
            wy[c] = vy;
            uy = std::fabs(vy) > drop;
        }
        if (!ux && !uy) continue;
        subtractPair(pk.index + pk.start[c], pk.value + pk.start[c], pk.count[c], x, y, vx, vy, ux, uy);
    }
    std::memcpy(x, wx, sizeof(double) * static_cast<size_t>(k));
    std::memcpy(y, wy, sizeof(double) * static_cast<size_t>(k));
}

// Each triangle is swept once for both vectors when both would take the dense loop of their
// own solve; otherwise each vector gets its own solve of the triangle (reach or dense loop).
// Either way every element receives the operations of solve(), in the same order.
void CLU::solvePair(double* x, double* y) {
#ifdef ZORVA_CHECKS
    if (m_iMultNum != 0 && hasOutMults()) throwDataError("CLU::solvePair: out multiplicators present");
#endif
    if (sweepsDense(PACK_LCOL, x) && sweepsDense(PACK_LCOL, y)) {
        solveLPair(x, y);
    } else {
        solveL(x);
        solveL(y);
    }
    if (m_iMultNum != 0) MULT_solvePair(x, y);
    if (sweepsDense(PACK_UCOL, x) && sweepsDense(PACK_UCOL, y)) {
        solveUPair(x, y);
    } else {
        solveU(x);
        solveU(y);
    }
}

void CLU::solveTr(double* x) {
#ifdef ZORVA_CHECKS
    if (m_iMultNum != 0 && hasOutMults()) throwDataError("CLU::solveTr: out multiplicators present");
#endif
    solveUtr(x);
    if (m_iMultNum != 0) {
        MULT_solveLtr(x);
        MULT_solveUtr(x);
    }
    solveLtr(x);
}

// Every dense solve first looks whether the right-hand side is sparse enough for the reach:
// hyperReach lists the nonzero indices of x and the positions they reach through the lines of
// the kind (see reachPositions). The solve then visits only those positions, in the order of
// the dense loop, so that every element receives the same operations in the same order and the
// result is the same to the last bit. The dense loop runs when the list would be long; it
// counts the positions whose value is not 0, which with the count of nonzeros of x keeps the
// estimate of the growth factor of the kind up to date.

// Returns the number of reached positions (listed at m_piIntWork + m_iDim) or -1 for the dense
// loop. m_iHyperSeeds is the number of nonzeros of x, or -1 when there are more than the
// estimate allows (then x is not fully scanned).
int CLU::hyperReach(int kind, const double* x) {
    const int k = m_iDim;
    const int limit = k / HYPER_DENSE_DIVISOR;
    m_iHyperSeeds = -1;
    if (limit < HYPER_MIN_LIMIT) return -1;
    const double growth = m_pdHyperGrowth[kind];
    const int most = growth > 1.0 ? static_cast<int>(limit / growth) : limit;
    // Every element but +0 is a seed: a -0 that the sweep would turn into +0 (solveU and
    // solveLtr write their results afresh) must be visited as well.
    int* seeds = m_piIntWork;
    int n = 0;
    for (int i = 0; i < k; ++i) {
        if (isPlusZero(x[i])) continue;
        if (n == most) return -1;
        seeds[n++] = i;
    }
    m_iHyperSeeds = n;
    const int r = reachPositions(kind, n, seeds, limit);
    if (r >= 0) noteHyperGrowth(kind, n, r);
    return r;
}

// Exponential average of the ratio between the positions a solve visits with a value and the
// nonzeros of its right-hand side (a right-hand side of 0 says nothing).
void CLU::noteHyperGrowth(int kind, int seeds, int reached) {
    if (seeds <= 0) return;
    const double g = static_cast<double>(reached) / seeds;
    m_pdHyperGrowth[kind] += HYPER_GROWTH_WEIGHT * (g - m_pdHyperGrowth[kind]);
}

// The dense solves of the kinds whose results stay in place (L by slot, U by row), at the
// positions ascending: each position takes the element of its crossing index (U's divided by
// the diagonal and kept) and subtracts it times its line. Only a solve by the dense loop notes the
// growth (hyperReach noted that of the reach); it counts the positions that L takes a value from
// and the nonzeros that U divides.
template <int KIND>
void CLU::solveInPlace(double* x) {
    constexpr bool byU = KIND == PACK_UROW;
    const int k = m_iDim;
    const double drop = m_dDropTol;
    const double* diag = m_pdDiag;
    const LineList l = lineList(*this, KIND);
    const int* posLine = l.posLine;
    const int* posOther = l.posOther;
    const PackedLines pk = m_pPack[KIND]; // a copy, whose pointers need no reload after a store to x
    // whether position p counts for the growth
    const auto visit = [&](int p) {
        const int i = posOther[p];
        double v = x[i];
        if constexpr (byU) {
            if (v == 0.0) return false; // stays 0 (up to its sign)
            v /= diag[p];
            x[i] = v;
            if (std::fabs(v) <= drop) return true;
        } else {
            if (std::fabs(v) <= drop) return false;
        }
        subtractPackedLine(pk, posLine[p], v, x);
        return true;
    };
    const int reached = hyperReach(KIND, x);
    if (reached >= 0) {
        const int* list = m_piIntWork + k;
        for (int s = 0; s < reached; ++s) visit(list[s]);
        return;
    }
    const int seeds = m_iHyperSeeds;
    int done = 0;
    for (int p = 0; p < k; ++p)
        if (visit(p)) ++done;
    noteHyperGrowth(KIND, seeds, done);
}

// The dense solves of the kinds whose results move to the partner index (L by row: a slot's
// value ends at the row of its position; U by slot: a row's at the slot), at the positions
// descending: each takes the element of its crossing index (U's divided by the diagonal), keeps
// it in the work space for its partner and subtracts it times its line. The dense loop counts
// the nonzeros taken for the growth.
template <int KIND>
void CLU::solveToPartner(double* x) {
    constexpr bool byU = KIND == PACK_UCOL;
    const int k = m_iDim;
    const double drop = m_dDropTol;
    double* w = m_pdWork;
    const double* diag = m_pdDiag;
    const LineList l = lineList(*this, KIND);
    const int* posLine = l.posLine;
    const int* posOther = l.posOther;
    const PackedLines pk = m_pPack[KIND]; // a copy, as in solveInPlace
    const int reached = hyperReach(KIND, x);
    if (reached >= 0) {
        // w holds the value of the s-th reached position; every nonzero of x lies at a reached
        // crossing index, so clearing those leaves x zero before the partners take their values
        const int* list = m_piIntWork + k;
        for (int s = 0; s < reached; ++s) {
            const int p = list[s];
            const double xi = x[posOther[p]];
            if (xi == 0.0) {
                w[s] = 0.0;
                continue;
            }
            const double v = byU ? xi / diag[p] : xi;
            w[s] = v;
            if (std::fabs(v) <= drop) continue;
            subtractPackedLine(pk, posLine[p], v, x);
        }
        for (int s = 0; s < reached; ++s) x[posOther[list[s]]] = 0.0;
        for (int s = 0; s < reached; ++s) x[posLine[list[s]]] = w[s];
        return;
    }
    const int seeds = m_iHyperSeeds;
    int done = 0;
    // zeros (most of a sparse vector) skip the division and leave w as cleared here
    if (k > 0) std::memset(w, 0, sizeof(double) * static_cast<size_t>(k));
    // For U, before the update of a position, the quotient of the next position is started
    // from the value its element holds then, so that the division overlaps the update instead
    // of the next step waiting for it. When the update changes that element, the quotient is
    // made again from the new value; an unchanged nonzero value gives the same quotient, so the
    // results are those of the plain loop to the last bit. Positions without an update start
    // nothing (no latency to hide, and no division to throw away).
    int pEarly = -1;
    double xEarly = 0.0;
    double vEarly = 0.0;
    for (int p = k - 1; p >= 0; --p) {
        const double xi = x[posOther[p]];
        if (xi == 0.0) continue;
        ++done;
        double v = xi;
        if constexpr (byU) v = p == pEarly && xi == xEarly ? vEarly : xi / diag[p];
        const int line = posLine[p];
        w[line] = v;
        if (std::fabs(v) <= drop) continue;
        if constexpr (byU) {
            if (pk.count[line] == 0) continue;
            if (p > 0) {
                pEarly = p - 1;
                xEarly = x[posOther[pEarly]];
                vEarly = xEarly / diag[pEarly];
            }
        }
        subtractPackedLine(pk, line, v, x);
    }
    if (k > 0) std::memcpy(x, w, sizeof(double) * static_cast<size_t>(k));
    noteHyperGrowth(KIND, seeds, done);
}

void CLU::solveL(double* x) { solveInPlace<PACK_LCOL>(x); }

void CLU::solveLtr(double* x) { solveToPartner<PACK_LROW>(x); }

void CLU::solveU(double* x) { solveToPartner<PACK_UCOL>(x); }

void CLU::solveUtr(double* x) { solveInPlace<PACK_UROW>(x); }

void CLU::MULT_solveL(double* x) {
    for (int s = m_iMaxMultNum - 1; s >= m_iLMultFirst; --s) {
        const Multiplicator& m = m_pMult[s];
        double sum = 0.0;
        for (int q = m.first; q < m.end; ++q) sum += m_pdMultVal[q] * x[m_piMultIdx[q]];
        x[m.line] -= sum;
    }
}

void CLU::MULT_solveLtr(double* x) {
    for (int s = m_iLMultFirst; s < m_iMaxMultNum; ++s) {
        const Multiplicator& m = m_pMult[s];
        const double v = x[m.trLine];
        if (std::fabs(v) <= m_dDropTol) continue;
        for (int q = m.first; q < m.end; ++q) x[m_piMultTrIdx[q]] -= m_pdMultVal[q] * v;
    }
}

void CLU::MULT_solveU(double* x) {
    for (int s = m_iUMultNum - 1; s >= 0; --s) {
        const Multiplicator& m = m_pMult[s];
        const double v = x[m.line] / m.pivot;
        x[m.line] = v;
        if (std::fabs(v) <= m_dDropTol) continue;
        for (int q = m.first; q < m.end; ++q) x[m_piMultIdx[q]] -= m_pdMultVal[q] * v;
    }
}

void CLU::MULT_solveUtr(double* x) {
    for (int s = 0; s < m_iUMultNum; ++s) {
        const Multiplicator& m = m_pMult[s];
        double sum = 0.0;
        for (int q = m.first; q < m.end; ++q) sum += m_pdMultVal[q] * x[m_piMultTrIdx[q]];
        x[m.trLine] = (x[m.trLine] - sum) / m.pivot;
    }
}

namespace {

// One sweep of LU_Solve or LU_SolveTr over num positions from first on by step (1 or -1): at
// position p the element of posOther[p], when above the drop tolerance (for U divided by the
// diagonal and kept), times the packed line posLine[p] is subtracted from x.
template <bool DIVIDE>
inline void sweepPositions(double* x, const CLU::PackedLines& pk, const int* posOther, const int* posLine,
                           const double* diag, double drop, int first, int num, int step) {
    for (int t = 0; t < num; ++t) {
        const int p = first + t * step;
        const int i = posOther[p];
        double v = x[i];
        if (std::fabs(v) <= drop) continue;
        if constexpr (DIVIDE) {
            v /= diag[p];
            x[i] = v;
        }
        subtractPackedLine(pk, posLine[p], v, x);
    }
}

} // namespace

// L (without its last position, which has no entries below) ascending, then U descending, both
// under the current permutation; the result moves from the rows to the slots of their positions.
void CLU::LU_Solve(double* x) {
    const int k = m_iDim;
    const int* posRow = m_piPosRow;
    const int* posCol = m_piPosCol;
    sweepPositions<false>(x, m_pPack[PACK_LCOL], posRow, posCol, m_pdDiag, m_dDropTol, 0, k - 1, 1);
    sweepPositions<true>(x, m_pPack[PACK_UCOL], posRow, posCol, m_pdDiag, m_dDropTol, k - 1, k, -1);
    double* w = m_pdWork;
    for (int p = 0; p < k; ++p) w[posCol[p]] = x[posRow[p]];
    if (k > 0) std::memcpy(x, w, sizeof(double) * static_cast<size_t>(k));
}

// The transposed order: U by row ascending, then L by row descending down to position 1.
void CLU::LU_SolveTr(double* x) {
    const int k = m_iDim;
    const int* posRow = m_piPosRow;
    const int* posCol = m_piPosCol;
    sweepPositions<true>(x, m_pPack[PACK_UROW], posCol, posRow, m_pdDiag, m_dDropTol, 0, k, 1);
    sweepPositions<false>(x, m_pPack[PACK_LROW], posCol, posRow, m_pdDiag, m_dDropTol, k - 1, k - 1, -1);
    double* w = m_pdWork;
    for (int p = 0; p < k; ++p) w[posRow[p]] = x[posCol[p]];
    if (k > 0) std::memcpy(x, w, sizeof(double) * static_cast<size_t>(k));
}

// ---------------------------------------------------------------------------------------
// Sparse solves: same positions, order and arithmetic as the dense namesakes (when the nonzeros
// reach few positions, only those are visited); an absent index counts as 0; subtracting from
// an absent index appends it.
// ---------------------------------------------------------------------------------------

// The vector is indexed like the crossing index of the kind. The list lies behind ints 0..k-1
// of the int work space, which the sparse wrappers may use as position map.
int CLU::reachPositions(int kind, int n, const int* idx, int limit) {
    const int k = m_iDim;
    if (n > limit) return -1;
    const LineList l = lineList(*this, kind);
    const int* posLine = l.posLine;
    const int* otherPos = l.otherPos;
    const PackedLines& pk = m_pPack[kind];
    const int* start = pk.start;
    const int* count = pk.count;
    const int* index = pk.index;
    int* mark = m_piReachMark;
    int* list = m_piIntWork + k;
    int r = 0;
    for (int t = 0; t < n; ++t) {
        const int p = otherPos[idx[t]];
        if (mark[p] != 0) continue;
        mark[p] = 1;
        list[r++] = p;
    }
    // breadth first: the order does not matter, the list is sorted afterwards
    for (int h = 0; h < r; ++h) {
        const int line = posLine[list[h]];
        const int* ix = index + start[line];
        const int cnt = count[line];
        for (int t = 0; t < cnt; ++t) {
            const int q = otherPos[ix[t]];
            if (mark[q] != 0) continue;
            if (r == limit) {
                for (int u = 0; u < r; ++u) mark[list[u]] = 0;
                return -1;
            }
            mark[q] = 1;
            list[r++] = q;
        }
    }
    for (int u = 0; u < r; ++u) mark[list[u]] = 0;
    if (l.ascending) std::sort(list, list + r);
    else std::sort(list, list + r, [](int a, int b) { return a > b; });
    return r;
}

// The sparse solve of one packed kind: at every position in the order of the kind's dense solve
// the element of the crossing index (for U divided by the diagonal first, and kept) is taken
// times the line and subtracted. The solves that walk the positions downwards (L by row, U by
// slot) end by renaming every index to its partner: a slot becomes the row of its position
// (through the factor-time permutation for L), a row the slot of its position.
template <int KIND>
void CLU::sparseSolveKind(int& n, int* pos, int* idx, double* val) {
    constexpr bool byU = KIND == PACK_UCOL || KIND == PACK_UROW;
    const int k = m_iDim;
    const double drop = m_dDropTol;
    const double* diag = m_pdDiag;
    const LineList l = lineList(*this, KIND);
    const int* posLine = l.posLine;
    const int* posOther = l.posOther;
    const PackedLines& pk = m_pPack[KIND];
    const int reached = reachPositions(KIND, n, idx, k / HYPER_DIVISOR);
    const int* list = m_piIntWork + k;
    const int steps = reached >= 0 ? reached : k;
    for (int s = 0; s < steps; ++s) {
        const int p = reached >= 0 ? list[s] : l.ascending ? s : k - 1 - s;
        const int i = posOther[p];
        if (!present(i, n, idx, pos)) continue;
        const int t = pos[i];
        double v = val[t];
        if constexpr (byU) {
            v /= diag[p];
            val[t] = v;
        }
        if (std::fabs(v) <= drop) continue;
        subtractPackedLine(pk, posLine[p], v, n, pos, idx, val);
    }
    if (!l.ascending) {
        const int* otherPos = l.otherPos;
        for (int t = 0; t < n; ++t) idx[t] = posLine[otherPos[idx[t]]];
        for (int t = 0; t < n; ++t) pos[idx[t]] = t;
    }
}

void CLU::sparseSolveL(int& n, int* pos, int* idx, double* val) { sparseSolveKind<PACK_LCOL>(n, pos, idx, val); }

void CLU::sparseSolveLtr(int& n, int* pos, int* idx, double* val) { sparseSolveKind<PACK_LROW>(n, pos, idx, val); }

void CLU::sparseSolveU(int& n, int* pos, int* idx, double* val) { sparseSolveKind<PACK_UCOL>(n, pos, idx, val); }

void CLU::sparseSolveUtr(int& n, int* pos, int* idx, double* val) { sparseSolveKind<PACK_UROW>(n, pos, idx, val); }

void CLU::MULT_sparseSolveL(int& n, int* pos, int* idx, double* val) {
    for (int s = m_iMaxMultNum - 1; s >= m_iLMultFirst; --s) {
        const Multiplicator& m = m_pMult[s];
        double sum = 0.0;
        for (int q = m.first; q < m.end; ++q) {
            const int i = m_piMultIdx[q];
            if (present(i, n, idx, pos)) sum += m_pdMultVal[q] * val[pos[i]];
        }
        if (present(m.line, n, idx, pos)) {
            val[pos[m.line]] -= sum;
        } else if (std::fabs(sum) > m_dDropTol) {
            idx[n] = m.line;
            val[n] = -sum;
            pos[m.line] = n;
            ++n;
        }
    }
}

void CLU::MULT_sparseSolveLtr(int& n, int* pos, int* idx, double* val) {
    for (int s = m_iLMultFirst; s < m_iMaxMultNum; ++s) {
        const Multiplicator& m = m_pMult[s];
        if (!present(m.trLine, n, idx, pos)) continue;
        const double v = val[pos[m.trLine]];
        if (std::fabs(v) <= m_dDropTol) continue;
        for (int q = m.first; q < m.end; ++q)
            sparseAdd(m_piMultTrIdx[q], -m_pdMultVal[q] * v, n, pos, idx, val);
    }
}

void CLU::MULT_sparseSolveU(int& n, int* pos, int* idx, double* val) {
    for (int s = m_iUMultNum - 1; s >= 0; --s) {
        const Multiplicator& m = m_pMult[s];
        if (!present(m.line, n, idx, pos)) continue;
        const int t = pos[m.line];
        const double v = val[t] / m.pivot;
        val[t] = v;
        if (std::fabs(v) <= m_dDropTol) continue;
        for (int q = m.first; q < m.end; ++q)
            sparseAdd(m_piMultIdx[q], -m_pdMultVal[q] * v, n, pos, idx, val);
    }
}

void CLU::MULT_sparseSolveUtr(int& n, int* pos, int* idx, double* val) {
    for (int s = 0; s < m_iUMultNum; ++s) {
        const Multiplicator& m = m_pMult[s];
        double sum = 0.0;
        for (int q = m.first; q < m.end; ++q) {
            const int i = m_piMultTrIdx[q];
            if (present(i, n, idx, pos)) sum += m_pdMultVal[q] * val[pos[i]];
        }
        if (present(m.trLine, n, idx, pos)) {
            const int t = pos[m.trLine];
            val[t] = (val[t] - sum) / m.pivot;
        } else {
            const double v = -sum / m.pivot;
            if (std::fabs(v) > m_dDropTol) {
                idx[n] = m.trLine;
                val[n] = v;
                pos[m.trLine] = n;
                ++n;
            }
        }
    }
}

void CLU::sparseSolve(int& n, int* idx, double* val, int* pos) {
#ifdef ZORVA_CHECKS
    if (m_iMultNum != 0 && hasOutMults()) throwDataError("CLU::sparseSolve: out multiplicators present");
#endif
    if (pos == nullptr) {
        pos = m_piIntWork; // ints 0..k-1, not in use outside the factorisation
        for (int t = 0; t < n; ++t) pos[idx[t]] = t;
    }
    sparseSolveL(n, pos, idx, val);
    if (m_iMultNum != 0) {
        MULT_sparseSolveU(n, pos, idx, val);
        MULT_sparseSolveL(n, pos, idx, val);
    }
    sparseSolveU(n, pos, idx, val);
}

void CLU::sparseSolveTr(int& n, int* idx, double* val, int* pos) {
#ifdef ZORVA_CHECKS
    if (m_iMultNum != 0 && hasOutMults()) throwDataError("CLU::sparseSolveTr: out multiplicators present");
#endif
    if (pos == nullptr) {
        pos = m_piIntWork;
        for (int t = 0; t < n; ++t) pos[idx[t]] = t;
    }
    sparseSolveUtr(n, pos, idx, val);
    if (m_iMultNum != 0) {
        MULT_sparseSolveLtr(n, pos, idx, val);
        MULT_sparseSolveUtr(n, pos, idx, val);
    }
    sparseSolveLtr(n, pos, idx, val);
}
