// The MIP preprocessing reductions one at a time, and the driver that runs them.
//
// A reduction is applied to a classified problem and the problem it leaves is read back and
// enumerated: reductions that keep the integer points (row rewrites, bounds implied by the rows)
// must give the same optimum under several objectives, so that a point they wrongly cut off is the
// unique optimum of one of them; reductions that argue from the cost (monotone columns, the record)
// must keep the optimum of the problem's own objective. The driver is checked end to end against
// enumeration on the cases that once went wrong and on random problems.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cmip.h"
#include "envCount.h"
#include "mipBuild.h"
#include "mipCheck.h"
#include "mipEnumerate.h"
#include "mipProblem.h"
#include "mpsData.h"
#include "mpsMipBuild.h"
#include "randomMip.h"

namespace {

using testmip::Col;
using testmip::Problem;
using testmip::Row;

constexpr double INF = CLP::INF;
constexpr unsigned int INT = CLP::VAR_INTEGER;
constexpr double TOL = 1e-6;

// The problem a CMIP holds now (columns and rows by index, internal maximisation sense). Columns
// keep the kinds of p: a column that classification found to be an implied integer stays
// continuous for the enumeration, which needs finite bounds on integer columns.
Problem readBack(const CMIP& mip, const Problem& p) {
    Problem q;
    q.maximize = true;
    for (int j = 0; j < mip.m_iColNum; ++j) {
        Col c;
        c.type = p.cols[j].type;
        c.cost = mip.m_pdCost[j];
        c.lo = mip.loBoundOf(j);
        c.up = mip.upBoundOf(j);
        q.cols.push_back(c);
    }
    for (int i = 0; i < mip.m_iRowNum; ++i) {
        if (mip.m_piRowFirst[i] < 0) continue;
        Row r;
        const unsigned int t = mip.m_puCtrType[i];
        r.lhs = (t & CLP::CTR_HAS_LHS) ? mip.m_pdCtrSide[2 * i] : -INF;
        r.rhs = (t & CLP::CTR_HAS_RHS) ? mip.m_pdCtrSide[2 * i + 1] : INF;
        r.sos = t & (CMIP::CTR_SOS1 | CMIP::CTR_SOS2);
        for (int e = mip.m_piRowFirst[i]; e >= 0; e = mip.m_piRowNext[e]) {
            r.col.push_back(mip.m_piEntryCol[e]);
            r.val.push_back(mip.m_pdEntryVal[e]);
        }
        q.rows.push_back(r);
    }
    return q;
}

// The problem built into mip (preprocessing off, silent) and classified, as the driver sees it.
void buildForReduction(const Problem& p, CMIP& mip) {
    mip.preprocOff();
    mip.beSilent(true);
    testmip::build(p, mip);
    mip.selectSOSvars();
    mip.classify(false);
}

// The optimum (or the outcome) of q as text, for comparisons.
std::string answerOf(const Problem& q) {
    const testmip::Answer a = testmip::enumerate(q);
    if (a.outcome == testmip::Outcome::Infeasible) return "infeasible";
    if (a.outcome == testmip::Outcome::Unbounded) return "unbounded";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", a.value + 0.0);
    return buf;
}

// q with objective k of a fixed family: 0 the problem's own, then +-each unit vector, then a few
// seeded random ones.
Problem withObjective(Problem q, int k) {
    const int n = static_cast<int>(q.cols.size());
    if (k == 0) return q;
    for (Col& c : q.cols) c.cost = 0.0;
    if (k <= 2 * n) {
        q.cols[(k - 1) / 2].cost = (k % 2 == 1) ? 1.0 : -1.0;
        return q;
    }
    std::mt19937 rng(static_cast<unsigned int>(k));
    for (Col& c : q.cols) c.cost = static_cast<double>(static_cast<int>(rng() % 11) - 5);
    return q;
}
constexpr int RANDOM_OBJECTIVES = 6;

// Empty when before and after have the same optimum under every objective of the family (the
// problem's own only when ownOnly), else the first difference. Continuous columns take no unit
// objective when they are free (the answer would only say "unbounded" on both sides).
std::string sameOptima(const Problem& before, const Problem& after, bool ownOnly) {
    const int n = static_cast<int>(before.cols.size());
    const int last = ownOnly ? 0 : 2 * n + RANDOM_OBJECTIVES;
    for (int k = 0; k <= last; ++k) {
        const std::string a = answerOf(withObjective(before, k));
        const std::string b = answerOf(withObjective(after, k));
        if (a != b) return "objective " + std::to_string(k) + ": " + a + " before, " + b + " after";
    }
    return "";
}

// Coefficient of column j in row i of mip (0 when absent).
double coef(const CMIP& mip, int i, int j) {
    for (int e = mip.m_piRowFirst[i]; e >= 0; e = mip.m_piRowNext[e])
        if (mip.m_piEntryCol[e] == j) return mip.m_pdEntryVal[e];
    return 0.0;
}

enum class Reduction { Monotone, RoundCoeff, InvKnapsacks, ParallelFrac, CoverDisjunctions };

int apply(CMIP& mip, Reduction r) {
    switch (r) {
    case Reduction::Monotone: return mip.processMonotoneVars();
    case Reduction::RoundCoeff: return mip.roundToMakeStronger();
    case Reduction::InvKnapsacks: return mip.seekIncludedInvKnapsacks();
    case Reduction::ParallelFrac: return mip.detectRowsWithParallelFracParts();
    case Reduction::CoverDisjunctions: return mip.coverDisjunctions();
    }
    return 0;
}

// Whether the reduction keeps every integer point (else only the optimum of the own objective).
bool keepsPoints(Reduction r) { return r != Reduction::Monotone; }

const char* nameOf(Reduction r) {
    switch (r) {
    case Reduction::Monotone: return "processMonotoneVars";
    case Reduction::RoundCoeff: return "roundToMakeStronger";
    case Reduction::InvKnapsacks: return "seekIncludedInvKnapsacks";
    case Reduction::ParallelFrac: return "detectRowsWithParallelFracParts";
    case Reduction::CoverDisjunctions: return "coverDisjunctions";
    }
    return "";
}

Row row(double lhs, double rhs, std::vector<int> col, std::vector<double> val, unsigned int sos = 0) {
    Row r;
    r.lhs = lhs;
    r.rhs = rhs;
    r.col = std::move(col);
    r.val = std::move(val);
    r.sos = sos;
    return r;
}

Problem problem(std::vector<Col> cols, std::vector<Row> rows) {
    Problem p;
    p.cols = std::move(cols);
    p.rows = std::move(rows);
    return p;
}

// One hand-made case: the problem, the reduction, its expected count, and an optional check of the
// reduced object.
struct Case {
    const char* name;
    Reduction reduction;
    Problem p;
    int count;
    std::function<void(const CMIP&)> check;
};

void runCase(const Case& c) {
    SCOPED_TRACE(std::string(nameOf(c.reduction)) + ": " + c.name);
    CMIP mip;
    buildForReduction(c.p, mip);
    const Problem before = readBack(mip, c.p);
    EXPECT_EQ(apply(mip, c.reduction), c.count);
    const Problem after = readBack(mip, c.p);
    EXPECT_EQ(sameOptima(before, after, !keepsPoints(c.reduction)), "") << testmip::describe(before);
    if (c.check) c.check(mip);
}

} // namespace

