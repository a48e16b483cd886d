// Memory of CMIP: the search memory made once per prepared problem (allocMemForBC), the two work
// arrays, and the growth of rows, columns and entries made safe for the search threads.
//
// Work arrays: m_pdColWork holds 2 x column capacity doubles, m_pdLineWork max(column capacity,
// 2 x row capacity). A growth keeps their used prefixes (2 x columns values of m_pdColWork, the
// first max(columns, 2 x rows) values of m_pdLineWork). Every size is computed in 64 bits and
// checked against the int range; a capacity is raised only once its allocations have succeeded.
// The growth operations hold the memory mutex (when the search set one) for their whole run; the
// guard releases it before any exception leaves.
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "alloc.h"
#include "cmip.h"
#include "mipLocks.h"
#include "pool.h"
#include "tree.h"
#include "workViews.h"

namespace {

long long lineWorkLen(long long rowCap, long long colCap) { return std::max(colCap, 2 * rowCap); }

// Copies the first count values of src (when both exist) into dst.
template <class T> void copyPrefix(T* dst, const T* src, long long count) {
    if (dst != nullptr && src != nullptr && count > 0) std::memcpy(dst, src, static_cast<size_t>(count) * sizeof(T));
}

} // namespace

// ---------------------------------------------------------------------------------------
// Work arrays
// ---------------------------------------------------------------------------------------

void CMIP::allocMemForAuxArrays() {
    CLP::allocMemForAuxArrays();
    static const char* const prefix = "CMIP::allocMemForAuxArrays(): ";
    const long long colCap = m_iMaxColNum;
    std::unique_ptr<double[]> colWork(zorva::allocArray<double>(2 * colCap, m_cpMsgBuf, prefix));
    double* lineWork = zorva::allocArray<double>(lineWorkLen(m_iMaxRowNum, colCap), m_cpMsgBuf, prefix);
    // A cost copy kept in the old array goes with it (the arrays are made anew, not grown).
    if (m_pdCostCopy == m_pdColWork) m_pdCostCopy = nullptr;
    delete[] m_pdColWork;
    delete[] m_pdLineWork;
    m_pdColWork = colWork.release();
    m_pdLineWork = lineWork;
}

// Both new arrays are made before either old one is given up, so a failure changes nothing.
void CMIP::reallocMemForAuxArrays(bool rowsGrown, bool colsGrown) {
    static const char* const prefix = "CMIP::reallocMemForAuxArrays(): ";
    const long long rowCap = m_iMaxRowNum;
    const long long colCap = m_iMaxColNum;
    const long long lineKeep = std::max<long long>(m_iColNum, 2LL * m_iRowNum);
    std::unique_ptr<double[]> colWork;
    std::unique_ptr<double[]> lineWork;
    if (rowsGrown) {
        if (2 * rowCap <= colCap) return;
        lineWork.reset(zorva::allocArray<double>(2 * rowCap, m_cpMsgBuf, prefix));
    } else if (colsGrown) {
        colWork.reset(zorva::allocArray<double>(2 * colCap, m_cpMsgBuf, prefix));
        if (colCap > 2 * rowCap) lineWork.reset(zorva::allocArray<double>(colCap, m_cpMsgBuf, prefix));
    }
    if (colWork) {
        copyPrefix(colWork.get(), m_pdColWork, 2LL * m_iColNum);
        const bool costCopyHere = m_pdCostCopy == m_pdColWork;
        zorva::workArrayMoved("m_pdColWork", m_pdColWork, 2 * static_cast<size_t>(colCap) * sizeof(double),
                              colWork.get());
        delete[] m_pdColWork;
        m_pdColWork = colWork.release();
        if (costCopyHere) m_pdCostCopy = m_pdColWork;
    }
    if (lineWork) {
        copyPrefix(lineWork.get(), m_pdLineWork, lineKeep);
        zorva::workArrayMoved("m_pdLineWork", m_pdLineWork,
                              static_cast<size_t>(lineWorkLen(rowCap, colCap)) * sizeof(double), lineWork.get());
        delete[] m_pdLineWork;
        m_pdLineWork = lineWork.release();
    }
}

// ---------------------------------------------------------------------------------------
// Growth under the memory mutex
// ---------------------------------------------------------------------------------------

// When a step after the CLP growth fails, the row capacity is set back: the larger blocks stay
// and every array still holds at least the capacity the members state.
void CMIP::incMaxRowNumber() {
    MutexGuard guard(m_pMemMutex);
    const int oldCap = m_iMaxRowNum;
    CLP::incMaxRowNumber();
    try {
        reallocMemForAuxArrays(true, false);
        if (m_piCtrNext != nullptr) {
            int* next = zorva::allocArray<int>(m_iMaxRowNum, m_cpMsgBuf, "CMIP::incMaxRowNumber(): ");
            copyPrefix(next, m_piCtrNext, std::min(m_iRowNum, oldCap));
            delete[] m_piCtrNext;
            m_piCtrNext = next;
        }
    } catch (...) {
        m_iMaxRowNum = oldCap;
        throw;
    }
}

