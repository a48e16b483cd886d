// The primal simplex method of CLP: pricing of the tight lines by their duals, the two-pass
// ratio test over the basic lines with bound flips, the pivot check, primal steepest-edge
// weights, relaxation of bounds that numerical drift has violated and bound perturbation
// against primal degeneracy.
//
// Work arrays: m_pdUb holds the entering direction (value positions 0..m+e-1; also the scratch
// of computeColumnNorm over 0..k-1), m_pdUd the pivot row of the leaving line (tight
// positions), m_pdAuxBuf the weight update vector (tight positions), m_piAuxBuf the candidate
// list of the ratio test (at most m+e ints), m_pdAuxRowBuf two doubles per row during the
// weight update. Nothing is left cleared.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "lp.h"
#include "lu.h"
#include "misc.h"
#include "stallGuard.h"
#include "workViews.h"

namespace {

const double WEIGHT_FLOOR = 1e-6;     // smallest steepest-edge weight kept after an update
// Weight of a tight line not computed yet: pricing computes it when the line is a candidate,
// and the updates leave it alone (every computed weight is at least WEIGHT_FLOOR).
const double WEIGHT_UNKNOWN = 0.0;
const double NO_SCORE = -1e20;        // start of every "largest score" search
const double NO_RATIO = 1e20;         // ratio bound before any blocking line is seen
const double OBJECTIVE_RISES = 1.0;   // the primal method raises the objective towards the optimum
const int STALL_INTERVAL = 5000;      // iterations between two progress checks
const double STALL_PROGRESS = 0.01;   // least relative progress before steepest edge is tried
const double SMALL_PIVOT = 1e-2;      // pivots below it are followed by fresh duals
const int MAX_CONFIRMATIONS = 5;      // refactorisations per call that confirm an optimum
const int MAX_WEIGHT_FAILURES = 3;    // failed weight checks in one call before steepest edge is dropped
const int WEIGHT_RESET_PERIOD = 10;   // every this-many failed checks ask for fresh weights
// Bytes per line of the bound copy: the saved value and a marker byte (rounded up).
const int BOUND_COPY_BYTES = 12;
const unsigned char SAVED_LOWER = 1;
const unsigned char SAVED_UPPER = 2;
const char NO_PIVOT_TEXT[] = "CLP::primeRatioTest: no pivot detected";
// A rate of a row off its sides below this share of the magnitudes of its terms may be what is
// left of their cancellation; well above the rounding of a sum of doubles, well below any rate
// that the data make.
const double RAY_NOISE = 1e-9;

} // namespace

// ---------------------------------------------------------------------------------------
// The loop
// ---------------------------------------------------------------------------------------

