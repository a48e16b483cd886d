// The problem object CLP: its defaults and tolerances, construction, the per-thread copy, reset,
// deleteVariable, destruction and the default virtual hooks.
#include "lp.h"

#include <cstdio>
#include <cstring>

#include "lu.h"
#include "normCone.h"
#include "prepStack.h"

// ---------------------------------------------------------------------------------------
// Defaults
// ---------------------------------------------------------------------------------------

void CLP::setToleranceVars() {
    m_dZeroTol = 1e-12;
    m_dVarInf = VAR_INF;
    m_dCtrTol = 1e-6;
    m_dVarTol = 1e-6;
    m_dShadowPriceTol = 1e-6;
    m_dRedCostTol = 1e-6;
    m_dPrimeRatioTol = 1e-7;
    m_dDualRatioTol = 1e-7;
    m_dAbsPivTol = 1e-9;
    m_dRelPivTol = 1e-7;
    m_dMaxPivTol = 0.001;
    m_dPivAbsDiffTol = 1e-10;
    m_dPivRelDiffTol = 1e-7;
    m_dPrimeDegenTol = 1e-8;
    m_dDualDegenTol = 1e-8;
    m_dBigM = 1024.0;
    // The dual pricing looks at every violated line: stopping at the first column violated by
    // more than a cut-off took up to five times the iterations on degenerate problems (grow15,
    // grow22). A finite value still turns the cut-off on.
    m_dSepCutoff = INF;
    m_dPricingCutoff = 4.0;
}

// Every default of the members; members without a default start at 0, every pointer at null
// (restoreObj, for one, tests m_pdCostCopy). The name is left alone.
void CLP::init() {
    m_bIsLp = true;
    m_cpMsgBuf[0] = '\0';
    m_iThreadIdx = 0;
    m_pLogStream = nullptr;
    m_bLogStreamOwned = false;
    m_bMaximize = true;
    m_iColNum = m_iBaseColNum = m_iMaxColNum = 0;
    m_iRowNum = m_iBaseRowNum = m_iMaxRowNum = 0;
    m_iEntryNum = m_iBaseEntryNum = m_iMaxEntryNum = 0;
    m_pdCost = nullptr;
    m_pdCostCopy = nullptr;
    m_iObjScaleExp = 0;
    m_pdCtrSide = nullptr;
    m_pdVarBd = nullptr;
    m_pEntryMem = nullptr;
    m_pNormCone = nullptr;
    m_piColNext = m_piRowNext = m_piEntryRow = m_piEntryCol = nullptr;
    m_pdEntryVal = nullptr;
    m_piRowFirst = m_piRowLen = m_piColFirst = m_piColLen = nullptr;
    m_pcRowScale = m_pcColScale = nullptr;
    m_uMatrixOrder = 0;
    m_piCtrHd = m_piVarHd = nullptr;
    m_puVarType = m_puCtrType = nullptr;
    setToleranceVars();
    m_pColMem = m_pRowMem = m_pColSimplexMem = m_pRowSimplexMem = nullptr;
    m_dObjConst = 0.0;
    m_dObjMult = 1.0;
    m_dNonBasicObj = 0.0;
    m_dObjVal = 0.0;
    m_pdBasicVal = m_pdDual = nullptr;
    m_uState = 0;
    m_iCertLine = SHIFT; // no certificate
    m_pdUd = m_pdUb = nullptr;
    m_piAuxBuf = nullptr;
    m_pdAuxBuf = m_pdAuxRowBuf = m_pdNorm = nullptr;
    m_bPrimeFeasible = m_bDualFeasible = m_bRowNormsValid = m_bColNormsValid = false;
    m_iScalingMethod = 1;
    m_uMsgMask = 0;
    m_iColNormNum = 0;
    m_pdBdCopy = nullptr;
    m_iNormUpdNum = m_iNormFailNum = 0;
    m_dPivot = m_dPivLineVal = m_dPrimeStep = m_dDualStep = 0.0;
    m_iExtraRowNum = 0;
    m_iBasicRowEntryNum = m_iBasicColEntryNum = 0;
    m_iBasisSize = 0;
    m_piBasicRow = m_piRowState = m_piBasicCol = m_piColState = nullptr;
    m_pdNonBasicRowSum = nullptr;
    m_iLpMethod = 2;
    m_iCurMethod = 0;
    m_uGenFlags = 0xff;
    m_iSepRule = SEP_STEEPEST;
    m_iPricingRule = PRICING_DANCIG;
    m_iUserSepRule = SEP_STEEPEST;
    m_iUserPricingRule = PRICING_STEEPEST;
    m_uPrepFlags = 3;
    m_pPrepStack = nullptr;
    m_iBdChanged = 0;
    m_pLU = nullptr;
    m_iLUCap = 1000;
    m_iItNum = m_iDegItNum = 0;
    m_iLogFreq = 100;
    m_iPrtbNum = 0;
    m_lStartTime = m_lSolveTime = 0;
    m_iAuxBufLen = m_iAuxRowBufLen = 0;
}

