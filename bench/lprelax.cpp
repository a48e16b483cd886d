// LP relaxation benchmark: the LP relaxation (integrality dropped) of every MIPLIB3 problem in
// data/miplib3, solved by this library with the defaults (preprocessing on) and, when Debian's `clp`
// is installed, by `clp FILE -dualsimplex` in the same run.
//
// usage: bench_lprelax [--noprep] [--no-peer] [--cold] [--clp-own-time] [--repeat N] [--timeout SECONDS]
//                      [--data DIR] [name ...]
//
// Per problem it prints the time, iterations, status and objective of both solvers, the ratio of
// the times (each shifted by 10 ms), whether the two objectives agree (relative error at most 1e-6)
// and whether ours matches the relaxation value of optimal.tsv to the digits given there. Then the
// number solved correctly, the shifted geometric mean of the times of both (shift 10 ms) and their
// ratio. The solves are timed as in bench_netlib (benchrun::Timing: warm by default, --cold for one
// solve in a fresh process each): each in a child process under the time limit, the time of this
// library from building the problem to the end of optimize, its point checked against every row and
// bound.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mpsData.h"
#include "peerRun.h"

namespace {

using benchrun::Result;

constexpr double SHIFT_MS = 10.0;

struct Entry {
    std::string name;
    double relax = NAN;     // value of the LP relaxation given in optimal.tsv
    double relaxTol = 0.0;  // half a unit of the last digit given there
};

// Half a unit of the last digit of a decimal number written as text: the rounding error of a value
// given to that many digits.
double halfLastDigit(const std::string& text) {
    const size_t dot = text.find('.');
    if (dot == std::string::npos) return 0.5;
    size_t digits = 0;
    for (size_t k = dot + 1; k < text.size() && text[k] >= '0' && text[k] <= '9'; ++k) ++digits;
    return 0.5 * std::pow(10.0, -static_cast<double>(digits));
}

// Reads the problem names and relaxation values of optimal.tsv (the last column is the relaxation).
bool readTable(const std::string& dir, const std::vector<std::string>& only, std::vector<Entry>& out) {
    std::ifstream in(dir + "/optimal.tsv");
    if (!in) return false;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::vector<std::string> fields;
        std::string f;
        while (std::getline(s, f, '\t')) fields.push_back(f);
        if (fields.empty() || fields[0].empty()) continue;
        bool take = only.empty();
        for (const auto& o : only) take = take || o == fields[0];
        if (!take) continue;
        Entry e;
        e.name = fields[0];
        if (fields.size() >= 7 && !fields.back().empty()) {
            e.relax = std::strtod(fields.back().c_str(), nullptr);
            e.relaxTol = halfLastDigit(fields.back());
        }
        out.push_back(e);
    }
    return true;
}

// Reads one problem, drops its integrality and solves it (warm or once; run in a child process).
std::string solveRelaxation(const std::string& path, bool prep, bool warm) {
    testmps::Problem p;
    std::string err;
    if (!testmps::readFile(path, p, err)) return "read-error 0 -1 nan";
    p.colInt.assign(p.colInt.size(), 0);
    return warm ? benchrun::solveLineWarm(p, prep, benchrun::TimeFrom::BUILD)
                : benchrun::solveLine(p, prep, benchrun::TimeFrom::BUILD);
}

} // namespace

