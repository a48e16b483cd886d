// Mod-2 cuts: the odd cycles of packing rows at their half-integral LP points (the cut, its type and
// the LP bound it leaves), a cut that holds over the whole box and must not be shortened into a
// wrong one, the parity matrix of a round whose own rows were never visited, the length limits of
// the two types, the elimination over GF(2) and its record, the worked problems searched with this
// family alone, and small MIPLIB problems solved to their known optima with it. Random MIPs
// searched with the family alone are in test_cut_family_sweep.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cutFamilySweep.h"
#include "cutHarness.h"
#include "envCount.h"
#include "mipBuild.h"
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

constexpr double INF = CLP::INF;
constexpr unsigned int INT = CLP::VAR_INTEGER;
constexpr double TOL = 1e-7;
constexpr long long SEARCH_SECONDS = 1000;
const std::vector<int> MOD2_TYPES = {CMIP::CUT_MOD2_SPARSE, CMIP::CUT_MOD2_DENSE};

// Row i of the LP as problem column -> coefficient in the problem's units (integer columns are
// never scaled), with its right side.
std::map<int, double> rowOf(const CMIP& mip, int i, double& rhs) {
    std::map<int, double> r;
    const double s = std::ldexp(1.0, -mip.m_pcRowScale[i]);
    for (int e = mip.m_piRowFirst[i]; e >= 0; e = mip.m_piRowNext[e])
        r[mip.m_piVarHd[mip.m_piEntryCol[e]] - testmip::COL_HD_BASE] += mip.m_pdEntryVal[e] * s;
    rhs = mip.m_pdCtrSide[2 * i + 1] * s;
    return r;
}

// The column map of the separators reads -1 over all n columns.
void expectColumnMapClear(const CMIP& mip) {
    const int* map = zorva::WorkView(mip.m_pdNorm, mip.m_iMaxColNum).ints();
    for (int j = 0; j < mip.m_iColNum; ++j) EXPECT_EQ(map[j], -1) << "column map of " << j;
}

// Fills the column map and the row-mark range with what other users of the arrays leave there:
// the map with the position 0, the marks with 0 (the cleared direction of the simplex).
void leaveStaleWork(CMIP& mip) {
    std::fill_n(zorva::WorkView(mip.m_pdNorm, mip.m_iMaxColNum).ints(), mip.m_iColNum, 0);
    std::fill_n(zorva::WorkView(mip.m_pdUb, mip.basisCapacity()).ints() + mip.m_iRowNum, mip.m_iRowNum, 0);
}

// max sum c_i x_i over binaries with the packing rows x_a + x_b <= 1 of the edges.
Problem packing(const std::vector<double>& cost, const std::vector<std::pair<int, int>>& edges) {
    Problem p;
    p.maximize = true;
    p.rowGen = true;
    for (const double c : cost) p.cols.push_back({INT, c, 0, 1});
    for (const auto& e : edges) p.rows.push_back({-INF, 1, {e.first, e.second}, {1, 1}});
    return p;
}

Problem triangle() { return packing({1, 1, 1}, {{0, 1}, {1, 2}, {0, 2}}); }

Problem fiveCycle() { return packing({1, 1, 1, 1, 1}, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}}); }

// The triangle with a binary z (cost -1, held at 0) in its first row as x1 + x2 + 2 z <= 1: z is
// no matrix column, but the sum of the rows holds it, so the cut is x1 + x2 + x3 + z <= 1.
Problem triangleWithHeldColumn() {
    Problem p = packing({1, 1, 1, -1}, {{1, 2}, {0, 2}});
    p.rows.insert(p.rows.begin(), {-INF, 1, {0, 1, 3}, {1, 1, 2}});
    return p;
}

// x1 + 2 x2 <= 2 over binaries with max 2 x1 + x2 - x3 - x4: the LP point is (1, 1/2, 0, 0).
Problem halfPoint() {
    Problem p;
    p.maximize = true;
    p.rowGen = true;
    p.cols = {{INT, 2, 0, 1}, {INT, 1, 0, 1}, {INT, -1, 0, 1}, {INT, -1, 0, 1}};
    p.rows = {{-INF, 2, {0, 1}, {1, 2}}};
    return p;
}

