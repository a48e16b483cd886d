// Mod-2 cuts (cut types 5 and 6, sparse and dense): zero-half cuts from sums of integral rows.
//
// A sum of nearly binding integral rows, each taken in the direction of the side it is close to,
// whose coefficients are even on every fractional integer column while its right side is odd,
// divided by the common divisor of its coefficients and rounded down, is a valid inequality that
// the LP point violates when the rows are nearly tight. buildModPMatrix selects the rows (tight
// rows and rows whose slack is at most the row tolerance) and the matrix columns (basic integer
// columns at least the column tolerance away from both bounds that are odd in two or more rows);
// columns odd in a single row are folded into that row's weight instead. The rows are written as
// a bit matrix of coefficient parities with the parity of the residual right side as the last
// column, mod2Basis eliminates it over GF(2) and records in each row which rows were added to
// it, and every recorded combination is then built with the real coefficients: its division by
// the common divisor gives the cut when it gains something in the right side, otherwise the
// combination is an even row for the one-row parity cut. The cut is tested for violation before
// anything shortens it or reduces its coefficients: both argue over the cut's largest activity,
// which for a cut that holds everywhere in the box may lie below its side, and would then turn it
// into a wrong inequality. A cut of at most Ls entries is sparse, a longer one up to Ld dense.
//
// The cut needs no bound of the columns: only the integrality of the coefficients and of the
// columns. It is local when one of its rows is, or when the shortening moved an entry into the
// side at a node-local bound.
//
// Work arrays (n columns and m rows at the call's start; R matrix rows, C matrix columns):
//  - m_pdUb read as ints: the row list [0, m); the row marks of the construction [m, 2m), then
//    the elimination order [m, m + R).
//  - m_pdNorm: the row weights as doubles [0, m) during the construction; afterwards the column
//    map as ints [0, n) (-1 where absent), which mod2Cuts sets to -1 in full after the
//    construction and leaves at -1 on every return; it is borrowed only while a combination is
//    gathered, and again while mod2Cut hands an even row to parityCut (which uses the map and
//    m_pdNorm as ints behind it), so that the other routines that finish a cut may use m_pdNorm.
//    The row norms are marked invalid.
//  - m_piAuxBuf: the column list as ints [0, n) during the construction, the columns of each cut
//    in [0, n) afterwards; the row sides one byte per row from byte 4 n on.
//  - m_pdAuxBuf as ints [0, n): the odd-row counts of the columns (construction only).
//  - m_pdUd [0, n): the column weights during the construction, the coefficients of each cut
//    afterwards (the pivot row is forgotten).
//  - m_pdColWork as bytes [0, n): the column sides (until the bit matrix is written).
//  - the bit matrix in m_vuMod2Bits (at most MAX_MATRIX_WORDS words).
// None of these ranges is written by an added row (they lie below the value positions of the LP,
// or in arrays that adding a row leaves alone, with the row norms invalid); the row growth of an
// addition may move the arrays with their contents, so the pointers are taken again after it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Sort.h"
#include "cmip.h"
#include "misc.h"
#include "cutArithmetic.h"
#include "workViews.h"

