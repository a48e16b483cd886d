// Rows and columns added to a closed (usually prepared and scaled) problem: cuts and generated
// columns enter in internal units and, where a basis exists, as lines outside the partition with
// their activity or their bound contribution already accounted for; a column without finite bounds
// enters the partition instead, by one primal step from the value 0. Also the scaling of one new
// line, the normalisation of a row made over a stale column set, and the copy of a row.
//
// Work arrays: addNewColumn solves the new column's direction into the pivot scratch m_pdPivVal
// (value positions 0..m+e-1); preprocNewCtr is described at its head. Every row that enters with
// a basis writes its value position p of m_pdUb and, while the row norms are valid, of m_pdNorm
// and m_pdAuxBuf (enterRowOffSides; see workViews.h).
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "except.h"
#include "lp.h"
#include "lu.h"
#include "workViews.h"

namespace {

// Largest magnitude of the exponent chosen for a new line. It keeps the stored exponent far from
// the signed-byte limits and from the value 127, which callers use to ask for a choice.
constexpr int MAX_NEW_LINE_EXP = 64;

// Coefficients whose normalised exponent lies below this are left out of the row exponent choice.
constexpr int MIN_COUNTED_EXP = -16;

int clampExp(int p) { return std::min(std::max(p, -MAX_NEW_LINE_EXP), MAX_NEW_LINE_EXP); }

// A basic line that a column without finite bounds meets on its way from the value 0.
struct Blocker {
    int pos = -1;        // value position of the line, -1 for none
    bool upper = false;  // it becomes tight at its upper bound or right-hand side
    double pivot = 0.0;  // magnitude of its rate
};

// The bound or side that the line at value position q reaches when its value grows (up) or falls;
// false when it has none there (a column held through its bound row never moves). dist is the
// distance to it from the current value, tol the feasibility tolerance of the line.
bool sideAhead(const CLP& lp, int q, bool up, double& dist, double& tol) {
    const double v = lp.m_pdBasicVal[q];
    if (q < lp.m_iBasisSize) {
        const int c = lp.m_piBasicCol[q];
        if (lp.m_piColState[c] < CLP::SHIFT) return false;
        const unsigned int t = lp.m_puVarType[c];
        tol = lp.m_dVarTol;
        if (up) {
            if (!(t & CLP::VAR_HAS_UB) || lp.isVarUbImplied(c)) return false;
            dist = lp.m_pdVarBd[2 * c + 1] - v;
        } else {
            if (!(t & CLP::VAR_HAS_LB) || lp.isVarLbImplied(c)) return false;
            dist = v - lp.m_pdVarBd[2 * c];
        }
        return true;
    }
    const int i = lp.m_piBasicRow[q];
    const unsigned int t = lp.m_puCtrType[i];
    tol = lp.m_dCtrTol;
    if (up) {
        if (!(t & CLP::CTR_HAS_RHS)) return false;
        dist = lp.m_pdCtrSide[2 * i + 1] - v;
    } else {
        if (!(t & CLP::CTR_HAS_LHS)) return false;
        dist = v - lp.m_pdCtrSide[2 * i];
    }
    return true;
}

// Ratio test of a column that moves from 0 by sign (+1 up, -1 down), the value at position q
// changing by -sign * dir[q] per unit (Harris's two passes): the first line to reach its bound or
// side, among near ties the one with the largest rate. Lines already outside their bounds do not
// block; rates at or below pivTol are not pivots.
Blocker primalBlocker(const CLP& lp, const double* dir, double sign, double pivTol) {
    const int me = lp.m_iRowNum + lp.m_iExtraRowNum;
    double f = INFINITY;
    for (int q = 0; q < me; ++q) {
        const double J = -sign * dir[q];
        double dist, tol;
        if (std::fabs(J) <= pivTol || !sideAhead(lp, q, J > 0.0, dist, tol) || dist < -tol) continue;
        f = std::min(f, (std::max(dist, 0.0) + lp.m_dPrimeRatioTol) / std::fabs(J));
    }
    Blocker b;
    for (int q = 0; q < me; ++q) {
        const double J = -sign * dir[q];
        double dist, tol;
        if (std::fabs(J) <= pivTol || !sideAhead(lp, q, J > 0.0, dist, tol) || dist < -tol) continue;
        if (std::max(dist, 0.0) / std::fabs(J) > f || std::fabs(J) <= b.pivot) continue;
        b.pos = q;
        b.upper = J > 0.0;
        b.pivot = std::fabs(J);
    }
    return b;
}

// When no line blocks either way (every moving line is open on the side it moves to, or already
// outside it), the line with the largest rate that has any bound or side becomes tight at the one
// nearer to its value: the partition stays nonsingular, the point may move.
Blocker anyBlocker(const CLP& lp, const double* dir, double pivTol) {
    const int me = lp.m_iRowNum + lp.m_iExtraRowNum;
    Blocker b;
    for (int q = 0; q < me; ++q) {
        const double r = std::fabs(dir[q]);
        if (r <= pivTol || r <= b.pivot) continue;
        double dUp = 0.0, dDown = 0.0, tol;
        const bool up = sideAhead(lp, q, true, dUp, tol), down = sideAhead(lp, q, false, dDown, tol);
        if (!up && !down) continue;
        b.pos = q;
        b.upper = up && (!down || std::fabs(dUp) <= std::fabs(dDown));
        b.pivot = r;
    }
    return b;
}

} // namespace

