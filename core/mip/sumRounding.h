// The rounding of a sum of products in double arithmetic, for the bounds that the search derives
// from such sums (a row's slack at the bounds of its columns, the room of the objective above the
// record) by dividing them by a coefficient and rounding the result to an integer.
//
// Each product and each addition of a sum of n products rounds once, so the computed sum lies
// within about n units of rounding of the magnitude of its terms (DBL_EPSILON times the sum of
// their sizes) from the exact one. Where columns take values in the millions the terms reach 1e9
// and one unit of rounding 1e-7: divided by a coefficient of 0.1, the error of the slack exceeds
// an integer tolerance of 1e-6, and a bound rounded down from it may cut off an integer that the
// row admits. Such bounds are therefore taken from the slack widened by this error first; for sums
// of ordinary size the widening lies far below every tolerance and changes nothing.
#ifndef ZORVA_SUM_ROUNDING_H
#define ZORVA_SUM_ROUNDING_H

#include <cfloat>

namespace zorva {

// The largest error of a computed sum of `terms` products whose sizes add up to magnitude, with one
// more rounding for the side or value it is compared with.
inline double sumRoundingError(double magnitude, int terms) { return (terms + 1) * DBL_EPSILON * magnitude; }

} // namespace zorva

#endif
