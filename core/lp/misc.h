// Time, number and time formatting, printed values without a negative zero, the hash of one matrix
// entry and the binary exponent of a double.
#ifndef ZORVA_MISC_H
#define ZORVA_MISC_H

#include <cmath>
#include <cstdint>
#include <cstring>

namespace MISC {
long long getTimeInMlSec();
long long getTimeInSec();
// Writes v in decimal; returns a pointer to the terminating zero.
char* uint2str(unsigned int v, char* buf);
// Writes ms as seconds, '.', three digits of milliseconds; returns a pointer to the terminating zero.
char* time2str(long long ms, char* buf);
// floor(w) as a 64-bit unsigned value, defined for every double: NaN and values below 0 give 0,
// values at or beyond 2^64 (and +infinity) give 2^64 - 1. Equal inputs give equal results, so
// equal entries still hash equally.
inline std::uint64_t quantiseForHash(double w) {
    if (!(w >= 0.0)) return 0; // NaN or negative
    const double f = std::floor(w);
    if (f >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<std::uint64_t>(f);
}
// Inward rounding of the bounds of an integer column: lo = ceil(lo - tol), up = floor(up + tol).
// Magnitudes of 2^52 or more are integral already and left as they are; + 0.0 turns -0 into 0.
constexpr double ROUND_LIMIT = 4503599627370496.0; // 2^52
inline double roundLoInt(double lo, double tol) {
    return std::fabs(lo) >= ROUND_LIMIT ? lo : std::ceil(lo - tol) + 0.0;
}
inline double roundUpInt(double up, double tol) {
    return std::fabs(up) >= ROUND_LIMIT ? up : std::floor(up + tol) + 0.0;
}
// Whether v lies within tol of its nearest integer (halves round up).
inline bool integralWithin(double v, double tol) { return std::fabs(v - std::floor(v + 0.5)) < tol; }
// Hash of one (index, coefficient) pair; defined for every double (clamped, NaN hashes as 0).
// Inline: the hashes of whole lines call it once per entry.
inline std::uint64_t hashEntry(unsigned int index, double v) {
    const std::uint64_t i = index;
    if (v > 1e-13) {
        const std::uint64_t t = quantiseForHash(v * 4096.0 + 1e-13);
        return t * 2860486313ULL + i * 387686788271785ULL;
    }
    const std::uint64_t t = quantiseForHash(-v * 4096.0 + 1e-13);
    return t * 4093082899ULL + i * 387688020868371ULL;
}
// Normalised exponent x of v = f 2^x, 1/2 <= |f| < 1, as frexp gives it: read from the exponent
// field for normal numbers (far cheaper than frexp); zeros, subnormals, infinities and NaNs go
// through frexp.
inline int binaryExponent(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const int field = static_cast<int>((bits >> 52) & 0x7ff);
    if (field != 0 && field != 0x7ff) return field - 1022;
    int x = 0;
    std::frexp(v, &x);
    return x;
}
// v as a printer should show it: -0, and with decimals >= 0 every value that the fixed notation
// with that many decimals rounds to zero, becomes +0, so that no printed number reads "-0" or
// "-0.0000". decimals < 0 (a printer in the default or scientific notation) changes -0 only.
inline double shownValue(double v, int decimals = -1) {
    if (decimals >= 0 && std::fabs(v) < 0.5 * std::pow(10.0, -decimals)) return 0.0;
    return v + 0.0;
}
} // namespace MISC

#endif
