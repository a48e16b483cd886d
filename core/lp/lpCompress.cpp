// Matrix compression (compressMatrix), which removes deleted rows and columns physically, and the
// two alignment routines.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "alloc.h"
#include "lp.h"
#include "normCone.h"
#include "prepStack.h"
#include "workViews.h"

// Work arrays: results left for the callers: the column map in m_piAuxBuf[0..n_old)
// (new index; a dropped column maps to -1, or in preprocessing mode to its negative handle) and
// the row map in m_pdAuxRowBuf read as ints [0..m_old) (new index or -1).  Scratch: the ints
// [m_old, 2 m_old) of m_pdAuxRowBuf (per-row entry counts).
//
// Two rules keep the problem and its postsolve records consistent:
// - Preprocessing mode: a column without entries that did not go through deleteVariable (handle
//   >= 0) is removed through the virtual deleteVariable with the value its cost prefers (0 moved
//   into its bounds when the cost is 0), and the objective constant takes cost * value; so the
//   invariant "columns left + column records = index offset" holds after every compression (it
//   is checked, CDataException when not).  Such a column is kept instead when it may not be
//   deleted (isVarDeletable false, e.g. norm-cone columns), when its cost pushes it to a missing
//   bound (the LP is unbounded: the solve must see it), or when there is no postsolve stack.
// - With rebuild, a row is empty when none of its entries survives (entries of dropped columns,
//   small coefficients), or when its first-entry index is -1 and no pool entry names it (a row
//   that never had entries; a row removed by a reduction still has its entries in the pool).  An
//   empty row is dropped when 0 lies within its sides (tolerance m_dCtrTol); otherwise the
//   problem is infeasible: the row is kept and the result is false.
// - A row without sides survives only when it may not be changed (isCtrModifyable false, an SOS
//   row): its entries still state a condition on its members. Any other row without sides
//   restricts nothing and is dropped.
bool CLP::compressMatrix(int firstRow, int firstCol, bool prepMode, bool rebuild) {
    const int nOld = m_iColNum, mOld = m_iRowNum;
    int* colMap = m_piAuxBuf;
    int* rowMap = zorva::WorkView(m_pdAuxRowBuf, m_iAuxRowBufLen).ints();
    int* rowCnt = rowMap + mOld;
    bool feasible = true;

    // Empty columns that did not go through deleteVariable.
    if (prepMode && m_pPrepStack != nullptr) {
        for (int j = firstCol; j < nOld; ++j) {
            if (m_piColFirst[j] >= 0 || m_piVarHd[j] < 0 || !isVarDeletable(j)) continue;
            const unsigned int type = m_puVarType[j];
            const bool hasLo = (type & VAR_HAS_LB) != 0, hasUp = (type & VAR_HAS_UB) != 0;
            const double lo = m_pdVarBd[2 * j], up = m_pdVarBd[2 * j + 1], c = m_pdCost[j];
            double v;
            if (c > m_dZeroTol) {
                if (!hasUp) continue;
                v = up;
            } else if (c < -m_dZeroTol) {
                if (!hasLo) continue;
                v = lo;
            } else {
                v = 0.0;
                if (hasLo && v < lo) v = lo;
                if (hasUp && v > up) v = up;
            }
            addToObjConst(c, v);
            deleteVariable(j, m_piVarHd[j], v, 0, nullptr, nullptr);
        }
    }

    // Steps 1 and 2: the column map, and the surviving columns moved to their new index (a
    // column moves down only, into a slot already read). In preprocessing mode a dropped column
    // maps to a negative handle, outside it to -1: a column survives exactly when it maps to an
    // index >= 0.
    int newColNum = firstCol;
    for (int j = 0; j < firstCol; ++j) colMap[j] = j;
    for (int j = firstCol; j < nOld; ++j) {
        const bool survive = m_piColFirst[j] >= 0 || (prepMode && m_piVarHd[j] >= 0);
        if (!survive) {
            colMap[j] = prepMode ? m_piVarHd[j] : -1;
            continue;
        }
        const int t = newColNum++;
        colMap[j] = t;
        if (t != j) {
            m_pdCost[t] = m_pdCost[j];
            m_pdVarBd[2 * t] = m_pdVarBd[2 * j];
            m_pdVarBd[2 * t + 1] = m_pdVarBd[2 * j + 1];
            m_puVarType[t] = m_puVarType[j];
            m_pcColScale[t] = m_pcColScale[j];
            m_piVarHd[t] = m_piVarHd[j];
            m_piColFirst[t] = m_piColFirst[j];
            m_piColLen[t] = m_piColLen[j];
        }
    }

    const double smallTol = m_dCtrTol / 100;
    auto keepEntry = [&](int e, int j) {
        const double bd = std::max(std::fabs(m_pdVarBd[2 * j]), std::fabs(m_pdVarBd[2 * j + 1]));
        return (bd + 1) * std::fabs(m_pdEntryVal[e]) > smallTol || (!prepMode && e < m_iBaseEntryNum);
    };

    // One pass over the pool decides each entry and packs the kept ones to the front in pool
    // order, still with their old row index (mapped when the lists are linked below); it counts
    // per row from firstRow on the surviving entries of a listed row and the pool entries naming
    // a removed row. The decision needs no row map: an entry of a removed row is always dropped
    // (its row either counts it and is dropped as removed, or had none), and a surviving entry of
    // a listed row from firstRow on makes its row non-empty, so the row stays exactly when it has
    // a side or may not be changed. Below firstRow rows keep their index and an entry stays when
    // its column survives and it passes the small-entry test. The test reads the bounds at the
    // column's new index, where the move above put them.
    int kept = 0;
    if (rebuild) {
        for (int i = firstRow; i < mOld; ++i) rowCnt[i] = 0;
        const int entryNum = m_iEntryNum;
        for (int e = 0; e < entryNum; ++e) {
            const int i = m_piEntryRow[e];
            const int j = m_piEntryCol[e];
            int nj;
            if (i >= firstRow) {
                if (m_piRowFirst[i] < 0) {
                    ++rowCnt[i];
                    continue;
                }
                nj = colMap[j];
                if (nj < 0 || !keepEntry(e, nj)) continue;
                ++rowCnt[i];
                if ((m_puCtrType[i] & (CTR_HAS_LHS | CTR_HAS_RHS)) == 0 && isCtrModifyable(i)) continue;
            } else {
                if (i < 0) continue; // an entry without a row is never kept
                nj = colMap[j];
                if (nj < 0 || !keepEntry(e, nj)) continue;
            }
            m_pdEntryVal[kept] = m_pdEntryVal[e];
            m_piEntryRow[kept] = i;
            m_piEntryCol[kept] = nj;
            ++kept;
        }
    }

    // Step 3: rows.
    int k = firstRow;
    for (int i = 0; i < firstRow; ++i) rowMap[i] = i;
    for (int i = firstRow; i < mOld; ++i) {
        const unsigned int type = m_puCtrType[i];
        const bool hasLhs = (type & CTR_HAS_LHS) != 0, hasRhs = (type & CTR_HAS_RHS) != 0;
        const bool stated = hasLhs || hasRhs || !isCtrModifyable(i);
        bool survive;
        if (rebuild) {
            const bool removed = m_piRowFirst[i] < 0 && rowCnt[i] > 0;
            const bool empty = rowCnt[i] == 0;
            survive = !removed && !empty && stated;
            if (empty && ((hasLhs && m_pdCtrSide[2 * i] > m_dCtrTol) || (hasRhs && m_pdCtrSide[2 * i + 1] < -m_dCtrTol))) {
                survive = true; // an empty row that excludes 0: infeasible, never dropped silently
                feasible = false;
            }
        } else {
            survive = m_piRowFirst[i] >= 0 && stated;
        }
        if (!survive) {
            rowMap[i] = -1;
            continue;
        }
        if (k != i) {
            m_pdCtrSide[2 * k] = m_pdCtrSide[2 * i];
            m_pdCtrSide[2 * k + 1] = m_pdCtrSide[2 * i + 1];
            m_puCtrType[k] = m_puCtrType[i];
            m_pcRowScale[k] = m_pcRowScale[i];
            m_piCtrHd[k] = m_piCtrHd[i];
            m_piRowFirst[k] = m_piRowFirst[i];
            m_piRowLen[k] = m_piRowLen[i];
        }
        rowMap[i] = k++;
    }

    if (newColNum < nOld) {
        m_iColNum = newColNum;
        if (m_uMatrixOrder == (ORDER_BY_ROWS | ORDER_ROWS_PACKED)) m_uMatrixOrder = ORDER_BY_ROWS;
    }
    if (k < mOld) {
        m_iRowNum = k;
        if (m_uMatrixOrder == (ORDER_BY_COLUMNS | ORDER_COLUMNS_PACKED)) m_uMatrixOrder = ORDER_BY_COLUMNS;
    }

    // Step 4: the entry pool and the lists.
    if (rebuild) {
        for (int i = 0; i < m_iRowNum; ++i) {
            m_piRowFirst[i] = -1;
            m_piRowLen[i] = 0;
        }
        for (int j = 0; j < m_iColNum; ++j) {
            m_piColFirst[j] = -1;
            m_piColLen[j] = 0;
        }
        m_iEntryNum = kept;
        // Linking from the last entry down, each at the head, gives lists in pool order: the
        // same lists as appending every entry at its row's and column's tail in pool order.
        for (int e = kept - 1; e >= 0; --e) {
            const int i = rowMap[m_piEntryRow[e]], j = m_piEntryCol[e];
            m_piEntryRow[e] = i;
            m_piRowNext[e] = m_piRowFirst[i];
            m_piRowFirst[i] = e;
            ++m_piRowLen[i];
            m_piColNext[e] = m_piColFirst[j];
            m_piColFirst[j] = e;
            ++m_piColLen[j];
        }
    }

    // Step 5.
    if (prepMode) {
        m_iBaseRowNum = m_iRowNum;
        m_iBaseColNum = m_iColNum;
        m_iBaseEntryNum = m_iEntryNum;
        if (m_pPrepStack != nullptr) {
            m_pPrepStack->updateExpressions(nOld, colMap);
            if (m_iColNum + m_pPrepStack->m_iColRecNum != m_pPrepStack->m_iIndexOffset) {
                std::snprintf(m_cpMsgBuf, sizeof m_cpMsgBuf,
                              "CLP::compressMatrix(): %d columns and %d column records for %d original columns",
                              m_iColNum, m_pPrepStack->m_iColRecNum, m_pPrepStack->m_iIndexOffset);
                throw new CDataException(m_cpMsgBuf);
            }
        }
        if (m_pNormCone != nullptr) m_pNormCone->updateCtrs(colMap);
    }
    return feasible;
}

