// Node processing: loading a stored node into this object's LP, setting up a child by its
// branching, solving the child's LP with cut rounds and column generation, storing the child in
// the tree or dropping it, and the call-backs of the tree when a node's block or the node itself
// is given up.
//
// Block of a stored node (in the tree's buffer): the basis words, the handles of the rows beyond
// the base rows, the handles of the columns beyond the base columns, the node data words of
// storeNodeData, and one last word with the counter slot of the thread that stored the node. Pool
// uses held by the node's rows and columns were counted in that slot, so releaseNode gives them
// back there, whichever thread frees the block.
//
// Work arrays: restoreSubproblem and processNode borrow m_piAuxBuf (basis words while storing,
// marks inside restoreBasis); processNode and solveNodeLP write the LP solution by column into
// m_pdUd; updateBranch writes a branching cut into m_pdAuxBuf / m_piAuxBuf. The node data words
// go into m_viNodeWords. Nothing is left marked.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cmip.h"
#include "mipLocks.h"
#include "misc.h"
#include "pool.h"
#include "tree.h"

namespace {

// Node LPs run the simplex methods without an effective iteration limit; the deadline of the
// search's time limit ends a run (m_lDeadline), and stalls end the cut rounds (see solveNodeLP).
constexpr int NODE_LP_MAX_ITS = 1000000000;
constexpr int NODE_LP_PRTB_FREQ = 250;
constexpr int NODE_LP_PRTB_PCT = 90;
constexpr CMIP::structNodeSimplexRun NODE_LP_RUN = {
    NODE_LP_MAX_ITS,   // dualMaxIts
    NODE_LP_MAX_ITS,   // primalMaxIts
    0,                 // timeLimit: only the deadline
    NODE_LP_PRTB_FREQ, // dualPrtbFreq
    NODE_LP_PRTB_FREQ, // primalPrtbFreq
    NODE_LP_PRTB_PCT,  // prtbPct
    CLP::INF,          // primalBound: none
    false,             // endOnLostBasis: the dual method goes on
};
// Seconds without progress between two LP passes after which a node gets no further cut round,
// near the root (height below NEAR_ROOT_HEIGHT) and deeper.
constexpr long long STALL_SECONDS_NEAR_ROOT = 180;
constexpr long long STALL_SECONDS_DEEP = 15;
constexpr int NEAR_ROOT_HEIGHT = 3;
// Rounds of gradient cuts on norm-cone rows per node LP: each round cuts off the LP point of the
// last, and the cone is approached fast; the cap bounds a node whose point creeps along it.
constexpr int MAX_NORM_CUT_ROUNDS = 200;
// Slack above which deleteNonBasicLines removes a row while the node is stored: -1 removes only
// rows whose activity lies strictly inside both sides.
constexpr double STORE_SLACK_TOL = -1.0;
// Slack used after an LP pass (rows clearly inactive go).
constexpr double PASS_SLACK_TOL = 0.01;
// Node key: weight of a fixed integer column against the summed fractionality.
constexpr int KEY_FIXED_WEIGHT = 10;
// Heuristic choice: the child dives at heights up to DIVE_ALWAYS_HEIGHT, else at heights that are
// multiples of a period that grows with the share of dives that ran out of time.
constexpr int DIVE_ALWAYS_HEIGHT = 3;
constexpr int DIVE_SHORT_PERIOD_HEIGHT = 6;
constexpr int DIVE_PERIOD_SHORT = 3;
constexpr int DIVE_PERIOD = 5;
constexpr int DIVE_PERIOD_SLOW = 10;
constexpr int DIVE_PERIOD_SLOWEST = 20;
constexpr int DIVE_COUNT_SETTLED = 8;
constexpr int ROUNDING_RULE_USER = 4;
constexpr long long DIVE_BUDGET_NEAR_ROOT_MS = 1000;
constexpr long long DIVE_BUDGET_MS = 100;
constexpr int DIVE_NEAR_ROOT_HEIGHT = 4;
// Magnitude beyond which a double has no fractional part.
constexpr double NO_FRACTION = 4503599627370496.0; // 2^52

// The results of the node LP routines share one int with the simplex statuses (0 and up).
static_assert(CMIP::NODE_LP_RECORD < 0 && CMIP::NODE_LP_DIFFICULT < 0 && CMIP::NODE_LP_SWITCH_LIMIT < 0 &&
                  CMIP::NODE_LP_BASIS_LOST < 0,
              "node LP results must not be simplex statuses");

double floorIfFractional(double x) { return std::fabs(x) < NO_FRACTION ? std::floor(x) : x; }
double ceilIfFractional(double x) { return std::fabs(x) < NO_FRACTION ? std::ceil(x) : x; }

// Holds the tree's node lock (read lock of the tree) for reading one node's block.
class NodeLockGuard {
public:
    explicit NodeLockGuard(CTree* tree) : m_pTree(tree) { m_pTree->lockNode(); }
    ~NodeLockGuard() { release(); }
    void release() {
        if (m_pTree) m_pTree->unlockNode();
        m_pTree = nullptr;
    }
    NodeLockGuard(const NodeLockGuard&) = delete;
    NodeLockGuard& operator=(const NodeLockGuard&) = delete;

private:
    CTree* m_pTree;
};

#ifdef ZORVA_CHECKS
// Whether the row and column lists hold, each in increasing entry order, exactly the entries of
// their line, with the lengths the LP records: the lists buildRowColLists links. Throws otherwise.
void checkEntryLists(const CMIP& lp, const char* where) {
    auto fail = [where](const char* what, int line) {
        char text[160];
        std::snprintf(text, sizeof text, "%s: the %s list of line %d is not the one its entries give", where, what,
                      line);
        throw new CDataException(text);
    };
    // One kind of line: count lines, their list heads, the list links, each entry's line and the
    // recorded lengths.
    auto checkLines = [&](const char* what, int count, const int* first, const int* next, const int* lineOf,
                          const int* lengths) {
        long long total = 0;
        for (int i = 0; i < count; ++i) {
            int len = 0;
            for (int e = first[i], prev = -1; e >= 0; prev = e, e = next[e], ++len)
                if (e <= prev || e >= lp.m_iEntryNum || lineOf[e] != i) fail(what, i);
            if (len != lengths[i]) fail(what, i);
            total += len;
        }
        if (total != lp.m_iEntryNum) fail(what, -1);
    };
    checkLines("row", lp.m_iRowNum, lp.m_piRowFirst, lp.m_piRowNext, lp.m_piEntryRow, lp.m_piRowLen);
    checkLines("column", lp.m_iColNum, lp.m_piColFirst, lp.m_piColNext, lp.m_piEntryCol, lp.m_piColLen);
}
#endif

} // namespace

