// Infeasible problems on which bound propagation never meets a contradiction: the rows push the
// bounds of their columns further and further (often doubling them) while no opposite bound
// exists to cross. Preprocessing must neither leave huge finite bounds behind, which hide the
// infeasibility from the solver, nor claim anything but infeasibility: the end-to-end solve with
// preprocessing reports infeasible, like the solve without it and the dense reference.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "prepStack.h"
#include "prepTestUtil.h"

using namespace preptest;

namespace {

const double N = kNone;

struct EndlessCase {
    const char* name;
    DenseLp lp;
};


std::vector<EndlessCase> endlessCases() {
    return {
        // x <= 0, y free, y <= 2x - 1 and x <= 2y - 1: their sum asks x + y >= 2, while
        // y <= 2x - 1 <= -1. Propagation gives y <= -1, x <= -3, y <= -7, x <= -15, ...
        {"two columns doubling their upper bounds",
         denseLp(true, {1, 1}, {-N, -N}, {0, N}, {{-2, 1}, {1, -2}}, {-N, -N}, {-1, -1})},
        // Found by the random tests with free and half-bounded columns: three columns without
        // lower bounds whose upper bounds grow by a factor of about 2.2 per round of the rows.
        {"three free columns of a random problem",
         denseLp(false, {4, 3, 2, 4, -4}, {-N, 0, -N, -N, 2}, {N, 3, -3, N, 2},
               {{-3, 1, -4, 3, -4}, {-3, 3, 2, 0, -4}, {1, 0, 0, -2, 2}, {1, 0, -4, 4, 3}},
               {-N, 5, -5, 8}, {2, N, N, N})},
        // x >= y + 1 and y >= x + 1 over nonnegative columns: the bounds climb by one per visit.
        {"lower bounds climbing by steps of one",
         denseLp(false, {1, 1}, {0, 0}, {N, N}, {{1, -1}, {-1, 1}}, {1, 1}, {N, N})},
    };
}

// Status of the end-to-end solve; "none" when the solver ends without a result.
std::string solveStatus(const DenseLp& p, int method, bool preprocessing) {
    std::string error;
    auto lp = solveEndToEnd(p, method, preprocessing, error);
    if (!error.empty()) return "exception: " + error;
    if (lp->m_uState & CLP::STATE_OPTIMAL) return "optimal";
    if (lp->m_uState & CLP::STATE_INFEASIBLE) return "infeasible";
    if (lp->isLpUnbounded()) return "unbounded";
    return "none";
}

} // namespace

TEST(PrepEndlessPropagation, InfeasibleProblemsStayProvablyInfeasible) {
    for (const auto& c : endlessCases()) {
        ASSERT_EQ(solveDense(c.lp).status, Status::Infeasible) << c.name;
        // The reduction alone: infeasible, or a reduced problem the reference finds infeasible.
        EXPECT_EQ(checkPreprocessing(c.lp), "") << c.name;
        for (int method : {0, 1, 2})
            for (bool prep : {false, true})
                EXPECT_EQ(solveStatus(c.lp, method, prep), "infeasible")
                    << c.name << ", method " << method << (prep ? " with" : " without") << " preprocessing";
    }
}

// A propagation pass leaves no finite bound anywhere near the infinite one: such a bound is no
// limit in practice, only a number large enough to swamp the solver's tolerances.
TEST(PrepEndlessPropagation, PassLeavesNoHugeFiniteBounds) {
    for (const auto& c : endlessCases()) {
        auto lp = buildLp(c.lp);
        lp->m_pPrepStack = new CPrepStack(lp->m_iColNum, 100);
        lp->preprocessMatrix(); // may or may not find the contradiction
        const double huge = 1e-2 * lp->m_dVarInf;
        for (int j = 0; j < lp->m_iColNum; ++j) {
            const unsigned int t = lp->m_puVarType[j];
            if (t & CLP::VAR_HAS_LB) {
                EXPECT_LT(std::fabs(lp->m_pdVarBd[2 * j]), huge) << c.name << ", column " << j;
            }
            if (t & CLP::VAR_HAS_UB) {
                EXPECT_LT(std::fabs(lp->m_pdVarBd[2 * j + 1]), huge) << c.name << ", column " << j;
            }
        }
    }
}
