// Parity cuts: the cuts of single rows at LP points worked out by hand (an equation whose bound
// combination is the cut, the same row as an inequality, a row whose slacks leave no room, a
// general integer moved to its nearer bound, fixed columns at the root and at a node, a row of
// fixed columns only), each held against every integer point of the row's box; the choice of the
// bound combination; and the separator over the parity list (its slack limit, its cut count).
// Random MIPs rich in parity rows searched with this family alone are in
// test_cut_family_sweep.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "cutFamilySweep.h"
#include "cutHarness.h"
#include "envCount.h"
#include "mipBuild.h"
#include "workViews.h"

namespace {

using testmip::Problem;
using testmip::Row;

constexpr double INF = CLP::INF;
constexpr unsigned int INT = CLP::VAR_INTEGER;
constexpr double TOL = 1e-9;
// Least violation handed to parityCut in the worked cases.
constexpr double MIN_VIOL = 0.02;

// A column of the worked problems: integer on [lo, up], pinned at value by a row of its own.
struct PinnedCol {
    double lo, up, value;
};

// The problem of the columns with one row per column that pins it at its value (so the LP point
// is known), and the rows `extra` before those. A problem that is classified pins each column
// through a fixed continuous column instead, x_j - 2 z_j = 0 with z_j = value / 2: the
// classification rounds the sides of integer rows, and would make z_j integer with a coefficient
// that divides the others.
Problem pinnedProblem(const std::vector<PinnedCol>& cols, const std::vector<Row>& extra = {},
                      bool classified = false) {
    Problem p;
    p.maximize = true;
    p.rowGen = true;
    p.rows = extra;
    const int n = static_cast<int>(cols.size());
    for (int j = 0; j < n; ++j) {
        p.cols.push_back({INT, 0.0, cols[j].lo, cols[j].up});
        if (!classified) p.rows.push_back({cols[j].value, cols[j].value, {j}, {1.0}});
    }
    if (!classified) return p;
    for (int j = 0; j < n; ++j) {
        const double half = cols[j].value / 2;
        p.cols.push_back({0u, 0.0, half, half});
        p.rows.push_back({0.0, 0.0, {j, n + j}, {1.0, -2.0}});
    }
    return p;
}

// Solves the LP at the root (or at node 1) and checks that it stands at the pinned point.
void solvePinned(CMIP& mip, const std::vector<PinnedCol>& cols, bool node) {
    ASSERT_EQ(mip.solveLP(false), 0);
    mip.m_iCurNode = node ? 1 : 0;
    mip.m_iRoundFirstRow = mip.m_iRowNum;
    mip.clearRoundCuts();
    for (size_t j = 0; j < cols.size(); ++j) ASSERT_NEAR(mip.getVarValue(static_cast<int>(j)), cols[j].value, TOL);
}

// Sets the column map of parityCut (the first m_iColNum ints of m_pdNorm) to -1.
int* clearedMap(CMIP& mip) {
    int* map = zorva::WorkView(mip.m_pdNorm, mip.m_iMaxColNum).ints();
    for (int j = 0; j < mip.m_iColNum; ++j) map[j] = -1;
    return map;
}

// The first violation of the cut sum cut[j] x_j <= rhs at an integer point of the box that
// satisfies the row a x <= b (= b for an equation), empty when there is none.
std::string cutFault(const std::vector<PinnedCol>& box, const std::vector<double>& a, double b, bool equation,
                     const std::map<int, double>& cut, double rhs) {
    const int n = static_cast<int>(box.size());
    std::vector<double> x(n);
    for (int j = 0; j < n; ++j) x[j] = box[j].lo;
    for (;;) {
        double act = 0.0, cutAct = 0.0;
        for (int j = 0; j < n; ++j) act += a[j] * x[j];
        for (const auto& e : cut) cutAct += e.second * x[e.first];
        const bool holds = equation ? std::fabs(act - b) < TOL : act <= b + TOL;
        if (holds && cutAct > rhs + TOL) {
            std::string s = "cut violated at";
            for (double v : x) s += " " + std::to_string(v);
            return s;
        }
        int j = 0;
        for (; j < n && x[j] >= box[j].up; ++j) x[j] = box[j].lo;
        if (j == n) return "";
        x[j] += 1.0;
    }
}

// ---------------------------------------------------------------------------------------
// Rows at known points
// ---------------------------------------------------------------------------------------

TEST(ParityCut, WorkedRows) {
    const unsigned int UNIT = CMIP::CTR_UNIT_COEFF | CMIP::CTR_INT_DATA | CMIP::CTR_ALL_INT;
    const unsigned int INTEGRAL = CMIP::CTR_INT_DATA | CMIP::CTR_ALL_INT;
    const PinnedCol fixedOne{1, 1, 1};
    struct Case {
        const char* what;
        std::vector<PinnedCol> cols;
        std::vector<double> a; // by column
        double b;
        bool equation;
        bool node;                 // separated at a node (bounds of general integers are local)
        std::map<int, double> cut; // empty: no cut
        double rhs;
        unsigned int type;
    };
    const std::vector<Case> cases = {
        // x1 + x2 + 2 x3 = 1 at (0, 0, 1/2): T is empty, the cut is the bound combination alone
        // (two negative coefficients and the side -1 make a packing row).
        {"an equation with an odd side", {{0, 1, 0}, {0, 1, 0}, {0, 1, 0.5}}, {1, 1, 2}, 1, true, false,
         {{0, -1}, {1, -1}}, -1, UNIT | CMIP::CTR_PACKING},
        // The same row as an inequality: the odd entries cancel, 2 x3 <= 0 halves to x3 <= 0.
        {"the same row as an inequality", {{0, 1, 0}, {0, 1, 0}, {0, 1, 0.5}}, {1, 1, 2}, 1, false, false,
         {{2, 1}}, 0, UNIT | CMIP::CTR_NO_COMPL},
        // Four binaries at 1/2 summing to 2: T of size 1 and of size 3 are both satisfied, and T
        // never takes the whole list (t runs 1, 3 and stops at 4 without reading further).
        {"four binaries at one half", {{0, 1, 0.5}, {0, 1, 0.5}, {0, 1, 0.5}, {0, 1, 0.5}}, {1, 1, 1, 1}, 2, true,
         false, {}, 0, 0},
        // x1 + x2 + x3 + 3 y <= 3, y in [0, 2] at 1/6, x = (1, 1, 1/2): y moves to its lower bound
        // (distance 1/6), T = {x1, x2}; the halved row x1 + x2 + y <= 2 is violated by 1/6.
        {"a general integer moved to its nearer bound", {{0, 1, 1}, {0, 1, 1}, {0, 1, 0.5}, {0, 2, 1.0 / 6}},
         {1, 1, 1, 3}, 3, false, false, {{0, 1}, {1, 1}, {3, 1}}, 2,
         INTEGRAL | CMIP::CTR_PARITY | CMIP::CTR_MIXED_BIN},
        // At a node the lower bound of y belongs to the node: the cut is local.
        {"the same at a node", {{0, 1, 1}, {0, 1, 1}, {0, 1, 0.5}, {0, 2, 1.0 / 6}}, {1, 1, 1, 3}, 3, false, true,
         {{0, 1}, {1, 1}, {3, 1}}, 2, INTEGRAL | CMIP::CTR_PARITY | CMIP::CTR_MIXED_BIN | CMIP::CTR_LOCAL},
        // y at 1/2 is 1/2 from both bounds: the slacks reach one half and leave no violation.
        {"slacks of one half", {{0, 1, 1}, {0, 1, 0.5}, {0, 1, 0}, {0, 2, 0.5}}, {1, 1, 1, 3}, 3, false, false, {},
         0, 0},
        // x1 + x2 + 2 x3 + 3 y = 4 with y fixed at 1: y leaves for the side, which becomes 1, and the
        // equation gives the bound combination as in the first case.
        {"a fixed odd column at the root", {{0, 1, 0}, {0, 1, 0}, {0, 1, 0.5}, fixedOne}, {1, 1, 2, 3}, 4, true,
         false, {{0, -1}, {1, -1}}, -1, UNIT | CMIP::CTR_PACKING},
        // At a node the fixing is the node's: no bound combination alone, the halved row x3 <= 0
        // instead, and local.
        {"a fixed odd column at a node", {{0, 1, 0}, {0, 1, 0}, {0, 1, 0.5}, fixedOne}, {1, 1, 2, 3}, 4, true,
         true, {{2, 1}}, 0, UNIT | CMIP::CTR_NO_COMPL | CMIP::CTR_LOCAL},
        // 2 x1 + 2 x2 + 2 x3 <= 3 at one half each: an odd side and no odd column, the even row
        // divided by 2 and rounded: x1 + x2 + x3 <= 1, violated by 1/2.
        {"an even row with an odd side", {{0, 1, 0.5}, {0, 1, 0.5}, {0, 1, 0.5}}, {2, 2, 2}, 3, false, false,
         {{0, 1}, {1, 1}, {2, 1}}, 1, INTEGRAL},
        // 3 y1 + 5 y2 <= 7 with both columns fixed at 1 (the row fails at the only point): every
        // entry leaves the row, and with no entry left there is no cut.
        {"every column fixed", {fixedOne, fixedOne}, {3, 5}, 7, false, true, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMIP mip;
        testmip::buildClosed(pinnedProblem(c.cols), mip);
        solvePinned(mip, c.cols, c.node);
        const int* map = clearedMap(mip);
        const int n = static_cast<int>(c.cols.size());
        std::vector<int> cols;
        std::vector<double> vals;
        for (int j = 0; j < n; ++j) {
            cols.push_back(j);
            vals.push_back(c.a[j]);
        }
        double rhs = c.b;
        unsigned int type = c.equation ? CMIP::CTR_EQUATION : 0u;
        const int len = mip.parityCut(MIN_VIOL, n, cols.data(), vals.data(), rhs, type);
        for (int j = 0; j < mip.m_iColNum; ++j) EXPECT_EQ(map[j], -1) << j;
        if (c.cut.empty()) {
            EXPECT_EQ(len, 0);
            EXPECT_EQ(rhs, c.b);
            continue;
        }
        ASSERT_GT(len, 0);
        std::map<int, double> cut;
        double act = 0.0;
        for (int p = 0; p < len; ++p) {
            cut[cols[p]] += vals[p];
            act += vals[p] * c.cols[cols[p]].value;
        }
        EXPECT_EQ(cut, c.cut);
        EXPECT_NEAR(rhs, c.rhs, TOL);
        EXPECT_EQ(type, c.type);
        EXPECT_GT(act, rhs + MIN_VIOL);
        EXPECT_EQ(cutFault(c.cols, c.a, c.b, c.equation, cut, rhs), "");
    }
}

// T grows two columns at a time from the largest values and is never the whole list: with four
// values and an odd T the walk tests T of size 1 and 3 and stops (the lists are exactly four long,
// so a read past them shows in the sanitizer build).
TEST(ParityCut, BoundCombinationChoice) {
    struct Case {
        const char* what;
        std::vector<double> x;
        unsigned int parity;  // 1: |T| odd, 0: even
        double v;
        int t;                // -1: none
        std::vector<int> order;
    };
    const std::vector<Case> cases = {
        {"odd T of three", {0.7, 0.9, 0.0, 0.8}, 1, 0.1, 3, {1, 3, 0, 2}},
        {"odd T of one", {0.1, 0.9, 0.0, 0.1}, 1, 0.1, 1, {1}},
        {"no odd T", {0.5, 0.5, 0.5, 0.5}, 1, 0.02, -1, {}},
        {"empty even T", {0.1, 0.2, 0.0, 0.1}, 0, 0.1, 0, {}},
        {"even T of two", {0.9, 0.0, 0.95, 0.0}, 0, 0.1, 2, {2, 0}},
        {"no even T", {0.5, 0.5, 0.5, 0.5}, 0, 0.02, -1, {}},
    };
    std::vector<PinnedCol> cols(4, PinnedCol{0, 1, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int j = 0; j < 4; ++j) cols[j].value = c.x[j];
        CMIP mip;
        testmip::buildClosed(pinnedProblem(cols), mip);
        solvePinned(mip, cols, false);
        std::vector<int> list = {0, 1, 2, 3};
        std::vector<double> work(4, 0.0);
        unsigned int type = c.parity;
        int rhs = -7;
        const int found = mip.parityIneq(type, c.v, 4, list.data(), work.data(), rhs);
        if (c.t < 0) {
            EXPECT_EQ(found, 0);
            continue;
        }
        ASSERT_EQ(found, 1);
        EXPECT_EQ(rhs, c.t - 1);
        EXPECT_EQ(type, CMIP::CTR_UNIT_COEFF | CMIP::CTR_INT_DATA | CMIP::CTR_ALL_INT);
        for (int p = 0; p < c.t; ++p) EXPECT_EQ(list[p], c.order[p]);
        for (int p = 0; p < 4; ++p) EXPECT_EQ(work[p], p < c.t ? 1.0 : -1.0) << p;
        // The combination is violated by more than v at the point.
        double act = 0.0;
        for (int p = 0; p < 4; ++p) act += work[p] * c.x[list[p]];
        EXPECT_GT(act, rhs + c.v);
    }
}

// ---------------------------------------------------------------------------------------
// The separator
// ---------------------------------------------------------------------------------------

// x1 + x2 + x3 + 2 x4 <= 2 (a parity row) at x = (h, 0, 0, 1/2), slack 1 - h:
// the cut x1 + x4 <= 1 is violated for every h above 1/2, but the separator takes the row only
// while its slack is at most 0.25.
TEST(ParityCuts, RowsOfTheParityListWithinTheSlackLimit) {
    struct Case {
        const char* what;
        double h;
        bool cut;
    };
    const std::vector<Case> cases = {
        {"slack 0.15", 0.85, true},
        {"slack 0.3", 0.7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<PinnedCol> cols = {{0, 1, c.h}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0.5}};
        const Row parity{-INF, 2, {0, 1, 2, 3}, {1, 1, 1, 2}};
        CMIP mip;
        testmip::buildClassified(pinnedProblem(cols, {parity}, true), mip);
        ASSERT_EQ(mip.m_iParityList, 0);
        solvePinned(mip, cols, false);
        const int rows = mip.m_iRowNum;
        const int added = mip.parityCuts();
        ASSERT_EQ(added, c.cut ? 1 : 0);
        ASSERT_EQ(mip.m_iRowNum, rows + added);
        if (!c.cut) continue;
        std::map<int, double> cut;
        const double s = std::ldexp(1.0, -mip.m_pcRowScale[rows]);
        for (int e = mip.m_piRowFirst[rows]; e >= 0; e = mip.m_piRowNext[e])
            cut[mip.m_piEntryCol[e]] += mip.m_pdEntryVal[e] * s;
        EXPECT_EQ(cut, (std::map<int, double>{{0, 1}, {3, 1}}));
        EXPECT_NEAR(mip.m_pdCtrSide[2 * rows + 1] * s, 1.0, TOL);
        // The same point again: the round has the cut already.
        EXPECT_EQ(mip.parityCuts(), 0);
    }
}

// Three parity rows over disjoint columns, each with a violated cut: with m_iMaxCuts = 1 the
// separator stops after the count passed it, at two cuts; with 5 it takes all three.
TEST(ParityCuts, CountStopsOneBeyondTheLimit) {
    std::vector<PinnedCol> cols;
    std::vector<Row> rows;
    for (int g = 0; g < 3; ++g) {
        const int b = 4 * g;
        cols.insert(cols.end(), {{0, 1, 0.85}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0.5}});
        rows.push_back({-INF, 2, {b, b + 1, b + 2, b + 3}, {1, 1, 1, 2}});
    }
    for (const int maxCuts : {1, 5}) {
        SCOPED_TRACE(maxCuts);
        CMIP mip;
        testmip::buildClassified(pinnedProblem(cols, rows, true), mip);
        solvePinned(mip, cols, false);
        mip.m_sCutProp[CMIP::CUT_PARITY].m_iMaxCuts = maxCuts;
        EXPECT_EQ(mip.parityCuts(), std::min(maxCuts + 1, 3));
    }
}

} // namespace
