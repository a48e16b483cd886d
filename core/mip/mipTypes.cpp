// Column types of CMIP: extendVarType with its counters, the upkeep of the integer sub-bits when
// bounds change, the type predicates, and the branching priorities in the low byte of the word.
//
// Integer sub-bits. An integer column carries at most one range bit that tells how its bounds can
// be packed into the node data words: VAR_BINARY (both bounds in {0, 1}), VAR_INT_4BIT (both in
// 0..15), VAR_INT_8BIT (both in 0..255). A range bit is valid exactly while the bounds lie inside
// its range; a stale one would make the node words cut bounds off silently. Classification sets
// the bit of the tightest range by the rules of classifyIntBits below; when bounds widen beyond a
// bit's range the bit is dropped and the column classified again. Tightened bounds keep the bit
// they have, so the layout of the node words stays the same while the search narrows bounds.
#include <algorithm>
#include <cstdio>

#include "cmip.h"
#include "misc.h"

namespace {

// Rounding margins of the range tests: bounds are integral, so half a unit separates the cases.
constexpr double HALF = 0.5;
constexpr double BINARY_TOP = 1.5;    // up below this: fits {0, 1}
constexpr double NIBBLE_TOP = 15.5;   // up below this: fits 0..15
constexpr double BYTE_TOP = 255.5;    // up below this: fits 0..255
constexpr unsigned int SUB_BITS = CMIP::VAR_BINARY | CMIP::VAR_INT_4BIT | CMIP::VAR_INT_8BIT;
constexpr unsigned int PRIORITY_SIGN = 0x80;
constexpr int CHECK_TEXT_LEN = 256; // the exception keeps 255 characters

} // namespace

// ---------------------------------------------------------------------------------------
// Integer sub-bits
// ---------------------------------------------------------------------------------------

// 4-bit for bounds inside 0..15, with binary as well for exactly [0, 1]; 8-bit for bounds inside
// 0..255 whose upper bound is 16 or more; nothing otherwise.
unsigned int CMIP::intSubBitsFor(double lo, double up) {
    if (lo <= -HALF) return 0;
    if (up < NIBBLE_TOP) {
        unsigned int bits = VAR_INT_4BIT;
        if (lo < HALF && up > HALF && up < BINARY_TOP) bits |= VAR_BINARY;
        return bits;
    }
    if (up < BYTE_TOP) return VAR_INT_8BIT;
    return 0;
}

bool CMIP::intSubBitsHold(unsigned int word, double lo, double up) {
    if ((word & SUB_BITS) == 0) return true;
    if (lo <= -HALF) return false;
    if ((word & VAR_BINARY) && up >= BINARY_TOP) return false;
    if ((word & VAR_INT_4BIT) && up >= NIBBLE_TOP) return false;
    if ((word & VAR_INT_8BIT) && up >= BYTE_TOP) return false;
    return true;
}

