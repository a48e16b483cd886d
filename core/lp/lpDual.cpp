// The dual simplex method of CLP: pricing of the basic lines, the pivot row, the two-pass ratio
// test over the tight lines with long steps over boxed columns and its pivot check, dual
// steepest-edge weights kept in a reference framework, cost shifting for dual infeasibilities
// and cost perturbation against degeneracy.
// The helpers shared with the primal method (refactorisation, pivot row, entering direction)
// live here too.
//
// Work arrays: m_pdUd holds the pivot row (tight positions 0..n-1; within a simplex run the
// positions where it may be non-zero are recorded, so the next row clears only those), m_pdUb
// the entering direction (value positions 0..m+e-1), m_pdAuxBuf the weight update vector (value positions;
// the rows off their sides are completed only where the entering direction is non-zero, the only
// places the weight update reads), m_pdPivVal the value change of a long step, m_piAuxBuf the candidate list of the ratio test (at most n ints; after a pivot is found, the
// held columns that its long step moves to their other bounds, ended by -1), m_pdAuxRowBuf the
// pivot-row multipliers by row index (m doubles). Nothing is left cleared. The row-wise products
// walk the packed row copy (lpRowCopy.cpp) made once per run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "lp.h"
#include "lu.h"
#include "misc.h"
#include "stallGuard.h"
#include "workViews.h"

namespace {

// A rejected pivot row entry of at least this magnitude makes a careful ratio test without any
// pivot an error rather than a proof of infeasibility.
const double REJECTED_PIVOT_LIMIT = 1e-4;
// Smallest steepest-edge weight kept after an update.
const double WEIGHT_FLOOR = 1e-6;
// Start of every "largest score" search.
const double NO_SCORE = -1e20;
// Bound of the ratio tests before any candidate is seen.
const double NO_RATIO = 1e20;
// Score factor of violated equations in the row pricing.
const double EQUATION_SCORE_FACTOR = 10.0;
// The dual method lowers the objective (internal maximisation sense) towards the optimum.
const double OBJECTIVE_FALLS = -1.0;
// Interval (iterations) and least relative progress of the stall test that switches to
// steepest edge.
const int STALL_INTERVAL = 5000;
const double STALL_PROGRESS = 0.01;
// Relative size of the cost perturbation at the start of a run from a crash basis: large enough
// that the ratio test tells perturbed ties apart beyond its tolerances (1e-7 .. 1e-6), small enough
// that the primal clean-up after the costs are restored stays short.
const double START_PERTURBATION = 1e-5;
// Largest factor by which the start perturbation widens when many columns share one cost (see
// DUAL_perturbAtStart): at most 1e-3 of a cost, which still leaves the clean-up short.
const double MAX_TIE_WIDENING = 100.0;
// Cost perturbations allowed in one call (counts 0 to 7).
const int MAX_COST_PERTURBATION = 7;
const char NO_PIVOT_TEXT[] = "CLP::dualRatioTest: no pivot detected";
// Refactorisations per call that confirm an optimum found with updated factors.
const int MAX_CONFIRMATIONS = 5;
// Restarts from the empty partition after a failed factorisation, per call.
const int MAX_BASIS_RECOVERIES = 3;
// Every this-many failed weight checks ask for fresh weights.
const int WEIGHT_RESET_PERIOD = 10;
// An entry reached along a linked column list costs about this many times one of packed arrays.
const long long LINKED_LIST_COST = 2;
// An entry of the packed row copy walked for a held part of a pivot row costs about this many
// times one of a packed column.
const long long ROW_COPY_COST = 2;
// Marks read at once by the sweep over the marks (the bytes of one 64-bit word).
const int MARK_WORD = 8;
// A row-wise pivot row listing at least one held position in this many reads its sorted list
// off the marks in one sweep; a shorter one is sorted. A sort costs about log2(count) steps per
// listed position, the sweep one step per eight held positions plus one per listed position.
const long long MARK_SWEEP_SHARE = 64;
// Entries of the packed row copy between the one whose column state is requested ahead and the
// one being processed: about the number of loads that the memory system keeps in flight.
constexpr int STATE_PREFETCH_DISTANCE = 16;
// The pivot row is cleared position by position while its record lists at most one position in
// this many; beyond that one sweep over the array is cheaper.
const long long DIRTY_LIST_SHARE = 8;
// A group of breakpoints is passed only while the leaving line keeps at least this share of its
// violation.
const double LONG_STEP_MARGIN = 1e-6;
// Lines of the long steps that the ratio test selects and sorts first (RatioQueue): enough for
// the long steps of almost every ratio test, few enough to sort once selected.
constexpr int RATIO_BATCH = 32;
// Lines of the long steps from which the first RATIO_BATCH are found by the buffered pass rather
// than by std::nth_element (see RatioQueue): the pass costs one comparison per line plus about
// RATIO_BATCH^2 log(lines / RATIO_BATCH) / 2 moves into its buffer, the partition about three
// comparisons per line, many of them mispredicted.
constexpr int RATIO_SCAN_MIN = 32 * RATIO_BATCH;
// Stand-in bounds: a column with one finite bound whose dual points towards the absent one is
// held this far (internal units) from its finite bound while the dual method runs; when the end
// still holds one there, the distance grows by the factor up to the limit before the stand-ins
// are given up.
const double FAKE_BOUND_START = 1e5;
const double FAKE_BOUND_GROWTH = 100.0;
const double FAKE_BOUND_LIMIT = 1e9;

// A number in [0, 1) that depends only on the index i (a multiplicative hash), for perturbations
// that are the same in every run and need no shared generator.
inline double hashShare(int i) {
    uint32_t h = static_cast<uint32_t>(i) * 2654435761u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    return static_cast<double>(h & 0xffffffu) / 16777216.0;
}

// Position of a ratio-test candidate, coded as its position or ~position for a line at its lower
// side.
inline int codePosition(int code) { return code < 0 ? ~code : code; }

// Oriented rate u (> 0: the dual moves towards zero as the step grows) and dual d (>= 0) of a
// ratio-test candidate.
inline void candidateRate(const CLP& lp, int code, double sideSign, double& u, double& d) {
    const bool atLower = code < 0;
    const int p = codePosition(code);
    u = lp.m_pdUd[p] * sideSign;
    d = lp.m_pdDual[p];
    if (atLower) {
        u = -u;
        d = -d;
    }
    if (d < 0.0) d = 0.0;
}

// Distance between the bounds of the held column at tight position p when it may be moved from
// one to the other (both finite), else 0.
inline double boxedRange(const CLP& lp, int p) {
    if (p < lp.m_iBasisSize) return 0.0;
    const int j = lp.m_piBasicCol[p];
    const unsigned int type = lp.m_puVarType[j];
    if (!(type & CLP::VAR_HAS_LB) || !(type & CLP::VAR_HAS_UB)) return 0.0;
    const double range = lp.m_pdVarBd[2 * j + 1] - lp.m_pdVarBd[2 * j];
    return range > 0.0 ? range : 0.0;
}

inline double candidateRatio(const CLP& lp, int code, double sideSign) {
    double u, d;
    candidateRate(lp, code, sideSign, u, d);
    return d / u;
}

// The lines that the long steps of the ratio test have not looked at yet, keys[0..size()-1], taken
// out smallest ratio first, ties going to the lower position. The long steps take only a few of
// the many lines (a handful per ratio test on average), so the lines are not ordered as a whole:
// a selection finds the RATIO_BATCH smallest, and only those are sorted. On a long list the
// selection is one pass that keeps the smallest in a sorted buffer (a line that is not below the
// largest kept costs one comparison, which holds for almost every line of such a list) and a
// second pass that moves exactly those behind the rest; a shorter list, where the buffer would
// take in a large share of the lines, is partitioned by std::nth_element. A ratio test that uses
// those up passes lines by the hundred, and the rest are then put into a heap, which takes out any
// number of them at a logarithmic cost each. The order is the same either way: before() is a
// strict total order (no two lines share a position).
class RatioQueue {
public:
    RatioQueue(CLP::RatioKey* keys, int num) : keys_(keys), num_(num) {}

    int size() const { return num_; }

    // The smallest ratio left; the queue must not be empty.
    double minRatio() {
        refill();
        return keys_[heap_ ? 0 : num_ - 1].ratio;
    }

    // Takes out the smallest line, which moves to keys[size()] (after the call); returns its code.
    int pop() {
        refill();
        if (heap_) std::pop_heap(keys_, keys_ + num_, after);
        else --selLeft_;
        --num_;
        return keys_[num_].code;
    }

private:
    static bool before(const CLP::RatioKey& a, const CLP::RatioKey& b) {
        return a.ratio < b.ratio || (a.ratio == b.ratio && codePosition(a.code) < codePosition(b.code));
    }
    static bool after(const CLP::RatioKey& a, const CLP::RatioKey& b) { return before(b, a); }

    // Makes sure a line is ready to be taken: the first time the RATIO_BATCH smallest of the
    // lines, selected to the end of the keys and ordered there with the smallest last (so that
    // taking one only shortens the queue); once those are used up, the heap of the rest.
    void refill() {
        if (heap_ || selLeft_ > 0) return;
        if (selected_) {
            std::make_heap(keys_, keys_ + num_, after);
            heap_ = true;
            return;
        }
        selected_ = true;
        int from = 0;
        if (num_ > RATIO_BATCH) {
            from = num_ - RATIO_BATCH;
            if (num_ >= RATIO_SCAN_MIN) selectSmallest();
            else std::nth_element(keys_, keys_ + from, keys_ + num_, after);
        }
        std::sort(keys_ + from, keys_ + num_, after);
        selLeft_ = num_ - from;
    }

    // Moves the RATIO_BATCH smallest lines to the last RATIO_BATCH places of the keys, in no
    // particular order (num_ > RATIO_BATCH).
    void selectSmallest() {
        CLP::RatioKey best[RATIO_BATCH];
        int kept = 0;
        for (int i = 0; i < num_; ++i) {
            const CLP::RatioKey& key = keys_[i];
            if (kept == RATIO_BATCH && !before(key, best[RATIO_BATCH - 1])) continue;
            int at = kept < RATIO_BATCH ? kept++ : RATIO_BATCH - 1;
            for (; at > 0 && before(key, best[at - 1]); --at) best[at] = best[at - 1];
            best[at] = key;
        }
        // Exactly the lines up to the largest kept one, which are the kept ones, go to the end.
        const CLP::RatioKey last = best[RATIO_BATCH - 1];
        int tail = num_;
        for (int i = 0; i < tail;) {
            if (before(last, keys_[i])) {
                ++i;
            } else {
                --tail;
                std::swap(keys_[i], keys_[tail]);
            }
        }
    }

