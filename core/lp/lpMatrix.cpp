// Matrix storage of CLP: building the problem, reading and editing it, and growing its blocks.
//
// Blocks (each array a fixed slice of its block):
//   column block m_pColMem, 41 bytes per column: m_pdCost, m_pdVarBd (2), m_piColFirst, m_piColLen,
//     m_puVarType, m_piVarHd, m_pcColScale
//   row block m_pRowMem, 33 bytes per row: m_pdCtrSide (2), m_piRowFirst, m_piRowLen, m_puCtrType,
//     m_piCtrHd, m_pcRowScale
//   entry block m_pEntryMem, 24 bytes per entry: m_pdEntryVal, m_piEntryRow, m_piEntryCol,
//     m_piRowNext, m_piColNext
// Every allocation computes its size in 64 bits and checks it against the int range; a capacity
// member changes only after its allocation succeeded, so a growth that throws leaves the object
// consistent (every array at least as large as the capacities say).
#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <cstring>
#include <vector>

#include "Sort.h"
#include "alloc.h"
#include "lp.h"
#include "misc.h"
#include "workViews.h"

namespace {

constexpr long long COL_BYTES = 41;
constexpr long long ROW_BYTES = 33;
constexpr long long ENTRY_BYTES = 24;

// clamp(x) = nearest value to x in [100, 1000]
inline long long clampGrowth(long long x) { return x < 100 ? 100 : (x > 1000 ? 1000 : x); }

inline long long growLines(long long cap) { return cap <= 149 ? cap + 50 : cap + cap / 3; }

} // namespace

// ---------------------------------------------------------------------------------------
// Block slicing
// ---------------------------------------------------------------------------------------

void CLP::setColPointers(char* block, int cap) {
    const size_t c = static_cast<size_t>(cap);
    m_pColMem = block;
    m_pdCost = reinterpret_cast<double*>(block);
    m_pdVarBd = m_pdCost + c;
    m_piColFirst = reinterpret_cast<int*>(m_pdVarBd + 2 * c);
    m_piColLen = m_piColFirst + c;
    m_puVarType = reinterpret_cast<unsigned int*>(m_piColLen + c);
    m_piVarHd = reinterpret_cast<int*>(m_puVarType + c);
    m_pcColScale = reinterpret_cast<signed char*>(m_piVarHd + c);
}

void CLP::setRowPointers(char* block, int cap) {
    const size_t c = static_cast<size_t>(cap);
    m_pRowMem = block;
    m_pdCtrSide = reinterpret_cast<double*>(block);
    m_piRowFirst = reinterpret_cast<int*>(m_pdCtrSide + 2 * c);
    m_piRowLen = m_piRowFirst + c;
    m_puCtrType = reinterpret_cast<unsigned int*>(m_piRowLen + c);
    m_piCtrHd = reinterpret_cast<int*>(m_puCtrType + c);
    m_pcRowScale = reinterpret_cast<signed char*>(m_piCtrHd + c);
}

void CLP::setEntryPointers(char* block, int cap) {
    const size_t c = static_cast<size_t>(cap);
    m_pEntryMem = block;
    m_pdEntryVal = reinterpret_cast<double*>(block);
    m_piEntryRow = reinterpret_cast<int*>(m_pdEntryVal + c);
    m_piEntryCol = m_piEntryRow + c;
    m_piRowNext = m_piEntryCol + c;
    m_piColNext = m_piRowNext + c;
}

// ---------------------------------------------------------------------------------------
// Allocation
// ---------------------------------------------------------------------------------------

void CLP::allocMemForColumns() {
    char* block = zorva::allocBlock(m_iMaxColNum, COL_BYTES, m_cpMsgBuf, "CLP::allocMemForColumns: ");
    delete[] m_pColMem;
    setColPointers(block, m_iMaxColNum);
}

void CLP::allocMemForRows() {
    char* block = zorva::allocBlock(m_iMaxRowNum, ROW_BYTES, m_cpMsgBuf, "CLP::allocMemForRows: ");
    delete[] m_pRowMem;
    setRowPointers(block, m_iMaxRowNum);
}

void CLP::allocMemForEntries() {
    char* block = zorva::allocBlock(m_iMaxEntryNum, ENTRY_BYTES, m_cpMsgBuf, "CLP::allocMemForEntries: ");
    delete[] m_pEntryMem;
    setEntryPointers(block, m_iMaxEntryNum);
}

void CLP::allocMemForAuxArrays() {
    static const char* const prefix = "CLP::allocMemForAuxArrays: ";
    const long long len = static_cast<long long>(m_iLUCap) + m_iMaxRowNum + m_iMaxColNum + 1;
    const long long rowLen = 2LL * m_iMaxRowNum;
    zorva::checkCount(len, m_cpMsgBuf, prefix);
    zorva::checkCount(rowLen, m_cpMsgBuf, prefix);
    double* pd = zorva::allocArray<double>(len, m_cpMsgBuf, prefix);
    int* pi = nullptr;
    double* prow = nullptr;
    try {
        pi = zorva::allocArray<int>(len, m_cpMsgBuf, prefix);
        prow = zorva::allocArray<double>(rowLen, m_cpMsgBuf, prefix);
    } catch (...) {
        delete[] pd;
        delete[] pi;
        throw;
    }
    delete[] m_pdAuxBuf;
    delete[] m_piAuxBuf;
    delete[] m_pdAuxRowBuf;
    m_pdAuxBuf = pd;
    m_piAuxBuf = pi;
    m_pdAuxRowBuf = prow;
    m_iAuxBufLen = static_cast<int>(len);
    m_iAuxRowBufLen = static_cast<int>(rowLen);
}

void CLP::allocMemForProblem() {
    allocMemForColumns();
    allocMemForRows();
    allocMemForAuxArrays();
    allocMemForEntries();
}