TEST(MipPrepReductions, MonotoneColumns) {
    const Col x{INT, 1.0, 0.0, 5.0}, y{INT, 10.0, 0.0, 5.0};
    const std::vector<Case> cases = {
        // x1 + 2x2 <= 12: x1 can go up to 2 and x2 up to 3 whatever the other does.
        {"raised lower bounds", Reduction::Monotone, problem({x, y}, {row(-INF, 12, {0, 1}, {1, 2})}), 2,
         [](const CMIP& m) {
             EXPECT_EQ(m.loBoundOf(0), 2.0);
             EXPECT_EQ(m.loBoundOf(1), 3.0);
         }},
        // Members of a special ordered set stay where they are: both raised would make both nonzero.
        {"SOS members", Reduction::Monotone, problem({x, y}, {row(-INF, 12, {0, 1}, {1, 2}, CMIP::CTR_SOS1)}), 0,
         [](const CMIP& m) { EXPECT_EQ(m.loBoundOf(0) + m.loBoundOf(1), 0.0); }},
        // A cost that prefers the column low keeps it low (x1 at 2 would lose 2 of the optimum 50).
        {"cost against the move", Reduction::Monotone, problem({{INT, -1.0, 0.0, 5.0}, y}, {row(-INF, 12, {0, 1}, {1, 2})}),
         1, [](const CMIP& m) { EXPECT_EQ(m.loBoundOf(0), 0.0); }},
        // x1 + x2 >= 3 holds from 3 on: the upper bounds come down to 3.
        {"lowered upper bounds", Reduction::Monotone,
         problem({{INT, -1.0, 0.0, 5.0}, {INT, -2.0, 0.0, 5.0}}, {row(3, INF, {0, 1}, {1, 1})}), 2,
         [](const CMIP& m) { EXPECT_EQ(m.upBoundOf(0), 3.0); }},
        // A continuous column with a free side in the row: nothing bounds x1.
        {"unbounded partner", Reduction::Monotone,
         problem({x, {0u, 0.0, -CLP::VAR_INF, 4.0}}, {row(-INF, 6, {0, 1}, {1, -1})}), 0, nullptr},
    };
    for (const Case& c : cases) runCase(c);
}

