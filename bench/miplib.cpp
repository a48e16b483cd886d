// MIPLIB3 benchmark of mps_ZORVA, with Debian's cbc (package coinor-cbc) as a peer when it is
// installed: every problem of data/miplib3 under a time limit, several runs side by side, each
// solver on the same machine in the same run.
//
// Per problem it prints status, objective, wall time and nodes of each solver, and marks a wrong
// answer: a claimed optimum that differs from a proven reference value (relative error above
// 1e-6), a value better than a proven optimum, a solution that breaks a row (by more than 1e-6 of the row's size), a bound or an
// integrality of the file, or a claim of infeasibility. Then the solved count (proven optimal
// within the limit) and the shifted geometric mean of the times (shift 1 s; an unsolved problem
// counts with the time limit).
//
// With --speedup it measures the wall-time speed-up from 1 to 8 threads on the problems that a
// solver solves in 5 to 60 s with one thread (8-thread runs one at a time), and prints each ratio
// and their geometric mean.
//
//   bench_miplib [--time S] [--jobs J] [--threads N] [--only a,b,c] [--no-cbc] [--speedup]
//                [--min S] [--max S] [--program PATH]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "childProcess.h"
#include "mpsData.h"

namespace {

constexpr double DEFAULT_LIMIT = 60.0;    // seconds per problem and solver
constexpr double GRACE = 10.0;            // seconds past the limit before a run is killed
constexpr double GEO_SHIFT = 1.0;         // shift of the geometric mean, seconds
constexpr double VALUE_TOL = 1e-6;        // relative error of a correct optimum
constexpr double FEAS_TOL = 1e-6;         // relative row and bound violation of a correct solution
constexpr double INT_TOL = 1e-5;          // integrality violation of a correct solution
constexpr int DEFAULT_JOBS = 2;
constexpr int SPEEDUP_THREADS = 8;
constexpr double SPEEDUP_MIN = 5.0;       // seconds with one thread for the speed-up set
constexpr double SPEEDUP_MAX = 60.0;
constexpr int POLL_MS = 20;

struct Reference {
    std::string name;
    double best = 0.0;
    bool proven = false;
};

enum class Solver { ZORVA, CBC };

struct Outcome {
    std::string status = "-"; // opt, infeas, limit, nosol, error, killed
    bool optimal = false;
    bool hasValue = false;
    double value = 0.0;
    double seconds = 0.0;
    long long nodes = -1;
    std::string wrong; // why the answer is wrong, or empty
};

struct Options {
    double limit = DEFAULT_LIMIT;
    int jobs = DEFAULT_JOBS;
    int threads = 1;
    bool cbc = true;
    bool speedup = false;
    double minTime = SPEEDUP_MIN, maxTime = SPEEDUP_MAX;
    std::vector<std::string> only;
    std::string program;
    std::string cbcPath;
};

std::string dataDir() { return ZORVA_BENCH_DATA; }

std::vector<Reference> references() {
    std::vector<Reference> refs;
    std::ifstream in(dataDir() + "/miplib3/optimal.tsv");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream f(line);
        Reference r;
        int rows, cols, ints;
        std::string proven;
        if (f >> r.name >> rows >> cols >> ints >> r.best >> proven) {
            r.proven = proven == "yes";
            refs.push_back(r);
        }
    }
    return refs;
}

// The directory of this program, to find mps_ZORVA in the build tree.
std::string selfDir() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return ".";
    buf[n] = '\0';
    std::string p(buf);
    return p.substr(0, p.rfind('/'));
}

bool fileExists(const std::string& p) { return access(p.c_str(), X_OK) == 0; }

std::string findOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return "";
    std::istringstream dirs(path);
    std::string d;
    while (std::getline(dirs, d, ':'))
        if (!d.empty() && fileExists(d + "/" + name)) return d + "/" + name;
    return "";
}

