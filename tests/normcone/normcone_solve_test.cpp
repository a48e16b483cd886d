// Norm-cone problems solved whole, as CLP and as CMIP, with preprocessing on and off: problems
// whose LP without the cones is unbounded (the cones bound them, leave them unbounded or make them
// infeasible), an infeasible problem that no finite set of gradient cuts proves, a cone MIP whose
// node LPs need their cuts at the LP point, and a random sweep of cone problems with closed-form
// optima (ZORVA_CONE_SWEEP problems, 1 and 4 threads for the MIPs).
//
// A CLP takes its handles as indices (its staged values are read by them); a CMIP is built by
// testmip::build. Both points are checked by column against every row, bound and cone.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "envCount.h"
#include "mipBuild.h"
#include "mipCheck.h"
#include "mipThreads.h"

namespace {

using testmip::Col;
using testmip::Cone;
using testmip::Problem;
using testmip::Row;

constexpr double VINF = CLP::VAR_INF;
constexpr double INF = CLP::INF;
constexpr unsigned int INT = CLP::VAR_INTEGER;
constexpr long long TIME_LIMIT = 120;
constexpr double VALUE_TOL = 1e-5;
constexpr double POINT_TOL = 1e-5;

enum class Outcome { Optimal, Unbounded, Infeasible };

const char* outcomeName(Outcome o) {
    return o == Outcome::Optimal ? "optimal" : o == Outcome::Unbounded ? "unbounded" : "infeasible";
}

// Builds p into a CLP (minimisation or maximisation as p says, handles = indices) and closes it.
void buildLp(const Problem& p, CLP& lp, bool prep) {
    lp.beSilent(true);
    if (!prep) lp.preprocOff();
    lp.setObjSense(p.maximize);
    lp.openMatrix(static_cast<int>(p.rows.size()), static_cast<int>(p.cols.size()), testmip::entryCount(p), true,
                  false, 0, 0, 0);
    for (size_t j = 0; j < p.cols.size(); ++j)
        lp.addVar(static_cast<int>(j), 0u, p.cols[j].cost, p.cols[j].lo, p.cols[j].up);
    for (size_t i = 0; i < p.rows.size(); ++i) {
        const Row& r = p.rows[i];
        lp.addCtr(static_cast<int>(i), 0u, r.lhs, r.rhs);
        for (size_t k = 0; k < r.col.size(); ++k) lp.addEntry(r.val[k], static_cast<int>(i), r.col[k]);
    }
    size_t widest = 0;
    for (const Cone& c : p.cones) widest = std::max(widest, c.col.size());
    lp.allowNormCtrs(static_cast<int>(p.cones.size()), static_cast<int>(widest));
    for (const Cone& c : p.cones) lp.addNormCtr(c.t, static_cast<int>(c.col.size()), c.col.data(), c.a);
    lp.closeMatrix();
}

// The first difference between a solve and the expected outcome (empty: none). The point is read
// by handle and checked against every row, bound and cone.
std::string lpMismatch(const Problem& p, Outcome want, double value, bool prep) {
    CLP lp;
    try {
        buildLp(p, lp, prep);
        lp.optimize();
    } catch (CException* e) {
        const std::string text = std::string("exception: ") + e->m_cpMsg;
        delete e;
        return text;
    }
    std::ostringstream why;
    const std::string status = lp.solveStatusName();
    if (want == Outcome::Unbounded) {
        if (!lp.isLpUnbounded() || status != "unbounded") why << "not unbounded: " << status;
        return why.str();
    }
    if (want == Outcome::Infeasible) {
        if (lp.isSolution() || !lp.isLpInfeasible() || status != "infeasible") why << "not infeasible: " << status;
        return why.str();
    }
    if (!lp.isSolution() || status != "optimal") {
        why << "no solution: " << status;
        return why.str();
    }
    if (std::fabs(lp.getObjVal() - value) > VALUE_TOL * std::fmax(1.0, std::fabs(value))) {
        why << "value " << lp.getObjVal() << ", expected " << value;
        return why.str();
    }
    lp.setSolution();
    std::vector<double> x(p.cols.size());
    for (size_t j = 0; j < x.size(); ++j) x[j] = lp.getOptVarValue(static_cast<int>(j));
    return testmip::violation(p, x, POINT_TOL);
}

std::string mipMismatch(const Problem& p, Outcome want, double value, bool prep, int threads) {
    CMIP mip;
    testmip::buildForSearch(p, mip, prep, threads);
    mip.optimize(TIME_LIMIT, 0.0, nullptr);
    std::ostringstream why;
    if (want != Outcome::Optimal) {
        // An unbounded relaxation leaves a MIP without a solution and without a claim.
        if (mip.isSolution()) why << "found " << mip.getObjVal() << " for a problem that is " << outcomeName(want);
        else if (want == Outcome::Infeasible && !mip.isInfeasible()) why << "not infeasible";
        else if (want == Outcome::Unbounded && mip.isInfeasible()) why << "infeasible, expected unbounded";
        return why.str();
    }
    return testmip::optimumMismatch(mip, p, value, VALUE_TOL, POINT_TOL);
}

// ---------------------------------------------------------------------------------------
// Problems whose LP part is unbounded
// ---------------------------------------------------------------------------------------

struct Case {
    const char* name;
    Problem p;
    Outcome outcome;
    double value;
};

std::vector<Case> unboundedLpPartCases() {
    std::vector<Case> cases;
    Problem p;
    p.maximize = false;
    p.rowGen = true;
    // min x0 + x1 s.t. ||(x0, x1)|| <= x2 + 1, x2 fixed at 0, x free: -sqrt(2).
    p.cols = {{0u, 1, -VINF, VINF}, {0u, 1, -VINF, VINF}, {0u, 0, 0, 0}};
    p.cones = {{2, {0, 1}, 1.0}};
    cases.push_back({"ball", p, Outcome::Optimal, -std::sqrt(2.0)});
    // min t s.t. ||x - (3, 4)|| <= t (d = x - (3, 4) by rows), x in [0, 1]^2, t free: the distance
    // from (3, 4) to the box, sqrt(13).
    p.cols = {{0u, 0, 0, 1}, {0u, 0, 0, 1}, {0u, 0, -VINF, VINF}, {0u, 0, -VINF, VINF}, {0u, 1, -VINF, VINF}};
    p.rows = {{-3, -3, {2, 0}, {1, -1}}, {-4, -4, {3, 1}, {1, -1}}};
    p.cones = {{4, {2, 3}, 0.0}};
    cases.push_back({"distance with a free t", p, Outcome::Optimal, std::sqrt(13.0)});
    // min x1 s.t. ||(x0, x1)|| <= 1, x0 >= 2: no point.
    p.cols = {{0u, 0, 2, VINF}, {0u, 1, -VINF, VINF}, {0u, 0, 0, 0}};
    p.rows.clear();
    p.cones = {{2, {0, 1}, 1.0}};
    cases.push_back({"ball beside a half-plane", p, Outcome::Infeasible, 0.0});
    // min x0 - 2 x1 s.t. ||x0|| <= x1: x1 grows along the cone: unbounded.
    p.cols = {{0u, 1, -VINF, VINF}, {0u, -2, -VINF, VINF}};
    p.cones = {{1, {0}, 0.0}};
    cases.push_back({"ray inside the cone", p, Outcome::Unbounded, 0.0});
    // min x0 - x1 s.t. ||(x0, x2)|| <= x1, x2 = 1: the ray (-1, 1, 0) lies on the cone's boundary,
    // and x1 - x0 grows without bound along the points (-s, sqrt(s^2 + 1), 1).
    p.cols = {{0u, 1, -VINF, VINF}, {0u, -1, -VINF, VINF}, {0u, 0, 1, 1}};
    p.cones = {{1, {0, 2}, 0.0}};
    cases.push_back({"ray on the cone's boundary", p, Outcome::Unbounded, 0.0});
    // min c.x + 1.16 t with c = (0.5, 2, -2) (||c|| = 2.87) s.t. ||x - q|| <= t + 0.015 (d = x - q
    // by rows), t >= 0.06, x0 + x1 - 2 x2 <= -0.8: t grows along the cone with x = q - (t + a) c /
    // ||c||. The rays of the cuts close in on that boundary ray from outside.
    p.cols = {{0u, 0.5, -VINF, VINF}, {0u, 2, -VINF, VINF},   {0u, -2, -VINF, VINF}, {0u, 0, -VINF, VINF},
              {0u, 0, -VINF, VINF},  {0u, 0, -VINF, VINF}, {0u, 1.16, 0.06, VINF}};
    p.rows = {{-0.2, -0.2, {3, 0}, {1, -1}},
              {0.8, 0.8, {4, 1}, {1, -1}},
              {2.65, 2.65, {5, 2}, {1, -1}},
              {-INF, -0.8, {0, 1, 2}, {1, 1, -2}}};
    p.cones = {{6, {3, 4, 5}, 0.015}};
    cases.push_back({"rays closing in on the boundary", p, Outcome::Unbounded, 0.0});
    return cases;
}

TEST(NormConeSolve, LpPartUnboundedAsLp) {
    for (const Case& c : unboundedLpPartCases()) {
        for (bool prep : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (prep ? ", preprocessing on" : ", preprocessing off"));
            EXPECT_EQ(lpMismatch(c.p, c.outcome, c.value, prep), "");
        }
    }
}

