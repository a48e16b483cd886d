// Free-format MPS reader for tests (NAME, OBJSENSE, ROWS, COLUMNS, RHS, RANGES, BOUNDS, ENDATA) and
// the checker of a point against every row and bound of the problem read.
#include "mpsData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unordered_map>

namespace testmps {

namespace {

// Accepts s only when strtod consumes it to the end and the result is finite: "12x", "inf" and the
// overflowing "1e400" are refused, while "1e30" passes and stays an ordinary large number in the
// problem.
bool parseNumber(const std::string& s, double& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return end != nullptr && *end == '\0' && std::isfinite(v);
}

std::vector<std::string> tokens(const std::string& line) {
    std::vector<std::string> t;
    std::istringstream in(line);
    std::string w;
    while (in >> w) t.push_back(w);
    return t;
}

enum class Section { None, Name, ObjSense, Rows, Columns, Rhs, Ranges, Bounds, End };

// Field of a fixed-format line (1-based columns first..last), trailing blanks removed.
std::string field(const std::string& line, size_t first, size_t last) {
    // A line that ends before the field yields an empty string, and substr shortens a field that
    // the line covers only in part. Columns 5 to 12, for example, become substr(4, 8).
    if (line.size() < first) return std::string();
    std::string f = line.substr(first - 1, last - first + 1);
    size_t b = f.find_first_not_of(" \t");
    if (b == std::string::npos) return std::string();
    size_t e = f.find_last_not_of(" \t");
    return f.substr(b, e - b + 1);
}

// Splits a fixed-format data line into the tokens a free-format line of the same meaning would have;
// names may then hold blanks.
std::vector<std::string> fixedTokens(const std::string& line, Section sec) {
    std::string f1 = field(line, 2, 3), f2 = field(line, 5, 12), f3 = field(line, 15, 22);
    std::string f4 = field(line, 25, 36), f5 = field(line, 40, 47), f6 = field(line, 50, 61);
    std::vector<std::string> t;
    // Blank fields are dropped rather than kept as empty tokens. An RHS line without a set name
    // thus has an even token count, which is what pairLine goes by.
    auto push = [&t](const std::string& s) {
        if (!s.empty()) t.push_back(s);
    };
    switch (sec) {
    case Section::Rows:
        push(f1);
        push(f2);
        break;
    case Section::Columns:
        push(f2);
        push(f3);
        push(f4);
        push(f5);
        push(f6);
        break;
    case Section::Rhs:
    case Section::Ranges:
        push(f2);
        push(f3);
        push(f4);
        push(f5);
        push(f6);
        break;
    case Section::Bounds:
        push(f1);
        push(f2);
        push(f3);
        push(f4);
        break;
    default:
        // OBJSENSE data has no fixed columns and is split at blanks in both formats.
        t = tokens(line);
        break;
    }
    return t;
}

// Parses one text into p. run dispatches each data line by section to rowLine, columnLine,
// pairLine or boundLine; these append to p and to the tables below, and finish turns the tables
// into row sides and column-wise entries. An object serves one run only, and p must be empty at
// the start, because indices are taken from the current sizes of p.
struct Reader {
    Problem& p;
    std::string& err;
    int lineNo = 0;
    std::unordered_map<std::string, int> rowIdx;   // constraint rows only
    std::unordered_map<std::string, int> colIdx;
    std::vector<char> rowType;                     // 'E', 'L', 'G'
    // Both run parallel to p.rowNames; NaN in range means that the row has no range, since 0 is a
    // value a file may give.
    std::vector<double> rhs, range;
    // Kept per column until finish, so lines of one column need not stand together in the file.
    std::vector<std::vector<std::pair<int, double>>> colEntries;
    std::vector<std::string> freeRows;             // N rows other than the objective
    bool haveObj = false;
    bool fixed = false; // fixed-format columns instead of blank-separated tokens

    Reader(Problem& prob, std::string& e, bool fixedFormat) : p(prob), err(e), fixed(fixedFormat) {}

    // Returns false so that a parsing method can set the error and leave in one statement.
    bool fail(const std::string& what) {
        err = "line " + std::to_string(lineNo) + ": " + what;
        return false;
    }

    bool isFreeRow(const std::string& name) const {
        return std::find(freeRows.begin(), freeRows.end(), name) != freeRows.end();
    }

