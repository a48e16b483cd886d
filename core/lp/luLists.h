// Inline maintenance of CLU's entry pool and lists, shared by the factorisation (lu.cpp) and the
// updates (luUpdate.cpp): the doubly linked row and column lists of the entries, the free list of
// the pool, and the single entry changes of the packed line copies. They run once per entry that
// the factorisation or an update touches, so they are defined here to be inlined into both files
// instead of being called through the library's symbol table.
//
// Contracts: an entry is linked in at most one row list and one column list; a released entry
// has row -1 and its column field links the free list; newEntry() may move every entry array
// (callers re-read the member pointers afterwards); a packed line whose count is -1 waits for its
// repack and ignores single entry changes.
#ifndef ZORVA_LU_LISTS_H
#define ZORVA_LU_LISTS_H

#include "lu.h"

namespace lulists {

// Puts entry e at the head of the list head[slot], through the link arrays prev and next of its
// kind (row lists or column lists).
inline void linkHead(int* prev, int* next, int* head, int slot, int e) {
    const int h = head[slot];
    prev[e] = CLU::NIL;
    next[e] = h;
    if (h != CLU::NIL) prev[h] = e;
    head[slot] = e;
}

// Takes entry e out of the list head[slot] linked through prev and next.
inline void unlink(int* prev, int* next, int* head, int slot, int e) {
    const int p = prev[e];
    const int q = next[e];
    if (p != CLU::NIL) next[p] = q;
    else head[slot] = q;
    if (q != CLU::NIL) prev[q] = p;
}

// The place of other's entry in the packed line, or -1 when the line lacks it or is marked for
// its repack (its count is then -1 and the repack writes it afresh).
inline int packFind(const CLU::PackedLines& pk, int line, int other) {
    const int n = pk.count[line];
    const int s = pk.start[line];
    for (int q = s; q < s + n; ++q)
        if (pk.index[q] == other) return q;
    return -1;
}

} // namespace lulists

inline void CLU::linkRowHead(int* head, int row, int e) { lulists::linkHead(m_piRowPrev, m_piRowNext, head, row, e); }

inline void CLU::linkColHead(int* head, int slot, int e) { lulists::linkHead(m_piColPrev, m_piColNext, head, slot, e); }

inline void CLU::unlinkRow(int* head, int row, int e) { lulists::unlink(m_piRowPrev, m_piRowNext, head, row, e); }

inline void CLU::unlinkCol(int* head, int slot, int e) { lulists::unlink(m_piColPrev, m_piColNext, head, slot, e); }

// Pushes an entry on the free list (row -1, the column field links the list).
inline void CLU::releaseEntry(int e) {
    m_piEntryRow[e] = -1;
    m_piEntryCol[e] = m_iFreeEntry;
    m_iFreeEntry = e;
}

// Takes the head of the free list, or else entry m_iEntryNum (growing the arrays when full).
inline int CLU::newEntry() {
    if (m_iFreeEntry != NIL) {
        const int e = m_iFreeEntry;
        m_iFreeEntry = m_piEntryCol[e];
        return e;
    }
    if (m_iEntryNum >= m_iMaxEntryNum) reallocPartEntryMem();
    return m_iEntryNum++;
}

inline void CLU::markPacked(int kind, int line) {
    PackedLines& pk = m_pPack[kind];
    if (pk.count[line] < 0) return;
    pk.count[line] = -1;
    pk.dirty[pk.dirtyNum++] = line;
}

inline void CLU::packSet(int kind, int line, int other, double value) {
    PackedLines& pk = m_pPack[kind];
    const int q = lulists::packFind(pk, line, other);
    if (q >= 0) pk.value[q] = value;
}

// The last entry of the line fills the gap.
inline void CLU::packRemove(int kind, int line, int other) {
    PackedLines& pk = m_pPack[kind];
    const int q = lulists::packFind(pk, line, other);
    if (q < 0) return;
    const int last = pk.start[line] + pk.count[line] - 1;
    pk.index[q] = pk.index[last];
    pk.value[q] = pk.value[last];
    --pk.count[line];
}

// A line with room left takes the entry at its end; a full one goes through packAppendFull.
inline void CLU::packAppend(int kind, int line, int other, double value) {
    PackedLines& pk = m_pPack[kind];
    const int n = pk.count[line];
    if (n < 0) return;
    if (n == pk.room[line]) {
        packAppendFull(kind, line, other, value);
        return;
    }
    const int s = pk.start[line];
    pk.index[s + n] = other;
    pk.value[s + n] = value;
    pk.count[line] = n + 1;
}

#endif
