// Disjunction cuts and implied variable-bound cuts: the cuts of single rows at LP points known by hand
// (the cut over the selected binaries, the cut of the disjunction, rows that give none, a row with a
// free column), each held against every feasible point; implied bound cuts from tables filled by
// hand (the four forms, the cases without a cut, columns the table does not know) and
// by probing. Random MIPs searched with the two types alone are in test_cut_family_sweep.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "cutFamilySweep.h"
#include "cutHarness.h"
#include "envCount.h"
#include "impl.h"
#include "mipBuild.h"
#include "prepStack.h"
#include "separatorCall.h"

namespace {

using sepcall::atRoot;
using cutharness::CutEnumerator;
using testmip::Col;
using testmip::Problem;
using testmip::Row;

constexpr double INF = CLP::INF;
constexpr unsigned int INT = CLP::VAR_INTEGER;
constexpr double TOL = 1e-9;
const std::vector<int> DISJ_TYPES = {CMIP::CUT_VAR_BOUND, CMIP::CUT_DISJUNCTION};

Col bin(double cost) { return {INT, cost, 0.0, 1.0}; }
Col cont(double cost, double lo, double up) { return {0, cost, lo, up}; }

// Row i of the LP in the problem's units and columns (preprocessing off: column j is problem column
// j), with its sides.
struct CutRow {
    std::vector<double> a;
    double lhs, rhs;
    unsigned int type;
};
CutRow rowOf(const CMIP& mip, int i, int n) {
    CutRow r{std::vector<double>(n, 0.0), mip.getLHS(i), mip.getRHS(i), mip.m_puCtrType[i]};
    for (int e = mip.m_piRowFirst[i]; e >= 0; e = mip.m_piRowNext[e]) {
        const int j = mip.m_piEntryCol[e];
        r.a[mip.m_piVarHd[j] - testmip::COL_HD_BASE] +=
            std::ldexp(mip.m_pdEntryVal[e], -(mip.m_pcRowScale[i] + mip.m_pcColScale[j]));
    }
    return r;
}

// The LP point in the problem's units.
std::vector<double> lpPoint(const CMIP& mip, int n) {
    std::vector<double> x(n, 0.0);
    for (int j = 0; j < mip.m_iColNum; ++j)
        x[mip.m_piVarHd[j] - testmip::COL_HD_BASE] = std::ldexp(mip.getVarValue(j), mip.m_pcColScale[j]);
    return x;
}

double activity(const std::vector<double>& a, const std::vector<double>& x) {
    double s = 0.0;
    for (size_t j = 0; j < a.size(); ++j) s += a[j] * x[j];
    return s;
}

// ---------------------------------------------------------------------------------------
// Disjunction cuts of single rows
// ---------------------------------------------------------------------------------------

// Each case: a problem whose row 0 is the source, the number of cuts the pass must make, and for a
// cut the columns it must name (with their signs) when the case fixes them.
struct RowCase {
    const char* what;
    Problem p;
    int cuts;
    std::map<int, double> cut; // the cut lhs <= sum a x by column (empty: not checked)
    double lhs;
    bool packing; // the cut has CTR_PACKING
};

Problem mixedRowProblem(std::vector<Col> cols, Row row, std::vector<Row> more = {}) {
    Problem p;
    p.maximize = true;
    p.rowGen = true;
    p.cols = std::move(cols);
    p.rows.push_back(std::move(row));
    for (Row& r : more) p.rows.push_back(std::move(r));
    return p;
}

std::vector<RowCase> rowCases() {
    std::vector<RowCase> cases;
    // 2 x1 + 2.5 x2 + 1.5 y >= 2 with y in [0, 1]: the LP takes the cheap y = 1 and x1 = 1/4. The rest
    // of the row (1.5 y) cannot meet the side alone, so one of x1, x2 must be 1: x1 + x2 >= 1.
    cases.push_back({"the rest of the row cannot carry the side",
                     mixedRowProblem({bin(-1), bin(-1.375), cont(-0.1, 0, 1)}, {2, INF, {0, 1, 2}, {2, 2.5, 1.5}}),
                     1,
                     {{0, 1.0}, {1, 1.0}},
                     1.0,
                     true});
    // 3 x1 + 2 x2 + 2 y >= 3, y in [0, 1] the costliest per unit: the LP takes x2 = 1 and x1 = 1/3.
    // Either x1 = 1 or 2 x2 + 2 y >= 3, that is y >= 1/2: the cut x1 + 2 y >= 1.
    cases.push_back({"the disjunction of a binary and the rest",
                     mixedRowProblem({bin(-3.6), bin(-2), cont(-2.8, 0, 1)}, {3, INF, {0, 1, 2}, {3, 2, 2}}),
                     1,
                     {{0, 1.0}, {2, 2.0}},
                     1.0,
                     false});
    // Rows with two entries, and knapsack rows, are no source.
    cases.push_back({"a row of two entries",
                     mixedRowProblem({bin(-3), cont(-1, 0, 1)}, {1.5, INF, {0, 1}, {3, 1}}), 0, {}, 0.0, false});
    cases.push_back({"a knapsack row",
                     mixedRowProblem({bin(3), bin(2), bin(2)}, {-INF, 4, {0, 1, 2}, {3, 2, 2}}), 0, {}, 0.0, false});
    // A continuous term of range 1000 and coefficient 2 refuses the row (2000 is far above 128.001
    // in any row scale the LP may choose for coefficients 3, 2, 2).
    cases.push_back({"a term with a wide range",
                     mixedRowProblem({bin(-3.6), bin(-2), cont(-2.8, 0, 1000)}, {3, INF, {0, 1, 2}, {3, 2, 2}}),
                     0,
                     {},
                     0.0,
                     false});
    return cases;
}

TEST(DisjunctionCut, RowsAtKnownPoints) {
    for (RowCase& c : rowCases()) {
        SCOPED_TRACE(c.what);
        const int n = static_cast<int>(c.p.cols.size());
        CMIP mip;
        testmip::buildClassified(c.p, mip);
        atRoot(mip);
        const std::vector<double> x = lpPoint(mip, n);
        const int rows = mip.m_iRowNum;
        const int added = mip.oneRowDisjunctions();
        ASSERT_EQ(mip.m_iRowNum, rows + added);
        if (c.cuts >= 0) {
            EXPECT_EQ(added, c.cuts);
        } else {
            EXPECT_GT(added, 0);
        }
        const CutEnumerator e(c.p);
        for (int i = rows; i < mip.m_iRowNum; ++i) {
            const CutRow r = rowOf(mip, i, n);
            EXPECT_EQ(e.violation(r.a, r.lhs, r.rhs), "");
            // Every cut cuts the LP point by more than the least violation.
            EXPECT_GT(r.lhs - activity(r.a, x), mip.m_sCutProp[CMIP::CUT_DISJUNCTION].m_dMinViolation - TOL);
            if (!c.cut.empty()) {
                for (int j = 0; j < n; ++j) {
                    const auto it = c.cut.find(j);
                    EXPECT_NEAR(r.a[j], it == c.cut.end() ? 0.0 : it->second, 1e-6) << "column " << j;
                }
                EXPECT_NEAR(r.lhs, c.lhs, 1e-6);
                EXPECT_EQ((r.type & CMIP::CTR_PACKING) != 0, c.packing);
            }
        }
        // A second pass over the same point finds the cuts the round already has.
        EXPECT_EQ(mip.oneRowDisjunctions(), 0);
    }
}

// 3 x1 + 2 x2 + 2 y + f >= 3 with f a free column (held to [0, 1/2] by a row of its own only):
// once a basis exists f's stored bounds are 0, yet f moves either way, so the row has no range to
// normalise it by and gives no cut from either side. A cut that took f as fixed at 0 would claim
// x1 + 2 y >= 1, which (0, 1, 1/4, 1/2) violates.
TEST(DisjunctionCut, RowWithAFreeColumnGivesNoCut) {
    Problem p = mixedRowProblem({bin(-3.6), bin(-2), cont(-2.8, 0, 1), {0, 0.0, -CLP::VAR_INF, CLP::VAR_INF}},
                                {3, INF, {0, 1, 2, 3}, {3, 2, 2, 1}}, {{0, 0.5, {3}, {1}}});
    CMIP mip;
    testmip::buildClassified(p, mip);
    atRoot(mip);
    ASSERT_TRUE(mip.isFreeColumn(3));
    for (const bool side : {false, true}) {
        unsigned int type = 0;
        double lhs = 0.0;
        EXPECT_EQ(mip.oneRowDisjunction(0, side, type, lhs), 0) << "side " << side;
    }
    const int rows = mip.m_iRowNum;
    EXPECT_EQ(mip.oneRowDisjunctions(), 0);
    EXPECT_EQ(mip.m_iRowNum, rows);
}

// ---------------------------------------------------------------------------------------
// Implied variable-bound cuts from tables filled by hand
// ---------------------------------------------------------------------------------------

// A claim of the table: binary column bin at `at` (0 or 1) implies column col >= value (lower) or
// <= value.
struct Claim {
    int bin, at, col;
    bool lower;
    double value;
};

// A table for mip with the given claims (values in the problem's units). extraBinaries are columns
// the table takes for binaries though the problem does not; cols limits the columns it knows.
void fillTable(CMIP& mip, const std::vector<Claim>& claims, int cols = -1,
               const std::vector<int>& extraBinaries = {}) {
    const int n = cols < 0 ? mip.m_iColNum : cols;
    std::vector<unsigned int> type(mip.m_puVarType, mip.m_puVarType + mip.m_iColNum);
    for (const int j : extraBinaries) type[j] |= CMIP::VAR_BINARY;
    int b = 0;
    for (int j = 0; j < n; ++j) b += (type[j] & CMIP::VAR_BINARY) != 0;
    CImpl* impl = CImpl::create(n, b);
    ASSERT_NE(impl, nullptr);
    ASSERT_TRUE(impl->reset(n, b, CMIP::VAR_BINARY, type.data(), mip.m_pdVarBd));
    for (const Claim& c : claims) {
        const int a = c.at == 1 ? c.bin + 1 : -(c.bin + 1);
        const int l = c.lower ? -(c.col + 1) : c.col + 1;
        impl->setVarBound(a, l, std::ldexp(c.value, -mip.m_pcColScale[c.col]));
    }
    mip.m_pImpl = impl;
}

// Each case: t (column 0, binary) and y (column 1, on [0, 10] unless free), a binary u (column 2)
// that does not matter, one row that makes the LP
// take t = 1/2 with y far from where the claim puts it (or t integral), the claims, and the cut
// lhs <= y + coef t <= rhs expected (none when coef is 0 and both sides are infinite).
struct BoundCase {
    const char* what;
    Problem p;
    std::vector<Claim> claims;
    double coef, lhs, rhs;
    bool enumerate; // the problem's points are enumerable (y bounded)
};

Problem twoColumns(double costT, double costY, Row row, bool freeY = false) {
    Problem p;
    p.maximize = true;
    p.rowGen = true;
    // A second binary u (column 2) in a row of its own: a table needs two binaries.
    p.cols = {bin(costT), cont(costY, 0, 10), bin(0)};
    p.rows.push_back({-INF, 1, {0, 2}, {1, 1}});
    if (freeY) {
        p.cols[1].lo = -CLP::VAR_INF;
        p.cols[1].up = CLP::VAR_INF;
    }
    p.rows.push_back(std::move(row));
    if (freeY) p.rows.push_back({-INF, 10, {1}, {1}});
    return p;
}

std::vector<BoundCase> boundCases() {
    const bool LOWER = true, UPPER = false;
    return {
        // y - 12 t <= 4 and max y - 2 t: the LP takes y = 10, t = 1/2. t = 0 forces y <= 4, so
        // y - 6 t <= 4 (10 - 3 > 4).
        {"t at 0 caps y", twoColumns(-2, 1, {-INF, 4, {1, 0}, {1, -12}}), {{0, 0, 1, UPPER, 4}}, -6, -INF, 4, true},
        // y + 12 t <= 16 and max y + 2 t: y = 10, t = 1/2; t = 1 forces y <= 4: y + 6 t <= 10.
        {"t at 1 caps y", twoColumns(2, 1, {-INF, 16, {1, 0}, {1, 12}}), {{0, 1, 1, UPPER, 4}}, 6, -INF, 10, true},
        // y + 12 t >= 6 and max -y - 2 t: y = 0, t = 1/2; t = 0 forces y >= 6: y + 6 t >= 6.
        {"t at 0 lifts y", twoColumns(-2, -1, {6, INF, {1, 0}, {1, 12}}), {{0, 0, 1, LOWER, 6}}, 6, 6, INF, true},
        // y - 12 t >= -6 and max -y + 2 t: y = 0, t = 1/2; t = 1 forces y >= 6: y - 6 t >= 0.
        {"t at 1 lifts y", twoColumns(2, -1, {-6, INF, {1, 0}, {1, -12}}), {{0, 1, 1, LOWER, 6}}, -6, 0, INF, true},
        // The claim y <= 9.995 is violated by 0.005 only: no cut.
        {"a violation of at most 0.01", twoColumns(-2, 1, {-INF, 4, {1, 0}, {1, -12}}), {{0, 0, 1, UPPER, 9.995}},
         0, -INF, INF, true},
        // max y - 10 t keeps t at 0: a binary at a bound gives no cut, though t = 1 would cap y.
        {"a binary at 0", twoColumns(-10, 1, {-INF, 16, {1, 0}, {1, 12}}), {{0, 1, 1, UPPER, 4}}, 0, -INF, INF,
         true},
        // y free (held below 10 by a row): it has no upper bound to state the cut with.
        {"a free column", twoColumns(-2, 1, {-INF, 4, {1, 0}, {1, -12}}, true), {{0, 0, 1, UPPER, 4}}, 0, -INF, INF,
         false},
    };
}

TEST(ImpliedVarBoundCut, TablesFilledByHand) {
    for (const BoundCase& c : boundCases()) {
        SCOPED_TRACE(c.what);
        CMIP mip;
        testmip::buildClassified(c.p, mip);
        atRoot(mip);
        fillTable(mip, c.claims);
        const int rows = mip.m_iRowNum;
        const int added = mip.genImplVarBounds();
        ASSERT_EQ(mip.m_iRowNum, rows + added);
        const bool expectCut = c.coef != 0.0;
        ASSERT_EQ(added, expectCut ? 1 : 0);
        if (!expectCut) continue;
        const CutRow r = rowOf(mip, rows, 3);
        const double s = 1.0 / r.a[1]; // the cut as stated: coefficient 1 on y
        EXPECT_NEAR(r.a[0] * s, c.coef, TOL);
        if (c.lhs > -INF) {
            EXPECT_NEAR(r.lhs * s, c.lhs, TOL);
        }
        if (c.rhs < INF) {
            EXPECT_NEAR(r.rhs * s, c.rhs, TOL);
        }
        EXPECT_TRUE(r.type & CMIP::CTR_VAR_BOUND);
        EXPECT_TRUE(r.type & CMIP::CTR_BIN_PAIR);
        if (c.enumerate) {
            const CutEnumerator e(c.p);
            EXPECT_EQ(e.violation(r.a, r.lhs, r.rhs), "");
        }
        // Once added, the same implication gives no second cut in the round.
        EXPECT_EQ(mip.genImplVarBounds(), 0);
    }
}

// The table may know fewer columns than the problem (columns made after it), or number a column as
// a binary that the problem holds as a continuous column: such columns have no implied bounds to
// read.
TEST(ImpliedVarBoundCut, ColumnsTheTableDoesNotKnowGiveNoCut) {
    // t, u binary and y (last) as in the first case of the table above: y - 12 t <= 4 puts the LP
    // at y = 10, t = 1/2.
    Problem p;
    p.maximize = true;
    p.rowGen = true;
    p.cols = {bin(-2), bin(0), cont(1, 0, 10)};
    p.rows = {{-INF, 4, {2, 0}, {1, -12}}, {-INF, 1, {0, 1}, {1, 1}}};
    struct Lookup {
        const char* what;
        int cols;                       // columns the table knows
        std::vector<int> extraBinaries; // problem columns the table takes for binaries
        int cuts;
    };
    const std::vector<Lookup> lookups = {
        {"y known to the table", 3, {}, 1},
        {"y beyond the table", 2, {}, 0},
        {"y a binary of the table", 3, {2}, 0},
    };
    for (const Lookup& l : lookups) {
        SCOPED_TRACE(l.what);
        CMIP mip;
        testmip::buildClassified(p, mip);
        atRoot(mip);
        // With y known, t = 0 caps it at 4; otherwise the table holds no claim on y.
        fillTable(mip, l.cuts > 0 ? std::vector<Claim>{{0, 0, 2, false, 4}} : std::vector<Claim>{}, l.cols,
                  l.extraBinaries);
        const int rows = mip.m_iRowNum;
        EXPECT_EQ(mip.genImplVarBounds(), l.cuts);
        EXPECT_EQ(mip.m_iRowNum, rows + l.cuts);
    }
}

// ---------------------------------------------------------------------------------------
// Implied variable-bound cuts from tables that probing filled
// ---------------------------------------------------------------------------------------

// Probing as MIP preprocessing runs it, on the problem as built and classified (at the end of
// preprocessInit, before the LP reductions move or remove anything); the implications it leaves
// in the table are read back as claims on the problem's columns (through the postsolve handles of
// the columns left) with their values in the problem's units.
class ProbedClaims : public CMIP {
public:
    ProbedClaims() : CMIP("probed") {}
    std::vector<Claim> claims;
    bool probed = false;

