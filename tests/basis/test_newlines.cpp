// Rows and columns added to a problem with a basis: their scaling, their entry outside the
// partition with consistent sums, values, duals, objective and entry counts, columns without
// finite bounds that enter the partition instead (also in rounds of column generation, checked
// against solves from scratch), the normalisation of rows over a stale column set, row copies,
// and the growth of the simplex blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "basisFixture.h"

using namespace basis_test;

namespace {

// max x0 + 2x1 - x2 + x3;  r0: x0 + x1 + x2 <= 6;  r1: 2 <= x0 - x1 + 3x3 <= 9;  r2: x1 + x2 + x3 >= 1
Problem base() {
    Problem pb;
    pb.cost = {1, 2, -1, 1};
    pb.lo = {0, 0, -2, 0};
    pb.up = {5, 4, 3, 3};
    pb.lhs = {-NO_SIDE, 2, 1};
    pb.rhs = {6, 9, NO_SIDE};
    pb.entries = {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {1, 0, 1}, {1, 1, -1}, {1, 3, 3}, {2, 1, 1}, {2, 2, 1}, {2, 3, 1}};
    return pb;
}

// r0 at its right side and r1 at its left side; x0, x1 basic; x2 at its lower, x3 at its upper bound
std::unique_ptr<CLP> withBasis() {
    auto lp = build(base());
    install(*lp, {1, -1, 0}, {0, 0, -1, 1});
    return lp;
}

void expectConsistent(CLP& lp, const char* where) {
    EXPECT_TRUE(lp.checkBasis(where)) << where;
    EXPECT_LT(lp.checkSolution(1e-12, where), 1e-12) << where;
    EXPECT_LT(deviationFromDense(lp), 1e-12) << where;
    EXPECT_EQ(lp.m_iCheckFailNum, 0) << where;
}

} // namespace

TEST(NewLines, RowExponentChoice) {
    struct RowCase {
        std::vector<double> coef;
        double zeroTol;
        int expectExp;
    };
    const std::vector<RowCase> table = {
        {{8, 8, 8}, 1e-12, -3},                // each exponent 4: 1 - (4 + 4 + 16) / 6
        {{1, 1}, 1e-12, 0},                    // unit coefficients stay
        {{1e-6, -3e-6}, 1e-12, 0},             // all below 2^-17: nothing counted
        {{8, 8, 8, 1e-4}, 1e-3, -3},           // a coefficient below the zero tolerance is not counted
        {{1e300, 1}, 1e-12, -64},              // clamped far from the byte limits
    };
    for (const RowCase& c : table) {
        auto lp = withBasis();
        lp->m_dZeroTol = c.zeroTol;
        std::vector<double> val = c.coef;
        std::vector<int> col;
        for (size_t t = 0; t < val.size(); ++t) col.push_back(static_cast<int>(t));
        double* v = val.data();
        int* cl = col.data();
        const int i = lp->addNewRow(50, 0, 8.0, 16.0, static_cast<int>(val.size()), v, cl, true, 127, 0, true);
        EXPECT_EQ(lp->m_pcRowScale[i], c.expectExp) << c.coef[0];
        EXPECT_DOUBLE_EQ(lp->m_pdCtrSide[2 * i + 1], std::ldexp(16.0, c.expectExp));
        if (c.expectExp == -3 && c.zeroTol < 1e-6) {
            for (int t = lp->m_piRowFirst[i]; t >= 0; t = lp->m_piRowNext[t]) EXPECT_EQ(lp->m_pdEntryVal[t], 1.0);
            EXPECT_EQ(lp->m_pdCtrSide[2 * i], 1.0);
        }
    }
}

