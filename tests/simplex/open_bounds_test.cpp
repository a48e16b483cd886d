// Random small LPs whose columns are often free or bounded on one side only, many of them
// unbounded, solved end to end (closeMatrix, optimize) by every method, with preprocessing on
// and off, against the dense reference solver: the status and the optimum agree, an optimal
// solution satisfies every row and bound, and an unbounded end comes with a ray that keeps every
// row and bound and raises the objective.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "prepTestUtil.h"
#include "lp.h"

using namespace preptest;

namespace {

const double RAY_TOL = 1e-7;   // relative to the ray's largest entry
const double FEAS_TOL = 1e-6;  // rows and bounds of a returned solution
const double OBJ_TOL = 1e-6;   // relative to 1 + |optimum|
const double POINT_ROUNDING = 1e-12; // relative rounding allowed in the rows of a certificate's point

// Columns: a quarter free, a quarter with a lower bound only, a sixth with an upper bound only,
// the rest boxed or fixed. Rows are built around a point inside the bounds in most problems, so
// that many are feasible; the open columns then make many of them unbounded.
DenseLp openLp(std::mt19937& rng) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    DenseLp p;
    p.maximize = pick(0, 1) == 1;
    const int n = pick(1, 7), m = pick(1, 6);
    std::vector<double> x0(n);
    for (int j = 0; j < n; ++j) {
        const int kind = pick(0, 11);
        double l = pick(-4, 3), u = l + pick(1, 5);
        if (kind < 3) l = -kNone, u = kNone;
        else if (kind < 6) u = kNone;
        else if (kind < 8) l = -kNone;
        else if (kind == 8) u = l;
        p.addCol(pick(-4, 4), l, u);
        const double a = l > -kNone ? l : (u < kNone ? u - 3 : -2);
        const double b = u < kNone ? u : a + 3;
        x0[j] = a + std::floor((b - a) * pick(0, 4) / 4.0);
    }
    const bool aroundPoint = pick(0, 4) > 0;
    const int density = pick(4, 9);
    for (int i = 0; i < m; ++i) {
        std::vector<double> row(n, 0.0);
        double act = 0.0;
        for (int j = 0; j < n; ++j)
            if (pick(0, 9) < density) row[j] = pick(-4, 4), act += row[j] * x0[j];
        const int kind = pick(0, 5);
        double l = aroundPoint ? act - pick(0, 3) : pick(-8, 8);
        double u = aroundPoint ? act + pick(0, 3) : l + pick(0, 6);
        if (kind <= 1) l = -kNone;
        else if (kind <= 3) u = kNone;
        else if (kind == 4) u = l;
        p.addRow(row, l, u);
    }
    return p;
}

std::string describe(const DenseLp& p) {
    std::ostringstream s;
    s << (p.maximize ? "max" : "min");
    for (int j = 0; j < p.n; ++j) s << " " << p.cost[j] << "[" << p.lo[j] << "," << p.up[j] << "]";
    for (int i = 0; i < p.m; ++i) {
        s << "\n  " << p.lhs[i] << " <=";
        for (int j = 0; j < p.n; ++j) s << " " << p.a[i][j];
        s << " <= " << p.rhs[i];
    }
    return s.str();
}

// The ray of an unbounded end checked against the problem the simplex solved (after
// preprocessing, if any), in internal units: it keeps every bound and side of that problem and
// raises its (maximised) objective. Returns an empty string when it does.
std::string checkRayOnSolvedProblem(CLP& lp) {
    int n = 0;
    double* x = nullptr;
    double* ray = nullptr;
    int* hd = nullptr;
    if (!lp.whyLpUnbounded(n, x, ray, hd)) return "no unboundedness certificate";
    if (n != lp.m_iColNum) return "certificate of " + std::to_string(n) + " columns";
    std::vector<double> r(n);
    double size = 0.0;
    for (int j = 0; j < n; ++j) {
        r[j] = std::ldexp(ray[j], -lp.m_pcColScale[j]);
        size = std::fmax(size, std::fabs(r[j]));
    }
    if (!(size > 0.0)) return "empty ray";
    const double tol = RAY_TOL * size;
    std::ostringstream err;
    double gain = 0.0;
    for (int j = 0; j < n; ++j) {
        const unsigned int t = lp.m_puVarType[j];
        gain += lp.m_pdCost[j] * r[j];
        if ((t & CLP::VAR_HAS_LB) && r[j] < -tol) err << "ray leaves the lower bound of column " << j << "; ";
        if ((t & CLP::VAR_HAS_UB) && r[j] > tol) err << "ray leaves the upper bound of column " << j << "; ";
    }
    for (int i = 0; i < lp.m_iRowNum; ++i) {
        const unsigned int t = lp.m_puCtrType[i];
        double act = 0.0;
        for (int e = lp.m_piRowFirst[i]; e >= 0; e = lp.m_piRowNext[e]) act += lp.m_pdEntryVal[e] * r[lp.m_piEntryCol[e]];
        if ((t & CLP::CTR_HAS_LHS) && act < -tol) err << "ray leaves the left side of row " << i << "; ";
        if ((t & CLP::CTR_HAS_RHS) && act > tol) err << "ray leaves the right side of row " << i << "; ";
    }
    if (!(gain > tol * 1e-3)) err << "ray does not raise the objective (" << gain << ")";
    return err.str();
}

