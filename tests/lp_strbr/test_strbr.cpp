// Strong-branching estimates of CLP: a tentative bound change of a basic column is followed by a
// few dual pivots recorded as out multiplicators. The estimate must be a valid bound of the branch
// (never below the branch's true LP optimum in the maximisation sense), exact when it reports the
// branch solved, right when it reports it infeasible or below the bound, and it must leave the
// factorisation's multiplicator counters as it found them. Each branch is checked against a fresh
// CLP that solves it from scratch.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "lp.h"
#include "lu.h"

namespace {

// lhs <= A x <= rhs, lo <= x <= up, in user units; no scaling, no preprocessing, so internal
// column indices and bounds are the user's.
struct DenseLp {
    bool maximize = true;
    std::vector<double> cost, lo, up;
    std::vector<std::vector<double>> a;
    std::vector<double> lhs, rhs;
};

void build(const DenseLp& p, CLP& lp) {
    lp.preprocOff();
    lp.beSilent(true);
    lp.m_iScalingMethod = 2; // no scaling
    lp.setObjSense(p.maximize);
    const int n = static_cast<int>(p.cost.size()), m = static_cast<int>(p.a.size());
    int nz = 0;
    for (const auto& row : p.a)
        for (double v : row) nz += v != 0.0;
    lp.openMatrix(m, n, nz);
    for (int j = 0; j < n; ++j) lp.addVar(j, 0u, p.cost[j], p.lo[j], p.up[j]);
    for (int i = 0; i < m; ++i) {
        lp.addCtr(i, 0u, p.lhs[i], p.rhs[i]);
        for (int j = 0; j < n; ++j)
            if (p.a[i][j] != 0.0) lp.addEntry(p.a[i][j], i, j);
    }
    lp.closeMatrix();
}

// The true optimum of a branch: solved from scratch by a fresh object.
struct Reference {
    bool infeasible = false;
    double value = 0.0; // user units
};

Reference solveFresh(const DenseLp& p) {
    CLP lp("ref");
    build(p, lp);
    lp.optimize();
    Reference r;
    if (lp.m_uState & CLP::STATE_INFEASIBLE) {
        r.infeasible = true;
    } else {
        EXPECT_TRUE(lp.m_uState & CLP::STATE_OPTIMAL);
        r.value = lp.getObjVal();
    }
    return r;
}

// A solved LP whose partition was just refactorised, with the state to start every branch from.
// byRows stores the matrix row by row, which makes the pivot rows of the estimate complete their
// held part row-wise (from the rows of the nonzero multipliers) instead of column-wise.
class Solved {
public:
    explicit Solved(const DenseLp& p, bool byRows = false) : m_p(p), m_lp("strbr") {
        build(p, m_lp);
        if (byRows) m_lp.alignMatrixByRows();
        m_lp.optimize();
        m_ok = (m_lp.m_uState & CLP::STATE_OPTIMAL) != 0;
        if (!m_ok) return;
        m_lp.updateSolution();
        m_rowState.assign(m_lp.m_piRowState, m_lp.m_piRowState + m_lp.m_iRowNum);
        m_colState.assign(m_lp.m_piColState, m_lp.m_piColState + m_lp.m_iColNum);
        m_value = m_lp.getObjVal();
    }
    bool ok() const { return m_ok; }
    CLP& lp() { return m_lp; }
    double value() const { return m_value; }
    const DenseLp& problem() const { return m_p; }
    // Back to the solved state: bounds, partition, a fresh factorisation and its solution.
    void reset() {
        for (size_t j = 0; j < m_p.lo.size(); ++j) m_lp.setVarBounds(static_cast<int>(j), m_p.lo[j], m_p.up[j]);
        m_lp.restoreBasis(m_rowState.data(), m_colState.data());
        m_lp.updateSolution();
        m_lp.m_bDualFeasible = true;
    }
    // Internal objective value of a user value (maximisation sense, scaled).
    double internal(double user) const { return m_lp.getScaledObjVal(m_p.maximize ? user : -user); }

private:
    DenseLp m_p;
    CLP m_lp;
    bool m_ok = false;
    std::vector<int> m_rowState, m_colState;
    double m_value = 0.0;
};

bool sameCounters(const CLU::MultState& a, const CLU::MultState& b) {
    return a.multNum == b.multNum && a.uMultNum == b.uMultNum && a.lMultFirst == b.lMultFirst &&
           a.multEntryNum == b.multEntryNum && a.entryNum == b.entryNum && a.dim == b.dim;
}

// Runs the estimate for one branch of column j (up: lower bound floor(x)+1, else upper bound
// floor(x)) and checks it against the branch solved from scratch. Returns the status.
int checkBranch(Solved& s, int j, bool up, int maxIts, double userBound, const char* what) {
    CLP& lp = s.lp();
    const double x = lp.getVarValue(j);
    DenseLp child = s.problem();
    if (up) child.lo[j] = std::floor(x) + 1.0;
    else child.up[j] = std::floor(x);
    const Reference ref = solveFresh(child);
    const double sense = child.maximize ? 1.0 : -1.0;
    const double tol = 1e-6 * (1.0 + std::fabs(s.value()));

    const CLU::MultState before = lp.m_pLU->saveMultState();
    if (up) lp.setVarLoBound(j, child.lo[j]);
    else lp.setVarUpBound(j, child.up[j]);
    const double bound = userBound == -CLP::INF ? -CLP::INF : s.internal(userBound);
    const int status = lp.STRBR_estimateObjDecrease(bound, maxIts);
    const double estimate = lp.getObjVal();
    EXPECT_TRUE(sameCounters(before, lp.m_pLU->saveMultState())) << what;

    switch (status) {
    case CLP::STRBR_SOLVED:
        EXPECT_FALSE(ref.infeasible) << what;
        if (!ref.infeasible) {
            EXPECT_NEAR(ref.value, estimate, tol) << what;
        }
        break;
    case CLP::STRBR_INFEASIBLE:
        EXPECT_TRUE(ref.infeasible) << what << " estimate " << estimate;
        break;
    case CLP::STRBR_BOUND_REACHED:
        if (!ref.infeasible) {
            EXPECT_LT(sense * ref.value, sense * userBound + tol) << what;
        }
        break;
    case CLP::STRBR_ITERATION_LIMIT:
    case CLP::STRBR_FAILED:
        break;
    default:
        ADD_FAILURE() << what << ": unknown status " << status;
    }
    // Whatever the status, the objective reached bounds the branch's optimum.
    if (!ref.infeasible) {
        EXPECT_GE(sense * estimate, sense * ref.value - tol) << what << " status " << status;
    }
    s.reset();
    return status;
}

// max 2x + 3y s.t. x + 2y <= 5.5, 3x + y <= 6.5, 0 <= x, y <= 10: optimum x = 1.5, y = 2 (value 9).
DenseLp twoColumns() {
    DenseLp p;
    p.cost = {2, 3};
    p.lo = {0, 0};
    p.up = {10, 10};
    p.a = {{1, 2}, {3, 1}};
    p.lhs = {-CLP::INF, -CLP::INF};
    p.rhs = {5.5, 6.5};
    return p;
}

TEST(StrongBranchPivots, IterationLimitOneMakesNoPivot) {
    Solved s(twoColumns());
    ASSERT_TRUE(s.ok());
    CLP& lp = s.lp();
    EXPECT_NEAR(9.0, s.value(), 1e-9);
    // The branches that cut the solution off (y = 2 is integral: only its up branch does).
    const std::pair<int, bool> branches[] = {{0, false}, {0, true}, {1, true}};
    for (const auto& [j, up] : branches) {
        {
            const std::vector<int> rows(lp.m_piRowState, lp.m_piRowState + lp.m_iRowNum);
            const std::vector<int> cols(lp.m_piColState, lp.m_piColState + lp.m_iColNum);
            const double z0 = lp.m_dObjVal;
            const double x = lp.getVarValue(j);
            if (up) lp.setVarLoBound(j, std::floor(x) + 1.0);
            else lp.setVarUpBound(j, std::floor(x));
            const int status = lp.STRBR_estimateObjDecrease(-CLP::INF, 1);
            // No pivot: the partition is untouched and the objective moved by one pivot's change.
            EXPECT_EQ(CLP::STRBR_ITERATION_LIMIT, status);
            EXPECT_EQ(rows, std::vector<int>(lp.m_piRowState, lp.m_piRowState + lp.m_iRowNum));
            EXPECT_EQ(cols, std::vector<int>(lp.m_piColState, lp.m_piColState + lp.m_iColNum));
            EXPECT_EQ(0, lp.m_pLU->m_iMultNum);
            EXPECT_LT(lp.m_dObjVal, z0);
            s.reset();
            // The same branch checked against its fresh solve.
            checkBranch(s, j, up, 1, -CLP::INF, up ? "up, 1 iteration" : "down, 1 iteration");
        }
    }
}

TEST(StrongBranchPivots, AlreadyOptimalBranchIsSolvedWithoutChange) {
    Solved s(twoColumns());
    ASSERT_TRUE(s.ok());
    CLP& lp = s.lp();
    const double z0 = lp.m_dObjVal;
    // x = 1.5 stays feasible under the upper bound 4: nothing is violated.
    lp.setVarUpBound(0, 4.0);
    EXPECT_EQ(CLP::STRBR_SOLVED, lp.STRBR_estimateObjDecrease(-CLP::INF, 1));
    EXPECT_EQ(z0, lp.m_dObjVal);
    s.reset();
    EXPECT_EQ(CLP::STRBR_SOLVED, checkBranch(s, 1, false, 6, -CLP::INF, "y <= 2"));
}

TEST(StrongBranchPivots, InfeasibleBranchIsDetected) {
    // max x + y s.t. x + y <= 2.5, x - y = 0 (so x = y = 1.25), 0 <= x, y <= 10; the up branch
    // x >= 2 forces y >= 2 and x + y >= 4.
    DenseLp p;
    p.cost = {1, 1};
    p.lo = {0, 0};
    p.up = {10, 10};
    p.a = {{1, 1}, {1, -1}};
    p.lhs = {-CLP::INF, 0};
    p.rhs = {2.5, 0};
    Solved s(p);
    ASSERT_TRUE(s.ok());
    EXPECT_NEAR(2.5, s.value(), 1e-9);
    EXPECT_EQ(CLP::STRBR_INFEASIBLE, checkBranch(s, 0, true, 6, -CLP::INF, "x >= 2"));
    // With a single iteration the estimate only bounds the branch.
    const int status = checkBranch(s, 0, true, 1, -CLP::INF, "x >= 2, 1 iteration");
    EXPECT_TRUE(status == CLP::STRBR_INFEASIBLE || status == CLP::STRBR_ITERATION_LIMIT);
    // The down branch x <= 1 is feasible with optimum 2.
    EXPECT_EQ(CLP::STRBR_SOLVED, checkBranch(s, 0, false, 6, -CLP::INF, "x <= 1"));
}

TEST(StrongBranchPivots, BoundReachedEndsTheEstimate) {
    Solved s(twoColumns());
    ASSERT_TRUE(s.ok());
    // Branch x <= 1: optimum x = 1, y = 2.25, value 8.75. A bound above it is reached.
    EXPECT_EQ(CLP::STRBR_BOUND_REACHED, checkBranch(s, 0, false, 6, 8.9, "x <= 1, bound 8.9"));
    // A bound below the branch's optimum is not reached: the branch is solved.
    EXPECT_EQ(CLP::STRBR_SOLVED, checkBranch(s, 0, false, 6, 8.5, "x <= 1, bound 8.5"));
}

// Where the regular simplex would refactorise, the estimate fails: no room for multiplicators, or
// a pivot below the tolerance that an update needs. Without a pivot (one iteration) it does not.
TEST(StrongBranchPivots, PivotsThatNeedARefactorisationFail) {
    Solved s(twoColumns());
    ASSERT_TRUE(s.ok());
    CLP& lp = s.lp();
    const int cap = lp.m_iLUCap;
    lp.m_iLUCap = 0;
    EXPECT_EQ(CLP::STRBR_FAILED, checkBranch(s, 0, false, 6, -CLP::INF, "no LU updates"));
    EXPECT_EQ(CLP::STRBR_ITERATION_LIMIT, checkBranch(s, 0, false, 1, -CLP::INF, "no LU updates, no pivot"));
    lp.m_iLUCap = cap;
    const double tol = lp.m_dMaxPivTol;
    lp.m_dMaxPivTol = 1e6; // above every pivot of the problem
    EXPECT_EQ(CLP::STRBR_FAILED, checkBranch(s, 0, false, 6, -CLP::INF, "pivot below the update tolerance"));
    lp.m_dMaxPivTol = tol;
    EXPECT_EQ(CLP::STRBR_SOLVED, checkBranch(s, 0, false, 6, -CLP::INF, "tolerances back"));
}

#ifdef ZORVA_CHECKS
TEST(StrongBranchPivots, MultiplicatorsOnEntryAreRejected) {
    Solved s(twoColumns());
    ASSERT_TRUE(s.ok());
    CLP& lp = s.lp();
    std::vector<double> unit(static_cast<size_t>(lp.m_iBasisSize), 0.0);
    unit[0] = 1.0;
    ASSERT_TRUE(lp.m_pLU->addOutMult(0, lp.m_iBasisSize, unit.data(), false));
    const CLU::MultState before = lp.m_pLU->saveMultState();
    try {
        lp.STRBR_estimateObjDecrease(-CLP::INF, 6);
        ADD_FAILURE() << "no exception";
    } catch (CException* e) {
        EXPECT_NE(nullptr, dynamic_cast<CDataException*>(e));
        delete e;
    }
    EXPECT_TRUE(sameCounters(before, lp.m_pLU->saveMultState()));
}
#endif

// Random bounded LPs with inequality, range and equation rows whose sides hold at a random point,
// so every LP is feasible; columns on finite boxes, some with a free upper bound that the cost
// keeps bounded.
DenseLp randomLp(std::mt19937& rng, int n, int m, bool maximize) {
    std::uniform_int_distribution<int> coef(-3, 5), cost(1, 9), box(2, 8), kind(0, 5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    DenseLp p;
    p.maximize = maximize;
    std::vector<double> x0(n);
    for (int j = 0; j < n; ++j) {
        const double up = box(rng);
        const bool open = j == n - 1 && kind(rng) == 0;
        const double c = cost(rng);
        // An open column's cost pulls it towards its lower bound, so the LP stays bounded.
        p.cost.push_back(open ? (maximize ? -c : c) : (maximize ? c : -c) * (unit(rng) < 0.8 ? 1 : -1));
        p.lo.push_back(0.0);
        p.up.push_back(open ? CLP::VAR_INF : up);
        x0[j] = unit(rng) * up;
    }
    for (int i = 0; i < m; ++i) {
        std::vector<double> row(n, 0.0);
        double act = 0.0;
        for (int j = 0; j < n; ++j) {
            row[j] = coef(rng);
            act += row[j] * x0[j];
        }
        const int k = kind(rng);
        double lhs = -CLP::INF, rhs = CLP::INF;
        if (k == 0) lhs = act - unit(rng);
        else if (k == 1) {
            lhs = act - 1.0 - unit(rng);
            rhs = act + unit(rng);
        } else if (k == 2 && i > 0) {
            lhs = rhs = act;
        } else {
            rhs = act + unit(rng);
        }
        p.a.push_back(row);
        p.lhs.push_back(lhs);
        p.rhs.push_back(rhs);
    }
    return p;
}

TEST(StrongBranchPivots, EstimatesBoundRandomBranches) {
    std::mt19937 rng(20240517);
    const int limits[] = {1, 2, 3, 6, 50};
    int solved = 0, infeasible = 0, limited = 0, reached = 0;
    DenseLp lp;
    for (int t = 0; t < 80; ++t) {
        // Each LP twice in a row: stored by columns, then by rows.
        const int n = 3 + (t / 2) % 4, m = 2 + (t / 2) % 3;
        const bool byRows = t % 2 == 1;
        if (!byRows) lp = randomLp(rng, n, m, (t / 2) % 2 == 0);
        Solved s(lp, byRows);
        ASSERT_TRUE(s.ok()) << "case " << t;
        for (int q = 0; q < s.lp().m_iBasisSize; ++q) {
            const int j = s.lp().m_piBasicCol[q];
            const double x = s.lp().getVarValue(j);
            for (bool up : {false, true}) {
                if (up && std::floor(x) + 1.0 > s.problem().up[j]) continue;
                if (!up && std::floor(x) < s.problem().lo[j]) continue;
                for (int its : limits) {
                    const std::string what = "case " + std::to_string(t) + " column " + std::to_string(j) +
                                             (up ? " up" : " down") + " its " + std::to_string(its);
                    const int st = checkBranch(s, j, up, its, -CLP::INF, what.c_str());
                    solved += st == CLP::STRBR_SOLVED;
                    infeasible += st == CLP::STRBR_INFEASIBLE;
                    limited += st == CLP::STRBR_ITERATION_LIMIT;
                    if (its == 50) {
                        EXPECT_NE(CLP::STRBR_ITERATION_LIMIT, st) << what;
                    }
                }
                // A bound just above the objective the branch would need: reached or proven.
                const double z = s.value();
                const double userBound = z - (s.problem().maximize ? 0.05 : -0.05);
                const int st = checkBranch(s, j, up, 50, userBound, "bounded");
                reached += st == CLP::STRBR_BOUND_REACHED;
            }
        }
    }
    // The table exercises every ending.
    EXPECT_GT(solved, 0);
    EXPECT_GT(infeasible, 0);
    EXPECT_GT(limited, 0);
    EXPECT_GT(reached, 0);
}

} // namespace
