// Cut-type settings and cut rounds: the names and parameter records of the cut types, the cut
// settings with their defaults, the per-node budget, the round itself and the user cut hooks.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "alloc.h"
#include "cmip.h"
#include "mipLocks.h"
#include "misc.h"

const char CMIP::m_cpCutName[CMIP::CUT_TYPE_NUM][CMIP::CUT_NAME_LEN] = {
    "click",       "knapsack",      "mixed knapsack", "mir",       "flow cover", "sparse MOD2", "dense MOD2",
    "sparse Gomory", "dense Gomory", "parity",        "var bound", "disjunction", "user defined"};

namespace {

// A field that no separator of the type reads.
constexpr int UNUSED_FIELD = 0;

// Parameter records of the built-in types, in type order: slack, violation, rounds, cuts, length,
// node pattern (nodes, height), length percent, exponent spread.
const structCutProp DEFAULT_CUT_PROP[CMIP::BUILTIN_CUT_TYPE_NUM] = {
    {0.25, 0.01, 50, 1000, 500, 512, 10, 100, UNUSED_FIELD},  // click
    {10.0, 0.01, 50, 500, 1000, 512, 10, 100, UNUSED_FIELD},  // knapsack
    {0.01, 0.02, 50, 200, 10000, 512, 10, 50, 11},            // mixed knapsack
    {0.01, 0.02, 50, 400, 10000, 512, 10, 50, 11},            // mir
    {0.02, 0.02, 50, 250, 250, 256, 5, 25, UNUSED_FIELD},     // flow cover
    {0.1, 0.02, 50, 400, 1000, 512, 10, 10, 11},              // sparse MOD2
    {0.01, 0.02, 50, 50, 10000, 512, 10, 25, 8},              // dense MOD2
    {0.1, 0.02, 25, 250, 100, 512, 10, 10, 10},               // sparse Gomory
    {0.01, 0.025, 10, 20, 400, 16, 3, 25, 8},                 // dense Gomory
    {0.1, 0.02, 50, 200, 100, 512, 10, UNUSED_FIELD, 11},     // parity
    {0.1, 0.01, 50, 10000, 2, 512, 10, 100, UNUSED_FIELD},    // var bound
    {0.01, 0.02, 50, 200, 100, 512, 10, UNUSED_FIELD, 11},    // disjunction
};

constexpr double DEFAULT_POOL_TOL = 0.01;
constexpr double DEFAULT_CUT_TOL = 1e-4;
constexpr int DEFAULT_CUT_ROUNDS_DEEP = 20;
constexpr int DEFAULT_CUT_ROUNDS_TOP = 50;
constexpr int DEFAULT_CUT_LEN = 10000;
constexpr int DEFAULT_CUT_NODES = 512;
constexpr int DEFAULT_CUT_HEIGHT = 10;
constexpr double DEFAULT_TAIL_OFF_TOL = 0.02;
constexpr int DEFAULT_TAIL_OFF_ROUND_TOP = 4;
constexpr int DEFAULT_TAIL_OFF_ROUND_DEEP = 1;
constexpr int DEFAULT_MIN_CUT_LEN_LIMIT = 20;

} // namespace

// Every cut setting to its default and a new, zeroed statistics array; the array is made before
// anything changes, so a failure leaves the object as it was.
void CMIP::resetCutProperties() {
    int(*stat)[2] = nullptr;
    try {
        stat = new int[CUT_TYPE_NUM][2];
    } catch (const std::bad_alloc& e) {
        zorva::throwMemoryError(m_cpMsgBuf, "CMIP::resetCutProperties(): ", e.what());
    }
    std::memset(stat, 0, sizeof(int) * 2 * CUT_TYPE_NUM);
    if (m_iThreadIdx == 0) delete[] m_piCutStat;
    m_piCutStat = stat;
    m_dPoolTol = DEFAULT_POOL_TOL;
    m_dCutTol = DEFAULT_CUT_TOL;
    m_iMaxCutRoundsDeep = DEFAULT_CUT_ROUNDS_DEEP;
    m_iMaxCutRoundsTop = DEFAULT_CUT_ROUNDS_TOP;
    m_iMaxCutLenTop = m_iMaxCutLenDeep = DEFAULT_CUT_LEN;
    m_uUserCutTypes = 0;
    m_iCutNodes = DEFAULT_CUT_NODES;
    m_iCutHeight = DEFAULT_CUT_HEIGHT;
    m_dTailOffTolTop = m_dTailOffTolDeep = DEFAULT_TAIL_OFF_TOL;
    m_iTailOffRoundTop = DEFAULT_TAIL_OFF_ROUND_TOP;
    m_iTailOffRoundDeep = DEFAULT_TAIL_OFF_ROUND_DEEP;
    m_iMinCutLenLimit = DEFAULT_MIN_CUT_LEN_LIMIT;
    m_bLocalCuts = false;
    m_uPoolCutTypes = 0;
    std::memset(m_iCutTypeRounds, 0, sizeof(m_iCutTypeRounds));
    std::memcpy(m_sCutProp, DEFAULT_CUT_PROP, sizeof(m_sCutProp));
}

