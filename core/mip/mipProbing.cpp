// Probing: an integer column is moved tentatively to one end of its range, the consequences are
// propagated through the rows (and through the implications already known), and the outcome is
// kept: a side that leads to infeasibility is cut off, a binary's feasible side gives implications
// (into the implication table, or as variable-bound rows without one), rows slack under one side of
// a binary get stronger coefficients, and binaries that imply each other are merged.
//
// Preconditions: probing runs inside preprocessing (CLP::preprocess), on the unscaled problem with
// its postsolve stack, the column handles being postsolve handle indices, and the rows classified.
// All values are internal (maximisation sense).
//
// Rules every step keeps: bounds change only through the CMIP setters and are read through
// loBoundOf / upBoundOf; a column goes only through the virtual deleteVariable, and only when
// isVarDeletable allows it (SOS members and norm-cone columns are never merged or deleted); a row
// is rewritten only when isCtrModifyable allows it (SOS rows keep their members and order); every
// lookup in the implication table goes through its binary index (binIdxOf), which is -1 for a
// column the table does not know as binary.
//
// Scratch (the vectors of the probing block of cmip.h, sized by probeInit through probeRowsGrown
// and probeColsGrown; a probe allocates nothing): m_vdProbeAct holds the global row activity
// bounds [min, max] by row, their infinite parts flagged on the row by CTR_MIN_ACT_INF /
// CTR_MAX_ACT_INF (cleared again when probing ends);
// m_vdProbeBd, m_vdProbeRowAct, m_viProbeQueue, m_vcProbeInQueue and m_vcProbeMarks are the copies
// and the queue of one probe; m_viProbeMarked lists the columns of the probe whose marks are set
// (m_iProbeMarkedNum of them, cleared together with the marks); m_viProbeList is the candidate list;
// m_viProbeDeps receives the literals read from the table, and those a probe hands to it. No
// shared work array of CLP or CMIP is borrowed, so the routines called between probes
// (compressMatrix, basicPreprocess, classify) may use them freely.
//
// Within probeVars the probes are tracked (m_bProbeTrack): a probe starts from the previous one's
// copies and restores only the columns and rows that probe touched (probeRestoreCopies), and reads
// each row's constants from m_vProbeRowLim. Whatever changes the global bounds, activities or rows
// between two probes sets m_bProbeCopyStale (everything is copied again, the row constants set
// again). Direct calls of probeVar outside a list, and node propagation, are not tracked and copy
// or clear everything for each probe.
//
// The row propagation of a probe (probe, PROBE_preprocessCtr, correctBounds, propagateImplications,
// isCtrUsedInProbing) also serves node propagation (mipPropagate.cpp), which hands it the LP's work
// arrays: of the scratch it uses only m_viProbeDeps, the marked list and the queue count m_iProbeQueued. The queue
// is circular of capacity m; m_iProbeQueued rows wait at the positions ending with last.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Sort.h"
#include "cmip.h"
#include "impl.h"
#include "lineTests.h"
#include "misc.h"

using namespace zorva::lines;

namespace {

// Lists column k the first time a probe marks one of its bounds (before the mark is written).
inline void listMarked(const unsigned char* marks, int k, int* list, int& count) {
    if (marks[2 * k] == 0 && marks[2 * k + 1] == 0) list[count++] = k;
}

// A binary's value counts as 1 above this.
constexpr double HALF = 0.5;
// Rows of at most this many entries are propagated when a probe may run several passes, of at most
// SHORT_ROW_LEN when it runs one; longer rows only when tight.
constexpr int LONG_ROW_LEN = 100;
constexpr int SHORT_ROW_LEN = 10;
// A packing or unit row propagates once its activity comes within this of a side.
constexpr double PACKING_REACH = 0.5;
// Coefficients outside [MIN_PROP_COEF, MAX_PROP_COEF] in size do not propagate.
constexpr double MIN_PROP_COEF = 0.001;
constexpr double MAX_PROP_COEF = 100000.0;
// A table's implied bound is applied when it moves the probe bound by more than this.
constexpr double IMPL_BOUND_STEP = 0.01;
// Coefficient strengthening: least slack for a row of the probed column, and the slack window
// for a short row without it.
constexpr double MIN_TIGHTEN_SLACK = 0.1;
constexpr double MIN_EXTEND_SLACK = 0.0999;
constexpr double MAX_EXTEND_SLACK = 128.001;
constexpr int EXTEND_MAX_LEN = 3;
// Range tests of the variable-bound rows: the gain of the probe must be more than 1/8 (lower) or
// 1/2 (upper) of the column's range.
constexpr double LO_GAIN_FACTOR = 8.0;
constexpr double UP_GAIN_FACTOR = 2.0;
// Entry counts above which the pass limit is halved, or set to 1, in each round.
constexpr long long MANY_ENTRIES = 1000000;
constexpr long long VERY_MANY_ENTRIES = 10000000;
// Rate checks of the list every CHECK_STEP entries; a progress line at most every INFO_GAP_MS.
constexpr int CHECK_STEP = 500;
constexpr long long INFO_GAP_MS = 9500;
constexpr int MS_PER_SECOND = 1000;
constexpr int LIST_DOWN = 1; // candidate flag: probe the lower side
constexpr int LIST_UP = 2;   // candidate flag: probe the upper side
constexpr int LIST_SHIFT = 4;
constexpr int END_LINE_LEN = 82;
// A list of columns or rows longer than 1/SCAN_RATIO of all of them, and than SHORT_LIST, is put in
// index order by a walk over all of them rather than sorted.
constexpr int SCAN_RATIO = 16;
constexpr int SHORT_LIST = 64;

// The contribution of a term a x, x in [lo, up] (both finite), to a row's activity bounds,
// added (sign 1) or removed (sign -1).
void addTerm(double* act, int i, double a, double lo, double up, double z, double sign) {
    if (a > z) {
        act[2 * i] += sign * a * lo;
        act[2 * i + 1] += sign * a * up;
    } else {
        act[2 * i] += sign * a * up;
        act[2 * i + 1] += sign * a * lo;
    }
}

// A contradiction must exceed the row tolerance relative to the size of the side.
double sideTol(double t, double side) { return t * std::max(1.0, std::fabs(side)); }

// Exactly one of a row's sides is present.
bool oneSided(unsigned int t) {
    const bool l = (t & CLP::CTR_HAS_LHS) != 0, r = (t & CLP::CTR_HAS_RHS) != 0;
    return l != r;
}

// A row whose sides cross beyond the row tolerance: no point meets it. Integral rows get their
// sides rounded inward by the classification, which may leave them so.
bool hasCrossingRow(const CMIP& mip) {
    const unsigned int both = CLP::CTR_HAS_LHS | CLP::CTR_HAS_RHS;
    for (int i = 0; i < mip.m_iRowNum; ++i) {
        if (!rowLive(mip, i) || (mip.m_puCtrType[i] & both) != both) continue;
        const double lhs = mip.m_pdCtrSide[2 * i], rhs = mip.m_pdCtrSide[2 * i + 1];
        if (lhs - rhs > sideTol(mip.m_dCtrTol, rhs)) return true;
    }
    return false;
}

// Switches the tracking of probe copies on for the lifetime of the guard, the first probe copying
// everything; off again on every way out.
class ProbeTracking {
  public:
    ProbeTracking(bool& track, bool& copyStale) : m_track(track) {
        track = true;
        copyStale = true;
    }
    ~ProbeTracking() { m_track = false; }
    ProbeTracking(const ProbeTracking&) = delete;
    ProbeTracking& operator=(const ProbeTracking&) = delete;

