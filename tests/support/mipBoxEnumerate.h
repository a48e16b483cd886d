// The exact answer of a small MIP of the tests (mipProblem.h) whose integer columns may lack bounds
// of their own, as long as its rows confine them: a user writes such columns (MPS types PL, MI and
// FR on integer columns, or bounds far wider than the rows allow).
//
// The box of the search is found by propagating the rows over the bounds until nothing changes
// (implied bounds). Every feasible point lies in that box, so an optimum does too. The integer
// columns are then enumerated depth first over the box, each partial point propagated again to
// drop the values that no row allows; at each full integer point the LP left over the continuous
// columns that are not fixed (at most MAX_BOX_LP_COLS of them) is solved exactly by visiting the
// vertices of its region. The answer is unbounded when some integer point is feasible and the
// recession cone of the continuous columns holds an improving direction.
//
// Nothing here depends on the solver under test: its data are read from the Problem alone.
#ifndef ZORVA_TEST_MIP_BOX_ENUMERATE_H
#define ZORVA_TEST_MIP_BOX_ENUMERATE_H

#include <vector>

#include "mipEnumerate.h"
#include "mipProblem.h"

namespace testmip {

// The most continuous columns that are not fixed which the exact LP of the box enumeration handles.
constexpr int MAX_BOX_LP_COLS = 3;

// The bounds that the rows of p imply for every column, starting from the declared ones (absent
// sides as -+CLP::VAR_INF) and propagating every row until no bound moves by more than a small
// step. Integer bounds are rounded inward; every rounding and division is taken loosely, so that
// no feasible point is ever cut off. False when some row cannot be met within the bounds: p is
// infeasible then.
bool impliedBounds(const Problem& p, std::vector<double>& lo, std::vector<double>& up);

// Integer points of the implied box of p (the product of the ranges of its integer columns), or -1
// when some integer column has no finite implied bound on a side, or the product exceeds limit.
// Zero when the propagation proves p infeasible.
long long impliedBoxPoints(const Problem& p, long long limit);

// Throws std::invalid_argument for a problem outside the reach of the enumeration: an integer
// column without finite implied bounds, more than MAX_BOX_LP_COLS continuous columns that are not
// fixed, an SOS row or a norm cone.
Answer enumerateImpliedBox(const Problem& p);

} // namespace testmip

#endif
