// Strong branching: it leaves the node's LP exactly as it found it, every fixing it derives drops
// a child that really cannot beat the record (checked by solving that child's LP from scratch),
// its branching column is a fractional candidate, and a search that branches by it finds the
// optimum that enumeration finds.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "lu.h"
#include "mipBuild.h"
#include "mipCheck.h"
#include "nodeSearch.h"
#include "randomMip.h"

namespace {

// The LP state strong branching must give back, compared exactly.
struct LpState {
    std::vector<int> rowState, colState, basicRow, basicCol;
    std::vector<double> val, sum, dual, bounds;
    std::vector<unsigned int> types;
    double obj = 0.0, nonBasicObj = 0.0;
    int k = 0, e = 0, rowEntries = 0, colEntries = 0, mults = 0;
    bool dualFeasible = false;

    explicit LpState(const CMIP& m) {
        const int rows = m.m_iRowNum, cols = m.m_iColNum;
        rowState.assign(m.m_piRowState, m.m_piRowState + rows);
        colState.assign(m.m_piColState, m.m_piColState + cols);
        basicRow.assign(m.m_piBasicRow, m.m_piBasicRow + rows);
        basicCol.assign(m.m_piBasicCol, m.m_piBasicCol + cols);
        val.assign(m.m_pdBasicVal, m.m_pdBasicVal + rows);
        sum.assign(m.m_pdNonBasicRowSum, m.m_pdNonBasicRowSum + rows);
        dual.assign(m.m_pdDual, m.m_pdDual + cols);
        bounds.assign(m.m_pdVarBd, m.m_pdVarBd + 2 * cols);
        types.assign(m.m_puVarType, m.m_puVarType + cols);
        obj = m.m_dObjVal;
        nonBasicObj = m.m_dNonBasicObj;
        k = m.m_iBasisSize;
        e = m.m_iExtraRowNum;
        rowEntries = m.m_iBasicRowEntryNum;
        colEntries = m.m_iBasicColEntryNum;
        mults = m.m_pLU->m_iMultNum;
        dualFeasible = m.m_bDualFeasible;
    }
};

void expectSame(const LpState& a, const LpState& b, const std::string& what) {
    EXPECT_EQ(a.rowState, b.rowState) << what;
    EXPECT_EQ(a.colState, b.colState) << what;
    EXPECT_EQ(a.basicRow, b.basicRow) << what;
    EXPECT_EQ(a.basicCol, b.basicCol) << what;
    EXPECT_EQ(a.val, b.val) << what;
    EXPECT_EQ(a.sum, b.sum) << what;
    EXPECT_EQ(a.dual, b.dual) << what;
    EXPECT_EQ(a.bounds, b.bounds) << what;
    EXPECT_EQ(a.types, b.types) << what;
    EXPECT_EQ(a.obj, b.obj) << what;
    EXPECT_EQ(a.nonBasicObj, b.nonBasicObj) << what;
    EXPECT_EQ(a.k, b.k) << what;
    EXPECT_EQ(a.e, b.e) << what;
    EXPECT_EQ(a.rowEntries, b.rowEntries) << what;
    EXPECT_EQ(a.colEntries, b.colEntries) << what;
    EXPECT_EQ(a.mults, b.mults) << what;
    EXPECT_EQ(a.dualFeasible, b.dualFeasible) << what;
}

// The LP relaxation of a problem solved from scratch (the LP solver of a fresh object).
struct LpAnswer {
    bool infeasible = false;
    double value = 0.0; // user units and sense
};

LpAnswer solveRelaxation(const testmip::Problem& p) {
    CMIP m("relax");
    testmip::buildClosed(p, m);
    m.CLP::optimize();
    LpAnswer a;
    if (m.m_uState & CLP::STATE_INFEASIBLE) {
        a.infeasible = true;
    } else {
        EXPECT_TRUE(m.m_uState & CLP::STATE_OPTIMAL);
        a.value = m.getObjVal();
    }
    return a;
}

// Multi-knapsacks: n integer columns on [0, u] with positive values, m rows of positive weights
// with capacities about half the total weight, and sometimes a covering row; maximised (or the
// negated values minimised). Their LP optima have as many fractional columns as tight rows, so
// strong branching has several candidates to test.
testmip::Problem multiKnapsack(std::mt19937& rng, int n, int m) {
    std::uniform_int_distribution<int> weight(1, 9), value(1, 12), range(1, 2), coin(0, 3);
    testmip::Problem p;
    p.maximize = coin(rng) != 0;
    for (int j = 0; j < n; ++j) {
        const double c = value(rng);
        p.cols.push_back({CLP::VAR_INTEGER, p.maximize ? c : -c, 0.0, static_cast<double>(range(rng))});
    }
    for (int i = 0; i < m; ++i) {
        testmip::Row r{-CLP::INF, CLP::INF, {}, {}};
        double total = 0.0;
        for (int j = 0; j < n; ++j) {
            const double a = weight(rng);
            r.col.push_back(j);
            r.val.push_back(a);
            total += a * p.cols[j].up;
        }
        if (i > 0 && coin(rng) == 0) r.lhs = std::floor(total / 4) + 0.5; // covering
        else r.rhs = std::floor(total / 2) + 0.5;
        p.rows.push_back(r);
    }
    return p;
}

int fractionalCandidates(const CMIP& m) {
    int c = 0;
    for (int p = 0; p < m.m_iBasisSize; ++p)
        if (m.isBranchCandidate(m.m_piBasicCol[p], m.m_pdBasicVal[p])) ++c;
    return c;
}

TEST(StrongBranching, RestoresTheLpAndFixesOnlyHopelessChildren) {
    std::mt19937 rng(4711);
    int tested = 0, fixings = 0, branchings = 0;
    for (int t = 0; t < 60; ++t) {
        const testmip::Problem p = multiKnapsack(rng, 5 + t % 5, 2 + t % 3);
        CMIP m("sb");
        testmip::buildClosed(p, m);
        m.solveLP(false);
        if (!(m.m_bPrimeFeasible && m.m_bDualFeasible) || fractionalCandidates(m) < 2) continue;
        m.updateSolution();
        ++tested;
        const double z0 = m.m_dObjVal;
        // Without a record only infeasible children are dropped; with a record just below the LP
        // optimum, children whose estimate falls under it are dropped as well.
        for (const double gap : {-1.0, 0.25, 2.0}) {
            const std::string what = "case " + std::to_string(t) + " gap " + std::to_string(gap);
            m.m_dRecordVal = gap < 0.0 ? -CLP::INF : z0 - gap;
            const bool hasRecord = gap >= 0.0;
            const double internalBound = hasRecord ? m.m_dRecordVal + m.m_dObjDelta : -CLP::INF;
            const double v = m.getNotScaledObjVal(internalBound);
            const double userBound = p.maximize ? v : -v;
            const LpState before(m);
            m.strongBranching(0);
            expectSame(before, LpState(m), what);

            if (m.m_iFixNum > 0) {
                EXPECT_EQ(-1, m.m_iBranchVar) << what;
                for (int f = 0; f < m.m_iFixNum; ++f) {
                    ++fixings;
                    const int code = m.m_piFixList[f];
                    const int j = code > 0 ? code - 1 : ~code;
                    const double x = m.getVarValue(j);
                    ASSERT_TRUE(m.isBranchCandidate(j, x)) << what;
                    // A fixing down drops the up child, a fixing up the down child.
                    testmip::Problem child = p;
                    if (code > 0) child.cols[j].lo = std::floor(x) + 1.0;
                    else child.cols[j].up = std::floor(x);
                    const LpAnswer a = solveRelaxation(child);
                    if (!hasRecord) {
                        EXPECT_TRUE(a.infeasible) << what << " fixing " << code;
                    } else if (!a.infeasible) {
                        const double sense = p.maximize ? 1.0 : -1.0;
                        EXPECT_LT(sense * a.value, sense * userBound + 1e-6 * (1.0 + std::fabs(userBound)))
                            << what << " fixing " << code;
                    }
                }
            } else {
                ++branchings;
                const int j = m.m_iBranchVar;
                ASSERT_GE(j, 0) << what;
                EXPECT_TRUE(m.isBranchCandidate(j, m.getVarValue(j))) << what;
                EXPECT_EQ(m.getVarValue(j), m.m_dBranchVal) << what;
            }
        }
    }
    // The table reaches both outcomes.
    EXPECT_GT(tested, 20);
    EXPECT_GT(fixings, 0);
    EXPECT_GT(branchings, 0);
}

TEST(StrongBranching, IntegralLpGivesNoCandidate) {
    // max x + y s.t. x + y <= 3 on integer columns: the LP optimum is integral.
    testmip::Problem p;
    p.maximize = true;
    p.cols = {{CLP::VAR_INTEGER, 1.0, 0.0, 2.0}, {CLP::VAR_INTEGER, 1.0, 0.0, 2.0}};
    p.rows = {testmip::Row{-CLP::INF, 3.0, {0, 1}, {1.0, 1.0}}};
    CMIP m("integral");
    testmip::buildClosed(p, m);
    m.solveLP(false);
    ASSERT_TRUE(m.m_bPrimeFeasible && m.m_bDualFeasible);
    EXPECT_EQ(-1, m.strongBranching(0));
    EXPECT_EQ(-1, m.m_iBranchVar);
    EXPECT_EQ(0, m.m_iFixNum);
}

// Random problems of the shared generator (continuous columns, equations, infeasible ones among
// them) with more integer columns and rows than its default.
testmip::Shape manyCandidates() {
    testmip::Shape s;
    s.maxIntCols = 8;
    s.maxContCols = 2;
    s.maxRows = 6;
    s.maxPoints = 8192;
    return s;
}

// Counts how the nodes of a search were split.
class CountingMip : public CMIP {
public:
    explicit CountingMip(const char* name) : CMIP(name) {}
    int fixingNodes = 0;
    int columnNodes = 0;
    int startBranching(int height) override {
        const int k = CMIP::startBranching(height);
        if (m_iBranchVar >= 0) ++columnNodes;
        else if (m_iFixNum > 0) ++fixingNodes;
        return k;
    }
};

TEST(StrongBranching, SearchAgreesWithEnumeration) {
    std::mt19937 rng(90210);
    int fixingNodes = 0, columnNodes = 0;
    for (int t = 0; t < 80; ++t) {
        const testmip::Problem p = testmip::randomMip(rng, manyCandidates());
        const testmip::Answer ref = testmip::enumerate(p);
        if (ref.outcome == testmip::Outcome::Unbounded) continue;
        CountingMip m("search");
        testmip::buildClosed(p, m);
        ASSERT_EQ(0, m.m_iBranchRule); // strong branching is the default rule
        const nodetest::Outcome got = nodetest::search(m);
        const std::string what = "case " + std::to_string(t) + "\n" + testmip::describe(p);
        ASSERT_EQ(ref.outcome == testmip::Outcome::Optimal, got.feasible) << what;
        if (got.feasible) {
            ASSERT_NEAR(ref.value, got.value, 1e-6 * (1.0 + std::fabs(ref.value))) << what;
        }
        fixingNodes += m.fixingNodes;
        columnNodes += m.columnNodes;
    }
    for (int t = 0; t < 40; ++t) {
        const testmip::Problem p = multiKnapsack(rng, 5 + t % 5, 2 + t % 3);
        const testmip::Answer ref = testmip::enumerate(p);
        CountingMip m("knapsacks");
        testmip::buildClosed(p, m);
        const nodetest::Outcome got = nodetest::search(m);
        ASSERT_EQ(ref.outcome == testmip::Outcome::Optimal, got.feasible) << "knapsack case " << t;
        if (got.feasible) {
            ASSERT_NEAR(ref.value, got.value, 1e-6 * (1.0 + std::fabs(ref.value))) << "knapsack case " << t;
        }
        fixingNodes += m.fixingNodes;
        columnNodes += m.columnNodes;
    }
    // Both kinds of split occurred.
    EXPECT_GT(fixingNodes, 0);
    EXPECT_GT(columnNodes, 0);
}

} // namespace
