// Symmetry detection (the CMIP side of the search of CAUT), orbits, the reductions drawn from the
// generators, and the lifetime of the symmetry object.
//
// This file belongs to both cores. The core of the Python module has no aut.cpp: it reaches the
// search, and the deletion of its object, only through the weak entries of CAUT (aut.h), so a
// program that links that core alone still links (and finds no symmetry). Nothing here touches
// the pool or the tree.
//
// Work arrays:
//  - buildInitPartition: m_piAuxBuf[0 .. n + m) the column and row orders, m_pdAuxBuf read as ints
//    [0 .. n + m + 2) the cell starts; detectSymmetry hands them to the search and leaves nothing.
//  - isGeneratorNonOverlapping: m_pdAuxRowBuf read as bytes, one mark per row, cleared at entry
//    and at return.
//  - processSimpleGenerators: m_pdColWork read as ints [0 .. n), the representative per column.
//  - processOrbits: m_piAuxBuf [0 .. n/2 + 2) the orbit starts and from int n/2 + 2 on one mark byte
//    per column; m_pdAuxBuf [0 .. k) the generator list (made again after rows are added);
//    m_pdColWork ints [0 .. 4n) the orbit items and the union-find; m_pdAuxRowBuf [0 .. 2m) the
//    activity bounds; m_pdLineWork [0 .. 2m) their adjustments, zero outside the test. Nothing
//    stays marked.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "aut.h"
#include "cmip.h"
#include "misc.h"
#include "workViews.h"

