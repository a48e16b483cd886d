// The root node of the search and its restarts.
#include "cmip.h"

// The root-node family fills this; until then the root is not processed.
void CMIP::processRootNode() {}