// ---------------------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------------------

CLP::CLP() {
    m_cpProblemName[0] = '\0';
    init();
    setProblemName("LP");
}

CLP::CLP(const char* name) {
    m_cpProblemName[0] = '\0';
    init();
    setProblemName(name);
}

// Copy for search thread threadIdx. The work arrays m_piAuxBuf,
// m_pdAuxBuf and m_pdAuxRowBuf are allocated (the destructor frees them, separators borrow them).
// A throw leaves nothing allocated behind (the destructor does not run for a failed constructor).
CLP::CLP(const CLP& other, int threadIdx) {
    m_cpProblemName[0] = '\0';
    init();
    m_iThreadIdx = threadIdx;

    // 2. shared by pointer, never freed by the copy (the norm cones are set after the LU)
    m_pLogStream = other.m_pLogStream;
    m_bLogStreamOwned = false;
    m_pPrepStack = other.m_pPrepStack;

    // 3. copied values
    std::memcpy(m_cpProblemName, other.m_cpProblemName, sizeof(m_cpProblemName));
    m_cpProblemName[sizeof(m_cpProblemName) - 1] = '\0';
    m_dZeroTol = other.m_dZeroTol;
    m_dCtrTol = other.m_dCtrTol;
    m_dVarTol = other.m_dVarTol;
    m_dShadowPriceTol = other.m_dShadowPriceTol;
    m_dRedCostTol = other.m_dRedCostTol;
    m_dPrimeRatioTol = other.m_dPrimeRatioTol;
    m_dDualRatioTol = other.m_dDualRatioTol;
    m_dAbsPivTol = other.m_dAbsPivTol;
    m_dRelPivTol = other.m_dRelPivTol;
    m_dMaxPivTol = other.m_dMaxPivTol;
    m_dPivAbsDiffTol = other.m_dPivAbsDiffTol;
    m_dPivRelDiffTol = other.m_dPivRelDiffTol;
    m_dPrimeDegenTol = other.m_dPrimeDegenTol;
    m_dDualDegenTol = other.m_dDualDegenTol;
    m_dSepCutoff = other.m_dSepCutoff;
    m_dPricingCutoff = other.m_dPricingCutoff;
    m_uGenFlags = other.m_uGenFlags;
    m_iMaxRowNum = other.m_iMaxRowNum;
    m_iMaxColNum = other.m_iMaxColNum;
    m_iMaxEntryNum = other.m_iMaxEntryNum;
    m_iBaseRowNum = m_iRowNum = other.m_iBaseRowNum;
    m_iBaseColNum = m_iColNum = other.m_iBaseColNum;
    m_iBaseEntryNum = m_iEntryNum = other.m_iBaseEntryNum;
    m_uMatrixOrder = other.m_uMatrixOrder;
    m_uPrepFlags = other.m_uPrepFlags;
    m_iScalingMethod = other.m_iScalingMethod;
    m_uMsgMask = other.m_uMsgMask;
    m_iLpMethod = other.m_iLpMethod;
    m_iSepRule = other.m_iSepRule;
    m_iPricingRule = other.m_iPricingRule;
    m_iUserSepRule = other.m_iUserSepRule;
    m_iUserPricingRule = other.m_iUserPricingRule;
    m_iLUCap = other.m_iLUCap;
    m_iLogFreq = other.m_iLogFreq;
    m_bMaximize = other.m_bMaximize;
    m_bPrimeFeasible = other.m_bPrimeFeasible;
    m_bDualFeasible = other.m_bDualFeasible;
    m_bRowNormsValid = other.m_bRowNormsValid;
    m_bColNormsValid = other.m_bColNormsValid;
    m_iBasisSize = other.m_iBasisSize;
    m_iExtraRowNum = other.m_iExtraRowNum;
    m_dObjVal = other.m_dObjVal;
    m_dObjConst = other.m_dObjConst;
    m_dObjMult = other.m_dObjMult;
    m_iObjScaleExp = other.m_iObjScaleExp;
    // m_uState stays 0

    try {
        // 4. fresh allocations at the copied capacities
        allocMemForColumns();
        allocMemForRows();
        CLP::allocMemForAuxArrays();
        allocMemForEntries();
        if (other.m_pRowSimplexMem != nullptr) allocRowMemForSimplex();
        if (other.m_pColSimplexMem != nullptr) allocColMemForSimplex();
        if (other.m_pdNorm != nullptr) allocMemForNorms();

        // 5. contents over the base sizes (lists are rebuilt by the owner with buildRowColLists)
        const size_t m = static_cast<size_t>(m_iRowNum);
        const size_t n = static_cast<size_t>(m_iColNum);
        const size_t nz = static_cast<size_t>(m_iEntryNum);
        if (m > 0) {
            std::memcpy(m_piCtrHd, other.m_piCtrHd, m * sizeof(int));
            std::memcpy(m_puCtrType, other.m_puCtrType, m * sizeof(unsigned int));
            std::memcpy(m_pdCtrSide, other.m_pdCtrSide, 2 * m * sizeof(double));
            std::memcpy(m_pcRowScale, other.m_pcRowScale, m);
        }
        if (n > 0) {
            std::memcpy(m_piVarHd, other.m_piVarHd, n * sizeof(int));
            std::memcpy(m_puVarType, other.m_puVarType, n * sizeof(unsigned int));
            std::memcpy(m_pdCost, other.m_pdCost, n * sizeof(double));
            std::memcpy(m_pdVarBd, other.m_pdVarBd, 2 * n * sizeof(double));
            std::memcpy(m_pcColScale, other.m_pcColScale, n);
        }
        if (nz > 0) {
            std::memcpy(m_piEntryCol, other.m_piEntryCol, nz * sizeof(int));
            std::memcpy(m_piEntryRow, other.m_piEntryRow, nz * sizeof(int));
            std::memcpy(m_pdEntryVal, other.m_pdEntryVal, nz * sizeof(double));
        }

        // 6. a new CLU made from the master's
        if (other.m_pLU != nullptr) {
            try {
                m_pLU = new CLU(*other.m_pLU, this);
            } catch (const std::bad_alloc& e) {
                std::snprintf(m_cpMsgBuf, sizeof(m_cpMsgBuf), "%s%.128s", "CLP::CLP(const CLP &other): ",
                              e.what());
                throw new CMemoryException(m_cpMsgBuf);
            }
        }
    } catch (...) {
        freeOwnedMemory();
        throw;
    }
    m_pNormCone = other.m_pNormCone;
}

