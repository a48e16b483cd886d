// Symmetric MIP models and the CMIP that runs the symmetry steps in preparation (see the header).
#include "symmetryModels.h"

#include <algorithm>
#include <utility>

#include "aut.h"
#include "mipBuild.h"
#include "mipCheck.h"
#include "mipThreads.h"

namespace testmip {

namespace {
// Tolerance of the record against the rows, bounds and integrality of the model.
constexpr double RECORD_TOL = 1e-6;
} // namespace

Col binaryCol(double cost) {
    Col c;
    c.type = CMIP::VAR_BINARY;
    c.cost = cost;
    c.lo = 0.0;
    c.up = 1.0;
    return c;
}

Col integerCol(double lo, double up, double cost) {
    Col c;
    c.type = CLP::VAR_INTEGER;
    c.cost = cost;
    c.lo = lo;
    c.up = up;
    return c;
}

// col and val are parallel: entry k of val is the coefficient of column col[k]. Callers that pass
// empty lists must append to both in step.
Row makeRow(double lhs, double rhs, std::vector<int> col, std::vector<double> val) {
    Row r;
    r.lhs = lhs;
    r.rhs = rhs;
    r.col = std::move(col);
    r.val = std::move(val);
    return r;
}

namespace {

// x_ph at p * n + h, with one row per pigeon putting it into exactly one hole.
Problem pigeonsInHoles(int n) {
    // All costs stay at binaryCol's default of 0, so only feasibility is at stake. With n = 3
    // there are 4 * 3 = 12 columns, and pigeon 2 owns columns 6 to 8.
    Problem p;
    p.maximize = false;
    const int P = n + 1;
    for (int k = 0; k < P * n; ++k) p.cols.push_back(binaryCol());
    for (int a = 0; a < P; ++a) {
        Row r = makeRow(1.0, 1.0, {}, {});
        for (int h = 0; h < n; ++h) r.col.push_back(a * n + h), r.val.push_back(1.0);
        p.rows.push_back(r);
    }
    return p;
}

} // namespace

// The pigeon rows add up to n + 1 and the hole rows to at most n over the same columns, so the LP
// relaxation is already infeasible and no branching is needed.
Problem pigeonhole(int n) {
    Problem p = pigeonsInHoles(n);
    const int P = n + 1;
    for (int h = 0; h < n; ++h) {
        Row r = makeRow(-CLP::INF, 1.0, {}, {});
        for (int a = 0; a < P; ++a) r.col.push_back(a * n + h), r.val.push_back(1.0);
        p.rows.push_back(r);
    }
    return p;
}

// For n >= 2 the point with every x = 1/n fills each pigeon row and gives each pair 2/n <= 1,
// which is why the relaxation stays feasible. For n = 3 this makes 3 * 6 = 18 conflict rows.
Problem pigeonholeByPairs(int n) {
    Problem p = pigeonsInHoles(n);
    const int P = n + 1;
    for (int h = 0; h < n; ++h)
        for (int a = 0; a < P; ++a)
            for (int b = a + 1; b < P; ++b) p.rows.push_back(makeRow(-CLP::INF, 1.0, {a * n + h, b * n + h}, {1.0, 1.0}));
    return p;
}

// Each a_i and each b_j is paid exactly once, so every permutation costs the same. With a = {1, 2}
// and b = {3, 5} the costs are 4, 6, 5, 7, and both assignments give 11. b needs at least as many
// entries as a.
Problem assignment(const std::vector<double>& a, const std::vector<double>& b) {
    Problem p;
    p.maximize = false;
    const int n = static_cast<int>(a.size());
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) p.cols.push_back(binaryCol(a[i] + b[j]));
    for (int i = 0; i < n; ++i) {
        Row r = makeRow(1.0, 1.0, {}, {});
        for (int j = 0; j < n; ++j) r.col.push_back(i * n + j), r.val.push_back(1.0);
        p.rows.push_back(r);
    }
    for (int j = 0; j < n; ++j) {
        Row r = makeRow(1.0, 1.0, {}, {});
        for (int i = 0; i < n; ++i) r.col.push_back(i * n + j), r.val.push_back(1.0);
        p.rows.push_back(r);
    }
    return p;
}

Problem binPacking(const std::vector<double>& size, int bins, double cap) {
    Problem p;
    p.maximize = false;
    const int items = static_cast<int>(size.size());
    for (int i = 0; i < items * bins; ++i) p.cols.push_back(binaryCol());
    const int y0 = items * bins;
    for (int b = 0; b < bins; ++b) p.cols.push_back(binaryCol(1.0));
    for (int i = 0; i < items; ++i) {
        Row r = makeRow(1.0, 1.0, {}, {});
        for (int b = 0; b < bins; ++b) r.col.push_back(i * bins + b), r.val.push_back(1.0);
        p.rows.push_back(r);
    }
    // With positive sizes, y_b = 0 forces every item out of bin b, and y_b = 1 leaves room for
    // cap. Items of 6 and 5 with cap 10 give 11 - 10 = 1 > 0, so they cannot share a bin.
    for (int b = 0; b < bins; ++b) {
        Row r = makeRow(-CLP::INF, 0.0, {}, {});
        for (int i = 0; i < items; ++i) r.col.push_back(i * bins + b), r.val.push_back(size[i]);
        r.col.push_back(y0 + b), r.val.push_back(-cap);
        p.rows.push_back(r);
    }
    return p;
}

