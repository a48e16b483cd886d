// Bases installed from row and column states: values, duals, reduced costs and objective against
// hand computations and a dense reference; both traversals of the products; the getters; the
// edge cases of an empty partition, a problem without rows and a problem without a basis; the
// report of a failed solution check.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <random>
#include <vector>

#include "basisFixture.h"

using namespace basis_test;

namespace {

// max 3x + 2y;  r0: x + y <= 4;  r1: x + 3y <= 6;  0 <= x, y <= 10
Problem twoByTwo() {
    Problem pb;
    pb.cost = {3, 2};
    pb.lo = {0, 0};
    pb.up = {10, 10};
    pb.lhs = {-NO_SIDE, -NO_SIDE};
    pb.rhs = {4, 6};
    pb.entries = {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 3}};
    return pb;
}

// Boxed, fixed, one-sided and free columns; an equation, a range row and one-sided rows.
Problem mixed() {
    Problem pb;
    pb.cost = {1, -2, 0.5, 3, -1, 2};
    pb.lo = {0, -1, 2, -NO_BOUND, 0, -3};
    pb.up = {4, 5, 2, NO_BOUND, NO_BOUND, 3};
    pb.lhs = {2, -NO_SIDE, -1, 0, 1};
    pb.rhs = {2, 7, 6, NO_SIDE, 9};
    pb.entries = {{0, 0, 1},  {0, 1, 2},  {0, 3, -1}, {1, 1, 1},  {1, 2, 4},  {1, 4, 1}, {2, 0, -2}, {2, 3, 1},
                  {2, 5, 1},  {3, 2, 1},  {3, 4, -1}, {3, 5, 2},  {4, 0, 1},  {4, 1, 1}, {4, 3, 1},  {4, 4, 1},
                  {4, 5, -1}, {2, 4, 0.5}};
    return pb;
}

} // namespace

TEST(BasisSolution, HandComputedTwoByTwo) {
    auto lp = build(twoByTwo());
    // both rows tight at their right sides, both columns basic: x = 3, y = 1
    install(*lp, {1, 1}, {0, 0});
    EXPECT_EQ(lp->m_iBasisSize, 2);
    EXPECT_NEAR(lp->getVarValue(0), 3.0, 1e-12);
    EXPECT_NEAR(lp->getVarValue(1), 1.0, 1e-12);
    EXPECT_NEAR(lp->m_dObjVal, 11.0, 1e-12);
    EXPECT_NEAR(lp->m_pdDual[lp->m_piRowState[0] - 1], 3.5, 1e-12);
    EXPECT_NEAR(lp->m_pdDual[lp->m_piRowState[1] - 1], -0.5, 1e-12);
    EXPECT_NEAR(lp->getRowValue(0), 4.0, 1e-12);

    // r0 tight, x basic, y held at 0: x = 4, r1 off its side with activity 4, d_y = 2 - 3 = -1
    install(*lp, {1, 0}, {0, -1});
    EXPECT_NEAR(lp->getVarValue(0), 4.0, 1e-12);
    EXPECT_NEAR(lp->getRowValue(1), 4.0, 1e-12);
    EXPECT_NEAR(lp->m_dObjVal, 12.0, 1e-12);
    EXPECT_NEAR(lp->m_pdDual[0], 3.0, 1e-12);
    const int py = ~lp->m_piColState[1];
    EXPECT_NEAR(lp->m_pdDual[py], -1.0, 1e-12);
    EXPECT_NEAR(lp->getReducedCost(1, lp->m_pdCost[1], lp->m_pdDual), -1.0, 1e-12);
    EXPECT_NEAR(lp->getCtrRightSlack(1, true), 2.0, 1e-12);
    EXPECT_EQ(lp->getCtrRightSlack(0, true), 0.0);
    EXPECT_EQ(lp->getCtrLeftSlack(0, false), CLP::INF);

    // empty partition: every column held, the values of the rows are the sums of the held columns
    install(*lp, {0, 0}, {1, -1});
    EXPECT_EQ(lp->m_iBasisSize, 0);
    EXPECT_NEAR(lp->m_pdBasicVal[lp->m_piRowState[0] - CLP::SHIFT], 10.0, 1e-12);
    EXPECT_NEAR(lp->m_pdBasicVal[lp->m_piRowState[1] - CLP::SHIFT], 10.0, 1e-12);
    EXPECT_NEAR(lp->m_dObjVal, 30.0, 1e-12);
    EXPECT_NEAR(lp->m_dNonBasicObj, 30.0, 1e-12);
    EXPECT_NEAR(lp->m_pdDual[0] + lp->m_pdDual[1], 5.0, 1e-12); // reduced costs are the costs
}

