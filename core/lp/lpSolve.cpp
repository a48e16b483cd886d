// Solving a prepared LP: the entry optimize, the choice of method and start basis (solveLP), the
// loop of dual and primal simplex runs with separation and column-generation rounds
// (solveProblem), and the getters of the objective, the solution, the reduced costs, the shadow
// prices and the two certificates. Internal values are scaled and in the maximisation sense; the
// getters convert them.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "lp.h"
#include "misc.h"
#include "normCone.h"
#include "polish.h"
#include "workViews.h"

namespace {

// Lines added by separation or column generation before slack ones are cleaned away.
constexpr int CLEANUP_AFTER_LINES = 25;
// Arguments of the simplex runs of the solve loop: iteration cap, perturbation period and the
// percentage of degenerate iterations in a period that triggers a perturbation.
constexpr int SOLVE_MAX_ITS = 1000000000;
// A run that cycles on rounding noise would never reach SOLVE_MAX_ITS in practice: each run is
// also bounded by a cap that grows with the problem size, so such a solve ends as "not solved".
constexpr long long SOLVE_MIN_ITS = 1000000;
constexpr long long SOLVE_ITS_PER_LINE = 1000;
constexpr int PRTB_FREQ = 250;
constexpr int PRTB_PCT = 90;
// Residuals of the refinement below this many rounding units of their terms are left alone.
constexpr double REFINE_NOISE = 16.0;

} // namespace

void CLP::requireUsableObjConst(const char* who) const {
    if (std::fabs(m_dObjConst) < INF) return;
    char text[sizeof(CException::m_cpMsg)];
    std::snprintf(text, sizeof(text), "%s: the objective constant %g is out of range (its magnitude must be below %g)",
                  who, m_bMaximize ? m_dObjConst : -m_dObjConst, INF);
    throw new CDataException(text);
}

void CLP::requireSolvable(const char* who) const {
    requireUsableObjConst(who);
    const char* missing = nullptr;
    if (!(m_uState & STATE_CLOSED)) missing = "the problem is not closed (call closeMatrix first)";
    else if (!(m_uState & (STATE_PREPARED | STATE_SOLVED))) missing = "the problem is not prepared (its preparation failed)";
    if (missing == nullptr) return;
    char text[sizeof(CException::m_cpMsg)];
    std::snprintf(text, sizeof(text), "%s: %s", who, missing);
    throw new CDataException(text);
}

void CLP::optimize(long long, double, const char*) {
    // A caller's change reopened the problem as built: it is prepared again first.
    if (m_bCloseDue) closeMatrix();
    requireSolvable("CLP::optimize");
    // Whatever the solve changes (lines added by separation and generation hooks among them) is the
    // engine's own change.
    const EngineEditScope engine(*this);
    const bool speak = !(m_uMsgMask & (MSG_NO_LP | MSG_SILENT));
    if (m_uState & STATE_PREPARED) {
        if (speak) infoMessage("Solving...\n", 0);
        m_uState &= ~(STATE_SOLVED | STATE_OPTIMAL | STATE_INFEASIBLE);
        m_iCertLine = SHIFT;
        m_lSolveItNum = 0;
        if (m_pOrigLP != nullptr) m_iFullDualState = FULL_DUALS_UNTRIED;
        m_iOrigCertState = ORIG_CERT_UNTRIED;
        m_iSolveStatus = STATUS_OPTIMAL;
        if (hasContradictoryLine()) {
            // Bounds or sides changed after closing so that some line has no value: infeasible,
            // without a certificate (the simplex would take the crossed pair as a fixed value).
            m_bPrimeFeasible = false;
            m_bDualFeasible = false;
            m_uState |= STATE_INFEASIBLE;
            m_iSolveStatus = STATUS_INFEASIBLE;
        } else if (m_iColNum > 0) {
            m_iSolveStatus = solveConesGuarded(true);
        } else {
            m_dObjVal = 0.0;
            m_bPrimeFeasible = true;
            m_bDualFeasible = true;
        }
        m_uState |= STATE_SOLVED;
        if (m_bPrimeFeasible && m_bDualFeasible) m_uState |= STATE_OPTIMAL;
        else if (isLpInfeasible()) m_uState |= STATE_INFEASIBLE;
    } else if (m_uState & STATE_INFEASIBLE) {
        // preprocessing proved the problem infeasible while it was prepared
        m_iSolveStatus = STATUS_INFEASIBLE;
    }
    m_lSolveTime = MISC::getTimeInMlSec() - m_lStartTime;
    if (speak) {
        static const char prefix[] = "Solution Time: ";
        char* end = m_cpMsgBuf;
        for (const char* s = prefix; *s; ++s) *end++ = *s;
        MISC::time2str(m_lSolveTime, end);
        infoMessage(m_cpMsgBuf, 0);
    }
}

