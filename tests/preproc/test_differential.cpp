// Random small LPs solved in several ways that must agree. The dense reference solver checks the
// problem that preprocessing leaves; the library solves each problem with preprocessing on and off,
// by the primal and by the dual method: all four reach the same status and optimum, every optimum
// passes the optimality check in user units (its point with the duals of a solve without
// preprocessing), and infeasibility and unboundedness come with certificates that hold.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "envCount.h"
#include "kktCheck.h"
#include "lp.h"
#include "mpsBuild.h"
#include "prepTestUtil.h"
#include "randomLp.h"

using namespace preptest;

namespace {

// A random problem with equations, ranges, free and fixed columns, and copies of rows and
// columns (so that the pairwise reductions find something).
DenseLp randomLp(std::mt19937& rng) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    DenseLp p;
    p.maximize = pick(0, 1) == 1;
    const int n = pick(1, 6), m = pick(1, 6);
    for (int j = 0; j < n; ++j) {
        const int kind = pick(0, 9);
        double l = pick(-3, 3), u = l + pick(0, 4);
        if (kind == 0) l = -kNone;               // upper bound only
        else if (kind == 1) u = kNone;           // lower bound only
        else if (kind == 2) l = -kNone, u = kNone; // free
        else if (kind == 3) u = l;               // fixed
        p.addCol(pick(-3, 3), l, u);
    }
    // Most problems are built around a point inside the bounds, so that many are feasible.
    std::vector<double> x0(n);
    for (int j = 0; j < n; ++j) {
        const double l = p.lo[j] > -kNone ? p.lo[j] : (p.up[j] < kNone ? p.up[j] - 2 : -1);
        const double u = p.up[j] < kNone ? p.up[j] : l + 2;
        x0[j] = l + std::floor((u - l) * pick(0, 4) / 4.0);
    }
    const bool aroundPoint = pick(0, 3) > 0;
    const int density = pick(3, 9);
    for (int i = 0; i < m; ++i) {
        std::vector<double> row(n, 0.0);
        double act = 0.0;
        for (int j = 0; j < n; ++j)
            if (pick(0, 9) < density) row[j] = pick(-3, 3), act += row[j] * x0[j];
        const int kind = pick(0, 4);
        double l = aroundPoint ? act - pick(0, 3) : pick(-6, 6);
        double u = aroundPoint ? act + pick(0, 3) : l + pick(0, 6);
        if (kind == 0) l = -kNone;
        else if (kind == 1) u = kNone;
        else if (kind == 2) u = l; // equation
        p.addRow(row, l, u);
    }
    // Copies: a row scaled by -1 or 1 with other sides, a column with another cost.
    if (m > 0 && pick(0, 2) == 0) {
        const int src = pick(0, m - 1);
        std::vector<double> row = p.a[src];
        const double f = pick(0, 1) ? 1.0 : -1.0;
        for (double& v : row) v *= f;
        const double l = pick(-6, 6);
        p.addRow(row, pick(0, 3) == 0 ? -kNone : l, pick(0, 3) == 0 ? kNone : l + pick(0, 4));
    }
    if (pick(0, 2) == 0) {
        const int src = pick(0, p.n - 1);
        const int j = p.addCol(pick(-3, 3), p.lo[src], p.up[src]);
        for (int i = 0; i < p.m; ++i) p.a[i][j] = p.a[i][src];
    }
    // A column without entries now and then.
    if (pick(0, 5) == 0) {
        const int kind = pick(0, 3);
        p.addCol(pick(-2, 2), kind == 0 ? -kNone : 0.0, kind == 1 ? kNone : 2.0);
    }
    return p;
}

std::string describe(const DenseLp& p) {
    std::string s = p.maximize ? "max" : "min";
    for (int j = 0; j < p.n; ++j) s += " " + std::to_string(p.cost[j]) + "[" + std::to_string(p.lo[j]) + "," + std::to_string(p.up[j]) + "]";
    for (int i = 0; i < p.m; ++i) {
        s += "\n  " + std::to_string(p.lhs[i]) + " <=";
        for (int j = 0; j < p.n; ++j) s += " " + std::to_string(p.a[i][j]);
        s += " <= " + std::to_string(p.rhs[i]);
    }
    return s;
}

} // namespace

TEST(PrepDifferential, RandomSmallLpsAgreeWithAndWithoutPreprocessing) {
    std::mt19937 rng(20261214);
    int seen[3] = {0, 0, 0};
    for (int round = 0; round < 4000; ++round) {
        const DenseLp p = randomLp(rng);
        seen[static_cast<int>(solveDense(p).status)]++;
        const std::string err = checkPreprocessing(p);
        ASSERT_TRUE(err.empty()) << "round " << round << ": " << err << "\n" << describe(p);
    }
    // Every outcome occurs often enough to mean something.
    EXPECT_GT(seen[static_cast<int>(Status::Optimal)], 500);
    EXPECT_GT(seen[static_cast<int>(Status::Infeasible)], 200);
    EXPECT_GT(seen[static_cast<int>(Status::Unbounded)], 100);
}


