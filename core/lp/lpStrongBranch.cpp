// Strong-branching pivots of CLP: a few dual simplex iterations that estimate how far the
// objective falls after a tentative bound change, without ever refactorising. Every basis change
// is recorded as an out multiplicator of the CLU on top of the factorisation that exists on
// entry, and every solve goes through the solves that apply them (solveWithOutMults,
// solveTrWithOutMults). Any difficulty ends the estimate with STRBR_FAILED instead of a
// refactorisation; the caller restores the partition afterwards, and the estimate itself puts the
// CLU's multiplicator counters back on every way out, so that nothing of its iterations remains
// in the factorisation.
//
// How the out multiplicators represent the partition B' reached from the factorised B:
//  - a basis row at position p replaced by a row whose pivot row (multipliers over the basis
//    rows) is w: B' = R B with row p of R equal to w (row type, from m_pdUd);
//  - a partition column at slot q replaced by a column whose solved direction is a: B' = B E with
//    column q of E equal to a (column type, from m_pdUb);
//  - the partition grown by a column c and a row i: B is taken as diag(B, 1); a column multiplicator
//    with the solved column of c and 1 in the new position gives [[B, a_c], [0, 1]], and a row
//    multiplicator with the pivot row of i (its last entry the pivot) then gives the row of i.
//
// The bookkeeping of the partition and the pieces of the pivot row that neither solve nor borrow
// (lpPivot.cpp, lpDual.cpp) are those of the simplex methods. What stays here differs on purpose:
// the solves apply the out multiplicators, the multiplicators are recorded instead of LU updates
// and never lead to a refactorisation, the column-wise completion of the pivot row keeps its
// row-indexed multipliers in m_pdUb (m_pdAuxRowBuf belongs to the caller) and leaves fixed columns
// at 0, and the ratio test has no long steps and no cost shifting.
//
// Work arrays: m_pdUd holds the pivot row (tight positions 0..n-1), m_piUdHeldIdx after a
// row-wise pivot row the held positions where it is non-zero (which the ratio test, the dual
// update and the clearing of the next pivot row then walk instead of every held position),
// m_pdUb the entering direction (value positions 0..m+e-1; before the pivot check fills it, the
// column-wise pivot row keeps the multipliers by row index in its first m entries), m_pRatioKeys
// the candidates of the ratio test.
// Nothing else is borrowed, in particular none of m_piAuxBuf, m_pdAuxBuf and m_pdAuxRowBuf, which
// the caller may use to keep its saved state.
#include <cmath>
#include <cstring>

#include "lp.h"
#include "lu.h"
#include "misc.h"
#include "workViews.h"

namespace {

// Bound of the ratio test before any candidate is seen.
constexpr double NO_RATIO = 1e20;
// Factor by which the completion of the pivot row favours the traversal that the storage keeps
// contiguous: the other one is taken only when it touches this many times fewer entries.
constexpr long long STORAGE_ORDER_FACTOR = 16;

// Puts the multiplicator counters of a CLU back when it goes out of scope: the multiplicators
// recorded meanwhile are dropped (their entries are append-only), on every way out of the estimate.
class MultStateGuard {
public:
    explicit MultStateGuard(CLU* lu) : m_pLU(lu), m_state(lu->saveMultState()) {}
    ~MultStateGuard() { m_pLU->restoreMultState(m_state); }
    MultStateGuard(const MultStateGuard&) = delete;
    MultStateGuard& operator=(const MultStateGuard&) = delete;

private:
    CLU* m_pLU;
    CLU::MultState m_state;
};

// A held column at tight position p without finite bounds (held at 0; only the dual 0 is feasible).
inline bool isHeldFree(const CLP& lp, int p) { return p >= lp.m_iBasisSize && lp.isFreeColumn(lp.m_piBasicCol[p]); }

// Oriented rate u (> 0: the dual moves towards zero as the dual step grows) and signed dual d of
// the tight line at position p for a leaving line at the side given by sideSign. Returns false for
// a line that cannot enter: an equation, a fixed column, or a rate not above the tolerance t.
inline bool orientedCandidate(const CLP& lp, int p, double sideSign, double t, double& u, double& d,
                              double& tau) {
    bool atLower;
    if (!lp.tightLineSide(p, atLower, tau)) return false;
    u = lp.m_pdUd[p] * sideSign;
    d = lp.m_pdDual[p];
    if (atLower) {
        u = -u;
        d = -d;
    }
    // A held column without finite bounds moves either way: it is taken at the side from which
    // the step moves it, as in the dual ratio test of the simplex.
    if (u < 0.0 && isHeldFree(lp, p)) {
        u = -u;
        d = -d;
    }
    return u > t;
}

} // namespace