// ---------------------------------------------------------------------------------------
// Loading a node
// ---------------------------------------------------------------------------------------

// The counts stay at their base values while the arrays grow, so the growth copies only rows and
// columns that exist; the rows and columns beyond the base are rebuilt from their handles.
//
// The tree's read lock is held only while the node's fields and block are copied (the block into
// m_viNodeBlock): every writer of the tree waits for it, and rebuilding the rows, the basis and
// the bounds takes far longer than the copy. The node is in process on this thread, so nothing
// else changes its block meanwhile; the tree may only move it.
void CMIP::restoreSubproblem(int node, bool full) {
    NodeLockGuard lock(m_pTree);
    const CNode& nd = m_pTree->m_pNode[node];
    const int n = nd.m_iColNum, m = nd.m_iRowNum;
    const int basisLen = nd.m_iBasisLen;
    const double bound = nd.m_dBound;
    const int takenNodes = m_pTree->m_iTakenNodeNum;
    int* data = nullptr;
    if (nd.m_piData != nullptr) {
        const size_t len = static_cast<size_t>(nd.m_iDataLen);
        if (m_viNodeBlock.size() < len) m_viNodeBlock.resize(std::max(len, 2 * m_viNodeBlock.size()));
        data = m_viNodeBlock.data();
        std::copy(nd.m_piData, nd.m_piData + len, data);
    }
    lock.release();

    // An LP that holds only the base lines, loading a node that has no others, already has the
    // lists restoreMatrix would build: lines beyond the base leave through restoreMatrix or the
    // compression of the matrix, and both link every list in entry order. The lists are rebuilt
    // only when such lines are present before or after the load.
    const bool baseOnly = m_iRowNum == m_iBaseRowNum && m_iColNum == m_iBaseColNum &&
                          m_iEntryNum == m_iBaseEntryNum && m == m_iBaseRowNum && n == m_iBaseColNum;
    if (m > m_iMaxRowNum || n > m_iMaxColNum) {
        m_iRowNum = m_iBaseRowNum;
        m_iColNum = m_iBaseColNum;
        m_iEntryNum = m_iBaseEntryNum;
        m_iExtraRowNum = 0;
        while (m > m_iMaxRowNum) incMaxRowNumber();
        while (n > m_iMaxColNum) incMaxColumnNumber();
    }
    m_iRowNum = m;
    m_iColNum = n;
    m_iMaxCutRounds = takenNodes;

    const int extraRows = m - m_iBaseRowNum, extraCols = n - m_iBaseColNum;
    for (int t = 0; t < extraRows; ++t) m_piCtrHd[m_iBaseRowNum + t] = data[basisLen + t];
    for (int t = 0; t < extraCols; ++t) m_piVarHd[m_iBaseColNum + t] = data[basisLen + extraRows + t];
    if (full && (m_uGenFlags & (GEN_ROWS | GEN_COLUMNS))) {
        if (baseOnly) {
#ifdef ZORVA_CHECKS
            checkEntryLists(*this, "CMIP::restoreSubproblem");
#endif
            buildCtrLists(true);
        } else {
            restoreMatrix();
        }
    }
    restoreBasis(data);

    if (full) {
        m_iBdChanged = 0;
        restoreNodeData(data + basisLen + extraRows + extraCols);
        m_dObjVal = bound;
        m_dRecordVal = safeGetObjLowerBound();
        m_bRowNormsValid = false;
        m_bColNormsValid = false;
        // A node's bound limits the objective of every point below it. When one column holds the
        // only nonzero cost, that limit is a bound of that column (tightened, never loosened).
        if (m_iObjBranchVar >= SHIFT && m_iObjNzNum == 1) {
            const int j = m_iObjBranchVar - SHIFT;
            const double c = m_pdCost[j];
            if (c != 0.0 && bound > -INF / 2) {
                const double v = bound / c;
                const bool integer = (m_puVarType[j] & VAR_INTEGER) != 0;
                if (c > 0.0) {
                    const double up = integer ? std::floor(v + m_dVarTol) : v;
                    if (up < upBoundOf(j)) setVarUpBound(j, std::max(up, loBoundOf(j)));
                } else {
                    const double lo = integer ? std::ceil(v - m_dVarTol) : v;
                    if (lo > loBoundOf(j)) setVarLoBound(j, std::min(lo, upBoundOf(j)));
                }
            }
        }
        // A stored basis that no longer factorises leaves the node with the slack basis: its LP
        // is then solved again, as that of a node stored unsolved.
        if (!updateSolutionOrSlackBasis()) m_bLoadedUnsolved = true;
    }
    // The basis of a node stored solved is optimal for its LP; that of a node stored with an LP
    // the deadline cut short (or replaced by the slack basis) is neither known primal nor dual
    // feasible, and its LP is solved before anything reads its values.
    const bool optimal = !(full && m_bLoadedUnsolved);
    m_bPrimeFeasible = optimal;
    m_bDualFeasible = optimal;
}

