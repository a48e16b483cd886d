// The random small MIPs of the tests. Rows are drawn densely, column by column, and kept sparse:
// a zero coefficient that a draw gives makes no entry.
#include "randomMip.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "mipBoxEnumerate.h"

namespace testmip {

namespace {

int uniform(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
bool chance(std::mt19937& rng, double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < p; }

// A value in [lo, hi] with `places` decimals (lo and hi themselves multiples of 10^-places).
double decimal(std::mt19937& rng, double lo, double hi, int places) {
    const double unit = std::pow(10.0, places);
    const int k = uniform(rng, static_cast<int>(std::lround(lo * unit)), static_cast<int>(std::lround(hi * unit)));
    return k / unit;
}

// Adds the entry a of column j to r unless a is zero.
void addEntry(Row& r, int j, double a) {
    if (a == 0.0) return;
    r.col.push_back(j);
    r.val.push_back(a);
}

// Decimals of the fractional problems: costs, bounds and slacks.
constexpr int kCostPlaces = 3;
constexpr int kBoundPlaces = 1;
constexpr int kSidePlaces = 2;

} // namespace

Problem randomFractionalMip(std::mt19937& rng, const Shape& shape) {
    Problem p;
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
        Col c;
        c.type = CLP::VAR_INTEGER;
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
        Col c;
        const int kind = uniform(rng, 0, 9);
        if (kind < 6) {
            c.lo = -decimal(rng, 0.0, 6.0, kBoundPlaces);
            c.up = c.lo + decimal(rng, 0.0, 4.0, kBoundPlaces);
        } else if (kind < 8) {
            c.lo = -decimal(rng, 0.0, 6.0, kBoundPlaces);
            c.up = CLP::VAR_INF;
        } else if (kind < 9) {
            c.lo = -CLP::VAR_INF;
            c.up = decimal(rng, -5.0, 2.0, kBoundPlaces);
        } else {
            c.lo = -CLP::VAR_INF;
            c.up = CLP::VAR_INF;
        }
        c.cost = cost(0.4);
        const double lo = !c.hasLower() ? (!c.hasUpper() ? -3.0 : c.up - 3.0) : c.lo;
        const double up = !c.hasUpper() ? lo + 3.0 : c.up;
        ref.push_back(decimal(rng, lo, up, kSidePlaces));
        p.cols.push_back(c);
    }
    const int n = nInt + nCont;
    const int m = uniform(rng, 1, shape.maxRows);
    for (int i = 0; i < m; ++i) {
        Row r;
        double act = 0.0;
        for (int j = 0; j < n; ++j) {
            if (chance(rng, 0.35)) continue;
            const int kind = uniform(rng, 0, 19);
            const double size = kind < 11 ? 1.0 : kind < 17 ? uniform(rng, 2, 3) : uniform(rng, 0, 1) + 0.5;
            const double a = chance(rng, 0.5) ? size : -size;
            addEntry(r, j, a);
            act += a * ref[j];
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
            if (r.hasRhs()) r.rhs = act - shift;
            else r.lhs = act + shift;
            if (r.lhs > r.rhs) r.lhs = r.rhs;
        }
        p.rows.push_back(r);
    }
    return p;
}

Problem randomMip(std::mt19937& rng, const Shape& shape) {
    Problem p;
    p.maximize = chance(rng, 0.5);
    const int nInt = uniform(rng, 1, shape.maxIntCols);
    const int nCont = uniform(rng, 0, shape.maxContCols);
    long long points = 1;
    std::vector<double> ref; // a reference point that satisfies every bound
    for (int j = 0; j < nInt; ++j) {
        Col c;
        c.type = CLP::VAR_INTEGER;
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
        Col c;
        switch (uniform(rng, 0, 3)) {
        case 0:
            c.lo = uniform(rng, -3, 0);
            c.up = c.lo + uniform(rng, 0, 4);
            break;
        case 1:
            c.lo = 0.0;
            c.up = CLP::VAR_INF;
            break;
        case 2:
            c.lo = -CLP::VAR_INF;
            c.up = uniform(rng, 0, 3);
            break;
        default:
            c.lo = -CLP::VAR_INF;
            c.up = CLP::VAR_INF;
            break;
        }
        c.cost = uniform(rng, -5, 5);
        const int lo = !c.hasLower() ? -2 : static_cast<int>(c.lo);
        const int up = !c.hasUpper() ? 2 : static_cast<int>(c.up);
        ref.push_back(uniform(rng, lo, up < lo ? lo : up));
        p.cols.push_back(c);
    }
    const int n = nInt + nCont;
    const int m = uniform(rng, 1, shape.maxRows);
    for (int i = 0; i < m; ++i) {
        Row r;
        double act = 0.0;
        for (int j = 0; j < n; ++j) {
            if (chance(rng, 0.3)) continue;
            const double a = uniform(rng, -4, 4);
            addEntry(r, j, a);
            act += a * ref[j];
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
            if (r.hasRhs()) r.rhs = act - shift;
            else r.lhs = act + shift;
            if (r.lhs > r.rhs) r.lhs = r.rhs;
        }
        p.rows.push_back(r);
    }
    return p;
}

Problem randomKnapsackMip(std::mt19937& rng, int n) {
    constexpr double CONT_UP = 2.5;
    Problem p;
    p.maximize = chance(rng, 0.5);
    const double sense = p.maximize ? 1.0 : -1.0;
    for (int j = 0; j < n; ++j) {
        Col c;
        c.type = CLP::VAR_INTEGER;
        c.lo = 0.0;
        c.up = chance(rng, 0.8) ? 1.0 : 2.0;
        c.cost = sense * uniform(rng, 1, 20);
        p.cols.push_back(c);
    }
    Col cont;
    cont.lo = 0.0;
    cont.up = CONT_UP;
    cont.cost = sense * uniform(rng, 1, 9) / 10.0;
    p.cols.push_back(cont);
    const int m = uniform(rng, 2, 3);
    for (int i = 0; i < m; ++i) {
        Row r;
        double total = 0.0;
        for (int j = 0; j < n; ++j) {
            const double w = uniform(rng, 1, 15);
            addEntry(r, j, w);
            total += w * p.cols[j].up;
        }
        addEntry(r, n, 1.0);
        r.rhs = std::floor(total / 2.0) + uniform(rng, 0, 1) / 2.0;
        p.rows.push_back(r);
    }
    return p;
}

namespace {

// The kinds of columns of randomKindMip, integer ones first.
enum class Kind {
    Binary,
    IntNegLower, // [l, u] with l < 0
    IntFixed,    // l = u
    IntNoUpper,  // [l, +inf), MPS type PL
    IntNoLower,  // (-inf, u], MPS type MI
    IntFree,     // MPS type FR
    IntWide,     // bounds far wider than the rows allow
    ContFree,
    ContNegative, // [l, u] with l < 0, u often negative too
    ContFixed,
    ContHalfOpen, // [l, +inf) or (-inf, u]
};
constexpr int INT_KINDS = 7;
constexpr int ALL_KINDS = 11;

// Half-units: values of randomKindMip are small integers and halves.
double half(std::mt19937& rng, int lo2, int hi2) { return uniform(rng, lo2, hi2) / 2.0; }

// A column of the given kind with a reference value within its bounds (and within a few units of
// zero where a side is absent).
Col kindColumn(std::mt19937& rng, Kind kind, double& ref) {
    Col c;
    const double inf = CLP::VAR_INF;
    switch (kind) {
    case Kind::Binary:
        c.lo = 0.0;
        c.up = 1.0;
        break;
    case Kind::IntNegLower:
        c.lo = uniform(rng, -4, -1);
        c.up = c.lo + uniform(rng, 1, 5);
        break;
    case Kind::IntFixed:
        c.lo = c.up = uniform(rng, -3, 3);
        break;
    case Kind::IntNoUpper:
        c.lo = uniform(rng, -3, 1);
        c.up = inf;
        break;
    case Kind::IntNoLower:
        c.lo = -inf;
        c.up = uniform(rng, -2, 3);
        break;
    case Kind::IntFree:
        c.lo = -inf;
        c.up = inf;
        break;
    case Kind::IntWide:
        c.lo = -static_cast<double>(uniform(rng, 1, 4) * 250);
        c.up = static_cast<double>(uniform(rng, 1, 4) * 250);
        break;
    case Kind::ContFree:
        c.lo = -inf;
        c.up = inf;
        break;
    case Kind::ContNegative:
        c.lo = half(rng, -8, -1);
        c.up = c.lo + half(rng, 1, 8);
        break;
    case Kind::ContFixed:
        c.lo = c.up = half(rng, -6, 6);
        break;
    case Kind::ContHalfOpen:
        if (chance(rng, 0.5)) {
            c.lo = half(rng, -6, 2);
            c.up = inf;
        } else {
            c.lo = -inf;
            c.up = half(rng, -4, 6);
        }
        break;
    }
    const bool integer = static_cast<int>(kind) < INT_KINDS;
    if (integer) c.type = CLP::VAR_INTEGER;
    // The reference value: within the bounds, and within `reach` of the one bound or of zero.
    const double reach = 3.0;
    double from = -reach, to = reach;
    if (c.hasLower() && c.hasUpper()) {
        from = c.up - c.lo <= 2.0 * reach ? c.lo : std::fmax(c.lo, -reach);
        to = c.up - c.lo <= 2.0 * reach ? c.up : std::fmin(c.up, reach);
    } else if (c.hasLower()) {
        from = c.lo;
        to = c.lo + reach;
    } else if (c.hasUpper()) {
        from = c.up - reach;
        to = c.up;
    }
    ref = integer ? uniform(rng, static_cast<int>(from), static_cast<int>(to))
                  : half(rng, static_cast<int>(2.0 * from), static_cast<int>(2.0 * to));
    c.cost = chance(rng, 0.2) ? 0.0 : (chance(rng, 0.7) ? uniform(rng, -5, 5) : half(rng, -9, 9));
    return c;
}

// A coefficient of randomKindMip: mostly +-1, then +-2 and +-3, now and then +-0.5 or +-1.5.
double kindCoefficient(std::mt19937& rng) {
    const int kind = uniform(rng, 0, 9);
    const double size = kind < 5 ? 1.0 : kind < 8 ? uniform(rng, 2, 3) : uniform(rng, 0, 1) + 0.5;
    return chance(rng, 0.5) ? size : -size;
}

// Sides of a row of activity act at the reference point: L, G, E or ranged, and now and then a side
// that the reference point violates.
void kindSides(std::mt19937& rng, Row& r, double act, bool rangedOrEqual) {
    const double slackA = half(rng, 0, 6), slackB = half(rng, 0, 6);
    const int kind = rangedOrEqual ? uniform(rng, 2, 3) : uniform(rng, 0, 3);
    switch (kind) {
    case 0: r.rhs = act + slackA; break;
    case 1: r.lhs = act - slackA; break;
    case 2: r.lhs = r.rhs = act; break;
    default:
        r.lhs = act - slackA;
        r.rhs = act + slackB + 0.5;
        break;
    }
    if (chance(rng, 0.05)) {
        const double shift = half(rng, 1, 6);
        if (r.hasRhs()) r.rhs = act - shift;
        else r.lhs = act + shift;
        if (r.lhs > r.rhs) r.lhs = r.rhs;
    }
}

// A row over the columns that `take` admits, each drawn with probability density, at least one.
Row kindRow(std::mt19937& rng, const std::vector<double>& ref, double density, int must,
            const std::vector<bool>& take, bool rangedOrEqual) {
    Row r;
    double act = 0.0;
    const int n = static_cast<int>(ref.size());
    for (int j = 0; j < n; ++j) {
        if (j != must && (!take[j] || !chance(rng, density))) continue;
        const double a = kindCoefficient(rng);
        addEntry(r, j, a);
        act += a * ref[j];
    }
    if (r.col.empty()) {
        const int j = uniform(rng, 0, n - 1);
        const double a = kindCoefficient(rng);
        addEntry(r, j, a);
        act += a * ref[j];
    }
    kindSides(rng, r, act, rangedOrEqual);
    return r;
}

// An integer column whose implied range is wider than this is confined by a row of its own.
constexpr double MAX_IMPLIED_WIDTH = 12.0;

// The first integer column of p whose implied range is absent or wide, -1 when there is none.
int looseIntegerColumn(const Problem& p, std::vector<double>& lo, std::vector<double>& up) {
    if (!impliedBounds(p, lo, up)) return -1;
    for (size_t j = 0; j < p.cols.size(); ++j) {
        if (!p.cols[j].isInteger()) continue;
        if (std::fabs(lo[j]) >= CLP::VAR_INF || std::fabs(up[j]) >= CLP::VAR_INF || up[j] - lo[j] > MAX_IMPLIED_WIDTH)
            return static_cast<int>(j);
    }
    return -1;
}

} // namespace

Problem randomKindMip(std::mt19937& rng, const KindShape& shape) {
    for (;;) {
        Problem p;
        p.maximize = chance(rng, 0.25);
        const int n = uniform(rng, shape.minCols, shape.maxCols);
        std::vector<double> ref(n);
        int lpCols = 0;
        for (int j = 0; j < n; ++j) {
            Kind kind = static_cast<Kind>(uniform(rng, 0, ALL_KINDS - 1));
            const bool lp = kind == Kind::ContFree || kind == Kind::ContNegative || kind == Kind::ContHalfOpen;
            if (lp && lpCols == MAX_BOX_LP_COLS) kind = static_cast<Kind>(uniform(rng, 0, INT_KINDS - 1));
            else if (lp) ++lpCols;
            p.cols.push_back(kindColumn(rng, kind, ref[j]));
        }
        const int m = uniform(rng, shape.minRows, shape.maxRows);
        const std::vector<bool> all(n, true);
        const double density = uniform(rng, 3, 7) / 10.0;
        for (int i = 0; i < m; ++i) p.rows.push_back(kindRow(rng, ref, density, -1, all, false));
        // Rows from the last one back give way to ranged or equality rows that confine a loose
        // integer column through columns whose implied ranges are finite.
        std::vector<double> lo, up;
        for (int i = m - 1; i >= 0; --i) {
            const int j = looseIntegerColumn(p, lo, up);
            if (j < 0) break;
            std::vector<bool> bounded(n);
            for (int t = 0; t < n; ++t)
                bounded[t] = t != j && std::fabs(lo[t]) < CLP::VAR_INF && std::fabs(up[t]) < CLP::VAR_INF;
            p.rows[i] = kindRow(rng, ref, 0.4, j, bounded, true);
        }
        if (looseIntegerColumn(p, lo, up) >= 0) continue;
        if (impliedBoxPoints(p, shape.maxBoxPoints) < 0) continue;
        return p;
    }
}

} // namespace testmip
