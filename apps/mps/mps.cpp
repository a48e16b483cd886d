// CMPS construction and destruction, the name keys, the sorted name tables and their lookups.
#include "mps.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <new>

namespace {

// Characters a name of 64 or more characters loses before its key is built.
const char DROPPED_CHARS[] = "#()-,_";

// Binary search of key over count entries in the given order; keyOf(k) is the key of entry k.
// An equal key answers at once.
template <class KeyOf>
int searchKey(const int* key, const int* order, int count, KeyOf keyOf) {
    // The order must already be sorted by compareKeys, or entries that exist are missed. With a
    // count of 0, hi starts at -1 and the loop never runs, so the answer is NOT_FOUND.
    int lo = 0, hi = count - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int c = CMPS::compareKeys(key, keyOf(order[mid]));
        // Returns the entry's own number, not its position in the order. Among duplicate keys,
        // whichever one the halving meets first is returned.
        if (c == 0) return order[mid];
        if (c < 0) hi = mid - 1;
        else lo = mid + 1;
    }
    return CMPS::NOT_FOUND;
}

// Fills order with 0 .. count-1 sorted by key.
template <class KeyOf>
void sortByKey(int* order, int count, KeyOf keyOf) {
    // Only the numbers are permuted; the keys stay where they are, so a row or column number keeps
    // addressing the same key after sorting.
    for (int k = 0; k < count; ++k) order[k] = k;
    std::sort(order, order + count, [&](int a, int b) { return CMPS::compareKeys(keyOf(a), keyOf(b)) < 0; });
}

// new T[count] for a count of the first pass; failure throws the reader's memory exception.
template <class T>
T* allocNames(size_t count) {
    try {
        // A count of 0 still allocates one element.
        return new T[count > 0 ? count : 1];
    } catch (const std::bad_alloc&) {
        throw new CMemoryException("CMPS::AllocMemForNames");
    }
}

} // namespace

CMPS::CMPS(const char* name)
    : CMIP(name), m_iFileColNum(0), m_iFileRowNum(0), m_piColName(nullptr), m_pRowName(nullptr),
      m_piRowOrder(nullptr), m_piColOrder(nullptr), m_iFileFreeRowNum(0), m_piFreeRowName(nullptr),
      m_piFreeRowOrder(nullptr) {}

CMPS::~CMPS() {
    // Leaves m_piColName alone because column names outlive reading, so the destructor frees that
    // array itself.
    freeReadTables();
    delete[] m_piColName;
    m_piColName = nullptr;
}

void CMPS::freeReadTables() {
    delete[] m_pRowName;
    m_pRowName = nullptr;
    delete[] m_piRowOrder;
    m_piRowOrder = nullptr;
    // Only cleared, never deleted: it points inside the block just freed through m_piRowOrder.
    m_piColOrder = nullptr;
    delete[] m_piFreeRowName;
    m_piFreeRowName = nullptr;
    delete[] m_piFreeRowOrder;
    m_piFreeRowOrder = nullptr;
}

void CMPS::allocMem() {
    // Each pointer is null or owned from here on, so if a later allocation throws, the destructor
    // can still free what was obtained.
    freeReadTables();
    delete[] m_piColName;
    m_piColName = nullptr;
    const size_t m = static_cast<size_t>(m_iFileRowNum > 0 ? m_iFileRowNum : 0);
    const size_t n = static_cast<size_t>(m_iFileColNum > 0 ? m_iFileColNum : 0);
    const size_t f = static_cast<size_t>(m_iFileFreeRowNum > 0 ? m_iFileFreeRowNum : 0);
    m_piRowOrder = allocNames<int>(m + n);
    // With 3 rows and 5 columns the block holds 8 ints, and the column order starts at index 3.
    m_piColOrder = m_piRowOrder + m;
    m_piColName = allocNames<int>(n * NAME_KEY_WORDS);
    m_pRowName = allocNames<structMpsRow>(m);
    m_piFreeRowName = allocNames<int>(f * NAME_KEY_WORDS);
    m_piFreeRowOrder = allocNames<int>(f);
}