// ---------------------------------------------------------------------------------------
// The budget of a node
// ---------------------------------------------------------------------------------------

namespace {

// A node is a top node below this height (the root has height 0), a deep node from it on.
constexpr int TOP_NODE_HEIGHT = 4;
// No node gets cuts once this many milliseconds have passed since the start of the solve.
constexpr long long CUT_TIME_LIMIT_MS = 3600000;

// Whether a node pattern (nodes, height) selects a node reached after `taken` nodes were taken
// from the tree, at height h: every node while no more than `nodes` were taken, afterwards only
// the nodes up to `height`.
bool patternSelects(int nodes, int height, int taken, int h) { return taken <= nodes || h <= height; }

} // namespace

// m_iMaxCutRounds holds the number of nodes taken from the tree when this is called; it leaves the
// rounds allowed at the node there.
void CMIP::resetNodeParam() {
    const int taken = m_iMaxCutRounds;
    const int h = m_iCurNodeHeight;
    std::memset(m_iCutTypeRounds, 0, sizeof(m_iCutTypeRounds));
    const bool late = MISC::getTimeInMlSec() - m_lStartTime >= CUT_TIME_LIMIT_MS;
    if (m_iMaxCutRoundsTop <= 0 || !patternSelects(m_iCutNodes, m_iCutHeight, taken, h) || late) {
        m_iMaxCutRounds = 0;
        m_uGenFlags |= GEN_NO_MORE_CUTS;
    } else {
        const bool top = h < TOP_NODE_HEIGHT;
        m_iTailOffRound = top ? m_iTailOffRoundTop : m_iTailOffRoundDeep;
        m_uGenFlags &= ~GEN_NO_MORE_CUTS;
        for (int k = 0; k < BUILTIN_CUT_TYPE_NUM; ++k) {
            const structCutProp& c = m_sCutProp[k];
            m_iCutTypeRounds[k] = patternSelects(c.m_iNodes, c.m_iHeight, taken, h) ? c.m_iMaxRounds : 0;
        }
        m_iMaxCutRounds = top ? m_iMaxCutRoundsTop : m_iMaxCutRoundsDeep;
        m_iMaxCutLen = top ? m_iMaxCutLenTop : m_iMaxCutLenDeep;
    }
    m_iCutRound = 0;
    m_uGenFlags &= ~GEN_CUT_ROUND;
    m_iMixingStart = 0;
}

// ---------------------------------------------------------------------------------------
// Tail-off
// ---------------------------------------------------------------------------------------

namespace {

// The threshold of an objective fall is TAIL_OFF_BASE + tol x s, where s is an eighth of the
// previous LP value (or its distance to the record, when that is smaller).
constexpr double TAIL_OFF_BASE = 0.01;
constexpr double TAIL_OFF_VALUE_SHARE = 8.0;
// A round pays when the fractional count fell by more than a sixteenth, or the objective by more
// than the threshold, or by more than this much in user units.
constexpr int SHORT_FRAC_SHARE = 16;
constexpr double USER_UNITS_FALL = 100.0;
// A slow round ends the node's cutting before this round; from it on the fall over the last
// LONG_STRETCH rounds (or since the node's first round) decides: a mean fall above
// LONG_FALL_FACTOR times the short threshold's relative part, or a fractional count that fell by
// more than a quarter.
constexpr int FIRST_LONG_TEST_ROUND = 2;
constexpr int LONG_STRETCH = 3;
constexpr double LONG_FALL_FACTOR = 4.0;
constexpr int LONG_FRAC_SHARE = 4;

} // namespace