    bool rowLine(const std::vector<std::string>& t) {
        if (t.size() != 2) return fail("a ROWS line needs a type and a name");
        const std::string& type = t[0];
        const std::string& name = t[1];
        if (type == "N" || type == "n") {
            // The first N row is the objective. Later ones are remembered by name only, so that
            // their entries can be skipped instead of being reported as unknown rows.
            if (!haveObj) {
                haveObj = true;
                p.objName = name;
            } else {
                freeRows.push_back(name);
            }
            return true;
        }
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(type[0])));
        if (type.size() != 1 || (c != 'E' && c != 'L' && c != 'G')) return fail("unknown row type " + type);
        if (rowIdx.count(name) || name == p.objName) return fail("row " + name + " given twice");
        // The index is the number of rows so far, so it has to be taken before the name is
        // appended.
        rowIdx[name] = p.rows();
        p.rowNames.push_back(name);
        rowType.push_back(c);
        rhs.push_back(0.0);
        range.push_back(std::nan(""));
        return true;
    }

    bool columnLine(const std::vector<std::string>& t) {
        // Markers are skipped without recording integrality: columns between them keep colInt 0
        // unless a BV, LI or UI bound sets it.
        if (t.size() >= 2 && t[1] == "'MARKER'") return true;
        if (t.size() != 3 && t.size() != 5) return fail("a COLUMNS line needs a column and one or two pairs");
        int j;
        auto it = colIdx.find(t[0]);
        // The first mention of a column creates it with cost 0 and the MPS default bounds [0,
        // infinity). All per-column vectors grow together here, so that index j is valid in each
        // of them.
        if (it == colIdx.end()) {
            j = p.cols();
            colIdx[t[0]] = j;
            p.colNames.push_back(t[0]);
            p.cost.push_back(0.0);
            p.colLo.push_back(0.0);
            p.colUp.push_back(kInf);
            p.colInt.push_back(0);
            colEntries.emplace_back();
        } else {
            j = it->second;
        }
        for (size_t k = 1; k + 1 < t.size(); k += 2) {
            double v;
            if (!parseNumber(t[k + 1], v)) return fail("bad number " + t[k + 1]);
            if (haveObj && t[k] == p.objName) {
                // Repeated costs add up. Repeated entries of a constraint row are stored
                // separately below, and the checkers add them up as well.
                p.cost[j] += v;
                continue;
            }
            auto r = rowIdx.find(t[k]);
            if (r == rowIdx.end()) {
                if (isFreeRow(t[k])) continue;
                return fail("unknown row " + t[k]);
            }
            colEntries[j].emplace_back(r->second, v);
        }
        return true;
    }

    // RHS and RANGES lines: an odd token count means the first token is a set name.
    bool pairLine(const std::vector<std::string>& t, bool ranges) {
        // "RHS R0 5" has three tokens, so the pairs start at 1; "R0 5" has two and they start at
        // 0. One or two pairs may follow, hence the limits first + 2 and first + 4.
        size_t first = (t.size() % 2 == 1) ? 1 : 0;
        if (t.size() < first + 2 || t.size() > first + 4) return fail("bad RHS/RANGES line");
        for (size_t k = first; k + 1 < t.size(); k += 2) {
            double v;
            if (!parseNumber(t[k + 1], v)) return fail("bad number " + t[k + 1]);
            if (haveObj && t[k] == p.objName) {
                // The right-hand side of the objective row is the negated constant: a value of -10
                // gives objConst 10. A range on the objective has no meaning and is ignored.
                if (!ranges) p.objConst = -v;
                continue;
            }
            auto r = rowIdx.find(t[k]);
            if (r == rowIdx.end()) {
                if (isFreeRow(t[k])) continue;
                return fail("unknown row " + t[k]);
            }
            (ranges ? range : rhs)[r->second] = v;
        }
        return true;
    }