// ---------------------------------------------------------------------------------------
// The estimate
// ---------------------------------------------------------------------------------------

int CLP::STRBR_estimateObjDecrease(double bound, int maxIts) {
    if (m_pLU == nullptr) return STRBR_FAILED;
#ifdef ZORVA_CHECKS
    // The estimate runs right after a refactorisation: the factor carries no multiplicator, so the
    // out multiplicators added here are the only ones and the solves that apply them are exact.
    if (m_pLU->m_iMultNum != 0)
        throw new CDataException("CLP::STRBR_estimateObjDecrease: multiplicators present on entry");
#endif
    MultStateGuard guard(m_pLU);
    const PivotRowScope pivotRows(*this);
    m_bPrimeFeasible = false;
    m_iCurMethod = 2;
    switchSeparation(SEP_DANCIG, false);
    for (int it = 1;;) {
        try {
            int leave = 0, enter = STRBR_NO_ENTER;
            bool side = false;
            STRBR_dualSeekPivot(leave, enter, side);
            if (leave == 0) return STRBR_SOLVED;
            if (enter == STRBR_NO_ENTER) return STRBR_INFEASIBLE;
            if (enter < 0) return STRBR_FAILED;
            if (it < maxIts) {
                if (!STRBR_doPivot(leave, enter, side)) return STRBR_FAILED;
            } else {
                // The last iteration makes no pivot: it only counts the objective change it would
                // bring, which the dual feasible step guarantees.
                m_dObjVal += m_dPivLineVal;
            }
        } catch (CDegenException* e) {
            // The iteration counts as done with the objective unchanged.
            delete e;
        }
        if (bound > m_dObjVal) return STRBR_BOUND_REACHED;
        if (++it > maxIts) return STRBR_ITERATION_LIMIT;
    }
}

void CLP::STRBR_dualSeekPivot(int& leave, int& enter, bool& side) {
    enter = STRBR_NO_ENTER;
    leave = innerSeparate(side);
    if (leave == 0) return;
    enter = STRBR_dualRatioTest(leave, side);
    if (enter < 0) return;
    if (enter >= SHIFT) { // a dual infeasibility: no cost is shifted here
        enter = STRBR_BAD_PIVOT;
        return;
    }
    const double pv = STRBR_dualGetPivotVal(leave, enter, m_pdUb);
    const bool agree = std::fabs(pv - m_dPivot) <= m_dPivAbsDiffTol && std::fabs(pv / m_dPivot - 1.0) <= m_dPivRelDiffTol;
    if (!agree) enter = STRBR_BAD_PIVOT;
}

// ---------------------------------------------------------------------------------------
// Ratio test, pivot row and pivot check
// ---------------------------------------------------------------------------------------

