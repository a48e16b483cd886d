// Classification of a CMIP: the kind bits of rows and columns, the implied integer columns, the
// objective grid, the binaries hidden in integer columns of range one, and the SOS marks.
//
// All values are internal (maximisation sense, sides and coefficients as stored before scaling).
// Entries of removed rows and columns (first-entry index -1, still linked until the next
// compression) are passed over by every scan here.
//
// The objective grid: when every cost lies on an integer column, the objective takes values on a
// grid of one step, and m_dObjDelta (the margin by which a node must beat the record) rises to
// that step. At a restart the record carried over (m_dPrepUserRecord) is folded into the grid, so
// that the next value above it is never more than the margin away.
//
// Work arrays:
//   seekSOS2 / isSOS2   m_pdAuxBuf read as 2 x columns ints: the (packing row, position) pair of
//                       every column, -1 for none. Valid only inside seekSOS2; nothing to clear.
//   classify(true)      m_piAuxBuf[0 .. rows) as one counter per row for the covering pass; left
//                       all zero.
#include <algorithm>
#include <climits>
#include <cmath>

#include "cmip.h"
#include "misc.h"
#include "prepLines.h"
#include "prepStack.h"
#include "workViews.h"

using namespace zorva::lines;
using zorva::prep::isBin;

namespace {

// Candidate multipliers of a row's fractional coefficients, in the order they are tried; the
// large ones take part only when the caller's maxMult exceeds the one before them.
constexpr int SMALL_MULT_NUM = 10; // 1, 2, ..., 10
constexpr int LARGE_MULTS[] = {100, 1000, 10000};
constexpr int LARGE_MULT_NUM = 3;
constexpr int MULT_CANDIDATE_NUM = SMALL_MULT_NUM + LARGE_MULT_NUM;
constexpr double MULT_EPS = 1e-8;          // k*|a| must lie this close to an integer
constexpr double MAX_SCALED_COEFF = 1000;  // no fractional coefficient is scaled beyond this
// Rows of at most this many entries may take the large multipliers.
// The right side of a pure packing row (in its own units) is 1 within this.
constexpr double PACKING_SIDE_TOL = 1e-9;
constexpr int SHORT_ROW_LEN = 10;
constexpr int SHORT_ROW_MAX_MULT = 1000;
constexpr int LONG_ROW_MAX_MULT = 10;

// Integral data: a coefficient above this is a "big" one (at least 2), between HALF and it a unit.
constexpr double HALF = 0.5;
constexpr double BIG_COEFF = 1.5;
// Quotients of integral coefficients are exact up to the rounding of one division, far below this.
constexpr double MULTIPLE_TOL = 1e-9;

constexpr double WIDE_RANGE = 3.5;        // a general integer of at least this range is wide
constexpr double VB_SMALL_RANGE = 2.5;    // two general integers: the bounding one's range below this
constexpr double VB_RANGE_RATIO = 3.0;    // ... and the bounded one's range above this multiple
constexpr int PARITY_MIN_LEN = 3;
constexpr double PARITY_MAX_BIN_COEFF = 100;
constexpr double PARITY_ODD_BIG = 2.5;    // an odd binary coefficient above this is big
constexpr int PARITY_MAX_ODD_OTHER = 3;   // the scan stops at this many odd non-binary entries
constexpr int PARITY_MIN_ODD = 3;
constexpr int PARITY_MAX_ODD = 200;

constexpr int FLOW_MAX_LEN = 50;
constexpr int FLOW_MIN_COLS = 3;
constexpr int FLOW_MAX_OTHER = 2;         // entries that are neither binary nor flow columns
constexpr int PLUS_MAX_ROWS = 250000;     // the mixed-row and covering passes run below this
constexpr int GUB_MAX_LEN = 15;
constexpr int SOS_VB_MAX_LEN = 3;         // bound rows of an SOS2 formulation have 2 or 3 entries
constexpr double OBJ_MARGIN_TOLS = 100;   // the pruning margin stays this many row tolerances
                                          // (relative) below the objective step

// Candidate multipliers of the objective's fractional costs.
constexpr int OBJ_MULTS[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 100, 1000, 10000};
constexpr int OBJ_MULT_NUM = 13;
constexpr double OBJ_MULT_TOL_MIN = 10;   // t*|c| is integral within max(this, t) zero tolerances
// A record carried across a restart lies on the objective grid when its distance from the
// constant, in grid units, is integral within this many of its own magnitude's rounding units
// (the record and the constant pass through a few conversions) and never more than the limit.
constexpr double RECORD_GRID_REL_TOL = 1e-12;
constexpr double RECORD_GRID_MAX_TOL = 0.01;

// Row bits that classifyCtr keeps: the CLP bits up to CTR_IN_REF_FRAME, CTR_LOCAL, CTR_SOS1,
// CTR_SOS2, CTR_VAR_BOUND and every bit from 0x4000000 up.
constexpr unsigned int CTR_KEEP_MASK = 0xfc09803fu;
// Rows of a binary kind or an SOS: they get no mixed-row analysis.
constexpr unsigned int CTR_BINARY_KINDS = CMIP::CTR_BIN_PAIR | CMIP::CTR_DOMINANT_BIN | CMIP::CTR_KNAPSACK |
                                          CMIP::CTR_PACKING | CMIP::CTR_UNIT_COEFF | CMIP::CTR_SOS1 |
                                          CMIP::CTR_SOS2 | CMIP::CTR_PARITY;
static_assert(CTR_BINARY_KINDS == 0x11b700u, "binary kind mask");
// Column bits that classify recomputes: VAR_PAIR_LO through VAR_IN_POOL.
constexpr unsigned int VAR_CLASS_BITS = 0x00ff0000u;

using MISC::integralWithin;

// Whether v is an integral multiple of d (d an integral nonzero value).
bool multipleOf(double v, double d) {
    const double q = v / d;
    return std::fabs(q - std::floor(q + HALF)) < MULTIPLE_TOL;
}

// Rounds the finite sides of row i inward with tolerance t.
void roundSidesInward(CMIP& m, int i, double t) {
    double lhs = m.m_pdCtrSide[2 * i];
    double rhs = m.m_pdCtrSide[2 * i + 1];
    if (hasLhs(m, i)) lhs = std::ceil(lhs - t);
    if (hasRhs(m, i)) rhs = std::floor(rhs + t);
    m.setCtrBounds(i, lhs, rhs);
}

// Multiplies the coefficients and the finite sides of row i by f (f > 0); with snap, every
// coefficient is set to its nearest integer afterwards (the caller knows they are integral).
void scaleRowBy(CMIP& m, int i, double f, bool snap) {
    for (int e = m.m_piRowFirst[i]; e >= 0; e = m.m_piRowNext[e]) {
        double v = m.m_pdEntryVal[e] * f;
        if (snap) v = std::floor(v + HALF);
        m.m_pdEntryVal[e] = v;
    }
    double lhs = m.m_pdCtrSide[2 * i];
    double rhs = m.m_pdCtrSide[2 * i + 1];
    if (hasLhs(m, i)) lhs *= f;
    if (hasRhs(m, i)) rhs *= f;
    m.setCtrBounds(i, lhs, rhs);
}

// The same with a division, so that integral quotients come out exact.
void divideRowBy(CMIP& m, int i, double g) {
    for (int e = m.m_piRowFirst[i]; e >= 0; e = m.m_piRowNext[e]) m.m_pdEntryVal[e] /= g;
    double lhs = m.m_pdCtrSide[2 * i];
    double rhs = m.m_pdCtrSide[2 * i + 1];
    if (hasLhs(m, i)) lhs /= g;
    if (hasRhs(m, i)) rhs /= g;
    m.setCtrBounds(i, lhs, rhs);
}

// Negates every coefficient of row i and swaps its sides: lhs <= a x <= rhs becomes
// -rhs <= -a x <= -lhs.
void negateRow(CMIP& m, int i) {
    for (int e = m.m_piRowFirst[i]; e >= 0; e = m.m_piRowNext[e]) m.m_pdEntryVal[e] = -m.m_pdEntryVal[e];
    const double lhs = m.m_pdCtrSide[2 * i];
    const double rhs = m.m_pdCtrSide[2 * i + 1];
    m.setCtrBounds(i, -rhs, -lhs);
}

// Activity bounds of a row: finite parts and the numbers of infinite terms.
struct Activity {
    double minFin = 0.0;
    double maxFin = 0.0;
    int minInf = 0;
    int maxInf = 0;
};

// What classifyCtr gathers in one scan of a row.
struct RowScan {
    int n = 0;        // live entries
    int nInt = 0;     // on integer columns
    int nBin = 0;     // on binary columns
    int nCont = 0;    // on continuous columns
    int nIntCoef = 0; // coefficients integral within the zero tolerance
    int nPos = 0;     // binaries with a > 0
    int nNeg = 0;     // binaries with a <= 0
    int nGen = 0;     // general integers
    int lastCont = -1;
    double lastContCoef = 0.0;
    int lastGen = -1;
    int wideGen = -1;   // last general integer of range >= WIDE_RANGE
    int narrowGen = -1; // last general integer of smaller range
    int gen[2] = {-1, -1}; // the first two general integers in row order
    int lastOther = -1;    // last entry on a column that is not binary
    double lastOtherCoef = 0.0;
    double imax = 0.0, imin = 0.0; // largest and smallest |a| over integer columns
    double amax = 0.0, amin = 0.0; // ... over binaries
    Activity act;
};

// Scans row i; false when a live entry lies on a free column.
bool scanRow(const CMIP& m, int i, RowScan& s) {
    s = RowScan();
    const double z = m.m_dZeroTol;
    for (int e = m.m_piRowFirst[i]; e >= 0; e = m.m_piRowNext[e]) {
        const int j = m.m_piEntryCol[e];
        if (!colLive(m, j)) continue;
        if (m.isFreeColumn(j)) return false;
        const double a = m.m_pdEntryVal[e];
        const double abs = std::fabs(a);
        const unsigned int t = m.m_puVarType[j];
        const double lo = m.m_pdVarBd[2 * j];
        const double up = m.m_pdVarBd[2 * j + 1];
        const bool hasLo = (t & CLP::VAR_HAS_LB) != 0;
        const bool hasUp = (t & CLP::VAR_HAS_UB) != 0;
        ++s.n;
        if (integralWithin(abs, z)) ++s.nIntCoef;
        // Smallest and largest value of a*x over the bounds.
        const bool minAtLo = a > 0;
        if (minAtLo ? hasLo : hasUp) s.act.minFin += a * (minAtLo ? lo : up);
        else ++s.act.minInf;
        if (minAtLo ? hasUp : hasLo) s.act.maxFin += a * (minAtLo ? up : lo);
        else ++s.act.maxInf;
        if (t & CLP::VAR_INTEGER) {
            if (s.nInt == 0 || abs > s.imax) s.imax = abs;
            if (s.nInt == 0 || abs < s.imin) s.imin = abs;
            ++s.nInt;
            if (t & CMIP::VAR_BINARY) {
                if (s.nBin == 0 || abs > s.amax) s.amax = abs;
                if (s.nBin == 0 || abs < s.amin) s.amin = abs;
                ++s.nBin;
                if (a > 0) ++s.nPos;
                else ++s.nNeg;
                continue;
            }
            if (s.nGen < 2) s.gen[s.nGen] = j;
            ++s.nGen;
            s.lastGen = j;
            if (up - lo >= WIDE_RANGE) s.wideGen = j;
            else s.narrowGen = j;
        } else {
            ++s.nCont;
            s.lastCont = j;
            s.lastContCoef = a;
        }
        s.lastOther = j;
        s.lastOtherCoef = a;
    }
    return true;
}

// The dominant-binary test of a finite side s: the side lies within the reach of the largest
// binary coefficient from both activity bounds.
bool dominantSide(const RowScan& r, double s, double t) {
    if (r.act.maxInf != 0 || r.act.minInf != 0) return false;
    return r.act.maxFin - r.amax < s + t && s - t < r.act.minFin + r.amax;
}

bool dominantRow(const CMIP& m, int i, const RowScan& r) {
    const double t = m.m_dCtrTol;
    if (hasRhs(m, i) && dominantSide(r, m.m_pdCtrSide[2 * i + 1], t)) return true;
    return hasLhs(m, i) && dominantSide(r, m.m_pdCtrSide[2 * i], t);
}

// Whether every value x_j that an integral equation leaves is integral: the coefficient of the
// one continuous column divides every other coefficient and the side.
bool equationImpliesIntegral(const CMIP& m, int i, int j, double aj) {
    const double d = std::fabs(aj);
    if (d < HALF) return false;
    if (!multipleOf(m.m_pdCtrSide[2 * i + 1], d)) return false;
    for (int e = m.m_piRowFirst[i]; e >= 0; e = m.m_piRowNext[e]) {
        const int k = m.m_piEntryCol[e];
        if (k == j || !colLive(m, k)) continue;
        if (!multipleOf(m.m_pdEntryVal[e], d)) return false;
    }
    return true;
}

// Column j (continuous) becomes an implied integer: integral bounds, the integer bit with its
// counters and sub-bits, and the priority that keeps it out of branching.
void makeImpliedInteger(CMIP& m, int j) {
    const double z = m.m_dZeroTol;
    const unsigned int t = m.m_puVarType[j];
    double lo = m.m_pdVarBd[2 * j];
    double up = m.m_pdVarBd[2 * j + 1];
    if (t & CLP::VAR_HAS_LB) lo = std::ceil(lo - z);
    if (t & CLP::VAR_HAS_UB) up = std::floor(up + z);
    m.setVarBounds(j, lo, up);
    m.extendVarType(j, CLP::VAR_INTEGER);
    m.setVarPriority(j, CMIP::MIN_PRIORITY);
}

// The rows that classify hands to classifyCtr: rows with a finite side that are no SOS.
bool classifiedRow(const CMIP& m, int i) {
    return hasSide(m, i) && (m.m_puCtrType[i] & (CMIP::CTR_SOS1 | CMIP::CTR_SOS2)) == 0;
}

// Whether a lock of column j (coefficient a) from the variable-bound row r at side s leaves j
// integral where the lock binds: the other columns are integer and |a| divides their
// coefficients and the side, so j's limit (s - sum a_k x_k) / a is integral.
bool integralBoundLock(const CMIP& m, int r, int j, double a, double s) {
    const double d = std::fabs(a);
    if (d < HALF || !multipleOf(s, d)) return false;
    for (int e = m.m_piRowFirst[r]; e >= 0; e = m.m_piRowNext[e]) {
        const int k = m.m_piEntryCol[e];
        if (k == j || !colLive(m, k)) continue;
        if (!isInt(m, k) || !multipleOf(m.m_pdEntryVal[e], d)) return false;
    }
    return true;
}

// Whether column j has locks that its rows do not show: a norm cone may stop one of its columns
// from moving (a member away from 0 either way, the bound column downwards), and an SOS row stops
// a member from leaving 0 whatever its sides. Such a column counts as locked in both directions.
bool lockedBeyondRows(const CMIP& m, int j) {
    return (m.m_puVarType[j] & (CLP::VAR_IN_NORM_CTR | CMIP::VAR_SOS)) != 0;
}

// Lock bits of an integer column (step for integer columns of classify).
void lockBitsOfInteger(CMIP& m, int j) {
    if (lockedBeyondRows(m, j)) return;
    const double z = m.m_dZeroTol;
    bool up = false, down = false;
    for (int e = m.m_piColFirst[j]; e >= 0; e = m.m_piColNext[e]) {
        const int r = m.m_piEntryRow[e];
        if (!rowLive(m, r)) continue;
        if (m.m_puCtrType[r] & CLP::CTR_EQUATION) return;
        const double a = m.m_pdEntryVal[e];
        if ((a > z && hasRhs(m, r)) || (a < -z && hasLhs(m, r))) up = true;
        if ((a > z && hasLhs(m, r)) || (a < -z && hasRhs(m, r))) down = true;
    }
    if (!up) m.m_puVarType[j] |= CMIP::VAR_NO_UP_LOCK;
    if (!down) m.m_puVarType[j] |= CMIP::VAR_NO_DOWN_LOCK;
}

// Lock analysis of a continuous candidate column; true when it became an implied integer.
bool lockBitsOfCandidate(CMIP& m, int j) {
    // A lock beyond the rows binds where nothing makes the column integral.
    if (lockedBeyondRows(m, j)) return false;
    const double z = m.m_dZeroTol;
    const unsigned int t = m.m_puVarType[j];
    if ((t & CLP::VAR_HAS_LB) && !integralWithin(m.m_pdVarBd[2 * j], m.m_dIntTol)) return false;
    if ((t & CLP::VAR_HAS_UB) && !integralWithin(m.m_pdVarBd[2 * j + 1], m.m_dIntTol)) return false;
    int nUp = 0, nDown = 0, nUpVb = 0, nDownVb = 0;
    for (int e = m.m_piColFirst[j]; e >= 0; e = m.m_piColNext[e]) {
        const int r = m.m_piEntryRow[e];
        if (!rowLive(m, r)) continue;
        const unsigned int rt = m.m_puCtrType[r];
        if (rt & CLP::CTR_EQUATION) return false;
        const double a = m.m_pdEntryVal[e];
        const bool vbRow = (rt & CMIP::CTR_VAR_BOUND) && (rt & CMIP::CTR_INT_DATA) && integralWithin(a, z);
        const double lhs = m.m_pdCtrSide[2 * r];
        const double rhs = m.m_pdCtrSide[2 * r + 1];
        // An up-lock binds at the right side for a > 0 and at the left side for a < 0.
        if ((a > z && hasRhs(m, r)) || (a < -z && hasLhs(m, r))) {
            ++nUp;
            if (vbRow && integralBoundLock(m, r, j, a, a > z ? rhs : lhs)) ++nUpVb;
        }
        if ((a > z && hasLhs(m, r)) || (a < -z && hasRhs(m, r))) {
            ++nDown;
            if (vbRow && integralBoundLock(m, r, j, a, a > z ? lhs : rhs)) ++nDownVb;
        }
        if (nUp > nUpVb && nDown > nDownVb) return false;
    }
    if (nDown == 0) m.m_puVarType[j] |= CMIP::VAR_NO_DOWN_LOCK;
    if (nUp == 0) m.m_puVarType[j] |= CMIP::VAR_NO_UP_LOCK;
    const double c = m.m_pdCost[j];
    const bool convert = (c >= z && nUp <= nUpVb) || (c >= -z && c < z && (nDown <= nDownVb || nUp <= nUpVb)) ||
                         (c < -z && nDown <= nDownVb);
    if (!convert) return false;
    makeImpliedInteger(m, j);
    if (isBin(m, j)) m.m_puVarType[j] &= ~(CMIP::VAR_PAIR_LO | CMIP::VAR_PAIR_UP | CMIP::VAR_IMPLINT_CAND);
    for (int e = m.m_piColFirst[j]; e >= 0; e = m.m_piColNext[e]) {
        const int r = m.m_piEntryRow[e];
        if (rowLive(m, r) && classifiedRow(m, r)) m.classifyCtr(r);
    }
    return true;
}

// Divides the costs by the objective step (in the units of the current costs) when it is large
// and raises the pruning margin to it.
void applyObjectiveStep(CMIP& m, double step) {
    // m_dObjMult is the total factor the costs have been divided by over all runs, and the
    // pruning margin is kept in the units of the undivided costs.
    const double before = m.m_dObjMult;
    if (step > BIG_COEFF) {
        m.m_dObjMult = before * step;
        for (int j = 0; j < m.m_iColNum; ++j) m.m_pdCost[j] /= step;
    }
    // The values lie on a grid when its step is a larger margin than the one set before.
    const double gridDelta = before * step * (1.0 - OBJ_MARGIN_TOLS * m.m_dCtrTol);
    if (gridDelta > m.m_dObjDelta) {
        m.m_dObjDelta = gridDelta;
        m.m_bObjGrid = true;
    }
}

// The objective analysis of classify(true).
void classifyObjective(CMIP& m) {
    const double z = m.m_dZeroTol;
    const int n = m.m_iColNum;
    int nNz = 0, nIntNz = 0, nIntCost = 0, nDominant = 0;
    int lastNz = -1, lastDominant = -1;
    double lcm = 1.0; // L: common multiplier of the fractional integer costs; -1: none
    const double dominantLimit = n > 0 ? 1.0 / n : 0.0;
    for (int j = 0; j < n; ++j) {
        const double c = std::fabs(m.m_pdCost[j]);
        if (c <= z) continue;
        const bool allIntSoFar = nIntNz == nNz;
        ++nNz;
        lastNz = j;
        if (c > dominantLimit) {
            ++nDominant;
            lastDominant = j;
        }
        if (!isInt(m, j)) continue;
        ++nIntNz;
        if (!allIntSoFar) continue;
        if (integralWithin(c, z)) {
            ++nIntCost;
            continue;
        }
        if (lcm < 0) continue;
        int mult = 0;
        for (int k = 0; k < OBJ_MULT_NUM; ++k) {
            const double tk = OBJ_MULTS[k];
            if (integralWithin(tk * c, std::max(OBJ_MULT_TOL_MIN, tk) * z)) {
                mult = OBJ_MULTS[k];
                break;
            }
        }
        if (mult == 0) lcm = -1.0;
        else lcm = lcm * mult / CLP::GCD(lcm, mult);
    }
    m.m_iObjNzNum = nNz;
    m.m_bIntObj = nNz == nIntCost;

    if (nNz > 0 && nNz == nIntNz && lcm > 0) {
        double g = 0.0;
        bool first = true;
        for (int j = 0; j < n; ++j) {
            const double c = std::fabs(m.m_pdCost[j]);
            if (c <= z) continue;
            const double v = c * lcm;
            g = first ? v : CLP::GCD(g, v);
            first = false;
        }
        // A record carried across a restart is a point of an earlier problem: its value need not
        // lie on the grid of the values this problem takes (the restart may have dropped its
        // point and moved fixed columns into the constant). The grid is then folded with the
        // record's distance from the constant, so that the next grid value above the record is
        // one step away; a record off every such grid leaves the margin as it was.
        bool onGrid = true;
        if (m.m_dPrepUserRecord > 1 - CLP::INF) {
            const double offset = std::fabs(m.getScaledObjVal(m.m_dPrepUserRecord)) * lcm;
            const double size = std::max(std::fabs(m.m_dPrepUserRecord), std::fabs(m.m_dObjConst)) / m.m_dObjMult;
            const double tol = OBJ_MULT_TOL_MIN * lcm * std::max(z, RECORD_GRID_REL_TOL * size);
            if (tol > RECORD_GRID_MAX_TOL || !integralWithin(offset, tol)) onGrid = false;
            else if (offset > 0.5) g = CLP::GCD(g, offset);
        }
        if (onGrid) applyObjectiveStep(m, g / lcm);
    }
    if (nNz == 1) m.m_iObjBranchVar = lastNz + CLP::SHIFT;
    else if (nDominant == 1) m.m_iObjBranchVar = lastDominant + CLP::SHIFT;
}

// Marks with CTR_GUB_COVERED every other short row that shares at least two columns with the pure
// packing row i. counter: one int per row, all zero on entry and on return.
void markCoveredRows(CMIP& m, int i, int* counter) {
    for (int pass = 0; pass < 2; ++pass) {
        for (int e = m.m_piRowFirst[i]; e >= 0; e = m.m_piRowNext[e]) {
            const int j = m.m_piEntryCol[e];
            if (!colLive(m, j)) continue;
            for (int f = m.m_piColFirst[j]; f >= 0; f = m.m_piColNext[f]) {
                const int r = m.m_piEntryRow[f];
                if (r == i || !rowLive(m, r) || m.m_piRowLen[r] > GUB_MAX_LEN) continue;
                if (pass == 1) {
                    counter[r] = 0;
                } else if (++counter[r] > 1) {
                    m.m_puCtrType[r] |= CMIP::CTR_GUB_COVERED;
                }
            }
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// Integral rows
// ---------------------------------------------------------------------------------------

void CMIP::makeCtrCoeffIntegral(int i, int maxMult) {
    // An SOS row keeps the weights and sides the caller gave it.
    if (!rowLive(*this, i) || !isCtrModifyable(i)) return;
    const double z = m_dZeroTol;
    int mults[MULT_CANDIDATE_NUM];
    int nMult = 0;
    for (int k = 1; k <= SMALL_MULT_NUM; ++k) mults[nMult++] = k;
    int prevLimit = SMALL_MULT_NUM;
    for (int k = 0; k < LARGE_MULT_NUM; ++k) {
        if (maxMult > prevLimit) mults[nMult++] = LARGE_MULTS[k];
        prevLimit = LARGE_MULTS[k];
    }
    bool alive[MULT_CANDIDATE_NUM];
    for (int k = 0; k < nMult; ++k) alive[k] = true;

    int n = 0, nIntegral = 0;
    for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
        const int j = m_piEntryCol[e];
        if (!colLive(*this, j)) continue;
        if (isFreeColumn(j) || !isInt(*this, j)) return;
        ++n;
        const double a = std::fabs(m_pdEntryVal[e]);
        if (integralWithin(a, z)) {
            ++nIntegral;
            continue;
        }
        for (int k = 0; k < nMult; ++k) {
            if (!alive[k]) continue;
            const double v = mults[k] * a;
            if (std::fabs(v - std::floor(v + HALF)) > MULT_EPS || v > MAX_SCALED_COEFF) alive[k] = false;
        }
    }
    if (n == 0) return;
    m_puCtrType[i] |= CTR_ALL_INT;
    if (nIntegral == n) m_puCtrType[i] |= CTR_INT_DATA;
    else m_puCtrType[i] &= ~CTR_INT_DATA;

    int mult = 0;
    for (int k = 0; k < nMult && mult == 0; ++k)
        if (alive[k]) mult = mults[k];
    if (mult == 0) return;
    m_puCtrType[i] |= CTR_INT_DATA;
    // The scaled coefficients lie within MULT_EPS of integers: they are set to them exactly.
    scaleRowBy(*this, i, mult, true);

    double g = -1.0;
    for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
        if (!colLive(*this, m_piEntryCol[e])) continue;
        const double a = std::fabs(m_pdEntryVal[e]);
        if (g < 0) {
            g = a;
            if (g <= BIG_COEFF) break;
        } else {
            g = GCD(g, a);
            if (g <= BIG_COEFF) break;
        }
    }
    if (g > BIG_COEFF) divideRowBy(*this, i, g);
    roundSidesInward(*this, i, m_dCtrTol);
}

void CMIP::scaleIntegerCtr(int i) {
    const unsigned int rt = m_puCtrType[i];
    if (!(rt & CTR_EQUATION) || !(rt & CTR_ALL_INT) || !(rt & CTR_INT_DATA) || m_pPrepStack == nullptr ||
        !isCtrModifyable(i))
        return;
    double g = 2.0;
    int n = 0, nBig = 0, u = -1;
    for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
        const int j = m_piEntryCol[e];
        if (!colLive(*this, j)) continue;
        if (isFreeColumn(j) || !isInt(*this, j)) return;
        ++n;
        const double a = std::fabs(m_pdEntryVal[e]);
        if (a > BIG_COEFF) {
            g = nBig == 0 ? a : GCD(g, a);
            ++nBig;
            if (g <= BIG_COEFF) return; // no common divisor is left
        } else if (a > HALF) {
            u = j;
        }
    }
    g = GCD(g, m_pdCtrSide[2 * i + 1]);
    if (g <= BIG_COEFF || n - nBig != 1 || u < 0) return;
    // The cone of a norm-cone column is stated in its own units, and an SOS member keeps its
    // weights in the rows of its sets: neither is substituted.
    if (!isVarDeletable(u)) return;

    // x_u = g x'_u: the cost and the column scale by g, the bounds shrink to the multiples of g.
    m_pdCost[u] *= g;
    for (int e = m_piColFirst[u]; e >= 0; e = m_piColNext[e]) m_pdEntryVal[e] *= g;
    const unsigned int ut = m_puVarType[u];
    double lo = m_pdVarBd[2 * u];
    double up = m_pdVarBd[2 * u + 1];
    if (ut & VAR_HAS_UB) up = std::floor(up / g + m_dVarTol);
    if (ut & VAR_HAS_LB) lo = std::ceil(lo / g - m_dVarTol);
    setVarBounds(u, lo, up);
    divideRowBy(*this, i, g);
    int idx = u;
    double coef = g;
    m_pPrepStack->push(CPrepStack::TRANSFORM_TAG, 0.0, 1, &idx, &coef);
}

// ---------------------------------------------------------------------------------------
// Binaries and SOS members
// ---------------------------------------------------------------------------------------

void CMIP::selectBinaries() {
    int nInt = 0, nBin = 0;
    for (int j = 0; j < m_iColNum; ++j) {
        if (!isInt(*this, j)) continue;
        ++nInt;
        // The sub-bits follow the bounds: a column on [0, 1] becomes binary here, a stale binary
        // bit is dropped.
        extendVarType(j, 0);
        const unsigned int t = m_puVarType[j];
        const double lo = m_pdVarBd[2 * j];
        const double up = m_pdVarBd[2 * j + 1];
        // A shift would change what zero means for an SOS member and the cone of a norm-cone
        // column, so those columns keep their bounds.
        if (!(t & VAR_BINARY) && (t & VAR_HAS_LB) && (t & VAR_HAS_UB) && std::fabs(up - lo - 1.0) < m_dVarTol &&
            m_pPrepStack != nullptr && isVarDeletable(j)) {
            // x_j = lo + x'_j with x'_j in [0, 1].
            if (std::fabs(lo) > m_dVarTol) {
                addToObjConst(m_pdCost[j], lo);
                for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e]) {
                    const int r = m_piEntryRow[e];
                    if (!rowLive(*this, r)) continue;
                    const double shift = m_pdEntryVal[e] * lo;
                    if (hasLhs(*this, r)) setLHS(r, m_pdCtrSide[2 * r] - shift);
                    if (hasRhs(*this, r)) setRHS(r, m_pdCtrSide[2 * r + 1] - shift);
                }
            }
            int idx = j;
            double coef = 1.0;
            m_pPrepStack->push(CPrepStack::TRANSFORM_TAG, lo, 1, &idx, &coef);
            setVarBounds(j, 0.0, 1.0);
            m_puVarType[j] &= ~(VAR_PAIR_LO | VAR_PAIR_UP | VAR_IMPLINT_CAND);
            extendVarType(j, 0);
        }
        if (isBin(*this, j)) ++nBin;
    }
    m_iIntVarNum = nInt;
    m_iBinVarNum = nBin;
}