// solveLP(generate), with the failures that the cuts of norm cones can cause turned into a status.
// Gradient cuts that chase a point far out make the LP ill-conditioned until the factorisation
// gives up; for a problem with norm cones that is no fault of the caller's problem but the end of
// what the cuts can decide, reported as STATUS_CUTS_UNDECIDED. Without norm cones the exception
// passes on, as every failure of the simplex engine does.
int CLP::solveConesGuarded(bool generate) {
    if (!hasNormCones()) return solveLP(generate);
    try {
        return solveLP(generate);
    } catch (CDegenException* e) {
        delete e;
        m_iCertLine = SHIFT;
        m_bPrimeFeasible = false;
        m_bDualFeasible = false;
        return STATUS_CUTS_UNDECIDED;
    }
}

const char* CLP::solveStatusName() const {
    switch (m_iSolveStatus) {
    case STATUS_NOT_SOLVED:
        return "not solved";
    case STATUS_OPTIMAL:
        return (m_bPrimeFeasible && m_bDualFeasible) ? "optimal" : "not solved";
    case STATUS_INFEASIBLE:
        if (isLpUnbounded()) return "unbounded";
        return isLpInfeasible() ? "infeasible" : "undecided";
    case STATUS_ITERATION_LIMIT:
        return "iteration limit";
    case STATUS_OBJ_BOUND:
        return "objective bound";
    case STATUS_TIME_LIMIT:
        return "time limit";
    case STATUS_CUTS_UNDECIDED:
        return "norm-cone cuts undecided";
    case STATUS_ROUND_LIMIT:
        return "separation round limit";
    default:
        return "undecided";
    }
}

// Work arrays: the point of the unbounded end goes to m_pdUd (every column, as getPrimeSolution
// writes it) and the ray to m_vdConeRay; the separation borrows m_piAuxBuf and m_pdAuxBuf for the
// rows it adds.
int CLP::cutConesAlongRay() {
    const int count = getPrimeSolution(m_pdBasicVal, m_pdUd);
    if (m_vdConeRay.size() < static_cast<size_t>(m_iColNum)) m_vdConeRay.resize(static_cast<size_t>(m_iColNum));
    int n = 0;
    double* x = nullptr;
    double* ray = m_vdConeRay.data();
    int* hd = nullptr;
    if (count <= 0 || !whyLpUnbounded(n, x, ray, hd) || n <= 0) return 0;
    double xMax = 0.0, rMax = 0.0;
    for (int j = 0; j < n; ++j) {
        xMax = std::fmax(xMax, std::fabs(x[j]));
        rMax = std::fmax(rMax, std::fabs(ray[j]));
    }
    if (!(rMax > 0.0)) return 0;
    // The far point lies RAY_REACH times as far out as the point (or at the reach limit): far
    // enough that its cut is close to the cut at the ray's direction, near enough that its values
    // keep their precision.
    const double reach = std::fmin(RAY_REACH * std::fmax(1.0, xMax), coneReachLimit());
    struct RayScope {
        CLP& lp;
        RayScope(CLP& owner, const double* r, double step) : lp(owner) {
            lp.m_pdConeRay = r;
            lp.m_dConeRayStep = step;
        }
        ~RayScope() { lp.m_pdConeRay = nullptr; }
    } scope(*this, ray, reach / rMax);
    const int rows0 = m_iRowNum;
    separate(count, m_pdUd, m_piVarHd, true);
    return m_iRowNum - rows0;
}

bool CLP::hasNormCones() const { return m_pNormCone != nullptr && m_pNormCone->m_iCtrNum > 0; }

// The primal start with its big-M solve. When it cannot drive its artificial column out, the LP
// is infeasible: the dual method then proves it with a certificate and leaves the feasibility
// flags as a dual infeasible end does.
int CLP::solveFromPrimalStart() {
    m_iCurMethod = 1;
    int status = PRIME_solve();
    // the primal start runs its last simplex call itself; only that call's count is known here
    if (m_iItNum > 1) m_lSolveItNum += m_iItNum - 1;
    if (status == STATUS_OPTIMAL && !m_bPrimeFeasible) status = solveFromDualStart();
    // A ray found away from a feasible point proves nothing: the solve loop goes on from there.
    else if (status == STATUS_INFEASIBLE && m_iCurMethod == 1 && !m_bPrimeFeasible) status = solveProblem(false, false);
    return status;
}

