// The exact answer of a small MIP of the tests (mipProblem.h) by complete enumeration, so that it
// does not depend on the solver under test.
//
// Every point of the integer columns (all with finite bounds) is visited; at each, the LP that is
// left over the continuous columns (at most two) is solved exactly by walking the vertices of its
// region in one or two dimensions. SOS rows and norm cones may only have integer members: their
// conditions are checked at each integer point. The answer is unbounded when some integer point is feasible and
// the recession cone of the continuous columns holds an improving direction.
#ifndef ZORVA_TEST_MIP_ENUMERATE_H
#define ZORVA_TEST_MIP_ENUMERATE_H

#include <vector>

#include "mipProblem.h"

namespace testmip {

// The most continuous columns that the exact LP of the enumeration handles.
constexpr int MAX_ENUMERATED_CONT_COLS = 2;

enum class Outcome { Infeasible, Unbounded, Optimal };

struct Answer {
    Outcome outcome = Outcome::Infeasible;
    double value = 0.0;    // optimal objective in the problem's sense, its constant included
    std::vector<double> x; // an optimal point
};

// Throws std::invalid_argument for a problem outside the reach of the enumeration (an integer
// column without finite bounds, more than MAX_ENUMERATED_CONT_COLS continuous columns, or an SOS
// row or a norm cone with a continuous member).
Answer enumerate(const Problem& p);

} // namespace testmip

#endif