namespace {

// Multipliers of the wrapping 64-bit sums of the invariants and edge weights.
constexpr std::uint64_t HASH_MUL_CODE = 2860486313ULL;
constexpr std::uint64_t HASH_MUL_RANK = 5915587277ULL;
// Bits of the quantised mantissa sum.
constexpr int MANTISSA_BITS = 16;
// Limits of the symmetry search called from preprocessing.
constexpr long long DETECT_TIME_MS = CAUT::TIME_LIMIT_MS;
// A search that would end within this many milliseconds of its start is not begun.
constexpr long long MIN_DETECT_TIME_MS = 1;

// Field layout of one value inside a 32-bit code word: the bit set for a positive value, the bit
// for a negative one, the bit for a negative exponent, and the multiplier of |exponent|.
struct ValueField {
    std::uint64_t pos, neg, negExp, expMul;
};

// Adds the code of v to word and its mantissa to sum (nothing for |v| <= tol).
void addValue(double v, double tol, const ValueField& f, std::uint64_t& word, double& sum) {
    if (!(std::fabs(v) > tol)) return;
    int e = 0;
    const double m = std::frexp(std::fabs(v), &e);
    word += v > 0 ? f.pos : f.neg;
    if (e < 0) word += f.negExp;
    word += static_cast<std::uint64_t>(e < 0 ? -static_cast<long long>(e) : e) * f.expMul;
    sum += m;
}

// (word << 32) | the quantised mantissa sum, in unsigned arithmetic.
std::uint64_t packCode(std::uint64_t word, double sum, double tol) {
    const double q = std::ceil(std::ldexp(sum, MANTISSA_BITS) - tol);
    const std::uint64_t low = q > 0 && q < 4294967296.0 ? static_cast<std::uint64_t>(q) : 0;
    return (word << 32) | low;
}

// own + sum_k (codes[k] * HASH_MUL_CODE + k * HASH_MUL_RANK), codes sorted as signed numbers.
std::uint64_t invariantOf(std::uint64_t own, std::vector<long long>& codes) {
    std::sort(codes.begin(), codes.end());
    std::uint64_t h = own;
    for (size_t k = 0; k < codes.size(); ++k)
        h += static_cast<std::uint64_t>(codes[k]) * HASH_MUL_CODE + static_cast<std::uint64_t>(k) * HASH_MUL_RANK;
    return h;
}

// Writes the cells of the items sorted by (invariant, index): the order and the cell starts.
int cellsByInvariant(int count, const std::vector<long long>& inv, int base, int* order, int* starts) {
    std::vector<int> idx(static_cast<size_t>(count));
    for (int t = 0; t < count; ++t) idx[t] = t;
    std::sort(idx.begin(), idx.end(), [&](int a, int b) {
        const long long x = inv[base + a], y = inv[base + b];
        return x != y ? x < y : a < b;
    });
    int cells = 0;
    for (int t = 0; t < count; ++t) {
        order[t] = idx[t];
        if (t == 0 || inv[base + idx[t]] != inv[base + idx[t - 1]]) starts[cells++] = t;
    }
    starts[cells] = count;
    return cells;
}

// The entry at position pos (counted from 0) of the row list that starts at entry first.
int entryAt(const int* rowNext, int first, int pos) {
    int e = first;
    for (int k = 0; k < pos && e >= 0; ++k) e = rowNext[e];
    return e;
}

// Whether colPerm takes the members of SOS row i onto those of SOS row r (of the same kind) so
// that the SOS condition holds for a point exactly when it holds for its image. For an SOS1 row
// the members must go onto the members of r in any order; for an SOS2 row the member at position
// k must go onto the member at position k of r, or every one onto the member at position L - 1 - k
// (a reversal keeps which members are neighbours; any other reordering does not). The positions
// are those of the row lists, which the SOS tests and branching walk. The entries of i with a
// coefficient beyond tol are known to go onto entries of r already (isAutomorphism); the SOS1 test
// looks only for the others.
bool sosMembersKept(const int* rowFirst, const int* rowNext, const int* entryCol, const double* entryVal,
                    double tol, bool sos2, int i, int r, const int* colPerm) {
    int lenI = 0, lenR = 0;
    for (int e = rowFirst[i]; e >= 0; e = rowNext[e]) ++lenI;
    for (int f = rowFirst[r]; f >= 0; f = rowNext[f]) ++lenR;
    if (lenI != lenR) return false;
    if (!sos2) {
        for (int e = rowFirst[i]; e >= 0; e = rowNext[e]) {
            if (std::fabs(entryVal[e]) > tol) continue;
            const int image = colPerm[entryCol[e]];
            bool found = false;
            for (int f = rowFirst[r]; f >= 0 && !found; f = rowNext[f]) found = entryCol[f] == image;
            if (!found) return false;
        }
        return true;
    }
    bool forward = true;
    for (int e = rowFirst[i], f = rowFirst[r]; e >= 0 && forward; e = rowNext[e], f = rowNext[f])
        forward = colPerm[entryCol[e]] == entryCol[f];
    if (forward) return true;
    int k = 0;
    for (int e = rowFirst[i]; e >= 0; e = rowNext[e], ++k)
        if (colPerm[entryCol[e]] != entryCol[entryAt(rowNext, rowFirst[r], lenR - 1 - k)]) return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Lifetime
// ---------------------------------------------------------------------------------------

// The master owns the object; clones only forget the shared pointer. An object exists only where
// the search exists, so destroy does too.
void CMIP::freeAut() {
    if (m_iThreadIdx == 0 && m_pAut != nullptr) CAUT::destroy(m_pAut);
    m_pAut = nullptr;
}

// ---------------------------------------------------------------------------------------
// Detection
// ---------------------------------------------------------------------------------------

std::uint64_t CMIP::autEdgeWeight(double a) const {
    int e = 0;
    const double f = std::frexp(std::fabs(a), &e);
    const std::uint64_t s = a > 0 ? 1 : 2;
    const std::uint64_t absE = static_cast<std::uint64_t>(e < 0 ? -static_cast<long long>(e) : e);
    const std::uint64_t code = s | (e < 0 ? 4u : 0u) | (absE << 4);
    const double qd = std::ceil(std::ldexp(f, MANTISSA_BITS) - m_dZeroTol);
    const std::uint64_t q = qd > 0 ? static_cast<std::uint64_t>(qd) : 0;
    return code * HASH_MUL_CODE + q * HASH_MUL_RANK;
}

void CMIP::rowDegFromColSet(int k, int* cols, long long* deg) {
    for (int t = 0; t < k; ++t)
        for (int e = m_piColFirst[cols[t]]; e >= 0; e = m_piColNext[e]) {
            const double a = m_pdEntryVal[e];
            if (!(std::fabs(a) > m_dZeroTol)) continue;
            long long& d = deg[m_piEntryRow[e]];
            d = static_cast<long long>(static_cast<std::uint64_t>(d) + autEdgeWeight(a));
        }
}

void CMIP::colDegFromRowSet(int k, int* rows, long long* deg) {
    for (int t = 0; t < k; ++t)
        for (int e = m_piRowFirst[rows[t]]; e >= 0; e = m_piRowNext[e]) {
            const double a = m_pdEntryVal[e];
            if (!(std::fabs(a) > m_dZeroTol)) continue;
            long long& d = deg[m_piEntryCol[e]];
            d = static_cast<long long>(static_cast<std::uint64_t>(d) + autEdgeWeight(a));
        }
}

void CMIP::buildInitPartition(int& colCells, int& rowCells) {
    const int n = m_iColNum, m = m_iRowNum;
    const double tol = m_dZeroTol;
    std::vector<long long> inv(static_cast<size_t>(n + m));
    std::vector<long long> codes;
    // Fields of the code words (see the head of this file for where they are used).
    static const ValueField colCoef = {0x1, 0x2, 0x100, 0x100};
    static const ValueField colLhs = {0x4, 0x8, 0x200, 0x1000};
    static const ValueField colRhs = {0x10, 0x20, 0x400, 0x10000};
    static const ValueField ownCost = {0x2, 0x4, 0x100, 0x100};
    static const ValueField ownLo = {0x8, 0x10, 0x200, 0x4000};
    static const ValueField ownUp = {0x20, 0x40, 0x400, 0x100000};
    static const ValueField rowCoef = {0x1, 0x2, 0x1000, 0x1000};
    static const ValueField rowCost = {0x10, 0x20, 0x2000, 0x10000};
    static const ValueField rowLo = {0x40, 0x80, 0x4000, 0x100000};
    static const ValueField rowUp = {0x100, 0x200, 0x8000, 0x1000000};
    static const ValueField rowOwnLhs = {2, 4, 0x20, 0x100};
    static const ValueField rowOwnRhs = {8, 16, 0x40, 0x4000};

    for (int j = 0; j < n; ++j) {
        codes.clear();
        for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e]) {
            const double a = m_pdEntryVal[e];
            if (!(std::fabs(a) > tol)) continue;
            const int i = m_piEntryRow[e];
            std::uint64_t word = 0;
            double sum = 0;
            addValue(a, tol, colCoef, word, sum);
            if (m_puCtrType[i] & CTR_HAS_LHS) addValue(m_pdCtrSide[2 * i], tol, colLhs, word, sum);
            if (m_puCtrType[i] & CTR_HAS_RHS) addValue(m_pdCtrSide[2 * i + 1], tol, colRhs, word, sum);
            codes.push_back(static_cast<long long>(packCode(word, sum, tol)));
        }
        std::uint64_t word = 0;
        double sum = 0;
        if (std::fabs(m_pdCost[j]) > tol) addValue(m_pdCost[j], tol, ownCost, word, sum);
        else word = (m_puVarType[j] & VAR_INTEGER) ? 1 : 0;
        if (m_puVarType[j] & VAR_HAS_LB) addValue(m_pdVarBd[2 * j], tol, ownLo, word, sum);
        if (m_puVarType[j] & VAR_HAS_UB) addValue(m_pdVarBd[2 * j + 1], tol, ownUp, word, sum);
        std::uint64_t h = invariantOf(packCode(word, sum, tol), codes);
        // The norm cones are no rows of the matrix, so nothing here sees which cone a column
        // belongs to or where in it: a column of a cone stays where it is (isAutomorphism), and its
        // own invariant keeps the search from trying to move it.
        if (m_puVarType[j] & VAR_IN_NORM_CTR) h += (static_cast<std::uint64_t>(j) + 1) * HASH_MUL_CODE * HASH_MUL_RANK;
        inv[j] = static_cast<long long>(h);
    }
    // The rows see which columns an SOS2 row holds but not in which order; a symmetry keeps each
    // member's distance from the nearer end of its row (it keeps the order or reverses it, see
    // isAutomorphism), so that distance goes into the member's invariant.
    for (int i = 0; i < m; ++i) {
        if (!(m_puCtrType[i] & CTR_SOS2)) continue;
        int len = 0;
        for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) ++len;
        int k = 0;
        for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e], ++k) {
            const std::uint64_t dist = static_cast<std::uint64_t>(std::min(k, len - 1 - k)) + 1;
            const int j = m_piEntryCol[e];
            inv[j] = static_cast<long long>(static_cast<std::uint64_t>(inv[j]) + dist * HASH_MUL_RANK * HASH_MUL_RANK);
        }
    }
    for (int i = 0; i < m; ++i) {
        codes.clear();
        for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
            const double a = m_pdEntryVal[e];
            if (!(std::fabs(a) > tol)) continue;
            const int j = m_piEntryCol[e];
            std::uint64_t word = (m_puVarType[j] & VAR_INTEGER) ? 0x400 : 0;
            double sum = 0;
            addValue(a, tol, rowCoef, word, sum);
            addValue(m_pdCost[j], tol, rowCost, word, sum);
            if (m_puVarType[j] & VAR_HAS_LB) addValue(m_pdVarBd[2 * j], tol, rowLo, word, sum);
            if (m_puVarType[j] & VAR_HAS_UB) addValue(m_pdVarBd[2 * j + 1], tol, rowUp, word, sum);
            codes.push_back(static_cast<long long>(packCode(word, sum, tol)));
        }
        const unsigned int intBits = CTR_ALL_INT | CTR_INT_DATA;
        std::uint64_t word = (m_puCtrType[i] & intBits) == intBits ? 1 : 0;
        double sum = 0;
        if (m_puCtrType[i] & CTR_HAS_LHS) addValue(m_pdCtrSide[2 * i], tol, rowOwnLhs, word, sum);
        if (m_puCtrType[i] & CTR_HAS_RHS) addValue(m_pdCtrSide[2 * i + 1], tol, rowOwnRhs, word, sum);
        inv[n + i] = static_cast<long long>(invariantOf(packCode(word, sum, tol), codes));
    }
    const zorva::WorkView starts(m_pdAuxBuf, m_iAuxBufLen);
    colCells = cellsByInvariant(n, inv, 0, m_piAuxBuf, starts.ints());
    rowCells = cellsByInvariant(m, inv, n, m_piAuxBuf + n, starts.ints() + n + 1);
}