namespace {

// Draws a partition of lp: each row tight at a side it has (-1 left, 1 right) or not (0), and as
// many columns basic (0) as rows are tight, the other columns held at a random bound (-1, 1).
// Returns the number of tight rows, or -1 when it exceeds the number of columns.
int randomPartition(const CLP& lp, std::mt19937& rng, std::vector<int>& rowCode, std::vector<int>& colCode) {
    const int m = lp.m_iRowNum, n = lp.m_iColNum;
    rowCode.assign(m, 0);
    colCode.assign(n, 0);
    int k = 0;
    for (int i = 0; i < m; ++i) {
        int c = std::uniform_int_distribution<int>(-1, 1)(rng);
        const unsigned t = lp.m_puCtrType[i];
        if (c > 0 && !(t & CLP::CTR_HAS_RHS)) c = 0;
        if (c < 0 && !(t & CLP::CTR_HAS_LHS)) c = 0;
        rowCode[i] = c;
        k += c != 0;
    }
    std::vector<int> perm(n);
    for (int j = 0; j < n; ++j) perm[j] = j;
    std::shuffle(perm.begin(), perm.end(), rng);
    for (int j = 0; j < n; ++j) colCode[j] = std::uniform_int_distribution<int>(0, 1)(rng) ? 1 : -1;
    if (k > n) return -1;
    for (int t = 0; t < k; ++t) colCode[perm[t]] = 0;
    return k;
}
} // namespace

// Every nonsingular choice of tight rows and basic columns of the mixed problem (with random
// sides for the held lines) agrees with the dense computation, in both traversals.
TEST(BasisSolution, AllSmallPartitionsMatchDenseReference) {
    auto lp = build(mixed());
    const int m = lp->m_iRowNum, n = lp->m_iColNum;
    std::mt19937 rng(7);
    int tested = 0, withK[7] = {};
    for (int trial = 0; trial < 400; ++trial) {
        std::vector<int> rowCode, colCode;
        const int k = randomPartition(*lp, rng, rowCode, colCode);
        if (k < 0 || !tryInstall(*lp, rowCode, colCode)) continue;
        const Dense d = dense(*lp);
        if (!d.ok) continue;
        ++tested;
        ++withK[k];
        EXPECT_LT(deviationFromDense(*lp), 1e-9) << "trial " << trial;
        for (int j = 0; j < n; ++j) EXPECT_LT(relDiff(lp->getVarValue(j), d.colValue[j]), 1e-9);
        EXPECT_EQ(lp->m_iCheckFailNum, 0);
        EXPECT_TRUE(lp->checkBasis("test"));
        EXPECT_LT(lp->checkSolution(1e-9, "test"), 1e-9);

        // the other traversals give the same values and duals
        const int me = m + lp->m_iExtraRowNum;
        for (int rule : {-1, 1}) {
            std::vector<double> x(lp->m_pdBasicVal, lp->m_pdBasicVal + me);
            for (int q = lp->m_iBasisSize; q < me; ++q) x[q] = lp->m_pdNonBasicRowSum[lp->m_piBasicRow[q]];
            lp->extendPrimeSolution(x.data(), -1, rule);
            for (int q = 0; q < me; ++q) EXPECT_LT(relDiff(x[q], lp->m_pdBasicVal[q]), 1e-9);
            std::vector<double> y(lp->m_pdDual, lp->m_pdDual + n);
            for (int p = lp->m_iBasisSize; p < n; ++p) y[p] = lp->m_pdCost[lp->m_piBasicCol[p]];
            lp->extendDualSolution(y.data(), rule, false);
            for (int p = 0; p < n; ++p) EXPECT_LT(relDiff(y[p], lp->m_pdDual[p]), 1e-9) << "rule " << rule;
        }
    }
    EXPECT_GT(tested, 100);
    for (int k = 0; k <= 4; ++k) EXPECT_GT(withK[k], 0) << "no partition of size " << k;
}

