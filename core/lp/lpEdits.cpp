// Changes of a closed problem: how each setter applies a change once closeMatrix has run.
//
// Closing transforms the problem: preprocessing removes, substitutes and renumbers lines and makes
// reductions that hold only for the objective, bounds and sides it saw (a column whose cost pushes
// it towards a bound it can always reach is fixed there, a row that those bounds make redundant is
// dropped), and scaling stores every value in units of powers of two. The engine edits that
// prepared problem in its own indices and units; a caller means the problem as it built it.
//
// Contract of beginEdit(op, kind), called by every setter before it touches anything:
//  - an open problem, and the engine's own work (preparation, which runs before the state word
//    says prepared; everything inside optimize and inside the additions of lines to a closed
//    problem, marked by EngineEditScope) give EDIT_OPEN or EDIT_ENGINE: the setter works as it
//    always does;
//  - a caller's change of a closed pure LP that preprocessing reduced reopens the problem as it was
//    built (the copy kept at closing, with every change made since) and gives EDIT_OPEN: the
//    change lands in the problem as built, and the next optimize closes it again, so that
//    preparation sees the changed problem. Rows or columns added to the closed problem and norm
//    constraints are not in that copy: such a problem refuses the change (CDataException naming
//    op);
//  - a caller's change of a closed pure LP without preprocessing gives EDIT_SCALED: its lines are
//    the caller's, the setter converts the value to internal units, and the results of the last
//    solve are dropped (optimize solves again from the changed arrays);
//  - a CMIP keeps its objective and its preprocessing switch from closing on (its preprocessing and
//    search used them), and refuses every change once its search has run (a second optimize does
//    not search again): CDataException naming op. Before the search its setters are the search's
//    own, in the indices and units of the prepared problem.
#include <cmath>
#include <cstdio>

#include "editRule.h"
#include "lp.h"
#include "misc.h"

CLP::EngineEditScope::EngineEditScope(CLP& lp) : m_lp(lp) { ++m_lp.m_iEngineEdits; }

CLP::EngineEditScope::~EngineEditScope() { --m_lp.m_iEngineEdits; }

void CLP::refuseEdit(const char* op, const char* why) const {
    char text[sizeof(CException::m_cpMsg)];
    std::snprintf(text, sizeof(text), "%s: %s", op, why);
    throw new CDataException(text);
}

int CLP::beginEdit(const char* op, enEditKind kind) {
    zorva::EditFacts f;
    f.closed = (m_uState & STATE_CLOSED) != 0;
    // Preparation runs before the state word says prepared (or solved, when it decided the problem).
    f.prepareDone = (m_uState & (STATE_PREPARED | STATE_SOLVED)) != 0;
    f.engine = m_iEngineEdits > 0;
    f.pureLp = m_bIsLp;
    f.preprocessed = isReducedByPreprocessing();
    // Without simplex memory (preparation found a contradiction, or no column) nothing was scaled.
    f.scaledWithBasis = (m_uState & STATE_PREPARED) && m_pColSimplexMem != nullptr;
    f.solved = (m_uState & STATE_SOLVED) != 0;
    f.objective = kind == EDIT_OBJECTIVE;
    f.setting = kind == EDIT_SETTING;
    switch (zorva::editWay(f)) {
    case zorva::EditWay::AS_BUILT:
        return EDIT_OPEN;
    case zorva::EditWay::ENGINE:
        return EDIT_ENGINE;
    case zorva::EditWay::SCALED:
        dropResults();
        return EDIT_SCALED;
    case zorva::EditWay::REOPEN_AS_BUILT:
        reopenAsBuilt(op);
        return EDIT_OPEN;
    case zorva::EditWay::REOPEN_IN_PLACE:
        reopenInPlace();
        return EDIT_OPEN;
    case zorva::EditWay::REFUSE_OBJECTIVE:
        refuseEdit(op, "the objective of a closed MIP cannot change (its preprocessing depends on it); "
                       "build the problem anew");
    case zorva::EditWay::REFUSE_SETTING:
        refuseEdit(op, "the problem is already closed (preprocessing has run)");
    case zorva::EditWay::REFUSE_SOLVED:
        break;
    }
    refuseEdit(op, "this MIP is solved (by its search, or by preprocessing alone); build the problem anew "
                   "to solve a changed one");
}

