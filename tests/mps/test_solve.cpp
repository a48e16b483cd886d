// Solving problems read by CMPS. LP relaxations go through the simplex of CLP and are checked
// against reference values and against every row and bound of the file; the MIP solves run
// mps_ZORVA and check its solution file against the reference optimum and every row, bound and
// integrality of the file. The solution file's texts for the outcomes without a solution.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "childProcess.h"
#include "mpsData.h"
#include "mpsTestUtil.h"

namespace {

constexpr double FEAS_TOL = 1e-6;
constexpr double INT_TOL = 1e-6;

// The reference value of a MIPLIB3 LP relaxation is rounded in the table; netlib values hold 11
// significant digits.
constexpr double RELAXATION_TOL = 1e-5;
constexpr double NETLIB_TOL = 1e-8;
constexpr double MIP_TOL = 1e-6;

class Solve : public ::testing::Test {
protected:
    void SetUp() override { dir = testproc::makeTempDir("solve"); }
    void TearDown() override { testproc::removeTree(dir); }
    std::string dir;
};

double netlibOptimum(const std::string& name) {
    std::ifstream in(mpstest::dataDir() + "/netlib/optimal.tsv");
    std::string n;
    double v;
    std::string header;
    std::getline(in, header);
    while (in >> n >> v)
        if (n == name) return v;
    return NAN;
}

double relaxationValue(const std::string& name) {
    std::ifstream in(mpstest::dataDir() + "/miplib3/optimal.tsv");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string n, proven;
        int r, c, i;
        double best, relax;
        if (f >> n >> r >> c >> i >> best >> proven >> relax && n == name) return relax;
    }
    return NAN;
}

// Reads file with preprocessing on, solves the LP (relaxation) with the simplex of CLP and checks
// value and solution.
void solveLpChecked(const std::string& file, double expected, double tol, bool prep);

// Preprocessing stays on for LP files; a MIP's relaxation is solved without it, since MIP
// preprocessing tightens the relaxation.
void solveLp(const std::string& file, double expected, double tol, bool prep) {
    SCOPED_TRACE(file);
    try {
        solveLpChecked(file, expected, tol, prep);
    } catch (CException* e) {
        ADD_FAILURE() << e->m_cpMsg;
        delete e;
    }
}

void solveLpChecked(const std::string& file, double expected, double tol, bool prep) {
    testmps::Problem p;
    std::string err;
    ASSERT_TRUE(testmps::readFile(file, p, err)) << err;
    mpstest::SnapMPS mps("lp", true);
    mps.beSilent(true);
    if (!prep) mps.preprocOff();
    mps.read(file.c_str());
    ASSERT_TRUE(mps.m_uState & CLP::STATE_PREPARED);
    mps.CLP::optimize();
    ASSERT_TRUE(mps.CLP::isSolution());
    EXPECT_LE(testmps::relError(mps.CLP::getObjVal(), expected), tol) << mps.CLP::getObjVal() << " vs " << expected;
    double* x = nullptr;
    int* hd = nullptr;
    const int n = mps.CLP::getSolution(x, hd);
    std::vector<double> byCol;
    ASSERT_TRUE(testmps::valuesByHandle(p, n, x, hd, byCol, err)) << err;
    const testmps::Check c = testmps::checkPoint(p, byCol, FEAS_TOL);
    EXPECT_TRUE(c.ok) << c.worst;
    EXPECT_LE(testmps::relError(c.objective, expected), tol);
}

TEST_F(Solve, LpFilesAndMipRelaxationsThroughTheSimplex) {
    // e226 has an objective constant: minus the RHS value of its objective row.
    for (const char* name : {"afiro", "sc50a", "adlittle", "blend", "share2b", "stocfor1", "e226"})
        solveLp(mpstest::dataDir() + "/netlib/" + name + ".mps.gz", netlibOptimum(name), NETLIB_TOL, true);
    for (const char* name : {"p0033", "flugpl", "stein27", "lseu", "mod008", "bell5", "egout", "misc03", "vpm1"})
        solveLp(mpstest::dataDir() + "/miplib3/" + name + ".mps.gz", relaxationValue(name), RELAXATION_TOL, false);
}

// The values of a "=obj=" solution file by column name.
bool parseSolution(const std::string& text, double& obj, std::map<std::string, double>& values) {
    std::istringstream in(text);
    std::string tag;
    if (!(in >> tag >> obj) || tag != "=obj=") return false;
    std::string name;
    double v;
    while (in >> name >> v) values[name] = v;
    return true;
}

