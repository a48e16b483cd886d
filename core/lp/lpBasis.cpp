// The tight-line basis of CLP: the simplex memory blocks and the creation of the CLU, the
// partition bookkeeping (compression, sums over held columns), primal and dual solution
// computation (row-wise or column-wise products), incremental updates, the cost copy, and the
// getters of column values, row activities, slacks, the user-unit solution and the row duals.
//
// Encoding used throughout (k = m_iBasisSize, e = m_iExtraRowNum):
//  - tight positions 0..n-1: p < k basis rows (a row i >= 0, or a bound row ~j), p >= k held
//    columns outside the partition (m_pdDual, m_pdUd, primal weights);
//  - value positions 0..m+e-1: p < k partition columns, p >= k rows off their sides
//    (m_pdBasicVal, m_pdUb, dual weights);
//  - states: p+1 (upper side / bound) or ~p (lower side / bound) for a tight line at position p,
//    SHIFT + p for a line whose value stands at value position p.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "alloc.h"
#include "lp.h"
#include "lu.h"
#include "prepStack.h"
#include "workViews.h"

namespace {

// Position stored in a state below SHIFT (p+1 or ~p).
// Elements of 12 bytes in the simplex row block: the sums (M doubles + M ints for the states)
// and, per position, BasicVal, Ub, the pivot values (3P doubles) plus BasicRow and the pivot
// index pairs (3P ints).
long long rowBlockElements(long long maxRows, long long P) { return maxRows + 3 * P; }

} // namespace

// ---------------------------------------------------------------------------------------
// Simplex memory
// ---------------------------------------------------------------------------------------

// Slices the row block: doubles first (sums, values, pivot column, pivot values), then ints
// (row states, basis rows, pivot index pairs).
static void setRowSimplexPointers(CLP& lp, char* block, int maxRows, int P) {
    double* d = reinterpret_cast<double*>(block);
    lp.m_pdNonBasicRowSum = d;
    lp.m_pdBasicVal = d + maxRows;
    lp.m_pdUb = lp.m_pdBasicVal + P;
    lp.m_pdPivVal = lp.m_pdUb + P;
    int* in = reinterpret_cast<int*>(lp.m_pdPivVal + P);
    lp.m_piRowState = in;
    lp.m_piBasicRow = in + maxRows;
    lp.m_piPivIdx = lp.m_piBasicRow + P;
    // The second half of the pivot index pairs holds the positions of the sparse lines that the
    // factor updates solve. A position there is read before it is known to be set and trusted
    // only when the index it points to leads back, so every slot starts with a defined value.
    std::fill_n(lp.m_piPivIdx, 2 * static_cast<size_t>(P), 0);
}

// Bytes per column in the simplex column block: Dual and Ud (doubles), the ratio-test keys,
// BasicCol, ColState and the pivot-row list (ints), and the pivot-row marks (bytes).
constexpr long long COL_BLOCK_ELEMENT = 2 * sizeof(double) + sizeof(CLP::RatioKey) + 3 * sizeof(int) + 1;

// Slices the column block (doubles, keys, then ints, then bytes). The marks start cleared and the
// pivot-row list empty, so a fresh block holds no list.
static void setColSimplexPointers(CLP& lp, char* block, int maxCols) {
    double* d = reinterpret_cast<double*>(block);
    lp.m_pdDual = d;
    lp.m_pdUd = d + maxCols;
    lp.m_pRatioKeys = reinterpret_cast<CLP::RatioKey*>(lp.m_pdUd + maxCols);
    int* in = reinterpret_cast<int*>(lp.m_pRatioKeys + maxCols);
    lp.m_piBasicCol = in;
    lp.m_piColState = in + maxCols;
    lp.m_piUdHeldIdx = in + 2 * static_cast<size_t>(maxCols);
    lp.m_pcUdMark = reinterpret_cast<unsigned char*>(lp.m_piUdHeldIdx + maxCols);
    std::memset(lp.m_pcUdMark, 0, static_cast<size_t>(maxCols));
    lp.m_iUdHeldNum = -1;
    lp.m_bUdListForPivot = false;
}

void CLP::allocRowMemForSimplex() {
    const char* prefix = "CLP::allocRowMemForSimplex(): ";
    const long long P = static_cast<long long>(m_iMaxRowNum) + m_iLUCap + 1;
    zorva::checkCount(P, m_cpMsgBuf, prefix);
    char* block = zorva::allocBlock(rowBlockElements(m_iMaxRowNum, P), 12, m_cpMsgBuf, prefix);
    delete[] m_pRowSimplexMem;
    m_pRowSimplexMem = block;
    setRowSimplexPointers(*this, block, m_iMaxRowNum, static_cast<int>(P));
}

void CLP::allocColMemForSimplex() {
    const char* prefix = "CLP::allocColMemForSimplex(): ";
    char* block = zorva::allocBlock(m_iMaxColNum, COL_BLOCK_ELEMENT, m_cpMsgBuf, prefix);
    delete[] m_pColSimplexMem;
    m_pColSimplexMem = block;
    setColSimplexPointers(*this, block, m_iMaxColNum);
}

