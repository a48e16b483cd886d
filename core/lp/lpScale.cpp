// Power-of-two scaling of the rows, the columns and the objective, and the unscaling of results.
//
// Scaled data (a' stored): a_ij 2^(r_i + s_j), sides 2^r_i, costs 2^(s_j + t), bounds 2^-s_j.
// Exponents live in signed bytes (m_pcRowScale, m_pcColScale); every computed exponent is clamped
// to [-128, 127] before it is stored, so a stored exponent is always the one applied.
// Columns for which the virtual isVarScalable is false keep exponent 0 under every method,
// including the shift of the factors.  Entries of value 0 (kept by changeEntry) carry no
// exponent and are ignored by every statistic.
// Every method keeps every row and column exponent within +-kScaleExpBound (the min-max and the
// ideal method after the shift, the heuristic methods in each of their passes), and gives up
// scaling the matrix when the exponents would leave its entries spread wider than unscaled: the
// simplex tolerances act on scaled values, so an exponent of e widens or narrows them by 2^|e| in
// the units of the problem.
// The ideal method's rounds (SCL_IdealScaling, SCL_computeLevels) work on the entries between
// different groups only, packed by column: each round walks them once for the tight arcs, whose
// components form the next groups, and takes the extremes of E + u_i + v_j per level difference,
// from which the step follows, from the entries near the level when they settle it, else from all
// of them.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "alloc.h"
#include "lp.h"
#include "misc.h"
#include "wideKernels.h"

#ifdef ZORVA_WIDE_KERNELS
#include <immintrin.h>
#endif