// ---------------------------------------------------------------------------------------------
// Alignment
// ---------------------------------------------------------------------------------------------

void CLP::alignMatrixByColumns() {
    long long cap = m_iMaxEntryNum;
    if ((m_uGenFlags & (GEN_ROWS | GEN_COLUMNS)) == 0)
        cap = std::min(cap, static_cast<long long>(m_iEntryNum) + m_iEntryNum / 3);
    if (cap < m_iEntryNum) cap = m_iEntryNum; // the lists never hold more than the pool
    char* block = zorva::allocBlock(cap, 24, m_cpMsgBuf, "CLP::alignMatrixByColumns(): ");
    // the pool is filled at once below (up to the entries of the copy in each of its arrays)
    zorva::prefaultBlock(block, static_cast<size_t>(cap) * 24);
    char* oldBlock = m_pEntryMem;
    const double* oldVal = m_pdEntryVal;
    const int* oldRow = m_piEntryRow;
    const int* oldColNext = m_piColNext;
    setEntryPointers(block, static_cast<int>(cap));
    for (int i = 0; i < m_iRowNum; ++i) m_piRowFirst[i] = -1;
    int q = 0;
    for (int j = 0; j < m_iColNum; ++j) {
        const int first = q;
        for (int e = m_piColFirst[j]; e >= 0; e = oldColNext[e]) {
            m_pdEntryVal[q] = oldVal[e];
            m_piEntryRow[q] = oldRow[e];
            m_piEntryCol[q] = j;
            m_piColNext[q] = q + 1;
            ++q;
        }
        if (q > first) {
            m_piColFirst[j] = first;
            m_piColNext[q - 1] = -1;
        } else {
            m_piColFirst[j] = -1;
        }
    }
    // Row lists: appending at the tails in this order is linking from the last entry down.
    for (int e = q - 1; e >= 0; --e) {
        const int i = m_piEntryRow[e];
        m_piRowNext[e] = m_piRowFirst[i];
        m_piRowFirst[i] = e;
    }
    delete[] oldBlock;
    m_iEntryNum = q;
    m_iMaxEntryNum = static_cast<int>(cap);
    m_uMatrixOrder = ORDER_BY_COLUMNS | ORDER_COLUMNS_PACKED;
}

