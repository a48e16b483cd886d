// Identical binaries: two binary columns with the same entries in the same rows can exchange
// their values in any point, so some optimum gives the dearer column (higher internal cost) the
// 1 before the cheaper one. The cheaper column L is fixed at 0 when both sit in a pure packing row
// that indeed allows at most one of them at 1, otherwise the row x_L - x_H <= 0 is appended.
//
// Contract. Only binaries whose range is still [0, 1] take part (a fixed column cannot take the
// other's value), and only unprotected ones (isVarDeletable: an SOS member or a norm-cone column
// does not exchange its value freely). Columns are compared over the rows present when the call
// starts, so the rows it appends do not part a group of identical columns: the pairs it orders
// all follow one order of each group (by cost, ties by position in the hash order), and moving
// the 1s of a point to the front of that order keeps every row and does not lower the objective.
// Returns 0: nothing here removes a column or can prove the problem infeasible.
//
// Work arrays: m_piAuxBuf[0, k) the binaries in hash order, m_pdAuxBuf[0, n) read as 64-bit
// hashes by column; m_pdAuxRowBuf[0, m) the coefficients of one column by row, left at 0.
// Appending a row may move the three arrays: their addresses are taken again after it (and the
// coefficients cleared again when their array moved).
#include <cmath>
#include <cstdint>

#include "Sort.h"
#include "cmip.h"
#include "misc.h"
#include "prepLines.h"
#include "workViews.h"

using zorva::prep::colLive;
using zorva::prep::hasLhs;
using zorva::prep::hasRhs;
using zorva::prep::isBin;
using zorva::prep::rowLive;

namespace {

constexpr double HALF = 0.5;

// Whether row i, in which two columns of the pair have coefficient a each, holds at no point with
// both at 1: the smallest activity of the other live columns plus 2a exceeds the right side
// (a > 0), or their largest activity plus 2a stays below the left side (a < 0). The test reads the
// row itself, not only its kind bits; an infinite bound that it needs fails it.
bool bothAtOneExcluded(const CMIP& m, int i, int p, int q, double a) {
    const bool up = a > 0;
    if (!(up ? hasRhs(m, i) : hasLhs(m, i))) return false;
    double act = 2.0 * a;
    for (int e = m.m_piRowFirst[i]; e >= 0; e = m.m_piRowNext[e]) {
        const int k = m.m_piEntryCol[e];
        if (k == p || k == q || !colLive(m, k)) continue;
        const double v = m.m_pdEntryVal[e];
        const double bd = (up ? v > 0 : v < 0) ? m.loBoundOf(k) : m.upBoundOf(k);
        if (std::fabs(bd) >= m.m_dVarInf) return false;
        act += v * bd;
    }
    return up ? act > m.m_pdCtrSide[2 * i + 1] + m.m_dCtrTol : act < m.m_pdCtrSide[2 * i] - m.m_dCtrTol;
}

} // namespace

int CMIP::seekIdenticalCols() {
    const int n = m_iColNum, m0 = m_iRowNum;
    const double z = m_dZeroTol;
    const unsigned int purePacking = CTR_PACKING | CTR_NO_COMPL;
    // An entry that takes part in the comparison: a live row present at the start, a coefficient
    // that is not 0.
    auto counts = [this, m0, z](int e) {
        const int i = m_piEntryRow[e];
        return i < m0 && rowLive(*this, i) && std::fabs(m_pdEntryVal[e]) > z;
    };

    // 1. Hashes of the free binaries.
    int k = 0;
    {
        const zorva::WorkBorrow heldList("m_piAuxBuf", m_piAuxBuf, n, "CMIP::seekIdenticalCols");
        const zorva::WorkBorrow heldKeys("m_pdAuxBuf", m_pdAuxBuf, n, "CMIP::seekIdenticalCols");
        std::uint64_t* hash = zorva::WorkView(m_pdAuxBuf, m_iAuxBufLen).words();
        for (int j = 0; j < n; ++j) {
            if (!colLive(*this, j) || !isBin(*this, j) || !isVarDeletable(j)) continue;
            if (loBoundOf(j) > HALF || upBoundOf(j) < HALF) continue;
            std::uint64_t h = 0;
            for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e])
                if (counts(e)) h ^= MISC::hashEntry(static_cast<unsigned int>(m_piEntryRow[e]), m_pdEntryVal[e]);
            hash[j] = h;
            m_piAuxBuf[k++] = j;
        }
        if (k < 2) return 0;
        // 2. Hash order (the sort compares the words as signed keys: equal hashes stay neighbours).
        SORT::incSortLong(k, m_piAuxBuf, zorva::WorkView(m_pdAuxBuf, m_iAuxBufLen).as<long long>());
    }

    // 3. Neighbours with equal hashes; p is the current element. The row coefficients start at
    //    0, also after an appended row moved the array.
    const double* zeroed = nullptr;
    int p = m_piAuxBuf[0];
    for (int t = 1; t < k; ++t) {
        if (m_pdAuxRowBuf != zeroed) {
            for (int i = 0; i < m0; ++i) m_pdAuxRowBuf[i] = 0.0;
            zeroed = m_pdAuxRowBuf;
        }
        const int q = m_piAuxBuf[t];
        const std::uint64_t* hash = zorva::WorkView(m_pdAuxBuf, m_iAuxBufLen).words();
        if (hash[p] != hash[q]) {
            p = q;
            continue;
        }
        // Same rows, coefficients within the zero tolerance; a pure packing row among them.
        double* coef = m_pdAuxRowBuf;
        int np = 0, nq = 0;
        bool same = true, packed = false;
        {
            const zorva::WorkBorrow held("m_pdAuxRowBuf", coef, m0, "CMIP::seekIdenticalCols");
            for (int e = m_piColFirst[p]; e >= 0; e = m_piColNext[e]) {
                if (!counts(e)) continue;
                coef[m_piEntryRow[e]] = m_pdEntryVal[e];
                ++np;
            }
            for (int e = m_piColFirst[q]; e >= 0 && same; e = m_piColNext[e]) {
                if (!counts(e)) continue;
                const int i = m_piEntryRow[e];
                ++nq;
                same = coef[i] != 0.0 && std::fabs(coef[i] - m_pdEntryVal[e]) < z;
                if (same && !packed && (m_puCtrType[i] & purePacking) == purePacking)
                    packed = bothAtOneExcluded(*this, i, p, q, m_pdEntryVal[e]);
            }
            for (int e = m_piColFirst[p]; e >= 0; e = m_piColNext[e])
                if (counts(e)) coef[m_piEntryRow[e]] = 0.0;
        }
        if (!same || np != nq) {
            p = q;
            continue;
        }
        // On equal costs the later one in the list is the cheaper.
        const int lo = m_pdCost[q] > m_pdCost[p] ? p : q;
        const int hi = lo == p ? q : p;
        if (packed) {
            setVarUpBound(lo, 0.0);
        } else {
            double val[2] = {1.0, -1.0};
            int col[2] = {lo, hi};
            double* pv = val;
            int* pc = col;
            safeAddRow(m_iRowNum, CTR_ALL_INT | CTR_INT_DATA | CTR_PACKING | CTR_UNIT_COEFF, -INF, 0.0, 2, pv, pc,
                       false);
        }
        p = lo;
    }
    return 0;
}
