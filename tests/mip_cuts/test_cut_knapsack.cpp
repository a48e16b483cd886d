// Lifted knapsack cover cuts: the lifting of covers worked by hand (a cover of one item included),
// the cuts of rows at LP points known by hand, a capacity that rests on node bounds or on a column
// without finite bounds, covers over aggregated items and over packing groups held against every
// binary point. Random MIPs searched with the knapsack family alone are in
// test_cut_family_sweep.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cutFamilySweep.h"
#include "cutHarness.h"
#include "envCount.h"
#include "mipBuild.h"
#include "mipCheck.h"
#include "misc.h"
#include "separatorCall.h"
#include "workViews.h"

namespace {

using sepcall::atRoot;
using cutharness::CutEnumerator;
using testmip::Problem;
using testmip::Row;

constexpr double INF = CLP::INF;
constexpr unsigned int BIN = CLP::VAR_INTEGER;
constexpr double TOL = 1e-9;

// n binaries with the given costs (maximised).
Problem binaries(const std::vector<double>& cost) {
    Problem p;
    p.maximize = true;
    p.rowGen = true;
    for (double c : cost) p.cols.push_back({BIN, c, 0.0, 1.0});
    return p;
}

using testmip::buildClassified;

// Row i of the LP as column -> coefficient, in the problem's units (binaries are never scaled),
// with its right side.
std::map<int, double> rowOf(const CMIP& mip, int i, double& rhs) {
    std::map<int, double> r;
    const double s = std::ldexp(1.0, -mip.m_pcRowScale[i]);
    for (int e = mip.m_piRowFirst[i]; e >= 0; e = mip.m_piRowNext[e])
        r[mip.m_piEntryCol[e]] += mip.m_pdEntryVal[e] * s;
    rhs = mip.m_pdCtrSide[2 * i + 1] * s;
    return r;
}

// ---------------------------------------------------------------------------------------
// liftCover
// ---------------------------------------------------------------------------------------

TEST(KnapsackCover, LiftCoverWorkedCases) {
    struct Case {
        const char* what;
        std::vector<double> a;
        double b;
        int cover;              // the cover is items 0..cover-1
        std::vector<int> alpha; // by item
        int rhs;
    };
    const std::vector<Case> cases = {
        {"5, 6, 7 over 14", {5, 6, 7}, 14, 3, {1, 1, 1}, 2},
        {"one item alone exceeds", {8, 3, 2}, 6, 1, {1, 0, 0}, 0},
        {"two items alone exceed", {8, 3, 7}, 6, 1, {1, 0, 1}, 0},
        {"a heavy item lifted to the right side", {3, 3, 3, 8}, 7, 3, {1, 1, 1, 2}, 2},
        {"an item that fits beside the cover", {4, 4, 1}, 7, 2, {1, 1, 0}, 1},
    };
    CMIP mip;
    testmip::buildClosed(binaries(std::vector<double>(6, 1.0)), mip);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int n = static_cast<int>(c.a.size());
        std::vector<double> a = c.a;
        std::vector<int> idx(n), alpha(n, -7);
        for (int t = 0; t < n; ++t) idx[t] = t;
        int k = c.cover;
        mip.liftCover(k, n, idx.data(), c.b, a.data(), alpha.data());
        EXPECT_EQ(k, c.rhs);
        EXPECT_EQ(alpha, c.alpha);
    }
}

// ---------------------------------------------------------------------------------------
// Cuts of rows at known LP points
// ---------------------------------------------------------------------------------------

