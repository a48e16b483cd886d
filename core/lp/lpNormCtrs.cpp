// The CLP side of norm constraints: making the store, building constraints whole or member by
// member with their columns checked and marked, and the checks made when the problem is closed.
#include <cstdio>

#include "lp.h"
#include "normCone.h"

namespace {

// Throws CDataException with "CLP::<where>: <what>" (and a number when one is given) built in buf.
[[noreturn]] void normError(char* buf, const char* where, const char* what, long long value, bool withValue) {
    if (withValue) std::snprintf(buf, 256, "CLP::%s: %s %lld", where, what, value);
    else std::snprintf(buf, 256, "CLP::%s: %s", where, what);
    throw new CDataException(buf);
}

} // namespace

void CLP::allowNormCtrs(int m, int n) {
    if (m < 0 || n < 0) normError(m_cpMsgBuf, "allowNormCtrs", "negative size", m < 0 ? m : n, true);
    if (m_pNormCone == nullptr) {
        m_pNormCone = new CNormCone(m, n, m_cpMsgBuf);
        return;
    }
    // A store exists already: its constraints stay, and it makes room for m more.
    m_pNormCone->reserve(static_cast<long long>(m) * (static_cast<long long>(n) + CNormCone::HEADER_INTS));
}

namespace {

// The checks every builder makes before it touches the store: a store exists, the problem is
// still open and the column index is one of the columns added so far.
void checkNormBuilder(CLP& lp, const char* where, int j) {
    if (lp.m_pNormCone == nullptr)
        normError(lp.m_cpMsgBuf, where, "no norm constraints allowed (allowNormCtrs was not called)", 0, false);
    if (lp.m_uState & CLP::STATE_CLOSED)
        normError(lp.m_cpMsgBuf, where, "the problem is closed", 0, false);
    if (j < 0 || j >= lp.m_iColNum) normError(lp.m_cpMsgBuf, where, "invalid column index", j, true);
}

} // namespace

int CLP::addNormCtr(int t, int n, const int* J, double a) {
    checkNormBuilder(*this, "addNormCtr", t);
    if (n < 0) normError(m_cpMsgBuf, "addNormCtr", "negative member count", n, true);
    if (n > 0 && J == nullptr) normError(m_cpMsgBuf, "addNormCtr", "no member list", 0, false);
    for (int q = 0; q < n; ++q) checkNormBuilder(*this, "addNormCtr", J[q]);
    const int count = m_pNormCone->addCtr(t, n, J, a);
    extendVarType(t, VAR_IN_NORM_CTR);
    for (int q = 0; q < n; ++q) extendVarType(J[q], VAR_IN_NORM_CTR);
    return count;
}

int CLP::startNormCtr(int t, int n, double a) {
    checkNormBuilder(*this, "startNormCtr", t);
    // Members are distinct columns, so a count beyond the columns can never be filled.
    if (n < 0 || n > m_iColNum) normError(m_cpMsgBuf, "startNormCtr", "invalid member count", n, true);
    const int first = m_pNormCone->startCtr(t, n, a);
    extendVarType(t, VAR_IN_NORM_CTR);
    return first;
}

int CLP::addNormVar(int pos, int j) {
    checkNormBuilder(*this, "addNormVar", j);
    const int next = m_pNormCone->addVar(pos, j);
    extendVarType(j, VAR_IN_NORM_CTR);
    return next;
}

void CLP::sealModel() {
    if (m_pNormCone != nullptr) {
        if (!m_pNormCone->isComplete())
            normError(m_cpMsgBuf, "closeMatrix", "norm constraints with unfilled member slots:",
                      m_pNormCone->m_iEmptySlots, true);
        if (m_pNormCone->m_iCtrNum > 0) m_uGenFlags |= GEN_ROWS;
    }
    m_iUserRowNum = m_iRowNum;
    m_iUserColNum = m_iColNum;
}