    bool boundLine(const std::vector<std::string>& t) {
        if (t.empty()) return fail("empty BOUNDS line");
        std::string type = t[0];
        for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // An unknown type counts as needing a value here and is refused by the last branch below.
        bool needsValue = !(type == "FR" || type == "MI" || type == "PL" || type == "BV");
        size_t n = t.size();
        // type [set] column [value]
        size_t colPos;
        if (needsValue) {
            if (n == 4) colPos = 2;
            else if (n == 3) colPos = 1;
            else return fail("bad BOUNDS line");
        } else {
            // BV may carry a value that is ignored
            if (n == 2) colPos = 1;
            else if (n == 3) colPos = (type == "BV" && colIdx.count(t[1])) ? 1 : 2;
            else if (n == 4 && type == "BV") colPos = 2;
            else return fail("bad BOUNDS line");
        }
        auto it = colIdx.find(t[colPos]);
        if (it == colIdx.end()) return fail("unknown column " + t[colPos]);
        int j = it->second;
        double v = 0.0;
        if (needsValue && !parseNumber(t[colPos + 1], v)) return fail("bad number " + t[colPos + 1]);
        if (type == "UP") {
            p.colUp[j] = v;
            // A negative upper bound on a column whose lower bound is 0 would leave an empty
            // interval, so the lower bound is dropped: UP -3 gives (-infinity, -3]. UP 0 keeps the
            // lower bound and fixes the column at 0.
            if (v < 0.0 && p.colLo[j] == 0.0) p.colLo[j] = -kInf;
        } else if (type == "LO") {
            p.colLo[j] = v;
        } else if (type == "FX") {
            p.colLo[j] = v;
            p.colUp[j] = v;
        } else if (type == "FR") {
            p.colLo[j] = -kInf;
            p.colUp[j] = kInf;
        } else if (type == "MI") {
            p.colLo[j] = -kInf;
        } else if (type == "PL") {
            p.colUp[j] = kInf;
        } else if (type == "BV") {
            p.colLo[j] = 0.0;
            p.colUp[j] = 1.0;
            p.colInt[j] = 1;
        } else if (type == "LI") {
            // Only the lower bound changes; the upper one stays as it was, infinite by default.
            p.colLo[j] = v;
            p.colInt[j] = 1;
        } else if (type == "UI") {
            p.colUp[j] = v;
            if (v < 0.0 && p.colLo[j] == 0.0) p.colLo[j] = -kInf;
            p.colInt[j] = 1;
        } else {
            return fail("unknown bound type " + t[0]);
        }
        return true;
    }

    // Runs once after ENDATA, because a row's sides need its type, right-hand side and range
    // together, and RHS and RANGES may come in either order.
    void finish() {
        int m = p.rows();
        p.rowLo.assign(m, -kInf);
        p.rowUp.assign(m, kInf);
        for (int i = 0; i < m; ++i) {
            double b = rhs[i];
            double r = range[i];
            bool hasRange = !std::isnan(r);
            switch (rowType[i]) {
            case 'E':
                p.rowLo[i] = b;
                p.rowUp[i] = b;
                if (hasRange) {
                    // For an E row the sign of the range picks the side that moves: with b = 10, a
                    // range of 4 gives [10, 14] and -4 gives [6, 10]. L and G rows use only its
                    // size.
                    if (r > 0) p.rowUp[i] = b + r;
                    else p.rowLo[i] = b + r;
                }
                break;
            case 'L':
                p.rowUp[i] = b;
                if (hasRange) p.rowLo[i] = b - std::fabs(r);
                break;
            default:
                p.rowLo[i] = b;
                if (hasRange) p.rowUp[i] = b + std::fabs(r);
                break;
            }
        }
        // Flattens the per-column lists. colStart begins with 0 and gets the running entry count
        // after each column, so it has cols() + 1 elements and an empty column has two equal
        // neighbours.
        p.colStart.assign(1, 0);
        for (auto& col : colEntries) {
            for (auto& e : col) {
                p.entryRow.push_back(e.first);
                p.entryVal.push_back(e.second);
            }
            p.colStart.push_back(static_cast<int>(p.entryVal.size()));
        }
    }

