// Gomory cuts from tableau rows: cuts worked out by hand on small problems and a free column held
// at 0 (no bound to measure from or to drop it at). Random MIPs solved with the Gomory family as the
// only built-in separator are in test_cut_family_sweep.cpp.
#include <gtest/gtest.h>

#include <atomic>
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
#include "mipCheck.h"

namespace {

using cutharness::CutEnumerator;
using cutharness::CutObserver;

constexpr double INF = CLP::INF;
constexpr double VALUE_TOL = 1e-6;
constexpr double COEFF_TOL = 1e-9;

bool isGomoryType(int t) { return t == CMIP::CUT_GOMORY_SPARSE || t == CMIP::CUT_GOMORY_DENSE; }

// A cut row lhs <= a x <= rhs in the problem's units and columns, with its recorded cut type.
struct Cut {
    std::vector<double> a;
    double lhs, rhs;
    int type;
};

Cut userCut(const CMIP& mip, int row, int n) {
    Cut c{std::vector<double>(n, 0.0), mip.getLHS(row), mip.getRHS(row), mip.rowCutType(row)};
    for (int e = mip.m_piRowFirst[row]; e >= 0; e = mip.m_piRowNext[e]) {
        const int j = mip.m_piEntryCol[e];
        const int col = mip.m_piVarHd[j] - testmip::COL_HD_BASE;
        if (col >= 0 && col < n)
            c.a[col] += std::ldexp(mip.m_pdEntryVal[e], -(mip.m_pcRowScale[row] + mip.m_pcColScale[j]));
    }
    return c;
}

// The Gomory rows of a search in the problem's units, kept under a mutex (the observers that hold
// them may be called from several search threads at once).
class GomoryRows {
public:
    explicit GomoryRows(int n) : m_iN(n) {}

    void keep(const CMIP& mip, int row) {
        if (!isGomoryType(mip.rowCutType(row))) return;
        const Cut c = userCut(mip, row, m_iN);
        std::lock_guard<std::mutex> lock(m_guard);
        m_vCuts.push_back(c);
    }

    std::vector<Cut> cuts() const {
        std::lock_guard<std::mutex> lock(m_guard);
        return m_vCuts;
    }

private:
    int m_iN;
    mutable std::mutex m_guard;
    std::vector<Cut> m_vCuts;
};

// The harness observer that also keeps the Gomory rows.
class GomoryObserver : public CutObserver {
public:
    explicit GomoryObserver(const CutEnumerator& e) : CutObserver(e), m_rows(static_cast<int>(e.problem().cols.size())) {}

    void cutAdded(const CMIP& mip, int row) override {
        CutObserver::cutAdded(mip, row);
        m_rows.keep(mip, row);
    }

