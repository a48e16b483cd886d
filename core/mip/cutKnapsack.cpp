// Lifted knapsack cover cuts (cut type 1).
//
// A knapsack row, taken at one of its sides as sum a_j x_j <= b, becomes a knapsack over binary
// items: every other column moves into the capacity at the bound that makes its term smallest, and
// a binary with a negative coefficient is complemented (1 - x_j). A cover is a set of items whose
// weights exceed the capacity; its inequality is lifted over the other items into a cut
// sum alpha_i y_i <= r with integral alpha_i >= 0. The item code of column j is j + 1 for x_j and
// ~j for 1 - x_j. An aggregated item (a sum of binaries of which at most one is 1) has a decoded
// column index of m_iColNum or more; its member columns stand in m_pdLineWork (read as ints) from
// position (index - m_iColNum) on, the last one stored as its one's complement.
//
// A cover of a single item (one whose weight alone exceeds the capacity) lifts to a right side of
// 0: every item heavier than the capacity gets the coefficient 1, so the cut says that none of them
// can be 1. A cut whose capacity rests on a bound of the current node (a general-integer column, or
// a continuous column whose bound differs from the root's) is local to the node.
//
// Work arrays (n items, L entries of the source row, N = m_iColNum columns, all read as stated):
//  - knapsackCuts: m_pdLineWork as ints [0, N), the column marks of GUB_LCI, zeroed at the start
//    and zero again between rows. Before each cut is added every other borrow has ended, and the
//    row norms are marked invalid, so the added rows write nothing that a borrow still holds.
//  - LCI, GUB_LCI: item weights in m_pdAuxBuf[0, L), item codes in m_piAuxBuf[0, L), item values
//    in m_pdUd[0, L) (the pivot row is forgotten), the coefficients alpha in m_pdNorm as ints
//    [L, 2L); the cut comes back in m_pdAuxBuf / m_piAuxBuf. GUB_LCI keeps the member lists of its
//    groups in m_pdLineWork as ints [N, N + L) and assembles the cut in m_pdUd and m_pdNorm ints
//    [0, L) before it copies it into m_pdAuxBuf / m_piAuxBuf.
//  - LGCI: the item order in m_pdNorm as ints [0, n) (alpha must lie elsewhere), the ratio list in
//    m_pdColWork as ints behind the minimal-weight table.
//  - liftCover: the minimal-weight table in m_pdColWork[0, k + 1).
//  - simpleLCI: the cover order in m_pdNorm as ints [0, n), alpha in [n, 2n).
//  - mxSimpleLCI: the column map in m_pdNorm as ints [0, N) (-1 where absent, and so on return),
//    the codes where the caller put them, the cover order and alpha in m_pdNorm as ints behind both;
//    the cut is written to m_pdAuxBuf / m_piAuxBuf, which must not hold the weights or the codes
//    (the values may lie in m_pdAuxBuf: they are read before the cut is written). The map, the
//    codes, the member lists and the cut buffer are the caller's ranges and stay its borrows.
#include <algorithm>
#include <cmath>

#include "Sort.h"
#include "cmip.h"
#include "workViews.h"

