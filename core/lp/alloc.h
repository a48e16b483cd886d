// Shared allocation helper of the core: every count is checked before it becomes a size.
// Element counts are checked in 64 bits against the int range before anything is allocated:
// a negative or oversized count throws a CDataException (prefix + "invalid size N").
// An allocator failure throws a CMemoryException whose text is built in msgBuf (256 characters):
// the prefix, then at most 128 characters of the allocator's description of the failure.
#ifndef ZORVA_ALLOC_H
#define ZORVA_ALLOC_H

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <type_traits>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "except.h"

namespace zorva {

// Bulk mapping of work blocks that a solve writes soon and mostly (prefaultBlock). On virtual
// machines the first touch of a page costs a fault of about 12 microseconds, while mapping pages
// in bulk costs under 1 microsecond each, so bulk mapping pays when more than about a fifteenth of
// a block's pages would be touched anyway. It is meant for blocks that are filled at once (the
// factor pools and packed lines, the scaling rounds), never for capacities kept in reserve (the
// multiplicator store, the room for generated lines), which would then take memory they never
// use. Blocks below the lower limit come from memory the allocator holds already; above the upper
// limit the faults are a small part of the work that fills the block.
constexpr size_t PREFAULT_MIN_BYTES = 64 * 1024;
constexpr size_t PREFAULT_MAX_BYTES = 16 * 1024 * 1024;

// Maps the whole pages inside [p, p + bytes) for writing (Linux 5.14 and later; elsewhere, and
// when the kernel refuses, the pages are mapped on first touch as usual). The contents are not
// changed: memory that is already mapped stays as it is.
inline void prefaultBlock(void* p, size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    if (p == nullptr || bytes < PREFAULT_MIN_BYTES || bytes > PREFAULT_MAX_BYTES) return;
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + page - 1) / page * page;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) / page * page;
    if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)bytes;
#endif
}

// Retained work blocks. A solve makes its large work blocks (the factor pools, the matrix and
// simplex arrays) anew for every problem object and frees them with it, and the allocator gives
// such blocks back to the system; the next object then meets every page of them as a new page,
// at the fault cost above. takeBlock and giveBlock keep freed blocks from 64 KiB up in a small
// process-wide store, bounded in total (BLOCK_RETENTION_DEFAULT_BYTES unless changed with
// setBlockRetention), and hand them out again for requests they fit without wasting more than
// half of them. A kept block keeps the pages it had mapped, so repeated solves in one process
// (a user's loop, the nodes of a search, a benchmark) touch no fresh pages for them. The store
// is shared by all threads under one lock; only blocks from 64 KiB pass through it.
constexpr size_t BLOCK_RETAIN_MIN_BYTES = 64 * 1024;
constexpr size_t BLOCK_RETENTION_DEFAULT_BYTES = 64 * 1024 * 1024;

// A block of at least bytes bytes, aligned as operator new aligns; its contents are undefined.
// When reused is given, it tells whether the block came from the store (its pages were mapped by
// an earlier user, so there is nothing to gain from mapping them in bulk). Throws std::bad_alloc
// when no memory is left.
void* takeBlock(size_t bytes, bool* reused = nullptr);

// Frees a block from takeBlock (null is allowed), keeping it for reuse when the store has room.
void giveBlock(void* p) noexcept;

// Sets the most bytes the store keeps (0 keeps none and frees what it holds); returns the
// previous limit.
size_t setBlockRetention(size_t bytes);

// Arrays of trivial element types on retained blocks: count elements (at least one), freed
// with giveArray.
template <class T>
T* takeArray(size_t count, bool* reused = nullptr) {
    static_assert(std::is_trivial<T>::value, "retained blocks hold trivial elements only");
    return static_cast<T*>(takeBlock(sizeof(T) * (count > 0 ? count : 1), reused));
}

template <class T>
void giveArray(T* p) noexcept {
    giveBlock(static_cast<void*>(p));
}

[[noreturn]] inline void throwMemoryError(char* msgBuf, const char* prefix, const char* what) {
    std::snprintf(msgBuf, 256, "%s%.128s", prefix ? prefix : "", what ? what : "");
    throw new CMemoryException(msgBuf);
}

// Throws CDataException when count is negative or beyond INT_MAX.
inline void checkCount(long long count, char* msgBuf, const char* prefix) {
    if (count < 0 || count > static_cast<long long>(INT_MAX)) {
        std::snprintf(msgBuf, 256, "%sinvalid size %lld", prefix ? prefix : "", count);
        throw new CDataException(msgBuf);
    }
}

// new T[count] (count checked); at least one element is allocated so the pointer is never null.
template <class T>
T* allocArray(long long count, char* msgBuf, const char* prefix) {
    checkCount(count, msgBuf, prefix);
    try {
        return new T[count > 0 ? static_cast<size_t>(count) : 1];
    } catch (const std::bad_alloc& e) {
        throwMemoryError(msgBuf, prefix, e.what());
    }
}

// A byte block of count elements of elemBytes bytes each (count checked, byte size in 64 bits).
inline char* allocBlock(long long count, long long elemBytes, char* msgBuf, const char* prefix) {
    checkCount(count, msgBuf, prefix);
    const long long bytes = count * elemBytes; // count <= INT_MAX, elemBytes small: no overflow
    try {
        return new char[bytes > 0 ? static_cast<size_t>(bytes) : 1];
    } catch (const std::bad_alloc& e) {
        throwMemoryError(msgBuf, prefix, e.what());
    }
}

} // namespace zorva

#endif