// The dual start basis (crash) and the solve loop from it.
int CLP::solveFromDualStart() {
    m_iCurMethod = 2;
    m_iSepRule = m_iUserSepRule;
    DUAL_initBasis();
    return solveProblem(false, false);
}

int CLP::solveLP(bool generate) {
    int status;
    // Bounds or sides crossed after preparation (a caller's change before a MIP search) leave the
    // LP without a point: it is infeasible without a certificate, as the state word says, and the
    // simplex, which would hold a crossed column at one bound as if fixed, does not run.
    if (hasContradictoryLine()) {
        m_iCertLine = SHIFT;
        m_bPrimeFeasible = false;
        m_bDualFeasible = false;
        m_uState |= STATE_INFEASIBLE;
        return STATUS_INFEASIBLE;
    }
    // Both start bases hold the columns without finite bounds that they cannot make basic at 0.
    holdFreeColumnsAtZero(false);
    const bool primalFirst = m_iLpMethod == 1 || (m_iLpMethod == 0 && m_iColNum > m_iRowNum);
    m_bStalled = false;
    status = primalFirst ? solveFromPrimalStart() : solveFromDualStart();
    // A run that stopped making progress (it cycled, or pivoted on rounding noise, through every
    // remedy of its loop) gives no answer: the other method starts afresh from its own basis.
    if (status == STATUS_ITERATION_LIMIT && m_bStalled) {
        m_iCertLine = SHIFT;
        m_bStalled = false;
        status = primalFirst ? solveFromDualStart() : solveFromPrimalStart();
    }
    // A dual infeasible end whose certificate does not prove infeasibility (it leans on a bound
    // that is absent) is not trusted: the primal method decides instead, and an infeasibility
    // that stays unproven is reported as no result rather than as infeasible.
    if (status == STATUS_INFEASIBLE && m_iCurMethod == 2 && !infeasibilityProven()) {
        m_iCertLine = SHIFT;
        try {
            status = solveFromPrimalStart();
        } catch (CDegenException* e) {
            // the second opinion failed too: no result, and no claim of infeasibility
            delete e;
            m_iCertLine = SHIFT;
            m_bPrimeFeasible = false;
            m_bDualFeasible = false;
            return STATUS_ITERATION_LIMIT;
        }
        if (status == STATUS_INFEASIBLE && m_iCurMethod == 2 && !infeasibilityProven()) {
            m_iCertLine = SHIFT;
            m_bDualFeasible = false;
        }
    }
    // An optimum with a column held at an infinite bound is a corner of the artificial box, not a
    // vertex of the LP (it happens when a zero-cost direction exists): move such columns to their
    // finite bound and solve on from there.
    for (int pass = 0; status == STATUS_OPTIMAL && pass < MAX_BOUND_RELEASES; ++pass) {
        if (releaseInfiniteBounds() == 0) break;
        updateSolution();
        m_bPrimeFeasible = false;
        m_bDualFeasible = false;
        status = solveProblem(false, false);
    }
    // The simplex tests feasibility in scaled units, so a row or column with a large scale
    // exponent may end outside its side in user units: solve on with tolerances tightened by the
    // factor missed, then put them back (polish.h).
    for (int pass = 0; status == STATUS_OPTIMAL && pass < MAX_POLISH_PASSES; ++pass) {
        if (m_iExtraRowNum == 0) refineBasicSolution();
        const double viol = userPrimalViolation();
        if (!(viol > zorva::polishTarget(*this))) break;
        {
            zorva::CTightFeasibility tight(*this, zorva::polishFactor(*this, viol));
            m_bPrimeFeasible = false;
            status = solveProblem(false, false);
        }
        if (status != STATUS_OPTIMAL) {
            // Rows that meet only within the usual tolerances (sides that miss each other by less
            // than them) leave no point under the tightened ones: the point of the usual
            // tolerances is the answer, solved for again as it was.
            m_iCertLine = SHIFT;
            m_bPrimeFeasible = false;
            status = solveProblem(false, false);
            break;
        }
        if (m_iExtraRowNum == 0 && pass + 1 == MAX_POLISH_PASSES) refineBasicSolution();
    }
    // A ray of the LP without the cuts that norm cones still need proves nothing: the solve loop
    // cuts the cones along it (and reports unbounded only for a ray that every cone allows).
    if (status == STATUS_INFEASIBLE && m_iCurMethod == 1 && m_bPrimeFeasible && hasNormCones())
        status = solveProblem(false, false);
    if (status != STATUS_OPTIMAL || !generate) return status;
    const bool rows = (m_uGenFlags & GEN_ROWS) != 0;
    const bool cols = (m_uGenFlags & GEN_COLUMNS) != 0;
    if (rows) {
        m_bPrimeFeasible = false;
        if (cols) m_bDualFeasible = false;
    } else if (cols) {
        m_bDualFeasible = false;
    } else if (m_bPrimeFeasible && m_bDualFeasible) {
        return STATUS_OPTIMAL;
    }
    return solveProblem(rows, cols);
}