// Integer columns of the file: those between 'INTORG' and 'INTEND' markers, and those of BV, UI
// and LI bounds (the test reader knows only the latter).
std::vector<char> integerColumns(const std::string& file, const testmps::Problem& p) {
    std::vector<char> isInt(p.colInt.begin(), p.colInt.end());
    std::map<std::string, int> idx;
    for (int j = 0; j < p.cols(); ++j) idx[p.colNames[j]] = j;
    std::istringstream text([&] {
        std::string cmd = "gzip -dc '" + file + "'";
        std::string out;
        FILE* f = popen(cmd.c_str(), "r");
        if (f == nullptr) return out;
        char buf[1 << 16];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), f)) > 0) out.append(buf, n);
        pclose(f);
        return out;
    }());
    std::string line;
    bool inColumns = false, intOn = false;
    while (std::getline(text, line)) {
        if (line.rfind("COLUMNS", 0) == 0) inColumns = true;
        else if (line.rfind("RHS", 0) == 0 || line.rfind("BOUNDS", 0) == 0) inColumns = false;
        if (!inColumns) continue;
        std::istringstream f(line);
        std::string a, b, c;
        f >> a >> b >> c;
        if (b == "'MARKER'") intOn = c.rfind("'INTORG'", 0) == 0;
        else if (intOn && idx.count(a)) isInt[idx[a]] = 1;
    }
    return isInt;
}

// Checks values by column name against the problem; returns why they are wrong, or "".
std::string checkValues(const testmps::Problem& p, const std::vector<char>& isInt,
                        const std::map<std::string, double>& values, double claimed) {
    std::vector<double> x(static_cast<size_t>(p.cols()), 0.0);
    for (int j = 0; j < p.cols(); ++j) {
        auto it = values.find(p.colNames[j]);
        if (it != values.end()) x[j] = it->second;
        if (isInt[j] && std::fabs(x[j] - std::round(x[j])) > INT_TOL) return "column " + p.colNames[j] + " not integral";
    }
    const testmps::Check c = testmps::checkPoint(p, x, FEAS_TOL);
    if (testmps::relError(c.objective, claimed) > VALUE_TOL) return "objective of the solution differs from the claim";
    if (c.maxBoundViolation > FEAS_TOL) return "solution violates " + c.worst;
    // A solution file holds its values to some ten significant digits, and a solver meets a row
    // within a tolerance of the row's own size: a row is broken when it misses its sides by more
    // than FEAS_TOL times the largest of 1, its side and the sum of its terms' magnitudes.
    std::vector<double> act(static_cast<size_t>(p.rows()), 0.0), size(static_cast<size_t>(p.rows()), 0.0);
    for (int j = 0; j < p.cols(); ++j) {
        for (int k = p.colStart[j]; k < p.colStart[j + 1]; ++k) {
            act[p.entryRow[k]] += p.entryVal[k] * x[j];
            size[p.entryRow[k]] += std::fabs(p.entryVal[k] * x[j]);
        }
    }
    for (int i = 0; i < p.rows(); ++i) {
        const double lo = p.rowLo[i], up = p.rowUp[i];
        const double miss = std::max({lo - act[i], act[i] - up, 0.0});
        const double side = std::max(std::fabs(lo) < testmps::kInf ? std::fabs(lo) : 0.0,
                                     std::fabs(up) < testmps::kInf ? std::fabs(up) : 0.0);
        if (miss > FEAS_TOL * std::max({1.0, side, size[i]}))
            return "solution violates row " + p.rowNames[i] + " (activity " + std::to_string(act[i]) + ")";
    }
    return "";
}

void judge(Outcome& o, const Reference& ref, const std::string& file, const std::map<std::string, double>& values,
           bool haveValues) {
    if (o.status == "infeas") {
        o.wrong = "claims infeasibility";
        return;
    }
    if (!o.hasValue) return;
    if (ref.proven && o.optimal && testmps::relError(o.value, ref.best) > VALUE_TOL) o.wrong = "wrong optimum";
    if (ref.proven && o.value < ref.best - VALUE_TOL * std::max(1.0, std::fabs(ref.best)))
        o.wrong = "value better than the proven optimum";
    if (!o.wrong.empty() || !haveValues) return;
    testmps::Problem p;
    std::string err;
    if (!testmps::readFile(file, p, err)) return;
    o.wrong = checkValues(p, integerColumns(file, p), values, o.value);
}

