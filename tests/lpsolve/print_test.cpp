// The LP solution file, the two certificate files and the inspection printers on small cases whose
// text is known by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lp.h"
#include "mpsBuild.h"
#include "mpsData.h"
#include "smallLp.h"

namespace {

// The precision a standard stream starts with.
constexpr int STREAM_DEFAULT_PRECISION = 6;

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& path) {
    std::ifstream in(path);
    return static_cast<bool>(in);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) out.push_back(l);
    return out;
}

std::string pad(const std::string& s, size_t w) { return s + std::string(w > s.size() ? w - s.size() : 0, ' '); }

// One line of the solution file's column table, or of its row table (name field 8).
std::string colLine(const std::string& name, const std::string& value, const std::string& rc) {
    return pad(name, 16) + pad(value, 24) + pad(rc, 24);
}
std::string rowLine(const std::string& name, const std::string& price) { return pad(name, 8) + pad(price, 24); }

std::string header() { return pad("Name", 16) + pad("Value", 24) + "Reduced Cost\n" + std::string(11, ' ') + "\n"; }

TEST(PrintSolution, SolutionFileInBothSenses) {
    for (bool maximize : {true, false}) {
        SCOPED_TRACE(maximize ? "max" : "min");
        CLP lp("printSense");
        lp.beSilent(true);
        smalllp::buildAndClose(smalllp::twoByTwo(maximize), lp, false);
        lp.optimize();
        ASSERT_TRUE(lp.isSolution());
        const std::string file = maximize ? "print_sense_max.sol" : "print_sense_min.sol";
        lp.printSolution(file.c_str());
        const std::string s = maximize ? "" : "-";
        std::string expected = std::string("Objective Value: ") + s + "11\n" + "Variables/Columns:\n" + header() +
                               colLine("x(0)", "3", s + "1") + "\n" + colLine("x(1)", "1", "0") + "\n" +
                               "\nShadow prices:\nConstraints/Rows:\n" + pad("Name", 16) + pad("Shadow Price", 24) +
                               "\n" + rowLine("ctr_0", s + "2") + "\n" + rowLine("ctr_1", "0") + "\n";
        EXPECT_EQ(slurp(file), expected);
        std::remove(file.c_str());
    }
}

TEST(PrintSolution, DefaultNameAndRemovedColumns) {
    // preprocessing fixes both columns at 10: they follow the (empty) current columns with their
    // reduced costs in the whole problem (1 each: both sit at their upper bounds), and the row that
    // preprocessing removed has its shadow price 0
    CLP lp; // the problem name LP gives LP.sol
    lp.beSilent(true);
    smalllp::buildAndClose(smalllp::dense(true, {1, 1}, {0, 0}, {10, 10}, {{1, 1}}, {3}, {smalllp::kInf}), lp, true);
    ASSERT_EQ(lp.m_iColNum, 0);
    std::remove("LP.sol");
    lp.printSolution(nullptr);
    ASSERT_TRUE(exists("LP.sol"));
    std::vector<std::string> l = lines(slurp("LP.sol"));
    std::remove("LP.sol");
    ASSERT_GE(l.size(), 9u);
    EXPECT_EQ(l[0], "Objective Value: 20");
    std::set<std::string> removed = {l[4], l[5]};
    EXPECT_TRUE(removed.count(colLine("x(0)", "10", "1"))) << l[4];
    EXPECT_TRUE(removed.count(colLine("x(1)", "10", "1"))) << l[5];
    EXPECT_EQ(l[6], "");
    EXPECT_EQ(l[7], "Shadow prices:");
    ASSERT_GE(l.size(), 11u);
    EXPECT_EQ(l[10], rowLine("ctr_0", "0"));
}

TEST(PrintSolution, UnsolvedProblemWritesNothing) {
    CLP lp("printUnsolved");
    lp.beSilent(true);
    smalllp::buildAndClose(smalllp::twoByTwo(true), lp, false);
    std::remove("printUnsolved.sol");
    lp.printSolution(nullptr);
    EXPECT_FALSE(exists("printUnsolved.sol"));
}

TEST(PrintSolution, UnwritableFileThrows) {
    CLP lp;
    lp.beSilent(true);
    smalllp::buildAndClose(smalllp::twoByTwo(true), lp, false);
    lp.optimize();
    bool thrown = false;
    try {
        lp.printSolution("/nonexistent-dir/x.sol");
    } catch (CFileException* e) {
        thrown = true;
        EXPECT_EQ(std::string(e->m_cpMsg), "CLP::printSolution: Error opening file /nonexistent-dir/x.sol");
        delete e;
    }
    EXPECT_TRUE(thrown);
}

TEST(PrintCertificates, InfeasibilityCertificateFile) {
    // max x + y, x + y >= 5 with x <= 1, y <= 2: the row and both upper bounds contradict
    CLP lp("printInfeasible");
    lp.beSilent(true);
    smalllp::buildAndClose(smalllp::dense(true, {1, 1}, {0, 0}, {1, 2}, {{1, 1}}, {5}, {smalllp::kInf}), lp, false);
    lp.optimize();
    ASSERT_TRUE(lp.isLpInfeasible());
    std::remove("printInfeasible.sol");
    lp.printSolution(nullptr);
    EXPECT_EQ(slurp("printInfeasible.sol"), "Constraints are conradictory!\nInfeasibility Certificate:\n"
                                            "ctr_0: -1 * (5 <= 1*x(0) + 1*x(1)) + \n"
                                            "1 * (x(0) <= 1) + \n"
                                            "1 * (x(1) <= 2) =\n"
                                            "0 <= -2\n");
    std::remove("printInfeasible.sol");
}