void CMIP::restoreMatrix() {
    const int m = m_iRowNum, n = m_iColNum;
    m_iRowNum = m_iBaseRowNum;
    m_iColNum = m_iBaseColNum;
    m_iEntryNum = m_iBaseEntryNum;
    buildRowColLists();
    for (int j = m_iBaseColNum; j < n; ++j) {
        const int h = m_piVarHd[j];
        unsigned int type = 0;
        int exp = 0, nz = 0;
        double cost = 0.0, lo = 0.0, up = 0.0;
        double* val = m_pdAuxBuf;
        int* row = m_piAuxBuf;
        if (h < 0) {
            if (m_pPool == nullptr) continue;
            nz = m_pPool->getColumn(m_iThreadIdx, ~h, 0, nullptr, type, exp, val, row, cost, lo, up, true);
        } else {
            getColumn(h, m_iRowNum, m_piCtrHd, type, cost, lo, up, nz, val, row);
            scaleColumn(cost, nz, val, row);
            exp = (type & VAR_INTEGER) ? 0 : scaleVar(cost, lo, up, nz, val, row);
        }
        const int k = safeAddColumn(h, type, cost, lo, up, nz, val, row, false);
        m_pcColScale[k] = static_cast<signed char>(exp);
    }
    for (int i = m_iBaseRowNum; i < m; ++i) {
        const int h = m_piCtrHd[i];
        unsigned int type = 0;
        int exp = 0, nz = 0;
        double lhs = -INF, rhs = INF;
        double* val = m_pdAuxBuf;
        int* col = m_piAuxBuf;
        if (h < 0) {
            if (m_pPool == nullptr) continue;
            nz = m_pPool->getCtr(m_iThreadIdx, ~h, 0, nullptr, type, exp, val, col, lhs, rhs, true);
        } else {
            bool scaled = false;
            getRow(h, m_iColNum, m_piVarHd, type, lhs, rhs, nz, val, col, scaled);
            if (!scaled) scaleRow(nz, val, col);
            exp = scaleCtr(lhs, rhs, nz, val, col);
        }
        const int k = safeAddRow(h, type, lhs, rhs, nz, val, col, false);
        m_pcRowScale[k] = static_cast<signed char>(exp);
    }
    buildCtrLists(true);
}

// ---------------------------------------------------------------------------------------
// Setting up a child
// ---------------------------------------------------------------------------------------

// The LP values are recomputed after every branching: a branching may move columns that are held
// at the bound it changes (SOS branching), and the objective of the dual feasible basis is then a
// valid bound of the child.
bool CMIP::_updateBranch(int k) {
    m_iBdChanged = 0;
    bool r = updateBranch(k);
    if (r && !(m_uGenFlags & GEN_COLUMNS)) {
        const int orbital = m_pAut != nullptr ? orbitalPropagate() : 0;
        r = propagate();
        // propagate counts only its own moves; the lowered bounds of the orbits move the LP too.
        if (r) m_iBdChanged += orbital;
    }
    if (r) {
        computeBasicColumnSum();
        computeX(nullptr, -1);
        m_dObjVal = computeObjValue(false);
        if (m_dObjVal >= m_dRecordVal + m_dObjDelta) {
            m_iBdChanged = 0;
            return true;
        }
    }
    if (m_iCurNode != 0 && m_pdPseudoCost != nullptr && m_iBranchVar >= 0) {
        const bool up = m_pdVarBd[2 * m_iBranchVar] > m_dBranchVal;
        updateBranchingStats(m_iBranchVar, up, false, 0.0);
    }
    freeCurrentNode();
    m_iBdChanged = 0;
    return false;
}

