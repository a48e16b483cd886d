// Closing, preparing and solving small LPs through the class interface: messages, optima known by
// hand, the state word, the getters in user units, both certificates, and the guards of the solve
// loop.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "lp.h"
#include "mpsBuild.h"
#include "mpsData.h"
#include "smallLp.h"

namespace {

using smalllp::RecordingLP;

bool matches(const std::vector<std::string>& messages, const std::string& pattern) {
    std::regex re(pattern);
    for (const auto& m : messages)
        if (std::regex_match(m, re)) return true;
    return false;
}

TEST(SolveMessages, PreparationAndSolveReportTheirTimes) {
    RecordingLP lp;
    smalllp::buildAndClose(smalllp::twoByTwo(true), lp, true);
    EXPECT_TRUE(matches(lp.messages, "Preprocessing Time: [0-9]+\\.[0-9]{3}"));
    lp.messages.clear();
    lp.optimize();
    ASSERT_GE(lp.messages.size(), 2u);
    EXPECT_EQ(lp.messages.front(), "Solving...\n");
    EXPECT_TRUE(std::regex_match(lp.messages.back(), std::regex("Solution Time: [0-9]+\\.[0-9]{3}")))
        << lp.messages.back();
}

TEST(SolveMessages, MaskBitsSilenceThem) {
    RecordingLP quietLp;
    quietLp.m_uMsgMask |= CLP::MSG_NO_LP;
    smalllp::buildAndClose(smalllp::twoByTwo(true), quietLp, false);
    EXPECT_TRUE(quietLp.said("Preprocessing Time: ")); // given even with preprocessing off
    quietLp.optimize();
    EXPECT_FALSE(quietLp.said("Solving..."));
    EXPECT_FALSE(quietLp.said("Solution Time: "));
    EXPECT_TRUE(quietLp.isSolution());

    RecordingLP silent;
    silent.beSilent(true);
    smalllp::buildAndClose(smalllp::twoByTwo(true), silent, true);
    silent.optimize();
    EXPECT_TRUE(silent.messages.empty());
}

struct KnownCase {
    bool maximize;
    bool preprocessing;
    int method;
};

TEST(SolveSmall, KnownOptimumInEverySenseAndMethod) {
    const KnownCase cases[] = {
        {true, true, 2}, {true, false, 2}, {false, true, 2}, {false, false, 2},
        {true, false, 1}, {false, false, 1}, {true, true, 0}, {false, true, 1},
    };
    for (const KnownCase& c : cases) {
        SCOPED_TRACE(std::string(c.maximize ? "max" : "min") + (c.preprocessing ? " prep" : " noprep") +
                     " method " + std::to_string(c.method));
        testmps::Problem p = smalllp::twoByTwo(c.maximize);
        CLP lp;
        lp.beSilent(true);
        lp.m_iLpMethod = c.method;
        unsigned int st = smalllp::buildAndClose(p, lp, c.preprocessing);
        ASSERT_TRUE(st & CLP::STATE_PREPARED);
        lp.optimize();
        ASSERT_TRUE(lp.isSolution());
        EXPECT_TRUE(lp.m_uState & CLP::STATE_OPTIMAL);
        EXPECT_NEAR(lp.getObjVal(), c.maximize ? 11.0 : -11.0, 1e-9);
        std::string err;
        std::vector<double> x = smalllp::solution(lp, p, err);
        ASSERT_EQ(x.size(), 2u) << err;
        EXPECT_NEAR(x[0], 3.0, 1e-9);
        EXPECT_NEAR(x[1], 1.0, 1e-9);
        testmps::Check chk = testmps::checkPoint(p, x, 1e-9);
        EXPECT_TRUE(chk.ok) << chk.worst;
        if (!c.preprocessing) {
            // internal maximisation sense for both senses: max 3x + 2y
            double* d = nullptr;
            int* hd = nullptr;
            ASSERT_EQ(lp.getReducedCosts(d, hd), 2);
            EXPECT_NEAR(d[0], 1.0, 1e-9);
            EXPECT_NEAR(d[1], 0.0, 1e-9);
            double* y = nullptr;
            int* rh = nullptr;
            ASSERT_EQ(lp.getShadowPrices(y, rh), 2);
            EXPECT_NEAR(y[0], 2.0, 1e-9);
            EXPECT_NEAR(y[1], 0.0, 1e-9);
        }
        // solving again gives the same answer
        lp.optimize();
        ASSERT_TRUE(lp.isSolution());
        EXPECT_NEAR(lp.getObjVal(), c.maximize ? 11.0 : -11.0, 1e-9);
    }
}

// Rows that meet only within the feasibility tolerance: the equation fixes x1 - x2 at
// 0.5 + 1.6e-9 - 1.5 x0, so the second row, which asks -1.5 x0 - x1 + x2 >= -0.5, misses its side
// by 1.6e-9 at every point (sides of this kind come from data shifted by millions). Within the
// tolerance the LP is feasible with the optimum -8/3 at x = (0, 11/6, 4/3), as other solvers find,
// and it must be so with preprocessing too, whose polish of the point tightens the tolerances.
TEST(SolveSmall, RowsThatMeetOnlyWithinTheToleranceHaveAnOptimum) {
    const double side = 0.083333333604969084; // 1/12 + 2.7e-10
    const testmps::Problem p =
        smalllp::dense(false, {-3.75, -4, 3.5}, {0, 0.625, 1}, {1, 2.875, 3},
                       {{-2.5, -4, 2.5}, {-1.5, -1, 1}, {0.25, 1.0 / 6, -1.0 / 6}}, {-4, -0.5, side}, {-2.5, 1, side});
    for (const bool prep : {false, true}) {
        for (const int method : {1, 2}) {
            SCOPED_TRACE(std::string(prep ? "prep" : "noprep") + " method " + std::to_string(method));
            CLP lp;
            lp.beSilent(true);
            lp.m_iLpMethod = method;
            ASSERT_TRUE(smalllp::buildAndClose(p, lp, prep) & CLP::STATE_PREPARED);
            lp.optimize();
            ASSERT_TRUE(lp.isSolution());
            EXPECT_NEAR(lp.getObjVal(), -8.0 / 3, 1e-6);
            std::string err;
            const std::vector<double> x = smalllp::solution(lp, p, err);
            ASSERT_EQ(x.size(), 3u) << err;
            const testmps::Check chk = testmps::checkPoint(p, x, 1e-6);
            EXPECT_TRUE(chk.ok) << chk.worst;
        }
    }
}

// Columns with one finite bound whose cost points towards the absent one: the dual method holds
// them at stand-in bounds while it runs; optima near, beyond and far beyond the first stand-in,
// an upper-bounded column, and an unbounded problem must all come out right, and the absent
// bounds must read as absent afterwards.
TEST(SolveSmall, CostsTowardsAbsentBounds) {
    using smalllp::dense;
    using testmps::kInf;
    struct Case {
        const char* name;
        testmps::Problem p;
        bool unbounded;
        double obj;
    };
    const Case cases[] = {
        // max x + y: x + 2y <= 4, 3x + y <= 6, x, y >= 0: x = 1.6, y = 1.2
        {"two rows", dense(true, {1, 1}, {0, 0}, {kInf, kInf}, {{1, 2}, {3, 1}}, {-kInf, -kInf}, {4, 6}), false, 2.8},
        // max x + y: x + y <= 3e7, x - y <= 1e6, x, y >= 0: optimum past the first stand-in
        {"large optimum", dense(true, {1, 1}, {0, 0}, {kInf, kInf}, {{1, 1}, {1, -1}}, {-kInf, -kInf}, {3e7, 1e6}),
         false, 3e7},
        // max x + 2y: x + y <= 4e10, y - x <= 0, x, y >= 0: past every stand-in
        {"huge optimum", dense(true, {1, 2}, {0, 0}, {kInf, kInf}, {{1, 1}, {-1, 1}}, {-kInf, -kInf}, {4e10, 0}),
         false, 6e10},
        // min x + y: x + y >= -5, x - y >= -1, x, y <= 0 (upper bounds only): x = -3, y = -2
        {"upper bounds", dense(false, {1, 1}, {-kInf, -kInf}, {0, 0}, {{1, 1}, {1, -1}}, {-5, -1}, {kInf, kInf}),
         false, -5.0},
        // max x + y: x - y <= 1, x, y >= 0: unbounded
        {"unbounded", dense(true, {1, 1}, {0, 0}, {kInf, kInf}, {{1, -1}}, {-kInf}, {1}), true, 0.0},
    };
    for (const Case& c : cases)
        for (bool prep : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (prep ? " prep" : " noprep"));
            CLP lp;
            lp.beSilent(true);
            ASSERT_TRUE(smalllp::buildAndClose(c.p, lp, prep) & CLP::STATE_PREPARED);
            lp.optimize();
            if (c.unbounded) {
                EXPECT_TRUE(lp.isLpUnbounded());
                EXPECT_FALSE(lp.isSolution());
                continue;
            }
            ASSERT_TRUE(lp.isSolution());
            EXPECT_NEAR(lp.getObjVal(), c.obj, 1e-9 * (1 + std::fabs(c.obj)));
            std::string err;
            std::vector<double> x = smalllp::solution(lp, c.p, err);
            ASSERT_EQ(x.size(), 2u) << err;
            testmps::Check chk = testmps::checkPoint(c.p, x, 1e-9);
            EXPECT_TRUE(chk.ok) << chk.worst;
            for (int j = 0; j < lp.m_iColNum; ++j) {
                if (!(lp.m_puVarType[j] & CLP::VAR_HAS_LB)) {
                    EXPECT_EQ(lp.m_pdVarBd[2 * j], -CLP::VAR_INF);
                }
                if (!(lp.m_puVarType[j] & CLP::VAR_HAS_UB)) {
                    EXPECT_EQ(lp.m_pdVarBd[2 * j + 1], CLP::VAR_INF);
                }
            }
        }
}