    bool run(std::istream& in) {
        Section sec = Section::None;
        std::string line;
        bool sawEnd = false;
        while (std::getline(in, line)) {
            ++lineNo;
            // Files with CRLF line ends would otherwise keep the carriage return, which the
            // fixed-format fields do not trim.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] == '*') continue;
            std::vector<std::string> t = tokens(line);
            if (t.empty()) continue;
            // The first character separates the two kinds of line: a section header starts in
            // column 1, a data line with a blank or tab.
            if (line[0] != ' ' && line[0] != '\t') {
                // A fixed-format name may hold blanks, so it is taken from its columns; the
                // free-format branch below keeps only the first word.
                if (t[0] == "NAME" && fixed) {
                    sec = Section::Name;
                    p.name = field(line, 15, 72);
                    continue;
                }
                const std::string& h = t[0];
                if (h == "NAME") {
                    sec = Section::Name;
                    if (t.size() > 1) p.name = t[1];
                } else if (h == "OBJSENSE") {
                    sec = Section::ObjSense;
                    // The sense may follow on the header line or stand on a data line of its own,
                    // handled in the switch below. Words other than MAX and MAXIMIZE mean
                    // minimise.
                    if (t.size() > 1) p.maximize = (t[1] == "MAX" || t[1] == "MAXIMIZE");
                } else if (h == "ROWS") {
                    sec = Section::Rows;
                } else if (h == "COLUMNS") {
                    sec = Section::Columns;
                } else if (h == "RHS") {
                    sec = Section::Rhs;
                } else if (h == "RANGES") {
                    sec = Section::Ranges;
                } else if (h == "BOUNDS") {
                    sec = Section::Bounds;
                } else if (h == "ENDATA") {
                    sawEnd = true;
                    break;
                } else {
                    return fail("unknown section " + h);
                }
                continue;
            }
            // Only data lines are split by columns; headers were recognised from blank-separated
            // tokens in both formats.
            if (fixed) t = fixedTokens(line, sec);
            if (t.empty()) continue;
            bool ok = true;
            switch (sec) {
            case Section::ObjSense:
                p.maximize = (t[0] == "MAX" || t[0] == "MAXIMIZE");
                break;
            case Section::Rows: ok = rowLine(t); break;
            case Section::Columns: ok = columnLine(t); break;
            case Section::Rhs: ok = pairLine(t, false); break;
            case Section::Ranges: ok = pairLine(t, true); break;
            case Section::Bounds: ok = boundLine(t); break;
            // Reached for data before the first section or after NAME.
            default: return fail("data line outside a section");
            }
            if (!ok) return false;
        }
        // Without ENDATA the text may have been cut short, so it is refused even if each line was
        // valid.
        if (!sawEnd) return fail("no ENDATA");
        if (!haveObj) return fail("no objective row");
        finish();
        return true;
    }
};

} // namespace

// Tries free format first and fixed format second. A row line " E  MY ROW" has three tokens and
// fails the first pass; the second reads MY ROW from columns 5 to 12. After a failure p holds
// whatever the second pass had read, so callers must not use it.
bool readText(const std::string& text, Problem& p, std::string& err) {
    p = Problem();
    std::istringstream in(text);
    Reader r(p, err, false);
    if (r.run(in)) {
        err.clear();
        return true;
    }
    // Names with blanks need the fixed-format columns; try them before giving up.
    std::string freeErr = err;
    // The first pass may have left rows and columns behind, and the second reader needs an empty
    // problem to number its own from 0.
    p = Problem();
    std::istringstream again(text);
    Reader f(p, err, true);
    if (f.run(again)) {
        err.clear();
        return true;
    }
    // Reports the error of the free-format pass, not that of the fallback.
    err = freeErr;
    return false;
}

bool readFile(const std::string& path, Problem& p, std::string& err) {
    std::string text;
    bool gz = path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0;
    if (gz) {
        // The path goes through a shell, so it is put in single quotes, and a quote inside it is
        // written as '\'': it's.gz becomes 'it'\''s.gz'. Blanks in the path then do not split it
        // into two arguments.
        std::string quoted = "'";
        for (char c : path) {
            if (c == '\'') quoted += "'\\''";
            else quoted += c;
        }
        quoted += "'";
        FILE* f = popen(("gzip -dc " + quoted + " 2>/dev/null").c_str(), "r");
        if (!f) {
            err = "cannot run gzip for " + path;
            return false;
        }
        char buf[65536];
        size_t k;
        while ((k = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, k);
        // The exit status is known only once the pipe is closed. A damaged archive can deliver
        // some text before gzip fails, so the text is not parsed until this test has passed.
        if (pclose(f) != 0) {
            err = "cannot decompress " + path;
            return false;
        }
    } else {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            err = "cannot open " + path;
            return false;
        }
        std::ostringstream s;
        s << in.rdbuf();
        text = s.str();
    }
    return readText(text, p, err);
}

