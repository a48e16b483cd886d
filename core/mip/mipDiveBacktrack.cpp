// Repairs of a dive step: after the dual simplex found the LP of a step infeasible, or stopped it
// at the cut-off, flip one or two binaries that the dive fixed back to their other value, chosen
// by how much a flip moves the infeasible line back (from the pivot row the dual simplex left in
// m_pdUd) or how much objective it gives back, and by how few rows the flip would violate.
//
// Work arrays: m_pdLineWork[0..n) holds the flip counts of the dive (as doubles); the pair
// candidates of DIVE_backTrace go into m_piAuxBuf (columns) and m_pdAuxBuf (weights, by column).
// m_pdUd and m_pdDual are only read. Nothing is left marked.
#include <cmath>

#include "Sort.h"
#include "cmip.h"
#include "workViews.h"

namespace {

// A binary column counts as fixed at 0 when its lower bound lies below this.
constexpr double BINARY_MID = 0.5;
// A fixed binary whose basic value has moved this far across is re-fixed at the other value.
constexpr double CROSSED_HIGH = 0.99;
constexpr double CROSSED_LOW = 0.01;
// Flip counts: a column flipped more often than the best count found so far is not looked at;
// the best count starts here.
constexpr double START_FLIP_LIMIT = 4.0;
// Starting violation counts of the preference rule in the two repairs.
constexpr int START_COUNT_BACKTRACE = 10000000;
constexpr int START_COUNT_OBJECTIVE = 1000000;
// Constants of the preference rule between candidates with equal flip counts.
constexpr int COUNT_SLACK = 1;
constexpr double SUM_GROWTH = 1.5;
constexpr double SUM_PAD = 0.001;
constexpr double SUM_CLEARLY_LESS = 0.75;
constexpr double SUM_LESS = 0.99;
// Number of columns flipped together by a pair repair.
constexpr int PAIR = 2;

// The best candidate so far under the preference rule.
struct Preference {
    int best = -1;
    double flips = START_FLIP_LIMIT;
    int count;
    double sum = CLP::INF;
    bool done = false;

    explicit Preference(int startCount) : count(startCount) {}