bool CMIP::updateBranch(int k) {
    const int fixNum = (m_iBranchCtr < 0) ? m_iFixNum : 0;
    auto applyFixings = [&]() {
        for (int t = 0; t < fixNum; ++t) {
            const int f = m_piFixList[t];
            const int j = f > 0 ? f - 1 : ~f;
            const double x = getVarValue(j);
            const bool binary = (m_puVarType[j] & VAR_BINARY) != 0;
            if (f > 0) narrowUpBound(j, binary ? 0.0 : floorIfFractional(x));
            else narrowLoBound(j, binary ? 1.0 : ceilIfFractional(x));
        }
    };

    if (m_iBranchCtr >= 0) {
        // SOS row: the members at the positions of one side of the split get the upper bound 0.
        const int i = m_iBranchCtr, s = m_iFixNum;
        if (s < 0) return true;
        const bool sos2 = (m_puCtrType[i] & CTR_SOS2) != 0;
        const int last0 = sos2 ? s - 1 : s;
        int pos = 0;
        for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e], ++pos) {
            const int j = m_piEntryCol[e];
            const bool zero = (k == 0) ? pos <= last0 : pos > s;
            if (!zero) continue;
            // A member whose range excludes 0 cannot be set to 0: the child is empty. This holds
            // for a member fixed at a nonzero value too (preprocessing fixes members), which the
            // child would otherwise keep, repeating its parent.
            if (m_pdVarBd[2 * j] > m_dVarTol || m_pdVarBd[2 * j + 1] < -m_dVarTol) return false;
            if (m_puVarType[j] & VAR_FIXED) continue;
            setVarUpBound(j, 0.0);
        }
        return true;
    }
    if (m_iBranchVar >= 0) {
        applyFixings();
        const int j = m_iBranchVar;
        // The split value stays inside the range, so that the pseudocost observations of the
        // children read which side each child took.
        m_dBranchVal = branchSplitValue(j, m_dBranchVal);
        if (k == 0) narrowUpBound(j, floorIfFractional(m_dBranchVal));
        else narrowLoBound(j, ceilIfFractional(m_dBranchVal));
        return true;
    }
    if (k == 0) {
        applyFixings();
        return true;
    }
    // Child 1 of a branching by fixings alone: the fixings do not all hold. The cut
    // sum(x_j : fix down) - sum(x_j : fix up) >= 1 - u expresses that for binaries; it goes into
    // the pool at once, so the child can be stored. Without a pool such a child cannot be
    // represented.
    if (m_pPool == nullptr || !(m_uGenFlags & GEN_ROWS))
        throw new CDataException("CMIP::updateBranch: a branching by fixings alone needs generated rows");
    int* col = m_piAuxBuf;
    double* val = m_pdAuxBuf;
    int u = 0;
    for (int t = 0; t < fixNum; ++t) {
        const int f = m_piFixList[t];
        col[t] = f > 0 ? f - 1 : ~f;
        val[t] = f > 0 ? 1.0 : -1.0;
        if (f < 0) ++u;
    }
    unsigned int type = CTR_KEEP | CTR_LOCAL | CTR_ALL_INT | CTR_INT_DATA | CTR_UNIT_COEFF;
    if (u == 0) type |= CTR_NO_COMPL;
    if (fixNum == 2) type |= CTR_PACKING;
    safeAddCut(-1, type, 1.0 - u, INF, fixNum, val, col, true, 0, 0);
    return true;
}

// ---------------------------------------------------------------------------------------
// The node LP
// ---------------------------------------------------------------------------------------

const CMIP::structNodeSimplexRun& CMIP::nodeLpRun() { return NODE_LP_RUN; }

int CMIP::nodeSimplex(double bound) { return nodeSimplex(bound, NODE_LP_RUN, nullptr); }

// A pass is one run of the dual method (with the reruns its repairs ask for) followed, when it
// lost dual feasibility, by one run of the primal method; the cap counts passes.
int CMIP::nodeSimplex(double bound, const structNodeSimplexRun& run, CDualStopRepair* repair) {
    for (int pass = 0; !(m_bPrimeFeasible && m_bDualFeasible); ++pass) {
        if (pass >= MAX_METHOD_SWITCHES) return NODE_LP_SWITCH_LIMIT;
        if (m_bDualFeasible || !m_bPrimeFeasible) {
            if (repair != nullptr) repair->passStarted();
            int status;
            for (;;) {
                m_bRowNormsValid = false;
                // The fifth argument of the dual method is not used.
                status = dualSimplex(bound, run.dualMaxIts, run.timeLimit, true, false, run.dualPrtbFreq, run.prtbPct);
                const bool repairable = status == STATUS_INFEASIBLE || status == STATUS_OBJ_BOUND;
                if (!repairable || repair == nullptr || !repair->repair(status)) break;
            }
            if (status != STATUS_OPTIMAL) return status;
            // Only a basis that kept primal feasibility but lost dual feasibility goes on to the
            // primal method; otherwise the loop test ends the call or the dual method runs again.
            if (!m_bPrimeFeasible || m_bDualFeasible) continue;
        }
        m_bColNormsValid = false;
        const int status = primeSimplex(run.primalBound, run.primalMaxIts, run.timeLimit, run.primalPrtbFreq,
                                        run.prtbPct);
        if (status == STATUS_INFEASIBLE) m_bPrimeFeasible = false;
        if (status != STATUS_OPTIMAL) return status;
        if (run.endOnLostBasis && !m_bDualFeasible) return NODE_LP_BASIS_LOST;
    }
    return STATUS_OPTIMAL;
}

namespace {

// Rows first .. first + num - 1 (those that exist) that are tight in the current solution.
int tightRowCount(const CMIP& mip, int first, int num) {
    const int end = std::min(first + num, mip.m_iRowNum);
    int tight = 0;
    for (int i = std::max(first, 0); i < end; ++i)
        if (mip.m_piRowState[i] < CLP::SHIFT) ++tight;
    return tight;
}

} // namespace

// The built-in rows count under the cut type recorded when each was added (rowCutType): the
// families of a round leave their rows in no order of their types.
void CMIP::countUsedCuts(int firstRow, int* added) {
    const int hookRows = added[0], builtInRows = added[1], lateHookRows = added[2];
    added[0] = added[1] = added[2] = 0;
    if (hookRows + builtInRows + lateHookRows <= 0 || m_piCutStat == nullptr) return;
    int used[CUT_TYPE_NUM] = {};
    int row = firstRow;
    used[CUT_USER] += tightRowCount(*this, row, hookRows);
    row += hookRows;
    const int builtInEnd = std::min(row + builtInRows, m_iRowNum);
    for (int i = std::max(row, 0); i < builtInEnd; ++i)
        if (m_piRowState[i] < CLP::SHIFT) ++used[rowCutType(i)];
    row += builtInRows;
    used[CUT_USER] += tightRowCount(*this, row, lateHookRows);

    WriteGuard guard(m_pCutStatLock);
    for (int k = CUT_CLICK; k < CUT_TYPE_NUM; ++k) m_piCutStat[k][1] += used[k];
}

