// Every MIPLIB3 problem of the project's data reads through CMPS into the problem that an
// independent reader sees (sides, bounds, costs, entries), with the sizes and integer counts of
// the reference table; the gzip file and its plain twin give the identical problem, and so do
// their CR LF twins.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "childProcess.h"
#include "mpsData.h"
#include "mpsTestUtil.h"

namespace {

using mpstest::Snapshot;

// The independent reader's infinite values in the solver's units.
double sideOf(double v) { return std::isinf(v) ? (v > 0 ? CLP::INF : -CLP::INF) : v; }
double boundOf(double v) { return std::isinf(v) ? (v > 0 ? CLP::VAR_INF : -CLP::VAR_INF) : v; }

// Compares the snapshot with the independent reader's problem; returns "" when they agree.
std::string compare(const Snapshot& s, const testmps::Problem& p) {
    if (s.rows != p.rows() || s.cols != p.cols()) return "sizes differ";
    for (int i = 0; i < s.rows; ++i) {
        if (s.lhs[i] != sideOf(p.rowLo[i]) || s.rhs[i] != sideOf(p.rowUp[i]))
            return "sides of row " + p.rowNames[i] + " differ";
    }
    for (int j = 0; j < s.cols; ++j) {
        if (s.colName[j] != p.colNames[j]) return "name of column " + std::to_string(j) + " differs";
        if (s.cost[j] != p.cost[j]) return "cost of column " + p.colNames[j] + " differs";
        if (s.lo[j] != boundOf(p.colLo[j]) || s.up[j] != boundOf(p.colUp[j]))
            return "bounds of column " + p.colNames[j] + " differ";
    }
    std::vector<std::tuple<int, int, double>> ref;
    for (int j = 0; j < p.cols(); ++j)
        for (int k = p.colStart[j]; k < p.colStart[j + 1]; ++k)
            if (p.entryVal[k] != 0.0) ref.emplace_back(p.entryRow[k], j, p.entryVal[k]);
    std::sort(ref.begin(), ref.end());
    if (ref != s.entries) return "entries differ";
    return "";
}

int intCount(const Snapshot& s) {
    int n = 0;
    for (unsigned int b : s.intBits) n += (b & CLP::VAR_INTEGER) != 0;
    return n;
}

class MiplibRead : public ::testing::Test {
protected:
    void SetUp() override { dir = testproc::makeTempDir("miplib"); }
    void TearDown() override { testproc::removeTree(dir); }
    std::string dir;
};

TEST_F(MiplibRead, EveryProblemReadsAsTheIndependentReaderSeesItAndPlainEqualsGzip) {
    const std::vector<mpstest::MiplibEntry> table = mpstest::miplibTable();
    ASSERT_GE(table.size(), 57u);
    for (const mpstest::MiplibEntry& e : table) {
        SCOPED_TRACE(e.name);
        const std::string gz = mpstest::dataDir() + "/miplib3/" + e.name + ".mps.gz";
        Snapshot s;
        ASSERT_NO_THROW(s = mpstest::readSnapshot(gz)) << e.name;
        EXPECT_EQ(s.rows, e.rows);
        EXPECT_EQ(s.cols, e.cols);
        EXPECT_EQ(intCount(s), e.ints);

        testmps::Problem p;
        std::string err;
        ASSERT_TRUE(testmps::readFile(gz, p, err)) << err;
        EXPECT_EQ(compare(s, p), "");

        const std::string plain = dir + "/" + e.name + ".mps";
        mpstest::writeFile(plain, mpstest::readGzip(gz));
        EXPECT_TRUE(mpstest::readSnapshot(plain) == s);
        testproc::removeTree(plain);
    }
}

TEST_F(MiplibRead, CrLfTwinsReadAsTheirLfFiles) {
    for (const char* name : {"p0033", "flugpl", "bell5", "misc03", "khb05250"}) {
        SCOPED_TRACE(name);
        const std::string gz = mpstest::dataDir() + "/miplib3/" + name + ".mps.gz";
        const Snapshot s = mpstest::readSnapshot(gz);
        const std::string crlf = mpstest::withCrLf(mpstest::readGzip(gz));
        mpstest::writeFile(dir + "/crlf.mps", crlf);
        mpstest::writeGzip(dir + "/crlf.mps.gz", crlf);
        EXPECT_TRUE(mpstest::readSnapshot(dir + "/crlf.mps") == s);
        EXPECT_TRUE(mpstest::readSnapshot(dir + "/crlf.mps.gz") == s);
    }
}

} // namespace

namespace {

// The netlib LPs (fixed-format files, some with blank set names) read as the independent reader
// sees them.
TEST(NetlibRead, EveryProblemReadsAsTheIndependentReaderSeesIt) {
    std::ifstream in(mpstest::dataDir() + "/netlib/optimal.tsv");
    std::string line;
    std::getline(in, line);
    int count = 0;
    while (std::getline(in, line)) {
        const std::string name = line.substr(0, line.find('\t'));
        SCOPED_TRACE(name);
        const std::string file = mpstest::dataDir() + "/netlib/" + name + ".mps.gz";
        testmps::Problem p;
        std::string err;
        ASSERT_TRUE(testmps::readFile(file, p, err)) << err;
        ::testing::internal::CaptureStdout();
        Snapshot s;
        std::string error;
        try {
            s = mpstest::readSnapshot(file);
        } catch (CException* e) {
            error = e->m_cpMsg;
            delete e;
        }
        const std::string printed = ::testing::internal::GetCapturedStdout();
        if (name == "forplan") {
            // Its names hold blanks (fixed columns), which blank-separated fields cannot carry.
            EXPECT_NE(error, "");
            continue;
        }
        ASSERT_EQ(error, "");
        EXPECT_EQ(compare(s, p), "") << printed.substr(0, 500);
        ++count;
    }
    EXPECT_GE(count, 80);
}

} // namespace
