// Elementary LP reductions repeated by the preprocessing loop: bound propagation over a queue of
// rows, removal of fixed and empty columns, dual fixing, removal of free, empty and singleton rows
// (with the choice of equations whose columns are substituted out), implied-bound marks, the
// shift of lower bounds to zero and the integer GCD.
//
// Every reduction here either follows from the rows and bounds (valid for every feasible point)
// or keeps at least one optimal solution (dual arguments on the cost). The latter kind never
// touches a column for which isVarDeletable is false nor a row for which isCtrModifyable is false.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <vector>

#include "Sort.h"
#include "lineTests.h"
#include "lp.h"
#include "prepStack.h"
#include "sumRounding.h"
#include "workViews.h"

using namespace zorva::lines;

namespace {

// Coefficients outside this magnitude range never tighten a bound: the quotients are unreliable.
constexpr double kTightenCoefMin = 0.001;
constexpr double kTightenCoefMax = 100000.0;
// Equations with this many live entries or more are never substituted.
constexpr int kSubstMaxEntries = 1000;
// A column of a single equation is substituted only when its coefficient is at least the row's
// largest divided by this factor (its value is rebuilt by a division by that coefficient).
// Slack-like columns with coefficient 1 in rows with coefficients in the thousands are common and
// worth removing; the factor only keeps out coefficients that are tiny for their row.
constexpr double kSubstSingletonMaxRatio = 1e4;
// A propagation pass visits at most this many rows per row of the problem (plus a constant):
// cyclic rows can move bounds by small steps for a very long time.
constexpr long long kPropagationVisitsPerRow = 50;
constexpr long long kPropagationVisitsExtra = 1000;
// Bounds derived from the rows are installed only up to this magnitude (far below the infinite
// bound m_dVarInf, far above any bound that helps the solver). Rows of an infeasible problem can
// push each other's bounds without end, often geometrically; left as huge finite bounds they hide
// the infeasibility from the solver. A larger derived bound still proves infeasibility when it
// crosses the opposite bound, but the column keeps its present bound.
constexpr double kImpliedBoundMax = 1e9;
// Row entries that the single-lock tests of one pass of deleteFixedVars may read, per entry and
// column of the problem. Each test reads the whole lock row of one column, so without a limit a
// pass over the columns of long rows costs their length squared (n^3 on a dense transportation
// problem of n^2 columns); past the limit the remaining columns are not tested in that pass.
constexpr long long kLockScanPerEntry = 8;
// A column whose bounds moved this many times in one propagation pass is not tightened again in
// that pass: rows that keep moving each other's bounds (on an infeasible problem without end)
// would otherwise walk them ever further until the visit budget runs out.
constexpr int kPropagationMovesPerColumn = 1000;
// A side counts as redundant only when the activity stays within this fraction of the feasibility
// tolerance of it: a side dropped with the full tolerance lets solutions violate the original row
// by that much, which the substitutions then pass on, multiplied by their coefficients.
constexpr double kRedundantFrac = 1e-3;
// A row passes step 7 of preprocessCtr without a second walk of its entries when each usable
// slack is at least the largest product of a coefficient and the bound range of its column less
// this share of the bound tolerance delta: the bound tests then leave every column as it is, and
// the rest of delta is spare for the rounding of the quotients, differences and tests (see there).
constexpr double kQuietRowRangeShare = 0.25;
// The same test asks the bounds of those columns to be at most delta times this factor in
// magnitude: each rounding involved is then below 1/32 of delta, and all of them together stay
// far below the spare share of delta.
constexpr double kQuietRowMagnitude = 140737488355328.0; // 2^47
// The same test also asks every slack to be at least this large: the quotients of slacks by
// coefficients (up to kTightenCoefMax) then stay far above the subnormal range, where relative
// rounding bounds do not hold.
constexpr double kQuietRowFloor = 1e-200;
// Common divisors above this are divided out of a row (integral divisors are at least 2).
constexpr double kMinDivisor = 1.5;
// Largest divisor taken out of a row whose sides are not rounded afterwards: it scales the row's
// feasibility tolerance up by that factor (a row 1e12 x >= 1 divided by 1e12 would let the solver
// return x = 0 within the tolerance of x >= 1e-12).
constexpr double kMaxPlainDivisor = 16.0;

// Tolerance for declaring infeasibility on two computed values x and y that should satisfy
// x <= y (two sides of a row, two bounds of a column): a contradiction must exceed the feasibility
// tolerance plus the rounding that computing the values may have left (sumRounding.h). The
// allowance is absolute up to that rounding: a tolerance relative to the size of the values would
// accept two bounds of an integer column near 1e7 that cross by a whole unit, or a row near 1e7
// that the bounds miss by 0.5, and the reductions would then clamp the bound or drop the row as
// if it held.
inline double crossTol(double tol, double x, double y) {
    return tol + zorva::sumRoundingError(std::fabs(x) + std::fabs(y), 1);
}

// The sizes of the terms of row i's activity sums at the current bounds of its columns (both
// finite bounds of each column, which covers either sum), with |side| added; terms receives the
// number of live entries. The rounding error of a sum of the row follows from them.
double rowMagnitude(const CLP& lp, int i, double side, int& terms) {
    double mag = std::fabs(side);
    terms = 0;
    for (int e = lp.m_piRowFirst[i]; e >= 0; e = lp.m_piRowNext[e]) {
        const int j = lp.m_piEntryCol[e];
        const double aa = std::fabs(lp.m_pdEntryVal[e]);
        if (!colLive(lp, j) || aa <= lp.m_dZeroTol) continue;
        ++terms;
        if (hasLo(lp, j)) mag += aa * std::fabs(lp.m_pdVarBd[2 * j]);
        if (hasUp(lp, j)) mag += aa * std::fabs(lp.m_pdVarBd[2 * j + 1]);
    }
    return mag;
}

// Whether an activity bound act computed over row i misses its side by more than the feasibility
// tolerance tol and the rounding of the sum (excess = how far it misses, positive). The rounding
// is looked at only when the plain tolerance is exceeded, which is rare.
bool rowMissesSide(const CLP& lp, int i, double excess, double side, double tol) {
    if (!(excess > tol)) return false;
    int terms = 0;
    const double mag = rowMagnitude(lp, i, side, terms);
    return excess > tol + zorva::sumRoundingError(mag, terms + 1);
}

// Activity bounds kept as finite parts plus counts of infinite terms.
struct Activity {
    double minAct = 0.0, maxAct = 0.0;
    int minInf = 0, maxInf = 0;
    // Set once a contribution was removed or the sums were rescaled: the sums may then differ in
    // rounding from a fresh sum over the row, which the callers that need exact sums redo.
    bool revised = false;

    // Adds (sign = 1) or removes (sign = -1) the contribution of a column with coefficient a.
    void add(double a, bool hl, double lo, bool hu, double up, int sign) {
        if (sign < 0) revised = true;
        const bool minFinite = a > 0 ? hl : hu;
        const bool maxFinite = a > 0 ? hu : hl;
        if (minFinite) minAct += sign * a * (a > 0 ? lo : up);
        else minInf += sign;
        if (maxFinite) maxAct += sign * a * (a > 0 ? up : lo);
        else maxInf += sign;
    }

