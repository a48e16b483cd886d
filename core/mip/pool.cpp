// CPool: construction, reset, memory growth, dropping of unused records and compaction.
// See pool.h for the storage, the record states and the use counters.
//
// Every operation here that changes the storage runs with m_sPoolLock held for writing by its
// caller (addCtr's reservation), or before the pool is shared (constructors, reading an image).
// Growth allocates first and installs only on success: a failed allocation leaves the arrays,
// the capacities and the growth counts as they were.
#include "pool.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <ostream>

#include "except.h"
#include "mipLocks.h"

const int CPool::NIL = -1;

namespace {

const char kAllocCtrsText[] = "CPool::allocMemForConstraints: ";
const char kAllocEntriesText[] = "CPool::allocMemForEntries: ";
const char kReallocCtrsText[] = "CPool::reallocMemForConstraints: ";
const char kReallocEntriesText[] = "CPool::reallocMemForEntries: ";

// Throws a CMemoryException whose text (at most MSG_BUF_LEN - 1 characters) is the prefix
// followed by as much of the allocator's message as fits.
[[noreturn]] void throwPoolMemory(const char* prefix, const char* what) {
    char buf[CPool::MSG_BUF_LEN];
    std::snprintf(buf, sizeof buf, "%s%s", prefix, what ? what : "");
    throw new CMemoryException(buf);
}

// new T[count] with at least one element; an allocator failure becomes the pool's exception.
template <class T>
T* poolAlloc(long long count, const char* prefix) {
    if (count < 0 || count > INT_MAX) throwPoolMemory(prefix, "size beyond the int range");
    try {
        return new T[count > 0 ? static_cast<size_t>(count) : 1];
    } catch (const std::bad_alloc& e) {
        throwPoolMemory(prefix, e.what());
    }
}

// New capacity after a growth: GROWTH_FAST_FACTOR times base for the first GROWTH_FAST_STEPS
// growths, GROWTH_SLOW_FACTOR times base after; at least base + 1 and at most INT_MAX.
long long grownCapacity(int growthNum, long long base) {
    const long long factor =
        growthNum <= CPool::GROWTH_FAST_STEPS ? CPool::GROWTH_FAST_FACTOR : CPool::GROWTH_SLOW_FACTOR;
    long long cap = std::max(factor * base, base + 1);
    return std::min(cap, static_cast<long long>(INT_MAX));
}

} // namespace

void CPool::initLock() {
    pthread_rwlock_init(&m_sPoolLock, nullptr);
    pthread_mutex_init(&m_sPlaceLock, nullptr);
}

