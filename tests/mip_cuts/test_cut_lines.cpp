// The cut-adding route of CMIP: handles and owners of added cuts, kind lists and the observer;
// the duplicate test of a round; pool separation (marks, duplicates and their uses); the child cut
// of a branching by fixings alone; norm-cone cuts in a MIP; local bounds; bound tightening by a
// cut row.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "cmip.h"
#include "mipBuild.h"
#include "pool.h"

namespace {

// Columns of the fixture problem.
constexpr int X0 = 0, X1 = 1; // integer [0, 4], at 0 in the LP optimum
constexpr int XB = 2;         // binary, at 0
constexpr int X3 = 3;         // integer [0, 4], at its upper bound 4
constexpr int XC = 4;         // continuous [0, inf), at 0
constexpr int XF = 5;         // continuous without bounds
constexpr int COLS = 6;

// Remembers every row announced by the observer with the handle and type it had at that moment.
struct Recorder : CMIP::CCutObserver {
    struct Seen {
        int row;
        int hd;
        unsigned int type;
    };
    std::vector<Seen> seen;
    void cutAdded(const CMIP& mip, int row) override { seen.push_back({row, mip.m_piCtrHd[row], mip.m_puCtrType[row]}); }
};

// min x0 + x1 + xb - x3 + xc over two loose rows (xf is free and takes part in nothing but a
// row): every column sits at 0 in the optimum except x3, held at its upper bound 4. With pool,
// rows may be generated and the pool exists.
testmip::Problem fixtureProblem(bool pool) {
    testmip::Problem p;
    p.maximize = false;
    p.rowGen = pool;
    p.cols = {{CLP::VAR_INTEGER, 1.0, 0.0, 4.0}, {CLP::VAR_INTEGER, 1.0, 0.0, 4.0},
              {CLP::VAR_INTEGER, 1.0, 0.0, 1.0}, {CLP::VAR_INTEGER, -1.0, 0.0, 4.0},
              {0u, 1.0, 0.0, CLP::INF},          {0u, 0.0, -CLP::INF, CLP::INF}};
    p.rows = {{-CLP::INF, 100.0, {X0, X1, XB, X3, XC}, {1, 1, 1, 1, 1}},
              {-CLP::INF, 50.0, {XF, XC}, {1, -1}}};
    return p;
}

class CutLines : public ::testing::Test {
protected:
    CMIP mip;
    Recorder recorder;

    void setUpMip(bool pool) {
        testmip::buildClosed(fixtureProblem(pool), mip);
        mip.solveLP(false);
        ASSERT_TRUE(mip.m_puVarType[XB] & CMIP::VAR_BINARY);
        ASSERT_EQ(pool, mip.m_pPool != nullptr);
        mip.m_iCurNode = 0;
        mip.m_bLocalCuts = false;
        mip.m_pCutObserver = &recorder;
    }
    void SetUp() override { setUpMip(true); }