namespace {

// Rows longer than this, or with a scale exponent below MIN_ROW_SCALE_EXP, never enter.
constexpr int MAX_SOURCE_ROW_LEN = 9999;
constexpr int MIN_ROW_SCALE_EXP = -6;
// Mark of a row that may not enter the matrix.
constexpr int EXCLUDED = -1;
// A row off its sides weighs its slack plus this much per entry.
constexpr double ROW_LEN_WEIGHT = 0.001;
// A general-integer matrix column weighs this much more than a binary at the same distance.
constexpr double GENERAL_COLUMN_WEIGHT = 0.1;
// The residual side of a row is odd when half of it lies more than this above an integer.
constexpr double ODD_SIDE_TOL = 0.1;
// A coefficient counts as odd when its remainder modulo 2 exceeds this.
constexpr double ODD_TOL = 0.5;
// A binary whose bound lies on this side of one half is fixed at that bound.
constexpr double BINARY_HALF = 0.5;
// Bits of a matrix word.
constexpr int WORD_BITS = 32;
// Largest bit matrix (in words, 64 MB) a call sets up; a larger one gives no cut in the round,
// as its elimination would outlast any gain of the cuts.
constexpr size_t MAX_MATRIX_WORDS = size_t(1) << 24;
// Common divisors up to this count as 1.
constexpr double UNIT_DIVISOR = 1.5;
// Slack added before the divided right side is rounded down.
constexpr double SIDE_ROUNDING_SLACK = 0.001;
// The division gains something when it lowers the right side by more than this.
constexpr double MIN_ROUNDING_GAIN = 0.01;
// Coefficients of a combination farther than this from an integer give no cut.
constexpr double INTEGRAL_TOL = 1e-9;
// Odd coefficients of non-binary columns: the sum of their larger bound distances up to this.
constexpr double MAX_ODD_DISTANCE = 0.5;
// Shortened cuts longer than Ls are dense only while at most this many sparse cuts were made.
constexpr int MAX_SPARSE_BEFORE_SHORT_DENSE = 19;
// Cuts whose exponents spread by more than this are marked rounded.
constexpr int ROUNDED_EXP_SPREAD = 8;
// Row exponent argument of safeAddCut that lets the cut route choose the exponent.
constexpr int CHOSEN_ROW_EXP = 127;

// Whether the integer value v is not divisible by p.
bool notDivisible(double v, int p) {
    if (p == 2) return zorva::remainderOfTwo(v) > ODD_TOL;
    return std::fmod(std::fabs(v), static_cast<double>(p)) > ODD_TOL;
}

// The bound a column is measured from by its side byte (1: upper); a column without that bound
// (held at 0 when it has none) is measured from its value.
double sideBound(const CMIP& mip, int j, unsigned char side) {
    const double b = side != 0 ? mip.upBoundOf(j) : mip.loBoundOf(j);
    return std::fabs(b) < mip.m_dVarInf ? b : mip.getVarValue(j);
}

} // namespace

CMIP::structMod2Round CMIP::mod2Limits() const {
    const int n = m_iColNum;
    const structCutProp& sparse = m_sCutProp[CUT_MOD2_SPARSE];
    const structCutProp& dense = m_sCutProp[CUT_MOD2_DENSE];
    structMod2Round r;
    const long long denseShare = static_cast<long long>(n) * dense.m_iMaxLenPercent / 100;
    const long long sparseShare = static_cast<long long>(n) * sparse.m_iMaxLenPercent / 100;
    r.denseLen = static_cast<int>(std::min<long long>(
        {std::max<long long>(denseShare, m_iMinCutLenLimit), m_iMaxCutLen, dense.m_iMaxLen}));
    r.sparseLen = static_cast<int>(std::min<long long>(sparseShare, r.denseLen));
    r.maxCuts = sparse.m_iMaxCuts;
    r.maxDense = dense.m_iMaxCuts;
    return r;
}

