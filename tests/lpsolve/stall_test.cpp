// A solve that cycles on rounding noise must still return: the simplex runs of a solve are bounded by
// an iteration cap that grows with the problem size, and a run that keeps refactorising without
// progress ends with a status. The watch that both simplex loops ask after every iteration
// (CRunWatch) is checked on its own first, on objective and refactorisation sequences made up here.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "cmip.h"
#include "mipBuild.h"
#include "smallLp.h"
#include "stallGuard.h"

namespace {

using testmps::kInf;

// Iterations of the first stall window of a run on a problem without lines.
constexpr int WINDOW = CStallGuard::WINDOW_BASE;

// A run whose objective never moves gets the remedies of levels 0 and 1 at the ends of the first
// two windows and ends at the end of the third; one whose objective moves every iteration, in
// either direction, runs on without alarms.
TEST(RunWatch, StalledWindowsEscalateToTheEnd) {
    for (double sense : {-1.0, 1.0}) {
        CRunWatch still(0, sense, 5.0, 1);
        std::vector<std::pair<int, int>> remedies;  // iteration, level
        const double obj = 5.0;
        int end = 0;
        for (int it = 2; it <= 4 * WINDOW && end == 0; ++it)
            if (still.mustEnd(it, obj, 0, [&](int level) { remedies.emplace_back(it, level); })) end = it;
        EXPECT_EQ(remedies, (std::vector<std::pair<int, int>>{{1 + WINDOW, 0}, {1 + 2 * WINDOW, 1}}));
        EXPECT_EQ(end, 1 + 3 * WINDOW);

        for (double step : {-1.0, 1.0}) {
            CRunWatch moving(0, sense, 0.0, 1);
            double v = 0.0;
            for (int it = 2; it <= 4 * WINDOW; ++it) {
                v += step;
                ASSERT_FALSE(moving.mustEnd(it, v, 0, [](int) { FAIL() << "no stall"; })) << it;
            }
        }
    }
}

// Refactorisations without a new best objective end the run once they exceed the fixed count and
// are at least as many as the iterations since the last best; an objective that moves the wrong
// way is no new best. The objective is read again after a remedy: a remedy that reaches a new best
// keeps the run going although the refactorisations alone would end it.
TEST(RunWatch, IdleRefactorisationsEndTheRun) {
    struct Case {
        double sense;
        double step;          // objective change per iteration
        int refactorsPerIt;
        bool ends;
    };
    const Case cases[] = {
        {1.0, -1.0, 2, true},  {-1.0, 1.0, 2, true},   // wrong way, twice as many refactorisations
        {1.0, 1.0, 2, false},  {-1.0, -1.0, 2, false}, // new best every iteration
        {1.0, -1.0, 1, true},  {1.0, -1.0, 0, false},  // as many refactorisations as iterations; none
    };
    const int limit = CRefactorWatch::MAX_IDLE_REFACTORS;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sense) + " " + std::to_string(c.step) + " " +
                     std::to_string(c.refactorsPerIt));
        CRunWatch watch(0, c.sense, 0.0, 1);
        double obj = 0.0;
        int end = 0;
        for (int it = 2; it <= 4 * limit && end == 0; ++it) {
            obj += c.step;
            if (watch.mustEnd(it, obj, c.refactorsPerIt * (it - 1), [](int) {})) end = it;
        }
        if (c.ends)
            EXPECT_EQ(end, 1 + limit / c.refactorsPerIt + 1);
        else
            EXPECT_EQ(end, 0);
    }

    CRunWatch watch(0, 1.0, 5.0, 1);
    double obj = 5.0;
    for (int it = 2; it <= WINDOW; ++it) ASSERT_FALSE(watch.mustEnd(it, obj, 0, [](int) {}));
    int remedies = 0;
    EXPECT_FALSE(watch.mustEnd(1 + WINDOW, obj, 2 * WINDOW, [&](int) {
        ++remedies;
        obj = 6.0;
    }));
    EXPECT_EQ(remedies, 1);
    EXPECT_TRUE(watch.mustEnd(2 + WINDOW, obj, 4 * WINDOW, [](int) {}));
}

// An unbounded LP with free columns that the primal start cannot all make basic; a primal method
// that cycles would run forever on it (with preprocessing, methods 0 and 1).
testmps::Problem cyclingCase() {
    return smalllp::dense(false, {4, -2, 1, -3, 3, 3, 1}, {-kInf, -kInf, -1, -kInf, 3, -2, -kInf},
                          {kInf, 4, kInf, kInf, kInf, 0, kInf},
                          {{0, 3, -2, 1, -1, 2, 2},
                           {2, 0, 3, -4, 0, -1, 3},
                           {3, -2, 0, 0, -2, 0, -3},
                           {-2, -4, -4, -1, -2, -2, 0}},
                          {-9, 2, -kInf, -13}, {-9, kInf, -13, -10});
}

TEST(SolveLoop, EverySolveReturnsAndNoneClaimsAnOptimum) {
    int unboundedVerdicts = 0;
    for (int method = 2; method >= 0; --method) {
        for (bool prep : {false, true}) {
            SCOPED_TRACE("method " + std::to_string(method) + (prep ? " prep" : " noprep"));
            CLP lp;
            lp.beSilent(true);
            lp.m_iLpMethod = method;
            smalllp::buildAndClose(cyclingCase(), lp, prep);
            lp.optimize(); // "not solved" is acceptable, a hang is not
            EXPECT_FALSE(lp.isSolution());
            EXPECT_FALSE(lp.isLpInfeasible());
            if (lp.isLpUnbounded()) ++unboundedVerdicts;
        }
    }
    EXPECT_GT(unboundedVerdicts, 0);
}

// A branch of a badly scaled MIP, solved from the optimal basis of its relaxation as a node of the
// search solves it: every pivot of the dual simplex needs refactorisations and the objective jumps
// back and forth. The run must end long before the iteration cap it is given, either solved or as a
// stalled run (which the callers treat as a failed LP), never by looping until the cap.
TEST(SolveLoop, ADualRunThatOnlyRefactorisesEndsWithAStatus) {
    constexpr int BRANCH_HANDLE = testmip::COL_HD_BASE + 4;
    constexpr int ITERATION_CAP = 200000;
    constexpr int FEW_ITERATIONS = 5000;
    CMIP mip;
    mip.beSilent(true);
    testmip::build(testmip::badlyScaled(), mip);
    mip.closeMatrix();
    ASSERT_TRUE(mip.m_uState & CLP::STATE_PREPARED);
    ASSERT_EQ(mip.solveLP(false), CLP::STATUS_OPTIMAL);
    int j = 0;
    while (j < mip.m_iColNum && mip.m_piVarHd[j] != BRANCH_HANDLE) ++j;
    ASSERT_LT(j, mip.m_iColNum);
    mip.setVarUpBound(j, std::floor(mip.getVarValue(j)));
    mip.m_uMsgMask |= CLP::MSG_NO_LP;
    mip.m_bRowNormsValid = false;
    mip.m_bPrimeFeasible = false;
    mip.updateSolution();

    const int status = mip.dualSimplex(-CLP::INF, ITERATION_CAP, 0, true, false, 250, 90);
    RecordProperty("iterations", mip.m_iItNum);
    EXPECT_LT(mip.m_iItNum, FEW_ITERATIONS);
    if (status != CLP::STATUS_OPTIMAL) {
        EXPECT_EQ(status, CLP::STATUS_ITERATION_LIMIT);
        EXPECT_TRUE(mip.m_bStalled);
    }
}

}  // namespace