void CLP::allocMemForNorms() {
    const char* prefix = "CLP::allocMemForNorms(): ";
    const long long P = static_cast<long long>(m_iMaxRowNum) + m_iLUCap + 1;
    double* norms = zorva::allocArray<double>(std::max<long long>(m_iMaxColNum, P), m_cpMsgBuf, prefix);
    delete[] m_pdNorm;
    m_pdNorm = norms;
}

void CLP::reallocRowMemForSimplex() {
    const char* prefix = "CLP::reallocRowMemForSimplex(): ";
    const long long P = static_cast<long long>(m_iMaxRowNum) + m_iLUCap + 1;
    zorva::checkCount(P, m_cpMsgBuf, prefix);
    char* block = zorva::allocBlock(rowBlockElements(m_iMaxRowNum, P), 12, m_cpMsgBuf, prefix);
    double* oldSums = m_pdNonBasicRowSum;
    double* oldVal = m_pdBasicVal;
    double* oldUb = m_pdUb;
    int* oldState = m_piRowState;
    int* oldBasicRow = m_piBasicRow;
    char* oldBlock = m_pRowSimplexMem;
    setRowSimplexPointers(*this, block, m_iMaxRowNum, static_cast<int>(P));
    m_pRowSimplexMem = block;
    if (oldBlock != nullptr) {
        const size_t m = static_cast<size_t>(std::max(m_iRowNum, 0));
        const size_t me = static_cast<size_t>(std::max(m_iRowNum + m_iExtraRowNum, 0));
        std::memcpy(m_pdNonBasicRowSum, oldSums, m * sizeof(double));
        std::memcpy(m_piRowState, oldState, m * sizeof(int));
        std::memcpy(m_pdBasicVal, oldVal, me * sizeof(double));
        std::memcpy(m_pdUb, oldUb, me * sizeof(double));
        std::memcpy(m_piBasicRow, oldBasicRow, me * sizeof(int));
        zorva::workArrayMoved("m_pdUb", oldUb, static_cast<size_t>(P) * sizeof(double), m_pdUb);
        delete[] oldBlock;
    }
}

void CLP::reallocColMemForSimplex() {
    const char* prefix = "CLP::reallocColMemForSimplex(): ";
    char* block = zorva::allocBlock(m_iMaxColNum, COL_BLOCK_ELEMENT, m_cpMsgBuf, prefix);
    double* oldDual = m_pdDual;
    double* oldUd = m_pdUd;
    int* oldBasicCol = m_piBasicCol;
    int* oldState = m_piColState;
    char* oldBlock = m_pColSimplexMem;
    setColSimplexPointers(*this, block, m_iMaxColNum);
    m_pColSimplexMem = block;
    if (oldBlock != nullptr) {
        const size_t n = static_cast<size_t>(std::max(m_iColNum, 0));
        std::memcpy(m_pdDual, oldDual, n * sizeof(double));
        std::memcpy(m_pdUd, oldUd, n * sizeof(double));
        std::memcpy(m_piBasicCol, oldBasicCol, n * sizeof(int));
        std::memcpy(m_piColState, oldState, n * sizeof(int));
        zorva::workArrayMoved("m_pdUd", oldUd, static_cast<size_t>(m_iMaxColNum) * sizeof(double), m_pdUd);
        delete[] oldBlock;
    }
}

void CLP::reallocMemForNorms() {
    const char* prefix = "CLP::reallocMemForNorms(): ";
    const long long P = static_cast<long long>(m_iMaxRowNum) + m_iLUCap + 1;
    const long long len = std::max<long long>(m_iMaxColNum, P);
    double* norms = zorva::allocArray<double>(len, m_cpMsgBuf, prefix);
    if (m_pdNorm != nullptr) {
        // The live counts never exceed the old capacity: growth happens before a line is added.
        const int keep = std::max(std::max(m_iColNum, m_iRowNum + m_iExtraRowNum), 0);
        std::memcpy(norms, m_pdNorm, static_cast<size_t>(keep) * sizeof(double));
        zorva::workArrayMoved("m_pdNorm", m_pdNorm, static_cast<size_t>(len) * sizeof(double), norms);
        delete[] m_pdNorm;
    }
    m_pdNorm = norms;
}

