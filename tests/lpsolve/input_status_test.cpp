// The statuses a CLP reports for infeasible, unbounded and optimal small LPs however the
// contradiction is found (preprocessing, the simplex, or bounds and sides changed after closing),
// the refusal of bad input (indices, NaN, infinite coefficients), any column handle, duplicate
// entries, columns added after closing, and the reuse of one object for several problems.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "lp.h"
#include "mpsBuild.h"
#include "mpsData.h"
#include "smallLp.h"

namespace {

using testmps::kInf;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTol = 1e-6;

// What the user means: minimise (or maximise) cost.x subject to lhs <= A x <= rhs and lo <= x <=
// up. Entries may name a (row, column) twice; the problem means their sum. Columns from
// lateFrom on are added to the closed problem by addNewColumn.
struct Model {
    bool maximize = false;
    std::vector<double> cost, lo, up;
    std::vector<double> lhs, rhs;
    std::vector<std::tuple<int, int, double>> entries; // row, column, value
    int lateFrom = -1;
    bool otherSenseFirst = false; // the costs are entered under the other sense, then it is set
    int cols() const { return static_cast<int>(cost.size()); }
    int rows() const { return static_cast<int>(lhs.size()); }
};

// The model as a checker problem (duplicates summed, IEEE infinities as they are).
testmps::Problem problemOf(const Model& md) {
    testmps::Problem p;
    p.maximize = md.maximize;
    const int n = md.cols(), m = md.rows();
    std::vector<std::vector<double>> dense(static_cast<size_t>(m), std::vector<double>(n, 0.0));
    for (const auto& [i, j, v] : md.entries) dense[i][j] += v;
    for (int j = 0; j < n; ++j) p.colNames.push_back("c" + std::to_string(j));
    for (int i = 0; i < m; ++i) p.rowNames.push_back("r" + std::to_string(i));
    p.cost = md.cost;
    p.colLo = md.lo;
    p.colUp = md.up;
    p.colInt.assign(n, 0);
    p.rowLo = md.lhs;
    p.rowUp = md.rhs;
    p.colStart.assign(1, 0);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < m; ++i) {
            if (dense[i][j] != 0.0) {
                p.entryRow.push_back(i);
                p.entryVal.push_back(dense[i][j]);
            }
        }
        p.colStart.push_back(static_cast<int>(p.entryVal.size()));
    }
    return p;
}

// Builds the columns before lateFrom, every row and their entries, in the order a user would.
void build(const Model& md, CLP& lp, const std::vector<int>& hd) {
    const int late = md.lateFrom < 0 ? md.cols() : md.lateFrom;
    lp.setObjSense(md.otherSenseFirst ? !md.maximize : md.maximize);
    lp.openMatrix(md.rows(), late, static_cast<int>(md.entries.size()));
    for (int j = 0; j < late; ++j) lp.addVar(hd[j], 0u, md.cost[j], md.lo[j], md.up[j]);
    for (int i = 0; i < md.rows(); ++i) lp.addCtr(100 + i, 0u, md.lhs[i], md.rhs[i]);
    for (const auto& [i, j, v] : md.entries)
        if (j < late) lp.addEntry(v, i, j);
}

// Adds the late columns with their entries to the closed problem.
void addLateColumns(const Model& md, CLP& lp, const std::vector<int>& hd) {
    for (int j = md.lateFrom; j >= 0 && j < md.cols(); ++j) {
        std::vector<double> val;
        std::vector<int> row;
        for (const auto& [i, c, v] : md.entries)
            if (c == j) {
                val.push_back(v);
                row.push_back(i);
            }
        double* pv = val.data();
        int* pr = row.data();
        lp.addNewColumn(hd[j], 0u, md.cost[j], md.lo[j], md.up[j], static_cast<int>(val.size()),
                        pv, pr, false, false, 127, false);
    }
}

enum class Expect { Optimal, Infeasible, Unbounded };

using Edit = std::function<void(CLP&)>;

