// time, number and time formatting, and the hash of one matrix entry.
#ifndef ZORVA_MISC_H
#define ZORVA_MISC_H

#include <cstdint>

namespace MISC {
long long getTimeInMlSec();
long long getTimeInSec();
// Writes v in decimal; returns a pointer to the terminating zero.
char* uint2str(unsigned int v, char* buf);
// Writes ms as seconds, '.', three digits of milliseconds; returns a pointer to the terminating zero.
char* time2str(long long ms, char* buf);
// Hash of one (index, coefficient) pair; defined for every double (clamped, NaN hashes as 0).
std::uint64_t hashEntry(unsigned int index, double v);
} // namespace MISC

#endif