void CMIP::selectSOSvars() {
    for (int i = 0; i < m_iRowNum; ++i) {
        if (!(m_puCtrType[i] & (CTR_SOS1 | CTR_SOS2))) continue;
        for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) m_puVarType[m_piEntryCol[e]] |= VAR_SOS;
    }
}

// ---------------------------------------------------------------------------------------
// Rows
// ---------------------------------------------------------------------------------------

bool CMIP::isParityCtr(int i) const {
    int nNz = 0, nOddBin = 0, nOddBig = 0, nOddOther = 0;
    for (int e = m_piRowFirst[i]; e >= 0 && nOddOther < PARITY_MAX_ODD_OTHER; e = m_piRowNext[e]) {
        const int j = m_piEntryCol[e];
        if (!colLive(*this, j)) continue;
        const double a = std::fabs(m_pdEntryVal[e]);
        if (a <= HALF) continue;
        ++nNz;
        if (std::fmod(a, 2.0) <= HALF) continue;
        if (isBin(*this, j)) {
            ++nOddBin;
            if (a > PARITY_ODD_BIG) ++nOddBig;
        } else {
            ++nOddOther;
        }
    }
    const int nOdd = nOddOther + nOddBin;
    return nOdd >= PARITY_MIN_ODD && nOdd <= PARITY_MAX_ODD && (nOddBig > 0 || nNz != nOddBin) && nOddBin > 0;
}