int CLP::solveProblem(bool separateRows, bool generateCols) {
    m_iSepRule = m_iUserSepRule;
    m_iPricingRule = m_iUserPricingRule;
    // A basis installed by the caller may hold a column without finite bounds at a stand-in of
    // +-m_dVarInf (a bound removed by a setter, a generated column): it moves to 0, and the
    // values it changes are checked by the dual method.
    if (holdFreeColumnsAtZero(true) > 0) {
        updateSolution();
        m_bPrimeFeasible = false;
    }
    int added = 0;
    const bool cones = hasNormCones();
    for (int round = 0;; ++round) {
        if (m_bPrimeFeasible && m_bDualFeasible) return STATUS_OPTIMAL;
        // Simplex phase. Each run may undo a perturbation and so hand the basis back to the other
        // method; the number of such hand-overs is capped.
        bool rayCut = false;
        for (int runs = 0; !(m_bPrimeFeasible && m_bDualFeasible); ++runs) {
            if (runs >= MAX_SIMPLEX_ALTERNATIONS) return STATUS_ITERATION_LIMIT;
            int status;
            if (!m_bPrimeFeasible) {
                m_bRowNormsValid = false;
                status = dualSimplex(-INF, solveIterationCap(), 0, true, true, PRTB_FREQ, PRTB_PCT);
                // An infeasible end proves infeasibility through its pivot row whatever the costs;
                // it is the end of a dual-feasible method, which is what isLpInfeasible reports.
                if (status == STATUS_INFEASIBLE) m_bDualFeasible = true;
            } else {
                m_bColNormsValid = false;
                status = primeSimplex(INF, solveIterationCap(), 0, PRTB_FREQ, PRTB_PCT);
            }
            if (m_iItNum > 1) m_lSolveItNum += m_iItNum - 1;
            // A ray of the primal method proves unboundedness only from a feasible point: one
            // found while the values were outside their bounds (perturbed bounds put back, or
            // drift) sends the basis to the dual method, which restores feasibility first.
            if (status == STATUS_INFEASIBLE && m_iCurMethod == 1 && !m_bPrimeFeasible) continue;
            // A ray of the primal method with norm cones: the cones the ray leaves (or that a
            // point far along it breaks) are cut there, and the loop goes on from the new rows.
            if (status == STATUS_INFEASIBLE && m_iCurMethod == 1 && cones) {
                const int cuts = cutConesAlongRay();
                if (cuts > 0) {
                    added += cuts;
                    rayCut = true;
                    break;
                }
            }
            if (status != STATUS_OPTIMAL) return status;
        }
        if (round >= MAX_GENERATION_ROUNDS) {
            // the hooks may still have lines to offer: the basis is not proven optimal
            if (separateRows || rayCut) m_bPrimeFeasible = false;
            if (generateCols || rayCut) m_bDualFeasible = false;
            return STATUS_ROUND_LIMIT;
        }
        if (rayCut) {
            // The rows enter with their activities at the vertex where the ray starts, which they
            // may cut off: the dual method restores feasibility first.
            m_bPrimeFeasible = false;
            m_bDualFeasible = false;
            continue;
        }
        if (added > CLEANUP_AFTER_LINES) {
            deleteNonBasicLines(m_iBaseRowNum, m_iBaseColNum, true, m_dCtrTol);
            added = 0;
        }
        int newRows = 0;
        if (separateRows) {
            // the virtual separate falls back to the norm-cone separator, or clears GEN_SEPARATE
            const int count = getPrimeSolution(m_pdBasicVal, m_pdUd);
            const int rows0 = m_iRowNum;
            // A point that has run off this far breaks a cone that the cuts chase outwards: they
            // would only drive the LP into numerical ruin, and decide nothing.
            if (cones && m_pNormCone->violatedReach(this, m_pdUd) > coneReachLimit()) {
                m_bPrimeFeasible = false;
                return STATUS_CUTS_UNDECIDED;
            }
            separate(count, m_pdUd, m_piVarHd, true);
            newRows = m_iRowNum - rows0;
            added += newRows;
            m_bPrimeFeasible = (newRows == 0);
        }
        if (newRows > 0 || !generateCols) continue;
        // Column generation from the unscaled row duals; the default hook clears GEN_COLUMNS.
        getDualRowVars(m_pdUb, m_pdDual, false);
        const int cols0 = m_iColNum;
        generateColumns(m_iRowNum, m_piCtrHd, m_pdUb);
        const int newCols = m_iColNum - cols0;
        added += newCols;
        m_bDualFeasible = (newCols == 0);
    }
}

