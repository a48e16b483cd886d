// Dual start basis: every column is held at the finite bound its cost favours (a column with one
// finite bound at that bound), every column without finite bounds becomes basic with one of its
// rows tight where it can, then a greedy crash makes violated rows tight one by one, each paired
// with one column that becomes basic, chosen by a dual ratio test with bound flipping. A chosen
// column has no entry in any row chosen after it, so the partition is triangular with a nonzero
// diagonal.
//
// Work arrays during the crash: m_pdDual holds the current reduced cost by column index;
// m_pdAuxRowBuf (as bytes) the row marks (0 no candidate, 1 candidate, 2 used or excluded);
// m_piPivIdx the candidate rows; in lpGreedy m_piAuxBuf the candidate columns, m_pdAuxBuf their
// ratios by column index and m_pdUd their coefficients by column index.
#include <algorithm>
#include <cmath>

#include "Sort.h"
#include "except.h"
#include "lineTests.h"
#include "lp.h"
#include "lu.h"
#include "workViews.h"

using namespace zorva::lines;

namespace {

// Rows with this many entries or more are never made tight by the crash.
constexpr int CRASH_ROW_LEN_LIMIT = 1000;

constexpr unsigned char MARK_NONE = 0;
constexpr unsigned char MARK_CANDIDATE = 1;
constexpr unsigned char MARK_DONE = 2;

// Crash state of a held column: +1 at the upper bound, -1 at the lower bound.
constexpr int HELD_UPPER = 1;
constexpr int HELD_LOWER = -1;

// A column without finite bounds is paired only with a row in which its entry is at least this
// share of its largest entry.
constexpr double FREE_PIVOT_SHARE = 1e-3;

// Smallest start weight of a partition column (the floor the weight updates keep as well).
constexpr double EXACT_WEIGHT_FLOOR = 1e-6;

// The bound a held column starts at: the one its cost favours when both are finite, the finite one
// when only one is, and the side its cost favours for a column without finite bounds (which is
// held only when no row can take it into the partition).
bool startsAtUpper(const CLP& lp, int j) {
    const bool lo = hasLo(lp, j), up = hasUp(lp, j);
    if (lo != up) return up;
    return lp.m_pdCost[j] > lp.m_dZeroTol;
}

double startBound(const CLP& lp, int j, bool upper) { return upper ? lp.m_pdVarBd[2 * j + 1] : lp.m_pdVarBd[2 * j]; }

// The side at which row i becomes tight when its dual is `step` (true: the right-hand side): the
// side at which that dual is dual feasible when the row has it (feasible is then true), else the
// side it has; with no preference, the side nearer to the row's activity at the held bounds.
bool freeRowSide(const CLP& lp, int i, double step, bool& feasible) {
    const bool lhs = hasLhs(lp, i), rhs = hasRhs(lp, i);
    if (step > lp.m_dZeroTol) {
        feasible = rhs;
        return rhs;
    }
    if (step < -lp.m_dZeroTol) {
        feasible = lhs;
        return !lhs;
    }
    feasible = true;
    if (!lhs || !rhs) return rhs;
    return lp.m_pdNonBasicRowSum[i] >= 0.5 * (lp.m_pdCtrSide[2 * i] + lp.m_pdCtrSide[2 * i + 1]);
}

} // namespace

