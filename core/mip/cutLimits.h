// Limits that the cut families built from combined rows (Gomory, mixed-integer rounding and the
// mixed-knapsack covers of its aggregations) apply to the cuts they assemble, so that the three
// give up the same cuts.
#ifndef ZORVA_CUT_LIMITS_H
#define ZORVA_CUT_LIMITS_H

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

} // namespace cutlimits
} // namespace zorva

#endif
