// Unit equations inside other rows. An equation with coefficients +-1 (a packing or unit row,
// sum s_c x_c = e) whose columns all occur in another row l may be subtracted from l any number
// of times without changing the points of the problem. Subtracting t times, with t the value of
// s_c a_(l,c) shared by most of those columns, turns their coefficients in l into 0 and makes the
// row sparser: with x1 + x2 + x3 = 1, the row 3x1 + 3x2 + 3x3 + 2y <= 5 becomes 2y <= 2.
// Rows for which isCtrModifyable fails (special ordered sets) are never rewritten: a member whose
// coefficient became 0 would leave its set.
//
// Work arrays:
//   m_piAuxBuf[0 .. rows)       one counter per row: columns of the equation the row holds
//   m_pdColWork[0 .. columns)   the coefficient (+-1) of each column of the equation, 0 elsewhere
//   m_pdAuxBuf[0 .. k)          the values s_c a_(l,c) of one row, sorted
// All are left cleared (the counters and the coefficients 0).
#include <algorithm>
#include <cmath>

#include "cmip.h"
#include "prepUtil.h"
#include "workViews.h"

using namespace zorva::prep;

namespace {

constexpr double UNIT_TOL = 1e-9;      // an equation's coefficients are +-1 within this
constexpr double SPLIT_COEFF = 0.5;    // entries of at most this size are not counted
constexpr double BIG_COEFF = 1.5;      // a changed coefficient above this ends the unit kinds
constexpr double ZERO_SHARE = 0.1;     // a result below this share of the row tolerance is 0

} // namespace

int CMIP::seekIncludedInvKnapsacks() {
    const int m = m_iRowNum, n = m_iColNum;
    if (m == 0 || n == 0) return 0;
    const zorva::WorkBorrow counters("m_piAuxBuf", m_piAuxBuf, m, "CMIP::seekIncludedInvKnapsacks");
    const zorva::WorkBorrow signs("m_pdColWork", m_pdColWork, n, "CMIP::seekIncludedInvKnapsacks");
    const zorva::WorkBorrow values("m_pdAuxBuf", m_pdAuxBuf, n, "CMIP::seekIncludedInvKnapsacks");
    int* cnt = m_piAuxBuf;
    double* sgn = m_pdColWork;
    double* val = m_pdAuxBuf;
    std::fill(cnt, cnt + m, 0);
    std::fill(sgn, sgn + n, 0.0);
    const double z = m_dZeroTol;
    int changed = 0;
    for (int j = 0; j < m; ++j) {
        const unsigned int tj = m_puCtrType[j];
        if (!rowLive(*this, j) || !(tj & CTR_EQUATION) || !(tj & (CTR_PACKING | CTR_UNIT_COEFF))) continue;
        // The equation's columns and their coefficients; every counted one must be +-1.
        int k = 0;
        bool unit = true;
        for (int e = m_piRowFirst[j]; e >= 0; e = m_piRowNext[e]) {
            const int c = m_piEntryCol[e];
            const double a = m_pdEntryVal[e];
            if (!colLive(*this, c) || std::fabs(a) <= SPLIT_COEFF) continue;
            if (std::fabs(std::fabs(a) - 1.0) > UNIT_TOL) unit = false;
            sgn[c] = a > 0 ? 1.0 : -1.0;
            ++k;
        }
        if (unit && k > 1) {
            for (int e = m_piRowFirst[j]; e >= 0; e = m_piRowNext[e]) {
                const int c = m_piEntryCol[e];
                if (sgn[c] == 0.0) continue;
                for (int f = m_piColFirst[c]; f >= 0; f = m_piColNext[f]) {
                    const int r = m_piEntryRow[f];
                    if (r != j && rowLive(*this, r)) ++cnt[r];
                }
            }
            const double side = m_pdCtrSide[2 * j + 1];
            for (int e = m_piRowFirst[j]; e >= 0; e = m_piRowNext[e]) {
                const int c = m_piEntryCol[e];
                if (sgn[c] == 0.0) continue;
                for (int f = m_piColFirst[c]; f >= 0; f = m_piColNext[f]) {
                    const int l = m_piEntryRow[f];
                    if (cnt[l] == 0) continue;
                    const bool holdsAll = cnt[l] == k;
                    cnt[l] = 0;
                    if (!holdsAll || !isCtrModifyable(l)) continue;
                    // The values s_c a_(l,c) over the equation's columns, and the largest group.
                    int nv = 0;
                    for (int g = m_piRowFirst[l]; g >= 0; g = m_piRowNext[g])
                        if (sgn[m_piEntryCol[g]] != 0.0) val[nv++] = sgn[m_piEntryCol[g]] * m_pdEntryVal[g];
                    std::sort(val, val + nv);
                    double t = 0.0;
                    int bestLen = 0;
                    for (int s = 0; s < nv;) {
                        int u = s + 1;
                        while (u < nv && val[u] - val[u - 1] < z) ++u;
                        if (u - s > bestLen) {
                            bestLen = u - s;
                            t = val[s];
                        }
                        s = u;
                    }
                    if (std::fabs(t) <= z) continue;
                    bool big = false;
                    for (int g = m_piRowFirst[l]; g >= 0; g = m_piRowNext[g]) {
                        const double s = sgn[m_piEntryCol[g]];
                        if (s == 0.0) continue;
                        double a = m_pdEntryVal[g] - s * t;
                        if (std::fabs(a) < ZERO_SHARE * m_dCtrTol) a = 0.0;
                        m_pdEntryVal[g] = a;
                        if (std::fabs(a) > BIG_COEFF) big = true;
                    }
                    const double lhs = hasLhs(*this, l) ? m_pdCtrSide[2 * l] - t * side : -INF;
                    const double rhs = hasRhs(*this, l) ? m_pdCtrSide[2 * l + 1] - t * side : INF;
                    setCtrBounds(l, lhs, rhs);
                    if (big) m_puCtrType[l] &= ~(CTR_PACKING | CTR_UNIT_COEFF);
                    ++changed;
                }
            }
        }
        for (int e = m_piRowFirst[j]; e >= 0; e = m_piRowNext[e]) sgn[m_piEntryCol[e]] = 0.0;
    }
    return changed;
}
