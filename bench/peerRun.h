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

    bool optimal() const { return status == ST_OPTIMAL; }
};

// Where the timed part of a solve of this library starts: at building the problem (adding its
// columns, rows and entries) or at closeMatrix (the problem already built).
enum class TimeFrom { BUILD, CLOSE };

// Solves p with this library in the calling process (preprocessing on or off) and returns its
// result line. An optimum is checked against every row and bound of p; a point that misses one
// gets status "infeasible-point".
std::string solveLine(const testmps::Problem& p, bool prep, TimeFrom from);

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

// Shifted geometric mean exp(mean(log(t + shift))) - shift of the times ms.
double shiftedGeoMean(const std::vector<double>& ms, double shiftMs);

} // namespace benchrun

#endif
