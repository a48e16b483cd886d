// Sequences of basis changes on a table of small problems: after every pivot the incremental
// values, duals and objective agree with a fresh recomputation (the invariant checker stays
// silent) and with the dense reference, with LU updates and with refactorisation after every
// change. Also the single substitutions: side switches, bound rows, partition growth, the pivot
// tolerance of the LU update, and a failed LU update that leaves the partition unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "basisFixture.h"

using namespace basis_test;

namespace {

struct Case {
    const char* name;
    Problem pb;
};

Problem boxedDense() {
    // every column boxed, dense rows with ranges: every substitution is possible
    Problem pb;
    pb.cost = {1, 2, -1, 0.5, 3};
    pb.lo = {-2, 0, -1, 0, -4};
    pb.up = {3, 5, 4, 1, 2};
    pb.lhs = {-3, -NO_SIDE, 0, -8};
    pb.rhs = {6, 5, 7, NO_SIDE};
    const double a[4][5] = {{1, 2, 0, -1, 1}, {3, -1, 1, 0, 2}, {0, 1, 4, 2, -1}, {2, 0, -1, 1, 1}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 5; ++j)
            if (a[i][j] != 0) pb.entries.push_back({i, j, a[i][j]});
    return pb;
}

Problem withEquationsAndFree() {
    Problem pb;
    pb.cost = {-1, 1, 2, 0, -3, 1};
    pb.lo = {0, -NO_BOUND, -1, 0, -2, 0};
    pb.up = {4, NO_BOUND, 1, 10, 2, 3};
    pb.lhs = {1, 2, -NO_SIDE, -5, 0};
    pb.rhs = {1, 6, 4, 5, 0};
    pb.entries = {{0, 0, 1}, {0, 1, 1}, {0, 2, -1}, {1, 1, 2},  {1, 3, 1}, {1, 5, -1}, {2, 0, 3}, {2, 2, 1},
                  {2, 4, 1}, {3, 3, 1}, {3, 4, 2},  {3, 5, 1},  {4, 0, 1}, {4, 5, 2},  {4, 2, 1}, {2, 5, 0.5}};
    return pb;
}

Problem tallSparse() {
    // more rows than columns, many one-sided rows
    Problem pb;
    pb.cost = {2, -1, 1};
    pb.lo = {0, 0, -5};
    pb.up = {8, 6, 5};
    pb.lhs = {-NO_SIDE, 1, -NO_SIDE, -2, 0, -1};
    pb.rhs = {7, NO_SIDE, 3, 2, 9, 1};
    pb.entries = {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 2, -1}, {2, 1, 1}, {2, 2, 1},
                  {3, 0, 1}, {3, 1, -1}, {4, 0, 2}, {4, 1, 1}, {4, 2, 1}, {5, 2, 1}};
    return pb;
}

std::vector<Case> cases() {
    return {{"boxedDense", boxedDense()}, {"equationsAndFree", withEquationsAndFree()}, {"tallSparse", tallSparse()}};
}

} // namespace