int CLP::primeSimplex(double objBound, int maxIts, long long timeLimit, int prtbFreq, int prtbPct) {
    const zorva::SimplexScratchBorrows scratch(*this, "CLP::primeSimplex");
    const long long startMs = MISC::getTimeInMlSec();
    const int savedRule = m_iPricingRule;
    const bool talk = (m_uMsgMask & (MSG_NO_LP | MSG_SILENT)) == 0 && m_iLogFreq > 0;
    m_iCurMethod = 1;
    m_iPrtbNum = 0;
    m_bDualFeasible = false;
    m_bRowNormsValid = false;
    int status = STATUS_OPTIMAL;
    const PivotRowScope pivotRows(*this);
    try {
        switchPricing(static_cast<enPricingRule>(m_iPricingRule), false);
        const int degLimit = static_cast<int>(static_cast<long long>(prtbPct) * prtbFreq / 100);
        double checkObj = m_dObjVal;
        m_iCertLine = SHIFT;
        m_iItNum = 1;
        m_iDegItNum = 0;
        int periodDeg = 0, confirmations = 0;
        m_bStalled = false;
        m_bBasisLost = false;
        m_iSeekStop = 0;
        m_iSeekRefactorNum = 0;
        CRunWatch watch(m_iRowNum + m_iColNum, OBJECTIVE_RISES, m_dObjVal, m_iItNum);
        bool fresh = false; // values, duals and factors recomputed since the last basis change
        // The remedy of a stalled window: it takes fresh values, so they are no longer confirmed.
        const auto breakStall = [this, &fresh](int level) {
            PRIME_breakStall(level);
            fresh = false;
        };
        for (;;) {
            int leave = 0, enter = -1;
            bool side = false, degenerate = false;
            try {
                primeSearchPivot(leave, enter, side, degenerate);
                if (enter >= 0 && leave != 0) {
                    fresh = false;
                    doPivot(leave, enter, side);
                }
            } catch (CDegenException* e) {
                // A partition that the LU cannot factorise, met by a basis change or by a
                // refactorisation of the search (a pivot that passed the tests but was a rounding
                // remainder leaves a singular basis behind): the basis is lost. The empty
                // partition always factorises; it is not primal feasible, so the call ends
                // without a result (m_bBasisLost beside the status) and the caller goes on with
                // the dual method.
                if (std::strncmp(e->m_cpMsg, NO_PIVOT_TEXT, sizeof(NO_PIVOT_TEXT) - 1) == 0) throw;
                delete e;
                PRIME_slackBasis();
                m_bBasisLost = true;
                status = STATUS_OPTIMAL;
                break;
            }
            if (m_iSeekStop != 0) {
                status = m_iSeekStop;
                m_iSeekStop = 0;
                // A search that could not settle on a pivot ends the run as a stalled one.
                if (status == STATUS_ITERATION_LIMIT) m_bStalled = true;
                break;
            }
            if (enter == -1) {
                // Optimality seen through updated factors is confirmed on fresh ones.
                if (!fresh && confirmations < MAX_CONFIRMATIONS && (m_pLU->m_iMultNum > 0 || m_iExtraRowNum > 0)) {
                    ++confirmations;
                    updateSolution();
                    fresh = true;
                    continue;
                }
                status = STATUS_OPTIMAL;
                break;
            }
            if (leave == 0) {
                m_iCertLine = enter;
                status = STATUS_INFEASIBLE;
                break;
            }
            // After a small pivot the dual step is large and carries the pivot row's rounding
            // into every dual: take them afresh from the factors.
            if (std::fabs(m_dPivot) < SMALL_PIVOT && m_pLU->m_iMultNum > 0) computeY(nullptr, false);
            // A feasible objective bounds the optimum from below only with the original bounds.
            if (m_iPrtbNum == 0 && m_bPrimeFeasible && m_dObjVal >= objBound) {
                status = STATUS_OBJ_BOUND;
                break;
            }
            if (talk && m_iItNum % m_iLogFreq == 0) {
                __lpInfo();
                if (timeLimit != 0 && MISC::getTimeInMlSec() - startMs > timeLimit * 1000) {
                    status = STATUS_TIME_LIMIT;
                    break;
                }
            }
            // the first iteration too: a run that starts after the deadline makes one pivot only
            if (m_iItNum % DEADLINE_CHECK_PERIOD == 1 && deadlinePassed()) {
                status = STATUS_TIME_LIMIT;
                break;
            }
            if (++m_iItNum > maxIts) {
                status = STATUS_ITERATION_LIMIT;
                break;
            }
            if (degenerate) {
                ++m_iDegItNum;
                ++periodDeg;
            }
            if (prtbFreq > 0 && m_iItNum % prtbFreq == 0) {
                if (periodDeg > degLimit && m_iPrtbNum >= 0) {
                    prtbFreq += prtbFreq / 2;
                    prtbBounds();
                }
                periodDeg = 0;
            }
            if (m_iItNum % STALL_INTERVAL == 0) {
                const double scale = std::fmax(std::fabs(checkObj), std::fabs(m_dObjVal));
                if (m_dObjVal - checkObj < STALL_PROGRESS * scale && m_iPricingRule != PRICING_STEEPEST &&
                    m_iNormFailNum == 0)
                    switchPricing(PRICING_STEEPEST, true);
                checkObj = m_dObjVal;
            }
            if (watch.mustEnd(m_iItNum, m_dObjVal, m_iSeekRefactorNum, breakStall)) {
                m_bStalled = true;
                status = STATUS_ITERATION_LIMIT;
                break;
            }
        }
        m_iPricingRule = savedRule;
        if (m_iPrtbNum > 0) {
            m_bPrimeFeasible = false;
            restoreBounds(true);
        }
        if (m_bColNormsValid) m_iColNormNum = m_iColNum;
        if (status != STATUS_OPTIMAL) return status;
        if (m_bBasisLost) {
            // bounds already restored on the fresh basis; neither kind of feasibility holds
            m_bPrimeFeasible = false;
            m_bDualFeasible = false;
            return 0;
        }
        if (!(fresh && m_iPrtbNum <= 0)) updateSolution();
        m_bDualFeasible = true;
    } catch (CException*) {
        m_bPrimeFeasible = false;
        m_iPricingRule = savedRule;
        if (m_iPrtbNum > 0) restoreBounds(false);
        throw;
    }
    if (talk) __lpInfo();
    return 0;
}

// A run whose objective has not moved for a whole window: fresh values from a new factorisation,
// the bounds of the basic lines at their bounds perturbed (ties among primal degenerate lines
// are broken), and from the second alarm on the other pricing rule.
void CLP::PRIME_breakStall(int level) {
    refactorBasis(false);
    if (level >= CStallGuard::LEVEL_NEW_RULE) {
        switchPricing(m_iPricingRule == PRICING_STEEPEST ? PRICING_DANCIG : PRICING_STEEPEST, false);
    } else if (m_iPricingRule == PRICING_STEEPEST) {
        computeColumnNorms(0, 0);
    }
    if (m_iPrtbNum >= 0) prtbBounds();
}

// After a refactorisation with the weights given up: fresh weights only while LP messages are
// on (the solver then has the time); otherwise the weights stay as they are.
void CLP::PRIME_refreshWeights(bool& weightsOk) {
    const bool talk = (m_uMsgMask & (MSG_NO_LP | MSG_SILENT)) == 0;
    if (talk && m_iPricingRule == PRICING_STEEPEST) {
        infoMessage("Recomputing norms ...", 1);
        computeColumnNorms(0, 0);
        weightsOk = true;
    } else {
        weightsOk = false;
    }
}

