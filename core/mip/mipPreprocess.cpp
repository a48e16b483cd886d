// MIP preprocessing hooks.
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

// The MIP preprocessing family fills this; until then no MIP reduction runs.
bool CMIP::preprocessPlus() { return true; }
