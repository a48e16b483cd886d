// Implied variable-bound cuts (cut type 10) and one-row disjunction cuts (cut type 11).
//
// genImplVarBounds turns an implication of the table (a binary t at 0 or at 1 forces a column j that
// is not binary to its implied lower or upper bound) into the two-column row that states it, when
// the LP point violates that row. Only columns and binaries the table knows are looked up: a column
// is read as a non-binary of the table only when the table numbers it among its non-binaries, and a
// binary index only when its column is a binary of this problem below the column count. The range
// of j is read through loBoundOf/upBoundOf (root bounds where they are finite and exist), and a side
// whose bound is absent gives no cut.
//
// oneRowDisjunctions takes the LP rows that are tight or nearly so at the LP point and derives from
// one side of each, written as sum c x >= b, a cut from the disjunction "one of the selected
// binaries leaves the bound it sits near, or the rest of the row carries the side alone". The
// terms are moved to the variables y = x - lower (or upper - x for a negative coefficient), the
// binaries with small y are selected, the other terms are normalised to [0, 1] by their ranges, and
// disjunctionCut combines the two sides of the disjunction into one inequality over y >= 0 with left
// side 1, which is carried back to the columns. Every range is read through loBoundOf/upBoundOf: a
// column without a finite bound on either side (a free column held at 0) is refused, never taken
// with the range 0 its stored bounds would give.
//
// Work arrays: oneRowDisjunction keeps its terms and the two lists of the disjunction in arrays of
// its own frame (a source row has at most DISJ_MAX_ROW_LEN entries, and every entry gives one term)
// and writes the cut into m_pdAuxBuf / m_piAuxBuf [0, number of terms), which it borrows while it
// builds the cut; the cut is left there for the caller, who adds it after the borrow has ended.
// disjunctionCut writes the combined coefficients into m_pdAuxBuf [0, count1 + count2) under the
// caller's borrow. genImplVarBounds hands its two entries to addCut from its own frame and uses no
// work array. Neither family allocates.
#include <algorithm>
#include <cmath>

#include "cmip.h"
#include "cutLimits.h"
#include "impl.h"
#include "workViews.h"

using zorva::cutlimits::TINY_CUT_COEFF;

namespace {

// Rows with fewer or more entries are no source of a disjunction cut.
constexpr int DISJ_MIN_ROW_LEN = 3;
constexpr int DISJ_MAX_ROW_LEN = 64;
// A term of a column that is not binary whose range times coefficient exceeds this refuses the row.
constexpr double MAX_TERM_RANGE = 128.001;
// The binary exponent of a range (and of an implied bound's distance) must be at least this.
constexpr int MIN_RANGE_EXP = -4;
// A binary whose transformed value is below this may be selected; the others join the rest.
constexpr double SELECT_MAX_VALUE = 0.67;
// A side below this gives no disjunction cut.
constexpr double MIN_DISJ_SIDE = 0.1;
// The walk over the candidates stops once the activity left is below this share of the side and
// the selected values add up to more than WALK_MIN_TOTAL.
constexpr double WALK_ACTIVITY_SHARE = 0.8;
constexpr double WALK_MIN_TOTAL = 0.5;
// Selected values adding up to more than this give no cut: the disjunction would not cut the point.
constexpr double MAX_SELECTED_TOTAL = 0.8;
// Candidates left after the walk are selected too when their value is at most this.
constexpr double SELECT_AT_BOUND = 0.001;
// A two-column row is taken for a variable bound only with a slack at the LP point below this.
constexpr double VB_ROW_MAX_SLACK = 0.001;
// Tolerance of computeAlpha_P as a share of m_dVarTol.
constexpr double ALPHA_TOL_SHARE = 0.01;
// A list whose weight on its positive values reaches this gives a share by dropping items; one
// whose weight stays below MAX_DROPPED_WEIGHT keeps only its items at 0; in between there is none.
constexpr double FULL_WEIGHT = 0.999999999;
constexpr double MAX_DROPPED_WEIGHT = 0.9;
// Dropping items stops once the weight left is below this.
constexpr double MIN_KEPT_WEIGHT = 0.1;
// The selected list may claim at most this share of the side.
constexpr double MAX_FIRST_ALPHA = 0.9;
// A binary takes part in an implied bound cut only with an LP value strictly between these.
constexpr double VB_BINARY_LO = 1e-5;
constexpr double VB_BINARY_UP = 0.9999;
// Row scale exponent of a cut whose values are given in internal units (addNewRow's convention).
constexpr int CUT_SCALE_EXP = 127;
// A coefficient or side within this of an integer counts as integral in an implied bound cut.
constexpr double INTEGRAL_TOL = 1e-9;

// The two orders in which the candidates of a row are walked.
enum class CandidateOrder { IncreasingValue, DecreasingCoefficient };

// Sorts the parallel lists (column idx, coefficient a, value y) of length n by increasing y or by
// decreasing a. An insertion sort: the lists are short, and it is stable, so the result does not
// depend on the sorting routine of the platform.
void sortCandidates(int n, int* idx, double* a, double* y, CandidateOrder order) {
    for (int p = 1; p < n; ++p) {
        const int ip = idx[p];
        const double ap = a[p], yp = y[p];
        int q = p;
        for (; q > 0; --q) {
            const bool after = order == CandidateOrder::IncreasingValue ? y[q - 1] > yp : a[q - 1] < ap;
            if (!after) break;
            idx[q] = idx[q - 1];
            a[q] = a[q - 1];
            y[q] = y[q - 1];
        }
        idx[q] = ip;
        a[q] = ap;
        y[q] = yp;
    }
}

// The normalised binary exponent of a positive magnitude (v = f 2^e, 0.5 <= f < 1).
int binaryExp(double v) {
    int e = 0;
    std::frexp(v, &e);
    return e;
}

bool nearInteger(double v) { return std::fabs(v - std::floor(v + 0.5)) < INTEGRAL_TOL; }

// One term of the source row: its column, its coefficient in the >= form, and, once transformed,
// the bounds and whether it is measured from its upper bound.
struct DisjTerm {
    int col;
    double c;
    double lo, up;
    bool complemented;
};

} // namespace

