// The mixed-integer solver class CMIP (derived from CLP) and the record CRecord.
//
// CMIP adds to the LP object the members of the branch-and-cut search, the MIP bits of the type,
// state, message, generation and preprocessing words, branching priorities, the memory of the
// search (record, tree, pool, pseudocosts, constraint-kind lists, two work arrays) and 23 virtual
// operations after the last CLP slot through which a derived class adapts the search.
//
// Where each family of methods lives:
//   mipObject.cpp      construction (named, clone for a search thread), init, destructor, the
//                      tolerance and building overrides, reset, objective save/restore, and the
//                      small virtual hooks whose default does nothing or answers a constant
//   mipTypes.cpp       extendVarType and the type-bit upkeep on bound changes, type predicates,
//                      branching priorities
//   mipThreads.cpp     processor count, setThreadNum, switchMipInfoMsg
//   mipMemory.cpp      allocMemForBC, the work arrays, growth of rows, columns and entries under the
//                      memory mutex
//   mipRecord.cpp      CRecord, _changeRecord, changeRecord, changeObjBound, the polish of an LP
//                      point before it becomes a record, and the result getters
//   mipStaging.cpp     setSolution: the record staged by column handle for the readers of one
//                      value at a time (the Python module)
//   mipPrepare.cpp     closeMatrix, prepare, constraint-kind lists, deleteVariable
//   mipClassify.cpp    classification of rows, columns and the objective, binaries, SOS members,
//                      integral rows
//   mipDriver.cpp      optimize, BranchAndCut, worker threads, getNode, final state
//   mipRoot.cpp        root node and restarts
//   mipNode.cpp        node loading, child set-up, node LP, storing, node release call-backs
//   mipNodeData.cpp    node data words (the integer bounds of a node, packed)
//   mipBranching.cpp   startBranching, getFractional, candidate lists, strong branching, SOS
//                      branching, pseudocost statistics
//   mipStrongBranching.cpp  strong branching: candidates tested by a few dual pivots each
//   mipHeuristics.cpp  rounding, the caller's rounding hook, fractional count, LP solution by
//                      column, SOS feasibility, row activities, heuristic statistics
//   mipDive.cpp        diving: fixing steps, re-solves, the dive's record
//   mipDiveBacktrack.cpp  repairs of a dive step by flipping fixed binaries
//   mipRoundSOS.cpp    round-off of special ordered sets during a dive
//   mipPrint.cpp       progress lines, cut and probing lines, statistics, problem size text,
//                      the MIP solution file
//   mipStateFile.cpp   the MIP parts of the state file
//   mipCutRounds.cpp   cut-type settings, per-node cut budget, cut rounds, user cut hooks
//   mipCutLines.cpp    cuts added to the LP, duplicate test, pool separation, node-local lines,
//                      local bounds, bound tightening by cut rows
//   cutCoeff.cpp       cut simplification, coefficient reduction and classification, integral
//                      scaling of a cut
//   The separators, one family per file, each behind the entry point autoCuts calls:
//   cutParity.cpp      parityCuts                      (type 9)
//   cutKnapsack.cpp    knapsackCuts                    (type 1)
//   cutClique.cpp      genImpliedClicks, clickCut      (type 0)
//   cutDisjunction.cpp genImplVarBounds, oneRowDisjunctions (types 10, 11)
//   cutMod2.cpp        mod2Cuts                        (types 5, 6)
//   cutMir.cpp         mixedIntCuts                    (types 3, 2)
//   cutMixedKnapsack.cpp  mixedKnapsackCut, the covers of the aggregated rows of cutMir.cpp (type 2)
//   cutGomory.cpp      GomoryCuts                      (types 7, 8)
//   mipPreprocess.cpp  MIP preprocessing hooks
//   prepParallelCols.cpp, prepDisaggregate.cpp, prepFlows.cpp, prepIdenticalCols.cpp
//                      structure reductions: parallel columns, knapsack disaggregation, flow
//                      structures, identical binaries
//   mipProbing.cpp     probing
//   mipImpl.cpp        the implication table's lifetime: freeing, renumbering after a compression
//   mipSymmetry.cpp    symmetry detection and the symmetry object's lifetime
//   mipPropagate.cpp   node bound propagation
//   prepInvKnapsacks.cpp, prepRoundCoeff.cpp, prepMonotone.cpp, prepObjective.cpp,
//   prepCoverDisjunctions.cpp, prepParallelFrac.cpp
//                      MIP reductions: unit equations inside other rows, coefficient rounding,
//                      monotone columns, bounds against the record, cover disjunctions, rows whose
//                      continuous parts cancel
//   Shared headers: mipLocks.h (guards of the search's locks), prepLines.h and prepUtil.h (line
//   tests and sums of the reductions), cutArithmetic.h and cutLimits.h (exact arithmetic and limits
//   of the separators), ctrListWalk.h (walks of the constraint-kind lists that end on a cycle), and
//   from core/lp lineTests.h (the one-line tests of a row or column, rowLive, hasLhs, isInt and the
//   like, which prepLines.h names in namespace prep beside the tests of the MIP bits).
//
// The classes the master object owns and the search threads share, each in files of its own:
//   tree.h             CTree and CNode, the store of open nodes: tree.cpp (construction, memory),
//                      treeNodes.cpp (the life of the nodes, the cut-off, the progress line),
//                      treeSplay.cpp (the splay tree of the open leaves), treeImage.cpp (the state
//                      file image), treeCallbacks.cpp (the calls into the owning CMIP)
//   pool.h             CPool, the cut and column pool: pool.cpp (construction, memory),
//                      poolRecords.cpp (records and use counters), poolSeparate.cpp (separation of
//                      pooled cuts), poolImage.cpp (the state file image)
//   impl.h, impl.cpp   CImpl, the implication table
//   aut.h, aut.cpp     CAUT and CAutNode, the automorphism search
//
// Work arrays: m_pdColWork (2 x column capacity doubles) holds the saved objective in its first
// half while storeObj has replaced it (the simplex methods call storeObj whenever they shift
// costs, so a routine that runs them keeps nothing of its own in that half); m_pdLineWork
// (max(column capacity, 2 x row capacity) doubles) is free scratch.
// Both are borrowed by many routines, which state at their head which ranges they use and take
// a zorva::WorkBorrow for them (workViews.h, which also gives the arrays as ints or 64-bit words).
#ifndef ZORVA_CMIP_H
#define ZORVA_CMIP_H

#include <pthread.h>

#include <cstdint>

#include <ostream>
#include <vector>

#include "lp.h"

class CTree; // core/mip/tree.h
class CPool; // core/mip/pool.h
class CImpl; // implication table
class CAUT;  // symmetry search
struct structSearchStop; // stop record of one search (mipDriver.cpp)

// Parameters of one built-in cut type (fields in this order).
struct structCutProp {
    double m_dMaxSlack;     // largest slack of an LP row still taken as the source of a cut
    double m_dMinViolation; // least violation for a cut of the type to be accepted
    int m_iMaxRounds;       // rounds of the type at a node that its node pattern selects
    int m_iMaxCuts;         // most cuts of the type in one round
    int m_iMaxLen;          // most nonzeros of a cut of the type
    int m_iNodes;           // node pattern: every node while at most this many nodes were taken
    int m_iHeight;          // node pattern: afterwards only at heights up to this
    int m_iMaxLenPercent;   // length limit in percent of the column count
    int m_iMaxExpSpread;    // largest spread of the coefficient exponents of a cut
};

// The record: the best solution found so far. The vectors live in one owned block of m_iSolCap
// doubles followed by m_iSolCap ints, or are borrowed from the solver (m_pSolMem null).
class CRecord {
public:
    int m_iSolLen = 0;    // entries of the record vectors (0: no vector)
    int m_iSolCap = 0;    // capacity of the vectors
    int m_iSolNum = 0;    // solutions found (improvements); a bound given in advance is not one
    double m_dRecord;     // record value, internal (scaled, maximisation sense); -INF: none
    char* m_pSolMem = nullptr;
    double* m_pdSolX = nullptr;
    int* m_piSolHd = nullptr;
    pthread_rwlock_t* m_pRecordLock = nullptr; // set only while the search runs

    CRecord();
    virtual ~CRecord();
    CRecord(const CRecord&) = delete;
    CRecord& operator=(const CRecord&) = delete;

    // Makes an owned block for cap entries; an allocation failure throws CMemoryException with the
    // prefix and the allocator's message built in msgBuf (256 characters). Length and count stay.
    void allocate(int cap, char* msgBuf, const char* prefix);
    // Points the vectors at the caller's arrays (len entries); any owned block is freed.
    void borrow(int len, double* x, int* hd);
    // Makes sure an owned block holds at least n entries, growing it to n + n / 3. Returns false
    // when the allocation fails; the old block, capacity and contents then stay as they were.
    bool reserve(int n);
    // Copies n values and handles into the owned block (reserve(n) must have succeeded).
    void store(int n, const double* x, const int* hd);
};

class CMIP : public CLP {
public:
    // ---- constants ---------------------------------------------------------------------
    static constexpr int THREAD_CAP = ZORVA_THREAD_CAP; // most search threads of this build
    static constexpr int FIX_LIST_LEN = 80;             // fixings kept by strong branching
    // The cut types: 0..11 are the built-in families (each with a parameter record in m_sCutProp
    // and a name in m_cpCutName), 12 collects the rows of the caller's hooks. Every use of a type
    // number (rounds, statistics, node patterns, the command line) goes through these names.
    enum enCutType {
        CUT_CLICK = 0,
        CUT_KNAPSACK = 1,
        CUT_MIXED_KNAPSACK = 2,
        CUT_MIR = 3,
        CUT_FLOW_COVER = 4,
        CUT_MOD2_SPARSE = 5,
        CUT_MOD2_DENSE = 6,
        CUT_GOMORY_SPARSE = 7,
        CUT_GOMORY_DENSE = 8,
        CUT_PARITY = 9,
        CUT_VAR_BOUND = 10,
        CUT_DISJUNCTION = 11,
        CUT_USER = 12
    };
    static constexpr int CUT_TYPE_NUM = 13;             // built-in types 0..11 and the user type 12
    static constexpr int BUILTIN_CUT_TYPE_NUM = 12;
    static constexpr int USER_CUT_TYPE = CUT_USER;
    // Bit of cut type k in the type masks (m_uUserCutTypes, m_uPoolCutTypes).
    static constexpr unsigned int cutTypeBit(int k) { return 1u << k; }
    static constexpr int CUT_NAME_LEN = 16;
    static constexpr int MIN_PRIORITY = -50; // an implied-integer column that never branches
    static constexpr int MAX_PRIORITY = 50;
    static constexpr int MIN_TREE_NODES = 1000;   // node capacity of the tree, lower clamp
    static constexpr int MAX_TREE_NODES = 100000; // node capacity of the tree, upper clamp
    static constexpr int MIN_POOL_CTRS = 100;     // least record capacity of the pool
    static constexpr int POOL_ENTRIES_PER_CTR = 50;

    // ---- column type word bits ---------------------------------------------------------
    static constexpr unsigned int VAR_PRIORITY_MASK = 0xff;
    static constexpr unsigned int VAR_BINARY = 0x2000;
    static constexpr unsigned int VAR_INT_4BIT = 0x4000;
    static constexpr unsigned int VAR_INT_8BIT = 0x8000;
    static constexpr unsigned int VAR_PAIR_LO = 0x10000;
    static constexpr unsigned int VAR_PAIR_UP = 0x20000;
    static constexpr unsigned int VAR_IN_PURE_PACKING = 0x40000;
    static constexpr unsigned int VAR_IN_PACKING = 0x80000;
    static constexpr unsigned int VAR_IMPLINT_CAND = 0x100000;
    static constexpr unsigned int VAR_NO_UP_LOCK = 0x200000;
    static constexpr unsigned int VAR_NO_DOWN_LOCK = 0x400000;
    static constexpr unsigned int VAR_IN_POOL = 0x800000;
    static constexpr unsigned int VAR_SOS = 0x8000000;

