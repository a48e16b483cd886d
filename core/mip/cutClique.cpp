// Clique cuts (cut type 0): from the implication table, or from the pure packing rows without one.
//
// A clique is a set of binary literals of which at most one can be 1; its inequality sum x <= 1
// (a literal at 0 counted as 1 - x) cuts off LP points whose clique sum exceeds 1. With an
// implication table (probing made one) genImpliedClicks grows cliques from the exclusions recorded
// there; otherwise clickCut grows them from the fractional columns of nearly tight pure packing
// rows, two columns conflicting when a pure packing row holds both.
//
// The implication cliques. For each literal, CImpl::getClick is called again and again, each call
// growing one clique greedily over the literal's whole candidate list. Most of these cliques are
// not violated at the LP point, which few candidates weigh: before each call a look-ahead over
// the weighed candidates (nextClickBound) bounds the violation of the clique the call would build,
// and a call whose clique cannot be violated enough is not made; its start candidate is dropped as
// the call would drop it, so the cliques found and their order stay the same (nextImpliedClick).
//
// The packing-row clique. A clique under construction holds its columns in slots 0..127; a set of
// slots is a mask of four 32-bit words. Every pure packing row has a mask of the slots whose
// column it holds, so the slots a candidate conflicts with are the OR of the masks of its rows.
// The invariant that keeps the masks right: row R has the bit of slot s exactly when slot s has a
// holder and R holds that column. A column that takes a slot therefore first gives up any slot it
// held before (a column is never in two slots), and the column that held the slot it takes loses
// the slot, its map entry and its bits. The clique itself is a mask over the slots; slots outside
// it may keep a holder until they are taken again, and their bits are masked off by the clique.
//
// Work arrays (n = m_iColNum columns, b binaries of the table):
//  - clickCut(): m_pdUd read as ints: the candidates in [0, nCand), the column-to-slot map in
//    [n, 2n) (-1 where absent, and -1 again on return); the sort keys of the candidates in
//    m_pdAuxBuf[0, n) while they are sorted; the signature pairs of the call's cuts in
//    m_pdLineWork as ints [0, 2k) (one double per cut, within the kept prefix of the array, which
//    the rows added by the call only lengthen). The pivot row is forgotten.
//  - clickCut(r, nCand, k), extendClick: the members and then the clique in m_piAuxBuf[0, 128),
//    the cut's coefficients in m_pdAuxBuf[0, c) written just before it is added. The row masks
//    live in the member m_vuClickRowMask, apart from the round's duplicate list in m_pdAuxRowBuf;
//    they are zero between calls of extendClick. Every borrow of m_pdAuxBuf / m_piAuxBuf ends
//    before a cut is added (the added row writes m_pdAuxBuf at its value position).
//  - genImpliedClicks: the LP values of the table's binaries in m_pdUd[0, b) (the pivot row is
//    forgotten), the candidate list of a literal as ints of m_pdColWork[0, b), the scratch of
//    CImpl::initClick and then the clique of CImpl::getClick in m_piAuxBuf / m_pdAuxBuf[0, b + 1).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Sort.h"
#include "cmip.h"
#include "impl.h"
#include "workViews.h"