namespace {

const int kExpMin = -128;
const int kExpMax = 127;

// Largest column exponent the ideal method's rounding gives.
const int kIdealColExpCap = 16;

// Bound of every row and column exponent of every method.  Beyond it the feasibility and
// optimality tolerances, which the simplex applies to scaled values, stop meaning anything in the
// units of the problem (a row scaled by 2^-30 is feasible within 1e3, and a column scaled by 2^13
// is priced optimal with a reduced cost 2^13 times the tolerance).
const int kScaleExpBound = 4;

// The ideal method takes as candidates for the step of a round the entries with |E + u_i + v_j|
// within max(kIdealMinCandRoom, kIdealCandRoomFactor t (maxLevel + 1)) of the level, from the step
// t and the largest level number of the round before, less the entries that give arcs (see
// SCL_Groups::candCut), which the minimum keeps above the cut; the factor leaves room for the step
// to grow.  Any choice gives the same step: a round whose candidates cannot settle it walks every
// entry.
const double kIdealMinCandRoom = 0.1;
const double kIdealCandRoomFactor = 2.0;

// A candidate costs more than an entry of the walk over the columns (its position and column are
// read as well), so the candidates are walked on their own only when they are at most
// kIdealSparseCandNum in kIdealSparseCandDen of the packed entries.
const int kIdealSparseCandNum = 2;
const int kIdealSparseCandDen = 3;

// The walk of a round lists the entries at or above the candidates' cut without a branch on their
// values when the share of them in the round before lay between these bounds; outside, the branch
// is nearly always decided one way, and the listing of every entry costs more than it saves. On
// the netlib problems the walk is about a quarter faster where the share lies within (fit1d,
// agg2) and a few percent slower where it lies below 0.08 (wood1p).
const double kIdealBranchFreeLow = 0.08;
const double kIdealBranchFreeHigh = 0.92;

// When the candidates do not settle the step, their step t_c still bounds it, and the walk over
// every entry passes over the entries with |E + u_i + v_j| below L - t_c (maxLevel + 1) less this
// margin, whose bounds are all above t_c: the margin covers the rounding of that cut and of the
// bounds.  The cut is below zero, and no entry is passed over, unless t_c (maxLevel + 1) < L, so
// the operands then stay below a few thousand, rounded to 2^-52 relative.
const double kIdealSkipMargin = 1e-9;

// Exponent of a packed position whose entry has left its column's slice: a NaN, so that its value
// of E + u_i + v_j is a NaN too and fails every comparison with a cut.
const double kLeftPosition = std::numeric_limits<double>::quiet_NaN();

// Entries below this binary exponent are ignored by the ideal method.
const int kIdealTinyExp = -17;

// Entries below this binary exponent do not count for the smallest exponent of the statistics.
const int kStatTinyExp = -16;

// Normalised exponent F(v): |v| = f 2^F, 0.5 <= f < 1.
inline int normExp(double v) { return MISC::binaryExponent(v); }

// Binary exponent E(v) = F(v) - 1: 2^E <= |v| < 2^(E+1).
inline int binExp(double v) { return normExp(v) - 1; }

inline int clampExp(long long e) { return e < kExpMin ? kExpMin : (e > kExpMax ? kExpMax : static_cast<int>(e)); }

inline int clampExpD(double e) {
    if (!(e > kExpMin)) return kExpMin; // also NaN
    if (e > kExpMax) return kExpMax;
    return static_cast<int>(e);
}

// Entry exponent statistics of the matrix of lp as stored (expSign 0), as it would be with the
// exponents of its exponent arrays applied (expSign 1), or with them taken off (expSign -1):
// `range` = max(-smallest binary exponent >= -16, largest binary exponent) as the "Max exp"
// figure, `widest` = largest magnitude of any binary exponent.
void entryExpStats(const CLP& lp, int expSign, int& range, int& widest) {
    int minExp = INT_MAX, maxExp = -INT_MAX;
    widest = 0;
    for (int j = 0; j < lp.m_iColNum; ++j) {
        const int s = lp.m_pcColScale[j];
        for (int e = lp.m_piColFirst[j]; e >= 0; e = lp.m_piColNext[e]) {
            const double a = lp.m_pdEntryVal[e];
            if (a == 0.0) continue;
            const int E = binExp(a) + expSign * (s + lp.m_pcRowScale[lp.m_piEntryRow[e]]);
            if (E >= kStatTinyExp && E < minExp) minExp = E;
            if (E > maxExp) maxExp = E;
            widest = std::max(widest, std::abs(E));
        }
    }
    range = std::max(-minExp, maxExp);
}

// Multiplies entries, sides, costs and bounds by the powers of two of the exponent arrays
// (expSign 1), or divides them by those powers (expSign -1), which takes off exponents that were
// applied before.  The costs take the column exponents only.
void applyExponents(CLP& lp, int expSign = 1) {
    for (int j = 0; j < lp.m_iColNum; ++j) {
        const int s = lp.m_pcColScale[j];
        for (int e = lp.m_piColFirst[j]; e >= 0; e = lp.m_piColNext[e]) {
            const int r = lp.m_pcRowScale[lp.m_piEntryRow[e]];
            if (r + s != 0) lp.m_pdEntryVal[e] = std::ldexp(lp.m_pdEntryVal[e], expSign * (r + s));
        }
    }
    for (int i = 0; i < lp.m_iRowNum; ++i) {
        const int r = expSign * lp.m_pcRowScale[i];
        if (r == 0) continue;
        if (lp.m_puCtrType[i] & CLP::CTR_HAS_LHS) lp.m_pdCtrSide[2 * i] = std::ldexp(lp.m_pdCtrSide[2 * i], r);
        if (lp.m_puCtrType[i] & CLP::CTR_HAS_RHS) lp.m_pdCtrSide[2 * i + 1] = std::ldexp(lp.m_pdCtrSide[2 * i + 1], r);
    }
    for (int j = 0; j < lp.m_iColNum; ++j) {
        const int s = expSign * lp.m_pcColScale[j];
        if (s == 0) continue;
        lp.m_pdCost[j] = std::ldexp(lp.m_pdCost[j], s);
        if (lp.m_puVarType[j] & CLP::VAR_HAS_LB) lp.m_pdVarBd[2 * j] = std::ldexp(lp.m_pdVarBd[2 * j], -s);
        if (lp.m_puVarType[j] & CLP::VAR_HAS_UB) lp.m_pdVarBd[2 * j + 1] = std::ldexp(lp.m_pdVarBd[2 * j + 1], -s);
    }
}

// Sets every row and column exponent to 0.
void clearExponents(CLP& lp) {
    for (int i = 0; i < lp.m_iRowNum; ++i) lp.m_pcRowScale[i] = 0;
    for (int j = 0; j < lp.m_iColNum; ++j) lp.m_pcColScale[j] = 0;
}

// Sane range of the exponents of the min-max and the ideal method.  Balancing the entries may
// ask for exponents far apart (rows down to 2^-53 on maros-r7); each is held within
// +-kScaleExpBound.  When the bounded exponents would leave the entries spread wider than
// unscaled, the matrix stays unscaled.  Columns that may not be scaled stay at 0 either way.
void boundExponents(CLP& lp) {
    for (int i = 0; i < lp.m_iRowNum; ++i)
        lp.m_pcRowScale[i] = static_cast<signed char>(std::clamp<int>(lp.m_pcRowScale[i], -kScaleExpBound, kScaleExpBound));
    for (int j = 0; j < lp.m_iColNum; ++j)
        lp.m_pcColScale[j] = static_cast<signed char>(std::clamp<int>(lp.m_pcColScale[j], -kScaleExpBound, kScaleExpBound));
    int range0, widest0, range1, widest1;
    entryExpStats(lp, 0, range0, widest0);
    entryExpStats(lp, 1, range1, widest1);
    if (range1 > range0 || widest1 > widest0) {
        clearExponents(lp);
    }
}

// The heuristic passes scale the stored data as they go, each holding its exponents within
// +-kScaleExpBound (CLP::SCL_heuristicStep).  When they leave the entries spread wider than they
// were unscaled, all their scaling is taken off again, which is exact for data in the normal
// range (the exponents are small).
void undoWideningScaling(CLP& lp) {
    int range0, widest0, range1, widest1;
    entryExpStats(lp, -1, range0, widest0);
    entryExpStats(lp, 0, range1, widest1);
    if (range1 > range0 || widest1 > widest0) {
        applyExponents(lp, -1);
        clearExponents(lp);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Driver
// ---------------------------------------------------------------------------------------------

void CLP::scaleMatrix() {
    clearExponents(*this);
    m_iObjScaleExp = 0;
    if (m_iScalingMethod == 2) return;
    const bool silent = (m_uMsgMask & MSG_SILENT) != 0;
    if (!silent) infoMessage("Scaling...", 0);
    int minExp;
    int b = SCL_getMaxEntryExponent(minExp);
    if (b > 2) {
        switch (m_iScalingMethod) {
        case 0: SCL_MinMaxScale(b); break;
        case 1: SCL_IdealScaling(b); break;
        case 3: SCL_HScale(10, true, true); break;
        case 4: SCL_HScale(10, true, false); break;
        case 5: SCL_HScale(10, false, true); break;
        case 6: SCL_HScale(10, false, false); break;
        default: break;
        }
        b = SCL_getMaxEntryExponent(minExp);
    }
    SCL_scaleObj();
    if (!silent) {
        std::snprintf(m_cpMsgBuf, sizeof m_cpMsgBuf, "Min exp = %d,  Max exp = %d\n", minExp, b);
        infoMessage(m_cpMsgBuf, 0);
    }
}

int CLP::SCL_getMaxEntryExponent(int& minExp) {
    minExp = INT_MAX;
    int maxE = -INT_MAX;
    for (int j = 0; j < m_iColNum; ++j) {
        for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e]) {
            const double a = m_pdEntryVal[e];
            if (a == 0.0) continue;
            const int E = binExp(a);
            if (E >= kStatTinyExp && E < minExp) minExp = E;
            if (E > maxE) maxE = E;
        }
    }
    return -minExp > maxE ? -minExp : maxE;
}

// ---------------------------------------------------------------------------------------------
// Method 0: min-max scaling by bisection over the level
// ---------------------------------------------------------------------------------------------

// Work arrays: an int block of its own for the two node lists; m_piAuxBuf[0..m+n) as marks
// (through SCL_estimateExponent, left cleared).
void CLP::SCL_MinMaxScale(int maxExp) {
    const long long N = static_cast<long long>(m_iRowNum) + m_iColNum;
    int* lists = zorva::allocArray<int>(2 * N + 1, m_cpMsgBuf, "CLP::SCL_MinMaxScale(): ");
    int* listA = lists;
    int* listB = lists + N;
    int lo = 0, hi = maxExp, mid = maxExp / 2;
    for (;;) {
        if (SCL_estimateExponent(mid, listA, listB, false)) {
            if (lo >= mid) break;
            hi = mid;
            mid = (lo + mid) / 2;
        } else {
            lo = mid + 1;
            mid = (lo + hi) / 2;
            if (lo >= hi) break;
        }
    }
    // The bisection applies a level it has seen pass, except when no level up to maxExp passes:
    // entries too small for the statistics behind maxExp (below 2^-16, such as the remainders
    // that cancellation leaves in a reduced row) can ask for a larger level. The labels of a
    // test that failed are no balanced scaling; those of one stopped at the exponent bound are
    // not even exponents, and applied as such they shrink whole rows and columns far below the
    // zero tolerance, so that the simplex solves another problem. Such a problem stays unscaled.
    if (!SCL_estimateExponent(lo, listA, listB, true)) clearExponents(*this);
    delete[] lists;
    SCL_scaleMatrix();
}

// Work arrays: listA and listB (N = m + n ints each, from the caller); m_piAuxBuf[0..N) holds the
// queued marks of the next list and is left cleared.  The labels live in the exponent arrays.
bool CLP::SCL_estimateExponent(int level, int* listA, int* listB, bool apply) {
    const int m = m_iRowNum, n = m_iColNum, N = m + n;
    const int L = level;
    signed char* rho = m_pcRowScale;
    signed char* gam = m_pcColScale;
    int* mark = m_piAuxBuf;
    for (int i = 0; i < m; ++i) rho[i] = 0;
    for (int j = 0; j < n; ++j) gam[j] = 0;
    for (int k = 0; k < N; ++k) mark[k] = 0;
    int g = 0;
    int* cur = listA;
    int* next = listB;
    int curNum = N; // pass 1 scans every node in index order
    for (int k = 0; k < N; ++k) cur[k] = k;
    const int maxPass = N <= 2 ? 1 : N - 1;
    bool ok = false, stopped = false;
    for (int pass = 1;; ++pass) {
        int nextNum = 0;
        bool gLowered = false;
        auto queue = [&](int node) {
            if (!mark[node]) {
                mark[node] = 1;
                next[nextNum++] = node;
            }
        };
        for (int q = 0; q < curNum && !stopped; ++q) {
            const int node = cur[q];
            if (node < m) {
                const int i = node;
                for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
                    const double a = m_pdEntryVal[e];
                    if (a == 0.0) continue;
                    const int j = m_piEntryCol[e];
                    const long long h = static_cast<long long>(binExp(a)) + L + rho[i];
                    if (h < -128) {
                        stopped = true;
                        break;
                    }
                    if (isVarScalable(j)) {
                        if (h < gam[j]) {
                            gam[j] = static_cast<signed char>(h);
                            queue(m + j);
                        }
                    } else if (h < g) {
                        g = static_cast<int>(h);
                        if (!gLowered) {
                            gLowered = true;
                            for (int jj = 0; jj < n; ++jj)
                                if (!isVarScalable(jj)) queue(m + jj);
                        }
                    }
                }
            } else {
                const int j = node - m;
                const long long f = isVarScalable(j) ? static_cast<long long>(gam[j]) + L : g;
                for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e]) {
                    const double a = m_pdEntryVal[e];
                    if (a == 0.0) continue;
                    const int i = m_piEntryRow[e];
                    const long long h = f - binExp(a);
                    if (h < -128) {
                        stopped = true;
                        break;
                    }
                    if (h < rho[i]) {
                        rho[i] = static_cast<signed char>(h);
                        queue(i);
                    }
                }
            }
        }
        for (int k = 0; k < nextNum; ++k) mark[next[k]] = 0;
        if (stopped) break;
        if (nextNum == 0) {
            ok = true;
            break;
        }
        if (pass >= maxPass) break;
        int* t = cur;
        cur = next;
        next = t;
        curNum = nextNum;
    }
    if (apply && !stopped) {
        // Labels to exponents, clamped to the signed-byte range (g - gamma and rho - g may reach
        // 128).
        for (int j = 0; j < n; ++j)
            gam[j] = static_cast<signed char>(isVarScalable(j) ? clampExp(static_cast<long long>(g) - gam[j]) : 0);
        for (int i = 0; i < m; ++i) rho[i] = static_cast<signed char>(clampExp(static_cast<long long>(rho[i]) - g));
    }
    if (stopped && apply) {
        // The labels reached so far are used as they are; columns that may not be scaled keep 0.
        for (int j = 0; j < n; ++j)
            if (!isVarScalable(j)) gam[j] = 0;
    }
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Method 1: ideal scaling (parametric, strongly connected components of tight arcs)
// ---------------------------------------------------------------------------------------------

