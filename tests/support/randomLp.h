// Seeded generator of small random LPs (up to 12 rows and 14 columns) for differential tests. The
// problems mix boxed, free, fixed and one-sided columns with equations, ranges and one-sided rows;
// most are built around a point so that they are feasible, some get sides that contradict each
// other, some leave a column unlimited in the direction of its cost. Many carry the structure that
// preprocessing reduces: sides through the point (degenerate vertices), repeated, scaled and
// negated rows, nearly parallel rows, repeated and scaled columns, singleton rows and columns,
// empty columns, and now and then a row or column scaled by a power of ten.
#ifndef ZORVA_TEST_RANDOM_LP_H
#define ZORVA_TEST_RANDOM_LP_H

#include <cstdint>
#include <string>

#include "mpsData.h"

namespace randlp {

constexpr int kMaxRows = 12;
constexpr int kMaxCols = 14;

// The same seed gives the same problem on every platform (no standard distributions are used).
testmps::Problem generate(std::uint64_t seed);

// The problem as MPS text (free format, full precision), for reproducing a failing seed.
std::string toMps(const testmps::Problem& p);

} // namespace randlp

#endif