void CLP::freeProblemMemory() {
    delete[] m_pColMem;
    m_pColMem = nullptr;
    m_pdCost = m_pdVarBd = nullptr;
    m_piColFirst = m_piColLen = m_piVarHd = nullptr;
    m_puVarType = nullptr;
    m_pcColScale = nullptr;
    delete[] m_pRowMem;
    m_pRowMem = nullptr;
    m_pdCtrSide = nullptr;
    m_piRowFirst = m_piRowLen = m_piCtrHd = nullptr;
    m_puCtrType = nullptr;
    m_pcRowScale = nullptr;
    delete[] m_pEntryMem;
    m_pEntryMem = nullptr;
    m_pdEntryVal = nullptr;
    m_piEntryRow = m_piEntryCol = m_piRowNext = m_piColNext = nullptr;
    delete[] m_pdAuxBuf;
    m_pdAuxBuf = nullptr;
    delete[] m_piAuxBuf;
    m_piAuxBuf = nullptr;
    delete[] m_pdAuxRowBuf;
    m_pdAuxRowBuf = nullptr;
    m_iAuxBufLen = m_iAuxRowBufLen = 0;
    m_iMaxRowNum = m_iMaxColNum = m_iMaxEntryNum = 0;
    m_iRowNum = m_iColNum = m_iEntryNum = 0;
    m_iBaseRowNum = m_iBaseColNum = m_iBaseEntryNum = 0;
}

// ---------------------------------------------------------------------------------------
// openMatrix
// ---------------------------------------------------------------------------------------

void CLP::openMatrix(int m, int n, int nz, bool rowGen, bool colGen, int mMax, int nMax, int nzMax) {
    if (m < 0 || n < 0 || nz < 0) {
        std::snprintf(m_cpMsgBuf, sizeof(m_cpMsgBuf), "CLP::openMatrix: negative size (%d, %d, %d)", m, n, nz);
        throw new CDataException(m_cpMsgBuf);
    }
    long long maxRows, maxCols, maxEntries;
    if (rowGen) {
        m_uGenFlags |= GEN_ROWS;
        maxRows = mMax > m ? mMax : m + clampGrowth(m / 2);
    } else {
        m_uGenFlags &= ~GEN_ROWS;
        maxRows = m;
    }
    if (colGen) {
        m_uGenFlags |= GEN_COLUMNS;
        maxCols = nMax > n ? nMax : n + clampGrowth(n / 2);
    } else {
        m_uGenFlags &= ~GEN_COLUMNS;
        maxCols = static_cast<long long>(n) + 1;
    }
    if (rowGen || colGen) {
        if (nz < nzMax) {
            maxEntries = nzMax;
        } else {
            maxEntries = nz;
            if (rowGen) {
                const long long q = m > 0 ? (2LL * nz) / m : 0;
                maxEntries = std::max(maxEntries, nz + q * (maxRows - m));
            }
            if (colGen) {
                const long long q = n > 0 ? (2LL * nz) / n : 0;
                maxEntries = std::max(maxEntries, nz + q * (maxCols - n));
            }
        }
    } else {
        maxEntries = static_cast<long long>(nz) + m;
    }
    const char* prefix = "CLP::openMatrix: ";
    zorva::checkCount(maxRows, m_cpMsgBuf, prefix);
    zorva::checkCount(maxCols, m_cpMsgBuf, prefix);
    zorva::checkCount(maxEntries, m_cpMsgBuf, prefix);

    // The old problem and its results are dropped (a reopened object starts like a new one); on
    // an allocation failure the object is left empty.
    dropProblem();
    m_iMaxRowNum = static_cast<int>(maxRows);
    m_iMaxColNum = static_cast<int>(maxCols);
    m_iMaxEntryNum = static_cast<int>(maxEntries);
    try {
        allocMemForProblem();
    } catch (...) {
        freeProblemMemory();
        throw;
    }
    m_iRowNum = m_iColNum = m_iEntryNum = m_iBaseEntryNum = 0;
    m_uMatrixOrder = 0;
}

// ---------------------------------------------------------------------------------------
// Building
// ---------------------------------------------------------------------------------------

int CLP::addVar(int hd, unsigned int type, double cost, double lo, double up) {
    requireFinite(cost, "CLP::addVar", "cost");
    requireNumber(lo, "CLP::addVar", "lower bound");
    requireNumber(up, "CLP::addVar", "upper bound");
    if (beginEdit("CLP::addVar", EDIT_LINES) == EDIT_SCALED) {
        // A column of the caller's joins the solved LP as generated columns do, in user units.
        double* val = nullptr;
        int* row = nullptr;
        return addNewColumn(hd, type, cost, lo, up, 0, val, row, false, false, 0, true);
    }
    lo = boundValue(lo);
    up = boundValue(up);
    // The postsolve replay appends the removed columns behind the current ones in the column
    // arrays, so a closed problem keeps room for them as well.
    if (m_iColNum + postsolveColumnNum() >= m_iMaxColNum) incMaxColumnNumber();
    const int j = m_iColNum++;
    if (type & VAR_INTEGER) {
        lo = MISC::roundLoInt(lo, m_dVarTol);
        up = MISC::roundUpInt(up, m_dVarTol);
    }
    m_piColFirst[j] = -1;
    m_piColLen[j] = 0;
    m_pdCost[j] = m_bMaximize ? cost : -cost;
    // The bound bits describe the bounds given here, whatever the caller's word says about them.
    unsigned int bits = type & ~(VAR_HAS_LB | VAR_HAS_UB | VAR_FIXED);
    if (lo > 1 - m_dVarInf) bits |= VAR_HAS_LB;
    else lo = -m_dVarInf;
    if (up < m_dVarInf - 1) bits |= VAR_HAS_UB;
    else up = m_dVarInf;
    if (up - lo < m_dZeroTol) bits |= VAR_FIXED;
    m_pdVarBd[2 * j] = lo;
    m_pdVarBd[2 * j + 1] = up;
    m_piVarHd[j] = hd;
    m_pcColScale[j] = 0;
    m_puVarType[j] = 0;
    extendVarType(j, bits);
    return j;
}