    std::vector<Cut> cuts() const { return m_rows.cuts(); }

private:
    GomoryRows m_rows;
};

// Switches every built-in cut type off except the two Gomory types, which keep their defaults.
void gomoryOnly(CMIP& mip) {
    for (int k = 0; k < CMIP::BUILTIN_CUT_TYPE_NUM; ++k) {
        if (isGomoryType(k)) continue;
        mip.m_sCutProp[k].m_iNodes = mip.m_sCutProp[k].m_iHeight = -1;
    }
}

cutsweep::Solved solve(const testmip::Problem& p, int threads, bool prep, CutObserver* obs) {
    CMIP mip;
    mip.beSilent(true);
    if (!prep) mip.preprocOff();
    mip.m_pCutObserver = obs;
    gomoryOnly(mip);
    testmip::build(p, mip);
    mip.closeMatrix();
    mip.m_iNumberOfCores = threads;
    mip.setThreadNum(threads);
    mip.optimize(cutsweep::SEARCH_SECONDS, 0.0, nullptr);
    cutsweep::Solved s;
    s.solution = mip.isSolution();
    s.infeasible = mip.isInfeasible();
    s.optimal = mip.isSolutionOptimal();
    if (s.solution) {
        s.value = mip.getObjVal();
        if (!testmip::recordByColumn(mip, static_cast<int>(p.cols.size()), s.x)) s.x.clear();
    }
    mip.m_pCutObserver = nullptr;
    return s;
}

// max x2 with 3 x1 + 2 x2 <= 6, -3 x1 + 2 x2 <= 0 over nonnegative integers: the LP optimum is
// (1, 1.5), and adding the two rows gives x2 + s1/4 + s2/4 = 1.5 with integral slacks, whose
// Gomory cut is x2 <= 1. The optimum is 1.
testmip::Problem twoRowsTriangle() {
    testmip::Problem p;
    p.maximize = true;
    p.rowGen = true;
    p.cols = {{CLP::VAR_INTEGER, 0, 0, 10}, {CLP::VAR_INTEGER, 1, 0, 10}};
    p.rows = {{-INF, 6, {0, 1}, {3, 2}}, {-INF, 0, {0, 1}, {-3, 2}}};
    return p;
}

// min x with x + 2 y = 3.3, x integer in [0, 10], y continuous in [0, 0.4] and a member of an SOS1
// row with z in [0, 1]. The LP holds y at its upper bound 0.4 with x = 2.5; measured from its lower
// bound, y takes beta to 3.3, and the row gives no cut that removes the feasible point x = 3,
// y = 0.15 (x <= 2 would leave the problem infeasible). The optimum is 3.
testmip::Problem sosColumnHeldBelowHalf() {
    testmip::Problem p;
    p.maximize = false;
    p.rowGen = true;
    p.cols = {{CLP::VAR_INTEGER, 1, 0, 10}, {0u, 0, 0, 0.4}, {0u, 0, 0, 1}};
    testmip::Row sos{-INF, 1.0, {1, 2}, {1, 1}};
    sos.sos = CMIP::CTR_SOS1;
    p.rows = {{3.3, 3.3, {0, 1}, {1, 2}}, sos};
    return p;
}

// max x1 with 50 x1 + x0 <= side over a binary x0 (no cost) and an integer x1 in [0, 10]: the LP
// value of x1 is side / 50.
testmip::Problem oneFractionalColumn(double side) {
    testmip::Problem p;
    p.maximize = true;
    p.rowGen = true;
    p.cols = {{CLP::VAR_INTEGER, 0, 0, 1}, {CLP::VAR_INTEGER, 1, 0, 10}};
    p.rows = {{-INF, side, {0, 1}, {1, 50}}};
    return p;
}

// The cut a x <= rhs (a >= side) scaled so that its largest coefficient has magnitude 1.
std::vector<double> normalised(const Cut& c, double& side) {
    double m = 0.0;
    for (double v : c.a) m = std::fmax(m, std::fabs(v));
    std::vector<double> a = c.a;
    for (double& v : a) v /= m;
    side = (c.rhs < INF ? c.rhs : c.lhs) / m;
    return a;
}

TEST(GomoryCuts, WorkedCases) {
    struct Case {
        const char* what;
        testmip::Problem p;
        double optimum;
        bool expectCut;             // the first Gomory cut is known (else none may be added)
        std::vector<double> firstA; // ... as a <= side with largest |a| = 1
        double firstSide;
    };
    const std::vector<Case> cases = {
        {"triangle: x2 <= 1", twoRowsTriangle(), 1.0, true, {0, 1}, 1.0},
        {"SOS column held at 0.4 measured from 0", sosColumnHeldBelowHalf(), 3.0, false, {}, 0.0},
        // Fractionality 0.01 is below the least violation of the sparse type (0.02): no candidate.
        {"x1 = 1.01: no candidate", oneFractionalColumn(50.5), 1.0, false, {}, 0.0},
        {"x1 = 1.03: x1 <= 1", oneFractionalColumn(51.5), 1.0, true, {0, 1}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CutEnumerator e(c.p);
        const CutEnumerator::Optimum o = e.optimum();
        ASSERT_FALSE(o.infeasible);
        EXPECT_NEAR(o.value, c.optimum, VALUE_TOL);
        for (int threads : {1, 4}) {
            GomoryObserver obs(e);
            const cutsweep::Solved s = solve(c.p, threads, false, &obs);
            EXPECT_EQ(cutsweep::mismatch(c.p, o, s), "");
            EXPECT_TRUE(obs.failures().empty()) << obs.failures()[0];
            const std::vector<Cut> cuts = obs.cuts();
            if (!c.expectCut) {
                // Neither problem leaves a Gomory cut that the LP point violates.
                EXPECT_TRUE(cuts.empty());
                continue;
            }
            ASSERT_FALSE(cuts.empty());
            EXPECT_EQ(cuts[0].lhs, -INF);
            double side = 0.0;
            const std::vector<double> a = normalised(cuts[0], side);
            ASSERT_EQ(a.size(), c.firstA.size());
            for (size_t j = 0; j < a.size(); ++j) EXPECT_NEAR(a[j], c.firstA[j], COEFF_TOL) << "column " << j;
            EXPECT_NEAR(side, c.firstSide, COEFF_TOL);
            EXPECT_EQ(cuts[0].type, CMIP::CUT_GOMORY_SPARSE);
        }
    }
}

} // namespace

namespace {

// Records the Gomory rows in the problem's units (for problems the enumerator cannot walk).
class GomoryRecorder : public CMIP::CCutObserver {
public:
    explicit GomoryRecorder(int n) : m_rows(n) {}
    void cutAdded(const CMIP& mip, int row) override { m_rows.keep(mip, row); }
    std::vector<Cut> cuts() const { return m_rows.cuts(); }

private:
    GomoryRows m_rows;
};

// A free column held at 0 keeps both stored bounds at 0 once a basis exists, but has no bound: a
// Gomory row gives it no bound to be measured from, and the shortening of a long cut does not take
// it as sitting at a bound (either would make cuts that remove the points where it is negative).
TEST(GomoryCuts, FreeColumnHasNoBoundToMeasureFrom) {
    testmip::Problem p;
    p.maximize = true;
    p.rowGen = true;
    p.cols = {{CLP::VAR_INTEGER, 1, 0, 10}, {0u, 0, -CLP::VAR_INF, CLP::VAR_INF}, {0u, 1, 0, 2}};
    p.rows = {{-INF, 1.5, {0, 2}, {1, 1}}};
    CMIP mip;
    mip.beSilent(true);
    mip.preprocOff();
    testmip::build(p, mip);
    mip.closeMatrix();
    mip.solveLP(false);
    int w = -1;
    for (int j = 0; j < mip.m_iColNum; ++j)
        if (mip.m_piVarHd[j] == testmip::COL_HD_BASE + 1) w = j;
    ASSERT_GE(w, 0);
    ASSERT_TRUE(mip.isFreeColumn(w));
    // w costs nothing and lies in no row: it is held at 0, with both stored bounds 0.
    ASSERT_LT(mip.m_piColState[w], CLP::SHIFT);
    ASSERT_EQ(mip.getVarValue(w), 0.0);
    bool fromUpper = false, local = false;
    double bound = 0.0;
    EXPECT_FALSE(mip.gomoryMeasureBound(w, fromUpper, bound, local));
    // The cut x + w + z <= 5 shortened to one entry: the columns at a bound may leave, but w, held
    // at 0 without a bound, stays.
    int idx[3] = {0, w, 2};
    for (int j = 0; j < mip.m_iColNum; ++j)
        if (mip.m_piVarHd[j] == testmip::COL_HD_BASE) idx[0] = j;
        else if (mip.m_piVarHd[j] == testmip::COL_HD_BASE + 2) idx[2] = j;
    double a[3] = {1, 1, 1};
    double rhs = 5;
    int k = 3, expSum = 0;
    mip.shrinkCut(1, k, idx, a, rhs, expSum, local);
    bool keepsW = false;
    for (int e = 0; e < k; ++e) keepsW = keepsW || idx[e] == w;
    EXPECT_TRUE(keepsW);
}

} // namespace
