// Tests of compressMatrix (order, maps, handles, postsolve references, empty lines, small
// entries) and of the alignment routines (layout and capacities).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <tuple>
#include <vector>

#include "lp.h"
#include "normCone.h"
#include "poolEntries.h"
#include "prepStack.h"
#include "scaleTestUtil.h"

using scaletest::throwsPtr;

namespace {

using testlp::entriesByHandle;
using testlp::Triplet;

// Checks that every list runs in increasing pool order, that the lists and lengths agree with
// the triplets, and that every entry is in its row's and column's list once.
::testing::AssertionResult listsConsistent(const CLP& lp, bool ordered = true) {
    std::vector<int> inRow(static_cast<size_t>(lp.m_iEntryNum), 0), inCol(static_cast<size_t>(lp.m_iEntryNum), 0);
    for (int i = 0; i < lp.m_iRowNum; ++i) {
        int len = 0, last = -1;
        for (int e = lp.m_piRowFirst[i]; e >= 0; e = lp.m_piRowNext[e]) {
            if ((ordered && e <= last) || lp.m_piEntryRow[e] != i) return ::testing::AssertionFailure() << "row list " << i;
            last = e;
            ++inRow[e];
            ++len;
        }
        if (len != lp.m_piRowLen[i]) return ::testing::AssertionFailure() << "row length " << i;
    }
    for (int j = 0; j < lp.m_iColNum; ++j) {
        int len = 0, last = -1;
        for (int e = lp.m_piColFirst[j]; e >= 0; e = lp.m_piColNext[e]) {
            if ((ordered && e <= last) || lp.m_piEntryCol[e] != j) return ::testing::AssertionFailure() << "column list " << j;
            last = e;
            ++inCol[e];
            ++len;
        }
        if (len != lp.m_piColLen[j]) return ::testing::AssertionFailure() << "column length " << j;
    }
    for (int e = 0; e < lp.m_iEntryNum; ++e)
        if (inRow[e] != 1 || inCol[e] != 1) return ::testing::AssertionFailure() << "entry " << e << " not listed once";
    return ::testing::AssertionSuccess();
}

// 5 rows (handles 100..104) and 6 columns (handles 10..15), entries a_ij = 10 i + j + 1 where
// (i + j) % 2 == 0 or j == 5, added column by column (pool order = column order).
void buildGrid(CLP& lp) {
    lp.openMatrix(5, 6, 20, false, false, 0, 0, 0);
    for (int j = 0; j < 6; ++j) lp.addVar(10 + j, 0u, 1.0 + j, 0.0, 10.0 + j);
    for (int i = 0; i < 5; ++i) lp.addCtr(100 + i, 0u, -1.0 - i, 50.0 + i);
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 5; ++i)
            if ((i + j) % 2 == 0 || j == 5) lp.addEntry(10.0 * i + j + 1, i, j);
    lp.buildRowColLists(); // lists in increasing pool order
}

class CountingLP : public CLP {
public:
    int deletions = 0;
    void deleteVariable(int j, int tag, double c, int n, int* idx, double* coef) override {
        ++deletions;
        CLP::deleteVariable(j, tag, c, n, idx, coef);
    }
};

} // namespace