// After every refactorisation the search asks whether it must end (m_iSeekStop): it then
// reports enter -1, which the loop reads only together with m_iSeekStop.
void CLP::primeSearchPivot(int& leave, int& enter, bool& side, bool& degenerate) {
    bool careful = false;
    bool weightsOk = true;
    int refactors = 0;
    leave = 0;
    const auto mustEnd = [&]() {
        if (!pivotSearchMustEnd(refactors)) return false;
        leave = 0;
        enter = -1;
        return true;
    };
    for (;;) {
        enter = pricing();
        if (enter < 0) return;
        leave = primeRatioTest(enter, side, degenerate, careful);
        if (leave == 0) {
            if (careful) return;
            careful = true;
            refactorBasis(true);
            if (mustEnd()) return;
            if (!weightsOk) PRIME_refreshWeights(weightsOk);
            continue;
        }
        if (leave == SHIFT) {
            careful = careful || m_pLU->m_iMultNum == 0;
            refactorBasis(careful);
            if (mustEnd()) return;
            if (!weightsOk) PRIME_refreshWeights(weightsOk);
            continue;
        }
        if (leave == SHIFT + 1) {
            ++m_iNormFailNum;
            if (m_iNormFailNum > MAX_WEIGHT_FAILURES) {
                m_bColNormsValid = false;
                m_iPricingRule = PRICING_DANCIG;
                continue;
            }
            refactorBasis(careful);
            if (mustEnd()) return;
            PRIME_refreshWeights(weightsOk);
            continue;
        }
        if (careful) return;
        const double pv = m_pdUd[enter];
        if (std::fabs(pv - m_dPivot) < m_dPivAbsDiffTol || std::fabs(pv / m_dPivot - 1.0) < m_dPivRelDiffTol) return;
        careful = m_pLU->m_iMultNum == 0;
        refactorBasis(careful);
        if (mustEnd()) return;
        if (!weightsOk) PRIME_refreshWeights(weightsOk);
    }
}

// ---------------------------------------------------------------------------------------
// Pricing
// ---------------------------------------------------------------------------------------

// A column without a bound on one side is held there at +-m_dVarInf only for want of a finite
// value; nothing stops it on that side. Such a column moves in whichever direction its dual
// improves the objective: treating the stand-in value as a real bound would end "optimal" at a
// corner of an artificial box when the problem is unbounded.
bool CLP::PRIME_atAbsentBound(int p) const {
    int j;
    if (p < m_iBasisSize) {
        const int L = m_piBasicRow[p];
        if (L >= 0) return false;
        j = ~L;
    } else {
        j = m_piBasicCol[p];
    }
    const unsigned int type = m_puVarType[j];
    return m_piColState[j] < 1 ? !(type & VAR_HAS_LB) : !(type & VAR_HAS_UB);
}

bool CLP::PRIME_releaseFlag(int p) const {
    const int k = m_iBasisSize;
    if (PRIME_atAbsentBound(p)) return p < k ? m_pdDual[p] < 0.0 : m_pdDual[p] > 0.0;
    if (p < k) {
        const int L = m_piBasicRow[p];
        return L >= 0 ? m_piRowState[L] >= 1 : m_piColState[~L] >= 1;
    }
    return m_piColState[m_piBasicCol[p]] < 1;
}

int CLP::pricing() {
    const int k = m_iBasisSize;
    const bool steep = m_iPricingRule == PRICING_STEEPEST && m_bColNormsValid;
    double best = NO_SCORE;
    int winner = -1;
    for (int p = 0; p < k; ++p) {
        const int L = m_piBasicRow[p];
        const bool atLower = L >= 0 ? m_piRowState[L] < 1 : m_piColState[~L] < 1;
        const double d = m_pdDual[p];
        // A column at a bound it does not have gains in either direction.
        const bool absent = L < 0 && PRIME_atAbsentBound(p);
        const double g = absent ? std::fabs(d) : (atLower ? d : -d);
        if (g <= m_dRedCostTol) continue;
        double score = g;
        if (steep) {
            double w = m_pdNorm[p];
            if (w < m_dAbsPivTol) w = computeColumnNorm(p);
            score = g * g / w;
        }
        if (score <= best) continue;
        if (L >= 0 ? (m_puCtrType[L] & CTR_EQUATION) != 0 : (m_puVarType[~L] & VAR_FIXED) != 0) continue;
        best = score;
        winner = p;
    }
    if (winner >= 0 && std::fabs(m_pdDual[winner]) > m_dPricingCutoff) {
        m_dPivLineVal = m_pdDual[winner];
        return winner;
    }
    pricingColumns(winner, best);
    if (winner >= 0) m_dPivLineVal = m_pdDual[winner];
    return winner;
}

int CLP::pricingColumns(int& best, double score) {
    const int k = m_iBasisSize, n = m_iColNum;
    const bool steep = m_iPricingRule == PRICING_STEEPEST && m_bColNormsValid;
    int eligible = 0;
    for (int p = k; p < n; ++p) {
        const int j = m_piBasicCol[p];
        const double d = m_pdDual[p];
        const bool absent = PRIME_atAbsentBound(p);
        const double g = absent ? std::fabs(d) : (m_piColState[j] < 1 ? d : -d);
        if (g <= m_dShadowPriceTol) continue;
        if (m_puVarType[j] & VAR_FIXED) continue;
        ++eligible;
        double sc = g;
        if (steep) {
            double w = m_pdNorm[p];
            if (w < m_dZeroTol) w = computeColumnNorm(p);
            sc = g * g / w;
        }
        if (sc > score) {
            score = sc;
            best = p;
        }
    }
    return eligible;
}

