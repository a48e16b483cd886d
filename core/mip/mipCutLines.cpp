// Cuts added to the LP, pool separation and the node-local lines: the copy of a node's own rows
// and columns into the pool when the node is stored, and the release of pool uses when rows or
// columns leave this LP.
//
// Work arrays: addCtrToPool and addColumnToPool write the line's entries into m_pdAuxBuf (values)
// and m_piAuxBuf (indices); nothing is left marked.
#include "cmip.h"
#include "mipLocks.h"
#include "pool.h"

namespace {

// Owner of a pooled node row: the node it belongs to when it is local (a root row is global).
int rowOwner(const CMIP& m, int i) {
    if ((m.m_puCtrType[i] & CMIP::CTR_LOCAL) && m.m_iCurNode > 0) return m.m_iCurNode;
    return CPool::OWNER_GLOBAL;
}

} // namespace

int CMIP::addCtrToPool(int i) {
    if (m_pPool == nullptr) return -1;
    int nz = 0;
    for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e], ++nz) {
        m_pdAuxBuf[nz] = m_pdEntryVal[e];
        m_piAuxBuf[nz] = m_piEntryCol[e];
    }
    m_puCtrType[i] |= CTR_IN_POOL;
    const int hd = m_pPool->addCtr(m_iThreadIdx, nz, m_pdAuxBuf, m_piAuxBuf, m_pdCtrSide[2 * i], m_pdCtrSide[2 * i + 1],
                                   m_pcRowScale[i], m_puCtrType[i], rowOwner(*this, i), true);
    m_piCtrHd[i] = ~hd;
    return hd;
}

// The pool keeps a column's cost in the caller's sense (internal costs are maximised).
int CMIP::addColumnToPool(int j) {
    if (m_pPool == nullptr) return -1;
    int nz = 0;
    for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e], ++nz) {
        m_pdAuxBuf[nz] = m_pdEntryVal[e];
        m_piAuxBuf[nz] = m_piEntryRow[e];
    }
    m_puVarType[j] |= VAR_IN_POOL;
    const double cost = m_bMaximize ? m_pdCost[j] : -m_pdCost[j];
    const int hd = m_pPool->addColumn(m_iThreadIdx, nz, m_pdAuxBuf, m_piAuxBuf, cost, m_pdVarBd[2 * j + 1],
                                      m_pcColScale[j], m_puVarType[j], true);
    m_piVarHd[j] = ~hd;
    return hd;
}

// A caller's row is announced; a pooled row gives back this thread's use of its record.
void CMIP::setCtrsInactive(int k, int* rows) {
    for (int t = 0; t < k; ++t) {
        const int i = rows[t];
        const int h = m_piCtrHd[i];
        if (h >= 0) {
            unlockCtr(h);
        } else if ((m_puCtrType[i] & CTR_IN_POOL) && m_pPool != nullptr) {
            const int p = ~h;
            m_pPool->releaseUses(m_iThreadIdx, 1, &p);
        }
    }
}

void CMIP::setColumnsInactive(int k, int* cols) {
    for (int t = 0; t < k; ++t) {
        const int j = cols[t];
        const int h = m_piVarHd[j];
        if (h < 0 && (m_puVarType[j] & VAR_IN_POOL) && m_pPool != nullptr) {
            const int p = ~h;
            m_pPool->releaseUses(m_iThreadIdx, 1, &p);
        }
    }
}

int CMIP::safeAddCut(int hd, unsigned int type, double lhs, double rhs, int n, double*& vals, int*& cols, bool scaled,
                     int scaleExp, int colLimit) {
    const int i = addNewRow(hd, type, lhs, rhs, n, vals, cols, scaled, scaleExp, colLimit, true);
    if (m_pCutObserver != nullptr) m_pCutObserver->cutAdded(*this, i);
    return i;
}

int CMIP::addCut(int hd, unsigned int type, double lhs, double rhs, int n, double* vals, int* cols, bool scaled,
                 int scaleExp, int colLimit) {
    return safeAddCut(hd, type, lhs, rhs, n, vals, cols, scaled, scaleExp, colLimit);
}

bool CMIP::isNewCut(int, const int*, const double*, double, double, int) { return true; }

void CMIP::clearRoundCuts() {}

int CMIP::separateFromPool() { return 0; }

bool CMIP::isVarUpBoundLocal(int) const { return false; }

bool CMIP::isVarLoBoundLocal(int) const { return false; }

int CMIP::preprocSingleCtr(int) { return 0; }

int CMIP::preprocCtrs(int, int) { return 0; }