struct StatusCase {
    StatusCase(const char* n, Model md, Expect e, double obj = 0.0, Edit after = nullptr, std::vector<int> hd = {},
               const Model* built = nullptr)
        : name(n), model(std::move(md)), built(built ? *built : model), expect(e), objective(obj),
          afterClose(std::move(after)), handles(std::move(hd)) {}
    const char* name;
    Model model; // what the user means in the end: the solution is checked against it
    Model built; // what is built before closing (the model unless an edit after closing follows)
    Expect expect;
    double objective; // for Optimal
    Edit afterClose;  // optional edit after closing
    std::vector<int> handles; // column handles (default: 0..n-1)
};

Model model(bool maximize, std::vector<double> cost, std::vector<double> lo, std::vector<double> up,
            std::vector<double> lhs, std::vector<double> rhs, std::vector<std::tuple<int, int, double>> entries) {
    Model md;
    md.maximize = maximize;
    md.cost = std::move(cost);
    md.lo = std::move(lo);
    md.up = std::move(up);
    md.lhs = std::move(lhs);
    md.rhs = std::move(rhs);
    md.entries = std::move(entries);
    return md;
}

// min x + y  s.t.  x + y >= 2,  x - y <= 1,  0 <= x <= 4,  0 <= y <= 4: optimum 2.
Model base() { return model(false, {1, 1}, {0, 0}, {4, 4}, {2, -kInf}, {kInf, 1}, {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, -1}}); }

// max x + y  s.t.  x - y <= 1,  x, y >= 0: unbounded.
Model unboundedAlongRow() { return model(true, {1, 1}, {0, 0}, {kInf, kInf}, {-kInf}, {1}, {{0, 0, 1}, {0, 1, -1}}); }

Model costsInOtherSense(Model md) {
    md.otherSenseFirst = true;
    return md;
}

Model withLateColumns(Model md, int from) {
    md.lateFrom = from;
    return md;
}

// min x + y  s.t.  x + y >= 2,  x + 2y >= 3,  2x + y >= 3,  0 <= x, y <= 4: optimum 2 at (1, 1);
// preprocessing keeps both columns and the last two rows. Changes after closing name the lines as
// built.
Model twoColumnsStay() {
    return model(false, {1, 1}, {0, 0}, {4, 4}, {2, 3, 3}, {kInf, kInf, kInf},
                 {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 2}, {2, 0, 2}, {2, 1, 1}});
}

// The model with the true bounds of one column or the true sides of one row.
Model withBounds(Model md, int j, double lo, double up) {
    md.lo[j] = lo;
    md.up[j] = up;
    return md;
}
Model withSides(Model md, int i, double lhs, double rhs) {
    md.lhs[i] = lhs;
    md.rhs[i] = rhs;
    return md;
}

void checkCaseBody(const StatusCase& c, bool prep);

void checkCase(const StatusCase& c, bool prep) {
    SCOPED_TRACE(std::string(c.name) + (prep ? " (preprocessing on)" : " (preprocessing off)"));
    try {
        checkCaseBody(c, prep);
    } catch (CException* e) {
        ADD_FAILURE() << "exception: " << e->m_cpMsg;
        delete e;
    }
}