    // As add with sign 1, in the plain form that the scans over a whole row use; the caller keeps
    // the Activity in a local, so that the sums stay in registers during the scan.
    void addTerm(double a, bool hl, double lo, bool hu, double up) {
        if (a > 0) {
            if (hl) minAct += a * lo;
            else ++minInf;
            if (hu) maxAct += a * up;
            else ++maxInf;
        } else {
            if (hu) minAct += a * up;
            else ++minInf;
            if (hl) maxAct += a * lo;
            else ++maxInf;
        }
    }
};

// Relative margin by which the whole-row activity must clear a single-lock test before the test
// is turned down without reading the row: the row's sum and the sum over the other columns differ
// only in rounding, far below this share of the magnitudes involved.
constexpr double LOCK_FILTER_MARGIN = 1e-9;

// Moves the lock epoch of lp when column j leaves the scope with other bounds, type or liveness
// than it entered with: every whole-row activity made before may then be stale.
struct ColumnWatch {
    CLP& lp;
    const int j;
    const double lo, up;
    const unsigned int type;
    const bool live;
    ColumnWatch(CLP& owner, int col)
        : lp(owner), j(col), lo(owner.m_pdVarBd[2 * col]), up(owner.m_pdVarBd[2 * col + 1]),
          type(owner.m_puVarType[col]), live(colLive(owner, col)) {}
    ~ColumnWatch() {
        if (lp.m_pdVarBd[2 * j] != lo || lp.m_pdVarBd[2 * j + 1] != up || lp.m_puVarType[j] != type ||
            colLive(lp, j) != live)
            ++lp.m_lLockEpoch;
    }
};

// Whether the single-lock test of column j (coefficient a, left or right lock) in row r must fail,
// decided from the whole-row activity less j's own terms: the others have an infinite activity
// on the side that matters, or (hb: the bound j moves towards exists; ab = a times that bound)
// the row stays slack by more than the margin. False means: undecided, read the row.
bool lockRowTurnsDown(CLP& lp, int r, int j, bool leftLock, bool hb, double ab) {
    const double z = lp.m_dZeroTol;
    CLP::LockRowActivity& row = lp.m_pLockRows[r];
    if (row.epoch != lp.m_lLockEpoch) {
        Activity act;
        double absAct = 0.0;
        for (int e = lp.m_piRowFirst[r]; e >= 0; e = lp.m_piRowNext[e]) {
            if (--lp.m_lLockScanBudget < 0) return false;
            const int k = lp.m_piEntryCol[e];
            const double ak = lp.m_pdEntryVal[e];
            if (!colLive(lp, k) || std::fabs(ak) <= z) continue;
            const double lo = lp.m_pdVarBd[2 * k], up = lp.m_pdVarBd[2 * k + 1];
            const bool hl = hasLo(lp, k), hu = hasUp(lp, k);
            act.add(ak, hl, lo, hu, up, 1);
            if (hl) absAct += std::fabs(ak * lo);
            if (hu) absAct += std::fabs(ak * up);
        }
        row.minAct = act.minAct;
        row.maxAct = act.maxAct;
        row.absAct = absAct;
        row.minInf = act.minInf;
        row.maxInf = act.maxInf;
        row.epoch = lp.m_lLockEpoch;
    }
    Activity own;
    for (int e = lp.m_piColFirst[j]; e >= 0; e = lp.m_piColNext[e]) {
        if (lp.m_piEntryRow[e] != r || std::fabs(lp.m_pdEntryVal[e]) <= z) continue;
        own.add(lp.m_pdEntryVal[e], hasLo(lp, j), lp.m_pdVarBd[2 * j], hasUp(lp, j), lp.m_pdVarBd[2 * j + 1], 1);
    }
    if (leftLock ? row.maxInf - own.maxInf > 0 : row.minInf - own.minInf > 0) return true;
    if (!hb) return false;
    const double side = leftLock ? lp.m_pdCtrSide[2 * r] : lp.m_pdCtrSide[2 * r + 1];
    const double margin = LOCK_FILTER_MARGIN * (1.0 + row.absAct + std::fabs(side) + std::fabs(ab));
    if (leftLock) return (row.maxAct - own.maxAct) + ab >= side + z + margin;
    return (row.minAct - own.minAct) + ab <= side - z - margin;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Helpers shared by the reductions
// ---------------------------------------------------------------------------------------

void CLP::prepRowActivity(int i, double& minAct, double& maxAct, int& minInf, int& maxInf) const {
    const double z = m_dZeroTol;
    const double* const bd = m_pdVarBd;
    Activity act;
    for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
        const int j = m_piEntryCol[e];
        const double a = m_pdEntryVal[e];
        if (!colLive(*this, j) || std::fabs(a) <= z) continue;
        const unsigned int type = m_puVarType[j];
        act.addTerm(a, (type & VAR_HAS_LB) != 0, bd[2 * j], (type & VAR_HAS_UB) != 0, bd[2 * j + 1]);
    }
    minAct = act.minAct;
    maxAct = act.maxAct;
    minInf = act.minInf;
    maxInf = act.maxInf;
}

int CLP::prepLiveRowLen(int i) const {
    int len = 0;
    for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e])
        if (colLive(*this, m_piEntryCol[e]) && std::fabs(m_pdEntryVal[e]) > m_dZeroTol) ++len;
    return len;
}

int CLP::prepLiveColLen(int j) const {
    int len = 0;
    for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e])
        if (rowLive(*this, m_piEntryRow[e]) && std::fabs(m_pdEntryVal[e]) > m_dZeroTol) ++len;
    return len;
}

// A removed row: no sides, first-entry index -1 (its entries stay until the next compression).
void CLP::prepRemoveRow(int i) {
    setCtrBounds(i, -INF, INF);
    m_piRowFirst[i] = -1;
}

// A row whose live entries cannot reach its sides (for an empty row: 0 outside the sides).
bool CLP::prepEmptyRowFeasible(int i) const {
    double minAct, maxAct;
    int minInf, maxInf;
    prepRowActivity(i, minAct, maxAct, minInf, maxInf);
    const double lhs = m_pdCtrSide[2 * i], rhs = m_pdCtrSide[2 * i + 1];
    if (hasRhs(*this, i) && minInf == 0 && rowMissesSide(*this, i, minAct - rhs, rhs, m_dCtrTol)) return false;
    if (hasLhs(*this, i) && maxInf == 0 && rowMissesSide(*this, i, lhs - maxAct, lhs, m_dCtrTol)) return false;
    return true;
}

// The value v of column j that makes row i hold whatever the other columns of i do (below: the
// smallest such value when decreasing x_j may violate i; else the largest when increasing may).
// False when an other column lacks the bound needed or the row gives no such limit.
bool CLP::prepLockValue(int i, int j, bool below, double& v) const {
    double a = 0.0;
    Activity others;
    for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
        const int k = m_piEntryCol[e];
        const double ak = m_pdEntryVal[e];
        if (!colLive(*this, k) || std::fabs(ak) <= m_dZeroTol) continue;
        if (k == j) {
            a += ak;
            continue;
        }
        others.add(ak, hasLo(*this, k), m_pdVarBd[2 * k], hasUp(*this, k), m_pdVarBd[2 * k + 1], 1);
    }
    if (std::fabs(a) <= m_dZeroTol) return false;
    // below: x_j >= v needed. a > 0 with a left side: a v + minOthers >= lhs;
    //        a < 0 with a right side: a v + maxOthers <= rhs.
    // above: x_j <= v needed. a > 0 with a right side: a v + maxOthers <= rhs;
    //        a < 0 with a left side: a v + minOthers >= lhs.
    const bool useLhs = below == (a > 0);
    if (useLhs) {
        if (!hasLhs(*this, i) || others.minInf > 0) return false;
        v = (m_pdCtrSide[2 * i] - others.minAct) / a;
    } else {
        if (!hasRhs(*this, i) || others.maxInf > 0) return false;
        v = (m_pdCtrSide[2 * i + 1] - others.maxAct) / a;
    }
    return std::isfinite(v);
}

// Sums duplicate entries of a row (several entries on the same column) into one, so that every
// reduction may treat a row as a map from columns to coefficients. The emptied duplicates keep
// the value 0 until the next compression. Borrows m_piAuxBuf[0..n) as column marks (left -1).
void CLP::prepMergeDuplicateEntries() {
    int* mark = m_piAuxBuf;
    for (int j = 0; j < m_iColNum; ++j) mark[j] = -1;
    for (int i = 0; i < m_iRowNum; ++i) {
        for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
            const int j = m_piEntryCol[e];
            if (mark[j] >= 0) {
                m_pdEntryVal[mark[j]] += m_pdEntryVal[e];
                m_pdEntryVal[e] = 0.0;
            } else {
                mark[j] = e;
            }
        }
        for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) mark[m_piEntryCol[e]] = -1;
    }
}

// ---------------------------------------------------------------------------------------
// Propagation pass
// ---------------------------------------------------------------------------------------

// Work arrays: the circular queue of rows in m_piAuxBuf[n..n+m), one mark per row in the bytes of
// m_pdAuxBuf from double n on (left cleared), and the number of bound moves of each column in the
// pass in m_piAuxBuf[0..n).
bool CLP::preprocessMatrix() {
    const int n = m_iColNum, m = m_iRowNum;
    if (m == 0) return true;
    int* queue = m_piAuxBuf + n;
    unsigned char* mark = zorva::WorkView(m_pdAuxBuf, m_iAuxBufLen).from(n).bytes();
    int cnt = 0;
    for (int i = 0; i < m; ++i) {
        if (rowLive(*this, i)) {
            queue[cnt++] = i;
            mark[i] = 1;
        } else {
            mark[i] = 0;
        }
    }
    if (cnt == 0) return true;
    return preprocessMatrix(cnt - 1);
}

bool CLP::preprocessMatrix(int last) {
    const int n = m_iColNum, m = m_iRowNum;
    int* queue = m_piAuxBuf + n;
    unsigned char* mark = zorva::WorkView(m_pdAuxBuf, m_iAuxBufLen).from(n).bytes();
    const double z = m_dZeroTol, tau = m_dCtrTol;
    long long budget = kPropagationVisitsPerRow * m + kPropagationVisitsExtra;
    for (int j = 0; j < n; ++j) m_piAuxBuf[j] = 0;
    int tail = last;
    int pos = 0;
    bool feasible = true;
    for (;;) {
        const int i = queue[pos];
        if (rowLive(*this, i) && (hasLhs(*this, i) || hasRhs(*this, i))) {
            double lhs = m_pdCtrSide[2 * i], rhs = m_pdCtrSide[2 * i + 1];
            double minOut = -INF, maxOut = INF;
            if (!preprocessCtr(i, tail, lhs, rhs, minOut, maxOut)) {
                feasible = false;
                break;
            }
            if (isCtrModifyable(i)) {
                double newLhs = m_pdCtrSide[2 * i], newRhs = m_pdCtrSide[2 * i + 1];
                const double red = kRedundantFrac * tau;
                if (hasRhs(*this, i)) newRhs = rhs > maxOut - red ? INF : (std::fabs(rhs) < z ? 0.0 : rhs);
                if (hasLhs(*this, i)) newLhs = lhs < minOut + red ? -INF : (std::fabs(lhs) < z ? 0.0 : lhs);
                if (newLhs > newRhs && newLhs > -INF && newRhs < INF) {
                    // Rounded or strengthened sides that cross within the tolerance: one value.
                    newLhs = newRhs = 0.5 * (newLhs + newRhs);
                }
                setCtrBounds(i, newLhs, newRhs);
            }
        }
        mark[i] = 0;
        if (pos == tail || --budget <= 0) break;
        pos = pos + 1 == m ? 0 : pos + 1;
    }
    for (int i = 0; i < m; ++i) mark[i] = 0;
    return feasible;
}

