// Mixed-knapsack cover cuts (cut type 2) of the aggregated rows of the mixed-integer rounding
// separator (cutMir.cpp).
#include "cmip.h"

// No mixed-knapsack cover is formed yet: every aggregated row is left to the rounding.
int CMIP::mixedKnapsackCut(int, int, double&, unsigned int&, bool) { return 0; }