int CLP::addCtr(int hd, unsigned int type, double lhs, double rhs) {
    requireNumber(lhs, "CLP::addCtr", "left side");
    requireNumber(rhs, "CLP::addCtr", "right side");
    if (beginEdit("CLP::addCtr", EDIT_LINES) == EDIT_SCALED) {
        // A row of the caller's joins the solved LP as cuts do, in user units.
        double* val = nullptr;
        int* col = nullptr;
        return addNewRow(hd, type, lhs, rhs, 0, val, col, false, 0, m_iColNum, true);
    }
    lhs = sideValue(lhs);
    rhs = sideValue(rhs);
    if (m_iRowNum == m_iMaxRowNum) incMaxRowNumber();
    const int i = m_iRowNum++;
    m_piRowFirst[i] = -1;
    m_piRowLen[i] = 0;
    m_pdCtrSide[2 * i] = lhs;
    m_pdCtrSide[2 * i + 1] = rhs;
    m_piCtrHd[i] = hd;
    m_pcRowScale[i] = 0;
    m_puCtrType[i] = 0;
    // The side bits describe the sides given here, whatever the caller's word says about them.
    unsigned int bits = type & ~(CTR_HAS_LHS | CTR_HAS_RHS | CTR_EQUATION);
    if (lhs > -INF) bits |= CTR_HAS_LHS;
    if (rhs < INF) bits |= CTR_HAS_RHS;
    if (rhs - lhs < m_dZeroTol) bits |= CTR_EQUATION;
    extendCtrType(i, bits);
    return i;
}

void CLP::addEntry(double v, int i, int j) {
    static const char op[] = "CLP::addEntry";
    requireFinite(v, op, "coefficient");
    const int mode = beginEdit(op, i < 0 ? EDIT_OBJECTIVE : EDIT_MATRIX);
    requireColumn(j, op);
    if (i >= m_iRowNum) throwBadIndex(op, "row"); // a negative row sets the cost
    if (std::fabs(v) <= m_dZeroTol) return;
    if (m_pOrigLP != nullptr) forgetOriginal();
    if (i < 0) {
        m_pdCost[j] = mode == EDIT_SCALED ? scaledCost(j, v, m_bMaximize) : (m_bMaximize ? v : -v);
        return;
    }
    if (mode == EDIT_SCALED) v = scaledEntry(i, j, v);
    // Until the problem is prepared, an entry given again for the same row and column is appended
    // and preparation sums the two (one pass over the pool; preprocessing itself adds entries
    // only where the row has none). Once it is prepared nothing would sum them before the
    // factorisation reads the matrix, so the value is added to the entry the row already has.
    if (m_uState & STATE_PREPARED) {
        for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
            if (m_piEntryCol[e] == j) {
                m_pdEntryVal[e] += v;
                return;
            }
        }
    }
    if (m_iEntryNum == m_iMaxEntryNum) reallocMemForEntries(m_iEntryNum);
    const int e = m_iEntryNum;
    m_piEntryRow[e] = i;
    m_piEntryCol[e] = j;
    m_pdEntryVal[e] = v;
    m_piRowNext[e] = m_piRowFirst[i];
    m_piRowFirst[i] = e;
    m_piRowLen[i]++;
    m_piColNext[e] = m_piColFirst[j];
    m_piColFirst[j] = e;
    m_piColLen[j]++;
    m_iEntryNum++;
    if (m_uMatrixOrder == (ORDER_BY_COLUMNS | ORDER_COLUMNS_PACKED)) m_uMatrixOrder = ORDER_BY_COLUMNS;
    else if (m_uMatrixOrder == (ORDER_BY_ROWS | ORDER_ROWS_PACKED)) m_uMatrixOrder = ORDER_BY_ROWS;
}

// A column given twice in the line is stored once with the sum of its values (a sum of 0 stays,
// as changeEntry leaves a 0), so that a row added to a closed problem, which no preparation
// merges, never holds two entries at one position.
// val and col are read only after the row and the pool have grown, since a caller may pass the
// object's own work arrays (m_pdAuxBuf, m_piAuxBuf), which a growth moves. The sorting
// permutation is private scratch, never m_piAuxBuf (callers pass m_piAuxBuf itself as col).
namespace {

// Position of p within the array [base, base + len), -1 when it lies outside (std::less orders
// pointers into different arrays too).
template <class T>
long long offsetIn(const T* p, const T* base, long long len) {
    if (p == nullptr || base == nullptr) return -1;
    const std::less<const T*> before;
    if (before(p, base) || !before(p, base + len)) return -1;
    return static_cast<long long>(p - base);
}

} // namespace

CLP::AuxLineFollower::AuxLineFollower(const CLP& lp, double*& val, int*& idx)
    : m_rVal(val), m_rIdx(idx), m_lValOffset(offsetIn<double>(val, lp.m_pdAuxBuf, lp.m_iAuxBufLen)),
      m_lIdxOffset(offsetIn<int>(idx, lp.m_piAuxBuf, lp.m_iAuxBufLen)) {}

void CLP::AuxLineFollower::follow(const CLP& lp) {
    if (m_lValOffset >= 0) m_rVal = lp.m_pdAuxBuf + m_lValOffset;
    if (m_lIdxOffset >= 0) m_rIdx = lp.m_piAuxBuf + m_lIdxOffset;
}

