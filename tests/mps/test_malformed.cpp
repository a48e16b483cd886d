// Malformed MPS files end reading with a clear error that names the line, on the plain and the
// gzip path alike, and mps_ZORVA then exits with 2: truncated files (at every line and every
// byte of a small file), long lines, values that are not numbers, missing fields and sections,
// binary and empty files. A line of exactly 255 characters, with or without a CR, still reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "childProcess.h"
#include "mpsTestUtil.h"

namespace {

constexpr int EXIT_FAILURE_CAUGHT = 2;

const std::string kGood = "* small problem with every section\n"
                          "NAME          SMALL\n"
                          "ROWS\n"
                          " N  COST\n"
                          " L  LIM1\n"
                          " G  LIM2\n"
                          " E  MYEQN\n"
                          "COLUMNS\n"
                          "    MARKER                 'MARKER'                 'INTORG'\n"
                          "    X1        COST         1.0   LIM1         1.0\n"
                          "    X1        LIM2         1.0\n"
                          "    MARKER                 'MARKER'                 'INTEND'\n"
                          "    X2        COST         2.0   LIM1         1.0\n"
                          "    X2        MYEQN       -1.0\n"
                          "    X3        COST        -1.0   MYEQN        1.0\n"
                          "RHS\n"
                          "    RHS       LIM1         4.0   LIM2         1.0\n"
                          "    RHS       MYEQN        7.0\n"
                          "RANGES\n"
                          "    RNG       LIM1         2.5\n"
                          "BOUNDS\n"
                          " UP BND       X1           4.0\n"
                          " MI BND       X2\n"
                          " UP BND       X3           8.0\n"
                          "ENDATA\n";

class Malformed : public ::testing::Test {
protected:
    void SetUp() override { dir = testproc::makeTempDir("malformed"); }
    void TearDown() override { testproc::removeTree(dir); }

