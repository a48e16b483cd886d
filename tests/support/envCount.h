// Sizes of the long random sweeps, taken from the environment so that a run by hand can be
// longer than the modest default of the test suite.
#ifndef ZORVA_TEST_ENV_COUNT_H
#define ZORVA_TEST_ENV_COUNT_H

#include <cstdlib>

namespace testenv {

// The integer value of the environment variable name, or fallback when it is unset or empty.
inline int count(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::atoi(v) : fallback;
}

} // namespace testenv

#endif