  private:
    bool& m_track;
};

} // namespace

unsigned char CMIP::probePassMark(int pass) {
    return static_cast<unsigned char>(std::min(std::max(pass, 0), PROBE_MAX_MARK));
}

// ---------------------------------------------------------------------------------------
// Row activity bounds
// ---------------------------------------------------------------------------------------

void CMIP::probeRowsGrown() {
    const size_t m = static_cast<size_t>(std::max(m_iRowNum, m_iMaxRowNum));
    if (m_vdProbeAct.size() < 2 * m) {
        m_vdProbeAct.resize(2 * m, 0.0);
        m_vdProbeRowAct.resize(2 * m, 0.0);
        m_viProbeQueue.resize(m, 0);
        m_vcProbeInQueue.resize(m, 0);
        m_viProbeTouchedRows.resize(m, 0);
        m_vcProbeRowTouched.resize(m, 0);
    }
}

// The table's literal lists hold at most one entry per column of the table, extendDeps' work 2b.
void CMIP::probeColsGrown() {
    size_t nc = static_cast<size_t>(std::max(m_iColNum, m_iMaxColNum));
    if (m_pImpl != nullptr) nc = std::max(nc, static_cast<size_t>(m_pImpl->m_iVarNum));
    if (m_vdProbeBd.size() < 2 * nc) {
        m_vdProbeBd.resize(2 * nc);
        m_vcProbeMarks.resize(2 * nc);
        m_viProbeList.resize(nc);
        m_vdProbeScore.resize(nc);
        m_viProbeDeps.resize(2 * nc);
        m_viProbeMarked.resize(nc);
        m_viProbeTouchedCols.resize(nc + 1);
    }
}

void CMIP::probeInit(CImpl*) {
    const int n = m_iColNum, m = m_iRowNum;
    probeRowsGrown();
    probeColsGrown();
    double* act = m_vdProbeAct.data();
    const double z = m_dZeroTol;
    for (int i = 0; i < m; ++i) {
        m_puCtrType[i] &= ~(CTR_MIN_ACT_INF | CTR_MAX_ACT_INF);
        act[2 * i] = act[2 * i + 1] = 0.0;
    }
    for (int j = 0; j < n; ++j) {
        if (!colLive(*this, j)) continue;
        const double lo = loBoundOf(j), up = upBoundOf(j);
        const bool hasLo = lo > -m_dVarInf, hasUp = up < m_dVarInf;
        for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e]) {
            const int i = m_piEntryRow[e];
            if (!rowLive(*this, i)) continue;
            const double a = m_pdEntryVal[e];
            const bool pos = a > 0.0;
            // Lower activity: a > 0 takes lo, otherwise up; upper activity the other one.
            const bool minFinite = pos ? hasLo : hasUp, maxFinite = pos ? hasUp : hasLo;
            if (std::fabs(a) <= z) continue;
            if (minFinite) act[2 * i] += a * (pos ? lo : up);
            else m_puCtrType[i] |= CTR_MIN_ACT_INF;
            if (maxFinite) act[2 * i + 1] += a * (pos ? up : lo);
            else m_puCtrType[i] |= CTR_MAX_ACT_INF;
        }
    }
}

void CMIP::updateRowBds(int j, bool up, double delta, double* act) {
    const double z = m_dZeroTol;
    for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e]) {
        const int i = m_piEntryRow[e];
        if (!rowLive(*this, i)) continue;
        const double a = m_pdEntryVal[e];
        if (!up) {
            if (a > z) act[2 * i] += a * delta;
            else act[2 * i + 1] += a * delta;
        } else {
            if (a > z) act[2 * i + 1] -= a * delta;
            else act[2 * i] -= a * delta;
        }
    }
}

bool CMIP::isCtrUsedInProbing(int i, const double* act) const {
    if (!rowLive(*this, i)) return false;
    const unsigned int t = m_puCtrType[i];
    const bool hasL = (t & CTR_HAS_LHS) != 0, hasR = (t & CTR_HAS_RHS) != 0;
    if (!hasL && !hasR) return false;
    const bool minFinite = !(t & CTR_MIN_ACT_INF), maxFinite = !(t & CTR_MAX_ACT_INF);
    const double lhs = m_pdCtrSide[2 * i], rhs = m_pdCtrSide[2 * i + 1];
    if (t & (CTR_PACKING | CTR_UNIT_COEFF))
        return (hasR && minFinite && act[2 * i] > rhs - PACKING_REACH) ||
               (hasL && maxFinite && act[2 * i + 1] < lhs + PACKING_REACH);
    const int L = m_iMaxProbePasses > 1 ? LONG_ROW_LEN : SHORT_ROW_LEN;
    if (m_piRowLen[i] <= L) return true;
    return (hasR && minFinite && rhs - act[2 * i] < m_dCtrTol) ||
           (hasL && maxFinite && act[2 * i + 1] - lhs < m_dCtrTol);
}

// ---------------------------------------------------------------------------------------
// Candidates
// ---------------------------------------------------------------------------------------

// Scratch: m_vdProbeScore [0..n) as scores and m_vcProbeMarks [0..n) as side flags (left cleared).
int CMIP::selectVarsForProbing(int, int* list) {
    const int n = m_iColNum;
    const double t = m_dCtrTol;
    double* score = m_vdProbeScore.data();
    unsigned char* flags = m_vcProbeMarks.data();
    const double* act = m_vdProbeAct.data();
    int k = 0;
    for (int j = 0; j < n; ++j) {
        const unsigned int vt = m_puVarType[j];
        if (!(vt & VAR_INTEGER) || (vt & VAR_FIXED)) continue;
        const double lo = loBoundOf(j), up = upBoundOf(j);
        if (!(lo > -m_dVarInf) || !(up < m_dVarInf) || up - lo < m_dVarTol) continue;
        const double r = up - lo;
        double s = 0.0;
        unsigned char f = 0;
        for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e]) {
            const int i = m_piEntryRow[e];
            if (!rowLive(*this, i) || m_piRowLen[i] <= 0) continue;
            const unsigned int ct = m_puCtrType[i];
            const double len = m_piRowLen[i];
            s += 1.0 / len;
            const bool lhsOk = (ct & CTR_HAS_LHS) && !(ct & CTR_MAX_ACT_INF);
            const bool rhsOk = (ct & CTR_HAS_RHS) && !(ct & CTR_MIN_ACT_INF);
            const double lhs = m_pdCtrSide[2 * i], rhs = m_pdCtrSide[2 * i + 1];
            const double a = m_pdEntryVal[e];
            if (a > 0.0) {
                if (lhsOk) {
                    f |= LIST_DOWN;
                    if (lhs + t > act[2 * i + 1] - r * a) s += len - 1.0;
                }
                if (rhsOk) {
                    f |= LIST_UP;
                    if (act[2 * i] + r * a > rhs - t) s += len - 1.0;
                }
            } else {
                if (lhsOk) {
                    f |= LIST_UP;
                    if (lhs + t > act[2 * i + 1] + r * a) s += len - 1.0;
                }
                if (rhsOk) {
                    f |= LIST_DOWN;
                    if (act[2 * i] - r * a > rhs - t) s += len - 1.0;
                }
            }
        }
        if (f == 0 && !(vt & VAR_BINARY)) continue;
        score[j] = s;
        flags[j] = f;
        list[k++] = j;
    }
    SORT::decSortDouble(k, list, score);
    for (int q = 0; q < k; ++q) {
        const int j = list[q];
        list[q] = LIST_SHIFT * j + flags[j];
        flags[j] = 0;
    }
    return k;
}

