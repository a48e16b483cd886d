// A solve that cycles on rounding noise must still return: the simplex runs of a solve are bounded by
// an iteration cap that grows with the problem size.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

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

}  // namespace
