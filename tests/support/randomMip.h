// Small random mixed-integer programs as testmip::Problem, for testing the branch-and-cut search
// against the exact answer of mipEnumerate.h.
//
// A problem has a few integer columns with small bounded ranges (binaries among them), at most two
// continuous columns (bounded, half-bounded or free) and a few rows (inequalities, equations and
// ranges) with small data, so that enumeration answers it exactly. Column types are
// CLP::VAR_INTEGER or 0; absent bounds are -+CLP::VAR_INF and absent sides -+CLP::INF. Each
// generator takes its draws in a fixed order, so a seed quoted in a test names the same sequence of
// problems wherever the standard library's distributions draw alike.
#ifndef ZORVA_TEST_RANDOM_MIP_H
#define ZORVA_TEST_RANDOM_MIP_H

#include <random>

#include "mipProblem.h"

namespace testmip {

// Limits of the generators.
struct Shape {
    int maxIntCols = 5;
    int maxContCols = 2;       // at most 2: the exact LP of the enumeration works in one or two dimensions
    int maxRows = 4;
    long long maxPoints = 256; // most integer points enumerated
};

// Integer columns on small ranges (half of them binary) with integer costs in -5..5, continuous
// columns of every kind of bounds, rows of every sense with coefficients in -4..4 around a
// reference point; now and then a side the reference point violates, so some problems are
// infeasible, and free directions make some unbounded.
Problem randomMip(std::mt19937& rng, const Shape& shape = Shape());
// Problems of another kind: integer columns mostly on [-1, 2] beside one or two continuous columns
// whose bounds are fractional and often negative (or absent), costs and sides with up to three
// decimals, rows of every sense with coefficients of mixed signs (mostly +-1, now and then a
// half). Integer columns and rows with fractional sides meet here in every sign: the rounding of
// sides and bounds by the reductions must go the right way, and only where the data allow it.
Problem randomFractionalMip(std::mt19937& rng, const Shape& shape = Shape());
// Multi-knapsack problems whose searches go deep: n integer columns (mostly binary, now and then on
// [0, 2]) with costs 1 to 20, two or three rows sum w_j x_j <= c with weights 1 to 15 and a
// capacity near half the total weight, and a continuous column on [0, 2.5] in every row with a
// cost below 1, so that rounded points are feasible at many nodes without being optimal. Maximised
// and minimised (with the costs negated) in turn.
Problem randomKnapsackMip(std::mt19937& rng, int n);

// Limits of randomKindMip.
struct KindShape {
    int minRows = 2;
    int maxRows = 6;
    int minCols = 3;
    int maxCols = 14;
    long long maxBoxPoints = 4096; // most integer points in the box that the rows imply
};
// Problems with the columns and rows that users write: binaries, general integers with negative
// lower bounds, fixed columns (integer and continuous), integers with an infinite upper bound, an
// infinite lower bound or none, integers with bounds far wider than the rows allow, free
// continuous columns and continuous columns with negative bounds; rows L, G, E and ranged with
// coefficients of small integers and halves. Rows confine every integer column to a small range
// (a ranged or equality row stands in where the drawn rows do not), so that
// enumerateImpliedBox (mipBoxEnumerate.h) answers each problem exactly; at most MAX_BOX_LP_COLS
// continuous columns are not fixed. Most problems are feasible around a reference point; now and
// then a side that point violates makes one infeasible, and free directions make some unbounded.
Problem randomKindMip(std::mt19937& rng, const KindShape& shape = KindShape());

} // namespace testmip

#endif