int main(int argc, char** argv) {
    std::string dir = std::string(ZORVA_BENCH_DATA) + "/miplib3";
    bool prep = true, peer = true, peerWanted = true;
    benchrun::Timing timing;
    int timeoutSec = 600;
    std::vector<std::string> only;
    for (int a = 1; a < argc; ++a) {
        const std::string s = argv[a];
        if (s == "--noprep") prep = false;
        else if (s == "--no-peer") peer = peerWanted = false;
        else if (timing.option(argc, argv, a)) continue;
        else if (s == "--timeout" && a + 1 < argc) timeoutSec = std::atoi(argv[++a]);
        else if (s == "--data" && a + 1 < argc) dir = argv[++a];
        else only.push_back(s);
    }
    std::vector<Entry> problems;
    if (!readTable(dir, only, problems)) {
        std::fprintf(stderr, "cannot read %s/optimal.tsv\n", dir.c_str());
        return 1;
    }
    peer = peer && benchrun::peerInstalled();
    timing.prepare(peer);

    std::printf("MIPLIB3 LP relaxations: %zu problems, preprocessing %s, time limit %d s per problem\n",
                problems.size(), prep ? "on" : "off", timeoutSec);
    timing.describe(peer);
    std::printf("%-10s %10s %8s %-16s %17s %-4s", "problem", "ms", "its", "status", "objective", "ref");
    if (peer) std::printf(" %10s %8s %-16s %17s %7s %-5s", "clp ms", "clp its", "clp status", "clp objective", "ratio",
                          "agree");
    std::printf("\n");
    std::vector<double> ours, theirs;
    int okCount = 0, peerOk = 0, agreeCount = 0, refMisses = 0;
    long long itsOurs = 0, itsTheirs = 0;
    for (const Entry& e : problems) {
        const std::string path = dir + "/" + e.name + ".mps.gz";
        Result r, c;
        benchrun::measure(
            timing, [&](bool w) { return solveRelaxation(path, prep, w); }, path, peer, timeoutSec, r, c);
        ours.push_back(r.ms);
        if (r.optimal()) ++okCount;
        if (r.optimal() && !peer) itsOurs += r.its;
        const char* ref = "-";
        if (r.optimal() && std::isfinite(e.relax)) {
            const bool match = std::fabs(r.obj - e.relax) <=
                               e.relaxTol + benchrun::OBJ_TOL * std::fmax(1.0, std::fabs(e.relax));
            ref = match ? "yes" : "NO";
            if (!match) ++refMisses;
        }
        std::printf("%-10s %10.1f %8lld %-16s %17.10g %-4s", e.name.c_str(), r.ms, r.its, r.status.c_str(), r.obj,
                    ref);
        if (peer) {
            theirs.push_back(c.ms);
            if (c.optimal()) ++peerOk;
            const bool agree =
                r.optimal() && c.optimal() && testmps::relError(r.obj, c.obj) <= benchrun::OBJ_TOL;
            if (agree) {
                ++agreeCount;
                itsOurs += r.its;
                itsTheirs += c.its;
            }
            std::printf(" %10.1f %8lld %-16s %17.10g %7.2f %-5s", c.ms, c.its, c.status.c_str(), c.obj,
                        (r.ms + SHIFT_MS) / (c.ms + SHIFT_MS), agree ? "yes" : "NO");
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    const double mean = benchrun::shiftedGeoMean(ours, SHIFT_MS);
    std::printf("\nsolved (optimum checked against every row and bound): %d of %zu\n", okCount, problems.size());
    if (refMisses > 0) std::printf("objectives off the relaxation values of optimal.tsv: %d\n", refMisses);
    std::printf("shifted geometric mean (shift %.0f ms): %.1f ms\n", SHIFT_MS, mean);
    if (peer) {
        const double peerMean = benchrun::shiftedGeoMean(theirs, SHIFT_MS);
        std::printf("clp -dualsimplex: optimal %d of %zu, shifted geometric mean %.1f ms\n", peerOk, problems.size(),
                    peerMean);
        std::printf("objectives agreeing: %d of %zu; iterations on those: %lld (clp %lld)\n", agreeCount,
                    problems.size(), itsOurs, itsTheirs);
        std::printf("ratio of the means (ours / clp): %.2f\n", peerMean > 0 ? mean / peerMean : 0.0);
    } else {
        std::printf("iterations on the problems solved: %lld\n", itsOurs);
        std::printf(peerWanted ? "clp not installed (Debian package coinor-clp): no peer figures\n"
                               : "peer run not asked for (--no-peer)\n");
    }
    const bool allGood = okCount == static_cast<int>(problems.size()) &&
                         (!peer || agreeCount == static_cast<int>(problems.size()));
    return allGood ? 0 : 1;
}