int CLP::safeAddRow(int hd, unsigned int type, double lhs, double rhs, int nz, double*& val, int*& col,
                    bool sort) {
    static const char op[] = "CLP::safeAddRow";
    // The whole line is checked before anything is stored.
    requireLineCount(nz, val, col, op);
    if (beginEdit(op, EDIT_LINES) == EDIT_SCALED) {
        // The caller's arrays stay as given: the addition scales its own copy.
        std::vector<double> v(val, val + nz);
        std::vector<int> c(col, col + nz);
        double* pv = v.data();
        int* pc = c.data();
        return addNewRow(hd, type, lhs, rhs, nz, pv, pc, false, 0, m_iColNum, true);
    }
    for (int t = 0; t < nz; ++t) {
        requireColumn(col[t], op);
        requireFinite(val[t], op, "coefficient");
    }
    AuxLineFollower line(*this, val, col);
    const int k0 = m_iEntryNum;
    const int i = addCtr(hd, type, lhs, rhs);
    if (static_cast<long long>(m_iMaxEntryNum) < static_cast<long long>(k0) + nz) {
        const long long need = static_cast<long long>(k0) + nz;
        zorva::checkCount(need, m_cpMsgBuf, "CLP::safeAddRow: ");
        reallocMemForEntries(static_cast<int>(need));
    }
    line.follow(*this);
    const double* v = val;
    const int* c = col;
    std::vector<int> perm;
    if (sort && nz > 1) {
        perm.resize(static_cast<size_t>(nz));
        for (int t = 0; t < nz; ++t) perm[t] = t;
        SORT::incSortInt(nz, perm.data(), c);
    }
    int k = k0;
    for (int t = 0; t < nz; ++t) {
        const int s = perm.empty() ? t : perm[t];
        const double a = v[s];
        if (std::fabs(a) <= m_dZeroTol) continue;
        const int j = c[s];
        // A column named twice in the line gets one entry with the sum: the entry stored for it
        // in this call is the head of its column list.
        const int h = m_piColFirst[j];
        if (h >= k0 && h < k && m_piEntryRow[h] == i) {
            m_pdEntryVal[h] += a;
            continue;
        }
        m_piEntryRow[k] = i;
        m_piEntryCol[k] = j;
        m_pdEntryVal[k] = a;
        m_piRowNext[k] = k + 1;
        m_piColNext[k] = m_piColFirst[j];
        m_piColFirst[j] = k;
        m_piColLen[j]++;
        ++k;
    }
    m_piRowLen[i] = k - k0;
    if (k == k0) {
        m_piRowFirst[i] = -1;
    } else {
        m_piRowFirst[i] = k0;
        m_piRowNext[k - 1] = -1;
        m_iEntryNum = k;
        if (m_uMatrixOrder == (ORDER_BY_COLUMNS | ORDER_COLUMNS_PACKED)) m_uMatrixOrder = ORDER_BY_COLUMNS;
    }
    return i;
}

int CLP::addRow(int hd, unsigned int type, double lhs, double rhs, int nz, double* val, int* col, bool sort) {
    return safeAddRow(hd, type, lhs, rhs, nz, val, col, sort);
}

int CLP::safeAddColumn(int hd, unsigned int type, double cost, double lo, double up, int nz, double*& val,
                       int*& row, bool sort) {
    static const char op[] = "CLP::safeAddColumn";
    requireLineCount(nz, val, row, op);
    if (beginEdit(op, EDIT_LINES) == EDIT_SCALED) {
        std::vector<double> v(val, val + nz);
        std::vector<int> r(row, row + nz);
        double* pv = v.data();
        int* pr = r.data();
        return addNewColumn(hd, type, cost, lo, up, nz, pv, pr, false, false, 0, true);
    }
    for (int t = 0; t < nz; ++t) {
        requireRow(row[t], op);
        requireFinite(val[t], op, "coefficient");
    }
    AuxLineFollower line(*this, val, row);
    const int k0 = m_iEntryNum;
    const int j = addVar(hd, type, cost, lo, up);
    if (static_cast<long long>(m_iMaxEntryNum) < static_cast<long long>(k0) + nz) {
        const long long need = static_cast<long long>(k0) + nz;
        zorva::checkCount(need, m_cpMsgBuf, "CLP::safeAddColumn: ");
        reallocMemForEntries(static_cast<int>(need));
    }
    line.follow(*this);
    const double* v = val;
    const int* r = row;
    std::vector<int> perm;
    if (sort && nz > 1) {
        perm.resize(static_cast<size_t>(nz));
        for (int t = 0; t < nz; ++t) perm[t] = t;
        SORT::incSortInt(nz, perm.data(), r);
    }
    int k = k0;
    for (int t = 0; t < nz; ++t) {
        const int s = perm.empty() ? t : perm[t];
        const double a = v[s];
        if (std::fabs(a) <= m_dZeroTol) continue;
        const int i = r[s];
        // A row named twice in the line gets one entry with the sum (the head of its row list).
        const int h = m_piRowFirst[i];
        if (h >= k0 && h < k && m_piEntryCol[h] == j) {
            m_pdEntryVal[h] += a;
            continue;
        }
        m_piEntryRow[k] = i;
        m_piEntryCol[k] = j;
        m_pdEntryVal[k] = a;
        m_piColNext[k] = k + 1;
        m_piRowNext[k] = m_piRowFirst[i];
        m_piRowFirst[i] = k;
        m_piRowLen[i]++;
        ++k;
    }
    m_piColLen[j] = k - k0;
    if (k == k0) {
        m_piColFirst[j] = -1;
    } else {
        m_piColFirst[j] = k0;
        m_piColNext[k - 1] = -1;
        m_iEntryNum = k;
        if (m_uMatrixOrder == (ORDER_BY_ROWS | ORDER_ROWS_PACKED)) m_uMatrixOrder = ORDER_BY_ROWS;
    }
    return j;
}

int CLP::addColumn(int hd, unsigned int type, double cost, double lo, double up, int nz, double* val, int* row,
                   bool sort) {
    return safeAddColumn(hd, type, cost, lo, up, nz, val, row, sort);
}

void CLP::buildRowColLists() {
    for (int i = 0; i < m_iRowNum; ++i) {
        m_piRowFirst[i] = -1;
        m_piRowLen[i] = 0;
    }
    for (int j = 0; j < m_iColNum; ++j) {
        m_piColFirst[j] = -1;
        m_piColLen[j] = 0;
    }
    for (int e = m_iEntryNum - 1; e >= 0; --e) {
        const int i = m_piEntryRow[e];
        const int j = m_piEntryCol[e];
        m_piRowNext[e] = m_piRowFirst[i];
        m_piRowFirst[i] = e;
        m_piRowLen[i]++;
        m_piColNext[e] = m_piColFirst[j];
        m_piColFirst[j] = e;
        m_piColLen[j]++;
    }
}

// ---------------------------------------------------------------------------------------
// Reading and editing
// ---------------------------------------------------------------------------------------

double CLP::getLHS(int i) const {
    requireRow(i, "CLP::getLHS");
    if (!(m_puCtrType[i] & CTR_HAS_LHS)) return -INF;
    return std::ldexp(m_pdCtrSide[2 * i], -m_pcRowScale[i]);
}