TEST(NewLines, ColumnExponentAndUnits) {
    auto lp = withBasis();
    // a problem with scaled rows and objective: the new column enters in their units
    lp->m_pcRowScale[0] = 1;
    lp->m_iObjScaleExp = 2;
    std::vector<double> val = {4, 16};
    std::vector<int> row = {0, 2};
    double* v = val.data();
    int* r = row.data();
    // unscaled input: the entry in row 0 doubles (8), the one in row 2 stays (16): g = sqrt(128)
    const int j = lp->addNewColumn(60, 0, 1.0, 1.0, 2.0, 2, v, r, false, false, 127, true);
    const int e = lp->m_pcColScale[j];
    EXPECT_EQ(e, 1 - 4); // sqrt(8 * 16) = 11.3 = 0.707 * 2^4
    EXPECT_DOUBLE_EQ(lp->m_pdCost[j], std::ldexp(1.0, 2 + e));
    EXPECT_DOUBLE_EQ(lp->m_pdVarBd[2 * j], std::ldexp(1.0, -e));
    EXPECT_DOUBLE_EQ(lp->m_pdVarBd[2 * j + 1], std::ldexp(2.0, -e));
    // the plain example: coefficients 4 and 16 with no other scaling give exponent -3
    auto lp2 = withBasis();
    std::vector<double> val2 = {4, 16};
    std::vector<int> row2 = {0, 2};
    double* v2 = val2.data();
    int* r2 = row2.data();
    const int j2 = lp2->addNewColumn(61, 0, 8.0, 1.0, 2.0, 2, v2, r2, false, true, 127, true);
    EXPECT_EQ(lp2->m_pcColScale[j2], -3);
    EXPECT_EQ(lp2->m_pdCost[j2], 1.0);
    EXPECT_EQ(lp2->m_pdVarBd[2 * j2], 8.0);
    EXPECT_EQ(lp2->m_pdVarBd[2 * j2 + 1], 16.0);
    std::vector<double> got;
    for (int t = lp2->m_piColFirst[j2]; t >= 0; t = lp2->m_piColNext[t]) got.push_back(lp2->m_pdEntryVal[t]);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<double>{0.5, 2.0}));
    expectConsistent(*lp2, "scaled column");
}

TEST(NewLines, ColumnsEnterHeldWithTheirContribution) {
    struct ColCase {
        double lo, up;
        bool atUpper;
        double expectValue;
    };
    const std::vector<ColCase> table = {
        {-5, 5, false, -5}, // at its lower bound -5: -5 times the column joins the sums
        {0, 7, false, 0},   // at 0: the sums stay
        {2, NO_BOUND, true, 2},  // asked for an upper bound that does not exist: held at 2
        {-NO_BOUND, -1, false, -1}, // asked for a lower bound that does not exist: held at -1
        {1, 3, true, 3},
    };
    for (const ColCase& c : table) {
        auto lp = withBasis();
        const std::vector<double> sumsBefore(lp->m_pdNonBasicRowSum, lp->m_pdNonBasicRowSum + 3);
        std::vector<double> val = {1, 2, -1};
        std::vector<int> row = {0, 1, 2};
        double* v = val.data();
        int* r = row.data();
        const int entriesInTight = lp->m_iBasicRowEntryNum;
        const int j = lp->addNewColumn(70, 0, 1.5, c.lo, c.up, 3, v, r, c.atUpper, true, 0, true);
        EXPECT_EQ(lp->getVarValue(j), c.expectValue);
        EXPECT_LT(lp->m_piColState[j], CLP::SHIFT);
        EXPECT_EQ(lp->m_piBasicCol[j], j);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(lp->m_pdNonBasicRowSum[i], sumsBefore[i] + val[i] * c.expectValue, 1e-12);
        EXPECT_EQ(lp->m_iBasicRowEntryNum, entriesInTight + 2); // rows 0 and 1 are tight
        EXPECT_NEAR(lp->m_pdDual[j], lp->getReducedCost(j, lp->m_pdCost[j], lp->m_pdDual), 0.0);
        expectConsistent(*lp, "new column");
    }
}

TEST(NewLines, RowsEnterOffTheirSides) {
    auto lp = withBasis();
    // a row over the two basic columns and x3, held at its upper bound 3 with coefficient 2
    std::vector<double> val = {1, 1, 2};
    std::vector<int> col = {0, 1, 3};
    double* v = val.data();
    int* c = col.data();
    const int basicEntries = lp->m_iBasicColEntryNum;
    const int i = lp->addNewRow(80, 0, -NO_SIDE, 100, 3, v, c, true, 0, 0, true);
    EXPECT_EQ(lp->m_pdNonBasicRowSum[i], 6.0);
    EXPECT_EQ(lp->m_piRowState[i], CLP::SHIFT + lp->m_iRowNum - 1);
    EXPECT_NEAR(lp->getRowValue(i), lp->getVarValue(0) + lp->getVarValue(1) + 6.0, 1e-12);
    EXPECT_EQ(lp->m_iBasicColEntryNum, basicEntries + 2);
    expectConsistent(*lp, "new row");

    // a row made over more columns than the problem has: entries on missing columns are dropped
    std::vector<double> val2 = {1, 2, 5};
    std::vector<int> col2 = {9, 3, 3};
    double* v2 = val2.data();
    int* c2 = col2.data();
    const int i2 = lp->addNewRow(81, 0, -NO_SIDE, 50, 3, v2, c2, true, 0, 10, true);
    ASSERT_EQ(lp->m_piRowLen[i2], 1);
    EXPECT_EQ(lp->m_piEntryCol[lp->m_piRowFirst[i2]], 3);
    EXPECT_EQ(lp->m_pdEntryVal[lp->m_piRowFirst[i2]], 5.0);
    expectConsistent(*lp, "stale row");

    // the basis stays usable: a refactorisation gives the same point
    const Dense d = dense(*lp);
    lp->updateSolution();
    for (int j = 0; j < lp->m_iColNum; ++j) EXPECT_NEAR(lp->getVarValue(j), d.colValue[j], 1e-12);
}