int CLP::releaseInfiniteBounds() {
    int moved = 0;
    for (int p = m_iBasisSize; p < m_iColNum; ++p) {
        const int j = m_piBasicCol[p];
        const int s = m_piColState[j];
        const unsigned int t = m_puVarType[j];
        if (s >= 1 && !(t & VAR_HAS_UB) && (t & VAR_HAS_LB)) {
            m_piColState[j] = ~p;
            ++moved;
        } else if (s < 1 && !(t & VAR_HAS_LB) && (t & VAR_HAS_UB)) {
            m_piColState[j] = p + 1;
            ++moved;
        }
    }
    return moved;
}

void CLP::refineBasicSolution() {
    // Work array: m_pdAuxBuf[0 .. m-1] holds the residual and then the correction.
    const int k = m_iBasisSize, m = m_iRowNum;
    if (k == 0 || m_iExtraRowNum != 0) return;
    const zorva::WorkBorrow held("m_pdAuxBuf", m_pdAuxBuf, m, "CLP::refineBasicSolution");
    double* r = m_pdAuxBuf;
    for (int p = 0; p < k; ++p) {
        // A residual within the rounding of the terms that make it up is noise (large held
        // values cancel in it); correcting by it would only add that noise.
        const int i = m_piBasicRow[p];
        const double side = getTightSide(i), held = m_pdNonBasicRowSum[i];
        double lh = 0.0, size = std::fabs(side) + std::fabs(held);
        for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
            const int q = getColumnPosition(m_piEntryCol[e]);
            if (q >= k) continue;
            const double t = m_pdEntryVal[e] * m_pdBasicVal[q];
            lh += t;
            size += std::fabs(t);
        }
        const double res = side - held - lh;
        r[p] = std::fabs(res) > REFINE_NOISE * DBL_EPSILON * size ? res : 0.0;
    }
    for (int p = k; p < m; ++p) r[p] = 0.0;
    // The residual is tiny; the factorisation drops values at its drop tolerance, so it is solved
    // at unit size and scaled back.
    double big = 0.0;
    for (int p = 0; p < k; ++p) big = std::fmax(big, std::fabs(r[p]));
    if (big == 0.0) return;
    int e;
    std::frexp(big, &e);
    for (int p = 0; p < k; ++p) r[p] = std::ldexp(r[p], -e);
    computeX(r, -1);
    for (int p = 0; p < m; ++p) {
        m_pdBasicVal[p] += std::ldexp(r[p], e);
        r[p] = 0.0;
    }
    m_dObjVal = computeObjValue(false);
}

bool CLP::infeasibilityProven() {
    // Work arrays: the multipliers go to m_pdAuxRowBuf (rows) and m_pdAuxBuf (columns).
    int m = 0, n = 0;
    int* rowHd = m_piCtrHd;
    int* colHd = m_piVarHd;
    double* y = m_pdAuxRowBuf;
    double* z = m_pdAuxBuf;
    if (!reducedInfeasibility(m, rowHd, y, n, colHd, z)) return false;
    double total = 0.0;
    for (int i = 0; i < m; ++i) {
        if (std::fabs(y[i]) <= m_dShadowPriceTol) continue;
        const unsigned int need = y[i] > 0 ? CTR_HAS_RHS : CTR_HAS_LHS;
        if (!(m_puCtrType[i] & need)) return false;
        total += y[i] * (y[i] > 0 ? getRHS(i) : getLHS(i));
    }
    for (int j = 0; j < n; ++j) {
        if (std::fabs(z[j]) <= m_dRedCostTol) continue;
        const unsigned int need = z[j] > 0 ? VAR_HAS_UB : VAR_HAS_LB;
        if (!(m_puVarType[j] & need)) return false;
        total += z[j] * (z[j] > 0 ? getVarUpBound(j) : getVarLoBound(j));
    }
    return total < -m_dCtrTol;
}

