// The worked problems of a cut family's tests, searched with that family alone: the runner that the
// tests of the families share.
#ifndef ZORVA_TEST_WORKED_SEARCH_H
#define ZORVA_TEST_WORKED_SEARCH_H

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "cutFamilySweep.h"
#include "cutHarness.h"
#include "mipProblem.h"

namespace workedsearch {

// A worked problem and the name its failures carry.
using Named = std::pair<const char*, testmip::Problem>;

// Relative distance within which a search's optimum equals the enumerated one.
constexpr double OPTIMUM_TOL = 1e-9;

// Searches each problem with only the cut types of types switched on, on 1 thread and on 4 (these
// with the types' cuts put into the pool at once), preprocessing off: every cut is held against
// every feasible point, the search proves the optimum that enumeration finds, its record meets every
// row, bound and integrality, and the types make cuts that were held against the points.
inline void expectWorkedProblemsSearched(const std::vector<Named>& problems, const std::vector<int>& types) {
    for (const Named& named : problems) {
        SCOPED_TRACE(named.first);
        const testmip::Problem& p = named.second;
        const cutharness::CutEnumerator e(p);
        const cutharness::CutEnumerator::Optimum o = e.optimum();
        ASSERT_FALSE(o.infeasible);
        for (const int threads : {1, 4}) {
            SCOPED_TRACE(::testing::Message() << threads << " thread(s)");
            cutsweep::Run run;
            run.threads = threads;
            run.pool = threads > 1;
            run.observe = true;
            const cutsweep::Solved s = cutsweep::solveWithTypes(p, types, run);
            EXPECT_TRUE(s.failures.empty()) << s.failures.size() << " invalid cuts, first: "
                                            << (s.failures.empty() ? "" : s.failures[0]);
            ASSERT_TRUE(s.solution);
            EXPECT_TRUE(s.optimal);
            EXPECT_NEAR(s.value, o.value, OPTIMUM_TOL * std::fmax(1.0, std::fabs(o.value)));
            EXPECT_EQ(cutsweep::mismatch(p, o, s), "");
            EXPECT_GT(s.cuts, 0);
            EXPECT_GT(s.checked, 0);
        }
    }
}

} // namespace workedsearch

#endif
