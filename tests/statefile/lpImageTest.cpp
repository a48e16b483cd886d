// The LP image: written, read into a new object and written again it gives the same bytes, as
// built and after preprocessing and scaling, and the object read solves to the same optimum.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "lp.h"
#include "mpsBuild.h"
#include "mpsData.h"
#include "stateFileSupport.h"

namespace {

using teststate::fileBytes;

constexpr double VALUE_TOL = 1e-7;

struct LpCase {
    const char* problem;
    bool preprocess;
    int scalingMethod; // 2: no scaling
    int luCap;         // multiplicator capacity of the LU (the reader's default is smaller)
};

void PrintTo(const LpCase& c, std::ostream* os) {
    *os << c.problem << (c.preprocess ? " preprocessed" : " as built") << ", scaling " << c.scalingMethod << ", LU capacity "
        << c.luCap;
}

class LpImage : public teststate::InTempDir, public ::testing::WithParamInterface<LpCase> {};

TEST_P(LpImage, SameBytesAndSameOptimumAfterReading) {
    const LpCase c = GetParam();
    testmps::Problem p;
    std::string err;
    ASSERT_TRUE(testmps::readFile(std::string(ZORVA_TEST_DATA) + "/netlib/" + c.problem + ".mps.gz", p, err)) << err;
    CLP lp(c.problem);
    lp.beSilent(true);
    if (!c.preprocess) lp.preprocOff();
    lp.m_iScalingMethod = c.scalingMethod;
    lp.m_iLUCap = c.luCap;
    testmps::build(p, lp);
    lp.closeMatrix();
    lp.optimize();
    const double optimum = lp.getObjVal();
    // Rules and norm flags as a solve leaves them; reading takes the user's rules and drops norms.
    lp.m_iSepRule = CLP::SEP_DANCIG;
    lp.m_bRowNormsValid = true;

    teststate::writeLp(lp, "first.img");
    CLP back("other");
    back.beSilent(true);
    teststate::readLp(back, "first.img");
    teststate::writeLp(back, "second.img");
    const std::vector<char> first = fileBytes("first.img"), second = fileBytes("second.img");
    EXPECT_FALSE(first.empty());
    EXPECT_TRUE(first == second) << "the image written after reading differs";

    EXPECT_STREQ(back.m_cpProblemName, c.problem);
    EXPECT_EQ(back.m_uState, CLP::STATE_CLOSED | CLP::STATE_PREPARED);
    EXPECT_EQ(back.m_iSepRule, back.m_iUserSepRule);
    EXPECT_EQ(back.m_iPricingRule, back.m_iUserPricingRule);
    EXPECT_FALSE(back.m_bRowNormsValid);
    EXPECT_FALSE(back.m_bColNormsValid);
    EXPECT_EQ(back.m_dVarInf, CLP::VAR_INF);
    EXPECT_EQ(back.m_iLUCap, c.luCap); // the arrays sized by it are made with the file's value
    for (int i = 0; i < lp.m_iRowNum; ++i) EXPECT_EQ(back.m_pcRowScale[i], lp.m_pcRowScale[i]);
    // The stored basis is optimal: the read object is at the optimum before it solves, and after.
    EXPECT_NEAR(back.getObjVal(), optimum, VALUE_TOL * std::max(1.0, std::fabs(optimum)));
    back.optimize();
    EXPECT_NEAR(back.getObjVal(), optimum, VALUE_TOL * std::max(1.0, std::fabs(optimum)));
    EXPECT_LE(back.m_iItNum, 1);
    // The caller's problem: values and duals of the rows and columns as built.
    back.setSolution();
    lp.setSolution();
    ASSERT_EQ(back.getStagedColNum(), lp.getStagedColNum());
    for (int j = 0; j < lp.getStagedColNum(); ++j)
        EXPECT_NEAR(back.getOptVarValue(j), lp.getOptVarValue(j), 1e-7) << "column " << j;
    for (int i = 0; i < lp.getStagedRowNum(); ++i)
        EXPECT_NEAR(back.getShadowPrice(i), lp.getShadowPrice(i), 1e-7) << "row " << i;
}

INSTANTIATE_TEST_SUITE_P(Netlib, LpImage,
                         ::testing::Values(LpCase{"afiro", false, 2, 1000}, LpCase{"adlittle", false, 1, 1000},
                                           LpCase{"adlittle", true, 1, 1000}, LpCase{"sc50a", true, 0, 1000},
                                           LpCase{"boeing2", true, 1, 6000}),
                         [](const ::testing::TestParamInfo<LpCase>& i) {
                             return std::string(i.param.problem) + (i.param.preprocess ? "_prep" : "_plain") +
                                    "_scaling" + std::to_string(i.param.scalingMethod);
                         });

TEST(LpImageLayout, ProblemNamedLpStartsWithItsName) {
    CLP lp("LP");
    lp.beSilent(true);
    lp.preprocOff();
    lp.openMatrix(1, 1, 1);
    lp.addVar(0, 0u, 1.0, 0.0, 1.0);
    lp.addCtr(0, 0u, -CLP::INF, 1.0);
    lp.addEntry(1.0, 0, 0);
    lp.closeMatrix();
    char tmpl[] = "/tmp/zorva_lp_XXXXXX";
    const int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    teststate::writeLp(lp, tmpl);
    const std::vector<char> bytes = fileBytes(tmpl);
    std::remove(tmpl);
    ASSERT_GE(bytes.size(), 7u);
    int len = 0;
    std::memcpy(&len, bytes.data(), 4);
    EXPECT_EQ(len, 3);
    EXPECT_EQ(std::string(bytes.data() + 4, 3), std::string("LP\0", 3));
}

TEST(LpImageLayout, NormConesAreRefused) {
    CLP lp("cone");
    lp.beSilent(true);
    lp.openMatrix(1, 3, 3);
    lp.allowNormCtrs(1, 2);
    for (int j = 0; j < 3; ++j) lp.addVar(j, 0u, j == 0 ? -1.0 : 0.0, -10.0, 10.0);
    lp.addCtr(0, 0u, -CLP::INF, 1.0);
    for (int j = 0; j < 3; ++j) lp.addEntry(1.0, 0, j);
    const int members[] = {1, 2};
    lp.addNormCtr(0, 2, members, 0.0);
    lp.closeMatrix();
    std::fstream f("/dev/null", std::ios::out | std::ios::binary);
    char kind = 0;
    EXPECT_NE(teststate::thrownText([&] { lp.serialize(f, true); }, kind).find("norm cones"), std::string::npos);
    EXPECT_EQ(kind, 'D');
}

} // namespace