namespace {

// Capacity tolerance of the covers and of the lifting tables.
constexpr double LIFT_TOL = 1e-5;
// From this many items at 0 or 1 on, a row is lifted without treating them apart.
constexpr int PLAIN_LIFT_FIXED = 200;
// Row exponent argument of addCut that lets the cut route choose the exponent.
constexpr int CHOSEN_ROW_EXP = 127;
// Lifted values are clamped into this range before they become ints.
constexpr double LIFT_VALUE_LIMIT = 1e9;
// Entries of a cut gathered over packing groups stay when their total (an integer) exceeds this.
constexpr double HALF_COEFF = 0.5;

int encodeItem(int j, bool complemented) { return complemented ? ~j : j + 1; }
int itemColumn(int code) { return code > 0 ? code - 1 : ~code; }
bool itemComplemented(int code) { return code < 0; }

// Writes the cut sum alpha_t y_t <= r over the n items in place, over their columns: a
// complemented item gives its column the coefficient -alpha_t and lowers r by alpha_t. Items
// with alpha_t <= 0 drop out; an entry lands at or before its item's position, so a and codes may
// be the item arrays themselves. Returns the length.
int itemCutInPlace(int n, const int* alpha, double* a, int* codes, int& r) {
    int len = 0;
    for (int t = 0; t < n; ++t) {
        if (alpha[t] <= 0) continue;
        const int code = codes[t];
        if (itemComplemented(code)) {
            a[len] = -alpha[t];
            r -= alpha[t];
        } else {
            a[len] = alpha[t];
        }
        codes[len] = itemColumn(code);
        ++len;
    }
    return len;
}

// The value of a binary, kept within [0, 1].
double unitValue(double v) { return std::min(1.0, std::max(0.0, v)); }

// floor(v) as an int, clamped into +-LIFT_VALUE_LIMIT.
int floorToInt(double v) {
    const double f = std::floor(v);
    if (!(f > -LIFT_VALUE_LIMIT)) return static_cast<int>(-LIFT_VALUE_LIMIT);
    if (f > LIFT_VALUE_LIMIT) return static_cast<int>(LIFT_VALUE_LIMIT);
    return static_cast<int>(f);
}

// The ratio list of LGCI: items with alpha > 0 by decreasing alpha / weight.
struct RatioList {
    int* item;
    int len;
    const double* a;
    const int* alpha;

    double ratio(int t) const { return alpha[t] / a[t]; }
    // Inserts item t behind the items of equal or larger ratio.
    void insert(int t) {
        int p = len;
        while (p > 0 && ratio(item[p - 1]) < ratio(t)) {
            item[p] = item[p - 1];
            --p;
        }
        item[p] = t;
        ++len;
    }
    // Upper bound of the best lifted value with capacity D: the greedy bound of the linear
    // relaxation over the list, its last fractional part rounded down (with tolerance tau).
    int bound(double D, double tau) const {
        int sum = 0;
        for (int p = 0; p < len; ++p) {
            const int t = item[p];
            if (D - a[t] <= tau) return sum + floorToInt(D * alpha[t] / a[t] + tau);
            sum += alpha[t];
            D -= a[t];
        }
        return sum;
    }
};

} // namespace

// ---------------------------------------------------------------------------------------
// The separator
// ---------------------------------------------------------------------------------------

int CMIP::getNextKnapsack(int i, int& phase) {
    if (phase != 0 && phase != 1) return i;
    int r = -1;
    if (phase == 0) {
        r = i < 0 ? m_iKnapsackList : m_piCtrNext[i];
        while (r >= 0 && r >= m_iRoundFirstRow) r = m_piCtrNext[r];
        if (r >= 0) return r;
        phase = 1;
        r = m_iParityList;
    } else {
        r = i < 0 ? m_iParityList : m_piCtrNext[i];
    }
    while (r >= 0 && (r >= m_iRoundFirstRow || !(m_puCtrType[r] & CTR_KNAPSACK))) r = m_piCtrNext[r];
    return r;
}

int CMIP::knapsackCuts() {
    const int N = m_iColNum;
    // The knapsack lifting keeps int data in m_pdNorm: the weights it held are no longer valid.
    m_bRowNormsValid = false;
    m_bColNormsValid = false;
    int* marks = zorva::WorkView(m_pdLineWork, m_iMaxColNum).ints();
    const zorva::WorkBorrow marksHeld("m_pdLineWork", marks, N, "CMIP::knapsackCuts");
    std::fill_n(marks, N, 0);

    const structCutProp& prop = m_sCutProp[CUT_KNAPSACK];
    int count = 0;
    int phase = 0;
    for (int i = getNextKnapsack(-1, phase); i >= 0 && count <= prop.m_iMaxCuts; i = getNextKnapsack(i, phase)) {
        for (const bool side : {true, false}) {
            const double slack = side ? getCtrRightSlack(i, true) : getCtrLeftSlack(i, true);
            if (slack < prop.m_dMaxSlack && addKnapsackCut(i, side)) ++count;
        }
    }
    return count;
}