void CMIP::buildModPMatrix(int p, unsigned int kindMask, unsigned int eqMask, double colTol, double rowTol,
                           int& rowNum, int& colNum) {
    const int m = m_iRowNum, n = m_iColNum, k = m_iBasisSize, me = m_iRowNum + m_iExtraRowNum;
    const int firstNew = std::min(m_iRoundFirstRow, m);
    int* const rows = zorva::WorkView(m_pdUb, basisCapacity()).ints();
    int* const marks = rows + m;
    double* const rowWeight = m_pdNorm;
    unsigned char* const rowSide = reinterpret_cast<unsigned char*>(m_piAuxBuf + n);
    int* const colList = m_piAuxBuf;
    int* const colCount = zorva::WorkView(m_pdAuxBuf, m_iAuxBufLen).ints();
    double* const colWeight = m_pdUd;
    unsigned char* const colSide = zorva::WorkView(m_pdColWork, 2LL * m_iMaxColNum).bytes();
    const zorva::WorkBorrow countsHeld("m_pdAuxBuf", colCount, n, "CMIP::buildModPMatrix");
    forgetPivotRow();
    std::fill_n(marks, m, EXCLUDED);
    std::fill_n(colCount, n, 0);
    std::fill_n(colWeight, n, 0.0);
    std::fill_n(colSide, n, static_cast<unsigned char>(0));

    auto candidate = [&](int i) {
        const unsigned int t = m_puCtrType[i];
        if (m_piRowLen[i] > MAX_SOURCE_ROW_LEN || m_pcRowScale[i] < MIN_ROW_SCALE_EXP) return false;
        if ((t & (CTR_ALL_INT | CTR_INT_DATA)) != (CTR_ALL_INT | CTR_INT_DATA) || (t & CTR_ROUNDED)) return false;
        return (t & kindMask) != 0 || ((t & CTR_EQUATION) && (t & eqMask) != 0);
    };
    auto truncatedCoeff = [&](int i, double a) { return std::trunc(a * zorva::powerOfTwo(-m_pcRowScale[i])); };

    // 1. Tight rows, at the side they sit at.
    int R = 0;
    for (int q = 0; q < k; ++q) {
        const int i = m_piBasicRow[q];
        if (i < 0 || i >= m || !candidate(i)) continue;
        rowSide[i] = m_piRowState[i] > 0 ? 1 : 0;
        rows[R++] = i;
        marks[i] = 0;
        rowWeight[i] = 0.0;
    }
    int t0 = R;

    // 2. Rows off their sides, at the nearer side, while the slack is small.
    for (int q = k; q < me; ++q) {
        const int i = m_piBasicRow[q];
        if (i < 0 || i >= firstNew || !candidate(i)) continue;
        const unsigned int t = m_puCtrType[i];
        const double v = m_pdBasicVal[q];
        double s = 0.0;
        unsigned char side = 1;
        if (t & CTR_EQUATION) {
            s = 0.0;
        } else if (t & CTR_HAS_RHS) {
            s = m_pdCtrSide[2 * i + 1] - v;
            if ((t & CTR_HAS_LHS) && s > v - m_pdCtrSide[2 * i]) {
                s = v - m_pdCtrSide[2 * i];
                side = 0;
            }
        } else if (t & CTR_HAS_LHS) {
            s = v - m_pdCtrSide[2 * i];
            side = 0;
        } else {
            continue;
        }
        s = std::ldexp(s, -m_pcRowScale[i]);
        rowSide[i] = side;
        if (s > rowTol) continue;
        rows[R++] = i;
        marks[i] = 0;
        rowWeight[i] = s + ROW_LEN_WEIGHT * m_piRowLen[i];
    }

    // 3. Basic integer columns: sides, and the matrix columns among them.
    const bool packed = columnsPacked();
    int C = 0;
    for (int q = 0; q < k; ++q) {
        const int j = m_piBasicCol[q];
        if (j < 0 || j >= n) continue;
        const unsigned int vt = m_puVarType[j];
        if (!(vt & VAR_INTEGER)) continue;
        if ((vt & (VAR_HAS_LB | VAR_HAS_UB)) != (VAR_HAS_LB | VAR_HAS_UB)) {
            forColumnEntries(j, packed, [&](int e) {
                const int r = m_piEntryRow[e];
                if (r < m) marks[r] = EXCLUDED;
            });
            continue;
        }
        const double x = m_pdBasicVal[q], l = loBoundOf(j), u = upBoundOf(j);
        unsigned char side = 1;
        double d = u - x;
        if (u - x > x - l) {
            side = 0;
            d = x - l;
        }
        if (vt & VAR_BINARY) {
            if (u < BINARY_HALF) side = 0;
            else if (l > BINARY_HALF) side = 1;
        }
        colSide[j] = side;
        if (d < colTol) continue;
        int count = 0, first = -1;
        forColumnEntries(j, packed, [&](int e) {
            const int r = m_piEntryRow[e];
            if (r >= m || marks[r] < 0 || !notDivisible(truncatedCoeff(r, m_pdEntryVal[e]), p)) return;
            ++marks[r];
            ++count;
            if (first < 0) first = r;
        });
        if (count >= 2) {
            colList[C++] = j;
            colCount[j] = count;
            colWeight[j] = ((vt & VAR_BINARY) ? d : d + GENERAL_COLUMN_WEIGHT) / count;
        } else if (count == 1) {
            rowWeight[first] += d;
            if (rowWeight[first] > rowTol) marks[first] = EXCLUDED;
            else --marks[first];
        }
    }

    // 4. Held columns: the bound they sit at.
    for (int q = k; q < n; ++q) {
        const int j = m_piBasicCol[q];
        if (j < 0 || j >= n) continue;
        unsigned char side = m_piColState[j] > 0 ? 1 : 0;
        if (m_puVarType[j] & VAR_BINARY) {
            if (upBoundOf(j) < BINARY_HALF) side = 0;
            else if (loBoundOf(j) > BINARY_HALF) side = 1;
        }
        colSide[j] = side;
    }

    // 5. Rows without odd matrix columns leave, columns odd in one row fold into it.
    for (;;) {
        int kept = 0, keptTight = 0;
        for (int t = 0; t < R; ++t) {
            const int i = rows[t];
            if (marks[i] > 0) {
                if (t < t0) ++keptTight;
                rows[kept++] = i;
                continue;
            }
            for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) --colCount[m_piEntryCol[e]];
        }
        R = kept;
        t0 = keptTight;
        if (C == 0) break;
        bool again = false;
        int keptCols = 0;
        for (int c = 0; c < C; ++c) {
            const int j = colList[c];
            if (colCount[j] >= 2) {
                colList[keptCols++] = j;
                continue;
            }
            if (colCount[j] != 1) continue;
            int target = -1;
            forColumnEntries(j, packed, [&](int e) {
                const int r = m_piEntryRow[e];
                if (target < 0 && r < m && marks[r] > 0) target = r;
            });
            if (target < 0) continue;
            rowWeight[target] += colWeight[j];
            if (rowWeight[target] > rowTol) {
                marks[target] = EXCLUDED;
                again = true;
            } else if (--marks[target] == 0) {
                again = true;
            }
        }
        C = keptCols;
        if (!again) break;
    }
    if (C >= 2) SORT::decSortDouble(C, colList, colWeight);

    // 6. The rows off their sides by increasing weight.
    rowNum = R;
    colNum = C;
    if (R >= 2 && R - t0 >= 2) SORT::incSortDouble(R - t0, rows + t0, rowWeight);
}