bool CMIP::isDisjunctionSource(unsigned int type, int len) {
    const unsigned int refused =
        CTR_ROUNDED | CTR_NO_COMPL | CTR_UNIT_COEFF | CTR_PACKING | CTR_KNAPSACK | CTR_DOMINANT_BIN;
    const unsigned int mixed = CTR_MIXED_INT | CTR_MIXED_BIN | CTR_VB_COLUMNS | CTR_FLOW | CTR_MIXED_KNAPSACK |
                               CTR_KNAPSACK | CTR_DOMINANT_BIN;
    if (len < DISJ_MIN_ROW_LEN || len > DISJ_MAX_ROW_LEN) return false;
    if (type & refused) return false;
    if (!(type & (CTR_DIFF_COEFF | CTR_VB_COLUMNS))) return false;
    return (type & mixed) != 0;
}

bool CMIP::implBoundsOf(int j, double& lo, double& up) const {
    const CImpl* t = m_pImpl;
    if (t == nullptr || t->m_pdImplBd == nullptr || j < 0 || j >= t->m_iVarNum || j >= m_iColNum) return false;
    // A binary of the table has no implied bounds (its index is below the binary count).
    if (t->m_piColIdx[j] < t->m_iBinNum) return false;
    lo = t->getImplLoBound(j);
    up = t->getImplUpBound(j);
    return true;
}

int CMIP::implBinaryCol(int c) const {
    const CImpl* t = m_pImpl;
    if (t == nullptr || c < 0 || c >= t->m_iBinNum) return -1;
    const int col = t->binColOf(c);
    if (col < 0 || col >= m_iColNum || t->binIdxOf(col) != c || !(m_puVarType[col] & VAR_BINARY)) return -1;
    return col;
}

// ---------------------------------------------------------------------------------------
// Variable-bound rows
// ---------------------------------------------------------------------------------------