    // Offers column j with flip count f, violation count k and violation sum s.
    void offer(int j, double f, int k, double s) {
        if (k == 0) {
            best = j;
            flips = f;
            count = 0;
            sum = 0.0;
            done = true;
            return;
        }
        bool take = f < flips;
        if (!take && f == flips && k - count <= COUNT_SLACK && s < SUM_GROWTH * sum + SUM_PAD)
            take = k < count || s + SUM_PAD < SUM_CLEARLY_LESS * sum || (k == count && s + SUM_PAD < SUM_LESS * sum);
        if (take) {
            best = j;
            flips = f;
            count = k;
            sum = s;
        }
    }
};

// Estimates of flipping fixed binary j: its reduced cost rho and the rate alpha at which the line
// of a row certificate (row r, or -1 for a column certificate) moves per unit of j (flipRates);
// the violation count and sum of j's rows after the flip (step s: +1 up, -1 down; flipViolations).
// The two passes are apart because most columns fail the tests on rho and alpha, and only those
// that pass compete by their violations.
struct FlipRates {
    double rho = 0.0;
    double alpha = 0.0;
};

struct FlipViolations {
    int count = 0;
    double sum = 0.0;
};

FlipRates flipRates(const CMIP& mip, int j, int certRow) {
    FlipRates est;
    est.rho = mip.m_pdCost[j];
    for (int t = mip.m_piColFirst[j]; t >= 0; t = mip.m_piColNext[t]) {
        const int i = mip.m_piEntryRow[t];
        const double a = mip.m_pdEntryVal[t];
        const int st = mip.m_piRowState[i];
        if (st < CLP::SHIFT) {
            const int q = CLP::tightPosOf(st);
            est.rho -= mip.m_pdDual[q] * a;
            est.alpha -= mip.m_pdUd[q] * a;
        }
        if (i == certRow) est.alpha += a;
    }
    return est;
}

FlipViolations flipViolations(const CMIP& mip, int j, double s) {
    FlipViolations est;
    const double* side = mip.m_pdCtrSide;
    const double tol = mip.m_dCtrTol;
    for (int t = mip.m_piColFirst[j]; t >= 0; t = mip.m_piColNext[t]) {
        const int i = mip.m_piEntryRow[t];
        const double a = mip.m_pdEntryVal[t];
        const int st = mip.m_piRowState[i];
        const double activity = st < CLP::SHIFT ? mip.getTightSide(i) : mip.m_pdBasicVal[st - CLP::SHIFT];
        const double now = activity + s * a;
        const unsigned int type = mip.m_puCtrType[i];
        if ((type & CLP::CTR_HAS_RHS) && now > side[2 * i + 1] + tol) {
            ++est.count;
            est.sum += now - side[2 * i + 1];
        } else if ((type & CLP::CTR_HAS_LHS) && now < side[2 * i] - tol) {
            ++est.count;
            est.sum += side[2 * i] - now;
        }
    }
    return est;
}

// Whether held column j is a fixed binary the repairs may flip: its other value must lie in the
// column's range in the whole search, that of the root (m_pdRootBd) or, before the root's bounds
// are kept (the root itself), the range the dive started from (m_vdDiveBounds). A column that
// preprocessing or the root fixed keeps its value: a point beyond its range breaks the rows that
// preprocessing removed on the strength of it.
bool flippable(const CMIP& mip, int j) {
    const unsigned int both = CMIP::VAR_BINARY | CLP::VAR_FIXED;
    if ((mip.m_puVarType[j] & both) != both) return false;
    const double* range = mip.m_pdRootBd;
    if (range == nullptr) {
        if (mip.m_vdDiveBounds.size() < 2 * static_cast<size_t>(j) + 2) return false;
        range = mip.m_vdDiveBounds.data();
    }
    return range[2 * j] < BINARY_MID && range[2 * j + 1] > BINARY_MID;
}

// Flips fixed binary j to its other value, moving the sums of the held columns with it.
void flip(CMIP& mip, int j) {
    if (mip.m_pdVarBd[2 * j] < BINARY_MID) {
        mip.incColumnSum(j, 1.0);
        mip.setVarBounds(j, 1.0, 1.0);
    } else {
        mip.incColumnSum(j, -1.0);
        mip.setVarBounds(j, 0.0, 0.0);
    }
    mip.m_pdLineWork[j] += 1.0;
}

// Values and objective after the flips of one repair.
void afterFlips(CMIP& mip) {
    mip.computeX(nullptr, -1);
    mip.m_dObjVal = mip.computeObjValue(false);
}

} // namespace

