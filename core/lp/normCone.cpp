// The norm-cone store: building records whole or member by member, growth, renumbering after
// matrix compression, and separation by gradient cuts.
//
// Work arrays: separate writes each cut into the owner's work arrays passed as idx and val
// (at most n + 1 entries for a record of n members) and takes their addresses again after every
// row it adds, since adding a row may grow them.
#include "normCone.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "alloc.h"
#include "lp.h"

namespace {

// Capacity a full store grows to: this many times the size it needs.
constexpr long long GROWTH_FACTOR = 2;
// Relative rounding allowed in the norm of a point far along a ray.
constexpr double FAR_POINT_ROUNDING = 1e-12;

// The value of member column j at x, or at x + lambda ray when a ray is given.
double memberValue(const double* x, const double* ray, double lambda, int j) {
    return ray != nullptr ? x[j] + lambda * ray[j] : x[j];
}

// The Euclidean norm of the n members listed at cols, at x or at x + lambda ray.
double memberNorm(const int* cols, int n, const double* x, const double* ray, double lambda) {
    double s = 0.0;
    for (int q = 0; q < n; ++q) {
        const double y = memberValue(x, ray, lambda, cols[q]);
        s += y * y;
    }
    return std::sqrt(s);
}

} // namespace

CNormCone::CNormCone(int m, int n, char* msgBuf)
    : m_piCtrMem(nullptr), m_pcMsgBuf(msgBuf != nullptr ? msgBuf : m_cpLocalBuf), m_iCtrNum(0), m_iMemSize(0),
      m_iMemUsed(0) {
    m_cpLocalBuf[0] = '\0';
    static const char* const prefix = "CNormCone::CNormCone(): ";
    if (m < 0) m = 0;
    if (n < 0) n = 0;
    const long long size = static_cast<long long>(m) * (static_cast<long long>(n) + HEADER_INTS);
    m_piCtrMem = zorva::allocArray<int>(size, m_pcMsgBuf, prefix);
    m_iMemSize = static_cast<int>(size);
}

CNormCone::~CNormCone() { delete[] m_piCtrMem; }

void CNormCone::dataError(const char* where, const char* what, long long value) {
    std::snprintf(m_pcMsgBuf, 256, "CNormCone::%s: %s %lld", where, what, value);
    throw new CDataException(m_pcMsgBuf);
}

double CNormCone::constantOf(const int* rec) {
    double a;
    std::memcpy(&a, rec + 2, sizeof(double));
    return a;
}

void CNormCone::reserve(long long extra) {
    static const char* const prefix = "CNormCone::addCtr(): ";
    const long long need = static_cast<long long>(m_iMemUsed) + (extra > 0 ? extra : 0);
    if (need <= m_iMemSize) return;
    zorva::checkCount(need, m_pcMsgBuf, prefix);
    long long cap = GROWTH_FACTOR * need;
    if (cap > INT_MAX) cap = INT_MAX;
    int* mem = zorva::allocArray<int>(cap, m_pcMsgBuf, prefix);
    if (m_iMemUsed > 0) std::memcpy(mem, m_piCtrMem, sizeof(int) * static_cast<size_t>(m_iMemUsed));
    delete[] m_piCtrMem;
    m_piCtrMem = mem;
    m_iMemSize = static_cast<int>(cap);
}

int CNormCone::appendHeader(int t, int n, double a, const char* where) {
    if (n < 0) dataError(where, "negative member count", n);
    if (t < 0) dataError(where, "invalid column index", t);
    if (m_iCtrNum == INT_MAX) dataError(where, "too many norm constraints:", m_iCtrNum);
    reserve(static_cast<long long>(n) + HEADER_INTS);
    int* rec = m_piCtrMem + m_iMemUsed;
    rec[0] = n;
    rec[1] = t;
    std::memcpy(rec + 2, &a, sizeof(double));
    const int first = m_iMemUsed + HEADER_INTS;
    m_iMemUsed = first + n;
    ++m_iCtrNum;
    return first;
}