bool CMIP::isPurePackingRow(int i) const {
    const unsigned int pure = CTR_PACKING | CTR_NO_COMPL;
    const unsigned int t = m_puCtrType[i];
    if ((t & pure) != pure || !(t & CTR_HAS_RHS)) return false;
    const double rhs = std::ldexp(m_pdCtrSide[2 * i + 1], -m_pcRowScale[i]);
    return std::fabs(rhs - 1.0) <= PACKING_SIDE_TOL;
}

void CMIP::classifyCtr(int i) {
    makeCtrCoeffIntegral(i, m_piRowLen[i] <= SHORT_ROW_LEN ? SHORT_ROW_MAX_MULT : LONG_ROW_MAX_MULT);
    const double z = m_dZeroTol;
    const double t = m_dCtrTol;
    RowScan s;
    if (!scanRow(*this, i, s)) return; // a free column: the word stays as it is
    const bool equation = (m_puCtrType[i] & CTR_EQUATION) != 0;
    unsigned int bits = 0;

    const bool sidesIntegral = (!hasLhs(*this, i) || integralWithin(m_pdCtrSide[2 * i], z)) &&
                               (!hasRhs(*this, i) || integralWithin(m_pdCtrSide[2 * i + 1], z));
    if (s.nIntCoef == s.n && sidesIntegral) {
        bits |= CTR_INT_DATA;
        // The one continuous column of an integral equation is integral wherever the equation
        // holds when its coefficient divides the others and the side.
        if (equation && s.nCont == 1 && equationImpliesIntegral(*this, i, s.lastCont, s.lastContCoef)) {
            makeImpliedInteger(*this, s.lastCont);
            scanRow(*this, i, s);
        }
    }
    if (s.nInt > 0 && s.imax - s.imin > z) bits |= CTR_DIFF_COEFF;

    bool binaryStep = false; // go on with the binary analysis
    bool twoIntStep = false; // go on with the two-general-integer analysis
    if (s.nInt == s.n && s.n > 0) {
        bits |= CTR_ALL_INT;
        if (s.nIntCoef == s.n) {
            bits |= CTR_INT_DATA;
            roundSidesInward(*this, i, t);
            if (s.n >= PARITY_MIN_LEN && s.nBin >= 1 && s.amax < PARITY_MAX_BIN_COEFF && isParityCtr(i)) {
                bits |= CTR_PARITY;
                if (equation && s.n - s.nBin == 1) ++m_iParityEqNum;
            }
        }
        if (s.nBin == s.n) {
            binaryStep = true;
        } else if (s.nBin == 0) {
            twoIntStep = s.n == 2;
        } else {
            bits |= CTR_MIXED_BIN;
            if (s.nGen == 1 && (s.wideGen >= 0 || s.n <= 3 || equation)) {
                bits |= CTR_VAR_BOUND;
                m_puVarType[s.lastGen] |= VAR_IMPLINT_CAND;
            }
            binaryStep = true;
        }
    } else if (s.nInt > 0) {
        if (s.nInt == s.nBin) {
            bits |= CTR_MIXED_BIN;
            binaryStep = true;
        } else {
            bits |= CTR_MIXED_INT;
            if (s.nBin > 0) {
                binaryStep = true;
            } else if (s.n == 2) {
                bits |= CTR_VAR_BOUND;
                m_puVarType[s.lastCont] |= VAR_IMPLINT_CAND;
            }
        }
    }

    if (binaryStep) {
        if (s.nBin >= 2 && s.nBin < s.n && s.amax - s.amin > z) {
            bits |= CTR_MIXED_KNAPSACK;
            if (dominantRow(*this, i, s)) bits |= CTR_DOMINANT_BIN;
        }
        if (s.n - s.nBin == 1 && s.nCont == 1) {
            bits |= CTR_VAR_BOUND;
            m_puVarType[s.lastCont] |= VAR_IMPLINT_CAND;
        }
        if (s.n == 2 && s.nBin == 1) {
            // A pair: normalised so that the non-binary column has a positive coefficient.
            if (s.lastOtherCoef < -z) negateRow(*this, i);
            unsigned int pairBits = 0;
            if (hasRhs(*this, i)) {
                pairBits |= VAR_PAIR_UP;
                ++m_iPairUpNum;
            }
            if (hasLhs(*this, i)) {
                pairBits |= VAR_PAIR_LO;
                ++m_iPairLoNum;
            }
            if (pairBits != 0) {
                bits |= CTR_BIN_PAIR;
                for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e])
                    if (colLive(*this, m_piEntryCol[e])) m_puVarType[m_piEntryCol[e]] |= pairBits;
            }
        } else if (s.nBin == s.n && s.amax - s.amin >= z) {
            bits |= CTR_KNAPSACK;
            if (dominantRow(*this, i, s)) bits |= CTR_DOMINANT_BIN;
        } else if (s.nBin == s.n && s.amax > z) {
            // One common magnitude: the row becomes a sum of +-1 entries.
            const double c = s.amax;
            if (std::fabs(c - 1.0) > z) {
                for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e])
                    m_pdEntryVal[e] = m_pdEntryVal[e] > 0 ? 1.0 : -1.0;
                double lhs = m_pdCtrSide[2 * i];
                double rhs = m_pdCtrSide[2 * i + 1];
                if (hasLhs(*this, i)) lhs /= c;
                if (hasRhs(*this, i)) rhs /= c;
                setCtrBounds(i, lhs, rhs);
                roundSidesInward(*this, i, t);
            }
            bits |= CTR_UNIT_COEFF | CTR_INT_DATA;
            unsigned int colBits = 0;
            if (hasRhs(*this, i)) {
                const double r = m_pdCtrSide[2 * i + 1];
                if (s.nNeg == 0) bits |= CTR_NO_COMPL;
                if (std::fabs(r - (1 - s.nNeg)) < z) {
                    bits |= CTR_PACKING;
                    colBits |= VAR_IN_PACKING;
                    if (bits & CTR_NO_COMPL) colBits |= VAR_IN_PURE_PACKING;
                }
            }
            if (hasLhs(*this, i) && std::fabs(m_pdCtrSide[2 * i] - (s.nPos - 1)) < z) {
                // CTR_NO_COMPL of the right side spoke of the row before negation: it holds on only
                // for an equation that the right side made a packing row too (sum x = 1); an
                // equation sum x = k > 1 becomes a complemented packing row.
                if (!(bits & CTR_PACKING)) bits &= ~CTR_NO_COMPL;
                negateRow(*this, i);
                bits |= CTR_PACKING;
                colBits |= VAR_IN_PACKING;
                if (s.nPos == 0) {
                    bits |= CTR_NO_COMPL;
                    colBits |= VAR_IN_PURE_PACKING;
                }
            }
            if (colBits != 0)
                for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e])
                    if (colLive(*this, m_piEntryCol[e])) m_puVarType[m_piEntryCol[e]] |= colBits;
        }
    } else if (twoIntStep) {
        const int a = s.gen[0], b = s.gen[1];
        const double ra = m_pdVarBd[2 * a + 1] - m_pdVarBd[2 * a];
        const double rb = m_pdVarBd[2 * b + 1] - m_pdVarBd[2 * b];
        // The bounded column T is the one of the larger range (the first one on a tie).
        const int bounded = rb < ra ? a : (ra < rb ? b : a);
        const double small = std::min(ra, rb);
        const double big = bounded == a ? ra : rb;
        if (small < VB_SMALL_RANGE && big > VB_RANGE_RATIO * small) {
            bits |= CTR_VAR_BOUND;
            m_puVarType[bounded] |= VAR_IMPLINT_CAND;
        }
    }
    m_puCtrType[i] = (m_puCtrType[i] & CTR_KEEP_MASK) | bits;
}