int CMIP::solveNodeLP() {
    const bool root = m_iCurNode == 0;
    const bool rows = (m_uGenFlags & GEN_ROWS) != 0;
    const bool cols = (m_uGenFlags & GEN_COLUMNS) != 0;
    if (root && (rows || cols) && !(m_uMsgMask & (MSG_NO_MIP_ROOT | MSG_SILENT)))
        infoMessage(rows ? "Generating cuts..." : "Generating columns...", 0);

    const long long stallLimit = m_iCurNodeHeight < NEAR_ROOT_HEIGHT ? STALL_SECONDS_NEAR_ROOT : STALL_SECONDS_DEEP;
    const bool hasRecord = m_dRecordVal > 1.0 - INF;
    const double bound = hasRecord ? m_dRecordVal + m_dObjDelta : m_dRecordVal;
    m_uGenFlags |= GEN_CUT_ROUND;
    int rounds = 0;
    long long lastPass = -1;
    int result = STATUS_OPTIMAL;
    // What generateCuts reports of a round, kept for the whole node.
    int fracRing[4] = {0, 0, 0, 0};
    double objRing[4] = {0.0, 0.0, 0.0, 0.0};
    int hookCols = 0, firstHookRow = 0;
    int added[3] = {0, 0, 0};
    int normRounds = 0;

    for (;;) {
        // 1. Simplex pass.
        result = nodeSimplex(bound);
        // A ray of the primal method proves nothing while norm cones hold only through cuts (the
        // cuts that bounded the parent may have been cleaned away): the cones are cut along it.
        // A ray that every cone allows makes the node's relaxation unbounded, which decides
        // nothing about the node.
        if (result == STATUS_INFEASIBLE && m_iCurMethod == 1 && hasNormCones()) {
            if (normRounds < MAX_NORM_CUT_ROUNDS && cutConesAlongRay() > 0) {
                ++normRounds;
                buildCtrLists(true);
                m_bPrimeFeasible = false;
                m_bDualFeasible = false;
                continue;
            }
            return NODE_LP_DIFFICULT;
        }

        // 2. Stall test of the cut rounds.
        const long long now = m_iCutRound >= m_iTailOffRound ? MISC::getTimeInSec() : -1;
        if (lastPass > 0 && now - lastPass > stallLimit) m_iCutRound = m_iMaxCutRounds;
        if (result != STATUS_OPTIMAL || !m_bPrimeFeasible || !m_bDualFeasible) return result;

        // 3. The rows of the previous cut round that the new solution holds tight count as used;
        // this reads them where the round put them, before the clean-up moves rows.
        countUsedCuts(firstHookRow, added);

        // 4. Clean-up of rows beyond the base.
        if (m_iRowNum > m_iBaseRowNum) {
            const int before = m_iRowNum;
            deleteNonBasicLines(m_iBaseRowNum, m_iBaseColNum, true, PASS_SLACK_TOL);
            if (m_iRowNum < before) buildCtrLists(true);
        }
        // Reduced-cost fixing against the record; it moves only bounds and sides that the
        // solution does not sit at, so the solution stays optimal.
        if (!cols && m_dRecordVal > 1.0 - INF) propagateByDualVars();
        if (!m_bPrimeFeasible) return result;
        m_iFracVarNum = getFracVarNum();

        // Norm-cone rows hold only through gradient cuts at the LP point; a point that violates
        // one is cut off before anything else is done with it. The cuts are taken at the LP
        // values themselves: at the point with its integer columns rounded (as a record would be
        // read) they need not cut off the LP point, and the rounds would add the same cut again.
        if (m_pNormCone != nullptr && normRounds < MAX_NORM_CUT_ROUNDS) {
            const int rows0 = m_iRowNum;
            const int n = getPrimeSolution(m_pdBasicVal, m_pdUd);
            separate(n, m_pdUd, m_piVarHd, true);
            if (m_iRowNum > rows0) {
                ++normRounds;
                buildCtrLists(true);
                m_bPrimeFeasible = false;
                continue;
            }
        }

        // 5. Cut round. Every step of a round writes its count of added[] only when it runs.
        if (rows && ((m_iFracVarNum > 0 && !(m_uGenFlags & GEN_NO_MORE_CUTS) && m_iCutRound < m_iMaxCutRounds) ||
                     (m_uGenFlags & (GEN_USER_CUT1 | GEN_USER_CUT2)))) {
            const int rows0 = m_iRowNum;
            added[0] = added[1] = added[2] = 0;
            generateCuts(fracRing, objRing, hookCols, firstHookRow, added);
            const bool grew = m_iRowNum > rows0;
            if (grew) m_bPrimeFeasible = false;
            if (root) {
                if (m_iRowNum > m_iRoundFirstRow && !(m_uMsgMask & (MSG_NO_MIP_ROOT | MSG_SILENT)))
                    cutInfo(MISC::getTimeInMlSec() - m_lStartTime, rounds, CLP::getObjVal(), m_iFracVarNum,
                            m_iRowNum - m_iRoundFirstRow);
            }
            ++rounds;
            if (grew) {
                lastPass = now;
                continue;
            }
        }

        // 6. Column generation.
        if (cols) {
            const int cols0 = m_iColNum;
            getDualRowVars(m_pdUb, m_pdDual, false);
            generateColumns(m_iRowNum, m_piCtrHd, m_pdUb);
            if (m_iColNum > cols0) {
                m_bDualFeasible = false;
                lastPass = now;
                continue;
            }
        }
        break;
    }

    // An integral point that still breaks a norm cone after the last round of its cuts is no
    // record and gives the branching nothing to split when the cone's columns are continuous: the
    // node ends undecided rather than lose the points below it.
    if (normRounds >= MAX_NORM_CUT_ROUNDS && m_iFracVarNum == 0) {
        const int n = getPrimeSolution(m_pdBasicVal, m_pdUd);
        if (separate(n, m_pdUd, m_piVarHd, false)) return NODE_LP_DIFFICULT;
    }

    // 7. An integral LP solution better than the record becomes the record, when its rounded point
    // still satisfies every row. A point that does not stays with the node, which then branches on
    // the column whose rounding breaks a row (startBranching). The point is polished first
    // (polishLpPoint), which may leave it fractional or worse; the node then goes on from there.
    double breakValue = 0.0;
    if (m_bDualFeasible && m_iFracVarNum == 0 && m_dObjVal > m_dRecordVal + m_dObjDelta) {
        if (!polishLpPoint(bound)) return result;
    }
    if (!(m_bDualFeasible && m_iFracVarNum == 0 && m_dObjVal > m_dRecordVal + m_dObjDelta)) return result;
    const int breaking = getRoundingBreakColumn(breakValue);
    if (breaking == ROUNDING_BREAKS_ROW) {
        // No column that may branch moves the broken row: the integers are settled at their
        // rounded values and the rest of the LP is solved again. The node ends with that point
        // (whose value differs from the node's bound only by what the tolerance allowed); as an
        // empty node when no point with these integers meets the rows in the units of the problem,
        // or none beats the bound; otherwise as a node whose LP gave no answer.
        keepIntegerBounds();
        const enSettle settled = settleRoundedIntegers(bound);
        result = NODE_LP_DIFFICULT;
        if (settled == SETTLED_INFEASIBLE) result = STATUS_INFEASIBLE;
        if (settled == SETTLED_BOUND) result = STATUS_OBJ_BOUND;
        if (settled == SETTLED) {
            result = STATUS_OBJ_BOUND;
            const int n = getLpSolution(m_pdBasicVal, m_pdUd);
            if (m_dObjVal > m_dRecordVal + m_dObjDelta && isSOSFeasible(m_pdUd) &&
                isFeasible(n, m_pdUd, m_piVarHd) && !separate(n, m_pdUd, m_piVarHd, false)) {
                _changeRecord(m_dObjVal, n, m_pdUd, m_piVarHd);
                result = NODE_LP_RECORD;
            }
        }
        restoreIntegerBounds();
        return result;
    }
    if (breaking == ROUNDING_HOLDS) {
        const int n = getLpSolution(m_pdBasicVal, m_pdUd);
        if (isSOSFeasible(m_pdUd) && isFeasible(n, m_pdUd, m_piVarHd)) {
            if (!separate(n, m_pdUd, m_piVarHd, false)) {
                _changeRecord(m_dObjVal, n, m_pdUd, m_piVarHd);
                result = NODE_LP_RECORD;
            } else if (m_pNormCone != nullptr) {
                // The LP point holds its cones within their tolerance, the point with its integers
                // rounded does not: the branching has nothing left to split, and dropping the node
                // would lose the points below it. It ends undecided.
                result = NODE_LP_DIFFICULT;
            }
        }
    }
    return result;
}

