// Seeded generator of small random LPs (see randomLp.h).
#include "randomLp.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

namespace randlp {

namespace {

using testmps::kInf;

// splitmix64: a small generator whose output is the same on every platform.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
    std::uint64_t next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform integer in [lo, hi].
    int pick(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1)); }
    // True with probability pct percent.
    bool chance(int pct) { return pick(0, 99) < pct; }

private:
    // Advanced by every draw, which is why the helpers take the Rng by reference: a copy would
    // repeat the same numbers.
    std::uint64_t m_state;
};

// Shapes of the numbers of a problem: small integers, or values with two decimals.
enum class Numbers { Integer, Decimal, Mixed };

// Integers lie in [-range, range]; decimals are whole hundredths of the same span, so range 5 and
// a draw of 137 from [-500, 500] give 1.37. Mixed spends one more draw to choose between the two
// for each number.
double number(Rng& rng, Numbers kind, int range) {
    const bool decimal = kind == Numbers::Decimal || (kind == Numbers::Mixed && rng.chance(50));
    if (!decimal) return rng.pick(-range, range);
    return rng.pick(-100 * range, 100 * range) / 100.0;
}

// Redraws until the value differs from zero, so range has to be at least 1: with 0 the loop would
// not end.
double nonzero(Rng& rng, Numbers kind, int range) {
    for (;;) {
        const double v = number(rng, kind, range);
        if (v != 0.0) return v;
    }
}

// Dense working form of the problem while it is generated.
struct Dense {
    bool maximize = false;
    std::vector<double> cost, lo, up, rowLo, rowUp;
    std::vector<std::vector<double>> a; // by row
    int rows() const { return static_cast<int>(a.size()); }
    int cols() const { return static_cast<int>(cost.size()); }
    void addRow(const std::vector<double>& row, double l, double u) {
        a.push_back(row);
        rowLo.push_back(l);
        rowUp.push_back(u);
    }
    int addCol(double c, double l, double u) {
        cost.push_back(c);
        lo.push_back(l);
        up.push_back(u);
        for (auto& row : a) row.push_back(0.0);
        return cols() - 1;
    }
};

double activity(const std::vector<double>& row, const std::vector<double>& x) {
    double s = 0.0;
    for (size_t j = 0; j < row.size(); ++j) s += row[j] * x[j];
    return s;
}

// Sides for a row with activity act at the point: one-sided, two-sided or an equation; a zero
// slack puts the point on the side (degenerate); "wild" sides ignore the point.
void sides(Rng& rng, Numbers kind, double act, bool wild, double& l, double& u) {
    const int shape = rng.pick(0, 99);
    const double base = wild ? number(rng, kind, 8) : act;
    auto slack = [&]() { return rng.chance(40) ? 0.0 : std::fabs(number(rng, kind, 4)); };
    if (shape < 28) { // <=
        l = -kInf;
        u = base + slack();
    } else if (shape < 56) { // >=
        l = base - slack();
        u = kInf;
    } else if (shape < 78) { // equation
        l = u = base;
    } else { // range
        l = base - slack();
        u = base + slack();
        // Two zero slacks would make an equation. Raising only u keeps base on the lower side:
        // 3..3 with a drawn -2 becomes 3..5.
        if (u - l < 1e-9) u = l + std::fabs(nonzero(rng, kind, 3));
    }
}

} // namespace

