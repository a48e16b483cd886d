// CPool: adding, reading and deleting records, and the use counters.
//
// Adding is a two-phase protocol: the reservation does the bookkeeping (position, handle, entry
// range, state STATE_WRITING), the filling runs under the shared read lock and ends by storing
// STATE_COMPLETE with release semantics, after every other field. When both arrays have room,
// which is nearly always, the reservation runs under the read lock too, serialised among adding
// threads by m_sPlaceLock, and the record is filled under that same read lock: readers go on
// meanwhile, since the new record lies behind the records they may look at until m_iCtrNum,
// stored last with release semantics, counts it. Only when an array is short does the
// reservation take the write lock (dropping, compaction and growth move records), and the
// filling then finds the record again through the handle map under a new read lock.
//
// Counters: see pool.h. Under the read lock a counter is changed only atomically, so that a
// thread may give back a use into the slot of the thread that took it.
#include "pool.h"

#include <climits>
#include <cstdio>

#include "except.h"
#include "mipLocks.h"

void CPool::checkThread(int thread, const char* where) {
    if (thread < 0 || thread >= THREAD_CAP) {
        char text[MSG_BUF_LEN];
        std::snprintf(text, sizeof text, "%s: thread index %d outside 0..%d", where, thread, THREAD_CAP - 1);
        throw new CDataException(text);
    }
}

int CPool::findLive(int hd) const {
    if (hd < 0 || hd >= m_iMaxCtrNum || m_piHdPos == nullptr) return -1;
    const int pos = __atomic_load_n(&m_piHdPos[hd], __ATOMIC_RELAXED);
    if (pos < 0 || pos >= loadCtrNum() || m_pCtr[pos].m_iHd != hd) return -1;
    return pos;
}

bool CPool::hasRoomFor(int n) const {
    return m_iCtrNum < m_iMaxCtrNum && static_cast<long long>(m_iEntryNum) + n <= m_iMaxEntryNum;
}

int CPool::placeRecord(int n) {
    int hd;
    if (m_iFreeHd != NIL) {
        hd = m_iFreeHd;
        m_iFreeHd = m_piHdPos[hd];
    } else {
        hd = m_iCtrNum;
    }
    const int pos = m_iCtrNum;
    structCtr& rec = m_pCtr[pos];
    rec.m_iHd = hd;
    rec.m_iSize = n;
    rec.m_pEntry = m_pEntry + m_iEntryNum;
    storeState(rec, STATE_WRITING);
    __atomic_store_n(&m_piHdPos[hd], pos, __ATOMIC_RELAXED);
    m_iEntryNum += n;
    // Published last: a reader that counts the record sees its handle, size, entries and state.
    __atomic_store_n(&m_iCtrNum, pos + 1, __ATOMIC_RELEASE);
    return hd;
}

int CPool::reserve(int n) {
    WriteGuard guard(&m_sPoolLock);
    if (m_iCtrNum >= m_iMaxCtrNum) {
        freeNotUsedCtrs();
        if (m_iCtrNum >= m_iMaxCtrNum) reallocMemForConstraints();
    }
    const long long need = static_cast<long long>(m_iEntryNum) + n;
    if (need > INT_MAX) throw new CDataException("CPool::addCtr(): entries beyond the int range");
    if (need > m_iMaxEntryNum) {
        if (static_cast<long long>(m_iMaxEntryNum) < static_cast<long long>(GARBAGE_SHARE) * m_iGarbageNum)
            compressPool();
        if (static_cast<long long>(m_iEntryNum) + n > m_iMaxEntryNum) reallocMemForEntries(m_iEntryNum + n);
    }
    return placeRecord(n);
}

