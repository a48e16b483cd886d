// Mixed-integer rounding and mixing cuts (cut type 3) with the mixed-knapsack cuts (cut type 2).
//
// mixedIntCuts visits the nearly tight rows of the node LP (below m_iRoundFirstRow, resuming where
// the previous call stopped) and hands each to mixedIntCut, which builds an aggregated row from it:
// a valid row sum a_j x_j + (slacks) = rhs that is the sum of mu_k times the rows of its list, each
// row r at its right side (A_r x + s_r = rhs_r) or left side (A_r x - s_r = lhs_r) with s_r >= 0.
// In every round of the aggregation, variable-bound rows are added for continuous columns
// (substituteVarBounds), binaries of a pure packing row become aggregated items (mirGetGUBs), the
// row is rounded (mirCut) and, when it is a mixed knapsack, offered to mixedKnapsackCut; then the
// rows of that round are taken out again and the row of the list is mixed with one more row that
// eliminates a basic column (getCtrForMixing, mixCtrs).
//
// Rounding. mirPrepareForCuts measures every term from a bound, y_j = x_j - l_j or u_j - x_j >= 0
// (an aggregated item, a sum of binaries of which at most one is 1, from 0 or 1), so that the row
// reads sum c_j y_j + (slacks) <= e. Continuous terms with a positive coefficient are dropped (the
// cut gives them 0); the slack of a row enters with the coefficient gamma = mu (right side) or
// -mu (left side). buildDeltaMirCut divides by a divisor delta and applies the MIR function
//     F(q) = floor(q) + max(0, frac(q) - f0) / (1 - f0)   (f0 = frac(e / delta))
// to integral terms (the slack of a row of integers with integral data is integral in its
// unscaled units) and min(q, 0) / (1 - f0) to continuous ones, giving sum F y <= floor(e / delta);
// the terms are then written back over the columns. A bound of the node that differs from the
// root's makes the cut local, for every column that is not binary. Written back, the cut sums row
// sides and bounds that may be far larger than itself (columns near 10^9): its side is raised by
// the rounding allowance of those magnitudes (cutLimits.h) before its violation is measured.
//
// Column codes of the prepared row: ~j measured from the lower bound, j + 1 from the upper bound,
// j + CLP::SHIFT dropped. A code k >= n = m_iColNum before the encoding is an aggregated item whose
// member columns stand in the member lists from position k - n on, the last one as its one's
// complement.
//
// Work arrays (n = m_iColNum, m = m_iRowNum, m0 = m_iRoundFirstRow, L = length of the row):
//  - m_pdAuxBuf [0, n): coefficients of the aggregated row; m_piAuxBuf [0, n): its columns or codes.
//    A mixed-knapsack cut comes back over the same ranges.
//  - m_piAuxBuf [n, n + k): the rows aggregated; m_pdAuxRowBuf [m, m + k): their multipliers (the
//    duplicate list of the round lies below m).
//  - m_pdAuxBuf read as ints [2n, 2n + m0): row marks, 0 = free, p + 1 = p-th row of the list at its
//    right side, ~p = at its left side, -1 = excluded. mixedIntCuts zeroes them once; every
//    mixedIntCut leaves them zero again.
//  - m_pdNorm read as ints [0, n): column map (position of a column in the aggregated row, -1 where
//    absent). mixedIntCuts sets it to -1; every mixedIntCut leaves it -1 again. The row norms are
//    marked invalid, so added rows write nothing into m_pdNorm or m_pdAuxBuf.
//  - m_pdLineWork read as ints [0, n): member lists of the aggregated items of one round.
//  - m_pdColWork [0, L + 1): divisor candidates; when a cut is built, the columns of the cut as
//    ints [0, 2 column capacity) and a dense accumulator over the columns in the second half
//    [column capacity, column capacity + n), zeroed where the cut writes and left zero.
//  - m_pdUd [0, L): while mirCut tries its divisors, the distance of every prepared term from its
//    bound, followed in [L, L + k) by the slacks of the list rows when the array has room; then
//    the coefficients of the finished MIR cut (the pivot row is forgotten).
// Borrows: mixedIntCut holds the aggregation's ranges (the row, its list, the marks, the column
// map and the member lists) for one source row, and the routines it calls use them as given;
// mirCut holds the divisor candidates and the measured values while it tries its divisors, and
// the finished cut while it shortens and reduces it; buildDeltaMirCut holds what it builds over
// the columns. Nothing is held while a cut is added, and the arrays are taken afresh for every
// source row.
#include <algorithm>
#include <climits>
#include <cmath>

#include "cmip.h"
#include "cutLimits.h"
#include "cutArithmetic.h"
#include "misc.h"
#include "workViews.h"

using namespace zorva::cutlimits;

namespace {

// Row kinds that may be the source of an aggregation, and those that are sources even when long.
constexpr unsigned int SOURCE_KINDS = CMIP::CTR_DOMINANT_BIN | CMIP::CTR_KNAPSACK | CMIP::CTR_MIXED_KNAPSACK |
                                      CMIP::CTR_FLOW | CMIP::CTR_VB_COLUMNS | CMIP::CTR_MIXED_BIN |
                                      CMIP::CTR_MIXED_INT | CMIP::CTR_DIFF_COEFF;
constexpr unsigned int LONG_SOURCE_KINDS =
    CMIP::CTR_ALL_INT | CMIP::CTR_MIXED_KNAPSACK | CMIP::CTR_MIXED_BIN | CMIP::CTR_MIXED_INT;
// Rows with more entries are sources only of the long kinds, and never rows that are mixed in.
constexpr int MAX_SOURCE_LEN = 100;
constexpr int MAX_MIXED_ROW_LEN = 100;
// Mode bits of mixedIntCut.
constexpr int MODE_MIR = 1;
constexpr int MODE_MIXED_KNAPSACK = 2;
// Rounds of one aggregation, and the rounds after which a long aggregated row stops.
constexpr int MAX_MIX_ROUNDS = 7;
constexpr int LONG_ROW_ROUNDS = 2;
constexpr int LONG_ROW_LEN = 24;
// getCtrForMixing: the least coefficient of a mixed row, the share of an integer column's distance,
// the weight of a row's length in its score, the discount of a local row, the near-tie factor of
// two scores, and how much farther a fallback column must lie to win over the main choice.
constexpr double MIN_MIX_COEFF = 0.025;
constexpr double INTEGER_DISTANCE_SHARE = 16.0;
constexpr double ROW_LEN_SCORE = 0.001;
constexpr double LOCAL_ROW_DISCOUNT = 8.0;
constexpr double SCORE_TIE_FACTOR = 1.01;
constexpr double FALLBACK_FACTOR = 1.25;
// Variable-bound rows: an integer column this close to a bound gets none, and the second kind
// loses to the first when its slack is larger by more than this.
constexpr double MIN_VB_INT_DISTANCE = 0.001;
constexpr int MAX_VB_ROW_LEN_TIGHT = 4;
constexpr double VB_SECOND_KIND_MARGIN = 0.1;
// Packing groups: the least sum of the members' values of a row, the key scale of the order.
constexpr double MIN_GROUP_VALUE = 0.9;
constexpr double GROUP_KEY_SCALE = 1e6;
// Bounds: binaries and items are measured from 1 above this value; continuous SOS members with an
// upper bound below it are always measured from their lower bound.
constexpr double HALF = 0.5;
// Divisor candidates: least magnitude, least difference to the one added before.
constexpr double MIN_DIVISOR = 0.1;
constexpr double DIVISOR_GAP = 0.001;
// The middle column: its two distances differ by less than this.
constexpr double MIDDLE_SPREAD = 2.0;
// A right side below this in magnitude has no second bound tried for the middle column; the try
// is kept when it grows the side by this factor; a side at or below the last one gives no cut.
constexpr double SMALL_SIDE = 0.1;
constexpr double SIDE_GAIN = 1.1;
constexpr double TINY_SIDE = 0.01;
// Thinning of the divisors, in multiples of the least violation.
constexpr double THIN_FACTOR = 5.0;
// The integral part of a scaled side is taken with this allowance.
constexpr double FLOOR_ALLOWANCE = 0.001;
// Row exponent argument of the cut route that lets it choose the exponent.
constexpr int CHOSEN_ROW_EXP = 127;

// Codes of the prepared row.
int lowerCode(int j) { return ~j; }
int upperCode(int j) { return j + 1; }
int droppedCode(int j) { return j + CLP::SHIFT; }
bool isDropped(int code) { return code >= CLP::SHIFT; }
bool isUpper(int code) { return code > 0 && code < CLP::SHIFT; }
int decodeColumn(int code) {
    if (code >= CLP::SHIFT) return code - CLP::SHIFT;
    return code > 0 ? code - 1 : ~code;
}

} // namespace