double CLP::getRHS(int i) const {
    requireRow(i, "CLP::getRHS");
    if (!(m_puCtrType[i] & CTR_HAS_RHS)) return INF;
    return std::ldexp(m_pdCtrSide[2 * i + 1], -m_pcRowScale[i]);
}

// The IEEE infinities are stored as the infinite values; a left side at +INF or a right side at
// -INF keeps its presence bit and makes the row infeasible (see hasContradictoryLine).
void CLP::setCtrBounds(int i, double lhs, double rhs) {
    static const char op[] = "CLP::setCtrBounds";
    requireNumber(lhs, op, "left side");
    requireNumber(rhs, op, "right side");
    const int mode = beginEdit(op, EDIT_BOUNDS);
    requireRow(i, op);
    if (m_pOrigLP != nullptr) forgetOriginal();
    lhs = sideValue(lhs);
    rhs = sideValue(rhs);
    if (mode == EDIT_SCALED) {
        lhs = scaledSide(i, lhs);
        rhs = scaledSide(i, rhs);
    }
    m_pdCtrSide[2 * i] = lhs;
    m_pdCtrSide[2 * i + 1] = rhs;
    unsigned int t = m_puCtrType[i] & ~(CTR_HAS_LHS | CTR_HAS_RHS | CTR_EQUATION);
    if (lhs > -INF) t |= CTR_HAS_LHS;
    if (rhs < INF) t |= CTR_HAS_RHS;
    if (rhs - lhs < m_dZeroTol) t |= CTR_EQUATION;
    m_puCtrType[i] = t;
}

void CLP::setLHS(int i, double v) {
    requireNumber(v, "CLP::setLHS", "left side");
    const int mode = beginEdit("CLP::setLHS", EDIT_BOUNDS);
    requireRow(i, "CLP::setLHS");
    if (m_pOrigLP != nullptr) forgetOriginal();
    v = sideValue(v);
    if (mode == EDIT_SCALED) v = scaledSide(i, v);
    m_pdCtrSide[2 * i] = v;
    unsigned int t = m_puCtrType[i] & ~(CTR_HAS_LHS | CTR_EQUATION);
    if (v > -INF) t |= CTR_HAS_LHS;
    if (m_pdCtrSide[2 * i + 1] - v < m_dZeroTol) t |= CTR_EQUATION;
    m_puCtrType[i] = t;
}

void CLP::setRHS(int i, double v) {
    requireNumber(v, "CLP::setRHS", "right side");
    const int mode = beginEdit("CLP::setRHS", EDIT_BOUNDS);
    requireRow(i, "CLP::setRHS");
    if (m_pOrigLP != nullptr) forgetOriginal();
    v = sideValue(v);
    if (mode == EDIT_SCALED) v = scaledSide(i, v);
    m_pdCtrSide[2 * i + 1] = v;
    unsigned int t = m_puCtrType[i] & ~(CTR_HAS_RHS | CTR_EQUATION);
    if (v < INF) t |= CTR_HAS_RHS;
    if (v - m_pdCtrSide[2 * i] < m_dZeroTol) t |= CTR_EQUATION;
    m_puCtrType[i] = t;
}

double CLP::getVarLoBound(int j) const {
    requireColumn(j, "CLP::getVarLoBound");
    if (!(m_puVarType[j] & VAR_HAS_LB)) return -m_dVarInf;
    return std::ldexp(m_pdVarBd[2 * j], m_pcColScale[j]);
}

double CLP::getVarUpBound(int j) const {
    requireColumn(j, "CLP::getVarUpBound");
    if (!(m_puVarType[j] & VAR_HAS_UB)) return m_dVarInf;
    return std::ldexp(m_pdVarBd[2 * j + 1], m_pcColScale[j]);
}

// Bound setters (shared rule): integer rounding, basis bookkeeping through incColumnSum when
// m_iBdChanged is set and the column is held at the moved bound, bits recomputed.
// Bounds that cross (also a lower bound set above the upper one in two calls) are accepted: the
// caller may be about to move the other bound. A problem that still has them when it is solved
// is infeasible (hasContradictoryLine), as is one with a lower bound at or above m_dVarInf or an
// upper bound at or below -m_dVarInf. The IEEE infinities are stored as -+m_dVarInf.
void CLP::setVarBounds(int j, double lo, double up) {
    requireNumber(lo, "CLP::setVarBounds", "lower bound");
    requireNumber(up, "CLP::setVarBounds", "upper bound");
    const int mode = beginEdit("CLP::setVarBounds", EDIT_BOUNDS);
    requireColumn(j, "CLP::setVarBounds");
    lo = boundValue(lo);
    up = boundValue(up);
    if (mode == EDIT_SCALED) {
        lo = scaledBound(j, lo, false);
        up = scaledBound(j, up, true);
    } else if (m_puVarType[j] & VAR_INTEGER) {
        lo = MISC::roundLoInt(lo, m_dVarTol);
        up = MISC::roundUpInt(up, m_dVarTol);
    }
    changeBounds(j, lo, up);
}

void CLP::setVarLoBound(int j, double v) {
    requireNumber(v, "CLP::setVarLoBound", "lower bound");
    const int mode = beginEdit("CLP::setVarLoBound", EDIT_BOUNDS);
    requireColumn(j, "CLP::setVarLoBound");
    v = boundValue(v);
    if (mode == EDIT_SCALED) v = scaledBound(j, v, false);
    else if (m_puVarType[j] & VAR_INTEGER) v = MISC::roundLoInt(v, m_dVarTol);
    changeBounds(j, v, upBoundOf(j));
}

void CLP::setVarUpBound(int j, double v) {
    requireNumber(v, "CLP::setVarUpBound", "upper bound");
    const int mode = beginEdit("CLP::setVarUpBound", EDIT_BOUNDS);
    requireColumn(j, "CLP::setVarUpBound");
    v = boundValue(v);
    if (mode == EDIT_SCALED) v = scaledBound(j, v, true);
    else if (m_puVarType[j] & VAR_INTEGER) v = MISC::roundUpInt(v, m_dVarTol);
    changeBounds(j, loBoundOf(j), v);
}

