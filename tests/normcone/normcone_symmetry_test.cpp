// Symmetry detection on MIPs with norm cones. The cones are kept beside the rows, so the matrix
// alone may look symmetric where the cones are not: two integer columns with the same rows, cost
// and bounds but in cones of different radius. No generator may move a column of a cone; a search
// that took such a generator (order rows, orbital fixing) would cut off the optimum.
//
// Each problem is solved with the symmetry steps where MIP preprocessing and the root run them,
// with every reduction in preparation, and without them, against the optimum by enumeration.
#include <gtest/gtest.h>

#include "mipBuild.h"
#include "mipCheck.h"
#include "mipThreads.h"
#include "symmetryModels.h"

namespace {

using testmip::Problem;
using testmip::SymmetryMode;

constexpr double INF = CLP::INF;
constexpr unsigned int INT = CLP::VAR_INTEGER;
constexpr long long TIME_LIMIT = 60;
constexpr double VALUE_TOL = 1e-6;
constexpr double POINT_TOL = 1e-6;

// max x0 + x1 + sum (k + 1) y_k with x0, x1 in [0, 3], x0 + x1 <= 4, the cones |x0| <= t + 1
// and |x1| <= t + 3 (t integer, fixed at 0), a chain of rows (k + 1) y_k + 2 y_(k+1) <= 3 + k over
// y_0 .. y_5 in [0, 5] and x0 + x1 + y_0 + y_5 <= 9. The matrix, costs and bounds do not tell x0
// from x1; the cones do: x0 <= 1 and x1 <= 3. An order row x1 <= x0 would leave x0 + x1 <= 2.
// A second kind swaps the roles of the radii, so that the column the orbit would keep is the
// narrower one as well as the wider one.
Problem conesThatBreakAMatrixSymmetry(double r0, double r1) {
    Problem p;
    p.maximize = true;
    p.rowGen = true;
    p.cols = {{INT, 1, 0, 3}, {INT, 1, 0, 3}, {INT, 0, 0, 0}};
    p.rows.push_back({-INF, 4, {0, 1}, {1, 1}});
    const int y = 3;
    for (int k = 0; k < 6; ++k) p.cols.push_back({INT, 1.0 + k, 0, 5});
    for (int k = 0; k < 5; ++k) p.rows.push_back({-INF, 3.0 + k, {y + k, y + k + 1}, {1.0 + k, 2.0}});
    p.rows.push_back({-INF, 9, {0, 1, y, y + 5}, {1, 1, 1, 1}});
    p.cones.push_back({2, {0}, r0});
    p.cones.push_back({2, {1}, r1});
    return p;
}

TEST(NormConeSymmetry, NoGeneratorMovesAColumnOfACone) {
    const double radii[][2] = {{1, 3}, {3, 1}};
    for (const auto& r : radii) {
        const Problem p = conesThatBreakAMatrixSymmetry(r[0], r[1]);
        const double optimum = testmip::enumeratedOptimum(p);
        ASSERT_EQ(optimum, 32.0);
        for (SymmetryMode mode : {SymmetryMode::Root, SymmetryMode::Prep, SymmetryMode::Off}) {
            for (int threads : {1, 4}) {
                SCOPED_TRACE(::testing::Message() << "radii " << r[0] << ", " << r[1] << ", mode "
                                                  << static_cast<int>(mode) << ", " << threads << " threads");
                const testmip::SymmetricSolved s = testmip::solveSymmetric(p, mode, threads, TIME_LIMIT);
                EXPECT_TRUE(s.optimal);
                EXPECT_NEAR(s.value, optimum, VALUE_TOL);
                EXPECT_EQ(s.violation, "");
            }
        }
        // The symmetry search of MIP preprocessing itself.
        const testmip::SearchOutcome o = testmip::searchOnOneThread(p, true, POINT_TOL, TIME_LIMIT);
        EXPECT_TRUE(o.optimal);
        EXPECT_NEAR(o.value, optimum, VALUE_TOL);
        EXPECT_EQ(o.violation, "");
    }
}

} // namespace