CLP::~CLP() {
    freeOwnedMemory();
    if (m_iThreadIdx == 0) {
        closeLogStream();
        delete m_pPrepStack;
        m_pPrepStack = nullptr;
        delete m_pNormCone;
        m_pNormCone = nullptr;
    }
}

void CLP::freeOwnedMemory() {
    freeProblemMemory();
    delete[] m_pRowSimplexMem;
    m_pRowSimplexMem = nullptr;
    delete[] m_pColSimplexMem;
    m_pColSimplexMem = nullptr;
    m_pdNonBasicRowSum = m_pdBasicVal = m_pdUb = nullptr;
    m_piRowState = m_piBasicRow = nullptr;
    m_pdDual = m_pdUd = nullptr;
    m_piBasicCol = m_piColState = nullptr;
    delete[] m_pdNorm;
    m_pdNorm = nullptr;
    delete m_pLU;
    m_pLU = nullptr;
}

// Everything that belongs to the problem or to its results goes; the settings (tolerances, rules,
// switches, sense, name, log stream) stay. A copy for a search thread never reopens a problem,
// but would leave the shared objects to the master in any case.
void CLP::dropProblem() {
    freeOwnedMemory();
    delete[] m_pdCostCopy;
    m_pdCostCopy = nullptr;
    delete[] m_pdBdCopy;
    m_pdBdCopy = nullptr;
    if (m_iThreadIdx == 0) {
        delete m_pPrepStack;
        delete m_pNormCone;
    }
    m_pPrepStack = nullptr;
    m_pNormCone = nullptr;
    m_uState = 0;
    m_iCertLine = SHIFT;
    m_bPrimeFeasible = m_bDualFeasible = m_bRowNormsValid = m_bColNormsValid = false;
    m_uMatrixOrder = 0;
    m_uGenFlags |= GEN_SEPARATE;
    m_dObjConst = 0.0;
    m_dObjMult = 1.0;
    m_iObjScaleExp = 0;
    m_dObjVal = m_dNonBasicObj = 0.0;
    m_iBasisSize = m_iExtraRowNum = 0;
    m_iBasicRowEntryNum = m_iBasicColEntryNum = 0;
    m_iColNormNum = 0;
    m_iNormUpdNum = m_iNormFailNum = 0;
    m_iBdChanged = 0;
    m_iPrtbNum = 0;
    m_iItNum = m_iDegItNum = 0;
    m_lSolveItNum = 0;
    m_bPrepHandleIds = false;
    m_bCloseDue = false;
}