bool CMIP::addKnapsackCut(int i, bool side) {
    const unsigned int gub = CTR_KNAPSACK | CTR_GUB_COVERED;
    const int maxLen = m_sCutProp[CUT_KNAPSACK].m_iMaxLen;
    double rhs = 0.0;
    unsigned int type = 0;
    unsigned int flags = 0;
    int len = LCI(i, side, rhs, type);
    if (len > 0) {
        if (len >= maxLen) return false;
        flags = simplifyCut(len, m_pdAuxBuf, m_piAuxBuf, rhs, true);
        flags |= classifyAndReduceCoeff(len, m_pdAuxBuf, m_piAuxBuf, rhs, true, false);
    } else if ((m_puCtrType[i] & gub) == gub) {
        // GUB_LCI classifies its cut itself.
        len = GUB_LCI(i, side, rhs, type);
        if (len >= maxLen) return false;
        flags = type;
    }
    if (len <= 0) return false;
    if (type & CTR_LOCAL) flags |= CTR_LOCAL;
    if (!isNewCut(len, m_piAuxBuf, m_pdAuxBuf, -INF, rhs, 0)) return false;
    addCut(cutHandle(CUT_KNAPSACK), flags, -INF, rhs, len, m_pdAuxBuf, m_piAuxBuf, true, CHOSEN_ROW_EXP, 0);
    return true;
}

// ---------------------------------------------------------------------------------------
// Items of a row
// ---------------------------------------------------------------------------------------

bool CMIP::knapsackCapacityTerm(int j, double a, double& b, bool& local) const {
    const bool atLower = a > 0.0;
    const double bound = atLower ? loBoundOf(j) : upBoundOf(j);
    if (bound <= -m_dVarInf || bound >= m_dVarInf) return false;
    b -= a * bound;
    if (m_puVarType[j] & VAR_INTEGER) local = true;
    else if (atLower ? isVarLoBoundLocal(j) : isVarUpBoundLocal(j)) local = true;
    return true;
}

int CMIP::LCI(int i, bool side, double& rhs, unsigned int& type) {
    const int L = m_piRowLen[i];
    const double sign = side ? 1.0 : -1.0;
    double b = side ? m_pdCtrSide[2 * i + 1] : -m_pdCtrSide[2 * i];
    bool local = (m_puCtrType[i] & CTR_LOCAL) != 0;
    double* a = m_pdAuxBuf;
    int* codes = m_piAuxBuf;
    double* x = m_pdUd;
    const zorva::WorkBorrow weightsHeld("m_pdAuxBuf", a, L, "CMIP::LCI");
    const zorva::WorkBorrow codesHeld("m_piAuxBuf", codes, L, "CMIP::LCI");
    const zorva::WorkBorrow valuesHeld("m_pdUd", x, L, "CMIP::LCI");
    forgetPivotRow();

    const double tau = m_dVarTol;
    int n = 0, c0 = 0, c1 = 0, cf = 0;
    for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
        const int j = m_piEntryCol[e];
        const double v = sign * m_pdEntryVal[e];
        if (!(m_puVarType[j] & VAR_BINARY)) {
            if (!knapsackCapacityTerm(j, v, b, local)) return 0;
            continue;
        }
        const bool complemented = v < 0.0;
        if (complemented) b -= v;
        if (std::fabs(v) <= m_dZeroTol) continue;
        const double value = unitValue(getVarValue(j));
        a[n] = std::fabs(v);
        x[n] = complemented ? 1.0 - value : value;
        codes[n] = encodeItem(j, complemented);
        if (x[n] < tau) ++c0;
        else if (x[n] > 1.0 - tau) ++c1;
        else ++cf;
        ++n;
    }
    if (cf == 0) return 0;
    if (c0 + c1 >= PLAIN_LIFT_FIXED) return simpleLCI(n, a, codes, x, b, local, rhs, type);

    int* alpha = zorva::WorkView(m_pdNorm, m_iMaxColNum).ints() + n;
    const zorva::WorkBorrow alphaHeld("m_pdNorm", alpha, n, "CMIP::LCI");
    int r = 0;
    if (!LGCI(n, c0, c1, cf, a, x, b, r, alpha)) return 0;
    const int len = itemCutInPlace(n, alpha, a, codes, r);
    rhs = r;
    type = CTR_ALL_INT | CTR_INT_DATA | (local ? CTR_LOCAL : 0u);
    return len;
}