void CLP::labelActiveCtrs(int j, int& tail) {
    const int n = m_iColNum, m = m_iRowNum;
    int* queue = m_piAuxBuf + n;
    unsigned char* mark = zorva::WorkView(m_pdAuxBuf, m_iAuxBufLen).from(n).bytes();
    for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e]) {
        const int i = m_piEntryRow[e];
        if (!rowLive(*this, i) || mark[i]) continue;
        tail = tail + 1 == m ? 0 : tail + 1;
        queue[tail] = i;
        mark[i] = 1;
    }
}

// Row processing. Continuous entries are never set to zero here: dropping them relaxes the row.
bool CLP::preprocessCtr(int i, int& tail, double& lhs, double& rhs, double& minOut, double& maxOut) {
    const double z = m_dZeroTol, tau = m_dCtrTol, delta = m_dVarTol;
    const bool modifiable = isCtrModifyable(i);
    const bool hasL = hasLhs(*this, i), hasR = hasRhs(*this, i);
    if (hasL && hasR && lhs - rhs > crossTol(tau, lhs, rhs)) return false; // crossing sides
    // Bound moves per column in this pass (see preprocessMatrix); counts only grow up to the
    // limit, whatever the array held before.
    int* moves = m_piAuxBuf;
    auto installable = [&](int j, double t) {
        return std::fabs(t) <= kImpliedBoundMax && moves[j] < kPropagationMovesPerColumn;
    };

    // 1. Scan: counts, divisor and activity bounds.
    // The integrality of the coefficients serves two tests: a divisor above 1 (which stays 1
    // once it is 1) and "every entry an integral one of an integer column". Once both have
    // failed, the remaining entries are not classified: the counts stop short, the tests below
    // still come out false. A continuous column with a fractional coefficient fails the second
    // test and leaves the divisor only to rows with two or more integer columns, all integral:
    // the classification stops there too and is taken again below for such rows only.
    int live = 0, intCnt = 0, integralCnt = 0, intIntegralCnt = 0;
    double g = 0.0;
    bool integralitySettled = false, classifyAgain = false;
    auto classify = [&](bool integer, double aa) {
        const double r = std::floor(aa + 0.5);
        if (std::fabs(r - aa) < z) {
            ++integralCnt;
            if (integer) ++intIntegralCnt;
            if (integralCnt == 1) g = r;
            else if (g != 1.0) g = GCD(g, r);
        } else if (!integer) {
            return false;
        }
        return true;
    };
    Activity act;
    // For the test that lets step 7 pass over the row, over the columns with both bounds and a
    // coefficient up to kTightenCoefMax: the largest product of the coefficient and the column's
    // bound range less a share of delta (at least kQuietRowFloor), and whether one of them has
    // no other entry or a bound beyond magLimit in magnitude (either turns the test down).
    const double rangeCut = kQuietRowRangeShare * delta, magLimit = delta * kQuietRowMagnitude;
    double reach = kQuietRowFloor;
    bool unfit = false;
    {
        // The sums are made in a local of the scan alone, which stays in registers.
        Activity sum;
        bool zEntry = false;
        const double* const bd = m_pdVarBd;
        const int* const colLen = m_piColLen;
        const int* const colFirst = m_piColFirst;
        const unsigned int* const varType = m_puVarType;
        // What every live entry adds (its type and magnitude given).
        auto scanEntry = [&](int j, double a, unsigned int type, double aa) {
            if (type & VAR_INTEGER) ++intCnt;
            // The closing sum below leaves out coefficients of magnitude exactly z.
            if (aa == z) zEntry = true;
            const bool hl = (type & VAR_HAS_LB) != 0, hu = (type & VAR_HAS_UB) != 0;
            const double lo = bd[2 * j], up = bd[2 * j + 1];
            sum.addTerm(a, hl, lo, hu, up);
            // A column with a single bound leaves an infinite term, which already decides the
            // test; columns beyond kTightenCoefMax are passed over by step 7.
            if (hl && hu && aa <= kTightenCoefMax) {
                const double w = aa * ((up - lo) - rangeCut);
                reach = w > reach ? w : reach;
                if (colLen[j] == 1 || !(std::fabs(lo) <= magLimit && std::fabs(up) <= magLimit)) unfit = true;
            }
        };
        // The entries up to the one that settles the classification, then the rest without it:
        // the second loop keeps fewer values live.
        int e = m_piRowFirst[i];
        for (; e >= 0 && !integralitySettled; e = m_piRowNext[e]) {
            const int j = m_piEntryCol[e];
            const double a = m_pdEntryVal[e];
            if (colFirst[j] < 0 || std::fabs(a) < z) continue;
            ++live;
            const unsigned int type = varType[j];
            const bool integer = (type & VAR_INTEGER) != 0;
            const double aa = std::fabs(a);
            if (!classify(integer, aa)) classifyAgain = integralitySettled = true;
            else integralitySettled = g == 1.0 && intIntegralCnt < live;
            scanEntry(j, a, type, aa);
        }
        for (; e >= 0; e = m_piRowNext[e]) {
            const int j = m_piEntryCol[e];
            const double a = m_pdEntryVal[e];
            if (colFirst[j] < 0 || std::fabs(a) < z) continue;
            ++live;
            scanEntry(j, a, varType[j], std::fabs(a));
        }
        sum.revised = zEntry;
        act = sum;
    }

    // 2. Redundant sides are dropped from the row; the steps below keep the working sides.
    if (modifiable) {
        const double red = kRedundantFrac * tau;
        if (hasL && act.minInf == 0 && act.minAct > lhs - red) setLHS(i, -INF);
        if (hasR && act.maxInf == 0 && act.maxAct < rhs + red) setRHS(i, INF);
        if (!hasLhs(*this, i) && !hasRhs(*this, i)) return true;
    }

    if (classifyAgain) {
        // The stopped classification leaves both tests false, as the full one would, unless
        // two or more integer columns may still make a modifiable row divisible: those rows are
        // classified again from the start, exactly as the scan above does without the stop.
        integralCnt = intIntegralCnt = 0;
        g = 0.0;
        if (modifiable && intCnt >= 2) {
            int seen = 0;
            integralitySettled = false;
            for (int e = m_piRowFirst[i]; e >= 0 && !integralitySettled; e = m_piRowNext[e]) {
                const int j = m_piEntryCol[e];
                const double a = m_pdEntryVal[e];
                if (!colLive(*this, j) || std::fabs(a) < z) continue;
                ++seen;
                classify(isInt(*this, j), std::fabs(a));
                integralitySettled = g == 1.0 && intIntegralCnt < seen;
            }
        }
    }

    // 3. Division by the common divisor of the integral coefficients. The feasibility tolerance
    //    that later steps and the solver apply to the divided row allows the row as written a
    //    violation g times as large: a row that is not all-integer (whose sides are not rounded
    //    afterwards) is divided only by a small divisor.
    const bool allIntegral = live > 0 && intIntegralCnt == live;
    const bool divisible = integralCnt == live || (intIntegralCnt == intCnt && intCnt >= 2);
    double rowTau = tau; // the feasibility tolerance of the row as written, in its current units
    bool divided = false;
    if (modifiable && g > kMinDivisor && (allIntegral || (divisible && g <= kMaxPlainDivisor))) {
        for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) m_pdEntryVal[e] /= g;
        logRowOp(m_pPrepStack, CPrepStack::ROW_SCALED, m_piCtrHd[i], -1, 0, 1.0 / g);
        lhs /= g;
        rhs /= g;
        act.minAct /= g;
        act.maxAct /= g;
        act.revised = true;
        rowTau = tau / g;
        divided = true;
    }

    // 4. All-integer rows: sides rounded inward, with the tolerance of the row as written (a
    //    side 1e-12 of a row divided by 1e12 is rounded up to 1, not down to 0).
    if (modifiable && allIntegral) {
        if (hasL) lhs = std::ceil(lhs - rowTau);
        if (hasR) rhs = std::floor(rhs + rowTau);
        if (hasL && hasR && lhs - rhs > 0.5) return false;
    }

    // 6. Feasibility and usable slacks.
    if (hasR && act.minInf == 0 && rowMissesSide(*this, i, act.minAct - rhs, rhs, tau)) return false;
    if (hasL && act.maxInf == 0 && rowMissesSide(*this, i, lhs - act.maxAct, lhs, tau)) return false;

    // The rounding error that the activity sums may carry, for the bounds of steps 7 and 8/9 that
    // move a bound or prove a crossing (sumRounding.h): with bounds in the millions the sums carry
    // errors near 1e-8, beyond which an integer bound would be rounded the wrong way. It is taken
    // at the first such need: the sums are then made afresh from the row (which drops the
    // rounding of the changes made to them before) and the sizes of their terms noted; each later
    // move of a bound adds the sizes of the term it removes and of the one it adds. Any other
    // change of the sums or sides makes them be taken afresh at the next need.
    double roundMag = -1.0;
    int roundTerms = 0;
    auto sumError = [&]() {
        if (roundMag < 0.0) {
            prepRowActivity(i, act.minAct, act.maxAct, act.minInf, act.maxInf);
            act.revised = true;
            const double sides = (hasL ? std::fabs(lhs) : 0.0) + (hasR ? std::fabs(rhs) : 0.0);
            roundMag = rowMagnitude(*this, i, sides, roundTerms);
        }
        return zorva::sumRoundingError(roundMag, roundTerms);
    };
    auto noteMove = [&](double aa, double before, double after) {
        if (roundMag < 0.0) return;
        roundMag += aa * (std::fabs(before) + std::fabs(after));
        roundTerms += 2;
    };

    // 7. Coefficient strengthening, bound tightening and singleton columns, entry by entry.
    auto usableMinus = [&]() { return hasR && act.minInf == 0; };
    auto usablePlus = [&]() { return hasL && act.maxInf == 0; };
    // Whether both sides are still within reach after a bound move: an integer bound rounded
    // inward from one side's slack may leave the other side out of reach, which proves
    // infeasibility as the test of step 6 does. A miss is confirmed on sums made afresh.
    auto sidesReachable = [&]() {
        const bool minMiss = usableMinus() && act.minAct - rhs > tau;
        const bool maxMiss = usablePlus() && lhs - act.maxAct > tau;
        if (!minMiss && !maxMiss) return true;
        double minAct, maxAct;
        int minInf, maxInf;
        prepRowActivity(i, minAct, maxAct, minInf, maxInf);
        if (minMiss && minInf == 0 && rowMissesSide(*this, i, minAct - rhs, rhs, tau)) return false;
        if (maxMiss && maxInf == 0 && rowMissesSide(*this, i, lhs - maxAct, lhs, tau)) return false;
        return true;
    };
    // A quiet row: no entry can change anything in this step, which the scan above can tell
    // without a second walk of the row. Without integer columns, singleton columns and a
    // division, the loops below can only stop at a bound test of a column. Such a test divides
    // the slack s it uses (the left one, or minus the right one) by |a| to q, and compares
    // up - q with lo + delta, or lo + q with up - delta, rounded: neither moves a bound once q
    // exceeds up - lo - delta by the rounding of these sums. A row without infinite terms has
    // both bounds on every column, and s >= |a| ((up - lo) - rangeCut) gives q >= up - lo -
    // rangeCut less a relative rounding of a few units in 2^-53, which with bounds up to
    // magLimit leaves that margin. Rows with infinite terms take the loops below.
    const bool quiet = [&]() {
        if (intCnt > 0 || unfit || divided || act.minInf > 0 || act.maxInf > 0 || !(delta > 0.0)) return false;
        if (usablePlus() && !(std::max(act.maxAct - lhs, 0.0) >= reach)) return false;
        if (usableMinus() && !(-std::min(act.minAct - rhs, 0.0) >= reach)) return false;
        return true;
    }();
    if (!quiet && (usableMinus() || usablePlus())) {
        // Entries at the head of the row that the loop below would pass over without a change
        // are skipped: while nothing changes, the activity bounds and the sides stay as they are,
        // and the quick test repeats the loop's own tests on them (any entry that might change
        // something, a singleton column or a strengthening candidate included, ends the skip).
        int first = m_piRowFirst[i];
        {
            const bool plus = usablePlus(), minus = usableMinus();
            const double slackPlus = std::max(act.maxAct - lhs, 0.0), slackMinus = std::min(act.minAct - rhs, 0.0);
            const bool strengthenable = modifiable && ((!hasL && hasR) || (!hasR && hasL));
            for (; first >= 0; first = m_piRowNext[first]) {
                const int j = m_piEntryCol[first];
                const unsigned int type = m_puVarType[j];
                if (!colLive(*this, j) || (type & VAR_FIXED)) continue;
                const double a = m_pdEntryVal[first];
                if (std::fabs(a) < z) continue;
                const bool integer = (type & VAR_INTEGER) != 0;
                if (strengthenable && integer) break;
                const double aa = std::fabs(a);
                if (aa < kTightenCoefMin || aa > kTightenCoefMax) continue;
                const bool hl = (type & VAR_HAS_LB) != 0, hu = (type & VAR_HAS_UB) != 0;
                const double lo = m_pdVarBd[2 * j], up = m_pdVarBd[2 * j + 1];
                // The bound tests of step b, with the same values.
                auto lowersUp = [&](double t) {
                    if (integer) t = std::floor(t + delta);
                    return t < up - delta;
                };
                auto raisesLo = [&](double t) {
                    if (integer) t = std::ceil(t - delta);
                    return t > lo + delta;
                };
                if (a < 0) {
                    if (plus && hl && lowersUp(lo - slackPlus / a)) break;
                    if (minus && hu && raisesLo(up - slackMinus / a)) break;
                } else {
                    if (plus && hu && raisesLo(up - slackPlus / a)) break;
                    if (minus && hl && lowersUp(lo - slackMinus / a)) break;
                }
                if (m_piColLen[j] == 1) break;
            }
        }
        for (int e = first; e >= 0; e = m_piRowNext[e]) {
            const int j = m_piEntryCol[e];
            if (!colLive(*this, j) || (m_puVarType[j] & VAR_FIXED)) continue;
            double a = m_pdEntryVal[e];
            if (std::fabs(a) < z) continue;
            const bool integer = isInt(*this, j);
            bool hl = hasLo(*this, j), hu = hasUp(*this, j);
            double lo = m_pdVarBd[2 * j], up = m_pdVarBd[2 * j + 1];

            // a. Coefficient strengthening on integer columns at lower bound 0 (valid for integer
            //    points only; the rows around 0/1 columns additionally need the upper bound 1).
            //    Each case replaces the coefficient by the amount by which the one side it uses is
            //    violated at the activity's extreme, so that side must still be the row's only side
            //    and must still be violable: the singleton moves of step c and the tightenings of
            //    step b may have made it redundant (the new coefficient would change sign and cut
            //    off feasible points) or made the row an equation (which no case covers).
            //    The one-side tests are made only for the integer columns they concern.
            const bool candidate = modifiable && integer && hl && std::fabs(lo) < z;
            const double curMinOut = candidate && act.minInf == 0 ? act.minAct : -INF;
            const double curMaxOut = candidate && act.maxInf == 0 ? act.maxAct : INF;
            const bool onlyRhs =
                candidate && !hasL && hasR && !hasLhs(*this, i) && hasRhs(*this, i) && curMaxOut > rhs + tau;
            const bool onlyLhs =
                candidate && !hasR && hasL && !hasRhs(*this, i) && hasLhs(*this, i) && curMinOut < lhs - tau;
            if (onlyRhs || onlyLhs) {
                double na = a, nl = lhs, nr = rhs;
                if (a < -z && onlyRhs && curMaxOut < INF) {
                    if (a < (rhs - curMaxOut) - tau) na = rhs - curMaxOut;
                } else if (a < -z && onlyLhs && hu && std::fabs(up - 1.0) < z && curMinOut > -INF) {
                    const double d = curMinOut - lhs;
                    if (a < d - tau) {
                        na = d;
                        nl = curMinOut - a;
                    }
                } else if (a > z && onlyRhs && hu && std::fabs(up - 1.0) < z && curMaxOut < INF) {
                    if (curMaxOut - a < rhs - tau) {
                        na = curMaxOut - rhs;
                        nr = curMaxOut - a;
                    }
                } else if (a > z && onlyLhs && curMinOut > -INF) {
                    if (a > tau + (lhs - curMinOut)) na = lhs - curMinOut;
                }
                if (na != a) {
                    roundMag = -1.0;
                    act.add(a, hl, lo, hu, up, -1);
                    act.add(na, hl, lo, hu, up, 1);
                    m_pdEntryVal[e] = na;
                    a = na;
                    lhs = nl;
                    rhs = nr;
                }
            }

            const double aa = std::fabs(a);
            if (aa < kTightenCoefMin || aa > kTightenCoefMax) continue;

            // b. Bound tightening from the slacks.
            bool changed = false;
            // The moves themselves are kept apart from the quick tests, which run for every
            // entry and stay small enough to be inlined.
            auto moveUp = [&](double t) {
                if (hl && t < lo) t = lo;
                const double before = hu ? up : HUGE_VAL;
                ++moves[j];
                act.add(a, hl, lo, hu, up, -1);
                setVarUpBound(j, t);
                noteMove(aa, hu ? up : 0.0, m_pdVarBd[2 * j + 1]);
                up = m_pdVarBd[2 * j + 1];
                logRowOp(m_pPrepStack, CPrepStack::BOUND_UPPER, m_piCtrHd[i], m_piVarHd[j], 0, a, before, up);
                hu = hasUp(*this, j);
                act.add(a, hl, lo, hu, up, 1);
                changed = true;
            };
            auto moveLo = [&](double t) {
                if (hu && t > up) t = up;
                const double before = hl ? lo : -HUGE_VAL;
                ++moves[j];
                act.add(a, hl, lo, hu, up, -1);
                setVarLoBound(j, t);
                noteMove(aa, hl ? lo : 0.0, m_pdVarBd[2 * j]);
                lo = m_pdVarBd[2 * j];
                logRowOp(m_pPrepStack, CPrepStack::BOUND_LOWER, m_piCtrHd[i], m_piVarHd[j], 0, a, before, lo);
                hl = hasLo(*this, j);
                act.add(a, hl, lo, hu, up, 1);
                changed = true;
            };
            // The bound base - s / a that the upper slack (plus) or the lower one gives x_j.
            auto slackBound = [&](bool plus, double base) {
                return base - (plus ? std::max(act.maxAct - lhs, 0.0) : std::min(act.minAct - rhs, 0.0)) / a;
            };
            // slackBound taken again with the rounding error it may carry: that of the sums
            // divided by |a|, and the rounding of the quotient and the difference.
            auto slackBoundError = [&](double& t, bool plus, double base) {
                const double sumErr = sumError();
                t = slackBound(plus, base);
                return sumErr / aa + 2.0 * DBL_EPSILON * (std::fabs(base) + std::fabs(t));
            };
            // A move or a crossing is decided on the bound widened by its rounding error: an
            // integer bound is rounded from it, and a crossing proves infeasibility only beyond
            // the bound tolerance and that error.
            auto tightenUp = [&](bool plus, double base) -> bool {
                double t = slackBound(plus, base);
                if (!((integer ? std::floor(t + delta) : t) < up - delta)) return true;
                const double err = slackBoundError(t, plus, base);
                if (integer) t = std::floor(t + delta + err);
                if (!(t < up - delta)) return true;
                if (hl && (integer ? t : t + err) < lo - crossTol(delta, lo, t)) return false;
                if (t <= -m_dVarInf || !installable(j, t)) return true;
                moveUp(t);
                return sidesReachable();
            };
            auto tightenLo = [&](bool plus, double base) -> bool {
                double t = slackBound(plus, base);
                if (!((integer ? std::ceil(t - delta) : t) > lo + delta)) return true;
                const double err = slackBoundError(t, plus, base);
                if (integer) t = std::ceil(t - delta - err);
                if (!(t > lo + delta)) return true;
                if (hu && (integer ? t : t - err) > up + crossTol(delta, up, t)) return false;
                if (t >= m_dVarInf || !installable(j, t)) return true;
                moveLo(t);
                return sidesReachable();
            };
            if (a < 0) {
                // x_j above its lower bound lowers the activity: the left side limits it.
                if (usablePlus() && hl && !tightenUp(true, lo)) return false;
                if (usableMinus() && hu && !tightenLo(false, up)) return false;
            } else {
                if (usablePlus() && hu && !tightenLo(true, up)) return false;
                if (usableMinus() && hl && !tightenUp(false, lo)) return false;
            }

            // c. A column of this row alone, moved by its cost (a dual argument).
            if (m_piColLen[j] == 1 && isVarDeletable(j) && !(m_puVarType[j] & VAR_FIXED)) {
                roundMag = -1.0; // the sums and sides may change below

                const double c = m_pdCost[j];
                const bool exact = !integer || (allIntegral && std::fabs(aa - 1.0) < z);
                const double outMin = act.minInf == 0 ? act.minAct : -INF;
                const double outMax = act.maxInf == 0 ? act.maxAct : INF;
                // Only one of the two moves may be applied: each keeps some optimum, not the same.
                // The row's current sides count: an earlier column may have made it an equation.
                const bool curL = hasLhs(*this, i), curR = hasRhs(*this, i);
                bool fixed = false;
                if (a < 0) {
                    if (c > -z) {
                        if (!curL) {
                            if (hu) {
                                act.add(a, hl, lo, hu, up, -1);
                                setVarLoBound(j, up);
                                lo = up;
                                hl = true;
                                act.add(a, hl, lo, hu, up, 1);
                                fixed = true;
                            }
                        } else if (modifiable && outMax < INF && exact && !(m_puCtrType[i] & CTR_EQUATION)) {
                            // x_j at its upper bound pulls the largest activity below the left side.
                            if (!hu || outMax + (up - lo) * a < lhs + z) {
                                rhs = lhs;
                                setCtrBounds(i, lhs, lhs);
                                fixed = true;
                            }
                        }
                    }
                    if (!fixed && c < z) {
                        if (!curR) {
                            if (hl) {
                                act.add(a, hl, lo, hu, up, -1);
                                setVarUpBound(j, lo);
                                up = lo;
                                hu = true;
                                act.add(a, hl, lo, hu, up, 1);
                            }
                        } else if (modifiable && outMin > -INF && exact && !(m_puCtrType[i] & CTR_EQUATION)) {
                            if (!hl || rhs - z < outMin - (up - lo) * a) {
                                lhs = rhs;
                                setCtrBounds(i, rhs, rhs);
                                fixed = true;
                            }
                        }
                    }
                } else {
                    if (c < z) {
                        if (!curL) {
                            if (hl) {
                                act.add(a, hl, lo, hu, up, -1);
                                setVarUpBound(j, lo);
                                up = lo;
                                hu = true;
                                act.add(a, hl, lo, hu, up, 1);
                                fixed = true;
                            }
                        } else if (modifiable && outMax < INF && exact && !(m_puCtrType[i] & CTR_EQUATION)) {
                            if (!hl || outMax - (up - lo) * a < lhs + z) {
                                rhs = lhs;
                                setCtrBounds(i, lhs, lhs);
                                fixed = true;
                            }
                        }
                    }
                    if (!fixed && c > -z) {
                        if (!curR) {
                            if (hu) {
                                act.add(a, hl, lo, hu, up, -1);
                                setVarLoBound(j, up);
                                lo = up;
                                hl = true;
                                act.add(a, hl, lo, hu, up, 1);
                            }
                        } else if (modifiable && outMin > -INF && exact && !(m_puCtrType[i] & CTR_EQUATION)) {
                            if (!hu || rhs - z < (up - lo) * a + outMin) {
                                lhs = rhs;
                                setCtrBounds(i, rhs, rhs);
                                fixed = true;
                            }
                        }
                    }
                }
            }

            // d. Other rows of a column whose bound moved are queued again.
            if (changed) labelActiveCtrs(j, tail);
        }
    }

    // 8./9. One infinite term: it receives the bound the rest of the row leaves it.
    auto singleInfinite = [&](bool onMin, int& col, double& coef) {
        for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
            const int j = m_piEntryCol[e];
            const double a = m_pdEntryVal[e];
            if (!colLive(*this, j) || std::fabs(a) < z) continue;
            const bool finite = onMin == (a > 0) ? hasLo(*this, j) : hasUp(*this, j);
            if (!finite) {
                col = j;
                coef = a;
                return;
            }
        }
    };
    for (int pass = 0; pass < 2; ++pass) {
        const bool onMin = pass == 0;
        if (onMin ? !(act.minInf == 1 && hasR) : !(act.maxInf == 1 && hasL)) continue;
        int j = -1;
        double a = 0.0;
        singleInfinite(onMin, j, a);
        if (j < 0 || std::fabs(a) < kTightenCoefMin || std::fabs(a) > kTightenCoefMax) continue;
        const bool integer = isInt(*this, j);
        bool hl = hasLo(*this, j), hu = hasUp(*this, j);
        const double lo = m_pdVarBd[2 * j], up = m_pdVarBd[2 * j + 1];
        auto restBound = [&]() { return onMin ? (rhs - act.minAct) / a : (lhs - act.maxAct) / a; };
        double t0 = restBound();
        // A move or a crossing is decided on t0 taken again with its rounding error, as in step 7.
        double err = 0.0;
        auto withError = [&]() {
            const double sumErr = sumError();
            t0 = restBound();
            err = sumErr / std::fabs(a) + 2.0 * DBL_EPSILON * std::fabs(t0);
        };
        // onMin: a > 0 bounds x_j from above, a < 0 from below; the upper pass the other way.
        const bool setsUpper = onMin == (a > 0);
        bool changed = false;
        if (setsUpper) {
            double t = integer ? std::floor(t0 + delta) : t0;
            if (t < up - delta) {
                withError();
                t = integer ? std::floor(t0 + delta + err) : t0;
            }
            if (t < up - delta) {
                if (hl && (integer ? t : t0 + err) < lo - crossTol(delta, lo, t)) return false;
                if (t > -m_dVarInf && installable(j, t)) {
                    ++moves[j];
                    act.add(a, hl, lo, hu, up, -1);
                    setVarUpBound(j, hl && t < lo ? lo : t);
                    noteMove(std::fabs(a), hu ? up : 0.0, m_pdVarBd[2 * j + 1]);
                    logRowOp(m_pPrepStack, CPrepStack::BOUND_UPPER, m_piCtrHd[i], m_piVarHd[j], 0, a,
                             hu ? up : HUGE_VAL, m_pdVarBd[2 * j + 1]);
                    hu = hasUp(*this, j);
                    act.add(a, hl, lo, hu, m_pdVarBd[2 * j + 1], 1);
                    changed = true;
                }
            }
        } else {
            double t = integer ? std::ceil(t0 - delta) : t0;
            if (t > lo + delta) {
                withError();
                t = integer ? std::ceil(t0 - delta - err) : t0;
            }
            if (t > lo + delta) {
                if (hu && (integer ? t : t0 - err) > up + crossTol(delta, up, t)) return false;
                if (t < m_dVarInf && installable(j, t)) {
                    ++moves[j];
                    act.add(a, hl, lo, hu, up, -1);
                    setVarLoBound(j, hu && t > up ? up : t);
                    noteMove(std::fabs(a), hl ? lo : 0.0, m_pdVarBd[2 * j]);
                    logRowOp(m_pPrepStack, CPrepStack::BOUND_LOWER, m_piCtrHd[i], m_piVarHd[j], 0, a,
                             hl ? lo : -HUGE_VAL, m_pdVarBd[2 * j]);
                    hl = hasLo(*this, j);
                    act.add(a, hl, m_pdVarBd[2 * j], hu, up, 1);
                    changed = true;
                }
            }
        }
        if (changed) {
            if (!sidesReachable()) return false;
            labelActiveCtrs(j, tail);
        }
    }

    // Activity bounds for the write-back, recomputed from the final bounds and coefficients when
    // anything in the row moved (the first scan's sums are exactly that sum otherwise).
    double minAct = act.minAct, maxAct = act.maxAct;
    int minInf = act.minInf, maxInf = act.maxInf;
    if (act.revised) prepRowActivity(i, minAct, maxAct, minInf, maxInf);
    minOut = minInf == 0 ? minAct : -INF;
    maxOut = maxInf == 0 ? maxAct : INF;
    return true;
}

