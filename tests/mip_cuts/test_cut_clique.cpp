// Clique cuts: the packing-row separator on graphs worked by hand (the triangle, the 5-cycle, K4, a
// column at 0 that completes the clique) and the bound they reach, the limit of 128 slots, cliques
// of random conflict graphs held against the rows, the round's duplicate list left intact, the
// signatures, the implication-table separator on a table that probing filled and on tables that
// know columns the LP does not have as binaries, the look-ahead of that separator against calling
// the table for every clique, and small MIPLIB problems solved to their known optima with the
// family alone. Random MIPs searched with the family alone are in test_cut_family_sweep.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cutFamilySweep.h"
#include "cutHarness.h"
#include "envCount.h"
#include "impl.h"
#include "mipBuild.h"
#include "mipCheck.h"
#include "mipThreads.h"
#include "mpsData.h"
#include "mpsMarkers.h"
#include "mpsMipBuild.h"
#include "separatorCall.h"

namespace {

using sepcall::atRoot;
using testmip::Problem;
using testmip::Row;

constexpr double INF = CLP::INF;
constexpr unsigned int BIN = CLP::VAR_INTEGER;
constexpr double TOL = 1e-9;
constexpr int NO_SCALING = 2; // the scaling method that leaves the matrix as built

// max sum x over n binaries with the packing rows sum x <= 1 over each set of rows; costs other
// than 1 where given.
Problem packingProblem(int n, const std::vector<std::vector<int>>& rows, const std::vector<double>& cost = {}) {
    Problem p;
    p.maximize = true;
    p.rowGen = true;
    for (int j = 0; j < n; ++j) p.cols.push_back({BIN, cost.empty() ? 1.0 : cost[j], 0.0, 1.0});
    for (const std::vector<int>& r : rows) p.rows.push_back({-INF, 1.0, r, std::vector<double>(r.size(), 1.0)});
    return p;
}

// All pairs of 0..n-1 as rows.
std::vector<std::vector<int>> completeGraph(int n) {
    std::vector<std::vector<int>> rows;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) rows.push_back({i, j});
    return rows;
}

// The value of the current LP in the problem's units and sense.
double lpValue(CMIP& mip) { return mip.CLP::getObjVal(); }

// The columns of row i, in the order the row holds them, with its right side in its own units.
std::vector<int> columnsOf(const CMIP& mip, int i, double& rhs, std::vector<double>& vals) {
    std::vector<int> cols;
    vals.clear();
    const double s = std::ldexp(1.0, -mip.m_pcRowScale[i]);
    for (int e = mip.m_piRowFirst[i]; e >= 0; e = mip.m_piRowNext[e]) {
        cols.push_back(mip.m_piEntryCol[e]);
        vals.push_back(mip.m_pdEntryVal[e] * s);
    }
    rhs = mip.m_pdCtrSide[2 * i + 1] * s;
    return cols;
}

// Empty when the columns of row i are distinct, each pair shares a row of the problem p, the
// coefficients are 1 and the side 1; otherwise what is wrong.
std::string cliqueFault(const CMIP& mip, int i, const Problem& p) {
    double rhs = 0.0;
    std::vector<double> vals;
    const std::vector<int> cols = columnsOf(mip, i, rhs, vals);
    if (std::fabs(rhs - 1.0) > TOL) return "side " + std::to_string(rhs);
    std::set<int> seen;
    for (size_t t = 0; t < cols.size(); ++t) {
        if (std::fabs(vals[t] - 1.0) > TOL) return "coefficient " + std::to_string(vals[t]);
        if (!seen.insert(cols[t]).second) return "column " + std::to_string(cols[t]) + " twice";
    }
    for (size_t s = 0; s < cols.size(); ++s)
        for (size_t t = s + 1; t < cols.size(); ++t) {
            bool shared = false;
            for (const Row& r : p.rows) {
                const bool a = std::find(r.col.begin(), r.col.end(), cols[s]) != r.col.end();
                const bool b = std::find(r.col.begin(), r.col.end(), cols[t]) != r.col.end();
                shared = shared || (a && b);
            }
            if (!shared)
                return "columns " + std::to_string(cols[s]) + " and " + std::to_string(cols[t]) + " share no row";
        }
    return "";
}