// The outcome of an mps_ZORVA run from its standard output and solution file.
Outcome zorvaOutcome(const testproc::Child& c, const std::string& out, const std::string& sol,
                     const Reference& ref, const std::string& file) {
    Outcome o;
    o.seconds = c.seconds();
    std::map<std::string, double> values;
    std::istringstream s(sol);
    std::string tag;
    if (s >> tag) {
        if (tag == "=obj=" && (s >> o.value)) {
            o.hasValue = true;
            std::string name;
            double v;
            while (s >> name >> v) values[name] = v;
        } else if (tag == "=infeas=") {
            o.status = "infeas";
        } else if (tag == "=unbounded=") {
            o.status = "unbounded";
        }
    }
    const size_t nodes = out.find("Branch-and-Cut nodes: ");
    if (nodes != std::string::npos) o.nodes = std::atoll(out.c_str() + nodes + std::strlen("Branch-and-Cut nodes: "));
    o.optimal = o.hasValue && out.find("optimality proven") != std::string::npos;
    if (c.killed()) o.status = "killed";
    else if (c.exitCode() != 0) o.status = "error";
    else if (o.optimal) o.status = "opt";
    else if (o.status == "infeas" || o.status == "unbounded") {
    } else if (out.find("Time limit reached") != std::string::npos) o.status = "limit";
    else o.status = o.hasValue ? "feasible" : "nosol";
    judge(o, ref, file, values, o.hasValue);
    return o;
}

// The outcome of a cbc run from its standard output and solution file.
Outcome cbcOutcome(const testproc::Child& c, const std::string& out, const std::string& sol, const Reference& ref,
                   const std::string& file) {
    Outcome o;
    o.seconds = c.seconds();
    std::map<std::string, double> values;
    std::istringstream s(sol);
    std::string first;
    std::getline(s, first);
    std::string line;
    while (std::getline(s, line)) {
        std::istringstream f(line);
        std::string idx, name;
        double v;
        if (f >> idx) {
            if (idx == "**") f >> idx; // an infeasibility marker before the index
            if (f >> name >> v) values[name] = v;
        }
    }
    const size_t ov = out.find("Objective value:");
    if (ov != std::string::npos && !values.empty()) {
        o.hasValue = true;
        o.value = std::atof(out.c_str() + ov + std::strlen("Objective value:"));
    }
    const size_t en = out.find("Enumerated nodes:");
    if (en != std::string::npos) o.nodes = std::atoll(out.c_str() + en + std::strlen("Enumerated nodes:"));
    if (c.killed()) o.status = "killed";
    else if (out.find("Result - Optimal solution found") != std::string::npos) o.status = "opt", o.optimal = o.hasValue;
    else if (out.find("Result - Problem proven infeasible") != std::string::npos) o.status = "infeas";
    else if (out.find("Stopped on time") != std::string::npos) o.status = "limit";
    else if (c.exitCode() != 0) o.status = "error";
    else o.status = o.hasValue ? "feasible" : "nosol";
    judge(o, ref, file, values, o.hasValue);
    return o;
}

// One queued run.
struct Job {
    Solver solver;
    size_t problem;
    int threads;
    std::string dir;
    std::unique_ptr<testproc::Child> child;
    Outcome result;
};

std::vector<std::string> commandOf(const Options& opt, const Job& j, const std::string& file) {
    const std::string limit = std::to_string(static_cast<long long>(opt.limit));
    if (j.solver == Solver::ZORVA)
        return {opt.program, "-time", limit, "-threads", std::to_string(j.threads), "-solfile", j.dir + "/sol", file};
    return {opt.cbcPath, file, "-sec", limit, "-threads", std::to_string(j.threads), "-solve", "-solu", j.dir + "/sol"};
}