bool CLP::isReducedByPreprocessing() const { return (m_uPrepFlags & PREP_ON) != 0; }

double CLP::userPrimalViolation() const {
    double worst = 0.0;
    auto check = [&worst](double below, double above, double bound) {
        const double v = std::fmax(below, above) / std::fmax(1.0, std::fabs(bound));
        if (v > worst) worst = v;
    };
    const int k = m_iBasisSize;
    for (int p = 0; p < k; ++p) {
        const int j = m_piBasicCol[p];
        const unsigned int t = m_puVarType[j];
        const double v = std::ldexp(m_pdBasicVal[p], m_pcColScale[j]);
        if (t & VAR_HAS_LB) {
            const double lo = std::ldexp(m_pdVarBd[2 * j], m_pcColScale[j]);
            check(lo - v, 0.0, lo);
        }
        if (t & VAR_HAS_UB) {
            const double up = std::ldexp(m_pdVarBd[2 * j + 1], m_pcColScale[j]);
            check(0.0, v - up, up);
        }
    }
    const int me = m_iRowNum + m_iExtraRowNum;
    for (int p = k; p < me; ++p) {
        const int i = m_piBasicRow[p];
        const unsigned int t = m_puCtrType[i];
        const double a = std::ldexp(m_pdBasicVal[p], -m_pcRowScale[i]);
        if (t & CTR_HAS_LHS) {
            const double lo = std::ldexp(m_pdCtrSide[2 * i], -m_pcRowScale[i]);
            check(lo - a, 0.0, lo);
        }
        if (t & CTR_HAS_RHS) {
            const double up = std::ldexp(m_pdCtrSide[2 * i + 1], -m_pcRowScale[i]);
            check(0.0, a - up, up);
        }
    }
    return worst;
}

// ---------------------------------------------------------------------------------------------
// Objective conversions
// ---------------------------------------------------------------------------------------------

double CLP::getNotScaledObjVal(double v) const { return std::ldexp(v, -m_iObjScaleExp) * m_dObjMult + m_dObjConst; }

double CLP::getScaledObjVal(double v) const { return std::ldexp(v - m_dObjConst, m_iObjScaleExp) / m_dObjMult; }

double CLP::getObjVal() {
    double v = m_dObjVal;
    if (v > -INF) v = getNotScaledObjVal(v);
    return m_bMaximize ? v : -v;
}

// ---------------------------------------------------------------------------------------------
// Solution, reduced costs, shadow prices
// ---------------------------------------------------------------------------------------------

namespace {

// Gives hd the object's handles, or copies them into the caller's array.
void handlesOut(int*& hd, int* own, int count) {
    if (hd == nullptr) {
        hd = own;
    } else if (hd != own && count > 0) {
        std::memcpy(hd, own, sizeof(int) * static_cast<size_t>(count));
    }
}

// Gives v the object's values, or copies them into the caller's array.
void valuesOut(double*& v, double* own, int count) {
    if (v == nullptr) {
        v = own;
    } else if (v != own && count > 0) {
        std::memcpy(v, own, sizeof(double) * static_cast<size_t>(count));
    }
}

} // namespace

int CLP::getSolution(double*& x, int*& hd) {
    hd = m_piVarHd;
    if (x == nullptr) x = m_pdUd != nullptr ? m_pdUd : m_pdAuxBuf;
    // Values exist only after a solve (or a preparation that decided the problem with basic
    // values); otherwise there is nothing to report.
    if (!(m_uState & STATE_SOLVED) || m_pdBasicVal == nullptr) return 0;
    return getPrimeSolution(m_pdBasicVal, x);
}

int CLP::getReducedCosts(double*& d, int*& hd) {
    if (hasFullDuals()) {
        // The reduced costs of every column of the caller's problem, in the order of the solution
        // (current columns, then those preprocessing removed), whose handles getSolution leaves in
        // m_piVarHd; the postsolve rewrites them there.
        const int total = static_cast<int>(m_vdFullRedCost.size());
        if (getPrimeSolution(m_pdBasicVal, m_pdAuxBuf) != total) return 0;
        handlesOut(hd, m_piVarHd, total);
        if (d == nullptr) d = m_vdFullRedCost.data();
        else if (d != m_vdFullRedCost.data()) std::memcpy(d, m_vdFullRedCost.data(), sizeof(double) * static_cast<size_t>(total));
        return total;
    }
    const int n = m_iColNum;
    handlesOut(hd, m_piVarHd, n);
    if (d == nullptr) {
        // The norm array is borrowed: the steepest-edge weights it held are gone.
        d = m_pdNorm != nullptr ? m_pdNorm : m_pdAuxBuf;
        m_bRowNormsValid = false;
        m_bColNormsValid = false;
    }
    for (int j = 0; j < n; ++j) d[j] = 0.0;
    if (!(m_uState & STATE_SOLVED) || m_pdDual == nullptr) return n;
    for (int p = m_iBasisSize; p < n; ++p) {
        const double v = m_pdDual[p];
        if (std::fabs(v) <= m_dZeroTol) continue;
        const int j = m_piBasicCol[p];
        d[j] = std::ldexp(v, -m_pcColScale[j] - m_iObjScaleExp) * m_dObjMult;
    }
    return n;
}

