// Searches of small MIPs under the settings of mps_ZORVA's options, and their comparison with an
// exact answer.
#include "searchSetting.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "cmip.h"
#include "mipBuild.h"
#include "mipCheck.h"
#include "mipThreads.h"

namespace testmip {

namespace {

// A time limit far beyond any test (seconds).
constexpr long long NO_TIME_LIMIT = 1000000;
// The first number of mps_ZORVA's -cuts pattern that switches cuts off, and the second one it
// is given with.
constexpr int NO_CUT_NODES = -1;
constexpr int NO_CUT_HEIGHT = 0;
constexpr int SWEEP_THREADS[] = {1, 4};

} // namespace

std::vector<SearchSetting> allSearchSettings() {
    std::vector<SearchSetting> all;
    for (int prep : {PREPROCESS_NONE, PREPROCESS_NO_SYMMETRY, PREPROCESS_ALL})
        for (bool cuts : {false, true})
            for (int threads : SWEEP_THREADS) all.push_back(SearchSetting{prep, cuts, threads});
    return all;
}

std::string optionsOf(const SearchSetting& s) {
    std::ostringstream out;
    out << "-preprocess " << s.preprocess;
    if (!s.cuts) out << " -cuts " << NO_CUT_NODES << ',' << NO_CUT_HEIGHT;
    out << " -threads " << s.threads;
    return out.str();
}

bool parseOptions(const std::string& text, SearchSetting& s) {
    // The two forms of optionsOf: with cuts and with "-cuts -1,0".
    int prep = 0, threads = 0, used = 0;
    SearchSetting t;
    if (std::sscanf(text.c_str(), "-preprocess %d -threads %d%n", &prep, &threads, &used) != 2) {
        used = 0;
        t.cuts = false;
        if (std::sscanf(text.c_str(), "-preprocess %d -cuts -1,0 -threads %d%n", &prep, &threads, &used) != 2)
            return false;
    }
    if (used != static_cast<int>(text.size()) || threads < 1) return false;
    t.preprocess = prep;
    t.threads = threads;
    s = t;
    return true;
}

SearchResult searchUnder(const Problem& p, const SearchSetting& s) {
    SearchResult r;
    try {
        CMIP mip;
        mip.beSilent(true);
        // The order of mps_ZORVA: the preprocessing level and the cut flags before the problem is
        // read, the cut pattern once it is prepared and not yet solved.
        if (s.preprocess == PREPROCESS_NONE) mip.preprocOff();
        else if (s.preprocess != PREPROCESS_ALL) mip.skipSymmetrySearch();
        if (!s.cuts) mip.m_uGenFlags &= CLP::GEN_COLUMNS;
        Problem q = p;
        q.rowGen = true;
        q.colGen = false;
        build(q, mip);
        mip.closeMatrix();
        if (!s.cuts && (mip.m_uState & CLP::STATE_PREPARED) && !(mip.m_uState & CLP::STATE_SOLVED))
            mip.setAutoCutPattern(NO_CUT_NODES, NO_CUT_HEIGHT);
        forceThreads(mip, s.threads);
        mip.optimize(NO_TIME_LIMIT, 0.0, nullptr);
        r.solution = mip.isSolution();
        r.infeasible = mip.isInfeasible();
        r.optimal = mip.isSolutionOptimal();
        if (r.solution) {
            r.value = mip.getObjVal();
            r.complete = recordByColumn(mip, static_cast<int>(p.cols.size()), r.x);
        }
    } catch (CException* e) {
        r.exception = e->m_cpMsg;
        delete e;
    }
    return r;
}

std::string mismatch(const Problem& p, const Answer& a, const SearchResult& r, double tol) {
    std::ostringstream why;
    why.precision(12);
    if (!r.exception.empty()) {
        why << "exception: " << r.exception;
        return why.str();
    }
    switch (a.outcome) {
    case Outcome::Optimal: {
        const double valueTol = tol * std::fmax(1.0, std::fabs(a.value));
        if (!r.solution) why << (r.infeasible ? "infeasible" : "no solution") << ", expected optimum " << a.value;
        else if (!r.optimal) why << "solution " << r.value << " not proven optimal, expected " << a.value;
        else if (std::fabs(r.value - a.value) > valueTol) why << "value " << r.value << ", expected optimum " << a.value;
        else if (!r.complete) why << "the record does not name every column once";
        else if (const std::string v = violation(p, r.x, tol); !v.empty()) why << v;
        else if (std::fabs(objective(p, r.x) - r.value) > valueTol)
            why << "the point has value " << objective(p, r.x) << ", reported " << r.value;
        break;
    }
    case Outcome::Infeasible:
        if (r.solution) why << "value " << r.value << ", expected infeasible";
        break;
    case Outcome::Unbounded:
        // No finite optimum exists: the search must neither return one nor call the problem
        // infeasible.
        if (r.solution) why << "value " << r.value << ", expected unbounded";
        else if (r.infeasible) why << "infeasible, expected unbounded";
        break;
    }
    return why.str();
}

} // namespace testmip
