// Stored bases that do not give an optimal LP: a node stored with a basis that the LU cannot
// factorise or with an unsolved LP, and an LP image whose basis is singular, are solved from a
// basis that does factorise, and the search or solve goes on to the right answer. The SOS image
// in data/state-images, whose writer's LP leads a search started afresh to a node basis that the
// LU cannot factorise, reports its optimum.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cmip.h"
#include "lp.h"
#include "mipBuild.h"
#include "mipCheck.h"
#include "mipEnumerate.h"
#include "mipThreads.h"
#include "mpsBuild.h"
#include "mpsData.h"
#include "stateFileSupport.h"
#include "tree.h"

namespace {

constexpr double VALUE_TOL = 1e-6;
constexpr long long kLimit = 600;

// Two knapsack rows over disjoint binaries (row 0 holds columns 0..3, row 1 columns 4..7): no
// column of row 1 has an entry in row 0.
testmip::Problem twoKnapsacks() {
    const double cost[] = {5, 8, 6, 9, 8, 5, 11, 6};
    const double weight[] = {3, 5, 4, 6, 5, 3, 7, 4};
    testmip::Problem p;
    for (double c : cost) p.cols.push_back({CMIP::VAR_BINARY | CLP::VAR_INTEGER, c, 0.0, 1.0});
    for (int r = 0; r < 2; ++r) {
        testmip::Row row;
        row.rhs = r == 0 ? 10.0 : 11.0;
        for (int j = 4 * r; j < 4 * r + 4; ++j) {
            row.col.push_back(j);
            row.val.push_back(weight[j]);
        }
        p.rows.push_back(row);
    }
    return p;
}

constexpr int kRow0Outsider = 4; // a column without an entry in row 0

// The basis a stored node is given.
enum class NodeBasis {
    SINGULAR, // row 0 tight against the basic column kRow0Outsider: a 1x1 zero partition
    SLACK,    // every row off its sides, every column held: factorises, not optimal
};

// Basis states of mip's LP (the base rows and columns) for the kind asked for.
void basisStates(const CMIP& mip, NodeBasis kind, std::vector<int>& rowState, std::vector<int>& colState) {
    const int m = mip.m_iRowNum, n = mip.m_iColNum;
    rowState.assign(static_cast<size_t>(m), 0);
    colState.assign(static_cast<size_t>(n), 0);
    const int k = kind == NodeBasis::SINGULAR ? 1 : 0;
    for (int i = 0; i < m; ++i) rowState[static_cast<size_t>(i)] = CLP::SHIFT + i;
    if (k == 1) rowState[0] = ~0; // tight at its side, position 0
    int held = k;
    for (int j = 0; j < n; ++j) {
        if (k == 1 && j == kRow0Outsider) colState[static_cast<size_t>(j)] = CLP::SHIFT; // basic, position 0
        else colState[static_cast<size_t>(j)] = ~held++;
    }
}

struct NodeCase {
    NodeBasis basis;
    bool unsolved; // the layout word says the node's LP was cut short
    int threads;
};

void PrintTo(const NodeCase& c, std::ostream* os) {
    *os << (c.basis == NodeBasis::SINGULAR ? "singular" : "slack") << " basis"
        << (c.unsolved ? ", stored unsolved" : "") << ", " << c.threads << " thread(s)";
}

class StoredNodeBasis : public teststate::InTempDir, public ::testing::WithParamInterface<NodeCase> {
protected:
    void resumeFromChangedLeaves(const NodeCase& c);
};

TEST_P(StoredNodeBasis, SearchGoesOnToTheOptimum) {
    try {
        resumeFromChangedLeaves(GetParam());
    } catch (CException* e) {
        ADD_FAILURE() << e->m_cpMsg;
        delete e;
    }
}

// Stops a search of twoKnapsacks with open leaves, writes it, reads it, gives every open leaf the
// basis of the case (and the unsolved mark), and resumes.
void StoredNodeBasis::resumeFromChangedLeaves(const NodeCase& c) {
    const testmip::Problem p = twoKnapsacks();
    const testmip::Answer exact = testmip::enumerate(p);
    ASSERT_EQ(exact.outcome, testmip::Outcome::Optimal);
    {
        teststate::StopAfterFirstBranching first;
        first.setProblemName("knaps");
        testmip::buildClosed(p, first);
        testmip::forceThreads(first, 1);
        first.optimize(kLimit, 0.0, nullptr);
        ASSERT_TRUE(first.timeLimitStop());
        ASSERT_GT(first.m_pTree->m_iLeafNum, 0);
        first.writeMIP();
    }
    CMIP back("knaps");
    back.beSilent(true);
    back.readMIP();
    ASSERT_TRUE(back.m_bResumeSearch);
    ASSERT_EQ(back.m_iRowNum, back.m_iBaseRowNum); // no cut rows: a node's lines are the base lines
    std::vector<int> rowState, colState;
    basisStates(back, c.basis, rowState, colState);
    back.restoreBasis(rowState.data(), colState.data());
    int changed = 0;
    CTree& tree = *back.m_pTree;
    for (int s = 0; s < tree.m_iUsedNodeNum; ++s) {
        CNode& nd = tree.m_pNode[s];
        if (nd.m_iSplayParent == CTree::NONE || nd.m_piData == nullptr) continue;
        ASSERT_EQ(nd.m_iRowNum, back.m_iRowNum);
        ASSERT_EQ(nd.m_iColNum, back.m_iColNum);
        ASSERT_EQ(back.saveBasis(nd.m_piData), nd.m_iBasisLen);
        if (c.unsolved) nd.m_piData[nd.m_iBasisLen] |= CMIP::NODE_DATA_UNSOLVED;
        ++changed;
    }
    ASSERT_GT(changed, 0);

    testmip::forceThreads(back, c.threads);
    back.optimize(kLimit, 0.0, nullptr);
    ASSERT_TRUE(back.isSolutionOptimal());
    EXPECT_NEAR(back.getObjVal(), exact.value, VALUE_TOL);
    std::vector<double> x;
    ASSERT_TRUE(testmip::recordByColumn(back, static_cast<int>(p.cols.size()), x));
    EXPECT_EQ(testmip::violation(p, x, VALUE_TOL), "");
    EXPECT_NEAR(testmip::objective(p, x), exact.value, VALUE_TOL);
}

INSTANTIATE_TEST_SUITE_P(Leaves, StoredNodeBasis,
                         ::testing::Values(NodeCase{NodeBasis::SINGULAR, false, 1}, NodeCase{NodeBasis::SINGULAR, true, 1},
                                           NodeCase{NodeBasis::SINGULAR, false, 4}, NodeCase{NodeBasis::SLACK, true, 1},
                                           NodeCase{NodeBasis::SLACK, true, 4}),
                         [](const ::testing::TestParamInfo<NodeCase>& i) {
                             return std::string(i.param.basis == NodeBasis::SINGULAR ? "singular" : "slack") +
                                    (i.param.unsolved ? "_unsolved" : "") + "_threads" +
                                    std::to_string(i.param.threads);
                         });

class StoredImages : public teststate::InTempDir {};

// An LP image whose basis is singular is read, and the read object solves to the optimum.
TEST_F(StoredImages, LpImageWithSingularBasisSolves) {
    testmps::Problem p;
    std::string err;
    ASSERT_TRUE(testmps::readFile(std::string(ZORVA_TEST_DATA) + "/netlib/afiro.mps.gz", p, err)) << err;
    CLP lp("afiro");
    lp.beSilent(true);
    lp.preprocOff();
    testmps::build(p, lp);
    lp.closeMatrix();
    lp.optimize();
    const double optimum = lp.getObjVal();
    // Row 0 tight against a basic column without an entry in it.
    const int m = lp.m_iRowNum, n = lp.m_iColNum;
    int outsider = -1;
    for (int j = 0; j < n && outsider < 0; ++j) {
        bool inRow0 = false;
        for (int e = lp.m_piColFirst[j], t = 0; t < lp.m_piColLen[j]; ++t, e = lp.m_piColNext[e])
            if (lp.m_piEntryRow[e] == 0) inRow0 = true;
        if (!inRow0) outsider = j;
    }
    ASSERT_GE(outsider, 0);
    std::vector<int> rowState(static_cast<size_t>(m)), colState(static_cast<size_t>(n));
    for (int i = 0; i < m; ++i) rowState[static_cast<size_t>(i)] = i == 0 ? ~0 : CLP::SHIFT + i;
    for (int j = 0, held = 1; j < n; ++j) colState[static_cast<size_t>(j)] = j == outsider ? CLP::SHIFT : ~held++;
    lp.restoreBasis(rowState.data(), colState.data());
    teststate::writeLp(lp, "singular.img");

    CLP back("other");
    back.beSilent(true);
    char kind = 0;
    EXPECT_EQ(teststate::thrownText([&] { teststate::readLp(back, "singular.img"); }, kind), "");
    ASSERT_TRUE(back.m_uState & CLP::STATE_PREPARED);
    EXPECT_FALSE(back.m_bPrimeFeasible && back.m_bDualFeasible);
    back.optimize();
    EXPECT_NEAR(back.getObjVal(), optimum, VALUE_TOL * std::max(1.0, std::fabs(optimum)));
}

// The image of a binary MIP with SOS1 and SOS2 rows written by a search that stopped at a 5 % gap
// on four threads, with no node left open: it reports its record, the optimum 208, on any number
// of threads.
TEST_F(StoredImages, SosImageResumesToItsOptimum) {
    const std::string name = "sos-resume-degenerate-basis";
    const std::vector<char> bytes =
        teststate::fileBytes(std::string(ZORVA_TEST_DATA) + "/state-images/" + name + ".rst");
    ASSERT_FALSE(bytes.empty());
    constexpr double kOptimum = 208.0;
    for (int threads : {1, 2, 4}) {
        SCOPED_TRACE(threads);
        teststate::writeBytes(name + ".rst", bytes);
        CMIP back(name.c_str());
        back.beSilent(true);
        char kind = 0;
        std::string text = teststate::thrownText([&] { back.readMIP(); }, kind);
        ASSERT_EQ(text, "");
        testmip::forceThreads(back, threads);
        text = teststate::thrownText([&] { back.optimize(kLimit, 0.0, nullptr); }, kind);
        ASSERT_EQ(text, "");
        ASSERT_TRUE(back.isSolutionOptimal());
        EXPECT_NEAR(back.getObjVal(), kOptimum, VALUE_TOL);
    }
}

} // namespace