// ---------------------------------------------------------------------------------------
// The packing-row separator
// ---------------------------------------------------------------------------------------

// The triangle at (1/2, 1/2, 1/2) gives x0 + x1 + x2 <= 1, once although all three rows are tight
// (the same clique has the same signature), and the LP bound falls from 1.5 to 1. The 5-cycle has
// no clique of more than two columns: no cut, bound 2.5. K4 gives the clique of all four, bound 2
// to 1. A column at 0 (its cost negative) that meets every column of the triangle in a packing row
// completes the clique. A triangle whose third row is local to the node gives a local cut there.
TEST(CliqueCut, PackingGraphsWorkedByHand) {
    struct Case {
        const char* what;
        Problem p;
        std::vector<int> cut; // empty: no cut
        double before, after;
        int localRow = -1; // a row local to node 1, where the separator then runs
    };
    const std::vector<Case> cases = {
        {"triangle", packingProblem(3, completeGraph(3)), {0, 1, 2}, 1.5, 1.0},
        {"5-cycle", packingProblem(5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {0, 4}}), {}, 2.5, 2.5},
        {"K4", packingProblem(4, completeGraph(4)), {0, 1, 2, 3}, 2.0, 1.0},
        {"a column at 0 completes the triangle",
         packingProblem(4, {{0, 1}, {1, 2}, {0, 2}, {0, 3}, {1, 3}, {2, 3}}, {1, 1, 1, -1}), {0, 1, 2, 3}, 1.5, 1.0},
        {"a local row makes a local cut", packingProblem(3, completeGraph(3)), {0, 1, 2}, 1.5, 1.0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMIP mip;
        testmip::buildClassified(c.p, mip);
        ASSERT_GE(mip.m_iPurePackingList, 0);
        if (c.localRow >= 0) mip.m_puCtrType[c.localRow] |= CMIP::CTR_LOCAL;
        atRoot(mip);
        if (c.localRow >= 0) mip.m_iCurNode = 1;
        EXPECT_NEAR(lpValue(mip), c.before, TOL);
        const int rows = mip.m_iRowNum;
        const int added = mip.clickCut();
        ASSERT_EQ(added, c.cut.empty() ? 0 : 1);
        ASSERT_EQ(mip.m_iRowNum, rows + added);
        if (added == 0) continue;
        double rhs = 0.0;
        std::vector<double> vals;
        std::vector<int> cols = columnsOf(mip, rows, rhs, vals);
        std::sort(cols.begin(), cols.end());
        EXPECT_EQ(cols, c.cut);
        EXPECT_EQ(cliqueFault(mip, rows, c.p), "");
        const unsigned int pure = CMIP::CTR_PACKING | CMIP::CTR_NO_COMPL | CMIP::CTR_UNIT_COEFF;
        EXPECT_EQ(mip.m_puCtrType[rows] & pure, pure);
        EXPECT_EQ((mip.m_puCtrType[rows] & CMIP::CTR_LOCAL) != 0, c.localRow >= 0);
        ASSERT_EQ(mip.solveLP(false), 0);
        EXPECT_NEAR(lpValue(mip), c.after, TOL);
    }
}

