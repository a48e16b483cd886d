// MISC utilities.
#include "misc.h"

#include <chrono>
#include <cmath>

namespace MISC {

long long getTimeInMlSec() {
    using namespace std::chrono;
    return static_cast<long long>(
        duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

long long getTimeInSec() {
    using namespace std::chrono;
    return static_cast<long long>(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

char* uint2str(unsigned int v, char* buf) {
    char tmp[16];
    int len = 0;
    do {
        tmp[len++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    char* p = buf;
    while (len > 0) *p++ = tmp[--len];
    *p = '\0';
    return p;
}

char* time2str(long long ms, char* buf) {
    if (ms < 0) ms = 0; // an elapsed time is never negative; guard a clock step back
    unsigned int s = static_cast<unsigned int>(ms / 1000);
    unsigned int r = static_cast<unsigned int>(ms % 1000);
    char* p = uint2str(s, buf);
    *p++ = '.';
    *p++ = static_cast<char>('0' + r / 100);
    *p++ = static_cast<char>('0' + (r / 10) % 10);
    *p++ = static_cast<char>('0' + r % 10);
    *p = '\0';
    return p;
}

namespace {
// floor(w) as a 64-bit unsigned value, defined for every double: NaN and values
// below 0 give 0, values at or beyond 2^64 (and +infinity) give 2^64 - 1. Equal inputs give equal
// results, so equal entries still hash equally.
std::uint64_t quantise(double w) {
    if (!(w >= 0.0)) return 0; // NaN or negative
    const double f = std::floor(w);
    if (f >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<std::uint64_t>(f);
}
} // namespace

std::uint64_t hashEntry(unsigned int index, double v) {
    const std::uint64_t i = index;
    if (v > 1e-13) {
        const std::uint64_t t = quantise(v * 4096.0 + 1e-13);
        return t * 2860486313ULL + i * 387686788271785ULL;
    }
    const std::uint64_t t = quantise(-v * 4096.0 + 1e-13);
    return t * 4093082899ULL + i * 387688020868371ULL;
}

} // namespace MISC
