// Substitution of columns through equations: the choice of the column to eliminate from an
// equation (by coefficient range, integrality and fill-in), the elimination itself with its
// postsolve record, and the equation made from the single limiting row of a free zero-cost column.
#include <algorithm>
#include <cmath>

#include "lineTests.h"
#include "lp.h"
#include "misc.h"
#include "prepStack.h"
#include "workViews.h"

using namespace zorva::lines;

namespace {

// Coefficients of an equation must lie within this factor of each other for any elimination.
constexpr double kSubstMaxCoefRatio = 16.0;
// Magnitudes of a continuous candidate's coefficient (divisions by it stay harmless).
constexpr double kSubstCoefMin = 0.49;
constexpr double kSubstCoefMax = 2.1;
// Rows longer than this are not ranked by fill-in (no elimination).
constexpr int kSubstMaxRankedLen = 49;
// Normalised binary exponents of the coefficients allowed for a ranked elimination.
constexpr int kSubstMinExp = -5;
constexpr int kSubstMaxExp = 4;
// A coefficient whose product with its column's largest bound stays below this fraction of the
// feasibility tolerance is set to zero after an elimination.
constexpr double kSubstDropFactor = 0.1;

inline int normExp(double v) { return MISC::binaryExponent(v); }

} // namespace

// A column may be eliminated only when it may be deleted and every row it would change may be.
bool CLP::prepSubstAllowed(int j) const {
    if (!colLive(*this, j) || !isVarDeletable(j)) return false;
    for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e]) {
        const int q = m_piEntryRow[e];
        if (rowLive(*this, q) && !isCtrModifyable(q)) return false;
    }
    return true;
}

int CLP::getBestFillInColumn(int i) {
    const double z = m_dZeroTol;
    int n = 0, negNum = 0, lastNeg = -1, lastPos = -1;
    int intNum = 0, binNum = 0, nonStrongNum = 0;
    bool allBinary = true, clean = true, allUnit = true;
    int binCand = -1, intCand = -1, contCand = -1;
    double amax = 0.0, amin = 0.0;
    auto fewer = [&](int cand, int j) { return cand < 0 || m_piColLen[j] < m_piColLen[cand]; };
    for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
        const int j = m_piEntryCol[e];
        const double a = m_pdEntryVal[e], aa = std::fabs(a);
        if (!colLive(*this, j) || aa <= z) continue;
        ++n;
        if (n == 1) amax = amin = aa;
        amax = std::max(amax, aa);
        amin = std::min(amin, aa);
        if (amax > kSubstMaxCoefRatio * amin) return -1;
        if (a < 0) {
            ++negNum;
            lastNeg = j;
        } else {
            lastPos = j;
        }
        if (isVarStrongIntegral(j)) {
            ++intNum;
            const bool bin = isVarBinary(j);
            if (bin) ++binNum;
            else allBinary = false;
            if (clean) {
                const double r = std::floor(aa + 0.5);
                if (std::fabs(r - aa) < z) {
                    if (isVarDeletable(j)) {
                        if (std::fabs(r - 1.0) > 0.5) allUnit = false;
                        else if (bin) {
                            if (fewer(binCand, j)) binCand = j;
                        } else if (fewer(intCand, j)) {
                            intCand = j;
                        }
                    }
                } else {
                    allBinary = false;
                    clean = false;
                }
            }
        } else {
            ++nonStrongNum;
            allBinary = false;
            clean = false;
            // An integer column the object does not treat as strongly integral is never a
            // candidate: its integrality would be lost in the expression.
            if (aa > kSubstCoefMin && aa < kSubstCoefMax && !isInt(*this, j) && isVarDeletable(j) &&
                fewer(contCand, j))
                contCand = j;
        }
    }
    (void)intNum;
    // An integer column taken from an equation keeps its integrality only when the expression has
    // an integral constant as well: with a fractional side the expression is never integral (the
    // row then admits no integer point, which the singleton and bound passes find).
    if (clean) {
        const double b = m_pdCtrSide[2 * i + 1];
        if (std::fabs(b - std::floor(b + 0.5)) > m_dVarTol) return -2;
    }
    int mode;
    if (clean) {
        if (allBinary) {
            if (n > 2 && allUnit) {
                int odd = -1;
                if (negNum == 1) odd = lastNeg;
                else if (negNum == n - 1) odd = lastPos;
                if (odd >= 0 && isVarDeletable(odd) && (binCand < 0 || m_piColLen[odd] <= m_piColLen[binCand]))
                    binCand = odd;
            }
            if (binCand < 0) return -2;
            if (m_piColLen[binCand] == 1 || n < 3 || (n < 4 && allUnit)) return binCand;
            mode = 2;
        } else {
            if (intCand < 0) return -2;
            if (m_piColLen[intCand] == 1 || n < 3) return intCand;
            if (n - binNum == 1 && n <= 4 && m_piColLen[intCand] <= 3) return intCand;
            mode = 1;
        }
    } else {
        if (contCand < 0) return -2;
        if (n <= 2 || m_piColLen[contCand] == 1) return contCand;
        if (nonStrongNum == 1 && n < 5 && m_piColLen[contCand] < 4) return contCand;
        mode = 0;
    }
    return n <= kSubstMaxRankedLen ? estimateFillIns(i, mode) : -1;
}