// Runs the jobs, at most `parallel` at a time, and fills their results.
void runJobs(const Options& opt, const std::vector<Reference>& refs, std::vector<Job>& jobs, int parallel,
             const std::string& work) {
    size_t next = 0, done = 0;
    std::vector<Job*> active;
    while (done < jobs.size()) {
        while (static_cast<int>(active.size()) < parallel && next < jobs.size()) {
            Job& j = jobs[next];
            j.dir = work + "/job" + std::to_string(next);
            testproc::removeTree(j.dir);
            std::string mk = "mkdir -p '" + j.dir + "'";
            if (std::system(mk.c_str()) != 0) return;
            const std::string file = dataDir() + "/miplib3/" + refs[j.problem].name + ".mps.gz";
            j.child = std::make_unique<testproc::Child>();
            j.child->start(commandOf(opt, j, file), j.dir, j.dir + "/out", j.dir + "/err");
            active.push_back(&j);
            ++next;
        }
        for (size_t k = 0; k < active.size();) {
            Job& j = *active[k];
            if (!j.child->poll(opt.limit + GRACE)) {
                ++k;
                continue;
            }
            const std::string file = dataDir() + "/miplib3/" + refs[j.problem].name + ".mps.gz";
            const std::string out = testproc::readText(j.dir + "/out");
            const std::string sol = testproc::readText(j.dir + "/sol");
            j.result = j.solver == Solver::ZORVA ? zorvaOutcome(*j.child, out, sol, refs[j.problem], file)
                                                 : cbcOutcome(*j.child, out, sol, refs[j.problem], file);
            testproc::removeTree(j.dir);
            active.erase(active.begin() + static_cast<long>(k));
            ++done;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
    }
}

void printOutcome(const Outcome& o) {
    char value[32] = "-";
    if (o.hasValue) std::snprintf(value, sizeof(value), "%.10g", o.value);
    std::printf(" | %-9s %16s %8.2f %9lld", o.status.c_str(), value, o.seconds, o.nodes);
}

double shiftedGeoMean(const std::vector<double>& t) {
    if (t.empty()) return 0.0;
    double s = 0.0;
    for (double x : t) s += std::log(x + GEO_SHIFT);
    return std::exp(s / static_cast<double>(t.size())) - GEO_SHIFT;
}

void summary(const char* name, const std::vector<Outcome>& res, double limit) {
    int solved = 0, wrong = 0;
    std::vector<double> times;
    for (const Outcome& o : res) {
        const bool ok = o.optimal && o.wrong.empty() && o.seconds <= limit + GRACE;
        solved += ok;
        wrong += !o.wrong.empty();
        times.push_back(ok ? o.seconds : limit);
    }
    std::printf("%-6s solved %d of %zu, wrong %d, shifted geometric mean %.2f s (shift %.0f s, unsolved at %.0f s)\n",
                name, solved, res.size(), wrong, shiftedGeoMean(times), GEO_SHIFT, limit);
}

std::vector<std::string> splitList(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty()) out.push_back(item);
    return out;
}