bool CPool::decUse(structCtr& rec, int slot) {
    int* p = &rec.m_iUse[slot];
    int v = __atomic_load_n(p, __ATOMIC_RELAXED);
    for (;;) {
        const unsigned int u = static_cast<unsigned int>(v);
        if ((u & ~USE_MARK) == 0) return false;
        const int next = static_cast<int>(u - 1u);
        if (__atomic_compare_exchange_n(p, &v, next, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) return true;
    }
}

CPool::CPool(int maxCtrs, int maxEntries, double violTol, CTree* tree, std::ostream* log)
    : m_iMaxCtrNum(maxCtrs), m_iMaxEntryNum(maxEntries), m_iEntryNum(0), m_iGarbageNum(0),
      m_iEntryGrowthNum(0), m_iCtrGrowthNum(0), m_iFreeHd(NIL), m_iCtrNum(0), m_piHdPos(nullptr),
      m_pCtr(nullptr), m_pEntry(nullptr), m_dPoolViolTol(violTol), m_pTree(tree),
      m_pMemMutex(nullptr), m_pLogStream(log) {
    if (maxCtrs < 0 || maxEntries < 0) throw new CDataException("CPool::CPool(): negative capacity");
    allocMemForConstraints();
    try {
        allocMemForEntries();
    } catch (...) {
        delete[] m_pCtr;
        delete[] m_piHdPos;
        m_pCtr = nullptr;
        m_piHdPos = nullptr;
        throw;
    }
    recountOwners();
    initLock();
}

CPool::CPool()
    : m_iMaxCtrNum(0), m_iMaxEntryNum(0), m_iEntryNum(0), m_iGarbageNum(0), m_iEntryGrowthNum(0),
      m_iCtrGrowthNum(0), m_iFreeHd(NIL), m_iCtrNum(0), m_piHdPos(nullptr), m_pCtr(nullptr),
      m_pEntry(nullptr), m_dPoolViolTol(0.0), m_pTree(nullptr), m_pMemMutex(nullptr),
      m_pLogStream(nullptr) {
    recountOwners();
    initLock();
}

CPool::CPool(const CPool& other)
    : m_iMaxCtrNum(other.m_iMaxCtrNum), m_iMaxEntryNum(other.m_iMaxEntryNum), m_iEntryNum(0),
      m_iGarbageNum(0), m_iEntryGrowthNum(other.m_iEntryGrowthNum),
      m_iCtrGrowthNum(other.m_iCtrGrowthNum), m_iFreeHd(other.m_iFreeHd), m_iCtrNum(0),
      m_piHdPos(nullptr), m_pCtr(nullptr), m_pEntry(nullptr), m_dPoolViolTol(other.m_dPoolViolTol),
      m_pTree(nullptr), m_pMemMutex(other.m_pMemMutex), m_pLogStream(other.m_pLogStream) {
    allocMemForConstraints();
    try {
        allocMemForEntries();
    } catch (...) {
        delete[] m_pCtr;
        delete[] m_piHdPos;
        throw;
    }
    if (m_iMaxCtrNum > 0 && other.m_piHdPos)
        std::memcpy(m_piHdPos, other.m_piHdPos, sizeof(int) * static_cast<size_t>(m_iMaxCtrNum));
    int num = other.m_iCtrNum;
    int entryNum = 0;
    copy(num, entryNum, const_cast<structCtr*>(other.m_pCtr), m_pCtr, m_pEntry, m_piHdPos);
    m_iCtrNum = num;
    m_iEntryNum = entryNum;
    recountOwners();
    initLock();
}

CPool::~CPool() {
    pthread_rwlock_destroy(&m_sPoolLock);
    pthread_mutex_destroy(&m_sPlaceLock);
    delete[] m_piHdPos;
    delete[] m_pCtr;
    delete[] m_pEntry;
}

void CPool::reset() {
    m_iCtrNum = 0;
    m_iEntryNum = 0;
    m_iGarbageNum = 0;
    m_iCtrGrowthNum = 0;
    m_iEntryGrowthNum = 0;
    m_iFreeHd = NIL;
    m_pMemMutex = nullptr;
    recountOwners();
}

void CPool::recountOwners() {
    std::fill(m_iOwnerCount, m_iOwnerCount + OWNER_BUCKETS, 0);
    for (int pos = 0; pos < m_iCtrNum; ++pos) {
        const structCtr& rec = m_pCtr[pos];
        if (rec.m_uState == STATE_COMPLETE && rec.m_iNode > OWNER_GLOBAL) ++m_iOwnerCount[ownerBucket(rec.m_iNode)];
    }
}

// ---- memory ----------------------------------------------------------------------------

void CPool::allocMemForConstraints() {
    structCtr* ctr = poolAlloc<structCtr>(m_iMaxCtrNum, kAllocCtrsText);
    int* hdPos = nullptr;
    try {
        hdPos = poolAlloc<int>(m_iMaxCtrNum, kAllocCtrsText);
    } catch (...) {
        delete[] ctr;
        throw;
    }
    // Handles not yet issued map to NIL, so that a lookup of one finds no record.
    std::fill(hdPos, hdPos + std::max(m_iMaxCtrNum, 1), NIL);
    delete[] m_pCtr;
    delete[] m_piHdPos;
    m_pCtr = ctr;
    m_piHdPos = hdPos;
}

void CPool::allocMemForEntries() {
    structEntry* entries = poolAlloc<structEntry>(m_iMaxEntryNum, kAllocEntriesText);
    delete[] m_pEntry;
    m_pEntry = entries;
}

void CPool::reallocMemForConstraints() {
    const int oldCap = m_iMaxCtrNum;
    if (oldCap == INT_MAX) throwPoolMemory(kReallocCtrsText, "capacity beyond the int range");
    const int newCap = static_cast<int>(grownCapacity(m_iCtrGrowthNum + 1, oldCap));
    MutexGuard mem(m_pMemMutex);
    if (m_pLogStream) {
        *m_pLogStream << "Pool: Reallocate memory for constraints; old size " << oldCap << ", new size "
                      << newCap << std::endl;
    }
    structCtr* ctr = poolAlloc<structCtr>(newCap, kReallocCtrsText);
    int* hdPos = nullptr;
    try {
        hdPos = poolAlloc<int>(newCap, kReallocCtrsText);
    } catch (...) {
        delete[] ctr;
        throw;
    }
    if (oldCap > 0) std::memcpy(hdPos, m_piHdPos, sizeof(int) * static_cast<size_t>(oldCap));
    std::fill(hdPos + oldCap, hdPos + newCap, NIL);
    int num = m_iCtrNum;
    int entryNum = 0;
    copy(num, entryNum, m_pCtr, ctr, m_pEntry, hdPos);
    delete[] m_pCtr;
    delete[] m_piHdPos;
    m_pCtr = ctr;
    m_piHdPos = hdPos;
    m_iMaxCtrNum = newCap;
    m_iCtrNum = num;
    m_iEntryNum = entryNum;
    m_iGarbageNum = 0;
    ++m_iCtrGrowthNum;
}

void CPool::reallocMemForEntries(int need) {
    const int oldCap = m_iMaxEntryNum;
    if (need < 0) need = 0;
    const int newCap = static_cast<int>(std::max<long long>(grownCapacity(m_iEntryGrowthNum + 1, need), need));
    MutexGuard mem(m_pMemMutex);
    if (m_pLogStream) {
        *m_pLogStream << "Pool: Reallocate memory for buffer; old size " << oldCap << ", new size " << newCap
                      << std::endl;
    }
    structEntry* entries = poolAlloc<structEntry>(newCap, kReallocEntriesText);
    int num = m_iCtrNum;
    int entryNum = 0;
    copy(num, entryNum, m_pCtr, m_pCtr, entries, m_piHdPos);
    delete[] m_pEntry;
    m_pEntry = entries;
    m_iMaxEntryNum = newCap;
    m_iCtrNum = num;
    m_iEntryNum = entryNum;
    m_iGarbageNum = 0;
    ++m_iEntryGrowthNum;
}

// ---- dropping and compaction --------------------------------------------------------------

void CPool::freeNotUsedCtrs() {
    for (int pos = 0; pos < m_iCtrNum; ++pos) {
        structCtr& rec = m_pCtr[pos];
        if (rec.m_uState != STATE_COMPLETE || rec.m_iNode < OWNER_GLOBAL) continue;
        bool used = false;
        for (int t = 0; t < THREAD_CAP && !used; ++t) used = rec.m_iUse[t] != 0;
        if (used) continue;
        rec.m_uState = STATE_DELETED;
        countOwner(rec.m_iNode, -1);
        m_iGarbageNum += rec.m_iSize;
    }
    // Pack the records; the entries stay where they are (their gaps are garbage).
    int kept = 0;
    for (int pos = 0; pos < m_iCtrNum; ++pos) {
        structCtr& rec = m_pCtr[pos];
        if (rec.m_uState == STATE_DELETED) {
            m_piHdPos[rec.m_iHd] = m_iFreeHd;
            m_iFreeHd = rec.m_iHd;
            continue;
        }
        if (kept != pos) m_pCtr[kept] = rec;
        m_piHdPos[m_pCtr[kept].m_iHd] = kept;
        ++kept;
    }
    m_iCtrNum = kept;
}

void CPool::compressPool() {
    int num = m_iCtrNum;
    int entryNum = 0;
    copy(num, entryNum, m_pCtr, m_pCtr, m_pEntry, m_piHdPos);
    m_iCtrNum = num;
    m_iEntryNum = entryNum;
    m_iGarbageNum = 0;
}

void CPool::copy(int& num, int& entryNum, structCtr* src, structCtr* dst, structEntry* entries,
                 int* hdPos) {
    int kept = 0;
    long long pos = 0; // running position in entries
    for (int k = 0; k < num; ++k) {
        const structCtr& rec = src[k];
        if (rec.m_uState == STATE_DELETED) {
            hdPos[rec.m_iHd] = m_iFreeHd;
            m_iFreeHd = rec.m_iHd;
            continue;
        }
        structEntry* from = rec.m_pEntry;
        const int size = rec.m_iSize;
        if (&dst[kept] != &rec) dst[kept] = rec;
        structEntry* to = entries + pos;
        // memmove: in place the target lies at or below the source and the ranges may overlap;
        // the entries of a record still being written are moved as raw bytes.
        if (size > 0 && to != from) std::memmove(static_cast<void*>(to), from, sizeof(structEntry) * static_cast<size_t>(size));
        dst[kept].m_pEntry = to;
        hdPos[dst[kept].m_iHd] = kept;
        pos += size;
        ++kept;
    }
    num = kept;
    entryNum = static_cast<int>(pos);
}
