// The branch-and-cut driver: optimize, BranchAndCut, the workers on clones with their own threads,
// the locks of the search, getNode and the final state.
//
// Locks: a SearchLocks object in BranchAndCut's frame owns the record, cut-statistics and
// pseudocost reader-writer locks and the memory mutex for the threaded stage. Its destructor
// clears every pointer to them (record, this object, pool, tree) before it destroys them, so no
// pointer outlives its lock, whichever way the stage ends. Clones copy the pointers when they are
// made, which happens after the locks exist.
//
// Failures on workers: runWorker catches whatever leaves BranchAndCutWorker, keeps the first
// exception in the search's stop record (later CException objects are deleted), raises the stop
// flag and hands back the node it had taken. Every worker looks at the flag before it takes a node
// and while it waits for one, so all of them return; the master joins every thread it started,
// deletes the clones, empties the tree and the pool (their nodes and pooled rows belong to the
// aborted search) and rethrows the kept exception on the caller's thread. A clone that cannot be
// made ends the stage the same way before any thread runs.
//
// Timing: each worker counts its own nodes, its idle time in getNode and (through the guards of
// mipLocks.h) its time blocked on locks in m_sThreadTiming; the master gathers them per thread
// into m_vSearchTiming after the join. Nothing shared is written for it during the search.
//
// Work arrays: none are borrowed here.
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <exception>
#include <iostream>
#include <mutex>

#include "cmip.h"
#include "deadlineScope.h"
#include "mipLocks.h"
#include "misc.h"
#include "pool.h"
#include "tree.h"

// Stop record of one search: the flag every worker polls and the first failure.
struct structSearchStop {
    std::atomic<bool> m_bStop{false};
    std::mutex m_sGuard;          // guards m_pFirst
    std::exception_ptr m_pFirst;  // the first exception a worker raised
};

namespace {

constexpr long long MS_PER_SECOND = 1000;
// Percent in which the gaps are given.
constexpr double PERCENT = 100.0;
// Storage orders that the search turns from packed into linked (rows or columns are added).
constexpr unsigned int PACKED_BY_COLUMNS = CLP::ORDER_BY_COLUMNS | CLP::ORDER_COLUMNS_PACKED;
constexpr unsigned int PACKED_BY_ROWS = CLP::ORDER_BY_ROWS | CLP::ORDER_ROWS_PACKED;

// Offers e as the first failure of the search; true when it was kept.
bool keepFailure(structSearchStop& stop, const std::exception_ptr& e) {
    bool kept = false;
    {
        std::lock_guard<std::mutex> guard(stop.m_sGuard);
        if (!stop.m_pFirst) {
            stop.m_pFirst = e;
            kept = true;
        }
    }
    stop.m_bStop.store(true, std::memory_order_release);
    return kept;
}

// Deletes the exception in flight when it is a CException (called inside a handler).
void dropCurrentException() {
    try {
        throw;
    } catch (CException* e) {
        delete e;
    } catch (...) {
    }
}

// The locks of the threaded stage and the pointers that name them.
class SearchLocks {
public:
    explicit SearchLocks(CMIP& mip) : m_rMip(mip) {
        if (pthread_rwlock_init(&m_sRecord, nullptr) != 0) fail(0);
        if (pthread_rwlock_init(&m_sCutStat, nullptr) != 0) fail(1);
        if (pthread_rwlock_init(&m_sPseudo, nullptr) != 0) fail(2);
        if (pthread_mutex_init(&m_sMem, nullptr) != 0) fail(3);
        if (mip.m_pRecord != nullptr) mip.m_pRecord->m_pRecordLock = &m_sRecord;
        mip.m_pCutStatLock = &m_sCutStat;
        mip.m_pPseudoCostLock = &m_sPseudo;
        if (mip.m_pPool != nullptr) mip.m_pPool->setMemMutex(&m_sMem);
        if (mip.m_pTree != nullptr) mip.m_pTree->setMemMutex(&m_sMem);
        mip.m_pMemMutex = &m_sMem;
    }
    ~SearchLocks() {
        if (m_rMip.m_pRecord != nullptr) m_rMip.m_pRecord->m_pRecordLock = nullptr;
        m_rMip.m_pCutStatLock = nullptr;
        m_rMip.m_pPseudoCostLock = nullptr;
        if (m_rMip.m_pPool != nullptr) m_rMip.m_pPool->setMemMutex(nullptr);
        if (m_rMip.m_pTree != nullptr) m_rMip.m_pTree->setMemMutex(nullptr);
        m_rMip.m_pMemMutex = nullptr;
        pthread_rwlock_destroy(&m_sRecord);
        pthread_rwlock_destroy(&m_sCutStat);
        pthread_rwlock_destroy(&m_sPseudo);
        pthread_mutex_destroy(&m_sMem);
    }
    SearchLocks(const SearchLocks&) = delete;
    SearchLocks& operator=(const SearchLocks&) = delete;

private:
    // Destroys the first `made` locks and reports that the next one could not be made.
    [[noreturn]] void fail(int made) {
        if (made > 0) pthread_rwlock_destroy(&m_sRecord);
        if (made > 1) pthread_rwlock_destroy(&m_sCutStat);
        if (made > 2) pthread_rwlock_destroy(&m_sPseudo);
        throw new CException("CMIP::BranchAndCut(): the locks of the search cannot be made");
    }

