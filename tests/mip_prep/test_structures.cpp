// The structure reductions of MIP preprocessing: parallel columns of opposite sign, knapsack
// disaggregation, implied integrality of network flows, identical binaries.
//
// Each reduction runs where the preprocessing driver runs it: a CMIP whose preprocessPlus
// classifies the problem, calls the reduction, compresses and classifies again, inside the
// preprocessing of closeMatrix (handle scope, postsolve stack). The problem is then searched on
// one thread and compared with the enumeration of the problem as built: the optimum, and the
// record against every row, bound and integrality of that problem (through the postsolve records).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cmip.h"
#include "mipBuild.h"
#include "mipCheck.h"
#include "envCount.h"
#include "mipEnumerate.h"
#include "randomMip.h"

namespace {

using testmip::Col;
using testmip::Problem;
using testmip::Row;
using Columns = std::vector<Col>;
using Rows = std::vector<Row>;

constexpr unsigned int BIN = CMIP::VAR_BINARY;
constexpr unsigned int INT = CLP::VAR_INTEGER;
constexpr unsigned int CONT = 0;
constexpr double INF = CLP::INF;
constexpr double TOL = 1e-6;

Row le(std::vector<int> col, std::vector<double> val, double rhs) { return Row{-INF, rhs, col, val}; }
Row ge(std::vector<int> col, std::vector<double> val, double lhs) { return Row{lhs, INF, col, val}; }
Row sos1(std::vector<int> col, std::vector<double> val, double rhs) {
    Row r = le(col, val, rhs);
    r.sos = CMIP::CTR_SOS1;
    return r;
}

Problem problem(Columns cols, Rows rows) {
    Problem p;
    p.cols = std::move(cols);
    p.rows = std::move(rows);
    return p;
}

// A CMIP whose MIP preprocessing is one reduction. Inside the first preprocessing the column
// handles are the indices of the handle table, which are the column indices as built.
class OneReduction : public CMIP {
public:
    // Called before the reduction (a step the driver would have run earlier), may be empty.
    std::function<void(OneReduction&)> before;
    std::function<int(OneReduction&)> reduce;
    // What the reduction returned, and its effect seen right after it (compression aside).
    int result = 0;
    bool ran = false;
    int rowsBefore = 0, rowsAfter = 0;
    std::function<void(OneReduction&)> inspect;

    bool preprocessPlus() override {
        if (m_iColNum == 0 || m_iRowNum == 0) return true;
        selectBinaries();
        classify(false);
        if (before) before(*this);
        rowsBefore = m_iRowNum;
        result = reduce(*this);
        rowsAfter = m_iRowNum;
        ran = true;
        if (inspect) inspect(*this);
        if (!compressMatrix(0, 0, true, true)) return false;
        classify(false);
        return true;
    }

