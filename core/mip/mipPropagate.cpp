// Bound propagation at the nodes of the search: the bounds of a freshly branched child tightened
// by the rows, the implication table, the objective against the record and the reduced costs of
// the parent's LP (propagate); reduced-cost fixing after a node LP (propagateByDualVars); and the
// propagation of one changed bound through short rows that the objective reduction of the MIP
// preprocessing uses (propagateVarBound). All values are internal (maximisation sense; scaled in the
// search, unscaled in preprocessing).
//
// Ranges are read through loBoundOf / upBoundOf: a column without finite bounds is held at 0 with
// stored bounds 0 once a basis exists, and counts as unbounded here (its working bounds are
// -+m_dVarInf, which the row propagation never moves). Bounds of the LP change only through the
// CMIP setters. Every working bound only tightens within one call: a step that finds a weaker
// bound than an earlier step of the same call keeps the earlier one.
//
// Work arrays of propagate (m rows, n columns): m_pdColWork[0 .. 2n) the working bounds;
// m_pdLineWork[0 .. 2m) the activity bounds of the rows; m_pdAuxRowBuf[0 .. 2m) the working copy
// of the row sides (only with a record); m_piAuxBuf[0 .. m) the circular row queue; m_pdAuxBuf
// read as bytes, [0 .. m) the in-queue flags, [m .. m + 2n) the change marks and
// [m + 2n .. 2m + 2n) the side flags a working side added to a row. The row propagation of
// probing (mipProbing.cpp) reads the literal lists of the implication table into m_viProbeDeps,
// which the search sizes (probeColsGrown) on each of its objects before its node loop; propagate
// calls probeColsGrown too, which then only compares sizes (it allocates only on an object that
// never searched or probed, called directly). propagateByDualVars lists implied literals in
// m_piAuxBuf[0 .. n) (called by propagate before the queue is taken). Nothing is left marked for
// anyone; the activity flags CTR_MIN_ACT_INF and CTR_MAX_ACT_INF and the added side flags are
// cleared on every row when propagate returns.
//
// Work arrays of orbitalPropagate (n columns, k generators, T orbits): m_pdLineWork[0 .. k) the
// list of compatible generators, one pointer per double; m_pdColWork first (in
// compatibleGenerators) [0 .. 2n) the bounds through the bound readers as doubles, then read as
// ints [0 .. n) the orbit items and [n .. 4n) the work of getOrbitPartition, which writes them
// before it reads them; m_pdAuxBuf read as ints [0 .. T + 2) the orbit starts (T <= n / 2).
// Nothing is left for anyone; the shared symmetry object is only read.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "aut.h"
#include "cmip.h"
#include "impl.h"
#include "sumRounding.h"
#include "workViews.h"

namespace {

// A reduced cost, a dual or a gain of at most this size counts as none.
constexpr double DUAL_TOL = 1e-4;
// Objective propagation runs only for objectives of at most this many nonzero costs, and only
// moves columns whose cost exceeds COST_TOL in size.
constexpr int MAX_OBJ_PROPAGATION_NZ = 19;
constexpr double COST_TOL = 1e-4;
// A working bound goes into the LP when it tightens the LP's bound by more than this.
constexpr double TRANSFER_GAIN = 0.5;
// propagateVarBound uses entries above this size and tightens only by more than this.
constexpr double VAR_BOUND_COEFF = 0.1;
constexpr double VAR_BOUND_GAIN = 0.1;
// Bytes of the added-side flags of propagate: the side a working side gave a row for one call.
constexpr unsigned char SIDE_LHS_ADDED = 1;
constexpr unsigned char SIDE_RHS_ADDED = 2;

// Restores the LP's row sides when it goes out of scope, after propagate has let the sides
// member point at its working copy.
class SidesSwap {
public:
    SidesSwap(double*& member, double* copy) : m_rMember(member), m_pSaved(member) { member = copy; }
    ~SidesSwap() { restore(); }
    void restore() { m_rMember = m_pSaved; }
    SidesSwap(const SidesSwap&) = delete;
    SidesSwap& operator=(const SidesSwap&) = delete;

private:
    double*& m_rMember;
    double* m_pSaved;
};

// What the rounding of the LP's objective value (a sum of the products of the costs and the
// values of the columns) and of its difference to the record may add up to (sumRounding.h).
double objectiveRoundingError(const CMIP& mip) {
    double magnitude = std::fabs(mip.m_dRecordVal);
    for (int j = 0; j < mip.m_iColNum; ++j)
        if (mip.m_pdCost[j] != 0.0) magnitude += std::fabs(mip.m_pdCost[j] * mip.getVarValue(j));
    return zorva::sumRoundingError(magnitude, mip.m_iColNum);
}

} // namespace

