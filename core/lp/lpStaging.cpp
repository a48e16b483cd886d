// Results staged by handle for callers that read them one element at a time (the Python
// module): the solution with the shadow prices, or the multipliers of an infeasibility
// certificate. The staged vectors belong to the object and no solve writes them, so staged
// values stay readable until the next setSolution or setInconsistCertificate.
//
// Work arrays: none; the extended solution and the row values are computed into local vectors,
// since the solution of the full problem may be longer than the current column count.
#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "alloc.h"
#include "lp.h"
#include "prepStack.h"

namespace {

constexpr double NOT_STAGED = 0.0; // what a handle without a value (a removed row) reads

// Throws CDataException with the text "<where>: <what>" built in buf.
[[noreturn]] void stageError(char* buf, const char* where, const char* what) {
    std::snprintf(buf, 256, "%s: %s", where, what);
    throw new CDataException(buf);
}

} // namespace

void CLP::stageByHandle(int count, const int* handles, const double* values, int limit, bool skipNegative,
                        std::vector<double>& out, const char* where, const char* what) {
    std::vector<double> staged;
    std::vector<unsigned char> seen;
    try {
        staged.assign(static_cast<size_t>(limit > 0 ? limit : 0), NOT_STAGED);
        seen.assign(staged.size(), 0);
    } catch (const std::bad_alloc& e) {
        zorva::throwMemoryError(m_cpMsgBuf, where, e.what());
    }
    for (int k = 0; k < count; ++k) {
        const int h = handles[k];
        if (h < 0 && skipNegative) continue;
        if (h < 0 || h >= limit || seen[h]) {
            std::snprintf(m_cpMsgBuf, sizeof(m_cpMsgBuf),
                          "%s: %s handle %d is %s (handles are distinct and lie in 0..%d)", where, what, h,
                          (h >= 0 && h < limit) ? "given twice" : "out of range", limit - 1);
            throw new CDataException(m_cpMsgBuf);
        }
        seen[h] = 1;
        staged[h] = values[k];
    }
    out.swap(staged);
}

void CLP::setSolution() {
    static const char* const where = "CLP::setSolution";
    // Only an optimum is a solution: the values an infeasible or unbounded end leaves behind (or
    // those of a solve stopped early) are a basic point that proves nothing.
    if (!CLP::isSolution() || m_pdBasicVal == nullptr) stageError(m_cpMsgBuf, where, "no solution to stage");
    // The solution of the full problem: current columns first, then those preprocessing removed
    // (the postsolve stack appends their values and writes their handles after the current ones).
    long long room = static_cast<long long>(m_iMaxColNum) + m_iUserColNum + 1;
    if (m_pPrepStack != nullptr) room += m_pPrepStack->m_iIndexOffset;
    std::vector<double> x, y;
    try {
        x.assign(static_cast<size_t>(room), 0.0);
        // room for the rows of the problem as built and those added after closing
        const int rows = std::max(m_iRowNum, m_iUserRowNum + std::max(0, m_iRowNum - m_iBaseRowNum));
        y.assign(static_cast<size_t>(rows > 0 ? rows : 1), 0.0);
    } catch (const std::bad_alloc& e) {
        zorva::throwMemoryError(m_cpMsgBuf, "CLP::setSolution: ", e.what());
    }
    const int count = getPrimeSolution(m_pdBasicVal, x.data());
    if (count == 0 && m_iUserColNum > 0) stageError(m_cpMsgBuf, where, "no solution to stage");
    double* yp = y.data();
    int* rowHd = nullptr;
    const int m = getShadowPrices(yp, rowHd);
    // The duals of the problem as built hold its rows and those added after closing.
    const int rowLimit = std::max(m, m_iUserRowNum > m_iRowNum ? m_iUserRowNum : m_iRowNum);
    // Both vectors are built before either replaces the staged ones: a bad handle leaves the
    // previous staging whole.
    std::vector<double> cols, rows;
    stageByHandle(count, m_piVarHd, x.data(), count, false, cols, where, "column");
    stageByHandle(m, rowHd, yp, rowLimit, true, rows, where, "row");
    m_vdStagedCol.swap(cols);
    m_vdStagedRow.swap(rows);
}

void CLP::setInconsistCertificate() {
    static const char* const where = "CLP::setInconsistCertificate";
    if (!isLpInfeasible()) stageError(m_cpMsgBuf, where, "the last solve left no infeasibility certificate");
    // The certificate covers the caller's problem when the LP keeps it, else the current lines.
    int rowRoom = m_iRowNum, colRoom = m_iColNum;
    if (m_pOrigLP != nullptr) {
        rowRoom = std::max(rowRoom, m_pOrigLP->m_iRowNum);
        colRoom = std::max(colRoom, m_pOrigLP->m_iColNum);
    }
    std::vector<double> y, z;
    try {
        y.assign(static_cast<size_t>(rowRoom > 0 ? rowRoom : 1), 0.0);
        z.assign(static_cast<size_t>(colRoom > 0 ? colRoom : 1), 0.0);
    } catch (const std::bad_alloc& e) {
        zorva::throwMemoryError(m_cpMsgBuf, "CLP::setInconsistCertificate: ", e.what());
    }
    int m = 0, n = 0;
    int* rowHd = nullptr;
    int* colHd = nullptr;
    double* yp = y.data();
    double* zp = z.data();
    if (!whyLpInfeasible(m, rowHd, yp, n, colHd, zp))
        stageError(m_cpMsgBuf, where, "the last solve left no infeasibility certificate");
    // Columns that take no part in the certificate (removed by preprocessing when it covers the
    // reduced problem) read 0.
    long long colLimit = m_iUserColNum > n ? m_iUserColNum : n;
    if (m_pPrepStack != nullptr && m_pPrepStack->m_iIndexOffset > colLimit) colLimit = m_pPrepStack->m_iIndexOffset;
    const int rowLimit = m_iUserRowNum > m ? m_iUserRowNum : m;
    std::vector<double> cols, rows;
    stageByHandle(n, colHd, zp, static_cast<int>(colLimit), false, cols, where, "column");
    stageByHandle(m, rowHd, yp, rowLimit, true, rows, where, "row");
    m_vdStagedCol.swap(cols);
    m_vdStagedRow.swap(rows);
}

double CLP::getOptVarValue(int h) const {
    if (h < 0 || h >= getStagedColNum()) {
        char buf[sizeof(CException::m_cpMsg)];
        std::snprintf(buf, sizeof(buf), "CLP::getOptVarValue: handle %d outside the %d staged columns", h,
                      getStagedColNum());
        throw new CDataException(buf);
    }
    return m_vdStagedCol[static_cast<size_t>(h)];
}

double CLP::getShadowPrice(int h) const {
    if (h < 0 || h >= getStagedRowNum()) {
        char buf[sizeof(CException::m_cpMsg)];
        std::snprintf(buf, sizeof(buf), "CLP::getShadowPrice: handle %d outside the %d staged rows", h,
                      getStagedRowNum());
        throw new CDataException(buf);
    }
    return m_vdStagedRow[static_cast<size_t>(h)];
}