TEST(SolveSmall, HandlesAreCopiedIntoCallerArrays) {
    testmps::Problem p = smalllp::twoByTwo(true);
    CLP lp;
    lp.beSilent(true);
    smalllp::buildAndClose(p, lp, false);
    lp.optimize();
    double d[2];
    int hd[2] = {-7, -7};
    double* dp = d;
    int* hp = hd;
    lp.getReducedCosts(dp, hp);
    EXPECT_EQ(dp, d);
    EXPECT_EQ(hp, hd);
    EXPECT_EQ(hd[0], 0);
    EXPECT_EQ(hd[1], 1);
    double y[2];
    int rh[2] = {-7, -7};
    double* yp = y;
    int* rp = rh;
    lp.getShadowPrices(yp, rp);
    EXPECT_EQ(rh[0], 0);
    EXPECT_EQ(rh[1], 1);
    EXPECT_NEAR(y[0], 2.0, 1e-9);
}

TEST(SolveSmall, ReducedCostsIntoTheNormArrayDropTheWeights) {
    CLP lp;
    lp.beSilent(true);
    smalllp::buildAndClose(smalllp::twoByTwo(true), lp, false);
    lp.optimize();
    lp.m_bRowNormsValid = true;
    lp.m_bColNormsValid = true;
    double own[2];
    double* d = own;
    int* hd = nullptr;
    lp.getReducedCosts(d, hd);
    EXPECT_TRUE(lp.m_bRowNormsValid && lp.m_bColNormsValid) << "a caller's array must leave the weights alone";
    d = nullptr;
    lp.getReducedCosts(d, hd);
    EXPECT_EQ(d, lp.m_pdNorm);
    EXPECT_FALSE(lp.m_bRowNormsValid);
    EXPECT_FALSE(lp.m_bColNormsValid);
}