// ---------------------------------------------------------------------------------------
// The separator
// ---------------------------------------------------------------------------------------

void CMIP::mixedIntCuts(int& mirNum, int& mkNum) {
    mirNum = mkNum = 0;
    const int n = m_iColNum;
    const int m0 = m_iRoundFirstRow;
    // The column map lives in m_pdNorm: the weights it held are no longer valid.
    m_bRowNormsValid = false;
    m_bColNormsValid = false;
    {
        int* map = zorva::WorkView(m_pdNorm, m_iMaxColNum).ints();
        const zorva::WorkBorrow mapHeld("m_pdNorm", map, n, "CMIP::mixedIntCuts");
        std::fill_n(map, n, -1);
    }
    if (m0 <= 0) return;
    // The lists and marks of an aggregation must fit their arrays (they always do for the sizes
    // the arrays are made with).
    if (2LL * n + m0 > 2LL * m_iAuxBufLen || static_cast<long long>(n) + m0 > m_iAuxBufLen ||
        static_cast<long long>(m_iRowNum) + m0 > m_iAuxRowBufLen)
        return;
    {
        int* marks = zorva::WorkView(m_pdAuxBuf, m_iAuxBufLen).ints() + 2 * n;
        const zorva::WorkBorrow marksHeld("m_pdAuxBuf", marks, m0, "CMIP::mixedIntCuts");
        std::fill_n(marks, m0, 0);
    }
    m_iMixingStart %= m0;
    if (m_iMixingStart < 0) m_iMixingStart += m0;

    const structCutProp& prop = m_sCutProp[CUT_MIR];
    const double sigma = prop.m_dMaxSlack;
    for (int visit = 0; visit < m0; ++visit) {
        m_iMixingStart = (m_iMixingStart + 1) % m0;
        const int i = m_piBasicRow[m_iMixingStart];
        if (i < 0 || i >= m0) continue;
        const unsigned int T = m_puCtrType[i];
        if ((T & CTR_ROUNDED) || !(T & SOURCE_KINDS)) continue;
        if (m_piRowLen[i] > MAX_SOURCE_LEN && !(T & LONG_SOURCE_KINDS)) continue;
        const double rightSlack = (T & CTR_HAS_RHS) ? getCtrRightSlack(i, true) : INF;
        const double leftSlack = (T & CTR_HAS_LHS) ? getCtrLeftSlack(i, true) : INF;
        const bool rightOk = (T & CTR_HAS_RHS) && rightSlack < sigma;
        const bool leftOk = (T & CTR_HAS_LHS) && leftSlack < sigma;
        if (!rightOk && !leftOk) continue;
        bool preferRight;
        if (m_piRowState[i] < SHIFT) preferRight = m_piRowState[i] >= 1;
        else preferRight = (T & CTR_HAS_RHS) && leftSlack > rightSlack;
        if (preferRight ? !rightOk : !leftOk) preferRight = !preferRight;
        const int mode = (mirNum < prop.m_iMaxCuts ? MODE_MIR : 0) |
                         (mkNum < m_sCutProp[CUT_MIXED_KNAPSACK].m_iMaxCuts ? MODE_MIXED_KNAPSACK : 0);
        // With both counts at their limits no cut can come of the row.
        if (mode == 0) continue;

        int len = 0;
        unsigned int type = 0;
        double rhs = 0.0;
        int r = mixedIntCut(i, preferRight, m0, mode, len, type, rhs);
        if (r == 0 && rightOk && leftOk) r = mixedIntCut(i, !preferRight, m0, mode, len, type, rhs);
        if (r > 0) {
            double* vals = m_pdUd;
            int* cols = zorva::WorkView(m_pdColWork, 2LL * m_iMaxColNum).ints();
            if (!isNewCut(len, cols, vals, -INF, rhs, 0)) continue;
            m_iCurCutType = CUT_MIR;
            addCut(cutHandle(CUT_MIR), type, -INF, rhs, len, vals, cols, true, CHOSEN_ROW_EXP, 0);
            ++mirNum;
        } else if (r < 0) {
            double* vals = m_pdAuxBuf;
            int* cols = m_piAuxBuf;
            if (!isNewCut(len, cols, vals, -INF, rhs, 0)) continue;
            m_iCurCutType = CUT_MIXED_KNAPSACK;
            safeAddCut(cutHandle(CUT_MIXED_KNAPSACK), type, -INF, rhs, len, vals, cols, true, CHOSEN_ROW_EXP, 0);
            ++mkNum;
        }
        m_iCurCutType = CUT_MIR;
    }
}

namespace {

// Removes the entries of magnitude at most z from the aggregated row (plain columns), keeping the
// order of the others and the column map in step.
void dropZeroEntries(int& len, double* a, int* cols, int* map, int n, double z) {
    int kept = 0;
    for (int t = 0; t < len; ++t) {
        const int j = cols[t];
        if (std::fabs(a[t]) <= z) {
            if (j < n) map[j] = -1;
            continue;
        }
        a[kept] = a[t];
        cols[kept] = j;
        if (j < n) map[j] = kept;
        ++kept;
    }
    len = kept;
}

// Sets the map entries of the plain columns among the first len codes back to -1.
void unmapColumns(int len, const int* cols, int* map, int n) {
    for (int t = 0; t < len; ++t)
        if (cols[t] >= 0 && cols[t] < n) map[cols[t]] = -1;
}

} // namespace

