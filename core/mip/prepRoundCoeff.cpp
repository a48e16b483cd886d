// Coefficient rounding of short all-integer rows with one side.
//
// The row is brought to sum a_k y_k <= b over y_k = x_k - lo_k >= 0 (integer, since lo_k is).
// With m the smallest |a_k| and q = floor(b/m), the row sum floor(a_k/m) y_k <= q holds at every
// integer point of the old one (m floor(a_k/m) <= a_k); when moreover a_k <= floor(a_k/m) b/q for
// every k, the old row follows from the new one, so the two have the same integer points and the
// new row, with smaller coefficients, is the tighter relaxation. 3x + 5y <= 5 becomes x + y <= 1.
//
// Work arrays: none.
#include <algorithm>
#include <cmath>

#include "cmip.h"
#include "prepUtil.h"

using namespace zorva::prep;

namespace {

constexpr int ROUND_MAX_ENTRIES = 20; // rows with fewer entries are looked at
constexpr double BIG_COEFF = 1.5;     // every |a| must exceed this (an integral a of at least 2)
constexpr double HALF = 0.5;

} // namespace

int CMIP::roundToMakeStronger() {
    int rewritten = 0;
    const double z = m_dZeroTol;
    for (int i = 0; i < m_iRowNum; ++i) {
        if (!rowLive(*this, i) || !integralRow(*this, i) || m_piRowLen[i] >= ROUND_MAX_ENTRIES) continue;
        if (!isCtrModifyable(i)) continue;
        double sign, b;
        if (!oneSidedAsLe(*this, i, sign, b)) continue;
        // The form sum a_k y_k <= b and the smallest |a_k|.
        double minAbs = INF;
        bool ok = true;
        for (int e = m_piRowFirst[i]; e >= 0 && ok; e = m_piRowNext[e]) {
            const int k = m_piEntryCol[e];
            if (!colLive(*this, k)) continue;
            const double a = sign * m_pdEntryVal[e];
            const double lo = loBoundOf(k);
            ok = isInt(*this, k) && hasLo(*this, k) && integralWithin(lo, m_dVarTol) && std::fabs(a) >= BIG_COEFF;
            if (!ok) break;
            b -= a * lo;
            minAbs = std::min(minAbs, std::fabs(a));
        }
        if (!ok || !(minAbs > BIG_COEFF) || minAbs >= INF) continue;
        const double q = std::floor(b / minAbs + z);
        if (!(std::fabs(q) > HALF)) continue;
        const double unit = b / q;
        for (int e = m_piRowFirst[i]; e >= 0 && ok; e = m_piRowNext[e]) {
            if (!colLive(*this, m_piEntryCol[e])) continue;
            const double a = sign * m_pdEntryVal[e];
            ok = a - std::floor(a / minAbs + z) * unit <= z;
        }
        if (!ok) continue;
        // The new row, always with a right side.
        double rhs = q;
        for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
            const int k = m_piEntryCol[e];
            if (!colLive(*this, k)) continue;
            const double a = std::floor(sign * m_pdEntryVal[e] / minAbs + z);
            m_pdEntryVal[e] = a;
            rhs += a * loBoundOf(k);
        }
        setCtrBounds(i, -INF, rhs);
        classifyCtr(i);
        ++rewritten;
    }
    return rewritten;
}