    // Each lock lies on a cache line of its own (see mipLocks.h).
    CMIP& m_rMip;
    alignas(LOCK_CACHE_LINE) pthread_rwlock_t m_sRecord;
    alignas(LOCK_CACHE_LINE) pthread_rwlock_t m_sCutStat;
    alignas(LOCK_CACHE_LINE) pthread_rwlock_t m_sPseudo;
    alignas(LOCK_CACHE_LINE) pthread_mutex_t m_sMem;
};

} // namespace

// ---------------------------------------------------------------------------------------
// Small helpers
// ---------------------------------------------------------------------------------------

double CMIP::relativeGap(double r, double u, double z) {
    if (u - r <= z) return 0.0;
    if (r > z) return PERCENT * (u - r) / r;
    if (u < -z) return PERCENT * (r - u) / u;
    return INF;
}

long long CMIP::timeLimitMillis(long long seconds) {
    if (seconds <= 0) return 0;
    if (seconds > LLONG_MAX / MS_PER_SECOND) return LLONG_MAX;
    return seconds * MS_PER_SECOND;
}

long long CMIP::deadlineOf(long long start, long long seconds) {
    const long long ms = timeLimitMillis(seconds);
    if (ms > LLONG_MAX - start) return NO_DEADLINE;
    return start + ms;
}

bool CMIP::timeIsUp() const { return MISC::getTimeInMlSec() - m_lStartTime > timeLimitMillis(m_lTimeLimit); }

// ---------------------------------------------------------------------------------------
// optimize
// ---------------------------------------------------------------------------------------

