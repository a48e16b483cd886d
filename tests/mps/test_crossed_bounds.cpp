// Files whose BOUNDS give a column an upper bound below its lower bound 0 (the reader keeps such
// bounds, with a warning): no value fits the column, so the problem is infeasible under every
// preprocessing level and thread count, read in the program's own way (CMPS, then optimize unless
// preparation decided it) and through mps_ZORVA, whose solution file says "=infeas=".
#include <gtest/gtest.h>

#include <string>

#include "childProcess.h"
#include "mpsTestUtil.h"

namespace {

// The files, in the project's data: a lone column (an LP), the column beside a binary in one row
// (a MIP), and the same MIP with its values written as decimals.
const char* const kFiles[] = {"negative-up.mps", "negative-up-mip.mps", "negative-up-continuous.mps"};

// The -preprocess levels of mps_ZORVA: 0 none, 1 without the symmetry search, 3 all of it.
enum class Prep { NONE, NO_SYMMETRY, ALL };

class CrossedBounds : public ::testing::Test {
protected:
    void SetUp() override { dir = testproc::makeTempDir("crossed"); }
    void TearDown() override { testproc::removeTree(dir); }
    std::string dir;
};

TEST_F(CrossedBounds, AnUpperBoundBelowTheLowerBoundMakesTheProblemInfeasibleEverywhere) {
    for (const char* name : kFiles) {
        const std::string file = mpstest::dataDir() + "/mip-cases/" + name;
        for (const Prep prep : {Prep::NONE, Prep::NO_SYMMETRY, Prep::ALL}) {
            for (const int threads : {1, 4}) {
                SCOPED_TRACE(std::string(name) + ", preprocessing level " + std::to_string(static_cast<int>(prep)) +
                             ", " + std::to_string(threads) + " threads");
                mpstest::SnapMPS mps("crossed", true);
                mps.beSilent(true);
                if (prep == Prep::NONE) mps.m_uPrepFlags = 0;
                else if (prep == Prep::NO_SYMMETRY) mps.skipSymmetrySearch();
                mps.setThreadNum(threads);
                try {
                    mps.read(file.c_str());
                    if ((mps.m_uState & CLP::STATE_PREPARED) && !(mps.m_uState & CLP::STATE_SOLVED))
                        mps.optimize(60, 0.0, nullptr);
                } catch (CException* e) {
                    ADD_FAILURE() << e->m_cpMsg;
                    delete e;
                    continue;
                }
                EXPECT_TRUE(mps.isInfeasible());
                EXPECT_FALSE(mps.isSolution());
                EXPECT_FALSE(mps.isSolutionOptimal());
            }
        }
    }
}

TEST_F(CrossedBounds, TheProgramWritesInfeasibleWithoutPreprocessing) {
    for (const char* name : kFiles) {
        SCOPED_TRACE(name);
        const std::string sol = dir + "/crossed.sol";
        const testproc::Result r = testproc::run(
            {mpstest::programPath(), "-preprocess", "0", "-solfile", sol, mpstest::dataDir() + "/mip-cases/" + name},
            dir, 60.0);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("This problem is infeasible"), std::string::npos) << r.out;
        EXPECT_EQ(testproc::readText(sol), "=infeas=\n");
    }
}

} // namespace