namespace {

// Slots of a clique: the bits of the four mask words.
constexpr int WORD_BITS = 32;
constexpr int MAX_SLOTS = CMIP::CLICK_MASK_WORDS * WORD_BITS;
// The completion with columns at 0 stops at this clique size.
constexpr int MAX_COMPLETED_SIZE = MAX_SLOTS - 1;
// A packing row with more fractional members than this gives no clique.
constexpr int MAX_START_MEMBERS = MAX_SLOTS - 2;
// A column of the source row above this value makes it useless; members lie above MEMBER_MIN.
constexpr double ROW_AT_ONE = 0.99;
constexpr double MEMBER_MIN = 0.01;
// An accepted candidate that leaves the clique sum below this asks for another pass.
constexpr double ANOTHER_PASS_SUM = 1.1;
// genImpliedClicks: binaries strictly between these values are tried; the literal at 1 only from
// LITERAL_UP_MIN on, the literal at 0 only up to LITERAL_DOWN_MAX.
constexpr double IMPLIED_FRAC_MIN = 0.01;
constexpr double IMPLIED_FRAC_MAX = 0.99;
constexpr double LITERAL_UP_MIN = 0.2;
constexpr double LITERAL_DOWN_MAX = 0.8;
// The type words of clique cuts: without a literal at 0, and with one.
constexpr unsigned int CLIQUE_TYPE_COMPLEMENTED =
    CMIP::CTR_ALL_INT | CMIP::CTR_INT_DATA | CMIP::CTR_PACKING | CMIP::CTR_UNIT_COEFF;
constexpr unsigned int CLIQUE_TYPE = CLIQUE_TYPE_COMPLEMENTED | CMIP::CTR_NO_COMPL;
// A clique whose violation bound (nextClickBound) falls short of the violation getClick demands by
// more than this is known not to be violated enough; the slack covers the rounding of the sums.
constexpr double CLICK_BOUND_SLACK = 1e-9;
// A clique of fewer columns says nothing a bound does not.
constexpr int MIN_CLIQUE_SIZE = 2;
// The clique cuts are given in the internal units of the binaries (never scaled), row exponent 0.
constexpr int CLIQUE_ROW_EXP = 0;

// A set of clique slots.
struct SlotSet {
    std::uint32_t w[CMIP::CLICK_MASK_WORDS] = {};

    static int word(int s) { return s / WORD_BITS; }
    static std::uint32_t bit(int s) { return 1u << (s % WORD_BITS); }
    bool has(int s) const { return (w[word(s)] & bit(s)) != 0; }
    void add(int s) { w[word(s)] |= bit(s); }
    void remove(int s) { w[word(s)] &= ~bit(s); }
    bool empty() const {
        for (const std::uint32_t x : w)
            if (x != 0) return false;
        return true;
    }
    int count() const {
        int c = 0;
        for (std::uint32_t x : w)
            for (; x != 0; x &= x - 1) ++c;
        return c;
    }
    SlotSet operator&(const SlotSet& o) const {
        SlotSet r;
        for (int k = 0; k < CMIP::CLICK_MASK_WORDS; ++k) r.w[k] = w[k] & o.w[k];
        return r;
    }
    void orWith(const std::uint32_t* o) {
        for (int k = 0; k < CMIP::CLICK_MASK_WORDS; ++k) w[k] |= o[k];
    }
};

// The clique under construction: the slots in it, the holder column of each slot (-1: free) and
// the number of slots handed out so far.
struct Clique {
    SlotSet in;
    int holder[MAX_SLOTS];
    int slots = 0;
};

// What the next CImpl::getClick call for literal a would find before it grows a clique, read from
// the candidate list of initClick without changing it (zero entries are candidates already used):
// getClick sums the LP weights of a and of the listed literals in list order and returns -1 when
// that sum is at most CImpl::CLICK_MIN_WEIGHT; otherwise its clique holds a, the first listed
// literal and only later literals that this first one excludes.
struct NextClick {
    bool exhausted = false; // getClick would return -1
    int first = -1;         // index in the list of the literal the clique starts from
    double bound = 0.0;     // an upper bound on the violation (LP weight - 1) of its clique
};

// Weight of a binary literal at the LP values x of the binaries, as getClick counts it.
double literalWeight(const double* x, int lit) { return lit > 0 ? x[lit - 1] : 1.0 - x[-lit - 1]; }

// The row of the implication table that holds what binary literal lit excludes.
int literalRow(int lit) { return lit > 0 ? 2 * (lit - 1) + 1 : 2 * (-lit - 1); }

// The column literal of binary literal lit (the form CImpl::isDep takes).
int columnLiteral(const CImpl& T, int lit) {
    const int col = T.binColOf((lit > 0 ? lit : -lit) - 1);
    return lit > 0 ? col + 1 : -(col + 1);
}

// Looks ahead at the next getClick call (see NextClick). The bound adds to the weights of a and of
// the first literal those of the later literals the first one excludes; literals of weight 0 add
// nothing and are not looked up, which keeps the test to the few literals the LP point weighs.
NextClick nextClickBound(const CImpl& T, int a, const int* list, int k, const double* x) {
    NextClick next;
    double total = literalWeight(x, a);
    for (int i = 0; i < k; ++i) {
        if (list[i] == 0) continue;
        total += literalWeight(x, list[i]);
        if (next.first < 0) next.first = i;
    }
    if (total <= CImpl::CLICK_MIN_WEIGHT) {
        next.exhausted = true;
        return next;
    }
    const int p = list[next.first];
    const int row = literalRow(p);
    double sum = literalWeight(x, a) + literalWeight(x, p);
    for (int i = next.first + 1; i < k; ++i) {
        const int lit = list[i];
        if (lit == 0) continue;
        const double w = literalWeight(x, lit);
        if (w != 0.0 && T.isDep(row, columnLiteral(T, lit))) sum += w;
    }
    next.bound = sum - 1.0;
    return next;
}

} // namespace

