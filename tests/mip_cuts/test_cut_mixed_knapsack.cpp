// Mixed-knapsack cover cuts: the lifting function of a mixed cover on weights worked by hand, and
// mixedKnapsackCut called directly on aggregated rows laid out as the rounding separator leaves
// them, at LP points known by hand. Each cut is compared with the one worked by hand and held
// against every feasible point of its problem (of the node's box for a local cut, which must then
// cut off a point of the root box). Random mixed knapsacks, alone or aggregated with a second row
// at either sign, at the root and at a node, give cuts held against every feasible point.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "cutHarness.h"
#include "envCount.h"
#include "mipBuild.h"
#include "workViews.h"

namespace {

using cutharness::CutEnumerator;
using testmip::Problem;
using testmip::Row;

constexpr double INF = CLP::INF;
constexpr unsigned int INT = CLP::VAR_INTEGER;
constexpr double TOL = 1e-9;
// Least violation of the LP point that a cut worked by hand shows.
constexpr double LP_VIOLATION = 0.01;
// Problem k of the random sweep comes from the generator seeded with k times this odd number.
constexpr unsigned int SEED_SPREAD = 2654435761u;

TEST(MixedKnapsackCut, CoverLiftingWorkedCases) {
    // A cover of weights 7 and 6 with excess 2: A_1 = 7, A_2 = 13.
    const double heavy[] = {7, 13};
    struct Case {
        const char* what;
        int p;
        double a;
        double c;
    };
    const std::vector<Case> cases = {
        {"lighter than the heaviest cover item", 2, 5, 0},
        {"as heavy as the heaviest, within the tolerance", 2, 7, 0},
        {"heavier than the heaviest", 2, 8, 2},
        {"within lambda of two cover items", 2, 12, 3},
        {"as heavy as both", 2, 13, 4},
        {"heavier than all of them", 2, 15, 6},
        {"no cover item above lambda", 0, 15, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(CMIP::mixedCoverLift(c.a, c.p, heavy, 2.0, 1e-9), c.c, TOL);
    }
}

// One aggregation: the problem, the rows aggregated with their multipliers and sides, and the
// members of an aggregated item that replaces them (a pure packing group of equal coefficients).
struct Aggregation {
    std::vector<int> rows;
    std::vector<double> mults;
    std::vector<bool> right;
    std::vector<int> group;
};

struct NodeBound {
    int col = -1; // -1: the root
    bool upper = false;
    double value = 0.0;
};

struct Case {
    const char* what;
    Problem p;
    Aggregation agg;
    NodeBound node;
    double minViolation; // NAN: the default
    std::map<int, double> cut; // empty: no cut
    double rhs;
    bool local;
};

Problem problem(const std::vector<testmip::Col>& cols, const std::vector<Row>& rows) {
    Problem p;
    p.maximize = true;
    p.rowGen = true;
    p.cols = cols;
    p.rows = rows;
    return p;
}

// Lays the aggregated row of a out in the work arrays of mip (as the rounding separator leaves
// it) and returns its length and right side. The multipliers apply to the rows as classification
// left them (it may have made their coefficients integral), taken back to the problem's units:
// with unscaled columns the aggregated row and its cut then read as on paper.
int layOut(CMIP& mip, const Aggregation& a, double& rhs) {
    const int N = mip.m_iColNum, m = mip.m_iRowNum;
    std::vector<double> row(N, 0.0);
    rhs = 0.0;
    int* marks = zorva::WorkView(mip.m_pdAuxBuf, mip.m_iAuxBufLen).ints() + 2 * N;
    for (int i = 0; i < mip.m_iRoundFirstRow; ++i) marks[i] = 0;
    for (size_t q = 0; q < a.rows.size(); ++q) {
        const int i = a.rows[q];
        // The multiplier of the scaled row that gives the row in the problem's units.
        const double mu = std::ldexp(a.mults[q], -mip.m_pcRowScale[i]);
        for (int e = mip.m_piRowFirst[i]; e >= 0; e = mip.m_piRowNext[e]) row[mip.m_piEntryCol[e]] += mu * mip.m_pdEntryVal[e];
        rhs += mu * mip.m_pdCtrSide[2 * i + (a.right[q] ? 1 : 0)];
        mip.m_piAuxBuf[N + q] = i;
        mip.m_pdAuxRowBuf[m + q] = mu;
        marks[i] = a.right[q] ? static_cast<int>(q) + 1 : ~static_cast<int>(q);
    }
    int len = 0;
    for (int j = 0; j < N; ++j) {
        if (std::fabs(row[j]) <= mip.m_dZeroTol) continue;
        bool member = false;
        for (int g : a.group) member = member || g == j;
        if (member) continue;
        mip.m_pdAuxBuf[len] = row[j];
        mip.m_piAuxBuf[len++] = j;
    }
    if (!a.group.empty()) {
        int* lists = zorva::WorkView(mip.m_pdLineWork, mip.m_iMaxColNum).ints();
        for (size_t t = 0; t < a.group.size(); ++t) {
            EXPECT_NEAR(row[a.group[t]], row[a.group[0]], TOL);
            lists[t] = t + 1 < a.group.size() ? a.group[t] : ~a.group[t];
        }
        mip.m_pdAuxBuf[len] = row[a.group[0]];
        mip.m_piAuxBuf[len++] = N;
    }
    return len;
}

// The problem as the solver sees it once classified: columns it made implied integers are
// integer (a cut may rely on their integrality, which some point of every integer assignment
// with a feasible completion has).
Problem asClassified(const Problem& p, const CMIP& mip) {
    Problem q = p;
    for (size_t j = 0; j < q.cols.size(); ++j)
        if (mip.m_puVarType[j] & CLP::VAR_INTEGER) q.cols[j].type = INT;
    return q;
}

// 5 x1 + 6 x2 + 7 x3 over binaries x1..x3 (columns 0..2) with an extra column 3, maximising
// x1 + 6 x2 + 6 x3 plus the extra column's cost.
std::vector<testmip::Col> threeBinaries(testmip::Col extra) {
    return {{INT, 1, 0, 1}, {INT, 6, 0, 1}, {INT, 6, 0, 1}, extra};
}

// The SOS1 row over the given columns.
Row sosRow(const std::vector<int>& cols) {
    Row r{-INF, 1, cols, std::vector<double>(cols.size(), 1.0)};
    r.sos = CMIP::CTR_SOS1;
    return r;
}

TEST(MixedKnapsackCut, AggregatedRowsAtKnownPoints) {
    const Aggregation first{{0}, {1}, {true}, {}};
    const std::vector<Case> cases = {
        // At (0, 1, 5/7, 0) the cover {x2, x3} has excess 2 and s enlarges the capacity; x1
        // (weight 5, below the heaviest cover weight 7) gets no term.
        {"enlarging column", problem(threeBinaries({0u, -10, 0, 10}), {{-INF, 11, {0, 1, 2, 3}, {5, 6, 7, -1}}}),
         first, {}, NAN, {{1, 2}, {2, 2}, {3, -1}}, 2, false},
        // The first row with x2 and a fourth binary complemented (x2' = 1 - x2 at 0, x4' at
        // 1): the items ~x2' (weight 6, in the cover {~x2', x3} of excess 2) and ~x4' (weight 8,
        // outside it, lifted to 2) give their columns negated coefficients and lower the side.
        {"complemented items in and out of the cover",
         problem({{INT, 1, 0, 1}, {INT, -6, 0, 1}, {INT, 6, 0, 1}, {INT, 1, 0, 1}, {0u, -10, 0, 10}},
                 {{-INF, -3, {0, 1, 2, 3, 4}, {5, -6, 7, -8, -1}}}),
         first, {}, NAN, {{1, -2}, {2, 2}, {3, -2}, {4, -1}}, -2, false},
        // s held at its upper bound 1 with a negative coefficient only shrinks the capacity 11:
        // the plain lifted cover x2 + x3 <= 1.
        {"no enlarging column", problem(threeBinaries({0u, 1, 0, 1}), {{-INF, 10, {0, 1, 2, 3}, {5, 6, 7, -1}}}),
         first, {}, NAN, {{1, 1}, {2, 1}}, 1, false},
        // y, a member of an SOS row with an upper bound below 0.5, is measured from its lower bound
        // even at its upper bound 0.4: it only shrinks the capacity 11.8, and the binary knapsack
        // at (0, 1, 5/7) gives x2 + x3 <= 1.
        {"SOS column with a small upper bound",
         problem({{INT, 1, 0, 1}, {INT, 6, 0, 1}, {INT, 6, 0, 1}, {0u, 2, 0, 0.4}, {0u, 0, 0, 1}},
                 {{-INF, 11.8, {0, 1, 2, 3}, {5, 6, 7, 2}}, sosRow({3, 4})}),
         first, {}, NAN, {{1, 1}, {2, 1}}, 1, false},
        // At (0.6, 0.4, 0, 0) the cover {x1, x2} has excess 3, its weights are not above it, and
        // x3 gets no term. Such a cut is the row without its other items, never violated by a point
        // of the row: the least violation is lowered to see it.
        {"cover weights at most the excess",
         problem({{INT, 1.01, 0, 1}, {INT, 1, 0, 1}, {INT, 0.1, 0, 1}, {0u, -5, 0, 10}},
                 {{-INF, 3, {0, 1, 2, 3}, {3, 3, 2, -1}}, {-INF, 0.2, {0, 1}, {1, -1}}}),
         first, {}, -0.5, {{0, 3}, {1, 3}, {3, -1}}, 3, false},
        // g >= 1 at the node: the capacity is 11 and g enlarges it from its node bound, so the cut
        // 2 x2 + 2 x3 - g <= 1 cuts off x2 = 1, g = 0 of the root box.
        {"general integer on a node bound", problem(threeBinaries({INT, -5, 0, 3}), {{-INF, 10, {0, 1, 2, 3}, {5, 6, 7, -1}}}),
         first, {3, false, 1.0}, NAN, {{1, 2}, {2, 2}, {3, -1}}, 1, true},
        // The same with a continuous column (its coefficient keeps classification from making it
        // an implied integer): the node bound it enlarges the capacity from makes the cut local
        // just as well.
        {"continuous column on a node bound", problem(threeBinaries({0u, -5, 0, 6}), {{-INF, 10, {0, 1, 2, 3}, {5, 6, 7, -0.5}}}),
         first, {3, false, 2.0}, NAN, {{1, 2}, {2, 2}, {3, -0.5}}, 1, true},
        // x0 + x1 <= 1 makes x0 + x1 an item of weight 8; at (0, 5/8, 1, 0, 0) the cover {x2, item}
        // has excess 3, and both members of the item get its coefficient.
        {"aggregated packing item",
         problem({{INT, 7, 0, 1}, {INT, 7.2, 0, 1}, {INT, 6, 0, 1}, {INT, 4, 0, 1}, {0u, -10, 0, 10}},
                 {{-INF, 11, {0, 1, 2, 3, 4}, {8, 8, 6, 5, -1}}, {-INF, 1, {0, 1}, {1, 1}}}),
         {{0}, {1}, {true}, {0, 1}}, {}, NAN, {{0, 3}, {1, 3}, {2, 3}, {4, -1}}, 3, false},
        // y - w >= 1 enters at its left side with multiplier 1 to remove y: its slack enlarges the
        // capacity 9 of 5 x1 + 6 x2 + 7 x3 - w <= 9. At (0, 1, 3/7, 1, 0) the cover {x2, x3} has
        // excess 4; the slack brings y back and takes w out again.
        {"enlarging slack of an aggregated row",
         problem({{INT, 1, 0, 1}, {INT, 6, 0, 1}, {INT, 6, 0, 1}, {0u, -10, 0, 10}, {0u, -10, 0, 5}},
                 {{-INF, 8, {0, 1, 2, 3}, {5, 6, 7, -1}}, {1, INF, {3, 4}, {1, -1}}}),
         {{0, 1}, {1, 1}, {true, false}, {}}, {}, NAN, {{1, 4}, {2, 4}, {3, -1}}, 3, false},
        // The same with y >= 1 alone: only the slack enlarges the binary knapsack, and no cut is made.
        {"enlarging slack without enlarging column",
         problem(threeBinaries({0u, -10, 0, 10}), {{-INF, 8, {0, 1, 2, 3}, {5, 6, 7, -1}}, {1, INF, {3}, {1}}}),
         {{0, 1}, {1, 1}, {true, false}, {}}, {}, NAN, {}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMIP mip;
        testmip::buildClassified(c.p, mip);
        const int N = mip.m_iColNum;
        mip.m_pdRootBd = new double[2 * N];
        for (int j = 0; j < N; ++j) {
            mip.m_pdRootBd[2 * j] = mip.loBoundOf(j);
            mip.m_pdRootBd[2 * j + 1] = mip.upBoundOf(j);
        }
        if (c.node.col >= 0) {
            if (c.node.upper) mip.setVarUpBound(c.node.col, c.node.value);
            else mip.setVarLoBound(c.node.col, c.node.value);
        }
        ASSERT_EQ(mip.solveLP(false), 0);
        mip.m_iCurNode = c.node.col >= 0 ? 1 : 0;
        mip.m_iRoundFirstRow = mip.m_iRowNum;
        // The length limit of cuts the root sets.
        mip.m_iMaxCutLen = mip.m_iMaxCutLenTop;
        for (int j = 0; j < N; ++j) ASSERT_EQ(mip.m_pcColScale[j], 0) << "the fixture reads columns unscaled";
        if (!std::isnan(c.minViolation)) mip.m_sCutProp[CMIP::CUT_MIXED_KNAPSACK].m_dMinViolation = c.minViolation;
        std::vector<double> x(N);
        for (int j = 0; j < N; ++j) x[j] = mip.getVarValue(j);

        // A column map left stale by an earlier use is reset on entry.
        int* map = zorva::WorkView(mip.m_pdNorm, mip.m_iMaxColNum).ints();
        for (int j = 0; j < N; ++j) map[j] = j;
        double rhs = 0.0;
        const int len = layOut(mip, c.agg, rhs);
        const double rowRhs = rhs;
        unsigned int type = 0;
        const int got = mip.mixedKnapsackCut(len, static_cast<int>(c.agg.rows.size()), rhs, type, false);
        for (int j = 0; j < N; ++j) EXPECT_EQ(map[j], -1) << j;
        if (c.cut.empty()) {
            EXPECT_EQ(got, 0);
            EXPECT_EQ(rhs, rowRhs);
            continue;
        }
        ASSERT_GT(got, 0);
        std::map<int, double> cut;
        std::vector<double> a(N, 0.0);
        for (int e = 0; e < got; ++e) {
            cut[mip.m_piAuxBuf[e]] = mip.m_pdAuxBuf[e];
            a[mip.m_piAuxBuf[e]] = mip.m_pdAuxBuf[e];
        }
        ASSERT_EQ(cut.size(), c.cut.size());
        for (const auto& [j, v] : c.cut) EXPECT_NEAR(cut[j], v, TOL) << "column " << j;
        EXPECT_NEAR(rhs, c.rhs, TOL);
        EXPECT_EQ((type & CMIP::CTR_LOCAL) != 0, c.local);

        double act = 0.0;
        for (int j = 0; j < N; ++j) act += a[j] * x[j];
        if (std::isnan(c.minViolation)) {
            EXPECT_GT(act, rhs + LP_VIOLATION);
        }
        const Problem solved = asClassified(c.p, mip);
        const CutEnumerator en(solved);
        if (c.local) {
            cutharness::Box box = cutharness::problemBox(solved);
            (c.node.upper ? box.up : box.lo)[c.node.col] = c.node.value;
            EXPECT_EQ(en.violation(a, -INF, rhs, &box), "");
            EXPECT_NE(en.violation(a, -INF, rhs), "") << "a local cut that holds everywhere";
        } else {
            EXPECT_EQ(en.violation(a, -INF, rhs), "");
        }
    }
}

// A random mixed knapsack: 3-6 binaries with weights of either sign, a general integer on [0, 3]
// and one or two continuous columns on [0, u] (u up to 4), the row sum a x <= b taken around a
// random point, and a second row over a few of the columns with one side, also holding there.
// Costs favour the binaries of positive weight so that the LP point fills the knapsack.
Problem randomMixedKnapsack(std::mt19937& rng) {
    auto pick = [&rng](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned int>(hi - lo + 1)); };
    Problem p;
    p.maximize = true;
    p.rowGen = true;
    const int nb = pick(3, 6), nc = pick(1, 2);
    for (int j = 0; j < nb; ++j) p.cols.push_back({INT, static_cast<double>(pick(1, 10)), 0, 1});
    p.cols.push_back({INT, static_cast<double>(pick(-3, 3)), 0, 3});
    for (int j = 0; j < nc; ++j) p.cols.push_back({0u, pick(-20, 4) / 4.0, 0, static_cast<double>(pick(1, 4))});
    const int n = static_cast<int>(p.cols.size());
    std::vector<double> point(n);
    for (int j = 0; j < n; ++j) point[j] = j <= nb ? pick(0, static_cast<int>(p.cols[j].up)) : p.cols[j].up * pick(0, 4) / 4.0;
    Row r0{-INF, 0, {}, {}};
    for (int j = 0; j < n; ++j) {
        double a = j < nb ? pick(-4, 9) : pick(-8, 8) / 2.0;
        if (a == 0.0) a = 1.0;
        r0.col.push_back(j);
        r0.val.push_back(a);
        r0.rhs += a * point[j];
    }
    r0.rhs += pick(0, 3);
    Row r1{-INF, INF, {}, {}};
    double act = 0.0;
    for (int j = 0; j < n; ++j) {
        if (pick(0, 2) != 0 && j != nb + 1) continue;
        const double a = pick(-3, 3) + (pick(0, 1) ? 0.0 : 0.5);
        if (a == 0.0) continue;
        r1.col.push_back(j);
        r1.val.push_back(a);
        act += a * point[j];
    }
    if (pick(0, 1)) r1.rhs = act + pick(0, 2);
    else r1.lhs = act - pick(0, 2);
    p.rows = {r0, r1};
    return p;
}

// Each problem is tried at the root and at a node that raises the lower bound of the general
// integer, with row 0 alone at its right side and aggregated with row 1 at its side and a
// multiplier of either sign. ZORVA_RANDOM_MIXED_KNAPSACKS sets the number of problems.
TEST(MixedKnapsackCut, RandomAggregationsGiveCutsThatKeepEveryPoint) {
    const int count = testenv::count("ZORVA_RANDOM_MIXED_KNAPSACKS", 200);
    const std::vector<double> mults = {0.0, 1.0, -1.0, 0.5, -2.0};
    int cuts = 0, localCuts = 0;
    for (int seed = 1; seed <= count; ++seed) {
        std::mt19937 rng(static_cast<unsigned int>(seed) * SEED_SPREAD);
        const Problem p = randomMixedKnapsack(rng);
        Problem solved;
        {
            CMIP mip;
            testmip::buildClassified(p, mip);
            solved = asClassified(p, mip);
        }
        const CutEnumerator en(solved);
        const int g = static_cast<int>(std::count_if(p.cols.begin(), p.cols.end(),
                                                     [](const testmip::Col& c) { return c.up == 1.0 && c.type == INT; }));
        for (const bool node : {false, true}) {
            for (const double mu : mults) {
                const std::string where = "problem " + std::to_string(seed) + (node ? " at a node" : " at the root") +
                                          ", multiplier " + std::to_string(mu) + "\n" + cutharness::describe(solved);
                CMIP mip;
                testmip::buildClassified(p, mip);
                const int N = mip.m_iColNum;
                mip.m_pdRootBd = new double[2 * N];
                for (int j = 0; j < N; ++j) {
                    mip.m_pdRootBd[2 * j] = mip.loBoundOf(j);
                    mip.m_pdRootBd[2 * j + 1] = mip.upBoundOf(j);
                }
                if (node) mip.setVarLoBound(g, 1.0);
                if (mip.solveLP(false) != 0) break;
                mip.m_iCurNode = node ? 1 : 0;
                mip.m_iRoundFirstRow = mip.m_iRowNum;
                mip.m_iMaxCutLen = mip.m_iMaxCutLenTop;
                Aggregation agg{{0}, {1}, {true}, {}};
                if (mu != 0.0) {
                    agg.rows.push_back(1);
                    agg.mults.push_back(mu);
                    agg.right.push_back(p.rows[1].hasRhs());
                }
                double rhs = 0.0;
                const int len = layOut(mip, agg, rhs);
                unsigned int type = 0;
                const int got = mip.mixedKnapsackCut(len, static_cast<int>(agg.rows.size()), rhs, type, false);
                if (got == 0) continue;
                ++cuts;
                std::vector<double> a(N, 0.0);
                for (int e = 0; e < got; ++e) {
                    const int j = mip.m_piAuxBuf[e];
                    a[j] += std::ldexp(mip.m_pdAuxBuf[e], -mip.m_pcColScale[j]);
                }
                cutharness::Box box = cutharness::problemBox(solved);
                const bool local = (type & CMIP::CTR_LOCAL) != 0;
                localCuts += local;
                if (node) box.lo[g] = 1.0;
                EXPECT_EQ(en.violation(a, -INF, rhs, local ? &box : nullptr), "") << (local ? "local" : "global") << " cut, " << where;
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
    EXPECT_GT(cuts, count / 10);
    ::testing::Test::RecordProperty("mixedKnapsackCuts", cuts);
    ::testing::Test::RecordProperty("localMixedKnapsackCuts", localCuts);
}

} // namespace
