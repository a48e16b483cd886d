// Optimality check of an LP answer in user units (see kktCheck.h for the conventions and the
// tolerances).
#include "kktCheck.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "lp.h"

namespace kkt {

namespace {

std::string fmt(double v) {
    std::ostringstream s;
    s.precision(10);
    s << v;
    return s.str();
}

// Values returned with handles, placed by handle; a handle outside the range or seen twice makes
// the values unusable for that line (its flag stays clear and the answer is incomplete).
void byHandle(int count, const double* val, const int* hd, int size, std::vector<double>& out,
              std::vector<char>& has) {
    out.assign(static_cast<size_t>(size), 0.0);
    has.assign(static_cast<size_t>(size), 0);
    std::vector<int> seen(static_cast<size_t>(size), 0);
    for (int t = 0; t < count; ++t)
        if (hd[t] >= 0 && hd[t] < size) ++seen[hd[t]];
    for (int t = 0; t < count; ++t) {
        if (hd[t] < 0 || hd[t] >= size || seen[hd[t]] != 1) continue;
        out[hd[t]] = val[t];
        has[hd[t]] = 1;
    }
}

} // namespace

bool Answer::complete() const {
    return error.empty() && std::all_of(hasY.begin(), hasY.end(), [](char c) { return c != 0; }) &&
           std::all_of(hasD.begin(), hasD.end(), [](char c) { return c != 0; });
}

Answer readAnswer(CLP& lp, const testmps::Problem& p) {
    Answer a;
    a.obj = lp.getObjVal();
    double* x = nullptr;
    int* hd = nullptr;
    const int count = lp.getSolution(x, hd);
    if (!testmps::valuesByHandle(p, count, x, hd, a.x, a.error)) return a;
    double* d = nullptr;
    int* dh = nullptr;
    const int n = lp.getReducedCosts(d, dh);
    byHandle(n, d, dh, p.cols(), a.d, a.hasD);
    double* y = nullptr;
    int* yh = nullptr;
    const int m = lp.getShadowPrices(y, yh);
    byHandle(m, y, yh, p.rows(), a.y, a.hasY);
    return a;
}

Result check(const testmps::Problem& p, const std::vector<double>& x, double obj, const std::vector<double>& y,
             const std::vector<double>& dIn, const Tolerances& tol) {
    Result r;
    const int m = p.rows(), n = p.cols();
    auto fail = [&r](const std::string& why) {
        if (r.ok) r.why = why;
        r.ok = false;
    };
    if (static_cast<int>(x.size()) != n || static_cast<int>(y.size()) != m ||
        (!dIn.empty() && static_cast<int>(dIn.size()) != n)) {
        fail("wrong number of values");
        return r;
    }
    const double sense = p.maximize ? 1.0 : -1.0;

    // Row activities, the size of their terms, and A^T y by column.
    std::vector<double> act(static_cast<size_t>(m), 0.0), aty(static_cast<size_t>(n), 0.0),
        atySize(static_cast<size_t>(n), 0.0);
    double primal = p.objConst, costScale = 1.0;
    for (int j = 0; j < n; ++j) {
        if (!std::isfinite(x[j])) {
            fail("column " + p.colNames[j] + " has no finite value");
            return r;
        }
        primal += p.cost[j] * x[j];
        costScale = std::max(costScale, std::fabs(p.cost[j]));
        for (int k = p.colStart[j]; k < p.colStart[j + 1]; ++k) {
            const int i = p.entryRow[k];
            act[i] += p.entryVal[k] * x[j];
            aty[j] += p.entryVal[k] * y[i];
            atySize[j] += std::fabs(p.entryVal[k] * y[i]);
        }
    }
    r.primalObj = primal;
    const double objScale = std::max(1.0, std::fabs(primal));
    if (std::fabs(obj - primal) > tol.gap * objScale)
        fail("reported objective " + fmt(obj) + " differs from cost.x = " + fmt(primal));

    // Primal feasibility.
    auto primalLine = [&](double v, double lo, double up, const std::string& what) {
        double viol = 0.0;
        if (v < lo) viol = (lo - v) / std::max(1.0, std::fabs(lo));
        if (v > up) viol = (v - up) / std::max(1.0, std::fabs(up));
        r.primalViolation = std::max(r.primalViolation, viol);
        if (viol > tol.primal) fail(what + " = " + fmt(v) + " lies outside [" + fmt(lo) + ", " + fmt(up) + "]");
    };
    for (int j = 0; j < n; ++j) primalLine(x[j], p.colLo[j], p.colUp[j], "column " + p.colNames[j]);
    for (int i = 0; i < m; ++i) primalLine(act[i], p.rowLo[i], p.rowUp[i], "row " + p.rowNames[i]);

    // Dual feasibility and complementarity. Each dual picks the side its sign calls for; its term
    // of the dual objective is dual * side. A dual within the tolerance of zero whose side is
    // absent contributes dual * value instead (as if that side were met exactly).
    double dual = sense * p.objConst; // maximisation sense until the end
    double slack = 0.0;               // the objective difference the primal tolerance allows
    auto dualLine = [&](double u, double v, double lo, double up, const std::string& what) {
        const double side = u > 0 ? up : lo;
        if (!std::isfinite(side)) {
            const double wrong = std::fabs(u) / costScale;
            r.dualViolation = std::max(r.dualViolation, wrong);
            if (wrong > tol.dual) fail(what + " has dual " + fmt(u) + " towards an absent side");
            dual += u * v;
            return;
        }
        // The primal tolerance lets the line lie that far beyond (or short of) its side; the
        // product that allows is not counted against the point.
        const double allowed = std::fabs(u) * tol.primal * std::max(1.0, std::fabs(side));
        slack += allowed;
        const double prod = std::max(0.0, std::fabs(u * (side - v)) - allowed) / objScale;
        r.complementarity = std::max(r.complementarity, prod);
        if (prod > tol.gap)
            fail(what + " with dual " + fmt(u) + " lies " + fmt(std::fabs(side - v)) + " from the side it picks");
        dual += u * side;
    };
    for (int i = 0; i < m; ++i) dualLine(y[i], act[i], p.rowLo[i], p.rowUp[i], "row " + p.rowNames[i]);
    for (int j = 0; j < n; ++j) {
        const double c = sense * p.cost[j];
        const double d = c - aty[j];
        if (!dIn.empty()) {
            const double mismatch =
                std::fabs(dIn[j] - d) / std::max({1.0, std::fabs(c), atySize[j]});
            r.dualViolation = std::max(r.dualViolation, mismatch);
            if (mismatch > tol.dual)
                fail("reduced cost of column " + p.colNames[j] + " is " + fmt(dIn[j]) + ", c - A'y gives " + fmt(d));
        }
        dualLine(d, x[j], p.colLo[j], p.colUp[j], "column " + p.colNames[j]);
    }
    r.dualObj = sense * dual;
    r.gap = std::max(0.0, std::fabs(r.dualObj - primal) - slack) / objScale;
    if (r.gap > tol.gap) fail("primal objective " + fmt(primal) + " and dual objective " + fmt(r.dualObj) + " differ");
    return r;
}

Result check(const testmps::Problem& p, const Answer& a, const Answer& b, const Tolerances& tol) {
    Result r;
    if (!a.error.empty() || !b.error.empty()) {
        r.ok = false;
        r.why = "answer not readable: " + (a.error.empty() ? b.error : a.error);
        return r;
    }
    if (!b.complete()) {
        r.ok = false;
        r.why = "the duals do not cover every row and column";
        return r;
    }
    return check(p, a.x, a.obj, b.y, b.d, tol);
}

} // namespace kkt