int CMIP::nextImpliedClick(const CImpl& T, int a, int* list, const double* x, int& k, int* cols, double* coef,
                           int& rhs) {
    for (;;) {
        const NextClick next = nextClickBound(T, a, list, k, x);
        if (next.exhausted) return -1;
        // A clique that cannot be violated enough only costs its first candidate, as the call would.
        if (next.bound < CImpl::CLICK_MIN_VIOLATION - CLICK_BOUND_SLACK) {
            list[next.first] = 0;
            continue;
        }
        const int len = T.getClick(a, list, x, k, cols, coef, rhs);
        if (len != 0) return len;
    }
}

// Unsigned 32-bit arithmetic: the sums wrap instead of overflowing.
void CMIP::clickSignature(int c, const int* cols, std::uint32_t& s1, std::uint32_t& s2) {
    s1 = 0;
    s2 = 0;
    for (int t = 0; t < c; ++t) {
        const std::uint32_t j = static_cast<std::uint32_t>(cols[t]);
        const std::uint32_t pos = static_cast<std::uint32_t>(t) + 1u;
        s1 += 13u * j + j % 4u + (97u * j) % 13673u;
        s2 += pos * j + j % 16u + (47u * j) % 8011u;
    }
}

// ---------------------------------------------------------------------------------------
// Cliques of the pure packing rows
// ---------------------------------------------------------------------------------------

int CMIP::clickCut() {
    if (m_piColState == nullptr || m_piCtrNext == nullptr) return 0;
    const int n = m_iColNum;
    const structCutProp& prop = m_sCutProp[CUT_CLICK];
    const double v = prop.m_dMinViolation;

    forgetPivotRow();
    int* ints = zorva::WorkView(m_pdUd, m_iMaxColNum).ints();
    const zorva::WorkBorrow udHeld("m_pdUd", ints, 2LL * n, "CMIP::clickCut");
    int* cand = ints;
    int* map = ints + n;
    std::fill_n(map, n, -1);

    // Step 1: the fractional basic columns of pure packing rows, the most fractional first.
    int nCand = 0;
    {
        const zorva::WorkBorrow keysHeld("m_pdAuxBuf", m_pdAuxBuf, n, "CMIP::clickCut");
        for (int p = 0; p < m_iBasisSize; ++p) {
            const int j = m_piBasicCol[p];
            if (j < 0 || j >= n || !(m_puVarType[j] & VAR_IN_PURE_PACKING)) continue;
            const double x = m_pdBasicVal[p];
            if (x <= v || x >= 1.0 - v) continue;
            cand[nCand++] = j;
            m_pdAuxBuf[j] = std::fabs(x - 0.5);
        }
        SORT::incSortDouble(nCand, cand, m_pdAuxBuf);
    }

    // Step 2: the pure packing rows that are tight or nearly so, up to the type's quota. The
    // signatures take one double of m_pdLineWork per cut; the kept prefix of that array spans
    // max(n, 2 x rows) doubles and every cut adds a row, so they always fit.
    int k = 0;
    const int quota = prop.m_iMaxCuts;
    const int firstRow = m_iPurePackingList;
    for (int r = firstRow; r >= 0 && k < quota; r = m_piCtrNext[r]) {
        if (!isPurePackingRow(r)) continue;
        if (!(m_puCtrType[r] & CTR_EQUATION) && !(getCtrRightSlack(r, false) < prop.m_dMaxSlack)) continue;
        if (clickCut(r, nCand, k)) ++k;
    }
    return k;
}

