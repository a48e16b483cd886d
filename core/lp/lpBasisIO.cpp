// Saving a tight-line basis as a compact int array and restoring it, in the three encodings chosen
// from the numbers of rows and columns alone (int form, 16-bit form, 2-bit form), and restoring
// explicit row and column state arrays. Every restore checks the buffer completely before it
// changes the basis: saved bases come back from node stores and files. A restored basis whose
// partition the LU cannot factorise is replaced by the slack basis (updateSolutionOrSlackBasis).
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "lp.h"

namespace {

// Largest row or column count for which every line code fits a signed 16-bit number.
constexpr int SHORT_CODE_LIMIT = 32765;
constexpr int CODES_PER_WORD = 16; // 2-bit codes per int of the bitwise form
constexpr unsigned int CODE_FREE = 0;  // line not tight (row off its sides, basic column)
constexpr unsigned int CODE_UPPER = 1; // tight at its right-hand side or upper bound
constexpr unsigned int CODE_LOWER = 2; // tight at its left-hand side or lower bound

[[noreturn]] void badBasis(char* msgBuf, const char* where, const char* what) {
    std::snprintf(msgBuf, 256, "%s: %s", where, what);
    throw new CDataException(msgBuf);
}

long long bitWords(int m, int n) {
    long long lines = static_cast<long long>(m) + n;
    return (lines + CODES_PER_WORD - 1) / CODES_PER_WORD;
}

// Position held in a tight state word (p+1 at the upper side, ~p at the lower side).
} // namespace

CLP::enBasisForm CLP::basisForm(int m, int n) {
    long long w = bitWords(m, n);
    if (n > SHORT_CODE_LIMIT || m > SHORT_CODE_LIMIT) return n <= w ? BASIS_INT : BASIS_BITS;
    long long half = n / 2;
    if (n % 2 == 1) return w > half ? BASIS_SHORT : BASIS_BITS;
    return w >= half ? BASIS_SHORT : BASIS_BITS;
}

int CLP::basisLength(int m, int n) {
    switch (basisForm(m, n)) {
    case BASIS_INT: return n + 1;
    case BASIS_SHORT: return static_cast<int>((static_cast<long long>(n) + 2) / 2);
    default: return static_cast<int>(bitWords(m, n));
    }
}

// ---------------------------------------------------------------------------------------------
// Saving
// ---------------------------------------------------------------------------------------------

int CLP::saveBasis(int* buf) {
    if (m_piRowState == nullptr || m_piColState == nullptr)
        badBasis(m_cpMsgBuf, "CLP::saveBasis", "the problem has no basis");
    if (m_iExtraRowNum != 0)
        badBasis(m_cpMsgBuf, "CLP::saveBasis", "the basis holds bound rows; compress it first");
    switch (basisForm(m_iRowNum, m_iColNum)) {
    case BASIS_INT: return saveIntBasis(buf);
    case BASIS_SHORT: return saveShortBasis(buf);
    default:
        // int and unsigned int may alias each other: the words are written in place
        return saveBasisBitwise(reinterpret_cast<unsigned int*>(buf));
    }
}

// Fills codes[0..n] with k, the basis rows in position order and the held columns in position order.
// The codes are those of the int form: row i at its right-hand side i+1, at its left-hand side ~i;
// column j at its upper bound j+1, at its lower bound ~j.
static void collectBasisCodes(const CLP& lp, int* codes, char* msgBuf) {
    int k = lp.m_iBasisSize;
    codes[0] = k;
    for (int p = 0; p < k; ++p) {
        int i = lp.m_piBasicRow[p];
        if (i < 0) badBasis(msgBuf, "CLP::saveBasis", "the basis holds bound rows; compress it first");
        codes[1 + p] = lp.m_piRowState[i] >= 1 ? i + 1 : ~i;
    }
    for (int p = k; p < lp.m_iColNum; ++p) {
        int j = lp.m_piBasicCol[p];
        codes[1 + p] = lp.m_piColState[j] >= 1 ? j + 1 : ~j;
    }
}

int CLP::saveIntBasis(int* buf) {
    collectBasisCodes(*this, buf, m_cpMsgBuf);
    return m_iColNum + 1;
}

