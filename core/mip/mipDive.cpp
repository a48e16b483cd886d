// Diving: from the LP solution of a child, fix a share of the fractional integer columns at a time,
// re-solve with the dual simplex, repair infeasible or too poor steps by flipping fixed binaries
// back (mipDiveBacktrack.cpp), round off special ordered sets once the integer columns are
// integral (mipRoundSOS.cpp), and offer the integral end point as a record.
//
// Work arrays (all of this object; each search thread dives in its own object):
//   m_pdLineWork[0..n)   flip count of each column (how often a backtrack flipped it), as doubles
//   m_pdUb[0..m)         row activities at the current point, updated as columns are fixed
//   m_piAuxBuf           candidates of a step: the front list from index 0 up, the back list from
//                        the last index down; then the SOS rows chosen for a round-off
//   m_pdAuxBuf[0..n)     score of each candidate, by column; then the scores of the SOS rows
//   m_pdUd               the integral point by column, handed to the record (user units)
// The simplex methods use m_piAuxBuf, m_pdAuxBuf and m_pdUb themselves, so the lists above live
// only within one step. Nothing is left marked. A dive without root bounds on a problem with SOS
// rows keeps the bounds of its child in m_vdDiveBounds and puts them back at its end: not in
// m_pdColWork, where the re-solves save the costs whenever they shift them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Sort.h"
#include "cmip.h"
#include "misc.h"