TEST(SolveSmall, ObjectiveAtMinusInfinityIsNotUnscaled) {
    CLP lp;
    lp.beSilent(true);
    smalllp::buildAndClose(smalllp::twoByTwo(true), lp, false);
    lp.m_dObjConst = 5.0;
    lp.m_iObjScaleExp = 3;
    lp.m_dObjVal = -CLP::INF;
    EXPECT_EQ(lp.getObjVal(), -CLP::INF);
    lp.m_bMaximize = false;
    EXPECT_EQ(lp.getObjVal(), CLP::INF);
    lp.m_dObjVal = 16.0;
    EXPECT_EQ(lp.getObjVal(), -(16.0 / 8.0 + 5.0));
    EXPECT_EQ(lp.getScaledObjVal(lp.getNotScaledObjVal(16.0)), 16.0);
}

TEST(SolveClose, SecondCloseIsRefused) {
    CLP lp;
    lp.beSilent(true);
    smalllp::buildAndClose(smalllp::twoByTwo(true), lp, true);
    const unsigned int state = lp.m_uState;
    const int rows = lp.m_iRowNum, cols = lp.m_iColNum;
    bool refused = false;
    try {
        lp.closeMatrix();
    } catch (CDataException* e) {
        refused = true;
        EXPECT_NE(std::string(e->m_cpMsg).find("closeMatrix"), std::string::npos);
        delete e;
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(lp.m_uState, state);
    EXPECT_EQ(lp.m_iRowNum, rows);
    EXPECT_EQ(lp.m_iColNum, cols);
    lp.optimize();
    EXPECT_TRUE(lp.isSolution());
    EXPECT_NEAR(lp.getObjVal(), 11.0, 1e-9);
}

// max x + y, x + y >= 3, 0 <= x, y <= 10: preprocessing fixes both columns at 10.
testmps::Problem noColumnLeft() {
    return smalllp::dense(true, {1, 1}, {0, 0}, {10, 10}, {{1, 1}}, {3}, {smalllp::kInf});
}

TEST(SolveClose, NoColumnLeftAfterPreprocessing) {
    testmps::Problem p = noColumnLeft();
    RecordingLP lp;
    unsigned int st = smalllp::buildAndClose(p, lp, true);
    ASSERT_EQ(lp.m_iColNum, 0);
    EXPECT_EQ(st, CLP::STATE_CLOSED | CLP::STATE_PREPARED | CLP::STATE_SOLVED | CLP::STATE_OPTIMAL);
    EXPECT_TRUE(lp.said("Preprocessing Time: "));
    EXPECT_EQ(lp.m_iBasisSize, 0);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "after closing" : "after optimize");
        EXPECT_TRUE(lp.isSolution());
        EXPECT_NEAR(lp.getObjVal(), 20.0, 1e-9);
        std::string err;
        std::vector<double> x = smalllp::solution(lp, p, err);
        ASSERT_EQ(x.size(), 2u) << err;
        EXPECT_NEAR(x[0], 10.0, 1e-9);
        EXPECT_NEAR(x[1], 10.0, 1e-9);
        double* d = nullptr;
        int* hd = nullptr;
        // The duals cover the problem as built: both columns sit at their upper bounds with
        // reduced cost 1, and the row x + y >= 3 is slack.
        ASSERT_EQ(lp.getReducedCosts(d, hd), 2);
        ASSERT_NE(d, nullptr);
        ASSERT_NE(hd, nullptr);
        EXPECT_NEAR(d[0], 1.0, 1e-12);
        EXPECT_NEAR(d[1], 1.0, 1e-12);
        double* y = nullptr;
        int* rh = nullptr;
        int m = lp.getShadowPrices(y, rh);
        ASSERT_EQ(m, 1);
        ASSERT_NE(y, nullptr);
        EXPECT_EQ(rh[0], 0);
        EXPECT_EQ(y[0], 0.0);
        int cm = -1, cn = -1;
        int* rhd = nullptr;
        int* chd = nullptr;
        double* ym = nullptr;
        double* zm = nullptr;
        EXPECT_FALSE(lp.whyLpInfeasible(cm, rhd, ym, cn, chd, zm));
        double* ux = nullptr;
        double* ray = nullptr;
        int* uh = nullptr;
        EXPECT_FALSE(lp.whyLpUnbounded(cn, ux, ray, uh));
        lp.optimize();
    }
    EXPECT_TRUE(lp.said("Solving..."));
}

