// Changes that a caller makes to a closed problem. A closed LP solved again after a change of its
// sense, costs, bounds, sides, coefficients or lines gives what a new object built with the change
// gives, with preprocessing on (whose reductions depend on the objective and the bounds) and off
// (where the values are stored scaled), and on a problem whose scaling is not the identity. A closed
// MIP refuses a change of its objective at once, and every change once its search has run, and
// stays usable.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cmip.h"
#include "lp.h"
#include "smallLp.h"

namespace {

using testmps::kInf;
constexpr double kTol = 1e-6;

// What the caller means: a dense LP.
struct Model {
    bool maximize = true;
    std::vector<double> cost, lo, up;
    std::vector<std::vector<double>> a;
    std::vector<double> lhs, rhs;
    testmps::Problem problem() const { return smalllp::dense(maximize, cost, lo, up, a, lhs, rhs); }
    void addRow(const std::vector<double>& row, double l, double r) {
        a.push_back(row);
        lhs.push_back(l);
        rhs.push_back(r);
    }
    void addColumn(double c, double l, double u, const std::vector<double>& col) {
        cost.push_back(c);
        lo.push_back(l);
        up.push_back(u);
        for (size_t i = 0; i < a.size(); ++i) a[i].push_back(col[i]);
    }
};

// max 3 x0 + 2 x1 + 0.002 x2  s.t.  1 <= x0 + x1 <= 4,  1000 x0 + x2 <= 3500,  x1 - 0.001 x2 <= 2.5,
// x0, x1 in [0, 3], x2 in [0, 2000]. Coefficients from 0.001 to 1000 make the scaling choose
// exponents other than 0.
Model base() {
    Model md;
    md.cost = {3, 2, 0.002};
    md.lo = {0, 0, 0};
    md.up = {3, 3, 2000};
    md.a = {{1, 1, 0}, {1000, 0, 1}, {0, 1, -0.001}};
    md.lhs = {1, -kInf, -kInf};
    md.rhs = {4, 3500, 2.5};
    return md;
}

struct Outcome {
    bool solution = false, infeasible = false, unbounded = false;
    double objective = 0.0;
    std::vector<double> x;
};

Outcome outcomeOf(CLP& lp, const testmps::Problem& p) {
    Outcome o;
    o.solution = lp.isSolution();
    o.infeasible = lp.isLpInfeasible();
    o.unbounded = lp.isLpUnbounded();
    if (o.solution) {
        o.objective = lp.getObjVal();
        std::string err;
        o.x = smalllp::solution(lp, p, err);
        EXPECT_EQ(err, "");
    }
    return o;
}

// A new object built with the model, closed and solved: what the changed problem means.
Outcome fresh(const Model& md, bool prep) {
    CLP lp("fresh");
    lp.beSilent(true);
    const testmps::Problem p = md.problem();
    smalllp::buildAndClose(p, lp, prep);
    lp.optimize();
    return outcomeOf(lp, p);
}

struct Edit {
    const char* name;
    std::function<void(CLP&)> onLp;   // the caller's change of the closed object
    std::function<void(Model&)> onModel; // the same change of what the caller means
};

std::vector<Edit> edits() {
    return {
        {"sense to min", [](CLP& lp) { lp.setObjSense(false); }, [](Model& m) { m.maximize = false; }},
        {"one cost", [](CLP& lp) { lp.setObjCoeff(1, 5.0); }, [](Model& m) { m.cost[1] = 5.0; }},
        {"sense and a cost",
         [](CLP& lp) {
             lp.setObjSense(false);
             lp.setObjCoeff(0, -1.0);
         },
         [](Model& m) {
             m.maximize = false;
             m.cost[0] = -1.0;
         }},
        {"all costs",
         [](CLP& lp) {
             const double c[] = {1.0, -1.0, 0.001};
             lp.setObjective(c, false, true);
         },
         [](Model& m) {
             m.maximize = false;
             m.cost = {1.0, -1.0, 0.001};
         }},
        {"row as objective", [](CLP& lp) { lp.setObjective(1, true); }, [](Model& m) { m.cost = m.a[1]; }},
        {"column as objective", [](CLP& lp) { lp.setObjective(CLP::SHIFT + 2, false); },
         [](Model& m) {
             m.maximize = false;
             m.cost = {0, 0, 1};
         }},
        {"cost by addEntry", [](CLP& lp) { lp.addEntry(7.0, -1, 2); }, [](Model& m) { m.cost[2] = 7.0; }},
        {"cost by changeEntry", [](CLP& lp) { lp.changeEntry(-2.0, -1, 0); }, [](Model& m) { m.cost[0] = -2.0; }},
        {"lower and upper bound",
         [](CLP& lp) {
             lp.setVarUpBound(0, 1.5);
             lp.setVarLoBound(1, 0.5);
         },
         [](Model& m) {
             m.up[0] = 1.5;
             m.lo[1] = 0.5;
         }},
        {"both bounds", [](CLP& lp) { lp.setVarBounds(2, 100.0, 1500.0); },
         [](Model& m) {
             m.lo[2] = 100.0;
             m.up[2] = 1500.0;
         }},
        {"bound removed", [](CLP& lp) { lp.setVarUpBound(1, kInf); }, [](Model& m) { m.up[1] = kInf; }},
        {"both sides", [](CLP& lp) { lp.setCtrBounds(0, 2.0, 3.0); },
         [](Model& m) {
             m.lhs[0] = 2.0;
             m.rhs[0] = 3.0;
         }},
        {"one side each",
         [](CLP& lp) {
             lp.setLHS(1, 1000.0);
             lp.setRHS(2, 1.0);
         },
         [](Model& m) {
             m.lhs[1] = 1000.0;
             m.rhs[2] = 1.0;
         }},
        {"crossing sides", [](CLP& lp) { lp.setCtrBounds(0, 5.0, 4.0); },
         [](Model& m) {
             m.lhs[0] = 5.0;
             m.rhs[0] = 4.0;
         }},
        {"coefficient changed", [](CLP& lp) { lp.changeEntry(2.0, 0, 1); }, [](Model& m) { m.a[0][1] = 2.0; }},
        {"coefficient added", [](CLP& lp) { lp.addEntry(0.5, 0, 2); }, [](Model& m) { m.a[0][2] = 0.5; }},
        {"row multiplied", [](CLP& lp) { lp.multiplyCtr(1, -0.5); },
         [](Model& m) {
             for (double& v : m.a[1]) v *= -0.5;
             m.lhs[1] = -1750.0;
             m.rhs[1] = kInf;
         }},
        {"row added by entries",
         [](CLP& lp) {
             const int r = lp.addCtr(3, 0u, -kInf, 3.0);
             lp.addEntry(1.0, r, 0);
             lp.addEntry(1.0, r, 1);
         },
         [](Model& m) { m.addRow({1, 1, 0}, -kInf, 3.0); }},
        {"row added whole",
         [](CLP& lp) {
             double val[] = {0.001, 1.0};
             int col[] = {2, 0};
             lp.addRow(3, 0u, -kInf, 2.0, 2, val, col, true);
         },
         [](Model& m) { m.addRow({1, 0, 0.001}, -kInf, 2.0); }},
        {"column added by entries",
         [](CLP& lp) {
             const int j = lp.addVar(3, 0u, 4.0, 0.0, 1.0);
             lp.addEntry(1.0, 0, j);
             lp.addEntry(-500.0, 1, j);
         },
         [](Model& m) { m.addColumn(4.0, 0.0, 1.0, {1, -500, 0}); }},
        {"column added whole",
         [](CLP& lp) {
             double val[] = {1.0, 0.01};
             int row[] = {0, 2};
             lp.addColumn(3, 0u, 2.5, 0.0, 2.0, 2, val, row, true);
         },
         [](Model& m) { m.addColumn(2.5, 0.0, 2.0, {1, 0, 0.01}); }},
        {"preprocessing switched off, then the sense",
         [](CLP& lp) {
             lp.preprocOff();
             lp.setObjSense(false);
         },
         [](Model& m) { m.maximize = false; }},
    };
}

void expectSame(const Outcome& got, const Outcome& want, const testmps::Problem& p) {
    EXPECT_EQ(got.solution, want.solution);
    EXPECT_EQ(got.infeasible, want.infeasible);
    EXPECT_EQ(got.unbounded, want.unbounded);
    if (!got.solution || !want.solution) return;
    EXPECT_NEAR(got.objective, want.objective, kTol * (1.0 + std::fabs(want.objective)));
    const testmps::Check chk = testmps::checkPoint(p, got.x, kTol);
    EXPECT_TRUE(chk.ok) << chk.worst;
    EXPECT_NEAR(chk.objective, want.objective, kTol * (1.0 + std::fabs(want.objective)));
}

TEST(ClosedEdit, EveryChangeOfASolvedLpGivesTheOptimumOfTheChangedProblem) {
    const Model md = base();
    for (bool prep : {true, false}) {
        const Outcome before = fresh(md, prep);
        ASSERT_TRUE(before.solution);
        for (const Edit& e : edits()) {
            SCOPED_TRACE(std::string(e.name) + (prep ? " (preprocessing on)" : " (preprocessing off)"));
            CLP lp("edited");
            lp.beSilent(true);
            smalllp::buildAndClose(md.problem(), lp, prep);
            lp.optimize();
            ASSERT_TRUE(lp.isSolution());
            EXPECT_NEAR(lp.getObjVal(), before.objective, kTol);
            if (!prep) {
                // the values of this object are stored scaled
                bool scaled = lp.m_iObjScaleExp != 0;
                for (int j = 0; j < lp.m_iColNum; ++j) scaled = scaled || lp.m_pcColScale[j] != 0;
                EXPECT_TRUE(scaled);
            }
            try {
                e.onLp(lp);
                // nothing of the last solve is reported until the next one
                EXPECT_FALSE(lp.isSolution());
                lp.optimize();
            } catch (CException* ex) {
                ADD_FAILURE() << "exception: " << ex->m_cpMsg;
                delete ex;
                continue;
            }
            Model changed = md;
            e.onModel(changed);
            const testmps::Problem p = changed.problem();
            expectSame(outcomeOf(lp, p), fresh(changed, false), p);
            // and once more: the changed object solves again to the same answer
            lp.optimize();
            expectSame(outcomeOf(lp, p), fresh(changed, true), p);
        }
    }
}

// max 3x + 2y, 1 <= x + y <= 4, x, y in [0, 3], solved in turn for three objectives, read by
// handle: the reductions made for the first objective hold for neither of the others.
TEST(ClosedEdit, SenseAndCostChangesInTurnGiveTheOptimaKnownByHand) {
    for (bool prep : {true, false}) {
        SCOPED_TRACE(prep ? "preprocessing on" : "preprocessing off");
        CLP lp("turns");
        lp.beSilent(true);
        smalllp::buildAndClose(smalllp::dense(true, {3, 2}, {0, 0}, {3, 3}, {{1, 1}}, {1}, {4}), lp, prep);
        struct Turn {
            std::function<void(CLP&)> change;
            double value, x, y;
        };
        const std::vector<Turn> turns = {
            {[](CLP&) {}, 11.0, 3.0, 1.0},
            {[](CLP& l) { l.setObjSense(false); }, 2.0, 0.0, 1.0},
            {[](CLP& l) {
                 l.setObjSense(true);
                 l.setObjCoeff(1, 5.0);
             },
             18.0, 1.0, 3.0},
        };
        for (const Turn& t : turns) {
            t.change(lp);
            lp.optimize();
            ASSERT_TRUE(lp.isSolution());
            lp.setSolution();
            EXPECT_NEAR(lp.getObjVal(), t.value, kTol);
            EXPECT_NEAR(lp.getOptVarValue(0), t.x, kTol);
            EXPECT_NEAR(lp.getOptVarValue(1), t.y, kTol);
        }
    }
}

std::string refusal(const std::function<void()>& call) {
    std::string text;
    try {
        call();
    } catch (CDataException* e) {
        text = e->m_cpMsg;
        delete e;
    }
    return text;
}

// A change of an LP that preprocessing reduced lands in the problem as built: indices are the
// caller's even where preprocessing removed the line. A row added to the closed problem (as
// separation adds cuts) is not in that problem: a caller's change is then refused, naming the call.
TEST(ClosedEdit, PreprocessedLpTakesTheCallersIndicesOrRefusesNamingTheCall) {
    // min x0 + x1 + 2 x2, x0 fixed at 1 (preprocessing removes it), x0 + x1 + x2 >= 2
    const testmps::Problem p = smalllp::dense(false, {1, 1, 2}, {1, 0, 0}, {1, 4, 5}, {{1, 1, 1}}, {2}, {kInf});
    CLP lp("reduced");
    lp.beSilent(true);
    smalllp::buildAndClose(p, lp, true);
    ASSERT_LT(lp.m_iColNum, 3);
    lp.optimize();
    ASSERT_TRUE(lp.isSolution());
    EXPECT_NEAR(lp.getObjVal(), 2.0, kTol);
    lp.setVarBounds(0, 0.0, 0.0); // column 0 as built, which the prepared problem no longer has
    lp.setObjCoeff(2, 0.5);
    lp.optimize();
    ASSERT_TRUE(lp.isSolution());
    EXPECT_NEAR(lp.getObjVal(), 1.0, kTol); // x2 = 2 at 0.5

    double val[] = {1.0};
    int col[] = {0};
    double* pv = val;
    int* pc = col;
    lp.addNewRow(7, 0u, -kInf, 10.0, 1, pv, pc, false, 127, lp.m_iColNum, true);
    const std::string text = refusal([&] { lp.setObjCoeff(1, 3.0); });
    EXPECT_EQ(text.rfind("CLP::setObjCoeff: rows or columns were added", 0), 0u) << text;
    lp.optimize();
    EXPECT_TRUE(lp.isSolution());
    EXPECT_NEAR(lp.getObjVal(), 1.0, kTol);
}

// max x + y, x + y <= 1.5, x, y in {0, 1}: 1.
void buildMip(CMIP& mip) {
    mip.beSilent(true);
    mip.setObjSense(true);
    mip.openMatrix(1, 2, 2);
    mip.addVar(0, CLP::VAR_INTEGER, 1.0, 0.0, 1.0);
    mip.addVar(1, CLP::VAR_INTEGER, 1.0, 0.0, 1.0);
    mip.addCtr(0, 0u, -kInf, 1.5);
    mip.addEntry(1.0, 0, 0);
    mip.addEntry(1.0, 0, 1);
    mip.closeMatrix();
}

struct MipCall {
    const char* text; // expected start of the refusal
    std::function<void(CMIP&)> call;
};

TEST(ClosedEdit, ClosedMipRefusesObjectiveChangesAndEveryChangeAfterItsSearch) {
    const double cost[] = {1.0, 2.0};
    const std::vector<MipCall> objective = {
        {"CLP::setObjSense: ", [](CMIP& m) { m.setObjSense(false); }},
        {"CLP::setObjCoeff: ", [](CMIP& m) { m.setObjCoeff(1, 3.0); }},
        {"CLP::setObjective: ", [&](CMIP& m) { m.setObjective(cost, true, false); }},
        {"CLP::setObjective: ", [](CMIP& m) { m.setObjective(0, false); }},
        {"CLP::addEntry: ", [](CMIP& m) { m.addEntry(3.0, -1, 0); }},
        {"CLP::changeEntry: ", [](CMIP& m) { m.changeEntry(3.0, -1, 0); }},
        {"CLP::preprocOff: ", [](CMIP& m) { m.preprocOff(); }},
    };
    const std::vector<MipCall> afterSearch = {
        {"CMIP::setVarBounds: ", [](CMIP& m) { m.setVarBounds(0, 0.0, 0.0); }},
        {"CMIP::setVarUpBound: ", [](CMIP& m) { m.setVarUpBound(0, 0.0); }},
        {"CLP::setCtrBounds: ", [](CMIP& m) { m.setCtrBounds(0, 0.0, 0.5); }},
        {"CLP::setRHS: ", [](CMIP& m) { m.setRHS(0, 0.5); }},
        {"CLP::addEntry: ", [](CMIP& m) { m.addEntry(2.0, 0, 0); }},
        {"CLP::multiplyCtr: ", [](CMIP& m) { m.multiplyCtr(0, 2.0); }},
        {"CLP::addCtr: ", [](CMIP& m) { m.addCtr(1, 0u, -kInf, 0.0); }},
        {"CLP::addVar: ", [](CMIP& m) { m.addVar(2, 0u, 5.0, 0.0, 1.0); }},
    };
    for (const MipCall& c : objective) {
        SCOPED_TRACE(c.text);
        CMIP mip("refusing");
        buildMip(mip);
        const std::string text = refusal([&] { c.call(mip); });
        EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
        mip.optimize();
        ASSERT_TRUE(mip.isSolution());
        EXPECT_NEAR(mip.getObjVal(), 1.0, kTol);
    }
    CMIP mip("searched");
    buildMip(mip);
    mip.optimize();
    ASSERT_TRUE(mip.isSolution());
    for (const MipCall& c : objective) {
        const std::string text = refusal([&] { c.call(mip); });
        EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
    }
    for (const MipCall& c : afterSearch) {
        const std::string text = refusal([&] { c.call(mip); });
        EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
        EXPECT_NE(text.find("search"), std::string::npos) << text;
    }
    mip.optimize();
    ASSERT_TRUE(mip.isSolution());
    EXPECT_NEAR(mip.getObjVal(), 1.0, kTol);
}

}  // namespace
