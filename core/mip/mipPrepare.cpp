// Closing and preparation of a CMIP, its constraint-kind lists, and the removal of a column by
// preprocessing with the MIP counters.
//
// Constraint-kind lists: singly linked lists of row indices through m_piCtrNext (-1 ends a list and
// is the empty list). A row belongs to the first list of KIND_ORDER whose test its type word
// passes; rows are pushed at the front, so a list runs from the highest row index down. The base
// copies keep the heads over the rows of the base problem, so that the lists of the base rows come
// back after cut rows were removed.
//
// Work arrays: prepare borrows m_pdColWork (the values of all columns of the full problem, when
// preprocessing left no column) and hands it to the record, which borrows it with the column
// handles m_piVarHd.
#include <cmath>
#include <memory>
#include <new>

#include "alloc.h"
#include "cmip.h"
#include "deadlineScope.h"
#include "impl.h"
#include "workViews.h"

namespace {

// One kind list: the test on the row word (all of `need`, none of `refuse`), the head and its base
// copy as member pointers (no base copy for the SOS2 list).
struct KindList {
    unsigned int need;
    unsigned int refuse;
    int CMIP::*head;
    int CMIP::*base;
};

const KindList KIND_ORDER[] = {
    {CMIP::CTR_BIN_PAIR, 0, &CMIP::m_iPairList, &CMIP::m_iPairListBase},
    {CMIP::CTR_SOS2, 0, &CMIP::m_iSOS2List, nullptr},
    {CMIP::CTR_SOS1, 0, &CMIP::m_iSOS1List, &CMIP::m_iSOS1ListBase},
    {CMIP::CTR_PACKING | CMIP::CTR_NO_COMPL, 0, &CMIP::m_iPurePackingList, &CMIP::m_iPurePackingListBase},
    {CMIP::CTR_PACKING, CMIP::CTR_NO_COMPL, &CMIP::m_iPackingList, &CMIP::m_iPackingListBase},
    {CMIP::CTR_PARITY, 0, &CMIP::m_iParityList, &CMIP::m_iParityListBase},
    {CMIP::CTR_KNAPSACK, 0, &CMIP::m_iKnapsackList, &CMIP::m_iKnapsackListBase},
    {CMIP::CTR_FLOW, 0, &CMIP::m_iFlowList, &CMIP::m_iFlowListBase},
    {CMIP::CTR_MIXED_KNAPSACK, 0, &CMIP::m_iMixedKnapsackList, &CMIP::m_iMixedKnapsackListBase},
};
constexpr int KIND_LIST_NUM = sizeof(KIND_ORDER) / sizeof(KIND_ORDER[0]);
constexpr int NO_ROW = -1;

// Links rows first .. last-1 (increasing) at the front of the first list they belong to.
void linkRows(CMIP& m, int first, int last) {
    for (int i = first; i < last; ++i) {
        const unsigned int t = m.m_puCtrType[i];
        for (int k = 0; k < KIND_LIST_NUM; ++k) {
            const KindList& l = KIND_ORDER[k];
            if ((t & l.need) != l.need || (t & l.refuse) != 0) continue;
            m.m_piCtrNext[i] = m.*(l.head);
            m.*(l.head) = i;
            break;
        }
    }
}

} // namespace

void CMIP::closeMatrix() {
    // A second close would preprocess and scale the prepared problem again and replace the
    // search memory; it is refused as for an LP.
    // The steps are those of an LP, with this class's own preparation called directly.
    beginClose("CMIP::closeMatrix: the problem is already closed");
    endClose(CMIP::prepare());
}

