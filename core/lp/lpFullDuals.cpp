// Row duals and reduced costs of the caller's problem after a preprocessed solve.
//
// The simplex solves the reduced problem, whose duals belong to its own lines: rows that
// preprocessing removed have none, and a bound tightened from a row takes the dual that belongs to
// that row. The postsolved point x of the caller's problem is optimal, so duals y that prove it
// exist: with d = c - A^T y (maximisation sense), y_i may be non-zero only on rows that x holds at a
// side (y_i >= 0 at the right side, <= 0 at the left side, free when both sides are reached), and
// d_j must be 0 for a column strictly inside its bounds, >= 0 at its upper bound, <= 0 at its
// lower bound and free when both are reached. These conditions form a small LP over the rows held
// at a side (one column per such row, one row per column of the problem); any feasible point of it
// gives the duals, which satisfy complementarity by construction.
//
// Which lines count as held at a side is decided with the feasibility tolerances relative to the
// size of the side. The postsolved point may miss a side or the exact optimum by rounding, so that
// the conditions have no exact solution: the LP is then solved again with a free violation of each
// condition at a unit cost, and its duals are taken when no condition needs more than a rounding
// share of its cost, also with a wider margin for "held". On badly scaled problems that LP may
// itself be out of reach: the kept problem is then solved without preprocessing, whose optimal
// duals prove any optimal point, the postsolved one included. Only when that fails too are the
// duals of the reduced problem reported.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>

#include "lp.h"
#include "prepStack.h"

namespace {

// Margins on the feasibility tolerances for counting a line as held at a side: the first try, and
// the wider second one for points that miss a side by a little more than the tolerance.
constexpr double HELD_MARGIN = 1.0;
constexpr double HELD_WIDE_MARGIN = 100.0;
// Largest violation of a condition that the relaxed LP may leave, relative to the size of the
// column's cost: well below the dual feasibility tolerance.
constexpr double RELAXED_SHARE = 1e-7;

// Sides of one line at the point: which of its finite sides it reaches.
struct Reach {
    bool lower = false;
    bool upper = false;
};

Reach reachOf(double v, bool hasLo, double lo, bool hasUp, double up, double tol) {
    Reach r;
    r.lower = hasLo && v <= lo + tol * std::fmax(1.0, std::fabs(lo));
    r.upper = hasUp && v >= up - tol * std::fmax(1.0, std::fabs(up));
    return r;
}

} // namespace

std::unique_ptr<COriginalLP> CLP::copyOriginal() const {
    std::unique_ptr<COriginalLP> o;
    try {
        o.reset(new COriginalLP());
        const int m = m_iRowNum, n = m_iColNum;
        o->m_iRowNum = m;
        o->m_iColNum = n;
        o->m_viColStart.assign(static_cast<size_t>(n) + 1, 0);
        o->m_viRow.reserve(static_cast<size_t>(m_iEntryNum));
        o->m_vdVal.reserve(static_cast<size_t>(m_iEntryNum));
        o->m_vdCost.resize(static_cast<size_t>(n));
        o->m_vdLo.resize(static_cast<size_t>(n));
        o->m_vdUp.resize(static_cast<size_t>(n));
        o->m_vcHasLo.resize(static_cast<size_t>(n));
        o->m_vcHasUp.resize(static_cast<size_t>(n));
        o->m_viColHd.assign(m_piVarHd, m_piVarHd + n);
        for (int j = 0; j < n; ++j) {
            for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e]) {
                o->m_viRow.push_back(m_piEntryRow[e]);
                o->m_vdVal.push_back(m_pdEntryVal[e]);
            }
            o->m_viColStart[static_cast<size_t>(j) + 1] = static_cast<int>(o->m_viRow.size());
            o->m_vdCost[j] = m_pdCost[j] * m_dObjMult;
            o->m_vcHasLo[j] = (m_puVarType[j] & VAR_HAS_LB) != 0;
            o->m_vcHasUp[j] = (m_puVarType[j] & VAR_HAS_UB) != 0;
            o->m_vdLo[j] = m_pdVarBd[2 * j];
            o->m_vdUp[j] = m_pdVarBd[2 * j + 1];
        }
        o->m_vdLhs.resize(static_cast<size_t>(m));
        o->m_vdRhs.resize(static_cast<size_t>(m));
        o->m_vcHasLhs.resize(static_cast<size_t>(m));
        o->m_vcHasRhs.resize(static_cast<size_t>(m));
        o->m_viRowHd.assign(m_piCtrHd, m_piCtrHd + m);
        for (int i = 0; i < m; ++i) {
            o->m_vcHasLhs[i] = (m_puCtrType[i] & CTR_HAS_LHS) != 0;
            o->m_vcHasRhs[i] = (m_puCtrType[i] & CTR_HAS_RHS) != 0;
            o->m_vdLhs[i] = m_pdCtrSide[2 * i];
            o->m_vdRhs[i] = m_pdCtrSide[2 * i + 1];
        }
    } catch (const std::bad_alloc&) {
        // Without the copy the solve goes on; the duals are then those of the reduced problem.
        o.reset();
    }
    return o;
}

