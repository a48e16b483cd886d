// Thread count and message switches of CMIP: the number of processors the process may run on,
// setThreadNum and switchMipInfoMsg.
#include <sched.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <algorithm>

#include "cmip.h"
#include "tree.h"

// sysconf answers -1 when it cannot tell and may answer 0 on odd systems; a search still needs the
// calling thread, so such answers count as one processor.
int CMIP::coreCountFrom(long answer) {
    if (answer < 1) return 1;
    if (answer > INT_MAX) return INT_MAX;
    return static_cast<int>(answer);
}

namespace {

// The control group's processor quota of the process (cgroup v2).
constexpr const char* CPU_QUOTA_FILE = "/sys/fs/cgroup/cpu.max";
constexpr int CPU_QUOTA_TEXT_LEN = 64;

} // namespace

// "max PERIOD" sets no limit; "QUOTA PERIOD" lets the group use QUOTA / PERIOD processors' time,
// which more threads than its ceiling cannot use.
int CMIP::cpuQuotaFrom(const char* text) {
    if (text == nullptr) return 0;
    char* end = nullptr;
    const double quota = std::strtod(text, &end);
    if (end == text) return 0; // "max" or nothing readable
    const char* rest = end;
    const double period = std::strtod(rest, &end);
    if (end == rest || !(quota > 0.0) || !(period > 0.0) || !std::isfinite(quota / period)) return 0;
    const double count = std::ceil(quota / period);
    return count >= INT_MAX ? INT_MAX : std::max(1, static_cast<int>(count));
}

// The processors online, as many as the process's affinity mask allows (taskset, a container's
// cpuset), and no more than its control group's quota lets it keep busy.
int CMIP::getNumberOfCores() {
    int n = coreCountFrom(sysconf(_SC_NPROCESSORS_ONLN));
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
        const int allowed = CPU_COUNT(&mask);
        if (allowed > 0 && allowed < n) n = allowed;
    }
    if (FILE* f = std::fopen(CPU_QUOTA_FILE, "r")) {
        char text[CPU_QUOTA_TEXT_LEN] = {0};
        const bool read = std::fgets(text, sizeof text, f) != nullptr;
        std::fclose(f);
        const int quota = read ? cpuQuotaFrom(text) : 0;
        if (quota > 0 && quota < n) n = quota;
    }
    return n;
}

// n in 1..cores-1 is taken as asked, anything else means every processor; the build's thread cap
// bounds the result, and at least the calling thread always searches.
void CMIP::setThreadNum(int n) {
    int t = (n > 0 && n < m_iNumberOfCores) ? n : m_iNumberOfCores;
    if (t > THREAD_CAP) t = THREAD_CAP;
    if (t < 1) t = 1;
    m_iThreadNum = t;
}

void CMIP::switchMipInfoMsg(bool root, bool tree) {
    if (root) m_uMsgMask &= ~MSG_NO_MIP_ROOT;
    else m_uMsgMask |= MSG_NO_MIP_ROOT;
    if (tree) m_uMsgMask &= ~MSG_NO_MIP_TREE;
    else m_uMsgMask |= MSG_NO_MIP_TREE;
    // A silent object prints no progress line, whichever lines are switched on.
    if (m_pTree != nullptr) m_pTree->setPrintInfo(tree && !(m_uMsgMask & MSG_SILENT));
}