// ---------------------------------------------------------------------------------------
// Covers and their lifting
// ---------------------------------------------------------------------------------------

int CMIP::lpCover(int n, double* a, double b, double* x, int* idx, double& excess) {
    if (n < 1) return 0;
    const double B = b + m_dCtrTol;
    for (int t = 0; t < n; ++t) idx[t] = t;
    SORT::decSortDouble(n, idx, x);
    double S = 0.0;
    int k = 0;
    while (k < n && S <= B) S += a[idx[k++]];
    if (S <= B) return 0;
    for (int t = k - 2; t >= 0; --t) {
        if (S - a[idx[t]] > B) {
            S -= a[idx[t]];
            std::swap(idx[t], idx[k - 1]);
            --k;
        }
    }
    excess = S - b;
    return k;
}

int CMIP::violatedLiftedCover(int n, double* a, double b, double* x, int* idx, int* alpha, double minViolation) {
    double excess = 0.0;
    int k = lpCover(n, a, b, x, idx, excess);
    if (k == 0) return 0;
    liftCover(k, n, idx, b, a, alpha);
    double act = 0.0;
    for (int t = 0; t < n; ++t) act += alpha[t] * x[t];
    return act - k > minViolation ? k : 0;
}

void CMIP::liftCover(int& k, int n, int* idx, double b, double* a, int* alpha) {
    double* w = m_pdColWork;
    const zorva::WorkBorrow tableHeld("m_pdColWork", w, k + 1, "CMIP::liftCover");
    const double cap = b + LIFT_TOL;
    SORT::incSortDouble(k, idx, a);
    for (int q = 0; q < n; ++q) alpha[idx[q]] = 0;
    // The right side r: the most cover items, smallest first, that fit.
    w[0] = 0.0;
    int r = k;
    for (int t = 0; t < k; ++t) {
        alpha[idx[t]] = 1;
        w[t + 1] = w[t] + a[idx[t]];
        if (w[t + 1] > cap) {
            r = t;
            break;
        }
    }
    // Up-lifting of the rest in order; w[t] is the least weight of lifted items worth t.
    for (int q = r; q < n; ++q) {
        const int j = idx[q];
        const double room = cap - a[j];
        int value = 0;
        if (room >= w[r]) {
            value = 0;
        } else if (room < 0.0) {
            // The item alone exceeds the capacity: it is 0 at every point, which a cut of right
            // side 0 can only say with a positive coefficient.
            value = std::max(r, 1);
        } else {
            int s = r - 1;
            while (s > 0 && w[s] > room) --s;
            value = r - s;
        }
        alpha[j] = value;
        if (value > 0)
            for (int t = r; t >= value; --t) w[t] = std::min(w[t], w[t - value] + a[j]);
    }
    k = r;
}

