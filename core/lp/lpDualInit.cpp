// Dual start basis: every column is held at the bound its cost favours, then a greedy crash makes
// violated rows tight one by one, each paired with one column that becomes basic, chosen by a
// dual ratio test with bound flipping. A chosen column has no entry in any row chosen after it,
// so the partition is triangular with a nonzero diagonal.
//
// Work arrays during the crash: m_pdDual holds the current reduced cost by column index;
// m_pdAuxRowBuf (as bytes) the row marks (0 no candidate, 1 candidate, 2 used or excluded);
// m_piPivIdx the candidate rows; in lpGreedy m_piAuxBuf the candidate columns, m_pdAuxBuf their
// ratios by column index and m_pdUd their coefficients by column index.
#include <cmath>

#include "Sort.h"
#include "except.h"
#include "lp.h"
#include "lu.h"

namespace {

// Rows with this many entries or more are never made tight by the crash.
constexpr int CRASH_ROW_LEN_LIMIT = 1000;

constexpr unsigned char MARK_NONE = 0;
constexpr unsigned char MARK_CANDIDATE = 1;
constexpr unsigned char MARK_DONE = 2;

// Crash state of a held column: +1 at the upper bound, -1 at the lower bound.
constexpr int HELD_UPPER = 1;
constexpr int HELD_LOWER = -1;

} // namespace

void CLP::DUAL_initBasis() {
    crackBasis();
    try {
        updatePartition(false);
    } catch (CDegenException* ex) {
        // The crash partition is triangular, so this needs a pathological matrix; fall back to
        // the empty partition, which always factorises.
        delete ex;
        for (int j = 0; j < m_iColNum; ++j) {
            const int s = m_piColState[j];
            if (s < SHIFT) continue;
            const bool upper = m_pdCost[j] > m_dZeroTol;
            m_piColState[j] = upper ? 1 : ~0; // any held state; positions are renumbered below
            incColumnSum(j, upper ? m_pdVarBd[2 * j + 1] : m_pdVarBd[2 * j]);
        }
        for (int i = 0; i < m_iRowNum; ++i) m_piRowState[i] = SHIFT; // all off their sides
        m_iBasisSize = 0;
        m_iExtraRowNum = 0;
        compressBasis();
        m_pLU->updatePartition(false);
    }
    // The crash moved columns in and out of the sums, some with infinite-bound markers of 1e12:
    // the sums are rebuilt so that none of that rounding stays in the values.
    computeBasicColumnSum();
    computeX(nullptr, -1);
    computeY(nullptr, false);
    m_dObjVal = computeObjValue(false);
    m_iBasicRowEntryNum = 0;
    m_iBasicColEntryNum = 0;
    for (int p = 0; p < m_iBasisSize; ++p) {
        m_iBasicRowEntryNum += m_piRowLen[m_piBasicRow[p]];
        m_iBasicColEntryNum += m_piColLen[m_piBasicCol[p]];
    }
    m_iNormUpdNum = 0;
    m_bPrimeFeasible = false;
    m_bDualFeasible = false;
    m_bRowNormsValid = false;
    m_bColNormsValid = false;
}

void CLP::crackBasis() {
    const int m = m_iRowNum, n = m_iColNum;
    unsigned char* mark = reinterpret_cast<unsigned char*>(m_pdAuxRowBuf);
    int* cand = m_piPivIdx;

    // 1. every column held at the bound its cost favours
    for (int i = 0; i < m; ++i) {
        m_pdNonBasicRowSum[i] = 0.0;
        m_piRowState[i] = 0;
        mark[i] = MARK_NONE;
    }
    m_dNonBasicObj = 0.0;
    m_iBasisSize = 0;
    m_iExtraRowNum = 0;
    for (int j = 0; j < n; ++j) {
        const bool upper = m_pdCost[j] > m_dZeroTol;
        m_piColState[j] = upper ? HELD_UPPER : HELD_LOWER;
        incColumnSum(j, upper ? m_pdVarBd[2 * j + 1] : m_pdVarBd[2 * j]);
        m_pdDual[j] = m_pdCost[j];
    }
    // 2. candidate rows
    int cnt = 0;
    for (int i = 0; i < m; ++i) {
        if (m_piRowLen[i] >= CRASH_ROW_LEN_LIMIT) continue;
        mark[i] = MARK_CANDIDATE;
        cand[cnt++] = i;
    }
    // 3. the most violated candidate row becomes tight with the column lpGreedy chooses
    int k = 0;
    for (;;) {
        int best = -1;
        bool bestAbove = false;
        double bestViol = m_dCtrTol;
        int kept = 0;
        for (int t = 0; t < cnt; ++t) {
            const int i = cand[t];
            if (mark[i] != MARK_CANDIDATE) continue;
            cand[kept++] = i;
            const double act = m_pdNonBasicRowSum[i];
            const double above = act - m_pdCtrSide[2 * i + 1];
            if (above > bestViol) {
                best = i;
                bestViol = above;
                bestAbove = true;
            } else {
                const double below = m_pdCtrSide[2 * i] - act;
                if (below > bestViol) {
                    best = i;
                    bestViol = below;
                    bestAbove = false;
                }
            }
        }
        cnt = kept;
        if (best < 0) break;
        const int j = lpGreedy(best, bestAbove);
        if (j < 0) continue;
        m_piRowState[best] = bestAbove ? k + 1 : ~k;
        m_piBasicRow[k] = best;
        m_piColState[j] = SHIFT + k;
        m_piBasicCol[k] = j;
        ++k;
    }
    // 4. held columns and untouched rows take the positions from k on
    m_iBasisSize = k;
    int held = k;
    for (int j = 0; j < n; ++j) {
        const int s = m_piColState[j];
        if (s >= SHIFT) continue;
        m_piColState[j] = s == HELD_UPPER ? held + 1 : ~held;
        m_piBasicCol[held++] = j;
    }
    int off = k;
    for (int i = 0; i < m; ++i) {
        if (m_piRowState[i] != 0) continue;
        m_piRowState[i] = SHIFT + off;
        m_piBasicRow[off++] = i;
    }
    m_iExtraRowNum = 0;
}