void CMIP::extendVarType(int j, unsigned int bits) {
    requireColumn(j, "CMIP::extendVarType");
    const unsigned int old = m_puVarType[j];
    unsigned int word = old | bits;
    if (word & VAR_BINARY) word |= VAR_INTEGER;
    // A column that becomes integer here has its finite bounds rounded inward at once, as the
    // bound setters round those of an integer column: nothing may read a fractional bound of an
    // integer column (the search would take a column held at 2.5 for integral).
    if ((word & VAR_INTEGER) && !(old & VAR_INTEGER)) {
        if (word & VAR_HAS_LB) m_pdVarBd[2 * j] = MISC::roundLoInt(m_pdVarBd[2 * j], m_dVarTol);
        if (word & VAR_HAS_UB) m_pdVarBd[2 * j + 1] = MISC::roundUpInt(m_pdVarBd[2 * j + 1], m_dVarTol);
        if ((word & VAR_HAS_LB) && (word & VAR_HAS_UB) && m_pdVarBd[2 * j + 1] - m_pdVarBd[2 * j] < m_dZeroTol)
            word |= VAR_FIXED;
    }
    // The bound flags may come with bits (a column being added); an absent side counts as infinite.
    const double lo = (word & VAR_HAS_LB) ? m_pdVarBd[2 * j] : -m_dVarInf;
    const double up = (word & VAR_HAS_UB) ? m_pdVarBd[2 * j + 1] : m_dVarInf;
    // A binary bit (given or kept) whose bounds left {0, 1} is not kept: the column is then
    // classified by its bounds like any general integer column.
    if ((word & VAR_BINARY) && !intSubBitsHold(word & VAR_BINARY, lo, up)) word &= ~VAR_BINARY;

    if (word & VAR_BINARY) {
        // A binary column: the 4-bit and 8-bit bits stay as they are unless they no longer hold.
        if (!intSubBitsHold(word & (VAR_INT_4BIT | VAR_INT_8BIT), lo, up)) word &= ~(VAR_INT_4BIT | VAR_INT_8BIT);
    } else if (word & VAR_INTEGER) {
        word = (word & ~SUB_BITS) | intSubBitsFor(lo, up);
    }

    if (word & VAR_INTEGER) {
        if (!(old & VAR_INTEGER)) ++m_iIntVarNum;
        if ((word & VAR_BINARY) && !(old & VAR_BINARY)) ++m_iBinVarNum;
        if (!(word & VAR_BINARY) && (old & VAR_BINARY)) --m_iBinVarNum;
    }
    // Pair counts cover the columns that were not binary before this call.
    if (!(old & VAR_BINARY)) {
        if (!(old & VAR_PAIR_LO) && (word & VAR_PAIR_LO)) ++m_iPairLoNum;
        if (!(old & VAR_PAIR_UP) && (word & VAR_PAIR_UP)) ++m_iPairUpNum;
    }
    m_puVarType[j] = word;
}

void CMIP::syncIntSubBits(int j) {
    const unsigned int old = m_puVarType[j];
    if (!(old & VAR_INTEGER)) return;
    const double lo = loBoundOf(j);
    const double up = upBoundOf(j);
    if (intSubBitsHold(old, lo, up)) return;
    const unsigned int word = (old & ~SUB_BITS) | intSubBitsFor(lo, up);
    if ((old & VAR_BINARY) && !(word & VAR_BINARY)) --m_iBinVarNum;
    if (!(old & VAR_BINARY) && (word & VAR_BINARY)) ++m_iBinVarNum;
    m_puVarType[j] = word;
}

void CMIP::syncAllIntSubBits() {
    for (int j = 0; j < m_iColNum; ++j) syncIntSubBits(j);
}

// A stale bit would let the node words cut off part of a column's range: a node stored with it
// would come back with narrower bounds than it had. The test is the one syncIntSubBits keeps true.
void CMIP::checkIntSubBits(const char* where) const {
    for (int j = 0; j < m_iColNum; ++j) {
        const unsigned int word = m_puVarType[j];
        if (!(word & VAR_INTEGER)) continue;
        const double lo = loBoundOf(j), up = upBoundOf(j);
        if (intSubBitsHold(word, lo, up)) continue;
        char text[CHECK_TEXT_LEN];
        std::snprintf(text, sizeof text, "%s: integer column %d carries range bits 0x%x outside its bounds [%g, %g]",
                      where, j, word & SUB_BITS, lo, up);
        throw new CDataException(text);
    }
}

void CMIP::setVarBounds(int j, double lo, double up) {
    beginEdit("CMIP::setVarBounds", EDIT_BOUNDS);
    CLP::setVarBounds(j, lo, up);
    syncIntSubBits(j);
}

void CMIP::setVarLoBound(int j, double v) {
    beginEdit("CMIP::setVarLoBound", EDIT_BOUNDS);
    CLP::setVarLoBound(j, v);
    syncIntSubBits(j);
}

void CMIP::setVarUpBound(int j, double v) {
    beginEdit("CMIP::setVarUpBound", EDIT_BOUNDS);
    CLP::setVarUpBound(j, v);
    syncIntSubBits(j);
}

void CMIP::narrowUpBound(int j, double v) {
    const double up = upBoundOf(j);
    if (!(v < up)) return;
    setVarUpBound(j, std::max(v, loBoundOf(j)));
}

