// A solve that cycles on rounding noise must still return: the simplex runs of a solve are bounded by
// an iteration cap that grows with the problem size, and a run that keeps refactorising without
// progress ends with a status.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cmip.h"
#include "mipBuild.h"
#include "smallLp.h"

namespace {

using testmps::kInf;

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
