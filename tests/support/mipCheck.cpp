// The point checker and the text form of the small MIPs of the tests.
#include "mipCheck.h"

#include "cmip.h"
#include "mipBuild.h"

#include <cmath>
#include <sstream>

namespace testmip {

namespace {

// The tolerance for a bound or side of this size.
double sideTol(double side, double tol) { return tol * std::fmax(1.0, std::fabs(side)); }

// Expects a nonzero SOS type: anything other than CTR_SOS2 is named SOS1, so callers test for zero
// first.
const char* sosName(unsigned int sos) { return sos == CMIP::CTR_SOS2 ? "SOS2" : "SOS1"; }

} // namespace

bool sosHolds(const Row& r, const std::vector<double>& x, double tol) {
    if (r.sos == 0) return true;
    // Positions within the row's entry list, not column indices: the order in which the row lists
    // its members decides which ones are neighbours.
    int first = -1, last = -1, count = 0;
    for (size_t k = 0; k < r.col.size(); ++k) {
        if (std::fabs(x[r.col[k]]) <= tol) continue;
        if (first < 0) first = static_cast<int>(k);
        last = static_cast<int>(k);
        ++count;
    }
    // At most two nonzeros, side by side: nonzeros at positions 1 and 2 give 2 - 1 = 1 and hold,
    // while positions 1 and 3 give 2 and fail. An all-zero row holds.
    if (r.sos == CMIP::CTR_SOS2) return first < 0 || last - first <= 1;
    return count <= 1;
}

// The norm is never negative, so a right side below zero by more than the tolerance fails even
// when every member is zero.
bool coneHolds(const Cone& c, const std::vector<double>& x, double tol) {
    double sum = 0.0;
    for (int j : c.col) sum += x[j] * x[j];
    const double right = x[c.t] + c.a;
    return std::sqrt(sum) <= right + tol * std::fmax(1.0, std::fabs(right));
}

// Checks columns first, then rows, then cones, and returns at the first failure, so the text names
// the lowest failing index of the earliest group. x needs a value for every column of p.
std::string violation(const Problem& p, const std::vector<double>& x, double tol) {
    std::ostringstream why;
    for (size_t j = 0; j < p.cols.size(); ++j) {
        const Col& c = p.cols[j];
        if (x[j] < c.lo - sideTol(c.lo, tol) || x[j] > c.up + sideTol(c.up, tol)) {
            why << "column " << j << " = " << x[j] << " outside [" << c.lo << ", " << c.up << "]";
            return why.str();
        }
        // The distance to the nearest integer: 2.9999 rounds to 3 and is off by 1e-4, which fails
        // for a tol of 1e-6. The size of the value does not widen this tolerance.
        if (c.isInteger() && std::fabs(x[j] - std::floor(x[j] + 0.5)) > tol) {
            why << "integer column " << j << " = " << x[j];
            return why.str();
        }
    }
    for (size_t i = 0; i < p.rows.size(); ++i) {
        const Row& r = p.rows[i];
        // Entries that name the same column twice add up here.
        double act = 0.0;
        for (size_t k = 0; k < r.col.size(); ++k) act += r.val[k] * x[r.col[k]];
        // The slack grows with the side, not with the activity: a side of 2000 with tol 1e-6
        // allows 0.002.
        if (act < r.lhs - sideTol(r.lhs, tol) || act > r.rhs + sideTol(r.rhs, tol)) {
            why << "row " << i << " activity " << act << " outside [" << r.lhs << ", " << r.rhs << "]";
            return why.str();
        }
        if (!sosHolds(r, x, tol)) {
            why << sosName(r.sos) << " row " << i << " violated";
            return why.str();
        }
    }
    for (size_t k = 0; k < p.cones.size(); ++k)
        if (!coneHolds(p.cones[k], x, tol)) {
            why << "norm cone " << k << " violated";
            return why.str();
        }
    return std::string();
}

double objective(const Problem& p, const std::vector<double>& x) {
    double v = p.objConst;
    for (size_t j = 0; j < p.cols.size(); ++j) v += p.cols[j].cost * x[j];
    return v;
}

std::string describe(const Problem& p) {
    std::ostringstream out;
    out << (p.maximize ? "max" : "min");
    for (size_t j = 0; j < p.cols.size(); ++j) out << ' ' << p.cols[j].cost << "*x" << j;
    if (p.objConst != 0.0) out << " + " << p.objConst;
    out << '\n';
    for (const Row& r : p.rows) {
        out << "  " << r.lhs << " <=";
        for (size_t k = 0; k < r.col.size(); ++k) out << ' ' << r.val[k] << "*x" << r.col[k];
        out << " <= " << r.rhs;
        if (r.sos != 0) out << ' ' << sosName(r.sos);
        out << '\n';
    }
    for (const Cone& c : p.cones) {
        out << "  ||";
        // The separator goes before every member but the first, giving for example ||x1, x2|| <=
        // x0 + 3.
        for (size_t k = 0; k < c.col.size(); ++k) out << (k ? ", x" : "x") << c.col[k];
        out << "|| <= x" << c.t << " + " << c.a << '\n';
    }
    for (size_t j = 0; j < p.cols.size(); ++j)
        out << "  x" << j << (p.cols[j].isInteger() ? " int " : " cont ") << '[' << p.cols[j].lo << ", "
            << p.cols[j].up << "]\n";
    return out.str();
}

// On false, x may be only partly filled and must not be used.
bool recordByColumn(CMIP& mip, int n, std::vector<double>& x) {
    double* val = nullptr;
    int* hd = nullptr;
    const int len = mip.getSolution(val, hd);
    x.assign(n, 0.0);
    std::vector<bool> seen(n, false);
    for (int k = 0; k < len; ++k) {
        const int j = hd[k] - COL_HD_BASE;
        // The range test comes first because it guards the index into seen.
        if (j < 0 || j >= n || seen[j]) return false;
        seen[j] = true;
        x[j] = val[k];
    }
    // A column the record leaves out still holds the 0.0 from assign, which would pass for a real
    // value; seen tells the two apart.
    for (int j = 0; j < n; ++j)
        if (!seen[j]) return false;
    return true;
}

// The point is checked even when the value agrees, since a right value may come with a record that
// breaks a row or bound.
std::string optimumMismatch(CMIP& mip, const Problem& p, double value, double valueTol, double pointTol) {
    std::ostringstream why;
    if (!mip.isSolutionOptimal()) {
        why << "no optimal solution, expected " << value;
        return why.str();
    }
    if (std::fabs(mip.getObjVal() - value) > valueTol * std::fmax(1.0, std::fabs(value))) {
        why << "value " << mip.getObjVal() << ", expected " << value;
        return why.str();
    }
    std::vector<double> x;
    if (!recordByColumn(mip, static_cast<int>(p.cols.size()), x)) return "the record does not name every column";
    return violation(p, x, pointTol);
}

SearchOutcome searchOnOneThread(const Problem& p, bool prep, double tol, long long seconds) {
    CMIP mip("one thread");
    mip.beSilent(true);
    if (!prep) mip.preprocOff();
    build(p, mip);
    mip.closeMatrix();
    mip.setThreadNum(1);
    mip.optimize(seconds);
    SearchOutcome r;
    r.optimal = mip.isSolutionOptimal();
    // Without a solution, value stays 0 and violation stays empty, so a caller has to read optimal
    // before trusting either. A search that stops with a solution not proved optimal still gets
    // both filled in.
    if (!mip.isSolution()) return r;
    r.value = mip.getObjVal();
    std::vector<double> x;
    if (!recordByColumn(mip, static_cast<int>(p.cols.size()), x)) r.violation = "the record misses a column";
    else r.violation = violation(p, x, tol);
    return r;
}

} // namespace testmip