void CLP::dropResults() {
    m_uState &= ~(STATE_SOLVED | STATE_OPTIMAL | STATE_INFEASIBLE);
    m_iCertLine = SHIFT;
    m_iFullDualState = FULL_DUALS_FAILED;
    m_iOrigCertState = ORIG_CERT_UNTRIED;
    m_vdStagedCol.clear();
    m_vdStagedRow.clear();
}

void CLP::reopenAsBuilt(const char* op) {
    if (m_pOrigLP == nullptr)
        refuseEdit(op, "the problem as built was not kept at closing (preprocessing reduced it); "
                       "build the problem anew");
    if (m_pNormCone != nullptr)
        refuseEdit(op, "a preprocessed problem with norm constraints cannot change after closing; "
                       "build the problem anew");
    if (m_iRowNum != m_iBaseRowNum || m_iColNum != m_iBaseColNum)
        refuseEdit(op, "rows or columns were added to the preprocessed problem after closing; "
                       "build the problem anew");
    const std::unique_ptr<COriginalLP> built = std::move(m_pOrigLP);
    const COriginalLP& o = *built;
    const bool rowGen = (m_uGenFlags & GEN_ROWS) != 0, colGen = (m_uGenFlags & GEN_COLUMNS) != 0;
    const int n = o.m_iColNum, m = o.m_iRowNum;
    openMatrix(m, n, static_cast<int>(o.m_viRow.size()), rowGen, colGen);
    // The kept costs are in the maximisation sense; addVar takes them in the caller's sense.
    const double sense = m_bMaximize ? 1.0 : -1.0;
    for (int j = 0; j < n; ++j) {
        const unsigned int type = o.m_vuColType.empty() ? 0u : o.m_vuColType[j];
        addVar(o.m_viColHd[j], type, sense * o.m_vdCost[j], o.m_vcHasLo[j] ? o.m_vdLo[j] : -m_dVarInf,
               o.m_vcHasUp[j] ? o.m_vdUp[j] : m_dVarInf);
    }
    for (int i = 0; i < m; ++i) {
        const unsigned int type = o.m_vuRowType.empty() ? 0u : o.m_vuRowType[i];
        addCtr(o.m_viRowHd[i], type, o.m_vcHasLhs[i] ? o.m_vdLhs[i] : -INF, o.m_vcHasRhs[i] ? o.m_vdRhs[i] : INF);
    }
    for (int j = 0; j < n; ++j)
        for (int t = o.m_viColStart[j]; t < o.m_viColStart[j + 1]; ++t) addEntry(o.m_vdVal[t], o.m_viRow[t], j);
    m_bCloseDue = true;
}

void CLP::reopenInPlace() {
    dropResults();
    m_uState = 0;
    m_bCloseDue = true;
}

void CLP::preprocOff() {
    if (m_uPrepFlags == 0) return; // nothing changes
    beginEdit("CLP::preprocOff", EDIT_SETTING);
    m_uPrepFlags = 0;
}

double CLP::scaledBound(int j, double v, bool upper) const {
    if (m_puVarType[j] & VAR_INTEGER) v = upper ? MISC::roundUpInt(v, m_dVarTol) : MISC::roundLoInt(v, m_dVarTol);
    return std::fabs(v) < m_dVarInf ? std::ldexp(v, -m_pcColScale[j]) : v;
}

double CLP::scaledSide(int i, double v) const { return std::fabs(v) < INF ? std::ldexp(v, m_pcRowScale[i]) : v; }

double CLP::scaledEntry(int i, int j, double v) const { return std::ldexp(v, m_pcRowScale[i] + m_pcColScale[j]); }

double CLP::scaledCost(int j, double v, bool maximize) const {
    const double c = std::ldexp(v, m_pcColScale[j] + m_iObjScaleExp);
    return maximize ? c : -c;
}
