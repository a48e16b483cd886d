// power-of-two scaling of rows, columns and the objective, and unscaling.
//
// Scaled data (a' stored): a_ij 2^(r_i + s_j), sides 2^r_i, costs 2^(s_j + t), bounds 2^-s_j.
// Exponents live in signed bytes (m_pcRowScale, m_pcColScale); every computed exponent is clamped
// to [-128, 127] before it is stored (mended), so a stored exponent is always the one applied.
// Columns for which the virtual isVarScalable is false keep exponent 0 under every method,
// including the shift of the factors (mended).  Entries of value 0 (kept by changeEntry) carry no
// exponent and are ignored by every statistic.
// The ideal method keeps every row and column exponent within +-kScaleExpBound after the shift,
// and gives up scaling the matrix when the exponents would leave its entries spread wider than
// unscaled: the simplex tolerances act on scaled values, so an exponent of e widens or narrows
// them by 2^|e| in the units of the problem.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <new>

#include "alloc.h"
#include "lp.h"
#include "misc.h"

namespace {

const int kExpMin = -128;
const int kExpMax = 127;

// Largest column exponent the ideal method's rounding gives.
const int kIdealColExpCap = 16;

// Bound of every row and column exponent of the ideal method after the shift.  Beyond it the
// feasibility and optimality tolerances, which the simplex applies to scaled values, stop meaning
// anything in the units of the problem (a row scaled by 2^-30 is feasible within 1e3).
const int kScaleExpBound = 4;

// Entries below this binary exponent are ignored by the ideal method.
const int kIdealTinyExp = -17;

// Entries below this binary exponent do not count for the smallest exponent of the statistics.
const int kStatTinyExp = -16;

// Relative and absolute margins of the division test of the ideal method's step.
const double kQuotientSlack = 0x1p-40;
const double kQuotientTiny = 1e-290;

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

// Entry exponent statistics of the matrix of lp as it would be with the exponents in its exponent
// arrays: `range` = max(-smallest binary exponent >= -16, largest binary exponent) as the "Max exp"
// figure, `widest` = largest magnitude of any binary exponent.
void entryExpStats(const CLP& lp, bool scaled, int& range, int& widest) {
    int minExp = INT_MAX, maxExp = -INT_MAX;
    widest = 0;
    for (int j = 0; j < lp.m_iColNum; ++j) {
        const int s = scaled ? lp.m_pcColScale[j] : 0;
        for (int e = lp.m_piColFirst[j]; e >= 0; e = lp.m_piColNext[e]) {
            const double a = lp.m_pdEntryVal[e];
            if (a == 0.0) continue;
            const int E = binExp(a) + s + (scaled ? lp.m_pcRowScale[lp.m_piEntryRow[e]] : 0);
            if (E >= kStatTinyExp && E < minExp) minExp = E;
            if (E > maxExp) maxExp = E;
            widest = std::max(widest, std::abs(E));
        }
    }
    range = std::max(-minExp, maxExp);
}

// Multiplies entries, sides, costs and bounds by the powers of two of the exponent arrays.
void applyExponents(CLP& lp) {
    for (int j = 0; j < lp.m_iColNum; ++j) {
        const int s = lp.m_pcColScale[j];
        for (int e = lp.m_piColFirst[j]; e >= 0; e = lp.m_piColNext[e]) {
            const int r = lp.m_pcRowScale[lp.m_piEntryRow[e]];
            if (r + s != 0) lp.m_pdEntryVal[e] = std::ldexp(lp.m_pdEntryVal[e], r + s);
        }
    }
    for (int i = 0; i < lp.m_iRowNum; ++i) {
        const int r = lp.m_pcRowScale[i];
        if (r == 0) continue;
        if (lp.m_puCtrType[i] & CLP::CTR_HAS_LHS) lp.m_pdCtrSide[2 * i] = std::ldexp(lp.m_pdCtrSide[2 * i], r);
        if (lp.m_puCtrType[i] & CLP::CTR_HAS_RHS) lp.m_pdCtrSide[2 * i + 1] = std::ldexp(lp.m_pdCtrSide[2 * i + 1], r);
    }
    for (int j = 0; j < lp.m_iColNum; ++j) {
        const int s = lp.m_pcColScale[j];
        if (s == 0) continue;
        lp.m_pdCost[j] = std::ldexp(lp.m_pdCost[j], s);
        if (lp.m_puVarType[j] & CLP::VAR_HAS_LB) lp.m_pdVarBd[2 * j] = std::ldexp(lp.m_pdVarBd[2 * j], -s);
        if (lp.m_puVarType[j] & CLP::VAR_HAS_UB) lp.m_pdVarBd[2 * j + 1] = std::ldexp(lp.m_pdVarBd[2 * j + 1], -s);
    }
}

// Sane range of the ideal method's exponents (mended).  Balancing the entries may ask for
// exponents far apart (rows down to 2^-53 on maros-r7); each is held within +-kScaleExpBound.
// When the bounded exponents would leave the entries spread wider than unscaled, the matrix stays
// unscaled.  Columns that may not be scaled stay at 0 either way.
void boundExponents(CLP& lp) {
    for (int i = 0; i < lp.m_iRowNum; ++i)
        lp.m_pcRowScale[i] = static_cast<signed char>(std::clamp<int>(lp.m_pcRowScale[i], -kScaleExpBound, kScaleExpBound));
    for (int j = 0; j < lp.m_iColNum; ++j)
        lp.m_pcColScale[j] = static_cast<signed char>(std::clamp<int>(lp.m_pcColScale[j], -kScaleExpBound, kScaleExpBound));
    int range0, widest0, range1, widest1;
    entryExpStats(lp, false, range0, widest0);
    entryExpStats(lp, true, range1, widest1);
    if (range1 > range0 || widest1 > widest0) {
        for (int i = 0; i < lp.m_iRowNum; ++i) lp.m_pcRowScale[i] = 0;
        for (int j = 0; j < lp.m_iColNum; ++j) lp.m_pcColScale[j] = 0;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Driver
// ---------------------------------------------------------------------------------------------

void CLP::scaleMatrix() {
    for (int i = 0; i < m_iRowNum; ++i) m_pcRowScale[i] = 0;
    for (int j = 0; j < m_iColNum; ++j) m_pcColScale[j] = 0;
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
    SCL_estimateExponent(lo, listA, listB, true);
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
        // Labels to exponents, clamped to the signed-byte range (mended: g - gamma and rho - g
        // may reach 128).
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

// Group arrays of the ideal method, slices of one int block, and the entries the method looks at
// (nonzero, binary exponent at least kIdealTinyExp) packed row-wise and column-wise in the order of
// the entry lists, with their binary exponents, so that the rounds neither chase the lists nor
// recompute an exponent.
struct SCL_Groups {
    int m = 0, n = 0;
    int G = 0;             // current number of groups
    int* start = nullptr;  // [G + 1] group starts in members
    int* members = nullptr; // [m + n] member lines: row i, or ~j for column j
    int* rowGroup = nullptr; // [m]
    int* colGroup = nullptr; // [n]
    int* newStart = nullptr; // [G + 1] replacements for the next round
    int* newMembers = nullptr; // [m + n]
    int* index = nullptr;  // [G] search index per group, -1 = unvisited
    int* low = nullptr;    // [G] low link
    int* state = nullptr;  // [G] 1 = on the component stack; after completion: component number
    int* level = nullptr;  // [G] level number of each new group (indexed by component)
    int* cursor = nullptr; // [G] member cursor of each group on the search path
    int* rowCur = nullptr; // [m] position of the next entry of each row in rowCol
    int* colCur = nullptr; // [n] position of the next entry of each column in colRow
    int* path = nullptr;   // [G] search path
    int* stack = nullptr;  // [G] component stack
    int* comp = nullptr;   // [G] component of each old group
    int* out = nullptr;    // [G] 1 + largest level of a finished component reached by an arc
    int* rowLevel = nullptr; // [m] level of the group of each row, for the step of a round
    int* rowStart = nullptr; // [m + 1] row i holds positions rowStart[i] .. rowStart[i + 1) - 1
    int* rowCol = nullptr;   // [nnz] column of each row position
    double* rowExp = nullptr; // [nnz] binary exponent of each row position
    int* colStart = nullptr; // [n + 1]
    int* colRow = nullptr;   // [nnz] row of each column position
    double* colExp = nullptr; // [nnz] binary exponent of each column position
};

// False only when num / D (D >= 1) is surely not below t, which spares a division in the step of
// the ideal method.  num >= t D + margin, with a margin far above the rounding of t D, gives
// num / D > t exactly, hence a rounded quotient of at least t.
inline bool quotientMayBeBelow(double num, int D, double t) {
    const double td = t * D;
    return !(num >= td + (std::fabs(td) * kQuotientSlack + kQuotientTiny));
}

// Removes from the packed entries of w those whose row and column share a group, keeping the
// order of the others.
static void dropInnerEntries(SCL_Groups& w) {
    int q = 0;
    for (int i = 0; i < w.m; ++i) {
        const int begin = w.rowStart[i], end = w.rowStart[i + 1];
        w.rowStart[i] = q;
        for (int r = begin; r < end; ++r) {
            if (w.colGroup[w.rowCol[r]] == w.rowGroup[i]) continue;
            w.rowCol[q] = w.rowCol[r];
            w.rowExp[q++] = w.rowExp[r];
        }
    }
    w.rowStart[w.m] = q;
    q = 0;
    for (int j = 0; j < w.n; ++j) {
        const int begin = w.colStart[j], end = w.colStart[j + 1];
        w.colStart[j] = q;
        for (int r = begin; r < end; ++r) {
            if (w.rowGroup[w.colRow[r]] == w.colGroup[j]) continue;
            w.colRow[q] = w.colRow[r];
            w.colExp[q++] = w.colExp[r];
        }
    }
    w.colStart[w.n] = q;
}

// Work arrays: m_pdAuxBuf[0..m+n) holds the potentials u (rows) then v (columns) and is left
// holding them; the group arrays and the packed entries are two blocks of their own, made once
// per call.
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
    const long long total = 3LL * (m + n) + 2 * (G0 + 1) + 9 * G0 + 2 * static_cast<long long>(m + n) + 10 +
                            G0 + m + (static_cast<long long>(m) + n + 2) + 2 * nnz;
    int* block = zorva::allocArray<int>(total, m_cpMsgBuf, "CLP::SCL_IdealScaling(): ");
    double* expBlock = nullptr;
    try {
        expBlock = zorva::allocArray<double>(2 * nnz, m_cpMsgBuf, "CLP::SCL_IdealScaling(): ");
    } catch (...) {
        delete[] block;
        throw;
    }
    SCL_Groups w;
    w.m = m;
    w.n = n;
    int* p = block;
    w.start = p; p += G0 + 1;
    w.newStart = p; p += G0 + 1;
    w.members = p; p += m + n;
    w.newMembers = p; p += m + n;
    w.rowGroup = p; p += m;
    w.colGroup = p; p += n;
    w.index = p; p += G0;
    w.low = p; p += G0;
    w.state = p; p += G0;
    w.level = p; p += G0;
    w.cursor = p; p += G0;
    w.path = p; p += G0;
    w.stack = p; p += G0;
    w.comp = p; p += G0;
    w.out = p; p += G0;
    w.rowLevel = p; p += m;
    w.rowCur = p; p += m;
    w.colCur = p; p += n;
    w.rowStart = p; p += m + 1;
    w.colStart = p; p += n + 1;
    w.rowCol = p; p += nnz;
    w.colRow = p; p += nnz;
    w.rowExp = expBlock;
    w.colExp = expBlock + nnz;

    // Packed entries, in the order of the row and column lists.
    int q = 0;
    for (int i = 0; i < m; ++i) {
        w.rowStart[i] = q;
        for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
            const double a = m_pdEntryVal[e];
            if (a == 0.0) continue;
            const int E = binExp(a);
            if (E < kIdealTinyExp) continue;
            w.rowCol[q] = m_piEntryCol[e];
            w.rowExp[q++] = E;
        }
    }
    w.rowStart[m] = q;
    q = 0;
    for (int j = 0; j < n; ++j) {
        w.colStart[j] = q;
        for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e]) {
            const double a = m_pdEntryVal[e];
            if (a == 0.0) continue;
            const int E = binExp(a);
            if (E < kIdealTinyExp) continue;
            w.colRow[q] = m_piEntryRow[e];
            w.colExp[q++] = E;
        }
    }
    w.colStart[n] = q;

