// Reductions that compare pairs of lines: identical or negated rows (merged), rows contained in
// other rows (subtracted or merged), rows whose difference has a fixed sign over the column box
// (sides dropped or columns fixed), and identical columns (fixed, bounded or ordered by cost).
// Candidate pairs come from hashing and sorting, never from comparing all pairs.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <vector>

#include "Sort.h"
#include "lineTests.h"
#include "lp.h"
#include "prepStack.h"
#include "misc.h"
#include "sumRounding.h"
#include "workViews.h"

using namespace zorva::lines;

namespace {

// Test points of the dominance keys: column j takes l + t d with w = (j mod 16) / 100.
constexpr int kKeyPhaseNum = 16;
constexpr double kKeyShift[4] = {0.137, 0.321, 0.632, 0.963};
constexpr double kKeyScale[4] = {10.0, 10.0, 1.0, 1.0};
constexpr double kKeyRangeMissingUp = 10.0;
constexpr double kKeyResolution = 1000.0;
// A row difference fixes a column only when its coefficient is at least this large: a smaller
// one leaves the column a range of more than the tolerance.
constexpr double kDominanceFixCoefMin = 1e-6;
// A merged coefficient whose product with its column's largest bound stays below this fraction
// of the feasibility tolerance becomes zero.
constexpr double kMergeDropFactor = 0.1;
// A row counts as 0/1-like when every column is integer with a range of at most this.
constexpr double kBinaryRangeMax = 1.5;
// Fraction of the bound tolerance added before rounding a room down, and to a column's range.
constexpr double kRoomSlackFrac = 1e-3;

// floor(1000 v + 0.5) as an int; values outside the int range take the nearest int (the keys
// only have to keep the order of the activities), NaN gives 0.
int activityKey(double v) {
    const double k = std::floor(kKeyResolution * v + 0.5);
    if (!(k == k)) return 0;
    if (k >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (k <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(k);
}

} // namespace

// Sides of row i set to the given values; crossing sides within the tolerance become one value.
// Returns false when they cross by more (the problem is infeasible). The tolerance is the row
// tolerance plus the rounding of the scaled sides (sumRounding.h), not a share of their size:
// sides near 1e7 that cross by 0.5 would otherwise meet in the middle, a value that breaks both
// rows by 0.25.
static bool setMergedSides(CLP& lp, int i, double lhs, double rhs) {
    if (lhs > -CLP::INF && rhs < CLP::INF && lhs > rhs) {
        if (lhs - rhs > lp.m_dCtrTol + zorva::sumRoundingError(std::fabs(lhs) + std::fabs(rhs), 1)) return false;
        lhs = rhs = 0.5 * (lhs + rhs);
    }
    lp.setCtrBounds(i, lhs, rhs);
    return true;
}

// Logs that row gone, equal to sign times row kept, is removed and row kept takes the sides lhs
// and rhs: each side of row kept that changes comes from row gone.
static void logMerge(CLP& lp, int kept, int gone, double sign, double lhs, double rhs) {
    int sides = 0;
    if (lhs != lp.m_pdCtrSide[2 * kept]) sides |= CPrepStack::MERGED_LHS;
    if (rhs != lp.m_pdCtrSide[2 * kept + 1]) sides |= CPrepStack::MERGED_RHS;
    logRowOp(lp.m_pPrepStack, CPrepStack::ROW_MERGED, lp.m_piCtrHd[kept], lp.m_piCtrHd[gone], sides, sign);
}

// ---------------------------------------------------------------------------------------
// Parallel rows
// ---------------------------------------------------------------------------------------

// Work arrays: row hashes as 64-bit ints in the doubles [0, m) of m_pdAuxRowBuf, live entry
// counts in the ints [2m, 3m) of it; the sorted list in m_piAuxBuf[0..m), column marks in
// m_piAuxBuf[m..m+n) (left 0) and the first row's coefficients in m_pdAuxBuf[0..n).
int CLP::processParallelRows() {
    const double z = m_dZeroTol;
    const int m = m_iRowNum, n = m_iColNum;
    if (m < 2) return 0;
    const zorva::WorkView rowBuf(m_pdAuxRowBuf, m_iAuxRowBufLen);
    long long* hash = rowBuf.as<long long>();
    int* liveLen = rowBuf.ints() + 2 * m;
    int* list = m_piAuxBuf;
    int* mark = m_piAuxBuf + m;
    double* coef = m_pdAuxBuf;
    int cnt = 0;
    for (int i = 0; i < m; ++i) {
        std::uint64_t h = 0;
        int len = 0;
        if (rowLive(*this, i)) {
            for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
                const int j = m_piEntryCol[e];
                const double a = m_pdEntryVal[e];
                if (!colLive(*this, j) || std::fabs(a) <= z) continue;
                h ^= MISC::hashEntry(static_cast<unsigned int>(j), a);
                ++len;
            }
        }
        hash[i] = static_cast<long long>(h);
        liveLen[i] = len;
        if (len > 0) list[cnt++] = i;
    }
    for (int j = 0; j < n; ++j) mark[j] = 0;
    SORT::incSortLong(cnt, list, hash);

    int removed = 0;
    for (int t = 0; t + 1 < cnt; ++t) {
        const int r1 = list[t], r2 = list[t + 1];
        if (hash[r1] != hash[r2] || liveLen[r1] != liveLen[r2]) continue;
        if (!rowLive(*this, r1) || !rowLive(*this, r2) || !isCtrModifyable(r1) || !isCtrModifyable(r2)) continue;
        for (int e = m_piRowFirst[r1]; e >= 0; e = m_piRowNext[e]) {
            const int j = m_piEntryCol[e];
            const double a = m_pdEntryVal[e];
            if (!colLive(*this, j) || std::fabs(a) <= z) continue;
            mark[j] = 1;
            coef[j] = a;
        }
        // Each column of r2 is matched once (mark 2 after use).
        int same = 0, opposite = 0;
        for (int e = m_piRowFirst[r2]; e >= 0; e = m_piRowNext[e]) {
            const int j = m_piEntryCol[e];
            const double b = m_pdEntryVal[e];
            if (!colLive(*this, j) || std::fabs(b) <= z) continue;
            if (mark[j] != 1) break;
            mark[j] = 2;
            if (std::fabs(coef[j] - b) < z) ++same;
            else if (std::fabs(coef[j] + b) < z) ++opposite;
            else break;
            if (same > 0 && opposite > 0) break;
        }
        for (int e = m_piRowFirst[r1]; e >= 0; e = m_piRowNext[e]) mark[m_piEntryCol[e]] = 0;
        const int len = liveLen[r1];
        if (same != len && opposite != len) continue;
        double lhs2 = m_pdCtrSide[2 * r2], rhs2 = m_pdCtrSide[2 * r2 + 1];
        const double lhs1 = m_pdCtrSide[2 * r1], rhs1 = m_pdCtrSide[2 * r1 + 1];
        if (same == len) {
            if (hasRhs(*this, r1) && rhs1 < rhs2) rhs2 = rhs1;
            if (hasLhs(*this, r1) && lhs1 > lhs2) lhs2 = lhs1;
        } else {
            if (hasLhs(*this, r1) && -lhs1 < rhs2) rhs2 = -lhs1;
            if (hasRhs(*this, r1) && lhs2 < -rhs1) lhs2 = -rhs1;
        }
        logMerge(*this, r2, r1, same == len ? 1.0 : -1.0, lhs2, rhs2);
        if (!setMergedSides(*this, r2, lhs2, rhs2)) return -1;
        prepRemoveRow(r1);
        ++removed;
    }
    return removed;
}

// ---------------------------------------------------------------------------------------
// Included rows
// ---------------------------------------------------------------------------------------

// Work arrays: the rows sorted by key in m_piAuxBuf[0..m), column marks (entry indices) in
// m_piAuxBuf[m..m+n) (left -1); in the ints of m_pdAuxRowBuf the sort keys, then the positions,
// in [0, m), and the common, same and opposite counts in [m, 2m), [2m, 3m), [3m, 4m) (left 0);
// the rows after the current row that share a column with it, as ints in m_pdAuxBuf.
int CLP::seekIncludedCtrs(int maxLen) {
    const double z = m_dZeroTol, tau = m_dCtrTol;
    const int m = m_iRowNum, n = m_iColNum;
    if (m < 2) return 0;
    int* list = m_piAuxBuf;
    int* colMark = m_piAuxBuf + m;
    int* ibuf = zorva::WorkView(m_pdAuxRowBuf, m_iAuxRowBufLen).ints();
    int* pos = ibuf;
    int* common = ibuf + m;
    int* same = ibuf + 2 * m;
    int* opposite = ibuf + 3 * m;
    int* touched = zorva::WorkView(m_pdAuxBuf, m_iAuxBufLen).ints();

    // 1. Rows by entry count, equations first among equal counts.
    for (int i = 0; i < m; ++i) {
        list[i] = i;
        pos[i] = m_piRowLen[i] - ((m_puCtrType[i] & CTR_EQUATION) ? 2 : 0);
    }
    SORT::incSortInt(m, list, pos);
    for (int k = 0; k < m; ++k) pos[list[k]] = k;
    for (int i = 0; i < m; ++i) common[i] = same[i] = opposite[i] = 0;
    for (int j = 0; j < n; ++j) colMark[j] = -1;

    auto isSmall = [&](double v, int k) {
        const double bd = std::max(std::fabs(m_pdVarBd[2 * k]), std::fabs(m_pdVarBd[2 * k + 1]));
        return std::fabs(v) * bd < kMergeDropFactor * tau;
    };

    int merged = 0, reduced = 0;
    for (int k = 1; k < m; ++k) {
        const int r = list[k - 1];
        if (!rowLive(*this, r) || !hasSide(*this, r)) continue;
        const int rowLen = prepLiveRowLen(r);
        if (rowLen < 2 || rowLen > maxLen - 1) continue;

        // 3. Counts of the rows after r (sorted position k on) sharing columns with r; the rows
        //    before r, and r itself, are never compared with r below, so their counts are not
        //    kept. A row compared with r below must share every column of r, unless r is an
        //    equation of 0/1-like columns (then one may be missing): once no row after r shares
        //    all columns so far, r has no partner.
        const bool rEq = (m_puCtrType[r] & CTR_EQUATION) != 0;
        bool binaryLike = true, partnerless = false;
        int cnt = 0, touchedNum = 0;
        for (int e = m_piRowFirst[r]; e >= 0; e = m_piRowNext[e]) {
            const int j = m_piEntryCol[e];
            const double a = m_pdEntryVal[e];
            if (!colLive(*this, j) || std::fabs(a) <= z) continue;
            if (!isInt(*this, j) || m_pdVarBd[2 * j + 1] - m_pdVarBd[2 * j] > kBinaryRangeMax) binaryLike = false;
            ++cnt;
            int complete = 0; // rows after r with every column of r so far
            for (int ec = m_piColFirst[j]; ec >= 0; ec = m_piColNext[ec]) {
                const int q = m_piEntryRow[ec];
                const double b = m_pdEntryVal[ec];
                if (pos[q] < k || !rowLive(*this, q) || std::fabs(b) <= z) continue;
                if (common[q] == 0) touched[touchedNum++] = q;
                if (common[q] == cnt - 1) ++complete;
                ++common[q];
                if (std::fabs(a - b) < z) ++same[q];
                else if (std::fabs(a + b) < z) ++opposite[q];
            }
            if (complete == 0 && !(rEq && binaryLike)) {
                partnerless = true;
                break;
            }
        }

        // 4. The rows after r that share columns with it (each visited once).
        for (int t = 0; t < touchedNum && cnt > 0 && !partnerless; ++t) {
            const int q = touched[t];
            const int c = common[q], s = same[q], o = opposite[q];
            if (!rowLive(*this, q) || !hasSide(*this, q) || !isCtrModifyable(q)) continue;
            if (rEq) {
                if (!((c - s < 2 || c - o < 2) && (cnt == c || (c > 2 && binaryLike && cnt - c < 2)))) continue;
                // q := q - sigma r, an exact transformation since r is an equation.
                const double sigma = s > o ? 1.0 : -1.0;
                logRowOp(m_pPrepStack, CPrepStack::ROW_ADDED, m_piCtrHd[q], m_piCtrHd[r], 0, -sigma);
                for (int e = m_piRowFirst[q]; e >= 0; e = m_piRowNext[e]) colMark[m_piEntryCol[e]] = e;
                for (int e = m_piRowFirst[r]; e >= 0; e = m_piRowNext[e]) {
                    const int j = m_piEntryCol[e];
                    const double a = m_pdEntryVal[e];
                    if (!colLive(*this, j) || std::fabs(a) <= z) continue;
                    const int eq = colMark[j];
                    if (eq >= 0) {
                        const double v = m_pdEntryVal[eq] - sigma * a;
                        m_pdEntryVal[eq] = isSmall(v, j) ? 0.0 : v;
                    } else if (!isSmall(sigma * a, j)) {
                        const int before = m_iEntryNum;
                        addEntry(-sigma * a, q, j); // may move the entry arrays only
                        if (m_iEntryNum > before) colMark[j] = before;
                    }
                }
                for (int e = m_piRowFirst[q]; e >= 0; e = m_piRowNext[e]) colMark[m_piEntryCol[e]] = -1;
                const double br = m_pdCtrSide[2 * r + 1];
                double lhs = m_pdCtrSide[2 * q], rhs = m_pdCtrSide[2 * q + 1];
                if (hasLhs(*this, q)) {
                    lhs -= sigma * br;
                    if (std::fabs(lhs) < z) lhs = 0.0;
                }
                if (hasRhs(*this, q)) {
                    rhs -= sigma * br;
                    if (std::fabs(rhs) < z) rhs = 0.0;
                }
                if (!setMergedSides(*this, q, lhs, rhs)) return -1;
                ++reduced;
            } else {
                if (!isCtrModifyable(r) || c != cnt || (s != cnt && o != cnt) || prepLiveRowLen(q) != cnt) continue;
                double lhs = m_pdCtrSide[2 * r], rhs = m_pdCtrSide[2 * r + 1];
                const double lq = m_pdCtrSide[2 * q], rq = m_pdCtrSide[2 * q + 1];
                if (s == cnt) {
                    if (hasLhs(*this, q) && lq > lhs) lhs = lq;
                    if (hasRhs(*this, q) && rq < rhs) rhs = rq;
                } else {
                    if (hasRhs(*this, q) && -rq > lhs) lhs = -rq;
                    if (hasLhs(*this, q) && -lq < rhs) rhs = -lq;
                }
                logMerge(*this, r, q, s == cnt ? 1.0 : -1.0, lhs, rhs);
                if (!setMergedSides(*this, r, lhs, rhs)) return -1;
                prepRemoveRow(q);
                ++merged;
            }
        }
        for (int t = 0; t < touchedNum; ++t) {
            const int q = touched[t];
            common[q] = same[q] = opposite[q] = 0;
        }
    }
    return merged + reduced;
}

// ---------------------------------------------------------------------------------------
// Dominated rows
// ---------------------------------------------------------------------------------------

namespace {

// Corners of the column box at which the activity of a row is taken: column j sits at its lower
// bound in corner t when bit t of cornerBits(j) is clear, else at its upper bound. Corner 0 is
// the upper corner, corners 1 and 2 and corners 3 and 4 pairs of complementary mixed corners (the
// lower corner adds little: it is the sum of a complementary pair less the upper corner).
constexpr int kCornerNum = 5;
// Besides the corners, each row keeps its smallest and largest activity over the box. For rows A
// and B, the difference of their smallest activities is at least the value of A - B at the point
// that minimises A (B there is at least its smallest) and at most the value at the point that
// minimises B: it lies in the range of (A - B) x like a corner value does, and so does the
// difference of their largest activities.
constexpr int kRangeValueNum = 2;
constexpr int kTestValueNum = kCornerNum + kRangeValueNum;
inline unsigned int cornerBits(int j) {
    const unsigned int h = static_cast<unsigned int>(j) * 2654435761u;
    const unsigned int mixed = (h >> 13) & 1u, mixed2 = (h >> 21) & 1u;
    return 1u | (mixed << 1) | ((mixed ^ 1u) << 2) | (mixed2 << 3) | ((mixed2 ^ 1u) << 4);
}
// The rounding of a sum of N products, and of the differences of coefficients, stays below
// kRoundingFactor * N * DBL_EPSILON times the sum of the magnitudes of the products.
constexpr double kRoundingFactor = 8.0;

// The pairwise comparisons of the dominated-row search around one row i at a time. Row i's
// coefficients and marks are laid out once for all its partners q; the columns a comparison
// shares with i carry the number of the comparison, so nothing needs taking back in between.
// Rows keep their entries and columns their liveness during the search (comparisons change
// bounds and sides only), so a row's live entries are gathered once, when it is first needed.
//
// A comparison returns nothing and changes nothing when the range of (row i - row q) x over the
// column box has points on both sides of 0 beyond the tolerance, or when row q has a column
// without both bounds. Before comparing, the corner activities of the two rows settle that case
// for many pairs: two corners at which the difference lies clearly below and clearly above the
// tolerance (by more than every rounding and every dropped coefficient of at most the zero
// tolerance could account for) prove that the comparison would find the range on both sides.
// The corner data of a row are taken again when a comparison has fixed columns since they were
// taken.
//
// Work arrays (made once per search): a column mark per column (1: in row i), row i's
// coefficient per marked column (the last entry above the zero tolerance), the number of the
// comparison that last met the column in row q and the coefficient of row i minus row q there,
// the columns of row i's entries in row order whose column is marked (a column that appears
// twice in the row is listed twice, as a walk over the row meets it twice), a mark per row (set
// for a row that lost both sides); the gathered live entries of the rows (columns and values
// in row order, from a start and a length per row); per row the bound epoch of its corner data,
// its corner activities, the sums of |a| max(|l|, |u|) and of max(|l|, |u|) over its live
// entries and whether all its live columns have both bounds.
class DominatedRowSearch {
public:
    DominatedRowSearch(CLP& lp, const int* key)
        : lp_(lp), key_(key), colMark_(static_cast<size_t>(lp.m_iColNum), 0),
          pairStamp_(static_cast<size_t>(lp.m_iColNum), 0), coefI_(static_cast<size_t>(lp.m_iColNum), 0.0),
          diff_(static_cast<size_t>(lp.m_iColNum), 0.0), rowMark_(static_cast<size_t>(lp.m_iRowNum), 0),
          rowStart_(static_cast<size_t>(lp.m_iRowNum), -1), rowLen_(static_cast<size_t>(lp.m_iRowNum), 0),
          cornerEpoch_(static_cast<size_t>(lp.m_iRowNum), -1),
          corner_(static_cast<size_t>(lp.m_iRowNum) * kTestValueNum, 0.0), absSum_(static_cast<size_t>(lp.m_iRowNum), 0.0),
          boundSum_(static_cast<size_t>(lp.m_iRowNum), 0.0), bounded_(static_cast<size_t>(lp.m_iRowNum), 0) {
        // Every row is gathered at most once: the pool never outgrows the entries.
        const size_t entries = static_cast<size_t>(std::max(lp.m_iEntryNum, 0));
        poolCol_.reserve(entries);
        poolVal_.reserve(entries);
    }