TEST(MipPrepReductions, CoefficientRounding) {
    const Col x{INT, 1.0, 0.0, 3.0}, y{INT, 2.0, 0.0, 3.0};
    const std::vector<Case> cases = {
        {"3x + 5y <= 5", Reduction::RoundCoeff, problem({x, y}, {row(-INF, 5, {0, 1}, {3, 5})}), 1,
         [](const CMIP& m) {
             EXPECT_EQ(coef(m, 0, 0), 1.0);
             EXPECT_EQ(coef(m, 0, 1), 1.0);
             EXPECT_EQ(m.m_pdCtrSide[1], 1.0);
         }},
        {"3x + 5y <= 7 is left", Reduction::RoundCoeff, problem({x, y}, {row(-INF, 7, {0, 1}, {3, 5})}), 0,
         [](const CMIP& m) { EXPECT_EQ(coef(m, 0, 1), 5.0); }},
        // A left side: 3x + 5y >= 5 becomes -x - 2y <= -2, a row with a right side only.
        {"left side", Reduction::RoundCoeff, problem({x, y}, {row(5, INF, {0, 1}, {3, 5})}), 1,
         [](const CMIP& m) {
             EXPECT_EQ(m.m_puCtrType[0] & (CLP::CTR_HAS_LHS | CLP::CTR_HAS_RHS), CLP::CTR_HAS_RHS);
             EXPECT_EQ(m.m_pdCtrSide[1], -2.0);
         }},
        // Lower bounds shift the side: 3x + 5y <= 8 with x >= 1 becomes x + y <= 2.
        {"shifted columns", Reduction::RoundCoeff, problem({{INT, 1.0, 1.0, 3.0}, y}, {row(-INF, 8, {0, 1}, {3, 5})}), 1,
         [](const CMIP& m) { EXPECT_EQ(m.m_pdCtrSide[1], 2.0); }},
        {"SOS row", Reduction::RoundCoeff, problem({x, y}, {row(-INF, 5, {0, 1}, {3, 5}, CMIP::CTR_SOS1)}), 0, nullptr},
        {"two sides", Reduction::RoundCoeff, problem({x, y}, {row(1, 5, {0, 1}, {3, 5})}), 0, nullptr},
    };
    for (const Case& c : cases) runCase(c);
}

TEST(MipPrepReductions, IncludedUnitEquations) {
    const Col b1{INT, 1.0, 0.0, 1.0}, b2{INT, 1.0, 0.0, 1.0}, b3{INT, 5.0, 0.0, 1.0}, y{INT, 1.0, 0.0, 3.0};
    const std::vector<Case> cases = {
        // x1 + x2 + x3 = 1 taken three times out of 3x1 + 3x2 + 3x3 + 2y <= 5 leaves 2y <= 2.
        {"packing equation", Reduction::InvKnapsacks,
         problem({b1, b2, b3, y}, {row(1, 1, {0, 1, 2}, {1, 1, 1}), row(-INF, 5, {0, 1, 2, 3}, {3, 3, 3, 2})}), 1,
         [](const CMIP& m) {
             for (int j = 0; j < 3; ++j) EXPECT_EQ(coef(m, 1, j), 0.0);
             EXPECT_EQ(coef(m, 1, 3), 2.0);
             EXPECT_EQ(m.m_pdCtrSide[3], 2.0);
         }},
        // The row of a special ordered set stays: x1 would leave the set and (1, 0, 1) would pass.
        {"SOS row", Reduction::InvKnapsacks,
         problem({b1, b2, b3}, {row(-INF, 4, {0, 1, 2}, {1, 2, 3}, CMIP::CTR_SOS1), row(1, 1, {0, 1}, {1, 1})}), 0,
         [](const CMIP& m) { EXPECT_EQ(coef(m, 0, 0), 1.0); }},
        // x1 - x2 = 0 taken twice out of 2x1 - 2x2 + y <= 3 and a row with both sides.
        {"mixed signs, two sides", Reduction::InvKnapsacks,
         problem({b1, b2, y}, {row(0, 0, {0, 1}, {1, -1}), row(-1, 3, {0, 1, 2}, {2, -2, 1})}), 1,
         [](const CMIP& m) {
             EXPECT_EQ(coef(m, 1, 0), 0.0);
             EXPECT_EQ(coef(m, 1, 1), 0.0);
         }},
        // A row that holds only some of the equation's columns is left.
        {"partial overlap", Reduction::InvKnapsacks,
         problem({b1, b2, b3, y}, {row(1, 1, {0, 1, 2}, {1, 1, 1}), row(-INF, 5, {0, 1, 3}, {3, 3, 2})}), 0, nullptr},
    };
    for (const Case& c : cases) runCase(c);
}