    // ---- row type word bits ------------------------------------------------------------
    static constexpr unsigned int CTR_LOCAL = 0x20;
    static constexpr unsigned int CTR_ALL_INT = 0x40;
    static constexpr unsigned int CTR_INT_DATA = 0x80;
    static constexpr unsigned int CTR_BIN_PAIR = 0x100;
    static constexpr unsigned int CTR_DOMINANT_BIN = 0x200;
    static constexpr unsigned int CTR_KNAPSACK = 0x400;
    static constexpr unsigned int CTR_MIXED_KNAPSACK = 0x800;
    static constexpr unsigned int CTR_PACKING = 0x1000;
    static constexpr unsigned int CTR_UNIT_COEFF = 0x2000;
    static constexpr unsigned int CTR_NO_COMPL = 0x4000;
    static constexpr unsigned int CTR_SOS1 = 0x8000;
    static constexpr unsigned int CTR_SOS2 = 0x10000;
    static constexpr unsigned int CTR_FLOW = 0x20000;
    static constexpr unsigned int CTR_VB_COLUMNS = 0x40000;
    static constexpr unsigned int CTR_VAR_BOUND = 0x80000;
    static constexpr unsigned int CTR_PARITY = 0x100000;
    static constexpr unsigned int CTR_MIXED_BIN = 0x200000;
    static constexpr unsigned int CTR_MIXED_INT = 0x400000;
    static constexpr unsigned int CTR_DIFF_COEFF = 0x800000;
    static constexpr unsigned int CTR_GUB_COVERED = 0x2000000;
    static constexpr unsigned int CTR_ROUNDED = 0x4000000;
    static constexpr unsigned int CTR_IN_POOL = 0x8000000;
    static constexpr unsigned int CTR_MIN_ACT_INF = 0x10000000;
    static constexpr unsigned int CTR_MAX_ACT_INF = 0x20000000;

    // ---- state, message, generation and preprocessing bits -----------------------------
    static constexpr unsigned int STATE_TIME_LIMIT = 0x40;
    static constexpr unsigned int STATE_GAP_REACHED = 0x80;
    static constexpr unsigned int MSG_NO_MIP_ROOT = 0x2;
    static constexpr unsigned int MSG_NO_MIP_TREE = 0x4;
    static constexpr unsigned int GEN_USER_CUT1 = 0x8;
    static constexpr unsigned int GEN_USER_CUT2 = 0x10;
    static constexpr unsigned int GEN_NO_MORE_CUTS = 0x20;
    static constexpr unsigned int GEN_CUT_ROUND = 0x40;
    static constexpr unsigned int PREP_SYMMETRY = 0x2;

    // Names of the cut types, each in a slot of CUT_NAME_LEN characters.
    static const char m_cpCutName[CUT_TYPE_NUM][CUT_NAME_LEN];

    // ---- members in declaration order --------------------------------------------------
    double* m_pdColWork;  // own
    double* m_pdLineWork; // own
    int m_iNodeSepRule;
    int m_iNodePricingRule;
    int m_iPairLoNum;
    int m_iPairUpNum;
    int m_iIntVarNum;
    int m_iBinVarNum;
    int m_iFracVarNum;
    int m_iParityEqNum;
    int m_iMaxProbePasses;
    int m_iTreeProbePasses;
    CImpl* m_pImpl;     // shared
    double* m_pdRootBd; // shared, [lo, up] per column
    int m_iBranchRule;
    int m_iBranchVar;
    double m_dBranchVal;
    int m_iBranchCtr;
    int m_iFixNum;
    int* m_piFixList;            // own, FIX_LIST_LEN ints
    double* m_pdPseudoCost;      // shared, down at 2j, up at 2j+1
    unsigned int* m_puPseudoCount; // shared
    int m_iDiveNum;
    int m_iDiveTimeoutNum;
    CPool* m_pPool; // shared
    bool m_bUsePool;
    double m_dPoolTol;
    double m_dCutTol;
    CTree* m_pTree; // shared
    int m_iBranchNode;
    int m_iCurNode;
    int m_iCurNodeHeight;
    int m_iObjNzNum;
    bool m_bIntObj;
    int m_iObjBranchVar;
    double m_dObjDelta;
    // m_dObjDelta comes from the grid of the objective's values (its step times 1 - 100 row
    // tolerances, mipClassify.cpp), not from the row tolerance: every solution value is a
    // multiple of the step in internal units.
    bool m_bObjGrid = false;
    double m_dIntTol;
    CRecord* m_pRecord; // shared
    double m_dRecordVal;
    const char* m_cpSolFile;
    int m_iRoundingRule;
    long long m_lTimeLimit;
    double m_dGap;
    int m_iNodeNum;
    int m_iDifficultNodeNum;
    // The largest bound (internal sense) of a node dropped because its LP gave no answer, -INF
    // when there is none: the subtree below it was never searched, so no optimum or infeasibility
    // is proven while it exceeds the record's cut-off.
    double m_dDroppedBound;
    int m_iRoundFirstRow;
    int m_iKnapsackListBase;
    int m_iKnapsackList;
    int m_iFlowListBase;
    int m_iFlowList;
    int m_iPairListBase;
    int m_iPairList;
    int m_iPurePackingList;
    int m_iPurePackingListBase;
    int m_iPackingListBase;
    int m_iPackingList;
    int m_iMixedKnapsackListBase;
    int m_iMixedKnapsackList;
    int m_iParityListBase;
    int m_iParityList;
    int* m_piCtrNext; // own, row capacity
    int m_iCutRound;
    int m_iMaxCutRounds;
    int m_iTailOffRound;
    int m_iMaxCutRoundsDeep;
    int m_iMaxCutRoundsTop;
    int m_iMaxCutLen;
    int m_iMaxCutLenTop;
    int m_iMaxCutLenDeep;
    unsigned int m_uUserCutTypes;
    int m_iCutNodes;
    int m_iCutHeight;
    double m_dTailOffTolTop;
    double m_dTailOffTolDeep;
    int m_iTailOffRoundTop;
    int m_iTailOffRoundDeep;
    int m_iMinCutLenLimit;
    bool m_bLocalCuts;
    unsigned int m_uPoolCutTypes;
    int m_iCutTypeRounds[CUT_TYPE_NUM];
    structCutProp m_sCutProp[BUILTIN_CUT_TYPE_NUM];
    int m_iRoundCutNum[BUILTIN_CUT_TYPE_NUM];
    int (*m_piCutStat)[2]; // shared, CUT_TYPE_NUM pairs: generated, used
    int m_iMixingStart;
    int m_iSOS1Num;
    int m_iSOS2Num;
    int m_iSOS1List;
    int m_iSOS1ListBase;
    int m_iSOS2List;
    CAUT* m_pAut; // shared
    int m_iNumberOfCores;
    int m_iThreadNum;
    pthread_rwlock_t* m_pCutStatLock;    // shared, set only while the search runs
    // m_pMemMutex is declared in CLP (the LU writes its log lines under it).
    pthread_rwlock_t* m_pPseudoCostLock; // shared, set only while the search runs

    // ---- construction ------------------------------------------------------------------
    CMIP();
    explicit CMIP(const char* name);
    CMIP(const CMIP& src, int k); // the object of search thread k >= 1
    CMIP(const CMIP&) = delete;
    CMIP& operator=(const CMIP&) = delete;
    void init();

    // ---- CLP operations overridden (in CLP slot order) ---------------------------------
    void setCtrTol(double t) override;
    double getThisCtrTol(int i) const override;
    bool isPureLP() const override;
    ~CMIP() override;
    void openMatrix(int m, int n, int nz, bool rowGen = false, bool colGen = false, int mMax = 0,
                    int nMax = 0, int nzMax = 0) override;
    void closeMatrix() override;
    void extendVarType(int j, unsigned int bits) override;
    bool isVarStrongIntegral(int j) const override;
    bool isVarBinary(int j) const override;
    bool isVarScalable(int j) const override;
    bool isVarDeletable(int j) const override;
    bool isCtrModifyable(int i) const override;
    bool preprocessInit() override;
    bool preprocessPlus() override;
    void deleteVariable(int j, int tag, double c, int n, int* idx, double* coef) override;
    void setCtrsInactive(int k, int* rows) override;
    void setColumnsInactive(int k, int* cols) override;
    void reallocMemForEntries(int k) override;
    void incMaxRowNumber() override;
    void incMaxColumnNumber() override;
    void allocMemForAuxArrays() override;
    bool storeObj() override;
    void restoreObj(bool recompute) override;
    bool prepare() override;
    // The norm-cone cuts of CLP::separate take the cut route (mipCutLines.cpp).
    bool separate(int n, const double* x, const int* colHd, bool flag) override;
    bool isVarLbImplied(int j) const override;
    bool isVarUbImplied(int j) const override;
    void reset() override;
    void optimize(long long timeLimit = OWN_TIME_LIMIT, double gap = 0.0, const char* solFile = nullptr) override;
    bool isSolution() const override;
    void printSolution(const char* fileName) override;
    void serializeMatrix(std::fstream& stream, bool write) override;
    void serializeTolVars(std::fstream& stream, bool write) override;
    void serializeFlags(std::fstream& stream, bool write) override;
    void serialize(std::fstream& stream, bool write) override;
    char* getProbStatStr(char* buf) override;

    // ---- the 23 operations added after the last CLP slot, in slot order -----------------
    /* 1 */ virtual CMIP* clone(const CMIP* src, int k);
    /* 2 */ virtual void probingInfo(char* time, int round, int probed, int fixed, int entries, int bounds,
                                     int implications);
    /* 3 */ virtual bool genCut1(int n, const double* x, const int* hd);
    /* 4 */ virtual bool genCut2(int n, const double* x, const int* hd);
    /* 5 */ virtual void lockCtr(int hd);
    /* 6 */ virtual void unlockCtr(int hd);
    /* 7 */ virtual void lockColumn(int hd);
    /* 8 */ virtual void unlockColumn(int hd);
    /* 9 */ virtual void delNodeLocalCtrs(int node);
    /* 10 */ virtual void delNodeLocalColumns(int node);
    /* 11 */ virtual int startBranching(int height);
    /* 12 */ virtual bool updateBranch(int k);
    /* 13 */ virtual bool isFeasible(int n, const double* x, const int* hd);
    /* 14 */ virtual int getFractional(double& x);
    /* 15 */ virtual bool roundSolution(double& obj, int n, double* x, const int* hd);
    /* 16 */ virtual bool propagate();
    /* 17 */ virtual int storeNodeData(int* buf);
    /* 18 */ virtual void restoreNodeData(int* buf);
    /* 19 */ virtual void changeRecord(double obj, int n, const double* x, const int* hd);
    /* 20 */ virtual void mipInfo(char* time, int nodes, int leaves, double record, double bound, double gap,
                                  int records, bool maximise, bool header);
    /* 21 */ virtual void cutInfo(long long time, int round, double value, int fractional, int cuts);
    /* 22 */ virtual void cutStatistics();
    /* 23 */ virtual void solStatistics(std::ostream& out, const char* version, const char* time, bool timeLimit,
                                       int nodes, bool feasible, bool hasSolution, double value, bool optimal,
                                       double gap, bool gapReached, double bound, int difficult);

    // ---- inline accessors --------------------------------------------------------------
    void skipSymmetrySearch() { m_uPrepFlags &= ~PREP_SYMMETRY; }
    void setAutoCutPattern(int nodes, int height) {
        m_iCutNodes = nodes;
        m_iCutHeight = height;
    }
    // A solution was found and proved optimal. STATE_OPTIMAL without a solution is the answer to a
    // bound given by changeObjBound that no solution beats: the search proved that nothing better
    // exists but found nothing, which is no optimum (isObjBoundUnbeaten).
    bool isSolutionOptimal() const { return (m_uState & STATE_OPTIMAL) != 0 && isSolution(); }
    // The search ended, complete, without a solution better than the bound given by changeObjBound
    // (mipRecord.cpp).
    bool isObjBoundUnbeaten() const;
    // The solve ended without a solution on an unbounded LP relaxation (the problem is unbounded,
    // or infeasible when it has integer columns) (mipRecord.cpp).
    bool isUnboundedEnd() const;
    bool isInfeasible() const { return (m_uState & STATE_INFEASIBLE) != 0; }
    bool timeLimitStop() const { return (m_uState & STATE_TIME_LIMIT) != 0; }