// The column-wise completion of the duals gives every held position exactly the reduced cost of
// the walk along the column over its tight rows, bit for bit and with the sign of a zero, on
// every partition in turn (stale row multipliers of an earlier call would show). Costs of -0
// are among the starts.
TEST(BasisSolution, ColumnWiseDualsEqualTheColumnWalksBitForBit) {
    auto lp = build(mixed());
    const int n = lp->m_iColNum;
    lp->m_pdCost[0] = -0.0;
    lp->m_pdCost[4] = -0.0;
    lp->m_pdCost[5] = 0.0;
    std::mt19937 rng(11);
    int tested = 0, negativeZeros = 0;
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<int> rowCode, colCode;
        if (randomPartition(*lp, rng, rowCode, colCode) < 0 || !tryInstall(*lp, rowCode, colCode)) continue;
        ++tested;
        std::vector<double> y(lp->m_pdDual, lp->m_pdDual + n);
        for (int p = lp->m_iBasisSize; p < n; ++p) y[p] = lp->m_pdCost[lp->m_piBasicCol[p]];
        lp->extendDualSolution(y.data(), 1, false);
        for (int p = lp->m_iBasisSize; p < n; ++p) {
            const int j = lp->m_piBasicCol[p];
            const double expect = lp->getReducedCost(j, lp->m_pdCost[j], y.data());
            EXPECT_EQ(std::memcmp(&y[p], &expect, sizeof(double)), 0)
                << "trial " << trial << " column " << j << ": " << y[p] << " against " << expect;
            negativeZeros += expect == 0.0 && std::signbit(expect);
        }
    }
    EXPECT_GT(tested, 100);
    EXPECT_GT(negativeZeros, 0); // the walk from a cost of -0 ends at -0 somewhere
}

// A fixed column's reduced cost is the same whichever traversal the product takes.
TEST(BasisSolution, FixedColumnReducedCostIndependentOfTraversal) {
    auto lp = build(mixed()); // column 2 is fixed at 2
    ASSERT_TRUE(lp->m_puVarType[2] & CLP::VAR_FIXED);
    install(*lp, {-1, 1, 0, 0, 0}, {0, 0, -1, 1, -1, -1});
    ASSERT_EQ(lp->m_iBasisSize, 2);
    const int p = ~lp->m_piColState[2];
    ASSERT_GE(p, lp->m_iBasisSize);
    const double expect = lp->getReducedCost(2, lp->m_pdCost[2], lp->m_pdDual);
    for (int rule : {-1, 1}) {
        for (bool withFixed : {false, true}) {
            std::vector<double> y(lp->m_pdDual, lp->m_pdDual + lp->m_iColNum);
            for (int q = lp->m_iBasisSize; q < lp->m_iColNum; ++q) y[q] = lp->m_pdCost[lp->m_piBasicCol[q]];
            lp->extendDualSolution(y.data(), rule, withFixed);
            EXPECT_NEAR(y[p], expect, 1e-12) << "rule " << rule << " withFixed " << withFixed;
        }
    }
    EXPECT_NE(expect, lp->m_pdCost[2]); // the column has entries in tight rows
}

TEST(BasisSolution, ProblemWithoutRows) {
    Problem pb;
    pb.cost = {1, -2, 3};
    pb.lo = {0, -1, 2};
    pb.up = {5, 4, 6};
    auto lp = build(pb); // dimension 0 of the factorisation: must not divide by the row count
    install(*lp, {}, {1, -1, -1});
    EXPECT_EQ(lp->m_iBasisSize, 0);
    EXPECT_NEAR(lp->m_dObjVal, 5 + 2 + 6, 1e-12);
    EXPECT_NEAR(lp->getVarValue(1), -1.0, 1e-12);
    std::vector<double> x(3);
    EXPECT_EQ(lp->getPrimeSolution(lp->m_pdBasicVal, x.data()), 3);
    EXPECT_EQ(x, (std::vector<double>{5, -1, 2}));
}