    bool rowMarked(int i) const { return rowMark_[i] != 0; }
    // Compares row i with every later row that shares its shortest column and whose keys allow
    // dominance in one direction. Returns the fixed columns plus the rows that lost both sides.
    int searchRow(int i);

private:
    void gatherRow(int q);
    void takeCorners(int q);
    bool surelyRejected(int i, int q);
    void markRow(int i);
    void unmarkRow();
    int comparePair(int i, int q);

    CLP& lp_;
    const int* key_;
    std::vector<int> colMark_, pairStamp_;
    std::vector<double> coefI_, diff_;
    std::vector<int> rowCols_;
    std::vector<unsigned char> rowMark_;
    std::vector<int> rowStart_, rowLen_, poolCol_;
    std::vector<double> poolVal_;
    std::vector<int> cornerEpoch_;
    std::vector<double> corner_, absSum_, boundSum_;
    std::vector<unsigned char> bounded_;
    int pairNum_ = 0;
    int epoch_ = 0;
};

void DominatedRowSearch::gatherRow(int q) {
    if (rowStart_[q] >= 0) return;
    const double z = lp_.m_dZeroTol;
    rowStart_[q] = static_cast<int>(poolCol_.size());
    for (int e = lp_.m_piRowFirst[q]; e >= 0; e = lp_.m_piRowNext[e]) {
        const int j = lp_.m_piEntryCol[e];
        const double b = lp_.m_pdEntryVal[e];
        if (!colLive(lp_, j) || std::fabs(b) <= z) continue;
        poolCol_.push_back(j);
        poolVal_.push_back(b);
    }
    rowLen_[q] = static_cast<int>(poolCol_.size()) - rowStart_[q];
}

void DominatedRowSearch::takeCorners(int q) {
    if (cornerEpoch_[q] == epoch_) return;
    gatherRow(q);
    const CLP& lp = lp_;
    double act[kTestValueNum] = {};
    double absSum = 0.0, boundSum = 0.0;
    bool bounded = true;
    const int* col = poolCol_.data() + rowStart_[q];
    const double* val = poolVal_.data() + rowStart_[q];
    for (int k = 0; k < rowLen_[q]; ++k) {
        const int j = col[k];
        const double a = val[k];
        if (!hasLo(lp, j) || !hasUp(lp, j)) {
            bounded = false;
            break;
        }
        const double lo = lp.m_pdVarBd[2 * j], up = lp.m_pdVarBd[2 * j + 1];
        const unsigned int bits = cornerBits(j);
        const double atLo = a * lo, atUp = a * up;
        // Corner 0 always takes the upper bound, corners 2 and 4 the bounds opposite to those
        // of corners 1 and 3 (see cornerBits).
        static_assert(kCornerNum == 5, "the corners are summed one by one");
        const bool up1 = (bits & 2u) != 0, up3 = (bits & 8u) != 0;
        act[0] += atUp;
        act[1] += up1 ? atUp : atLo;
        act[2] += up1 ? atLo : atUp;
        act[3] += up3 ? atUp : atLo;
        act[4] += up3 ? atLo : atUp;
        act[kCornerNum] += a > 0 ? atLo : atUp;
        act[kCornerNum + 1] += a > 0 ? atUp : atLo;
        const double bd = std::max(std::fabs(lo), std::fabs(up));
        absSum += std::fabs(a) * bd;
        boundSum += bd;
    }
    for (int t = 0; t < kTestValueNum; ++t) corner_[static_cast<size_t>(q) * kTestValueNum + t] = act[t];
    absSum_[q] = absSum;
    boundSum_[q] = boundSum;
    bounded_[q] = bounded ? 1 : 0;
    cornerEpoch_[q] = epoch_;
}

// True when comparePair(i, q) would surely return 0 without a change; false when undecided.
// Afterwards row q is gathered and, when false, known to have both bounds on every live column.
bool DominatedRowSearch::surelyRejected(int i, int q) {
    takeCorners(q);
    if (!bounded_[q]) return true;
    takeCorners(i); // row i has both bounds on every live column (searchRow checked)
    const double z = lp_.m_dZeroTol;
    const double terms = static_cast<double>(rowLen_[i]) + rowLen_[q] + 4.0;
    const double margin = kRoundingFactor * terms * DBL_EPSILON * (absSum_[i] + absSum_[q]) + z * (boundSum_[i] + boundSum_[q]);
    if (!(margin < CLP::INF)) return false;
    const double* ci = &corner_[static_cast<size_t>(i) * kTestValueNum];
    const double* cq = &corner_[static_cast<size_t>(q) * kTestValueNum];
    bool below = false, above = false;
    for (int t = 0; t < kTestValueNum; ++t) {
        const double d = ci[t] - cq[t];
        if (d < -z - margin) below = true;
        if (d > z + margin) above = true;
    }
    return below && above;
}

void DominatedRowSearch::markRow(int i) {
    const double z = lp_.m_dZeroTol;
    for (int e = lp_.m_piRowFirst[i]; e >= 0; e = lp_.m_piRowNext[e]) {
        const int j = lp_.m_piEntryCol[e];
        const double a = lp_.m_pdEntryVal[e];
        if (!colLive(lp_, j) || std::fabs(a) <= z) continue;
        colMark_[j] = 1;
        coefI_[j] = a;
    }
    rowCols_.clear();
    for (int e = lp_.m_piRowFirst[i]; e >= 0; e = lp_.m_piRowNext[e])
        if (colMark_[lp_.m_piEntryCol[e]] != 0) rowCols_.push_back(lp_.m_piEntryCol[e]);
}

void DominatedRowSearch::unmarkRow() {
    for (const int j : rowCols_) colMark_[j] = 0;
    rowCols_.clear();
}

int DominatedRowSearch::searchRow(int i) {
    const double z = lp_.m_dZeroTol;
    int shortest = -1, live = 0;
    for (int e = lp_.m_piRowFirst[i]; e >= 0; e = lp_.m_piRowNext[e]) {
        const int j = lp_.m_piEntryCol[e];
        if (!colLive(lp_, j) || std::fabs(lp_.m_pdEntryVal[e]) <= z) continue;
        if (!hasLo(lp_, j) || !hasUp(lp_, j)) return 0;
        ++live;
        if (shortest < 0 || lp_.m_piColLen[j] < lp_.m_piColLen[shortest]) shortest = j;
    }
    if (live == 0) return 0;
    bool marked = false;
    int count = 0;
    for (int e = lp_.m_piColFirst[shortest]; e >= 0; e = lp_.m_piColNext[e]) {
        const int q = lp_.m_piEntryRow[e];
        if (q <= i || !rowLive(lp_, q) || rowMark_[q] || !hasSide(lp_, q)) continue;
        bool allLe = true, allGe = true;
        for (int t = 0; t < 4; ++t) {
            if (key_[4 * q + t] > key_[4 * i + t]) allLe = false;
            if (key_[4 * q + t] < key_[4 * i + t]) allGe = false;
        }
        if (!allLe && !allGe) continue;
        if (surelyRejected(i, q)) continue;
        if (!marked) {
            markRow(i);
            marked = true;
        }
        const int fixed = comparePair(i, q);
        count += fixed;
        if (fixed > 0) ++epoch_; // bounds moved: corner data are taken again when next needed
        if (rowMark_[q] && !hasSide(lp_, q)) ++count;
        if (rowMark_[i]) {
            count += hasSide(lp_, i) ? 0 : 1;
            break;
        }
    }
    if (marked) unmarkRow();
    return count;
}

// Compares row i (laid out by markRow) with row q (gathered, every live column with both bounds:
// see surelyRejected). Returns the number of columns fixed.
int DominatedRowSearch::comparePair(int i, int q) {
    CLP& lp = lp_;
    const double z = lp.m_dZeroTol;
    const int stamp = ++pairNum_;
    const int* qCol = poolCol_.data() + rowStart_[q];
    const double* qVal = poolVal_.data() + rowStart_[q];
    const int qLen = rowLen_[q];
    // Coefficient of D = row i - row q at a column of row i.
    auto dCoef = [&](int j) { return pairStamp_[j] == stamp ? diff_[j] : coefI_[j]; };

    // Range of D x over the column box.
    double dMin = 0.0, dMax = 0.0;
    bool anyDiff = false;
    auto accumulate = [&](double d, int j) {
        if (std::fabs(d) <= z) return;
        anyDiff = true;
        const double lo = lp.m_pdVarBd[2 * j], up = lp.m_pdVarBd[2 * j + 1];
        dMin += d > 0 ? d * lo : d * up;
        dMax += d > 0 ? d * up : d * lo;
    };
    bool mixed = false;
    for (int k = 0; k < qLen && !mixed; ++k) {
        const int j = qCol[k];
        const double b = qVal[k];
        if (colMark_[j] != 0 && pairStamp_[j] != stamp) {
            // First entry of a shared column: its difference is added below.
            diff_[j] = coefI_[j] - b;
            pairStamp_[j] = stamp;
            continue;
        }
        accumulate(-b, j);
        mixed = dMin < -z && dMax > z;
    }
    for (size_t k = 0; k < rowCols_.size() && !mixed; ++k) {
        const int j = rowCols_[k];
        accumulate(dCoef(j), j);
        mixed = dMin < -z && dMax > z;
    }
    if (mixed) return 0;
    // Fixings below follow from the two rows; dropping or merging sides changes the rows.
    const bool modifiable = lp.isCtrModifyable(i) && lp.isCtrModifyable(q);

    if (!anyDiff) {
        // Equal rows: i takes the tighter sides, q goes.
        if (!modifiable) return 0;
        double lhs = lp.m_pdCtrSide[2 * i], rhs = lp.m_pdCtrSide[2 * i + 1];
        if (hasRhs(lp, q) && rhs - lp.m_pdCtrSide[2 * q + 1] > z) rhs = lp.m_pdCtrSide[2 * q + 1];
        if (hasLhs(lp, q) && lp.m_pdCtrSide[2 * q] - lhs > z) lhs = lp.m_pdCtrSide[2 * q];
        logMerge(lp, i, q, 1.0, lhs, rhs);
        if (!setMergedSides(lp, i, lhs, rhs)) return 0; // contradictory: left to the solver
        lp.setCtrBounds(q, -CLP::INF, CLP::INF);
        rowMark_[q] = 1;
        return 0;
    }

    // Orientation: A x >= B x + dMin with dMin >= -z, D = A - B = sign (row i - row q).
    int A = i, B = q;
    double sign = 1.0;
    if (dMax <= z) {
        std::swap(A, B);
        sign = -1.0;
        const double t = dMin;
        dMin = -dMax;
        dMax = -t;
    }
    int fixed = 0;
    // Every column of D at the bound that minimises (toMax false) or maximises its term.
    auto fixAll = [&](bool toMax) {
        auto fixOne = [&](int j, double d) {
            d *= sign;
            if (std::fabs(d) < kDominanceFixCoefMin || (lp.m_puVarType[j] & CLP::VAR_FIXED)) return;
            const bool atUp = (d > 0) == toMax;
            if (atUp) lp.setVarLoBound(j, lp.m_pdVarBd[2 * j + 1]);
            else lp.setVarUpBound(j, lp.m_pdVarBd[2 * j]);
            ++fixed;
        };
        for (int k = 0; k < qLen; ++k)
            if (colMark_[qCol[k]] == 0) fixOne(qCol[k], -qVal[k]);
        for (const int j : rowCols_) {
            const double d = dCoef(j);
            if (std::fabs(d) > z) fixOne(j, d);
        }
    };
    const double lhsA = lp.m_pdCtrSide[2 * A], rhsA = lp.m_pdCtrSide[2 * A + 1];
    const double lhsB = lp.m_pdCtrSide[2 * B], rhsB = lp.m_pdCtrSide[2 * B + 1];
    if (hasRhs(lp, A) && hasLhs(lp, B) && (rhsA - lhsB) - dMin < z) fixAll(false);
    if (modifiable && hasRhs(lp, A) && hasRhs(lp, B) && rhsA - rhsB < z) {
        lp.setRHS(B, CLP::INF);
        if (!hasSide(lp, B)) rowMark_[B] = 1;
    }
    if (hasLhs(lp, A) && hasRhs(lp, B) && dMax - (lhsA - rhsB) < z) fixAll(true);
    if (modifiable && hasLhs(lp, A) && hasLhs(lp, B) && lhsA - lhsB < z) {
        lp.setLHS(A, -CLP::INF);
        if (!hasSide(lp, A)) rowMark_[A] = 1;
    }
    return fixed;
}

} // namespace

// Work arrays: four keys per row in the ints [0, 4m) of m_pdAuxRowBuf; the rest belongs to
// DominatedRowSearch.
int CLP::processDominatedRows(long long timeLimit) {
    const double z = m_dZeroTol;
    const int m = m_iRowNum;
    if (m < 2) return 0;
    int* key = zorva::WorkView(m_pdAuxRowBuf, m_iAuxRowBufLen).ints();
    // The test point factors depend on j mod 16 only: they are taken once, each exactly as the
    // sum below would form it.
    double factor[kKeyPhaseNum][4];
    for (int p = 0; p < kKeyPhaseNum; ++p) {
        const double w = p / 100.0;
        for (int t = 0; t < 4; ++t) factor[p][t] = kKeyScale[t] * w + kKeyShift[t];
    }
    for (int i = 0; i < m; ++i) {
        double act[4] = {0.0, 0.0, 0.0, 0.0};
        const bool live = rowLive(*this, i);
        if (live) {
            for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
                const int j = m_piEntryCol[e];
                const double a = m_pdEntryVal[e];
                if (!colLive(*this, j) || std::fabs(a) <= z) continue;
                const double l = hasLo(*this, j) ? m_pdVarBd[2 * j] : 0.0;
                const double d = hasUp(*this, j) ? m_pdVarBd[2 * j + 1] - l : kKeyRangeMissingUp;
                const double* f = factor[j % kKeyPhaseNum];
                for (int t = 0; t < 4; ++t) act[t] += a * (l + f[t] * d);
            }
        }
        for (int t = 0; t < 4; ++t) key[4 * i + t] = live ? activityKey(act[t]) : 0;
    }
    DominatedRowSearch search(*this, key);
    long long stop = MISC::getTimeInMlSec() + timeLimit;
    if (m_lDeadline != NO_DEADLINE) stop = std::min(stop, m_lDeadline);
    int count = 0;
    for (int i = 0; i < m; ++i) {
        if (MISC::getTimeInMlSec() >= stop) break;
        if (rowLive(*this, i) && !search.rowMarked(i) && hasSide(*this, i)) count += search.searchRow(i);
    }
    return count;
}

