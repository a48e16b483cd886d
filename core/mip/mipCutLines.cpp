// Cuts added to the LP, the duplicate test of a cut round, pool separation, the node-local lines
// (the copy of a node's own rows and columns into the pool when the node is stored, and the
// release of pool uses when rows or columns leave this LP), the test whether a column bound is
// local to the current node, and the tightening of integer bounds by new cut rows.
//
// Every cut takes one route (safeAddCut, which addCut and the norm-cone rows of separate share):
// the row enters the LP outside the basis, then it is settled: a cut with hd -1 is stored in the
// pool at once (CTR_IN_POOL, handle ~p); a cut with another negative hd, or with hd -1 when there
// is no pool, stays a node row with the handle ~owner (owner 0: valid everywhere, else the node
// whose subtree it is valid in); a cut with hd >= 0 keeps the caller's handle. The row is then
// linked into its constraint-kind list and announced to m_pCutObserver. CTR_LOCAL survives only
// below the root; there it makes the current node the owner and sets m_bLocalCuts.
//
// Work arrays:
//  - safeAddCut, addCut: the cut's arrays are the caller's, often m_pdAuxBuf and m_piAuxBuf; a
//    growth of the rows moves those, and pointers into them are moved along (CLP::AuxLineFollower). A
//    pooled cut is copied from the arrays as the row addition left them (internal units).
//  - isNewCut, clearRoundCuts: the duplicate list of the round in m_pdAuxRowBuf: the count c as a
//    32-bit int in the first bytes of double 0, the 64-bit hashes of the accepted cuts in doubles
//    1..c (at most row capacity - 2 of them). Row growth keeps the list (it keeps the buffer's
//    used prefix), so the list lives for the whole round.
//  - separateFromPool: m_pdUd receives the column values (0..n-1); m_piAuxBuf holds the pool
//    handles of the LP's pooled rows while they are marked and unmarked, and m_pdAuxBuf /
//    m_piAuxBuf the entries of each pool record in between. Nothing stays marked, also when an
//    exception passes.
//  - addCtrToPool, addColumnToPool: the line's entries in m_pdAuxBuf (values) and m_piAuxBuf
//    (indices).
//  - preprocSingleCtr, preprocCtrs: none.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

#include "cmip.h"
#include "misc.h"
#include "pool.h"
#include "sumRounding.h"