// The dense work array of the normalisation never aliases the caller's values and is left clear.
TEST(NewLines, NormalisationWorkArray) {
    Problem pb;
    for (int j = 0; j < 8; ++j) {
        pb.cost.push_back(1);
        pb.lo.push_back(0);
        pb.up.push_back(1);
    }
    pb.lhs = {-NO_SIDE};
    pb.rhs = {1};
    for (int j = 0; j < 8; ++j) pb.entries.push_back({0, j, 1.0});
    auto lp = build(pb);
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<double> own = {1, 2, 5, 0.0, 7};
        std::vector<int> ownCol = {9, 3, 3, 1, 8};
        double* val = pass == 0 ? lp->m_pdAuxBuf : own.data();
        int* col = pass == 0 ? lp->m_piAuxBuf : ownCol.data();
        if (pass == 0)
            for (int t = 0; t < 5; ++t) {
                val[t] = own[t];
                col[t] = ownCol[t];
            }
        int nz = 5;
        double lhs = -1, rhs = 4;
        lp->preprocNewCtr(10, lhs, rhs, nz, val, col);
        ASSERT_EQ(nz, 1);
        EXPECT_EQ(col[0], 3);
        EXPECT_EQ(val[0], 5.0);
        EXPECT_EQ(lhs, -1.0);
        EXPECT_EQ(rhs, 4.0);
        const double* dense = pass == 0 ? lp->m_pdUd : lp->m_pdAuxBuf;
        for (int j = 0; j < 8; ++j) EXPECT_EQ(dense[j], 0.0) << "pass " << pass << " column " << j;
    }
}

TEST(NewLines, RowCopies) {
    Problem pb = base();
    pb.lhs.push_back(-NO_SIDE); // an empty row 3
    pb.rhs.push_back(2);
    auto lp = build(pb);
    install(*lp, {1, -1, 0, 0}, {0, 0, -1, 1});
    const int entries = lp->m_iEntryNum;
    std::vector<int> colLen(lp->m_piColLen, lp->m_piColLen + lp->m_iColNum);
    const int r = lp->dublicateRow(3);
    EXPECT_EQ(lp->m_piRowFirst[r], -1);
    EXPECT_EQ(lp->m_piRowLen[r], 0);
    EXPECT_EQ(lp->m_iEntryNum, entries);
    EXPECT_EQ(std::vector<int>(lp->m_piColLen, lp->m_piColLen + lp->m_iColNum), colLen);
    EXPECT_EQ(lp->m_piCtrHd[r], r);
    expectConsistent(*lp, "empty copy");

    lp->m_pcRowScale[1] = 2;
    const int r2 = lp->dublicateRow(1);
    EXPECT_EQ(lp->m_piRowLen[r2], 3);
    EXPECT_EQ(lp->m_pcRowScale[r2], 2);
    EXPECT_EQ(lp->m_puCtrType[r2], lp->m_puCtrType[1]);
    std::vector<std::pair<int, double>> a, b;
    for (int t = lp->m_piRowFirst[1]; t >= 0; t = lp->m_piRowNext[t]) a.push_back({lp->m_piEntryCol[t], lp->m_pdEntryVal[t]});
    for (int t = lp->m_piRowFirst[r2]; t >= 0; t = lp->m_piRowNext[t]) b.push_back({lp->m_piEntryCol[t], lp->m_pdEntryVal[t]});
    EXPECT_EQ(a, b);
    EXPECT_NEAR(lp->getRowValue(r2), lp->getRowValue(1), 1e-12);
    expectConsistent(*lp, "copy");
}

