// Mixed-integer rounding and mixing cuts: cuts of rows at LP points worked out by hand (a row alone,
// a row mixed with a second one that eliminates a continuous column, rows that may not take part),
// the bound that a cut over one integer column becomes, cuts whose coefficients spread too widely,
// the shortening of long cuts, the worked problems searched with this family alone, and small
// MIPLIB problems solved to their known optima with it. Random MIPs searched with the family alone
// are in test_cut_family_sweep.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cutFamilySweep.h"
#include "cutHarness.h"
#include "envCount.h"
#include "mipBuild.h"
#include "mipCheck.h"
#include "mipThreads.h"
#include "mpsData.h"
#include "mpsMarkers.h"
#include "mpsMipBuild.h"
#include "separatorCall.h"
#include "workViews.h"
#include "workedSearch.h"

namespace {

using sepcall::atRoot;
using sepcall::lpColumn;
using cutharness::CutEnumerator;
using testmip::Problem;
using testmip::Row;

constexpr double INF = CLP::INF;
constexpr unsigned int INT = CLP::VAR_INTEGER;
constexpr double TOL = 1e-9;
constexpr long long SEARCH_SECONDS = 1000;
// Scaling method of a problem object that leaves the LP unscaled.
constexpr int NO_SCALING = 2;

// Row i of the LP as problem column -> coefficient in the problem's units, scaled so that its
// largest coefficient has magnitude 1, with its right side scaled alike.
std::map<int, double> normalisedRow(const CMIP& mip, int i, double& rhs) {
    std::map<int, double> r;
    double big = 0.0;
    for (int e = mip.m_piRowFirst[i]; e >= 0; e = mip.m_piRowNext[e]) {
        const int j = mip.m_piEntryCol[e];
        const double v = std::ldexp(mip.m_pdEntryVal[e], -(mip.m_pcRowScale[i] + mip.m_pcColScale[j]));
        r[mip.m_piVarHd[j] - testmip::COL_HD_BASE] += v;
        big = std::fmax(big, std::fabs(v));
    }
    for (auto& kv : r) kv.second /= big;
    rhs = std::ldexp(mip.m_pdCtrSide[2 * i + 1], -mip.m_pcRowScale[i]) / big;
    return r;
}

// The column map reads -1 and the row marks read 0 between aggregations.
void expectWorkArraysClean(const CMIP& mip) {
    const int n = mip.m_iColNum;
    const int* map = zorva::WorkView(mip.m_pdNorm, mip.m_iMaxColNum).ints();
    for (int j = 0; j < n; ++j) EXPECT_EQ(map[j], -1) << "column map of " << j;
    const int* marks = zorva::WorkView(mip.m_pdAuxBuf, mip.m_iAuxBufLen).ints() + 2 * n;
    for (int i = 0; i < mip.m_iRoundFirstRow; ++i) EXPECT_EQ(marks[i], 0) << "mark of row " << i;
}

// max 2 x1 + x2 - 2 s with 2 x1 + 2 x2 - s <= 3, x1 binary, x2 integer in [0, 3], s in [0, 10.5]: the
// LP point is (1, 1/2, 0), and the rounding of the row by 2 gives x1 + x2 - s <= 1. The continuous
// columns of these problems have fractional bounds, so that the classification keeps them continuous.
Problem singleRow() {
    Problem p;
    p.maximize = true;
    p.rowGen = true;
    p.cols = {{INT, 2, 0, 1}, {INT, 1, 0, 3}, {0u, -2, 0, 10.5}};
    p.rows = {{-INF, 3, {0, 1, 2}, {2, 2, -1}}};
    return p;
}

// max 2 x1 + x2 - w with x1 + x2 - y <= 0 and y + w <= 1.5, x1, x2 integer in [0, 3], y and w in
// [0, 10.5]: the LP point is x1 = y = 1.5. The first row alone has the side 0 in any measure; mixed
// with the second, which eliminates the basic y, it is x1 + x2 + w <= 1.5 and gives x1 + x2 <= 1.
Problem twoRows() {
    Problem p;
    p.maximize = true;
    p.rowGen = true;
    p.cols = {{INT, 2, 0, 3}, {INT, 1, 0, 3}, {0u, 0, 0, 10.5}, {0u, -1, 0, 10.5}};
    p.rows = {{-INF, 0, {0, 1, 2}, {1, 1, -1}}, {-INF, 1.5, {2, 3}, {1, 1}}};
    return p;
}

TEST(MixedIntRounding, RowsAtKnownPoints) {
    struct Case {
        const char* what;
        Problem p;
        int roundedRow;             // row flagged as a rounded cut (-1: none)
        bool limitsReached;         // both families have made their most cuts of a round
        std::map<int, double> cut;  // normalised; empty: no cut
        double rhs;
    };
    const std::vector<Case> cases = {
        {"one row", singleRow(), -1, false, {{0, 1}, {1, 1}, {2, -1}}, 1},
        {"a rounded row is no source", singleRow(), 0, false, {}, 0},
        {"no cut beyond the count limits", singleRow(), -1, true, {}, 0},
        {"mixed with a second row", twoRows(), -1, false, {{0, 1}, {1, 1}}, 1},
        {"a rounded row is not mixed in", twoRows(), 1, false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMIP mip;
        testmip::buildClassified(c.p, mip);
        if (c.roundedRow >= 0) mip.m_puCtrType[c.roundedRow] |= CMIP::CTR_ROUNDED;
        if (c.limitsReached) mip.m_sCutProp[CMIP::CUT_MIR].m_iMaxCuts = mip.m_sCutProp[CMIP::CUT_MIXED_KNAPSACK].m_iMaxCuts = 0;
        atRoot(mip);
        const int rows = mip.m_iRowNum;
        int mir = -1, mk = -1;
        mip.mixedIntCuts(mir, mk);
        EXPECT_EQ(mk, 0);
        ASSERT_EQ(mir, c.cut.empty() ? 0 : 1);
        ASSERT_EQ(mip.m_iRowNum, rows + mir);
        expectWorkArraysClean(mip);
        if (c.cut.empty()) continue;
        double rhs = 0.0;
        EXPECT_EQ(mip.rowCutType(rows), CMIP::CUT_MIR);
        const std::map<int, double> cut = normalisedRow(mip, rows, rhs);
        ASSERT_EQ(cut.size(), c.cut.size());
        for (const auto& kv : c.cut) EXPECT_NEAR(cut.at(kv.first), kv.second, TOL) << "column " << kv.first;
        EXPECT_NEAR(rhs, c.rhs, TOL);
        EXPECT_EQ(mip.m_puCtrType[rows] & CMIP::CTR_LOCAL, 0u);
        // The same point again: the round already has the cut.
        mip.mixedIntCuts(mir, mk);
        EXPECT_EQ(mir, 0);
        expectWorkArraysClean(mip);
    }
}

// max z - 5 x with the variable bound y <= 5.5 x (x binary, y in [0, 5.5]), z - y <= 0.3 and
// z + 0.5 w <= 3.2 (z integer in [0, 10], w in [0, 1.5]): the LP point has z = 3.2, y = 2.9 (basic)
// and x = 2.9 / 5.5. The variable bound enters the row z - y <= 0.3 for y, giving z - 5.5 x <= 0.3,
// whose rounding (x measured from 1) is z - 5 x <= 0.
Problem variableBound() {
    Problem p;
    p.maximize = true;
    p.rowGen = true;
    p.cols = {{INT, -5, 0, 1}, {0u, 0, 0, 5.5}, {INT, 1, 0, 10}, {0u, -1, 0, 1.5}};
    p.rows = {{-INF, 0, {1, 0}, {1, -5.5}}, {-INF, 0.3, {2, 1}, {1, -1}}, {-INF, 3.2, {2, 3}, {1, 0.5}}};
    return p;
}

TEST(MixedIntRounding, VariableBoundEntersTheRow) {
    const Problem p = variableBound();
    CMIP mip;
    testmip::buildClassified(p, mip);
    atRoot(mip);
    const int x = lpColumn(mip, 0), y = lpColumn(mip, 1), z = lpColumn(mip, 2);
    ASSERT_NEAR(mip.getVarValue(z), 3.2, 1e-7);
    ASSERT_NEAR(mip.getVarValue(y), 2.9, 1e-7);
    ASSERT_GE(mip.m_piColState[y], CLP::SHIFT);
    ASSERT_TRUE(mip.m_puCtrType[0] & CMIP::CTR_VAR_BOUND);
    int len = 0;
    unsigned int type = 0;
    double rhs = 0.0;
    // Row 1 at its right side, MIR cuts only, with the column map and the row marks clear as
    // mixedIntCuts leaves them for each row.
    const int n = mip.m_iColNum;
    std::fill_n(zorva::WorkView(mip.m_pdNorm, mip.m_iMaxColNum).ints(), n, -1);
    std::fill_n(zorva::WorkView(mip.m_pdAuxBuf, mip.m_iAuxBufLen).ints() + 2 * n, mip.m_iRoundFirstRow, 0);
    ASSERT_EQ(mip.mixedIntCut(1, true, mip.m_iRoundFirstRow, 1, len, type, rhs), 1);
    expectWorkArraysClean(mip);
    std::map<int, double> cut;
    const int* cols = zorva::WorkView(mip.m_pdColWork, mip.m_iMaxColNum).ints();
    for (int e = 0; e < len; ++e)
        cut[cols[e]] = std::ldexp(mip.m_pdUd[e], -mip.m_pcColScale[cols[e]]);
    EXPECT_EQ(cut, (std::map<int, double>{{x, -5}, {z, 1}}));
    EXPECT_NEAR(rhs, 0, TOL);
    EXPECT_EQ(type & CMIP::CTR_LOCAL, 0u);
}

// In builds with ZORVA_CHECKS the aggregation of a source row holds every range it keeps data in
// (the column map, the row marks, the list of rows and its multipliers, the member lists of
// aggregated items) and the rounding holds its divisor candidates: a range held elsewhere while
// the row of "one row" is aggregated and rounded is reported with the holder that meets it.
TEST(MixedIntRounding, AggregationHoldsItsWorkRanges) {
#ifndef ZORVA_CHECKS
    GTEST_SKIP() << "borrows are registered in builds with ZORVA_CHECKS only";
#else
    struct Case {
        const char* array;
        int* (*first)(CMIP& mip); // the first int of the range held elsewhere
        const char* holder;       // the routine that must report it
    };
    const std::vector<Case> cases = {
        {"m_pdNorm", [](CMIP& mip) { return zorva::WorkView(mip.m_pdNorm, mip.m_iMaxColNum).ints(); },
         "CMIP::mixedIntCut"},
        {"m_pdAuxBuf",
         [](CMIP& mip) { return zorva::WorkView(mip.m_pdAuxBuf, mip.m_iAuxBufLen).ints() + 2 * mip.m_iColNum; },
         "CMIP::mixedIntCut"},
        {"m_piAuxBuf", [](CMIP& mip) { return mip.m_piAuxBuf + mip.m_iColNum; }, "CMIP::mixedIntCut"},
        {"m_pdAuxRowBuf",
         [](CMIP& mip) {
             return zorva::WorkView(mip.m_pdAuxRowBuf + mip.m_iRowNum, mip.m_iAuxRowBufLen - mip.m_iRowNum).ints();
         },
         "CMIP::mixedIntCut"},
        {"m_pdLineWork", [](CMIP& mip) { return zorva::WorkView(mip.m_pdLineWork, mip.m_iMaxColNum).ints(); },
         "CMIP::mixedIntCut"},
        {"m_pdColWork", [](CMIP& mip) { return zorva::WorkView(mip.m_pdColWork, 2LL * mip.m_iMaxColNum).ints(); },
         "CMIP::mirCut"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.array);
        CMIP mip;
        testmip::buildClassified(singleRow(), mip);
        atRoot(mip);
        const int n = mip.m_iColNum;
        std::fill_n(zorva::WorkView(mip.m_pdNorm, mip.m_iMaxColNum).ints(), n, -1);
        std::fill_n(zorva::WorkView(mip.m_pdAuxBuf, mip.m_iAuxBufLen).ints() + 2 * n, mip.m_iRoundFirstRow, 0);
        const zorva::WorkBorrow held(c.array, c.first(mip), 1, "the test");
        int len = 0;
        unsigned int type = 0;
        double rhs = 0.0;
        std::string text;
        try {
            mip.mixedIntCut(0, true, mip.m_iRoundFirstRow, 1, len, type, rhs);
        } catch (CException* e) {
            text = e->m_cpMsg;
            EXPECT_NE(dynamic_cast<CDataException*>(e), nullptr) << text;
            delete e;
        }
        EXPECT_NE(text.find(c.holder), std::string::npos) << "reported: " << text;
        EXPECT_NE(text.find("the test"), std::string::npos) << "reported: " << text;
    }
#endif
}

// 3 x + y <= 4.5 at x = 1.5 (y continuous in [0, 1.5], held at 0): every divisor gives a cut over x alone,
// which is the bound x <= 1 (with divisor 1 the rounding itself reads 3 x <= 4).
TEST(MixedIntRounding, CutOverOneIntegerColumnIsABound) {
    Problem p;
    p.maximize = true;
    p.rowGen = true;
    p.cols = {{INT, 1, 0, 5}, {0u, -1, 0, 1.5}};
    p.rows = {{-INF, 4.5, {0, 1}, {3, 1}}};
    CMIP mip;
    mip.m_iScalingMethod = NO_SCALING;
    testmip::buildClassified(p, mip);
    atRoot(mip);
    const int n = mip.m_iColNum;
    const int x = lpColumn(mip, 0), y = lpColumn(mip, 1);
    ASSERT_NEAR(mip.getVarValue(x), 1.5, TOL);
    for (const double delta : {1.0, 3.0}) {
        SCOPED_TRACE(delta);
        // The aggregated row: row 0 at its right side.
        double* a = mip.m_pdAuxBuf;
        int* codes = mip.m_piAuxBuf;
        a[0] = 3;
        codes[0] = x;
        a[1] = 1;
        codes[1] = y;
        mip.m_piAuxBuf[n] = 0;
        mip.m_pdAuxRowBuf[mip.m_iRowNum] = 1.0;
        int* marks = zorva::WorkView(mip.m_pdAuxBuf, mip.m_iAuxBufLen).ints() + 2 * n;
        marks[0] = 1;
        double rhs = 4.5;
        bool local = false;
        ASSERT_GT(mip.mirPrepareForCuts(2, a, codes, rhs, local, mip.m_pdColWork), 0);
        EXPECT_NEAR(rhs, 4.5, TOL);
        double viol = 0.0;
        unsigned int type = 0;
        const int len = mip.buildDeltaMirCut(2, a, codes, 1, delta, viol, rhs, type, true);
        marks[0] = 0;
        ASSERT_EQ(len, 1);
        EXPECT_EQ(zorva::WorkView(mip.m_pdColWork, mip.m_iMaxColNum).ints()[0], x);
        EXPECT_EQ(mip.m_pdUd[0], 1.0);
        EXPECT_EQ(rhs, 1.0);
        EXPECT_NEAR(viol, 0.5, TOL);
    }
}

// The slack of an integral row may be large, so its rounded coefficient must not be lifted by the
// integrality tolerance. Row 0, 2 x - mu (x + y) <= 3, at its right side plus mu times row 1,
// x + y >= 0, at its left side give 2 x + s0 - mu s1 = 3 (x, y integer, mu = 5e-7, unscaled). Divided
// by 2 (f0 = 0.5), the slack s1 = x + y has q = -mu / 2 = -2.5e-7, within the tolerance below 0; its
// exact coefficient -mu keeps the feasible point x = 2, y = 2e6 (row 0: 4 - 1.000001 <= 3), which the
// cut x <= 1 of a coefficient rounded to 0 would cut off.
TEST(MixedIntRounding, LargeIntegralSlackKeepsItsExactCoefficient) {
    constexpr double MU = 5e-7;
    Problem p;
    p.maximize = true;
    p.rowGen = true;
    p.cols = {{INT, 1, 0, 5}, {INT, 0, 0, 3e6}};
    p.rows = {{-INF, 3, {0, 1}, {2 - MU, -MU}}, {0, INF, {0, 1}, {1, 1}}};
    CMIP mip;
    mip.m_iScalingMethod = NO_SCALING;
    testmip::buildClassified(p, mip);
    atRoot(mip);
    ASSERT_LT(MU / 2, mip.m_dIntTol);
    const int n = mip.m_iColNum;
    const int x = lpColumn(mip, 0), y = lpColumn(mip, 1);
    ASSERT_EQ(mip.m_iRowNum, 2);
    ASSERT_EQ(mip.m_puCtrType[1] & (CMIP::CTR_ALL_INT | CMIP::CTR_INT_DATA), CMIP::CTR_ALL_INT | CMIP::CTR_INT_DATA);
    // The aggregated row over x measured from its lower bound 0; the list is row 0 at its right
    // side and row 1 at its left side.
    mip.m_pdAuxBuf[0] = 2;
    mip.m_piAuxBuf[0] = ~x;
    mip.m_piAuxBuf[n] = 0;
    mip.m_piAuxBuf[n + 1] = 1;
    mip.m_pdAuxRowBuf[mip.m_iRowNum] = 1.0;
    mip.m_pdAuxRowBuf[mip.m_iRowNum + 1] = MU;
    int* marks = zorva::WorkView(mip.m_pdAuxBuf, mip.m_iAuxBufLen).ints() + 2 * n;
    marks[0] = 1;
    marks[1] = ~1;
    double rhs = 3.0, viol = 0.0;
    unsigned int type = 0;
    const int len = mip.buildDeltaMirCut(1, mip.m_pdAuxBuf, mip.m_piAuxBuf, 2, 2.0, viol, rhs, type, true);
    marks[0] = marks[1] = 0;
    ASSERT_GT(len, 0);
    const int* cols = zorva::WorkView(mip.m_pdColWork, mip.m_iMaxColNum).ints();
    double act = 0.0;
    for (int t = 0; t < len; ++t) act += mip.m_pdUd[t] * (cols[t] == x ? 2.0 : cols[t] == y ? 2e6 : 0.0);
    EXPECT_LE(act, rhs + 1e-9);
}

// 2 x - c y <= 3 with x integer in [0, 5] and y continuous in [0, 1.5] held at 0, unscaled: rounding
// by 2 gives x - c y <= 1, whose exponents span log2(c) + 1. Up to a spread of 11 the cut is made.
TEST(MixedIntRounding, CoefficientsSpreadTooWideGiveNoCut) {
    struct Case {
        double c;
        bool cut;
    };
    for (const Case& t : {Case{100, true}, Case{1000, true}, Case{5000, false}}) {
        SCOPED_TRACE(t.c);
        Problem p;
        p.maximize = true;
        p.rowGen = true;
        p.cols = {{INT, 1, 0, 5}, {0u, -1e4, 0, 1.5}};
        p.rows = {{-INF, 3, {0, 1}, {2, -t.c}}};
        CMIP mip;
        mip.m_iScalingMethod = NO_SCALING;
        testmip::buildClassified(p, mip);
        atRoot(mip);
        const int rows = mip.m_iRowNum;
        int mir = 0, mk = 0;
        mip.mixedIntCuts(mir, mk);
        ASSERT_EQ(mir, t.cut ? 1 : 0);
        expectWorkArraysClean(mip);
        if (!t.cut) continue;
        double rhs = 0.0;
        const std::map<int, double> cut = normalisedRow(mip, rows, rhs);
        EXPECT_NEAR(cut.at(0), 1.0 / t.c, TOL);
        EXPECT_NEAR(cut.at(1), -1.0, TOL);
        EXPECT_NEAR(rhs, 1.0 / t.c, TOL);
    }
}

// The cut c0 + c1 + c2 - c3 + c4 <= 10 shortened to 3 entries at the LP point c0 = -1 (its lower
// bound), c1 = 0 (its lower bound), c2 = 0 (a free column held at 0), c3 = 2 (its upper bound),
// c4 = 1.5 (inside its bounds): c1 and c3 move into the side (10 + 2), c0 stays because its lower
// bound is negative, c2 because it has none.
TEST(MixedIntRounding, ShrinkCutKeepsColumnsWithoutANonnegativeLowerBound) {
    Problem p;
    p.maximize = true;
    p.rowGen = true;
    p.cols = {{0u, -1, -1, 2}, {0u, -1, 0, 3}, {0u, 0, -CLP::VAR_INF, CLP::VAR_INF}, {0u, 1, 0, 2}, {0u, 1, 0, 4}};
    p.rows = {{-INF, 1.5, {1, 4}, {1, 1}}};
    CMIP mip;
    mip.m_iScalingMethod = NO_SCALING;
    testmip::buildClosed(p, mip);
    ASSERT_EQ(mip.solveLP(false), 0);
    int idx[5];
    for (int c = 0; c < 5; ++c) idx[c] = lpColumn(mip, c);
    const double expect[5] = {-1, 0, 0, 2, 1.5};
    for (int c = 0; c < 5; ++c) ASSERT_NEAR(mip.getVarValue(idx[c]), expect[c], TOL) << c;
    double a[5] = {1, 1, 1, -1, 1};
    double rhs = 10;
    int len = 5, expSum = -7;
    bool local = false;
    mip.shrinkCut(3, len, idx, a, rhs, expSum, local);
    ASSERT_EQ(len, 3);
    EXPECT_EQ(idx[0], lpColumn(mip, 0));
    EXPECT_EQ(idx[1], lpColumn(mip, 2));
    EXPECT_EQ(idx[2], lpColumn(mip, 4));
    EXPECT_NEAR(rhs, 12, TOL);
    // Three coefficients of magnitude 1 = 0.5 x 2^1.
    EXPECT_EQ(expSum, 3);
    EXPECT_FALSE(local);
}

// Binaries x0, x1, x2 of the packing row x0 + x1 + x2 <= 1 with x0 <= y0, x1 <= y1 (y0, y1 in
// [0, 0.45]) and 3 x0 + 4 x1 + 5 x2 - y <= 3.5 (y in [0, 2.5]): max 3 x0 + 2 x1 + x2 - 5 y gives the
// LP point (0.45, 0.45, 0.07) with y = 0. In the row 3 x0 + 4 x1 + 5 x2 - y the group, ordered by decreasing max(x, 1 - x) (x2, then x0 and x1), becomes
// the items x2 + x0 + x1 (5), x0 + x1 (3 - 5) and x1 (4 - 3) at the members' positions.
Problem packingGroup() {
    Problem p;
    p.maximize = true;
    p.rowGen = true;
    p.cols = {{INT, 3, 0, 1}, {INT, 2, 0, 1}, {INT, 1, 0, 1}, {0u, 0, 0, 0.45}, {0u, 0, 0, 0.45}, {0u, -5, 0, 2.5}};
    p.rows = {{-INF, 1, {0, 1, 2}, {1, 1, 1}},
              {-INF, 0, {0, 3}, {1, -1}},
              {-INF, 0, {1, 4}, {1, -1}},
              {-INF, 3.5, {0, 1, 2, 5}, {3, 4, 5, -1}}};
    return p;
}

TEST(MixedIntRounding, PackingGroupBecomesNestedItems) {
    const Problem p = packingGroup();
    CMIP mip;
    mip.m_iScalingMethod = NO_SCALING;
    testmip::buildClassified(p, mip);
    atRoot(mip);
    const int n = mip.m_iColNum;
    int x[3];
    for (int c = 0; c < 3; ++c) {
        x[c] = lpColumn(mip, c);
        ASSERT_TRUE(mip.m_puVarType[x[c]] & CMIP::VAR_IN_PURE_PACKING) << c;
    }
    ASSERT_NEAR(mip.getVarValue(x[0]), 0.45, TOL);
    ASSERT_NEAR(mip.getVarValue(x[1]), 0.45, TOL);
    ASSERT_NEAR(mip.getVarValue(x[2]), 0.07, TOL);
    const int y = lpColumn(mip, 5);
    int* map = zorva::WorkView(mip.m_pdNorm, mip.m_iMaxColNum).ints();
    for (int j = 0; j < n; ++j) map[j] = -1;
    double* a = mip.m_pdAuxBuf;
    int* cols = mip.m_piAuxBuf;
    const int row[4] = {x[0], x[1], x[2], y};
    const double coef[4] = {3, 4, 5, -1};
    for (int t = 0; t < 4; ++t) {
        a[t] = coef[t];
        cols[t] = row[t];
        map[row[t]] = t;
    }
    bool local = false;
    EXPECT_EQ(mip.mirGetGUBs(4, a, cols, map, local), 1);
    EXPECT_FALSE(local);
    const int* lists = zorva::WorkView(mip.m_pdLineWork, mip.m_iMaxColNum).ints();
    EXPECT_EQ(lists[0], x[2]);
    EXPECT_EQ(lists[1], x[0]);
    EXPECT_EQ(lists[2], ~x[1]);
    EXPECT_EQ(cols[0], n + 1);
    EXPECT_EQ(cols[1], n + 2);
    EXPECT_EQ(cols[2], n + 0);
    EXPECT_EQ(cols[3], y);
    EXPECT_NEAR(a[0], -2, TOL);
    EXPECT_NEAR(a[1], 1, TOL);
    EXPECT_NEAR(a[2], 5, TOL);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(map[x[c]], -1) << c;
    EXPECT_EQ(map[y], 3);
    map[y] = -1;
}

// ---------------------------------------------------------------------------------------
// Searches with the family alone
// ---------------------------------------------------------------------------------------

// The two cut types of the family: mixed-integer rounding and the mixed knapsacks of its rows.
const std::vector<int> MIR_TYPES = {CMIP::CUT_MIR, CMIP::CUT_MIXED_KNAPSACK};

// The worked problems searched with the family alone: every cut holds at every feasible point and
// the optimum is that of enumeration.
TEST(MixedIntRounding, WorkedProblemsKeepEveryPointAndTheOptimum) {
    const std::vector<workedsearch::Named> problems = {
        {"one row", singleRow()},
        {"two rows", twoRows()},
        {"variable bound", variableBound()},
        {"packing group", packingGroup()}};
    workedsearch::expectWorkedProblemsSearched(problems, MIR_TYPES);
}

// ---------------------------------------------------------------------------------------
// MIPLIB problems
// ---------------------------------------------------------------------------------------


// Small MIPLIB problems solved with the family alone on 2 threads reach their known optima, and the
// family makes cuts on them.
TEST(MixedIntRounding, MiplibProblemsReachTheirOptima) {
    for (const char* name : {"p0033", "p0201"}) {
        const cutsweep::MiplibOutcome o = cutsweep::solveMiplibWithTypes(name, MIR_TYPES, 2);
        EXPECT_EQ(o.failure, "") << name;
        EXPECT_GT(o.cuts, 0) << name;
    }
}

} // namespace