// Work arrays of the ideal method, slices of one int block and one double block made once per
// call.  Groups are numbered 0 .. G-1 and only ever merge, so an entry whose row and column share a
// group keeps its value of E + u_i + v_j for good and can neither give an arc nor bound a step: the
// method keeps only the other entries (nonzero, binary exponent at least kIdealTinyExp), packed
// column-wise in the order of the column lists, and drops those that fall inside a group as soon
// as the groups merge: they leave their column's slice, whose end moves up, so no other column
// moves.  Only a column whose group a round formed from several groups can lose entries.  A round
// walks the packed entries once for the tight arcs between groups (SCL_computeLevels), and for the
// step (SCL_IdealScaling) either the candidates found on that walk or all packed entries again.
struct SCL_Groups {
    int m = 0, n = 0;
    int G = 0;                // current number of groups
    int* rowGroup = nullptr;  // [m] group of each row
    int* colGroup = nullptr;  // [n] group of each column
    int* rowLevel = nullptr;  // [m] level of the group of each row, for the step of a round
    int* colStart = nullptr;  // [n] column j holds positions colStart[j] .. colEnd[j] - 1
    int* colEnd = nullptr;    // [n] end of the positions of column j; entries leave from there
    int* colRow = nullptr;    // [nnz] row of each position
    double* colExp = nullptr; // [nnz] binary exponent of each position; NaN once its entry has left
    double* entryX = nullptr; // [nnz] E + u_i + v_j of each position in the current round
    int* arcPos = nullptr;    // [nnz] positions of the tight arcs, listed by the wide walk
    int* arcTo = nullptr;     // [nnz] the group each arc of the round leads to
    int* colOf = nullptr;     // [nnz] column of each position (entries never change columns)
    int* candPos = nullptr;   // [nnz] positions of the candidates of the round (see candRoom)
    int candNum = 0;
    int packedNum = 0;        // number of packed entries in the current round
    int packedEnd = 0;        // positions in use: the slices of all columns lie in [0, packedEnd)
    int liveNum = 0;          // packed entries (between groups) now; the next round walks as many
    double keptShare = 1.0;   // share of the packed entries at or above the cut in the last round
    // Entries with candCut <= |E + u_i + v_j| < arcCut, where candCut = L - candRoom, are the
    // candidates of a round for its step.  candRoom >= 0.1 puts every entry that gives an arc
    // (|E + u_i + v_j| >= arcCut) above candCut; those entries are no candidates: an arc between
    // two groups that stay apart bounds the step by at least (L + arcCut) / (maxLevel + 1).
    double candRoom = HUGE_VAL;
    double candCut = -HUGE_VAL;
    double arcCut = HUGE_VAL;
    // The arcs leaving group g form a list: arcFirst[g] (-1 for none), then arcNext of each arc;
    // arcTo holds the group an arc leads to.
    int* arcFirst = nullptr;  // [G]
    int* arcNext = nullptr;   // [nnz]
    int* index = nullptr;     // [G] search state per group (see SCL_computeLevels)
    int* low = nullptr;       // [G] low link
    int* cursor = nullptr;    // [G] next arc of each group on the search path
    int* path = nullptr;      // [G] search path
    int* stack = nullptr;     // [G] component stack
    int* comp = nullptr;      // [G] component (new group) of each old group
    int* out = nullptr;       // [G] 1 + largest level of a finished component reached by an arc
    int* level = nullptr;     // [G] level number of each new group
    int* multi = nullptr;     // [G] 1 when the new group is made of more than one group
    int maxLevel = 0;         // largest level number of the round
    bool merged = false;      // whether the round merged groups (and put entries inside one)
    // [2 G0 - 1] each, indexed by kLevelDiffBase + (row level - column level): smallest and largest
    // E + u_i + v_j of the entries with that difference in the current round; only the slots
    // within +-maxLevel are set and read.
    double* lowX = nullptr;
    double* highX = nullptr;
    int levelDiffBase = 0;    // G0 - 1, the slot of difference 0
};