    // The current index of the column built as column orig, -1 when it is gone.
    int colOf(int orig) const {
        for (int j = 0; j < m_iColNum; ++j)
            if (m_piVarHd[j] == orig && m_piColFirst[j] >= 0) return j;
        return -1;
    }
};

// Builds p (with the norm-cone mark on the columns cone), runs the reduction inside preprocessing,
// searches on one thread and compares with the enumeration of check (p itself unless the test
// narrows bounds before the reduction). Returns the reduction's result.
int solveAndCompare(OneReduction& mip, const Problem& p, const Problem& check, const std::vector<int>& cone = {}) {
    mip.beSilent(true);
    testmip::build(p, mip);
    for (int j : cone) mip.extendVarType(j, CLP::VAR_IN_NORM_CTR);
    mip.closeMatrix();
    const testmip::Answer want = testmip::enumerate(check);
    EXPECT_EQ(want.outcome, testmip::Outcome::Optimal);
    if (!mip.isSolutionOptimal()) {
        mip.setThreadNum(1);
        mip.optimize(60);
    }
    EXPECT_TRUE(mip.isSolutionOptimal());
    EXPECT_NEAR(mip.getObjVal(), want.value, TOL) << testmip::describe(check);
    std::vector<double> x;
    EXPECT_TRUE(testmip::recordByColumn(mip, static_cast<int>(p.cols.size()), x));
    EXPECT_EQ(testmip::violation(check, x, TOL), "") << testmip::describe(check);
    return mip.result;
}

// ---------------------------------------------------------------------------------------
// Parallel columns
// ---------------------------------------------------------------------------------------

struct ParallelCase {
    const char* name;
    Problem p;
    std::vector<int> cone; // columns marked as norm-cone columns
    int merged;            // columns removed by the merge
};

// Two general integers opposite on both rows, costs 3 and -3; a third integer column.
Problem opposedPair(Rows extra = {}) {
    Rows rows = {le({0, 1, 2}, {2, -2, 1}, 5), ge({0, 1, 2}, {-1, 1, 1}, -2)};
    for (Row& r : extra) rows.push_back(r);
    return problem({{INT, 3, 0, 4}, {INT, -3, 0, 4}, {INT, 1, 0, 3}}, rows);
}

TEST(ParallelColumns, MergeKeepsTheOptimumAndTheRecord) {
    const std::vector<ParallelCase> cases = {
        {"opposite on both rows", opposedPair(), {}, 1},
        {"a row of x2 alone that holds at 0 moves to the merged column", opposedPair({le({1, 2}, {1, 1}, 6)}), {}, 1},
        {"a row of x2 alone with a left side", opposedPair({ge({1, 2}, {1, 1}, 1)}), {}, 0},
        {"equal coefficients and equal costs",
         problem({{INT, 2, 0, 4}, {INT, 2, 0, 4}, {INT, 1, 0, 3}},
                 {le({0, 1, 2}, {1, 1, 1}, 5), ge({0, 1, 2}, {1, 1, -1}, -1)}),
         {}, 0},
        // max -x1 + x2, x1 - x2 >= -3, x1 in [1, 5]: the merge would lose the lower bound 1.
        {"lower bound above 0", problem({{CONT, -1, 1, 5}, {CONT, 1, 0, 5}}, {ge({0, 1}, {1, -1}, -3)}), {}, 0},
        // x1 integer, x2 continuous: the optimum 2.5 needs the continuous column.
        {"integer against continuous", problem({{INT, -1, 0, 5}, {CONT, 1, 0, 5}}, {ge({0, 1}, {1, -1}, -2.5)}), {},
         0},
        {"an SOS member", opposedPair({sos1({0, 2}, {1, 2}, 20)}), {}, 0},
        {"a norm-cone column", opposedPair(), {1}, 0},
    };
    for (const ParallelCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        OneReduction mip;
        mip.reduce = [](OneReduction& m) { return m.detectParallelColumns(); };
        EXPECT_EQ(solveAndCompare(mip, tc.p, tc.p, tc.cone), tc.merged);
        EXPECT_TRUE(mip.ran);
    }
}

// x1 continuous becomes an implied integer (its rows are integral, x1 their one continuous column)
// before the merge is sought; x2 is an integer with a row of its own, 2 x2 + 2 y4 <= 5, that would
// let the merged column (never branched on, as x1) take -1.5.
TEST(ParallelColumns, AnImpliedIntegerIsNotMerged) {
    const Problem p = problem({{CONT, -3, 0, 4}, {INT, 3, 0, 4}, {INT, -1, 0, 3}, {INT, 1, 0, 3}, {BIN, 2, 0, 1}},
                              {Row{-1, 1, {0, 1, 2}, {-1, 1, -1}}, Row{-2, 2, {0, 1, 3}, {1, -1, 1}},
                               le({1, 4}, {2, 2}, 5)});
    OneReduction mip;
    bool implied = false;
    mip.before = [&](OneReduction& m) {
        m.seekFlowStructures();
        implied = m.getVarPriority(m.colOf(0)) == CMIP::MIN_PRIORITY;
    };
    mip.reduce = [](OneReduction& m) { return m.detectParallelColumns(); };
    EXPECT_EQ(solveAndCompare(mip, p, p), 0);
    EXPECT_TRUE(implied);
}

// The merged column is x1 - x2 on [-up(x2), up(x1)]; a negative value goes to x2 on postsolve.
TEST(ParallelColumns, MergedColumnSplitsOnPostsolve) {
    OneReduction mip;
    double lo = 0.0, up = 0.0;
    int cols = -1;
    mip.reduce = [](OneReduction& m) { return m.areColumnsParallel(m.colOf(0), m.colOf(1)); };
    mip.inspect = [&](OneReduction& m) {
        cols = m.m_iColNum;
        lo = m.loBoundOf(m.colOf(0));
        up = m.upBoundOf(m.colOf(0));
    };
    // max -3 (x1 - x2): the merged column goes as low as -2x + x3 <= 5 lets it, so x1 = 0, x2 = 2.
    const Problem p = problem({{INT, -3, 0, 4}, {INT, 3, 0, 4}, {INT, 0, 0, 3}},
                              {le({0, 1, 2}, {-2, 2, 1}, 5), ge({0, 1, 2}, {1, -1, 1}, -2)});
    EXPECT_EQ(solveAndCompare(mip, p, p), -1);
    EXPECT_EQ(cols, 3); // removed only at the compression
    EXPECT_EQ(lo, -4.0);
    EXPECT_EQ(up, 4.0);
    std::vector<double> x;
    ASSERT_TRUE(testmip::recordByColumn(mip, 3, x));
    EXPECT_EQ(x[0], 0.0);
    EXPECT_EQ(x[1], 2.0);
}

// ---------------------------------------------------------------------------------------
// Knapsack disaggregation
// ---------------------------------------------------------------------------------------

struct DisaggregateCase {
    const char* name;
    Problem p;
    int replaced; // sides replaced
};

Columns binaries(std::vector<double> cost) {
    Columns c;
    for (double v : cost) c.push_back({BIN, v, 0, 1});
    return c;
}

TEST(Disaggregation, ReplacedSidesKeepEveryPoint) {
    const std::vector<DisaggregateCase> cases = {
        {"divisor 3, one fractional coefficient", problem(binaries({1, 1, 1}), {le({0, 1, 2}, {4, 6, 3}, 6)}), 1},
        {"the same as a left side", problem(binaries({1, 1, 1}), {ge({0, 1, 2}, {-4, -6, -3}, -6)}), 1},
        {"a complemented entry", problem(binaries({1, -1, 1}), {le({0, 1, 2}, {4, -6, 3}, 0)}), 1},
        {"a general integer with an integral quotient",
         problem({{INT, 1, 0, 2}, {BIN, 2, 0, 1}, {BIN, 3, 0, 1}}, {le({0, 1, 2}, {3, 4, 6}, 6)}), 1},
        // 3999/2000 lies just below 2: its fractional part is near 1, so no divisor fits, and
        // (0, 1, 1, 0, 0) is the one optimum.
        {"a quotient just below an integer",
         problem(binaries({1, 5, 5, 1, 1}), {le({0, 1, 2, 3, 4}, {2000, 2001, 3999, 3000, 4000}, 6000)}), 0},
        {"eight entries",
         problem(binaries({1, 1, 1, 1, 1, 1, 1, 1}),
                 {le({0, 1, 2, 3, 4, 5, 6, 7}, {2, 3, 4, 5, 6, 7, 8, 9}, 12)}),
         0},
        {"no coefficient divides the side", problem(binaries({1, 1, 1}), {le({0, 1, 2}, {4, 6, 5}, 7)}), 0},
        {"an SOS row", problem(binaries({1, 1, 1}), {sos1({0, 1, 2}, {4, 6, 3}, 6)}), 0},
    };
    for (const DisaggregateCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        OneReduction mip;
        mip.reduce = [](OneReduction& m) { return m.disaggregateKnapsacks(); };
        EXPECT_EQ(solveAndCompare(mip, tc.p, tc.p), tc.replaced);
        if (tc.replaced == 0) {
            EXPECT_EQ(mip.rowsAfter, mip.rowsBefore);
        }
    }
}

// 4x1 + 6x2 + 3x3 <= 6 becomes 2x1 + 2x2 + x3 <= 2, the original row marked removed.
TEST(Disaggregation, RowsOfTheDivision) {
    OneReduction mip;
    std::vector<std::vector<double>> rows;
    bool originalRemoved = false;
    mip.reduce = [](OneReduction& m) { return m.disaggregateKnapsacks(); };
    mip.inspect = [&](OneReduction& m) {
        originalRemoved = m.m_piRowFirst[0] < 0;
        for (int i = m.rowsBefore; i < m.rowsAfter; ++i) {
            std::vector<double> r(3, 0.0);
            for (int e = m.m_piRowFirst[i]; e >= 0; e = m.m_piRowNext[e]) r[m.m_piVarHd[m.m_piEntryCol[e]]] = m.m_pdEntryVal[e];
            r.push_back(m.getRHS(i));
            rows.push_back(r);
        }
    };
    const Problem p = problem(binaries({1, 1, 1}), {le({0, 1, 2}, {4, 6, 3}, 6)});
    EXPECT_EQ(solveAndCompare(mip, p, p), 1);
    EXPECT_TRUE(originalRemoved);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (std::vector<double>{2, 2, 1, 2}));
}