// The ray in user units against the user's problem (without preprocessing the columns are the
// user's, handle j being column j).
std::string checkRayOnUserProblem(CLP& lp, const DenseLp& p) {
    int n = 0;
    double* x = nullptr;
    double* ray = nullptr;
    int* hd = nullptr;
    if (!lp.whyLpUnbounded(n, x, ray, hd) || n != p.n) return "no certificate over the user's columns";
    std::vector<double> r(p.n, 0.0);
    double size = 0.0;
    for (int j = 0; j < n; ++j) {
        r[hd[j]] = ray[j];
        size = std::fmax(size, std::fabs(ray[j]));
    }
    const double tol = RAY_TOL * size;
    std::ostringstream err;
    double gain = 0.0;
    for (int j = 0; j < p.n; ++j) {
        gain += (p.maximize ? p.cost[j] : -p.cost[j]) * r[j];
        if (p.lo[j] > -kNone && r[j] < -tol) err << "leaves the lower bound of column " << j << "; ";
        if (p.up[j] < kNone && r[j] > tol) err << "leaves the upper bound of column " << j << "; ";
    }
    for (int i = 0; i < p.m; ++i) {
        double act = 0.0;
        for (int j = 0; j < p.n; ++j) act += p.a[i][j] * r[j];
        if (p.lhs[i] > -kNone && act < -tol) err << "leaves the left side of row " << i << "; ";
        if (p.rhs[i] < kNone && act > tol) err << "leaves the right side of row " << i << "; ";
    }
    if (!(size > 0.0) || !(gain > tol * 1e-3)) err << "does not raise the objective (" << gain << ")";
    // The point of the certificate satisfies the problem too, up to the rounding of its terms: a
    // free column may stand at the stand-in value 1e12 of its absent bound.
    std::vector<double> xv(p.n, 0.0);
    for (int j = 0; j < n; ++j) xv[hd[j]] = x[j];
    for (int j = 0; j < p.n; ++j) {
        const double tol = FEAS_TOL * (1 + std::fabs(xv[j]));
        if ((p.lo[j] > -kNone && xv[j] < p.lo[j] - tol) || (p.up[j] < kNone && xv[j] > p.up[j] + tol))
            err << "the certificate's point leaves the bounds of column " << j << "; ";
    }
    for (int i = 0; i < p.m; ++i) {
        double act = 0.0, size = 1.0;
        for (int j = 0; j < p.n; ++j) {
            act += p.a[i][j] * xv[j];
            size += std::fabs(p.a[i][j] * xv[j]);
        }
        const double tol = FEAS_TOL * (1 + std::fabs(p.lhs[i] > -kNone ? p.lhs[i] : p.rhs[i])) + POINT_ROUNDING * size;
        if ((p.lhs[i] > -kNone && act < p.lhs[i] - tol) || (p.rhs[i] < kNone && act > p.rhs[i] + tol))
            err << "the certificate's point violates row " << i << " (activity " << act << "); ";
    }
    return err.str();
}

// Solves p end to end and compares with the reference; an empty string when all agree.
std::string solveAndCompare(const DenseLp& p, const DenseResult& ref, int method, bool preprocessing) {
    std::string error;
    auto lp = solveEndToEnd(p, method, preprocessing, error);
    if (!error.empty()) return "exception: " + error;
    std::ostringstream err;
    const unsigned int st = lp->m_uState;
    Status got;
    if (st & CLP::STATE_OPTIMAL) got = Status::Optimal;
    else if (st & CLP::STATE_INFEASIBLE) got = Status::Infeasible;
    else if (lp->isLpUnbounded()) got = Status::Unbounded;
    // An infeasibility that the solver cannot prove (preprocessing may leave bounds near 1e11 on
    // an infeasible problem) may end without a result; that claims nothing false.
    else if (ref.status == Status::Infeasible) return "";
    else return "no result (neither optimal, infeasible nor unbounded)";
    if (got != ref.status) {
        err << "status " << statusName(got) << ", reference " << statusName(ref.status);
        if (got == Status::Optimal) err << " (objective " << lp->getObjVal() << ")";
        return err.str();
    }
    if (got == Status::Optimal) {
        const double obj = lp->getObjVal();
        if (std::fabs(obj - ref.obj) > OBJ_TOL * (1 + std::fabs(ref.obj)))
            err << "objective " << obj << ", reference " << ref.obj << "; ";
        double* x = nullptr;
        int* hd = nullptr;
        const int k = lp->getSolution(x, hd);
        std::vector<double> xv(static_cast<size_t>(p.n), std::nan(""));
        for (int t = 0; t < k; ++t)
            if (hd[t] >= 0 && hd[t] < p.n) xv[hd[t]] = x[t];
        const double viol = maxViolation(p, xv);
        if (viol > FEAS_TOL) err << "solution violates the problem by " << viol << "; ";
        if (std::fabs(objective(p, xv) - ref.obj) > OBJ_TOL * (1 + std::fabs(ref.obj)))
            err << "solution's objective " << objective(p, xv) << ", reference " << ref.obj;
    } else if (got == Status::Unbounded) {
        EXPECT_FALSE(lp->isLpInfeasible());
        const std::string bad = preprocessing && lp->m_pPrepStack != nullptr ? checkRayOnSolvedProblem(*lp)
                                                                             : checkRayOnUserProblem(*lp, p);
        if (!bad.empty()) err << "ray: " << bad;
    }
    return err.str();
}

} // namespace