void checkCaseBody(const StatusCase& c, bool prep) {
    const Model& md = c.model;
    std::vector<int> hd = c.handles;
    if (hd.empty())
        for (int j = 0; j < md.cols(); ++j) hd.push_back(j);
    CLP lp;
    lp.beSilent(true);
    if (!prep) lp.preprocOff();
    build(c.built, lp, hd);
    if (md.otherSenseFirst) lp.setObjSense(md.maximize);
    lp.closeMatrix();
    addLateColumns(md, lp, hd);
    if (c.afterClose) c.afterClose(lp);
    lp.optimize();

    switch (c.expect) {
    case Expect::Optimal: {
        ASSERT_TRUE(lp.isSolution());
        EXPECT_FALSE(lp.isLpInfeasible());
        EXPECT_FALSE(lp.isLpUnbounded());
        EXPECT_NEAR(lp.getObjVal(), c.objective, kTol);
        double* x = nullptr;
        int* h = nullptr;
        const int k = lp.getSolution(x, h);
        ASSERT_EQ(k, md.cols());
        std::vector<double> byCol(md.cols(), kNaN);
        for (int t = 0; t < k; ++t) {
            int j = 0;
            while (j < md.cols() && hd[j] != h[t]) ++j;
            ASSERT_LT(j, md.cols()) << "unknown handle " << h[t];
            EXPECT_TRUE(std::isnan(byCol[j])) << "handle " << h[t] << " returned twice";
            byCol[j] = x[t];
        }
        const testmps::Check chk = testmps::checkPoint(problemOf(md), byCol, kTol);
        EXPECT_TRUE(chk.ok) << chk.worst;
        EXPECT_NEAR(chk.objective, c.objective, kTol);
        break;
    }
    case Expect::Infeasible: {
        EXPECT_FALSE(lp.isSolution());
        EXPECT_TRUE(lp.isLpInfeasible());
        EXPECT_FALSE(lp.isLpUnbounded());
        EXPECT_TRUE(lp.m_uState & CLP::STATE_INFEASIBLE);
        int m = 0, n = 0;
        int* rh = nullptr;
        int* ch = nullptr;
        double* y = nullptr;
        double* z = nullptr;
        if (lp.whyLpInfeasible(m, rh, y, n, ch, z)) {
            // a certificate, when there is one, proves the infeasibility of what the user built
            // (checked only when the rows kept their handles' order)
            if (m == md.rows() && n == md.cols()) {
                std::vector<double> yy(md.rows(), 0.0), zz(md.cols(), 0.0);
                for (int i = 0; i < m; ++i) yy[rh[i] - 100] = y[i];
                for (int j = 0; j < n; ++j) zz[ch[j]] = z[j];
                const testmps::Farkas f = testmps::checkInfeasibility(problemOf(md), yy, zz, kTol);
                EXPECT_TRUE(f.ok) << f.why;
            }
        } else {
            EXPECT_EQ(m, 0);
            std::ostringstream out;
            bool threw = false;
            try {
                lp.showWhyLpInfeasible(out);
            } catch (CDataException* e) {
                threw = std::string(e->m_cpMsg).find("no infeasibility certificate") != std::string::npos;
                delete e;
            }
            EXPECT_TRUE(threw);
        }
        break;
    }
    case Expect::Unbounded:
        EXPECT_FALSE(lp.isSolution());
        EXPECT_TRUE(lp.isLpUnbounded());
        EXPECT_FALSE(lp.isLpInfeasible());
        break;
    }
}