// ---------------------------------------------------------------------------------------
// Network flows
// ---------------------------------------------------------------------------------------

struct FlowCase {
    const char* name;
    Problem p;
    std::vector<int> cone;
    std::vector<int> integral;   // continuous columns as built that become implied integers
    std::vector<int> continuous; // continuous columns as built that stay so
};

// y0, y1, y2 integer in [0, 3], x3 continuous in [0, 10] with +1 in the first ranged row and -1
// in the second; the third row holds integers only.
Problem flowThroughRanges(double xUp = 10, double xCoef = 1) {
    return problem({{INT, -1, 0, 3}, {INT, 1, 0, 3}, {INT, -1, 0, 3}, {CONT, 2, 0, xUp}},
                   {Row{-1, 1, {0, 1, 3}, {-1, -2, xCoef}}, Row{2, 7, {0, 2, 3}, {1, 3, -1}}, le({0, 1, 2}, {1, 1, 1}, 4)});
}

// y0, y1 integer; x2, x3 continuous, each with the same sign in both ranged rows.
Problem twoNetworkRows(bool otherRow) {
    Problem p = problem({{INT, -1, 0, 3}, {INT, 1, 0, 3}, {CONT, 2, 0, 4}, {CONT, -1, 0, 4}},
                        {Row{-1, 2, {0, 2, 3}, {1, 1, -1}}, Row{-1, 3, {1, 2, 3}, {-1, 1, -1}}, le({0, 1}, {1, 1}, 4)});
    if (otherRow) p.rows.push_back(Row{1, 6, {0, 3}, {1, 2}});
    return p;
}