// Both sides are stored before the held side is decided: the side a held column sits at is judged
// against its new range only. Deciding after each side alone would move a column held at its upper
// bound to its lower one whenever the range passes through a state without an upper bound (a node
// that gives a column without one a finite upper bound, say), and the basis would then describe
// another point than the one that was stored.
// A held column never sits at an absent bound after a change: one held at a side that no longer
// exists moves to its other side when that is finite, and a column left without finite bounds is
// held at 0 with both stored bounds 0 once a basis exists (as holdFreeColumnsAtZero does), so that
// no stand-in of 1e12 enters the held sums.
void CLP::changeBounds(int j, double lo, double up) {
    if (m_pOrigLP != nullptr) forgetOriginal();
    double* bd = m_pdVarBd + 2 * j;
    const bool hasBasis = m_piColState != nullptr;
    const bool held = hasBasis && m_piColState[j] < SHIFT;
    const double before = held ? getHeldBound(j) : 0.0;
    unsigned int t = m_puVarType[j] & ~(VAR_HAS_LB | VAR_HAS_UB | VAR_FIXED);
    bd[0] = lo;
    bd[1] = up;
    if (lo > -m_dVarInf) t |= VAR_HAS_LB;
    if (up < m_dVarInf) t |= VAR_HAS_UB;
    if (up - lo < m_dZeroTol) t |= VAR_FIXED;
    m_puVarType[j] = t;
    if (!held) return;
    int& s = m_piColState[j];
    if (!(t & (VAR_HAS_LB | VAR_HAS_UB))) {
        bd[0] = 0.0;
        bd[1] = 0.0;
    } else if (s >= 1 ? !(t & VAR_HAS_UB) : !(t & VAR_HAS_LB)) {
        s = -s; // the held side flips (states p + 1 and ~p = -(p + 1) name the same position)
    }
    const double after = getHeldBound(j);
    if (m_iBdChanged != 0 && std::fabs(after - before) > m_dZeroTol) {
        m_iBdChanged = -1;
        // a column held through its bound row is not part of the held sums
        if (getColumnPosition(j) >= m_iBasisSize) incColumnSum(j, after - before);
    }
}

void CLP::setObjSense(bool maximize) {
    if (maximize == m_bMaximize) return;
    beginEdit("CLP::setObjSense", EDIT_OBJECTIVE);
    if (m_pOrigLP != nullptr) forgetOriginal();
    m_bMaximize = maximize;
    for (int j = 0; j < m_iColNum; ++j) m_pdCost[j] = -m_pdCost[j];
    m_dObjConst = -m_dObjConst;
    // A solution of the other sense is no longer optimal; optimize solves again.
    if (m_uState & STATE_PREPARED) {
        m_uState &= ~(STATE_SOLVED | STATE_OPTIMAL);
        m_bDualFeasible = false;
    }
}

double CLP::getObjCoeff(int j) const {
    requireColumn(j, "CLP::getObjCoeff");
    return std::ldexp(m_pdCost[j], -(m_pcColScale[j] + m_iObjScaleExp)); }

void CLP::setObjCoeff(int j, double v) {
    requireFinite(v, "CLP::setObjCoeff", "cost");
    beginEdit("CLP::setObjCoeff", EDIT_OBJECTIVE);
    requireColumn(j, "CLP::setObjCoeff");
    if (m_pOrigLP != nullptr) forgetOriginal();
    const double c = std::ldexp(v, m_pcColScale[j] + m_iObjScaleExp);
    m_pdCost[j] = m_bMaximize ? c : -c;
}

// On a closed LP the caller's costs are in user units whatever scale says: they are converted
// with the column's and the objective's exponents.
void CLP::setObjective(const double* cost, bool maximize, bool scale) {
    const int mode = beginEdit("CLP::setObjective", EDIT_OBJECTIVE);
    if (m_pOrigLP != nullptr) forgetOriginal();
    for (int j = 0; j < m_iColNum; ++j) requireFinite(cost[j], "CLP::setObjective", "cost");
    for (int j = 0; j < m_iColNum; ++j) {
        if (mode == EDIT_SCALED) {
            m_pdCost[j] = scaledCost(j, cost[j], maximize);
            continue;
        }
        double c = maximize ? cost[j] : -cost[j];
        if (scale) c = std::ldexp(c, m_pcColScale[j]);
        m_pdCost[j] = c;
    }
    m_bMaximize = maximize;
}

void CLP::setObjective(int k, bool maximize) {
    const int mode = beginEdit("CLP::setObjective", EDIT_OBJECTIVE);
    if (m_pOrigLP != nullptr) forgetOriginal();
    if (k >= SHIFT) requireColumn(k - SHIFT, "CLP::setObjective");
    else requireRow(k, "CLP::setObjective");
    for (int j = 0; j < m_iColNum; ++j) m_pdCost[j] = 0.0;
    if (k >= SHIFT) {
        const int j = k - SHIFT;
        m_pdCost[j] = mode == EDIT_SCALED ? scaledCost(j, 1.0, maximize) : (maximize ? 1.0 : -1.0);
    } else {
        for (int e = m_piRowFirst[k]; e >= 0; e = m_piRowNext[e]) {
            const int j = m_piEntryCol[e];
            const double a = m_pdEntryVal[e];
            // the row's coefficient in user units, then as a cost of its column
            m_pdCost[j] = mode == EDIT_SCALED ? scaledCost(j, std::ldexp(a, -(m_pcRowScale[k] + m_pcColScale[j])), maximize)
                                              : (maximize ? a : -a);
        }
    }
    m_bMaximize = maximize;
}

void CLP::changeEntry(double v, int i, int j) {
    static const char op[] = "CLP::changeEntry";
    requireFinite(v, op, "coefficient");
    const int mode = beginEdit(op, i < 0 ? EDIT_OBJECTIVE : EDIT_MATRIX);
    requireColumn(j, op);
    if (i >= m_iRowNum) throwBadIndex(op, "row"); // a negative row sets the cost
    if (m_pOrigLP != nullptr) forgetOriginal();
    if (i < 0) {
        m_pdCost[j] = mode == EDIT_SCALED ? scaledCost(j, v, m_bMaximize) : (m_bMaximize ? v : -v);
        return;
    }
    for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
        if (m_piEntryCol[e] == j) {
            m_pdEntryVal[e] = mode == EDIT_SCALED ? scaledEntry(i, j, v) : v;
            return;
        }
    }
    addEntry(v, i, j); // converts the value itself
}