int CMIP::resolveLP(double bound) {
    const int savedRule = m_iSepRule;
    m_iSepRule = SEP_STEEPEST;
    m_bPrimeFeasible = false;
    int result = STATUS_OPTIMAL;
    try {
        result = nodeSimplex(bound);
    } catch (CDegenException* e) {
        std::snprintf(m_cpMsgBuf, sizeof(m_cpMsgBuf), "Node %d: %.200s", m_iBranchNode, e->m_cpMsg);
        infoMessage(m_cpMsgBuf, 2);
        ++m_iDifficultNodeNum;
        delete e;
        result = NODE_LP_DIFFICULT;
    }
    m_iSepRule = savedRule;
    return result;
}

// ---------------------------------------------------------------------------------------
// Processing and storing a child
// ---------------------------------------------------------------------------------------

// A run that could not settle on a pivot (or ran out of iterations or method switches, or lost
// its basis), a failed factorisation, and a run that ended without a feasible point and without a
// proof of infeasibility leave the child undecided.
CMIP::enChildFate CMIP::childFateOf(int result, bool primeFeasible) {
    switch (result) {
    case STATUS_OPTIMAL:
        return primeFeasible ? CHILD_GOES_ON : CHILD_UNDECIDED;
    case STATUS_TIME_LIMIT:
        return CHILD_KEPT_OPEN;
    case STATUS_ITERATION_LIMIT:
    case NODE_LP_SWITCH_LIMIT:
    case NODE_LP_BASIS_LOST:
    case NODE_LP_DIFFICULT:
        return CHILD_UNDECIDED;
    default: // STATUS_INFEASIBLE, STATUS_OBJ_BOUND, NODE_LP_RECORD
        return CHILD_DROPPED;
    }
}

int CMIP::computeNodeKey() const {
    int fixed = 0;
    double s = 0.0;
    for (int j = 0; j < m_iColNum; ++j) {
        if (!(m_puVarType[j] & VAR_INTEGER)) continue;
        if (m_puVarType[j] & VAR_FIXED) {
            ++fixed;
            continue;
        }
        // A value beyond every bound (a point of an LP that went astray) counts as most
        // fractional: it has no distance to an integer, and the sum stays a number.
        const double x = getVarValue(j);
        const double f = std::fabs(x - std::floor(x + 0.5));
        s += f <= 0.5 ? f : 0.5;
    }
    return KEY_FIXED_WEIGHT * fixed - static_cast<int>(std::ceil(s));
}