double CMIP::heldPenalty(int p, bool atUpper) const {
    const double y = m_pdDual[p];
    return atUpper ? std::max(y, 0.0) : std::max(-y, 0.0);
}

bool CMIP::propagate() {
    const int n = m_iColNum, m = m_iRowNum;
    // The working bounds live where a simplex run keeps the costs it shifted; while such a copy
    // is live the child goes on unpropagated rather than lose the costs.
    if (m_pdCostCopy == m_pdColWork) return true;
    const double tv = m_dVarTol, z = m_dZeroTol, inf = m_dVarInf;
    double* w = m_pdColWork;
    double* act = m_pdLineWork;
    int* queue = m_piAuxBuf;
    probeColsGrown();
    const zorva::WorkView byteView(m_pdAuxBuf, m_iAuxBufLen);
    char* inQueue = byteView.as<char>();
    unsigned char* marks = byteView.bytes() + m;
    unsigned char* addedSides = marks + 2 * static_cast<size_t>(n);
    zorva::WorkBorrow bdBorrow("m_pdColWork", w, 2LL * n, "CMIP::propagate");
    zorva::WorkBorrow actBorrow("m_pdLineWork", act, 2LL * m, "CMIP::propagate");
    zorva::WorkBorrow flagBorrow("m_pdAuxBuf", byteView.bytes(), 2LL * m + 2LL * n, "CMIP::propagate");

    // 1. Working bounds.
    for (int j = 0; j < n; ++j) {
        w[2 * j] = loBoundOf(j);
        w[2 * j + 1] = upBoundOf(j);
    }
    std::memset(inQueue, 0, static_cast<size_t>(m));
    std::memset(addedSides, 0, static_cast<size_t>(m));
    const bool record = m_dRecordVal > 1.0 - INF;

    // 2. Reduced costs against the record, on working sides that the row propagation then reads.
    double* sides = m_pdAuxRowBuf;
    zorva::WorkBorrow sideBorrow("m_pdAuxRowBuf", sides, record ? 2LL * m : 0LL, "CMIP::propagate");
    if (record) {
        std::memcpy(sides, m_pdCtrSide, 2 * static_cast<size_t>(m) * sizeof(double));
        propagateByDualVars(w, sides);
    }
    SidesSwap swap(m_pdCtrSide, record ? sides : m_pdCtrSide);
    zorva::WorkBorrow queueBorrow("m_piAuxBuf", queue, m, "CMIP::propagate");

    // 3. What the implication table knows of the branching column's value.
    const int bv = m_iBranchVar;
    if (m_pImpl != nullptr && bv >= 0 && bv < n && (m_puVarType[bv] & VAR_BINARY) && m_pImpl->binIdxOf(bv) >= 0 &&
        w[2 * bv + 1] - w[2 * bv] < TRANSFER_GAIN)
        m_pImpl->propagate(bv, w);

    // 4. The objective against the record: the largest objective over the LP's box, less what a
    // column gives up below its best bound, must reach the record.
    if (record && m_iObjNzNum <= MAX_OBJ_PROPAGATION_NZ) {
        double s = 0.0, magnitude = std::fabs(m_dRecordVal);
        int terms = 0;
        bool finite = true;
        for (int j = 0; j < n && finite; ++j) {
            const double c = m_pdCost[j];
            if (c == 0.0) continue;
            const double b = c > 0 ? upBoundOf(j) : loBoundOf(j);
            if (!(std::fabs(b) < inf)) {
                finite = false;
            } else {
                s += c * b;
                magnitude += std::fabs(c * b);
                ++terms;
            }
        }
        // The room above the record; an integer column's bound, which is rounded, rests on the
        // room widened by the rounding of the sum (sumRounding.h).
        const double room = s - m_dRecordVal;
        const double intRoom = room + zorva::sumRoundingError(magnitude, terms);
        for (int j = 0; j < n && finite; ++j) {
            const double c = m_pdCost[j];
            if (w[2 * j + 1] - w[2 * j] <= tv) continue;
            const bool integer = (m_puVarType[j] & VAR_INTEGER) != 0;
            const double a = integer ? intRoom : room;
            if (c > COST_TOL) {
                double v = w[2 * j + 1] - a / c;
                if (v > loBoundOf(j) + tv) {
                    if (integer) v = std::ceil(v - tv);
                    w[2 * j] = std::max(w[2 * j], v);
                }
            } else if (c < -COST_TOL) {
                double v = w[2 * j] - a / c;
                if (upBoundOf(j) > v + tv) {
                    if (integer) v = std::floor(v + tv);
                    w[2 * j + 1] = std::min(w[2 * j + 1], v);
                }
            }
        }
    }

    // The steps so far may have crossed bounds (a binary the table raises to 1 whose upper bound
    // is 0): no point of the child reaches the record, or none exists.
    for (int j = 0; j < n; ++j)
        if (w[2 * j] > w[2 * j + 1] + tv) return false;

    // 5. Activity bounds of the rows over the working bounds.
    for (int i = 0; i < m; ++i) {
        act[2 * i] = act[2 * i + 1] = 0.0;
        m_puCtrType[i] &= ~(CTR_MIN_ACT_INF | CTR_MAX_ACT_INF);
    }
    // This loop runs over every entry for every child: the lists are read through locals, and
    // a column with both bounds finite (nearly all of them) takes the loop without flag tests.
    const int* colFirst = m_piColFirst;
    const int* colNext = m_piColNext;
    const int* entryRow = m_piEntryRow;
    const double* entryVal = m_pdEntryVal;
    unsigned int* ctrType = m_puCtrType;
    for (int j = 0; j < n; ++j) {
        const double lo = w[2 * j], up = w[2 * j + 1];
        const bool loFinite = lo > -inf, upFinite = up < inf;
        if (loFinite && upFinite) {
            for (int e = colFirst[j]; e >= 0; e = colNext[e]) {
                const int i = entryRow[e];
                const double a = entryVal[e];
                const bool positive = a > z;
                act[2 * i] += a * (positive ? lo : up);
                act[2 * i + 1] += a * (positive ? up : lo);
            }
            continue;
        }
        for (int e = colFirst[j]; e >= 0; e = colNext[e]) {
            const int i = entryRow[e];
            const double a = entryVal[e];
            const bool positive = a > z;
            const bool minFinite = positive ? loFinite : upFinite;
            const bool maxFinite = positive ? upFinite : loFinite;
            if (minFinite) act[2 * i] += a * (positive ? lo : up);
            else ctrType[i] |= CTR_MIN_ACT_INF;
            if (maxFinite) act[2 * i + 1] += a * (positive ? up : lo);
            else ctrType[i] |= CTR_MAX_ACT_INF;
        }
    }

    // 6. Row propagation from every row that can propagate. It reads a side only where the row's
    // type has it: a side the reduced costs gave a one-sided row is flagged until step 7 (no
    // return lies between).
    if (record) {
        for (int i = 0; i < m; ++i) {
            unsigned char added = 0;
            if (sides[2 * i] > 1.0 - INF && !(m_puCtrType[i] & CTR_HAS_LHS)) added |= SIDE_LHS_ADDED;
            if (sides[2 * i + 1] < INF - 1.0 && !(m_puCtrType[i] & CTR_HAS_RHS)) added |= SIDE_RHS_ADDED;
            if (added & SIDE_LHS_ADDED) m_puCtrType[i] |= CTR_HAS_LHS;
            if (added & SIDE_RHS_ADDED) m_puCtrType[i] |= CTR_HAS_RHS;
            addedSides[i] = added;
        }
    }
    // The circular queue of probing: the rows at positions 0 .. last, their count in
    // m_iProbeQueued; no literal starts it.
    int last = m > 0 ? m - 1 : 0;
    m_iProbeQueued = 0;
    for (int i = 0; i < m; ++i) {
        if (!isCtrUsedInProbing(i, act)) continue;
        last = (last + 1) % m;
        queue[last] = i;
        inQueue[i] = 1;
        ++m_iProbeQueued;
    }
    const bool feasible = probe(last, queue, inQueue, w, act, marks, 0);
    m_iProbeQueued = 0;

    // 7. The LP's own sides and side flags again; the activity flags are scratch of this call.
    swap.restore();
    for (int i = 0; i < m; ++i) {
        m_puCtrType[i] &= ~(CTR_MIN_ACT_INF | CTR_MAX_ACT_INF);
        if (addedSides[i] & SIDE_LHS_ADDED) m_puCtrType[i] &= ~CTR_HAS_LHS;
        if (addedSides[i] & SIDE_RHS_ADDED) m_puCtrType[i] &= ~CTR_HAS_RHS;
    }
    if (!feasible) return false;

    // 8. Transfer of the tightened bounds of the columns that branching may move.
    const int pending = m_iObjBranchVar >= SHIFT ? m_iObjBranchVar - SHIFT : -1;
    int moved = 0;
    for (int j = 0; j < n; ++j) {
        double lo = w[2 * j], up = w[2 * j + 1];
        // Working bounds only tighten; those still at the LP's bounds move nothing (an integer
        // column's bounds are integral, so the rounding below keeps them).
        if (lo <= loBoundOf(j) && up >= upBoundOf(j)) continue;
        if (j == pending || !isVarUsedForBranching(j)) continue;
        if (m_puVarType[j] & VAR_INTEGER) {
            lo = std::ceil(lo - tv);
            up = std::floor(up + tv);
        }
        const bool held = m_piColState != nullptr && m_piColState[j] < SHIFT;
        if (lo > loBoundOf(j) + TRANSFER_GAIN) {
            if (held && m_piColState[j] < 1) ++moved;
            setVarLoBound(j, lo);
        }
        if (up < upBoundOf(j) - TRANSFER_GAIN) {
            if (held && m_piColState[j] >= 1) ++moved;
            setVarUpBound(j, up);
        }
    }
    // 9. The held columns whose bound moved: the caller computes the LP values again.
    m_iBdChanged = moved;
    return true;
}