TEST(Compress, KeepsOrderAndRenumbers) {
    CLP lp;
    buildGrid(lp);
    lp.m_pPrepStack = new CPrepStack(6, 100);
    lp.m_uMatrixOrder = CLP::ORDER_BY_COLUMNS | CLP::ORDER_COLUMNS_PACKED;
    const std::vector<Triplet> before = entriesByHandle(lp);
    // A transformation of column 4 (pushed while it has index 4).
    int i4[1] = {4};
    double c4[1] = {1.0};
    lp.m_pPrepStack->push(-1, 2.0, 1, i4, c4);
    // Column 5 removed with the expression 1 + 2 x2 - x4, then column 2 removed at value 3
    // (in the same batch: the reference to it becomes its handle -2).
    int i5[2] = {2, 4};
    double c5[2] = {2.0, -1.0};
    lp.deleteVariable(5, 15, 1.0, 2, i5, c5);
    EXPECT_EQ(lp.m_piVarHd[5], -1);
    lp.deleteVariable(2, 12, 3.0, 0, nullptr, nullptr);
    EXPECT_EQ(lp.m_piVarHd[2], -2);
    // Row 1 removed by a reduction; row 3 lost both sides.
    lp.m_piRowFirst[1] = -1;
    lp.setCtrBounds(3, -CLP::INF, CLP::INF);

    EXPECT_TRUE(lp.compressMatrix(0, 0, true, true));

    EXPECT_EQ(lp.m_iColNum, 4);
    EXPECT_EQ(lp.m_iRowNum, 3);
    const std::vector<int> colHd(lp.m_piVarHd, lp.m_piVarHd + 4);
    EXPECT_EQ(colHd, (std::vector<int>{10, 11, 13, 14}));
    const std::vector<int> rowHd(lp.m_piCtrHd, lp.m_piCtrHd + 3);
    EXPECT_EQ(rowHd, (std::vector<int>{100, 102, 104}));
    // Column data moved with the columns.
    for (int j = 0; j < 4; ++j) {
        const int old = lp.m_piVarHd[j] - 10;
        EXPECT_EQ(lp.m_pdCost[j], 1.0 + old);
        EXPECT_EQ(lp.m_pdVarBd[2 * j + 1], 10.0 + old);
    }
    for (int i = 0; i < 3; ++i) {
        const int old = lp.m_piCtrHd[i] - 100;
        EXPECT_EQ(lp.m_pdCtrSide[2 * i], -1.0 - old);
        EXPECT_EQ(lp.m_pdCtrSide[2 * i + 1], 50.0 + old);
    }
    // Maps left for the callers.
    const std::vector<int> colMap(lp.m_piAuxBuf, lp.m_piAuxBuf + 6);
    EXPECT_EQ(colMap, (std::vector<int>{0, 1, -2, 2, 3, -1}));
    const int* rowMap = reinterpret_cast<const int*>(lp.m_pdAuxRowBuf);
    EXPECT_EQ(std::vector<int>(rowMap, rowMap + 5), (std::vector<int>{0, -1, 1, -1, 2}));
    // Entries: the survivors in their old relative order.
    std::vector<Triplet> expect;
    for (const Triplet& t : before) {
        const int r = std::get<0>(t), c = std::get<1>(t);
        if (r == 101 || r == 103 || c == 12 || c == 15) continue;
        expect.push_back(t);
    }
    EXPECT_EQ(entriesByHandle(lp), expect);
    EXPECT_TRUE(listsConsistent(lp));
    // Base sizes, order word.
    EXPECT_EQ(lp.m_iBaseColNum, 4);
    EXPECT_EQ(lp.m_iBaseRowNum, 3);
    EXPECT_EQ(lp.m_iBaseEntryNum, lp.m_iEntryNum);
    EXPECT_EQ(lp.m_uMatrixOrder, CLP::ORDER_BY_COLUMNS);
    // Postsolve references follow: the expression of column 5 names record 2 (-2) and column 3,
    // the transformation names column 3.
    int pos = lp.m_pPrepStack->m_iSize, tag, n;
    double c;
    int* idx;
    double* coef;
    lp.m_pPrepStack->pop(pos, tag, c, n, idx, coef);
    EXPECT_EQ(lp.m_pPrepStack->handleOf(tag), 12);
    EXPECT_EQ(n, 0);
    lp.m_pPrepStack->pop(pos, tag, c, n, idx, coef);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(idx[0], -2);
    EXPECT_EQ(idx[1], 3);
    lp.m_pPrepStack->pop(pos, tag, c, n, idx, coef);
    EXPECT_EQ(tag, -1);
    EXPECT_EQ(idx[0], 3);
    // Invariant and replay: reduced values by new index, full values by handle.
    EXPECT_EQ(lp.m_iColNum + lp.m_pPrepStack->m_iColRecNum, lp.m_pPrepStack->m_iIndexOffset);
    std::vector<double> x(6, 0.0);
    std::vector<int> hd(6, 0);
    for (int j = 0; j < 4; ++j) {
        x[j] = 0.5 * (j + 1);
        hd[j] = lp.m_piVarHd[j];
    }
    ASSERT_EQ(lp.m_pPrepStack->extendSolution(4, hd.data(), x.data()), 6);
    std::vector<double> byHandle(6, 0.0);
    for (int k = 0; k < 6; ++k) byHandle[hd[k] - 10] = x[k];
    EXPECT_EQ(byHandle, (std::vector<double>{0.5, 1.0, 3.0, 1.5, 2.0 + 2.0, 1.0 + 2.0 * 3.0 - 2.0}));
}

