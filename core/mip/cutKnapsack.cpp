// Lifted cover cuts of knapsack rows (cut type 1).
#include "cmip.h"

// The separator of this family is not built yet: a round finds no cover cut.
int CMIP::knapsackCuts() { return 0; }