TEST(Pivots, RandomSequencesKeepCheckerSilent) {
    int kinds[5] = {};
    int maxExtra = 0, maxGrowth = 0, luUpdates = 0;
    for (const Case& c : cases()) {
        for (int luCap : {1000, 0}) {
            for (unsigned seed = 1; seed <= 6; ++seed) {
                auto lp = build(c.pb);
                lp->m_iLUCap = luCap;
                const int m = lp->m_iRowNum, n = lp->m_iColNum;
                // start with every row off its sides and every column at a finite bound; a free
                // column starts in the partition with the first row (an equation) tight
                std::vector<int> rowCode(m, 0), colCode(n);
                for (int j = 0; j < n; ++j) {
                    const unsigned t = lp->m_puVarType[j];
                    if (!(t & (CLP::VAR_HAS_LB | CLP::VAR_HAS_UB))) {
                        colCode[j] = 0;
                        rowCode[0] = -1;
                        continue;
                    }
                    const bool up = (t & CLP::VAR_HAS_UB) && ((seed & 1) || !(t & CLP::VAR_HAS_LB));
                    colCode[j] = up ? 1 : -1;
                }
                install(*lp, rowCode, colCode);
                std::mt19937 rng(seed * 7919u + static_cast<unsigned>(luCap));
                int done = 0;
                for (int attempt = 0; attempt < 400 && done < 60; ++attempt) {
                    const int kBefore = lp->m_iBasisSize;
                    const int multBefore = lp->m_pLU->m_iMultNum;
                    int kind = -1;
                    bool ok;
                    try {
                        ok = randomPivot(*lp, rng, &kind);
                    } catch (CDegenException* ex) {
                        // a refactorisation of a nearly singular partition: start over from it
                        delete ex;
                        install(*lp, rowCode, colCode);
                        continue;
                    }
                    if (!ok) continue;
                    ++done;
                    ++kinds[kind];
                    if (lp->m_pLU->m_iMultNum > multBefore) ++luUpdates;
                    maxExtra = std::max(maxExtra, lp->m_iExtraRowNum);
                    maxGrowth = std::max(maxGrowth, lp->m_iBasisSize - kBefore);
                    const std::string where = std::string(c.name) + " cap " + std::to_string(luCap) + " seed " +
                                              std::to_string(seed) + " pivot " + std::to_string(done);
                    ASSERT_TRUE(lp->checkBasis(where.c_str())) << where;
                    ASSERT_LT(lp->checkSolution(1e-7, where.c_str()), 1e-7) << where;
                    ASSERT_LT(deviationFromDense(*lp), 1e-7) << where << " kind " << kind;
                    if (luCap == 0) {
                        EXPECT_EQ(lp->m_pLU->m_iMultNum, 0) << where;
                    }
                }
                EXPECT_GE(done, 30) << c.name << " seed " << seed;
                EXPECT_EQ(lp->m_iCheckFailNum, 0);
                // a refactorisation gives the same point
                const Dense before = dense(*lp);
                lp->updateSolution();
                EXPECT_EQ(lp->m_iExtraRowNum, 0);
                EXPECT_LT(deviationFromDense(*lp), 1e-7);
                (void)before;
            }
        }
    }
    for (int kind = 0; kind <= 4; ++kind) EXPECT_GT(kinds[kind], 0) << "basis change of kind " << kind << " never ran";
    EXPECT_GT(maxExtra, 0);  // bound rows were created
    EXPECT_GT(maxGrowth, 0); // the partition grew
    EXPECT_GT(luUpdates, 0); // the LU was updated in place
}

// Hand-made single changes on the two-row problem of the solution tests.
namespace {
Problem small() {
    Problem pb;
    pb.cost = {3, 2, 1};
    pb.lo = {0, 0, 0};
    pb.up = {10, 10, 4};
    pb.lhs = {-NO_SIDE, 1, -2};
    pb.rhs = {4, 6, NO_SIDE};
    pb.entries = {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {1, 0, 1}, {1, 1, 3}, {2, 1, 1}, {2, 2, -2}};
    return pb;
}

// Sets the pivot data for releasing tight position p towards the line code, as randomPivot does,
// with a chosen target of the blocking line at value position q.
void pivotData(CLP& lp, int p, int code, int q, double target) {
    const int k = lp.m_iBasisSize, me = lp.m_iRowNum + lp.m_iExtraRowNum, n = lp.m_iColNum;
    if (p < k) {
        for (int t = 0; t < me; ++t) lp.m_pdUb[t] = 0.0;
        lp.m_pdUb[p] = 1.0;
        lp.computeX(lp.m_pdUb, -1);
    } else {
        const int c = lp.m_piBasicCol[p];
        lp.unpackColumnForBasis(c, lp.m_pdUb, -1, nullptr);
        lp.computeX(lp.m_pdUb, c);
    }
    lp.m_dPrimeStep = (lp.m_pdBasicVal[q] - target) / lp.m_pdUb[q];
    if (code < 1) {
        for (int t = 0; t < n; ++t) lp.m_pdUd[t] = 0.0;
        lp.m_pdUd[q] = 1.0;
    } else {
        lp.unpackRowForBasis(code - 1, lp.m_pdUd);
    }
    lp.computeY(lp.m_pdUd, true);
    lp.m_dPivot = lp.m_pdUd[p];
    lp.m_dDualStep = lp.m_pdDual[p] / lp.m_dPivot;
    lp.m_dPivLineVal = p < k ? -lp.m_pdDual[p] * lp.m_dPrimeStep : lp.m_pdDual[p] * lp.m_dPrimeStep;
}
} // namespace