// ---------------------------------------------------------------------------------------
// Fixed and empty columns, dual fixing
// ---------------------------------------------------------------------------------------

int CLP::deleteFixedVars() {
    const double z = m_dZeroTol;
    int count = 0;
    m_lLockScanBudget = kLockScanPerEntry * (static_cast<long long>(m_iEntryNum) + m_iColNum);
    // The whole-row activities of this pass (see lockRowTurnsDown), dropped on every way out.
    std::vector<LockRowActivity> lockRows(static_cast<size_t>(std::max(m_iRowNum, 0)));
    m_pLockRows = lockRows.data();
    struct LockRowsScope {
        CLP& lp;
        ~LockRowsScope() { lp.m_pLockRows = nullptr; }
    } lockRowsScope{*this};
    for (int j = 0; j < m_iColNum; ++j) {
        const ColumnWatch watch(*this, j);
        if (!colLive(*this, j) && m_piVarHd[j] < 0) continue; // removed through deleteVariable
        const bool hl = hasLo(*this, j), hu = hasUp(*this, j);
        const double lo = m_pdVarBd[2 * j], up = m_pdVarBd[2 * j + 1], c = m_pdCost[j];
        if (hl && hu && lo - up > crossTol(m_dVarTol, lo, up)) return -1; // crossing bounds
        // Empty: no live entry (the search stops at the first one).
        bool empty = true;
        for (int e = m_piColFirst[j]; e >= 0 && empty; e = m_piColNext[e])
            if (rowLive(*this, m_piEntryRow[e]) && std::fabs(m_pdEntryVal[e]) > z) empty = false;
        if (!hl && !hu) {
            if (!empty) {
                if (std::fabs(c) < z) fixFreeVariable(j);
                continue;
            }
            // An empty free column with a cost makes the problem unbounded when the rest is
            // feasible: it stays for the solver to report. Without a cost its value is 0.
            if (std::fabs(c) > z || !isVarDeletable(j)) continue;
            setVarBounds(j, 0.0, 0.0);
            deleteFixedVar(j);
            ++count;
            continue;
        }
        if (empty) {
            if (!isVarDeletable(j)) continue;
            double v;
            if (c > z) {
                if (!hu) continue; // unbounded direction: the solver must see it
                v = up;
            } else if (c < -z) {
                if (!hl) continue;
                v = lo;
            } else {
                v = hl ? lo : up;
            }
            setVarBounds(j, v, v);
        } else if (!(m_puVarType[j] & VAR_FIXED)) {
            dualFixVar(j);
        }
        if ((m_puVarType[j] & VAR_FIXED) && isVarDeletable(j)) {
            // Bounds that cross within the tolerance: the upper bound is the value.
            if (m_pdVarBd[2 * j] > m_pdVarBd[2 * j + 1]) m_pdVarBd[2 * j] = m_pdVarBd[2 * j + 1];
            deleteFixedVar(j);
            ++count;
        }
    }
    return count;
}

