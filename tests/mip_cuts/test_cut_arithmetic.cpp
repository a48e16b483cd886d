// The arithmetic shortcuts of the separators must give the very numbers of the library calls they
// stand for, since parity tests and unscaled coefficients decide which cuts are made.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "cutArithmetic.h"

namespace {

// Compares representations, so 0.0 and -0.0 differ although == calls them equal; two NaNs match
// whatever their sign or payload.
bool sameBits(double p, double q) {
    if (std::isnan(p) || std::isnan(q)) return std::isnan(p) && std::isnan(q);
    return std::memcmp(&p, &q, sizeof p) == 0;
}

TEST(CutArithmetic, RemainderOfTwoIsFmodOfTheMagnitude) {
    // The magnitude is taken first, so -0.0 must give +0.0 and -7.0 gives 1. 4503599627370497 is
    // 2^52 + 1, still exact and odd, while 9007199254740993 rounds to the even 2^53 and leaves 0.
    // Infinity gives NaN.
    const double cases[] = {0.0,     -0.0,      1.0,     -1.0,    2.0,         3.0,       -7.0,
                            0.5,     1.999999,  2.000001, 3.75,   -5.25,       1e-310,    DBL_MIN,
                            4503599627370497.0, 9007199254740993.0, 1e300, DBL_MAX, -DBL_MAX,
                            std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    for (double a : cases) EXPECT_TRUE(sameBits(zorva::remainderOfTwo(a), std::fmod(std::fabs(a), 2.0))) << a;
    std::mt19937_64 gen(17);
    std::uniform_real_distribution<double> mant(-1.0, 1.0);
    // Spans magnitudes below 2, which are their own remainder, up to those past 2^53, where every
    // double is even.
    std::uniform_int_distribution<int> ex(-60, 80);
    for (int t = 0; t < 20000; ++t) {
        const double a = std::ldexp(mant(gen), ex(gen));
        ASSERT_TRUE(sameBits(zorva::remainderOfTwo(a), std::fmod(std::fabs(a), 2.0))) << a;
    }
}

TEST(CutArithmetic, ScalingByPowerOfTwoIsLdexp) {
    std::mt19937_64 gen(5);
    std::uniform_real_distribution<double> mant(-4.0, 4.0);
    for (int e = -128; e <= 127; ++e) {
        EXPECT_EQ(zorva::powerOfTwo(e), std::ldexp(1.0, e));
        for (int t = 0; t < 50; ++t) {
            // Even t start near 2^-900, so e = -128 leads below 2^-1022 into the subnormals, where
            // the product must round exactly as ldexp does.
            const double x = std::ldexp(mant(gen), t % 2 == 0 ? -900 : 3);
            ASSERT_TRUE(sameBits(x * zorva::powerOfTwo(e), std::ldexp(x, e))) << x << " " << e;
        }
    }
}

} // namespace