TEST(FlowStructures, ImpliedIntegersKeepTheOptimum) {
    const std::vector<FlowCase> cases = {
        {"+1 in one integral row, -1 in another", flowThroughRanges(), {}, {3}, {}},
        {"a coefficient 2 lets the column take halves", flowThroughRanges(10, 2), {}, {}, {3}},
        {"a fractional bound", flowThroughRanges(2.5), {}, {}, {3}},
        {"a norm-cone column", flowThroughRanges(), {3}, {}, {3}},
        // x2 and x3 are no candidates (two entries of one sign each), but both rows are network rows.
        {"two network rows", twoNetworkRows(false), {}, {2, 3}, {}},
        // A third row 1 <= y0 + 2 x3 <= 6 is no network row: x3 may take halves.
        {"a row that is no network row", twoNetworkRows(true), {}, {}, {2, 3}},
    };
    for (const FlowCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        OneReduction mip;
        std::vector<unsigned int> type(tc.p.cols.size(), 0u);
        std::vector<int> priority(tc.p.cols.size(), 0);
        int intCount = 0, intBefore = 0;
        mip.before = [&](OneReduction& m) { intBefore = m.m_iIntVarNum; };
        mip.reduce = [](OneReduction& m) {
            m.seekFlowStructures();
            return 0;
        };
        mip.inspect = [&](OneReduction& m) {
            intCount = m.m_iIntVarNum;
            for (size_t j = 0; j < type.size(); ++j) {
                const int c = m.colOf(static_cast<int>(j));
                if (c < 0) continue;
                type[j] = m.m_puVarType[c];
                priority[j] = m.getVarPriority(c);
            }
        };
        solveAndCompare(mip, tc.p, tc.p, tc.cone);
        ASSERT_TRUE(mip.ran);
        for (int j : tc.integral) {
            EXPECT_TRUE(type[j] & CLP::VAR_INTEGER) << "column " << j;
            EXPECT_EQ(priority[j], CMIP::MIN_PRIORITY) << "column " << j;
        }
        for (int j : tc.continuous) EXPECT_FALSE(type[j] & CLP::VAR_INTEGER) << "column " << j;
        EXPECT_EQ(intCount - intBefore, static_cast<int>(tc.integral.size()));
    }
}

// ---------------------------------------------------------------------------------------
// Identical binaries
// ---------------------------------------------------------------------------------------