int CLP::getShadowPrices(double*& y, int*& hd) {
    if (hasFullDuals()) {
        // Every row of the caller's problem, in its order, with the caller's handles.
        const int m0 = static_cast<int>(m_vdFullRowDual.size());
        handlesOut(hd, m_viFullRowHd.data(), m0);
        if (y == nullptr) y = m_vdFullRowDual.data();
        else if (y != m_vdFullRowDual.data()) std::memcpy(y, m_vdFullRowDual.data(), sizeof(double) * static_cast<size_t>(m0));
        return m0;
    }
    const int m = m_iRowNum;
    handlesOut(hd, m_piCtrHd, m);
    if (y == nullptr) y = m_pdUb != nullptr ? m_pdUb : m_pdAuxRowBuf;
    if (!(m_uState & STATE_SOLVED) || m_pdDual == nullptr) {
        for (int i = 0; i < m; ++i) y[i] = 0.0;
        return m;
    }
    getDualRowVars(y, m_pdDual, false);
    if (m_dObjMult != 1.0)
        for (int i = 0; i < m; ++i) y[i] *= m_dObjMult;
    return m;
}

// ---------------------------------------------------------------------------------------------
// Certificates
// ---------------------------------------------------------------------------------------------

bool CLP::decodeInfeasibleLine(int& line, bool& above) const {
    // The dual simplex stores the infeasible line code plus SHIFT (above) or minus SHIFT (below);
    // the primal simplex stores a tight position in [0, n); SHIFT itself means no certificate.
    const int c = m_iCertLine;
    if (c == SHIFT) return false;
    if (c > SHIFT / 2) {
        above = true;
        line = c - SHIFT;
    } else if (c < -SHIFT / 2) {
        above = false;
        line = c + SHIFT;
    } else {
        return false;
    }
    if (line == 0) return false;
    if (line > 0) return line - 1 < m_iRowNum;
    return ~line < m_iColNum;
}

bool CLP::whyLpInfeasible(int& m, int*& rowHd, double*& rowMult, int& n, int*& colHd, double*& colMult) {
    if (m_pOrigLP == nullptr) return reducedInfeasibility(m, rowHd, rowMult, n, colHd, colMult);
    // The problem solved is the one preprocessing left, whose certificate proves nothing about
    // the caller's rows (or, when preprocessing proved infeasibility, does not exist): the
    // certificate is that of the kept problem.
    if (!hasOriginalCertificate()) {
        m = 0;
        n = 0;
        return false;
    }
    m = static_cast<int>(m_vdOrigCertRow.size());
    n = static_cast<int>(m_vdOrigCertCol.size());
    handlesOut(rowHd, m_viOrigCertRowHd.data(), m);
    handlesOut(colHd, m_viOrigCertColHd.data(), n);
    valuesOut(rowMult, m_vdOrigCertRow.data(), m);
    valuesOut(colMult, m_vdOrigCertCol.data(), n);
    return true;
}

