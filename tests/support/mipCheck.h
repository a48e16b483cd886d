// Checks of a point against a small MIP of the tests (mipProblem.h), outside the solver: every
// bound, integrality, row side, SOS and cone condition; its objective; and the problem as text for
// failure messages.
#ifndef ZORVA_TEST_MIP_CHECK_H
#define ZORVA_TEST_MIP_CHECK_H

#include <string>
#include <vector>

#include "mipProblem.h"

class CMIP;

namespace testmip {

// Whether x (by column) keeps the SOS condition of row r: a member counts as nonzero when its
// value exceeds tol in size. A row that is no SOS row always holds.
bool sosHolds(const Row& r, const std::vector<double>& x, double tol);

// Whether x (by column) keeps the norm cone c: ||x_col|| <= x_t + a + tol * max(1, |x_t + a|).
bool coneHolds(const Cone& c, const std::vector<double>& x, double tol);

// Empty when x (by column) satisfies every bound, integrality, row side, SOS and cone condition of
// p within tol, else a description of the first violation. Bounds and sides are compared with a
// tolerance of tol * max(1, |bound or side|), integrality with tol itself.
std::string violation(const Problem& p, const std::vector<double>& x, double tol);

// The objective at x in the problem's own sense, its constant included.
double objective(const Problem& p, const std::vector<double>& x);

// The record of a solved problem built with the handles COL_HD_BASE + j, by column into x (n
// columns); false when a column is missing or named twice, or a handle names none of them.
bool recordByColumn(CMIP& mip, int n, std::vector<double>& x);

// The first difference between a finished search of p (built with the handles COL_HD_BASE + j)
// and its known optimum value (empty: none): no optimal solution, a value more than valueTol times
// max(1, |value|) away, or a record that misses a column or breaks p within pointTol.
std::string optimumMismatch(CMIP& mip, const Problem& p, double value, double valueTol, double pointTol);

// What a test reads of a search of p on one thread: whether it ended optimal, the value, and
// the first violation of the record (empty when it holds within tol; a text when the record
// misses a column).
struct SearchOutcome {
    bool optimal = false;
    double value = 0.0;
    std::string violation;
};
// Builds p into a new CMIP (preprocessing on or off, no messages), closes it and searches with one
// thread for at most the given seconds.
SearchOutcome searchOnOneThread(const Problem& p, bool prep, double tol, long long seconds = 60);

// The problem as text, for failure messages.
std::string describe(const Problem& p);

} // namespace testmip

#endif