void CMIP::optimize(long long timeLimit, double gap, const char* solFile) {
    requireSolvable("CMIP::optimize");
    m_cpSolFile = (solFile != nullptr && solFile[0] != '\0') ? solFile : nullptr;
    if ((m_uState & STATE_PREPARED) && !(m_uState & STATE_SOLVED)) {
        if (!(m_uMsgMask & MSG_SILENT)) infoMessage("Optimizing...", 0);
        m_uState &= ~(STATE_OPTIMAL | STATE_INFEASIBLE | STATE_TIME_LIMIT | STATE_GAP_REACHED);
        // The limit holds from the relaxation on: every simplex run of the solve ends at the
        // deadline, measured from the start of the clock like every time the object reports.
        if (timeLimit != OWN_TIME_LIMIT) m_lTimeLimit = timeLimit;
        const CDeadlineScope deadline(*this, deadlineOf(m_lStartTime, m_lTimeLimit));
        // A search read from a state file goes on from its stored nodes: their LPs are solved
        // as they are taken, so the relaxation is not solved again.
        const int status = m_bResumeSearch ? STATUS_OPTIMAL : solveConesGuarded(false);
        m_iSolveStatus = status;
        if (status == STATUS_TIME_LIMIT) {
            // The relaxation was cut short: nothing is decided, and no bound is known (the bound
            // is reported in the caller's sense, as the search leaves it).
            m_uState |= STATE_TIME_LIMIT;
            m_iNodeNum = 1;
            m_dGap = INF;
            m_dObjVal = m_bMaximize ? INF : -INF;
        } else if (status != STATUS_OPTIMAL) {
            // Only a proven infeasible relaxation makes the problem infeasible. An unbounded
            // relaxation (the problem is then unbounded or infeasible) or a solve that gave up
            // decides nothing: the problem ends solved without a solution and without that claim.
            if (isLpInfeasible()) m_uState |= STATE_INFEASIBLE;
            m_iNodeNum = 1;
            m_dGap = INF;
        } else {
            BranchAndCut(m_lTimeLimit, gap);
            // Node LPs whose cone cuts decided nothing left part of the problem unsearched: the
            // status says so, unless a solve of the root named its own end.
            if (m_iSolveStatus == STATUS_OPTIMAL && hasNormCones() && searchIncomplete())
                m_iSolveStatus = STATUS_CUTS_UNDECIDED;
        }
        m_uState |= STATE_SOLVED;
    }
    m_lSolveTime = MISC::getTimeInMlSec() - m_lStartTime;
    if (!(m_uMsgMask & MSG_SILENT)) {
        _solStatistics(std::cout);
        writeHeuristicStatistics(std::cout);
        writeSearchTiming(std::cout);
    }
    // The file written at each improvement holds the value lines only; the final one carries the
    // report too.
    if (m_cpSolFile != nullptr) printSolution(m_cpSolFile);
}

// ---------------------------------------------------------------------------------------
// BranchAndCut
// ---------------------------------------------------------------------------------------