    // ---- variable types and priorities (mipTypes.cpp) ----------------------------------
    // setVarPriority, getVarPriority, incVarPriority and extendVarType check the column index
    // (CDataException "<op>: column index out of range"); the priority itself is clamped to
    // MIN_PRIORITY..MAX_PRIORITY.
    bool isVarUsedForBranching(int j) const;
    void setVarPriority(int j, int p);
    int getVarPriority(int j) const;
    void incVarPriority(int j, int d);
    // Encoding of a priority in the low byte of the type word, and its decoding.
    static unsigned int encodePriority(int p);
    static int decodePriority(unsigned int word);
    // The bound setters of CLP followed by the upkeep of the integer sub-bits (binary, 4-bit,
    // 8-bit) of the column, so that those bits never claim a range the bounds have left.
    void setVarBounds(int j, double lo, double up);
    void setVarLoBound(int j, double v);
    void setVarUpBound(int j, double v);
    // Bounds derived from LP values (branching, fixings, dives) only narrow the range of column j:
    // the new side is clamped into the current range, and a value that does not narrow it (or is
    // not a number) changes nothing. A badly scaled LP may report a value outside the range;
    // widening the range from it would drop sub-bits under which stored node words were written.
    void narrowUpBound(int j, double v);
    void narrowLoBound(int j, double v);
    // The value at which column j is split by branching: v clamped into [lo + 1/2, up - 1/2], so
    // that the children [lo, floor] and [ceil, up] cover the range and each is smaller than it
    // (v unchanged when the range is shorter than 1).
    double branchSplitValue(int j, double v) const;
    // Drops the sub-bits of integer column j that its current bounds no longer satisfy and then
    // classifies it again by its bounds; bits that still hold stay (node words keep their layout
    // while bounds only tighten). Keeps m_iBinVarNum in step.
    void syncIntSubBits(int j);
    // Calls syncIntSubBits for every column (after routines that move bounds through CLP).
    void syncAllIntSubBits();
    // Throws CDataException (its text starting with where) when an integer column carries a
    // sub-bit that its bounds do not satisfy, which happens only when bounds were changed past
    // the CMIP setters. Checks builds run it whenever a node is stored.
    void checkIntSubBits(const char* where) const;

    // ---- threads and messages (mipThreads.cpp) -----------------------------------------
    // The processors this process may run on: those online, within its affinity mask and its
    // control group's processor quota.
    static int getNumberOfCores();
    // The processor count a sysconf answer stands for: at least 1, at most INT_MAX.
    static int coreCountFrom(long answer);
    // The processors a control group's cpu.max text ("QUOTA PERIOD" or "max PERIOD") lets the
    // process keep busy: the quotient rounded up, or 0 for no limit or an unreadable text.
    static int cpuQuotaFrom(const char* text);
    void setThreadNum(int n);
    void switchMipInfoMsg(bool root, bool tree);

    // ---- memory (mipMemory.cpp) --------------------------------------------------------
    void allocMemForBC();
    void reallocMemForAuxArrays(bool rowsGrown, bool colsGrown);
    // Node capacity of the tree for n columns: n clamped to [MIN_TREE_NODES, MAX_TREE_NODES].
    static int treeNodeCapacity(int n);
    // Record capacity of the pool from the free row and column capacities (0 when the pool is
    // not made); entries from it and the free entry capacity.
    int poolCtrCapacity() const;
    long long poolEntryCapacity(int ctrs) const;

    // ---- record (mipRecord.cpp) --------------------------------------------------------
    void _changeRecord(double value, int n, const double* x, const int* hd);
    // Brings the current optimal LP point within the feasibility tolerances in user units (and,
    // after preprocessing, well within them) before it is offered as a record: solves on with the
    // tolerances tightened as the LP solve does (polish.h), bounded by the objective bound. Leaves
    // m_iFracVarNum up to date; the point may have become fractional or worse. Returns whether the
    // LP is still optimal; when a tightened solve fails, the LP is solved again at the usual
    // tolerances.
    bool polishLpPoint(double bound);
    // An integral LP point whose rounded integers break a row (ROUNDING_BREAKS_ROW: the integers
    // are integral only within the tolerance, and columns with large coefficients, or equations,
    // carry the difference) is settled by fixing every integer column at its rounded value and
    // solving the LP over the other columns again, bounded by bound, with the feasibility
    // tolerances tightened. Returns SETTLED when that LP is optimal at a point whose integers hold
    // every row once rounded, SETTLED_INFEASIBLE when it has no point (no point with these integers
    // meets the rows within the tolerances in the units of the problem), SETTLED_BOUND when it
    // stops at the bound (no point with these integers beats it), else SETTLE_FAILED; the integer
    // columns stay fixed (the caller puts their bounds back, see keepIntegerBounds).
    enum enSettle { SETTLED = 0, SETTLED_INFEASIBLE = 1, SETTLED_BOUND = 2, SETTLE_FAILED = 3 };
    enSettle settleRoundedIntegers(double bound);
    // The bounds of the integer columns, kept by keepIntegerBounds and put back by
    // restoreIntegerBounds around settleRoundedIntegers at a node. Grows only with the columns.
    std::vector<double> m_vdIntegerBounds;
    void keepIntegerBounds();
    void restoreIntegerBounds();
    // A bound given in advance, in the file's objective sense (see mipRecord.cpp): only solutions
    // better than v are wanted. It is kept in user units (m_dUserObjBound) and stands in the record
    // as objBoundRecord gives it in the units in force, whenever they change (preparation, a
    // restart of the root); a solution that does not beat it is dropped.
    void changeObjBound(double v);
    // The bound given by changeObjBound as given: user units, the file's sense (the sense may be
    // set after the bound), objective constant included; m_bObjBoundGiven tells whether there is one.
    double m_dUserObjBound = 0.0;
    bool m_bObjBoundGiven = false;
    // That bound in the maximisation sense (-INF: none).
    double userObjBound() const {
        if (!m_bObjBoundGiven) return -INF;
        return m_bMaximize ? m_dUserObjBound : -m_dUserObjBound;
    }
    // The internal record value that stands for the user's value u (user units, maximisation
    // sense) in the units in force (m_dObjDelta in the same units as the internal objective): on a
    // grid (m_bObjGrid) the largest grid value not above u, so that the cut-off (record +
    // m_dObjDelta) lets through every grid value above u and no other; without one u raised by ten
    // row tolerances of its size (mipRecord.cpp).
    double objBoundRecord(double u) const;
    // Puts the bound m_dUserObjBound into the record in the units in force (no bound: nothing).
    // A solution in the record stays when it beats the bound (by more than m_dObjDelta) and is
    // dropped otherwise; keepSolutions leaves every solution as it is (one found by the search
    // beat the bound when it was found).
    void applyObjBound(bool keepSolutions);
    // The record in user units and the maximisation sense (the user's bound when the record holds
    // no solution but a bound; -INF when it holds neither).
    double userRecordValue() const;
    // The gap the user is shown, in percent, for an internal record value and bound: relativeGap
    // of the two in user units (objective constant and preprocessing's changes included). The stop
    // test of -gap, the progress lines and the final report all read it (INF without a record).
    double shownGap(double internalRecord, double internalBound) const;
    int getSolution(double*& x, int*& hd);
    double getObjVal();
    // The best bound in the caller's units and sense: during the search the tree's (or, without
    // open leaves, the LP value's), once the search has ended the bound it reported.
    double getObjBound();
    // The bound of the search as it stands, from the internal values (getObjBound before the end).
    double searchObjBound();
    // The same bound in internal units (maximisation sense, scaled, without the constant).
    double internalSearchBound();
    // An internal bound in the caller's units and sense (the infinite values stay infinite).
    double userBoundValue(double internal) const;
    double getObjLowerBound() const;
    double safeGetObjLowerBound() const;
    int getSolNum() const;
    int safeGetSolNum() const;
    double getUpperBound() const;
    int getNoOfActiveNodes() const;
    // The record value in user units and sense (no record: -INF maximising, +INF minimising).
    double userObjValue(double internal) const;
    // Whether printing a progress line on a cut-off change is allowed by the message mask.
    bool treeMessagesOn() const { return (m_uMsgMask & (MSG_SILENT | MSG_NO_MIP_TREE)) == 0; }

    // ---- result staging (mipStaging.cpp) -------------------------------------------------
    // Stages the record's column values by handle for getOptVarValue (hides CLP::setSolution);
    // no row values stay staged, and the record itself is not changed. No record vector, or a
    // record handle outside 0..n-1 (n the larger of the record length and the built column
    // count) or given twice, throws CDataException and leaves the staged values as they were.
    void setSolution();

    // ---- closing and preparation (mipPrepare.cpp) --------------------------------------
    void buildCtrLists(bool fromBase);

    // ---- MIP preprocessing (mipPreprocess.cpp, prep*.cpp) -------------------------------
    // The reductions that preprocessPlus runs, each in a file of its own (prepMonotone.cpp,
    // prepRoundCoeff.cpp, prepInvKnapsacks.cpp, prepParallelFrac.cpp, prepObjective.cpp,
    // prepCoverDisjunctions.cpp). All work on the unscaled problem in the maximisation sense, read
    // ranges through loBoundOf/upBoundOf, change bounds through the CMIP setters and rewrite only
    // rows for which isCtrModifyable holds; the monotone columns leave every column for which
    // isVarDeletable fails (SOS members, norm-cone columns) where it is.
    // Bounds moved on columns without down-locks (raised lower bound) or up-locks (lowered upper
    // bound) whose cost does not pull the other way.
    int processMonotoneVars();
    // Short all-integer rows rewritten with rounded, stronger coefficients; returns the rows.
    int roundToMakeStronger();
    // Unit equations subtracted from the rows that hold all of their columns; returns the rows.
    int seekIncludedInvKnapsacks();
    // Upper bounds from pairs of consecutive rows whose continuous parts cancel; returns them.
    int detectRowsWithParallelFracParts();
    // Bounds that every point better than the record r needs (r internal, without the constant).
    void preprocessObjective(double r);
    // Short all-integer rows rewritten as disjunctions over their big columns; returns the
    // coefficients set to 0.
    int coverDisjunctions();
    // m_bIntObj from the current costs: every nonzero cost is integral and on an integer column.
    void updateIntObj();
    // The record as getNotScaledObjVal gives it (unscaled, maximisation sense, constant included)
    // while a restart preprocesses and classifies the problem, so that the objective reduction
    // reads it in the units of the unscaled costs and the objective grid is made to hold it;
    // -INF otherwise.
    double m_dPrepUserRecord = -INF;
    // Size limits of the driver's steps.
    static constexpr int PREP_PARALLEL_COLS_MAX = 10000;     // parallel columns below this
    static constexpr int PREP_FLOW_MIN_CONT = 5;             // flow structures above this
    static constexpr long long PREP_PROBE_MAX_ENTRIES = 100000000; // probing below this ...
    static constexpr int PREP_PROBE_ROW_RATIO = 100;         // ... or with rows above 100 x cols
    static constexpr int PREP_SYMMETRY_MIN_LINES = 5;        // symmetry: rows and columns above
    static constexpr int PREP_SYMMETRY_MAX_LINES = 250000;   // symmetry: rows + columns below
    static constexpr long long PREP_SYMMETRY_MAX_GENERATORS = 300; // simple generators below this
    // Equations, fixings and both together that processSimpleGenerators may make without another
    // round of the LP reductions and probing.
    static constexpr int PREP_SYMMETRY_FEW_EQUATIONS = 10;
    static constexpr int PREP_SYMMETRY_FEW_FIXINGS = 25;
    static constexpr int PREP_SYMMETRY_FEW_CHANGES = 20;
    // Budget and time limit of each probing call of the driver.
    static constexpr long long PREP_PROBING_BUDGET = 600;
    static constexpr long long PREP_PROBING_TIME = 600;