// What moving binary j (binary index c) off the bound it is held at (atUpper: its upper bound)
// costs through the columns its other value forces off their bounds (the implication table): each
// held column that must leave its bound pays its own penalty, a non-binary one times the distance
// to its implied bound. list receives the literals of the table row (n ints).
double CMIP::impliedPenalty(int j, int c, bool atUpper, int* list) const {
    const int n = m_iColNum;
    double r = 0.0;
    const int count = m_pImpl->getAllDeps(atUpper ? 2 * c : 2 * c + 1, list);
    for (int t = 0; t < count; ++t) {
        const int lit = list[t];
        const int q = (lit > 0 ? lit : -lit) - 1;
        if (q == j || q >= n) continue;
        const int s = m_piColState[q];
        if (s >= SHIFT || (m_puVarType[q] & VAR_FIXED)) continue;
        const bool qAtUpper = s >= 1;
        // The implied move must lead away from the bound q is held at.
        if ((lit > 0) == qAtUpper) continue;
        const double pen = heldPenalty(qAtUpper ? s - 1 : ~s, qAtUpper);
        if (m_pImpl->binIdxOf(q) >= 0) {
            r += pen;
        } else {
            const double dist = lit > 0 ? m_pImpl->getImplLoBound(q) - loBoundOf(q)
                                        : upBoundOf(q) - m_pImpl->getImplUpBound(q);
            if (dist > DUAL_TOL) r += pen * dist;
        }
    }
    return r;
}