namespace {

enum class Outcome { Optimal, Infeasible, Unbounded, NotSolved, Error };

const char* outcomeName(Outcome o) {
    switch (o) {
    case Outcome::Optimal: return "optimal";
    case Outcome::Infeasible: return "infeasible";
    case Outcome::Unbounded: return "unbounded";
    case Outcome::NotSolved: return "not solved";
    case Outcome::Error: return "exception";
    }
    return "?";
}

// The LP methods of CLP (m_iLpMethod).
constexpr int kPrimal = 1;
constexpr int kDual = 2;
// Certificates are checked with this tolerance (absolute, on multipliers of unit size).
constexpr double kCertTol = 1e-6;
// Values of at least this share of the infinite bound come from a column held at the marker.
constexpr double kMarkerShare = 0.5;
// A run stops after this many failing problems.
constexpr int kMaxReported = 30;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kDefaultRandomLps = 800; // the sanitizers slow every solve down many times
#else
constexpr int kDefaultRandomLps = 3000;
#endif

struct Run {
    Outcome outcome = Outcome::Error;
    kkt::Answer answer;
    std::string note; // exception text or a certificate that failed
};

Run solveOnce(const testmps::Problem& p, bool preprocessing, int method) {
    Run r;
    CLP lp(p.name.c_str());
    lp.beSilent(true);
    if (!preprocessing) lp.preprocOff();
    lp.m_iLpMethod = method;
    try {
        testmps::build(p, lp);
        lp.closeMatrix();
        lp.optimize();
    } catch (CException* e) {
        r.note = e->m_cpMsg;
        delete e;
        return r;
    }
    if (lp.m_uState & CLP::STATE_OPTIMAL) {
        r.outcome = Outcome::Optimal;
        r.answer = kkt::readAnswer(lp, p);
    } else if (lp.m_uState & CLP::STATE_INFEASIBLE) {
        r.outcome = Outcome::Infeasible;
        // A certificate exists when the simplex proved it (not when preprocessing did); it is in
        // terms of the problem's own rows only without preprocessing.
        if (!preprocessing) {
            int m = 0, n = 0;
            int *rh = nullptr, *ch = nullptr;
            double *ym = nullptr, *zm = nullptr;
            if (lp.whyLpInfeasible(m, rh, ym, n, ch, zm)) {
                std::vector<double> y(static_cast<size_t>(p.rows()), 0.0), z(static_cast<size_t>(p.cols()), 0.0);
                for (int i = 0; i < m; ++i) y[rh[i]] = ym[i];
                for (int j = 0; j < n; ++j) z[ch[j]] = zm[j];
                const testmps::Farkas f = testmps::checkInfeasibility(p, y, z, kCertTol);
                if (!f.ok) r.note = "infeasibility certificate: " + f.why;
            }
        }
    } else if (lp.isLpUnbounded()) {
        r.outcome = Outcome::Unbounded;
        if (!preprocessing) {
            int n = 0;
            double *x = nullptr, *ray = nullptr;
            int* hd = nullptr;
            std::string why;
            if (!lp.whyLpUnbounded(n, x, ray, hd)) {
                r.note = "no unboundedness certificate";
            } else {
                std::vector<double> rv(static_cast<size_t>(p.cols()), 0.0);
                for (int j = 0; j < n; ++j) rv[hd[j]] = ray[j];
                if (!testmps::checkRay(p, rv, kCertTol, why)) r.note = "ray: " + why;
            }
        }
    } else {
        r.outcome = Outcome::NotSolved;
    }
    return r;
}

// Compares the four solves of one problem; returns a description of the first fault. Every way
// must reach a verdict with the certificate it promises, all four the same one, and every optimum
// must pass the optimality check with its own duals and with those of each solve without
// preprocessing: that proves each point optimal, and so all objectives equal.
std::string compareRuns(const testmps::Problem& p, Outcome& agreed) {
    struct Way {
        bool prep;
        int method;
        const char* name;
    };
    static const Way ways[] = {{false, kDual, "dual without preprocessing"},
                               {false, kPrimal, "primal without preprocessing"},
                               {true, kDual, "dual with preprocessing"},
                               {true, kPrimal, "primal with preprocessing"}};
    Run runs[4];
    for (int w = 0; w < 4; ++w) runs[w] = solveOnce(p, ways[w].prep, ways[w].method);
    agreed = runs[0].outcome;
    for (int w = 0; w < 4; ++w) {
        if (runs[w].outcome == Outcome::NotSolved || runs[w].outcome == Outcome::Error)
            return std::string(ways[w].name) + " ends " + outcomeName(runs[w].outcome) +
                   (runs[w].note.empty() ? std::string() : ": " + runs[w].note);
        if (!runs[w].note.empty()) return std::string(ways[w].name) + ": " + runs[w].note;
        if (runs[w].outcome != agreed)
            return std::string(ways[w].name) + " ends " + outcomeName(runs[w].outcome) + ", " + ways[0].name +
                   " ends " + outcomeName(agreed);
        // A value of the size of the infinite-bound marker carries no digits of the optimum.
        for (double v : runs[w].answer.x)
            if (std::fabs(v) >= kMarkerShare * CLP::VAR_INF)
                return std::string(ways[w].name) + " holds a column at the infinite-bound marker";
    }
    if (agreed != Outcome::Optimal) return std::string();
    for (int w = 0; w < 4; ++w) {
        // Each optimum with its own duals, which cover the whole problem also after preprocessing,
        // and with those of both solves without preprocessing.
        const int others[] = {w, 0, 1};
        for (int dualRun : others) {
            const kkt::Result r = kkt::check(p, runs[w].answer, runs[dualRun].answer);
            if (!r.ok) return std::string(ways[w].name) + " with the duals of " + ways[dualRun].name + ": " + r.why;
        }
    }
    return std::string();
}

} // namespace