// Each column without finite bounds becomes basic at the next partition position with one of its
// candidate rows tight (a row with a side and a large enough entry); that row's dual makes the
// column's reduced cost zero, and every row of the column leaves the candidates, so the partition
// stays triangular. A row at whose side the dual is feasible is preferred, then the larger entry.
// A column without such a row stays held (at the side its cost favours) and enters the sums.
// Returns the new partition size.
static int crashFreeColumns(CLP& lp, int k, unsigned char* mark) {
    const int n = lp.m_iColNum;
    const double minPivot = std::max(lp.m_dZeroTol, lp.m_dAbsPivTol);
    for (int j = 0; j < n; ++j) {
        if (hasLo(lp, j) || hasUp(lp, j)) continue;
        double colMax = 0.0;
        for (int t = lp.m_piColFirst[j]; t >= 0; t = lp.m_piColNext[t])
            colMax = std::max(colMax, std::fabs(lp.m_pdEntryVal[t]));
        int best = -1;
        bool bestFeasible = false, bestRhs = false;
        double bestA = 0.0;
        for (int t = lp.m_piColFirst[j]; t >= 0; t = lp.m_piColNext[t]) {
            const int i = lp.m_piEntryRow[t];
            const double a = lp.m_pdEntryVal[t];
            if (mark[i] != MARK_CANDIDATE) continue;
            if (!hasSide(lp, i)) continue;
            if (std::fabs(a) <= minPivot || std::fabs(a) < FREE_PIVOT_SHARE * colMax) continue;
            bool feasible;
            const bool rhs = freeRowSide(lp, i, lp.m_pdDual[j] / a, feasible);
            if (best >= 0 && bestFeasible && !feasible) continue;
            if (best >= 0 && bestFeasible == feasible && std::fabs(a) <= std::fabs(bestA)) continue;
            best = i;
            bestA = a;
            bestFeasible = feasible;
            bestRhs = rhs;
        }
        if (best < 0) {
            lp.incColumnSum(j, startBound(lp, j, lp.m_piColState[j] == HELD_UPPER));
            continue;
        }
        const double step = lp.m_pdDual[j] / bestA;
        lp.m_piRowState[best] = bestRhs ? k + 1 : ~k;
        lp.m_piBasicRow[k] = best;
        lp.m_piColState[j] = CLP::SHIFT + k;
        lp.m_piBasicCol[k] = j;
        ++k;
        for (int t = lp.m_piRowFirst[best]; t >= 0; t = lp.m_piRowNext[t])
            lp.m_pdDual[lp.m_piEntryCol[t]] -= lp.m_pdEntryVal[t] * step;
        lp.m_pdDual[j] = 0.0;
        for (int t = lp.m_piColFirst[j]; t >= 0; t = lp.m_piColNext[t]) mark[lp.m_piEntryRow[t]] = MARK_DONE;
    }
    return k;
}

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
            // any held state at the start bound; positions are renumbered and sums rebuilt below
            m_piColState[j] = startsAtUpper(*this, j) ? 1 : ~0;
        }
        for (int i = 0; i < m_iRowNum; ++i) m_piRowState[i] = SHIFT; // all off their sides
        m_iBasisSize = 0;
        m_iExtraRowNum = 0;
        compressBasis();
        m_pLU->updatePartition(false);
    }
    // The crash moved columns in and out of the sums and flipped bounds: the sums are rebuilt so
    // that none of that rounding stays in the values.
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
    m_bExactWeightsDue = true;
}

