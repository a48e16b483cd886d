// Shared allocation helper of the core: every count is checked before it becomes a size.
// Element counts are checked in 64 bits against the int range before anything is allocated:
// a negative or oversized count throws a CDataException (prefix + "invalid size N").
// An allocator failure throws a CMemoryException whose text is built in msgBuf (256 characters):
// the prefix, then at most 128 characters of the allocator's description of the failure.
#ifndef ZORVA_ALLOC_H
#define ZORVA_ALLOC_H

#include <climits>
#include <cstdio>
#include <new>

#include "except.h"

namespace zorva {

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