bool CMIP::LGCI(int n, int c0, int c1, int cf, double* a, double* x, double b, int& r, int* alpha) {
    const double tau = m_dVarTol;
    const double v = m_sCutProp[CUT_KNAPSACK].m_dMinViolation;
    // The ratio list lies behind the largest table liftCover may make (cf + 1 doubles).
    const long long tableDoubles = cf + 1LL;
    const zorva::WorkView colWork(m_pdColWork, 2LL * m_iMaxColNum);
    if (2 * tableDoubles + n > colWork.intCount()) return false;
    int* perm = zorva::WorkView(m_pdNorm, m_iMaxColNum).ints();
    int* ratioItems = colWork.ints() + 2 * tableDoubles;
    const zorva::WorkBorrow permHeld("m_pdNorm", perm, n, "CMIP::LGCI");
    const zorva::WorkBorrow ratioHeld("m_pdColWork", ratioItems, n, "CMIP::LGCI");

    // Fractional items first, then those at 1, then those at 0.
    int* frac = perm;
    int* one = perm + cf;
    int* zero = perm + cf + c1;
    int nf = 0, n1 = 0, n0 = 0;
    double cap = b;
    for (int t = 0; t < n; ++t) {
        alpha[t] = 0;
        if (x[t] < tau) {
            if (n0 < c0) zero[n0++] = t;
        } else if (x[t] > 1.0 - tau) {
            if (n1 < c1) one[n1++] = t;
            cap -= a[t];
        } else if (nf < cf) {
            frac[nf++] = t;
        }
    }
    if (nf != cf || n1 != c1 || n0 != c0) return false;
    SORT::decSortDouble(nf, frac, x);
    SORT::incSortDouble(n1, one, a);

    // A minimal cover among the fractional items.
    const double B = cap + LIFT_TOL;
    double S = 0.0;
    int k = 0;
    while (k < nf && S <= B) S += a[frac[k++]];
    if (S <= B) return false;
    for (int t = k - 2; t >= 0; --t) {
        if (S - a[frac[t]] > B) {
            S -= a[frac[t]];
            std::swap(frac[t], frac[k - 1]);
            --k;
        }
    }
    liftCover(k, nf, frac, cap, a, alpha);
    r = k;

    RatioList list{ratioItems, 0, a, alpha};
    double e = 0.0;
    for (int q = 0; q < nf; ++q) {
        const int t = frac[q];
        if (alpha[t] <= 0) continue;
        list.insert(t);
        e += alpha[t] * x[t];
    }
    // Down-lifting of the items at 1, lightest first: each is put back into the capacity.
    for (int q = 0; q < n1; ++q) {
        const int t = one[q];
        cap += a[t];
        const int o = list.bound(cap, tau);
        // A bound below r is a better right side; the item then gets no coefficient.
        alpha[t] = std::max(o - r, 0);
        r = o;
        if (alpha[t] > 0) {
            e += alpha[t] * x[t];
            list.insert(t);
        }
    }
    if (e - r < v) return false;
    // Up-lifting of the items at 0.
    for (int q = 0; q < n0; ++q) {
        const int t = zero[q];
        const int o = list.bound(cap - a[t], tau);
        if (o >= r) continue;
        // An item heavier than the capacity is 0 at every point; max(r, 1) says so.
        alpha[t] = std::min(r - o, std::max(r, 1));
        e += alpha[t] * x[t];
        list.insert(t);
    }
    return e - r > v;
}

// ---------------------------------------------------------------------------------------
// Plain lifting
// ---------------------------------------------------------------------------------------

int CMIP::simpleLCI(int n, double* a, int* cols, double* x, double b, bool local, double& rhs, unsigned int& type) {
    int* idx = zorva::WorkView(m_pdNorm, m_iMaxColNum).ints();
    int* alpha = idx + n;
    const zorva::WorkBorrow held("m_pdNorm", idx, 2LL * n, "CMIP::simpleLCI");
    int r = violatedLiftedCover(n, a, b, x, idx, alpha, m_sCutProp[CUT_KNAPSACK].m_dMinViolation);
    if (r == 0) return 0;
    const int len = itemCutInPlace(n, alpha, a, cols, r);
    rhs = r;
    type = CTR_ALL_INT | CTR_INT_DATA | (local ? CTR_LOCAL : 0u);
    return len;
}