bool CMIP::isAutomorphism(int* rowPerm, int* colPerm) {
    const double tol = m_dZeroTol;
    const int n = m_iColNum, m = m_iRowNum;
    auto near = [tol](double a, double b) { return std::fabs(a - b) <= tol; };
    for (int j = 0; j < n; ++j) {
        const int k = colPerm[j];
        if (k == j) continue;
        // A column of a norm cone maps onto itself: the cones are not compared.
        if (m_puVarType[j] & VAR_IN_NORM_CTR) return false;
        if (k < 0 || k >= n || m_puVarType[j] != m_puVarType[k] || !near(m_pdCost[j], m_pdCost[k]) ||
            !near(loBoundOf(j), loBoundOf(k)) || !near(upBoundOf(j), upBoundOf(k)))
            return false;
    }
    for (int i = 0; i < m; ++i) {
        const int r = rowPerm[i];
        if (r == i) continue;
        if (r < 0 || r >= m || m_puCtrType[i] != m_puCtrType[r] || !near(m_pdCtrSide[2 * i], m_pdCtrSide[2 * r]) ||
            !near(m_pdCtrSide[2 * i + 1], m_pdCtrSide[2 * r + 1]))
            return false;
    }
    // Every entry maps onto an entry with the same coefficient; the map of entries is one to one,
    // so the matrix maps onto itself.
    for (int j = 0; j < n; ++j) {
        const int k = colPerm[j];
        for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e]) {
            const double a = m_pdEntryVal[e];
            if (!(std::fabs(a) > tol)) continue;
            const int r = rowPerm[m_piEntryRow[e]];
            bool found = false;
            for (int f = m_piColFirst[k]; f >= 0 && !found; f = m_piColNext[f])
                found = m_piEntryRow[f] == r && near(m_pdEntryVal[f], a);
            if (!found) return false;
        }
    }
    // The rows keep their kinds (the type words above), so an SOS row goes onto an SOS row of its
    // kind; its members have to keep the SOS condition too, also where the row stays in place.
    for (int i = 0; i < m; ++i) {
        const unsigned int kind = m_puCtrType[i] & (CTR_SOS1 | CTR_SOS2);
        if (kind == 0) continue;
        if (!sosMembersKept(m_piRowFirst, m_piRowNext, m_piEntryCol, m_pdEntryVal, tol, (kind & CTR_SOS2) != 0, i,
                            rowPerm[i], colPerm))
            return false;
    }
    return true;
}