    // The error of reading text from a plain and from a gzip file; both must be the same.
    std::string errorOf(const std::string& text) {
        mpstest::writeFile(dir + "/m.mps", text);
        mpstest::writeGzip(dir + "/m.mps.gz", text);
        ::testing::internal::CaptureStdout();
        const std::string plain = mpstest::readError(dir + "/m.mps");
        const std::string gz = mpstest::readError(dir + "/m.mps.gz");
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(plain, gz);
        return plain;
    }
    std::string dir;
};

TEST_F(Malformed, TheSmallFileReads) { EXPECT_EQ(errorOf(kGood), ""); }

TEST_F(Malformed, TruncatedAtEveryLineAndEveryByte) {
    const size_t endLine = kGood.rfind("ENDATA");
    for (size_t cut = 0; cut < endLine + std::string("ENDATA").size(); ++cut) {
        const std::string err = errorOf(kGood.substr(0, cut));
        ASSERT_EQ(err.rfind("CMPS::Read: ", 0), 0u) << "cut at byte " << cut << ": " << err;
        EXPECT_NE(err.find(": Error in data"), std::string::npos) << err;
    }
    // The last line needs no line end.
    EXPECT_EQ(errorOf(kGood.substr(0, kGood.size() - 1)), "");
}

TEST_F(Malformed, ClearErrorsNamingTheLine) {
    auto replaced = [](const std::string& from, const std::string& to) {
        std::string t = kGood;
        const size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return t.replace(at, from.size(), to);
    };
    struct Case {
        std::string text;
        std::string error;
    };
    const std::string longLine = "* " + std::string(300, 'x') + "\n";
    const Case cases[] = {
        {"", "CMPS::Read: the file ends after line 0, before its name line"},
        {"* only a comment\n", "CMPS::Read: the file ends after line 1, before its name line"},
        {"NAME X\nROWS\n N COST\n", "CMPS::Read: the file ends after line 3, before the line COLUMNS"},
        {"NAME X\n", "CMPS::Read: the file ends after line 1, before the line ROWS"},
        {kGood.substr(kGood.find("ROWS")), "CMPS::Read: line 1: the name line is missing: ROWS stands in its place"},
        {replaced("COLUMNS\n", ""), "CMPS::Read: line 8: the row type \"M\" is none of N, E, G, L"},
        {replaced("ROWS\n", ""), "CMPS::Read: line 7: the section line COLUMNS is out of order (ROWS was expected)"},
        {replaced("ENDATA\n", ""), "CMPS::Read: the file ends after line 24, before the line ENDATA"},
        {replaced("RANGES\n", "COLUMNS\n"), "CMPS::Read: line 19: the section line COLUMNS is out of order (ENDATA was expected)"},
        {longLine + kGood, "CMPS::Read: line 1: the line is longer than 255 characters"},
        {replaced("1.0   LIM1", "1.0x  LIM1"), "CMPS::Read: line 10: the value \"1.0x\" is not a number"},
        {replaced("-1.0   MYEQN", "nan    MYEQN"), "CMPS::Read: line 15: the value \"nan\" is not a number"},
        {replaced("-1.0   MYEQN", "1e999  MYEQN"), "CMPS::Read: line 15: the value \"1e999\" is out of range"},
        // Coefficients, costs, right-hand sides and ranges must stay below 1e20 in magnitude;
        // bounds beyond the infinite bound are infinite, but must be finite numbers.
        {replaced("-1.0   MYEQN", "1e300  MYEQN"),
         "CMPS::Read: line 15: the value \"1e300\" is out of range (its magnitude must be below 1e+20)"},
        {replaced("X3        COST        -1.0", "X3        COST        -1e20"),
         "CMPS::Read: line 15: the value \"-1e20\" is out of range (its magnitude must be below 1e+20)"},
        {replaced("-1.0   MYEQN", "inf    MYEQN"), "CMPS::Read: line 15: the value \"inf\" is not a finite number"},
        {replaced("MYEQN        7.0", "MYEQN        1e20"),
         "CMPS::Read: line 18: the value \"1e20\" is out of range (its magnitude must be below 1e+20)"},
        {replaced("MYEQN        7.0", "MYEQN        -INF"), "CMPS::Read: line 18: the value \"-INF\" is not a finite number"},
        {replaced("LIM1         2.5", "LIM1         1e30"),
         "CMPS::Read: line 20: the value \"1e30\" is out of range (its magnitude must be below 1e+20)"},
        {replaced("X3           8.0", "X3           Infinity"),
         "CMPS::Read: line 24: the value \"Infinity\" is not a finite number"},
        {replaced("X3           8.0", "X3           NaN"), "CMPS::Read: line 24: the value \"NaN\" is not a number"},
        {replaced("X3           8.0", "X3           1e400"), "CMPS::Read: line 24: the value \"1e400\" is out of range"},
        // A (row, column) pair given twice, on one line or two, the objective row too.
        {replaced("    X1        LIM2         1.0\n", "    X1        LIM1         2.0\n"),
         "CMPS::Read: line 11: the column X1 has a second entry in the row LIM1"},
        {replaced("    X3        COST        -1.0   MYEQN        1.0\n", "    X3        MYEQN  1  MYEQN  1\n"),
         "CMPS::Read: line 15: the column X3 has a second entry in the row MYEQN"},
        {replaced("    X2        MYEQN       -1.0\n", "    X2        MYEQN       -1.0\n    X2   COST  0\n"),
         "CMPS::Read: line 15: the column X2 has a second entry in the row COST"},
        // Without the section line RHS its lines would read as a column named RHS.
        {replaced("RHS\n", ""),
         "CMPS::Read: line 18: the section line RHS is missing before the line RANGES (RHS may stand without "
         "data lines)"},
        {replaced("MYEQN        7.0", "MYEQN        7,0"), "CMPS::Read: line 18: the value \"7,0\" is not a number"},
        {replaced("LIM1         2.5", "LIM1         two"), "CMPS::Read: line 20: the value \"two\" is not a number"},
        {replaced("X3           8.0", "X3           8.0.0"), "CMPS::Read: line 24: the value \"8.0.0\" is not a number"},
        {replaced("    X2        MYEQN       -1.0\n", "    X2        MYEQN\n"),
         "CMPS::Read: line 14: a COLUMNS line needs a column name, a row name and a value"},
        {replaced("LIM1         1.0\n    X1", "LIM1         1.0   LIM2\n    X1"),
         "CMPS::Read: line 10: a COLUMNS line holds more than two row names and values"},
        {replaced("MYEQN        7.0\n", "MYEQN        7.0   LIM2\n"),
         "CMPS::Read: line 18: the value \"MYEQN\" is not a number"},
        {replaced(" UP BND       X1           4.0\n", " UP BND       X1           4.0  5.0\n"),
         "CMPS::Read: line 22: a BOUNDS line holds more fields than type, set name, column name and value"},
        {replaced("    RHS       MYEQN        7.0\n", "    RHS\n"),
         "CMPS::Read: line 18: an RHS line needs a row name and a value"},
        {replaced("    RNG       LIM1         2.5\n", "    RNG       LIM1\n"),
         "CMPS::Read: line 20: the value \"LIM1\" is not a number"},
        {replaced("    RNG       LIM1         2.5\n", "    RNG       LIM1  2.5  LIM2  1  LIM1\n"),
         "CMPS::Read: line 20: a RANGES line holds more than two row names and values"},
        {replaced(" MI BND       X2\n", " MI\n"), "CMPS::Read: line 23: a BOUNDS line needs a bound type and a column name"},
        {replaced(" UP BND       X3           8.0\n", " UP BND       X3\n"),
         "CMPS::Read: line 24: the value \"X3\" is not a number"},
        {replaced(" UP BND       X3           8.0\n", " UP X3\n"),
         "CMPS::Read: line 24: the bound type UP needs a column name and a value"},
        // Bound types that are not read would change the problem: they are refused.
        {replaced(" UP BND       X3           8.0\n", " SC BND       X3           8.0\n"),
         "CMPS::Read: line 24: the bound type SC (semi-continuous column) is not supported: the solver has no "
         "semi-continuous columns"},
        {replaced(" UP BND       X3           8.0\n", " XY BND       X3           8.0\n"),
         "CMPS::Read: line 24: the bound type \"XY\" is none of LO, UP, FX, FR, MI, PL, BV, LI, UI"},
        // A bound line that begins in column 1 is quoted as written.
        {replaced(" UP BND       X3           8.0\n", "UP BND       X3           8.0   \n"),
         "CMPS::Read: line 24: the BOUNDS line \"UP BND       X3           8.0\" begins in column 1, where its bound "
         "type is not read: a data line must begin with a blank"},
        {replaced(" UP BND       X3           8.0\n", "UP  " + std::string(100, 'B') + "  X3  8.0\n"),
         "CMPS::Read: line 24: the BOUNDS line \"UP  " + std::string(73, 'B') + "...\" begins in column 1, where "
         "its bound type is not read: a data line must begin with a blank"},
        // The objective's constant is a right-hand side like the others: 1e20 cannot be used.
        {replaced("    RHS       MYEQN        7.0\n", "    RHS       COST        -1e20\n"),
         "CMPS::Read: line 18: the value \"-1e20\" is out of range (its magnitude must be below 1e+20)"},
        // OBJSENSE needs one of its words, on its line or the next one.
        {replaced("ROWS\n", "OBJSENSE\nROWS\n"),
         "CMPS::Read: line 4: OBJSENSE needs one of the words MIN, MINIMIZE, MAX, MAXIMIZE"},
        {replaced("ROWS\n", "OBJSENSE\n    UP\nROWS\n"),
         "CMPS::Read: line 4: the objective sense \"UP\" is none of MIN, MINIMIZE, MAX, MAXIMIZE"},
        {replaced("ROWS\n", "OBJSENSE MAX MIN\nROWS\n"), "CMPS::Read: line 3: the line OBJSENSE holds more than one word"},
        // OBJNAME names an N row of ROWS, on its line or the next one.
        {replaced("ROWS\n", "OBJNAME\nROWS\n"), "CMPS::Read: line 4: OBJNAME needs the name of the objective row"},
        {replaced("ROWS\n", "OBJNAME COST LIM2\nROWS\n"), "CMPS::Read: line 3: the line OBJNAME holds more than one word"},
        {replaced("ROWS\n", "OBJNAME\n    LIM2\nROWS\n"),
         "CMPS::Read: line 10: OBJNAME names the row \"LIM2\", which is no N row of the ROWS section"},
        {replaced("ROWS\n", "OBJNAME PROFIT\nROWS\n"),
         "CMPS::Read: line 9: OBJNAME names the row \"PROFIT\", which is no N row of the ROWS section"},
        {replaced("'MARKER'                 'INTEND'", "'MARKER'"),
         "CMPS::Read: line 12: a marker line needs a quoted marker type after 'MARKER'"},
        {replaced("'MARKER'                 'INTEND'", "'MARKER'  INTEND"),
         "CMPS::Read: line 12: a marker line needs a quoted marker type after 'MARKER'"},
        {replaced(" G  LIM2", " X  LIM2"), "CMPS::Read: line 6: the row type \"X\" is none of N, E, G, L"},
        {replaced(" E  MYEQN\n", " E\n"), "CMPS::Read: line 7: a ROWS line needs a type letter and a row name"},
        {replaced(" N  COST\n", ""), "CMPS::Read: line 7: the ROWS section has no N row (objective)"},
        {replaced("ROWS", std::string("RO\0WS", 5)), "CMPS::Read: line 3: the line holds a zero byte: the file is not an MPS text file"},
        {std::string(4000, '\x7f'), "CMPS::Read: line 1: the line is longer than 255 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(errorOf(c.text), c.error + ": Error in data");
    }
    // A line of 255 characters reads, with or without a CR before its line end.
    const std::string longest = "*" + std::string(254, 'y') + "\n";
    EXPECT_EQ(errorOf(longest + kGood), "");
    EXPECT_EQ(errorOf(mpstest::withCrLf(longest + kGood)), "");
}

// Every COLUMNS line of share2b given twice: reading stops at the copy, naming it, so no column
// reaches the solver with two entries in one row.
TEST_F(Malformed, EveryDuplicatedColumnLineOfANetlibFileIsNamed) {
    const std::string text = mpstest::readGzip(mpstest::dataDir() + "/netlib/share2b.mps.gz");
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at + 1));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    size_t first = 0, last = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
        if (lines[k].rfind("COLUMNS", 0) == 0) first = k + 1;
        if (lines[k].rfind("RHS", 0) == 0) last = k;
    }
    ASSERT_LT(first, last);
    for (size_t k = first; k < last; ++k) {
        std::string twice;
        for (size_t q = 0; q < lines.size(); ++q) {
            twice += lines[q];
            if (q == k) twice += lines[q];
        }
        mpstest::writeFile(dir + "/twice.mps", twice);
        const std::string err = mpstest::readError(dir + "/twice.mps");
        const std::string where = "CMPS::Read: line " + std::to_string(k + 2) + ": the column ";
        EXPECT_EQ(err.rfind(where, 0), 0u) << lines[k] << err;
        EXPECT_NE(err.find(" has a second entry in the row "), std::string::npos) << err;
    }
}