// The framework holds every row and no column, so that the weight of a basic line is the squared
// norm of its row of the inverse of the whole basis (the slack columns of the rows off their
// sides included): 1 for a row off its sides plus the squares of its multipliers over the tight
// rows, and those squares alone for a partition column. A row off its sides without entries in
// partition columns has no such multipliers (weight 1, no solve); a slack basis therefore needs
// no solve at all. Every other basic line needs one transposed solve. Those solves are paid only
// for the first run from a start basis of DUAL_initBasis, where exact weights save more
// iterations than they cost; later runs (node LPs, runs after a perturbation was undone) take the
// unit weights of DUAL_rectify unless no solve is needed.
void CLP::DUAL_startWeights() {
    const int m = m_iRowNum, n = m_iColNum, k = m_iBasisSize, me = m_iRowNum + m_iExtraRowNum;
    const bool solvesAllowed = m_bExactWeightsDue;
    m_bExactWeightsDue = false;
    // a row off its sides needs a solve when one of its columns lies in the partition
    auto rowNeedsSolve = [&](int i) {
        for (int t = m_piRowFirst[i]; t >= 0; t = m_piRowNext[t])
            if (getColumnPosition(m_piEntryCol[t]) < k) return true;
        return false;
    };
    if (!solvesAllowed) {
        for (int p = 0; p < k; ++p)
            if (m_piColState[m_piBasicCol[p]] >= SHIFT) {
                DUAL_rectify();
                return;
            }
        for (int p = k; p < me; ++p)
            if (rowNeedsSolve(m_piBasicRow[p])) {
                DUAL_rectify();
                return;
            }
    }
    for (int i = 0; i < m; ++i) m_puCtrType[i] |= CTR_IN_REF_FRAME;
    for (int j = 0; j < n; ++j) m_puVarType[j] &= ~VAR_IN_REF_FRAME;
    double* ud = m_pdUd;
    // the squares of the solved multipliers over the tight rows (bound rows are no frame lines)
    auto tightSquares = [&]() {
        double w = 0.0;
        for (int q = 0; q < k; ++q)
            if (m_piBasicRow[q] >= 0 && std::fabs(ud[q]) > m_dZeroTol) w += ud[q] * ud[q];
        return w;
    };
    for (int p = 0; p < k; ++p) {
        const int j = m_piBasicCol[p];
        double w = 1.0; // a column held through its bound row is never priced
        if (m_piColState[j] >= SHIFT) {
            seedPivotRow(~j, ud);
            m_pLU->solveTr(ud);
            w = std::max(tightSquares(), EXACT_WEIGHT_FLOOR);
        }
        m_pdNorm[p] = w;
    }
    for (int p = k; p < me; ++p) {
        const int i = m_piBasicRow[p];
        double w = 1.0;
        if (k > 0 && rowNeedsSolve(i)) {
            seedPivotRow(i + 1, ud);
            m_pLU->solveTr(ud);
            w += tightSquares();
        }
        m_pdNorm[p] = w;
    }
    m_bRowNormsValid = true;
    m_bColNormsValid = false;
    m_iNormUpdNum = 0;
}

void CLP::crackBasis() {
    const int m = m_iRowNum, n = m_iColNum;
    unsigned char* mark = zorva::WorkView(m_pdAuxRowBuf, m_iAuxRowBufLen).bytes();
    int* cand = m_piPivIdx;

    // 1. every column held at the (finite) bound its cost favours
    for (int i = 0; i < m; ++i) {
        m_pdNonBasicRowSum[i] = 0.0;
        m_piRowState[i] = 0;
        mark[i] = MARK_NONE;
    }
    m_dNonBasicObj = 0.0;
    m_iBasisSize = 0;
    m_iExtraRowNum = 0;
    // (a column without finite bounds joins the sums only if it stays held: crashFreeColumns)
    for (int j = 0; j < n; ++j) {
        const bool upper = startsAtUpper(*this, j);
        m_piColState[j] = upper ? HELD_UPPER : HELD_LOWER;
        if (hasLo(*this, j) || hasUp(*this, j)) incColumnSum(j, startBound(*this, j, upper));
        m_pdDual[j] = m_pdCost[j];
    }
    // 2. candidate rows
    int cnt = 0;
    for (int i = 0; i < m; ++i) {
        if (m_piRowLen[i] >= CRASH_ROW_LEN_LIMIT) continue;
        mark[i] = MARK_CANDIDATE;
        cand[cnt++] = i;
    }
    // columns without finite bounds take the first partition positions
    int k = crashFreeColumns(*this, 0, mark);
    // 3. the most violated candidate row becomes tight with the column lpGreedy chooses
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
    unsigned char* mark = zorva::WorkView(m_pdAuxRowBuf, m_iAuxRowBufLen).bytes();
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
        // a column without a finite bound on the far side cannot move across: it is chosen here
        if (!hasLo(*this, j) || !hasUp(*this, j)) {
            chosen = j;
            break;
        }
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
