// Invariant checks of the tight-line basis. checkBasis verifies the position encoding (states,
// basis rows, partition columns, bound rows, entry counts); checkSolution recomputes the sums over
// held columns, the primal values, the duals and the objective of the current partition from
// scratch and compares them with the incrementally kept ones, and also checks that the recomputed
// values solve the partition equations. Builds with ZORVA_CHECKS run both after every pivot;
// tests call them directly. A failed check writes one line to standard error, naming the simplex
// iteration of the current call so that a report can be traced to the basis change before it, and
// is counted in m_iCheckFailNum; it never throws and never changes the basis. A failed solution
// check also gives how far the kept and the recomputed values and duals each miss the partition
// equations, which tells an incremental update that went wrong from a factorisation that lost
// accuracy on an ill-conditioned basis.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "lp.h"
#include "lu.h"

namespace {

// Relative deviation of a from b; the floor keeps values near zero from being judged against
// themselves when the vector they belong to holds much larger numbers.
double deviation(double a, double b, double floorScale) {
    const double scale = std::max({1.0, std::fabs(a), std::fabs(b), floorScale});
    return std::fabs(a - b) / scale;
}

// Value of column j when the partition columns take the values val of their positions and the
// others sit at their held bounds.
double columnValue(const CLP& lp, const double* val, int j) {
    const int pos = lp.getColumnPosition(j);
    return pos < lp.m_iBasisSize ? val[pos] : lp.getHeldBound(j);
}

// Activity of row L at the column values of columnValue; mag receives its largest term (at least 1).
double rowActivity(const CLP& lp, const double* val, int L, double& mag) {
    double act = 0.0;
    mag = 1.0;
    for (int t = lp.m_piRowFirst[L]; t >= 0; t = lp.m_piRowNext[t]) {
        const double term = lp.m_pdEntryVal[t] * columnValue(lp, val, lp.m_piEntryCol[t]);
        act += term;
        mag = std::max(mag, std::fabs(term));
    }
    return act;
}

// Largest residual of the partition equations (tight rows and bound rows) for the values val
// of the value positions, each relative to the largest term of its row (at least 1).
double primalEquationResidual(const CLP& lp, const double* val) {
    const int k = lp.m_iBasisSize;
    double worst = 0.0;
    for (int p = 0; p < k; ++p) {
        const int L = lp.m_piBasicRow[p];
        if (L < 0) {
            const double b = lp.getHeldBound(~L);
            worst = std::max(worst, std::fabs(columnValue(lp, val, ~L) - b) / std::max(1.0, std::fabs(b)));
            continue;
        }
        double mag;
        const double act = rowActivity(lp, val, L, mag);
        worst = std::max(worst, std::fabs(act - lp.getTightSide(L)) / mag);
    }
    return worst;
}

// Largest residual of the dual partition equations (the reduced cost of every partition column
// is 0) for the duals dual of the tight positions, each relative to the largest term (at least 1);
// visit(residual, column) sees every column's.
template <class F>
double dualEquationResidual(const CLP& lp, const double* dual, const std::vector<int>& boundRowPos, F&& visit) {
    const int k = lp.m_iBasisSize;
    double worst = 0.0;
    for (int q = 0; q < k; ++q) {
        const int j = lp.m_piBasicCol[q];
        double d = lp.m_pdCost[j], mag = std::max(1.0, std::fabs(d));
        for (int t = lp.m_piColFirst[j]; t >= 0; t = lp.m_piColNext[t]) {
            const int s = lp.m_piRowState[lp.m_piEntryRow[t]];
            if (s >= CLP::SHIFT) continue;
            const double term = lp.m_pdEntryVal[t] * dual[CLP::tightPosOf(s)];
            d -= term;
            mag = std::max(mag, std::fabs(term));
        }
        if (boundRowPos[j] >= 0) d -= dual[boundRowPos[j]];
        visit(std::fabs(d) / mag, j);
        worst = std::max(worst, std::fabs(d) / mag);
    }
    return worst;
}

double dualEquationResidual(const CLP& lp, const double* dual, const std::vector<int>& boundRowPos) {
    return dualEquationResidual(lp, dual, boundRowPos, [](double, int) {});
}

// Share of a vector's largest entry below which differences are not told apart from rounding:
// values that sum terms of that size (columns held at an infinite-bound marker of 1e12, say)
// carry absolute errors of a few units in the last place of those terms.
constexpr double FLOOR_SHARE = 1e-6;

} // namespace

