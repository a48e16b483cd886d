// Random small MIPs, their answers by enumeration with an exact LP in one or two dimensions, and a
// builder that hands them to CMIP.
#include "randomMip.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "cmip.h"

namespace testrand {

namespace {

// One half-plane a . y <= b over at most two continuous columns.
struct HalfPlane {
    double a[2];
    double b;
};

// Box that stands in for infinity when the optimum of a region is sought (far beyond every vertex
// the small integer data can produce).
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

int uniform(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
bool chance(std::mt19937& rng, double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < p; }

// A value in [lo, hi] with `places` decimals (lo and hi themselves multiples of 10^-places).
double decimal(std::mt19937& rng, double lo, double hi, int places) {
    const double unit = std::pow(10.0, places);
    const int k = uniform(rng, static_cast<int>(std::lround(lo * unit)), static_cast<int>(std::lround(hi * unit)));
    return k / unit;
}

// Decimals of the fractional problems: costs, bounds and slacks.
constexpr int kCostPlaces = 3;
constexpr int kBoundPlaces = 1;
constexpr int kSidePlaces = 2;

} // namespace

Mip randomFractionalMip(std::mt19937& rng, const Shape& shape) {
    Mip p;
    p.maximize = chance(rng, 0.5);
    const int nInt = uniform(rng, 1, shape.maxIntCols);
    const int nCont = uniform(rng, 1, std::max(1, shape.maxContCols));
    long long points = 1;
    std::vector<double> ref; // a point within every bound that most rows are built around
    auto cost = [&](double zeroChance) {
        if (chance(rng, zeroChance)) return 0.0;
        return chance(rng, 0.5) ? static_cast<double>(uniform(rng, -5, 5)) : decimal(rng, -5.0, 5.0, kCostPlaces);
    };
    for (int j = 0; j < nInt; ++j) {
        Column c;
        c.integer = true;
        const int kind = uniform(rng, 0, 9);
        if (kind < 6) {
            c.lo = -1.0;
            c.up = 2.0;
        } else if (kind < 8) {
            c.lo = uniform(rng, -3, 0);
            c.up = c.lo + uniform(rng, 1, 3);
        } else {
            c.lo = 0.0;
            c.up = 1.0;
        }
        while (points * static_cast<long long>(c.up - c.lo + 1) > shape.maxPoints && c.up > c.lo) c.up -= 1.0;
        points *= static_cast<long long>(c.up - c.lo + 1);
        c.cost = cost(0.1);
        ref.push_back(uniform(rng, static_cast<int>(c.lo), static_cast<int>(c.up)));
        p.cols.push_back(c);
    }
    for (int j = 0; j < nCont; ++j) {
        Column c;
        const int kind = uniform(rng, 0, 9);
        if (kind < 6) {
            c.lo = -decimal(rng, 0.0, 6.0, kBoundPlaces);
            c.up = c.lo + decimal(rng, 0.0, 4.0, kBoundPlaces);
        } else if (kind < 8) {
            c.lo = -decimal(rng, 0.0, 6.0, kBoundPlaces);
            c.up = kInf;
        } else if (kind < 9) {
            c.lo = -kInf;
            c.up = decimal(rng, -5.0, 2.0, kBoundPlaces);
        } else {
            c.lo = -kInf;
            c.up = kInf;
        }
        c.cost = cost(0.4);
        const double lo = c.lo <= -kInf ? (c.up >= kInf ? -3.0 : c.up - 3.0) : c.lo;
        const double up = c.up >= kInf ? lo + 3.0 : c.up;
        ref.push_back(decimal(rng, lo, up, kSidePlaces));
        p.cols.push_back(c);
    }
    const int n = nInt + nCont;
    const int m = uniform(rng, 1, shape.maxRows);
    for (int i = 0; i < m; ++i) {
        Row r;
        r.coef.assign(n, 0.0);
        double act = 0.0;
        for (int j = 0; j < n; ++j) {
            if (chance(rng, 0.35)) continue;
            const int kind = uniform(rng, 0, 19);
            const double size = kind < 11 ? 1.0 : kind < 17 ? uniform(rng, 2, 3) : uniform(rng, 0, 1) + 0.5;
            r.coef[j] = chance(rng, 0.5) ? size : -size;
            act += r.coef[j] * ref[j];
        }
        // The sides are written with as many decimals as the products of the data have.
        act = std::round(act * 1000.0) / 1000.0;
        const double slackA = decimal(rng, 0.0, 3.0, kSidePlaces), slackB = decimal(rng, 0.0, 3.0, kSidePlaces);
        switch (uniform(rng, 0, 3)) {
        case 0: r.rhs = act + slackA; break;
        case 1: r.lhs = act - slackA; break;
        case 2: r.lhs = r.rhs = act; break;
        default:
            r.lhs = act - slackA;
            r.rhs = act + slackB;
            break;
        }
        if (chance(rng, 0.1)) {
            const double shift = decimal(rng, 0.01, 5.0, kSidePlaces);
            if (r.rhs < kInf) r.rhs = act - shift;
            else r.lhs = act + shift;
            if (r.lhs > r.rhs) r.lhs = r.rhs;
        }
        p.rows.push_back(r);
    }
    return p;
}

Mip randomMip(std::mt19937& rng, const Shape& shape) {
    Mip p;
    p.maximize = chance(rng, 0.5);
    const int nInt = uniform(rng, 1, shape.maxIntCols);
    const int nCont = uniform(rng, 0, shape.maxContCols);
    long long points = 1;
    std::vector<double> ref; // a reference point that satisfies every bound
    for (int j = 0; j < nInt; ++j) {
        Column c;
        c.integer = true;
        if (chance(rng, 0.5)) {
            c.lo = 0.0;
            c.up = 1.0;
        } else {
            c.lo = uniform(rng, -2, 1);
            c.up = c.lo + uniform(rng, 1, 3);
        }
        // Keep the enumeration small: shrink a range that would make too many points.
        while (points * static_cast<long long>(c.up - c.lo + 1) > shape.maxPoints && c.up > c.lo) c.up -= 1.0;
        points *= static_cast<long long>(c.up - c.lo + 1);
        c.cost = uniform(rng, -5, 5);
        ref.push_back(uniform(rng, static_cast<int>(c.lo), static_cast<int>(c.up)));
        p.cols.push_back(c);
    }
    for (int j = 0; j < nCont; ++j) {
        Column c;
        switch (uniform(rng, 0, 3)) {
        case 0:
            c.lo = uniform(rng, -3, 0);
            c.up = c.lo + uniform(rng, 0, 4);
            break;
        case 1:
            c.lo = 0.0;
            c.up = kInf;
            break;
        case 2:
            c.lo = -kInf;
            c.up = uniform(rng, 0, 3);
            break;
        default:
            c.lo = -kInf;
            c.up = kInf;
            break;
        }
        c.cost = uniform(rng, -5, 5);
        const int lo = c.lo <= -kInf ? -2 : static_cast<int>(c.lo);
        const int up = c.up >= kInf ? 2 : static_cast<int>(c.up);
        ref.push_back(uniform(rng, lo, up < lo ? lo : up));
        p.cols.push_back(c);
    }
    const int n = nInt + nCont;
    const int m = uniform(rng, 1, shape.maxRows);
    for (int i = 0; i < m; ++i) {
        Row r;
        r.coef.assign(n, 0.0);
        double act = 0.0;
        for (int j = 0; j < n; ++j) {
            if (chance(rng, 0.3)) continue;
            r.coef[j] = uniform(rng, -4, 4);
            act += r.coef[j] * ref[j];
        }
        const int kind = uniform(rng, 0, 3);
        const double slackA = uniform(rng, 0, 3), slackB = uniform(rng, 0, 3);
        switch (kind) {
        case 0: r.rhs = act + slackA; break;
        case 1: r.lhs = act - slackA; break;
        case 2: r.lhs = r.rhs = act; break;
        default:
            r.lhs = act - slackA;
            r.rhs = act + slackB;
            break;
        }
        // Now and then a side that the reference point violates, so some problems are infeasible.
        if (chance(rng, 0.12)) {
            const double shift = uniform(rng, 1, 5);
            if (r.rhs < kInf) r.rhs = act - shift;
            else r.lhs = act + shift;
            if (r.lhs > r.rhs) r.lhs = r.rhs;
        }
        p.rows.push_back(r);
    }
    return p;
}

Mip randomKnapsackMip(std::mt19937& rng, int n) {
    constexpr double CONT_UP = 2.5;
    Mip p;
    p.maximize = chance(rng, 0.5);
    const double sense = p.maximize ? 1.0 : -1.0;
    for (int j = 0; j < n; ++j) {
        Column c;
        c.integer = true;
        c.lo = 0.0;
        c.up = chance(rng, 0.8) ? 1.0 : 2.0;
        c.cost = sense * uniform(rng, 1, 20);
        p.cols.push_back(c);
    }
    Column cont;
    cont.lo = 0.0;
    cont.up = CONT_UP;
    cont.cost = sense * uniform(rng, 1, 9) / 10.0;
    p.cols.push_back(cont);
    const int m = uniform(rng, 2, 3);
    for (int i = 0; i < m; ++i) {
        Row r;
        r.coef.assign(n + 1, 0.0);
        double total = 0.0;
        for (int j = 0; j < n; ++j) {
            r.coef[j] = uniform(rng, 1, 15);
            total += r.coef[j] * p.cols[j].up;
        }
        r.coef[n] = 1.0;
        r.rhs = std::floor(total / 2.0) + uniform(rng, 0, 1) / 2.0;
        p.rows.push_back(r);
    }
    return p;
}

Answer enumerate(const Mip& p) {
    const int n = static_cast<int>(p.cols.size());
    std::vector<int> intCols, contCols;
    for (int j = 0; j < n; ++j) (p.cols[j].integer ? intCols : contCols).push_back(j);
    const int k = static_cast<int>(contCols.size());
    const double sense = p.maximize ? 1.0 : -1.0;
    double c[2] = {0.0, 0.0};
    for (int i = 0; i < k; ++i) c[i] = sense * p.cols[contCols[i]].cost;

    // Continuous rows and bounds as half-planes; their right sides depend on the integer point.
    std::vector<HalfPlane> base;     // bounds of the continuous columns
    std::vector<HalfPlane> cone;     // the recession cone, boxed
    for (int i = 0; i < k; ++i) {
        const Column& col = p.cols[contCols[i]];
        HalfPlane up{{0.0, 0.0}, col.up};
        up.a[i] = 1.0;
        HalfPlane down{{0.0, 0.0}, -col.lo};
        down.a[i] = -1.0;
        if (col.up < kInf) {
            base.push_back(up);
            HalfPlane r = up;
            r.b = 0.0;
            cone.push_back(r);
        }
        if (col.lo > -kInf) {
            base.push_back(down);
            HalfPlane r = down;
            r.b = 0.0;
            cone.push_back(r);
        }
    }
    for (const Row& row : p.rows) {
        HalfPlane h{{0.0, 0.0}, 0.0};
        for (int i = 0; i < k; ++i) h.a[i] = row.coef[contCols[i]];
        if (row.rhs < kInf) cone.push_back(h);
        if (row.lhs > -kInf) cone.push_back(HalfPlane{{-h.a[0], -h.a[1]}, 0.0});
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
        for (const Row& row : p.rows) {
            double act = 0.0;
            for (int j : intCols) act += row.coef[j] * x[j];
            HalfPlane h{{0.0, 0.0}, 0.0};
            bool any = false;
            for (int i = 0; i < k; ++i) {
                h.a[i] = row.coef[contCols[i]];
                any = any || h.a[i] != 0.0;
            }
            if (!any) {
                if (act > row.rhs + kFeasTol || act < row.lhs - kFeasTol) feasible = false;
                continue;
            }
            if (row.rhs < kInf) hp.push_back(HalfPlane{{h.a[0], h.a[1]}, row.rhs - act});
            if (row.lhs > -kInf) hp.push_back(HalfPlane{{-h.a[0], -h.a[1]}, act - row.lhs});
        }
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
            const double total = fixedObj + sense * value;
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

void build(const Mip& p, CMIP& mip) {
    const int n = static_cast<int>(p.cols.size());
    const int m = static_cast<int>(p.rows.size());
    int nz = 0;
    for (const Row& r : p.rows)
        for (double v : r.coef) nz += v != 0.0;
    mip.setObjSense(p.maximize);
    mip.openMatrix(m, n, nz, false, false, 0, 0, 0);
    for (int j = 0; j < n; ++j) {
        const Column& c = p.cols[j];
        const double lo = c.lo <= -kInf ? -CLP::VAR_INF : c.lo;
        const double up = c.up >= kInf ? CLP::VAR_INF : c.up;
        mip.addVar(COL_HD + j, c.integer ? CLP::VAR_INTEGER : 0u, c.cost, lo, up);
    }
    for (int i = 0; i < m; ++i) {
        const Row& r = p.rows[i];
        mip.addCtr(ROW_HD + i, 0u, r.lhs <= -kInf ? -CLP::INF : r.lhs, r.rhs >= kInf ? CLP::INF : r.rhs);
        for (int j = 0; j < n; ++j)
            if (r.coef[j] != 0.0) mip.addEntry(r.coef[j], i, j);
    }
    mip.closeMatrix();
}

std::string violation(const Mip& p, const std::vector<double>& x, double tol) {
    std::ostringstream why;
    for (size_t j = 0; j < p.cols.size(); ++j) {
        const Column& c = p.cols[j];
        if (x[j] < c.lo - tol || x[j] > c.up + tol) {
            why << "column " << j << " = " << x[j] << " outside [" << c.lo << ", " << c.up << "]";
            return why.str();
        }
        if (c.integer && std::fabs(x[j] - std::floor(x[j] + 0.5)) > tol) {
            why << "integer column " << j << " = " << x[j];
            return why.str();
        }
    }
    for (size_t i = 0; i < p.rows.size(); ++i) {
        const Row& r = p.rows[i];
        double act = 0.0;
        for (size_t j = 0; j < p.cols.size(); ++j) act += r.coef[j] * x[j];
        if (act < r.lhs - tol * std::fmax(1.0, std::fabs(r.lhs)) || act > r.rhs + tol * std::fmax(1.0, std::fabs(r.rhs))) {
            why << "row " << i << " activity " << act << " outside [" << r.lhs << ", " << r.rhs << "]";
            return why.str();
        }
    }
    return std::string();
}

double objective(const Mip& p, const std::vector<double>& x) {
    double v = 0.0;
    for (size_t j = 0; j < p.cols.size(); ++j) v += p.cols[j].cost * x[j];
    return v;
}

std::string describe(const Mip& p) {
    std::ostringstream out;
    out << (p.maximize ? "max" : "min");
    for (size_t j = 0; j < p.cols.size(); ++j) out << ' ' << p.cols[j].cost << "*x" << j;
    out << '\n';
    for (const Row& r : p.rows) {
        out << "  " << r.lhs << " <=";
        for (size_t j = 0; j < r.coef.size(); ++j)
            if (r.coef[j] != 0.0) out << ' ' << r.coef[j] << "*x" << j;
        out << " <= " << r.rhs << '\n';
    }
    for (size_t j = 0; j < p.cols.size(); ++j)
        out << "  x" << j << (p.cols[j].integer ? " int " : " cont ") << '[' << p.cols[j].lo << ", "
            << p.cols[j].up << "]\n";
    return out.str();
}

} // namespace testrand