void CMIP::BranchAndCut(long long timeLimit, double gap) {
    switchMipInfoMsg(true, false);

    // Whatever an earlier search left behind is not read again (a resumed search keeps the
    // root bounds of its stored nodes).
    if (!m_bResumeSearch) {
        if (m_iThreadIdx == 0) delete[] m_pdRootBd;
        m_pdRootBd = nullptr;
    }
    m_iDifficultNodeNum = 0;
    m_dDroppedBound = -INF;
    resetHeuristicCounts();
    m_dStopBound = -INF;
    m_iBranchVar = -1;
    m_iBranchCtr = -1;
    m_vSearchTiming.clear();

    // Cut-off from a record that exists already (preprocessing or a known bound).
    double v = getObjLowerBound();
    m_dRecordVal = v;
    if (v >= 1 - INF) v += m_dObjDelta;
    m_pTree->setLowerBound(this, v, false);

    m_iSepRule = m_iUserSepRule;
    m_iPricingRule = m_iUserPricingRule;
    m_bRowNormsValid = false;
    m_bColNormsValid = false;

    m_uMsgMask |= MSG_NO_LP;
    if ((m_uGenFlags & GEN_ROWS) && m_uMatrixOrder == PACKED_BY_COLUMNS) m_uMatrixOrder = ORDER_BY_COLUMNS;
    else if ((m_uGenFlags & GEN_COLUMNS) && m_uMatrixOrder == PACKED_BY_ROWS) m_uMatrixOrder = ORDER_BY_ROWS;

    if (!(m_uGenFlags & GEN_ROWS)) {
        m_iCutNodes = m_iCutHeight = -1;
        m_iMaxCutRoundsDeep = m_iMaxCutRoundsTop = 0;
    } else if (m_iCutNodes < 0) {
        m_iMaxCutRoundsDeep = m_iMaxCutRoundsTop = 0;
    }

    m_lTimeLimit = timeLimit;
    m_iBranchNode = -1;
    m_dGap = gap;
    if (m_bResumeSearch) {
        resumeStoredSearch();
    } else {
        m_iCurNode = m_pTree->getFreeNode(-1, m_iCurNodeHeight);
        processRootNode();
    }

    m_iSepRule = m_iNodeSepRule;
    m_iPricingRule = m_iNodePricingRule;
    m_pTree->m_lInfoTime = MISC::getTimeInSec();

    const int stored = m_pTree->getNumberOfNodes();
    if (stored == 0 || m_pTree->getNumberOfLeaves() == 0) {
        m_iNodeNum = stored > 0 ? stored : 1;
        fixSolutionState();
        return;
    }
    if ((m_uState & STATE_TIME_LIMIT) || timeIsUp()) {
        m_uState |= STATE_TIME_LIMIT;
        m_iNodeNum = 1;
        fixSolutionState();
        return;
    }

    m_dRecordVal = getObjLowerBound();
    switchMipInfoMsg(false, true);
    if (!(m_uMsgMask & (MSG_SILENT | MSG_NO_MIP_TREE))) m_pTree->mipInfo(this);

    if (m_pdPseudoCost != nullptr && m_puPseudoCount != nullptr) {
        for (int k = 0; k < 2 * m_iColNum; ++k) {
            m_pdPseudoCost[k] = 0.0;
            m_puPseudoCount[k] = 0;
        }
    }

    int threads = m_iThreadNum;
    if (threads < 1) threads = 1;
    if (threads > THREAD_CAP) threads = THREAD_CAP;

    structSearchStop stop;
    CMIP* clones[THREAD_CAP] = {};
    pthread_t ids[THREAD_CAP];
    bool started[THREAD_CAP] = {};
    {
        SearchLocks locks(*this);
        m_pTree->setThreads(threads);
        m_pSearchStop = &stop;

        // Clones are made in order; a failure deletes those made and ends the stage.
        try {
            for (int k = 1; k < threads; ++k) {
                clones[k] = clone(this, k);
                if (clones[k] == nullptr)
                    throw new CException("CMIP::BranchAndCut(): a search thread's object was not made");
                clones[k]->m_pSearchStop = &stop;
                clones[k]->m_lDeadline = m_lDeadline;
            }
        } catch (...) {
            for (int k = 1; k < threads; ++k) delete clones[k];
            m_pSearchStop = nullptr;
            m_pTree->setMipPtr(this);
            throw;
        }

        // A thread that cannot be started leaves its clone idle; the others share the work.
        for (int k = 1; k < threads; ++k) started[k] = pthread_create(&ids[k], nullptr, startThread, clones[k]) == 0;
        runWorker();
        for (int k = 1; k < threads; ++k)
            if (started[k]) pthread_join(ids[k], nullptr);

        // Every worker has returned: the node count is final.
        m_iNodeNum = m_pTree->getNumberOfNodes();
        m_vSearchTiming.assign(static_cast<size_t>(threads), structThreadTiming());
        m_vSearchTiming[0] = m_sThreadTiming;
        for (int k = 1; k < threads; ++k) {
            m_vSearchTiming[static_cast<size_t>(k)] = clones[k]->m_sThreadTiming;
            m_iDifficultNodeNum += clones[k]->m_iDifficultNodeNum;
            m_dDroppedBound = std::max(m_dDroppedBound, clones[k]->m_dDroppedBound);
            // A worker that stopped on the gap stopped the search: its bound is kept for the report.
            if (clones[k]->m_uState & STATE_GAP_REACHED) {
                m_uState |= STATE_GAP_REACHED;
                if (!(m_dStopBound > 1 - INF) || clones[k]->m_dStopBound < m_dStopBound)
                    m_dStopBound = clones[k]->m_dStopBound;
            }
            addHeuristicCounts(*clones[k]);
            delete clones[k];
            clones[k] = nullptr;
        }
        m_pSearchStop = nullptr;
        // The tree calls back the object that used it last, which may have been a clone.
        m_pTree->setMipPtr(this);
    }

    if (stop.m_pFirst) {
        // The search is abandoned: its open nodes and pooled rows go with it.
        m_pTree->reset();
        if (m_pPool != nullptr) m_pPool->reset();
        std::rethrow_exception(stop.m_pFirst);
    }
    fixSolutionState();
}