// x0 binary (cost 5), x1 integer in [0, 3] (cost 2, made binary by the packing row's bound), x2,
// x3 binary; the rows give x0 and x1 the same entries. With packing, x0 + x1 + x2 <= 1 is a pure
// packing row; without it the first row is 2x0 + 2x1 + x2 <= 3.
Problem identicalPair(bool packing) {
    Rows rows = {packing ? le({0, 1, 2}, {1, 1, 1}, 1) : le({0, 1, 2}, {2, 2, 1}, 3),
                 le({0, 1, 2, 3}, {3, 3, 2, 4}, 6)};
    return problem({{BIN, 5, 0, 1}, {INT, 2, 0, 3}, {BIN, 1, 0, 1}, {BIN, 3, 0, 1}}, rows);
}

struct IdenticalCase {
    const char* name;
    Problem p;
    std::vector<int> cone;
    // Bounds set before the reduction (as an earlier step would): column, lower, upper.
    std::vector<std::vector<double>> bounds;
    bool cheaperFixed;
    int rowsAdded;
};

TEST(IdenticalColumns, OrderOrFixKeepsTheOptimum) {
    Problem sos = identicalPair(false);
    sos.rows.push_back(sos1({0, 1, 3}, {1, 1, 2}, 10));
    const std::vector<IdenticalCase> cases = {
        {"a shared pure packing row fixes the cheaper at 0", identicalPair(true), {}, {}, true, 0},
        {"otherwise the cheaper is ordered below the dearer", identicalPair(false), {}, {}, false, 1},
        // The dearer fixed at 0 and the cheaper at 1: the two cannot exchange, the point stays.
        {"the dearer fixed at 0, the cheaper at 1", identicalPair(false), {}, {{0, 0, 0}, {1, 1, 1}}, false, 0},
        {"SOS members", sos, {}, {}, false, 0},
        {"a norm-cone column", identicalPair(true), {1}, {}, false, 0},
    };
    for (const IdenticalCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        Problem check = tc.p;
        check.cols[1].up = 1; // what the packing or the second row allows anyway
        for (const std::vector<double>& b : tc.bounds) {
            check.cols[static_cast<size_t>(b[0])].lo = b[1];
            check.cols[static_cast<size_t>(b[0])].up = b[2];
        }
        OneReduction mip;
        double cheaperUp = -1;
        mip.before = [&](OneReduction& m) {
            for (const std::vector<double>& b : tc.bounds)
                m.setVarBounds(m.colOf(static_cast<int>(b[0])), b[1], b[2]);
        };
        mip.reduce = [](OneReduction& m) { return m.seekIdenticalCols(); };
        mip.inspect = [&](OneReduction& m) {
            const int c = m.colOf(1);
            if (c >= 0) cheaperUp = m.upBoundOf(c);
        };
        EXPECT_EQ(solveAndCompare(mip, tc.p, check, tc.cone), 0);
        ASSERT_TRUE(mip.ran);
        EXPECT_EQ(cheaperUp == 0.0, tc.cheaperFixed) << "upper bound " << cheaperUp;
        EXPECT_EQ(mip.rowsAfter - mip.rowsBefore, tc.rowsAdded);
    }
}

// ---------------------------------------------------------------------------------------
// The four reductions in the order of the driver on random problems with planted structures
// ---------------------------------------------------------------------------------------