// A defined (not yet meaningful) partition right after allocation: no basis row, every row off
// its sides at value position i, every column held at its lower bound at tight position j, all
// values, sums and duals 0. A start basis replaces it before the values are used.
static void installEmptyPartition(CLP& lp) {
    const int m = lp.m_iRowNum, n = lp.m_iColNum;
    lp.m_iBasisSize = 0;
    lp.m_iExtraRowNum = 0;
    lp.m_iBasicRowEntryNum = 0;
    lp.m_iBasicColEntryNum = 0;
    lp.m_dNonBasicObj = 0.0;
    lp.m_dObjVal = 0.0;
    for (int i = 0; i < m; ++i) {
        lp.m_piRowState[i] = CLP::SHIFT + i;
        lp.m_piBasicRow[i] = i;
        lp.m_pdNonBasicRowSum[i] = 0.0;
        lp.m_pdBasicVal[i] = 0.0;
        lp.m_pdUb[i] = 0.0;
    }
    for (int j = 0; j < n; ++j) {
        lp.m_piColState[j] = ~j;
        lp.m_piBasicCol[j] = j;
        lp.m_pdDual[j] = 0.0;
        lp.m_pdUd[j] = 0.0;
    }
    lp.m_bRowNormsValid = lp.m_bColNormsValid = false;
}

void CLP::allocMemForSimplex() {
    allocRowMemForSimplex();
    allocColMemForSimplex();
    allocMemForNorms();

    // Dimension and entry budget of the factorisation, in 64 bits. A problem without rows (or
    // without columns) gets dimension 0 and no division by the missing count.
    const long long n = m_iColNum, m = m_iRowNum, nz = m_iEntryNum;
    const long long n2 = (m_uGenFlags & GEN_COLUMNS) ? n + n / 2 : n;
    const long long m2 = (m_uGenFlags & GEN_ROWS) ? m + m / 2 : m;
    long long dim, estimate;
    if (n2 <= m2) {
        dim = n2;
        estimate = m > 0 ? (nz / m) * n2 : 0;
    } else {
        dim = m2;
        estimate = n > 0 ? (nz / n) * m2 : 0;
    }
    constexpr long long INT_LIMIT = 0x7fffffffLL;
    dim = std::min(std::max(dim, 1LL), INT_LIMIT / 16); // never 0: the CLU sizes arrays by it
    long long entryCap = std::max(4 * dim, estimate);
    entryCap = std::min(entryCap, INT_LIMIT);

    CLU* lu = nullptr;
    try {
        lu = new CLU(this, static_cast<int>(dim), static_cast<int>(entryCap), m_iLUCap, m_dZeroTol, m_dAbsPivTol);
    } catch (const std::bad_alloc& e) {
        zorva::throwMemoryError(m_cpMsgBuf, "CLP::allocMemForSimplex(): ", e.what());
    }
    delete m_pLU;
    m_pLU = lu;
    installEmptyPartition(*this);
}

// ---------------------------------------------------------------------------------------
// Partition bookkeeping
// ---------------------------------------------------------------------------------------

// Work arrays: m_pdAuxBuf[0 .. max(n, m+e)-1] holds the old weights while they are renumbered
// (only when a kind of weight is valid).
void CLP::compressBasis() {
    const int n = m_iColNum, m = m_iRowNum;
    const int k = m_iBasisSize, e = m_iExtraRowNum;
    const bool rowNorms = m_bRowNormsValid, colNorms = m_bColNormsValid;

    // 1. a column held through a bound row finds its column weight at the bound row's position
    if (!rowNorms && colNorms && e > 0) {
        for (int p = 0; p < k; ++p) {
            const int L = m_piBasicRow[p];
            if (L >= 0) continue;
            const int j = ~L;
            m_piColState[j] = m_piColState[j] >= 1 ? p + 1 : ~p;
        }
    }
    // 2. the old weights
    if (colNorms) std::memcpy(m_pdAuxBuf, m_pdNorm, static_cast<size_t>(std::max(n, 0)) * sizeof(double));
    else if (rowNorms)
        std::memcpy(m_pdAuxBuf, m_pdNorm, static_cast<size_t>(std::max(m + e, 0)) * sizeof(double));

    // 3. columns
    const int kNew = k - e;
    m_iBasicColEntryNum = 0;
    m_iBasicRowEntryNum = 0;
    int basic = 0, held = kNew;
    for (int j = 0; j < n; ++j) {
        const int s = m_piColState[j];
        if (s >= SHIFT) {
            const int q = s - SHIFT;
            m_piBasicCol[basic] = j;
            m_piColState[j] = SHIFT + basic;
            m_iBasicColEntryNum += m_piColLen[j];
            if (rowNorms) m_pdNorm[basic] = m_pdAuxBuf[q];
            ++basic;
        } else {
            const int old = tightPosOf(s);
            const bool atUpper = s >= 1;
            m_piBasicCol[held] = j;
            m_piColState[j] = atUpper ? held + 1 : ~held;
            if (colNorms) m_pdNorm[held] = m_pdAuxBuf[old];
            if (old < k) {
                // it was held through its bound row: it joins the sums of the held columns
                const double bound = atUpper ? m_pdVarBd[2 * j + 1] : m_pdVarBd[2 * j];
                if (std::fabs(bound) > m_dZeroTol) incColumnSum(j, bound);
            }
            ++held;
        }
    }
    // 4. rows
    int tight = 0, off = kNew;
    for (int i = 0; i < m; ++i) {
        const int s = m_piRowState[i];
        if (s >= SHIFT) {
            const int q = s - SHIFT;
            m_piBasicRow[off] = i;
            m_piRowState[i] = SHIFT + off;
            if (rowNorms) m_pdNorm[off] = m_pdAuxBuf[q];
            ++off;
        } else {
            const int old = tightPosOf(s);
            m_piBasicRow[tight] = i;
            m_piRowState[i] = s >= 1 ? tight + 1 : ~tight;
            m_iBasicRowEntryNum += m_piRowLen[i];
            if (colNorms) m_pdNorm[tight] = m_pdAuxBuf[old];
            ++tight;
        }
    }
    // 5.
    m_iBasisSize = kNew;
    m_iExtraRowNum = 0;
}

