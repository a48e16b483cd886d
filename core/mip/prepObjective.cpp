// Bounds against the record. Only points whose objective reaches T = r + m_dObjDelta can improve
// the record value r. With U the largest objective the bounds allow, a column with cost c > 0
// that sits at its lower bound leaves at most U - (up - lo) c; when that stays below T the column
// must lie at or above up - (U - target)/c, and symmetrically for c < 0. The target is r itself,
// or ceil(r + m_dObjDelta) when the objective takes only integral values (m_bIntObj), which is
// recomputed from the costs first: the costs may have changed since the last classification (a
// restart multiplies them back by the divisor of the objective grid).
//
// The sums count absent bounds as flags, never as numbers: a column whose own term is the one
// infinite term of U is bounded by the rest of the sum, every other column only when U is finite.
// Where every column is treated (at the root, or with root bounds kept), a moved bound is carried
// through the short rows of its column (propagateVarBound), and the finite part of U falls by what
// the bounds so moved take from it; a bound that becomes finite there leaves its term counted as
// infinite, which only weakens later steps.
//
// Work arrays: none.
#include <algorithm>
#include <cmath>

#include "cmip.h"
#include "prepUtil.h"

using namespace zorva::prep;

namespace {

constexpr double MIN_COST = 0.01; // columns with a cost of at most this size are left alone

} // namespace

void CMIP::updateIntObj() {
    const double z = m_dZeroTol;
    bool integral = true;
    for (int j = 0; j < m_iColNum && integral; ++j) {
        const double c = m_pdCost[j];
        if (std::fabs(c) <= z) continue;
        integral = isInt(*this, j) && integralWithin(c, z);
    }
    m_bIntObj = integral;
}

void CMIP::preprocessObjective(double r) {
    const int n = m_iColNum;
    const double inf = m_dVarInf;
    updateIntObj();
    const double threshold = r + m_dObjDelta;
    const double target = m_bIntObj ? std::ceil(threshold) : r;
    const bool rootBounds = m_pdRootBd != nullptr;
    const bool everyColumn = rootBounds || m_iCurNode == 0;
    // The bounds the short rows carry a moved bound through: the root bounds when kept, else the
    // LP's own (read there through the bound readers).
    double* bounds = rootBounds ? m_pdRootBd : m_pdVarBd;
    auto lower = [&](int j) { return rootBounds ? m_pdRootBd[2 * j] : loBoundOf(j); };
    auto upper = [&](int j) { return rootBounds ? m_pdRootBd[2 * j + 1] : upBoundOf(j); };
    // The term of column j in U: its cost at the bound the cost prefers (false: that bound is absent).
    auto term = [&](int j, double& t) {
        const double c = m_pdCost[j];
        if (c == 0.0) {
            t = 0.0;
            return true;
        }
        const double b = c > 0 ? upper(j) : lower(j);
        if (!(std::fabs(b) < inf)) return false;
        t = c * b;
        return true;
    };
    double finiteSum = 0.0;
    int infinite = 0;
    // A column without entries still takes part in the objective: norm-cone columns have none in
    // the rows and are never removed.
    auto present = [&](int j) { return colLive(*this, j) || !isVarDeletable(j); };
    for (int j = 0; j < n; ++j) {
        double t;
        if (!present(j)) continue;
        if (term(j, t)) finiteSum += t;
        else ++infinite;
    }
    if (infinite > 1) return;
    for (int j = 0; j < n; ++j) {
        const double c = m_pdCost[j];
        if (!present(j) || std::fabs(c) <= MIN_COST) continue;
        const bool integer = isInt(*this, j);
        if (!everyColumn) {
            const bool treated = integer ? getVarPriority(j) != MIN_PRIORITY : (m_puVarType[j] & VAR_SOS) != 0;
            if (!treated) continue;
        }
        double t;
        const bool own = term(j, t);
        if (!own && infinite != 1) continue;
        if (own && infinite != 0) continue;
        const double others = own ? finiteSum - t : finiteSum; // U without column j
        if (c > 0) {
            const double lo = lower(j);
            // The column at its lower bound reaches the threshold: nothing to gain.
            if (lo > -inf && others + c * lo >= threshold) continue;
            double v = (target - others) / c;
            if (integer) v = std::ceil(v - m_dVarTol);
            bool moved = false;
            if (rootBounds && v > m_pdRootBd[2 * j]) {
                m_pdRootBd[2 * j] = v;
                moved = true;
            }
            if (v > loBoundOf(j) + m_dVarTol) {
                setVarLoBound(j, v);
                moved = true;
            }
            if (everyColumn && moved) propagateVarBound(j, bounds, finiteSum);
        } else {
            const double up = upper(j);
            if (up < inf && others + c * up >= threshold) continue;
            double v = (target - others) / c;
            if (integer) v = std::floor(v + m_dVarTol);
            bool moved = false;
            if (rootBounds && v < m_pdRootBd[2 * j + 1]) {
                m_pdRootBd[2 * j + 1] = v;
                moved = true;
            }
            if (v < upBoundOf(j) - m_dVarTol) {
                setVarUpBound(j, v);
                moved = true;
            }
            if (everyColumn && moved) propagateVarBound(j, bounds, finiteSum);
        }
    }
}
