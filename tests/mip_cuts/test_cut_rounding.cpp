// Cuts assembled from combined rows over columns that lie near +-10^9. The problems have integer
// columns with a range of 1 to 4 above an offset of about 10^9 and rows of integral coefficients
// and sides, so that every feasible point is known exactly: pure integer problems, and mixed ones
// with two binaries and a continuous column (whose interval at each integer point ends at
// rational values). Written out over the columns, a Gomory, mixed-integer rounding or
// mixed-knapsack cut sums row sides and bounds of some 10^10, whose rounding reaches the
// feasibility tolerance of the LP, and the fractional part of a right side made of such terms is
// known only within that rounding: a cut through a feasible point would exclude it by those
// errors. Each family runs as the only built-in separator on rows classified as preprocessing
// leaves them; every cut is summed in long double at every feasible point within its box, and
// the search proves the enumerated optimum wherever the search without cuts does (values near
// 10^10 strain the LP alone on a few problems).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cutFamilySweep.h"
#include "cutHarness.h"
#include "envCount.h"
#include "mipBuild.h"

namespace {

constexpr double INF = CLP::INF;
// Relative tolerance of the optimum (values near 10^10).
constexpr double VALUE_TOL = 1e-6;
// A cut may exclude an integer point by at most this, summed in long double.
constexpr long double EXACT_TOL = 1e-9L;
constexpr long long OFFSET = 1000000000;

struct GigaProblem {
    testmip::Problem p;
    // The feasible points: every feasible integer point, and with a continuous column the two ends
    // of its interval there (where the extremes of a linear function lie).
    std::vector<std::vector<long double>> points;
    double optimum = 0.0;
};

// With mixed set, the first two columns are binaries and the last one is continuous.
GigaProblem gigaOffsetProblem(std::mt19937& rng, bool mixed) {
    GigaProblem g;
    testmip::Problem& p = g.p;
    p.maximize = true;
    p.rowGen = true;
    const int n = 3 + static_cast<int>(rng() % 3);
    std::vector<long long> lo(n), up(n), at(n);
    for (int j = 0; j < n; ++j) {
        const long long sign = rng() % 2 == 0 ? 1 : -1;
        const bool binary = mixed && j < 2;
        lo[j] = binary ? 0 : sign * (OFFSET + static_cast<long long>(rng() % 1000));
        up[j] = lo[j] + (binary ? 1 : 1 + static_cast<long long>(rng() % 4));
        at[j] = lo[j] + static_cast<long long>(rng() % static_cast<unsigned int>(up[j] - lo[j] + 1));
        const double cost = static_cast<double>(static_cast<int>(rng() % 19) - 9);
        const bool continuous = mixed && j == n - 1;
        p.cols.push_back({continuous ? 0u : CLP::VAR_INTEGER, cost, static_cast<double>(lo[j]), static_cast<double>(up[j])});
    }
    // Rows of integral data around the point at: each holds there with a slack of 0 to 2.
    const int m = 2 + static_cast<int>(rng() % 3);
    std::vector<std::vector<long long>> rowA;
    std::vector<long long> rowSide;
    std::vector<bool> rowLe;
    for (int i = 0; i < m; ++i) {
        testmip::Row r;
        std::vector<long long> a(n, 0);
        long long act = 0;
        for (int j = 0; j < n; ++j) {
            const long long v = static_cast<long long>(rng() % 19) - 9;
            if (v == 0) continue;
            a[j] = v;
            act += v * at[j];
            r.col.push_back(j);
            r.val.push_back(static_cast<double>(v));
        }
        if (r.col.empty()) continue;
        const bool le = rng() % 2 == 0;
        const long long side = le ? act + static_cast<long long>(rng() % 3) : act - static_cast<long long>(rng() % 3);
        if (le) r.rhs = static_cast<double>(side);
        else r.lhs = static_cast<double>(side);
        p.rows.push_back(r);
        rowA.push_back(a);
        rowSide.push_back(side);
        rowLe.push_back(le);
    }
    // Every integer point of the box (the continuous column at its lower bound while it is
    // walked), held against the rows in integers; with a continuous column y, each row bounds y
    // at a rational value, taken in long double.
    const int ni = mixed ? n - 1 : n;
    std::vector<long long> x(lo);
    bool any = false;
    auto note = [&](std::vector<long double> pt) {
        long double v = 0.0L;
        for (int j = 0; j < n; ++j) v += static_cast<long double>(p.cols[j].cost) * pt[j];
        if (!any || v > g.optimum) g.optimum = static_cast<double>(v);
        any = true;
        g.points.push_back(std::move(pt));
    };
    for (;;) {
        long double yLo = static_cast<long double>(lo[n - 1]), yUp = static_cast<long double>(up[n - 1]);
        bool ok = true;
        for (size_t i = 0; i < rowA.size() && ok; ++i) {
            long long act = 0;
            for (int j = 0; j < ni; ++j) act += rowA[i][j] * x[j];
            const long long ay = mixed ? rowA[i][n - 1] : 0;
            if (ay == 0) {
                ok = rowLe[i] ? act <= rowSide[i] : act >= rowSide[i];
                continue;
            }
            // ay y <= side - act (or >=).
            const long double bound = static_cast<long double>(rowSide[i] - act) / static_cast<long double>(ay);
            if (rowLe[i] == (ay > 0)) yUp = std::min(yUp, bound);
            else yLo = std::max(yLo, bound);
        }
        if (ok && mixed && yLo <= yUp) {
            std::vector<long double> pt(x.begin(), x.end());
            pt[n - 1] = yLo;
            note(pt);
            pt[n - 1] = yUp;
            note(pt);
        } else if (ok && !mixed) {
            note(std::vector<long double>(x.begin(), x.end()));
        }
        int j = 0;
        while (j < ni && x[j] == up[j]) {
            x[j] = lo[j];
            ++j;
        }
        if (j == ni) break;
        ++x[j];
    }
    return g;
}

// A cut family: the cut types it makes, each kept at its defaults while every other built-in type
// is switched off.
struct Family {
    const char* name;
    std::vector<int> types;
    bool makes(int t) const { return std::find(types.begin(), types.end(), t) != types.end(); }
};

// Holds every row of the family against the integer points within the node's box (the problem's
// box for a global cut), the activity summed in long double from the row as stored in doubles.
class ExactPointObserver : public CMIP::CCutObserver {
public:
    ExactPointObserver(const GigaProblem& g, const Family& f) : m_rG(g), m_rFamily(f) {}

