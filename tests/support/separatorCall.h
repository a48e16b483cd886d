// Separator calls outside the search, for tests that call one cut family's entry point directly.
//
// atRoot solves the LP of a closed problem and sets the state a root cut round sets before it calls
// the separators: the node is the root, the cut length limit is the root's, the round starts at the
// current last row and its duplicate list is empty. lpColumn maps a problem column of a
// testmip::Problem to the LP column that carries it (preprocessing may have dropped or moved it), or
// -1 when the LP has none.
#ifndef ZORVA_TEST_SEPARATOR_CALL_H
#define ZORVA_TEST_SEPARATOR_CALL_H

#include <gtest/gtest.h>

#include "cmip.h"
#include "mipProblem.h"

namespace sepcall {

inline void atRoot(CMIP& mip) {
    ASSERT_EQ(mip.solveLP(false), 0);
    mip.m_iCurNode = 0;
    mip.m_iMaxCutLen = mip.m_iMaxCutLenTop;
    mip.m_iRoundFirstRow = mip.m_iRowNum;
    mip.clearRoundCuts();
}

inline int lpColumn(const CMIP& mip, int c) {
    for (int j = 0; j < mip.m_iColNum; ++j)
        if (mip.m_piVarHd[j] == testmip::COL_HD_BASE + c) return j;
    return -1;
}

} // namespace sepcall

#endif