void CPool::fillRecord(int hd, int thread, int n, const double* vals, const int* idx, double lhs, double rhs,
                       int scaleExp, unsigned int type, int owner, bool lock) {
    structCtr& rec = m_pCtr[m_piHdPos[hd]];
    rec.m_cScale = static_cast<signed char>(scaleExp);
    rec.m_dLhs = lhs;
    rec.m_dRhs = rhs;
    rec.m_iNode = owner;
    for (int t = 0; t < THREAD_CAP; ++t) rec.m_iUse[t] = 0;
    if (lock) rec.m_iUse[thread] = 1;
    rec.m_uType = type;
    structEntry* e = rec.m_pEntry;
    for (int k = 0; k < n; ++k) {
        e[k].m_iCol = idx[k];
        e[k].m_dVal = vals[k];
    }
    countOwner(owner, 1);
    storeState(rec, STATE_COMPLETE);
}

int CPool::addCtr(int thread, int n, double* vals, int* cols, double lhs, double rhs, int scaleExp,
                  unsigned int type, int owner, bool lock) {
    checkThread(thread, "CPool::addCtr()");
    if (n < 0) throw new CDataException("CPool::addCtr(): negative entry count");
    {
        // Room in both arrays: reserved and filled under the read lock.
        ReadGuard guard(&m_sPoolLock);
        int hd = NIL;
        {
            MutexGuard placing(&m_sPlaceLock);
            if (hasRoomFor(n)) hd = placeRecord(n);
        }
        if (hd != NIL) {
            fillRecord(hd, thread, n, vals, cols, lhs, rhs, scaleExp, type, owner, lock);
            return hd;
        }
    }
    // An array is short: reserved under the write lock, which may drop, compact and grow.
    const int hd = reserve(n);
    ReadGuard guard(&m_sPoolLock);
    fillRecord(hd, thread, n, vals, cols, lhs, rhs, scaleExp, type, owner, lock);
    return hd;
}

int CPool::addColumn(int thread, int n, double* vals, int* rows, double cost, double up, int scaleExp,
                     unsigned int type, bool lock) {
    return addCtr(thread, n, vals, rows, cost, up, scaleExp, type, OWNER_COLUMN, lock);
}

int CPool::copyOut(int pos, int thread, int n, int* map, unsigned int& type, int& scaleExp,
                   double* vals, int* idx, double& lhs, double& rhs, bool lock) {
    structCtr& rec = m_pCtr[pos];
    type = rec.m_uType;
    scaleExp = rec.m_cScale;
    lhs = rec.m_dLhs;
    rhs = rec.m_dRhs;
    int count = 0;
    const structEntry* e = rec.m_pEntry;
    for (int k = 0; k < rec.m_iSize; ++k) {
        const int col = map ? getColInd(n, map, e[k].m_iCol) : e[k].m_iCol;
        if (col < 0) continue;
        vals[count] = e[k].m_dVal;
        idx[count] = col;
        ++count;
    }
    if (lock) incUse(rec, thread);
    return count;
}

int CPool::getCtr(int thread, int hd, int n, int* colMap, unsigned int& type, int& scaleExp,
                  double* vals, int* cols, double& lhs, double& rhs, bool lock) {
    checkThread(thread, "CPool::getCtr()");
    ReadGuard guard(&m_sPoolLock);
    const int pos = findLive(hd);
    // A record still being written has no contents yet; an unknown handle has none at all.
    if (pos < 0 || loadState(m_pCtr[pos]) == STATE_WRITING) return 0;
    return copyOut(pos, thread, n, colMap, type, scaleExp, vals, cols, lhs, rhs, lock);
}

int CPool::getColumn(int thread, int hd, int n, int* rowMap, unsigned int& type, int& scaleExp,
                     double* vals, int* rows, double& cost, double& lo, double& up, bool lock) {
    lo = 0.0;
    return getCtr(thread, hd, n, rowMap, type, scaleExp, vals, rows, cost, up, lock);
}