// Work arrays: per-row counters in the ints [2m, 3m) of m_pdAuxRowBuf, which must be 0 on entry
// and are left 0, and the rows counted in the ints [3m, 4m) (the ints [0, 2m) hold the candidate
// list of deleteRedundantRows).
int CLP::estimateFillIns(int i, int mode) {
    const double z = m_dZeroTol;
    const int m = m_iRowNum;
    int* cnt = zorva::WorkView(m_pdAuxRowBuf, m_iAuxRowBufLen).ints() + 2 * m;
    int* counted = cnt + m;
    int countedNum = 0;
    int n = 0, negNum = 0, lastNeg = -1, lastPos = -1;
    int fmin = 0, fmax = 0;
    for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
        const int j = m_piEntryCol[e];
        const double a = m_pdEntryVal[e];
        if (!colLive(*this, j) || std::fabs(a) < z) continue;
        const int f = normExp(std::fabs(a));
        if (n == 0) fmin = fmax = f;
        fmin = std::min(fmin, f);
        fmax = std::max(fmax, f);
        ++n;
        if (a < 0) {
            ++negNum;
            lastNeg = j;
        } else {
            lastPos = j;
        }
    }
    auto countShared = [&]() {
        for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
            const int j = m_piEntryCol[e];
            if (!colLive(*this, j) || std::fabs(m_pdEntryVal[e]) < z) continue;
            for (int ec = m_piColFirst[j]; ec >= 0; ec = m_piColNext[ec]) {
                const int q = m_piEntryRow[ec];
                if (q == i || !rowLive(*this, q)) continue;
                if (cnt[q]++ == 0) counted[countedNum++] = q;
            }
        }
    };
    auto resetCounts = [&]() {
        for (int t = 0; t < countedNum; ++t) cnt[counted[t]] = 0;
    };

    int pref = -1;
    if (mode == 2) {
        if (negNum == 1) {
            pref = lastNeg;
        } else if (n > 1 && negNum == n - 1) {
            // The equation is negated so that the one positive column becomes the odd one.
            for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) m_pdEntryVal[e] = -m_pdEntryVal[e];
            setCtrBounds(i, -m_pdCtrSide[2 * i + 1], -m_pdCtrSide[2 * i]);
            pref = lastPos;
        }
    }
    // The counts are only needed once the coefficients passed the range test.
    if (fmin < kSubstMinExp || fmax > kSubstMaxExp) return -1;
    countShared();
    const int fmid = (fmin + fmax) / 2;
    int best = -1, bestFill = 1, bestRows = m + 1;
    for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
        const int j = m_piEntryCol[e];
        const double a = m_pdEntryVal[e], aa = std::fabs(a);
        if (!colLive(*this, j) || aa < z) continue;
        if (isInt(*this, j)) {
            if (mode < 1 || std::fabs(aa - 1.0) >= z || !isVarStrongIntegral(j)) continue;
            if (isVarBinary(j) && mode != 2) continue;
        }
        // The walk over the column's rows comes after the cheap tests. It makes the test of
        // prepSubstAllowed (the column is live here) together with the count of the fill-in: a
        // row that may not be changed ends the walk and rules the column out.
        if (normExp(aa) < fmid || !isVarDeletable(j)) continue;
        int fill = 0, rows = 0;
        bool allowed = true;
        for (int ec = m_piColFirst[j]; ec >= 0; ec = m_piColNext[ec]) {
            const int q = m_piEntryRow[ec];
            if (!rowLive(*this, q)) continue;
            if (!isCtrModifyable(q)) {
                allowed = false;
                break;
            }
            if (q == i) continue;
            fill += n - 1 - cnt[q];
            ++rows;
        }
        if (!allowed) continue;
        if (j == pref) {
            if (fill <= 1) {
                best = j;
                break;
            }
            continue;
        }
        if (fill < bestFill || (fill == bestFill && rows < bestRows)) {
            best = j;
            bestFill = fill;
            bestRows = rows;
        }
    }
    resetCounts();
    return best;
}

