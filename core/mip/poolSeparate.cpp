// CPool: separation of pooled cuts (separate), the violation test of one record (verifyCtr) and
// the column lookup in a caller's map (getColInd).
//
// Work arrays: separate and verifyCtr write the entries of a violated record into the caller's
// vals and cols (room for the longest record); they are scratch until a record is returned, and
// then hold its mapped entries.
#include "pool.h"

#include "mipLocks.h"
#include "tree.h"

int CPool::getColInd(int n, int* map, int col) {
    if (n < 1 || map == nullptr) return -1;
    for (int k = 0; k < n; ++k)
        if (map[k] == col) return k;
    return -1;
}

int CPool::verifyCtr(structCtr* rec, int n, int* colMap, double* x, double* vals, int* cols,
                     double& lhs, double& rhs) {
    lhs = rec->m_dLhs;
    rhs = rec->m_dRhs;
    const structEntry* e = rec->m_pEntry;
    const int size = rec->m_iSize;
    if (colMap) {
        double activity = 0.0;
        int count = 0;
        for (int k = 0; k < size; ++k) {
            const int idx = getColInd(n, colMap, e[k].m_iCol);
            if (idx < 0) continue;
            vals[count] = e[k].m_dVal;
            cols[count] = idx;
            activity += x[idx] * e[k].m_dVal;
            ++count;
        }
        if (count == 0) return 0;
        return activity - rhs >= m_dPoolViolTol || lhs - activity >= m_dPoolViolTol ? count : 0;
    }
    // Without a map x holds the n columns of the caller's LP: a column outside them (a generated
    // column this LP does not have, or a negative index) is absent, like an unmapped one. Most records are not violated,
    // so the activity is summed first, in the same order as the entries are written, and the
    // entries are written only for a violated record.
    double activity = 0.0;
    int count = 0;
    for (int k = 0; k < size; ++k) {
        const int col = e[k].m_iCol;
        if (col < 0 || col >= n) continue;
        activity += x[col] * e[k].m_dVal;
        ++count;
    }
    if (count == 0) return 0;
    if (!(activity - rhs >= m_dPoolViolTol || lhs - activity >= m_dPoolViolTol)) return 0;
    count = 0;
    for (int k = 0; k < size; ++k) {
        const int col = e[k].m_iCol;
        if (col < 0 || col >= n) continue;
        vals[count] = e[k].m_dVal;
        cols[count] = col;
        ++count;
    }
    return count;
}

// A record owned by node owner applies at node when node lies in owner's subtree. Without a
// current node (node < 0) or a tree only the owner itself qualifies.
bool CPool::appliesAt(int owner, int node) const {
    if (node < 0 || owner < 0) return false;
    if (owner == node) return true;
    return m_pTree != nullptr && m_pTree->inSubTree(owner, node);
}

int CPool::separate(int thread, int node, int n, int* colMap, double* x, int& hd, unsigned int& type,
                    int& scaleExp, double* vals, int* cols, double& lhs, double& rhs) {
    checkThread(thread, "CPool::separate()");
    ReadGuard guard(&m_sPoolLock);
    int start = 0;
    if (hd >= 0) {
        const int pos = findLive(hd);
        // The record the caller stopped at is gone: nothing can be found after it.
        if (pos < 0) return 0;
        start = pos + 1;
    }
    // Records placed by other threads during the walk are being written: they are not looked at.
    const int num = loadCtrNum();
    for (int pos = start; pos < num; ++pos) {
        structCtr& rec = m_pCtr[pos];
        // The state comes first, with acquire semantics: only a complete record's other fields
        // are settled (a reused position may still hold a former record's owner and type).
        if (loadState(rec) != STATE_COMPLETE) continue;
        const int owner = rec.m_iNode;
        if (owner == OWNER_COLUMN) continue;
        if (rec.m_uType & SKIP_BIT) continue;
        if (loadUse(rec, thread) < 0) continue;
        if (owner != OWNER_GLOBAL && !appliesAt(owner, node)) continue;
        const int count = verifyCtr(&rec, n, colMap, x, vals, cols, lhs, rhs);
        if (count <= 0) continue;
        hd = rec.m_iHd;
        scaleExp = rec.m_cScale;
        type = rec.m_uType;
        incUse(rec, thread);
        return count;
    }
    return 0;
}
