// Monotone columns: a column that no row keeps from moving down (no down-lock) is better off at
// the largest value from which every one of its rows holds whatever the other columns do, as long
// as its cost does not pull it down; symmetrically for a column without up-locks.
//
// For a column without down-locks every row of it reads sum a'x >= b' with a'_j < 0, so the rows
// hold for every x_j up to c = min over the rows of (b' - min activity of the others) / a'_j.
// Any point with x_j below c stays feasible when x_j rises to c, and with a cost >= 0 (internal
// maximisation) it is no worse: the lower bound becomes min(c, up). A column of a special ordered
// set is left alone (a raised lower bound makes it nonzero), and so is a norm-cone column.
//
// Work arrays: none.
#include <algorithm>
#include <cmath>

#include "cmip.h"
#include "prepUtil.h"

using namespace zorva::prep;

namespace {

constexpr int MONOTONE_MAX_ENTRIES = 8; // columns with fewer entries are looked at
constexpr double NO_CANDIDATE = 1e20;

// The bound the rows of column j allow it to reach without help of the other columns: raise
// (no down-lock) gives the largest value up to which all rows hold, else the smallest from which
// they hold. False when a row cannot bound it (a needed bound is absent, the row binds in the
// other direction, or the column would not move).
bool monotoneBound(const CMIP& m, int j, bool raise, double& best) {
    const double inf = m.m_dVarInf;
    const double z = m.m_dZeroTol;
    const double lo = m.loBoundOf(j), up = m.upBoundOf(j);
    if (raise ? !(up < inf) : !(lo > -inf)) return false;
    best = raise ? NO_CANDIDATE : -NO_CANDIDATE;
    bool found = false;
    for (int e = m.m_piColFirst[j]; e >= 0; e = m.m_piColNext[e]) {
        const int r = m.m_piEntryRow[e];
        if (!rowLive(m, r)) continue;
        // The row as sum a'x >= b'.
        double sign, b;
        if (hasLhs(m, r) && hasRhs(m, r)) return false;
        if (hasRhs(m, r)) {
            sign = -1.0;
            b = -m.m_pdCtrSide[2 * r + 1];
        } else if (hasLhs(m, r)) {
            sign = 1.0;
            b = m.m_pdCtrSide[2 * r];
        } else {
            continue; // a free row binds nothing
        }
        const double aj = sign * m.m_pdEntryVal[e];
        if (raise ? !(aj < -z) : !(aj > z)) return false;
        // Smallest activity of the whole row: a' > 0 at the lower bound, else at the upper.
        double minAct = 0.0;
        for (int f = m.m_piRowFirst[r]; f >= 0; f = m.m_piRowNext[f]) {
            const int k = m.m_piEntryCol[f];
            if (!colLive(m, k)) continue;
            const double a = sign * m.m_pdEntryVal[f];
            if (a > 0.0) {
                const double l = m.loBoundOf(k);
                if (!(l > -inf)) return false;
                minAct += a * l;
            } else if (a < 0.0) {
                const double u = m.upBoundOf(k);
                if (!(u < inf)) return false;
                minAct += a * u;
            }
        }
        double c = (b - minAct) / aj + (raise ? up : lo);
        if (isInt(m, j)) c = raise ? std::floor(c + m.m_dVarTol) : std::ceil(c - m.m_dVarTol);
        found = true;
        if (raise) {
            best = std::min(best, c);
            if (best < lo + m.m_dVarTol) return false;
        } else {
            best = std::max(best, c);
            if (best > up - m.m_dVarTol) return false;
        }
    }
    if (!found) return false;
    // A column whose rows allow its whole range goes to the bound itself.
    best = raise ? std::min(best, up) : std::max(best, lo);
    return true;
}

} // namespace

int CMIP::processMonotoneVars() {
    int moved = 0;
    const double z = m_dZeroTol;
    for (int j = 0; j < m_iColNum; ++j) {
        const unsigned int t = m_puVarType[j];
        if (!(t & (VAR_NO_UP_LOCK | VAR_NO_DOWN_LOCK)) || (t & VAR_BINARY) || !colLive(*this, j)) continue;
        if (m_piColLen[j] >= MONOTONE_MAX_ENTRIES || !isVarDeletable(j)) continue;
        const bool raise = (t & VAR_NO_DOWN_LOCK) != 0;
        // A raised lower bound keeps every optimum only when the cost does not prefer lower values.
        const double c = m_pdCost[j];
        if (raise ? c < -z : c > z) continue;
        double best;
        if (!monotoneBound(*this, j, raise, best)) continue;
        if (raise) setVarLoBound(j, best);
        else setVarUpBound(j, best);
        ++moved;
    }
    return moved;
}
