// The probing switch of CMIP: with probing off the MIP preprocessing runs every other step and
// probes nothing; the optimum stays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmip.h"
#include "mipBuild.h"
#include "mipCheck.h"
#include "mipProblem.h"
#include "mpsMarkers.h"
#include "mpsMipBuild.h"

namespace {

// Counts what the probing rounds report (reports are made only when the object talks) and
// drops every message.
class CountingMip : public CMIP {
public:
    int rounds = 0;
    int fixed = 0;
    void probingInfo(char*, int round, int, int fix, int, int, int) override {
        if (round > 0) ++rounds;
        fixed += fix;
    }
    void infoMessage(const char*, int) override {}
};

} // namespace

TEST(ProbingSwitch, OffProbesNothingAndKeepsTheOptimum) {
    // MIPLIB3 p0033: probing fixes three binaries in its first round; the optimum is 3089.
    testmps::Problem file;
    std::string err;
    ASSERT_TRUE(testmps::readMip(std::string(ZORVA_TEST_DATA) + "/miplib3/p0033.mps.gz", file, err)) << err;
    const testmip::Problem p = testmps::mipProblemOf(file);
    for (bool on : {true, false}) {
        const char* what = on ? "probing on" : "probing off";
        CountingMip mip;
        EXPECT_TRUE(mip.isProbingOn());
        mip.setProbing(on);
        EXPECT_EQ(mip.isProbingOn(), on);
        testmip::build(p, mip);
        mip.setThreadNum(1);
        mip.closeMatrix();
        if (on) {
            EXPECT_GT(mip.rounds, 0) << what;
            EXPECT_GT(mip.fixed, 0) << what;
        } else {
            EXPECT_EQ(mip.rounds, 0) << what;
            EXPECT_EQ(mip.fixed, 0) << what;
        }
        mip.beSilent(true);
        mip.optimize(60);
        ASSERT_TRUE(mip.isSolutionOptimal()) << what;
        EXPECT_NEAR(mip.getObjVal(), 3089.0, 1e-6) << what;
        std::vector<double> x;
        ASSERT_TRUE(testmip::recordByColumn(mip, static_cast<int>(p.cols.size()), x)) << what;
        EXPECT_EQ(testmip::violation(p, x, 1e-6), "") << what;
    }
}
