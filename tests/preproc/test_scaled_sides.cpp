// Rows whose coefficients are far from 1: the reductions must keep every side the row needs in its
// own units. Each problem is solved with preprocessing on and off and by both methods; the point
// must meet the rows as written, reach the optimum known by hand and pass the optimality check.
#include <gtest/gtest.h>

#include <cmath>

#include "kktCheck.h"
#include "lp.h"
#include "mpsBuild.h"
#include "mpsData.h"
#include "prepTestUtil.h"

using namespace preptest;

namespace {

constexpr double kInfSide = kNone;

// A dense problem as the MPS-shaped problem the optimality check reads (absent values infinite).
testmps::Problem asProblem(const DenseLp& d) {
    testmps::Problem p;
    p.name = "scaled";
    p.maximize = d.maximize;
    for (int i = 0; i < d.m; ++i) {
        p.rowNames.push_back("r" + std::to_string(i));
        p.rowLo.push_back(d.lhs[i] <= -kNone ? -testmps::kInf : d.lhs[i]);
        p.rowUp.push_back(d.rhs[i] >= kNone ? testmps::kInf : d.rhs[i]);
    }
    p.colStart.push_back(0);
    for (int j = 0; j < d.n; ++j) {
        p.colNames.push_back("x" + std::to_string(j));
        p.cost.push_back(d.cost[j]);
        p.colLo.push_back(d.lo[j] <= -kNone ? -testmps::kInf : d.lo[j]);
        p.colUp.push_back(d.up[j] >= kNone ? testmps::kInf : d.up[j]);
        p.colInt.push_back(0);
        for (int i = 0; i < d.m; ++i) {
            if (d.a[i][j] == 0.0) continue;
            p.entryRow.push_back(i);
            p.entryVal.push_back(d.a[i][j]);
        }
        p.colStart.push_back(static_cast<int>(p.entryVal.size()));
    }
    return p;
}

struct ScaledCase {
    const char* name;
    DenseLp lp;
    double optimum;
};

std::vector<ScaledCase> cases() {
    std::vector<ScaledCase> t;
    // min x  s.t.  1e12 x >= 1, x >= 0: x = 1e-12 (the row is its own common divisor).
    t.push_back({"HugeSingleCoefficient", denseLp(false, {1}, {0}, {kInfSide}, {{1e12}}, {1}, {kInfSide}), 1e-12});
    // The same row through two columns, and with the sign turned.
    t.push_back({"HugeEqualCoefficients",
                 denseLp(false, {1, 2}, {0, 0}, {kInfSide, kInfSide}, {{1e12, 1e12}}, {1}, {kInfSide}), 1e-12});
    t.push_back({"HugeNegatedRow", denseLp(false, {1}, {0}, {kInfSide}, {{-1e12}}, {-kInfSide}, {-1}), 1e-12});
    // A row with a second, ordinary row: min x + y, 2e12 x + 4e12 y >= 3, x - y <= 0.
    t.push_back({"HugeRowWithOrdinaryRow",
                 denseLp(false, {1, 1}, {0, 0}, {kInfSide, kInfSide}, {{2e12, 4e12}, {1, -1}}, {3, -kInfSide},
                         {kInfSide, 0}),
                 1e-12});
    return t;
}

} // namespace

TEST(PrepScaledSides, EveryWayMeetsTheRowsAsWritten) {
    for (const ScaledCase& c : cases()) {
        const testmps::Problem p = asProblem(c.lp);
        for (int prep = 0; prep < 2; ++prep) {
            for (int method = 1; method <= 2; ++method) {
                SCOPED_TRACE(std::string(c.name) + (prep ? " with" : " without") + " preprocessing, method " +
                             std::to_string(method));
                CLP lp("scaled");
                lp.beSilent(true);
                if (!prep) lp.preprocOff();
                lp.m_iLpMethod = method;
                testmps::build(p, lp);
                lp.closeMatrix();
                lp.optimize();
                ASSERT_TRUE(lp.m_uState & CLP::STATE_OPTIMAL) << "state " << lp.m_uState;
                const kkt::Answer a = kkt::readAnswer(lp, p);
                ASSERT_TRUE(a.error.empty()) << a.error;
                EXPECT_NEAR(a.obj, c.optimum, 1e-6 * std::max(1.0, std::fabs(c.optimum)));
                // The rows as written, with the tolerance relative to their sides.
                const testmps::Check chk = testmps::checkPoint(p, a.x, 1e-6);
                EXPECT_TRUE(chk.ok) << chk.worst;
                // Primal feasibility and the objective against the duals of a solve without
                // preprocessing by the same method.
                CLP plain("scaled");
                plain.beSilent(true);
                plain.preprocOff();
                plain.m_iLpMethod = method;
                testmps::build(p, plain);
                plain.closeMatrix();
                plain.optimize();
                const kkt::Result r = kkt::check(p, a, kkt::readAnswer(plain, p));
                EXPECT_TRUE(r.ok) << r.why;
            }
        }
    }
}

// The reduction itself: the propagation pass keeps the side of 1e12 x >= 1 (in any scaling of the
// row) and turns the singleton row into the bound x >= 1e-12.
TEST(PrepScaledSides, HugeRowBecomesItsExactBound) {
    auto lp = buildLp(denseLp(false, {1}, {0}, {kInfSide}, {{1e12}}, {1}, {kInfSide}));
    ASSERT_TRUE(lp->preprocess());
    const std::vector<double> x = extendSolution(*lp, std::vector<double>(static_cast<size_t>(lp->m_iColNum), 0.0));
    if (lp->m_iColNum == 1) {
        EXPECT_TRUE(lp->m_puVarType[0] & CLP::VAR_HAS_LB);
        EXPECT_NEAR(lp->m_pdVarBd[0] * 1e12, 1.0, 1e-9);
    } else {
        ASSERT_EQ(lp->m_iColNum, 0);
        EXPECT_NEAR(x[0] * 1e12, 1.0, 1e-9);
    }
}