// ---------------------------------------------------------------------------------------
// Tolerance setters (a value at or below 0 never changes the stored tolerance)
// ---------------------------------------------------------------------------------------

void CLP::setCtrTol(double t) {
    if (t > 0) m_dCtrTol = t;
    if (m_dVarTol > m_dCtrTol) m_dVarTol = m_dCtrTol;
    m_dPrimeRatioTol = m_dVarTol / 10;
}

void CLP::setVarTol(double t) {
    if (t > 0) m_dVarTol = t;
    if (m_dVarTol > m_dCtrTol) m_dVarTol = m_dCtrTol;
    m_dPrimeRatioTol = m_dVarTol / 10;
}

void CLP::setShadowPriceTol(double t) {
    if (t > 0) m_dShadowPriceTol = t;
    if (m_dRedCostTol > m_dShadowPriceTol) m_dRedCostTol = m_dShadowPriceTol;
    m_dDualRatioTol = m_dRedCostTol / 10;
}

void CLP::setRedCostTol(double t) {
    if (t > 0) m_dRedCostTol = t;
    if (m_dRedCostTol > m_dShadowPriceTol) m_dRedCostTol = m_dShadowPriceTol;
    m_dDualRatioTol = m_dRedCostTol / 10;
}

void CLP::setDegenTol(double p, double d) {
    if (p > 0) m_dPrimeDegenTol = p;
    if (d > 0) m_dDualDegenTol = d;
}

void CLP::setPivTol(double a, double r, double mx, double ad, double rd) {
    if (a > 0) m_dAbsPivTol = a;
    if (r > 0) m_dRelPivTol = r;
    if (mx > 0) m_dMaxPivTol = mx;
    if (ad > 0) m_dPivAbsDiffTol = ad;
    if (rd > 0) m_dPivRelDiffTol = rd;
}

// ---------------------------------------------------------------------------------------
// Name
// ---------------------------------------------------------------------------------------

void CLP::setProblemName(const char* name) {
    if (name == nullptr) name = "xyz";
    std::snprintf(m_cpProblemName, sizeof(m_cpProblemName), "%.31s", name);
}

void CLP::getProblemName(char* buf) const {
    if (buf == nullptr) return;
    std::memcpy(buf, m_cpProblemName, std::strlen(m_cpProblemName) + 1);
}

// ---------------------------------------------------------------------------------------
// reset, deleteVariable
// ---------------------------------------------------------------------------------------

void CLP::reset() {
    m_iColNum = m_iBaseColNum;
    m_iRowNum = m_iBaseRowNum;
    m_iEntryNum = m_iBaseEntryNum;
    buildRowColLists();
}

