// Every built-in cut family at once: random MIPs of the cut harness solved with all families on,
// on 1 and 4 threads, preprocessing off (every cut held against the enumerated points) and on (the
// optimum and the record against enumeration).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "cutFamilySweep.h"
#include "cutHarness.h"
#include "envCount.h"

namespace {

std::vector<int> allBuiltinTypes() {
    std::vector<int> types;
    for (int k = 0; k < CMIP::BUILTIN_CUT_TYPE_NUM; ++k) types.push_back(k);
    return types;
}

// The harness's own shape for seeds divisible by three, its shape rich in binaries and its shape
// with mixed rows for the others.
testmip::Problem mixedProblem(int seed) {
    std::mt19937 rng = cutsweep::seededRng(seed);
    const cutharness::Shape shapes[] = {cutharness::Shape(), cutharness::binaryRichShape(),
                                        cutharness::mixedRowShape()};
    return cutharness::randomCutMip(rng, shapes[seed % 3]);
}

// ZORVA_RANDOM_CUT_MIPS sets the number of problems, ZORVA_RANDOM_CUT_MIP_SEED the first seed.
TEST(AllCutFamilies, RandomMipsKeepEveryPointAndTheOptimum) {
    const int count = testenv::count("ZORVA_RANDOM_CUT_MIPS", 60);
    const int first = testenv::count("ZORVA_RANDOM_CUT_MIP_SEED", 1);
    const cutsweep::SweepFigures fig = cutsweep::sweep(allBuiltinTypes(), first, count, mixedProblem);
    EXPECT_EQ(fig.failure, "");
    EXPECT_GT(fig.feasible, count / 2);
    EXPECT_GT(fig.cuts, 0);
    EXPECT_GT(fig.checked, 0);
    ::testing::Test::RecordProperty("cuts", fig.cuts);
    ::testing::Test::RecordProperty("observedCuts", fig.checked);
    ::testing::Test::RecordProperty("observedLocalCuts", fig.checkedLocal);
}

} // namespace
