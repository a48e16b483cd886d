// The coefficient operations every separator applies to its cut: simplifyCut (integral scaling and
// rounding), classifyAndReduceCoeff (binary coefficient reduction and the row-kind bits) and
// makeCutCoeffIntegral (scaling by a bounded multiplier).
//
// Each test builds a tiny closed CMIP whose columns give the types and bounds the operations read
// (no rows are needed: a cut is only a buffer of coefficients on columns). Worked cases are checked
// entry by entry; validity is checked against every point of small boxes by enumeration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "cmip.h"
#include "envCount.h"
#include "mipBuild.h"

namespace {

using testmip::Col;
using testmip::Problem;

constexpr unsigned int BIN = CMIP::VAR_BINARY;
constexpr unsigned int INT = CLP::VAR_INTEGER;
constexpr unsigned int CONT = 0;
constexpr double INF = CLP::INF;

constexpr unsigned int ALL_INT = CMIP::CTR_ALL_INT | CMIP::CTR_INT_DATA;

Col bin() { return {BIN, 0, 0, 1}; }
Col gen(double lo, double up) { return {INT, 0, lo, up}; }
Col cont(double lo, double up) { return {CONT, 0, lo, up}; }

// A closed problem with the given columns and no rows.
void buildColumns(const std::vector<Col>& cols, CMIP& mip) {
    Problem p;
    p.cols = cols;
    testmip::buildClosed(p, mip);
}

// A cut buffer as the separators hand it over.
struct Cut {
    std::vector<double> a;
    std::vector<int> idx;
    double rhs;
    bool le;
    int k() const { return static_cast<int>(a.size()); }
};

// Applies one of the operations to a copy of the cut and trims the copy to the count it returns.
enum class Op { SIMPLIFY, CLASSIFY, INTEGRAL };
struct Outcome {
    Cut cut;
    unsigned int bits = 0; // the result word (simplify, classify)
    bool scaled = false;   // the result of makeCutCoeffIntegral
};
Outcome apply(CMIP& mip, Op op, const Cut& in, int maxMult = 10) {
    Outcome out;
    out.cut = in;
    int k = in.k();
    Cut& c = out.cut;
    switch (op) {
    case Op::SIMPLIFY:
        out.bits = mip.simplifyCut(k, c.a.data(), c.idx.data(), c.rhs, c.le);
        break;
    case Op::CLASSIFY:
        out.bits = mip.classifyAndReduceCoeff(k, c.a.data(), c.idx.data(), c.rhs, c.le, false);
        break;
    case Op::INTEGRAL:
        out.scaled = mip.makeCutCoeffIntegral(k, c.a.data(), c.idx.data(), c.rhs, maxMult);
        break;
    }
    c.a.resize(k);
    c.idx.resize(k);
    return out;
}

std::string text(const Cut& c) {
    std::string s;
    for (int e = 0; e < c.k(); ++e) s += std::to_string(c.a[e]) + "*x" + std::to_string(c.idx[e]) + " ";
    return s + (c.le ? "<= " : ">= ") + std::to_string(c.rhs);
}

void expectCut(const Cut& want, const Cut& got) {
    ASSERT_EQ(want.k(), got.k()) << text(got);
    for (int e = 0; e < want.k(); ++e) {
        EXPECT_EQ(want.idx[e], got.idx[e]) << text(got);
        EXPECT_NEAR(want.a[e], got.a[e], 1e-12) << text(got);
    }
    EXPECT_NEAR(want.rhs, got.rhs, 1e-12) << text(got);
}

// ---------------------------------------------------------------------------------------
// Worked cases
// ---------------------------------------------------------------------------------------

struct CoeffCase {
    const char* name;
    Op op;
    std::vector<Col> cols;
    Cut in;
    Cut out;
    unsigned int bits;            // result word (simplify, classify) or 1/0 for makeCutCoeffIntegral
    std::vector<int> markedCols;  // columns that end with VAR_IMPLINT_CAND
    int maxMult = 10;
};

TEST(CutCoeff, WorkedCases) {
    const std::vector<CoeffCase> cases = {
        // simplifyCut
        {"multiplier 2, side rounded", Op::SIMPLIFY, {gen(0, 5), gen(0, 5)},
         {{0.5, 1.5}, {0, 1}, 2.7, true}, {{1, 3}, {0, 1}, 5, true}, ALL_INT, {}},
        {"fractional coefficient rounded up on a small box", Op::SIMPLIFY, {gen(0, 5), gen(0, 1)},
         {{2, 0.37}, {0, 1}, 3, true}, {{2, 1}, {0, 1}, 3, true}, 0, {}},
        {"rounding excess too large", Op::SIMPLIFY, {gen(0, 5), gen(0, 2)},
         {{2, 0.37}, {0, 1}, 3, true}, {{2, 0.37}, {0, 1}, 3, true}, 0, {}},
        {"negative fractional coefficient rounded up to zero leaves the cut", Op::SIMPLIFY, {gen(0, 5), gen(0, 1)},
         {{2, -0.37}, {0, 1}, 3, true}, {{2}, {0}, 3, true}, 0, {}},
        {"greater-or-equal cut scaled, side rounded up", Op::SIMPLIFY, {gen(0, 5), gen(0, 5)},
         {{0.5, 1.5}, {0, 1}, 2.7, false}, {{1, 3}, {0, 1}, 6, false}, ALL_INT, {}},
        {"common divisor divided out", Op::SIMPLIFY, {gen(0, 5), gen(0, 5)},
         {{4, 6}, {0, 1}, 9, true}, {{2, 3}, {0, 1}, 4, true}, ALL_INT, {}},
        {"ratio to the smallest coefficient", Op::SIMPLIFY, {gen(-3, 5), gen(0, 5)},
         {{0.0123, 0.0369}, {0, 1}, 0.1, true}, {{1, 3}, {0, 1}, 8, true}, ALL_INT, {}},
        {"continuous column: only integral coefficients rounded", Op::SIMPLIFY, {gen(0, 5), cont(0, 5)},
         {{3.00000000001, 0.5}, {0, 1}, 4.2, true}, {{3, 0.5}, {0, 1}, 4.2, true}, 0, {}},
        // A coefficient made integral moves the activity by its change times the column's value:
        // near 10^7 a change of 1e-11 is 1e-4, which the side takes over the column's range.
        {"near-integral coefficient on a column up to 10^7: side raised", Op::SIMPLIFY, {gen(0, 1e7), cont(0, 5)},
         {{0.99999999999, 0.5}, {0, 1}, 4.2, true}, {{1, 0.5}, {0, 1}, 4.2 + (1.0 - 0.99999999999) * 1e7, true}, 0, {}},
        {"near-integral coefficient on a column without an upper bound: kept", Op::SIMPLIFY,
         {gen(0, INF), cont(0, 5)}, {{0.99999999999, 0.5}, {0, 1}, 4.2, true},
         {{0.99999999999, 0.5}, {0, 1}, 4.2, true}, 0, {}},
        {"near-integral coefficient near 10^7 in an integral cut: the side rounds up", Op::SIMPLIFY,
         {gen(1e6, 1e7), gen(0, 5)}, {{0.99999999999, 2}, {0, 1}, 5.99999, true}, {{1, 2}, {0, 1}, 6, true},
         ALL_INT, {}},
        {"exponents 1 and 10", Op::SIMPLIFY, {gen(0, 1000), gen(0, 1000)},
         {{1, 512}, {0, 1}, 600, true}, {{1, 512}, {0, 1}, 600, true}, ALL_INT | CMIP::CTR_ROUNDED, {}},
        {"exponents 1 and 9", Op::SIMPLIFY, {gen(0, 1000), gen(0, 1000)},
         {{1, 256}, {0, 1}, 600, true}, {{1, 256}, {0, 1}, 600, true}, ALL_INT, {}},

        // classifyAndReduceCoeff
        {"binary knapsack reduced", Op::CLASSIFY, {bin(), bin(), bin()},
         {{5, 3, 2}, {0, 1, 2}, 6, true}, {{4, 3, 2}, {0, 1, 2}, 5, true},
         ALL_INT | CMIP::CTR_DIFF_COEFF | CMIP::CTR_KNAPSACK, {}},
        {"dominant binary knapsack", Op::CLASSIFY, {bin(), bin(), bin()},
         {{5, 3, 2}, {0, 1, 2}, 5, true}, {{5, 3, 2}, {0, 1, 2}, 5, true},
         ALL_INT | CMIP::CTR_DIFF_COEFF | CMIP::CTR_PARITY | CMIP::CTR_KNAPSACK | CMIP::CTR_DOMINANT_BIN, {}},
        {"negative binary coefficient raised", Op::CLASSIFY, {bin(), bin()},
         {{-4, 2}, {0, 1}, 0, true}, {{-2, 2}, {0, 1}, 0, true}, ALL_INT, {}},
        {"greater-or-equal form of the reduced knapsack", Op::CLASSIFY, {bin(), bin(), bin()},
         {{-5, -3, -2}, {0, 1, 2}, -6, false}, {{-4, -3, -2}, {0, 1, 2}, -5, false},
         ALL_INT | CMIP::CTR_DIFF_COEFF | CMIP::CTR_KNAPSACK, {}},
        {"greater-or-equal cut with a general integer, side rounded up", Op::CLASSIFY, {bin(), bin(), gen(0, 3)},
         {{1, 1, 1}, {0, 1, 2}, 1.5, false}, {{1, 1, 1}, {0, 1, 2}, 2, false},
         ALL_INT | CMIP::CTR_PARITY | CMIP::CTR_MIXED_BIN | CMIP::CTR_VAR_BOUND, {2}},
        {"tiny coefficient kept", Op::CLASSIFY, {bin(), bin(), bin()},
         {{0.0005, 1, 1}, {0, 1, 2}, 1, true}, {{0.0005, 1, 1}, {0, 1, 2}, 1, true}, CMIP::CTR_ROUNDED, {}},
        {"negligible coefficient removed", Op::CLASSIFY, {bin(), bin(), bin()},
         {{1e-13, 1, 1}, {0, 1, 2}, 1, true}, {{1, 1}, {1, 2}, 1, true}, ALL_INT, {}},
        {"binaries and one continuous column", Op::CLASSIFY, {bin(), bin(), cont(0, 10)},
         {{1, 1, -1}, {0, 1, 2}, 0, true}, {{1, 1, -1}, {0, 1, 2}, 0, true},
         CMIP::CTR_MIXED_BIN | CMIP::CTR_VAR_BOUND, {2}},
        {"binaries and one general integer", Op::CLASSIFY, {bin(), bin(), gen(0, 3)},
         {{1, 1, -2}, {0, 1, 2}, 0, true}, {{1, 1, -2}, {0, 1, 2}, 0, true},
         ALL_INT | CMIP::CTR_DIFF_COEFF | CMIP::CTR_PARITY | CMIP::CTR_MIXED_BIN | CMIP::CTR_VAR_BOUND, {2}},
        {"half-integral coefficients doubled", Op::CLASSIFY, {bin(), bin(), gen(0, 3)},
         {{1.5, 1, 0.5}, {0, 1, 2}, 1.2, true}, {{3, 2, 1}, {0, 1, 2}, 2, true},
         ALL_INT | CMIP::CTR_DIFF_COEFF | CMIP::CTR_MIXED_BIN | CMIP::CTR_MIXED_KNAPSACK |
             CMIP::CTR_VAR_BOUND, {2}},
        {"coefficient within the zero tolerance of 3 on a column up to 10^8: side raised", Op::CLASSIFY,
         {gen(0, 1e8), bin()}, {{2.9999999999995, 1}, {0, 1}, 7.99999, true}, {{3, 1}, {0, 1}, 8, true},
         ALL_INT | CMIP::CTR_DIFF_COEFF | CMIP::CTR_VAR_BOUND, {0}},
        {"continuous columns only", Op::CLASSIFY, {cont(0, 3), cont(0, 3)},
         {{1, 1}, {0, 1}, 4, true}, {{1, 1}, {0, 1}, 4, true}, CMIP::CTR_MIXED_BIN, {}},
        {"unbounded column: no reduction", Op::CLASSIFY, {bin(), cont(0, INF)},
         {{5, 1}, {0, 1}, 2, true}, {{5, 1}, {0, 1}, 2, true},
         CMIP::CTR_MIXED_BIN | CMIP::CTR_VAR_BOUND, {1}},

        // makeCutCoeffIntegral
        {"scaled by 4", Op::INTEGRAL, {gen(0, 5), gen(0, 5)},
         {{0.5, 0.25}, {0, 1}, 1.1, true}, {{2, 1}, {0, 1}, 4, true}, 1, {}},
        {"one continuous column, side kept", Op::INTEGRAL, {gen(0, 5), cont(0, 5)},
         {{0.5, 0.25}, {0, 1}, 1.1, true}, {{2, 1}, {0, 1}, 4.4, true}, 1, {}},
        {"two continuous columns", Op::INTEGRAL, {gen(0, 5), cont(0, 5), cont(0, 5)},
         {{0.5, 0.25, 1}, {0, 1, 2}, 1.1, true}, {{0.5, 0.25, 1}, {0, 1, 2}, 1.1, true}, 0, {}},
        {"free column", Op::INTEGRAL, {gen(0, 5), cont(-INF, INF)},
         {{0.5, 0.25}, {0, 1}, 1.1, true}, {{0.5, 0.25}, {0, 1}, 1.1, true}, 0, {}},
        {"multiplier 100 allowed", Op::INTEGRAL, {gen(0, 5), gen(0, 5)},
         {{0.01, 0.03}, {0, 1}, 0.05, true}, {{1, 3}, {0, 1}, 5, true}, 1, {}, 100},
        {"multiplier 100 beyond the limit", Op::INTEGRAL, {gen(0, 5), gen(0, 5)},
         {{0.01, 0.03}, {0, 1}, 0.05, true}, {{0.01, 0.03}, {0, 1}, 0.05, true}, 0, {}, 10},
    };
    for (const CoeffCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        CMIP mip;
        buildColumns(tc.cols, mip);
        const Outcome got = apply(mip, tc.op, tc.in, tc.maxMult);
        expectCut(tc.out, got.cut);
        EXPECT_EQ(tc.bits, tc.op == Op::INTEGRAL ? (got.scaled ? 1u : 0u) : got.bits);
        for (int j = 0; j < static_cast<int>(tc.cols.size()); ++j) {
            const bool marked = std::find(tc.markedCols.begin(), tc.markedCols.end(), j) != tc.markedCols.end();
            EXPECT_EQ(marked, (mip.m_puVarType[j] & CMIP::VAR_IMPLINT_CAND) != 0) << "column " << j;
        }
    }
}

// A cut that the box can never violate has nothing to reduce: reducing x1 + x2 + x3 <= 5 as if
// its largest activity reached the side would give -2x1 - 2x2 - 2x3 <= -4, which cuts off 0.
TEST(CutCoeff, CutRedundantOverTheBoxIsDropped) {
    CMIP mip;
    buildColumns({bin(), bin(), bin(), gen(0, 2)}, mip);
    const Cut cuts[] = {
        {{1, 1, 1}, {0, 1, 2}, 5, true},
        {{-1, -1, -1}, {0, 1, 2}, -5, false},
        {{1, 1, 2}, {0, 1, 3}, 6.5, true},
    };
    for (const Cut& c : cuts) {
        const Outcome got = apply(mip, Op::CLASSIFY, c);
        EXPECT_EQ(0, got.cut.k()) << text(c);
    }
    // A cut whose largest activity equals its side is reduced away entry by entry, the same end.
    const Outcome tight = apply(mip, Op::CLASSIFY, {{5, 3, 2}, {0, 1, 2}, 10, true});
    EXPECT_EQ(0, tight.cut.k()) << text(tight.cut);
}

// ---------------------------------------------------------------------------------------
// Bounds of the current node
// ---------------------------------------------------------------------------------------

// A cut whose reduction or rounding rests on a bound of the current node holds only below that
// node: stored globally it would cut off points of the root box. The result is local exactly when
// the column's bound differs from the root's (as isVarUpBoundLocal/isVarLoBoundLocal report it).
struct NodeCase {
    const char* name;
    Op op;
    std::vector<Col> cols;    // root bounds
    int col;                  // the column whose bound differs at the node
    bool upper;               // its upper (true) or lower bound
    double nodeBound;
    Cut in;
    Cut out;                  // the cut at the node
    std::vector<double> cutOff; // a point of the root box that satisfies in but not out
};

TEST(CutCoeff, ReductionOnNodeBoundsIsLocal) {
    const std::vector<NodeCase> cases = {
        {"continuous upper bound (SOS branching)", Op::CLASSIFY, {bin(), cont(0, 3)}, 1, true, 0,
         {{5, 1}, {0, 1}, 5, true}, {{1}, {1}, 0, true}, {0, 3}},
        {"continuous lower bound", Op::CLASSIFY, {bin(), cont(0, 3)}, 1, false, 2,
         {{3, -1}, {0, 1}, 1, true}, {{-1}, {1}, -2, true}, {0, 0}},
        {"general integer upper bound", Op::CLASSIFY, {bin(), gen(0, 4)}, 1, true, 2,
         {{5, 1}, {0, 1}, 5, true}, {{2, 1}, {0, 1}, 2, true}, {0, 4}},
        {"rounding on an upper bound", Op::SIMPLIFY, {gen(0, 5), gen(0, 3)}, 1, true, 1,
         {{2, 0.37}, {0, 1}, 3, true}, {{2, 1}, {0, 1}, 3, true}, {1, 2}},
    };
    for (const NodeCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        CMIP mip;
        buildColumns(tc.cols, mip);
        const int n = static_cast<int>(tc.cols.size());
        mip.m_pdRootBd = new double[2 * n];
        for (int j = 0; j < n; ++j) {
            mip.m_pdRootBd[2 * j] = mip.loBoundOf(j);
            mip.m_pdRootBd[2 * j + 1] = mip.upBoundOf(j);
        }
        mip.m_iCurNode = 1;
        if (tc.upper) mip.setVarUpBound(tc.col, tc.nodeBound);
        else mip.setVarLoBound(tc.col, tc.nodeBound);
        const bool boundIsLocal = tc.upper ? mip.isVarUpBoundLocal(tc.col) : mip.isVarLoBoundLocal(tc.col);

        const Outcome got = apply(mip, tc.op, tc.in);
        expectCut(tc.out, got.cut);
        EXPECT_EQ(boundIsLocal, (got.bits & CMIP::CTR_LOCAL) != 0);
        double before = 0.0, after = 0.0;
        for (int e = 0; e < tc.in.k(); ++e) before += tc.in.a[e] * tc.cutOff[tc.in.idx[e]];
        for (int e = 0; e < got.cut.k(); ++e) after += got.cut.a[e] * tc.cutOff[got.cut.idx[e]];
        EXPECT_LE(before, tc.in.rhs);
        EXPECT_GT(after, got.cut.rhs);
    }
}

// The same node bound that enters the largest activity leaves the cut global when no coefficient
// is reduced: 2x1 + y <= 1 with y <= 1 at the node has M = 3 and no binary above M - b = 2.
TEST(CutCoeff, NodeBoundWithoutReductionKeepsCutGlobal) {
    CMIP mip;
    buildColumns({bin(), cont(0, 3)}, mip);
    mip.m_pdRootBd = new double[4]{0, 1, 0, 3};
    mip.m_iCurNode = 1;
    mip.setVarUpBound(1, 1);
    const Outcome got = apply(mip, Op::CLASSIFY, {{2, 1}, {0, 1}, 1, true});
    expectCut({{2, 1}, {0, 1}, 1, true}, got.cut);
    EXPECT_EQ(0u, got.bits & CMIP::CTR_LOCAL);
}

// ---------------------------------------------------------------------------------------
// Validity over small boxes
// ---------------------------------------------------------------------------------------

// Random cuts over random small boxes of binaries, general integers and at most one continuous
// column. Every point of the box that satisfies the cut before an operation satisfies it after.
// With one continuous column y, the points examined for each integer assignment are the ends of
// the interval of y that the original cut allows (the bounds of y and the crossing point): a cut
// that holds there holds on the whole interval.
class BoxCheck {
public:
    explicit BoxCheck(const std::vector<Col>& cols) : m_cols(cols) {
        for (int j = 0; j < static_cast<int>(cols.size()); ++j)
            if (cols[j].type == CONT) m_cont = j;
    }

