// Scale benchmark: dense transportation problems of growing size, solved by this library and by
// Debian's `clp` in the same run, to show how the solve time grows with the size for both.
//
// A problem of size n has n supply rows (sum_j x_ij <= s_i), n demand rows (sum_i x_ij >= d_j) and
// n^2 columns x_ij >= 0 with integer costs 1..100; supplies and demands are integers with equal
// totals, so every row is tight at an optimum. Everything comes from a fixed seed, so each size is
// the same problem in every run. The default sizes are about 10^3, 4·10^3, 10^4, 4·10^4, 1.6·10^5,
// 4.9·10^5 and 10^6 columns (n = 32, 63, 100, 200, 400, 700, 1000).
//
// usage: bench_scale [--max-cols N] [--sizes a,b,c] [--no-peer] [--cold] [--clp-own-time] [--noprep]
//                    [--timeout SECONDS] [--repeat N]
//   --sizes takes column counts; each is rounded to the nearest square n^2.
//   --repeat N solves each size N times with each solver, the two taking turns, and keeps each
//   solver's median: single solves on a shared machine scatter by up to a half, which moves the
//   fitted exponents by more than the difference between the solvers.
//
// For this library the problem is built in the process and the time runs from closeMatrix to the
// end of optimize (preprocessing and scaling included); the solves run in a child process under the
// time limit and each point is checked against every row and bound. For clp the problem is written
// as an MPS file into a temporary directory. Both solvers are timed as bench_netlib times them
// (benchrun::Timing): warm by default, so that neither figure holds the work of a process around the
// solve. A clp run ends by freeing its model, which for the largest sizes takes most of a second
// that its wall time would count as solve time; the warm figure of clp leaves it out (the solve
// time clp reports for a repeat, or the difference of two runs that both free the model once). With
// --cold each solver solves once in a fresh process, clp timed by its wall time less the import
// time it reports and less its start-up time (with --clp-own-time the solve time it reports).
// Both objectives must agree. Per size it prints the columns, rows, both times and iteration
// counts, the ratio of the times and, for both solvers, the growth exponent log(t2/t1)/log(c2/c1)
// from the previous size (c the columns); then for each solver the exponent of a least-squares fit
// of log t on log c, over the sizes where both solvers' times are long enough to count.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "childProcess.h"
#include "mpsData.h"
#include "peerRun.h"
#include "transportLp.h"

namespace {

using benchrun::Result;

constexpr int DEFAULT_TIMEOUT_SEC = 600;  // generous: the largest size may take minutes
// Times below this are left out of the fitted exponent: at that size the clock, the process
// start-up and the preprocessing of a tiny problem weigh more than the growth being measured.
constexpr double FIT_MIN_MS = 10.0;
const std::vector<long> DEFAULT_SIZES = {1000, 4000, 10000, 40000, 160000, 490000, 1000000};

// Writes p in fixed-format MPS (names of at most 8 characters, integer data). Returns false when
// the file cannot be written.
bool writeMps(const testmps::Problem& p, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "NAME          %s\nROWS\n N  %s\n", p.name.c_str(), p.objName.c_str());
    for (int i = 0; i < p.rows(); ++i)
        std::fprintf(f, " %c  %s\n", std::isfinite(p.rowUp[i]) ? 'L' : 'G', p.rowNames[i].c_str());
    std::fprintf(f, "COLUMNS\n");
    for (int j = 0; j < p.cols(); ++j) {
        std::fprintf(f, "    %-8s  %-8s  %12.12g\n", p.colNames[j].c_str(), p.objName.c_str(), p.cost[j]);
        for (int k = p.colStart[j]; k < p.colStart[j + 1]; k += 2) {
            std::fprintf(f, "    %-8s  %-8s  %12.12g", p.colNames[j].c_str(), p.rowNames[p.entryRow[k]].c_str(),
                         p.entryVal[k]);
            if (k + 1 < p.colStart[j + 1])
                std::fprintf(f, "   %-8s  %12.12g", p.rowNames[p.entryRow[k + 1]].c_str(), p.entryVal[k + 1]);
            std::fprintf(f, "\n");
        }
    }
    std::fprintf(f, "RHS\n");
    for (int i = 0; i < p.rows(); ++i)
        std::fprintf(f, "    %-8s  %-8s  %12.12g\n", "RHS", p.rowNames[i].c_str(),
                     std::isfinite(p.rowUp[i]) ? p.rowUp[i] : p.rowLo[i]);
    std::fprintf(f, "ENDATA\n");
    return std::fclose(f) == 0;
}

// Growth exponent between two sizes, or NAN when a time is missing.
double exponent(double t1, double t2, double c1, double c2) {
    if (!(t1 > 0) || !(t2 > 0)) return NAN;
    return std::log(t2 / t1) / std::log(c2 / c1);
}

// Slope of the least-squares line through (log c, log t) over the sizes whose time is at least
// FIT_MIN_MS, and whose time in other is too when other is given: two solvers' exponents are
// only comparable over the same sizes.
double fittedExponent(const std::vector<double>& cols, const std::vector<double>& ms, int& used,
                      const std::vector<double>* other = nullptr) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    used = 0;
    for (size_t k = 0; k < ms.size(); ++k) {
        if (!(ms[k] >= FIT_MIN_MS) || (other != nullptr && !((*other)[k] >= FIT_MIN_MS))) continue;
        const double x = std::log(cols[k]), y = std::log(ms[k]);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        ++used;
    }
    if (used < 2) return NAN;
    return (used * sxy - sx * sy) / (used * sxx - sx * sx);
}

