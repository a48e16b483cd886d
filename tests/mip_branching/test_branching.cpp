// Branching rules: pseudocost observations on a hand-made sequence (averages, saturation) and the
// choice they drive, and SOS1/SOS2 branching on small models against brute force.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mipBuild.h"
#include "mipCheck.h"
#include "nodeSearch.h"

namespace {

using testmip::Problem;

// A closed problem of n binaries in one packing row, maximising, so that pseudocosts exist.
void buildBinaries(CMIP& m, int n) {
    Problem p;
    testmip::Row r{-CLP::INF, 1.5, {}, {}};
    for (int j = 0; j < n; ++j) {
        p.cols.push_back({CMIP::VAR_BINARY, 1.0 + j, 0, 1});
        r.col.push_back(j);
        r.val.push_back(1.0);
    }
    p.rows.push_back(r);
    testmip::buildClosed(p, m);
    // Without preprocessing the objective is not classified; the pseudocost arrays need its count.
    m.m_iObjNzNum = n;
    m.allocMemForBC();
}

TEST(Pseudocosts, HandMadeSequence) {
    CMIP m("pc");
    buildBinaries(m, 3);
    ASSERT_NE(nullptr, m.m_pdPseudoCost);
    std::fill(m.m_pdPseudoCost, m.m_pdPseudoCost + 6, 0.0);
    std::fill(m.m_puPseudoCount, m.m_puPseudoCount + 6, 0u);
    m.updateBranchingStats(1, true, true, 2.0);  // feasible up
    m.updateBranchingStats(1, true, true, 4.0);  // feasible up
    m.updateBranchingStats(1, false, true, 1.5); // feasible down
    m.updateBranchingStats(1, false, false, 9.0); // infeasible down: no gain added
    m.updateBranchingStats(1, true, false, 0.0);  // infeasible up
    EXPECT_DOUBLE_EQ(1.5, m.m_pdPseudoCost[2]);
    EXPECT_DOUBLE_EQ(6.0, m.m_pdPseudoCost[3]);
    EXPECT_EQ(1u | (2u << 16), m.m_puPseudoCount[2]); // down 1, up 2 feasible
    EXPECT_EQ(1u | (1u << 16), m.m_puPseudoCount[3]); // down 1, up 1 infeasible
    // Column 0 untouched.
    EXPECT_EQ(0u, m.m_puPseudoCount[0]);
    EXPECT_EQ(0.0, m.m_pdPseudoCost[0]);
}

TEST(Pseudocosts, SaturatedCounterFreezesItsSum) {
    CMIP m("pc");
    buildBinaries(m, 2);
    std::fill(m.m_pdPseudoCost, m.m_pdPseudoCost + 4, 0.0);
    std::fill(m.m_puPseudoCount, m.m_puPseudoCount + 4, 0u);
    m.m_puPseudoCount[0] = CMIP::PSEUDO_COUNT_MAX; // feasible down saturated, up at 0
    m.m_pdPseudoCost[0] = 10.0;
    m.updateBranchingStats(0, false, true, 5.0);
    EXPECT_EQ(CMIP::PSEUDO_COUNT_MAX, m.m_puPseudoCount[0] & CMIP::PSEUDO_COUNT_MAX);
    EXPECT_DOUBLE_EQ(10.0, m.m_pdPseudoCost[0]);
    m.updateBranchingStats(0, true, true, 5.0); // the up half still counts
    EXPECT_EQ(1u, m.m_puPseudoCount[0] >> 16);
    EXPECT_DOUBLE_EQ(5.0, m.m_pdPseudoCost[1]);
}

// A candidate with many observations in one direction and none in the other is never scored by
// dividing zero by zero: the choice stays a finite, valid column.
TEST(Pseudocosts, OneSidedObservationsGiveAFiniteChoice) {
    CMIP m("pc");
    buildBinaries(m, 3);
    m.solveLP(false);
    std::fill(m.m_pdPseudoCost, m.m_pdPseudoCost + 6, 0.0);
    std::fill(m.m_puPseudoCount, m.m_puPseudoCount + 6, 0u);
    for (int j = 0; j < 3; ++j) m.m_puPseudoCount[2 * j] = 30u << 16; // 30 feasible up, no down
    double x = -1.0;
    const int j = m.getFractionalUsingPseudocosts(x);
    ASSERT_GE(j, 0);
    EXPECT_TRUE(std::isfinite(x));
    EXPECT_GT(std::fabs(x - std::floor(x + 0.5)), 0.0);
}

// SOS models: maximise a weighted sum of integer members on [0, 2] under a budget, with one SOS1
// or SOS2 row over them (the SOS row has no sides: it only names the order); the enumeration
// applies the SOS condition.
Problem sosProblem(int n, bool sos2, unsigned seed) {
    Problem p;
    testmip::Row budget{-CLP::INF, 3.0 + seed % 3, {}, {}};
    testmip::Row sos{-CLP::INF, CLP::INF, {}, {}, sos2 ? CMIP::CTR_SOS2 : CMIP::CTR_SOS1};
    for (int j = 0; j < n; ++j) {
        p.cols.push_back({CLP::VAR_INTEGER, 1.0 + ((j * 7 + seed) % 5), 0, 2});
        budget.col.push_back(j);
        budget.val.push_back(1.0 + ((j + seed) % 3));
        sos.col.push_back(j);
        sos.val.push_back(1.0 + j);
    }
    p.rows.push_back(budget);
    p.rows.push_back(sos);
    return p;
}

TEST(SosBranching, MatchesBruteForce) {
    for (bool sos2 : {false, true}) {
        for (unsigned seed = 0; seed < 6; ++seed) {
            const int n = 3 + seed % 3;
            const Problem p = sosProblem(n, sos2, seed);
            const testmip::Answer ref = testmip::enumerate(p);
            CMIP m("sos");
            m.preprocOff();
            m.beSilent(true);
            testmip::build(p, m);
            m.closeMatrix();
            m.m_iBranchRule = 1;
            const nodetest::Outcome got = nodetest::search(m);
            ASSERT_EQ(ref.outcome == testmip::Outcome::Optimal, got.feasible) << (sos2 ? "SOS2 " : "SOS1 ") << seed;
            EXPECT_NEAR(ref.value, got.value, 1e-6) << (sos2 ? "SOS2 " : "SOS1 ") << seed;
        }
    }
}

// SOS rows over integer columns of which preprocessing fixes one at a nonzero value. Such a member
// counts as nonzero when the branching looks for a violated set, and a child that would set it to
// 0 is empty, not a copy of its parent. Each optimum is that of the search without preprocessing
// and of enumeration.
TEST(SosBranching, MembersFixedAtNonzeroValuesStillDecideTheBranching) {
    const double inf = CLP::INF;
    const unsigned int I = CLP::VAR_INTEGER;
    struct Case {
        const char* name;
        Problem p;
        double optimum;
    };
    std::vector<Case> cases;
    {
        // max; x8 is fixed at 3, so only its neighbour x4 may be nonzero in the SOS2 row.
        Problem p;
        p.cols = {{I, -7.93, 0, 3},  {I, 1.24, 0, 1},     {0u, -22.08, 0, 0.1975}, {I, -4, 0, 1}, {I, -10, 0, 1},
                  {0u, -0.14, -2.57, 1.13}, {0u, -1.73, 0, 3.67}, {I, 0.58, 0, 1}, {I, -8, 0, 3}};
        p.rows.push_back({-3.9, -3.04, {1, 2, 5, 6, 7}, {2, 32, 5, -2, -3}});
        p.rows.push_back({-0.54, inf, {5, 7, 8}, {5, -2, 2}});
        p.rows.push_back({19.38, 19.85, {3, 4, 6, 8}, {3, 2, -1, 6}});
        p.rows.push_back({-12, inf, {0, 8}, {2, -4}});
        testmip::Row sos{-inf, 15.35, {0, 1, 4, 8}, {1, 2, 3, 4}};
        sos.sos = CMIP::CTR_SOS2;
        p.rows.push_back(sos);
        cases.push_back({"SOS2", p, -29.4487});
    }
    {
        // min; x6 is fixed at 3, so the SOS1 row holds x0 at 0, which its cost would set to 1.
        Problem p;
        p.maximize = false;
        p.cols = {{I, -4.73, 0, 1}, {0u, 6, 0, 4.72}, {0u, -3.56, -0.35, 4.71}, {I, 10, 0, 1}, {I, 6, 0, 1},
                  {I, 4.61, 0, 1},  {I, 9.76, 0, 3},  {I, 4, 0, 1},            {I, 9, 0, 1}};
        p.rows.push_back({-inf, 19.9, {0, 6}, {-2, 6}});
        p.rows.push_back({15.98, inf, {4, 6}, {-0.5, 5.5}});
        p.rows.push_back({-0.27, 1.34, {1, 3, 4, 5, 7, 8}, {2, 1.5, -4.5, 2.5, -1.5, 3}});
        testmip::Row sos{-inf, 10.62, {0, 5, 6, 8}, {1, 2, 3, 4}};
        sos.sos = CMIP::CTR_SOS1;
        p.rows.push_back(sos);
        cases.push_back({"SOS1", p, 12.5124});
    }
    for (const Case& c : cases) {
        for (const bool prep : {false, true}) {
            const testmip::SearchOutcome r = testmip::searchOnOneThread(c.p, prep, 1e-6);
            ASSERT_TRUE(r.optimal) << c.name << " preprocessing " << prep;
            EXPECT_NEAR(r.value, c.optimum, 1e-6) << c.name << " preprocessing " << prep;
            EXPECT_EQ(r.violation, "") << c.name << " preprocessing " << prep;
        }
    }
}

} // namespace