// ---------------------------------------------------------------------------------------
// One probe
// ---------------------------------------------------------------------------------------

bool CMIP::correctBounds(int m, int j, bool lo, bool up, double dLo, double dUp, int, int& last, int* queue,
                         char* inQueue, double* act) {
    const double z = m_dZeroTol, t = m_dCtrTol;
    // The activity range of row i moves with the bounds of the probed column, whose entry there is a.
    auto moveActivity = [&](int i, double a) {
        if (a > z) {
            if (lo) act[2 * i] += a * dLo;
            if (up) act[2 * i + 1] -= a * dUp;
        } else {
            if (lo) act[2 * i + 1] += a * dLo;
            if (up) act[2 * i] -= a * dUp;
        }
    };
    // The same for an entry a of row i, with the row's constants of m_vProbeRowLim.
    const ProbeRowLimits* limits = m_vProbeRowLim.data();
    const int shortLen = m_iMaxProbePasses > 1 ? LONG_ROW_LEN : SHORT_ROW_LEN;
    auto carryTracked = [&](int i, double a) {
        const ProbeRowLimits& lim = limits[i];
        if (!lim.live) return true;
        probeTouchRow(i);
        moveActivity(i, a);
        if (act[2 * i] > lim.minLim || act[2 * i + 1] < lim.maxLim) return false;
        if (inQueue[i]) return true;
        const bool used = lim.packing ? act[2 * i] > lim.useMin || act[2 * i + 1] < lim.useMax
                                      : m_piRowLen[i] <= shortLen || isCtrUsedInProbing(i, act);
        if (used) {
            last = (last + 1) % m;
            queue[last] = i;
            inQueue[i] = 1;
            ++m_iProbeQueued;
        }
        return true;
    };
    // One entry of column j; false when its row can no longer be met.
    auto carry = [&](int e) {
        const int i = m_piEntryRow[e];
        if (m_bProbeTrack) return carryTracked(i, m_pdEntryVal[e]);
        if (!rowLive(*this, i)) return true;
        const unsigned int ct = m_puCtrType[i];
        if (!(ct & (CTR_HAS_LHS | CTR_HAS_RHS))) return true;
        const double a = m_pdEntryVal[e];
        moveActivity(i, a);
        const double lhs = m_pdCtrSide[2 * i], rhs = m_pdCtrSide[2 * i + 1];
        if ((ct & CTR_HAS_RHS) && !(ct & CTR_MIN_ACT_INF) && act[2 * i] > rhs + sideTol(t, rhs)) return false;
        if ((ct & CTR_HAS_LHS) && !(ct & CTR_MAX_ACT_INF) && act[2 * i + 1] < lhs - sideTol(t, lhs)) return false;
        if (!inQueue[i] && isCtrUsedInProbing(i, act)) {
            last = (last + 1) % m;
            queue[last] = i;
            inQueue[i] = 1;
            ++m_iProbeQueued;
        }
        return true;
    };
    for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e])
        if (!carry(e)) return false;
    return true;
}

// Scratch: m_viProbeDeps [0..n) receives the literals of the table row.
bool CMIP::propagateImplications(int literal, int& last, int* queue, char* inQueue, double* act, double* bd,
                                 int pass, unsigned char* marks) {
    if (m_pImpl == nullptr || literal == 0) return true;
    const int col = std::abs(literal) - 1;
    const int b = m_pImpl->binIdxOf(col);
    if (b < 0) return true;
    const int row = 2 * b + (literal > 0 ? 1 : 0);
    if (m_pImpl->m_piDepNum[row] == 0) return true;
    const int m = m_iRowNum;
    int* deps = m_viProbeDeps.data();
    const int k = m_pImpl->getAllDeps(row, deps);
    const unsigned char mark = probePassMark(pass);
    for (int q = 0; q < k; ++q) {
        const bool raise = deps[q] > 0;
        const int c = std::abs(deps[q]) - 1;
        if (c >= m_iColNum || !colLive(*this, c)) continue;
        double& lo = bd[2 * c];
        double& up = bd[2 * c + 1];
        double v;
        if (m_pImpl->binIdxOf(c) >= 0) {
            if (raise ? lo >= HALF : up <= HALF) continue;
            v = raise ? 1.0 : 0.0;
        } else {
            // Only a finite bound moves: an infinite one is not part of the activity sums.
            if (raise) {
                v = m_pImpl->getImplLoBound(c);
                if (!(lo > -m_dVarInf) || !(v > lo + IMPL_BOUND_STEP)) continue;
            } else {
                v = m_pImpl->getImplUpBound(c);
                if (!(up < m_dVarInf) || !(v < up - IMPL_BOUND_STEP)) continue;
            }
        }
        if (raise) {
            if (v > up + m_dVarTol) return false;
            const double inc = v - lo;
            lo = v;
            if (mark) {
                listMarked(marks, c, m_viProbeMarked.data(), m_iProbeMarkedNum);
                marks[2 * c] = mark;
            } else if (m_bProbeTrack) {
                m_viProbeTouchedCols[m_iProbeTouchedColNum++] = c;
            }
            if (!correctBounds(m, c, true, false, inc, 0.0, pass, last, queue, inQueue, act)) return false;
        } else {
            if (v < lo - m_dVarTol) return false;
            const double dec = up - v;
            up = v;
            if (mark) {
                listMarked(marks, c, m_viProbeMarked.data(), m_iProbeMarkedNum);
                marks[2 * c + 1] = mark;
            } else if (m_bProbeTrack) {
                m_viProbeTouchedCols[m_iProbeTouchedColNum++] = c;
            }
            if (!correctBounds(m, c, false, true, 0.0, dec, pass, last, queue, inQueue, act)) return false;
        }
    }
    return true;
}

