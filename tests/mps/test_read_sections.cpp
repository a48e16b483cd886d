// What each section of an MPS file does to the problem: the objective sense, row types, ranges,
// right-hand sides and the objective's constant, bound types, integer markers, free rows, repeated
// and long names, unknown names, tabs and the lines that are echoed.
#include <gtest/gtest.h>

#include <string>

#include "childProcess.h"
#include "mpsTestUtil.h"

namespace {

using mpstest::Snapshot;

class Sections : public ::testing::Test {
protected:
    void SetUp() override { dir = testproc::makeTempDir("sections"); }
    void TearDown() override { testproc::removeTree(dir); }

    // Reads text with a SnapMPS; out receives what the reader printed on standard output.
    Snapshot read(const std::string& text, std::string* out = nullptr, std::vector<std::string>* echoed = nullptr) {
        const std::string path = dir + "/t.mps";
        mpstest::writeFile(path, text);
        mpstest::SnapMPS mps;
        ::testing::internal::CaptureStdout();
        try {
            mps.read(path.c_str());
        } catch (CException* e) {
            const std::string printed = ::testing::internal::GetCapturedStdout();
            ADD_FAILURE() << e->m_cpMsg;
            delete e;
            return Snapshot();
        }
        const std::string printed = ::testing::internal::GetCapturedStdout();
        if (out) *out = printed;
        if (echoed) *echoed = mps.echoed;
        return mps.snap;
    }
    std::string dir;
};

// Three rows of each kind and one column per row, so every row can be given sides.
const std::string kRowsHead = "NAME          T\n"
                              "ROWS\n"
                              " N  COST\n"
                              " G  RG\n"
                              " L  RL\n"
                              " E  RE\n"
                              "COLUMNS\n"
                              "    X         COST      1.0   RG        1.0\n"
                              "    X         RL        1.0   RE        1.0\n";

TEST_F(Sections, RowTypesRightHandSidesAndRanges) {
    struct Case {
        const char* rhsAndRanges;
        double gl, gu, ll, lu, el, eu;
    };
    const Case cases[] = {
        {"RHS\nENDATA\n", 0, CLP::INF, -CLP::INF, 0, 0, 0},
        {"RHS\n    B  RG  5  RL  10\n    B  RE  5\nENDATA\n", 5, CLP::INF, -CLP::INF, 10, 5, 5},
        {"RHS\n    B  RG  5  RL  10\n    B  RE  5\nRANGES\n    R  RG  -3  RL  4\n    R  RE  2\nENDATA\n", 5, 8,
         6, 10, 5, 7},
        {"RHS\n    B  RE  5\nRANGES\n    R  RE  -2\nENDATA\n", 0, CLP::INF, -CLP::INF, 0, 3, 5},
        {"RHS\n    B  RE  5\nRANGES\n    R  RE  0\nENDATA\n", 0, CLP::INF, -CLP::INF, 0, 5, 5},
        // The section line RHS may stand without data lines.
        {"RHS\nRANGES\n    R  RG  2\nENDATA\n", 0, 2, -CLP::INF, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rhsAndRanges);
        const Snapshot s = read(kRowsHead + c.rhsAndRanges);
        ASSERT_EQ(s.rows, 3);
        EXPECT_EQ(s.lhs[0], c.gl);
        EXPECT_EQ(s.rhs[0], c.gu);
        EXPECT_EQ(s.lhs[1], c.ll);
        EXPECT_EQ(s.rhs[1], c.lu);
        EXPECT_EQ(s.lhs[2], c.el);
        EXPECT_EQ(s.rhs[2], c.eu);
        EXPECT_EQ(s.cost[0], 1.0);
    }
}

TEST_F(Sections, UnknownRowsAndColumnsArePrintedAndReadingGoesOn) {
    std::string out;
    const Snapshot s = read("NAME T\nROWS\n N  COST\n L  R1\n L  R2\nCOLUMNS\n"
                            "    X  COST  1  NOROW  2\n"
                            "    X  R1  3  R2  4\n"
                            "    Y  NOROW2  5  R2  6\n"
                            "RHS\n    B  NOROW4  7  R1  8\n    B  R2  9\n"
                            "RANGES\n    R  NOROW3  1  R2  2\n"
                            "BOUNDS\n UP BND  NOCOL  4\n UP BND  Y  5\nENDATA\n",
                            &out);
    EXPECT_EQ(out, "Failed to find row NOROW\nFailed to find row NOROW2\nFailed to find row NOROW4\n"
                   "Failed to find row NOROW3\nFailed to find col NOCOL\n");
    ASSERT_EQ(s.cols, 2);
    // An unknown row skips its own value only: the other pair of the line is read.
    EXPECT_EQ(s.entries, (std::vector<std::tuple<int, int, double>>{{0, 0, 3.0}, {1, 0, 4.0}, {1, 1, 6.0}}));
    EXPECT_EQ(s.cost, (std::vector<double>{1.0, 0.0}));
    EXPECT_EQ(s.rhs[0], 8.0);
    EXPECT_EQ(s.rhs[1], 9.0);
    EXPECT_EQ(s.lhs[1], 7.0); // the range 2 on R2 after the unknown NOROW3
    EXPECT_EQ(s.up[1], 5.0);
}

// An N row has no sides: a range on it, the objective's or a free row's, is dropped without a word and
// the rest of the line is read.
TEST_F(Sections, RangesOnNRowsAreDroppedSilently) {
    std::string out;
    const Snapshot s = read("NAME T\nROWS\n N  COST\n N  SPARE\n L  R1\nCOLUMNS\n    X  COST  1  R1  1\n"
                            "RHS\n    B  R1  8  COST  2\nRANGES\n    R  COST  3  R1  2\n    R  SPARE  4\nENDATA\n",
                            &out);
    EXPECT_EQ(out, "");
    EXPECT_EQ(s.lhs[0], 6.0);
    EXPECT_EQ(s.rhs[0], 8.0);
    EXPECT_EQ(s.objConst, -2.0);
    EXPECT_EQ(s.cost, std::vector<double>{1.0});
}

TEST_F(Sections, BoundTypes) {
    struct Case {
        const char* line;
        double lo, up;
        unsigned int bits;
    };
    const double inf = CLP::VAR_INF;
    const unsigned int INT = CLP::VAR_INTEGER, BIN = CLP::VAR_INTEGER | CMIP::VAR_BINARY;
    const Case cases[] = {
        {" LO BND X 2.5", 2.5, inf, 0},
        {" UP BND X 7", 0, 7, 0},
        {" FX BND X 4", 4, 4, 0},
        {" FR BND X", -inf, inf, 0},
        {" MI BND X", -inf, inf, 0},
        {" BV BND X", 0, 1, BIN},
        {" UI BND X 9", 0, 9, INT},
        {" LI BND X 2", 2, inf, INT},
        {" PL BND X", 0, inf, 0},
        {" UP BND X 7\n PL BND X", 0, inf, 0},
        {" UP BND X 1e30", 0, inf, 0},
        {" LO BND X -1e30", -inf, inf, 0},
        // A type that makes the column integer rounds its bounds inward, those set before too.
        {" LI BND X 2.5", 3, inf, INT},
        {" LI BND X -2.5", -2, inf, INT},
        {" UI BND X 4.7", 0, 4, INT},
        {" UP BND X 4.7\n LI BND X 1.2", 2, 4, INT},
        {" LO BND X 0.5\n BV BND X", 1, 1, BIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string out;
        const Snapshot s = read(std::string("NAME T\nROWS\n N COST\n L R1\nCOLUMNS\n    X  R1  1\nRHS\nBOUNDS\n") +
                                    c.line + "\nENDATA\n",
                                &out);
        ASSERT_EQ(s.cols, 1);
        EXPECT_EQ(s.lo[0], c.lo);
        EXPECT_EQ(s.up[0], c.up);
        EXPECT_EQ(s.intBits[0], c.bits);
        EXPECT_EQ(out, "");
    }
}

TEST_F(Sections, MarkersFreeRowsAndRepeatedColumns) {
    std::string out;
    const Snapshot s = read("NAME T\nROWS\n N  COST\n N  SPARE\n L  R1\n N  MORE\nCOLUMNS\n"
                            "    M1  'MARKER'  'INTORG'\n"
                            "    A  COST  1  R1  1\n"
                            "    B  SPARE  9  R1  2\n"
                            "    M2  'MARKER'  'INTEND'\n"
                            "    C  R1  3  MORE  4\n"
                            "    A  R1  5\n"
                            "RHS\n    B  R1  10\nBOUNDS\n UP BND A 3\nENDATA\n",
                            &out);
    EXPECT_EQ(out, "");
    ASSERT_EQ(s.cols, 4);
    EXPECT_EQ(s.colName, (std::vector<std::string>{"A", "B", "C", "A"}));
    // Columns between INTORG and the next marker are integer (bounds [0, 1e12] are not binary).
    EXPECT_EQ(s.intBits[0], CLP::VAR_INTEGER);
    EXPECT_EQ(s.intBits[1], CLP::VAR_INTEGER);
    EXPECT_EQ(s.intBits[2], 0u);
    EXPECT_EQ(s.intBits[3], 0u);
    // Entries of the extra N rows are dropped; the other pair of such a line is kept. Both columns
    // named A have an entry in R1: they are two columns, so no pair is given twice.
    EXPECT_EQ(s.entries,
              (std::vector<std::tuple<int, int, double>>{{0, 0, 1.0}, {0, 1, 2.0}, {0, 2, 3.0}, {0, 3, 5.0}}));
    // The BOUNDS line reaches one of the two columns named A.
    EXPECT_TRUE((s.up[0] == 3.0) != (s.up[3] == 3.0));
}

TEST_F(Sections, LongNames) {
    const std::string base(62, 'a');
    // Two names that agree in their first 63 characters are one name.
    const std::string n1 = base + "xy1", n2 = base + "xy2";
    // Names of 64 or more characters lose '#', '(', ')', ',', '-', '_' before the key is made.
    const std::string dashed = std::string(60, 'b') + "-_()#,c";
    // Raw names that differ but shorten to the same text are still two columns.
    const std::string u1 = std::string(70, 'd') + "_", u2 = std::string(70, 'd') + "-";
    std::string out;
    const Snapshot s = read("NAME T\nROWS\n N  COST\n L  " + n1 + "\nCOLUMNS\n" +
                                "    " + dashed + "  " + n2 + "  1\n" +
                                "    " + u1 + "  " + n1 + "  2\n" +
                                "    " + u2 + "  " + n1 + "  3\n" +
                                "RHS\n    B  " + n2 + "  4\nBOUNDS\n UP BND " + std::string(60, 'b') + "c  6\nENDATA\n",
                            &out);
    ASSERT_EQ(s.cols, 3);
    EXPECT_EQ(s.rhs[0], 4.0);
    EXPECT_EQ(s.colName[0], std::string(60, 'b') + "c");
    EXPECT_EQ(s.up[0], 6.0);
    EXPECT_EQ(s.colName[1], std::string(63, 'd'));
    EXPECT_EQ(s.colName[2], std::string(63, 'd'));
    EXPECT_EQ(s.entries.size(), 3u);
    EXPECT_NE(out.find("long name: " + std::string(70, 'd') + "\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Failed"), std::string::npos) << out;
}

// An upper bound below the lower bound 0 is kept as it stands, with a warning that names the line;
// one below a lower bound set before it, or a negative upper bound on a free column, is no warning.
TEST_F(Sections, UpperBoundsBelowTheLowerBoundZeroAreKeptWithAWarning) {
    struct Case {
        const char* lines;
        double lo, up;
        const char* warning;
    };
    const double inf = CLP::VAR_INF;
    const Case cases[] = {
        {" UP BND X -3", 0, -3,
         "Warning: line 9: the upper bound -3 of the column X lies below its lower bound 0; the bounds are kept "
         "as given\n"},
        {" UI BND X -0.5", 0, -1,
         "Warning: line 9: the upper bound -0.5 of the column X lies below its lower bound 0; the bounds are kept "
         "as given\n"},
        {" MI BND X\n UP BND X -3", -inf, -3, ""},
        {" LO BND X -5\n UP BND X -3", -5, -3, ""},
        {" UP BND X 0", 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        std::string out;
        const Snapshot s = read(std::string("NAME T\nROWS\n N COST\n L R1\nCOLUMNS\n    X  R1  1\nRHS\nBOUNDS\n") +
                                    c.lines + "\nENDATA\n",
                                &out);
        ASSERT_EQ(s.cols, 1);
        EXPECT_EQ(s.lo[0], c.lo);
        EXPECT_EQ(s.up[0], c.up);
        EXPECT_EQ(out, c.warning);
    }
}

// OBJSENSE before ROWS sets the sense, its word on the same line or on the next one; a value of the
// objective row in RHS is minus the objective's constant, in either sense.
TEST_F(Sections, ObjectiveSenseAndConstant) {
    struct Case {
        const char* head;
        bool maximize;
    };
    const Case cases[] = {
        {"", false},
        {"OBJSENSE\n    MAX\n", true},
        {"OBJSENSE\n    MAXIMIZE\n", true},
        {"OBJSENSE MAX\n", true},
        {"OBJSENSE    MAXIMIZE\n", true},
        {"OBJSENSE\n    MIN\n", false},
        {"OBJSENSE MINIMIZE\n", false},
        {"OBJSENSE\n* a comment\n\n    MAX\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        std::string out;
        std::vector<std::string> echoed;
        const Snapshot s = read(std::string("NAME  SENSE\n") + c.head +
                                    "ROWS\n N COST\n N SPARE\n L R1\nCOLUMNS\n    X  COST  2  R1  1\n"
                                    "    Y  COST  -3  SPARE  1\nRHS\n    B  COST  7  R1  4\n    B  SPARE  5\nENDATA\n",
                                &out, &echoed);
        EXPECT_EQ(out, "");
        EXPECT_EQ(echoed, (std::vector<std::string>{"Reading data...", "NAME  SENSE"}));
        EXPECT_EQ(s.maximize, c.maximize);
        EXPECT_EQ(s.cost, (std::vector<double>{2.0, -3.0}));
        EXPECT_EQ(s.objConst, -7.0);
        EXPECT_EQ(s.rhs, std::vector<double>{4.0});
    }
    // A file without a name line may begin with OBJSENSE.
    std::vector<std::string> echoed;
    const Snapshot s = read("OBJSENSE MAX\nROWS\n N COST\n L R1\nCOLUMNS\n    X  COST  2  R1  1\nRHS\nENDATA\n", nullptr,
                            &echoed);
    EXPECT_TRUE(s.maximize);
    EXPECT_EQ(echoed, std::vector<std::string>{"Reading data..."});
}

// OBJNAME before ROWS names the N row that is the objective (its word placed as OBJSENSE's, the two
// sections in either order); the other N rows, the first one among them, are dropped with their
// entries and right-hand sides.
TEST_F(Sections, ObjnameChoosesTheObjectiveRow) {
    struct Case {
        const char* head;
        std::vector<double> cost;
        double objConst;
        bool maximize;
    };
    const Case cases[] = {
        {"", {2.0, -3.0}, -7.0, false},
        {"OBJNAME COST\n", {2.0, -3.0}, -7.0, false},
        {"OBJNAME\n    SPARE\n", {0.0, 1.0}, -5.0, false},
        {"OBJNAME SPARE\nOBJSENSE MAX\n", {0.0, 1.0}, -5.0, true},
        {"OBJSENSE\n    MAX\nOBJNAME\n    SPARE\n", {0.0, 1.0}, -5.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        std::string out;
        const Snapshot s = read(std::string("NAME  OBJNAME\n") + c.head +
                                    "ROWS\n N COST\n N SPARE\n L R1\nCOLUMNS\n    X  COST  2  R1  1\n"
                                    "    Y  COST  -3  SPARE  1\nRHS\n    B  COST  7  R1  4\n    B  SPARE  5\nENDATA\n",
                                &out);
        EXPECT_EQ(out, "");
        EXPECT_EQ(s.maximize, c.maximize);
        EXPECT_EQ(s.cost, c.cost);
        EXPECT_EQ(s.objConst, c.objConst);
        EXPECT_EQ(s.rhs, std::vector<double>{4.0});
    }
}

// Tabs separate fields as blanks do, in every section.
TEST_F(Sections, TabsAreBlanks) {
    const std::string blanks = "NAME  TABS\nOBJSENSE\n    MAX\nROWS\n N  COST\n G  R1\nCOLUMNS\n"
                               "    M  'MARKER'  'INTORG'\n    X  COST  1  R1  2\n    M  'MARKER'  'INTEND'\n"
                               "    Y  R1  1\nRHS\n    B  R1  3  COST  1\nRANGES\n    R  R1  4\n"
                               "BOUNDS\n UP BND  X  5\n FR BND Y\nENDATA\n";
    std::string tabs = blanks;
    for (std::string::size_type p = 0; (p = tabs.find("  ", p)) != std::string::npos;) tabs.replace(p, 2, "\t");
    tabs.replace(tabs.find(" UP"), 1, "\t");
    ASSERT_NE(tabs.find('\t'), std::string::npos);
    std::string outBlanks, outTabs;
    const Snapshot a = read(blanks, &outBlanks), b = read(tabs, &outTabs);
    EXPECT_EQ(outTabs, "");
    EXPECT_EQ(outBlanks, "");
    ASSERT_EQ(b.cols, 2);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(b.maximize);
    EXPECT_EQ(b.intBits[0], CLP::VAR_INTEGER);
    EXPECT_EQ(b.up[0], 5.0);
    EXPECT_EQ(b.lo[1], -CLP::VAR_INF);
    EXPECT_EQ(b.objConst, -1.0);
    EXPECT_EQ(b.lhs[0], 3.0);
    EXPECT_EQ(b.rhs[0], 7.0);
}

TEST_F(Sections, CommentsAndTheNameLineAreEchoedAndTheRestBeforeRowsIsSkipped) {
    std::vector<std::string> echoed;
    const Snapshot s = read("* first\n*second\nNAME  ECHO\nSOMETHING ELSE\n    2\nROWS\n N COST\n L R1\nCOLUMNS\n"
                            "    X  COST  2  R1  1\nRHS\nENDATA\n",
                            nullptr, &echoed);
    EXPECT_EQ(echoed, (std::vector<std::string>{"Reading data...", "* first", "*second", "NAME  ECHO"}));
    EXPECT_FALSE(s.maximize);
    EXPECT_EQ(s.cost, std::vector<double>{2.0});
}

TEST_F(Sections, TwoReadersKeepTheirOwnNames) {
    mpstest::writeFile(dir + "/a.mps", "NAME A\nROWS\n N C\n L R\nCOLUMNS\n    ALPHA  R  1\n    BETA  R  1\nRHS\nENDATA\n");
    mpstest::writeFile(dir + "/b.mps", "NAME B\nROWS\n N C\n L S\nCOLUMNS\n    GAMMA  S  1\nRHS\nENDATA\n");
    mpstest::SnapMPS a, b;
    a.read((dir + "/a.mps").c_str());
    b.read((dir + "/b.mps").c_str());
    char buf[CMPS::NAME_BUF_LEN];
    EXPECT_STREQ(a.getVarName(0, buf), "ALPHA");
    EXPECT_STREQ(a.getVarName(1, buf), "BETA");
    EXPECT_STREQ(b.getVarName(0, buf), "GAMMA");
}

} // namespace
