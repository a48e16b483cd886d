// Node data words: the bounds of the integer columns and of the SOS members of a node, packed
// into 32-bit words that the tree keeps at the end of the node's block.
//
// Layout. The first word tells the layout (NODE_DATA_PACKED or NODE_DATA_FULL), with the bit
// NODE_DATA_UNSOLVED for a node whose LP the deadline cut short. The columns
// follow in increasing column order; continuous columns outside every SOS row write nothing.
// In the packed layout a column takes the field of its kind:
//   FIELD_2BIT  binary columns: 2 bits, 16 to a word; bit 0 lower bound 1, bit 1 upper bound 1;
//   FIELD_4BIT  VAR_INT_4BIT:   8 bits, 4 to a word; low 4 bits lower bound, high 4 bits upper;
//   FIELD_8BIT  VAR_INT_8BIT:  16 bits, 2 to a word; low 8 bits lower bound, high 8 bits upper;
//   FIELD_FULL  every other integer column and every SOS member that is not binary: four words,
//               the lower and the upper bound as doubles (so any finite bound, up to the infinite
//               bound of the problem, comes back exactly, and an SOS member keeps its bounds).
// Each packed kind fills its own current word; a word is reserved at the output position where
// its first field falls, so packed words and full entries are interleaved in column order, and
// fields not filled stay 0. When some bound of a packed column does not fit its field (not
// integral, or out of its range), the node is written in the full layout instead: every column
// that writes anything then takes four words. Nothing is ever truncated.
//
// Work arrays: none. storeNodeData writes into the buffer it is given, which must hold
// nodeDataCapacity() words.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "cmip.h"
#include "misc.h"

namespace {

// Bits per field and fields per word of the packed kinds, indexed by enNodeField.
constexpr int FIELD_BITS[] = {0, 2, 8, 16, 0};
constexpr int FIELDS_PER_WORD[] = {0, 16, 4, 2, 0};
// Largest bound a field holds, and the width of one bound inside the field.
constexpr double FIELD_MAX[] = {0.0, 1.0, 15.0, 255.0, 0.0};
constexpr int BOUND_BITS[] = {0, 1, 4, 8, 0};
constexpr int PACKED_KINDS = 3; // FIELD_2BIT .. FIELD_8BIT have a current word each

// Whether v is an integral value within 0..max, so that it fits a field exactly. Inside that
// range the conversion to int drops only a fractional part.
bool fitsField(double v, double max) { return v >= 0.0 && v <= max && v == static_cast<double>(static_cast<int>(v)); }

void putDouble(int* w, double v) { std::memcpy(w, &v, sizeof v); }

double getDouble(const int* w) {
    double v;
    std::memcpy(&v, w, sizeof v);
    return v;
}

// Current word of each packed kind while writing or reading: its output position (-1: none) and
// the number of fields it holds.
struct PackCursor {
    int pos[PACKED_KINDS] = {-1, -1, -1};
    int used[PACKED_KINDS] = {0, 0, 0};

    // Position and bit offset of the next field of kind k; out is the running output position,
    // which moves past a newly reserved word (cleared when writing).
    void next(int kind, int& out, int* words, bool writing, int& wordPos, int& shift) {
        const int c = kind - 1;
        if (pos[c] < 0 || used[c] == FIELDS_PER_WORD[kind]) {
            pos[c] = out++;
            used[c] = 0;
            if (writing) words[pos[c]] = 0;
        }
        wordPos = pos[c];
        shift = FIELD_BITS[kind] * used[c]++;
    }
};

} // namespace

// A node mostly differs from the LP it is loaded into by a few branched columns, so a column whose
// bounds already are the ones the setters would store (after the stand-in for an infinite value
// and the integer rounding) keeps them untouched. Such a call would change nothing: the bounds,
// the bound flags, VAR_FIXED and the held side all follow from the bounds alone; only the range
// bits of an integer column are brought in line as the setter would.
void CMIP::restoreVarBounds(int j, double lo, double up) {
    lo = boundValue(lo);
    up = boundValue(up);
    const unsigned int t = m_puVarType[j];
    if (t & VAR_INTEGER) {
        lo = MISC::roundLoInt(lo, m_dVarTol);
        up = MISC::roundUpInt(up, m_dVarTol);
    }
    const bool fixed = (t & VAR_FIXED) != 0;
    const bool finite = lo > -m_dVarInf && up < m_dVarInf;
    if (finite && lo == loBoundOf(j) && up == upBoundOf(j) && fixed == (up - lo < m_dZeroTol)) {
        syncIntSubBits(j);
        return;
    }
    setVarBounds(j, lo, up);
}

CMIP::enNodeField CMIP::nodeFieldKind(int j) const {
    const unsigned int t = m_puVarType[j];
    if (t & VAR_INTEGER) {
        if (t & VAR_BINARY) return FIELD_2BIT;
        if (t & VAR_INT_4BIT) return FIELD_4BIT;
        if (t & VAR_INT_8BIT) return FIELD_8BIT;
        return FIELD_FULL;
    }
    return (t & VAR_SOS) ? FIELD_FULL : FIELD_NONE;
}

int CMIP::nodeDataCapacity() const {
    long long words = 1;
    for (int j = 0; j < m_iColNum; ++j)
        if (nodeFieldKind(j) != FIELD_NONE) words += NODE_FULL_WORDS;
    return static_cast<int>(words);
}

