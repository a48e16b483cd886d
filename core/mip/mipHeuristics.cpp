// Rounding and diving heuristics and the caller's rounding hook.
#include "cmip.h"

// The caller's rounding hook proposes nothing by default.
bool CMIP::roundSolution(double&, int, double*, const int*) { return false; }