int CMIP::tightVarBound(int j, bool upper, double& a, double& b) {
    const double x = getVarValue(j);
    double least = VB_ROW_MAX_SLACK;
    int best = -1;
    bool done = false;
    forColumnEntries(j, columnsPacked(), [&](int e) {
        if (done) return;
        const int i = m_piEntryRow[e];
        if (i >= m_iRoundFirstRow || m_piRowLen[i] != 2) return;
        const unsigned int rt = m_puCtrType[i];
        if (!(rt & CTR_BIN_PAIR) || (rt & CTR_LOCAL)) return;
        const double aj = m_pdEntryVal[e];
        if (aj == 0.0) return;
        int k = -1;
        double ak = 0.0;
        for (int t = m_piRowFirst[i]; t >= 0; t = m_piRowNext[t]) {
            if (m_piEntryCol[t] == j) continue;
            k = m_piEntryCol[t];
            ak = m_pdEntryVal[t];
        }
        if (k < 0) return;
        // x_j >= (side - a_k x_k) / a_j needs the left side when a_j > 0 and the right side when
        // a_j < 0; x_j <= ... the other one.
        const bool useLeft = (aj > 0.0) != upper;
        if (!(rt & (useLeft ? CTR_HAS_LHS : CTR_HAS_RHS))) return;
        const double ra = ak / aj;
        const double rb = (useLeft ? m_pdCtrSide[2 * i] : m_pdCtrSide[2 * i + 1]) / aj;
        const double xk = getVarValue(k);
        const double slack = upper ? rb - x - ra * xk : x + ra * xk - rb;
        if (slack < least) {
            least = slack;
            best = k;
            a = ra;
            b = rb;
            if (slack < m_dCtrTol) done = true;
        }
    });
    return best;
}

int CMIP::getTightLoVarBound(int j, double& a, double& b) { return tightVarBound(j, false, a, b); }

int CMIP::getTightUpVarBound(int j, double& a, double& b) { return tightVarBound(j, true, a, b); }

// ---------------------------------------------------------------------------------------
// Disjunction cuts
// ---------------------------------------------------------------------------------------

int CMIP::computeAlpha_P(int n, int* idx, double* a, double* y, double& alpha, double& beta) const {
    const double tol = ALPHA_TOL_SHARE * m_dVarTol;
    sortCandidates(n, idx, a, y, CandidateOrder::IncreasingValue);
    alpha = 0.0;
    beta = 1.0;
    if (n < 1) return 0;
    double S = 0.0, A = 0.0;
    int f = n;
    for (int p = 0; p < n; ++p) {
        S += a[p] * y[p];
        if (y[p] > tol) {
            A += a[p];
            if (f == n) f = p;
        }
    }
    if (A > FULL_WEIGHT) {
        // Each item dropped from the back costs its weight, since its value is at most 1.
        double g = 1.0;
        for (int p = n - 1; p >= f && g >= MIN_KEPT_WEIGHT; --p) {
            if (S + tol > g * y[p]) {
                alpha = S / g;
                beta = g;
                return p + 1;
            }
            S -= a[p] * y[p];
            g -= a[p];
        }
        return 0;
    }
    if (A < MAX_DROPPED_WEIGHT) {
        alpha = 0.0;
        beta = 1.0 - A;
        return f;
    }
    return 0;
}

int CMIP::disjunctionCut(int& count1, int* idx1, double* a1, double* y1, int& count2, int* idx2, double* a2,
                         double* y2) {
    double alpha1 = 0.0, beta1 = 1.0, alpha2 = 0.0, beta2 = 1.0;
    const int k1 = computeAlpha_P(count1, idx1, a1, y1, alpha1, beta1);
    count1 = k1;
    if (k1 == 0 || alpha1 >= MAX_FIRST_ALPHA) return 0;
    const int k2 = computeAlpha_P(count2, idx2, a2, y2, alpha2, beta2);
    count2 = k2;
    if (k2 == 0) return 0;
    if (alpha1 + alpha2 >= 1.0 - m_sCutProp[CUT_DISJUNCTION].m_dMinViolation) return 0;
    for (int p = 0; p < k1; ++p) m_pdAuxBuf[p] = a1[p] / beta1;
    for (int p = 0; p < k2; ++p) {
        m_pdAuxBuf[k1 + p] = a2[p] / beta2;
        idx1[k1 + p] = idx2[p];
    }
    return k1 + k2;
}

