// Numerically hard LPs solved end to end by both methods, with preprocessing on and off: small
// problems with free columns (in the optimal basis, degenerate, twins with a zero-cost direction
// between them), problems whose degenerate vertices invite cycling, and a badly scaled problem
// whose entering columns are tiny against the basis. Each result is checked against an optimum
// known by hand or from the dense reference solver, against every row and bound, and, without
// preprocessing, for columns without finite bounds: finite values and zero reduced costs.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "prepTestUtil.h"
#include "lp.h"
#include "mpsBuild.h"
#include "mpsData.h"

using namespace preptest;

namespace {

const double OBJ_TOL = 1e-6;      // relative to max(1, |optimum|)
const double FEAS_TOL = 1e-6;     // rows and bounds, relative to max(1, |side|)
const double RED_COST_TOL = 1e-6; // reduced cost of a column without finite bounds at an optimum
// A column without finite bounds must come back with a value far below the infinite bound 1e12 that
// stands for an absent bound; no problem here has an optimum anywhere near it.
const double FINITE_LIMIT = 1e11;
// Simplex iterations that a problem of a few rows may take at most over the whole solve: a run that
// cycles or pivots on rounding noise goes far beyond it.
const long long SMALL_LP_ITERATIONS = 10000;

struct Way {
    int method; // 1 primal, 2 dual
    bool prep;
};
const Way kWays[] = {{1, false}, {2, false}, {1, true}, {2, true}};

std::string wayName(const Way& w) {
    return std::string(w.method == 1 ? "primal" : "dual") + (w.prep ? " with preprocessing" : " without preprocessing");
}

// Values of the original columns, by handle (the handle of a column is its index).
std::vector<double> solutionByHandle(CLP& lp, int n) {
    double* x = nullptr;
    int* hd = nullptr;
    const int count = lp.getSolution(x, hd);
    std::vector<double> v(static_cast<size_t>(n), NAN);
    for (int t = 0; t < count; ++t)
        if (hd[t] >= 0 && hd[t] < n) v[static_cast<size_t>(hd[t])] = x[t];
    return v;
}

// Without preprocessing the columns of lp are those of the problem: every column without finite
// bounds has a finite value and a zero reduced cost.
void expectFreeColumnsSettled(CLP& lp, const std::vector<double>& x, const std::string& what) {
    double* d = nullptr;
    int* hd = nullptr;
    const int n = lp.getReducedCosts(d, hd);
    for (int j = 0; j < n; ++j) {
        if (!lp.isFreeColumn(j)) continue;
        EXPECT_LT(std::fabs(x[static_cast<size_t>(hd[j])]), FINITE_LIMIT) << what << ": column " << hd[j];
        EXPECT_LE(std::fabs(d[j]), RED_COST_TOL) << what << ": reduced cost of column " << hd[j];
    }
}

// ---------------------------------------------------------------------------------------------
// The LP case files
// ---------------------------------------------------------------------------------------------

struct FileCase {
    const char* file;
    double optimum;
};

// case_02586: two identical free columns with zero cost; case_00789: two identical rows and free
// columns, degenerate at the optimum; case_00749: free columns, optimum 0 (min 6 x0 with x0 >= 0 and
// a feasible point at x0 = 0).
const FileCase kFiles[] = {{"case_02586.mps", -41.90857}, {"case_00789.mps", -14.838}, {"case_00749.mps", 0.0}};

TEST(HardCases, CaseFilesSolveToTheirOptimaEveryWay) {
    for (const FileCase& c : kFiles) {
        testmps::Problem p;
        std::string err;
        ASSERT_TRUE(testmps::readFile(std::string(ZORVA_TEST_DATA) + "/lp-cases/" + c.file, p, err)) << err;
        for (const Way& w : kWays) {
            const std::string what = std::string(c.file) + ", " + wayName(w);
            CLP lp(p.name.c_str());
            lp.beSilent(true);
            if (!w.prep) lp.preprocOff();
            lp.m_iLpMethod = w.method;
            testmps::build(p, lp);
            lp.closeMatrix();
            lp.optimize();
            ASSERT_TRUE(lp.isSolution()) << what;
            EXPECT_LE(testmps::relError(lp.getObjVal(), c.optimum), OBJ_TOL) << what << ": " << lp.getObjVal();
            EXPECT_LT(lp.m_lSolveItNum, SMALL_LP_ITERATIONS) << what;
            std::vector<double> x = solutionByHandle(lp, p.cols());
            const testmps::Check chk = testmps::checkPoint(p, x, FEAS_TOL);
            EXPECT_TRUE(chk.ok) << what << ": " << chk.worst;
            EXPECT_LE(testmps::relError(chk.objective, c.optimum), OBJ_TOL) << what << ": point " << chk.objective;
            if (!w.prep) expectFreeColumnsSettled(lp, x, what);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Small hand-made LPs
// ---------------------------------------------------------------------------------------------

struct SmallCase {
    const char* name;
    DenseLp lp;
    double optimum; // in the problem's own sense, confirmed by the dense reference solver
};

std::vector<SmallCase> smallCases() {
    const double F = kNone;
    std::vector<SmallCase> cases;
    // max f  s.t.  f + x <= 4,  f - x <= 2,  0 <= x <= 10, f free: f = 3, x = 1 (f basic).
    cases.push_back({"free column basic at the optimum",
                     denseLp(true, {1, 0}, {-F, 0}, {F, 10}, {{1, 1}, {1, -1}}, {-F, -F}, {4, 2}), 3.0});
    // min f  s.t.  f - x >= -5,  f + 2x >= -4,  0 <= x <= 3: f = -14/3 at x = 1/3 (negative value).
    cases.push_back({"free column with a negative optimum value",
                     denseLp(false, {1, 0}, {-F, 0}, {F, 3}, {{1, -1}, {1, 2}}, {-5, -4}, {F, F}), -14.0 / 3.0});
    // max x  s.t.  f + x <= 5,  f - x >= -5,  0 <= x <= 2: any f in [-3, 3]; the free column is
    // degenerate (zero cost, its rows slack at the optimum).
    cases.push_back({"degenerate free column",
                     denseLp(true, {0, 1}, {-F, 0}, {F, 2}, {{1, 1}, {1, -1}}, {-F, -5}, {5, F}), 2.0});
    // max x  s.t.  f1 + f2 + x <= 4,  f1 + f2 - x >= 0,  x >= 0: two identical free columns of zero
    // cost, so f1 - f2 is a direction of zero cost along which nothing stops them; x = 2.
    cases.push_back({"identical free columns with a zero-cost direction",
                     denseLp(true, {0, 0, 1}, {-F, -F, 0}, {F, F, F}, {{1, 1, 1}, {1, 1, -1}}, {-F, 0}, {4, F}),
                     2.0});
    // min f1 + f2 + y  s.t.  f1 + f2 >= 3,  f1 + f2 + y <= 7,  0 <= y <= 1: the same twins with cost.
    cases.push_back({"identical free columns with cost",
                     denseLp(false, {1, 1, 1}, {-F, -F, 0}, {F, F, 1}, {{1, 1, 0}, {1, 1, 1}}, {3, -F}, {F, 7}), 3.0});
    // max f  s.t.  f <= 1e8,  f - x >= -1,  0 <= x <= 1: a free column with a large optimum value.
    cases.push_back({"free column with a large value",
                     denseLp(true, {1, 0}, {-F, 0}, {F, 1}, {{1, 0}, {1, -1}}, {-F, -1}, {1e8, F}), 1e8});
    // min x + y  s.t.  x + y + 0 f >= 2 (f in no row but with cost 0), x, y >= 0: f stays at 0.
    cases.push_back({"free column without entries", denseLp(false, {1, 1, 0}, {0, 0, -F}, {F, F, F}, {{1, 1, 0}}, {2}, {F}),
                     2.0});
    // Beale's example (min -3/4 x4 + 20 x5 - 1/2 x6 + 6 x7, two degenerate rows at 0, x6 <= 1):
    // the textbook simplex with the largest-coefficient rule cycles on it; optimum -5/4.
    cases.push_back({"Beale's cycling example",
                     denseLp(false, {-0.75, 20, -0.5, 6}, {0, 0, 0, 0}, {F, F, F, F},
                             {{0.25, -8, -1, 9}, {0.5, -12, -0.5, 3}, {0, 0, 1, 0}}, {-F, -F, -F}, {0, 0, 1}),
                     -1.25});
    // Kuhn's example of cycling, with a bounding row so that it has an optimum:
    // min -2x1 - 3x2 + x3 + 12x4  s.t.  -2x1 - 9x2 + x3 + 9x4 <= 0,  x1/3 + x2 - x3/3 - 2x4 <= 0,
    // 2x1 + 3x2 - x3 - 12x4 <= 2: every vertex on the way is degenerate; optimum -2.
    cases.push_back({"Kuhn's cycling example",
                     denseLp(false, {-2, -3, 1, 12}, {0, 0, 0, 0}, {F, F, F, F},
                             {{-2, -9, 1, 9}, {1.0 / 3, 1, -1.0 / 3, -2}, {2, 3, -1, -12}}, {-F, -F, -F}, {0, 0, 2}),
                     -2.0});
    // Degenerate vertex shared by three identical rows and a free column, as in case_00789.
    cases.push_back({"identical rows through a degenerate vertex",
                     denseLp(false, {-1, -2, 0}, {0, 0, -F}, {4, 4, F},
                             {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {0, 0, 1}}, {-F, -F, -F, 1}, {5, 5, 5, F}),
                     -8.0});
    return cases;
}

TEST(HardCases, SmallLpsWithFreeColumnsAndDegenerateVertices) {
    for (const SmallCase& c : smallCases()) {
        const DenseResult ref = solveDense(c.lp);
        ASSERT_EQ(ref.status, Status::Optimal) << c.name;
        ASSERT_NEAR(ref.obj, c.optimum, OBJ_TOL * std::fmax(1.0, std::fabs(c.optimum))) << c.name;
        for (const Way& w : kWays) {
            const std::string what = std::string(c.name) + ", " + wayName(w);
            std::string error;
            auto lp = solveEndToEnd(c.lp, w.method, w.prep, error);
            ASSERT_TRUE(error.empty()) << what << ": " << error;
            ASSERT_TRUE(lp->isSolution()) << what;
            EXPECT_LE(testmps::relError(lp->getObjVal(), c.optimum), OBJ_TOL) << what << ": " << lp->getObjVal();
            EXPECT_LT(lp->m_lSolveItNum, SMALL_LP_ITERATIONS) << what;
            const std::vector<double> x = solutionByHandle(*lp, c.lp.n);
            EXPECT_LE(maxViolation(c.lp, x), FEAS_TOL) << what;
            EXPECT_LE(testmps::relError(objective(c.lp, x), c.optimum), OBJ_TOL) << what;
            if (!w.prep) expectFreeColumnsSettled(*lp, x, what);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Badly scaled rows
// ---------------------------------------------------------------------------------------------

// max x0 + x1 + x2  s.t.  1e-12 x0 + x1 <= 1,  1e12 x1 + x2 <= 1e11,  x >= 0,  x0 <= 1e6 (as a bound
// or as a row). With x0 = 1e6 the first row leaves x1 <= 1 - 1e-6, and the objective is
// 1e6 + x1 + 1e11 - 1e12 x1 at the largest x2, falling with x1: x1 = 0, x2 = 1e11, optimum 1.00001e11.
// x2 enters against the partition column x1 at a rate of 1e-12 (scaled, still far below the
// absolute pivot tolerance): the ratio test must see that x1 blocks rather than report a ray.
DenseLp badlyScaled(bool boundAsRow) {
    const double F = kNone;
    DenseLp p = denseLp(true, {1, 1, 1}, {0, 0, 0}, {boundAsRow ? F : 1e6, F, F}, {{1e-12, 1, 0}, {0, 1e12, 1}},
                        {-F, -F}, {1, 1e11});
    if (boundAsRow) p.addRow({1, 0, 0}, -F, 1e6);
    return p;
}

TEST(HardCases, BadlyScaledRowsAreSolvedNotUnbounded) {
    const double optimum = 1.00001e11;
    for (bool boundAsRow : {false, true}) {
        const DenseLp p = badlyScaled(boundAsRow);
        for (const Way& w : kWays) {
            const std::string what = std::string(boundAsRow ? "bound as a row, " : "bound on the column, ") + wayName(w);
            std::string error;
            auto lp = solveEndToEnd(p, w.method, w.prep, error);
            ASSERT_TRUE(error.empty()) << what << ": " << error;
            ASSERT_TRUE(lp->isSolution()) << what << (lp->isLpUnbounded() ? " (reported unbounded)" : "");
            EXPECT_LE(testmps::relError(lp->getObjVal(), optimum), OBJ_TOL) << what << ": " << lp->getObjVal();
            const std::vector<double> x = solutionByHandle(*lp, p.n);
            EXPECT_LE(maxViolation(p, x), FEAS_TOL) << what;
            EXPECT_NEAR(x[0], 1e6, 1e6 * OBJ_TOL) << what;
            EXPECT_NEAR(x[2], 1e11, 1e11 * OBJ_TOL) << what;
        }
    }
}

// The same rows with x0 unbounded and its tiny entry turned round (-1e-12 x0 + x1 <= 1): x0 grows
// without limit, and the tiny rates must not be taken for a blocking line.
TEST(HardCases, TinyRatesDoNotHideARay) {
    const double F = kNone;
    const DenseLp p = denseLp(true, {1, 1, 1}, {0, 0, 0}, {F, F, F}, {{-1e-12, 1, 0}, {0, 1e12, 1}}, {-F, -F}, {1, 1e11});
    for (const Way& w : kWays) {
        std::string error;
        auto lp = solveEndToEnd(p, w.method, w.prep, error);
        ASSERT_TRUE(error.empty()) << wayName(w) << ": " << error;
        EXPECT_FALSE(lp->isSolution()) << wayName(w) << ": " << lp->getObjVal();
        EXPECT_FALSE(lp->isLpInfeasible()) << wayName(w);
    }
}

} // namespace