    // ---- classification (mipClassify.cpp) ----------------------------------------------
    void classify(bool full);
    void classifyCtr(int i);
    unsigned int classifyCtrPlus(int i);
    bool isParityCtr(int i) const;
    // Whether row i is a pure packing row, sum x_j <= 1 over binaries: CTR_PACKING and CTR_NO_COMPL
    // with a right side of 1 in the row's own units. The bits alone do not say it: the row
    // x_a + x_b >= 1 of a branching by fixings carries them too.
    bool isPurePackingRow(int i) const;
    bool isSOS2(int i);
    int seekSOS2();
    void selectSOSvars();
    void selectBinaries();
    void makeCtrCoeffIntegral(int i, int maxMult);
    void scaleIntegerCtr(int i);

    // ---- structure reductions (prep*.cpp) ----------------------------------------------
    // Run by preprocessPlus inside the handle scope of CLP::preprocess (the postsolve stack
    // exists, m_piVarHd holds handle-table indices), each after a classification; the caller
    // compresses and classifies again after a change.
    // prepParallelCols.cpp: merges pairs of non-binary columns that are opposite on their common
    // rows into one signed column; returns the number of columns removed. areColumnsParallel
    // answers -1 when j2 was merged into j1, else 0 (nothing changed).
    int detectParallelColumns();
    int areColumnsParallel(int j1, int j2);
    // prepDisaggregate.cpp: replaces sides of short all-integer knapsack rows by rows divided by
    // a coefficient; returns the number of sides replaced. disaggregateKnapsack answers 1 when
    // sum a_k x'_k <= b (x'_k = 1 - x_k where isCompl[k]) was replaced by new rows, else 0.
    int disaggregateKnapsacks();
    int disaggregateKnapsack(int n, double* a, int* col, double b, char* isCompl);
    // prepFlows.cpp: continuous columns of network rows with integral data become implied integers.
    void seekFlowStructures();
    // prepIdenticalCols.cpp: of two identical binaries the cheaper is fixed at 0 or ordered below
    // the dearer by a new row; returns 0.
    int seekIdenticalCols();

    // ---- driver (mipDriver.cpp) --------------------------------------------------------
    void BranchAndCut(long long timeLimit, double gap);
    void BranchAndCutWorker();
    static void* startThread(void* obj);
    int getNode(int& height);
    void fixSolutionState();
    // Relative gap in percent between a record value r and a bound u, both in the maximisation
    // sense: against r when r > z, against u when u < -z, otherwise 0 when u - r <= z, else
    // CLP::INF. The stop test, the final state and the progress lines all measure it so.
    static double relativeGap(double r, double u, double z);
    // Milliseconds of a time limit given in seconds, saturated at the largest long long (and 0
    // for a negative limit).
    static long long timeLimitMillis(long long seconds);
    // The moment (milliseconds, MISC::getTimeInMlSec) at which a limit of the given seconds from
    // start ends: start itself for a limit of 0 or below, CLP::NO_DEADLINE when it lies beyond
    // the range of the clock.
    static long long deadlineOf(long long start, long long seconds);
    // Whether more than m_lTimeLimit seconds have passed since m_lStartTime (in milliseconds).
    bool timeIsUp() const;
    // Runs BranchAndCutWorker on this object; an exception is recorded in the search's shared
    // stop record (the first one is kept), which makes every worker stop.
    void runWorker();
    // Stop record of the running search, shared by the master and its clones; null outside it.
    structSearchStop* m_pSearchStop = nullptr;
    // The bound (internal, maximisation sense) at which this object's worker stopped on the gap
    // (-INF: it did not): the report measures its gap against it, so that the gap it shows is the
    // one the stop read or a smaller one.
    double m_dStopBound = -INF;
    // The worker holds the node m_iBranchNode taken from the tree (not yet handed back).
    bool m_bNodeTaken = false;

    // ---- root node (mipRoot.cpp) -------------------------------------------------------
    void processRootNode();
    // What the restart decision after the first root node reads (internal objective values).
    struct structRootProgress {
        long long rootMs;  // milliseconds from the start time to the end of the root processing
        int addedRows;     // rows the root added
        bool prepOn;       // preprocessing is switched on
        int binaries;      // binary columns
        int entriesBefore; // entries before the root
        int entriesAfter;  // entries after the root
        int columnsBefore; // columns before the root
        double zBefore;    // LP value before the root's cut rounds
        double zAfter;     // LP value after the root
        int prepFixed;     // columns fixed by preprocessing and probing
        int rootFixed;     // columns fixed in the root's cut rounds
        bool hasRecord;    // a record exists
        double record;     // its internal value
        double zeroTol;
        double ctrTol;
    };
    // Most restarts for a root that ended rootMs milliseconds after the start.
    static int maxRestarts(long long rootMs);
    // Whether the first root node is followed by a restart.
    static bool restartAfterRoot(const structRootProgress& p);
    // Whether a further restart follows one that took the entry count from before to after,
    // removed `removed` binaries and moved the LP value by delta (t: the reference distance).
    static bool restartPays(int before, int after, int removed, double delta, double t, int objScaleExp);
    // The restarts after the first root (at most maxRestartNum); topRounds: the root round limit.
    void restartLoop(int maxRestartNum, int topRounds);
    // What the search does after the root's relaxation was solved again once the root changed
    // (symmetry reductions, a restart): it goes on from the solution; it keeps the root open (the
    // deadline cut the solve short); it ends as decided (a proof that no point exists: the record,
    // if any, is optimal, else the problem is infeasible); or it ends undecided (the simplex gave
    // up, the gradient cuts of the norm cones could not decide, or a ray left the relaxation
    // unbounded), which proves nothing about the problem.
    enum enRootResolve { ROOT_GOES_ON = 0, ROOT_KEPT_OPEN = 1, ROOT_NO_POINT = 2, ROOT_UNDECIDED = 3 };
    // The fate for a status of solveLP, with primeFeasible the primal feasibility of its solution
    // and infeasible whether the LP proved itself infeasible (isLpInfeasible).
    static enRootResolve rootResolveOf(int status, bool primeFeasible, bool infeasible);
    // Ends the search after an undecided solve of the root's relaxation: the status names why,
    // the root counts as a difficult node and bound (internal, the root's value before the solve)
    // stays the bound of the problem, so that neither optimality nor infeasibility is claimed.
    void endUndecidedRoot(int status, double bound);
    // Makes m_pdRootBd from the root node stored in the tree.
    void keepRootBounds();
    // Node patterns of the cut types for the rest of the search, from the root's cut statistics.
    void tuneCutPatterns(long long roundSeconds, bool parityRich);

    // ---- node processing (mipNode.cpp) -------------------------------------------------
    // Private copy of the block of the node being loaded (restoreSubproblem), so that the tree's
    // lock is held only while the block is copied, not while the node's LP is rebuilt from it.
    // Grows with the largest block seen and is never shrunk.
    std::vector<int> m_viNodeBlock;
    // Results of the node LP routines (nodeSimplex, solveNodeLP, resolveLP) besides the simplex
    // statuses CLP::STATUS_* (0..4) that they pass on. Each is negative, so no result is both.
    enum enNodeLpResult {
        // solveNodeLP: the integral LP solution became a new record.
        NODE_LP_RECORD = -1,
        // resolveLP: the LU could not factorise a basis (CDegenException); the node counts as
        // difficult.
        NODE_LP_DIFFICULT = -2,
        // nodeSimplex: MAX_METHOD_SWITCHES passes of the two methods did not settle the LP; it is
        // undecided, like one that ran out of iterations.
        NODE_LP_SWITCH_LIMIT = -3,
        // nodeSimplex with endOnLostBasis: the primal method lost its basis (neither kind of
        // feasibility holds afterwards).
        NODE_LP_BASIS_LOST = -4
    };
    // Passes of one nodeSimplex call (a pass: a dual run with the reruns its repairs ask for, then
    // a primal run when dual feasibility was lost): a safety cap against two methods that keep
    // undoing each other's perturbations.
    static constexpr int MAX_METHOD_SWITCHES = 64;
    // How nodeSimplex runs the two methods. The node LP runs them without an effective iteration
    // limit (the deadline ends a run); a dive caps the iterations and the time of each run.
    struct structNodeSimplexRun {
        int dualMaxIts;       // iteration limit of each dual run
        int primalMaxIts;     // iteration limit of each primal run
        long long timeLimit;  // time limit argument of each run (0: none; the deadline holds)
        int dualPrtbFreq;     // perturbation period of the dual method
        int primalPrtbFreq;   // perturbation period of the primal method
        int prtbPct;          // degenerate share of a period that perturbs
        double primalBound;   // objective bound of the primal method
        bool endOnLostBasis;  // a primal run that loses its basis ends the call (else the dual
                              // method goes on from the basis the primal method fell back to)
    };
    // What a caller of nodeSimplex may do about a dual run that stopped at an infeasible LP or at
    // the objective bound before that stop becomes the result: a dive flips fixed binaries back.
    class CDualStopRepair {
    public:
        virtual ~CDualStopRepair() = default;
        // Called at the start of every pass of the dual method, that is at the start and after
        // every hand-over between the methods (a repair budget starts afresh there).
        virtual void passStarted() = 0;
        // Called when the dual method stopped with status (CLP::STATUS_INFEASIBLE or
        // CLP::STATUS_OBJ_BOUND): true when the LP was changed and the dual method runs again.
        virtual bool repair(int status) = 0;
    };
    // One LP solve of the current node: unless the basis is both primal and dual feasible, the
    // dual simplex runs with the objective bound (row norms made afresh) while the basis is dual
    // feasible or not primal feasible, and the primal simplex (column norms made afresh) when
    // dual feasibility was lost with primal feasibility kept; this repeats until both hold.
    // Returns CLP::STATUS_OPTIMAL when both hold, the first nonzero status of a run (a dual stop
    // that repair answers with true runs the dual method again instead), NODE_LP_SWITCH_LIMIT
    // after MAX_METHOD_SWITCHES passes, or NODE_LP_BASIS_LOST (see structNodeSimplexRun).
    // A primal run that proves the LP unbounded clears m_bPrimeFeasible. Exceptions of the
    // simplex methods pass on. The first form runs the methods as the node LP does (no
    // iteration limit, the usual perturbation, no repair).
    int nodeSimplex(double bound);
    int nodeSimplex(double bound, const structNodeSimplexRun& run, CDualStopRepair* repair);
    // The run of the node LP: no effective iteration limit, the usual perturbation.
    static const structNodeSimplexRun& nodeLpRun();
    // Counts the tight rows (state below SHIFT) of the previous cut round in the used counts of
    // m_piCutStat, by type (under the cut-statistics lock): from row firstRow on, added[0] rows
    // of the separation and genCut1 hooks, then added[1] built-in cuts, each counted under the
    // type recorded when it was added (rowCutType), then added[2] rows of genCut2; the hook rows
    // count as CUT_USER. Zeroes added[] afterwards. The rows must still stand where the round put
    // them.
    void countUsedCuts(int firstRow, int* added);
    void restoreSubproblem(int node, bool full);
    void restoreMatrix();
    bool _updateBranch(int k);
    // The LP of the current child with cut rounds and column generation: CLP::STATUS_OPTIMAL, a
    // nonzero simplex status, NODE_LP_SWITCH_LIMIT, or NODE_LP_RECORD when the LP solution became
    // a new record.
    int solveNodeLP();
    void processNode();
    // What processNode does with its child after solveNodeLP: the child goes on (heuristics, then
    // stored unless its bound no longer beats the record), is dropped (infeasible, beyond the
    // bound, or its point became the record), is dropped as undecided (its LP gave no answer: the
    // node counts as difficult and its parent's bound is kept), or stays open in the tree (the
    // deadline cut its LP short).
    enum enChildFate { CHILD_GOES_ON = 0, CHILD_DROPPED = 1, CHILD_UNDECIDED = 2, CHILD_KEPT_OPEN = 3 };
    // The fate of a child whose node LP returned result, with primeFeasible the primal
    // feasibility of its LP solution.
    static enChildFate childFateOf(int result, bool primeFeasible);
    // A re-solve of the current LP (steepest-edge dual rule, primal feasibility cleared) by
    // nodeSimplex; NODE_LP_DIFFICULT after a CDegenException (the node counts as difficult).
    int resolveLP(double bound);
    void freeCurrentNode();
    // Gives back the uses of num line handles: caller's lines are unlocked, pool records released
    // into the pool slot slot; with types, only the records of lines whose type word has inPool.
    void releaseHandles(int num, const int* hd, bool rows, int slot, const unsigned int* types = nullptr,
                        unsigned int inPool = 0);
    // Call-backs of the tree, made under the tree write lock.
    void releaseNode(int node);
    void delNodeLocals(int node);
    int getCurrentNodeHeight();
    // Node key of the child in the LP: 10 x (fixed integer columns) - ceil(sum of the
    // fractionalities of the other integer columns).
    int computeNodeKey() const;
    // Stores the current child in the tree (its rows and columns of this LP only go into the pool
    // first); a child the tree refuses is released.
    void storeCurrentNode();
    // Keeps the current child open after its LP stopped at the deadline, under its parent's bound
    // (z0 at the root), and marks the time stop; released when that bound cannot beat the record.
    void keepUnsolvedNode(double z0);
    // The bound of the node being branched on (z0 at the root): it holds for every child.
    double parentBound(double z0);
    // Counts the current child as a node whose LP gave no answer (unless a failed solve counted it
    // since the count stood at difficultBefore) and keeps its parent's bound (z0 at the root) in
    // m_dDroppedBound; the caller then drops the child.
    void noteUndecidedNode(double z0, int difficultBefore);
    // True when a dropped node's bound exceeds the record's cut-off (or any bound exists without
    // a record): part of the problem was never searched.
    bool searchIncomplete() const;
    // Copies row i / column j of this LP into the pool (use counted for this thread) and gives it
    // the pool's handle; returns the pool handle (mipCutLines.cpp).
    int addCtrToPool(int i);
    int addColumnToPool(int j);
    // Pool uses of the rows and columns of a stored node go back into the slot of the thread that
    // stored it: that slot is kept as the last word of the node's block, behind the node data.
    static constexpr int NODE_SLOT_WORDS = 1;