int CMPS::compareKeys(const int* a, const int* b) {
    for (int w = 0; w < NAME_KEY_WORDS; ++w) {
        // Comparing words as ints is not alphabetical: on a little-endian machine "BA" (0x4142)
        // sorts before "AB" (0x4241).
        if (a[w] != b[w]) return a[w] < b[w] ? -1 : 1;
    }
    return 0;
}

void CMPS::setName(int* key, char* name) {
    size_t len = std::strlen(name);
    if (len >= static_cast<size_t>(NAME_KEY_BYTES)) {
        char* out = name;
        // The write position never passes the read position, so the name can be compacted in
        // place. A 66-character name with three dropped characters shrinks to 63 and fits whole.
        for (const char* in = name; *in != '\0'; ++in)
            if (std::strchr(DROPPED_CHARS, *in) == nullptr) *out++ = *in;
        *out = '\0';
        len = static_cast<size_t>(out - name);
        if (len >= static_cast<size_t>(NAME_KEY_BYTES)) std::cout << "long name: " << name << std::endl;
    }
    // Zeroing first makes equal names give equal keys, since all 16 words are compared. At most 63
    // bytes are then copied, so the last byte stays zero, and longer names that agree in their
    // first 63 characters share a key.
    std::memset(key, 0, NAME_KEY_BYTES);
    std::memcpy(key, name, std::min(len, static_cast<size_t>(MAX_NAME_LEN)));
}

void CMPS::IntNameToString(const int* key, char* text) {
    const char* bytes = reinterpret_cast<const char*>(key);
    int len = 0;
    while (len < MAX_NAME_LEN && bytes[len] != '\0') {
        text[len] = bytes[len];
        ++len;
    }
    text[len] = '\0';
    text[MAX_NAME_LEN] = '\0';
}

int CMPS::findRow(char* name) {
    int key[NAME_KEY_WORDS];
    // May shorten the caller's text, so the name must be writable.
    setName(key, name);
    return findRowKey(key);
}

int CMPS::findColumn(char* name) {
    int key[NAME_KEY_WORDS];
    setName(key, name);
    return findColumnKey(key);
}

int CMPS::findRowKey(const int* key) const {
    // Covers calls before allocMem and after freeReadTables. Between allocMem and sortRowNames the
    // order array is uninitialised, so no lookup may happen then.
    if (m_piRowOrder == nullptr) return NOT_FOUND;
    return searchKey(key, m_piRowOrder, m_iFileRowNum, [this](int r) { return m_pRowName[r].m_piKey; });
}

int CMPS::findColumnKey(const int* key) const {
    if (m_piColOrder == nullptr) return NOT_FOUND;
    return searchKey(key, m_piColOrder, m_iFileColNum,
                     [this](int j) { return m_piColName + static_cast<size_t>(j) * NAME_KEY_WORDS; });
}

bool CMPS::isFreeRowKey(const int* key) const {
    if (m_piFreeRowOrder == nullptr || m_iFileFreeRowNum == 0) return false;
    return searchKey(key, m_piFreeRowOrder, m_iFileFreeRowNum, [this](int k) {
               return m_piFreeRowName + static_cast<size_t>(k) * NAME_KEY_WORDS;
           }) != NOT_FOUND;
}

void CMPS::sortRowNames() {
    sortByKey(m_piRowOrder, m_iFileRowNum, [this](int r) { return m_pRowName[r].m_piKey; });
}

void CMPS::sortColumnNames() {
    // Writes only the column part of the shared block, leaving a finished row order intact.
    sortByKey(m_piColOrder, m_iFileColNum,
              [this](int j) { return m_piColName + static_cast<size_t>(j) * NAME_KEY_WORDS; });
}

void CMPS::sortFreeRowNames() {
    sortByKey(m_piFreeRowOrder, m_iFileFreeRowNum,
              [this](int k) { return m_piFreeRowName + static_cast<size_t>(k) * NAME_KEY_WORDS; });
}