// The duals of the current basis price every move away from the tight lines: an LP point (and so
// every point of the subtree) whose held column j lies t from its bound has an objective at most
// the LP value less t times the reduced cost of j. With d the room left above the record, no
// column moves further than d over its reduced cost, and a binary whose other value forces
// columns off their bounds (implication table) pays for theirs too.
void CMIP::propagateByDualVars(double* bd, double* sides) {
    if (m_piColState == nullptr || !(m_dRecordVal > 1.0 - INF)) return;
    const double gap = m_dObjVal - (m_dRecordVal + m_dObjDelta);
    if (!(gap >= 0.0)) return;
    // The room above the record that no move may use up; a move that is rounded to an integer
    // rests on it widened by the rounding of the LP value.
    const double d = gap + objectiveRoundingError(*this);
    const int n = m_iColNum, k = m_iBasisSize;
    int* list = m_piAuxBuf;
    zorva::WorkBorrow borrow("m_piAuxBuf", list, n, "CMIP::propagateByDualVars");
    for (int p = k; p < n; ++p) {
        const int j = m_piBasicCol[p];
        const unsigned int type = m_puVarType[j];
        if (type & VAR_FIXED) continue;
        const bool atUpper = m_piColState[j] >= 1;
        if (!(type & (atUpper ? VAR_HAS_UB : VAR_HAS_LB))) continue;
        const double own = heldPenalty(p, atUpper);
        const double lo = loBoundOf(j), up = upBoundOf(j);
        const int c = m_pImpl != nullptr && (type & VAR_BINARY) ? m_pImpl->binIdxOf(j) : -1;
        if (c >= 0) {
            const double r = own + impliedPenalty(j, c, atUpper, list);
            if (r - d > DUAL_TOL) {
                if (atUpper) bd[2 * j] = std::max(bd[2 * j], up);
                else bd[2 * j + 1] = std::min(bd[2 * j + 1], lo);
                continue;
            }
        }
        if (own > DUAL_TOL) {
            double g = gap / own;
            if (type & VAR_INTEGER) g = std::floor(d / own + m_dVarTol);
            if (g + DUAL_TOL < up - lo) {
                if (atUpper) bd[2 * j] = std::max(bd[2 * j], up - g);
                else bd[2 * j + 1] = std::min(bd[2 * j + 1], lo + g);
            }
        }
    }
    // Rows tight at one side: their slack is priced by their dual.
    for (int p = 0; p < k; ++p) {
        const int i = m_piBasicRow[p];
        if (i < 0 || (m_puCtrType[i] & CTR_EQUATION)) continue;
        const bool atRight = m_piRowState[i] >= 1;
        const double r = heldPenalty(p, atRight);
        if (r <= DUAL_TOL) continue;
        double h = gap / r;
        if ((m_puCtrType[i] & (CTR_ALL_INT | CTR_INT_DATA)) == (CTR_ALL_INT | CTR_INT_DATA)) {
            const int e = m_pcRowScale[i];
            h = std::ldexp(std::floor(std::ldexp(d / r, -e) + m_dVarTol), e);
        }
        const double lhs = sides[2 * i], rhs = sides[2 * i + 1];
        if (!(h + DUAL_TOL < rhs - lhs)) continue;
        if (atRight) sides[2 * i] = std::max(lhs, rhs - h);
        else sides[2 * i + 1] = std::min(rhs, lhs + h);
    }
}