// A gzip file cut anywhere inside its data: the lines before the cut read, and the line that runs
// into it is named with the damage; never line 0, never a complaint about the text itself.
TEST_F(Malformed, ADamagedGzipFileNamesTheLineItReaches) {
    mpstest::writeGzip(dir + "/ok.mps.gz", kGood);
    const std::string gz = testproc::readText(dir + "/ok.mps.gz");
    constexpr size_t GZIP_HEADER_LEN = 10;
    int damaged = 0;
    for (size_t cut = GZIP_HEADER_LEN; cut < gz.size(); ++cut) {
        SCOPED_TRACE(cut);
        const std::string path = dir + "/cut.mps.gz";
        mpstest::writeFile(path, gz.substr(0, cut));
        // What zlib recovers before the damage, read in one piece as the reader reads it.
        const std::string recovered = mpstest::readGzipPrefix(path);
        ::testing::internal::CaptureStdout();
        const std::string err = mpstest::readError(path);
        ::testing::internal::GetCapturedStdout();
        if (recovered == kGood) continue; // only the check sum is lost
        ++damaged;
        const long lines = std::count(recovered.begin(), recovered.end(), '\n');
        EXPECT_EQ(err, "CMPS::Read: line " + std::to_string(lines + 1) + ": the compressed file is damaged (" +
                           path + ": unexpected end of file): Error in data");
    }
    EXPECT_GT(damaged, 0);
    // A corrupt stream is damage too.
    std::string corrupt = gz;
    for (size_t k = GZIP_HEADER_LEN; k < corrupt.size() / 2; ++k) corrupt[k] = static_cast<char>(0xff);
    mpstest::writeFile(dir + "/bad.mps.gz", corrupt);
    const std::string err = mpstest::readError(dir + "/bad.mps.gz");
    EXPECT_EQ(err.rfind("CMPS::Read: line 1: the compressed file is damaged (", 0), 0u) << err;
}