bool CMIP::PROBE_preprocessCtr(int i, int& last, int* queue, char* inQueue, double* act, double* bd, int pass,
                               unsigned char* marks) {
    const double z = m_dZeroTol, t = m_dCtrTol, tv = m_dVarTol, inf = m_dVarInf;
    const unsigned int ct = m_puCtrType[i];
    const double lhs = m_pdCtrSide[2 * i], rhs = m_pdCtrSide[2 * i + 1];
    const bool useL = (ct & CTR_HAS_LHS) && lhs > 1.0 - INF && !(ct & CTR_MAX_ACT_INF);
    const bool useR = (ct & CTR_HAS_RHS) && rhs < INF - 1.0 && !(ct & CTR_MIN_ACT_INF);
    double sL = 0.0, sR = 0.0;
    if (useL) {
        sL = act[2 * i + 1] - lhs;
        if (sL < -sideTol(t, lhs)) return false;
        sL = std::max(sL, 0.0);
    }
    if (useR) {
        sR = act[2 * i] - rhs;
        if (sR > sideTol(t, rhs)) return false;
        sR = std::min(sR, 0.0);
    }
    if (!useL && !useR) return true;
    const int m = m_iRowNum;
    const unsigned char mark = probePassMark(pass);
    // One entry of row i; false when a bound crosses or a row can no longer be met.
    auto step = [&](int e) {
        const int k = m_piEntryCol[e];
        // A column the probe has already fixed is the common case in long rows: test it first.
        double lo = bd[2 * k], up = bd[2 * k + 1];
        if (up - lo < tv || !(up + tv < inf) || !(lo - tv > -inf)) return true;
        const double a = m_pdEntryVal[e];
        if (!colLive(*this, k) || std::fabs(a) < MIN_PROP_COEF || std::fabs(a) > MAX_PROP_COEF) return true;
        const bool integer = isInt(*this, k);
        double inc = 0.0, dec = 0.0;
        // Candidate lower bound v: taken when it raises lo by more than tv.
        auto raiseLo = [&](double v) {
            if (integer) v = std::ceil(v - tv);
            if (v > lo + tv) {
                inc += v - lo;
                lo = v;
                return true;
            }
            return false;
        };
        auto lowerUp = [&](double v) {
            if (integer) v = std::floor(v + tv);
            if (v < up - tv) {
                dec += up - v;
                up = v;
                return true;
            }
            return false;
        };
        if (a > z) {
            if (useL && raiseLo(up - sL / a)) sR += a * inc;
            if (useR && lowerUp(lo - sR / a)) sL -= a * dec;
        } else if (a < -z) {
            if (useL && lowerUp(lo - sL / a)) sR -= a * dec;
            if (useR && raiseLo(up - sR / a)) sL += a * inc;
        } else {
            return true;
        }
        if (inc == 0.0 && dec == 0.0) return true;
        if (lo > up + tv || up < lo - tv) return false;
        bd[2 * k] = lo;
        bd[2 * k + 1] = up;
        if (mark) listMarked(marks, k, m_viProbeMarked.data(), m_iProbeMarkedNum);
        if (inc != 0.0 && mark) marks[2 * k] = mark;
        if (dec != 0.0 && mark) marks[2 * k + 1] = mark;
        if (!correctBounds(m, k, inc != 0.0, dec != 0.0, inc, dec, pass, last, queue, inQueue, act)) return false;
        if (m_pImpl != nullptr && m_pImpl->binIdxOf(k) >= 0) {
            if (inc != 0.0 && m_pImpl->getLiteralDepNum(k, true) > 0 &&
                !propagateImplications(k + 1, last, queue, inQueue, act, bd, pass, marks))
                return false;
            if (dec != 0.0 && m_pImpl->getLiteralDepNum(k, false) > 0 &&
                !propagateImplications(-(k + 1), last, queue, inQueue, act, bd, pass, marks))
                return false;
        }
        return true;
    };
    for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e])
        if (!step(e)) return false;
    return true;
}

bool CMIP::probe(int& last, int* queue, char* inQueue, double* bd, double* act, unsigned char* marks, int literal) {
    const int m = m_iRowNum;
    // While probeVars tracks its probes, the previous probe's marks were cleared by its list.
    if (!m_bProbeTrack) std::memset(marks, 0, 2 * static_cast<size_t>(m_iColNum));
    m_iProbeMarkedNum = 0;
    if (literal != 0 && !propagateImplications(literal, last, queue, inQueue, act, bd, 0, marks)) return false;
    if (m_iProbeQueued == 0) return true;
    int head = ((last + 1 - m_iProbeQueued) % m + m) % m;
    int pass = 1, passEnd = last;
    while (m_iProbeQueued > 0) {
        const int pos = head;
        const int i = queue[pos];
        head = (head + 1) % m;
        --m_iProbeQueued;
        const bool ok = PROBE_preprocessCtr(i, last, queue, inQueue, act, bd, pass, marks);
        inQueue[i] = 0;
        if (!ok) return false;
        if (pos == passEnd) {
            if (++pass > m_iMaxProbePasses) return true;
            passEnd = last;
        }
    }
    return true;
}

void CMIP::probeSetRowLimits() {
    const int m = m_iRowNum;
    const double t = m_dCtrTol, none = std::numeric_limits<double>::infinity();
    if (m_vProbeRowLim.size() < static_cast<size_t>(m)) m_vProbeRowLim.resize(m);
    for (int i = 0; i < m; ++i) {
        ProbeRowLimits& lim = m_vProbeRowLim[i];
        const unsigned int ct = m_puCtrType[i];
        const bool hasL = (ct & CTR_HAS_LHS) != 0, hasR = (ct & CTR_HAS_RHS) != 0;
        const bool minFinite = !(ct & CTR_MIN_ACT_INF), maxFinite = !(ct & CTR_MAX_ACT_INF);
        const double lhs = m_pdCtrSide[2 * i], rhs = m_pdCtrSide[2 * i + 1];
        lim.live = rowLive(*this, i) && (hasL || hasR);
        lim.minLim = hasR && minFinite ? rhs + sideTol(t, rhs) : none;
        lim.maxLim = hasL && maxFinite ? lhs - sideTol(t, lhs) : -none;
        lim.packing = (ct & (CTR_PACKING | CTR_UNIT_COEFF)) != 0;
        lim.useMin = hasR && minFinite ? rhs - PACKING_REACH : none;
        lim.useMax = hasL && maxFinite ? lhs + PACKING_REACH : -none;
    }
}

void CMIP::probeRestoreCopies() {
    const int n = m_iColNum, m = m_iRowNum;
    double* bd = m_vdProbeBd.data();
    double* act = m_vdProbeRowAct.data();
    const double* globalAct = m_vdProbeAct.data();
    char* inQueue = m_vcProbeInQueue.data();
    if (!m_bProbeTrack || m_bProbeCopyStale) {
        for (int k = 0; k < n; ++k) {
            bd[2 * k] = loBoundOf(k);
            bd[2 * k + 1] = upBoundOf(k);
        }
        std::copy(globalAct, globalAct + 2 * static_cast<size_t>(m), act);
        std::memset(inQueue, 0, static_cast<size_t>(m));
        if (m_bProbeTrack) {
            probeSetRowLimits();
            std::memset(m_vcProbeMarks.data(), 0, 2 * static_cast<size_t>(n));
            std::memset(m_vcProbeRowTouched.data(), 0, static_cast<size_t>(m));
            m_iProbeMarkedNum = 0;
            m_bProbeCopyStale = false;
        }
        m_iProbeTouchedColNum = m_iProbeTouchedRowNum = 0;
        return;
    }
    // Only the previous probe's columns and rows differ from the global state.
    unsigned char* marks = m_vcProbeMarks.data();
    auto restoreCol = [&](int k) {
        bd[2 * k] = loBoundOf(k);
        bd[2 * k + 1] = upBoundOf(k);
    };
    for (int t = 0; t < m_iProbeTouchedColNum; ++t) restoreCol(m_viProbeTouchedCols[t]);
    for (int t = 0; t < m_iProbeMarkedNum; ++t) {
        const int k = m_viProbeMarked[t];
        restoreCol(k);
        marks[2 * k] = marks[2 * k + 1] = 0;
    }
    for (int t = 0; t < m_iProbeTouchedRowNum; ++t) {
        const int i = m_viProbeTouchedRows[t];
        act[2 * i] = globalAct[2 * i];
        act[2 * i + 1] = globalAct[2 * i + 1];
        inQueue[i] = 0;
        m_vcProbeRowTouched[i] = 0;
    }
    m_iProbeMarkedNum = m_iProbeTouchedColNum = m_iProbeTouchedRowNum = 0;
}

