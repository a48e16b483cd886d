// Duals benchmark: the row duals and reduced costs of the problem as the caller built it, read after
// a preprocessed solve, timed beside the solve itself. For every netlib problem (data/netlib) and a
// family of dense transportation problems of growing size it prints the solve time, the time of the
// first reading of the shadow prices and reduced costs (which computes the duals of the whole
// problem from the postsolved point), their ratio, how the duals were found (the reduced problem's
// duals carried back through the row operations that preprocessing logged, those completed and
// repaired, the condition LP over all held rows, or a second solve without preprocessing), and
// whether the point with those duals passes the optimality check
// (tests/support/kktCheck.h). Solves shorter than RATIO_MIN_SOLVE_MS are judged on the absolute
// time of their duals, which the summary gives at its largest. Debian's clp reports no such separate figure
// (its duals come with its solve), so no peer runs here; bench_netlib and bench_scale compare the
// solves themselves.
//
// usage: bench_duals [--no-netlib] [--no-transport] [--sizes n1,n2,...] [--runs N] [--data DIR] [name ...]
//   --sizes takes the n of the transportation problems (n supply and n demand rows, n^2 columns);
//   names restrict the netlib problems. Times are wall-clock milliseconds, the solve from
//   closeMatrix to the end of optimize (preprocessing and scaling included), the problem built
//   before; with --runs N each problem is built and solved N times and the smallest solve and duals
//   times are given, which keeps the figures of a machine shared with other work comparable. Build
//   in Release for meaningful figures.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sstream>
#include <string>
#include <vector>

#include "kktCheck.h"
#include "lp.h"
#include "mpsBuild.h"
#include "mpsData.h"
#include "peerRun.h"
#include "transportLp.h"