bool CMIP::clickCut(int r, int nCand, int k) {
    int c = 0;
    bool valid = !(m_puCtrType[r] & CTR_LOCAL);
    {
        const zorva::WorkBorrow membersHeld("m_piAuxBuf", m_piAuxBuf, MAX_SLOTS, "CMIP::clickCut(row)");
        // Step 1: the members, the columns of the row above MEMBER_MIN.
        int a = 0;
        double sum = 0.0;
        for (int e = m_piRowFirst[r]; e >= 0; e = m_piRowNext[e]) {
            const int j = m_piEntryCol[e];
            const double x = getVarValue(j);
            if (x > ROW_AT_ONE) return false;
            if (x <= MEMBER_MIN) continue;
            if (a == MAX_START_MEMBERS) return false;
            m_piAuxBuf[a++] = j;
            sum += x;
        }
        if (a == 0) return false;

        // Step 2: the extension.
        c = extendClick(a, m_piAuxBuf, sum, valid, nCand);
        if (c == 0) return false;

        // Step 3: a clique this call has already cut with is not cut again.
        std::sort(m_piAuxBuf, m_piAuxBuf + c);
        std::uint32_t s1 = 0, s2 = 0;
        clickSignature(c, m_piAuxBuf, s1, s2);
        std::uint32_t* sig = zorva::WorkView(m_pdLineWork, k + 1).as<std::uint32_t>();
        const zorva::WorkBorrow sigHeld("m_pdLineWork", sig, 2LL * (k + 1), "CMIP::clickCut(row)");
        for (int t = 0; t < k; ++t)
            if (sig[2 * t] == s1 && sig[2 * t + 1] == s2) return false;
        sig[2 * k] = s1;
        sig[2 * k + 1] = s2;
    }

    // Step 4: the cut sum x <= 1 over the clique, once the borrows have ended.
    const unsigned int type = valid ? CLIQUE_TYPE : CLIQUE_TYPE | CTR_LOCAL;
    std::fill_n(m_pdAuxBuf, c, 1.0);
    double* vals = m_pdAuxBuf;
    int* cols = m_piAuxBuf;
    m_iCurCutType = CUT_CLICK;
    safeAddCut(cutHandle(CUT_CLICK), type, -INF, 1.0, c, vals, cols, true, CLIQUE_ROW_EXP, 0);
    return true;
}