int CMIP::propagateByDualVars() {
    if (m_piColState == nullptr || !(m_dRecordVal > 1.0 - INF)) return 0;
    const double gap = m_dObjVal - (m_dRecordVal + m_dObjDelta);
    if (!(gap >= 0.0)) return 0;
    // The room above the record that no move may use up, widened by the rounding of the LP value:
    // every move here is rounded to an integer.
    const double d = gap + objectiveRoundingError(*this);
    const int n = m_iColNum, k = m_iBasisSize;
    const bool root = m_iCurNode == 0;
    int* list = m_piAuxBuf;
    int count = 0;
    {
        zorva::WorkBorrow borrow("m_piAuxBuf", list, n, "CMIP::propagateByDualVars");
        for (int p = k; p < n; ++p) {
            const int j = m_piBasicCol[p];
            const unsigned int type = m_puVarType[j];
            if ((type & VAR_FIXED) || !(type & VAR_INTEGER)) continue;
            if (!root && !isVarUsedForBranching(j)) continue;
            const bool atUpper = m_piColState[j] >= 1;
            if (!(type & (atUpper ? VAR_HAS_UB : VAR_HAS_LB))) continue;
            const double own = heldPenalty(p, atUpper);
            const double lo = loBoundOf(j), up = upBoundOf(j);
            const bool binary = (type & VAR_BINARY) != 0;
            const int c = m_pImpl != nullptr && binary ? m_pImpl->binIdxOf(j) : -1;
            if (c >= 0) {
                const double r = own + impliedPenalty(j, c, atUpper, list);
                if (r - d > DUAL_TOL) {
                    if (atUpper) setVarLoBound(j, up);
                    else setVarUpBound(j, lo);
                    ++count;
                    continue;
                }
            }
            if (own <= DUAL_TOL) continue;
            const double g = std::floor(m_dVarTol + d / own);
            if (!(g < up - lo)) continue;
            if (atUpper) setVarLoBound(j, up - g);
            else setVarUpBound(j, lo + g);
            if (binary) ++count;
        }
    }
    if (!root) return count;
    for (int p = 0; p < k; ++p) {
        const int i = m_piBasicRow[p];
        if (i < 0) continue;
        const unsigned int type = m_puCtrType[i];
        if ((type & CTR_EQUATION) || (type & (CTR_ALL_INT | CTR_INT_DATA)) != (CTR_ALL_INT | CTR_INT_DATA)) continue;
        if (!isCtrModifyable(i)) continue;
        const bool atRight = m_piRowState[i] >= 1;
        const double r = heldPenalty(p, atRight);
        if (r <= DUAL_TOL) continue;
        const int e = m_pcRowScale[i];
        const double g = std::ldexp(std::floor(std::ldexp(d / r, -e) + m_dVarTol), e);
        const double lhs = m_pdCtrSide[2 * i], rhs = m_pdCtrSide[2 * i + 1];
        if (!(rhs - lhs > DUAL_TOL + g)) continue;
        if (atRight) setLHS(i, rhs - g);
        else setRHS(i, lhs + g);
        if (m_puCtrType[i] & CTR_EQUATION) ++count;
    }
    return count;
}