int CNormCone::addCtr(int t, int n, const int* J, double a) {
    for (int q = 0; q < n; ++q) {
        if (J[q] < 0) dataError("addCtr", "invalid column index", J[q]);
        if (J[q] == t) dataError("addCtr", "the right-hand column is also a member:", t);
        for (int p = 0; p < q; ++p)
            if (J[p] == J[q]) dataError("addCtr", "a column is a member twice:", J[q]);
    }
    const int first = appendHeader(t, n, a, "addCtr");
    if (n > 0) std::memcpy(m_piCtrMem + first, J, sizeof(int) * static_cast<size_t>(n));
    return m_iCtrNum;
}

int CNormCone::startCtr(int t, int n, double a) {
    const int first = appendHeader(t, n, a, "startCtr");
    for (int q = 0; q < n; ++q) m_piCtrMem[first + q] = EMPTY_SLOT;
    m_iEmptySlots += n;
    m_iLastRecord = first - HEADER_INTS;
    return first;
}

int CNormCone::recordOfSlot(int pos) {
    if (pos < HEADER_INTS || pos >= m_iMemUsed) return -1;
    // Callers fill the slots of the record they started last, in order: the search starts at the
    // record found last and falls back to the first record for a slot before it.
    int start = m_iLastRecord;
    if (start < 0 || start >= m_iMemUsed || pos < start) start = 0;
    while (start < m_iMemUsed) {
        const int end = start + HEADER_INTS + m_piCtrMem[start];
        if (pos < end) return pos >= start + HEADER_INTS ? start : -1;
        start = end;
    }
    return -1;
}

int CNormCone::addVar(int pos, int j) {
    if (j < 0) dataError("addVar", "invalid column index", j);
    const int start = recordOfSlot(pos);
    if (start < 0) dataError("addVar", "not a member slot of a norm constraint:", pos);
    m_iLastRecord = start;
    // A column may stand once in a record: a cut with two entries in one column is no row.
    const int* rec = m_piCtrMem + start;
    if (rec[1] == j) dataError("addVar", "the right-hand column is also a member:", j);
    for (int q = 0; q < rec[0]; ++q)
        if (start + HEADER_INTS + q != pos && rec[HEADER_INTS + q] == j)
            dataError("addVar", "a column is a member twice:", j);
    if (m_piCtrMem[pos] == EMPTY_SLOT) --m_iEmptySlots;
    m_piCtrMem[pos] = j;
    return pos + 1;
}

void CNormCone::updateCtrs(const int* colMap) {
    // Maps one stored column index; an unfilled slot stays as it is.
    auto map = [&](int& j) {
        if (j == EMPTY_SLOT) return;
        const int to = colMap[j];
        if (to < 0) dataError("updateCtrs", "a column of a norm constraint was removed:", j);
        j = to;
    };
    int pos = 0;
    for (int r = 0; r < m_iCtrNum && pos < m_iMemUsed; ++r) {
        int* rec = m_piCtrMem + pos;
        const int n = rec[0];
        map(rec[1]);
        for (int q = 0; q < n; ++q) map(rec[HEADER_INTS + q]);
        pos += HEADER_INTS + n;
    }
}

void CNormCone::checkRecord(const CLP* lp, const int* rec, const char* where) {
    const int cols = lp->m_iColNum;
    const int n = rec[0];
    if (rec[1] >= cols) dataError(where, "invalid column index", rec[1]);
    if (n >= lp->m_iAuxBufLen) dataError(where, "more members than the work arrays hold:", n);
    for (int q = 0; q < n; ++q)
        if (rec[HEADER_INTS + q] >= cols) dataError(where, "invalid column index", rec[HEADER_INTS + q]);
}

void CNormCone::addGradientCut(CLP* lp, const int* rec, const double* x, const double* ray, double lambda,
                               double scale, double minW, int handle, int*& idx, double*& val) {
    const int n = rec[0];
    int nz = 0;
    for (int q = 0; q < n; ++q) {
        const int j = rec[HEADER_INTS + q];
        const double w = memberValue(x, ray, lambda, j);
        if (std::fabs(w) > minW) {
            val[nz] = w / scale;
            idx[nz] = j;
            ++nz;
        }
    }
    val[nz] = -1.0;
    idx[nz] = rec[1];
    ++nz;
    lp->addNewRow(handle, CLP::CTR_NORM_CUT, -CLP::INF, constantOf(rec), nz, val, idx, true, 0, 0, true);
}

