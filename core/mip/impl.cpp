// The implication table CImpl (contract in impl.h).
#include "impl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "Sort.h"
#include "lp.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

constexpr unsigned int PAIR_MASK = 3u;
constexpr unsigned int NEG_BIT = 1u;
constexpr unsigned int POS_BIT = 2u;

// Column of a column literal.
int columnOf(int l) { return (l > 0 ? l : -l) - 1; }

// Index of column literal l's bit in a row: 2j for column j's negative literal, 2j+1 for its
// positive one.
unsigned int bitOf(int l) {
    return 2u * static_cast<unsigned int>(columnOf(l)) + (l > 0 ? 1u : 0u);
}

constexpr unsigned int BITS_PER_WORD = 32;

// Word and in-word position of bit index e in a dense row.
unsigned int wordOf(unsigned int e) { return e / BITS_PER_WORD; }
unsigned int maskOf(unsigned int e) { return 1u << (e % BITS_PER_WORD); }

// Words per row of a table of n columns: ceil(n / 16).
int rowWordsFor(int n) {
    return static_cast<int>((static_cast<long long>(n) + CImpl::COLS_PER_WORD - 1) / CImpl::COLS_PER_WORD);
}

} // namespace

// Calls f(column, pair) for every column with a bit in row r, in column order; pair holds the
// column's two bits (NEG_BIT, POS_BIT). A sparse row is walked entry by entry, the two entries of
// one column joined; a dense row word by word, a word's loop ending with its last set bit.
template <class F>
void CImpl::forEachDep(int r, F&& f) const {
    const int count = m_piDepNum[r];
    if (count == 0) return;
    const unsigned int* bits = denseWords(r);
    if (bits == nullptr) {
        const Row& row = m_pRows[r];
        bits = row.bits;
        // The head bits[0, head) is sorted; a sorted copy of the tail is merged with it on the fly
        // (the row itself is never rearranged by a reader).
        unsigned int tail[TAIL_MAX];
        const int head = row.head, tailNum = row.tailNum;
        std::copy(row.tail, row.tail + tailNum, tail);
        std::sort(tail, tail + tailNum);
        int i = 0, k = 0;
        auto take = [&]() {
            if (k < tailNum && (i >= head || tail[k] < bits[i])) return tail[k++];
            return bits[i++];
        };
        while (i < head || k < tailNum) {
            const unsigned int e = take();
            unsigned int pair = (e & 1u) ? POS_BIT : NEG_BIT;
            if (!(e & 1u)) {
                if (i < head && bits[i] == e + 1) {
                    pair |= POS_BIT;
                    ++i;
                } else if (k < tailNum && tail[k] == e + 1) {
                    pair |= POS_BIT;
                    ++k;
                }
            }
            f(static_cast<int>(e / 2), pair);
        }
        return;
    }
    for (int t = 0; t < m_iRowWordNum; ++t) {
        unsigned int w = bits[t];
        while (w != 0) {
            const int pos = __builtin_ctz(w) / 2;
            const unsigned int pair = (w >> (2 * pos)) & PAIR_MASK;
            w &= ~(PAIR_MASK << (2 * pos));
            f(t * COLS_PER_WORD + pos, pair);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Sizes and memory
// ---------------------------------------------------------------------------------------

long long CImpl::wordCount(int n, int b) {
    return 2LL * b * rowWordsFor(n);
}

bool CImpl::isSizeAllowed(int n, int b) {
    return n >= 0 && b >= 0 && b <= n && wordCount(n, b) <= MAX_TABLE_WORDS;
}

bool CImpl::isBinNumAccepted(int b) { return b >= MIN_BIN_NUM && b <= MAX_BIN_NUM; }

CImpl* CImpl::create(int n, int b) {
    if (!isBinNumAccepted(b)) return nullptr;
    CImpl* t = new (std::nothrow) CImpl(n, b);
    if (t != nullptr && t->m_iCapacity < 1) {
        delete t;
        t = nullptr;
    }
    return t;
}

CImpl::CImpl(int n, int b)
    : m_pdImplBd(nullptr), m_piColIdx(nullptr), m_piDepNum(nullptr), m_piBinCol(nullptr),
      m_iCapacity(-1), m_iBinNum(b), m_iVarNum(n), m_iRowWordNum(rowWordsFor(n)),
      m_pRows(nullptr), m_ppWords(nullptr), m_puBlock(nullptr), m_lBlockLimit(DENSE_BLOCK_WORDS),
      m_iVarCapacity(0), m_iBdCapacity(0) {
    getMem();
}

CImpl::~CImpl() { freeMem(); }

void CImpl::releaseRows() {
    for (int r = 0; r < 2 * m_iCapacity; ++r) {
        if (m_ppWords != nullptr) {
            std::free(m_ppWords[r]);
            m_ppWords[r] = nullptr;
        }
        if (m_pRows != nullptr) {
            std::free(m_pRows[r].bits);
            m_pRows[r] = Row();
        }
    }
    std::free(m_puBlock);
    m_puBlock = nullptr;
}

bool CImpl::startRows() {
    releaseRows();
    const long long words = wordCount(m_iVarNum, m_iBinNum);
    if (words > m_lBlockLimit || words == 0) {
        // The descriptors of sparse rows are made for the first table that needs them.
        if (m_pRows == nullptr) m_pRows = new (std::nothrow) Row[2 * static_cast<std::size_t>(m_iCapacity)]();
        return m_pRows != nullptr;
    }
    // Cleared here rather than by calloc: a block left to fault its pages in one by one while the
    // table fills costs far more than clearing it at once.
    const std::size_t bytes = static_cast<std::size_t>(words) * sizeof(unsigned int);
    if (bytes < HUGE_PAGE_BYTES) {
        m_puBlock = static_cast<unsigned int*>(std::malloc(bytes));
    } else {
        void* block = nullptr;
        if (posix_memalign(&block, HUGE_PAGE_BYTES, bytes) != 0) block = nullptr;
#ifdef MADV_HUGEPAGE
        // Only advice: without huge pages the block works the same, only slower to fill.
        if (block != nullptr) madvise(block, bytes, MADV_HUGEPAGE);
#endif
        m_puBlock = static_cast<unsigned int*>(block);
    }
    if (m_puBlock == nullptr) return false;
    std::memset(m_puBlock, 0, bytes);
    return true;
}

void CImpl::freeMem() {
    releaseRows();
    delete[] m_pdImplBd;
    delete[] m_piColIdx;
    delete[] m_piDepNum;
    delete[] m_pRows;
    delete[] m_ppWords;
    m_pdImplBd = nullptr;
    m_piColIdx = nullptr;
    m_piDepNum = nullptr;
    m_piBinCol = nullptr;
    m_pRows = nullptr;
    m_ppWords = nullptr;
    m_iVarCapacity = 0;
    m_iBdCapacity = 0;
}

bool CImpl::getMem() {
    freeMem();
    m_iCapacity = -1;
    bool ok = isSizeAllowed(m_iVarNum, m_iBinNum);
    if (ok) {
        const std::size_t n = static_cast<std::size_t>(m_iVarNum), b = static_cast<std::size_t>(m_iBinNum);
        m_piColIdx = new (std::nothrow) int[n];
        m_piDepNum = m_piColIdx != nullptr ? new (std::nothrow) int[3 * b]() : nullptr;
        m_ppWords = m_piDepNum != nullptr ? new (std::nothrow) unsigned int*[2 * b]() : nullptr;
        ok = m_ppWords != nullptr;
        if (ok && b < n) {
            m_pdImplBd = new (std::nothrow) double[2 * (n - b)];
            ok = m_pdImplBd != nullptr;
        }
    }
    if (!ok) {
        // An unusable table knows no column, so that nothing reads the missing arrays.
        freeMem();
        m_iVarNum = m_iBinNum = m_iRowWordNum = 0;
        return false;
    }
    m_piBinCol = m_piDepNum + 2 * static_cast<std::size_t>(m_iBinNum);
    m_iCapacity = m_iBinNum;
    m_iVarCapacity = m_iVarNum;
    m_iBdCapacity = m_iVarNum - m_iBinNum;
    return true;
}

// The caller's count of binaries is not trusted: they are counted from the mask, so that the arrays
// always fit the numbering below.
bool CImpl::reset(int n, int /*b*/, unsigned int mask, const unsigned int* colType, const double* colBd) {
    int bin = 0;
    for (int j = 0; j < n; ++j)
        if (colType[j] & mask) ++bin;
    const bool fits = m_iCapacity >= 0 && bin <= m_iCapacity && n <= m_iVarCapacity && n - bin <= m_iBdCapacity;
    m_iVarNum = n;
    m_iBinNum = bin;
    m_iRowWordNum = rowWordsFor(n);
    if (!fits && !getMem()) return false;
    if (!startRows()) return false;
    std::fill(m_piDepNum, m_piDepNum + 2 * bin, 0);
    int c = 0, k = 0;
    for (int j = 0; j < n; ++j) {
        if (colType[j] & mask) {
            m_piBinCol[c] = j;
            m_piColIdx[j] = c++;
            continue;
        }
        m_piColIdx[j] = bin + k;
        m_pdImplBd[2 * k] = (colType[j] & CLP::VAR_HAS_LB) ? colBd[2 * j] : -CLP::VAR_INF;
        m_pdImplBd[2 * k + 1] = (colType[j] & CLP::VAR_HAS_UB) ? colBd[2 * j + 1] : CLP::VAR_INF;
        ++k;
    }
    return true;
}

void CImpl::swapWith(CImpl& o) {
    std::swap(m_pdImplBd, o.m_pdImplBd);
    std::swap(m_piColIdx, o.m_piColIdx);
    std::swap(m_piDepNum, o.m_piDepNum);
    std::swap(m_piBinCol, o.m_piBinCol);
    std::swap(m_pRows, o.m_pRows);
    std::swap(m_ppWords, o.m_ppWords);
    std::swap(m_puBlock, o.m_puBlock);
    std::swap(m_iCapacity, o.m_iCapacity);
    std::swap(m_iBinNum, o.m_iBinNum);
    std::swap(m_iVarNum, o.m_iVarNum);
    std::swap(m_iRowWordNum, o.m_iRowWordNum);
    std::swap(m_iVarCapacity, o.m_iVarCapacity);
    std::swap(m_iBdCapacity, o.m_iBdCapacity);
}

// ---------------------------------------------------------------------------------------
// Literals and bits
// ---------------------------------------------------------------------------------------

bool CImpl::knowsLiteral(int l) const {
    if (l == 0) return false;
    const int j = columnOf(l);
    return j < m_iVarNum;
}

int CImpl::rowOfColLiteral(int a) const {
    if (a == 0) return -1;
    const int c = binIdxOf(columnOf(a));
    return c < 0 ? -1 : 2 * c + (a > 0 ? 1 : 0);
}

int CImpl::colLiteralOf(int binLit) const {
    const int col = m_piBinCol[(binLit > 0 ? binLit : -binLit) - 1];
    return binLit > 0 ? col + 1 : -(col + 1);
}

bool CImpl::testBit(int r, unsigned int e) const {
    if (const unsigned int* words = denseWords(r)) return (words[wordOf(e)] & maskOf(e)) != 0;
    const Row& row = m_pRows[r];
    return std::find(row.tail, row.tail + row.tailNum, e) != row.tail + row.tailNum ||
           std::binary_search(row.bits, row.bits + row.head, e);
}

unsigned int CImpl::pairOf(int r, int j) const {
    const unsigned int e = 2u * static_cast<unsigned int>(j);
    if (const unsigned int* words = denseWords(r)) return (words[wordOf(e)] >> (e % BITS_PER_WORD)) & PAIR_MASK;
    return (testBit(r, e) ? NEG_BIT : 0u) | (testBit(r, e + 1) ? POS_BIT : 0u);
}

bool CImpl::makeDense(int r) {
    Row& row = m_pRows[r];
    const std::size_t words = static_cast<std::size_t>(m_iRowWordNum);
    unsigned int* bits = static_cast<unsigned int*>(std::calloc(words, sizeof(unsigned int)));
    if (bits == nullptr) return false;
    for (int i = 0; i < row.head; ++i) bits[wordOf(row.bits[i])] |= maskOf(row.bits[i]);
    for (int i = 0; i < row.tailNum; ++i) bits[wordOf(row.tail[i])] |= maskOf(row.tail[i]);
    std::free(row.bits);
    row = Row();
    m_ppWords[r] = bits;
    return true;
}

bool CImpl::mergeTail(int r) {
    Row& row = m_pRows[r];
    const int need = row.head + row.tailNum;
    // More entries than the dense form has words: the row turns dense.
    if (need > m_iRowWordNum) return makeDense(r);
    if (need > row.cap) {
        const int cap = std::min(std::max({2 * row.cap, MIN_ROW_CAP, need}), m_iRowWordNum);
        void* grown = std::realloc(row.bits, static_cast<std::size_t>(cap) * sizeof(unsigned int));
        if (grown == nullptr) return false;
        row.bits = static_cast<unsigned int*>(grown);
        row.cap = cap;
    }
    std::sort(row.tail, row.tail + row.tailNum);
    // Backwards from the largest tail entry: the head entries above it move up in one block to
    // their final place (at most once each, only into slots already moved from), then the entry
    // goes below them. A tail beyond the head's last entry is just appended.
    unsigned int* bits = row.bits;
    int hi = row.head, out = need;
    for (int k = row.tailNum - 1; k >= 0; --k) {
        const unsigned int e = row.tail[k];
        const int lo = static_cast<int>(std::upper_bound(bits, bits + hi, e) - bits);
        out -= hi - lo;
        std::memmove(bits + out, bits + lo, static_cast<std::size_t>(hi - lo) * sizeof(unsigned int));
        bits[--out] = e;
        hi = lo;
    }
    row.head = need;
    row.tailNum = 0;
    return true;
}

bool CImpl::setBit(int r, unsigned int e, bool absent) {
    int& count = m_piDepNum[r];
    unsigned int* words = denseWords(r);
    if (words == nullptr) {
        Row& row = m_pRows[r];
        if (!absent && testBit(r, e)) return false;
        if (row.tailNum == TAIL_MAX && !mergeTail(r)) return false;
        words = m_ppWords[r];
        if (words == nullptr) {
            row.tail[row.tailNum++] = e;
            ++count;
            return true;
        }
    }
    unsigned int& word = words[wordOf(e)];
    if (word & maskOf(e)) return false;
    word |= maskOf(e);
    ++count;
    return true;
}

bool CImpl::clearBit(int r, unsigned int e) {
    int& count = m_piDepNum[r];
    if (count == 0) return false;
    if (unsigned int* words = denseWords(r)) {
        unsigned int& word = words[wordOf(e)];
        if (!(word & maskOf(e))) return false;
        word &= ~maskOf(e);
        --count;
        return true;
    }
    Row& row = m_pRows[r];
    unsigned int* tail = row.tail;
    unsigned int* p = std::find(tail, tail + row.tailNum, e);
    if (p != tail + row.tailNum) {
        *p = tail[--row.tailNum]; // the tail is unordered
        --count;
        return true;
    }
    unsigned int* bits = row.bits;
    p = std::lower_bound(bits, bits + row.head, e);
    if (p == bits + row.head || *p != e) return false;
    std::memmove(p, p + 1, static_cast<std::size_t>(bits + row.head - p - 1) * sizeof(unsigned int));
    --row.head;
    --count;
    return true;
}

bool CImpl::isDep(int row, int l) const {
    if (row < 0 || row >= 2 * m_iBinNum || !knowsLiteral(l)) return false;
    return testBit(row, bitOf(l));
}

void CImpl::setDep(int a, int l) {
    const int r = rowOfColLiteral(a);
    if (r < 0 || !knowsLiteral(l)) return;
    if (!setBit(r, bitOf(l), false)) return;
    const int s = rowOfColLiteral(l);
    if (s < 0 || (s == r && l == a)) return;
    // By the symmetry row s lacks a as row r lacked l: no search is needed. A row that cannot grow
    // takes the first bit back, so that the table stays symmetric.
    if (!setBit(s, bitOf(a), true)) clearBit(r, bitOf(l));
}

void CImpl::prefetchHalf(int l, unsigned int e) const {
    const int s = rowOfColLiteral(l);
    if (s < 0) return;
    if (const unsigned int* words = denseWords(s)) __builtin_prefetch(words + wordOf(e), 1);
}

void CImpl::setDeps(int a, const int* lits, int count) {
    const int r = rowOfColLiteral(a);
    if (r < 0) return;
    // A sparse row that the batch alone would take beyond the size of its dense form turns dense
    // at once rather than after merging its tail ever more often on the way (when the words cannot
    // be had, it stays sparse and grows as usual).
    if (denseWords(r) == nullptr && m_piDepNum[r] + static_cast<long long>(count) > m_iRowWordNum) makeDense(r);
    const unsigned int e = bitOf(a);
    for (int i = 0; i < std::min(count, PREFETCH_AHEAD); ++i) prefetchHalf(lits[i], e);
    for (int i = 0; i < count; ++i) {
        if (i + PREFETCH_AHEAD < count) prefetchHalf(lits[i + PREFETCH_AHEAD], e);
        setDep(a, lits[i]);
    }
}

void CImpl::cleanColDeps(int l) {
    if (!knowsLiteral(l)) return;
    const unsigned int e = bitOf(l);
    for (int r = 0; r < 2 * m_iBinNum; ++r) clearBit(r, e);
}

int CImpl::getDepNum() const {
    int total = 0;
    for (int r = 0; r < 2 * m_iBinNum; ++r) total += m_piDepNum[r];
    return total;
}

int CImpl::getLiteralDepNum(int j, bool up) const {
    const int c = binIdxOf(j);
    return c < 0 ? 0 : m_piDepNum[2 * c + (up ? 1 : 0)];
}

// ---------------------------------------------------------------------------------------
// Implied bounds
// ---------------------------------------------------------------------------------------

bool CImpl::setVarBound(int a, int l, double x) {
    const int ra = rowOfColLiteral(a);
    if (ra < 0 || !knowsLiteral(l)) return false;
    const int j = columnOf(l);
    if (m_piColIdx[j] < m_iBinNum) return false; // a binary has no implied bounds
    double* bd = m_pdImplBd + 2 * (m_piColIdx[j] - m_iBinNum);
    const bool lower = l < 0;
    double& mine = bd[lower ? 0 : 1];
    const double other = bd[lower ? 1 : 0];
    // A value weaker than the stored one says nothing new.
    if (lower ? x < mine - BOUND_TOL : x > mine + BOUND_TOL) return false;
    if (lower ? x > mine + BOUND_TOL : x < mine - BOUND_TOL) {
        mine = x;
        cleanColDeps(l);
    }
    setDep(a, l);
    if (lower ? x <= other + BOUND_TOL : x >= other - BOUND_TOL) return false;
    // a's bound crosses the opposite implied bound: a conflicts with every literal that claims it.
    const int opposite = -l;
    const int ownBin = ra / 2;
    for (int c = 0; c < m_iBinNum; ++c) {
        if (c == ownBin) continue;
        for (int s = 0; s < 2; ++s)
            if (isDep(2 * c + s, opposite)) setDep(a, s ? m_piBinCol[c] + 1 : -(m_piBinCol[c] + 1));
    }
    return true;
}

void CImpl::scale(const signed char* colExp, double inf) {
    if (colExp == nullptr || m_pdImplBd == nullptr) return;
    for (int j = 0; j < m_iVarNum; ++j) {
        const int k = m_piColIdx[j] - m_iBinNum;
        const int e = colExp[j];
        if (k < 0 || e == 0) continue;
        if (m_pdImplBd[2 * k] > -inf) m_pdImplBd[2 * k] = std::ldexp(m_pdImplBd[2 * k], -e);
        if (m_pdImplBd[2 * k + 1] < inf) m_pdImplBd[2 * k + 1] = std::ldexp(m_pdImplBd[2 * k + 1], -e);
    }
}

// ---------------------------------------------------------------------------------------
// Readers
// ---------------------------------------------------------------------------------------

int CImpl::listDeps(int row, int* out, bool binOnly) const {
    if (row < 0 || row >= 2 * m_iBinNum) return 0;
    int count = 0;
    forEachDep(row, [&](int j, unsigned int pair) {
        if (binOnly && m_piColIdx[j] >= m_iBinNum) return;
        out[count++] = (pair & NEG_BIT) ? j + 1 : -(j + 1);
    });
    return count;
}

int CImpl::getBinDeps(int row, int* out) const { return listDeps(row, out, true); }

int CImpl::getAllDeps(int row, int* out) const { return listDeps(row, out, false); }

void CImpl::propagate(int j, double* bd) const {
    const int c = binIdxOf(j);
    if (c < 0) return;
    const int row = 2 * c + (bd[2 * j] > FIXED_AT_ONE ? 1 : 0);
    forEachDep(row, [&](int i, unsigned int pair) {
        const int k = m_piColIdx[i] - m_iBinNum;
        if (k < 0) {
            if (pair & NEG_BIT) bd[2 * i] = 1.0;
            else bd[2 * i + 1] = 0.0;
        } else if (pair & NEG_BIT) {
            bd[2 * i] = std::max(bd[2 * i], m_pdImplBd[2 * k]);
        } else {
            bd[2 * i + 1] = std::min(bd[2 * i + 1], m_pdImplBd[2 * k + 1]);
        }
    });
}

// ---------------------------------------------------------------------------------------
// Cliques
// ---------------------------------------------------------------------------------------

int CImpl::initClick(int a, int* list, const double* x, int* sign, double* w) const {
    const int c = (a > 0 ? a : -a) - 1;
    if (a == 0 || c >= m_iBinNum) return 0;
    const int r = 2 * c + (a > 0 ? 1 : 0);
    if (m_piDepNum[r] == 0) return 0;
    double v = a > 0 ? x[c] : 1.0 - x[c];
    int count = 0;
    forEachDep(r, [&](int col, unsigned int pair) {
        const int j = m_piColIdx[col];
        if (j >= m_iBinNum || j == c) return;
        if (pair & POS_BIT) {
            sign[j] = 1;
            w[j] = x[j];
        } else {
            sign[j] = -1;
            w[j] = 1.0 - x[j];
        }
        list[count++] = j;
        v += w[j];
    });
    if (v <= CLICK_MIN_WEIGHT) return 0;
    SORT::decSortDouble(count, list, w);
    for (int i = 0; i < count; ++i) list[i] = sign[list[i]] * (list[i] + 1);
    return count;
}

int CImpl::getClick(int a, int* list, const double* x, int& k, int* cols, double* coef, int& rhs) const {
    // Weight of a binary literal at the LP point.
    auto weight = [x](int lit) { return lit > 0 ? x[lit - 1] : 1.0 - x[-lit - 1]; };
    int kept = 0;
    double total = weight(a);
    for (int i = 0; i < k; ++i) {
        if (list[i] == 0) continue;
        total += weight(list[i]);
        list[kept++] = list[i];
    }
    k = kept;
    if (total <= CLICK_MIN_WEIGHT) return -1;

    // cols[0..m) holds the members' columns, cols[m..m+left) the candidates still open (binary
    // literals); a member is written only after its candidate slot was read, so both share cols.
    const int ca = (a > 0 ? a : -a) - 1;
    cols[0] = m_piBinCol[ca];
    coef[0] = a > 0 ? 1.0 : -1.0;
    double act = a > 0 ? x[ca] : -x[ca];
    rhs = a > 0 ? 1 : 0;
    int m = 1, left = k;
    std::copy(list, list + k, cols + 1);
    while (left > 0) {
        const int p = cols[m];
        const int cp = (p > 0 ? p : -p) - 1;
        const int rowP = 2 * cp + (p > 0 ? 1 : 0);
        cols[m] = m_piBinCol[cp];
        if (p > 0) {
            coef[m] = 1.0;
            act += x[cp];
        } else {
            coef[m] = -1.0;
            act -= x[cp];
            --rhs;
        }
        ++m;
        --left;
        int still = 0;
        for (int i = 0; i < left; ++i) {
            const int q = cols[m + i];
            if (isDep(rowP, colLiteralOf(q))) cols[m + still++] = q;
        }
        left = still;
    }
    // The next call starts from the next candidate.
    if (k > 0) list[0] = 0;
    if (act - rhs < CLICK_MIN_VIOLATION) return 0;
    return m;
}

// Exclusions between binary literals are symmetric, so the literals whose rows exclude b0 at 0 are
// exactly the binary literals in b0's own row 2 b0, and those excluding b0 at 1 the ones in row
// 2 b0 + 1: both lists come from walking b0's two rows, in binary order, a literal of both rows
// going to A only.
//
// Work: list A fills work from the front, list B from the back (B's entry t is work[2b - 1 - t]).
// Each other binary gives at most two literals in all, so together they hold at most 2(b - 1)
// entries and never meet; either list alone may exceed b entries.
int CImpl::extendDeps(int* work) {
    int* listA = work;
    int* const end = work + 2 * static_cast<std::size_t>(m_iBinNum);
    int added = 0;
    for (int b0 = 0; b0 < m_iBinNum; ++b0) {
        const int r0 = 2 * b0, r1 = r0 + 1;
        if (m_piDepNum[r0] == 0 || m_piDepNum[r1] == 0) continue;
        int nA = 0, nB = 0;
        // Binaries other than b0 with bits in both of their rows.
        auto counts = [&](int col) {
            const int j = m_piColIdx[col];
            return j < m_iBinNum && j != b0 && m_piDepNum[2 * j] > 0 && m_piDepNum[2 * j + 1] > 0;
        };
        forEachDep(r0, [&](int col, unsigned int pair) {
            if (!counts(col)) return;
            const int j = m_piColIdx[col];
            if (pair & NEG_BIT) listA[nA++] = -(j + 1);
            if (pair & POS_BIT) listA[nA++] = j + 1;
        });
        forEachDep(r1, [&](int col, unsigned int pair) {
            if (!counts(col)) return;
            const int j = m_piColIdx[col];
            const unsigned int inA = pairOf(r0, col);
            if ((pair & NEG_BIT) && !(inA & NEG_BIT)) *(end - 1 - nB++) = -(j + 1);
            if ((pair & POS_BIT) && !(inA & POS_BIT)) *(end - 1 - nB++) = j + 1;
        });
        if (nA == 0 || nB == 0) continue;
        for (int i = 0; i < nA; ++i) {
            const int p = listA[i];
            const int cp = (p > 0 ? p : -p) - 1;
            const int rowP = 2 * cp + (p > 0 ? 1 : 0), litP = colLiteralOf(p);
            for (int t = 0; t < nB; ++t) {
                const int q = *(end - 1 - t);
                const int cq = (q > 0 ? q : -q) - 1;
                if (cq == cp) continue;
                const int rowQ = 2 * cq + (q > 0 ? 1 : 0), litQ = colLiteralOf(q);
                if (!isDep(rowP, litQ)) {
                    setDep(litP, litQ);
                    ++added;
                }
                if (!isDep(rowQ, litP)) {
                    setDep(litQ, litP);
                    ++added;
                }
            }
        }
    }
    return added;
}

// ---------------------------------------------------------------------------------------
// Renumbering after a compression
// ---------------------------------------------------------------------------------------

bool CImpl::remap(const int* colMap) {
    int n2 = 0, b2 = 0;
    for (int j = 0; j < m_iVarNum; ++j) {
        if (colMap[j] < 0) continue;
        if (colMap[j] != n2) return false;
        ++n2;
        if (m_piColIdx[j] < m_iBinNum) ++b2;
    }
    CImpl next(n2, b2);
    next.m_lBlockLimit = m_lBlockLimit;
    if (next.m_iCapacity < 0 || !next.startRows()) return false;
    int k = 0;
    for (int j = 0; j < m_iVarNum; ++j) {
        const int t = colMap[j];
        if (t < 0) continue;
        const int c = m_piColIdx[j];
        if (c < m_iBinNum) {
            // Binaries keep their order, so the new binary index is the number of binaries before.
            const int c2 = t - k;
            next.m_piColIdx[t] = c2;
            next.m_piBinCol[c2] = t;
        } else {
            next.m_piColIdx[t] = b2 + k;
            next.m_pdImplBd[2 * k] = m_pdImplBd[2 * (c - m_iBinNum)];
            next.m_pdImplBd[2 * k + 1] = m_pdImplBd[2 * (c - m_iBinNum) + 1];
            ++k;
        }
    }
    std::fill(next.m_piDepNum, next.m_piDepNum + 2 * b2, 0);
    // Old binaries in order: the surviving ones take the new binary indices in the same order. The
    // surviving columns keep their order, so every row fills by appending.
    int c2 = 0;
    for (int c = 0; c < m_iBinNum; ++c) {
        if (colMap[m_piBinCol[c]] < 0) continue;
        for (int s = 0; s < 2; ++s) {
            const int r2 = 2 * c2 + s;
            bool ok = true;
            forEachDep(2 * c + s, [&](int i, unsigned int pair) {
                const int i2 = colMap[i];
                if (i2 < 0) return;
                const unsigned int e = 2u * static_cast<unsigned int>(i2);
                if (pair & NEG_BIT) ok = next.setBit(r2, e, true) && ok;
                if (pair & POS_BIT) ok = next.setBit(r2, e + 1, true) && ok;
            });
            if (!ok) return false;
        }
        ++c2;
    }
    swapWith(next);
    return true;
}