void CLP::deleteFixedVar(int j) {
    const double z = m_dZeroTol;
    const double v = m_pdVarBd[2 * j + 1];
    const bool shift = std::fabs(v) > z;
    if (shift) addToObjConst(m_pdCost[j], v);
    for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e]) {
        const int i = m_piEntryRow[e];
        if (shift && rowLive(*this, i)) {
            const double av = m_pdEntryVal[e] * v;
            double lhs = m_pdCtrSide[2 * i], rhs = m_pdCtrSide[2 * i + 1];
            if (hasLhs(*this, i)) {
                lhs -= av;
                if (std::fabs(lhs) < z) lhs = 0.0;
            }
            if (hasRhs(*this, i)) {
                rhs -= av;
                if (std::fabs(rhs) < z) rhs = 0.0;
            }
            setCtrBounds(i, lhs, rhs);
        }
        m_pdEntryVal[e] = 0.0;
    }
    deleteVariable(j, m_piVarHd[j], v, 0, nullptr, nullptr);
}

// Locks: an up-lock is a row (or a negative cost, counted twice) that stops x_j from increasing,
// a down-lock one that stops it from decreasing.
bool CLP::dualFixVar(int j) {
    if (!isVarDeletable(j)) return false;
    const double z = m_dZeroTol;
    const double c = m_pdCost[j];
    int upLocks = c < -z ? 2 : 0, downLocks = c > z ? 2 : 0;
    int upRow = -1, downRow = -1;
    for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e]) {
        const int i = m_piEntryRow[e];
        const double a = m_pdEntryVal[e];
        if (!rowLive(*this, i) || std::fabs(a) <= z) continue;
        const bool hl = hasLhs(*this, i), hr = hasRhs(*this, i);
        if ((a > 0 && hr) || (a < 0 && hl)) {
            ++upLocks;
            upRow = i;
        }
        if ((a > 0 && hl) || (a < 0 && hr)) {
            ++downLocks;
            downRow = i;
        }
        if (upLocks > 1 && downLocks > 1) return false;
    }
    const bool hl = hasLo(*this, j), hu = hasUp(*this, j);
    const bool integer = isInt(*this, j);

    // The value of x_j that satisfies every lock row in the given direction whatever the other
    // columns do (below: the largest lower limit of the down-lock rows; else the smallest upper
    // limit of the up-lock rows). Using only one of several rows would cut off optima.
    auto valueForAllRows = [&](bool below, double& v) -> bool {
        bool any = false;
        for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e]) {
            const int i = m_piEntryRow[e];
            const double a = m_pdEntryVal[e];
            if (!rowLive(*this, i) || std::fabs(a) <= z) continue;
            const bool hl2 = hasLhs(*this, i), hr2 = hasRhs(*this, i);
            const bool lock = below ? ((a > 0 && hl2) || (a < 0 && hr2)) : ((a > 0 && hr2) || (a < 0 && hl2));
            if (!lock) continue;
            double w;
            if (!prepLockValue(i, j, below, w)) return false;
            if (!any || (below ? w > v : w < v)) v = w;
            any = true;
        }
        return any;
    };

    if (downLocks == 0) {
        if (hl) {
            setVarUpBound(j, m_pdVarBd[2 * j]);
            return true;
        }
        if (c < -z) return false; // unbounded below in this column when feasible: left to the solver
        double v = 0.0;
        if (!valueForAllRows(false, v)) return false;
        if (hu) v = std::min(v, m_pdVarBd[2 * j + 1]);
        if (integer) v = std::floor(v + z);
        if (!(std::fabs(v) <= kImpliedBoundMax)) return false; // a huge value would swamp the sides
        setVarBounds(j, v, v);
        return true;
    }
    if (upLocks == 0) {
        if (hu) {
            setVarLoBound(j, m_pdVarBd[2 * j + 1]);
            return true;
        }
        if (c > z) return false; // unbounded above in this column when feasible: left to the solver
        double v = 0.0;
        if (!valueForAllRows(true, v)) return false;
        if (hl) v = std::max(v, m_pdVarBd[2 * j]);
        if (integer) v = std::ceil(v - z);
        if (!(std::fabs(v) <= kImpliedBoundMax)) return false; // a huge value would swamp the sides
        setVarBounds(j, v, v);
        return true;
    }

    // A single lock row that is not an equation: moving x_j towards it never loses, so the row
    // is tight at some optimum when x_j's bound alone cannot keep it slack. The test is exact
    // (zero tolerance): with the feasibility tolerance the equation could ask x_j to pass its
    // bound by that much.
    auto singleLock = [&](int r, bool up) -> bool {
        if (r < 0 || (m_puCtrType[r] & CTR_EQUATION) || !isCtrModifyable(r)) return false;
        // x_j's coefficient in row r, from its own (short) column.
        double a = 0.0;
        for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e])
            if (m_piEntryRow[e] == r && std::fabs(m_pdEntryVal[e]) > z) a += m_pdEntryVal[e];
        if (std::fabs(a) <= z) return false;
        // up: the lock is the left side when a < 0, the right side when a > 0.
        // down: the lock is the left side when a > 0, the right side when a < 0.
        const bool leftLock = up ? a < 0 : a > 0;
        if (m_pLockRows != nullptr &&
            lockRowTurnsDown(*this, r, j, leftLock, up ? hu : hl, a * (up ? m_pdVarBd[2 * j + 1] : m_pdVarBd[2 * j])))
            return false;
        Activity others;
        bool integral = true;
        for (int e = m_piRowFirst[r]; e >= 0; e = m_piRowNext[e]) {
            if (--m_lLockScanBudget < 0) return false;
            const int k = m_piEntryCol[e];
            const double ak = m_pdEntryVal[e];
            if (k == j || !colLive(*this, k) || std::fabs(ak) <= z) continue;
            if (!isInt(*this, k) || std::fabs(std::floor(std::fabs(ak) + 0.5) - std::fabs(ak)) >= z)
                integral = false;
            others.add(ak, hasLo(*this, k), m_pdVarBd[2 * k], hasUp(*this, k), m_pdVarBd[2 * k + 1], 1);
            // One activity of the others without a finite limit on the side that matters decides
            // the test: the rest of a long row need not be read.
            if (leftLock ? others.maxInf > 0 : others.minInf > 0) return false;
        }
        if (integer && (std::fabs(std::fabs(a) - 1.0) >= z || !integral)) return false;
        double lhs = m_pdCtrSide[2 * r], rhs = m_pdCtrSide[2 * r + 1];
        // The bound x_j moves towards, and whether it exists.
        const bool hb = up ? hu : hl;
        const double b = up ? m_pdVarBd[2 * j + 1] : m_pdVarBd[2 * j];
        if (leftLock) {
            if (others.maxInf > 0) return false;
            // An integer x_j moves in unit steps over an integral activity: the row meets the
            // integer at or above its left side, never a fractional side itself. A rounded side
            // beyond the right one leaves the row as it is: it is infeasible over the integers,
            // which the propagation proves.
            if (integer) {
                lhs = std::ceil(lhs - m_dCtrTol);
                if (hasRhs(*this, r) && lhs > rhs + m_dCtrTol) return false;
            }
            if (hb && others.maxAct + a * b >= lhs + z) return false;
            setCtrBounds(r, lhs, lhs);
        } else {
            if (others.minInf > 0) return false;
            if (integer) {
                rhs = std::floor(rhs + m_dCtrTol);
                if (hasLhs(*this, r) && rhs < lhs - m_dCtrTol) return false;
            }
            if (hb && others.minAct + a * b <= rhs - z) return false;
            setCtrBounds(r, rhs, rhs);
        }
        return true;
    };
    // At most one of the two: each keeps some optimum, not necessarily the same one.
    if (upLocks == 1 && singleLock(upRow, true)) return true;
    return downLocks == 1 && singleLock(downRow, false);
}