// A row x0 + x2 >= 1 of unit binaries that carries the packing bits (the branching rows of fixings
// are typed so) joins the pure packing list, but it is no packing row: with it the 5-cycle's x0 and
// x2 may both be 1, so x0 + x1 + x2 <= 1 would cut off the point (1, 0, 1, 0, 0). No cut is made.
TEST(CliqueCut, ARowWithoutARightSideOfOneIsNoPackingRow) {
    CMIP mip;
    testmip::buildClassified(packingProblem(5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {0, 4}}), mip);
    atRoot(mip);
    int cols[2] = {0, 2};
    double vals[2] = {1.0, 1.0};
    const unsigned int type =
        CMIP::CTR_ALL_INT | CMIP::CTR_INT_DATA | CMIP::CTR_UNIT_COEFF | CMIP::CTR_NO_COMPL | CMIP::CTR_PACKING;
    const int i = mip.addCut(-2, type, 1.0, INF, 2, vals, cols, true, 0, 0);
    ASSERT_EQ(mip.m_iPurePackingList, i);
    atRoot(mip);
    EXPECT_NEAR(lpValue(mip), 2.5, TOL);
    EXPECT_EQ(mip.clickCut(), 0);
}

// K140 at its LP point (every column 1/2, all basic): the clique of every column would need 140
// slots. It stops at the 128 slots of the four mask words, each column once.
TEST(CliqueCut, ACliqueHoldsAtMost128Columns) {
    const Problem p = packingProblem(140, completeGraph(140));
    CMIP mip;
    testmip::buildClassified(p, mip);
    atRoot(mip);
    ASSERT_NEAR(lpValue(mip), 70.0, 1e-7);
    mip.m_sCutProp[CMIP::CUT_CLICK].m_iMaxCuts = 1;
    const int rows = mip.m_iRowNum;
    ASSERT_EQ(mip.clickCut(), 1);
    double rhs = 0.0;
    std::vector<double> vals;
    EXPECT_EQ(columnsOf(mip, rows, rhs, vals).size(), 128u);
    EXPECT_EQ(cliqueFault(mip, rows, p), "");
}

// Random conflict graphs (packing rows of two to four columns, one column at 0 in some of them):
// every cut is a clique of the rows, each column once, and the LP point violates it. The
// extension passes move columns between slots and shrink the clique on these graphs.
TEST(CliqueCut, CliquesOfRandomGraphsAreCliquesOfTheRows) {
    int cuts = 0;
    for (int seed = 1; seed <= 300; ++seed) {
        std::mt19937 rng(static_cast<unsigned int>(seed));
        const int n = 8 + static_cast<int>(rng() % 25);
        const int m = n + static_cast<int>(rng() % (2 * n));
        std::vector<std::vector<int>> rows;
        for (int r = 0; r < m; ++r) {
            const int len = 2 + static_cast<int>(rng() % 3);
            std::vector<int> row;
            while (static_cast<int>(row.size()) < len) {
                const int j = static_cast<int>(rng() % n);
                if (std::find(row.begin(), row.end(), j) == row.end()) row.push_back(j);
            }
            rows.push_back(row);
        }
        std::vector<double> cost(n);
        for (double& c : cost) c = 1.0 + static_cast<double>(rng() % 5) - (rng() % 6 == 0 ? 7.0 : 0.0);
        const Problem p = packingProblem(n, rows, cost);
        CMIP mip;
        testmip::buildClassified(p, mip);
        if (mip.m_iPurePackingList < 0) continue;
        atRoot(mip);
        std::vector<double> x(n);
        for (int j = 0; j < n; ++j) x[j] = mip.getVarValue(j);
        const int first = mip.m_iRowNum;
        const int added = mip.clickCut();
        cuts += added;
        for (int i = first; i < first + added; ++i) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", cut " + std::to_string(i - first));
            ASSERT_EQ(cliqueFault(mip, i, p), "");
            double rhs = 0.0, lhs = 0.0;
            std::vector<double> vals;
            for (const int j : columnsOf(mip, i, rhs, vals)) lhs += x[j];
            EXPECT_GT(lhs, 1.0 + mip.m_sCutProp[CMIP::CUT_CLICK].m_dMinViolation);
        }
    }
    EXPECT_GT(cuts, 100);
}

