// Mod-2 cuts (cut types 5 and 6, sparse and dense).
#include "cmip.h"

// The separator of this family is not built yet: a round finds no mod-2 cut.
void CMIP::mod2Cuts(double, double, int& dense, int& sparse) { dense = sparse = 0; }