    // Initial groups: the columns that may not be scaled (group 0, when any), every row, every
    // scalable column.
    int G = 0, k = 0;
    if (d > 0) {
        w.start[G] = k;
        for (int j = 0; j < n; ++j)
            if (!isVarScalable(j)) {
                w.members[k++] = ~j;
                w.colGroup[j] = G;
            }
        ++G;
    }
    for (int i = 0; i < m; ++i) {
        w.start[G] = k;
        w.members[k++] = i;
        w.rowGroup[i] = G++;
    }
    for (int j = 0; j < n; ++j)
        if (isVarScalable(j)) {
            w.start[G] = k;
            w.members[k++] = ~j;
            w.colGroup[j] = G++;
        }
    w.start[G] = k;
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
        for (int i = 0; i < m; ++i) w.rowLevel[i] = w.level[w.rowGroup[i]];
        double t = 1e20;
        long long inner = 0; // entries whose row and column share a group
        for (int j = 0; j < n; ++j) {
            const int cg = w.colGroup[j];
            const int kap = w.level[cg];
            const double vj = v[j];
            for (int r = w.colStart[j]; r < w.colStart[j + 1]; ++r) {
                const int i = w.colRow[r];
                const int rg = w.rowGroup[i];
                if (rg == cg) {
                    ++inner;
                    continue;
                }
                const double x = w.colExp[r] + u[i] + vj;
                const int dd = w.rowLevel[i] - kap;
                if (dd == 0) {
                    // Both quotients have divisor 1, which leaves them exact.
                    const double c1 = L + x, c2 = L - x;
                    if (c1 < t) t = c1;
                    if (c2 < t) t = c2;
                    continue;
                }
                if (dd > 0) {
                    if (quotientMayBeBelow(L + x, dd + 1, t)) {
                        const double c = (L + x) / (dd + 1);
                        if (c < t) t = c;
                    }
                } else {
                    if (quotientMayBeBelow(L - x, 1 - dd, t)) {
                        const double c = (L - x) / (1 - dd);
                        if (c < t) t = c;
                    }
                }
            }
        }
        if (t > 1000) break;
        // Groups only ever merge, so an entry inside a group stays inside: once they are a fair
        // share, drop them from the packed entries for the rounds to come.
        if (inner > 0 && inner * 8 >= w.colStart[n]) dropInnerEntries(w);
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
    // the cap then shrinks whole columns of entries instead of just fixing the offset (mended).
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
    // As SCL_scaleMatrix, with the exponents held in their sane range after the shift.
    if (isPureLP()) SCL_ShiftScaleFactors();
    boundExponents(*this);
    applyExponents(*this);
}