    // Whether every point of the box that satisfies before satisfies after; a cut with no entries
    // left stands for no cut at all.
    ::testing::AssertionResult implies(const Cut& before, const Cut& after) const {
        if (after.k() == 0) return ::testing::AssertionSuccess();
        const int n = static_cast<int>(m_cols.size());
        std::vector<double> x(n);
        for (int j = 0; j < n; ++j) x[j] = m_cols[j].lo;
        for (;;) {
            for (double y : contValues(before, x)) {
                if (m_cont >= 0) x[m_cont] = y;
                if (holds(before, x, ORIGINAL_TOL) && !holds(after, x, RESULT_TOL))
                    return ::testing::AssertionFailure() << text(before) << " => " << text(after) << " fails at "
                                                         << point(x);
            }
            int j = 0;
            while (j < n && (j == m_cont || x[j] >= m_cols[j].up)) {
                if (j != m_cont) x[j] = m_cols[j].lo;
                ++j;
            }
            if (j == n) return ::testing::AssertionSuccess();
            x[j] += 1.0;
        }
    }

private:
    static constexpr double ORIGINAL_TOL = 1e-9;
    static constexpr double RESULT_TOL = 1e-6;

    static double activity(const Cut& c, const std::vector<double>& x) {
        double s = 0.0;
        for (int e = 0; e < c.k(); ++e) s += c.a[e] * x[c.idx[e]];
        return s;
    }
    static bool holds(const Cut& c, const std::vector<double>& x, double tol) {
        const double act = activity(c, x);
        return c.le ? act <= c.rhs + tol : act >= c.rhs - tol;
    }
    static std::string point(const std::vector<double>& x) {
        std::string s = "(";
        for (double v : x) s += std::to_string(v) + " ";
        return s + ")";
    }