int CMIP::writeAggregatedCut(int n, const int* codes, const int* alpha, int* map, int absent, const int* lists,
                             double& r, double* vals, int* cols) const {
    const int N = m_iColNum;
    int len = 0;
    auto add = [&](int j, double c) {
        if (map[j] == absent) {
            map[j] = absent + 1 + len;
            cols[len] = j;
            vals[len] = c;
            ++len;
        } else {
            vals[map[j] - absent - 1] += c;
        }
    };
    for (int t = 0; t < n; ++t) {
        if (alpha[t] <= 0) continue;
        const int code = codes[t];
        const int j = itemColumn(code);
        double c = alpha[t];
        if (itemComplemented(code)) {
            c = -c;
            r -= alpha[t];
        }
        if (j < N) {
            add(j, c);
            continue;
        }
        for (int p = j - N;; ++p) {
            const int m = lists[p];
            add(m < 0 ? ~m : m, c);
            if (m < 0) break;
        }
    }
    int kept = 0;
    for (int p = 0; p < len; ++p) {
        map[cols[p]] = absent;
        if (std::fabs(vals[p]) <= m_dZeroTol) continue;
        vals[kept] = vals[p];
        cols[kept] = cols[p];
        ++kept;
    }
    return kept;
}

int CMIP::mxSimpleLCI(int n, double* a, int* cols, double* x, bool local, double& rhs, unsigned int& type) {
    const int N = m_iColNum;
    const zorva::WorkView norm(m_pdNorm, std::max<long long>(m_iMaxColNum, basisCapacity()));
    int* normInts = norm.ints();
    // The cover order and alpha lie behind the column map and behind the codes when those lie in
    // m_pdNorm too.
    long long start = N;
    if (cols >= normInts && cols < normInts + norm.intCount()) start = std::max(start, (cols - normInts) + 1LL * n);
    if (start + 2LL * n > norm.intCount()) return 0;
    int* idx = normInts + start;
    int* alpha = idx + n;
    const zorva::WorkBorrow held("m_pdNorm", idx, 2LL * n, "CMIP::mxSimpleLCI");
    const double b = rhs;
    const int k = violatedLiftedCover(n, a, b, x, idx, alpha, m_sCutProp[CUT_MIXED_KNAPSACK].m_dMinViolation);
    if (k == 0) return 0;
    double r = k;
    const int* lists = zorva::WorkView(m_pdLineWork, m_iMaxColNum).ints();
    const int len = writeAggregatedCut(n, cols, alpha, normInts, -1, lists, r, m_pdAuxBuf, m_piAuxBuf);
    if (len == 0) return 0;
    rhs = r;
    type = CTR_ALL_INT | CTR_INT_DATA | (local ? CTR_LOCAL : 0u);
    return len;
}

// ---------------------------------------------------------------------------------------
// Covers over packing groups
// ---------------------------------------------------------------------------------------