int CMIP::extendClick(int a, int* members, double sum, bool& valid, int nCand) {
    const int n = m_iColNum;
    const int W = CLICK_MASK_WORDS;
    const double tau = m_dCtrTol;
    int* ints = zorva::WorkView(m_pdUd, m_iMaxColNum).ints();
    const int* cand = ints;
    int* map = ints + n;
    if (m_vuClickRowMask.size() < static_cast<size_t>(W) * m_iRowNum)
        m_vuClickRowMask.resize(static_cast<size_t>(W) * m_iMaxRowNum, 0u);
    std::uint32_t* rowMask = m_vuClickRowMask.data();

    Clique q;
    // Sets (on) or clears the bit of slot s in the mask of every pure packing row of column j.
    auto markRows = [&](int j, int s, bool on) {
        const std::uint32_t b = SlotSet::bit(s);
        const int w = SlotSet::word(s);
        for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e]) {
            const int i = m_piEntryRow[e];
            if (!isPurePackingRow(i)) continue;
            std::uint32_t& m = rowMask[static_cast<size_t>(W) * i + w];
            m = on ? (m | b) : (m & ~b);
        }
    };
    // The slots column j conflicts with (the OR of its rows' masks); local tells whether one of
    // its pure packing rows is node-local.
    auto conflicts = [&](int j, bool& local) {
        SlotSet K;
        local = false;
        for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e]) {
            const int i = m_piEntryRow[e];
            if (!isPurePackingRow(i)) continue;
            K.orWith(rowMask + static_cast<size_t>(W) * i);
            if (m_puCtrType[i] & CTR_LOCAL) local = true;
        }
        return K;
    };
    // Slot s goes to column j: j gives up the slot it held, the old holder of s gives up s.
    auto assign = [&](int j, int s) {
        const int old = map[j];
        if (old >= 0 && old != s) {
            markRows(j, old, false);
            q.holder[old] = -1;
        }
        const int h = s < q.slots ? q.holder[s] : -1;
        if (h >= 0 && h != j) {
            markRows(h, s, false);
            map[h] = -1;
        }
        if (s == q.slots) ++q.slots;
        q.holder[s] = j;
        map[j] = s;
        markRows(j, s, true);
        q.in.add(s);
    };
    // Every holder gives up its slot: the map is -1 and the row masks zero again.
    auto release = [&]() {
        for (int s = 0; s < q.slots; ++s) {
            const int h = q.holder[s];
            if (h < 0) continue;
            markRows(h, s, false);
            map[h] = -1;
        }
    };

    // Step 1: the members take the first slots.
    double M = 0.0;
    for (int t = 0; t < a; ++t) {
        q.holder[t] = -1;
        assign(members[t], t);
        M = std::max(M, getVarValue(members[t]));
    }
    double S = sum;

    // Step 2: improvement passes over the candidates.
    for (bool again = true; again;) {
        again = false;
        for (int t = 0; t < nCand; ++t) {
            const int c = cand[t];
            const int own = map[c];
            if (own >= 0 && q.in.has(own)) continue;
            const double xc = getVarValue(c);
            if (xc + M > 1.0 - tau && xc < M) continue;
            bool local = false;
            const SlotSet KC = conflicts(c, local) & q.in;
            if (KC.empty()) continue;
            double S2 = xc;
            int w = -1;
            for (int s = 0; s < q.slots; ++s) {
                if (KC.has(s)) S2 += getVarValue(q.holder[s]);
                else if (w < 0) w = s;
            }
            if (!(S2 > S + tau)) continue;
            // Without a free slot the clique already fills every slot handed out; at the last
            // slot there is no room for c.
            if (w < 0 && q.slots == MAX_SLOTS) continue;
            if (S2 < ANOTHER_PASS_SUM) again = true;
            q.in = KC;
            assign(c, w < 0 ? q.slots : w);
            M = std::max(M, xc);
            if (local) valid = false;
            S = S2;
        }
    }

    // Step 3: not violated enough.
    if (S <= 1.0 + m_sCutProp[CUT_CLICK].m_dMinViolation) {
        release();
        return 0;
    }

    // Step 4: columns at 0 that conflict with the whole clique join it.
    int size = q.in.count();
    for (int j = 0; j < n && size < MAX_COMPLETED_SIZE; ++j) {
        if (!(m_puVarType[j] & VAR_IN_PURE_PACKING) || m_piColState[j] >= 0 || loBoundOf(j) > 0.5) continue;
        const int own = map[j];
        if (own >= 0 && q.in.has(own)) continue;
        bool local = false;
        const SlotSet K = conflicts(j, local);
        if (!((q.in & K).count() == size)) continue;
        int w = -1;
        for (int s = 0; s < q.slots && w < 0; ++s)
            if (!q.in.has(s)) w = s;
        if (w < 0 && q.slots == MAX_SLOTS) break;
        assign(j, w < 0 ? q.slots : w);
        if (local) valid = false;
        ++size;
    }

    // Step 5: the clique's columns in slot order.
    int c = 0;
    for (int s = 0; s < q.slots; ++s)
        if (q.in.has(s)) members[c++] = q.holder[s];
    release();
    return c;
}

// ---------------------------------------------------------------------------------------
// Cliques of the implication table
// ---------------------------------------------------------------------------------------

