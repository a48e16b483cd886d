// Gomory cuts from tableau rows (cut types 7 and 8, sparse and dense).
#include "cmip.h"

// The separator of this family is not built yet: a round finds no Gomory cut.
void CMIP::GomoryCuts(bool, int& denseNum, int& sparseNum) { denseNum = sparseNum = 0; }