TEST(Pivots, BoundRowsAndGrowth) {
    auto lp = build(boxedDense());
    const int m = lp->m_iRowNum;
    // r0 tight at 6, r1 tight at 5 (x0, x1 basic: a 2x2 partition with off-diagonal entries)
    install(*lp, {1, 1, 0, 0}, {0, 0, -1, -1, 1});
    ASSERT_EQ(lp->m_iBasisSize, 2);
    ASSERT_GT(lp->m_pLU->m_iEntryNum, 0);

    // release r0 (basis row 0): x0 falls to its lower bound -2 and stays in the partition through
    // its bound row -> e = 1, and r0 takes the new value position m + e - 1
    const int q0 = lp->getColumnPosition(0);
    pivotData(*lp, 0, ~0, q0, -2.0);
    ASSERT_GE(std::fabs(lp->m_dPivot), lp->m_dMaxPivTol);
    lp->doPivot(~0, 0, false);
    ASSERT_EQ(lp->m_pLU->m_iMultNum, 1);
    EXPECT_EQ(lp->m_iExtraRowNum, 1);
    EXPECT_EQ(lp->m_piBasicRow[0], ~0);
    EXPECT_EQ(lp->m_piRowState[0], CLP::SHIFT + m + lp->m_iExtraRowNum - 1);
    EXPECT_EQ(lp->m_piColState[0], ~q0);
    EXPECT_TRUE(lp->checkBasis("bound row"));
    EXPECT_LT(lp->checkSolution(1e-12, "bound row"), 1e-12);
    EXPECT_LT(deviationFromDense(*lp), 1e-12);
    EXPECT_NEAR(lp->getVarValue(0), -2.0, 1e-12);
    // computeX with the bound row in place reproduces the same values
    std::vector<double> before(lp->m_pdBasicVal, lp->m_pdBasicVal + m + 1);
    lp->computeX(nullptr, -1);
    for (int q = 0; q < m + 1; ++q) EXPECT_NEAR(lp->m_pdBasicVal[q], before[q], 1e-12);

    // moving the bound of a column held through its bound row leaves the held sums alone
    {
        std::vector<double> sums(lp->m_pdNonBasicRowSum, lp->m_pdNonBasicRowSum + m);
        const double obj = lp->m_dNonBasicObj;
        lp->m_iBdChanged = 1;
        lp->setVarLoBound(0, -3.0);
        EXPECT_EQ(lp->m_iBdChanged, -1);
        for (int i = 0; i < m; ++i) EXPECT_EQ(lp->m_pdNonBasicRowSum[i], sums[i]);
        EXPECT_EQ(lp->m_dNonBasicObj, obj);
        lp->setVarLoBound(0, -2.0);
        lp->m_iBdChanged = 0;
    }

    // release held x2: it enters against r2 becoming tight at its left side 0 -> the partition
    // grows by one (with the LU grown by one position)
    const int kBefore = lp->m_iBasisSize;
    const int p2 = ~lp->m_piColState[2];
    const int qr2 = lp->m_piRowState[2] - CLP::SHIFT;
    pivotData(*lp, p2, 3, qr2, 0.0);
    ASSERT_GE(std::fabs(lp->m_dPivot), lp->m_dMaxPivTol);
    lp->doPivot(3, p2, false);
    EXPECT_EQ(lp->m_iBasisSize, kBefore + 1);
    EXPECT_EQ(lp->m_pLU->m_iDim, kBefore + 1);
    EXPECT_TRUE(lp->checkBasis("growth"));
    EXPECT_LT(lp->checkSolution(1e-12, "growth"), 1e-12);
    EXPECT_LT(deviationFromDense(*lp), 1e-12);
    EXPECT_NEAR(lp->getRowValue(2), 0.0, 1e-12);

    // the bound row is released again: x0 becomes basic, r3 (off its sides) becomes tight, and
    // the last value position fills r3's place
    const int pb = [&] {
        for (int p = 0; p < lp->m_iBasisSize; ++p)
            if (lp->m_piBasicRow[p] == ~0) return p;
        return -1;
    }();
    ASSERT_GE(pb, 0);
    const int qr3 = lp->m_piRowState[3] - CLP::SHIFT;
    pivotData(*lp, pb, 4, qr3, -8.0);
    ASSERT_GE(std::fabs(lp->m_dPivot), lp->m_dMaxPivTol);
    lp->doPivot(4, pb, false);
    EXPECT_EQ(lp->m_pLU->m_iMultNum, 3);
    EXPECT_EQ(lp->m_iExtraRowNum, 0);
    EXPECT_GE(lp->m_piColState[0], CLP::SHIFT);
    EXPECT_TRUE(lp->checkBasis("release"));
    EXPECT_LT(lp->checkSolution(1e-12, "release"), 1e-12);
    EXPECT_LT(deviationFromDense(*lp), 1e-12);
    EXPECT_NEAR(lp->getRowValue(3), -8.0, 1e-12);

    // after a refactorisation the bound rows are gone and k is smaller by their number
    const int e = lp->m_iExtraRowNum, k = lp->m_iBasisSize;
    const Dense d = dense(*lp);
    lp->updateSolution();
    EXPECT_EQ(lp->m_iExtraRowNum, 0);
    EXPECT_EQ(lp->m_iBasisSize, k - e);
    for (int j = 0; j < lp->m_iColNum; ++j) EXPECT_NEAR(lp->getVarValue(j), d.colValue[j], 1e-12);
    EXPECT_EQ(lp->m_iCheckFailNum, 0);
}

