// A small free-format MPS reader for tests and benchmarks, and a checker that verifies a
// column vector against every row and bound of the problem as it was read.
// The reader keeps the problem as plain data; mpsBuild.h turns it into a CLP.
#ifndef ZORVA_TEST_MPS_DATA_H
#define ZORVA_TEST_MPS_DATA_H

#include <limits>
#include <map>
#include <string>
#include <vector>

namespace testmps {

constexpr double kInf = std::numeric_limits<double>::infinity();

// One LP as read from a file: minimise (or maximise) cost·x + objConst subject to
// rowLo <= A x <= rowUp and colLo <= x <= colUp. Absent sides and bounds are ±kInf.
struct Problem {
    std::string name;
    bool maximize = false;
    std::string objName;
    double objConst = 0.0;
    std::vector<std::string> rowNames;
    std::vector<double> rowLo, rowUp;
    std::vector<std::string> colNames;
    std::vector<double> cost, colLo, colUp;
    std::vector<char> colInt;          // 1 for BV, LI and UI columns
    // Column-wise entries: column j owns colStart[j] .. colStart[j+1]-1.
    std::vector<int> colStart, entryRow;
    std::vector<double> entryVal;

    int rows() const { return static_cast<int>(rowNames.size()); }
    int cols() const { return static_cast<int>(colNames.size()); }
    int entries() const { return static_cast<int>(entryVal.size()); }
};

// Reads a free-format MPS file (".gz" files are read through gzip). Returns false and sets err on a
// malformed file or a file that cannot be read.
bool readFile(const std::string& path, Problem& p, std::string& err);
// Reads MPS text held in memory.
bool readText(const std::string& text, Problem& p, std::string& err);

// Result of checking a point against a problem.
struct Check {
    bool ok = true;
    double maxRowViolation = 0.0;   // largest violation relative to max(1, |side|)
    double maxBoundViolation = 0.0; // the same for column bounds
    double objective = 0.0;         // cost·x + objConst in the problem's own sense
    std::string worst;              // description of the worst violation
};

// Checks x (x[j] is the value of column j of p) against every row and bound with tolerance tol.
Check checkPoint(const Problem& p, const std::vector<double>& x, double tol);

// Maps values returned with column handles to the column order of p; handles are column indices.
// Returns false when a handle is out of range, a column is missing or appears twice.
bool valuesByHandle(const Problem& p, int count, const double* val, const int* hd, std::vector<double>& x,
                    std::string& err);

// Result of checking an infeasibility certificate: row multipliers y and bound multipliers z with
// sum_i y_i a_i + z = 0; each multiplier picks the side its sign calls for (positive: upper side,
// negative: lower side), and the weighted sides must add up to a negative total.
struct Farkas {
    bool ok = false;
    double residual = 0.0; // largest |sum_i y_i a_ij + z_j|
    double total = 0.0;    // sum of the multipliers times the chosen sides and bounds
    std::string why;
};
Farkas checkInfeasibility(const Problem& p, const std::vector<double>& y, const std::vector<double>& z, double tol);

// Checks that ray r (by column) is a direction of unbounded improvement: every row and bound with
// a finite side stays satisfied along r, and the objective improves in the problem's sense.
bool checkRay(const Problem& p, const std::vector<double>& r, double tol, std::string& why);

// Relative error |a - b| / max(1, |b|).
double relError(double a, double b);

// The known optima of data/miplib3 (its optimal.tsv) by problem name; empty when the table cannot
// be read.
std::map<std::string, double> knownMiplibOptima();

} // namespace testmps

#endif
