// Checks of the caller's input: row and column indices, numbers that are not numbers, lines
// that no value can satisfy, and entries given twice for the same row and column.
#include <cmath>
#include <cstdio>

#include "lp.h"

void CLP::throwBadIndex(const char* op, const char* kind) const {
    char text[160];
    std::snprintf(text, sizeof text, "%s: %s index out of range", op, kind);
    throw new CDataException(text);
}

void CLP::requireLineCount(int nz, const void* val, const void* idx, const char* op) {
    if (nz >= 0 && (nz == 0 || (val != nullptr && idx != nullptr))) return;
    char text[160];
    std::snprintf(text, sizeof text, "%s: %s", op, nz < 0 ? "entry count out of range" : "entry arrays missing");
    throw new CDataException(text);
}

void CLP::requireFinite(double v, const char* op, const char* what) {
    if (std::isfinite(v)) return;
    char text[160];
    std::snprintf(text, sizeof text, "%s: %s is not a finite number", op, what);
    throw new CDataException(text);
}

void CLP::requireNumber(double v, const char* op, const char* what) {
    if (!std::isnan(v)) return;
    char text[160];
    std::snprintf(text, sizeof text, "%s: %s is not a number", op, what);
    throw new CDataException(text);
}

namespace {

// Whether a exceeds b by more than tol relative to the larger magnitude (at least 1).
bool exceeds(double a, double b, double tol) {
    return a - b > tol * std::fmax(1.0, std::fmax(std::fabs(a), std::fabs(b)));
}

} // namespace

// Values are compared in user units (a bound pair shares its column's exponent, a side pair its
// row's), so the verdict does not depend on scaling.
bool CLP::hasContradictoryLine() const {
    for (int j = 0; j < m_iColNum; ++j) {
        const unsigned int t = m_puVarType[j];
        const int c = m_pcColScale[j];
        const double lo = std::ldexp(m_pdVarBd[2 * j], c), up = std::ldexp(m_pdVarBd[2 * j + 1], c);
        if ((t & VAR_HAS_LB) && !(lo < m_dVarInf)) return true;
        if ((t & VAR_HAS_UB) && !(up > -m_dVarInf)) return true;
        if ((t & VAR_HAS_LB) && (t & VAR_HAS_UB) && exceeds(lo, up, m_dVarTol)) return true;
    }
    for (int i = 0; i < m_iRowNum; ++i) {
        const unsigned int t = m_puCtrType[i];
        const int r = m_pcRowScale[i];
        const double lhs = std::ldexp(m_pdCtrSide[2 * i], -r), rhs = std::ldexp(m_pdCtrSide[2 * i + 1], -r);
        const bool hasL = (t & CTR_HAS_LHS) != 0, hasR = (t & CTR_HAS_RHS) != 0;
        if (hasL && !(lhs < INF)) return true;
        if (hasR && !(rhs > -INF)) return true;
        if (hasL && hasR && exceeds(lhs, rhs, m_dCtrTol)) return true;
        // a row without entries has activity 0
        if (m_piRowFirst[i] < 0 && ((hasL && lhs > m_dCtrTol) || (hasR && rhs < -m_dCtrTol))) return true;
    }
    return false;
}

// Work array: m_piAuxBuf[0..n) holds per column the entry of the current row that collects the
// sums; it is -1 outside the row pass and left so. A merged entry is marked by row -1 until the
// pool is compacted.
int CLP::mergeDuplicateEntries() {
    int* keeper = m_piAuxBuf;
    for (int j = 0; j < m_iColNum; ++j) keeper[j] = -1;
    int merged = 0;
    for (int i = 0; i < m_iRowNum; ++i) {
        bool rowMerged = false;
        for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
            const int j = m_piEntryCol[e];
            if (keeper[j] >= 0) {
                m_pdEntryVal[keeper[j]] += m_pdEntryVal[e];
                m_piEntryRow[e] = -1;
                ++merged;
                rowMerged = true;
            } else {
                keeper[j] = e;
            }
        }
        for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
            const int j = m_piEntryCol[e];
            // a sum that cancels is no entry
            if (rowMerged && keeper[j] == e && std::fabs(m_pdEntryVal[e]) <= m_dZeroTol) {
                m_piEntryRow[e] = -1;
                ++merged;
            }
            keeper[j] = -1;
        }
    }
    if (merged == 0) return 0;
    int q = 0;
    for (int e = 0; e < m_iEntryNum; ++e) {
        if (m_piEntryRow[e] < 0) continue;
        m_piEntryRow[q] = m_piEntryRow[e];
        m_piEntryCol[q] = m_piEntryCol[e];
        m_pdEntryVal[q] = m_pdEntryVal[e];
        ++q;
    }
    m_iEntryNum = q;
    buildRowColLists();
    if (m_uMatrixOrder == (ORDER_BY_COLUMNS | ORDER_COLUMNS_PACKED)) m_uMatrixOrder = ORDER_BY_COLUMNS;
    else if (m_uMatrixOrder == (ORDER_BY_ROWS | ORDER_ROWS_PACKED)) m_uMatrixOrder = ORDER_BY_ROWS;
    return merged;
}
