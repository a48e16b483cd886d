// Mixed-knapsack cover cuts (cut type 2), made from the aggregated row of the mixed-integer
// rounding separator (cutMir.cpp) when it is a mixed knapsack.
//
// The aggregated row sum a_j x_j <= b holds binaries, aggregated items (sums of binaries of which
// a packing row allows at most one, themselves binary) and other columns. Every other column is
// fixed at a bound for the capacity: when it can only shrink the capacity as it leaves that bound
// it simply moves into b; when it can only enlarge it (a > 0 at its upper bound, a < 0 at its
// lower bound) it is an enlarging column s_j = a_j (x_j - bound) <= 0. The slack of an aggregated
// row that entered against the sign its side gives it (mark * multiplier < 0) enlarges the
// capacity in the same way. Binaries with a negative coefficient are complemented (1 - x_j).
//  - Nothing enlarges: the row is a binary knapsack and mxSimpleLCI (cutKnapsack.cpp) gives its
//    lifted cover cut. An enlarging row slack gives no cut in this case.
//  - Otherwise, for a cover C found at the LP point with excess lambda = sum_C a_i - b > 0, the
//    mixed cover sum_C min(a_i, lambda) y_i + sum_rest g(a_i) y_i + (enlarging terms) <=
//    sum_C min(a_i, lambda) - lambda holds, g being the lifting function of mixedCoverLift. The
//    enlarging columns and slacks enter with their own coefficients.
// A bound that moves into the capacity or measures an enlarging column makes the cut local when it
// is a bound of the node (any column: the capacity and the enlarging terms rest on it).
//
// Layout on entry, as the separator leaves it (N = m_iColNum, m = m_iRowNum):
//  - m_pdAuxBuf[0, len), m_piAuxBuf[0, len): the coefficients and columns of the aggregated row;
//    a column of N or more is an aggregated item whose members stand in m_pdLineWork (as ints)
//    from position (column - N) on, the last one as its one's complement.
//  - m_piAuxBuf[N, N + k): the aggregated rows, the source row first; m_pdAuxRowBuf[m, m + k):
//    their multipliers; m_pdAuxBuf as ints from 2N on, one per row below m_iRoundFirstRow: the
//    row marks (p + 1: the p-th row at its right side, ~p: at its left side).
//  - m_pdNorm as ints [0, N): the column map, set to -1 on entry and -1 again on every return.
// Work arrays of this file (n items, E enlarging columns, n + E <= len <= N):
//  - m_pdUd[0, n): the item weights (the pivot row is forgotten).
//  - m_pdAuxBuf[0, n): the item values, written over the row's coefficients as they are read.
//  - m_pdNorm as ints [N, N + n): the item codes (j + 1 for y = x_j, ~j for y = 1 - x_j);
//    [N + n, N + 2n): the cover order of the mixed case (mxSimpleLCI keeps its cover order and
//    alpha there in the pure case). The row norms are marked invalid.
//  - m_pdColWork[0, n): the sums of the heaviest cover weights (the pure case lifts its cover in
//    [0, n + 1) there); [n + 1, n + 1 + 2E): the enlarging columns as pairs (column, coefficient).
//  - The cut is assembled in m_pdAuxBuf / m_piAuxBuf [0, cut length <= N) through the column map,
//    below the row list and the marks, which it reads while it is written.
#include <algorithm>
#include <cmath>

#include "Sort.h"
#include "cmip.h"
#include "cutArithmetic.h"
#include "cutLimits.h"
#include "misc.h"
#include "workViews.h"

using namespace zorva::cutlimits;

namespace {

// A continuous SOS column whose upper bound lies below this is always measured from its lower
// bound.
constexpr double SOS_UPPER_MEASURE = 0.5;
constexpr int PERCENT = 100;

// Shortens the cut in m_pdAuxBuf / m_piAuxBuf to at most maxLen entries where columns sit at the
// bound that favours the cut; returns the new length. The one place this file calls shrinkCut.
int shortenCut(CMIP& mip, int maxLen, int len, double& rhs, bool& local) {
    int expSum = 0;
    mip.shrinkCut(maxLen, len, mip.m_piAuxBuf, mip.m_pdAuxBuf, rhs, expSum, local);
    return len;
}

// Calls f(c) for the column j, or for each member column c of the aggregated item j >= N.
template <class F>
void forMembers(int j, int N, const int* lists, F&& f) {
    if (j < N) {
        f(j);
        return;
    }
    for (int q = j - N;; ++q) {
        const int c = lists[q];
        f(c < 0 ? ~c : c);
        if (c < 0) return;
    }
}

} // namespace