TEST(Mod2Cuts, WorkedCases) {
    struct Combination {
        std::vector<int> cols; // problem columns
        std::vector<double> vals;
        double b, g;
        int lengthLimit; // Ls = Ld
    };
    struct Case {
        const char* what;
        Problem p;
        Combination given;          // cols empty: the whole separator runs
        std::map<int, double> cut;  // empty: no cut
        double rhs;
        double before, after;       // LP bound before and after the cut
        int localRow = -1;          // a row valid only at the node (1) the separator runs at
    };
    const std::vector<Case> cases = {
        {"triangle", triangle(), {}, {{0, 1}, {1, 1}, {2, 1}}, 1, 1.5, 1.0},
        {"5-cycle", fiveCycle(), {}, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}, 2, 2.5, 2.0},
        {"triangle with a held column in a row", triangleWithHeldColumn(), {},
         {{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 1, 1.5, 1.0},
        // 2 (x1 + x2 + x3 + x4) <= 7 divided by 2 holds at (1, 1/2, 0, 0) with room to spare:
        // shortened to x1 + x2 <= 3, the coefficient reduction would turn it into x1 + x2 >= 1.
        {"a cut that holds over the box is not shortened", halfPoint(),
         {{0, 1, 2, 3}, {1, 1, 1, 1}, 7, 2, 2}, {}, 0, 2.5, 2.5},
        {"a cut that the point does not violate is not added", halfPoint(),
         {{0, 1, 2, 3}, {1, 1, 1, 1}, 7, 2, 4}, {}, 0, 2.5, 2.5},
        {"a local row makes the cut local", triangle(), {}, {{0, 1}, {1, 1}, {2, 1}}, 1, 1.5, 1.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMIP mip;
        testmip::buildClassified(c.p, mip);
        atRoot(mip);
        ASSERT_NEAR(mip.CLP::getObjVal(), c.before, TOL);
        if (c.localRow >= 0) {
            mip.m_puCtrType[c.localRow] |= CMIP::CTR_LOCAL;
            mip.m_iCurNode = 1;
        }
        leaveStaleWork(mip);
        const int rows = mip.m_iRowNum;
        int dense = -1, sparse = -1;
        if (c.given.cols.empty()) {
            mip.mod2Cuts(mip.m_sCutProp[CMIP::CUT_MOD2_DENSE].m_dMaxSlack,
                         mip.m_sCutProp[CMIP::CUT_MOD2_SPARSE].m_dMaxSlack, dense, sparse);
            expectColumnMapClear(mip);
        } else {
            std::fill_n(zorva::WorkView(mip.m_pdNorm, mip.m_iMaxColNum).ints(), mip.m_iColNum, -1);
            const int k = static_cast<int>(c.given.cols.size());
            for (int e = 0; e < k; ++e) {
                mip.m_pdUd[e] = c.given.vals[e];
                mip.m_piAuxBuf[e] = lpColumn(mip, c.given.cols[e]);
            }
            CMIP::structMod2Round round = mip.mod2Limits();
            round.sparseLen = round.denseLen = c.given.lengthLimit;
            mip.mod2Cut(k, c.given.b, c.given.g, 0, false, round);
            dense = round.dense;
            sparse = round.cuts - round.dense;
        }
        ASSERT_EQ(mip.m_iRowNum - rows, c.cut.empty() ? 0 : 1);
        EXPECT_EQ(dense + sparse, mip.m_iRowNum - rows);
        if (!c.cut.empty()) {
            double rhs = 0.0;
            const std::map<int, double> cut = rowOf(mip, rows, rhs);
            ASSERT_EQ(cut.size(), c.cut.size());
            for (const auto& kv : c.cut) EXPECT_NEAR(cut.at(kv.first), kv.second, TOL) << "column " << kv.first;
            EXPECT_NEAR(rhs, c.rhs, TOL);
            EXPECT_EQ(mip.m_pdCtrSide[2 * rows], -INF);
            // Up to Ls entries a cut is sparse, longer ones dense.
            const int len = static_cast<int>(cut.size());
            const bool isSparse = len <= mip.mod2Limits().sparseLen;
            EXPECT_EQ(mip.rowCutType(rows), isSparse ? CMIP::CUT_MOD2_SPARSE : CMIP::CUT_MOD2_DENSE);
            EXPECT_EQ(isSparse ? sparse : dense, 1);
            EXPECT_TRUE(mip.m_puCtrType[rows] & CMIP::CTR_ALL_INT);
            EXPECT_EQ((mip.m_puCtrType[rows] & CMIP::CTR_LOCAL) != 0, c.localRow >= 0);
        }
        ASSERT_EQ(mip.solveLP(false), 0);
        EXPECT_NEAR(mip.CLP::getObjVal(), c.after, TOL);
    }
}

// The triangle, x3 + x4 <= 1 (x4 costs 1/2) and a row of this round, x1 + x4 <= 3, that the
// construction never visits. At the LP point (all 1/2) x4 is odd in one row that may enter, so it
// folds into that row, whose weight then passes the row tolerance: the matrix is the triangle's.
// A row of the round whose mark were read as left by others would make x4 a matrix column.
TEST(Mod2Cuts, RowsOfTheRoundNeverEnterTheMatrix) {
    Problem p = packing({1, 1, 1, 0.5}, {{0, 1}, {1, 2}, {0, 2}, {2, 3}});
    p.rows.push_back({-INF, 3, {0, 3}, {1, 1}});
    CMIP mip;
    testmip::buildClassified(p, mip);
    atRoot(mip);
    ASSERT_NEAR(mip.CLP::getObjVal(), 1.75, TOL);
    mip.m_iRoundFirstRow = 4;
    leaveStaleWork(mip);
    int rowNum = -1, colNum = -1;
    mip.buildModPMatrix(2, ~0u, 0u, mip.m_sCutProp[CMIP::CUT_MOD2_DENSE].m_dMaxSlack,
                        mip.m_sCutProp[CMIP::CUT_MOD2_SPARSE].m_dMaxSlack, rowNum, colNum);
    EXPECT_EQ(rowNum, 3);
    EXPECT_EQ(colNum, 3);
    const int* list = zorva::WorkView(mip.m_pdUb, mip.basisCapacity()).ints();
    std::vector<int> rows(list, list + std::max(rowNum, 0));
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<int>{0, 1, 2}));
    std::vector<int> cols(mip.m_piAuxBuf, mip.m_piAuxBuf + std::max(colNum, 0));
    std::sort(cols.begin(), cols.end());
    EXPECT_EQ(cols, (std::vector<int>{lpColumn(mip, 0), lpColumn(mip, 1), lpColumn(mip, 2)}));
    // The separator itself leaves the map clear and finds the triangle's cut.
    mip.clearRoundCuts();
    leaveStaleWork(mip);
    int dense = 0, sparse = 0;
    mip.mod2Cuts(mip.m_sCutProp[CMIP::CUT_MOD2_DENSE].m_dMaxSlack, mip.m_sCutProp[CMIP::CUT_MOD2_SPARSE].m_dMaxSlack,
                 dense, sparse);
    expectColumnMapClear(mip);
    ASSERT_EQ(dense + sparse, 1);
    double rhs = 0.0;
    EXPECT_EQ(rowOf(mip, mip.m_iRowNum - 1, rhs), (std::map<int, double>{{0, 1}, {1, 1}, {2, 1}}));
    EXPECT_NEAR(rhs, 1, TOL);
}