namespace {

// Handles that safeAddCut takes besides a caller's handle: store the cut in the pool now, or keep
// it as a node row (any other negative value means the same).
constexpr int POOL_CUT_HD = -1;
constexpr int NODE_ROW_HD = -2;

// Owner of a pooled node row: the node it belongs to when it is local (a root row is global).
int rowOwner(const CMIP& m, int i) {
    if ((m.m_puCtrType[i] & CMIP::CTR_LOCAL) && m.m_iCurNode > 0) return m.m_iCurNode;
    return CPool::OWNER_GLOBAL;
}

// Owner of a new cut of the given type: the current node for a local cut below the root (which
// also tells the node that it has local rows); at the root a local cut is valid everywhere and
// loses CTR_LOCAL.
int cutOwner(CMIP& m, unsigned int& type) {
    if (!(type & CMIP::CTR_LOCAL)) return CPool::OWNER_GLOBAL;
    if (m.m_iCurNode == 0) {
        type &= ~CMIP::CTR_LOCAL;
        return CPool::OWNER_GLOBAL;
    }
    m.m_bLocalCuts = true;
    return m.m_iCurNode;
}

// The constraint-kind lists a cut may join, in the order of the tests: a row joins the first
// whose test its type word passes (all of need, none of refuse). Cuts never join the SOS lists.
struct CutKind {
    unsigned int need;
    unsigned int refuse;
    int CMIP::*head;
};
const CutKind CUT_KINDS[] = {
    {CMIP::CTR_BIN_PAIR, 0, &CMIP::m_iPairList},
    {CMIP::CTR_PACKING | CMIP::CTR_NO_COMPL, 0, &CMIP::m_iPurePackingList},
    {CMIP::CTR_PACKING, CMIP::CTR_NO_COMPL, &CMIP::m_iPackingList},
    {CMIP::CTR_PARITY, 0, &CMIP::m_iParityList},
    {CMIP::CTR_KNAPSACK, 0, &CMIP::m_iKnapsackList},
    {CMIP::CTR_FLOW, 0, &CMIP::m_iFlowList},
    {CMIP::CTR_MIXED_KNAPSACK, 0, &CMIP::m_iMixedKnapsackList},
};

// Links cut row i at the head of the first kind list it belongs to (none for other rows).
void linkCutRow(CMIP& m, int i) {
    if (m.m_piCtrNext == nullptr) return;
    const unsigned int t = m.m_puCtrType[i];
    for (const CutKind& k : CUT_KINDS) {
        if ((t & k.need) != k.need || (t & k.refuse) != 0) continue;
        m.m_piCtrNext[i] = m.*(k.head);
        m.*(k.head) = i;
        return;
    }
}

// Settles cut row i, just appended with the handle hd: the pool copy or the node-row handle, the
// kind list and the observer (see the banner). vals and cols are the arrays of the n entries the
// row was made of; only a pooled cut uses them, as room for the pool copy. That copy is read back
// from the stored row (internal units), not taken from the arrays as the row addition left them:
// entering the row into the partition writes work arrays at the row's value position (m_pdAuxBuf,
// m_pdUb, m_pdNorm), and a separator's entries may lie in one of them.
void settleCutRow(CMIP& m, int i, int hd, int owner, int n, double* vals, int* cols) {
    if (hd == POOL_CUT_HD && m.m_pPool != nullptr) {
        m.m_puCtrType[i] |= CMIP::CTR_IN_POOL;
        int len = 0;
        for (int e = m.m_piRowFirst[i]; e >= 0 && len < n; e = m.m_piRowNext[e]) {
            vals[len] = m.m_pdEntryVal[e];
            cols[len] = m.m_piEntryCol[e];
            ++len;
        }
        const int p = m.m_pPool->addCtr(m.m_iThreadIdx, len, vals, cols, m.m_pdCtrSide[2 * i], m.m_pdCtrSide[2 * i + 1],
                                        m.m_pcRowScale[i], m.m_puCtrType[i], owner, true);
        m.m_piCtrHd[i] = ~p;
    } else if (hd < 0) {
        m.m_piCtrHd[i] = ~owner;
    }
    linkCutRow(m, i);
    if (m.m_pCutObserver != nullptr) m.m_pCutObserver->cutAdded(m, i);
}

// The duplicate list of a round in m_pdAuxRowBuf (see the banner): the count, and hash k (1..c).
// Slot 0 is the count; the list keeps this many doubles of the row capacity free.
constexpr int ROUND_LIST_RESERVE = 2;
int roundCount(const double* buf) {
    std::int32_t c;
    std::memcpy(&c, buf, sizeof c);
    return c;
}
void setRoundCount(double* buf, int c) {
    const std::int32_t v = c;
    std::memcpy(buf, &v, sizeof v);
}
std::uint64_t roundHash(const double* buf, int k) {
    std::uint64_t h;
    std::memcpy(&h, buf + k, sizeof h);
    return h;
}
void setRoundHash(double* buf, int k, std::uint64_t h) { std::memcpy(buf + k, &h, sizeof h); }

// Index offsets under which the sides of a cut enter its hash, past every column index.
constexpr unsigned int LHS_HASH_OFFSET = 1;
constexpr unsigned int RHS_HASH_OFFSET = 3;

// Marks (mark true) or unmarks this thread's use counters of the pool records whose rows lie in
// the LP from the base rows on, so that the pool does not hand them out again. The handle list is
// built in m_piAuxBuf.
void markPooledRows(CMIP& m, bool mark) {
    int* hds = m.m_piAuxBuf;
    int k = 0;
    for (int i = m.m_iBaseRowNum; i < m.m_iRowNum; ++i)
        if (m.m_piCtrHd[i] < 0 && (m.m_puCtrType[i] & CMIP::CTR_IN_POOL)) hds[k++] = ~m.m_piCtrHd[i];
    m.m_pPool->markUses(m.m_iThreadIdx, k, hds, mark);
}

// Clears the marks of markPooledRows when it leaves scope, also when an exception passes.
class PoolMarks {
public:
    explicit PoolMarks(CMIP& m) : m_mip(m) { markPooledRows(m_mip, true); }
    ~PoolMarks() { markPooledRows(m_mip, false); }
    PoolMarks(const PoolMarks&) = delete;
    PoolMarks& operator=(const PoolMarks&) = delete;

private:
    CMIP& m_mip;
};

// Whether column j is held outside the partition at its upper (lower) bound. Without a basis no
// column is held.
bool heldAtUpper(const CMIP& m, int j) {
    if (m.m_piColState == nullptr) return false;
    const int s = m.m_piColState[j];
    return s >= 1 && s < CLP::SHIFT;
}
bool heldAtLower(const CMIP& m, int j) { return m.m_piColState != nullptr && m.m_piColState[j] < 1; }

// Bound tightening by a cut row: coefficients of at most this magnitude move no bound, and a
// bound moves only when the row cuts at least this much off the column's range (in row units).
constexpr double MIN_TIGHTEN_COEFF = 0.01;
constexpr double MIN_TIGHTEN_GAIN = 0.01;
// A binary column's bound below (above) this is the bound 0 (1).
constexpr double BINARY_MIDDLE = 0.5;

} // namespace

