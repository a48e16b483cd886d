// The generator, the reading of a reduced problem, the record log and the checks of the reduction
// validity harness (see reductionHarness.h).
#include "reductionHarness.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <type_traits>

#include "mipBuild.h"
#include "mipCheck.h"
#include "mipThreads.h"
#include "normCone.h"
#include "prepStack.h"

namespace reductionharness {

namespace {

using cutharness::CutEnumerator;

// Objective values agree within this (relative, see near).
constexpr double VALUE_TOL = 1e-6;
// A record holds a bound, side or cone within this (relative, as mipCheck.h measures it).
constexpr double POINT_TOL = 1e-6;
// Seconds a search of one small problem may take at most (they take milliseconds): a search that
// does not end shows as a solution not proven optimal.
constexpr long long SEARCH_SECONDS = 60;
// A reduced problem with more integer points than this is not enumerated.
constexpr double MAX_REDUCED_POINTS = 1 << 20;
// Integer bounds read from doubles.
constexpr double INT_BOUND_TOL = 1e-9;
// Costs of the random objectives: integral ones lie in -COST_RANGE..COST_RANGE, the others have
// two decimals in the same range; a cost is 0 with ZERO_COST_PERCENT.
constexpr int COST_RANGE = 10;
constexpr int ZERO_COST_PERCENT = 25;
// Cost of the column whose direction an objective follows (the other costs lie in -1..1).
constexpr double DIRECTION_COST = 2.0 * COST_RANGE;
// A cone's constant is a half now and then.
constexpr int HALF_CONE_CONSTANT_PERCENT = 30;

void addIntegerCone(testmip::Problem& p, std::vector<int> ints, std::mt19937& rng);

// Objective values agree within VALUE_TOL relative to the larger of them, 1 and size, the size of
// the terms that make them (a value near 0 may be the sum of large terms, each of which the
// feasibility tolerances let move).
bool near(double a, double b, double size = 1.0) {
    return std::fabs(a - b) <= VALUE_TOL * std::fmax(std::fmax(1.0, size), std::fmax(std::fabs(a), std::fabs(b)));
}

// The size of the objective's terms at x: sum |c_j x_j| and the constant.
double termSize(const testmip::Problem& p, const std::vector<double>& x) {
    double size = std::fabs(p.objConst);
    for (size_t j = 0; j < p.cols.size() && j < x.size(); ++j) size += std::fabs(p.cols[j].cost * x[j]);
    return size;
}

// A double as C++ source: the absent sides and bounds by their names, others exactly.
std::string number(double v) {
    if (v >= CLP::INF) return "CLP::INF";
    if (v <= -CLP::INF) return "-CLP::INF";
    if (v >= CLP::VAR_INF) return "CLP::VAR_INF";
    if (v <= -CLP::VAR_INF) return "-CLP::VAR_INF";
    char buf[40];
    std::snprintf(buf, sizeof(buf), "%.17g", v);
    return buf;
}

std::string typeName(unsigned int type) {
    if (type == 0) return "0u";
    if (type == CLP::VAR_INTEGER) return "CLP::VAR_INTEGER";
    if (type == CMIP::VAR_BINARY) return "CMIP::VAR_BINARY";
    if (type == (CLP::VAR_INTEGER | CMIP::VAR_BINARY)) return "CLP::VAR_INTEGER | CMIP::VAR_BINARY";
    char buf[24];
    std::snprintf(buf, sizeof(buf), "0x%xu", type);
    return buf;
}

std::string sosName(unsigned int sos) {
    if (sos == CMIP::CTR_SOS1) return "CMIP::CTR_SOS1";
    if (sos == CMIP::CTR_SOS2) return "CMIP::CTR_SOS2";
    return "0u";
}

template <class T> std::string list(const std::vector<T>& v) {
    std::string s = "{";
    for (size_t k = 0; k < v.size(); ++k) {
        if (k) s += ", ";
        if constexpr (std::is_same<T, double>::value) s += number(v[k]);
        else s += std::to_string(v[k]);
    }
    return s + "}";
}

// What a search ended with.
struct Searched {
    bool solution = false, infeasible = false, optimal = false;
    double value = 0.0;
    std::vector<double> x;
    bool complete = true; // the record names every column of the problem once
};

// The optimum of the enumerated problem against the outcome of a search; empty when they agree.
// Whether the value s found lies between the optimum o and reach (given), both ends with the
// tolerance of near.
bool withinReach(const testmip::Problem& q, const CutEnumerator::Optimum& o, const Searched& s, const double* reach) {
    if (reach == nullptr) return false;
    const double size = std::fmax(termSize(q, o.x), termSize(q, s.x));
    const double sense = q.maximize ? 1.0 : -1.0;
    const bool reachesOptimum = sense * (s.value - o.value) >= 0.0 || near(s.value, o.value, size);
    const bool withinTolerances = sense * (*reach - s.value) >= 0.0 || near(s.value, *reach, size);
    return reachesOptimum && withinTolerances;
}

// reach, when given, is the best value that points within the solver's tolerances attain (in q's
// sense): a value between the optimum and reach is right.
std::string searchMismatch(const testmip::Problem& q, const CutEnumerator::Optimum& o, const Searched& s,
                           const double* reach) {
    std::ostringstream why;
    why.precision(12);
    if (o.infeasible) {
        if (s.solution) why << "value " << s.value << " found for an infeasible problem";
        else if (!s.infeasible) why << "an infeasible problem is not reported infeasible";
        return why.str();
    }
    if (!s.solution) why << "no solution" << (s.infeasible ? " (reported infeasible)" : "") << ", expected optimum "
                         << o.value;
    else if (!s.optimal) why << "solution " << s.value << " not proven optimal";
    else if (!near(s.value, o.value, std::fmax(termSize(q, o.x), termSize(q, s.x))) && !withinReach(q, o, s, reach))
        why << "value " << s.value << ", expected optimum " << o.value;
    else if (!s.complete) why << "the record misses a column, or names one twice or one not in the problem";
    else if (const std::string f = testmip::violation(q, s.x, POINT_TOL); !f.empty()) why << "the record: " << f;
    return why.str();
}

// The problems the restarts of the search left against the optimum of the problem as built (o, in
// q's sense): none may beat it, and the better of its optimum and the record at that moment must
// reach it. Empty when they agree (or cannot be read).
std::string restartMismatch(const testmip::Problem& q, const CutEnumerator::Optimum& o, const ReductionMip& mip,
                            Totals& totals) {
    std::ostringstream why;
    why.precision(12);
    for (size_t k = 0; k < mip.restarts.size(); ++k) {
        const ReductionMip::AtRestart& at = mip.restarts[k];
        if (!at.reduced.broken.empty()) return "the problem after restart " + std::to_string(k + 1) +
                                               " is broken: " + at.reduced.broken;
        if (!at.reduced.read) continue;
        CutEnumerator::Optimum r;
        try {
            const CutEnumerator reduced(at.reduced.p);
            r = optimumOf(reduced, at.reduced.p);
        } catch (const std::invalid_argument&) {
            continue;
        }
        ++totals.restartsRead;
        const double sense = q.maximize ? 1.0 : -1.0; // internal values are maximised
        const double expected = sense * o.value;
        const double record = at.hasRecord ? sense * at.record : -CLP::INF;
        if (o.infeasible) {
            if (!r.infeasible) why << "the problem after restart " << k + 1 << " is feasible, the problem as built not";
        } else if (!r.infeasible && r.value > expected && !near(r.value, expected)) {
            why << "the problem after restart " << k + 1 << " has the optimum (internal) " << r.value
                << " beyond the problem's " << expected;
        } else if (!near(std::fmax(r.infeasible ? -CLP::INF : r.value, record), expected)) {
            why << "after restart " << k + 1 << " neither the problem's optimum (internal) "
                << (r.infeasible ? -CLP::INF : r.value) << " nor the record " << record << " reaches the optimum "
                << expected;
        }
        if (!why.str().empty()) {
            why << "\nproblem after the restart:\n" << testmip::describe(at.reduced.p);
            return why.str();
        }
    }
    return "";
}

// The reduced problem against the optimum of the problem as built (o, in q's sense); empty when
// the reduced problem cannot be read or agrees.
std::string reducedMismatch(const testmip::Problem& q, const CutEnumerator::Optimum& o, const ReductionMip& mip,
                            Totals& totals) {
    std::ostringstream why;
    why.precision(12);
    if (mip.plusRuns == 0) return ""; // the LP reductions ended preprocessing before the driver
    if (mip.provedInfeasible) {
        if (!o.infeasible) why << "the reduction proves infeasible a problem with optimum " << o.value;
        return why.str();
    }
    if (!mip.reduced.broken.empty()) return "the reduced problem is broken: " + mip.reduced.broken;
    if (!mip.reduced.read) {
        ++totals.reducedUnread;
        return "";
    }
    ++totals.reducedRead;
    CutEnumerator::Optimum r;
    try {
        const CutEnumerator reduced(mip.reduced.p);
        r = optimumOf(reduced, mip.reduced.p);
    } catch (const std::invalid_argument&) {
        ++totals.reducedUnread;
        return "";
    }
    if (o.infeasible != r.infeasible) {
        why << "the reduced problem is " << (r.infeasible ? "infeasible" : "feasible") << ", the problem as built "
            << (o.infeasible ? "infeasible" : "feasible");
    } else if (!o.infeasible) {
        const double expected = q.maximize ? o.value : -o.value; // the internal (maximisation) value
        if (!near(r.value, expected))
            why << "the reduced problem's optimum (internal) is " << r.value << ", the problem's " << expected;
    }
    if (!why.str().empty()) why << "\nreduced problem:\n" << testmip::describe(mip.reduced.p);
    return why.str();
}

// Builds q, closes it with r in preprocessPlus, checks the reduced problem (when check is set) and
// searches with the given threads. Returns the faults found, one per line.
std::string runOnce(const testmip::Problem& q, const CutEnumerator::Optimum& o, const double* reach,
                    const Reduction& r, int threads, bool checkReduced, Totals& totals) {
    RecordLog log(q, POINT_TOL);
    ReductionMip mip(r, log);
    mip.beSilent(true);
    if (!r.preprocess) mip.preprocOff();
    std::string faults;
    Searched s;
    try {
        testmip::build(q, mip);
        mip.closeMatrix();
        if (checkReduced) faults = reducedMismatch(q, o, mip, totals);
        testmip::forceThreads(mip, threads);
        mip.optimize(SEARCH_SECONDS, 0.0, nullptr);
    } catch (CException* ex) {
        faults += std::string(faults.empty() ? "" : "\n") + "exception: " + ex->m_cpMsg;
        delete ex;
        return faults;
    }
    ++totals.runs;
    s.solution = mip.isSolution();
    s.infeasible = mip.isInfeasible();
    s.optimal = mip.isSolutionOptimal();
    if (s.solution) {
        s.value = mip.getObjVal();
        s.complete = testmip::recordByColumn(mip, static_cast<int>(q.cols.size()), s.x);
    }
    const std::string m = searchMismatch(q, o, s, reach);
    if (!m.empty()) faults += (faults.empty() ? "" : "\n") + m;
    const std::string rm = restartMismatch(q, o, mip, totals);
    if (!rm.empty()) faults += (faults.empty() ? "" : "\n") + rm;
    for (const std::string& f : log.faults()) faults += (faults.empty() ? "" : "\n") + f;
    totals.records += log.checked();
    return faults;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Problems
// ---------------------------------------------------------------------------------------------

testmip::Problem randomReductionMip(std::mt19937& rng, const Shape& shape) {
    auto pick = [&rng](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    auto unit = [&rng]() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng); };
    testmip::Problem p = cutharness::randomCutMip(rng, shape.base);
    const int n = static_cast<int>(p.cols.size());
    std::vector<int> ints, binaries;
    for (int j = 0; j < n; ++j) {
        if (!p.cols[j].isInteger()) continue;
        ints.push_back(j);
        if (p.cols[j].lo == 0.0 && p.cols[j].up == 1.0) binaries.push_back(j);
    }
    if (pick(0, 99) < shape.unitRowPercent) {
        // The binary members of an SOS row first, then other binaries.
        std::vector<int> pool;
        for (const testmip::Row& r : p.rows)
            for (int j : r.col)
                if (r.sos != 0 && std::find(binaries.begin(), binaries.end(), j) != binaries.end()) pool.push_back(j);
        std::shuffle(pool.begin(), pool.end(), rng);
        std::vector<int> rest = binaries;
        std::shuffle(rest.begin(), rest.end(), rng);
        for (int j : rest)
            if (std::find(pool.begin(), pool.end(), j) == pool.end()) pool.push_back(j);
        const int size = std::min(static_cast<int>(pool.size()), pick(2, 3));
        if (size >= 2) {
            testmip::Row r;
            r.col.assign(pool.begin(), pool.begin() + size);
            std::sort(r.col.begin(), r.col.end());
            r.val.assign(size, 1.0);
            r.rhs = 1.0;
            if (pick(0, 1) == 1) r.lhs = 1.0;
            p.rows.push_back(r);
        }
    }
    if (pick(0, 99) < shape.knapsackPercent && ints.size() >= 3) {
        // Nonnegative integral weights; the capacity lets some but not all columns reach their
        // upper bounds (the lower bounds are 0 here).
        std::vector<int> cols = ints;
        std::shuffle(cols.begin(), cols.end(), rng);
        cols.resize(std::min<size_t>(cols.size(), static_cast<size_t>(pick(3, 5))));
        std::sort(cols.begin(), cols.end());
        testmip::Row r;
        double full = 0.0;
        for (int j : cols) {
            r.col.push_back(j);
            r.val.push_back(pick(1, 9));
            full += r.val.back() * p.cols[j].up;
        }
        r.rhs = std::floor(full * (0.3 + 0.5 * unit()));
        p.rows.push_back(r);
    }
    if (pick(0, 99) < shape.conePercent && ints.size() >= 3) addIntegerCone(p, ints, rng);
    // An SOS row without sides still states its set; no reduction may take it for a free row.
    for (testmip::Row& r : p.rows)
        if (r.sos != 0 && pick(0, 99) < shape.sidelessSosPercent) {
            r.lhs = -CLP::INF;
            r.rhs = CLP::INF;
        }
    return p;
}

namespace {

// A norm cone ||x_J|| <= x_t + a over two or three of the integer columns ints (at least three).
void addIntegerCone(testmip::Problem& p, std::vector<int> ints, std::mt19937& rng) {
    auto pick = [&rng](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    auto unit = [&rng]() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng); };
    std::shuffle(ints.begin(), ints.end(), rng);
    const int size = pick(2, std::min(3, static_cast<int>(ints.size()) - 1));
    testmip::Cone c;
    c.col.assign(ints.begin(), ints.begin() + size);
    std::sort(c.col.begin(), c.col.end());
    c.t = ints[size];
    // The norm reaches at most reach over the box; a >= -up(t) keeps x_J = 0 (inside the box of
    // integer columns, whose lower bounds are 0 here) feasible for the cone.
    double reach = 0.0;
    for (int j : c.col) reach += std::fmax(p.cols[j].lo * p.cols[j].lo, p.cols[j].up * p.cols[j].up);
    reach = std::sqrt(reach);
    const testmip::Col& t = p.cols[c.t];
    c.a = std::round(unit() * reach) - pick(0, static_cast<int>(t.up - t.lo));
    if (pick(0, 99) < HALF_CONE_CONSTANT_PERCENT) c.a += 0.5;
    p.cones.push_back(c);
}

} // namespace

testmip::Problem randomConeColumnMip(std::mt19937& rng) {
    auto pick = [&rng](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    auto unit = [&rng]() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng); };
    testmip::Problem p;
    p.maximize = pick(0, 1) == 1;
    p.rowGen = true; // the cone is cut by rows
    const int nInt = pick(3, 5);
    for (int j = 0; j < nInt; ++j) {
        const int kind = pick(0, 2);
        if (kind == 0) p.cols.push_back({CMIP::VAR_BINARY, 0.0, 0.0, 1.0});
        else if (kind == 1) p.cols.push_back({CLP::VAR_INTEGER, 0.0, -2.0, 2.0});
        else p.cols.push_back({CLP::VAR_INTEGER, 0.0, 0.0, 3.0});
    }
    // General integers for the variable-bound rows: column 0 is made one when there is none.
    std::vector<int> general;
    for (int j = 0; j < nInt; ++j)
        if (p.cols[j].up - p.cols[j].lo > 1.0) general.push_back(j);
    if (general.empty()) {
        p.cols[0] = {CLP::VAR_INTEGER, 0.0, 0.0, 3.0};
        general.push_back(0);
    }
    const int y = nInt;
    p.cols.push_back({0u, 0.0, -static_cast<double>(pick(1, 3)), static_cast<double>(pick(1, 3))});
    // A point of the box around which the sides are taken; y's value there comes with the cone.
    std::vector<double> x(nInt + 1, 0.0);
    for (int j = 0; j < nInt; ++j) x[j] = pick(static_cast<int>(p.cols[j].lo), static_cast<int>(p.cols[j].up));