bool CMIP::probeVar(int j, bool up, int& vbds, int& mod, int& impl) {
    const int n = m_iColNum, m = m_iRowNum;
    double* bd = m_vdProbeBd.data();
    double* act = m_vdProbeRowAct.data();
    int* queue = m_viProbeQueue.data();
    char* inQueue = m_vcProbeInQueue.data();
    unsigned char* marks = m_vcProbeMarks.data();
    probeRestoreCopies();
    m_iProbeQueued = 0;
    int last = m > 0 ? m - 1 : 0;
    vbds = mod = impl = 0;
    const double lo = bd[2 * j], upj = bd[2 * j + 1];
    const bool isFixed = (m_puVarType[j] & VAR_FIXED) || upj - lo < m_dVarTol;
    int literal = 0;
    double d = 0.0;
    bool ok = true;
    if (isFixed) {
        for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e]) {
            const int i = m_piEntryRow[e];
            if (!rowLive(*this, i) || inQueue[i] || !isCtrUsedInProbing(i, act)) continue;
            if (m_bProbeTrack) probeTouchRow(i);
            last = (last + 1) % m;
            queue[last] = i;
            inQueue[i] = 1;
            ++m_iProbeQueued;
        }
    } else {
        d = std::floor((upj - lo) / 4.0 - 0.01);
        if (up) {
            bd[2 * j] = upj - d;
            ok = correctBounds(m, j, true, false, upj - d - lo, 0.0, 0, last, queue, inQueue, act);
        } else {
            bd[2 * j + 1] = lo + d;
            ok = correctBounds(m, j, false, true, 0.0, upj - lo - d, 0, last, queue, inQueue, act);
        }
        if (m_bProbeTrack) m_viProbeTouchedCols[m_iProbeTouchedColNum++] = j;
        if (m_pImpl != nullptr && m_pImpl->binIdxOf(j) >= 0) literal = up ? j + 1 : -(j + 1);
    }
    if (ok && (m_iProbeQueued > 0 || literal != 0)) ok = probe(last, queue, inQueue, bd, act, marks, literal);
    else if (ok) {
        if (!m_bProbeTrack) std::memset(marks, 0, 2 * static_cast<size_t>(n));
        m_iProbeMarkedNum = 0;
    }
    if (!ok) {
        if (isFixed) return false;
        m_bProbeCopyStale = true;
        if (up) {
            setVarUpBound(j, upj - d - 1.0);
            updateRowBds(j, true, d + 1.0, m_vdProbeAct.data());
        } else {
            setVarLoBound(j, lo + d + 1.0);
            updateRowBds(j, false, d + 1.0, m_vdProbeAct.data());
        }
        return false;
    }
    if (!isFixed && (m_puVarType[j] & VAR_BINARY)) {
        mod = tightenCtrs(j, up);
        if (m_pImpl != nullptr) processImplications(j, up, m_pImpl, vbds, impl);
        else processImplications(j, up, vbds, impl);
        // Strengthened rows and their bounds, or new variable-bound rows, changed the global state.
        if (mod > 0 || (m_pImpl == nullptr && vbds > 0)) m_bProbeCopyStale = true;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// What a feasible probe of a binary teaches
// ---------------------------------------------------------------------------------------

// Only a marked column can teach anything: both routines below walk the marked list, sorted into
// column order so that rows and table entries arrive in the order of a walk over all columns.
// A list holding a good part of the columns is rebuilt from the marks by such a walk, which is
// cheaper than sorting it.
const int* CMIP::sortedMarked() {
    int* marked = m_viProbeMarked.data();
    const int count = m_iProbeMarkedNum;
    if (count > std::max(m_iColNum / SCAN_RATIO, SHORT_LIST)) {
        const unsigned char* marks = m_vcProbeMarks.data();
        int q = 0;
        for (int k = 0; k < m_iColNum && q < count; ++k)
            if (marks[2 * k] != 0 || marks[2 * k + 1] != 0) marked[q++] = k;
    } else {
        std::sort(marked, marked + count);
    }
    return marked;
}

void CMIP::processImplications(int j, bool up, int& vbds, int& impl) {
    const unsigned char* marks = m_vcProbeMarks.data();
    const int* marked = sortedMarked();
    for (int t = 0; t < m_iProbeMarkedNum; ++t) {
        const int k = marked[t];
        if (k == j || !colLive(*this, k)) continue;
        const unsigned int vt = m_puVarType[k];
        if ((vt & (VAR_FIXED | VAR_BINARY))) continue;
        const double lo = loBoundOf(k), upk = upBoundOf(k);
        // Rows added below may move the probe scratch of rows, never that of columns.
        const double pLo = m_vdProbeBd[2 * k], pUp = m_vdProbeBd[2 * k + 1];
        if (marks[2 * k] >= 2 && lo > -m_dVarInf && upk - lo < LO_GAIN_FACTOR * (pLo - lo)) {
            addNewLoVarBound(j, k, up);
            ++vbds;
        }
        if (marks[2 * k + 1] >= 2 && upk < m_dVarInf && upk - lo < UP_GAIN_FACTOR * (upk - pUp)) {
            addNewUpVarBound(j, k, up);
            ++vbds;
        }
    }
    impl = 0;
}

void CMIP::processImplications(int j, bool up, CImpl* table, int& vbds, int& impl) {
    const unsigned char* marks = m_vcProbeMarks.data();
    const double* bd = m_vdProbeBd.data();
    const int literal = up ? j + 1 : -(j + 1);
    // Column order also makes the table's writes into the rows of the other literals run forward
    // through its memory. The exclusions between binaries go to the table as one batch; the bits
    // they set are not those that the implied bounds of the other columns set or clear, so the
    // table ends the same as with the calls made column by column.
    const int* marked = sortedMarked();
    int* excluded = m_viProbeDeps.data();
    int excludedNum = 0;
    for (int t = 0; t < m_iProbeMarkedNum; ++t) {
        const int k = marked[t];
        if (k == j || !colLive(*this, k) || (m_puVarType[k] & VAR_FIXED)) continue;
        if (table->binIdxOf(k) >= 0) {
            if (marks[2 * k] != 0) excluded[excludedNum++] = -(k + 1);
            else if (marks[2 * k + 1] != 0) excluded[excludedNum++] = k + 1;
        } else if (k < table->m_iVarNum) {
            if (marks[2 * k] != 0 && table->setVarBound(literal, -(k + 1), bd[2 * k])) ++vbds;
            if (marks[2 * k + 1] != 0 && table->setVarBound(literal, k + 1, bd[2 * k + 1])) ++vbds;
        }
    }
    table->setDeps(literal, excluded, excludedNum);
    impl += excludedNum;
}

namespace {

// The row of a variable-bound implication: x_k + c x_j with one side, by the table of the rows.
struct VarBoundRow {
    double coef;
    double lhs;
    double rhs;
};

} // namespace

void CMIP::addNewLoVarBound(int j, int k, bool up) {
    const double lo = loBoundOf(k), pLo = m_vdProbeBd[2 * k];
    const double delta = pLo - lo;
    const VarBoundRow r = up ? VarBoundRow{-delta, lo, INF} : VarBoundRow{delta, pLo, INF};
    const bool integer = isInt(*this, k);
    unsigned int type = CTR_BIN_PAIR;
    if (!integer) type |= CTR_VAR_BOUND;
    else if (std::fabs(delta - std::floor(delta + 0.5)) < m_dZeroTol) type |= CTR_INT_DATA | CTR_ALL_INT;
    extendVarType(k, VAR_IMPLINT_CAND | VAR_PAIR_LO);
    double val[2] = {1.0, r.coef};
    int col[2] = {k, j};
    const int i = addRow(m_iRowNum, type, r.lhs, r.rhs, 2, val, col, true);
    probeRowsGrown();
    double* act = m_vdProbeAct.data();
    act[2 * i] = lo;
    act[2 * i + 1] = 0.0;
    m_puCtrType[i] &= ~(CTR_MIN_ACT_INF | CTR_MAX_ACT_INF);
    const double upk = upBoundOf(k);
    if (upk < m_dVarInf) act[2 * i + 1] = upk;
    else m_puCtrType[i] |= CTR_MAX_ACT_INF;
    act[2 * i + (r.coef > 0.0 ? 1 : 0)] += r.coef;
}

void CMIP::addNewUpVarBound(int j, int k, bool up) {
    const double upk = upBoundOf(k), pUp = m_vdProbeBd[2 * k + 1];
    const double delta = upk - pUp;
    const VarBoundRow r = up ? VarBoundRow{delta, -INF, upk} : VarBoundRow{-delta, -INF, pUp};
    const bool integer = isInt(*this, k);
    unsigned int type = CTR_BIN_PAIR;
    if (!integer) type |= CTR_VAR_BOUND;
    else if (std::fabs(delta - std::floor(delta + 0.5)) < m_dZeroTol) type |= CTR_INT_DATA | CTR_ALL_INT;
    extendVarType(k, integer ? (VAR_IMPLINT_CAND | VAR_PAIR_UP) : VAR_PAIR_UP);
    double val[2] = {1.0, r.coef};
    int col[2] = {k, j};
    const int i = addRow(m_iRowNum, type, r.lhs, r.rhs, 2, val, col, true);
    probeRowsGrown();
    double* act = m_vdProbeAct.data();
    act[2 * i] = 0.0;
    act[2 * i + 1] = upk;
    m_puCtrType[i] &= ~(CTR_MIN_ACT_INF | CTR_MAX_ACT_INF);
    const double lo = loBoundOf(k);
    if (lo > -m_dVarInf) act[2 * i] = lo;
    else m_puCtrType[i] |= CTR_MIN_ACT_INF;
    act[2 * i + (r.coef > 0.0 ? 1 : 0)] += r.coef;
}

// ---------------------------------------------------------------------------------------
// Coefficient strengthening
// ---------------------------------------------------------------------------------------

int CMIP::tightenCtrs(int j, bool up) {
    const double z = m_dZeroTol, tv = m_dVarTol;
    const double* pact = m_vdProbeRowAct.data();
    double* act = m_vdProbeAct.data();
    const double loJ = loBoundOf(j), upJ = upBoundOf(j);
    int changed = 0;
    // 1. Rows of j.
    for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e]) {
        const int i = m_piEntryRow[e];
        if (!rowLive(*this, i)) continue;
        const unsigned int ct = m_puCtrType[i];
        if (!oneSided(ct) || !isCtrModifyable(i)) continue;
        const bool le = (ct & CTR_HAS_RHS) != 0;
        if (le ? (ct & CTR_MAX_ACT_INF) : (ct & CTR_MIN_ACT_INF)) continue;
        const double slack = le ? m_pdCtrSide[2 * i + 1] - pact[2 * i + 1] : pact[2 * i] - m_pdCtrSide[2 * i];
        if (!(slack > MIN_TIGHTEN_SLACK)) continue;
        const double a = m_pdEntryVal[e];
        double na;
        if (!up) {
            double side = le ? pact[2 * i + 1] : pact[2 * i];
            if (std::fabs(side) < z) side = 0.0;
            if (le) setRHS(i, side);
            else setLHS(i, side);
            na = le ? a - slack : a + slack;
        } else {
            na = le ? a + slack : a - slack;
        }
        addTerm(act, i, a, loJ, upJ, z, -1.0);
        m_pdEntryVal[e] = na;
        addTerm(act, i, na, loJ, upJ, z, 1.0);
        ++changed;
        // Bounds the strengthened row gives the other columns.
        if (le ? (ct & CTR_MIN_ACT_INF) : (ct & CTR_MAX_ACT_INF)) continue;
        const double s = le ? m_pdCtrSide[2 * i + 1] - act[2 * i] : act[2 * i + 1] - m_pdCtrSide[2 * i];
        if (s < 0.0) continue; // the row cannot hold: the reductions after the round report it
        for (int f = m_piRowFirst[i]; f >= 0; f = m_piRowNext[f]) {
            const int k = m_piEntryCol[f];
            if (k == j || !colLive(*this, k) || (m_puVarType[k] & VAR_FIXED)) continue;
            const double b = m_pdEntryVal[f];
            const double lo = loBoundOf(k), upk = upBoundOf(k);
            // Only finite bounds move: an infinite one is not part of the activity sums.
            if (!(lo > -m_dVarInf) || !(upk < m_dVarInf)) continue;
            const bool integer = isInt(*this, k);
            // A <= row bounds x_k from above (b > 0) or below (b < 0); a >= row the other way.
            const bool boundsUp = le ? b > z : b < -z;
            if (!(std::fabs(b) > z)) continue;
            if (boundsUp) {
                double v = le ? lo + s / b : lo - s / b;
                if (integer) v = std::floor(v + tv);
                if (v < upk - tv && v >= lo) {
                    setVarUpBound(k, v);
                    updateRowBds(k, true, upk - upBoundOf(k), act);
                }
            } else {
                double v = le ? upk + s / b : upk - s / b;
                if (integer) v = std::ceil(v - tv);
                if (v > lo + tv && v <= upk) {
                    setVarLoBound(k, v);
                    updateRowBds(k, false, loBoundOf(k) - lo, act);
                }
            }
        }
    }
    // 2. Short rows without j that the probe made slack. Only a row whose probe activity differs
    // from its global one qualifies; while the probes are tracked and step 1 changed nothing, those
    // are among the rows the probe touched, taken in index order as a walk over all rows would
    // (when the probe touched a good part of the rows, the walk over all of them is the cheaper).
    const int* rows = nullptr;
    int rowNum = m_iRowNum;
    if (m_bProbeTrack && changed == 0 && m_iProbeTouchedRowNum <= std::max(m_iRowNum / SCAN_RATIO, SHORT_LIST)) {
        int* touched = m_viProbeTouchedRows.data();
        int* moved = std::partition(touched, touched + m_iProbeTouchedRowNum, [&](int i) {
            return std::fabs(pact[2 * i] - act[2 * i]) > z || std::fabs(pact[2 * i + 1] - act[2 * i + 1]) > z;
        });
        std::sort(touched, moved);
        rows = touched;
        rowNum = static_cast<int>(moved - touched);
    }
    for (int r = 0; r < rowNum; ++r) {
        const int i = rows != nullptr ? rows[r] : r;
        if (!rowLive(*this, i)) continue;
        const unsigned int ct = m_puCtrType[i];
        const int len = m_piRowLen[i];
        if (!oneSided(ct) || !(len < EXTEND_MAX_LEN || (len == EXTEND_MAX_LEN && (ct & CTR_PACKING)))) continue;
        const bool le = (ct & CTR_HAS_RHS) != 0;
        if (le ? (ct & CTR_MAX_ACT_INF) : (ct & CTR_MIN_ACT_INF)) continue;
        const double probeAct = le ? pact[2 * i + 1] : pact[2 * i];
        const double globalAct = le ? act[2 * i + 1] : act[2 * i];
        // A row the probe did not move is as slack without the probe: nothing to learn from it.
        if (std::fabs(probeAct - globalAct) <= z) continue;
        const double slack = le ? m_pdCtrSide[2 * i + 1] - probeAct : probeAct - m_pdCtrSide[2 * i];
        if (!(slack > MIN_EXTEND_SLACK && slack < MAX_EXTEND_SLACK)) continue;
        bool hasJ = false;
        for (int f = m_piRowFirst[i]; f >= 0 && !hasJ; f = m_piRowNext[f]) hasJ = m_piEntryCol[f] == j;
        if (hasJ || !isCtrModifyable(i)) continue;
        double coef;
        if (!up) {
            const double side = std::fabs(probeAct) < z ? 0.0 : probeAct;
            if (le) setRHS(i, side);
            else setLHS(i, side);
            coef = le ? -slack : slack;
        } else {
            coef = le ? slack : -slack;
        }
        addEntry(coef, i, j);
        addTerm(act, i, coef, loJ, upJ, z, 1.0);
        if (m_puCtrType[i] & CTR_BIN_PAIR) m_puCtrType[i] = (m_puCtrType[i] & ~CTR_BIN_PAIR) | CTR_VAR_BOUND;
        ++changed;
    }
    return changed;
}