// bd may be the LP's own bounds (read then through the bound readers) or a saved copy whose
// absent sides are -+m_dVarInf. The smallest activity of the right side is computed once (a
// tightening by that side moves only bounds it does not read); the largest activity of the left
// side after it, over the bounds as the right side left them.
void CMIP::propagateVarBound(int j, double* bd, double& objChange) {
    const bool lpBounds = bd == m_pdVarBd;
    const double inf = m_dVarInf, tv = m_dVarTol, z = m_dZeroTol;
    auto lower = [&](int k) { return lpBounds ? loBoundOf(k) : bd[2 * k]; };
    auto upper = [&](int k) { return lpBounds ? upBoundOf(k) : bd[2 * k + 1]; };
    auto newUpper = [&](int k, double v) {
        if (m_puVarType[k] & VAR_INTEGER) v = std::floor(v + tv);
        const double old = upper(k);
        if (!(v < old)) return;
        if (m_pdCost[k] > z && old < inf) objChange += (v - old) * m_pdCost[k];
        if (!lpBounds) bd[2 * k + 1] = v;
        if (v < upBoundOf(k)) setVarUpBound(k, v);
    };
    auto newLower = [&](int k, double v) {
        if (m_puVarType[k] & VAR_INTEGER) v = std::ceil(v - tv);
        const double old = lower(k);
        if (!(v > old)) return;
        if (m_pdCost[k] < -z && old > -inf) objChange += (v - old) * m_pdCost[k];
        if (!lpBounds) bd[2 * k] = v;
        if (v > loBoundOf(k)) setVarLoBound(k, v);
    };
    // The smallest (largest) activity of row i over the bounds; false when a needed bound is
    // infinite. err is what the rounding of that sum and of its difference to the side may add up
    // to (sumRounding.h); the bounds of integer columns, which are rounded, rest on the slack
    // widened by it.
    auto activity = [&](int i, bool largest, double side, double& sum, double& err) {
        sum = 0.0;
        double magnitude = std::fabs(side);
        int len = 0;
        for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e], ++len) {
            const int k = m_piEntryCol[e];
            const double a = m_pdEntryVal[e];
            const double b = (a > 0) == largest ? upper(k) : lower(k);
            if (!(std::fabs(b) < inf)) return false;
            sum += a * b;
            magnitude += std::fabs(a * b);
        }
        err = zorva::sumRoundingError(magnitude, len);
        return true;
    };
    for (int f = m_piColFirst[j]; f >= 0; f = m_piColNext[f]) {
        const int i = m_piEntryRow[f];
        if (m_piRowLen[i] > PROPAGATE_ROW_LEN) continue;
        const double lhs = m_pdCtrSide[2 * i], rhs = m_pdCtrSide[2 * i + 1];
        const bool hasLhs = (m_puCtrType[i] & CTR_HAS_LHS) && lhs > -INF;
        const bool hasRhs = (m_puCtrType[i] & CTR_HAS_RHS) && rhs < INF;
        double act, err;
        if (hasRhs && activity(i, false, rhs, act, err)) {
            for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
                const double a = m_pdEntryVal[e];
                if (std::fabs(a) <= VAR_BOUND_COEFF) continue;
                const int k = m_piEntryCol[e];
                const double lo = lower(k), up = upper(k);
                const double room = rhs - act + ((m_puVarType[k] & VAR_INTEGER) ? err : 0.0);
                if (a > 0 && (up - lo) * a + act > rhs + VAR_BOUND_GAIN) newUpper(k, lo + room / a);
                if (a < 0 && (lo - up) * a + act > rhs + VAR_BOUND_GAIN) newLower(k, up + room / a);
            }
        }
        if (hasLhs && activity(i, true, lhs, act, err)) {
            for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
                const double a = m_pdEntryVal[e];
                if (std::fabs(a) <= VAR_BOUND_COEFF) continue;
                const int k = m_piEntryCol[e];
                const double lo = lower(k), up = upper(k);
                const double room = lhs - act - ((m_puVarType[k] & VAR_INTEGER) ? err : 0.0);
                if (a > 0 && (lo - up) * a + act < lhs - VAR_BOUND_GAIN) newLower(k, up + room / a);
                if (a < 0 && (up - lo) * a + act < lhs - VAR_BOUND_GAIN) newUpper(k, lo + room / a);
            }
        }
    }
}

