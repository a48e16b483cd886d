// Runs a program as a child process for the tests and benchmarks that drive the command-line
// programs: standard output and standard error go to files, the exit status, the wall time and
// the peak resident memory are kept, and a child that runs past its time limit is killed.
// The peak memory is the high-water mark of the child's resident set in KiB. The maximum resident
// set that wait4 reports also counts the copy of this process that fork made before the exec, so
// it is taken as it is only when it exceeds this process's own high-water mark at the start (then
// it can only be the program's). Otherwise the largest VmHWM of /proc/<pid>/status read at the
// polls after the exec is taken (growth within the last poll interval is missed), and wait4's
// figure when no poll saw the program run. Grandchildren are not counted; the figure is 0 until
// the child has been reaped.
#ifndef ZORVA_TEST_CHILD_PROCESS_H
#define ZORVA_TEST_CHILD_PROCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace testproc {

class Child {
public:
    Child() = default;
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Starts argv[0] with the arguments in directory dir (empty: the current one), its output
    // streams written to outFile and errFile. Returns false when the child cannot be made.
    bool start(const std::vector<std::string>& argv, const std::string& dir, const std::string& outFile,
               const std::string& errFile);
    // Whether the child has ended (reaps it); a child running longer than limitSec seconds is
    // killed first (limitSec <= 0: no limit).
    bool poll(double limitSec);
    // Waits for the end (killing the child after limitSec seconds, when limitSec > 0).
    void wait(double limitSec);

    bool running() const { return m_pid > 0; }
    int exitCode() const { return m_iExitCode; } // -1 when the child did not exit normally
    int signal() const { return m_iSignal; }     // the signal that ended it, or 0
    bool killed() const { return m_bKilled; }    // ended by the time limit
    double seconds() const { return m_dSeconds; }
    long maxRssKb() const { return m_lMaxRssKb; } // peak resident set in KiB, 0 before the end

private:
    pid_t m_pid = -1;
    double m_dStart = 0.0;
    double m_dSeconds = 0.0;
    long m_lMaxRssKb = 0;
    long m_lSeenHwmKb = 0;   // the largest VmHWM read so far, 0 before the first read
    long m_lParentHwmKb = 0; // this process's VmHWM when the child was started
    int m_iExitCode = -1;
    int m_iSignal = 0;
    bool m_bKilled = false;
};

struct Result {
    int exitCode = -1;
    int signal = 0;
    bool killed = false;
    double seconds = 0.0;
    long maxRssKb = 0;
    std::string out;
    std::string err;
};

// Runs a program to its end in dir and returns its exit status and both output streams.
Result run(const std::vector<std::string>& argv, const std::string& dir = "", double limitSec = 0.0);

// Wall-clock seconds.
double now();
// A whole file as text (empty when it cannot be read).
std::string readText(const std::string& path);
// A fresh temporary directory (removed by removeTree).
std::string makeTempDir(const std::string& tag);
void removeTree(const std::string& dir);

} // namespace testproc

#endif
