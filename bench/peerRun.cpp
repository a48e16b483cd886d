// Child-process runs of the LP benchmarks (see peerRun.h).
#include "peerRun.h"

#include <signal.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "lp.h"
#include "mpsBuild.h"

namespace benchrun {

const char* const ST_OPTIMAL = "ok";
const char* const ST_TIMEOUT = "timeout";
const char* const ST_INFEASIBLE = "claims-infeasible";
const char* const ST_UNBOUNDED = "claims-unbounded";

namespace {

constexpr int PEER_STARTUP_RUNS = 5;  // runs of `clp -quit`; the fastest is the start-up time
constexpr int EXEC_FAILED = 127;      // exit code of a child whose program could not start
constexpr size_t LINE_SIZE = 512;     // room for one result line
constexpr size_t READ_CHUNK = 4096;

// The text before the solve time on clp's last line.
constexpr const char* ITERATIONS_TIME = " iterations time ";

bool startsWith(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

// Reads fd to its end or until timeoutSec seconds after t0 have passed; returns false on a timeout.
bool readUntil(int fd, double t0, int timeoutSec, std::string& out) {
    for (;;) {
        const double left = timeoutSec * 1000.0 - (nowMs() - t0);
        if (left <= 0) return false;
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        timeval tv;
        tv.tv_sec = static_cast<long>(left / 1000);
        tv.tv_usec = static_cast<long>(std::fmod(left, 1000.0) * 1000);
        const int s = select(fd + 1, &set, nullptr, nullptr, &tv);
        if (s == 0) return false;
        if (s < 0) return true;
        char buf[READ_CHUNK];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return true;
        out.append(buf, static_cast<size_t>(n));
    }
}

// Ends a child: kills it first when it ran out of time, then reaps it and returns its wait status.
int reap(pid_t pid, bool kill_) {
    if (kill_) kill(pid, SIGKILL);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    return wstatus;
}

// Output of a program run under a time limit.
struct Command {
    std::string out;  // standard output and standard error together
    double ms = 0.0;  // wall time from the fork to the end of its output
    bool timedOut = false;
    bool started = false;
};

// Runs argv (looked up on the path) with both output streams into one pipe.
Command runCommand(const std::vector<std::string>& argv, int timeoutSec) {
    Command c;
    int fd[2];
    if (pipe(fd) != 0) return c;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::fflush(stdout);
    const double t0 = nowMs();
    const pid_t pid = fork();
    if (pid < 0) {
        close(fd[0]);
        close(fd[1]);
        return c;
    }
    if (pid == 0) {
        close(fd[0]);
        dup2(fd[1], STDOUT_FILENO);
        dup2(fd[1], STDERR_FILENO);
        close(fd[1]);
        execvp(args[0], args.data());
        _exit(EXEC_FAILED);
    }
    close(fd[1]);
    c.started = true;
    c.timedOut = !readUntil(fd[0], t0, timeoutSec, c.out);
    close(fd[0]);
    reap(pid, c.timedOut);
    c.ms = nowMs() - t0;
    return c;
}

} // namespace

double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

int warmSolvesFor(double firstMs) {
    if (!(firstMs > 0.0)) return MAX_WARM_SOLVES;
    const double n = std::ceil(WARM_BUDGET_MS / firstMs);
    return n >= MAX_WARM_SOLVES ? MAX_WARM_SOLVES : std::max(1, static_cast<int>(n));
}

std::string solveLineWarm(const testmps::Problem& p, bool prep, TimeFrom from) {
    std::string first = solveLine(p, prep, from);
    std::istringstream in(first);
    std::string status;
    double ms = 0.0;
    in >> status >> ms;
    if (status != ST_OPTIMAL) return first + " 0";
    const int solves = warmSolvesFor(ms);
    double total = 0.0;
    std::string line;
    for (int t = 0; t < solves; ++t) {
        line = solveLine(p, prep, from);
        std::istringstream l(line);
        l >> status >> ms;
        if (status != ST_OPTIMAL) return line + " 0";
        total += ms;
    }
    // the last repeat's line with the mean time in place of its own
    std::istringstream l(line);
    std::string its, obj;
    l >> status >> ms >> its >> obj;
    char out[LINE_SIZE];
    std::snprintf(out, sizeof out, "%s %.4f %s %s %d", status.c_str(), total / solves, its.c_str(), obj.c_str(), solves);
    return out;
}

std::string solveLine(const testmps::Problem& p, bool prep, TimeFrom from) {
    CLP lp(p.name.c_str());
    lp.beSilent(true);
    if (!prep) lp.preprocOff();
    double t0 = nowMs();
    std::string status;
    try {
        testmps::build(p, lp);
        if (from == TimeFrom::CLOSE) t0 = nowMs();
        lp.closeMatrix();
        lp.optimize();
    } catch (CException* e) {
        std::string msg = e->m_cpMsg;
        delete e;
        for (char& c : msg)
            if (c == ' ') c = '_';
        char line[LINE_SIZE];
        std::snprintf(line, sizeof line, "exception:%.400s %.1f -1 nan", msg.c_str(), nowMs() - t0);
        return line;
    }
    const double ms = nowMs() - t0;
    const double obj = lp.getObjVal();
    if (lp.isSolution()) {
        double* x = nullptr;
        int* hd = nullptr;
        const int count = lp.getSolution(x, hd);
        std::vector<double> values;
        std::string err;
        if (!testmps::valuesByHandle(p, count, x, hd, values, err)) status = "bad-solution";
        else if (!testmps::checkPoint(p, values, FEAS_TOL).ok) status = "infeasible-point";
        else status = ST_OPTIMAL;
    } else if (lp.isLpInfeasible()) {
        status = ST_INFEASIBLE;
    } else if (lp.isLpUnbounded()) {
        status = ST_UNBOUNDED;
    } else {
        status = "not-solved";
    }
    char line[LINE_SIZE];
    std::snprintf(line, sizeof line, "%s %.3f %lld %.12g", status.c_str(), ms, lp.m_lSolveItNum, obj);
    return line;
}

Result runChild(const std::function<std::string()>& solve, int timeoutSec) {
    Result r;
    int fd[2];
    if (pipe(fd) != 0) {
        r.status = "pipe-error";
        return r;
    }
    std::fflush(stdout);
    const double t0 = nowMs();
    const pid_t pid = fork();
    if (pid < 0) {
        close(fd[0]);
        close(fd[1]);
        r.status = "fork-error";
        return r;
    }
    if (pid == 0) {
        close(fd[0]);
        const std::string line = solve();
        const ssize_t w = write(fd[1], line.data(), line.size());
        (void)w;
        close(fd[1]);
        _exit(0);
    }
    close(fd[1]);
    std::string out;
    const bool timedOut = !readUntil(fd[0], t0, timeoutSec, out);
    close(fd[0]);
    const int wstatus = reap(pid, timedOut);
    if (timedOut) {
        r.status = ST_TIMEOUT;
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
    if (!(in >> r.warmSolves)) r.warmSolves = 0;
    return r;
}

bool peerInstalled() { return std::system("command -v clp >/dev/null 2>&1") == 0; }

double peerStartupMs() {
    constexpr int STARTUP_LIMIT_SEC = 60;
    double best = 1e30;
    for (int k = 0; k < PEER_STARTUP_RUNS; ++k)
        best = std::fmin(best, runCommand({"clp", "-quit"}, STARTUP_LIMIT_SEC).ms);
    return best;
}

namespace {

// What a clp run printed: the status, iterations and objective of its last solve, the iterations of
// every solve, its import time and the solve time it measured itself (NAN when not printed).
struct PeerOutput {
    Result last;
    std::vector<long long> its;
    double importMs = 0.0;
    double ownMs = NAN;
    std::vector<double> ownEach; // the solve time clp reported for each solve, in order
};

// Runs clp with the given arguments after the file; a run that does not start or ends at the time
// limit gives that status in r and false.
bool runClp(const std::string& path, const std::vector<std::string>& args, int timeoutSec, Command& c, Result& r) {
    std::vector<std::string> argv = {"clp", path};
    argv.insert(argv.end(), args.begin(), args.end());
    c = runCommand(argv, timeoutSec);
    if (!c.started) {
        r.status = "not-started";
        return false;
    }
    if (c.timedOut) {
        r.status = ST_TIMEOUT;
        r.ms = timeoutSec * 1000.0;
        return false;
    }
    return true;
}

PeerOutput readPeerOutput(const std::string& out) {
    PeerOutput o;
    Result& r = o.last;
    std::istringstream in(out);
    std::string line;
    r.status = "unknown";
    double& importMs = o.importMs;
    double& ownMs = o.ownMs;
    while (std::getline(in, line)) {
        // "Model was imported from FILE in 0.000247 seconds"
        const size_t in_ = line.rfind(" in ");
        if (startsWith(line, "Model was imported from ") && in_ != std::string::npos)
            importMs = std::strtod(line.c_str() + in_ + std::strlen(" in "), nullptr) * 1000.0;

        // "Optimal objective -464.7531429 - 5 iterations time 0.002"
        double obj;
        long long its;
        if (std::sscanf(line.c_str(), "Optimal objective %lf - %lld iterations", &obj, &its) == 2) {
            r.obj = obj;
            r.its = its;
            r.status = ST_OPTIMAL;
            o.its.push_back(its);
        } else if (line.find("infeasible - objective") != std::string::npos ||
                   startsWith(line, "Primal infeasible")) {
            r.status = ST_INFEASIBLE;
        } else if (startsWith(line, "Dual infeasible")) {
            r.status = ST_UNBOUNDED;
        }
        // "... iterations time 0.002, Presolve 0.00": the solve time clp measured itself
        const size_t at = line.find(ITERATIONS_TIME);
        if (at != std::string::npos) {
            ownMs = std::strtod(line.c_str() + at + std::strlen(ITERATIONS_TIME), nullptr) * 1000.0;
            o.ownEach.push_back(ownMs);
        }
    }
    return o;
}

} // namespace

Result runPeer(const std::string& path, double startupMs, int timeoutSec, PeerClock clock) {
    Result r;
    std::vector<std::string> args;
    if (clock == PeerClock::OWN) args = {"-timeMode", "elapsed"};
    args.push_back("-dualsimplex");
    Command c;
    if (!runClp(path, args, timeoutSec, c, r)) return r;
    const PeerOutput o = readPeerOutput(c.out);
    r = o.last;
    r.ms = clock == PeerClock::OWN && std::isfinite(o.ownMs) ? o.ownMs : std::fmax(0.0, c.ms - startupMs - o.importMs);
    return r;
}

Result runPeerWarm(const std::string& path, int timeoutSec) {
    Result r;
    Command once, more;
    if (!runClp(path, {"-timeMode", "elapsed", "-dualsimplex"}, timeoutSec, once, r)) return r;
    const PeerOutput o = readPeerOutput(once.out);
    // clp prints its own time to 10 ms: a problem below that is taken at 1 ms
    constexpr double OWN_TIME_FLOOR_MS = 1.0;
    // From this solve time on, the times clp reports are the warm figure (see below).
    constexpr double OWN_TIME_TRUSTED_MS = WARM_BUDGET_MS;
    const int solves = warmSolvesFor(std::isfinite(o.ownMs) ? std::fmax(o.ownMs, OWN_TIME_FLOOR_MS) : OWN_TIME_FLOOR_MS);
    std::vector<std::string> args = {"-timeMode", "elapsed", "-dualsimplex"};
    for (int t = 0; t < solves; ++t) args.insert(args.end(), {"-allslack", "-dualsimplex"});
    if (!runClp(path, args, timeoutSec, more, r)) return r;
    const PeerOutput m = readPeerOutput(more.out);
    r = o.last;
    r.warmSolves = solves;
    // Both runs read the file first, and the time of that scatters with the file system: for the
    // large generated problems of bench_scale by more than a solve takes. Each run's import time, as
    // clp reports it, is taken off its wall time before the two are compared.
    r.ms = std::fmax(0.0, (more.ms - m.importMs) - (once.ms - o.importMs)) / solves;
    // A repeat of at least OWN_TIME_TRUSTED_MS is taken from the times clp reports for the repeats
    // themselves: the difference of two runs carries any change of the machine's speed over the
    // whole first run, which on a shared machine moves a long solve's figure by up to half of it,
    // while the reported times' 10 ms steps are then at most a twentieth of it.
    if (std::isfinite(o.ownMs) && o.ownMs >= OWN_TIME_TRUSTED_MS && m.ownEach.size() == static_cast<size_t>(solves) + 1) {
        double sum = 0.0;
        for (size_t t = 1; t < m.ownEach.size(); ++t) sum += m.ownEach[t];
        r.ms = sum / solves;
    }
    // every repeat must have solved the problem (its path from the slack basis may differ a little
    // from the first solve's: clp keeps its scaling and tolerances from one solve to the next)
    if (r.optimal() && m.its.size() != static_cast<size_t>(solves) + 1) r.status = "warm-repeat-failed";
    return r;
}

double shiftedGeoMean(const std::vector<double>& ms, double shiftMs) {
    if (ms.empty()) return 0.0;
    double s = 0.0;
    for (double t : ms) s += std::log(t + shiftMs);
    return std::exp(s / static_cast<double>(ms.size())) - shiftMs;
}

bool Timing::option(int argc, char** argv, int& a) {
    const std::string s = argv[a];
    if (s == "--cold") warm = false;
    else if (s == "--clp-own-time") clock = PeerClock::OWN;
    else if (s == "--repeat" && a + 1 < argc) repeat = std::max(1, std::atoi(argv[++a]));
    else return false;
    return true;
}

void Timing::prepare(bool peer) { startupMs = peer && !warm && clock == PeerClock::WALL ? peerStartupMs() : 0.0; }

void Timing::describe(bool peer) const {
    if (repeat > 1) std::printf("each figure the median of %d measurements\n", repeat);
    if (warm) {
        std::printf("warm times: the mean of repeated solves in one process\n");
    } else if (peer) {
        if (clock == PeerClock::OWN) std::printf("clp times: the solve time clp reports itself\n");
        else std::printf("clp start-up time taken off its figures: %.1f ms\n", startupMs);
    }
}

void measure(const Timing& timing, const std::function<std::string(bool warm)>& ourLine, const std::string& path,
             bool peer, int timeoutSec, Result& r, Result& c) {
    std::vector<Result> ourRuns, peerRuns;
    for (int t = 0; t < timing.repeat; ++t) {
        ourRuns.push_back(runChild([&]() { return ourLine(timing.warm); }, timeoutSec));
        if (peer)
            peerRuns.push_back(timing.warm ? runPeerWarm(path, timeoutSec)
                                           : runPeer(path, timing.startupMs, timeoutSec, timing.clock));
    }
    r = medianRun(ourRuns);
    if (peer) c = medianRun(peerRuns);
}

Result medianRun(const std::vector<Result>& runs) {
    if (runs.empty()) return Result();
    for (const Result& r : runs)
        if (!r.optimal()) return r;
    std::vector<double> times;
    for (const Result& r : runs) times.push_back(r.ms);
    std::sort(times.begin(), times.end());
    const double median = times[(times.size() - 1) / 2];
    for (const Result& r : runs)
        if (r.ms == median) return r;
    return runs.front();
}

} // namespace benchrun
