// Results staged by handle: values and shadow prices of a solved LP and the multipliers of an
// infeasibility certificate, read one element at a time by the caller's handles, with and without
// preprocessing; refusals when there is nothing to stage or the handles cannot index it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "lp.h"
#include "mpsData.h"
#include "smallLp.h"

namespace {

// Runs f and expects a CDataException.
#define expectDataError(f) expectDataErrorAt(f, __LINE__)
template <class F> void expectDataErrorAt(F&& f, int line) {
    try {
        f();
        ADD_FAILURE() << "no exception (line " << line << ")";
    } catch (CDataException* e) {
        delete e;
    }
}

TEST(Staging, SolutionAndShadowPricesByHandle) {
    const testmps::Problem p = smalllp::twoByTwo(true); // x = 3, y = 1, value 11, prices 2 and 0
    for (bool prep : {false, true}) {
        SCOPED_TRACE(prep ? "with preprocessing" : "without preprocessing");
        CLP lp;
        smalllp::buildReversed(p, lp, prep);
        ASSERT_TRUE(lp.isSolution());
        lp.setSolution();
        ASSERT_EQ(lp.getStagedColNum(), 2);
        EXPECT_NEAR(lp.getOptVarValue(1), 3.0, 1e-9); // column 0 has handle 1
        EXPECT_NEAR(lp.getOptVarValue(0), 1.0, 1e-9);
        EXPECT_NEAR(lp.getObjVal(), 11.0, 1e-9);
        ASSERT_EQ(lp.getStagedRowNum(), 2);
        if (!prep) {
            EXPECT_NEAR(lp.getShadowPrice(1), 2.0, 1e-9); // row 0 has handle 1
            EXPECT_NEAR(lp.getShadowPrice(0), 0.0, 1e-9);
        }
        // the staged values stay when the solve runs again
        lp.optimize();
        EXPECT_NEAR(lp.getOptVarValue(1), 3.0, 1e-9);
        expectDataError([&] { lp.getOptVarValue(2); });
        expectDataError([&] { lp.getOptVarValue(-1); });
        expectDataError([&] { lp.getShadowPrice(2); });
    }
}

// Every column of a problem that preprocessing removes in part is staged, and the staged point
// satisfies every row and bound and reaches the known optimum.
TEST(Staging, RemovedColumnsAreStagedToo) {
    // min x0 + 2 x1 + x2 + x3: x0 fixed at 2, x1 in a singleton row x1 >= 1, x2 + x3 >= 3, x2 <= 1
    const double inf = smalllp::kInf;
    const testmps::Problem p = smalllp::dense(false, {1, 2, 1, 1}, {2, 0, 0, 0}, {2, inf, 1, inf},
                                              {{0, 1, 0, 0}, {1, 0, 1, 1}}, {1, 5}, {inf, inf});
    CLP lp;
    smalllp::buildReversed(p, lp, true);
    ASSERT_TRUE(lp.isSolution());
    EXPECT_LT(lp.m_iColNum, 4) << "preprocessing removes columns";
    lp.setSolution();
    ASSERT_EQ(lp.getStagedColNum(), 4);
    std::vector<double> x(4);
    for (int j = 0; j < 4; ++j) x[j] = lp.getOptVarValue(3 - j);
    testmps::Check chk = testmps::checkPoint(p, x, 1e-9);
    EXPECT_TRUE(chk.ok) << chk.worst;
    EXPECT_NEAR(chk.objective, 2 + 2 + 3, 1e-9);
    EXPECT_NEAR(lp.getObjVal(), 7.0, 1e-9);
}

TEST(Staging, CertificateByHandle) {
    // x + y <= 1 and x + y >= 3: preprocessing finds the contradiction itself, the simplex without it
    const testmps::Problem p = smalllp::infeasible();
    for (bool prep : {false, true}) {
        SCOPED_TRACE(prep ? "with preprocessing" : "without preprocessing");
        CLP lp;
        smalllp::buildReversed(p, lp, prep);
        ASSERT_TRUE(lp.isLpInfeasible());
        expectDataError([&] { lp.setSolution(); });
        lp.setInconsistCertificate();
        const int m = p.rows(), n = p.cols();
        std::vector<double> y(m), z(n);
        for (int i = 0; i < m; ++i) y[i] = lp.getShadowPrice(m - 1 - i);
        for (int j = 0; j < n; ++j) z[j] = lp.getOptVarValue(n - 1 - j);
        testmps::Farkas f = testmps::checkInfeasibility(p, y, z, 1e-9);
        EXPECT_TRUE(f.ok) << f.why;
    }
}

// An unbounded LP has no solution to stage; its certificate stays readable.
TEST(Staging, UnboundedLpHasNoSolutionToStage) {
    for (bool prep : {false, true}) {
        SCOPED_TRACE(prep ? "with preprocessing" : "without preprocessing");
        CLP lp;
        smalllp::buildReversed(smalllp::unbounded(), lp, prep);
        ASSERT_TRUE(lp.isLpUnbounded());
        expectDataError([&] { lp.setSolution(); });
        EXPECT_EQ(lp.getStagedColNum(), 0);
        expectDataError([&] { lp.getOptVarValue(0); });
        EXPECT_TRUE(lp.isLpUnbounded());
        int n = 0;
        double* x = nullptr;
        double* ray = nullptr;
        int* hd = nullptr;
        EXPECT_TRUE(lp.whyLpUnbounded(n, x, ray, hd));
    }
}

TEST(Staging, RefusesWithoutResultsOrWithBadHandles) {
    const testmps::Problem p = smalllp::twoByTwo(true);
    {
        CLP lp;
        lp.beSilent(true);
        expectDataError([&] { lp.setSolution(); }); // never solved
        expectDataError([&] { lp.setInconsistCertificate(); });
        expectDataError([&] { lp.getOptVarValue(0); });
    }
    {
        CLP lp;
        smalllp::buildReversed(p, lp, false);
        expectDataError([&] { lp.setInconsistCertificate(); }); // solved to optimality
        lp.setSolution();
        // a handle out of range, then a handle given twice: refused, the staging stays
        for (int bad : {7, 1}) {
            lp.m_piVarHd[1] = bad;
            expectDataError([&] { lp.setSolution(); });
            EXPECT_NEAR(lp.getOptVarValue(1), 3.0, 1e-9);
        }
        lp.m_piVarHd[1] = 0;
        lp.m_piCtrHd[0] = 0; // rows too: two rows with handle 0
        expectDataError([&] { lp.setSolution(); });
        lp.m_piCtrHd[0] = ~3; // a negative row handle (a generated cut) is skipped
        lp.setSolution();
        EXPECT_EQ(lp.getStagedRowNum(), 2);
    }
}

} // namespace