TEST(Compress, NothingRemovedLeavesTheProblemUnchanged) {
    CLP lp;
    buildGrid(lp);
    lp.m_pPrepStack = new CPrepStack(6, 100);
    const scaletest::Snapshot before = scaletest::Snapshot::of(lp);
    const std::vector<int> first(lp.m_piColFirst, lp.m_piColFirst + 6);
    EXPECT_TRUE(lp.compressMatrix(0, 0, true, true));
    EXPECT_TRUE(scaletest::identical(scaletest::Snapshot::of(lp), before));
    EXPECT_EQ(std::vector<int>(lp.m_piColFirst, lp.m_piColFirst + 6), first);
    EXPECT_TRUE(listsConsistent(lp));
    for (int j = 0; j < 6; ++j) EXPECT_EQ(lp.m_piAuxBuf[j], j);
}

TEST(Compress, EmptyColumnsGetPostsolveRecords) {
    CountingLP lp;
    lp.openMatrix(1, 7, 2, false, false, 0, 0, 0);
    lp.addVar(0, 0u, 1.0, 0.0, 1.0);    // has an entry
    lp.addVar(1, 0u, 2.0, 0.0, 5.0);    // empty, cost pushes up: 5
    lp.addVar(2, 0u, -1.0, -3.0, 4.0);  // empty, cost pushes down: -3
    lp.addVar(3, 0u, 0.0, 2.0, 7.0);    // empty, no cost: 0 moved into the bounds: 2
    lp.addVar(4, 0u, 1.0, 0.0, CLP::VAR_INF); // empty, unbounded: kept
    lp.addVar(5, 0u, 0.0, -1.0, 1.0);   // empty, in a norm cone: kept
    lp.addVar(6, 0u, 0.0, -CLP::VAR_INF, CLP::VAR_INF); // empty, free, no cost: 0
    lp.addCtr(0, 0u, 0.0, 1.0);
    lp.addEntry(1.0, 0, 0);
    lp.extendVarType(5, CLP::VAR_IN_NORM_CTR);
    lp.extendVarType(0, CLP::VAR_IN_NORM_CTR);
    lp.m_pPrepStack = new CPrepStack(7, 100);
    lp.m_dObjConst = 0.5;
    // Norm cone ||x5|| <= x0 + 1 as a raw record [n, t, a (2 ints), J].
    lp.m_pNormCone = new CNormCone(1, 1, lp.m_cpMsgBuf);
    {
        int* mem = lp.m_pNormCone->m_piCtrMem;
        mem[0] = 1;
        mem[1] = 0;
        const double a = 1.0;
        std::memcpy(mem + 2, &a, sizeof a);
        mem[4] = 5;
        lp.m_pNormCone->m_iCtrNum = 1;
        lp.m_pNormCone->m_iMemUsed = 5;
    }
    EXPECT_TRUE(lp.compressMatrix(0, 0, true, true));
    EXPECT_EQ(lp.deletions, 4);
    ASSERT_EQ(lp.m_iColNum, 3);
    EXPECT_EQ(std::vector<int>(lp.m_piVarHd, lp.m_piVarHd + 3), (std::vector<int>{0, 4, 5}));
    EXPECT_EQ(lp.m_dObjConst, 0.5 + 2.0 * 5.0 + (-1.0) * (-3.0));
    EXPECT_EQ(lp.m_iColNum + lp.m_pPrepStack->m_iColRecNum, lp.m_pPrepStack->m_iIndexOffset);
    // The norm cone follows the renumbering: t = 0 stays, J = {5} becomes {2}.
    EXPECT_EQ(lp.m_pNormCone->m_piCtrMem[1], 0);
    EXPECT_EQ(lp.m_pNormCone->m_piCtrMem[4], 2);
    std::vector<double> x(7, 0.0);
    std::vector<int> hd(7, -9);
    for (int j = 0; j < 3; ++j) hd[j] = lp.m_piVarHd[j];
    x[0] = 1.0;
    x[1] = 2.0;
    x[2] = 0.5;
    ASSERT_EQ(lp.m_pPrepStack->extendSolution(3, hd.data(), x.data()), 7);
    std::vector<double> byHandle(7, -99.0);
    for (int k = 0; k < 7; ++k) byHandle[hd[k]] = x[k];
    EXPECT_EQ(byHandle, (std::vector<double>{1.0, 5.0, -3.0, 2.0, 2.0, 0.5, 0.0}));
}

