// The primal start of CLP and its big-M solve: every column held at a bound, a greedy pass of
// bound flips that reduces the row violations, and one artificial column, penalised by a big-M
// cost, that absorbs what is still violated. The primal simplex then drives the artificial
// column out while the penalty grows tenfold. The artificial column never outlives the solve.
//
// Work arrays: addSlackVars builds the artificial column in m_pdAuxBuf / m_piAuxBuf (at most m
// entries); nothing is left cleared.
#include <cmath>
#include <cstring>

#include "lp.h"
#include "lu.h"

namespace {

const int MAX_SIDE_PASSES = 20;        // passes of bound flips in the start basis
const double SIDE_COST_WEIGHT = 1e-5;  // weight of the objective in a bound flip's gain
const double NARROW_RANGE = 2.0;       // ranged rows narrower than this are aimed at their midpoint
const double BIG_M_GROWTH = 10.0;      // factor of the penalty between two primal runs
const double BIG_M_FACTOR = 10.0;      // start penalty in units of the largest cost
const double MIN_BIG_M = 1.0;          // smallest start penalty (all costs zero)
const double FREE_PIVOT_SHARE = 1e-3;  // a free column's pivot in its start row, relative to its largest entry

} // namespace

void CLP::PRIME_InitBasis() {
    const int m = m_iRowNum, n = m_iColNum;
    for (int i = 0; i < m; ++i) {
        m_piRowState[i] = 0;
        m_pdNonBasicRowSum[i] = 0.0;
    }
    m_dNonBasicObj = 0.0;
    m_iExtraRowNum = 0;
    m_iBasisSize = 0;
    double maxCost = 0.0;
    bool anyFree = false;
    for (int j = 0; j < n; ++j) {
        const double lo = m_pdVarBd[2 * j], up = m_pdVarBd[2 * j + 1];
        const bool atUpper = std::fabs(lo) > std::fabs(up);
        m_piBasicCol[j] = j;
        m_piColState[j] = atUpper ? j + 1 : ~j;
        // A free column enters the sums only if it stays held (PRIME_freeColumnsToBasis).
        if (m_puVarType[j] & (VAR_HAS_LB | VAR_HAS_UB)) incColumnSum(j, atUpper ? up : lo);
        else anyFree = true;
        if (std::fabs(m_pdCost[j]) > maxCost) maxCost = std::fabs(m_pdCost[j]);
    }
    for (int pass = 0; pass < MAX_SIDE_PASSES; ++pass) {
        bool changed = false;
        for (int j = 0; j < n; ++j)
            if (INIT_changeSide(j)) changed = true;
        if (!changed) break;
    }
    for (int i = 0; i < m; ++i) {
        m_piBasicRow[i] = i;
        m_piRowState[i] = SHIFT + i;
    }
    m_iBasicRowEntryNum = 0;
    m_iBasicColEntryNum = 0;
    double* activity = m_pdNonBasicRowSum;
    if (anyFree && PRIME_freeColumnsToBasis() > 0) {
        // The basic free columns take part in the activities of the rows off their sides.
        updatePartition(false);
        computeX(nullptr, -1);
        activity = m_pdUb;
        for (int i = 0; i < m; ++i) {
            const int s = m_piRowState[i];
            activity[i] = s >= SHIFT ? m_pdBasicVal[s - SHIFT] : getTightSide(i);
        }
    }
    double bigM = std::fabs(m_dNonBasicObj) > maxCost ? 2.0 * std::fabs(m_dNonBasicObj) : BIG_M_FACTOR * maxCost;
    if (bigM < MIN_BIG_M) bigM = MIN_BIG_M;
    addSlackVars(activity, bigM);
    m_iNormUpdNum = 0;
    m_bRowNormsValid = false;
    m_bColNormsValid = false;
    m_bPrimeFeasible = true;
    m_bDualFeasible = false;
    if (m_uMatrixOrder == (ORDER_BY_ROWS | ORDER_ROWS_PACKED)) m_uMatrixOrder = ORDER_BY_ROWS;
    updatePartition(false);
    computeX(nullptr, -1);
    computeY(nullptr, false);
    m_dObjVal = computeObjValue(false);
    // Exact weights of the start (positions are final only after the refactorisation).
    if (m_iPricingRule == PRICING_STEEPEST) computeColumnNorms(0, 0);
}