Problem symmetricRandomMip(std::mt19937& rng, int minBlocks, int maxBlocks) {
    std::uniform_int_distribution<int> coef(-3, 4), up(1, 2), cost(-5, 5), blocks(minBlocks, maxBlocks);
    const int t = 3, r = 2, B = blocks(rng);
    Problem p;
    p.maximize = rng() % 2 == 0;
    std::vector<Col> block;
    for (int j = 0; j < t; ++j) block.push_back(integerCol(0, up(rng), cost(rng)));
    std::vector<Row> rows;
    // Right-hand sides run from 1 to 6, so the zero point satisfies every block row. Zero
    // coefficients are dropped, which can leave a row without entries.
    for (int i = 0; i < r; ++i) {
        Row x = makeRow(-CLP::INF, 1.0 + rng() % 6, {}, {});
        for (int j = 0; j < t; ++j) {
            const int a = coef(rng);
            if (a != 0) x.col.push_back(j), x.val.push_back(a);
        }
        rows.push_back(x);
    }
    for (int b = 0; b < B; ++b) {
        for (const Col& c : block) p.cols.push_back(c);
        // The row is taken by value because its indices are shifted in place; a reference would
        // add up the shifts of successive copies. Column 1 of the block becomes column 7 in copy b
        // = 2.
        for (Row x : rows) {
            for (int& c : x.col) c += b * t;
            p.rows.push_back(x);
        }
    }
    // The first link row asks for a sum of at least 1 and so cuts off the zero point. The second
    // has coefficient 2 and, for B = 3, a right-hand side of 2, 5 or 8, so its integer sum is at
    // most 1, 2 or 4.
    for (int l = 0; l < 2; ++l) {
        Row link = makeRow(l == 0 ? 1.0 : -CLP::INF, l == 0 ? CLP::INF : 2.0 + B * (rng() % 3), {}, {});
        const int j = static_cast<int>(rng() % t);
        for (int b = 0; b < B; ++b) link.col.push_back(b * t + j), link.val.push_back(1.0 + l);
        p.rows.push_back(link);
    }
    return p;
}

CAUT* autWith(CMIP& mip, const std::vector<int>& words, int gens) {
    // The dimensions are those mip has at this moment, so its matrix must be in place before the
    // call.
    CAUT* aut = CAUT::make(&mip, mip.m_iColNum, mip.m_iRowNum);
    aut->m_piGen = new int[words.size()];
    std::copy(words.begin(), words.end(), aut->m_piGen);
    aut->m_iGenNum = gens;
    // Length and capacity both equal the word count, leaving no spare room in the array. gens is
    // stored as given, without a check against the words.
    aut->m_iGenLen = aut->m_iGenCap = static_cast<int>(words.size());
    return aut;
}

bool SymmetricMip::preprocessPlus() {
    // Symmetry is sought only after the ordinary reductions, on the problem they leave; a false
    // result is passed on before any detection.
    if (!CMIP::preprocessPlus()) return false;
    if (mode == SymmetryMode::Off) return true;
    detectSymmetry();
    if (m_pAut == nullptr) return true;
    // Read before the generators are processed, so it counts what detection found. It stays 0 when
    // detection leaves no symmetry object.
    gens = m_pAut->m_iGenNum;
    int a = 0, b = 0;
    processSimpleGenerators(a, b);
    if (mode == SymmetryMode::Prep) {
        processOrbits(*m_pAut);
        freeAut();
    }
    return true;
}

SymmetricSolved solveSymmetric(const Problem& p, SymmetryMode mode, int threads, long long seconds) {
    SymmetricMip mip;
    mip.beSilent(true);
    // The mode must be set before closeMatrix, whose preparation runs preprocessPlus and reads it.
    mip.mode = mode;
    build(p, mip);
    mip.closeMatrix();
    forceThreads(mip, threads);
    mip.optimize(seconds);
    SymmetricSolved s;
    // Copied ahead of the early return, so the generator count is reported even when the search
    // finds no solution; value then stays 0.0.
    s.gens = mip.gens;
    s.optimal = mip.isSolutionOptimal();
    if (!mip.isSolution()) return s;
    s.value = mip.getObjVal();
    std::vector<double> x;
    if (!recordByColumn(mip, static_cast<int>(p.cols.size()), x)) s.violation = "record misses a column";
    else s.violation = violation(p, x, RECORD_TOL);
    return s;
}

} // namespace testmip
