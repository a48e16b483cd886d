// Information messages, the problem-size text, the LP progress line and the log stream.
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <new>

#include "lp.h"
#include "misc.h"

namespace {
// Decimals of the objective in the LP progress line; a value that rounds to zero shows as 0.0000.
constexpr int LP_INFO_DECIMALS = 4;
} // namespace

// A null text writes only the end of line and leaves std::cout in a good state.
void CLP::infoMessage(const char* text, int) {
    if (text != nullptr) std::cout << text;
    std::cout << std::endl;
}

char* CLP::getProbStatStr(char* buf) {
    if (buf == nullptr) buf = m_cpMsgBuf;
    std::snprintf(buf, msgRoom(buf), "Rows - %u, Cols - %u), NZs - %u", static_cast<unsigned int>(m_iRowNum),
                  static_cast<unsigned int>(m_iColNum), static_cast<unsigned int>(m_iEntryNum));
    return buf;
}

void CLP::lpInfo(const char* method, const char* time, int its, int degIts, double obj) {
    std::cout << std::fixed << std::setprecision(LP_INFO_DECIMALS) << std::right;
    if (its % 1000 == 100) {
        std::cout << '\n'
                  << std::setw(10) << "Time" << std::setw(11) << "Its" << std::setw(11) << "Deg. Its" << std::setw(9)
                  << "Method" << std::setw(24) << "Obj" << '\n';
    }
    std::cout << std::setw(10) << (time ? time : "") << std::setw(11) << its << std::setw(11) << degIts
              << std::setw(9) << (method ? method : "") << std::setw(24) << MISC::shownValue(obj, LP_INFO_DECIMALS)
              << std::endl;
}

void CLP::__lpInfo() {
    MISC::time2str(MISC::getTimeInMlSec() - m_lStartTime, m_cpMsgBuf);
    char method[4] = {'D', '/', 'P', '\0'};
    if (m_iCurMethod == 1) {
        method[0] = 'P';
        method[2] = m_iPricingRule == 1 ? 'S' : (m_iPricingRule == 0 ? 'M' : 'P');
    } else {
        method[0] = 'D';
        method[2] = m_iSepRule == 2 ? 'S' : (m_iSepRule == 0 ? 'M' : 'P');
    }
    lpInfo(method, m_cpMsgBuf, m_iItNum, m_iDegItNum, getObjVal());
}

// A second call closes an owned file stream first.
void CLP::openLogStream(const char* name) {
    closeLogStream();
    const char* base = name != nullptr ? name : m_cpProblemName;
    static const char suffix[] = "_zorva.log";
    const int room = static_cast<int>(sizeof(m_cpMsgBuf) - 1 - (sizeof(suffix) - 1)); // 245
    std::snprintf(m_cpMsgBuf, sizeof(m_cpMsgBuf), "%.*s%s", room, base, suffix);
    std::ofstream* file = new (std::nothrow) std::ofstream;
    if (file != nullptr) file->open(m_cpMsgBuf, std::ios::out | std::ios::trunc);
    if (file != nullptr && file->is_open()) {
        m_pLogStream = file;
        m_bLogStreamOwned = true;
    } else {
        delete file;
        m_pLogStream = &std::cerr; // never owned, never deleted
        m_bLogStreamOwned = false;
    }
}

// A null text writes only the end of line and leaves the log in a good state.
void CLP::writeStrToLogStream(const char* text) {
    if (m_pLogStream == nullptr) return;
    if (text != nullptr) *m_pLogStream << text;
    *m_pLogStream << std::endl;
}

// Nothing when there is no stream or it is not owned (std::cerr, or a thread copy's shared stream).
void CLP::closeLogStream() {
    if (m_pLogStream == nullptr || !m_bLogStreamOwned || m_pLogStream == &std::cerr) return;
    std::ofstream* file = static_cast<std::ofstream*>(m_pLogStream);
    file->close();
    delete file;
    m_pLogStream = nullptr;
    m_bLogStreamOwned = false;
}