namespace {

// Heights up to this get the thorough parameters (more steps, more iterations, more backtracks).
constexpr int SHALLOW_HEIGHT = 6;
// Least dual simplex iteration limit of a re-solve (the limit is min(columns, rows) or this).
constexpr int ITS_FLOOR_SHALLOW = 2000;
constexpr int ITS_FLOOR_DEEP = 500;
// Steps after which a dive ends without a record.
constexpr int STEPS_SHALLOW = 50;
constexpr int STEPS_DEEP = 20;
// Backtracks allowed per re-solve.
constexpr int BACKTRACKS_SHALLOW_RECORD = 20;
constexpr int BACKTRACKS_SHALLOW_NO_RECORD = 40;
constexpr int BACKTRACKS_DEEP = 10;
constexpr int BACKTRACKS_DEEP_SLOW = 3;
constexpr int BACKTRACKS_CHEAP = 2;
// Selection modes: how many candidates a step fixes (a quarter plus one, a half plus one, all).
constexpr int MODE_ALL = 0;
constexpr int MODE_HALF = 1;
constexpr int MODE_QUARTER = 2;
// In the quarter mode every this many steps the dive moves on to the half mode.
constexpr int MODE_SWITCH_PERIOD = 16;
// The time budget is tested from this step on.
constexpr int FIRST_TIMED_STEP = 3;
// Percent of the SOS candidate rows rounded off in one step.
constexpr int SOS_ROUNDOFF_PERCENT = 10;
// A candidate this close to an integer is rounded to the nearest side.
constexpr double NEAR_SIDE = 0.33;
constexpr double HALF = 0.5;
// Violation totals within this count as equal when the rounding direction is chosen.
constexpr double TIE_AMOUNT = 0.01;
// Weight of a column's entry count (per row) in its score, and the penalty of a lock bit.
constexpr double LENGTH_WEIGHT = 0.01;
constexpr double LOCK_PENALTY = 1.0;
// Largest exponent of the range factor of a general integer column's score.
constexpr int MAX_RANGE_EXP = 5;
// Simplex arguments of the re-solves: no perturbation in practice. The iteration limit of the
// dual method and the time limit of both are set per dive.
constexpr int DUAL_PRTB_FREQ = 1000000;
constexpr int PRTB_PCT = 100;
constexpr double PRIMAL_OBJ_BOUND = 1e15;
constexpr int PRIMAL_MAX_ITS = 1000000000;
constexpr int PRIMAL_PRTB_FREQ = 1000000000;

// Restores what a dive changed for its duration on every way out: the dive count grows, and the
// column bounds saved at the start go back.
class DiveEnd {
public:
    DiveEnd(CMIP& mip, bool saved) : m_rMip(mip), m_bSaved(saved) {}
    ~DiveEnd() {
        ++m_rMip.m_iDiveNum;
        if (m_bSaved) m_rMip.restoreDiveBounds();
    }
    DiveEnd(const DiveEnd&) = delete;
    DiveEnd& operator=(const DiveEnd&) = delete;

private:
    CMIP& m_rMip;
    bool m_bSaved;
};

// Whether some row of column j is violated at the activities act.
bool columnRowViolated(const CMIP& mip, int j, const double* act) {
    const double* side = mip.m_pdCtrSide;
    const double tol = mip.m_dCtrTol;
    for (int t = mip.m_piColFirst[j]; t >= 0; t = mip.m_piColNext[t]) {
        const int i = mip.m_piEntryRow[t];
        if (act[i] < side[2 * i] - tol || act[i] > side[2 * i + 1] + tol) return true;
    }
    return false;
}

// Collects the candidates of a step into mip.m_piAuxBuf (front list first; the back list only when
// the front list is empty) with their scores in mip.m_pdAuxBuf by column; returns their number.
int collectCandidates(CMIP& mip) {
    int* list = mip.m_piAuxBuf;
    double* score = mip.m_pdAuxBuf;
    const int top = mip.m_iAuxBufLen - 1;
    const double rows = mip.m_iRowNum > 0 ? mip.m_iRowNum : 1;
    const bool anyInteger = mip.m_pdRootBd != nullptr;
    int front = 0, back = 0;
    for (int p = 0; p < mip.m_iBasisSize; ++p) {
        const int j = mip.m_piBasicCol[p];
        const unsigned int type = mip.m_puVarType[j];
        if (!(type & CLP::VAR_INTEGER) || (type & CLP::VAR_FIXED)) continue;
        const double x = mip.m_pdBasicVal[p];
        if (std::fabs(x - std::floor(x + HALF)) <= mip.m_dIntTol) continue;
        const bool branches = mip.isVarUsedForBranching(j);
        if (!branches && !anyInteger) continue;
        const double phi = x - std::floor(x);
        double s = std::min(phi, 1.0 - phi) - LENGTH_WEIGHT * mip.m_piColLen[j] / rows;
        if (type & (CMIP::VAR_NO_UP_LOCK | CMIP::VAR_NO_DOWN_LOCK)) s += LOCK_PENALTY;
        if (type & CMIP::VAR_BINARY) {
            score[j] = s;
            if (branches) list[front++] = j;
            else list[top - back++] = j;
        } else {
            int e = 0;
            std::frexp(mip.upBoundOf(j) - mip.loBoundOf(j), &e);
            score[j] = std::ldexp(s, std::min(e, MAX_RANGE_EXP));
            list[top - back++] = j;
        }
    }
    if (front > 0) return front;
    // The back list moves to the front in the order it was found.
    for (int q = 0; q < back; ++q) list[q] = list[top - q];
    return back;
}

// Fixes candidate j at value x (fraction phi) down or up, or skips it; returns whether it fixed.
bool fixCandidate(CMIP& mip, int j, double x, int mode, double* act) {
    const double phi = x - std::floor(x);
    const unsigned int type = mip.m_puVarType[j];
    const bool lock = (type & (CMIP::VAR_NO_UP_LOCK | CMIP::VAR_NO_DOWN_LOCK)) != 0;
    bool down;
    if (lock || phi < NEAR_SIDE || 1.0 - phi < NEAR_SIDE) {
        if (mode != MODE_ALL && columnRowViolated(mip, j, act)) return false;
        down = !(phi > HALF);
    } else {
        if (columnRowViolated(mip, j, act)) return false;
        if (mip.m_piColFirst[j] < 0) {
            down = phi < HALF;
        } else {
            const double* side = mip.m_pdCtrSide;
            const double tol = mip.m_dCtrTol;
            int upCount = 0, downCount = 0;
            double upSum = 0.0, downSum = 0.0;
            for (int t = mip.m_piColFirst[j]; t >= 0; t = mip.m_piColNext[t]) {
                const int i = mip.m_piEntryRow[t];
                const double a = mip.m_pdEntryVal[t];
                const double lo = side[2 * i], up = side[2 * i + 1];
                const double su = act[i] + a * (1.0 - phi), sd = act[i] - a * phi;
                if (su > up + tol) {
                    ++upCount;
                    upSum += su - up;
                } else if (su < lo - tol) {
                    ++upCount;
                    upSum += lo - su;
                }
                if (sd > up + tol) {
                    ++downCount;
                    downSum += sd - up;
                } else if (sd < lo - tol) {
                    ++downCount;
                    downSum += lo - sd;
                }
            }
            if (downCount < upCount) down = true;
            else if (downCount == upCount) down = std::fabs(downSum - upSum) <= TIE_AMOUNT ? phi < HALF : upSum > downSum;
            else down = false;
        }
    }
    const double f = std::floor(x);
    double move;
    if (down) {
        mip.narrowUpBound(j, f);
        move = -phi;
    } else {
        mip.narrowLoBound(j, f + 1.0);
        move = 1.0 - phi;
    }
    for (int t = mip.m_piColFirst[j]; t >= 0; t = mip.m_piColNext[t]) act[mip.m_piEntryRow[t]] += mip.m_pdEntryVal[t] * move;
    return true;
}

// Fixes the k candidates of the step in mip.m_piAuxBuf by the selection mode.
void fixCandidates(CMIP& mip, int k, int mode, double* act) {
    int* list = mip.m_piAuxBuf;
    int allowed = k;
    if (mode != MODE_ALL && k > 1) {
        SORT::incSortDouble(k, list, mip.m_pdAuxBuf);
        allowed = (k >> mode) + 1;
    }
    int fixed = 0;
    for (int q = 0; q < k && fixed < allowed; ++q) {
        const int j = list[q];
        if (fixCandidate(mip, j, mip.getVarValue(j), mode, act)) ++fixed;
    }
}

// Repairs of a dive step whose dual re-solve stopped: an infeasible LP by flipping fixed binaries
// that move the infeasible line back (while the objective keeps room above the cut-off), an LP
// that reached the cut-off by flipping a binary that gains enough objective. At most `budget`
// repairs per pass of the dual method.
class DiveRepair : public CMIP::CDualStopRepair {
public:
    DiveRepair(CMIP& mip, double cutoff, int budget) : m_rMip(mip), m_dCutoff(cutoff), m_iBudget(budget) {}
    void passStarted() override { m_iLeft = m_iBudget; }
    bool repair(int status) override {
        if (m_iLeft - 1 < 0) return false;
        bool flipped = false;
        if (status == CLP::STATUS_INFEASIBLE) {
            const double room = m_rMip.m_dObjVal - m_dCutoff;
            flipped = room > -m_rMip.m_dCtrTol && m_rMip.DIVE_backTrace(room);
        } else {
            flipped = m_rMip.DIVE_worthObjBackTrace(m_dCutoff - m_rMip.m_dObjVal);
        }
        if (flipped) --m_iLeft;
        return flipped;
    }

private:
    CMIP& m_rMip;
    double m_dCutoff;
    int m_iBudget;
    int m_iLeft = 0;
};

// Re-solves the LP after a step (nodeSimplex with the dive's limits and repairs); true when the
// step is solved, false when the dive ends (any other result, or a simplex exception).
bool resolveStep(CMIP& mip, double cutoff, int maxIts, long long budget, int backtracks) {
    CMIP::structNodeSimplexRun run;
    run.dualMaxIts = maxIts;
    run.primalMaxIts = PRIMAL_MAX_ITS;
    run.timeLimit = budget / 2;
    run.dualPrtbFreq = DUAL_PRTB_FREQ;
    run.primalPrtbFreq = PRIMAL_PRTB_FREQ;
    run.prtbPct = PRTB_PCT;
    run.primalBound = PRIMAL_OBJ_BOUND;
    run.endOnLostBasis = true;
    DiveRepair repair(mip, cutoff, backtracks);
    mip.m_bPrimeFeasible = false;
    try {
        return mip.nodeSimplex(cutoff, run, &repair) == CLP::STATUS_OPTIMAL;
    } catch (CException* e) {
        delete e;
    }
    return false;
}

} // namespace