// Work arrays: m_piAuxBuf[0..n) are column marks, -1 on entry and on return (during the update of
// a row they hold its entry index per column; at the end its first slots carry the expression's
// column indices); m_piAuxBuf[n..n+m) and m_pdAuxBuf[n..n+m) the other rows of column j and their
// coefficients; m_pdAuxBuf[0..n) the expression's coefficients. m_pdAuxRowBuf is not used.
void CLP::substitute(int i, int j) {
    const double z = m_dZeroTol, tau = m_dCtrTol;
    const int n = m_iColNum;
    double a = 0.0;
    for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e])
        if (m_piEntryCol[e] == j) a += m_pdEntryVal[e];
    if (std::fabs(a) <= z) return;
    const double b = m_pdCtrSide[2 * i + 1];
    const double ratio = b / a;

    auto isSmall = [&](double v, int k) {
        const double bd = std::max(std::fabs(m_pdVarBd[2 * k]), std::fabs(m_pdVarBd[2 * k + 1]));
        return std::fabs(v) * bd < kSubstDropFactor * tau;
    };

    // 1. The other rows of column j that constrain anything.
    int* rows = m_piAuxBuf + n;
    double* rowCoef = m_pdAuxBuf + n;
    int rowNum = 0;
    for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e]) {
        const int q = m_piEntryRow[e];
        const double aq = m_pdEntryVal[e];
        if (q == i || !rowLive(*this, q) || !(hasLhs(*this, q) || hasRhs(*this, q)) || std::fabs(aq) <= z) continue;
        rows[rowNum] = q;
        rowCoef[rowNum] = aq;
        ++rowNum;
    }

    // 2. The objective: c_j x_j = c_j (b - sum a_k x_k) / a.
    const double cj = m_pdCost[j];
    if (std::fabs(cj) > z) {
        logRowOp(m_pPrepStack, CPrepStack::COST_MOVED, m_piCtrHd[i], -1, 0, cj / a);
        addToObjConst(cj, ratio);
        for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
            const int k = m_piEntryCol[e];
            const double ak = m_pdEntryVal[e];
            if (k == j || !colLive(*this, k) || std::fabs(ak) <= z) continue;
            m_pdCost[k] -= ak * cj / a;
        }
        m_pdCost[j] = 0.0;
    }

    // 3. Every other row q: q - (a_q / a) * row i.
    int* mark = m_piAuxBuf;
    for (int t = 0; t < rowNum; ++t) {
        const int q = m_piAuxBuf[n + t];
        const double aq = m_pdAuxBuf[n + t];
        logRowOp(m_pPrepStack, CPrepStack::ROW_ADDED, m_piCtrHd[q], m_piCtrHd[i], 0, -aq / a);
        if (std::fabs(ratio) > z) {
            double lhs = m_pdCtrSide[2 * q], rhs = m_pdCtrSide[2 * q + 1];
            if (hasLhs(*this, q)) {
                lhs -= aq * ratio;
                if (std::fabs(lhs) < z) lhs = 0.0;
            }
            if (hasRhs(*this, q)) {
                rhs -= aq * ratio;
                if (std::fabs(rhs) < z) rhs = 0.0;
            }
            setCtrBounds(q, lhs, rhs);
        }
        for (int e = m_piRowFirst[q]; e >= 0; e = m_piRowNext[e]) mark[m_piEntryCol[e]] = e;
        for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
            const int k = m_piEntryCol[e];
            const double ak = m_pdEntryVal[e];
            if (!colLive(*this, k) || std::fabs(ak) <= z) continue;
            if (k == j) {
                if (mark[j] >= 0) m_pdEntryVal[mark[j]] = 0.0; // cancels exactly
                continue;
            }
            const double d = -aq * ak / a;
            const int eq = mark[k];
            if (eq >= 0) {
                const double v = m_pdEntryVal[eq] + d;
                m_pdEntryVal[eq] = isSmall(v, k) ? 0.0 : v;
            } else if (!isSmall(d, k)) {
                const int before = m_iEntryNum;
                addEntry(d, q, k); // may move the entry arrays, never the work arrays
                if (m_iEntryNum > before) mark[k] = before;
            }
        }
        for (int e = m_piRowFirst[q]; e >= 0; e = m_piRowNext[e]) mark[m_piEntryCol[e]] = -1;
    }

    // 4. Row i now states lo_j <= (b - sum a_k x_k) / a <= up_j.
    {
        const bool hl = hasLo(*this, j), hu = hasUp(*this, j);
        const double lo = m_pdVarBd[2 * j], up = m_pdVarBd[2 * j + 1];
        const double lhsI = m_pdCtrSide[2 * i], rhsI = m_pdCtrSide[2 * i + 1];
        double nl, nr;
        if (a > 0) {
            nl = hu ? lhsI - a * up : -INF;
            nr = hl ? rhsI - a * lo : INF;
        } else {
            nl = hl ? lhsI - a * lo : -INF;
            nr = hu ? rhsI - a * up : INF;
        }
        if (std::fabs(nl) < z) nl = 0.0;
        if (std::fabs(nr) < z) nr = 0.0;
        setCtrBounds(i, nl, nr);
    }

    // 5./6. The expression x_j = b/a + sum (-a_k/a) x_k, then the column goes.
    int termNum = 0;
    for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
        const int k = m_piEntryCol[e];
        if (k == j) {
            m_pdEntryVal[e] = 0.0;
            continue;
        }
        const double ak = m_pdEntryVal[e];
        if (!colLive(*this, k) || std::fabs(ak) <= z) continue;
        m_piAuxBuf[termNum] = k;
        m_pdAuxBuf[termNum] = -ak / a;
        ++termNum;
    }
    deleteVariable(j, m_piVarHd[j], ratio, termNum, m_piAuxBuf, m_pdAuxBuf);
    for (int t = 0; t < termNum; ++t) m_piAuxBuf[t] = -1;
}