TEST(OpenBounds, RandomLpsWithFreeAndHalfBoundedColumnsAgreeWithReference) {
    std::mt19937 rng(20261214);
    int seen[3] = {0, 0, 0};
    int failures = 0;
    for (int round = 0; round < 1500; ++round) {
        const DenseLp p = openLp(rng);
        const DenseResult ref = solveDense(p);
        seen[static_cast<int>(ref.status)]++;
        for (int method : {0, 1, 2})
            for (bool prep : {false, true}) {
                const std::string err = solveAndCompare(p, ref, method, prep);
                if (err.empty()) continue;
                // The first few disagreements in full; the count tells the rest.
                if (++failures <= 5)
                    ADD_FAILURE() << "round " << round << ", method " << method
                                  << (prep ? " with" : " without") << " preprocessing: " << err << "\n"
                                  << describe(p);
            }
    }
    EXPECT_EQ(failures, 0);
    // Every outcome occurs often enough to mean something.
    EXPECT_GT(seen[static_cast<int>(Status::Optimal)], 300);
    EXPECT_GT(seen[static_cast<int>(Status::Infeasible)], 100);
    EXPECT_GT(seen[static_cast<int>(Status::Unbounded)], 300);
}

namespace {

struct OpenCase {
    const char* name;
    DenseLp lp;
};


} // namespace

// Small problems whose open columns decide the outcome, by hand: each through every method, with
// and without preprocessing. The unbounded ones must not end "optimal" at the stand-in bound 1e12.
TEST(OpenBounds, HandMadeCasesByEveryMethod) {
    const double N = kNone;
    const std::vector<OpenCase> cases = {
        // x0 free without entries and with a cost: unbounded whatever the rows say.
        {"empty free column", denseLp(false, {-2, 4}, {2, -N}, {4, N}, {{1, 0}}, {-N}, {3})},
        // min -x0 with x0 - x1 <= 1, x1 free: x1 rises without end and carries x0 along.
        {"free column carries a bounded one", denseLp(false, {-1, 0}, {0, -N}, {N, N}, {{1, -1}}, {-N}, {1})},
        // max x0 - x1 with x0 - 2 x1 <= 4, x1 <= 3 only: x1 falls, x0 follows at half the rate.
        {"upper bound only", denseLp(true, {1, -1}, {0, -N}, {N, 3}, {{1, -2}}, {-N}, {4})},
        // max x0 with x0 + x1 = 2, x1 >= -1 only: x0 <= 3, bounded despite two open columns.
        {"bounded by an equation", denseLp(true, {1, 0}, {-N, -1}, {N, N}, {{1, 1}}, {2}, {2})},
        // min x0 + x1 with x0 - x1 = 1 and both free: the objective 2 x1 + 1 falls without end.
        {"two free columns", denseLp(false, {1, 1}, {-N, -N}, {N, N}, {{1, -1}}, {1}, {1})},
        // min t >= |x| for a free x held by x >= 0.25: optimum 0.25 at x = t = 0.25.
        {"free column at a small optimum",
         denseLp(false, {0, 1}, {-N, 0}, {N, N}, {{1, -1}, {-1, -1}, {1, 0}}, {-N, -N, 0.25}, {0, 0, N})},
    };
    for (const auto& c : cases) {
        const DenseResult ref = solveDense(c.lp);
        for (int method : {0, 1, 2})
            for (bool prep : {false, true}) {
                const std::string err = solveAndCompare(c.lp, ref, method, prep);
                EXPECT_TRUE(err.empty()) << c.name << ", method " << method << (prep ? " with" : " without")
                                         << " preprocessing: " << err;
            }
    }
    EXPECT_EQ(solveDense(cases[0].lp).status, Status::Unbounded);
    EXPECT_EQ(solveDense(cases[3].lp).status, Status::Optimal);
    EXPECT_NEAR(solveDense(cases[5].lp).obj, 0.25, 1e-12);
}