// ---------------------------------------------------------------------------------------
// Ratio test
// ---------------------------------------------------------------------------------------

void CLP::computeUb(int j) { solveDirection(m_pdUb, j); }

int CLP::primeRatioTest(int p, bool& side, bool& degenerate, bool careful) {
    const int k = m_iBasisSize, me = m_iRowNum + m_iExtraRowNum;
    double* ub = m_pdUb;
    bool a;               // the released line moves down (its value positions move by -Ub)
    bool hasSelf = false; // the released line can reach its other side
    double selfStep = 0.0, selfPivot = 0.0;
    int selfCode = 0;
    bool selfSide = false;
    int enteringCol = -1;
    if (p < k) {
        std::memset(ub, 0, sizeof(double) * static_cast<size_t>(me));
        ub[p] = 1.0;
        const int L = m_piBasicRow[p];
        if (L >= 0) {
            a = m_piRowState[L] >= 1;
            const unsigned int type = m_puCtrType[L];
            if ((type & CTR_HAS_LHS) && (type & CTR_HAS_RHS)) {
                hasSelf = true;
                selfStep = m_pdCtrSide[2 * L + 1] - m_pdCtrSide[2 * L];
                selfCode = L + 1;
            }
        } else {
            const int j = ~L;
            a = PRIME_releaseFlag(p);
            const unsigned int type = m_puVarType[j];
            if (a ? ((type & VAR_HAS_LB) && !isVarLbImplied(j)) : ((type & VAR_HAS_UB) && !isVarUbImplied(j))) {
                hasSelf = true;
                selfStep = m_pdVarBd[2 * j + 1] - m_pdVarBd[2 * j];
                selfCode = ~j;
            }
        }
        selfPivot = 1.0;
        selfSide = !a;
    } else {
        const int c = m_piBasicCol[p];
        enteringCol = c;
        unpackColumnForBasis(c, ub, -1, nullptr);
        a = PRIME_releaseFlag(p);
        const unsigned int type = m_puVarType[c];
        if (a ? ((type & VAR_HAS_UB) && !isVarUbImplied(c)) : ((type & VAR_HAS_LB) && !isVarLbImplied(c))) {
            hasSelf = true;
            selfStep = m_pdVarBd[2 * c + 1] - m_pdVarBd[2 * c];
            selfCode = ~c;
        }
        selfPivot = -1.0;
        selfSide = a;
    }
    if (selfStep < 0.0) selfStep = 0.0;
    computeUb(enteringCol);

    double maxAbs = 0.0;
    for (int q = 0; q < me; ++q) {
        const double v = std::fabs(ub[q]);
        if (v > maxAbs) maxAbs = v;
    }
    double t = m_dRelPivTol * maxAbs;
    if (m_dAbsPivTol > t) t = m_dAbsPivTol;
    else if (t > m_dMaxPivTol) t = m_dMaxPivTol;

    // First pass: the bound f of the steps of the blocking lines (Harris).
    int* cand = m_piAuxBuf;
    int nc = 0;
    bool ignoredBlocker = false;
    double f = hasSelf ? selfStep : NO_RATIO;
    for (int q = 0; q < me; ++q) {
        const double raw = ub[q];
        if (std::fabs(raw) <= t) continue;
        const double J = a ? -raw : raw;
        double d;
        bool isRow;
        int line;
        if (q < k) {
            const int j = m_piBasicCol[q];
            if (m_piColState[j] < SHIFT) continue; // held through its bound row
            const unsigned int type = m_puVarType[j];
            const double x = m_pdBasicVal[q];
            if (J > 0.0) {
                if (!(type & VAR_HAS_UB) || isVarUbImplied(j)) continue;
                d = m_pdVarBd[2 * j + 1] - x;
            } else {
                if (!(type & VAR_HAS_LB) || isVarLbImplied(j)) continue;
                d = x - m_pdVarBd[2 * j];
            }
            isRow = false;
            line = j;
        } else {
            const int i = m_piBasicRow[q];
            const unsigned int type = m_puCtrType[i];
            const double act = m_pdBasicVal[q];
            if (J > 0.0) {
                if (!(type & CTR_HAS_RHS)) continue;
                d = m_pdCtrSide[2 * i + 1] - act;
            } else {
                if (!(type & CTR_HAS_LHS)) continue;
                d = act - m_pdCtrSide[2 * i];
            }
            isRow = true;
            line = i;
        }
        const double tol = isRow ? m_dCtrTol : m_dVarTol;
        if (d < -tol) {
            // A basic line outside its bound: numerical drift (or a start that was not feasible).
            if (!careful) {
                if (m_iPrtbNum >= 0) return SHIFT;
                m_bPrimeFeasible = false;
                ignoredBlocker = true;
                continue;
            }
            m_bPrimeFeasible = false;
            if (m_iPrtbNum >= 0) {
                if (isRow) makePrimeCtrFeasible(line, J > 0.0, d);
                else makePrimeVarFeasible(line, J > 0.0, d);
            }
            if (m_iPrtbNum < 0) {
                ignoredBlocker = true;
                continue;
            }
            d = 0.0;
        }
        const double step = ((d > 0.0 ? d : 0.0) + m_dPrimeRatioTol) / std::fabs(J);
        if (step < f) f = step;
        cand[nc++] = q;
    }
    f += m_dZeroTol;

    // Second pass: among the lines that block within f, the pivot nearest to magnitude 1.
    const double pivotSign = p < k ? 1.0 : -1.0;
    double bestScore = NO_RATIO, bestRatio = 0.0, bestPivot = 0.0;
    int bestQ = -1;
    bool bestSide = false;
    for (int c = 0; c < nc; ++c) {
        const int q = cand[c];
        const double raw = ub[q];
        const double J = a ? -raw : raw;
        double d;
        if (q < k) {
            const int j = m_piBasicCol[q];
            d = J > 0.0 ? m_pdVarBd[2 * j + 1] - m_pdBasicVal[q] : m_pdBasicVal[q] - m_pdVarBd[2 * j];
            if (d < -m_dVarTol) continue;
        } else {
            const int i = m_piBasicRow[q];
            d = J > 0.0 ? m_pdCtrSide[2 * i + 1] - m_pdBasicVal[q] : m_pdBasicVal[q] - m_pdCtrSide[2 * i];
            if (d < -m_dCtrTol) continue;
        }
        const double ratio = (d > 0.0 ? d : 0.0) / std::fabs(J);
        if (ratio > f) continue;
        const double pivot = pivotSign * raw;
        const double score = std::fabs(MISC::binaryExponent(pivot) - 1.0) + ratio;
        if (score < bestScore) {
            bestScore = score;
            bestQ = q;
            bestRatio = ratio;
            bestPivot = pivot;
            bestSide = J > 0.0;
        }
    }
    // Every rate may lie below the absolute pivot tolerance while some line still blocks: the
    // entering column is then small against the partition (badly scaled rows), and a careful
    // test takes that line rather than a self step past it or a ray.
    if (bestQ < 0 && careful) {
        double smallRatio = 0.0;
        bool smallSide = false;
        const int q = PRIME_smallBlocker(a, enteringCol, maxAbs, smallRatio, smallSide);
        if (q >= 0 && (!hasSelf || smallRatio < selfStep)) {
            bestQ = q;
            bestRatio = smallRatio;
            bestPivot = pivotSign * ub[q];
            bestSide = smallSide;
        }
    }
    int code;
    double ratio, pivot;
    if (bestQ >= 0) {
        code = bestQ < k ? ~m_piBasicCol[bestQ] : m_piBasicRow[bestQ] + 1;
        ratio = bestRatio;
        pivot = bestPivot;
        side = bestSide;
    } else if (hasSelf) {
        code = selfCode;
        ratio = selfStep;
        pivot = selfPivot;
        side = selfSide;
    } else {
        // Unbounded: the direction keeps every finite bound; only a blocking line skipped for
        // being outside its bound (no memory to relax it) leaves the ray unproven.
        if (ignoredBlocker) throw new CDegenException(NO_PIVOT_TEXT);
        return 0;
    }
    const double s = ratio > 0.0 ? ratio : 0.0;
    degenerate = s < m_dPrimeDegenTol;
    m_dPrimeStep = a ? s : -s;
    m_dPivot = pivot;
    m_dDualStep = m_dPivLineVal / m_dPivot;
    m_dPivLineVal = std::fabs(m_dPivLineVal * s);
    if (!PRIME_getPivotVal(code, p) && m_bColNormsValid) return SHIFT + 1;
    return code;
}

