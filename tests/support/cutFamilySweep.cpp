// Searches with a chosen set of built-in cut types alone, held against enumeration (see the header).
#include "cutFamilySweep.h"

#include <algorithm>
#include <map>
#include <cmath>
#include <memory>
#include <sstream>

#include "mipCheck.h"
#include "mipThreads.h"
#include "mpsData.h"
#include "mpsMarkers.h"
#include "mpsMipBuild.h"

namespace cutsweep {

using cutharness::CutEnumerator;
using cutharness::CutObserver;
using testmip::Problem;

void keepOnlyCutTypes(CMIP& mip, const std::vector<int>& keep) {
    for (int k = 0; k < CMIP::BUILTIN_CUT_TYPE_NUM; ++k) {
        if (std::find(keep.begin(), keep.end(), k) != keep.end()) continue;
        mip.m_sCutProp[k].m_iMaxRounds = 0;
        mip.m_sCutProp[k].m_iNodes = mip.m_sCutProp[k].m_iHeight = -1;
    }
}

bool sidesCross(const CMIP& mip) {
    const unsigned int both = CLP::CTR_HAS_LHS | CLP::CTR_HAS_RHS;
    for (int i = 0; i < mip.m_iRowNum; ++i)
        if ((mip.m_puCtrType[i] & both) == both && mip.m_pdCtrSide[2 * i] > mip.m_pdCtrSide[2 * i + 1]) return true;
    return false;
}

Problem classifiedModel(const Problem& p, const CMIP& mip) {
    // The rounding of an implied integer's bounds allows for the rounding of the bounds themselves.
    const double roundTol = 1e-9;
    Problem q = p;
    for (int j = 0; j < mip.m_iColNum; ++j) {
        const int c = mip.m_piVarHd[j] - testmip::COL_HD_BASE;
        if (c < 0 || c >= static_cast<int>(q.cols.size()) || q.cols[c].isInteger()) continue;
        if (!(mip.m_puVarType[j] & CLP::VAR_INTEGER)) continue;
        q.cols[c].type = CLP::VAR_INTEGER;
        q.cols[c].lo = std::ceil(q.cols[c].lo - roundTol);
        q.cols[c].up = std::floor(q.cols[c].up + roundTol);
    }
    return q;
}

Solved solveWithTypes(const Problem& p, const std::vector<int>& keep, const Run& run) {
    CMIP mip;
    mip.beSilent(true);
    if (!run.prep) mip.preprocOff();
    if (run.pool)
        for (const int k : keep) mip.m_uPoolCutTypes |= CMIP::cutTypeBit(k);
    keepOnlyCutTypes(mip, keep);
    testmip::build(p, mip);
    Solved s;
    if (!run.prep) {
        mip.classify(false);
        if (sidesCross(mip)) {
            s.infeasible = true;
            return s;
        }
    }
    const Problem model = run.observe ? classifiedModel(p, mip) : p;
    std::unique_ptr<CutEnumerator> e;
    std::unique_ptr<CutObserver> obs;
    if (run.observe) {
        e.reset(new CutEnumerator(model));
        obs.reset(new CutObserver(*e));
        mip.m_pCutObserver = obs.get();
    }
    mip.closeMatrix();
    testmip::forceThreads(mip, run.threads);
    try {
        mip.optimize(SEARCH_SECONDS, 0.0, nullptr);
    } catch (...) {
        mip.m_pCutObserver = nullptr;
        throw;
    }
    mip.m_pCutObserver = nullptr;
    s.solution = mip.isSolution();
    s.infeasible = mip.isInfeasible();
    s.optimal = mip.isSolutionOptimal();
    if (s.solution) {
        s.value = mip.getObjVal();
        if (!testmip::recordByColumn(mip, static_cast<int>(p.cols.size()), s.x)) s.x.clear();
    }
    if (mip.m_piCutStat != nullptr)
        for (const int k : keep) s.cuts += mip.m_piCutStat[k][0];
    if (obs) {
        s.failures = obs->failures();
        s.checked = obs->checkedGlobal() + obs->checkedLocal();
        s.checkedLocal = obs->checkedLocal();
    }
    return s;
}

std::string mismatch(const Problem& p, const CutEnumerator::Optimum& o, const Solved& s) {
    std::ostringstream why;
    why.precision(12);
    if (o.infeasible) {
        if (s.solution) why << "found value " << s.value << " for an infeasible problem";
        else if (!s.infeasible) why << "an infeasible problem not reported infeasible";
        return why.str();
    }
    const double tol = VALUE_TOL * std::fmax(1.0, std::fabs(o.value));
    if (!s.solution) why << "no solution, expected optimum " << o.value;
    else if (!s.optimal) why << "solution " << s.value << " not proven optimal";
    else if (std::fabs(s.value - o.value) > tol) why << "value " << s.value << ", expected optimum " << o.value;
    else if (s.x.empty()) why << "the record does not name every column once";
    else if (const std::string f = cutharness::pointFault(p, s.x, POINT_TOL); !f.empty()) why << f;
    return why.str();
}

SweepFigures sweep(const std::vector<int>& keep, int first, int count,
                   const std::function<Problem(int)>& problemOf) {
    SweepFigures fig;
    for (int seed = first; seed < first + count; ++seed) {
        const Problem p = problemOf(seed);
        const CutEnumerator e(p);
        const CutEnumerator::Optimum o = e.optimum();
        fig.feasible += !o.infeasible;
        for (const bool prep : {false, true}) {
            for (const int threads : {1, 4}) {
                Run run;
                run.threads = threads;
                run.prep = prep;
                run.pool = seed % 4 < 2;
                run.observe = !prep;
                std::ostringstream where;
                where << "problem " << seed << ", " << threads << " threads, preprocessing " << (prep ? "on" : "off")
                      << ": ";
                Solved s;
                try {
                    s = solveWithTypes(p, keep, run);
                } catch (CException* ex) {
                    where << ex->m_cpMsg;
                    delete ex;
                    fig.failure = where.str() + '\n' + cutharness::describe(p);
                    return fig;
                }
                fig.cuts += s.cuts;
                fig.checked += s.checked;
                fig.checkedLocal += s.checkedLocal;
                std::string fault;
                if (!s.failures.empty())
                    fault = std::to_string(s.failures.size()) + " invalid cuts, first: " + s.failures[0];
                else
                    fault = mismatch(p, o, s);
                if (!fault.empty()) {
                    fig.failure = where.str() + fault + '\n' + cutharness::describe(p);
                    return fig;
                }
            }
        }
    }
    return fig;
}

MiplibOutcome solveMiplibWithTypes(const std::string& name, const std::vector<int>& keep, int threads) {
    MiplibOutcome out;
    const std::map<std::string, double> optima = testmps::knownMiplibOptima();
    const auto known = optima.find(name);
    if (known == optima.end() || std::isnan(known->second)) {
        out.failure = "no known optimum of " + name;
        return out;
    }
    const double optimum = known->second;
    testmps::Problem p;
    std::string err;
    if (!testmps::readMip(std::string(ZORVA_TEST_DATA) + "/miplib3/" + name + ".mps.gz", p, err)) {
        out.failure = err;
        return out;
    }
    CMIP mip;
    mip.beSilent(true);
    keepOnlyCutTypes(mip, keep);
    testmps::buildMip(p, mip);
    mip.closeMatrix();
    testmip::forceThreads(mip, threads);
    mip.optimize(SEARCH_SECONDS, 0.0, nullptr);
    if (mip.m_piCutStat != nullptr)
        for (const int k : keep) out.cuts += mip.m_piCutStat[k][0];
    std::ostringstream why;
    why.precision(12);
    if (!mip.isSolution()) {
        why << "no solution, expected optimum " << optimum;
    } else if (!mip.isSolutionOptimal()) {
        why << "solution " << mip.getObjVal() << " not proven optimal";
    } else if (std::fabs(mip.getObjVal() - optimum) > VALUE_TOL * std::fmax(1.0, std::fabs(optimum))) {
        why << "value " << mip.getObjVal() << ", expected optimum " << optimum;
    } else {
        double* val = nullptr;
        int* hd = nullptr;
        const int len = mip.getSolution(val, hd);
        std::vector<double> x;
        if (!testmps::valuesByHandle(p, len, val, hd, x, err)) {
            why << err;
        } else {
            const testmps::Check c = testmps::checkPoint(p, x, POINT_TOL);
            if (!c.ok) why << c.worst;
        }
    }
    out.failure = why.str();
    return out;
}

} // namespace cutsweep
