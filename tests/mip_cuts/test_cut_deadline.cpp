// A cut round at the deadline: the built-in separators are not begun once the deadline of the
// search has passed, and the search then ends at its time limit. The clock is never read for a
// figure: the caller's cut hook moves the deadline into the past just before the built-in
// separators of the root's first round, as if the clock ran out there.
#include <gtest/gtest.h>

#include <string>

#include "cmip.h"
#include "mipBuild.h"
#include "mpsMarkers.h"
#include "mpsMipBuild.h"

namespace {

// A moment long gone: a deadline set to it has passed.
constexpr long long PAST = 1;
constexpr long long SOLVE_SECONDS = 60;

// The first call of the caller's hook (at the root, before the built-in separators) passes the
// deadline when asked to; the hook adds no rows, so the round goes on to the separators.
class DeadlineHookMip : public CMIP {
public:
    explicit DeadlineHookMip(bool stop) : m_bStop(stop) {}
    bool genCut1(int, const double*, const int*) override {
        if (m_bStop && m_iCurNode == 0) m_lDeadline = PAST;
        return false;
    }

private:
    bool m_bStop;
};

int builtInCutsGenerated(const CMIP& mip) {
    int total = 0;
    for (int k = 0; k < CMIP::BUILTIN_CUT_TYPE_NUM; ++k) total += mip.m_piCutStat[k][0];
    return total;
}

} // namespace

TEST(CutDeadline, ARoundPastTheDeadlineRunsNoSeparator) {
    // MIPLIB3 p0033: its root rounds find cuts when the clock allows them.
    testmps::Problem file;
    std::string err;
    ASSERT_TRUE(testmps::readMip(std::string(ZORVA_TEST_DATA) + "/miplib3/p0033.mps.gz", file, err)) << err;
    const testmip::Problem p = testmps::mipProblemOf(file);
    for (bool stop : {false, true}) {
        DeadlineHookMip mip(stop);
        mip.beSilent(true);
        testmip::build(p, mip);
        mip.setThreadNum(1);
        mip.closeMatrix();
        ASSERT_TRUE(mip.m_uState & CMIP::STATE_PREPARED);
        mip.optimize(SOLVE_SECONDS);
        ASSERT_NE(mip.m_piCutStat, nullptr);
        if (!stop) {
            EXPECT_GT(builtInCutsGenerated(mip), 0);
            EXPECT_TRUE(mip.isSolutionOptimal());
        } else {
            EXPECT_EQ(builtInCutsGenerated(mip), 0);
            EXPECT_TRUE(mip.timeLimitStop());
            EXPECT_FALSE(mip.isSolutionOptimal());
        }
    }
}