void CPool::delAllCtrsForNode(int node) {
    // A node above 0 whose bucket is empty owns no complete record (see pool.h).
    if (node > OWNER_GLOBAL && __atomic_load_n(&m_iOwnerCount[ownerBucket(node)], __ATOMIC_RELAXED) == 0) return;
    WriteGuard guard(&m_sPoolLock);
    for (int pos = 0; pos < m_iCtrNum; ++pos) {
        structCtr& rec = m_pCtr[pos];
        if (rec.m_uState != STATE_COMPLETE || rec.m_iNode != node) continue;
        rec.m_uState = STATE_DELETED;
        countOwner(node, -1);
        m_iGarbageNum += rec.m_iSize;
    }
}

// ---- use counters ------------------------------------------------------------------------

void CPool::safeLockCtr(int thread, int hd) {
    checkThread(thread, "CPool::safeLockCtr()");
    WriteGuard guard(&m_sPoolLock);
    const int pos = findLive(hd);
    if (pos >= 0) incUse(m_pCtr[pos], thread);
}

void CPool::safeUnlockCtr(int thread, int hd) {
    checkThread(thread, "CPool::safeUnlockCtr()");
    WriteGuard guard(&m_sPoolLock);
    const int pos = findLive(hd);
    if (pos >= 0) decUse(m_pCtr[pos], thread);
}

void CPool::takeUses(int slot, int n, const int* hds) {
    checkThread(slot, "CPool::takeUses()");
    ReadGuard guard(&m_sPoolLock);
    for (int k = 0; k < n; ++k) {
        const int pos = findLive(hds[k]);
        if (pos >= 0 && loadState(m_pCtr[pos]) != STATE_WRITING) incUse(m_pCtr[pos], slot);
    }
}

int CPool::releaseUses(int slot, int n, const int* hds) {
    checkThread(slot, "CPool::releaseUses()");
    ReadGuard guard(&m_sPoolLock);
    int refused = 0;
    for (int k = 0; k < n; ++k) {
        const int pos = findLive(hds[k]);
        if (pos < 0 || loadState(m_pCtr[pos]) == STATE_WRITING || !decUse(m_pCtr[pos], slot)) ++refused;
    }
    return refused;
}

void CPool::markUses(int thread, int n, const int* hds, bool mark) {
    checkThread(thread, "CPool::markUses()");
    ReadGuard guard(&m_sPoolLock);
    for (int k = 0; k < n; ++k) {
        const int pos = findLive(hds[k]);
        if (pos < 0 || loadState(m_pCtr[pos]) == STATE_WRITING) continue;
        int* p = &m_pCtr[pos].m_iUse[thread];
        if (mark)
            __atomic_fetch_or(p, INT_MIN, __ATOMIC_RELAXED);
        else
            __atomic_fetch_and(p, INT_MAX, __ATOMIC_RELAXED);
    }
}

long long CPool::getUseCount(int hd) {
    ReadGuard guard(&m_sPoolLock);
    const int pos = findLive(hd);
    if (pos < 0 || loadState(m_pCtr[pos]) == STATE_WRITING) return -1;
    long long sum = 0;
    for (int t = 0; t < THREAD_CAP; ++t) sum += loadUse(m_pCtr[pos], t) & INT_MAX;
    return sum;
}

long long CPool::getTotalUseCount() {
    ReadGuard guard(&m_sPoolLock);
    long long sum = 0;
    const int num = loadCtrNum();
    for (int pos = 0; pos < num; ++pos) {
        if (loadState(m_pCtr[pos]) == STATE_WRITING) continue;
        for (int t = 0; t < THREAD_CAP; ++t) sum += loadUse(m_pCtr[pos], t) & INT_MAX;
    }
    return sum;
}

bool CPool::hasNegativeUse() {
    ReadGuard guard(&m_sPoolLock);
    const int num = loadCtrNum();
    for (int pos = 0; pos < num; ++pos) {
        if (loadState(m_pCtr[pos]) == STATE_WRITING) continue;
        for (int t = 0; t < THREAD_CAP; ++t)
            if (loadUse(m_pCtr[pos], t) < 0) return true;
    }
    return false;
}
