// The exact texts and field widths of the progress line, the cut-round and probing lines, the cut
// statistics and the final report, and the MIP solution file during and after the search.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driverSupport.h"
#include "hardKnapsack.h"

namespace {

std::string mipInfoText(const char* time, int nodes, int leaves, double record, double bound, double gap,
                        int records, bool maximise, bool header) {
    std::ostringstream out;
    CMIP::writeMipInfo(out, time, nodes, leaves, record, bound, gap, records, maximise, header);
    return out.str();
}

TEST(ReportTexts, ProgressLineFieldsAndHeaders) {
    // Maximisation with a record: header "Gap%\n" in 9 characters, gap with two decimals in 12.
    EXPECT_EQ(mipInfoText("1.234", 100, 7, 12.5, 13.25, 6.0, 3, true, true),
              "\n"
              "      Time     Nodes    Leaves   Sols       Best Solution         Upper Bound    Gap%\n"
              "     1.234       100         7      3             12.5000             13.2500        6.00\n");
    // Minimisation without a record: "inf" for the record and the gap; header "Gap%" in 12.
    EXPECT_EQ(mipInfoText("0.010", 1, 1, CLP::INF, -5.0, -1.0, 0, false, true),
              "\n"
              "      Time     Nodes    Leaves   Sols       Best Solution         Lower Bound        Gap%\n"
              "     0.010         1         1      0                 inf             -5.0000         inf\n");
    // A maximisation without a record shows "-inf"; no header when not asked.
    EXPECT_EQ(mipInfoText("2.000", 5, 2, -CLP::INF, 9.0, -1.0, 0, true, false),
              "     2.000         5         2      0                -inf              9.0000         inf\n");
    // A gap of CLP::INF (record and bound on both sides of zero) shows "inf".
    EXPECT_EQ(mipInfoText("2.000", 5, 2, -1.0, 1.0, CLP::INF, 1, true, false),
              "     2.000         5         2      1             -1.0000              1.0000         inf\n");
}

TEST(ReportTexts, CutRoundAndProbingLines) {
    std::ostringstream r10, r11;
    CMIP::writeCutInfo(r10, "0.125", 10, -3.5, 4, 17);
    CMIP::writeCutInfo(r11, "0.250", 11, -3.25, 0, 2);
    EXPECT_EQ(r10.str(),
              "      Time                     Obj  Frac vars     Cuts\n"
              "     0.125                 -3.5000          4       17\n");
    EXPECT_EQ(r11.str(), "     0.250                 -3.2500          0        2\n");

    std::ostringstream p0, p2;
    CMIP::writeProbingInfo(p0, "0.001", 0, 0, 0, 0, 0, 0);
    CMIP::writeProbingInfo(p2, "0.042", 2, 120, 3, 45, 6, 789);
    EXPECT_EQ(p0.str(),
              "==================================== Probing =====================================\n"
              "     Time  Round  Probed vars  Fixed vars  Mod. entries  New var bds  Implications\n");
    EXPECT_EQ(p2.str(), "    0.042      2          120           3            45            6           789\n");
}

TEST(ReportTexts, CutStatisticsListOnlyTypesThatGeneratedCuts) {
    CMIP mip;
    mip.m_piCutStat[0][0] = 5;
    mip.m_piCutStat[0][1] = 2;
    mip.m_piCutStat[3][0] = 0; // used but never generated: not listed, not counted
    mip.m_piCutStat[3][1] = 4;
    mip.m_piCutStat[CMIP::USER_CUT_TYPE][0] = 1;
    mip.m_piCutStat[CMIP::USER_CUT_TYPE][1] = 1;
    std::ostringstream out;
    mip.writeCutStatistics(out);
    EXPECT_EQ(out.str(),
              "\nCut statistics\n"
              "========== Cuts = Generated === Used\n"
              "          click           5        2\n"
              "   user defined           1        1\n"
              "========= total           6        3\n\n");
}

TEST(ReportTexts, SearchThreadTableGivesEachThreadAndTheTotals) {
    CMIP mip;
    std::ostringstream none;
    mip.writeSearchTiming(none);
    EXPECT_EQ(none.str(), ""); // no search ran
    mip.m_vSearchTiming = {{120, 2.0, 0.25, 0.0, 0.125}, {80, 1.6, 0.5, 0.001, 0.25}};
    std::ostringstream out;
    mip.writeSearchTiming(out);
    // The total's rate is over the longest thread's time; its waits are summed.
    EXPECT_EQ(out.str(),
              "\nSearch threads\n"
              "== Thread == Branched Branched/s === Seconds = Tree locks = Other locks ====== Idle\n"
              "        0         120       60.0       2.000        0.250         0.000       0.125\n"
              "        1          80       50.0       1.600        0.500         0.001       0.250\n"
              "    total         200      100.0       2.000        0.750         0.001       0.375\n"
              "Branched: nodes taken from the tree to branch on (Branch-and-Cut nodes counts the nodes made: the root "
              "and every child)\n\n");
}

// The timing of a search counts every node each thread took, and no wait is longer than the
// thread's time in the node loop.
TEST(ReportTexts, SearchThreadTimingCoversEveryThreadOfTheSearch) {
    for (int threads : {1, 3}) {
        SCOPED_TRACE(::testing::Message() << threads << " thread(s)");
        CMIP mip;
        testdriver::buildHardKnapsack(mip, 0.0, 14);
        testdriver::forceThreads(mip, threads);
        mip.optimize(testdriver::NO_TIME_LIMIT, 0.0, nullptr);
        ASSERT_TRUE(mip.isSolutionOptimal());
        ASSERT_EQ(mip.m_vSearchTiming.size(), static_cast<size_t>(threads));
        long long taken = 0;
        for (const CMIP::structThreadTiming& t : mip.m_vSearchTiming) {
            taken += t.m_lNodes;
            EXPECT_GE(t.m_dSeconds, 0.0);
            for (double wait : {t.m_dTreeWait, t.m_dOtherWait, t.m_dIdle}) {
                EXPECT_GE(wait, 0.0);
                EXPECT_LE(wait, t.m_dSeconds);
            }
        }
        // Every node taken was stored first; a stored node may also be cut off without being taken.
        EXPECT_GE(taken, 1);
        EXPECT_LE(taken, mip.m_iNodeNum);
        if (threads == 1) {
            EXPECT_EQ(mip.m_vSearchTiming[0].m_dIdle, 0.0); // a lone thread never waits for a node
        }
    }
}

std::string report(bool maximise, bool timeLimit, int nodes, bool feasible, bool hasSolution, double value,
                   bool optimal, double gap, bool gapReached, double bound, int difficult) {
    CMIP mip;
    mip.setObjSense(maximise);
    std::ostringstream out;
    mip.solStatistics(out, "1.8.2", "0.500", timeLimit, nodes, feasible, hasSolution, value, optimal, gap,
                      gapReached, bound, difficult);
    return out.str();
}

TEST(ReportTexts, FinalReportForEveryOutcome) {
    const std::string head = "===========================================\n"
                             "ZORVA version 1.8.2\n"
                             "Solution time: 0.500\n";
    EXPECT_EQ(report(true, false, 7, true, true, 12.0, true, 0.0, false, 12.0, 0),
              head + "Branch-and-Cut nodes: 7\nObjective value: 12.0000 - optimality proven\n");
    EXPECT_EQ(report(false, true, 40, true, true, 10.0, false, 20.0, false, 8.0, 0),
              head + "Branch-and-Cut nodes: 40\nTime limit reached\n"
                     "Objective value: 10.0000 - optimality not proven\n"
                     "     lower-bound: 8.0000 , gap = 20.0000\n");
    EXPECT_EQ(report(true, false, 9, true, true, 10.0, false, 0.5, true, 10.05, 0),
              head + "Branch-and-Cut nodes: 9\n"
                     "Objective value: 10.0000 - optimality not proven\n"
                     "     upper-bound: 10.0500 , gap = 0.5000\n"
                     "Terminated as the gap, 0.5000, is within given bound\n");
    EXPECT_EQ(report(true, false, 9, true, true, -1.0, false, CLP::INF, false, 1.0, 0),
              head + "Branch-and-Cut nodes: 9\n"
                     "Objective value: -1.0000 - optimality not proven\n"
                     "     upper-bound: 1.0000 , gap = inf\n");
    EXPECT_EQ(report(false, true, 3, true, false, 0.0, false, CLP::INF, false, -CLP::INF, 0),
              head + "Branch-and-Cut nodes: 3\nTime limit reached\nSolution not found\n     lower-bound: -inf\n");
    EXPECT_EQ(report(true, true, 3, true, false, 0.0, false, CLP::INF, false, CLP::INF, 0),
              head + "Branch-and-Cut nodes: 3\nTime limit reached\nSolution not found\n     upper-bound: inf\n");
    EXPECT_EQ(report(true, true, 3, true, false, 0.0, false, CLP::INF, false, 4.5, 0),
              head + "Branch-and-Cut nodes: 3\nTime limit reached\nSolution not found\n     upper-bound: 4.5000\n");
    EXPECT_EQ(report(true, false, 1, true, false, 0.0, false, CLP::INF, false, 0.0, 0),
              head + "Branch-and-Cut nodes: 1\nSolution not found\n");
    EXPECT_EQ(report(true, false, 1, false, false, 0.0, false, CLP::INF, false, 0.0, 2),
              head + "Branch-and-Cut nodes: 1\nThis problem is infeasible\n"
                     "Difficulties met when processing 2 nodes\n");
}

std::vector<std::string> fileLines(const std::string& name) {
    std::ifstream in(name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Parses a value line of the solution file: the name in 16 characters, then the value.
bool parseValueLine(const std::string& line, std::string& name, double& value) {
    if (line.size() <= 16) return false;
    name = line.substr(0, 16);
    name.erase(name.find_last_not_of(' ') + 1);
    char* end = nullptr;
    value = std::strtod(line.c_str() + 16, &end);
    return end != line.c_str() + 16 && *end == '\0';
}

// Keeps a copy of the solution file each time the search writes it, with the record value at that
// moment (the record lock is held by the writer).
class WatchedMip : public CMIP {
public:
    struct Snapshot {
        bool solved;
        double record;
        std::vector<std::string> lines;
    };
    std::vector<Snapshot> snapshots;
    void printSolution(const char* file) override {
        CMIP::printSolution(file);
        snapshots.push_back({(m_uState & STATE_SOLVED) != 0, userObjValue(m_pRecord->m_dRecord), fileLines(file)});
    }
};

TEST(ReportTexts, SolutionFileHoldsEachImprovementAndTheFinalReport) {
    const std::string file = std::string(ZORVA_BINARY_DIR) + "/driver_improvements.sol";
    std::remove(file.c_str());
    constexpr int n = 12;
    WatchedMip mip;
    testdriver::buildHardKnapsack(mip, 0.0, n);
    testdriver::forceThreads(mip, 2);
    mip.optimize(testdriver::NO_TIME_LIMIT, 0.0, file.c_str());
    ASSERT_TRUE(mip.isSolutionOptimal());
    ASSERT_GE(mip.snapshots.size(), 2u);
    double last = -CLP::INF;
    for (size_t s = 0; s + 1 < mip.snapshots.size(); ++s) {
        const WatchedMip::Snapshot& snap = mip.snapshots[s];
        SCOPED_TRACE(::testing::Message() << "improvement " << s);
        EXPECT_FALSE(snap.solved);
        // Only value lines, one per column, and their objective is the record of that moment.
        ASSERT_EQ(snap.lines.size(), static_cast<size_t>(n + 1));
        double obj = 0.0;
        for (const std::string& line : snap.lines) {
            std::string name;
            double v = 0.0;
            ASSERT_TRUE(parseValueLine(line, name, v)) << line;
            const int hd = std::atoi(name.c_str() + 2); // "x(hd)"
            obj += hd < 100 + n ? (1.0 + testdriver::HARD_COST_STEP * (hd - 100)) * v : 0.0;
        }
        EXPECT_NEAR(obj, snap.record, 1e-9);
        EXPECT_GT(snap.record, last);
        last = snap.record;
    }
    // The last file is the final one: the report, then the value lines of the optimum.
    const std::vector<std::string> final = fileLines(file);
    ASSERT_GE(final.size(), 5u + n + 1);
    EXPECT_EQ(final[0], "===========================================");
    EXPECT_EQ(final[1], "ZORVA version 1.8.2");
    char objLine[64];
    std::snprintf(objLine, sizeof(objLine), "Objective value: %.4f - optimality proven",
                  testdriver::hardKnapsackOptimum(0.0, n));
    EXPECT_EQ(final[4], objLine);
    std::string name;
    double v = 0.0;
    ASSERT_TRUE(parseValueLine(final[final.size() - 1], name, v));
    std::remove(file.c_str());
}

// A name of 16 characters or more is followed by the value at once.
class LongNameMip : public CMIP {
public:
    char* getVarName(int hd, char* buf) const override {
        std::snprintf(buf, 64, hd == 100 ? "a_very_long_column_name" : "short");
        return buf;
    }
};

TEST(ReportTexts, SolutionFileNamesAreLeftAdjustedInSixteenCharacters) {
    const std::string file = std::string(ZORVA_BINARY_DIR) + "/driver_names.sol";
    LongNameMip mip;
    mip.beSilent(true);
    mip.preprocOff();
    mip.setObjSense(true);
    mip.openMatrix(1, 2, 2, false, false, 0, 0, 0);
    mip.addVar(100, CLP::VAR_INTEGER, 1.0, 0.0, 5.0);
    mip.addVar(101, 0u, 1.0, 0.0, 2.5);
    mip.addCtr(200, 0u, -CLP::INF, 5.5);
    mip.addEntry(1.0, 0, 0);
    mip.addEntry(1.0, 0, 1);
    mip.closeMatrix();
    mip.optimize(testdriver::NO_TIME_LIMIT, 0.0, nullptr);
    ASSERT_TRUE(mip.isSolution());
    mip.printSolution(file.c_str());
    const std::vector<std::string> lines = fileLines(file);
    ASSERT_GE(lines.size(), 2u);
    // x0 = 5 (integer), x1 = 0.5; either optimum of value 5.5 keeps the layout.
    double* x = nullptr;
    int* hd = nullptr;
    ASSERT_EQ(mip.getSolution(x, hd), 2);
    char expect0[64], expect1[64];
    std::snprintf(expect0, sizeof(expect0), "a_very_long_column_name%.10g", x[hd[0] == 100 ? 0 : 1]);
    std::snprintf(expect1, sizeof(expect1), "short           %.10g", x[hd[0] == 100 ? 1 : 0]);
    const std::string first = hd[0] == 100 ? expect0 : expect1;
    const std::string second = hd[0] == 100 ? expect1 : expect0;
    EXPECT_EQ(lines[lines.size() - 2], first);
    EXPECT_EQ(lines[lines.size() - 1], second);
    std::remove(file.c_str());
}

} // namespace
