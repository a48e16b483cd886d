// The record staged by column handle, for callers that read the solution one value at a time
// (the Python module). The values are copied into the staging vector of CLP; the record, whose
// vectors may be borrowed from the solver's own arrays, is only read.
#include <cstdio>

#include "cmip.h"

void CMIP::setSolution() {
    static const char* const where = "CMIP::setSolution";
    const CRecord* rec = m_pRecord;
    if (rec == nullptr || rec->m_iSolLen <= 0 || rec->m_pdSolX == nullptr || rec->m_piSolHd == nullptr) {
        std::snprintf(m_cpMsgBuf, sizeof(m_cpMsgBuf), "%s: no solution recorded", where);
        throw new CDataException(m_cpMsgBuf);
    }
    const int len = rec->m_iSolLen;
    const int limit = len > m_iUserColNum ? len : m_iUserColNum;
    std::vector<double> cols;
    stageByHandle(len, rec->m_piSolHd, rec->m_pdSolX, limit, false, cols, where, "column");
    m_vdStagedCol.swap(cols);
    // A MIP solution has no shadow prices: nothing stays staged for the rows.
    m_vdStagedRow.clear();
}
