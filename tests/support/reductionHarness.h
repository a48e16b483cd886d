// The reduction validity harness: small random MIPs, a reduction run where the MIP preprocessing
// driver runs, and checks that the reduction keeps the optimum and that every record of the search
// is a feasible point of the problem as built.
//
// randomReductionMip makes a problem of the cut harness (cutHarness.h: binaries, a few general
// integers, up to three bounded continuous columns, mixed rows, now and then an SOS1 or SOS2 row)
// and now and then adds the rows the MIP reductions look for, a unit row over binaries (an equation
// = 1 or a packing row <= 1, over the binary members of an SOS row when there is one) and a
// knapsack row with integral data, and a norm cone ||x_J|| <= x_t + a over integer columns (its
// condition is checked at every integer point, so the enumeration stays exact); its SOS rows are
// given without sides half of the time. objectiveVariants gives the
// problem under several objectives: its own and random ones with either sense, some of them along
// one column, so that a point a reduction wrongly removes is likely the unique optimum of one.
//
// A Reduction is a name and a callable run on the CMIP inside its preprocessPlus, that is inside
// the handle scope of CLP::preprocess: the matrix is unscaled, values are internal (maximisation),
// m_piVarHd holds indices of the postsolve stack's handle table, a removed column has a negative
// handle until the next compression, and columns go only through deleteVariable after
// isVarDeletable. The LP reductions of CLP::preprocess and preprocessInit run as they always do;
// the callable replaces the MIP driver. A Reduction without a callable runs the whole driver
// (CMIP::preprocessPlus).
//
// checkReduction builds each variant into a ReductionMip, closes it (preprocessing on, the flags as
// a CMIP sets them, unless the Reduction asks for none), reads the reduced problem as preprocessPlus leaves it (readProblem) and, when
// the enumerator can take it, compares its optimum with the optimum of the problem as built (at a
// restart of the search: the better of it and the record must be that optimum); then
// searches with 1 and with 4 threads and checks every record the search makes (every row, bound,
// integrality, SOS and cone condition of the problem as built, mipCheck.h, and the value the search
// gives it) and the final state against the enumerated optimum. A fault is reported with the
// reduction, the objective, the thread count and the variant as a testmip::Problem literal.
#ifndef ZORVA_TEST_REDUCTION_HARNESS_H
#define ZORVA_TEST_REDUCTION_HARNESS_H

#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "cmip.h"
#include "cutHarness.h"
#include "mipProblem.h"

