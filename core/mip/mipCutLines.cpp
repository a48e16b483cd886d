// Cuts added to the LP, pool separation and the node-local lines.
#include "cmip.h"

// The cut-line family fills this; until then deleted rows need no bookkeeping.
void CMIP::setCtrsInactive(int, int*) {}

// The cut-line family fills this; until then deleted columns need no bookkeeping.
void CMIP::setColumnsInactive(int, int*) {}
