// Small cases of each LP reduction, checked by their effect on the problem and by comparing the
// optimum with and without preprocessing (dense reference solver).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>

#include "prepStack.h"
#include "prepTestUtil.h"

using namespace preptest;

namespace {

const double kInf = kNone;

// A problem object ready for calling single reductions (it has a postsolve stack).
std::unique_ptr<TestLP> buildWithStack(const DenseLp& p) {
    auto lp = buildLp(p);
    lp->m_pPrepStack = new CPrepStack(lp->m_iColNum, 100);
    return lp;
}

double coefOf(const CLP& lp, int i, int j) {
    double v = 0.0;
    for (int e = lp.m_piRowFirst[i]; e >= 0; e = lp.m_piRowNext[e])
        if (lp.m_piEntryCol[e] == j) v += lp.m_pdEntryVal[e];
    return v;
}

int liveRows(const CLP& lp) {
    int k = 0;
    for (int i = 0; i < lp.m_iRowNum; ++i)
        if (lp.m_piRowFirst[i] >= 0 && (lp.m_puCtrType[i] & (CLP::CTR_HAS_LHS | CLP::CTR_HAS_RHS))) ++k;
    return k;
}

int columnByHandle(const CLP& lp, int hd) {
    for (int j = 0; j < lp.m_iColNum; ++j)
        if (lp.m_piVarHd[j] == hd) return j;
    return -1;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Problems whose optimum must survive preprocessing (each names the reduction it exercises).
// ---------------------------------------------------------------------------------------

struct NamedLp {
    const char* name;
    DenseLp (*make)();
};

static DenseLp parallelRows() { // x + y <= 4 and x + y <= 3
    DenseLp p;
    p.addCol(1, 0, 10);
    p.addCol(2, 0, 10);
    p.addRow({1, 1}, -kInf, 4);
    p.addRow({1, 1}, -kInf, 3);
    return p;
}
static DenseLp parallelRowsInfeasible() { // x + y >= 5 and x + y <= 3
    DenseLp p;
    p.addCol(1, 0, 10);
    p.addCol(1, 0, 10);
    p.addRow({1, 1}, 5, kInf);
    p.addRow({1, 1}, -kInf, 3);
    return p;
}
static DenseLp includedEquation() { // x + y = 1 inside x + y + z <= 3
    DenseLp p;
    p.addCol(1, 0, 10);
    p.addCol(-1, 0, 10);
    p.addCol(1, 0, 10);
    p.addRow({1, 1, 0}, 1, 1);
    p.addRow({1, 1, 1}, -kInf, 3);
    return p;
}
static DenseLp freeSubstitution() { // 2x + y = 4 with y free and only there
    DenseLp p;
    p.maximize = false;
    p.addCol(1, 0, 10);
    p.addCol(2, -kInf, kInf);
    p.addCol(-1, 0, 10);
    p.addRow({2, 1, 0}, 4, 4);
    p.addRow({1, 0, 1}, -kInf, 5);
    p.addRow({1, 0, -1}, -2, kInf);
    return p;
}
static DenseLp dualFixingSeveralRows() { // x free above, cost 0; max w with x >= w, x >= y
    DenseLp p;
    p.addCol(0, 0, kInf);  // x
    p.addCol(1, 0, 20);    // w
    p.addCol(0, 0, 10);    // y
    p.addRow({1, -1, 0}, 0, kInf);
    p.addRow({1, 0, -1}, 0, kInf);
    return p;
}
static DenseLp unboundedEmptyColumn() { // max x + y, x >= 0 in no row
    DenseLp p;
    p.addCol(1, 0, kInf);
    p.addCol(1, 0, 1);
    p.addCol(1, 0, 5);
    p.addRow({0, 1, 1}, -kInf, 3);
    return p;
}
static DenseLp unboundedEmptyColumnInfeasibleRest() {
    DenseLp p = unboundedEmptyColumn();
    p.addRow({0, 1, 0}, 2, kInf); // y <= 1 and y >= 2
    return p;
}
static DenseLp freeEmptyColumnWithCost() {
    DenseLp p;
    p.maximize = false;
    p.addCol(1, 0, 4);
    p.addCol(-2, -kInf, kInf); // empty, free, favourable cost
    p.addRow({1, 0}, 1, kInf);
    return p;
}
static DenseLp mixedRowNotRelaxed() { // x1, x2 in {0,1}, y in [0, 0.5], x1 + x2 + y <= 1
    DenseLp p;
    p.addCol(1, 0, 1, true);
    p.addCol(0, 0, 1, true);
    p.addCol(1, 0, 0.5);
    p.addRow({1, 1, 1}, -kInf, 1);
    return p;
}
static DenseLp identicalColumns() { // pairs of identical columns in one roomy row
    DenseLp p;
    for (int j = 0; j < 6; ++j) p.addCol(1, 0, 1);
    p.addCol(1, 0, 10);
    p.addRow({1, 1, 1, 1, 1, 1, 1}, -kInf, 10);
    return p;
}
static DenseLp identicalColumnsTightRoom() { // pairs whose sum is limited below their range
    DenseLp p;
    p.addCol(2, 0, 4);
    p.addCol(1, 0, 4);
    p.addCol(1, 0, 3);
    p.addRow({1, 1, 0}, -kInf, 3);
    p.addRow({2, 2, 1}, -kInf, 7);
    return p;
}
static DenseLp dominatedRows() { // the second row is implied by the first over the box
    DenseLp p;
    p.addCol(1, 0, 4);
    p.addCol(1, 0, 4);
    p.addCol(1, 0, 4);
    p.addRow({1, 2, 1}, -kInf, 6);
    p.addRow({1, 1, 1}, -kInf, 6);
    p.addRow({1, 0, -1}, -1, 3);
    return p;
}
static DenseLp singletonColumnEquation() { // a column of one row with a favourable cost
    DenseLp p;
    p.addCol(1, 0, 10);
    p.addCol(1, 0, 10);
    p.addCol(-1, 0, 3);
    p.addRow({1, 1, -1}, 2, kInf);
    p.addRow({1, -1, 0}, -kInf, 4);
    return p;
}
static DenseLp emptyRowExcludingZero() {
    DenseLp p;
    p.addCol(1, 0, 1);
    p.addRow({0}, 1, 2);
    return p;
}
static DenseLp equationChain() { // several equations ranked by fill-in
    DenseLp p;
    p.maximize = false;
    for (int j = 0; j < 6; ++j) p.addCol(j % 3 - 1, -kInf, kInf);
    p.addRow({1, 1, 1, 0, 0, 0}, 3, 3);
    p.addRow({0, 1, -1, 1, 0, 0}, 1, 1);
    p.addRow({1, 0, 0, 1, 1, 0}, 2, 2);
    p.addRow({0, 0, 1, 0, 1, 1}, 0, 0);
    p.addRow({1, 1, 0, 0, 0, 1}, -4, 4);
    p.addRow({0, 0, 0, 1, -1, 1}, -3, 3);
    for (int j = 0; j < 6; ++j) { // -5 <= x_j <= 5 as rows, so that the columns stay free
        std::vector<double> unit(6, 0.0);
        unit[j] = 1.0;
        p.addRow(unit, -5, 5);
    }
    return p;
}

static DenseLp noRows() { // every column goes to the bound its cost prefers
    DenseLp p;
    p.addCol(1, 0, 2);
    p.addCol(-1, -1, 3);
    p.addCol(0, -kInf, kInf);
    return p;
}
static DenseLp noColumns() { // rows without entries
    DenseLp p;
    p.addRow({}, -1, 2);
    p.addRow({}, -kInf, 0);
    return p;
}

TEST(PrepReductions, OptimumSurvivesEachReduction) {
    const NamedLp cases[] = {
        {"parallel rows", parallelRows},
        {"parallel rows, infeasible", parallelRowsInfeasible},
        {"included equation", includedEquation},
        {"free column substituted", freeSubstitution},
        {"dual fixing with several rows", dualFixingSeveralRows},
        {"unbounded empty column", unboundedEmptyColumn},
        {"unbounded empty column, rest infeasible", unboundedEmptyColumnInfeasibleRest},
        {"free empty column with a cost", freeEmptyColumnWithCost},
        {"mixed integer row not relaxed", mixedRowNotRelaxed},
        {"identical columns", identicalColumns},
        {"identical columns, tight room", identicalColumnsTightRoom},
        {"dominated rows", dominatedRows},
        {"singleton column", singletonColumnEquation},
        {"empty row excluding 0", emptyRowExcludingZero},
        {"equations ranked by fill-in", equationChain},
        {"no rows", noRows},
        {"no columns", noColumns},
    };
    for (const auto& c : cases) EXPECT_EQ(checkPreprocessing(c.make()), "") << c.name;
}

TEST(PrepReductions, KnownOutcomes) {
    // Dual fixing: max w must stay 20 (fixing x by the last row alone would give 10).
    EXPECT_NEAR(solveDense(dualFixingSeveralRows()).obj, 20.0, 1e-9);
    // The mixed row keeps its continuous entry: the optimum is 1, not 1.5.
    EXPECT_NEAR(solveDense(mixedRowNotRelaxed()).obj, 1.0, 1e-9);
    auto lp = buildLp(mixedRowNotRelaxed());
    ASSERT_TRUE(lp->preprocess());
    EXPECT_NEAR(solveDense(readReduced(*lp)).obj, 1.0, 1e-9);
    // Unbounded: the empty column stays for the solver, never fixed at the infinite bound.
    auto ub = buildLp(unboundedEmptyColumn());
    ASSERT_TRUE(ub->preprocess());
    EXPECT_EQ(solveDense(readReduced(*ub)).status, Status::Unbounded);
    EXPECT_LT(std::fabs(ub->m_dObjConst), 1e6);
    // Infeasible by merged sides, and by an empty row.
    EXPECT_FALSE(buildLp(parallelRowsInfeasible())->preprocess());
    EXPECT_FALSE(buildLp(emptyRowExcludingZero())->preprocess());
}

// ---------------------------------------------------------------------------------------
// Single reductions
// ---------------------------------------------------------------------------------------

TEST(PrepReductions, ParallelRowsKeepTheTighterSide) {
    auto lp = buildWithStack(parallelRows());
    EXPECT_EQ(lp->processParallelRows(), 1);
    EXPECT_EQ(liveRows(*lp), 1);
    for (int i = 0; i < 2; ++i) {
        if (lp->m_piRowFirst[i] >= 0) { EXPECT_EQ(lp->m_pdCtrSide[2 * i + 1], 3.0); }
    }
    EXPECT_EQ(buildWithStack(parallelRowsInfeasible())->processParallelRows(), -1);

    // Negated rows x + y <= 4 and -x - y <= -1 merge in the included-rows search.
    DenseLp p;
    p.addCol(1, 0, 10);
    p.addCol(1, 0, 10);
    p.addRow({1, 1}, -kInf, 4);
    p.addRow({-1, -1}, -kInf, -1);
    auto neg = buildWithStack(p);
    EXPECT_EQ(neg->seekIncludedCtrs(10), 1); // rows shorter than 10 entries are compared
    EXPECT_EQ(liveRows(*neg), 1);
    const int keep = neg->m_piRowFirst[0] >= 0 ? 0 : 1;
    const double f = coefOf(*neg, keep, 0);
    EXPECT_DOUBLE_EQ(std::min(f * neg->m_pdCtrSide[2 * keep], f * neg->m_pdCtrSide[2 * keep + 1]), 1.0);
    EXPECT_DOUBLE_EQ(std::max(f * neg->m_pdCtrSide[2 * keep], f * neg->m_pdCtrSide[2 * keep + 1]), 4.0);
}

TEST(PrepReductions, IncludedEquationIsSubtracted) {
    auto lp = buildWithStack(includedEquation());
    const int m = lp->m_iRowNum;
    EXPECT_EQ(lp->seekIncludedCtrs(10), 1);
    EXPECT_EQ(coefOf(*lp, 1, 0), 0.0);
    EXPECT_EQ(coefOf(*lp, 1, 1), 0.0);
    EXPECT_EQ(coefOf(*lp, 1, 2), 1.0);
    EXPECT_EQ(lp->m_pdCtrSide[3], 2.0);
    EXPECT_FALSE(lp->m_puCtrType[1] & CLP::CTR_HAS_LHS);
    // The counts of the search are left cleared for the next user of the work array.
    const int* counts = reinterpret_cast<const int*>(lp->m_pdAuxRowBuf);
    for (int k = m; k < 4 * m; ++k) EXPECT_EQ(counts[k], 0) << k;
}

TEST(PrepReductions, IncludedRowsShareEveryColumnUnlessZeroOneEquation) {
    // x1 + x2 + x3 + x4 = 1 and x1 + x2 + x3 + x5 <= 1 share three of four columns: an equation of
    // 0/1 columns is still subtracted (leaving x5 - x4 <= 0), one of continuous columns is not.
    struct Case {
        const char* name;
        bool integer;
        int changed;
    };
    const Case cases[] = {{"0/1 columns", true, 1}, {"continuous columns", false, 0}};
    for (const Case& c : cases) {
        DenseLp p;
        for (int j = 0; j < 5; ++j) p.addCol(1, 0, 1, c.integer);
        p.addRow({1, 1, 1, 1, 0}, 1, 1);
        p.addRow({1, 1, 1, 0, 1}, -kInf, 1);
        auto lp = buildWithStack(p);
        const int m = lp->m_iRowNum;
        EXPECT_EQ(lp->seekIncludedCtrs(10), c.changed) << c.name;
        if (c.changed == 1) {
            for (int j = 0; j < 3; ++j) EXPECT_EQ(coefOf(*lp, 1, j), 0.0) << c.name << " column " << j;
            EXPECT_EQ(coefOf(*lp, 1, 3), -1.0) << c.name;
            EXPECT_EQ(coefOf(*lp, 1, 4), 1.0) << c.name;
            EXPECT_EQ(lp->m_pdCtrSide[3], 0.0) << c.name;
        }
        const int* counts = reinterpret_cast<const int*>(lp->m_pdAuxRowBuf);
        for (int k = m; k < 4 * m; ++k) EXPECT_EQ(counts[k], 0) << c.name << " count " << k;
        EXPECT_EQ(checkPreprocessing(p), "") << c.name;
    }
}

TEST(PrepReductions, SubstitutionOfAColumnOfOneEquation) {
    // 2x + y = 4, y in [0, 3] only there, x in another row too: y = 4 - 2x.
    DenseLp p;
    p.addCol(1, 0, 10); // x
    p.addCol(2, 0, 3);  // y
    p.addCol(0, 0, 10); // w
    p.addRow({2, 1, 0}, 4, 4);
    p.addRow({1, 0, 1}, -kInf, 5);
    auto lp = buildWithStack(p);
    EXPECT_EQ(lp->deleteRedundantRows(false), 1);
    EXPECT_LT(lp->m_piColFirst[1], 0);
    EXPECT_DOUBLE_EQ(lp->m_pdCtrSide[0], 1.0); // 4 - up_y
    EXPECT_DOUBLE_EQ(lp->m_pdCtrSide[1], 4.0); // 4 - lo_y
    EXPECT_DOUBLE_EQ(lp->m_pdCost[0], 1.0 - 2 * 2.0);
    EXPECT_DOUBLE_EQ(lp->m_dObjConst, 8.0);
    int pos = lp->m_pPrepStack->m_iSize, tag = 0, n = 0;
    double c = 0.0;
    int* idx = nullptr;
    double* coef = nullptr;
    lp->m_pPrepStack->pop(pos, tag, c, n, idx, coef);
    EXPECT_EQ(lp->m_pPrepStack->handleOf(tag), 1);
    EXPECT_DOUBLE_EQ(c, 4.0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(idx[0], 0);
    EXPECT_DOUBLE_EQ(CPrepStack::coefAt(coef, 0), -2.0);
    EXPECT_EQ(checkPreprocessing(p), "");
}

TEST(PrepReductions, ChoiceOfTheEliminatedColumn) {
    // Coefficients 1 and 20 are too far apart: no column is eliminated.
    DenseLp p;
    p.addCol(1, 0, 10);
    p.addCol(1, 0, 10);
    p.addRow({1, 20}, 4, 4);
    p.addRow({1, 1}, -kInf, 8);
    auto lp = buildWithStack(p);
    EXPECT_EQ(lp->getBestFillInColumn(0), -1);
    // Integer columns are never candidates of a plain LP object.
    DenseLp q;
    q.addCol(1, 0, 10, true);
    q.addCol(1, 0, 10, true);
    q.addRow({1, 1}, 4, 4);
    EXPECT_EQ(buildWithStack(q)->getBestFillInColumn(0), -2);
}

TEST(PrepReductions, DualFixingUsesEveryRow) {
    auto lp = buildWithStack(dualFixingSeveralRows());
    EXPECT_TRUE(lp->dualFixVar(0));
    EXPECT_DOUBLE_EQ(lp->m_pdVarBd[0], 20.0);
    EXPECT_DOUBLE_EQ(lp->m_pdVarBd[1], 20.0);
}

TEST(PrepReductions, FreeColumnsWithoutCost) {
    // One row limits increasing x: that row becomes an equation.
    DenseLp p;
    p.addCol(0, -kInf, kInf);
    p.addCol(1, 0, 5);
    p.addRow({1, 1}, -kInf, 6);
    p.addRow({-1, 1}, -kInf, 2);
    auto lp = buildWithStack(p);
    lp->fixFreeVariable(0);
    EXPECT_TRUE(lp->m_puCtrType[0] & CLP::CTR_EQUATION);
    EXPECT_FALSE(lp->m_puCtrType[1] & CLP::CTR_EQUATION);
    // Two rows limit increasing, one decreasing: the decreasing one becomes an equation.
    DenseLp q = p;
    q.addRow({1, 2}, -kInf, 9);
    auto lq = buildWithStack(q);
    lq->fixFreeVariable(0);
    EXPECT_TRUE(lq->m_puCtrType[1] & CLP::CTR_EQUATION);
    EXPECT_FALSE(lq->m_puCtrType[0] & CLP::CTR_EQUATION);
    EXPECT_EQ(checkPreprocessing(q), "");

    // A free column without entries and cost is removed through deleteVariable with value 0.
    DenseLp e;
    e.addCol(1, 0, 2);
    e.addCol(0, -kInf, kInf);
    e.addRow({1, 0}, -kInf, 1);
    auto le = buildLp(e);
    ASSERT_TRUE(le->preprocess());
    EXPECT_EQ(columnByHandle(*le, 1), -1);
    EXPECT_EQ(le->m_iColNum + le->m_pPrepStack->m_iColRecNum, le->m_pPrepStack->m_iIndexOffset);
    const std::vector<double> x = extendSolution(*le, std::vector<double>(le->m_iColNum, 0.0));
    EXPECT_EQ(x[1], 0.0);
}

TEST(PrepReductions, EmptyAndSingletonRows) {
    DenseLp p;
    p.addCol(1, 0, 10);
    p.addRow({1}, 1, kInf);
    p.addRow({0}, -1, 1); // empty, 0 inside its sides
    auto lp = buildWithStack(p);
    lp->m_pdEntryVal[lp->m_piRowFirst[0]] = 1e-13; // x >= 1 with a vanishing coefficient
    EXPECT_EQ(lp->deleteSingletonRow(0), -1);
    EXPECT_EQ(lp->deleteRedundantRows(false), -1);

    auto ok = buildWithStack(p);
    EXPECT_EQ(ok->deleteRedundantRows(false), 2);
    EXPECT_DOUBLE_EQ(ok->m_pdVarBd[0], 1.0);
    EXPECT_EQ(liveRows(*ok), 0);

    // An integer column gets its bounds rounded inward: 2x <= 5 gives x <= 2.
    DenseLp q;
    q.addCol(1, 0, 10, true);
    q.addRow({2}, -kInf, 5);
    auto lq = buildWithStack(q);
    EXPECT_EQ(lq->deleteSingletonRow(0), 1);
    EXPECT_DOUBLE_EQ(lq->m_pdVarBd[1], 2.0);
}

TEST(PrepReductions, PropagationOnRows) {
    // All-integer row 2x + 4y <= 5 over integer columns in [0, 10] becomes x + 2y <= 2.
    DenseLp p;
    p.addCol(1, 0, 10, true);
    p.addCol(1, 0, 10, true);
    p.addRow({2, 4}, -kInf, 5);
    auto lp = buildWithStack(p);
    ASSERT_TRUE(lp->preprocessMatrix());
    EXPECT_DOUBLE_EQ(coefOf(*lp, 0, 0), 1.0);
    EXPECT_DOUBLE_EQ(coefOf(*lp, 0, 1), 2.0);
    EXPECT_DOUBLE_EQ(lp->m_pdCtrSide[1], 2.0);
    EXPECT_DOUBLE_EQ(lp->m_pdVarBd[1], 2.0); // x <= 2
    EXPECT_DOUBLE_EQ(lp->m_pdVarBd[3], 1.0); // y <= 1

    // Rounded sides that cross prove infeasibility: 2x + 2y = 3 over integers.
    DenseLp q;
    q.addCol(0, 0, 10, true);
    q.addCol(0, 0, 10, true);
    q.addRow({2, 2}, 3, 3);
    EXPECT_FALSE(buildWithStack(q)->preprocessMatrix());

    // A left side below the smallest activity is dropped; the row keeps its right side.
    DenseLp r;
    r.addCol(1, 1, 4);
    r.addCol(1, 1, 4);
    r.addRow({1, 1}, 1, 5);
    auto lr = buildWithStack(r);
    lr->keepColHd = {0, 1}; // no dual moves of the single-row columns
    ASSERT_TRUE(lr->preprocessMatrix());
    EXPECT_FALSE(lr->m_puCtrType[0] & CLP::CTR_HAS_LHS);
    EXPECT_TRUE(lr->m_puCtrType[0] & CLP::CTR_HAS_RHS);

    // Coefficient strengthening on a 0/1 column: 5x + y <= 6 with y in [0, 3] becomes 2x + y <= 3,
    // which keeps every point with x in {0, 1}.
    DenseLp s;
    s.addCol(1, 0, 1, true);
    s.addCol(1, 0, 3);
    s.addRow({5, 1}, -kInf, 6);
    auto ls = buildWithStack(s);
    ls->keepColHd = {0, 1};
    ASSERT_TRUE(ls->preprocessMatrix());
    EXPECT_DOUBLE_EQ(coefOf(*ls, 0, 0), 2.0);
    EXPECT_DOUBLE_EQ(coefOf(*ls, 0, 1), 1.0);
    EXPECT_DOUBLE_EQ(ls->m_pdCtrSide[1], 3.0);

    // -2x + 2y <= 1 with x integer in [0, 3] and y in [0, 2] of negative cost: fixing y at 0 in
    // the pass leaves a row that no point violates, so strengthening the coefficient of x must
    // leave it alone (a sign-flipped coefficient would cut off x = 2 and x = 3). Whichever order
    // the entries are visited in, x keeps its range and the row keeps every point.
    DenseLp t;
    t.addCol(1, 0, 3, true);
    t.addCol(-1, 0, 2);
    t.addRow({-2, 2}, -kInf, 1);
    auto lt = buildWithStack(t);
    lt->keepColHd = {0};
    ASSERT_TRUE(lt->preprocessMatrix());
    EXPECT_DOUBLE_EQ(lt->m_pdVarBd[1], 3.0);
    EXPECT_LE(coefOf(*lt, 0, 0), 0.0);
    EXPECT_EQ(checkPreprocessing(t), "");

    // Cyclic rows that push bounds up by one each visit stop after a bounded number of visits.
    DenseLp c;
    c.addCol(0, 0, kInf);
    c.addCol(0, 0, kInf);
    c.addRow({1, -1}, 1, kInf); // x >= y + 1
    c.addRow({-1, 1}, 1, kInf); // y >= x + 1
    auto lc = buildWithStack(c);
    lc->preprocessMatrix();
    EXPECT_EQ(checkPreprocessing(c), "");
}

TEST(PrepReductions, DivisorOfRowsWithFractionalContinuousCoefficients) {
    // Integer columns y, z with integral coefficients make a row divisible by their common
    // divisor even beside a continuous column with a fractional coefficient, as long as the
    // integral coefficients of continuous columns share the divisor. Each case: coefficients in
    // column order (y first, z last, continuous columns between), whether the row is divided by 2.
    struct Case {
        std::vector<double> coefs;
        std::vector<bool> integer;
        bool halved;
    };
    const Case cases[] = {
        {{4, 0.5, 6}, {true, false, true}, true},
        {{4, 0.5, 3, 0.5, 6}, {true, false, false, false, true}, false}, // 3 shares no divisor
        {{4, 0.5, 2, 0.5, 6}, {true, false, false, false, true}, true},
        {{4, 0.5, 0.5}, {true, false, false}, false},                     // one integer column
    };
    for (const Case& c : cases) {
        DenseLp p;
        std::set<int> all;
        for (size_t j = 0; j < c.coefs.size(); ++j) all.insert(p.addCol(1, 0, 10, c.integer[j]));
        p.addRow(c.coefs, -kInf, 9);
        auto lp = buildWithStack(p);
        lp->keepColHd = all; // no dual moves of the single-row columns
        ASSERT_TRUE(lp->preprocessMatrix());
        const double f = c.halved ? 0.5 : 1.0;
        for (size_t j = 0; j < c.coefs.size(); ++j)
            EXPECT_DOUBLE_EQ(coefOf(*lp, 0, static_cast<int>(j)), f * c.coefs[j]) << c.coefs.size() << " " << j;
        EXPECT_DOUBLE_EQ(lp->m_pdCtrSide[1], f * 9);
    }
}

TEST(PrepReductions, PropagationReachesEntriesBehindQuietOnes) {
    // The columns that change sit between columns that the pass leaves alone, whichever way the
    // row is walked. x0 + x1 + x2 + x3 + x4 + x5 <= 10 over [0, 1] except x2 in [0, 100] (which
    // gets x2 <= 10) and x3 in [0, 5], a column of this row alone whose negative cost fixes it at 0.
    DenseLp p;
    p.addCol(1, 0, 1);
    p.addCol(1, 0, 1);
    p.addCol(1, 0, 100);
    p.addCol(-1, 0, 5);
    p.addCol(1, 0, 1);
    p.addCol(1, 0, 1);
    p.addRow({1, 1, 1, 1, 1, 1}, -kInf, 10);
    p.addRow({1, 1, 1, 0, 1, 1}, -50, kInf);
    auto lp = buildWithStack(p);
    ASSERT_TRUE(lp->preprocessMatrix());
    EXPECT_DOUBLE_EQ(lp->m_pdVarBd[5], 10.0);
    EXPECT_DOUBLE_EQ(lp->m_pdVarBd[7], 0.0);
    for (int j : {0, 1, 4, 5}) EXPECT_DOUBLE_EQ(lp->m_pdVarBd[2 * j + 1], 1.0) << j;
    EXPECT_EQ(checkPreprocessing(p), "");

    // Coefficient strengthening of a 0/1 column between continuous ones: x0 + x1 + 8y + x2 + x3
    // <= 9 becomes x0 + x1 + 3y + x2 + x3 <= 4, which keeps every point with y in {0, 1}.
    DenseLp s;
    s.addCol(1, 0, 1);
    s.addCol(1, 0, 1);
    s.addCol(1, 0, 1, true);
    s.addCol(1, 0, 1);
    s.addCol(1, 0, 1);
    s.addRow({1, 1, 8, 1, 1}, -kInf, 9);
    auto ls = buildWithStack(s);
    ls->keepColHd = {0, 1, 2, 3, 4};
    ASSERT_TRUE(ls->preprocessMatrix());
    EXPECT_DOUBLE_EQ(coefOf(*ls, 0, 2), 3.0);
    EXPECT_DOUBLE_EQ(ls->m_pdCtrSide[1], 4.0);
    for (int j : {0, 1, 3, 4}) EXPECT_DOUBLE_EQ(coefOf(*ls, 0, j), 1.0) << j;
}

TEST(PrepReductions, BoundsWithinTheToleranceOfTheirImpliedValue) {
    // x + 2y <= L + 10 (or -x - 2y >= -L - 10) with x in [L, L + 10 + k delta] and y in [0, 1]:
    // the row implies x <= L + 10, which replaces the bound only when it lies more than the
    // bound tolerance delta below it. Rows whose bounds lie within a small part of delta of the
    // implied values are passed over without reading their entries again, the others are read
    // entry by entry; both must come to the same verdict, also with bounds of large magnitude.
    // A second row, slack, keeps the columns from being single-row columns.
    struct Case {
        double offset, k;
        bool tightened;
    };
    const Case cases[] = {
        {0, 0.1, false}, {0, 0.5, false}, {0, 0.9, false}, {0, 1.5, true}, {0, 3, true},
        {2e8, 0.5, false}, {2e8, 3, true},
    };
    for (const Case& c : cases) {
        for (const double sign : {1.0, -1.0}) {
            const double delta = 1e-6;
            const double up = c.offset + 10 + c.k * delta;
            DenseLp p;
            p.addCol(1, c.offset, up);
            p.addCol(1, 0, 1);
            if (sign > 0) p.addRow({1, 2}, -kInf, c.offset + 10);
            else p.addRow({-1, -2}, -c.offset - 10, kInf);
            p.addRow({1, 1}, -kInf, c.offset + 100);
            auto lp = buildWithStack(p);
            ASSERT_DOUBLE_EQ(lp->m_dVarTol, delta);
            ASSERT_TRUE(lp->preprocessMatrix());
            EXPECT_EQ(lp->m_pdVarBd[1], c.tightened ? c.offset + 10 : up) << c.offset << " " << c.k << " " << sign;
            EXPECT_EQ(lp->m_pdVarBd[3], 1.0) << c.offset << " " << c.k << " " << sign;
        }
    }
}

TEST(PrepReductions, ImpliedBoundMarks) {
    // x + y <= 4 over [0, 10] makes both upper bounds redundant; x + y <= 15 neither.
    DenseLp p;
    p.addCol(1, 0, 10);
    p.addCol(1, 0, 10);
    p.addCol(1, 0, 10);
    p.addRow({1, 1, 0}, -kInf, 4);
    p.addRow({0, 1, 1}, -kInf, 15);
    auto lp = buildWithStack(p);
    lp->setImpliedVarBounds();
    EXPECT_TRUE(lp->isVarUbImplied(0));
    EXPECT_TRUE(lp->isVarUbImplied(1));
    EXPECT_FALSE(lp->isVarUbImplied(2));
    EXPECT_FALSE(lp->isVarLbImplied(0));
}

TEST(PrepReductions, DominatedRowsWithLargeActivities) {
    // Activities far beyond the int range of the keys; row A implies row B's right side.
    DenseLp p;
    p.addCol(1, 0, 1e9);
    p.addCol(1, 0, 1e9);
    p.addRow({1000, 1000}, -kInf, 5e11);
    p.addRow({1000, 999}, -kInf, 5e11);
    auto lp = buildWithStack(p);
    lp->processDominatedRows(10000);
    EXPECT_TRUE(lp->m_puCtrType[0] & CLP::CTR_HAS_RHS);
    EXPECT_FALSE(lp->m_puCtrType[1] & CLP::CTR_HAS_RHS);
    EXPECT_EQ(buildWithStack(p)->processDominatedRows(0), 0); // no time, no search
}

TEST(PrepReductions, DominatedRowsSeeBoundsFixedEarlierInTheSearch) {
    // Rows 2 and 3 force x0 = 1 (2 x0 + x1 >= 2 with x0 + x1 <= 1 over [0, 1]). Only with x0 at 1
    // is row 5 (2 x2 + x3 <= 5) implied by row 4 (x0 + x2 + x3 <= 5): their difference x0 - x2
    // has both signs over the box the search starts from, and a single sign once x0 is fixed.
    // Rows 0 and 1 make the search meet row 4 twice before x0 is fixed; they imply nothing.
    DenseLp p;
    p.maximize = true;
    p.addCol(-1, 0, 1);
    p.addCol(1, 0, 1);
    p.addCol(2, 0, 1);
    p.addCol(1, 0, 2);
    p.addRow({1, 0, 0, 1}, -kInf, 2);
    p.addRow({0, 0, 1, 1}, -kInf, 3);
    p.addRow({1, 1, 0, 0}, -kInf, 1);
    p.addRow({2, 1, 0, 0}, 2, kInf);
    p.addRow({1, 0, 1, 1}, -kInf, 5);
    p.addRow({0, 0, 2, 1}, -kInf, 5);
    auto lp = buildWithStack(p);
    EXPECT_EQ(lp->processDominatedRows(10000), 2); // x0 fixed, row 5 without sides
    EXPECT_EQ(lp->m_pdVarBd[0], 1.0);
    EXPECT_EQ(lp->m_pdVarBd[1], 1.0);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(lp->m_puCtrType[i] & (CLP::CTR_HAS_LHS | CLP::CTR_HAS_RHS)) << i;
    EXPECT_FALSE(lp->m_puCtrType[5] & CLP::CTR_HAS_RHS);
    EXPECT_EQ(checkPreprocessing(p), "");

    // Rows whose difference has both signs, and a row with a free column, are left as they are.
    DenseLp q;
    q.addCol(1, 0, 1);
    q.addCol(1, 0, 1);
    q.addCol(1, 0, kInf);
    q.addRow({2, 1, 0}, -kInf, 2);
    q.addRow({1, 2, 0}, -kInf, 2);
    q.addRow({1, 1, 1}, -kInf, 2);
    auto lq = buildWithStack(q);
    EXPECT_EQ(lq->processDominatedRows(10000), 0);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(lq->m_puCtrType[i] & CLP::CTR_HAS_RHS);
    for (int j = 0; j < 2; ++j) EXPECT_EQ(lq->m_pdVarBd[2 * j + 1], 1.0);
    EXPECT_EQ(checkPreprocessing(q), "");
}

TEST(PrepReductions, IdenticalColumnsGetOrderingRowsWhileArraysGrow) {
    auto lp = buildWithStack(identicalColumns());
    const int m0 = lp->m_iRowNum;
    ASSERT_EQ(lp->m_iMaxRowNum, m0); // every added row grows the row arrays and the work arrays
    EXPECT_EQ(lp->processParallelColumns(), 3);
    EXPECT_EQ(lp->m_iRowNum, m0 + 3);
    for (int i = m0; i < lp->m_iRowNum; ++i) {
        EXPECT_EQ(lp->m_piRowLen[i], 2);
        EXPECT_DOUBLE_EQ(lp->m_pdCtrSide[2 * i + 1], 0.0);
    }
    // Tight room: one column of the pair is fixed, the other bounded by the room.
    auto lt = buildWithStack(identicalColumnsTightRoom());
    EXPECT_EQ(lt->processParallelColumns(), 1);
    EXPECT_TRUE((lt->m_puVarType[0] ^ lt->m_puVarType[1]) & CLP::VAR_FIXED);
}

TEST(PrepReductions, GcdOfRoundedValues) {
    const struct {
        double a, b, g;
    } cases[] = {{0, 6, 6}, {6, 0, 6}, {4.4, 6.2, 2}, {2.5, 4, 1}, {12, 18, 6}, {1e20, 4, 1}, {4, -1e300, 1},
                 {std::numeric_limits<double>::infinity(), 3, 1}, {std::nan(""), 3, 1}};
    for (const auto& c : cases) EXPECT_EQ(CLP::GCD(c.a, c.b), c.g) << c.a << " " << c.b;
}

// ---------------------------------------------------------------------------------------
// Columns that may not be deleted and rows that may not be modified
// ---------------------------------------------------------------------------------------

TEST(PrepReductions, ProtectedColumnsAndRowsStay) {
    // Column 0 would be fixed by its cost (no down-locks), column 1 is empty, column 2 is a
    // singleton column, column 3 has a shiftable lower bound; all protected.
    DenseLp p;
    p.addCol(-1, 0, 5);
    p.addCol(1, 0, 7);
    p.addCol(1, 0, 3);
    p.addCol(-1, 2, 6);
    p.addCol(1, 0, 4);
    p.addRow({1, 0, 1, 1, 1}, -kInf, 10);
    p.addRow({1, 0, 0, 1, -1}, -kInf, 6);
    auto lp = buildLp(p);
    lp->keepColHd = {0, 1, 2, 3};
    ASSERT_TRUE(lp->preprocess());
    for (int hd = 0; hd < 4; ++hd) {
        const int j = columnByHandle(*lp, hd);
        ASSERT_GE(j, 0) << hd;
        EXPECT_EQ(lp->m_pdVarBd[2 * j], p.lo[hd]) << hd;
        EXPECT_EQ(lp->m_pdVarBd[2 * j + 1], p.up[hd]) << hd;
    }
    EXPECT_EQ(lp->shiftBounds(), 0);
    lp->keepColHd.clear();
    EXPECT_GE(lp->shiftBounds(), 1); // column 3 now moves to [0, 4]
    const int j3 = columnByHandle(*lp, 3);
    EXPECT_EQ(lp->m_pdVarBd[2 * j3], 0.0);
    EXPECT_EQ(lp->m_pdVarBd[2 * j3 + 1], 4.0);

    // A protected singleton row and a protected equation stay as rows.
    DenseLp q;
    q.addCol(1, 0, 10);
    q.addCol(1, 0, 10);
    q.addCol(1, -kInf, kInf);
    q.addRow({1, 0, 0}, -kInf, 3);
    q.addRow({1, 1, 1}, 4, 4);
    q.addRow({0, 1, 1}, -kInf, 8);
    auto lq = buildLp(q);
    lq->keepRowHd = {0, 1};
    ASSERT_TRUE(lq->preprocess());
    int kept = 0;
    for (int i = 0; i < lq->m_iRowNum; ++i)
        if (lq->m_piCtrHd[i] == 0 || lq->m_piCtrHd[i] == 1) ++kept;
    EXPECT_EQ(kept, 2);
    EXPECT_GE(columnByHandle(*lq, 2), 0); // not substituted through the protected equation
}

// ---------------------------------------------------------------------------------------
// Driver
// ---------------------------------------------------------------------------------------

class RefusingLP : public TestLP {
public:
    bool preprocessPlus() override { return false; }
};

TEST(PrepDriver, SwitchedOffOnlyPacksTheMatrix) {
    auto lp = buildLp(parallelRows(), true);
    lp->m_uPrepFlags = 0;
    lp->m_pPrepStack = new CPrepStack(2, 100); // an empty stack of an earlier run is freed
    EXPECT_TRUE(lp->preprocess());
    EXPECT_EQ(lp->m_pPrepStack, nullptr);
    EXPECT_TRUE(lp->messages.empty());
    EXPECT_EQ(lp->m_uMatrixOrder, CLP::ORDER_BY_COLUMNS | CLP::ORDER_COLUMNS_PACKED);
    EXPECT_EQ(lp->m_iRowNum, 2);
}

TEST(PrepDriver, MessagesAndStack) {
    DenseLp p = dualFixingSeveralRows();
    auto lp = buildLp(p, true);
    EXPECT_TRUE(lp->preprocess());
    ASSERT_EQ(lp->messages.size(), 2u);
    EXPECT_EQ(lp->messages[0], "Start preprocessing: Rows - 2, Cols - 3), NZs - 4");
    EXPECT_EQ(lp->messages[1].rfind("After preprocessing: Rows - ", 0), 0u);
    EXPECT_EQ(lp->m_uMatrixOrder, CLP::ORDER_BY_COLUMNS | CLP::ORDER_COLUMNS_PACKED);
    ASSERT_NE(lp->m_pPrepStack, nullptr);
    EXPECT_EQ(lp->m_pPrepStack->m_iIndexOffset, 3);
    // A second run extends the same stack.
    CPrepStack* first = lp->m_pPrepStack;
    EXPECT_TRUE(lp->preprocess());
    EXPECT_EQ(lp->m_pPrepStack, first);
    EXPECT_EQ(lp->m_iColNum + first->m_iColRecNum, first->m_iIndexOffset);

    auto quiet = buildLp(p);
    EXPECT_TRUE(quiet->preprocess());
    EXPECT_TRUE(quiet->messages.empty());

    RefusingLP refusing;
    refusing.beSilent(true);
    refusing.openMatrix(1, 1, 1);
    refusing.addVar(0, 0, 1.0, 0.0, 1.0);
    refusing.addCtr(0, 0, -CLP::INF, 1.0);
    refusing.addEntry(1.0, 0, 0);
    EXPECT_FALSE(refusing.preprocess());
}

// A dense transportation problem: every column has one supply and one demand row, both long, so
// the single-lock tests of dual fixing run out of their budget of row entries partway through a
// pass. The optimum stays the same with and without preprocessing, for both methods.
TEST(PrepReductions, LongLockRowsOfATransportationProblem) {
    const int n = 40;
    DenseLp p;
    p.maximize = false;
    unsigned int seed = 7;
    auto next = [&seed](unsigned int mod) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % mod;
    };
    for (int c = 0; c < n * n; ++c) p.addCol(1.0 + next(100), 0.0, kNone);
    double total = 0.0;
    for (int s = 0; s < n; ++s) {
        std::vector<double> row(n * n, 0.0);
        for (int d = 0; d < n; ++d) row[s * n + d] = 1.0;
        const double supply = 10.0 + next(20);
        total += supply;
        p.addRow(row, -kNone, supply);
    }
    for (int d = 0; d < n; ++d) {
        std::vector<double> row(n * n, 0.0);
        for (int s = 0; s < n; ++s) row[s * n + d] = 1.0;
        p.addRow(row, std::floor(total / n), kNone);
    }
    double ref = 0.0;
    bool first = true;
    for (int method : {1, 2})
        for (bool prep : {false, true}) {
            std::string error;
            auto lp = solveEndToEnd(p, method, prep, error);
            ASSERT_EQ(error, "");
            ASSERT_TRUE(lp->m_uState & CLP::STATE_OPTIMAL) << "method " << method << ", preprocessing " << prep;
            const double obj = lp->getObjVal();
            if (first) ref = obj;
            first = false;
            EXPECT_NEAR(obj, ref, 1e-9 * std::fabs(ref)) << "method " << method << ", preprocessing " << prep;
        }
}

TEST(PrepReductions, SingleLockRowsInOnePass) {
    // x0 + x1 + x2 >= 10 is the only row that keeps each column from falling to its lower bound,
    // and costs push them down. With upper bounds 4 the others cannot meet the row alone: it is
    // tight at every optimum and becomes an equation (the first test reads the row's whole
    // activity, less its own term, and must not be turned down by it). With upper bounds 6 they
    // can: every test fails, the later ones from the whole-row activity the first one made.
    struct Case {
        double up;
        bool equation;
    };
    for (const Case& c : {Case{4.0, true}, Case{6.0, false}}) {
        DenseLp p;
        for (int j = 0; j < 3; ++j) p.addCol(-1, 0, c.up);
        p.addRow({1, 1, 1}, 10, kInf);
        auto lp = buildWithStack(p);
        ASSERT_GE(lp->deleteFixedVars(), 0);
        EXPECT_EQ((lp->m_puCtrType[0] & CLP::CTR_EQUATION) != 0, c.equation) << "upper bounds " << c.up;
        EXPECT_EQ(lp->m_pLockRows, nullptr);
        EXPECT_EQ(checkPreprocessing(p), "") << "upper bounds " << c.up;
    }
}

TEST(PrepReductions, SingleLockRowOfAnIntegerColumnMeetsAnIntegralSide) {
    // max -x0 over x0 in [-1, 2] and x1 in [lo1, up1] with the one row lhs <= s (x0 + x1) <= rhs:
    // the row alone keeps x0 from falling, and x1 cannot keep it slack when x0 is at its lower
    // bound, so the row is tight at some optimum. When both columns are integer the activity is
    // integral: the row becomes an equation at the integer its lock side rounds inward to (up for
    // a left side, down for a right one, whatever the sign), or stays when that integer lies
    // beyond the other side (the row then has no integer point). A continuous x0 meets the side
    // itself.
    struct Case {
        double s, lhs, rhs, lo1, up1;
        bool x0Integer;
        bool equation;
        double side; // the value of the equation
    };
    const Case cases[] = {
        {1, 1.41, kInf, 0, 2, true, true, 2.0},      // left lock
        {1, -1.41, kInf, -2, -1, true, true, -1.0},  // left lock on a negative side
        {-1, -kInf, -1.41, 0, 2, true, true, -2.0},  // right lock on a negative side
        {-1, -kInf, 1.41, -2, -1, true, true, 1.0},  // right lock
        {1, 1.41, 1.8, 0, 2, true, false, 0.0},      // no integer in [1.41, 1.8]
        {1, 1.41, kInf, 0, 2, false, true, 1.41},    // continuous x0: the side as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lhs << " <= " << c.s << " (x0 + x1) <= " << c.rhs << ", x1 in ["
                                          << c.lo1 << ", " << c.up1 << "]"
                                          << (c.x0Integer ? ", x0 integer" : ", x0 continuous"));
        DenseLp p;
        p.addCol(-1, -1, 2, c.x0Integer);
        p.addCol(0, c.lo1, c.up1, true);
        p.addRow({c.s, c.s}, c.lhs, c.rhs);
        auto lp = buildWithStack(p);
        lp->dualFixVar(0);
        EXPECT_EQ((lp->m_puCtrType[0] & CLP::CTR_EQUATION) != 0, c.equation);
        if (c.equation) {
            EXPECT_DOUBLE_EQ(lp->m_pdCtrSide[0], c.side);
            EXPECT_DOUBLE_EQ(lp->m_pdCtrSide[1], c.side);
        } else {
            EXPECT_DOUBLE_EQ(lp->m_pdCtrSide[0], c.lhs);
            EXPECT_DOUBLE_EQ(lp->m_pdCtrSide[1], c.rhs);
        }
    }
}

// The reductions that change whole rows log what they did (prepStack.h), naming rows and columns
// by their handles, so that the duals of the rows as built can be carried back through them.
TEST(PrepReductions, RowReductionsLogTheirRowOperations) {
    using Op = CPrepStack::RowOp;
    struct Case {
        const char* name;
        DenseLp p;
        std::function<void(TestLP&)> reduce;
        // The expected log, from the problem before the reduction (row and column indices are
        // turned into handles by the check).
        std::function<std::vector<Op>(const TestLP&)> expected;
    };
    DenseLp substitution;
    substitution.addCol(1, 0, 10); // x
    substitution.addCol(2, 0, 3);  // y, only in the equation 2x + y = 4
    substitution.addCol(0, 0, 10);
    substitution.addRow({2, 1, 0}, 4, 4);
    substitution.addRow({1, 0, 1}, -kInf, 5);
    DenseLp negated; // x + y <= 4 and -x - y <= -1: the kept row takes its left side from the other
    negated.addCol(1, 0, 10);
    negated.addCol(1, 0, 10);
    negated.addRow({1, 1}, -kInf, 4);
    negated.addRow({-1, -1}, -kInf, -1);
    DenseLp singleton; // 2x <= 6 with x in [0, 10], beside x + y <= 8
    singleton.addCol(1, 0, 10);
    singleton.addCol(1, 0, 10);
    singleton.addRow({2, 0}, -kInf, 6);
    singleton.addRow({1, 1}, -kInf, 8);
    DenseLp divisible; // 2x + 4y <= 4 is divided by 2
    divisible.addCol(1, 0, 1);
    divisible.addCol(1, 0, 1);
    divisible.addRow({2, 4}, -kInf, 4);
    const Case cases[] = {
        {"included equation", includedEquation(), [](TestLP& lp) { EXPECT_EQ(lp.seekIncludedCtrs(10), 1); },
         [](const TestLP&) { return std::vector<Op>{{CPrepStack::ROW_ADDED, 1, 0, 0, -1.0, 0.0, 0.0}}; }},
        {"substitution", substitution, [](TestLP& lp) { EXPECT_EQ(lp.deleteRedundantRows(false), 1); },
         [](const TestLP& lp) {
             // The cost of y over its coefficient moves onto the equation.
             return std::vector<Op>{{CPrepStack::COST_MOVED, 0, -1, 0, lp.m_pdCost[1], 0.0, 0.0}};
         }},
        {"negated rows", negated, [](TestLP& lp) { EXPECT_EQ(lp.seekIncludedCtrs(10), 1); },
         [](const TestLP&) {
             return std::vector<Op>{{CPrepStack::ROW_MERGED, 0, 1, CPrepStack::MERGED_LHS, -1.0, 0.0, 0.0}};
         }},
        {"singleton row", singleton, [](TestLP& lp) { EXPECT_EQ(lp.deleteSingletonRow(0), 1); },
         [](const TestLP&) { return std::vector<Op>{{CPrepStack::BOUND_UPPER, 0, 0, 0, 2.0, 10.0, 3.0}}; }},
        {"divided row", divisible, [](TestLP& lp) { EXPECT_TRUE(lp.preprocessMatrix()); },
         [](const TestLP&) { return std::vector<Op>{{CPrepStack::ROW_SCALED, 0, -1, 0, 0.5, 0.0, 0.0}}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto lp = buildWithStack(c.p);
        lp->m_pPrepStack->m_bRowOps = true;
        std::vector<Op> want = c.expected(*lp);
        for (Op& op : want) {
            op.row = lp->m_piCtrHd[op.row];
            if (op.kind == CPrepStack::BOUND_LOWER || op.kind == CPrepStack::BOUND_UPPER) op.other = lp->m_piVarHd[op.other];
            else if (op.other >= 0) op.other = lp->m_piCtrHd[op.other];
        }
        c.reduce(*lp);
        const std::vector<Op>& got = lp->m_pPrepStack->m_rowOps;
        ASSERT_EQ(got.size(), want.size());
        for (size_t k = 0; k < want.size(); ++k) {
            EXPECT_EQ(got[k].kind, want[k].kind) << k;
            // A merge may keep either of two equal rows.
            if (want[k].kind == CPrepStack::ROW_MERGED) {
                EXPECT_EQ(std::min(got[k].row, got[k].other), std::min(want[k].row, want[k].other)) << k;
                EXPECT_EQ(std::max(got[k].row, got[k].other), std::max(want[k].row, want[k].other)) << k;
            } else {
                EXPECT_EQ(got[k].row, want[k].row) << k;
                EXPECT_EQ(got[k].other, want[k].other) << k;
            }
            EXPECT_EQ(got[k].sides, want[k].sides) << k;
            EXPECT_DOUBLE_EQ(got[k].factor, want[k].factor) << k;
            EXPECT_DOUBLE_EQ(got[k].bound, want[k].bound) << k;
            EXPECT_DOUBLE_EQ(got[k].tightened, want[k].tightened) << k;
        }
        EXPECT_TRUE(lp->m_pPrepStack->rowOpsComplete());
    }
}
