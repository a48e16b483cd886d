// Searches with a chosen set of built-in cut types alone, held against enumeration (see the header).
#include "cutFamilySweep.h"

#include <algorithm>
#include <map>
#include <cmath>
#include <memory>
#include <random>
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

// A type is switched off by zero rounds together with a node count and a height of -1. The types
// in keep are not touched, so they run with whatever settings mip already has. An empty keep
// leaves no built-in type on, and a number outside 0 .. BUILTIN_CUT_TYPE_NUM - 1 matches nothing
// here.
void keepOnlyCutTypes(CMIP& mip, const std::vector<int>& keep) {
    for (int k = 0; k < CMIP::BUILTIN_CUT_TYPE_NUM; ++k) {
        if (std::find(keep.begin(), keep.end(), k) != keep.end()) continue;
        mip.m_sCutProp[k].m_iMaxRounds = 0;
        mip.m_sCutProp[k].m_iNodes = mip.m_sCutProp[k].m_iHeight = -1;
    }
}

// The sides of row i lie side by side, the left one at 2i and the right one at 2i + 1. A row is
// compared only when both flags are set. The test is strict and has no tolerance: an equation with
// sides 3 and 3 passes, a row left with 2 and 1 is crossed.
bool sidesCross(const CMIP& mip) {
    const unsigned int both = CLP::CTR_HAS_LHS | CLP::CTR_HAS_RHS;
    for (int i = 0; i < mip.m_iRowNum; ++i)
        if ((mip.m_puCtrType[i] & both) == both && mip.m_pdCtrSide[2 * i] > mip.m_pdCtrSide[2 * i + 1]) return true;
    return false;
}

// Works on a copy of p and takes only the integer flags from mip, so classify must have run on mip
// before. The bounds that are rounded are those of p.
Problem classifiedModel(const Problem& p, const CMIP& mip) {
    // The rounding of an implied integer's bounds allows for the rounding of the bounds themselves.
    const double roundTol = 1e-9;
    Problem q = p;
    for (int j = 0; j < mip.m_iColNum; ++j) {
        // The handle less its base is the column's index in p; the position j in the LP is not
        // relied on. LP columns whose handle names no column of p are skipped, as are columns that
        // are integer in p already, whose bounds need no rounding.
        const int c = mip.m_piVarHd[j] - testmip::COL_HD_BASE;
        if (c < 0 || c >= static_cast<int>(q.cols.size()) || q.cols[c].isInteger()) continue;
        if (!(mip.m_puVarType[j] & CLP::VAR_INTEGER)) continue;
        q.cols[c].type = CLP::VAR_INTEGER;
        // With bounds [0.3, 2.5] the column becomes an integer on [1, 2]. The tolerance matters
        // for a bound such as 2.0000000001: a plain ceil would give 3 and lose the point 2, while
        // ceil of the bound less 1e-9 gives 2.
        q.cols[c].lo = std::ceil(q.cols[c].lo - roundTol);
        q.cols[c].up = std::floor(q.cols[c].up + roundTol);
    }
    return q;
}

// The order of the steps counts: the settings are made before the model is built, the rows are
// classified while the matrix is still open, and the observer is attached before the search
// begins. The result is read from mip only after optimize has returned.
Solved solveWithTypes(const Problem& p, const std::vector<int>& keep, const Run& run) {
    CMIP mip;
    mip.beSilent(true);
    if (!run.prep) mip.preprocOff();
    if (run.pool)
        for (const int k : keep) mip.m_uPoolCutTypes |= CMIP::cutTypeBit(k);
    keepOnlyCutTypes(mip, keep);
    testmip::build(p, mip);
    Solved s;
    // Classification needs the rows that build made, and both sidesCross and classifiedModel read
    // what it leaves. A row 1.2 <= x0 + x1 <= 1.8 over integer columns, once rounded to sides 2
    // and 1, has no integer point; such a problem is returned as infeasible with its cut counts at
    // 0.
    if (!run.prep) {
        mip.classify(false);
        if (sidesCross(mip)) {
            s.infeasible = true;
            return s;
        }
    }
    // The model is a named local declared before the enumerator and the observer, so it outlives
    // both. It is a plain copy of p when nothing is observed, and the costly enumeration is
    // skipped then.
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
    // The observer is destroyed before mip, because locals go in reverse order of declaration. Its
    // pointer is therefore cleared on both ways out, so that mip does not hold a dangling one
    // while it is destroyed.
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
        // An empty record stands for one that could not be assigned to the columns of p; mismatch
        // relies on this and reports it as a fault of its own.
        if (!testmip::recordByColumn(mip, static_cast<int>(p.cols.size()), s.x)) s.x.clear();
    }
    // The statistics may be absent, in which case the count stays 0.
    if (mip.m_piCutStat != nullptr)
        for (const int k : keep) s.cuts += mip.m_piCutStat[k][0];
    if (obs) {
        s.failures = obs->failures();
        // The total includes the local cuts, so the global ones are checked - checkedLocal.
        s.checked = obs->checkedGlobal() + obs->checkedLocal();
        s.checkedLocal = obs->checkedLocal();
    }
    return s;
}

