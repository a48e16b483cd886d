// The LP preprocessing driver: chooses the row reduction by the size of the problem, repeats the
// elementary reductions until nothing changes, reports the problem size before and after, and
// always leaves the entry pool packed by columns.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "lp.h"
#include "prepStack.h"

namespace {

// Size thresholds of the included-rows search (rows; entries per row).
constexpr int kSmallRowNum = 10000;
constexpr int kMediumRowNum = 50000;
constexpr int kLargeRowNum = 100000;
constexpr long long kMediumDensity = 8;
constexpr long long kLargeDensity = 4;
// Beyond kSmallRowNum rows the included-rows search starts from rows shorter than m >> 7, and
// its loop goes on while a round changes more than m >> 8 rows, at most this many rounds.
constexpr int kIncludedLenShift = 7;
constexpr int kIncludedStopShift = 8;
constexpr int kIncludedMaxRounds = 20;
// Time limit of the dominated-row search in milliseconds (the deadline, when nearer, ends it too).
constexpr long long kDominatedTimeLimit = 10000;
// Smallest capacity of a new postsolve stack in bytes.
constexpr int kPrepStackMinBytes = 100;

} // namespace

bool CLP::preprocess() {
    // A column whose lower bound exceeds its upper bound, or a row whose sides cross, has no value:
    // the problem is infeasible whether or not the reductions run. Without this test the problem
    // would reach the simplex, which holds such a column at one of its bounds as if it were fixed.
    if (hasContradictoryLine()) return false;
    if (!(m_uPrepFlags & PREP_ON)) {
        // No postsolve records are made. A stack of an earlier run that holds records is still
        // needed to extend solutions and stays; an empty one is freed rather than dropped.
        if (m_pPrepStack != nullptr && m_pPrepStack->m_iRecNum == 0) {
            if (m_iThreadIdx == 0) delete m_pPrepStack;
            m_pPrepStack = nullptr;
        }
        alignMatrixByColumns();
        return true;
    }
    const bool talk = !(m_uMsgMask & MSG_SILENT);
    if (talk) {
        std::snprintf(m_cpMsgBuf, sizeof(m_cpMsgBuf), "Start preprocessing: ");
        getProbStatStr(m_cpMsgBuf + std::strlen(m_cpMsgBuf));
        infoMessage(m_cpMsgBuf, 0);
    }
    if (m_pPrepStack == nullptr) {
        // The stack's own buffer failure throws from its constructor (the object is then freed).
        CPrepStack* stack = new (std::nothrow) CPrepStack(m_iColNum, std::max(m_iColNum, kPrepStackMinBytes));
        if (stack == nullptr) {
            std::snprintf(m_cpMsgBuf, sizeof(m_cpMsgBuf), "CLP::preprocess(): postsolve stack");
            throw new CMemoryException(m_cpMsgBuf);
        }
        m_pPrepStack = stack;
        // The row operations serve the duals of the problem as built, which only a plain LP
        // reports.
        stack->m_bRowOps = m_bIsLp;
    }
    // The reductions mark removed columns by negative handles: the caller's handles are set
    // aside until preprocessing returns.
    PrepHandleScope handleIds(*this);
    preprocessInit();
    prepMergeDuplicateEntries();
    processParallelColumns();

    int m = m_iRowNum;
    const long long nz = m_iEntryNum;
    if (m < kSmallRowNum || (m < kMediumRowNum && nz < kMediumDensity * m) ||
        (m < kLargeRowNum && nz < kLargeDensity * m)) {
        for (int round = 0; round < kIncludedMaxRounds && !deadlinePassed(); ++round) {
            const int maxLen = m < kSmallRowNum ? m : (m >> kIncludedLenShift);
            const int rc = seekIncludedCtrs(maxLen);
            if (rc < 0) return false;
            if (rc > 0) {
                if (deleteFixedVars() < 0) return false;
                if (!compressMatrix(0, 0, true, true)) return false;
            }
            m = m_iRowNum;
            if ((m >> kIncludedStopShift) >= rc) break;
        }
    } else {
        int rc = processParallelRows();
        if (rc < 0) return false;
        const int k = deleteFixedVars();
        if (k < 0) return false;
        rc += k;
        if (rc > 0 && !compressMatrix(0, 0, true, true)) return false;
    }
    if (m_uMatrixOrder == (ORDER_BY_COLUMNS | ORDER_COLUMNS_PACKED)) m_uMatrixOrder = ORDER_BY_COLUMNS;
    else if (m_uMatrixOrder == (ORDER_BY_ROWS | ORDER_ROWS_PACKED)) m_uMatrixOrder = ORDER_BY_ROWS;

    if (basicPreprocess(true) < 0) return false;
    if (!preprocessPlus()) return false;
    setImpliedVarBounds();
    if (talk) {
        std::snprintf(m_cpMsgBuf, sizeof(m_cpMsgBuf), "After preprocessing: ");
        getProbStatStr(m_cpMsgBuf + std::strlen(m_cpMsgBuf));
        infoMessage(m_cpMsgBuf, 0);
    }
    alignMatrixByColumns();
    return true;
}

// Each round ends with the problem compressed: once the deadline has passed, the loop stops before
// the next round and leaves the reductions made so far.
int CLP::basicPreprocess(bool dominated) {
    int total = 0;
    for (;;) {
        if (deadlinePassed()) return total;
        if (!preprocessMatrix()) return -1;
        // Columns first: the row pass may substitute columns, which removes them too.
        const int fixedCols = deleteFixedVars();
        if (fixedCols < 0) return -1;
        const int rows = deleteRedundantRows(false);
        if (rows < 0) return -1;
        int k = fixedCols + rows;
        if (k == 0) {
            k = processParallelRows();
            if (k < 0) return -1;
            if (k == 0 && dominated) {
                if (processDominatedRows(kDominatedTimeLimit) == 0) return total;
                dominated = false;
                // The search may fix columns as well as free rows.
                const int cols = deleteFixedVars();
                if (cols < 0) return -1;
                const int freed = deleteRedundantRows(false);
                if (freed < 0) return -1;
                k = cols + freed;
            }
            if (k == 0) return total;
        }
        total += k;
        if (!compressMatrix(0, 0, true, true)) return -1;
    }
}