unsigned int CMIP::classifyCtrPlus(int i) {
    const double z = m_dZeroTol;
    int n = 0, nBin = 0, nCand = 0, nFlow = 0;
    for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
        const int j = m_piEntryCol[e];
        if (!colLive(*this, j)) continue;
        const int k = n++;
        const unsigned int t = m_puVarType[j];
        if (t & VAR_BINARY) {
            ++nBin;
            continue;
        }
        if (!(t & VAR_IMPLINT_CAND)) continue;
        ++nCand;
        // A flow column: only binaries and flow columns before it, and a variable upper bound
        // y <= u x through a pair row with right side 0.
        if (k > nBin + nFlow || !(t & VAR_PAIR_UP) || std::fabs(m_pdVarBd[2 * j]) >= z) continue;
        for (int f = m_piColFirst[j]; f >= 0; f = m_piColNext[f]) {
            const int r = m_piEntryRow[f];
            if (!rowLive(*this, r)) continue;
            if ((m_puCtrType[r] & CTR_BIN_PAIR) && hasRhs(*this, r) && std::fabs(m_pdCtrSide[2 * r + 1]) < z) {
                ++nFlow;
                break;
            }
        }
    }
    if (nCand == 0) return 0;
    if (nFlow < 2) return CTR_VB_COLUMNS;
    unsigned int bits = CTR_VB_COLUMNS;
    if (m_puCtrType[i] & (CTR_MIXED_BIN | CTR_MIXED_INT)) bits |= CTR_MIXED_KNAPSACK;
    if (n < FLOW_MAX_LEN && nFlow >= FLOW_MIN_COLS && n - nBin - nFlow <= FLOW_MAX_OTHER) bits |= CTR_FLOW;
    return bits;
}

