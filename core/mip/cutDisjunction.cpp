// Implied variable-bound cuts (cut type 10) and one-row disjunction cuts (cut type 11).
#include "cmip.h"

// The separators of this family are not built yet: a round finds no such cut.
int CMIP::genImplVarBounds() { return 0; }

int CMIP::oneRowDisjunctions() { return 0; }
