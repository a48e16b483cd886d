// Reductions on rows whose sides and bounds lie near 1e7, as they do for integer columns shifted by
// millions: a contradiction of 0.5 or of a whole integer unit must prove the problem infeasible
// there as it does near 0. The tolerance of these tests is the row or bound tolerance plus the
// rounding of the numbers compared (far below 1e-6 at this size), never a share of the sides: a
// share of 1e-6 of 1e7 is 10, which let an integer column keep crossed bounds and a row be dropped
// while the bounds missed it by 0.5, and postsolve then rebuilt a point that breaks the row.
//
// Each case gives one reduction a problem it must find infeasible, and the same problem moved by
// less than the tolerance, which it must keep.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "prepStack.h"
#include "prepTestUtil.h"

using namespace preptest;

namespace {

constexpr double kInf = kNone;
// Far beyond the tolerances, far below a share of 1e-6 of the sides.
constexpr double kHalf = 0.5;
// Below the row and bound tolerance 1e-6.
constexpr double kWithin = 2e-7;

std::unique_ptr<TestLP> withStack(const DenseLp& p) {
    auto lp = buildLp(p);
    lp->m_pPrepStack = new CPrepStack(lp->m_iColNum, 100);
    return lp;
}

// x integer in [lo, 9301775], y integer fixed at -9830852: 3.5 y - x = -43709754.5 + off, which
// with off = 0 asks x = 9301772.5. The coefficient 3.5 keeps the row from being rounded as an
// all-integer row, so the propagation decides it from the activities and the bounds.
DenseLp halfIntegralEquation(double lo, double off) {
    DenseLp p;
    p.addCol(1, lo, 9301775, true);
    p.addCol(0, -9830852, -9830852, true);
    p.addRow({-1, 3.5}, -43709754.5 + off, -43709754.5 + off);
    return p;
}

// Integer x in [9301773, 9301775] and the singleton row -x >= side.
DenseLp singletonBelowBounds(double side) {
    DenseLp p;
    p.addCol(1, 9301773, 9301775, true);
    p.addRow({-1}, side, kInf);
    return p;
}

// x + y >= side and x + y <= 1e7 over continuous columns in [0, 1e7]: parallel rows that merge
// into one.
DenseLp parallelSides(double side) {
    DenseLp p;
    p.addCol(1, 0, 1e7);
    p.addCol(1, 0, 1e7);
    p.addRow({1, 1}, side, kInf);
    p.addRow({1, 1}, -kInf, 1e7);
    return p;
}

struct Case {
    const char* name;
    DenseLp infeasible, feasible;
    // True when the reduction finds the problem infeasible.
    std::function<bool(TestLP&)> provesInfeasible;
};

} // namespace

TEST(LargeSides, ContradictionsOfHalfAUnitNearTenMillionProveInfeasibility) {
    const std::vector<Case> cases = {
        // The bounds of x miss the row by 0.5 before any move (the activity test of a row).
        {"activity misses a side", halfIntegralEquation(9301773, 0.0), halfIntegralEquation(9301773, -0.5 + kWithin),
         [](TestLP& lp) { return !lp.preprocessMatrix(); }},
        // The row's two slacks round x up to 9301773 and down to 9301772 (bounds that cross).
        {"rounded bounds cross", halfIntegralEquation(9301770, 0.0), halfIntegralEquation(9301770, -0.5),
         [](TestLP& lp) { return !lp.preprocessMatrix(); }},
        // x <= 9301772.5, rounded to 9301772, below the lower bound 9301773.
        {"singleton row", singletonBelowBounds(-9301772.5), singletonBelowBounds(-9301773.0 + kWithin),
         [](TestLP& lp) { return lp.deleteSingletonRow(0) < 0; }},
        // The merged sides 1e7 + 0.5 and 1e7 cross.
        {"parallel rows", parallelSides(1e7 + kHalf), parallelSides(1e7 + kWithin),
         [](TestLP& lp) { return lp.processParallelRows() < 0; }},
    };
    // The whole preprocessing of the continuous case agrees with the dense reference.
    EXPECT_EQ(checkPreprocessing(parallelSides(1e7 + kHalf)), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bad = withStack(c.infeasible);
        EXPECT_TRUE(c.provesInfeasible(*bad));
        auto good = withStack(c.feasible);
        EXPECT_FALSE(c.provesInfeasible(*good));
    }
}

TEST(LargeSides, CrossedBoundsOfAnIntegerColumnNearTenMillion) {
    // Bounds crossed by a whole unit (as a singleton row's rounding leaves them) are a
    // contradiction; crossed by less than the bound tolerance, the column is fixed.
    DenseLp p;
    p.addCol(1, 9301772, 9301772, true);
    p.addCol(1, 0, 1);
    p.addRow({1, 1}, -kInf, 2e7);
    auto crossed = withStack(p);
    crossed->m_pdVarBd[0] = 9301773;
    EXPECT_LT(crossed->deleteFixedVars(), 0);
    auto close = withStack(p);
    close->m_pdVarBd[0] = 9301772 + kWithin;
    EXPECT_GE(close->deleteFixedVars(), 1);
}
