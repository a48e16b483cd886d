// The implication table CImpl (contract in impl.h).
#include "impl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "Sort.h"
#include "lp.h"

namespace {

constexpr unsigned int PAIR_MASK = 3u;
constexpr unsigned int NEG_BIT = 1u;
constexpr unsigned int POS_BIT = 2u;

// Column of a column literal.
int columnOf(int l) { return (l > 0 ? l : -l) - 1; }

// Bit position of column literal l inside its word.
unsigned int bitOf(int l) {
    const int j = columnOf(l);
    return 2u * static_cast<unsigned int>(j % CImpl::COLS_PER_WORD) + (l > 0 ? 1u : 0u);
}

int popCount(unsigned int w) { return __builtin_popcount(w); }

// Words per row of a table of n columns: ceil(n / 16).
int rowWordsFor(int n) {
    return static_cast<int>((static_cast<long long>(n) + CImpl::COLS_PER_WORD - 1) / CImpl::COLS_PER_WORD);
}

} // namespace

// Calls f(column, pair) for every column with a bit in row r, in column order; pair holds the
// column's two bits (NEG_BIT, POS_BIT). A word's loop ends with its last set bit.
template <class F>
void CImpl::forEachDep(int r, F&& f) const {
    if (m_piDepNum[r] == 0) return;
    const unsigned int* bits = rowBits(r);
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
      m_puDepBits(nullptr), m_iCapacity(-1), m_iBinNum(b), m_iVarNum(n),
      m_iRowWordNum(rowWordsFor(n)),
      m_iVarCapacity(0), m_iBdCapacity(0) {
    getMem();
}

CImpl::~CImpl() { freeMem(); }

void CImpl::freeMem() {
    delete[] m_pdImplBd;
    delete[] m_piColIdx;
    delete[] m_piDepNum;
    delete[] m_puDepBits;
    m_pdImplBd = nullptr;
    m_piColIdx = nullptr;
    m_piDepNum = nullptr;
    m_piBinCol = nullptr;
    m_puDepBits = nullptr;
    m_iVarCapacity = 0;
    m_iBdCapacity = 0;
}

bool CImpl::getMem() {
    freeMem();
    m_iCapacity = -1;
    bool ok = isSizeAllowed(m_iVarNum, m_iBinNum);
    if (ok) {
        const std::size_t n = static_cast<std::size_t>(m_iVarNum), b = static_cast<std::size_t>(m_iBinNum);
        const std::size_t words = static_cast<std::size_t>(wordCount(m_iVarNum, m_iBinNum));
        m_piColIdx = new (std::nothrow) int[n];
        m_piDepNum = m_piColIdx != nullptr ? new (std::nothrow) int[3 * b] : nullptr;
        m_puDepBits = m_piDepNum != nullptr ? new (std::nothrow) unsigned int[words] : nullptr;
        ok = m_puDepBits != nullptr;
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
    std::memset(m_puDepBits, 0, static_cast<std::size_t>(wordCount(n, bin)) * sizeof(unsigned int));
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
    std::swap(m_puDepBits, o.m_puDepBits);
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

bool CImpl::setBit(int r, int l) {
    unsigned int& word = rowBits(r)[columnOf(l) / COLS_PER_WORD];
    const unsigned int bit = 1u << bitOf(l);
    if (word & bit) return false;
    word |= bit;
    ++m_piDepNum[r];
    return true;
}

bool CImpl::isDep(int row, int l) const {
    if (row < 0 || row >= 2 * m_iBinNum || !knowsLiteral(l)) return false;
    return (rowBits(row)[columnOf(l) / COLS_PER_WORD] >> bitOf(l)) & 1u;
}

void CImpl::setDep(int a, int l) {
    const int r = rowOfColLiteral(a);
    if (r < 0 || !knowsLiteral(l)) return;
    if (!setBit(r, l)) return;
    const int s = rowOfColLiteral(l);
    if (s >= 0) setBit(s, a);
}

void CImpl::cleanColDeps(int l) {
    if (!knowsLiteral(l)) return;
    const int word = columnOf(l) / COLS_PER_WORD;
    const unsigned int bit = 1u << bitOf(l);
    for (int r = 0; r < 2 * m_iBinNum; ++r) {
        unsigned int& w = rowBits(r)[word];
        if (!(w & bit)) continue;
        w &= ~bit;
        --m_piDepNum[r];
    }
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
            const unsigned int inA = (rowBits(r0)[col / COLS_PER_WORD] >> (2 * (col % COLS_PER_WORD))) & PAIR_MASK;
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
    if (next.m_iCapacity < 0) return false;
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
    std::memset(next.m_puDepBits, 0, static_cast<std::size_t>(wordCount(n2, b2)) * sizeof(unsigned int));
    std::fill(next.m_piDepNum, next.m_piDepNum + 2 * b2, 0);
    // Old binaries in order: the surviving ones take the new binary indices in the same order.
    int c2 = 0;
    for (int c = 0; c < m_iBinNum; ++c) {
        if (colMap[m_piBinCol[c]] < 0) continue;
        for (int s = 0; s < 2; ++s) {
            unsigned int* out = next.rowBits(2 * c2 + s);
            int& count = next.m_piDepNum[2 * c2 + s];
            forEachDep(2 * c + s, [&](int i, unsigned int pair) {
                const int i2 = colMap[i];
                if (i2 < 0) return;
                out[i2 / COLS_PER_WORD] |= pair << (2 * (i2 % COLS_PER_WORD));
                count += popCount(pair);
            });
        }
        ++c2;
    }
    swapWith(next);
    return true;
}