    // The cone: y a member beside one or two integer columns, or y the bound column of integer
    // members; the bound column t and the constant keep the point's cone satisfiable.
    testmip::Cone c;
    const bool member = pick(0, 2) > 0;
    std::vector<int> pool(nInt);
    for (int j = 0; j < nInt; ++j) pool[j] = j;
    std::shuffle(pool.begin(), pool.end(), rng);
    const double halves[] = {0.0, 0.5, 0.14, 0.3};
    const double frac = halves[pick(0, 3)];
    if (member) {
        c.t = pool[0];
        c.col.assign(pool.begin() + 1, pool.begin() + 1 + pick(1, std::min(2, nInt - 1)));
        c.col.push_back(y);
        double others = 0.0;
        for (int j : c.col)
            if (j != y) others += x[j] * x[j];
        // x_t + a at least the other members' norm, by a margin that leaves y room.
        c.a = std::ceil(std::sqrt(others) - x[c.t]) + pick(0, 2) + frac;
        const double room = std::sqrt(std::fmax(0.0, std::pow(x[c.t] + c.a, 2) - others));
        x[y] = std::fmax(p.cols[y].lo, std::fmin(p.cols[y].up, (2.0 * unit() - 1.0) * room));
    } else {
        c.t = y;
        c.col.assign(pool.begin(), pool.begin() + pick(1, std::min(2, nInt)));
        double norm = 0.0;
        for (int j : c.col) norm += x[j] * x[j];
        norm = std::sqrt(norm);
        // y >= norm - a must fit below y's upper bound at the point.
        c.a = std::ceil(norm - p.cols[y].up) + pick(0, 2) + frac;
        x[y] = std::fmin(p.cols[y].up, std::fmax(p.cols[y].lo, norm - c.a + unit() * (p.cols[y].up - (norm - c.a))));
    }
    p.cones.push_back(c);
    // The rows lock y in one direction only: upwards (a right side with +y, a left side with -y)
    // or downwards. A bound column is locked downwards by its cone already: its rows lock it up.
    const bool up = member ? pick(0, 1) == 1 : true;
    const int vbRows = pick(1, 2);
    for (int k = 0; k < vbRows; ++k) {
        const int g = general[pick(0, static_cast<int>(general.size()) - 1)];
        const double ay = pick(0, 1) == 1 ? 1.0 : -1.0, ag = pick(1, 3) * (pick(0, 1) == 1 ? 1.0 : -1.0);
        testmip::Row r;
        r.col = {g, y};
        r.val = {ag, ay};
        const double act = ag * x[g] + ay * x[y];
        // +y with a right side, -y with a left side stop y from rising.
        if (up == (ay > 0)) r.rhs = std::ceil(act) + pick(0, 1);
        else r.lhs = std::floor(act) - pick(0, 1);
        p.rows.push_back(r);
    }
    const int intRows = pick(1, 3);
    for (int k = 0; k < intRows; ++k) {
        testmip::Row r;
        double act = 0.0;
        for (int j = 0; j < nInt; ++j) {
            if (pick(0, 1) == 0) continue;
            r.col.push_back(j);
            r.val.push_back(pick(-3, 3) + (pick(0, 3) == 0 ? 0.5 : 0.0));
            act += r.val.back() * x[j];
        }
        if (r.col.empty()) continue;
        const int side = pick(0, 2);
        if (side != 1) r.rhs = act + pick(0, 2);
        if (side != 0) r.lhs = act - pick(0, 2);
        p.rows.push_back(r);
    }
    // Costs: small random ones on the integer columns, and on y one that pulls it to the side its
    // rows leave open (that only the cone guards) most of the time.
    for (int j = 0; j < nInt; ++j) p.cols[j].cost = pick(-3, 3);
    const double pull = up ? -1.0 : 1.0; // the direction of the cone's side, in the maximised sense
    const double sense = p.maximize ? 1.0 : -1.0;
    p.cols[y].cost = sense * pull * pick(1, 4) * (pick(0, 4) == 0 ? -1.0 : 1.0);
    return p;
}