void CLP::alignMatrixByRows() {
    long long cap = std::min(static_cast<long long>(m_iMaxEntryNum), static_cast<long long>(m_iEntryNum) + m_iEntryNum / 3);
    if (cap < m_iEntryNum) cap = m_iEntryNum;
    char* block = zorva::allocBlock(cap, 24, m_cpMsgBuf, "CLP::alignMatrixByRows(): ");
    zorva::prefaultBlock(block, static_cast<size_t>(cap) * 24);
    char* oldBlock = m_pEntryMem;
    const double* oldVal = m_pdEntryVal;
    const int* oldCol = m_piEntryCol;
    const int* oldRowNext = m_piRowNext;
    setEntryPointers(block, static_cast<int>(cap));
    for (int j = 0; j < m_iColNum; ++j) m_piColFirst[j] = -1;
    int q = 0;
    for (int i = 0; i < m_iRowNum; ++i) {
        const int first = q;
        for (int e = m_piRowFirst[i]; e >= 0; e = oldRowNext[e]) {
            m_pdEntryVal[q] = oldVal[e];
            m_piEntryRow[q] = i;
            m_piEntryCol[q] = oldCol[e];
            m_piRowNext[q] = q + 1;
            ++q;
        }
        if (q > first) {
            m_piRowFirst[i] = first;
            m_piRowNext[q - 1] = -1;
        } else {
            m_piRowFirst[i] = -1;
        }
    }
    for (int e = q - 1; e >= 0; --e) {
        const int j = m_piEntryCol[e];
        m_piColNext[e] = m_piColFirst[j];
        m_piColFirst[j] = e;
    }
    delete[] oldBlock;
    m_iEntryNum = q;
    m_iMaxEntryNum = static_cast<int>(cap);
    m_uMatrixOrder = ORDER_BY_ROWS | ORDER_ROWS_PACKED;
}