TEST(Pivots, SideSwitchesLeaveTheLUAlone) {
    auto lp = build(small());
    install(*lp, {1, 0, 0}, {0, -1, -1});
    const int mults = lp->m_pLU->m_iMultNum;
    // held z moves from 0 to its upper bound 4
    const int pz = ~lp->m_piColState[2];
    lp->unpackColumnForBasis(2, lp->m_pdUb, -1, nullptr);
    lp->computeX(lp->m_pdUb, 2);
    lp->m_dPrimeStep = 4.0;
    lp->m_dPivLineVal = lp->m_pdDual[pz] * 4.0;
    lp->m_dPivot = 1.0;
    EXPECT_EQ(lp->substituteColumnForColumn(pz, 2, true), 0);
    lp->m_dObjVal += lp->m_dPivLineVal;
    EXPECT_EQ(lp->m_piColState[2], pz + 1);
    EXPECT_EQ(lp->m_pLU->m_iMultNum, mults);
    EXPECT_LT(lp->checkSolution(1e-12, "switch"), 1e-12);
    EXPECT_NEAR(lp->getVarValue(2), 4.0, 0.0);

    // the range row r1 (1 <= x + 3y <= 6) tight at 6, then switched to 1 through doPivot
    install(*lp, {0, 1, 0}, {0, -1, -1});
    lp->m_pdUb[0] = 1.0;
    for (int q = 1; q < 3; ++q) lp->m_pdUb[q] = 0.0;
    lp->computeX(lp->m_pdUb, -1);
    lp->m_dPrimeStep = 5.0; // the row side falls by 5
    lp->m_dPivLineVal = -lp->m_pdDual[0] * 5.0;
    lp->doPivot(2, 0, false);
    EXPECT_EQ(lp->m_piRowState[1], ~0);
    EXPECT_NEAR(lp->getVarValue(0), 1.0, 1e-12);
    EXPECT_LT(lp->checkSolution(1e-12, "row switch"), 1e-12);
    EXPECT_EQ(lp->m_iCheckFailNum, 0);
}

