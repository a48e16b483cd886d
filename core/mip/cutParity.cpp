// Parity cuts (cut type 9): zero-half cuts of single integral rows.
//
// A row sum a_j x_j <= b (or = b) with integral data is made even: every odd coefficient of a
// general-integer column moves by one towards the column's nearer bound (adding x_j <= u_j or
// -x_j <= -l_j), a fixed column leaves the row for its side, and the odd binaries S take the bound
// inequalities x_j <= 1 (j in T) and -x_j <= 0 (j in S - T) for a set T whose size makes the side
// odd. The result has only even coefficients and an odd side, so it may be halved and rounded
// down. Its violation at the LP point is half of (1 - the row's slack - the distances and bound
// slacks the combination used): only rows whose slacks stay below one half can give a cut, and T
// is taken as the binaries of S with the largest values. An equation whose odd columns are all
// binary or fixed (by global bounds) fixes the parity of sum_S x on its own, so its cut is the
// bound combination alone, which excludes exactly the points of the wrong parity nearest the LP
// point.
//
// parityCut does this for one row given by its entries; parityCuts offers it the rows of the
// parity list, and the mod-2 separator offers it combinations of rows. Cuts of this family carry
// the kind bits parityCut gives them; they do not pass through the cut simplification, since they
// are integral and classified already.
//
// Work arrays (N = m_iColNum columns, L entries of the row handed over):
//  - parityCuts: the column map in m_pdNorm as ints [0, N), set to -1 at the start and -1 again
//    between rows, held for the whole call (the row norms are marked invalid, so no added row
//    writes m_pdNorm, and a growth of the rows keeps its contents); the row in
//    m_pdUd [0, L) (coefficients, the pivot row is forgotten) and m_piAuxBuf [0, L) (columns),
//    where the cut is left for the cut route.
//  - parityCut: the map as above, the caller's range and borrow (entries of odd binaries set to
//    their row positions during the call, -1 again on every return), the odd binaries' columns in
//    m_pdNorm as ints [N, N + L),
//    m_pdColWork [0, N) for parityIneq's values and coefficients. The row's arrays are the
//    caller's.
//  - parityIneq: work (the caller's; parityCut passes m_pdColWork) indexed by column, then by
//    position [0, k).
#include <algorithm>
#include <cmath>

#include "Sort.h"
#include "cmip.h"
#include "ctrListWalk.h"
#include "cutArithmetic.h"
#include "workViews.h"

namespace {

// A coefficient is odd when fmod(|a|, 2) exceeds this (coefficients are integral).
constexpr double ODD_TEST = 0.5;
// Entries of the even row with |a| above this stay in the cut.
constexpr double KEPT_COEFF = 0.5;
// The violation of a halved row is (1 - slacks) / 2: slacks of one half leave none.
constexpr double HALF = 0.5;
// Coefficients above this magnitude count as greater than 1 (B2) and as greater than 2 (O3).
constexpr double OVER_ONE = 1.5;
constexpr double OVER_TWO = 2.5;
// Allowance of the rounding down of a divided right side.
constexpr double SIDE_ROUND_TOL = 1e-6;
// A CTR_PARITY cut has at most this many odd entries on other columns, and fewer than this many
// odd entries in all.
constexpr int PARITY_MAX_OTHER = 2;
constexpr int PARITY_ODD_LIMIT = 200;
// Rows of the parity list whose nearer side has a larger slack (in the row's own units) are not
// offered to parityCut.
constexpr double PARITY_ROW_SLACK = 0.25;
// Coefficient exponents that spread further than this make the cut CTR_ROUNDED.
constexpr int ROUNDED_SPREAD = 8;
// Row exponent argument of addCut that lets the cut route choose the exponent.
constexpr int CHOSEN_ROW_EXP = 127;
// Map entry of a column that is not an odd binary of the row.
constexpr int ABSENT = -1;
// A coefficient or side of a parity row farther than this from an integer (in the row's own
// units) makes the row unfit: rounding it would change the row.
constexpr double INTEGRAL_TOL = 1e-9;

bool isOdd(double a) { return zorva::remainderOfTwo(a) > ODD_TEST; }

// The greatest common divisor of the n coefficients a (n >= 1).
double gcdOf(int n, const double* a) {
    double g = std::fabs(a[0]);
    for (int p = 1; p < n; ++p) g = CLP::GCD(g, a[p]);
    return g;
}

// Moves the entries with |a| > KEPT_COEFF to the front, in order; returns their count.
int keepNonzero(int k, int* cols, double* vals) {
    int len = 0;
    for (int p = 0; p < k; ++p) {
        if (std::fabs(vals[p]) <= KEPT_COEFF) continue;
        cols[len] = cols[p];
        vals[len] = vals[p];
        ++len;
    }
    return len;
}

// The normalised binary exponent of |a| (|a| = f 2^e, 1/2 <= f < 1).
int exponentOf(double a) {
    int e = 0;
    std::frexp(std::fabs(a), &e);
    return e;
}

// floor(v + 1/2) and whether v lies within INTEGRAL_TOL of it.
bool roundIntegral(double v, double& r) {
    r = std::floor(v + HALF);
    return std::fabs(v - r) <= INTEGRAL_TOL;
}

} // namespace

