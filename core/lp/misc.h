// Time, number and time formatting, the hash of one matrix entry and the binary exponent of a double.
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
// Hash of one (index, coefficient) pair; defined for every double (clamped, NaN hashes as 0).
std::uint64_t hashEntry(unsigned int index, double v);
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
} // namespace MISC

#endif