bool CLP::checkBasis(const char* where) {
    const int m = m_iRowNum, n = m_iColNum, k = m_iBasisSize, e = m_iExtraRowNum;
    char what[160];
    what[0] = '\0';
    auto fail = [&](const char* text, int idx) {
        if (what[0] == '\0') std::snprintf(what, sizeof what, "%s (index %d)", text, idx);
    };
    if (k < 0 || e < 0 || e > k || k - e > m || k > n || m + e > basisCapacity()) fail("sizes out of range", k);
    if (what[0] == '\0') {
        int boundRows = 0;
        long long rowEntries = 0, colEntries = 0;
        std::vector<char> hasBoundRow(static_cast<size_t>(std::max(n, 1)), 0);
        for (int p = 0; p < k; ++p)
            if (m_piBasicRow[p] < 0 && ~m_piBasicRow[p] < n) hasBoundRow[~m_piBasicRow[p]] = 1;
        for (int i = 0; i < m; ++i) {
            const int s = m_piRowState[i];
            if (s < SHIFT) {
                const int p = tightPosOf(s);
                if (p < 0 || p >= k || m_piBasicRow[p] != i) fail("tight row state does not match its position", i);
            } else {
                const int q = s - SHIFT;
                if (q < k || q >= m + e || m_piBasicRow[q] != i) fail("row state off its sides does not match", i);
            }
        }
        for (int p = 0; p < k; ++p) {
            const int L = m_piBasicRow[p];
            if (L >= 0) {
                if (L >= m) fail("basis row out of range", p);
                else rowEntries += m_piRowLen[L];
                continue;
            }
            ++boundRows;
            const int j = ~L;
            if (j >= n) {
                fail("bound row of a column out of range", p);
                continue;
            }
            const int s = m_piColState[j];
            if (s >= SHIFT || tightPosOf(s) >= k) fail("bound row of a column outside the partition", j);
        }
        if (boundRows != e) fail("number of bound rows differs from the extra row count", boundRows);
        for (int q = k; q < m + e; ++q) {
            const int i = m_piBasicRow[q];
            if (i < 0 || i >= m || m_piRowState[i] != SHIFT + q) fail("value position holds no row off its sides", q);
        }
        for (int j = 0; j < n; ++j) {
            const int s = m_piColState[j];
            const int p = s >= SHIFT ? s - SHIFT : tightPosOf(s);
            if (p < 0 || p >= n || m_piBasicCol[p] != j) {
                fail("column state does not match its position", j);
                continue;
            }
            if (s >= SHIFT && p >= k) fail("basic column beyond the partition", j);
            if (p < k) colEntries += m_piColLen[j];
            if (s < SHIFT && p < k && !hasBoundRow[j]) fail("column held inside the partition without its bound row", j);
        }
        // a pool marked packed per column is walked as ranges: every list must be its range
        if (columnsPacked()) {
            for (int j = 0; j < n; ++j) {
                int expect = m_piColFirst[j], len = 0;
                for (int t = m_piColFirst[j]; t >= 0; t = m_piColNext[t], ++expect, ++len)
                    if (t != expect) fail("column list leaves its packed range", j);
                if (len != m_piColLen[j]) fail("column length differs from its packed range", j);
            }
        }
        if (rowEntries != m_iBasicRowEntryNum) fail("entry count of the basis rows is stale", m_iBasicRowEntryNum);
        if (colEntries != m_iBasicColEntryNum) fail("entry count of the partition columns is stale", m_iBasicColEntryNum);
    }
    if (what[0] == '\0') return true;
    ++m_iCheckFailNum;
    std::fprintf(stderr, "%s: basis check failed at iteration %d: %s\n", where ? where : "CLP", m_iItNum, what);
    return false;
}