// Every cut enters as a row outside the basis with the handle ~k. A CMIP takes the rows that this
// call appended over into its own cut route afterwards (CMIP::separate), so the store does the
// same for a plain LP and a MIP.
int CNormCone::separate(bool isLp, CLP* lp, const double* x, int*& idx, double*& val, bool add, int maxCuts) {
    (void)isLp;
    if (!isComplete())
        dataError("separate", "norm constraints with unfilled member slots:", m_iEmptySlots);
    const double tol = lp->m_dCtrTol;
    int k = 0;
    int pos = 0;
    for (int r = 0; r < m_iCtrNum && pos < m_iMemUsed; ++r) {
        const int* rec = m_piCtrMem + pos;
        const int n = rec[0];
        pos += HEADER_INTS + n;
        checkRecord(lp, rec, "separate");
        const double s = memberNorm(rec + HEADER_INTS, n, x, nullptr, 0.0);
        // Within the row tolerance the cone holds: a cut there would cut off nothing the LP
        // can see, and the same cut would come back round after round.
        if (!(s > constantOf(rec) + x[rec[1]] + tol)) continue;
        if (!add) return k + 1;
        addGradientCut(lp, rec, x, nullptr, 0.0, s, MIN_CUT_COEFF, ~k, idx, val);
        ++k;
        if (k >= maxCuts) break;
    }
    return k;
}

int CNormCone::separateAlongRay(CLP* lp, const double* x, const double* ray, double lambda, int*& idx,
                                double*& val) {
    if (!isComplete())
        dataError("separateAlongRay", "norm constraints with unfilled member slots:", m_iEmptySlots);
    const double tol = lp->m_dCtrTol;
    int k = 0;
    int pos = 0;
    for (int r = 0; r < m_iCtrNum && pos < m_iMemUsed; ++r) {
        const int* rec = m_piCtrMem + pos;
        const int n = rec[0];
        pos += HEADER_INTS + n;
        checkRecord(lp, rec, "separateAlongRay");
        const int t = rec[1];
        const double a = constantOf(rec);
        double rn = 0.0, size = std::fabs(ray[t]);
        for (int q = 0; q < n; ++q) {
            const double v = ray[rec[HEADER_INTS + q]];
            rn += v * v;
            size = std::fmax(size, std::fabs(v));
        }
        rn = std::sqrt(rn);
        if (rn - ray[t] > RAY_TOL * size) {
            // The ray leaves the cone: the cut at its direction removes it for good.
            addGradientCut(lp, rec, ray, nullptr, 0.0, rn, MIN_CUT_COEFF * rn, ~k, idx, val);
            ++k;
            continue;
        }
        const double s = memberNorm(rec + HEADER_INTS, n, x, ray, lambda);
        const double yt = x[t] + lambda * ray[t];
        // What the ray leaves the cone by within RAY_TOL grows with the distance and is allowed;
        // what is left is the violation that stays along the whole ray, which the row tolerance
        // judges (with the rounding of the far point's large values).
        const double excess = lambda * std::fmax(rn - ray[t], 0.0);
        if (!(s - excess > a + yt + tol + FAR_POINT_ROUNDING * s)) continue;
        // The gradient at the far point, by its members' values x_j + lambda r_j.
        addGradientCut(lp, rec, x, ray, lambda, s, MIN_CUT_COEFF * s, ~k, idx, val);
        ++k;
    }
    return k;
}

double CNormCone::violatedReach(const CLP* lp, const double* x) const {
    const double tol = lp->m_dCtrTol;
    const int cols = lp->m_iColNum;
    double reach = 0.0;
    int pos = 0;
    for (int r = 0; r < m_iCtrNum && pos < m_iMemUsed; ++r) {
        const int* rec = m_piCtrMem + pos;
        const int n = rec[0];
        pos += HEADER_INTS + n;
        const int t = rec[1];
        if (t < 0 || t >= cols) continue;
        double s = 0.0, big = std::fabs(x[t]);
        for (int q = 0; q < n; ++q) {
            const int j = rec[HEADER_INTS + q];
            if (j < 0 || j >= cols) continue;
            s += x[j] * x[j];
            big = std::fmax(big, std::fabs(x[j]));
        }
        if (std::sqrt(s) > constantOf(rec) + x[t] + tol) reach = std::fmax(reach, big);
    }
    return reach;
}