    // Adds the cut lhs <= sum vals[k] x[cols[k]] <= rhs in internal units (row exponent 0).
    int cut(int hd, unsigned int type, double lhs, double rhs, std::vector<int> cols, std::vector<double> vals) {
        return mip.addCut(hd, type, lhs, rhs, static_cast<int>(cols.size()), vals.data(), cols.data(), true, 0, 0);
    }
    const structCtr& record(int p) { return mip.m_pPool->m_pCtr[mip.m_pPool->m_piHdPos[p]]; }
    // Row i as column -> coefficient.
    std::map<int, double> rowOf(int i) {
        std::map<int, double> r;
        for (int e = mip.m_piRowFirst[i]; e >= 0; e = mip.m_piRowNext[e]) r[mip.m_piEntryCol[e]] += mip.m_pdEntryVal[e];
        return r;
    }
    std::map<int, double> recordOf(int p) {
        std::map<int, double> r;
        const structCtr& c = record(p);
        for (int k = 0; k < c.m_iSize; ++k) r[c.m_pEntry[k].m_iCol] += c.m_pEntry[k].m_dVal;
        return r;
    }
};

class CutLinesNoPool : public CutLines {
protected:
    void SetUp() override { setUpMip(false); }
};

// ---------------------------------------------------------------------------------------
// Handles, owners, kind lists, observer
// ---------------------------------------------------------------------------------------

enum class Kept { Pool, NodeRow, Caller };

struct OwnerCase {
    const char* name;
    int node;
    int hd;
    bool local;
    Kept kept;
    int owner;        // pool owner, or the owner in the node row's handle
    bool localAfter;  // CTR_LOCAL on the row
};

const OwnerCase OWNER_CASES[] = {
    {"local cut at the root, node row", 0, -2, true, Kept::NodeRow, 0, false},
    {"local cut at the root, pooled", 0, -1, true, Kept::Pool, 0, false},
    {"local cut below the root, node row", 3, -2, true, Kept::NodeRow, 3, true},
    {"local cut below the root, pooled", 3, -1, true, Kept::Pool, 3, true},
    {"global cut below the root, node row", 3, -2, false, Kept::NodeRow, 0, false},
    {"global cut below the root, other negative handle", 3, -7, false, Kept::NodeRow, 0, false},
    {"local cut with the caller's handle", 3, 7, true, Kept::Caller, 0, true},
};

void checkOwnerCase(CMIP& mip, const Recorder& recorder, const OwnerCase& c, bool pool) {
    SCOPED_TRACE(c.name);
    mip.m_iCurNode = c.node;
    mip.m_bLocalCuts = false;
    const size_t seenBefore = recorder.seen.size();
    const unsigned int type = c.local ? CMIP::CTR_LOCAL : 0u;
    std::vector<int> cols = {X0, X1};
    std::vector<double> vals = {1.0, 1.0};
    const int i = mip.addCut(c.hd, type, -CLP::INF, 6.0, 2, vals.data(), cols.data(), true, 0, 0);
    ASSERT_EQ(i, mip.m_iRowNum - 1);
    EXPECT_EQ((mip.m_puCtrType[i] & CMIP::CTR_LOCAL) != 0, c.localAfter);
    EXPECT_EQ(mip.m_bLocalCuts, c.local && c.node != 0);
    const int h = mip.m_piCtrHd[i];
    const bool inPool = (mip.m_puCtrType[i] & CMIP::CTR_IN_POOL) != 0;
    Kept kept = c.kept;
    if (kept == Kept::Pool && !pool) kept = Kept::NodeRow; // hd -1 without a pool stays a node row
    switch (kept) {
    case Kept::Pool: {
        ASSERT_TRUE(inPool);
        ASSERT_LT(h, 0);
        EXPECT_EQ(mip.m_pPool->m_pCtr[mip.m_pPool->m_piHdPos[~h]].m_iNode, c.owner);
        EXPECT_EQ(mip.m_pPool->getUseCount(~h), 1);
        break;
    }
    case Kept::NodeRow:
        EXPECT_FALSE(inPool);
        EXPECT_EQ(h, ~c.owner);
        if (pool) {
            // Stored with its node, it becomes a record of the same owner.
            const int p = mip.addCtrToPool(i);
            EXPECT_EQ(mip.m_piCtrHd[i], ~p);
            EXPECT_EQ(mip.m_pPool->m_pCtr[mip.m_pPool->m_piHdPos[p]].m_iNode, c.owner);
        }
        break;
    case Kept::Caller:
        EXPECT_FALSE(inPool);
        EXPECT_EQ(h, c.hd);
        break;
    }
    ASSERT_EQ(recorder.seen.size(), seenBefore + 1);
    EXPECT_EQ(recorder.seen.back().row, i);
    EXPECT_EQ(recorder.seen.back().hd, h); // announced with its handle in place
}

TEST_F(CutLines, HandlesAndOwnersOfAddedCuts) {
    for (const OwnerCase& c : OWNER_CASES) checkOwnerCase(mip, recorder, c, true);
}

TEST_F(CutLinesNoPool, PoolCutWithoutPoolStaysANodeRow) {
    for (const OwnerCase& c : OWNER_CASES) checkOwnerCase(mip, recorder, c, false);
}

TEST_F(CutLines, CutsJoinTheirKindList) {
    struct KindCase {
        unsigned int type;
        int CMIP::*list;
    };
    const KindCase cases[] = {
        {CMIP::CTR_BIN_PAIR | CMIP::CTR_KNAPSACK, &CMIP::m_iPairList},
        {CMIP::CTR_PACKING | CMIP::CTR_NO_COMPL, &CMIP::m_iPurePackingList},
        {CMIP::CTR_PACKING, &CMIP::m_iPackingList},
        {CMIP::CTR_PARITY, &CMIP::m_iParityList},
        {CMIP::CTR_KNAPSACK, &CMIP::m_iKnapsackList},
        {CMIP::CTR_FLOW, &CMIP::m_iFlowList},
        {CMIP::CTR_MIXED_KNAPSACK, &CMIP::m_iMixedKnapsackList},
    };
    for (const KindCase& c : cases) {
        const int head = mip.*(c.list);
        const int i = cut(-2, c.type, -CLP::INF, 3.0, {X0, X1}, {1, 1});
        EXPECT_EQ(mip.*(c.list), i);
        EXPECT_EQ(mip.m_piCtrNext[i], head);
    }
    // A cut is never an SOS row, and a plain cut joins no list.
    const int sos1 = mip.m_iSOS1List, knapsack = mip.m_iKnapsackList;
    cut(-2, CMIP::CTR_SOS1, -CLP::INF, 1.0, {X0, X1}, {1, 1});
    cut(-2, 0u, -CLP::INF, 3.0, {X0, X1}, {1, 1});
    EXPECT_EQ(mip.m_iSOS1List, sos1);
    EXPECT_EQ(mip.m_iKnapsackList, knapsack);
}

// Every cut row carries the cut type in force when it was added, across row growth; rows added
// outside a family count as the caller's.
TEST_F(CutLines, CutsRecordTheirType) {
    const int first = cut(-2, 0u, -CLP::INF, 3.0, {X0, X1}, {1, 1});
    EXPECT_EQ(mip.rowCutType(first), CMIP::CUT_USER);
    std::vector<int> rows;
    const int count = 3 * mip.m_iMaxRowNum; // enough to grow the rows twice
    for (int t = 0; t < count; ++t) {
        mip.m_iCurCutType = t % 2 == 0 ? CMIP::CUT_GOMORY_DENSE : CMIP::CUT_MOD2_SPARSE;
        rows.push_back(cut(-2, 0u, -CLP::INF, 3.0 + t, {X0, X1}, {1, 1}));
    }
    mip.m_iCurCutType = CMIP::CUT_USER;
    for (size_t t = 0; t < rows.size(); ++t)
        EXPECT_EQ(mip.rowCutType(rows[t]), t % 2 == 0 ? CMIP::CUT_GOMORY_DENSE : CMIP::CUT_MOD2_SPARSE) << t;
    EXPECT_EQ(mip.rowCutType(-1), CMIP::CUT_USER);
}

// The work arrays passed by reference move when the rows grow; the references follow, and every
// pool copy equals its row.
TEST_F(CutLines, WorkArraysFollowRowGrowth) {
    const int cap = mip.m_iMaxRowNum;
    int added = 0;
    while (mip.m_iMaxRowNum == cap && added < 10000) {
        double* vals = mip.m_pdAuxBuf;
        int* cols = mip.m_piAuxBuf;
        cols[0] = X0;
        cols[1] = X1;
        vals[0] = 1.0;
        vals[1] = 1.0 + added;
        const int i = mip.safeAddCut(-1, 0u, -CLP::INF, 10.0 + added, 2, vals, cols, true, 0, 0);
        ++added;
        EXPECT_EQ(vals, mip.m_pdAuxBuf);
        EXPECT_EQ(cols, mip.m_piAuxBuf);
        EXPECT_EQ(recordOf(~mip.m_piCtrHd[i]), rowOf(i));
    }
    EXPECT_GT(mip.m_iMaxRowNum, cap);
    EXPECT_EQ(recorder.seen.size(), static_cast<size_t>(added));
}

// A separator's entries in m_pdAuxBuf reach the pool whole, also the one at the new row's value
// position, which entering the row into the partition overwrites (with valid row norms).
TEST_F(CutLines, PooledCutKeepsTheEntryAtTheNewRowsPosition) {
    ASSERT_NE(mip.m_pdNorm, nullptr);
    mip.m_bRowNormsValid = true;
    const int p = mip.m_iRowNum + mip.m_iExtraRowNum;
    const int cols[] = {X0, X1, XB, X3, XC};
    const int n = static_cast<int>(sizeof cols / sizeof cols[0]);
    ASSERT_LT(p, n);
    double* vals = mip.m_pdAuxBuf;
    int* idx = mip.m_piAuxBuf;
    for (int k = 0; k < n; ++k) {
        idx[k] = cols[k];
        vals[k] = 1.0 + k;
    }
    const int i = mip.safeAddCut(-1, 0u, -CLP::INF, 40.0, n, vals, idx, true, 0, 0);
    ASSERT_TRUE(mip.m_puCtrType[i] & CMIP::CTR_IN_POOL);
    EXPECT_EQ(recordOf(~mip.m_piCtrHd[i]), rowOf(i));
    EXPECT_EQ(static_cast<int>(rowOf(i).size()), n);
}

// ---------------------------------------------------------------------------------------
// Duplicates within a round
// ---------------------------------------------------------------------------------------

TEST_F(CutLines, DuplicatesOfARound) {
    const int cols[] = {X0, X1, X3};
    const double vals[] = {1.0, 2.0, -1.0};
    mip.clearRoundCuts();
    EXPECT_TRUE(mip.isNewCut(3, cols, vals, -CLP::INF, 5.0, 0));
    EXPECT_FALSE(mip.isNewCut(3, cols, vals, -CLP::INF, 5.0, 0));
    // An infinite side is absent, whichever infinite value names it.
    EXPECT_FALSE(mip.isNewCut(3, cols, vals, -1e30, 5.0, 0));
    // Another side, or another coefficient, is another cut.
    EXPECT_TRUE(mip.isNewCut(3, cols, vals, 0.0, 5.0, 0));
    EXPECT_TRUE(mip.isNewCut(3, cols, vals, -CLP::INF, 6.0, 0));
    const double other[] = {1.0, 2.0, -2.0};
    EXPECT_TRUE(mip.isNewCut(3, cols, other, -CLP::INF, 5.0, 0));
    // The next round starts with an empty list.
    mip.clearRoundCuts();
    EXPECT_TRUE(mip.isNewCut(3, cols, vals, -CLP::INF, 5.0, 0));
}

TEST_F(CutLines, FullDuplicateListAcceptsWithoutRemembering) {
    const int cols[] = {X0};
    const double vals[] = {1.0};
    const int room = mip.m_iMaxRowNum - 2;
    mip.clearRoundCuts();
    for (int k = 0; k < room; ++k) ASSERT_TRUE(mip.isNewCut(1, cols, vals, -CLP::INF, k, 0)) << k;
    EXPECT_FALSE(mip.isNewCut(1, cols, vals, -CLP::INF, room - 1, 0));
    EXPECT_TRUE(mip.isNewCut(1, cols, vals, -CLP::INF, room + 10, 0));
    EXPECT_TRUE(mip.isNewCut(1, cols, vals, -CLP::INF, room + 10, 0));
}

// ---------------------------------------------------------------------------------------
// Pool separation
// ---------------------------------------------------------------------------------------

// x3 <= rhs as a pool record that is in no LP (no use counted).
int poolOnlyCut(CMIP& mip, double rhs) {
    int col = X3;
    double val = 1.0;
    return mip.m_pPool->addCtr(mip.m_iThreadIdx, 1, &val, &col, -CLP::INF, rhs, 0, CMIP::CTR_IN_POOL,
                               CPool::OWNER_GLOBAL, false);
}

TEST_F(CutLines, PoolSeparationSkipsRecordsInThisLp) {
    ASSERT_NEAR(mip.getVarValue(X3), 4.0, 1e-9);
    const int inLp = cut(-1, 0u, -CLP::INF, 3.0, {X3}, {1.0}); // violated, already a row here
    const int a = ~mip.m_piCtrHd[inLp];
    const int b = poolOnlyCut(mip, 2.0);
    mip.clearRoundCuts();
    const int rows = mip.m_iRowNum;
    const size_t seen = recorder.seen.size();
    EXPECT_EQ(mip.separateFromPool(), 1);
    ASSERT_EQ(mip.m_iRowNum, rows + 1);
    const int i = rows;
    EXPECT_EQ(mip.m_piCtrHd[i], ~b);
    EXPECT_TRUE(mip.m_puCtrType[i] & CMIP::CTR_IN_POOL);
    EXPECT_NEAR(mip.getRHS(i), 2.0, 1e-12);
    ASSERT_EQ(recorder.seen.size(), seen + 1);
    EXPECT_EQ(recorder.seen.back().row, i);
    EXPECT_EQ(mip.m_pPool->getUseCount(a), 1);
    EXPECT_EQ(mip.m_pPool->getUseCount(b), 1);
    EXPECT_FALSE(mip.m_pPool->hasNegativeUse()); // the marks are gone
    // Both records are in the LP now: the next call finds nothing.
    mip.clearRoundCuts();
    EXPECT_EQ(mip.separateFromPool(), 0);
    EXPECT_FALSE(mip.m_pPool->hasNegativeUse());
}

TEST_F(CutLines, PoolCutRejectedAsDuplicateKeepsNoUse) {
    const int b = poolOnlyCut(mip, 2.0);
    const int col = X3;
    const double val = 1.0;
    mip.clearRoundCuts();
    ASSERT_TRUE(mip.isNewCut(1, &col, &val, -CLP::INF, 2.0, 0)); // a separator found it first
    const int rows = mip.m_iRowNum;
    EXPECT_EQ(mip.separateFromPool(), 0);
    EXPECT_EQ(mip.m_iRowNum, rows);
    EXPECT_EQ(mip.m_pPool->getUseCount(b), 0);
    EXPECT_EQ(mip.m_pPool->getTotalUseCount(), 0);
    EXPECT_FALSE(mip.m_pPool->hasNegativeUse());
    // Unused, the record is dropped when the pool needs room.
    mip.m_pPool->freeNotUsedCtrs();
    EXPECT_EQ(mip.m_pPool->getUseCount(b), -1);
}

// ---------------------------------------------------------------------------------------
// The cut of child 1 of a branching by fixings alone
// ---------------------------------------------------------------------------------------

TEST_F(CutLines, FixingsCutTakesTheCutRoute) {
    mip.m_iCurNode = 3;
    mip.m_iBranchCtr = -1;
    mip.m_iBranchVar = -1;
    mip.m_iFixNum = 2;
    mip.m_piFixList[0] = X0 + 1; // x0 fixed down
    mip.m_piFixList[1] = ~XB;    // xb fixed up
    const int rows = mip.m_iRowNum;
    ASSERT_TRUE(mip.updateBranch(1));
    ASSERT_EQ(mip.m_iRowNum, rows + 1);
    const int i = rows;
    const unsigned int t = mip.m_puCtrType[i];
    EXPECT_TRUE(t & CMIP::CTR_IN_POOL);
    EXPECT_TRUE(t & CMIP::CTR_LOCAL);
    EXPECT_TRUE(t & CLP::CTR_KEEP);
    EXPECT_TRUE(mip.m_bLocalCuts);
    EXPECT_NEAR(mip.getLHS(i), 0.0, 1e-12); // x0 - xb >= 1 - 1
    EXPECT_EQ(rowOf(i), (std::map<int, double>{{X0, 1.0}, {XB, -1.0}}));
    const int p = ~mip.m_piCtrHd[i];
    EXPECT_EQ(record(p).m_iNode, 3);
    EXPECT_EQ(recordOf(p), rowOf(i));
    EXPECT_EQ(mip.m_iPackingList, i); // two entries, one of them complemented
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0].row, i);
}

