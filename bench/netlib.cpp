// Netlib benchmark: solves every problem of the netlib collection with the defaults (preprocessing
// on), prints for each the time, the simplex iterations and the status, and the shifted geometric
// mean of the times (shift 10 ms). When the Debian `clp` command is installed it solves the same
// files with `clp FILE -dualsimplex` and prints its figures and the ratio of the two means.
//
// usage: bench_netlib [--noprep] [--no-peer] [--cold] [--clp-own-time] [--repeat N] [--timeout SECONDS]
//                     [--data DIR] [name ...]
//
// Each problem runs in a child process so that a crash or a hang of one problem is reported as its
// status and the run goes on; the time limit holds for both solvers. Times are wall-clock
// milliseconds of the solve without reading the file: for this library from building the problem
// to the end of optimize (preprocessing and scaling included). By default both solvers are timed
// warm (benchrun::WARM_BUDGET_MS): the mean of repeated solves from scratch in one process, for clp
// the difference between a run with the repeats and a run without them (for a solve of 200 ms or
// more the time clp reports for its repeat, see benchrun::runPeerWarm). With --cold each solver
// solves once in a fresh process: this library as above, clp by the wall time of its run less the
// import time it reports and less the start-up time of the program (the fastest of five runs of
// `clp -quit`), or with --clp-own-time the solve time clp reports itself (to 10 ms). --repeat N
// takes the median of N measurements of each solver (benchrun::Timing).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mpsData.h"
#include "peerRun.h"

namespace {

using benchrun::Result;

constexpr double SHIFT_MS = 10.0;

// Marks an optimum whose objective differs from the reference value.
void judge(Result& r, double ref) {
    if (r.optimal() && testmps::relError(r.obj, ref) > benchrun::OBJ_TOL) r.status = "wrong-objective";
}

// Reads and solves one problem (warm or once; run in a child process); the time runs from building
// the problem.
std::string solveProblem(const std::string& path, bool prep, bool warm) {
    testmps::Problem p;
    std::string err;
    if (!testmps::readFile(path, p, err)) return "read-error 0 -1 nan";
    return warm ? benchrun::solveLineWarm(p, prep, benchrun::TimeFrom::BUILD)
                : benchrun::solveLine(p, prep, benchrun::TimeFrom::BUILD);
}

} // namespace

int main(int argc, char** argv) {
    std::string dir = std::string(ZORVA_BENCH_DATA) + "/netlib";
    bool prep = true, peer = true, peerWanted = true;
    benchrun::Timing timing;
    int timeoutSec = 600;
    std::vector<std::string> only;
    for (int a = 1; a < argc; ++a) {
        std::string s = argv[a];
        if (s == "--noprep") prep = false;
        else if (s == "--no-peer") peer = peerWanted = false;
        else if (timing.option(argc, argv, a)) continue;
        else if (s == "--timeout" && a + 1 < argc) timeoutSec = std::atoi(argv[++a]);
        else if (s == "--data" && a + 1 < argc) dir = argv[++a];
        else only.push_back(s);
    }
    std::vector<std::pair<std::string, double>> problems;
    {
        std::ifstream in(dir + "/optimal.tsv");
        if (!in) {
            std::fprintf(stderr, "cannot read %s/optimal.tsv\n", dir.c_str());
            return 1;
        }
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream s(line);
            std::string name;
            double v;
            if (!(s >> name >> v)) continue;
            bool take = only.empty();
            for (const auto& o : only) take = take || o == name;
            if (take) problems.emplace_back(name, v);
        }
    }
    peer = peer && benchrun::peerInstalled();
    timing.prepare(peer);
    const bool warm = timing.warm;

    std::printf("netlib benchmark: %zu problems, preprocessing %s, time limit %d s per problem\n", problems.size(),
                prep ? "on" : "off", timeoutSec);
    timing.describe(peer);
    std::printf("%-10s %10s %9s %-18s", "problem", "ms", "its", "status");
    if (warm) std::printf(" %4s", "rep");
    if (peer) std::printf(" %10s %9s %-18s", "clp ms", "clp its", "clp status");
    if (peer && warm) std::printf(" %4s", "rep");
    if (peer) std::printf(" %7s", "ratio");
    std::printf("\n");
    std::vector<double> ours, theirs;
    int okCount = 0, peerOk = 0;
    for (const auto& pr : problems) {
        const std::string path = dir + "/" + pr.first + ".mps.gz";
        Result r, c;
        benchrun::measure(
            timing, [&](bool w) { return solveProblem(path, prep, w); }, path, peer, timeoutSec, r, c);
        judge(r, pr.second);
        judge(c, pr.second);
        ours.push_back(r.ms);
        if (r.optimal()) ++okCount;
        std::printf("%-10s %10.1f %9lld %-18s", pr.first.c_str(), r.ms, r.its, r.status.c_str());
        if (warm) std::printf(" %4d", r.warmSolves);
        if (peer) {
            theirs.push_back(c.ms);
            if (c.optimal()) ++peerOk;
            std::printf(" %10.1f %9lld %-18s", c.ms, c.its, c.status.c_str());
            if (warm) std::printf(" %4d", c.warmSolves);
            std::printf(" %7.2f", (r.ms + SHIFT_MS) / (c.ms + SHIFT_MS));
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    const double mean = benchrun::shiftedGeoMean(ours, SHIFT_MS);
    std::printf("\nsolved correctly: %d of %zu\n", okCount, problems.size());
    std::printf("shifted geometric mean (shift %.0f ms): %.1f ms\n", SHIFT_MS, mean);
    if (peer) {
        const double peerMean = benchrun::shiftedGeoMean(theirs, SHIFT_MS);
        std::printf("clp -dualsimplex: solved correctly %d of %zu, shifted geometric mean %.1f ms\n", peerOk,
                    problems.size(), peerMean);
        std::printf("ratio of the means (ours / clp): %.2f\n", peerMean > 0 ? mean / peerMean : 0.0);
    } else {
        std::printf(peerWanted ? "clp not installed (Debian package coinor-clp): no peer figures\n"
                               : "peer run not asked for (--no-peer)\n");
    }
    return okCount == static_cast<int>(problems.size()) ? 0 : 1;
}
