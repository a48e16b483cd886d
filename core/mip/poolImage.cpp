// CPool: the pool's image in the state file, and the storage check.
//
// Image (raw host order, fields back to back without alignment):
//     m_iMaxCtrNum, m_iMaxEntryNum, E (entries that follow), m_iCtrNum, m_iFreeHd   (int32 each)
//     m_iCtrNum records in position order, RECORD_IMAGE_BYTES (48 + 4T) each:
//         0 m_iHd | 4 m_uState | 8 m_cScale | 9..11 zero | 12 m_iNode | 16 m_iSize |
//         20 m_iUse[0..T-1] | 20+4T m_uType | 24+4T m_dLhs | 32+4T m_dRhs | 40+4T eight zero bytes
//     the handle map, m_iMaxCtrNum int32
//     E entries, record by record in position order, ENTRY_IMAGE_BYTES (16) each:
//         0 m_iCol | 4..7 zero | 8 m_dVal
// Every field is written and read with memcpy at its offset. The image is read in bounded chunks
// (a short stream fails before any large allocation) and checked as a whole before anything is
// installed: counts against capacities, record sizes against E, states, owners, counters, sides
// within the infinite side INF, finite entries with indices of at least 0, and the handles (every
// live handle maps to its record, the free list is a chain of distinct handles, and live and free
// handles together are exactly 0..K-1, which keeps the next new handle unused). Whether an entry's
// index names a line of the problem is the owner's check (CMIP::serialize).
#include "pool.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <vector>

#include "except.h"
#include "lp.h"

