// Disaggregation of short all-integer knapsack rows: a side of sum a_k x'_k <= b (every a_k > 0,
// x'_k = x_k or its complement 1 - x_k) is replaced by several rows obtained by dividing it by a
// coefficient d that divides b.
//
// Contract. With q = b/d and a_k/d = c_k + f_k (c_k integral, 0 <= f_k < 1), the fractional
// parts f_k that are not 0 must belong to binaries and add up to at most 1. Then the rows
//     sum_k c_k x'_k + x'_j <= q,   one for every binary j with f_j > 0,
// hold exactly at the integer points of the original side: at a point with some x'_j = 1 the
// integral sum_k c_k x'_k lies below q by more than f_j, so it is at most q - 1; at a point with
// every such x'_j = 0 the fractional parts do not count. An a_k/d just below an integer has a
// fractional part just below 1, not a negative one that would round the coefficient up.
// Rows that are SOS rows (isCtrModifyable) are left as they are; no column changes.
//
// Work arrays: none; a knapsack has at most MAX_LEN entries, held in arrays on the stack.
#include <cmath>

#include "cmip.h"
#include "prepLines.h"

using zorva::prep::colLive;
using zorva::prep::hasLhs;
using zorva::prep::hasRhs;
using zorva::prep::isBin;
using zorva::prep::removeRow;
using zorva::prep::rowLive;

namespace {

// Rows of more entries are not disaggregated.
constexpr int MAX_LEN = 7;
// A coefficient of at most this size stays as it is (it is no complemented entry) and is left
// out of the new rows; integral data make it 0.
constexpr double HALF = 0.5;
// Divisors: coefficients strictly between these.
constexpr double MIN_DIVISOR = 1.5;
constexpr double MAX_DIVISOR = 1e6;
// A quotient within this of the next integer counts as that integer when it is rounded down.
constexpr double FLOOR_SLACK = 0.001;
// Divisors closer than this to a smaller one already kept are the same divisor.
constexpr double SAME_DIVISOR = 0.5;
// The tolerance of fractional parts, in row tolerances.
constexpr double FRACTION_TOL_FACTOR = 0.01;

// Integral and fractional part of a quotient r >= 0: c + f = r with |f| <= tol for an integral
// quotient, otherwise tol < f < 1 (a quotient just below an integer is not rounded up).
void splitQuotient(double r, double tol, double& c, double& f) {
    c = std::floor(r + FLOOR_SLACK);
    f = r - c;
    if (f < -tol) {
        c -= 1.0;
        f += 1.0;
    }
}

} // namespace

int CMIP::disaggregateKnapsacks() {
    const unsigned int kinds = CTR_KNAPSACK | CTR_MIXED_KNAPSACK;
    const unsigned int integral = CTR_ALL_INT | CTR_INT_DATA;
    const int m0 = m_iRowNum;
    int count = 0;
    double a[MAX_LEN];
    int col[MAX_LEN];
    char isCompl[MAX_LEN];
    for (int i = 0; i < m0; ++i) {
        const unsigned int t = m_puCtrType[i];
        if (!rowLive(*this, i) || !(t & kinds) || (t & integral) != integral || !isCtrModifyable(i)) continue;
        int n = 0;
        bool tooLong = false;
        for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
            if (!colLive(*this, m_piEntryCol[e])) continue;
            if (n == MAX_LEN) {
                tooLong = true;
                break;
            }
            col[n] = m_piEntryCol[e];
            a[n++] = m_pdEntryVal[e];
        }
        if (tooLong || n == 0) continue;
        // One side at a time as sum a'_k x'_k <= b with a'_k >= 0: the sign says whether the
        // row is read as it is (right side) or negated (left side).
        for (int side = 0; side < 2; ++side) {
            const bool right = side == 0;
            if (!rowLive(*this, i) || !(right ? hasRhs(*this, i) : hasLhs(*this, i))) continue;
            const double sign = right ? 1.0 : -1.0;
            double ak[MAX_LEN];
            double b = sign * (right ? m_pdCtrSide[2 * i + 1] : m_pdCtrSide[2 * i]);
            for (int k = 0; k < n; ++k) {
                const double v = sign * a[k];
                isCompl[k] = v < -HALF ? 1 : 0;
                ak[k] = isCompl[k] ? -v : v;
                if (isCompl[k]) b += ak[k];
            }
            if (!disaggregateKnapsack(n, ak, col, b, isCompl)) continue;
            ++count;
            if (right) setRHS(i, INF);
            else setLHS(i, -INF);
            if (!hasLhs(*this, i) && !hasRhs(*this, i)) removeRow(*this, i);
        }
    }
    return count;
}

int CMIP::disaggregateKnapsack(int n, double* a, int* col, double b, char* isCompl) {
    if (n <= 0 || n > MAX_LEN) return 0;
    const double tol = FRACTION_TOL_FACTOR * m_dCtrTol;

    // 1, 2. Divisors of the right side among the coefficients, increasing, near-equal ones once.
    double cand[MAX_LEN];
    int nc = 0;
    for (int k = 0; k < n; ++k) {
        const double d = std::fabs(a[k]);
        if (!(d > MIN_DIVISOR && d < MAX_DIVISOR)) continue;
        const double q = b / d;
        if (std::fabs(q - std::floor(q + FLOOR_SLACK)) >= tol) continue;
        int p = nc++;
        for (; p > 0 && cand[p - 1] > d; --p) cand[p] = cand[p - 1];
        cand[p] = d;
    }
    int kept = 0;
    for (int t = 0; t < nc; ++t)
        if (kept == 0 || cand[t] - cand[kept - 1] > SAME_DIVISOR) cand[kept++] = cand[t];

    // 3. The first divisor whose fractional parts belong to binaries and add up to at most 1.
    double d = 0.0;
    for (int t = 0; t < kept && d == 0.0; ++t) {
        bool ok = true;
        bool anyFrac = false;
        double sum = 0.0;
        for (int k = 0; k < n && ok; ++k) {
            double c, f;
            splitQuotient(a[k] / cand[t], tol, c, f);
            if (f <= tol) continue;
            anyFrac = true;
            sum += f;
            ok = isBin(*this, col[k]);
        }
        if (ok && anyFrac && sum < 1.0 + tol) d = cand[t];
    }
    if (d == 0.0) return 0;

    // 4, 5. One row per binary with a fractional part: its coefficient rounded down and raised
    // by one, every other one rounded down.
    double c[MAX_LEN];
    bool frac[MAX_LEN];
    for (int k = 0; k < n; ++k) {
        double f;
        splitQuotient(a[k] / d, tol, c[k], f);
        frac[k] = f > tol;
    }
    const double q = std::floor(b / d + HALF);
    for (int j = 0; j < n; ++j) {
        if (!frac[j]) continue;
        double val[MAX_LEN];
        int idx[MAX_LEN];
        int nz = 0;
        double rhs = q;
        for (int k = 0; k < n; ++k) {
            double v = c[k] + (k == j ? 1.0 : 0.0);
            if (std::fabs(v) <= HALF) continue;
            if (isCompl[k]) {
                // v (1 - x) = v - v x
                rhs -= v;
                v = -v;
            }
            val[nz] = v;
            idx[nz++] = col[k];
        }
        double* pv = val;
        int* pi = idx;
        safeAddRow(-m_iRowNum, CTR_ALL_INT | CTR_INT_DATA, -INF, rhs, nz, pv, pi, false);
    }
    return 1;
}
