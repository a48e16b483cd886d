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
std::string searchMismatch(const testmip::Problem& q, const CutEnumerator::Optimum& o, const Searched& s) {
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
    else if (!near(s.value, o.value, std::fmax(termSize(q, o.x), termSize(q, s.x))))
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
std::string runOnce(const testmip::Problem& q, const CutEnumerator::Optimum& o, const Reduction& r, int threads,
                    bool checkReduced, Totals& totals) {
    RecordLog log(q, POINT_TOL);
    ReductionMip mip(r, log);
    mip.beSilent(true);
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
    const std::string m = searchMismatch(q, o, s);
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
    if (pick(0, 99) >= shape.conePercent || ints.size() < 3) return p;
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
    return p;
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
    for (size_t v = 0; v < variants.size(); ++v) {
        const testmip::Problem& q = variants[v];
        const CutEnumerator::Optimum o = optimumOf(e, q);
        bool first = true;
        for (const int threads : THREAD_COUNTS) {
            // Preprocessing does not depend on the threads: the reduced problem is checked once.
            const std::string faults = runOnce(q, o, r, threads, first, totals);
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
