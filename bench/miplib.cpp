// MIPLIB3 benchmark of mps_ZORVA, with Debian's cbc (package coinor-cbc) as a peer when it is
// installed: every problem of data/miplib3 under a time limit, several runs side by side, each
// solver on the same machine in the same run.
//
// Per problem it prints status, objective, wall time, nodes and peak memory (the maximum resident
// set of the child, in MiB) of each solver, and marks a wrong
// answer: a claimed optimum that differs from a proven reference value (relative error above
// 1e-6), a value better than a proven optimum, a solution that breaks a row (by more than 1e-6 of the row's size), a bound or an
// integrality of the file, or a claim of infeasibility. Then the solved count (proven optimal
// within the limit) and the shifted geometric mean of the times (shift 1 s; an unsolved problem
// counts with the time limit). With cbc in the run, the summary compares the peak memory of each
// ZORVA run with cbc's on the same problem: geometric mean of the ratios and the problems above 2x.
//
// With --speedup it measures the wall-time speed-up from 1 to 8 threads on the problems that a
// solver solves in 5 to 60 s with one thread (8-thread runs one at a time), and prints each ratio
// and their geometric mean, with the node throughput (nodes per second) of both runs. For ZORVA it
// also prints the part of the one-thread run before the tree search (preprocessing, probing and the
// root node, which run on one thread) and the speed-up that part allows with 8 threads.
//
// With --root-gap it measures the root node alone: the share of the gap between the LP relaxation
// and the optimum that each solver closes at the root (preprocessing and cut rounds), with all
// cut families on, with each family off, and with each family alone (see the root-gap section).
//
// With --no-probing the ZORVA runs have probing off: they run bench_mpsNoProbing, the command of
// mps_ZORVA with that one setting changed; with --probing-both both run, as two solvers.
//
//   bench_miplib [--time S] [--jobs J] [--threads N] [--only a,b,c] [--no-cbc] [--speedup]
//                [--min S] [--max S] [--program PATH] [--root-gap] [--all-families]
//                [--no-probing | --probing-both]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "childProcess.h"
#include "mps.h"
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
constexpr double KIB_PER_MIB = 1024.0;
constexpr double MEMORY_RATIO_LIMIT = 2.0; // peak memory against cbc's that the summary lists

struct Reference {
    std::string name;
    double best = 0.0;
    bool proven = false;
    double lp = 0.0; // value of the LP relaxation of the file
    bool hasLp = false;
};

// The solvers of a run: mps_ZORVA as built, mps_ZORVA with probing off, and cbc.
enum class Solver { ZORVA, ZORVA_NO_PROBING, CBC };

const char* solverName(Solver s) {
    switch (s) {
    case Solver::ZORVA:
        return "ZORVA";
    case Solver::ZORVA_NO_PROBING:
        return "ZORVA-np";
    case Solver::CBC:
        break;
    }
    return "cbc";
}

bool isZorva(Solver s) { return s != Solver::CBC; }


struct Outcome {
    std::string status = "-"; // opt, infeas, limit, nosol, error, killed
    bool optimal = false;
    bool hasValue = false;
    double value = 0.0;
    double seconds = 0.0;
    long long nodes = -1;
    long maxRssKb = 0;  // peak resident set of the run, KiB (0: unknown)
    double searchStart = -1.0; // seconds before the tree search began (preprocessing and root), -1: unknown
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
    std::string noProbingProgram; // mps_ZORVA's command with probing off (bench_mpsNoProbing)
    std::string cbcPath;
    bool rootGap = false;
    bool allFamilies = false;
    bool probingOn = true;   // mps_ZORVA runs as built
    bool probingOff = false; // mps_ZORVA runs with probing off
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
            r.hasLp = static_cast<bool>(f >> r.lp);
            refs.push_back(r);
        }
    }
    return refs;
}

// The path of this program (empty when unknown), which also runs the root-only runs of this library.
std::string selfPath() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return "";
    buf[n] = '\0';
    return buf;
}