// Returns -1 when a column of row i is basic already, and when no column can correct the
// violation: such a row is given up rather than made tight with a column that has no usable
// entry in it (which would make the partition singular).
int CLP::lpGreedy(int i, bool aboveRhs) {
    unsigned char* mark = reinterpret_cast<unsigned char*>(m_pdAuxRowBuf);
    mark[i] = MARK_DONE;
    for (int t = m_piRowFirst[i]; t >= 0; t = m_piRowNext[t])
        if (m_piColState[m_piEntryCol[t]] >= SHIFT) return -1;

    // 2. columns whose move away from their bound corrects the violation
    int* cand = m_piAuxBuf;
    double* ratio = m_pdAuxBuf;
    double* coef = m_pdUd;
    const double minPivot = std::max(m_dZeroTol, m_dAbsPivTol);
    int cn = 0;
    for (int t = m_piRowFirst[i]; t >= 0; t = m_piRowNext[t]) {
        const int j = m_piEntryCol[t];
        const double a = m_pdEntryVal[t];
        const double dir = m_piColState[j] * a;
        if (!((aboveRhs ? dir : -dir) > m_dZeroTol) || std::fabs(a) <= minPivot) continue;
        cand[cn++] = j;
        ratio[j] = aboveRhs ? m_pdDual[j] / a : -m_pdDual[j] / a;
        coef[j] = a;
    }
    if (cn == 0) return -1;
    SORT::incSortDouble(cn, cand, ratio);

    // 3. bound flipping: columns whose whole range does not use up the violation move across
    const double act = m_pdNonBasicRowSum[i];
    double viol = aboveRhs ? act - m_pdCtrSide[2 * i + 1] : m_pdCtrSide[2 * i] - act;
    int chosen = -1;
    for (int t = 0; t < cn; ++t) {
        const int j = cand[t];
        const double range = m_pdVarBd[2 * j + 1] - m_pdVarBd[2 * j];
        const double move = std::fabs(coef[j]) * range;
        if (viol >= move && t + 1 < cn) {
            const bool toUpper = m_piColState[j] == HELD_LOWER;
            incColumnSum(j, toUpper ? range : -range);
            m_piColState[j] = toUpper ? HELD_UPPER : HELD_LOWER;
            viol -= move;
            continue;
        }
        if (viol >= move) { // the last candidate: it moves across and is chosen there
            const bool toUpper = m_piColState[j] == HELD_LOWER;
            incColumnSum(j, toUpper ? range : -range);
            m_piColState[j] = toUpper ? HELD_UPPER : HELD_LOWER;
        }
        chosen = j;
        break;
    }
    const double step = aboveRhs ? ratio[chosen] : -ratio[chosen];

    // 4. the chosen column leaves the sums; the reduced costs of the row's columns follow
    const double bound = m_piColState[chosen] == HELD_UPPER ? m_pdVarBd[2 * chosen + 1] : m_pdVarBd[2 * chosen];
    incColumnSum(chosen, -bound);
    for (int t = m_piRowFirst[i]; t >= 0; t = m_piRowNext[t]) m_pdDual[m_piEntryCol[t]] -= m_pdEntryVal[t] * step;
    for (int t = m_piColFirst[chosen]; t >= 0; t = m_piColNext[t]) mark[m_piEntryRow[t]] = MARK_DONE;
    return chosen;
}