void CMIP::processNode() {
    const double z0 = m_dObjVal;
    const int j = m_iBranchVar;
    const bool up = j >= 0 && m_pdVarBd[2 * j] > m_dBranchVal;

    resetNodeParam();
    m_bPrimeFeasible = false;
    const int difficultBefore = m_iDifficultNodeNum;
    int r = 0;
    try {
        r = solveNodeLP();
    } catch (CDegenException* e) {
        delete e;
        noteUndecidedNode(z0, difficultBefore);
        freeCurrentNode();
        m_bLocalCuts = false;
        return;
    }

    const enChildFate fate = childFateOf(r, m_bPrimeFeasible);
    if (fate == CHILD_KEPT_OPEN) {
        keepUnsolvedNode(z0);
        m_bLocalCuts = false;
        return;
    }
    if (fate == CHILD_UNDECIDED) noteUndecidedNode(z0, difficultBefore);
    bool drop = fate != CHILD_GOES_ON;
    if (m_iCurNode != 0 && m_pdPseudoCost != nullptr && j >= 0) {
        if (r == STATUS_OPTIMAL) updateBranchingStats(j, up, true, z0 - m_dObjVal);
        else if (r == STATUS_INFEASIBLE) updateBranchingStats(j, up, false, z0);
        else updateBranchingStats(j, up, true, z0 - m_dRecordVal);
    }
    if (!drop) {
        // Heuristic choice.
        bool diveHere = false;
        if (!(m_uGenFlags & GEN_COLUMNS) && m_iRoundingRule != ROUNDING_RULE_USER) {
            const int h = m_iCurNodeHeight;
            int period = DIVE_PERIOD_SHORT;
            if (h > DIVE_SHORT_PERIOD_HEIGHT) {
                period = DIVE_PERIOD;
                if (m_iDiveNum > DIVE_COUNT_SETTLED) {
                    if (m_iDiveNum < 2 * m_iDiveTimeoutNum) period = DIVE_PERIOD_SLOWEST;
                    else if (m_iDiveNum < 4 * m_iDiveTimeoutNum) period = DIVE_PERIOD_SLOW;
                }
            }
            diveHere = h <= DIVE_ALWAYS_HEIGHT || h % period == 0;
        }
        if (m_dObjVal <= m_dRecordVal + m_dObjDelta) {
            drop = true;
        } else {
            deleteNonBasicLines(m_iBaseRowNum, m_iBaseColNum, true, STORE_SLACK_TOL);
            if (!diveHere && m_iRoundingRule != 0) {
                double obj = 0.0;
                int n = 0;
                if (roundSolution(obj, n) && obj > m_dRecordVal + m_dObjDelta && isSOSFeasible(m_pdUd) &&
                    isFeasible(n, m_pdUd, m_piVarHd) && !separate(n, m_pdUd, m_piVarHd, false)) {
                    _changeRecord(obj, n, m_pdUd, m_piVarHd);
                }
                // A rounded point is one point of the node's subtree, not its best: the node is
                // stored and branched unless its bound no longer beats the record, or its LP did
                // not survive the polish that precedes a built-in rounding (roundSolution).
                drop = !(m_bPrimeFeasible && m_bDualFeasible) || !(m_dObjVal > m_dRecordVal + m_dObjDelta);
            }
        }
        if (!drop) {
            storeCurrentNode();
            // A dive after the deadline would end at its first re-solve.
            if (diveHere && !deadlinePassed()) {
                const double keepObj = m_dObjVal;
                const int keepFrac = m_iFracVarNum;
                dive(m_iCurNodeHeight < DIVE_NEAR_ROOT_HEIGHT ? DIVE_BUDGET_NEAR_ROOT_MS : DIVE_BUDGET_MS);
                m_dObjVal = keepObj;
                m_iFracVarNum = keepFrac;
            }
            m_bLocalCuts = false;
            return;
        }
    }
    freeCurrentNode();
    m_bLocalCuts = false;
}

// The node's LP was cut short at the deadline: the node is neither solved nor decided, so it stays
// open in the tree under the bound of its parent (for the root, the value of the relaxation it
// started from), which still bounds every point below it. The search then ends as stopped by the
// time limit, and its bound and gap stay true.
void CMIP::keepUnsolvedNode(double z0) {
    m_uState |= STATE_TIME_LIMIT;
    const double bound = parentBound(z0);
    if (bound > m_dRecordVal + m_dObjDelta) {
        // A run cut short may hold bound rows in its partition, which a stored basis may not: the
        // partition is compressed and factorised afresh. One that the LU cannot factorise is stored
        // compressed all the same; the search stops at the deadline and loads no node again.
        try {
            updateSolution();
        } catch (CDegenException* e) {
            delete e;
        }
        m_dObjVal = bound;
        m_bStoreUnsolved = true;
        storeCurrentNode();
        m_bStoreUnsolved = false;
    } else {
        freeCurrentNode();
    }
}

double CMIP::parentBound(double z0) {
    if (m_iBranchNode < 0) return z0;
    NodeLockGuard lock(m_pTree);
    return m_pTree->m_pNode[m_iBranchNode].m_dBound;
}

// The parent's bound is read from the tree rather than from the LP value at hand, which the
// branching and the propagation of the child may have changed.
void CMIP::noteUndecidedNode(double z0, int difficultBefore) {
    if (m_iDifficultNodeNum == difficultBefore) ++m_iDifficultNodeNum;
    m_dDroppedBound = std::max(m_dDroppedBound, parentBound(z0));
}

bool CMIP::searchIncomplete() const {
    if (!(m_dDroppedBound > 1 - INF)) return false;
    const double record = getObjLowerBound();
    return !(record > 1 - INF) || m_dDroppedBound > record + m_dObjDelta;
}