// ---------------------------------------------------------------------------------------
// Rows
// ---------------------------------------------------------------------------------------

// Work arrays: the candidate equations in the ints [0, m) of m_pdAuxRowBuf, their keys by row in
// the ints [m, 2m); estimateFillIns counts in the ints [2m, 3m) (left 0) and lists in [3m, 4m);
// m_piAuxBuf[0..n) are the column marks of the substitution (left -1). m_pdAuxBuf and the rest of
// m_piAuxBuf belong to substitute.
int CLP::deleteRedundantRows(bool) {
    const double z = m_dZeroTol;
    const int m = m_iRowNum, n = m_iColNum;
    int count = 0;
    int* cand = zorva::WorkView(m_pdAuxRowBuf, m_iAuxRowBufLen).ints();
    int* key = cand + m;
    int candNum = 0;

    // 1. Removed, free, empty and singleton rows; equations become candidates.
    for (int i = 0; i < m; ++i) {
        const bool sided = hasLhs(*this, i) || hasRhs(*this, i);
        if (!rowLive(*this, i)) {
            if (sided) {
                // A row that never had entries: 0 must lie within its sides.
                if (!prepEmptyRowFeasible(i)) return -1;
                prepRemoveRow(i);
            }
            ++count;
            continue;
        }
        // A row that may not be changed (an SOS row) means more than its sides: without them it
        // still states its condition on its members, and it stays as the caller built it.
        const bool modifiable = isCtrModifyable(i);
        if (!sided) {
            if (!modifiable) continue;
            prepRemoveRow(i);
            ++count;
            continue;
        }
        // The key of step 2 counts the live entries of the row. A modifiable equation short
        // enough to become a candidate is read once for both its live length and its key; every
        // other row for its live length first.
        int k = 0, contNum = 0, binNum = 0, intNum = 0;
        int lc = m + 1, lb = m + 1, li = m + 1;
        auto scanKey = [&]() {
            for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
                const int j = m_piEntryCol[e];
                const double a = m_pdEntryVal[e];
                if (!colLive(*this, j) || std::fabs(a) <= z) continue;
                ++k;
                if (!isInt(*this, j)) {
                    ++contNum;
                    lc = std::min(lc, m_piColLen[j]);
                } else if (std::fabs(std::fabs(a) - 1.0) < z) {
                    if (isVarBinary(j)) {
                        ++binNum;
                        lb = std::min(lb, m_piColLen[j]);
                    } else {
                        ++intNum;
                        li = std::min(li, m_piColLen[j]);
                    }
                }
            }
        };
        const bool keyed = (m_puCtrType[i] & CTR_EQUATION) && m_piRowLen[i] < kSubstMaxEntries && modifiable;
        if (keyed) scanKey();
        const int live = keyed ? k : prepLiveRowLen(i);
        if (live == 0) {
            if (!prepEmptyRowFeasible(i)) return -1;
            if (!modifiable) continue;
            prepRemoveRow(i);
            ++count;
            continue;
        }
        if (!modifiable) continue;
        if (live == 1) {
            const int rc = deleteSingletonRow(i);
            if (rc < 0) return -1;
            count += rc;
            continue;
        }
        if (!(m_puCtrType[i] & CTR_EQUATION) || live >= kSubstMaxEntries) continue;

        // 2. Key: short rows first, then rows whose candidate columns are short.
        if (!keyed) scanKey();
        if (contNum == 0 && binNum == 0 && intNum == 0) continue;
        long long kv;
        if (k < 2) kv = -1000001;
        else if (k == 2) kv = -1000000;
        else {
            if (contNum > 0) kv = static_cast<long long>(lc) * (k - 1);
            else if (intNum > 0) kv = static_cast<long long>(li) * (k - 1);
            else kv = static_cast<long long>(lb) * (k - 1);
            if (binNum > 0 && (contNum > 0 || intNum > 0)) kv -= 1000000;
        }
        key[i] = static_cast<int>(std::min<long long>(kv, INT_MAX));
        cand[candNum++] = i;
    }

    // 3. Substitution in the order of the keys.
    SORT::incSortInt(candNum, cand, key);
    int* cnt = cand + 2 * m;
    for (int i = 0; i < m; ++i) cnt[i] = 0;
    for (int j = 0; j < n; ++j) m_piAuxBuf[j] = -1;
    for (int t = 0; t < candNum; ++t) {
        const int i = zorva::WorkView(m_pdAuxRowBuf, m_iAuxRowBufLen).ints()[t];
        if (!rowLive(*this, i) || !(m_puCtrType[i] & CTR_EQUATION)) continue;
        const int j = getBestFillInColumn(i);
        if (j < 0 || !prepSubstAllowed(j)) continue;
        substitute(i, j);
        ++count;
    }

    // 4. Continuous columns of a single equation. The column's value is rebuilt by dividing by
    //    its coefficient, which multiplies the row's residual: a coefficient much smaller than
    //    the largest of the row would turn a tolerable residual into a bound violation.
    for (int j = 0; j < n; ++j) {
        if (!colLive(*this, j) || m_piColLen[j] != 1 || isInt(*this, j)) continue;
        const int e = m_piColFirst[j];
        const int i = m_piEntryRow[e];
        const double a = std::fabs(m_pdEntryVal[e]);
        if (a <= z || !rowLive(*this, i) || !(m_puCtrType[i] & CTR_EQUATION)) continue;
        double amax = 0.0;
        for (int f = m_piRowFirst[i]; f >= 0; f = m_piRowNext[f])
            if (colLive(*this, m_piEntryCol[f])) amax = std::max(amax, std::fabs(m_pdEntryVal[f]));
        if (a * kSubstSingletonMaxRatio < amax) continue;
        if (!prepSubstAllowed(j)) continue;
        substitute(i, j);
        ++count;
    }
    return count;
}