std::vector<long> parseSizes(const std::string& s) {
    std::vector<long> out;
    std::istringstream in(s);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty()) out.push_back(std::atol(item.c_str()));
    return out;
}

// A time for the exponents: only the times of correct answers count.
double timed(const Result& r) { return r.optimal() ? r.ms : NAN; }

} // namespace

int main(int argc, char** argv) {
    bool prep = true, peer = true, peerWanted = true;
    benchrun::Timing timing;
    int timeoutSec = DEFAULT_TIMEOUT_SEC;
    long maxCols = -1;
    std::vector<long> sizes = DEFAULT_SIZES;
    for (int a = 1; a < argc; ++a) {
        const std::string s = argv[a];
        if (s == "--noprep") prep = false;
        else if (s == "--no-peer") peer = peerWanted = false;
        else if (timing.option(argc, argv, a)) continue;
        else if (s == "--timeout" && a + 1 < argc) timeoutSec = std::atoi(argv[++a]);
        else if (s == "--max-cols" && a + 1 < argc) maxCols = std::atol(argv[++a]);
        else if (s == "--sizes" && a + 1 < argc) sizes = parseSizes(argv[++a]);
        else {
            std::fprintf(stderr,
                         "usage: bench_scale [--max-cols N] [--sizes a,b,c] [--no-peer] [--cold] [--clp-own-time] "
                         "[--noprep] [--timeout SECONDS] [--repeat N]\n");
            return 2;
        }
    }
    peer = peer && benchrun::peerInstalled();
    const std::string tmp = peer ? testproc::makeTempDir("scale") : std::string();
    if (peer && tmp.empty()) {
        std::fprintf(stderr, "cannot make a temporary directory\n");
        return 1;
    }
    timing.prepare(peer);
    const bool warm = timing.warm;

    std::printf("scale benchmark: dense transportation problems, preprocessing %s, time limit %d s per solve\n",
                prep ? "on" : "off", timeoutSec);
    timing.describe(peer);
    if (!peer)
        std::printf(peerWanted ? "clp not installed (Debian package coinor-clp): no peer figures\n"
                               : "peer run not asked for (--no-peer)\n");
    std::printf("%5s %8s %6s %10s %8s %-16s", "n", "cols", "rows", "ms", "its", "status");
    if (warm) std::printf(" %4s", "rep");
    if (peer) std::printf(" %10s %8s %-16s", "clp ms", "clp its", "clp status");
    if (peer && warm) std::printf(" %4s", "rep");
    if (peer) std::printf(" %7s %-6s", "ratio", "agree");
    std::printf(" %6s", "exp");
    if (peer) std::printf(" %6s", "clpexp");
    std::printf("\n");

    std::vector<double> cols, ours, theirs;
    int failures = 0;
    for (long size : sizes) {
        if (maxCols > 0 && size > maxCols) break;
        const int n = static_cast<int>(std::lround(std::sqrt(static_cast<double>(size))));
        if (n < 1) continue;
        const testmps::Problem p = transportlp::generate(n);
        const std::string path = tmp + "/" + p.name + ".mps";
        const bool written = peer && writeMps(p, path);
        Result r, c;
        benchrun::measure(
            timing,
            [&](bool w) {
                return w ? benchrun::solveLineWarm(p, prep, benchrun::TimeFrom::CLOSE)
                         : benchrun::solveLine(p, prep, benchrun::TimeFrom::CLOSE);
            },
            path, written, timeoutSec, r, c);
        if (peer && !written) c.status = "write-error";
        if (written) std::remove(path.c_str());
        const bool agree = r.optimal() && c.optimal() && testmps::relError(r.obj, c.obj) <= benchrun::OBJ_TOL;
        if (!r.optimal() || (peer && !agree)) ++failures;

        std::printf("%5d %8d %6d %10.1f %8lld %-16s", n, p.cols(), p.rows(), r.ms, r.its, r.status.c_str());
        if (warm) std::printf(" %4d", r.warmSolves);
        if (peer) {
            std::printf(" %10.1f %8lld %-16s", c.ms, c.its, c.status.c_str());
            if (warm) std::printf(" %4d", c.warmSolves);
            std::printf(" %7.2f %-6s", r.ms / std::fmax(c.ms, 1e-3), agree ? "yes" : "NO");
        }
        const double prevCols = cols.empty() ? NAN : cols.back();
        const double e = cols.empty() ? NAN : exponent(ours.back(), timed(r), prevCols, p.cols());
        std::printf(" %6.2f", e);
        if (peer) std::printf(" %6.2f", cols.empty() ? NAN : exponent(theirs.back(), timed(c), prevCols, p.cols()));
        std::printf("\n");
        std::fflush(stdout);
        cols.push_back(p.cols());
        ours.push_back(timed(r));
        theirs.push_back(timed(c));
    }
    if (peer) testproc::removeTree(tmp);

    int used = 0;
    if (peer) {
        const double fit = fittedExponent(cols, ours, used, &theirs);
        const double peerFit = fittedExponent(cols, theirs, used, &ours);
        std::printf("\nfitted growth exponent of the time over the %d sizes where both take at least %.0f ms: "
                    "ours %.2f, clp -dualsimplex %.2f\n",
                    used, FIT_MIN_MS, fit, peerFit);
    } else {
        const double fit = fittedExponent(cols, ours, used);
        std::printf("\nfitted growth exponent of the time (times of at least %.0f ms): %.2f over %d sizes\n",
                    FIT_MIN_MS, fit, used);
    }
    if (failures > 0) std::printf("%d size(s) not solved correctly or not in agreement\n", failures);
    return failures == 0 ? 0 : 1;
}