TEST(Pivots, PivotToleranceDecidesTheUpdate) {
    for (double factor : {0.999, 1.0}) {
        auto lp = build(boxedDense());
        install(*lp, {1, -1, 0, 0}, {0, 0, -1, -1, 1});
        ASSERT_EQ(lp->m_pLU->m_iMultNum, 0);
        // a real change of partition: basic column 0 leaves, held column 2 enters
        const int p = ~lp->m_piColState[2];
        pivotData(*lp, p, ~0, lp->getColumnPosition(0), 3.0);
        lp->m_dPivot = factor * lp->m_dMaxPivTol;
        const int res = lp->substituteColumnForColumn(p, 0, true);
        if (factor < 1.0) {
            EXPECT_EQ(res, -1);
        } else {
            ASSERT_GT(lp->m_pLU->m_iEntryNum, 0);
            EXPECT_EQ(res, 1);
            EXPECT_EQ(lp->m_pLU->m_iMultNum, 1);
        }
        EXPECT_TRUE(lp->checkBasis("tol"));
    }
}

TEST(Pivots, FailedUpdateKeepsThePartition) {
    auto lp = build(boxedDense());
    install(*lp, {1, -1, 0, 0}, {0, 0, -1, -1, 1});
    // first a successful update so that multiplicators exist
    const int p = ~lp->m_piColState[2];
    pivotData(*lp, p, ~0, lp->getColumnPosition(0), 3.0);
    lp->m_dPivot = 1.0;
    ASSERT_EQ(lp->substituteColumnForColumn(p, 0, true), 1);
    lp->updatePrimalSolution(lp->m_dPrimeStep);
    lp->updateDualSolution(p, lp->m_dDualStep);
    ASSERT_GT(lp->m_pLU->m_iMultNum, 0);
    // replace basis row 0 by a row that makes the partition singular: the duplicate of basis
    // row 1 restricted to the partition. The update fails and nothing changes.
    const std::vector<int> rows(lp->m_piRowState, lp->m_piRowState + lp->m_iRowNum);
    const std::vector<int> cols(lp->m_piColState, lp->m_piColState + lp->m_iColNum);
    const int other = lp->m_piBasicRow[1];
    double* val = lp->m_pdAuxBuf;
    int* col = lp->m_piAuxBuf;
    int nz = 0;
    for (int t = lp->m_piRowFirst[other]; t >= 0; t = lp->m_piRowNext[t]) {
        val[nz] = lp->m_pdEntryVal[t];
        col[nz++] = lp->m_piEntryCol[t];
    }
    const int r = lp->addNewRow(99, 0, -NO_SIDE, NO_SIDE, nz, val, col, true, 0, 0, true);
    lp->m_dPivot = 1.0;
    const int res = lp->substituteRowForRow(0, r, true);
    EXPECT_EQ(res, -2);
    EXPECT_FALSE(lp->m_bPivotChangedPartition);
    EXPECT_EQ(std::vector<int>(lp->m_piRowState, lp->m_piRowState + rows.size()), rows);
    EXPECT_EQ(std::vector<int>(lp->m_piColState, lp->m_piColState + cols.size()), cols);
    EXPECT_TRUE(lp->checkBasis("failed update"));
}
