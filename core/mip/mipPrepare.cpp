// Closing and preparation of a CMIP and its constraint-kind lists.
#include "cmip.h"

// The closing family fills this; until then the CLP closing runs (state word, prepare, base sizes).
void CMIP::closeMatrix() { CLP::closeMatrix(); }

// The preparation family fills this; until then the LP preparation runs and, when columns are
// left to solve, the search memory is made.
bool CMIP::prepare() {
    const bool ok = CLP::prepare();
    if (ok && m_iColNum > 0) allocMemForBC();
    return ok;
}

// The constraint-kind family fills this; until then every list stays empty.
void CMIP::buildCtrLists(bool) {}