int CMIP::mixedIntCut(int i, bool side, int m0, int mode, int& len, unsigned int& type, double& rhs) {
    const int n = m_iColNum;
    double* a = m_pdAuxBuf;
    int* cols = m_piAuxBuf;
    int* rows = m_piAuxBuf + n;
    double* mults = m_pdAuxRowBuf + m_iRowNum;
    int* marks = zorva::WorkView(m_pdAuxBuf, m_iAuxBufLen).ints() + 2 * n;
    int* map = zorva::WorkView(m_pdNorm, m_iMaxColNum).ints();
    int* lists = zorva::WorkView(m_pdLineWork, std::max(m_iMaxColNum, 2 * m_iMaxRowNum)).ints();
    // The aggregation's ranges, held for this source row: the routines below use them as given.
    // The row has at most one entry per column (an aggregated item replaces its members), the list
    // at most one entry per row below m0, and the member lists at most one entry per column.
    const zorva::WorkBorrow rowHeld("m_pdAuxBuf", a, n, "CMIP::mixedIntCut");
    const zorva::WorkBorrow codesHeld("m_piAuxBuf", cols, n, "CMIP::mixedIntCut");
    const zorva::WorkBorrow listHeld("m_piAuxBuf", rows, m0, "CMIP::mixedIntCut");
    const zorva::WorkBorrow multsHeld("m_pdAuxRowBuf", mults, m0, "CMIP::mixedIntCut");
    const zorva::WorkBorrow marksHeld("m_pdAuxBuf", marks, m0, "CMIP::mixedIntCut");
    const zorva::WorkBorrow mapHeld("m_pdNorm", map, n, "CMIP::mixedIntCut");
    const zorva::WorkBorrow membersHeld("m_pdLineWork", lists, n, "CMIP::mixedIntCut");

    // Step 1: row i alone.
    const double sign = side ? 1.0 : -1.0;
    double b = side ? m_pdCtrSide[2 * i + 1] : -m_pdCtrSide[2 * i];
    int L = 0;
    for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
        const int j = m_piEntryCol[e];
        map[j] = L;
        cols[L] = j;
        a[L] = sign * m_pdEntryVal[e];
        ++L;
    }
    rows[0] = i;
    mults[0] = sign;
    marks[i] = side ? 1 : ~0;
    int k = 1;
    bool local = (m_puCtrType[i] & CTR_LOCAL) != 0;
    const bool knapsackSource = (m_puCtrType[i] & CTR_KNAPSACK) != 0;
    int eliminated[MAX_MIX_ROUNDS];
    int eliminatedNum = 0;
    int result = 0;

    for (int round = 0;;) {
        const int lenAtStart = L, kBefore = k;
        bool roundLocal = local, mk = false;
        substituteVarBounds(L, a, cols, b, k, roundLocal, m0, mk);
        if (mode & MODE_MIR) {
            double cutRhs = b;
            unsigned int cutType = 0;
            const int r = mirCut(L, a, cols, k, cutRhs, cutType, roundLocal);
            if (r > 0) {
                for (int t = 0; t < L; ++t) cols[t] = decodeColumn(cols[t]);
                unmapColumns(L, cols, map, n);
                len = r;
                type = cutType;
                rhs = cutRhs;
                result = 1;
                break;
            }
            const int encoded = r == 0 ? L : -(r + 1);
            for (int t = 0; t < encoded; ++t) cols[t] = decodeColumn(cols[t]);
        }
        // The map is -1 before the mixed-knapsack routine may overwrite the row, and the row is
        // built again from its list afterwards.
        unmapColumns(L, cols, map, n);
        if (mk && (mode & MODE_MIXED_KNAPSACK)) {
            // The row's own right side: the rounding measured its own from the bounds.
            double cutRhs = b;
            unsigned int cutType = 0;
            const int r = mixedKnapsackCut(L, k, cutRhs, cutType, roundLocal);
            if (r != 0) {
                len = r;
                type = cutType;
                rhs = cutRhs;
                result = -1;
                break;
            }
        }
        ++round;
        if (round >= MAX_MIX_ROUNDS || (round > LONG_ROW_ROUNDS && lenAtStart > LONG_ROW_LEN)) break;

        // The rows of this round leave the list; the row is the sum of the list again.
        for (int t = kBefore; t < k; ++t) marks[rows[t]] = 0;
        k = kBefore;
        L = 0;
        b = 0.0;
        for (int t = 0; t < k; ++t) {
            const int r = rows[t];
            const double mu = mults[t];
            b += mu * (marks[r] > 0 ? m_pdCtrSide[2 * r + 1] : m_pdCtrSide[2 * r]);
            for (int e = m_piRowFirst[r]; e >= 0; e = m_piRowNext[e]) {
                const int j = m_piEntryCol[e];
                if (map[j] < 0) {
                    map[j] = L;
                    cols[L] = j;
                    a[L] = mu * m_pdEntryVal[e];
                    ++L;
                } else {
                    a[map[j]] += mu * m_pdEntryVal[e];
                }
            }
        }

        int e = 0, c = -1;
        double mu = 0.0;
        if (!getCtrForMixing(round, m0, L, a, cols, marks, e, c, mu, knapsackSource)) {
            unmapColumns(L, cols, map, n);
            break;
        }
        mixCtrs(e, mu, L, a, cols, map, b, k, mults, rows, marks, local);
        eliminated[eliminatedNum++] = c;
        for (int f = m_piColFirst[c]; f >= 0; f = m_piColNext[f]) {
            const int r = m_piEntryRow[f];
            if (r < m0 && marks[r] == 0) marks[r] = -1;
        }
        dropZeroEntries(L, a, cols, map, n, m_dZeroTol);
    }

    // Every mark this aggregation set goes back to 0.
    for (int t = 0; t < k; ++t) marks[rows[t]] = 0;
    for (int t = 0; t < eliminatedNum; ++t)
        for (int f = m_piColFirst[eliminated[t]]; f >= 0; f = m_piColNext[f])
            if (m_piEntryRow[f] < m0) marks[m_piEntryRow[f]] = 0;
    return result;
}

// ---------------------------------------------------------------------------------------
// Mixing
// ---------------------------------------------------------------------------------------

