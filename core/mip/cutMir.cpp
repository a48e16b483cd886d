// Mixed-integer rounding and mixing cuts (cut type 3) with the mixed-knapsack cuts (cut type 2).
#include "cmip.h"

// The separator of this family is not built yet: a round finds no such cut.
void CMIP::mixedIntCuts(int& mir, int& mixedKnapsack) { mir = mixedKnapsack = 0; }