// ---------------------------------------------------------------------------------------
// The bound combination
// ---------------------------------------------------------------------------------------

int CMIP::parityIneq(unsigned int& type, double v, int k, int* cols, double* work, int& rhs) {
    double S = 0.0;
    for (int p = 0; p < k; ++p) {
        const int j = cols[p];
        work[j] = getVarValue(j);
        S += work[j];
    }
    SORT::decSortDouble(k, cols, work);
    int t = static_cast<int>(type);
    if (t >= k) return 0;
    double sigma = t == 1 ? work[cols[0]] : 0.0;
    // T = the t largest values; it grows by two, and is never the whole of S.
    while (2.0 * sigma - S <= t - (1.0 - v)) {
        t += 2;
        if (t >= k) return 0;
        sigma += work[cols[t - 2]] + work[cols[t - 1]];
    }
    type = CTR_UNIT_COEFF | CTR_INT_DATA | CTR_ALL_INT;
    rhs = t - 1;
    for (int p = 0; p < t; ++p) work[p] = 1.0;
    for (int p = t; p < k; ++p) work[p] = -1.0;
    return 1;
}

// ---------------------------------------------------------------------------------------
// The cut of one row
// ---------------------------------------------------------------------------------------

int CMIP::parityCut(double minViol, int k, int* cols, double* vals, double& rhs, unsigned int& type) {
    const int N = m_iColNum;
    const zorva::WorkView norm(m_pdNorm, std::max<long long>(m_iMaxColNum, basisCapacity()));
    if (k < 1 || N + static_cast<long long>(k) > norm.intCount()) return 0;
    int* map = norm.ints();
    int* odd = map + N;
    double* work = m_pdColWork;
    const zorva::WorkBorrow oddHeld("m_pdNorm", odd, k, "CMIP::parityCut");
    const zorva::WorkBorrow workHeld("m_pdColWork", work, N, "CMIP::parityCut");

    int nOdd = 0;
    // Every return goes through here: the map entries of the odd binaries are set back to -1.
    auto done = [&](int len) {
        for (int q = 0; q < nOdd; ++q) map[odd[q]] = ABSENT;
        return len;
    };

    // The scan: the running slack r of the row at the LP point, the side b2 of the even row.
    double r = rhs, b2 = rhs;
    bool eqOnly = (type & CTR_EQUATION) != 0;
    bool local = false;
    for (int p = 0; p < k; ++p) {
        const int j = cols[p];
        const unsigned int vt = m_puVarType[j];
        double& a = vals[p];
        // The halving needs an integer left side: a non-integer column, or a column met twice
        // (its parity would be that of the sum), gives no cut.
        if (!(vt & VAR_INTEGER)) return done(0);
        const double x = getVarValue(j);
        r -= a * x;
        if (!isOdd(a)) continue;
        if (vt & VAR_BINARY) {
            if (map[j] != ABSENT) return done(0);
            map[j] = p;
            odd[nOdd++] = j;
        } else if (vt & VAR_FIXED) {
            b2 -= a * loBoundOf(j);
            a = 0.0;
            if (isVarLoBoundLocal(j) || isVarUpBoundLocal(j)) local = true;
        } else {
            const double l = loBoundOf(j), u = upBoundOf(j);
            const bool hasLo = l > -m_dVarInf, hasUp = u < m_dVarInf;
            if (!hasLo && !hasUp) return done(0);
            if (hasUp && (!hasLo || x - l > u - x)) {
                a += 1.0;
                b2 += u;
                r += u - x;
                if (isVarUpBoundLocal(j)) local = true;
            } else {
                a -= 1.0;
                b2 -= l;
                r += x - l;
                if (isVarLoBoundLocal(j)) local = true;
            }
            eqOnly = false;
        }
    }

    // Slacks of one half leave no room for a violation.
    const double slack = std::max(0.0, r);
    if (minViol + slack > HALF) return done(0);
    if (local) eqOnly = false;
    const bool cutLocal = local || (type & CTR_LOCAL) != 0;

    // The side of the even row, an integer.
    const double R = std::floor(b2 + HALF);
    const bool sideOdd = isOdd(R);

    // An odd side and no odd binary: the even row alone is divided and rounded.
    if (sideOdd && nOdd == 0) {
        const int len = keepNonzero(k, cols, vals);
        if (len == 0) return done(0);
        const double g = gcdOf(len, vals);
        const double side = std::floor(R / g + SIDE_ROUND_TOL);
        double act = 0.0;
        for (int p = 0; p < len; ++p) act += vals[p] * getVarValue(cols[p]);
        if (act / g - side <= m_sCutProp[CUT_PARITY].m_dMinViolation) return done(0);
        for (int p = 0; p < len; ++p) vals[p] /= g;
        rhs = side;
        type = CTR_ALL_INT | CTR_INT_DATA | (cutLocal ? CTR_LOCAL : 0u);
        return done(len);
    }
    // An even side can only come out odd through an odd T.
    if (nOdd == 0) return done(0);

    // T of odd size for an even side, of even size for an odd one.
    unsigned int combType = sideOdd ? 0u : 1u;
    int combRhs = 0;
    if (!parityIneq(combType, minViol + slack, nOdd, odd, work, combRhs)) return done(0);
    const int t = combRhs + 1;

    // An equation whose parity the odd binaries carry alone: the bound combination is the cut.
    if (eqOnly) {
        int q = 0;
        for (int p = 0; p < nOdd; ++p) {
            cols[p] = odd[p];
            vals[p] = work[p];
            if (work[p] < 0.0) ++q;
        }
        rhs = combRhs;
        type = combType;
        if (q == 0) type |= CTR_NO_COMPL;
        if (q + t - 1 == 1) type |= CTR_PACKING;
        if (cutLocal) type |= CTR_LOCAL;
        return done(nOdd);
    }

    // The combination added to the even row, halved (divided by the common divisor, which is
    // even, so that the odd side rounds down).
    for (int p = 0; p < nOdd; ++p) vals[map[odd[p]]] += work[p];
    const int len = keepNonzero(k, cols, vals);
    if (len == 0) return done(0);
    const double g = gcdOf(len, vals);
    rhs = std::floor((R + t - 1) / g + SIDE_ROUND_TOL);
    for (int p = 0; p < len; ++p) vals[p] /= g;

    // Kind bits over the kept entries: binaries with a coefficient above 1 (B2), binaries with an
    // odd one (O, above 2: O3), other columns with an odd one (P), negative entries (q).
    int nonBin = 0, B2 = 0, O = 0, O3 = 0, P = 0, q = 0;
    for (int p = 0; p < len; ++p) {
        const double a = vals[p];
        const bool bin = (m_puVarType[cols[p]] & VAR_BINARY) != 0;
        if (a < 0.0) ++q;
        if (!bin) {
            ++nonBin;
            if (isOdd(a)) ++P;
            continue;
        }
        if (std::fabs(a) > OVER_ONE) ++B2;
        if (isOdd(a)) {
            ++O;
            if (std::fabs(a) > OVER_TWO) ++O3;
        }
    }
    type = CTR_ALL_INT | CTR_INT_DATA;
    if (O >= 2 && P <= PARITY_MAX_OTHER && O + P < PARITY_ODD_LIMIT && (len > O || O3 > 0)) type |= CTR_PARITY;
    if (nonBin > 0) {
        type |= CTR_MIXED_BIN;
    } else if (B2 >= 2) {
        type |= CTR_KNAPSACK;
    } else if (B2 == 0) {
        type |= CTR_UNIT_COEFF;
        if (q == 0) type |= CTR_NO_COMPL;
        if (q + std::trunc(rhs) == 1.0) type |= CTR_PACKING;
    }
    if (cutLocal) type |= CTR_LOCAL;
    return done(len);
}