bool CMIP::getCtrForMixing(int, int m0, int len, double* a, int* cols, int* marks, int& row, int& col, double& mu,
                           bool knapsack) {
    const double tau = m_dCtrTol;
    const unsigned int knapsackKinds = CTR_DOMINANT_BIN | CTR_KNAPSACK | CTR_PACKING | CTR_UNIT_COEFF;
    // One choice: the column, its distance, the row (encoded), its length and the coefficient.
    struct Choice {
        int col = -1;
        double dist = 0.0;
        int row = 0;
        int rowLen = INT_MAX;
        double coef = 0.0;
    };
    Choice best, fallback;
    best.dist = fallback.dist = tau;
    auto better = [&](const Choice& cur, double dist, int rowLen) {
        if (cur.col < 0) return true;
        if (dist > cur.dist + tau) return true;
        return dist >= cur.dist - tau && rowLen < cur.rowLen;
    };

    for (int t = 0; t < len; ++t) {
        const int j = cols[t];
        const double aj = a[t];
        if (j >= m_iColNum || m_piColState[j] < SHIFT) continue;
        const unsigned int vt = m_puVarType[j];
        if (!knapsack && (vt & VAR_BINARY)) continue;
        const double x = getVarValue(j);
        const double lo = loBoundOf(j), up = upBoundOf(j);
        double d = m_dVarInf;
        if (lo > -m_dVarInf) d = x - lo;
        if (up < m_dVarInf) d = std::min(d, up - x);
        d *= std::fabs(aj);
        if (vt & VAR_INTEGER) d /= INTEGER_DISTANCE_SHARE;
        if (d < std::min(best.dist, fallback.dist)) continue;

        // The rows of this column: the best scored one and the shortest fallback.
        Choice scored, spare;
        double bestScore = -1.0;
        bool givenUp = false;
        for (int f = m_piColFirst[j]; f >= 0 && !givenUp; f = m_piColNext[f]) {
            const int r = m_piEntryRow[f];
            const double coef = m_pdEntryVal[f];
            const unsigned int rt = m_puCtrType[r];
            if (r >= m0 || marks[r] != 0 || std::fabs(coef) < MIN_MIX_COEFF || m_piRowLen[r] > MAX_MIXED_ROW_LEN ||
                (rt & CTR_ROUNDED) || (knapsack && !(rt & knapsackKinds)))
                continue;
            const int rl = m_piRowLen[r];
            const int state = m_piRowState[r];
            double score = -1.0;
            bool right;
            if (state < SHIFT) {
                if ((rt & CTR_BIN_PAIR) || ((rt & CTR_VAR_BOUND) && rl < MAX_VB_ROW_LEN_TIGHT)) {
                    givenUp = true;
                    break;
                }
                right = state >= 1;
                const double sideSign = right ? 1.0 : -1.0;
                if ((rt & CTR_EQUATION) || sideSign * coef * aj < 0.0) {
                    score = std::fabs(coef * m_pdDual[tightPosOf(state)]) + ROW_LEN_SCORE * rl;
                    if (rt & CTR_LOCAL) score /= LOCAL_ROW_DISCOUNT;
                }
            } else {
                const double rs = (rt & CTR_HAS_RHS) ? getCtrRightSlack(r, true) : INF;
                const double ls = (rt & CTR_HAS_LHS) ? getCtrLeftSlack(r, true) : INF;
                right = (rt & CTR_HAS_RHS) && rs <= ls;
                const double R = right ? rs : ls;
                if (R > tau) {
                    if (R / std::fabs(coef) >= tau) continue;
                } else if ((rt & CTR_EQUATION) || (right ? coef * aj < 0.0 : coef * aj > 0.0)) {
                    score = 0.0;
                }
            }
            const int code = right ? r + 1 : ~r;
            if (score >= 0.0) {
                if (scored.col < 0 || score > bestScore + tau || (bestScore < SCORE_TIE_FACTOR * score + tau && rl < scored.rowLen)) {
                    scored = {j, d, code, rl, coef};
                    bestScore = score;
                }
            } else if (rl < spare.rowLen) {
                spare = {j, d, code, rl, coef};
            }
        }
        if (givenUp) continue;
        if (scored.col >= 0 && better(best, d, scored.rowLen)) best = scored;
        if (spare.col >= 0 && better(fallback, d, spare.rowLen)) fallback = spare;
    }

    const Choice* pick = nullptr;
    if (best.col >= 0) pick = &best;
    if (fallback.col >= 0 && (pick == nullptr || fallback.dist > FALLBACK_FACTOR * best.dist)) pick = &fallback;
    if (pick == nullptr) return false;
    row = pick->row;
    col = pick->col;
    double aCol = 0.0;
    for (int t = 0; t < len; ++t)
        if (cols[t] == col) aCol = a[t];
    mu = -aCol / pick->coef;
    return true;
}

void CMIP::mixCtrs(int e, double mu, int& len, double* a, int* cols, int* map, double& rhs, int& k, double* mults,
                   int* rows, int* marks, bool& local) {
    const bool right = e > 0;
    const int r = right ? e - 1 : ~e;
    rows[k] = r;
    mults[k] = mu;
    marks[r] = right ? k + 1 : ~k;
    ++k;
    rhs += mu * (right ? m_pdCtrSide[2 * r + 1] : m_pdCtrSide[2 * r]);
    if (m_puCtrType[r] & CTR_LOCAL) local = true;
    for (int f = m_piRowFirst[r]; f >= 0; f = m_piRowNext[f]) {
        const int j = m_piEntryCol[f];
        const double v = mu * m_pdEntryVal[f];
        if (map[j] < 0) {
            map[j] = len;
            cols[len] = j;
            a[len] = v;
            ++len;
        } else {
            a[map[j]] += v;
        }
    }
}

void CMIP::substituteVarBounds(int& len, double* a, int* cols, double& rhs, int& k, bool& local, int m0, bool& mk) {
    const int n = m_iColNum;
    const double tau = m_dCtrTol, z = m_dZeroTol;
    int* map = zorva::WorkView(m_pdNorm, m_iMaxColNum).ints();
    int* marks = zorva::WorkView(m_pdAuxBuf, m_iAuxBufLen).ints() + 2 * n;
    int* rows = m_piAuxBuf + n;
    double* mults = m_pdAuxRowBuf + m_iRowNum;
    mk = false;

    // The row of one kind with the least slack.
    struct Bound {
        int row = 0;
        bool found = false;
        double slack;
        int rowLen = INT_MAX;
        double coef = 0.0;
    };
    const int entries = len;
    for (int t = 0; t < entries; ++t) {
        const int j = cols[t];
        const double aj = a[t];
        if (j >= n || std::fabs(aj) <= z) continue;
        const unsigned int vt = m_puVarType[j];
        if ((vt & VAR_BINARY) || m_piColState[j] < SHIFT) continue;
        if (!(vt & (VAR_PAIR_LO | VAR_PAIR_UP | VAR_IMPLINT_CAND))) continue;
        const double x = getVarValue(j);
        const double lo = loBoundOf(j), up = upBoundOf(j);
        double u = m_dVarInf;
        if (lo > -m_dVarInf) u = x - lo;
        if (up < m_dVarInf) u = std::min(u, up - x);
        if ((vt & VAR_INTEGER) && u < MIN_VB_INT_DISTANCE) continue;
        Bound kinds[2];
        kinds[0].slack = kinds[1].slack = u;
        for (int f = m_piColFirst[j]; f >= 0; f = m_piColNext[f]) {
            const int r = m_piEntryRow[f];
            const unsigned int rt = m_puCtrType[r];
            if (r >= m0 || marks[r] != 0 || !(rt & CTR_VAR_BOUND)) continue;
            const double coef = m_pdEntryVal[f];
            const int state = m_piRowState[r];
            bool right;
            double slack;
            if (state < SHIFT) {
                right = state >= 1;
                slack = 0.0;
            } else {
                const double rs = (rt & CTR_HAS_RHS) ? getCtrRightSlack(r, true) : INF;
                const double ls = (rt & CTR_HAS_LHS) ? getCtrLeftSlack(r, true) : INF;
                right = (rt & CTR_HAS_RHS) && rs <= ls;
                slack = (right ? rs : ls) / std::fabs(coef);
            }
            const bool first = coef > 0.0 ? ((aj > 0.0) == right) : ((aj > 0.0) == !right);
            Bound& kind = kinds[first ? 0 : 1];
            const int rl = m_piRowLen[r];
            if (slack < kind.slack - tau || (slack < kind.slack + tau && rl < kind.rowLen)) {
                kind.row = right ? r + 1 : ~r;
                kind.found = true;
                kind.slack = slack;
                kind.rowLen = rl;
                kind.coef = coef;
            }
        }
        const Bound* use = nullptr;
        if (kinds[1].found && !(kinds[0].found && kinds[1].slack > kinds[0].slack + VB_SECOND_KIND_MARGIN))
            use = &kinds[1];
        else if (kinds[0].found)
            use = &kinds[0];
        if (use != nullptr) mixCtrs(use->row, -a[t] / use->coef, len, a, cols, map, rhs, k, mults, rows, marks, local);
    }

    dropZeroEntries(len, a, cols, map, n, z);
    int binaries = 0, packed = 0;
    double amax = -INF, amin = INF;
    for (int t = 0; t < len; ++t) {
        const int j = cols[t];
        if (j >= n || !(m_puVarType[j] & VAR_BINARY)) continue;
        ++binaries;
        if (m_puVarType[j] & VAR_IN_PURE_PACKING) ++packed;
        amax = std::max(amax, a[t]);
        amin = std::min(amin, a[t]);
    }
    mk = binaries >= 2 && (amax - amin > z || std::fabs(rhs - amax) > z);
    if (packed >= 2) mirGetGUBs(len, a, cols, map, local);
}

