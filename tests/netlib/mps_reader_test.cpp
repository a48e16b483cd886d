// The test MPS reader and the checkers that the netlib check rests on: every section and bound type,
// fixed-format names with blanks, malformed files, and the point, certificate and ray checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mpsData.h"

namespace {

using testmps::kInf;

const char* kSample =
    "* a comment\n"
    "NAME          SAMPLE\n"
    "ROWS\n"
    " N  COST\n"
    " L  LIM1\n"
    " G  LIM2\n"
    " E  MYEQN\n"
    " E  RNGE\n"
    " N  SPARE\n"
    "COLUMNS\n"
    "    MARKER                 'MARKER'                 'INTORG'\n"
    "    X1        COST         1.0   LIM1         1.0\n"
    "    X1        LIM2         1.0   SPARE        9.0\n"
    "    MARKER                 'MARKER'                 'INTEND'\n"
    "    X2        COST         2.0   LIM1         1.0\n"
    "    X2        MYEQN       -1.0\n"
    "    X3        COST        -1.0   MYEQN        1.0\n"
    "    X3        RNGE         1.0\n"
    "    X4        COST         1.0\n"
    "    X5        RNGE         1.0\n"
    "    X6        LIM2         2.0\n"
    "    X7        COST         0.5\n"
    "RHS\n"
    "    RHS       COST        -3.5   LIM1         4.0\n"
    "    RHS       LIM2         1.0   MYEQN        7.0\n"
    "    RHS       RNGE         2.0\n"
    "RANGES\n"
    "    RNG       LIM1         2.5   RNGE        -1.5\n"
    "    RNG       LIM2         3.0\n"
    "BOUNDS\n"
    " UP BND       X1           4.0\n"
    " MI BND       X2\n"
    " UP BND       X2           1.0\n"
    " FX BND       X3           2.0\n"
    " FR BND       X4\n"
    " BV BND       X5\n"
    " LI BND       X6           -2\n"
    " UI BND       X6           3\n"
    " UP BND       X7          -1.0\n"
    "ENDATA\n";

TEST(MpsReader, EverySectionAndBoundType) {
    testmps::Problem p;
    std::string err;
    ASSERT_TRUE(testmps::readText(kSample, p, err)) << err;
    EXPECT_EQ(p.name, "SAMPLE");
    EXPECT_EQ(p.objName, "COST");
    EXPECT_FALSE(p.maximize);
    EXPECT_DOUBLE_EQ(p.objConst, 3.5); // an objective right-hand side b is the constant -b
    ASSERT_EQ(p.rows(), 4);
    ASSERT_EQ(p.cols(), 7);
    EXPECT_EQ(p.entries(), 8); // entries in the free row SPARE are dropped
    // rows: L with range, G with range, E, E with negative range
    const double lo[] = {1.5, 1.0, 7.0, 0.5}, up[] = {4.0, 4.0, 7.0, 2.0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(p.rowLo[i], lo[i]) << p.rowNames[i];
        EXPECT_DOUBLE_EQ(p.rowUp[i], up[i]) << p.rowNames[i];
    }
    const double clo[] = {0, -kInf, 2, -kInf, 0, -2, -kInf}, cup[] = {4, 1, 2, kInf, 1, 3, -1};
    for (int j = 0; j < 7; ++j) {
        EXPECT_EQ(p.colLo[j], clo[j]) << p.colNames[j];
        EXPECT_EQ(p.colUp[j], cup[j]) << p.colNames[j];
    }
    EXPECT_EQ(p.colInt, (std::vector<char>{0, 0, 0, 0, 1, 1, 0}));
    EXPECT_EQ(p.cost, (std::vector<double>{1, 2, -1, 1, 0, 0, 0.5}));
}

TEST(MpsReader, FixedFormatNamesWithBlanks) {
    const char* text = "NAME          FIXED (V1)\n"
                       "ROWS\n"
                       " N  OBJ\n"
                       " L  ROW 1\n"
                       "COLUMNS\n"
                       "    COL 1     OBJ                 1.   ROW 1               2.\n"
                       "RHS\n"
                       "    RHS 1     ROW 1               6.\n"
                       "BOUNDS\n"
                       " UP BND 1     COL 1               5.\n"
                       "ENDATA\n";
    testmps::Problem p;
    std::string err;
    ASSERT_TRUE(testmps::readText(text, p, err)) << err;
    EXPECT_EQ(p.name, "FIXED (V1)");
    ASSERT_EQ(p.rows(), 1);
    EXPECT_EQ(p.rowNames[0], "ROW 1");
    EXPECT_EQ(p.colNames[0], "COL 1");
    EXPECT_DOUBLE_EQ(p.rowUp[0], 6.0);
    EXPECT_DOUBLE_EQ(p.colUp[0], 5.0);
}

TEST(MpsReader, MalformedFilesGiveErrors) {
    const char* bad[] = {
        "NAME X\nROWS\n N OBJ\nCOLUMNS\n X OBJ 1\n",                             // no ENDATA
        "NAME X\nROWS\n L R\nCOLUMNS\n X R 1\nENDATA\n",                        // no objective row
        "NAME X\nROWS\n N OBJ\n Q R\nENDATA\n",                                 // unknown row type
        "NAME X\nROWS\n N OBJ\nCOLUMNS\n X NOPE 1\nENDATA\n",                   // unknown row
        "NAME X\nROWS\n N OBJ\nCOLUMNS\n X OBJ 1x\nENDATA\n",                   // bad number
        "NAME X\nROWS\n N OBJ\nCOLUMNS\n X OBJ 1\nBOUNDS\n UP B Y 1\nENDATA\n", // unknown column
        "NAME X\nROWS\n N OBJ\nCOLUMNS\n X OBJ 1\nBOUNDS\n XX B X 1\nENDATA\n", // unknown bound type
        "NAME X\nWHAT\nENDATA\n",                                              // unknown section
        " X OBJ 1\nENDATA\n",                                                  // data before a section
    };
    for (const char* text : bad) {
        testmps::Problem p;
        std::string err;
        EXPECT_FALSE(testmps::readText(text, p, err)) << text;
        EXPECT_FALSE(err.empty()) << text;
    }
    testmps::Problem p;
    std::string err;
    EXPECT_FALSE(testmps::readFile("/nonexistent/file.mps", p, err));
    EXPECT_FALSE(testmps::readFile("/nonexistent/file.mps.gz", p, err));
}

TEST(MpsCheckers, PointCertificateAndRay) {
    // min x + y, x + y >= 2, x <= 1, y <= 3
    testmps::Problem p;
    std::string err;
    ASSERT_TRUE(testmps::readText("NAME T\nROWS\n N OBJ\n G R\nCOLUMNS\n X OBJ 1 R 1\n Y OBJ 1 R 1\n"
                                  "RHS\n RHS R 2\nBOUNDS\n UP B X 1\n UP B Y 3\nENDATA\n",
                                  p, err))
        << err;
    testmps::Check c = testmps::checkPoint(p, {1.0, 1.0}, 1e-9);
    EXPECT_TRUE(c.ok);
    EXPECT_DOUBLE_EQ(c.objective, 2.0);
    c = testmps::checkPoint(p, {0.5, 1.0}, 1e-9);
    EXPECT_FALSE(c.ok);
    EXPECT_DOUBLE_EQ(c.maxRowViolation, 0.25); // 0.5 short of 2, relative to 2
    c = testmps::checkPoint(p, {1.5, 1.0}, 1e-9);
    EXPECT_FALSE(c.ok);

    // with y <= 0.5 the row cannot be met: -1 * (x + y >= 2) plus the two upper bounds
    p.colUp[1] = 0.5;
    testmps::Farkas f = testmps::checkInfeasibility(p, {-1.0}, {1.0, 1.0}, 1e-9);
    EXPECT_TRUE(f.ok) << f.why;
    EXPECT_DOUBLE_EQ(f.total, -0.5);
    f = testmps::checkInfeasibility(p, {-1.0}, {1.0, 0.0}, 1e-9); // does not sum to zero
    EXPECT_FALSE(f.ok);
    f = testmps::checkInfeasibility(p, {1.0}, {-1.0, -1.0}, 1e-9); // uses the absent upper side of R
    EXPECT_FALSE(f.ok);

    // maximise x + y with y free above: the ray (0, 1) improves without bound
    p.maximize = true;
    p.colUp[1] = kInf;
    std::string why;
    EXPECT_TRUE(testmps::checkRay(p, {0.0, 1.0}, 1e-9, why)) << why;
    EXPECT_FALSE(testmps::checkRay(p, {1.0, 0.0}, 1e-9, why)); // leaves x <= 1
    EXPECT_FALSE(testmps::checkRay(p, {0.0, -1.0}, 1e-9, why)); // worsens the objective
}

} // namespace
