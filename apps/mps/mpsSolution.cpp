// The command-line solution file of CMPS and the column names it writes.
//
// Layout: with a solution, "=obj= " and the objective value in the user's sense, then one line
// per record column: its name from the MPS file, a blank and its value; numbers in the stream's
// default notation with 10 significant digits. A problem proved infeasible gives "=infeas=". A
// problem whose LP relaxation is unbounded (the search then has no finite optimum to give) gives
// "=unbounded=", never "=infeas=". Any other outcome (for example a time limit reached before a
// record was found) leaves the file empty. A file that cannot be written in full is an error.
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <string>

#include "mps.h"

namespace {

const char SOLUTION_SUFFIX[] = ".sol";
const char OBJ_TAG[] = "=obj= ";
const char INFEASIBLE_TEXT[] = "=infeas=\n";
const char UNBOUNDED_TEXT[] = "=unbounded=\n";
constexpr int VALUE_DIGITS = 10; // significant digits of every number in the file
constexpr int MSG_LEN = 256;

} // namespace

char* CMPS::getVarName(int hd, char* buf) const {
    if (m_piColName == nullptr || hd < 0 || hd >= m_iFileColNum) return CMIP::getVarName(hd, buf);
    IntNameToString(m_piColName + static_cast<size_t>(hd) * NAME_KEY_WORDS, buf);
    return buf;
}

void CMPS::printSolution(const char* fileName) {
    const std::string name = fileName != nullptr ? std::string(fileName) : std::string(m_cpProblemName) + SOLUTION_SUFFIX;
    std::ofstream out(name, std::ios::out | std::ios::trunc);
    if (!out.is_open()) throw new CFileException("CMPS::printSolution", name.c_str());
    out << std::setprecision(VALUE_DIGITS);
    if (isSolution()) {
        double* x = nullptr;
        int* hd = nullptr;
        const int n = getSolution(x, hd);
        out << OBJ_TAG << getObjVal() << '\n';
        char buf[NAME_BUF_LEN];
        for (int i = 0; i < n; ++i) out << getVarName(hd[i], buf) << ' ' << x[i] << '\n';
    } else if (m_uState & STATE_INFEASIBLE) {
        out << (isLpUnbounded() ? UNBOUNDED_TEXT : INFEASIBLE_TEXT);
    } else if ((m_uState & STATE_SOLVED) && !(m_uState & STATE_TIME_LIMIT) && isLpUnbounded()) {
        // The search ends at once on an unbounded relaxation, solved without a solution.
        out << UNBOUNDED_TEXT;
    }
    out.close();
    if (out.fail()) {
        char msg[MSG_LEN];
        std::snprintf(msg, sizeof(msg), "CMPS::printSolution: Error writing file %.200s", name.c_str());
        throw new CException(msg);
    }
}
