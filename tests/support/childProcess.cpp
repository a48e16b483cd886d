// Child processes of the tests and benchmarks (see childProcess.h).
#include "childProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace testproc {

namespace {
constexpr int EXEC_FAILED = 127;           // exit code of a child whose program could not start
constexpr int POLL_INTERVAL_MS = 5;        // pause between two looks at a running child
constexpr mode_t OUTPUT_MODE = 0644;

// The high-water mark of the resident set of a process in KiB (VmHWM of /proc/<who>/status), or 0
// when it cannot be read (the process has ended, or /proc is missing).
long residentHighWaterKb(const std::string& who) {
    std::ifstream status("/proc/" + who + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0) return std::atol(line.c_str() + 6);
    return 0;
}
} // namespace

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

Child::~Child() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
}

bool Child::start(const std::vector<std::string>& argv, const std::string& dir, const std::string& outFile,
                  const std::string& errFile) {
    if (argv.empty() || m_pid > 0) return false;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    m_dStart = now();
    m_iExitCode = -1;
    m_iSignal = 0;
    m_bKilled = false;
    m_lMaxRssKb = 0;
    m_lSeenHwmKb = 0;
    m_lParentHwmKb = residentHighWaterKb("self");
    // A pipe closed by the exec tells when the child runs its program: from then on its VmHWM is
    // the program's own, no longer that of the copy of this process.
    int execPipe[2];
    if (pipe2(execPipe, O_CLOEXEC) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) {
        close(execPipe[0]);
        close(execPipe[1]);
        return false;
    }
    if (pid == 0) {
        close(execPipe[0]);
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(EXEC_FAILED);
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, OUTPUT_MODE);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, OUTPUT_MODE);
        const int in = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0) _exit(EXEC_FAILED);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execv(args[0], args.data());
        _exit(EXEC_FAILED);
    }
    close(execPipe[1]);
    char byte;
    while (read(execPipe[0], &byte, 1) < 0 && errno == EINTR) {
    }
    close(execPipe[0]);
    m_pid = pid;
    return true;
}

bool Child::poll(double limitSec) {
    if (m_pid <= 0) return true;
    int status = 0;
    struct rusage usage = {};
    // Read before the look at the end, so that a child still running at this poll is measured.
    m_lSeenHwmKb = std::max(m_lSeenHwmKb, residentHighWaterKb(std::to_string(m_pid)));
    pid_t r = wait4(m_pid, &status, WNOHANG, &usage);
    if (r == 0) {
        if (limitSec <= 0.0 || now() - m_dStart < limitSec) return false;
        kill(m_pid, SIGKILL);
        m_bKilled = true;
        r = wait4(m_pid, &status, 0, &usage);
    }
    m_dSeconds = now() - m_dStart;
    m_pid = -1;
    // On Linux ru_maxrss is in KiB.
    if (r > 0) {
        const long waited = usage.ru_maxrss;
        m_lMaxRssKb = waited > m_lParentHwmKb || m_lSeenHwmKb == 0 ? waited : m_lSeenHwmKb;
    }
    if (r > 0 && WIFEXITED(status)) m_iExitCode = WEXITSTATUS(status);
    if (r > 0 && WIFSIGNALED(status)) m_iSignal = WTERMSIG(status);
    return true;
}

void Child::wait(double limitSec) {
    while (!poll(limitSec)) std::this_thread::sleep_for(std::chrono::milliseconds(POLL_INTERVAL_MS));
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string makeTempDir(const std::string& tag) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("zorva_" + tag + "_XXXXXX")).string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) return std::string();
    return std::string(buf.data());
}

void removeTree(const std::string& dir) {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
}

Result run(const std::vector<std::string>& argv, const std::string& dir, double limitSec) {
    Result res;
    const std::string tmp = makeTempDir("run");
    Child c;
    if (!tmp.empty() && c.start(argv, dir, tmp + "/out", tmp + "/err")) {
        c.wait(limitSec);
        res.exitCode = c.exitCode();
        res.signal = c.signal();
        res.killed = c.killed();
        res.seconds = c.seconds();
        res.maxRssKb = c.maxRssKb();
        res.out = readText(tmp + "/out");
        res.err = readText(tmp + "/err");
    }
    removeTree(tmp);
    return res;
}

} // namespace testproc