// A free continuous column without cost: when a single row stops it in one direction, moving it
// that way until the row is tight loses nothing, so the row may be stated as an equation. An
// integer column moves in whole steps and may pass the point where the row is tight (-3 x = 1.5
// has no integral solution while -3 x >= -1.5 has many): its row keeps its sides.
void CLP::fixFreeVariable(int j) {
    if (!isVarDeletable(j) || isInt(*this, j)) return;
    const double z = m_dZeroTol;
    int upLocks = 0, downLocks = 0, upRow = -1, downRow = -1;
    double upA = 0.0, downA = 0.0;
    for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e]) {
        const int i = m_piEntryRow[e];
        const double a = m_pdEntryVal[e];
        if (!rowLive(*this, i) || std::fabs(a) <= z) continue;
        const bool hl = hasLhs(*this, i), hr = hasRhs(*this, i);
        if ((hr && a > 0) || (hl && a < 0)) {
            ++upLocks;
            upRow = i;
            upA = a;
        }
        if ((hr && a < 0) || (hl && a > 0)) {
            ++downLocks;
            downRow = i;
            downA = a;
        }
    }
    int r = -1;
    bool leftSide = false; // the lock is the row's left side
    if (upLocks == 1) {
        r = upRow;
        leftSide = upA < 0;
    } else if (upLocks >= 2 && downLocks == 1) {
        r = downRow;
        leftSide = downA > 0;
    }
    if (r < 0 || (m_puCtrType[r] & CTR_EQUATION) || !isCtrModifyable(r)) return;
    if (leftSide) setCtrBounds(r, m_pdCtrSide[2 * r], m_pdCtrSide[2 * r]);
    else setCtrBounds(r, m_pdCtrSide[2 * r + 1], m_pdCtrSide[2 * r + 1]);
}