int CMIP::addCtrToPool(int i) {
    if (m_pPool == nullptr) return -1;
    int nz = 0;
    for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e], ++nz) {
        m_pdAuxBuf[nz] = m_pdEntryVal[e];
        m_piAuxBuf[nz] = m_piEntryCol[e];
    }
    m_puCtrType[i] |= CTR_IN_POOL;
    const int hd = m_pPool->addCtr(m_iThreadIdx, nz, m_pdAuxBuf, m_piAuxBuf, m_pdCtrSide[2 * i], m_pdCtrSide[2 * i + 1],
                                   m_pcRowScale[i], m_puCtrType[i], rowOwner(*this, i), true);
    m_piCtrHd[i] = ~hd;
    return hd;
}

// The pool keeps a column's cost in the caller's sense (internal costs are maximised), and an
// absent upper bound as the infinite value, not as a stored stand-in.
int CMIP::addColumnToPool(int j) {
    if (m_pPool == nullptr) return -1;
    int nz = 0;
    for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e], ++nz) {
        m_pdAuxBuf[nz] = m_pdEntryVal[e];
        m_piAuxBuf[nz] = m_piEntryRow[e];
    }
    m_puVarType[j] |= VAR_IN_POOL;
    const double cost = m_bMaximize ? m_pdCost[j] : -m_pdCost[j];
    const int hd = m_pPool->addColumn(m_iThreadIdx, nz, m_pdAuxBuf, m_piAuxBuf, cost, upBoundOf(j),
                                      m_pcColScale[j], m_puVarType[j], true);
    m_piVarHd[j] = ~hd;
    return hd;
}

// A caller's row is announced; a pooled row gives back this thread's use of its record.
void CMIP::setCtrsInactive(int k, int* rows) {
    for (int t = 0; t < k; ++t) {
        const int i = rows[t];
        const int h = m_piCtrHd[i];
        if (h >= 0) {
            unlockCtr(h);
        } else if ((m_puCtrType[i] & CTR_IN_POOL) && m_pPool != nullptr) {
            const int p = ~h;
            m_pPool->releaseUses(m_iThreadIdx, 1, &p);
        }
    }
}

void CMIP::setColumnsInactive(int k, int* cols) {
    for (int t = 0; t < k; ++t) {
        const int j = cols[t];
        const int h = m_piVarHd[j];
        if (h < 0 && (m_puVarType[j] & VAR_IN_POOL) && m_pPool != nullptr) {
            const int p = ~h;
            m_pPool->releaseUses(m_iThreadIdx, 1, &p);
        }
    }
}


// ---------------------------------------------------------------------------------------
// Adding cuts
// ---------------------------------------------------------------------------------------

int CMIP::safeAddCut(int hd, unsigned int type, double lhs, double rhs, int n, double*& vals, int*& cols, bool scaled,
                     int scaleExp, int colLimit) {
    const int owner = cutOwner(*this, type);
    const int i = addNewRow(hd, type, lhs, rhs, n, vals, cols, scaled, scaleExp, colLimit, true);
    if (m_vcRowCutType.size() < static_cast<size_t>(m_iMaxRowNum))
        m_vcRowCutType.resize(static_cast<size_t>(m_iMaxRowNum), static_cast<unsigned char>(CUT_USER));
    m_vcRowCutType[i] = static_cast<unsigned char>(m_iCurCutType);
    settleCutRow(*this, i, hd, owner, n, vals, cols);
    return i;
}