// ---------------------------------------------------------------------------------------
// Merging binaries
// ---------------------------------------------------------------------------------------

bool CMIP::isMergeAllowed(int j, int k) const {
    if (!isVarDeletable(j) || !isVarDeletable(k)) return false;
    for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e]) {
        const int i = m_piEntryRow[e];
        if (rowLive(*this, i) && !isCtrModifyable(i)) return false;
    }
    return true;
}

bool CMIP::substituteVar(int j, int k, double a, double b) {
    if (!isMergeAllowed(j, k)) return false;
    const double z = m_dZeroTol;
    double* act = m_vdProbeAct.data();
    const double cj = m_pdCost[j];
    m_pdCost[k] += a * cj;
    if (std::fabs(b) > z) addToObjConst(cj, b);
    m_pdCost[j] = 0.0;
    const double loJ = loBoundOf(j), upJ = upBoundOf(j), loK = loBoundOf(k), upK = upBoundOf(k);
    for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e]) {
        const int i = m_piEntryRow[e];
        if (!rowLive(*this, i)) continue;
        const double v = m_pdEntryVal[e];
        addTerm(act, i, v, loJ, upJ, z, -1.0);
        if (std::fabs(b) > z) {
            const unsigned int ct = m_puCtrType[i];
            double lhs = m_pdCtrSide[2 * i], rhs = m_pdCtrSide[2 * i + 1];
            if (ct & CTR_HAS_LHS) {
                lhs -= b * v;
                if (std::fabs(lhs) < z) lhs = 0.0;
            }
            if (ct & CTR_HAS_RHS) {
                rhs -= b * v;
                if (std::fabs(rhs) < z) rhs = 0.0;
            }
            setCtrBounds(i, lhs, rhs);
        }
        m_pdEntryVal[e] = 0.0;
        const double w = a * v;
        int ek = -1;
        for (int f = m_piRowFirst[i]; f >= 0; f = m_piRowNext[f])
            if (m_piEntryCol[f] == k) {
                ek = f;
                break;
            }
        if (ek >= 0) {
            addTerm(act, i, m_pdEntryVal[ek], loK, upK, z, -1.0);
            m_pdEntryVal[ek] += w;
            addTerm(act, i, m_pdEntryVal[ek], loK, upK, z, 1.0);
        } else if (std::fabs(w) > z) {
            addEntry(w, i, k);
            addTerm(act, i, w, loK, upK, z, 1.0);
        }
    }
    int idx = k;
    double coef = a;
    deleteVariable(j, m_piVarHd[j], b, 1, &idx, &coef);
    return true;
}