    bool preprocessInit() override {
        CMIP::preprocessInit();
        probed = probing(600, 600);
        if (probed && m_pImpl != nullptr) readClaims();
        return true;
    }

private:
    int problemCol(int j) const { return m_pPrepStack->handleOf(m_piVarHd[j]) - testmip::COL_HD_BASE; }
    void readClaims() {
        const CImpl& t = *m_pImpl;
        for (int c = 0; c < t.m_iBinNum; ++c) {
            const int bj = t.binColOf(c);
            for (int k = 0; k < t.m_iVarNum; ++k) {
                if (t.binIdxOf(k) >= 0) continue;
                for (const int at : {0, 1}) {
                    if (t.isDep(2 * c + at, -(k + 1)))
                        claims.push_back({problemCol(bj), at, problemCol(k), true, t.getImplLoBound(k)});
                    if (t.isDep(2 * c + at, k + 1))
                        claims.push_back({problemCol(bj), at, problemCol(k), false, t.getImplUpBound(k)});
                }
            }
        }
    }
};

// z integer on [0, 5] with z >= 2.5 x1 and y + z <= 8, y on [0, 8]: probing finds that x1 = 1
// forces z >= 3 and so y <= 5, which no row states (the LP allows z = 2.5 x1, y = 8 - 2.5 x1).
// The knapsack 2 x1 + 2 x2 + 3 x3 + 3 x4 <= 6 and the costs make the LP take x2 = x4 = 1 and
// x1 = 1/2, z = 1.25, y = 6.75, where z >= 3 x1 and y + 3 x1 <= 8 are violated.
Problem probedProblem() {
    Problem p;
    p.maximize = true;
    p.rowGen = true;
    // x1, x2, y, z, x3, x4.
    p.cols = {bin(12), bin(10), cont(1, 0, 8), {INT, 0.0, 0, 5}, bin(5), bin(14.7)};
    p.rows = {{0, INF, {3, 0}, {1, -2.5}},
              {-INF, 8, {2, 3}, {1, 1}},
              {-INF, 6, {0, 1, 4, 5}, {2, 2, 3, 3}},
              {-INF, 3, {0, 4, 5}, {1, 1, 2}}};
    return p;
}

TEST(ImpliedVarBoundCut, TablesThatProbingFilled) {
    const Problem p = probedProblem();
    ProbedClaims probe;
    probe.beSilent(true);
    testmip::build(p, probe);
    probe.closeMatrix();
    ASSERT_TRUE(probe.probed);
    // x1 = 1 implies y <= 5 and z >= 3.
    bool capsY = false, liftsZ = false;
    for (const Claim& c : probe.claims) {
        capsY |= c.bin == 0 && c.at == 1 && c.col == 2 && !c.lower && std::fabs(c.value - 5.0) < TOL;
        liftsZ |= c.bin == 0 && c.at == 1 && c.col == 3 && c.lower && std::fabs(c.value - 3.0) < TOL;
    }
    ASSERT_TRUE(capsY);
    ASSERT_TRUE(liftsZ);

    CMIP mip;
    testmip::buildClassified(p, mip);
    atRoot(mip);
    fillTable(mip, probe.claims);
    const int rows = mip.m_iRowNum;
    const int added = mip.genImplVarBounds();
    EXPECT_EQ(added, 2);
    const CutEnumerator e(p);
    const std::vector<double> x = lpPoint(mip, 6);
    EXPECT_NEAR(x[0], 0.5, TOL);
    std::map<int, CutRow> byCol;
    for (int i = rows; i < mip.m_iRowNum; ++i) {
        const CutRow r = rowOf(mip, i, 6);
        EXPECT_EQ(e.violation(r.a, r.lhs, r.rhs), "");
        for (const int j : {2, 3})
            if (std::fabs(r.a[j]) > TOL) byCol.emplace(j, r);
    }
    ASSERT_EQ(byCol.count(2), 1u);
    ASSERT_EQ(byCol.count(3), 1u);
    // y + 3 x1 <= 8 and z - 3 x1 >= 0, as stated with coefficient 1 on y and z.
    const CutRow& cy = byCol.at(2);
    EXPECT_NEAR(cy.a[0] / cy.a[2], 3.0, TOL);
    EXPECT_NEAR(cy.rhs / cy.a[2], 8.0, TOL);
    const CutRow& cz = byCol.at(3);
    EXPECT_NEAR(cz.a[0] / cz.a[3], -3.0, TOL);
    EXPECT_NEAR(cz.lhs / cz.a[3], 0.0, TOL);
    EXPECT_TRUE(cz.type & CMIP::CTR_ALL_INT);
}

} // namespace