int CMIP::addCut(int hd, unsigned int type, double lhs, double rhs, int n, double* vals, int* cols, bool scaled,
                 int scaleExp, int colLimit) {
    return safeAddCut(hd, type, lhs, rhs, n, vals, cols, scaled, scaleExp, colLimit);
}

// The gradient cuts of the norm cones that the separation of CLP appends are cuts of the search:
// each takes the cut route as a node row (as with hd -2), so that it is pooled with its node, is
// owned like any other cut and reaches the observer. A pure LP keeps them as plain rows.
bool CMIP::separate(int n, const double* x, const int* colHd, bool flag) {
    const int first = m_iRowNum;
    const bool found = CLP::separate(n, x, colHd, flag);
    for (int i = first; i < m_iRowNum; ++i) {
        unsigned int type = m_puCtrType[i];
        const int owner = cutOwner(*this, type);
        m_puCtrType[i] = type;
        settleCutRow(*this, i, NODE_ROW_HD, owner, 0, nullptr, nullptr);
    }
    return found;
}

// ---------------------------------------------------------------------------------------
// Duplicates within a round
// ---------------------------------------------------------------------------------------

// Equal hashes count as equal cuts. An infinite side (at or beyond CLP::INF - 1 in magnitude) is
// absent and does not enter the hash. A cut accepted once the list is full is not remembered.
bool CMIP::isNewCut(int n, const int* cols, const double* vals, double lhs, double rhs, int) {
    const unsigned int base = static_cast<unsigned int>(m_iColNum);
    std::uint64_t h = 0;
    if (lhs > 1.0 - INF) h = MISC::hashEntry(base + LHS_HASH_OFFSET, lhs);
    if (rhs < INF - 1.0) h ^= MISC::hashEntry(base + RHS_HASH_OFFSET, rhs);
    for (int k = 0; k < n; ++k) h ^= MISC::hashEntry(static_cast<unsigned int>(cols[k]), vals[k]);
    double* buf = m_pdAuxRowBuf;
    if (buf == nullptr) return true;
    const int c = roundCount(buf);
    for (int k = 1; k <= c; ++k)
        if (roundHash(buf, k) == h) return false;
    if (c < m_iMaxRowNum - ROUND_LIST_RESERVE) {
        setRoundHash(buf, c + 1, h);
        setRoundCount(buf, c + 1);
    }
    return true;
}

void CMIP::clearRoundCuts() {
    if (m_pdAuxRowBuf != nullptr) setRoundCount(m_pdAuxRowBuf, 0);
}

// ---------------------------------------------------------------------------------------
// Pool separation
// ---------------------------------------------------------------------------------------

// A record that the round already has (by hash) gives back the use the pool counted for it, so
// that it does not stay counted for a row this LP never took.
int CMIP::separateFromPool() {
    if (m_pPool == nullptr) return 0;
    const int n = m_iColNum, t = m_iThreadIdx;
    for (int j = 0; j < n; ++j) m_pdUd[j] = getVarValue(j);
    PoolMarks marks(*this);
    int count = 0, hd = -1;
    for (;;) {
        unsigned int type = 0;
        int scale = 0;
        double lhs = -INF, rhs = INF;
        double* vals = m_pdAuxBuf;
        int* cols = m_piAuxBuf;
        const int len = m_pPool->separate(t, m_iCurNode, n, nullptr, m_pdUd, hd, type, scale, vals, cols, lhs, rhs);
        if (len <= 0) break;
        if (!isNewCut(len, cols, vals, lhs, rhs, 0)) {
            m_pPool->releaseUses(t, 1, &hd);
            continue;
        }
        int i;
        try {
            i = addNewRow(~hd, type, lhs, rhs, len, vals, cols, true, scale, 0, true);
        } catch (...) {
            m_pPool->releaseUses(t, 1, &hd);
            throw;
        }
        ++count;
        if (m_pCutObserver != nullptr) m_pCutObserver->cutAdded(*this, i);
    }
    return count;
}

// ---------------------------------------------------------------------------------------
// Local bounds
// ---------------------------------------------------------------------------------------

