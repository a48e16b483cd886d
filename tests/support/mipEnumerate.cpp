// Enumeration of the integer points of a small MIP with an exact LP in one or two dimensions over
// its continuous columns.
#include "mipEnumerate.h"

#include <cmath>
#include <stdexcept>

#include "mipCheck.h"

namespace testmip {

namespace {

// One half-plane a . y <= b over at most two continuous columns.
struct HalfPlane {
    double a[MAX_ENUMERATED_CONT_COLS];
    double b;
};

// Box that stands in for infinity when the optimum of a region is sought (far beyond every vertex
// the small data of the tests can produce).
constexpr double kBox = 1e6;
constexpr double kFeasTol = 1e-9;
constexpr double kDetTol = 1e-12;
// An improving direction counts when it gains more than this per unit step.
constexpr double kRayTol = 1e-9;

bool holds(const HalfPlane& h, const double* y, int k) {
    double s = 0.0;
    for (int i = 0; i < k; ++i) s += h.a[i] * y[i];
    return s <= h.b + kFeasTol * std::fmax(1.0, std::fabs(h.b));
}

// Maximises c . y over the half-planes by looking at every vertex: the candidates are the
// boundary points of single planes (k = 1) or the intersections of two planes (k = 2). The
// half-planes must describe a bounded region. Returns false when no candidate is feasible.
bool maxOverVertices(int k, const std::vector<HalfPlane>& hp, const double* c, double& best, double* arg) {
    bool found = false;
    auto consider = [&](const double* y) {
        for (const HalfPlane& h : hp)
            if (!holds(h, y, k)) return;
        double v = 0.0;
        for (int i = 0; i < k; ++i) v += c[i] * y[i];
        if (!found || v > best) {
            best = v;
            for (int i = 0; i < k; ++i) arg[i] = y[i];
            found = true;
        }
    };
    const size_t m = hp.size();
    if (k == 1) {
        for (size_t p = 0; p < m; ++p) {
            if (std::fabs(hp[p].a[0]) <= kDetTol) continue;
            const double y = hp[p].b / hp[p].a[0];
            consider(&y);
        }
        return found;
    }
    for (size_t p = 0; p < m; ++p) {
        for (size_t q = p + 1; q < m; ++q) {
            const HalfPlane& u = hp[p];
            const HalfPlane& w = hp[q];
            const double det = u.a[0] * w.a[1] - u.a[1] * w.a[0];
            if (std::fabs(det) <= kDetTol) continue;
            const double y[2] = {(u.b * w.a[1] - u.a[1] * w.b) / det, (u.a[0] * w.b - u.b * w.a[0]) / det};
            consider(y);
        }
    }
    return found;
}

void addBox(int k, double size, std::vector<HalfPlane>& hp) {
    for (int i = 0; i < k; ++i) {
        HalfPlane up{{0.0, 0.0}, size};
        up.a[i] = 1.0;
        HalfPlane down{{0.0, 0.0}, size};
        down.a[i] = -1.0;
        hp.push_back(up);
        hp.push_back(down);
    }
}

// The rows of p as dense coefficient vectors over the columns (entries of one column add up).
std::vector<std::vector<double>> denseRows(const Problem& p) {
    std::vector<std::vector<double>> a(p.rows.size(), std::vector<double>(p.cols.size(), 0.0));
    for (size_t i = 0; i < p.rows.size(); ++i)
        for (size_t k = 0; k < p.rows[i].col.size(); ++k) a[i][p.rows[i].col[k]] += p.rows[i].val[k];
    return a;
}

// Throws when p is outside the reach of the enumeration.
void requireEnumerable(const Problem& p, int contCols) {
    if (contCols > MAX_ENUMERATED_CONT_COLS)
        throw std::invalid_argument("enumerate: more than two continuous columns");
    for (const Col& c : p.cols)
        if (c.isInteger() && (!c.hasLower() || !c.hasUpper()))
            throw std::invalid_argument("enumerate: an integer column without finite bounds");
    for (const Row& r : p.rows) {
        if (r.sos == 0) continue;
        for (int j : r.col)
            if (!p.cols[j].isInteger()) throw std::invalid_argument("enumerate: an SOS row with a continuous member");
    }
    for (const Cone& c : p.cones) {
        bool integer = p.cols[c.t].isInteger();
        for (int j : c.col) integer = integer && p.cols[j].isInteger();
        if (!integer) throw std::invalid_argument("enumerate: a norm cone with a continuous member");
    }
}

} // namespace

Answer enumerate(const Problem& p) {
    const int n = static_cast<int>(p.cols.size());
    std::vector<int> intCols, contCols;
    for (int j = 0; j < n; ++j) (p.cols[j].isInteger() ? intCols : contCols).push_back(j);
    const int k = static_cast<int>(contCols.size());
    requireEnumerable(p, k);
    const std::vector<std::vector<double>> coef = denseRows(p);
    const double sense = p.maximize ? 1.0 : -1.0;
    double c[2] = {0.0, 0.0};
    for (int i = 0; i < k; ++i) c[i] = sense * p.cols[contCols[i]].cost;

    // Continuous rows and bounds as half-planes; their right sides depend on the integer point.
    std::vector<HalfPlane> base; // bounds of the continuous columns
    std::vector<HalfPlane> cone; // the recession cone, boxed
    for (int i = 0; i < k; ++i) {
        const Col& col = p.cols[contCols[i]];
        HalfPlane up{{0.0, 0.0}, col.up};
        up.a[i] = 1.0;
        HalfPlane down{{0.0, 0.0}, -col.lo};
        down.a[i] = -1.0;
        if (col.hasUpper()) {
            base.push_back(up);
            HalfPlane r = up;
            r.b = 0.0;
            cone.push_back(r);
        }
        if (col.hasLower()) {
            base.push_back(down);
            HalfPlane r = down;
            r.b = 0.0;
            cone.push_back(r);
        }
    }
    for (size_t ri = 0; ri < p.rows.size(); ++ri) {
        HalfPlane h{{0.0, 0.0}, 0.0};
        for (int i = 0; i < k; ++i) h.a[i] = coef[ri][contCols[i]];
        if (p.rows[ri].hasRhs()) cone.push_back(h);
        if (p.rows[ri].hasLhs()) cone.push_back(HalfPlane{{-h.a[0], -h.a[1]}, 0.0});
    }
    bool improvingRay = false;
    if (k > 0) {
        addBox(k, 1.0, cone);
        double gain = 0.0, d[2];
        maxOverVertices(k, cone, c, gain, d);
        improvingRay = gain > kRayTol;
    }

    Answer ans;
    ans.outcome = Outcome::Infeasible;
    std::vector<double> x(n, 0.0);
    for (int j : intCols) x[j] = p.cols[j].lo;
    for (;;) {
        // The LP over the continuous columns at this integer point.
        std::vector<HalfPlane> hp = base;
        bool feasible = true;
        double fixedObj = 0.0;
        for (int j : intCols) fixedObj += p.cols[j].cost * x[j];
        for (size_t ri = 0; ri < p.rows.size(); ++ri) {
            const Row& row = p.rows[ri];
            if (!sosHolds(row, x, kFeasTol)) feasible = false;
            double act = 0.0;
            for (int j : intCols) act += coef[ri][j] * x[j];
            HalfPlane h{{0.0, 0.0}, 0.0};
            bool any = false;
            for (int i = 0; i < k; ++i) {
                h.a[i] = coef[ri][contCols[i]];
                any = any || h.a[i] != 0.0;
            }
            if (!any) {
                if (act > row.rhs + kFeasTol || act < row.lhs - kFeasTol) feasible = false;
                continue;
            }
            if (row.hasRhs()) hp.push_back(HalfPlane{{h.a[0], h.a[1]}, row.rhs - act});
            if (row.hasLhs()) hp.push_back(HalfPlane{{-h.a[0], -h.a[1]}, act - row.lhs});
        }
        for (const Cone& cone : p.cones) feasible = feasible && coneHolds(cone, x, kFeasTol);
        double value = 0.0, y[2] = {0.0, 0.0};
        if (feasible && k > 0) {
            addBox(k, kBox, hp);
            feasible = maxOverVertices(k, hp, c, value, y);
        }
        if (feasible) {
            if (improvingRay) {
                ans.outcome = Outcome::Unbounded;
                return ans;
            }
            const double total = p.objConst + fixedObj + sense * value;
            if (ans.outcome == Outcome::Infeasible || sense * total > sense * ans.value) {
                ans.outcome = Outcome::Optimal;
                ans.value = total;
                for (int i = 0; i < k; ++i) x[contCols[i]] = y[i];
                ans.x = x;
            }
        }
        // Next integer point.
        size_t t = 0;
        for (; t < intCols.size(); ++t) {
            const int j = intCols[t];
            if (x[j] < p.cols[j].up) {
                x[j] += 1.0;
                break;
            }
            x[j] = p.cols[j].lo;
        }
        if (t == intCols.size()) break;
    }
    return ans;
}

} // namespace testmip