// ZORVA_RANDOM_LPS sets the number of problems and ZORVA_RANDOM_SEED the first seed, for longer
// runs by hand.
TEST(PrepDifferential, FourWaysAgreeAndEveryOptimumPassesTheOptimalityCheck) {
    const int count = testenv::count("ZORVA_RANDOM_LPS", kDefaultRandomLps);
    const int first = testenv::count("ZORVA_RANDOM_SEED", 1);
    int seen[5] = {0, 0, 0, 0, 0};
    int failures = 0;
    for (int s = first; s < first + count; ++s) {
        const testmps::Problem p = randlp::generate(static_cast<std::uint64_t>(s));
        Outcome agreed = Outcome::Error;
        const std::string err = compareRuns(p, agreed);
        ++seen[static_cast<int>(agreed)];
        if (!err.empty()) {
            // The first failure shows its problem in MPS form, the others only their seeds.
            ADD_FAILURE() << "seed " << s << ": " << err << (failures == 0 ? "\n" + randlp::toMps(p) : std::string());
            if (++failures >= kMaxReported) return;
        }
    }
    // Every outcome occurs often enough to mean something.
    EXPECT_GT(seen[static_cast<int>(Outcome::Optimal)], count / 3);
    EXPECT_GT(seen[static_cast<int>(Outcome::Infeasible)], count / 20);
    EXPECT_GT(seen[static_cast<int>(Outcome::Unbounded)], count / 20);
}

namespace {

// Seeds of the generator on which one of the four ways once went wrong, with what it showed.
struct RegressionSeed {
    int seed;
    const char* showed;
};

void PrintTo(const RegressionSeed& r, std::ostream* os) { *os << r.seed << " (" << r.showed << ")"; }

constexpr const char* kNoVerdictInfeasible =
    "infeasible; the dual method ended without a verdict, its infeasible row leaning on a stand-in bound";
constexpr const char* kNoVerdictStandIn =
    "unbounded; the dual method without preprocessing ended without a verdict, a row leaning on a stand-in bound";
constexpr const char* kNoVerdictUnbounded =
    "unbounded; the primal method found its ray away from a feasible point and ended without a verdict";
constexpr const char* kRebuiltColumnOff =
    "a removed column rebuilt from its row magnified a small violation of the reduced problem";
constexpr const char* kReducedRowOff =
    "a rewritten row of the reduced problem met its side while the caller's row missed it";

const RegressionSeed kRegressionSeeds[] = {
    {2901, kNoVerdictInfeasible},  {6437, kNoVerdictInfeasible},  {7928, kNoVerdictInfeasible},
    {18160, kNoVerdictStandIn}, {18807, kNoVerdictInfeasible}, {20219, kNoVerdictInfeasible},
    {21065, kNoVerdictInfeasible}, {23763, kNoVerdictInfeasible}, {24626, kNoVerdictStandIn},
    {25697, kNoVerdictInfeasible}, {38011, kNoVerdictUnbounded},  {6729, kRebuiltColumnOff},
    {9067, kRebuiltColumnOff},     {9844, kRebuiltColumnOff},     {13259, kRebuiltColumnOff},
    {17858, kRebuiltColumnOff},    {18993, kRebuiltColumnOff},    {19354, kRebuiltColumnOff},
    {19938, kRebuiltColumnOff},    {23570, kRebuiltColumnOff},    {28861, kRebuiltColumnOff},
    {29884, kRebuiltColumnOff},    {34062, kRebuiltColumnOff},    {34986, kRebuiltColumnOff},
    {36281, kRebuiltColumnOff},    {40585, kRebuiltColumnOff},    {47186, kRebuiltColumnOff},
    {63497, kReducedRowOff},
};

class RegressionSeeds : public testing::TestWithParam<RegressionSeed> {};

TEST_P(RegressionSeeds, FourWaysAgree) {
    const RegressionSeed& r = GetParam();
    const testmps::Problem p = randlp::generate(static_cast<std::uint64_t>(r.seed));
    Outcome agreed = Outcome::Error;
    const std::string err = compareRuns(p, agreed);
    EXPECT_TRUE(err.empty()) << err << "\n" << randlp::toMps(p);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RegressionSeeds, testing::ValuesIn(kRegressionSeeds),
                         [](const testing::TestParamInfo<RegressionSeed>& info) {
                             return "seed" + std::to_string(info.param.seed);
                         });

} // namespace