TEST(MipPrepReductions, RowsWithCancellingContinuousParts) {
    const Col x1{INT, 1.0, 0.0, 5.0}, x2{INT, 1.0, 0.0, 5.0}, x3{INT, 1.0, 0.0, 5.0};
    // A fractional bound keeps y continuous (classification makes no implied integer of it).
    const Col yc{0u, 1.0, -10.5, 10.0};
    const std::vector<Case> cases = {
        // -y + 2x1 + x2 <= 3 and y + x3 <= 0 add up to 2x1 + x2 + x3 <= 3.
        {"worked pair", Reduction::ParallelFrac,
         problem({x1, x2, x3, yc}, {row(-INF, 3, {0, 1, 3}, {2, 1, -1}), row(-INF, 0, {2, 3}, {1, 1})}), 3,
         [](const CMIP& m) {
             EXPECT_EQ(m.upBoundOf(0), 1.0);
             EXPECT_EQ(m.upBoundOf(1), 3.0);
             EXPECT_EQ(m.upBoundOf(2), 3.0);
         }},
        // The continuous parts do not cancel: no sum.
        {"no cancellation", Reduction::ParallelFrac,
         problem({x1, x2, x3, yc}, {row(-INF, 3, {0, 1, 3}, {2, 1, -1}), row(-INF, 0, {2, 3}, {1, 2})}), 0, nullptr},
        // A left side on the second row: no sum either.
        {"left side", Reduction::ParallelFrac,
         problem({x1, x2, x3, yc}, {row(-INF, 3, {0, 1, 3}, {2, 1, -1}), row(-4, INF, {2, 3}, {1, 1})}), 0, nullptr},
    };
    for (const Case& c : cases) runCase(c);
}

TEST(MipPrepReductions, CoverDisjunctions) {
    const Col x{INT, 1.0, 0.0, 1.0}, y{INT, 1.0, 0.0, 1.0}, z{INT, 1.0, 0.0, 1.0};
    const std::vector<Case> cases = {
        // Deficit 3: x and y are big, z is not; the row becomes x + y <= 1 and z's entry 0.
        {"4x + 3y + z <= 5", Reduction::CoverDisjunctions, problem({x, y, z}, {row(-INF, 5, {0, 1, 2}, {4, 3, 1})}), 1,
         [](const CMIP& m) {
             EXPECT_EQ(coef(m, 0, 0), 1.0);
             EXPECT_EQ(coef(m, 0, 1), 1.0);
             EXPECT_EQ(coef(m, 0, 2), 0.0);
             EXPECT_EQ(m.m_pdCtrSide[1], 1.0);
             EXPECT_TRUE(m.m_puCtrType[0] & CMIP::CTR_PACKING);
         }},
        // The same row with a left side: the new row has a right side and its side bits say so.
        {"left side", Reduction::CoverDisjunctions, problem({x, y, z}, {row(-5, INF, {0, 1, 2}, {-4, -3, -1})}), 1,
         [](const CMIP& m) {
             EXPECT_EQ(m.m_puCtrType[0] & (CLP::CTR_HAS_LHS | CLP::CTR_HAS_RHS | CLP::CTR_EQUATION),
                       CLP::CTR_HAS_RHS);
             EXPECT_EQ(m.m_pdCtrSide[1], 1.0);
         }},
        // x alone covers the deficit 3 of 2x + 3y <= 4 with x in [0, 2]: the row is left.
        {"2x + 3y <= 4", Reduction::CoverDisjunctions,
         problem({{INT, 1.0, 0.0, 2.0}, y}, {row(-INF, 4, {0, 1}, {2, 3})}), 0,
         [](const CMIP& m) { EXPECT_EQ(coef(m, 0, 1), 3.0); }},
        // x + 3u <= 11 with x in [0, 5], u in [0, 2] always holds: x + u <= 6 would cut off (5, 2).
        {"row without deficit", Reduction::CoverDisjunctions,
         problem({{INT, 1.0, 0.0, 5.0}, {INT, 1.0, 0.0, 2.0}}, {row(-INF, 11, {0, 1}, {1, 3})}), 0,
         [](const CMIP& m) {
             EXPECT_EQ(coef(m, 0, 1), 3.0);
             EXPECT_EQ(m.m_pdCtrSide[1], 11.0);
         }},
        // General integers among the big columns, a negative one counted from its lower bound:
        // 5x - 5w + z <= 4 with x in [0, 2], w in [1, 3] becomes (2 - x) + (w - 1) >= 1.
        {"general integers", Reduction::CoverDisjunctions,
         problem({{INT, 1.0, 0.0, 2.0}, {INT, -1.0, 1.0, 3.0}, z}, {row(-INF, 4, {0, 1, 2}, {5, -5, 1})}), 1,
         [](const CMIP& m) {
             EXPECT_EQ(coef(m, 0, 0), 1.0);
             EXPECT_EQ(coef(m, 0, 1), -1.0);
             EXPECT_EQ(m.m_pdCtrSide[1], 0.0);
             EXPECT_FALSE(m.m_puCtrType[0] & CMIP::CTR_UNIT_COEFF);
         }},
        {"SOS row", Reduction::CoverDisjunctions,
         problem({x, y, z}, {row(-INF, 5, {0, 1, 2}, {4, 3, 1}, CMIP::CTR_SOS1)}), 0, nullptr},
    };
    for (const Case& c : cases) runCase(c);
}