// One pass bounds the ratios with the tolerance added (and stops at a dual infeasibility), the
// second takes among the ratios up to that bound the pivot whose magnitude lies nearest to a power
// of two around one, a smaller ratio breaking near ties; the first such line wins a tie.
int CLP::STRBR_dualRatioTest(int leave, bool side) {
    double maxAbs = 0.0;
    STRBR_computeUd(leave, maxAbs);
    double t = m_dRelPivTol * maxAbs;
    if (t < m_dAbsPivTol) t = m_dAbsPivTol;
    if (t > m_dMaxPivTol) t = m_dMaxPivTol;
    const int k = m_iBasisSize;
    const double sideSign = side ? 1.0 : -1.0;
    double ratioBound = NO_RATIO;
    // The candidates of the first pass with their ratios, in position order, so that the second
    // pass looks at them alone. Their oriented rate is the magnitude of their pivot row entry
    // (it passed u > t > 0, and orienting only changes the sign). The pass visits the positions
    // in increasing order; when the pivot row lists its non-zero held positions, the list stands
    // for the held part.
    RatioKey* keys = m_pRatioKeys;
    int nc = 0;
    // Adds the candidate at position p; false for a dual infeasibility.
    const auto consider = [&](int p) {
        if (std::fabs(m_pdUd[p]) <= t) return true;
        double u, d, tau;
        if (!orientedCandidate(*this, p, sideSign, t, u, d, tau)) return true;
        if (d < -tau || (d > tau && isHeldFree(*this, p))) return false;
        if (d < 0.0) d = 0.0;
        const double b = (d + m_dDualRatioTol) / u;
        if (b < ratioBound) ratioBound = b;
        keys[nc++] = RatioKey{d / u, p};
        return true;
    };
    const int heldNum = m_iUdHeldNum;
    const int walkEnd = heldNum < 0 ? m_iColNum : k;
    for (int p = 0; p < walkEnd; ++p)
        if (!consider(p)) return SHIFT;
    const int* held = m_piUdHeldIdx;
    for (int c = 0; c < heldNum; ++c)
        if (!consider(held[c])) return SHIFT;
    if (nc == 0) return STRBR_NO_ENTER;
    const double limit = ratioBound + m_dZeroTol;
    int best = -1;
    double bestScore = NO_RATIO, bestRatio = 0.0;
    for (int c = 0; c < nc; ++c) {
        const double ratio = keys[c].ratio;
        if (ratio > limit) continue;
        const int p = keys[c].code;
        const double score = std::fabs(MISC::binaryExponent(std::fabs(m_pdUd[p])) - 1.0) + ratio;
        if (score < bestScore) {
            bestScore = score;
            best = p;
            bestRatio = ratio;
        }
    }
    if (best < 0) return STRBR_NO_ENTER;
    // The steps: values move by -primeStep * m_pdUb, duals by -dualStep * m_pdUd; the objective
    // falls by the dual step times the violation of the leaving line (m_dPivLineVal on entry).
    const double viol = m_dPivLineVal;
    m_dPivot = m_pdUd[best];
    const double s = bestRatio > 0.0 ? bestRatio : 0.0;
    m_dDualStep = side ? s : -s;
    m_dPrimeStep = viol / m_dPivot;
    if ((side && best >= k) || (!side && best < k)) m_dPrimeStep = -m_dPrimeStep;
    m_dPivLineVal = -s * viol;
    return best;
}