// Multiplying a row by x is the same in every unit: no conversion is needed.
void CLP::multiplyCtr(int i, double x) {
    requireFinite(x, "CLP::multiplyCtr", "factor");
    beginEdit("CLP::multiplyCtr", EDIT_MATRIX);
    requireRow(i, "CLP::multiplyCtr");
    if (m_pOrigLP != nullptr) forgetOriginal();
    for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) m_pdEntryVal[e] *= x;
    const unsigned int t = m_puCtrType[i];
    double lhs = m_pdCtrSide[2 * i];
    double rhs = m_pdCtrSide[2 * i + 1];
    if (t & CTR_HAS_LHS) lhs *= x;
    if (t & CTR_HAS_RHS) rhs *= x;
    if (x < m_dZeroTol) {
        const double newLhs = (t & CTR_HAS_RHS) ? rhs : -INF;
        const double newRhs = (t & CTR_HAS_LHS) ? lhs : INF;
        lhs = newLhs;
        rhs = newRhs;
        unsigned int nt = t & ~(CTR_HAS_LHS | CTR_HAS_RHS);
        if (t & CTR_HAS_LHS) nt |= CTR_HAS_RHS;
        if (t & CTR_HAS_RHS) nt |= CTR_HAS_LHS;
        m_puCtrType[i] = nt;
    }
    m_pdCtrSide[2 * i] = lhs;
    m_pdCtrSide[2 * i + 1] = rhs;
}

void CLP::unpackRow(int k, double* dst) const {
    if (k > 0) requireRow(k - 1, "CLP::unpackRow");
    else if (k < 0) requireColumn(-(k + 1), "CLP::unpackRow");
    for (int j = 0; j < m_iColNum; ++j) dst[j] = 0.0;
    if (k > 0) {
        for (int e = m_piRowFirst[k - 1]; e >= 0; e = m_piRowNext[e]) dst[m_piEntryCol[e]] = m_pdEntryVal[e];
    } else if (k < 0) {
        dst[-k - 1] = 1.0;
    }
}

int CLP::getRow(int i, double* val, int* col, bool scaled) const {
    requireRow(i, "CLP::getRow");
    int cnt = 0;
    for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e], ++cnt) {
        const int j = m_piEntryCol[e];
        col[cnt] = j;
        if (val != nullptr)
            val[cnt] = scaled ? m_pdEntryVal[e] : std::ldexp(m_pdEntryVal[e], -(m_pcRowScale[i] + m_pcColScale[j]));
    }
    return cnt;
}

int CLP::getColumn(int j, double* val, int* row, bool scaled) const {
    requireColumn(j, "CLP::getColumn");
    int cnt = 0;
    for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e], ++cnt) {
        const int i = m_piEntryRow[e];
        row[cnt] = i;
        if (val != nullptr)
            val[cnt] = scaled ? m_pdEntryVal[e] : std::ldexp(m_pdEntryVal[e], -(m_pcRowScale[i] + m_pcColScale[j]));
    }
    return cnt;
}

// ---------------------------------------------------------------------------------------
// Growth
// ---------------------------------------------------------------------------------------

void CLP::reallocMemForRows(int newCap) {
    static const char* const prefix = "CLP::reallocMemForRows: ";
    char* block = zorva::allocBlock(newCap, ROW_BYTES, m_cpMsgBuf, prefix);
    const size_t m = static_cast<size_t>(std::min(m_iRowNum, newCap));
    const double* oldSide = m_pdCtrSide;
    const int* oldFirst = m_piRowFirst;
    const int* oldLen = m_piRowLen;
    const unsigned int* oldType = m_puCtrType;
    const int* oldHd = m_piCtrHd;
    const signed char* oldScale = m_pcRowScale;
    char* oldBlock = m_pRowMem;
    setRowPointers(block, newCap);
    if (m > 0) {
        std::memcpy(m_pdCtrSide, oldSide, 2 * m * sizeof(double));
        std::memcpy(m_piRowFirst, oldFirst, m * sizeof(int));
        std::memcpy(m_piRowLen, oldLen, m * sizeof(int));
        std::memcpy(m_puCtrType, oldType, m * sizeof(unsigned int));
        std::memcpy(m_piCtrHd, oldHd, m * sizeof(int));
        std::memcpy(m_pcRowScale, oldScale, m);
    }
    delete[] oldBlock;
    m_iMaxRowNum = newCap;
}

void CLP::reallocMemForColumns(int newCap) {
    static const char* const prefix = "CLP::reallocMemForColumns: ";
    char* block = zorva::allocBlock(newCap, COL_BYTES, m_cpMsgBuf, prefix);
    const size_t n = static_cast<size_t>(std::min(m_iColNum, newCap));
    const double* oldCost = m_pdCost;
    const double* oldBd = m_pdVarBd;
    const int* oldFirst = m_piColFirst;
    const int* oldLen = m_piColLen;
    const unsigned int* oldType = m_puVarType;
    const int* oldHd = m_piVarHd;
    const signed char* oldScale = m_pcColScale;
    char* oldBlock = m_pColMem;
    setColPointers(block, newCap);
    if (n > 0) {
        std::memcpy(m_pdCost, oldCost, n * sizeof(double));
        std::memcpy(m_pdVarBd, oldBd, 2 * n * sizeof(double));
        std::memcpy(m_piColFirst, oldFirst, n * sizeof(int));
        std::memcpy(m_piColLen, oldLen, n * sizeof(int));
        std::memcpy(m_puVarType, oldType, n * sizeof(unsigned int));
        std::memcpy(m_piVarHd, oldHd, n * sizeof(int));
        std::memcpy(m_pcColScale, oldScale, n);
    }
    delete[] oldBlock;
    m_iMaxColNum = newCap;
}