int CMIP::GUB_LCI(int i, bool side, double& rhs, unsigned int& type) {
    const int L = m_piRowLen[i];
    if (L > 2 * m_iMaxRowNum) return 0;
    const int N = m_iColNum;
    const double sign = side ? 1.0 : -1.0;
    const double tau = m_dVarTol;
    double b = side ? m_pdCtrSide[2 * i + 1] : -m_pdCtrSide[2 * i];
    bool local = (m_puCtrType[i] & CTR_LOCAL) != 0;
    for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
        const int j = m_piEntryCol[e];
        if (!(m_puVarType[j] & VAR_BINARY) && !knapsackCapacityTerm(j, sign * m_pdEntryVal[e], b, local)) return 0;
    }

    double* a = m_pdAuxBuf;
    int* codes = m_piAuxBuf;
    double* x = m_pdUd;
    int* marks = zorva::WorkView(m_pdLineWork, m_iMaxColNum).ints();
    int* lists = marks + N;
    int* normInts = zorva::WorkView(m_pdNorm, m_iMaxColNum).ints();
    int* alpha = normInts + L;
    const zorva::WorkBorrow weightsHeld("m_pdAuxBuf", a, L, "CMIP::GUB_LCI");
    const zorva::WorkBorrow codesHeld("m_piAuxBuf", codes, L, "CMIP::GUB_LCI");
    const zorva::WorkBorrow valuesHeld("m_pdUd", x, L, "CMIP::GUB_LCI");
    const zorva::WorkBorrow listsHeld("m_pdLineWork", lists, L, "CMIP::GUB_LCI");
    const zorva::WorkBorrow alphaHeld("m_pdNorm", alpha, L, "CMIP::GUB_LCI");
    forgetPivotRow();

    // A mark holds the entry of the column in row i, plus 1.
    for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e])
        if (m_puVarType[m_piEntryCol[e]] & VAR_BINARY) marks[m_piEntryCol[e]] = e + 1;
    auto coef = [&](int j) { return sign * m_pdEntryVal[marks[j] - 1]; };

    int n = 0, c0 = 0, c1 = 0, cf = 0, groups = 0, listLen = 0;
    auto addItem = [&](double w, double value, int j) {
        // A negative weight is complemented; weights within tau of 0 leave only their share of
        // the capacity behind.
        const bool complemented = w < 0.0;
        if (complemented) b -= w;
        if (std::fabs(w) <= tau) return;
        value = unitValue(value);
        a[n] = std::fabs(w);
        x[n] = complemented ? 1.0 - value : value;
        codes[n] = encodeItem(j, complemented);
        if (x[n] < tau) ++c0;
        else if (x[n] > 1.0 - tau) ++c1;
        else ++cf;
        ++n;
    };
    for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
        const int j = m_piEntryCol[e];
        if (!(m_puVarType[j] & VAR_BINARY) || marks[j] == 0) continue;
        int best = -1, bestShared = 1;
        if (m_puVarType[j] & VAR_IN_PURE_PACKING) {
            for (int f = m_piColFirst[j]; f >= 0; f = m_piColNext[f]) {
                const int p = m_piEntryRow[f];
                if (p == i || !isPurePackingRow(p)) continue;
                int shared = 0;
                for (int g = m_piRowFirst[p]; g >= 0; g = m_piRowNext[g])
                    if (marks[m_piEntryCol[g]] != 0) ++shared;
                if (shared > bestShared) {
                    best = p;
                    bestShared = shared;
                }
            }
        }
        if (best < 0) {
            addItem(coef(j), getVarValue(j), j);
            marks[j] = 0;
            continue;
        }
        // The shared columns, by increasing coefficient, become nested items: item t stands for
        // the sum of members t..m-1, at most one of which is 1.
        ++groups;
        if (m_puCtrType[best] & CTR_LOCAL) local = true;
        int* members = lists + listLen;
        int m = 0;
        for (int g = m_piRowFirst[best]; g >= 0; g = m_piRowNext[g])
            if (marks[m_piEntryCol[g]] != 0) members[m++] = m_piEntryCol[g];
        std::sort(members, members + m, [&](int p, int q) { return coef(p) < coef(q); });
        double rest = 0.0;
        for (int t = 0; t < m; ++t) rest += unitValue(getVarValue(members[t]));
        double prev = 0.0;
        for (int t = 0; t < m; ++t) {
            const double c = coef(members[t]);
            addItem(c - prev, rest, N + N + listLen + t);
            prev = c;
            rest -= unitValue(getVarValue(members[t]));
        }
        for (int t = 0; t < m; ++t) marks[members[t]] = 0;
        members[m - 1] = ~members[m - 1];
        listLen += m;
    }
    if (groups == 0 || cf == 0) return 0;

    int r = 0;
    if (!LGCI(n, c0, c1, cf, a, x, b, r, alpha)) return 0;
    // The cut gathers by column in m_pdUd and m_pdNorm (the codes stay readable), with the marks
    // as the column map; it has at most one entry per column of the row.
    double* vals = m_pdUd;
    int* cols = normInts;
    const zorva::WorkBorrow colsHeld("m_pdNorm", cols, L, "CMIP::GUB_LCI");
    double cutSide = r;
    int len = writeAggregatedCut(n, codes, alpha, marks, 0, marks, cutSide, vals, cols);
    int kept = 0;
    for (int p = 0; p < len; ++p) {
        if (std::fabs(vals[p]) <= HALF_COEFF) continue;
        a[kept] = vals[p];
        codes[kept] = cols[p];
        ++kept;
    }
    len = kept;
    if (len == 0) return 0;
    type = classifyAndReduceCoeff(len, a, codes, cutSide, true, false);
    if (len == 0) return 0;
    if (local) type |= CTR_LOCAL;
    rhs = cutSide;
    return len;
}
