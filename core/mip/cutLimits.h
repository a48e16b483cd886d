// Limits that the cut families built from combined rows (Gomory, mixed-integer rounding and the
// mixed-knapsack covers of its aggregations) apply to the cuts they assemble, so that the three
// give up the same cuts, and the allowance for rounding that they give the side of such a cut.
#ifndef ZORVA_CUT_LIMITS_H
#define ZORVA_CUT_LIMITS_H

#include <cmath>

namespace zorva {
namespace cutlimits {

// Coefficients of an assembled cut at or below this magnitude leave the cut; their least activity
// over the bounds moves to the side.
constexpr double TINY_CUT_COEFF = 1e-5;
// Long cuts: above LONG_CUT_LEN entries a cut is given up with more than MAX_CONTINUOUS_ENTRIES
// continuous entries or fewer than one integer entry in INTEGER_SHARE_DIVISOR.
constexpr int LONG_CUT_LEN = 70;
constexpr int MAX_CONTINUOUS_ENTRIES = 100;
constexpr int INTEGER_SHARE_DIVISOR = 10;

// A cut assembled from combined rows is a sum of terms (row sides and entries times multipliers,
// bounds times coefficients) that may be far larger than the cut itself: where columns lie near
// 10^9, a cut whose violation is 0.02 sums terms of 10^10, and the rounding of those sums, a few
// units in their last place, reaches the feasibility tolerance of the LP. A cut that passes
// through a feasible point (as rounded cuts do through integer points) would exclude that point
// by its rounding error. The side of the <= cut is therefore raised by this share of the sum of
// the magnitudes of the terms that entered it: far above the rounding error of double sums and of
// the tableau, and far below every tolerance for a cut of ordinary data.
constexpr double ROUNDING_SHARE = 1e-12;

// The amount by which the side of a <= cut rises for terms whose magnitudes sum to magnitude.
inline double roundingAllowance(double magnitude) { return ROUNDING_SHARE * magnitude; }

// The larger magnitude of the two sides of a row that are finite (below inf in magnitude), 0 when
// neither is: the size of the side an aggregation takes from the row.
inline double sideMagnitude(double lhs, double rhs, double inf) {
    const double l = lhs > -inf ? std::fabs(lhs) : 0.0;
    const double r = rhs < inf ? std::fabs(rhs) : 0.0;
    return l > r ? l : r;
}

} // namespace cutlimits
} // namespace zorva

#endif