bool CLP::reducedInfeasibility(int& m, int*& rowHd, double*& rowMult, int& n, int*& colHd, double*& colMult) {
    m = m_iRowNum;
    n = m_iColNum;
    handlesOut(rowHd, m_piCtrHd, m);
    handlesOut(colHd, m_piVarHd, n);
    if (rowMult == nullptr) rowMult = m_pdUb != nullptr ? m_pdUb : m_pdAuxRowBuf;
    if (colMult == nullptr) colMult = m_pdDual != nullptr ? m_pdDual : m_pdAuxBuf;
    int line = 0;
    bool above = false;
    if (!decodeInfeasibleLine(line, above)) {
        // A row without entries whose sides exclude 0 proves infeasibility alone; preparation and
        // the solve find such a row before any simplex runs, so it leaves no certificate line.
        const int empty = (m_uState & STATE_INFEASIBLE) ? contradictoryEmptyRow() : -1;
        if (empty < 0) {
            m = 0;
            n = 0;
            return false;
        }
        for (int i = 0; i < m; ++i) rowMult[i] = 0.0;
        for (int j = 0; j < n; ++j) colMult[j] = 0.0;
        rowMult[empty] = (m_puCtrType[empty] & CTR_HAS_RHS) && getRHS(empty) < -m_dCtrTol ? 1.0 : -1.0;
        return true;
    }
    if (m_pdUd == nullptr || m_piBasicRow == nullptr) {
        m = 0;
        n = 0;
        return false;
    }
    for (int i = 0; i < m; ++i) rowMult[i] = 0.0;
    // Row multipliers in user units: the infeasible row itself, then the tight rows through the
    // pivot row that the last dual iteration left in m_pdUd.
    const double own = above ? 1.0 : -1.0;
    const double s = above ? -1.0 : 1.0;
    if (line > 0) rowMult[line - 1] = std::ldexp(own, m_pcRowScale[line - 1]);
    for (int p = 0; p < m_iBasisSize; ++p) {
        const int r = m_piBasicRow[p];
        if (r >= 0) rowMult[r] += s * std::ldexp(m_pdUd[p], m_pcRowScale[r]);
    }
    // Column multipliers: each is minus the weighted sum of its column in the user's rows, so that
    // the rows and bounds add up to the zero vector exactly. This covers the infeasible column, the
    // bound rows and the held columns, including fixed ones for which the pivot row holds no entry.
    for (int j = 0; j < n; ++j) {
        double sum = 0.0;
        for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e]) {
            const int i = m_piEntryRow[e];
            if (rowMult[i] == 0.0) continue;
            sum += rowMult[i] * std::ldexp(m_pdEntryVal[e], -m_pcRowScale[i] - m_pcColScale[j]);
        }
        colMult[j] = -sum;
    }
    return true;
}

int CLP::contradictoryEmptyRow() const {
    for (int i = 0; i < m_iRowNum; ++i) {
        if (m_piRowFirst[i] >= 0) continue;
        const unsigned int t = m_puCtrType[i];
        if (((t & CTR_HAS_RHS) && getRHS(i) < -m_dCtrTol) || ((t & CTR_HAS_LHS) && getLHS(i) > m_dCtrTol)) return i;
    }
    return -1;
}

bool CLP::whyLpUnbounded(int& n, double*& x, double*& ray, int*& colHd) {
    n = m_iColNum;
    handlesOut(colHd, m_piVarHd, n);
    const bool ownPoint = (x == nullptr);
    if (ownPoint) x = m_pdUd != nullptr ? m_pdUd : m_pdAuxBuf;
    if (ray == nullptr) ray = m_pdDual != nullptr ? m_pdDual : m_pdAuxRowBuf;
    const int p = m_iCertLine;
    if (m_pdUb == nullptr || m_pdBasicVal == nullptr || p < 0 || p >= n) {
        n = 0;
        return false;
    }
    // The certificate covers the n current columns. The solution routine also appends the columns
    // that preprocessing removed, so a caller's array of n values is filled through the work array.
    if (ownPoint) {
        getPrimeSolution(m_pdBasicVal, x);
    } else {
        getPrimeSolution(m_pdBasicVal, m_pdAuxBuf);
        std::memcpy(x, m_pdAuxBuf, sizeof(double) * static_cast<size_t>(n));
    }
    // The direction of the released line as the primal ratio test took it (a column at an
    // absent bound moves the way its dual points); read before the ray, which may be the dual
    // array, is cleared.
    const bool flag = PRIME_releaseFlag(p);
    for (int j = 0; j < n; ++j) ray[j] = 0.0;
    const int k = m_iBasisSize;
    if (p >= k) {
        const int j = m_piBasicCol[p];
        ray[j] = std::ldexp(flag ? 1.0 : -1.0, m_pcColScale[j]);
    }
    for (int q = 0; q < k; ++q) {
        const int j = m_piBasicCol[q];
        const double v = std::ldexp(m_pdUb[q], m_pcColScale[j]);
        ray[j] = flag ? -v : v;
    }
    return true;
}

int CLP::solveIterationCap() const {
    const long long cap = SOLVE_MIN_ITS + SOLVE_ITS_PER_LINE * (static_cast<long long>(m_iRowNum) + m_iColNum);
    return static_cast<int>(std::min<long long>(cap, SOLVE_MAX_ITS));
}