// Each free column becomes basic, with one of its rows tight at the side nearer to the row's
// activity; a row that contains a column made basic earlier is not taken, so the partition is
// triangular. A free column without a usable row stays held at 0 (holdFreeColumnsAtZero), where
// the primal pricing moves it in whichever direction its dual asks for.
// Returns the number of basic columns. Borrows m_piAuxBuf[0..m) as row marks.
int CLP::PRIME_freeColumnsToBasis() {
    const int m = m_iRowNum, n = m_iColNum;
    int* taken = m_piAuxBuf;
    for (int i = 0; i < m; ++i) taken[i] = 0;
    int k = m_iBasisSize;
    for (int j = 0; j < n; ++j) {
        if (m_puVarType[j] & (VAR_HAS_LB | VAR_HAS_UB)) continue;
        double colMax = 0.0;
        for (int t = m_piColFirst[j]; t >= 0; t = m_piColNext[t]) colMax = std::fmax(colMax, std::fabs(m_pdEntryVal[t]));
        int best = -1;
        double bestVal = FREE_PIVOT_SHARE * colMax;
        for (int t = m_piColFirst[j]; t >= 0; t = m_piColNext[t]) {
            const int i = m_piEntryRow[t];
            if (taken[i] || m_piRowState[i] < SHIFT) continue;
            if (!(m_puCtrType[i] & (CTR_HAS_LHS | CTR_HAS_RHS))) continue;
            const double a = std::fabs(m_pdEntryVal[t]);
            if (a > bestVal && a > m_dAbsPivTol) {
                bestVal = a;
                best = i;
            }
        }
        if (best < 0) {
            incColumnSum(j, getHeldBound(j));
            continue;
        }
        const unsigned int rt = m_puCtrType[best];
        const double lhs = m_pdCtrSide[2 * best], rhs = m_pdCtrSide[2 * best + 1];
        const double sum = m_pdNonBasicRowSum[best];
        const bool atRhs = (rt & CTR_HAS_RHS) && (!(rt & CTR_HAS_LHS) || sum >= 0.5 * (lhs + rhs));
        const int pj = m_piColState[j] >= 1 ? m_piColState[j] - 1 : ~m_piColState[j];
        const int other = m_piBasicCol[k];
        if (other != j) {
            m_piBasicCol[pj] = other;
            m_piColState[other] = m_piColState[other] >= 1 ? pj + 1 : ~pj;
        }
        m_piBasicCol[k] = j;
        m_piColState[j] = SHIFT + k;
        const int vi = m_piRowState[best] - SHIFT;
        const int rk = m_piBasicRow[k];
        if (rk != best) {
            m_piBasicRow[vi] = rk;
            m_piRowState[rk] = SHIFT + vi;
        }
        m_piBasicRow[k] = best;
        m_piRowState[best] = atRhs ? k + 1 : ~k;
        ++k;
        for (int t = m_piColFirst[j]; t >= 0; t = m_piColNext[t]) taken[m_piEntryRow[t]] = 1;
    }
    m_iBasisSize = k;
    return k;
}

bool CLP::INIT_changeSide(int j) {
    const int s = m_piColState[j];
    const unsigned int type = m_puVarType[j];
    const double range = m_pdVarBd[2 * j + 1] - m_pdVarBd[2 * j];
    double move;
    if (s < 1) {
        if (!(type & VAR_HAS_UB)) return false;
        move = range;
    } else {
        if (!(type & VAR_HAS_LB)) return false;
        move = -range;
    }
    double gain = 0.0;
    for (int t = m_piColFirst[j]; t >= 0; t = m_piColNext[t]) {
        const int i = m_piEntryRow[t];
        const double sum = m_pdNonBasicRowSum[i];
        const double lhs = m_pdCtrSide[2 * i], rhs = m_pdCtrSide[2 * i + 1];
        const double before = std::fmax(lhs - sum, sum - rhs);
        if (before > 0.0) gain += before * before;
        const double moved = sum + m_pdEntryVal[t] * move;
        const double after = std::fmax(moved - rhs, lhs - moved);
        if (after > 0.0) gain -= after * after;
    }
    if (gain + SIDE_COST_WEIGHT * m_pdCost[j] * move <= 0.0) return false;
    m_piColState[j] = s < 1 ? j + 1 : ~j;
    incColumnSum(j, move);
    return true;
}