// The side at which a column without finite bounds is held when it cannot enter the partition:
// the one from which its reduced cost d makes the primal simplex move it (atUpper when d is 0).
static bool freeHeldAtUpper(const CLP& lp, double d, bool atUpper) {
    if (d > lp.m_dRedCostTol) return false;
    if (d < -lp.m_dRedCostTol) return true;
    return atUpper;
}

// Column j (just added at the last tight position, held, not in the sums, its reduced cost set)
// enters the partition at the value 0 plus one primal step: it moves the way its reduced cost
// favours (either way when that is zero) until a basic line reaches a bound or side, and that
// line becomes tight in its place (a row joins the basis rows, a basic column is held). A feasible
// point stays feasible, and the objective moves by the reduced cost times the step: it rises,
// unless the favoured way is open (the LP is unbounded along it) and the column comes in the other
// way. Only when neither way is blocked does a line with any bound or side become tight, and the
// point may move. Returns false, with nothing changed, when no line can take the column in: no
// current factorisation, or no basic line with a bound or side moves with it. Returns true when
// its entry is complete: in the partition, or (when the new partition proves numerically
// singular) held at its marker after all, with the old partition and all values rebuilt.
static bool enterFreeColumn(CLP& lp, int j, bool atUpper) {
    const int k = lp.m_iBasisSize, me = lp.m_iRowNum + lp.m_iExtraRowNum;
    if (lp.m_pLU == nullptr || lp.m_pLU->m_iDim != k) return false;
    double* dir = lp.m_pdPivVal;
    lp.unpackColumnForBasis(j, dir, -1, nullptr);
    lp.computeX(dir, j);
    double maxAbs = 0.0;
    for (int q = 0; q < me; ++q) maxAbs = std::max(maxAbs, std::fabs(dir[q]));
    const double pivTol = std::min(std::max(lp.m_dRelPivTol * maxAbs, lp.m_dAbsPivTol), lp.m_dMaxPivTol);

    const double d = lp.m_pdDual[lp.getColumnPosition(j)];
    Blocker b;
    if (d > lp.m_dRedCostTol || d < -lp.m_dRedCostTol) {
        const double sign = d > 0.0 ? 1.0 : -1.0;
        b = primalBlocker(lp, dir, sign, pivTol);
        // the favoured way is open: the other way keeps the point feasible, and the simplex finds
        // the open way again from the partition
        if (b.pos < 0) b = primalBlocker(lp, dir, -sign, pivTol);
    } else {
        const Blocker up = primalBlocker(lp, dir, 1.0, pivTol), down = primalBlocker(lp, dir, -1.0, pivTol);
        b = up.pos >= 0 && (down.pos < 0 || up.pivot >= down.pivot) ? up : down;
    }
    if (b.pos < 0) b = anyBlocker(lp, dir, pivTol);
    if (b.pos < 0) return false;

    // the partition change; positions and values are then rebuilt with a fresh factorisation
    const int pj = lp.getColumnPosition(j);
    int released; // the line that becomes tight: row i + 1 or column ~c
    if (b.pos >= k) {
        lp.swapNonBasicColumns(k, pj);
        lp.swapNonBasicRows(k, b.pos);
        const int i = lp.m_piBasicRow[k];
        lp.m_piRowState[i] = b.upper ? k + 1 : ~k;
        lp.m_piColState[j] = CLP::SHIFT + k;
        lp.m_iBasisSize = k + 1;
        released = i + 1;
    } else {
        const int c = lp.m_piBasicCol[b.pos];
        lp.m_piBasicCol[b.pos] = j;
        lp.m_piColState[j] = CLP::SHIFT + b.pos;
        lp.m_piBasicCol[pj] = c;
        lp.m_piColState[c] = b.upper ? pj + 1 : ~pj;
        released = ~c;
    }
    lp.m_bRowNormsValid = false;
    lp.m_bColNormsValid = false;
    try {
        lp.updateSolution();
    } catch (CDegenException* ex) {
        // Numerically singular after all: the old partition comes back (after the renumbering the
        // states alone decide it) with the column held at its marker.
        delete ex;
        const int p = lp.getColumnPosition(j);
        lp.m_piColState[j] = freeHeldAtUpper(lp, d, atUpper) ? p + 1 : ~p;
        if (released > 0) {
            lp.m_piRowState[released - 1] = CLP::SHIFT;
            --lp.m_iBasisSize;
        } else {
            lp.m_piColState[~released] = CLP::SHIFT;
        }
        lp.updateSolution();
    }
    return true;
}

