// Small MIPs with the columns users write (general integers with negative lower bounds, integers
// without an upper bound, fixed columns, continuous columns with negative bounds) and ranged and
// equality rows, solved under every setting a user can choose: preprocessing off, without the
// symmetry search and full; cuts off and on; 1, 2 and 4 threads. The optimum is known (enumeration
// and two other solvers agree), and every record must satisfy every row, bound and integrality.
//
// Without preprocessing such columns reach the search with their infinite and negative bounds, and
// a node restored from the tree then gives some columns a finite bound that the LP it is loaded
// into does not have. With preprocessing, free integer columns meet the reductions that hold for
// continuous ones only.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "cmip.h"
#include "driverSupport.h"
#include "mpsData.h"
#include "mpsMarkers.h"

namespace {

constexpr double POINT_TOL = 1e-6;
constexpr double VALUE_TOL = 1e-6;
constexpr unsigned int GUARD_SECONDS = 60;

enum class Prep { OFF, NO_SYMMETRY, FULL };

struct Setting {
    Prep prep;
    bool cuts;
    int threads;
};

struct KnownMip {
    const char* file;
    double optimum;
};

void PrintTo(const KnownMip& k, std::ostream* os) { *os << k.file << " (optimum " << k.optimum << ")"; }

const KnownMip KNOWN[] = {
    {"smalla.mps", -109.0 - 2.0 / 3.0},
    {"s814.mps", -369.0},
    {"s1090.mps", -355.0},
    {"kind21248.mps", 0.0},
    {"kind10558.mps", 6.0},
    {"kind39413.mps", -5.0},
    {"kind48483.mps", 5.0},
};

std::vector<Setting> allSettings() {
    std::vector<Setting> s;
    for (Prep p : {Prep::OFF, Prep::NO_SYMMETRY, Prep::FULL})
        for (bool cuts : {false, true})
            for (int t : {1, 2, 4}) s.push_back({p, cuts, t});
    return s;
}

std::string describe(const Setting& s) {
    const char* prep = s.prep == Prep::OFF ? "off" : (s.prep == Prep::NO_SYMMETRY ? "no symmetry" : "full");
    return std::string("preprocessing ") + prep + (s.cuts ? ", cuts on, " : ", cuts off, ") +
           std::to_string(s.threads) + " thread(s)";
}

// Builds the problem as the command-line program does for the setting (cuts off: no rows may be
// generated) and solves it.
void solveUnder(const testmps::Problem& p, const Setting& s, const KnownMip& known) {
    const std::string what = std::string(known.file) + ", " + describe(s);
    CMIP mip;
    mip.beSilent(true);
    if (s.prep == Prep::OFF) mip.preprocOff();
    else if (s.prep == Prep::NO_SYMMETRY) mip.skipSymmetrySearch();
    testdriver::forceThreads(mip, s.threads);
    testmps::buildMip(p, mip, s.cuts);
    mip.closeMatrix();
    mip.optimize(testdriver::NO_TIME_LIMIT, 0.0, nullptr);
    ASSERT_FALSE(mip.isInfeasible()) << what;
    ASSERT_TRUE(mip.isSolutionOptimal()) << what;
    EXPECT_NEAR(mip.getObjVal(), known.optimum, VALUE_TOL) << what;
    double* val = nullptr;
    int* hd = nullptr;
    const int len = mip.getSolution(val, hd);
    std::vector<double> x;
    std::string err;
    ASSERT_TRUE(testmps::valuesByHandle(p, len, val, hd, x, err)) << what << ": " << err;
    const testmps::Check c = testmps::checkPoint(p, x, POINT_TOL);
    EXPECT_TRUE(c.ok) << what << ": " << c.worst;
    EXPECT_NEAR(c.objective, known.optimum, VALUE_TOL) << what;
    for (int j = 0; j < p.cols(); ++j) {
        if (!p.colInt[j]) continue;
        EXPECT_NEAR(x[j], std::floor(x[j] + 0.5), POINT_TOL) << what << ": " << p.colNames[j];
    }
}

class SettingsMatrix : public ::testing::TestWithParam<KnownMip> {};

TEST_P(SettingsMatrix, OptimumUnderEverySetting) {
    const KnownMip known = GetParam();
    testmps::Problem p;
    std::string err;
    ASSERT_TRUE(testmps::readMip(std::string(ZORVA_TEST_DATA) + "/mip-cases/" + known.file, p, err)) << err;
    const testdriver::HangGuard guard(GUARD_SECONDS);
    for (const Setting& s : allSettings()) solveUnder(p, s, known);
}

INSTANTIATE_TEST_SUITE_P(UserColumns, SettingsMatrix, ::testing::ValuesIn(KNOWN),
                         [](const ::testing::TestParamInfo<KnownMip>& info) {
                             std::string n = info.param.file;
                             return n.substr(0, n.find('.'));
                         });

} // namespace