TEST(SolveClose, InfeasibleByPreprocessing) {
    CLP lp;
    lp.beSilent(true);
    unsigned int st = smalllp::buildAndClose(smalllp::infeasible(), lp, true);
    if (!(st & CLP::STATE_INFEASIBLE)) GTEST_SKIP() << "preprocessing left this case to the simplex";
    EXPECT_EQ(st, CLP::STATE_CLOSED | CLP::STATE_SOLVED | CLP::STATE_INFEASIBLE);
    lp.optimize(); // not prepared: nothing happens
    EXPECT_EQ(lp.m_uState, st);
    EXPECT_FALSE(lp.isSolution());
    double* x = nullptr;
    int* hd = nullptr;
    EXPECT_EQ(lp.getSolution(x, hd), 0);
}

// optimize on a problem that was never closed says what is missing, instead of doing nothing and
// reporting a solution time counted from a start that never was.
TEST(SolveClose, OptimizeBeforeClosingSaysWhatIsMissing) {
    for (bool opened : {false, true}) {
        SCOPED_TRACE(opened ? "built, not closed" : "never opened");
        RecordingLP lp;
        if (opened) testmps::build(smalllp::twoByTwo(true), lp);
        std::string text;
        try {
            lp.optimize();
        } catch (CDataException* e) {
            text = e->m_cpMsg;
            delete e;
        }
        EXPECT_EQ(text.rfind("CLP::optimize: the problem is not closed (call closeMatrix first)", 0), 0u) << text;
        EXPECT_TRUE(lp.messages.empty());
        EXPECT_FALSE(lp.isSolution());
    }
}