// The directory of this program, to find mps_ZORVA in the build tree.
std::string selfDir() {
    const std::string p = selfPath();
    if (p.empty()) return ".";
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

// The time of the first progress line of the tree search in mps_ZORVA's output: everything before
// it (reading, preprocessing with probing, the root node) runs on one thread. -1 when the search
// printed no progress line (a problem settled at the root).
double searchStartSeconds(const std::string& out) {
    const size_t header = out.find("Best Solution");
    if (header == std::string::npos) return -1.0;
    const size_t line = out.find('\n', header);
    if (line == std::string::npos) return -1.0;
    char* end = nullptr;
    const double t = std::strtod(out.c_str() + line + 1, &end);
    return end != out.c_str() + line + 1 ? t : -1.0;
}

// The outcome of an mps_ZORVA run from its standard output and solution file.
Outcome zorvaOutcome(const testproc::Child& c, const std::string& out, const std::string& sol,
                     const Reference& ref, const std::string& file) {
    Outcome o;
    o.seconds = c.seconds();
    o.maxRssKb = c.maxRssKb();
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
    o.searchStart = searchStartSeconds(out);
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
    o.maxRssKb = c.maxRssKb();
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

// ---------------------------------------------------------------------------------------
// Root gap: settings and outcomes of root-only runs
// ---------------------------------------------------------------------------------------
//
// A root-only run of this library is a child process of this program (ROOT_WORKER_FLAG) that reads
// the file with a CMPS, switches cut families off through their node patterns, as the options of
// mps_ZORVA do, and solves with one thread; the progress line that opens the search carries the
// bound of the processed root (after its cut rounds and restarts), and the child writes one
// ROOT_LINE_TAG line and ends there. A cbc run stops after its root with -maxNodes 0.

constexpr const char* ROOT_WORKER_FLAG = "--root-worker";
constexpr const char* ROOT_LINE_TAG = "ROOTGAP";
// A node pattern that no node meets: the root counts as the first node taken, at height 0.
constexpr int NEVER_NODES = 0;
constexpr int NEVER_HEIGHT = -1;
constexpr double NO_OBJ_BOUND = 1e20; // mps_ZORVA's objective bound when none is given
constexpr double PERCENT = 100.0;
// A gap between LP relaxation and optimum below this (relative to the optimum, at least 1) is none.
constexpr double NO_GAP = 1e-9;
constexpr double ROUNDS_TO_ZERO = 0.05; // a share in percent that prints as 0.0

// One switch of the cut families: its name, the cut types the family makes (the first gates its
// rounds, and the node patterns of all of them are set to switch it), and the cbc cut generator
// that comes closest (empty: none). familySwitch names every family of CMIP::enCutFamily, so a
// family added there is a compiler warning (-Wswitch) until it is described here.
struct FamilySwitch {
    const char* name = "";
    std::vector<int> types;
    const char* cbc = "";
};

FamilySwitch familySwitch(CMIP::enCutFamily f) {
    switch (f) {
    case CMIP::FAMILY_PARITY:
        return {"parity", {CMIP::CUT_PARITY}, ""};
    case CMIP::FAMILY_KNAPSACK:
        return {"knapsack", {CMIP::CUT_KNAPSACK}, "knapsackCuts"};
    case CMIP::FAMILY_IMPLIED_CLICK:
    case CMIP::FAMILY_PACKING_CLICK:
        return {"clique", {CMIP::CUT_CLICK}, "cliqueCuts"};
    case CMIP::FAMILY_VAR_BOUND:
        return {"varbound", {CMIP::CUT_VAR_BOUND}, "probingCuts"};
    case CMIP::FAMILY_DISJUNCTION:
        return {"disjunct", {CMIP::CUT_DISJUNCTION}, "liftAndProjectCuts"};
    case CMIP::FAMILY_MOD2:
        return {"mod-2", {CMIP::CUT_MOD2_SPARSE, CMIP::CUT_MOD2_DENSE}, "zeroHalfCuts"};
    case CMIP::FAMILY_MIR:
        return {"MIR", {CMIP::CUT_MIR, CMIP::CUT_MIXED_KNAPSACK}, "mixedIntegerRoundingCuts"};
    case CMIP::FAMILY_GOMORY:
        return {"Gomory", {CMIP::CUT_GOMORY_SPARSE, CMIP::CUT_GOMORY_DENSE}, "gomoryCuts"};
    case CMIP::CUT_FAMILY_NUM:
        break;
    }
    return {};
}

// The switches of all families in the order the cut rounds run them, each once (families that
// share their cut types share a switch).
std::vector<FamilySwitch> familySwitches() {
    std::vector<FamilySwitch> out;
    for (int f = 0; f < CMIP::CUT_FAMILY_NUM; ++f) {
        FamilySwitch s = familySwitch(static_cast<CMIP::enCutFamily>(f));
        const bool seen = std::any_of(out.begin(), out.end(), [&](const FamilySwitch& o) { return o.types == s.types; });
        if (!seen && !s.types.empty()) out.push_back(s);
    }
    return out;
}

unsigned int typeBits(const FamilySwitch& s) {
    unsigned int bits = 0;
    for (int k : s.types) bits |= CMIP::cutTypeBit(k);
    return bits;
}

constexpr unsigned int ALL_BUILTIN_BITS = CMIP::cutTypeBit(CMIP::BUILTIN_CUT_TYPE_NUM) - 1;

// The cut families of one root-only run.
struct RootSetting {
    enum Kind { ALL_ON, FAMILY_OFF, FAMILY_ALONE };
    Kind kind = ALL_ON;
    const FamilySwitch* family = nullptr; // for FAMILY_OFF and FAMILY_ALONE

    // The built-in cut types switched off.
    unsigned int offBits() const {
        if (kind == ALL_ON) return 0;
        return kind == FAMILY_OFF ? typeBits(*family) : ALL_BUILTIN_BITS & ~typeBits(*family);
    }
    // cbc's switches: none for ALL_ON (its defaults), the family's generator off, or all cut
    // generators off but the family's.
    std::vector<std::string> cbcArgs() const {
        if (kind == ALL_ON || family->cbc[0] == '\0') return {};
        const std::string sw = std::string("-") + family->cbc;
        if (kind == FAMILY_OFF) return {sw, "off"};
        return {"-cutsOnOff", "off", sw, "on"};
    }
};

// What a root-only run gave. Status: "root" (the root was processed and left open), "solved" (the
// root or the preprocessing decided the problem), "limit" (the time limit cut the root short; a
// bound is given when one is known), "infeas" (claims infeasibility), "error", "killed",
// "nobound" (cbc ended without a bound that this program could read), "-" (not run).
struct RootOutcome {
    std::string status = "-";
    bool hasBound = false;
    double bound = 0.0;  // root bound in the file's sense
    bool hasLp = false;
    double lp = 0.0;     // this library: LP value at the first cut round; cbc: its continuous value
    double seconds = 0.0;
    int rounds = 0;      // this library: cut rounds at the root (all restarts)
    std::vector<long long> typeCuts; // this library: cuts made at the root per built-in type
};

bool parseNumber(const std::string& token, double& v) {
    if (token.empty() || token == "-") return false;
    char* end = nullptr;
    v = std::strtod(token.c_str(), &end);
    return *end == '\0' && std::isfinite(v);
}

// A number after the first occurrence of key in text.
bool numberAfter(const std::string& text, const char* key, double& v) {
    const size_t at = text.find(key);
    if (at == std::string::npos) return false;
    const char* p = text.c_str() + at + std::strlen(key);
    char* end = nullptr;
    v = std::strtod(p, &end);
    return end != p && std::isfinite(v);
}

// The outcome of a root-only run of this library from the line its child wrote:
// ROOTGAP status lp bound seconds rounds cuts-of-type-0,...
RootOutcome zorvaRootOutcome(const testproc::Child& c, const std::string& out) {
    RootOutcome o;
    o.seconds = c.seconds();
    const std::string tag = std::string(ROOT_LINE_TAG) + " ";
    const size_t at = out.find(tag);
    if (at == std::string::npos) {
        o.status = c.killed() ? "killed" : "error";
        return o;
    }
    std::istringstream f(out.substr(at + tag.size(), out.find('\n', at) - at - tag.size()));
    std::string lp, bound, cuts;
    double seconds = 0.0;
    f >> o.status >> lp >> bound >> seconds >> o.rounds >> cuts;
    o.hasLp = parseNumber(lp, o.lp);
    o.hasBound = parseNumber(bound, o.bound);
    if (seconds > 0.0) o.seconds = seconds;
    std::istringstream list(cuts);
    std::string item;
    while (std::getline(list, item, ',')) o.typeCuts.push_back(std::atoll(item.c_str()));
    return o;
}

// The outcome of a root-only cbc run (-maxNodes 0) from its output.
RootOutcome cbcRootOutcome(const testproc::Child& c, const std::string& out) {
    RootOutcome o;
    o.seconds = c.seconds();
    o.hasLp = numberAfter(out, "Continuous objective value is ", o.lp);
    if (c.killed()) {
        o.status = "killed";
    } else if (out.find("Result - Optimal solution found") != std::string::npos) {
        o.status = "solved";
        o.hasBound = numberAfter(out, "Objective value:", o.bound);
    } else if (out.find("Result - Problem proven infeasible") != std::string::npos) {
        o.status = "infeas";
    } else {
        o.status = out.find("Result - Stopped on time") != std::string::npos ? "limit" : "root";
        // The bound after the root: the final report's, else the partial search's best possible,
        // else the root's cut line (printed to six digits only).
        o.hasBound = numberAfter(out, "Lower bound:", o.bound) || numberAfter(out, "Upper bound:", o.bound) ||
                     numberAfter(out, "(best possible ", o.bound);
        const size_t cutLine = out.find("Cuts at root node changed objective from ");
        if (!o.hasBound && cutLine != std::string::npos) o.hasBound = numberAfter(out.substr(cutLine), " to ", o.bound);
        if (!o.hasBound && o.status == "root") o.status = c.exitCode() != 0 ? "error" : "nobound";
    }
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
    const RootSetting* root = nullptr; // a root-only run with these families, or a whole solve
    RootOutcome rootResult;
};

std::vector<std::string> commandOf(const Options& opt, const Job& j, const std::string& file) {
    const std::string limit = std::to_string(static_cast<long long>(opt.limit));
    if (j.root != nullptr) {
        if (j.solver == Solver::ZORVA)
            return {selfPath(), ROOT_WORKER_FLAG, file, limit, std::to_string(j.root->offBits())};
        std::vector<std::string> cmd = {opt.cbcPath, file};
        for (const std::string& a : j.root->cbcArgs()) cmd.push_back(a);
        for (const char* a : {"-sec", limit.c_str(), "-maxNodes", "0", "-solve"}) cmd.push_back(a);
        return cmd;
    }
    if (isZorva(j.solver))
        return {j.solver == Solver::ZORVA_NO_PROBING ? opt.noProbingProgram : opt.program, "-time", limit, "-threads", std::to_string(j.threads), "-solfile", j.dir + "/sol", file};
    // cbc counts its -sec in processor time unless told otherwise, which with several threads
    // would stop it long before the wall-clock limit that mps_ZORVA keeps.
    return {opt.cbcPath, file, "-timeMode", "elapsed", "-sec", limit, "-threads", std::to_string(j.threads), "-solve",
            "-solu", j.dir + "/sol"};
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
            if (j.root != nullptr)
                j.rootResult = j.solver == Solver::ZORVA ? zorvaRootOutcome(*j.child, out) : cbcRootOutcome(*j.child, out);
            else
                j.result = isZorva(j.solver) ? zorvaOutcome(*j.child, out, sol, refs[j.problem], file)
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
    std::printf(" | %-9s %16s %8.2f %9lld %8.1f", o.status.c_str(), value, o.seconds, o.nodes,
                static_cast<double>(o.maxRssKb) / KIB_PER_MIB);
}

double shiftedGeoMean(const std::vector<double>& t) {
    if (t.empty()) return 0.0;
    double s = 0.0;
    for (double x : t) s += std::log(x + GEO_SHIFT);
    return std::exp(s / static_cast<double>(t.size())) - GEO_SHIFT;
}

void summary(const char* name, const std::vector<Outcome>& res, double limit) {
    int solved = 0, wrong = 0;
    long long nodes = 0;
    std::vector<double> times;
    for (const Outcome& o : res) {
        const bool ok = o.optimal && o.wrong.empty() && o.seconds <= limit + GRACE;
        solved += ok;
        if (ok && o.nodes > 0) nodes += o.nodes;
        wrong += !o.wrong.empty();
        times.push_back(ok ? o.seconds : limit);
    }
    std::printf("%-8s solved %d of %zu, wrong %d, shifted geometric mean %.2f s (shift %.0f s, unsolved at %.0f s), "
                "%lld nodes on the solved problems\n",
                name, solved, res.size(), wrong, shiftedGeoMean(times), GEO_SHIFT, limit, nodes);
}

// Compares the peak memory of one solver's runs with cbc's, problem by problem.
void memorySummary(const char* name, const std::vector<Outcome>& res, const std::vector<Outcome>& cbc,
                   const std::vector<Reference>& refs) {
    double logSum = 0.0;
    int count = 0;
    std::string above;
    int aboveCount = 0;
    for (size_t p = 0; p < res.size() && p < cbc.size(); ++p) {
        if (res[p].maxRssKb <= 0 || cbc[p].maxRssKb <= 0) continue;
        const double ratio = static_cast<double>(res[p].maxRssKb) / static_cast<double>(cbc[p].maxRssKb);
        logSum += std::log(ratio);
        ++count;
        if (ratio > MEMORY_RATIO_LIMIT) {
            char item[64];
            std::snprintf(item, sizeof(item), " %s(%.1fx)", refs[p].name.c_str(), ratio);
            above += item;
            ++aboveCount;
        }
    }
    if (count == 0) return;
    std::printf("%-8s peak memory against cbc: geometric mean ratio %.2f on %d problems, %d above %.0fx%s\n", name,
                std::exp(logSum / count), count, aboveCount, MEMORY_RATIO_LIMIT, above.c_str());
}

// The geometric mean of values given by their logarithms (none: 1).
double geometricMean(const std::vector<double>& logs) {
    double g = 0.0;
    for (double l : logs) g += l;
    return logs.empty() ? 1.0 : std::exp(g / static_cast<double>(logs.size()));
}

// Nodes per second of a run, or -1 when its node count is unknown.
double nodeRate(const Outcome& o) {
    return o.nodes >= 0 ? static_cast<double>(o.nodes) / std::max(o.seconds, 1e-3) : -1.0;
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
        else if (a == "--root-gap") opt.rootGap = true;
        else if (a == "--all-families") opt.allFamilies = true;
        else if (a == "--no-probing") opt.probingOn = false, opt.probingOff = true;
        else if (a == "--probing-both") opt.probingOn = true, opt.probingOff = true;
        else {
            std::fprintf(stderr, "unknown argument %s\n", a.c_str());
            return false;
        }
    }
    if (opt.limit <= 0.0) opt.limit = DEFAULT_LIMIT;
    if (opt.program.empty()) opt.program = selfDir() + "/../apps/mps/mps_ZORVA";
    opt.noProbingProgram = selfDir() + "/bench_mpsNoProbing";
    if (opt.cbc) opt.cbcPath = findOnPath("cbc");
    return true;
}

// ---------------------------------------------------------------------------------------
// Root gap: the child that runs the root of this library, and the tables
// ---------------------------------------------------------------------------------------

// A reader that notes the LP value at its first cut round and ends the process with its report
// once the root is processed (the first progress line of the search carries the root's bound).
class RootProbe : public CMPS {
public:
    explicit RootProbe(const char* name) : CMPS(name) {}
    double start = 0.0;
    bool hasLp = false;
    double lp = 0.0;
    int rounds = 0;

    void cutInfo(long long time, int round, double value, int fractional, int cuts) override {
        if (!hasLp) {
            hasLp = true;
            lp = value;
        }
        ++rounds;
        CMPS::cutInfo(time, round, value, fractional, cuts);
    }
    void mipInfo(char* time, int nodes, int leaves, double record, double bound, double gap, int records,
                 bool maximise, bool header) override {
        CMPS::mipInfo(time, nodes, leaves, record, bound, gap, records, maximise, header);
        report("root", true, bound);
        std::_Exit(0);
    }
    // Writes the ROOT_LINE_TAG line (see zorvaRootOutcome).
    void report(const char* status, bool hasBound, double bound) {
        std::cout.flush();
        char lpText[32] = "-", boundText[32] = "-";
        if (hasLp) std::snprintf(lpText, sizeof(lpText), "%.12g", lp);
        if (hasBound && std::isfinite(bound) && std::fabs(bound) < CLP::INF - 1)
            std::snprintf(boundText, sizeof(boundText), "%.12g", bound);
        std::string cuts;
        for (int k = 0; k < BUILTIN_CUT_TYPE_NUM; ++k) {
            if (k > 0) cuts += ",";
            cuts += std::to_string(m_piCutStat != nullptr ? m_piCutStat[k][0] : 0);
        }
        std::printf("\n%s %s %s %s %.3f %d %s\n", ROOT_LINE_TAG, status, lpText, boundText, testproc::now() - start,
                    rounds, cuts.c_str());
        std::fflush(stdout);
    }
};

// The child of a root-only run: reads file, switches off the built-in cut types of offBits and
// processes the root with one thread under the time limit.
int rootWorker(const std::string& file, long long limit, unsigned int offBits) {
    std::string name = file.substr(file.rfind('/') + 1);
    name = name.substr(0, name.find('.'));
    try {
        RootProbe mps(name.c_str());
        mps.start = testproc::now();
        mps.setThreadNum(1);
        mps.read(file.c_str());
        if (!(mps.m_uState & CLP::STATE_PREPARED)) {
            mps.report("infeas", false, 0.0);
            return 0;
        }
        if (!(mps.m_uState & CLP::STATE_SOLVED)) {
            for (int k = 0; k < CMIP::BUILTIN_CUT_TYPE_NUM; ++k) {
                if (!(offBits & CMIP::cutTypeBit(k))) continue;
                mps.m_sCutProp[k].m_iNodes = NEVER_NODES;
                mps.m_sCutProp[k].m_iHeight = NEVER_HEIGHT;
                mps.m_uUserCutTypes |= CMIP::cutTypeBit(k);
            }
            mps.changeObjBound(NO_OBJ_BOUND);
        }
        mps.optimize(limit, 0.0, nullptr);
        // Here the search never started: the root (or the preparation) decided the problem, or the
        // time ran out first.
        if (mps.isSolutionOptimal()) mps.report("solved", true, mps.getObjVal());
        else if (mps.isInfeasible()) mps.report("infeas", false, 0.0);
        else if (mps.m_uState & CMIP::STATE_TIME_LIMIT) mps.report("limit", true, mps.m_dObjVal);
        else mps.report("error", false, 0.0);
    } catch (CException* e) {
        std::printf("\n%s error - - 0 0 -\n%s\n", ROOT_LINE_TAG, e->m_cpMsg);
        delete e;
    }
    return 0;
}

// The share of the gap between lp and the optimum that bound closes, in percent; NAN without a gap.
double closedPercent(double lp, double best, double bound) {
    const double gap = best - lp;
    if (std::fabs(gap) <= NO_GAP * std::max(1.0, std::fabs(best))) return NAN;
    return PERCENT * (bound - lp) / gap;
}

// A share in percent with one decimal; one that rounds to zero prints as 0.0 whatever its sign.
std::string percentText(double v) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%.1f", std::fabs(v) < ROUNDS_TO_ZERO ? 0.0 : v);
    return buf;
}