int CMIP::oneRowDisjunction(int i, bool rhsSide, unsigned int& type, double& lhs) {
    const unsigned int rt = m_puCtrType[i];
    if (m_piRowLen[i] > DISJ_MAX_ROW_LEN) return 0;
    if (!(rt & (rhsSide ? CTR_HAS_RHS : CTR_HAS_LHS))) return 0;
    const structCutProp& prop = m_sCutProp[CUT_DISJUNCTION];
    const double sign = rhsSide ? -1.0 : 1.0;
    double b = rhsSide ? -m_pdCtrSide[2 * i + 1] : m_pdCtrSide[2 * i];
    bool local = (rt & CTR_LOCAL) != 0;

    // 1. The terms, with basic columns replaced by their tight variable bounds where there is one.
    DisjTerm terms[DISJ_MAX_ROW_LEN];
    int nt = 0;
    for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
        int j = m_piEntryCol[e];
        double c = sign * m_pdEntryVal[e];
        unsigned int vt = m_puVarType[j];
        if (!(vt & VAR_BINARY) && m_piColState[j] >= SHIFT) {
            double va = 0.0, vb = 0.0;
            int k = -1;
            if (c > 0.0 && (vt & VAR_PAIR_UP)) k = getTightUpVarBound(j, va, vb);
            else if (c < 0.0 && (vt & VAR_PAIR_LO)) k = getTightLoVarBound(j, va, vb);
            if (k >= 0) {
                b -= c * vb;
                c = -c * va;
                j = k;
                vt = m_puVarType[k];
            }
        }
        if (!(vt & VAR_BINARY) && !((upBoundOf(j) - loBoundOf(j)) * std::fabs(c) <= MAX_TERM_RANGE)) return 0;
        int t = 0;
        while (t < nt && terms[t].col != j) ++t;
        if (t < nt) {
            terms[t].c += c;
        } else {
            terms[nt] = DisjTerm{j, c, 0.0, 0.0, false};
            ++nt;
        }
    }

    // 2. The transformed terms: binaries near their bound are candidates (list A, later the
    // selected list), every other term joins the rest (list B), normalised to [0, 1].
    int idxA[DISJ_MAX_ROW_LEN], idxB[2 * DISJ_MAX_ROW_LEN];
    double aA[DISJ_MAX_ROW_LEN], yA[DISJ_MAX_ROW_LEN], aB[DISJ_MAX_ROW_LEN], yB[DISJ_MAX_ROW_LEN];
    int na = 0, nb = 0;
    double activity = 0.0;
    for (int t = 0; t < nt; ++t) {
        DisjTerm& term = terms[t];
        double c = term.c;
        if (std::fabs(c) <= m_dZeroTol) continue;
        const int j = term.col;
        const unsigned int vt = m_puVarType[j];
        term.lo = loBoundOf(j);
        term.up = upBoundOf(j);
        const double range = term.up - term.lo;
        if ((vt & VAR_FIXED) || !(range > 0.0)) {
            b -= c * term.lo;
            local = true;
            term.c = 0.0;
            continue;
        }
        const int e = binaryExp(range);
        if (e < MIN_RANGE_EXP || e > prop.m_iMaxExpSpread - 1) return 0;
        const double v = getVarValue(j);
        double y;
        if (c > 0.0) {
            y = v - term.lo;
            b -= c * term.lo;
        } else {
            term.complemented = true;
            c = -c;
            y = term.up - v;
            b += c * term.up;
        }
        activity += c * y;
        if (vt & VAR_BINARY) {
            if (y < SELECT_MAX_VALUE) {
                idxA[na] = t;
                aA[na] = c;
                yA[na] = y;
                ++na;
            } else {
                idxB[nb] = t;
                aB[nb] = c;
                yB[nb] = y;
                ++nb;
            }
        } else {
            idxB[nb] = t;
            aB[nb] = c * range;
            yB[nb] = y / range;
            ++nb;
            if (isVarLoBoundLocal(j) || isVarUpBoundLocal(j)) local = true;
        }
    }

    // 3.
    if (na == 0 || b < MIN_DISJ_SIDE) return 0;

    // 4. Candidates by decreasing coefficient, walked until the rest of the row falls short of the
    // side; the walked ones are selected.
    sortCandidates(na, idxA, aA, yA, CandidateOrder::DecreasingCoefficient);
    double h = activity, total = 0.0;
    int walked = 0;
    while (walked < na) {
        h -= aA[walked] * yA[walked];
        total += yA[walked];
        ++walked;
        if (h < WALK_ACTIVITY_SHARE * b && total > WALK_MIN_TOTAL) break;
    }
    if (total > MAX_SELECTED_TOTAL) return 0;
    int ns = walked;
    for (int p = walked; p < na; ++p) {
        if (yA[p] <= SELECT_AT_BOUND) {
            idxA[ns] = idxA[p];
            aA[ns] = aA[p];
            yA[ns] = yA[p];
            ++ns;
        } else {
            idxB[nb] = idxA[p];
            aB[nb] = aA[p];
            yB[nb] = yA[p];
            ++nb;
        }
    }
    if (nb == 0) return 0;

    // 5.
    double s = 0.0;
    for (int p = 0; p < ns; ++p) aA[p] = 1.0;
    for (int p = 0; p < nb; ++p) {
        aB[p] /= b;
        s += aB[p];
    }

    double* const cut = m_pdAuxBuf;
    int* const cols = m_piAuxBuf;
    const zorva::WorkBorrow cutHeld("m_pdAuxBuf", cut, nt, "CMIP::oneRowDisjunction");
    const zorva::WorkBorrow colsHeld("m_piAuxBuf", cols, nt, "CMIP::oneRowDisjunction");

    // 6. The rest of the row cannot carry the side: one selected binary leaves its bound.
    if (s < 1.0 - m_dCtrTol) {
        int complemented = 0;
        for (int p = 0; p < ns; ++p) {
            const DisjTerm& term = terms[idxA[p]];
            cols[p] = term.col;
            cut[p] = term.complemented ? -1.0 : 1.0;
            complemented += term.complemented ? 1 : 0;
        }
        lhs = 1.0 - complemented;
        type = CTR_UNIT_COEFF | CTR_INT_DATA | CTR_ALL_INT;
        if (ns == 2) type |= CTR_PACKING;
        if (local) type |= CTR_LOCAL;
        return ns;
    }

    // 7. The cut of the disjunction, sum d y' >= 1 over the normalised values y', carried back to
    // the columns.
    int count1 = ns, count2 = nb;
    const int k = disjunctionCut(count1, idxA, aA, yA, count2, idxB, aB, yB);
    if (k == 0) return 0;
    lhs = 1.0;
    double cutActivity = 0.0;
    int count = 0, minExp = 0, maxExp = 0;
    for (int p = 0; p < k; ++p) {
        const DisjTerm& term = terms[idxA[p]];
        const int j = term.col;
        double coef = cut[p] / (term.up - term.lo);
        if (term.complemented) coef = -coef;
        lhs += coef * (term.complemented ? term.up : term.lo);
        const double mag = std::fabs(coef);
        if (mag <= TINY_CUT_COEFF) {
            // The term leaves the cut; its largest value over the bounds moves to the side.
            double l = term.lo, u = term.up;
            if (m_pdRootBd != nullptr) {
                l = m_pdRootBd[2 * j];
                u = m_pdRootBd[2 * j + 1];
            } else if (coef > 0.0 ? isVarUpBoundLocal(j) : isVarLoBoundLocal(j)) {
                local = true;
            }
            lhs -= coef > 0.0 ? coef * u : coef * l;
            continue;
        }
        const int e = binaryExp(mag);
        if (count == 0) minExp = maxExp = e;
        minExp = std::min(minExp, e);
        maxExp = std::max(maxExp, e);
        cutActivity += coef * getVarValue(j);
        cut[count] = coef;
        cols[count] = j;
        ++count;
    }

    // 8.
    const int spread = prop.m_iMaxExpSpread;
    if (count == 0) return 0;
    if (maxExp - minExp > spread || maxExp > spread || -minExp > spread) return 0;
    if (!(lhs - cutActivity > prop.m_dMinViolation)) return 0;
    type = simplifyCut(count, cut, cols, lhs, false);
    if (count == 0) return 0;
    type |= classifyAndReduceCoeff(count, cut, cols, lhs, false, false);
    if (count == 0) return 0;
    if (local) type |= CTR_LOCAL;
    return count;
}