int CLP::saveShortBasis(int* buf) {
    const int count = m_iColNum + 1;
    const int len = (count + 1) / 2;
    // the codes are gathered one at a time; each int of buf receives two 16-bit halves by memcpy,
    // the first at the lower address, and an unused last half is zero
    std::memset(buf, 0, sizeof(int) * static_cast<size_t>(len));
    unsigned char* bytes = reinterpret_cast<unsigned char*>(buf);
    auto put = [&](int idx, int code) {
        std::int16_t h = static_cast<std::int16_t>(code);
        std::memcpy(bytes + sizeof(std::int16_t) * static_cast<size_t>(idx), &h, sizeof h);
    };
    int k = m_iBasisSize;
    put(0, k);
    for (int p = 0; p < k; ++p) {
        int i = m_piBasicRow[p];
        if (i < 0) badBasis(m_cpMsgBuf, "CLP::saveBasis", "the basis holds bound rows; compress it first");
        put(1 + p, m_piRowState[i] >= 1 ? i + 1 : ~i);
    }
    for (int p = k; p < m_iColNum; ++p) {
        int j = m_piBasicCol[p];
        put(1 + p, m_piColState[j] >= 1 ? j + 1 : ~j);
    }
    return len;
}

int CLP::saveBasisBitwise(unsigned int* buf) {
    int len = static_cast<int>(bitWords(m_iRowNum, m_iColNum));
    for (int w = 0; w < len; ++w) buf[w] = 0;
    long long pos = 0;
    auto put = [&](unsigned int c) {
        buf[pos / CODES_PER_WORD] |= c << (2 * (pos % CODES_PER_WORD));
        ++pos;
    };
    for (int i = 0; i < m_iRowNum; ++i) {
        int s = m_piRowState[i];
        put(s >= SHIFT ? CODE_FREE : (s >= 1 ? CODE_UPPER : CODE_LOWER));
    }
    for (int j = 0; j < m_iColNum; ++j) {
        int s = m_piColState[j];
        put(s >= SHIFT ? CODE_FREE : (s >= 1 ? CODE_UPPER : CODE_LOWER));
    }
    return len;
}

// ---------------------------------------------------------------------------------------------
// Restoring
// ---------------------------------------------------------------------------------------------

void CLP::restoreBasis(int* buf) {
    if (m_piRowState == nullptr || m_piColState == nullptr)
        badBasis(m_cpMsgBuf, "CLP::restoreBasis", "the problem has no basis memory");
    if (buf == nullptr) badBasis(m_cpMsgBuf, "CLP::restoreBasis", "no basis given");
    switch (basisForm(m_iRowNum, m_iColNum)) {
    case BASIS_INT: restoreIntBasis(buf); break;
    case BASIS_SHORT: restoreShortBasis(buf); break;
    default:
        restoreBasisBitwise(reinterpret_cast<unsigned int*>(buf));
        break;
    }
}