namespace {

constexpr int kRecHd = 0;
constexpr int kRecState = 4;
constexpr int kRecScale = 8;
constexpr int kRecNode = 12;
constexpr int kRecSize = 16;
constexpr int kRecUse = 20;
constexpr int kRecType = kRecUse + 4 * CPool::THREAD_CAP;
constexpr int kRecLhs = kRecType + 4;
constexpr int kRecRhs = kRecLhs + 8;
constexpr int kEntryCol = 0;
constexpr int kEntryVal = 8;
// Bytes read at a time from the stream.
constexpr long long kChunkBytes = 1 << 20;

template <class T>
void put(char* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

template <class T>
T get(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[noreturn]] void damaged(const char* why) {
    char text[CPool::MSG_BUF_LEN];
    std::snprintf(text, sizeof text, "CPool::serialize(): damaged image (%s)", why);
    throw new CDataException(text);
}

// Reads count items of itemBytes bytes into bytes, chunk by chunk; a short stream throws.
void readBlock(std::iostream& stream, long long count, long long itemBytes, std::vector<char>& bytes) {
    const long long total = count * itemBytes;
    bytes.clear();
    while (static_cast<long long>(bytes.size()) < total) {
        const long long want = std::min(kChunkBytes, total - static_cast<long long>(bytes.size()));
        const size_t at = bytes.size();
        bytes.resize(at + static_cast<size_t>(want));
        stream.read(bytes.data() + at, static_cast<std::streamsize>(want));
        if (!stream || stream.gcount() != static_cast<std::streamsize>(want))
            throw new CDataException("CPool::serialize(): image truncated");
    }
}

// new T[count] (at least one element); an allocator failure becomes the pool's memory exception
// with the prefix of the allocation it stands for.
template <class T>
std::unique_ptr<T[]> allocImageArray(int count, const char* prefix) {
    try {
        return std::unique_ptr<T[]>(new T[count > 0 ? static_cast<size_t>(count) : 1]);
    } catch (const std::bad_alloc& e) {
        char buf[CPool::MSG_BUF_LEN];
        std::snprintf(buf, sizeof buf, "%s%s", prefix, e.what());
        throw new CMemoryException(buf);
    }
}

} // namespace

void CPool::serialize(std::iostream& stream, bool write) {
    if (write) {
        long long total = 0;
        for (int pos = 0; pos < m_iCtrNum; ++pos) total += m_pCtr[pos].m_iSize;
        char head[IMAGE_HEADER_BYTES];
        put<int>(head, m_iMaxCtrNum);
        put<int>(head + 4, m_iMaxEntryNum);
        put<int>(head + 8, static_cast<int>(total));
        put<int>(head + 12, m_iCtrNum);
        put<int>(head + 16, m_iFreeHd);
        stream.write(head, sizeof head);
        char rec[RECORD_IMAGE_BYTES];
        for (int pos = 0; pos < m_iCtrNum; ++pos) {
            const structCtr& r = m_pCtr[pos];
            std::memset(rec, 0, sizeof rec);
            put<int>(rec + kRecHd, r.m_iHd);
            put<unsigned int>(rec + kRecState, r.m_uState);
            put<signed char>(rec + kRecScale, r.m_cScale);
            put<int>(rec + kRecNode, r.m_iNode);
            put<int>(rec + kRecSize, r.m_iSize);
            for (int t = 0; t < THREAD_CAP; ++t) put<int>(rec + kRecUse + 4 * t, r.m_iUse[t]);
            put<unsigned int>(rec + kRecType, r.m_uType);
            put<double>(rec + kRecLhs, r.m_dLhs);
            put<double>(rec + kRecRhs, r.m_dRhs);
            stream.write(rec, sizeof rec);
        }
        if (m_iMaxCtrNum > 0)
            stream.write(reinterpret_cast<const char*>(m_piHdPos), sizeof(int) * static_cast<size_t>(m_iMaxCtrNum));
        char entry[ENTRY_IMAGE_BYTES];
        for (int pos = 0; pos < m_iCtrNum; ++pos) {
            const structCtr& r = m_pCtr[pos];
            for (int k = 0; k < r.m_iSize; ++k) {
                std::memset(entry, 0, sizeof entry);
                put<int>(entry + kEntryCol, r.m_pEntry[k].m_iCol);
                put<double>(entry + kEntryVal, r.m_pEntry[k].m_dVal);
                stream.write(entry, sizeof entry);
            }
        }
        return;
    }

    // ---- reading: everything is checked before anything is installed ----
    std::vector<char> head;
    readBlock(stream, 1, IMAGE_HEADER_BYTES, head);
    const int maxCtr = get<int>(head.data());
    const int maxEntry = get<int>(head.data() + 4);
    const int entryNum = get<int>(head.data() + 8);
    const int ctrNum = get<int>(head.data() + 12);
    const int freeHd = get<int>(head.data() + 16);
    if (maxCtr < 0 || maxEntry < 0 || entryNum < 0 || ctrNum < 0) damaged("negative count");
    if (ctrNum > maxCtr) damaged("more records than capacity");
    if (entryNum > maxEntry) damaged("more entries than capacity");
    if (freeHd != NIL && (freeHd < 0 || freeHd >= maxCtr)) damaged("free handle out of range");

    std::vector<char> recBytes, mapBytes, entryBytes;
    readBlock(stream, ctrNum, RECORD_IMAGE_BYTES, recBytes);
    readBlock(stream, maxCtr, 4, mapBytes);
    readBlock(stream, entryNum, ENTRY_IMAGE_BYTES, entryBytes);

    auto mapAt = [&](int h) { return get<int>(mapBytes.data() + 4LL * h); };
    long long sizeSum = 0;
    long long garbage = 0;
    std::vector<char> seen(static_cast<size_t>(maxCtr), 0);
    for (int pos = 0; pos < ctrNum; ++pos) {
        const char* r = recBytes.data() + static_cast<long long>(pos) * RECORD_IMAGE_BYTES;
        const int hd = get<int>(r + kRecHd);
        const unsigned int state = get<unsigned int>(r + kRecState);
        const int node = get<int>(r + kRecNode);
        const int size = get<int>(r + kRecSize);
        if (hd < 0 || hd >= maxCtr) damaged("record handle out of range");
        if (mapAt(hd) != pos) damaged("handle map does not name the record");
        seen[static_cast<size_t>(hd)] = 1;
        if (state != STATE_COMPLETE && state != STATE_DELETED) damaged("record state");
        if (node < OWNER_COLUMN) damaged("record owner");
        if (size < 0) damaged("negative record size");
        for (int t = 0; t < THREAD_CAP; ++t)
            if (get<int>(r + kRecUse + 4 * t) < 0) damaged("negative use counter");
        const double lhs = get<double>(r + kRecLhs), rhs = get<double>(r + kRecRhs);
        if (node == OWNER_COLUMN) {
            if (!(std::fabs(lhs) < CLP::INF)) damaged("cost of a pooled column");
            if (!(std::fabs(rhs) <= CLP::INF)) damaged("upper bound of a pooled column");
        } else if (!(std::fabs(lhs) <= CLP::INF && std::fabs(rhs) <= CLP::INF)) {
            damaged("side of a pooled row"); // an absent side is INF, NaN no side at all
        }
        sizeSum += size;
        if (state == STATE_DELETED) garbage += size;
    }
    if (sizeSum != entryNum) damaged("record sizes do not add up to the entries");
    // An entry names a column of the LP (a row for a pooled column) and holds a number; the
    // owner checks the index against its problem.
    for (int k = 0; k < entryNum; ++k) {
        const char* e = entryBytes.data() + static_cast<long long>(k) * ENTRY_IMAGE_BYTES;
        if (get<int>(e + kEntryCol) < 0) damaged("entry index");
        if (!std::isfinite(get<double>(e + kEntryVal))) damaged("entry value");
    }
    long long handles = ctrNum;
    for (int h = freeHd; h != NIL;) {
        if (h < 0 || h >= maxCtr) damaged("free handle out of range");
        if (seen[static_cast<size_t>(h)]) damaged("free list repeats a handle or names a record");
        seen[static_cast<size_t>(h)] = 1;
        ++handles;
        h = mapAt(h);
    }
    for (long long h = 0; h < handles; ++h)
        if (!seen[static_cast<size_t>(h)]) damaged("handles are not numbered from 0");

    // Install: allocate first, so that a failure leaves the pool as it was.
    std::unique_ptr<structCtr[]> ctr = allocImageArray<structCtr>(maxCtr, "CPool::allocMemForConstraints: ");
    std::unique_ptr<int[]> hdPos = allocImageArray<int>(maxCtr, "CPool::allocMemForConstraints: ");
    std::unique_ptr<structEntry[]> entries = allocImageArray<structEntry>(maxEntry, "CPool::allocMemForEntries: ");
    if (maxCtr > 0) std::memcpy(hdPos.get(), mapBytes.data(), mapBytes.size());
    for (int k = 0; k < entryNum; ++k) {
        const char* e = entryBytes.data() + static_cast<long long>(k) * ENTRY_IMAGE_BYTES;
        entries[k].m_iCol = get<int>(e + kEntryCol);
        entries[k].m_dVal = get<double>(e + kEntryVal);
    }
    long long at = 0;
    for (int pos = 0; pos < ctrNum; ++pos) {
        const char* r = recBytes.data() + static_cast<long long>(pos) * RECORD_IMAGE_BYTES;
        structCtr& c = ctr[pos];
        c.m_iHd = get<int>(r + kRecHd);
        c.m_uState = get<unsigned int>(r + kRecState);
        c.m_cScale = get<signed char>(r + kRecScale);
        c.m_iNode = get<int>(r + kRecNode);
        c.m_iSize = get<int>(r + kRecSize);
        for (int t = 0; t < THREAD_CAP; ++t) c.m_iUse[t] = get<int>(r + kRecUse + 4 * t);
        c.m_uType = get<unsigned int>(r + kRecType);
        c.m_dLhs = get<double>(r + kRecLhs);
        c.m_dRhs = get<double>(r + kRecRhs);
        c.m_pEntry = entries.get() + at;
        at += c.m_iSize;
    }
    delete[] m_pCtr;
    delete[] m_piHdPos;
    delete[] m_pEntry;
    m_pCtr = ctr.release();
    m_piHdPos = hdPos.release();
    m_pEntry = entries.release();
    m_iMaxCtrNum = maxCtr;
    m_iMaxEntryNum = maxEntry;
    m_iEntryNum = entryNum;
    m_iCtrNum = ctrNum;
    m_iFreeHd = freeHd;
    // Deleted records read back still hold their entries: those are garbage.
    m_iGarbageNum = static_cast<int>(garbage);
    recountOwners();
}

const char* CPool::checkStorage() const {
    if (m_iCtrNum < 0 || m_iCtrNum > m_iMaxCtrNum) return "record count outside the capacity";
    if (m_iEntryNum < 0 || m_iEntryNum > m_iMaxEntryNum) return "entry count outside the capacity";
    std::vector<char> seen(static_cast<size_t>(m_iMaxCtrNum), 0);
    long long expected = 0; // running entry position
    long long garbage = 0;
    for (int pos = 0; pos < m_iCtrNum; ++pos) {
        const structCtr& r = m_pCtr[pos];
        if (r.m_iHd < 0 || r.m_iHd >= m_iMaxCtrNum) return "record handle out of range";
        if (m_piHdPos[r.m_iHd] != pos) return "handle map does not name the record";
        if (seen[static_cast<size_t>(r.m_iHd)]) return "handle used twice";
        seen[static_cast<size_t>(r.m_iHd)] = 1;
        const long long start = r.m_pEntry - m_pEntry;
        if (start < expected) return "entries out of record order";
        if (start + r.m_iSize > m_iEntryNum) return "entries beyond the entries in use";
        if (r.m_uState == STATE_DELETED) garbage += r.m_iSize;
        garbage += start - expected; // the gap before this record
        expected = start + r.m_iSize;
    }
    garbage += m_iEntryNum - expected;
    if (garbage != m_iGarbageNum) return "garbage count does not match the gaps";
    long long handles = m_iCtrNum;
    for (int h = m_iFreeHd; h != NIL;) {
        if (h < 0 || h >= m_iMaxCtrNum) return "free handle out of range";
        if (seen[static_cast<size_t>(h)]) return "free list repeats a handle or names a record";
        seen[static_cast<size_t>(h)] = 1;
        ++handles;
        h = m_piHdPos[h];
    }
    for (long long h = 0; h < handles; ++h)
        if (!seen[static_cast<size_t>(h)]) return "handles are not numbered from 0";
    std::vector<int> owners(static_cast<size_t>(OWNER_BUCKETS), 0);
    for (int pos = 0; pos < m_iCtrNum; ++pos) {
        const structCtr& r = m_pCtr[pos];
        if (r.m_uState == STATE_COMPLETE && r.m_iNode > OWNER_GLOBAL) ++owners[static_cast<size_t>(ownerBucket(r.m_iNode))];
    }
    for (int b = 0; b < OWNER_BUCKETS; ++b)
        if (owners[static_cast<size_t>(b)] != m_iOwnerCount[b]) return "owner counts do not match the records";
    return nullptr;
}