    // ---- node data words (mipNodeData.cpp) ---------------------------------------------
    // Layout word at the start of the node data: packed fields, or every column in full words.
    static constexpr int NODE_DATA_PACKED = 0;
    static constexpr int NODE_DATA_FULL = 1;
    // Bit of the layout word of a node stored with an LP the deadline cut short (keepUnsolvedNode):
    // its basis is not optimal, so the node is solved again before it is branched. Set by
    // storeNodeData while m_bStoreUnsolved holds; restoreNodeData reports it in m_bLoadedUnsolved.
    static constexpr int NODE_DATA_UNSOLVED = 2;
    bool m_bStoreUnsolved = false;
    bool m_bLoadedUnsolved = false;
    // Words of one column written in full: both bounds as doubles.
    static constexpr int NODE_FULL_WORDS = 4;
    // How the bounds of column j travel in the node data words.
    enum enNodeField { FIELD_NONE = 0, FIELD_2BIT = 1, FIELD_4BIT = 2, FIELD_8BIT = 3, FIELD_FULL = 4 };
    enNodeField nodeFieldKind(int j) const;
    // Most words storeNodeData may write for the current columns (the buffer must hold them).
    int nodeDataCapacity() const;
    // Whether restoreNodeData, given buf for the current columns, finds a layout it knows, reads
    // at most words words and meets no bound that is not a number (a check of stored words).
    bool nodeDataFits(const int* buf, long long words) const;
    // Buffer of the node data words of a child being stored (grows only with the column count,
    // so storing a node allocates nothing once the search runs).
    std::vector<int> m_viNodeWords;
    // Sets both bounds of column j while a node is loaded, leaving alone a column whose bounds
    // already are the ones the setters would store.
    void restoreVarBounds(int j, double lo, double up);

    // ---- branching (mipBranching.cpp) --------------------------------------------------
    void updateBranchingStats(int j, bool up, bool feasible, double gain);
    int getFractionalWithoutPseudocosts(double& x);
    int getFractionalUsingPseudocosts(double& x);
    int selectFracList(int k, int* list);
    int selectFracListWithoutPseudocosts(int k, int* list);
    int selectFracListUsingPseudocosts(int k, int* list);
    int strongBranching(int height);
    bool SOS1_Branching(int& row, int& split);
    int SOS2_Branching(int& split);
    // Pseudocost observation counters: two 16-bit halves per word, each saturating at the top.
    static constexpr unsigned int PSEUDO_COUNT_MAX = 0xffff;
    static constexpr int PSEUDO_COUNT_SHIFT = 16;
    // Row-activity weight of column j: 0.01 x (tight rows of j) + sum |dual x entry| over them;
    // tight receives the number of tight rows.
    double rowActivityWeight(int j, int& tight, double& dualSum) const;
    // Whether basic column j is a branching candidate at value x (integer, priority, fractional).
    bool isBranchCandidate(int j, double x) const;
    // Saved LP state of strong branching (mipStrongBranching.cpp): the candidate list, then the
    // row and column states the tests start from; grows only with the problem, so branching
    // allocates nothing once the search runs.
    std::vector<int> m_viStrongBranchWords;

    // ---- node propagation (mipPropagate.cpp) --------------------------------------------
    // Bounds are [lo, up] pairs by column and row sides [lhs, rhs] pairs by row, internal units.
    // The work arrays each routine borrows are listed at the head of mipPropagate.cpp.
    // Reduced-cost tightening of the working copies bd and sides (the LP is not changed), from the
    // duals of the current basis against the record; nothing happens without a record.
    void propagateByDualVars(double* bd, double* sides);
    // Reduced-cost fixing on the LP after a node LP solved with a record: integer columns (at a
    // node other than the root only those used for branching) and, at the root, integral rows.
    // Returns the number of binaries fixed or tightened and rows made equations.
    int propagateByDualVars();
    // ---- orbital fixing and the probing switch ------------------------------------------
    // Orbital fixing after branching with the generators kept from the root (mipPropagate.cpp):
    // in every orbit of integer columns under the generators that keep all lower bounds, the
    // columns take the smallest upper bound of the orbit. Returns the number of bounds lowered.
    int orbitalPropagate();
    // The generators of m_pAut whose cycles join columns of equal lower bounds, into list (at
    // most m_iMaxColNum); their number.
    int compatibleGenerators(int** list);
    // Probing in MIP preprocessing runs unless switched off (a measurement switch); on by default.
    void setProbing(bool on) { m_bProbing = on; }
    bool isProbingOn() const { return m_bProbing; }
    bool m_bProbing = true;
    // Carries a changed bound of column j through its rows of at most PROPAGATE_ROW_LEN entries:
    // new bounds go into bd and, when tighter than the LP's, into the LP; objChange falls by what
    // each lowers the largest objective the bounds allow.
    void propagateVarBound(int j, double* bd, double& objChange);
    static constexpr int PROPAGATE_ROW_LEN = 5;
    // propagate runs the row propagation of probing (mipProbing.cpp) once over the working bounds
    // of a child, with the LP's work arrays as its queue and copies and probeColsGrown's literal
    // list; the search sizes that list on each of its objects before the node loop.
    // What moving the tight line at position p (a held column, or a tight row) away from the bound
    // or side it is held at (atUpper: the upper bound or right side) costs the objective per unit:
    // its dual value when the sign is dual feasible for that side, else 0.
    double heldPenalty(int p, bool atUpper) const;
    // What moving binary j (binary index c) off its held bound costs through the columns the
    // implication table forces off theirs; list receives the table row's literals (n ints).
    double impliedPenalty(int j, int c, bool atUpper, int* list) const;

    // ---- heuristics (mipHeuristics.cpp) ------------------------------------------------
    int getFracVarNum() const;
    int getLpSolution(double* v, double* x);
    // Value of column j in the point getLpSolution builds, from its value y in user units.
    double lpRecordValue(int j, double y) const;
    // Results of getRoundingBreakColumn besides a column index: every row holds at the rounded
    // point; a row breaks but no column that may branch moved it.
    static constexpr int ROUNDING_HOLDS = -1;
    static constexpr int ROUNDING_BREAKS_ROW = -2;
    // Checks every row at the point getLpSolution builds from the current basic solution; returns
    // ROUNDING_HOLDS, ROUNDING_BREAKS_ROW, or the integer column whose rounding moves a broken row
    // most, with its LP value (scaled) in x.
    int getRoundingBreakColumn(double& x) const;
    // Activity of row i at the current LP point (scaled).
    double lpRowActivity(int i) const;
    // Whether moving row i from its LP activity to the rounded activity (both scaled) takes it
    // further outside its sides than the row tolerance, in the units of the problem.
    bool roundingBreaksRow(int i, double lpAct, double roundedAct) const;
    bool isSOSFeasible(double* x);
    bool roundSolution(double& obj, int& n);
    bool dive(long long budget);
    bool isIntegral(double* x);
    bool roundX(int& n, double& obj);
    int addObjectiveCtr(int type, double lhs, double rhs);
    // Activity of every row at the current LP point into act (m entries): the side a tight row
    // sits at, the basic value of a row off its sides.
    void getRowActivities(double* act) const;
    // Diving (mipDive.cpp) and its repairs after an infeasible or too poor step
    // (mipDiveBacktrack.cpp).
    int DIVE_fixVars();
    bool DIVE_backTrace(double room);
    bool DIVE_worthObjBackTrace(double need);
    // Round-off of special ordered sets (mipRoundSOS.cpp); a round-off returns the number of
    // columns whose upper bound it lowered to 0, or SOS_ROUNDOFF_FAILED when members that must
    // stay positive (lower bound above 0) rule out every admissible pattern.
    static constexpr int SOS_ROUNDOFF_FAILED = -1;
    int getSOS1toRoundOff(int percent, int* rows, double* scores);
    int getSOS2toRoundOff(int percent, int* rows, double* scores);
    int SOS1_roundOff(int row);
    int SOS2_roundOff(int row);
    // Heuristic statistics: runs and records per heuristic, counted by each search object; the
    // driver adds a clone's counts into the master's before it deletes the clone.
    enum enHeuristic { HEUR_DIVE = 0, HEUR_ROUNDING = 1, HEUR_USER_ROUNDING = 2, HEUR_NUM = 3 };
    static const char* const m_cpHeurName[HEUR_NUM];
    int m_iHeurRunNum[HEUR_NUM] = {};
    int m_iHeurRecordNum[HEUR_NUM] = {};
    void addHeuristicCounts(const CMIP& other);
    void resetHeuristicCounts();
    // Writes the heuristic statistics block (nothing when no heuristic ran).
    void writeHeuristicStatistics(std::ostream& out) const;
    // The node data words of the child a dive started at, taken by the dive itself so that its
    // record never depends on a block of the tree (refused, or taken and freed meanwhile).
    std::vector<int> m_viDiveNodeWords;
    // The column bounds [lo, up] of the child a dive started at, kept by the dive whenever the
    // root's bounds do not exist yet: the repairs of its steps flip no binary beyond them, and a
    // dive that may round off SOS rows puts them back at its end. They have
    // room of their own: the simplex methods of the dive's re-solves save the costs in
    // m_pdColWork (storeObj) whenever they shift them. Grows only with the column count.
    std::vector<double> m_vdDiveBounds;
    // Copies the bounds of every column into m_vdDiveBounds, and back (changing only the columns
    // whose bounds differ).
    void saveDiveBounds();
    void restoreDiveBounds();