int CMIP::mod2Basis(int rowNum, int colNum, int words, int* order, std::uint32_t* bits) {
    auto rowAt = [&](int s) { return bits + static_cast<size_t>(order[s]) * words; };
    auto hasBit = [](const std::uint32_t* row, int b) { return (row[b / WORD_BITS] >> (b % WORD_BITS)) & 1u; };
    int r = 0;
    for (int c = 0; c < colNum && r < rowNum; ++c) {
        if (!hasBit(rowAt(r), c)) {
            int s = r + 1;
            while (s < rowNum && !hasBit(rowAt(s), c)) ++s;
            if (s == rowNum) continue;
            std::swap(order[r], order[s]);
        }
        const std::uint32_t* pivot = rowAt(r);
        const std::uint32_t mask = 1u << (r % WORD_BITS);
        for (int s = r + 1; s < rowNum; ++s) {
            std::uint32_t* row = rowAt(s);
            if (hasBit(row, c)) {
                for (int w = 0; w < words; ++w) row[w] ^= pivot[w];
                row[r / WORD_BITS] |= mask;
            } else {
                row[r / WORD_BITS] &= ~mask;
            }
        }
        ++r;
    }
    return r;
}

bool CMIP::mod2Cut(int k, double b, double g, int spread, bool local, structMod2Round& round) {
    double* vals = m_pdUd;
    int* cols = m_piAuxBuf;
    auto activity = [&]() {
        double act = 0.0;
        for (int e = 0; e < k; ++e) act += vals[e] * getVarValue(cols[e]);
        return act;
    };
    const structCutProp& sparseProp = m_sCutProp[CUT_MOD2_SPARSE];
    const structCutProp& denseProp = m_sCutProp[CUT_MOD2_DENSE];
    double rhs = std::floor(b / g + SIDE_ROUNDING_SLACK);
    const bool gains = b - g * rhs > MIN_ROUNDING_GAIN;
    // The division's cut is tested before the shortening and the coefficient reduction see it.
    if (gains && activity() - rhs <= std::min(sparseProp.m_dMinViolation, denseProp.m_dMinViolation)) return false;

    bool dense = false;
    if (k <= round.sparseLen) {
        dense = false;
    } else if (k <= round.denseLen && round.dense < round.maxDense) {
        dense = true;
    } else {
        int expSum = 0;
        bool shrunkLocal = false;
        shrinkCut(round.sparseLen, k, cols, vals, rhs, expSum, shrunkLocal);
        if (shrunkLocal) local = true;
        if (k == 0) return false;
        if (k <= round.sparseLen) dense = false;
        else if (k <= round.denseLen && round.dense < round.maxDense &&
                 round.cuts - round.dense <= MAX_SPARSE_BEFORE_SHORT_DENSE)
            dense = true;
        else return false;
    }
    const int cutType = dense ? CUT_MOD2_DENSE : CUT_MOD2_SPARSE;
    const double minViol = m_sCutProp[cutType].m_dMinViolation;
    unsigned int type = CTR_ALL_INT | CTR_INT_DATA;
    if (gains) {
        if (activity() - rhs <= minViol) return false;
    } else {
        bool unitOddBinaries = true;
        for (int e = 0; e < k && unitOddBinaries; ++e) {
            const double c = std::fabs(vals[e]);
            unitOddBinaries = (m_puVarType[cols[e]] & VAR_BINARY) && c < UNIT_DIVISOR && zorva::remainderOfTwo(c) > ODD_TOL;
        }
        if (unitOddBinaries) return false;
        unsigned int parityType = local ? CTR_LOCAL : 0u;
        // The combination whose division gains nothing is an even row: the one-row parity cut
        // makes its cut (the column map in m_pdNorm reads -1 here, as parityCut needs). The map is
        // the caller's range for parityCut, so it is held for the call.
        const zorva::WorkBorrow mapHeld("m_pdNorm", zorva::WorkView(m_pdNorm, m_iMaxColNum).ints(), m_iColNum,
                                        "CMIP::mod2Cut");
        k = parityCut(minViol, k, cols, vals, rhs, parityType);
        if (k == 0) return false;
        type = parityType;
    }
    type |= classifyAndReduceCoeff(k, vals, cols, rhs, true, false);
    if (k == 0) return false;
    if (local) type |= CTR_LOCAL;
    if (!isNewCut(k, cols, vals, -INF, rhs, 0)) return false;
    if (spread > ROUNDED_EXP_SPREAD) type |= CTR_ROUNDED;
    ++round.cuts;
    if (dense) ++round.dense;
    m_iCurCutType = cutType;
    safeAddCut(cutHandle(cutType), type, -INF, rhs, k, vals, cols, true, CHOSEN_ROW_EXP, 0);
    return true;
}