TEST(BasisSolution, SlacksAndUserUnits) {
    Problem pb = mixed();
    auto lp = build(pb);
    // give rows, columns and the objective exponents; the getters must convert with them
    lp->m_pcColScale[0] = 2;
    lp->m_pcColScale[1] = -1;
    lp->m_pcRowScale[0] = 3;
    lp->m_pcRowScale[4] = -2;
    lp->m_iObjScaleExp = 1;
    install(*lp, {-1, 1, 0, 0, 0}, {0, 0, -1, 1, -1, -1});
    std::vector<double> x(lp->m_iColNum);
    lp->m_uPrepFlags = 0;
    ASSERT_EQ(lp->getPrimeSolution(lp->m_pdBasicVal, x.data()), lp->m_iColNum);
    for (int j = 0; j < lp->m_iColNum; ++j)
        EXPECT_DOUBLE_EQ(x[j], std::ldexp(lp->getVarValue(j), lp->m_pcColScale[j])) << j;
    std::vector<double> y(lp->m_iRowNum);
    lp->getDualRowVars(y.data(), lp->m_pdDual, false);
    const int p0 = ~lp->m_piRowState[0];
    EXPECT_DOUBLE_EQ(y[0], std::ldexp(lp->m_pdDual[p0], 3 - 1));
    EXPECT_EQ(y[2], 0.0); // off its sides
    // row 0 is an equation tight at its left side: both slacks 0; row 1 has no left side
    EXPECT_EQ(lp->getCtrRightSlack(0, false), 0.0);
    EXPECT_EQ(lp->getCtrLeftSlack(0, false), 0.0);
    EXPECT_EQ(lp->getCtrLeftSlack(1, false), CLP::INF);
    EXPECT_EQ(lp->getCtrRightSlack(3, false), CLP::INF);
    // row 4 off its sides: slack in user units
    const double act = lp->getRowValue(4);
    EXPECT_DOUBLE_EQ(lp->getCtrRightSlack(4, false), std::ldexp(9 - act, 2));
    EXPECT_DOUBLE_EQ(lp->getCtrLeftSlack(4, true), act - 1);
    // activity through the basic values agrees with the activity from the column values
    std::vector<double> cols(lp->m_iColNum);
    for (int j = 0; j < lp->m_iColNum; ++j) cols[j] = lp->getVarValue(j);
    for (int i = 0; i < lp->m_iRowNum; ++i) EXPECT_NEAR(lp->getRowValue(i, cols.data()), lp->getRowValue(i), 1e-9);
}

// Without simplex memory (preprocessing proved infeasibility) nothing is read or written.
TEST(BasisSolution, NoBasisNoSolution) {
    Problem pb = twoByTwo();
    auto lp = std::make_unique<CLP>("nobasis");
    lp->openMatrix(2, 2, 4, false, false, 0, 0, 0);
    for (int j = 0; j < 2; ++j) lp->addVar(j, 0, pb.cost[j], pb.lo[j], pb.up[j]);
    for (int i = 0; i < 2; ++i) lp->addCtr(i, 0, pb.lhs[i], pb.rhs[i]);
    lp->m_uState = CLP::STATE_CLOSED | CLP::STATE_SOLVED | CLP::STATE_INFEASIBLE;
    std::vector<double> bounds(lp->m_pdVarBd, lp->m_pdVarBd + 4);
    EXPECT_EQ(lp->getPrimeSolution(lp->m_pdBasicVal, lp->m_pdVarBd), 0);
    std::vector<double> x(2, -7.0);
    EXPECT_EQ(lp->getPrimeSolution(lp->m_pdBasicVal, x.data()), 0);
    EXPECT_EQ(x, (std::vector<double>{-7.0, -7.0}));
    EXPECT_EQ(std::vector<double>(lp->m_pdVarBd, lp->m_pdVarBd + 4), bounds);
    std::vector<double> y(2, -7.0);
    lp->getDualRowVars(y.data(), lp->m_pdDual, false);
    EXPECT_EQ(y, (std::vector<double>{0.0, 0.0}));
    // with a basis the bound storage is still refused as a target
    auto lp2 = build(twoByTwo());
    install(*lp2, {1, 0}, {0, -1});
    EXPECT_EQ(lp2->getPrimeSolution(lp2->m_pdBasicVal, lp2->m_pdVarBd), 0);
    EXPECT_EQ(lp2->m_pdVarBd[0], 0.0);
    EXPECT_EQ(lp2->m_pdVarBd[1], 10.0);
}