// Registers row i (already stored) as a row off its sides at value position p, with the sum of
// the held columns outside the partition and its activity. Columns with a partition position
// (basic, or held through a bound row) contribute through their partition value, exactly as the
// solution routines count them; each such entry is one more entry of the partition columns.
static void enterRowOffSides(CLP& lp, int i, int p) {
    const int k = lp.m_iBasisSize;
    double basicSum = 0.0, heldSum = 0.0;
    for (int t = lp.m_piRowFirst[i]; t >= 0; t = lp.m_piRowNext[t]) {
        const int j = lp.m_piEntryCol[t];
        const double a = lp.m_pdEntryVal[t];
        const int pos = lp.getColumnPosition(j);
        if (pos < k) {
            basicSum += a * lp.m_pdBasicVal[pos];
            ++lp.m_iBasicColEntryNum;
        } else {
            heldSum += a * lp.getHeldBound(j);
        }
    }
    lp.m_piBasicRow[p] = i;
    lp.m_piRowState[i] = CLP::SHIFT + p;
    lp.m_pdNonBasicRowSum[i] = heldSum;
    lp.m_pdBasicVal[p] = heldSum + basicSum;
    // These writes reach into arrays that callers borrow as scratch (see workViews.h): a borrow of
    // position p held across the added row is reported in checks builds.
    {
        const zorva::WorkBorrow held("m_pdUb", lp.m_pdUb + p, 1, "enterRowOffSides");
        lp.m_pdUb[p] = 0.0;
    }
    if (lp.m_bRowNormsValid) {
        const zorva::WorkBorrow normHeld("m_pdNorm", lp.m_pdNorm + p, 1, "enterRowOffSides");
        const zorva::WorkBorrow auxHeld("m_pdAuxBuf", lp.m_pdAuxBuf + p, 1, "enterRowOffSides");
        lp.m_pdNorm[p] = 1.0;
        lp.m_pdAuxBuf[p] = 0.0;
    }
}

int CLP::addNewRow(int hd, unsigned int type, double lhs, double rhs, int nz, double*& val, int*& col, bool scaled,
                   int exp, int nCols, bool enterBasis) {
    requireLineCount(nz, val, col, "CLP::addNewRow");
    const EngineEditScope engine(*this); // the row's own building steps are not a caller's changes
    if (m_iRowNum == m_iMaxRowNum) {
        AuxLineFollower line(*this, val, col);
        incMaxRowNumber();
        line.follow(*this);
    }
    if (nCols > m_iColNum) preprocNewCtr(nCols, lhs, rhs, nz, val, col);
    for (int t = 0; t < nz; ++t) requireColumn(col[t], "CLP::addNewRow"); // before the scaling reads them
    if (!scaled) scaleRow(nz, val, col);
    if (exp == 127) exp = scaleCtr(lhs, rhs, nz, val, col);
    const int p = m_iRowNum + m_iExtraRowNum;
    const int i = safeAddRow(hd, type, lhs, rhs, nz, val, col, true);
    m_pcRowScale[i] = static_cast<signed char>(exp);
    if (enterBasis && m_pRowSimplexMem != nullptr && m_pColSimplexMem != nullptr) enterRowOffSides(*this, i, p);
    return i;
}

