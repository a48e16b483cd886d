// Bound propagation at the nodes of the search.
#include "cmip.h"

// The node-propagation family fills this; until then every node counts as feasible.
bool CMIP::propagate() { return true; }