// Many rows and columns: the simplex blocks, the norms and the pivot scratch grow with the
// capacities and keep the basis intact.
TEST(NewLines, GrowthKeepsTheBasis) {
    auto lp = withBasis();
    const int rowCap = lp->m_iMaxRowNum, colCap = lp->m_iMaxColNum;
    for (int t = 0; t < 150; ++t) {
        std::vector<double> val = {1.0 + t % 3, -1.0};
        std::vector<int> col = {t % 4, (t + 1) % 4};
        double* v = val.data();
        int* c = col.data();
        lp->addNewRow(100 + t, 0, -NO_SIDE, 10.0 + t, 2, v, c, true, 0, 0, true);
        std::vector<double> cv = {0.5, 1.0};
        std::vector<int> cr = {t % 3, lp->m_iRowNum - 1};
        double* v2 = cv.data();
        int* r2 = cr.data();
        lp->addNewColumn(200 + t, 0, 0.1 * (t % 5), -1.0, 1.0 + t % 2, 2, v2, r2, t % 2 == 0, true, 0, true);
    }
    EXPECT_GT(lp->m_iMaxRowNum, rowCap);
    EXPECT_GT(lp->m_iMaxColNum, colCap);
    expectConsistent(*lp, "grown");
    // and a few pivots on the grown problem
    std::mt19937 rng(3);
    int done = 0;
    for (int attempt = 0; attempt < 200 && done < 20; ++attempt)
        if (randomPivot(*lp, rng)) {
            ++done;
            ASSERT_TRUE(lp->checkBasis("grown pivot"));
            ASSERT_LT(lp->checkSolution(1e-9, "grown pivot"), 1e-9);
        }
    EXPECT_GT(done, 10);
}

// A line handed over in the object's own work arrays, through copies of their addresses or at an
// offset into them, is read from its new place when the addition grows those arrays.
TEST(NewLines, LinesInTheWorkArraysFollowTheirGrowth) {
    auto lp = withBasis();
    const int rowCap = lp->m_iMaxRowNum, colCap = lp->m_iMaxColNum;
    for (int t = 0; t < 150; ++t) {
        const int at = t % 3; // offset into the work arrays
        lp->m_pdAuxBuf[at] = 1.0 + t % 3;
        lp->m_pdAuxBuf[at + 1] = -1.0;
        lp->m_piAuxBuf[at] = t % 4;
        lp->m_piAuxBuf[at + 1] = (t + 1) % 4;
        double* v = lp->m_pdAuxBuf + at;
        int* c = lp->m_piAuxBuf + at;
        const int i = lp->addNewRow(100 + t, 0, -NO_SIDE, 10.0 + t, 2, v, c, true, 0, 0, true);
        ASSERT_EQ(v, lp->m_pdAuxBuf + at);
        ASSERT_EQ(lp->m_piRowLen[i], 2);
        for (int e = lp->m_piRowFirst[i]; e >= 0; e = lp->m_piRowNext[e]) {
            const int j = lp->m_piEntryCol[e];
            ASSERT_EQ(lp->m_pdEntryVal[e], j == t % 4 ? 1.0 + t % 3 : -1.0);
        }
        lp->m_pdAuxBuf[at] = 0.5;
        lp->m_piAuxBuf[at] = lp->m_iRowNum - 1;
        double* cv = lp->m_pdAuxBuf + at;
        int* cr = lp->m_piAuxBuf + at;
        const int j = lp->addNewColumn(200 + t, 0, 0.1, -1.0, 1.0, 1, cv, cr, true, true, 0, true);
        ASSERT_EQ(lp->m_piColLen[j], 1);
        ASSERT_EQ(lp->m_pdEntryVal[lp->m_piColFirst[j]], 0.5);
    }
    EXPECT_GT(lp->m_iMaxRowNum, rowCap);
    EXPECT_GT(lp->m_iMaxColNum, colCap);
    expectConsistent(*lp, "grown from the work arrays");
}

