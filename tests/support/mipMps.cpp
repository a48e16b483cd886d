// The MPS text of a small MIP of the tests.
#include "mipMps.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace testmip {

namespace {

// Digits enough that every double of the data reads back as itself.
constexpr int FULL_PRECISION = 17;

// A number as text in full precision.
std::string number(double v) {
    std::ostringstream s;
    s.precision(FULL_PRECISION);
    s << v;
    return s.str();
}

// A data line in the fixed columns of MPS (fields from columns 2, 5, 15 and 25), which free-format
// readers take as well.
std::string line(const std::string& type, const std::string& a, const std::string& b, const std::string& v) {
    char buf[128];
    // The widths are minimums: a name longer than eight characters pushes the later fields to the
    // right. With type "E" and name "R0", E lands in column 2 and R0 in columns 5 and 6; the
    // blanks that pad the empty fields are cut off below.
    std::snprintf(buf, sizeof(buf), " %-2s %-8s  %-8s  %s", type.c_str(), a.c_str(), b.c_str(), v.c_str());
    std::string text(buf);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text + '\n';
}

std::string colName(size_t j) { return "C" + std::to_string(j); }
std::string rowName(size_t i) { return "R" + std::to_string(i); }

} // namespace

std::string toMps(const Problem& p, const std::string& name) {
    if (!p.cones.empty() || p.objConst != 0.0) throw std::invalid_argument("toMps: a norm cone or a constant");
    for (const Row& r : p.rows)
        if (r.sos != 0) throw std::invalid_argument("toMps: an SOS row");
    const double sign = p.maximize ? -1.0 : 1.0;
    std::ostringstream s;
    s << "NAME          " << name << '\n';
    if (p.maximize) s << "* The problem maximises: the costs are negated, its optimum is minus this file's.\n";
    // OBJ has to come before the other rows: the test reader takes the first N row as the
    // objective, and a row without sides is written as N too.
    s << "ROWS\n N  OBJ\n";
    for (size_t i = 0; i < p.rows.size(); ++i) {
        const Row& r = p.rows[i];
        // A row with two different sides goes out as G, with lhs in RHS and the width in RANGES: 2
        // <= a x <= 5 gives RHS 2 and range 3, read back as [2, 2 + 3].
        const char* type = r.hasLhs() && r.hasRhs() && r.lhs == r.rhs ? "E" : (r.hasLhs() ? "G" : (r.hasRhs() ? "L" : "N"));
        s << line(type, rowName(i), "", "");
    }
    // Entries by column.
    const size_t n = p.cols.size();
    // MPS lists entries by column while the problem holds them by row, so they are regrouped here;
    // within a column they stay in row order.
    std::vector<std::vector<std::pair<size_t, double>>> byCol(n);
    for (size_t i = 0; i < p.rows.size(); ++i)
        for (size_t k = 0; k < p.rows[i].col.size(); ++k) byCol[p.rows[i].col[k]].push_back({i, p.rows[i].val[k]});
    s << "COLUMNS\n";
    bool inInt = false;
    for (size_t j = 0; j < n; ++j) {
        const Col& c = p.cols[j];
        // A marker is written only where integrality changes, so neighbouring integer columns
        // share one block.
        if (c.isInteger() != inInt) {
            s << "    MARKER    'MARKER'                 " << (c.isInteger() ? "'INTORG'" : "'INTEND'") << '\n';
            inInt = c.isInteger();
        }
        // A column with neither cost nor entries still gets a zero cost line; without it the name
        // would first appear in BOUNDS, as an unknown column.
        if (c.cost != 0.0 || byCol[j].empty()) s << line("", colName(j), "OBJ", number(sign * c.cost));
        for (const auto& e : byCol[j]) s << line("", colName(j), rowName(e.first), number(e.second));
    }
    // Closes the block when the last column is integer, as no later column does it.
    if (inInt) s << "    MARKER    'MARKER'                 'INTEND'\n";
    s << "RHS\n";
    for (size_t i = 0; i < p.rows.size(); ++i) {
        const Row& r = p.rows[i];
        // The side chosen must match the row type above: lhs for E and G, rhs for L.
        if (r.hasLhs()) s << line("", "RHS", rowName(i), number(r.lhs));
        else if (r.hasRhs()) s << line("", "RHS", rowName(i), number(r.rhs));
    }
    bool ranges = false;
    for (size_t i = 0; i < p.rows.size(); ++i) {
        const Row& r = p.rows[i];
        if (!r.hasLhs() || !r.hasRhs() || r.lhs == r.rhs) continue;
        if (!ranges) s << "RANGES\n";
        ranges = true;
        s << line("", "RNG", rowName(i), number(r.rhs - r.lhs));
    }
    s << "BOUNDS\n";
    for (size_t j = 0; j < n; ++j) {
        const Col& c = p.cols[j];
        if (c.hasLower() && c.hasUpper() && c.lo == c.up) {
            s << line("FX", "BND", colName(j), number(c.lo));
        } else if (!c.hasLower() && !c.hasUpper()) {
            s << line("FR", "BND", colName(j), "");
        } else {
            // MPS defaults to a lower bound of 0 and no upper bound, so a lower bound of 0 needs
            // no line.
            if (!c.hasLower()) s << line("MI", "BND", colName(j), "");
            else if (c.lo != 0.0) s << line("LO", "BND", colName(j), number(c.lo));
            if (c.hasUpper()) s << line("UP", "BND", colName(j), number(c.up));
            // Some readers make an integer column without bounds binary: PL says it has none above.
            else if (c.isInteger()) s << line("PL", "BND", colName(j), "");
        }
    }
    s << "ENDATA\n";
    return s.str();
}

} // namespace testmip