// The round's duplicate list lives in m_pdAuxRowBuf; the clique separator keeps its row masks
// elsewhere, so the cuts accepted before it are still known as duplicates after it.
TEST(CliqueCut, TheRoundsDuplicateListSurvivesTheSeparator) {
    CMIP mip;
    testmip::buildClassified(packingProblem(4, completeGraph(4)), mip);
    atRoot(mip);
    const int cols[2] = {0, 1};
    const double vals[2] = {1.0, 1.0};
    ASSERT_TRUE(mip.isNewCut(2, cols, vals, -INF, 1.0, 0));
    ASSERT_TRUE(mip.isNewCut(1, cols, vals, -INF, 1.0, 0));
    ASSERT_EQ(mip.clickCut(), 1);
    EXPECT_FALSE(mip.isNewCut(2, cols, vals, -INF, 1.0, 0));
    EXPECT_FALSE(mip.isNewCut(1, cols, vals, -INF, 1.0, 0));
}

// The signatures in 32-bit unsigned arithmetic, also for column indices whose products leave the
// int range.
TEST(CliqueCut, SignaturesWrapIn32Bits) {
    const std::vector<std::vector<int>> cases = {{0, 1, 2}, {5}, {100000000, 2000000000, 2147483647}};
    for (const std::vector<int>& cols : cases) {
        std::uint64_t e1 = 0, e2 = 0;
        for (size_t t = 0; t < cols.size(); ++t) {
            const std::uint64_t j = static_cast<std::uint64_t>(cols[t]);
            e1 += 13 * j + j % 4 + ((97 * j) & 0xffffffffu) % 13673;
            e2 += (t + 1) * j + j % 16 + ((47 * j) & 0xffffffffu) % 8011;
        }
        std::uint32_t s1 = 0, s2 = 0;
        CMIP::clickSignature(static_cast<int>(cols.size()), cols.data(), s1, s2);
        EXPECT_EQ(s1, static_cast<std::uint32_t>(e1));
        EXPECT_EQ(s2, static_cast<std::uint32_t>(e2));
    }
}

// ---------------------------------------------------------------------------------------
// The implication-table separator
// ---------------------------------------------------------------------------------------

// max 2 x0 + 3 x1 + 4 x2 + x3 with 3 x0 + 4 x1 + 5 x2 + 2 x3 <= 6: no two of x0, x1, x2 fit
// together, which probing records in the table (and it tightens the row's coefficients); the
// clique x0 + x1 + x2 <= 1 is no row of the problem. The LP point takes more than one of the three
// in sum, and with the clique cut the LP bound falls to the optimum 4.
TEST(CliqueCut, ImpliedCliquesOfATableThatProbingFilled) {
    Problem p;
    p.maximize = true;
    p.rowGen = true;
    for (const double c : {2.0, 3.0, 4.0, 1.0}) p.cols.push_back({BIN, c, 0.0, 1.0});
    p.rows = {{-INF, 6, {0, 1, 2, 3}, {3, 4, 5, 2}}};
    CMIP mip;
    mip.m_iScalingMethod = NO_SCALING;
    testmip::buildClassified(p, mip);
    mip.probeInit(nullptr);
    mip.m_pImpl = CImpl::create(mip.m_iColNum, mip.m_iBinVarNum);
    ASSERT_NE(mip.m_pImpl, nullptr);
    ASSERT_TRUE(mip.m_pImpl->reset(mip.m_iColNum, mip.m_iBinVarNum, CMIP::VAR_BINARY, mip.m_puVarType, mip.m_pdVarBd));
    for (int j = 0; j < 4; ++j) {
        int vbds = 0, mod = 0, impl = 0;
        ASSERT_TRUE(mip.probeVar(j, true, vbds, mod, impl));
    }
    ASSERT_TRUE(mip.m_pImpl->isDep(2 * mip.m_pImpl->binIdxOf(0) + 1, 3)); // x0 at 1 excludes x2 at 1
    atRoot(mip);
    EXPECT_GT(lpValue(mip), 4.1);
    const int rows = mip.m_iRowNum;
    const int added = mip.genImpliedClicks();
    ASSERT_GE(added, 1);
    bool clique = false;
    for (int i = rows; i < rows + added; ++i) {
        double rhs = 0.0;
        std::vector<double> vals;
        std::vector<int> cols = columnsOf(mip, i, rhs, vals);
        std::sort(cols.begin(), cols.end());
        clique = clique || (cols == std::vector<int>{0, 1, 2} && std::fabs(rhs - 1.0) < TOL);
    }
    EXPECT_TRUE(clique);
    // A second call in the same round finds only cuts the round already has.
    EXPECT_EQ(mip.genImpliedClicks(), 0);
    ASSERT_EQ(mip.solveLP(false), 0);
    EXPECT_NEAR(lpValue(mip), 4.0, TOL);
    mip.freeImpl();
}