// Slack generated lines are removed: rows strictly inside their sides (unless kept) and columns
// held at a zero lower bound; rows at a side and columns at a nonzero bound stay, and the basis
// is rebuilt on the compressed problem with the same point.
TEST(NewLines, SlackGeneratedLinesAreRemoved) {
    auto lp = withBasis();
    const int m0 = lp->m_iRowNum, n0 = lp->m_iColNum;
    auto addRow = [&](int hd, unsigned type, double lhs, double rhs, std::vector<double> val, std::vector<int> col) {
        double* v = val.data();
        int* c = col.data();
        return lp->addNewRow(hd, type, lhs, rhs, static_cast<int>(val.size()), v, c, true, 0, 0, true);
    };
    auto addCol = [&](int hd, double lo, double up, bool atUpper, std::vector<double> val, std::vector<int> row) {
        double* v = val.data();
        int* r = row.data();
        return lp->addNewColumn(hd, 0, 0.5, lo, up, static_cast<int>(val.size()), v, r, atUpper, true, 0, true);
    };
    const double a = lp->getVarValue(0) + lp->getVarValue(1);
    const int slack = addRow(10, 0, a - 5, a + 5, {1, 1}, {0, 1});             // inside: removed
    const int kept = addRow(11, CLP::CTR_KEEP, a - 5, a + 5, {1, 1}, {0, 1});  // CTR_KEEP: stays
    const int near = addRow(12, 0, a - 1e-9, a + 5, {1, 1}, {0, 1});          // at its side within tol
    const int c0 = addCol(20, 0, 2, false, {1}, {0});                          // at lower 0: removed
    const int c1 = addCol(21, 0, 2, true, {1}, {1});                           // at its upper bound
    const int c2 = addCol(22, 1, 2, false, {1}, {2});                          // at a nonzero lower bound
    (void)slack;
    (void)c0;
    std::vector<double> values;
    for (int j = 0; j < n0; ++j) values.push_back(lp->getVarValue(j));
    const double v1 = lp->getVarValue(c1), v2 = lp->getVarValue(c2);
    const int hdKept = lp->m_piCtrHd[kept], hdNear = lp->m_piCtrHd[near];
    const int hd1 = lp->m_piVarHd[c1], hd2 = lp->m_piVarHd[c2];

    lp->deleteNonBasicLines(m0, n0, true, 1e-6);
    EXPECT_EQ(lp->m_iRowNum, m0 + 2);
    EXPECT_EQ(lp->m_iColNum, n0 + 2);
    EXPECT_EQ(lp->m_piCtrHd[m0], hdKept);
    EXPECT_EQ(lp->m_piCtrHd[m0 + 1], hdNear);
    EXPECT_EQ(lp->m_piVarHd[n0], hd1);
    EXPECT_EQ(lp->m_piVarHd[n0 + 1], hd2);
    for (int j = 0; j < n0; ++j) EXPECT_NEAR(lp->getVarValue(j), values[j], 1e-12);
    EXPECT_EQ(lp->getVarValue(n0), v1);
    EXPECT_EQ(lp->getVarValue(n0 + 1), v2);
    expectConsistent(*lp, "after removal");
}

// ---------------------------------------------------------------------------------------------
// Columns without finite bounds added to a problem with a basis
// ---------------------------------------------------------------------------------------------