long long CMIP::detectSymmetry() {
    const long long t0 = MISC::getTimeInMlSec();
    const bool talk = !(m_uMsgMask & MSG_SILENT);
    if (talk) infoMessage("Searching for symmetries...", 0);
    freeAut();
    int gens = 0;
    const int n = m_iColNum, m = m_iRowNum;
    // The search keeps its own limit and never runs past the deadline.
    long long limit = DETECT_TIME_MS;
    if (m_lDeadline != NO_DEADLINE) limit = std::min(limit, m_lDeadline - t0);
    if (n > 1 && limit >= MIN_DETECT_TIME_MS && CAUT::available()) {
        int colCells = 0, rowCells = 0;
        buildInitPartition(colCells, rowCells);
        if (colCells < n) {
            const zorva::WorkView starts(m_pdAuxBuf, m_iAuxBufLen);
            const zorva::WorkBorrow orders("m_piAuxBuf", m_piAuxBuf, static_cast<long long>(n) + m,
                                           "CMIP::detectSymmetry");
            const zorva::WorkBorrow cells("m_pdAuxBuf", starts.ints(), static_cast<long long>(n) + m + 2,
                                          "CMIP::detectSymmetry");
            m_pAut = CAUT::make(this, n, m);
            gens = m_pAut->generateAUT(limit, CAUT::MAX_CANDIDATES, colCells, starts.ints(), m_piAuxBuf,
                                       rowCells, starts.ints() + n + 1, m_piAuxBuf + n);
        }
    }
    if (talk) {
        std::snprintf(m_cpMsgBuf, sizeof(m_cpMsgBuf), "%d symmetry generators found\n", gens);
        infoMessage(m_cpMsgBuf, 0);
    }
    if (gens == 0) freeAut();
    return MISC::getTimeInMlSec() - t0;
}