int CMIP::mirGetGUBs(int len, double* a, int* cols, int* map, bool& local) {
    const int n = m_iColNum;
    const double tau = m_dVarTol;
    int* lists = zorva::WorkView(m_pdLineWork, std::max(m_iMaxColNum, 2 * m_iMaxRowNum)).ints();
    auto fractional = [&](int j) {
        const double x = getVarValue(j);
        return x > tau && x < 1.0 - tau;
    };
    bool any = false;
    for (int t = 0; t < len && !any; ++t) any = cols[t] < n && (m_puVarType[cols[t]] & VAR_IN_PURE_PACKING);
    if (!any) return 0;

    int groups = 0, listLen = 0;
    for (int t = 0; t < len; ++t) {
        const int j = cols[t];
        if (j >= n || !(m_puVarType[j] & VAR_IN_PURE_PACKING) || map[j] < 0 || !fractional(j)) continue;
        int best = -1, bestCount = 1;
        for (int f = m_piColFirst[j]; f >= 0; f = m_piColNext[f]) {
            const int p = m_piEntryRow[f];
            if (!isPurePackingRow(p)) continue;
            int count = 0;
            double sum = 0.0;
            for (int g = m_piRowFirst[p]; g >= 0; g = m_piRowNext[g]) {
                const int q = m_piEntryCol[g];
                sum += getVarValue(q);
                if (map[q] >= 0 && fractional(q)) ++count;
            }
            if (sum > MIN_GROUP_VALUE && count > bestCount) {
                best = p;
                bestCount = count;
            }
        }
        if (best < 0) continue;
        ++groups;
        if (m_puCtrType[best] & CTR_LOCAL) local = true;
        int* members = lists + listLen;
        int m = 0;
        for (int g = m_piRowFirst[best]; g >= 0; g = m_piRowNext[g]) {
            const int q = m_piEntryCol[g];
            if (map[q] >= 0 && fractional(q)) members[m++] = q;
        }
        auto key = [&](int q) {
            const double x = getVarValue(q);
            return std::floor(GROUP_KEY_SCALE * std::max(x, 1.0 - x));
        };
        std::sort(members, members + m, [&](int p, int q) {
            const double kp = key(p), kq = key(q);
            return kp != kq ? kp > kq : p < q;
        });
        // Member s becomes the item of members s..m-1 (at most one of them is 1), with the
        // difference of its coefficient to the one before, at the member's position.
        double prev = 0.0;
        for (int s = 0; s < m; ++s) {
            const int q = members[s];
            const int pos = map[q];
            const double c = a[pos];
            a[pos] = c - prev;
            prev = c;
            cols[pos] = n + listLen + s;
            map[q] = -1;
        }
        members[m - 1] = ~members[m - 1];
        listLen += m;
    }
    return groups;
}

// ---------------------------------------------------------------------------------------
// Rounding
// ---------------------------------------------------------------------------------------