    // ---- progress and statistics (mipPrint.cpp) ----------------------------------------
    // Call-back of the tree for one progress line (internal upper bound).
    void __mipInfo(int nodes, int leaves, double bound, bool header);
    void _solStatistics(std::ostream& out);
    // The texts of the virtual printers, written into out: a progress line (with its header),
    // a cut-round line, a probing line and the cut statistics.
    static void writeMipInfo(std::ostream& out, const char* time, int nodes, int leaves, double record,
                             double bound, double gap, int records, bool maximise, bool header);
    static void writeCutInfo(std::ostream& out, const char* time, int round, double value, int fractional,
                             int cuts);
    static void writeProbingInfo(std::ostream& out, const char* time, int round, int probed, int fixed,
                                 int entries, int bounds, int implications);
    void writeCutStatistics(std::ostream& out);
    // Whether the solution file gets the record's value lines: a solution of the solved problem,
    // or, while the search runs, the record found so far.
    bool recordPrintable() const;

    // ---- cut rounds (mipCutRounds.cpp) -------------------------------------------------
    void resetCutProperties();
    void resetNodeParam();
    // One cut round at the current node. The arguments belong to the node LP, which keeps them
    // for the whole node: fracRing and objRing are rings of 4 (slot = round modulo 4) with the
    // fractional count and the LP value at the start of each round; colCount receives the column
    // count handed to the hooks (set only when a hook is called); firstHookRow receives the row
    // count after the pool cuts of this round (rows from it on came from the hooks and the
    // separators); added[0..2] receive the rows of separate/genCut1, the cuts of the built-in
    // separators and the rows of genCut2 (each written only when its step runs, so the caller
    // zeroes them before every call).
    void generateCuts(int* fracRing, double* objRing, int& colCount, int& firstHookRow, int* added);
    // Slots of the two rings of generateCuts.
    static constexpr int CUT_RING_LEN = 4;
    // What the tail-off rule of a cut round reads (objective values internal: scaled, maximised).
    struct structTailOff {
        int round;             // built-in rounds done at the node (r)
        const int* fracRing;   // fractional counts at the start of the rounds, slot r mod 4 is now
        const double* objRing; // LP values at the start of the rounds, slot r mod 4 is now
        int frac;              // fractional count now
        double obj;            // LP value now
        double tol;            // relative tail-off threshold of the node (top or deep)
        double record;         // record value; 1 - CLP::INF or below: no record
        int objScaleExp;       // scaling exponent of the objective
    };
    // Whether another built-in round pays at a node whose cutting has reached its tail-off
    // round: the last round cut the fractional count or the LP value enough, or, from the
    // second round on, the last three rounds (or all rounds so far) did on average.
    static bool cuttingPays(const structTailOff& t);
    // Runs the built-in separators once, in a set order; returns the cuts they added, counted
    // per type in m_iRoundCutNum. A round holds at most roundCutBudget() cuts: once the families
    // run so far have made that many, the later ones wait for the next round.
    int autoCuts();
    // Cuts one round may take: as many as the most generous type may make in one round (the
    // largest m_iMaxCuts), so that no LP grows by more in one round than one family could add.
    int roundCutBudget() const;
    // The families of the built-in separators in the order autoCuts runs them (so their rows
    // follow one another in the LP in this order).
    enum enCutFamily {
        FAMILY_PARITY = 0,        // parityCuts               type 9
        FAMILY_KNAPSACK = 1,      // knapsackCuts             type 1
        FAMILY_IMPLIED_CLICK = 2, // genImpliedClicks         type 0, with an implication table
        FAMILY_VAR_BOUND = 3,     // genImplVarBounds         type 10
        FAMILY_DISJUNCTION = 4,   // oneRowDisjunctions       type 11
        FAMILY_MOD2 = 5,          // mod2Cuts                 types 6 (dense), 5 (sparse)
        FAMILY_MIR = 6,           // mixedIntCuts             types 3, 2
        FAMILY_GOMORY = 7,        // GomoryCuts               types 8 (dense), 7 (sparse)
        FAMILY_PACKING_CLICK = 8, // clickCut                 type 0, without an implication table
        CUT_FAMILY_NUM = 9
    };

private:
    // Whether family f has rows to work on at this node (the kind lists, the implication table).
    bool cutFamilyHasSource(enCutFamily f) const;
    // Runs family f when it has a source, the round is within its budget and the rounds of the
    // family's gating type pass (each pass spends one), counting its cuts into m_iRoundCutNum.
    // Returns false when the round's budget was already spent or the deadline has passed: the
    // later families are skipped.
    bool runCutFamily(enCutFamily f);
    // The LP point of the full problem in user units into m_pdUd (handles in m_piVarHd) for the
    // hooks; returns its column count.
    int hookSolution();
    // No further round at this node.
    void endNodeCutting();
    // Adds the rows of a round (added[0..2] as generateCuts writes them) to the generated counts
    // of m_piCutStat, under the statistics lock.
    void countRoundCuts(const int* added);

public:

    // ---- search timing (mipDriver.cpp, mipPrint.cpp) ------------------------------------
    // What one search thread did in the node loop: nodes it took from the tree, wall seconds in
    // the loop, seconds blocked on the tree's locks and on the other locks of the search, and
    // seconds idle while the tree had no open node for it. Counting reads the steady clock only
    // around waits and changes no decision of the search.
    struct structThreadTiming {
        long long m_lNodes = 0;
        double m_dSeconds = 0.0;
        double m_dTreeWait = 0.0;
        double m_dOtherWait = 0.0;
        double m_dIdle = 0.0;
    };
    structThreadTiming m_sThreadTiming;              // this object's thread, during the search
    std::vector<structThreadTiming> m_vSearchTiming; // per thread of the last search (master)
    // Writes the table of m_vSearchTiming ("Search threads"); nothing when no search ran.
    void writeSearchTiming(std::ostream& out) const;

    // ---- cut lines (mipCutLines.cpp) ---------------------------------------------------
    // Adds the cut lhs <= sum vals[k] x[cols[k]] <= rhs to the LP and returns its row index.
    // hd: -1 stores it in the pool at once, another negative value keeps it as a node row, >= 0
    // is the caller's handle. safeAddCut takes the arrays by reference, since the object's own
    // work arrays may move when the rows grow.
    int safeAddCut(int hd, unsigned int type, double lhs, double rhs, int n, double*& vals, int*& cols, bool scaled,
                   int scaleExp, int colLimit);
    int addCut(int hd, unsigned int type, double lhs, double rhs, int n, double* vals, int* cols, bool scaled,
               int scaleExp, int colLimit);
    // Pool handle choice of a separator of cut type k: -1 (pool now) or -2 (node row).
    int cutHandle(int k) const { return (m_uPoolCutTypes & cutTypeBit(k)) ? -1 : -2; }
    // False when the cut equals (by hash) one accepted earlier in this round; else remembers it.
    bool isNewCut(int n, const int* cols, const double* vals, double lhs, double rhs, int unused);
    // Empties the round's duplicate list.
    void clearRoundCuts();
    int separateFromPool();
    bool isVarUpBoundLocal(int j) const;
    bool isVarLoBoundLocal(int j) const;
    int preprocSingleCtr(int i);
    int preprocCtrs(int first, int last);

    // ---- cut coefficients (cutCoeff.cpp) -----------------------------------------------
    unsigned int simplifyCut(int& k, double* a, int* idx, double& rhs, bool le);
    unsigned int classifyAndReduceCoeff(int& k, double* a, int* idx, double& rhs, bool le, bool gomory);
    bool makeCutCoeffIntegral(int k, double* a, int* idx, double& rhs, int maxMult);
    // Moves the coefficient a of column j in a cut to r (an integer near it) and the side rhs by
    // the largest change this makes over the column's range (the least for a >= cut, le false);
    // false, with a and rhs unchanged, when the column has no bound on the side that decides it.
    bool roundCutCoeff(int j, double& a, double r, double& rhs, bool le) const;
    // Whether roundCutCoeff could move a to r.
    bool cutCoeffRoundable(int j, double a, double r, bool le) const;
    // The bounds of column j at the root where the root's are kept (m_pdRootBd), else the
    // current ones; an absent bound reads as -+m_dVarInf.
    double rootLoBoundOf(int j) const {
        const double l = loBoundOf(j);
        return m_pdRootBd != nullptr && l > -m_dVarInf ? m_pdRootBd[2 * j] : l;
    }
    double rootUpBoundOf(int j) const {
        const double u = upBoundOf(j);
        return m_pdRootBd != nullptr && u < m_dVarInf ? m_pdRootBd[2 * j + 1] : u;
    }
    // The bound at which a term c x_j with a coefficient too small to keep is least: the lower bound
    // for c > 0, else the upper one, taken from the root's bounds when they are kept (the dropped term
    // then holds in the whole tree), else the current ones, which make the cut local when either is
    // a node's. An infinite value means the term cannot be dropped.
    double tinyTermBound(int j, double c, bool& local) const;

    // ---- separators (one file each, see the banner) -------------------------------------
    int parityCuts();
    int knapsackCuts();
    int genImpliedClicks();
    int clickCut();
    int genImplVarBounds();
    int oneRowDisjunctions();
    void mod2Cuts(double denseSlack, double sparseSlack, int& dense, int& sparse);
    void mixedIntCuts(int& mir, int& mixedKnapsack);
    void GomoryCuts(bool dense, int& denseNum, int& sparseNum);