void CLP::forgetOriginal() {
    m_pOrigLP.reset();
    m_iFullDualState = FULL_DUALS_FAILED;
}

bool CLP::hasFullDuals() {
    if (m_iFullDualState == FULL_DUALS_READY) return true;
    if (m_iFullDualState == FULL_DUALS_FAILED) return false;
    if (m_pOrigLP == nullptr || !(m_uState & STATE_OPTIMAL) || !(m_uPrepFlags & PREP_ON) ||
        (m_uGenFlags & (GEN_ROWS | GEN_COLUMNS)) || m_pdBasicVal == nullptr || m_iRowNum != m_iBaseRowNum ||
        m_iColNum != m_iBaseColNum)
        return false;
    bool ok = false;
    try {
        ok = computeFullDuals();
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    m_iFullDualState = ok ? FULL_DUALS_READY : FULL_DUALS_FAILED;
    return ok;
}

bool CLP::computeFullDuals() {
    const COriginalLP& o = *m_pOrigLP;
    const int m = o.m_iRowNum, n = o.m_iColNum;
    // The postsolved point, current columns first and then the removed ones, with their handles
    // behind in m_piVarHd; it is put into the caller's column order through the handles.
    long long room = static_cast<long long>(m_iMaxColNum) + m_iUserColNum + 1;
    if (m_pPrepStack != nullptr) room += m_pPrepStack->m_iIndexOffset;
    std::vector<double> point(static_cast<size_t>(room), 0.0);
    const int count = getPrimeSolution(m_pdBasicVal, point.data());
    if (count != n) return false;
    std::unordered_map<int, int> index;
    index.reserve(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j)
        if (!index.emplace(o.m_viColHd[j], j).second) return false;
    std::vector<double> x(static_cast<size_t>(n), 0.0);
    std::vector<int> orderOf(static_cast<size_t>(n), -1); // original column of each solution place
    std::vector<char> seen(static_cast<size_t>(n), 0);
    for (int k = 0; k < n; ++k) {
        const auto it = index.find(m_piVarHd[k]);
        if (it == index.end() || seen[it->second]) return false;
        seen[it->second] = 1;
        x[it->second] = point[k];
        orderOf[k] = it->second;
    }
    // The tries, from the cheapest: the exact conditions, the relaxed ones, the relaxed ones with
    // a wider margin for "held", and a solve of the whole problem.
    std::vector<double> y(static_cast<size_t>(m), 0.0);
    const bool found = heldRowDuals(x, HELD_MARGIN, false, y) || heldRowDuals(x, HELD_MARGIN, true, y) ||
                       heldRowDuals(x, HELD_WIDE_MARGIN, true, y) || wholeProblemDuals(y);
    if (!found) return false;
    m_vdFullRowDual.swap(y);
    m_vdFullRedCost.assign(static_cast<size_t>(n), 0.0);
    m_viFullRowHd = o.m_viRowHd;
    for (int k = 0; k < n; ++k) {
        const int j = orderOf[k];
        double d = o.m_vdCost[j];
        for (int t = o.m_viColStart[j]; t < o.m_viColStart[j + 1]; ++t) d -= o.m_vdVal[t] * m_vdFullRowDual[o.m_viRow[t]];
        m_vdFullRedCost[k] = d;
    }
    return true;
}

// The duals from the rows the point x holds at a side (see the top of this file); y is by row of
// the kept problem.
bool CLP::heldRowDuals(const std::vector<double>& x, double margin, bool relaxed, std::vector<double>& y) {
    const COriginalLP& o = *m_pOrigLP;
    const int m = o.m_iRowNum, n = o.m_iColNum;
    std::vector<double> act(static_cast<size_t>(m), 0.0);
    for (int j = 0; j < n; ++j)
        for (int t = o.m_viColStart[j]; t < o.m_viColStart[j + 1]; ++t) act[o.m_viRow[t]] += o.m_vdVal[t] * x[j];

    // Rows held at a side become the columns of the dual LP.
    const double rowTol = margin * m_dCtrTol, colTol = margin * m_dVarTol;
    std::vector<int> auxCol(static_cast<size_t>(m), -1);
    int held = 0;
    std::vector<Reach> rowReach(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) {
        rowReach[i] = reachOf(act[i], o.m_vcHasLhs[i], o.m_vdLhs[i], o.m_vcHasRhs[i], o.m_vdRhs[i], rowTol);
        if (rowReach[i].lower || rowReach[i].upper) auxCol[i] = held++;
    }
    // One row of the dual LP per column that is not free of sign conditions: sum a_ij y_i against
    // c_j, an equation for a column inside its bounds, <= c_j at its upper bound, >= c_j at its lower.
    int auxRows = 0;
    long long auxEntries = 0;
    std::vector<Reach> colReach(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
        colReach[j] = reachOf(x[j], o.m_vcHasLo[j], o.m_vdLo[j], o.m_vcHasUp[j], o.m_vdUp[j], colTol);
        if (colReach[j].lower && colReach[j].upper) continue;
        int len = 0;
        for (int t = o.m_viColStart[j]; t < o.m_viColStart[j + 1]; ++t)
            if (auxCol[o.m_viRow[t]] >= 0) ++len;
        const double c = o.m_vdCost[j];
        if (len == 0) {
            // No held row meets the column: its reduced cost is its cost, which must have the sign
            // its position allows.
            const double slack = relaxed ? RELAXED_SHARE * std::fmax(1.0, std::fabs(c)) : 0.0;
            const double tol = m_dRedCostTol + slack;
            const bool fits = colReach[j].upper ? c >= -tol : (colReach[j].lower ? c <= tol : std::fabs(c) <= tol);
            if (!fits) return false;
            continue;
        }
        ++auxRows;
        auxEntries += len;
    }
    if (auxEntries > static_cast<long long>(INT32_MAX)) return false;

    if (held > 0 && auxRows > 0) {
        CLP aux("duals");
        aux.beSilent(true);
        aux.preprocOff();
        // Relaxed: two violation columns per row (above and below), at a unit cost each.
        const int extra = relaxed ? 2 * auxRows : 0;
        aux.openMatrix(auxRows, held + extra, static_cast<int>(auxEntries) + extra, false, false, 0, 0, 0);
        for (int i = 0; i < m; ++i) {
            if (auxCol[i] < 0) continue;
            const double lo = rowReach[i].lower ? -VAR_INF : 0.0;
            const double up = rowReach[i].upper ? VAR_INF : 0.0;
            aux.addVar(auxCol[i], 0, 0.0, lo, up);
        }
        int r = 0;
        std::vector<int> auxColumnOf(static_cast<size_t>(auxRows), -1);
        for (int j = 0; j < n; ++j) {
            if (colReach[j].lower && colReach[j].upper) continue;
            bool any = false;
            for (int t = o.m_viColStart[j]; t < o.m_viColStart[j + 1] && !any; ++t) any = auxCol[o.m_viRow[t]] >= 0;
            if (!any) continue;
            const double c = o.m_vdCost[j];
            const double lhs = colReach[j].upper ? -INF : c;
            const double rhs = colReach[j].lower ? INF : c;
            auxColumnOf[r] = j;
            aux.addCtr(r, 0, lhs, rhs);
            if (relaxed) {
                const int below = aux.addVar(held + 2 * r, 0, 1.0, 0.0, VAR_INF);
                const int above = aux.addVar(held + 2 * r + 1, 0, 1.0, 0.0, VAR_INF);
                aux.addEntry(1.0, r, below);
                aux.addEntry(-1.0, r, above);
            }
            for (int t = o.m_viColStart[j]; t < o.m_viColStart[j + 1]; ++t) {
                const int q = auxCol[o.m_viRow[t]];
                if (q >= 0) aux.addEntry(o.m_vdVal[t], r, q);
            }
            ++r;
        }
        try {
            aux.closeMatrix();
            aux.optimize(0, 0.0, nullptr);
        } catch (CException* e) {
            delete e;
            return false;
        }
        if (!(aux.m_uState & STATE_OPTIMAL)) return false;
        double* v = nullptr;
        int* hd = nullptr;
        const int got = aux.getSolution(v, hd);
        if (got != held + extra) return false;
        // The handles of the dual LP's columns are their indices: the held rows first, then the
        // violations of the conditions by condition.
        std::vector<double> byCol(static_cast<size_t>(got), 0.0);
        for (int q = 0; q < got; ++q) {
            if (hd[q] < 0 || hd[q] >= got) return false;
            byCol[hd[q]] = v[q];
        }
        for (int t = held; t < got; ++t) {
            const double c = o.m_vdCost[auxColumnOf[(t - held) / 2]];
            if (byCol[t] > RELAXED_SHARE * std::fmax(1.0, std::fabs(c))) return false;
        }
        for (int i = 0; i < m; ++i)
            if (auxCol[i] >= 0) y[i] = byCol[auxCol[i]];
    }
    return true;
}

// The duals of a solve of the kept problem without preprocessing: an optimal dual solution, which
// proves any primal optimum optimal, the postsolved point included. The last resort when the
// conditions at the point cannot be solved (badly scaled problems).
bool CLP::wholeProblemDuals(std::vector<double>& y) {
    const COriginalLP& o = *m_pOrigLP;
    const int m = o.m_iRowNum, n = o.m_iColNum;
    CLP whole("whole");
    whole.beSilent(true);
    whole.preprocOff();
    whole.setObjSense(true);
    whole.openMatrix(m, n, static_cast<int>(o.m_viRow.size()), false, false, 0, 0, 0);
    for (int j = 0; j < n; ++j)
        whole.addVar(j, 0, o.m_vdCost[j], o.m_vcHasLo[j] ? o.m_vdLo[j] : -VAR_INF, o.m_vcHasUp[j] ? o.m_vdUp[j] : VAR_INF);
    for (int i = 0; i < m; ++i)
        whole.addCtr(i, 0, o.m_vcHasLhs[i] ? o.m_vdLhs[i] : -INF, o.m_vcHasRhs[i] ? o.m_vdRhs[i] : INF);
    for (int j = 0; j < n; ++j)
        for (int t = o.m_viColStart[j]; t < o.m_viColStart[j + 1]; ++t) whole.addEntry(o.m_vdVal[t], o.m_viRow[t], j);
    try {
        whole.closeMatrix();
        whole.optimize(0, 0.0, nullptr);
    } catch (CException* e) {
        delete e;
        return false;
    }
    if (!(whole.m_uState & STATE_OPTIMAL)) return false;
    double* v = nullptr;
    int* hd = nullptr;
    const int got = whole.getShadowPrices(v, hd);
    if (got != m) return false;
    for (int i = 0; i < m; ++i) {
        if (hd[i] < 0 || hd[i] >= m) return false;
        y[hd[i]] = v[i];
    }
    return true;
}