void CLP::reallocMemForAuxArrays(bool rowsGrew, bool) {
    static const char* const prefix = "CLP::reallocMemForAuxArrays: ";
    const long long len = static_cast<long long>(m_iLUCap) + m_iMaxRowNum + m_iMaxColNum + 1;
    const long long rowLen = 2LL * m_iMaxRowNum;
    zorva::checkCount(len, m_cpMsgBuf, prefix);
    if (rowsGrew) zorva::checkCount(rowLen, m_cpMsgBuf, prefix);
    double* pd = zorva::allocArray<double>(len, m_cpMsgBuf, prefix);
    int* pi = nullptr;
    double* prow = nullptr;
    try {
        pi = zorva::allocArray<int>(len, m_cpMsgBuf, prefix);
        if (rowsGrew) prow = zorva::allocArray<double>(rowLen, m_cpMsgBuf, prefix);
    } catch (...) {
        delete[] pd; // arrays already made in this call are freed first
        delete[] pi;
        throw;
    }
    long long keep = static_cast<long long>(m_iRowNum) + m_iColNum + m_iLUCap + 1;
    keep = std::min(keep, std::min(len, static_cast<long long>(m_iAuxBufLen)));
    if (keep > 0) {
        if (m_pdAuxBuf) std::memcpy(pd, m_pdAuxBuf, static_cast<size_t>(keep) * sizeof(double));
        if (m_piAuxBuf) std::memcpy(pi, m_piAuxBuf, static_cast<size_t>(keep) * sizeof(int));
    }
    zorva::workArrayMoved("m_pdAuxBuf", m_pdAuxBuf, static_cast<size_t>(m_iAuxBufLen) * sizeof(double), pd);
    zorva::workArrayMoved("m_piAuxBuf", m_piAuxBuf, static_cast<size_t>(m_iAuxBufLen) * sizeof(int), pi);
    delete[] m_pdAuxBuf;
    delete[] m_piAuxBuf;
    m_pdAuxBuf = pd;
    m_piAuxBuf = pi;
    m_iAuxBufLen = static_cast<int>(len);
    if (rowsGrew) {
        long long keepRow = std::min(2LL * m_iRowNum, std::min(rowLen, static_cast<long long>(m_iAuxRowBufLen)));
        if (keepRow > 0 && m_pdAuxRowBuf)
            std::memcpy(prow, m_pdAuxRowBuf, static_cast<size_t>(keepRow) * sizeof(double));
        zorva::workArrayMoved("m_pdAuxRowBuf", m_pdAuxRowBuf, static_cast<size_t>(m_iAuxRowBufLen) * sizeof(double),
                              prow);
        delete[] m_pdAuxRowBuf;
        m_pdAuxRowBuf = prow;
        m_iAuxRowBufLen = static_cast<int>(rowLen);
    }
}

// A failure after the row block has grown sets the capacity back: every array then still holds at
// least the capacity the members say (the larger row block is kept).
void CLP::incMaxRowNumber() {
    const int oldCap = m_iMaxRowNum;
    const long long newCap = growLines(oldCap);
    zorva::checkCount(newCap, m_cpMsgBuf, "CLP::incMaxRowNumber: ");
    reallocMemForRows(static_cast<int>(newCap));
    try {
        reallocMemForAuxArrays(true, false);
        if (m_pRowSimplexMem != nullptr) reallocRowMemForSimplex();
        if (m_pdNorm != nullptr && static_cast<long long>(m_iMaxRowNum) + m_iLUCap + 1 > m_iMaxColNum)
            reallocMemForNorms();
    } catch (...) {
        m_iMaxRowNum = oldCap;
        throw;
    }
}

void CLP::incMaxColumnNumber() {
    const int oldCap = m_iMaxColNum;
    const long long newCap = growLines(oldCap);
    zorva::checkCount(newCap, m_cpMsgBuf, "CLP::incMaxColumnNumber: ");
    reallocMemForColumns(static_cast<int>(newCap));
    try {
        reallocMemForAuxArrays(false, true);
        if (m_pColSimplexMem != nullptr) reallocColMemForSimplex();
        if (m_pdNorm != nullptr && static_cast<long long>(m_iMaxColNum) > static_cast<long long>(m_iMaxRowNum) + m_iLUCap + 1)
            reallocMemForNorms();
    } catch (...) {
        m_iMaxColNum = oldCap;
        throw;
    }
}

void CLP::reallocMemForEntries(int k) {
    static const char* const prefix = "CLP::reallocMemForEntries: ";
    const int oldCap = m_iMaxEntryNum;
    long long newCap = static_cast<long long>(k) + k / 2;
    newCap = std::max(newCap, static_cast<long long>(oldCap) + 1000);
    zorva::checkCount(newCap, m_cpMsgBuf, prefix);
    char* block = zorva::allocBlock(newCap, ENTRY_BYTES, m_cpMsgBuf, prefix);
    const size_t nz = static_cast<size_t>(std::min<long long>(m_iEntryNum, newCap));
    const double* oldVal = m_pdEntryVal;
    const int* oldRow = m_piEntryRow;
    const int* oldCol = m_piEntryCol;
    const int* oldRowNext = m_piRowNext;
    const int* oldColNext = m_piColNext;
    char* oldBlock = m_pEntryMem;
    setEntryPointers(block, static_cast<int>(newCap));
    if (nz > 0) {
        std::memcpy(m_pdEntryVal, oldVal, nz * sizeof(double));
        std::memcpy(m_piEntryRow, oldRow, nz * sizeof(int));
        std::memcpy(m_piEntryCol, oldCol, nz * sizeof(int));
        std::memcpy(m_piRowNext, oldRowNext, nz * sizeof(int));
        std::memcpy(m_piColNext, oldColNext, nz * sizeof(int));
    }
    delete[] oldBlock;
    if (m_pLogStream != nullptr) {
        *m_pLogStream << "CLP::reallocMemForEntries: old size " << oldCap << ", new size " << newCap << std::endl;
    }
    m_iMaxEntryNum = static_cast<int>(newCap);
}
