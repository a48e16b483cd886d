// Small random mixed-integer programs and their exact answers by enumeration, for testing the
// branch-and-cut search against a result a person can verify.
//
// A problem has a few integer columns with small bounded ranges (binaries among them), at most two
// continuous columns (bounded, half-bounded or free) and a few rows (inequalities, equations and
// ranges) with small integer data. The answer enumerates every integer point and solves the
// remaining LP over the continuous columns exactly by walking the vertices of its region in one or
// two dimensions, so it does not depend on the solver under test.
#ifndef ZORVA_TEST_RANDOM_MIP_H
#define ZORVA_TEST_RANDOM_MIP_H

#include <random>
#include <string>
#include <vector>

class CMIP;

namespace testrand {

// An absent side or bound.
constexpr double kInf = 1e30;

struct Column {
    bool integer = false;
    double lo = 0.0; // -kInf: no lower bound (continuous columns only)
    double up = 0.0; // +kInf: no upper bound (continuous columns only)
    double cost = 0.0;
};

// lhs <= sum coef[j] x[j] <= rhs; coef is dense over the columns.
struct Row {
    double lhs = -kInf;
    double rhs = kInf;
    std::vector<double> coef;
};

struct Mip {
    bool maximize = false;
    std::vector<Column> cols;
    std::vector<Row> rows;
};

enum class Outcome { Infeasible, Unbounded, Optimal };

struct Answer {
    Outcome outcome = Outcome::Infeasible;
    double value = 0.0;     // optimal objective in the problem's sense
    std::vector<double> x;  // an optimal point
};

// Limits of the generator.
struct Shape {
    int maxIntCols = 5;
    int maxContCols = 2;       // at most 2: the exact LP below works in one or two dimensions
    int maxRows = 4;
    long long maxPoints = 256; // most integer points enumerated
};

Mip randomMip(std::mt19937& rng, const Shape& shape = Shape());
// Problems of another kind: integer columns mostly on [-1, 2] beside one or two continuous columns
// whose bounds are fractional and often negative (or absent), costs and sides with up to three
// decimals, rows of every sense with coefficients of mixed signs (mostly +-1, now and then a
// half). Integer columns and rows with fractional sides meet here in every sign: the rounding of
// sides and bounds by the reductions must go the right way, and only where the data allow it.
Mip randomFractionalMip(std::mt19937& rng, const Shape& shape = Shape());
// Multi-knapsack problems whose searches go deep: n integer columns (mostly binary, now and then on
// [0, 2]) with costs 1 to 20, two or three rows sum w_j x_j <= c with weights 1 to 15 and a
// capacity near half the total weight, and a continuous column on [0, 2.5] in every row with a
// cost below 1, so that rounded points are feasible at many nodes without being optimal. Maximised
// and minimised (with the costs negated) in turn.
Mip randomKnapsackMip(std::mt19937& rng, int n);
Answer enumerate(const Mip& p);

// Column handles are COL_HD + column index, row handles ROW_HD + row index.
constexpr int COL_HD = 100;
constexpr int ROW_HD = 200;
// Opens mip, adds every column, row and entry (infinite bounds and sides as the solver's own) and
// closes it; the caller sets preprocessing and messages first.
void build(const Mip& p, CMIP& mip);

// Empty when x (by column) satisfies every row, bound and integrality within tol, else the first
// violation found.
std::string violation(const Mip& p, const std::vector<double>& x, double tol);
double objective(const Mip& p, const std::vector<double>& x);
// The problem as text, for failure messages.
std::string describe(const Mip& p);

} // namespace testrand

#endif
