// Sizes of the long random sweeps: a test reads its count (and first seed) from an environment
// variable, so that the default stays small enough for CI and a run by hand can go to millions.
#ifndef ZORVA_TEST_ENV_COUNT_H
#define ZORVA_TEST_ENV_COUNT_H

#include <cstdlib>

namespace testenv {

// The value of the environment variable name as an integer, fallback when it is unset or empty.
inline int envCount(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::atoi(v) : fallback;
}

} // namespace testenv

#endif
