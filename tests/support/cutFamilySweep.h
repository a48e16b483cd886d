// Searches with a chosen set of built-in cut types alone, held against enumeration.
//
// A family's validity test solves random MIPs of the cut harness (cutHarness.h) with only its own
// cut types switched on: with preprocessing off, where every cut it adds is held by a CutObserver
// against the exact feasible set of the classified model, and with preprocessing on, where only
// the optimum and the record are compared with enumeration; each with 1 and 4 threads, the cuts
// kept in the pool at once for half of the problems. The first disagreement ends the sweep and is
// returned as a text naming the problem, the run and the fault, with the problem written out.
#ifndef ZORVA_TEST_CUT_FAMILY_SWEEP_H
#define ZORVA_TEST_CUT_FAMILY_SWEEP_H

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cmip.h"
#include "cutHarness.h"
#include "mipProblem.h"

namespace cutsweep {

// Seeds of a sweep spread over the generator's state this much apart.
constexpr unsigned int SEED_SPREAD = 2654435761u;
// A search of a harness problem ends far within this time; the limit only stops a runaway.
constexpr long long SEARCH_SECONDS = 1000;
// Tolerances of the comparison with enumeration: the optimum relative to max(1, |value|), and the
// record against rows, bounds and integrality.
constexpr double VALUE_TOL = 1e-6;
constexpr double POINT_TOL = 1e-6;

// The random generator of problem seed of a sweep.
inline std::mt19937 seededRng(int seed) { return std::mt19937(static_cast<unsigned int>(seed) * SEED_SPREAD); }

// Switches every built-in cut type off except those in keep, which keep their defaults.
void keepOnlyCutTypes(CMIP& mip, const std::vector<int>& keep);

// Whether some row of mip has a left side above its right side.
bool sidesCross(const CMIP& mip);

// The problem as the classification of mip leaves it: continuous columns that it made implied
// integers (their rounding toward the objective keeps every row) are integer columns with their
// bounds rounded inward. Cuts may use that integrality, so they are held against this problem's
// points; its optimum is the original one.
testmip::Problem classifiedModel(const testmip::Problem& p, const CMIP& mip);

// How one search is run.
struct Run {
    int threads = 1;
    bool prep = false;    // preprocessing on
    bool pool = false;    // the kept types put their cuts into the pool at once
    bool observe = false; // hold every cut against the points (preprocessing must be off)
};

// What one search gave.
struct Solved {
    bool solution = false, infeasible = false, optimal = false;
    double value = 0.0;
    std::vector<double> x; // the record by column; empty when it does not name every column once
    int cuts = 0;          // rows the kept types made
    std::vector<std::string> failures; // cuts the observer found invalid
    int checked = 0, checkedLocal = 0; // cuts the observer held against the points (local ones)
};

// Solves p with only the cut types of keep switched on. Without preprocessing the rows are
// classified before the matrix is closed, so that they have their kinds; sides that the
// classification rounds across each other prove the problem infeasible, which only preprocessing
// would go on to act on, and the search is not run. A CException of the solver is passed on.
Solved solveWithTypes(const testmip::Problem& p, const std::vector<int>& keep, const Run& run);

// The first way in which s differs from the enumerated optimum o (value, optimality, record),
// empty when it does not.
std::string mismatch(const testmip::Problem& p, const cutharness::CutEnumerator::Optimum& o, const Solved& s);

// What a sweep saw.
struct SweepFigures {
    std::string failure; // empty when every problem passed
    int cuts = 0, checked = 0, checkedLocal = 0, feasible = 0;
};

// Problems first .. first + count - 1, each made by problemOf(seed), solved with only the types of
// keep as the head comment says.
SweepFigures sweep(const std::vector<int>& keep, int first, int count,
                   const std::function<testmip::Problem(int)>& problemOf);

// The problem shapes of the family sweeps; problem k of a shape is made from seed k alone.
enum class SweepShape {
    Harness,        // the harness's own shape
    BinaryRich,     // the harness's shape for even k, one rich in binaries for odd k
    MixedRows,      // the harness's shape for even k, one with mixed rows (cutharness::mixedRowShape) for odd k
    PackingCliques, // BinaryRich with the pure packing rows of a clique and a few more (see sweepProblem)
    MoreContinuous, // the harness's shape for even k, more binaries and continuous columns for odd k
    GraphOrFewContinuous, // odd-cycle graph problems for even k, at most one continuous column for odd k
    ParityRich,     // MIPs rich in parity rows, the harness's shape for every third k
    AllShapes,      // the harness's shape, BinaryRich's and MixedRows' odd shape by k modulo 3
};

// Problem seed of the sweep of the given shape.
testmip::Problem sweepProblem(SweepShape shape, int seed);

// A MIPLIB3 problem of the project's data solved with only the cut types of keep on, on the given
// threads: its known optimum proven, the record checked against every row, bound and integrality
// of the file. failure names the first disagreement (empty when none); cuts counts the rows the
// kept types made.
struct MiplibOutcome {
    std::string failure;
    int cuts = 0;
};
MiplibOutcome solveMiplibWithTypes(const std::string& name, const std::vector<int>& keep, int threads);

} // namespace cutsweep

#endif