TEST(PrintCertificates, LongRowBreaksAfterNinthAndNineteenthEntry) {
    // sum of 20 columns in [0, 1] at least 30: infeasible through the one row
    std::vector<double> ones(20, 1.0), zeros(20, 0.0);
    CLP lp;
    lp.beSilent(true);
    smalllp::buildAndClose(smalllp::dense(false, ones, zeros, ones, {ones}, {30}, {smalllp::kInf}), lp, false);
    lp.optimize();
    ASSERT_TRUE(lp.isLpInfeasible());
    std::ostringstream out;
    lp.showWhyLpInfeasible(out);
    const std::string text = out.str();
    const size_t start = text.find("ctr_0: ");
    ASSERT_NE(start, std::string::npos) << text;
    const size_t close = text.find("))", start); // the last entry's label closes first
    const std::string row = text.substr(start, close - start);
    EXPECT_EQ(std::count(row.begin(), row.end(), '\n'), 2) << row;
    EXPECT_NE(row.find("*x(8)\n"), std::string::npos) << row;
    EXPECT_NE(row.find("*x(18)\n"), std::string::npos) << row;
    const size_t total = text.rfind("0 <= ");
    ASSERT_NE(total, std::string::npos);
    EXPECT_LT(std::stod(text.substr(total + 5)), 0.0);
}

TEST(PrintCertificates, UnboundednessCertificateFile) {
    CLP lp("printUnbounded");
    lp.beSilent(true);
    lp.m_iLpMethod = 1;
    smalllp::buildAndClose(smalllp::unbounded(), lp, false);
    lp.optimize();
    ASSERT_TRUE(lp.isLpUnbounded());
    std::remove("printUnbounded.sol");
    lp.printSolution(nullptr);
    std::vector<std::string> l = lines(slurp("printUnbounded.sol"));
    std::remove("printUnbounded.sol");
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0], "Objective is unbonded along the Ray (Variable name: (X,R)):");
    // every line reads name: (X,R) and the ray improves x + y without leaving x - y <= 1, x, y >= 0
    double x[2], r[2];
    for (int j = 0; j < 2; ++j) {
        const std::string prefix = "x(" + std::to_string(j) + "): (";
        ASSERT_EQ(l[1 + j].compare(0, prefix.size(), prefix), 0) << l[1 + j];
        ASSERT_EQ(std::sscanf(l[1 + j].c_str() + prefix.size(), "%lf,%lf)", &x[j], &r[j]), 2) << l[1 + j];
    }
    EXPECT_GT(r[0] + r[1], 0.0);
    EXPECT_LE(r[0] - r[1], 1e-9);
    EXPECT_GE(r[0], -1e-9);
    EXPECT_GE(r[1], -1e-9);
}

TEST(PrintInspection, RowColumnConstraintAndMatrix) {
    // The LP progress line leaves its fixed format on standard output on purpose, and an earlier
    // test of the same program may have printed one: these lines are read in the default format.
    std::cout.flags(std::ios::fmtflags{});
    std::cout.precision(STREAM_DEFAULT_PRECISION);
    CLP lp("printMatrix");
    lp.beSilent(true);
    smalllp::buildAndClose(smalllp::twoByTwo(false), lp, false);

    testing::internal::CaptureStdout();
    lp.printRow(1, false, false);
    std::string row = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(row == " + 1z(0) + 3z(1) <= 9\n" || row == " + 3z(1) + 1z(0) <= 9\n") << row;

    testing::internal::CaptureStdout();
    const double val[] = {2.5, -1.0};
    const int col[] = {1, 0};
    lp.printCtr(2, val, col, 7.0, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "+2.5z(1)-1z(0)>=7\n");

    lp.printMatrix("print_matrix.txt", false);
    std::vector<std::string> l = lines(slurp("print_matrix.txt"));
    std::remove("print_matrix.txt");
    ASSERT_GE(l.size(), 6u);
    EXPECT_EQ(l[0], "#Rows=2, #Cols=2, #NonZero=4");
    EXPECT_EQ(l[1], "-3*x(0)-2*x(1) -> min");
    EXPECT_EQ(l[3], "Rows:");
    EXPECT_EQ(l[4], "0, name=ctr_0, hd=0: ===============");

    // a row of 20 entries breaks after its 9th and 19th entry
    std::vector<double> ones(20, 1.0), zeros(20, 0.0);
    CLP wide;
    wide.beSilent(true);
    smalllp::buildAndClose(smalllp::dense(true, ones, zeros, ones, {ones}, {-smalllp::kInf}, {5}), wide, false);
    testing::internal::CaptureStdout();
    wide.printRow(0, true, false);
    row = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(row.begin(), row.end(), '\n'), 3) << row;
    EXPECT_NE(row.find("z(8)\n"), std::string::npos) << row;
    EXPECT_NE(row.find("z(18)\n"), std::string::npos) << row;
}

// Column names of 63 characters, the longest the MPS reader gives.
class LongNamesLP : public CLP {
public:
    using CLP::CLP;
    char* getVarName(int hd, char* buf) const override {
        std::snprintf(buf, CLP::NAME_BUF_LEN, "%s%03d", std::string(60, 'v').c_str(), hd);
        return buf;
    }
};

TEST(PrintSolution, LongNamesAreWrittenWhole) {
    LongNamesLP lp("printLongNames");
    lp.beSilent(true);
    smalllp::buildAndClose(smalllp::twoByTwo(true), lp, false);
    lp.optimize();
    lp.printSolution("print_long_names.sol");
    const std::string text = slurp("print_long_names.sol");
    std::remove("print_long_names.sol");
    EXPECT_NE(text.find(std::string(60, 'v') + "000" + pad("3", 24)), std::string::npos) << text;
    EXPECT_NE(text.find(std::string(60, 'v') + "001" + pad("1", 24)), std::string::npos) << text;
}

} // namespace