TEST(InputStatus, EveryContradictionIsReportedInfeasibleAndEveryOptimumHoldsTheRows) {
    const Model stay = twoColumnsStay();
    const std::vector<StatusCase> cases = {
        {"base problem", base(), Expect::Optimal, 2.0},
        // contradictions present when the problem is closed
        {"crossing bounds", withBounds(base(), 0, 3, 1), Expect::Infeasible},
        {"crossing sides", withSides(base(), 1, 5, 2), Expect::Infeasible},
        {"row without entries 0 = 1",
         model(false, {1}, {0}, {4}, {0, 1}, {kInf, 1}, {{0, 0, 1}}), Expect::Infeasible},
        {"no columns, row 0 = 1", model(false, {}, {}, {}, {1}, {1}, {}), Expect::Infeasible},
        {"no columns, row 0 <= 1", model(false, {}, {}, {}, {0}, {1}, {}), Expect::Optimal, 0.0},
        {"contradicting singleton rows",
         model(false, {1, 1}, {0, 0}, {10, 10}, {3, -kInf, 0}, {kInf, 1, kInf}, {{0, 0, 1}, {1, 0, 1}, {2, 1, 1}}),
         Expect::Infeasible},
        {"rows the simplex must refute",
         model(false, {1, 1}, {0, 0}, {kInf, kInf}, {-kInf, 3}, {1, kInf}, {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}}),
         Expect::Infeasible},
        // IEEE infinities and bounds beyond the infinite value on the wrong side
        {"left side +inf", withSides(base(), 1, kInf, kInf), Expect::Infeasible},
        {"right side -inf", withSides(base(), 0, -kInf, -kInf), Expect::Infeasible},
        {"free row by the infinities", withSides(base(), 1, -kInf, kInf), Expect::Optimal, 2.0},
        {"upper bound -1e15", withBounds(base(), 1, -kInf, -1e15), Expect::Infeasible},
        {"lower bound +inf", withBounds(base(), 0, kInf, kInf), Expect::Infeasible},
        {"free column by the infinities", withBounds(base(), 1, -kInf, kInf), Expect::Optimal, 2.0},
        // contradictions made after closing
        {"bounds crossed after closing", withBounds(twoColumnsStay(), 0, 3, 1), Expect::Infeasible, 0.0,
         [](CLP& lp) { lp.setVarBounds(0, 3, 1); }, {}, &stay},
        {"sides crossed after closing", withSides(twoColumnsStay(), 1, 5, 2), Expect::Infeasible, 0.0,
         [](CLP& lp) { lp.setCtrBounds(1, 5, 2); }, {}, &stay},
        {"lower bound above the upper after closing", withBounds(twoColumnsStay(), 1, 5, 4), Expect::Infeasible, 0.0,
         [](CLP& lp) { lp.setVarLoBound(1, 5); }, {}, &stay},
        {"lower bound raised, then the upper bound", withBounds(twoColumnsStay(), 1, 5, 9), Expect::Optimal, 5.0,
         [](CLP& lp) {
             lp.setVarLoBound(1, 5);
             lp.setVarUpBound(1, 9);
         }, {}, &stay},
        {"right side -inf after closing", withSides(twoColumnsStay(), 2, 3, -kInf), Expect::Infeasible, 0.0,
         [](CLP& lp) { lp.setRHS(2, -kInf); }, {}, &stay},
        // unbounded
        {"cost towards a missing bound", model(false, {-1}, {0}, {kInf}, {}, {}, {}), Expect::Unbounded},
        {"unbounded along a row", unboundedAlongRow(), Expect::Unbounded},
        // the objective sense set after the costs: min x, x in [1, 3] entered under max
        {"sense max to min after the costs", costsInOtherSense(model(false, {1}, {1}, {3}, {}, {}, {})), Expect::Optimal,
         1.0},
        {"sense min to max after the costs",
         costsInOtherSense(model(true, {1, 0}, {1, 0}, {3, 1}, {0}, {kInf}, {{0, 0, 1}, {0, 1, 1}})), Expect::Optimal,
         3.0},
        // handles, duplicates, late columns
        {"negative handles through preprocessing",
         model(false, {1, 2, 3}, {0, 2, 0}, {5, 2, 5}, {4, -kInf}, {kInf, 3}, {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {1, 2, 1}}),
         Expect::Optimal, 6.0, nullptr, {-1, -7, 5}},
        {"negative handle of a column without entries",
         model(false, {1, 1, 2}, {0, 2, 0}, {5, 5, 5}, {1}, {kInf}, {{0, 0, 1}, {0, 2, 1}}), Expect::Optimal, 3.0,
         nullptr, {-1, -3, 4}},
        {"duplicate entries summed",
         model(false, {1, 1}, {0, 0}, {4, 4}, {2, -kInf}, {kInf, 1},
               {{0, 0, 0.5}, {0, 0, 0.5}, {0, 1, 1}, {1, 0, 1}, {1, 1, -1}, {1, 1, 2}, {1, 1, -2}}),
         Expect::Optimal, 2.0},
        // min x0 + x1 + 2 x2 + x3/2, x1 fixed at 1 (preprocessing removes it), x0 + x1 + 3 x2 + x3
        // >= 3, x3 in [0, 1] added after closing: 1 + 1/2 + 2/3
        {"column added after closing",
         withLateColumns(model(false, {1, 1, 2, 0.5}, {0, 1, 0, 0}, {4, 1, 4, 1}, {3}, {kInf},
                               {{0, 0, 1}, {0, 1, 1}, {0, 2, 3}, {0, 3, 1}}),
                         3),
         Expect::Optimal, 1.5 + 2.0 / 3.0},
        // three fixed columns removed, three columns added after closing: the replay needs room
        // for more columns than the problem was opened with
        {"columns added after closing beyond the capacity",
         withLateColumns(model(false, {1, 1, 1, 1, 2, 0.5, 0.5, 0.5}, {1, 1, 1, 0, 0, 0, 0, 0},
                               {1, 1, 1, 4, 4, 1, 1, 1}, {5}, {kInf},
                               {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 4, 3}, {0, 5, 1}, {0, 6, 1}, {0, 7, 1}}),
                         5),
         Expect::Optimal, 4.0},
        {"duplicates that cancel", model(false, {-1}, {0}, {4}, {-kInf}, {2}, {{0, 0, 1}, {0, 0, -1}, {0, 0, 1}}),
         Expect::Optimal, -2.0},
    };
    for (const StatusCase& c : cases) {
        checkCase(c, true);
        checkCase(c, false);
    }
}