// ---------------------------------------------------------------------------------------
// The whole problem
// ---------------------------------------------------------------------------------------

// Work array (full only): m_piAuxBuf[0 .. rows) as row counters of the covering pass, left zero.
void CMIP::classify(bool full) {
    m_iSOS1Num = m_iSOS2Num = 0;
    m_iPairLoNum = m_iPairUpNum = 0;
    m_iParityEqNum = 0;

    // Column bits are recomputed; the integer sub-bits follow the current bounds.
    for (int j = 0; j < m_iColNum; ++j) {
        m_puVarType[j] &= ~VAR_CLASS_BITS;
        if (isInt(*this, j)) extendVarType(j, 0);
    }

    // An SOS row with entries counts whether or not it has sides: without them it still states its
    // condition. It is never classified as a linear row.
    for (int i = 0; i < m_iRowNum; ++i) {
        const unsigned int t = m_puCtrType[i];
        if (t & (CTR_SOS1 | CTR_SOS2)) {
            if (!rowLive(*this, i)) continue;
            if (t & CTR_SOS2) ++m_iSOS2Num;
            else ++m_iSOS1Num;
        } else if (hasSide(*this, i)) {
            classifyCtr(i);
        }
    }

    for (int j = 0; j < m_iColNum; ++j) {
        if (isInt(*this, j)) {
            lockBitsOfInteger(*this, j);
        } else if (m_puVarType[j] & VAR_IMPLINT_CAND) {
            lockBitsOfCandidate(*this, j);
        }
    }
    if (!full) return;

    classifyObjective(*this);

    if (m_iRowNum >= PLUS_MAX_ROWS) return;
    const zorva::WorkBorrow held("m_piAuxBuf", m_piAuxBuf, m_iRowNum, "CMIP::classify");
    int* counter = m_piAuxBuf;
    for (int i = 0; i < m_iRowNum; ++i) counter[i] = 0;
    for (int i = 0; i < m_iRowNum; ++i) {
        const unsigned int rt = m_puCtrType[i];
        if (!(rt & CTR_BINARY_KINDS)) m_puCtrType[i] |= classifyCtrPlus(i);
        if ((rt & CTR_PACKING) && (rt & CTR_NO_COMPL) && rowLive(*this, i)) markCoveredRows(*this, i, counter);
    }
}