namespace {

struct FreeColumn {
    double cost;
    std::vector<int> row;
    std::vector<double> val;
};

// max 3x0 + 2x1 + x2;  r0: x0 + x1 + x2 <= 10;  r1: x0 - x1 >= -2;  r2: 2x0 + x1 <= 14;
// r3: x1 + 3x2 <= 12;  0 <= x0 <= 6, 0 <= x1 <= 8, 0 <= x2 <= 5
Problem generationBase() {
    Problem pb;
    pb.cost = {3, 2, 1};
    pb.lo = {0, 0, 0};
    pb.up = {6, 8, 5};
    pb.lhs = {-NO_SIDE, -2, -NO_SIDE, -NO_SIDE};
    pb.rhs = {10, NO_SIDE, 14, 12};
    pb.entries = {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {1, 0, 1}, {1, 1, -1}, {2, 0, 2}, {2, 1, 1}, {3, 1, 1}, {3, 2, 3}};
    return pb;
}

Problem withColumn(Problem pb, const FreeColumn& c) {
    const int j = static_cast<int>(pb.cost.size());
    pb.cost.push_back(c.cost);
    pb.lo.push_back(-NO_BOUND);
    pb.up.push_back(NO_BOUND);
    for (size_t t = 0; t < c.row.size(); ++t) pb.entries.push_back({c.row[t], j, c.val[t]});
    return pb;
}

int addFree(CLP& lp, int hd, const FreeColumn& c) {
    std::vector<double> val = c.val;
    std::vector<int> row = c.row;
    double* v = val.data();
    int* r = row.data();
    return lp.addNewColumn(hd, 0, c.cost, -CLP::VAR_INF, CLP::VAR_INF, static_cast<int>(val.size()), v, r, false,
                           false, 127, true);
}

// Whether every basic line that moves with held column j lacks any bound or side (then no line
// can take j into the partition).
bool movesOnlyOpenLines(CLP& lp, int j) {
    std::vector<double> dir(static_cast<size_t>(lp.basisCapacity()), 0.0);
    lp.unpackColumnForBasis(j, dir.data(), -1, nullptr);
    lp.computeX(dir.data(), j);
    const int k = lp.m_iBasisSize, me = lp.m_iRowNum + lp.m_iExtraRowNum;
    for (int q = 0; q < me; ++q) {
        if (std::fabs(dir[q]) <= 1e-9) continue;
        if (q < k) {
            const int c = lp.m_piBasicCol[q];
            if (lp.m_piColState[c] >= CLP::SHIFT && (lp.m_puVarType[c] & (CLP::VAR_HAS_LB | CLP::VAR_HAS_UB)))
                return false;
        } else if (lp.m_puCtrType[lp.m_piBasicRow[q]] & (CLP::CTR_HAS_LHS | CLP::CTR_HAS_RHS)) {
            return false;
        }
    }
    return true;
}

// Adds its columns in the first round of column generation (user units, rows by index) and
// records what the basis looked like right after each addition.
class FreeColumnGenerator : public CLP {
public:
    std::vector<FreeColumn> cols;
    int calls = 0, held = 0;
    bool allBasic = true, consistent = true, heldNeedlessly = false;
    double worstBasicViolation = 0.0, objBefore = 0.0, objAfter = 0.0;

    int generateColumns(int, const int*, const double*) override {
        if (calls++ > 0) return 0;
        objBefore = m_dObjVal;
        for (size_t t = 0; t < cols.size(); ++t) {
            const int j = addFree(*this, 100 + static_cast<int>(t), cols[t]);
            allBasic = allBasic && m_piColState[j] >= SHIFT;
            if (m_piColState[j] < SHIFT) {
                ++held;
                heldNeedlessly = heldNeedlessly || !movesOnlyOpenLines(*this, j);
            }
            consistent = consistent && checkBasis("generated") && checkSolution(1e-9, "generated") < 1e-9 &&
                         deviationFromDense(*this) < 1e-9;
            worstBasicViolation = std::max(worstBasicViolation, basicViolation(*this));
        }
        objAfter = m_dObjVal;
        return static_cast<int>(cols.size());
    }
};

std::unique_ptr<FreeColumnGenerator> generate(const Problem& pb, const std::vector<FreeColumn>& cols, int method) {
    auto lp = std::make_unique<FreeColumnGenerator>();
    lp->cols = cols;
    solveInto(*lp, pb, method, false, true);
    return lp;
}

} // namespace