// ---------------------------------------------------------------------------------------
// Norm-cone cuts in a MIP
// ---------------------------------------------------------------------------------------

// In a MIP the gradient cuts of the norm cones are node rows valid everywhere, whatever their
// place among the cuts of the call, and the observer sees each.
TEST(CutLinesNormCone, GradientCutsAreNodeRowsOfTheSearch) {
    testmip::Problem p;
    p.rowGen = true;
    p.cols = {{0u, 0.0, -10.0, 10.0}, {0u, 0.0, -10.0, 10.0}, {0u, 1.0, -10.0, 10.0}, {CLP::VAR_INTEGER, 1.0, 0.0, 3.0}};
    p.rows = {{-CLP::INF, 100.0, {0, 1, 2, 3}, {1, 1, 1, 1}}};
    CMIP mip;
    mip.preprocOff();
    mip.beSilent(true);
    testmip::build(p, mip);
    mip.allowNormCtrs(2, 1);
    const int J0[] = {0}, J1[] = {1};
    mip.addNormCtr(2, 1, J0, 1.0); // |x0| <= x2 + 1
    mip.addNormCtr(2, 1, J1, 1.0); // |x1| <= x2 + 1
    mip.closeMatrix();
    mip.solveLP(false);
    Recorder recorder;
    mip.m_pCutObserver = &recorder;
    mip.m_iCurNode = 4;
    mip.m_bLocalCuts = false;
    const double x[] = {3.0, 4.0, 0.0, 0.0};
    const int rows = mip.m_iRowNum;
    EXPECT_TRUE(mip.separate(4, x, mip.m_piVarHd, true));
    ASSERT_EQ(mip.m_iRowNum, rows + 2);
    ASSERT_EQ(recorder.seen.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        const int i = rows + k;
        EXPECT_EQ(mip.m_piCtrHd[i], -1);
        EXPECT_FALSE(mip.m_puCtrType[i] & (CMIP::CTR_IN_POOL | CMIP::CTR_LOCAL));
        EXPECT_TRUE(mip.m_puCtrType[i] & CLP::CTR_NORM_CUT);
        EXPECT_EQ(recorder.seen[k].row, i);
        EXPECT_EQ(recorder.seen[k].hd, -1);
    }
    EXPECT_FALSE(mip.m_bLocalCuts);
    const int pooled = mip.addCtrToPool(rows + 1);
    EXPECT_EQ(mip.m_pPool->m_pCtr[mip.m_pPool->m_piHdPos[pooled]].m_iNode, CPool::OWNER_GLOBAL);
    // Nothing violated: nothing added, and the test without adding agrees.
    const double y[] = {0.5, 0.5, 0.0, 0.0};
    EXPECT_FALSE(mip.separate(4, y, mip.m_piVarHd, false));
    EXPECT_FALSE(mip.separate(4, y, mip.m_piVarHd, true));
    EXPECT_EQ(mip.m_iRowNum, rows + 2);
}

