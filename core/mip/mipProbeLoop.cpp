// The row propagation of one probe: a queue of rows, each propagated into the working bounds of
// its columns, the activity bounds of the rows kept up to date, and what the implication table
// knows of a binary column applied as soon as the column is fixed. Probing runs it for each side
// it probes; node propagation (mipPropagate.cpp) runs it once over the bounds of a child.
//
// Bounds that the loop moves only tighten: a candidate bound that does not tighten by more than
// m_dVarTol is passed over, and a bound that crosses the other one by more than m_dVarTol makes the
// propagation fail. Only columns with both bounds finite are moved by the rows; a bound that the
// implication table raises from an infinite value leaves the activity of its rows flagged infinite.
//
// Work arrays: propagateImplications lists the literals a row of the table implies in
// m_piAuxBuf[m .. m + n) (m rows, n columns), behind the queue that callers may keep in
// m_piAuxBuf[0 .. m); nothing is left there for anyone. Everything else is given by the caller.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "cmip.h"
#include "impl.h"
#include "workViews.h"

namespace {

// A packing or unit-coefficient row propagates only when its activity comes this close to a side.
constexpr double PACKING_SIDE_GAP = 0.5;
// Rows of at most this many entries always propagate (the second when one pass is allowed).
constexpr int SHORT_ROW_LEN = 100;
constexpr int SHORT_ROW_LEN_ONE_PASS = 10;
// Entries outside this range of magnitudes move no bound.
constexpr double MIN_PROPAGATED_COEFF = 0.001;
constexpr double MAX_PROPAGATED_COEFF = 100000.0;
// Pass numbers kept in the change marks.
constexpr int MAX_MARK_PASS = 254;
// An implied bound of a column that is not binary counts when it tightens by more than this.
constexpr double IMPLIED_BOUND_GAIN = 0.01;
// A binary counts as at 1 above this value, as at 0 below it.
constexpr double BINARY_HALF = 0.5;

} // namespace

bool CMIP::isCtrUsedInProbing(int i, const double* act) const {
    const double lhs = m_pdCtrSide[2 * i], rhs = m_pdCtrSide[2 * i + 1];
    const bool hasLhs = lhs > 1.0 - INF, hasRhs = rhs < INF - 1.0;
    if (!hasLhs && !hasRhs) return false;
    const unsigned int t = m_puCtrType[i];
    const bool minFinite = !(t & CTR_MIN_ACT_INF), maxFinite = !(t & CTR_MAX_ACT_INF);
    if (t & (CTR_PACKING | CTR_UNIT_COEFF))
        return (hasRhs && minFinite && act[2 * i] > rhs - PACKING_SIDE_GAP) ||
               (hasLhs && maxFinite && act[2 * i + 1] < lhs + PACKING_SIDE_GAP);
    const int shortLen = m_iMaxProbePasses > 1 ? SHORT_ROW_LEN : SHORT_ROW_LEN_ONE_PASS;
    if (m_piRowLen[i] <= shortLen) return true;
    return (hasRhs && minFinite && rhs - act[2 * i] < m_dCtrTol) ||
           (hasLhs && maxFinite && act[2 * i + 1] - lhs < m_dCtrTol);
}

// Passes end where the queue ended when the pass began; the rows queued meanwhile form the next.
bool CMIP::probe(int& last, int* queue, char* inQueue, double* bounds, double* act, unsigned char* marks,
                 int literal) {
    const int m = m_iRowNum;
    std::memset(marks, 0, 2 * static_cast<size_t>(m_iColNum));
    if (literal >= 0 && m_pImpl != nullptr &&
        !propagateImplications(literal, last, queue, inQueue, act, bounds, 0, marks))
        return false;
    if (last < 0 || m == 0) return true;
    int head = 0, passEnd = last, pass = 1;
    for (;;) {
        const int i = queue[head];
        if (!PROBE_preprocessCtr(i, last, queue, inQueue, act, bounds, std::min(pass, MAX_MARK_PASS), marks))
            return false;
        inQueue[i] = 0;
        if (head == last) return true;
        if (head == passEnd) {
            if (++pass > m_iMaxProbePasses) return true;
            passEnd = last;
        }
        head = (head + 1) % m;
    }
}