TEST(Compress, EmptyRowsExcludingZeroAreInfeasible) {
    struct Case {
        const char* name;
        double lhs, rhs;
        int kind; // 0: entries all in a deleted column, 1: never had entries, 2: removed by a reduction
        bool feasible;
        int rowsLeft;
    };
    const std::vector<Case> cases = {
        {"emptied row, 0 inside", -1.0, 1.0, 0, true, 1},
        {"emptied row, 0 below the left side", 1.0, 2.0, 0, false, 2},
        {"emptied row, 0 above the right side", -CLP::INF, -0.5, 0, false, 2},
        {"emptied row, within the tolerance", 1e-8, 1.0, 0, true, 1},
        {"row without entries, 0 inside", -CLP::INF, 0.0, 1, true, 1},
        {"row without entries, 0 excluded", 1.0, CLP::INF, 1, false, 2},
        {"removed row with sides excluding 0", 5.0, CLP::INF, 2, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLP lp;
        lp.openMatrix(2, 2, 3, false, false, 0, 0, 0);
        lp.addVar(0, 0u, 1.0, 0.0, 1.0);
        lp.addVar(1, 0u, 1.0, 0.0, 1.0);
        lp.addCtr(0, 0u, 0.0, 1.0);
        lp.addCtr(1, 0u, c.lhs, c.rhs);
        lp.addEntry(1.0, 0, 0);
        if (c.kind != 1) lp.addEntry(2.0, 1, 1);
        lp.addEntry(1.0, 0, 1);
        lp.m_pPrepStack = new CPrepStack(2, 100);
        if (c.kind == 0) lp.deleteVariable(1, 1, 0.0, 0, nullptr, nullptr);
        if (c.kind == 2) lp.m_piRowFirst[1] = -1;
        EXPECT_EQ(lp.compressMatrix(0, 0, true, true), c.feasible);
        EXPECT_EQ(lp.m_iRowNum, c.rowsLeft);
        if (c.rowsLeft == 2) {
            EXPECT_EQ(lp.m_piCtrHd[1], 1);
            EXPECT_EQ(lp.m_piRowFirst[1], -1);
            EXPECT_EQ(lp.m_piRowLen[1], 0);
        }
        EXPECT_TRUE(listsConsistent(lp));
    }
}

TEST(Compress, SmallEntries) {
    // Preprocessing mode: (max |bound| + 1) |a| <= ctrTol / 100 is dropped, also in the base.
    CLP lp;
    lp.openMatrix(1, 3, 3, false, false, 0, 0, 0);
    lp.addVar(0, 0u, 0.0, 0.0, 1.0);
    lp.addVar(1, 0u, 0.0, 0.0, CLP::VAR_INF);
    lp.addVar(2, 0u, 0.0, 0.0, 1.0);
    lp.addCtr(0, 0u, -CLP::INF, 1.0);
    lp.addEntry(1e-9, 0, 0); // 2e-9 <= 1e-8: dropped
    lp.addEntry(1e-9, 0, 1); // (1e12 + 1) 1e-9 > 1e-8: kept
    lp.addEntry(1.0, 0, 2);
    lp.m_pPrepStack = new CPrepStack(3, 100);
    lp.m_iBaseEntryNum = 3;
    EXPECT_TRUE(lp.compressMatrix(0, 0, true, true));
    EXPECT_EQ(lp.m_iEntryNum, 2);
    EXPECT_EQ(lp.m_piColLen[0], 0); // the column stays (it had an entry when compression began)
    EXPECT_EQ(lp.m_iColNum, 3);
    EXPECT_TRUE(listsConsistent(lp));

    // Outside preprocessing mode only entries from m_iBaseEntryNum on can be dropped as small.
    CLP q;
    q.openMatrix(2, 2, 4, true, false, 0, 0, 0);
    q.addVar(0, 0u, 0.0, 0.0, 1.0);
    q.addVar(1, 0u, 0.0, 0.0, 1.0);
    q.addCtr(0, 0u, -CLP::INF, 1.0);
    q.addEntry(1e-9, 0, 0);
    q.addEntry(1.0, 0, 1);
    q.m_iBaseRowNum = 1;
    q.m_iBaseColNum = 2;
    q.m_iBaseEntryNum = 2;
    q.addCtr(1, 0u, -CLP::INF, 1.0); // a cut
    q.addEntry(1e-9, 1, 0);
    q.addEntry(1.0, 1, 1);
    EXPECT_TRUE(q.compressMatrix(q.m_iBaseRowNum, q.m_iBaseColNum, false, true));
    EXPECT_EQ(q.m_iEntryNum, 3);
    EXPECT_EQ(q.m_piRowLen[0], 2);
    EXPECT_EQ(q.m_piRowLen[1], 1);
    EXPECT_EQ(q.m_iBaseEntryNum, 2); // base sizes only change in preprocessing mode
    EXPECT_TRUE(listsConsistent(q));
}

TEST(Compress, OutsidePreprocessingMode) {
    CLP lp;
    lp.openMatrix(2, 2, 4, true, true, 0, 0, 0);
    for (int j = 0; j < 2; ++j) lp.addVar(j, 0u, 1.0, 0.0, 1.0);
    for (int i = 0; i < 2; ++i) lp.addCtr(i, 0u, -CLP::INF, 1.0);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) lp.addEntry(1.0 + i + j, i, j);
    lp.m_iBaseRowNum = 2;
    lp.m_iBaseColNum = 2;
    lp.m_iBaseEntryNum = 4;
    // Two cuts and two generated columns; the first of each is deleted.
    for (int k = 0; k < 2; ++k) lp.addCtr(-1 - k, 0u, -CLP::INF, 3.0);
    for (int k = 0; k < 2; ++k) lp.addVar(-5 - k, 0u, 0.5, 0.0, 2.0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (i >= 2 || j >= 2) lp.addEntry(10.0 * i + j + 1, i, j);
    lp.buildRowColLists();
    lp.m_piRowFirst[2] = -1;
    lp.m_piColFirst[2] = -1;
    lp.m_uMatrixOrder = CLP::ORDER_BY_ROWS | CLP::ORDER_ROWS_PACKED;
    EXPECT_TRUE(lp.compressMatrix(lp.m_iBaseRowNum, lp.m_iBaseColNum, false, true));
    EXPECT_EQ(lp.m_iRowNum, 3);
    EXPECT_EQ(lp.m_iColNum, 3);
    EXPECT_EQ(lp.m_piCtrHd[2], -2);
    EXPECT_EQ(lp.m_piVarHd[2], -6);
    EXPECT_EQ(std::vector<int>(lp.m_piAuxBuf, lp.m_piAuxBuf + 4), (std::vector<int>{0, 1, -1, 2}));
    const int* rowMap = reinterpret_cast<const int*>(lp.m_pdAuxRowBuf);
    EXPECT_EQ(std::vector<int>(rowMap, rowMap + 4), (std::vector<int>{0, 1, -1, 2}));
    EXPECT_EQ(lp.m_iBaseRowNum, 2);
    EXPECT_EQ(lp.m_iBaseEntryNum, 4);
    EXPECT_EQ(lp.m_iEntryNum, 4 + 5);
    EXPECT_EQ(lp.m_uMatrixOrder, CLP::ORDER_BY_ROWS);
    EXPECT_TRUE(listsConsistent(lp));
}

TEST(Compress, BrokenInvariantIsReported) {
    CLP lp;
    buildGrid(lp);
    lp.m_pPrepStack = new CPrepStack(7, 100); // one column too many for the offset
    EXPECT_TRUE(throwsPtr<CDataException>([&] { lp.compressMatrix(0, 0, true, true); }));
}

TEST(Align, ByColumnsLayoutAndCapacity) {
    CLP lp;
    buildGrid(lp);
    // entry order made row-wise first, so the alignment has work to do
    lp.alignMatrixByRows();
    EXPECT_EQ(lp.m_uMatrixOrder, CLP::ORDER_BY_ROWS | CLP::ORDER_ROWS_PACKED);
    const int nz = lp.m_iEntryNum;
    EXPECT_EQ(lp.m_iMaxEntryNum, std::min(20 + 5, nz + nz / 3));
    std::multiset<Triplet> before;
    for (const Triplet& t : entriesByHandle(lp)) before.insert(t);
    lp.alignMatrixByColumns();
    EXPECT_EQ(lp.m_uMatrixOrder, CLP::ORDER_BY_COLUMNS | CLP::ORDER_COLUMNS_PACKED);
    EXPECT_EQ(lp.m_iEntryNum, nz);
    EXPECT_EQ(lp.m_iMaxEntryNum, nz + nz / 3);
    std::multiset<Triplet> after;
    for (const Triplet& t : entriesByHandle(lp)) after.insert(t);
    EXPECT_EQ(after, before);
    // contiguous per column, in column order
    int e = 0;
    for (int j = 0; j < lp.m_iColNum; ++j) {
        int len = 0;
        for (int f = lp.m_piColFirst[j]; f >= 0; f = lp.m_piColNext[f], ++e, ++len) EXPECT_EQ(f, e);
        EXPECT_EQ(len, lp.m_piColLen[j]);
    }
    EXPECT_EQ(e, nz);
    EXPECT_TRUE(listsConsistent(lp));
}

TEST(Align, CapacityKeptWhenLinesAreGenerated) {
    CLP lp;
    lp.openMatrix(3, 3, 6, true, false, 0, 0, 0);
    for (int j = 0; j < 3; ++j) lp.addVar(j, 0u, 1.0, 0.0, 1.0);
    for (int i = 0; i < 3; ++i) lp.addCtr(i, 0u, -CLP::INF, 1.0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (i != j) lp.addEntry(1.0 + i, i, j);
    const int cap = lp.m_iMaxEntryNum;
    ASSERT_GT(cap, 8);
    lp.alignMatrixByColumns();
    EXPECT_EQ(lp.m_iMaxEntryNum, cap); // GEN_ROWS: full capacity
    EXPECT_TRUE(listsConsistent(lp));
    lp.alignMatrixByRows();
    EXPECT_EQ(lp.m_iMaxEntryNum, 6 + 2); // by rows: always a third above the count
    EXPECT_TRUE(listsConsistent(lp));
    int e = 0;
    for (int i = 0; i < lp.m_iRowNum; ++i)
        for (int f = lp.m_piRowFirst[i]; f >= 0; f = lp.m_piRowNext[f], ++e) EXPECT_EQ(f, e);
    // After shrinking, adding entries grows the pool again.
    lp.addEntry(5.0, 0, 0);
    lp.addEntry(5.0, 1, 1);
    lp.addEntry(5.0, 2, 2);
    EXPECT_EQ(lp.m_iEntryNum, 9);
    EXPECT_TRUE(listsConsistent(lp, false)); // addEntry puts new entries at the list heads

    CLP q;
    q.openMatrix(3, 3, 6, false, false, 0, 0, 0);
    for (int j = 0; j < 3; ++j) q.addVar(j, 0u, 1.0, 0.0, 1.0);
    for (int i = 0; i < 3; ++i) q.addCtr(i, 0u, -CLP::INF, 1.0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (i != j) q.addEntry(1.0 + i, i, j);
    EXPECT_EQ(q.m_iMaxEntryNum, 9);
    q.alignMatrixByColumns();
    EXPECT_EQ(q.m_iMaxEntryNum, 8); // min(9, 6 + 2)
    // An empty pool: capacity 0 works and grows again.
    CLP z;
    z.openMatrix(1, 1, 0, false, false, 0, 0, 0);
    z.addVar(0, 0u, 1.0, 0.0, 1.0);
    z.addCtr(0, 0u, -CLP::INF, 1.0);
    z.alignMatrixByColumns();
    EXPECT_EQ(z.m_iMaxEntryNum, 0);
    EXPECT_EQ(z.m_piColFirst[0], -1);
    z.addEntry(1.0, 0, 0);
    EXPECT_EQ(z.m_iEntryNum, 1);
}
