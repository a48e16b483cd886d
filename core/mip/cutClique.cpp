// Clique cuts (cut type 0): from the implication table, or from the pure packing rows without one.
#include "cmip.h"

// The separators of this family are not built yet: a round finds no clique cut.
int CMIP::genImpliedClicks() { return 0; }

int CMIP::clickCut() { return 0; }