// An open problem of 2 rows and 3 columns with 4 entries.
void buildSmall(CLP& lp) {
    lp.beSilent(true);
    lp.openMatrix(2, 3, 4);
    for (int j = 0; j < 3; ++j) lp.addVar(j, 0u, 1.0, 0.0, 10.0);
    lp.addCtr(0, 0u, 1.0, CLP::INF);
    lp.addCtr(1, 0u, -CLP::INF, 8.0);
    lp.addEntry(1.0, 0, 0);
    lp.addEntry(2.0, 0, 1);
    lp.addEntry(1.0, 1, 1);
    lp.addEntry(3.0, 1, 2);
}

struct BadInput {
    const char* text; // expected start of the exception text
    std::function<void(CLP&)> call;
};

TEST(InputStatus, BadIndicesAndNumbersAreRefusedWithoutChangingTheProblem) {
    double val[2] = {1.0, 1.0};
    int badCol[2] = {0, 3};
    int negCol[2] = {-1, 0};
    int badRow[2] = {1, 2};
    double nanVal[2] = {1.0, kNaN};
    int goodCol[2] = {0, 1};
    int goodRow[2] = {0, 1};
    double buf[8];
    int ibuf[8];
    const std::vector<BadInput> cases = {
        // indices just outside and far outside
        {"CLP::addEntry: row index out of range", [](CLP& lp) { lp.addEntry(1.0, 2, 0); }},
        {"CLP::addEntry: column index out of range", [](CLP& lp) { lp.addEntry(1.0, 0, 3); }},
        {"CLP::addEntry: column index out of range", [](CLP& lp) { lp.addEntry(1.0, -1, -7); }},
        {"CLP::safeAddRow: column index out of range", [&](CLP& lp) { lp.addRow(9, 0u, 0, 1, 2, val, badCol, true); }},
        {"CLP::safeAddRow: column index out of range", [&](CLP& lp) { lp.addRow(9, 0u, 0, 1, 2, val, negCol, false); }},
        {"CLP::safeAddColumn: row index out of range",
         [&](CLP& lp) { lp.addColumn(9, 0u, 1, 0, 1, 2, val, badRow, true); }},
        {"CLP::getRow: row index out of range", [&](CLP& lp) { lp.getRow(2, buf, ibuf, false); }},
        {"CLP::getColumn: column index out of range", [&](CLP& lp) { lp.getColumn(-1, buf, ibuf, false); }},
        {"CLP::getLHS: row index out of range", [](CLP& lp) { lp.getLHS(-1); }},
        {"CLP::getRHS: row index out of range", [](CLP& lp) { lp.getRHS(1 << 28); }},
        {"CLP::setCtrBounds: row index out of range", [](CLP& lp) { lp.setCtrBounds(2, 0, 1); }},
        {"CLP::setLHS: row index out of range", [](CLP& lp) { lp.setLHS(2, 0); }},
        {"CLP::setRHS: row index out of range", [](CLP& lp) { lp.setRHS(-7, 0); }},
        {"CLP::getVarLoBound: column index out of range", [](CLP& lp) { lp.getVarLoBound(3); }},
        {"CLP::getVarUpBound: column index out of range", [](CLP& lp) { lp.getVarUpBound(-1); }},
        {"CLP::setVarBounds: column index out of range", [](CLP& lp) { lp.setVarBounds(3, 0, 1); }},
        {"CLP::setVarLoBound: column index out of range", [](CLP& lp) { lp.setVarLoBound(1 << 28, 0); }},
        {"CLP::setVarUpBound: column index out of range", [](CLP& lp) { lp.setVarUpBound(-1, 0); }},
        {"CLP::getObjCoeff: column index out of range", [](CLP& lp) { lp.getObjCoeff(3); }},
        {"CLP::setObjCoeff: column index out of range", [](CLP& lp) { lp.setObjCoeff(-7, 1); }},
        {"CLP::setObjective: row index out of range", [](CLP& lp) { lp.setObjective(2, true); }},
        {"CLP::setObjective: column index out of range", [](CLP& lp) { lp.setObjective(CLP::SHIFT + 3, true); }},
        {"CLP::changeEntry: row index out of range", [](CLP& lp) { lp.changeEntry(1.0, 2, 0); }},
        {"CLP::changeEntry: column index out of range", [](CLP& lp) { lp.changeEntry(1.0, 0, 3); }},
        {"CLP::multiplyCtr: row index out of range", [](CLP& lp) { lp.multiplyCtr(2, 2.0); }},
        {"CLP::unpackRow: row index out of range", [&](CLP& lp) { lp.unpackRow(3, buf); }},
        {"CLP::unpackRow: column index out of range", [&](CLP& lp) { lp.unpackRow(-4, buf); }},
        {"CLP::printRow: row index out of range", [](CLP& lp) { lp.printRow(2, false, false); }},
        {"CLP::printColumn: column index out of range", [](CLP& lp) { lp.printColumn(-1); }},
        {"CLP::dublicateRow: row index out of range", [](CLP& lp) { lp.dublicateRow(5); }},
        // numbers
        {"CLP::addEntry: coefficient is not a finite number", [](CLP& lp) { lp.addEntry(kNaN, 0, 0); }},
        {"CLP::addEntry: coefficient is not a finite number", [](CLP& lp) { lp.addEntry(kInf, 0, 0); }},
        {"CLP::addEntry: coefficient is not a finite number", [](CLP& lp) { lp.addEntry(-kInf, -1, 0); }},
        {"CLP::addVar: cost is not a finite number", [](CLP& lp) { lp.addVar(9, 0u, kNaN, 0, 1); }},
        {"CLP::addVar: cost is not a finite number", [](CLP& lp) { lp.addVar(9, 0u, kInf, 0, 1); }},
        {"CLP::addVar: lower bound is not a number", [](CLP& lp) { lp.addVar(9, 0u, 1, kNaN, 1); }},
        {"CLP::addVar: upper bound is not a number", [](CLP& lp) { lp.addVar(9, 0u, 1, 0, kNaN); }},
        {"CLP::addCtr: left side is not a number", [](CLP& lp) { lp.addCtr(9, 0u, kNaN, 1); }},
        {"CLP::addCtr: right side is not a number", [](CLP& lp) { lp.addCtr(9, 0u, 0, kNaN); }},
        {"CLP::safeAddRow: coefficient is not a finite number",
         [&](CLP& lp) { lp.addRow(9, 0u, 0, 1, 2, nanVal, goodCol, true); }},
        {"CLP::safeAddColumn: coefficient is not a finite number",
         [&](CLP& lp) { lp.addColumn(9, 0u, 1, 0, 1, 2, nanVal, goodRow, true); }},
        {"CLP::setObjCoeff: cost is not a finite number", [](CLP& lp) { lp.setObjCoeff(0, kNaN); }},
        {"CLP::setObjective: cost is not a finite number", [&](CLP& lp) {
             double c[3] = {1, kInf, 1};
             lp.setObjective(c, true, false);
         }},
        {"CLP::setVarBounds: lower bound is not a number", [](CLP& lp) { lp.setVarBounds(0, kNaN, 1); }},
        {"CLP::setVarUpBound: upper bound is not a number", [](CLP& lp) { lp.setVarUpBound(0, kNaN); }},
        {"CLP::setCtrBounds: right side is not a number", [](CLP& lp) { lp.setCtrBounds(0, 0, kNaN); }},
        {"CLP::setLHS: left side is not a number", [](CLP& lp) { lp.setLHS(0, kNaN); }},
        {"CLP::changeEntry: coefficient is not a finite number", [](CLP& lp) { lp.changeEntry(kNaN, 0, 0); }},
        {"CLP::multiplyCtr: factor is not a finite number", [](CLP& lp) { lp.multiplyCtr(0, kInf); }},
    };
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.text);
        CLP lp;
        buildSmall(lp);
        std::vector<double> before(lp.m_pdEntryVal, lp.m_pdEntryVal + lp.m_iEntryNum);
        std::string text;
        try {
            c.call(lp);
        } catch (CDataException* e) {
            text = e->m_cpMsg;
            delete e;
        }
        EXPECT_EQ(text.rfind(c.text, 0), 0u) << "got \"" << text << "\"";
        // nothing was stored
        EXPECT_EQ(lp.m_iRowNum, 2);
        EXPECT_EQ(lp.m_iColNum, 3);
        EXPECT_EQ(std::vector<double>(lp.m_pdEntryVal, lp.m_pdEntryVal + lp.m_iEntryNum), before);
        // and the problem still solves: min x0 + x1 + x2, x0 + 2 x1 >= 1, x1 + 3 x2 <= 8 -> 0.5
        lp.setObjSense(false);
        lp.closeMatrix();
        lp.optimize();
        ASSERT_TRUE(lp.isSolution());
        EXPECT_NEAR(lp.getObjVal(), 0.5, kTol);
    }
}