// Solves p with the given method and checks the infeasibility certificate against p.
void expectInfeasible(const testmps::Problem& p, int method) {
    SCOPED_TRACE("method " + std::to_string(method));
    CLP lp;
    lp.beSilent(true);
    lp.m_iLpMethod = method;
    smalllp::buildAndClose(p, lp, false);
    lp.optimize();
    EXPECT_FALSE(lp.isSolution());
    EXPECT_TRUE(lp.isLpInfeasible());
    EXPECT_FALSE(lp.isLpUnbounded());
    EXPECT_TRUE(lp.m_uState & CLP::STATE_INFEASIBLE);
    EXPECT_FALSE(lp.m_uState & CLP::STATE_OPTIMAL);
    int m = 0, n = 0;
    int* rowHd = nullptr;
    int* colHd = nullptr;
    double* y = nullptr;
    double* z = nullptr;
    ASSERT_TRUE(lp.whyLpInfeasible(m, rowHd, y, n, colHd, z));
    ASSERT_EQ(m, p.rows());
    ASSERT_EQ(n, p.cols());
    std::vector<double> yv(m), zv(n);
    for (int i = 0; i < m; ++i) yv[rowHd[i]] = y[i];
    for (int j = 0; j < n; ++j) zv[colHd[j]] = z[j];
    testmps::Farkas f = testmps::checkInfeasibility(p, yv, zv, 1e-9);
    EXPECT_TRUE(f.ok) << f.why << " residual " << f.residual << " total " << f.total;
}