// The record reduction: the bounds every point better than the record needs. Each case gives the
// record, the pruning margin and the objective kind the problem had at the last classification.
TEST(MipPrepReductions, ObjectiveAgainstTheRecord) {
    struct ObjCase {
        const char* name;
        Problem p;
        double record, delta;
        bool staleIntObj;
        double lo0, up0; // expected bounds of column 0 afterwards
    };
    const std::vector<ObjCase> cases = {
        // max x + 2y, x + y <= 5: a record of 7 needs y = 3 and x >= 2 (the optimum 8 at (2, 3)),
        // and the row, carrying y = 3, leaves x at most 2.
        {"integral objective", problem({{INT, 1.0, 0.0, 3.0}, {INT, 2.0, 0.0, 3.0}}, {row(-INF, 5, {0, 1}, {1, 1})}), 7,
         0.9999, false, 2, 2},
        // max -x + y: a record of 1 needs x = 0 and y = 2.
        {"negative cost", problem({{INT, -1.0, 0.0, 4.0}, {INT, 1.0, 0.0, 2.0}}, {row(-INF, 6, {0, 1}, {1, 1})}), 1,
         0.9999, false, 0, 0},
        // Costs 2.5 and 5 multiplied back after a restart, with the margin 2.49975 of the objective
        // step 2.5: 12.5 at (1, 2) beats the record 10, and no target of 13 may cut it off even when
        // the earlier classification saw the divided costs 1 and 2 as integral.
        {"costs multiplied back", problem({{INT, 2.5, 0.0, 1.0}, {INT, 5.0, 0.0, 2.0}}, {row(-INF, 3, {0, 1}, {1, 1})}),
         10, 2.49975, true, 0, 1},
        // A continuous column without an upper bound: its own term is the one infinite term of U,
        // and the rest of the sum (2) needs x >= 1 for the record 3; the row, carrying that bound,
        // gives x the upper bound 4 (y >= 0).
        {"unbounded column",
         problem({{0u, 1.0, 0.5, CLP::VAR_INF}, {INT, 1.0, 0.0, 2.0}}, {row(-INF, 4, {0, 1}, {1, 1})}), 3, 1e-6,
         false, 1, 4},
    };
    for (const ObjCase& c : cases) {
        SCOPED_TRACE(c.name);
        CMIP mip;
        buildForReduction(c.p, mip);
        const Problem before = readBack(mip, c.p);
        mip.m_bIntObj = c.staleIntObj;
        mip.m_dObjDelta = c.delta;
        mip.preprocessObjective(c.record);
        EXPECT_EQ(mip.loBoundOf(0), c.lo0);
        EXPECT_EQ(mip.upBoundOf(0), c.up0);
        EXPECT_EQ(sameOptima(before, readBack(mip, c.p), true), "");
    }
}

// A norm-cone column has no entries in the rows and is never removed, yet its cost counts in the
// largest objective the bounds allow: max x0 + 2 x1 + 2 x2 with x0 + x1 <= 5 and |x3| <= x2,
// x2 in [0, 4], reaches 16 at (2, 3, 4, 0). Against the record 14 (target 15) only x0 >= 1 follows;
// leaving x2 out of the sum would find no point at all.
TEST(MipPrepReductions, ObjectiveCountsNormConeColumns) {
    Problem p = problem({{INT, 1.0, 0.0, 3.0}, {INT, 2.0, 0.0, 3.0}, {INT, 2.0, 0.0, 4.0}, {INT, 0.0, 0.0, 2.0}},
                        {row(-INF, 5, {0, 1}, {1, 1})});
    p.cones.push_back({2, {3}, 0.0});
    CMIP mip;
    buildForReduction(p, mip);
    ASSERT_FALSE(mip.isVarDeletable(2));
    mip.m_dObjDelta = 0.9999;
    mip.preprocessObjective(14);
    EXPECT_EQ(mip.loBoundOf(0), 1.0);
    for (int j = 0; j < 4; ++j) EXPECT_LE(mip.loBoundOf(j), mip.upBoundOf(j)) << "column " << j;
    EXPECT_EQ(mip.upBoundOf(2), 4.0);
    EXPECT_EQ(mip.upBoundOf(1), 3.0);
}

