// Basis change of the tight-line partition: the four substitutions (a basis row or a held column
// is released; a row or a column becomes tight), the test whether the CLU is updated in place or
// rebuilt, and doPivot, which performs one change and brings values, duals and the objective up
// to date.
//
// Results of a substitution: 1 the LU was updated; 0 only a side switch (no partition change);
// -1 the LU was not updated (the partition changed, the caller refactorises); -2 the LU update
// failed (the caller refactorises; m_bPivotChangedPartition tells whether the partition changed).
//
// Work arrays: m_piPivIdx (2P ints) and m_pdPivVal (P doubles) carry the sparse line handed to
// the CLU; nothing else is borrowed.
#include <cmath>

#include "lp.h"
#include "lu.h"

namespace {

// Multiplicators kept before the partition is factorised afresh (m_iLUCap permitting). The
// updates make every later solve dearer; past about a hundred of them a new factorisation costs
// less than the solves it saves (a third of the time on the larger netlib problems).
constexpr int MAX_MULTS_PER_FACTOR = 100;

// Row i restricted to the partition columns at positions below limit, by partition position.
// A column held through its bound row counts at its partition position, and so does a column
// whose state still says "held" while it is being moved into the partition.
int gatherRow(const CLP& lp, int i, int limit, int* idx, double* val) {
    int cnt = 0;
    for (int t = lp.m_piRowFirst[i]; t >= 0; t = lp.m_piRowNext[t]) {
        const int pos = lp.getColumnPosition(lp.m_piEntryCol[t]);
        if (pos < limit) {
            idx[cnt] = pos;
            val[cnt] = lp.m_pdEntryVal[t];
            ++cnt;
        }
    }
    return cnt;
}

// Column j restricted to the tight rows, by basis row position.
int gatherColumn(const CLP& lp, int j, int* idx, double* val) {
    int cnt = 0;
    for (int t = lp.m_piColFirst[j]; t >= 0; t = lp.m_piColNext[t]) {
        const int s = lp.m_piRowState[lp.m_piEntryRow[t]];
        if (s < CLP::SHIFT) {
            idx[cnt] = CLP::tightPosOf(s);
            val[cnt] = lp.m_pdEntryVal[t];
            ++cnt;
        }
    }
    return cnt;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Bookkeeping of the partition, shared with the strong-branching pivots
// ---------------------------------------------------------------------------------------

int CLP::closeValuePosition(int q) {
    const int last = m_iRowNum + m_iExtraRowNum - 1;
    if (last != q) {
        const int r = m_piBasicRow[last];
        m_piBasicRow[q] = r;
        m_piRowState[r] = SHIFT + q;
        m_pdUb[q] = m_pdUb[last];
        m_pdBasicVal[q] = m_pdBasicVal[last];
    }
    --m_iExtraRowNum;
    return last;
}

void CLP::placeRowOffSide(int r, int q) {
    m_pdBasicVal[q] = getTightSide(r);
    m_pdUb[q] = 1.0;
    m_piBasicRow[q] = r;
    m_piRowState[r] = SHIFT + q;
    m_iBasicRowEntryNum -= m_piRowLen[r];
}

void CLP::growPartition(int k, int c, int i, bool atRhs) {
    m_pdUb[k] = -1.0;
    const double bound = getHeldBound(c);
    m_iBasisSize = k + 1;
    m_piRowState[i] = atRhs ? k + 1 : ~k;
    m_pdBasicVal[k] = bound;
    incColumnSum(c, -bound);
    m_piColState[c] = SHIFT + k;
    m_iBasicRowEntryNum += m_piRowLen[i];
    m_iBasicColEntryNum += m_piColLen[c];
}

bool CLP::switchHeldColumn(int c, int j) {
    if (c != j) return false;
    m_piColState[c] = -m_piColState[c];
    incColumnSum(c, m_dPrimeStep);
    updatePrimalSolution(m_dPrimeStep);
    return true;
}

void CLP::exchangeColumns(int p, int q, int j, bool atUpper) {
    const int c = m_piBasicCol[p];
    m_pdUb[q] = -1.0;
    const double boundC = getHeldBound(c);
    m_pdBasicVal[q] = boundC;
    incColumnSum(c, -boundC);
    incColumnSum(j, atUpper ? m_pdVarBd[2 * j + 1] : m_pdVarBd[2 * j]);
    m_piBasicCol[p] = j;
    m_piColState[j] = atUpper ? p + 1 : ~p;
    m_piBasicCol[q] = c;
    m_piColState[c] = SHIFT + q;
    m_iBasicColEntryNum += m_piColLen[c] - m_piColLen[j];
}

// ---------------------------------------------------------------------------------------
// The substitutions
// ---------------------------------------------------------------------------------------

bool CLP::luUpdateAllowed(bool growing) const {
    const CLU* lu = m_pLU;
    if (lu == nullptr) return false;
    if (!(std::fabs(m_dPivot) >= m_dMaxPivTol)) return false;
    if (m_iLUCap == 0) return false;
    const int freeSlots = lu->m_iLMultFirst - lu->m_iUMultNum;
    if (freeSlots <= (growing ? 1 : 0)) return false;
    if (growing && lu->m_iDim >= lu->m_iMaxDim) return false;
    if (!(2LL * lu->m_iMultEntryNum < static_cast<long long>(lu->m_iEntryNum))) return false;
    if (lu->m_iMultNum >= MAX_MULTS_PER_FACTOR) return false;
    return true;
}

int CLP::substituteRowForRow(int p, int i, bool atRhs) {
    m_bPivotChangedPartition = false;
    const int L = m_piBasicRow[p];
    if (L == i) { // the row switches sides
        m_piRowState[i] = -m_piRowState[i];
        updatePrimalSolution(m_dPrimeStep);
        return 0;
    }
    const int k = m_iBasisSize;
    int result = -1;
    if (luUpdateAllowed(false)) {
        const int cnt = gatherRow(*this, i, k, m_piPivIdx, m_pdPivVal);
        if (m_pLU->substituteRow(p, cnt, m_piPivIdx, m_pdPivVal)) {
            result = 1;
        } else {
            if (m_pLU->m_iMultNum != 0) return -2;
            result = -2;
        }
    }
    const int q = m_piRowState[i] - SHIFT;
    const double w = m_bRowNormsValid ? m_pdNorm[q] : 0.0;
    int updPos;
    if (L < 0) { // a bound row is released: its column becomes basic
        const int j = ~L;
        const int last = closeValuePosition(q);
        if (last != q && m_bRowNormsValid) {
            m_pdNorm[q] = m_pdNorm[last];
            m_pdAuxBuf[q] = m_pdAuxBuf[last];
        }
        const int qj = tightPosOf(m_piColState[j]);
        m_piColState[j] = SHIFT + qj;
        updPos = qj;
    } else { // a real row leaves its side and takes row i's value position
        placeRowOffSide(L, q);
        updPos = q;
    }
    m_piBasicRow[p] = i;
    m_piRowState[i] = atRhs ? p + 1 : ~p;
    m_iBasicRowEntryNum += m_piRowLen[i];
    m_bPivotChangedPartition = true;
    if (m_bRowNormsValid) updateRowNorms(updPos, m_dPivot, w);
    return result;
}

int CLP::substituteRowForColumn(int p, int j, bool atUpper) {
    m_bPivotChangedPartition = false;
    const int L = m_piBasicRow[p];
    if (L == ~j) { // the column switches bounds through its own bound row
        m_piColState[j] = -m_piColState[j];
        updatePrimalSolution(m_dPrimeStep);
        return 0;
    }
    const int q = getColumnPosition(j);
    int result = -1;
    if (luUpdateAllowed(false)) {
        m_piPivIdx[0] = q;
        m_pdPivVal[0] = 1.0;
        if (m_pLU->substituteRow(p, 1, m_piPivIdx, m_pdPivVal)) {
            result = 1;
        } else {
            if (m_pLU->m_iMultNum != 0) return -2;
            result = -2;
        }
    }
    const double wq = m_bRowNormsValid ? m_pdNorm[q] : 0.0;
    m_piColState[j] = atUpper ? q + 1 : ~q;
    m_piBasicRow[p] = ~j;
    int updPos;
    if (L < 0) { // another bound row is released: its column becomes basic
        const int j2 = ~L;
        const int q2 = tightPosOf(m_piColState[j2]);
        m_piColState[j2] = SHIFT + q2;
        updPos = q2;
    } else { // a real row leaves its side and takes a new value position at the end
        const int newPos = m_iRowNum + m_iExtraRowNum;
        placeRowOffSide(L, newPos);
        ++m_iExtraRowNum;
        if (m_bRowNormsValid) m_pdAuxBuf[newPos] = 0.0;
        updPos = newPos;
    }
    m_bPivotChangedPartition = true;
    if (m_bRowNormsValid) updateRowNorms(updPos, m_dPivot, wq);
    return result;
}

int CLP::substituteColumnForRow(int& p, int i, bool atRhs) {
    m_bPivotChangedPartition = false;
    const int k = m_iBasisSize;
    const int c = m_piBasicCol[p];
    swapNonBasicColumns(k, p);
    swapNonBasicRows(k, m_piRowState[i] - SHIFT);
    p = k;
    int result = -1;
    if (luUpdateAllowed(true)) {
        const int cntCol = gatherColumn(*this, c, m_piPivIdx, m_pdPivVal);
        m_pLU->addNewColumn(cntCol, m_piPivIdx, m_pdPivVal);
        // column c now stands at partition position k although its state still says "held"
        const int cntRow = gatherRow(*this, i, k + 1, m_piPivIdx, m_pdPivVal);
        if (m_pLU->substituteRow(k, cntRow, m_piPivIdx, m_pdPivVal)) {
            result = 1;
        } else {
            if (m_pLU->m_iMultNum > 1) return -2;
            result = -2;
        }
    }
    growPartition(k, c, i, atRhs);
    m_bPivotChangedPartition = true;
    if (m_bRowNormsValid) updateRowNorms(k, -m_dPivot, m_pdNorm[k]);
    return result;
}

int CLP::substituteColumnForColumn(int p, int j, bool atUpper) {
    m_bPivotChangedPartition = false;
    const int c = m_piBasicCol[p];
    if (switchHeldColumn(c, j)) return 0;
    const int q = getColumnPosition(j);
    int result = -1;
    if (luUpdateAllowed(false)) {
        const int cnt = gatherColumn(*this, c, m_piPivIdx, m_pdPivVal);
        if (m_pLU->substituteColumn(q, cnt, m_piPivIdx, m_pdPivVal)) {
            result = 1;
        } else {
            if (m_pLU->m_iMultNum != 0) return -2;
            result = -2;
        }
    }
    exchangeColumns(p, q, j, atUpper);
    m_bPivotChangedPartition = true;
    if (m_bRowNormsValid) updateRowNorms(q, -m_dPivot, m_pdNorm[q]);
    return result;
}

void CLP::doPivot(int code, int p, bool side) {
#ifdef ZORVA_CHECKS
    recordCheckScale();
#endif
    int result;
    if (p < m_iBasisSize) {
        result = code < 1 ? substituteRowForColumn(p, ~code, side) : substituteRowForRow(p, code - 1, side);
    } else {
        result = code < 1 ? substituteColumnForColumn(p, ~code, side) : substituteColumnForRow(p, code - 1, side);
    }
    m_dObjVal += m_dPivLineVal;
    if (result != 0) {
        // The primal weights follow only a real partition change; a failed update that left the
        // partition as it was keeps the old weights, which still belong to it.
        if (m_bColNormsValid && m_bPivotChangedPartition) updateColumnNorms(p);
        if (result < 1) {
            updatePartition(false);
            computeY(nullptr, false);
            computeX(nullptr, -1);
            m_dObjVal = computeObjValue(false);
        } else {
            updatePrimalSolution(m_dPrimeStep);
            updateDualSolution(p, m_dDualStep);
        }
    }
    m_bUdListForPivot = false; // the list belonged to this basis change only
#ifdef ZORVA_CHECKS
    checkBasis("CLP::doPivot");
    checkSolution(CHECK_TOL, "CLP::doPivot");
#endif
}