void CMIP::saveDiveBounds() {
    const size_t need = 2 * static_cast<size_t>(m_iColNum);
    if (m_vdDiveBounds.size() < need) m_vdDiveBounds.resize(need);
    double* saved = m_vdDiveBounds.data();
    for (int j = 0; j < m_iColNum; ++j) {
        saved[2 * j] = loBoundOf(j);
        saved[2 * j + 1] = upBoundOf(j);
    }
}

void CMIP::restoreDiveBounds() {
    const double* saved = m_vdDiveBounds.data();
    const int n = std::min(m_iColNum, static_cast<int>(m_vdDiveBounds.size() / 2));
    for (int j = 0; j < n; ++j) {
        const double lo = saved[2 * j], up = saved[2 * j + 1];
        if (loBoundOf(j) != lo || upBoundOf(j) != up) setVarBounds(j, lo, up);
    }
}

int CMIP::DIVE_fixVars() {
    double* flips = m_pdLineWork;
    int count = 0;
    for (int j = 0; j < m_iColNum; ++j) {
        const unsigned int type = m_puVarType[j];
        if (!(type & VAR_INTEGER)) continue;
        if (type & VAR_FIXED) {
            flips[j] = 1.0;
            ++count;
        } else if (isVarUsedForBranching(j) && m_piColState[j] < SHIFT) {
            const double v = getHeldBound(j);
            setVarBounds(j, v, v);
            ++count;
        }
    }
    return count;
}

