// The command-line solution file of CMPS and the column names it writes.
//
// Layout: with a solution, "=obj= " and the objective value in the user's sense, then one line
// per record column: its name from the MPS file, a blank and its value; numbers in the stream's
// default notation with 10 significant digits (a zero is written as 0, never -0). A problem
// proved infeasible gives "=infeas=". A problem whose LP relaxation is unbounded (the search then
// has no finite optimum to give) gives "=unbounded=", never "=infeas=". A search that ended
// complete without a solution better than the objective bound given in advance (-objBound) gives
// "=nobetter= " and that bound: no solution better than it exists, and none was found. Any other
// outcome (for example a time limit reached before a record was found) leaves the file empty. A
// file that cannot be written in full is an error.
//
// checkSolutionFile runs before the file is read, so that a run never solves for a file it cannot
// write and never overwrites its own input: the solution file and the input are compared as files
// (device and inode), whatever their names, and the solution file is opened for writing without
// truncation. A file the check had to create is removed again, so a failed run leaves nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <string>

#include "misc.h"
#include "mps.h"

namespace {

const char SOLUTION_SUFFIX[] = ".sol";
const char OBJ_TAG[] = "=obj= ";
const char INFEASIBLE_TEXT[] = "=infeas=\n";
const char UNBOUNDED_TEXT[] = "=unbounded=\n";
const char NO_BETTER_TAG[] = "=nobetter= ";
constexpr int VALUE_DIGITS = 10; // significant digits of every number in the file
constexpr int MSG_LEN = 256;
constexpr mode_t CREATE_MODE = 0666; // the mode of a new file before the umask, as ofstream makes it

} // namespace

std::string CMPS::solutionFileName(const char* fileName) const {
    return fileName != nullptr ? std::string(fileName) : std::string(m_cpProblemName) + SOLUTION_SUFFIX;
}

void CMPS::checkSolutionFile(const char* fileName, const char* inputFile) const {
    const std::string name = solutionFileName(fileName);
    struct stat sol, in;
    const bool exists = ::stat(name.c_str(), &sol) == 0;
    if (exists && inputFile != nullptr && ::stat(inputFile, &in) == 0 && sol.st_dev == in.st_dev &&
        sol.st_ino == in.st_ino) {
        char msg[MSG_LEN];
        std::snprintf(msg, sizeof(msg), "CMPS::printSolution: the solution file %.180s is the input file", name.c_str());
        throw new CException(msg);
    }
    // O_EXCL: a file that appeared meanwhile is never taken for one this check created.
    int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    bool created = false;
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, CREATE_MODE);
        created = fd >= 0;
    }
    if (fd < 0) throw new CFileException("CMPS::printSolution", name.c_str());
    ::close(fd);
    if (created) ::unlink(name.c_str());
}

char* CMPS::getVarName(int hd, char* buf) const {
    if (m_piColName == nullptr || hd < 0 || hd >= m_iFileColNum) return CMIP::getVarName(hd, buf);
    IntNameToString(m_piColName + static_cast<size_t>(hd) * NAME_KEY_WORDS, buf);
    return buf;
}

void CMPS::printSolution(const char* fileName) {
    const std::string name = solutionFileName(fileName);
    std::ofstream out(name, std::ios::out | std::ios::trunc);
    if (!out.is_open()) throw new CFileException("CMPS::printSolution", name.c_str());
    out << std::setprecision(VALUE_DIGITS);
    if (isSolution()) {
        double* x = nullptr;
        int* hd = nullptr;
        const int n = getSolution(x, hd);
        out << OBJ_TAG << MISC::shownValue(getObjVal()) << '\n';
        char buf[NAME_BUF_LEN];
        for (int i = 0; i < n; ++i) out << getVarName(hd[i], buf) << ' ' << MISC::shownValue(x[i]) << '\n';
    } else if (isUnboundedEnd()) {
        // Proved infeasible through an unbounded relaxation, or ended at once on one.
        out << UNBOUNDED_TEXT;
    } else if (m_uState & STATE_INFEASIBLE) {
        out << INFEASIBLE_TEXT;
    } else if (isObjBoundUnbeaten()) {
        out << NO_BETTER_TAG << MISC::shownValue(getObjVal()) << '\n';
    }
    out.close();
    if (out.fail()) {
        char msg[MSG_LEN];
        std::snprintf(msg, sizeof(msg), "CMPS::printSolution: Error writing file %.200s", name.c_str());
        throw new CException(msg);
    }
}