    // ---- parity cuts (cutParity.cpp) ----------------------------------------------------
    // A parity cut halves one integral row made even by bound inequalities (see cutParity.cpp,
    // which also lists the work arrays each routine uses). parityIneq chooses, among the k odd
    // binaries cols, the set T of the bound combination sum_T x - sum_(S-T) x <= |T| - 1 whose
    // size has the parity type (1: odd, 0: even) and whose violation exceeds v: returns 1 with
    // type set to the kind bits of the combination, rhs = |T| - 1, cols by decreasing LP value and
    // work[0..k) the coefficients +1 (T) and -1 (the rest); else 0. work is indexed by column
    // before it is written by position.
    int parityIneq(unsigned int& type, double v, int k, int* cols, double* work, int& rhs);
    // Turns the integral row sum vals[p] x[cols[p]] <= rhs (an equation when type has
    // CTR_EQUATION) into its parity cut in place and returns its length, 0 for none. The column
    // map in the first m_iColNum ints of m_pdNorm must read -1 on entry and reads -1 on return.
    int parityCut(double minViol, int k, int* cols, double* vals, double& rhs, unsigned int& type);
    // ---- disjunction cuts (cutDisjunction.cpp) ------------------------------------------
    // The cut of one side of row i (rhsSide false: lhs <= row, true: -row >= -rhs): its number of
    // entries (0: none), the cut lhs <= sum m_pdAuxBuf[k] x[m_piAuxBuf[k]] in internal units with
    // its row type word in type.
    int oneRowDisjunction(int i, bool rhsSide, unsigned int& type, double& lhs);
    // Combines the selected list (idx1, a1, y1) and the rest (idx2, a2, y2) into the coefficients
    // of the disjunction cut, written to m_pdAuxBuf with the items of both lists behind one another
    // in idx1 (room for count1 + count2); the counts become the items kept. Returns their sum, 0
    // for no cut.
    int disjunctionCut(int& count1, int* idx1, double* a1, double* y1, int& count2, int* idx2, double* a2,
                       double* y2);
    // The share of one list of the disjunction: sorts the items (idx, a, y together) by increasing
    // y and returns how many of them the cut keeps (0: none), with their LP share alpha and the
    // divisor beta of their coefficients.
    int computeAlpha_P(int n, int* idx, double* a, double* y, double& alpha, double& beta) const;
    // The tightest two-column variable-bound row of column j at the LP point: the other column k
    // (-1: none) with x_j >= b - a x_k (Lo) or x_j <= b - a x_k (Up).
    int getTightLoVarBound(int j, double& a, double& b);
    int getTightUpVarBound(int j, double& a, double& b);
    int tightVarBound(int j, bool upper, double& a, double& b);
    // Whether a row of this type word and length is a source of disjunction cuts.
    static bool isDisjunctionSource(unsigned int type, int len);
    // The implied bounds of column j when the implication table knows it as a column that is not
    // binary; false otherwise (no table, a column the table does not know, a binary of the table).
    bool implBoundsOf(int j, double& lo, double& up) const;
    // The column of binary index c of the table when it is a binary column of this problem, else -1.
    int implBinaryCol(int c) const;
    // ---- clique cuts (cutClique.cpp) ----------------------------------------------------
    // The work arrays each routine uses are listed at the head of cutClique.cpp.
    // The clique grown from the fractional columns of pure packing row r over the nCand candidates
    // of the current clickCut() call, which has made k cuts so far; true when it added a cut.
    bool clickCut(int r, int nCand, int k);
    // Extends the clique of the a columns members[0, a) (LP value sum `sum`) over the candidates;
    // valid becomes false when a node-local row was used. Returns the size c of the clique, its
    // columns in members[0, c), or 0 when it is not violated enough.
    int extendClick(int a, int* members, double sum, bool& valid, int nCand);
    // The signature pair of a clique of c columns given in increasing order.
    static void clickSignature(int c, const int* cols, std::uint32_t& s1, std::uint32_t& s2);
    // The slot masks of the rows (CLICK_MASK_WORDS words per row) while extendClick runs; all zero
    // between its calls. Grown only with the row capacity.
    static constexpr int CLICK_MASK_WORDS = 4;
    std::vector<std::uint32_t> m_vuClickRowMask;
    // The next clique of table T for binary literal a that CImpl::getClick(a, list, x, k, cols,
    // coef, rhs) would return violated enough when called again and again: its member count, with
    // cols, coef and rhs as getClick leaves them, or -1 when getClick would end the literal first.
    // Calls whose clique a look-ahead over the weighed candidates shows not to be violated enough
    // are not made; list and k change as those calls would have changed them.
    static int nextImpliedClick(const CImpl& T, int a, int* list, const double* x, int& k, int* cols, double* coef,
                                int& rhs);
    // ---- mod-2 cuts (cutMod2.cpp) --------------------------------------------------------
    // Length and count limits of one mod2Cuts call, and the cuts it has made so far.
    struct structMod2Round {
        int sparseLen = 0; // Ls: a cut of at most this many entries is sparse (type 5)
        int denseLen = 0;  // Ld: longer cuts up to this length are dense (type 6)
        int maxCuts = 0;   // cuts of both types in one call
        int maxDense = 0;  // dense cuts among them
        int cuts = 0, dense = 0;
    };
    // The limits of a call at the present column count and cut parameters.
    structMod2Round mod2Limits() const;
    // The rows and columns of the parity matrix of modulus p (layout at the head of cutMod2.cpp):
    // rowNum rows in the row list, colNum columns in the column list, the side bytes of both.
    void buildModPMatrix(int p, unsigned int kindMask, unsigned int eqMask, double colTol, double rowTol, int& rowNum,
                         int& colNum);
    // Eliminates the bit matrix (rowNum rows of `words` words, the row at position s stored at
    // order[s]) over GF(2) on its first colNum columns, recording in bits t < s of each row which
    // rows were added to it; returns the rank.
    static int mod2Basis(int rowNum, int colNum, int words, int* order, std::uint32_t* bits);
    // Turns one combination, divided by its common divisor g (k entries c in vals / cols, the
    // undivided right side b, the spread of the exponents of the |c|), into a cut and adds it;
    // local tells that a row of the combination is local. Counts the cut in round; false when no
    // cut was added. vals and cols are m_pdUd and m_piAuxBuf, taken again after an addition.
    bool mod2Cut(int k, double b, double g, int spread, bool local, structMod2Round& round);
    // The bit matrix of one mod2Cuts call, grown only when a call needs more.
    std::vector<std::uint32_t> m_vuMod2Bits;

    // ---- knapsack covers (cutKnapsack.cpp) -----------------------------------------------
    // Items: weights a > 0, codes (j + 1 for x_j, ~j for 1 - x_j; a decoded index of m_iColNum or
    // more names an aggregated item, see cutKnapsack.cpp), values x in [0, 1]; the work arrays
    // each routine uses are listed at the head of cutKnapsack.cpp.
    // The source row after row i (-1: the first) and the phase (0: knapsack list, 1: parity list).
    int getNextKnapsack(int i, int& phase);
    // The cover cut of row i at one side, checked, simplified, classified and added; true when
    // a cut was added.
    bool addKnapsackCut(int i, bool side);
    // Moves the term a x_j of a non-binary column into the capacity b at the bound that makes it
    // smallest; local becomes true when that bound is the node's. False for an infinite bound.
    bool knapsackCapacityTerm(int j, double a, double& b, bool& local) const;
    // The lifted cover cut of row i at its right (side true) or left side in m_pdAuxBuf /
    // m_piAuxBuf: its length (0: none), right side and type word.
    int LCI(int i, bool side, double& rhs, unsigned int& type);
    // The same over the packing groups of a row with CTR_GUB_COVERED; the cut comes classified.
    int GUB_LCI(int i, bool side, double& rhs, unsigned int& type);
    // A lifted cover of n items, written over a and cols; its length (0: none).
    int simpleLCI(int n, double* a, int* cols, double* x, double b, bool local, double& rhs, unsigned int& type);
    // As simpleLCI with the capacity in rhs and aggregated items; the cut goes to m_pdAuxBuf /
    // m_piAuxBuf with the coefficients of equal columns summed.
    int mxSimpleLCI(int n, double* a, int* cols, double* x, bool local, double& rhs, unsigned int& type);
    // A minimal cover of the items by decreasing value into idx[0..k) (the other items behind it);
    // returns k (0: none) and the excess of its weight over b.
    int lpCover(int n, double* a, double b, double* x, int* idx, double& excess);
    // Lifts the cover idx[0..k) over the items idx[k..n): alpha by item, k becomes the right side.
    void liftCover(int& k, int n, int* idx, double b, double* a, int* alpha);
    // The cover of lpCover lifted by liftCover (alpha by item): its right side when the point x
    // violates the lifted cut by more than minViolation, else 0.
    int violatedLiftedCover(int n, double* a, double b, double* x, int* idx, int* alpha, double minViolation);
    // Lifts a cover of the fractional items over those at 1 (down) and at 0 (up): the right side
    // r and alpha by item (alpha not in the first n ints of m_pdNorm); true when the cut is
    // violated by more than the knapsack type's least violation.
    bool LGCI(int n, int c0, int c1, int cf, double* a, double* x, double b, int& r, int* alpha);
    // Writes sum alpha_t item_t <= r over columns into vals / cols, aggregated items expanded from
    // lists, coefficients of one column summed through map (absent where it holds `absent`, and so
    // on return), sums within m_dZeroTol dropped; r loses the alpha of complemented items. Returns
    // the length.
    int writeAggregatedCut(int n, const int* codes, const int* alpha, int* map, int absent, const int* lists,
                           double& r, double* vals, int* cols) const;

    // ---- mixed-knapsack covers (cutMixedKnapsack.cpp) ------------------------------------
    // The cover cut (type 2) of the aggregated row of the mixed-integer rounding separator, laid
    // out in the work arrays as that separator keeps it (see cutMixedKnapsack.cpp): len entries,
    // k aggregated rows. A lifted cover when nothing can enlarge the capacity, otherwise a mixed
    // cover whose right side grows with the enlarging columns and row slacks. The cut is left in
    // m_pdAuxBuf / m_piAuxBuf; rhs (in: the aggregated row's own right side, out: the cut's) and
    // type are written only for a cut. Returns the cut's length (0: none). The column map in
    // m_pdNorm reads -1 on every return.
    int mixedKnapsackCut(int len, int k, double& rhs, unsigned int& type, bool local);
    // The lifted coefficient of an item of weight a outside a mixed cover of excess lambda whose
    // p items heavier than lambda have the sums heavy[h - 1] of their h largest weights (h = 1..p);
    // tol favours the smaller coefficient.
    static double mixedCoverLift(double a, int p, const double* heavy, double lambda, double tol);

    // ---- Gomory cut helpers (cutGomory.cpp) ----------------------------------------------
    // Builds the rounded cut of the combination sum lambda[i] (tableau row of basic column
    // cols[i]), i < n, into m_pdAuxBuf (values) and m_piAuxBuf (columns), internal units; rhs and
    // type (the row type word of the cut) are outputs. Returns the number of entries, 0 for no cut.
    // Uses m_pdUd and m_pdAuxBuf (and m_piAuxBuf) over the columns.
    int GomoryCut(int maxLen, int n, const int* cols, const double* lambda, double& rhs, unsigned int& type);
    // The bound a held column of a Gomory row is measured from (see cutGomory.cpp); false when
    // the column has none (a free column held at 0).
    bool gomoryMeasureBound(int j, bool& fromUpper, double& bound, bool& local) const;
    // Candidate columns of one GomoryCuts call, grown only with the column count.
    std::vector<int> m_viGomoryCand;

    // ---- mixed-integer rounding (cutMir.cpp) --------------------------------------------
    // The aggregated row of one source row lives in the work arrays (layout at the head of
    // cutMir.cpp): coefficients and column codes in m_pdAuxBuf / m_piAuxBuf [0, len), the rows
    // aggregated in m_piAuxBuf from m_iColNum on with their multipliers in m_pdAuxRowBuf from
    // m_iRowNum on, row marks as ints of m_pdAuxBuf from int position 2 m_iColNum on, the column
    // map as ints of m_pdNorm (-1 where absent, and so between uses), the member lists of
    // aggregated items as ints of m_pdLineWork. A MIR cut is left in m_pdUd (coefficients) and
    // m_pdColWork (columns as ints), a mixed-knapsack cut in m_pdAuxBuf / m_piAuxBuf.
    // One aggregation from row i at its right (side true) or left side, rows below m0 taken in;
    // mode bit 0 asks for MIR cuts, bit 1 for mixed-knapsack cuts. Returns 1 for a MIR cut, -1
    // for a mixed-knapsack cut (length, type word and right side handed out), 0 for none.
    int mixedIntCut(int i, bool side, int m0, int mode, int& len, unsigned int& type, double& rhs);
    // The row that eliminates a basic column of the aggregated row: row + 1 (right side) or ~row
    // (left side) in row, the column in col, the multiplier in mu; false when there is none.
    bool getCtrForMixing(int round, int m0, int len, double* a, int* cols, int* marks, int& row, int& col,
                         double& mu, bool knapsack);
    // Adds mu x (encoded row e) to the aggregated row and appends the row to the lists.
    void mixCtrs(int e, double mu, int& len, double* a, int* cols, int* map, double& rhs, int& k, double* mults,
                 int* rows, int* marks, bool& local);
    // Substitutes variable-bound rows for continuous columns, drops zero entries and forms the
    // items of pure packing groups; mk tells that the row is a mixed-knapsack candidate.
    void substituteVarBounds(int& len, double* a, int* cols, double& rhs, int& k, bool& local, int m0, bool& mk);
    // Replaces fractional binaries that share a pure packing row by aggregated items; returns the
    // number of groups formed.
    int mirGetGUBs(int len, double* a, int* cols, int* map, bool& local);
    // The MIR cut of the aggregated row: its length (cut in m_pdUd / m_pdColWork), 0 for none, or
    // -(p + 1) when the column of entry p has no finite bound (the entries before it stay encoded).
    int mirCut(int len, double* a, int* cols, int k, double& rhs, unsigned int& type, bool local);
    // Chooses the bound each term is measured from and encodes the columns; rhs becomes the right
    // side in those terms. Returns the number of divisor candidates left in ds, 0, or ~p as above.
    int mirPrepareForCuts(int len, double* a, int* cols, double& rhs, bool& local, double* ds);
    // The MIR cut of the prepared row with divisor delta: with build false only its violation,
    // otherwise the cut itself over the columns. Returns its length when building, a positive
    // count when only measuring (reading the measured values that mirCut keeps in m_pdUd), and 0
    // when the cut is not violated enough.
    int buildDeltaMirCut(int len, double* a, int* codes, int k, double delta, double& viol, double& rhs,
                         unsigned int& type, bool build);
    // Shortens the cut sum a x <= rhs towards limit entries by moving entries whose column sits at
    // the bound that makes their activity smallest into the side (never one whose lower bound is
    // negative or absent); expSum receives the sum of the normalised exponents of the kept
    // magnitudes, local is set when a moved entry rested on a node-local bound.
    void shrinkCut(int limit, int& len, int* cols, double* a, double& rhs, int& expSum, bool& local);