// Installs a basis given in the codes of the int form (codes[0] = k, then n codes), reading
// code idx through get(idx). Work array: m_piAuxBuf[0 .. m+n-1] holds marks during the check and
// is left cleared.
template <class Get>
static void installCodes(CLP& lp, Get get, const char* where) {
    const int m = lp.m_iRowNum, n = lp.m_iColNum;
    const int k = get(0);
    if (k < 0 || k > m || k > n) badBasis(lp.m_cpMsgBuf, where, "basis size out of range");
    int* mark = lp.m_piAuxBuf;
    for (int t = 0; t < m + n; ++t) mark[t] = 0;
    auto clearMarks = [&]() {
        for (int t = 0; t < m + n; ++t) mark[t] = 0;
    };
    // check every code before anything changes
    for (int p = 0; p < n; ++p) {
        int code = get(1 + p);
        int idx = code > 0 ? code - 1 : ~code;
        int limit = p < k ? m : n;
        int slot = p < k ? idx : m + idx;
        if (idx < 0 || idx >= limit || mark[slot]) {
            clearMarks();
            badBasis(lp.m_cpMsgBuf, where, p < k ? "invalid or repeated row code" : "invalid or repeated column code");
        }
        mark[slot] = 1;
    }
    clearMarks();

    lp.m_iExtraRowNum = 0;
    lp.m_iBasicRowEntryNum = 0;
    lp.m_iBasicColEntryNum = 0;
    lp.m_iBasisSize = k;
    for (int i = 0; i < m; ++i) lp.m_piRowState[i] = 0;
    // tight rows first: a tight state is p+1 or ~p and never 0, so 0 marks the rows still free
    for (int p = 0; p < k; ++p) {
        int code = get(1 + p);
        int i = code > 0 ? code - 1 : ~code;
        lp.m_piRowState[i] = code > 0 ? p + 1 : ~p;
        lp.m_piBasicRow[p] = i;
        lp.m_iBasicRowEntryNum += lp.m_piRowLen[i];
    }
    int pos = k;
    for (int i = 0; i < m; ++i) {
        if (lp.m_piRowState[i] != 0) continue;
        lp.m_piRowState[i] = CLP::SHIFT + pos;
        lp.m_piBasicRow[pos++] = i;
    }
    for (int j = 0; j < n; ++j) lp.m_piColState[j] = 0;
    for (int p = k; p < n; ++p) {
        int code = get(1 + p);
        int j = code > 0 ? code - 1 : ~code;
        lp.m_piColState[j] = code > 0 ? p + 1 : ~p;
        lp.m_piBasicCol[p] = j;
    }
    pos = 0;
    for (int j = 0; j < n; ++j) {
        if (lp.m_piColState[j] != 0) continue;
        lp.m_piColState[j] = CLP::SHIFT + pos;
        lp.m_piBasicCol[pos++] = j;
        lp.m_iBasicColEntryNum += lp.m_piColLen[j];
    }
    lp.m_bRowNormsValid = false;
    lp.m_bColNormsValid = false;
}

void CLP::restoreIntBasis(int* buf) {
    installCodes(*this, [buf](int idx) { return buf[idx]; }, "CLP::restoreBasis");
}

void CLP::restoreShortBasis(int* buf) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(buf);
    installCodes(
        *this,
        [bytes](int idx) {
            std::int16_t h;
            std::memcpy(&h, bytes + sizeof(std::int16_t) * static_cast<size_t>(idx), sizeof h);
            return static_cast<int>(h);
        },
        "CLP::restoreBasis");
}

void CLP::restoreBasisBitwise(unsigned int* buf) {
    const int m = m_iRowNum, n = m_iColNum;
    const long long len = bitWords(m, n);
    auto code = [buf](long long pos) {
        unsigned int word;
        std::memcpy(&word, buf + pos / CODES_PER_WORD, sizeof word);
        return (word >> (2 * (pos % CODES_PER_WORD))) & 3u;
    };
    // check: no code 3, unused high bits clear, and as many basic columns as tight rows
    int tightRows = 0, heldCols = 0;
    for (long long pos = 0; pos < static_cast<long long>(m) + n; ++pos) {
        unsigned int c = code(pos);
        if (c == 3u) badBasis(m_cpMsgBuf, "CLP::restoreBasis", "invalid 2-bit code");
        if (c != CODE_FREE) {
            if (pos < m) ++tightRows;
            else ++heldCols;
        }
    }
    for (long long pos = static_cast<long long>(m) + n; pos < len * CODES_PER_WORD; ++pos)
        if (code(pos) != 0u) badBasis(m_cpMsgBuf, "CLP::restoreBasis", "unused bits set");
    if (tightRows > n || n - heldCols != tightRows)
        badBasis(m_cpMsgBuf, "CLP::restoreBasis", "tight rows and basic columns do not match");

    m_iExtraRowNum = 0;
    m_iBasicRowEntryNum = 0;
    m_iBasicColEntryNum = 0;
    int tight = 0, free = m - 1;
    for (int i = 0; i < m; ++i) {
        unsigned int c = code(i);
        if (c == CODE_FREE) {
            m_piRowState[i] = SHIFT + free;
            m_piBasicRow[free--] = i;
        } else {
            m_piRowState[i] = c == CODE_LOWER ? ~tight : tight + 1;
            m_piBasicRow[tight++] = i;
            m_iBasicRowEntryNum += m_piRowLen[i];
        }
    }
    const int k = tight;
    m_iBasisSize = k;
    int held = k, basic = 0;
    for (int j = 0; j < n; ++j) {
        unsigned int c = code(static_cast<long long>(m) + j);
        if (c == CODE_FREE) {
            m_piColState[j] = SHIFT + basic;
            m_piBasicCol[basic++] = j;
            m_iBasicColEntryNum += m_piColLen[j];
        } else {
            m_piColState[j] = c == CODE_UPPER ? held + 1 : ~held;
            m_piBasicCol[held++] = j;
        }
    }
    m_bRowNormsValid = false;
    m_bColNormsValid = false;
}

