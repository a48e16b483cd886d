// The store of retained work blocks (see alloc.h). Every block carries a header in front of the
// address handed out: its usable size, and a mark that tells a block handed out by takeBlock
// apart from a block the store keeps and from anything else passed to giveBlock by mistake (a
// block given back twice would otherwise sit in the store twice and be handed out to two users).
// Under AddressSanitizer a kept block is poisoned until it is handed out again, so that a stale
// pointer into it is still reported as a use after free.
#include "alloc.h"

#include <cstdlib>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ZORVA_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define ZORVA_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define ZORVA_POISON(p, n) ((void)(p), (void)(n))
#define ZORVA_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace zorva {

namespace {

// The header keeps the handed-out address aligned as operator new aligns its blocks.
constexpr size_t HEADER_BYTES = alignof(std::max_align_t) > 16 ? alignof(std::max_align_t) : 16;
constexpr size_t BLOCK_MARK = 0x5a4f5256412d424bULL; // handed out
constexpr size_t KEPT_MARK = 0x5a4f5256412d4b50ULL;  // kept in the store
// Retained sizes are whole pages, so that a block serves the next request of about its size.
constexpr size_t SIZE_GRAIN = 4096;
// Most blocks the store keeps at once: a solve has a few dozen large blocks.
constexpr int STORE_SLOTS = 64;

struct Header {
    size_t bytes; // usable bytes after the header
    size_t mark;
};
static_assert(sizeof(Header) <= HEADER_BYTES, "header fits its room");

struct Store {
    std::mutex lock;
    size_t limit = BLOCK_RETENTION_DEFAULT_BYTES;
    size_t held = 0;
    int num = 0;
    Header* block[STORE_SLOTS] = {};
};

// Never destroyed: blocks may be given back by objects that outlive static destruction.
Store& store() {
    static Store* s = new Store;
    return *s;
}

void release(Header* h) {
    h->mark = 0;
    ::operator delete(static_cast<void*>(h));
}

// Drops the oldest kept blocks until held + extra fits the limit; the caller holds the lock.
void trimTo(Store& s, size_t extra, Header** freed, int& freedNum) {
    int drop = 0;
    while (drop < s.num && s.held + extra > s.limit) s.held -= s.block[drop++]->bytes;
    for (int i = 0; i < drop; ++i) freed[freedNum++] = s.block[i];
    for (int i = drop; i < s.num; ++i) s.block[i - drop] = s.block[i];
    s.num -= drop;
}

} // namespace

void* takeBlock(size_t bytes, bool* reused) {
    if (reused != nullptr) *reused = false;
    if (bytes < BLOCK_RETAIN_MIN_BYTES) {
        Header* h = static_cast<Header*>(::operator new(HEADER_BYTES + bytes));
        h->bytes = bytes;
        h->mark = BLOCK_MARK;
        return reinterpret_cast<char*>(h) + HEADER_BYTES;
    }
    if (bytes > static_cast<size_t>(-1) - HEADER_BYTES - SIZE_GRAIN) throw std::bad_alloc();
    const size_t want = (bytes + SIZE_GRAIN - 1) / SIZE_GRAIN * SIZE_GRAIN;
    Header* h = nullptr;
    {
        Store& s = store();
        std::lock_guard<std::mutex> guard(s.lock);
        // The smallest kept block that fits, if it is not more than twice the request.
        int best = -1;
        for (int i = 0; i < s.num; ++i) {
            const size_t b = s.block[i]->bytes;
            if (b >= want && b / 2 <= want && (best < 0 || b < s.block[best]->bytes)) best = i;
        }
        if (best >= 0) {
            h = s.block[best];
            s.held -= h->bytes;
            for (int i = best + 1; i < s.num; ++i) s.block[i - 1] = s.block[i];
            --s.num;
        }
    }
    if (h != nullptr) {
        h->mark = BLOCK_MARK;
        if (reused != nullptr) *reused = true;
        ZORVA_UNPOISON(reinterpret_cast<char*>(h) + HEADER_BYTES, h->bytes);
        return reinterpret_cast<char*>(h) + HEADER_BYTES;
    }
    h = static_cast<Header*>(::operator new(HEADER_BYTES + want));
    h->bytes = want;
    h->mark = BLOCK_MARK;
    return reinterpret_cast<char*>(h) + HEADER_BYTES;
}

void giveBlock(void* p) noexcept {
    if (p == nullptr) return;
    Header* h = reinterpret_cast<Header*>(static_cast<char*>(p) - HEADER_BYTES);
    if (h->mark != BLOCK_MARK) std::abort(); // not a block of takeBlock, or given twice
    if (h->bytes < BLOCK_RETAIN_MIN_BYTES) {
        release(h);
        return;
    }
    Header* freed[STORE_SLOTS + 1];
    int freedNum = 0;
    {
        Store& s = store();
        std::lock_guard<std::mutex> guard(s.lock);
        if (h->bytes > s.limit) {
            freed[freedNum++] = h;
        } else {
            trimTo(s, h->bytes, freed, freedNum);
            if (s.num == STORE_SLOTS) {
                freed[freedNum++] = s.block[0];
                s.held -= s.block[0]->bytes;
                for (int i = 1; i < s.num; ++i) s.block[i - 1] = s.block[i];
                --s.num;
            }
            ZORVA_POISON(p, h->bytes);
            h->mark = KEPT_MARK;
            s.block[s.num++] = h;
            s.held += h->bytes;
        }
    }
    for (int i = 0; i < freedNum; ++i) {
        ZORVA_UNPOISON(reinterpret_cast<char*>(freed[i]) + HEADER_BYTES, freed[i]->bytes);
        release(freed[i]);
    }
}

size_t setBlockRetention(size_t bytes) {
    Header* freed[STORE_SLOTS + 1];
    int freedNum = 0;
    size_t old;
    {
        Store& s = store();
        std::lock_guard<std::mutex> guard(s.lock);
        old = s.limit;
        s.limit = bytes;
        trimTo(s, 0, freed, freedNum);
    }
    for (int i = 0; i < freedNum; ++i) {
        ZORVA_UNPOISON(reinterpret_cast<char*>(freed[i]) + HEADER_BYTES, freed[i]->bytes);
        release(freed[i]);
    }
    return old;
}

} // namespace zorva
