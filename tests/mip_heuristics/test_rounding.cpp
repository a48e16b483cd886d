// The roundings on LP points a person can work out by hand: the built-in rounding, the caller's
// hook with its units and sense, the LP solution by column, the choice and round-off of SOS rows
// (members fixed at a positive value included), and the statistics block.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "mipBuild.h"

namespace {

using testmip::Problem;
using testmip::Row;

constexpr double TOL = 1e-9;
constexpr int NO_SCALING = 2;

// Each column j gets the single-entry row coef[j] * x_j <= rhs[j] (an equation when eq is set), so
// its LP value is rhs[j] / coef[j] when its cost pushes it up.
Problem boxed(const std::vector<unsigned int>& type, const std::vector<double>& coef, const std::vector<double>& rhs,
              bool eq, double up) {
    Problem p;
    for (size_t j = 0; j < type.size(); ++j) {
        p.cols.push_back({type[j], 1.0 + static_cast<double>(j), 0.0, up});
        p.rows.push_back(Row{eq ? rhs[j] : -CLP::INF, rhs[j], {static_cast<int>(j)}, {coef[j]}});
    }
    return p;
}

// Solves the LP of a closed problem and sets the object up as the search has it at a child.
void atChild(CMIP& mip) {
    ASSERT_EQ(mip.solveLP(false), 0);
    mip.m_dRecordVal = mip.safeGetObjLowerBound();
    mip.m_iCurNode = 0;
    mip.m_iCurNodeHeight = 0;
}

TEST(RoundX, RoundsEachColumnTheWayItsRowsAllow) {
    // 2 x0 <= 5 and 4 x1 <= 6: x = (2.5, 1.5); rounding up breaks the rows, down does not.
    const Problem p = boxed({CLP::VAR_INTEGER, CLP::VAR_INTEGER}, {2.0, 4.0}, {5.0, 6.0}, false, 10.0);
    CMIP mip("r");
    testmip::buildClosed(p, mip);
    atChild(mip);
    double obj = mip.m_dRecordVal;
    int n = 0;
    ASSERT_TRUE(mip.roundX(n, obj));
    ASSERT_EQ(n, 2);
    EXPECT_NEAR(mip.m_pdUd[0], 2.0, TOL);
    EXPECT_NEAR(mip.m_pdUd[1], 1.0, TOL);
    EXPECT_NEAR(mip.getNotScaledObjVal(obj), 1.0 * 2 + 2.0 * 1, TOL);
}

TEST(RoundX, RefusesPointsThatBreakARowOrDoNotBeatTheRecord) {
    // 2 x = 5 as an equation: both roundings break it.
    {
        const Problem p = boxed({CLP::VAR_INTEGER}, {2.0}, {5.0}, true, 10.0);
        CMIP mip("eq");
        testmip::buildClosed(p, mip);
        atChild(mip);
        double obj = mip.m_dRecordVal;
        int n = 0;
        EXPECT_FALSE(mip.roundX(n, obj));
    }
    // A rounded point of value 4 against a record of 4 (equal is not better) and of 3.
    const Problem p = boxed({CLP::VAR_INTEGER, CLP::VAR_INTEGER}, {2.0, 4.0}, {5.0, 6.0}, false, 10.0);
    CMIP mip("rec");
    testmip::buildClosed(p, mip);
    atChild(mip);
    double obj = mip.getScaledObjVal(4.0);
    int n = 0;
    EXPECT_FALSE(mip.roundX(n, obj));
    obj = mip.getScaledObjVal(3.0);
    EXPECT_TRUE(mip.roundX(n, obj));
}

// A caller's hook that records what it was given and proposes the LP point with a chosen value.
class HookMip : public CMIP {
public:
    HookMip() : CMIP("hook") {}
    bool roundSolution(double& obj, int n, double* x, const int* hd) override {
        seenObj = obj;
        seen.assign(x, x + n);
        seenHd.assign(hd, hd + n);
        if (!propose) return false;
        obj = proposed;
        return true;
    }
    using CMIP::roundSolution;
    bool propose = true;
    double proposed = 0.0;
    double seenObj = 0.0;
    std::vector<double> seen;
    std::vector<int> seenHd;
};

TEST(RoundSolution, TheCallersHookWorksInUserUnitsAndSense) {
    // Minimise -x0 - 2 x1 (internally maximised) at x = (2.5, 1.5); the record is 10 (user).
    Problem p = boxed({CLP::VAR_INTEGER, CLP::VAR_INTEGER}, {2.0, 4.0}, {5.0, 6.0}, false, 10.0);
    p.maximize = false;
    p.cols[0].cost = -1.0;
    p.cols[1].cost = -2.0;
    HookMip mip;
    testmip::buildClosed(p, mip);
    atChild(mip);
    mip.m_iRoundingRule = 4;
    mip.m_dRecordVal = mip.getScaledObjVal(-10.0);
    mip.proposed = -4.0;
    double obj = 0.0;
    int n = 0;
    ASSERT_TRUE(mip.roundSolution(obj, n));
    EXPECT_NEAR(mip.seenObj, 10.0, TOL);
    ASSERT_EQ(mip.seen.size(), 2u);
    EXPECT_NEAR(mip.seen[0], 2.5, TOL);
    EXPECT_NEAR(mip.seen[1], 1.5, TOL);
    EXPECT_EQ(mip.seenHd[1], testmip::COL_HD_BASE + 1);
    EXPECT_NEAR(obj, mip.getScaledObjVal(4.0), TOL); // internal value of the user value -4
    EXPECT_EQ(mip.m_iHeurRunNum[CMIP::HEUR_USER_ROUNDING], 1);
    EXPECT_EQ(mip.m_iHeurRecordNum[CMIP::HEUR_USER_ROUNDING], 1);

    mip.propose = false;
    EXPECT_FALSE(mip.roundSolution(obj, n));
    EXPECT_EQ(mip.m_iHeurRunNum[CMIP::HEUR_USER_ROUNDING], 2);
    EXPECT_EQ(mip.m_iHeurRecordNum[CMIP::HEUR_USER_ROUNDING], 1);
}

// The simplex updates the basic values step by step, and they drift from the exact solution of
// their basis; the rounding reads the activities of tight rows from their sides and would not see
// the drift. A rounded point that becomes a record is taken from the polished LP point.
TEST(RoundSolution, ARecordOfTheBuiltInRoundingIsTakenFromThePolishedLpPoint) {
    // max x0 + 2 x1 + 3 x2 with integer x0 <= 2.5 and 2 x1 <= 3; the continuous column 2 is basic
    // at 2.5 under its row x2 <= 2.5, which stays tight. The rounded point (2, 1, 2.5) is worth 11.5.
    Problem p = boxed({CLP::VAR_INTEGER, CLP::VAR_INTEGER, 0u}, {1.0, 2.0, 1.0}, {2.5, 3.0, 2.5}, false, 10.0);
    constexpr double DRIFT = 1e-4;
    for (int rule : {1, 2, 3}) {
        SCOPED_TRACE(::testing::Message() << "rule " << rule);
        CMIP mip("drift");
        testmip::buildClosed(p, mip);
        atChild(mip);
        mip.m_iRoundingRule = rule;
        const int s = mip.m_piColState[2];
        ASSERT_GE(s, CLP::SHIFT);
        ASSERT_LT(mip.m_piRowState[2], CLP::SHIFT);
        mip.m_pdBasicVal[s - CLP::SHIFT] += DRIFT;
        double obj = 0.0;
        int n = 0;
        ASSERT_TRUE(mip.roundSolution(obj, n));
        ASSERT_EQ(n, 3);
        EXPECT_NEAR(mip.m_pdUd[0], 2.0, TOL);
        EXPECT_NEAR(mip.m_pdUd[1], 1.0, TOL);
        EXPECT_NEAR(mip.m_pdUd[2], 2.5, TOL);
        EXPECT_NEAR(mip.getNotScaledObjVal(obj), 1.0 * 2.0 + 2.0 * 1.0 + 3.0 * 2.5, TOL);
        EXPECT_EQ(mip.m_iHeurRecordNum[CMIP::HEUR_ROUNDING], 1);
    }
}

TEST(LpSolution, RoundsOnlyWhatMayBranchOrIsIntegralWithinTheZeroTolerance) {
    // Three integer columns basic at 2.4; the values by basis position are then replaced by hand.
    const Problem p = boxed({CLP::VAR_INTEGER, CLP::VAR_INTEGER, CLP::VAR_INTEGER}, {5.0, 5.0, 5.0},
                            {12.0, 12.0, 12.0}, false, 10.0);
    CMIP mip("lp");
    testmip::buildClosed(p, mip);
    atChild(mip);
    ASSERT_EQ(mip.m_iBasisSize, 3);
    mip.setVarPriority(0, CMIP::MIN_PRIORITY);
    mip.setVarPriority(1, CMIP::MIN_PRIORITY);
    std::vector<double> v(3), x(3);
    const double byCol[3] = {2.4, 3.0 + 1e-13, 2.4};
    for (int q = 0; q < 3; ++q) v[q] = byCol[mip.m_piBasicCol[q]];
    ASSERT_EQ(mip.getLpSolution(v.data(), x.data()), 3);
    EXPECT_DOUBLE_EQ(x[0], 2.4); // may not branch, not integral
    EXPECT_DOUBLE_EQ(x[1], 3.0); // may not branch, within 1e-12 of 3
    EXPECT_DOUBLE_EQ(x[2], 2.0); // may branch
}

// Continuous SOS members whose LP values are fixed by single-entry equations; each group becomes
// one SOS row (type bits set before closing). Bounds of member j: [lo[j], 1].
struct SosCase {
    std::vector<std::vector<double>> groups;
    bool sos2 = false;
    std::vector<double> lo; // empty: all 0
};

void buildSos(const SosCase& c, CMIP& mip, std::vector<int>& sosRow) {
    Problem p;
    int j = 0;
    for (const auto& g : c.groups) {
        for (double v : g) {
            const double lo = c.lo.empty() ? 0.0 : c.lo[j];
            p.cols.push_back({0u, 0.0, lo, 1.0});
            p.rows.push_back(Row{v, v, {j}, {1.0}});
            ++j;
        }
    }
    int first = 0;
    for (const auto& g : c.groups) {
        Row r{-CLP::INF, CLP::INF, {}, {}};
        for (size_t k = 0; k < g.size(); ++k) {
            r.col.push_back(first + static_cast<int>(k));
            r.val.push_back(1.0 + static_cast<double>(k));
        }
        first += static_cast<int>(g.size());
        sosRow.push_back(static_cast<int>(p.rows.size()));
        p.rows.push_back(r);
    }
    mip.preprocOff();
    mip.beSilent(true);
    mip.m_iScalingMethod = NO_SCALING; // the member values and bounds stay as written
    testmip::build(p, mip);
    for (int i : sosRow) mip.extendCtrType(i, c.sos2 ? CMIP::CTR_SOS2 : CMIP::CTR_SOS1);
    mip.closeMatrix();
    ASSERT_EQ(mip.solveLP(false), 0);
}

TEST(SosRoundOff, ChoosesTheSos1RowWithTheDominantMemberAndKeepsThatMember) {
    // Scores 0.6 - 0.02 = 0.58 and 0.9 - 0.02 = 0.88: ten percent of two rows is one row.
    CMIP mip("sos1");
    std::vector<int> rows;
    buildSos({{{0.6, 0.4}, {0.9, 0.1}}, false, {}}, mip, rows);
    std::vector<int> chosen(mip.m_iAuxBufLen);
    std::vector<double> score(mip.m_iRowNum);
    ASSERT_EQ(mip.getSOS1toRoundOff(10, chosen.data(), score.data()), 1);
    EXPECT_EQ(chosen[0], rows[1]);
    EXPECT_NEAR(score[rows[0]], 0.58, TOL);
    EXPECT_NEAR(score[rows[1]], 0.88, TOL);
    EXPECT_EQ(mip.SOS1_roundOff(rows[1]), 1);
    EXPECT_EQ(mip.m_pdVarBd[2 * 2 + 1], 1.0); // the 0.9 member stays
    EXPECT_EQ(mip.m_pdVarBd[2 * 3 + 1], 0.0);
}

TEST(SosRoundOff, Sos2RowsSpreadOverMoreThanTwoNeighboursAreRoundedToTheFirstBestPair) {
    CMIP mip("sos2");
    std::vector<int> rows;
    buildSos({{{0.0, 0.5, 0.5, 0.0}, {0.5, 0.0, 0.5}}, true, {}}, mip, rows);
    std::vector<int> chosen(mip.m_iAuxBufLen);
    std::vector<double> score(mip.m_iRowNum);
    ASSERT_EQ(mip.getSOS2toRoundOff(100, chosen.data(), score.data()), 1);
    EXPECT_EQ(chosen[0], rows[1]);
    EXPECT_NEAR(score[rows[1]], 2.0 - 0.5, TOL);
    // The first member alone (sum 0.5) is not beaten by the later pairs of equal sum.
    EXPECT_EQ(mip.SOS2_roundOff(rows[1]), 2);
    EXPECT_EQ(mip.m_pdVarBd[2 * 4 + 1], 1.0);
    EXPECT_EQ(mip.m_pdVarBd[2 * 5 + 1], 0.0);
    EXPECT_EQ(mip.m_pdVarBd[2 * 6 + 1], 0.0);
}

TEST(SosRoundOff, MembersFixedAtAPositiveValueCount) {
    // SOS1 row: member 0 fixed at 1, member 1 at 0.5. The row is a candidate, the fixed member is
    // kept, and the point itself is not SOS feasible.
    {
        CMIP mip("fixed1");
        std::vector<int> rows;
        buildSos({{{1.0, 0.5}}, false, {1.0, 0.0}}, mip, rows);
        ASSERT_TRUE(mip.m_puVarType[0] & CLP::VAR_FIXED);
        std::vector<int> chosen(mip.m_iAuxBufLen);
        std::vector<double> score(mip.m_iRowNum);
        ASSERT_EQ(mip.getSOS1toRoundOff(10, chosen.data(), score.data()), 1);
        EXPECT_EQ(mip.SOS1_roundOff(rows[0]), 1);
        EXPECT_EQ(mip.m_pdVarBd[1], 1.0);
        EXPECT_EQ(mip.m_pdVarBd[3], 0.0);
        const double point[2] = {1.0, 0.5};
        std::vector<double> x(point, point + 2);
        EXPECT_FALSE(mip.isSOSFeasible(x.data()));
    }
    // Two members that must stay positive: no round-off can satisfy the row.
    {
        CMIP mip("fixed2");
        std::vector<int> rows;
        buildSos({{{1.0, 1.0, 0.5}}, false, {1.0, 1.0, 0.0}}, mip, rows);
        EXPECT_EQ(mip.SOS1_roundOff(rows[0]), CMIP::SOS_ROUNDOFF_FAILED);
    }
    // SOS2: members 0 and 2 must stay positive, so no pair of neighbours holds both.
    {
        CMIP mip("fixed3");
        std::vector<int> rows;
        buildSos({{{1.0, 0.0, 1.0}}, true, {1.0, 0.0, 1.0}}, mip, rows);
        EXPECT_EQ(mip.SOS2_roundOff(rows[0]), CMIP::SOS_ROUNDOFF_FAILED);
    }
    // SOS2: member 2 must stay positive; the best admissible pair is (1, 2) although (0, 1) sums
    // more.
    {
        CMIP mip("fixed4");
        std::vector<int> rows;
        buildSos({{{0.9, 0.8, 0.3, 0.2}}, true, {0.0, 0.0, 0.3, 0.0}}, mip, rows);
        EXPECT_EQ(mip.SOS2_roundOff(rows[0]), 2);
        EXPECT_EQ(mip.m_pdVarBd[2 * 0 + 1], 0.0);
        EXPECT_EQ(mip.m_pdVarBd[2 * 1 + 1], 1.0);
        EXPECT_EQ(mip.m_pdVarBd[2 * 2 + 1], 1.0);
        EXPECT_EQ(mip.m_pdVarBd[2 * 3 + 1], 0.0);
    }
}

TEST(HeuristicStatistics, ListsRunsAndRecordsOfTheHeuristicsThatRan) {
    CMIP a("a"), b("b");
    std::ostringstream none;
    a.writeHeuristicStatistics(none);
    EXPECT_EQ(none.str(), "");
    a.m_iHeurRunNum[CMIP::HEUR_DIVE] = 7;
    a.m_iHeurRecordNum[CMIP::HEUR_DIVE] = 2;
    b.m_iHeurRunNum[CMIP::HEUR_DIVE] = 3;
    b.m_iHeurRunNum[CMIP::HEUR_ROUNDING] = 40;
    b.m_iHeurRecordNum[CMIP::HEUR_ROUNDING] = 1;
    a.addHeuristicCounts(b);
    std::ostringstream out;
    a.writeHeuristicStatistics(out);
    EXPECT_EQ(out.str(),
              "\nHeuristic statistics\n"
              "===== Heuristic ====== Runs == Records\n"
              "         diving          10          2\n"
              "       rounding          40          1\n"
              "\n");
    a.resetHeuristicCounts();
    std::ostringstream again;
    a.writeHeuristicStatistics(again);
    EXPECT_EQ(again.str(), "");
}

} // namespace
