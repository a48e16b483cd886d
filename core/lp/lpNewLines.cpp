// Rows and columns added to a closed (usually prepared and scaled) problem: cuts and generated
// columns enter in internal units and, where a basis exists, as lines outside the partition with
// their activity or their bound contribution already accounted for. Also the scaling of one new
// line, the normalisation of a row made over a stale column set, and the copy of a row.
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "lp.h"
#include "lu.h"

namespace {

// Largest magnitude of the exponent chosen for a new line. It keeps the stored exponent far from
// the signed-byte limits and from the value 127, which callers use to ask for a choice.
constexpr int MAX_NEW_LINE_EXP = 64;

// Coefficients whose normalised exponent lies below this are left out of the row exponent choice.
constexpr int MIN_COUNTED_EXP = -16;

int clampExp(int p) { return std::min(std::max(p, -MAX_NEW_LINE_EXP), MAX_NEW_LINE_EXP); }

} // namespace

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
    lp.m_pdUb[p] = 0.0;
    if (lp.m_bRowNormsValid) {
        lp.m_pdNorm[p] = 1.0;
        lp.m_pdAuxBuf[p] = 0.0;
    }
}

int CLP::addNewRow(int hd, unsigned int type, double lhs, double rhs, int nz, double*& val, int*& col, bool scaled,
                   int exp, int nCols, bool enterBasis) {
    if (m_iRowNum == m_iMaxRowNum) incMaxRowNumber();
    if (nCols > m_iColNum) preprocNewCtr(nCols, lhs, rhs, nz, val, col);
    if (!scaled) scaleRow(nz, val, col);
    if (exp == 127) exp = scaleCtr(lhs, rhs, nz, val, col);
    const int p = m_iRowNum + m_iExtraRowNum;
    const int i = safeAddRow(hd, type, lhs, rhs, nz, val, col, true);
    m_pcRowScale[i] = static_cast<signed char>(exp);
    if (enterBasis && m_pRowSimplexMem != nullptr && m_pColSimplexMem != nullptr) enterRowOffSides(*this, i, p);
    return i;
}

// A column is held at the bound atUpper asks for when that bound is finite, else at its other
// bound when that one is finite. A column without any finite bound is held at its lower bound
// marker, as the start bases hold such columns (the simplex moves it into the partition).
int CLP::addNewColumn(int hd, unsigned int type, double cost, double lo, double up, int nz, double*& val, int*& row,
                      bool atUpper, bool scaled, int exp, bool updReducedCost) {
    if (m_iColNum == m_iMaxColNum) incMaxColumnNumber();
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
