// Preprocessing on small netlib problems: the reductions shrink the problem, and the solution of
// the reduced problem, extended through the postsolve stack, satisfies every row and bound of the
// problem as read and reaches the reference optimum.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kktCheck.h"
#include "lp.h"
#include "mpsBuild.h"
#include "mpsData.h"
#include "prepStack.h"

namespace {

constexpr double kObjTol = 1e-6;  // relative to max(1, |optimum|)
constexpr double kFeasTol = 1e-6; // rows and bounds, relative to max(1, |side|)

std::string netlibDir() { return std::string(ZORVA_TEST_DATA) + "/netlib"; }

double reference(const std::string& name) {
    std::ifstream in(netlibDir() + "/optimal.tsv");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string n;
        double v;
        if (s >> n >> v && n == name) return v;
    }
    return 0.0;
}

class PrepNetlib : public testing::TestWithParam<const char*> {};

TEST_P(PrepNetlib, ReducedSolutionExtendsToAnOptimum) {
    const std::string name = GetParam();
    testmps::Problem p;
    std::string err;
    ASSERT_TRUE(testmps::readFile(netlibDir() + "/" + name + ".mps.gz", p, err)) << err;
    CLP lp(name.c_str());
    lp.beSilent(true);
    testmps::build(p, lp);
    lp.closeMatrix();
    ASSERT_NE(lp.m_pPrepStack, nullptr);
    EXPECT_LT(lp.m_iColNum, p.cols()) << "nothing was removed";
    EXPECT_EQ(lp.m_iColNum + lp.m_pPrepStack->m_iColRecNum, p.cols());
    lp.optimize();
    ASSERT_TRUE(lp.isSolution()) << "state " << lp.m_uState;
    const double ref = reference(name);
    EXPECT_LE(testmps::relError(lp.getObjVal(), ref), kObjTol) << lp.getObjVal() << " reference " << ref;
    double* x = nullptr;
    int* hd = nullptr;
    const int count = lp.getSolution(x, hd);
    std::vector<double> values;
    ASSERT_TRUE(testmps::valuesByHandle(p, count, x, hd, values, err)) << err;
    const testmps::Check chk = testmps::checkPoint(p, values, kFeasTol);
    EXPECT_TRUE(chk.ok) << chk.worst;
    EXPECT_LE(testmps::relError(chk.objective, ref), kObjTol) << chk.objective << " reference " << ref;

    // The extended point is optimal: it meets the duals of a solve without preprocessing.
    CLP plain(name.c_str());
    plain.beSilent(true);
    plain.preprocOff();
    testmps::build(p, plain);
    plain.closeMatrix();
    plain.optimize();
    ASSERT_TRUE(plain.isSolution()) << "without preprocessing: state " << plain.m_uState;
    const kkt::Answer answer = kkt::readAnswer(lp, p);
    const kkt::Result opt = kkt::check(p, answer, kkt::readAnswer(plain, p));
    EXPECT_TRUE(opt.ok) << opt.why;
    // Its own duals cover every row and column of the problem and prove the same.
    const kkt::Result own = kkt::check(p, answer, answer);
    EXPECT_TRUE(own.ok) << "own duals: " << own.why;
}

// Small problems on which the reductions find much to do (fixed, empty and singleton columns,
// singleton and parallel rows, substitutions, dual fixing); each solves in milliseconds.
INSTANTIATE_TEST_SUITE_P(Small, PrepNetlib,
                         testing::Values("afiro", "adlittle", "agg", "beaconfd", "blend", "boeing2", "bore3d", "kb2",
                                         "lotfi", "recipe", "sc105", "sc50a", "sc50b", "scagr7", "scorpion", "scsd1",
                                         "seba", "share2b", "stocfor1", "vtpbase"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