bool CMIP::dive(long long budget) {
    ++m_iHeurRunNum[HEUR_DIVE];
    const long long t0 = MISC::getTimeInMlSec();
    const int n = m_iColNum;
    const bool hasRecord = m_dRecordVal > 1 - INF;
    const double cutoff = hasRecord ? m_dRecordVal + m_dObjDelta : m_dRecordVal;

    const bool saveBounds = m_pdRootBd == nullptr && (m_iSOS1List >= 0 || m_iSOS2List >= 0);
    // Before the root's bounds are kept, the bounds the dive starts from are the range of each
    // column in the whole search, which the repairs of a step stay within (mipDiveBacktrack.cpp).
    if (m_pdRootBd == nullptr) saveDiveBounds();
    // The node data of the child, for its restoring at a record (see m_viDiveNodeWords).
    const bool restoreWords = m_pdRootBd == nullptr;
    if (restoreWords) {
        const size_t need = static_cast<size_t>(nodeDataCapacity());
        if (m_viDiveNodeWords.size() < need) m_viDiveNodeWords.resize(need);
        storeNodeData(m_viDiveNodeWords.data());
    }
    DiveEnd end(*this, saveBounds);

    for (int j = 0; j < n; ++j) m_pdLineWork[j] = 0.0;
    DIVE_fixVars();
    if (m_iObjBranchVar >= SHIFT && m_iObjBranchVar - SHIFT < n) m_pdLineWork[m_iObjBranchVar - SHIFT] = 1.0;

    const bool shallow = m_iCurNodeHeight <= SHALLOW_HEIGHT;
    const bool fewTimeouts = 2 * m_iDiveTimeoutNum < m_iDiveNum;
    const int maxIts = std::max(std::min(n, m_iRowNum), shallow ? ITS_FLOOR_SHALLOW : ITS_FLOOR_DEEP);
    int stepLimit = shallow ? STEPS_SHALLOW : STEPS_DEEP;
    int backtracks;
    int mode;
    if (shallow) {
        backtracks = hasRecord ? BACKTRACKS_SHALLOW_RECORD : BACKTRACKS_SHALLOW_NO_RECORD;
        mode = MODE_QUARTER;
    } else {
        backtracks = fewTimeouts ? BACKTRACKS_DEEP : BACKTRACKS_DEEP_SLOW;
        mode = fewTimeouts ? MODE_QUARTER : MODE_HALF;
    }

    for (int step = 1;; ++step) {
        double* act = m_pdUb;
        getRowActivities(act);
        const int k = collectCandidates(*this);
        if (k > 0) {
            fixCandidates(*this, k, mode, act);
        } else {
            int chosen = 0;
            if (m_iSOS1List >= 0) chosen = getSOS1toRoundOff(SOS_ROUNDOFF_PERCENT, m_piAuxBuf, m_pdAuxBuf);
            if (chosen == 0 && m_iSOS2List >= 0) chosen = getSOS2toRoundOff(SOS_ROUNDOFF_PERCENT, m_piAuxBuf, m_pdAuxBuf);
            if (chosen > 0) {
                const bool sos1 = (m_puCtrType[m_piAuxBuf[0]] & CTR_SOS1) != 0;
                int bounded = 0;
                for (int q = 0; q < chosen; ++q) {
                    const int r = sos1 ? SOS1_roundOff(m_piAuxBuf[q]) : SOS2_roundOff(m_piAuxBuf[q]);
                    if (r == SOS_ROUNDOFF_FAILED) return false;
                    bounded += r;
                }
                // A round-off that bounds nothing would repeat itself step after step.
                if (bounded == 0) return false;
                // Held columns may have lost the bound they sat at: the sums and values follow.
                computeBasicColumnSum();
                computeX(nullptr, -1);
                m_dObjVal = computeObjValue(false);
                ++stepLimit;
            } else {
                // The point is polished before it is offered (polishLpPoint); one that became
                // fractional is dived on, one that is no longer better ends the dive.
                if (!polishLpPoint(cutoff)) return false;
                if (m_iFracVarNum > 0) continue;
                if (!(m_dObjVal > cutoff)) return false;
                // A point integral only within the tolerance may break a row once rounded: when no
                // column that may branch moves that row, the integers are settled at their rounded
                // values and the rest is solved again.
                double breakValue = 0.0;
                const int breaking = getRoundingBreakColumn(breakValue);
                if (breaking == ROUNDING_BREAKS_ROW) {
                    if (settleRoundedIntegers(cutoff) != SETTLED || !(m_dObjVal > cutoff)) return false;
                } else if (breaking != ROUNDING_HOLDS) {
                    return false;
                }
                const int len = getLpSolution(m_pdBasicVal, m_pdUd);
                if (!isSOSFeasible(m_pdUd)) return false;
                if (!isFeasible(len, m_pdUd, m_piVarHd)) return false;
                const int rows = m_iRowNum;
                if (separate(len, m_pdUd, m_piVarHd, false) || m_iRowNum != rows) return false;
                if (restoreWords) restoreNodeData(m_viDiveNodeWords.data());
                const double before = m_dRecordVal;
                const double value = m_dObjVal;
                _changeRecord(value, len, m_pdUd, m_piVarHd);
                const bool improved = value > before && m_dRecordVal == value;
                if (improved) ++m_iHeurRecordNum[HEUR_DIVE];
                return improved;
            }
        }

        if (!resolveStep(*this, cutoff, maxIts, budget, backtracks)) return false;

        if (mode != MODE_ALL && step >= FIRST_TIMED_STEP) {
            if (MISC::getTimeInMlSec() - t0 < budget) {
                if (mode == MODE_QUARTER && step % MODE_SWITCH_PERIOD == 0) mode = MODE_HALF;
            } else {
                ++m_iDiveTimeoutNum;
                backtracks = std::min(backtracks, BACKTRACKS_CHEAP);
                mode = MODE_ALL;
            }
        }
        if (step >= stepLimit) return false;
    }
}