void CLP::addSlackVars(double* activity, double bigM) {
    m_dBigM = bigM;
    const int m = m_iRowNum;
    double* val = m_pdAuxBuf;
    int* row = m_piAuxBuf;
    int nz = 0, worst = -1;
    double worstViol = 0.0;
    bool worstAbove = false;
    for (int i = 0; i < m; ++i) {
        if (m_piRowState[i] < SHIFT) continue;
        const double act = activity[i];
        const unsigned int type = m_puCtrType[i];
        const double lhs = m_pdCtrSide[2 * i], rhs = m_pdCtrSide[2 * i + 1];
        const bool narrow = (type & CTR_HAS_LHS) && (type & CTR_HAS_RHS) && rhs - lhs < NARROW_RANGE;
        const double mid = 0.5 * (lhs + rhs);
        double viol, coef;
        bool above;
        if ((type & CTR_HAS_RHS) && act - rhs > m_dCtrTol) {
            viol = act - rhs;
            coef = narrow ? -(act - mid) : -(viol + 1.0);
            above = true;
        } else if ((type & CTR_HAS_LHS) && lhs - act > m_dCtrTol) {
            viol = lhs - act;
            coef = narrow ? mid - act : viol + 1.0;
            above = false;
        } else {
            continue;
        }
        if (viol > worstViol) {
            worstViol = viol;
            worst = nz;
            worstAbove = above;
        }
        val[nz] = coef;
        row[nz] = i;
        ++nz;
    }
    if (nz == 0) return;
    const int worstRow = row[worst];
    val[worst] = worstAbove ? -worstViol : worstViol;
    // addNewColumn takes the cost in the caller's sense; internally it is -bigM.
    const double userCost = m_bMaximize ? -bigM : bigM;
    const int art = addNewColumn(m_iColNum, VAR_HAS_LB, userCost, 0.0, m_dVarInf, nz, val, row, false, true, 0, false);
    // The artificial column becomes basic at partition position k with the most violated row
    // tight beside it. The held column standing at position k moves to the artificial column's
    // position, and the row at value position k to the value position the tight row leaves.
    const int k = m_iBasisSize;
    const int moved = m_piBasicCol[k];
    if (moved != art) {
        m_piBasicCol[art] = moved;
        m_piColState[moved] = m_piColState[moved] >= 1 ? art + 1 : ~art;
    }
    m_piBasicCol[k] = art;
    m_piColState[art] = SHIFT + k;
    const int freed = m_piRowState[worstRow] - SHIFT;
    const int rowAtK = m_piBasicRow[k];
    if (rowAtK != worstRow) {
        m_piBasicRow[freed] = rowAtK;
        m_piRowState[rowAtK] = SHIFT + freed;
    }
    m_piBasicRow[k] = worstRow;
    m_piRowState[worstRow] = worstAbove ? k + 1 : ~k;
    m_iBasisSize = k + 1;
}

// Removes the artificial column, the last column, held at its lower bound outside the
// partition. Its entries are the last ones of the pool.
void CLP::deleteSlackVars() {
    const int art = m_iColNum - 1;
    const int s = m_piColState[art];
    if (s >= SHIFT || s >= 1 || ~s < m_iBasisSize)
        throw new CDataException("CLP::deleteSlackVars(): the artificial column is not held at its lower bound");
    const int n = m_iColNum;
    for (int q = ~s + 1; q < n; ++q) {
        const int j = m_piBasicCol[q];
        m_piBasicCol[q - 1] = j;
        m_piColState[j] = m_piColState[j] >= 1 ? q : ~(q - 1);
        m_pdDual[q - 1] = m_pdDual[q];
    }
    int len = 0;
    for (int t = m_piColFirst[art]; t >= 0; t = m_piColNext[t]) {
        const int i = m_piEntryRow[t];
        if (m_piRowFirst[i] == t) {
            m_piRowFirst[i] = m_piRowNext[t];
        } else {
            int prev = m_piRowFirst[i];
            while (prev >= 0 && m_piRowNext[prev] != t) prev = m_piRowNext[prev];
            if (prev >= 0) m_piRowNext[prev] = m_piRowNext[t];
        }
        --m_piRowLen[i];
        if (m_piRowState[i] < SHIFT) --m_iBasicRowEntryNum;
        ++len;
    }
    // The entries were appended last; the pool shrinks by exactly their number.
    if (m_piColFirst[art] >= 0 && m_piColFirst[art] + len == m_iEntryNum) m_iEntryNum -= len;
    m_piColFirst[art] = -1;
    m_piColLen[art] = 0;
    m_iColNum = n - 1;
    m_bRowNormsValid = false;
    m_bColNormsValid = false;
}

// Value of the artificial column at the current point.
double CLP::PRIME_artificialValue(int art) const { return getVarValue(art); }

// Resets the basis to all columns held and all rows off their sides (always factorisable).
void CLP::PRIME_slackBasis() {
    const int m = m_iRowNum, n = m_iColNum;
    m_bRowNormsValid = false;
    m_bColNormsValid = false;
    for (int j = 0; j < n; ++j) {
        const bool atUpper = std::fabs(m_pdVarBd[2 * j]) > std::fabs(m_pdVarBd[2 * j + 1]);
        m_piBasicCol[j] = j;
        m_piColState[j] = atUpper ? j + 1 : ~j;
    }
    for (int i = 0; i < m; ++i) {
        m_piBasicRow[i] = i;
        m_piRowState[i] = SHIFT + i;
    }
    m_iBasisSize = 0;
    m_iExtraRowNum = 0;
    updateSolution();
    m_bPrimeFeasible = false;
    m_bDualFeasible = false;
}

