// Parallel columns of opposite sign: two non-binary columns x1, x2 whose entries are opposite on
// every row they share and whose costs are opposite are merged into one column z = x1 - x2 that
// takes x1's place; x2 is removed with a split record, which on postsolve gives x1 = max(z, 0)
// and x2 = max(-z, 0).
//
// Contract. The merged problem keeps every point of the problem before it, and every point of
// the merged problem maps back to a point of it with the same objective:
// - both columns have lower bound 0 and the same kind (both integer or both continuous, neither an
//   implied integer), so that z ranges over [-up(x2), up(x1)] and the split gives values within
//   the bounds and of the kind;
// - every row that holds only one of the two columns holds at 0 for that column whatever the
//   other columns do, and growing the column only tightens it (a row x2 sits in alone moves to z
//   with the coefficient negated, where z > 0 only loosens it);
// - neither column is an SOS member or a norm-cone column (isVarDeletable), and every row of
//   either column may be rewritten (isCtrModifyable).
// Bounds are read through loBoundOf/upBoundOf and changed through the CMIP setters; x2 leaves
// through the virtual deleteVariable, so that it may only run inside the handle scope of
// preprocessing (m_piVarHd holds handle-table indices, which the split record keeps).
//
// Work arrays: m_pdAuxRowBuf read as 2 x rows ints: [0, m) the entry of x1 in each of its rows,
// [m, 2m) the entry of x2. A slot counts only when the entry it names lies in that row and
// column, so nothing needs clearing before or after a comparison (a stale slot names an entry of
// another line).
#include <cmath>

#include "cmip.h"
#include "prepLines.h"
#include "prepStack.h"
#include "workViews.h"

using zorva::prep::colLive;
using zorva::prep::hasLhs;
using zorva::prep::hasRhs;
using zorva::prep::isBin;
using zorva::prep::isInt;
using zorva::prep::rowLive;

namespace {

// Columns whose entry counts differ by more than this are never compared.
constexpr int MAX_LEN_DIFF = 2;
constexpr int NO_ENTRY = -1;

// Whether row r, read with column j at coefficient a, holds for x_j = 0 whatever its other live
// columns do within their bounds, and growing x_j only tightens it: with a > 0 the row has no
// left side and its largest activity without j stays within the right side, with a < 0 it has
// no right side and its smallest activity without j reaches the left side. An infinite bound
// that the test needs fails it.
bool holdsAtZero(const CMIP& m, int r, int j, double a) {
    const bool up = a > 0;
    if (up ? hasLhs(m, r) : hasRhs(m, r)) return false;
    if (!(up ? hasRhs(m, r) : hasLhs(m, r))) return true; // a free row
    double act = 0.0;
    for (int e = m.m_piRowFirst[r]; e >= 0; e = m.m_piRowNext[e]) {
        const int k = m.m_piEntryCol[e];
        if (k == j || !colLive(m, k)) continue;
        const double v = m.m_pdEntryVal[e];
        // the bound at which the term is largest (a > 0) or smallest (a < 0)
        const bool atUpper = up ? v >= 0 : v < 0;
        const double bd = atUpper ? m.upBoundOf(k) : m.loBoundOf(k);
        if (std::fabs(bd) >= m.m_dVarInf) return false;
        act += v * bd;
    }
    return up ? act - m.m_pdCtrSide[2 * r + 1] <= m.m_dCtrTol : m.m_pdCtrSide[2 * r] - act <= m.m_dCtrTol;
}

// Whether column j is an implied integer: integral because other columns are, never branched on.
bool impliedInteger(const CMIP& m, int j) { return isInt(m, j) && m.getVarPriority(j) == CMIP::MIN_PRIORITY; }

// Whether x1 and x2 may be merged into one column at all: both live, neither binary nor protected,
// both with lower bound 0 and of the same kind. An implied integer takes no part: the merged
// column would keep x1's priority, and its integrality is implied by neither column's structure.
bool mergeable(const CMIP& m, int j1, int j2) {
    if (!colLive(m, j1) || !colLive(m, j2) || isBin(m, j1) || isBin(m, j2)) return false;
    if (!m.isVarDeletable(j1) || !m.isVarDeletable(j2)) return false;
    if (isInt(m, j1) != isInt(m, j2) || impliedInteger(m, j1) || impliedInteger(m, j2)) return false;
    return std::fabs(m.loBoundOf(j1)) < m.m_dVarTol && std::fabs(m.loBoundOf(j2)) < m.m_dVarTol;
}

} // namespace

