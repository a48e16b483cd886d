// Case files read as mps_ZORVA reads them (the reader class CMPS, preprocessing inside the read)
// and solved under each preprocessing level and 1 and 4 threads, every cut family on: the optimum
// is the one CBC and GLPK find.
//
// cut-suboptimal.mps: preprocessing shifts free columns by implied bounds near 10^9, so that the
// rows and the cuts written over the columns sum terms of 10^10. A Gomory cut through the optimum
// excluded it by its rounding error, and the node LP holding the optimum turned infeasible.
// large-free-integer.mps: a free integer column near 6.4e6 at the optimum; Gomory rows through it
// know the fractional part of their right side only within its rounding error, and without
// preprocessing their cuts once left the problem "infeasible".
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "mps.h"

namespace {

constexpr long long SOLVE_SECONDS = 600;
// The optimum as the file prints it (four decimals).
constexpr double PRINTED_TOL = 1e-4;
constexpr int PREP_NONE = 0; // mps_ZORVA's -preprocess levels
constexpr int PREP_ALL = 3;

struct CaseFile {
    const char* name;
    double optimum;
};

// Reads and solves the file under -preprocess level and -threads threads; the optimum is written to
// value and true returned when the search proves one.
bool solveCaseFile(const CaseFile& c, int level, int threads, double& value) {
    CMPS mps("case");
    mps.beSilent(true);
    if (level == PREP_NONE) mps.m_uPrepFlags = 0;
    else if (level != PREP_ALL) mps.skipSymmetrySearch();
    mps.setThreadNum(threads);
    mps.read((std::string(ZORVA_TEST_DATA) + "/cases/" + c.name).c_str());
    if (!(mps.m_uState & CLP::STATE_SOLVED)) mps.optimize(SOLVE_SECONDS, 0.0, nullptr);
    if (!mps.isSolutionOptimal()) return false;
    value = mps.getObjVal();
    return true;
}

TEST(CutCaseFiles, OptimumUnderEveryPreprocessingLevelAndThreadCount) {
    const CaseFile files[] = {{"cut-suboptimal.mps", -15385.0671}, {"large-free-integer.mps", -51529072.0625}};
    for (const CaseFile& c : files) {
        for (int level : {1, PREP_NONE, PREP_ALL}) {
            for (int threads : {1, 4}) {
                SCOPED_TRACE(std::string(c.name) + " -preprocess " + std::to_string(level) + " -threads " +
                             std::to_string(threads));
                double value = 0.0;
                const bool optimal = solveCaseFile(c, level, threads, value);
                EXPECT_TRUE(optimal);
                if (optimal) {
                    EXPECT_NEAR(value, c.optimum, PRINTED_TOL);
                }
            }
        }
    }
}

} // namespace