TEST_F(Malformed, TheProgramExitsWithTwoAndPrintsTheError) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"", "CMPS::Read: the file ends after line 0, before its name line: Error in data\n"},
        {kGood.substr(0, kGood.find("RHS")), "CMPS::Read: the file ends after line 15, before the line RHS: Error in data\n"},
        {std::string("\x1f\x8b\x08\0\0\0\0\0", 8) + std::string(100, '\xff'),
         "CMPS::Read: line 1: the line holds a zero byte: the file is not an MPS text file: Error in data\n"},
    };
    for (const Case& c : cases) {
        mpstest::writeFile(dir + "/bad.mps", c.text);
        const testproc::Result r = testproc::run({mpstest::programPath(), dir + "/bad.mps"}, dir, 60.0);
        EXPECT_EQ(r.exitCode, EXIT_FAILURE_CAUGHT) << r.err;
        EXPECT_EQ(r.err, c.error);
        EXPECT_EQ(testproc::readText(dir + "/bad.sol"), "");
    }
    // A corrupt gzip stream is a read error too.
    std::string gz;
    mpstest::writeGzip(dir + "/ok.mps.gz", kGood);
    gz = testproc::readText(dir + "/ok.mps.gz");
    mpstest::writeFile(dir + "/cut.mps.gz", gz.substr(0, gz.size() / 2));
    const testproc::Result r = testproc::run({mpstest::programPath(), dir + "/cut.mps.gz"}, dir, 60.0);
    EXPECT_EQ(r.exitCode, EXIT_FAILURE_CAUGHT) << r.err;
    EXPECT_EQ(r.err.rfind("CMPS::Read: line ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(": the compressed file is damaged ("), std::string::npos) << r.err;
    // A file that cannot be opened.
    const testproc::Result missing = testproc::run({mpstest::programPath(), dir + "/none.mps"}, dir, 60.0);
    EXPECT_EQ(missing.exitCode, EXIT_FAILURE_CAUGHT);
    EXPECT_EQ(missing.err, "CMPS::Read: Error opening file " + dir + "/none.mps\n");
}

} // namespace