void CMIP::narrowLoBound(int j, double v) {
    const double lo = loBoundOf(j);
    if (!(v > lo)) return;
    setVarLoBound(j, std::min(v, upBoundOf(j)));
}

double CMIP::branchSplitValue(int j, double v) const {
    const double lo = loBoundOf(j), up = upBoundOf(j);
    if (!(up - lo >= 1.0)) return v;
    return std::min(std::max(v, lo + HALF), up - HALF);
}

// ---------------------------------------------------------------------------------------
// Type predicates
// ---------------------------------------------------------------------------------------

bool CMIP::isVarBinary(int j) const { return (m_puVarType[j] & VAR_BINARY) != 0; }

// The predicates are asked by the search for columns it walks itself: they decode the priority
// without the index check of the public getVarPriority.
bool CMIP::isVarStrongIntegral(int j) const {
    return (m_puVarType[j] & VAR_INTEGER) != 0 && decodePriority(m_puVarType[j]) > MIN_PRIORITY;
}

bool CMIP::isVarUsedForBranching(int j) const {
    if (m_puVarType[j] & VAR_INTEGER) return decodePriority(m_puVarType[j]) > MIN_PRIORITY;
    return (m_puVarType[j] & VAR_SOS) != 0;
}

bool CMIP::isVarScalable(int j) const { return (m_puVarType[j] & (VAR_INTEGER | VAR_IN_NORM_CTR | VAR_SOS)) == 0; }

bool CMIP::isVarDeletable(int j) const { return (m_puVarType[j] & (VAR_IN_NORM_CTR | VAR_SOS)) == 0; }

bool CMIP::isCtrModifyable(int i) const { return (m_puCtrType[i] & (CTR_SOS1 | CTR_SOS2)) == 0; }

bool CMIP::isVarLbImplied(int j) const {
    const unsigned int t = m_puVarType[j];
    if (!(t & VAR_LB_IMPLIED)) return false;
    if (t & (VAR_BINARY | VAR_SOS)) return m_pdVarBd[2 * j] < HALF;
    return !(t & VAR_INTEGER);
}

bool CMIP::isVarUbImplied(int j) const {
    const unsigned int t = m_puVarType[j];
    if (!(t & VAR_UB_IMPLIED)) return false;
    if (t & (VAR_BINARY | VAR_SOS)) return m_pdVarBd[2 * j + 1] > HALF;
    return !(t & VAR_INTEGER);
}

// ---------------------------------------------------------------------------------------
// Priorities: p in 0..50 is stored as p, p in -50..-1 as the one's complement of |p|.
// ---------------------------------------------------------------------------------------

unsigned int CMIP::encodePriority(int p) {
    if (p > MAX_PRIORITY) p = MAX_PRIORITY;
    if (p < MIN_PRIORITY) p = MIN_PRIORITY;
    return static_cast<unsigned int>(p >= 0 ? p : p - 1) & VAR_PRIORITY_MASK;
}

int CMIP::decodePriority(unsigned int word) {
    const unsigned int b = word & VAR_PRIORITY_MASK;
    if (b & PRIORITY_SIGN) return -static_cast<int>(~b & VAR_PRIORITY_MASK);
    return static_cast<int>(b);
}

void CMIP::setVarPriority(int j, int p) {
    requireColumn(j, "CMIP::setVarPriority");
    m_puVarType[j] = (m_puVarType[j] & ~VAR_PRIORITY_MASK) | encodePriority(p);
}

int CMIP::getVarPriority(int j) const {
    requireColumn(j, "CMIP::getVarPriority");
    return decodePriority(m_puVarType[j]);
}

// The sum is formed in 64 bits so that extreme steps clamp instead of overflowing.
void CMIP::incVarPriority(int j, int d) {
    requireColumn(j, "CMIP::incVarPriority");
    long long p = static_cast<long long>(getVarPriority(j)) + d;
    if (p > MAX_PRIORITY) p = MAX_PRIORITY;
    if (p < MIN_PRIORITY) p = MIN_PRIORITY;
    setVarPriority(j, static_cast<int>(p));
}