namespace {

// The default transportation sizes: about 10^3, 10^4, 4·10^4, 8·10^4 and 1.6·10^5 columns.
const std::vector<int> DEFAULT_SIZES = {32, 100, 200, 283, 400};
// The target: the duals take less than this share of the solve.
constexpr double TARGET_RATIO = 0.2;
// Solves shorter than this are too short for a meaningful ratio: they are left out of its summary.
constexpr double RATIO_MIN_SOLVE_MS = 5.0;

struct Figures {
    std::string status;
    std::string way; // how the duals of the problem as built were found
    double solveMs = 0.0;
    double dualMs = 0.0;
    std::string kkt;
};

const char* wayName(int way) {
    switch (way) {
    case CLP::FULL_DUALS_BY_CANDIDATE: return "reduced";
    case CLP::FULL_DUALS_BY_REPAIR: return "repaired";
    case CLP::FULL_DUALS_BY_CONDITIONS: return "cond-LP";
    case CLP::FULL_DUALS_BY_WHOLE_SOLVE: return "resolve";
    default: return "?";
    }
}

Figures measureOnce(const testmps::Problem& p) {
    Figures f;
    CLP lp(p.name.c_str());
    lp.beSilent(true);
    testmps::build(p, lp);
    const double t0 = benchrun::nowMs();
    lp.closeMatrix();
    lp.optimize();
    const double t1 = benchrun::nowMs();
    f.solveMs = t1 - t0;
    if (!lp.isSolution()) {
        f.status = "no-optimum";
        return f;
    }
    double* y = nullptr;
    int* yh = nullptr;
    double* d = nullptr;
    int* dh = nullptr;
    const double t2 = benchrun::nowMs();
    lp.getShadowPrices(y, yh);
    lp.getReducedCosts(d, dh);
    f.dualMs = benchrun::nowMs() - t2;
    f.status = lp.hasFullDuals() ? "full" : "reduced";
    if (lp.hasFullDuals()) f.way = wayName(lp.m_iFullDualWay);
    const kkt::Answer a = kkt::readAnswer(lp, p);
    if (!a.complete()) {
        f.kkt = "incomplete";
    } else {
        const kkt::Result r = kkt::check(p, a, a);
        f.kkt = r.ok ? "ok" : "FAIL: " + r.why;
    }
    return f;
}

// The smallest times of runs solves of p; the other figures are those of the first run.
Figures measure(const testmps::Problem& p, int runs) {
    Figures best = measureOnce(p);
    for (int r = 1; r < runs; ++r) {
        const Figures f = measureOnce(p);
        best.solveMs = std::min(best.solveMs, f.solveMs);
        best.dualMs = std::min(best.dualMs, f.dualMs);
    }
    return best;
}

struct Summary {
    int counted = 0, overTarget = 0, failed = 0, shortSolves = 0;
    double worst = 0.0, shortDualMs = 0.0;
    std::string worstName, shortName;
};

void report(const std::string& name, int rows, int cols, const Figures& f, Summary& s) {
    const double ratio = f.solveMs > 0.0 ? f.dualMs / f.solveMs : 0.0;
    std::printf("%-12s %8d %8d %10.1f %10.1f %7.3f  %-8s %-9s %s\n", name.c_str(), rows, cols, f.solveMs, f.dualMs,
                ratio, f.status.c_str(), f.way.c_str(), f.kkt.c_str());
    std::fflush(stdout);
    if (f.kkt != "ok") ++s.failed;
    if (f.solveMs < RATIO_MIN_SOLVE_MS) {
        ++s.shortSolves;
        if (f.dualMs > s.shortDualMs) {
            s.shortDualMs = f.dualMs;
            s.shortName = name;
        }
        return;
    }
    ++s.counted;
    if (ratio >= TARGET_RATIO) ++s.overTarget;
    if (ratio > s.worst) {
        s.worst = ratio;
        s.worstName = name;
    }
}

void header(const char* title) {
    std::printf("\n%s\n%-12s %8s %8s %10s %10s %7s  %-8s %-9s %s\n", title, "problem", "rows", "cols", "solve ms",
                "duals ms", "ratio", "duals", "found by", "optimality check");
}

void summary(const Summary& s) {
    std::printf("solves of %.0f ms or more: %d, duals at or over %.0f%% of the solve: %d, worst ratio %.3f (%s); "
                "failed checks: %d\n",
                RATIO_MIN_SOLVE_MS, s.counted, 100.0 * TARGET_RATIO, s.overTarget, s.worst, s.worstName.c_str(),
                s.failed);
    if (s.shortSolves > 0)
        std::printf("shorter solves: %d, largest duals time %.1f ms (%s)\n", s.shortSolves, s.shortDualMs,
                    s.shortName.c_str());
}

std::vector<std::string> netlibNames(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return names;
    const std::string suffix = ".mps.gz";
    for (dirent* e = readdir(d); e != nullptr; e = readdir(d)) {
        const std::string f = e->d_name;
        if (f.size() > suffix.size() && f.compare(f.size() - suffix.size(), suffix.size(), suffix) == 0)
            names.push_back(f.substr(0, f.size() - suffix.size()));
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<int> parseSizes(const std::string& s) {
    std::vector<int> v;
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty()) v.push_back(std::atoi(item.c_str()));
    return v;
}

} // namespace

int main(int argc, char** argv) {
    bool netlib = true, transport = true;
    std::vector<int> sizes = DEFAULT_SIZES;
    int runs = 1;
    std::string dir = std::string(ZORVA_BENCH_DATA) + "/netlib";
    std::vector<std::string> only;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--no-netlib") netlib = false;
        else if (arg == "--no-transport") transport = false;
        else if (arg == "--sizes" && a + 1 < argc) sizes = parseSizes(argv[++a]);
        else if (arg == "--data" && a + 1 < argc) dir = argv[++a];
        else if (arg == "--runs" && a + 1 < argc && std::atoi(argv[a + 1]) >= 1) runs = std::atoi(argv[++a]);
        else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "usage: bench_duals [--no-netlib] [--no-transport] [--sizes n1,n2,...] [--runs N] "
                                 "[--data DIR] [name ...]\n");
            return 1;
        } else only.push_back(arg);
    }
    if (netlib) {
        header("netlib (preprocessing on)");
        Summary s;
        for (const std::string& name : only.empty() ? netlibNames(dir) : only) {
            testmps::Problem p;
            std::string err;
            if (!testmps::readFile(dir + "/" + name + ".mps.gz", p, err)) {
                std::printf("%-12s unreadable: %s\n", name.c_str(), err.c_str());
                continue;
            }
            report(name, p.rows(), p.cols(), measure(p, runs), s);
        }
        summary(s);
    }
    if (transport) {
        header("transportation problems (n supply and n demand rows, n^2 columns)");
        Summary s;
        for (int n : sizes) {
            if (n < 1) continue;
            const testmps::Problem p = transportlp::generate(n);
            report(p.name, p.rows(), p.cols(), measure(p, runs), s);
        }
        summary(s);
    }
    return 0;
}