// A second openMatrix starts a clean problem: solving A, then B on the same object gives what a
// new object gives for B, for smaller and larger problems, after optima, infeasibility found by
// preprocessing, and columns removed into the postsolve stack.
TEST(InputStatus, ReopenedObjectSolvesLikeANewOne) {
    std::vector<testmps::Problem> problems = {smalllp::twoByTwo(true), smalllp::infeasible(), smalllp::unbounded(),
                                              problemOf(twoColumnsStay()), problemOf(base())};
    testmps::Problem big;
    std::string err;
    ASSERT_TRUE(testmps::readFile(std::string(ZORVA_TEST_DATA) + "/netlib/afiro.mps.gz", big, err)) << err;
    problems.push_back(big);
    struct Result {
        bool solution, infeasible, unbounded;
        double obj;
    };
    auto solve = [](CLP& lp, const testmps::Problem& p, bool prep) {
        if (!prep) lp.preprocOff();
        else lp.m_uPrepFlags = CLP::PREP_ON;
        testmps::build(p, lp);
        lp.closeMatrix();
        lp.optimize();
        Result r{lp.isSolution(), lp.isLpInfeasible(), lp.isLpUnbounded(), lp.isSolution() ? lp.getObjVal() : 0.0};
        if (r.solution) {
            std::string why;
            const std::vector<double> x = smalllp::solution(lp, p, why);
            EXPECT_EQ(why, "");
            const testmps::Check chk = testmps::checkPoint(p, x, kTol);
            EXPECT_TRUE(chk.ok) << chk.worst;
        }
        return r;
    };
    for (bool prep : {true, false}) {
        CLP reused;
        reused.beSilent(true);
        for (size_t a = 0; a < problems.size(); ++a) {
            for (size_t b : {(a + 1) % problems.size(), a, (a + 3) % problems.size()}) {
                SCOPED_TRACE("problem " + std::to_string(a) + " then " + std::to_string(b) + (prep ? " (prep)" : ""));
                solve(reused, problems[a], prep);
                const Result r = solve(reused, problems[b], prep);
                CLP fresh;
                fresh.beSilent(true);
                const Result f = solve(fresh, problems[b], prep);
                EXPECT_EQ(r.solution, f.solution);
                EXPECT_EQ(r.infeasible, f.infeasible);
                EXPECT_EQ(r.unbounded, f.unbounded);
                EXPECT_NEAR(r.obj, f.obj, 1e-6 * std::fmax(1.0, std::fabs(f.obj)));
            }
        }
    }
}

}  // namespace