TEST(SolveCertificates, InfeasibleByEveryMethod) {
    for (int method : {2, 1, 0}) expectInfeasible(smalllp::infeasible(), method);
    // a column needed at its bound: x <= 1 as a bound, x + y >= 5, y <= 2
    testmps::Problem bounded =
        smalllp::dense(true, {1, 1}, {0, 0}, {1, 2}, {{1, 1}}, {5}, {smalllp::kInf});
    for (int method : {2, 1}) expectInfeasible(bounded, method);
}

// Solves p with the given method and checks the unboundedness certificate against p.
void expectUnbounded(const testmps::Problem& p, int method, bool preprocessing) {
    SCOPED_TRACE("method " + std::to_string(method) + (preprocessing ? " with" : " without") + " preprocessing");
    CLP lp;
    lp.beSilent(true);
    lp.m_iLpMethod = method;
    smalllp::buildAndClose(p, lp, preprocessing);
    lp.optimize();
    EXPECT_FALSE(lp.isSolution());
    ASSERT_TRUE(lp.isLpUnbounded());
    EXPECT_FALSE(lp.isLpInfeasible());
    int n = 0;
    double* x = nullptr;
    double* ray = nullptr;
    int* hd = nullptr;
    ASSERT_TRUE(lp.whyLpUnbounded(n, x, ray, hd));
    if (preprocessing) return; // the certificate covers the reduced problem's columns
    ASSERT_EQ(n, p.cols());
    std::vector<double> xv(n), rv(n);
    for (int j = 0; j < n; ++j) {
        xv[hd[j]] = x[j];
        rv[hd[j]] = ray[j];
    }
    testmps::Check chk = testmps::checkPoint(p, xv, 1e-9);
    EXPECT_TRUE(chk.ok) << chk.worst;
    std::string why;
    EXPECT_TRUE(testmps::checkRay(p, rv, 1e-9, why)) << why;
    int m = 0;
    int* rowHd = nullptr;
    double* y = nullptr;
    double* z = nullptr;
    int* colHd = nullptr;
    EXPECT_FALSE(lp.whyLpInfeasible(m, rowHd, y, n, colHd, z)) << "an unbounded end is no infeasibility proof";
}

TEST(SolveCertificates, UnboundedByEveryMethod) {
    for (int method : {1, 2, 0})
        for (bool prep : {false, true}) expectUnbounded(smalllp::unbounded(), method, prep);
}

TEST(SolveCertificates, ProofCheckRejectsACertificateOnAnAbsentBound) {
    // x + y >= 5 with x <= 1, y <= 2: the proof uses both upper bounds
    CLP lp;
    lp.beSilent(true);
    smalllp::buildAndClose(smalllp::dense(true, {1, 1}, {0, 0}, {1, 2}, {{1, 1}}, {5}, {smalllp::kInf}), lp, false);
    lp.optimize();
    ASSERT_TRUE(lp.isLpInfeasible());
    EXPECT_TRUE(lp.infeasibilityProven());
    lp.m_puVarType[1] &= ~CLP::VAR_HAS_UB; // as if y had no upper bound
    EXPECT_FALSE(lp.infeasibilityProven());
    lp.m_puVarType[1] |= CLP::VAR_HAS_UB;
    lp.m_iCertLine = CLP::SHIFT;
    EXPECT_FALSE(lp.infeasibilityProven());
}