CutEnumerator::Optimum oneContinuousOptimum(const testmip::Problem& q, double coneTol) {
    const int n = static_cast<int>(q.cols.size());
    int y = -1;
    for (int j = 0; j < n; ++j) {
        const testmip::Col& c = q.cols[j];
        if (!c.hasLower() || !c.hasUpper()) throw std::invalid_argument("a column without finite bounds");
        if (c.isInteger()) continue;
        if (y >= 0) throw std::invalid_argument("more than one continuous column");
        y = j;
    }
    for (const testmip::Row& r : q.rows)
        if (r.sos != 0) throw std::invalid_argument("an SOS row");
    for (const testmip::Cone& c : q.cones) {
        if (std::count(c.col.begin(), c.col.end(), c.t) > 0) throw std::invalid_argument("a cone over its bound column");
    }
    const double tol = CutEnumerator::FEAS_TOL;
    CutEnumerator::Optimum best;
    std::vector<double> x(n, 0.0);
    std::vector<int> ints;
    for (int j = 0; j < n; ++j)
        if (j != y) {
            ints.push_back(j);
            x[j] = std::ceil(q.cols[j].lo - INT_BOUND_TOL);
        }
    for (;;) {
        // The interval of y that this integer point leaves.
        double lo = y >= 0 ? q.cols[y].lo : 0.0, up = y >= 0 ? q.cols[y].up : 0.0;
        bool ok = true;
        for (const testmip::Row& r : q.rows) {
            double act = 0.0, ay = 0.0;
            for (size_t k = 0; k < r.col.size(); ++k) {
                if (r.col[k] == y) ay += r.val[k];
                else act += r.val[k] * x[r.col[k]];
            }
            const double l = r.hasLhs() ? r.lhs - act : -CLP::INF, u = r.hasRhs() ? r.rhs - act : CLP::INF;
            const double slack = tol * std::fmax(1.0, std::fmax(r.hasLhs() ? std::fabs(r.lhs) : 0.0,
                                                                r.hasRhs() ? std::fabs(r.rhs) : 0.0));
            if (ay == 0.0) {
                if (l > slack || u < -slack) ok = false;
            } else if (ay > 0) {
                lo = std::fmax(lo, l / ay);
                up = std::fmin(up, u / ay);
            } else {
                lo = std::fmax(lo, u / ay);
                up = std::fmin(up, l / ay);
            }
        }
        for (const testmip::Cone& c : q.cones) {
            if (!ok) break;
            double others = 0.0;
            bool hasY = false;
            for (int j : c.col) {
                if (j == y) hasY = true;
                else others += x[j] * x[j];
            }
            if (c.t == y) {
                // The tolerance is taken at y's upper bound, where it is largest.
                const double slack = coneTol * std::fmax(1.0, std::fabs(up + c.a));
                lo = std::fmax(lo, std::sqrt(others) - c.a - slack);
            } else {
                const double right = x[c.t] + c.a + coneTol * std::fmax(1.0, std::fabs(x[c.t] + c.a));
                if (right < -tol || right * right - others < -tol) ok = false;
                else if (hasY) {
                    const double reach = std::sqrt(std::fmax(0.0, right * right - others));
                    lo = std::fmax(lo, -reach);
                    up = std::fmin(up, reach);
                }
            }
        }
        if (ok && lo <= up + tol) {
            if (y >= 0) {
                const double cy = q.cols[y].cost * (q.maximize ? 1.0 : -1.0);
                x[y] = cy >= 0.0 ? std::fmax(lo, up) : lo;
            }
            double value = q.objConst;
            for (int j = 0; j < n; ++j) value += q.cols[j].cost * x[j];
            if (best.infeasible || (q.maximize ? value > best.value : value < best.value)) {
                best.infeasible = false;
                best.value = value;
                best.x = x;
            }
        }
        // The next integer point.
        size_t k = 0;
        for (; k < ints.size(); ++k) {
            const int j = ints[k];
            if (x[j] + 0.5 < q.cols[j].up) {
                x[j] += 1.0;
                break;
            }
            x[j] = std::ceil(q.cols[j].lo - INT_BOUND_TOL);
        }
        if (k == ints.size()) break;
    }
    return best;
}

