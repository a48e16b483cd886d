// Dense transportation problems for the benchmarks (see transportLp.h).
#include "transportLp.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace transportlp {

namespace {

constexpr uint64_t SEED = 20240522;       // fixed, so every run solves the same problems
constexpr int COST_MAX = 100;             // costs are integers 1..COST_MAX
constexpr int SUPPLY_MIN = 10;            // supplies and demands are integers in this range before
constexpr int SUPPLY_MAX = 100;           // the demands are evened out to the supplies' total

} // namespace

testmps::Problem generate(int n) {
    std::mt19937_64 rng(SEED + static_cast<uint64_t>(n));
    auto uniform = [&rng](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<uint64_t>(hi - lo + 1)); };
    testmps::Problem p;
    p.name = "transp" + std::to_string(n);
    p.objName = "COST";
    std::vector<int> supply(n), demand(n);
    long total = 0;
    for (int i = 0; i < n; ++i) {
        supply[i] = uniform(SUPPLY_MIN, SUPPLY_MAX);
        total += supply[i];
    }
    for (int j = 0; j < n; ++j) {
        demand[j] = uniform(SUPPLY_MIN, SUPPLY_MAX);
        total -= demand[j];
    }
    // Even the totals out one unit at a time, round the demands from a random start, keeping each
    // demand at least 1.
    for (int j = uniform(0, n - 1); total != 0; j = (j + 1) % n) {
        if (total > 0) {
            ++demand[j];
            --total;
        } else if (demand[j] > 1) {
            --demand[j];
            ++total;
        }
    }
    for (int i = 0; i < n; ++i) {
        p.rowNames.push_back("S" + std::to_string(i));
        p.rowLo.push_back(-testmps::kInf);
        p.rowUp.push_back(supply[i]);
    }
    for (int j = 0; j < n; ++j) {
        p.rowNames.push_back("D" + std::to_string(j));
        p.rowLo.push_back(demand[j]);
        p.rowUp.push_back(testmps::kInf);
    }
    const long cols = static_cast<long>(n) * n;
    p.colNames.reserve(cols);
    p.cost.reserve(cols);
    p.colStart.reserve(cols + 1);
    p.entryRow.reserve(2 * cols);
    p.entryVal.reserve(2 * cols);
    p.colStart.push_back(0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            p.colNames.push_back("X" + std::to_string(static_cast<long>(i) * n + j));
            p.cost.push_back(uniform(1, COST_MAX));
            p.colLo.push_back(0.0);
            p.colUp.push_back(testmps::kInf);
            p.colInt.push_back(0);
            p.entryRow.push_back(i);
            p.entryVal.push_back(1.0);
            p.entryRow.push_back(n + j);
            p.entryVal.push_back(1.0);
            p.colStart.push_back(static_cast<int>(p.entryRow.size()));
        }
    return p;
}

} // namespace transportlp
