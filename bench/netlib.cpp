// Netlib benchmark: solves every problem of the netlib collection with the defaults (preprocessing
// on), prints for each the time, the simplex iterations and the status, and the shifted geometric
// mean of the times (shift 10 ms). When the Debian `clp` command is installed it solves the same
// files with `clp FILE -dualsimplex` and prints its figures and the ratio of the two means.
//
// usage: bench_netlib [--noprep] [--no-peer] [--timeout SECONDS] [--data DIR] [name ...]
//
// Each problem runs in a child process so that a crash or a hang of one problem is reported as its
// status and the run goes on. Times are wall-clock milliseconds of the solve without reading the
// file: for this library from building the problem to the end of optimize (preprocessing and
// scaling included); for clp the wall time of its run less the import time it reports and less
// the start-up time of the program (the fastest of five runs of `clp -quit`).
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lp.h"
#include "mpsBuild.h"
#include "mpsData.h"

namespace {

constexpr double SHIFT_MS = 10.0;
constexpr double OBJ_TOL = 1e-6;
constexpr double FEAS_TOL = 1e-6;

double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

struct Result {
    std::string status = "not run";
    double ms = 0.0;
    long long its = -1;
    double obj = NAN;
};

// Solves one problem in this process and returns its result line "status ms its obj".
std::string solveOne(const std::string& path, double ref, bool prep) {
    testmps::Problem p;
    std::string err;
    if (!testmps::readFile(path, p, err)) return "read-error 0 -1 nan";
    const double t0 = nowMs();
    CLP lp(p.name.c_str());
    lp.beSilent(true);
    if (!prep) lp.preprocOff();
    std::string status;
    try {
        testmps::build(p, lp);
        lp.closeMatrix();
        lp.optimize();
    } catch (CException* e) {
        std::string msg = e->m_cpMsg;
        delete e;
        for (char& c : msg)
            if (c == ' ') c = '_';
        char line[512];
        std::snprintf(line, sizeof line, "exception:%.400s %.1f -1 nan", msg.c_str(), nowMs() - t0);
        return line;
    }
    const double ms = nowMs() - t0;
    const double obj = lp.getObjVal();
    if (lp.isSolution()) {
        double* x = nullptr;
        int* hd = nullptr;
        int count = lp.getSolution(x, hd);
        std::vector<double> values;
        if (!testmps::valuesByHandle(p, count, x, hd, values, err)) status = "bad-solution";
        else if (!testmps::checkPoint(p, values, FEAS_TOL).ok) status = "infeasible-point";
        else if (testmps::relError(obj, ref) > OBJ_TOL) status = "wrong-objective";
        else status = "ok";
    } else if (lp.isLpInfeasible()) {
        status = "claims-infeasible";
    } else if (lp.isLpUnbounded()) {
        status = "claims-unbounded";
    } else {
        status = "not-solved";
    }
    char line[256];
    std::snprintf(line, sizeof line, "%s %.3f %lld %.12g", status.c_str(), ms, lp.m_lSolveItNum, obj);
    return line;
}

// Runs solveOne in a child process with a time limit.
Result runChild(const std::string& path, double ref, bool prep, int timeoutSec) {
    Result r;
    int fd[2];
    if (pipe(fd) != 0) {
        r.status = "pipe-error";
        return r;
    }
    std::fflush(stdout);
    const double t0 = nowMs();
    pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        std::string line = solveOne(path, ref, prep);
        ssize_t w = write(fd[1], line.data(), line.size());
        (void)w;
        close(fd[1]);
        _exit(0);
    }
    close(fd[1]);
    std::string out;
    bool timedOut = false;
    for (;;) {
        const double left = timeoutSec * 1000.0 - (nowMs() - t0);
        if (left <= 0) {
            timedOut = true;
            break;
        }
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd[0], &set);
        timeval tv;
        tv.tv_sec = static_cast<long>(left / 1000);
        tv.tv_usec = static_cast<long>(std::fmod(left, 1000.0) * 1000);
        int s = select(fd[0] + 1, &set, nullptr, nullptr, &tv);
        if (s <= 0) {
            if (s == 0) timedOut = true;
            break;
        }
        char buf[512];
        ssize_t n = read(fd[0], buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    close(fd[0]);
    if (timedOut) kill(pid, SIGKILL);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    if (timedOut) {
        r.status = "timeout";
        r.ms = timeoutSec * 1000.0;
        return r;
    }
    if (out.empty()) {
        r.status = WIFSIGNALED(wstatus) ? "crash:signal_" + std::to_string(WTERMSIG(wstatus)) : "no-result";
        r.ms = nowMs() - t0;
        return r;
    }
    std::istringstream in(out);
    std::string obj;
    in >> r.status >> r.ms >> r.its >> obj;
    r.obj = std::strtod(obj.c_str(), nullptr);
    return r;
}

// Runs a command and returns its output and its wall time in milliseconds.
std::string runCommand(const std::string& cmd, double& ms) {
    const double t0 = nowMs();
    std::string text;
    FILE* f = popen(("exec " + cmd + " 2>&1").c_str(), "r");
    if (f) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        pclose(f);
    }
    ms = nowMs() - t0;
    return text;
}

