// MIP preprocessing hooks: preprocessInit before the LP reductions, and the driver preprocessPlus
// after them, which runs the MIP reductions (prep*.cpp and the structure reductions) in a fixed
// order, reclassifies after every structural change, runs the LP reduction loop once more, probes
// until the number of binaries settles, rewrites short integer rows as cover disjunctions and, when
// asked, searches for symmetry.
//
// Both run inside CLP::preprocess, when the problem is closed and again when the root restarts
// preprocessing: the problem is unscaled, in the maximisation sense, and the postsolve stack
// exists. At a restart the record value is passed unscaled (m_dPrepUserRecord) and brought to
// the units of the current costs here.
#include "cmip.h"

namespace {

// Rows of at most this many entries may be multiplied by up to SHORT_ROW_MULT to make their
// coefficients integral; longer rows by up to LONG_ROW_MULT.
constexpr int SHORT_ROW_LEN = 10;
constexpr int SHORT_ROW_MULT = 1000;
constexpr int LONG_ROW_MULT = 10;

} // namespace

// Before the LP reductions: every row's coefficients are made integral where a small multiplier
// does it, integral equations are scaled (only when a postsolve stack records the step), binaries
// hidden in integer columns are found, and the problem is classified. Always true.
bool CMIP::preprocessInit() {
    const unsigned int integralEquation = CTR_EQUATION | CTR_ALL_INT | CTR_INT_DATA;
    for (int i = 0; i < m_iRowNum; ++i) {
        makeCtrCoeffIntegral(i, m_piRowLen[i] <= SHORT_ROW_LEN ? SHORT_ROW_MULT : LONG_ROW_MULT);
        if (m_pPrepStack != nullptr && (m_puCtrType[i] & integralEquation) == integralEquation) scaleIntegerCtr(i);
    }
    selectBinaries();
    classify(false);
    return true;
}

// False only when the problem is proven infeasible: by the LP reduction loop, by probing, or by a
// compression that finds an empty row whose sides exclude 0 (a reduction left a row without
// columns that cannot hold).
bool CMIP::preprocessPlus() {
    if (m_iColNum == 0 || m_iRowNum == 0) return true;
    // A compression removes the lines the reductions emptied and renumbers the rest; the row kinds
    // are read again afterwards.
    auto compress = [this]() {
        if (!compressMatrix(0, 0, true, true)) return false;
        classify(false);
        return true;
    };
    // Probing until a round of the full classification leaves the number of binaries as it was;
    // false when probing proves the problem infeasible. Nothing is probed when probing is off.
    auto probingLoop = [this]() {
        if (!m_bProbing) return true;
        int binaries;
        do {
            if (!probing(PREP_PROBING_BUDGET, PREP_PROBING_TIME)) return false;
            binaries = m_iBinVarNum;
            classify(true);
        } while (m_iBinVarNum != binaries && !deadlinePassed());
        return true;
    };
    selectBinaries();
    classify(false);
    // Once the deadline has passed, the steps not yet begun are left out: each step leaves a sound
    // problem on its own, and one that changed the problem has had its compression.
    auto timeLeft = [this]() { return !deadlinePassed(); };
    if (timeLeft() && m_iBinVarNum < m_iColNum) processMonotoneVars();
    if (timeLeft()) roundToMakeStronger();
    if (timeLeft() && m_iColNum < PREP_PARALLEL_COLS_MAX && detectParallelColumns() > 0 && !compress()) return false;
    if (timeLeft()) shiftBounds();
    if (timeLeft() && seekIncludedInvKnapsacks() > 0 && !compress()) return false;
    if (timeLeft() && detectRowsWithParallelFracParts() > 0 && !compress()) return false;
    if (timeLeft() && disaggregateKnapsacks() > 0 && !compress()) return false;
    if (timeLeft()) seekSOS2();
    if (timeLeft() && m_iColNum - m_iIntVarNum > PREP_FLOW_MIN_CONT) seekFlowStructures();
    if (timeLeft()) seekIdenticalCols();

    if (m_iEntryNum > 0 && timeLeft()) {
        if (m_dPrepUserRecord > 1 - INF) preprocessObjective(getScaledObjVal(m_dPrepUserRecord));
        if (basicPreprocess(false) < 0) return false;
        const bool huge = static_cast<long long>(m_iEntryNum) >= PREP_PROBE_MAX_ENTRIES &&
                          static_cast<long long>(PREP_PROBE_ROW_RATIO) * m_iColNum >= m_iRowNum;
        if (!huge) {
            classify(false);
            if (!probingLoop()) return false;
        }
        if (timeLeft() && coverDisjunctions() > 0) {
            if (!compressMatrix(0, 0, true, true)) return false;
            // The implication table follows the new column numbers.
            implAfterCompression();
        }
    }

    const int n = m_iColNum, m = m_iRowNum;
    if ((m_uPrepFlags & PREP_SYMMETRY) && timeLeft() && n > PREP_SYMMETRY_MIN_LINES &&
        m > PREP_SYMMETRY_MIN_LINES && static_cast<long long>(n) + m < PREP_SYMMETRY_MAX_LINES) {
        const long long generators = detectSymmetry();
        if (m_pAut != nullptr && generators < PREP_SYMMETRY_MAX_GENERATORS) {
            int a = 0, b = 0;
            processSimpleGenerators(a, b);
            // Few equations and fixings leave the problem as it was; more call for another round of
            // the LP reductions and probing, and a new search on the problem they leave.
            const bool few = a <= PREP_SYMMETRY_FEW_EQUATIONS && b <= PREP_SYMMETRY_FEW_FIXINGS &&
                             a + b <= PREP_SYMMETRY_FEW_CHANGES;
            if (!few) {
                if (basicPreprocess(false) < 0) {
                    freeAut();
                    return false;
                }
                if (m_pImpl == nullptr) {
                    classify(true);
                } else {
                    classify(false);
                    if (!probingLoop()) {
                        freeAut();
                        return false;
                    }
                }
                freeAut();
                detectSymmetry();
            }
        }
        m_uPrepFlags &= ~PREP_SYMMETRY;
    }
    return true;
}
