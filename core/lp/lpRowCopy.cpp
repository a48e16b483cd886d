// The packed row copy of CLP: the entries of every row in one contiguous range, made from the
// linked row lists for the row-wise products of the simplex methods (pivot rows, entering
// directions, weight updates). A walk along a linked list waits for each load before the next
// one; a walk over the copy streams through two arrays.
//
// Contract: m_RowCopy.start has m+1 elements, col and val the live entries of the rows; entries
// of a row keep the order of its list. Valid while m_RowCopy.valid is set and the sizes and the
// value array it was made from are still those of the object; nothing else is kept in step.
// m_pdColumnFactors (columnFactors) has at least n elements, all zero whenever no gather runs;
// m_pdRowFactors (rowFactors) covers the row capacity, all zero whenever no dual completion runs.
#include <algorithm>

#include "alloc.h"
#include "lp.h"

namespace {

// Growth of the arrays when a larger copy is made: room for this share more, so that a problem
// that gains a few rows or cuts does not allocate at every new copy.
constexpr long long ROW_COPY_SLACK_DIVISOR = 4;

} // namespace

const CLP::RowCopy& CLP::rowCopy() {
    const RowCopy& rc = m_RowCopy;
    if (!rc.valid || rc.rows != m_iRowNum || rc.cols != m_iColNum || rc.entries != m_iEntryNum ||
        rc.source != m_pdEntryVal)
        buildRowCopy();
    return m_RowCopy;
}

void CLP::buildRowCopy() {
    const char* prefix = "CLP::buildRowCopy(): ";
    RowCopy& rc = m_RowCopy;
    rc.valid = false;
    const int m = m_iRowNum;
    long long nz = 0;
    for (int i = 0; i < m; ++i) nz += m_piRowLen[i];
    if (rc.rowCap < m + 1LL) {
        const long long cap = m + 1LL + m / ROW_COPY_SLACK_DIVISOR;
        rc.start.reset(zorva::allocArray<int>(cap, m_cpMsgBuf, prefix));
        rc.rowCap = cap;
    }
    if (rc.entryCap < nz || rc.entryCap == 0) {
        const long long cap = nz + nz / ROW_COPY_SLACK_DIVISOR + 1;
        // Both arrays are replaced only once both allocations succeeded.
        std::unique_ptr<int[]> col(zorva::allocArray<int>(cap, m_cpMsgBuf, prefix));
        rc.val.reset(zorva::allocArray<double>(cap, m_cpMsgBuf, prefix));
        rc.col = std::move(col);
        rc.entryCap = cap;
    }
    int* start = rc.start.get();
    int* col = rc.col.get();
    double* val = rc.val.get();
    int f = 0;
    for (int i = 0; i < m; ++i) {
        start[i] = f;
        for (int t = m_piRowFirst[i]; t >= 0; t = m_piRowNext[t]) {
            col[f] = m_piEntryCol[t];
            val[f] = m_pdEntryVal[t];
            ++f;
        }
    }
    start[m] = f;
    rc.rows = m;
    rc.cols = m_iColNum;
    rc.entries = m_iEntryNum;
    rc.source = m_pdEntryVal;
    rc.valid = true;
}

// The column factors of the row-wise gathers: made zero when they are made or grown; the users
// leave them zero.
double* CLP::columnFactors() {
    return zeroedFactors(m_pdColumnFactors, m_lColumnFactorCap, m_iColNum, "CLP::columnFactors(): ");
}

// The row factors of the column-wise dual completion: made zero when they are made or grown; the
// users leave them zero. They cover the row capacity, as the row states do, so that every row an
// entry names has its factor.
double* CLP::rowFactors() {
    return zeroedFactors(m_pdRowFactors, m_lRowFactorCap, std::max(m_iRowNum, m_iMaxRowNum), "CLP::rowFactors(): ");
}

// An array of at least need zeros kept in array (capacity cap), made or grown with some slack.
double* CLP::zeroedFactors(std::unique_ptr<double[]>& array, long long& cap, long long need, const char* what) {
    if (!array || cap < need) {
        const long long grown = need + need / ROW_COPY_SLACK_DIVISOR + 1;
        array.reset(zorva::allocArray<double>(grown, m_cpMsgBuf, what));
        std::fill(array.get(), array.get() + grown, 0.0);
        cap = grown;
    }
    return array.get();
}