bool parse(int argc, char** argv, Options& opt) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--time") opt.limit = std::atof(next());
        else if (a == "--jobs") opt.jobs = std::max(1, std::atoi(next()));
        else if (a == "--threads") opt.threads = std::max(1, std::atoi(next()));
        else if (a == "--only") opt.only = splitList(next());
        else if (a == "--no-cbc") opt.cbc = false;
        else if (a == "--speedup") opt.speedup = true;
        else if (a == "--min") opt.minTime = std::atof(next());
        else if (a == "--max") opt.maxTime = std::atof(next());
        else if (a == "--program") opt.program = next();
        else {
            std::fprintf(stderr, "unknown argument %s\n", a.c_str());
            return false;
        }
    }
    if (opt.limit <= 0.0) opt.limit = DEFAULT_LIMIT;
    if (opt.program.empty()) opt.program = selfDir() + "/../apps/mps/mps_ZORVA";
    if (opt.cbc) opt.cbcPath = findOnPath("cbc");
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options opt;
    if (!parse(argc, argv, opt)) return 1;
    if (!fileExists(opt.program)) {
        std::fprintf(stderr, "mps_ZORVA not found at %s (use --program)\n", opt.program.c_str());
        return 1;
    }
    std::vector<Reference> refs;
    for (const Reference& r : references())
        if (opt.only.empty() || std::find(opt.only.begin(), opt.only.end(), r.name) != opt.only.end())
            refs.push_back(r);
    const bool withCbc = !opt.cbcPath.empty();
    if (!withCbc) std::printf("cbc is not installed (package coinor-cbc): mps_ZORVA alone\n");
    const std::string work = testproc::makeTempDir("bench_miplib");

    std::vector<Solver> solvers = {Solver::ZORVA};
    if (withCbc) solvers.push_back(Solver::CBC);
    const int firstThreads = opt.speedup ? 1 : opt.threads;
    std::vector<Job> jobs;
    for (size_t p = 0; p < refs.size(); ++p)
        for (Solver s : solvers) jobs.push_back(Job{s, p, firstThreads, "", nullptr, Outcome()});
    std::printf("MIPLIB3: %zu problems, time limit %.0f s, %d thread(s), %d runs side by side\n", refs.size(),
                opt.limit, firstThreads, opt.jobs);
    runJobs(opt, refs, jobs, opt.jobs, work);

    std::printf("%-10s | %-9s %16s %8s %9s", "problem", "ZORVA", "objective", "time", "nodes");
    if (withCbc) std::printf(" | %-9s %16s %8s %9s", "cbc", "objective", "time", "nodes");
    std::printf("\n");
    std::vector<Outcome> byZorva, byCbc;
    for (size_t p = 0; p < refs.size(); ++p) {
        std::printf("%-10s", refs[p].name.c_str());
        std::string wrong;
        for (const Job& j : jobs) {
            if (j.problem != p) continue;
            printOutcome(j.result);
            (j.solver == Solver::ZORVA ? byZorva : byCbc).push_back(j.result);
            if (!j.result.wrong.empty())
                wrong += std::string(" WRONG(") + (j.solver == Solver::ZORVA ? "ZORVA" : "cbc") + ": " + j.result.wrong + ")";
        }
        std::printf("%s\n", wrong.c_str());
    }
    summary("ZORVA", byZorva, opt.limit);
    if (withCbc) summary("cbc", byCbc, opt.limit);

    if (opt.speedup) {
        std::printf("\nSpeed-up from 1 to %d threads on the problems solved in %.0f to %.0f s with one thread\n",
                    SPEEDUP_THREADS, opt.minTime, opt.maxTime);
        std::vector<Job> fast;
        for (const Job& j : jobs)
            if (j.result.optimal && j.result.wrong.empty() && j.result.seconds >= opt.minTime &&
                j.result.seconds <= opt.maxTime)
                fast.push_back(Job{j.solver, j.problem, SPEEDUP_THREADS, "", nullptr, Outcome()});
        runJobs(opt, refs, fast, 1, work);
        for (Solver s : solvers) {
            std::vector<double> logs;
            const char* name = s == Solver::ZORVA ? "ZORVA" : "cbc";
            for (const Job& f : fast) {
                if (f.solver != s) continue;
                const Job* one = nullptr;
                for (const Job& j : jobs)
                    if (j.solver == s && j.problem == f.problem) one = &j;
                const double ratio = one->result.seconds / std::max(f.result.seconds, 1e-3);
                std::printf("%-6s %-10s 1 thread %8.2f s, %d threads %8.2f s (%s), speed-up %.2f\n", name,
                            refs[f.problem].name.c_str(), one->result.seconds, SPEEDUP_THREADS, f.result.seconds,
                            f.result.status.c_str(), ratio);
                logs.push_back(std::log(ratio));
            }
            double g = 0.0;
            for (double l : logs) g += l;
            if (logs.empty()) std::printf("%-6s no problem in the range\n", name);
            else std::printf("%-6s geometric mean speed-up %.2f on %zu problems\n", name, std::exp(g / logs.size()), logs.size());
        }
    }
    testproc::removeTree(work);
    return 0;
}
