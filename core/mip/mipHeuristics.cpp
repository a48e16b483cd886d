// Rounding and diving heuristics, the caller's rounding hook, and the small services of the node
// LP that read the basic solution: the number of fractional candidates, the LP solution by column
// in user units, and the feasibility of the special ordered sets.
//
// Work arrays: none are borrowed here; getLpSolution writes into the array it is given (the node
// code passes m_pdUd, which holds the column count plus the columns removed by preprocessing).
#include <cmath>

#include "cmip.h"
#include "prepStack.h"

namespace {

// Distance of v from the nearest integer.
double fractionality(double v) { return std::fabs(v - std::floor(v + 0.5)); }

} // namespace

// The caller's rounding hook proposes nothing by default.
bool CMIP::roundSolution(double&, int, double*, const int*) { return false; }

// The heuristics family fills this; until then a node is never rounded.
bool CMIP::roundSolution(double&, int&) { return false; }

// The heuristics family fills this; until then no dive is made.
bool CMIP::dive(long long) { return false; }

int CMIP::getFracVarNum() const {
    int count = 0;
    for (int p = 0; p < m_iBasisSize; ++p) {
        const int j = m_piBasicCol[p];
        if ((m_puVarType[j] & VAR_INTEGER) && isVarUsedForBranching(j) && fractionality(m_pdBasicVal[p]) > m_dIntTol)
            ++count;
    }
    return count;
}

// Integer columns that may branch are rounded to the nearest integer; an integer column that may
// not branch only when it lies within the zero tolerance of one.
int CMIP::getLpSolution(double* v, double* x) {
    const int n = m_iColNum, k = m_iBasisSize;
    for (int p = 0; p < k; ++p) {
        const int j = m_piBasicCol[p];
        const double y = std::ldexp(v[p], m_pcColScale[j]);
        double value = y;
        if (m_puVarType[j] & VAR_INTEGER) {
            const double r = std::floor(y + 0.5);
            if (isVarUsedForBranching(j) || std::fabs(y - r) < m_dZeroTol) value = r;
        }
        x[j] = value;
    }
    for (int p = k; p < n; ++p) {
        const int j = m_piBasicCol[p];
        x[j] = std::ldexp(getHeldBound(j), m_pcColScale[j]);
    }
    if (m_pPrepStack != nullptr) return m_pPrepStack->extendSolution(n, m_piVarHd, x);
    return n;
}

// An SOS2 row holds when its positive members are at most two adjacent positions, an SOS1 row
// when at most one member is positive.
bool CMIP::isSOSFeasible(double* x) {
    const double t = m_dVarTol;
    for (int i = m_iSOS2List; i >= 0; i = m_piCtrNext[i]) {
        int first = -1, last = -1, pos = 0;
        for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e], ++pos) {
            if (x[m_piEntryCol[e]] > t) {
                if (first < 0) first = pos;
                last = pos;
            }
        }
        if (first >= 0 && last - first > 1) return false;
    }
    for (int i = m_iSOS1List; i >= 0; i = m_piCtrNext[i]) {
        int count = 0;
        for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e])
            if (x[m_piEntryCol[e]] > t) ++count;
        if (count > 1) return false;
    }
    return true;
}