// ---------------------------------------------------------------------------------------
// The separator
// ---------------------------------------------------------------------------------------

int CMIP::parityCuts() {
    const int N = m_iColNum;
    const structCutProp& prop = m_sCutProp[CUT_PARITY];
    // The map lives in m_pdNorm: the weights it held are no longer valid.
    m_bRowNormsValid = false;
    m_bColNormsValid = false;
    if (m_pdNorm == nullptr || m_pdColWork == nullptr) return 0;
    forgetPivotRow();
    int* map = zorva::WorkView(m_pdNorm, m_iMaxColNum).ints();
    const zorva::WorkBorrow mapHeld("m_pdNorm", map, N, "CMIP::parityCuts");
    std::fill_n(map, N, ABSENT);

    int count = 0;
    zorva::CtrListWalk walk(m_iRowNum, "CMIP::parityCuts");
    for (int i = m_iParityList; i >= 0; i = m_piCtrNext[i]) {
        walk.step();
        if (i >= m_iRoundFirstRow) continue;
        const unsigned int rt = m_puCtrType[i];

        // The side: an equation's right side; a tight row's own side; else the nearer one, whose
        // slack (in the row's own units) must be small enough.
        bool right = true;
        if (!(rt & CTR_EQUATION)) {
            if (m_piRowState[i] < SHIFT) {
                right = m_piRowState[i] >= 1;
            } else {
                const double rs = getCtrRightSlack(i, false), ls = getCtrLeftSlack(i, false);
                right = !(ls < rs);
                if (std::min(rs, ls) > PARITY_ROW_SLACK) continue;
            }
        }
        if (!(rt & (right ? CTR_HAS_RHS : CTR_HAS_LHS))) continue;

        // The row in its own units, as a <= row.
        const int len = m_piRowLen[i];
        if (len < 2) continue;
        const int e = m_pcRowScale[i];
        const double sign = right ? 1.0 : -1.0;
        double* vals = m_pdUd;
        int* cols = m_piAuxBuf;
        unsigned int type = rt & (CTR_LOCAL | CTR_EQUATION);
        int k = 0;
        {
            zorva::WorkBorrow valsHeld("m_pdUd", vals, len, "CMIP::parityCuts");
            zorva::WorkBorrow colsHeld("m_piAuxBuf", cols, len, "CMIP::parityCuts");
            double rhs = 0.0;
            bool integral = roundIntegral(sign * std::ldexp(m_pdCtrSide[2 * i + (right ? 1 : 0)], -e), rhs);
            for (int t = m_piRowFirst[i]; t >= 0 && integral; t = m_piRowNext[t]) {
                integral = roundIntegral(sign * std::ldexp(m_pdEntryVal[t], -e), vals[k]);
                cols[k++] = m_piEntryCol[t];
            }
            if (!integral) continue;

            k = parityCut(prop.m_dMinViolation, k, cols, vals, rhs, type);
            if (k == 0) continue;

            // The violation and the spread of the coefficient exponents.
            double d = -rhs;
            int eMax = exponentOf(vals[0]), eMin = eMax;
            for (int p = 0; p < k; ++p) {
                d += vals[p] * getVarValue(cols[p]);
                const int ex = exponentOf(vals[p]);
                eMax = std::max(eMax, ex);
                eMin = std::min(eMin, ex);
            }
            if (std::max(eMax, -eMin) > prop.m_iMaxExpSpread || eMax - eMin > prop.m_iMaxExpSpread) continue;
            if (!(d > prop.m_dMinViolation)) continue;

            if (!isNewCut(k, cols, vals, -INF, rhs, 0)) continue;
            if (eMax - eMin > ROUNDED_SPREAD) type |= CTR_ROUNDED;
            valsHeld.release();
            colsHeld.release();
            safeAddCut(cutHandle(CUT_PARITY), type, -INF, rhs, k, vals, cols, true, CHOSEN_ROW_EXP, 0);
        }
        ++count;
        // At most m_iMaxCuts + 1 cuts: the test follows the count.
        if (count > prop.m_iMaxCuts) break;
    }
    return count;
}