TEST_F(Solve, EasyMiplibProblemsReachTheirOptimum) {
    const std::map<std::string, double> best = [] {
        std::map<std::string, double> m;
        for (const mpstest::MiplibEntry& e : mpstest::miplibTable()) m[e.name] = e.best;
        return m;
    }();
    // The problems that the search without cut rounds closes within about a second each.
    for (const char* name : {"p0033", "flugpl", "stein27", "enigma", "lseu", "mod008", "p0201", "egout"}) {
        SCOPED_TRACE(name);
        const std::string file = mpstest::dataDir() + "/miplib3/" + name + ".mps.gz";
        const std::string sol = dir + "/" + name + ".sol";
        const testproc::Result r =
            testproc::run({mpstest::programPath(), "-threads", "2", "-solfile", sol, file}, dir, 300.0);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("optimality proven"), std::string::npos) << r.out;
        double obj = 0.0;
        std::map<std::string, double> values;
        ASSERT_TRUE(parseSolution(testproc::readText(sol), obj, values));
        EXPECT_LE(testmps::relError(obj, best.at(name)), MIP_TOL) << obj;

        // The solution against every row, bound and integrality of the file.
        testmps::Problem p;
        std::string err;
        ASSERT_TRUE(testmps::readFile(file, p, err)) << err;
        const mpstest::Snapshot s = mpstest::readSnapshot(file);
        std::vector<double> x(static_cast<size_t>(p.cols()), 0.0);
        for (int j = 0; j < p.cols(); ++j) {
            auto it = values.find(p.colNames[j]);
            ASSERT_NE(it, values.end()) << p.colNames[j];
            x[j] = it->second;
            if (s.intBits[j] & CLP::VAR_INTEGER) {
                EXPECT_LE(std::fabs(x[j] - std::round(x[j])), INT_TOL) << p.colNames[j];
            }
        }
        const testmps::Check c = testmps::checkPoint(p, x, FEAS_TOL);
        EXPECT_TRUE(c.ok) << c.worst;
        EXPECT_LE(testmps::relError(c.objective, obj), MIP_TOL);
    }
}

// Bounds of the types LI and UI are rounded inward before the search sees them, with and without
// preprocessing: minimise x with x >= 1 and LI 2.5 gives 3; minimise -y with y <= 100 and UI 4.7
// gives y = 4; an UP bound 7.9 set before LI makes the column integer is rounded too (z = 7).
TEST_F(Solve, IntegerBoundTypesRoundInward) {
    struct Case {
        const char* name;
        const char* column;
        const char* bounds;
        const char* solution;
    };
    const Case cases[] = {
        {"li", "    X  COST  1  R1  1\n", " LI BND X 2.5\n", "=obj= 3\nX 3\n"},
        {"ui", "    Y  COST  -1  R1  1\n", " UI BND Y 4.7\n", "=obj= -4\nY 4\n"},
        {"uli", "    Z  COST  -1  R1  1\n", " UP BND Z 7.9\n LI BND Z 0.5\n", "=obj= -7\nZ 7\n"},
    };
    for (const Case& c : cases) {
        const std::string file = dir + "/" + c.name + ".mps";
        mpstest::writeFile(file, std::string("NAME B\nROWS\n N COST\n G R1\nCOLUMNS\n") + c.column +
                                     "RHS\n    B  R1  1\nBOUNDS\n" + c.bounds + "ENDATA\n");
        for (const char* prep : {"0", "3"}) {
            SCOPED_TRACE(std::string(c.name) + " -preprocess " + prep);
            const std::string sol = dir + "/" + c.name + ".sol";
            const testproc::Result r =
                testproc::run({mpstest::programPath(), "-preprocess", prep, "-solfile", sol, file}, dir, 60.0);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(testproc::readText(sol), c.solution);
        }
    }
}

// The solution file of the outcomes that hold no solution.
TEST_F(Solve, SolutionFileWithoutASolution) {
    const std::string file = dir + "/u.mps";
    // minimise -x - y with x - y <= 1: the relaxation is unbounded along x = y.
    mpstest::writeFile(file, "NAME U\nROWS\n N COST\n L R1\nCOLUMNS\n    X  COST  -1  R1  1\n"
                             "    Y  COST  -1  R1  -1\nRHS\n    B  R1  1\nENDATA\n");
    {
        // Prepared but not decided (for example a time limit before any record): an empty file.
        mpstest::SnapMPS mps("u", true);
        mps.beSilent(true);
        mps.preprocOff();
        mps.read(file.c_str());
        mps.printSolution((dir + "/open.sol").c_str());
        EXPECT_EQ(testproc::readText(dir + "/open.sol"), "");

        // A relaxation that is unbounded marks the problem solved without a finite optimum: the
        // file says so and never claims infeasibility.
        mps.CLP::optimize();
        ASSERT_TRUE(mps.isLpUnbounded());
        mps.m_uState |= CLP::STATE_SOLVED | CLP::STATE_INFEASIBLE;
        mps.printSolution((dir + "/unb.sol").c_str());
        EXPECT_EQ(testproc::readText(dir + "/unb.sol"), "=unbounded=\n");
    }
    {
        // An objective bound given in advance is no solution: a search stopped early leaves the file
        // empty, and one that ended complete without anything better says so with the bound.
        mpstest::SnapMPS mps("b", true);
        mps.beSilent(true);
        mps.preprocOff();
        mps.read(file.c_str());
        mps.changeObjBound(-7.0);
        mps.m_uState |= CLP::STATE_SOLVED | CMIP::STATE_TIME_LIMIT;
        mps.printSolution((dir + "/bound.sol").c_str());
        EXPECT_EQ(testproc::readText(dir + "/bound.sol"), "");
        mps.m_uState = (mps.m_uState & ~CMIP::STATE_TIME_LIMIT) | CLP::STATE_OPTIMAL;
        mps.printSolution((dir + "/bound.sol").c_str());
        EXPECT_EQ(testproc::readText(dir + "/bound.sol"), "=nobetter= -7\n");
    }
}

} // namespace