TEST(BasisSolution, SwapsAndScatters) {
    auto lp = build(mixed());
    install(*lp, {-1, 1, 0, 0, 0}, {0, 0, -1, 1, -1, -1});
    const int k = lp->m_iBasisSize, n = lp->m_iColNum, m = lp->m_iRowNum;
    std::vector<int> states(lp->m_piColState, lp->m_piColState + n);
    std::vector<double> duals(lp->m_pdDual, lp->m_pdDual + n);
    lp->swapNonBasicColumns(k + 1, k + 1);
    lp->swapNonBasicRows(k, k);
    EXPECT_EQ(std::vector<int>(lp->m_piColState, lp->m_piColState + n), states);
    lp->swapNonBasicColumns(k, n - 1);
    EXPECT_TRUE(lp->checkBasis("swap"));
    EXPECT_DOUBLE_EQ(lp->m_pdDual[k], duals[n - 1]);
    lp->swapNonBasicRows(k, m - 1);
    EXPECT_TRUE(lp->checkBasis("swap"));
    EXPECT_LT(lp->checkSolution(1e-9, "swap"), 1e-9);
    EXPECT_EQ(lp->m_iCheckFailNum, 0);

    // scatters by position
    std::vector<double> d(n + m + 4, -1.0);
    lp->unpackRowForBasis(4, d.data());
    for (int t = lp->m_piRowFirst[4]; t >= 0; t = lp->m_piRowNext[t])
        EXPECT_EQ(d[lp->getColumnPosition(lp->m_piEntryCol[t])], lp->m_pdEntryVal[t]);
    double ar = -1.0;
    lp->unpackColumnForBasis(0, d.data(), 4, &ar);
    EXPECT_EQ(ar, 1.0);                                // row 4 is off its sides
    EXPECT_EQ(d[~lp->m_piRowState[0]], 1.0);           // row 0 is tight
    EXPECT_EQ(d[lp->m_piRowState[1] - 1], 0.0);        // no entry in row 1
}

// A failed solution check tells which side is off: a kept value or dual that was corrupted leaves
// the partition equations unsolved by the kept side only, while the recomputed side solves them.
TEST(BasisSolution, FailedCheckNamesTheSideThatMissesTheEquations) {
    struct Case {
        bool dual;
        const char* what;
    };
    for (const Case& c : {Case{false, "primal value"}, Case{true, "dual value"}}) {
        // both rows tight, both columns basic: x = 3, y = 1
        auto lp = build(twoByTwo());
        install(*lp, {1, 1}, {0, 0});
        ASSERT_EQ(lp->m_iBasisSize, 2);
        if (c.dual) lp->m_pdDual[0] += 0.5;
        else lp->m_pdBasicVal[0] += 0.5;
        testing::internal::CaptureStderr();
        EXPECT_GT(lp->checkSolution(1e-9, "corrupt"), 1e-9) << c.what;
        const std::string line = testing::internal::GetCapturedStderr();
        EXPECT_EQ(lp->m_iCheckFailNum, 1);
        EXPECT_NE(line.find(c.what), std::string::npos) << line;
        const size_t at = line.find("partition equations off by ");
        ASSERT_NE(at, std::string::npos) << line;
        double pk = -1, pr = -1, dk = -1, dr = -1;
        const char* format = "partition equations off by %lg kept, %lg recomputed (values), %lg kept, %lg";
        ASSERT_EQ(std::sscanf(line.c_str() + at, format, &pk, &pr, &dk, &dr), 4) << line;
        EXPECT_LT(pr, 1e-12) << line;
        EXPECT_LT(dr, 1e-12) << line;
        EXPECT_GT(c.dual ? dk : pk, 0.01) << line;
        EXPECT_LT(c.dual ? pk : dk, 1e-12) << line;
    }
}