int CMIP::mirCut(int len, double* a, int* cols, int k, double& rhs, unsigned int& type, bool local) {
    const structCutProp& prop = m_sCutProp[CUT_MIR];
    const double v = prop.m_dMinViolation;
    double* ds = m_pdColWork;
    bool prepLocal = local;
    // The divisor candidates and the measured values are held until the divisors are chosen; the
    // cuts are then built over the same ranges.
    zorva::WorkBorrow divisorsHeld("m_pdColWork", ds, len + 1, "CMIP::mirCut");
    const int p = mirPrepareForCuts(len, a, cols, rhs, prepLocal, ds);
    if (p < 1) return p;

    // The measured value of every term (its distance from the bound it is measured from) and the
    // slack of every row of the list do not depend on the divisor: they are taken once, in m_pdUd
    // [0, len) and, when the array has room, [len, len + k), for every divisor to read. The pivot
    // row that m_pdUd may hold is given up.
    const bool slacksHeld = static_cast<long long>(len) + k <= m_iMaxColNum;
    forgetPivotRow();
    zorva::WorkBorrow measuredHeld("m_pdUd", m_pdUd, slacksHeld ? len + k : len, "CMIP::mirCut");
    {
        const int n = m_iColNum;
        const int* lists = zorva::WorkView(m_pdLineWork, std::max(m_iMaxColNum, 2 * m_iMaxRowNum)).ints();
        const int* rows = m_piAuxBuf + n;
        const int* marks = zorva::WorkView(m_pdAuxBuf, m_iAuxBufLen).ints() + 2 * n;
        double* measured = m_pdUd;
        for (int t = 0; t < len; ++t) {
            const int code = cols[t];
            if (isDropped(code)) {
                measured[t] = 0.0;
                continue;
            }
            const bool upper = isUpper(code);
            const int j = decodeColumn(code);
            if (j >= n) {
                double y = 0.0;
                for (int q = j - n;; ++q) {
                    const int member = lists[q];
                    y += getVarValue(member < 0 ? ~member : member);
                    if (member < 0) break;
                }
                measured[t] = upper ? 1.0 - y : y;
            } else {
                const double x = getVarValue(j);
                measured[t] = upper ? upBoundOf(j) - x : x - loBoundOf(j);
            }
        }
        if (slacksHeld) {
            for (int t = 0; t < k; ++t) {
                const int r = rows[t];
                measured[len + t] = marks[r] > 0 ? getCtrRightSlack(r, true) : getCtrLeftSlack(r, true);
            }
        }
    }

    // The two divisors of the best violation times divisor.
    double best[2] = {0.0, 0.0}, bestScore[2] = {0.0, 0.0};
    for (int t = 0; t < p; ++t) {
        double viol = 0.0, side = rhs;
        unsigned int tt = 0;
        if (buildDeltaMirCut(len, a, cols, k, ds[t], viol, side, tt, false) == 0 || viol <= v) continue;
        const double score = viol * ds[t];
        const int weaker = bestScore[0] <= bestScore[1] ? 0 : 1;
        if (score > bestScore[weaker]) {
            best[weaker] = ds[t];
            bestScore[weaker] = score;
        }
    }
    if (bestScore[0] < bestScore[1]) {
        std::swap(best[0], best[1]);
        std::swap(bestScore[0], bestScore[1]);
    }
    if (bestScore[0] <= 0.0) return 0;
    measuredHeld.release();
    divisorsHeld.release();

    const int n = m_iColNum;
    int limit = std::min(m_iMaxCutLen, std::max(m_iMinCutLenLimit, n * prop.m_iMaxLenPercent / 100));
    if (m_iCurNode > 0) limit = std::min(limit, prop.m_iMaxLen);
    double* vals = m_pdUd;
    int* idx = zorva::WorkView(m_pdColWork, 2LL * m_iMaxColNum).ints();
    for (int t = 0; t < 2; ++t) {
        if (bestScore[t] <= 0.0) break;
        double viol = 0.0, side = rhs;
        unsigned int cutType = 0;
        int count = buildDeltaMirCut(len, a, cols, k, best[t], viol, side, cutType, true);
        if (count == 0) continue;
        // The cut, held while it is shortened and reduced; it is left there for the caller.
        const zorva::WorkBorrow valsHeld("m_pdUd", vals, count, "CMIP::mirCut");
        const zorva::WorkBorrow idxHeld("m_pdColWork", idx, count, "CMIP::mirCut");
        bool cutLocal = prepLocal || (cutType & CTR_LOCAL);
        if (count > limit) {
            int expSum = 0;
            shrinkCut(limit, count, idx, vals, side, expSum, cutLocal);
        }
        if (count == 0 || count > limit) continue;
        if (count > LONG_CUT_LEN) {
            int integers = 0;
            for (int e = 0; e < count; ++e)
                if (m_puVarType[idx[e]] & VAR_INTEGER) ++integers;
            if (count - integers > MAX_CONTINUOUS_ENTRIES || integers * INTEGER_SHARE_DIVISOR < count) continue;
        }
        if (std::fabs(side) < m_dZeroTol) side = 0.0;
        unsigned int kinds = simplifyCut(count, vals, idx, side, true);
        if (count == 0) continue;
        kinds |= classifyAndReduceCoeff(count, vals, idx, side, true, true);
        if (count == 0) continue;
        if (cutLocal) kinds |= CTR_LOCAL;
        type = kinds;
        rhs = side;
        return count;
    }
    return 0;
}

int CMIP::mirPrepareForCuts(int len, double* a, int* cols, double& rhs, bool& local, double* ds) {
    const int n = m_iColNum;
    const double tau = m_dIntTol, z = m_dZeroTol;
    const double v = m_sCutProp[CUT_MIR].m_dMinViolation;
    const int* lists = zorva::WorkView(m_pdLineWork, std::max(m_iMaxColNum, 2 * m_iMaxRowNum)).ints();
    double e = rhs, s = rhs, F = 0.0, G = 0.0;
    int nd = 1, fractional = 0, middle = -1;
    double middleSpread = MIDDLE_SPREAD;
    ds[0] = 1.0;
    auto candidate = [&](double d) {
        if (d > MIN_DIVISOR && std::fabs(d - ds[nd - 1]) > DIVISOR_GAP) ds[nd++] = d;
    };

    for (int t = 0; t < len; ++t) {
        const int code = cols[t];
        const double av = a[t];
        if (code >= n) {
            // An aggregated item: a binary that is the sum of its members.
            if (std::fabs(av) <= z) {
                cols[t] = droppedCode(code);
                continue;
            }
            double y = 0.0;
            for (int p = code - n;; ++p) {
                const int q = lists[p];
                y += getVarValue(q < 0 ? ~q : q);
                if (q < 0) break;
            }
            s -= av * y;
            if (y > HALF) {
                cols[t] = upperCode(code);
                e -= av;
            } else {
                cols[t] = lowerCode(code);
            }
            if (y > tau && y < 1.0 - tau) {
                ++fractional;
                candidate(std::fabs(av));
            }
            continue;
        }
        const int j = code;
        const double x = getVarValue(j);
        s -= av * x;
        const double lo = loBoundOf(j), up = upBoundOf(j);
        const bool hasLo = lo > -m_dVarInf, hasUp = up < m_dVarInf;
        const unsigned int vt = m_puVarType[j];
        const bool basic = m_piColState[j] >= SHIFT;
        bool fromUpper;
        if (!basic) {
            fromUpper = m_piColState[j] >= 1;
            if (!(fromUpper ? hasUp : hasLo)) return ~t;
        } else {
            if (!hasLo && !hasUp) return ~t;
            const double du = hasUp ? up - x : INF, dl = hasLo ? x - lo : INF;
            fromUpper = du < dl || (du == dl && av > z);
        }
        if (!(vt & VAR_INTEGER)) {
            if ((vt & VAR_SOS) && up < HALF) {
                if (!hasLo) return ~t;
                fromUpper = false;
            }
            const bool drop = fromUpper ? av <= z : av > z;
            if (basic) {
                const double dist = std::fabs(av) * (fromUpper ? up - x : x - lo);
                if (drop) F += dist;
                else G += dist;
            }
            const double bound = fromUpper ? up : lo;
            cols[t] = drop ? droppedCode(j) : (fromUpper ? upperCode(j) : lowerCode(j));
            e -= av * bound;
            if (fromUpper ? isVarUpBoundLocal(j) : isVarLoBoundLocal(j)) local = true;
            continue;
        }
        if (basic && up > lo) {
            const double spread = std::fabs((up - x) - (x - lo));
            if (spread < middleSpread) {
                middleSpread = spread;
                middle = t;
            }
            if (x - lo > tau && up - x > tau) {
                ++fractional;
                candidate(std::fabs(av));
            }
        }
        if (vt & VAR_BINARY) {
            fromUpper = lo >= HALF || (fromUpper && up >= HALF);
        } else if (fromUpper ? isVarUpBoundLocal(j) : isVarLoBoundLocal(j)) {
            local = true;
        }
        cols[t] = fromUpper ? upperCode(j) : lowerCode(j);
        e -= av * (fromUpper ? up : lo);
    }
    if (fractional == 0) return 0;

    // A side near 0 may grow when the middle column is measured from its other bound.
    if (std::fabs(e) < SMALL_SIDE && fractional >= 2 && middle >= 0) {
        const int j = decodeColumn(cols[middle]);
        const double av = a[middle];
        const double lo = loBoundOf(j), up = upBoundOf(j);
        const bool wasUpper = isUpper(cols[middle]);
        const double e2 = e + av * (wasUpper ? up : lo) - av * (wasUpper ? lo : up);
        if (std::fabs(e2) > SIDE_GAIN * std::fabs(e)) {
            e = e2;
            cols[middle] = wasUpper ? lowerCode(j) : upperCode(j);
            if (!(m_puVarType[j] & VAR_BINARY) && (wasUpper ? isVarLoBoundLocal(j) : isVarUpBoundLocal(j)))
                local = true;
        }
    }
    if (std::fabs(e) <= TINY_SIDE) return 0;
    rhs = e;

    // The divisors whose rounding promises a violation.
    const double w = 2.0 * v;
    int kept = 0;
    for (int t = 0; t < nd; ++t) {
        const double d = ds[t];
        const double beta = e / d;
        const double phi = beta - std::floor(beta + tau);
        if (phi <= w || phi >= 1.0 - w) continue;
        if ((phi - w) * d <= G * phi / (1.0 - phi) + F + s) continue;
        ds[kept++] = d;
    }
    if (kept == 0) return 0;
    std::sort(ds, ds + kept, [](double p, double q) { return p > q; });
    int thin = 1;
    for (int t = 1; t < kept; ++t) {
        if (std::fabs(e) / ds[t] - std::fabs(e) / ds[thin - 1] > THIN_FACTOR * v) ds[thin++] = ds[t];
    }
    return thin;
}