// The length limits of a call over 200 columns: Ld = min(max(n pct6 / 100, 20), the node's cut
// length, the dense type's length), Ls = min(n pct5 / 100, Ld); the root raises the percentages of
// parity-rich problems to 25 and 50.
TEST(Mod2Cuts, LengthLimitsFollowTheTypeParameters) {
    struct Case {
        const char* what;
        int sparsePct, densePct, nodeLen, denseLen;
        int ls, ld;
    };
    const Case cases[] = {
        {"defaults", 10, 25, 10000, 10000, 20, 50},
        {"parity-rich", 25, 50, 10000, 10000, 50, 100},
        {"dense type length", 10, 25, 10000, 30, 20, 30},
        {"node cut length", 25, 50, 10, 10000, 10, 10},
        {"least limit", 1, 1, 10000, 10000, 2, 20},
    };
    CMIP mip;
    testmip::buildClassified(packing(std::vector<double>(200, 1.0), {{0, 1}}), mip);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mip.m_sCutProp[CMIP::CUT_MOD2_SPARSE].m_iMaxLenPercent = c.sparsePct;
        mip.m_sCutProp[CMIP::CUT_MOD2_DENSE].m_iMaxLenPercent = c.densePct;
        mip.m_sCutProp[CMIP::CUT_MOD2_DENSE].m_iMaxLen = c.denseLen;
        mip.m_iMaxCutLen = c.nodeLen;
        const CMIP::structMod2Round r = mip.mod2Limits();
        EXPECT_EQ(r.sparseLen, c.ls);
        EXPECT_EQ(r.denseLen, c.ld);
        EXPECT_EQ(r.maxCuts, mip.m_sCutProp[CMIP::CUT_MOD2_SPARSE].m_iMaxCuts);
        EXPECT_EQ(r.maxDense, mip.m_sCutProp[CMIP::CUT_MOD2_DENSE].m_iMaxCuts);
    }
}