// The error is relative to b, the reference value, and absolute when |b| is below 1: 1001 against
// 1000 gives 0.001, 0.5 against 0.2 gives 0.3.
double relError(double a, double b) { return std::fabs(a - b) / std::max(1.0, std::fabs(b)); }

// One pass over the columns computes the objective, the bound violations and, entry by entry, the
// row activities; the rows can be tested only after it. The early returns leave the remaining
// figures incomplete.
Check checkPoint(const Problem& p, const std::vector<double>& x, double tol) {
    Check c;
    int m = p.rows(), n = p.cols();
    if (static_cast<int>(x.size()) != n) {
        c.ok = false;
        c.worst = "wrong number of values";
        return c;
    }
    std::vector<double> act(m, 0.0);
    c.objective = p.objConst;
    for (int j = 0; j < n; ++j) {
        // NaN compares false with each bound and would count as no violation, so values that are
        // not finite are refused first.
        if (!std::isfinite(x[j])) {
            c.ok = false;
            c.maxBoundViolation = kInf;
            c.worst = "column " + p.colNames[j] + " has no finite value";
            return c;
        }
        c.objective += p.cost[j] * x[j];
        for (int k = p.colStart[j]; k < p.colStart[j + 1]; ++k) act[p.entryRow[k]] += p.entryVal[k] * x[j];
        double lo = p.colLo[j], up = p.colUp[j];
        double v = 0.0;
        // Bounds of size up to 1 give an absolute violation, larger ones a relative one: 1001
        // against an upper bound of 1000 counts as 0.001. An infinite bound is never crossed by a
        // finite x[j], so it is not divided by.
        if (x[j] < lo) v = (lo - x[j]) / std::max(1.0, std::fabs(lo));
        if (x[j] > up) v = (x[j] - up) / std::max(1.0, std::fabs(up));
        if (v > c.maxBoundViolation) {
            c.maxBoundViolation = v;
            if (v > tol) c.worst = "column " + p.colNames[j] + " = " + std::to_string(x[j]) + " outside its bounds";
        }
    }
    for (int i = 0; i < m; ++i) {
        double lo = p.rowLo[i], up = p.rowUp[i];
        double v = 0.0;
        if (act[i] < lo) v = (lo - act[i]) / std::max(1.0, std::fabs(lo));
        if (act[i] > up) v = (act[i] - up) / std::max(1.0, std::fabs(up));
        if (v > c.maxRowViolation) {
            c.maxRowViolation = v;
            // The text of a row replaces that of a column only if the row is violated at least as
            // much, so worst describes the largest violation of both kinds. It stays empty while
            // all are within tol.
            if (v > tol && v >= c.maxBoundViolation)
                c.worst = "row " + p.rowNames[i] + " activity " + std::to_string(act[i]) + " outside its sides";
        }
    }
    c.ok = c.maxRowViolation <= tol && c.maxBoundViolation <= tol;
    return c;
}

// For a feasible x the weighted sum of rows and bounds would be 0 and yet at most the total of the
// chosen sides, so a negative total proves that none exists. Example: row x <= 1 with y = 1 and
// bound x >= 2 with z = -1 leave residual 0 and total 1 - 2 = -1.
Farkas checkInfeasibility(const Problem& p, const std::vector<double>& y, const std::vector<double>& z, double tol) {
    Farkas f;
    const int m = p.rows(), n = p.cols();
    if (static_cast<int>(y.size()) != m || static_cast<int>(z.size()) != n) {
        f.why = "wrong number of multipliers";
        return f;
    }
    // The residual is judged relative to the largest bound multiplier, but at least to 1.
    double scale = 1.0;
    for (int j = 0; j < n; ++j) {
        double s = z[j];
        for (int k = p.colStart[j]; k < p.colStart[j + 1]; ++k) s += y[p.entryRow[k]] * p.entryVal[k];
        f.residual = std::max(f.residual, std::fabs(s));
        scale = std::max(scale, std::fabs(z[j]));
    }
    // Adds one multiplier times its side to the total. Multipliers within tol count as zero and
    // are skipped before the side is looked at, so an absent side does no harm there; a larger one
    // on an absent side proves nothing and ends the check.
    auto side = [&](double mult, double lo, double up, const std::string& what) {
        if (std::fabs(mult) <= tol) return true;
        double b = mult > 0 ? up : lo;
        if (!std::isfinite(b)) {
            f.why = what + " has a multiplier of the sign of an absent side";
            return false;
        }
        f.total += mult * b;
        return true;
    };
    for (int i = 0; i < m; ++i)
        if (!side(y[i], p.rowLo[i], p.rowUp[i], "row " + p.rowNames[i])) return f;
    for (int j = 0; j < n; ++j)
        if (!side(z[j], p.colLo[j], p.colUp[j], "column " + p.colNames[j])) return f;
    if (f.residual > tol * scale) {
        f.why = "the weighted rows and bounds do not add up to zero";
        return f;
    }
    // Written as a negation so that a NaN total is refused too.
    if (!(f.total < -tol)) {
        f.why = "the weighted sides are not negative";
        return f;
    }
    f.ok = true;
    return f;
}