// Draws columns together with a point x0, builds rows whose sides x0 meets unless they are wild,
// adds structure for reductions, perhaps an open column and bad scaling, and then converts the
// dense form to column-wise storage. All draws come from one Rng in sequence, so adding or
// removing one changes whatever follows for the same seed.
testmps::Problem generate(std::uint64_t seed) {
    Rng rng(seed);
    Dense d;
    d.maximize = rng.chance(50);
    const Numbers kind = static_cast<Numbers>(rng.pick(0, 2));
    // Leaves room for the rows added later: at most three scaled copies and one singleton row.
    const int n0 = rng.pick(1, kMaxCols - 4), m0 = rng.pick(1, kMaxRows - 4);
    // Problems built around a point are mostly feasible; "wild" ones often are not; an "open" one
    // gets a cost that points along a direction no row limits.
    const int style = rng.pick(0, 99);
    const bool wild = style < 15;
    const bool open = style >= 15 && style < 25;
    const int density = rng.pick(25, 90);

    std::vector<double> x0;
    for (int j = 0; j < n0; ++j) {
        const int shape = rng.pick(0, 99);
        // Boxed by default, with u >= l because the width is an absolute value; the other branches
        // below replace one end or both.
        double l = number(rng, kind, 5), u = l + std::fabs(number(rng, kind, 5));
        if (shape < 35) { // boxed
        } else if (shape < 50) {
            u = kInf;
        } else if (shape < 58) {
            l = -kInf;
        } else if (shape < 70) {
            l = -kInf, u = kInf;
        } else if (shape < 78) {
            u = l;
        } else { // the default of MPS files
            l = 0.0, u = kInf;
        }
        d.addCol(rng.chance(20) ? 0.0 : number(rng, kind, 6), l, u);
        // The point: at a bound now and then (degenerate vertices), else inside.
        double v;
        // Inside points lie on quarters of the interval: l = 2, u = 4 and a draw of 3 give 3.5.
        // The finiteness tests keep infinity out of the arithmetic.
        if (std::isfinite(l) && std::isfinite(u)) v = rng.chance(40) ? (rng.chance(50) ? l : u) : l + (u - l) * rng.pick(0, 4) / 4.0;
        else if (std::isfinite(l)) v = rng.chance(40) ? l : l + rng.pick(0, 4);
        else if (std::isfinite(u)) v = rng.chance(40) ? u : u - rng.pick(0, 4);
        else v = rng.pick(-3, 3);
        x0.push_back(v);
    }
    for (int i = 0; i < m0; ++i) {
        std::vector<double> row(static_cast<size_t>(n0), 0.0);
        for (int j = 0; j < n0; ++j)
            if (rng.chance(density)) row[j] = nonzero(rng, kind, 9);
        double l, u;
        sides(rng, kind, activity(row, x0), wild && rng.chance(60), l, u);
        d.addRow(row, l, u);
    }

    // Structure for the reductions.
    const int copies = rng.chance(55) ? rng.pick(1, 3) : 0;
    for (int t = 0; t < copies && d.rows() < kMaxRows; ++t) {
        // Earlier copies can be a source too, so chains of parallel rows can arise.
        const int src = rng.pick(0, d.rows() - 1);
        static const double factors[] = {1.0, -1.0, 2.0, -0.5, 3.0, -1.0};
        const double f = factors[rng.pick(0, 5)];
        std::vector<double> row = d.a[static_cast<size_t>(src)];
        for (double& v : row) v *= f;
        if (rng.chance(30)) { // nearly parallel: one coefficient differs
            const int j = rng.pick(0, d.cols() - 1);
            // A zero coefficient is always redrawn, as 1.01 times zero would change nothing; a
            // nonzero one either grows by one percent (3 becomes 3.03) or is redrawn.
            row[j] = row[j] != 0.0 && rng.chance(50) ? row[j] * 1.01 : nonzero(rng, kind, 9);
        }
        double l, u;
        // The activity is taken after the change, so the new sides still fit x0 unless the row is
        // wild.
        sides(rng, kind, activity(row, x0), wild && rng.chance(50), l, u);
        d.addRow(row, l, u);
    }
    if (rng.chance(25) && d.rows() < kMaxRows) { // singleton row: a bound in disguise
        // 2x <= 6, for instance, says no more than x <= 3.
        std::vector<double> row(static_cast<size_t>(d.cols()), 0.0);
        const int j = rng.pick(0, d.cols() - 1);
        row[j] = nonzero(rng, kind, 4);
        double l, u;
        sides(rng, kind, row[j] * x0[j], false, l, u);
        d.addRow(row, l, u);
    }
    const int colCopies = rng.chance(40) ? rng.pick(1, 2) : 0;
    for (int t = 0; t < colCopies && d.cols() < kMaxCols; ++t) {
        const int src = rng.pick(0, d.cols() - 1);
        const double f = rng.chance(60) ? 1.0 : (rng.chance(50) ? -1.0 : 2.0);
        // With the cost scaled by f too, the column is an exact multiple of its source; otherwise
        // only the row entries are sure to be.
        const double c = rng.chance(40) ? d.cost[src] * f : number(rng, kind, 6);
        double l = d.lo[src], u = d.up[src];
        if (rng.chance(30)) l = 0.0, u = rng.chance(50) ? kInf : std::fabs(number(rng, kind, 4));
        const int j = d.addCol(c, l, u);
        for (int i = 0; i < d.rows(); ++i) d.a[i][j] = d.a[i][src] * f;
        x0.push_back(std::isfinite(l) ? l : (std::isfinite(u) ? u : 0.0));
    }
    if (rng.chance(25) && d.cols() < kMaxCols && d.rows() > 0) { // slack-like column in one row
        const int i = rng.pick(0, d.rows() - 1);
        const int j = d.addCol(rng.chance(50) ? 0.0 : number(rng, kind, 3), 0.0, rng.chance(50) ? kInf : 4.0);
        d.a[i][j] = rng.chance(50) ? 1.0 : nonzero(rng, kind, 3);
        x0.push_back(0.0);
    }
    if (rng.chance(12) && d.cols() < kMaxCols) { // empty column
        // Shapes 0, 1 and 2 give (-inf, 2], [0, inf) and [0, 2]. With no row entries the sign of a
        // nonzero cost alone picks the end, and an infinite end makes a feasible problem
        // unbounded.
        const int shape = rng.pick(0, 2);
        d.addCol(number(rng, kind, 3), shape == 0 ? -kInf : 0.0, shape == 1 ? kInf : 2.0);
        x0.push_back(0.0);
    }
    if (open) {
        // A column that only loosens its rows as it moves the way its cost improves: unbounded
        // unless the rest is infeasible.
        const int j = d.addCol(0.0, 0.0, kInf);
        const double gain = std::fabs(nonzero(rng, kind, 4));
        d.cost[j] = d.maximize ? gain : -gain;
        for (int i = 0; i < d.rows(); ++i) {
            if (!rng.chance(50)) continue;
            const bool hasUp = std::isfinite(d.rowUp[i]), hasLo = std::isfinite(d.rowLo[i]);
            // A row with both sides finite would stop the column whichever sign its entry had, so
            // it gets none.
            if (hasUp && hasLo) continue;
            const double a = std::fabs(nonzero(rng, kind, 4));
            // Under an upper side the entry is negative, above a lower side positive: growth of
            // the column moves the activity away from the side.
            d.a[i][j] = hasUp ? -a : a;
        }
        x0.push_back(0.0);
    }
    // Bad scaling now and then: a row or a column multiplied by a power of ten.
    if (rng.chance(12)) {
        const double f = std::pow(10.0, rng.pick(-3, 3));
        if (rng.chance(50)) {
            const int i = rng.pick(0, d.rows() - 1);
            for (double& v : d.a[i]) v *= f;
            // f is positive, so the sides keep their order and infinite ones stay infinite.
            d.rowLo[i] *= f;
            d.rowUp[i] *= f;
        } else {
            const int j = rng.pick(0, d.cols() - 1);
            // Substitutes x = f * x', which keeps each product: with f = 100 an entry 3 becomes
            // 300 and a bound 5 becomes 0.05, and both give 15 at the bound.
            for (auto& row : d.a) row[j] *= f;
            d.cost[j] *= f;
            d.lo[j] /= f;
            d.up[j] /= f;
        }
    }

    testmps::Problem p;
    p.name = "random_" + std::to_string(seed);
    p.maximize = d.maximize;
    p.objName = "obj";
    for (int i = 0; i < d.rows(); ++i) {
        p.rowNames.push_back("r" + std::to_string(i));
        p.rowLo.push_back(d.rowLo[i]);
        p.rowUp.push_back(d.rowUp[i]);
    }
    p.colStart.push_back(0);
    for (int j = 0; j < d.cols(); ++j) {
        p.colNames.push_back("x" + std::to_string(j));
        p.cost.push_back(d.cost[j]);
        p.colLo.push_back(d.lo[j]);
        p.colUp.push_back(d.up[j]);
        p.colInt.push_back(0);
        for (int i = 0; i < d.rows(); ++i) {
            if (d.a[i][j] == 0.0) continue;
            p.entryRow.push_back(i);
            p.entryVal.push_back(d.a[i][j]);
        }
        p.colStart.push_back(static_cast<int>(p.entryVal.size()));
    }
    return p;
}