// ---------------------------------------------------------------------------------------
// Generators, orbits and reductions
// ---------------------------------------------------------------------------------------

bool CMIP::isGeneratorContinuous(int* gen) {
    const int* p = gen + 1;
    for (int c = 0; c < gen[0]; ++c) {
        if (m_puVarType[p[1]] & VAR_INTEGER) return false;
        p += 1 + p[0];
    }
    return true;
}

bool CMIP::isGeneratorNonOverlapping(int* gen) {
    const zorva::WorkView view(m_pdAuxRowBuf, m_iAuxRowBufLen);
    const zorva::WorkBorrow held("m_pdAuxRowBuf", view.bytes(), m_iRowNum, "CMIP::isGeneratorNonOverlapping");
    unsigned char* mark = view.bytes();
    std::memset(mark, 0, static_cast<size_t>(m_iRowNum));
    bool result = true;
    const int* p = gen + 1;
    for (int c = 0; c < gen[0]; ++c, p += 1 + p[0]) {
        const int len = p[0], first = p[1];
        for (int e = m_piColFirst[first]; e >= 0; e = m_piColNext[e]) mark[m_piEntryRow[e]] = 1;
        for (int t = 1; t < len && result; ++t)
            for (int e = m_piColFirst[p[1 + t]]; e >= 0 && result; e = m_piColNext[e])
                if (mark[m_piEntryRow[e]]) result = false;
        for (int e = m_piColFirst[first]; e >= 0; e = m_piColNext[e]) mark[m_piEntryRow[e]] = 0;
    }
    return result;
}

namespace {

// Whether the generator (cycle format of aut.h) moves a column whose type word has any of bits.
bool generatorMovesAny(const int* gen, const unsigned int* varType, unsigned int bits) {
    const int* p = gen + 1;
    for (int c = 0; c < gen[0]; ++c, p += 1 + p[0])
        for (int t = 0; t < p[0]; ++t)
            if (varType[p[1 + t]] & bits) return true;
    return false;
}

} // namespace