// ---------------------------------------------------------------------------------------
// The list and the rounds
// ---------------------------------------------------------------------------------------

bool CMIP::probeVars(int round, long long timeLimit, int& probed, int& fixed, int& mod, int& vbds, int& impl) {
    // The probes of the list track what they touch; the first copies everything.
    ProbeTracking tracking(m_bProbeTrack, m_bProbeCopyStale);
    const int k = probed;
    const int* list = m_viProbeList.data();
    const bool talk = !(m_uMsgMask & MSG_SILENT);
    int p = 0, failures = 0;
    fixed = mod = vbds = impl = 0;
    long long lastInfo = MISC::getTimeInMlSec();
    long long windowStart = lastInfo;
    int windowPos = 0;
    // One side of column j, repeated until it holds or j is fixed; false when no value is left.
    auto probeSide = [&](int j, bool up) {
        int v = 0, mo = 0, im = 0;
        // Each failure cuts the probed part off, so the range shrinks until a side holds or j is
        // fixed.
        auto isFixed = [&]() { return (m_puVarType[j] & VAR_FIXED) || upBoundOf(j) - loBoundOf(j) < m_dVarTol; };
        for (;;) {
            if (probeVar(j, up, v, mo, im)) break;
            ++failures;
            if (isFixed()) break;
        }
        if (isFixed()) {
            ++fixed;
            if (!probeVar(j, !up, v, mo, im)) return false;
            // The fixed column's probe becomes the global state.
            std::copy(m_vdProbeRowAct.begin(), m_vdProbeRowAct.begin() + 2 * static_cast<size_t>(m_iRowNum),
                      m_vdProbeAct.begin());
            for (int c = 0; c < m_iColNum; ++c) {
                const double lo = m_vdProbeBd[2 * c], up2 = m_vdProbeBd[2 * c + 1];
                if (lo == loBoundOf(c) && up2 == upBoundOf(c)) continue;
                const bool wasFixed = (m_puVarType[c] & VAR_FIXED) != 0;
                setVarBounds(c, lo, up2);
                if (!wasFixed && (m_puVarType[c] & VAR_FIXED)) ++fixed;
            }
            m_bProbeCopyStale = true;
            return true;
        }
        vbds += v;
        mod += mo;
        impl += im;
        return true;
    };
    for (int q = 0; q < k; ++q) {
        const int j = list[q] / LIST_SHIFT;
        const int flags = list[q] % LIST_SHIFT;
        if (colLive(*this, j) && !(m_puVarType[j] & VAR_FIXED)) {
            if ((flags & LIST_UP) && !probeSide(j, true)) return false;
            if (colLive(*this, j) && (flags & LIST_DOWN) && !(m_puVarType[j] & VAR_FIXED) && !probeSide(j, false))
                return false;
        }
        ++p;
        // A probe may take milliseconds on a large problem: the deadline is read after each one.
        if (deadlinePassed()) break;
        if (p >= CHECK_STEP && p % CHECK_STEP == 0) {
            if (8 * p >= k && fixed == 0 && impl == 0) break;
            const long long now = MISC::getTimeInMlSec();
            if (talk && now - lastInfo > INFO_GAP_MS) {
                MISC::time2str(now - m_lStartTime, m_cpMsgBuf);
                probingInfo(m_cpMsgBuf, round, p, fixed, mod, vbds, impl);
                lastInfo = now;
            }
            const long long secs = (now - windowStart) / MS_PER_SECOND;
            if (5 * fixed < p && secs * (k - windowPos) > static_cast<long long>(p - windowPos) * timeLimit) {
                if (m_iMaxProbePasses >= 2) {
                    m_iMaxProbePasses = 1;
                    windowStart = now;
                    windowPos = p;
                } else if (m_pImpl == nullptr || (fixed == 0 && failures == 0 && impl <= m_iColNum)) {
                    break;
                }
            }
        }
    }
    // Equivalent and complementary binaries, once the whole list was probed.
    if (m_pImpl != nullptr && p == k) {
        CImpl* t = m_pImpl;
        int* deps = m_viProbeDeps.data();
        for (int j = 0; j < m_iColNum; ++j) {
            const int b = t->binIdxOf(j);
            if (b < 0 || !colLive(*this, j) || (m_puVarType[j] & VAR_FIXED)) continue;
            if (t->m_piDepNum[2 * b] == 0 || t->m_piDepNum[2 * b + 1] == 0) continue;
            // Every partner c has a bit in one of j's two rows: list both rows' columns.
            int cnt = t->getAllDeps(2 * b, deps);
            cnt += t->getAllDeps(2 * b + 1, deps + cnt);
            for (int q = 0; q < cnt; ++q) {
                const int c = std::abs(deps[q]) - 1;
                const int bc = t->binIdxOf(c);
                if (c == j || bc < 0 || !colLive(*this, c) || (m_puVarType[c] & VAR_FIXED)) continue;
                if (!colLive(*this, j) || (m_puVarType[j] & VAR_FIXED)) break;
                const int cAt1 = c + 1, cAt0 = -(c + 1), jAt1 = j + 1, jAt0 = -(j + 1);
                if (t->isDep(2 * b, cAt1) && t->isDep(2 * b + 1, cAt1)) {
                    const double up = upBoundOf(c);
                    setVarUpBound(c, 0.0);
                    updateRowBds(c, true, up, m_vdProbeAct.data());
                    ++fixed;
                    continue;
                }
                if (t->isDep(2 * b, cAt0) && t->isDep(2 * b + 1, cAt0)) {
                    const double lo = loBoundOf(c);
                    setVarLoBound(c, 1.0);
                    updateRowBds(c, false, 1.0 - lo, m_vdProbeAct.data());
                    ++fixed;
                    continue;
                }
                if (c <= j || decodePriority(m_puVarType[j]) <= MIN_PRIORITY) continue;
                if ((t->isDep(2 * b, cAt1) && t->isDep(2 * bc, jAt1)) ||
                    (t->isDep(2 * b + 1, cAt0) && t->isDep(2 * bc + 1, jAt0))) {
                    if (substituteVar(c, j, 1.0, 0.0)) ++fixed;
                } else if ((t->isDep(2 * b, cAt0) && t->isDep(2 * bc + 1, jAt1)) ||
                           (t->isDep(2 * b + 1, cAt1) && t->isDep(2 * bc, jAt0))) {
                    if (substituteVar(c, j, -1.0, 1.0)) ++fixed;
                }
            }
        }
    }
    probed = p;
    return true;
}

