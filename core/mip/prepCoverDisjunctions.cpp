// Cover disjunctions. A short all-integer row with one side, read as sum a'x <= b', misses its
// side at the point where every column sits at the bound that maximises its term by the deficit
// -s0 = maxAct' - b'. A column whose single unit step away from that bound covers the deficit
// (|a'| + s0 > -tol) is big. When the other columns together cannot cover it, the row holds at an
// integer point exactly when some big column has moved at least one unit, so it is rewritten
// sum over big (up - x) [a' > 0] + sum over big (x - lo) [a' < 0] >= 1 and the other coefficients
// become 0: 4x + 3y + z <= 5 over binaries becomes x + y <= 1.
//
// A row that always holds (no deficit, s0 >= -tol) is left as it is: there every column counts
// as big and the disjunction would cut off points of the row (x + 3u <= 11 with x in [0, 5],
// u in [0, 2] holds at (5, 2), which x + u <= 6 excludes). Rows of special ordered sets are not
// rewritten (isCtrModifyable).
//
// Work arrays: none.
#include <cmath>

#include "cmip.h"
#include "prepUtil.h"

using namespace zorva::prep;

namespace {

constexpr int COVER_MAX_ENTRIES = 10; // rows with fewer entries are looked at
constexpr int PACKING_BIG_COLUMNS = 2;

} // namespace

int CMIP::coverDisjunctions() {
    int zeroed = 0;
    const double zt = m_dZeroTol, t = m_dCtrTol, inf = m_dVarInf;
    const unsigned int wanted = CTR_ALL_INT | CTR_DIFF_COEFF;
    for (int i = 0; i < m_iRowNum; ++i) {
        if (!rowLive(*this, i) || (m_puCtrType[i] & wanted) != wanted || m_piRowLen[i] >= COVER_MAX_ENTRIES) continue;
        if (!isCtrModifyable(i)) continue;
        double sign, b;
        if (!oneSidedAsLe(*this, i, sign, b)) continue;
        // The deficit s0 = b' - maxAct'; every column needs finite integral bounds.
        double maxAct = 0.0;
        bool ok = true;
        for (int e = m_piRowFirst[i]; e >= 0 && ok; e = m_piRowNext[e]) {
            const int k = m_piEntryCol[e];
            if (!colLive(*this, k)) continue;
            const double lo = loBoundOf(k), up = upBoundOf(k);
            ok = isInt(*this, k) && lo > -inf && up < inf && integralWithin(lo, m_dVarTol) && integralWithin(up, m_dVarTol);
            const double a = sign * m_pdEntryVal[e];
            if (ok) maxAct += a > zt ? a * up : a * lo;
        }
        if (!ok) continue;
        const double s0 = b - maxAct;
        if (s0 >= -t) continue; // the row always holds
        double s = s0;
        int big = 0;
        bool allBinary = true;
        for (int e = m_piRowFirst[i]; e >= 0 && ok; e = m_piRowNext[e]) {
            const int k = m_piEntryCol[e];
            if (!colLive(*this, k)) continue;
            const double a = std::fabs(m_pdEntryVal[e]);
            if (a + s0 > -t) {
                ++big;
                if (!isBin(*this, k)) allBinary = false;
            } else {
                s += a * (upBoundOf(k) - loBoundOf(k));
                ok = s <= -t;
            }
        }
        if (!ok || big == 0) continue;
        double rhs = -1.0;
        for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
            const int k = m_piEntryCol[e];
            if (!colLive(*this, k)) continue;
            const double a = sign * m_pdEntryVal[e];
            if (std::fabs(a) + s0 > -t) {
                if (a > zt) {
                    m_pdEntryVal[e] = 1.0;
                    rhs += upBoundOf(k);
                } else {
                    m_pdEntryVal[e] = -1.0;
                    rhs -= loBoundOf(k);
                }
            } else {
                m_pdEntryVal[e] = 0.0;
                ++zeroed;
            }
        }
        // The new kind first, then the sides, which set the side bits to agree with them.
        unsigned int kind = CTR_ALL_INT | CTR_INT_DATA;
        if (allBinary) {
            kind |= CTR_UNIT_COEFF;
            if (big == PACKING_BIG_COLUMNS) kind |= CTR_PACKING;
        }
        m_puCtrType[i] = (m_puCtrType[i] & CTR_REWRITE_KEEP) | kind;
        setCtrBounds(i, -INF, rhs);
    }
    return zeroed;
}