int CMIP::buildDeltaMirCut(int len, double* a, int* codes, int k, double delta, double& viol, double& rhs,
                           unsigned int& type, bool build) {
    const int n = m_iColNum;
    const double tau = m_dIntTol, z = m_dZeroTol;
    const double v = m_sCutProp[CUT_MIR].m_dMinViolation;
    const int* lists = zorva::WorkView(m_pdLineWork, std::max(m_iMaxColNum, 2 * m_iMaxRowNum)).ints();
    const int* rows = m_piAuxBuf + n;
    const double* mults = m_pdAuxRowBuf + m_iRowNum;
    const int* marks = zorva::WorkView(m_pdAuxBuf, m_iAuxBufLen).ints() + 2 * n;
    type = 0;

    const double beta = rhs / delta;
    const double beta0 = std::floor(beta + FLOOR_ALLOWANCE);
    // The side e = rhs of the prepared row is the aggregated sides less the terms at their
    // bounds; the magnitude of those terms bounds its rounding error, which sides and bounds near
    // 10^9 carry into its fractional part. The rounding takes the largest fractional part within
    // that error, which only lowers the rounded coefficients, and gives up when the integer below
    // beta is not certain.
    double sideMag = std::fabs(rhs);
    for (int t = 0; t < len; ++t) {
        const int j = decodeColumn(codes[t]);
        double bound = 1.0;
        if (j < n) {
            const double lo = loBoundOf(j), up = upBoundOf(j);
            bound = std::max(lo > -m_dVarInf ? std::fabs(lo) : 0.0, up < m_dVarInf ? std::fabs(up) : 0.0);
        }
        sideMag += std::fabs(a[t]) * bound;
    }
    for (int t = 0; t < k; ++t) {
        const int r = rows[t];
        sideMag += std::fabs(mults[t]) * sideMagnitude(m_pdCtrSide[2 * r], m_pdCtrSide[2 * r + 1], INF);
    }
    const double betaError = roundingAllowance(sideMag) / delta;
    const double fraction = beta - beta0;
    if (fraction < v || fraction <= betaError || fraction + betaError >= 1.0) return 0;
    const double f0 = fraction + betaError;
    const double g = 1.0 - f0;
    // F(q) with the integrality tolerance tol: a q within tol below an integer K rounds to K,
    // which raises the coefficient by up to tol / g over the exact F(q). A term whose measured value
    // is at most 1 (a binary, an aggregated item) bounds that excess by tol / g; a general integer
    // or the slack of an integral row may take any value, so its coefficient is rounded exactly
    // (termTolerance): a slack of 10^5 with q = -7e-7 would otherwise lift the cut by 0.08 and cut
    // off integer points.
    auto mirF = [&](double q, double tol) {
        const double fl = std::floor(q + tol);
        return fl + std::max(0.0, q - fl - f0) / g;
    };
    auto termTolerance = [&](int j) { return j >= n || (m_puVarType[j] & VAR_BINARY) ? tau : 0.0; };
    // The slack coefficient of list row t (0: none) and whether the row is at its right side.
    auto slackCoeff = [&](int t, bool& right) {
        const int r = rows[t];
        const unsigned int rt = m_puCtrType[r];
        right = marks[r] > 0;
        if (rt & CTR_EQUATION) return 0.0;
        const double gamma = right ? mults[t] : -mults[t];
        if ((rt & CTR_ALL_INT) && (rt & CTR_INT_DATA)) {
            const int ex = m_pcRowScale[r];
            return mirF(gamma * zorva::powerOfTwo(ex) / delta, 0.0) * zorva::powerOfTwo(-ex);
        }
        return gamma < 0.0 ? gamma / (delta * g) : 0.0;
    };

    // Measuring: the activity of the rounded terms in the measured space, from the measured
    // values and row slacks that mirCut holds in m_pdUd. A term whose measured value is 0 adds
    // nothing to the activity; such terms are only looked at when no other term or slack has a
    // coefficient, to tell whether the cut has any entry at all.
    if (!build) {
        const double* measured = m_pdUd;
        const bool slacksHeld = static_cast<long long>(len) + k <= m_iMaxColNum;
        auto coeff = [&](int t) {
            const int code = codes[t];
            const int j = decodeColumn(code);
            double q = a[t] / delta;
            if (isUpper(code)) q = -q;
            if (j >= n || (m_puVarType[j] & VAR_INTEGER)) return mirF(q, termTolerance(j));
            return std::min(q, 0.0) / g;
        };
        double act = 0.0;
        int count = 0;
        for (int t = 0; t < len; ++t) {
            if (isDropped(codes[t]) || measured[t] == 0.0) continue;
            const double c = coeff(t);
            if (std::fabs(c) <= z) continue;
            act += c * measured[t];
            ++count;
        }
        for (int t = 0; t < k; ++t) {
            bool right;
            const double c = slackCoeff(t, right);
            if (std::fabs(c) <= z) continue;
            const int r = rows[t];
            if (m_piRowState[r] >= SHIFT) {
                const double slack = slacksHeld ? measured[len + t]
                                                : (right ? getCtrRightSlack(r, true) : getCtrLeftSlack(r, true));
                act += c * slack;
            }
            ++count;
        }
        // The count returned tells only whether the cut has entries: terms at their bounds are
        // not counted once another entry is found.
        viol = act - beta0;
        if (viol < v) return 0;
        for (int t = 0; t < len && count == 0; ++t)
            if (!isDropped(codes[t]) && measured[t] == 0.0 && std::fabs(coeff(t)) > z) ++count;
        return count;
    }

    // Building over the columns: a dense accumulator in the second half of m_pdColWork, the
    // columns it touched as ints in the first half (a column may stand twice; its second copy
    // then reads 0).
    forgetPivotRow();
    double* dense = m_pdColWork + m_iMaxColNum;
    int* touched = zorva::WorkView(m_pdColWork, m_iMaxColNum).ints();
    const long long touchedCap = 2LL * m_iMaxColNum;
    const zorva::WorkBorrow denseHeld("m_pdColWork", dense, n, "CMIP::buildDeltaMirCut");
    const zorva::WorkBorrow touchedHeld("m_pdColWork", touched, touchedCap, "CMIP::buildDeltaMirCut");
    const zorva::WorkBorrow valsHeld("m_pdUd", m_pdUd, n, "CMIP::buildDeltaMirCut");
    for (int t = 0; t < len; ++t) {
        const int code = codes[t];
        if (isDropped(code)) continue;
        const int j = decodeColumn(code);
        if (j < n) {
            dense[j] = 0.0;
            continue;
        }
        for (int p = j - n;; ++p) {
            const int q = lists[p];
            dense[q < 0 ? ~q : q] = 0.0;
            if (q < 0) break;
        }
    }
    for (int t = 0; t < k; ++t)
        for (int e = m_piRowFirst[rows[t]]; e >= 0; e = m_piRowNext[e]) dense[m_piEntryCol[e]] = 0.0;

    long long nTouched = 0;
    bool overflow = false;
    auto add = [&](int j, double c) {
        if (dense[j] == 0.0) {
            if (nTouched >= touchedCap) {
                overflow = true;
                return;
            }
            touched[nTouched++] = j;
        }
        dense[j] += c;
    };
    double side = beta0;
    // Sum of the magnitudes of the terms written into the cut, for its rounding allowance.
    double magnitude = std::fabs(beta0);
    for (int t = 0; t < len; ++t) {
        const int code = codes[t];
        if (isDropped(code)) continue;
        const bool upper = isUpper(code);
        const int j = decodeColumn(code);
        double q = a[t] / delta;
        if (upper) q = -q;
        if (j >= n) {
            const double c = mirF(q, termTolerance(j));
            if (std::fabs(c) <= z) continue;
            // An item measured from 1 is 1 - y: -c on every member, the side lower by c.
            if (upper) side -= c;
            magnitude += std::fabs(c);
            for (int p = j - n;; ++p) {
                const int m = lists[p];
                add(m < 0 ? ~m : m, upper ? -c : c);
                if (m < 0) break;
            }
            continue;
        }
        const double c = (m_puVarType[j] & VAR_INTEGER) ? mirF(q, termTolerance(j)) : std::min(q, 0.0) / g;
        if (std::fabs(c) <= z) continue;
        const double shift = c * (upper ? upBoundOf(j) : loBoundOf(j));
        if (upper) {
            add(j, -c);
            side -= shift;
        } else {
            add(j, c);
            side += shift;
        }
        magnitude += std::fabs(shift) + std::fabs(c * getVarValue(j));
    }
    for (int t = 0; t < k; ++t) {
        bool right;
        const double c = slackCoeff(t, right);
        if (std::fabs(c) <= z) continue;
        // c s with s = rhs_r - A_r x (right side) or A_r x - lhs_r (left side).
        const int r = rows[t];
        const double f = right ? -c : c;
        for (int e = m_piRowFirst[r]; e >= 0; e = m_piRowNext[e]) {
            const int j = m_piEntryCol[e];
            add(j, f * m_pdEntryVal[e]);
            magnitude += std::fabs(f * m_pdEntryVal[e] * getVarValue(j));
        }
        const double rowSide = f * (right ? m_pdCtrSide[2 * r + 1] : m_pdCtrSide[2 * r]);
        side += rowSide;
        magnitude += std::fabs(rowSide);
    }

    // Assembling, compact at the front of m_pdUd and the column list.
    double* vals = m_pdUd;
    bool local = false;
    int count = 0, minExp = 0, maxExp = 0;
    bool bad = overflow;
    for (long long t = 0; t < nTouched; ++t) {
        const int j = touched[t];
        const double c = dense[j];
        dense[j] = 0.0;
        const double mag = std::fabs(c);
        if (mag <= z || bad) continue;
        if (mag <= TINY_CUT_COEFF) {
            const double least = tinyTermBound(j, c, local);
            if (std::fabs(least) >= m_dVarInf) {
                bad = true;
            } else {
                side -= c * least;
                magnitude += std::fabs(c * least);
            }
            continue;
        }
        const int ex = MISC::binaryExponent(mag);
        if (count == 0) minExp = maxExp = ex;
        minExp = std::min(minExp, ex);
        maxExp = std::max(maxExp, ex);
        vals[count] = c;
        touched[count] = j;
        ++count;
        magnitude += std::fabs(c * getVarValue(j));
    }
    if (bad || count == 0) return 0;
    side += roundingAllowance(magnitude);
    if (count == 1 && (m_puVarType[touched[0]] & VAR_INTEGER)) {
        // One integer column: the cut is the bound it implies.
        const double c = vals[0];
        side = std::floor(side / std::fabs(c) + tau);
        vals[0] = c > 0.0 ? 1.0 : -1.0;
    } else {
        const int spread = m_sCutProp[CUT_MIR].m_iMaxExpSpread;
        if (maxExp - minExp > spread || maxExp > spread || minExp < -spread) return 0;
    }
    double act = 0.0;
    for (int t = 0; t < count; ++t) act += vals[t] * getVarValue(touched[t]);
    viol = act - side;
    if (viol < v) return 0;
    rhs = side;
    if (local) type = CTR_LOCAL;
    return count;
}

void CMIP::shrinkCut(int limit, int& len, int* cols, double* a, double& rhs, int& expSum, bool& local) {
    const int lenIn = len;
    int kept = 0;
    expSum = 0;
    for (int e = 0; e < lenIn; ++e) {
        const int j = cols[e];
        const double v = a[e];
        // Entries leave while the cut is still longer than the limit.
        if (lenIn - (e - kept) > limit) {
            const double x = getVarValue(j);
            const double lo = loBoundOf(j), up = upBoundOf(j);
            if (lo > -m_dZeroTol) {
                if (v > 0.0 && x - lo < m_dVarTol) {
                    rhs -= v * lo;
                    if (isVarLoBoundLocal(j)) local = true;
                    continue;
                }
                if (v <= 0.0 && up < m_dVarInf && up - x < m_dVarTol) {
                    rhs -= v * up;
                    if (isVarUpBoundLocal(j)) local = true;
                    continue;
                }
            }
        }
        cols[kept] = j;
        a[kept] = v;
        expSum += MISC::binaryExponent(std::fabs(v));
        ++kept;
    }
    len = kept;
}