namespace {

// Random problems with the structures the reductions look for: binaries and small integers with
// one continuous column, short all-integer rows with coefficients 2 to 7 and one side, now and then
// a unit equation over some binaries with a row that holds them all with equal coefficients, and a
// pair of consecutive rows whose terms in the continuous column cancel.
Problem structuredMip(std::mt19937& rng) {
    auto pick = [&rng](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned int>(hi - lo + 1)); };
    Problem p;
    p.maximize = rng() % 2 == 0;
    const int nInt = pick(3, 5);
    for (int j = 0; j < nInt; ++j) {
        const double up = j < 2 ? 1.0 : pick(1, 3);
        const double lo = (j >= 2 && rng() % 4 == 0) ? 1.0 : 0.0;
        p.cols.push_back({INT, static_cast<double>(pick(-5, 6)), lo, std::max(lo, up)});
    }
    const int y = nInt;
    p.cols.push_back({0u, static_cast<double>(pick(-2, 2)) / 2, -2.5, 3.5});
    if (rng() % 2 == 0) {
        p.rows.push_back(row(1, 1, {0, 1}, {1, rng() % 3 == 0 ? -1.0 : 1.0}));
        Row r = row(-INF, INF, {0, 1}, {3, 3});
        if (p.rows[0].val[1] < 0) r.val[1] = -3;
        r.col.push_back(2);
        r.val.push_back(pick(1, 4));
        r.rhs = pick(2, 6);
        p.rows.push_back(r);
    }
    for (int k = pick(1, 2); k > 0; --k) {
        Row r = row(-INF, INF, {}, {});
        double total = 0;
        for (int j = 0; j < nInt; ++j) {
            if (rng() % 3 == 0) continue;
            r.col.push_back(j);
            r.val.push_back(pick(2, 7) * (rng() % 5 == 0 ? -1.0 : 1.0));
            total += std::fabs(r.val.back()) * p.cols[j].up;
        }
        if (r.col.size() < 2) continue;
        const double side = std::floor(total * pick(25, 70) / 100.0);
        if (rng() % 3 == 0) {
            for (double& v : r.val) v = -v;
            r.lhs = -side;
        } else {
            r.rhs = side;
        }
        p.rows.push_back(r);
    }
    if (rng() % 2 == 0) {
        const double a = pick(1, 2);
        p.rows.push_back(row(-INF, pick(1, 4), {pick(0, nInt - 1), y}, {static_cast<double>(pick(1, 3)), -a}));
        Row second = row(-INF, pick(-1, 2), {pick(0, nInt - 1), y}, {static_cast<double>(pick(1, 2)), a});
        if (second.col[0] == p.rows.back().col[0]) second.col[0] = (second.col[0] + 1) % nInt;
        p.rows.push_back(second);
    }
    return p;
}

} // namespace

// Each reduction alone on random problems: the rewrites keep every integer point (same optima
// under a family of objectives), the monotone columns the optimum of the own objective.
// ZORVA_PREP_RANDOM_MIPS sets the number of problems per reduction.
TEST(MipPrepReductions, RandomProblemsKeepTheirOptima) {
    const int count = testenv::count("ZORVA_PREP_RANDOM_MIPS", 300);
    const Reduction all[] = {Reduction::Monotone, Reduction::RoundCoeff, Reduction::InvKnapsacks,
                             Reduction::ParallelFrac, Reduction::CoverDisjunctions};
    std::mt19937 rng(20261217u);
    int changed = 0;
    for (int k = 0; k < count; ++k) {
        const Problem p = (k % 3 == 0)   ? testmip::randomMip(rng)
                          : (k % 3 == 1) ? testmip::randomFractionalMip(rng)
                                         : structuredMip(rng);
        for (Reduction r : all) {
            CMIP mip;
            buildForReduction(p, mip);
            const Problem before = readBack(mip, p);
            if (apply(mip, r) > 0) ++changed;
            const std::string why = sameOptima(before, readBack(mip, p), !keepsPoints(r));
            ASSERT_EQ(why, "") << nameOf(r) << ", problem " << k << '\n' << testmip::describe(before);
        }
    }
    EXPECT_GT(changed, 0);
}

// ---------------------------------------------------------------------------------------
// The driver
// ---------------------------------------------------------------------------------------

namespace {

// A CMIP that keeps its messages.
class TalkingMip : public CMIP {
public:
    std::vector<std::string> messages;
    void infoMessage(const char* text, int) override { messages.emplace_back(text); }
};

} // namespace

// The cases that went wrong once, end to end: preprocessing on, one thread, against enumeration.
TEST(MipPrepDriver, SolvesTheKnownCasesAsEnumerationDoes) {
    const Col b{INT, 1.0, 0.0, 1.0};
    struct Known {
        const char* name;
        Problem p;
    };
    const std::vector<Known> cases = {
        {"SOS1 row with a unit equation",
         problem({b, b, {INT, 5.0, 0.0, 1.0}},
                 {row(-INF, 4, {0, 1, 2}, {1, 2, 3}, CMIP::CTR_SOS1), row(1, 1, {0, 1}, {1, 1})})},
        {"SOS1 members without down-locks",
         problem({{INT, 1.0, 0.0, 5.0}, {INT, 10.0, 0.0, 5.0}}, {row(-INF, 12, {0, 1}, {1, 2}, CMIP::CTR_SOS1)})},
        {"row without deficit",
         problem({{INT, 1.0, 0.0, 5.0}, {INT, 1.0, 0.0, 2.0}}, {row(-INF, 11, {0, 1}, {1, 3}), row(-INF, 7, {0}, {1})})},
        {"cover disjunction with a left side",
         problem({b, b, {INT, 2.0, 0.0, 1.0}, {INT, 1.0, 0.0, 2.0}},
                 {row(-5, INF, {0, 1, 2}, {-4, -3, -1}), row(-INF, 3, {2, 3}, {1, 1})})},
        {"costs 2.5 and 5",
         problem({{INT, 2.5, 0.0, 1.0}, {INT, 5.0, 0.0, 2.0}}, {row(-INF, 3, {0, 1}, {1, 1})})},
        {"cancelling continuous parts",
         problem({{INT, 1.0, 0.0, 5.0}, {INT, 1.0, 0.0, 5.0}, {INT, 1.0, 0.0, 5.0}, {0u, 0.5, -10.0, 10.0}},
                 {row(-INF, 3, {0, 1, 3}, {2, 1, -1}), row(-INF, 0, {2, 3}, {1, 1})})},
    };
    for (const Known& c : cases) {
        SCOPED_TRACE(c.name);
        const testmip::Answer a = testmip::enumerate(c.p);
        ASSERT_EQ(a.outcome, testmip::Outcome::Optimal);
        const testmip::SearchOutcome s = testmip::searchOnOneThread(c.p, true, TOL);
        EXPECT_TRUE(s.optimal);
        EXPECT_NEAR(s.value, a.value, TOL);
        EXPECT_EQ(s.violation, "");
    }
}