TEST(SolveCertificates, NoneAfterAnOptimalSolve) {
    CLP lp;
    lp.beSilent(true);
    smalllp::buildAndClose(smalllp::twoByTwo(true), lp, false);
    lp.optimize();
    ASSERT_TRUE(lp.isSolution());
    EXPECT_EQ(lp.m_iCertLine, CLP::SHIFT);
    EXPECT_FALSE(lp.isLpInfeasible());
    EXPECT_FALSE(lp.isLpUnbounded());
    smalllp::expectNoInfeasibilityCertificate(lp);
    int n = -1;
    double* x = nullptr;
    double* ray = nullptr;
    int* hd = nullptr;
    EXPECT_FALSE(lp.whyLpUnbounded(n, x, ray, hd));
    bool thrown = false;
    try {
        lp.showWhyLpInfeasible(std::cout);
    } catch (CDataException* e) {
        thrown = true;
        delete e;
    }
    EXPECT_TRUE(thrown);
}

// Counts the calls of the row and column hooks of the solve loop.
class HookLP : public CLP {
public:
    int separateCalls = 0;
    int generateCalls = 0;
    bool separate(int n, const double* x, const int*, bool) override {
        ++separateCalls;
        lastCount = n;
        lastX.assign(x, x + n);
        return false;
    }
    int generateColumns(int, const int*, const double*) override {
        ++generateCalls;
        return 0;
    }
    int lastCount = -1;
    std::vector<double> lastX;
};

TEST(SolveLoop, HooksThatAddNothingEndTheLoopAfterOneRound) {
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const bool rows = mode != 1, cols = mode != 0;
        HookLP lp;
        lp.beSilent(true);
        lp.preprocOff();
        testmps::Problem p = smalllp::twoByTwo(true);
        lp.setObjSense(true);
        lp.openMatrix(2, 2, 4, rows, cols, 0, 0, 0);
        for (int j = 0; j < 2; ++j) lp.addVar(j, 0, p.cost[j], p.colLo[j], j == 0 ? 3.0 : CLP::VAR_INF);
        lp.addCtr(0, 0, -CLP::INF, 4);
        lp.addCtr(1, 0, -CLP::INF, 9);
        lp.addEntry(1, 0, 0);
        lp.addEntry(1, 0, 1);
        lp.addEntry(1, 1, 0);
        lp.addEntry(3, 1, 1);
        lp.closeMatrix();
        lp.optimize();
        ASSERT_TRUE(lp.isSolution());
        EXPECT_NEAR(lp.getObjVal(), 11.0, 1e-9);
        EXPECT_EQ(lp.separateCalls, rows ? 1 : 0);
        EXPECT_EQ(lp.generateCalls, cols ? 1 : 0);
        if (rows) {
            ASSERT_EQ(lp.lastCount, 2);
            EXPECT_NEAR(lp.lastX[0], 3.0, 1e-9);
            EXPECT_NEAR(lp.lastX[1], 1.0, 1e-9);
        }
    }
}

// A column generator that never runs dry: every round adds a column of cost 0 in row 0.
class EndlessColumnsLP : public CLP {
public:
    int generateCalls = 0;
    int generateColumns(int, const int*, const double*) override {
        ++generateCalls;
        double val[1] = {1.0};
        int row[1] = {0};
        double* v = val;
        int* r = row;
        addNewColumn(1000 + generateCalls, 0, 0.0, 0.0, 1.0, 1, v, r, false, false, 127, true);
        return 1;
    }
};

TEST(SolveLoop, EndlessColumnGenerationStopsAtTheCap) {
    EndlessColumnsLP lp;
    lp.beSilent(true);
    lp.preprocOff();
    lp.openMatrix(1, 1, 1, false, true, 0, 0, 0);
    lp.addVar(0, 0, 1.0, 0.0, 5.0);
    lp.addCtr(0, 0, -CLP::INF, 3.0);
    lp.addEntry(1.0, 0, 0);
    lp.closeMatrix();
    lp.optimize();
    EXPECT_EQ(lp.generateCalls, CLP::MAX_GENERATION_ROUNDS);
    EXPECT_FALSE(lp.isSolution()) << "a loop stopped by its cap is not reported as solved";
    EXPECT_LE(lp.m_iColNum, lp.m_iBaseColNum + 27) << "slack generated columns are cleaned away";
}

} // namespace