// The step of a round of the ideal method from the extremes of E + u_i + v_j per level difference
// dd (row level less column level) in w: the largest t that keeps every entry between groups within
// the level L.  The step t lowers L by t and an entry's x = E + u_i + v_j by dd t, so L + x shrinks
// by (dd + 1) t and L - x by (1 - dd) t: an entry bounds t by (L + x) / (dd + 1) when dd > 0, by
// (L - x) / (1 - dd) when dd < 0, and by the smaller of L + x and L - x when dd = 0.  Rounded
// sums and quotients by a positive number are monotone in x, so the smallest bound over the entries
// of one difference is the bound of its smallest x (dd > 0), of its largest x (dd < 0) or the
// smaller of the two (dd = 0): the same value as the smallest over the entries one by one.
double idealStep(double L, const SCL_Groups& w) {
    double t = 1e20;
    const int base = w.levelDiffBase;
    for (int dd = -w.maxLevel; dd <= w.maxLevel; ++dd) {
        const double lo = w.lowX[base + dd], hi = w.highX[base + dd];
        if (lo > hi) continue; // no entry of this difference
        double c;
        if (dd > 0) c = (L + lo) / (dd + 1);
        else if (dd < 0) c = (L - hi) / (1 - dd);
        else c = std::min(L + lo, L - hi);
        if (c < t) t = c;
    }
    return t;
}

#ifdef ZORVA_WIDE_KERNELS
namespace {

// The walk of a round of the ideal method (see SCL_computeLevels) over all packed positions
// [0, end), eight at a time: x = E + u_i + v_j into entryX; the positions with |x| >= arcCut
// (the arcs) are listed in arcPos, those with candCut <= |x| < arcCut (the candidates) in candPos,
// both in increasing order. The columns' slices lie in increasing order of the column, so this is
// the order of the walk column by column. The positions that entries have left carry the exponent
// NaN (see SCL_Groups::colExp): their x is NaN, which no comparison lists. Each lane makes the same
// two additions in the same order as the walk entry by entry, so every x and every listed position
// are the same to the last bit. candNum and arcNum receive the lengths of the lists.
__attribute__((target("avx512f"))) void walkPackedWide(const int* colRow, const int* colOf, const double* colExp,
                                                        const double* u, const double* v, double candCut,
                                                        double arcCut, int end, double* entryX, int* candPos,
                                                        int& candNum, int* arcPos, int& arcNum) {
    const __m512d candLanes = _mm512_set1_pd(candCut);
    const __m512d arcLanes = _mm512_set1_pd(arcCut);
    // positions r .. r + 7 in the low eight of sixteen lanes (the masks leave the others unused)
    const __m512i laneOffset = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __mmask8 allLanes = 0xFF;
    const __m512d zero = _mm512_setzero_pd();
    int cands = 0;
    int arcs = 0;
    int r = 0;
    for (; r + 8 <= end; r += 8) {
        const __m256i rows = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colRow + r));
        const __m256i cols = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colOf + r));
        const __m512d ui = _mm512_mask_i32gather_pd(zero, allLanes, rows, u, sizeof(double));
        const __m512d vj = _mm512_mask_i32gather_pd(zero, allLanes, cols, v, sizeof(double));
        const __m512d x = _mm512_add_pd(_mm512_add_pd(_mm512_loadu_pd(colExp + r), ui), vj);
        _mm512_storeu_pd(entryX + r, x);
        const __m512d magnitude = _mm512_abs_pd(x);
        const __mmask8 aboveCand = _mm512_cmp_pd_mask(magnitude, candLanes, _CMP_GE_OQ);
        if (aboveCand == 0) continue; // arcCut >= candCut: no arc either
        const __mmask8 arc = _mm512_cmp_pd_mask(magnitude, arcLanes, _CMP_GE_OQ);
        const __mmask8 cand = static_cast<__mmask8>(aboveCand & ~arc);
        const __m512i positions = _mm512_add_epi32(_mm512_set1_epi32(r), laneOffset);
        _mm512_mask_compressstoreu_epi32(candPos + cands, static_cast<__mmask16>(cand), positions);
        _mm512_mask_compressstoreu_epi32(arcPos + arcs, static_cast<__mmask16>(arc), positions);
        cands += __builtin_popcount(static_cast<unsigned int>(cand));
        arcs += __builtin_popcount(static_cast<unsigned int>(arc));
    }
    for (; r < end; ++r) {
        const double x = colExp[r] + u[colRow[r]] + v[colOf[r]];
        entryX[r] = x;
        const double magnitude = std::fabs(x);
        if (magnitude >= arcCut) arcPos[arcs++] = r;
        else if (magnitude >= candCut) candPos[cands++] = r;
    }
    candNum = cands;
    arcNum = arcs;
}

} // namespace
#endif

