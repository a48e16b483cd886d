// Dense transportation problems of a given size for the benchmarks: n supply rows
// (sum_j x_ij <= s_i), n demand rows (sum_i x_ij >= d_j) and n^2 columns x_ij >= 0 with integer
// costs 1..100; supplies and demands are integers with equal totals, so every row is tight at an
// optimum. The problem of each size comes from a fixed seed: it is the same in every run.
#ifndef ZORVA_TEST_TRANSPORT_LP_H
#define ZORVA_TEST_TRANSPORT_LP_H

#include "mpsData.h"

namespace transportlp {

testmps::Problem generate(int n);

} // namespace transportlp

#endif
