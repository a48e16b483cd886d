// The registry of work-array borrows of builds with ZORVA_CHECKS (see workViews.h).
//
// The registry is one table of constant size shared by all threads under one mutex: taking a
// borrow never allocates (borrows are taken inside the simplex and search loops), and a conflict
// between two threads that use the same object is caught as well as one inside a thread. A slot
// holds the byte range, the array's name and the holder's name; a free slot has a null holder.
// Searching the table costs a scan up to the highest slot in use, which stays small: a thread
// holds a few borrows at a time.
#ifdef ZORVA_CHECKS

#include "workViews.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "except.h"

namespace zorva {

namespace {

// Borrows held at once by all threads together; a full table is reported like a conflict.
constexpr int MAX_HELD_RANGES = 4096;
// Length of the text of a conflict (the exception keeps 255 characters).
constexpr int CONFLICT_TEXT_LEN = 256;

struct HeldRange {
    const unsigned char* begin;
    const unsigned char* end;
    const char* array;
    const char* holder; // null: free slot
};

std::mutex registryMutex;
HeldRange heldRanges[MAX_HELD_RANGES];
int slotsInUse = 0; // slots 0..slotsInUse-1 may be taken; all from there on are free
int heldCount = 0;

} // namespace

int acquireWorkRange(const char* array, const void* begin, std::size_t bytes, const char* holder) {
    if (bytes == 0 || begin == nullptr) return -1;
    const unsigned char* b = static_cast<const unsigned char*>(begin);
    const unsigned char* e = b + bytes;
    char text[CONFLICT_TEXT_LEN];
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        int freeSlot = -1;
        for (int s = 0; s < slotsInUse; ++s) {
            const HeldRange& h = heldRanges[s];
            if (h.holder == nullptr) {
                if (freeSlot < 0) freeSlot = s;
                continue;
            }
            if (h.begin < e && b < h.end) {
                std::snprintf(text, sizeof text, "work array %s: %s borrows a range that %s holds (as %s)", array,
                              holder, h.holder, h.array);
                freeSlot = -2;
                break;
            }
        }
        if (freeSlot == -1 && slotsInUse < MAX_HELD_RANGES) freeSlot = slotsInUse++;
        if (freeSlot >= 0) {
            heldRanges[freeSlot] = HeldRange{b, e, array, holder};
            ++heldCount;
            return freeSlot;
        }
        if (freeSlot == -1)
            std::snprintf(text, sizeof text, "work array %s: %s borrows while %d ranges are held", array, holder,
                          MAX_HELD_RANGES);
    }
    throw new CDataException(text);
}

void releaseWorkRange(int slot) noexcept {
    if (slot < 0) return;
    std::lock_guard<std::mutex> lock(registryMutex);
    heldRanges[slot].holder = nullptr;
    --heldCount;
    while (slotsInUse > 0 && heldRanges[slotsInUse - 1].holder == nullptr) --slotsInUse;
}

void workArrayMoved(const char* array, const void* oldBegin, std::size_t bytes, const void* newBegin) noexcept {
    if (oldBegin == nullptr || newBegin == nullptr || oldBegin == newBegin) return;
    const unsigned char* ob = static_cast<const unsigned char*>(oldBegin);
    const unsigned char* oe = ob + bytes;
    const unsigned char* nb = static_cast<const unsigned char*>(newBegin);
    std::lock_guard<std::mutex> lock(registryMutex);
    for (int s = 0; s < slotsInUse; ++s) {
        HeldRange& h = heldRanges[s];
        if (h.holder == nullptr || h.begin < ob || h.begin >= oe || std::strcmp(h.array, array) != 0) continue;
        h.end = nb + (h.end - ob);
        h.begin = nb + (h.begin - ob);
    }
}

int heldWorkRanges() noexcept {
    std::lock_guard<std::mutex> lock(registryMutex);
    return heldCount;
}

} // namespace zorva

#endif