// ---------------------------------------------------------------------------------------
// Parallel columns
// ---------------------------------------------------------------------------------------

// Work arrays: per row the finite parts of the smallest and largest activity in the doubles
// [0, m0) and [m0, 2 m0) of m_pdAuxRowBuf (m0 = rows at the start; rows added here have none)
// and their infinity flags in m_piAuxBuf[n..n+m0); column hashes as 64-bit ints in
// m_pdAuxBuf[0..n), then the grouped columns in m_piAuxBuf[0..n); the reference column's
// coefficients by row in m_pdAuxBuf[n..n+m) (left 0). addRow may move all three arrays: the
// pointers are taken again after it.
int CLP::processParallelColumns() {
    const double z = m_dZeroTol, delta = m_dVarTol;
    const int m0 = m_iRowNum, n = m_iColNum;
    if (n < 2) return 0;
    constexpr int kMinInfFlag = 1, kMaxInfFlag = 2;

    // 1. Column hashes.
    long long* hash = zorva::WorkView(m_pdAuxBuf, m_iAuxBufLen).as<long long>();
    int* list = m_piAuxBuf;
    int cnt = 0;
    for (int j = 0; j < n; ++j) {
        if (!colLive(*this, j)) continue;
        std::uint64_t h = 0;
        int len = 0;
        for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e]) {
            const int i = m_piEntryRow[e];
            const double a = m_pdEntryVal[e];
            if (!rowLive(*this, i) || std::fabs(a) <= z) continue;
            h ^= MISC::hashEntry(static_cast<unsigned int>(i), a);
            ++len;
        }
        if (len == 0) continue;
        hash[j] = static_cast<long long>(h);
        list[cnt++] = j;
    }
    SORT::incSortLong(cnt, list, hash);

    // 2. Groups of neighbours with equal hash, integrality, length and bounds; the list keeps
    //    only columns of groups of two or more, each group opened by ~first.
    //    The length of a group's first column is counted once, when first needed (lenJ < 0
    //    before).
    auto sameKind = [&](int j, int& lenJ, int k) {
        if (hash[j] != hash[k] || ((m_puVarType[j] ^ m_puVarType[k]) & VAR_INTEGER) != 0) return false;
        if (lenJ < 0) lenJ = prepLiveColLen(j);
        return lenJ == prepLiveColLen(k) && std::fabs(m_pdVarBd[2 * j] - m_pdVarBd[2 * k]) < z &&
               std::fabs(m_pdVarBd[2 * j + 1] - m_pdVarBd[2 * k + 1]) < z;
    };
    int out = 0;
    for (int t = 0; t < cnt;) {
        int u = t + 1;
        const int first = list[t];
        int firstLen = -1;
        while (u < cnt && sameKind(first, firstLen, list[u])) ++u;
        if (u - t >= 2) {
            list[out++] = ~first;
            for (int v = t + 1; v < u; ++v) list[out++] = list[v];
        }
        t = u;
    }
    if (out == 0) return 0;

    // Row activities, taken before any pair is reduced (the hashing and grouping change nothing).
    for (int i = 0; i < m0; ++i) {
        double minAct = 0.0, maxAct = 0.0;
        int minInf = 0, maxInf = 0;
        if (rowLive(*this, i)) prepRowActivity(i, minAct, maxAct, minInf, maxInf);
        m_pdAuxRowBuf[i] = minAct;
        m_pdAuxRowBuf[m0 + i] = maxAct;
        m_piAuxBuf[n + i] = (minInf > 0 ? kMinInfFlag : 0) | (maxInf > 0 ? kMaxInfFlag : 0);
    }
    for (int i = 0; i < m0; ++i) m_pdAuxBuf[n + i] = 0.0;

    // 3. Pairs: the current reference against each further member of its group.
    int handled = 0;
    int ref = -1;
    for (int t = 0; t < out; ++t) {
        const int v = m_piAuxBuf[t];
        if (v < 0) {
            ref = ~v;
            continue;
        }
        const int r = ref, c = v;
        ref = c; // unless a reduction below keeps r
        if (!colLive(*this, r) || !isVarDeletable(r) || !isVarDeletable(c)) continue;
        // Bounds may have changed since the groups were formed: both must still agree.
        if (std::fabs(m_pdVarBd[2 * r] - m_pdVarBd[2 * c]) >= z ||
            std::fabs(m_pdVarBd[2 * r + 1] - m_pdVarBd[2 * c + 1]) >= z ||
            ((m_puVarType[r] ^ m_puVarType[c]) & (VAR_HAS_LB | VAR_HAS_UB)) != 0)
            continue;
        const bool hl = hasLo(*this, r), hu = hasUp(*this, r);
        const bool integer = isInt(*this, r);
        const double lo = m_pdVarBd[2 * r], up = m_pdVarBd[2 * r + 1];

        // a. r's coefficients by row, and the rooms of the pair's sum (how far it may rise above
        //    2 lo, or fall below 2 up) over the rows whose activity is finite.
        double* rowCoef = m_pdAuxBuf + n;
        int rLen = 0;
        double room = INF, roomDown = INF;
        const int* infFlag = m_piAuxBuf + n;
        auto quotient = [&](double num, double den) {
            double qv = std::max(num / den, 0.0);
            if (integer) qv = std::floor(qv + delta * kRoomSlackFrac);
            return qv;
        };
        for (int e = m_piColFirst[r]; e >= 0; e = m_piColNext[e]) {
            const int i = m_piEntryRow[e];
            const double a = m_pdEntryVal[e];
            if (!rowLive(*this, i) || std::fabs(a) <= z) continue;
            rowCoef[i] = a;
            ++rLen;
            if (i >= m0 || !hl || !hu) continue;
            const double minAct = m_pdAuxRowBuf[i], maxAct = m_pdAuxRowBuf[m0 + i];
            const bool minFin = !(infFlag[i] & kMinInfFlag), maxFin = !(infFlag[i] & kMaxInfFlag);
            if (a > 0) {
                if (hasRhs(*this, i) && minFin) room = std::min(room, quotient(m_pdCtrSide[2 * i + 1] - minAct, a));
                if (hasLhs(*this, i) && maxFin) roomDown = std::min(roomDown, quotient(maxAct - m_pdCtrSide[2 * i], a));
            } else {
                if (hasLhs(*this, i) && maxFin) room = std::min(room, quotient(maxAct - m_pdCtrSide[2 * i], -a));
                if (hasRhs(*this, i) && minFin) roomDown = std::min(roomDown, quotient(m_pdCtrSide[2 * i + 1] - minAct, -a));
            }
        }
        // b. c must have exactly r's coefficients in r's rows.
        bool match = true;
        int cLen = 0;
        for (int e = m_piColFirst[c]; e >= 0 && match; e = m_piColNext[e]) {
            const int i = m_piEntryRow[e];
            const double b = m_pdEntryVal[e];
            if (!rowLive(*this, i) || std::fabs(b) <= z) continue;
            ++cLen;
            if (rowCoef[i] == 0.0 || std::fabs(rowCoef[i] - b) >= z) match = false;
        }
        // Satisfiability of every row of the pair with one column of the pair at up (used below).
        bool oneAtUpOk = true;
        for (int e = m_piColFirst[r]; e >= 0; e = m_piColNext[e]) {
            const int i = m_piEntryRow[e];
            const double a = m_pdEntryVal[e];
            if (!rowLive(*this, i) || std::fabs(a) <= z) continue;
            rowCoef[i] = 0.0;
            if (!match || !oneAtUpOk) continue;
            if (a > 0 && hasLhs(*this, i)) {
                oneAtUpOk = i < m0 && !(infFlag[i] & kMinInfFlag) && m_pdCtrSide[2 * i] - z <= a * up + m_pdAuxRowBuf[i];
            } else if (a < 0 && hasRhs(*this, i)) {
                oneAtUpOk = i < m0 && !(infFlag[i] & kMaxInfFlag) && a * up + m_pdAuxRowBuf[m0 + i] <= m_pdCtrSide[2 * i + 1] + z;
            }
        }
        if (!match || cLen != rLen) continue;

        // c. The reductions by cost.
        const double costR = m_pdCost[r], costC = m_pdCost[c];
        auto fixAt = [&](int j, double val) { setVarBounds(j, val, val); };
        bool done = true;
        if (hl && hu) {
            const double range = up - lo + delta * kRoomSlackFrac;
            if (room < range) {
                if (costR > costC + z) {
                    fixAt(c, lo);
                    setVarUpBound(r, lo + room);
                    ref = r;
                } else {
                    fixAt(r, lo);
                    setVarUpBound(c, lo + room);
                }
            } else if (roomDown < range) {
                if (costR < costC + z) {
                    fixAt(c, up);
                    setVarLoBound(r, up - roomDown);
                    ref = r;
                } else {
                    fixAt(r, up);
                    setVarLoBound(c, up - roomDown);
                }
            } else {
                const int cand = costR < costC + z ? r : c;
                const int pref = cand == r ? c : r;
                if (std::fabs(lo) < z && m_pdCost[pref] < z && oneAtUpOk) setVarUpBound(cand, lo);
                if (!(m_puVarType[cand] & VAR_FIXED)) {
                    double val[2] = {1.0, -1.0};
                    int col[2] = {cand, pref};
                    const int row = addRow(m_iRowNum, 0, -INF, 0.0, 2, val, col, true);
                    // The work arrays may have moved; the new row has no activity and no coefficient.
                    m_pdAuxBuf[n + row] = 0.0;
                }
                ref = cand;
            }
        } else if (hl) {
            if (lo > -z) {
                if (costR > costC + z) {
                    fixAt(c, lo);
                    ref = r;
                } else {
                    fixAt(r, lo);
                }
            } else {
                done = false;
            }
        } else if (hu && up < z) {
            if (costR < costC + z) {
                fixAt(c, up);
                ref = r;
            } else {
                fixAt(r, up);
            }
        } else {
            done = false;
        }
        if (done) ++handled;
    }
    return handled;
}
