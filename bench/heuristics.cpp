// What the dives and roundings bring to the search: every MIPLIB3 problem of data/miplib3 is solved
// twice with one search thread under the same time limit, once with the heuristics as built and
// once without them (the caller's rounding rule, whose default hook finds nothing, which also
// leaves out the dives). Several problems run side by side, each in its own thread of this
// process, so both modes meet the same machine.
//
// Per problem it prints, for each mode, the time from the start of optimize to the first record
// (or "-"), whether a record exists at the end, and the status (opt or limit). Then the number of
// problems with a record at the limit and the number solved in each mode, and the shifted
// geometric mean (shift 1 s) of the time to the first record, where a problem without a record
// counts with the time limit.
//
//   bench_heuristics [--time S] [--jobs J] [--only a,b,c]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mps.h"

namespace {

constexpr long long DEFAULT_LIMIT = 60; // seconds per problem and mode
constexpr int DEFAULT_JOBS = 4;
constexpr double GEO_SHIFT = 1.0;       // shift of the geometric mean, seconds
constexpr int ROUNDING_RULE_USER = 4;   // the caller's rounding: no dive, no built-in rounding
constexpr double NO_RECORD = -1.0;

using Clock = std::chrono::steady_clock;

// A reader that notes when its first record arrives.
class TimedMps : public CMPS {
public:
    explicit TimedMps(const char* name) : CMPS(name) {}
    Clock::time_point start;
    double firstRecord = NO_RECORD; // seconds after start
    void changeRecord(double obj, int n, const double* x, const int* hd) override {
        if (firstRecord < 0.0) firstRecord = std::chrono::duration<double>(Clock::now() - start).count();
        CMPS::changeRecord(obj, n, x, hd);
    }
};

struct Outcome {
    double firstRecord = NO_RECORD;
    bool record = false;
    bool optimal = false;
    double seconds = 0.0;
    std::string error;
};

struct Job {
    std::string name;
    bool heuristics = true;
    Outcome out;
};

std::vector<std::string> problemNames() {
    std::vector<std::string> names;
    std::ifstream in(std::string(ZORVA_BENCH_DATA) + "/miplib3/optimal.tsv");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string name;
        if (f >> name) names.push_back(name);
    }
    return names;
}

Outcome solve(const std::string& name, bool heuristics, long long limit) {
    Outcome o;
    const std::string file = std::string(ZORVA_BENCH_DATA) + "/miplib3/" + name + ".mps.gz";
    try {
        TimedMps mps(name.c_str());
        mps.beSilent(true);
        mps.read(file.c_str());
        mps.beSilent(true);
        mps.setThreadNum(1);
        if (!heuristics) mps.m_iRoundingRule = ROUNDING_RULE_USER;
        mps.start = Clock::now();
        mps.optimize(limit, 0.0, nullptr);
        o.seconds = std::chrono::duration<double>(Clock::now() - mps.start).count();
        o.record = mps.isSolution();
        o.optimal = mps.isSolutionOptimal() || mps.isInfeasible();
        o.firstRecord = mps.firstRecord;
        // A problem decided while it was read (or by the root alone) has its record from there.
        if (o.record && o.firstRecord < 0.0) o.firstRecord = 0.0;
    } catch (CException* e) {
        o.error = e->m_cpMsg;
        delete e;
    }
    return o;
}

double shiftedGeoMean(const std::vector<double>& t) {
    if (t.empty()) return 0.0;
    double s = 0.0;
    for (double v : t) s += std::log(v + GEO_SHIFT);
    return std::exp(s / static_cast<double>(t.size())) - GEO_SHIFT;
}

std::string cell(const Outcome& o) {
    char buf[96];
    if (!o.error.empty()) return "error";
    char first[24];
    if (o.firstRecord < 0.0) std::snprintf(first, sizeof(first), "%8s", "-");
    else std::snprintf(first, sizeof(first), "%8.2f", o.firstRecord);
    std::snprintf(buf, sizeof(buf), "%s %3s %5s %7.1f", first, o.record ? "yes" : "no", o.optimal ? "opt" : "limit",
                  o.seconds);
    return buf;
}

} // namespace

int main(int argc, char** argv) {
    long long limit = DEFAULT_LIMIT;
    int jobsAtOnce = DEFAULT_JOBS;
    std::vector<std::string> only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--time" && i + 1 < argc) limit = std::atoll(argv[++i]);
        else if (a == "--jobs" && i + 1 < argc) jobsAtOnce = std::max(1, std::atoi(argv[++i]));
        else if (a == "--only" && i + 1 < argc) {
            std::istringstream f(argv[++i]);
            std::string s;
            while (std::getline(f, s, ',')) only.push_back(s);
        } else {
            std::fprintf(stderr, "usage: bench_heuristics [--time S] [--jobs J] [--only a,b,c]\n");
            return 1;
        }
    }
    std::vector<Job> jobs;
    for (const std::string& n : problemNames()) {
        if (!only.empty() && std::find(only.begin(), only.end(), n) == only.end()) continue;
        jobs.push_back({n, true, {}});
        jobs.push_back({n, false, {}});
    }
    std::atomic<size_t> next(0);
    std::vector<std::thread> pool;
    for (int t = 0; t < jobsAtOnce; ++t) {
        pool.emplace_back([&]() {
            for (size_t k = next++; k < jobs.size(); k = next++) jobs[k].out = solve(jobs[k].name, jobs[k].heuristics, limit);
        });
    }
    for (std::thread& t : pool) t.join();

    std::printf("Time limit %lld s, one search thread, %d problems side by side\n", limit, jobsAtOnce);
    std::printf("%-10s | %-33s | %-33s\n", "", "with heuristics", "without heuristics");
    std::printf("%-10s | %8s %3s %5s %7s | %8s %3s %5s %7s\n", "problem", "first s", "rec", "state", "time", "first s",
                "rec", "state", "time");
    int records[2] = {0, 0}, solved[2] = {0, 0}, earlier[2] = {0, 0};
    std::vector<double> first[2];
    for (size_t k = 0; k + 1 < jobs.size(); k += 2) {
        const Outcome* o[2] = {&jobs[k].out, &jobs[k + 1].out};
        std::printf("%-10s | %-33s | %-33s\n", jobs[k].name.c_str(), cell(*o[0]).c_str(), cell(*o[1]).c_str());
        for (int m = 0; m < 2; ++m) {
            records[m] += o[m]->record;
            solved[m] += o[m]->optimal;
            first[m].push_back(o[m]->firstRecord >= 0.0 ? o[m]->firstRecord : static_cast<double>(limit));
        }
        const double a = first[0].back(), b = first[1].back();
        if (a < b) ++earlier[0];
        else if (b < a) ++earlier[1];
    }
    const int n = static_cast<int>(jobs.size() / 2);
    for (int m = 0; m < 2; ++m) {
        std::printf("%s: record at the limit %d of %d, solved %d, first record earlier on %d, "
                    "shifted geometric mean of the time to the first record %.2f s\n",
                    m == 0 ? "with heuristics   " : "without heuristics", records[m], n, solved[m], earlier[m],
                    shiftedGeoMean(first[m]));
    }
    return 0;
}