// The walk of restoreNodeData without its changes: the same cursor places the packed words.
bool CMIP::nodeDataFits(const int* buf, long long words) const {
    if (words < 1) return false;
    const int layout = buf[0] & ~NODE_DATA_UNSOLVED;
    if (layout != NODE_DATA_PACKED && layout != NODE_DATA_FULL) return false;
    int in = 1;
    PackCursor cur;
    for (int j = 0; j < m_iColNum; ++j) {
        enNodeField k = nodeFieldKind(j);
        if (k == FIELD_NONE) continue;
        if (layout == NODE_DATA_FULL) k = FIELD_FULL;
        if (k == FIELD_FULL) {
            if (in + NODE_FULL_WORDS > words) return false;
            if (std::isnan(getDouble(buf + in)) || std::isnan(getDouble(buf + in + 2))) return false;
            in += NODE_FULL_WORDS;
            continue;
        }
        int wordPos, shift;
        cur.next(k, in, nullptr, false, wordPos, shift);
        if (in > words) return false;
    }
    return true;
}

// The packed layout is written in one pass over the columns; the first packed column whose bounds
// do not fit its field ends that pass, and the node is written again in the full layout.
int CMIP::storeNodeData(int* buf) {
    const int n = m_iColNum;
    int out = 0;
    buf[out++] = NODE_DATA_PACKED;
    PackCursor cur;
    bool packed = true;
    for (int j = 0; j < n && packed; ++j) {
        const enNodeField k = nodeFieldKind(j);
        if (k == FIELD_NONE) continue;
        if (k == FIELD_FULL) {
            putDouble(buf + out, loBoundOf(j));
            putDouble(buf + out + 2, upBoundOf(j));
            out += NODE_FULL_WORDS;
            continue;
        }
        if (!fitsField(m_pdVarBd[2 * j], FIELD_MAX[k]) || !fitsField(m_pdVarBd[2 * j + 1], FIELD_MAX[k])) {
            packed = false;
            break;
        }
        int wordPos, shift;
        cur.next(k, out, buf, true, wordPos, shift);
        const std::uint32_t field = static_cast<std::uint32_t>(loBoundOf(j)) |
                                    (static_cast<std::uint32_t>(upBoundOf(j)) << BOUND_BITS[k]);
        std::uint32_t word = static_cast<std::uint32_t>(buf[wordPos]);
        word |= field << shift;
        buf[wordPos] = static_cast<int>(word);
    }
    if (packed) {
        if (m_bStoreUnsolved) buf[0] |= NODE_DATA_UNSOLVED;
        return out;
    }
    out = 0;
    buf[out++] = m_bStoreUnsolved ? (NODE_DATA_FULL | NODE_DATA_UNSOLVED) : NODE_DATA_FULL;
    for (int j = 0; j < n; ++j) {
        if (nodeFieldKind(j) == FIELD_NONE) continue;
        putDouble(buf + out, loBoundOf(j));
        putDouble(buf + out + 2, upBoundOf(j));
        out += NODE_FULL_WORDS;
    }
    return out;
}

void CMIP::restoreNodeData(int* buf) {
    const int n = m_iColNum;
    const int layout = buf[0] & ~NODE_DATA_UNSOLVED;
    m_bLoadedUnsolved = (buf[0] & NODE_DATA_UNSOLVED) != 0;
    if (layout != NODE_DATA_PACKED && layout != NODE_DATA_FULL)
        throw new CDataException("CMIP::restoreNodeData: unknown layout of the node data words");
    // The LP the node is loaded into may keep the original problem for its full duals; any change
    // of a bound drops it, and so does loading a node, whatever bounds change.
    if (m_pOrigLP != nullptr) forgetOriginal();
    int in = 1;
    PackCursor cur;
    for (int j = 0; j < n; ++j) {
        enNodeField k = nodeFieldKind(j);
        if (k == FIELD_NONE) {
            if (m_pdRootBd != nullptr) restoreVarBounds(j, m_pdRootBd[2 * j], m_pdRootBd[2 * j + 1]);
            continue;
        }
        if (layout == NODE_DATA_FULL) k = FIELD_FULL;
        if (k == FIELD_FULL) {
            const double lo = getDouble(buf + in);
            const double up = getDouble(buf + in + 2);
            in += NODE_FULL_WORDS;
            restoreVarBounds(j, lo, up);
            continue;
        }
        int wordPos, shift;
        cur.next(k, in, buf, false, wordPos, shift);
        const std::uint32_t mask = (std::uint32_t(1) << BOUND_BITS[k]) - 1;
        const std::uint32_t field = static_cast<std::uint32_t>(buf[wordPos]) >> shift;
        const double lo = static_cast<double>(field & mask);
        const double up = static_cast<double>((field >> BOUND_BITS[k]) & mask);
        // A field holds integral bounds inside the range of the column's range bits (its kind was
        // read from them), so the setters would neither round them nor change those bits: equal
        // bounds with the matching fixed flag leave the column as it is.
        const bool fixed = (m_puVarType[j] & VAR_FIXED) != 0;
        if (lo == loBoundOf(j) && up == upBoundOf(j) && up < m_dVarInf && fixed == (up - lo < m_dZeroTol)) continue;
        restoreVarBounds(j, lo, up);
    }
}