void CMIP::mod2Cuts(double colTol, double rowTol, int& denseNum, int& sparseNum) {
    denseNum = sparseNum = 0;
    const int m = m_iRowNum, n = m_iColNum;
    if (m < 2 || n < 1 || m_pRowSimplexMem == nullptr || m_pColSimplexMem == nullptr || m_pdNorm == nullptr) return;
    // The separator keeps ints in m_pdNorm: the weights it held are no longer valid.
    m_bRowNormsValid = false;
    m_bColNormsValid = false;
    const long long normInts = std::max(2LL * m, static_cast<long long>(n));
    const zorva::WorkBorrow listHeld("m_pdUb", m_pdUb, m, "CMIP::mod2Cuts");
    const zorva::WorkBorrow auxHeld("m_piAuxBuf", reinterpret_cast<unsigned char*>(m_piAuxBuf),
                                    4LL * n + m, "CMIP::mod2Cuts");
    const zorva::WorkBorrow udHeld("m_pdUd", m_pdUd, n, "CMIP::mod2Cuts");
    // The column map (first n ints of m_pdNorm) reads -1 on every return; memset writes it
    // bytewise over the row weights of the construction.
    auto clearMap = [&]() { std::memset(m_pdNorm, 0xFF, sizeof(int) * static_cast<size_t>(n)); };

    // The construction and the elimination.
    int R = 0, C = 0, W = 0, rank = 0;
    std::uint32_t* bits = nullptr;
    {
        const zorva::WorkBorrow normHeld("m_pdNorm", m_pdNorm, (normInts + 1) / 2, "CMIP::mod2Cuts");
        const zorva::WorkBorrow sidesHeld("m_pdColWork", m_pdColWork, (n + 7) / 8, "CMIP::mod2Cuts");
        buildModPMatrix(2, ~0u, 0u, colTol, rowTol, R, C);
        clearMap();
        if (R < 2 || C < 1) return;

        W = (C + WORD_BITS) / WORD_BITS;
        const size_t need = static_cast<size_t>(R) * static_cast<size_t>(W);
        if (need > MAX_MATRIX_WORDS) return;
        try {
            if (m_vuMod2Bits.size() < need) m_vuMod2Bits.resize(need);
        } catch (const std::bad_alloc&) {
            return;
        }
        bits = m_vuMod2Bits.data();
        std::fill_n(bits, need, 0u);
        int* const map = zorva::WorkView(m_pdNorm, (normInts + 1) / 2).ints();
        const int* const colList = m_piAuxBuf;
        for (int c = 0; c < C; ++c) map[colList[c]] = c;
        const int* const rows = zorva::WorkView(m_pdUb, m).ints();
        const unsigned char* const rowSide = reinterpret_cast<const unsigned char*>(m_piAuxBuf + n);
        const unsigned char* const colSide = zorva::WorkView(m_pdColWork, n).bytes();
        for (int s = 0; s < R; ++s) {
            const int i = rows[s];
            const int r = m_pcRowScale[i];
            std::uint32_t* row = bits + static_cast<size_t>(s) * W;
            const double unscale = zorva::powerOfTwo(-r);
            double D = rowSide[i] != 0 ? m_pdCtrSide[2 * i + 1] : m_pdCtrSide[2 * i];
            for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
                const int j = m_piEntryCol[e];
                const double a = m_pdEntryVal[e];
                const int pos = map[j];
                if (pos >= 0 && notDivisible(std::trunc(a * unscale), 2))
                    row[pos / WORD_BITS] |= 1u << (pos % WORD_BITS);
                D -= a * sideBound(*this, j, colSide[j]);
            }
            const double h = std::ldexp(D, -r - 1);
            if (h - std::floor(h + ODD_SIDE_TOL) > ODD_SIDE_TOL) row[C / WORD_BITS] |= 1u << (C % WORD_BITS);
        }
        int* const order = zorva::WorkView(m_pdUb, m).ints() + m;
        for (int s = 0; s < R; ++s) order[s] = s;
        rank = mod2Basis(R, C, W, order, bits);
        clearMap();
    }

    // The combinations recorded by the elimination, each turned into a cut when it gives one.
    {
        structMod2Round round = mod2Limits();
        const int spreadLimit = m_sCutProp[CUT_MOD2_SPARSE].m_iMaxExpSpread;
        for (int s = 0; s < R && round.cuts < round.maxCuts; ++s) {
            // The arrays may have moved with the last added cut.
            double* const vals = m_pdUd;
            int* const cols = m_piAuxBuf;
            int* const cmap = zorva::WorkView(m_pdNorm, n).ints();
            const int* const list = zorva::WorkView(m_pdUb, m).ints();
            const int* const ord = list + m;
            const unsigned char* const sides = reinterpret_cast<const unsigned char*>(m_piAuxBuf + n);
            const std::uint32_t* const rec = bits + static_cast<size_t>(ord[s]) * W;

            // Combination of the row at position s with the rows of its record, gathered through
            // the column map (held only meanwhile: the cut's own routines may use m_pdNorm).
            zorva::WorkBorrow mapHeld("m_pdNorm", cmap, n, "CMIP::mod2Cuts");
            int k = 0;
            double b = 0.0;
            bool local = false;
            auto addRow = [&](int i) {
                const int r = m_pcRowScale[i];
                const bool right = sides[i] != 0;
                const double sign = right ? 1.0 : -1.0;
                for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
                    const int j = m_piEntryCol[e];
                    const double a = sign * std::ldexp(m_pdEntryVal[e], -r);
                    if (cmap[j] < 0) {
                        cmap[j] = k;
                        cols[k] = j;
                        vals[k] = a;
                        ++k;
                    } else {
                        vals[cmap[j]] += a;
                    }
                }
                b += sign * std::ldexp(right ? m_pdCtrSide[2 * i + 1] : m_pdCtrSide[2 * i], -r);
                if (m_puCtrType[i] & CTR_LOCAL) local = true;
            };
            addRow(list[ord[s]]);
            const int recorded = std::min(s, rank);
            for (int t = 0; t < recorded; ++t)
                if ((rec[t / WORD_BITS] >> (t % WORD_BITS)) & 1u) addRow(list[ord[t]]);
            for (int e = 0; e < k; ++e) cmap[cols[e]] = -1;
            mapHeld.release();

            // Common divisor of the integral coefficients.
            int kept = 0;
            bool integral = true;
            for (int e = 0; e < k; ++e) {
                if (std::fabs(vals[e]) <= m_dZeroTol) continue;
                if (std::fabs(vals[e] - std::round(vals[e])) > INTEGRAL_TOL) integral = false;
                vals[kept] = vals[e];
                cols[kept] = cols[e];
                ++kept;
            }
            k = kept;
            if (k == 0 || !integral) continue;
            double g = std::fabs(vals[0]);
            for (int e = 1; e < k && g > UNIT_DIVISOR; ++e) g = CLP::GCD(g, std::fabs(vals[e]));
            if (g < 1.0 - INTEGRAL_TOL) continue;

            // Scaled coefficients, their exponents, the distance of odd non-binary columns.
            kept = 0;
            int minExp = 0, maxExp = 0;
            double distance = 0.0;
            bool skip = false;
            for (int e = 0; e < k && !skip; ++e) {
                const double c = std::floor(vals[e] / g + 0.5);
                if (std::fabs(c) <= ODD_TOL) continue;
                const int j = cols[e];
                const int x = MISC::binaryExponent(std::fabs(c));
                if (kept == 0) minExp = maxExp = x;
                minExp = std::min(minExp, x);
                maxExp = std::max(maxExp, x);
                if (zorva::remainderOfTwo(c) > ODD_TOL && !(m_puVarType[j] & VAR_BINARY)) {
                    const double v = getVarValue(j);
                    distance += std::max(v - loBoundOf(j), upBoundOf(j) - v);
                    if (distance > MAX_ODD_DISTANCE) skip = true;
                }
                vals[kept] = c;
                cols[kept] = j;
                ++kept;
            }
            k = kept;
            if (skip || k == 0) continue;
            if (maxExp - minExp > spreadLimit || maxExp > spreadLimit + 1) continue;
            mod2Cut(k, b, g, maxExp - minExp, local, round);
        }
        denseNum = round.dense;
        sparseNum = round.cuts - round.dense;
    }
}
