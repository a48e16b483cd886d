// Helpers shared by the driver tests: a solve of a random MIP through the whole library, the record
// mapped back to column order, a problem read from an MPS file built into a CMIP, the number of
// threads of this process, and a guard that ends a test whose search never returns.
#ifndef ZORVA_TEST_DRIVER_SUPPORT_H
#define ZORVA_TEST_DRIVER_SUPPORT_H

#include <dirent.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "cmip.h"
#include "mipCheck.h"
#include "mipProblem.h"
#include "mipThreads.h"
#include "mpsData.h"
#include "mpsMipBuild.h"

namespace testdriver {

// A time limit far beyond any test (seconds).
constexpr long long NO_TIME_LIMIT = 1000000;

// Threads of this process (entries of /proc/self/task), -1 when that cannot be read.
inline int threadCount() {
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return -1;
    int n = 0;
    while (dirent* e = readdir(dir))
        if (e->d_name[0] != '.') ++n;
    closedir(dir);
    return n;
}

using testmip::forceThreads;

using testmip::recordByColumn;

// The problem as read, with its integer columns, built into mip (handles are column indices) and
// closed.
inline void buildMip(const testmps::Problem& p, CMIP& mip) {
    testmps::buildMip(p, mip, false);
    mip.closeMatrix();
}

// Ends the test process with a message when the guarded scope has not finished within its seconds:
// a search that never returns fails its test instead of holding up the whole run. ctest runs each
// test in a process of its own.
class HangGuard {
public:
    explicit HangGuard(unsigned int seconds) {
        std::signal(SIGALRM, onAlarm);
        alarm(seconds);
    }
    ~HangGuard() { alarm(0); }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    static void onAlarm(int) {
        static const char text[] = "HangGuard: the guarded search did not return\n";
        const ssize_t written = write(STDERR_FILENO, text, sizeof(text) - 1);
        (void)written;
        _exit(EXIT_CODE);
    }
    static constexpr int EXIT_CODE = 3;
};

} // namespace testdriver

#endif