void CMIP::incMaxColumnNumber() {
    MutexGuard guard(m_pMemMutex);
    const int oldCap = m_iMaxColNum;
    CLP::incMaxColumnNumber();
    try {
        reallocMemForAuxArrays(false, true);
    } catch (...) {
        m_iMaxColNum = oldCap;
        throw;
    }
}

void CMIP::reallocMemForEntries(int k) {
    MutexGuard guard(m_pMemMutex);
    CLP::reallocMemForEntries(k);
}

// ---------------------------------------------------------------------------------------
// Search memory
// ---------------------------------------------------------------------------------------

int CMIP::treeNodeCapacity(int n) { return std::min(std::max(n, MIN_TREE_NODES), MAX_TREE_NODES); }

int CMIP::poolCtrCapacity() const {
    const bool rows = (m_uGenFlags & GEN_ROWS) != 0;
    const bool cols = (m_uGenFlags & GEN_COLUMNS) != 0;
    if (!m_bUsePool || !(rows || cols)) return 0;
    long long d = 0;
    if (rows) d += static_cast<long long>(m_iMaxRowNum) - m_iRowNum;
    if (cols) d += static_cast<long long>(m_iMaxColNum) - m_iColNum;
    d = std::max<long long>(d, MIN_POOL_CTRS);
    return static_cast<int>(std::min<long long>(d, INT_MAX));
}

long long CMIP::poolEntryCapacity(int ctrs) const {
    return std::max(static_cast<long long>(POOL_ENTRIES_PER_CTR) * ctrs,
                    static_cast<long long>(m_iMaxEntryNum) - m_iEntryNum);
}

// Each object is stored in its member as soon as it exists, so that the destructor frees what a
// failure part-way leaves behind; a second call replaces the memory of the first.
void CMIP::allocMemForBC() {
    static const char* const prefix = "CMIP::allocMemForBC(): ";
    delete[] m_piFixList;
    m_piFixList = nullptr;
    m_piFixList = zorva::allocArray<int>(FIX_LIST_LEN, m_cpMsgBuf, prefix);

    delete m_pRecord;
    m_pRecord = nullptr;
    {
        std::unique_ptr<CRecord> rec;
        try {
            rec.reset(new CRecord());
        } catch (const std::bad_alloc& e) {
            zorva::throwMemoryError(m_cpMsgBuf, prefix, e.what());
        }
        rec->allocate(m_iMaxColNum, m_cpMsgBuf, prefix);
        m_pRecord = rec.release();
    }

    delete[] m_piCtrNext;
    m_piCtrNext = nullptr;
    m_piCtrNext = zorva::allocArray<int>(m_iMaxRowNum, m_cpMsgBuf, prefix);

    delete m_pPool; // the pool refers to the tree: it goes first
    m_pPool = nullptr;
    delete m_pTree;
    m_pTree = nullptr;
    const int nodes = treeNodeCapacity(m_iColNum);
    const int size = CTree::estimateMemSize(nodes, m_iRowNum, 2 * m_iRowNum, m_iColNum, 2 * m_iColNum, m_iIntVarNum);
    try {
        m_pTree = new CTree(nodes, size, m_pLogStream);
    } catch (const std::bad_alloc& e) {
        zorva::throwMemoryError(m_cpMsgBuf, prefix, e.what());
    }
    m_pTree->setMipPtr(this);

    const int ctrs = poolCtrCapacity();
    if (ctrs > 0) {
        const long long entries = poolEntryCapacity(ctrs);
        zorva::checkCount(entries, m_cpMsgBuf, prefix);
        try {
            m_pPool = new CPool(ctrs, static_cast<int>(entries), m_dPoolTol, m_pTree, m_pLogStream);
        } catch (const std::bad_alloc& e) {
            zorva::throwMemoryError(m_cpMsgBuf, prefix, e.what());
        }
    }

    // Pseudocosts: a failure is silent and the search then branches without them.
    if (m_puPseudoCount != nullptr && m_pdPseudoCost != nullptr) delete[] m_puPseudoCount;
    delete[] m_pdPseudoCost;
    m_pdPseudoCost = nullptr;
    m_puPseudoCount = nullptr;
    if (!(m_uGenFlags & GEN_COLUMNS) && m_iObjNzNum >= 1) {
        const size_t n2 = 2 * static_cast<size_t>(m_iColNum);
        m_pdPseudoCost = new (std::nothrow) double[n2 > 0 ? n2 : 1];
        if (m_pdPseudoCost != nullptr) {
            m_puPseudoCount = new (std::nothrow) unsigned int[n2 > 0 ? n2 : 1];
            if (m_puPseudoCount == nullptr) {
                delete[] m_pdPseudoCost;
                m_pdPseudoCost = nullptr;
            }
        }
    }
}
