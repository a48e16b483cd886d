// LP cases kept as files: each is solved with preprocessing on and off, by the primal and by the
// dual method; every way must reach the known optimum with a point that passes the optimality
// check (with the duals of the solve without preprocessing by the same method).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kktCheck.h"
#include "lp.h"
#include "mpsBuild.h"
#include "mpsData.h"

namespace {

struct LpCase {
    const char* file;
    double optimum; // minimisation as written in the file
};

void PrintTo(const LpCase& c, std::ostream* os) { *os << c.file; }

// A reduction whose postsolve broke a row; a free column that must not stay at the stand-in for
// its absent bound; a small problem on which a degenerate vertex stalls the dual method.
const LpCase kCases[] = {
    {"case_00749", 0.0},
    {"case_02586", -41.90857},
    {"case_00789", -14.838},
};

// The first failure of one way, or an empty string.
std::string solveOneWay(const testmps::Problem& p, double optimum, bool preprocessing, int method) {
    auto solve = [&](CLP& lp, bool prep) {
        lp.beSilent(true);
        if (!prep) lp.preprocOff();
        lp.m_iLpMethod = method;
        testmps::build(p, lp);
        lp.closeMatrix();
        lp.optimize();
    };
    CLP lp(p.name.c_str()), plain(p.name.c_str());
    try {
        solve(lp, preprocessing);
        solve(plain, false);
    } catch (CException* e) {
        std::string msg = e->m_cpMsg;
        delete e;
        return "exception: " + msg;
    }
    if (!(lp.m_uState & CLP::STATE_OPTIMAL)) return "no optimum, state " + std::to_string(lp.m_uState);
    if (!(plain.m_uState & CLP::STATE_OPTIMAL)) return "no optimum without preprocessing";
    const kkt::Answer a = kkt::readAnswer(lp, p);
    if (std::fabs(a.obj - optimum) > 1e-6 * std::max(1.0, std::fabs(optimum)))
        return "objective " + std::to_string(a.obj);
    const kkt::Result own = kkt::check(p, a, a);
    if (!own.ok) return "with its own duals: " + own.why;
    const kkt::Result r = kkt::check(p, a, kkt::readAnswer(plain, p));
    return r.ok ? std::string() : r.why;
}

class LpCases : public testing::TestWithParam<LpCase> {};

TEST_P(LpCases, EveryWayReachesTheOptimum) {
    const LpCase& c = GetParam();
    testmps::Problem p;
    std::string err;
    ASSERT_TRUE(testmps::readFile(std::string(ZORVA_TEST_DATA) + "/lp-cases/" + c.file + ".mps", p, err)) << err;
    std::string failures;
    for (int prep = 0; prep < 2; ++prep)
        for (int method = 1; method <= 2; ++method) {
            const std::string f = solveOneWay(p, c.optimum, prep != 0, method);
            if (!f.empty())
                failures += std::string(prep ? "with" : "without") + " preprocessing, method " +
                            std::to_string(method) + ": " + f + "\n";
        }
    EXPECT_TRUE(failures.empty()) << failures;
}

INSTANTIATE_TEST_SUITE_P(Files, LpCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<LpCase>& info) { return std::string(info.param.file); });

} // namespace