// A column is held at the bound atUpper asks for when that bound is finite, else at its other
// bound when that one is finite. A column without any finite bound cannot be held at a value the
// engine can express (a held column sits at its stored bound): it enters the partition at once
// (enterFreeColumn). Only when no basic line can take it in (it meets no row with a side, or
// there is no current factorisation) is it held at the infinite-bound marker on the side its
// reduced cost favours, which the primal simplex prices from there.
int CLP::addNewColumn(int hd, unsigned int type, double cost, double lo, double up, int nz, double*& val, int*& row,
                      bool atUpper, bool scaled, int exp, bool updReducedCost) {
    requireLineCount(nz, val, row, "CLP::addNewColumn");
    const EngineEditScope engine(*this); // the column's own building steps are not a caller's changes
    if (m_iColNum == m_iMaxColNum) {
        AuxLineFollower line(*this, val, row);
        incMaxColumnNumber();
        line.follow(*this);
    }
    for (int t = 0; t < nz; ++t) requireRow(row[t], "CLP::addNewColumn"); // before the scaling reads them
    if (!scaled) scaleColumn(cost, nz, val, row);
    if (exp == 127) exp = scaleVar(cost, lo, up, nz, val, row);
    const int j = safeAddColumn(hd, type, cost, lo, up, nz, val, row, true);
    m_pcColScale[j] = static_cast<signed char>(exp);
    if (m_pRowSimplexMem == nullptr || m_pColSimplexMem == nullptr) return j;

    const unsigned int t = m_puVarType[j];
    bool upper = atUpper;
    if (upper && !(t & VAR_HAS_UB) && (t & VAR_HAS_LB)) upper = false;
    else if (!upper && !(t & VAR_HAS_LB) && (t & VAR_HAS_UB)) upper = true;

    m_piBasicCol[j] = j;
    m_piColState[j] = upper ? j + 1 : ~j;
    const bool noBounds = !(t & (VAR_HAS_LB | VAR_HAS_UB));

    // Entries in tight rows: always counted, so the entry counts stay exact.
    int inTight = 0;
    for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e])
        if (m_piRowState[m_piEntryRow[e]] < SHIFT) ++inTight;
    m_iBasicRowEntryNum += inTight;
    (void)updReducedCost; // the reduced cost is always computed: the dual is never left undefined
    m_pdDual[j] = getReducedCost(j, m_pdCost[j], m_pdDual);
    m_pdUd[j] = 0.0;
    if (m_bColNormsValid) {
        m_pdNorm[j] = 1.0;
        m_pdAuxBuf[j] = 0.0;
    }
    if (noBounds) {
        if (enterFreeColumn(*this, j, atUpper)) return j;
        upper = freeHeldAtUpper(*this, m_pdDual[j], atUpper);
        m_piColState[j] = upper ? j + 1 : ~j;
    }

    // A column held at a nonzero bound moves the sums, and with them the values of the partition
    // columns, the activities of the rows off their sides and the objective: the values follow
    // through the column's direction (solved into the pivot scratch), as after a bound move.
    const double bound = upper ? m_pdVarBd[2 * j + 1] : m_pdVarBd[2 * j];
    if (std::fabs(bound) > m_dZeroTol) {
        incColumnSum(j, bound);
        if (m_pLU != nullptr && m_pLU->m_iDim == m_iBasisSize) {
            double* dir = m_pdPivVal;
            unpackColumnForBasis(j, dir, -1, nullptr);
            computeX(dir, j);
            const int me = m_iRowNum + m_iExtraRowNum;
            for (int q = 0; q < me; ++q) m_pdBasicVal[q] -= bound * dir[q];
            m_dObjVal += m_pdDual[j] * bound;
        }
    }
    return j;
}

// The copy gets its own index as handle; on a problem with a basis it enters as a row off its
// sides, like every other row added after closing.
int CLP::dublicateRow(int i) {
    requireRow(i, "CLP::dublicateRow");
    const EngineEditScope engine(*this); // a copy of a prepared row, in its own units
    const double lhs = m_pdCtrSide[2 * i], rhs = m_pdCtrSide[2 * i + 1];
    const int r = addCtr(m_iRowNum, 0, lhs, rhs);
    m_puCtrType[r] = m_puCtrType[i];
    m_pcRowScale[r] = m_pcRowScale[i];
    int len = 0;
    for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) ++len;
    if (static_cast<long long>(m_iMaxEntryNum) < static_cast<long long>(m_iEntryNum) + len)
        reallocMemForEntries(m_iEntryNum + len);
    const int k0 = m_iEntryNum;
    int t = k0, prev = -1;
    for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
        const int c = m_piEntryCol[e];
        m_piEntryRow[t] = r;
        m_piEntryCol[t] = c;
        m_pdEntryVal[t] = m_pdEntryVal[e];
        m_piRowNext[t] = -1;
        if (prev >= 0) m_piRowNext[prev] = t;
        prev = t;
        m_piColNext[t] = m_piColFirst[c];
        m_piColFirst[c] = t;
        ++m_piColLen[c];
        ++t;
    }
    m_piRowFirst[r] = t > k0 ? k0 : -1;
    m_piRowLen[r] = t - k0;
    m_iEntryNum = t;
    if (m_uMatrixOrder == (ORDER_BY_COLUMNS | ORDER_COLUMNS_PACKED)) m_uMatrixOrder = ORDER_BY_COLUMNS;
    if (m_pRowSimplexMem != nullptr && m_pColSimplexMem != nullptr)
        enterRowOffSides(*this, r, m_iRowNum - 1 + m_iExtraRowNum);
    return r;
}