// One cell of the tables: the closed share, or what the run gave instead. A bound beyond a proven
// optimum is marked '!' (and counted in wrong), a root cut short by the time limit 't'.
struct Cell {
    std::string text = ".";
    bool hasValue = false;
    double value = 0.0;
    bool counts = true; // false: a cell that has no figure by design (no cbc generator for the family)
};

Cell closedCell(const RootOutcome* o, const Reference& r, bool hasBase, double base, int& wrong) {
    Cell c;
    if (o == nullptr || o->status == "-") return c;
    if (o->status == "infeas") {
        ++wrong;
        c.text = "infeas!";
        return c;
    }
    if (!o->hasBound || !hasBase) {
        c.text = o->status;
        return c;
    }
    c.value = closedPercent(base, r.best, o->bound);
    if (std::isnan(c.value)) {
        c.text = "no gap";
        return c;
    }
    c.hasValue = true;
    c.text = percentText(c.value);
    if (r.proven && c.value > PERCENT && testmps::relError(o->bound, r.best) > VALUE_TOL) {
        c.text += "!";
        ++wrong;
    }
    if (o->status == "limit") c.text += "t";
    else if (o->status != "root" && o->status != "solved") c.text += "?";
    return c;
}

// Means of the closed shares of the columns of a table over the problems where every share of
// the table's row exists, so that the columns compare on the same problems.
struct TableMeans {
    std::vector<double> sum;
    int count = 0;
    explicit TableMeans(size_t columns) : sum(columns, 0.0) {}
    void add(const std::vector<Cell>& row) {
        for (const Cell& c : row)
            if (c.counts && !c.hasValue) return;
        for (size_t k = 0; k < row.size(); ++k) sum[k] += row[k].counts ? row[k].value : 0.0;
        ++count;
    }
    std::string text(size_t k) const {
        return count == 0 ? "-" : percentText(sum[k] / count);
    }
};

