// The grid of the objective and the least improvement over a record.
//
// When every nonzero cost lies on an integer column and is a whole multiple of a step s, the
// objective sum c_j x_j takes only values on the multiples of s (the objective constant is kept
// apart, in m_dObjConst). The search then asks of a node that it promise the record value r plus
// m_dObjDelta, a step less a small margin: the next grid value above r. That holds only for an r
// on the grid. A record found before a restart of the root need not lie on the grid of the problem
// the restart leaves (its point used a continuous column that the restart removed, or took a value
// of a column that the restart fixed elsewhere), and a bound that a caller gives need not either.
// For such a record the next grid value lies closer than a step, and m_dObjDelta must shrink to
// the distance to it, less a margin.
//
// The shrunk value is again a step less its margin, of a finer grid (the step divided into whole
// parts) on which the objective lies as well, so that everything that reads m_dObjDelta as a step
// (the state file's check of the costs among them) still finds one.
#ifndef ZORVA_OBJECTIVE_GRID_H
#define ZORVA_OBJECTIVE_GRID_H

class CMIP;

namespace zorva {
namespace objgrid {

// The step of the grid on which the objective of m takes its values, in the units of its costs as
// they are stored now (after the objective's scale exponent, when the matrix is scaled); 0 when the
// objective takes values off every grid (a cost on a continuous column, or a cost that no small
// multiplier makes integral) or has no nonzero cost.
double objectiveStep(const CMIP& m);

// The least improvement over the record value r that the search may ask for, when every value the
// objective takes is a whole multiple of step (no grid: step 0): delta, the improvement asked for
// so far, when r lies within noise of a grid value (or there is no grid); otherwise the step less
// its margin (marginShare of the step), divided into the fewest whole parts that keep it below the
// distance from r to the next grid value above it, less the smaller of the margin and half that
// distance. Never more than delta.
double improvementOver(double r, double step, double delta, double noise, double marginShare);

// improvementOver for m's objective and its m_dObjDelta, with r in m's internal units (scaled when
// the matrix is, maximisation sense, without the objective constant). The noise within which r
// counts as a grid value is the least improvement a new object asks for (the row tolerance, in
// the caller's units), or a billionth of |r| when that is larger.
double recordImprovement(const CMIP& m, double r);

} // namespace objgrid
} // namespace zorva

#endif