// Work array: a dense array over the current columns, m_pdAuxBuf, or m_pdUd when the caller's
// values lie in m_pdAuxBuf; it is left cleared over 0..n-1. Entries on columns at or beyond the
// current column count (or negative) are dropped; a repeated column keeps its later value.
void CLP::preprocNewCtr(int nCols, double& /*lhs*/, double& /*rhs*/, int& nz, double* val, int* col) {
    (void)nCols;
    const int n = m_iColNum;
    auto overlaps = [&](const double* base, long long len) {
        if (base == nullptr) return true;
        const double* valEnd = val + std::max(nz, 0);
        return !(valEnd <= base || base + len <= val);
    };
    double* dense = nullptr;
    std::vector<double> own;
    if (!overlaps(m_pdAuxBuf, m_iAuxBufLen) && m_iAuxBufLen >= n) dense = m_pdAuxBuf;
    else if (m_pColSimplexMem != nullptr && !overlaps(m_pdUd, m_iMaxColNum)) dense = m_pdUd;
    else {
        own.assign(static_cast<size_t>(std::max(n, 1)), 0.0);
        dense = own.data();
    }
    for (int c = 0; c < n; ++c) dense[c] = 0.0;
    for (int t = 0; t < nz; ++t) {
        const int c = col[t];
        if (c >= 0 && c < n) dense[c] = val[t];
    }
    int cnt = 0;
    for (int c = 0; c < n; ++c) {
        const double v = dense[c];
        if (v == 0.0) continue;
        dense[c] = 0.0;
        if (std::fabs(v) <= m_dZeroTol) continue;
        val[cnt] = v;
        col[cnt] = c;
        ++cnt;
    }
    nz = cnt;
}

void CLP::scaleRow(int nz, double* val, const int* col) const {
    for (int t = 0; t < nz; ++t) val[t] = std::ldexp(val[t], m_pcColScale[col[t]]);
}

int CLP::scaleCtr(double& lhs, double& rhs, int nz, double* val, const int* /*col*/) const {
    int cnt = 0, emin = INT_MAX, emax = INT_MIN;
    long long sum = 0;
    for (int t = 0; t < nz; ++t) {
        const double a = std::fabs(val[t]);
        if (!(a > m_dZeroTol) || !std::isfinite(a)) continue;
        int e;
        std::frexp(a, &e);
        if (e < MIN_COUNTED_EXP) continue;
        ++cnt;
        sum += e;
        emin = std::min(emin, e);
        emax = std::max(emax, e);
    }
    if (cnt == 0) return 0;
    const long long avg = sum / cnt;
    const int p = clampExp(static_cast<int>(1 - (emin + emax + 4 * avg) / 6));
    if (p != 0) {
        if (lhs > -INF) lhs = std::ldexp(lhs, p);
        if (rhs < INF) rhs = std::ldexp(rhs, p);
        for (int t = 0; t < nz; ++t) val[t] = std::ldexp(val[t], p);
    }
    return p;
}

void CLP::scaleColumn(double& cost, int nz, double* val, const int* row) const {
    for (int t = 0; t < nz; ++t) val[t] = std::ldexp(val[t], m_pcRowScale[row[t]]);
    cost = std::ldexp(cost, m_iObjScaleExp);
}

int CLP::scaleVar(double& cost, double& lo, double& up, int nz, double* val, const int* /*row*/) const {
    double mx = 0.0, mn = 0.0;
    bool any = false;
    for (int t = 0; t < nz; ++t) {
        const double a = std::fabs(val[t]);
        if (!(a > m_dZeroTol) || !std::isfinite(a)) continue;
        if (!any) mx = mn = a;
        mx = std::max(mx, a);
        mn = std::min(mn, a);
        any = true;
    }
    if (!any) return 0;
    const double g = std::sqrt(mx) * std::sqrt(mn);
    int e;
    std::frexp(g, &e);
    const int p = clampExp(1 - e);
    cost = std::ldexp(cost, p);
    if (p == 0) return 0;
    if (lo > -m_dVarInf) lo = std::ldexp(lo, -p);
    if (up < m_dVarInf) up = std::ldexp(up, -p);
    for (int t = 0; t < nz; ++t) val[t] = std::ldexp(val[t], p);
    return p;
}