// Work arrays: m_pdAuxBuf[0..m+n) holds the potentials u (rows) then v (columns) and is left
// holding them; the other arrays are two blocks of their own, made once per call.
void CLP::SCL_IdealScaling(int maxExp) {
    const int m = m_iRowNum, n = m_iColNum;
    int d = 0;
    for (int j = 0; j < n; ++j)
        if (!isVarScalable(j)) ++d;
    long long nnz = 0;
    for (int j = 0; j < n; ++j)
        for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e])
            if (m_pdEntryVal[e] != 0.0 && binExp(m_pdEntryVal[e]) >= kIdealTinyExp) ++nnz;
    const long long G0 = static_cast<long long>(m) + (n - d) + (d > 0 ? 1 : 0);
    const long long total = 2LL * m + 3LL * n + 6 * nnz + 10 * G0;
    int* block = zorva::allocArray<int>(total, m_cpMsgBuf, "CLP::SCL_IdealScaling(): ");
    double* expBlock = nullptr;
    const long long diffSlots = G0 > 0 ? 2 * G0 - 1 : 1;
    try {
        expBlock = zorva::allocArray<double>(2 * nnz + 2 * diffSlots, m_cpMsgBuf, "CLP::SCL_IdealScaling(): ");
    } catch (...) {
        delete[] block;
        throw;
    }
    // Both blocks are written in full by the first round (and every round reads them).
    zorva::prefaultBlock(block, sizeof(int) * static_cast<size_t>(total));
    zorva::prefaultBlock(expBlock, sizeof(double) * static_cast<size_t>(2 * nnz + 2 * diffSlots));
    SCL_Groups w;
    w.m = m;
    w.n = n;
    int* p = block;
    w.rowGroup = p; p += m;
    w.colGroup = p; p += n;
    w.rowLevel = p; p += m;
    w.colStart = p; p += n;
    w.colEnd = p; p += n;
    w.colRow = p; p += nnz;
    w.arcPos = p; p += nnz;
    w.arcTo = p; p += nnz;
    w.colOf = p; p += nnz;
    w.candPos = p; p += nnz;
    w.arcNext = p; p += nnz;
    w.arcFirst = p; p += G0;
    w.index = p; p += G0;
    w.low = p; p += G0;
    w.cursor = p; p += G0;
    w.path = p; p += G0;
    w.stack = p; p += G0;
    w.comp = p; p += G0;
    w.out = p; p += G0;
    w.level = p; p += G0;
    w.multi = p; p += G0;
    w.colExp = expBlock;
    w.entryX = expBlock + nnz;
    w.lowX = expBlock + 2 * nnz;
    w.highX = w.lowX + diffSlots;
    w.levelDiffBase = static_cast<int>((diffSlots - 1) / 2);

    // Packed entries, in the order of the column lists.
    int q = 0;
    for (int j = 0; j < n; ++j) {
        w.colStart[j] = q;
        for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e]) {
            const double a = m_pdEntryVal[e];
            if (a == 0.0) continue;
            const int E = binExp(a);
            if (E < kIdealTinyExp) continue;
            w.colRow[q] = m_piEntryRow[e];
            w.colOf[q] = j;
            w.colExp[q++] = E;
        }
        w.colEnd[j] = q;
    }
    w.packedEnd = q;
    w.liveNum = q;

    // Initial groups: the columns that may not be scaled (group 0, when any), every row, every
    // scalable column.  No entry lies inside a group.
    int G = 0;
    if (d > 0) {
        for (int j = 0; j < n; ++j)
            if (!isVarScalable(j)) w.colGroup[j] = G;
        ++G;
    }
    for (int i = 0; i < m; ++i) w.rowGroup[i] = G++;
    for (int j = 0; j < n; ++j)
        if (isVarScalable(j)) w.colGroup[j] = G++;
    w.G = G;

    double* u = m_pdAuxBuf;
    double* v = m_pdAuxBuf + m;
    for (int i = 0; i < m + n; ++i) m_pdAuxBuf[i] = 0.0;

    const bool anyEntry = nnz > 0;

    double L = maxExp;
    // Rounds are bounded for safety; on any real matrix the level falls below 0.49 or the groups
    // merge into one long before.
    for (int round = 0; round < 100000 && L >= 0.49; ++round) {
        const bool success = SCL_computeLevels(L, w);
        if (!success || !anyEntry) break;
        // The extremes of E + u_i + v_j (from the arc search) per level difference, for the step.
        // After a merge, the entries it has put inside a group leave the packed arrays here.
        const int base = w.levelDiffBase;
        for (int dd = -w.maxLevel; dd <= w.maxLevel; ++dd) {
            w.lowX[base + dd] = HUGE_VAL;
            w.highX[base + dd] = -HUGE_VAL;
        }
        const int* rowGroup = w.rowGroup;
        const int* colGroup = w.colGroup;
        const int* rowLevel = w.rowLevel;
        const int* level = w.level;
        const int* colStart = w.colStart;
        int* colEnd = w.colEnd;
        int* colRow = w.colRow;
        double* colExp = w.colExp;
        const double* entryX = w.entryX;
        double* lowX = w.lowX;
        double* highX = w.highX;
        const int* multi = w.multi;
        const bool merged = w.merged;
        for (int j = 0; j < n && merged; ++j) {
            const int cg = colGroup[j];
            if (!multi[cg]) continue;
            const int slot0 = base - level[cg];
            const int begin = colStart[j];
            const int end = colEnd[j];
            // The group of column j was formed in this round: the entries of its rows that
            // joined the group leave the column; the others move up over them, from the
            // first entry that leaves on.
            int r = begin;
            for (; r < end; ++r) {
                const int i = colRow[r];
                if (rowGroup[i] == cg) break;
                const double x = entryX[r];
                const int slot = slot0 + rowLevel[i];
                lowX[slot] = std::min(lowX[slot], x);
                highX[slot] = std::max(highX[slot], x);
            }
            if (r == end) continue;
            int kept = r;
            for (++r; r < end; ++r) {
                const int i = colRow[r];
                if (rowGroup[i] == cg) continue;
                colRow[kept] = i;
                colExp[kept++] = colExp[r];
                const double x = entryX[r];
                const int slot = slot0 + rowLevel[i];
                lowX[slot] = std::min(lowX[slot], x);
                highX[slot] = std::max(highX[slot], x);
            }
            // The positions left behind are marked, so that a walk over all positions passes them.
            for (int gap = kept; gap < end; ++gap) colExp[gap] = kLeftPosition;
            w.liveNum -= end - kept;
            colEnd[j] = kept;
        }
        // In the other columns every entry lies between groups.  When the candidates are few, they
        // come first: an entry with |x| < candCut has each of its bounds (see idealStep) at least
        // R / (maxLevel + 1) with R = L - candCut >= 0 (rounded sums and quotients by a positive
        // number are monotone).  An entry with |x| >= arcCut gave an arc between its groups; as
        // they stay apart, the group at the arc's tail has the higher level, so the arc's entry
        // has dd >= 1 when x > 0 and dd <= -1 when x < 0, and its bound, (L + |x|) / (|dd| + 1),
        // is at least A = (L + arcCut) / (maxLevel + 1).  When the step of the candidates is at
        // most both, it is the step of all entries; otherwise every entry is walked.
        const int candNum = w.candNum;
        double t = HUGE_VAL;
        bool stepKnown = false;
        const bool sparse =
            static_cast<long long>(candNum) * kIdealSparseCandDen <= static_cast<long long>(w.packedNum) * kIdealSparseCandNum;
        if (sparse) {
            for (int k = 0; k < candNum; ++k) {
                const int r = w.candPos[k];
                const int cg = colGroup[w.colOf[r]];
                if (merged && multi[cg]) continue;
                const double x = entryX[r];
                const int slot = base - level[cg] + rowLevel[colRow[r]];
                lowX[slot] = std::min(lowX[slot], x);
                highX[slot] = std::max(highX[slot], x);
            }
            t = idealStep(L, w);
            const double room = L - w.candCut;
            stepKnown = room >= 0.0 && t <= room / (w.maxLevel + 1) && t <= (L + w.arcCut) / (w.maxLevel + 1);
        }
        if (!stepKnown) {
            // An entry with |x| < xSkip has room L - |x| > t_c (maxLevel + 1), so each of its
            // bounds exceeds t_c, the step of entries that are walked anyway.
            const double xSkip = sparse ? L - t * (w.maxLevel + 1) - kIdealSkipMargin : -HUGE_VAL;
            for (int j = 0; j < n; ++j) {
                const int cg = colGroup[j];
                if (merged && multi[cg]) continue;
                const int slot0 = base - level[cg];
                const int end = colEnd[j];
                for (int r = colStart[j]; r < end; ++r) {
                    const double x = entryX[r];
                    if (std::fabs(x) < xSkip) continue;
                    const int slot = slot0 + rowLevel[colRow[r]];
                    lowX[slot] = std::min(lowX[slot], x);
                    highX[slot] = std::max(highX[slot], x);
                }
            }
            t = idealStep(L, w);
        }
        if (t > 1000) break;
        // The next round's candidates: the steps and levels of neighbouring rounds are alike.
        w.candRoom = std::max(kIdealMinCandRoom, kIdealCandRoomFactor * t * (w.maxLevel + 1));
        L -= t;
        for (int i = 0; i < m; ++i) u[i] -= w.rowLevel[i] * t;
        for (int j = 0; j < n; ++j) v[j] += w.level[w.colGroup[j]] * t;
    }

    // Rounding.  A column that may not be scaled pins the common offset of the potentials (its
    // exponent is 0).
    double shift = 0.5;
    bool pinned = false;
    for (int j = n - 1; j >= 0; --j)
        if (!isVarScalable(j)) {
            shift += v[j];
            pinned = true;
            break;
        }
    // Otherwise the offset is free: lowering every u and raising every v by the same amount
    // changes no entry.  The steps only ever lower rows and raise columns, so on long chains of
    // groups the column potentials drift far above the cap (to 39 on scrs8, 68 on maros-r7) and
    // the cap would then shrink whole columns of entries instead of just fixing the offset.
    // Moving the offset by an integer keeps every sum r_i + s_j of the rounding.
    if (!pinned) {
        double top = -HUGE_VAL;
        for (int j = 0; j < n; ++j) top = std::max(top, std::ceil(v[j] - shift));
        if (top > kIdealColExpCap) shift += top - kIdealColExpCap;
    }
    for (int i = 0; i < m; ++i) m_pcRowScale[i] = static_cast<signed char>(clampExpD(std::floor(u[i] + shift)));
    for (int j = 0; j < n; ++j) {
        if (!isVarScalable(j)) {
            m_pcColScale[j] = 0;
            continue;
        }
        const double s = std::min(std::ceil(v[j] - shift), static_cast<double>(kIdealColExpCap));
        m_pcColScale[j] = static_cast<signed char>(clampExpD(s));
    }
    delete[] expBlock;
    delete[] block;
    SCL_scaleMatrix();
}