// The root bounds name absent sides by the infinite values, as loBoundOf/upBoundOf do, so the two
// compare like with like. Without root bounds only the columns that branching moves can have a
// local bound, and a binary one only when it is fixed.
bool CMIP::isVarUpBoundLocal(int j) const {
    if (m_iCurNode == 0) return false;
    const double up = upBoundOf(j);
    if (m_pdRootBd != nullptr) return m_pdRootBd[2 * j + 1] - up > m_dVarTol;
    if (!(m_puVarType[j] & VAR_BINARY)) return isVarUsedForBranching(j);
    return up < BINARY_MIDDLE;
}

bool CMIP::isVarLoBoundLocal(int j) const {
    if (m_iCurNode == 0) return false;
    const double lo = loBoundOf(j);
    if (m_pdRootBd != nullptr) return lo - m_pdRootBd[2 * j] > m_dVarTol;
    if (!(m_puVarType[j] & VAR_BINARY)) return isVarUsedForBranching(j);
    return lo > BINARY_MIDDLE;
}

// ---------------------------------------------------------------------------------------
// Bound tightening by cut rows
// ---------------------------------------------------------------------------------------

// Every new bound rests on the minimal activity A at the bounds on entry: with the slack
// s = b - A, a column j with a_j > 0 cannot exceed l_j + s / a_j (a_j < 0: fall below
// u_j - s / |a_j|), rounded down with the integer tolerance. A slack within the row tolerance
// below 0 counts as 0: the row is met at the minimal activity, and the bound may not pass the
// column's other bound. A column held at the bound that would move keeps it, so the LP point
// does not move. The slack that the bounds rest on is widened by the rounding error of A
// (sumRounding.h): with bounds in the millions the error of A alone can move s / a_j across an
// integer. The gradient cuts of norm cones are among these rows: each is an outer approximation
// valid at every point of its cone, so the bounds it implies hold everywhere; a bound that moves
// the LP point leaves a point that the node's next solve cuts at its cones again.
int CMIP::preprocSingleCtr(int i) {
    const double b = m_pdCtrSide[2 * i + 1];
    double minAct = 0.0, magnitude = std::fabs(b);
    int len = 0;
    for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e], ++len) {
        const int j = m_piEntryCol[e];
        const double a = m_pdEntryVal[e];
        double term = 0.0;
        if (a > 0.0) {
            if (!(m_puVarType[j] & VAR_HAS_LB)) return 0;
            term = a * loBoundOf(j);
        } else if (a < 0.0) {
            if (!(m_puVarType[j] & VAR_HAS_UB)) return 0;
            term = a * upBoundOf(j);
        }
        minAct += term;
        magnitude += std::fabs(term);
    }
    if (minAct - b > m_dCtrTol) return 0;
    const double slack = std::max(b - minAct, 0.0);
    const double room = slack + zorva::sumRoundingError(magnitude, len);
    int fixed = 0;
    for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
        const int j = m_piEntryCol[e];
        const double a = m_pdEntryVal[e];
        const unsigned int t = m_puVarType[j];
        if (!(t & VAR_INTEGER) || (t & VAR_FIXED) || !isVarUsedForBranching(j)) continue;
        const double lo = loBoundOf(j), up = upBoundOf(j);
        bool moved = false;
        if (a > MIN_TIGHTEN_COEFF && !heldAtUpper(*this, j)) {
            if (a * (up - lo) - slack > MIN_TIGHTEN_GAIN) {
                setVarUpBound(j, std::min(up, lo + std::floor(room / a + m_dIntTol)));
                moved = true;
            }
        } else if (a < -MIN_TIGHTEN_COEFF && !heldAtLower(*this, j)) {
            if (-a * (up - lo) - slack > MIN_TIGHTEN_GAIN) {
                setVarLoBound(j, std::max(lo, up - std::floor(room / -a + m_dIntTol)));
                moved = true;
            }
        }
        if (moved && (m_puVarType[j] & VAR_FIXED)) ++fixed;
    }
    return fixed;
}

int CMIP::preprocCtrs(int first, int last) {
    int fixed = 0;
    for (int i = first; i < last; ++i)
        if (m_puCtrType[i] & CTR_HAS_RHS) fixed += preprocSingleCtr(i);
    return fixed;
}