// max x1 + x2 + x3 + x4 with 5 x1 + 6 x2 + 7 x3 + 8 x4 <= 14: the LP point (1, 1, 3/7, 0) leaves one
// fractional binary, a cover of one item beside the two at 1; lifting gives x1 + x2 + x3 + x4 <= 2.
// With -6 x4 (x4 at 0, its complement at 1) and capacity 12 the point (1, 1, 1/7, 0) gives
// x2 + x3 - x4 <= 1; with capacity 11 the LP point is integral and there is no cut.
TEST(KnapsackCover, RowsAtKnownPoints) {
    struct Case {
        const char* what;
        std::vector<double> cost;
        std::vector<double> a;
        double b;
        std::map<int, double> cut; // empty: no cut
        double rhs;
    };
    const std::vector<Case> cases = {
        {"one fractional binary beside two at 1", {1, 1, 1, 1}, {5, 6, 7, 8}, 14, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 2},
        {"a complemented binary lifted down", {1, 1, 1, -1}, {5, 6, 7, -6}, 12, {{1, 1}, {2, 1}, {3, -1}}, 1},
        {"an integral point", {1, 1, 1, 1}, {5, 6, 7, 8}, 11, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Problem p = binaries(c.cost);
        Row r{-INF, c.b, {}, {}};
        for (int j = 0; j < static_cast<int>(c.a.size()); ++j) {
            r.col.push_back(j);
            r.val.push_back(c.a[j]);
        }
        p.rows.push_back(r);
        CMIP mip;
        buildClassified(p, mip);
        ASSERT_TRUE(mip.m_puCtrType[0] & CMIP::CTR_KNAPSACK);
        atRoot(mip);
        const int rows = mip.m_iRowNum;
        const int added = mip.knapsackCuts();
        ASSERT_EQ(added, c.cut.empty() ? 0 : 1);
        ASSERT_EQ(mip.m_iRowNum, rows + added);
        if (c.cut.empty()) continue;
        double rhs = 0.0;
        EXPECT_EQ(rowOf(mip, rows, rhs), c.cut);
        EXPECT_NEAR(rhs, c.rhs, TOL);
        EXPECT_EQ(mip.m_puCtrType[rows] & CMIP::CTR_LOCAL, 0u);
        // A second pass over the same point finds the same cut, which the round already has.
        EXPECT_EQ(mip.knapsackCuts(), 0);
    }
}

// 3 x1 + 3 x2 - 6 y <= 4 with x1 = x2 and y continuous in [0, 1], a member of an SOS row with z.
// At a node where y <= 0 the capacity is 4 and the LP point (2/3, 2/3) gives x1 + x2 <= 1, which
// holds only there ((1, 1, 1) meets every row of the problem): the cut is local. At the root the
// capacity is 10 and there is no cover.
TEST(KnapsackCover, CapacityOnANodeBoundOfAContinuousColumnMakesTheCutLocal) {
    Problem p;
    p.maximize = true;
    p.rowGen = true;
    p.cols = {{BIN, 1, 0, 1}, {BIN, 1, 0, 1}, {0u, 0, 0, 1}, {0u, 0, 0, 1}};
    Row sos{-INF, 1, {2, 3}, {1, 1}};
    sos.sos = CMIP::CTR_SOS1;
    p.rows = {{-INF, 4, {0, 1, 2}, {3, 3, -6}}, {0, 0, {0, 1}, {1, -1}}, sos};
    for (const bool node : {false, true}) {
        SCOPED_TRACE(node ? "node" : "root");
        CMIP mip;
        testmip::buildClosed(p, mip);
        if (node) mip.setVarUpBound(2, 0.0);
        atRoot(mip);
        mip.m_iCurNode = node ? 1 : 0;
        double rhs = 0.0;
        unsigned int type = 0;
        const int len = mip.LCI(0, true, rhs, type);
        if (!node) {
            EXPECT_EQ(len, 0);
            continue;
        }
        ASSERT_EQ(len, 2);
        EXPECT_EQ(mip.m_piAuxBuf[0], 0);
        EXPECT_EQ(mip.m_piAuxBuf[1], 1);
        EXPECT_NEAR(mip.m_pdAuxBuf[0], 1.0, TOL);
        EXPECT_NEAR(mip.m_pdAuxBuf[1], 1.0, TOL);
        EXPECT_NEAR(rhs, 1.0, TOL);
        EXPECT_TRUE(type & CMIP::CTR_LOCAL);
    }
}

// A column without finite bounds in the row (held at 0 with stored bounds 0) leaves the capacity
// unbounded: no cover, whatever the binaries do. A general integer makes the cut local.
TEST(KnapsackCover, CapacityOfOtherColumns) {
    struct Case {
        const char* what;
        testmip::Col other;
        bool cut;
        bool local;
    };
    const std::vector<Case> cases = {
        {"free continuous", {0u, 0, -INF, INF}, false, false},
        {"continuous below 1", {0u, 0, 0, 1}, true, false},
        {"general integer", {BIN, 0, 0, 3}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Problem p;
        p.maximize = true;
        p.rowGen = true;
        p.cols = {{BIN, 1, 0, 1}, {BIN, 1, 0, 1}, c.other};
        // 3 x1 + 3 x2 + o <= 4 with x1 = x2: the LP point is (2/3, 2/3) at o = 0.
        p.rows = {{-INF, 4, {0, 1, 2}, {3, 3, 1}}, {0, 0, {0, 1}, {1, -1}}};
        CMIP mip;
        testmip::buildClosed(p, mip);
        atRoot(mip);
        mip.m_iCurNode = 1;
        double rhs = 0.0;
        unsigned int type = 0;
        const int len = mip.LCI(0, true, rhs, type);
        EXPECT_EQ(len > 0, c.cut);
        if (len > 0) {
            EXPECT_EQ((type & CMIP::CTR_LOCAL) != 0, c.local);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Aggregated items and packing groups
// ---------------------------------------------------------------------------------------

// Items of a mixed knapsack as its separator lays them out: weights in m_pdUd, codes in m_pdNorm
// behind the column map, values in m_pdAuxBuf, member lists in m_pdLineWork. Items: A = x0+x1+x2
// (weight 3), B = x1+x2 (2), C = x2 (1), x3 (4), capacity 4, values 0.9, 0.7, 0.2, 0.6. The cover
// {A, B} lifts to A + B + x3 <= 1, which is x0 + 2 x1 + 2 x2 + x3 <= 1 over the columns.
TEST(KnapsackCover, AggregatedItemsExpandIntoSummedColumns) {
    CMIP mip;
    testmip::buildClosed(binaries(std::vector<double>(6, 1.0)), mip);
    atRoot(mip);
    const int N = mip.m_iColNum;
    const int n = 4;
    int* norm = zorva::WorkView(mip.m_pdNorm, mip.m_iMaxColNum).ints();
    int* lists = zorva::WorkView(mip.m_pdLineWork, mip.m_iMaxColNum).ints();
    for (int j = 0; j < N; ++j) norm[j] = -1;
    lists[0] = 0;
    lists[1] = 1;
    lists[2] = ~2;
    int* codes = norm + N;
    const std::vector<int> code = {N + 0 + 1, N + 1 + 1, N + 2 + 1, 3 + 1};
    for (int t = 0; t < n; ++t) codes[t] = code[t];
    const double weight[n] = {3, 2, 1, 4};
    const double value[n] = {0.9, 0.7, 0.2, 0.6};
    for (int t = 0; t < n; ++t) {
        mip.m_pdUd[t] = weight[t];
        mip.m_pdAuxBuf[t] = value[t];
    }
    double rhs = 4.0;
    unsigned int type = 0;
    const int len = mip.mxSimpleLCI(n, mip.m_pdUd, codes, mip.m_pdAuxBuf, false, rhs, type);
    ASSERT_EQ(len, 4);
    std::map<int, double> cut;
    for (int e = 0; e < len; ++e) cut[mip.m_piAuxBuf[e]] = mip.m_pdAuxBuf[e];
    EXPECT_EQ(cut, (std::map<int, double>{{0, 1}, {1, 2}, {2, 2}, {3, 1}}));
    EXPECT_NEAR(rhs, 1.0, TOL);
    EXPECT_EQ(type, CMIP::CTR_ALL_INT | CMIP::CTR_INT_DATA);
    // The map is -1 again and the codes are as the caller left them.
    for (int j = 0; j < N; ++j) EXPECT_EQ(norm[j], -1) << j;
    for (int t = 0; t < n; ++t) EXPECT_EQ(codes[t], code[t]) << t;
}

// A knapsack row whose binaries x0, x1, x2 a pure packing row allows at most one of (the row marked
// as the full classification marks it): over the packing group the cover finds a cut that holds at
// every binary point of both rows and cuts off the LP point (0.75, 0, 0, 1, 1).
TEST(KnapsackCover, CoverOverAPackingGroupHoldsAtEveryPoint) {
    Problem p = binaries({5, 6, 7, 4, 4});
    p.rows = {{-INF, 1, {0, 1, 2}, {1, 1, 1}}, {-INF, 9, {0, 1, 2, 3, 4}, {4, 5, 6, 3, 3}}};
    CMIP mip;
    buildClassified(p, mip);
    ASSERT_TRUE(mip.m_puVarType[0] & CMIP::VAR_IN_PURE_PACKING);
    mip.m_puCtrType[1] |= CMIP::CTR_GUB_COVERED;
    atRoot(mip);
    std::vector<double> x(5);
    for (int j = 0; j < 5; ++j) x[j] = mip.getVarValue(j);
    int* marks = zorva::WorkView(mip.m_pdLineWork, mip.m_iMaxColNum).ints();
    for (int j = 0; j < mip.m_iColNum; ++j) marks[j] = 0;
    double rhs = 0.0;
    unsigned int type = 0;
    const int len = mip.GUB_LCI(1, true, rhs, type);
    ASSERT_GT(len, 0);
    for (int j = 0; j < mip.m_iColNum; ++j) EXPECT_EQ(marks[j], 0) << j;
    std::vector<double> a(5, 0.0);
    for (int e = 0; e < len; ++e) a[mip.m_piAuxBuf[e]] = mip.m_pdAuxBuf[e];
    double act = 0.0;
    for (int j = 0; j < 5; ++j) act += a[j] * x[j];
    EXPECT_GT(act, rhs + 0.01);
    for (int bits = 0; bits < 32; ++bits) {
        double pack = 0, knap = 0, cut = 0;
        for (int j = 0; j < 5; ++j) {
            const int v = (bits >> j) & 1;
            if (j < 3) pack += v;
            knap += p.rows[1].val[j] * v;
            cut += a[j] * v;
        }
        if (pack <= 1 && knap <= 9) {
            EXPECT_LE(cut, rhs + TOL) << "point " << bits;
        }
    }
}

} // namespace

namespace {

// The row x1 + x2 >= 1 of a branching by fixings carries the packing bits (two entries, no
// complemented one) but allows both binaries at 1: the cover over packing groups must not take it
// for a group. Random knapsack rows over x0..x4 beside the true packing rows x1 + x5 <= 1 and
// x2 + x6 <= 1: every cut holds at every binary point of the rows, the branching row included.
TEST(KnapsackCover, ABranchingRowIsNoPackingGroup) {
    constexpr int N = 7, ITEMS = 5, PROBLEMS = 200;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> weight(2, 9);
    for (int k = 0; k < PROBLEMS; ++k) {
        std::vector<double> cost(N);
        for (double& c : cost) c = weight(rng);
        Problem p = binaries(cost);
        std::vector<double> a(ITEMS);
        double sum = 0.0;
        for (double& w : a) sum += (w = weight(rng));
        const double cap = std::floor(0.6 * sum);
        p.rows = {{-INF, 1, {1, 5}, {1, 1}}, {-INF, 1, {2, 6}, {1, 1}}, {-INF, cap, {0, 1, 2, 3, 4}, a}};
        CMIP mip;
        buildClassified(p, mip);
        mip.m_puCtrType[2] |= CMIP::CTR_GUB_COVERED;
        atRoot(mip);
        {
            double* val = mip.m_pdAuxBuf;
            int* col = mip.m_piAuxBuf;
            col[0] = 1, col[1] = 2, val[0] = val[1] = 1.0;
            const unsigned int type = CMIP::CTR_LOCAL | CMIP::CTR_ALL_INT | CMIP::CTR_INT_DATA |
                                      CMIP::CTR_UNIT_COEFF | CMIP::CTR_NO_COMPL | CMIP::CTR_PACKING;
            mip.safeAddCut(-2, type, 1.0, INF, 2, val, col, true, 0, 0);
        }
        int* marks = zorva::WorkView(mip.m_pdLineWork, mip.m_iMaxColNum).ints();
        for (int j = 0; j < mip.m_iColNum; ++j) marks[j] = 0;
        double rhs = 0.0;
        unsigned int type = 0;
        const int len = mip.GUB_LCI(2, true, rhs, type);
        std::vector<double> c(N, 0.0);
        for (int e = 0; e < len; ++e) c[mip.m_piAuxBuf[e]] = mip.m_pdAuxBuf[e];
        for (int bits = 0; bits < (1 << N); ++bits) {
            int v[N];
            double knap = 0.0, cut = 0.0;
            for (int j = 0; j < N; ++j) v[j] = (bits >> j) & 1;
            for (int j = 0; j < ITEMS; ++j) knap += a[j] * v[j];
            for (int j = 0; j < N; ++j) cut += c[j] * v[j];
            const bool feasible = v[1] + v[5] <= 1 && v[2] + v[6] <= 1 && knap <= cap && v[1] + v[2] >= 1;
            if (feasible) {
                ASSERT_LE(cut, rhs + TOL) << "problem " << k << ", point " << bits;
            }
        }
    }
}

} // namespace