const RootOutcome* rootResultOf(const std::vector<Job>& jobs, Solver s, size_t problem, const RootSetting* setting) {
    for (const Job& j : jobs)
        if (j.solver == s && j.problem == problem && j.root == setting) return &j.rootResult;
    return nullptr;
}

bool cutsOfFamily(const RootOutcome& o, const FamilySwitch& f) {
    for (int k : f.types)
        if (static_cast<size_t>(k) < o.typeCuts.size() && o.typeCuts[k] > 0) return true;
    return false;
}

// The root-gap mode: all families on for every problem and solver; then each family that made
// cuts at a root of this library (every family with --all-families) off and alone.
void rootGap(const Options& opt, const std::vector<Reference>& refs, const std::string& work) {
    const bool withCbc = !opt.cbcPath.empty();
    std::vector<Solver> solvers = {Solver::ZORVA};
    if (withCbc) solvers.push_back(Solver::CBC);
    const std::vector<FamilySwitch> switches = familySwitches();
    const RootSetting allOn;

    std::printf("MIPLIB3 root gap: %zu problems, root only, time limit %.0f s, 1 thread, %d runs side by side\n",
                refs.size(), opt.limit, opt.jobs);
    std::vector<Job> firstJobs;
    for (size_t p = 0; p < refs.size(); ++p)
        for (Solver s : solvers) firstJobs.push_back(Job{s, p, 1, "", nullptr, Outcome(), &allOn, RootOutcome()});
    runJobs(opt, refs, firstJobs, opt.jobs, work);

    std::vector<const FamilySwitch*> measured;
    for (const FamilySwitch& f : switches) {
        bool cuts = opt.allFamilies;
        for (const Job& j : firstJobs) cuts = cuts || (j.solver == Solver::ZORVA && cutsOfFamily(j.rootResult, f));
        if (cuts) measured.push_back(&f);
    }
    std::vector<RootSetting> settings; // off, alone per measured family
    settings.reserve(2 * measured.size());
    for (const FamilySwitch* f : measured) {
        settings.push_back(RootSetting{RootSetting::FAMILY_OFF, f});
        settings.push_back(RootSetting{RootSetting::FAMILY_ALONE, f});
    }
    std::vector<Job> familyJobs;
    for (size_t p = 0; p < refs.size(); ++p)
        for (const RootSetting& st : settings)
            for (Solver s : solvers)
                if (s == Solver::ZORVA || st.family->cbc[0] != '\0')
                    familyJobs.push_back(Job{s, p, 1, "", nullptr, Outcome(), &st, RootOutcome()});
    runJobs(opt, refs, familyJobs, opt.jobs, work);

    // The LP relaxation the shares are measured from: the file's reference value, else cbc's.
    std::vector<char> hasBase(refs.size(), 0);
    std::vector<double> base(refs.size(), 0.0);
    for (size_t p = 0; p < refs.size(); ++p) {
        const RootOutcome* c = rootResultOf(firstJobs, Solver::CBC, p, &allOn);
        if (refs[p].hasLp) hasBase[p] = 1, base[p] = refs[p].lp;
        else if (c != nullptr && c->hasLp) hasBase[p] = 1, base[p] = c->lp;
    }

    std::printf("\nShare of the gap between the LP relaxation and the optimum closed at the root, in percent\n"
                "(t: the time limit cut the root short; !: a bound beyond the proven optimum; prep: the LP value\n"
                "of this library's first cut round, after its preprocessing; cbc root-only runs use -maxNodes 0)\n\n");
    int wrong = 0;
    TableMeans allMeans(withCbc ? 3 : 2);
    std::printf("%-10s %16s %16s | %-5s %7s %7s %6s %8s %-7s", "problem", "LP relaxation", "optimum", "ZORVA", "prep",
                "root", "rounds", "time", "status");
    if (withCbc) std::printf(" | %-5s %7s %8s %-7s", "cbc", "root", "time", "status");
    std::printf("\n");
    for (size_t p = 0; p < refs.size(); ++p) {
        const RootOutcome* z = rootResultOf(firstJobs, Solver::ZORVA, p, &allOn);
        char lpText[32] = "-";
        if (hasBase[p]) std::snprintf(lpText, sizeof(lpText), "%.10g", base[p]);
        // The bound of the preprocessed problem: its LP at the first cut round, or without a cut
        // round the root's bound itself.
        RootOutcome prepOnly;
        if (z->hasLp) prepOnly.status = "root", prepOnly.hasBound = true, prepOnly.bound = z->lp;
        else if (z->status == "root" || z->status == "solved") prepOnly = *z;
        int prepWrong = 0; // the LP of the first cut round is no claim of this library's
        std::vector<Cell> row = {closedCell(&prepOnly, refs[p], hasBase[p], base[p], prepWrong),
                                 closedCell(z, refs[p], hasBase[p], base[p], wrong)};
        std::printf("%-10s %16s %16.10g | %-5s %7s %7s %6d %8.2f %-7s", refs[p].name.c_str(), lpText, refs[p].best, "",
                    row[0].text.c_str(), row[1].text.c_str(), z->rounds, z->seconds, z->status.c_str());
        if (withCbc) {
            const RootOutcome* c = rootResultOf(firstJobs, Solver::CBC, p, &allOn);
            row.push_back(closedCell(c, refs[p], hasBase[p], base[p], wrong));
            std::printf(" | %-5s %7s %8.2f %-7s", "", row[2].text.c_str(), c->seconds, c->status.c_str());
        }
        allMeans.add(row);
        std::printf("\n");
    }
    std::printf("%-10s %16s %16s | %-5s %7s %7s %6s %8s %-7s", "mean", "", "", "", allMeans.text(0).c_str(),
                allMeans.text(1).c_str(), "", "", "");
    if (withCbc) std::printf(" | %-5s %7s", "", allMeans.text(2).c_str());
    std::printf("\n(means over the %d problems with every share of the row)\n", allMeans.count);

    if (!measured.empty()) {
        std::printf("\nFamilies (this library's cut types; the cbc generator standing for the family):\n");
        for (const FamilySwitch* f : measured) {
            std::string types;
            for (int k : f->types) types += std::string(types.empty() ? "" : ", ") + CMIP::m_cpCutName[k];
            std::printf("  %-9s %-32s %s\n", f->name, types.c_str(),
                        f->cbc[0] != '\0' ? (std::string("cbc -") + f->cbc).c_str() : "no cbc generator");
        }
    }
    for (const RootSetting::Kind kind : {RootSetting::FAMILY_OFF, RootSetting::FAMILY_ALONE}) {
        if (measured.empty()) break;
        std::printf(kind == RootSetting::FAMILY_OFF
                        ? "\nGap closed at the root with one family off (the others on)\n"
                        : "\nGap closed at the root with one family alone (all other cut families off; for cbc "
                          "-cutsOnOff off and the family's generator on)\n");
        std::printf("%-10s", "");
        for (const FamilySwitch* f : measured) std::printf(" | %-15s", f->name);
        std::printf("\n%-10s", "problem");
        for (size_t f = 0; f < measured.size(); ++f) std::printf(" | %7s %7s", "ZORVA", withCbc ? "cbc" : "");
        std::printf("\n");
        const size_t perFamily = withCbc ? 2 : 1;
        TableMeans means(perFamily * measured.size());
        for (size_t p = 0; p < refs.size(); ++p) {
            std::printf("%-10s", refs[p].name.c_str());
            std::vector<Cell> row;
            for (size_t f = 0; f < measured.size(); ++f) {
                const RootSetting* st = &settings[2 * f + (kind == RootSetting::FAMILY_OFF ? 0 : 1)];
                row.push_back(closedCell(rootResultOf(familyJobs, Solver::ZORVA, p, st), refs[p], hasBase[p], base[p],
                                         wrong));
                std::string cbcText;
                if (withCbc) {
                    row.push_back(closedCell(rootResultOf(familyJobs, Solver::CBC, p, st), refs[p], hasBase[p], base[p],
                                             wrong));
                    if (measured[f]->cbc[0] == '\0') row.back().counts = false, row.back().text = "none";
                    cbcText = row.back().text;
                }
                std::printf(" | %7s %7s", row[perFamily * f].text.c_str(), cbcText.c_str());
            }
            means.add(row);
            std::printf("\n");
        }
        std::printf("%-10s", "mean");
        for (size_t f = 0; f < measured.size(); ++f)
            std::printf(" | %7s %7s", means.text(perFamily * f).c_str(),
                        withCbc && measured[f]->cbc[0] != '\0' ? means.text(2 * f + 1).c_str() : "");
        std::printf("\n(means over the %d problems with every share of the row)\n", means.count);
    }
    std::printf("\n%d root bound(s) beyond a proven optimum or claims of infeasibility\n", wrong);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], ROOT_WORKER_FLAG) == 0)
        return rootWorker(argv[2], std::atoll(argv[3]), static_cast<unsigned int>(std::strtoul(argv[4], nullptr, 10)));
    Options opt;
    if (!parse(argc, argv, opt)) return 1;
    // The root-gap mode runs this library in children of this program, not through mps_ZORVA.
    if (!opt.rootGap && !fileExists(opt.program)) {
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
    if (opt.rootGap) {
        rootGap(opt, refs, work);
        testproc::removeTree(work);
        return 0;
    }

    std::vector<Solver> solvers;
    if (opt.probingOn) solvers.push_back(Solver::ZORVA);
    if (opt.probingOff) solvers.push_back(Solver::ZORVA_NO_PROBING);
    if (withCbc) solvers.push_back(Solver::CBC);
    const int firstThreads = opt.speedup ? 1 : opt.threads;
    std::vector<Job> jobs;
    for (size_t p = 0; p < refs.size(); ++p)
        for (Solver s : solvers) jobs.push_back(Job{s, p, firstThreads, "", nullptr, Outcome(), nullptr, RootOutcome()});
    std::printf("MIPLIB3: %zu problems, time limit %.0f s, %d thread(s), %d runs side by side\n", refs.size(),
                opt.limit, firstThreads, opt.jobs);
    runJobs(opt, refs, jobs, opt.jobs, work);

    std::printf("%-10s", "problem");
    for (Solver s : solvers)
        std::printf(" | %-9s %16s %8s %9s %8s", solverName(s), "objective", "time", "nodes", "peak MB");
    std::printf("\n");
    std::vector<std::vector<Outcome>> bySolver(solvers.size());
    for (size_t p = 0; p < refs.size(); ++p) {
        std::printf("%-10s", refs[p].name.c_str());
        std::string wrong;
        for (const Job& j : jobs) {
            if (j.problem != p) continue;
            printOutcome(j.result);
            const size_t k = static_cast<size_t>(std::find(solvers.begin(), solvers.end(), j.solver) - solvers.begin());
            bySolver[k].push_back(j.result);
            if (!j.result.wrong.empty())
                wrong += std::string(" WRONG(") + solverName(j.solver) + ": " + j.result.wrong + ")";
        }
        std::printf("%s\n", wrong.c_str());
    }
    for (size_t k = 0; k < solvers.size(); ++k) summary(solverName(solvers[k]), bySolver[k], opt.limit);
    if (withCbc)
        for (size_t k = 0; k + 1 < solvers.size(); ++k)
            memorySummary(solverName(solvers[k]), bySolver[k], bySolver.back(), refs);

    if (opt.speedup) {
        std::printf("\nSpeed-up from 1 to %d threads on the problems solved in %.0f to %.0f s with one thread\n",
                    SPEEDUP_THREADS, opt.minTime, opt.maxTime);
        std::vector<Job> fast;
        for (const Job& j : jobs)
            if (j.result.optimal && j.result.wrong.empty() && j.result.seconds >= opt.minTime &&
                j.result.seconds <= opt.maxTime)
                fast.push_back(Job{j.solver, j.problem, SPEEDUP_THREADS, "", nullptr, Outcome(), nullptr, RootOutcome()});
        runJobs(opt, refs, fast, 1, work);
        for (Solver s : solvers) {
            std::vector<double> logs, boundLogs;
            const char* name = solverName(s);
            for (const Job& f : fast) {
                if (f.solver != s) continue;
                const Job* one = nullptr;
                for (const Job& j : jobs)
                    if (j.solver == s && j.problem == f.problem) one = &j;
                const double ratio = one->result.seconds / std::max(f.result.seconds, 1e-3);
                std::printf("%-6s %-10s 1 thread %8.2f s, %d threads %8.2f s (%s), speed-up %.2f, "
                            "nodes per second %.1f and %.1f\n",
                            name, refs[f.problem].name.c_str(), one->result.seconds, SPEEDUP_THREADS,
                            f.result.seconds, f.result.status.c_str(), ratio, nodeRate(one->result),
                            nodeRate(f.result));
                logs.push_back(std::log(ratio));
                // The one-thread part bounds the speed-up (Amdahl): the search after it gains at
                // most the thread count.
                // A problem settled at the root prints no progress line of the search: it ran on
                // one thread throughout.
                const double serial = one->result.searchStart >= 0.0 ? one->result.searchStart : one->result.seconds;
                if (isZorva(s) && serial <= one->result.seconds) {
                    const double bound =
                        one->result.seconds / (serial + (one->result.seconds - serial) / SPEEDUP_THREADS);
                    std::printf("%-6s %-10s one-thread part (preprocessing, probing, root) %.2f s of %.2f s, "
                                "speed-up bound %.2f\n",
                                name, refs[f.problem].name.c_str(), serial, one->result.seconds, bound);
                    boundLogs.push_back(std::log(bound));
                }
            }
            if (logs.empty()) {
                std::printf("%-6s no problem in the range\n", name);
                continue;
            }
            std::printf("%-6s geometric mean speed-up %.2f on %zu problems\n", name, geometricMean(logs), logs.size());
            if (!boundLogs.empty() && boundLogs.size() == logs.size())
                std::printf("%-6s geometric mean of the bounds set by the one-thread part %.2f\n", name,
                            geometricMean(boundLogs));
        }
    }
    testproc::removeTree(work);
    return 0;
}