// ---------------------------------------------------------------------------------------
// Local bounds
// ---------------------------------------------------------------------------------------

TEST_F(CutLines, LocalBoundsWithoutRootBounds) {
    ASSERT_EQ(mip.m_pdRootBd, nullptr);
    for (int j = 0; j < COLS; ++j) {
        EXPECT_FALSE(mip.isVarUpBoundLocal(j)) << j; // at the root nothing is local
        EXPECT_FALSE(mip.isVarLoBoundLocal(j)) << j;
    }
    mip.m_iCurNode = 2;
    // Columns that branching moves may have local bounds; a binary one only when it is fixed.
    EXPECT_TRUE(mip.isVarUpBoundLocal(X0));
    EXPECT_TRUE(mip.isVarLoBoundLocal(X0));
    EXPECT_FALSE(mip.isVarUpBoundLocal(XB));
    EXPECT_FALSE(mip.isVarLoBoundLocal(XB));
    EXPECT_FALSE(mip.isVarUpBoundLocal(XC));
    EXPECT_FALSE(mip.isVarLoBoundLocal(XF));
    mip.setVarUpBound(XB, 0.0);
    EXPECT_TRUE(mip.isVarUpBoundLocal(XB));
    EXPECT_FALSE(mip.isVarLoBoundLocal(XB));
    mip.setVarBounds(XB, 1.0, 1.0);
    EXPECT_FALSE(mip.isVarUpBoundLocal(XB));
    EXPECT_TRUE(mip.isVarLoBoundLocal(XB));
}

