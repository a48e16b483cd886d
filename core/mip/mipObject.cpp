// CMIP construction (named and the clone of a search thread), init, destruction, the tolerance and
// building overrides, reset, objective save and restore, and the virtual hooks whose default does
// nothing or answers a constant.
//
// Work arrays: storeObj writes the column costs into m_pdColWork[0..n) and restoreObj reads them
// back; nothing else here touches the work arrays.
#include <cstring>
#include <memory>

#include "alloc.h"
#include "cmip.h"
#include "pool.h"
#include "tree.h"
#include "workViews.h"

namespace {

// Defaults of the search settings (member table).
constexpr int DEFAULT_NODE_SEP_RULE = CLP::SEP_STEEPEST;
constexpr int DEFAULT_NODE_PRICING_RULE = CLP::PRICING_DANCIG;
constexpr int DEFAULT_MAX_PROBE_PASSES = 254; // pass limit of one probing propagation at the root
constexpr int DEFAULT_TREE_PROBE_PASSES = 16; // the same limit after the root node
constexpr long long DEFAULT_TIME_LIMIT = 100000000; // seconds: no practical limit

// A clone with thread index 0 would count as a master and free the shared objects of the real
// master (the CLP part frees the shared postsolve stack at index 0): such an index is refused
// before anything is built.
int checkedThreadIndex(int k) {
    if (k < 1) throw new CDataException("CMIP (clone constructor): thread number must be at least 1");
    return k;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Defaults
// ---------------------------------------------------------------------------------------

void CMIP::setMipDefaults() {
    m_pdColWork = nullptr;
    m_pdLineWork = nullptr;
    m_iNodeSepRule = DEFAULT_NODE_SEP_RULE;
    m_iNodePricingRule = DEFAULT_NODE_PRICING_RULE;
    m_iPairLoNum = m_iPairUpNum = 0;
    m_iIntVarNum = m_iBinVarNum = 0;
    m_iFracVarNum = 0;
    m_iParityEqNum = 0;
    m_iMaxProbePasses = DEFAULT_MAX_PROBE_PASSES;
    m_iTreeProbePasses = DEFAULT_TREE_PROBE_PASSES;
    m_pImpl = nullptr;
    m_pdRootBd = nullptr;
    m_iBranchRule = 0;
    m_iBranchVar = -1;
    m_dBranchVal = 0.0;
    m_iBranchCtr = -1;
    m_iFixNum = 0;
    m_piFixList = nullptr;
    m_pdPseudoCost = nullptr;
    m_puPseudoCount = nullptr;
    m_iDiveNum = m_iDiveTimeoutNum = 0;
    m_pPool = nullptr;
    m_bUsePool = true;
    m_dPoolTol = 0.0; // resetCutProperties sets the cut settings
    m_dCutTol = 0.0;
    m_pTree = nullptr;
    m_iBranchNode = 0;
    m_iCurNode = 0;
    m_iCurNodeHeight = 0;
    m_iObjNzNum = 0;
    m_bIntObj = false;
    m_iObjBranchVar = -1;
    m_dObjDelta = m_dCtrTol;
    m_dIntTol = m_dVarTol;
    m_pRecord = nullptr;
    m_dRecordVal = -INF;
    m_cpSolFile = nullptr;
    m_iRoundingRule = 0;
    m_lTimeLimit = DEFAULT_TIME_LIMIT;
    m_dGap = 0.0;
    m_iNodeNum = 1;
    m_iDifficultNodeNum = 0;
    m_dDroppedBound = -INF;
    m_iRoundFirstRow = 0;
    m_iKnapsackListBase = m_iKnapsackList = -1;
    m_iFlowListBase = m_iFlowList = -1;
    m_iPairListBase = m_iPairList = -1;
    m_iPurePackingList = m_iPurePackingListBase = -1;
    m_iPackingListBase = m_iPackingList = -1;
    m_iMixedKnapsackListBase = m_iMixedKnapsackList = -1;
    m_iParityListBase = m_iParityList = -1;
    m_piCtrNext = nullptr;
    m_iCutRound = 0;
    m_iMaxCutRounds = 0;
    m_iTailOffRound = 0;
    m_iMaxCutRoundsDeep = m_iMaxCutRoundsTop = 0;
    m_iMaxCutLen = 0;
    m_iMaxCutLenTop = m_iMaxCutLenDeep = 0;
    m_uUserCutTypes = 0;
    m_iCutNodes = m_iCutHeight = 0;
    m_dTailOffTolTop = m_dTailOffTolDeep = 0.0;
    m_iTailOffRoundTop = m_iTailOffRoundDeep = 0;
    m_iMinCutLenLimit = 0;
    m_bLocalCuts = false;
    m_uPoolCutTypes = 0;
    std::memset(m_iCutTypeRounds, 0, sizeof(m_iCutTypeRounds));
    std::memset(m_sCutProp, 0, sizeof(m_sCutProp));
    std::memset(m_iRoundCutNum, 0, sizeof(m_iRoundCutNum));
    m_piCutStat = nullptr;
    m_iMixingStart = 0;
    m_iSOS1Num = m_iSOS2Num = 0;
    m_iSOS1List = m_iSOS1ListBase = m_iSOS2List = -1;
    m_pAut = nullptr;
    m_iNumberOfCores = 1;
    m_iThreadNum = 1;
    m_pCutStatLock = nullptr;
    m_pPseudoCostLock = nullptr;
}

void CMIP::init() {
    setMipDefaults();
    m_bIsLp = false;
    resetCutProperties();
    switchMipInfoMsg(false, false);
    m_iNumberOfCores = getNumberOfCores();
    m_iThreadNum = m_iNumberOfCores < THREAD_CAP ? m_iNumberOfCores : THREAD_CAP;
}

// ---------------------------------------------------------------------------------------
// Construction and destruction
// ---------------------------------------------------------------------------------------

// A failure of init leaves nothing allocated: resetCutProperties is its only allocation and the
// last step that can throw, and the CLP part is destroyed by the language.
CMIP::CMIP() : CLP() { init(); }

CMIP::CMIP(const char* name) : CLP(name) { init(); }

// The object of search thread k. Its own arrays are held by owning pointers until every step
// that can throw is done, so a failure leaks nothing; shared objects are only pointed at.
CMIP::CMIP(const CMIP& src, int k) : CLP(src, checkedThreadIndex(k)) {
    setMipDefaults();
    m_bIsLp = false;

    // Copied settings and counters.
    m_iMaxProbePasses = src.m_iMaxProbePasses;
    m_iTreeProbePasses = src.m_iTreeProbePasses;
    m_iPairLoNum = src.m_iPairLoNum;
    m_iPairUpNum = src.m_iPairUpNum;
    m_iParityEqNum = src.m_iParityEqNum;
    m_iIntVarNum = src.m_iIntVarNum;
    m_iBinVarNum = src.m_iBinVarNum;
    m_iSOS1Num = src.m_iSOS1Num;
    m_iSOS2Num = src.m_iSOS2Num;
    m_uPoolCutTypes = src.m_uPoolCutTypes;
    m_iNodeSepRule = src.m_iNodeSepRule;
    m_iNodePricingRule = src.m_iNodePricingRule;
    m_iBranchRule = src.m_iBranchRule;
    m_iObjNzNum = src.m_iObjNzNum;
    m_bIntObj = src.m_bIntObj;
    m_iObjBranchVar = src.m_iObjBranchVar;
    m_dObjDelta = src.m_dObjDelta;
    m_dIntTol = src.m_dIntTol;
    m_dTailOffTolTop = src.m_dTailOffTolTop;
    m_dTailOffTolDeep = src.m_dTailOffTolDeep;
    m_iTailOffRoundTop = src.m_iTailOffRoundTop;
    m_iTailOffRoundDeep = src.m_iTailOffRoundDeep;
    m_uUserCutTypes = src.m_uUserCutTypes;
    m_iCutNodes = src.m_iCutNodes;
    m_iCutHeight = src.m_iCutHeight;
    m_dPoolTol = src.m_dPoolTol;
    m_dCutTol = src.m_dCutTol;
    std::memcpy(m_sCutProp, src.m_sCutProp, sizeof(m_sCutProp));
    std::memcpy(m_iRoundCutNum, src.m_iRoundCutNum, sizeof(m_iRoundCutNum));
    m_iMaxCutRoundsDeep = src.m_iMaxCutRoundsDeep;
    m_iMaxCutRoundsTop = src.m_iMaxCutRoundsTop;
    m_iMaxCutLenTop = src.m_iMaxCutLenTop;
    m_iMaxCutLenDeep = src.m_iMaxCutLenDeep;
    m_iMinCutLenLimit = src.m_iMinCutLenLimit;
    m_iRoundingRule = src.m_iRoundingRule;
    m_bLocalCuts = false;

    // Own arrays.
    static const char* const prefix = "CMIP (clone constructor): ";
    const long long rowCap = m_iMaxRowNum;
    const long long colCap = m_iMaxColNum;
    const long long lineLen = colCap > 2 * rowCap ? colCap : 2 * rowCap;
    std::unique_ptr<int[]> ctrNext(zorva::allocArray<int>(rowCap, m_cpMsgBuf, prefix));
    std::unique_ptr<double[]> colWork(zorva::allocArray<double>(2 * colCap, m_cpMsgBuf, prefix));
    std::unique_ptr<double[]> lineWork(zorva::allocArray<double>(lineLen, m_cpMsgBuf, prefix));
    std::unique_ptr<int[]> fixList(zorva::allocArray<int>(FIX_LIST_LEN, m_cpMsgBuf, prefix));
    m_piCtrNext = ctrNext.release();
    m_pdColWork = colWork.release();
    m_pdLineWork = lineWork.release();
    m_piFixList = fixList.release();

    // Shared with the master; from here on nothing throws.
    m_piCutStat = src.m_piCutStat;
    m_pdRootBd = src.m_pdRootBd;
    // The copied entries carry no line lists yet; the node code rebuilds them only when lines
    // may be generated, so they are built here for every clone.
    buildRowColLists();
    buildCtrLists(false);
    m_pRecord = src.m_pRecord;
    m_pTree = src.m_pTree;
    m_pPool = src.m_pPool;
    m_pImpl = src.m_pImpl;
    m_pAut = src.m_pAut;
    m_pCutStatLock = src.m_pCutStatLock;
    m_pCutObserver = src.m_pCutObserver;
    m_pMemMutex = src.m_pMemMutex;
    m_pPseudoCostLock = src.m_pPseudoCostLock;
    m_pdPseudoCost = src.m_pdPseudoCost;
    m_puPseudoCount = src.m_puPseudoCount;
    m_cpSolFile = src.m_cpSolFile;
    m_bUsePool = src.m_bUsePool;
    m_iBranchNode = src.m_iBranchNode;
    m_lStartTime = src.m_lStartTime;
    m_lTimeLimit = src.m_lTimeLimit;
    m_dGap = src.m_dGap;
    m_iDiveNum = src.m_iDiveNum;
    m_iDiveTimeoutNum = src.m_iDiveTimeoutNum;
    m_iNumberOfCores = src.m_iNumberOfCores;
    m_iThreadNum = src.m_iThreadNum;
    m_iDifficultNodeNum = 0;
    m_dDroppedBound = -INF;
}

CMIP* CMIP::clone(const CMIP* src, int k) { return new CMIP(*src, k); }

CMIP::~CMIP() { freeMipMemory(); }

void CMIP::freeMipMemory() {
    if (m_iThreadIdx == 0) {
        delete m_pRecord;
        delete[] m_piCutStat;
        delete m_pTree;
        delete m_pPool;
        freeImpl();
        freeAut();
        if (m_pdPseudoCost != nullptr) delete[] m_puPseudoCount;
        delete[] m_pdPseudoCost;
        delete[] m_pdRootBd;
    }
    m_pRecord = nullptr;
    m_piCutStat = nullptr;
    m_pTree = nullptr;
    m_pPool = nullptr;
    m_pImpl = nullptr;
    m_pAut = nullptr;
    m_puPseudoCount = nullptr;
    m_pdPseudoCost = nullptr;
    m_pdRootBd = nullptr;
    delete[] m_piCtrNext;
    m_piCtrNext = nullptr;
    delete[] m_pdColWork;
    m_pdColWork = nullptr;
    delete[] m_pdLineWork;
    m_pdLineWork = nullptr;
    delete[] m_piFixList;
    m_piFixList = nullptr;
}

// ---------------------------------------------------------------------------------------
// Tolerances, building, reset
// ---------------------------------------------------------------------------------------

void CMIP::setCtrTol(double t) {
    CLP::setCtrTol(t);
    if (m_bUsePool && m_pPool != nullptr) m_pPool->setViolTol(m_dCtrTol);
}

double CMIP::getThisCtrTol(int i) const {
    if (i >= m_iBaseRowNum && m_piCtrHd[i] < 0 && (m_puCtrType[i] & (CTR_KEEP | CTR_NORM_CUT)) == 0)
        return m_dCutTol;
    return m_dCtrTol;
}

bool CMIP::isPureLP() const { return m_iIntVarNum == 0 && m_iSOS1List < 0 && m_iSOS2List < 0; }

void CMIP::openMatrix(int m, int n, int nz, bool rowGen, bool colGen, int mMax, int nMax, int nzMax) {
    // A cost copy in m_pdColWork belongs to this object, not to the problem CLP drops.
    if (m_pdCostCopy == m_pdColWork) m_pdCostCopy = nullptr;
    CLP::openMatrix(m, n, nz, rowGen, colGen, mMax, nMax, nzMax);
    m_bObjBoundGiven = false; // a bound given for the problem dropped is none for the new one
    m_iParityEqNum = 0;
    m_iPairLoNum = m_iPairUpNum = 0;
    m_iIntVarNum = m_iBinVarNum = 0;
    m_iSOS2List = m_iSOS1List = m_iPurePackingList = -1;
    if (!rowGen) m_iMaxCutRoundsDeep = m_iMaxCutRoundsTop = 0;
}

void CMIP::reset() {
    CLP::reset();
    if (m_pRecord != nullptr) {
        m_pRecord->m_iSolNum = 0;
        m_pRecord->m_dRecord = -INF;
    }
    m_bObjBoundGiven = false; // the bound given in advance goes with the record
    buildCtrLists(false);
    if (m_pPool != nullptr) m_pPool->reset();
    if (m_pTree != nullptr) m_pTree->reset();
}

// Saves the n column costs in m_pdColWork[0..n). The dual simplex calls this whenever it shifts
// costs, so whoever holds m_pdColWork[0..n) across a simplex call would lose its data here: the
// borrow makes checks builds say so. The cost copy of CLP (m_pdCostCopy) then points into that
// array, which this object owns: it is never freed through the copy, and it points nowhere again
// once the costs are back (restoreObj) or the problem is dropped (openMatrix).
bool CMIP::storeObj() {
    const zorva::WorkBorrow held("m_pdColWork", m_pdColWork, m_iColNum, "CMIP::storeObj");
    if (m_iColNum > 0) std::memcpy(m_pdColWork, m_pdCost, static_cast<size_t>(m_iColNum) * sizeof(double));
    m_pdCostCopy = m_pdColWork;
    return true;
}

// Reads the costs back from m_pdColWork[0..n).
void CMIP::restoreObj(bool recompute) {
    const zorva::WorkBorrow held("m_pdColWork", m_pdColWork, m_iColNum, "CMIP::restoreObj");
    if (m_iColNum > 0) std::memcpy(m_pdCost, m_pdColWork, static_cast<size_t>(m_iColNum) * sizeof(double));
    if (recompute) computeY(nullptr, false);
    m_dObjVal = computeObjValue(true);
    if (m_pdCostCopy == m_pdColWork) m_pdCostCopy = nullptr;
}

// ---------------------------------------------------------------------------------------
// Hooks with a constant default
// ---------------------------------------------------------------------------------------

void CMIP::lockCtr(int) {}
void CMIP::unlockCtr(int) {}
void CMIP::lockColumn(int) {}
void CMIP::unlockColumn(int) {}
void CMIP::delNodeLocalCtrs(int) {}
void CMIP::delNodeLocalColumns(int) {}
bool CMIP::isFeasible(int, const double*, const int*) { return true; }