bool CMIP::cuttingPays(const structTailOff& t) {
    const int r = t.round;
    const int q = (r + CUT_RING_LEN - 1) % CUT_RING_LEN;
    const int fPrev = t.fracRing[q];
    const double zPrev = t.objRing[q];
    double s = std::fabs(zPrev) / TAIL_OFF_VALUE_SHARE;
    if (t.record > 1.0 - INF) s = std::min(zPrev - t.record, s);
    const double threshold = TAIL_OFF_BASE + t.tol * s;
    const double fall = zPrev - t.obj;
    if (SHORT_FRAC_SHARE * (fPrev - t.frac) > fPrev || fall > threshold ||
        std::ldexp(fall, -t.objScaleExp) > USER_UNITS_FALL)
        return true;
    if (r < FIRST_LONG_TEST_ROUND) return false;
    int w = 0;
    double meanFall = 0.0;
    if (r > LONG_STRETCH) {
        w = (r - LONG_STRETCH) % CUT_RING_LEN;
        meanFall = (t.objRing[w] - t.obj) / LONG_STRETCH;
    } else {
        meanFall = (t.objRing[0] - t.obj) / r;
    }
    const int fStart = t.fracRing[w];
    return meanFall > LONG_FALL_FACTOR * t.tol * s + TAIL_OFF_BASE || LONG_FRAC_SHARE * (fStart - t.frac) > fStart;
}

// ---------------------------------------------------------------------------------------
// The round
// ---------------------------------------------------------------------------------------

namespace {

// Pool separation that returns this many cuts or more leaves the hooks and, right after a
// built-in round, the separators out of this call.
constexpr int POOL_ENOUGH_CUTS = 50;

} // namespace

int CMIP::hookSolution() {
    const int n = getPrimeSolution(m_pdBasicVal, m_pdUd);
    // m_pdUd is also the pivot row of the simplex: it no longer holds what the last one left.
    forgetPivotRow();
    return n;
}

void CMIP::endNodeCutting() {
    m_uGenFlags &= ~GEN_CUT_ROUND;
    m_uGenFlags |= GEN_NO_MORE_CUTS;
}