    CLP::RatioKey* keys_;
    int num_;
    int selLeft_ = 0;       // keys[num_-selLeft_..num_-1]: the selected lines not yet taken
    bool selected_ = false; // the selection has been made
    bool heap_ = false;
};

// A group of breakpoints of the ratio test: its best pivot (position and ratio), its size, and
// whether all its lines are boxed held columns, with the violation that moving them removes.
struct BreakGroup {
    int best = -1;
    double bestRatio = 0.0;
    int size = 0;
    bool passable = true;
    double passCost = 0.0;
};

// The lines c = from..to-1 whose ratio lies below limit form the group; line(c, code, ratio)
// gives the code and ratio of each. The best pivot has the magnitude nearest to a power of two
// around one, ties going to the lower position. The rate of a line is computed only when it
// belongs to the group.
template <class Line>
void evaluateGroup(const CLP& lp, int from, int to, double sideSign, double limit, BreakGroup& g, Line&& line) {
    g = BreakGroup();
    const double invN = 1.0 / static_cast<double>(lp.m_iColNum);
    double bestScore = NO_RATIO;
    for (int c = from; c < to; ++c) {
        int code;
        double ratio;
        line(c, code, ratio);
        if (ratio >= limit) continue;
        double u, d;
        candidateRate(lp, code, sideSign, u, d);
        ++g.size;
        const int p = codePosition(code);
        if (g.passable) {
            const double range = boxedRange(lp, p);
            if (range > 0.0) g.passCost += u * range;
            else g.passable = false;
        }
        const double score = std::fabs(MISC::binaryExponent(u) - 1.0) + p * invN;
        if (score < bestScore) {
            bestScore = score;
            g.best = p;
            g.bestRatio = ratio;
        }
    }
}

// The right-hand side of the value change of a long step: the held columns that the ratio test
// passed (m_piAuxBuf up to -1), each scaled by its step to the other bound, by basis row
// position for the tight rows and by value position for the rows off their sides, in
// m_pdPivVal (free between two basis changes). Nothing else changes: the columns stay where
// they are until applyLongStep moves them. Returns false when the list is empty.
bool prepareLongStep(CLP& lp) {
    const int* list = lp.m_piAuxBuf;
    if (list[0] < 0) return false;
    const int me = lp.m_iRowNum + lp.m_iExtraRowNum;
    double* dx = lp.m_pdPivVal;
    std::memset(dx, 0, sizeof(double) * static_cast<size_t>(me));
    const bool packed = lp.columnsPacked();
    for (int c = 0; list[c] >= 0; ++c) {
        const int j = lp.m_piBasicCol[list[c]];
        const double from = lp.getHeldBound(j);
        const double to = lp.m_piColState[j] < 1 ? lp.m_pdVarBd[2 * j + 1] : lp.m_pdVarBd[2 * j];
        const double step = to - from;
        // (the sums skip steps this small as well, so the values stay those of the sums)
        if (std::fabs(step) <= lp.m_dZeroTol) continue;
        // A tight row's right-hand side loses the column's share; a row off its sides gains it.
        lp.forColumnEntries(j, packed, [&](int t) {
            const int s = lp.m_piRowState[lp.m_piEntryRow[t]];
            const double a = lp.m_pdEntryVal[t] * step;
            if (s >= CLP::SHIFT) dx[s - CLP::SHIFT] += a;
            else dx[CLP::tightPosOf(s)] -= a;
        });
    }
    return true;
}

// Whether the column-wise walk for the partition changes v[0..k-1] would read more than bound
// entries (each reached along a list costing LINKED_LIST_COST unless the columns are packed): the
// entries of the columns whose change is above the zero tolerance. The count stops as soon as it
// exceeds the bound, since the answer is then known.
bool columnWorkExceeds(const CLP& lp, const double* v, long long bound) {
    if (bound < 0) return true;
    // With a positive entry cost c, c * work > bound holds exactly when work > bound / c (integer
    // division), so the loop compares entry counts alone.
    const long long limit = bound / (lp.columnsPacked() ? 1 : LINKED_LIST_COST);
    const int k = lp.m_iBasisSize;
    const double zeroTol = lp.m_dZeroTol;
    const int* colLen = lp.m_piColLen;
    const int* basicCol = lp.m_piBasicCol;
    long long work = 0;
    for (int p = 0; p < k && work <= limit; ++p)
        if (std::fabs(v[p]) > zeroTol) work += colLen[basicCol[p]];
    return work > limit;
}

// Adds to sum the entries of row i in the partition columns times their changes v[p] (partition
// position p < k), those above the zero tolerance only, walking the row over the packed row copy.
inline double addPartitionRowEffect(const CLP& lp, const CLP::RowCopy& rc, int i, const double* v, double sum) {
    const int k = lp.m_iBasisSize;
    const double zeroTol = lp.m_dZeroTol;
    const int* rcCol = rc.col.get();
    const double* rcVal = rc.val.get();
    for (int f = rc.start[i], end = rc.start[i + 1]; f < end; ++f) {
        const int p = lp.getColumnPosition(rcCol[f]);
        if (p < k && std::fabs(v[p]) > zeroTol) sum += rcVal[f] * v[p];
    }
    return sum;
}

// Adds to the rows off their sides (value positions k..m+e-1 of dx) the effect of the changes of the
// partition columns in dx[0..k-1]. Along the columns of the changes above the zero tolerance, or
// along those rows over the packed row copy when that walks fewer entries (the choice of
// solveDirection): when nearly every row is tight, a long step's change reaches most partition
// columns but only a few rows off their sides.
void extendOffSideRows(CLP& lp, double* dx) {
    const int k = lp.m_iBasisSize, me = lp.m_iRowNum + lp.m_iExtraRowNum;
    if (me <= k) return;
    const long long R = static_cast<long long>(lp.m_iEntryNum) - lp.m_iBasicRowEntryNum;
    if (!columnWorkExceeds(lp, dx, R)) {
        lp.extendPrimeSolution(dx, -1, -1);
        return;
    }
    const CLP::RowCopy& rc = lp.rowCopy();
    for (int q = k; q < me; ++q) dx[q] = addPartitionRowEffect(lp, rc, lp.m_piBasicRow[q], dx, dx[q]);
}

// Moves the held columns that the ratio test passed (m_piAuxBuf up to -1) to their other bounds,
// updates the values by the effect of those moves and, from the violation that the leaving line
// keeps, sets the primal step and the objective change of the pivot at tight position enter.
// The values change by the solve of one right-hand side, the sum of the moved columns scaled by
// their bound steps (prepareLongStep; solved already along with the entering direction),
// whose rows off their sides follow from the partition columns it touches: the work grows with
// the moved columns and the solve, not with the number of rows. The change lies in m_pdPivVal.
void applyLongStep(CLP& lp, int leave, bool side, int enter) {
    const int* list = lp.m_piAuxBuf;
    if (list[0] < 0) return;
    const int k = lp.m_iBasisSize, me = lp.m_iRowNum + lp.m_iExtraRowNum;
    double* dx = lp.m_pdPivVal;
    for (int c = 0; list[c] >= 0; ++c) {
        const int p = list[c];
        const int j = lp.m_piBasicCol[p];
        const double from = lp.getHeldBound(j);
        lp.m_piColState[j] = lp.m_piColState[j] < 1 ? p + 1 : ~p;
        const double step = lp.getHeldBound(j) - from;
        if (std::fabs(step) <= lp.m_dZeroTol) continue;
        lp.incColumnSum(j, step);
    }
    extendOffSideRows(lp, dx);
    double* x = lp.m_pdBasicVal;
    for (int p = 0; p < me; ++p) x[p] += dx[p];
    lp.m_dObjVal = lp.computeObjValue(false);
    const double xl = x[lp.valuePosOfLine(leave)];
    double viol;
    if (leave > 0) {
        const int i = leave - 1;
        viol = side ? xl - lp.m_pdCtrSide[2 * i + 1] : lp.m_pdCtrSide[2 * i] - xl;
    } else {
        const int j = ~leave;
        viol = side ? xl - lp.m_pdVarBd[2 * j + 1] : lp.m_pdVarBd[2 * j] - xl;
    }
    lp.m_dPrimeStep = viol / lp.m_dPivot;
    if ((side && enter >= k) || (!side && enter < k)) lp.m_dPrimeStep = -lp.m_dPrimeStep;
    lp.m_dPivLineVal = -std::fabs(lp.m_dDualStep) * viol;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Helpers shared by both methods
// ---------------------------------------------------------------------------------------

// Refactorises the partition and recomputes duals, values and the objective from scratch.
void CLP::refactorBasis(bool careful) {
    updatePartition(careful);
    computeY(nullptr, false);
    computeX(nullptr, -1);
    m_dObjVal = computeObjValue(false);
}

bool CLP::deadlinePassed() const {
    return m_lDeadline != NO_DEADLINE && MISC::getTimeInMlSec() > m_lDeadline;
}

bool CLP::pivotSearchMustEnd(int& refactors) {
    ++m_iSeekRefactorNum;
    if (++refactors > MAX_SEEK_REFACTORS) m_iSeekStop = STATUS_ITERATION_LIMIT;
    else if (deadlinePassed()) m_iSeekStop = STATUS_TIME_LIMIT;
    return m_iSeekStop != 0;
}

// Value position of a basic line given by its code (row i+1, column ~j).
int CLP::valuePosOfLine(int code) const {
    return code > 0 ? m_piRowState[code - 1] - SHIFT : m_piColState[~code] - SHIFT;
}

// Whether the tight line at position p belongs to the reference framework.
bool CLP::isTightLineInFrame(int p) const {
    if (p < m_iBasisSize) {
        const int L = m_piBasicRow[p];
        return L >= 0 ? (m_puCtrType[L] & CTR_IN_REF_FRAME) != 0 : (m_puVarType[~L] & VAR_IN_REF_FRAME) != 0;
    }
    return (m_puVarType[m_piBasicCol[p]] & VAR_IN_REF_FRAME) != 0;
}

namespace {

// Raises maxAbs to the magnitude of the pivot row entry v of the held column j unless the
// column is fixed (it never enters). A zero entry never raises it, so that walking every held
// position gives what walking the listed ones gives.
inline void noteHeldMagnitude(const unsigned int* varType, double v, int j, double& maxAbs) {
    const double a = std::fabs(v);
    if (a > maxAbs && !(varType[j] & CLP::VAR_FIXED)) maxAbs = a;
}

// Lists the marked positions of mark[from..to-1] into list in increasing order, clears their
// marks and calls visit(p) for each; returns their number. The marks are read a 64-bit word at
// a time: a clear word is passed at once, and in a word that holds marks (bytes 0 or 1) each
// set byte is found from the lowest set bit, which on a little-endian machine belongs to the
// byte at the lowest address.
template <class F> int sweepMarks(unsigned char* mark, int from, int to, int* list, F&& visit) {
    int cnt = 0;
    int p = from;
    for (; p + MARK_WORD <= to; p += MARK_WORD) {
        std::uint64_t word;
        std::memcpy(&word, mark + p, MARK_WORD);
        if (word == 0) continue;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        std::memset(mark + p, 0, MARK_WORD);
        do {
            const int b = p + (__builtin_ctzll(word) >> 3);
            word &= word - 1;
            list[cnt++] = b;
            visit(b);
        } while (word != 0);
#else
        for (int b = p; b < p + MARK_WORD; ++b) {
            if (mark[b]) {
                mark[b] = 0;
                list[cnt++] = b;
                visit(b);
            }
        }
#endif
    }
    for (; p < to; ++p) {
        if (mark[p]) {
            mark[p] = 0;
            list[cnt++] = p;
            visit(p);
        }
    }
    return cnt;
}

// The held part of the pivot row, row-wise: ud[p] -= a_ij * ud[q] over the entries a_ij of the
// real basis rows i at position q whose multiplier exceeds the zero tolerance, for the held
// columns j at positions p >= k. Every held position reached, and every held position of the
// leaving row's entries (leave > 0, seeded before the solve), gets its mark. With LISTED each
// position is also appended to list the first time it is marked (cnt counts them); without, the
// caller reads the positions off the marks.
template <bool LISTED> void scatterHeldByRows(CLP& lp, int leave, double* ud, int* list, int& cnt) {
    const int k = lp.m_iBasisSize;
    const CLP::RowCopy& rc = lp.rowCopy();
    const int* start = rc.start.get();
    const int* rcCol = rc.col.get();
    const double* rcVal = rc.val.get();
    const int* colState = lp.m_piColState;
    const int* basicRow = lp.m_piBasicRow;
    const double zeroTol = lp.m_dZeroTol;
    unsigned char* mark = lp.m_pcUdMark;
    if (leave > 0) {
        for (int f = start[leave - 1], end = start[leave]; f < end; ++f) {
            const int s = colState[rcCol[f]];
            if (s >= CLP::SHIFT) continue;
            const int p = CLP::tightPosOf(s);
            if (p >= k && !mark[p]) {
                mark[p] = 1;
                if (LISTED) list[cnt++] = p;
            }
        }
    }
    for (int q = 0; q < k; ++q) {
        const int i = basicRow[q];
        if (i < 0) continue;
        const double u = ud[q];
        if (std::fabs(u) <= zeroTol) continue;
        const int end = start[i + 1];
        for (int f = start[i]; f < end; ++f) {
            // The state of a column some entries ahead is requested early: the states are
            // reached through the column indices, in no order the hardware can foresee.
            if (f + STATE_PREFETCH_DISTANCE < end) {
                __builtin_prefetch(colState + rcCol[f + STATE_PREFETCH_DISTANCE]);
                // Half as far ahead that state has arrived: the row entry it leads to is
                // requested as well.
                const int sAhead = colState[rcCol[f + STATE_PREFETCH_DISTANCE / 2]];
                if (sAhead < CLP::SHIFT) __builtin_prefetch(ud + CLP::tightPosOf(sAhead), 1);
            }
            const int s = colState[rcCol[f]];
            if (s >= CLP::SHIFT) continue;
            const int p = CLP::tightPosOf(s);
            if (p < k) continue;
            ud[p] -= rcVal[f] * u;
            if (LISTED) {
                // Whether a position is listed already follows no pattern: it is written to the
                // next free place of the list in any case and counted only the first time. (With
                // k >= 1 at most n - k < n positions are listed, so that place always exists.)
                list[cnt] = p;
                cnt += mark[p] ^ 1;
            }
            mark[p] = 1;
        }
    }
}

} // namespace

// The pivot row of a basic line: m_pdUd[p] is the rate at which the line's value changes when
// the tight line at position p moves up by one (basis rows first, then the held columns). Held
// columns with VAR_FIXED get their exact entry as well, so that their duals stay right and an
// infeasibility certificate read from m_pdUd holds for them. maxAbs is the largest magnitude
// over the lines that may enter (fixed columns excluded). The held positions where the row may
// be non-zero are listed in m_piUdHeldIdx (m_iUdHeldNum of them, each once); the row is zero at
// every other held position.
void CLP::computePivotRow(int leave, double& maxAbs) {
    const int k = m_iBasisSize, n = m_iColNum;
    double* ud = m_pdUd;
    seedPivotRow(leave, ud);
    if (k > 0) m_pLU->solveTr(ud);
    long long rowWork = 0;
    maxAbs = basisMultiplierMax(ud, rowWork);
    m_iUdHeldNum = 0;
    m_iUdDirtyPrefix = k;
    m_iUdDirtyNum = 0;
    if (n <= k) return;
    // The record is void while the row is being made; it is set again below.
    m_iUdDirtyNum = -1;
    int* list = m_piUdHeldIdx;
    int cnt = 0;
    if (preferRowWise(rowWork)) {
        // The held positions the rows reach are listed once each (the marks), so that the
        // consumers of the row walk the list instead of every held position. They are listed in
        // position order, as the column-wise product lists them: the ratio test then meets its
        // candidates in the same order whichever product ran, and ties among equal ratios break
        // alike. A row that may list many positions only marks them and reads the list off the
        // marks in one sweep afterwards; one that can list only a few collects them as it goes
        // and sorts them. Both give the same list.
        const long long leaveLen = leave > 0 ? m_piRowLen[leave - 1] : 0;
        if ((rowWork + leaveLen) * MARK_SWEEP_SHARE >= n - k) {
            scatterHeldByRows<false>(*this, leave, ud, nullptr, cnt);
            const unsigned int* varType = m_puVarType;
            const int* basicCol = m_piBasicCol;
            cnt = sweepMarks(m_pcUdMark, k, n, list,
                             [&](int p) { noteHeldMagnitude(varType, ud[p], basicCol[p], maxAbs); });
        } else {
            scatterHeldByRows<true>(*this, leave, ud, list, cnt);
            for (int c = 0; c < cnt; ++c) {
                const int p = list[c];
                m_pcUdMark[p] = 0;
                noteHeldMagnitude(m_puVarType, ud[p], m_piBasicCol[p], maxAbs);
            }
            std::sort(list, list + cnt);
        }
    } else {
        // The multipliers by row index (0 for the rows off their sides) keep the inner loop to
        // one lookup per entry.
        double* rowMult = m_pdAuxRowBuf;
        const int me = m_iRowNum + m_iExtraRowNum;
        for (int q = 0; q < k; ++q)
            if (m_piBasicRow[q] >= 0) rowMult[m_piBasicRow[q]] = ud[q];
        for (int q = k; q < me; ++q) rowMult[m_piBasicRow[q]] = 0.0;
        const bool packed = columnsPacked();
        for (int p = k; p < n; ++p) {
            const int j = m_piBasicCol[p];
            double d = ud[p];
            forColumnEntries(j, packed, [&](int t) { d -= m_pdEntryVal[t] * rowMult[m_piEntryRow[t]]; });
            ud[p] = d;
            // Which products vanish follows no pattern either: the position is written to the
            // next free place and counted only when the product is non-zero (a zero never
            // raises the maximum).
            list[cnt] = p;
            cnt += d != 0.0;
            noteHeldMagnitude(m_puVarType, d, j, maxAbs);
        }
    }
    m_iUdHeldNum = cnt;
    m_iUdDirtyNum = cnt;
}

// The pieces below are shared by the pivot rows of the simplex methods and of strong branching,
// which differ in the solve they use and in how they complete the held part column-wise.

// Clears m_pdUd where the record of the last pivot row says it may be non-zero (the basis
// part, also up to the present basis size, and the listed held positions); with no record, or
// one listing a large share of the positions, everywhere.
void CLP::clearPivotRow() {
    double* ud = m_pdUd;
    const int n = m_iColNum;
    const int num = m_iUdDirtyNum;
    m_iUdDirtyNum = -1;
    if (num < 0 || static_cast<long long>(num) * DIRTY_LIST_SHARE > n) {
        std::memset(ud, 0, sizeof(double) * static_cast<size_t>(n));
        return;
    }
    const int prefix = std::min(std::max(m_iUdDirtyPrefix, m_iBasisSize), n);
    std::memset(ud, 0, sizeof(double) * static_cast<size_t>(prefix));
    const int* list = m_piUdHeldIdx;
    for (int c = 0; c < num; ++c)
        if (list[c] < n) ud[list[c]] = 0.0;
}

// The right-hand side of the transposed solve for the basic line leave. Into m_pdUd the held
// positions of a row seed are listed (m_piUdHeldIdx), so that the record of where the array may
// be non-zero stays exact; the list of the last pivot row is gone (m_iUdHeldNum -1).
void CLP::seedPivotRow(int leave, double* ud) {
    const int k = m_iBasisSize;
    const bool own = ud == m_pdUd;
    if (own) {
        clearPivotRow();
        m_iUdHeldNum = -1;
    } else {
        std::memset(ud, 0, sizeof(double) * static_cast<size_t>(m_iColNum));
    }
    int listed = 0;
    if (leave > 0) {
        for (int t = m_piRowFirst[leave - 1]; t >= 0; t = m_piRowNext[t]) {
            const int p = getColumnPosition(m_piEntryCol[t]);
            ud[p] = m_pdEntryVal[t];
            if (own && p >= k) m_piUdHeldIdx[listed++] = p;
        }
    } else {
        ud[m_piColState[~leave] - SHIFT] = 1.0;
    }
    if (own) {
        m_iUdDirtyPrefix = k;
        m_iUdDirtyNum = listed;
    }
}

double CLP::basisMultiplierMax(const double* ud, long long& rowWork) const {
    const int k = m_iBasisSize;
    double maxAbs = 0.0;
    rowWork = 0;
    for (int q = 0; q < k; ++q) {
        const double a = std::fabs(ud[q]);
        if (a <= m_dZeroTol) continue;
        if (a > maxAbs) maxAbs = a;
        if (m_piBasicRow[q] >= 0) rowWork += m_piRowLen[m_piBasicRow[q]];
    }
    return maxAbs;
}

void CLP::extendPivotRowByRows(double* ud) {
    const int k = m_iBasisSize;
    const RowCopy& rc = rowCopy();
    const int* start = rc.start.get();
    const int* rcCol = rc.col.get();
    const double* rcVal = rc.val.get();
    const int* colState = m_piColState;
    for (int q = 0; q < k; ++q) {
        const int i = m_piBasicRow[q];
        if (i < 0) continue;
        const double u = ud[q];
        if (std::fabs(u) <= m_dZeroTol) continue;
        for (int f = start[i], end = start[i + 1]; f < end; ++f) {
            const int s = colState[rcCol[f]];
            if (s >= SHIFT) continue;
            const int p = CLP::tightPosOf(s);
            if (p >= k) ud[p] -= rcVal[f] * u;
        }
    }
}

// Whether the held part of a pivot row is cheaper row-wise: rowWork entries in the rows of the
// nonzero multipliers against the entries of the held columns. The row-wise walk goes over the
// packed row copy; an entry there costs more than one of a packed column (a scatter through the
// column states rather than a gather from the row multipliers).
bool CLP::preferRowWise(long long rowWork) const {
    const long long colWork = static_cast<long long>(m_iEntryNum) - m_iBasicColEntryNum;
    return ROW_COPY_COST * rowWork < (columnsPacked() ? colWork : LINKED_LIST_COST * colWork);
}

// Solves the entering direction: col[0..k-1] holds the right-hand side by basis row position
// and becomes the rates of the partition columns; the rows off their sides (value positions
// k..m+e-1) receive their rates, minus the entries of column j when j >= 0. The caller clears
// col[k..m+e-1] first. The convention: for a released basis row the rates are those of an
// upward move of its side; for a released held column j they are the negated rates.
//
// A row-wise gather through the column factors (one store per partition position before and
// after the walk) pays when the walk reads more than this many entries per partition position;
// a shorter walk decodes the column states instead.
const long long GATHER_SETUP_SHARE = 2;
void CLP::solveDirection(double* col, int j, double* partner) {
    const int k = m_iBasisSize, me = m_iRowNum + m_iExtraRowNum;
    if (k > 0) {
        if (partner != nullptr) m_pLU->solvePair(col, partner);
        else m_pLU->solve(col);
    }
    if (me <= k) return;
    // Row-wise: every row off its sides over the packed row copy (a gather); column-wise: the
    // columns of the nonzero rates (a scatter), along lists unless the columns are packed.
    const long long R = static_cast<long long>(m_iEntryNum) - m_iBasicRowEntryNum;
    const bool rowWise = columnWorkExceeds(*this, col, R);
    if (rowWise) {
        const RowCopy& rc = rowCopy();
        const int* start = rc.start.get();
        const int* rcCol = rc.col.get();
        const double* rcVal = rc.val.get();
        if (R <= GATHER_SETUP_SHARE * k) {
            for (int q = k; q < me; ++q) {
                const int i = m_piBasicRow[q];
                double sum = 0.0;
                for (int f = start[i], end = start[i + 1]; f < end; ++f) {
                    const int c = rcCol[f];
                    if (c == j) {
                        sum -= rcVal[f];
                        continue;
                    }
                    const int s = m_piColState[c];
                    const int p = s >= SHIFT ? s - SHIFT : CLP::tightPosOf(s);
                    if (p < k) sum += rcVal[f] * col[p];
                }
                col[q] = sum;
            }
            return;
        }
        // Factor by column: the rate of each partition column, -1 for column j (adding the
        // negated entry is subtracting it, bit for bit), 0 for the other columns. A zero factor
        // adds a signed zero, which leaves a sum that starts at +0 unchanged, so the sums are
        // those of the walk above.
        double* factor = columnFactors();
        for (int p = 0; p < k; ++p) factor[m_piBasicCol[p]] = col[p];
        if (j >= 0) factor[j] = -1.0;
        for (int q = k; q < me; ++q) {
            const int i = m_piBasicRow[q];
            double sum = 0.0;
            for (int f = start[i], end = start[i + 1]; f < end; ++f) sum += rcVal[f] * factor[rcCol[f]];
            col[q] = sum;
        }
        for (int p = 0; p < k; ++p) factor[m_piBasicCol[p]] = 0.0;
        if (j >= 0) factor[j] = 0.0;
    } else {
        const bool packed = columnsPacked();
        for (int p = 0; p < k; ++p) {
            const double v = col[p];
            if (std::fabs(v) <= m_dZeroTol) continue;
            forColumnEntries(m_piBasicCol[p], packed, [&](int t) {
                const int s = m_piRowState[m_piEntryRow[t]];
                if (s >= SHIFT) col[s - SHIFT] += m_pdEntryVal[t] * v;
            });
        }
        if (j >= 0) {
            forColumnEntries(j, packed, [&](int t) {
                const int s = m_piRowState[m_piEntryRow[t]];
                if (s >= SHIFT) col[s - SHIFT] -= m_pdEntryVal[t];
            });
        }
    }
}

// ---------------------------------------------------------------------------------------
// The loop
// ---------------------------------------------------------------------------------------

int CLP::dualSimplex(double objBound, int maxIts, long long timeLimit, bool update, bool, int prtbFreq,
                     int prtbPct) {
    const long long startMs = MISC::getTimeInMlSec();
    double checkObj = m_dObjVal;
    m_bPrimeFeasible = false;
    m_iCurMethod = 2;
    m_iPrtbNum = 0;
    const int degLimit = static_cast<int>(static_cast<long long>(prtbPct) * prtbFreq / 100);
    const int savedRule = m_iSepRule;
    const bool talk = (m_uMsgMask & (MSG_NO_LP | MSG_SILENT)) == 0 && m_iLogFreq > 0;
    int status = STATUS_OPTIMAL;
    const PivotRowScope pivotRows(*this);
    const zorva::SimplexScratchBorrows scratch(*this, "CLP::dualSimplex");
    try {
        DUAL_holdAtFiniteBounds();
        double fakeRange = FAKE_BOUND_START;
        // The objective bounds the optimum only from a dual feasible start with the original
        // costs and bounds; the iterations keep that, and any cost change or stand-in ends it.
        bool boundValid = DUAL_installFakeBounds(fakeRange) == 0 && DUAL_isDualFeasible();
        // A start from DUAL_initBasis (marked for its exact weights) is perturbed once; the mark
        // goes with the first run under any rule, so that later runs (node LPs) are not. A run
        // asked to stop at an objective bound is not perturbed either: a perturbed objective
        // bounds nothing, and the stop is what that caller wants.
        const bool fromCrash = m_bExactWeightsDue;
        switchSeparation(static_cast<enSepRule>(m_iSepRule), false);
        m_bExactWeightsDue = false;
        if (fromCrash && !(objBound > -INF)) DUAL_perturbAtStart();
        m_iCertLine = SHIFT;
        m_iItNum = 1;
        m_iDegItNum = 0;
        int periodDeg = 0;
        int recoveries = 0, confirmations = 0;
        m_bStalled = false;
        m_iSeekStop = 0;
        m_iSeekRefactorNum = 0;
        CRunWatch watch(m_iRowNum + m_iColNum, OBJECTIVE_FALLS, m_dObjVal, m_iItNum);
        bool fresh = false; // values, duals and factors recomputed since the last basis change
        // The remedy of a stalled window: it takes fresh values, so they are no longer confirmed.
        const auto breakStall = [this, &fresh](int level) {
            DUAL_breakStall(level);
            fresh = false;
        };
        for (;;) {
            int leave = 0, enter = -1;
            bool side = false, degenerate = false;
            try {
                dualSeekPivot(leave, enter, side, degenerate, update);
                if (leave != 0 && enter >= 0) {
                    // A column leaving its stand-in moves by about the stand-in's size, and the
                    // objective kept step by step carries the rounding of that: recompute it.
                    const bool fromStandIn = fakeRange > 0.0 && DUAL_atFakeBound(enter);
                    doPivot(leave, enter, side);
                    if (fromStandIn) m_dObjVal = computeObjValue(false);
                }
            } catch (CDegenException* e) {
                // A partition that the LU could not factorise: start again from one that it can.
                // A ratio test without any pivot is passed on.
                if (std::strncmp(e->m_cpMsg, NO_PIVOT_TEXT, sizeof(NO_PIVOT_TEXT) - 1) == 0 ||
                    ++recoveries > MAX_BASIS_RECOVERIES)
                    throw;
                delete e;
                DUAL_recoverBasis();
                if (fakeRange > 0.0 && DUAL_installFakeBounds(fakeRange) > 0) boundValid = false;
                continue;
            }
            if (m_iSeekStop != 0) {
                status = m_iSeekStop;
                m_iSeekStop = 0;
                // A search that could not settle on a pivot ends the run as a stalled one.
                if (status == STATUS_ITERATION_LIMIT) m_bStalled = true;
                break;
            }
            if (leave == 0) {
                // Optimality seen through updated factors is confirmed on fresh ones.
                if (update && !fresh && confirmations < MAX_CONFIRMATIONS &&
                    (m_pLU->m_iMultNum > 0 || m_iExtraRowNum > 0)) {
                    ++confirmations;
                    updateSolution();
                    fresh = true;
                    continue;
                }
                // An end that holds a column at its stand-in bound is not an optimum of the LP:
                // the stand-ins move further out, and past their limit they are given up (the
                // run goes on shifting costs as for any dual infeasibility).
                if (fakeRange > 0.0 && DUAL_fakeBoundHeld()) {
                    fakeRange = DUAL_widenFakeBounds(fakeRange);
                    fresh = false;
                    continue;
                }
                status = STATUS_OPTIMAL;
                break;
            }
            // Likewise a row that cannot reach its side while some column sits at a stand-in
            // bound proves nothing about the LP: the stand-in may be what keeps the row away.
            if (enter < 0 && fakeRange > 0.0 && DUAL_fakeBoundHeld()) {
                fakeRange = DUAL_widenFakeBounds(fakeRange);
                fresh = false;
                continue;
            }
            if (enter < 0) {
                m_iCertLine = side ? leave + SHIFT : leave - SHIFT;
                status = STATUS_INFEASIBLE;
                break;
            }
            fresh = false;
            if (talk && m_iItNum % m_iLogFreq == 0) {
                __lpInfo();
                if (timeLimit != 0 && MISC::getTimeInMlSec() - startMs > timeLimit * 1000) {
                    status = STATUS_TIME_LIMIT;
                    break;
                }
            }
            // the first iteration too: a run that starts after the deadline makes one pivot only
            if (m_iItNum % DEADLINE_CHECK_PERIOD == 1 && deadlinePassed()) {
                status = STATUS_TIME_LIMIT;
                break;
            }
            if (boundValid && m_iPrtbNum == 0 && objBound > m_dObjVal) {
                status = STATUS_OBJ_BOUND;
                break;
            }
            if (degenerate) {
                ++m_iDegItNum;
                ++periodDeg;
            }
            if (++m_iItNum > maxIts) {
                status = STATUS_ITERATION_LIMIT;
                break;
            }
            if (prtbFreq > 0 && m_iItNum % prtbFreq == 0) {
                if (periodDeg > degLimit && m_iPrtbNum >= 0 && m_iPrtbNum <= MAX_COST_PERTURBATION) {
                    prtbFreq *= 2;
                    prtbObj();
                }
                periodDeg = 0;
            }
            if (m_iItNum % STALL_INTERVAL == 0) {
                const double scale = std::fmax(std::fabs(checkObj), std::fabs(m_dObjVal));
                if (checkObj - m_dObjVal < STALL_PROGRESS * scale && m_iSepRule != SEP_STEEPEST)
                    switchSeparation(SEP_STEEPEST, true);
                checkObj = m_dObjVal;
            }
            if (watch.mustEnd(m_iItNum, m_dObjVal, m_iSeekRefactorNum, breakStall)) {
                m_bStalled = true;
                status = STATUS_ITERATION_LIMIT;
                break;
            }
        }
        m_iSepRule = savedRule;
        if (fakeRange > 0.0) DUAL_removeFakeBounds(true);
        if (m_iPrtbNum > 0) {
            m_bDualFeasible = false;
            restoreObj(true);
        }
        if (status == STATUS_OPTIMAL && update && !(fresh && m_iPrtbNum <= 0)) updateSolution();
        if (status == STATUS_OPTIMAL || status == STATUS_INFEASIBLE)
            m_bPrimeFeasible = (status == STATUS_OPTIMAL);
        // The dual method keeps the reduced costs right for the bound a column is held at, also
        // when that bound is absent: such a column whose dual points away from finite values is
        // a dual infeasibility of the real problem, which the primal method must settle.
        if (status == STATUS_OPTIMAL && !DUAL_absentBoundsDualFeasible()) m_bDualFeasible = false;
    } catch (CException*) {
        m_bDualFeasible = false;
        m_iSepRule = savedRule;
        DUAL_removeFakeBounds(false);
        if (m_iPrtbNum > 0) restoreObj(false);
        throw;
    }
    if (talk) __lpInfo();
    return status;
}

// A held column with a single finite bound whose dual points towards the absent bound is dual
// infeasible at its finite bound. Rather than shifting its cost (which the primal method must
// then undo), it is held at a stand-in bound range away from the finite one on the absent side:
// the start becomes dual feasible for the LP with that box, and an end that leaves no column at
// a stand-in is an optimum of the LP itself. The stand-in value sits in m_pdVarBd while the
// bound flags stay clear, so everything that asks whether a bound exists still says no.
int CLP::DUAL_installFakeBounds(double range) {
    const int k = m_iBasisSize, n = m_iColNum;
    int count = 0;
    for (int p = k; p < n; ++p) {
        const int j = m_piBasicCol[p];
        const unsigned int type = m_puVarType[j];
        const bool hasLower = (type & VAR_HAS_LB) != 0, hasUpper = (type & VAR_HAS_UB) != 0;
        if (hasLower == hasUpper) continue;
        const double d = m_pdDual[p];
        if (hasLower && m_piColState[j] < 1 && d > m_dRedCostTol) {
            m_pdVarBd[2 * j + 1] = m_pdVarBd[2 * j] + range;
            m_piColState[j] = p + 1;
            ++count;
        } else if (hasUpper && m_piColState[j] >= 1 && d < -m_dRedCostTol) {
            m_pdVarBd[2 * j] = m_pdVarBd[2 * j + 1] - range;
            m_piColState[j] = ~p;
            ++count;
        }
    }
    if (count == 0) return 0;
    computeBasicColumnSum();
    computeX(nullptr, -1);
    m_dObjVal = computeObjValue(false);
    return count;
}

// A run whose objective has not moved for a whole window: the values are taken afresh from a new
// factorisation (pivots on rounding noise stop when the noise goes), the costs are perturbed
// even when the periodic perturbations are used up (ties among dual degenerate lines are
// broken), and from the second alarm on the pricing rule changes as well.
void CLP::DUAL_breakStall(int level) {
    updateSolution();
    if (level >= CStallGuard::LEVEL_NEW_RULE)
        switchSeparation(m_iSepRule == SEP_STEEPEST ? SEP_DANCIG : SEP_STEEPEST, false);
    else if (m_iSepRule == SEP_STEEPEST)
        DUAL_rectify();
    if (m_iPrtbNum >= 0) prtbObj();
}

// Whether the tight line at position p is a column held at its stand-in bound.
bool CLP::DUAL_atFakeBound(int p) const {
    if (p < m_iBasisSize) return false;
    const int j = m_piBasicCol[p];
    const unsigned int type = m_puVarType[j];
    if (m_piColState[j] >= 1) return !(type & VAR_HAS_UB) && (type & VAR_HAS_LB) && m_pdVarBd[2 * j + 1] != m_dVarInf;
    return !(type & VAR_HAS_LB) && (type & VAR_HAS_UB) && m_pdVarBd[2 * j] != -m_dVarInf;
}

// Whether some column is held at its stand-in bound (outside the partition).
bool CLP::DUAL_fakeBoundHeld() const {
    for (int p = m_iBasisSize; p < m_iColNum; ++p)
        if (DUAL_atFakeBound(p)) return true;
    return false;
}

// Moves the stand-in bounds further out, or past their limit puts the absent-bound markers back;
// returns the new range (0 once the stand-ins are gone).
double CLP::DUAL_widenFakeBounds(double range) {
    if (range < FAKE_BOUND_LIMIT) {
        range *= FAKE_BOUND_GROWTH;
        DUAL_setFakeBounds(range);
        return range;
    }
    DUAL_removeFakeBounds(true);
    return 0.0;
}

// Moves every stand-in bound to range from its finite bound and recomputes the values.
void CLP::DUAL_setFakeBounds(double range) {
    const int n = m_iColNum;
    for (int j = 0; j < n; ++j) {
        const unsigned int type = m_puVarType[j];
        if (!(type & VAR_HAS_UB) && (type & VAR_HAS_LB) && m_pdVarBd[2 * j + 1] != m_dVarInf)
            m_pdVarBd[2 * j + 1] = m_pdVarBd[2 * j] + range;
        else if (!(type & VAR_HAS_LB) && (type & VAR_HAS_UB) && m_pdVarBd[2 * j] != -m_dVarInf)
            m_pdVarBd[2 * j] = m_pdVarBd[2 * j + 1] - range;
    }
    computeBasicColumnSum();
    computeX(nullptr, -1);
    m_dObjVal = computeObjValue(false);
}

// Puts the absent-bound markers back; a column still held at its stand-in moves to its finite
// bound. With recompute the values and the objective follow (the exception path only rebuilds
// the held sums, which needs no factorisation). Returns the number of columns moved.
int CLP::DUAL_removeFakeBounds(bool recompute) {
    const int n = m_iColNum;
    int moved = 0;
    for (int j = 0; j < n; ++j) {
        const unsigned int type = m_puVarType[j];
        const int s = m_piColState[j];
        const bool held = s < SHIFT && (s >= 1 ? s - 1 : ~s) >= m_iBasisSize;
        if (!(type & VAR_HAS_UB) && (type & VAR_HAS_LB) && m_pdVarBd[2 * j + 1] != m_dVarInf) {
            m_pdVarBd[2 * j + 1] = m_dVarInf;
            if (held && s >= 1) {
                m_piColState[j] = ~(s - 1);
                ++moved;
            }
        } else if (!(type & VAR_HAS_LB) && (type & VAR_HAS_UB) && m_pdVarBd[2 * j] != -m_dVarInf) {
            m_pdVarBd[2 * j] = -m_dVarInf;
            if (held && s < 1) {
                m_piColState[j] = ~s + 1;
                ++moved;
            }
        }
    }
    if (moved == 0) return 0;
    computeBasicColumnSum();
    if (recompute) {
        computeX(nullptr, -1);
        m_dObjVal = computeObjValue(false);
    }
    return moved;
}

// A held column sitting at an absent bound (the value +-m_dVarInf) puts values of 1e12 into the
// row sums, and every basic value computed from them loses its last digits. Such a column moves
// to its finite bound, and a column without finite bounds to 0; a dual infeasibility that this
// creates is repaired by the ratio test.
void CLP::DUAL_holdAtFiniteBounds() {
    const int k = m_iBasisSize, n = m_iColNum;
    bool moved = holdFreeColumnsAtZero(true) > 0;
    for (int p = k; p < n; ++p) {
        const int j = m_piBasicCol[p];
        const unsigned int type = m_puVarType[j];
        const int s = m_piColState[j];
        if (s >= 1 && !(type & VAR_HAS_UB) && (type & VAR_HAS_LB)) {
            m_piColState[j] = ~p;
            moved = true;
        } else if (s < 1 && !(type & VAR_HAS_LB) && (type & VAR_HAS_UB)) {
            m_piColState[j] = p + 1;
            moved = true;
        }
    }
    if (!moved) return;
    computeBasicColumnSum();
    computeX(nullptr, -1);
    m_dObjVal = computeObjValue(false);
}

// After a basis change whose partition the LU could not factorise: every column held (at the
// finite bound its cost favours where it has one), every row off its sides. That partition is
// empty and always factorisable; the loop goes on from it with unit weights.
void CLP::DUAL_recoverBasis() {
    const int m = m_iRowNum, n = m_iColNum;
    for (int j = 0; j < n; ++j) {
        const unsigned int type = m_puVarType[j];
        const bool upper = (type & VAR_HAS_UB) && (m_pdCost[j] > m_dZeroTol || !(type & VAR_HAS_LB));
        m_piBasicCol[j] = j;
        m_piColState[j] = upper ? j + 1 : ~j;
    }
    for (int i = 0; i < m; ++i) {
        m_piBasicRow[i] = i;
        m_piRowState[i] = SHIFT + i;
    }
    m_iBasisSize = 0;
    m_iExtraRowNum = 0;
    m_bRowNormsValid = false;
    m_bColNormsValid = false;
    updateSolution();
    if (m_iSepRule == SEP_STEEPEST) DUAL_rectify();
}

// Whether no column held at an absent bound (the stand-in value +-m_dVarInf), outside the
// partition or through its bound row, has a dual that would move it further out, and no column
// without finite bounds held at 0 has a dual that would move it at all.
bool CLP::DUAL_absentBoundsDualFeasible() const {
    const int k = m_iBasisSize, n = m_iColNum;
    for (int p = 0; p < n; ++p) {
        int j;
        if (p < k) {
            const int L = m_piBasicRow[p];
            if (L >= 0) continue;
            j = ~L;
        } else {
            j = m_piBasicCol[p];
        }
        const unsigned int type = m_puVarType[j];
        const double d = m_pdDual[p];
        if (isFreeColumn(j)) {
            if (std::fabs(d) > m_dRedCostTol) return false;
        } else if (m_piColState[j] < 1) {
            if (!(type & VAR_HAS_LB) && d < -m_dRedCostTol) return false;
        } else {
            if (!(type & VAR_HAS_UB) && d > m_dRedCostTol) return false;
        }
    }
    return true;
}

// Whether no tight line could improve the objective (equations and fixed columns aside).
bool CLP::DUAL_isDualFeasible() const {
    const int n = m_iColNum;
    for (int p = 0; p < n; ++p) {
        const double d = m_pdDual[p];
        if (d == 0.0) continue;
        bool atLower;
        double tau;
        if (!tightLineSide(p, atLower, tau)) continue;
        if ((atLower ? d : -d) > tau) return false;
        if (p >= m_iBasisSize && isFreeColumn(m_piBasicCol[p]) && std::fabs(d) > tau) return false;
    }
    return true;
}

// After every refactorisation the search asks whether it must end (m_iSeekStop): it then
// reports leave 0 and enter -1, which the loop reads only together with m_iSeekStop.
void CLP::dualSeekPivot(int& leave, int& enter, bool& side, bool& degenerate, bool retry) {
    bool careful = false;
    int refactors = 0;
    enter = -1;
    degenerate = false;
    m_bUdListForPivot = false;
    const auto mustEnd = [&]() {
        if (!pivotSearchMustEnd(refactors)) return false;
        leave = 0;
        enter = -1;
        return true;
    };
    for (;;) {
        leave = innerSeparate(side);
        if (leave == 0) return;
        const bool weights = m_bRowNormsValid; // the ratio test prepares their update vector
        enter = dualRatioTest(leave, side, degenerate, careful);
        if (enter < 0) {
            if (enter == -1 && retry && (!careful || m_iExtraRowNum > 0)) {
                careful = true;
                refactorBasis(true);
                if (mustEnd()) return;
                continue;
            }
            return;
        }
        if (enter >= SHIFT) {
            refactorBasis(careful);
            if (mustEnd()) return;
            DUAL_rectify();
            continue;
        }
        // the value change of the long step is solved in the same pass as the entering direction
        double* dx = prepareLongStep(*this) ? m_pdPivVal : nullptr;
        const double pv = dualGetPivotVal(leave, enter, m_pdUb, dx);
        if (careful || std::fabs(pv - m_dPivot) < m_dPivAbsDiffTol || std::fabs(pv / m_dPivot - 1.0) < m_dPivRelDiffTol) {
            if (weights && m_bRowNormsValid) completeRowNormUpdates();
            applyLongStep(*this, leave, side, enter);
            m_bUdListForPivot = true; // the duals of the basis change follow the listed row
            return;
        }
        careful = (m_pLU->m_iMultNum == 0);
        refactorBasis(careful);
        if (mustEnd()) return;
    }
}

// ---------------------------------------------------------------------------------------
// Pricing
// ---------------------------------------------------------------------------------------

int CLP::innerSeparate(bool& side) {
    const int k = m_iBasisSize;
    const bool steep = m_iSepRule == SEP_STEEPEST;
    // The members read in the loop are taken once: the loop stores nothing but its locals, and the
    // two bound tests are made without a branch each (whether a column is violated follows no
    // pattern the hardware could predict), so that a feasible column costs one branch.
    const int* basicCol = m_piBasicCol;
    const int* colState = m_piColState;
    const double* basicVal = m_pdBasicVal;
    const unsigned int* varType = m_puVarType;
    const double* varBd = m_pdVarBd;
    const double* norm = m_pdNorm;
    const double tol = m_dVarTol;
    double best = NO_SCORE;
    double bestViol = 0.0;
    int bestCol = -1;
    bool bestSide = false;
    for (int p = 0; p < k; ++p) {
        const int j = basicCol[p];
        if (colState[j] < SHIFT) continue; // held through its bound row
        const double x = basicVal[p];
        const unsigned int type = varType[j];
        // (an absent bound may hold a stand-in value: only real bounds can be violated)
        const double below = varBd[2 * j] - x;
        const double beyond = x - varBd[2 * j + 1];
        const bool low = ((type & VAR_HAS_LB) != 0) & (below > tol);
        const bool high = ((type & VAR_HAS_UB) != 0) & (beyond > tol);
        if (!(low | high)) continue;
        const double viol = low ? below : beyond;
        const double score = steep ? viol * viol / norm[p] : viol;
        if (score > best) {
            best = score;
            bestCol = j;
            bestSide = !low;
            bestViol = viol;
        }
    }
    if (bestCol >= 0) m_dPivLineVal = bestViol;
    if (bestCol >= 0 && m_dPivLineVal > m_dSepCutoff) {
        side = bestSide;
        return ~bestCol;
    }
    int leave = bestCol >= 0 ? ~bestCol : 0;
    side = bestSide;
    rowSeparate(leave, side, best);
    return leave;
}

int CLP::rowSeparate(int& leave, bool& side, double& score) {
    const int k = m_iBasisSize, me = m_iRowNum + m_iExtraRowNum;
    const bool steep = m_iSepRule == SEP_STEEPEST;
    // As in innerSeparate: members taken once, the side tests without a branch each.
    const int* basicRow = m_piBasicRow;
    const double* basicVal = m_pdBasicVal;
    const double* ctrSide = m_pdCtrSide;
    const unsigned int* ctrType = m_puCtrType;
    const double* norm = m_pdNorm;
    const double tol = m_dCtrTol;
    int seen = 0;
    for (int p = k; p < me; ++p) {
        const int i = basicRow[p];
        const double a = basicVal[p];
        const double below = ctrSide[2 * i] - a;
        const double beyond = a - ctrSide[2 * i + 1];
        const bool low = below >= tol;
        if (!(low | (beyond >= tol))) continue;
        const double viol = low ? below : beyond;
        if (viol <= getThisCtrTol(i)) continue;
        ++seen;
        double sc = steep ? viol * viol / norm[p] : viol;
        if (ctrType[i] & CTR_EQUATION) sc *= EQUATION_SCORE_FACTOR;
        if (sc > score) {
            score = sc;
            leave = i + 1;
            side = !low;
            m_dPivLineVal = viol;
        }
    }
    return seen;
}

// ---------------------------------------------------------------------------------------
// Ratio test
// ---------------------------------------------------------------------------------------

int CLP::computeUd(int leave, double& maxAbs) {
    computePivotRow(leave, maxAbs);
    return 0;
}

int CLP::computeUdAndRowNormUpdates(int leave, double& maxAbs) {
    const int k = m_iBasisSize, me = m_iRowNum + m_iExtraRowNum;
    computePivotRow(leave, maxAbs);
    const double* ud = m_pdUd;
    double* aux = m_pdAuxBuf;
    std::memset(aux, 0, sizeof(double) * static_cast<size_t>(me));
    const bool leaveInFrame = leave > 0 ? (m_puCtrType[leave - 1] & CTR_IN_REF_FRAME) != 0
                                        : (m_puVarType[~leave] & VAR_IN_REF_FRAME) != 0;
    double w = leaveInFrame ? 1.0 : 0.0;
    // The basis part: a real row in the framework, or the bound row of a column in it (the
    // membership test of isTightLineInFrame, made here without a call per multiplier).
    const double zeroTol = m_dZeroTol;
    for (int q = 0; q < k; ++q) {
        const double u = ud[q];
        if (std::fabs(u) <= zeroTol) continue;
        const int L = m_piBasicRow[q];
        const bool inFrame =
            L >= 0 ? (m_puCtrType[L] & CTR_IN_REF_FRAME) != 0 : (m_puVarType[~L] & VAR_IN_REF_FRAME) != 0;
        if (!inFrame) continue;
        aux[q] = u;
        w += u * u;
    }
    const bool packed = columnsPacked();
    const int* list = m_piUdHeldIdx;
    for (int c = 0; c < m_iUdHeldNum; ++c) {
        const int p = list[c];
        const double u = ud[p];
        if (std::fabs(u) <= m_dZeroTol) continue;
        const int j = m_piBasicCol[p];
        if (!(m_puVarType[j] & VAR_IN_REF_FRAME)) continue;
        w += u * u;
        forColumnEntries(j, packed, [&](int t) {
            const int s = m_piRowState[m_piEntryRow[t]];
            if (s >= SHIFT) aux[s - SHIFT] += u * m_pdEntryVal[t];
            else aux[CLP::tightPosOf(s)] -= u * m_pdEntryVal[t];
        });
    }
    const int pos = valuePosOfLine(leave);
    const double W = m_pdNorm[pos];
    if (W > BAD_NORM_FACTOR * w || w > BAD_NORM_FACTOR * W) {
        ++m_iNormUpdNum;
        if (m_iNormUpdNum % WEIGHT_RESET_PERIOD == 0) return SHIFT + 1;
    }
    m_pdNorm[pos] = w;
    // The basis part is solved here; the rows off their sides are completed once the entering
    // direction is known (completeRowNormUpdates), since the update reads them only there.
    if (k > 0) m_pLU->solve(aux);
    return 0;
}

// Completes the weight update vector m_pdAuxBuf at the rows off their sides where the entering
// direction m_pdUb is non-zero: each such row adds its entries in the partition columns times
// their solved components. Walking those rows is compared with walking the partition columns
// whose component is non-zero (which completes every row), and the cheaper one is taken.
void CLP::completeRowNormUpdates() {
    const int k = m_iBasisSize, me = m_iRowNum + m_iExtraRowNum;
    if (me <= k) return;
    double* aux = m_pdAuxBuf;
    const double* ub = m_pdUb;
    long long rowWork = 0;
    for (int q = k; q < me; ++q)
        if (ub[q] != 0.0) rowWork += m_piRowLen[m_piBasicRow[q]];
    if (rowWork == 0) return;
    if (!columnWorkExceeds(*this, aux, rowWork)) {
        extendPrimeSolution(aux, -1, -1);
        return;
    }
    const RowCopy& rc = rowCopy();
    const int* start = rc.start.get();
    const int* rcCol = rc.col.get();
    const double* rcVal = rc.val.get();
    if (rowWork <= GATHER_SETUP_SHARE * k) {
        for (int q = k; q < me; ++q)
            if (ub[q] != 0.0) aux[q] = addPartitionRowEffect(*this, rc, m_piBasicRow[q], aux, aux[q]);
        return;
    }
    // Factor by column: the solved component of each partition column above the zero
    // tolerance, 0 for every other column. A zero factor adds a signed zero, which leaves any
    // sum but -0 unchanged; a row whose sum starts at -0 takes the walk that skips them. The
    // sums are those of the walk above.
    double* factor = columnFactors();
    for (int p = 0; p < k; ++p)
        if (std::fabs(aux[p]) > m_dZeroTol) factor[m_piBasicCol[p]] = aux[p];
    for (int q = k; q < me; ++q) {
        if (ub[q] == 0.0) continue;
        const int i = m_piBasicRow[q];
        double sum = aux[q];
        if (sum == 0.0 && std::signbit(sum)) {
            for (int f = start[i], end = start[i + 1]; f < end; ++f) {
                const double v = factor[rcCol[f]];
                if (v != 0.0) sum += rcVal[f] * v;
            }
        } else {
            for (int f = start[i], end = start[i + 1]; f < end; ++f) sum += rcVal[f] * factor[rcCol[f]];
        }
        aux[q] = sum;
    }
    for (int p = 0; p < k; ++p) factor[m_piBasicCol[p]] = 0.0;
}

int CLP::dualRatioTest(int leave, bool side, bool& degenerate, bool careful) {
    double maxAbs = 0.0;
    const int res = m_bRowNormsValid ? computeUdAndRowNormUpdates(leave, maxAbs) : computeUd(leave, maxAbs);
    if (res != 0) return res;
    double t = m_dRelPivTol * maxAbs;
    if (t < m_dAbsPivTol) t = m_dAbsPivTol;
    if (t > m_dMaxPivTol) t = m_dMaxPivTol;
    const int k = m_iBasisSize;
    const double* ud = m_pdUd;
    const double sideSign = side ? 1.0 : -1.0;
    const double fastReject = t > REJECTED_PIVOT_LIMIT ? REJECTED_PIVOT_LIMIT : t;
    int* cand = m_piAuxBuf; // position, or ~position for a line at its lower side
    // keys[c]: the ratio of cand[c] with its code, made once here for the group passes and the
    // heap of the long steps.
    RatioKey* keys = m_pRatioKeys;
    int nc = 0;
    double maxRejected = m_dDualRatioTol;
    // The bound of the ratios with the tolerance added, taken along as the candidates are found.
    double bound = NO_RATIO;
    const double ratioTol = m_dDualRatioTol;
    // The candidates are found in two passes. The first orients the pivot row entry u of each
    // tight line at position p by its side (free tells a held column without finite bounds) and
    // keeps the lines whose oriented entry exceeds t, in order, with that entry and their code in
    // keys; the other lines that may enter (live: not an equation, not a fixed column, and |u|
    // above the fast rejection bound) only raise the largest rejected entry. Which lines pass
    // follows the magnitudes and signs of the pivot row, which no branch predictor foresees, so
    // the first pass decides it without a branch: every line is written to the next free key and
    // counted only when it passes, and a line that is not rejected raises the maximum by 0 (the
    // maximum starts at the positive dual ratio tolerance). The second pass, over the kept lines
    // alone, reads their duals.
    int kept = 0;
    const auto screen = [&](int p, double u, bool atLower, bool free, bool live) {
        u *= sideSign;
        if (atLower) u = -u;
        // A held column without finite bounds moves either way: it is taken at the side from
        // which the step moves it, and any dual it has is an infeasibility (only 0 is feasible),
        // so it enters at once with ratio 0 and stays basic, where no bound can make it leave.
        if (free && u < 0.0) {
            u = -u;
            atLower = !atLower;
        }
        keys[kept] = RatioKey{u, atLower ? ~p : p};
        const bool pass = u > t;
        kept += static_cast<int>(live & pass);
        maxRejected = std::max(maxRejected, u * static_cast<double>(live & !pass));
    };
    // The basis rows, then the held positions where the pivot row may be non-zero.
    for (int p = 0; p < k; ++p) {
        const double u = ud[p];
        if (std::fabs(u) <= fastReject) continue;
        const int L = m_piBasicRow[p];
        if (L >= 0) {
            if (m_puCtrType[L] & CTR_EQUATION) continue;
            screen(p, u, m_piRowState[L] < 0, false, true);
        } else {
            if (m_puVarType[~L] & VAR_FIXED) continue;
            screen(p, u, m_piColState[~L] < 0, false, true);
        }
    }
    const int* heldList = m_piUdHeldIdx;
    const int held = m_iUdHeldNum;
    for (int c = 0; c < held; ++c) {
        const int p = heldList[c];
        const double u = ud[p];
        const int j = m_piBasicCol[p];
        const unsigned int type = m_puVarType[j];
        const bool live = (std::fabs(u) > fastReject) & !(type & VAR_FIXED);
        screen(p, u, m_piColState[j] < 0, (type & (VAR_HAS_LB | VAR_HAS_UB)) == 0, live);
    }
    // The kept lines, in order: the dual d oriented like u. A dual on the wrong side beyond the
    // tolerance tau (a real row: the shadow price tolerance, else the reduced cost tolerance) is
    // shifted to 0 by a cost change, or the line is dropped when costs cannot change. Each key
    // is rewritten in place with the line's ratio (the write position never passes the read one).
    const double shadowTol = m_dShadowPriceTol, redCostTol = m_dRedCostTol;
    for (int c = 0; c < kept; ++c) {
        const double u = keys[c].ratio;
        const int code = keys[c].code;
        const bool atLower = code < 0;
        const int p = codePosition(code);
        const bool realRow = p < k && m_piBasicRow[p] >= 0;
        const double tau = realRow ? shadowTol : redCostTol;
        const bool free = p >= k && (m_puVarType[m_piBasicCol[p]] & (VAR_HAS_LB | VAR_HAS_UB)) == 0;
        double d = atLower ? -m_pdDual[p] : m_pdDual[p];
        if (d < -tau || (free && d > tau)) {
            if (d < -10.0 * tau) m_bDualFeasible = false;
            if (m_iPrtbNum < 0) continue;
            makeDualFeasible(p);
            d = atLower ? -m_pdDual[p] : m_pdDual[p];
        }
        // The dual as candidateRate gives it: a value on the wrong side counts as 0.
        if (d < 0.0) d = 0.0;
        cand[nc] = code;
        keys[nc] = RatioKey{d / u, code};
        ++nc;
        const double b = (d + ratioTol) / u;
        if (b < bound) bound = b;
    }
    if (nc > 0) {
        // Two passes: the bound of the ratios with the tolerance added (above), then the best
        // pivot among the lines whose ratio lies below it.
        double limit = bound + m_dZeroTol;
        BreakGroup g;
        evaluateGroup(*this, 0, nc, sideSign, limit, g, [keys](int c, int& code, double& ratio) {
            code = keys[c].code;
            ratio = keys[c].ratio;
        });
        // Long steps: a group made only of boxed held columns is passed by moving them to their
        // other bounds while the leaving line stays violated after that (the dual objective still
        // grows beyond the group); the next group is formed the same way over the lines not yet
        // passed, taken in the order of their ratios from a heap.
        double slope = m_dPivLineVal;
        int passedFrom = nc; // cand[passedFrom..nc-1]: the passed columns
        if (g.passable && g.size < nc && slope - g.passCost > LONG_STEP_MARGIN * m_dPivLineVal) {
            int h = 0;
            for (int c = 0; c < nc; ++c) {
                if (keys[c].ratio >= limit) {
                    std::swap(cand[h], cand[c]);
                    std::swap(keys[h], keys[c]);
                    ++h;
                }
            }
            slope -= g.passCost;
            passedFrom = h;
            // keys[0..queue.size()-1]: the lines not yet looked at, each with its ratio (which the
            // queue compares often, and which would otherwise be computed anew from two arrays
            // read at random); cand[queue.size()..passedFrom-1]: lines taken from it, their
            // ratios falling with the index.
            RatioQueue queue(keys, h);
            const auto popLine = [&]() {
                const int code = queue.pop();
                cand[queue.size()] = code;
            };
            // The last group passed, taken back when no pivot lies beyond it.
            BreakGroup lastPassed = g;
            int lastPassedFrom = nc;
            double lastSlope = m_dPivLineVal;
            for (;;) {
                bound = NO_RATIO;
                for (int c = queue.size(); c < passedFrom; ++c) {
                    double u, d;
                    candidateRate(*this, cand[c], sideSign, u, d);
                    const double b = (d + m_dDualRatioTol) / u;
                    if (b < bound) bound = b;
                }
                while (queue.size() > 0 && queue.minRatio() < bound) {
                    popLine();
                    double u, d;
                    candidateRate(*this, cand[queue.size()], sideSign, u, d);
                    const double b = (d + m_dDualRatioTol) / u;
                    if (b < bound) bound = b;
                }
                limit = bound + m_dZeroTol;
                while (queue.size() > 0 && queue.minRatio() < limit) popLine();
                int first = passedFrom;
                while (first > queue.size() && candidateRatio(*this, cand[first - 1], sideSign) < limit) --first;
                evaluateGroup(*this, first, passedFrom, sideSign, limit, g, [&](int c, int& code, double& ratio) {
                    code = cand[c];
                    ratio = candidateRatio(*this, code, sideSign);
                });
                if (g.best < 0) {
                    g = lastPassed;
                    passedFrom = lastPassedFrom;
                    slope = lastSlope;
                    break;
                }
                if (g.passable && first > 0 && slope - g.passCost > LONG_STEP_MARGIN * m_dPivLineVal) {
                    lastPassed = g;
                    lastPassedFrom = passedFrom;
                    lastSlope = slope;
                    passedFrom = first;
                    slope -= g.passCost;
                    continue;
                }
                break;
            }
        }
        if (g.best >= 0) {
            // The passed columns go to the front of the list as plain positions, ended by -1.
            int f = 0;
            for (int c = passedFrom; c < nc; ++c) cand[f++] = codePosition(cand[c]);
            cand[f] = -1;
            const int p = g.best;
            m_dPivot = ud[p];
            // A pivot whose dual lies on the wrong side within the tolerance counts with ratio 0
            // and the step is 0, so the entering line's cost is shifted to make its dual 0 as
            // well. Without the shift every dual would keep the error of the missed step (the
            // true ratio times the pivot row), which is far beyond the tolerance for a small pivot.
            if (g.bestRatio <= 0.0 && m_pdDual[p] != 0.0 && m_iPrtbNum >= 0) makeDualFeasible(p);
            const double s = g.bestRatio > 0.0 ? g.bestRatio : 0.0;
            degenerate = s < m_dDualDegenTol;
            m_dDualStep = side ? s : -s;
            m_dPrimeStep = slope / m_dPivot;
            if ((side && p >= k) || (!side && p < k)) m_dPrimeStep = -m_dPrimeStep;
            m_dPivLineVal = -s * slope;
            return p;
        }
    }
    if (careful && !m_bDualFeasible && maxRejected > REJECTED_PIVOT_LIMIT)
        throw new CDegenException(NO_PIVOT_TEXT);
    return -1;
}

double CLP::dualGetPivotVal(int leave, int enter, double* col, double* partner) {
    const int k = m_iBasisSize, me = m_iRowNum + m_iExtraRowNum;
    if (enter < k) {
        std::memset(col, 0, sizeof(double) * static_cast<size_t>(me));
        col[enter] = 1.0;
        solveDirection(col, -1, partner);
    } else {
        const int j = m_piBasicCol[enter];
        unpackColumnForBasis(j, col, -1, nullptr);
        solveDirection(col, j, partner);
    }
    const double v = col[valuePosOfLine(leave)];
    return enter < k ? v : -v;
}

// ---------------------------------------------------------------------------------------
// Weights
// ---------------------------------------------------------------------------------------

// After a basis change with valid row weights: m_pdUb is the entering direction, m_pdAuxBuf the
// solved update vector, p the value position of the line that became basic and w the weight of
// the line that left. A basic line q gets the component r = Ub[q]/pivot on the leaving line, so
// its weight never falls below r^2 (the leaving line belongs to the framework).
void CLP::updateRowNorms(int p, double pivot, double w) {
    const int me = m_iRowNum + m_iExtraRowNum;
    const double* ub = m_pdUb;
    const double* aux = m_pdAuxBuf;
    double* norm = m_pdNorm;
    for (int q = 0; q < me; ++q) {
        if (ub[q] == 0.0) continue;
        const double r = ub[q] / pivot;
        double nw = norm[q] - (2.0 * aux[q] - r * w) * r;
        const double floor = r * r > WEIGHT_FLOOR ? r * r : WEIGHT_FLOOR;
        if (!(nw >= floor)) nw = floor;
        norm[q] = nw;
    }
    double np = w / (pivot * pivot);
    if (!(np >= WEIGHT_FLOOR)) np = WEIGHT_FLOOR;
    if (p < m_iBasisSize) {
        const int j = m_piBasicCol[p];
        if (!(m_puVarType[j] & VAR_IN_REF_FRAME)) {
            m_puVarType[j] |= VAR_IN_REF_FRAME;
            np += 1.0;
        }
    } else {
        const int i = m_piBasicRow[p];
        if (!(m_puCtrType[i] & CTR_IN_REF_FRAME)) {
            m_puCtrType[i] |= CTR_IN_REF_FRAME;
            np += 1.0;
        }
    }
    norm[p] = np;
}

double CLP::computeRowNorm(int p) {
    const int k = m_iBasisSize, n = m_iColNum;
    int code;
    if (p < k) {
        const int j = m_piBasicCol[p];
        if (m_piColState[j] < SHIFT) return 1.0; // held through its bound row: never priced
        code = ~j;
    } else {
        code = m_piBasicRow[p] + 1;
    }
    double maxAbs = 0.0;
    computePivotRow(code, maxAbs);
    double w = code > 0 ? ((m_puCtrType[code - 1] & CTR_IN_REF_FRAME) ? 1.0 : 0.0)
                        : ((m_puVarType[~code] & VAR_IN_REF_FRAME) ? 1.0 : 0.0);
    for (int q = 0; q < n; ++q) {
        const double u = m_pdUd[q];
        if (std::fabs(u) > m_dZeroTol && isTightLineInFrame(q)) w += u * u;
    }
    return w > WEIGHT_FLOOR ? w : WEIGHT_FLOOR;
}

void CLP::computeRowNorms() {
    const int m = m_iRowNum, n = m_iColNum, me = m_iRowNum + m_iExtraRowNum;
    for (int i = 0; i < m; ++i) m_puCtrType[i] |= CTR_IN_REF_FRAME;
    for (int j = 0; j < n; ++j)
        if (!(m_puVarType[j] & VAR_FIXED) || m_piColState[j] >= SHIFT) m_puVarType[j] |= VAR_IN_REF_FRAME;
    for (int p = 0; p < me; ++p) m_pdNorm[p] = computeRowNorm(p);
    m_bRowNormsValid = true;
    m_bColNormsValid = false;
    m_iNormUpdNum = 0;
}

// A new framework of the basic lines with unit weights over every value position.
void CLP::DUAL_rectify() {
    const int k = m_iBasisSize, n = m_iColNum, me = m_iRowNum + m_iExtraRowNum;
    for (int p = 0; p < k; ++p) {
        const int L = m_piBasicRow[p];
        if (L >= 0) m_puCtrType[L] &= ~CTR_IN_REF_FRAME;
        else m_puVarType[~L] &= ~VAR_IN_REF_FRAME;
    }
    for (int p = 0; p < k; ++p) {
        const int j = m_piBasicCol[p];
        if (m_piColState[j] >= SHIFT) m_puVarType[j] |= VAR_IN_REF_FRAME;
        m_pdNorm[p] = 1.0;
    }
    for (int p = k; p < me; ++p) {
        m_puCtrType[m_piBasicRow[p]] |= CTR_IN_REF_FRAME;
        m_pdNorm[p] = 1.0;
    }
    for (int p = k; p < n; ++p) m_puVarType[m_piBasicCol[p]] &= ~VAR_IN_REF_FRAME;
    m_bRowNormsValid = true;
    m_bColNormsValid = false;
}

void CLP::switchSeparation(enSepRule rule, bool refactor) {
    m_iSepRule = rule;
    m_bColNormsValid = false;
    if (refactor) refactorBasis(false);
    if (rule == SEP_STEEPEST) {
        if (!m_bRowNormsValid) DUAL_startWeights();
    } else if (rule == SEP_DANCIG) {
        m_bRowNormsValid = false;
    }
}

// ---------------------------------------------------------------------------------------
// Cost changes
// ---------------------------------------------------------------------------------------

// Makes the dual of the tight line at p zero by shifting costs. A basis row i shifts the costs
// of its columns by -d a_ij, which leaves every other dual unchanged; a bound row or a held
// column shifts its own cost by -d.
void CLP::makeDualFeasible(int p) {
    if (m_iPrtbNum == 0) {
        if (!storeObj()) {
            m_iPrtbNum = -1;
            return;
        }
        m_iPrtbNum = 1;
    }
    if (m_iPrtbNum < 0) return;
    const int k = m_iBasisSize;
    const double d = m_pdDual[p];
    double objChange = 0.0;
    if (p < k && m_piBasicRow[p] >= 0) {
        const int i = m_piBasicRow[p];
        for (int t = m_piRowFirst[i]; t >= 0; t = m_piRowNext[t]) {
            const int j = m_piEntryCol[t];
            const double dc = -d * m_pdEntryVal[t];
            m_pdCost[j] += dc;
            const int s = m_piColState[j];
            if (s >= SHIFT) {
                objChange += dc * m_pdBasicVal[s - SHIFT];
            } else {
                const double b = getHeldBound(j);
                objChange += dc * b;
                if (CLP::tightPosOf(s) >= k) m_dNonBasicObj += dc * b;
            }
        }
    } else {
        const int j = p < k ? ~m_piBasicRow[p] : m_piBasicCol[p];
        m_pdCost[j] -= d;
        const double b = getHeldBound(j);
        objChange = -d * b;
        if (p >= k) m_dNonBasicObj -= d * b;
    }
    m_pdDual[p] = 0.0;
    m_dObjVal += objChange;
}

// Perturbs the costs of the held columns near dual degeneracy: a column at its lower bound has
// its cost lowered, one at its upper bound raised, by a random multiple of the reduced-cost
// tolerance; both moves keep its reduced cost dual feasible.
void CLP::prtbObj() {
    if (m_iPrtbNum == 0) {
        if (!storeObj()) {
            m_iPrtbNum = -1;
            return;
        }
    }
    if (m_iPrtbNum < 0) return;
    refactorBasis(false);
    std::srand(static_cast<unsigned int>(m_iPrtbNum));
    const int k = m_iBasisSize, n = m_iColNum;
    const double oldNonBasicObj = m_dNonBasicObj;
    const double smallDual = m_dRedCostTol / 8.0;
    for (int p = k; p < n; ++p) {
        const int j = m_piBasicCol[p];
        const unsigned int type = m_puVarType[j];
        if (type & VAR_FIXED) continue;
        if (m_pdCostCopy != nullptr && std::fabs(m_pdCost[j] - m_pdCostCopy[j]) >= m_dZeroTol) continue;
        const double d = m_pdDual[p];
        const bool atLower = m_piColState[j] < 1;
        if (atLower) {
            if (d < -smallDual || !(type & VAR_HAS_LB)) continue;
            const double h = std::ldexp(m_dRedCostTol, std::rand() & 3);
            m_pdCost[j] -= h;
            m_pdDual[p] -= h;
            m_dNonBasicObj -= h * m_pdVarBd[2 * j];
        } else {
            if (d > smallDual || !(type & VAR_HAS_UB)) continue;
            const double h = std::ldexp(m_dRedCostTol, std::rand() & 3);
            m_pdCost[j] += h;
            m_pdDual[p] += h;
            m_dNonBasicObj += h * m_pdVarBd[2 * j + 1];
        }
    }
    m_dObjVal += m_dNonBasicObj - oldNonBasicObj;
    ++m_iPrtbNum;
}

// Perturbs, at the start of a run from a crash basis, the costs of held columns. Ties make the
// dual degenerate: held columns whose duals are zero give the ratio test several lines with ratio
// zero from the first iteration on, and columns that share one cost keep sharing their ratios
// after every pivot that treats them alike (on a transportation problem with costs 1..100 each
// cost is the cost of one column in a hundred). The periodic perturbation (prtbObj) comes too late
// and too small to help. Each cost moves by a share of its own magnitude (plus one, for costs near
// zero), times a factor in [1/2, 3/2) taken from a hash of the column index, so that the ties are
// broken the same way in every run and by every thread. The move keeps the dual feasible: a column
// at its lower bound has its cost lowered, one at its upper bound raised. The costs are restored at
// the end of the run, and what that undoes is settled by the primal method as after any
// perturbation.
//
// Which columns move depends on how many share a cost. The members of a class of T equal costs
// end up about share/T apart, and the ratio test takes every line within its tolerance of the
// smallest ratio as a tie (choosing among them by pivot size, then position, not by ratio): when
// share/T falls below that tolerance, the perturbation stops telling them apart, the choice leaves
// the other members slightly dual infeasible, their costs are shifted to zero duals and the
// degeneracy returns. With large classes (mean size beyond tolerance/share) every held column
// moves, by a share widened with the mean class size so that neighbours stay a tolerance apart,
// up to MAX_TIE_WIDENING. With small classes the distinct costs keep the ratios apart by
// themselves, and only the columns whose duals are zero move: the path stays that of the problem
// as built wherever it is not degenerate.
//
// Work array: m_pdAuxBuf[0 .. n-1] receives the cost magnitudes of the held columns, sorted.
void CLP::DUAL_perturbAtStart() {
    const int k = m_iBasisSize, n = m_iColNum;
    if (m_iPrtbNum != 0) return;
    double* costs = m_pdAuxBuf;
    int held = 0, zero = 0;
    for (int p = k; p < n; ++p) {
        const int j = m_piBasicCol[p];
        if (m_puVarType[j] & VAR_FIXED) continue;
        costs[held++] = std::fabs(m_pdCost[j]);
        if (std::fabs(m_pdDual[p]) <= m_dRedCostTol) ++zero;
    }
    if (held == 0) return;
    std::sort(costs, costs + held);
    int classes = 1;
    for (int c = 1; c < held; ++c)
        if (costs[c] != costs[c - 1]) ++classes;
    const double classSize = static_cast<double>(held) / classes;
    const double widening =
        std::min(MAX_TIE_WIDENING, std::max(1.0, classSize * m_dDualRatioTol / START_PERTURBATION));
    const bool everyColumn = widening > 1.0;
    if (!everyColumn && zero == 0) return;
    const double share = START_PERTURBATION * widening;
    if (!storeObj()) {
        m_iPrtbNum = -1;
        return;
    }
    const double oldNonBasicObj = m_dNonBasicObj;
    for (int p = k; p < n; ++p) {
        const int j = m_piBasicCol[p];
        const unsigned int type = m_puVarType[j];
        if ((type & VAR_FIXED) || (!everyColumn && std::fabs(m_pdDual[p]) > m_dRedCostTol)) continue;
        const double delta = share * (1.0 + std::fabs(m_pdCost[j])) * (0.5 + hashShare(j));
        if (m_piColState[j] < 1) {
            if (!(type & VAR_HAS_LB)) continue;
            m_pdCost[j] -= delta;
            m_pdDual[p] -= delta;
            m_dNonBasicObj -= delta * m_pdVarBd[2 * j];
        } else {
            if (!(type & VAR_HAS_UB)) continue;
            m_pdCost[j] += delta;
            m_pdDual[p] += delta;
            m_dNonBasicObj += delta * m_pdVarBd[2 * j + 1];
        }
    }
    m_dObjVal += m_dNonBasicObj - oldNonBasicObj;
    m_iPrtbNum = 1;
}

// ---------------------------------------------------------------------------------------
// Equations
// ---------------------------------------------------------------------------------------

bool CLP::checkInEq(int i, double& viol, bool& aboveRhs) {
    double act = 0.0;
    for (int t = m_piRowFirst[i]; t >= 0; t = m_piRowNext[t]) act += m_pdEntryVal[t] * getVarValue(m_piEntryCol[t]);
    viol = act - m_pdCtrSide[2 * i + 1];
    if (viol > m_dCtrTol) {
        aboveRhs = true;
        return false;
    }
    viol = m_pdCtrSide[2 * i] - act;
    if (viol > m_dCtrTol) {
        aboveRhs = false;
        return false;
    }
    return true;
}

int CLP::getViolatedEquation(double& viol, bool& aboveRhs) {
    const int me = m_iRowNum + m_iExtraRowNum;
    for (int p = m_iBasisSize; p < me; ++p) {
        const int i = m_piBasicRow[p];
        if ((m_puCtrType[i] & CTR_EQUATION) && !checkInEq(i, viol, aboveRhs)) return i + 1;
    }
    return 0;
}

void CLP::EquationsToDualBasis() {
    const int savedRule = m_iSepRule;
    const bool talk = (m_uMsgMask & (MSG_NO_LP | MSG_SILENT)) == 0 && m_iLogFreq > 0;
    m_iSepRule = SEP_PARTIAL;
    m_iCurMethod = 2;
    m_iDegItNum = 0;
    m_iItNum = 1;
    m_iSeekStop = 0;
    try {
        for (;;) {
            int leave = 0, enter = -1;
            bool side = false, degenerate = false;
            dualSeekPivot(leave, enter, side, degenerate, true);
            if (m_iSeekStop != 0) {
                // the search gave up: the equations placed so far stay in the basis
                m_iSeekStop = 0;
                break;
            }
            if (leave == 0) break;
            if (enter < 0) {
                m_bDualFeasible = false;
                break;
            }
            doPivot(leave, enter, side);
            if (degenerate) ++m_iDegItNum;
            if (talk && m_iItNum % m_iLogFreq == 0) __lpInfo();
            ++m_iItNum;
        }
    } catch (CException*) {
        m_iSepRule = savedRule;
        throw;
    }
    m_dObjVal = computeObjValue(true);
    m_iSepRule = savedRule;
}