// ---------------------------------------------------------------------------------------
// SOS2 rows of a convex-combination formulation
// ---------------------------------------------------------------------------------------

// Work array: m_pdAuxBuf read as 2 x columns ints, the (packing row, position) pair of each column
// (-1 for none) that isSOS2 reads; nothing is left to clear.
int CMIP::seekSOS2() {
    const zorva::WorkView aux(m_pdAuxBuf, m_iAuxBufLen);
    const zorva::WorkBorrow held("m_pdAuxBuf", aux.ints(), 2LL * m_iColNum, "CMIP::seekSOS2");
    int* pairs = aux.ints();
    for (int j = 0; j < 2 * m_iColNum; ++j) pairs[j] = -1;
    for (int i = 0; i < m_iRowNum; ++i) {
        const unsigned int rt = m_puCtrType[i];
        if (!(rt & CTR_PACKING) || !(rt & CTR_NO_COMPL)) continue;
        int p = 0;
        for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
            const int j = m_piEntryCol[e];
            if (!colLive(*this, j) || pairs[2 * j] >= 0) continue;
            pairs[2 * j] = i;
            pairs[2 * j + 1] = p++;
        }
    }
    int found = 0;
    for (int i = 0; i < m_iRowNum; ++i) {
        const unsigned int rt = m_puCtrType[i];
        if (!(rt & CTR_EQUATION) || (rt & CTR_BINARY_KINDS)) continue;
        if (std::fabs(m_pdCtrSide[2 * i + 1] - 1.0) >= m_dZeroTol) continue;
        if (isSOS2(i)) ++found;
    }
    return found;
}