// A table whose binaries are not all binaries of the LP: it was made when columns 2..4 (continuous
// here) were binary, or it knows two more columns than the LP has. Their exclusions with x0 and x1
// would make cliques through columns that are no binaries of the LP; no cut may hold them. At the
// LP point (1/2, 1, 0, 0, 0) the clique x0 + x1 <= 1 remains (the row allows no two binaries at 1).
// A table larger than the LP's column capacity gives no cut.
TEST(CliqueCut, TableBinariesThatTheLpDoesNotHaveTakeNoPart) {
    Problem p;
    p.maximize = true;
    p.rowGen = true;
    p.cols = {{BIN, 1.0, 0.0, 1.0}, {BIN, 1.0, 0.0, 1.0}};
    for (int j = 2; j < 5; ++j) p.cols.push_back({0u, 0.5, 0.0, 1.0});
    p.rows = {{-INF, 1.5, {0, 1, 2, 3, 4}, {1, 1, 1, 1, 1}}};
    for (const int extra : {0, 2}) {
        SCOPED_TRACE(extra == 0 ? "columns of the LP" : "columns beyond the LP");
        CMIP mip;
        testmip::buildClassified(p, mip);
        const int n = mip.m_iColNum + extra;
        std::vector<unsigned int> type(n, CMIP::VAR_BINARY);
        std::vector<double> bd(2 * n, 0.0);
        for (int j = 0; j < n; ++j) bd[2 * j + 1] = 1.0;
        mip.m_pImpl = CImpl::create(n, n);
        ASSERT_NE(mip.m_pImpl, nullptr);
        ASSERT_TRUE(mip.m_pImpl->reset(n, n, CMIP::VAR_BINARY, type.data(), bd.data()));
        // Every pair of the columns excludes each other at 1.
        for (int a = 1; a <= n; ++a)
            for (int b = a + 1; b <= n; ++b) mip.m_pImpl->setDep(a, b);
        atRoot(mip);
        ASSERT_NEAR(lpValue(mip), 1.5, TOL);
        const int rows = mip.m_iRowNum;
        const int added = mip.genImpliedClicks();
        if (extra == 0) {
            ASSERT_EQ(added, 1);
            double rhs = 0.0;
            std::vector<double> vals;
            std::vector<int> cols = columnsOf(mip, rows, rhs, vals);
            std::sort(cols.begin(), cols.end());
            EXPECT_EQ(cols, (std::vector<int>{0, 1}));
            EXPECT_NEAR(rhs, 1.0, TOL);
        }
        for (int i = rows; i < rows + added; ++i) {
            double rhs = 0.0;
            std::vector<double> vals;
            for (const int j : columnsOf(mip, i, rhs, vals)) EXPECT_LT(j, 2) << "cut " << i - rows;
        }
        mip.freeImpl();
    }
}

