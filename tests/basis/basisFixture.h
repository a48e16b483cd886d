// Shared helpers of the basis tests: small problems built directly (open, add lines, mark closed,
// allocate the simplex memory), bases installed from row and column states, a dense reference
// computation of values, duals and objective for any partition (bound rows included), and a
// pivot driver that produces the pivot data the ratio tests would hand to doPivot.
#ifndef ZORVA_TEST_BASIS_FIXTURE_H
#define ZORVA_TEST_BASIS_FIXTURE_H

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "lp.h"
#include "lu.h"

namespace basis_test {

struct Entry {
    int row, col;
    double val;
};

struct Problem {
    std::vector<double> cost, lo, up; // per column (user units, maximisation)
    std::vector<double> lhs, rhs;     // per row (use -1e20 / 1e20 for an absent side)
    std::vector<Entry> entries;
    bool rowGen = true, colGen = true;
};

constexpr double NO_SIDE = 1e20;
constexpr double NO_BOUND = 1e12;

// Builds the problem and gives it simplex memory, as preparation would (without preprocessing
// and scaling).
inline std::unique_ptr<CLP> build(const Problem& pb) {
    auto lp = std::make_unique<CLP>("basis");
    const int n = static_cast<int>(pb.cost.size()), m = static_cast<int>(pb.lhs.size());
    lp->openMatrix(m, n, static_cast<int>(pb.entries.size()), pb.rowGen, pb.colGen, 0, 0, 0);
    for (int j = 0; j < n; ++j) lp->addVar(j, 0, pb.cost[j], pb.lo[j], pb.up[j]);
    for (int i = 0; i < m; ++i) lp->addCtr(i, 0, pb.lhs[i], pb.rhs[i]);
    for (const Entry& e : pb.entries) lp->addEntry(e.val, e.row, e.col);
    lp->m_uState = CLP::STATE_CLOSED;
    lp->m_iBaseRowNum = lp->m_iRowNum;
    lp->m_iBaseColNum = lp->m_iColNum;
    lp->m_iBaseEntryNum = lp->m_iEntryNum;
    lp->allocMemForSimplex();
    return lp;
}

// Builds the problem through the public interface (no preprocessing, silent), closes and
// solves it with the given method (1 primal, 2 dual).
inline void solveInto(CLP& lp, const Problem& pb, int method, bool rowGen, bool colGen) {
    lp.beSilent(true);
    lp.preprocOff();
    lp.m_iLpMethod = method;
    const int n = static_cast<int>(pb.cost.size()), m = static_cast<int>(pb.lhs.size());
    lp.openMatrix(m, n, static_cast<int>(pb.entries.size()), rowGen, colGen, 0, 0, 0);
    for (int j = 0; j < n; ++j) lp.addVar(j, 0, pb.cost[j], pb.lo[j], pb.up[j]);
    for (int i = 0; i < m; ++i) lp.addCtr(i, 0, pb.lhs[i], pb.rhs[i]);
    for (const Entry& e : pb.entries) lp.addEntry(e.val, e.row, e.col);
    lp.closeMatrix();
    lp.optimize();
}

inline std::unique_ptr<CLP> solveFromScratch(const Problem& pb, int method) {
    auto lp = std::make_unique<CLP>("scratch");
    solveInto(*lp, pb, method, pb.rowGen, pb.colGen);
    return lp;
}

// Column values of a solved problem by handle (the handles are the column indices given).
inline std::vector<double> valuesByHandle(CLP& lp, int n) {
    double* x = nullptr;
    int* hd = nullptr;
    const int cnt = lp.getSolution(x, hd);
    std::vector<double> v(static_cast<size_t>(n), std::nan(""));
    for (int t = 0; t < cnt; ++t)
        if (hd[t] >= 0 && hd[t] < n) v[hd[t]] = x[t];
    return v;
}

// Largest violation of the rows and bounds of pb by the column values x (absolute).
inline double violation(const Problem& pb, const std::vector<double>& x) {
    double worst = 0.0;
    for (size_t j = 0; j < pb.cost.size(); ++j) {
        if (pb.lo[j] > -NO_BOUND) worst = std::max(worst, pb.lo[j] - x[j]);
        if (pb.up[j] < NO_BOUND) worst = std::max(worst, x[j] - pb.up[j]);
    }
    std::vector<double> act(pb.lhs.size(), 0.0);
    for (const Entry& e : pb.entries) act[e.row] += e.val * x[e.col];
    for (size_t i = 0; i < act.size(); ++i) {
        if (pb.lhs[i] > -NO_SIDE) worst = std::max(worst, pb.lhs[i] - act[i]);
        if (pb.rhs[i] < NO_SIDE) worst = std::max(worst, act[i] - pb.rhs[i]);
    }
    return worst;
}

// Largest amount by which a basic line of the current partition lies outside its bound or side
// (internal units); held columns and tight rows sit at theirs by construction.
inline double basicViolation(const CLP& lp) {
    double worst = 0.0;
    const int k = lp.m_iBasisSize, me = lp.m_iRowNum + lp.m_iExtraRowNum;
    for (int q = 0; q < me; ++q) {
        const double v = lp.m_pdBasicVal[q];
        if (q < k) {
            const int j = lp.m_piBasicCol[q];
            if (lp.m_puVarType[j] & CLP::VAR_HAS_LB) worst = std::max(worst, lp.m_pdVarBd[2 * j] - v);
            if (lp.m_puVarType[j] & CLP::VAR_HAS_UB) worst = std::max(worst, v - lp.m_pdVarBd[2 * j + 1]);
        } else {
            const int i = lp.m_piBasicRow[q];
            if (lp.m_puCtrType[i] & CLP::CTR_HAS_LHS) worst = std::max(worst, lp.m_pdCtrSide[2 * i] - v);
            if (lp.m_puCtrType[i] & CLP::CTR_HAS_RHS) worst = std::max(worst, v - lp.m_pdCtrSide[2 * i + 1]);
        }
    }
    return worst;
}

// Row codes: 0 off its sides, +1 tight at the right side, -1 tight at the left side.
// Column codes: 0 basic, +1 held at the upper bound, -1 held at the lower bound.
inline void install(CLP& lp, const std::vector<int>& rowCode, const std::vector<int>& colCode) {
    const int m = lp.m_iRowNum, n = lp.m_iColNum;
    int k = 0;
    for (int i = 0; i < m; ++i)
        if (rowCode[i] != 0) {
            lp.m_piRowState[i] = rowCode[i] > 0 ? k + 1 : ~k;
            lp.m_piBasicRow[k++] = i;
        }
    int off = k;
    for (int i = 0; i < m; ++i)
        if (rowCode[i] == 0) {
            lp.m_piRowState[i] = CLP::SHIFT + off;
            lp.m_piBasicRow[off++] = i;
        }
    int basic = 0, held = k;
    for (int j = 0; j < n; ++j) {
        if (colCode[j] == 0) {
            lp.m_piColState[j] = CLP::SHIFT + basic;
            lp.m_piBasicCol[basic++] = j;
        } else {
            lp.m_piColState[j] = colCode[j] > 0 ? held + 1 : ~held;
            lp.m_piBasicCol[held++] = j;
        }
    }
    lp.m_iBasisSize = k;
    lp.m_iExtraRowNum = 0;
    lp.updateSolution();
}

// install for choices that may be singular: false (and the exception deleted) when the
// factorisation refuses the partition.
inline bool tryInstall(CLP& lp, const std::vector<int>& rowCode, const std::vector<int>& colCode) {
    try {
        install(lp, rowCode, colCode);
        return true;
    } catch (CDegenException* ex) {
        delete ex;
        return false;
    }
}

// Dense Gaussian elimination with partial pivoting; a is k x k row-major. Returns false when
// singular.
inline bool denseSolve(std::vector<double> a, std::vector<double>& b, int k) {
    for (int c = 0; c < k; ++c) {
        int piv = c;
        for (int r = c + 1; r < k; ++r)
            if (std::fabs(a[r * k + c]) > std::fabs(a[piv * k + c])) piv = r;
        if (std::fabs(a[piv * k + c]) < 1e-12) return false;
        if (piv != c) {
            for (int t = 0; t < k; ++t) std::swap(a[c * k + t], a[piv * k + t]);
            std::swap(b[c], b[piv]);
        }
        for (int r = c + 1; r < k; ++r) {
            const double f = a[r * k + c] / a[c * k + c];
            if (f == 0.0) continue;
            for (int t = c; t < k; ++t) a[r * k + t] -= f * a[c * k + t];
            b[r] -= f * b[c];
        }
    }
    for (int c = k - 1; c >= 0; --c) {
        double s = b[c];
        for (int t = c + 1; t < k; ++t) s -= a[c * k + t] * b[t];
        b[c] = s / a[c * k + c];
    }
    return true;
}

inline double entry(const CLP& lp, int i, int j) {
    double v = 0.0;
    for (int t = lp.m_piRowFirst[i]; t >= 0; t = lp.m_piRowNext[t])
        if (lp.m_piEntryCol[t] == j) v += lp.m_pdEntryVal[t];
    return v;
}

struct Dense {
    bool ok = false;
    std::vector<double> val;  // by value position (m + e)
    std::vector<double> dual; // by tight position (n)
    std::vector<double> colValue;
    double obj = 0.0;
};

// The partition equations written out densely: basis row p is a real row or the unit row of a
// column; partition columns are m_piBasicCol[0..k-1]; held columns outside the partition sit at
// their bounds.
inline Dense dense(const CLP& lp) {
    Dense d;
    const int m = lp.m_iRowNum, n = lp.m_iColNum, k = lp.m_iBasisSize, me = m + lp.m_iExtraRowNum;
    std::vector<double> B(static_cast<size_t>(k) * k, 0.0), rhs(k, 0.0);
    d.colValue.assign(n, 0.0);
    for (int p = k; p < n; ++p) d.colValue[lp.m_piBasicCol[p]] = lp.getHeldBound(lp.m_piBasicCol[p]);
    for (int p = 0; p < k; ++p) {
        const int L = lp.m_piBasicRow[p];
        if (L >= 0) {
            double r = lp.getTightSide(L);
            for (int q = 0; q < k; ++q) B[p * k + q] = entry(lp, L, lp.m_piBasicCol[q]);
            for (int q = k; q < n; ++q) r -= entry(lp, L, lp.m_piBasicCol[q]) * d.colValue[lp.m_piBasicCol[q]];
            rhs[p] = r;
        } else {
            B[p * k + lp.getColumnPosition(~L)] = 1.0;
            rhs[p] = lp.getHeldBound(~L);
        }
    }
    std::vector<double> x = rhs;
    if (!denseSolve(B, x, k)) return d;
    std::vector<double> Bt(static_cast<size_t>(k) * k);
    for (int r = 0; r < k; ++r)
        for (int c = 0; c < k; ++c) Bt[c * k + r] = B[r * k + c];
    std::vector<double> y(k);
    for (int q = 0; q < k; ++q) y[q] = lp.m_pdCost[lp.m_piBasicCol[q]];
    if (!denseSolve(Bt, y, k)) return d;
    d.val.assign(me, 0.0);
    for (int q = 0; q < k; ++q) {
        d.val[q] = x[q];
        d.colValue[lp.m_piBasicCol[q]] = x[q];
    }
    for (int q = k; q < me; ++q) {
        const int i = lp.m_piBasicRow[q];
        double a = 0.0;
        for (int j = 0; j < n; ++j) a += entry(lp, i, j) * d.colValue[j];
        d.val[q] = a;
    }
    d.dual.assign(n, 0.0);
    for (int p = 0; p < k; ++p) d.dual[p] = y[p];
    for (int p = k; p < n; ++p) {
        const int j = lp.m_piBasicCol[p];
        double r = lp.m_pdCost[j];
        for (int q = 0; q < k; ++q)
            if (lp.m_piBasicRow[q] >= 0) r -= entry(lp, lp.m_piBasicRow[q], j) * y[q];
        d.dual[p] = r;
    }
    d.obj = 0.0;
    for (int j = 0; j < n; ++j) d.obj += lp.m_pdCost[j] * d.colValue[j];
    d.ok = true;
    return d;
}

inline double relDiff(double a, double b) { return std::fabs(a - b) / std::max({1.0, std::fabs(a), std::fabs(b)}); }

// Largest relative deviation of the kept values, duals and objective from the dense reference
// (1e300 when the dense partition is singular).
inline double deviationFromDense(const CLP& lp) {
    const Dense d = dense(lp);
    if (!d.ok) return 1e300;
    // differences are measured against the larger of the two values and a millionth of the
    // largest entry of the vector (terms of 1e12 from infinite-bound markers round in units)
    double worst = 0.0;
    const int me = lp.m_iRowNum + lp.m_iExtraRowNum, n = lp.m_iColNum;
    auto dev = [](double a, double b, double floor) {
        return std::fabs(a - b) / std::max({1.0, std::fabs(a), std::fabs(b), floor});
    };
    double big = 0.0;
    for (int q = 0; q < me; ++q) big = std::max(big, std::fabs(d.val[q]));
    for (int q = 0; q < me; ++q) worst = std::max(worst, dev(d.val[q], lp.m_pdBasicVal[q], 1e-6 * big));
    big = 0.0;
    for (int p = 0; p < n; ++p) big = std::max(big, std::fabs(d.dual[p]));
    for (int p = 0; p < n; ++p) worst = std::max(worst, dev(d.dual[p], lp.m_pdDual[p], 1e-6 * big));
    big = 0.0;
    for (int j = 0; j < n; ++j) big = std::max(big, std::fabs(lp.m_pdCost[j] * d.colValue[j]));
    worst = std::max(worst, dev(d.obj, lp.m_dObjVal, 1e-6 * big));
    return worst;
}

// One pivot as the simplex would hand it to doPivot: the line released at tight position p moves
// off its side; the direction is solved into m_pdUb; a blocking line q (a basic column reaching a
// finite bound or a row off its sides reaching a finite side, or the released line reaching its
// own other side) becomes tight; its pivot row goes into m_pdUd; steps, pivot and objective change
// follow. Returns false when the random choice gives no usable pivot.
inline bool randomPivot(CLP& lp, std::mt19937& rng, int* kindOut = nullptr) {
    const int n = lp.m_iColNum, k = lp.m_iBasisSize, me = lp.m_iRowNum + lp.m_iExtraRowNum;
    if (n == 0) return false;
    const int p = std::uniform_int_distribution<int>(0, n - 1)(rng);
    // direction
    double* ub = lp.m_pdUb;
    int releasedCol = -1;
    if (p < k) {
        for (int q = 0; q < me; ++q) ub[q] = 0.0;
        ub[p] = 1.0;
        lp.computeX(ub, -1);
    } else {
        releasedCol = lp.m_piBasicCol[p];
        lp.unpackColumnForBasis(releasedCol, ub, -1, nullptr);
        lp.computeX(ub, releasedCol);
    }
    // the released line reaching its other side (a side switch)
    const int L = p < k ? lp.m_piBasicRow[p] : ~releasedCol;
    double ownRange = 0.0;
    bool ownUpper = false;
    if (p < k && L >= 0) {
        if ((lp.m_puCtrType[L] & (CLP::CTR_HAS_LHS | CLP::CTR_HAS_RHS)) == (CLP::CTR_HAS_LHS | CLP::CTR_HAS_RHS)) {
            ownRange = lp.m_pdCtrSide[2 * L + 1] - lp.m_pdCtrSide[2 * L];
            ownUpper = lp.m_piRowState[L] < 1;
        }
    } else {
        const int j = ~L;
        if ((lp.m_puVarType[j] & (CLP::VAR_HAS_LB | CLP::VAR_HAS_UB)) == (CLP::VAR_HAS_LB | CLP::VAR_HAS_UB)) {
            ownRange = lp.m_pdVarBd[2 * j + 1] - lp.m_pdVarBd[2 * j];
            ownUpper = lp.m_piColState[j] < 1;
        }
    }
    // candidates among the basic lines
    double maxAbs = 0.0;
    for (int q = 0; q < me; ++q) maxAbs = std::max(maxAbs, std::fabs(ub[q]));
    std::vector<int> cand;
    for (int q = 0; q < me; ++q) {
        if (std::fabs(ub[q]) < 0.1 * maxAbs || std::fabs(ub[q]) < 1e-3) continue;
        if (q < k) {
            const int j = lp.m_piBasicCol[q];
            if (lp.m_piColState[j] < CLP::SHIFT) continue; // held through its bound row
            if (lp.m_puVarType[j] & (CLP::VAR_HAS_LB | CLP::VAR_HAS_UB)) cand.push_back(q);
        } else {
            if (lp.m_puCtrType[lp.m_piBasicRow[q]] & (CLP::CTR_HAS_LHS | CLP::CTR_HAS_RHS)) cand.push_back(q);
        }
    }
    const bool selfSwitch = ownRange > 0.0 && (cand.empty() || std::uniform_int_distribution<int>(0, 5)(rng) == 0);
    int code;
    bool side;
    double primeStep;
    if (selfSwitch) {
        // moving by the own range: basis rows move by -step, held columns by +step
        const double delta = ownUpper ? ownRange : -ownRange;
        primeStep = p < k ? -delta : delta;
        code = p < k && L >= 0 ? L + 1 : L; // a row i+1, else the column ~j (which L already is)
        side = ownUpper;
        lp.m_dPivot = 1.0;
        lp.m_dPrimeStep = primeStep;
        lp.m_dDualStep = 0.0;
        const double d = lp.m_pdDual[p];
        lp.m_dPivLineVal = p < k ? -d * primeStep : d * primeStep;
        // a side switch keeps the duals: no pivot row is needed
        for (int t = 0; t < n; ++t) lp.m_pdUd[t] = 0.0;
        lp.doPivot(code, p, side);
        if (kindOut) *kindOut = 0;
        return true;
    }
    if (cand.empty()) return false;
    const int q = cand[std::uniform_int_distribution<int>(0, static_cast<int>(cand.size()) - 1)(rng)];
    double target;
    if (q < k) {
        const int j = lp.m_piBasicCol[q];
        const bool hasLo = lp.m_puVarType[j] & CLP::VAR_HAS_LB, hasUp = lp.m_puVarType[j] & CLP::VAR_HAS_UB;
        side = hasUp && (!hasLo || std::uniform_int_distribution<int>(0, 1)(rng) == 1);
        target = side ? lp.m_pdVarBd[2 * j + 1] : lp.m_pdVarBd[2 * j];
        code = ~j;
    } else {
        const int i = lp.m_piBasicRow[q];
        const bool hasL = lp.m_puCtrType[i] & CLP::CTR_HAS_LHS, hasR = lp.m_puCtrType[i] & CLP::CTR_HAS_RHS;
        side = hasR && (!hasL || std::uniform_int_distribution<int>(0, 1)(rng) == 1);
        target = side ? lp.m_pdCtrSide[2 * i + 1] : lp.m_pdCtrSide[2 * i];
        code = i + 1;
    }
    primeStep = (lp.m_pdBasicVal[q] - target) / ub[q];
    // pivot row of the line that becomes tight, by tight position
    double* ud = lp.m_pdUd;
    if (code < 1) {
        for (int t = 0; t < n; ++t) ud[t] = 0.0;
        ud[q] = 1.0;
    } else {
        lp.unpackRowForBasis(code - 1, ud);
    }
    lp.computeY(ud, true);
    if (std::fabs(ud[p]) < 1e-9) return false;
    lp.m_dPivot = ud[p];
    lp.m_dPrimeStep = primeStep;
    lp.m_dDualStep = lp.m_pdDual[p] / ud[p];
    lp.m_dPivLineVal = p < k ? -lp.m_pdDual[p] * primeStep : lp.m_pdDual[p] * primeStep;
    if (kindOut) *kindOut = (p < k ? 1 : 3) + (code < 1 ? 1 : 0);
    lp.doPivot(code, p, side);
    return true;
}

} // namespace basis_test

#endif