    // The values of the continuous column to examine with the integer columns at x.
    std::vector<double> contValues(const Cut& c, std::vector<double> x) const {
        if (m_cont < 0) return {0.0};
        const Col& y = m_cols[m_cont];
        std::vector<double> v = {y.lo, y.up};
        double ay = 0.0;
        for (int e = 0; e < c.k(); ++e)
            if (c.idx[e] == m_cont) ay += c.a[e];
        if (ay == 0.0) return v;
        x[m_cont] = 0.0;
        const double cross = (c.rhs - activity(c, x)) / ay;
        if (cross > y.lo && cross < y.up) v.push_back(cross);
        return v;
    }

    std::vector<Col> m_cols;
    int m_cont = -1;
};

bool integral(double v) { return std::fabs(v - std::round(v)) < 1e-9; }

TEST(CutCoeff, RandomCutsStayValidOverTheBox) {
    const int boxes = testenv::count("ZORVA_RANDOM_CUT_COEFFS", 200);
    constexpr int CUTS_PER_BOX = 25;
    const double denominators[] = {1, 2, 3, 4, 7, 10, 100};
    std::mt19937 rng(20261217);
    auto pick = [&rng](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); };
    for (int b = 0; b < boxes; ++b) {
        const int n = pick(2, 5);
        const bool mixed = pick(0, 2) == 0;
        std::vector<Col> cols;
        for (int j = 0; j < n; ++j) {
            if (mixed && j == n - 1) {
                const double lo = pick(-4, 0) / 2.0;
                cols.push_back(cont(lo, lo + pick(1, 6) / 2.0));
            } else if (pick(0, 1) == 0) {
                cols.push_back(bin());
            } else {
                const int lo = pick(-2, 1);
                cols.push_back(gen(lo, lo + pick(2, 3)));
            }
        }
        CMIP mip;
        buildColumns(cols, mip);
        const BoxCheck box(cols);
        for (int t = 0; t < CUTS_PER_BOX; ++t) {
            Cut c;
            c.le = pick(0, 3) != 0;
            double minAct = 0.0, maxAct = 0.0;
            for (int j = 0; j < n; ++j) {
                if (pick(0, 4) == 0 && !(mixed && j == n - 1)) continue;
                const double v = pick(1, 24) * (pick(0, 2) == 0 ? -1.0 : 1.0) / denominators[pick(0, 6)];
                c.a.push_back(v);
                c.idx.push_back(j);
                minAct += std::min(v * cols[j].lo, v * cols[j].up);
                maxAct += std::max(v * cols[j].lo, v * cols[j].up);
            }
            if (c.a.empty()) continue;
            c.rhs = std::floor(4.0 * (minAct - 1.0 + (maxAct - minAct + 2.0) * pick(0, 1000) / 1000.0)) / 4.0;
            SCOPED_TRACE("box " + std::to_string(b) + ": " + text(c));

            // The separators' order: simplify, then reduce and classify.
            const Outcome simplified = apply(mip, Op::SIMPLIFY, c);
            ASSERT_TRUE(box.implies(c, simplified.cut));
            if (simplified.bits & CMIP::CTR_INT_DATA) {
                for (double v : simplified.cut.a) EXPECT_TRUE(integral(v)) << text(simplified.cut);
                EXPECT_TRUE(integral(simplified.cut.rhs)) << text(simplified.cut);
            }
            const Outcome reduced = apply(mip, Op::CLASSIFY, simplified.cut);
            ASSERT_TRUE(box.implies(simplified.cut, reduced.cut));
            const Outcome alone = apply(mip, Op::CLASSIFY, c);
            ASSERT_TRUE(box.implies(c, alone.cut));
            for (const Outcome* o : {&reduced, &alone}) {
                if (!(o->bits & CMIP::CTR_INT_DATA)) continue;
                for (double v : o->cut.a) EXPECT_TRUE(integral(v)) << text(o->cut);
                EXPECT_TRUE(integral(o->cut.rhs)) << text(o->cut);
            }

            // makeCutCoeffIntegral takes the <= form.
            Cut le = c;
            if (!le.le) {
                for (double& v : le.a) v = -v;
                le.rhs = -le.rhs;
                le.le = true;
            }
            const Outcome scaled = apply(mip, Op::INTEGRAL, le, 100);
            ASSERT_TRUE(box.implies(le, scaled.cut));
            if (scaled.scaled) {
                for (double v : scaled.cut.a) EXPECT_TRUE(integral(v)) << text(scaled.cut);
            } else {
                expectCut(le, scaled.cut);
            }
        }
    }
}

} // namespace