// A column without finite bounds enters the partition by one primal step from 0: the basis stays
// consistent (also with bound rows in the partition), a feasible point stays feasible, and the
// objective moves by the column's reduced cost times its new value, which lies on the side the
// reduced cost favours (the optimum of the base problem is degenerate: some steps are zero).
TEST(NewLines, FreeColumnEntersThePartition) {
    const std::vector<FreeColumn> table = {
        {4.0, {0, 2}, {1, 1}},   // favoured upwards
        {-5.0, {0, 1}, {-1, 2}}, // favoured downwards
        {0.0, {1, 3}, {-1, 1}},  // indifferent: either way
        {1.0, {0}, {-1}},        // favoured upwards, relaxing r0 (the LP is unbounded along it)
    };
    for (size_t c = 0; c < table.size(); ++c) {
        SCOPED_TRACE("case " + std::to_string(c));
        auto lp = solveFromScratch(generationBase(), 2);
        ASSERT_TRUE(lp->isSolution());
        const double before = lp->m_dObjVal;
        double* y = lp->m_pdDual;
        double d = std::ldexp(table[c].cost, lp->m_iObjScaleExp);
        for (size_t t = 0; t < table[c].row.size(); ++t) {
            const int i = table[c].row[t], s = lp->m_piRowState[i];
            if (s < CLP::SHIFT) d -= std::ldexp(table[c].val[t], lp->m_pcRowScale[i]) * y[s >= 1 ? s - 1 : ~s];
        }
        const int j = addFree(*lp, 50, table[c]);
        ASSERT_GE(lp->m_piColState[j], CLP::SHIFT) << "held instead of entering";
        expectConsistent(*lp, "free column");
        EXPECT_LT(basicViolation(*lp), 1e-9);
        const double x = lp->getVarValue(j);
        EXPECT_NEAR(lp->m_dObjVal, before + d * x, 1e-9);
        EXPECT_GE(d * x, 0.0);
        for (int q = 0; q < lp->m_iRowNum; ++q) EXPECT_LT(std::fabs(lp->m_pdBasicVal[q]), 1e6);
    }
    // on a partition that holds bound rows (an infeasible start is fine: the partition matters)
    std::mt19937 rng(11);
    int withBoundRows = 0;
    for (int trial = 0; trial < 20; ++trial) {
        auto lp = withBasis();
        for (int attempt = 0; attempt < 40 && lp->m_iExtraRowNum == 0; ++attempt) randomPivot(*lp, rng);
        if (lp->m_iExtraRowNum == 0) continue;
        ++withBoundRows;
        const int j = addFree(*lp, 60, {1.0 + trial % 3, {trial % 2, 2}, {1.0, -1.0 - trial % 3}});
        EXPECT_GE(lp->m_piColState[j], CLP::SHIFT);
        expectConsistent(*lp, "free column with bound rows");
    }
    EXPECT_GT(withBoundRows, 5);
}

// A column without finite bounds whose only pivot the factorisation refuses (its tolerance is
// stricter than the one the entry was chosen with) stays held at the marker its reduced cost
// favours, on the old partition with all values rebuilt.
TEST(NewLines, FreeColumnThatTheFactorisationRefusesStaysHeld) {
    auto lp = withBasis();
    lp->m_dAbsPivTol = 1e-13; // the factorisation keeps the tolerance it was made with (1e-9)
    const int k = lp->m_iBasisSize;
    double val[] = {1e-10};
    int row[] = {2};
    double* v = val;
    int* r = row;
    // taken as scaled with exponent 0: scaling would make the entry about 1
    const int j = lp->addNewColumn(70, 0, 1.0, -CLP::VAR_INF, CLP::VAR_INF, 1, v, r, false, true, 0, true);
    EXPECT_LT(lp->m_piColState[j], CLP::SHIFT);
    EXPECT_EQ(lp->m_iBasisSize, k);
    EXPECT_EQ(lp->getVarValue(j), -NO_BOUND); // reduced cost 1: priced upwards from the lower side
    EXPECT_TRUE(lp->checkBasis("refused"));
    EXPECT_LT(lp->checkSolution(1e-9, "refused"), 1e-9);
    EXPECT_LT(deviationFromDense(*lp), 1e-9);
}

// Column generation: a solved LP gets columns without finite bounds through addNewColumn and is
// solved on from its basis; the result equals the extended LP solved from scratch (optimum and a
// solution that satisfies every row and bound, or unboundedness on both sides).
TEST(NewLines, GeneratedFreeColumnsMatchASolveFromScratch) {
    const std::vector<std::vector<FreeColumn>> table = {
        {{4.0, {0, 2}, {1, 1}}},
        {{-5.0, {0, 1}, {-1, 2}}},
        {{0.0, {1, 3}, {-1, 1}}, {6.0, {2, 3}, {1, 2}}},
        {{1.0, {0}, {-1}}}, // makes the LP unbounded
    };
    for (size_t c = 0; c < table.size(); ++c)
        for (int method : {1, 2}) {
            SCOPED_TRACE("case " + std::to_string(c) + ", method " + std::to_string(method));
            Problem ext = generationBase();
            for (const FreeColumn& f : table[c]) ext = withColumn(ext, f);
            auto scratch = solveFromScratch(ext, method);
            auto gen = generate(generationBase(), table[c], method);
            EXPECT_EQ(gen->calls, scratch->isSolution() ? 2 : 1); // an unbounded end asks no more
            EXPECT_TRUE(gen->allBasic);
            EXPECT_TRUE(gen->consistent);
            EXPECT_LT(gen->worstBasicViolation, 1e-9);
            EXPECT_GE(gen->objAfter, gen->objBefore - 1e-9);
            ASSERT_EQ(gen->isSolution(), scratch->isSolution());
            if (!scratch->isSolution()) {
                EXPECT_TRUE(scratch->isLpUnbounded());
                EXPECT_TRUE(gen->isLpUnbounded());
                continue;
            }
            EXPECT_NEAR(gen->getObjVal(), scratch->getObjVal(), 1e-9);
            // the generated columns carry the handles 100, 101, ...: rename them for the check
            double* x = nullptr;
            int* hd = nullptr;
            const int cnt = gen->getSolution(x, hd);
            const int n0 = static_cast<int>(generationBase().cost.size());
            std::vector<double> v(ext.cost.size(), std::nan(""));
            for (int t = 0; t < cnt; ++t) v[hd[t] >= 100 ? n0 + hd[t] - 100 : hd[t]] = x[t];
            EXPECT_LT(violation(ext, v), 1e-9);
        }
}