void CLP::restoreBasis(int* rowState, int* colState) {
    if (m_piRowState == nullptr || m_piColState == nullptr)
        badBasis(m_cpMsgBuf, "CLP::restoreBasis", "the problem has no basis memory");
    if (rowState == nullptr || colState == nullptr) badBasis(m_cpMsgBuf, "CLP::restoreBasis", "no states given");
    const int m = m_iRowNum, n = m_iColNum;
    // Work array: m_piAuxBuf[0 .. m+n-1] marks taken positions (rows: value and basis row positions
    // 0..m-1; columns: positions 0..n-1 at m..m+n-1); it is left cleared.
    int* mark = m_piAuxBuf;
    for (int t = 0; t < m + n; ++t) mark[t] = 0;
    int k = 0;
    for (int i = 0; i < m; ++i)
        if (rowState[i] < SHIFT) ++k;
    bool ok = k <= n;
    for (int i = 0; ok && i < m; ++i) {
        int s = rowState[i];
        int p = s < SHIFT ? CLP::tightPosOf(s) : s - SHIFT;
        bool inRange = s < SHIFT ? (p >= 0 && p < k) : (p >= k && p < m);
        if (!inRange || mark[p]) ok = false;
        else mark[p] = 1;
    }
    for (int j = 0; ok && j < n; ++j) {
        int s = colState[j];
        int p = s < SHIFT ? CLP::tightPosOf(s) : s - SHIFT;
        bool inRange = s < SHIFT ? (p >= k && p < n) : (p >= 0 && p < k);
        if (!inRange || mark[m + p]) ok = false;
        else mark[m + p] = 1;
    }
    for (int t = 0; t < m + n; ++t) mark[t] = 0;
    if (!ok) badBasis(m_cpMsgBuf, "CLP::restoreBasis", "the states do not form a consistent partition");

    m_iExtraRowNum = 0;
    m_iBasicRowEntryNum = 0;
    m_iBasicColEntryNum = 0;
    m_iBasisSize = k;
    for (int i = 0; i < m; ++i) {
        int s = rowState[i];
        m_piRowState[i] = s;
        if (s < SHIFT) {
            m_piBasicRow[CLP::tightPosOf(s)] = i;
            m_iBasicRowEntryNum += m_piRowLen[i];
        } else {
            m_piBasicRow[s - SHIFT] = i;
        }
    }
    for (int j = 0; j < n; ++j) {
        int s = colState[j];
        m_piColState[j] = s;
        if (s < SHIFT) {
            m_piBasicCol[CLP::tightPosOf(s)] = j;
        } else {
            m_piBasicCol[s - SHIFT] = j;
            m_iBasicColEntryNum += m_piColLen[j];
        }
    }
    m_bRowNormsValid = false;
    m_bColNormsValid = false;
}

// ---------------------------------------------------------------------------------------------
// The solution of a restored basis
// ---------------------------------------------------------------------------------------------

// The codes of a saved basis are checked, but whether its partition factorises is seen only here:
// a basis saved by a run that the deadline cut short before it could refactorise, or one whose
// rows or bounds differ from those it was saved with, may be singular. Such a basis is no reason
// to give up: the slack basis (every row off its sides, every column held), which always
// factorises, takes its place, as in the simplex methods after a singular update, and the caller
// solves from there. Both feasibility flags are false after the fall-back.
bool CLP::updateSolutionOrSlackBasis() {
    try {
        updateSolution();
        return true;
    } catch (CDegenException* e) {
        delete e;
    }
    PRIME_slackBasis();
    return false;
}