// Turns the single live entry of row i into bounds of its column and removes the row.
// Returns 1 when the row was removed, 0 when it is kept (a side beyond the infinite bound), -1
// when the row contradicts the column's bounds.
int CLP::deleteSingletonRow(int i) {
    const double z = m_dZeroTol;
    int j = -1;
    double a = 0.0;
    for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
        const int k = m_piEntryCol[e];
        if (colLive(*this, k) && std::fabs(m_pdEntryVal[e]) > z) {
            j = k;
            a = m_pdEntryVal[e];
        }
    }
    if (j < 0) {
        // Nothing (or only tiny coefficients) left: the sides must admit the remaining activity.
        if (!prepEmptyRowFeasible(i)) return -1;
        prepRemoveRow(i);
        return 1;
    }
    const double lhs = m_pdCtrSide[2 * i], rhs = m_pdCtrSide[2 * i + 1];
    double lo = m_pdVarBd[2 * j], up = m_pdVarBd[2 * j + 1];
    bool hl = hasLo(*this, j), hu = hasUp(*this, j);
    bool beyond = false; // a side that asks for a value beyond the infinite bound
    auto raiseLo = [&](double v) {
        if (v <= -m_dVarInf) return;
        if (v >= m_dVarInf) beyond = true;
        else if (!hl || v > lo) {
            lo = v;
            hl = true;
        }
    };
    auto lowerUp = [&](double v) {
        if (v >= m_dVarInf) return;
        if (v <= -m_dVarInf) beyond = true;
        else if (!hu || v < up) {
            up = v;
            hu = true;
        }
    };
    if (a > 0) {
        if (hasLhs(*this, i)) raiseLo(lhs / a);
        if (hasRhs(*this, i)) lowerUp(rhs / a);
    } else {
        if (hasLhs(*this, i)) lowerUp(lhs / a);
        if (hasRhs(*this, i)) raiseLo(rhs / a);
    }
    if (beyond) return 0;
    if (hl && hu && lo - up > crossTol(m_dVarTol, lo, up)) return -1;
    if (hl && hu && lo > up) lo = up;
    // The row becomes the bounds it gives: each bound it tightens takes its dual.
    const bool hadLo = hasLo(*this, j), hadUp = hasUp(*this, j);
    const double oldLo = m_pdVarBd[2 * j], oldUp = m_pdVarBd[2 * j + 1];
    if (hl && (!hadLo || lo > oldLo))
        logRowOp(m_pPrepStack, CPrepStack::BOUND_LOWER, m_piCtrHd[i], m_piVarHd[j], 0, a, hadLo ? oldLo : -HUGE_VAL, lo);
    if (hu && (!hadUp || up < oldUp))
        logRowOp(m_pPrepStack, CPrepStack::BOUND_UPPER, m_piCtrHd[i], m_piVarHd[j], 0, a, hadUp ? oldUp : HUGE_VAL, up);
    setVarBounds(j, hl ? lo : -m_dVarInf, hu ? up : m_dVarInf);
    // Integer rounding by the setters may cross the bounds.
    if (hl && hu && m_pdVarBd[2 * j] - m_pdVarBd[2 * j + 1] > crossTol(m_dVarTol, m_pdVarBd[2 * j], m_pdVarBd[2 * j + 1]))
        return -1;
    prepRemoveRow(i);
    return 1;
}

