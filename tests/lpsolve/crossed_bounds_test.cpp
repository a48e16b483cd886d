// A column whose lower bound exceeds its upper bound has no value, so the problem is infeasible on
// every path: a CLP and a CMIP, with preprocessing and without, on 1 and 4 threads, whether the
// bounds were given crossed, crossed by the rounding of an integer column's bounds, or crossed by a
// change made after closing. No certificate is given that would not prove it: the infeasible line
// is a single column, which the row and column multipliers of a certificate cannot name.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cmip.h"
#include "lp.h"
#include "smallLp.h"

namespace {

constexpr double INF = CLP::INF;

// min x + y  s.t.  x + y >= 1,  y in [0, 3], with the given type and bounds of x.
void build(CLP& lp, unsigned int xType, double xLo, double xUp) {
    lp.beSilent(true);
    lp.setObjSense(false);
    lp.openMatrix(1, 2, 2);
    lp.addVar(0, xType, 1.0, xLo, xUp);
    lp.addVar(1, 0u, 1.0, 0.0, 3.0);
    lp.addCtr(0, 0u, 1.0, INF);
    lp.addEntry(1.0, 0, 0);
    lp.addEntry(1.0, 0, 1);
}

struct Case {
    const char* name;
    unsigned int xType;
    double xLo, xUp;
    std::function<void(CLP&)> afterClose; // null: none
};

const Case kCases[] = {
    {"upper bound -1 below the lower bound 0", 0u, 0.0, -1.0, nullptr},
    {"upper bound just below the lower bound", 0u, 2.5, 2.5 - 1e-3, nullptr},
    {"integer column on [0.3, 0.7]", CLP::VAR_INTEGER, 0.3, 0.7, nullptr},
    {"bounds crossed after closing", 0u, 0.0, 4.0, [](CLP& lp) { lp.setVarBounds(0, 3.0, 1.0); }},
    {"upper bound below the lower after closing", CLP::VAR_INTEGER, 0.0, 4.0,
     [](CLP& lp) { lp.setVarUpBound(0, -2.0); }},
};

TEST(CrossedBounds, AnLpWithACrossedColumnIsInfeasible) {
    for (const Case& c : kCases) {
        for (const bool prep : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (prep ? ", preprocessing on" : ", preprocessing off"));
            CLP lp;
            if (!prep) lp.preprocOff();
            build(lp, c.xType, c.xLo, c.xUp);
            lp.closeMatrix();
            if (c.afterClose) c.afterClose(lp);
            lp.optimize();
            EXPECT_TRUE(lp.isLpInfeasible());
            EXPECT_FALSE(lp.isSolution());
            smalllp::expectNoInfeasibilityCertificate(lp);
        }
    }
}

TEST(CrossedBounds, AMipWithACrossedColumnIsInfeasible) {
    for (const Case& c : kCases) {
        for (const bool prep : {false, true}) {
            // A closed MIP takes changes in the indices of the prepared problem, which preprocessing
            // may have renumbered: the changes after closing are made without it.
            if (prep && c.afterClose) continue;
            for (const int threads : {1, 4}) {
                SCOPED_TRACE(std::string(c.name) + (prep ? ", preprocessing on, " : ", preprocessing off, ") +
                             std::to_string(threads) + " threads");
                CMIP mip;
                if (!prep) mip.preprocOff();
                build(mip, c.xType, c.xLo, c.xUp);
                mip.setThreadNum(threads);
                mip.closeMatrix();
                if (c.afterClose) c.afterClose(mip);
                mip.optimize(60, 0.0, nullptr);
                EXPECT_TRUE(mip.isInfeasible());
                EXPECT_FALSE(mip.isSolution());
                smalllp::expectNoInfeasibilityCertificate(mip);
            }
        }
    }
}

} // namespace
