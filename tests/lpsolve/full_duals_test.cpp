// Duals after preprocessing: a preprocessed optimum reports the row duals and reduced costs of the
// problem as the caller built it (every row and column, including those preprocessing removed),
// checked against values worked out by hand, through the getters, the staging readers and the
// solution file; a change to the problem after closing falls back to the duals of the solve.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kktCheck.h"
#include "lp.h"
#include "mpsData.h"
#include "smallLp.h"

namespace {

constexpr double kTol = 1e-9;

struct Duals {
    std::vector<double> y, d; // by row and column index (handles are indices here)
};

Duals readDuals(CLP& lp, const testmps::Problem& p) {
    Duals r;
    r.y.assign(p.rows(), -99.0);
    r.d.assign(p.cols(), -99.0);
    double* y = nullptr;
    int* yh = nullptr;
    const int m = lp.getShadowPrices(y, yh);
    for (int i = 0; i < m; ++i) r.y[yh[i]] = y[i];
    double* d = nullptr;
    int* dh = nullptr;
    const int n = lp.getReducedCosts(d, dh);
    for (int j = 0; j < n; ++j) r.d[dh[j]] = d[j];
    return r;
}

struct HandCase {
    const char* what;
    testmps::Problem p;
    std::vector<double> y, d; // maximisation sense, as the getters report them
};

std::vector<HandCase> handCases() {
    using smalllp::dense;
    using testmps::kInf;
    return {
        // The bound x <= 4 that preprocessing takes from the first row must not take its dual:
        // the optimum x = 4, y = 0 is proven by the first row alone (dual 3).
        {"implied bound", dense(true, {3, 2}, {0, 0}, {kInf, kInf}, {{1, 1}, {1, 3}}, {-kInf, -kInf}, {4, 6}),
         {3, 0}, {0, -1}},
        // A singleton row becomes a bound and leaves the problem; its dual is that of the bound.
        // min -x - y, x <= 2 (row), x + 2y <= 6: x = 2, y = 2, duals (in max sense) 0.5 and 0.5.
        {"singleton row", dense(false, {-1, -1}, {0, 0}, {kInf, kInf}, {{1, 0}, {1, 2}}, {-kInf, -kInf}, {2, 6}),
         {0.5, 0.5}, {0, 0}},
        // A column fixed by its bounds is removed; its reduced cost is its cost less its column.
        // max x + 5z, x + z <= 3, z fixed at 1: x = 2, row dual 1, reduced cost of z 4.
        {"fixed column", dense(true, {1, 5}, {0, 1}, {kInf, 1}, {{1, 1}}, {-kInf}, {3}), {1}, {0, 4}},
    };
}

TEST(FullDuals, PreprocessedOptimaReportTheDualsOfTheWholeProblem) {
    for (const HandCase& c : handCases()) {
        SCOPED_TRACE(c.what);
        for (int prep = 0; prep < 2; ++prep) {
            SCOPED_TRACE(prep ? "with preprocessing" : "without preprocessing");
            CLP lp("fullDuals");
            smalllp::buildAndClose(c.p, lp, prep != 0);
            lp.optimize();
            ASSERT_TRUE(lp.isSolution());
            const Duals got = readDuals(lp, c.p);
            for (int i = 0; i < c.p.rows(); ++i) EXPECT_NEAR(got.y[i], c.y[i], kTol) << "row " << i;
            for (int j = 0; j < c.p.cols(); ++j) EXPECT_NEAR(got.d[j], c.d[j], kTol) << "column " << j;
            const kkt::Answer a = kkt::readAnswer(lp, c.p);
            ASSERT_TRUE(a.complete());
            const kkt::Result r = kkt::check(c.p, a, a);
            EXPECT_TRUE(r.ok) << r.why;
        }
    }
}

TEST(FullDuals, StagingAndTheSolutionFileShowEveryRow) {
    const HandCase c = handCases()[1]; // the singleton row leaves the reduced problem
    CLP lp("fullDualsFile");
    smalllp::buildAndClose(c.p, lp, true);
    lp.optimize();
    ASSERT_TRUE(lp.isSolution());
    ASSERT_LT(lp.m_iRowNum, c.p.rows());
    lp.setSolution();
    for (int i = 0; i < c.p.rows(); ++i) EXPECT_NEAR(lp.getShadowPrice(i), c.y[i], kTol) << "row " << i;
    lp.printSolution("fullDualsFile.sol");
    std::ifstream in("fullDualsFile.sol");
    std::stringstream ss;
    ss << in.rdbuf();
    std::remove("fullDualsFile.sol");
    const std::string text = ss.str();
    const std::string rows = text.substr(text.find("Shadow prices:"));
    // both rows are listed, in the caller's order, with prices in the user's sense (minimisation)
    EXPECT_NE(rows.find("ctr_0"), std::string::npos) << rows;
    EXPECT_NE(rows.find("ctr_1"), std::string::npos) << rows;
    EXPECT_LT(rows.find("ctr_0"), rows.find("ctr_1"));
    EXPECT_NE(rows.find("-0.5"), std::string::npos) << rows;
}

TEST(FullDuals, AChangeAfterClosingFallsBackToTheDualsOfTheSolve) {
    // After the cost of x changes the kept problem is stale: the duals are those of the reduced
    // problem just solved, which cover its own rows only.
    const HandCase c = handCases()[0];
    CLP lp("fullDualsChanged");
    smalllp::buildAndClose(c.p, lp, true);
    lp.optimize();
    ASSERT_TRUE(lp.hasFullDuals());
    lp.setObjCoeff(0, 1.0);
    lp.optimize();
    ASSERT_TRUE(lp.isSolution());
    EXPECT_FALSE(lp.hasFullDuals());
    double* y = nullptr;
    int* yh = nullptr;
    EXPECT_EQ(lp.getShadowPrices(y, yh), lp.m_iRowNum);
}

} // namespace
