// Branching rules and pseudocost statistics.
#include "cmip.h"

// The branching family fills this; until then a node gets no children.
int CMIP::startBranching(int) { return 0; }

// The branching family fills this; until then no column is chosen.
int CMIP::getFractional(double& x) {
    x = 0.0;
    return -1;
}

// The branching family fills this; until then observations are not recorded.
void CMIP::updateBranchingStats(int, bool, bool, double) {}