// The elimination on a 4 x 3 matrix with the side column: rows 1 0 1 | 1, 1 1 0 | 0, 0 1 1 | 0,
// 0 0 1 | 0. The third row is the sum of the first two plus itself: it becomes zero on the columns
// with the record {0, 1} and an odd side; the fourth becomes the pivot of column 2.
TEST(Mod2Cuts, EliminationRecordsTheRowsAdded) {
    const int R = 4, C = 3, W = 1;
    auto row = [](int c0, int c1, int c2, int side) {
        return static_cast<std::uint32_t>(c0 | c1 << 1 | c2 << 2 | side << C);
    };
    std::vector<std::uint32_t> bits = {row(1, 0, 1, 1), row(1, 1, 0, 0), row(0, 1, 1, 0), row(0, 0, 1, 0)};
    std::vector<int> order = {0, 1, 2, 3};
    const int rank = CMIP::mod2Basis(R, C, W, order.data(), bits.data());
    EXPECT_EQ(rank, 3);
    // Positions 0, 1 hold rows 0, 1; position 2 the pivot of column 2, which is row 3 (the third
    // row vanished on column 2 and was exchanged with it).
    EXPECT_EQ(order, (std::vector<int>{0, 1, 3, 2}));
    const std::uint32_t last = bits[order[3]];
    // The record of the last row: rows at positions 0 and 1; its columns are gone, its side odd.
    EXPECT_EQ(last & 0x3u, 0x3u);
    EXPECT_FALSE(last & 0x4u);
    EXPECT_TRUE(last & (1u << C));
}

// In builds with ZORVA_CHECKS the column map that parityCut works in is held while mod2Cut hands it
// an even row: here 2 x1 + x2 + x3 <= 1 of the triangle, whose division by 1 gains nothing.
TEST(Mod2Cuts, EvenRowHandedToParityCutHoldsTheColumnMap) {
#ifndef ZORVA_CHECKS
    GTEST_SKIP() << "borrows are registered in builds with ZORVA_CHECKS only";
#else
    CMIP mip;
    testmip::buildClassified(triangle(), mip);
    atRoot(mip);
    const int n = mip.m_iColNum;
    int* map = zorva::WorkView(mip.m_pdNorm, mip.m_iMaxColNum).ints();
    std::fill_n(map, n, -1);
    const double coef[3] = {2, 1, 1};
    for (int c = 0; c < 3; ++c) {
        mip.m_pdUd[c] = coef[c];
        mip.m_piAuxBuf[c] = lpColumn(mip, c);
    }
    const zorva::WorkBorrow held("m_pdNorm", map, n, "the test");
    CMIP::structMod2Round round = mip.mod2Limits();
    std::string text;
    try {
        mip.mod2Cut(3, 1.0, 1.0, 0, false, round);
    } catch (CException* e) {
        text = e->m_cpMsg;
        EXPECT_NE(dynamic_cast<CDataException*>(e), nullptr) << text;
        delete e;
    }
    EXPECT_NE(text.find("CMIP::mod2Cut"), std::string::npos) << "reported: " << text;
#endif
}

// ---------------------------------------------------------------------------------------
// Searches with the family alone
// ---------------------------------------------------------------------------------------

// The worked problems searched with the family alone on 1 and 4 threads: every cut holds at every
// feasible point, the optimum is that of enumeration, and the family cuts.
TEST(Mod2Cuts, WorkedProblemsKeepEveryPointAndTheOptimum) {
    const std::vector<workedsearch::Named> problems = {
        {"triangle", triangle()}, {"5-cycle", fiveCycle()}, {"held column", triangleWithHeldColumn()}};
    workedsearch::expectWorkedProblemsSearched(problems, MOD2_TYPES);
}

// ---------------------------------------------------------------------------------------
// MIPLIB problems
// ---------------------------------------------------------------------------------------

// Small MIPLIB problems solved with the family alone on 2 threads, which builds and eliminates its
// matrix at every node that cuts, reach their known optima with every row of the original problem
// holding at the record. (Their combinations gain nothing from the division: their cuts come from
// the parity cut of the even rows.)
TEST(Mod2Cuts, MiplibProblemsReachTheirOptima) {
    int cuts = 0;
    for (const char* name : {"p0033", "p0201", "stein27"}) {
        const cutsweep::MiplibOutcome o = cutsweep::solveMiplibWithTypes(name, MOD2_TYPES, 2);
        EXPECT_EQ(o.failure, "") << name;
        cuts += o.cuts;
        ::testing::Test::RecordProperty(std::string(name) + "Mod2Cuts", o.cuts);
    }
    // The family cuts on these problems (most of their combinations go through the parity cut).
    EXPECT_GT(cuts, 0);
}

} // namespace