// Equations x_r = x_x hold for some optimal point exactly when averaging over the group keeps
// every point feasible: that is so for generators that move continuous columns only, none of them
// a member of an SOS row. A generator that moves integer columns, overlapping or not, gives no
// equation (the average of two integer points need not be integral), so a stays 0; nor does one
// that moves SOS members (the average of two points of an SOS row need not keep it: two members
// of an SOS1 row made equal could only both be 0).
void CMIP::processSimpleGenerators(int& a, int& b) {
    a = 0;
    b = 0;
    if (m_pAut == nullptr || m_pAut->m_iGenNum == 0) return;
    const int n = m_iColNum;
    const zorva::WorkView colWork(m_pdColWork, 2LL * m_iMaxColNum);
    const zorva::WorkBorrow held("m_pdColWork", colWork.ints(), n, "CMIP::processSimpleGenerators");
    int* rep = colWork.ints();
    for (int j = 0; j < n; ++j) rep[j] = j;
    int* gen = m_pAut->m_piGen;
    for (int g = 0; g < m_pAut->m_iGenNum; ++g, gen = CAUT::nextGenerator(gen)) {
        if (!isGeneratorContinuous(gen) || generatorMovesAny(gen, m_puVarType, VAR_SOS)) continue;
        const int* p = gen + 1;
        for (int c = 0; c < gen[0]; ++c, p += 1 + p[0]) {
            const int len = p[0];
            const int r = rep[p[1]];
            for (int t = 1; t < len; ++t) {
                const int x = p[1 + t];
                if (rep[x] != x || x == r) continue;
                rep[x] = r;
                double val[2] = {1.0, -1.0};
                int col[2] = {r, x};
                double* v = val;
                int* cl = col;
                addNewRow(m_iRowNum, 0, 0.0, 0.0, 2, v, cl, true, 0, 0, true);
                ++b;
            }
        }
    }
}

int CMIP::getOrbitPartition(int k, int** gens, int* items, int* starts, int* work) {
    const int n = m_iColNum;
    starts[0] = 0;
    starts[1] = 0;
    if (n < 1) return 0;
    int* parent = work;
    int* rank = work + n;
    int* label = work + 2 * n;
    for (int j = 0; j < n; ++j) {
        parent[j] = j;
        rank[j] = 0;
    }
    auto find = [parent](int x) {
        while (parent[x] != x) {
            parent[x] = parent[parent[x]];
            x = parent[x];
        }
        return x;
    };
    for (int g = 0; g < k; ++g) {
        const int* p = gens[g] + 1;
        for (int c = 0; c < gens[g][0]; ++c, p += 1 + p[0]) {
            int e = find(p[1]);
            for (int t = 1; t < p[0]; ++t) {
                const int f = find(p[1 + t]);
                if (f == e) continue;
                if (rank[e] > rank[f]) {
                    parent[f] = e;
                } else {
                    parent[e] = f;
                    if (rank[e] == rank[f]) ++rank[f];
                    e = f;
                }
            }
        }
    }
    for (int j = 0; j < n; ++j) items[j] = 0;
    for (int j = 0; j < n; ++j) ++items[find(j)];
    // starts[t + 1] is written for t up to T: the array holds T + 2 positions.
    int t = 1;
    for (int r = 0; r < n; ++r) {
        if (items[r] > 1) {
            starts[t + 1] = starts[t] + items[r];
            label[r] = t++;
        } else {
            label[r] = 0;
        }
    }
    for (int j = 0; j < n; ++j) {
        const int l = label[find(j)];
        if (l != 0) items[starts[l]++] = j;
    }
    return t - 1;
}

