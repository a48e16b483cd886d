// Closing a built problem and preparing it for the simplex engine: preprocessing, simplex memory
// with its LU factorisation, scaling, and the outcome recorded in the state word.
#include "lp.h"
#include "misc.h"

void CLP::closeMatrix() {
    beginClose("CLP::closeMatrix: the problem is already closed");
    // A preprocessed LP keeps the caller's problem for the duals of its rows and columns; the copy
    // is installed after preparation, whose reductions change the problem through its setters.
    std::unique_ptr<COriginalLP> original;
    if (m_uPrepFlags & PREP_ON) original = copyOriginal();
    const bool prepared = prepare();
    m_pOrigLP = std::move(original);
    m_iFullDualState = FULL_DUALS_UNTRIED;
    endClose(prepared);
}

// A closed problem is already preprocessed and scaled: doing it again would scale the scaled
// matrix once more and replace the simplex memory, so a second call is refused.
void CLP::beginClose(const char* closedText) {
    if (m_uState & STATE_CLOSED) throw new CDataException(closedText);
    requireUsableObjConst("CLP::closeMatrix");
    m_bCloseDue = false;
    sealModel();
    m_uState = STATE_CLOSED;
}

// Runs only when preparation returned: an exception out of it leaves the base sizes unrecorded.
void CLP::endClose(bool prepared) {
    if (prepared) m_uState |= STATE_PREPARED;
    m_iBaseRowNum = m_iRowNum;
    m_iBaseColNum = m_iColNum;
    m_iBaseEntryNum = m_iEntryNum;
}

void CLP::startClock() {
    m_lStartTime = MISC::getTimeInMlSec();
    m_bClockStarted = true;
}

void CLP::beginPrepare() {
    if (!m_bClockStarted) m_lStartTime = MISC::getTimeInMlSec();
    m_bClockStarted = false;
    m_iCertLine = SHIFT;
    m_bPrimeFeasible = false;
    m_bDualFeasible = false;
}

void CLP::enterNoColumnState() {
    m_iBasisSize = 0;
    m_iExtraRowNum = 0;
    m_pdBasicVal = m_pdAuxBuf;
    m_pdUd = m_pdAuxBuf;
    m_bPrimeFeasible = true;
    m_bDualFeasible = true;
}

void CLP::reportPrepareTime() {
    if (m_uMsgMask & MSG_SILENT) return;
    static const char prefix[] = "Preprocessing Time: ";
    char* end = m_cpMsgBuf;
    for (const char* s = prefix; *s; ++s) *end++ = *s;
    MISC::time2str(MISC::getTimeInMlSec() - m_lStartTime, end);
    infoMessage(m_cpMsgBuf, 0);
}

bool CLP::prepare() {
    beginPrepare();
    // Without preprocessing, entries given twice for one row and column are summed here, as
    // preprocessing does; the factorisation needs one entry per position. A line that no value
    // can satisfy makes the problem infeasible before any reduction runs.
    if (!(m_uPrepFlags & PREP_ON)) mergeDuplicateEntries();
    const bool ok = !hasContradictoryLine() && preprocess();
    if (!ok) {
        m_uState |= STATE_SOLVED | STATE_INFEASIBLE;
    } else if (m_iColNum > 0) {
        allocMemForSimplex();
        scaleMatrix();
    } else {
        // Every column went into the postsolve stack: the problem is decided. No simplex memory is
        // made; the value arrays point at the double work array so that the getters find storage.
        m_uState |= STATE_SOLVED | STATE_OPTIMAL;
        enterNoColumnState();
        m_dObjVal = 0.0;
    }
    reportPrepareTime();
    return ok;
}