// The bound rows of the lambda columns are read in the order of row i. Each examined row
// lambda <= y_p + y_q (or lambda <= y_p) names positions p <= q of one pure packing row; along the
// row the positions run on without gaps. Since at most one y of the packing row is 1, lambda_k
// can be positive only when that y lies in S_k, the positions common to all of lambda_k's rows.
// The row is an SOS2 exactly when every position lies in the S_k of at most two lambdas, and those
// are neighbours: then at most two neighbouring lambdas are positive in any solution.
bool CMIP::isSOS2(int i) {
    const double z = m_dZeroTol;
    const int* pairs = zorva::WorkView(m_pdAuxBuf, m_iAuxBufLen).ints();
    int packRow = -1;  // the packing row P of the formulation
    int chain = -1;    // running position h
    int nLambda = 0, nThree = 0;
    int runPos = -1, runCount = 0, runLast = -1; // positions met so far: the last one and its lambdas
    for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
        const int lam = m_piEntryCol[e];
        if (!colLive(*this, lam)) continue;
        const unsigned int lt = m_puVarType[lam];
        if (!(lt & VAR_IMPLINT_CAND) || std::fabs(m_pdEntryVal[e] - 1.0) >= z) return false;
        // A lambda must be nonnegative, else a zero bound does not make it zero.
        if (!(lt & VAR_HAS_LB) || m_pdVarBd[2 * lam] < -z) return false;
        const int k = nLambda++;
        int examined = 0;
        int commonLo = -1, commonHi = INT_MAX;
        for (int f = m_piColFirst[lam]; f >= 0; f = m_piColNext[f]) {
            const int r = m_piEntryRow[f];
            if (r == i || !rowLive(*this, r)) continue;
            if (!(m_puCtrType[r] & CTR_VAR_BOUND) || m_piRowLen[r] > SOS_VB_MAX_LEN) continue;
            ++examined;
            // lambda <= sum of y: a right side at most 0 and a positive lambda coefficient.
            if (!hasRhs(*this, r) || m_pdCtrSide[2 * r + 1] > z || m_pdEntryVal[f] <= z) return false;
            int pos[2];
            int nOther = 0;
            for (int g = m_piRowFirst[r]; g >= 0; g = m_piRowNext[g]) {
                const int y = m_piEntryCol[g];
                if (y == lam || !colLive(*this, y)) continue;
                if (nOther == 2 || pairs[2 * y] < 0 || std::fabs(m_pdEntryVal[g] + 1.0) >= z) return false;
                if (packRow < 0) packRow = pairs[2 * y];
                if (pairs[2 * y] != packRow) return false;
                pos[nOther++] = pairs[2 * y + 1];
            }
            if (nOther == 0) return false;
            if (nOther == 1) pos[1] = pos[0];
            else ++nThree;
            const int p = std::min(pos[0], pos[1]);
            const int q = std::max(pos[0], pos[1]);
            if (q - p > 1) return false;
            if (chain >= 0 && p != chain) return false;
            chain = q;
            commonLo = std::max(commonLo, p);
            commonHi = std::min(commonHi, q);
        }
        if (examined == 0) return false;
        for (int h = commonLo; h <= commonHi; ++h) {
            if (h == runPos) {
                if (runLast != k - 1 || runCount >= 2) return false;
                ++runCount;
            } else if (h > runPos) {
                runPos = h;
                runCount = 1;
            } else {
                return false;
            }
            runLast = k;
        }
    }
    if (nLambda == 0 || nLambda > 2 * nThree) return false;
    m_puCtrType[i] |= CTR_SOS2;
    for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e])
        if (colLive(*this, m_piEntryCol[e])) m_puVarType[m_piEntryCol[e]] |= VAR_SOS;
    return true;
}