// ---------------------------------------------------------------------------------------
// Implied bounds, shifted bounds, GCD
// ---------------------------------------------------------------------------------------

void CLP::setImpliedVarBounds() {
    for (int j = 0; j < m_iColNum; ++j) m_puVarType[j] &= ~(VAR_LB_IMPLIED | VAR_UB_IMPLIED);
    for (int i = 0; i < m_iRowNum; ++i)
        if (rowLive(*this, i) && (hasLhs(*this, i) || hasRhs(*this, i))) setCtrImpliedVarBounds(i);
}

void CLP::setCtrImpliedVarBounds(int i) {
    const double z = m_dZeroTol, delta = m_dVarTol;
    // Activity from explicit bounds only: a bound missing or already marked implied is infinite.
    Activity act;
    for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
        const int j = m_piEntryCol[e];
        const double a = m_pdEntryVal[e];
        if (std::fabs(a) <= z) continue;
        const unsigned int t = m_puVarType[j];
        act.add(a, (t & VAR_HAS_LB) && !(t & VAR_LB_IMPLIED), m_pdVarBd[2 * j], (t & VAR_HAS_UB) && !(t & VAR_UB_IMPLIED),
                m_pdVarBd[2 * j + 1], 1);
    }
    bool marked = false;
    if (act.minInf == 0 && hasRhs(*this, i)) {
        const double s = std::min(act.minAct - m_pdCtrSide[2 * i + 1], 0.0);
        for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
            const int j = m_piEntryCol[e];
            const double a = m_pdEntryVal[e];
            if (!colLive(*this, j)) continue;
            const double lo = m_pdVarBd[2 * j], up = m_pdVarBd[2 * j + 1];
            if (a > z && lo - s / a < up + delta) {
                m_puVarType[j] |= VAR_UB_IMPLIED;
                marked = true;
            } else if (a < -z && up - s / a > lo - delta) {
                m_puVarType[j] |= VAR_LB_IMPLIED;
                marked = true;
            }
        }
    }
    if (!marked && act.maxInf == 0 && hasLhs(*this, i)) {
        const double s = std::max(act.maxAct - m_pdCtrSide[2 * i], 0.0);
        for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
            const int j = m_piEntryCol[e];
            const double a = m_pdEntryVal[e];
            if (!colLive(*this, j)) continue;
            const double lo = m_pdVarBd[2 * j], up = m_pdVarBd[2 * j + 1];
            if (a > z && up - s / a > lo - delta) m_puVarType[j] |= VAR_LB_IMPLIED;
            else if (a < -z && lo - s / a < up + delta) m_puVarType[j] |= VAR_UB_IMPLIED;
        }
    }
}

// Moves finite nonzero lower bounds to 0, recording x_old = x_new + l on the postsolve stack.
// Columns that may not be deleted, and columns in rows that may not be modified, keep their bounds.
int CLP::shiftBounds() {
    const double delta = m_dVarTol, z = m_dZeroTol;
    int count = 0;
    for (int j = 0; j < m_iColNum; ++j) {
        if (!colLive(*this, j) && m_piVarHd[j] < 0) continue;
        if (!hasLo(*this, j) || !isVarDeletable(j)) continue;
        const double l = m_pdVarBd[2 * j];
        if (std::fabs(l) <= delta) continue;
        bool rowsOk = true;
        for (int e = m_piColFirst[j]; e >= 0 && rowsOk; e = m_piColNext[e])
            if (rowLive(*this, m_piEntryRow[e]) && !isCtrModifyable(m_piEntryRow[e])) rowsOk = false;
        if (!rowsOk) continue;
        const bool hu = hasUp(*this, j);
        const double up = m_pdVarBd[2 * j + 1];
        addToObjConst(m_pdCost[j], l);
        for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e]) {
            const int i = m_piEntryRow[e];
            if (!rowLive(*this, i)) continue;
            const double al = m_pdEntryVal[e] * l;
            double lhs = m_pdCtrSide[2 * i], rhs = m_pdCtrSide[2 * i + 1];
            if (hasLhs(*this, i)) {
                lhs -= al;
                if (std::fabs(lhs) < z) lhs = 0.0;
            }
            if (hasRhs(*this, i)) {
                rhs -= al;
                if (std::fabs(rhs) < z) rhs = 0.0;
            }
            setCtrBounds(i, lhs, rhs);
        }
        setVarBounds(j, 0.0, hu ? up - l : m_dVarInf);
        int idx = j;
        double coef = 1.0;
        m_pPrepStack->push(CPrepStack::TRANSFORM_TAG, l, 1, &idx, &coef);
        ++count;
    }
    return count;
}

// Values outside the int range (or not finite) have no usable common divisor: the result is 1.
double CLP::GCD(double a, double b) {
    double ra = std::floor(std::fabs(a) + 0.5), rb = std::floor(std::fabs(b) + 0.5);
    if (!(ra <= static_cast<double>(INT_MAX)) || !(rb <= static_cast<double>(INT_MAX))) return 1.0;
    int x = static_cast<int>(ra), y = static_cast<int>(rb);
    if (x < y) std::swap(x, y);
    if (y == 0) return static_cast<double>(x);
    while (y != 0) {
        const int r = x % y;
        x = y;
        y = r;
    }
    return static_cast<double>(x);
}