// sL is how far the largest activity exceeds the left side, sR how far the smallest activity stays
// below the right side (negative); each column may move its bound by what the row leaves it.
bool CMIP::PROBE_preprocessCtr(int i, int& last, int* queue, char* inQueue, double* act, double* bounds, int pass,
                               unsigned char* marks) {
    const double lhs = m_pdCtrSide[2 * i], rhs = m_pdCtrSide[2 * i + 1];
    const unsigned int t = m_puCtrType[i];
    const bool useL = lhs > 1.0 - INF && !(t & CTR_MAX_ACT_INF);
    const bool useR = rhs < INF - 1.0 && !(t & CTR_MIN_ACT_INF);
    const double z = m_dZeroTol, tv = m_dVarTol, inf = m_dVarInf;
    double sL = 0.0, sR = 0.0;
    if (useL) {
        sL = act[2 * i + 1] - lhs;
        if (sL < -m_dCtrTol) return false;
        sL = std::max(sL, 0.0);
    }
    if (useR) {
        sR = act[2 * i] - rhs;
        if (sR > m_dCtrTol) return false;
        sR = std::min(sR, 0.0);
    }
    if (!useL && !useR) return true;
    const unsigned char mark = static_cast<unsigned char>(std::min(pass, MAX_MARK_PASS));
    for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
        const double a = m_pdEntryVal[e];
        if (std::fabs(a) < MIN_PROPAGATED_COEFF || std::fabs(a) > MAX_PROPAGATED_COEFF) continue;
        const int k = m_piEntryCol[e];
        const double lo = bounds[2 * k], up = bounds[2 * k + 1];
        if (!(up + tv < inf && lo - tv > -inf && up - lo >= tv)) continue;
        const bool integer = (m_puVarType[k] & VAR_INTEGER) != 0;
        double newLo = lo, newUp = up;
        // The side that limits the lower bound, then the one that limits the upper bound; each
        // change is carried into the other slack at once.
        const bool loFromLeft = a > z;
        if (a > z || a < -z) {
            const bool useForLo = loFromLeft ? useL : useR;
            const bool useForUp = loFromLeft ? useR : useL;
            if (useForLo) {
                double v = up - (loFromLeft ? sL : sR) / a;
                if (integer) v = std::ceil(v - tv);
                if (v > lo + tv) {
                    if (v > up + tv) return false;
                    newLo = std::min(v, up);
                    if (loFromLeft) sR += a * (newLo - lo);
                    else sL += a * (newLo - lo);
                }
            }
            if (useForUp) {
                double v = newLo - (loFromLeft ? sR : sL) / a;
                if (integer) v = std::floor(v + tv);
                if (v < up - tv) {
                    if (v < newLo - tv) return false;
                    newUp = std::max(v, newLo);
                    if (loFromLeft) sL -= a * (up - newUp);
                    else sR -= a * (up - newUp);
                }
            }
        }
        const bool loMoved = newLo > lo, upMoved = newUp < up;
        if (!loMoved && !upMoved) continue;
        bounds[2 * k] = newLo;
        bounds[2 * k + 1] = newUp;
        if (loMoved) marks[2 * k] = mark;
        if (upMoved) marks[2 * k + 1] = mark;
        if (!correctBounds(m_iRowNum, k, loMoved, upMoved, newLo - lo, up - newUp, pass, last, queue, inQueue, act))
            return false;
        if (m_pImpl == nullptr) continue;
        const int c = m_pImpl->binIdxOf(k);
        if (c < 0) continue;
        int row = -1;
        if (loMoved && newLo > BINARY_HALF) row = 2 * c + 1;
        else if (upMoved && newUp < BINARY_HALF) row = 2 * c;
        if (row >= 0 && m_pImpl->m_piDepNum[row] > 0 &&
            !propagateImplications(row, last, queue, inQueue, act, bounds, pass, marks))
            return false;
    }
    return true;
}