// Random boxed LPs built around a feasible point, each extended by random columns without finite
// bounds in a round of column generation: the same status and optimum as the extended LP solved
// from scratch.
TEST(NewLines, RandomGeneratedFreeColumns) {
    std::mt19937 rng(777);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int bounded = 0, unbounded = 0, added = 0, held = 0;
    for (int trial = 0; trial < 150; ++trial) {
        const int n = pick(1, 6), m = pick(1, 5);
        Problem pb;
        std::vector<double> x0(n);
        for (int j = 0; j < n; ++j) {
            pb.cost.push_back(pick(-4, 4));
            pb.lo.push_back(pick(-3, 1));
            pb.up.push_back(pb.lo.back() + pick(0, 5));
            x0[j] = pb.lo.back() + std::floor((pb.up.back() - pb.lo.back()) * pick(0, 2) / 2.0);
        }
        for (int i = 0; i < m; ++i) {
            double act = 0.0;
            for (int j = 0; j < n; ++j)
                if (pick(0, 2) > 0) {
                    const double a = pick(-3, 3);
                    if (a == 0.0) continue;
                    pb.entries.push_back({i, j, a});
                    act += a * x0[j];
                }
            const int kind = pick(0, 3);
            pb.lhs.push_back(kind == 1 ? -NO_SIDE : act - pick(0, 2));
            if (kind == 3) pb.lhs.back() = act;
            pb.rhs.push_back(kind == 2 ? NO_SIDE : (kind == 3 ? act : act + pick(0, 2)));
        }
        std::vector<FreeColumn> cols(pick(1, 2));
        for (FreeColumn& f : cols) {
            f.cost = pick(-3, 3);
            for (int i = 0; i < m; ++i)
                if (pick(0, 2) > 0 && pick(-3, 3) != 0) {
                    f.row.push_back(i);
                    f.val.push_back(pick(1, 3) * (pick(0, 1) ? 1.0 : -1.0));
                }
            if (f.row.empty()) {
                f.row.push_back(0);
                f.val.push_back(1.0);
            }
        }
        Problem ext = pb;
        for (const FreeColumn& f : cols) ext = withColumn(ext, f);
        for (int method : {1, 2}) {
            auto scratch = solveFromScratch(ext, method);
            auto gen = generate(pb, cols, method);
            ASSERT_GE(gen->calls, 1) << "trial " << trial; // the base problem is feasible and bounded
            EXPECT_TRUE(gen->consistent) << "trial " << trial;
            added += static_cast<int>(cols.size());
            held += gen->held;
            EXPECT_FALSE(gen->heldNeedlessly) << "trial " << trial;
            EXPECT_LT(gen->worstBasicViolation, 1e-7) << "trial " << trial;
            ASSERT_EQ(gen->isSolution(), scratch->isSolution()) << "trial " << trial << ", method " << method;
            if (scratch->isSolution()) {
                ++bounded;
                EXPECT_NEAR(gen->getObjVal(), scratch->getObjVal(), 1e-7 * (1 + std::fabs(scratch->getObjVal())))
                    << "trial " << trial << ", method " << method;
            } else {
                unbounded += scratch->isLpUnbounded();
                EXPECT_EQ(gen->isLpUnbounded(), scratch->isLpUnbounded()) << "trial " << trial;
            }
        }
    }
    EXPECT_GT(bounded, 60);
    EXPECT_GT(unbounded, 20);
    // A column stays held only when no basic line with a bound or side moves with it: two columns
    // without bounds that meet the tight rows only together, say (one of them is held in every
    // basis). That happens, but seldom.
    EXPECT_LT(held, added / 10) << held << " of " << added;
}