double CLP::checkSolution(double tol, const char* where) {
    const int m = m_iRowNum, n = m_iColNum, k = m_iBasisSize, e = m_iExtraRowNum;
    const int me = m + e;
    double worst = 0.0, worstFresh = 0.0, worstKept = 0.0;
    const char* worstWhat = "";
    int worstIdx = -1;
    auto note = [&](double dev, const char* what, int idx, double fresh = 0.0, double kept = 0.0) {
        if (dev > worst) {
            worst = dev;
            worstWhat = what;
            worstIdx = idx;
            worstFresh = fresh;
            worstKept = kept;
        }
    };

    // sums over the held columns outside the partition
    std::vector<double> sums(static_cast<size_t>(std::max(m, 1)), 0.0);
    double nbObj = 0.0;
    for (int p = k; p < n; ++p) {
        const int j = m_piBasicCol[p];
        const double b = getHeldBound(j);
        if (std::fabs(b) <= m_dZeroTol) continue;
        for (int t = m_piColFirst[j]; t >= 0; t = m_piColNext[t]) sums[m_piEntryRow[t]] += m_pdEntryVal[t] * b;
        nbObj += m_pdCost[j] * b;
    }
    // Incremental sums and values carry the rounding of the largest magnitudes they were updated
    // with since the sums were last rebuilt (held bounds of 1e12 that have moved away, say):
    // m_dCheckValueScale remembers that magnitude and sets the floor of the comparisons.
    double big = std::max(1.0, std::fabs(nbObj));
    for (int i = 0; i < m; ++i) big = std::max({big, std::fabs(sums[i]), std::fabs(m_pdNonBasicRowSum[i])});
    for (int p = 0; p < me; ++p) big = std::max(big, std::fabs(m_pdBasicVal[p]));
    m_dCheckValueScale = std::max(m_dCheckValueScale, big);
    const double primalFloor = FLOOR_SHARE * m_dCheckValueScale;
    for (int i = 0; i < m; ++i) note(deviation(sums[i], m_pdNonBasicRowSum[i], primalFloor), "row sum of held columns", i, sums[i],
                                     m_pdNonBasicRowSum[i]);
    note(deviation(nbObj, m_dNonBasicObj, primalFloor), "objective of held columns", -1, nbObj, m_dNonBasicObj);

    // primal values
    std::vector<double> x(static_cast<size_t>(std::max(me, 1)), 0.0);
    for (int p = 0; p < k; ++p) {
        const int L = m_piBasicRow[p];
        x[p] = L >= 0 ? getTightSide(L) - sums[L] : getHeldBound(~L);
    }
    for (int p = k; p < me; ++p) x[p] = sums[m_piBasicRow[p]];
    if (k > 0) m_pLU->solve(x.data());
    extendPrimeSolution(x.data(), -1, 0);
    for (int p = 0; p < me; ++p) note(deviation(x[p], m_pdBasicVal[p], primalFloor), "primal value", p, x[p], m_pdBasicVal[p]);

    // the recomputed values solve the partition equations and give the row activities; a solve
    // whose values reach magnitude X leaves errors of X times the rounding unit in every value
    double bigX = m_dCheckValueScale;
    for (int p = 0; p < me; ++p) bigX = std::max(bigX, std::fabs(x[p]));
    const double solveFloor = FLOOR_SHARE * bigX;
    for (int p = 0; p < me; ++p) {
        const int L = m_piBasicRow[p];
        if (p < k && L < 0) {
            const int j = ~L;
            note(deviation(x[getColumnPosition(j)], getHeldBound(j), solveFloor), "bound row equation", p,
                 x[getColumnPosition(j)], getHeldBound(j));
            continue;
        }
        double mag;
        const double act = rowActivity(*this, x.data(), L, mag);
        const double target = p < k ? getTightSide(L) : x[p];
        note(deviation(act, target, std::max(mag, solveFloor)), p < k ? "tight row equation" : "row activity", L, act,
             target);
    }

    // duals and reduced costs
    std::vector<double> y(static_cast<size_t>(std::max(n, 1)), 0.0);
    for (int p = 0; p < n; ++p) y[p] = m_pdCost[m_piBasicCol[p]];
    if (k > 0) m_pLU->solveTr(y.data());
    extendDualSolution(y.data(), 0, true);
    big = 1.0;
    for (int p = 0; p < n; ++p) big = std::max(big, std::fabs(y[p]));
    for (int p = 0; p < n; ++p) {
        // held fixed columns never enter, and the pivot rows of the simplex leave them out
        if (p >= k && (m_puVarType[m_piBasicCol[p]] & VAR_FIXED)) continue;
        note(deviation(y[p], m_pdDual[p], FLOOR_SHARE * big), "dual value", p, y[p], m_pdDual[p]);
    }
    std::vector<int> boundRowPos(static_cast<size_t>(std::max(n, 1)), -1);
    for (int p = 0; p < k; ++p)
        if (m_piBasicRow[p] < 0) boundRowPos[~m_piBasicRow[p]] = p;
    dualEquationResidual(*this, y.data(), boundRowPos,
                         [&](double dev, int j) { note(dev, "reduced cost of a partition column", j); });

    // objective
    double obj = nbObj, mag = std::max(1.0, std::fabs(nbObj));
    for (int p = 0; p < k; ++p) {
        const double term = m_pdCost[m_piBasicCol[p]] * x[p];
        obj += term;
        mag = std::max(mag, std::fabs(term));
    }
    note(deviation(obj, m_dObjVal, std::max(mag, primalFloor)), "objective value", -1, obj, m_dObjVal);

    if (worst > tol) {
        ++m_iCheckFailNum;
        // Which side is off: values that do not solve the partition equations are wrong; when the
        // kept ones solve them as well as the recomputed ones, the two differ by the conditioning
        // of the basis, and when they solve them better, the factorisation is the one that is off.
        std::fprintf(stderr,
                     "%s: solution check failed at iteration %d: %s (index %d) deviates by %g (recomputed %.17g, "
                     "kept %.17g); partition equations off by %g kept, %g recomputed (values), %g kept, %g "
                     "recomputed (duals)\n",
                     where ? where : "CLP", m_iItNum, worstWhat, worstIdx, worst, worstFresh, worstKept,
                     primalEquationResidual(*this, m_pdBasicVal), primalEquationResidual(*this, x.data()),
                     dualEquationResidual(*this, m_pdDual, boundRowPos),
                     dualEquationResidual(*this, y.data(), boundRowPos));
    }
    return worst;
}

// The magnitudes an incremental update is about to work with: the present values and the
// update step. Their rounding stays in the values after the update, so the next check must not
// hold the values to a finer standard.
void CLP::recordCheckScale() {
    const int me = m_iRowNum + m_iExtraRowNum;
    double big = m_dCheckValueScale;
    for (int p = 0; p < me; ++p)
        big = std::max({big, std::fabs(m_pdBasicVal[p]), std::fabs(m_dPrimeStep * m_pdUb[p])});
    m_dCheckValueScale = big;
}