// From a feasible point one can move along r without end if no finite side is approached: r[j]
// must not be positive under a finite upper bound nor negative over a finite lower one, and the
// same holds for the row activities of r. The tolerance is absolute, so the scaling of r matters.
bool checkRay(const Problem& p, const std::vector<double>& r, double tol, std::string& why) {
    const int m = p.rows(), n = p.cols();
    if (static_cast<int>(r.size()) != n) {
        why = "wrong number of ray values";
        return false;
    }
    std::vector<double> ar(m, 0.0);
    double gain = 0.0, norm = 0.0;
    for (int j = 0; j < n; ++j) {
        gain += p.cost[j] * r[j];
        norm = std::max(norm, std::fabs(r[j]));
        for (int k = p.colStart[j]; k < p.colStart[j + 1]; ++k) ar[p.entryRow[k]] += p.entryVal[k] * r[j];
        if ((std::isfinite(p.colUp[j]) && r[j] > tol) || (std::isfinite(p.colLo[j]) && r[j] < -tol)) {
            why = "the ray leaves the bounds of column " + p.colNames[j];
            return false;
        }
    }
    for (int i = 0; i < m; ++i) {
        if ((std::isfinite(p.rowUp[i]) && ar[i] > tol) || (std::isfinite(p.rowLo[i]) && ar[i] < -tol)) {
            why = "the ray leaves the sides of row " + p.rowNames[i];
            return false;
        }
    }
    // Tested before the objective so that a zero ray gets its own message.
    if (norm <= tol) {
        why = "the ray is zero";
        return false;
    }
    // The gain must be positive when maximising and negative when minimising; the objective
    // constant plays no part.
    if (p.maximize ? !(gain > tol) : !(gain < -tol)) {
        why = "the objective does not improve along the ray";
        return false;
    }
    return true;
}

bool valuesByHandle(const Problem& p, int count, const double* val, const int* hd, std::vector<double>& x,
                    std::string& err) {
    int n = p.cols();
    // Columns without a value stay infinite, which checkPoint refuses should the caller go on
    // after an error.
    x.assign(n, kInf);
    std::vector<char> seen(n, 0);
    for (int k = 0; k < count; ++k) {
        int h = hd[k];
        // Has to come before seen and x are indexed with h.
        if (h < 0 || h >= n) {
            err = "handle " + std::to_string(h) + " out of range";
            return false;
        }
        if (seen[h]) {
            err = "column " + p.colNames[h] + " returned twice";
            return false;
        }
        seen[h] = 1;
        x[h] = val[k];
    }
    for (int j = 0; j < n; ++j) {
        if (!seen[j]) {
            err = "column " + p.colNames[j] + " missing from the solution";
            return false;
        }
    }
    return true;
}

// A table that cannot be opened makes the first getline fail, and the loop ends at once with an
// empty map. If a name occurs twice, the later line wins.
std::map<std::string, double> knownMiplibOptima() {
    std::map<std::string, double> best;
    std::ifstream in(std::string(ZORVA_TEST_DATA) + "/miplib3/optimal.tsv");
    std::string line;
    std::getline(in, line); // header: name, rows, columns, integers, optimum
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, rows, cols, ints, value;
        std::getline(fields, name, '\t');
        // The three size fields are read only to reach the fifth one, the optimum.
        std::getline(fields, rows, '\t');
        std::getline(fields, cols, '\t');
        std::getline(fields, ints, '\t');
        std::getline(fields, value, '\t');
        best[name] = std::strtod(value.c_str(), nullptr);
    }
    return best;
}

} // namespace testmps