// Start-up and exit time of the clp program, the fastest of a few runs that solve nothing.
double peerStartupMs() {
    double best = 1e30;
    for (int k = 0; k < 5; ++k) {
        double ms;
        runCommand("clp -quit", ms);
        best = std::fmin(best, ms);
    }
    return best;
}

// Runs `clp FILE -dualsimplex` and reads its status, iterations and objective from its output.
Result runPeer(const std::string& path, double ref, double startupMs) {
    Result r;
    double wall;
    const std::string text = runCommand("clp '" + path + "' -dualsimplex", wall);
    r.ms = wall - startupMs;
    std::istringstream in(text);
    std::string line;
    r.status = "unknown";
    double importMs = 0.0;
    while (std::getline(in, line)) {
        // "Model was imported from FILE in 0.000247 seconds"
        const size_t imp = line.find("Model was imported from ");
        const size_t in_ = line.rfind(" in ");
        if (imp == 0 && in_ != std::string::npos) importMs = std::strtod(line.c_str() + in_ + 4, nullptr) * 1000.0;

        // "Optimal objective -464.7531429 - 5 iterations time 0.002"
        double obj;
        long long its;
        if (std::sscanf(line.c_str(), "Optimal objective %lf - %lld iterations", &obj, &its) == 2) {
            r.obj = obj;
            r.its = its;
            r.status = testmps::relError(obj, ref) <= OBJ_TOL ? "ok" : "wrong-objective";
        } else if (line.find("infeasible - objective") != std::string::npos ||
                   line.compare(0, 17, "Primal infeasible") == 0) {
            r.status = "claims-infeasible";
        } else if (line.compare(0, 15, "Dual infeasible") == 0) {
            r.status = "claims-unbounded";
        }
    }
    r.ms = std::fmax(0.0, r.ms - importMs);
    return r;
}

double shiftedGeoMean(const std::vector<double>& ms) {
    if (ms.empty()) return 0.0;
    double s = 0.0;
    for (double t : ms) s += std::log(t + SHIFT_MS);
    return std::exp(s / static_cast<double>(ms.size())) - SHIFT_MS;
}

} // namespace

int main(int argc, char** argv) {
    std::string dir = std::string(ZORVA_BENCH_DATA) + "/netlib";
    bool prep = true, peer = true, peerWanted = true;
    int timeoutSec = 600;
    std::vector<std::string> only;
    for (int a = 1; a < argc; ++a) {
        std::string s = argv[a];
        if (s == "--noprep") prep = false;
        else if (s == "--no-peer") peer = peerWanted = false;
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
    peer = peer && std::system("command -v clp >/dev/null 2>&1") == 0;
    const double startupMs = peer ? peerStartupMs() : 0.0;

    std::printf("netlib benchmark: %zu problems, preprocessing %s, time limit %d s per problem\n", problems.size(),
                prep ? "on" : "off", timeoutSec);
    if (peer) std::printf("clp start-up time taken off its figures: %.1f ms\n", startupMs);
    std::printf("%-10s %10s %9s %-18s", "problem", "ms", "its", "status");
    if (peer) std::printf(" %10s %9s %-18s %7s", "clp ms", "clp its", "clp status", "ratio");
    std::printf("\n");
    std::vector<double> ours, theirs, oursBoth, theirsBoth;
    int okCount = 0, peerOk = 0;
    for (const auto& pr : problems) {
        const std::string path = dir + "/" + pr.first + ".mps.gz";
        Result r = runChild(path, pr.second, prep, timeoutSec);
        ours.push_back(r.ms);
        if (r.status == "ok") ++okCount;
        std::printf("%-10s %10.1f %9lld %-18s", pr.first.c_str(), r.ms, r.its, r.status.c_str());
        if (peer) {
            Result c = runPeer(path, pr.second, startupMs);
            theirs.push_back(c.ms);
            if (c.status == "ok") ++peerOk;
            std::printf(" %10.1f %9lld %-18s %7.2f", c.ms, c.its, c.status.c_str(), (r.ms + SHIFT_MS) / (c.ms + SHIFT_MS));
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    const double mean = shiftedGeoMean(ours);
    std::printf("\nsolved correctly: %d of %zu\n", okCount, problems.size());
    std::printf("shifted geometric mean (shift %.0f ms): %.1f ms\n", SHIFT_MS, mean);
    if (peer) {
        const double peerMean = shiftedGeoMean(theirs);
        std::printf("clp -dualsimplex: solved correctly %d of %zu, shifted geometric mean %.1f ms\n", peerOk,
                    problems.size(), peerMean);
        std::printf("ratio of the means (ours / clp): %.2f\n", peerMean > 0 ? mean / peerMean : 0.0);
    } else {
        std::printf(peerWanted ? "clp not installed (Debian package coinor-clp): no peer figures\n"
                               : "peer run not asked for (--no-peer)\n");
    }
    return okCount == static_cast<int>(problems.size()) ? 0 : 1;
}