// The look-ahead of the implication separator skips getClick calls whose clique cannot be violated
// enough. On random tables (exclusions of both signs, sparse and dense) and LP points that weigh few
// literals, every literal must give the same cliques, in the same order, as calling getClick until
// it returns -1 and keeping its nonzero results.
TEST(CliqueCut, TheLookAheadKeepsEveryCliqueOfTheTable) {
    std::mt19937 rng(20261217);
    int skippable = 0;
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const int b = 8 + static_cast<int>(rng() % 40);
        std::vector<unsigned int> type(b, CMIP::VAR_BINARY);
        std::vector<double> bd(2 * b, 0.0);
        for (int j = 0; j < b; ++j) bd[2 * j + 1] = 1.0;
        CImpl* T = CImpl::create(b, b);
        ASSERT_NE(T, nullptr);
        ASSERT_TRUE(T->reset(b, b, CMIP::VAR_BINARY, type.data(), bd.data()));
        const unsigned int density = 20 + rng() % 70;
        for (int i = 1; i <= b; ++i)
            for (int j = i + 1; j <= b; ++j)
                if (rng() % 100 < density) T->setDep(rng() % 4 == 0 ? -i : i, rng() % 4 == 0 ? -j : j);
        // Most binaries at 0 or 1, a few fractional.
        std::vector<double> x(b);
        for (double& v : x) {
            const unsigned int r = rng() % 10;
            v = r < 5 ? 0.0 : r < 7 ? 1.0 : static_cast<double>(rng() % 1000) / 1000.0;
        }
        std::vector<int> list(b), listAhead(b), sign(b + 1), cols(b + 1);
        std::vector<double> w(b + 1), coef(b + 1);
        for (int c = 0; c < b; ++c) {
            for (const int lit : {c + 1, -(c + 1)}) {
                const int k0 = T->initClick(lit, list.data(), x.data(), sign.data(), w.data());
                if (k0 <= 0) continue;
                listAhead = list;
                std::vector<std::vector<double>> every, ahead;
                int k = k0;
                for (;;) {
                    int rhs = 0;
                    const int len = T->getClick(lit, list.data(), x.data(), k, cols.data(), coef.data(), rhs);
                    if (len < 0) break;
                    if (len == 0) {
                        ++skippable;
                        continue;
                    }
                    std::vector<double> cut(cols.begin(), cols.begin() + len);
                    cut.insert(cut.end(), coef.begin(), coef.begin() + len);
                    cut.push_back(rhs);
                    every.push_back(cut);
                }
                k = k0;
                for (;;) {
                    int rhs = 0;
                    const int len =
                        CMIP::nextImpliedClick(*T, lit, listAhead.data(), x.data(), k, cols.data(), coef.data(), rhs);
                    if (len < 0) break;
                    ASSERT_GT(len, 0);
                    std::vector<double> cut(cols.begin(), cols.begin() + len);
                    cut.insert(cut.end(), coef.begin(), coef.begin() + len);
                    cut.push_back(rhs);
                    ahead.push_back(cut);
                }
                EXPECT_EQ(ahead, every) << "literal " << lit;
            }
        }
        delete T;
    }
    // The tables give calls that find nothing, which the look-ahead is there to skip.
    EXPECT_GT(skippable, 0);
}

// ---------------------------------------------------------------------------------------
// MIPLIB problems
// ---------------------------------------------------------------------------------------

// Small MIPLIB problems solved with the clique family alone on 2 threads reach their known optima
// (the solution checked against every row), and the family cuts on them.
TEST(CliqueCut, MiplibProblemsReachTheirOptima) {
    for (const char* name : {"p0548", "misc03"}) {
        const cutsweep::MiplibOutcome o = cutsweep::solveMiplibWithTypes(name, {CMIP::CUT_CLICK}, 2);
        EXPECT_EQ(o.failure, "") << name;
        EXPECT_GT(o.cuts, 0) << name;
    }
}

} // namespace