// Work arrays: the duplicate list of the round is emptied first (clearRoundCuts); the hooks get
// the LP point of the full problem in m_pdUd (user units) with the handles in m_piVarHd; the pool
// separation and the separators borrow what their own families state.
void CMIP::generateCuts(int* fracRing, double* objRing, int& colCount, int& firstHookRow, int* added) {
    const int r = m_iCutRound;
    const int m = m_iRowNum;
    clearRoundCuts();
    std::memset(m_iRoundCutNum, 0, sizeof(m_iRoundCutNum));
    m_iRoundFirstRow = m;
    fracRing[r % CUT_RING_LEN] = m_iFracVarNum;
    objRing[r % CUT_RING_LEN] = m_dObjVal;

    // May the built-in separators run in this call?
    bool allowed = m_iFracVarNum > 0 && !(m_uGenFlags & GEN_NO_MORE_CUTS) && r < m_iMaxCutRounds;
    if (allowed && (m_uGenFlags & GEN_CUT_ROUND) && r >= m_iTailOffRound) {
        structTailOff t;
        t.round = r;
        t.fracRing = fracRing;
        t.objRing = objRing;
        t.frac = m_iFracVarNum;
        t.obj = m_dObjVal;
        t.tol = m_iCurNodeHeight < TOP_NODE_HEIGHT ? m_dTailOffTolTop : m_dTailOffTolDeep;
        t.record = m_dRecordVal;
        t.objScaleExp = m_iObjScaleExp;
        allowed = cuttingPays(t);
    }
    const bool hooks = (m_uGenFlags & (GEN_SEPARATE | GEN_USER_CUT1)) != 0;

    bool builtIn = false;
    if (!allowed && !hooks) {
        firstHookRow = m;
        endNodeCutting();
    } else if (!hooks && !m_bUsePool) {
        firstHookRow = m;
        builtIn = true;
    } else {
        // Pool cuts come back only when there is a pool to take them from.
        const int fromPool = (m_bUsePool && m_pPool != nullptr) ? separateFromPool() : 0;
        firstHookRow = m_iRowNum;
        if (hooks && fromPool < POOL_ENOUGH_CUTS) {
            // Each hook is asked while its bit is set: separate first, genCut1 when separate
            // added nothing. A hook that reports rows ends the call before the separators.
            const int n = hookSolution();
            colCount = n;
            bool more = (m_uGenFlags & GEN_SEPARATE) && separate(n, m_pdUd, m_piVarHd, true);
            // A row added by separate may have moved m_pdUd: the point is taken again.
            if (!more && (m_uGenFlags & GEN_USER_CUT1)) {
                const int n1 = m_iRowNum > firstHookRow ? hookSolution() : n;
                more = genCut1(n1, m_pdUd, m_piVarHd);
            }
            added[0] = m_iRowNum - firstHookRow;
            if (more) {
                m_uGenFlags &= ~(GEN_NO_MORE_CUTS | GEN_CUT_ROUND);
            } else if (allowed) {
                builtIn = true;
            } else {
                endNodeCutting();
            }
        } else if (!allowed) {
            endNodeCutting();
        } else if (fromPool >= POOL_ENOUGH_CUTS && (m_uGenFlags & GEN_CUT_ROUND)) {
            // The LP changed enough by the pool alone; the next call runs the separators without
            // the tail-off tests.
            m_uGenFlags &= ~GEN_CUT_ROUND;
        } else {
            builtIn = true;
        }
    }

    if (builtIn) {
        ++m_iCutRound;
        m_uGenFlags |= GEN_CUT_ROUND;
        added[1] = autoCuts();
        if (added[1] == 0) {
            m_uGenFlags |= GEN_NO_MORE_CUTS;
            if (m_uGenFlags & GEN_USER_CUT2) {
                const int before = m_iRowNum;
                const int n = hookSolution();
                colCount = n;
                if (genCut2(n, m_pdUd, m_piVarHd)) m_uGenFlags &= ~GEN_NO_MORE_CUTS;
                added[2] = m_iRowNum - before;
            }
        }
    }

    countRoundCuts(added);

    // The rows of the hooks and the separators (all rows from firstHookRow on) tighten the
    // column bounds they imply; the columns they pin at the root are counted for the restart
    // decision that follows the root.
    if ((m_uPrepFlags & PREP_ON) && m_iRowNum > firstHookRow) {
        const int pinned = preprocCtrs(firstHookRow, m_iRowNum);
        if (m_iCurNode == 0) m_iFixNum += pinned;
    }
}

// Rows of the hooks count as the user type; cuts taken back from the pool are not counted again.
void CMIP::countRoundCuts(const int* added) {
    const int hookRows = added[0] + added[2];
    if (hookRows + added[1] == 0 || m_piCutStat == nullptr) return;
    WriteGuard guard(m_pCutStatLock);
    m_piCutStat[CUT_USER][0] += hookRows;
    if (added[1] != 0)
        for (int k = 0; k < BUILTIN_CUT_TYPE_NUM; ++k) m_piCutStat[k][0] += m_iRoundCutNum[k];
}

// ---------------------------------------------------------------------------------------
// The built-in separators
// ---------------------------------------------------------------------------------------

namespace {

// The cut type whose rounds gate each family, in the order of enCutFamily.
constexpr int FAMILY_GATE[CMIP::CUT_FAMILY_NUM] = {
    CMIP::CUT_PARITY,      // parity
    CMIP::CUT_KNAPSACK,    // knapsack covers
    CMIP::CUT_CLICK,       // cliques of the implication table
    CMIP::CUT_VAR_BOUND,   // implied variable bounds
    CMIP::CUT_DISJUNCTION, // one-row disjunctions
    CMIP::CUT_MOD2_SPARSE, // mod-2, sparse and dense (the dense rounds are never spent)
    CMIP::CUT_MIR,         // MIR with mixed knapsacks (whose rounds are never spent)
    CMIP::CUT_GOMORY_SPARSE, // Gomory, sparse and, while its own rounds last, dense
    CMIP::CUT_CLICK,       // cliques of the pure packing rows
};

} // namespace

