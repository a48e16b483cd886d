// Exact shortcuts for two library calls that the cut separators make for every coefficient (the
// remainder on division by 2 of the parity tests and the scaling by a power of two), and the test
// that tells a sum of terms free of rounding.
#ifndef ZORVA_CUT_ARITHMETIC_H
#define ZORVA_CUT_ARITHMETIC_H

#include <cmath>
#include <cstdint>
#include <cstring>

namespace zorva {

// Returns std::fmod(std::fabs(a), 2.0) without the library call, which the separators would
// otherwise make for every coefficient they test for parity. Halving and doubling are exact,
// floor is exact, and b - 2 floor(b / 2) is exact because the two operands lie within a factor
// of two of each other (or the second is 0); the result is therefore the very number fmod
// returns, for every finite a. An infinite or NaN a gives NaN, as fmod does.
inline double remainderOfTwo(double a) {
    const double b = std::fabs(a);
    return b - 2.0 * std::floor(0.5 * b);
}

// Returns 2^e for -1022 <= e <= 1023 (the exponents of row scales lie far inside), built from its
// bits. x * powerOfTwo(e) is the same number as std::ldexp(x, e): both are the exact product
// rounded once; the separators use it to unscale row coefficients without a library call each.
inline double powerOfTwo(int e) {
    const std::uint64_t bits = static_cast<std::uint64_t>(e + 1023) << 52;
    double p;
    std::memcpy(&p, &bits, sizeof p);
    return p;
}

// Terms that are multiples of 2^-EXACT_FRACTION_BITS and whose magnitudes sum to less than
// 2^EXACT_SUM_BITS add without rounding in any order: every partial sum is such a multiple below
// 2^EXACT_SUM_BITS, which needs EXACT_FRACTION_BITS + EXACT_SUM_BITS = 53 bits, the precision of a
// double. Cuts of integral, half-integral or other short binary fractions over bounds of ordinary
// size are of this kind, and need no rounding allowance.
constexpr int EXACT_FRACTION_BITS = 10;
constexpr int EXACT_SUM_BITS = 43;

// Whether v is a multiple of 2^-EXACT_FRACTION_BITS (and finite).
inline bool isShortDyadic(double v) {
    const double s = std::ldexp(v, EXACT_FRACTION_BITS);
    return std::floor(s) == s && std::fabs(s) < std::ldexp(1.0, EXACT_FRACTION_BITS + EXACT_SUM_BITS);
}

// Whether terms of short dyadic values (isShortDyadic) whose magnitudes sum to magnitude add
// without rounding.
inline bool isExactSum(double magnitude) { return magnitude < std::ldexp(1.0, EXACT_SUM_BITS); }

} // namespace zorva

#endif