void CLP::updatePartition(bool careful) {
    compressBasis();
    m_pLU->updatePartition(careful);
}

void CLP::computeBasicColumnSum() {
    const int m = m_iRowNum, n = m_iColNum, k = m_iBasisSize;
    for (int i = 0; i < m; ++i) m_pdNonBasicRowSum[i] = 0.0;
    m_dNonBasicObj = 0.0;
    for (int p = k; p < n; ++p) {
        const int j = m_piBasicCol[p];
        incColumnSum(j, getHeldBound(j));
    }
    m_dCheckValueScale = 0.0; // fresh sums: no rounding of earlier magnitudes is left
}

// A column without any finite bound that stands outside the partition is held at 0: both of its
// stored bound values are 0 while its bound flags stay clear, so everything that asks whether a
// bound exists still says no. Holding it at the stand-in +-m_dVarInf instead would put terms of
// 1e12 into the row sums, and every value computed from them would lose its last digits (rows
// would then look satisfied only relative to those terms). Returns the number of columns held
// outside the partition, or through a bound row, whose value this changed; the caller rebuilds the
// sums and values then. With countHeld false the states are not read (no basis exists yet).
int CLP::holdFreeColumnsAtZero(bool countHeld) {
    const int n = m_iColNum;
    int moved = 0;
    for (int j = 0; j < n; ++j) {
        if (!isFreeColumn(j)) continue;
        double* bd = m_pdVarBd + 2 * j;
        if (bd[0] == 0.0 && bd[1] == 0.0) continue;
        if (countHeld && m_piColState[j] < SHIFT && getHeldBound(j) != 0.0) ++moved;
        bd[0] = 0.0;
        bd[1] = 0.0;
    }
    return moved;
}

void CLP::incColumnSum(int j, double x) {
    if (std::fabs(x) <= m_dZeroTol) return;
    forColumnEntries(j, columnsPacked(), [&](int t) { m_pdNonBasicRowSum[m_piEntryRow[t]] += m_pdEntryVal[t] * x; });
    m_dNonBasicObj += m_pdCost[j] * x;
}

// ---------------------------------------------------------------------------------------
// Primal values
// ---------------------------------------------------------------------------------------

void CLP::computeX(double* x, int j) {
    const int k = m_iBasisSize, me = m_iRowNum + m_iExtraRowNum;
    if (x == nullptr) {
        x = m_pdBasicVal;
        for (int p = 0; p < k; ++p) {
            const int L = m_piBasicRow[p];
            if (L >= 0) x[p] = getTightSide(L) - m_pdNonBasicRowSum[L];
            else x[p] = getHeldBound(~L);
        }
        for (int p = k; p < me; ++p) x[p] = m_pdNonBasicRowSum[m_piBasicRow[p]];
    }
    if (k > 0) m_pLU->solve(x);
    extendPrimeSolution(x, j, 0);
}

