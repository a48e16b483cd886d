// The settings under which the sweeps search a small MIP of the tests, made as mps_ZORVA's options
// make them, and what a test reads of such a search.
//
// A setting is a preprocessing level (0: none, 1: without the symmetry search, 3: everything),
// cuts on (the default) or off (-cuts -1,0) and a number of threads. Its text is the options of
// mps_ZORVA that give it ("-preprocess 0 -cuts -1,0 -threads 4"), so a failing case runs by hand
// as it ran in the test. The problem is built as the MPS reader builds it: cuts may be generated,
// no columns.
#ifndef ZORVA_TEST_SEARCH_SETTING_H
#define ZORVA_TEST_SEARCH_SETTING_H

#include <string>
#include <vector>

#include "mipEnumerate.h"
#include "mipProblem.h"

namespace testmip {

constexpr int PREPROCESS_NONE = 0;
constexpr int PREPROCESS_NO_SYMMETRY = 1;
constexpr int PREPROCESS_ALL = 3;

struct SearchSetting {
    int preprocess = PREPROCESS_ALL;
    bool cuts = true;
    int threads = 1;
};

// Every preprocessing level with cuts off and on, on 1 and 4 threads.
std::vector<SearchSetting> allSearchSettings();

// The options of mps_ZORVA that give s.
std::string optionsOf(const SearchSetting& s);

// Reads the text of optionsOf back into s; false (s unchanged) for any other text.
bool parseOptions(const std::string& text, SearchSetting& s);

// What a test reads of a search.
struct SearchResult {
    bool solution = false;
    bool infeasible = false;
    bool optimal = false;
    double value = 0.0;
    std::vector<double> x;  // the record by column
    bool complete = true;   // the record names every column once
    std::string exception;  // the text of an exception that the search threw, empty without one
};

// Builds p into a new CMIP under s (no messages), closes it and searches without a time limit.
SearchResult searchUnder(const Problem& p, const SearchSetting& s);

// The first way in which r differs from the exact answer a of p, empty when it does not: a value
// off the optimum, an optimum not found or not proven, a solution of an infeasible or unbounded
// problem, an unbounded problem called infeasible, a record that breaks a row, bound or
// integrality by more than tol or whose objective is not the value reported.
std::string mismatch(const Problem& p, const Answer& a, const SearchResult& r, double tol);

} // namespace testmip

#endif
