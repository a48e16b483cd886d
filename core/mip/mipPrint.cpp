// Progress lines, cut-round and probing lines, statistics, the problem size text and the MIP
// solution file.
#include <cstdio>

#include "cmip.h"

// The output family fills this; until then no probing line is written.
void CMIP::probingInfo(char*, int, int, int, int, int, int) {}

// The output family fills this; until then no progress line is written.
void CMIP::mipInfo(char*, int, int, double, double, double, int, bool, bool) {}

// The output family fills this; until then no cut-round line is written.
void CMIP::cutInfo(long long, int, double, int, int) {}

// The output family fills this; until then no cut statistics are written.
void CMIP::cutStatistics() {}

// The output family fills this; until then no final report is written.
void CMIP::solStatistics(std::ostream&, const char*, const char*, bool, int, bool, bool, double, bool, double, bool,
                         double, int) {}

// The output family fills this; until then the tree's progress call-back writes nothing.
void CMIP::__mipInfo(int, int, double, bool) {}

// The output family fills this; until then no final report is written.
void CMIP::_solStatistics(std::ostream&) {}

// Problem size: rows, columns, integer and binary columns, entries (the CLP message buffer when
// buf is null).
char* CMIP::getProbStatStr(char* buf) {
    if (buf == nullptr) buf = m_cpMsgBuf;
    std::snprintf(buf, sizeof(m_cpMsgBuf), "Rows - %u, Cols - %u (Int - %u, Bin - %u), NZs - %u",
                  static_cast<unsigned int>(m_iRowNum), static_cast<unsigned int>(m_iColNum),
                  static_cast<unsigned int>(m_iIntVarNum), static_cast<unsigned int>(m_iBinVarNum),
                  static_cast<unsigned int>(m_iEntryNum));
    return buf;
}

// The output family fills this; until then no solution file is written.
void CMIP::printSolution(const char*) {}