// One round of the ideal method on the groups w: collects the tight arcs between groups at level L
// (and keeps E + u_i + v_j of every packed entry for the step), finds the strongly connected
// components of the arc graph (Tarjan, iterative), makes them the new groups and gives each its
// level number in w.level (and each row the level of its group in w.rowLevel): 0 without leaving
// arcs, else one more than the largest level its arcs reach.  The components and their levels do
// not depend on the order of the search.  Returns whether more than one group remains.  Uses the
// potentials in m_pdAuxBuf.
bool CLP::SCL_computeLevels(double L, SCL_Groups& w) {
    const int n = w.n;
    const int G = w.G;
    const double* u = m_pdAuxBuf;
    const double* v = m_pdAuxBuf + w.m;
    // An entry of row i and column j gives the arc row -> column when E + u_i + v_j >= rowCut
    // and the arc column -> row when E + u_i + v_j <= 0.1 - L.  A rounded difference changes only
    // its sign when its operands swap, so 0.1 - L is exactly -rowCut and the entry gives an arc
    // exactly when |E + u_i + v_j| >= rowCut.  The rounds run at L >= 0.49, where rowCut > 0: an
    // entry gives at most one arc, towards the column when its value is positive.
    const double rowCut = L - 0.1;
    const int* colStart = w.colStart;
    const int* colEnd = w.colEnd;
    const int* colRow = w.colRow;
    const double* colExp = w.colExp;
    const int* rowGroup = w.rowGroup;
    const int* colGroup = w.colGroup;
    double* entryX = w.entryX;
    int* arcTo = w.arcTo;
    // Each arc is put at the head of its tail's list as it is found.
    int* arcFirst = w.arcFirst;
    int* arcNext = w.arcNext;
    for (int g = 0; g < G; ++g) arcFirst[g] = -1;
    int arcNum = 0;
    auto addArc = [&](int i, int cg, double x) {
        const int rg = rowGroup[i];
        const bool toCol = x > 0.0;
        const int from = toCol ? rg : cg;
        arcTo[arcNum] = toCol ? cg : rg;
        arcNext[arcNum] = arcFirst[from];
        arcFirst[from] = arcNum++;
    };
    // The candidates for the step (see SCL_Groups::candRoom) are kept on the way; candCut <=
    // rowCut, so the arcs are found among the entries above candCut, and they are kept apart from
    // the candidates.
    const double candCut = L - w.candRoom;
    int* candPos = w.candPos;
    const int* colOf = w.colOf;
    int candNum = 0;
    const int packedNum = w.liveNum;
    int keptNum = 0;
    bool walked = false;
#ifdef ZORVA_WIDE_KERNELS
    if (zorva::wideKernelsActive()) {
        // The walk lists the positions of the arcs in arcPos; each then gives its arc.
        int* arcPos = w.arcPos;
        int arcListed = 0;
        walkPackedWide(colRow, colOf, colExp, u, v, candCut, rowCut, w.packedEnd, entryX, candPos, candNum, arcPos,
                       arcListed);
        for (int a = 0; a < arcListed; ++a) {
            const int r = arcPos[a];
            addArc(colRow[r], colGroup[colOf[r]], entryX[r]);
        }
        keptNum = candNum + arcListed;
        walked = true;
    }
#endif
    if (!walked) {
        // The entries at or above the cut, in the order of the packed arrays, go to candPos: where
        // the share of them lay between kIdealBranchFreeLow and kIdealBranchFreeHigh in the round
        // before, without a branch on their values (whether an entry lies there then follows no
        // pattern the hardware could predict), and with one otherwise (then the branch is nearly
        // always taken or nearly always not, and listing every entry would cost more).
        const bool branchFree = w.keptShare > kIdealBranchFreeLow && w.keptShare < kIdealBranchFreeHigh;
        for (int j = 0; j < n; ++j) {
            const int end = colEnd[j];
            const double vj = v[j];
            if (branchFree) {
                for (int r = colStart[j]; r < end; ++r) {
                    const double x = colExp[r] + u[colRow[r]] + vj;
                    entryX[r] = x;
                    candPos[keptNum] = r;
                    keptNum += std::fabs(x) >= candCut;
                }
            } else {
                for (int r = colStart[j]; r < end; ++r) {
                    const double x = colExp[r] + u[colRow[r]] + vj;
                    entryX[r] = x;
                    if (std::fabs(x) >= candCut) candPos[keptNum++] = r;
                }
            }
        }
        // The listed entries with |x| >= rowCut give arcs, the others are the candidates.
        for (int c = 0; c < keptNum; ++c) {
            const int r = candPos[c];
            const double x = entryX[r];
            if (std::fabs(x) >= rowCut) {
                addArc(colRow[r], colGroup[colOf[r]], x);
                continue;
            }
            candPos[candNum++] = r;
        }
    }
    w.keptShare = packedNum > 0 ? static_cast<double>(keptNum) / packedNum : 0.0;
    w.candCut = candCut;
    w.arcCut = rowCut;
    w.candNum = candNum;
    w.packedNum = packedNum;
    // The search state of a group is one number: kUnvisited, its visit number (>= 0) while it is
    // on the component stack, or kFinishedLevel0 - level once its component is finished, so that
    // an arc into it reaches level + 1 = -1 - state.  A group without leaving arcs is a component
    // of its own at level 0; it is finished before the search, which then only enters groups with
    // leaving arcs.  The numbering of the new groups changes nothing but their names, and neither
    // does the order of the arcs in the lists (the newest first).
    const int kUnvisited = -1;
    const int kFinishedLevel0 = -2;
    int* state = w.index;
    int* low = w.low;
    int* out = w.out;
    int* path = w.path;
    int* stack = w.stack;
    int* comp = w.comp;
    int* level = w.level;
    int* multi = w.multi;
    int counter = 0, newG = 0;
    int maxLevel = 0;
    int* cursor = w.cursor;
    // Group g becomes a new group of its own, finished at level lev.
    auto finishAlone = [&](int g, int lev) {
        const int nc = newG++;
        state[g] = kFinishedLevel0 - lev;
        comp[g] = nc;
        multi[nc] = 0;
        level[nc] = lev;
        if (lev > maxLevel) maxLevel = lev;
    };
    for (int g = 0; g < G; ++g) {
        if (arcFirst[g] < 0) finishAlone(g, 0);
        else state[g] = kUnvisited;
    }

    for (int g0 = 0; g0 < G; ++g0) {
        if (state[g0] != kUnvisited) continue;
        // Nearly every search starts at a group whose arcs all lead into finished components (on
        // the netlib problems 98 in 100): the search would find it a component of its own and
        // complete it at once, with the level its arcs give. It is completed here in the same
        // way, without the stacks. (No group is on the component stack between starts, so a
        // state above kFinishedLevel0 is an unvisited group.)
        int leafLevel = 0;
        int arc = arcFirst[g0];
        for (; arc >= 0; arc = arcNext[arc]) {
            const int s = state[arcTo[arc]];
            if (s > kFinishedLevel0) break;
            if (-1 - s > leafLevel) leafLevel = -1 - s;
        }
        if (arc < 0) {
            finishAlone(g0, leafLevel);
            continue;
        }
        // Both stacks are empty between starts: every search completes all its components.
        int pathLen = 0, stackLen = 0;
        int g = g0;
        state[g] = low[g] = counter++;
        out[g] = 0;
        cursor[g] = arcFirst[g];
        stack[stackLen++] = g;
        path[pathLen++] = g;
        while (pathLen > 0) {
            g = path[pathLen - 1];
            int c = cursor[g];
            // The arcs of g up to the first one into an unvisited group.
            int lowG = low[g], outG = out[g];
            int h = -1;
            for (; c >= 0; c = arcNext[c]) {
                const int hh = arcTo[c];
                const int s = state[hh];
                if (s == kUnvisited) {
                    h = hh;
                    c = arcNext[c];
                    break;
                }
                if (s >= 0) {
                    // hh is on the component stack: the same component as g.
                    if (s < lowG) lowG = s;
                } else if (-1 - s > outG) {
                    // hh belongs to a finished component, whose level is known.
                    outG = -1 - s;
                }
            }
            cursor[g] = c;
            low[g] = lowG;
            out[g] = outG;
            if (h >= 0) {
                state[h] = low[h] = counter++;
                out[h] = 0;
                cursor[h] = arcFirst[h];
                stack[stackLen++] = h;
                path[pathLen++] = h;
                continue;
            }
            --pathLen;
            const int parent = pathLen > 0 ? path[pathLen - 1] : -1;
            if (parent >= 0 && lowG < low[parent]) low[parent] = lowG;
            if (lowG != state[g]) continue;
            // g roots a component: its groups, on the stack from g up, become one new group.
            int lev;
            if (stack[stackLen - 1] == g) {
                lev = outG;
                finishAlone(g, lev);
                --stackLen;
            } else {
                const int nc = newG++;
                int first = stackLen;
                do {
                    --first;
                } while (stack[first] != g);
                lev = 0;
                for (int k = first; k < stackLen; ++k)
                    if (out[stack[k]] > lev) lev = out[stack[k]];
                for (int k = first; k < stackLen; ++k) {
                    const int gg = stack[k];
                    state[gg] = kFinishedLevel0 - lev;
                    comp[gg] = nc;
                }
                multi[nc] = 1;
                level[nc] = lev;
                if (lev > maxLevel) maxLevel = lev;
                stackLen = first;
            }
            // The tree arc from the parent leaves the parent's component.
            if (parent >= 0 && lev + 1 > out[parent]) out[parent] = lev + 1;
        }
    }
    w.maxLevel = maxLevel;
    int* rowGroupW = w.rowGroup;
    int* colGroupW = w.colGroup;
    int* rowLevelW = w.rowLevel;
    for (int i = 0; i < w.m; ++i) {
        const int g = comp[rowGroupW[i]];
        rowGroupW[i] = g;
        rowLevelW[i] = level[g];
    }
    for (int j = 0; j < n; ++j) colGroupW[j] = comp[colGroupW[j]];
    w.merged = newG < G;
    w.G = newG;
    return newG > 1;
}