void CLP::deleteVariable(int j, int tag, double c, int n, int* idx, double* coef) {
    requireColumn(j, "CLP::deleteVariable");
    if (m_pPrepStack == nullptr) {
        std::snprintf(m_cpMsgBuf, sizeof(m_cpMsgBuf), "CLP::deleteVariable: no postsolve stack");
        throw new CDataException(m_cpMsgBuf);
    }
    m_piColFirst[j] = -1;
    m_piColLen[j] = 0;
    m_pdVarBd[2 * j] = -m_dVarInf;
    m_pdVarBd[2 * j + 1] = m_dVarInf;
    m_puVarType[j] &= ~(VAR_HAS_LB | VAR_HAS_UB | VAR_FIXED);
    // The record's tag is the index of the column's handle in the stack's handle table, so that
    // any handle (negative ones too) comes back from the replay; while preprocessing runs the
    // handle already is that index.
    if (!m_bPrepHandleIds) tag = m_pPrepStack->registerHandle(tag);
    const int r = m_pPrepStack->push(tag, c, n, idx, coef);
    m_piVarHd[j] = -r;
}

// ---------------------------------------------------------------------------------------
// Default virtual hooks
// ---------------------------------------------------------------------------------------

double CLP::getThisCtrTol(int) const { return m_dCtrTol; }
bool CLP::isPureLP() const { return true; }
void CLP::extendVarType(int j, unsigned int bits) {
    requireColumn(j, "CLP::extendVarType");
    m_puVarType[j] |= bits;
}
void CLP::extendCtrType(int i, unsigned int bits) {
    requireRow(i, "CLP::extendCtrType");
    m_puCtrType[i] |= bits;
}
bool CLP::isVarStrongIntegral(int) const { return false; }
bool CLP::isVarBinary(int) const { return false; }
bool CLP::isVarScalable(int j) const { return (m_puVarType[j] & VAR_IN_NORM_CTR) == 0; }
bool CLP::isVarDeletable(int j) const { return (m_puVarType[j] & VAR_IN_NORM_CTR) == 0; }
bool CLP::isCtrModifyable(int) const { return true; }
bool CLP::preprocessInit() { return true; }
bool CLP::preprocessPlus() { return true; }
void CLP::setCtrsInactive(int, int*) {}
void CLP::setColumnsInactive(int, int*) {}

bool CLP::separate(int, const double* x, const int*, bool flag) {
    // Asked by cutConesAlongRay at an unbounded end: the cones are cut along its ray from x.
    if (m_pNormCone != nullptr && m_pdConeRay != nullptr && flag)
        return m_pNormCone->separateAlongRay(this, x, m_pdConeRay, m_dConeRayStep, m_piAuxBuf, m_pdAuxBuf) > 0;
    if (m_pNormCone != nullptr)
        return m_pNormCone->separate(m_bIsLp, this, x, m_piAuxBuf, m_pdAuxBuf, flag, 1000000) > 0;
    m_uGenFlags &= ~GEN_SEPARATE;
    return false;
}

int CLP::getColumn(int, int, const int*, unsigned int&, double&, double&, double&, int&, double*, int*) {
    return 0;
}

int CLP::getRow(int, int, const int*, unsigned int&, double&, double&, int&, double*, int*, bool&) {
    return 0;
}

int CLP::generateColumns(int, const int*, const double*) {
    m_uGenFlags &= ~GEN_COLUMNS;
    return 0;
}

char* CLP::getCtrName(int hd, char* buf) const {
    std::snprintf(buf, 16, "ctr_%d", hd); // at most 15 characters
    return buf;
}

char* CLP::getVarName(int hd, char* buf) const {
    std::snprintf(buf, 16, "x(%d)", hd); // at most 14 characters
    return buf;
}

bool CLP::isVarLbImplied(int j) const { return (m_puVarType[j] & VAR_LB_IMPLIED) != 0; }
bool CLP::isVarUbImplied(int j) const { return (m_puVarType[j] & VAR_UB_IMPLIED) != 0; }

bool CLP::isSolution() const {
    return (m_uState & STATE_SOLVED) != 0 && m_bPrimeFeasible && m_bDualFeasible;
}