TEST_F(CutLines, LocalBoundsAgainstRootBounds) {
    // Root bounds as the search keeps them: absent sides as the infinite values.
    mip.m_pdRootBd = new double[2 * mip.m_iColNum];
    for (int j = 0; j < mip.m_iColNum; ++j) {
        mip.m_pdRootBd[2 * j] = mip.loBoundOf(j);
        mip.m_pdRootBd[2 * j + 1] = mip.upBoundOf(j);
    }
    mip.m_iCurNode = 2;
    for (int j = 0; j < COLS; ++j) {
        EXPECT_FALSE(mip.isVarUpBoundLocal(j)) << j; // the free column is held at stored bounds 0
        EXPECT_FALSE(mip.isVarLoBoundLocal(j)) << j;
    }
    mip.setVarUpBound(X0, 3.0);
    mip.setVarLoBound(X1, 1.0);
    mip.setVarUpBound(XB, 0.0);
    EXPECT_TRUE(mip.isVarUpBoundLocal(X0));
    EXPECT_FALSE(mip.isVarLoBoundLocal(X0));
    EXPECT_TRUE(mip.isVarLoBoundLocal(X1));
    EXPECT_TRUE(mip.isVarUpBoundLocal(XB));
    mip.m_iCurNode = 0;
    EXPECT_FALSE(mip.isVarUpBoundLocal(X0));
}