int CMIP::oneRowDisjunctions() {
    const double maxSlack = m_sCutProp[CUT_DISJUNCTION].m_dMaxSlack;
    const int m = m_iRowNum;
    int added = 0;
    for (int i = 0; i < m; ++i) {
        const unsigned int rt = m_puCtrType[i];
        if (!isDisjunctionSource(rt, m_piRowLen[i])) continue;
        bool right;
        const int state = m_piRowState[i];
        if (state < SHIFT) {
            right = state >= 1;
        } else {
            const double r = getRowValue(i);
            if ((rt & CTR_HAS_RHS) && m_pdCtrSide[2 * i + 1] - r < maxSlack) right = true;
            else if ((rt & CTR_HAS_LHS) && r - m_pdCtrSide[2 * i] < maxSlack) right = false;
            else continue;
        }
        unsigned int type = 0;
        double lhs = 0.0;
        int n = oneRowDisjunction(i, right, type, lhs);
        if (n == 0 && (rt & CTR_EQUATION)) n = oneRowDisjunction(i, !right, type, lhs);
        if (n == 0) continue;
        if (!isNewCut(n, m_piAuxBuf, m_pdAuxBuf, lhs, CLP::INF, 0)) continue;
        m_iCurCutType = CUT_DISJUNCTION;
        safeAddCut(cutHandle(CUT_DISJUNCTION), type, lhs, CLP::INF, n, m_pdAuxBuf, m_piAuxBuf, true, CUT_SCALE_EXP,
                   0);
        ++added;
    }
    return added;
}

