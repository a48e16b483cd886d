// Optimality check of an LP answer in user units, independent of the solver's internals: a primal
// point and a dual solution (row duals and reduced costs) are checked against the problem as the
// caller built it. Together they prove optimality: primal feasibility, dual feasibility, and equal
// primal and dual objectives (which makes every complementarity product vanish).
//
// Conventions of the duals, as the solver's getters return them: they belong to the problem in
// maximisation form (a minimisation objective negated), so d_j = c_j - sum_i a_ij y_i with c the
// maximised costs. At an optimum a row dual y_i > 0 needs the row at its right side, y_i < 0 at its
// left side; a reduced cost d_j > 0 needs the column at its upper bound, d_j < 0 at its lower bound.
//
// Tolerances (all relative):
//   primal:  a row or bound may be missed by primalTol * max(1, |side or bound|);
//   dual:    a dual of the wrong sign (or pointing to an absent side or bound) may have magnitude
//            dualTol * max(1, largest |cost|); a reported reduced cost may differ from
//            c_j - sum_i a_ij y_i by dualTol * max(1, |c_j|, sum_i |a_ij y_i|);
//   gap:     each complementarity product |y_i| * (distance of the row to the side its dual picks)
//            and |d_j| * (distance of x_j to its bound), and the difference of the primal and dual
//            objectives, may reach gapTol * max(1, |objective|) beyond what the primal tolerance
//            allows: |dual| * primalTol * max(1, |side|) per line (a line may miss its side by
//            that much, so its product may be that large).
// A point and duals from two different solves of the same problem may be combined: any primal
// optimum together with any dual optimum satisfies all of these conditions.
#ifndef ZORVA_TEST_KKT_CHECK_H
#define ZORVA_TEST_KKT_CHECK_H

#include <string>
#include <vector>

#include "mpsData.h"

class CLP;

namespace kkt {

struct Tolerances {
    double primal = 1e-6;
    double dual = 1e-6;
    double gap = 1e-6;
};

// What a solved CLP reports through its public getters, mapped to the rows and columns of the
// problem by handle (handles are row and column indices). Rows and columns for which the getters
// return nothing (removed by preprocessing) have no dual: their flag in hasY / hasD is clear.
struct Answer {
    double obj = 0.0;                     // getObjVal, in the problem's own sense
    std::vector<double> x;                // by column; every column must have a value
    std::vector<double> y, d;             // by row and by column, maximisation sense
    std::vector<char> hasY, hasD;
    bool complete() const;                // every row and every column has its dual
    std::string error;                    // set when the solution could not be read
};

Answer readAnswer(CLP& lp, const testmps::Problem& p);

struct Result {
    bool ok = true;
    double primalViolation = 0.0; // largest relative row or bound violation
    double dualViolation = 0.0;   // largest relative wrong-sign dual or reduced-cost mismatch
    double complementarity = 0.0; // largest relative complementarity product
    double gap = 0.0;             // relative difference of the primal and dual objectives
    double primalObj = 0.0;       // cost.x + constant in the problem's own sense
    double dualObj = 0.0;         // in the problem's own sense
    std::string why;              // the first condition that failed
};

// Checks the point x (and its reported objective obj, which must equal cost.x + constant) with the
// duals y (by row) and d (by column; empty: computed from y). Every row and column needs a value.
Result check(const testmps::Problem& p, const std::vector<double>& x, double obj, const std::vector<double>& y,
             const std::vector<double>& d, const Tolerances& tol = Tolerances());

// The point of a with the duals of b (a and b may be the same answer). b's duals must be complete.
Result check(const testmps::Problem& p, const Answer& a, const Answer& b, const Tolerances& tol = Tolerances());

} // namespace kkt

#endif