bool CMIP::prepare() {
    beginPrepare();
    // The time limit counts from the start of the clock and bounds preprocessing too: its loops
    // look at the deadline and stop early with the reductions made so far, which leave a sound
    // problem, and optimize then ends at the time limit.
    const CDeadlineScope deadline(*this, deadlineOf(m_lStartTime, m_lTimeLimit));
    // Entries given twice for one row and column are summed, as for an LP: preprocessing does it
    // when it runs, and the factorisation needs one entry per position.
    if (!(m_uPrepFlags & PREP_ON)) mergeDuplicateEntries();
    if (!(m_uGenFlags & (GEN_ROWS | GEN_COLUMNS))) m_bUsePool = false;
    // SOS members are marked first, so that preprocessing neither scales nor removes them.
    selectSOSvars();
    const bool ok = CLP::preprocess();
    if (!ok) {
        m_uState |= STATE_SOLVED | STATE_INFEASIBLE;
    } else if (m_iColNum == 0) {
        // Preprocessing decided every column: the record is that solution, in the solver's own
        // arrays (values of the full problem in m_pdColWork, handles in m_piVarHd).
        enterNoColumnState();
        // The record keeps reading m_pdColWork after this borrow: nothing runs after preparation
        // that could write it, since the problem is solved.
        const zorva::WorkBorrow held("m_pdColWork", m_pdColWork, 2LL * m_iMaxColNum, "CMIP::prepare");
        const int n = getPrimeSolution(nullptr, m_pdColWork);
        std::unique_ptr<CRecord> rec;
        try {
            rec.reset(new CRecord());
        } catch (const std::bad_alloc& e) {
            zorva::throwMemoryError(m_cpMsgBuf, "CMIP::prepare(): ", e.what());
        }
        rec->borrow(n, m_pdColWork, m_piVarHd);
        rec->m_iSolNum = 1;
        rec->m_dRecord = 0.0;
        delete m_pRecord;
        m_pRecord = rec.release();
        m_dObjVal = m_bMaximize ? m_dObjConst : -m_dObjConst;
        m_uState |= STATE_SOLVED | STATE_OPTIMAL;
        m_dGap = 0.0;
        // The minimal improvement in the units of the internal objective (unscaled), in which a
        // bound given in advance is held against this solution: one that does not beat it leaves
        // the bound unbeaten.
        m_dObjDelta = std::ldexp(m_dObjDelta / m_dObjMult, m_iObjScaleExp);
        applyObjBound(false);
    } else {
        allocMemForBC();
        CLP::allocMemForSimplex();
        buildCtrLists(false);
        CLP::scaleMatrix();
        // The minimal improvement in the units of the internal objective.
        m_dObjDelta = std::ldexp(m_dObjDelta / m_dObjMult, m_iObjScaleExp);
        // The implied bounds of the implication table follow the columns into scaled units.
        if (m_pImpl != nullptr) m_pImpl->scale(m_pcColScale, m_dVarInf);
        // A bound given in advance, before the problem was closed, enters the new record now.
        applyObjBound(false);
    }
    reportPrepareTime();
    return ok;
}

void CMIP::buildCtrLists(bool fromBase) {
    if (fromBase) {
        for (int k = 0; k < KIND_LIST_NUM; ++k)
            if (KIND_ORDER[k].base != nullptr) this->*(KIND_ORDER[k].head) = this->*(KIND_ORDER[k].base);
        if (m_iRowNum <= m_iBaseRowNum || m_piCtrNext == nullptr) return;
        linkRows(*this, m_iBaseRowNum, m_iRowNum);
        return;
    }
    for (int k = 0; k < KIND_LIST_NUM; ++k) this->*(KIND_ORDER[k].head) = NO_ROW;
    if (m_iRowNum == 0 || m_piCtrNext == nullptr) {
        for (int k = 0; k < KIND_LIST_NUM; ++k)
            if (KIND_ORDER[k].base != nullptr) this->*(KIND_ORDER[k].base) = NO_ROW;
        return;
    }
    linkRows(*this, 0, m_iRowNum);
    for (int k = 0; k < KIND_LIST_NUM; ++k)
        if (KIND_ORDER[k].base != nullptr) this->*(KIND_ORDER[k].base) = this->*(KIND_ORDER[k].head);
}

// The counters change only once the column has been removed, so a refused removal leaves them
// right: an integer column lowers the integer count (and the binary count when binary), another
// column the pair counts of its pair bits.
void CMIP::deleteVariable(int j, int tag, double c, int n, int* idx, double* coef) {
    requireColumn(j, "CMIP::deleteVariable");
    const unsigned int t = m_puVarType[j];
    CLP::deleteVariable(j, tag, c, n, idx, coef);
    if (t & VAR_INTEGER) {
        --m_iIntVarNum;
        if (t & VAR_BINARY) --m_iBinVarNum;
    } else {
        if (t & VAR_PAIR_LO) --m_iPairLoNum;
        if (t & VAR_PAIR_UP) --m_iPairUpNum;
    }
}