bool CMIP::correctBounds(int m, int j, bool lo, bool up, double dLo, double dUp, int, int& last, int* queue,
                         char* inQueue, double* act) {
    const double z = m_dZeroTol, t = m_dCtrTol;
    for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e]) {
        const int i = m_piEntryRow[e];
        const double lhs = m_pdCtrSide[2 * i], rhs = m_pdCtrSide[2 * i + 1];
        const bool hasLhs = lhs > 1.0 - INF, hasRhs = rhs < INF - 1.0;
        if (!hasLhs && !hasRhs) continue;
        const double a = m_pdEntryVal[e];
        double* minA = act + 2 * i;
        double* maxA = act + 2 * i + 1;
        if (a > z) {
            if (lo) *minA += a * dLo;
            if (up) *maxA -= a * dUp;
        } else {
            if (lo) *maxA += a * dLo;
            if (up) *minA -= a * dUp;
        }
        const unsigned int type = m_puCtrType[i];
        if (hasRhs && !(type & CTR_MIN_ACT_INF) && *minA > rhs + t) return false;
        if (hasLhs && !(type & CTR_MAX_ACT_INF) && *maxA < lhs - t) return false;
        if (!inQueue[i] && isCtrUsedInProbing(i, act)) {
            last = (last + 1) % m;
            queue[last] = i;
            inQueue[i] = 1;
        }
    }
    return true;
}

bool CMIP::propagateImplications(int literal, int& last, int* queue, char* inQueue, double* act, double* bounds,
                                 int pass, unsigned char* marks) {
    const int n = m_iColNum, m = m_iRowNum;
    const double tv = m_dVarTol, inf = m_dVarInf;
    int* list = m_piAuxBuf + m;
    zorva::WorkBorrow borrow("m_piAuxBuf", list, n, "CMIP::propagateImplications");
    const int count = m_pImpl->getAllDeps(literal, list);
    const unsigned char mark = static_cast<unsigned char>(std::min(pass, MAX_MARK_PASS));
    for (int t = 0; t < count; ++t) {
        const int lit = list[t];
        const int c = (lit > 0 ? lit : -lit) - 1;
        if (c >= n) continue;
        const bool binary = m_pImpl->binIdxOf(c) >= 0;
        const double lo = bounds[2 * c], up = bounds[2 * c + 1];
        if (lit > 0) {
            double v;
            if (binary) {
                if (lo >= BINARY_HALF) continue;
                v = 1.0;
            } else {
                v = m_pImpl->getImplLoBound(c);
                if (!(v > lo + IMPLIED_BOUND_GAIN)) continue;
            }
            if (v > up + tv) return false;
            bounds[2 * c] = v;
            marks[2 * c] = mark;
            // A bound raised from an infinite value leaves its rows flagged.
            const double d = lo > -inf ? v - lo : 0.0;
            if (!correctBounds(m, c, true, false, d, 0.0, pass, last, queue, inQueue, act)) return false;
        } else {
            double v;
            if (binary) {
                if (up <= BINARY_HALF) continue;
                v = 0.0;
            } else {
                v = m_pImpl->getImplUpBound(c);
                if (!(v < up - IMPLIED_BOUND_GAIN)) continue;
            }
            if (v < lo - tv) return false;
            bounds[2 * c + 1] = v;
            marks[2 * c + 1] = mark;
            const double d = up < inf ? up - v : 0.0;
            if (!correctBounds(m, c, false, true, 0.0, d, pass, last, queue, inQueue, act)) return false;
        }
    }
    return true;
}