// ---------------------------------------------------------------------------------------------
// Methods 3 to 6: heuristic averaging scaling
// ---------------------------------------------------------------------------------------------

// The step by which a heuristic pass moves a line whose exponent is `current` and whose entries
// ask for `wanted`: the accumulated exponent stays within +-kScaleExpBound.  Left to the averages
// alone, the passes drive exponents of lines with a few large or small entries far out (rows to
// 2^13 and columns to 2^-11 on pilot), where the simplex ends with reduced costs that are optimal
// in scaled units only.
int CLP::SCL_heuristicStep(int current, long long wanted) {
    const long long target = std::clamp<long long>(current + wanted, -kScaleExpBound, kScaleExpBound);
    return static_cast<int>(target - current);
}

void CLP::SCL_HScale(int rounds, bool flag, bool finalRowPass) {
    for (int r = 0; r < rounds; ++r) {
        SCL_HScaleRows(flag);
        SCL_HScaleColumns(flag);
    }
    if (finalRowPass) SCL_HScaleRows(flag);
    undoWideningScaling(*this);
}

void CLP::SCL_HScaleRows(bool flag) {
    for (int i = 0; i < m_iRowNum; ++i) SCL_HScaleRow(i, flag);
}

void CLP::SCL_HScaleRow(int i, bool /*flag: does not change the result*/) {
    long long sum = 0;
    int cnt = 0;
    for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
        if (m_pdEntryVal[e] == 0.0) continue;
        sum += normExp(m_pdEntryVal[e]);
        ++cnt;
    }
    if (cnt == 0) return;
    const long long a = sum / cnt;
    const int p = SCL_heuristicStep(m_pcRowScale[i], 1 - a);
    if (p == 0) return;
    if (m_puCtrType[i] & CTR_HAS_LHS) m_pdCtrSide[2 * i] = std::ldexp(m_pdCtrSide[2 * i], p);
    if (m_puCtrType[i] & CTR_HAS_RHS) m_pdCtrSide[2 * i + 1] = std::ldexp(m_pdCtrSide[2 * i + 1], p);
    for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) m_pdEntryVal[e] = std::ldexp(m_pdEntryVal[e], p);
    m_pcRowScale[i] = static_cast<signed char>(m_pcRowScale[i] + p);
}