// A random MIP with three structures planted: a copy of a general integer column with its entries
// and its cost negated (lower bound 0 or 1, so that some copies may not merge; now and then with a
// row of its own), a binary with the entries of another binary and a cost of its own, and a row
// over the binaries whose coefficients are multiples of a divisor of the side but for one (or two,
// one of them just below a multiple of 2000).
Problem plantedMip(std::mt19937& rng) {
    testmip::Shape shape;
    shape.maxIntCols = 4;
    shape.maxRows = 3;
    shape.maxPoints = 64;
    Problem p = testmip::randomMip(rng, shape);
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned int>(n)); };
    std::vector<int> ints, bins;
    for (size_t j = 0; j < p.cols.size(); ++j) {
        if (!p.cols[j].isInteger() || p.cols[j].lo != 0) continue;
        (p.cols[j].up == 1 ? bins : ints).push_back(static_cast<int>(j));
    }
    const int n = static_cast<int>(p.cols.size());
    if (!ints.empty()) {
        const int j = ints[static_cast<size_t>(pick(static_cast<int>(ints.size())))];
        p.cols.push_back({INT, -p.cols[j].cost, static_cast<double>(pick(4) == 0), 2.0 + pick(2)});
        for (Row& r : p.rows)
            for (size_t k = 0; k < r.col.size(); ++k)
                if (r.col[k] == j) {
                    r.col.push_back(n);
                    r.val.push_back(-r.val[k]);
                    break;
                }
        // Now and then a row of the copy alone (beside another column), of either sense.
        if (pick(2) == 0) {
            const int other = pick(n);
            const double a = pick(2) == 0 ? 1.0 : -2.0;
            const double side = static_cast<double>(pick(7)) - 1.0;
            p.rows.push_back(pick(2) == 0 ? le({n, other}, {a, 1.0}, side + 3.0) : ge({n, other}, {a, 1.0}, side - 3.0));
        }
    }
    if (!bins.empty()) {
        const int b = bins[static_cast<size_t>(pick(static_cast<int>(bins.size())))];
        const int c = static_cast<int>(p.cols.size());
        p.cols.push_back({BIN, static_cast<double>(pick(9)) - 4.0, 0.0, 1.0});
        for (Row& r : p.rows)
            for (size_t k = 0; k < r.col.size(); ++k)
                if (r.col[k] == b) {
                    r.col.push_back(c);
                    r.val.push_back(r.val[k]);
                    break;
                }
        bins.push_back(c);
    }
    if (bins.size() >= 2) {
        // A small divisor with a fractional coefficient, or a large one with a coefficient one
        // below a multiple (its quotient lies just below an integer).
        const bool large = pick(3) == 0;
        const double d = large ? 2000.0 : 2.0 + pick(2);
        const double q = 1.0 + pick(3);
        Row r = le({}, {}, d * q);
        for (size_t k = 0; k < bins.size(); ++k) {
            r.col.push_back(bins[k]);
            double a = d * (1.0 + pick(2));
            if (k == 0) a += large ? -1.0 : 1.0;
            if (k == 1 && large) a += 1.0;
            if (pick(3) == 0) a = -a; // complemented entries
            r.val.push_back(a);
        }
        p.rows.push_back(r);
    }
    return p;
}

TEST(StructureReductions, PlantedStructuresAgainstEnumeration) {
    const int count = testenv::count("ZORVA_RANDOM_STRUCT_MIPS", 2000);
    const int first = testenv::count("ZORVA_RANDOM_STRUCT_MIP_SEED", 1);
    int merged = 0, replaced = 0, ordered = 0, optimal = 0;
    for (int seed = first; seed < first + count; ++seed) {
        std::mt19937 rng(static_cast<unsigned int>(seed));
        const Problem p = plantedMip(rng);
        const testmip::Answer want = testmip::enumerate(p);
        SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + testmip::describe(p));
        OneReduction mip;
        mip.reduce = [&](OneReduction& m) {
            auto compress = [&m]() {
                if (!m.compressMatrix(0, 0, true, true)) return false;
                m.classify(false);
                return true;
            };
            const int k = m.detectParallelColumns();
            merged += k;
            if (k > 0 && !compress()) return 0;
            const int r = m.disaggregateKnapsacks();
            replaced += r;
            if (r > 0 && !compress()) return 0;
            m.seekFlowStructures();
            const int rows = m.m_iRowNum;
            m.seekIdenticalCols();
            ordered += m.m_iRowNum - rows;
            return 0;
        };
        mip.beSilent(true);
        testmip::build(p, mip);
        mip.closeMatrix();
        if (!mip.isSolutionOptimal() && !mip.isInfeasible()) {
            mip.setThreadNum(1);
            mip.optimize(60);
        }
        // Without a finite optimum no solution may be found; an unbounded problem is not called
        // infeasible.
        if (want.outcome != testmip::Outcome::Optimal) {
            EXPECT_FALSE(mip.isSolution());
            if (want.outcome == testmip::Outcome::Unbounded) {
                EXPECT_FALSE(mip.isInfeasible());
            }
            continue;
        }
        ++optimal;
        ASSERT_TRUE(mip.isSolutionOptimal());
        EXPECT_NEAR(mip.getObjVal(), want.value, TOL);
        std::vector<double> x;
        ASSERT_TRUE(testmip::recordByColumn(mip, static_cast<int>(p.cols.size()), x));
        EXPECT_EQ(testmip::violation(p, x, TOL), "");
    }
    // The planted structures reach the reductions.
    if (count >= 100) {
        EXPECT_GT(optimal, count / 4);
        EXPECT_GT(merged, 0);
        EXPECT_GT(replaced, 0);
        EXPECT_GT(ordered, 0);
    }
}

} // namespace