// Absent bounds and sides have to be infinities here, as they are told apart with std::isfinite.
std::string toMps(const testmps::Problem& p) {
    std::ostringstream s;
    // 17 significant digits are enough to bring a double back exactly when the text is read.
    s.precision(17);
    s << "NAME " << p.name << "\n";
    if (p.maximize) s << "OBJSENSE\n MAX\n";
    s << "ROWS\n N " << p.objName << "\n";
    for (int i = 0; i < p.rows(); ++i) {
        const bool hl = std::isfinite(p.rowLo[i]), hu = std::isfinite(p.rowUp[i]);
        // A row with two different finite sides is written as G with its lower side as right-hand
        // side; RANGES then adds the width, so -2 <= row <= 5 becomes G, -2 and 7.
        const char* type = hl && hu && p.rowLo[i] == p.rowUp[i] ? "E" : (hl ? "G" : (hu ? "L" : "N"));
        s << " " << type << " " << p.rowNames[i] << "\n";
    }
    s << "COLUMNS\n";
    for (int j = 0; j < p.cols(); ++j) {
        // Written even for cost 0, so that a column without row entries still appears in COLUMNS.
        s << " " << p.colNames[j] << " " << p.objName << " " << p.cost[j] << "\n";
        for (int k = p.colStart[j]; k < p.colStart[j + 1]; ++k)
            s << " " << p.colNames[j] << " " << p.rowNames[p.entryRow[k]] << " " << p.entryVal[k] << "\n";
    }
    s << "RHS\n";
    for (int i = 0; i < p.rows(); ++i) {
        const bool hl = std::isfinite(p.rowLo[i]);
        if (hl || std::isfinite(p.rowUp[i])) s << " rhs " << p.rowNames[i] << " " << (hl ? p.rowLo[i] : p.rowUp[i]) << "\n";
    }
    s << "RANGES\n";
    for (int i = 0; i < p.rows(); ++i)
        if (std::isfinite(p.rowLo[i]) && std::isfinite(p.rowUp[i]) && p.rowLo[i] != p.rowUp[i])
            s << " rng " << p.rowNames[i] << " " << p.rowUp[i] - p.rowLo[i] << "\n";
    s << "BOUNDS\n";
    // MPS columns default to [0, inf), so just the departures from it are written: a lower bound
    // of 0 gets no line, a missing one needs MI.
    for (int j = 0; j < p.cols(); ++j) {
        const double l = p.colLo[j], u = p.colUp[j];
        const std::string& c = p.colNames[j];
        if (std::isfinite(l) && l == u) {
            s << " FX bnd " << c << " " << l << "\n";
            continue;
        }
        if (!std::isfinite(l) && !std::isfinite(u)) {
            s << " FR bnd " << c << "\n";
            continue;
        }
        if (!std::isfinite(l)) s << " MI bnd " << c << "\n";
        else if (l != 0.0) s << " LO bnd " << c << " " << l << "\n";
        if (std::isfinite(u)) s << " UP bnd " << c << " " << u << "\n";
    }
    s << "ENDATA\n";
    return s.str();
}

} // namespace randlp