int CMIP::processOrbits(CAUT& aut) {
    const int n = m_iColNum, m = m_iRowNum;
    if (n < 1) return 0;
    const int markAt = n / 2 + 2;
    char* mark = reinterpret_cast<char*>(m_piAuxBuf + markAt);
    std::memset(mark, 0, static_cast<size_t>(n));
    const zorva::WorkView gensView(m_pdAuxBuf, m_iAuxBufLen);
    int k = aut.getStabGroup(mark, gensView.as<int*>(), m_iMaxColNum);
    if (k == 0) return 0;

    // Activity bounds of the rows under the current bounds; an infinite side is a flag (the value
    // -INF or INF), never a number in a sum.
    double* act = m_pdAuxRowBuf;
    double* adj = m_pdLineWork;
    for (int i = 0; i < 2 * m; ++i) act[i] = adj[i] = 0.0;
    auto addTerm = [](double& s, double v, bool infinite, double inf) {
        if (infinite) s = inf;
        else if (std::fabs(s) < INF) s += v;
    };
    for (int j = 0; j < n; ++j) {
        const double lo = loBoundOf(j), up = upBoundOf(j);
        const bool loInf = !(m_puVarType[j] & VAR_HAS_LB), upInf = !(m_puVarType[j] & VAR_HAS_UB);
        for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e]) {
            const int i = m_piEntryRow[e];
            if (i >= m) continue;
            const double a = m_pdEntryVal[e];
            if (a > 0) {
                addTerm(act[2 * i], lo * a, loInf, -INF);
                addTerm(act[2 * i + 1], up * a, upInf, INF);
            } else {
                addTerm(act[2 * i], up * a, upInf, -INF);
                addTerm(act[2 * i + 1], lo * a, loInf, INF);
            }
        }
    }

    int fixed = 0;
    for (;;) {
        const zorva::WorkView colWork(m_pdColWork, 2LL * m_iMaxColNum);
        int* items = colWork.ints();
        int* starts = m_piAuxBuf;
        int** gens = zorva::WorkView(m_pdAuxBuf, m_iAuxBufLen).as<int*>();
        const int T = getOrbitPartition(k, gens, items, starts, items + n);
        if (T < 1) break;
        // The largest orbit whose first column is integer; the first listed on equal size.
        int best = -1, bestSize = 0;
        for (int t = 0; t < T; ++t) {
            const int first = starts[t];
            const int size = starts[t + 1] - first;
            if (!(m_puVarType[items[first]] & VAR_INTEGER)) continue;
            if (size > bestSize) {
                best = first;
                bestSize = size;
            }
        }
        if (best < 0) break;
        const int j0 = items[best];
        bool orderRows = true;
        if (m_puVarType[j0] & VAR_BINARY) {
            // Can every column of the orbit be 0 at once under the current bounds?
            bool zeroPossible = true;
            for (int s = best; s < best + bestSize; ++s) {
                const int j = items[s];
                const double lo = loBoundOf(j), up = upBoundOf(j);
                if (lo > m_dVarTol || up < -m_dVarTol) zeroPossible = false;
                for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e]) {
                    const int i = m_piEntryRow[e];
                    if (i >= m) continue;
                    const double a = m_pdEntryVal[e];
                    adj[2 * i] -= a > 0 ? lo * a : up * a;
                    adj[2 * i + 1] -= a > 0 ? up * a : lo * a;
                }
            }
            for (int i = 0; i < m && zeroPossible; ++i) {
                const double lhs = m_pdCtrSide[2 * i], rhs = m_pdCtrSide[2 * i + 1];
                const bool minFinite = act[2 * i] > -INF, maxFinite = act[2 * i + 1] < INF;
                if (minFinite && rhs < INF && act[2 * i] + adj[2 * i] > rhs + m_dCtrTol) zeroPossible = false;
                if (maxFinite && lhs > -INF && lhs - m_dCtrTol > act[2 * i + 1] + adj[2 * i + 1]) zeroPossible = false;
            }
            for (int s = best; s < best + bestSize; ++s)
                for (int e = m_piColFirst[items[s]]; e >= 0; e = m_piColNext[e])
                    if (m_piEntryRow[e] < m) adj[2 * m_piEntryRow[e]] = adj[2 * m_piEntryRow[e] + 1] = 0.0;
            if (!zeroPossible) {
                // Some column of the orbit is 1 in every solution; a symmetric image puts it on j0.
                const double lo = loBoundOf(j0);
                if (lo < 1.0) {
                    setVarLoBound(j0, 1.0);
                    ++fixed;
                    for (int e = m_piColFirst[j0]; e >= 0; e = m_piColNext[e]) {
                        const int i = m_piEntryRow[e];
                        if (i >= m) continue;
                        const double a = m_pdEntryVal[e];
                        if (a > 0) addTerm(act[2 * i], a * (1.0 - lo), false, -INF);
                        else addTerm(act[2 * i + 1], a * (1.0 - lo), false, INF);
                    }
                }
                orderRows = false;
            }
        }
        if (orderRows) {
            // x_j <= x_j0 for the other columns of the orbit. The orbit is copied first: adding
            // rows may move the work arrays.
            const int count = bestSize;
            for (int s = 1; s < count; ++s) {
                int* its = zorva::WorkView(m_pdColWork, 2LL * m_iMaxColNum).ints();
                const int j = its[best + s];
                double val[2];
                int col[2];
                if (j0 < j) {
                    val[0] = -1.0, val[1] = 1.0, col[0] = j0, col[1] = j;
                } else {
                    val[0] = 1.0, val[1] = -1.0, col[0] = j, col[1] = j0;
                }
                double* v = val;
                int* cl = col;
                addNewRow(ORDER_ROW_HD, CTR_ALL_INT | CTR_INT_DATA | CTR_PACKING, -INF, 0.0, 2, v, cl, true, 0, 0, true);
            }
        }
        // Added rows may have moved the arrays (their used parts stay).
        act = m_pdAuxRowBuf;
        adj = m_pdLineWork;
        mark = reinterpret_cast<char*>(m_piAuxBuf + markAt);
        mark[j0] = 1;
        k = aut.getStabGroup(mark, zorva::WorkView(m_pdAuxBuf, m_iAuxBufLen).as<int*>(), m_iMaxColNum);
        if (k < 1) break;
    }
    std::memset(reinterpret_cast<char*>(m_piAuxBuf + markAt), 0, static_cast<size_t>(n));
    return fixed;
}

