// Strong branching: the best candidates of selectFracList are tested by short dual simplex runs
// (CLP::STRBR_estimateObjDecrease) on a tentative bound change in each direction. A direction
// whose estimate proves that its child cannot beat the record is dropped by a fixing of the
// candidate to the other side; otherwise the two objective falls score the candidate.
//
// Every test starts from the same state: the node's LP right after a refactorisation (no
// multiplicator in the factor, no bound row in the partition). After each test the bound change is
// undone, the partition is reinstalled from the saved states, and the saved values, duals, sums,
// objective values and counters are copied back; the estimate itself has already dropped its out
// multiplicators from the CLU. The LP is then dual feasible and optimal again, exactly as before.
//
// Work arrays: m_viStrongBranchWords holds [candidate list: n ints][row states: m][column
// states: n]; m_pdLineWork[0..2m) the basic values and the row sums of the held columns;
// m_pdColWork[n..2n) the duals (its first half may hold a saved objective). m_piAuxBuf is left to
// restoreBasis, which marks in it; m_pdUd and m_pdUb are overwritten by the estimates.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "cmip.h"
#include "lu.h"
#include "workViews.h"

namespace {

// Nodes above this height count as near the root, where more candidates are worth testing.
constexpr int NEAR_ROOT_HEIGHT = 8;
// Candidates taken from the list, near the root and deeper.
constexpr int LIST_LEN_NEAR = 25;
constexpr int LIST_LEN_DEEP = 12;
// Candidates tested at first, and the growth of that window while no candidate shows an
// objective fall worth scoring.
constexpr int WINDOW_NEAR = 20;
constexpr int WINDOW_DEEP = 10;
constexpr int WINDOW_STEP_NEAR = 5;
constexpr int WINDOW_STEP_DEEP = 2;
// Dual iterations per estimate: a handful already show most of the fall of the objective.
constexpr int PIVOT_LIMIT_NEAR = 6;
constexpr int PIVOT_LIMIT_DEEP = 5;
// An objective fall counts when it exceeds this many row tolerances.
constexpr double SIGNIFICANCE_FACTOR = 10.0;
// Weight of the smaller of the two falls in a candidate's score: a candidate that degrades both
// children is preferred to one that degrades only one of them a lot.
constexpr double MIN_GAIN_WEIGHT = 8.0;

// Odd statuses of the estimate (infeasible, bound reached): the child cannot beat the bound.
bool childCannotImprove(int status) { return (status & 1) != 0; }

} // namespace