// ---------------------------------------------------------------------------------------
// Workers
// ---------------------------------------------------------------------------------------

void* CMIP::startThread(void* obj) {
    static_cast<CMIP*>(obj)->runWorker();
    return nullptr;
}

void CMIP::runWorker() {
    m_bNodeTaken = false;
    m_sThreadTiming = structThreadTiming();
    structLockWaits& waits = threadLockWaits();
    waits = structLockWaits();
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    // Whichever way the worker leaves, its counters are kept.
    struct TimingScope {
        CMIP& mip;
        const structLockWaits& waits;
        std::chrono::steady_clock::time_point start;
        ~TimingScope() {
            mip.m_sThreadTiming.m_dSeconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            mip.m_sThreadTiming.m_dTreeWait = waits.m_dSeconds[static_cast<int>(LockWaitKind::TREE)];
            mip.m_sThreadTiming.m_dOtherWait = waits.m_dSeconds[static_cast<int>(LockWaitKind::OTHER)];
        }
    } timing{*this, waits, start};
    try {
        BranchAndCutWorker();
    } catch (...) {
        if (m_pSearchStop == nullptr) throw;
        if (!keepFailure(*m_pSearchStop, std::current_exception())) dropCurrentException();
        // The taken node goes back, so that the tree does not count it as in process.
        if (m_bNodeTaken) {
            m_bNodeTaken = false;
            try {
                double cutoff = 0.0;
                m_pTree->freeNode(this, m_iBranchNode, cutoff);
            } catch (...) {
                dropCurrentException();
            }
        }
    }
}

int CMIP::getNode(int& height) {
    // The clock is read only once the tree has had no node to give: the idle time runs from that
    // answer to the next node or the end of the search.
    bool idle = false;
    std::chrono::steady_clock::time_point idleStart;
    int node = CTree::SEARCH_FINISHED;
    for (;;) {
        if (m_pSearchStop != nullptr && m_pSearchStop->m_bStop.load(std::memory_order_acquire)) {
            node = CTree::SEARCH_FINISHED;
            break;
        }
        // While the tree shows no open leaf and other threads still process nodes, the answer
        // would be NO_LEAF_YET: the thread waits without the tree write lock.
        if (m_pTree->mayHaveLeaf()) {
            node = m_pTree->getMaxCostLeaf(m_iThreadIdx, height);
            if (node != CTree::NO_LEAF_YET) break;
        }
        if (!idle) {
            idle = true;
            idleStart = std::chrono::steady_clock::now();
        }
        // The time limit holds while the thread waits too: the nodes in process may take longer
        // than the search has left, or never be finished at all.
        if (timeIsUp()) {
            m_uState |= STATE_TIME_LIMIT;
            node = CTree::SEARCH_FINISHED;
            break;
        }
        // Other threads still process nodes: let them run.
        sched_yield();
    }
    if (idle)
        m_sThreadTiming.m_dIdle += std::chrono::duration<double>(std::chrono::steady_clock::now() - idleStart).count();
    if (node >= 0) ++m_sThreadTiming.m_lNodes;
    return node;
}