// Without rows (or columns) the driver returns at once.
TEST(MipPrepDriver, ProblemWithoutRowsIsLeftAlone) {
    CMIP mip;
    buildForReduction(problem({{INT, 1.0, 0.0, 3.0}, {0u, -1.0, 0.0, 2.0}}, {}), mip);
    EXPECT_TRUE(mip.preprocessPlus());
    EXPECT_EQ(mip.m_iColNum, 2);
    EXPECT_EQ(mip.upBoundOf(0), 3.0);
}

// The symmetry search runs only on problems of more than 5 rows and 5 columns; the flag is
// consumed by the run that meets the size conditions and kept otherwise (5 columns are not more
// than 5).
TEST(MipPrepDriver, SymmetryFlagIsConsumedOnlyBySizeableProblems) {
    struct Sized {
        int rows, cols;
        bool flagAfter;
    };
    for (const Sized& s : {Sized{3, 8, true}, Sized{8, 5, true}, Sized{8, 8, false}}) {
        SCOPED_TRACE(std::to_string(s.rows) + " rows, " + std::to_string(s.cols) + " columns");
        // Knapsack rows over every binary with weights of a fixed sequence, so that no reduction
        // removes a row or a column (rows of few columns may be split in more).
        Problem p;
        unsigned int w = 7;
        for (int j = 0; j < s.cols; ++j) p.cols.push_back({INT, 3.0 + j, 0.0, 1.0});
        for (int i = 0; i < s.rows; ++i) {
            Row r = row(-INF, 0, {}, {});
            for (int j = 0; j < s.cols; ++j) {
                w = (w * 1103515245u + 12345u) & 0x7fffffffu;
                r.col.push_back(j);
                r.val.push_back(2.0 + (w >> 16) % 19);
                r.rhs += r.val.back() / 2;
            }
            r.rhs = std::floor(r.rhs);
            p.rows.push_back(r);
        }
        CMIP mip;
        mip.beSilent(true);
        testmip::build(p, mip);
        mip.m_uPrepFlags |= CMIP::PREP_SYMMETRY;
        mip.closeMatrix();
        // Knapsack rows of few columns may be split into more rows; none is removed, and no column.
        ASSERT_GE(mip.m_iRowNum, s.rows);
        ASSERT_EQ(mip.m_iColNum, s.cols);
        EXPECT_EQ((mip.m_uPrepFlags & CMIP::PREP_SYMMETRY) != 0, s.flagAfter);
    }
}

// The record known to a restart reaches the objective reduction unscaled: a record equal to
// the optimum leaves nothing better (the problem counts as infeasible there), one below it keeps
// the optimum. The objective constant and the minimisation sense are part of the units.
TEST(MipPrepDriver, RestartRecordIsReadUnscaled) {
    // min -x - 2y + 4 (constant), x + y <= 5, x, y in [0, 3]: optimum -4 at (2, 3).
    Problem p = problem({{INT, -1.0, 0.0, 3.0}, {INT, -2.0, 0.0, 3.0}}, {row(-INF, 5, {0, 1}, {1, 1})});
    p.maximize = false;
    p.objConst = 4.0;
    for (double userRecord : {-4.0, -3.0}) {
        SCOPED_TRACE(userRecord);
        CMIP mip;
        mip.beSilent(true);
        testmip::build(p, mip);
        // Internal maximisation sense with the constant: the value getNotScaledObjVal gives.
        mip.m_dPrepUserRecord = -userRecord;
        mip.closeMatrix();
        mip.m_dPrepUserRecord = -INF;
        if (userRecord == -4.0) {
            EXPECT_TRUE(mip.isInfeasible());
        } else {
            mip.optimize();
            ASSERT_TRUE(mip.isSolution());
            EXPECT_NEAR(mip.getObjVal(), -4.0, TOL);
        }
    }
}

