// The root node of the search: its processing with the full cut rounds, the restarts with renewed
// preprocessing when the root's cuts paid off, the root bounds kept for the tree, and the tuning of
// the cut patterns for the rest of the search.
//
// Objective values here are internal (scaled, maximisation sense) unless said otherwise. Across a
// restart the scaling changes, so the record is carried in user units from the moment the matrix
// is unscaled until the new scaling exists, and every conversion goes through getScaledObjVal and
// getNotScaledObjVal, which apply the objective constant exactly once.
//
// Work arrays: a restart that leaves no column writes the full solution into m_pdColWork[0..n)
// (n the column count of the full problem) and offers it as the record; the record copies it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "alloc.h"
#include "cmip.h"
#include "impl.h"
#include "misc.h"
#include "pool.h"
#include "tree.h"
#include "workViews.h"

namespace {

constexpr long long MS_PER_SECOND = 1000;

// Restart budget by the time the first root ended (milliseconds since the start).
constexpr long long FAST_ROOT_MS = 2000;    // below: RESTARTS_FAST
constexpr long long MEDIUM_ROOT_MS = 4999;  // up to: RESTARTS_MEDIUM, beyond: RESTARTS_SLOW
constexpr int RESTARTS_FAST = 12;
constexpr int RESTARTS_MEDIUM = 6;
constexpr int RESTARTS_SLOW = 1;
// Time bands of the first restart decision.
constexpr long long SHORT_ROOT_MS = 9999;
constexpr long long LONG_ROOT_MS = 29999;
constexpr long long VERY_LONG_ROOT_MS = 60000;
constexpr long long MAX_RESTART_ROOT_MS = 89999;
// No further restart once this much time has passed since the start.
constexpr long long MAX_RESTART_MS = 300999;
// Rows added by the root that make a restart worthwhile on their own, and the least number that
// does so for a fast root.
constexpr int MANY_ROOT_ROWS = 100;
constexpr int SOME_ROOT_ROWS = 11;
// Fixings that are too few for a restart in the longer time bands.
constexpr int FEW_FIXINGS_LONG = 50;
constexpr int FEW_FIXINGS_VERY_LONG = 100;
constexpr int FEW_FIXINGS_VERY_LONG_LATE = 500;
// Small problems restart freely; larger ones only when the root did not grow them much or moved
// the LP value a lot.
constexpr int SMALL_ENTRY_NUM = 10000;
constexpr double LP_MOVE_SLACK = 1e-4;
// Fixings that pay a restart: more than this many, or more than a tenth of the columns.
constexpr int PAYING_FIXINGS = 20;
constexpr int FIXING_SHARE = 10;
// A record this close (relatively) to the LP value pays a restart.
constexpr double CLOSE_RECORD = 0.25;
// Further restarts: binaries removed and LP movement that pay one.
constexpr int REMOVED_BINARIES_BIG = 10;
constexpr double DELTA_SHARE_BIG = 16.0;
constexpr double DELTA_SHARE_SMALL = 64.0;
constexpr double DELTA_UNSCALED_MIN = 100.0;
constexpr double NO_RECORD_DISTANCE_PAD = 0.001;

// Taken-node counts stored for resetNodeParam at a root: a root with cut rounds counts as the
// first node; without them the count lies beyond every node pattern.
constexpr int ROOT_TAKEN_COUNT = 1;
constexpr int NO_CUT_TAKEN_COUNT = 65535;

// Parity-rich problems: cut lengths and patterns.
constexpr int PARITY_ROW_SHARE = 4;
constexpr int SPARSE_MOD2_LEN_PERCENT = 25;
constexpr int DENSE_MOD2_LEN_PERCENT = 50;
constexpr int CUT_LEN_COLUMN_SHARE = 40;
// Cut types and their caller bits.
constexpr int KNAPSACK = CMIP::CUT_KNAPSACK;
constexpr int MIR = CMIP::CUT_MIR;
constexpr int SPARSE_MOD2 = CMIP::CUT_MOD2_SPARSE;
constexpr int DENSE_MOD2 = CMIP::CUT_MOD2_DENSE;
constexpr int SPARSE_GOMORY = CMIP::CUT_GOMORY_SPARSE;
constexpr int DENSE_GOMORY = CMIP::CUT_GOMORY_DENSE;
constexpr int PARITY = CMIP::CUT_PARITY;
constexpr unsigned int KNAPSACK_BIT = CMIP::cutTypeBit(KNAPSACK);
constexpr unsigned int MIR_BIT = CMIP::cutTypeBit(MIR);
constexpr unsigned int SPARSE_MOD2_BIT = CMIP::cutTypeBit(SPARSE_MOD2);
constexpr unsigned int DENSE_MOD2_BIT = CMIP::cutTypeBit(DENSE_MOD2);
constexpr unsigned int GOMORY_BITS = CMIP::cutTypeBit(SPARSE_GOMORY) | CMIP::cutTypeBit(DENSE_GOMORY);
constexpr unsigned int PARITY_BIT = CMIP::cutTypeBit(PARITY);
// Pattern tuning: the patterns of large problems, knapsacks with tiny row scales, parity-rich
// problems, and the share of Gomory cuts below which they are switched off.
constexpr long long BIG_ROUND_SECONDS = 10;
constexpr long long VERY_BIG_ROUND_SECONDS = 19;
constexpr int BIG_NODES = 64;
constexpr int BIG_HEIGHT = 7;
constexpr int VERY_BIG_NODES = 16;
constexpr int VERY_BIG_HEIGHT = 5;
constexpr int KNAPSACK_TALL_HEIGHT = 19;
constexpr int KNAPSACK_SMALL_SCALE = -9;
constexpr int KNAPSACK_SMALL_SCALE_ROWS = 3;
constexpr int KNAPSACK_NODES = 2048;
constexpr int KNAPSACK_HEIGHT = 20;
constexpr int PARITY_NODES = 2048;
constexpr int PARITY_HEIGHT = 64;
constexpr int PARITY_MIR_NODES = 1024;
constexpr int GOMORY_LARGE_COLUMNS = 25000;
constexpr int GOMORY_SHARE_SMALL = 20;
constexpr int GOMORY_SHARE_LARGE = 10;
constexpr int LEAST_CUT_NODES = 2;
constexpr int LEAST_CUT_HEIGHT = 1;

// Relative distance of a record r to an LP value z (both internal, z >= r).
double recordDistance(double r, double z, double zeroTol) {
    if (r > zeroTol) return (z - r) / r;
    if (z < -zeroTol) return (r - z) / z;
    return 0.0;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Restart decisions
// ---------------------------------------------------------------------------------------

int CMIP::maxRestarts(long long rootMs) {
    if (rootMs < FAST_ROOT_MS) return RESTARTS_FAST;
    if (rootMs <= MEDIUM_ROOT_MS) return RESTARTS_MEDIUM;
    return RESTARTS_SLOW;
}

bool CMIP::restartAfterRoot(const structRootProgress& p) {
    if (p.addedRows <= 0 || !p.prepOn || p.binaries <= 0) return false;
    const double zMax = std::max(std::fabs(p.zBefore), std::fabs(p.zAfter));
    const long long e0 = p.entriesBefore, e1 = p.entriesAfter;
    if (!(e1 <= SMALL_ENTRY_NUM || 4 * (e1 - e0) <= e0 || 32.0 * (p.zBefore - p.zAfter) >= zMax + LP_MOVE_SLACK))
        return false;
    const long long t = p.rootMs;
    if (t <= SHORT_ROOT_MS) {
        if (p.addedRows > MANY_ROOT_ROWS) return true;
        if (p.addedRows >= SOME_ROOT_ROWS && t <= MEDIUM_ROOT_MS) return true;
    } else if (t <= LONG_ROOT_MS) {
        if (p.prepFixed <= FEW_FIXINGS_LONG) return false;
        if (p.addedRows > MANY_ROOT_ROWS) return true;
    } else {
        if (p.prepFixed <= FEW_FIXINGS_VERY_LONG) return false;
        if (t >= VERY_LONG_ROOT_MS && (t > MAX_RESTART_ROOT_MS || p.prepFixed <= FEW_FIXINGS_VERY_LONG_LATE))
            return false;
        if (p.addedRows > MANY_ROOT_ROWS) return true;
    }
    // The common test: fixings, a close record, an LP value that crossed zero or moved a lot.
    const long long f = static_cast<long long>(p.prepFixed) + p.rootFixed;
    if (f > PAYING_FIXINGS || FIXING_SHARE * f > p.columnsBefore) return true;
    if (p.hasRecord && recordDistance(p.record, p.zAfter, p.zeroTol) < CLOSE_RECORD) return true;
    if (p.zBefore * p.zAfter < -p.ctrTol) return true;
    return 8.0 * (p.zBefore - p.zAfter) > zMax;
}

bool CMIP::restartPays(int before, int after, int removed, double delta, double t, int objScaleExp) {
    if (8LL * (static_cast<long long>(after) - before) >= before)
        return removed > REMOVED_BINARIES_BIG || DELTA_SHARE_BIG * delta > t;
    return removed > 0 || DELTA_SHARE_SMALL * delta > t || std::ldexp(delta, -objScaleExp) > DELTA_UNSCALED_MIN;
}

// ---------------------------------------------------------------------------------------
// processRootNode
// ---------------------------------------------------------------------------------------

void CMIP::processRootNode() {
    if (!applyRootSymmetry()) return;
    const bool talk = !(m_uMsgMask & MSG_SILENT);
    const int n = m_iColNum;

    // Parity-rich problems get longer cuts and different mod-2 lengths.
    bool parityRich = false;
    if (static_cast<long long>(PARITY_ROW_SHARE) * m_iParityEqNum > m_iRowNum) {
        const int h = n / 2;
        if (m_iMaxCutLenDeep < h) m_iMaxCutLenTop = m_iMaxCutLenDeep = h;
        m_sCutProp[SPARSE_MOD2].m_iMaxLenPercent = SPARSE_MOD2_LEN_PERCENT;
        m_sCutProp[DENSE_MOD2].m_iMaxLenPercent = DENSE_MOD2_LEN_PERCENT;
        parityRich = true;
    }

    m_iFracVarNum = getFracVarNum();
    const double z0 = m_dObjVal;
    const int topRounds = m_iMaxCutRoundsTop;
    // The root's cut budget reads the length limit and the taken-node count: both hold the root's
    // values before anything reads them.
    m_iMaxCutLen = std::max(m_iMaxCutLenTop, n / CUT_LEN_COLUMN_SHARE);
    m_iMaxCutRounds = topRounds != 0 ? ROOT_TAKEN_COUNT : NO_CUT_TAKEN_COUNT;
    if (m_piCutStat != nullptr) std::memset(m_piCutStat, 0, sizeof(int) * 2 * CUT_TYPE_NUM);
    const int n0 = m_iColNum, m0 = m_iRowNum, e0 = m_iEntryNum, fix0 = m_iFixNum;
    m_iFixNum = 0;

    const long long rootStart = MISC::getTimeInMlSec();
    processNode();
    const long long rootEnd = MISC::getTimeInMlSec();
    const int addedRows = m_iRowNum - m0;
    const long long rootMs = rootEnd - m_lStartTime;
    long long roundSeconds = (rootEnd - rootStart) / MS_PER_SECOND;
    if (m_iCutRound > 1) roundSeconds = std::max(1LL, roundSeconds / m_iCutRound);

    if (m_pTree->getNumberOfLeaves() == 0) {
        if (talk && m_iCutNodes >= 0 && addedRows > 0) cutStatistics();
        return;
    }

    // A symmetry object kept for the search rules out restarts (they would invalidate it); a root
    // that the deadline cut short, or a deadline that has passed, leaves no time for one.
    bool mayRestart = m_pAut == nullptr && !(m_uState & STATE_TIME_LIMIT) && !deadlinePassed();

    if (mayRestart) {
        structRootProgress p;
        p.rootMs = rootMs;
        p.addedRows = addedRows;
        p.prepOn = (m_uPrepFlags & PREP_ON) != 0;
        p.binaries = m_iBinVarNum;
        p.entriesBefore = e0;
        p.entriesAfter = m_iEntryNum;
        p.columnsBefore = n0;
        p.zBefore = z0;
        p.zAfter = m_dObjVal;
        p.prepFixed = fix0;
        p.rootFixed = m_iFixNum;
        p.hasRecord = getObjLowerBound() > 1 - INF;
        p.record = getObjLowerBound();
        p.zeroTol = m_dZeroTol;
        p.ctrTol = m_dCtrTol;
        mayRestart = restartAfterRoot(p);
    }
    if (mayRestart) restartLoop(maxRestarts(rootMs), topRounds);

    if (!(m_uState & (STATE_SOLVED | STATE_INFEASIBLE))) {
        if (!(m_uGenFlags & GEN_COLUMNS)) keepRootBounds();
        if ((m_uGenFlags & GEN_ROWS) && m_iCutNodes > 0 && m_iCutHeight > 0) tuneCutPatterns(roundSeconds, parityRich);
    }

    m_iMaxProbePasses = m_iTreeProbePasses;
    if (talk) {
        const unsigned int hooks = GEN_SEPARATE | GEN_USER_CUT1 | GEN_USER_CUT2;
        if (topRounds != 0 || ((m_uGenFlags & GEN_ROWS) && (m_uGenFlags & hooks))) cutStatistics();
        if (!(m_uState & (STATE_SOLVED | STATE_INFEASIBLE))) {
            static const char prefix[] = "After processing root node: ";
            std::snprintf(m_cpMsgBuf, sizeof(m_cpMsgBuf), "%s", prefix);
            getProbStatStr(m_cpMsgBuf + std::strlen(m_cpMsgBuf));
            infoMessage(m_cpMsgBuf, 0);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Solves of the root's relaxation after the root changed
// ---------------------------------------------------------------------------------------

// Only a proof settles the problem: a dual end with its certificate. A ray of the primal method
// (which every norm cone allows) says that the relaxation is unbounded, which a relaxation that
// had a finite value before cannot be unless the solve went wrong; like a solve that gave up, it
// leaves the search undecided.
CMIP::enRootResolve CMIP::rootResolveOf(int status, bool primeFeasible, bool infeasible) {
    switch (status) {
    case STATUS_OPTIMAL:
        return primeFeasible ? ROOT_GOES_ON : ROOT_UNDECIDED;
    case STATUS_TIME_LIMIT:
        return ROOT_KEPT_OPEN;
    case STATUS_INFEASIBLE:
        return infeasible ? ROOT_NO_POINT : ROOT_UNDECIDED;
    default: // iteration, round or cut limits, norm-cone cuts undecided
        return ROOT_UNDECIDED;
    }
}

// The root is no node of the tree at this moment (the caller has released it or not yet taken
// it), so nothing is stored and no parent's bound is read; fixSolutionState reads the kept bound
// when the search ends.
void CMIP::endUndecidedRoot(int status, double bound) {
    m_iSolveStatus = status;
    ++m_iDifficultNodeNum;
    m_dDroppedBound = std::max(m_dDroppedBound, bound);
    m_uState |= STATE_SOLVED;
    m_uState &= ~(STATE_OPTIMAL | STATE_INFEASIBLE);
}

// ---------------------------------------------------------------------------------------
// Restarts
// ---------------------------------------------------------------------------------------

void CMIP::restartLoop(int maxRestartNum, int topRounds) {
    const bool talk = !(m_uMsgMask & MSG_SILENT);
    const int firstEntries = m_iEntryNum;
    for (int restarts = 1;; ++restarts) {
        if (talk) infoMessage("Restarting ...", 0);
        // The value of the root processed last bounds the problem; it travels in user units, in
        // case the deadline cuts the next relaxation short and the new root must stay open.
        const double userBound = getNotScaledObjVal(m_dObjVal);
        restoreSubproblem(0, true);
        m_pTree->reset();
        if (m_pPool != nullptr) m_pPool->reset();

        // The record travels in user units while the scaling changes; a bound given in advance
        // travels as the user gave it and is put into the record anew (applyObjBound).
        const bool hasRecord = getObjLowerBound() > 1 - INF;
        const bool boundOnly = hasRecord && m_pRecord->m_iSolNum == 0 && m_bObjBoundGiven;
        const double userRecord = hasRecord ? userRecordValue() : -INF;
        m_dObjDelta = std::ldexp(m_dObjDelta, -m_iObjScaleExp) * m_dObjMult;
        unscaleMatrix();
        // The implication table speaks the column numbering and the scaling of the problem before
        // this restart, which the preprocessing below changes (compressions, merged columns);
        // probing makes a new table for the new problem.
        freeImpl();
        // The costs are multiplied back by the divisor of the objective grid: whether they are
        // integral is read from them again.
        updateIntObj();

        const int binaries = m_iBinVarNum;
        const int entries = m_iEntryNum;
        // The record is still in the old scaled units while preprocessing runs; the objective
        // reduction reads it unscaled. The costs are undivided and unscaled now, so that the
        // grid value that stands for a bound is read in user units.
        m_dPrepUserRecord = boundOnly ? getNotScaledObjVal(objBoundRecord(userRecord)) : userRecord;
        const bool feasible = preprocess();
        // The classification below still reads the record: the grid of the objective values
        // must hold it.
        m_dPrepUserRecord = feasible && m_iColNum > 0 ? userRecord : -INF;
        if (!feasible) {
            // Nothing better than the record exists (or nothing at all).
            m_uState |= STATE_SOLVED;
            if (hasRecord) {
                m_pRecord->m_dRecord = m_dRecordVal = getScaledObjVal(userRecord);
                m_dObjVal = m_dRecordVal;
                m_uState |= STATE_OPTIMAL;
            } else {
                m_uState |= STATE_INFEASIBLE;
            }
            break;
        }
        m_iBaseRowNum = m_iRowNum;
        m_iBaseColNum = m_iColNum;
        m_iBaseEntryNum = m_iEntryNum;

        if (m_iColNum == 0) {
            // Every column is decided: the record is compared in the units in force now (no
            // scaling), and the full solution, whose value is the objective constant alone, is
            // offered at internal value 0 when it passes the cut-off (a bound it only equals is
            // not beaten). The search is complete: without a solution the bound is unbeaten.
            m_uState |= STATE_SOLVED | STATE_OPTIMAL;
            m_iBasisSize = 0;
            m_dObjDelta = std::ldexp(m_dObjDelta / m_dObjMult, m_iObjScaleExp);
            if (hasRecord) m_pRecord->m_dRecord = m_dRecordVal = getScaledObjVal(userRecord);
            if (boundOnly) applyObjBound(true);
            const zorva::WorkBorrow held("m_pdColWork", m_pdColWork, 2LL * m_iMaxColNum, "CMIP::restartLoop");
            const int full = getPrimeSolution(nullptr, m_pdColWork);
            if (!(getObjLowerBound() > 1 - INF) || 0.0 > getObjLowerBound() + m_dObjDelta)
                _changeRecord(0.0, full, m_pdColWork, m_piVarHd);
            m_dObjVal = getObjLowerBound();
            break;
        }

        setImpliedVarBounds();
        classify(true);
        m_dPrepUserRecord = -INF;
        buildCtrLists(false);
        scaleMatrix();
        m_dObjDelta = std::ldexp(m_dObjDelta / m_dObjMult, m_iObjScaleExp);
        if (hasRecord) {
            m_pRecord->m_dRecord = m_dRecordVal = getScaledObjVal(userRecord);
            if (boundOnly) applyObjBound(true);
            m_pTree->setLowerBound(this, m_dRecordVal + m_dObjDelta, false);
        } else {
            m_pTree->setLowerBound(this, -INF, false);
        }
        if (m_pImpl != nullptr) m_pImpl->scale(m_pcColScale, m_dVarInf);
        m_uMsgMask &= ~MSG_NO_LP;
        // The cuts of the norm cones went with the restart: the solve meets the cones again.
        const int status = solveConesGuarded(false);
        m_uMsgMask |= MSG_NO_LP;
        const enRootResolve fate = rootResolveOf(status, m_bPrimeFeasible, isLpInfeasible());
        if (fate == ROOT_KEPT_OPEN) {
            m_iCurNode = m_pTree->getFreeNode(-1, m_iCurNodeHeight);
            keepUnsolvedNode(getScaledObjVal(userBound));
            break;
        }
        if (fate == ROOT_UNDECIDED) {
            // The root's value before the restart still bounds every point.
            endUndecidedRoot(status, getScaledObjVal(userBound));
            break;
        }
        if (fate == ROOT_NO_POINT) {
            // A record found earlier stays the answer: the re-solve only says that nothing better
            // exists.
            m_uState |= STATE_SOLVED;
            if (hasRecord) m_uState |= STATE_OPTIMAL;
            else m_uState |= STATE_INFEASIBLE;
        }
        if (m_uState & STATE_SOLVED) break;

        m_iCurNode = m_pTree->getFreeNode(-1, m_iCurNodeHeight);
        m_iMaxCutRounds = topRounds != 0 ? ROOT_TAKEN_COUNT : NO_CUT_TAKEN_COUNT;
        const double zb = m_dObjVal;
        processNode();
        const double za = m_dObjVal;
        if (m_pTree->getNumberOfLeaves() == 0) {
            m_uState |= STATE_SOLVED;
            break;
        }
        if ((m_uState & STATE_TIME_LIMIT) || deadlinePassed()) break;
        if (4LL * (static_cast<long long>(m_iEntryNum) - firstEntries) >= firstEntries) break;

        const bool recordNow = getObjLowerBound() > 1 - INF;
        const double t = recordNow ? zb - m_dRecordVal : std::max(std::fabs(zb), std::fabs(za)) + NO_RECORD_DISTANCE_PAD;
        if (!restartPays(entries, m_iEntryNum, binaries - m_iBinVarNum, zb - za, t, m_iObjScaleExp)) break;
        if (MISC::getTimeInMlSec() - m_lStartTime > MAX_RESTART_MS) break;
        if (restarts >= maxRestartNum) break;
    }
}

// ---------------------------------------------------------------------------------------
// Root bounds and cut patterns
// ---------------------------------------------------------------------------------------

// The bounds of the root as stored in the tree (its node data words applied to the LP), kept for
// the nodes' continuous columns. The array is filled before it is published, so the node data
// are applied while no root bounds exist.
void CMIP::keepRootBounds() {
    const int n = m_iColNum;
    double* bounds = zorva::allocArray<double>(2LL * n, m_cpMsgBuf, "CMIP::processRootNode(): ");
    const CNode& root = m_pTree->m_pNode[0];
    int* data = m_pTree->getNodeData(0, root.m_iRowNum - m_iBaseRowNum, root.m_iColNum - m_iBaseColNum);
    try {
        if (data != nullptr) restoreNodeData(data);
    } catch (...) {
        delete[] bounds;
        throw;
    }
    // Absent bounds are kept as the infinite values, not as the 0s a free column is held at.
    for (int j = 0; j < n; ++j) {
        bounds[2 * j] = loBoundOf(j);
        bounds[2 * j + 1] = upBoundOf(j);
    }
    if (m_iThreadIdx == 0) delete[] m_pdRootBd;
    m_pdRootBd = bounds;
}

void CMIP::tuneCutPatterns(long long roundSeconds, bool parityRich) {
    const int n = m_iColNum;
    long long used = 0;
    for (int k = 0; k < CUT_TYPE_NUM; ++k) used += m_piCutStat[k][1];
    int maxNodes = 0, maxHeight = 0;
    for (int k = 0; k < BUILTIN_CUT_TYPE_NUM; ++k) {
        if (!(m_uUserCutTypes & cutTypeBit(k))) continue;
        maxNodes = std::max(maxNodes, m_sCutProp[k].m_iNodes);
        maxHeight = std::max(maxHeight, m_sCutProp[k].m_iHeight);
    }
    const bool talk = !(m_uMsgMask & MSG_SILENT);
    if (m_uUserCutTypes == 0 && used == 0) {
        m_iMaxCutRoundsDeep = 0;
        return;
    }
    if (roundSeconds > VERY_BIG_ROUND_SECONDS) {
        m_iCutNodes = std::max(maxNodes, VERY_BIG_NODES);
        m_iCutHeight = std::max(maxHeight, VERY_BIG_HEIGHT);
        if (talk) {
            std::snprintf(m_cpMsgBuf, sizeof(m_cpMsgBuf),
                          "Very Big Problem => fewer cuts (for first %d nodes, and for all nodes of height <= %d)",
                          m_iCutNodes, m_iCutHeight);
            infoMessage(m_cpMsgBuf, 0);
        }
    } else if (roundSeconds > BIG_ROUND_SECONDS) {
        m_iCutNodes = std::max(maxNodes, BIG_NODES);
        m_iCutHeight = std::max(maxHeight, BIG_HEIGHT);
        if (talk) {
            std::snprintf(m_cpMsgBuf, sizeof(m_cpMsgBuf),
                          "Big Problem => fewer cuts (for first %d nodes, and for all nodes of height <= %d)",
                          m_iCutNodes, m_iCutHeight);
            infoMessage(m_cpMsgBuf, 0);
        }
    }
    if (m_iMaxCutRoundsDeep == 0) return;

    structCutProp& knap = m_sCutProp[KNAPSACK];
    if (m_iKnapsackList < 0 && m_iParityList < 0) {
        knap.m_iNodes = knap.m_iHeight = 0;
    } else if (!(m_uUserCutTypes & KNAPSACK_BIT) && knap.m_iHeight <= KNAPSACK_TALL_HEIGHT) {
        int tiny = 0;
        for (int i = m_iKnapsackList; i >= 0; i = m_piCtrNext[i])
            if (m_pcRowScale[i] < KNAPSACK_SMALL_SCALE) ++tiny;
        if (tiny > KNAPSACK_SMALL_SCALE_ROWS) {
            knap.m_iNodes = KNAPSACK_NODES;
            knap.m_iHeight = KNAPSACK_HEIGHT;
            m_iCutHeight = std::max(m_iCutHeight, KNAPSACK_HEIGHT);
        }
    }

    for (int k = 0; k < BUILTIN_CUT_TYPE_NUM; ++k) {
        structCutProp& c = m_sCutProp[k];
        if (m_piCutStat[k][0] == 0) c.m_iNodes = c.m_iHeight = 0;
        c.m_iNodes = std::min(c.m_iNodes, m_iCutNodes);
        c.m_iHeight = std::min(c.m_iHeight, m_iCutHeight);
    }

    if (parityRich) {
        if (!(m_uUserCutTypes & PARITY_BIT)) {
            m_sCutProp[PARITY].m_iNodes = m_iCutNodes = PARITY_NODES;
            m_sCutProp[PARITY].m_iHeight = m_iCutHeight = PARITY_HEIGHT;
            if (!(m_uUserCutTypes & SPARSE_MOD2_BIT)) {
                m_sCutProp[SPARSE_MOD2].m_iNodes = PARITY_NODES;
                m_sCutProp[SPARSE_MOD2].m_iHeight = PARITY_HEIGHT;
            }
            if (!(m_uUserCutTypes & DENSE_MOD2_BIT)) {
                m_sCutProp[DENSE_MOD2].m_iNodes = PARITY_NODES;
                m_sCutProp[DENSE_MOD2].m_iHeight = PARITY_HEIGHT;
            }
            if (!(m_uUserCutTypes & MIR_BIT)) {
                m_sCutProp[MIR].m_iNodes = PARITY_MIR_NODES;
                m_sCutProp[MIR].m_iHeight = PARITY_HEIGHT;
            }
        }
    } else if (!(m_uUserCutTypes & GOMORY_BITS)) {
        const long long gomoryUsed =
            static_cast<long long>(m_piCutStat[SPARSE_GOMORY][1]) + m_piCutStat[DENSE_GOMORY][1];
        const long long share = n < GOMORY_LARGE_COLUMNS ? GOMORY_SHARE_SMALL : GOMORY_SHARE_LARGE;
        if (gomoryUsed * share < used) {
            m_sCutProp[SPARSE_GOMORY].m_iNodes = m_sCutProp[SPARSE_GOMORY].m_iHeight = 0;
            m_sCutProp[DENSE_GOMORY].m_iNodes = m_sCutProp[DENSE_GOMORY].m_iHeight = 0;
        }
    }

    int topNodes = LEAST_CUT_NODES, topHeight = LEAST_CUT_HEIGHT;
    for (int k = 0; k < BUILTIN_CUT_TYPE_NUM; ++k) {
        topNodes = std::max(topNodes, m_sCutProp[k].m_iNodes);
        topHeight = std::max(topHeight, m_sCutProp[k].m_iHeight);
    }
    m_iCutNodes = std::min(m_iCutNodes, topNodes);
    m_iCutHeight = std::min(m_iCutHeight, topHeight);
}