int CMIP::strongBranching(int height) {
    m_iBranchVar = -1;
    m_iFixNum = 0;
    // The estimates build on a fresh factorisation of a partition without bound rows.
    if (m_pLU->m_iMultNum != 0 || m_iExtraRowNum != 0) updateSolution();
    const bool near = height < NEAR_ROOT_HEIGHT;
    const int n = m_iColNum, m = m_iRowNum;
    const size_t need = 2 * static_cast<size_t>(n) + static_cast<size_t>(m);
    if (m_viStrongBranchWords.size() < need) m_viStrongBranchWords.resize(need);
    int* list = m_viStrongBranchWords.data();
    const int count = selectFracList(near ? LIST_LEN_NEAR : LIST_LEN_DEEP, list);
    if (count <= 0) return -1;
    if (count == 1) {
        m_iBranchVar = list[0];
        m_dBranchVal = getVarValue(list[0]);
        return 0;
    }

    // The state every test starts from.
    int* rowState = list + n;
    int* colState = rowState + m;
    const zorva::WorkBorrow lineHeld("m_pdLineWork", m_pdLineWork, 2LL * m, "CMIP::strongBranching");
    const zorva::WorkBorrow dualHeld("m_pdColWork", m_pdColWork + n, n, "CMIP::strongBranching");
    double* savedVal = m_pdLineWork;
    double* savedSum = m_pdLineWork + m;
    double* savedDual = m_pdColWork + n;
    std::memcpy(rowState, m_piRowState, sizeof(int) * static_cast<size_t>(m));
    std::memcpy(colState, m_piColState, sizeof(int) * static_cast<size_t>(n));
    std::memcpy(savedVal, m_pdBasicVal, sizeof(double) * static_cast<size_t>(m));
    std::memcpy(savedSum, m_pdNonBasicRowSum, sizeof(double) * static_cast<size_t>(m));
    std::memcpy(savedDual, m_pdDual, sizeof(double) * static_cast<size_t>(n));
    const double z0 = m_dObjVal, nonBasicObj = m_dNonBasicObj;
    const int rowEntries = m_iBasicRowEntryNum, colEntries = m_iBasicColEntryNum;
    const bool primeFeasible = m_bPrimeFeasible, dualFeasible = m_bDualFeasible;
    const int sepRule = m_iSepRule, curMethod = m_iCurMethod;

    const auto restoreLp = [&]() {
        restoreBasis(rowState, colState);
        std::memcpy(m_pdBasicVal, savedVal, sizeof(double) * static_cast<size_t>(m));
        std::memcpy(m_pdNonBasicRowSum, savedSum, sizeof(double) * static_cast<size_t>(m));
        std::memcpy(m_pdDual, savedDual, sizeof(double) * static_cast<size_t>(n));
        m_dObjVal = z0;
        m_dNonBasicObj = nonBasicObj;
        m_iBasicRowEntryNum = rowEntries;
        m_iBasicColEntryNum = colEntries;
        m_bPrimeFeasible = primeFeasible;
        m_bDualFeasible = dualFeasible;
        m_iCurMethod = curMethod;
    };

    const bool hasRecord = m_dRecordVal > 1.0 - INF;
    const double bound = hasRecord ? m_dRecordVal + m_dObjDelta : m_dRecordVal;
    const int pivotLimit = near ? PIVOT_LIMIT_NEAR : PIVOT_LIMIT_DEEP;

    // One test: column j (basic at the fractional value x) gets the bound of the up or the down
    // child; returns the estimate's status and the objective it reached in value.
    const auto probe = [&](int j, double x, bool up, double& value) {
        const double lo = m_pdVarBd[2 * j], hi = m_pdVarBd[2 * j + 1];
        const unsigned int type = m_puVarType[j];
        const auto undo = [&]() {
            m_pdVarBd[2 * j] = lo;
            m_pdVarBd[2 * j + 1] = hi;
            m_puVarType[j] = type;
            restoreLp();
        };
        int status;
        try {
            if (up) setVarLoBound(j, std::floor(x) + 1.0);
            else setVarUpBound(j, std::floor(x));
            status = STRBR_estimateObjDecrease(bound, pivotLimit);
        } catch (...) {
            undo();
            m_iSepRule = sepRule;
            throw;
        }
        value = m_dObjVal;
        undo();
        return status;
    };

    const double significant = SIGNIFICANCE_FACTOR * m_dCtrTol;
    int window = std::min(near ? WINDOW_NEAR : WINDOW_DEEP, count);
    const int windowStep = near ? WINDOW_STEP_NEAR : WINDOW_STEP_DEEP;
    int fixNum = 0;
    int best = -1, firstFlat = -1;
    double bestScore = 0.0, bestX = 0.0, firstFlatX = 0.0;
    for (int i = 0; i < window; ++i) {
        // After the deadline the candidates tested so far decide (the first one always leaves a
        // fixing, a best or a flat candidate behind).
        if (i > 0 && deadlinePassed()) break;
        const int j = list[i];
        const double x = getVarValue(j);
        double value = 0.0;
        if (childCannotImprove(probe(j, x, true, value))) {
            if (fixNum < FIX_LIST_LEN) m_piFixList[fixNum++] = j + 1; // fix down
            continue;
        }
        const double upGain = z0 - value;
        if (childCannotImprove(probe(j, x, false, value))) {
            if (fixNum < FIX_LIST_LEN) m_piFixList[fixNum++] = ~j; // fix up
            continue;
        }
        const double downGain = z0 - value;
        if (upGain > significant || downGain > significant) {
            const double score = std::max(upGain, downGain) + MIN_GAIN_WEIGHT * std::min(upGain, downGain);
            if (best < 0 || score > bestScore) {
                best = j;
                bestScore = score;
                bestX = x;
            }
        } else if (best < 0) {
            if (firstFlat < 0) {
                firstFlat = j;
                firstFlatX = x;
            }
            if (i == window - 1) window = std::min(window + windowStep, count);
        }
    }

    m_iSepRule = sepRule;
    m_iFixNum = fixNum;
    if (fixNum > 0) return 0;
    if (best >= 0) {
        m_iBranchVar = best;
        m_dBranchVal = bestX;
    } else if (firstFlat >= 0) {
        m_iBranchVar = firstFlat;
        m_dBranchVal = firstFlatX;
    }
    return 0;
}