// The blocking line of a direction whose rates all fell below the pivot tolerance of the ratio
// test, or -1 when the direction is a ray. A rate counts when it is not rounding noise: for a
// partition column, above the zero tolerance and the relative pivot tolerance of the largest rate
// (the solve of a nonzero right-hand side gives no zero rates by cancellation); for a row off its
// sides, above the zero tolerance and RAY_NOISE times the sum of the magnitudes of the terms it is
// made of. Among the blocking lines the smallest step wins, a larger rate breaking ties. The
// direction flag a, the entering column (or -1) and the largest rate are those of the ratio test;
// ratio and side receive the step and the side at which the line blocks.
int CLP::PRIME_smallBlocker(bool a, int enteringCol, double maxAbs, double& ratio, bool& side) {
    const int k = m_iBasisSize, me = m_iRowNum + m_iExtraRowNum;
    const double* ub = m_pdUb;
    const double floor = std::fmax(m_dZeroTol, m_dRelPivTol * maxAbs);
    int best = -1;
    double bestRate = 0.0;
    for (int q = 0; q < me; ++q) {
        const double raw = ub[q];
        if (!(std::fabs(raw) > floor)) continue;
        const double J = a ? -raw : raw;
        double d;
        if (q < k) {
            const int j = m_piBasicCol[q];
            if (m_piColState[j] < SHIFT) continue; // held through its bound row
            const unsigned int type = m_puVarType[j];
            if (J > 0.0 ? (!(type & VAR_HAS_UB) || isVarUbImplied(j)) : (!(type & VAR_HAS_LB) || isVarLbImplied(j)))
                continue;
            d = J > 0.0 ? m_pdVarBd[2 * j + 1] - m_pdBasicVal[q] : m_pdBasicVal[q] - m_pdVarBd[2 * j];
        } else {
            const int i = m_piBasicRow[q];
            const unsigned int type = m_puCtrType[i];
            if (!(type & (J > 0.0 ? CTR_HAS_RHS : CTR_HAS_LHS))) continue;
            double size = 0.0;
            for (int t = m_piRowFirst[i]; t >= 0; t = m_piRowNext[t]) {
                const int c = m_piEntryCol[t];
                if (c == enteringCol) {
                    size += std::fabs(m_pdEntryVal[t]);
                    continue;
                }
                const int s = m_piColState[c];
                const int pos = s >= SHIFT ? s - SHIFT : CLP::tightPosOf(s);
                if (pos < k) size += std::fabs(m_pdEntryVal[t] * ub[pos]);
            }
            if (!(std::fabs(raw) > RAY_NOISE * size)) continue;
            d = J > 0.0 ? m_pdCtrSide[2 * i + 1] - m_pdBasicVal[q] : m_pdBasicVal[q] - m_pdCtrSide[2 * i];
        }
        const double r = (d > 0.0 ? d : 0.0) / std::fabs(J);
        if (best < 0 || r < ratio || (r == ratio && std::fabs(J) > bestRate)) {
            best = q;
            ratio = r;
            bestRate = std::fabs(J);
            side = J > 0.0;
        }
    }
    return best;
}