std::vector<testmip::Problem> objectiveVariants(const testmip::Problem& p, std::mt19937& rng, int count) {
    auto pick = [&rng](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    std::vector<testmip::Problem> v{p};
    for (int k = 1; k < count; ++k) {
        testmip::Problem q = p;
        q.maximize = pick(0, 1) == 1;
        switch (k % 3) {
        case 1: // integral costs
            for (testmip::Col& c : q.cols)
                c.cost = pick(0, 99) < ZERO_COST_PERCENT ? 0.0 : pick(-COST_RANGE, COST_RANGE);
            break;
        case 2: // costs with two decimals
            for (testmip::Col& c : q.cols)
                c.cost = pick(0, 99) < ZERO_COST_PERCENT ? 0.0 : pick(-100 * COST_RANGE, 100 * COST_RANGE) / 100.0;
            break;
        default: { // one column's direction, the others' costs small
            for (testmip::Col& c : q.cols) c.cost = pick(-100, 100) / 100.0;
            const int j = pick(0, static_cast<int>(q.cols.size()) - 1);
            q.cols[j].cost = (pick(0, 1) == 1 ? 1.0 : -1.0) * DIRECTION_COST;
            break;
        }
        }
        v.push_back(q);
    }
    return v;
}

CutEnumerator::Optimum optimumOf(const CutEnumerator& e, const testmip::Problem& q) {
    std::vector<double> c(q.cols.size());
    for (size_t j = 0; j < q.cols.size(); ++j) c[j] = q.cols[j].cost;
    const cutharness::Range r = e.range(c);
    CutEnumerator::Optimum o;
    o.infeasible = r.empty;
    if (!r.empty) {
        o.value = (q.maximize ? r.max : r.min) + q.objConst;
        o.x = q.maximize ? r.argMax : r.argMin;
    }
    return o;
}

bool compressAndClassify(CMIP& mip) {
    const bool feasible = mip.compressMatrix(0, 0, true, true);
    mip.classify(false);
    return feasible;
}

// ---------------------------------------------------------------------------------------------
// The held problem
// ---------------------------------------------------------------------------------------------

int heldColumn(const CMIP& mip, int c) {
    if (!mip.m_bPrepHandleIds || mip.m_pPrepStack == nullptr) return -1;
    const std::vector<int>& table = mip.m_pPrepStack->m_handles;
    for (int j = 0; j < mip.m_iColNum; ++j) {
        const int id = mip.m_piVarHd[j];
        if (id >= 0 && static_cast<size_t>(id) < table.size() && table[id] == testmip::COL_HD_BASE + c) return j;
    }
    return -1;
}

ReadProblem readProblem(const CMIP& mip) {
    ReadProblem out;
    testmip::Problem& p = out.p;
    p.maximize = true;
    p.objConst = mip.m_dObjConst;
    const int n = mip.m_iColNum, m = mip.m_iRowNum;
    std::ostringstream unread, broken;
    std::vector<int> colOf(n, -1);
    int continuous = 0;
    double points = 1.0;
    for (int j = 0; j < n; ++j) {
        if (mip.m_piVarHd[j] < 0) continue; // removed, not yet compressed away
        const double lo = mip.loBoundOf(j), up = mip.upBoundOf(j);
        const bool finite = lo > -mip.m_dVarInf && up < mip.m_dVarInf;
        testmip::Col c;
        c.type = (mip.m_puVarType[j] & CLP::VAR_INTEGER) ? CLP::VAR_INTEGER : 0u;
        c.cost = mip.m_pdCost[j] * mip.m_dObjMult;
        c.lo = lo > -mip.m_dVarInf ? lo : -CLP::VAR_INF;
        c.up = up < mip.m_dVarInf ? up : CLP::VAR_INF;
        if (!finite && unread.str().empty()) unread << "column " << j << " has an infinite bound";
        if (c.type == 0) ++continuous;
        else if (finite) points *= std::fmax(1.0, std::floor(up + INT_BOUND_TOL) - std::ceil(lo - INT_BOUND_TOL) + 1.0);
        colOf[j] = static_cast<int>(p.cols.size());
        p.cols.push_back(c);
    }
    if (continuous > CutEnumerator::MAX_CONTINUOUS && unread.str().empty())
        unread << continuous << " continuous columns";
    if (points > MAX_REDUCED_POINTS && unread.str().empty()) unread << points << " integer points";

    std::vector<int> rowOf(m, -1);
    for (int i = 0; i < m; ++i) {
        const unsigned int type = mip.m_puCtrType[i];
        const bool sides = (type & (CLP::CTR_HAS_LHS | CLP::CTR_HAS_RHS)) != 0;
        const unsigned int sos = type & (CMIP::CTR_SOS1 | CMIP::CTR_SOS2);
        if (mip.m_piRowFirst[i] < 0 || (!sides && sos == 0)) continue;
        testmip::Row r;
        r.lhs = (type & CLP::CTR_HAS_LHS) ? mip.m_pdCtrSide[2 * i] : -CLP::INF;
        r.rhs = (type & CLP::CTR_HAS_RHS) ? mip.m_pdCtrSide[2 * i + 1] : CLP::INF;
        r.sos = (sos & CMIP::CTR_SOS1) ? CMIP::CTR_SOS1 : sos;
        rowOf[i] = static_cast<int>(p.rows.size());
        p.rows.push_back(r);
    }
    // Entries column by column, so that every row lists its columns in increasing order (the
    // order of an SOS2 row's members).
    const bool packed = mip.columnsPacked();
    for (int j = 0; j < n; ++j) {
        mip.forColumnEntries(j, packed, [&](int e) {
            const int i = mip.m_piEntryRow[e];
            if (i < 0 || i >= m || rowOf[i] < 0 || mip.m_pdEntryVal[e] == 0.0) return;
            if (colOf[j] < 0) {
                if (broken.str().empty()) broken << "row " << i << " holds the removed column " << j;
                return;
            }
            testmip::Row& r = p.rows[rowOf[i]];
            r.col.push_back(colOf[j]);
            r.val.push_back(mip.m_pdEntryVal[e]);
        });
    }

    if (const CNormCone* cones = mip.m_pNormCone) {
        auto column = [&](int j) { return j >= 0 && j < n ? colOf[j] : -1; };
        int pos = 0;
        for (int k = 0; k < cones->m_iCtrNum; ++k) {
            const int* rec = cones->m_piCtrMem + pos;
            testmip::Cone c;
            std::memcpy(&c.a, rec + 2, sizeof(double));
            c.t = column(rec[1]);
            bool integer = c.t >= 0 && p.cols[c.t].isInteger();
            if (c.t < 0 && broken.str().empty()) broken << "norm cone " << k << " names column " << rec[1];
            for (int q = 0; q < rec[0]; ++q) {
                const int j = rec[CNormCone::HEADER_INTS + q];
                if (j == CNormCone::EMPTY_SLOT) continue;
                const int col = column(j);
                if (col < 0) {
                    if (broken.str().empty()) broken << "norm cone " << k << " names column " << j;
                    continue;
                }
                integer = integer && p.cols[col].isInteger();
                c.col.push_back(col);
            }
            if (!integer && unread.str().empty()) unread << "norm cone " << k << " over a continuous column";
            if (c.t >= 0) p.cones.push_back(c);
            pos += rec[0] + CNormCone::HEADER_INTS;
        }
    }
    out.unread = unread.str();
    out.broken = broken.str();
    out.read = out.unread.empty() && out.broken.empty();
    return out;
}

std::string literal(const testmip::Problem& p) {
    std::ostringstream out;
    out << "testmip::Problem p;\n";
    out << "p.maximize = " << (p.maximize ? "true" : "false") << ";\n";
    if (p.rowGen) out << "p.rowGen = true;\n";
    if (p.colGen) out << "p.colGen = true;\n";
    if (p.objConst != 0.0) out << "p.objConst = " << number(p.objConst) << ";\n";
    out << "p.cols = {\n";
    for (const testmip::Col& c : p.cols)
        out << "    {" << typeName(c.type) << ", " << number(c.cost) << ", " << number(c.lo) << ", " << number(c.up)
            << "},\n";
    out << "};\np.rows = {\n";
    for (const testmip::Row& r : p.rows)
        out << "    {" << number(r.lhs) << ", " << number(r.rhs) << ", " << list(r.col) << ", " << list(r.val) << ", "
            << sosName(r.sos) << "},\n";
    out << "};\n";
    if (!p.cones.empty()) {
        out << "p.cones = {\n";
        for (const testmip::Cone& c : p.cones)
            out << "    {" << c.t << ", " << list(c.col) << ", " << number(c.a) << "},\n";
        out << "};\n";
    }
    return out.str();
}

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

void RecordLog::check(double obj, int n, const double* x, const int* hd) {
    const int cols = static_cast<int>(m_rProblem.cols.size());
    std::vector<double> point(cols, 0.0);
    std::vector<bool> seen(cols, false);
    std::ostringstream why;
    why.precision(12);
    for (int k = 0; k < n && why.str().empty(); ++k) {
        const int j = hd[k] - testmip::COL_HD_BASE;
        if (j < 0 || j >= cols || seen[j]) why << "a record names the handle " << hd[k] << " wrongly";
        else {
            seen[j] = true;
            point[j] = x[k];
        }
    }
    for (int j = 0; j < cols && why.str().empty(); ++j)
        if (!seen[j]) why << "a record misses column " << j;
    if (why.str().empty()) {
        const std::string f = testmip::violation(m_rProblem, point, m_dTol);
        if (!f.empty()) why << "a record breaks the problem as built: " << f;
        else if (!near(obj, testmip::objective(m_rProblem, point), termSize(m_rProblem, point)))
            why << "a record of value " << obj << " has the objective " << testmip::objective(m_rProblem, point);
        if (!why.str().empty()) {
            why << " at (";
            for (int j = 0; j < cols; ++j) why << (j ? ", " : "") << point[j];
            why << ')';
        }
    }
    std::lock_guard<std::mutex> lock(m_guard);
    ++m_iChecked;
    if (!why.str().empty()) m_vFaults.push_back(why.str());
    if (!m_bHasBest || (m_rProblem.maximize ? obj > m_dBest : obj < m_dBest)) m_dBest = obj;
    m_bHasBest = true;
}

bool RecordLog::best(double& value) const {
    std::lock_guard<std::mutex> lock(m_guard);
    value = m_dBest;
    return m_bHasBest;
}

std::vector<std::string> RecordLog::faults() const {
    std::lock_guard<std::mutex> lock(m_guard);
    return m_vFaults;
}

int RecordLog::checked() const {
    std::lock_guard<std::mutex> lock(m_guard);
    return m_iChecked;
}

// ---------------------------------------------------------------------------------------------
// The solver object
// ---------------------------------------------------------------------------------------------

ReductionMip::ReductionMip(const Reduction& r, RecordLog& log) : m_rReduction(r), m_rLog(log) {}

ReductionMip::ReductionMip(const ReductionMip& src, int k)
    : CMIP(src, k), m_rReduction(src.m_rReduction), m_rLog(src.m_rLog) {}

CMIP* ReductionMip::clone(const CMIP* src, int k) {
    return new ReductionMip(static_cast<const ReductionMip&>(*src), k);
}

bool ReductionMip::preprocessPlus() {
    const bool feasible = m_rReduction.run ? m_rReduction.run(*this) : CMIP::preprocessPlus();
    if (plusRuns++ == 0) {
        provedInfeasible = !feasible;
        if (feasible) reduced = readProblem(*this);
    } else if (feasible) {
        AtRestart r;
        r.reduced = readProblem(*this);
        r.hasRecord = m_rLog.best(r.record);
        restarts.push_back(r);
    }
    return feasible;
}

void ReductionMip::changeRecord(double obj, int n, const double* x, const int* hd) {
    m_rLog.check(obj, n, x, hd);
    CMIP::changeRecord(obj, n, x, hd);
}

// ---------------------------------------------------------------------------------------------
// The checks
// ---------------------------------------------------------------------------------------------

std::string checkReduction(const std::vector<testmip::Problem>& variants, const CutEnumerator& e, const Reduction& r,
                           Totals& totals) {
    std::vector<CutEnumerator::Optimum> optima;
    for (const testmip::Problem& q : variants) optima.push_back(optimumOf(e, q));
    return checkReduction(variants, optima, r, totals);
}

std::string checkReduction(const std::vector<testmip::Problem>& variants,
                           const std::vector<CutEnumerator::Optimum>& optima, const Reduction& r, Totals& totals,
                           const std::vector<double>& reach) {
    for (size_t v = 0; v < variants.size(); ++v) {
        const testmip::Problem& q = variants[v];
        const CutEnumerator::Optimum& o = optima[v];
        const double* within = v < reach.size() ? &reach[v] : nullptr;
        bool first = true;
        for (const int threads : THREAD_COUNTS) {
            // Preprocessing does not depend on the threads: the reduced problem is checked once.
            const std::string faults = runOnce(q, o, within, r, threads, first, totals);
            first = false;
            if (faults.empty()) continue;
            std::ostringstream out;
            out.precision(12);
            out << "reduction \"" << r.name << "\", objective " << v << ", " << threads << " threads";
            if (!o.infeasible) out << ", optimum " << o.value;
            out << ":\n" << faults << "\nthe problem:\n" << literal(q);
            return out.str();
        }
    }
    return "";
}

} // namespace reductionharness