namespace {

// The message "After preprocessing: " of mip against its rows, columns, integer and binary
// columns counted from the type words, and the counters against the same counts.
void expectCountsOfTheProblemLeft(const TalkingMip& mip) {
    std::string after;
    for (const std::string& m : mip.messages)
        if (m.rfind("After preprocessing: ", 0) == 0) after = m;
    ASSERT_NE(after, "") << (mip.messages.empty() ? std::string("no message") : mip.messages.back());
    int ints = 0, bins = 0;
    for (int j = 0; j < mip.m_iColNum; ++j) {
        if (mip.m_puVarType[j] & CLP::VAR_INTEGER) ++ints;
        if (mip.m_puVarType[j] & CMIP::VAR_BINARY) ++bins;
    }
    char expected[160];
    std::snprintf(expected, sizeof expected, "After preprocessing: Rows - %d, Cols - %d (Int - %d, Bin - %d), NZs - %d",
                  mip.m_iRowNum, mip.m_iColNum, ints, bins, mip.m_iEntryNum);
    EXPECT_EQ(after, expected);
    EXPECT_EQ(mip.m_iIntVarNum, ints);
    EXPECT_EQ(mip.m_iBinVarNum, bins);
}

} // namespace

// "After preprocessing: " gives the counts of the problem the driver leaves: every column and
// every integer and binary column it still has.
TEST(MipPrepDriver, AfterPreprocessingCountsTheProblemLeft) {
    // Binaries in a packing row, a general integer fixed by a row, a column fixed by its bounds,
    // a continuous column in a bound row.
    Problem p = problem({{INT, 1.0, 0.0, 1.0},
                         {INT, 2.0, 0.0, 1.0},
                         {INT, 1.0, 0.0, 1.0},
                         {INT, 1.0, 2.0, 6.0},
                         {INT, 1.0, 3.0, 3.0},
                         {0u, 1.0, 0.0, 4.0}},
                        {row(-INF, 1, {0, 1, 2}, {1, 1, 1}), row(-INF, 2, {3}, {1}), row(-INF, 5, {5, 0, 4}, {1, 2, 1}),
                         row(-INF, 5, {3, 1, 5}, {1, 1, 1})});
    // Column 4 is fixed at 3, so the third row holds x5 + 2 x0 <= 2.
    TalkingMip mip;
    testmip::build(p, mip);
    mip.closeMatrix();
    expectCountsOfTheProblemLeft(mip);
    mip.beSilent(true);
    mip.optimize();
    EXPECT_NEAR(mip.getObjVal(), testmip::enumeratedOptimum(p), TOL);
}

// The same on MIPLIB problems whose preprocessing removes columns and turns continuous columns
// into implied integers and binaries.
TEST(MipPrepDriver, AfterPreprocessingCountsMiplibProblems) {
    for (const char* name : {"bell5", "gesa2", "p0201", "misc03", "rentacar"}) {
        SCOPED_TRACE(name);
        testmps::Problem p;
        std::string err;
        ASSERT_TRUE(testmps::readFile(std::string(ZORVA_TEST_DATA) + "/miplib3/" + name + ".mps.gz", p, err)) << err;
        TalkingMip mip;
        testmps::buildMip(p, mip);
        mip.closeMatrix();
        expectCountsOfTheProblemLeft(mip);
    }
}

// The whole driver on random problems with 1 and 4 threads, against enumeration.
TEST(MipPrepDriver, RandomProblemsAgreeWithEnumeration) {
    const int count = testenv::count("ZORVA_PREP_RANDOM_MIPS", 300);
    std::mt19937 rng(71u);
    for (int k = 0; k < count; ++k) {
        const Problem p = (k % 4 == 0)   ? testmip::randomMip(rng)
                          : (k % 4 == 1) ? testmip::randomFractionalMip(rng)
                          : (k % 4 == 2) ? structuredMip(rng)
                                         : testmip::randomKnapsackMip(rng, 8);
        const testmip::Answer a = testmip::enumerate(p);
        for (int threads : {1, 4}) {
            CMIP mip;
            mip.beSilent(true);
            testmip::build(p, mip);
            mip.closeMatrix();
            mip.setThreadNum(threads);
            mip.optimize();
            std::string why;
            if (a.outcome == testmip::Outcome::Optimal) {
                if (!mip.isSolution()) why = "no solution";
                else if (std::fabs(mip.getObjVal() - a.value) > 1e-5 * (1 + std::fabs(a.value)))
                    why = "value " + std::to_string(mip.getObjVal()) + " instead of " + std::to_string(a.value);
            } else if (a.outcome == testmip::Outcome::Infeasible && mip.isSolution()) {
                why = "a solution of an infeasible problem";
            }
            ASSERT_EQ(why, "") << "problem " << k << ", " << threads << " threads\n" << testmip::describe(p);
        }
    }
}
