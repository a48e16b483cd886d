// Classification of rows, columns and the objective; integral rows, binaries and SOS2 detection;
// closing, preparation and the constraint-kind lists; the counters of a removed column.
//
// Problems are built open (not closed) so that classification runs on the coefficients as given;
// the postsolve stack that preprocessing would own is made by hand where a transformation needs it.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "cmip.h"
#include "mipBuild.h"
#include "prepStack.h"

namespace {

using testmip::Col;
using testmip::Problem;
using testmip::Row;
// The column lists below are built as whole vectors and moved in: GCC 12 reports a null copy
// target (-Wnonnull) for a braced list assigned to an empty vector in optimised builds.
using Columns = std::vector<Col>;

constexpr unsigned int BIN = CMIP::VAR_BINARY;
constexpr unsigned int INT = CLP::VAR_INTEGER;
constexpr unsigned int CONT = 0;
constexpr double INF = CLP::INF;

// Every classification bit of a row word.
constexpr unsigned int ROW_CLASS_BITS =
    CMIP::CTR_ALL_INT | CMIP::CTR_INT_DATA | CMIP::CTR_BIN_PAIR | CMIP::CTR_DOMINANT_BIN | CMIP::CTR_KNAPSACK |
    CMIP::CTR_MIXED_KNAPSACK | CMIP::CTR_PACKING | CMIP::CTR_UNIT_COEFF | CMIP::CTR_NO_COMPL | CMIP::CTR_FLOW |
    CMIP::CTR_VB_COLUMNS | CMIP::CTR_VAR_BOUND | CMIP::CTR_PARITY | CMIP::CTR_MIXED_BIN | CMIP::CTR_MIXED_INT |
    CMIP::CTR_DIFF_COEFF | CMIP::CTR_GUB_COVERED;
// Column bits that row classification sets.
constexpr unsigned int COL_ROW_BITS = CMIP::VAR_PAIR_LO | CMIP::VAR_PAIR_UP | CMIP::VAR_IN_PURE_PACKING |
                                      CMIP::VAR_IN_PACKING | CMIP::VAR_IMPLINT_CAND;
constexpr unsigned int SUB_BITS = CMIP::VAR_BINARY | CMIP::VAR_INT_4BIT | CMIP::VAR_INT_8BIT;

Row row(double lhs, double rhs, std::vector<int> col, std::vector<double> val) { return Row{lhs, rhs, col, val}; }

// Coefficient of column j in row i (0 when absent).
double coef(const CMIP& mip, int i, int j) {
    for (int e = mip.m_piRowFirst[i]; e >= 0; e = mip.m_piRowNext[e])
        if (mip.m_piEntryCol[e] == j) return mip.m_pdEntryVal[e];
    return 0.0;
}

// Whether x satisfies every row and bound of the problem as built (user units).
bool feasible(const Problem& p, const std::vector<double>& x) {
    constexpr double tol = 1e-9;
    for (size_t j = 0; j < p.cols.size(); ++j)
        if (x[j] < p.cols[j].lo - tol || x[j] > p.cols[j].up + tol) return false;
    for (const Row& r : p.rows) {
        double a = 0;
        for (size_t k = 0; k < r.col.size(); ++k) a += r.val[k] * x[r.col[k]];
        if (a < r.lhs - tol || a > r.rhs + tol) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// One row, classified by classify(false)
// ---------------------------------------------------------------------------------------

struct RowCase {
    const char* name;
    std::vector<Col> cols;
    Row r;
    unsigned int bits;               // expected classification bits of the row
    std::vector<double> coefs;       // expected coefficients afterwards, in column order
    double lhs, rhs;                 // expected sides afterwards
    std::vector<unsigned int> colBits; // expected COL_ROW_BITS of each column
};

Col bin(double cost = 0) { return {BIN, cost, 0, 1}; }
Col gen(double up, double cost = 0) { return {INT, cost, 0, up}; }
Col cont(double up, double cost = 0) { return {CONT, cost, 0, up}; }

constexpr unsigned int AI = CMIP::CTR_ALL_INT, ID = CMIP::CTR_INT_DATA;
constexpr unsigned int PK = CMIP::CTR_PACKING, UC = CMIP::CTR_UNIT_COEFF, NC = CMIP::CTR_NO_COMPL;
constexpr unsigned int IP = CMIP::VAR_IN_PACKING, PP = CMIP::VAR_IN_PURE_PACKING;
constexpr unsigned int CAND = CMIP::VAR_IMPLINT_CAND, PUP = CMIP::VAR_PAIR_UP;

const std::vector<RowCase>& rowCases() {
    static const std::vector<RowCase> cases = {
        {"pure packing", {bin(), bin(), bin()}, row(-INF, 1, {0, 1, 2}, {1, 1, 1}),
         AI | ID | UC | NC | PK, {1, 1, 1}, -INF, 1, {IP | PP, IP | PP, IP | PP}},
        {"halved packing", {bin(), bin()}, row(-INF, 3, {0, 1}, {2, 2}),
         AI | ID | UC | NC | PK, {1, 1}, -INF, 1, {IP | PP, IP | PP}},
        {"complemented packing", {bin(), bin()}, row(-INF, 0, {0, 1}, {1, -1}),
         AI | ID | UC | PK, {1, -1}, -INF, 0, {IP, IP}},
        {"cover negated", {bin(), bin(), bin()}, row(2, INF, {0, 1, 2}, {1, 1, 1}),
         AI | ID | UC | PK, {-1, -1, -1}, -INF, -2, {IP, IP, IP}},
        {"unit equation", {bin(), bin()}, row(1, 1, {0, 1}, {1, 1}),
         AI | ID | UC | NC | PK, {-1, -1}, -1, -1, {IP | PP, IP | PP}},
        {"unit equation of two ones", {bin(), bin(), bin()}, row(2, 2, {0, 1, 2}, {1, 1, 1}),
         AI | ID | UC | PK, {-1, -1, -1}, -2, -2, {IP, IP, IP}},
        {"knapsack", {bin(), bin()}, row(-INF, 6, {0, 1}, {3, 5}),
         AI | ID | CMIP::CTR_KNAPSACK | CMIP::CTR_DIFF_COEFF, {3, 5}, -INF, 6, {0, 0}},
        {"dominant knapsack", {bin(), bin(), bin()}, row(-INF, 3, {0, 1, 2}, {5, 1, 1}),
         AI | ID | CMIP::CTR_KNAPSACK | CMIP::CTR_DOMINANT_BIN | CMIP::CTR_DIFF_COEFF | CMIP::CTR_PARITY,
         {5, 1, 1}, -INF, 3, {0, 0, 0}},
        {"fractional knapsack scaled", {bin(), bin(), bin()}, row(-INF, 2.2, {0, 1, 2}, {0.5, 1.5, 1}),
         AI | ID | CMIP::CTR_KNAPSACK | CMIP::CTR_DIFF_COEFF, {1, 3, 2}, -INF, 4, {0, 0, 0}},
        {"common divisor", {gen(10), gen(10)}, row(-INF, 7, {0, 1}, {3, 6}),
         AI | ID | CMIP::CTR_DIFF_COEFF, {1, 2}, -INF, 2, {0, 0}},
        {"binary pair negated", {cont(10.5), bin()}, row(0, INF, {0, 1}, {-1, 10}),
         ID | CMIP::CTR_BIN_PAIR | CMIP::CTR_VAR_BOUND | CMIP::CTR_MIXED_BIN, {1, -10}, -INF, 0, {PUP | CAND, PUP}},
        {"mixed knapsack", {bin(), bin(), cont(10.5)}, row(-INF, 7, {0, 1, 2}, {3, 5, 1}),
         ID | CMIP::CTR_MIXED_BIN | CMIP::CTR_MIXED_KNAPSACK | CMIP::CTR_VAR_BOUND | CMIP::CTR_DIFF_COEFF,
         {3, 5, 1}, -INF, 7, {0, 0, CAND}},
        {"two general integers", {gen(2), gen(100)}, row(-INF, 0, {0, 1}, {-50, 1}),
         AI | ID | CMIP::CTR_DIFF_COEFF | CMIP::CTR_VAR_BOUND, {-50, 1}, -INF, 0, {0, CAND}},
        {"general integer and continuous", {gen(10), cont(5.5)}, row(-INF, 0, {0, 1}, {-1, 1}),
         ID | CMIP::CTR_MIXED_INT | CMIP::CTR_VAR_BOUND, {-1, 1}, -INF, 0, {0, CAND}},
        {"binaries bound a wide integer", {bin(), bin(), gen(20)}, row(-INF, 0, {0, 1, 2}, {-10, -10, 1}),
         AI | ID | CMIP::CTR_MIXED_BIN | CMIP::CTR_VAR_BOUND | CMIP::CTR_DIFF_COEFF, {-10, -10, 1}, -INF, 0,
         {0, 0, CAND}},
        {"parity equation", {bin(), bin(), bin(), gen(5)}, row(1, 1, {0, 1, 2, 3}, {1, 1, 1, 2}),
         AI | ID | CMIP::CTR_PARITY | CMIP::CTR_MIXED_BIN | CMIP::CTR_VAR_BOUND | CMIP::CTR_DIFF_COEFF,
         {1, 1, 1, 2}, 1, 1, {0, 0, 0, CAND}},
        {"continuous row not rescaled", {gen(10), cont(5.5)}, row(-INF, 1.3, {0, 1}, {0.5, 0.25}),
         CMIP::CTR_MIXED_INT | CMIP::CTR_VAR_BOUND, {0.5, 0.25}, -INF, 1.3, {0, CAND}},
    };
    return cases;
}

} // namespace

TEST(MipClassify, RowKindTable) {
    for (const RowCase& c : rowCases()) {
        SCOPED_TRACE(c.name);
        Problem p;
        p.cols = c.cols;
        p.rows.push_back(c.r);
        CMIP mip;
        testmip::build(p, mip);
        mip.classify(false);
        EXPECT_EQ(mip.m_puCtrType[0] & ROW_CLASS_BITS, c.bits);
        for (size_t j = 0; j < c.cols.size(); ++j) {
            EXPECT_DOUBLE_EQ(coef(mip, 0, static_cast<int>(j)), c.coefs[j]) << "column " << j;
            EXPECT_EQ(mip.m_puVarType[j] & COL_ROW_BITS, c.colBits[j]) << "column " << j;
        }
        EXPECT_DOUBLE_EQ(mip.m_pdCtrSide[0], c.lhs);
        EXPECT_DOUBLE_EQ(mip.m_pdCtrSide[1], c.rhs);
    }
}

TEST(MipClassify, CountersOfPairsAndParityEquations) {
    Problem p;
    p.cols = Columns{cont(10.5), bin(), bin(), bin(), bin(), gen(5)};
    p.rows.push_back(row(0, INF, {0, 1}, {-1, 10}));               // pair, right side after negation
    p.rows.push_back(row(1, 1, {2, 3, 4, 5}, {1, 1, 1, 2}));       // parity equation
    CMIP mip;
    testmip::build(p, mip);
    mip.classify(false);
    EXPECT_EQ(mip.m_iPairUpNum, 1);
    EXPECT_EQ(mip.m_iPairLoNum, 0);
    EXPECT_EQ(mip.m_iParityEqNum, 1);
    // A second pass counts again from zero.
    mip.classify(false);
    EXPECT_EQ(mip.m_iPairUpNum, 1);
    EXPECT_EQ(mip.m_iParityEqNum, 1);
}

TEST(MipClassify, RowWithFreeColumnKeepsItsWord) {
    Problem p;
    p.cols = Columns{bin(), {CONT, 0, -CLP::VAR_INF, CLP::VAR_INF}};
    p.rows.push_back(row(-INF, 1, {0, 1}, {2, 0.5}));
    CMIP mip;
    testmip::build(p, mip);
    const unsigned int word = mip.m_puCtrType[0] | CMIP::CTR_KNAPSACK | CMIP::CTR_PARITY;
    mip.m_puCtrType[0] = word;
    mip.classify(false);
    EXPECT_EQ(mip.m_puCtrType[0], word);
    EXPECT_DOUBLE_EQ(coef(mip, 0, 0), 2.0);
}

TEST(MipClassify, ParityTest) {
    struct Case {
        std::vector<Col> cols;
        std::vector<double> a;
        bool parity;
    };
    const std::vector<Case> cases = {
        {{bin(), bin(), bin(), gen(5)}, {1, 1, 1, 2}, true}, // an even entry besides the odd binaries
        {{bin(), bin(), bin()}, {1, 1, 1}, false},           // every entry an odd unit binary
        {{bin(), bin(), bin()}, {1, 3, 1}, true},            // a big odd binary
        {{bin(), gen(5), gen(5)}, {1, 1, 1}, true},          // odd non-binaries
        {{gen(5), gen(5), gen(5)}, {1, 1, 1}, false},        // no odd binary
        {{bin(), bin()}, {1, 3}, false},                     // fewer than three odd entries
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        Problem p;
        p.cols = cases[k].cols;
        std::vector<int> idx;
        for (size_t j = 0; j < p.cols.size(); ++j) idx.push_back(static_cast<int>(j));
        p.rows.push_back(row(-INF, 3, idx, cases[k].a));
        CMIP mip;
        testmip::build(p, mip);
        EXPECT_EQ(mip.isParityCtr(0), cases[k].parity);
    }
}

// ---------------------------------------------------------------------------------------
// Implied integers
// ---------------------------------------------------------------------------------------

TEST(MipClassify, EquationMakesItsContinuousColumnIntegerOnlyWhenItsCoefficientDivides) {
    {
        // 2x + 3y + z = 7: z = 7 - 2x - 3y is integral for integral x, y.
        Problem p;
        p.cols = Columns{gen(5), gen(5), cont(10.5)};
        p.rows.push_back(row(7, 7, {0, 1, 2}, {2, 3, 1}));
        CMIP mip;
        testmip::build(p, mip);
        const int ints = mip.m_iIntVarNum;
        mip.classify(false);
        EXPECT_TRUE(mip.m_puVarType[2] & CLP::VAR_INTEGER);
        EXPECT_EQ(mip.getVarPriority(2), CMIP::MIN_PRIORITY);
        EXPECT_EQ(mip.m_iIntVarNum, ints + 1);
        EXPECT_DOUBLE_EQ(mip.m_pdVarBd[5], 10.0);
        EXPECT_TRUE(mip.m_puVarType[2] & CMIP::VAR_INT_4BIT);
        EXPECT_TRUE(mip.m_puCtrType[0] & CMIP::CTR_ALL_INT);
    }
    {
        // max z, x + 2z = 1, x integer in 0..5, z in [0, 10]: z = 0.5 at x = 0 is optimal, so z
        // is not integral.
        Problem p;
        p.cols = Columns{gen(5), cont(10, 1)};
        p.rows.push_back(row(1, 1, {0, 1}, {1, 2}));
        ASSERT_TRUE(feasible(p, {0, 0.5}));
        CMIP mip;
        testmip::build(p, mip);
        const int ints = mip.m_iIntVarNum;
        mip.classify(true);
        EXPECT_FALSE(mip.m_puVarType[1] & CLP::VAR_INTEGER);
        EXPECT_EQ(mip.m_iIntVarNum, ints);
        EXPECT_FALSE(mip.m_puCtrType[0] & CMIP::CTR_ALL_INT);
    }
}

TEST(MipClassify, VariableBoundRowMakesImpliedIntegerOnlyWhenValid) {
    struct Case {
        const char* name;
        double ay, ax; // ay*y + ax*x <= 0, x binary, y in [0, 10], max y
        bool implied;
    };
    const std::vector<Case> cases = {
        {"unit coefficient", 1, -3, true},   // y <= 3x
        {"divisible", 2, -4, true},          // y <= 2x
        {"not divisible", 2, -3, false},     // y <= 1.5x: y = 1.5 at x = 1 is optimal
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Problem p;
        p.cols = Columns{bin(), cont(10, 1)};
        p.rows.push_back(row(-INF, 0, {0, 1}, {c.ax, c.ay}));
        CMIP mip;
        testmip::build(p, mip);
        mip.classify(false);
        EXPECT_TRUE(mip.m_puCtrType[0] & CMIP::CTR_VAR_BOUND);
        EXPECT_EQ((mip.m_puVarType[1] & CLP::VAR_INTEGER) != 0, c.implied);
        if (c.implied) {
            EXPECT_EQ(mip.getVarPriority(1), CMIP::MIN_PRIORITY);
            EXPECT_TRUE(mip.m_puCtrType[0] & CMIP::CTR_ALL_INT); // the row was classified again
        }
        // y has no down-lock in either case.
        EXPECT_TRUE(mip.m_puVarType[1] & CMIP::VAR_NO_DOWN_LOCK);
    }
    // The optimum of the counter-example by enumeration of x: y = 1.5.
    double best = -1;
    for (int x = 0; x <= 1; ++x) best = std::max(best, std::min(10.0, 1.5 * x));
    EXPECT_DOUBLE_EQ(best, 1.5);
}

// A column of a norm cone or of an SOS row has a lock that its rows do not show: the cone stops a
// member from moving away from 0 (and its bound column from falling), the set stops a member from
// leaving 0. Such a column is no implied integer, and an integer one gets no lock bits, however
// one-sided its rows lock it. Here y in [0, 10], max y - x, with x + y <= 12 locking y upwards
// only (a variable-bound row with integer x in [0, 4]): alone, y becomes an implied integer.
TEST(MipClassify, ConesAndSetsLockTheirColumnsBeyondTheRows) {
    struct Case {
        const char* name;
        unsigned int yType;
        std::vector<testmip::Cone> cones;
        bool sos;        // y and x in an SOS1 row without sides
        bool implied;    // y becomes an implied integer (continuous y)
        unsigned int locks; // lock bits of y (integer y)
    };
    const unsigned int noUp = CMIP::VAR_NO_UP_LOCK, noDown = CMIP::VAR_NO_DOWN_LOCK;
    const std::vector<Case> cases = {
        {"rows alone", CONT, {}, false, true, 0},
        {"rows alone, integer", INT, {}, false, false, noDown},
        {"member of a cone", CONT, {{2, {1}, 0.5}}, false, false, 0},
        {"bound column of a cone", CONT, {{1, {2}, 0.5}}, false, false, 0},
        {"integer member of a cone", INT, {{2, {1}, 0.5}}, false, false, 0},
        {"member of a set without sides", CONT, {}, true, false, 0},
        {"integer member of a set without sides", INT, {}, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Problem p;
        p.cols = Columns{gen(4, -1), {c.yType, 1, 0, 10}, gen(3)};
        p.rows.push_back(row(-INF, 12, {0, 1}, {1, 1}));
        if (c.sos) {
            p.rows.push_back(row(-INF, INF, {0, 1}, {1, 2}));
            p.rows.back().sos = CMIP::CTR_SOS1;
        }
        p.cones = c.cones;
        CMIP mip;
        mip.beSilent(true);
        testmip::build(p, mip);
        mip.selectSOSvars();
        mip.classify(false);
        if (c.yType == CONT) {
            EXPECT_EQ((mip.m_puVarType[1] & CLP::VAR_INTEGER) != 0, c.implied);
        } else {
            EXPECT_EQ(mip.m_puVarType[1] & (noUp | noDown), c.locks);
        }
        EXPECT_EQ(mip.m_iSOS1Num, c.sos ? 1 : 0);
    }
}

TEST(MipClassify, LockBitsOfIntegerColumns) {
    Problem p;
    p.cols = Columns{gen(5), gen(5), gen(5), gen(5)};
    p.rows.push_back(row(-INF, 4, {0, 1}, {1, -1})); // x0 up-lock, x1 down-lock
    p.rows.push_back(row(2, 2, {2}, {1}));            // x2 in an equation
    CMIP mip;
    testmip::build(p, mip);
    mip.classify(false);
    const unsigned int locks = CMIP::VAR_NO_UP_LOCK | CMIP::VAR_NO_DOWN_LOCK;
    EXPECT_EQ(mip.m_puVarType[0] & locks, CMIP::VAR_NO_DOWN_LOCK);
    EXPECT_EQ(mip.m_puVarType[1] & locks, CMIP::VAR_NO_UP_LOCK);
    EXPECT_EQ(mip.m_puVarType[2] & locks, 0u);
    EXPECT_EQ(mip.m_puVarType[3] & locks, locks); // empty column
}

// ---------------------------------------------------------------------------------------
// Integer sub-bits follow the bounds
// ---------------------------------------------------------------------------------------

TEST(MipClassify, SubBitsMatchTheCurrentBounds) {
    Problem p;
    p.cols = Columns{gen(10), bin(), gen(100)};
    CMIP mip;
    testmip::build(p, mip);
    EXPECT_EQ(mip.m_puVarType[0] & SUB_BITS, CMIP::VAR_INT_4BIT);
    const int bins = mip.m_iBinVarNum;
    // Bounds moved past the bits by the LP setters, which know nothing of them.
    mip.CLP::setVarUpBound(0, 100);
    mip.CLP::setVarUpBound(1, 5);
    mip.CLP::setVarUpBound(2, 1);
    mip.classify(false);
    EXPECT_EQ(mip.m_puVarType[0] & SUB_BITS, CMIP::VAR_INT_8BIT);
    EXPECT_EQ(mip.m_puVarType[1] & SUB_BITS, CMIP::VAR_INT_4BIT);
    EXPECT_EQ(mip.m_puVarType[2] & SUB_BITS, CMIP::VAR_BINARY | CMIP::VAR_INT_4BIT);
    EXPECT_EQ(mip.m_iBinVarNum, bins); // one binary lost, one gained
}

// ---------------------------------------------------------------------------------------
// Integral rows, binaries by shifting, scaled equations (with their postsolve records)
// ---------------------------------------------------------------------------------------

Row sosRow(Row r) {
    r.sos = CMIP::CTR_SOS1;
    return r;
}

TEST(MipClassify, MakeCtrCoeffIntegral) {
    struct Case {
        std::vector<Col> cols;
        Row r;
        int maxMult;
        std::vector<double> coefs;
        double rhs;
        bool allInt;
    };
    const std::vector<Case> cases = {
        {{gen(9), gen(9)}, row(-INF, 7, {0, 1}, {3, 6}), 1000, {1, 2}, 2, true},
        {{gen(9), gen(9)}, row(-INF, 1, {0, 1}, {0.01, 0.02}), 1000, {1, 2}, 100, true},
        {{gen(9), gen(9)}, row(-INF, 1, {0, 1}, {0.01, 0.02}), 10, {0.01, 0.02}, 1, true}, // no multiplier
        {{gen(9), cont(9)}, row(-INF, 1.5, {0, 1}, {0.5, 0.5}), 1000, {0.5, 0.5}, 1.5, false},
        // an SOS row keeps its weights and sides as given
        {{gen(9), gen(9)}, sosRow(row(-INF, 1.5, {0, 1}, {0.5, 1.5})), 1000, {0.5, 1.5}, 1.5, false},
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        Problem p;
        p.cols = cases[k].cols;
        p.rows.push_back(cases[k].r);
        CMIP mip;
        testmip::build(p, mip);
        mip.makeCtrCoeffIntegral(0, cases[k].maxMult);
        EXPECT_DOUBLE_EQ(coef(mip, 0, 0), cases[k].coefs[0]);
        EXPECT_DOUBLE_EQ(coef(mip, 0, 1), cases[k].coefs[1]);
        EXPECT_DOUBLE_EQ(mip.m_pdCtrSide[1], cases[k].rhs);
        EXPECT_EQ((mip.m_puCtrType[0] & CMIP::CTR_ALL_INT) != 0, cases[k].allInt);
    }
}

TEST(MipClassify, RangeOneIntegerBecomesShiftedBinary) {
    Problem p;
    p.maximize = true;
    p.cols = Columns{gen(4, 5.0), bin()};
    p.cols[0].lo = 3;
    p.rows.push_back(row(4, 9, {0, 1}, {2, 1}));
    CMIP mip;
    testmip::build(p, mip);
    mip.m_pPrepStack = new CPrepStack(2, 256);
    mip.selectBinaries();
    EXPECT_TRUE(mip.m_puVarType[0] & CMIP::VAR_BINARY);
    EXPECT_DOUBLE_EQ(mip.m_pdVarBd[0], 0.0);
    EXPECT_DOUBLE_EQ(mip.m_pdVarBd[1], 1.0);
    EXPECT_EQ(mip.m_iIntVarNum, 2);
    EXPECT_EQ(mip.m_iBinVarNum, 2);
    EXPECT_DOUBLE_EQ(mip.m_dObjConst, 15.0);
    EXPECT_DOUBLE_EQ(mip.m_pdCtrSide[0], -2.0);
    EXPECT_DOUBLE_EQ(mip.m_pdCtrSide[1], 3.0);
    // x'_0 = 1 is x_0 = 4.
    double x[2] = {1.0, 0.0};
    int hd[2] = {100, 101};
    EXPECT_EQ(mip.m_pPrepStack->extendSolution(2, hd, x), 2);
    EXPECT_DOUBLE_EQ(x[0], 4.0);

    // A member of an SOS keeps its bounds: on [3, 4] it is never zero, shifted it could be.
    CMIP sos;
    testmip::build(p, sos);
    sos.m_pPrepStack = new CPrepStack(2, 256);
    sos.m_puCtrType[0] |= CMIP::CTR_SOS1;
    sos.selectSOSvars();
    sos.selectBinaries();
    EXPECT_FALSE(sos.m_puVarType[0] & CMIP::VAR_BINARY);
    EXPECT_DOUBLE_EQ(sos.m_pdVarBd[0], 3.0);
    EXPECT_EQ(sos.m_pPrepStack->m_iRecNum, 0);
    EXPECT_EQ(sos.m_iBinVarNum, 1);
}

TEST(MipClassify, IntegralEquationIsScaledBySubstitution) {
    // 2x + 4y + z = 6 becomes x + 2y + z' = 3 with z = 2z'.
    Problem p;
    p.cols = Columns{gen(9), gen(9), gen(9, 3.0)};
    p.rows.push_back(row(6, 6, {0, 1, 2}, {2, 4, 1}));
    CMIP mip;
    testmip::build(p, mip);
    mip.m_pPrepStack = new CPrepStack(3, 256);
    mip.makeCtrCoeffIntegral(0, 1000);
    mip.scaleIntegerCtr(0);
    EXPECT_DOUBLE_EQ(coef(mip, 0, 0), 1.0);
    EXPECT_DOUBLE_EQ(coef(mip, 0, 1), 2.0);
    EXPECT_DOUBLE_EQ(coef(mip, 0, 2), 1.0);
    EXPECT_DOUBLE_EQ(mip.m_pdCtrSide[0], 3.0);
    EXPECT_DOUBLE_EQ(mip.m_pdCtrSide[1], 3.0);
    EXPECT_DOUBLE_EQ(mip.m_pdVarBd[5], 4.0); // floor(9 / 2)
    EXPECT_DOUBLE_EQ(mip.m_pdCost[2], 6.0);
    double x[3] = {0.0, 1.0, 1.0}; // x + 2y + z' = 3
    int hd[3] = {100, 101, 102};
    mip.m_pPrepStack->extendSolution(3, hd, x);
    EXPECT_DOUBLE_EQ(x[2], 2.0);
    EXPECT_DOUBLE_EQ(2 * x[0] + 4 * x[1] + x[2], 6.0);

    // A unit coefficient that is not alone, or a side without the divisor, leaves the row.
    Problem q;
    q.cols = Columns{gen(9), gen(9), gen(9)};
    q.rows.push_back(row(5, 5, {0, 1, 2}, {2, 4, 1}));
    CMIP other;
    testmip::build(q, other);
    other.m_pPrepStack = new CPrepStack(3, 256);
    other.makeCtrCoeffIntegral(0, 1000);
    other.scaleIntegerCtr(0);
    EXPECT_DOUBLE_EQ(coef(other, 0, 1), 4.0);
    EXPECT_EQ(other.m_pPrepStack->m_iRecNum, 0);

    // The same equation leaves z as it is when z is a member of an SOS row, or when the equation
    // is an SOS row itself: such rows keep the weights the caller gave them.
    for (const bool equationIsSet : {false, true}) {
        SCOPED_TRACE(equationIsSet ? "the equation is an SOS row" : "z is an SOS member");
        Problem s = p;
        if (equationIsSet) s.rows[0].sos = CMIP::CTR_SOS1;
        else s.rows.push_back(sosRow(row(-INF, INF, {0, 2}, {1, 2})));
        CMIP kept;
        testmip::build(s, kept);
        kept.m_pPrepStack = new CPrepStack(3, 256);
        kept.selectSOSvars();
        kept.makeCtrCoeffIntegral(0, 1000);
        kept.scaleIntegerCtr(0);
        EXPECT_DOUBLE_EQ(coef(kept, 0, 2), 1.0);
        EXPECT_DOUBLE_EQ(kept.m_pdVarBd[5], 9.0);
        EXPECT_EQ(kept.m_pPrepStack->m_iRecNum, 0);
    }
}

// ---------------------------------------------------------------------------------------
// SOS2 over a convex-combination formulation
// ---------------------------------------------------------------------------------------

namespace {

// lambda_0..lambda_{L-1} (columns 0..L-1, continuous in [0, 1]), y_0..y_{Y-1} (binaries after
// them), sum lambda = 1, sum y <= 1, and the given bound rows lambda_k - sum y <= 0.
Problem sosProblem(int nl, int ny, const std::vector<std::vector<int>>& bounds, double lambdaLo = 0) {
    Problem p;
    for (int k = 0; k < nl; ++k) p.cols.push_back({CONT, 0, lambdaLo, 1});
    for (int k = 0; k < ny; ++k) p.cols.push_back(bin());
    Row sum{1, 1, {}, {}};
    for (int k = 0; k < nl; ++k) {
        sum.col.push_back(k);
        sum.val.push_back(1);
    }
    p.rows.push_back(sum);
    Row pack{-INF, 1, {}, {}};
    for (int k = 0; k < ny; ++k) {
        pack.col.push_back(nl + k);
        pack.val.push_back(1);
    }
    p.rows.push_back(pack);
    for (int k = 0; k < nl; ++k) {
        if (bounds[k].empty()) continue;
        Row b{-INF, 0, {k}, {1}};
        for (int y : bounds[k]) {
            b.col.push_back(nl + y);
            b.val.push_back(-1);
        }
        p.rows.push_back(b);
    }
    return p;
}

int seek(const Problem& p, CMIP& mip) {
    testmip::build(p, mip);
    mip.classify(false);
    return mip.seekSOS2();
}

} // namespace

TEST(MipClassify, SeekSOS2AcceptsTheConvexCombination) {
    const Problem p = sosProblem(4, 3, {{0}, {0, 1}, {1, 2}, {2}});
    CMIP mip;
    EXPECT_EQ(seek(p, mip), 1);
    EXPECT_TRUE(mip.m_puCtrType[0] & CMIP::CTR_SOS2);
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(mip.m_puVarType[k] & CMIP::VAR_SOS) << k;
    EXPECT_FALSE(mip.m_puVarType[4] & CMIP::VAR_SOS);
    mip.classify(false);
    EXPECT_EQ(mip.m_iSOS2Num, 1);
}

TEST(MipClassify, SeekSOS2RefusesFormulationsThatAllowOtherPoints) {
    struct Case {
        const char* name;
        Problem p;
        std::vector<double> point; // feasible, but more than two or non-neighbouring lambdas > 0
    };
    const std::vector<Case> cases = {
        // lambda_3's bound row has four entries and is not examined: lambda_0 = lambda_3 = 0.5.
        {"a lambda without an examined bound row", sosProblem(4, 3, {{0}, {0, 1}, {1, 2}, {0, 1, 2}}),
         {0.5, 0, 0, 0.5, 1, 0, 0}},
        // Two middle lambdas bounded by y_1 alone: y_1 = 1 lets four lambdas be positive.
        {"one binary opens four lambdas", sosProblem(4, 3, {{0, 1}, {1}, {1}, {1, 2}}),
         {0.25, 0.25, 0.25, 0.25, 0, 1, 0}},
        // Three lambdas, one three-entry bound row: too few for three lambdas.
        {"too few three-entry rows", sosProblem(3, 2, {{0}, {0, 1}, {1}}), {}},
        // Negative lambdas: a zero bound does not make them zero.
        {"lambdas may be negative", sosProblem(4, 3, {{0}, {0, 1}, {1, 2}, {2}}, -1),
         {-0.5, 1, 1, -0.5, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.point.empty()) {
            EXPECT_TRUE(feasible(c.p, c.point));
        }
        CMIP mip;
        EXPECT_EQ(seek(c.p, mip), 0);
        EXPECT_FALSE(mip.m_puCtrType[0] & CMIP::CTR_SOS2);
        EXPECT_FALSE(mip.m_puVarType[0] & CMIP::VAR_SOS);
    }
}

TEST(MipClassify, SelectSOSvarsMarksMembersOfCallerSets) {
    Problem p;
    p.cols = Columns{cont(1), cont(1), cont(1)};
    p.rows.push_back(row(-INF, 1, {0, 1}, {1, 2}));
    CMIP mip;
    testmip::build(p, mip);
    mip.m_puCtrType[0] |= CMIP::CTR_SOS1;
    mip.selectSOSvars();
    EXPECT_TRUE(mip.m_puVarType[0] & CMIP::VAR_SOS);
    EXPECT_TRUE(mip.m_puVarType[1] & CMIP::VAR_SOS);
    EXPECT_FALSE(mip.m_puVarType[2] & CMIP::VAR_SOS);
    mip.classify(false);
    EXPECT_EQ(mip.m_iSOS1Num, 1);
    EXPECT_EQ(mip.m_puCtrType[0] & ROW_CLASS_BITS, 0u); // an SOS row is not classified
}

// ---------------------------------------------------------------------------------------
// classify(true): mixed rows, flows, covered rows, the objective
// ---------------------------------------------------------------------------------------

TEST(MipClassify, FlowRowAndVariableBoundColumns) {
    // z is listed first, so that the flow columns y come first in the row's storage order.
    Problem p;
    p.cols = Columns{cont(100), cont(5), cont(5), cont(5), bin(), bin(), bin()};
    p.rows.push_back(row(0, 0, {0, 1, 2, 3}, {-1, 1, 1, 1}));      // y1 + y2 + y3 = z
    for (int k = 0; k < 3; ++k) p.rows.push_back(row(-INF, 0, {1 + k, 4 + k}, {1, -5})); // y <= 5x
    p.rows.push_back(row(-INF, 4, {0, 1}, {1, 1}));                 // z + y1 <= 4
    CMIP mip;
    testmip::build(p, mip);
    mip.classify(true);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(mip.m_puCtrType[k] & CMIP::CTR_BIN_PAIR, CMIP::CTR_BIN_PAIR);
    EXPECT_EQ(mip.m_puCtrType[0] & (CMIP::CTR_FLOW | CMIP::CTR_VB_COLUMNS | CMIP::CTR_MIXED_KNAPSACK),
              CMIP::CTR_FLOW | CMIP::CTR_VB_COLUMNS);
    EXPECT_EQ(mip.m_puCtrType[4] & (CMIP::CTR_FLOW | CMIP::CTR_VB_COLUMNS), CMIP::CTR_VB_COLUMNS);
    EXPECT_EQ(mip.classifyCtrPlus(0), CMIP::CTR_FLOW | CMIP::CTR_VB_COLUMNS);
    // A later classify(false) recomputes the row without them.
    mip.classify(false);
    EXPECT_EQ(mip.m_puCtrType[0] & (CMIP::CTR_FLOW | CMIP::CTR_VB_COLUMNS), 0u);
}

TEST(MipClassify, RowsCoveredByAPurePackingRow) {
    Problem p;
    p.cols = Columns{bin(), bin(), bin(), gen(9)};
    p.rows.push_back(row(-INF, 1, {0, 1, 2}, {1, 1, 1}));       // pure packing
    p.rows.push_back(row(-INF, 6, {0, 1, 3}, {2, 3, 4}));       // shares x0, x1
    p.rows.push_back(row(-INF, 6, {0, 3}, {2, 4}));             // shares x0 only
    CMIP mip;
    testmip::build(p, mip);
    mip.classify(true);
    EXPECT_FALSE(mip.m_puCtrType[0] & CMIP::CTR_GUB_COVERED);
    EXPECT_TRUE(mip.m_puCtrType[1] & CMIP::CTR_GUB_COVERED);
    EXPECT_FALSE(mip.m_puCtrType[2] & CMIP::CTR_GUB_COVERED);
    for (int i = 0; i < mip.m_iRowNum; ++i) EXPECT_EQ(mip.m_piAuxBuf[i], 0);
}

TEST(MipClassify, ObjectiveGridTable) {
    struct Case {
        const char* name;
        std::vector<Col> cols;
        double mult;     // expected m_dObjMult
        double minDelta; // m_dObjDelta at least this
        double maxDelta; // ... and at most this
        bool intObj;
        int branchVar;   // expected m_iObjBranchVar (-1: unchanged)
    };
    const double tol = 1e-6; // default row tolerance
    const std::vector<Case> cases = {
        {"integral step 2", {gen(9, 2), gen(9, 4)}, 2, 2 * (1 - 100 * tol), 2, true, -1},
        {"halves", {gen(9, 0.5), gen(9, 1.5)}, 1, 0.5 * (1 - 100 * tol), 0.5, false, 1 + CLP::SHIFT},
        {"tenths", {gen(9, 0.3), gen(9, 0.6), bin(0.9)}, 1, 0.3 * (1 - 100 * tol), 0.3, false, -1},
        {"a continuous cost", {gen(9, 2), cont(9, 4)}, 1, tol, tol, false, -1},
        {"single cost", {gen(9), gen(9, 6), gen(9)}, 6, 6 * (1 - 100 * tol), 6, true, 1 + CLP::SHIFT},
        {"one dominant cost", {gen(9, 0.01), gen(9, 5), gen(9, 0.01)}, 1, 0.01 * (1 - 100 * tol), 0.01, false,
         1 + CLP::SHIFT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Problem p;
        p.cols = c.cols;
        CMIP mip;
        testmip::build(p, mip);
        std::vector<double> before(mip.m_pdCost, mip.m_pdCost + mip.m_iColNum);
        mip.classify(true);
        EXPECT_DOUBLE_EQ(mip.m_dObjMult, c.mult);
        EXPECT_GE(mip.m_dObjDelta, c.minDelta - 1e-12);
        EXPECT_LE(mip.m_dObjDelta, c.maxDelta);
        EXPECT_EQ(mip.m_bIntObj, c.intObj);
        EXPECT_EQ(mip.m_iObjBranchVar, c.branchVar);
        for (int j = 0; j < mip.m_iColNum; ++j) EXPECT_DOUBLE_EQ(mip.m_pdCost[j] * mip.m_dObjMult, before[j]);
        // A second run finds the step 1 on the divided costs and changes nothing.
        const double delta = mip.m_dObjDelta;
        mip.classify(true);
        EXPECT_DOUBLE_EQ(mip.m_dObjMult, c.mult);
        EXPECT_DOUBLE_EQ(mip.m_dObjDelta, delta);
    }
}

TEST(MipClassify, DividedObjectiveReportsTheSameOptimum) {
    // max 4x + 6y + 10z subject to 2x + 3y + 4z <= 7, 0 <= x, y, z <= 3 (LP relaxation), solved
    // with and without the objective divided by its step 2.
    Problem p;
    p.cols = Columns{gen(3, 4), gen(3, 6), gen(3, 10)};
    p.rows.push_back(row(-INF, 7, {0, 1, 2}, {2, 3, 4}));
    double obj[2];
    for (int divided = 0; divided < 2; ++divided) {
        CMIP mip;
        mip.preprocOff();
        mip.beSilent(true);
        testmip::build(p, mip);
        if (divided) {
            mip.classify(true);
            EXPECT_DOUBLE_EQ(mip.m_dObjMult, 2.0);
        }
        mip.closeMatrix();
        ASSERT_TRUE(mip.m_uState & CLP::STATE_PREPARED);
        mip.CLP::optimize();
        obj[divided] = mip.CLP::getObjVal();
        // The minimal improvement is in internal units: one step of the divided objective.
        if (divided) {
            EXPECT_NEAR(std::ldexp(mip.m_dObjDelta, -mip.m_iObjScaleExp), 1.0, 1e-3);
        }
    }
    EXPECT_NEAR(obj[0], 17.5, 1e-9); // z = 1.75
    EXPECT_NEAR(obj[1], obj[0], 1e-9);
}

// ---------------------------------------------------------------------------------------
// Constraint-kind lists
// ---------------------------------------------------------------------------------------

namespace {

std::vector<int> walk(const CMIP& mip, int head) {
    std::vector<int> rows;
    for (int i = head; i >= 0 && rows.size() <= static_cast<size_t>(mip.m_iRowNum); i = mip.m_piCtrNext[i])
        rows.push_back(i);
    return rows;
}

} // namespace

TEST(MipClassify, ConstraintKindLists) {
    // Rows 0..7 get their kind words by hand; the lists follow the first matching kind.
    Problem p;
    p.cols = Columns{bin(), bin()};
    p.rowGen = true;
    for (int i = 0; i < 9; ++i) p.rows.push_back(row(-INF, 1, {0, 1}, {1, 1}));
    CMIP mip;
    mip.preprocOff();
    mip.beSilent(true);
    testmip::build(p, mip);
    const unsigned int kinds[9] = {
        CMIP::CTR_BIN_PAIR | CMIP::CTR_KNAPSACK, // pair list only
        CMIP::CTR_PACKING | CMIP::CTR_NO_COMPL,  // pure packing
        CMIP::CTR_PACKING,                       // packing
        CMIP::CTR_KNAPSACK,
        CMIP::CTR_PACKING | CMIP::CTR_NO_COMPL,
        CMIP::CTR_SOS2 | CMIP::CTR_PARITY,       // SOS2
        CMIP::CTR_FLOW | CMIP::CTR_MIXED_KNAPSACK,
        0,                                       // in no list
        CMIP::CTR_MIXED_KNAPSACK | CMIP::CTR_PARITY,
    };
    for (int i = 0; i < 9; ++i) mip.m_puCtrType[i] |= kinds[i];
    mip.closeMatrix();
    ASSERT_NE(mip.m_piCtrNext, nullptr);
    EXPECT_EQ(walk(mip, mip.m_iPairList), std::vector<int>({0}));
    EXPECT_EQ(walk(mip, mip.m_iPurePackingList), std::vector<int>({4, 1}));
    EXPECT_EQ(walk(mip, mip.m_iPackingList), std::vector<int>({2}));
    EXPECT_EQ(walk(mip, mip.m_iKnapsackList), std::vector<int>({3}));
    EXPECT_EQ(walk(mip, mip.m_iSOS2List), std::vector<int>({5}));
    EXPECT_EQ(walk(mip, mip.m_iFlowList), std::vector<int>({6}));
    EXPECT_EQ(walk(mip, mip.m_iParityList), std::vector<int>({8}));
    EXPECT_EQ(walk(mip, mip.m_iMixedKnapsackList), std::vector<int>());
    EXPECT_EQ(mip.m_iSOS1List, -1);
    EXPECT_EQ(mip.m_iPurePackingListBase, 4);
    EXPECT_EQ(mip.m_iKnapsackListBase, 3);

    // Without cut rows the base state comes back.
    mip.m_iPurePackingList = -1;
    mip.buildCtrLists(true);
    EXPECT_EQ(walk(mip, mip.m_iPurePackingList), std::vector<int>({4, 1}));

    // Two cut rows: they stand at the front of their lists, highest index first.
    const int c1 = mip.addCtr(-1, CMIP::CTR_PACKING | CMIP::CTR_NO_COMPL, -INF, 1);
    const int c2 = mip.addCtr(-2, CMIP::CTR_PACKING | CMIP::CTR_NO_COMPL, -INF, 1);
    mip.buildCtrLists(true);
    EXPECT_EQ(walk(mip, mip.m_iPurePackingList), std::vector<int>({c2, c1, 4, 1}));
    EXPECT_EQ(walk(mip, mip.m_iKnapsackList), std::vector<int>({3}));
    // Removing the cuts and restoring gives the base lists again.
    mip.m_iRowNum = mip.m_iBaseRowNum;
    mip.buildCtrLists(true);
    EXPECT_EQ(walk(mip, mip.m_iPurePackingList), std::vector<int>({4, 1}));
}

TEST(MipClassify, KindListsOfAClassifiedModel) {
    Problem p;
    p.cols = Columns{bin(), bin(), bin(), cont(10), gen(9)};
    p.rows.push_back(row(-INF, 1, {0, 1, 2}, {1, 1, 1}));  // pure packing
    p.rows.push_back(row(-INF, 0, {3, 0}, {1, -10}));      // pair
    p.rows.push_back(row(-INF, 6, {0, 1}, {3, 5}));        // knapsack
    p.rows.push_back(row(-INF, 0, {0, 1}, {1, -1}));       // packing
    p.rows.push_back(row(-INF, 9, {0, 1, 3}, {2, 5, 1}));  // mixed knapsack
    p.rows.push_back(row(1, 1, {0, 1, 2, 4}, {1, 1, 1, 2})); // parity
    CMIP mip;
    mip.preprocOff();
    mip.beSilent(true);
    testmip::build(p, mip);
    mip.classify(true);
    mip.closeMatrix();
    EXPECT_EQ(walk(mip, mip.m_iPurePackingList), std::vector<int>({0}));
    EXPECT_EQ(walk(mip, mip.m_iPairList), std::vector<int>({1}));
    EXPECT_EQ(walk(mip, mip.m_iKnapsackList), std::vector<int>({2}));
    EXPECT_EQ(walk(mip, mip.m_iPackingList), std::vector<int>({3}));
    EXPECT_EQ(walk(mip, mip.m_iMixedKnapsackList), std::vector<int>({4}));
    EXPECT_EQ(walk(mip, mip.m_iParityList), std::vector<int>({5}));
    EXPECT_FALSE(mip.isPureLP());
}

// ---------------------------------------------------------------------------------------
// Closing and preparation
// ---------------------------------------------------------------------------------------

namespace {

// Records the messages instead of printing them.
class CMsgMIP : public CMIP {
public:
    std::vector<std::string> messages;
    void infoMessage(const char* text, int) override { messages.push_back(text != nullptr ? text : ""); }
};

} // namespace

TEST(MipClassify, PreparedProblemHasSearchMemory) {
    for (bool rowGen : {false, true}) {
        SCOPED_TRACE(rowGen);
        Problem p = testmip::knapsack({5, 4, 3}, {2, 3, 1}, 5, 1, rowGen);
        CMsgMIP mip;
        mip.preprocOff();
        testmip::build(p, mip);
        EXPECT_TRUE(mip.m_bUsePool);
        mip.closeMatrix();
        EXPECT_EQ(mip.m_uState, CLP::STATE_CLOSED | CLP::STATE_PREPARED);
        EXPECT_EQ(mip.m_iBaseRowNum, 1);
        EXPECT_EQ(mip.m_iBaseColNum, 3);
        EXPECT_NE(mip.m_pRecord, nullptr);
        EXPECT_NE(mip.m_pTree, nullptr);
        EXPECT_EQ(mip.m_pPool != nullptr, rowGen); // no pool when nothing can be generated
        EXPECT_EQ(mip.m_bUsePool, rowGen);
        // Scaling reports first; the preparation's own line comes last.
        ASSERT_FALSE(mip.messages.empty());
        EXPECT_EQ(mip.messages.back().rfind("Preprocessing Time: ", 0), 0u);
        EXPECT_FALSE(mip.isSolution());
    }
    CMsgMIP quiet;
    quiet.preprocOff();
    quiet.beSilent(true);
    testmip::build(testmip::knapsack({1}, {1}, 1, 1), quiet);
    quiet.closeMatrix();
    EXPECT_TRUE(quiet.messages.empty());
    EXPECT_THROW(
        {
            try {
                quiet.closeMatrix();
            } catch (CException* e) {
                delete e;
                throw 1;
            }
        },
        int);
}

TEST(MipClassify, PreprocessingThatDecidesEveryColumn) {
    // max 2x + 3y, x integer in [0, 4], y in [0, 2], x <= 3: preprocessing fixes both.
    Problem p;
    p.cols = Columns{gen(4, 2), cont(2, 3)};
    p.rows.push_back(row(-INF, 3, {0}, {1}));
    CMIP mip;
    mip.beSilent(true);
    testmip::build(p, mip);
    mip.closeMatrix();
    ASSERT_EQ(mip.m_iColNum, 0);
    EXPECT_EQ(mip.m_uState, CLP::STATE_CLOSED | CLP::STATE_PREPARED | CLP::STATE_SOLVED | CLP::STATE_OPTIMAL);
    EXPECT_TRUE(mip.isSolution());
    EXPECT_EQ(mip.m_pTree, nullptr);
    EXPECT_EQ(mip.m_pPool, nullptr);
    EXPECT_DOUBLE_EQ(mip.getObjVal(), 12.0);
    double* x = nullptr;
    int* hd = nullptr;
    ASSERT_EQ(mip.getSolution(x, hd), 2);
    std::map<int, double> byHandle;
    for (int k = 0; k < 2; ++k) byHandle[hd[k]] = x[k];
    EXPECT_DOUBLE_EQ(byHandle[testmip::COL_HD_BASE], 3.0);
    EXPECT_DOUBLE_EQ(byHandle[testmip::COL_HD_BASE + 1], 2.0);

    // The same problem minimised: the objective is reported in the caller's sense.
    p.maximize = false;
    CMIP low;
    low.beSilent(true);
    testmip::build(p, low);
    low.closeMatrix();
    ASSERT_EQ(low.m_iColNum, 0);
    EXPECT_DOUBLE_EQ(low.getObjVal(), 0.0);
}

TEST(MipClassify, InfeasibleByPreprocessing) {
    Problem p;
    p.cols = Columns{gen(1), gen(1)};
    p.rows.push_back(row(5, INF, {0, 1}, {1, 1}));
    CMIP mip;
    mip.beSilent(true);
    testmip::build(p, mip);
    mip.closeMatrix();
    EXPECT_EQ(mip.m_uState, CLP::STATE_CLOSED | CLP::STATE_SOLVED | CLP::STATE_INFEASIBLE);
    EXPECT_TRUE(mip.isInfeasible());
    EXPECT_FALSE(mip.isSolution());
}

// ---------------------------------------------------------------------------------------
// Removal of a column
// ---------------------------------------------------------------------------------------

TEST(MipClassify, DeleteVariableLowersTheCounters) {
    Problem p;
    p.cols = Columns{bin(), gen(9), cont(10.5), cont(10.5)};
    p.rows.push_back(row(-INF, 0, {2, 0}, {1, -10})); // pair: x2 gets VAR_PAIR_UP
    CMIP mip;
    testmip::build(p, mip);
    mip.m_pPrepStack = new CPrepStack(4, 256);
    mip.classify(false);
    ASSERT_TRUE(mip.m_puVarType[2] & CMIP::VAR_PAIR_UP);
    EXPECT_EQ(mip.m_iIntVarNum, 2);
    EXPECT_EQ(mip.m_iBinVarNum, 1);
    EXPECT_EQ(mip.m_iPairUpNum, 1);
    mip.deleteVariable(0, 100, 0.0, 0, nullptr, nullptr);
    EXPECT_EQ(mip.m_iIntVarNum, 1);
    EXPECT_EQ(mip.m_iBinVarNum, 0);
    mip.deleteVariable(1, 101, 0.0, 0, nullptr, nullptr);
    EXPECT_EQ(mip.m_iIntVarNum, 0);
    mip.deleteVariable(2, 102, 0.0, 0, nullptr, nullptr);
    EXPECT_EQ(mip.m_iPairUpNum, 0);
    mip.deleteVariable(3, 103, 0.0, 0, nullptr, nullptr);
    EXPECT_EQ(mip.m_iPairUpNum, 0);
    EXPECT_EQ(mip.m_pPrepStack->m_iColRecNum, 4);

    // Without a postsolve stack the removal is refused and the counters stay.
    CMIP bare;
    testmip::build(p, bare);
    const int ints = bare.m_iIntVarNum;
    EXPECT_THROW(
        {
            try {
                bare.deleteVariable(1, 101, 0.0, 0, nullptr, nullptr);
            } catch (CException* e) {
                delete e;
                throw 1;
            }
        },
        int);
    EXPECT_EQ(bare.m_iIntVarNum, ints);
}

TEST(MipClassify, ClosingWithPreprocessingClassifiesAndLinksTheRows) {
    Problem p;
    p.cols = Columns{bin(5), bin(4), bin(3), bin(2)};
    p.rows.push_back(row(-INF, 1, {0, 1, 2}, {1, 1, 1}));     // pure packing
    p.rows.push_back(row(-INF, 7, {0, 1, 2, 3}, {3, 5, 4, 2})); // knapsack
    // Probing learns from the packing row that at most one of x0, x1, x2 is 1 and strengthens the
    // knapsack to 5 x0 + 5 x1 + 5 x2 + 2 x3 <= 7, the same integer points, which the classification
    // takes as a parity row (parity rows are linked before knapsack rows).
    CMIP mip;
    mip.beSilent(true);
    testmip::build(p, mip);
    mip.closeMatrix();
    ASSERT_EQ(mip.m_uState, CLP::STATE_CLOSED | CLP::STATE_PREPARED);
    ASSERT_EQ(mip.m_iRowNum, 2);
    EXPECT_EQ(mip.m_iBinVarNum, 4);
    EXPECT_EQ(mip.m_iIntVarNum, 4);
    EXPECT_EQ(walk(mip, mip.m_iPurePackingList).size(), 1u);
    EXPECT_EQ(walk(mip, mip.m_iParityList).size(), 1u);
    EXPECT_EQ(walk(mip, mip.m_iKnapsackList).size(), 0u);
}

// Rescaling, rounding, dividing and negating rows must keep exactly the integer points of every
// row: small random integer problems are enumerated before and after classify(true).
TEST(MipClassify, RowRewritesKeepTheIntegerPoints) {
    unsigned long long seed = 12345;
    auto next = [&seed](int n) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((seed >> 33) % static_cast<unsigned long long>(n));
    };
    const double coefs[] = {-3, -2, -1.5, -1, -0.5, 0.5, 1, 1.5, 2, 2.5, 3, 5};
    const double sides[] = {-2, -1, 0, 0.5, 1, 1.5, 2, 3, 4.5, 6};
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        Problem p;
        const int n = 3 + next(2);
        for (int j = 0; j < n; ++j) p.cols.push_back(next(2) ? bin() : gen(1 + next(3)));
        const int m = 1 + next(3);
        for (int i = 0; i < m; ++i) {
            Row r{-INF, INF, {}, {}};
            for (int j = 0; j < n; ++j) {
                if (next(3) == 0) continue;
                r.col.push_back(j);
                // Some rows share one magnitude, so that the unit and packing rules run as well.
                r.val.push_back(next(3) == 0 ? (next(2) ? 2.0 : -2.0) : coefs[next(12)]);
            }
            if (r.col.empty()) continue;
            const int kind = next(3);
            if (kind != 1) r.rhs = sides[next(10)];
            if (kind != 0) r.lhs = kind == 2 && next(2) ? r.rhs : sides[next(10)] - 3;
            if (r.lhs > r.rhs) std::swap(r.lhs, r.rhs);
            p.rows.push_back(r);
        }
        CMIP mip;
        testmip::build(p, mip);
        mip.classify(true);
        // The rows as classification left them.
        Problem q = p;
        for (size_t i = 0; i < q.rows.size(); ++i) {
            Row& r = q.rows[i];
            for (size_t k = 0; k < r.col.size(); ++k) r.val[k] = coef(mip, static_cast<int>(i), r.col[k]);
            r.lhs = mip.m_pdCtrSide[2 * i];
            r.rhs = mip.m_pdCtrSide[2 * i + 1];
        }
        std::vector<double> x(n, 0.0);
        int points = 0;
        for (;;) {
            EXPECT_EQ(feasible(p, x), feasible(q, x)) << "point " << points;
            ++points;
            int j = 0;
            while (j < n && x[j] >= p.cols[j].up) x[j++] = 0;
            if (j == n) break;
            x[j] += 1;
        }
        EXPECT_EQ(mip.m_dObjMult, 1.0); // no costs
    }
}