int CMIP::roundCutBudget() const {
    int budget = 0;
    for (int k = 0; k < BUILTIN_CUT_TYPE_NUM; ++k) budget = std::max(budget, m_sCutProp[k].m_iMaxCuts);
    return budget;
}

bool CMIP::cutFamilyHasSource(enCutFamily f) const {
    switch (f) {
    case FAMILY_PARITY:
        return m_iParityList >= 0;
    case FAMILY_KNAPSACK:
        return m_iKnapsackList >= 0 || m_iParityList >= 0;
    case FAMILY_IMPLIED_CLICK:
        return m_pImpl != nullptr;
    case FAMILY_VAR_BOUND:
        return m_pImpl != nullptr && m_iBinVarNum < m_iColNum;
    case FAMILY_PACKING_CLICK:
        return m_pImpl == nullptr && m_iPurePackingList >= 0;
    default:
        return true;
    }
}

bool CMIP::runCutFamily(enCutFamily f) {
    if (!cutFamilyHasSource(f)) return true;
    int cuts = 0;
    for (int k = 0; k < BUILTIN_CUT_TYPE_NUM; ++k) cuts += m_iRoundCutNum[k];
    if (cuts >= roundCutBudget() || deadlinePassed()) return false;
    if (--m_iCutTypeRounds[FAMILY_GATE[f]] < 0) return true;

    int first = 0, second = 0;
    m_iCurCutType = FAMILY_GATE[f];
    switch (f) {
    case FAMILY_PARITY:
        m_iRoundCutNum[CUT_PARITY] += parityCuts();
        break;
    case FAMILY_KNAPSACK:
        m_iRoundCutNum[CUT_KNAPSACK] += knapsackCuts();
        break;
    case FAMILY_IMPLIED_CLICK:
        m_iRoundCutNum[CUT_CLICK] += genImpliedClicks();
        break;
    case FAMILY_VAR_BOUND:
        m_iRoundCutNum[CUT_VAR_BOUND] += genImplVarBounds();
        break;
    case FAMILY_DISJUNCTION:
        m_iRoundCutNum[CUT_DISJUNCTION] += oneRowDisjunctions();
        break;
    case FAMILY_MOD2:
        mod2Cuts(m_sCutProp[CUT_MOD2_DENSE].m_dMaxSlack, m_sCutProp[CUT_MOD2_SPARSE].m_dMaxSlack, first, second);
        m_iRoundCutNum[CUT_MOD2_DENSE] += first;
        m_iRoundCutNum[CUT_MOD2_SPARSE] += second;
        break;
    case FAMILY_MIR:
        mixedIntCuts(first, second);
        m_iRoundCutNum[CUT_MIR] += first;
        m_iRoundCutNum[CUT_MIXED_KNAPSACK] += second;
        break;
    case FAMILY_GOMORY:
        GomoryCuts(m_iCutTypeRounds[CUT_GOMORY_DENSE] > 0, first, second);
        m_iRoundCutNum[CUT_GOMORY_DENSE] += first;
        m_iRoundCutNum[CUT_GOMORY_SPARSE] += second;
        // The dense Gomory rounds are spent here only, and only while they last.
        if (m_iCutTypeRounds[CUT_GOMORY_DENSE] > 0) --m_iCutTypeRounds[CUT_GOMORY_DENSE];
        break;
    case FAMILY_PACKING_CLICK:
        m_iRoundCutNum[CUT_CLICK] += clickCut();
        break;
    default:
        break;
    }
    m_iCurCutType = CUT_USER;
    return true;
}

int CMIP::autoCuts() {
    std::memset(m_iRoundCutNum, 0, sizeof(m_iRoundCutNum));
    for (int f = 0; f < CUT_FAMILY_NUM; ++f)
        if (!runCutFamily(static_cast<enCutFamily>(f))) break;
    int total = 0;
    for (int k = 0; k < BUILTIN_CUT_TYPE_NUM; ++k) total += m_iRoundCutNum[k];
    return total;
}

// ---------------------------------------------------------------------------------------
// The caller's cut hooks
// ---------------------------------------------------------------------------------------

bool CMIP::genCut1(int, const double*, const int*) {
    m_uGenFlags &= ~GEN_USER_CUT1;
    return false;
}

bool CMIP::genCut2(int, const double*, const int*) {
    m_uGenFlags &= ~GEN_USER_CUT2;
    return false;
}