TEST(NormConeSolve, LpPartUnboundedAsMip) {
    for (const Case& c : unboundedLpPartCases()) {
        for (bool prep : {true, false}) {
            for (int threads : {1, 4}) {
                SCOPED_TRACE(::testing::Message() << c.name << (prep ? ", preprocessing on, " : ", preprocessing off, ")
                                                  << threads << " threads");
                EXPECT_EQ(mipMismatch(c.p, c.outcome, c.value, prep, threads), "");
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Statuses that name why a solve gave no answer
// ---------------------------------------------------------------------------------------

// max 0 s.t. x2 - x1 >= 2, x0 <= -2, ||(x2, x0)|| <= x1: x1 >= |x2| >= x2 >= x1 + 2 has no
// point, yet every finite set of gradient cuts leaves points far out, which the cuts chase.
TEST(NormConeSolve, InfeasibleBeyondTheCutsEndsUndecided) {
    for (bool prep : {true, false}) {
        SCOPED_TRACE(prep ? "preprocessing on" : "preprocessing off");
        CLP lp;
        lp.beSilent(true);
        if (!prep) lp.preprocOff();
        lp.setObjSense(true);
        lp.openMatrix(1, 3, 2, true, false, 0, 0, 0);
        lp.addVar(0, 0u, 0.0, -VINF, -2.0);
        lp.addVar(1, 0u, 0.0, -VINF, VINF);
        lp.addVar(2, 0u, 0.0, -VINF, VINF);
        lp.addCtr(0, 0u, 6.0, INF);
        lp.addEntry(-3.0, 0, 1);
        lp.addEntry(3.0, 0, 2);
        lp.allowNormCtrs(1, 2);
        const int pos = lp.startNormCtr(1, 2, 0.0);
        lp.addNormVar(lp.addNormVar(pos, 2), 0);
        lp.closeMatrix();
        ASSERT_NO_THROW(lp.optimize());
        EXPECT_FALSE(lp.isSolution());
        EXPECT_FALSE(lp.isLpUnbounded());
        // Infeasible would be right too; what the cuts cannot prove is named as such.
        if (!lp.isLpInfeasible()) {
            EXPECT_EQ(lp.getSolveStatus(), CLP::STATUS_CUTS_UNDECIDED);
            EXPECT_STREQ(lp.solveStatusName(), "norm-cone cuts undecided");
        }
    }
}

// A separator that never runs dry: every round adds a row that cuts off nothing.
class EndlessRowsLP : public CLP {
public:
    bool separate(int, const double*, const int*, bool flag) override {
        if (!flag) return true;
        double val[1] = {1.0};
        int col[1] = {0};
        double* v = val;
        int* c = col;
        addNewRow(-1, 0u, -INF, 100.0, 1, v, c, true, 0, 0, true);
        return true;
    }
};

TEST(NormConeSolve, EndlessSeparationEndsAtANamedLimit) {
    EndlessRowsLP lp;
    lp.beSilent(true);
    lp.preprocOff();
    lp.openMatrix(1, 1, 1, true, false, 0, 0, 0);
    lp.addVar(0, 0u, 1.0, 0.0, 5.0);
    lp.addCtr(0, 0u, -INF, 3.0);
    lp.addEntry(1.0, 0, 0);
    lp.closeMatrix();
    EXPECT_EQ(lp.getSolveStatus(), CLP::STATUS_NOT_SOLVED);
    EXPECT_STREQ(lp.solveStatusName(), "not solved");
    lp.optimize();
    EXPECT_FALSE(lp.isSolution());
    EXPECT_EQ(lp.getSolveStatus(), CLP::STATUS_ROUND_LIMIT);
    EXPECT_STREQ(lp.solveStatusName(), "separation round limit");
}

// ---------------------------------------------------------------------------------------
// A cone MIP solved without preprocessing, against enumeration
// ---------------------------------------------------------------------------------------

// min 2.1 x0 + 1.6 x1 + 0.9 x2 - 1.76 x3 + 2.95 x6 with x0 in [-2, -1], x1 in [-2, 0], x2 in
// [1, 5] integer, x3 <= 3, x4, x5 free, x6 >= 0, x7 <= 3.33 and
//   -4 x0 - x1 - 2 x2 + 3 x3 <= 7,  2 x0 + x1 <= -4.48,  x4 - x1 <= 1.65,  x5 - x3 = -1,
//   ||(x4, x5)|| <= x6,  ||(x2, x1)|| <= x7.
// At the node LPs the integer columns sit at integral values within the tolerance, and a cut at
// the point with these rounded does not cut off the LP point.
Problem twoConeMip() {
    Problem p;
    p.maximize = false;
    p.rowGen = true;
    p.cols = {{INT, 2.1, -2, -1}, {INT, 1.6, -2, 0},   {INT, 0.9, 1, 5},   {0u, -1.76, -VINF, 3},
              {0u, 0, -VINF, VINF}, {0u, 0, -VINF, VINF}, {0u, 2.95, 0, VINF}, {0u, 0, -VINF, 3.33}};
    p.rows = {{-INF, 7, {0, 1, 2, 3}, {-4, -1, -2, 3}},
              {-INF, -4.48, {0, 1}, {2, 1}},
              {-INF, 1.65, {4, 1}, {1, -1}},
              {-1, -1, {5, 3}, {1, -1}}};
    p.cones = {{6, {4, 5}, 0.0}, {7, {2, 1}, 0.0}};
    return p;
}

// The optimum of twoConeMip by enumeration of its integer points: at each, x4 takes the value
// nearest 0 that its row allows, x5 = x3 - 1 and x6 = ||(x4, x5)||, which leaves a convex function
// of x3 alone, minimised by ternary search below the bound that the first row and x3 <= 3 give.
double twoConeMipOptimum() {
    double best = INF;
    for (int x0 = -2; x0 <= -1; ++x0)
        for (int x1 = -2; x1 <= 0; ++x1)
            for (int x2 = 1; x2 <= 5; ++x2) {
                if (2 * x0 + x1 > -4.48) continue;
                if (std::sqrt(double(x2 * x2 + x1 * x1)) > 3.33) continue;
                const double x4 = std::fmin(0.0, 1.65 + x1);
                const double up = std::fmin(3.0, (7.0 + 4 * x0 + x1 + 2 * x2) / 3.0);
                auto f = [&](double x3) { return -1.76 * x3 + 2.95 * std::hypot(x4, x3 - 1.0); };
                double lo = up - 100.0, hi = up;
                for (int it = 0; it < 300; ++it) {
                    const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
                    if (f(m1) < f(m2)) hi = m2;
                    else lo = m1;
                }
                best = std::fmin(best, 2.1 * x0 + 1.6 * x1 + 0.9 * x2 + f(0.5 * (lo + hi)));
            }
    return best;
}

TEST(NormConeSolve, NodeCutsOfAConeMipWithoutPreprocessing) {
    const double best = twoConeMipOptimum();
    ASSERT_NEAR(best, -4.86, 1e-9);
    const Problem p = twoConeMip();
    for (bool prep : {false, true}) {
        for (int threads : {1, 4}) {
            SCOPED_TRACE(::testing::Message() << (prep ? "preprocessing on, " : "preprocessing off, ") << threads
                                              << " threads");
            EXPECT_EQ(mipMismatch(p, Outcome::Optimal, best, prep, threads), "");
        }
    }
}

// ---------------------------------------------------------------------------------------
// Random cone problems with closed-form optima
// ---------------------------------------------------------------------------------------

// min c.x + w t + e.z over x free (K columns), d = x - p(z) by rows (p(z) = q + B z), t >= tlo and
// z integer in [0, 2]^2 with z0 + z1 <= cap (no z for an LP), subject to ||d|| <= t + a. The LP
// without the cone is unbounded (x is free with a cost). For fixed z and t the best x lies at
// p(z) - (t + a) c / ||c||, so the value is c.p(z) + e.z + w t - ||c|| (t + a): with w > ||c||
// the least t is best, with w < ||c|| the problem is unbounded (t grows along the cone's boundary).
// An infeasible kind bounds t from above and asks g.x >= beta beyond the reach of every ball.
struct RandomCase {
    Problem p;
    Outcome outcome;
    double value;
};

RandomCase randomConeCase(std::mt19937& rng, bool integers) {
    std::uniform_int_distribution<int> dims(1, 3), kind(0, 2), small(-1, 1), cap(1, 4);
    std::uniform_real_distribution<double> unit(-3.0, 3.0), lift(0.5, 2.0), above(1.3, 3.0), below(0.2, 0.7);
    const int K = dims(rng);
    const int Z = integers ? 2 : 0;
    const int k = kind(rng);
    RandomCase rc;
    rc.outcome = k == 0 ? Outcome::Optimal : k == 1 ? Outcome::Unbounded : Outcome::Infeasible;
    std::vector<double> c(K), q(K), e(Z), g(K);
    std::vector<std::vector<double>> B(K, std::vector<double>(Z));
    double cn = 0.0, gn = 0.0;
    while (cn < 0.5) {
        cn = 0.0;
        for (double& v : c) {
            v = std::round(2.0 * unit(rng)) / 2.0;
            cn += v * v;
        }
        cn = std::sqrt(cn);
    }
    while (gn < 0.5) {
        gn = 0.0;
        for (int i = 0; i < K; ++i) {
            g[i] = c[i] + small(rng);
            gn += g[i] * g[i];
        }
        gn = std::sqrt(gn);
    }
    for (int i = 0; i < K; ++i) {
        q[i] = unit(rng);
        for (double& b : B[i]) b = small(rng);
    }
    for (double& v : e) v = unit(rng) / 2.0;
    const double a = unit(rng) / 2.0;
    const double tlo = -a + lift(rng);
    const double w = rc.outcome == Outcome::Unbounded ? cn * below(rng) : cn * above(rng);
    const double tup = tlo + lift(rng);
    const int zcap = cap(rng);

    Problem& p = rc.p;
    p.maximize = false;
    p.rowGen = true;
    // columns: x (K), d (K), t, z (Z)
    for (int i = 0; i < K; ++i) p.cols.push_back({0u, c[i], -VINF, VINF});
    for (int i = 0; i < K; ++i) p.cols.push_back({0u, 0.0, -VINF, VINF});
    p.cols.push_back({0u, w, tlo, rc.outcome == Outcome::Infeasible ? tup : VINF});
    for (int j = 0; j < Z; ++j) p.cols.push_back({INT, e[j], 0, 2});
    const int t = 2 * K;
    for (int i = 0; i < K; ++i) {
        Row r;
        r.lhs = r.rhs = -q[i];
        r.col = {K + i, i};
        r.val = {1.0, -1.0};
        for (int j = 0; j < Z; ++j)
            if (B[i][j] != 0.0) {
                r.col.push_back(t + 1 + j);
                r.val.push_back(B[i][j]);
            }
        p.rows.push_back(r);
    }
    if (Z > 0) p.rows.push_back({-INF, double(zcap), {t + 1, t + 2}, {1.0, 1.0}});
    Cone cone;
    cone.t = t;
    cone.a = a;
    for (int i = 0; i < K; ++i) cone.col.push_back(K + i);
    p.cones.push_back(cone);

    // The integer points and, for the infeasible kind, the reach of the balls along g.
    double best = INF, reach = -INF;
    const int zmax = Z > 0 ? 2 : 0;
    for (int z0 = 0; z0 <= zmax; ++z0)
        for (int z1 = 0; z1 <= zmax; ++z1) {
            if (Z > 0 && z0 + z1 > zcap) continue;
            const double z[2] = {double(z0), double(z1)};
            double cp = 0.0, gp = 0.0, ez = 0.0;
            for (int i = 0; i < K; ++i) {
                double pi = q[i];
                for (int j = 0; j < Z; ++j) pi += B[i][j] * z[j];
                cp += c[i] * pi;
                gp += g[i] * pi;
            }
            for (int j = 0; j < Z; ++j) ez += e[j] * z[j];
            best = std::fmin(best, cp + ez + w * tlo - cn * (tlo + a));
            reach = std::fmax(reach, gp + (tup + a) * gn);
        }
    if (rc.outcome == Outcome::Infeasible) {
        Row r;
        r.lhs = reach + lift(rng);
        r.col.resize(K);
        r.val = g;
        for (int i = 0; i < K; ++i) r.col[i] = i;
        p.rows.push_back(r);
    }
    rc.value = best;
    return rc;
}

constexpr int DEFAULT_CONE_SWEEP = 12;

TEST(NormConeSolve, RandomLpsWithAnUnboundedLpPartAgreeWithTheClosedForm) {
    const int count = testenv::count("ZORVA_CONE_SWEEP", DEFAULT_CONE_SWEEP);
    std::mt19937 rng(20261218u);
    int kinds[3] = {0, 0, 0};
    for (int n = 0; n < count; ++n) {
        const RandomCase rc = randomConeCase(rng, false);
        ++kinds[static_cast<int>(rc.outcome)];
        for (bool prep : {true, false}) {
            const std::string why = lpMismatch(rc.p, rc.outcome, rc.value, prep);
            ASSERT_EQ(why, "") << "problem " << n << " (" << outcomeName(rc.outcome) << ", preprocessing " << prep
                               << ")\n"
                               << testmip::describe(rc.p);
        }
    }
    RecordProperty("optimal", kinds[0]);
    RecordProperty("unbounded", kinds[1]);
    RecordProperty("infeasible", kinds[2]);
}

TEST(NormConeSolve, RandomMipsWithAnUnboundedLpPartAgreeWithEnumeration) {
    const int count = testenv::count("ZORVA_CONE_SWEEP", DEFAULT_CONE_SWEEP);
    std::mt19937 rng(20261219u);
    for (int n = 0; n < count; ++n) {
        const RandomCase rc = randomConeCase(rng, true);
        for (bool prep : {true, false}) {
            for (int threads : {1, 4}) {
                const std::string why = mipMismatch(rc.p, rc.outcome, rc.value, prep, threads);
                ASSERT_EQ(why, "") << "problem " << n << " (" << outcomeName(rc.outcome) << ", preprocessing "
                                   << prep << ", " << threads << " threads)\n"
                                   << testmip::describe(rc.p);
            }
        }
    }
}

} // namespace