void CMIP::storeCurrentNode() {
#ifdef ZORVA_CHECKS
    checkIntSubBits("CMIP::storeCurrentNode");
#endif
    // Rows and columns of the node that only live in this LP go into the pool, so that the node's
    // block can name them by handle.
    for (int i = m_iBaseRowNum; i < m_iRowNum; ++i)
        if (m_piCtrHd[i] < 0 && !(m_puCtrType[i] & CTR_IN_POOL)) addCtrToPool(i);
    for (int j = m_iBaseColNum; j < m_iColNum; ++j)
        if (m_piVarHd[j] < 0 && !(m_puVarType[j] & VAR_IN_POOL)) addColumnToPool(j);
    const int key = computeNodeKey();
    const int basisLen = saveBasis(m_piAuxBuf);
    const size_t need = static_cast<size_t>(nodeDataCapacity()) + NODE_SLOT_WORDS;
    if (m_viNodeWords.size() < need) m_viNodeWords.resize(need);
    int* words = m_viNodeWords.data();
    int dataLen = storeNodeData(words);
    words[dataLen++] = m_iThreadIdx;
    const int extraRows = m_iRowNum - m_iBaseRowNum, extraCols = m_iColNum - m_iBaseColNum;
    const bool stored = m_pTree->addNode(this, m_iCurNode, m_iBranchNode, m_iColNum, m_iRowNum, m_dObjVal, key,
                                         basisLen, m_piAuxBuf, extraRows, m_piCtrHd + m_iBaseRowNum, extraCols,
                                         m_piVarHd + m_iBaseColNum, dataLen, words, m_bLocalCuts);
    if (!stored) freeCurrentNode();
}

// ---------------------------------------------------------------------------------------
// Releasing
// ---------------------------------------------------------------------------------------

// A handle of a line in this LP or in a stored node names a line of the caller (>= 0), which is
// unlocked, or a pool record (~record), whose use is released into the given thread slot; pool
// handles are passed over without a pool. When inPool is given, the negative handle of line t names
// a record only when the line's type word types[t] has that bit (a line that never went into the
// pool holds no record yet).
// The pool records are given back in batches of up to RELEASE_BATCH handles, each batch under one
// pool read lock instead of one lock per record (a node frees its rows under the tree write lock,
// which every other search thread waits for). The batch lives on the stack: no allocation, and no
// work array of the LP that the caller may hold.
void CMIP::releaseHandles(int num, const int* hd, bool rows, int slot, const unsigned int* types, unsigned int inPool) {
    constexpr int RELEASE_BATCH = 256;
    int batch[RELEASE_BATCH];
    int batchLen = 0;
    for (int t = 0; t < num; ++t) {
        const int h = hd[t];
        if (h >= 0) {
            if (rows) unlockCtr(h);
            else unlockColumn(h);
        } else if (m_pPool != nullptr && (types == nullptr || (types[t] & inPool))) {
            batch[batchLen++] = ~h;
            if (batchLen == RELEASE_BATCH) {
                m_pPool->releaseUses(slot, batchLen, batch);
                batchLen = 0;
            }
        }
    }
    if (batchLen > 0) m_pPool->releaseUses(slot, batchLen, batch);
}

void CMIP::freeCurrentNode() {
    if ((m_uGenFlags & GEN_ROWS) && m_pPool != nullptr) {
        releaseHandles(m_iRowNum - m_iBaseRowNum, m_piCtrHd + m_iBaseRowNum, true, m_iThreadIdx,
                       m_puCtrType + m_iBaseRowNum, CTR_IN_POOL);
        if (m_iCurNode >= 0) delNodeLocalCtrs(m_iCurNode);
    }
    if ((m_uGenFlags & GEN_COLUMNS) && m_pPool != nullptr) {
        releaseHandles(m_iColNum - m_iBaseColNum, m_piVarHd + m_iBaseColNum, false, m_iThreadIdx,
                       m_puVarType + m_iBaseColNum, VAR_IN_POOL);
        if (m_iCurNode >= 0) delNodeLocalColumns(m_iCurNode);
    }
    if (m_iCurNode >= 0 && m_pTree != nullptr) {
        if (m_bUsePool && m_pPool != nullptr) m_pPool->delAllCtrsForNode(m_iCurNode);
        m_pTree->freeEmptyNode(m_iCurNode);
    }
}

// Called under the tree write lock. The uses go back into the slot of the thread that stored the
// node (the last word of its block).
void CMIP::releaseNode(int node) {
    const CNode& nd = m_pTree->m_pNode[node];
    if (nd.m_piData == nullptr || nd.m_iDataLen < NODE_SLOT_WORDS) return;
    int rowNum = m_iBaseRowNum, colNum = m_iBaseColNum;
    int* rowHd = nullptr;
    int* colHd = nullptr;
    m_pTree->getNodeHandles(node, rowNum, colNum, rowHd, colHd);
    int slot = nd.m_piData[nd.m_iDataLen - 1];
    if (slot < 0 || slot >= THREAD_CAP) slot = m_iThreadIdx;
    releaseHandles(rowNum, rowHd, true, slot);
    releaseHandles(colNum, colHd, false, slot);
}

// A leaf is deleted: its node-local pool rows go, then the caller's hooks drop its local lines.
void CMIP::delNodeLocals(int node) {
    if (m_bUsePool && m_pPool != nullptr) m_pPool->delAllCtrsForNode(node);
    delNodeLocalCtrs(node);
    delNodeLocalColumns(node);
}

int CMIP::getCurrentNodeHeight() { return m_pTree != nullptr ? m_pTree->getNodeHeight(m_iCurNode) : 0; }
