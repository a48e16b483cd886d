// The reduction validity harness: small random MIPs, a reduction run where the MIP preprocessing
// driver runs, and checks that the reduction keeps the optimum and that every record of the search
// is a feasible point of the problem as built.
//
// randomReductionMip makes a problem of the cut harness (cutHarness.h: binaries, a few general
// integers, up to three bounded continuous columns, mixed rows, now and then an SOS1 or SOS2 row)
// and now and then adds the rows the MIP reductions look for, a unit row over binaries (an equation
// = 1 or a packing row <= 1, over the binary members of an SOS row when there is one) and a
// knapsack row with integral data, and a norm cone ||x_J|| <= x_t + a over integer columns (its
// condition is checked at every integer point, so the enumeration stays exact). objectiveVariants gives the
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
// a CMIP sets them), reads the reduced problem as preprocessPlus leaves it (readProblem) and, when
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
};

testmip::Problem randomReductionMip(std::mt19937& rng, const Shape& shape = Shape());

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

} // namespace reductionharness

#endif
