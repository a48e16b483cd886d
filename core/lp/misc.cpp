// MISC utilities.
#include "misc.h"

#include <chrono>
#include <cmath>

namespace MISC {

// Reads the system clock, which can be adjusted while running, so a difference of two readings may
// be negative.
long long getTimeInMlSec() {
    using namespace std::chrono;
    return static_cast<long long>(
        duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

long long getTimeInSec() {
    using namespace std::chrono;
    return static_cast<long long>(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

// Digits come out lowest first, so tmp collects them and the copy reverses them; a 32-bit v needs
// up to 11 bytes in buf.
char* uint2str(unsigned int v, char* buf) {
    char tmp[16];
    int len = 0;
    // Testing after the first digit makes 0 print as "0".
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
    // The '.' overwrites the terminating zero at p; 12045 ms gives s = 12, r = 45 and "12.045".
    char* p = uint2str(s, buf);
    *p++ = '.';
    *p++ = static_cast<char>('0' + r / 100);
    *p++ = static_cast<char>('0' + (r / 10) % 10);
    *p++ = static_cast<char>('0' + r % 10);
    *p = '\0';
    return p;
}

} // namespace MISC