bool CLP::PRIME_getPivotVal(int leave, int p) {
    const int k = m_iBasisSize;
    const int ownCode = p < k ? (m_piBasicRow[p] >= 0 ? m_piBasicRow[p] + 1 : m_piBasicRow[p]) : ~m_piBasicCol[p];
    if (leave == ownCode) {
        forgetPivotRow();
        m_pdUd[p] = p < k ? 1.0 : -1.0;
        return true;
    }
    if (!m_bColNormsValid) {
        double maxAbs = 0.0;
        computePivotRow(leave, maxAbs);
        return true;
    }
    seedPivotRow(leave, m_pdUd);
    forgetPivotRow(); // the held part below is written wherever the products reach
    if (k > 0) m_pLU->solveTr(m_pdUd);
    return extendUdAndColNormUpdates(p);
}

// With the pivot row solved over the basis rows: the new weight of the entering line, checked
// against the stored one, and the held parts of the pivot row and of the update vector
// (the inner products of every tight line's direction with the entering direction).
bool CLP::extendUdAndColNormUpdates(int p) {
    const int k = m_iBasisSize, n = m_iColNum;
    const double* ub = m_pdUb;
    double* ud = m_pdUd;
    double* aux = m_pdAuxBuf;
    const double sign = p < k ? 1.0 : -1.0;
    double w = p < k ? 0.0 : 1.0;
    for (int q = 0; q < k; ++q) {
        aux[q] = sign * ub[q];
        w += ub[q] * ub[q];
    }
    if (k > 0) m_pLU->solveTr(aux);
    const double W = m_pdNorm[p];
    if (W != WEIGHT_UNKNOWN && (W > BAD_NORM_FACTOR * w || w > BAD_NORM_FACTOR * W)) {
        ++m_iNormUpdNum;
        if (m_iNormUpdNum % WEIGHT_RESET_PERIOD == 0) return false;
    }
    m_pdNorm[p] = w;
    if (n <= k) return true;
    long long rowWork = 0;
    for (int q = 0; q < k; ++q)
        if (m_piBasicRow[q] >= 0 && (std::fabs(ud[q]) > m_dZeroTol || std::fabs(aux[q]) > m_dZeroTol))
            rowWork += m_piRowLen[m_piBasicRow[q]];
    for (int q = k; q < n; ++q) aux[q] = 0.0;
    if (p >= k) aux[p] = 1.0;
    if (preferRowWise(rowWork)) {
        const RowCopy& rc = rowCopy();
        for (int q = 0; q < k; ++q) {
            const int i = m_piBasicRow[q];
            if (i < 0) continue;
            const double u = ud[q], v = aux[q];
            if (std::fabs(u) <= m_dZeroTol && std::fabs(v) <= m_dZeroTol) continue;
            for (int f = rc.start[i], end = rc.start[i + 1]; f < end; ++f) {
                const int s = m_piColState[rc.col[f]];
                if (s >= SHIFT) continue;
                const int r = CLP::tightPosOf(s);
                if (r < k) continue;
                ud[r] -= rc.val[f] * u;
                aux[r] -= rc.val[f] * v;
            }
        }
    } else {
        // Pivot-row multiplier and update coefficient side by side per row (0 for the rows off
        // their sides): one lookup per entry.
        double* rowPair = m_pdAuxRowBuf;
        const int me = m_iRowNum + m_iExtraRowNum;
        for (int q = 0; q < k; ++q) {
            const int i = m_piBasicRow[q];
            if (i < 0) continue;
            rowPair[2 * i] = ud[q];
            rowPair[2 * i + 1] = aux[q];
        }
        for (int q = k; q < me; ++q) {
            const int i = m_piBasicRow[q];
            rowPair[2 * i] = 0.0;
            rowPair[2 * i + 1] = 0.0;
        }
        const bool packed = columnsPacked();
        for (int q = k; q < n; ++q) {
            double du = ud[q], dv = aux[q];
            forColumnEntries(m_piBasicCol[q], packed, [&](int t) {
                const double* pair = rowPair + 2 * m_piEntryRow[t];
                du -= m_pdEntryVal[t] * pair[0];
                dv -= m_pdEntryVal[t] * pair[1];
            });
            ud[q] = du;
            aux[q] = dv;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Weights
// ---------------------------------------------------------------------------------------

// After a basis change with valid column weights, p is the tight position of the line that
// left the basis (m_pdUd[p] the pivot). A tight line's new direction has the component
// r = Ud[q]/pivot on the leaving line when that is a column, and its own unit when it is a held
// column: its weight never falls below the sum of these squares. Weights not computed yet stay
// so.
void CLP::updateColumnNorms(int p) {
    const int k = m_iBasisSize, n = m_iColNum;
    const double* ud = m_pdUd;
    const double* aux = m_pdAuxBuf;
    double* norm = m_pdNorm;
    const double b = ud[p];
    const double W = norm[p];
    const bool leavingIsColumn = p >= k || m_piBasicRow[p] < 0;
    for (int q = 0; q < n; ++q) {
        if (q == p || norm[q] == WEIGHT_UNKNOWN) continue;
        const double r = ud[q] / b;
        if (std::fabs(r) <= m_dZeroTol) continue;
        double nw = norm[q] + r * (W * r - 2.0 * aux[q]);
        double floor = (q >= k ? 1.0 : 0.0) + (leavingIsColumn ? r * r : 0.0);
        if (floor < WEIGHT_FLOOR) floor = WEIGHT_FLOOR;
        if (!(nw >= floor)) nw = floor;
        norm[q] = nw;
    }
    double np = W / (b * b);
    const double floor = p >= k ? 1.0 : WEIGHT_FLOOR;
    if (!(np >= floor)) np = floor;
    norm[p] = np;
}

double CLP::computeColumnNorm(int p) {
    const int k = m_iBasisSize;
    double* buf = m_pdUb;
    double w;
    for (int q = 0; q < k; ++q) buf[q] = 0.0;
    if (p < k) {
        buf[p] = 1.0;
        w = 0.0;
    } else {
        for (int t = m_piColFirst[m_piBasicCol[p]]; t >= 0; t = m_piColNext[t]) {
            const int s = m_piRowState[m_piEntryRow[t]];
            if (s < SHIFT) buf[CLP::tightPosOf(s)] = m_pdEntryVal[t];
        }
        w = 1.0;
    }
    if (k > 0) m_pLU->solve(buf);
    for (int q = 0; q < k; ++q) w += buf[q] * buf[q];
    if (w < WEIGHT_FLOOR) w = WEIGHT_FLOOR;
    m_pdNorm[p] = w;
    return w;
}

// The weights of positions from..to-1 are left to be computed when pricing first meets them as
// candidates (one solve each): a short run, such as the clean-up after the dual method, pays
// only for the few lines it prices, and a long one for no more than all of them.
void CLP::computeColumnNorms(int from, int to) {
    if (to == 0) to = m_iColNum;
    for (int p = from; p < to; ++p) m_pdNorm[p] = WEIGHT_UNKNOWN;
    m_iColNormNum = to;
    m_bColNormsValid = true;
    m_bRowNormsValid = false;
    m_iNormUpdNum = 0;
}

void CLP::switchPricing(enPricingRule rule, bool refactor) {
    m_iPricingRule = rule;
    if (rule == PRICING_STEEPEST) {
        if (refactor) refactorBasis(false);
        computeColumnNorms(m_bColNormsValid ? m_iColNormNum : 0, m_iColNum);
    } else {
        m_bColNormsValid = false;
        m_bRowNormsValid = false;
    }
    m_iNormFailNum = 0;
}

// ---------------------------------------------------------------------------------------
// Bound relaxation and perturbation
// ---------------------------------------------------------------------------------------

// The copy holds one saved value per line (columns first, then rows) followed by one marker
// byte per line: 0 nothing saved, 1 the lower bound or left-hand side, 2 the upper bound or
// right-hand side.
bool CLP::storeBounds() {
    delete[] m_pdBdCopy;
    m_pdBdCopy = nullptr;
    const size_t lines = static_cast<size_t>(m_iColNum) + static_cast<size_t>(m_iRowNum);
    const size_t doubles = (BOUND_COPY_BYTES * lines + sizeof(double) - 1) / sizeof(double);
    m_pdBdCopy = new (std::nothrow) double[doubles > 0 ? doubles : 1];
    if (m_pdBdCopy == nullptr) return false;
    std::memset(reinterpret_cast<unsigned char*>(m_pdBdCopy + lines), 0, lines);
    return true;
}

// Saves bound `which` (SAVED_LOWER or SAVED_UPPER) of a line before it moves; a line keeps one
// saved value, so the other bound is put back first. Returns false when it is already saved.
bool CLP::PRIME_saveBound(int line, unsigned char which) {
    const int n = m_iColNum;
    const size_t lines = static_cast<size_t>(n) + static_cast<size_t>(m_iRowNum);
    unsigned char* mark = reinterpret_cast<unsigned char*>(m_pdBdCopy + lines);
    double* bd = line < n ? m_pdVarBd + 2 * line : m_pdCtrSide + 2 * (line - n);
    if (mark[line] == which) return false;
    if (mark[line] != 0) bd[mark[line] == SAVED_UPPER ? 1 : 0] = m_pdBdCopy[line];
    m_pdBdCopy[line] = bd[which == SAVED_UPPER ? 1 : 0];
    mark[line] = which;
    return true;
}

// Makes sure a bound copy exists; false when none can be had (then nothing may move).
bool CLP::PRIME_haveBoundCopy() {
    if (m_iPrtbNum == 0) {
        if (!storeBounds()) {
            m_iPrtbNum = -1;
            return false;
        }
        m_iPrtbNum = 1;
    }
    return m_iPrtbNum > 0;
}

void CLP::makePrimeVarFeasible(int j, bool aboveUpper, double viol) {
    if (!PRIME_haveBoundCopy()) return;
    PRIME_saveBound(j, aboveUpper ? SAVED_UPPER : SAVED_LOWER);
    if (aboveUpper) m_pdVarBd[2 * j + 1] -= viol;
    else m_pdVarBd[2 * j] += viol;
}

void CLP::makePrimeCtrFeasible(int i, bool aboveRhs, double viol) {
    if (!PRIME_haveBoundCopy()) return;
    PRIME_saveBound(m_iColNum + i, aboveRhs ? SAVED_UPPER : SAVED_LOWER);
    if (aboveRhs) m_pdCtrSide[2 * i + 1] -= viol;
    else m_pdCtrSide[2 * i] += viol;
}

void CLP::prtbBounds() {
    if (m_iPrtbNum == 0) {
        if (!storeBounds()) {
            m_iPrtbNum = -1;
            return;
        }
    }
    if (m_iPrtbNum < 0) return;
    ++m_iPrtbNum;
    std::srand(static_cast<unsigned int>(m_iPrtbNum));
    const int k = m_iBasisSize, n = m_iColNum, me = m_iRowNum + m_iExtraRowNum;
    bool perturbed = false;
    for (int p = 0; p < k; ++p) {
        const int j = m_piBasicCol[p];
        if (m_piColState[j] < SHIFT) continue;
        const unsigned int type = m_puVarType[j];
        if (type & VAR_FIXED) continue;
        const double x = m_pdBasicVal[p];
        if ((type & VAR_HAS_UB) && std::fabs(m_pdVarBd[2 * j + 1] - x) <= m_dVarTol) {
            if (isVarUbImplied(j) || !PRIME_saveBound(j, SAVED_UPPER)) continue;
            m_pdVarBd[2 * j + 1] += std::ldexp(m_dVarTol, std::rand() & 3);
            perturbed = true;
        } else if ((type & VAR_HAS_LB) && std::fabs(x - m_pdVarBd[2 * j]) <= m_dVarTol) {
            if (isVarLbImplied(j) || !PRIME_saveBound(j, SAVED_LOWER)) continue;
            m_pdVarBd[2 * j] -= std::ldexp(m_dVarTol, std::rand() & 3);
            perturbed = true;
        }
    }
    if (perturbed) return;
    for (int q = k; q < me; ++q) {
        const int i = m_piBasicRow[q];
        const unsigned int type = m_puCtrType[i];
        if (type & CTR_EQUATION) continue;
        const double act = m_pdBasicVal[q];
        if ((type & CTR_HAS_RHS) && std::fabs(m_pdCtrSide[2 * i + 1] - act) <= m_dCtrTol) {
            if (!PRIME_saveBound(n + i, SAVED_UPPER)) continue;
            m_pdCtrSide[2 * i + 1] += std::ldexp(m_dCtrTol, std::rand() & 3);
        } else if ((type & CTR_HAS_LHS) && std::fabs(act - m_pdCtrSide[2 * i]) <= m_dCtrTol) {
            if (!PRIME_saveBound(n + i, SAVED_LOWER)) continue;
            m_pdCtrSide[2 * i] -= std::ldexp(m_dCtrTol, std::rand() & 3);
        }
    }
}

void CLP::restoreBounds(bool recompute) {
    if (m_pdBdCopy == nullptr) return;
    const int n = m_iColNum;
    const size_t lines = static_cast<size_t>(n) + static_cast<size_t>(m_iRowNum);
    const unsigned char* mark = reinterpret_cast<const unsigned char*>(m_pdBdCopy + lines);
    for (size_t l = 0; l < lines; ++l) {
        if (mark[l] == 0) continue;
        const int line = static_cast<int>(l);
        double* bd = line < n ? m_pdVarBd + 2 * line : m_pdCtrSide + 2 * (line - n);
        bd[mark[l] == SAVED_UPPER ? 1 : 0] = m_pdBdCopy[l];
    }
    delete[] m_pdBdCopy;
    m_pdBdCopy = nullptr;
    if (recompute) {
        computeBasicColumnSum();
        computeX(nullptr, -1);
        m_dObjVal = computeObjValue(false);
    }
}

double CLP::estimateCol(int count, double* val, int* row) {
    double sum = 0.0;
    for (int t = 0; t < count; ++t) {
        const int s = m_piRowState[row[t]];
        if (s < SHIFT) sum += m_pdDual[CLP::tightPosOf(s)] * val[t];
    }
    return sum;
}