void CMIP::BranchAndCutWorker() {
    const double z = m_dZeroTol;
    m_iBranchNode = 0;
    // Node propagation reads the literal list of probing: it is sized before the node loop, so
    // that no node allocates it (a clone starts without it, the master when probing did not run).
    probeColsGrown();
    for (;;) {
        int height = 0;
        m_iBranchNode = getNode(height);
        if (m_iBranchNode < 0) return;
        m_bNodeTaken = true;
        // Until a child is handed out, the node being loaded is the current one.
        m_iCurNode = m_iBranchNode;
        restoreSubproblem(m_iBranchNode, true);
        // A node stored with an LP the deadline cut short (met when a search resumes from a state
        // file) is not branched from that point: it is processed again as a child of itself, which
        // solves its LP, takes an integral point as a record, and stores or drops it.
        const int children = m_bLoadedUnsolved ? 1 : startBranching(height);
        if (m_bLoadedUnsolved) {
            m_iBranchVar = -1;
            m_iBranchCtr = -1;
            m_iFixNum = 0;
            m_iCurNode = m_pTree->getFreeNode(m_iBranchNode, m_iCurNodeHeight);
            processNode();
        } else if (children <= 0) {
            m_iCurNode = -1;
            m_iCurNodeHeight = 0;
            freeCurrentNode();
        } else {
            for (int i = 0; i < children; ++i) {
                if (i > 0) restoreSubproblem(m_iBranchNode, true);
                m_iCurNode = m_pTree->getFreeNode(m_iBranchNode, m_iCurNodeHeight);
                if (_updateBranch(i)) processNode();
            }
        }
        m_bNodeTaken = false;
        m_pTree->freeNode(this, m_iBranchNode, m_dRecordVal);

        // The gap is measured from a solution (a bound given in advance is none) in the user's
        // units, as the progress lines and the report show it (shownGap), against the bound of
        // the tree and of the nodes dropped undecided. A worker that reaches it stops the search.
        if (m_dGap > z && safeGetSolNum() > 0) {
            double bound = m_pTree->getUpperBound();
            if (m_dDroppedBound > bound) bound = m_dDroppedBound;
            if (shownGap(safeGetObjLowerBound(), bound) < m_dGap) {
                m_dStopBound = bound;
                m_uState |= STATE_GAP_REACHED;
                if (m_pSearchStop != nullptr) m_pSearchStop->m_bStop.store(true, std::memory_order_release);
                return;
            }
        }
        // Every simplex run of the node ends at the deadline, so the test needs no look ahead.
        if ((m_uState & STATE_TIME_LIMIT) || timeIsUp()) {
            m_uState |= STATE_TIME_LIMIT;
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Final state
// ---------------------------------------------------------------------------------------

// A search without open leaves is finished: every node was decided (a node whose LP the deadline
// cut short stays open), so its answer holds whatever the clock says, and the time-limit state is
// dropped. A search that stopped with open leaves is never optimal. A node dropped because its LP
// gave no answer was not decided either: while its bound exceeds the record's cut-off, the search
// proves neither an optimum nor infeasibility, and its bound takes part in the bound reported.
//
// The gap reported is shownGap of the record and the bound reported, as every progress line
// measures it. A search stopped on the gap reports the lesser of its bound now and the bound at
// which it stopped (both hold), so that the gap it shows is at most the one the stop read, below
// the gap asked for.
void CMIP::fixSolutionState() {
    m_uState |= STATE_SOLVED;
    const bool finished = m_pTree == nullptr || m_pTree->getNumberOfLeaves() == 0;
    if (finished) m_uState &= ~STATE_TIME_LIMIT;
    else if (timeIsUp()) m_uState |= STATE_TIME_LIMIT;
    const bool incomplete = searchIncomplete();
    if (incomplete) m_uState &= ~(STATE_OPTIMAL | STATE_INFEASIBLE);
    const double a = getObjVal();
    double bound = internalSearchBound();
    // Whether a record exists is read from its internal value: the user's value includes the
    // objective constant and may lie anywhere.
    const double record = getObjLowerBound();
    if (record > 1 - INF) {
        if (finished && !incomplete) {
            m_uState |= STATE_OPTIMAL;
            m_dGap = 0.0;
            m_dObjVal = a;
            return;
        }
        if ((m_uState & STATE_GAP_REACHED) && m_dStopBound > 1 - INF && m_dStopBound < bound) bound = m_dStopBound;
        m_dObjVal = userBoundValue(bound);
        if (!(m_uState & STATE_OPTIMAL)) m_dGap = getSolNum() > 0 ? shownGap(record, bound) : INF;
    } else {
        m_dObjVal = userBoundValue(bound);
        m_dGap = INF;
        if (!(m_uState & STATE_TIME_LIMIT) && !incomplete) m_uState |= STATE_INFEASIBLE;
    }
}
