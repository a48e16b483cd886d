// Sizes of the random sweeps, taken from environment variables: the suite runs them at a modest
// default, and a longer run by hand sets the variable.
#ifndef ZORVA_TEST_ENV_H
#define ZORVA_TEST_ENV_H

#include <cstdlib>

namespace testenv {

// The integer value of the environment variable name, or fallback when it is unset or empty.
inline int envCount(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::atoi(v) : fallback;
}

} // namespace testenv

#endif