bool CMIP::probing(long long budget, long long timeLimit) {
    // Probing is part of the solve's time, which counts from the start of the clock: the object's
    // own time limit bounds its budgets, and a round stops at the first probe that ends past the
    // deadline (what was found so far is kept; probing only ever tightens).
    budget = std::min(budget, m_lTimeLimit);
    timeLimit = std::min(timeLimit, m_lTimeLimit);
    m_iFixNum = m_iColNum;
    // Probing reasons from activity bounds against each side on its own; a row whose sides cross
    // would let it (and the search after it) accept points that meet neither.
    if (hasCrossingRow(*this)) {
        freeImpl();
        m_iFixNum = 0;
        return false;
    }
    if (m_pImpl == nullptr) m_pImpl = CImpl::create(m_iColNum, m_iBinVarNum);
    const int savedPasses = m_iMaxProbePasses;
    const bool talk = !(m_uMsgMask & MSG_SILENT);
    if (talk) probingInfo(m_cpMsgBuf, 0, 0, 0, 0, 0, 0);
    int round = 1, removed = 1;
    bool result = true;
    bool wholeList = true;
    for (bool outer = true; outer;) {
        int b0 = m_iBinVarNum;
        if (m_pImpl != nullptr &&
            !m_pImpl->reset(m_iColNum, m_iBinVarNum, VAR_BINARY, m_puVarType, m_pdVarBd))
            freeImpl();
        for (;;) {
            probeInit(m_pImpl);
            int k = selectVarsForProbing(round, m_viProbeList.data());
            if (k == 0) {
                // Nothing to probe: the table, if any, holds what earlier rounds found.
                outer = false;
                if (m_pImpl != nullptr && (m_iBinVarNum == 0 || !wholeList)) freeImpl();
                else if (m_pImpl != nullptr) m_pImpl->extendDeps(m_viProbeDeps.data());
                break;
            }
            if (m_iEntryNum > MANY_ENTRIES)
                m_iMaxProbePasses = m_iEntryNum <= VERY_MANY_ENTRIES ? m_iMaxProbePasses / 2 : 1;
            int probed = k, fixed = 0, mod = 0, vbds = 0, impl = 0;
            if (!probeVars(round, timeLimit, probed, fixed, mod, vbds, impl)) {
                freeImpl();
                result = false;
                outer = false;
                break;
            }
            wholeList = probed == k;
            const int colsBefore = m_iColNum;
            if (fixed + mod + (m_pImpl == nullptr ? vbds : 0) != 0) {
                if (!compressMatrix(0, 0, true, true)) {
                    freeImpl();
                    result = false;
                    outer = false;
                    break;
                }
                implAfterCompression();
                const int colsMid = m_iColNum;
                const int r = basicPreprocess(false);
                if (r < 0) {
                    freeImpl();
                    result = false;
                    outer = false;
                    break;
                }
                // The reductions renumber the columns only when they remove some; the table is
                // then stale and reset before it is read again (or dropped below).
                if (m_iColNum != colsMid && m_pImpl != nullptr) b0 = -1;
                classify(false);
                mod += r;
                removed = colsBefore - m_iColNum;
            } else {
                removed = 0;
            }
            const long long now = MISC::getTimeInMlSec();
            if (talk) {
                MISC::time2str(now - m_lStartTime, m_cpMsgBuf);
                probingInfo(m_cpMsgBuf, round, probed, removed, mod, vbds, impl);
            }
            // Past the deadline no further round begins; the table of a list probed in part is
            // dropped, as when the budget ends probing.
            if (deadlinePassed()) {
                freeImpl();
                outer = false;
                break;
            }
            const long long T = (now - m_lStartTime) / MS_PER_SECOND;
            if (T > budget / 2 && 100LL * removed < colsBefore && (3 * T > 2 * budget || impl == 0)) {
                freeImpl();
                outer = false;
                break;
            }
            if (m_pImpl == nullptr) {
                if (removed == 0) {
                    outer = false;
                    break;
                }
                ++round;
                continue;
            }
            // With a table: the outer round decides.
            ++round;
            if (m_iBinVarNum > b0 || b0 < 0) {
                removed = 1;
                break; // reset for the new numbering or the new binaries
            }
            if (removed == 0) {
                if (m_iBinVarNum == 0 || !wholeList) freeImpl();
                else m_pImpl->extendDeps(m_viProbeDeps.data());
                outer = false;
            }
            break;
        }
    }
    for (int i = 0; i < m_iRowNum; ++i) m_puCtrType[i] &= ~(CTR_MIN_ACT_INF | CTR_MAX_ACT_INF);
    if (talk) {
        char line[END_LINE_LEN + 1];
        std::memset(line, '=', END_LINE_LEN);
        line[END_LINE_LEN] = '\0';
        infoMessage(line, 0);
    }
    m_iFixNum -= m_iColNum;
    m_iMaxProbePasses = savedPasses;
    return result;
}