double CMIP::mixedCoverLift(double a, int p, const double* heavy, double lambda, double tol) {
    if (p < 1 || a < heavy[0] + tol) return 0.0;
    for (int h = 1; h < p; ++h) {
        if (a >= heavy[h] + tol) continue;
        double c = h * lambda;
        if (a > heavy[h] - lambda - tol) c += a - heavy[h] + lambda;
        return c;
    }
    return p * lambda + (a - heavy[p - 1]);
}

int CMIP::mixedKnapsackCut(int len, int k, double& rhs, unsigned int& type, bool local) {
    const int N = m_iColNum;
    const int m = m_iRowNum;
    const double z = m_dZeroTol;
    const structCutProp& prop = m_sCutProp[CUT_MIXED_KNAPSACK];
    const zorva::WorkView normView(m_pdNorm, std::max<long long>(m_iMaxColNum, basisCapacity()));
    int* map = normView.ints();
    std::fill_n(map, N, -1);
    m_bRowNormsValid = false;
    m_bColNormsValid = false;
    if (len < 1 || len > N || k < 1) return 0;

    double* const coef = m_pdAuxBuf;
    const int* const cols = m_piAuxBuf;
    const int* const rows = m_piAuxBuf + N;
    const double* const mults = m_pdAuxRowBuf + m;
    const int* const marks = zorva::WorkView(m_pdAuxBuf, m_iAuxBufLen).ints() + 2LL * N;
    const int* const lists = zorva::WorkView(m_pdLineWork, m_iMaxColNum).ints();

    // Classification: the items, and no column without a finite bound.
    int n = 0;
    for (int e = 0; e < len; ++e) {
        const int j = cols[e];
        if (std::fabs(coef[e]) <= z) continue;
        if (j >= N || (m_puVarType[j] & VAR_BINARY)) ++n;
        else if (isFreeColumn(j)) return 0;
    }
    if (n == 0 || N + 2LL * n > normView.intCount()) return 0;

    // Items and capacity.
    double* const w = m_pdUd;
    int* const codes = map + N;
    double* const enlarging = m_pdColWork + n + 1;
    const zorva::WorkBorrow weightsHeld("m_pdUd", w, n, "CMIP::mixedKnapsackCut");
    const zorva::WorkBorrow codesHeld("m_pdNorm", codes, n, "CMIP::mixedKnapsackCut");
    const zorva::WorkBorrow enlargingHeld("m_pdColWork", enlarging, 2LL * (len - n), "CMIP::mixedKnapsackCut");
    forgetPivotRow();
    double b = rhs;
    // The capacity sums the aggregated sides and the bounds of the columns fixed for it; where
    // those terms do not add exactly (bounds near 10^9 times fractional coefficients) it rises by
    // their rounding allowance: a larger capacity only relaxes the knapsack the cut is made from.
    double capacityMagnitude = std::fabs(rhs);
    bool exactCapacity = zorva::isShortDyadic(rhs);
    int t = 0, E = 0;
    for (int e = 0; e < len; ++e) {
        const int j = cols[e];
        const double a = coef[e];
        if (std::fabs(a) <= z) continue;
        if (j >= N || (m_puVarType[j] & VAR_BINARY)) {
            double y = 0.0;
            forMembers(j, N, lists, [&](int c) { y += getVarValue(c); });
            y = std::min(1.0, std::max(0.0, y));
            const bool complemented = a <= z;
            if (complemented) {
                b -= a;
                capacityMagnitude += std::fabs(a);
                exactCapacity = exactCapacity && zorva::isShortDyadic(a);
            }
            w[t] = std::fabs(a);
            coef[t] = complemented ? 1.0 - y : y;
            codes[t] = complemented ? ~j : j + 1;
            ++t;
            continue;
        }
        const double lo = loBoundOf(j), up = upBoundOf(j);
        bool atUpper;
        if (!(m_puVarType[j] & VAR_INTEGER) && (m_puVarType[j] & VAR_SOS) && up < SOS_UPPER_MEASURE) {
            atUpper = false;
        } else if (m_piColState[j] >= SHIFT) {
            const double x = getVarValue(j);
            atUpper = !(x - lo <= up - x);
        } else {
            atUpper = m_piColState[j] >= 1;
        }
        const double bound = atUpper ? up : lo;
        if (std::fabs(bound) >= m_dVarInf) return 0;
        b -= a * bound;
        capacityMagnitude += std::fabs(a * bound);
        exactCapacity = exactCapacity && zorva::isShortDyadic(a * bound);
        if (atUpper ? isVarUpBoundLocal(j) : isVarLoBoundLocal(j)) local = true;
        if ((atUpper && a > z) || (!atUpper && a < -z)) {
            enlarging[2 * E] = j;
            enlarging[2 * E + 1] = a;
            ++E;
        }
    }

    // The slack of aggregated row q (q >= 1) enlarges the capacity.
    auto slackEnlarges = [&](int q) { return static_cast<double>(marks[rows[q]]) * mults[q] < 0.0; };
    for (int q = 1; q < k; ++q)
        if (rows[q] < 0 || rows[q] >= m_iRoundFirstRow || rows[q] >= m) return 0;

    for (int q = 0; q < k; ++q) {
        const int r = rows[q];
        if (r < 0 || r >= m) continue;
        const double term = mults[q] * sideMagnitude(m_pdCtrSide[2 * r], m_pdCtrSide[2 * r + 1], INF);
        capacityMagnitude += std::fabs(term);
        exactCapacity = exactCapacity && zorva::isShortDyadic(term);
    }
    if (!(exactCapacity && zorva::isExactSum(capacityMagnitude))) b += roundingAllowance(capacityMagnitude);

    int count = 0;
    double cutRhs = b;
    if (E == 0) {
        // Pure case: a binary knapsack.
        for (int q = 1; q < k; ++q)
            if (slackEnlarges(q)) return 0;
        unsigned int lciType = 0;
        count = mxSimpleLCI(n, w, codes, coef, local, cutRhs, lciType);
        if (count == 0) return 0;
    } else {
        // Mixed case: a cover and its excess.
        int* const idx = codes + n;
        double* const heavy = m_pdColWork;
        const zorva::WorkBorrow coverHeld("m_pdNorm", idx, n, "CMIP::mixedKnapsackCut");
        const zorva::WorkBorrow heavyHeld("m_pdColWork", heavy, n, "CMIP::mixedKnapsackCut");
        double lambda = 0.0;
        const int kc = lpCover(n, w, b, coef, idx, lambda);
        if (kc == 0) return 0;
        // The cover items heavier than lambda, heaviest first, and the sums of their weights.
        SORT::decSortDouble(kc, idx, w);
        int p = 0;
        double sum = 0.0;
        while (p < kc && w[idx[p]] > lambda + z) {
            sum += w[idx[p]];
            heavy[p++] = sum;
        }

        // The cut, gathered by column over the row's coefficients (the values are read no more).
        double* const vals = m_pdAuxBuf;
        int* const cut = m_piAuxBuf;
        auto add = [&](int j, double c) {
            if (map[j] < 0) {
                map[j] = count;
                cut[count] = j;
                vals[count] = c;
                ++count;
            } else {
                vals[map[j]] += c;
            }
        };
        // The term c * y of item code: a complemented item gives its columns -c and the side -c.
        auto addItem = [&](int code, double c) {
            const int j = code > 0 ? code - 1 : ~code;
            if (code < 0) {
                c = -c;
                cutRhs += c;
            }
            forMembers(j, N, lists, [&](int col) { add(col, c); });
        };
        cutRhs = -lambda;
        for (int r = 0; r < n; ++r) {
            const int item = idx[r];
            double c;
            if (r < kc) {
                c = std::min(w[item], lambda);
                cutRhs += c;
            } else {
                c = mixedCoverLift(w[item], p, heavy, lambda, z);
            }
            if (c > 0.0) addItem(codes[item], c);
        }
        // Sum of the magnitudes of the terms written into the cut, for its rounding allowance.
        double magnitude = std::fabs(cutRhs);
        for (int e = 0; e < E; ++e) {
            const int j = static_cast<int>(enlarging[2 * e]);
            const double a = enlarging[2 * e + 1];
            add(j, a);
            const double shift = a * (a > 0.0 ? upBoundOf(j) : loBoundOf(j));
            cutRhs += shift;
            magnitude += std::fabs(shift);
        }
        bool sidesFinite = true;
        for (int q = 1; q < k; ++q) {
            if (!slackEnlarges(q)) continue;
            const int i = rows[q];
            const double mu = mults[q];
            const bool right = marks[i] > 0;
            if (!(m_puCtrType[i] & (right ? CTR_HAS_RHS : CTR_HAS_LHS))) {
                sidesFinite = false;
                break;
            }
            cutRhs -= mu * m_pdCtrSide[2 * i + (right ? 1 : 0)];
            magnitude += std::fabs(mu * m_pdCtrSide[2 * i + (right ? 1 : 0)]);
            for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
                const int j = m_piEntryCol[e];
                add(j, -mu * m_pdEntryVal[e]);
                magnitude += std::fabs(mu * m_pdEntryVal[e] * getVarValue(j));
            }
        }

        // Assembling: the map is -1 again, tiny entries leave their least activity on the side.
        for (int r = 0; r < count; ++r) map[cut[r]] = -1;
        if (!sidesFinite) return 0;
        int kept = 0, nInt = 0, minExp = 0, maxExp = 0;
        double activity = 0.0;
        for (int r = 0; r < count; ++r) {
            const int j = cut[r];
            const double c = vals[r];
            const double mag = std::fabs(c);
            if (mag <= z) continue;
            if (mag <= TINY_CUT_COEFF) {
                const double least = tinyTermBound(j, c, local);
                if (std::fabs(least) >= m_dVarInf) return 0;
                cutRhs -= c * least;
                magnitude += std::fabs(c * least);
                continue;
            }
            const int ex = MISC::binaryExponent(mag);
            if (kept == 0) minExp = maxExp = ex;
            minExp = std::min(minExp, ex);
            maxExp = std::max(maxExp, ex);
            activity += c * getVarValue(j);
            magnitude += std::fabs(c * getVarValue(j));
            if (m_puVarType[j] & VAR_INTEGER) ++nInt;
            vals[kept] = c;
            cut[kept] = j;
            ++kept;
        }
        count = kept;
        if (count == 0) return 0;
        cutRhs += roundingAllowance(magnitude);
        if (count > LONG_CUT_LEN && (count - nInt > MAX_CONTINUOUS_ENTRIES || nInt * INTEGER_SHARE_DIVISOR < count))
            return 0;
        const int spread = prop.m_iMaxExpSpread;
        if (maxExp - minExp > spread || maxExp > spread || minExp < -spread) return 0;
        if (activity - cutRhs < prop.m_dMinViolation) return 0;
    }

    // Length.
    const long long share = static_cast<long long>(N) * prop.m_iMaxLenPercent / PERCENT;
    long long limit = std::min<long long>(m_iMaxCutLen, std::max<long long>(m_iMinCutLenLimit, share));
    if (m_iCurNode != 0) limit = std::min<long long>(limit, prop.m_iMaxLen);
    const int maxLen = static_cast<int>(std::max<long long>(limit, 0));
    if (count > maxLen) {
        count = shortenCut(*this, maxLen, count, cutRhs, local);
        if (count > maxLen || count == 0) return 0;
    }

    unsigned int bits = simplifyCut(count, m_pdAuxBuf, m_piAuxBuf, cutRhs, true);
    if (count == 0) return 0;
    bits |= classifyAndReduceCoeff(count, m_pdAuxBuf, m_piAuxBuf, cutRhs, true, false);
    if (count == 0) return 0;
    type = bits | (local ? CTR_LOCAL : 0u);
    rhs = cutRhs;
    return count;
}