// ---------------------------------------------------------------------------------------
// Bound tightening by a cut row
// ---------------------------------------------------------------------------------------

struct TightenCase {
    const char* name;
    std::vector<int> cols;
    std::vector<double> vals;
    double rhs;
    int fixed;
    std::vector<std::pair<double, double>> bounds; // of X0, X1, XB, X3 afterwards
};

TEST_F(CutLines, TighteningByACutRow) {
    ASSERT_LT(mip.m_piColState[X0], 1);                                             // at lower
    ASSERT_TRUE(mip.m_piColState[X3] >= 1 && mip.m_piColState[X3] < CLP::SHIFT);    // at upper
    const std::pair<double, double> b04{0, 4}, b01{0, 1};
    const TightenCase cases[] = {
        {"upper bounds from the slack", {X0, X1}, {1, 2}, 3.0, 0, {{0, 3}, {0, 1}, b01, b04}},
        {"slack 0 fixes", {X0, X1, XB}, {1, 1, 1}, 0.0, 3, {{0, 0}, {0, 0}, {0, 0}, b04}},
        {"lower bounds from negative coefficients", {X3, X1}, {-1, -1}, -6.0, 0, {b04, b04, b01, {2, 4}}},
        {"a column held at the bound keeps it", {X3, X0}, {1, 1}, 2.0, 0, {{0, 2}, b04, b01, b04}},
        {"an infinite bound in the minimal activity", {X0, XC}, {1, -1}, 1.0, 0, {b04, b04, b01, b04}},
        {"a row the bounds cannot meet", {X0, X1}, {1, 1}, -1.0, 0, {b04, b04, b01, b04}},
        {"small coefficients move nothing", {X0, X1}, {0.005, 1}, 2.0, 0, {b04, {0, 2}, b01, b04}},
        // The minimal activity exceeds the side by less than the row tolerance: the slack is 0,
        // and no bound passes the column's other bound.
        {"a slack within the tolerance below 0", {X0, X1}, {0.05, 1}, -0.9e-6, 2, {{0, 0}, {0, 0}, b01, b04}},
    };
    for (const TightenCase& c : cases) {
        SCOPED_TRACE(c.name);
        CMIP m;
        testmip::buildClosed(fixtureProblem(true), m);
        m.solveLP(false);
        const int i = m.addCut(-2, 0u, -CLP::INF, c.rhs, static_cast<int>(c.cols.size()),
                               const_cast<double*>(c.vals.data()), const_cast<int*>(c.cols.data()), true, 0, 0);
        EXPECT_EQ(m.preprocSingleCtr(i), c.fixed);
        const int watched[] = {X0, X1, XB, X3};
        for (int k = 0; k < 4; ++k) {
            const int j = watched[k];
            EXPECT_EQ(m.loBoundOf(j), c.bounds[k].first) << "column " << j;
            EXPECT_EQ(m.upBoundOf(j), c.bounds[k].second) << "column " << j;
            EXPECT_LE(m.loBoundOf(j), m.upBoundOf(j)) << "column " << j;
        }
        EXPECT_TRUE(m.isFreeColumn(XF));
        EXPECT_FALSE(m.m_puVarType[XC] & CLP::VAR_HAS_UB);
    }
}

// Only rows with a right side take part; the fixed columns of all rows add up.
TEST_F(CutLines, TighteningOverTheRowsOfARound) {
    const int first = mip.m_iRowNum;
    cut(-2, 0u, 1.0, CLP::INF, {X0, X1}, {-1, -1}); // no right side: ignored
    cut(-2, 0u, -CLP::INF, 0.0, {X0}, {1});
    cut(-2, 0u, -CLP::INF, 0.5, {X1, XB}, {1, 1});
    EXPECT_EQ(mip.preprocCtrs(first, mip.m_iRowNum), 3);
    EXPECT_EQ(mip.upBoundOf(X0), 0.0);
    EXPECT_EQ(mip.upBoundOf(X1), 0.0);
    EXPECT_EQ(mip.upBoundOf(XB), 0.0);
    EXPECT_EQ(mip.upBoundOf(X3), 4.0);
}

} // namespace