// One round of the ideal method on the groups w: finds the strongly
// connected components of the arc graph at level L (Tarjan, iterative), makes them the new groups
// (numbered in completion order) and gives each its level number in work->level.  Returns whether
// more than one group remains.  Uses the potentials in m_pdAuxBuf and the packed entries of w.
bool CLP::SCL_computeLevels(double L, SCL_Groups& w) {
    const int m = w.m;
    const int G = w.G;
    const double* u = m_pdAuxBuf;
    const double* v = m_pdAuxBuf + m;
    // An entry of row i and column j gives the arc row -> column when E + u_i + v_j >= rowCut
    // and the arc column -> row when E + u_i + v_j <= colCut.
    const double rowCut = L - 0.1;
    const double colCut = 0.1 - L;
    for (int g = 0; g < G; ++g) {
        w.index[g] = -1;
        w.state[g] = 0;
    }
    // Positions the entry cursor of line at its first entry.
    auto startLine = [&](int line) {
        if (line >= 0) w.rowCur[line] = w.rowStart[line];
        else w.colCur[~line] = w.colStart[~line];
    };
    // Next arc target of group g from its cursors, or -1 when its arcs are exhausted.
    auto nextArc = [&](int g) -> int {
        while (w.cursor[g] < w.start[g + 1]) {
            const int line = w.members[w.cursor[g]];
            if (line >= 0) {
                const int i = line;
                const double ui = u[i];
                const int end = w.rowStart[i + 1];
                for (int r = w.rowCur[i]; r < end; ++r) {
                    const int j = w.rowCol[r];
                    if (!(w.rowExp[r] + ui + v[j] >= rowCut)) continue;
                    const int h = w.colGroup[j];
                    if (h == g) continue;
                    w.rowCur[i] = r + 1;
                    return h;
                }
                w.rowCur[i] = end;
            } else {
                const int j = ~line;
                const double vj = v[j];
                const int end = w.colStart[j + 1];
                for (int r = w.colCur[j]; r < end; ++r) {
                    const int i = w.colRow[r];
                    if (!(w.colExp[r] + u[i] + vj <= colCut)) continue;
                    const int h = w.rowGroup[i];
                    if (h == g) continue;
                    w.colCur[j] = r + 1;
                    return h;
                }
                w.colCur[j] = end;
            }
            ++w.cursor[g];
            if (w.cursor[g] < w.start[g + 1]) startLine(w.members[w.cursor[g]]);
        }
        return -1;
    };
    auto enter = [&](int g, int& counter, int& pathLen, int& stackLen) {
        w.index[g] = w.low[g] = counter++;
        w.state[g] = 1;
        w.out[g] = 0;
        w.stack[stackLen++] = g;
        w.path[pathLen++] = g;
        w.cursor[g] = w.start[g];
        if (w.start[g] < w.start[g + 1]) startLine(w.members[w.start[g]]);
    };
    int counter = 0, newG = 0, newK = 0;
    for (int g0 = 0; g0 < G; ++g0) {
        if (w.index[g0] >= 0) continue;
        int pathLen = 0, stackLen = 0;
        // Both stacks are empty between starts: every search completes all its components.
        enter(g0, counter, pathLen, stackLen);
        while (pathLen > 0) {
            const int g = w.path[pathLen - 1];
            const int h = nextArc(g);
            if (h >= 0) {
                if (w.index[h] < 0) {
                    enter(h, counter, pathLen, stackLen);
                } else if (w.state[h] == 1) {
                    // h is on the component stack: the same component as g.
                    if (w.index[h] < w.low[g]) w.low[g] = w.index[h];
                } else {
                    // h belongs to a finished component, whose level is known.
                    const int reach = w.level[w.comp[h]] + 1;
                    if (reach > w.out[g]) w.out[g] = reach;
                }
                continue;
            }
            --pathLen;
            const int parent = pathLen > 0 ? w.path[pathLen - 1] : -1;
            if (parent >= 0 && w.low[g] < w.low[parent]) w.low[parent] = w.low[g];
            if (w.low[g] == w.index[g]) {
                // Pop the component; its groups become new group newG.
                const int c = newG++;
                w.newStart[c] = newK;
                int top;
                int first = stackLen;
                do {
                    top = w.stack[--first];
                } while (top != g);
                for (int q = first; q < stackLen; ++q) {
                    const int gg = w.stack[q];
                    w.state[gg] = 2;
                    w.comp[gg] = c;
                    for (int k = w.start[gg]; k < w.start[gg + 1]; ++k) w.newMembers[newK++] = w.members[k];
                }
                // Level: 0 without leaving arcs, else one more than the largest level reached.
                int lev = 0;
                for (int q = first; q < stackLen; ++q)
                    if (w.out[w.stack[q]] > lev) lev = w.out[w.stack[q]];
                w.level[c] = lev;
                stackLen = first;
                // The tree arc from the parent leaves the parent's component.
                if (parent >= 0 && lev + 1 > w.out[parent]) w.out[parent] = lev + 1;
            }
        }
    }
    w.newStart[newG] = newK;
    // Install the new groups.
    for (int c = 0; c <= newG; ++c) w.start[c] = w.newStart[c];
    for (int k = 0; k < newK; ++k) w.members[k] = w.newMembers[k];
    for (int c = 0; c < newG; ++c)
        for (int k = w.start[c]; k < w.start[c + 1]; ++k) {
            const int line = w.members[k];
            if (line >= 0) w.rowGroup[line] = c;
            else w.colGroup[~line] = c;
        }
    w.G = newG;
    return newG > 1;
}

// ---------------------------------------------------------------------------------------------
// Methods 3 to 6: heuristic averaging scaling
// ---------------------------------------------------------------------------------------------

void CLP::SCL_HScale(int rounds, bool flag, bool finalRowPass) {
    for (int r = 0; r < rounds; ++r) {
        SCL_HScaleRows(flag);
        SCL_HScaleColumns(flag);
    }
    if (finalRowPass) SCL_HScaleRows(flag);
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
    // The accumulated exponent stays in the signed-byte range (mended): p is cut accordingly.
    const int p = clampExp(m_pcRowScale[i] + 1 - a) - m_pcRowScale[i];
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
    const int p = clampExp(m_pcColScale[j] + 1 - a) - m_pcColScale[j];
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

void CLP::SCL_scaleMatrix() {
    if (isPureLP()) SCL_ShiftScaleFactors();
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
        // Columns that may not be scaled do not move, so their bounds do not count (mended).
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
    // Mended: columns that may not be scaled keep exponent 0; every exponent stays a signed byte.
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
    for (int i = 0; i < m_iRowNum; ++i) m_pcRowScale[i] = 0;
    for (int j = 0; j < m_iColNum; ++j) m_pcColScale[j] = 0;
}
