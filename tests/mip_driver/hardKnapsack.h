// A MIP that branch and bound without cuts cannot close: max sum c_j x_j over n binaries with
// sum 2 x_j <= n + 1 (an odd side), c_j = 1 + j / 1000. Its optimum takes the n/2 columns of largest
// cost, but every node keeps an LP bound about half a unit above it, so the search runs until a
// gap or time limit stops it. A fixed continuous column adds `shift` to every objective value.
#ifndef ZORVA_TEST_HARD_KNAPSACK_H
#define ZORVA_TEST_HARD_KNAPSACK_H

#include "cmip.h"

namespace testdriver {

constexpr int HARD_N = 30;
constexpr double HARD_COST_STEP = 0.001;

inline void buildHardKnapsack(CMIP& mip, double shift = 0.0, int n = HARD_N) {
    mip.beSilent(true);
    mip.preprocOff();
    mip.setObjSense(true);
    mip.openMatrix(1, n + 1, n, false, false, 0, 0, 0);
    for (int j = 0; j < n; ++j) mip.addVar(100 + j, CLP::VAR_INTEGER, 1.0 + HARD_COST_STEP * j, 0.0, 1.0);
    mip.addVar(100 + n, 0u, shift, 1.0, 1.0);
    mip.addCtr(200, 0u, -CLP::INF, n + 1.0);
    for (int j = 0; j < n; ++j) mip.addEntry(2.0, 0, j);
    mip.closeMatrix();
}

// The optimum of buildHardKnapsack: the n/2 largest costs plus the shift.
inline double hardKnapsackOptimum(double shift = 0.0, int n = HARD_N) {
    double v = shift;
    for (int j = n - n / 2; j < n; ++j) v += 1.0 + HARD_COST_STEP * j;
    return v;
}

} // namespace testdriver

#endif
