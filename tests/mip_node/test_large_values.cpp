// Bounds that the search derives from rows over columns with values near 1e9: the slack of a row at
// the bounds of its columns is a sum of terms near 1e9, computed with an error of some units of
// rounding (1e-7 each), and a bound rounded down from that slack divided by a coefficient below 1
// must still admit every integer that the row admits.
//
// Each row a0 x0 + a1 x1 <= b has an integer x0 whose lower bound L lies between 1e8 and 2e9 and
// an integer x1 on [0, U], decimal coefficients (which doubles hold inexactly) and a side b taken
// at a0 L + a1 k for an integer k: the row admits x1 up to the floor of (b - a0 L) / a1, which is k
// or close to it, computed in long double as the oracle. A cut row tightens x1 through
// preprocSingleCtr; a problem row through propagateVarBound, once the lower bound of x0 rises to L.
// The reduced-cost fixing against a record in the billions is held to the same standard.
// ZORVA_LARGE_VALUE_ROWS sets the number of rows (and records) of each sweep.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>

#include "envCount.h"
#include "mipBuild.h"

namespace {

using testmip::Col;
using testmip::Problem;
using testmip::Row;

constexpr int DEFAULT_ROWS = 3000;
// The oracle's slack is exact to far below this; an integer within it of the slack counts as
// admitted.
constexpr long double ORACLE_TOL = 1e-9L;
// x0 may rise this far above L; its lower bound starts this far below L for the propagation.
constexpr double X0_RANGE = 100.0;
constexpr double X0_START_BELOW = 5.0;
// The record lies below the point with x1 = k by this many times the least gain the search counts
// (m_dObjDelta): the point beats it, by less than the rounding of values in the billions divided by c1.
constexpr long double RECORD_GAP_DELTAS = 1.5L;

struct LargeRow {
    double L, a0, a1, b;
    int U;
    // The largest x1 the row admits at x0 = L (by the oracle).
    double admitted() const {
        const long double s = (static_cast<long double>(b) - static_cast<long double>(a0) * L) / a1;
        return static_cast<double>(std::floor(s + ORACLE_TOL));
    }
    std::string text() const {
        std::ostringstream out;
        out.precision(17);
        out << a0 << " x0 + " << a1 << " x1 <= " << b << ", x0 >= " << L << ", x1 in [0, " << U << "]";
        return out.str();
    }
};

LargeRow drawRow(std::mt19937& rng) {
    std::uniform_int_distribution<int> big(100000000, 2000000000), tenths(1, 40), hundredths(1, 40), ups(5, 50);
    LargeRow r;
    r.L = big(rng);
    r.a0 = tenths(rng) / 10.0 + 0.01 * hundredths(rng);
    // Above VAR_BOUND_COEFF (0.1) of the propagation, and below 1 so that the division magnifies
    // the error of the slack.
    r.a1 = 0.11 + tenths(rng) * 0.017;
    r.U = ups(rng);
    std::uniform_int_distribution<int> ks(0, r.U - 2);
    const long double side = static_cast<long double>(r.a0) * r.L + static_cast<long double>(r.a1) * ks(rng);
    r.b = static_cast<double>(side);
    return r;
}

// x0 at its lower bound and x1 at 0 in the LP (both costs pull down), so that no held column keeps
// a bound the tightening would move.
Problem problemOf(const LargeRow& r, double x0Lower, bool withRow) {
    Problem p;
    p.maximize = true;
    p.cols = {Col{CLP::VAR_INTEGER, -1.0, x0Lower, r.L + X0_RANGE}, Col{CLP::VAR_INTEGER, -1.0, 0.0, double(r.U)}};
    if (withRow) p.rows = {Row{-CLP::INF, r.b, {0, 1}, {r.a0, r.a1}}};
    else p.rows = {Row{-CLP::INF, CLP::INF, {0, 1}, {1.0, 1.0}}};
    return p;
}

TEST(LargeValueBounds, ACutRowOverAColumnNearOneBillionKeepsEveryIntegerItAdmits) {
    const int rows = testenv::count("ZORVA_LARGE_VALUE_ROWS", DEFAULT_ROWS);
    std::mt19937 rng(20261218u);
    int tightened = 0;
    for (int t = 0; t < rows; ++t) {
        const LargeRow r = drawRow(rng);
        CMIP mip;
        testmip::buildClosed(problemOf(r, r.L, false), mip);
        ASSERT_EQ(mip.solveLP(false), CLP::STATUS_OPTIMAL);
        int cols[2] = {0, 1};
        double vals[2] = {r.a0, r.a1};
        const int i = mip.addCut(-2, 0u, -CLP::INF, r.b, 2, vals, cols, true, 0, 0);
        mip.preprocSingleCtr(i);
        const double want = std::min(r.admitted(), double(r.U));
        ASSERT_GE(mip.upBoundOf(1), want) << r.text();
        ASSERT_LE(mip.upBoundOf(1), want + 1.0) << r.text();
        if (mip.upBoundOf(1) < r.U) ++tightened;
    }
    // The rows are drawn to tighten: most of them must.
    EXPECT_GT(tightened, rows / 2);
}

TEST(LargeValueBounds, ARaisedBoundNearOneBillionPropagatesWithoutCuttingOffAnInteger) {
    const int rows = testenv::count("ZORVA_LARGE_VALUE_ROWS", DEFAULT_ROWS);
    std::mt19937 rng(20261219u);
    int tightened = 0;
    for (int t = 0; t < rows; ++t) {
        const LargeRow r = drawRow(rng);
        CMIP mip;
        testmip::buildClosed(problemOf(r, r.L - X0_START_BELOW, true), mip);
        mip.setVarLoBound(0, r.L);
        double objChange = 0.0;
        mip.propagateVarBound(0, mip.m_pdVarBd, objChange);
        const double want = std::min(r.admitted(), double(r.U));
        ASSERT_GE(mip.upBoundOf(1), want) << r.text();
        ASSERT_LE(mip.upBoundOf(1), want + 1.0) << r.text();
        if (mip.upBoundOf(1) < r.U) ++tightened;
    }
    EXPECT_GT(tightened, rows / 2);
}

// Reduced-cost fixing against a record in the billions: x0 on [L, L + 100] with a cost c0 sits at its
// upper bound, x1 on [0, U] with the cost -c1 at 0, and the record r lies just below the value of
// the point with x1 = k. The LP value c0 (L + 100) is a double of up to 8e9, and the room above the
// record divided by c1 must still admit every x1 whose point beats the record by the least gain the
// search counts.
TEST(LargeValueBounds, AReducedCostAgainstARecordInTheBillionsKeepsEveryBetterInteger) {
    const int rows = testenv::count("ZORVA_LARGE_VALUE_ROWS", DEFAULT_ROWS);
    std::mt19937 rng(20261220u);
    std::uniform_int_distribution<int> big(1000000000, 2000000000), tenths(1, 40), ups(5, 50);
    int tightened = 0;
    for (int t = 0; t < rows; ++t) {
        const double L = big(rng);
        const double c0 = tenths(rng) / 10.0 + 0.013;
        const double c1 = 0.11 + tenths(rng) * 0.017;
        const int U = ups(rng);
        std::uniform_int_distribution<int> ks(1, U - 2);
        const int k = ks(rng);
        Problem p;
        p.maximize = true;
        p.cols = {Col{CLP::VAR_INTEGER, c0, L, L + X0_RANGE}, Col{CLP::VAR_INTEGER, -c1, 0.0, double(U)}};
        p.rows = {Row{-CLP::INF, CLP::INF, {0, 1}, {1.0, 1.0}}};
        CMIP mip;
        testmip::buildClosed(p, mip);
        ASSERT_EQ(mip.solveLP(false), CLP::STATUS_OPTIMAL);
        // The least gain in the problem's units (the objective may be scaled by a power of 2).
        ASSERT_EQ(mip.m_dObjMult, 1.0);
        const long double delta = std::ldexp(mip.m_dObjDelta, -mip.m_iObjScaleExp);
        const long double top = static_cast<long double>(c0) * (L + X0_RANGE);
        const double r = static_cast<double>(top - static_cast<long double>(c1) * k - RECORD_GAP_DELTAS * delta);
        // The record value the search holds, in internal units (a bound given through
        // changeObjBound would stand a little above r: that margin is not what is tested here).
        mip.m_dRecordVal = mip.getScaledObjVal(r);
        const double record = mip.getNotScaledObjVal(mip.m_dRecordVal);
        mip.m_iCurNode = 0;
        mip.propagateByDualVars();
        // x1 beats the record while c0 (L + 100) - c1 x1 > record + delta (exactly, over the doubles).
        const long double room = (top - static_cast<long double>(record) - delta) / c1;
        const double want = std::min(static_cast<double>(std::ceil(room) - 1.0L), double(U));
        ASSERT_GE(mip.upBoundOf(1), want) << "L " << L << " c0 " << c0 << " c1 " << c1 << " r " << r;
        ASSERT_LE(mip.upBoundOf(1), want + 1.0);
        if (mip.upBoundOf(1) < U) ++tightened;
    }
    EXPECT_GT(tightened, rows / 2);
}

} // namespace