// ---------------------------------------------------------------------------------------
// Implied variable-bound cuts
// ---------------------------------------------------------------------------------------

int CMIP::genImplVarBounds() {
    if (m_pImpl == nullptr) return 0;
    const CImpl& impl = *m_pImpl;
    const double tol = m_sCutProp[CUT_VAR_BOUND].m_dMinViolation;
    const int n = m_iColNum;
    int added = 0;
    for (int j = 0; j < n; ++j) {
        if (m_puVarType[j] & VAR_BINARY) continue;
        double L = 0.0, U = 0.0;
        if (!implBoundsOf(j, L, U)) continue;
        double l = loBoundOf(j), u = upBoundOf(j);
        const bool hasLo = l > -m_dVarInf, hasUp = u < m_dVarInf;
        if (m_pdRootBd != nullptr) {
            if (hasLo) l = m_pdRootBd[2 * j];
            if (hasUp) u = m_pdRootBd[2 * j + 1];
        }
        const double x = getVarValue(j);
        const bool loUsable = hasLo && L - x > tol && L - l > 0.0 && binaryExp(L - l) >= MIN_RANGE_EXP;
        const bool upUsable = hasUp && x - U > tol && u - U > 0.0 && binaryExp(u - U) >= MIN_RANGE_EXP;
        if (!loUsable && !upUsable) continue;
        const bool integer = (m_puVarType[j] & VAR_INTEGER) != 0;
        const int loLit = -(j + 1), upLit = j + 1;
        for (int c = 0; c < impl.m_iBinNum; ++c) {
            // A binary without implications is passed over before its column is looked at.
            if (impl.m_piDepNum[2 * c] == 0 && impl.m_piDepNum[2 * c + 1] == 0) continue;
            const int t = implBinaryCol(c);
            if (t < 0) continue;
            const double v = getVarValue(t);
            if (!(v > VB_BINARY_LO && v < VB_BINARY_UP)) continue;
            // The cut lhs <= x_j + coef x_t <= rhs, when one is found.
            double coef = 0.0, lhs = -CLP::INF, rhs = CLP::INF;
            bool found = false;
            if (loUsable) {
                const double d = L - l;
                if (impl.isDep(2 * c, loLit) && l + (1.0 - v) * d - tol > x) {
                    coef = d;
                    lhs = L;
                    found = true;
                } else if (impl.isDep(2 * c + 1, loLit) && d * v + l - tol > x) {
                    coef = -d;
                    lhs = l;
                    found = true;
                }
            } else {
                const double d = u - U;
                if (impl.isDep(2 * c, upLit) && x > u - (1.0 - v) * d + tol) {
                    coef = -d;
                    rhs = U;
                    found = true;
                } else if (impl.isDep(2 * c + 1, upLit) && x > u - v * d + tol) {
                    coef = d;
                    rhs = u;
                    found = true;
                }
            }
            if (!found) continue;
            m_puVarType[j] |= VAR_IMPLINT_CAND | (loUsable ? VAR_PAIR_LO : VAR_PAIR_UP);
            unsigned int type = CTR_VAR_BOUND | CTR_BIN_PAIR;
            const double side = loUsable ? lhs : rhs;
            if (integer && nearInteger(coef) && nearInteger(side)) type |= CTR_INT_DATA | CTR_ALL_INT;
            if (m_pdRootBd == nullptr && (loUsable ? isVarLoBoundLocal(j) : isVarUpBoundLocal(j))) type |= CTR_LOCAL;
            double vals[2] = {1.0, coef};
            int cols[2] = {j, t};
            if (!isNewCut(2, cols, vals, lhs, rhs, 0)) continue;
            addCut(cutHandle(CUT_VAR_BOUND), type, lhs, rhs, 2, vals, cols, true, CUT_SCALE_EXP, 0);
            ++added;
        }
    }
    return added;
}