// ---------------------------------------------------------------------------------------
// The root
// ---------------------------------------------------------------------------------------

// Runs before the root is processed. The order rows join the base rows and the fixings are
// bounds of the problem before the root is stored, so that every stored node, the root bounds
// (keepRootBounds), the root's saved state (restoreSubproblem(0)) and a restart keep them; the
// order rows carry the system's handle, never a caller's.
//
// Several generators are kept for the orbital fixing of the search, which reads every upper bound
// lowered at a node as one side of a branching whose other side raises it. The branching on an
// SOS row lowers the upper bounds of some of its members to 0 with no such other side, so a
// generator that moves SOS members would carry those bounds onto members that the row still
// allows: such generators go before the search starts (a single one left takes the reductions).
bool CMIP::applyRootSymmetry() {
    if (m_pAut == nullptr) return true;
    if (m_pAut->m_iGenNum > 1) {
        const unsigned int* type = m_puVarType;
        const int kept =
            m_pAut->keepGenerators([type](const int* gen) { return !generatorMovesAny(gen, type, VAR_SOS); });
        if (kept == 0) freeAut();
        if (kept != 1) return true;
    }
    // Only a root without rows or columns beyond the base takes the reductions (nothing else
    // would be kept with them).
    const bool atBase = m_iRowNum == m_iBaseRowNum && m_iColNum == m_iBaseColNum;
    const int rows = m_iRowNum;
    const int fixed = atBase ? processOrbits(*m_pAut) : 0;
    freeAut();
    if (m_iRowNum == rows && fixed == 0) return true;
    m_iBaseRowNum = m_iRowNum;
    m_iBaseEntryNum = m_iEntryNum;
    buildCtrLists(false);
    m_bRowNormsValid = false;
    m_bColNormsValid = false;
    // The value of the relaxation before the reductions bounds every point after them as well.
    const double z0 = m_dObjVal;
    const int status = solveConesGuarded(false);
    switch (rootResolveOf(status, m_bPrimeFeasible, isLpInfeasible())) {
    case ROOT_GOES_ON:
        return true;
    case ROOT_KEPT_OPEN:
        keepUnsolvedNode(z0);
        return false;
    case ROOT_NO_POINT:
        // The reductions keep a symmetric image of every improving point: no LP point means none.
        m_uState |= STATE_SOLVED;
        if (getObjLowerBound() > 1 - INF) m_uState |= STATE_OPTIMAL;
        else m_uState |= STATE_INFEASIBLE;
        break;
    case ROOT_UNDECIDED:
        endUndecidedRoot(status, z0);
        break;
    }
    freeCurrentNode();
    return false;
}