int CMIP::genImpliedClicks() {
    const CImpl* T = m_pImpl;
    if (T == nullptr || m_piColState == nullptr) return 0;
    const int b = T->m_iBinNum;
    const int n = m_iColNum;
    if (b <= 0 || b > m_iMaxColNum || b >= m_iAuxBufLen) return 0;
    const structCutProp& prop = m_sCutProp[CUT_CLICK];

    // Step 1: the LP values of the table's binaries. A binary of the table whose column is not
    // (or no longer) that binary of this LP reads as 0: it starts no clique, and it leaves every
    // clique that takes it in. The values stay in m_pdUd, which added rows leave in place.
    forgetPivotRow();
    double* x = m_pdUd;
    const zorva::WorkBorrow xHeld("m_pdUd", x, b, "CMIP::genImpliedClicks");
    int* list = zorva::WorkView(m_pdColWork, m_iMaxColNum).ints();
    const zorva::WorkBorrow listHeld("m_pdColWork", list, b, "CMIP::genImpliedClicks");
    auto knownColumn = [&](int j) {
        return j >= 0 && j < n && (m_puVarType[j] & VAR_BINARY) && T->binIdxOf(j) >= 0;
    };
    // A clique without its members outside the LP's binaries is a clique still: a member x_j leaves
    // the sum, a member 1 - x_j takes its 1 along into the side. What remains is kept when it has
    // two members and the LP point still violates it enough; returns its length, else 0.
    auto dropUnknownMembers = [&](int len, int& rhs) {
        int kept = 0, r = rhs;
        double act = 0.0;
        for (int t = 0; t < len; ++t) {
            const int j = m_piAuxBuf[t];
            const double a = m_pdAuxBuf[t];
            if (!knownColumn(j)) {
                if (a < 0.0) ++r;
                continue;
            }
            act += a * std::min(1.0, std::max(0.0, getVarValue(j)));
            m_piAuxBuf[kept] = j;
            m_pdAuxBuf[kept++] = a;
        }
        if (kept == len) return len;
        if (kept < MIN_CLIQUE_SIZE || act - r < CImpl::CLICK_MIN_VIOLATION) return 0;
        rhs = r;
        return kept;
    };
    for (int c = 0; c < b; ++c) {
        const int j = T->binColOf(c);
        x[c] = knownColumn(j) && T->binIdxOf(j) == c ? std::min(1.0, std::max(0.0, getVarValue(j))) : 0.0;
    }

    // Step 2: the literals of the fractional binaries.
    int count = 0;
    int q = prop.m_iMaxCuts;
    for (int c = 0; c < b; ++c) {
        const double xc = x[c];
        if (!(xc > IMPLIED_FRAC_MIN && xc < IMPLIED_FRAC_MAX)) continue;
        for (const int lit : {c + 1, -(c + 1)}) {
            if (lit > 0 ? xc < LITERAL_UP_MIN : xc > LITERAL_DOWN_MAX) continue;
            int k = 0;
            {
                const zorva::WorkBorrow signHeld("m_piAuxBuf", m_piAuxBuf, b + 1, "CMIP::genImpliedClicks");
                const zorva::WorkBorrow weightHeld("m_pdAuxBuf", m_pdAuxBuf, b + 1, "CMIP::genImpliedClicks");
                k = T->initClick(lit, list, x, m_piAuxBuf, m_pdAuxBuf);
            }
            if (k <= 0) continue;
            for (;;) {
                int len = 0, rhs = 0;
                {
                    const zorva::WorkBorrow colsHeld("m_piAuxBuf", m_piAuxBuf, b + 1, "CMIP::genImpliedClicks");
                    const zorva::WorkBorrow coefHeld("m_pdAuxBuf", m_pdAuxBuf, b + 1, "CMIP::genImpliedClicks");
                    len = nextImpliedClick(*T, lit, list, x, k, m_piAuxBuf, m_pdAuxBuf, rhs);
                    if (len < 0) break;
                    if (len >= prop.m_iMaxLen) continue;
                    len = dropUnknownMembers(len, rhs);
                    if (len == 0) continue;
                    if (!isNewCut(len, m_piAuxBuf, m_pdAuxBuf, -INF, rhs, 0)) continue;
                }
                const unsigned int type = rhs == 1 ? CLIQUE_TYPE : CLIQUE_TYPE_COMPLEMENTED;
                double* vals = m_pdAuxBuf;
                int* cols = m_piAuxBuf;
                m_iCurCutType = CUT_CLICK;
                safeAddCut(cutHandle(CUT_CLICK), type, -INF, rhs, len, vals, cols, true, CLIQUE_ROW_EXP, 0);
                ++count;
                if (--q <= 0) break;
            }
        }
    }
    return count;
}