// The pivot row of the basic line leave: m_pdUd[p] is the rate at which its value changes when
// the tight line at position p moves up by one. The basis rows come from the transposed solve
// with the out multiplicators; the held columns are completed column-wise (fixed columns, which
// never enter, get 0) or row-wise from the nonzero multipliers of the real basis rows, whichever
// touches fewer entries. maxAbs is the largest magnitude over the multipliers and the held
// entries of columns that may enter, found while the held part is written. After the row-wise
// product the held positions where the row is non-zero are listed in m_piUdHeldIdx in increasing
// order (m_iUdHeldNum of them; the row is zero at every other held position), and the same list
// is the record of where m_pdUd may be non-zero, so that the next pivot row clears only those
// positions and the basis part. After the column-wise product, which writes every held position,
// there is no list (m_iUdHeldNum -1).
void CLP::STRBR_computeUd(int leave, double& maxAbs) {
    const int k = m_iBasisSize, n = m_iColNum;
    double* ud = m_pdUd;
    seedPivotRow(leave, ud);
    if (k > 0) m_pLU->solveTrWithOutMults(ud);
    long long rowWork = 0; // lengths of the real basis rows with a nonzero multiplier
    maxAbs = basisMultiplierMax(ud, rowWork);
    if (n <= k) {
        m_iUdHeldNum = 0;
        return;
    }
    // The record is void while the held part is written; the row-wise product sets it again.
    m_iUdDirtyNum = -1;
    const unsigned int* varType = m_puVarType;
    const long long colWork = static_cast<long long>(m_iEntryNum) - m_iBasicColEntryNum;
    bool colWise;
    if (m_uMatrixOrder & ORDER_BY_COLUMNS) colWise = STORAGE_ORDER_FACTOR * rowWork > colWork;
    else if (m_uMatrixOrder & ORDER_BY_ROWS) colWise = STORAGE_ORDER_FACTOR * colWork <= rowWork;
    else colWise = colWork <= rowWork;
    if (colWise) {
        // The multipliers by row index, 0 for the rows off their sides, keep the inner loop to
        // one lookup per entry instead of a decoded row state. A product with such a 0 subtracts
        // a signed zero, which leaves every sum unchanged: a sum here starts at +0 or at an entry
        // of the leaving row and never becomes -0. The direction m_pdUb is free until the pivot
        // check fills it.
        const zorva::WorkBorrow multHeld("m_pdUb", m_pdUb, m_iRowNum, "CLP::STRBR_computeUd");
        double* rowMult = m_pdUb;
        const int me = m_iRowNum + m_iExtraRowNum;
        for (int q = 0; q < k; ++q)
            if (m_piBasicRow[q] >= 0) rowMult[m_piBasicRow[q]] = ud[q];
        for (int q = k; q < me; ++q) rowMult[m_piBasicRow[q]] = 0.0;
        const bool packed = columnsPacked();
        for (int p = k; p < n; ++p) {
            const int j = m_piBasicCol[p];
            if (varType[j] & VAR_FIXED) {
                ud[p] = 0.0;
                continue;
            }
            double d = ud[p];
            forColumnEntries(j, packed, [&](int t) { d -= m_pdEntryVal[t] * rowMult[m_piEntryRow[t]]; });
            ud[p] = d;
            const double a = std::fabs(d);
            if (a > maxAbs) maxAbs = a;
        }
        // Every held position is written, most of them non-zero as a rule: the walks over the
        // row go over every position, and the next row clears the whole array.
        m_iUdHeldNum = -1;
        return;
    }
    // The row-wise product reaches the held positions of the rows with nonzero multipliers
    // only: one walk lists them, so that the other walks over the row skip the rest.
    extendPivotRowByRows(ud);
    int* list = m_piUdHeldIdx;
    int cnt = 0;
    for (int p = k; p < n; ++p) {
        const double v = ud[p];
        if (v == 0.0) continue;
        list[cnt++] = p;
        const double a = std::fabs(v);
        if (a > maxAbs && !(varType[m_piBasicCol[p]] & VAR_FIXED)) maxAbs = a;
    }
    m_iUdHeldNum = cnt;
    m_iUdDirtyPrefix = k;
    m_iUdDirtyNum = cnt;
}

// The pivot recomputed from the entering direction: a released basis row gives a unit at its
// position, a held column its entries in the tight rows; the solve with the out multiplicators
// gives the rates of the partition columns, and the rows off their sides follow. The direction
// stays in col (m_pdUb) for the value update; the result is its entry at the leaving line's value
// position, negated for a held column (whose rates are those of a downward move).
double CLP::STRBR_dualGetPivotVal(int leave, int enter, double* col) {
    const int k = m_iBasisSize, me = m_iRowNum + m_iExtraRowNum;
    int j = -1;
    if (enter < k) {
        std::memset(col, 0, sizeof(double) * static_cast<size_t>(me));
        col[enter] = 1.0;
    } else {
        j = m_piBasicCol[enter];
        unpackColumnForBasis(j, col, -1, nullptr);
    }
    if (k > 0) m_pLU->solveWithOutMults(col);
    extendPrimeSolution(col, j, 0);
    const double v = col[valuePosOfLine(leave)];
    return enter < k ? v : -v;
}

// ---------------------------------------------------------------------------------------
// Basis changes
// ---------------------------------------------------------------------------------------