    // ---- cut type of each added row ------------------------------------------------------
    // The cut route records, for every row it adds, the type in m_iCurCutType: autoCuts sets it
    // to the type of the family it runs (a family of two types sets it before each of its cuts)
    // and back to CUT_USER afterwards, so that rows of the hooks count as the caller's. The next
    // LP solve reads the record when it counts the used cuts of the round. The record grows only
    // with the row capacity.
    int m_iCurCutType = CUT_USER;
    std::vector<unsigned char> m_vcRowCutType;
    // The recorded cut type of row i (CUT_USER for a row the record does not cover).
    int rowCutType(int i) const {
        if (i < 0 || static_cast<size_t>(i) >= m_vcRowCutType.size()) return CUT_USER;
        return m_vcRowCutType[i];
    }

    // ---- observer of added cuts ----------------------------------------------------------
    // Told of every row the cut-adding route (addCut, safeAddCut) and the pool separation put
    // into the LP, after the row is in place. The observer is shared by the master and its
    // search clones and may be called from several threads at once. Null: nobody listens. The
    // library never sets it; tests use it to hold every cut against the points of the problem.
    class CCutObserver {
    public:
        virtual ~CCutObserver() = default;
        virtual void cutAdded(const CMIP& mip, int row) = 0;
    };
    CCutObserver* m_pCutObserver = nullptr;

    // ---- state file (mipStateFile.cpp) --------------------------------------------------
    // writeMIP writes the object to <problem name>.rst in the working directory, readMIP reads
    // that file into this new object (CFileException when it cannot be opened). The file holds the
    // LP image (lpStateFile.cpp), the MIP counters, settings and tolerances, the record, the pool
    // when the object uses one, the tree, and the search data behind the tree (root bounds and the
    // tree's node counters), so that a search stopped at its limit goes on from its open nodes,
    // and ends in the CRC-32 of all of it. A damaged file, or one whose checksum does not match,
    // throws CDataException naming what is wrong, and the object stays new; a write
    // that fails throws CException and removes the file. Writing refuses (CDataException) an
    // object without a search tree or record, such as one that preprocessing decided.
    void writeMIP();
    void readMIP();
    void serializeRecSolution(std::fstream& stream, bool write);
    void serializeSearchTail(std::fstream& stream, bool write);
    // The constraint-kind lists of a problem read with rows beyond its base rows: base copies over
    // the base rows, the other rows in front of them.
    void buildReadCtrLists();
    struct MipImageIn;
    MipImageIn* m_pMipImageIn = nullptr;
    // Set by readMIP when the image holds a search (storedSearchGoesOn): the next optimize skips
    // the relaxation and the root (resumeStoredSearch) and goes on with the node loop, which ends
    // at once with the stored answer when no node is open.
    bool m_bResumeSearch = false;
    static bool storedSearchGoesOn(int openLeaves, int usedSlots, int solutions);
    void resumeStoredSearch();

    // ---- probing (mipProbing.cpp) --------------------------------------------------------
    // Columns whose probe marks were set since the marks were last cleared, in the order they were
    // first marked (mipProbing.cpp), so that what a probe teaches is read from the marked columns
    // rather than from every column. Sized with the probe scratch by probeColsGrown.
    std::vector<int> m_viProbeMarked;
    int m_iProbeMarkedNum = 0;
    // Probing moves an integer column to one end of its range, propagates the consequences through
    // the rows and the implication table, and keeps what it learns: sides that fail are cut off,
    // binaries' sides give implications (or variable-bound rows without a table), rows slack under
    // one side of a binary get stronger coefficients, and equivalent binaries are merged. It runs
    // inside preprocessing (handles are postsolve handle indices, a postsolve stack exists) on an
    // unscaled, classified problem. Row and column bounds change only through the setters; columns
    // go only through deleteVariable after isVarDeletable, rows change only when isCtrModifyable.
    // Scratch lives in the vectors below, sized by probeInit, so a probe allocates nothing.
    bool probing(long long budget, long long timeLimit);
    bool probeVars(int round, long long timeLimit, int& probed, int& fixed, int& modEntries, int& newVarBds,
                   int& implications);
    bool probeVar(int j, bool up, int& newVarBds, int& modEntries, int& implications);
    bool probe(int& last, int* queue, char* inQueue, double* bounds, double* activities, unsigned char* marks,
               int literal);
    bool PROBE_preprocessCtr(int i, int& last, int* queue, char* inQueue, double* activities, double* bounds,
                             int pass, unsigned char* marks);
    bool correctBounds(int m, int j, bool lo, bool up, double dLo, double dUp, int pass, int& last, int* queue,
                       char* inQueue, double* activities);
    bool propagateImplications(int literal, int& last, int* queue, char* inQueue, double* activities,
                               double* bounds, int pass, unsigned char* marks);
    bool isCtrUsedInProbing(int i, const double* activities) const;
    void probeInit(CImpl* impl);
    int selectVarsForProbing(int round, int* list);
    void processImplications(int j, bool up, int& newVarBds, int& implications);
    void processImplications(int j, bool up, CImpl* impl, int& newVarBds, int& implications);
    void addNewLoVarBound(int j, int k, bool up);
    void addNewUpVarBound(int j, int k, bool up);
    int tightenCtrs(int j, bool up);
    void updateRowBds(int j, bool up, double delta, double* activities);
    // Removes binary j by x_j = a x_k + b; false (nothing changed) when j or k may not be deleted
    // or merged, or a row of j may not be modified.
    bool substituteVar(int j, int k, double a, double b);
    // Whether binaries j and k may be merged into k: both deletable and every row of j modifiable.
    bool isMergeAllowed(int j, int k) const;
    // Pass value a probe marks its bound changes with (1..PROBE_MAX_MARK).
    static unsigned char probePassMark(int pass);
    static constexpr int PROBE_MAX_MARK = 254;
    // Probe queue: entries waiting (the circular queue itself is m_viProbeQueue).
    int m_iProbeQueued = 0;
    std::vector<double> m_vdProbeAct;     // [2m] global row activity bounds (finite parts)
    std::vector<double> m_vdProbeRowAct;  // [2m] activity bounds of the running probe
    std::vector<double> m_vdProbeBd;      // [2n] bounds of the running probe
    std::vector<int> m_viProbeQueue;      // [m] circular queue of rows
    std::vector<char> m_vcProbeInQueue;   // [m] in-queue flags
    std::vector<unsigned char> m_vcProbeMarks; // [2n] pass of the last lower / upper bound move
    std::vector<int> m_viProbeList;       // [n] candidate list, then scratch of the merge step
    std::vector<double> m_vdProbeScore;   // [n] candidate scores
    std::vector<int> m_viProbeDeps;       // [2n] literals read from the table, extendDeps' work
    // Grows the row scratch to the row count (after a variable-bound row was added).
    void probeRowsGrown();
    // Grows the column scratch (bounds, marks, candidate list, scores, table literals) to the column
    // capacity; only compares sizes once it fits. probeInit calls it, and so does every search
    // object before its node loop, since node propagation reads m_viProbeDeps.
    void probeColsGrown();
    // Incremental probe copies. While probeVars runs (m_bProbeTrack), each probe records the
    // columns whose probe bounds it moved at pass 0 (the probed column and what the table applied
    // before row propagation; later moves are in the marked list) and the rows whose probe
    // activities or in-queue flags it set, so that the next probe restores only those from the
    // global state instead of copying every column and row. Any change of the global bounds,
    // activities or rows between probes sets m_bProbeCopyStale, and the next probe then copies
    // everything. Outside probeVars (direct calls, node propagation) nothing is tracked.
    void probeRestoreCopies();
    void probeTouchRow(int i) {
        if (!m_vcProbeRowTouched[i]) {
            m_vcProbeRowTouched[i] = 1;
            m_viProbeTouchedRows[m_iProbeTouchedRowNum++] = i;
        }
    }
    bool m_bProbeTrack = false;
    bool m_bProbeCopyStale = true;
    std::vector<int> m_viProbeTouchedCols;   // [n + 1] columns moved at pass 0
    std::vector<int> m_viProbeTouchedRows;   // [m] rows whose probe copies were written
    std::vector<char> m_vcProbeRowTouched;   // [m] membership flags of m_viProbeTouchedRows
    int m_iProbeTouchedColNum = 0;
    int m_iProbeTouchedRowNum = 0;
    // Constants of each row that correctBounds reads while the probes are tracked, set with every
    // full copy (the rows and their activity flags change only between full copies): the row can
    // no longer be met once its probe smallest activity exceeds minLim or its largest falls below
    // maxLim (infinite when that side is absent or the activity unbounded); a packing or unit row
    // is worth propagating once its smallest activity exceeds useMin or its largest falls below
    // useMax, other rows as isCtrUsedInProbing decides; live is false for a row without entries or
    // without sides, which the probe does not follow.
    struct ProbeRowLimits {
        double minLim, maxLim, useMin, useMax;
        bool packing, live;
    };
    std::vector<ProbeRowLimits> m_vProbeRowLim;
    void probeSetRowLimits();
    // The marked list m_viProbeMarked, sorted into column order in place.
    const int* sortedMarked();

    // ---- lifetimes of the implication table and the symmetry object --------------------
    // Deletes the table when this object is the master (clones only forget the shared pointer).
    void freeImpl(); // mipImpl.cpp
    // To be called right after every compressMatrix while the table exists: renumbers the table
    // with the column map the compression left in m_piAuxBuf, or drops it when that fails.
    void implAfterCompression(); // mipImpl.cpp
    void freeAut();  // mipSymmetry.cpp

    // ---- symmetry (mipSymmetry.cpp) ------------------------------------------------------
    // Handle of the order rows of processOrbits: rows of the system (a global node row), never a
    // caller's handle.
    static constexpr int ORDER_ROW_HD = -1;
    // Runs the symmetry search, for at most CAUT::TIME_LIMIT_MS and never past m_lDeadline; leaves
    // the generators in m_pAut (null when none) and returns the milliseconds it took.
    long long detectSymmetry();
    // The initial partition by invariants in m_piAuxBuf (orders) and m_pdAuxBuf (cell starts).
    void buildInitPartition(int& colCells, int& rowCells);
    // The weight of a coefficient in the refinement degrees (wrapping 64-bit arithmetic).
    std::uint64_t autEdgeWeight(double a) const;
    void rowDegFromColSet(int k, int* cols, long long* deg);
    void colDegFromRowSet(int k, int* rows, long long* deg);
    // True when the permutation maps the problem onto itself (types, costs, bounds, sides and
    // coefficients within m_dZeroTol).
    bool isAutomorphism(int* rowPerm, int* colPerm);
    bool isGeneratorContinuous(int* gen);
    bool isGeneratorNonOverlapping(int* gen);
    // Equations x_r = x_x from the generators that move continuous columns only: b of them; a
    // counts those from other generators (none are drawn, so it stays 0).
    void processSimpleGenerators(int& a, int& b);
    // Orbits (of two columns or more) of the group of gens[0..k): items orbit after orbit, starts
    // with T + 2 positions (T + 1 used afterwards), work 3n ints; returns T.
    int getOrbitPartition(int k, int** gens, int* items, int* starts, int* work);
    // Order rows or the fixing of the first column of the largest integer orbit, repeated on the
    // generators that fix the chosen columns; returns the number of columns fixed to 1.
    int processOrbits(CAUT& aut);
    // With exactly one generator, processOrbits on the root problem before the root is processed
    // (the object is deleted after it); false when that decided the problem.
    bool applyRootSymmetry();

private:
    // Every default of the member table that needs no allocation (pointers null).
    void setMipDefaults();
    // Frees what this object owns (all shared objects too when it is the master).
    void freeMipMemory();
    // Sub-bits (binary, 4-bit, 8-bit) an integer column with bounds [lo, up] gets.
    static unsigned int intSubBitsFor(double lo, double up);
    // Whether the sub-bits present in word still hold for bounds [lo, up].
    static bool intSubBitsHold(unsigned int word, double lo, double up);
};

#endif
