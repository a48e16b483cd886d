// Random MIPs of the cut harness searched with one cut family alone (and with every built-in family
// at once), held against enumeration: preprocessing off, where every cut the family adds is checked
// at every feasible point of the classified problem, and on, where the optimum and the record are
// compared with enumeration; each on 1 and 4 threads, the cuts kept in the pool at once for half of
// the problems (cutFamilySweep.h). Each family has its own problem shape, chosen so that it finds
// rows to cut. ZORVA_RANDOM_CUT_MIPS sets the number of problems of every family (each has its own
// default) and ZORVA_RANDOM_CUT_MIP_SEED the first seed.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "cmip.h"
#include "cutFamilySweep.h"
#include "envCount.h"

namespace {

using cutsweep::SweepShape;

// One family's sweep.
struct FamilySweep {
    const char* family;     // the test's name
    std::vector<int> types; // the cut types switched on
    SweepShape shape;
    int defaultCount;         // problems when ZORVA_RANDOM_CUT_MIPS is unset
    bool observerSeesCuts;    // the observer must have checked some of the family's cuts
    const char* cutsProperty; // the name under which the family's cut count is recorded
};

void PrintTo(const FamilySweep& f, std::ostream* os) { *os << f.family; }

std::vector<int> allBuiltinTypes() {
    std::vector<int> types;
    for (int k = 0; k < CMIP::BUILTIN_CUT_TYPE_NUM; ++k) types.push_back(k);
    return types;
}

const std::vector<FamilySweep>& families() {
    static const std::vector<FamilySweep> table = {
        {"AllFamilies", allBuiltinTypes(), SweepShape::AllShapes, 60, true, "cuts"},
        // Without preprocessing the packing rows are the source of the cliques; with it, probing
        // makes the implication table the source.
        {"Clique", {CMIP::CUT_CLICK}, SweepShape::PackingCliques, 60, true, "cliqueCuts"},
        {"Disjunction", {CMIP::CUT_VAR_BOUND, CMIP::CUT_DISJUNCTION}, SweepShape::MoreContinuous, 60, true,
         "disjunctionCuts"},
        // The Gomory sweep asks only that the family cuts; what the observer saw is recorded.
        {"Gomory", {CMIP::CUT_GOMORY_SPARSE, CMIP::CUT_GOMORY_DENSE}, SweepShape::Harness, 50, false, "gomoryCuts"},
        {"Knapsack", {CMIP::CUT_KNAPSACK}, SweepShape::BinaryRich, 60, true, "knapsackCuts"},
        {"MixedIntRounding", {CMIP::CUT_MIR, CMIP::CUT_MIXED_KNAPSACK}, SweepShape::MixedRows, 50, true, "mirCuts"},
        {"Mod2", {CMIP::CUT_MOD2_SPARSE, CMIP::CUT_MOD2_DENSE}, SweepShape::GraphOrFewContinuous, 50, true,
         "mod2Cuts"},
        {"Parity", {CMIP::CUT_PARITY}, SweepShape::ParityRich, 60, true, "parityCuts"},
    };
    return table;
}

class CutFamilySweep : public ::testing::TestWithParam<FamilySweep> {};

TEST_P(CutFamilySweep, RandomMipsKeepEveryPointAndTheOptimum) {
    const FamilySweep& f = GetParam();
    const int count = testenv::count("ZORVA_RANDOM_CUT_MIPS", f.defaultCount);
    const int first = testenv::count("ZORVA_RANDOM_CUT_MIP_SEED", 1);
    const cutsweep::SweepFigures fig =
        cutsweep::sweep(f.types, first, count, [&f](int seed) { return cutsweep::sweepProblem(f.shape, seed); });
    EXPECT_EQ(fig.failure, "");
    EXPECT_GT(fig.feasible, count / 2);
    // The family cuts on these problems, and the observer saw its cuts.
    EXPECT_GT(fig.cuts, 0);
    if (f.observerSeesCuts) {
        EXPECT_GT(fig.checked, 0);
    }
    RecordProperty(f.cutsProperty, fig.cuts);
    RecordProperty("observedCuts", fig.checked);
    RecordProperty("observedLocalCuts", fig.checkedLocal);
}

INSTANTIATE_TEST_SUITE_P(Families, CutFamilySweep, ::testing::ValuesIn(families()),
                         [](const ::testing::TestParamInfo<FamilySweep>& info) {
                             return std::string(info.param.family);
                         });

} // namespace