void CLP::extendPrimeSolution(double* x, int j, int rule) {
    const int k = m_iBasisSize, me = m_iRowNum + m_iExtraRowNum;
    if (x == nullptr) {
        x = m_pdBasicVal;
        for (int p = k; p < me; ++p) x[p] = m_pdNonBasicRowSum[m_piBasicRow[p]];
    }
    if (me <= k) return;
    bool colWise;
    if (rule < 0) colWise = true;
    else if (rule > 0) colWise = false;
    else {
        const long long R = static_cast<long long>(m_iEntryNum) - m_iBasicRowEntryNum;
        const long long C = m_iBasicColEntryNum;
        if (m_uMatrixOrder & ORDER_BY_COLUMNS) colWise = 16 * R > C;
        else if (m_uMatrixOrder & ORDER_BY_ROWS) colWise = 16 * C <= R;
        else colWise = C <= R;
    }
    if (colWise) {
        const bool packed = columnsPacked();
        for (int p = 0; p < k; ++p) {
            const double v = x[p];
            if (std::fabs(v) <= m_dZeroTol) continue;
            forColumnEntries(m_piBasicCol[p], packed, [&](int t) {
                const int s = m_piRowState[m_piEntryRow[t]];
                if (s >= SHIFT) x[s - SHIFT] += m_pdEntryVal[t] * v;
            });
        }
        if (j >= 0) {
            forColumnEntries(j, packed, [&](int t) {
                const int s = m_piRowState[m_piEntryRow[t]];
                if (s >= SHIFT) x[s - SHIFT] -= m_pdEntryVal[t];
            });
        }
    } else {
        for (int q = k; q < me; ++q) {
            const int i = m_piBasicRow[q];
            double sum = x[q];
            for (int t = m_piRowFirst[i]; t >= 0; t = m_piRowNext[t]) {
                const int c = m_piEntryCol[t];
                if (c == j) {
                    sum -= m_pdEntryVal[t];
                    continue;
                }
                const int p = getColumnPosition(c);
                if (p < k && std::fabs(x[p]) > m_dZeroTol) sum += m_pdEntryVal[t] * x[p];
            }
            x[q] = sum;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Dual values
// ---------------------------------------------------------------------------------------

void CLP::computeY(double* y, bool withFixed) {
    const int n = m_iColNum, k = m_iBasisSize;
    if (y == nullptr) {
        y = m_pdDual;
        for (int p = 0; p < n; ++p) y[p] = m_pdCost[m_piBasicCol[p]];
    }
    if (k > 0) m_pLU->solveTr(y);
    extendDualSolution(y, 0, withFixed);
}

// Fixed columns get their reduced cost in both traversals, so that their value never depends on
// the traversal chosen; withFixed is kept for the callers' sake and changes nothing.
void CLP::extendDualSolution(double* y, int rule, bool /*withFixed*/) {
    const int n = m_iColNum, k = m_iBasisSize;
    if (y == nullptr) {
        y = m_pdDual;
        for (int p = k; p < n; ++p) y[p] = m_pdCost[m_piBasicCol[p]];
    }
    if (n <= k) return;
    bool colWise;
    if (rule > 0) colWise = true;
    else if (rule < 0) colWise = false;
    else {
        long long A = 0;
        for (int q = 0; q < k; ++q) {
            const int L = m_piBasicRow[q];
            if (L >= 0 && std::fabs(y[q]) > m_dZeroTol) A += m_piRowLen[L];
        }
        const long long D = static_cast<long long>(m_iEntryNum) - m_iBasicColEntryNum;
        if (m_uMatrixOrder & ORDER_BY_COLUMNS) colWise = 16 * A > D;
        else if (m_uMatrixOrder & ORDER_BY_ROWS) colWise = 16 * D <= A;
        else colWise = D <= A;
    }
    if (colWise) {
        // The multipliers of the tight rows by row index, 0 for the rows off their sides, keep
        // the inner loop to one lookup per entry instead of a decoded row state. A product with
        // such a 0 subtracts a signed zero, which leaves a sum unchanged unless the sum is -0: a
        // sum that starts anywhere but at -0 never becomes -0, since subtracting from +0 or
        // cancelling to zero gives +0. A column whose start is -0 takes the walk that skips the
        // rows off their sides, so every dual is the one that walk gives, bit for bit.
        const bool packed = columnsPacked();
        double* rowFactor = rowFactors();
        for (int q = 0; q < k; ++q)
            if (m_piBasicRow[q] >= 0) rowFactor[m_piBasicRow[q]] = y[q];
        for (int p = k; p < n; ++p) {
            double d = y[p];
            if (d == 0.0 && std::signbit(d)) {
                forColumnEntries(m_piBasicCol[p], packed, [&](int t) {
                    const int s = m_piRowState[m_piEntryRow[t]];
                    if (s < SHIFT) d -= m_pdEntryVal[t] * y[tightPosOf(s)];
                });
            } else {
                forColumnEntries(m_piBasicCol[p], packed, [&](int t) { d -= m_pdEntryVal[t] * rowFactor[m_piEntryRow[t]]; });
            }
            y[p] = d;
        }
        for (int q = 0; q < k; ++q)
            if (m_piBasicRow[q] >= 0) rowFactor[m_piBasicRow[q]] = 0.0;
    } else {
        for (int q = 0; q < k; ++q) {
            const int i = m_piBasicRow[q];
            if (i < 0) continue;
            const double v = y[q];
            if (std::fabs(v) <= m_dZeroTol) continue;
            for (int t = m_piRowFirst[i]; t >= 0; t = m_piRowNext[t]) {
                const int s = m_piColState[m_piEntryCol[t]];
                if (s >= SHIFT) continue;
                const int p = tightPosOf(s);
                if (p >= k) y[p] -= m_pdEntryVal[t] * v;
            }
        }
    }
}

double CLP::getReducedCost(int j, double cj, const double* y) const {
    double d = cj;
    forColumnEntries(j, columnsPacked(), [&](int t) {
        const int s = m_piRowState[m_piEntryRow[t]];
        if (s < SHIFT) d -= m_pdEntryVal[t] * y[tightPosOf(s)];
    });
    return d;
}

double CLP::computeObjValue(bool recompute) {
    const int n = m_iColNum, k = m_iBasisSize;
    if (recompute) {
        m_dNonBasicObj = 0.0;
        for (int p = k; p < n; ++p) {
            const int j = m_piBasicCol[p];
            const double b = getHeldBound(j);
            if (std::fabs(b) > m_dZeroTol) m_dNonBasicObj += m_pdCost[j] * b;
        }
    }
    double obj = m_dNonBasicObj;
    for (int p = 0; p < k; ++p) obj += m_pdCost[m_piBasicCol[p]] * m_pdBasicVal[p];
    return obj;
}

void CLP::updateSolution() {
    updatePartition(false);
    computeBasicColumnSum();
    computeX(nullptr, -1);
    computeY(nullptr, false);
    m_dObjVal = computeObjValue(false);
}

void CLP::updatePrimalSolution(double t) {
    if (std::fabs(t) <= m_dZeroTol) return;
    const int me = m_iRowNum + m_iExtraRowNum;
    for (int p = 0; p < me; ++p) m_pdBasicVal[p] -= t * m_pdUb[p];
}

// With m_bUdListForPivot the pivot row is non-zero at most at the basis rows and the listed held
// positions (the dual method's pivot row, kept through the basis change: when the partition grew,
// the entering position moved to the old basis size and a listed position now below the basis
// size is covered by the basis part). Otherwise every tight position is updated.
void CLP::updateDualSolution(int p, double t) {
    if (std::fabs(t) > m_dZeroTol) {
        double* dual = m_pdDual;
        const double* ud = m_pdUd;
        if (m_bUdListForPivot && m_iUdHeldNum >= 0) {
            const int k = m_iBasisSize;
            for (int q = 0; q < k; ++q) dual[q] -= t * ud[q];
            for (int c = 0; c < m_iUdHeldNum; ++c) {
                const int q = m_piUdHeldIdx[c];
                if (q >= k) dual[q] -= t * ud[q];
            }
        } else {
            const int n = m_iColNum;
            for (int q = 0; q < n; ++q) dual[q] -= t * ud[q];
        }
    }
    m_pdDual[p] = t;
}

// ---------------------------------------------------------------------------------------
// Scatter and swap operations
// ---------------------------------------------------------------------------------------

void CLP::unpackRowForBasis(int i, double* d) const {
    const int n = m_iColNum;
    for (int p = 0; p < n; ++p) d[p] = 0.0;
    for (int t = m_piRowFirst[i]; t >= 0; t = m_piRowNext[t]) d[getColumnPosition(m_piEntryCol[t])] = m_pdEntryVal[t];
}

void CLP::unpackColumnForBasis(int j, double* d, int r, double* ar) const {
    const int me = m_iRowNum + m_iExtraRowNum;
    for (int p = 0; p < me; ++p) d[p] = 0.0;
    if (ar != nullptr) *ar = 0.0;
    for (int t = m_piColFirst[j]; t >= 0; t = m_piColNext[t]) {
        const int i = m_piEntryRow[t];
        const int s = m_piRowState[i];
        if (s < SHIFT) d[tightPosOf(s)] = m_pdEntryVal[t];
        else if (i == r && ar != nullptr) *ar = m_pdEntryVal[t];
    }
}

void CLP::swapNonBasicColumns(int p, int q) {
    if (p == q) return;
    const int jp = m_piBasicCol[p], jq = m_piBasicCol[q];
    m_piBasicCol[p] = jq;
    m_piBasicCol[q] = jp;
    m_piColState[jp] = m_piColState[jp] >= 1 ? q + 1 : ~q;
    m_piColState[jq] = m_piColState[jq] >= 1 ? p + 1 : ~p;
    std::swap(m_pdDual[p], m_pdDual[q]);
    std::swap(m_pdUd[p], m_pdUd[q]);
    if (m_iUdDirtyNum >= 0) {
        // A value of the pivot row that moves to an unlisted held position is listed there.
        const int limit = m_iColNum;
        for (const int r : {p, q}) {
            if (m_pdUd[r] == 0.0 || r < m_iUdDirtyPrefix) continue;
            if (m_iUdDirtyNum < limit) m_piUdHeldIdx[m_iUdDirtyNum++] = r;
            else m_iUdDirtyNum = -1;
            if (m_iUdDirtyNum < 0) break;
        }
    }
    if (m_bColNormsValid) {
        std::swap(m_pdAuxBuf[p], m_pdAuxBuf[q]);
        std::swap(m_pdNorm[p], m_pdNorm[q]);
    }
}

void CLP::swapNonBasicRows(int p, int q) {
    if (p == q) return;
    const int ip = m_piBasicRow[p], iq = m_piBasicRow[q];
    m_piBasicRow[p] = iq;
    m_piBasicRow[q] = ip;
    m_piRowState[ip] = SHIFT + q;
    m_piRowState[iq] = SHIFT + p;
    std::swap(m_pdBasicVal[p], m_pdBasicVal[q]);
    std::swap(m_pdUb[p], m_pdUb[q]);
    if (m_bRowNormsValid) {
        std::swap(m_pdAuxBuf[p], m_pdAuxBuf[q]);
        std::swap(m_pdNorm[p], m_pdNorm[q]);
    }
}

// ---------------------------------------------------------------------------------------
// Removal of slack generated lines
// ---------------------------------------------------------------------------------------

// Work arrays: m_piAuxBuf holds the lists handed to the notifications, then the column map that
// compressMatrix leaves; m_pdAuxRowBuf the row map (as ints). Both weight kinds become invalid
// when lines are removed, since their positions move.
void CLP::deleteNonBasicLines(int rowStart, int colStart, bool update, double tol) {
    if (m_pRowSimplexMem == nullptr || m_pColSimplexMem == nullptr) return;
    if (m_iExtraRowNum > 0) compressBasis(); // positions without bound rows; refactorised below
    const int m = m_iRowNum, n = m_iColNum;
    int rowCount = 0, colCount = 0;
    int* list = m_piAuxBuf;

    // 1., 2. slack rows
    for (int i = std::max(rowStart, 0); i < m; ++i) {
        if (m_puCtrType[i] & CTR_KEEP) continue;
        const int s = m_piRowState[i];
        if (s < SHIFT || m_piRowFirst[i] < 0) continue;
        const double act = getRowValue(i);
        if (act - m_pdCtrSide[2 * i] > tol && m_pdCtrSide[2 * i + 1] - act > tol) list[rowCount++] = i;
    }
    if (rowCount > 0) {
        setCtrsInactive(rowCount, list);
        list = m_piAuxBuf; // a notification may have grown the work arrays
        for (int t = 0; t < rowCount; ++t) m_piRowFirst[list[t]] = -1;
    }
    // 3. columns held at a zero lower bound (a column without finite bounds held at 0 has no
    // lower bound: it stays)
    for (int j = std::max(colStart, 0); j < n; ++j) {
        const int s = m_piColState[j];
        if (s >= 0 || isFreeColumn(j)) continue; // states below 0: held at the lower bound
        if (std::fabs(m_pdVarBd[2 * j]) < m_dVarTol) list[colCount++] = j;
    }
    if (colCount > 0) {
        setColumnsInactive(colCount, list);
        list = m_piAuxBuf;
        for (int t = 0; t < colCount; ++t) m_piColFirst[list[t]] = -1;
    }
    if (rowCount == 0 && colCount == 0) return;

    // 4. compress, then renumber the partition through the maps left by the compression
    compressMatrix(m_iBaseRowNum, m_iBaseColNum, false, update);
    const int* rowMap = zorva::WorkView(m_pdAuxRowBuf, m_iAuxRowBufLen).ints();
    const int* colMap = m_piAuxBuf;
    const int k = m_iBasisSize;
    int tight = 0, off = k;
    for (int i = 0; i < m; ++i) {
        const int ni = rowMap[i];
        if (ni < 0) continue;
        const int s = m_piRowState[i];
        if (s < SHIFT) {
            m_piRowState[ni] = s >= 1 ? tight + 1 : ~tight;
            m_piBasicRow[tight++] = ni;
        } else {
            m_piRowState[ni] = SHIFT + off;
            m_piBasicRow[off++] = ni;
        }
    }
    {
        // the compression may also drop lines it finds empty: every state is renumbered
        int basic = 0, held = k;
        for (int j = 0; j < n; ++j) {
            const int nj = colMap[j];
            if (nj < 0) continue;
            const int s = m_piColState[j];
            if (s >= SHIFT) {
                m_piColState[nj] = SHIFT + basic;
                m_piBasicCol[basic++] = nj;
            } else {
                m_piColState[nj] = s >= 1 ? held + 1 : ~held;
                m_piBasicCol[held++] = nj;
            }
        }
    }
    m_iBasicRowEntryNum = 0;
    for (int p = 0; p < k; ++p) m_iBasicRowEntryNum += m_piRowLen[m_piBasicRow[p]];
    m_iBasicColEntryNum = 0;
    for (int p = 0; p < k; ++p) m_iBasicColEntryNum += m_piColLen[m_piBasicCol[p]];
    m_bRowNormsValid = false;
    m_bColNormsValid = false;
    if (update) updateSolution();
}

// ---------------------------------------------------------------------------------------
// Cost copy
// ---------------------------------------------------------------------------------------

bool CLP::storeObj() {
    delete[] m_pdCostCopy;
    m_pdCostCopy = new (std::nothrow) double[m_iColNum > 0 ? static_cast<size_t>(m_iColNum) : 1];
    if (m_pdCostCopy == nullptr) return false;
    if (m_iColNum > 0) std::memcpy(m_pdCostCopy, m_pdCost, sizeof(double) * static_cast<size_t>(m_iColNum));
    return true;
}

void CLP::restoreObj(bool recompute) {
    if (m_pdCostCopy == nullptr) return;
    if (m_iColNum > 0) std::memcpy(m_pdCost, m_pdCostCopy, sizeof(double) * static_cast<size_t>(m_iColNum));
    if (recompute) {
        computeY(nullptr, false);
        m_dObjVal = computeObjValue(true);
    }
    delete[] m_pdCostCopy;
    m_pdCostCopy = nullptr;
}

// ---------------------------------------------------------------------------------------
// Values
// ---------------------------------------------------------------------------------------

double CLP::getVarValue(int j) const {
    const int s = m_piColState[j];
    if (s >= SHIFT) return m_pdBasicVal[s - SHIFT];
    return s < 1 ? m_pdVarBd[2 * j] : m_pdVarBd[2 * j + 1];
}

double CLP::getRowValue(int i, const double* x) const {
    double sum = 0.0;
    for (int t = m_piRowFirst[i]; t >= 0; t = m_piRowNext[t]) sum += m_pdEntryVal[t] * x[m_piEntryCol[t]];
    return sum;
}

double CLP::getBasicLeftHand(int i, const double* v) const {
    const int k = m_iBasisSize;
    double sum = 0.0;
    for (int t = m_piRowFirst[i]; t >= 0; t = m_piRowNext[t]) {
        const int p = getColumnPosition(m_piEntryCol[t]);
        if (p < k) sum += m_pdEntryVal[t] * v[p];
    }
    return sum;
}

double CLP::getRowValue(int i) const {
    const int s = m_piRowState[i];
    if (s < SHIFT) return getTightSide(i);
    const int q = s - SHIFT;
    if (q < m_iRowNum + m_iExtraRowNum) return m_pdBasicVal[q];
    return m_pdNonBasicRowSum[i] + getBasicLeftHand(i, m_pdBasicVal);
}

double CLP::getCtrRightSlack(int i, bool internal) const {
    if (!(m_puCtrType[i] & CTR_HAS_RHS)) return INF;
    const int s = m_piRowState[i];
    double slack;
    if (s < SHIFT) {
        if (s >= 1) slack = 0.0;
        else slack = (m_puCtrType[i] & CTR_EQUATION) ? 0.0 : m_pdCtrSide[2 * i + 1] - m_pdCtrSide[2 * i];
    } else {
        slack = m_pdCtrSide[2 * i + 1] - getRowValue(i);
    }
    return internal ? slack : std::ldexp(slack, -m_pcRowScale[i]);
}

double CLP::getCtrLeftSlack(int i, bool internal) const {
    if (!(m_puCtrType[i] & CTR_HAS_LHS)) return INF;
    const int s = m_piRowState[i];
    double slack;
    if (s < SHIFT) {
        if (s < 1) slack = 0.0;
        else slack = (m_puCtrType[i] & CTR_EQUATION) ? 0.0 : m_pdCtrSide[2 * i + 1] - m_pdCtrSide[2 * i];
    } else {
        slack = getRowValue(i) - m_pdCtrSide[2 * i];
    }
    return internal ? slack : std::ldexp(slack, -m_pcRowScale[i]);
}

// Writes only into x (never into the problem's own bound or cost storage). Without a basis (no
// simplex memory, for example after preprocessing proved infeasibility) nothing is read or
// written and 0 is returned; a problem without columns still gets the values of the removed ones.
int CLP::getPrimeSolution(const double* v, double* x) {
    if (x == nullptr) return 0;
    const int n = m_iColNum;
    if (n > 0) {
        if (v == nullptr || m_pColSimplexMem == nullptr || m_pRowSimplexMem == nullptr) return 0;
        if (x == m_pdVarBd || x == m_pdCost) return 0;
        const int k = m_iBasisSize;
        for (int p = 0; p < k; ++p) {
            const int j = m_piBasicCol[p];
            x[j] = std::ldexp(v[p], m_pcColScale[j]);
        }
        for (int p = k; p < n; ++p) {
            const int j = m_piBasicCol[p];
            x[j] = std::ldexp(getHeldBound(j), m_pcColScale[j]);
        }
    } else if (m_uState & STATE_INFEASIBLE) {
        return 0;
    }
    if ((m_uPrepFlags & PREP_ON) && m_pPrepStack != nullptr) return m_pPrepStack->extendSolution(n, m_piVarHd, x);
    return n;
}

// Without a basis (no simplex memory or no dual values given) every row dual is 0.
void CLP::getDualRowVars(double* y, const double* v, bool internal) const {
    if (y == nullptr) return;
    const int m = m_iRowNum, k = m_iBasisSize;
    for (int i = 0; i < m; ++i) y[i] = 0.0;
    if (v == nullptr || m_pRowSimplexMem == nullptr) return;
    for (int p = 0; p < k; ++p) {
        const int i = m_piBasicRow[p];
        if (i < 0 || std::fabs(v[p]) <= m_dZeroTol) continue;
        y[i] = internal ? v[p] : std::ldexp(v[p], m_pcRowScale[i] - m_iObjScaleExp);
    }
}