namespace reductionharness {

struct Shape {
    cutharness::Shape base;   // rows, columns and SOS rows as in the cut harness
    int conePercent = 40;     // problems that get a norm cone over integer columns
    int unitRowPercent = 40;  // problems that get a unit row over binaries (= 1 or <= 1)
    int knapsackPercent = 40; // problems that get an integral knapsack row over integer columns
    int sidelessSosPercent = 50; // SOS rows given without sides (the set alone states the condition)
};

testmip::Problem randomReductionMip(std::mt19937& rng, const Shape& shape = Shape());

// A small MIP with one continuous column y in a norm cone, whose linear rows lock it on one side
// only: 3-5 integer columns (binaries and general integers on [-2, 2] or [0, 3]), y with integral
// bounds, 1-3 rows over the integer columns, 1-2 variable-bound rows of y with one general integer
// (coefficient of y +-1, integral data, all of them stopping y in one direction), and a cone in
// which y is a member beside integer columns, or the bound column of integer members. The cost of
// y pulls it towards the side that only the cone guards, where y is seldom integral: a
// classification that left the cone out of y's locks would make it an implied integer.
testmip::Problem randomConeColumnMip(std::mt19937& rng);

// The exact optimum of a problem with integer columns of finite bounds and at most one continuous
// column (finite bounds), rows of any kind but SOS, and norm cones: every integer point of the box,
// and at each the interval of the continuous column that the rows, its bounds and the cones leave
// (a cone member y: |y| <= sqrt((x_t + a)^2 - the other members' squares); y the bound column:
// y >= ||x_J|| - a), at its end the cost prefers. std::invalid_argument for another problem.
// With coneTol > 0 each cone is relaxed as a solver's tolerance relaxes it,
// ||x_J|| <= x_t + a + coneTol * max(1, |x_t + a|) (for y the bound column, taken at y's upper
// bound): the result is then the best value that points within that tolerance reach. Near a point
// where a cone is tangent to a row, that tolerance moves y by about its square root.
cutharness::CutEnumerator::Optimum oneContinuousOptimum(const testmip::Problem& q, double coneTol = 0.0);

// p under count objectives: p itself first, then copies with a random sense and, in turn, random
// integral costs, random costs with two decimals, and the direction of one random column (a large
// cost on it, small random costs on the others).
std::vector<testmip::Problem> objectiveVariants(const testmip::Problem& p, std::mt19937& rng, int count);

// The optimum of q over the feasible points e enumerated; q has the columns and rows of e's problem
// and may differ from it in costs and sense.
cutharness::CutEnumerator::Optimum optimumOf(const cutharness::CutEnumerator& e, const testmip::Problem& q);

struct Reduction {
    std::string name;
    // Runs the reduction; false when it proves the problem infeasible. Empty: the whole driver.
    std::function<bool(CMIP&)> run;
    // False: the problem is solved without any preprocessing (run is then never called).
    bool preprocess = true;
};

// Compresses the matrix and classifies the rows again, as the driver does after a structural
// change. False when the compression finds the problem infeasible.
bool compressAndClassify(CMIP& mip);

// The index of the column that holds column c of the problem as built (handle COL_HD_BASE + c)
// while preprocessing runs, -1 when preprocessing removed it.
int heldColumn(const CMIP& mip, int c);

// The problem mip holds while preprocessing runs, as the solver sees it: the columns left (a
// negative handle marks a removed one), their bounds through loBoundOf/upBoundOf, the rows with a
// first entry and a side bit or an SOS bit, each side only when its presence bit is set, the norm
// cones mapped to the columns left. The result maximises sum (m_dObjMult c_j) x_j + m_dObjConst,
// which is the internal (maximisation) objective of the problem as built.
struct ReadProblem {
    bool read = false;     // the problem is in p
    testmip::Problem p;
    std::string unread;    // why the enumerator cannot take it (read false)
    std::string broken;    // an inconsistency of the held problem itself (a fault)
};
ReadProblem readProblem(const CMIP& mip);

// C++ source that builds p as a testmip::Problem named p, for reproducing a fault.
std::string literal(const testmip::Problem& p);

// Checks of the records a search makes, shared by the search threads.
class RecordLog {
public:
    RecordLog(const testmip::Problem& p, double tol) : m_rProblem(p), m_dTol(tol) {}
    // A record of n values by handle, with its value obj in the problem's sense and units.
    void check(double obj, int n, const double* x, const int* hd);
    std::vector<std::string> faults() const;
    int checked() const;
    // The best value among the records checked, in the problem's sense; false when there is none.
    bool best(double& value) const;

private:
    const testmip::Problem& m_rProblem;
    double m_dTol;
    mutable std::mutex m_guard;
    std::vector<std::string> m_vFaults;
    int m_iChecked = 0;
    bool m_bHasBest = false;
    double m_dBest = 0.0;
};

// A CMIP whose preprocessPlus runs one reduction and then reads the problem it leaves, and whose
// records pass the record log. Restarts of the search run the reduction again and the problem is
// read after each run, together with the best record so far (the restart may drop every point
// that does not beat it). Search threads work on clones that share the reduction and the log.
class ReductionMip : public CMIP {
public:
    ReductionMip(const Reduction& r, RecordLog& log);
    ReductionMip(const ReductionMip& src, int k);
    CMIP* clone(const CMIP* src, int k) override;
    bool preprocessPlus() override;
    void changeRecord(double obj, int n, const double* x, const int* hd) override;

    int plusRuns = 0;            // runs of preprocessPlus
    bool provedInfeasible = false; // the first run returned false
    ReadProblem reduced;         // read after the first run, when it returned true
    // Read after each restart's run that returned true, with the best record (problem's sense)
    // at that moment; hasRecord is false when there was none.
    struct AtRestart {
        ReadProblem reduced;
        bool hasRecord = false;
        double record = 0.0;
    };
    std::vector<AtRestart> restarts;

private:
    const Reduction& m_rReduction;
    RecordLog& m_rLog;
};

// Counts over the runs of checkReduction.
struct Totals {
    int runs = 0;         // searches
    int reducedRead = 0;  // reduced problems enumerated
    int reducedUnread = 0;
    int restartsRead = 0; // reduced problems of restarts enumerated
    int records = 0;      // records checked
};

// Thread counts every variant is searched with.
constexpr int THREAD_COUNTS[] = {1, 4};

// Checks r on every variant (variants[0] is the problem e enumerated; the others differ only in
// costs and sense). Returns the faults of the first variant and thread count that has any, as one
// text, empty when there is none.
std::string checkReduction(const std::vector<testmip::Problem>& variants, const cutharness::CutEnumerator& e,
                           const Reduction& r, Totals& totals);
// The same against optima known otherwise: optima[v] is the optimum of variants[v]; reach[v], when
// given, the best value that points within the solver's tolerances reach (a search may end between
// the two).
std::string checkReduction(const std::vector<testmip::Problem>& variants,
                           const std::vector<cutharness::CutEnumerator::Optimum>& optima, const Reduction& r,
                           Totals& totals, const std::vector<double>& reach = {});

} // namespace reductionharness

#endif