// The branches go from the coarsest fault to the finest, and the first one that applies is the one
// reported. The value is compared only once optimality is claimed, and the record is checked only
// once the value agrees. The record is held against p itself, not against the classified model.
std::string mismatch(const Problem& p, const CutEnumerator::Optimum& o, const Solved& s) {
    std::ostringstream why;
    why.precision(12);
    // A solution found for an infeasible problem is named first, whatever status was reported with
    // it. Ending without a solution is not enough either: infeasibility must have been stated.
    if (o.infeasible) {
        if (s.solution) why << "found value " << s.value << " for an infeasible problem";
        else if (!s.infeasible) why << "an infeasible problem not reported infeasible";
        return why.str();
    }
    // For an optimum of 250 the allowed difference is 0.00025; for one of 0.2 it is 0.000001,
    // since the scale does not fall below 1.
    const double tol = VALUE_TOL * std::fmax(1.0, std::fabs(o.value));
    if (!s.solution) why << "no solution, expected optimum " << o.value;
    else if (!s.optimal) why << "solution " << s.value << " not proven optimal";
    else if (std::fabs(s.value - o.value) > tol) why << "value " << s.value << ", expected optimum " << o.value;
    else if (s.x.empty()) why << "the record does not name every column once";
    else if (const std::string f = cutharness::pointFault(p, s.x, POINT_TOL); !f.empty()) why << f;
    return why.str();
}