bool CMIP::DIVE_backTrace(double room) {
    const int k = m_iBasisSize, n = m_iColNum;
    // 1. Fixed binaries in the partition whose value has moved across are fixed at that value.
    for (int p = 0; p < k; ++p) {
        const int j = m_piBasicCol[p];
        if (!flippable(*this, j) || m_piColState[j] < SHIFT) continue;
        const double v = m_pdBasicVal[p];
        if (m_pdVarBd[2 * j] < BINARY_MID) {
            if (v > CROSSED_HIGH) setVarBounds(j, 1.0, 1.0);
        } else if (v < CROSSED_LOW) {
            setVarBounds(j, 0.0, 0.0);
        }
    }

    // 2. The infeasible line and how far it lies beyond its side or bound.
    int line = 0;
    bool above = false;
    if (!decodeInfeasibleLine(line, above)) return false;
    int certRow = -1;
    double d;
    if (line < 0) {
        const int j = ~line;
        const double v = getVarValue(j);
        const double lo = m_pdVarBd[2 * j], up = m_pdVarBd[2 * j + 1];
        d = above ? v - up : lo - v;
        if (flippable(*this, j) && d > CROSSED_HIGH) {
            if (!above && lo > BINARY_MID) {
                setVarBounds(j, 0.0, 0.0);
                d -= 1.0;
            } else if (above && up < BINARY_MID) {
                setVarBounds(j, 1.0, 1.0);
                d -= 1.0;
            }
        }
        d -= m_dVarTol;
        if (d < 0.0) return true;
    } else {
        certRow = line - 1;
        const int st = m_piRowState[certRow];
        const double act = st >= SHIFT ? m_pdBasicVal[st - SHIFT] : getTightSide(certRow);
        d = (above ? act - m_pdCtrSide[2 * certRow + 1] : m_pdCtrSide[2 * certRow] - act) - m_dCtrTol;
    }

    // 3. Nothing is held outside the partition: nothing to flip.
    if (k >= n) return false;

    // 4. Single candidates that repair the line alone, else pairs.
    Preference pref(START_COUNT_BACKTRACE);
    const zorva::WorkBorrow pairsHeld("m_piAuxBuf", m_piAuxBuf, n - k, "CMIP::DIVE_backTrace");
    const zorva::WorkBorrow weightsHeld("m_pdAuxBuf", m_pdAuxBuf, n, "CMIP::DIVE_backTrace");
    int* pairCol = m_piAuxBuf;
    double* weight = m_pdAuxBuf;
    int pairs = 0;
    double weightSum = 0.0;
    for (int p = k; p < n && !pref.done; ++p) {
        const int j = m_piBasicCol[p];
        if (!flippable(*this, j) || m_pdLineWork[j] > pref.flips) continue;
        const bool up = m_pdVarBd[2 * j] < BINARY_MID;
        const FlipRates est = flipRates(*this, j, certRow);
        const double a = est.alpha;
        const bool helps = above ? (up ? a < 0.0 : a >= 0.0) : (up ? a > 0.0 : a <= 0.0);
        const double loss = up ? -est.rho : est.rho;
        if (!helps || !(loss < room)) continue;
        const double gain = std::fabs(a);
        if (d < gain) {
            const FlipViolations v = flipViolations(*this, j, up ? 1.0 : -1.0);
            pref.offer(j, m_pdLineWork[j], v.count, v.sum);
        } else if (pref.best < 0 && PAIR * gain > d && PAIR * loss < room) {
            pairCol[pairs++] = j;
            weight[j] = gain;
            weightSum += gain;
        }
    }

    // 5. Flip the single candidate, or the two pair candidates of largest weight.
    if (pref.best >= 0) {
        flip(*this, pref.best);
        afterFlips(*this);
        return true;
    }
    if (pairs < PAIR || weightSum <= d) return false;
    SORT::maxK(PAIR, pairs, pairCol, weight);
    if (weight[pairCol[0]] + weight[pairCol[1]] <= d) return false;
    flip(*this, pairCol[0]);
    flip(*this, pairCol[1]);
    afterFlips(*this);
    return true;
}

bool CMIP::DIVE_worthObjBackTrace(double need) {
    const int k = m_iBasisSize, n = m_iColNum;
    Preference pref(START_COUNT_OBJECTIVE);
    for (int p = k; p < n && !pref.done; ++p) {
        const int j = m_piBasicCol[p];
        if (!flippable(*this, j) || m_pdLineWork[j] > pref.flips) continue;
        const double s = m_pdVarBd[2 * j] < BINARY_MID ? 1.0 : -1.0;
        const FlipRates est = flipRates(*this, j, -1);
        if (!(s * est.rho > need)) continue;
        if (m_piColFirst[j] < 0) {
            pref.best = j;
            break;
        }
        const FlipViolations v = flipViolations(*this, j, s);
        pref.offer(j, m_pdLineWork[j], v.count, v.sum);
    }
    if (pref.best < 0) return false;
    flip(*this, pref.best);
    afterFlips(*this);
    return true;
}
