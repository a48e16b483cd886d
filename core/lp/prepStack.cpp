// The postsolve stack CPrepStack: its memory, pushing and reading records, renumbering, replay and
// the state-file image.  See prepStack.h for the record layout and the kinds.
#include "prepStack.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <vector>

#include "except.h"

namespace {

const char kAllocText[] = "CPrepStack::AllocMem";
const char kReallocText[] = "CPrepStack::ReallocMemForStack";

// Allocates size bytes (size >= 0); null for size 0 is avoided so that the buffer always exists
// after a successful call.  Throws the CMemoryException named by text.
char* allocBytes(long long size, const char* text) {
    if (size < 0 || size > INT_MAX) throw new CDataException(text);
    try {
        return new char[size > 0 ? static_cast<size_t>(size) : 1];
    } catch (const std::bad_alloc&) {
        throw new CMemoryException(text);
    }
}

int readInt(const char* p) {
    int v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

double readDouble(const char* p) {
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void writeInt(char* p, int v) { std::memcpy(p, &v, sizeof v); }

void writeDouble(char* p, double v) { std::memcpy(p, &v, sizeof v); }

// Checks the records in mem[0..size) from the end: returns null when exactly recNum records fill
// the bytes, colRecNum of them have a tag other than -1, transformation and split records have
// one term, and every reference lies in 0..offset-1 once a negative one is shifted by offset.
const char* checkImage(const char* mem, int offset, int colRecNum, int recNum, int size, int maxSize) {
    if (offset < 0 || colRecNum < 0 || recNum < 0 || size < 0 || maxSize < 0) return "negative count";
    if (size > maxSize) return "size above capacity";
    if (colRecNum > recNum) return "more column records than records";
    if (colRecNum > offset) return "more column records than columns";
    if (size > 0 && mem == nullptr) return "no buffer";
    long long pos = size;
    int recs = 0, colRecs = 0;
    while (pos > 0) {
        if (pos < 16) return "truncated record";
        int n = readInt(mem + pos - 4);
        int tag = readInt(mem + pos - 8);
        if (n < 0) return "negative term count";
        long long len = CPrepStack::recordBytes(n);
        if (len > pos) return "record longer than the image";
        if (tag < 0 && n != 1) return "transformation or split record without exactly one term";
        const char* idx = mem + pos - 8 - 4LL * n;
        for (int k = 0; k < n; ++k) {
            int r = readInt(idx + 4LL * k);
            long long col = r < 0 ? static_cast<long long>(r) + offset : r;
            if (col < 0 || col >= offset) return "reference outside the columns";
        }
        if (tag != CPrepStack::TRANSFORM_TAG) ++colRecs;
        ++recs;
        pos -= len;
    }
    if (recs != recNum) return "record count does not match";
    if (colRecs != colRecNum) return "column record count does not match";
    return nullptr;
}

} // namespace

CPrepStack::CPrepStack()
    : m_pcMem(nullptr), m_iIndexOffset(0), m_iColRecNum(0), m_iRecNum(0), m_iSize(0), m_iMaxSize(0) {}

CPrepStack::CPrepStack(int indexOffset, int capacity)
    : m_pcMem(nullptr), m_iIndexOffset(indexOffset), m_iColRecNum(0), m_iRecNum(0), m_iSize(0),
      m_iMaxSize(0) {
    allocMem(capacity);
}

CPrepStack::CPrepStack(const CPrepStack& other)
    : m_pcMem(nullptr), m_iIndexOffset(other.m_iIndexOffset), m_iColRecNum(0), m_iRecNum(0), m_iSize(0),
      m_iMaxSize(0), m_handles(other.m_handles), m_rowOps(other.m_rowOps), m_bRowOps(other.m_bRowOps),
      m_bRowOpsLost(other.m_bRowOpsLost) {
    if (other.m_pcMem != nullptr) {
        allocMem(other.m_iMaxSize);
        if (other.m_iSize > 0) std::memcpy(m_pcMem, other.m_pcMem, static_cast<size_t>(other.m_iSize));
    }
    m_iColRecNum = other.m_iColRecNum;
    m_iRecNum = other.m_iRecNum;
    m_iSize = other.m_iSize;
}

CPrepStack::~CPrepStack() { delete[] m_pcMem; }

void CPrepStack::allocMem(int size) {
    // The records of an old buffer are lost: the counts go with it.
    delete[] m_pcMem;
    m_pcMem = nullptr;
    m_iMaxSize = 0;
    m_iSize = 0;
    m_iRecNum = 0;
    m_iColRecNum = 0;
    m_pcMem = allocBytes(size, kAllocText);
    m_iMaxSize = size;
}

void CPrepStack::reallocMem(int size) {
    if (size < m_iSize) throw new CDataException(kReallocText);
    char* mem = allocBytes(size, kReallocText);
    if (m_iSize > 0) std::memcpy(mem, m_pcMem, static_cast<size_t>(m_iSize));
    delete[] m_pcMem;
    m_pcMem = mem;
    m_iMaxSize = size;
}

void CPrepStack::adjustSize() {
    if (m_iRecNum > 0) {
        if (3LL * m_iSize < 2LL * m_iMaxSize) reallocMem(m_iSize);
    } else {
        // The capacity goes with the buffer, so a later push grows a real buffer.
        delete[] m_pcMem;
        m_pcMem = nullptr;
        m_iMaxSize = 0;
        m_iSize = 0;
    }
}

int CPrepStack::push(int tag, double c, int n, int* idx, double* coef) {
    if (n < 0) throw new CDataException("CPrepStack::push(): negative term count");
    const long long need = static_cast<long long>(m_iSize) + recordBytes(n);
    if (need > INT_MAX) throw new CDataException("CPrepStack::push(): stack beyond the int range");
    if (m_pcMem == nullptr || m_iMaxSize < need) {
        long long grow = 2 * need;
        if (grow > INT_MAX) grow = INT_MAX;
        reallocMem(static_cast<int>(grow));
    }
    char* p = m_pcMem + m_iSize;
    writeDouble(p, c);
    p += 8;
    if (n > 0) {
        std::memcpy(p, coef, 8 * static_cast<size_t>(n));
        p += 8LL * n;
        std::memcpy(p, idx, 4 * static_cast<size_t>(n));
        p += 4LL * n;
    }
    writeInt(p, tag);
    writeInt(p + 4, n);
    m_iSize = static_cast<int>(need);
    if (tag != TRANSFORM_TAG) ++m_iColRecNum;
    ++m_iRecNum;
    return m_iColRecNum;
}

void CPrepStack::pop(int& pos, int& tag, double& c, int& n, int*& idx, double*& coef) const {
    n = readInt(m_pcMem + pos - 4);
    tag = readInt(m_pcMem + pos - 8);
    char* end = m_pcMem + pos;
    if (n > 0) {
        idx = reinterpret_cast<int*>(end - 8 - 4LL * n);
        coef = reinterpret_cast<double*>(end - 8 - 12LL * n);
    } else {
        idx = nullptr;
        coef = nullptr;
    }
    c = readDouble(end - 16 - 12LL * n);
    pos -= static_cast<int>(recordBytes(n));
}

void CPrepStack::popCol(int& pos, int& n, int*& idx) const {
    n = readInt(m_pcMem + pos - 4);
    idx = n > 0 ? reinterpret_cast<int*>(m_pcMem + pos - 8 - 4LL * n) : nullptr;
    pos -= static_cast<int>(recordBytes(n));
}

double CPrepStack::coefAt(const double* coef, int k) {
    return readDouble(reinterpret_cast<const char*>(coef) + 8LL * k);
}

void CPrepStack::setCoefAt(double* coef, int k, double v) {
    writeDouble(reinterpret_cast<char*>(coef) + 8LL * k, v);
}

void CPrepStack::updateExpressions(int n, int* map) {
    (void)n; // the length of map; the rewrite needs only map
    int pos = m_iSize;
    for (int r = 0; r < m_iRecNum; ++r) {
        int k;
        int* idx;
        popCol(pos, k, idx);
        for (int t = 0; t < k; ++t) {
            char* p = reinterpret_cast<char*>(idx) + 4LL * t;
            int v = readInt(p);
            if (v >= 0) writeInt(p, map[v]);
        }
    }
}

int CPrepStack::extendSolution(int n, int* handle, double* x) const {
    int a = n;
    // Negative references count back from the end of the replayed columns.
    const long long end = static_cast<long long>(n) + m_iColRecNum;
    if (end > INT_MAX) throw new CDataException("CPrepStack::extendSolution(): too many columns");
    const int offset = static_cast<int>(end);
    int pos = m_iSize;
    for (int r = 0; r < m_iRecNum; ++r) {
        int tag, k;
        double c;
        int* idx;
        double* coef;
        pop(pos, tag, c, k, idx, coef);
        // Reads a reference, applies the offset to a negative one, checks it names a column
        // that has its value already.
        auto ref = [&](int t) {
            int v = readInt(reinterpret_cast<const char*>(idx) + 4LL * t);
            if (v < 0) v += offset;
            if (v < 0 || v >= a) throw new CDataException("CPrepStack::extendSolution(): bad column reference");
            return v;
        };
        if (tag == TRANSFORM_TAG) {
            if (k < 1) continue;
            int j = ref(0);
            x[j] = coefAt(coef, 0) * x[j] + c;
            continue;
        }
        if (a >= offset) throw new CDataException("CPrepStack::extendSolution(): too many columns");
        if (tag >= 0) {
            double v = c;
            for (int t = 0; t < k; ++t) v += coefAt(coef, t) * x[ref(t)];
            handle[a] = handleOf(tag);
            x[a] = v;
        } else { // split of a merged column
            double h = k >= 1 ? coefAt(coef, 0) : 0.0;
            if (k >= 1) {
                int j = ref(0);
                double v = x[j];
                if (v < 0) {
                    x[a] = -v;
                    x[j] = 0.0;
                } else {
                    x[a] = 0.0;
                }
            } else {
                x[a] = 0.0;
            }
            // Truncation toward zero; a handle outside the int range is a damaged record.
            if (!(h > static_cast<double>(INT_MIN) - 1.0 && h < static_cast<double>(INT_MAX) + 1.0))
                throw new CDataException("CPrepStack::extendSolution(): bad handle in split record");
            // The handle was stored as its index in the handle table, like a column record's tag.
            handle[a] = handleOf(static_cast<int>(h));
        }
        ++a;
    }
    return a;
}

const char* CPrepStack::checkRecords() const {
    return checkImage(m_pcMem, m_iIndexOffset, m_iColRecNum, m_iRecNum, m_iSize, m_iMaxSize);
}

void CPrepStack::serialize(std::iostream& stream, bool write) {
    if (write) {
        int head[5] = {m_iIndexOffset, m_iColRecNum, m_iRecNum, m_iSize, m_iMaxSize};
        stream.write(reinterpret_cast<const char*>(head), sizeof head);
        if (m_iSize > 0) stream.write(m_pcMem, m_iSize);
        return;
    }
    int head[5];
    stream.read(reinterpret_cast<char*>(head), sizeof head);
    if (!stream || stream.gcount() != static_cast<std::streamsize>(sizeof head))
        throw new CDataException("CPrepStack::serialize(): image truncated");
    const int offset = head[0], colRecNum = head[1], recNum = head[2], size = head[3], maxSize = head[4];
    if (offset < 0 || colRecNum < 0 || recNum < 0 || size < 0 || maxSize < 0)
        throw new CDataException("CPrepStack::serialize(): negative size in image");
    if (size > maxSize) throw new CDataException("CPrepStack::serialize(): size above capacity in image");
    // Read the records in bounded chunks first, so that a short stream fails before any large
    // allocation, then check them before anything is installed.
    std::vector<char> bytes;
    const int chunk = 1 << 20;
    while (static_cast<int>(bytes.size()) < size) {
        const int want = std::min(chunk, size - static_cast<int>(bytes.size()));
        const size_t at = bytes.size();
        bytes.resize(at + static_cast<size_t>(want));
        stream.read(bytes.data() + at, want);
        if (!stream || stream.gcount() != want) throw new CDataException("CPrepStack::serialize(): image truncated");
    }
    if (const char* why = checkImage(bytes.data(), offset, colRecNum, recNum, size, maxSize)) {
        char text[160];
        std::snprintf(text, sizeof text, "CPrepStack::serialize(): damaged image (%s)", why);
        throw new CDataException(text);
    }
    allocMem(maxSize);
    if (size > 0) std::memcpy(m_pcMem, bytes.data(), static_cast<size_t>(size));
    m_iIndexOffset = offset;
    m_iColRecNum = colRecNum;
    m_iRecNum = recNum;
    m_iSize = size;
    // The image holds no row operations: the log of a stack read back is incomplete.
    m_rowOps.clear();
    m_bRowOps = false;
    m_bRowOpsLost = true;
}
