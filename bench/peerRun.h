// Runs shared by the LP benchmarks: a solve of this library in a child process under a time limit,
// a run of Debian's `clp` on an MPS file with its figures read from its output, and the shifted
// geometric mean of a set of times.
//
// Times are wall-clock milliseconds. A child solve reports one line "status ms iterations objective"
// through a pipe, so a crash or a hang of one problem becomes its status and a benchmark goes on.
// For clp the time is the wall time of its run less the import time it reports and less the
// start-up time of the program (the fastest of a few runs of `clp -quit`), which leaves the solve.
#ifndef ZORVA_BENCH_PEER_RUN_H
#define ZORVA_BENCH_PEER_RUN_H

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "mpsData.h"

namespace benchrun {

// Relative difference of two objectives that still counts as agreement.
constexpr double OBJ_TOL = 1e-6;
// Relative row and bound violation allowed in a solution of this library.
constexpr double FEAS_TOL = 1e-6;

// Status texts shared by both solvers (a benchmark may print others of its own).
extern const char* const ST_OPTIMAL;     // solved, and for this library the point checked
extern const char* const ST_TIMEOUT;     // killed at the time limit
extern const char* const ST_INFEASIBLE;  // claims the problem infeasible
extern const char* const ST_UNBOUNDED;   // claims the problem unbounded

double nowMs();

struct Result {
    std::string status = "not run";
    double ms = 0.0;
    long long its = -1;
    double obj = NAN;
    int warmSolves = 0; // repeats behind a warm figure (0: a single solve in a fresh process)

    bool optimal() const { return status == ST_OPTIMAL; }
};

// Where the timed part of a solve of this library starts: at building the problem (adding its
// columns, rows and entries) or at closeMatrix (the problem already built).
enum class TimeFrom { BUILD, CLOSE };

// Solves p with this library in the calling process (preprocessing on or off) and returns its
// result line. An optimum is checked against every row and bound of p; a point that misses one
// gets status "infeasible-point".
std::string solveLine(const testmps::Problem& p, bool prep, TimeFrom from);

// Warm timing. A single solve in a fresh process pays for the process as well as for the solve
// (first touches of memory, symbol binding), and clp's figure is its run less an estimate of its
// start-up, whose scatter is as large as a small problem's solve; both blur the problems of a few
// milliseconds, which the shifted mean weighs as much as the large ones. A warm figure therefore
// solves the problem once untimed and then again `solves` times in the same process, each from
// scratch (a new problem object, built, preprocessed, scaled and solved; for clp a run that goes
// back to the slack basis before each further solve), and takes the mean of the repeats; for clp
// the difference between a run with the repeats and a run without them (each less the import time
// it reports, which scatters with the file system), over their number. The
// number of repeats follows each solver's first solve (for clp the time it reports itself), so that
// the repeats take about WARM_BUDGET_MS: the scatter of a difference of two short runs (a few ms) is
// then a few percent of it. A problem that needs a single repeat takes clp's reported time of it:
// two long runs differ by the drift of the machine's speed, not by a few ms.
constexpr double WARM_BUDGET_MS = 200.0;
constexpr int MAX_WARM_SOLVES = 50;
int warmSolvesFor(double firstMs);

// As solveLine, warm: the line carries the mean time of the repeats and, as a fifth field, their
// number (chosen by warmSolvesFor from the first solve).
std::string solveLineWarm(const testmps::Problem& p, bool prep, TimeFrom from);

// Runs solve() in a child process (it returns a result line) and kills it after timeoutSec seconds.
Result runChild(const std::function<std::string()>& solve, int timeoutSec);

// Whether the `clp` command is on the path.
bool peerInstalled();
// Start-up and exit time of clp: the fastest of a few runs that solve nothing.
double peerStartupMs();
// How the time of a clp run is taken: from its wall time (less its import and start-up times), or
// from the solve time clp reports itself on its last line when asked to use the wall clock
// (`-timeMode elapsed`, in milliseconds). The second is free of the jitter of the program's
// start-up, which dominates small problems on a loaded machine.
enum class PeerClock { WALL, OWN };

// Runs `clp FILE -dualsimplex` (killed after timeoutSec seconds) and reads its status, iterations
// and objective from its output.
Result runPeer(const std::string& path, double startupMs, int timeoutSec, PeerClock clock = PeerClock::WALL);

// Warm figure of clp (see WARM_BUDGET_MS): status, iterations and objective of the single-solve
// run; a repeat that does not end optimal makes the status "warm-repeat-failed". A problem whose
// first solve takes WARM_BUDGET_MS or more (one repeat) takes the solve time clp reports for the
// repeat instead of the difference of the two runs (see runPeerWarm).
Result runPeerWarm(const std::string& path, int timeoutSec);

// Shifted geometric mean exp(mean(log(t + shift))) - shift of the times ms.
double shiftedGeoMean(const std::vector<double>& ms, double shiftMs);

// How an LP benchmark times the two solvers, from its options: --cold (each solver solves once in a
// fresh process; by default both are timed warm, see WARM_BUDGET_MS), --clp-own-time (cold clp
// figures from the solve time clp reports itself) and --repeat N (each problem measured N times by
// each solver, the two taking turns so that both meet the same state of the machine, and each
// solver's median kept).
struct Timing {
    bool warm = true;
    PeerClock clock = PeerClock::WALL;
    int repeat = 1;
    double startupMs = 0.0; // clp's start-up, taken off its cold wall-clock figures

    // Takes the timing option at argv[a] (and its argument); false when argv[a] is none.
    bool option(int argc, char** argv, int& a);
    // Measures clp's start-up when cold figures need it (peer: clp will be run).
    void prepare(bool peer);
    // Prints how the figures were taken, one line each.
    void describe(bool peer) const;
};

// Measures one problem: ourLine(warm) runs in a child process (it returns a result line, see
// solveLine and solveLineWarm) and, with peer, clp solves the file at path; `repeat` times each in
// turns. r and c receive the median runs (c untouched without peer).
void measure(const Timing& timing, const std::function<std::string(bool warm)>& ourLine, const std::string& path,
             bool peer, int timeoutSec, Result& r, Result& c);

// One figure from repeated runs of the same solve: the first run that did not end optimal (a
// failure is never hidden by a lucky repetition), else the first run with the median time (the
// lower middle of an even count). Timings on a shared machine scatter by a fifth and more between
// runs; the median of a few is a figure that a second benchmark run repeats.
Result medianRun(const std::vector<Result>& runs);

} // namespace benchrun

#endif
