// Runs cases of the sweep of tests/mip_driver/kindSweep.cpp by hand: the problem of a seed of
// testmip::randomKindMip (or a small MIP read from an MPS file), its exact answer by enumeration
// over the box its rows imply, and the search under one setting or all of them, each compared
// with that answer.
//
//   bench_kindMip SEED|FIRST-LAST|FILE.mps [-preprocess N [-cuts -1,0] -threads T] [-mps OUT.mps]
//                 [-shrink]
//
// The setting takes the options of mps_ZORVA as a failure of the sweep names them; without one,
// every setting of the sweep runs. A range of seeds prints one line for each failing search (the
// seed, the setting, what differs). -mps writes the problem as MPS text, which mps_ZORVA solves
// with the same options. -shrink (one seed or file and one setting) drops rows and columns and
// clears costs while the search under that setting still disagrees with the exact answer, and
// prints (and writes with -mps) the smallest problem so found. Exit code 0 when every search
// agrees with the answer, 1 when some search does not, 2 for a usage error or a problem beyond the
// enumeration.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "mipBoxEnumerate.h"
#include "mipMps.h"
#include "mpsMarkers.h"
#include "mpsMipBuild.h"
#include "randomMip.h"
#include "searchSetting.h"

namespace {

constexpr double TOL = 1e-6;
constexpr int EXIT_AGREES = 0;
constexpr int EXIT_DISAGREES = 1;
constexpr int EXIT_USAGE = 2;

int usage() {
    std::cerr << "usage: bench_kindMip SEED|FIRST-LAST|FILE.mps [-preprocess N [-cuts -1,0] -threads T] "
                 "[-mps OUT.mps] [-shrink]\n";
    return EXIT_USAGE;
}

std::string answerText(const testmip::Answer& a) {
    switch (a.outcome) {
    case testmip::Outcome::Infeasible: return "infeasible";
    case testmip::Outcome::Unbounded: return "unbounded";
    case testmip::Outcome::Optimal: break;
    }
    return "optimum " + std::to_string(a.value);
}

testmip::Problem seedProblem(unsigned int seed) {
    std::mt19937 rng(seed);
    return testmip::randomKindMip(rng);
}

// What differs between the search of p under s and the exact answer; empty when they agree or
// when p is beyond the enumeration.
std::string disagreement(const testmip::Problem& p, const testmip::SearchSetting& s) {
    testmip::Answer a;
    try {
        a = testmip::enumerateImpliedBox(p);
    } catch (const std::invalid_argument&) {
        return "";
    }
    return testmip::mismatch(p, a, testmip::searchUnder(p, s), TOL);
}

// p without column j, which is held at the value of its range nearest to zero: the sides of its
// rows move by its entries times that value (its cost only shifts the objective, and is dropped).
testmip::Problem withoutColumn(const testmip::Problem& p, int j) {
    const testmip::Col& c = p.cols[j];
    const double v = c.hasLower() && c.lo > 0.0 ? c.lo : (c.hasUpper() && c.up < 0.0 ? c.up : 0.0);
    testmip::Problem q = p;
    q.cols.erase(q.cols.begin() + j);
    for (testmip::Row& r : q.rows) {
        testmip::Row kept = r;
        kept.col.clear();
        kept.val.clear();
        for (size_t k = 0; k < r.col.size(); ++k) {
            if (r.col[k] == j) {
                if (r.hasLhs()) kept.lhs -= r.val[k] * v;
                if (r.hasRhs()) kept.rhs -= r.val[k] * v;
                continue;
            }
            kept.col.push_back(r.col[k] > j ? r.col[k] - 1 : r.col[k]);
            kept.val.push_back(r.val[k]);
        }
        r = kept;
    }
    return q;
}

// Greedy shrinking: each step takes the first smaller problem (a row dropped, a column dropped, a
// cost cleared) on which the search under s still disagrees, until none does.
testmip::Problem shrink(testmip::Problem p, const testmip::SearchSetting& s) {
    for (bool smaller = true; smaller;) {
        smaller = false;
        for (size_t i = 0; i < p.rows.size() && !smaller; ++i) {
            testmip::Problem q = p;
            q.rows.erase(q.rows.begin() + static_cast<long>(i));
            if (!disagreement(q, s).empty()) p = q, smaller = true;
        }
        for (size_t j = 0; j < p.cols.size() && !smaller && p.cols.size() > 1; ++j) {
            const testmip::Problem q = withoutColumn(p, static_cast<int>(j));
            if (!disagreement(q, s).empty()) p = q, smaller = true;
        }
        for (size_t j = 0; j < p.cols.size() && !smaller; ++j) {
            if (p.cols[j].cost == 0.0) continue;
            testmip::Problem q = p;
            q.cols[j].cost = 0.0;
            if (!disagreement(q, s).empty()) p = q, smaller = true;
        }
    }
    return p;
}

// Every failing search of the seeds first..last, one line each; the exit code of main.
int sweepRange(unsigned int first, unsigned int last, const std::vector<testmip::SearchSetting>& settings) {
    int failing = 0;
    for (unsigned int seed = first; seed <= last; ++seed) {
        const testmip::Problem p = seedProblem(seed);
        const testmip::Answer a = testmip::enumerateImpliedBox(p);
        for (const testmip::SearchSetting& s : settings) {
            const std::string why = testmip::mismatch(p, a, testmip::searchUnder(p, s), TOL);
            if (why.empty()) continue;
            std::cout << "seed " << seed << ", " << p.cols.size() << " columns, " << p.rows.size() << " rows, mps_ZORVA "
                      << testmip::optionsOf(s) << ": " << why << std::endl;
            ++failing;
        }
    }
    std::cout << failing << " failing searches\n";
    return failing == 0 ? EXIT_AGREES : EXIT_DISAGREES;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string what = argv[1];
    std::string options, mpsOut;
    bool shrinking = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "-mps") == 0 && i + 1 < argc) {
            mpsOut = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "-shrink") == 0) {
            shrinking = true;
            continue;
        }
        options += (options.empty() ? "" : " ") + std::string(argv[i]);
    }
    std::vector<testmip::SearchSetting> settings = testmip::allSearchSettings();
    if (!options.empty()) {
        testmip::SearchSetting s;
        if (!testmip::parseOptions(options, s)) return usage();
        settings = {s};
    }
    unsigned int first = 0, last = 0;
    if (std::sscanf(what.c_str(), "%u-%u", &first, &last) == 2) return sweepRange(first, last, settings);
    testmip::Problem p;
    const bool isFile = what.find(".mps") != std::string::npos;
    if (isFile) {
        testmps::Problem read;
        std::string err;
        if (!testmps::readMip(what, read, err)) {
            std::cerr << what << ": " << err << '\n';
            return EXIT_USAGE;
        }
        p = testmps::mipProblemOf(read);
    } else {
        p = seedProblem(static_cast<unsigned int>(std::strtoul(what.c_str(), nullptr, 10)));
    }
    if (shrinking) {
        if (settings.size() != 1) return usage();
        p = shrink(p, settings[0]);
    }
    const std::string mps = testmip::toMps(p, isFile ? "case" : "kind" + what);
    if (!mpsOut.empty()) std::ofstream(mpsOut) << mps;
    if (shrinking) std::cout << mps;
    testmip::Answer a;
    try {
        a = testmip::enumerateImpliedBox(p);
    } catch (const std::invalid_argument& e) {
        std::cerr << e.what() << '\n';
        return EXIT_USAGE;
    }
    std::cout << what << ": expected " << answerText(a) << " (in the problem's sense)\n";
    int code = EXIT_AGREES;
    for (const testmip::SearchSetting& s : settings) {
        const testmip::SearchResult r = testmip::searchUnder(p, s);
        const std::string why = testmip::mismatch(p, a, r, TOL);
        std::cout << "  " << testmip::optionsOf(s) << ": " << (why.empty() ? "agrees" : why) << '\n';
        if (!why.empty()) code = EXIT_DISAGREES;
    }
    return code;
}
