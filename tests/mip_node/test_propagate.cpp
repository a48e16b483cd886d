// Bound propagation at the nodes: hand cases of propagate, of reduced-cost fixing and of the
// propagation of one bound through short rows, each worked by hand; and random MIPs with SOS rows,
// and MIPs with a norm cone, searched with an implication table that holds on the problem's
// feasible set, with 1, 2 and 8 threads, against complete enumeration.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cutHarness.h"
#include "envCount.h"
#include "impl.h"
#include "mipBuild.h"
#include "mipCheck.h"
#include "mipEnumerate.h"
#include "mipThreads.h"
#include "randomMip.h"

namespace {

using testmip::Col;
using testmip::Problem;
using testmip::Row;

constexpr double INF = CLP::INF;
constexpr double VINF = CLP::VAR_INF;
constexpr double TOL = 1e-7;
constexpr unsigned int INT = CLP::VAR_INTEGER;
constexpr unsigned int BIN = CLP::VAR_INTEGER | CMIP::VAR_BINARY;
constexpr long long NO_TIME_LIMIT = 1000000;

// The column literal of column j at value v (1 or 0).
int literal(int j, int v) { return v ? j + 1 : -(j + 1); }

// A problem closed with preprocessing off and its LP solved, in the units it was built in (the
// cases are chosen so that scaling leaves every exponent 0).
void solvedLp(const Problem& p, CMIP& mip) {
    testmip::buildClosed(p, mip);
    ASSERT_EQ(mip.solveLP(false), CLP::STATUS_OPTIMAL);
    ASSERT_EQ(mip.m_iObjScaleExp, 0);
    for (int j = 0; j < mip.m_iColNum; ++j) ASSERT_EQ(mip.m_pcColScale[j], 0) << j;
    for (int i = 0; i < mip.m_iRowNum; ++i) ASSERT_EQ(mip.m_pcRowScale[i], 0) << i;
}

// An implication table for the binaries of mip, empty.
void emptyTable(CMIP& mip) {
    int b = 0;
    for (int j = 0; j < mip.m_iColNum; ++j) b += (mip.m_puVarType[j] & CMIP::VAR_BINARY) != 0;
    mip.m_pImpl = CImpl::create(mip.m_iColNum, b);
    ASSERT_NE(mip.m_pImpl, nullptr);
    ASSERT_TRUE(mip.m_pImpl->reset(mip.m_iColNum, b, CMIP::VAR_BINARY, mip.m_puVarType, mip.m_pdVarBd));
}

// ---------------------------------------------------------------------------------------
// Hand cases
// ---------------------------------------------------------------------------------------

struct Exclusion {
    int a, l; // column literals: a excludes l
};

struct HandCase {
    const char* name;
    Problem p;
    std::vector<Exclusion> table; // the implication table (none when empty)
    double record;                // record value, -INF: none (objective delta 0)
    int branchCol;                // the branching applied before propagation (-1: none)
    bool branchUp;
    int zeroCol;                  // a column whose upper bound an earlier branching set to 0 (-1: none)
    bool dualFixing;              // propagateByDualVars() after the LP instead of propagate()
    bool feasible;                // what propagate returns
    std::vector<std::pair<double, double>> bounds; // expected bounds per column afterwards
};

std::vector<HandCase> handCases() {
    std::vector<HandCase> cases;
    {
        // x0 <= x1 and x1 <= x2 over binaries: x0 at 1 raises x1, and through the second row x2.
        HandCase c{"chain through two rows", {}, {}, -INF, 0, true, -1, false, true, {{1, 1}, {1, 1}, {1, 1}}};
        c.p.cols = {{BIN, 1, 0, 1}, {BIN, 1, 0, 1}, {BIN, -3, 0, 1}};
        c.p.rows = {{-INF, 0, {0, 1}, {1, -1}}, {-INF, 0, {1, 2}, {1, -1}}};
        cases.push_back(c);
    }
    {
        // x0 <= x1 and x0 + x1 <= 1: x0 at 1 leaves no value of x1.
        HandCase c{"infeasible node", {}, {}, -INF, 0, true, -1, false, false, {}};
        c.p.cols = {{BIN, 1, 0, 1}, {BIN, 1, 0, 1}};
        c.p.rows = {{-INF, 0, {0, 1}, {1, -1}}, {-INF, 1, {0, 1}, {1, 1}}};
        cases.push_back(c);
    }
    {
        // The table: x0 at 1 excludes x2 at 0 (x2 in no row); branching x0 up raises x2, and the
        // row x0 + x1 <= 1.5 puts x1 at 0.
        HandCase c{"table applied to the branching column", {}, {{literal(0, 1), literal(2, 0)}}, -INF, 0, true, -1,
                   false, true, {{1, 1}, {0, 0}, {1, 1}}};
        c.p.cols = {{BIN, 1, 0, 1}, {BIN, 1, 0, 1}, {BIN, -1, 0, 1}};
        c.p.rows = {{-INF, 1.5, {0, 1}, {1, 1}}};
        cases.push_back(c);
    }
    {
        // The row x0 <= x1 raises x1 to 1 within the row propagation, and the table (x1 at 1
        // excludes x2 at 1) then puts x2, held by the row x2 <= 5 only, at 0.
        HandCase c{"table applied to a column the rows fix", {}, {{literal(1, 1), literal(2, 1)}}, -INF, 0, true, -1,
                   false, true, {{1, 1}, {1, 1}, {0, 0}}};
        c.p.cols = {{BIN, 1, 0, 1}, {BIN, -1, 0, 1}, {BIN, 1, 0, 1}};
        c.p.rows = {{-INF, 0, {0, 1}, {1, -1}}, {-INF, 5, {2}, {1}}};
        cases.push_back(c);
    }
    {
        // The table makes x0 at 1 imply x1 at 1, an earlier branching has put x1 at 0: the
        // crossing bounds of x1 make the child infeasible.
        HandCase c{"table crossing a bound", {}, {{literal(0, 1), literal(1, 0)}}, -INF, 0, true, 1, false, false, {}};
        c.p.cols = {{BIN, 1, 0, 1}, {BIN, -1, 0, 1}};
        c.p.rows = {{-INF, 2, {0, 1}, {1, 1}}};
        cases.push_back(c);
    }
    {
        // y free (held at 0 with stored bounds 0) in x + y <= 3: x may exceed 3, nothing moves.
        HandCase c{"free column held at 0 bounds nothing", {}, {}, -INF, 0, true, -1, false, true,
                   {{1, 10}, {-VINF, VINF}}};
        c.p.cols = {{INT, 1, 0, 10}, {0u, 0, -VINF, VINF}};
        c.p.rows = {{-INF, 3, {0, 1}, {1, 1}}, {-INF, 12, {0}, {1}}};
        cases.push_back(c);
    }
    {
        // max y + x, x <= 2 as a row, y in [0, 10], x in [0, 4]: the LP value is 12, the record 9
        // (d = 3). y sits at 10 with reduced cost 1: the reduced costs give y >= 7. The objective
        // over the box is 14, so a = 5 and the objective gives y >= 10 - 5 = 5, weaker than 7:
        // the bound found first stays. The row puts x at most 2.
        HandCase c{"a tighter bound is never loosened", {}, {}, 9.0, -1, false, -1, false, true, {{7, 10}, {0, 2}}};
        c.p.cols = {{INT, 1, 0, 10}, {INT, 1, 0, 4}};
        c.p.rows = {{-INF, 2, {1}, {1}}, {-INF, 100, {0, 1}, {1, 1}}};
        cases.push_back(c);
        // Without a record neither the reduced costs nor the objective move y.
        c.name = "no record, no pricing";
        c.record = -INF;
        c.bounds = {{0, 10}, {0, 2}};
        cases.push_back(c);
    }
    {
        // max x + 2 y + w with x + y <= 4 and w <= 1 as rows, w without an upper bound (so the
        // objective bounds nothing): the LP value is 6, the record 5 (d = 1). The dual 1 of the
        // tight row gives it the left side 3, and with y <= 1 the row raises x to 2; y at 1 with
        // reduced cost 1 may fall by 1, its whole range.
        HandCase c{"a side the reduced costs give a one-sided row", {}, {}, 5.0, -1, false, -1, false, true,
                   {{2, 4}, {0, 1}}};
        c.p.cols = {{INT, 1, 0, 10}, {INT, 2, 0, 1}, {0u, 1, 0, VINF}};
        c.p.rows = {{-INF, 4, {0, 1}, {1, 1}}, {-INF, 1, {2}, {1}}};
        cases.push_back(c);
    }
    {
        // Reduced-cost fixing after the LP: max x - b - 2.5 c - 2 y with the row x <= 3: value 3,
        // record 0 (d = 3). b (reduced cost 1) at 1 forces c to 1 (reduced cost 2.5): 3.5 > 3
        // fixes b at 0, though b alone would not be fixed; c alone (2.5 < 3) is not fixed. y with
        // reduced cost 2 on [0, 10] may move floor(3 / 2) = 1.
        HandCase c{"reduced-cost fixing by hand", {}, {{literal(1, 1), literal(2, 0)}}, 0.0, -1, false, -1, true,
                   true, {{0, 5}, {0, 0}, {0, 1}, {0, 1}}};
        c.p.cols = {{INT, 1, 0, 5}, {BIN, -1, 0, 1}, {BIN, -2.5, 0, 1}, {INT, -2, 0, 10}};
        c.p.rows = {{-INF, 3, {0}, {1}}, {-INF, 10, {1, 2, 3}, {1, 1, 1}}};
        cases.push_back(c);
    }
    return cases;
}

TEST(NodePropagation, HandCases) {
    for (const HandCase& c : handCases()) {
        SCOPED_TRACE(c.name);
        CMIP mip;
        solvedLp(c.p, mip);
        if (::testing::Test::HasFatalFailure()) return;
        if (!c.table.empty()) {
            emptyTable(mip);
            if (::testing::Test::HasFatalFailure()) return;
            for (const Exclusion& e : c.table) mip.m_pImpl->setDep(e.a, e.l);
        }
        mip.m_dObjDelta = 0.0;
        mip.m_dRecordVal = c.record;
        mip.m_iCurNode = 5;
        mip.m_iBranchVar = c.branchCol;
        if (c.zeroCol >= 0) mip.setVarUpBound(c.zeroCol, 0.0);
        if (c.branchCol >= 0) {
            if (c.branchUp) mip.setVarLoBound(c.branchCol, 1.0);
            else mip.setVarUpBound(c.branchCol, 0.0);
        }
        if (c.dualFixing) {
            mip.propagateByDualVars();
        } else {
            ASSERT_EQ(mip.propagate(), c.feasible);
            if (!c.feasible) continue;
        }
        for (size_t j = 0; j < c.bounds.size(); ++j) {
            EXPECT_NEAR(mip.getVarLoBound(static_cast<int>(j)), c.bounds[j].first, TOL) << "column " << j;
            EXPECT_NEAR(mip.getVarUpBound(static_cast<int>(j)), c.bounds[j].second, TOL) << "column " << j;
        }
        mip.checkIntSubBits("after propagation");
        for (int i = 0; i < mip.m_iRowNum; ++i)
            EXPECT_EQ(mip.m_puCtrType[i] & (CMIP::CTR_MIN_ACT_INF | CMIP::CTR_MAX_ACT_INF), 0u) << i;
    }
}

// Without a record nothing is priced; with one, reduced-cost tightening of the working copies
// leaves the LP alone and moves the side opposite to the tight one of a row.
TEST(NodePropagation, WorkingCopiesOfTheReducedCostStep) {
    Problem p;
    // max x + 2 y with x + y <= 4 (tight at its right side, dual 2) and y <= 3 as a bound.
    p.cols = {{INT, 1, 0, 10}, {INT, 2, 0, 3}};
    p.rows = {{-INF, 4, {0, 1}, {1, 1}}};
    CMIP mip;
    solvedLp(p, mip);
    ASSERT_NEAR(mip.m_dObjVal, 7.0, TOL);
    mip.m_dObjDelta = 0.0;
    std::vector<double> bd(4), sides(2);
    auto fresh = [&]() {
        bd = {0, 10, 0, 3};
        sides = {-INF, 4};
    };
    fresh();
    mip.m_dRecordVal = -INF;
    mip.propagateByDualVars(bd.data(), sides.data());
    EXPECT_EQ(bd, (std::vector<double>{0, 10, 0, 3}));
    EXPECT_EQ(sides, (std::vector<double>{-INF, 4}));
    // d = 7 - 5 = 2: the row may lose at most 2 / 1 of activity (dual of the row: 1; y holds at 3
    // with reduced cost 1 and may fall by 2).
    fresh();
    mip.m_dRecordVal = 5.0;
    mip.propagateByDualVars(bd.data(), sides.data());
    EXPECT_NEAR(sides[0], 2.0, TOL);
    EXPECT_NEAR(sides[1], 4.0, TOL);
    EXPECT_NEAR(bd[2], 1.0, TOL);
    EXPECT_NEAR(bd[3], 3.0, TOL);
    EXPECT_NEAR(mip.getVarLoBound(1), 0.0, TOL);
    EXPECT_NEAR(mip.m_pdCtrSide[0], -INF, TOL);
}

// The propagation of a raised bound through short rows, as the objective reduction of the MIP
// preprocessing uses it.
TEST(NodePropagation, VarBoundThroughShortRows) {
    struct Case {
        const char* name;
        unsigned int yType;
        double rhs;
        int extraCols; // columns at 0 added to the row
        double yUp, xUp;
    };
    const Case cases[] = {
        {"continuous y", 0u, 3.0, 0, 1.0, 3.0},
        {"integer y rounded down", INT, 3.3, 0, 1.0, 3.3},
        {"row of five entries", 0u, 3.0, 3, 1.0, 3.0},
        {"row of six entries is not used", 0u, 3.0, 4, 10.0, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Problem p;
        p.cols = {{INT, 1, 0, 10}, {c.yType, 2, 0, 10}};
        Row r{-INF, c.rhs, {0, 1}, {1, 1}};
        for (int t = 0; t < c.extraCols; ++t) {
            p.cols.push_back({INT, 0, 0, 0});
            r.col.push_back(2 + t);
            r.val.push_back(1);
        }
        p.rows = {r};
        CMIP mip;
        mip.preprocOff();
        mip.beSilent(true);
        testmip::build(p, mip);
        mip.closeMatrix();
        mip.setVarLoBound(0, 2.0); // x's lower bound just raised
        double objLimit = 40.0;    // x and y at 10 with costs 1 and 2 (y continuous or not)
        mip.propagateVarBound(0, mip.m_pdVarBd, objLimit);
        EXPECT_NEAR(mip.getVarUpBound(1), c.yUp, TOL);
        EXPECT_NEAR(mip.getVarUpBound(0), std::floor(c.xUp + 1e-9), TOL);
        const double fall = (10.0 - c.yUp) * 2 + (10.0 - std::floor(c.xUp + 1e-9));
        EXPECT_NEAR(objLimit, 40.0 - fall, TOL);
    }
}

// ---------------------------------------------------------------------------------------
// Random MIPs with an implication table, against enumeration
// ---------------------------------------------------------------------------------------

constexpr int DEFAULT_PROPAGATION_MIPS = 60;
constexpr double VALUE_TOL = 1e-6;
constexpr double POINT_TOL = 1e-6;

// Whether some feasible point of p has column a at va and column b at vb.
using PairFeasible = std::function<bool(int a, int va, int b, int vb)>;

// An implication table for mip (built from p with preprocessing off, so columns are p's) that
// holds every exclusion between binary literals that the feasible set of p shows.
void tableFromFeasibleSet(CMIP& mip, const PairFeasible& feasible) {
    std::vector<int> bins;
    for (int j = 0; j < mip.m_iColNum; ++j)
        if (mip.m_puVarType[j] & CMIP::VAR_BINARY) bins.push_back(j);
    if (!CImpl::isBinNumAccepted(static_cast<int>(bins.size()))) return;
    emptyTable(mip);
    for (size_t s = 0; s < bins.size(); ++s)
        for (size_t t = s + 1; t < bins.size(); ++t)
            for (int va = 0; va < 2; ++va)
                for (int vb = 0; vb < 2; ++vb)
                    if (!feasible(bins[s], va, bins[t], vb)) mip.m_pImpl->setDep(literal(bins[s], va), literal(bins[t], vb));
}

struct Outcome {
    bool solution = false, optimal = false, infeasible = false;
    double value = 0.0;
    std::vector<double> x;
};

Outcome search(const Problem& p, int threads, const PairFeasible& feasible) {
    CMIP mip;
    mip.preprocOff();
    mip.beSilent(true);
    testmip::build(p, mip);
    mip.closeMatrix();
    Outcome r;
    if (!(mip.m_uState & CLP::STATE_SOLVED)) tableFromFeasibleSet(mip, feasible);
    testmip::forceThreads(mip, threads);
    mip.optimize(NO_TIME_LIMIT, 0.0, nullptr);
    r.solution = mip.isSolution();
    r.optimal = mip.isSolutionOptimal();
    r.infeasible = mip.isInfeasible();
    if (r.solution) {
        r.value = mip.getObjVal();
        if (!testmip::recordByColumn(mip, static_cast<int>(p.cols.size()), r.x)) r.x.clear();
    }
    return r;
}

// The first difference between a search and the exact answer (empty: none).
std::string mismatch(const Problem& p, bool infeasible, bool unbounded, double value, const Outcome& r) {
    std::ostringstream why;
    if (unbounded) {
        if (r.solution) why << "found " << r.value << " for an unbounded problem";
    } else if (infeasible) {
        if (r.solution) why << "found " << r.value << " for an infeasible problem";
    } else if (!r.solution || !r.optimal) {
        why << "no optimal solution, expected " << value;
    } else if (std::fabs(r.value - value) > VALUE_TOL * std::fmax(1.0, std::fabs(value))) {
        why << "value " << r.value << ", expected " << value;
    } else if (r.x.empty()) {
        why << "the record does not name every column once";
    } else if (const std::string v = testmip::violation(p, r.x, POINT_TOL); !v.empty()) {
        why << v;
    }
    return why.str();
}

TEST(NodePropagation, RandomMipsWithATableAgreeWithEnumeration) {
    const int count = testenv::count("ZORVA_PROPAGATION_MIPS", DEFAULT_PROPAGATION_MIPS);
    std::mt19937 rng(20261217u);
    testmip::Shape shape;
    shape.maxIntCols = 7;
    for (int k = 0; k < count; ++k) {
        const Problem p = testmip::randomMip(rng, shape);
        const testmip::Answer a = testmip::enumerate(p);
        const PairFeasible feasible = [&](int c0, int v0, int c1, int v1) {
            Problem q = p;
            q.cols[c0].lo = q.cols[c0].up = v0;
            q.cols[c1].lo = q.cols[c1].up = v1;
            return testmip::enumerate(q).outcome != testmip::Outcome::Infeasible;
        };
        for (int threads : {1, 2, 8}) {
            const Outcome r = search(p, threads, feasible);
            const std::string why = mismatch(p, a.outcome == testmip::Outcome::Infeasible,
                                             a.outcome == testmip::Outcome::Unbounded, a.value, r);
            ASSERT_EQ(why, "") << "problem " << k << ", " << threads << " threads\n" << testmip::describe(p);
        }
    }
}

TEST(NodePropagation, RandomMipsWithSosRowsAndATableAgreeWithEnumeration) {
    const int count = testenv::count("ZORVA_PROPAGATION_MIPS", DEFAULT_PROPAGATION_MIPS);
    std::mt19937 rng(20261218u);
    cutharness::Shape shape;
    shape.sosPercent = 60;
    for (int k = 0; k < count; ++k) {
        Problem p = cutharness::randomCutMip(rng, shape);
        p.rowGen = (k % 2) == 0;
        const cutharness::CutEnumerator en(p);
        const cutharness::CutEnumerator::Optimum opt = en.optimum();
        const PairFeasible feasible = [&](int c0, int v0, int c1, int v1) {
            cutharness::Box box = cutharness::problemBox(p);
            box.lo[c0] = box.up[c0] = v0;
            box.lo[c1] = box.up[c1] = v1;
            return !en.range(std::vector<double>(p.cols.size(), 0.0), &box).empty;
        };
        for (int threads : {1, 2, 8}) {
            const Outcome r = search(p, threads, feasible);
            const std::string why = mismatch(p, opt.infeasible, false, opt.value, r);
            ASSERT_EQ(why, "") << "problem " << k << ", " << threads << " threads\n" << cutharness::describe(p);
        }
    }
}

// The integer point of a polyhedron nearest to a point q: min t with ||x - q|| <= t as a norm cone
// (d = x - q by rows), x integer on small boxes, a few rows over x. Enumeration finds the answer;
// the search reaches it with and without preprocessing (and so its probing).
TEST(NodePropagation, NearestIntegerPointsThroughANormConeAgreeWithEnumeration) {
    const int count = testenv::count("ZORVA_PROPAGATION_MIPS", DEFAULT_PROPAGATION_MIPS) / 3 + 1;
    std::mt19937 rng(20261219u);
    std::uniform_int_distribution<int> coef(-3, 3), upper(1, 3), rows(1, 3);
    std::uniform_real_distribution<double> point(-0.5, 3.5);
    constexpr int K = 3;
    for (int k = 0; k < count; ++k) {
        std::vector<double> q(K), ub(K);
        for (int i = 0; i < K; ++i) {
            q[i] = point(rng);
            ub[i] = upper(rng);
        }
        struct Lin {
            std::vector<double> a;
            double rhs;
        };
        std::vector<Lin> lin(rows(rng));
        for (Lin& l : lin) {
            l.a.resize(K);
            for (double& v : l.a) v = coef(rng);
            l.rhs = coef(rng) + 2;
        }
        // Enumeration.
        double best = INF;
        for (int x0 = 0; x0 <= ub[0]; ++x0)
            for (int x1 = 0; x1 <= ub[1]; ++x1)
                for (int x2 = 0; x2 <= ub[2]; ++x2) {
                    const double x[K] = {double(x0), double(x1), double(x2)};
                    bool ok = true;
                    for (const Lin& l : lin) {
                        double s = 0;
                        for (int i = 0; i < K; ++i) s += l.a[i] * x[i];
                        ok = ok && s <= l.rhs + 1e-9;
                    }
                    if (!ok) continue;
                    double dist = 0;
                    for (int i = 0; i < K; ++i) dist += (x[i] - q[i]) * (x[i] - q[i]);
                    best = std::fmin(best, std::sqrt(dist));
                }
        for (int run = 0; run < 6; ++run) {
            // 1, 2 and 8 threads, each without preprocessing and with it (probing among its steps).
            const int threads = run % 3 == 0 ? 1 : run % 3 == 1 ? 2 : 8;
            const bool prep = run >= 3;
            const std::string where = "case " + std::to_string(k) + ", " + std::to_string(threads) + " threads" +
                                      (prep ? ", preprocessing on" : "");
            CMIP mip;
            if (!prep) mip.preprocOff();
            mip.beSilent(true);
            mip.setObjSense(false);
            const int m = K + static_cast<int>(lin.size());
            mip.openMatrix(m, 2 * K + 1, 2 * K + K * static_cast<int>(lin.size()), true, false, 0, 0, 0);
            for (int i = 0; i < K; ++i) mip.addVar(i, INT, 0.0, 0.0, ub[i]);
            for (int i = 0; i < K; ++i) mip.addVar(K + i, 0u, 0.0, -VINF, VINF);
            mip.addVar(2 * K, 0u, 1.0, 0.0, VINF);
            for (int i = 0; i < K; ++i) {
                const int r = mip.addCtr(i, 0u, -q[i], -q[i]);
                mip.addEntry(1.0, r, K + i);
                mip.addEntry(-1.0, r, i);
            }
            for (size_t t = 0; t < lin.size(); ++t) {
                const int r = mip.addCtr(K + static_cast<int>(t), 0u, -INF, lin[t].rhs);
                for (int i = 0; i < K; ++i)
                    if (lin[t].a[i] != 0.0) mip.addEntry(lin[t].a[i], r, i);
            }
            mip.allowNormCtrs(1, K);
            const int d[K] = {K, K + 1, K + 2};
            mip.addNormCtr(2 * K, K, d, 0.0);
            mip.closeMatrix();
            testmip::forceThreads(mip, threads);
            mip.optimize(NO_TIME_LIMIT, 0.0, nullptr);
            if (best == INF) {
                EXPECT_FALSE(mip.isSolution()) << where;
                continue;
            }
            ASSERT_TRUE(mip.isSolution()) << where;
            EXPECT_NEAR(mip.getObjVal(), best, 1e-4 * std::fmax(1.0, best)) << where;
        }
    }
}

} // namespace