// Each problem is enumerated once and then solved four times, so feasible counts problems while
// the cut figures are sums over the runs. On a failure the figures cover the runs so far,
// including the failing one unless it ended in an exception.
SweepFigures sweep(const std::vector<int>& keep, int first, int count,
                   const std::function<Problem(int)>& problemOf) {
    SweepFigures fig;
    for (int seed = first; seed < first + count; ++seed) {
        const Problem p = problemOf(seed);
        // The optimum comes from p as it was generated; the runs with an observer build a second
        // enumerator of the classified model inside solveWithTypes.
        const CutEnumerator e(p);
        const CutEnumerator::Optimum o = e.optimum();
        fig.feasible += !o.infeasible;
        for (const bool prep : {false, true}) {
            for (const int threads : {1, 4}) {
                Run run;
                run.threads = threads;
                run.prep = prep;
                // Seeds 0 and 1 of each four use the pool and 2 and 3 do not. The shapes choose
                // their generator by seed % 2 in many cases, so even and odd problems both meet
                // both settings.
                run.pool = seed % 4 < 2;
                // The observer needs rows that still name the columns of the model, so it goes
                // only with the runs without preprocessing.
                run.observe = !prep;
                std::ostringstream where;
                where << "problem " << seed << ", " << threads << " threads, preprocessing " << (prep ? "on" : "off")
                      << ": ";
                Solved s;
                try {
                    s = solveWithTypes(p, keep, run);
                } catch (CException* ex) {
                    where << ex->m_cpMsg;
                    // The exception is thrown as a pointer and is owned by this handler: its
                    // message is copied into the text first, then it is deleted.
                    delete ex;
                    fig.failure = where.str() + '\n' + cutharness::describe(p);
                    return fig;
                }
                fig.cuts += s.cuts;
                fig.checked += s.checked;
                fig.checkedLocal += s.checkedLocal;
                std::string fault;
                // An invalid cut is reported before a wrong optimum, because it is the closer
                // cause: a cut that removes the best point usually shows up as a wrong value as
                // well.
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

namespace {

constexpr double INF = CLP::INF;
constexpr unsigned int INT = CLP::VAR_INTEGER;

// A harness problem (rich in binaries for odd k) with pure packing rows over its binaries: the
// edges of a clique of three or four of them, which a packing row never holds whole, and one to
// four rows of two or three others. The costs of the binaries are raised toward the objective's
// sense so that the LP points are fractional in the edges.
Problem packingCliqueProblem(int seed) {
    // The generator starts from the same state and the same shapes as BinaryRich, so for one seed
    // both share the problem to which the rows below are added.
    std::mt19937 rng = seededRng(seed);
    Problem p = cutharness::randomCutMip(rng, seed % 2 != 0 ? cutharness::binaryRichShape() : cutharness::Shape());
    std::vector<int> bins;
    for (int j = 0; j < static_cast<int>(p.cols.size()); ++j)
        if (p.cols[j].isInteger() && p.cols[j].lo == 0.0 && p.cols[j].up == 1.0) bins.push_back(j);
    // Three binaries are the least that form a clique of edges; with fewer the harness problem is
    // returned as it is. The bound also lets the loop that draws two or three distinct columns
    // end.
    if (bins.size() < 3) return p;
    auto packing = [&p](std::vector<int> cols) {
        std::sort(cols.begin(), cols.end());
        p.rows.push_back({-INF, 1.0, cols, std::vector<double>(cols.size(), 1.0)});
    };
    std::shuffle(bins.begin(), bins.end(), rng);
    // A clique of three gives three edge rows and one of four gives six. With three binaries at
    // 1/2 each edge row holds with equality and their sum is 1.5, though at most one of them can
    // be 1.
    const int cliqueSize = std::min<int>(3 + static_cast<int>(rng() % 2), static_cast<int>(bins.size()));
    for (int s = 0; s < cliqueSize; ++s)
        for (int t = s + 1; t < cliqueSize; ++t) packing({bins[s], bins[t]});
    const int others = 1 + static_cast<int>(rng() % 4);
    for (int r = 0; r < others; ++r) {
        const int len = 2 + static_cast<int>(rng() % 2);
        std::vector<int> cols;
        while (static_cast<int>(cols.size()) < len) {
            const int j = bins[rng() % bins.size()];
            if (std::find(cols.begin(), cols.end(), j) == cols.end()) cols.push_back(j);
        }
        packing(cols);
    }
    // The cost moves by 2 to 4, upward when maximising and downward when minimising, so setting a
    // binary to 1 becomes more attractive in either sense.
    const double toward = p.maximize ? 1.0 : -1.0;
    for (const int j : bins) p.cols[j].cost += toward * static_cast<double>(2 + rng() % 3);
    return p;
}

// A maximisation over 5-9 binaries, 0-2 general integers and one continuous column on [0, 1.5]:
// edge rows x_s + x_t <= 1 along a cycle through an odd number of binaries and random chords, and
// one to three integral rows over a few integer columns, some with the continuous one.
Problem graphProblem(std::mt19937& rng) {
    auto draw = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Problem p;
    p.maximize = true;
    p.rowGen = true;
    const int nb = draw(5, 9), ng = draw(0, 2);
    for (int j = 0; j < nb; ++j) p.cols.push_back({INT, static_cast<double>(draw(1, 5)), 0, 1});
    for (int j = 0; j < ng; ++j) {
        const double cost = draw(1, 4);
        p.cols.push_back({INT, cost, 0, static_cast<double>(draw(1, 3))});
    }
    p.cols.push_back({0u, static_cast<double>(draw(-2, 2)), 0, 1.5});
    const int cont = nb + ng;
    // Edges: a cycle through a random odd number of binaries, then random chords.
    int len = draw(3, nb);
    // An even length is at least 4 here, so it drops to an odd one of at least 3. For length 5 the
    // edges are 0-1, 1-2, 2-3, 3-4 and 4-0: all five binaries at 1/2 satisfy them with sum 2.5,
    // while integer points reach only 2.
    if (len % 2 == 0) --len;
    for (int t = 0; t < len; ++t) p.rows.push_back({-INF, 1, {t, (t + 1) % len}, {1, 1}});
    for (int e = draw(0, nb); e > 0; --e) {
        const int a = draw(0, nb - 1), b = draw(0, nb - 1);
        // A draw with equal ends adds no row, and the same chord may be drawn twice, so the
        // problem can hold repeated rows.
        if (a != b) p.rows.push_back({-INF, 1, {std::min(a, b), std::max(a, b)}, {1, 1}});
    }
    // Integral rows over a few columns (binaries and general integers), some with the continuous one.
    for (int r = draw(1, 3); r > 0; --r) {
        testmip::Row row;
        double act = 0.0;
        for (int j = 0; j < cont; ++j) {
            if (draw(0, 2) != 0) continue;
            const int a = draw(-3, 3);
            if (a == 0) continue;
            row.col.push_back(j);
            row.val.push_back(a);
            // The activity is taken at a point drawn for this row alone. Each row can be met by
            // itself, but the rows together may leave no feasible point.
            act += a * draw(0, static_cast<int>(p.cols[j].up));
        }
        if (row.col.size() < 2) continue;
        if (draw(0, 3) == 0) {
            // The continuous column enters after the activity was summed, which amounts to the
            // value 0 for it; 0 lies in its range, so the row's point still fits.
            row.col.push_back(cont);
            row.val.push_back(1);
        }
        if (draw(0, 4) == 0) row.lhs = row.rhs = act;
        else row.rhs = act + draw(0, 2);
        p.rows.push_back(row);
    }
    return p;
}

// A MIP rich in parity rows: 5-9 binaries and 0-2 general integers on [0, 3], 3-6 rows of 3-6
// entries with coefficients of magnitude 1-3 (at least three odd, one of them on a binary, and an
// even entry or a general integer beside them), each side the activity at a random integer point
// of the box: equations, and inequalities whose side exceeds it by 0 or 1, so that the right
// sides force odd or even sums and most problems are feasible.
Problem parityProblem(int seed) {
    std::mt19937 rng = seededRng(seed);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Problem p;
    p.maximize = pick(0, 1) == 1;
    p.rowGen = true;
    const int nBin = pick(5, 9), nGen = pick(0, 2);
    const int n = nBin + nGen;
    std::vector<double> point(n);
    for (int j = 0; j < n; ++j) {
        const double up = j < nBin ? 1.0 : 3.0;
        p.cols.push_back({INT, static_cast<double>(pick(-5, 8)), 0.0, up});
        // One point serves all rows, and each side below is set so that this point satisfies it.
        point[j] = pick(0, static_cast<int>(up));
    }
    const int m = pick(3, 6);
    for (int i = 0; i < m; ++i) {
        std::vector<int> order(n);
        for (int j = 0; j < n; ++j) order[j] = j;
        std::shuffle(order.begin(), order.end(), rng);
        const int len = std::min(n, pick(3, 6));
        testmip::Row r;
        double act = 0.0;
        for (int t = 0; t < len; ++t) {
            const int j = order[t];
            // The first three entries are odd, the rest odd or even.
            int a = t < 3 ? 2 * pick(0, 1) + 1 : pick(1, 3);
            if (pick(0, 3) == 0) a = -a;
            r.col.push_back(j);
            r.val.push_back(a);
            act += a * point[j];
        }
        switch (pick(0, 2)) {
        case 0:
            r.lhs = r.rhs = act;
            break;
        case 1:
            r.rhs = act + pick(0, 1);
            break;
        default:
            r.lhs = act - pick(0, 1);
            break;
        }
        p.rows.push_back(r);
    }
    return p;
}

} // namespace

// Shapes with a generator of their own return from the first switch, where a parity problem with a
// seed divisible by 3 falls through to the default harness shape. The second switch only adjusts
// the shape s; where it changes nothing, the harness's default is used. Seeds must not be
// negative, since seed % 3 is an array index for AllShapes.
Problem sweepProblem(SweepShape shape, int seed) {
    const bool odd = seed % 2 != 0;
    switch (shape) {
    case SweepShape::PackingCliques:
        return packingCliqueProblem(seed);
    case SweepShape::ParityRich:
        if (seed % 3 != 0) return parityProblem(seed);
        break;
    default:
        break;
    }
    std::mt19937 rng = seededRng(seed);
    cutharness::Shape s;
    switch (shape) {
    case SweepShape::BinaryRich:
        if (odd) s = cutharness::binaryRichShape();
        break;
    case SweepShape::MixedRows:
        if (odd) s = cutharness::mixedRowShape();
        break;
    case SweepShape::MoreContinuous:
        if (odd) {
            s.minBinaries = 5;
            s.minGeneral = 0;
            s.maxGeneral = 2;
            s.minContinuous = 2;
        }
        break;
    case SweepShape::GraphOrFewContinuous:
        if (!odd) return graphProblem(rng);
        s.minContinuous = 0;
        s.maxContinuous = 1;
        break;
    case SweepShape::AllShapes: {
        const cutharness::Shape shapes[] = {cutharness::Shape(), cutharness::binaryRichShape(),
                                            cutharness::mixedRowShape()};
        s = shapes[seed % 3];
        break;
    }
    default:
        break;
    }
    return cutharness::randomCutMip(rng, s);
}

// Unlike solveWithTypes this leaves preprocessing at the solver's default, uses no observer and
// lets an exception pass to the caller. The number of cuts is filled in before the result is
// judged, so it is there for a failed run too.
MiplibOutcome solveMiplibWithTypes(const std::string& name, const std::vector<int>& keep, int threads) {
    MiplibOutcome out;
    const std::map<std::string, double> optima = testmps::knownMiplibOptima();
    const auto known = optima.find(name);
    // A name that is not listed and one listed with NaN are treated alike, and this is settled
    // before the file is read.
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
        // The solution comes as pairs of value and handle. It has to be put into the column order
        // of p before checkPoint can evaluate it, and a failure to do so is reported through err.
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