    void cutAdded(const CMIP& mip, int row) override {
        if (!m_rFamily.makes(mip.rowCutType(row))) return;
        const int n = static_cast<int>(m_rG.p.cols.size());
        std::vector<double> a(n, 0.0), lo(n), up(n);
        std::vector<bool> integral(n, false);
        for (int e = mip.m_piRowFirst[row]; e >= 0; e = mip.m_piRowNext[e]) {
            const int j = mip.m_piEntryCol[e];
            a[mip.m_piVarHd[j] - testmip::COL_HD_BASE] +=
                std::ldexp(mip.m_pdEntryVal[e], -(mip.m_pcRowScale[row] + mip.m_pcColScale[j]));
        }
        for (int j = 0; j < mip.m_iColNum; ++j) {
            const int col = mip.m_piVarHd[j] - testmip::COL_HD_BASE;
            lo[col] = std::ldexp(mip.loBoundOf(j), mip.m_pcColScale[j]);
            up[col] = std::ldexp(mip.upBoundOf(j), mip.m_pcColScale[j]);
            integral[col] = (mip.m_puVarType[j] & CLP::VAR_INTEGER) != 0;
        }
        const double lhs = mip.getLHS(row), rhs = mip.getRHS(row);
        const bool local = (mip.m_puCtrType[row] & CMIP::CTR_LOCAL) != 0;
        long double worst = 0.0L;
        const std::vector<long double>* worstAt = nullptr;
        for (const std::vector<long double>& x : m_rG.points) {
            // A continuous column that the classification made an implied integer (some optimum
            // has it integral) counts as integer: points where it is fractional may be cut off.
            bool inBox = true;
            for (int j = 0; j < n && inBox; ++j) {
                if (integral[j] && x[j] != std::floor(x[j])) inBox = false;
                if (local && (x[j] < lo[j] || x[j] > up[j])) inBox = false;
            }
            if (!inBox) continue;
            long double act = 0.0L;
            for (int j = 0; j < n; ++j) act += static_cast<long double>(a[j]) * x[j];
            const long double excess = std::max(rhs < INF ? act - rhs : 0.0L, lhs > -INF ? lhs - act : 0.0L);
            if (excess > worst) {
                worst = excess;
                worstAt = &x;
            }
        }
        std::lock_guard<std::mutex> lock(m_guard);
        ++m_iChecked;
        if (worst <= EXACT_TOL) return;
        std::ostringstream out;
        out.precision(17);
        out << (local ? "local" : "global") << " cut at node " << mip.m_iCurNode << ": " << lhs << " <=";
        for (int j = 0; j < n; ++j)
            if (a[j] != 0.0) out << ' ' << a[j] << " x" << j;
        out << " <= " << rhs << " excludes";
        for (int j = 0; j < n; ++j) out << " x" << j << " = " << static_cast<double>((*worstAt)[j]);
        out << " by " << static_cast<double>(worst);
        m_vFailures.push_back(out.str());
    }
    std::vector<std::string> failures() const {
        std::lock_guard<std::mutex> lock(m_guard);
        return m_vFailures;
    }
    int checked() const {
        std::lock_guard<std::mutex> lock(m_guard);
        return m_iChecked;
    }

private:
    const GigaProblem& m_rG;
    const Family& m_rFamily;
    mutable std::mutex m_guard;
    std::vector<std::string> m_vFailures;
    int m_iChecked = 0;
};

// The search with the family alone (cuts on) or with no cut at all: whether it proved an
// optimum, and which.
struct Solved {
    bool optimal = false;
    double value = 0.0;
};

Solved solve(const GigaProblem& g, const Family& f, bool cuts, CMIP::CCutObserver* obs) {
    CMIP mip;
    mip.beSilent(true);
    mip.preprocOff();
    mip.m_pCutObserver = obs;
    for (int k = 0; k < CMIP::BUILTIN_CUT_TYPE_NUM; ++k)
        if (!f.makes(k)) mip.m_sCutProp[k].m_iNodes = mip.m_sCutProp[k].m_iHeight = -1;
    if (!cuts) mip.m_uGenFlags &= CLP::GEN_COLUMNS;
    testmip::build(g.p, mip);
    // The rows are classified as preprocessing would leave them (integral rows, mixed rows), which
    // the separators read, while every column keeps its place.
    mip.classify(false);
    mip.closeMatrix();
    mip.setThreadNum(1);
    mip.optimize(cutsweep::SEARCH_SECONDS, 0.0, nullptr);
    mip.m_pCutObserver = nullptr;
    Solved s;
    s.optimal = mip.isSolutionOptimal();
    if (s.optimal) s.value = mip.getObjVal();
    return s;
}

// ZORVA_GIGA_CUT_MIPS sets the number of problems per family.
TEST(CutRounding, CutsOverColumnsNearAGigaKeepEveryIntegerPointExactly) {
    const int count = testenv::count("ZORVA_GIGA_CUT_MIPS", 60);
    struct Setting {
        Family family;
        bool mixed; // problems with two binaries and a continuous column
        const char* key; // of the recorded counts
    };
    const Setting settings[] = {
        {{"Gomory", {CMIP::CUT_GOMORY_SPARSE, CMIP::CUT_GOMORY_DENSE}}, false, "Gomory"},
        {{"Gomory over mixed rows", {CMIP::CUT_GOMORY_SPARSE, CMIP::CUT_GOMORY_DENSE}}, true, "GomoryMixed"},
        {{"mixed-integer rounding", {CMIP::CUT_MIR, CMIP::CUT_MIXED_KNAPSACK}}, true, "Mir"},
    };
    for (const Setting& st : settings) {
        const Family& f = st.family;
        SCOPED_TRACE(f.name);
        int checked = 0, feasible = 0, compared = 0;
        for (int seed = 1; seed <= count; ++seed) {
            std::mt19937 rng(static_cast<unsigned int>(seed));
            const GigaProblem g = gigaOffsetProblem(rng, st.mixed);
            if (g.points.empty()) continue;
            ++feasible;
            ExactPointObserver obs(g, f);
            const Solved withCuts = solve(g, f, true, &obs);
            checked += obs.checked();
            const std::vector<std::string> fails = obs.failures();
            ASSERT_TRUE(fails.empty()) << "problem " << seed << ": " << fails.size()
                                       << " cuts exclude feasible points, the first: " << fails[0] << '\n'
                                       << cutharness::describe(g.p);
            const double tol = VALUE_TOL * std::fabs(g.optimum);
            const Solved without = solve(g, f, false, nullptr);
            if (!without.optimal || std::fabs(without.value - g.optimum) > tol) continue;
            ++compared;
            ASSERT_TRUE(withCuts.optimal) << "problem " << seed << '\n' << cutharness::describe(g.p);
            EXPECT_NEAR(withCuts.value, g.optimum, tol) << "problem " << seed;
        }
        EXPECT_GT(feasible, count / 2);
        EXPECT_GT(compared, feasible / 2);
        EXPECT_GT(checked, 0);
        ::testing::Test::RecordProperty(std::string("checkedCuts") + st.key, checked);
        ::testing::Test::RecordProperty(std::string("comparedProblems") + st.key, compared);
    }
}

} // namespace