int CMIP::detectParallelColumns() {
    const int n = m_iColNum;
    const double z = m_dZeroTol;
    int removed = 0;
    for (int j1 = 0; j1 + 1 < n; ++j1) {
        if (!colLive(*this, j1) || isBin(*this, j1)) continue;
        for (int j2 = j1 + 1; j2 < n; ++j2) {
            if (!colLive(*this, j2) || isBin(*this, j2)) continue;
            if (std::abs(m_piColLen[j1] - m_piColLen[j2]) > MAX_LEN_DIFF) continue;
            if (std::fabs(std::fabs(m_pdCost[j1]) - std::fabs(m_pdCost[j2])) >= z) continue;
            const int r = areColumnsParallel(j1, j2);
            if (r != 0) {
                if (r < 0) ++removed;
                break;
            }
        }
    }
    return removed;
}

int CMIP::areColumnsParallel(int j1, int j2) {
    requireColumn(j1, "CMIP::areColumnsParallel");
    requireColumn(j2, "CMIP::areColumnsParallel");
    // The split record names x2 by its handle-table index: only inside the handle scope.
    if (j1 == j2 || m_pPrepStack == nullptr || !m_bPrepHandleIds || !mergeable(*this, j1, j2)) return 0;
    const double z = m_dZeroTol;
    const double c1 = m_pdCost[j1], c2 = m_pdCost[j2];
    int same = 0, opposite = 0;
    if (std::fabs(c1) > z) {
        if (std::fabs(c1 - c2) < z) same = 1;
        else if (std::fabs(c1 + c2) < z) opposite = 1;
        else return 0;
    } else if (std::fabs(c2) > z) {
        return 0;
    }

    const int m = m_iRowNum;
    int* entry1 = zorva::WorkView(m_pdAuxRowBuf, m_iAuxRowBufLen).ints();
    int* entry2 = entry1 + m;
    const zorva::WorkBorrow held("m_pdAuxRowBuf", entry1, 2LL * m, "CMIP::areColumnsParallel");
    for (int e = m_piColFirst[j1]; e >= 0; e = m_piColNext[e]) entry1[m_piEntryRow[e]] = e;
    for (int e = m_piColFirst[j2]; e >= 0; e = m_piColNext[e]) entry2[m_piEntryRow[e]] = e;
    // The entry of column j in row r, or NO_ENTRY.
    auto entryIn = [this](const int* slot, int r, int j) {
        const int e = slot[r];
        return e >= 0 && e < m_iEntryNum && m_piEntryRow[e] == r && m_piEntryCol[e] == j ? e : NO_ENTRY;
    };

    bool ok = true;
    for (int e = m_piColFirst[j2]; e >= 0 && ok; e = m_piColNext[e]) {
        const int r = m_piEntryRow[e];
        if (!rowLive(*this, r)) continue;
        const double a2 = m_pdEntryVal[e];
        const int e1 = entryIn(entry1, r, j1);
        if (!isCtrModifyable(r)) {
            ok = false;
        } else if (e1 != NO_ENTRY) {
            const double a1 = m_pdEntryVal[e1];
            if (std::fabs(a1 - a2) < z) ++same;
            else if (std::fabs(a1 + a2) < z) ++opposite;
            else ok = false;
            if (same > 0 && opposite > 0) ok = false;
        } else {
            ok = holdsAtZero(*this, r, j2, a2);
        }
    }
    for (int e = m_piColFirst[j1]; e >= 0 && ok; e = m_piColNext[e]) {
        const int r = m_piEntryRow[e];
        if (!rowLive(*this, r) || entryIn(entry2, r, j2) != NO_ENTRY) continue;
        ok = isCtrModifyable(r) && holdsAtZero(*this, r, j1, m_pdEntryVal[e]);
    }
    ok = ok && opposite > 0 && same == 0;
    if (!ok) return 0;

    // z = x1 - x2 ranges down to -up(x2).
    setVarLoBound(j1, -upBoundOf(j2));
    // The bound flags of x1 spoke of x1 alone.
    m_puVarType[j1] &= ~(VAR_LB_IMPLIED | VAR_UB_IMPLIED);
    // x2's entries in rows without x1 move to x1, negated; x2's list is given up with it, and its
    // entries in the shared rows go at the next compression.
    for (int e = m_piColFirst[j2], next; e >= 0; e = next) {
        next = m_piColNext[e];
        const int r = m_piEntryRow[e];
        if (!rowLive(*this, r)) continue;
        if (entryIn(entry1, r, j1) != NO_ENTRY) {
            m_puCtrType[r] &= ~CTR_FLOW;
            continue;
        }
        m_pdEntryVal[e] = -m_pdEntryVal[e];
        m_piEntryCol[e] = j1;
        m_piColNext[e] = m_piColFirst[j1];
        m_piColFirst[j1] = e;
        ++m_piColLen[j1];
    }
    int ref = j1;
    double hd = static_cast<double>(m_piVarHd[j2]);
    deleteVariable(j2, CPrepStack::SPLIT_TAG, 0.0, 1, &ref, &hd);
    return -1;
}