void CLP::SCL_HScaleColumns(bool flag) {
    for (int j = 0; j < m_iColNum; ++j) SCL_HScaleColumn(j, flag);
}

void CLP::SCL_HScaleColumn(int j, bool /*flag: does not change the result*/) {
    if (!isVarScalable(j)) return;
    long long sum = 0;
    int cnt = 0;
    for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e]) {
        if (m_pdEntryVal[e] == 0.0) continue;
        sum += normExp(m_pdEntryVal[e]);
        ++cnt;
    }
    if (cnt == 0) return;
    const long long a = sum / cnt;
    const int p = SCL_heuristicStep(m_pcColScale[j], 1 - a);
    if (p == 0) return;
    m_pdCost[j] = std::ldexp(m_pdCost[j], p);
    if (m_puVarType[j] & VAR_HAS_LB) m_pdVarBd[2 * j] = std::ldexp(m_pdVarBd[2 * j], -p);
    if (m_puVarType[j] & VAR_HAS_UB) m_pdVarBd[2 * j + 1] = std::ldexp(m_pdVarBd[2 * j + 1], -p);
    for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e]) m_pdEntryVal[e] = std::ldexp(m_pdEntryVal[e], p);
    m_pcColScale[j] = static_cast<signed char>(m_pcColScale[j] + p);
}

// ---------------------------------------------------------------------------------------------
// Applying the exponents, shift of the factors, objective scaling, unscaling
// ---------------------------------------------------------------------------------------------

// The exponents of the min-max and the ideal method are held in their sane range after the shift
// (boundExponents): either method balances the entries alone and may ask for rows and columns
// scaled by 2^-30 and more, where the tolerances no longer hold in the units of the problem.
void CLP::SCL_scaleMatrix() {
    if (isPureLP()) SCL_ShiftScaleFactors();
    boundExponents(*this);
    applyExponents(*this);
}

void CLP::SCL_ShiftScaleFactors() {
    int lo = INT_MAX, hi = INT_MIN;
    bool any = false;
    auto take = [&](int x) {
        any = true;
        if (x < lo) lo = x;
        if (x > hi) hi = x;
    };
    for (int j = 0; j < m_iColNum; ++j) {
        // Columns that may not be scaled do not move, so their bounds do not count.
        if (!isVarScalable(j)) continue;
        const int s = m_pcColScale[j];
        if ((m_puVarType[j] & VAR_HAS_LB) && std::fabs(m_pdVarBd[2 * j]) > m_dZeroTol) take(binExp(m_pdVarBd[2 * j]) - s);
        if ((m_puVarType[j] & VAR_HAS_UB) && std::fabs(m_pdVarBd[2 * j + 1]) > m_dZeroTol)
            take(binExp(m_pdVarBd[2 * j + 1]) - s);
    }
    for (int i = 0; i < m_iRowNum; ++i) {
        const int r = m_pcRowScale[i];
        if ((m_puCtrType[i] & CTR_HAS_LHS) && std::fabs(m_pdCtrSide[2 * i]) > m_dZeroTol) take(binExp(m_pdCtrSide[2 * i]) + r);
        if ((m_puCtrType[i] & CTR_HAS_RHS) && std::fabs(m_pdCtrSide[2 * i + 1]) > m_dZeroTol)
            take(binExp(m_pdCtrSide[2 * i + 1]) + r);
    }
    if (!any) return;
    const long long d = (-static_cast<long long>(lo) - 1 - hi) / 4; // truncated toward zero
    if (d == 0) return;
    // Columns that may not be scaled keep exponent 0; every exponent stays a signed byte.
    for (int j = 0; j < m_iColNum; ++j)
        if (isVarScalable(j)) m_pcColScale[j] = static_cast<signed char>(clampExp(m_pcColScale[j] - d));
    for (int i = 0; i < m_iRowNum; ++i) m_pcRowScale[i] = static_cast<signed char>(clampExp(m_pcRowScale[i] + d));
}

void CLP::SCL_scaleObj() {
    int loF = 10000, hiF = -10000;
    long long sum = 0;
    int cnt = 0;
    for (int j = 0; j < m_iColNum; ++j) {
        const double c = m_pdCost[j];
        if (!(std::fabs(c) > m_dZeroTol)) continue;
        const int F = normExp(c);
        if (F > hiF) hiF = F;
        if (F >= -9) {
            if (F < loF) loF = F;
            sum += F;
            ++cnt;
        }
    }
    if (loF >= hiF || cnt == 0) {
        m_iObjScaleExp = 0;
        return;
    }
    const long long a = sum / cnt;
    long long p = 1 - (loF + hiF + 4 * a) / 6;
    if (a + p < -16) {
        p = -16 - loF;
    } else if (p > -3 && p < 3) {
        m_iObjScaleExp = 0;
        return;
    }
    m_iObjScaleExp = static_cast<int>(p);
    for (int j = 0; j < m_iColNum; ++j) m_pdCost[j] = std::ldexp(m_pdCost[j], m_iObjScaleExp);
}

void CLP::unscaleMatrix() {
    const int t = m_iObjScaleExp;
    const double mult = m_dObjMult;
    m_iObjScaleExp = 0;
    m_dObjMult = 1.0;
    for (int j = 0; j < m_iColNum; ++j) {
        const int s = m_pcColScale[j];
        m_pdCost[j] = std::ldexp(m_pdCost[j], -t - s) * mult;
        if (s != 0) {
            if (m_puVarType[j] & VAR_HAS_LB) m_pdVarBd[2 * j] = std::ldexp(m_pdVarBd[2 * j], s);
            if (m_puVarType[j] & VAR_HAS_UB) m_pdVarBd[2 * j + 1] = std::ldexp(m_pdVarBd[2 * j + 1], s);
        }
    }
    for (int i = 0; i < m_iRowNum; ++i) {
        const int r = m_pcRowScale[i];
        if (r == 0) continue;
        if (m_puCtrType[i] & CTR_HAS_LHS) m_pdCtrSide[2 * i] = std::ldexp(m_pdCtrSide[2 * i], -r);
        if (m_puCtrType[i] & CTR_HAS_RHS) m_pdCtrSide[2 * i + 1] = std::ldexp(m_pdCtrSide[2 * i + 1], -r);
    }
    for (int j = 0; j < m_iColNum; ++j) {
        const int s = m_pcColScale[j];
        for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e]) {
            const int r = m_pcRowScale[m_piEntryRow[e]];
            if (r + s != 0) m_pdEntryVal[e] = std::ldexp(m_pdEntryVal[e], -r - s);
        }
    }
    clearExponents(*this);
}