// Orbital fixing. The generators used are those that keep every column's lower bound (each of
// their cycles joins columns of equal lower bounds), so the group they generate maps the node's
// lower bounds onto themselves. A point of the node that puts a column of an orbit above the
// smallest upper bound h of the orbit has a symmetric image that puts there the column whose
// upper bound the branching lowered to h instead; the search keeps such points through their
// images, so the columns of an orbit of integers all take the upper bound h. Continuous columns
// and implied integers (which never branch) keep their bounds.
int CMIP::orbitalPropagate() {
    const int n = m_iColNum;
    if (m_pAut == nullptr || m_pAut->m_iGenNum == 0 || n < 2 || m_pAut->m_iColNum > n) return 0;
    // The bound copy lives where a simplex run keeps the costs it shifted (as in propagate).
    if (m_pdCostCopy == m_pdColWork) return 0;
    const zorva::WorkView lineWork(m_pdLineWork, std::max(static_cast<long long>(m_iMaxColNum), 2LL * m_iMaxRowNum));
    const zorva::WorkBorrow genBorrow("m_pdLineWork", lineWork.doubles(), static_cast<long long>(m_iMaxColNum),
                                      "CMIP::orbitalPropagate");
    int** gens = lineWork.as<int*>();
    const int k = compatibleGenerators(gens);
    if (k == 0) return 0;

    const zorva::WorkView colWork(m_pdColWork, 2LL * m_iMaxColNum);
    const zorva::WorkView auxView(m_pdAuxBuf, m_iAuxBufLen);
    int* items = colWork.ints();
    int* starts = auxView.ints();
    const zorva::WorkBorrow itemBorrow("m_pdColWork", items, 4LL * n, "CMIP::orbitalPropagate");
    const zorva::WorkBorrow startBorrow("m_pdAuxBuf", starts, n / 2 + 2LL, "CMIP::orbitalPropagate");
    const int orbits = getOrbitPartition(k, gens, items, starts, items + n);
    int lowered = 0;
    for (int t = 0; t < orbits; ++t) {
        const int first = starts[t], last = starts[t + 1];
        if (!isVarStrongIntegral(items[first])) continue;
        double h = upBoundOf(items[first]);
        for (int s = first + 1; s < last; ++s) h = std::min(h, upBoundOf(items[s]));
        for (int s = first; s < last; ++s) {
            const int j = items[s];
            if (upBoundOf(j) > h + m_dVarTol) {
                setVarUpBound(j, h);
                ++lowered;
            }
        }
    }
    return lowered;
}

// The bound pairs through the bound readers (a column without a finite lower bound compares as
// -m_dVarInf, not as the 0 it is held at) in m_pdColWork[0 .. 2n) as doubles, for the test of
// the shared symmetry object; the copy is scratch of this call.
int CMIP::compatibleGenerators(int** list) {
    const int n = m_iColNum;
    double* bd = m_pdColWork;
    const zorva::WorkBorrow borrow("m_pdColWork", bd, 2LL * n, "CMIP::compatibleGenerators");
    for (int j = 0; j < n; ++j) {
        bd[2 * j] = loBoundOf(j);
        bd[2 * j + 1] = upBoundOf(j);
    }
    return m_pAut->getCompatibleGenerators(bd, list, m_iMaxColNum);
}
