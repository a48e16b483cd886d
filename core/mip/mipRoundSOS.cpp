// Round-off of special ordered sets during a dive: once the integer columns are integral, the SOS1
// rows with more than one positive member and the SOS2 rows whose positive members spread over more
// than two neighbouring positions are chosen by a score, and each chosen row keeps its largest
// member (SOS1) or its best pair of neighbours (SOS2) while the other members get upper bound 0.
//
// Every member counts with its value, fixed or not: a member fixed at a positive value cannot be
// bounded to 0, so the round-off keeps it (and fails when two such members rule out every
// admissible pattern), and a row with such a member and another positive one is a candidate.
//
// Work arrays: the candidate rows go into the rows array the caller passes (the dive passes
// m_piAuxBuf) and their scores into the scores array by row index (m_pdAuxBuf, which holds at
// least the row count). Nothing is left marked.
#include <algorithm>
#include <cmath>

#include "Sort.h"
#include "cmip.h"

namespace {

// Weight of the number of positive members in an SOS1 row's score.
constexpr double MEMBER_WEIGHT = 0.01;
constexpr int PERCENT = 100;

// Number of candidate rows taken: percent of q, at least one.
int takenCount(int percent, int q) {
    const long long t = static_cast<long long>(percent) * q / PERCENT;
    return static_cast<int>(std::max(1LL, std::min<long long>(t, q)));
}

// Moves the `take` candidates of largest score to the front of rows.
int selectRows(int percent, int q, int* rows, double* scores) {
    if (q == 0) return 0;
    const int take = takenCount(percent, q);
    SORT::maxK(take, q, rows, scores);
    return take;
}

// Lowers the upper bound of column j to 0; true when it was above 0.
bool boundToZero(CMIP& mip, int j) {
    if (mip.m_pdVarBd[2 * j + 1] <= 0.0) return false;
    mip.setVarUpBound(j, 0.0);
    return true;
}

} // namespace

int CMIP::getSOS1toRoundOff(int percent, int* rows, double* scores) {
    const double t = m_dVarTol;
    int q = 0;
    for (int i = m_iSOS1List; i >= 0; i = m_piCtrNext[i]) {
        int p = 0;
        double sum = 0.0, largest = 0.0;
        for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
            const double v = getVarValue(m_piEntryCol[e]);
            if (v <= t) continue;
            ++p;
            sum += v;
            largest = std::max(largest, v);
        }
        if (p < 2) continue;
        rows[q++] = i;
        scores[i] = largest / sum - MEMBER_WEIGHT * p;
    }
    return selectRows(percent, q, rows, scores);
}

int CMIP::getSOS2toRoundOff(int percent, int* rows, double* scores) {
    const double t = m_dVarTol;
    int q = 0;
    for (int i = m_iSOS2List; i >= 0; i = m_piCtrNext[i]) {
        int first = -1, last = -1, pos = 0;
        double prev = 0.0, bestPair = 0.0;
        for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e], ++pos) {
            const double v = getVarValue(m_piEntryCol[e]);
            if (v > t) {
                if (first < 0) first = pos;
                last = pos;
            }
            const double pair = pos == 0 ? v : prev + v;
            if (pos == 0 || pair > bestPair) bestPair = pair;
            prev = v;
        }
        if (first < 0 || last - first <= 1) continue;
        rows[q++] = i;
        scores[i] = (last - first) - bestPair;
    }
    return selectRows(percent, q, rows, scores);
}

// Keeps the member with the largest value (the first on ties), or the member that is fixed at a
// positive value; every other member without VAR_FIXED gets upper bound 0.
int CMIP::SOS1_roundOff(int row) {
    const double t = m_dVarTol;
    int keep = -1, mustKeep = -1;
    double largest = t;
    for (int e = m_piRowFirst[row]; e >= 0; e = m_piRowNext[e]) {
        const int j = m_piEntryCol[e];
        if (m_pdVarBd[2 * j] > t) {
            // A member that must stay positive: a second one makes the row unsatisfiable.
            if (mustKeep >= 0) return SOS_ROUNDOFF_FAILED;
            mustKeep = j;
            continue;
        }
        if (m_puVarType[j] & VAR_FIXED) continue;
        const double v = getVarValue(j);
        if (v > largest) {
            largest = v;
            keep = j;
        }
    }
    if (mustKeep >= 0) keep = mustKeep;
    int bounded = 0;
    for (int e = m_piRowFirst[row]; e >= 0; e = m_piRowNext[e]) {
        const int j = m_piEntryCol[e];
        if (j == keep || (m_puVarType[j] & VAR_FIXED)) continue;
        if (boundToZero(*this, j)) ++bounded;
    }
    return bounded;
}

// Keeps the two neighbouring members with the largest sum of values (the first pair on ties; the
// first member alone is the first pair considered) among the pairs that hold every member fixed at
// a positive value; every other member gets upper bound 0.
int CMIP::SOS2_roundOff(int row) {
    const double t = m_dVarTol;
    int firstMust = -1, lastMust = -1, pos = 0;
    for (int e = m_piRowFirst[row]; e >= 0; e = m_piRowNext[e], ++pos) {
        if (m_pdVarBd[2 * m_piEntryCol[e]] > t) {
            if (firstMust < 0) firstMust = pos;
            lastMust = pos;
        }
    }
    if (firstMust >= 0 && lastMust - firstMust > 1) return SOS_ROUNDOFF_FAILED;

    // The pair ending at position end covers end - 1 and end.
    int bestEnd = -1;
    double bestSum = 0.0, prev = 0.0;
    pos = 0;
    for (int e = m_piRowFirst[row]; e >= 0; e = m_piRowNext[e], ++pos) {
        const double v = getVarValue(m_piEntryCol[e]);
        const double sum = pos == 0 ? v : prev + v;
        prev = v;
        const bool admissible = firstMust < 0 || (firstMust >= pos - 1 && lastMust <= pos);
        if (admissible && (bestEnd < 0 || sum > bestSum)) {
            bestEnd = pos;
            bestSum = sum;
        }
    }
    if (bestEnd < 0) return SOS_ROUNDOFF_FAILED;

    int bounded = 0;
    pos = 0;
    for (int e = m_piRowFirst[row]; e >= 0; e = m_piRowNext[e], ++pos) {
        if (pos == bestEnd || pos == bestEnd - 1) continue;
        const int j = m_piEntryCol[e];
        if (m_puVarType[j] & VAR_FIXED) continue;
        if (boundToZero(*this, j)) ++bounded;
    }
    return bounded;
}