bool CLP::STRBR_doPivot(int code, int p, bool side) {
    int pos = p;
    int result;
    if (pos < m_iBasisSize) {
        result = code < 1 ? STRBR_substituteRowForColumn(pos, ~code, side) : STRBR_substituteRowForRow(pos, code - 1, side);
    } else {
        result = code < 1 ? STRBR_substituteColumnForColumn(pos, ~code, side)
                          : STRBR_substituteColumnForRow(pos, code - 1, side);
    }
    m_dObjVal += m_dPivLineVal;
    if (result < 0) return false;
    if (result == 0) return true; // a side switch already moved the values
    updatePrimalSolution(m_dPrimeStep);
    // When the pivot row lists its non-zero held positions, the duals change there and at the
    // basis positions only; the basis change keeps them covered (see updateDualSolution).
    m_bUdListForPivot = true;
    updateDualSolution(pos, m_dDualStep);
    m_bUdListForPivot = false;
    return true;
}

// No entry-count test: the out multiplicators live only until the caller restores the partition.
bool CLP::STRBR_multAllowed(bool growing) const {
    if (m_pLU == nullptr || m_iLUCap == 0) return false;
    if (!(std::fabs(m_dPivot) >= m_dMaxPivTol)) return false;
    return m_pLU->m_iLMultFirst - m_pLU->m_iUMultNum > (growing ? 1 : 0);
}

int CLP::STRBR_substituteRowForRow(int p, int i, bool atRhs) {
    const int L = m_piBasicRow[p];
    if (L == i) { // the row switches sides
        m_piRowState[i] = -m_piRowState[i];
        updatePrimalSolution(m_dPrimeStep);
        return 0;
    }
    if (!STRBR_multAllowed(false) || !m_pLU->addOutMult(p, m_iBasisSize, m_pdUd, true)) return -1;
    const int q = m_piRowState[i] - SHIFT;
    if (L < 0) { // a bound row is released: its column becomes basic; the last value position fills q
        const int j = ~L;
        closeValuePosition(q);
        m_piColState[j] = SHIFT + tightPosOf(m_piColState[j]);
    } else { // a real row leaves its side and takes row i's value position
        placeRowOffSide(L, q);
    }
    m_piBasicRow[p] = i;
    m_piRowState[i] = atRhs ? p + 1 : ~p;
    m_iBasicRowEntryNum += m_piRowLen[i];
    return 1;
}

int CLP::STRBR_substituteRowForColumn(int p, int j, bool atUpper) {
    const int L = m_piBasicRow[p];
    if (L == ~j) { // the column switches bounds through its own bound row
        m_piColState[j] = -m_piColState[j];
        updatePrimalSolution(m_dPrimeStep);
        return 0;
    }
    if (!STRBR_multAllowed(false) || !m_pLU->addOutMult(p, m_iBasisSize, m_pdUd, true)) return -1;
    const int q = getColumnPosition(j);
    m_piColState[j] = atUpper ? q + 1 : ~q;
    m_piBasicRow[p] = ~j;
    if (L < 0) { // another bound row is released: its column becomes basic
        const int j2 = ~L;
        m_piColState[j2] = SHIFT + tightPosOf(m_piColState[j2]);
    } else { // a real row leaves its side and takes a new value position at the end
        placeRowOffSide(L, m_iRowNum + m_iExtraRowNum);
        ++m_iExtraRowNum;
    }
    return 1;
}

// The partition may be changed in part when the second multiplicator is refused; the estimate
// then fails and the caller restores the partition.
int CLP::STRBR_substituteColumnForRow(int& p, int i, bool atRhs) {
    if (!STRBR_multAllowed(true)) return -1;
    const int k = m_iBasisSize;
    const int c = m_piBasicCol[p];
    swapNonBasicColumns(k, p);
    swapNonBasicRows(k, m_piRowState[i] - SHIFT);
    p = k;
    m_iBasisSize = k + 1;
    m_pdUb[k] = 1.0;
    if (!m_pLU->addOutMult(k, k + 1, m_pdUb, false) || !m_pLU->addOutMult(k, k + 1, m_pdUd, true)) return -1;
    growPartition(k, c, i, atRhs);
    return 1;
}

int CLP::STRBR_substituteColumnForColumn(int p, int j, bool atUpper) {
    const int c = m_piBasicCol[p];
    if (switchHeldColumn(c, j)) return 0;
    const int q = getColumnPosition(j);
    if (!STRBR_multAllowed(false) || !m_pLU->addOutMult(q, m_iBasisSize, m_pdUb, false)) return -1;
    exchangeColumns(p, q, j, atUpper);
    return 1;
}
