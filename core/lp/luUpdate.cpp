// CLU rebuild, column and row replacements (Forrest-Tomlin style updates that
// record one multiplicator each and keep the packed line copies in step with the lists they
// change), appended positions, out multiplicators of strong branching, and the memory of every
// array with its growth log lines and error texts.
//
// Work arrays of the replacements: idx/val (2 k ints, k doubles, the caller's) hold the spike and
// later the part of the eliminated line beyond the rotated positions; m_pdWork[0..k-1] holds the
// eliminated line over the rotated positions, dense by slot (substituteColumn) or by row
// (substituteRow); neither survives the call. Both replacements run one routine (replaceLine)
// on the side of their triangle.
#include <pthread.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <ostream>

#include "alloc.h"
#include "lp.h"
#include "lu.h"
#include "luLists.h"

namespace {

inline bool present(int i, int n, const int* idx, const int* pos) {
    const int p = pos[i];
    return p >= 0 && p < n && idx[p] == i;
}

inline int clampInt(long long v) { return v > INT_MAX ? INT_MAX : static_cast<int>(v); }

// Locks a mutex given by pointer, if any (no locking outside the search).
class MutexGuard {
public:
    explicit MutexGuard(pthread_mutex_t* m) : m_p(m) {
        if (m_p != nullptr) pthread_mutex_lock(m_p);
    }
    ~MutexGuard() {
        if (m_p != nullptr) pthread_mutex_unlock(m_p);
    }
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

private:
    pthread_mutex_t* m_p;
};

// The part of the eliminated line beyond the rotated positions (T): a slot- or row-indexed sparse
// vector in idx/val[0..n) with the position map pos. Its indices are kept in the order of their
// first appearance, which is the order in which the line's new entries are made.
struct BeyondVec {
    int* idx;
    double* val;
    int* pos;
    int n;
    bool has(int i) const {
        const int p = pos[i];
        return p >= 0 && p < n && idx[p] == i;
    }
    void add(int i, double d) {
        if (has(i)) {
            val[pos[i]] += d;
        } else {
            idx[n] = i;
            val[n] = d;
            pos[i] = n++;
        }
    }
};

// Work arrays that are written before they are read need no clearing. They live on retained
// blocks (zorva::takeArray, freed with zorva::giveArray), so that the next factor object of the
// process finds their pages mapped.
template <class T>
T* allocWork(size_t count, char* msgBuf, const char* prefix, bool* reused = nullptr) {
    try {
        return zorva::takeArray<T>(count, reused);
    } catch (const std::bad_alloc& e) {
        zorva::throwMemoryError(msgBuf, prefix, e.what());
    }
}

// The same for the blocks that a factorisation fills at once and mostly (the entry pool, the
// packed lines, the active copies): their pages are mapped in bulk (zorva::prefaultBlock), unless the
// block comes back from the store of retained blocks with its pages mapped already. The
// multiplicator store is a reserve that a small solve hardly uses and keeps allocWork.
template <class T>
T* allocFilled(size_t count, char* msgBuf, const char* prefix) {
    bool reused = false;
    T* p = allocWork<T>(count, msgBuf, prefix, &reused);
    if (!reused) zorva::prefaultBlock(p, sizeof(T) * (count > 0 ? count : 1));
    return p;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Rebuild
// ---------------------------------------------------------------------------------------

void CLU::updatePartition(bool careful) {
    const int k = m_pLP->m_iBasisSize;
    if (k < 0) throwDataError("CLU::updatePartition: negative basis size");
    if (k > 0) {
        // room for the positions that addNewColumn may append before the next rebuild
        const long long need = static_cast<long long>(k) + m_iMaxMultNum / 2;
        if (need > m_iMaxDim) reallocPartSizeMem(clampInt(need));
        if (static_cast<long long>(m_iMaxMultEntryNum) < 2LL * m_iMaxDim) reallocMultMem(clampInt(2LL * m_iMaxDim));
        m_iDim = k;
        factor(careful);
    } else {
        m_iDim = 0;
        m_iFreeEntry = NIL;
        m_iEntryNum = 0;
        m_bFactorFresh = false;
    }
    if (m_iMaxMultNum != 0) {
        m_iUMultNum = 0;
        m_iMultEntryNum = 0;
        m_iMultNum = 0;
        m_iLMultFirst = m_iMaxMultNum;
    }
}

// ---------------------------------------------------------------------------------------
// Multiplicators
// ---------------------------------------------------------------------------------------

void CLU::addMult(int line, int trLine, double pivot, int n, bool isU) {
    if (m_iLMultFirst <= m_iUMultNum) throwDataError("CLU::addMult: no free multiplicator slot");
    Multiplicator& m = isU ? m_pMult[m_iUMultNum++] : m_pMult[--m_iLMultFirst];
    m.line = line;
    m.trLine = trLine;
    m.pivot = pivot;
    ++m_iMultNum;
    m.first = m_iMultEntryNum;
    m_iMultEntryNum += n;
    m.end = m_iMultEntryNum;
}

namespace {

// The two replacements are one update on two sides. substituteColumn replaces a line of U by
// slot under the current permutation; the partner of the line (the row of its position) is
// eliminated, U's diagonal moves with the positions and takes the new pivot, and an L-type
// multiplicator records the elimination. substituteRow replaces a line of L by row under the
// factor-time permutation; the partner (the slot of its position) is eliminated, L's unit
// diagonal stays, the partner's new entries are divided by the new pivot, and a U-type
// multiplicator carries it. Line lists are the lists of the replaced kind, cross lists the other
// kind of the same triangle; an entry's lineIdx is its index along a line (the row of an entry of
// a column) and crossIdx its index along a cross line. The entry arrays are named as members
// and read through them, since newEntry may move them. SLOT selects the side of U (true) or of L.
template <bool SLOT>
struct ReplaceSide {
    static constexpr bool BY_SLOT = SLOT;
    // each member: the U side's choice, then the L side's
    static constexpr int LINE_PACK = SLOT ? CLU::PACK_UCOL : CLU::PACK_LROW;
    static constexpr int CROSS_PACK = SLOT ? CLU::PACK_UROW : CLU::PACK_LCOL;
    static constexpr int* CLU::*lineFirst = SLOT ? &CLU::m_piUColFirst : &CLU::m_piLRowFirst;
    static constexpr int* CLU::*crossFirst = SLOT ? &CLU::m_piURowFirst : &CLU::m_piLColFirst;
    static constexpr int* CLU::*lineNext = SLOT ? &CLU::m_piColNext : &CLU::m_piRowNext;
    static constexpr int* CLU::*linePrev = SLOT ? &CLU::m_piColPrev : &CLU::m_piRowPrev;
    static constexpr int* CLU::*crossNext = SLOT ? &CLU::m_piRowNext : &CLU::m_piColNext;
    static constexpr int* CLU::*crossPrev = SLOT ? &CLU::m_piRowPrev : &CLU::m_piColPrev;
    static constexpr int* CLU::*lineIdx = SLOT ? &CLU::m_piEntryRow : &CLU::m_piEntryCol;
    static constexpr int* CLU::*crossIdx = SLOT ? &CLU::m_piEntryCol : &CLU::m_piEntryRow;
    static constexpr int* CLU::*posLine = SLOT ? &CLU::m_piPosCol : &CLU::m_piFacPosRow;
    static constexpr int* CLU::*linePos = SLOT ? &CLU::m_piColPos : &CLU::m_piFacRowPos;
    static constexpr int* CLU::*posCross = SLOT ? &CLU::m_piPosRow : &CLU::m_piFacPosCol;
    static constexpr int* CLU::*crossPos = SLOT ? &CLU::m_piRowPos : &CLU::m_piFacColPos;
    // the spike: the forward solve without its U part, or the transposed one without its L part
    static void solveSpike(CLU& lu, int& n, int* pos, int* idx, double* val) {
        if constexpr (SLOT) {
            lu.sparseSolveL(n, pos, idx, val);
            if (lu.m_iMultNum != 0) {
                lu.MULT_sparseSolveU(n, pos, idx, val);
                lu.MULT_sparseSolveL(n, pos, idx, val);
            }
        } else {
            lu.sparseSolveUtr(n, pos, idx, val);
            if (lu.m_iMultNum != 0) {
                lu.MULT_sparseSolveLtr(n, pos, idx, val);
                lu.MULT_sparseSolveUtr(n, pos, idx, val);
            }
        }
    }
};

} // namespace

// Column replacement: slot c gets the column (n entries idx[t], val[t], by partition row).
// idx: the first k ints hold the sparse vector (later R and T), ints k..2k-1 its position map.
bool CLU::substituteColumn(int c, int n, int* idx, double* val) {
    return replaceLine<ReplaceSide<true>>(c, n, idx, val);
}

// Row replacement: partition row r gets the row (n entries idx[t], val[t], by column slot);
// the same update on the transposed factorisation, with L (factor-time permutation) as U.
bool CLU::substituteRow(int r, int n, int* idx, double* val) {
    return replaceLine<ReplaceSide<false>>(r, n, idx, val);
}

// The replacement of line by the n entries idx[t], val[t] on side S (see ReplaceSide); every
// packed line that is rewritten as a whole is marked for its repack, the crossing ones follow
// each entry.
template <class S>
bool CLU::replaceLine(int line, int n, int* idx, double* val) {
    constexpr bool U = S::BY_SLOT;
    m_bFactorFresh = false;
    const int k = m_iDim;
    int* pos = idx + k;
    for (int t = 0; t < n; ++t) pos[idx[t]] = t;
    // 1. the spike
    S::solveSpike(*this, n, pos, idx, val);
    int* lineFirst = this->*S::lineFirst;
    int* crossFirst = this->*S::crossFirst;
    int* posLine = this->*S::posLine;
    int* linePos = this->*S::linePos;
    int* posCross = this->*S::posCross;
    int* crossPos = this->*S::crossPos;
    const auto lineNext = [this](int f) { return (this->*S::lineNext)[f]; };
    const auto crossNext = [this](int f) { return (this->*S::crossNext)[f]; };
    const auto lineIdx = [this](int f) { return (this->*S::lineIdx)[f]; };
    const auto crossIdx = [this](int f) { return (this->*S::crossIdx)[f]; };
    // the entry f at line l (of the replaced kind) and cross line x leaves both lists and the pool
    const auto dropEntry = [&](int l, int x, int f) {
        lulists::unlink(this->*S::linePrev, this->*S::lineNext, lineFirst, l, f);
        lulists::unlink(this->*S::crossPrev, this->*S::crossNext, crossFirst, x, f);
        releaseEntry(f);
    };
    // a new entry of value v at line l and cross line x
    const auto addEntry = [&](int l, int x, double v) {
        const int f = newEntry();
        m_pdEntryVal[f] = v;
        (this->*S::lineIdx)[f] = x;
        (this->*S::crossIdx)[f] = l;
        lulists::linkHead(this->*S::linePrev, this->*S::lineNext, lineFirst, l, f);
        lulists::linkHead(this->*S::crossPrev, this->*S::crossNext, crossFirst, x, f);
    };
    // 2. the partner d of the line (the other index of its position), and the spike value there
    const int J = linePos[line];
    const int d = posCross[J];
    double e = 0.0;
    if (present(d, n, idx, pos)) {
        e = val[pos[d]];
        val[pos[d]] = 0.0;
    }
    // 3. the old entries of the line keep the spike's values or leave
    markPacked(S::LINE_PACK, line);
    for (int f = lineFirst[line]; f != NIL;) {
        const int next = lineNext(f);
        const int i = lineIdx(f);
        if (present(i, n, idx, pos) && std::fabs(val[pos[i]]) > m_dDropTol) {
            m_pdEntryVal[f] = val[pos[i]];
            packSet(S::CROSS_PACK, i, line, val[pos[i]]);
            val[pos[i]] = 0.0;
        } else {
            dropEntry(line, i, f);
            packRemove(S::CROSS_PACK, i, line);
        }
        f = next;
    }
    // 4. the new entries of the line
    int end = J;
    for (int t = 0; t < n; ++t) {
        if (std::fabs(val[t]) <= m_dDropTol) continue;
        const int i = idx[t];
        addEntry(line, i, val[t]);
        packAppend(S::CROSS_PACK, i, line, val[t]);
        if (crossPos[i] > end) end = crossPos[i];
    }
    // 5. rotation of positions J..end: the line and d go to position end (with U's diagonal; L's
    // diagonal is 1 and no value moves)
    if (J < end) {
        const size_t shift = static_cast<size_t>(end - J);
        std::memmove(posCross + J, posCross + J + 1, sizeof(int) * shift);
        std::memmove(posLine + J, posLine + J + 1, sizeof(int) * shift);
        if constexpr (U) std::memmove(m_pdDiag + J, m_pdDiag + J + 1, sizeof(double) * shift);
        for (int p = J; p < end; ++p) {
            crossPos[posCross[p]] = p;
            linePos[posLine[p]] = p;
        }
        posCross[end] = d;
        posLine[end] = line;
        crossPos[d] = end;
        linePos[line] = end;
    }
    // 6. d's cross line: entries before end move into R, entries beyond end are copied into T. R
    // is dense by line index in m_pdWork over the lines of positions J..end (the cross lines
    // there have their entries in no other line), cleared first: an index that R lacks reads as
    // 0, which step 8 skips like an absent one, and adding to 0 gives the value that R would
    // append.
    double* R = m_pdWork;
    for (int p = J; p <= end; ++p) R[posLine[p]] = 0.0;
    R[line] = e;
    BeyondVec v{idx, val, pos, 0};
    int first = end;
    markPacked(S::CROSS_PACK, d);
    for (int f = crossFirst[d]; f != NIL;) {
        const int next = crossNext(f);
        const int s = crossIdx(f);
        const int ps = linePos[s];
        if (ps < end) {
            R[s] = m_pdEntryVal[f];
            if (ps < first) first = ps;
            dropEntry(s, d, f);
            packRemove(S::LINE_PACK, s, d);
        } else if (ps > end) {
            v.add(s, m_pdEntryVal[f]);
        }
        f = next;
    }
    // 7. room for the multiplicator entries
    if (static_cast<long long>(m_iMultEntryNum) + (end - first) >= m_iMaxMultEntryNum)
        reallocMultMem(clampInt(static_cast<long long>(m_iMultEntryNum) + (end - first)));
    // 8. elimination of d's cross line over positions first..end-1 (U's entries divided by the
    // diagonal, L's by 1)
    const int q0 = m_iMultEntryNum;
    int cnt = 0;
    for (int l = first; l < end; ++l) {
        const int s = posLine[l];
        const double rv = R[s];
        if (std::fabs(rv) <= m_dDropTol) continue;
        const double t = U ? rv / m_pdDiag[l] : rv;
        const int x = posCross[l];
        m_pdMultVal[q0 + cnt] = t;
        m_piMultIdx[q0 + cnt] = U ? x : s;
        m_piMultTrIdx[q0 + cnt] = U ? s : x;
        ++cnt;
        for (int f = crossFirst[x]; f != NIL; f = crossNext(f)) {
            const int w = crossIdx(f);
            const double delta = -m_pdEntryVal[f] * t;
            if (linePos[w] > end) v.add(w, delta);
            else R[w] += delta;
        }
    }
    // 9. the new pivot
    const double piv = R[line];
    if constexpr (U) m_pdDiag[end] = piv;
    if (std::fabs(piv) <= m_dPivTol) {
        repackDirty();
        return false;
    }
    // 10. the multiplicator (by row and slot of the pair at end)
    if constexpr (U) addMult(d, line, 1.0, cnt, false);
    else addMult(line, d, piv, cnt, true);
    // 11. d's cross line beyond end takes the T values (divided by the pivot on L's side, which
    // keeps its unit diagonal)
    for (int f = crossFirst[d]; f != NIL;) {
        const int next = crossNext(f);
        const int s = crossIdx(f);
        if (v.has(s) && std::fabs(val[pos[s]]) > m_dDropTol) {
            const double nv = U ? val[pos[s]] : val[pos[s]] / piv;
            if (m_pdEntryVal[f] != nv) {
                m_pdEntryVal[f] = nv;
                packSet(S::LINE_PACK, s, d, nv);
            }
            val[pos[s]] = 0.0;
        } else {
            dropEntry(s, d, f);
            packRemove(S::LINE_PACK, s, d);
        }
        f = next;
    }
    for (int p = 0; p < v.n; ++p) {
        if (std::fabs(val[p]) <= m_dDropTol) continue;
        const int s = idx[p];
        const double nv = U ? val[p] : val[p] / piv;
        addEntry(s, d, nv);
        packAppend(S::LINE_PACK, s, d, nv);
    }
    repackDirty();
    return true;
}

// Appends partition row k and slot k (k = m_iDim on entry): the new column has the given
// entries in the old rows and 1 in the new row, which has no other entry.
int CLU::addNewColumn(int n, int* idx, double* val) {
    m_bFactorFresh = false;
    const int k = m_iDim;
    if (k >= m_iMaxDim) throwDataError("CLU::addNewColumn: no room for a new position");
    if (n != 0) {
        int* pos = idx + k;
        for (int t = 0; t < n; ++t) pos[idx[t]] = t;
        sparseSolveL(n, pos, idx, val);
        if (m_iMultNum != 0) {
            MULT_sparseSolveU(n, pos, idx, val);
            MULT_sparseSolveL(n, pos, idx, val);
        }
    }
    m_piPosRow[k] = m_piPosCol[k] = m_piRowPos[k] = m_piColPos[k] = k;
    m_piFacPosRow[k] = m_piFacPosCol[k] = m_piFacRowPos[k] = m_piFacColPos[k] = k;
    m_piLColFirst[k] = m_piUColFirst[k] = m_piLRowFirst[k] = m_piURowFirst[k] = NIL;
    m_pdDiag[k] = 1.0;
    m_iDim = k + 1;
    for (PackedLines& pk : m_pPack) {
        pk.start[k] = pk.used;
        pk.count[k] = pk.room[k] = 0;
    }
    markPacked(PACK_UCOL, k);
    for (int t = 0; t < n; ++t) {
        if (std::fabs(val[t]) <= m_dDropTol) continue;
        const int i = idx[t];
        const int f = newEntry();
        m_pdEntryVal[f] = val[t];
        m_piEntryRow[f] = i;
        m_piEntryCol[f] = k;
        linkRowHead(m_piURowFirst, i, f);
        linkColHead(m_piUColFirst, k, f);
        packAppend(PACK_UROW, i, k, val[t]);
    }
    repackDirty();
    return n;
}

// ---------------------------------------------------------------------------------------
// Out multiplicators (strong branching)
// ---------------------------------------------------------------------------------------

// The entries are written first and the slot is taken last, so that neither a tiny pivot, nor
// a missing slot, nor a failed growth changes anything.
bool CLU::addOutMult(int line, int n, double* col, bool isU) {
    m_bFactorFresh = false;
    const double piv = col[line];
    if (std::fabs(piv) < m_dPivTol) return false;
    if (m_iLMultFirst <= m_iUMultNum) return false;
    // The store grows before any entry is written, by the same steps as if it grew whenever it
    // is full on the way (so that reallocMultMem copies only the entries in use).
    long long need = m_iMultEntryNum;
    for (int i = 0; i < n; ++i)
        if (i != line && std::fabs(col[i]) > m_dDropTol) ++need;
    while (need > m_iMaxMultEntryNum) reallocMultMem(m_iMaxMultEntryNum);
    int q = m_iMultEntryNum;
    for (int i = 0; i < n; ++i) {
        if (i == line || std::fabs(col[i]) <= m_dDropTol) continue;
        m_pdMultVal[q] = col[i];
        m_piMultIdx[q] = i;
        m_piMultTrIdx[q] = NIL;
        ++q;
    }
    Multiplicator& m = isU ? m_pMult[m_iUMultNum++] : m_pMult[--m_iLMultFirst];
    m.line = line;
    m.trLine = NIL;
    m.pivot = piv;
    m.first = m_iMultEntryNum;
    m.end = q;
    m_iMultEntryNum = q;
    ++m_iMultNum;
    return true;
}

void CLU::OUTMULT_Solve(Multiplicator* rec, double* x) {
    double sum = 0.0;
    for (int q = rec->first; q < rec->end; ++q) sum += m_pdMultVal[q] * x[m_piMultIdx[q]];
    x[rec->line] = (x[rec->line] - sum) / rec->pivot;
}

void CLU::OUTMULT_SolveTr(Multiplicator* rec, double* x) {
    const double v = x[rec->line] / rec->pivot;
    x[rec->line] = v;
    if (std::fabs(v) <= m_dDropTol) return;
    for (int q = rec->first; q < rec->end; ++q) x[m_piMultIdx[q]] -= m_pdMultVal[q] * v;
}

void CLU::solveWithOutMults(double* x) {
#ifdef ZORVA_CHECKS
    if (m_iMultNum != 0 && hasUpdateMults())
        throwDataError("CLU::solveWithOutMults: update multiplicators present");
#endif
    if (m_iMultNum != 0)
        for (int s = m_iUMultNum - 1; s >= 0; --s) OUTMULT_Solve(&m_pMult[s], x);
    if (m_iDim != 0) LU_Solve(x);
    if (m_iMultNum != 0)
        for (int s = m_iMaxMultNum - 1; s >= m_iLMultFirst; --s) OUTMULT_SolveTr(&m_pMult[s], x);
}

void CLU::solveTrWithOutMults(double* x) {
#ifdef ZORVA_CHECKS
    if (m_iMultNum != 0 && hasUpdateMults())
        throwDataError("CLU::solveTrWithOutMults: update multiplicators present");
#endif
    if (m_iMultNum != 0)
        for (int s = m_iLMultFirst; s < m_iMaxMultNum; ++s) OUTMULT_Solve(&m_pMult[s], x);
    if (m_iDim != 0) LU_SolveTr(x);
    if (m_iMultNum != 0)
        for (int s = 0; s < m_iUMultNum; ++s) OUTMULT_SolveTr(&m_pMult[s], x);
}

CLU::MultState CLU::saveMultState() const {
    return MultState{m_iMultNum, m_iUMultNum, m_iLMultFirst, m_iMultEntryNum, m_iEntryNum, m_iDim};
}

// Drops the multiplicators added since the state was saved (their entries are append-only).
void CLU::restoreMultState(const MultState& s) {
    m_bFactorFresh = false;
    m_iMultNum = s.multNum;
    m_iUMultNum = s.uMultNum;
    m_iLMultFirst = s.lMultFirst;
    m_iMultEntryNum = s.multEntryNum;
    m_iEntryNum = s.entryNum;
    m_iDim = s.dim;
}

// ---------------------------------------------------------------------------------------
// Memory
// ---------------------------------------------------------------------------------------

void CLU::writeGrowthLine(const char* text, long long oldSize, long long newSize) {
    if (m_pLP == nullptr || m_pLP->m_pLogStream == nullptr) return;
    MutexGuard guard(m_pLP->m_pMemMutex);
    std::ostream* s = m_pLP->m_pLogStream; // read through the owner at the time of writing
    if (s == nullptr) return;
    *s << text << oldSize << ", new size = " << newSize << std::endl;
}

void CLU::setPartSizePointers(int* b) {
    const size_t d = static_cast<size_t>(m_iMaxDim);
    m_piLColFirst = b;
    m_piUColFirst = b + d;
    m_piLRowFirst = b + 2 * d;
    m_piURowFirst = b + 3 * d;
    m_piPosCol = b + 4 * d;
    m_piPosRow = b + 5 * d;
    m_piColPos = b + 6 * d;
    m_piRowPos = b + 7 * d;
    m_piFacPosCol = b + 8 * d;
    m_piFacPosRow = b + 9 * d;
    m_piFacColPos = b + 10 * d;
    m_piFacRowPos = b + 11 * d;
    m_piIntWork = b + 12 * d;
    // behind the int work space: the reach marks, then start, count, room and dirty of every
    // packed kind
    m_piReachMark = m_piIntWork + INT_WORK_PER_DIM * d + 4;
    int* pb = m_piReachMark + d;
    for (int kind = 0; kind < PACK_KINDS; ++kind) {
        PackedLines& pk = m_pPack[kind];
        pk.start = pb;
        pk.count = pb + d;
        pk.room = pb + 2 * d;
        pk.dirty = pb + 3 * d;
        pk.dirtyNum = 0;
        pb += 4 * d;
    }
    m_pdWork = m_pdDiag + d;
}

void CLU::freePartSizeMem() {
    zorva::giveArray(m_pdDiag);
    zorva::giveArray(m_piLColFirst);
    m_pdDiag = m_pdWork = nullptr;
    m_piLColFirst = m_piUColFirst = m_piLRowFirst = m_piURowFirst = nullptr;
    m_piPosCol = m_piPosRow = m_piColPos = m_piRowPos = nullptr;
    m_piFacPosCol = m_piFacPosRow = m_piFacColPos = m_piFacRowPos = nullptr;
    m_piIntWork = nullptr;
    m_piReachMark = nullptr;
    m_piColCount = m_piRowCount = nullptr;
    m_piLineNext = m_piLinePrev = m_piLineBucket = m_piLineDirty = m_piDirtyLine = m_piCountFirst = nullptr;
    m_piLineKey = nullptr;
    for (PackedLines& pk : m_pPack) {
        pk.start = pk.count = pk.room = pk.dirty = nullptr;
        pk.dirtyNum = 0;
    }
}

void CLU::freePartEntryMem() {
    zorva::giveArray(m_piColNext);
    zorva::giveArray(m_piRowNext);
    zorva::giveArray(m_piEntryRow);
    zorva::giveArray(m_pdEntryVal);
    m_piColNext = m_piColPrev = m_piRowNext = m_piRowPrev = nullptr;
    m_piEntryRow = m_piEntryCol = nullptr;
    m_pdEntryVal = nullptr;
}

void CLU::freePackEntryMem() {
    zorva::giveArray(m_pPack[0].index);
    zorva::giveArray(m_pPack[0].value);
    for (PackedLines& pk : m_pPack) {
        pk.index = nullptr;
        pk.value = nullptr;
        pk.used = 0;
    }
}

void CLU::setPackEntryBlocks(int* idxBlock, double* valBlock, long long cap) {
    const size_t c = static_cast<size_t>(cap);
    for (int kind = 0; kind < PACK_KINDS; ++kind) {
        const PackedLines& pk = m_pPack[kind];
        if (pk.used > 0) {
            std::memcpy(idxBlock + kind * c, pk.index, sizeof(int) * static_cast<size_t>(pk.used));
            std::memcpy(valBlock + kind * c, pk.value, sizeof(double) * static_cast<size_t>(pk.used));
        }
    }
    zorva::giveArray(m_pPack[0].index);
    zorva::giveArray(m_pPack[0].value);
    for (int kind = 0; kind < PACK_KINDS; ++kind) {
        m_pPack[kind].index = idxBlock + kind * c;
        m_pPack[kind].value = valBlock + kind * c;
    }
}

void CLU::freeMultMem() {
    zorva::giveArray(m_pMult);
    zorva::giveArray(m_pdMultVal);
    zorva::giveArray(m_piMultTrIdx);
    m_pMult = nullptr;
    m_pdMultVal = nullptr;
    m_piMultTrIdx = m_piMultIdx = nullptr;
}

void CLU::freeAll() {
    freeActMem();
    freePartSizeMem();
    freePartEntryMem();
    freePackEntryMem();
    freeMultMem();
}

// Sizes of the dimension blocks: 3 d doubles; 12 d ints, the int work space of
// CLU::INT_WORK_PER_DIM d + 4, d ints of reach marks, 4 d ints for each of the four packed kinds.
static size_t partDoubleCount(int d) { return 3 * static_cast<size_t>(d); }
static size_t partIntCount(int d) {
    return (12 + CLU::INT_WORK_PER_DIM + 1 + 4 * CLU::PACK_KINDS) * static_cast<size_t>(d) + 4;
}
// Size of the packed entry blocks: every kind holds as many entries as the entry pool.
static size_t packCount(long long entryCap) { return 4 * static_cast<size_t>(entryCap); }

void CLU::allocPartMem() {
    static const char prefix[] = "CLU::allocPartMem(): ";
    // Every entry of these blocks is written before it is read (entries and links when an
    // entry is taken, the packed lines by the pack after a factorisation, the dimension arrays
    // by the factorisation), so they are left uncleared: clearing would touch every page of
    // capacity that a small solve never uses.
    const size_t e2 = 2 * static_cast<size_t>(m_iMaxEntryNum);
    m_piColNext = allocFilled<int>(e2, m_cpMsgBuf, prefix);
    m_piColPrev = m_piColNext + m_iMaxEntryNum;
    m_piRowNext = allocFilled<int>(e2, m_cpMsgBuf, prefix);
    m_piRowPrev = m_piRowNext + m_iMaxEntryNum;
    m_piEntryRow = allocFilled<int>(e2, m_cpMsgBuf, prefix);
    m_piEntryCol = m_piEntryRow + m_iMaxEntryNum;
    m_pdEntryVal = allocFilled<double>(static_cast<size_t>(m_iMaxEntryNum), m_cpMsgBuf, prefix);
    int* packIdx = allocFilled<int>(packCount(m_iMaxEntryNum), m_cpMsgBuf, prefix);
    double* packVal = nullptr;
    try {
        packVal = allocFilled<double>(packCount(m_iMaxEntryNum), m_cpMsgBuf, prefix);
    } catch (...) {
        zorva::giveArray(packIdx);
        throw;
    }
    setPackEntryBlocks(packIdx, packVal, m_iMaxEntryNum);
    m_pdDiag = allocWork<double>(partDoubleCount(m_iMaxDim), m_cpMsgBuf, prefix);
    int* b = allocWork<int>(partIntCount(m_iMaxDim), m_cpMsgBuf, prefix);
    setPartSizePointers(b);
    clearReachMarks();
}

void CLU::reallocPartSizeMem(int need) {
    m_bFactorFresh = false;
    static const char prefix[] = "CLU::reallocPartSizeMem(): ";
    const int newDim = clampInt(static_cast<long long>(need) + need / 4);
    writeGrowthLine("CLU: Reallocate memory for partition arrays; old size = ", m_iMaxDim, newDim);
    double* dBlock = allocWork<double>(partDoubleCount(newDim), m_cpMsgBuf, prefix);
    int* iBlock = nullptr;
    try {
        iBlock = allocWork<int>(partIntCount(newDim), m_cpMsgBuf, prefix);
    } catch (...) {
        zorva::giveArray(dBlock);
        throw;
    }
    // no copy: a refactorisation follows at once
    freePartSizeMem();
    m_iMaxDim = newDim;
    m_pdDiag = dBlock;
    setPartSizePointers(iBlock);
    clearReachMarks();
}

// The reach marks are the only part of the dimension blocks that is read before it is written:
// a sparse solve tests them and leaves them 0.
void CLU::clearReachMarks() {
    if (m_iMaxDim > 0) std::memset(m_piReachMark, 0, sizeof(int) * static_cast<size_t>(m_iMaxDim));
}

void CLU::reallocPartEntryMem() {
    static const char prefix[] = "CLU::reallocPartEntryMem(): ";
    const long long old = m_iMaxEntryNum;
    const long long square = static_cast<long long>(m_iMaxDim) * m_iMaxDim;
    long long cap = old > 0 ? 2 * old : 16; // growth from capacity 0 must grow too
    cap = std::min(cap, square);
    cap = std::min(cap, static_cast<long long>(INT_MAX));
    if (cap <= old)
        zorva::throwMemoryError(m_cpMsgBuf, prefix, "entry capacity limit (square of the dimension) reached");
    writeGrowthLine("CLU: Reallocating memory for LU-partition entries; old size = ", old, cap);
    const size_t nc = static_cast<size_t>(cap);
    const size_t oc = static_cast<size_t>(old);
    int* colBlock = nullptr;
    int* rowBlock = nullptr;
    int* entBlock = nullptr;
    double* vals = nullptr;
    int* packIdx = nullptr;
    double* packVal = nullptr;
    try {
        // the old contents are copied in; the rest is written when entries are taken
        colBlock = allocFilled<int>(2 * nc, m_cpMsgBuf, prefix);
        rowBlock = allocFilled<int>(2 * nc, m_cpMsgBuf, prefix);
        entBlock = allocFilled<int>(2 * nc, m_cpMsgBuf, prefix);
        vals = allocFilled<double>(nc, m_cpMsgBuf, prefix);
        packIdx = allocFilled<int>(packCount(cap), m_cpMsgBuf, prefix);
        packVal = allocFilled<double>(packCount(cap), m_cpMsgBuf, prefix);
    } catch (...) {
        zorva::giveArray(colBlock);
        zorva::giveArray(rowBlock);
        zorva::giveArray(entBlock);
        zorva::giveArray(vals);
        zorva::giveArray(packIdx);
        zorva::giveArray(packVal);
        throw;
    }
    // the packed lines keep their content: an update may grow the pool before its repack
    setPackEntryBlocks(packIdx, packVal, cap);
    if (oc > 0) {
        const size_t ib = sizeof(int) * oc;
        std::memcpy(colBlock, m_piColNext, ib);
        std::memcpy(colBlock + nc, m_piColPrev, ib);
        std::memcpy(rowBlock, m_piRowNext, ib);
        std::memcpy(rowBlock + nc, m_piRowPrev, ib);
        std::memcpy(entBlock, m_piEntryRow, ib);
        std::memcpy(entBlock + nc, m_piEntryCol, ib);
        std::memcpy(vals, m_pdEntryVal, sizeof(double) * oc);
    }
    freePartEntryMem();
    m_iMaxEntryNum = static_cast<int>(cap);
    m_piColNext = colBlock;
    m_piColPrev = colBlock + nc;
    m_piRowNext = rowBlock;
    m_piRowPrev = rowBlock + nc;
    m_piEntryRow = entBlock;
    m_piEntryCol = entBlock + nc;
    m_pdEntryVal = vals;
}

// The copies of the active submatrix are work space of the factorisation: they grow as the
// fill-in requires and are kept for the next factorisation. A growth keeps the used entries in
// their places (so the twins stay valid) and is not logged.
void CLU::growAct(ActKind kind, long long cap) {
    const bool byCol = kind == ACT_COL;
    const char* prefix = byCol ? "CLU::growActCol(): " : "CLU::growActRow(): ";
    int& copyCap = byCol ? m_iActColCap : m_iActRowCap;
    cap = std::min(cap, static_cast<long long>(INT_MAX));
    if (cap <= copyCap) zorva::throwMemoryError(m_cpMsgBuf, prefix, "entry capacity limit reached");
    // the int arrays of the copy in the order of their block (the first owns it): the crossing
    // index and the twin, and for the column copy the key and the pool entry
    int** ints[4] = {byCol ? &m_piActColRow : &m_piActRowCol, byCol ? &m_piActColTwin : &m_piActRowTwin,
                     &m_piActColKey, &m_piActColId};
    const size_t intNum = byCol ? 4 : 2;
    double*& vals = byCol ? m_pdActColVal : m_pdActRowVal;
    const size_t nc = static_cast<size_t>(cap);
    int* intBlock = allocFilled<int>(intNum * nc, m_cpMsgBuf, prefix);
    double* valBlock = nullptr;
    try {
        valBlock = allocFilled<double>(nc, m_cpMsgBuf, prefix);
    } catch (...) {
        zorva::giveArray(intBlock);
        throw;
    }
    const size_t used = static_cast<size_t>(byCol ? m_iActColUsed : m_iActRowUsed);
    if (used > 0) {
        for (size_t a = 0; a < intNum; ++a) std::memcpy(intBlock + a * nc, *ints[a], sizeof(int) * used);
        std::memcpy(valBlock, vals, sizeof(double) * used);
    }
    zorva::giveArray(*ints[0]);
    zorva::giveArray(vals);
    for (size_t a = 0; a < intNum; ++a) *ints[a] = intBlock + a * nc;
    vals = valBlock;
    copyCap = static_cast<int>(cap);
}

// Two sort areas of dim keys each (the pivot lines, the lines of a compaction).
void CLU::reserveActSort(int dim) {
    if (dim <= m_iActSortCap) return;
    static const char prefix[] = "CLU::reserveActSort(): ";
    long long* block = allocWork<long long>(2 * static_cast<size_t>(dim), m_cpMsgBuf, prefix);
    zorva::giveArray(m_plActSort);
    m_plActSort = block;
    m_iActSortCap = dim;
}

void CLU::freeActMem() {
    zorva::giveArray(m_piActColRow);
    zorva::giveArray(m_pdActColVal);
    zorva::giveArray(m_piActRowCol);
    zorva::giveArray(m_pdActRowVal);
    zorva::giveArray(m_plActSort);
    m_piActColRow = m_piActColTwin = m_piActColKey = m_piActColId = nullptr;
    m_pdActColVal = nullptr;
    m_piActRowCol = m_piActRowTwin = nullptr;
    m_pdActRowVal = nullptr;
    m_plActSort = nullptr;
    m_iActColCap = m_iActRowCap = m_iActColUsed = m_iActRowUsed = 0;
    m_iActSortCap = 0;
}

void CLU::allocMultMem() {
    static const char prefix[] = "CLU::allocMatrMem(): ";
    const long long minCap = 2LL * m_iMaxDim;
    if (m_iMaxMultEntryNum < minCap) m_iMaxMultEntryNum = clampInt(minCap);
    const size_t cap = static_cast<size_t>(m_iMaxMultEntryNum);
    // Records and entries are appended (each written when it is added, before any solve reads
    // it), so the blocks are left uncleared: clearing would touch every page of a store that is
    // mostly never used, which costs more than the rest of a small solve.
    m_pMult = allocWork<Multiplicator>(static_cast<size_t>(m_iMaxMultNum), m_cpMsgBuf, prefix);
    m_pdMultVal = allocWork<double>(cap, m_cpMsgBuf, prefix);
    m_piMultTrIdx = allocWork<int>(2 * cap, m_cpMsgBuf, prefix);
    m_piMultIdx = m_piMultTrIdx + cap;
}

void CLU::reallocMultMem(int need) {
    static const char prefix[] = "CLU::reallocMultMem(): ";
    const long long old = m_iMaxMultEntryNum;
    long long cap = std::max(2 * old, 2LL * m_iMaxDim);
    cap = std::max(cap, static_cast<long long>(need));
    cap = std::min(cap, static_cast<long long>(INT_MAX));
    if (cap <= old) zorva::throwMemoryError(m_cpMsgBuf, prefix, "multiplicator capacity limit reached");
    writeGrowthLine("CLU: Reallocating memory for multiplicator entries; current size = ", old, cap);
    const size_t nc = static_cast<size_t>(cap);
    const size_t oc = static_cast<size_t>(old);
    double* vals = allocWork<double>(nc, m_cpMsgBuf, prefix);
    int* block = nullptr;
    try {
        block = allocWork<int>(2 * nc, m_cpMsgBuf, prefix);
    } catch (...) {
        zorva::giveArray(vals); // the value array obtained before the failing one is freed first
        throw;
    }
    // Only the entries in use are copied: every caller grows the store before it writes
    // entries beyond m_iMultEntryNum, and copying the unused rest would touch its pages.
    const size_t used = std::min(oc, static_cast<size_t>(m_iMultEntryNum));
    if (used > 0) {
        std::memcpy(vals, m_pdMultVal, sizeof(double) * used);
        std::memcpy(block, m_piMultTrIdx, sizeof(int) * used);
        std::memcpy(block + nc, m_piMultIdx, sizeof(int) * used);
    }
    zorva::giveArray(m_pdMultVal);
    zorva::giveArray(m_piMultTrIdx);
    m_pdMultVal = vals;
    m_piMultTrIdx = block;
    m_piMultIdx = block + nc;
    m_iMaxMultEntryNum = static_cast<int>(cap);
}
