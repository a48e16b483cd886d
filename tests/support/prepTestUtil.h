// Test support for the LP reductions: small problems written densely, a tiny dense reference LP
// solver (two-phase tableau simplex with Bland's rule), building a CLP from a dense problem,
// reading back the reduced problem, and extending a reduced solution through the postsolve stack.
#ifndef ZORVA_TEST_PREP_UTIL_H
#define ZORVA_TEST_PREP_UTIL_H

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lp.h"

namespace preptest {

constexpr double kNone = 1e30; // an absent bound or side in a dense problem

// max (or min) cost.x  s.t.  lhs <= A x <= rhs,  lo <= x <= up; |value| >= kNone means absent.
struct DenseLp {
    int n = 0, m = 0;
    bool maximize = true;
    std::vector<double> cost, lo, up, lhs, rhs;
    std::vector<std::vector<double>> a; // m rows of n coefficients
    std::vector<bool> integer;          // optional, n flags
    double objConst = 0.0;

    int addCol(double c, double l, double u, bool isInt = false);
    int addRow(const std::vector<double>& coefs, double l, double u);
    // Internal form: maximisation with costs negated for a minimisation problem.
    DenseLp internal() const;
};

// A dense LP from whole rows: lhs <= rows x <= rhs, lo <= x <= up.
DenseLp denseLp(bool maximize, std::vector<double> cost, std::vector<double> lo, std::vector<double> up,
                std::vector<std::vector<double>> rows, std::vector<double> lhs, std::vector<double> rhs);

enum class Status { Optimal, Infeasible, Unbounded };
const char* statusName(Status s);

struct DenseResult {
    Status status = Status::Infeasible;
    double obj = 0.0;          // in the problem's own sense, objConst included
    std::vector<double> x;
};

// Exact enough for small problems with small integer data.
DenseResult solveDense(const DenseLp& p);

// A CLP whose virtual tests and messages tests can steer: columns and rows named by handle.
class TestLP : public CLP {
public:
    std::set<int> keepColHd, keepRowHd;
    std::vector<std::string> messages;
    bool isVarDeletable(int j) const override;
    bool isCtrModifyable(int i) const override;
    void infoMessage(const char* text, int kind) override;
};

// Column j and row i get handle j and i; the object is silent unless talk is set.
std::unique_ptr<TestLP> buildLp(const DenseLp& p, bool talk = false);
// Builds p, then closes and solves it with the given method and preprocessing switch. An exception
// leaves its text in error and gives back the object as it was left.
std::unique_ptr<TestLP> solveEndToEnd(const DenseLp& p, int method, bool preprocessing, std::string& error);

// The current (reduced) problem of lp in internal form (maximisation, objective constant).
DenseLp readReduced(const CLP& lp);

// Values of the original columns (by handle) from values of the current columns.
std::vector<double> extendSolution(const CLP& lp, const std::vector<double>& xReduced);

// Largest violation of rows and bounds of p by x (absolute, scaled by 1 + |side|).
double maxViolation(const DenseLp& p, const std::vector<double>& x);
double objective(const DenseLp& p, const std::vector<double>& x);

// Preprocesses a copy of p and compares with the reference solution of p: status, objective,
// and feasibility and objective of the extended solution. Returns an empty string when all
// agree, else a description of the first disagreement.
std::string checkPreprocessing(const DenseLp& p);

} // namespace preptest

#endif