// Takes the artificial column art out of the basis (to its lower bound 0) and deletes it. A
// basic artificial column leaves by one forced pivot against the tight line of the largest
// pivot-row entry; if that cannot be done, the basis falls back to the slack basis.
void CLP::PRIME_dropArtificial(int art) {
    if (art < 0 || art != m_iColNum - 1) return;
    try {
        const int s = m_piColState[art];
        if (s >= SHIFT) {
            const double x = m_pdBasicVal[s - SHIFT];
            m_bRowNormsValid = false;
            m_bColNormsValid = false;
            // The column is leaving for good: without its penalty (up to 1e20) the duals and the
            // objective of the pivot carry no cancellation.
            m_pdCost[art] = 0.0;
            computeY(nullptr, false);
            m_dObjVal = computeObjValue(false);
            double maxAbs = 0.0;
            const PivotRowScope pivotRows(*this);
            computePivotRow(~art, maxAbs);
            const int n = m_iColNum, k = m_iBasisSize;
            int enter = -1;
            double best = m_dAbsPivTol;
            for (int p = 0; p < n; ++p) {
                const double a = std::fabs(m_pdUd[p]);
                if (a > best) {
                    best = a;
                    enter = p;
                }
            }
            if (enter < 0) throw new CDegenException("CLP::PRIME_dropArtificial(): no pivot");
            dualGetPivotVal(~art, enter, m_pdUb);
            m_dPivot = m_pdUd[enter];
            const double theta = -x / m_dPivot;
            m_dPrimeStep = enter < k ? -theta : theta;
            m_dDualStep = m_pdDual[enter] / m_dPivot;
            m_dPivLineVal = m_pdDual[enter] * theta;
            doPivot(~art, enter, false);
            updateSolution();
            if (std::fabs(x) > m_dVarTol) m_bPrimeFeasible = false;
            m_bDualFeasible = false;
        } else if (s >= 1) {
            // Held at its (infinite) upper bound: no useful basis to keep.
            PRIME_slackBasis();
        } else if (~s < m_iBasisSize) {
            refactorBasis(false); // held through its bound row: the compression moves it out
        }
        deleteSlackVars();
    } catch (CException* e) {
        delete e;
        PRIME_slackBasis();
        deleteSlackVars();
    }
}

int CLP::PRIME_solve() {
    m_iPricingRule = m_iUserPricingRule;
    const int nBefore = m_iColNum;
    PRIME_InitBasis();
    const int art = m_iColNum > nBefore ? m_iColNum - 1 : -1;
    int status = 0;
    try {
        // The first run happens whatever the start penalty; later ones while it is below the limit.
        for (bool first = true; first || m_dBigM < MAX_BIG_M; first = false) {
            status = primeSimplex(MAX_BIG_M, solveIterationCap(), 0, 250, 90);
            if (status != 0) break;
            // A lost basis would send the penalised problem round the same path again: the
            // artificial column goes, and the dual start takes over (the caller sees no
            // feasible end).
            if (m_bBasisLost) break;
            if (!m_bPrimeFeasible) {
                status = solveProblem(false, false);
                if (status != 0) break;
            }
            if (art < 0) return 0;
            if (PRIME_artificialValue(art) <= m_dVarTol) break;
            m_dBigM *= BIG_M_GROWTH;
            m_pdCost[art] = -m_dBigM;
            m_bDualFeasible = false;
            computeY(nullptr, false);
            m_dObjVal = computeObjValue(false);
        }
        if (art < 0) return status;
        const bool artificialLeft = PRIME_artificialValue(art) > m_dVarTol;
        PRIME_dropArtificial(art);
        if (artificialLeft) {
            m_bPrimeFeasible = false;
            if (status == 1) {
                // The penalised problem is unbounded while the artificial column is still in
                // use: the problem may be infeasible as well. Decide it by the dual method.
                DUAL_initBasis();
                status = solveProblem(false, false);
            }
        } else if (status == 1) {
            // The ray may have raised the artificial column, and its removal moved positions:
            // find the ray again on the problem itself, from the feasible basis left.
            status = m_bPrimeFeasible ? primeSimplex(MAX_BIG_M, solveIterationCap(), 0, 250, 90) : solveProblem(false, false);
        }
    } catch (CException*) {
        if (art >= 0 && art == m_iColNum - 1) PRIME_dropArtificial(art);
        throw;
    }
    return status;
}
