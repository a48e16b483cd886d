// The generator, the exact enumerator and the observer of the cut validity harness (see cutHarness.h).
#include "cutHarness.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include "mipCheck.h"

namespace cutharness {

// Fields not set here keep the defaults of Shape. Eleven binaries give at most 2048 combinations,
// multiplied by the range of one general integer, which keeps the full enumeration affordable.
Shape binaryRichShape() {
    Shape shape;
    shape.minBinaries = 6;
    shape.maxBinaries = 11;
    shape.minGeneral = 0;
    shape.maxGeneral = 1;
    return shape;
}

// At least two continuous columns stand beside two or three general integers. The binaries are
// held to seven, 128 combinations, because each general integer multiplies the number of integer
// points by generalUp + 1.
Shape mixedRowShape() {
    Shape shape;
    shape.minBinaries = 3;
    shape.maxBinaries = 7;
    shape.minGeneral = 2;
    shape.maxGeneral = 3;
    shape.minContinuous = 2;
    return shape;
}

namespace {

// A side or bound at or beyond this magnitude is absent.
constexpr double ABSENT = 1e19;
// Pruning of partial integer points keeps a wider margin than the final test, so that no point the
// final test accepts is ever pruned.
constexpr double PRUNE_FACTOR = 100.0;
// Integer bounds read from doubles.
constexpr double INT_BOUND_TOL = 1e-9;
// Tight hyperplane choices whose determinant is this small (relative to the sizes of the rows)
// fix no vertex.
constexpr double SINGULAR_TOL = 1e-12;
// Vertices this close are one.
constexpr double SAME_VERTEX_TOL = 1e-12;
// A continuous value this close to 0 counts as zero for the SOS conditions.
constexpr double SOS_ZERO_TOL = 1e-9;

// The magnitude alone is tested, so an infinite left side and an infinite right side are both
// recognised.
bool absent(double side) { return std::fabs(side) >= ABSENT; }

// Absolute up to magnitude 1 and relative beyond: a side of 500 is allowed 500 times the error of
// a side of 1.
double sideTol(double side) { return CutEnumerator::FEAS_TOL * std::fmax(1.0, std::fabs(side)); }

// Rounding to two decimals goes outward where sides are made, so that the point they are built
// around stays feasible: an activity of 3.456 gives a right side of 3.46 or a left side of 3.45.
double round2Down(double v) { return std::floor(v * 100.0) / 100.0; }
double round2Up(double v) { return std::ceil(v * 100.0) / 100.0; }

// Either flag makes a column integer, so a column marked only as binary is enumerated too.
bool isInteger(const testmip::Col& c) { return (c.type & (CLP::VAR_INTEGER | CMIP::VAR_BINARY)) != 0; }

std::string formatPoint(const std::vector<double>& x) {
    std::ostringstream out;
    out << '(';
    for (size_t j = 0; j < x.size(); ++j) out << (j ? ", " : "") << x[j];
    out << ')';
    return out.str();
}

// lhs <= sum a_j x_j <= rhs as text, over the nonzero coefficients.
std::string formatCut(const std::vector<double>& a, double lhs, double rhs) {
    std::ostringstream out;
    out.precision(12);
    if (!absent(lhs)) out << lhs << " <= ";
    bool any = false;
    for (size_t j = 0; j < a.size(); ++j) {
        if (a[j] == 0.0) continue;
        out << (any ? " + " : "") << a[j] << " x" << j;
        any = true;
    }
    if (!any) out << '0';
    if (!absent(rhs)) out << " <= " << rhs;
    return out.str();
}

// Solves the k x k system g y = v (k <= 3) by elimination with partial pivoting; false when the
// system is singular relative to the sizes of its rows.
bool solveSmall(int k, double g[3][3], double v[3], double y[3]) {
    double scale = 0.0;
    for (int r = 0; r < k; ++r)
        for (int c = 0; c < k; ++c) scale = std::fmax(scale, std::fabs(g[r][c]));
    if (scale == 0.0) return false;
    for (int c = 0; c < k; ++c) {
        int piv = c;
        for (int r = c + 1; r < k; ++r)
            if (std::fabs(g[r][c]) > std::fabs(g[piv][c])) piv = r;
        // The pivot is the largest entry left in its column. If even that one is negligible
        // against the largest entry of the whole matrix, the planes are parallel or dependent and
        // meet in no single point.
        if (std::fabs(g[piv][c]) <= SINGULAR_TOL * scale) return false;
        if (piv != c) {
            for (int t = 0; t < k; ++t) std::swap(g[piv][t], g[c][t]);
            std::swap(v[piv], v[c]);
        }
        for (int r = c + 1; r < k; ++r) {
            const double f = g[r][c] / g[c][c];
            for (int t = c; t < k; ++t) g[r][t] -= f * g[c][t];
            v[r] -= f * v[c];
        }
    }
    for (int c = k - 1; c >= 0; --c) {
        double s = v[c];
        for (int t = c + 1; t < k; ++t) s -= g[c][t] * y[t];
        y[c] = s / g[c][c];
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Generator
// ---------------------------------------------------------------------------------------------

testmip::Problem randomCutMip(std::mt19937& rng, const Shape& s) {
    auto pick = [&rng](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    auto unit = [&rng]() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng); };
    auto percent = [&](int p) { return pick(0, 99) < p; };

    testmip::Problem p;
    p.maximize = percent(50);
    p.rowGen = true;
    const int nb = pick(s.minBinaries, s.maxBinaries);
    const int ng = pick(s.minGeneral, s.maxGeneral);
    // The enumerator solves systems of at most three unknowns, so the shape's maximum is cut to
    // its limit. The shape's minimum must not exceed that limit, or the range to draw from would
    // be empty.
    const int nc = pick(s.minContinuous, std::min(s.maxContinuous, CutEnumerator::MAX_CONTINUOUS));
    const int n = nb + ng + nc;
    // Kinds in a random order: 0 binary, 1 general integer, 2 continuous.
    std::vector<int> kind;
    kind.insert(kind.end(), nb, 0);
    kind.insert(kind.end(), ng, 1);
    kind.insert(kind.end(), nc, 2);
    std::shuffle(kind.begin(), kind.end(), rng);
    for (int j = 0; j < n; ++j) {
        const double cost = percent(35) ? std::round((unit() * 20.0 - 10.0) * 100.0) / 100.0 : pick(-10, 10);
        if (kind[j] == 0) {
            p.cols.push_back({CLP::VAR_INTEGER, cost, 0.0, 1.0});
        } else if (kind[j] == 1) {
            p.cols.push_back({CLP::VAR_INTEGER, cost, 0.0, static_cast<double>(s.generalUp)});
        } else {
            const double lo = percent(70) ? 0.0 : -round2Down(unit() * 3.0);
            // The range is at least 0.5 wide, so it is never a single point: a lower bound of -1.2
            // and a drawn 2.34 give [-1.2, 1.64].
            p.cols.push_back({0u, cost, lo, lo + 0.5 + round2Down(unit() * 5.0)});
        }
    }

    // An SOS row over continuous or over integer columns; its members are nonnegative.
    std::vector<int> sosMembers;
    unsigned int sosKind = 0;
    if (percent(s.sosPercent)) {
        std::vector<int> pool;
        const bool overContinuous = nc >= 2 && percent(50);
        for (int j = 0; j < n; ++j)
            if ((kind[j] == 2) == overContinuous) pool.push_back(j);
        std::shuffle(pool.begin(), pool.end(), rng);
        // The pool may hold fewer columns than drawn. If it is empty, no member is chosen and the
        // later steps leave the SOS row out.
        const int size = std::min<int>(static_cast<int>(pool.size()), pick(2, 4));
        sosMembers.assign(pool.begin(), pool.begin() + size);
        // Members in increasing column order: the LP keeps a row's entries in column order.
        std::sort(sosMembers.begin(), sosMembers.end());
        for (int j : sosMembers) { // a member's range moves to start at 0
            // The upper bound is shifted while the old lower bound is still there; the other order
            // would lose the width. [-1.2, 1.64] becomes [0, 2.84]. A range that contains 0 is
            // what lets a member be switched off by the SOS condition.
            p.cols[j].up -= p.cols[j].lo;
            p.cols[j].lo = 0.0;
        }
        sosKind = percent(50) ? CMIP::CTR_SOS1 : CMIP::CTR_SOS2;
    }

    // A random point of the box that satisfies the SOS row; the sides are taken around it.
    std::vector<double> point(n);
    for (int j = 0; j < n; ++j) {
        const testmip::Col& c = p.cols[j];
        // The casts lose nothing, because the integer columns were given whole bounds above.
        point[j] = isInteger(c) ? pick(static_cast<int>(c.lo), static_cast<int>(c.up)) : c.lo + unit() * (c.up - c.lo);
    }
    if (!sosMembers.empty()) {
        const int size = static_cast<int>(sosMembers.size());
        // One member keeps its value in an SOS1 row; in an SOS2 row its right neighbour does too,
        // if there is one. The others become 0, which the shifted ranges allow.
        const int keep = pick(0, size - 1);
        for (int q = 0; q < size; ++q) {
            const bool kept = q == keep || (sosKind == CMIP::CTR_SOS2 && q == keep + 1);
            if (!kept) point[sosMembers[q]] = 0.0;
        }
    }

    const int m = pick(s.minRows, s.maxRows);
    for (int i = 0; i < m; ++i) {
        testmip::Row r{-CLP::INF, CLP::INF, {}, {}};
        std::vector<int> cols(n);
        for (int j = 0; j < n; ++j) cols[j] = j;
        std::shuffle(cols.begin(), cols.end(), rng);
        // At least two columns are needed for this range. The entries of a row are the first ones
        // of a shuffled list, so no column occurs twice in it.
        const int size = pick(2, std::min(n, 6));
        const int data = pick(0, 99); // < 60 integral, < 80 halves, else two decimals
        double act = 0.0;
        for (int t = 0; t < size; ++t) {
            double v;
            if (data < 60) v = pick(1, 6);
            else if (data < 80) v = pick(1, 12) / 2.0;
            else v = 0.1 + round2Down(unit() * 5.0);
            if (percent(40)) v = -v;
            r.col.push_back(cols[t]);
            r.val.push_back(v);
            act += v * point[cols[t]];
        }
        const int sense = pick(0, 99);
        // A slack of 0 puts the point on the row, apart from the rounding of the side, so that
        // tight rows are frequent.
        const double slack = percent(30) ? 0.0 : unit() * 3.0;
        if (sense < 50) {
            r.rhs = round2Up(act + slack);
        } else if (sense < 75) {
            r.lhs = round2Down(act - slack);
        } else if (sense < 87) {
            // An equation takes the activity unrounded: rounding it to two decimals could move it
            // off the point and leave the row without a solution.
            r.lhs = r.rhs = act;
        } else {
            r.lhs = round2Down(act - slack);
            r.rhs = round2Up(act + unit() * 3.0);
        }
        p.rows.push_back(r);
    }
    // Now and then a side moves away from the point, which may leave no feasible point at all.
    if (percent(10)) {
        // The SOS row is not in the list yet, so only an ordinary row can be hit. Both sides move
        // by the same amount, so an equation stays an equation and a range keeps its width.
        testmip::Row& r = p.rows[pick(0, m - 1)];
        const double shift = pick(1, 3) * (percent(50) ? 1.0 : -1.0);
        if (!absent(r.lhs)) r.lhs += shift;
        if (!absent(r.rhs)) r.rhs += shift;
    }
    if (!sosMembers.empty()) {
        testmip::Row r{-CLP::INF, CLP::INF, {}, {}};
        double act = 0.0;
        for (size_t q = 0; q < sosMembers.size(); ++q) {
            r.col.push_back(sosMembers[q]);
            // The weights 1, 2, 3, ... follow the order of the members. If only the second one is
            // nonzero, with value 2, the activity is 4 and the right side lies between 4 and about
            // 6.
            r.val.push_back(static_cast<double>(q + 1));
            act += (q + 1) * point[sosMembers[q]];
        }
        r.rhs = round2Up(act + unit() * 2.0);
        r.sos = sosKind;
        p.rows.push_back(r);
    }
    // Some continuous columns change their unit by a power of two (bounds divided, coefficients and
    // cost multiplied): the problem stays the same, and the spread of the coefficients makes the LP
    // scale those columns.
    for (int j = 0; j < n; ++j) {
        if (kind[j] != 2 || !percent(s.unitChangePercent)) continue;
        // The factor is 8 to 64 or its inverse. With factor 8 a column on [0, 4] with cost 3
        // becomes one on [0, 0.5] with cost 24, and the products stay the same. A power of two
        // changes only the exponent, so no rounding enters, and a zero value stays zero for the
        // SOS rows.
        const double f = std::ldexp(1.0, (percent(50) ? 1 : -1) * pick(3, 6));
        testmip::Col& c = p.cols[j];
        c.lo /= f;
        c.up /= f;
        c.cost *= f;
        for (testmip::Row& r : p.rows)
            for (size_t k = 0; k < r.col.size(); ++k)
                if (r.col[k] == j) r.val[k] *= f;
    }
    return p;
}

// Writes out the whole problem so that a failure can be rebuilt from its text. Repeated entries of
// a column in a row are summed, as the enumerator does. The SOS members are listed in the row's
// own order, because that order decides which ones are neighbours.
std::string describe(const testmip::Problem& p) {
    std::ostringstream out;
    out.precision(12);
    out << (p.maximize ? "max" : "min");
    for (size_t j = 0; j < p.cols.size(); ++j) out << ' ' << p.cols[j].cost << " x" << j;
    out << '\n';
    for (size_t j = 0; j < p.cols.size(); ++j)
        out << "  x" << j << (isInteger(p.cols[j]) ? " integer" : " continuous") << " in [" << p.cols[j].lo << ", "
            << p.cols[j].up << "]\n";
    for (const testmip::Row& r : p.rows) {
        std::vector<double> a(p.cols.size(), 0.0);
        for (size_t k = 0; k < r.col.size(); ++k) a[r.col[k]] += r.val[k];
        out << "  " << formatCut(a, r.lhs, r.rhs);
        if (r.sos != 0) {
            out << (r.sos == CMIP::CTR_SOS1 ? "  SOS1 over" : "  SOS2 over");
            for (int j : r.col) out << " x" << j;
        }
        out << '\n';
    }
    for (const testmip::Cone& c : p.cones) {
        out << "  ||";
        for (size_t k = 0; k < c.col.size(); ++k) out << (k ? ", x" : "x") << c.col[k];
        out << "|| <= x" << c.t << " + " << c.a << '\n';
    }
    return out.str();
}

// Returns the first fault in the order bounds and integrality, rows with their SOS conditions,
// cones; an empty text means none. The bound tolerance grows with the value and the row tolerance
// with the side, while the distance from an integer is judged absolutely.
std::string pointFault(const testmip::Problem& p, const std::vector<double>& x, double tol) {
    std::ostringstream out;
    out.precision(12);
    for (size_t j = 0; j < p.cols.size(); ++j) {
        const testmip::Col& c = p.cols[j];
        const double t = tol * std::fmax(1.0, std::fabs(x[j]));
        if (x[j] < c.lo - t || x[j] > c.up + t) {
            out << "x" << j << " = " << x[j] << " outside [" << c.lo << ", " << c.up << "]";
            return out.str();
        }
        if (isInteger(c) && std::fabs(x[j] - std::round(x[j])) > tol) {
            out << "integer column x" << j << " = " << x[j];
            return out.str();
        }
    }
    for (size_t i = 0; i < p.rows.size(); ++i) {
        const testmip::Row& r = p.rows[i];
        double act = 0.0;
        int count = 0, first = -1, last = -1;
        for (size_t k = 0; k < r.col.size(); ++k) {
            act += r.val[k] * x[r.col[k]];
            if (std::fabs(x[r.col[k]]) > tol) {
                ++count;
                // Positions within the row are kept, not column numbers, since SOS2 asks for
                // neighbours in the row. Nonzeros at positions 1 and 2 differ by 1 and pass; at 1
                // and 3 they differ by 2 and fail, as would three nonzeros.
                if (first < 0) first = static_cast<int>(k);
                last = static_cast<int>(k);
            }
        }
        if ((!absent(r.lhs) && act < r.lhs - tol * std::fmax(1.0, std::fabs(r.lhs))) ||
            (!absent(r.rhs) && act > r.rhs + tol * std::fmax(1.0, std::fabs(r.rhs)))) {
            out << "row " << i << " activity " << act << " outside [" << r.lhs << ", " << r.rhs << "]";
            return out.str();
        }
        const bool sosBroken =
            r.sos == CMIP::CTR_SOS1 ? count > 1 : r.sos == CMIP::CTR_SOS2 && count > 0 && last - first > 1;
        if (sosBroken) {
            out << "SOS row " << i << " has nonzero members at positions " << first << " to " << last;
            return out.str();
        }
    }
    for (size_t k = 0; k < p.cones.size(); ++k)
        if (!testmip::coneHolds(p.cones[k], x, tol)) {
            out << "norm cone " << k << " violated at " << formatPoint(x);
            return out.str();
        }
    return "";
}

Box problemBox(const testmip::Problem& p) {
    Box b;
    for (const testmip::Col& c : p.cols) {
        b.lo.push_back(c.lo);
        b.up.push_back(c.up);
    }
    return b;
}

// ---------------------------------------------------------------------------------------------
// Enumerator
// ---------------------------------------------------------------------------------------------

CutEnumerator::CutEnumerator(const testmip::Problem& p)
    : m_rProblem(p), m_iN(static_cast<int>(p.cols.size())), m_sBox(problemBox(p)) {
    // The two lists fix orders used later: integer columns are enumerated in the order of m_viInt,
    // and the coordinates of a vertex are stored in the order of m_viCont.
    for (int j = 0; j < m_iN; ++j) (isInteger(p.cols[j]) ? m_viInt : m_viCont).push_back(j);
    for (const testmip::Row& r : p.rows) {
        DenseRow d{r.lhs, r.rhs, std::vector<double>(m_iN, 0.0)};
        // Entries are added up, so a column named twice in a row counts with the sum of its
        // coefficients.
        for (size_t k = 0; k < r.col.size(); ++k) d.a[r.col[k]] += r.val[k];
        m_vRows.push_back(d);
        if (r.sos != 0) m_vSos.push_back({r.sos == CMIP::CTR_SOS2, r.col});
    }
    for (const testmip::Cone& c : p.cones) {
        // Cones are tested as soon as the integer values are known, when the continuous entries of
        // x are still 0. A continuous member would be tested at a wrong value, so such a problem
        // is refused.
        bool integer = isInteger(p.cols[c.t]);
        for (int j : c.col) integer = integer && isInteger(p.cols[j]);
        if (!integer) throw std::invalid_argument("CutEnumerator: a norm cone with a continuous member");
    }
    // Comes last because it uses the column lists, the dense rows and the SOS rows built above.
    // The work grows with the number of integer points and is done once; later queries scan the
    // stored set.
    enumerate(m_sBox, nullptr, m_sPoints);
}

bool CutEnumerator::rowsHold(const std::vector<double>& x) const {
    for (const DenseRow& r : m_vRows) {
        double act = 0.0;
        for (int j = 0; j < m_iN; ++j) act += r.a[j] * x[j];
        if (!absent(r.lhs) && act < r.lhs - sideTol(r.lhs)) return false;
        if (!absent(r.rhs) && act > r.rhs + sideTol(r.rhs)) return false;
    }
    return true;
}

// The SOS conditions over the integer members alone: continuous members are settled by the support
// patterns of continuousVertices.
bool CutEnumerator::integerSosHolds(const std::vector<double>& x) const {
    // The values are whole numbers, so 0.5 separates zero from nonzero. The positions are those in
    // the full row, which includes the continuous members. A failure here is final, since further
    // nonzero members could not repair it.
    for (const Sos& s : m_vSos) {
        int count = 0, first = -1, last = -1;
        for (size_t q = 0; q < s.col.size(); ++q) {
            const int j = s.col[q];
            if (!isInteger(m_rProblem.cols[j]) || std::fabs(x[j]) < 0.5) continue;
            ++count;
            if (first < 0) first = static_cast<int>(q);
            last = static_cast<int>(q);
        }
        if (s.sos2 ? (count > 0 && last - first > 1) : count > 1) return false;
    }
    return true;
}

bool CutEnumerator::conesHold(const std::vector<double>& x) const {
    for (const testmip::Cone& c : m_rProblem.cones)
        if (!testmip::coneHolds(c, x, FEAS_TOL)) return false;
    return true;
}

// The cheap tests come first. A point with at least one vertex is stored as a leaf: its n values
// go to ints and the running end of its vertices to start, so that leaf i owns the vertices
// start[i] .. start[i + 1] - 1. Counts of 3 and 2 turn {0} into {0, 3, 5}. The list start must
// already hold its first element.
void CutEnumerator::visitIntegerPoint(const Box& box, const std::vector<double>& x, PointSet& out) const {
    if (!integerSosHolds(x) || !conesHold(x)) return;
    const int found = continuousVertices(box, x, out.verts);
    if (found == 0) return;
    out.ints.insert(out.ints.end(), x.begin(), x.end());
    out.start.push_back(out.start.back() + static_cast<size_t>(found));
}

// Has two modes. Without from it searches the integer box depth first. With from it goes only
// through the integer points stored there and computes their vertices anew, which is complete only
// if box lies within the box from was made with: narrower bounds cannot make a new integer point
// feasible.
void CutEnumerator::enumerate(const Box& box, const PointSet* from, PointSet& out) const {
    const size_t nI = m_viInt.size();
    if (from != nullptr) {
        std::vector<double> x(m_iN, 0.0);
        for (size_t base = 0; base < from->ints.size(); base += m_iN) {
            bool inside = true;
            for (int j : m_viInt) {
                x[j] = from->ints[base + j];
                if (x[j] < box.lo[j] - INT_BOUND_TOL || x[j] > box.up[j] + INT_BOUND_TOL) inside = false;
            }
            if (inside) visitIntegerPoint(box, x, out);
        }
        return;
    }
    // restMin/restMax[d * R + r]: the least and largest activity of row r over the integer columns
    // from position d on and every continuous column, within the box.
    const size_t R = m_vRows.size();
    // The layer nI has no integer column left and holds the continuous part alone; each layer
    // before it adds one column. A coefficient of -2 on [0, 1] adds -2 to the least activity and 0
    // to the largest.
    std::vector<double> restMin((nI + 1) * R, 0.0), restMax((nI + 1) * R, 0.0);
    for (size_t r = 0; r < R; ++r) {
        double lo = 0.0, up = 0.0;
        for (int j : m_viCont) {
            const double a = m_vRows[r].a[j];
            lo += std::fmin(a * box.lo[j], a * box.up[j]);
            up += std::fmax(a * box.lo[j], a * box.up[j]);
        }
        restMin[nI * R + r] = lo;
        restMax[nI * R + r] = up;
        // The index is unsigned, so it is tested before it is decremented; the loop runs from nI -
        // 1 down to 0.
        for (size_t d = nI; d-- > 0;) {
            const int j = m_viInt[d];
            const double a = m_vRows[r].a[j];
            const double l = std::ceil(box.lo[j] - INT_BOUND_TOL), u = std::floor(box.up[j] + INT_BOUND_TOL);
            restMin[d * R + r] = restMin[(d + 1) * R + r] + std::fmin(a * l, a * u);
            restMax[d * R + r] = restMax[(d + 1) * R + r] + std::fmax(a * l, a * u);
        }
    }
    std::vector<double> x(m_iN, 0.0), act(R, 0.0);
    integerDepthFirst(box, 0, x, act, restMin, restMax, out);
}

// Here act holds the row activities of the columns fixed so far and restMin and restMax what the
// later ones can still add. A value is followed only if each row can still be met. For 3 x0 + 2 x1
// <= 4 with both columns from 0 up, x0 = 2 gives at least 6 and its whole branch is cut.
void CutEnumerator::integerDepthFirst(const Box& box, size_t depth, std::vector<double>& x, std::vector<double>& act,
                                      const std::vector<double>& restMin, const std::vector<double>& restMax,
                                      PointSet& out) const {
    if (depth == m_viInt.size()) {
        visitIntegerPoint(box, x, out);
        return;
    }
    const size_t R = m_vRows.size();
    const int j = m_viInt[depth];
    const double l = std::ceil(box.lo[j] - INT_BOUND_TOL), u = std::floor(box.up[j] + INT_BOUND_TOL);
    for (double v = l; v <= u; v += 1.0) {
        x[j] = v;
        bool possible = true;
        for (size_t r = 0; r < R && possible; ++r) {
            const DenseRow& row = m_vRows[r];
            const double a = act[r] + row.a[j] * v;
            const double lo = a + restMin[(depth + 1) * R + r], up = a + restMax[(depth + 1) * R + r];
            if (!absent(row.rhs) && lo > row.rhs + PRUNE_FACTOR * sideTol(row.rhs)) possible = false;
            if (!absent(row.lhs) && up < row.lhs - PRUNE_FACTOR * sideTol(row.lhs)) possible = false;
        }
        // The loop goes on to the next value instead of ending, since a larger value may satisfy a
        // row that this one cannot, such as one with a left side.
        if (!possible) continue;
        for (size_t r = 0; r < R; ++r) act[r] += m_vRows[r].a[j] * v;
        integerDepthFirst(box, depth + 1, x, act, restMin, restMax, out);
        // The activities are restored for the next value. Adding and subtracting may leave a small
        // rounding error; continuousVertices sums the activities afresh from x, and the wide
        // pruning margin absorbs it here.
        for (size_t r = 0; r < R; ++r) act[r] -= m_vRows[r].a[j] * v;
    }
    x[j] = 0.0;
}

// With the integer values fixed, the feasible continuous points form a union of polytopes, one for
// each support pattern. A linear function takes its extremes at their vertices, so these stand for
// the whole set, provided the continuous bounds are finite. Appends nc coordinates per vertex to
// verts and returns the number of vertices; 0 means that this integer point has no feasible
// completion.
int CutEnumerator::continuousVertices(const Box& box, const std::vector<double>& x, std::vector<double>& verts) const {
    const int nc = static_cast<int>(m_viCont.size());
    const int masks = 1 << nc;
    // A support pattern (bit q: continuous column q may be nonzero) is admissible when every
    // column outside it may be 0 and the SOS rows allow the pattern with the integer values.
    auto admissible = [&](int mask) {
        for (int q = 0; q < nc; ++q) {
            const int j = m_viCont[q];
            if (!(mask & (1 << q)) && (box.lo[j] > SOS_ZERO_TOL || box.up[j] < -SOS_ZERO_TOL)) return false;
        }
        for (const Sos& s : m_vSos) {
            int count = 0, first = -1, last = -1;
            for (size_t t = 0; t < s.col.size(); ++t) {
                const int j = s.col[t];
                bool nonzero;
                if (isInteger(m_rProblem.cols[j])) {
                    nonzero = std::fabs(x[j]) >= 0.5;
                } else {
                    // The position of the column in m_viCont is its bit in the mask.
                    const int q = static_cast<int>(std::find(m_viCont.begin(), m_viCont.end(), j) - m_viCont.begin());
                    nonzero = (mask & (1 << q)) != 0;
                }
                if (!nonzero) continue;
                ++count;
                if (first < 0) first = static_cast<int>(t);
                last = static_cast<int>(t);
            }
            if (s.sos2 ? (count > 0 && last - first > 1) : count > 1) return false;
        }
        return true;
    };
    // Integer part of every row's activity.
    std::vector<double> intAct(m_vRows.size(), 0.0);
    for (size_t r = 0; r < m_vRows.size(); ++r)
        for (int j : m_viInt) intAct[r] += m_vRows[r].a[j] * x[j];

    int added = 0;
    // Marks where this integer point's vertices begin; duplicates are looked for only from here
    // on, since equal coordinates under another integer point are a different point.
    const size_t first = verts.size();
    std::vector<double> point(nc);
    for (int mask = 0; mask < masks; ++mask) {
        if (!admissible(mask)) continue;
        // A pattern inside a larger admissible one is skipped, because the free columns of the
        // larger one may be 0 as well. Trying one more column at a time is enough: a part of a set
        // that the SOS rows allow is allowed too. For an SOS1 row over c0 and c1 beside a free c2,
        // with ranges that contain 0, the patterns left are {c0, c2} and {c1, c2}.
        bool maximal = true;
        for (int q = 0; q < nc && maximal; ++q)
            if (!(mask & (1 << q)) && admissible(mask | (1 << q))) maximal = false;
        if (!maximal) continue;
        std::vector<int> free;
        for (int q = 0; q < nc; ++q)
            if (mask & (1 << q)) free.push_back(m_viCont[q]);
        const int k = static_cast<int>(free.size());
        // Constraints g y in [lo, up] over the free columns: first the rows, then the bounds.
        struct Con {
            double g[3];
            double lo, up;
        };
        std::vector<Con> cons;
        bool possible = true;
        for (size_t r = 0; r < m_vRows.size() && possible; ++r) {
            const DenseRow& row = m_vRows[r];
            Con c{{0.0, 0.0, 0.0}, -CLP::INF, CLP::INF};
            bool any = false;
            for (int t = 0; t < k; ++t) {
                c.g[t] = row.a[free[t]];
                any = any || c.g[t] != 0.0;
            }
            // No free column can change this row, so it is decided by the integer part and gives
            // no plane.
            if (!any) {
                if (!absent(row.lhs) && intAct[r] < row.lhs - sideTol(row.lhs)) possible = false;
                if (!absent(row.rhs) && intAct[r] > row.rhs + sideTol(row.rhs)) possible = false;
                continue;
            }
            // The fixed integer part moves to the sides: 2 x0 + 3 y <= 7 with x0 = 2 becomes 3 y
            // <= 3.
            if (!absent(row.lhs)) c.lo = row.lhs - intAct[r];
            if (!absent(row.rhs)) c.up = row.rhs - intAct[r];
            // A side that every point of the box meets is dropped (its plane cuts no vertex off);
            // a side that no point of the box meets leaves no region.
            double gMin = 0.0, gMax = 0.0;
            for (int t = 0; t < k; ++t) {
                gMin += std::fmin(c.g[t] * box.lo[free[t]], c.g[t] * box.up[free[t]]);
                gMax += std::fmax(c.g[t] * box.lo[free[t]], c.g[t] * box.up[free[t]]);
            }
            const double slackTol = PRUNE_FACTOR * (sideTol(c.lo) + sideTol(c.up));
            if ((!absent(c.lo) && gMax < c.lo - slackTol) || (!absent(c.up) && gMin > c.up + slackTol)) {
                possible = false;
                continue;
            }
            // For y on [0, 1.5] the side y <= 2 is dropped, as the largest activity is 1.5. Fewer
            // planes mean fewer choices to solve below.
            if (!absent(c.lo) && gMin >= c.lo) c.lo = -CLP::INF;
            if (!absent(c.up) && gMax <= c.up) c.up = CLP::INF;
            if (absent(c.lo) && absent(c.up)) continue;
            cons.push_back(c);
        }
        if (!possible) continue;
        // The bounds are added as constraints of their own. They close the region and supply the
        // planes for corners where no row is tight.
        for (int t = 0; t < k; ++t) {
            Con c{{0.0, 0.0, 0.0}, box.lo[free[t]], box.up[free[t]]};
            c.g[t] = 1.0;
            cons.push_back(c);
        }
        // The tolerance of constraint c at y: relative to its side and to the size of its terms.
        auto holds = [&](const Con& c, const double* y) {
            double act = 0.0, size = 0.0;
            for (int t = 0; t < k; ++t) {
                act += c.g[t] * y[t];
                size = std::fmax(size, std::fabs(c.g[t] * y[t]));
            }
            const double tol = FEAS_TOL * std::fmax(1.0, size);
            if (!absent(c.lo) && act < c.lo - tol - sideTol(c.lo)) return false;
            if (!absent(c.up) && act > c.up + tol + sideTol(c.up)) return false;
            return true;
        };
        // A vertex where more than k planes meet is found once per choice of them: it is kept once.
        auto emit = [&](const double* y) {
            for (int q = 0; q < nc; ++q) point[q] = 0.0;
            for (int t = 0; t < k; ++t) {
                const int j = free[t];
                const int q = static_cast<int>(std::find(m_viCont.begin(), m_viCont.end(), j) - m_viCont.begin());
                // The solved value may lie beyond a bound by rounding; it is moved onto the bound,
                // so the stored vertex lies within the box. Columns outside the pattern keep the 0
                // set above.
                point[q] = std::fmin(std::fmax(y[t], box.lo[j]), box.up[j]);
            }
            for (size_t base = first; base < verts.size(); base += nc) {
                bool same = true;
                for (int q = 0; q < nc && same; ++q) {
                    const double gap = std::fabs(verts[base + q] - point[q]);
                    same = gap <= SAME_VERTEX_TOL * std::fmax(1.0, std::fabs(point[q]));
                }
                if (same) return;
            }
            verts.insert(verts.end(), point.begin(), point.end());
            ++added;
        };
        // The rows were all decided by the integer part, so the only candidate is the point with
        // the continuous columns at 0. For a problem without continuous columns this counts one
        // vertex without coordinates, and the integer point is thereby kept and visited once.
        if (k == 0) {
            const double none[3] = {0.0, 0.0, 0.0};
            emit(none);
            continue;
        }
        // Hyperplanes: each finite side of each constraint (one for an equation).
        struct Plane {
            int con;
            double v;
        };
        std::vector<Plane> planes;
        for (size_t c = 0; c < cons.size(); ++c) {
            if (!absent(cons[c].lo)) planes.push_back({static_cast<int>(c), cons[c].lo});
            // An equation or a fixed column has equal sides; a second copy of its plane would only
            // add singular or repeated systems.
            if (!absent(cons[c].up) && !(cons[c].up == cons[c].lo)) planes.push_back({static_cast<int>(c), cons[c].up});
        }
        const int P = static_cast<int>(planes.size());
        int choice[3] = {0, 1, 2};
        if (P < k) continue;
        // A vertex is a point where k independent planes meet, so each choice of k planes is
        // solved and its solution tested. A box in three columns without rows has 6 planes and 20
        // choices: 12 contain two opposite faces and are singular, the other 8 give the corners.
        for (;;) {
            double g[3][3], v[3], y[3] = {0.0, 0.0, 0.0};
            for (int t = 0; t < k; ++t) {
                for (int u = 0; u < k; ++u) g[t][u] = cons[planes[choice[t]].con].g[u];
                v[t] = planes[choice[t]].v;
            }
            // The meeting point of the chosen planes may still violate the constraints that were
            // not chosen, so it is tested against the whole list.
            if (solveSmall(k, g, v, y)) {
                bool ok = true;
                for (const Con& c : cons)
                    if (!holds(c, y)) {
                        ok = false;
                        break;
                    }
                if (ok) emit(y);
            }
            // Next k-subset of the planes in lexicographic order.
            int t = k - 1;
            while (t >= 0 && choice[t] == P - k + t) --t;
            if (t < 0) break;
            // The rightmost index that can still grow is raised and those after it follow
            // directly. With 4 planes and k = 2, {0, 3} is followed by {1, 2}; after {2, 3} no
            // index can grow and the loop ends.
            ++choice[t];
            for (int u = t + 1; u < k; ++u) choice[u] = choice[u - 1] + 1;
        }
    }
    return added;
}

// Integer bounds are left out of the comparison: range filters the stored integer points by them,
// while changed continuous bounds move the vertices and need a new set.
bool CutEnumerator::sameContinuousBounds(const Box& box) const {
    for (int j : m_viCont)
        if (std::fabs(box.lo[j] - m_sBox.lo[j]) > sideTol(m_sBox.lo[j]) ||
            std::fabs(box.up[j] - m_sBox.up[j]) > sideTol(m_sBox.up[j]))
            return false;
    return true;
}

// Returns shared ownership, so a set stays alive for a caller that is still reading it when
// another thread overwrites its slot in the cache. A hit needs exactly equal bounds.
std::shared_ptr<const CutEnumerator::PointSet> CutEnumerator::pointsForContinuousBounds(const Box& box) const {
    std::vector<double> lo, up;
    for (int j : m_viCont) {
        lo.push_back(box.lo[j]);
        up.push_back(box.up[j]);
    }
    {
        std::lock_guard<std::mutex> lock(m_cacheGuard);
        for (const CachedSet& c : m_vCache)
            if (c.lo == lo && c.up == up) return c.points;
    }
    // The integer bounds stay those of the problem, so one cached set serves each box with these
    // continuous bounds, whatever its integer bounds are.
    Box b = m_sBox;
    for (size_t q = 0; q < m_viCont.size(); ++q) {
        b.lo[m_viCont[q]] = lo[q];
        b.up[m_viCont[q]] = up[q];
    }
    auto points = std::make_shared<PointSet>();
    // Runs without the lock, so other threads can use the cache during this long step. Two threads
    // that miss on the same bounds both build the set and may both store it, which costs time and
    // a slot but gives the same points.
    enumerate(b, &m_sPoints, *points);
    std::lock_guard<std::mutex> lock(m_cacheGuard);
    if (m_vCache.size() < CACHED_SETS) {
        m_vCache.push_back({lo, up, points});
    } else {
        // Once the cache is full the slots are replaced in turn, the oldest first.
        m_vCache[m_uNextCacheSlot] = {lo, up, points};
        m_uNextCacheSlot = (m_uNextCacheSlot + 1) % CACHED_SETS;
    }
    return points;
}

// Finds the least and the largest value of a x over the stored points, with a indexed by the
// problem's columns. A null box means the whole problem. The result stays empty when the box holds
// no feasible point, and callers must test that before they use min or max.
Range CutEnumerator::range(const std::vector<double>& a, const Box* box) const {
    const PointSet* points = &m_sPoints;
    // Holds the cached set for the length of the call, while points refers to it.
    std::shared_ptr<const PointSet> own;
    Box b;
    if (box != nullptr) {
        // The problem's own bounds hold for every feasible point: the query box lies within them.
        b = m_sBox;
        for (int j = 0; j < m_iN; ++j) {
            b.lo[j] = std::fmax(b.lo[j], box->lo[j]);
            b.up[j] = std::fmin(b.up[j], box->up[j]);
        }
        if (!sameContinuousBounds(b)) {
            own = pointsForContinuousBounds(b);
            points = own.get();
        }
        // From here on box means the intersection, not the caller's box.
        box = &b;
    }
    const size_t nc = m_viCont.size();
    Range res;
    auto fullPoint = [&](size_t leaf, size_t v) {
        std::vector<double> x(points->ints.begin() + leaf * m_iN, points->ints.begin() + (leaf + 1) * m_iN);
        for (size_t q = 0; q < nc; ++q) x[m_viCont[q]] = points->verts[v * nc + q];
        return x;
    };
    for (size_t leaf = 0; leaf < points->leaves(); ++leaf) {
        const double* x = points->ints.data() + leaf * m_iN;
        if (box != nullptr) {
            bool inside = true;
            for (int j : m_viInt)
                if (x[j] < box->lo[j] - INT_BOUND_TOL || x[j] > box->up[j] + INT_BOUND_TOL) inside = false;
            if (!inside) continue;
        }
        double intAct = 0.0;
        for (int j : m_viInt) intAct += a[j] * x[j];
        for (size_t v = points->start[leaf]; v < points->start[leaf + 1]; ++v) {
            double act = intAct;
            for (size_t q = 0; q < nc; ++q) act += a[m_viCont[q]] * points->verts[v * nc + q];
            // The first point sets both ends, which is why empty is cleared only after both tests.
            // With strict comparisons the earliest of several equal points is kept.
            if (res.empty || act < res.min) {
                res.min = act;
                res.argMin = fullPoint(leaf, v);
            }
            if (res.empty || act > res.max) {
                res.max = act;
                res.argMax = fullPoint(leaf, v);
            }
            res.empty = false;
        }
    }
    return res;
}

// Takes the costs as the linear function over the full point set and picks the end that fits the
// sense. When several points are optimal, the one enumerated first is returned.
CutEnumerator::Optimum CutEnumerator::optimum() const {
    std::vector<double> c(m_iN);
    for (int j = 0; j < m_iN; ++j) c[j] = m_rProblem.cols[j].cost;
    const Range r = range(c);
    Optimum o;
    o.infeasible = r.empty;
    if (!r.empty) {
        o.value = m_rProblem.maximize ? r.max : r.min;
        o.x = m_rProblem.maximize ? r.argMax : r.argMin;
    }
    return o;
}

// A cut is valid if its largest activity over the feasible points does not pass the right side and
// its smallest does not fall below the left one. An empty region makes each cut valid, so nothing
// is reported. If both sides fail, only the right one is named.
std::string CutEnumerator::violation(const std::vector<double>& a, double lhs, double rhs, const Box* box,
                                     double tol) const {
    const Range r = range(a, box);
    if (r.empty) return "";
    double size = 1.0;
    for (int j = 0; j < m_iN; ++j) {
        // The tolerance follows the largest term the cut can have within the problem's bounds,
        // because rounding errors grow with the terms and not with the side. A coefficient of 40
        // on a column up to 5 gives size 200, and with a relative tolerance of 0.000001 an excess
        // of 0.0002 passes even for a right side of 3.
        const double reach = std::fmax(std::fabs(m_sBox.lo[j]), std::fabs(m_sBox.up[j]));
        size = std::fmax(size, std::fabs(a[j]) * reach);
    }
    std::ostringstream out;
    out.precision(12);
    if (!absent(rhs) && r.max > rhs + tol * std::fmax(size, std::fabs(rhs)))
        out << "activity " << r.max << " above the right side " << rhs << " at " << formatPoint(r.argMax);
    else if (!absent(lhs) && r.min < lhs - tol * std::fmax(size, std::fabs(lhs)))
        out << "activity " << r.min << " below the left side " << lhs << " at " << formatPoint(r.argMin);
    return out.str();
}

// ---------------------------------------------------------------------------------------------
// Observer
// ---------------------------------------------------------------------------------------------

// Internal units: a_internal = a_user * 2^(rowScale + colScale), side_internal = side_user *
// 2^rowScale, x_internal = x_user * 2^(-colScale). The getters of the sides do the unscaling.
void CutObserver::cutAdded(const CMIP& mip, int row) {
    const testmip::Problem& p = m_rEnum.problem();
    const int n = static_cast<int>(p.cols.size());
    const int rowExp = mip.m_pcRowScale[row];
    std::vector<double> a(n, 0.0);
    // The entries of the row form a linked list that ends at a negative index.
    for (int e = mip.m_piRowFirst[row]; e >= 0; e = mip.m_piRowNext[e]) {
        const int j = mip.m_piEntryCol[e];
        const int c = mip.m_piVarHd[j] - testmip::COL_HD_BASE;
        // A row with such an entry cannot be compared with the problem, so it is recorded as a
        // failure and is not counted as checked.
        if (c < 0 || c >= n) {
            std::ostringstream out;
            out << "row " << row << ": LP column " << j << " has handle " << mip.m_piVarHd[j]
                << ", which names no column of the problem";
            fail(out.str());
            return;
        }
        // The exponents are negated to undo both scalings: an internal 12 with row and column
        // exponents of 1 is 3 in the user's units.
        a[c] += std::ldexp(mip.m_pdEntryVal[e], -(rowExp + mip.m_pcColScale[j]));
    }
    const double lhs = mip.getLHS(row), rhs = mip.getRHS(row);
    const bool local = (mip.m_puCtrType[row] & CMIP::CTR_LOCAL) != 0;
    std::string v;
    Box box;
    if (local) {
        // A local cut has to hold only under the bounds of the current node. Starting from the
        // problem's box leaves the original bounds for columns that have no LP column.
        box = problemBox(p);
        for (int j = 0; j < mip.m_iColNum; ++j) {
            const int c = mip.m_piVarHd[j] - testmip::COL_HD_BASE;
            if (c < 0 || c >= n) continue;
            const double lo = mip.loBoundOf(j), up = mip.upBoundOf(j);
            // A bound is a value of x, so it is scaled by the column's exponent with the opposite
            // sign to a coefficient: an internal 3 with exponent 2 is 12. Infinite bounds are
            // recognised before scaling, since a scaled one might no longer look infinite.
            box.lo[c] = lo <= -mip.m_dVarInf ? -CLP::INF : std::ldexp(lo, mip.m_pcColScale[j]);
            box.up[c] = up >= mip.m_dVarInf ? CLP::INF : std::ldexp(up, mip.m_pcColScale[j]);
        }
        v = m_rEnum.violation(a, lhs, rhs, &box, m_dTol);
    } else {
        v = m_rEnum.violation(a, lhs, rhs, nullptr, m_dTol);
    }
    {
        std::lock_guard<std::mutex> lock(m_guard);
        // Invalid cuts are counted too. The lock is released before fail is called below, because
        // fail takes the same mutex and a std::mutex must not be locked twice by one thread.
        ++(local ? m_iLocal : m_iGlobal);
    }
    if (v.empty()) return;
    std::ostringstream out;
    out.precision(12);
    // The stream is set back to decimal after the type word, or later integers would appear in
    // hexadecimal.
    out << (local ? "local" : "global") << " cut (row " << row << ", node " << mip.m_iCurNode << ", type word 0x"
        << std::hex << mip.m_puCtrType[row] << std::dec << ") " << formatCut(a, lhs, rhs) << ": " << v;
    if (local) {
        out << "; node bounds";
        for (int j = 0; j < n; ++j) out << " x" << j << " in [" << box.lo[j] << ", " << box.up[j] << "]";
    }
    fail(out.str());
}

void CutObserver::fail(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_guard);
    m_vFailures.push_back(text);
}

// Returns a copy made under the lock, so the caller's list does not change if more failures are
// recorded.
std::vector<std::string> CutObserver::failures() const {
    std::lock_guard<std::mutex> lock(m_guard);
    return m_vFailures;
}

int CutObserver::checkedGlobal() const {
    std::lock_guard<std::mutex> lock(m_guard);
    return m_iGlobal;
}

int CutObserver::checkedLocal() const {
    std::lock_guard<std::mutex> lock(m_guard);
    return m_iLocal;
}

} // namespace cutharness
