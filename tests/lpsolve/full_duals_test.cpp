// Duals after preprocessing: a preprocessed optimum reports the row duals and reduced costs of the
// problem as the caller built it (every row and column, including those preprocessing removed),
// checked against values worked out by hand, through the getters, the staging readers and the
// solution file; a change to the problem after closing falls back to the duals of the solve. A
// problem opened for row generation reports them too, the rows added after closing among them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "envCount.h"
#include "kktCheck.h"
#include "lp.h"
#include "mpsBuild.h"
#include "mpsData.h"
#include "prepStack.h"
#include "randomLp.h"
#include "smallLp.h"

namespace {

constexpr double kTol = 1e-9;

double kInf() { return testmps::kInf; }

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
        // y occurs only in the equation 2x + y = 4, which substitutes it out (its cost moves onto
        // x) and stays behind as a range on 2x. max 3x + y + 2z, x + z <= 2.5, z <= 1: x = 1.5,
        // y = 1, z = 1; the interior x and y fix the duals 1 and 1, z keeps 2 - 1 = 1.
        {"substituted column",
         dense(true, {3, 1, 2}, {0, 0, 0}, {kInf, 10, 1}, {{2, 1, 0}, {1, 0, 1}}, {4, -kInf}, {4, 2.5}), {1, 1},
         {0, 0, 1}},
        // The row 2x + 4y <= 8 has integral coefficients and is divided by 2: the dual of the
        // divided row is twice that of the row as built. max x + y, x <= 3: x = 3, y = 0.5, dual
        // 0.25, reduced cost of x 0.5.
        {"divided row", dense(true, {1, 1}, {0, 0}, {3, kInf}, {{2, 4}}, {-kInf}, {8}), {0.25}, {0.5, 0}},
        // Two rows equal up to their sign merge into one that takes the tighter side of the
        // other. max x + y, x + y <= 4, -x - y >= -3: the second row holds the optimum 3 at its
        // left side, dual -1; the first row is slack.
        {"merged rows", dense(true, {1, 1}, {0, 0}, {kInf, kInf}, {{1, 1}, {-1, -1}}, {-kInf, -3}, {4, kInf}),
         {0, -1}, {0, 0}},
        // The equation x + y = 2 is subtracted from the row x + y + z <= 3 that includes it,
        // which leaves z <= 1. max x + 2y + z: y = 2, z = 1, x = 0; the interior y and z fix the
        // duals 1 and 1, and x keeps 1 - 2 = -1 at its lower bound.
        {"subtracted equation",
         dense(true, {1, 2, 1}, {0, 0, 0}, {kInf, kInf, kInf}, {{1, 1, 0}, {1, 1, 1}}, {2, -kInf}, {2, 3}), {1, 1},
         {-1, 0, 0}},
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

// Problems whose reductions remove rows (singleton and doubleton equations), substitute columns
// out of equations that stay behind, and divide rows: the duals of the reduced problem, completed
// as the reductions are undone, prove the point without the condition LP over all held rows or a
// second solve. On pilot4 a column keeps a reduced cost of the wrong sign that the solve accepts
// within its dual tolerance (9.5e-7 on a zero cost, against terms of 1e-5): that is no reason for
// a second solve either.
TEST(FullDuals, NetlibDualsComeFromTheReducedProblem) {
    for (const char* name : {"ganges", "pilot4", "scorpion", "seba", "ship08s", "vtpbase"}) {
        SCOPED_TRACE(name);
        testmps::Problem p;
        std::string err;
        ASSERT_TRUE(testmps::readFile(std::string(ZORVA_TEST_DATA) + "/netlib/" + name + ".mps.gz", p, err)) << err;
        CLP lp(name);
        lp.beSilent(true);
        testmps::build(p, lp);
        lp.closeMatrix();
        lp.optimize();
        ASSERT_TRUE(lp.isSolution());
        ASSERT_TRUE(lp.hasFullDuals());
        EXPECT_NE(lp.m_iFullDualWay, CLP::FULL_DUALS_BY_WHOLE_SOLVE);
        EXPECT_NE(lp.m_iFullDualWay, CLP::FULL_DUALS_BY_CONDITIONS);
        const kkt::Answer a = kkt::readAnswer(lp, p);
        ASSERT_TRUE(a.complete()) << a.error;
        const kkt::Result r = kkt::check(p, a, a);
        EXPECT_TRUE(r.ok) << r.why;
    }
}

// Problems whose preprocessing tightens many bounds from rows, merges rows and adds equations to
// rows: the duals of the reduced problem, carried back through the row operations that
// preprocessing logged, prove the point as they are. With the log marked lost the duals take their
// slower way and still prove it.
TEST(FullDuals, LoggedRowOperationsCarryTheReducedDualsBack) {
    for (const char* name : {"bnl1", "czprob", "fffff800", "maros", "shell", "sierra", "stocfor2"}) {
        SCOPED_TRACE(name);
        testmps::Problem p;
        std::string err;
        ASSERT_TRUE(testmps::readFile(std::string(ZORVA_TEST_DATA) + "/netlib/" + name + ".mps.gz", p, err)) << err;
        for (int lost = 0; lost < 2; ++lost) {
            SCOPED_TRACE(lost ? "log lost" : "log kept");
            CLP lp(name);
            lp.beSilent(true);
            testmps::build(p, lp);
            lp.closeMatrix();
            ASSERT_NE(lp.m_pPrepStack, nullptr);
            EXPECT_TRUE(lp.m_pPrepStack->rowOpsComplete());
            if (lost) lp.m_pPrepStack->m_bRowOpsLost = true;
            lp.optimize();
            ASSERT_TRUE(lp.isSolution());
            ASSERT_TRUE(lp.hasFullDuals());
            if (!lost) {
                EXPECT_EQ(lp.m_iFullDualWay, CLP::FULL_DUALS_BY_CANDIDATE);
            }
            const kkt::Answer a = kkt::readAnswer(lp, p);
            ASSERT_TRUE(a.complete()) << a.error;
            const kkt::Result r = kkt::check(p, a, a);
            EXPECT_TRUE(r.ok) << r.why;
        }
    }
}

// The README's example: max 3x + 2y, x + y <= 4, x + 3y <= 6; optimum x = 4, y = 0 with the
// duals 3 and 0. Preprocessing takes the bound x <= 4 from the first row, and the dual of that
// bound belongs to the row; a problem opened for row generation reports it the same way.
testmps::Problem readmeExample() {
    return smalllp::dense(true, {3, 2}, {0, 0}, {kInf(), kInf()}, {{1, 1}, {1, 3}}, {-kInf(), -kInf()}, {4, 6});
}

TEST(FullDuals, RowGenerationKeepsTheDualsOfTheProblemAsBuilt) {
    const testmps::Problem p = readmeExample();
    for (int rowGen = 0; rowGen < 2; ++rowGen) {
        SCOPED_TRACE(rowGen ? "rows may be generated" : "no generation");
        CLP lp("readme");
        smalllp::buildAndClose(p, lp, true, rowGen != 0);
        lp.optimize();
        ASSERT_TRUE(lp.isSolution());
        EXPECT_NEAR(lp.getObjVal(), 12.0, kTol);
        lp.setSolution();
        EXPECT_NEAR(lp.getShadowPrice(0), 3.0, kTol);
        EXPECT_NEAR(lp.getShadowPrice(1), 0.0, kTol);
        const kkt::Answer a = kkt::readAnswer(lp, p);
        ASSERT_TRUE(a.complete()) << a.error;
        const kkt::Result r = kkt::check(p, a, a);
        EXPECT_TRUE(r.ok) << r.why;
    }
}

// Random LPs opened for row generation and preprocessed: every optimum comes with duals of the
// whole problem that prove it. ZORVA_RANDOM_LPS sets the number of problems for a longer run.
TEST(FullDuals, RandomLpsOpenedForRowGenerationPassTheOptimalityCheck) {
    constexpr int kDefaultCount = 300;
    constexpr int kMaxReported = 10;
    const int count = testenv::count("ZORVA_RANDOM_LPS", kDefaultCount);
    int optimal = 0, failures = 0;
    for (int s = 1; s <= count && failures < kMaxReported; ++s) {
        const testmps::Problem p = randlp::generate(static_cast<std::uint64_t>(s));
        CLP lp("randomRowGen");
        lp.beSilent(true);
        smalllp::buildAndClose(p, lp, true, true);
        lp.optimize();
        if (!(lp.m_uState & CLP::STATE_OPTIMAL)) continue;
        ++optimal;
        const kkt::Answer a = kkt::readAnswer(lp, p);
        std::string why = a.complete() ? std::string() : "the duals do not cover every row and column " + a.error;
        if (why.empty()) {
            const kkt::Result r = kkt::check(p, a, a);
            if (!r.ok) why = r.why;
        }
        if (!why.empty()) {
            ADD_FAILURE() << "seed " << s << ": " << why << (failures == 0 ? "\n" + randlp::toMps(p) : std::string());
            ++failures;
        }
    }
    EXPECT_GT(optimal, count / 4);
}

// A problem object that adds one row after closing, in its first separation round: the sum of the
// values of the columns the solve still holds (in user units) kept below its value at the first
// optimum less a step. Its handle is the next row index of the problem as built.
class OneCutLP : public CLP {
public:
    explicit OneCutLP(double step) : CLP("oneCut"), m_dStep(step) {}
    bool added = false;
    std::vector<int> cutCols;  // handles of the columns of the cut
    double cutRhs = 0.0;
    bool separate(int, const double* x, const int* colHd, bool) override {
        if (added) return false;
        added = true;
        std::vector<double> val;
        std::vector<int> col;
        double sum = 0.0;
        for (int k = 0; k < m_iColNum; ++k) {
            val.push_back(1.0);
            col.push_back(k);
            cutCols.push_back(colHd[k]);
            sum += x[k];
        }
        if (col.empty()) return false;
        cutRhs = sum - m_dStep;
        double* v = val.data();
        int* c = col.data();
        addNewRow(m_iUserRowNum, 0, -INF, cutRhs, static_cast<int>(col.size()), v, c, false, 127, 0, true);
        return true;
    }

private:
    double m_dStep;
};

// p with the row that OneCutLP added, over the caller's columns.
testmps::Problem withCut(const testmps::Problem& p, const OneCutLP& lp) {
    testmps::Problem q = p;
    q.rowNames.push_back("cut");
    q.rowLo.push_back(-kInf());
    q.rowUp.push_back(lp.cutRhs);
    std::vector<char> inCut(static_cast<size_t>(p.cols()), 0);
    for (int h : lp.cutCols) inCut[h] = 1;
    q.colStart.assign(1, 0);
    q.entryRow.clear();
    q.entryVal.clear();
    for (int j = 0; j < p.cols(); ++j) {
        for (int t = p.colStart[j]; t < p.colStart[j + 1]; ++t) {
            q.entryRow.push_back(p.entryRow[t]);
            q.entryVal.push_back(p.entryVal[t]);
        }
        if (inCut[j]) {
            q.entryRow.push_back(p.rows());
            q.entryVal.push_back(1.0);
        }
        q.colStart.push_back(static_cast<int>(q.entryRow.size()));
    }
    return q;
}

// The rows added after closing belong to the problem whose duals are reported: the README's
// example with a cut, worked by hand, and random LPs whose cut moves the optimum.
TEST(FullDuals, RowsAddedAfterClosingAreAmongTheDuals) {
    {
        // The cut x + y <= 3.5 moves the optimum to x = 3.5, y = 0: row 0 is no longer tight and
        // the cut takes the dual 3 of x; the reduced cost of y is 2 - 3 = -1.
        const testmps::Problem p = readmeExample();
        OneCutLP lp(0.5);
        lp.beSilent(true);
        smalllp::buildAndClose(p, lp, true, true);
        lp.optimize();
        ASSERT_TRUE(lp.added);
        ASSERT_TRUE(lp.isSolution());
        EXPECT_NEAR(lp.getObjVal(), 10.5, kTol);
        const testmps::Problem q = withCut(p, lp);
        const Duals got = readDuals(lp, q);
        const std::vector<double> y = {0, 0, 3}, d = {0, -1};
        for (int i = 0; i < q.rows(); ++i) EXPECT_NEAR(got.y[i], y[i], kTol) << "row " << i;
        for (int j = 0; j < q.cols(); ++j) EXPECT_NEAR(got.d[j], d[j], kTol) << "column " << j;
    }
    // A cut stated on the reduced problem may cut off the optimum that a reduction chose among
    // several of the caller's problem (a column fixed for its cost): the point is then optimal only
    // for the problem as solved, no duals of the caller's problem and the cut prove it, and the
    // duals given are those of the problem as solved. Otherwise they must prove the point.
    const int count = testenv::count("ZORVA_RANDOM_LPS", 150);
    int proven = 0, failures = 0;
    for (int s = 1; s <= count && failures < 10; ++s) {
        const testmps::Problem p = randlp::generate(static_cast<std::uint64_t>(s));
        OneCutLP lp(0.5);
        lp.beSilent(true);
        smalllp::buildAndClose(p, lp, true, true);
        lp.optimize();
        if (!lp.added || !(lp.m_uState & CLP::STATE_OPTIMAL)) continue;
        const testmps::Problem q = withCut(p, lp);
        std::string why;
        if (lp.hasFullDuals()) {
            ++proven;
            const kkt::Answer a = kkt::readAnswer(lp, q);
            if (!a.complete()) why = "the duals do not cover every row and column " + a.error;
            else if (const kkt::Result r = kkt::check(q, a, a); !r.ok) why = r.why;
        } else {
            CLP plain("plainCut");
            smalllp::buildAndClose(q, plain, false);
            plain.beSilent(true);
            plain.optimize();
            if (plain.isSolution() && std::fabs(plain.getObjVal() - lp.getObjVal()) <= 1e-6 * std::fmax(1.0, std::fabs(lp.getObjVal())))
                why = "no duals of the whole problem for an optimum of it";
            double* y = nullptr;
            int* yh = nullptr;
            if (lp.getShadowPrices(y, yh) != lp.m_iRowNum) why = "the duals of the problem as solved are not given";
        }
        if (!why.empty()) {
            ADD_FAILURE() << "seed " << s << ": " << why;
            ++failures;
        }
    }
    EXPECT_GT(proven, count / 10);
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

TEST(FullDuals, AChangeAfterClosingGivesTheDualsOfTheChangedProblem) {
    // The change reopens the problem as built and the next optimize prepares it again, with a new
    // kept problem: max x + 2y, x + y <= 4, x + 3y <= 6 has its optimum at (3, 1) with row duals
    // 0.5 and 0.5 and reduced costs 0.
    HandCase c = handCases()[0];
    CLP lp("fullDualsChanged");
    lp.beSilent(true);
    smalllp::buildAndClose(c.p, lp, true);
    lp.optimize();
    ASSERT_TRUE(lp.hasFullDuals());
    lp.setObjCoeff(0, 1.0);
    lp.optimize();
    ASSERT_TRUE(lp.isSolution());
    EXPECT_NEAR(lp.getObjVal(), 5.0, kTol);
    ASSERT_TRUE(lp.hasFullDuals());
    c.p.cost[0] = 1.0;
    const Duals got = readDuals(lp, c.p);
    const double y[] = {0.5, 0.5};
    for (int i = 0; i < 2; ++i) EXPECT_NEAR(got.y[i], y[i], kTol) << "row " << i;
    for (int k = 0; k < 2; ++k) EXPECT_NEAR(got.d[k], 0.0, kTol) << "column " << k;
}

} // namespace
