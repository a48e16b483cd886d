// The branch-and-cut driver: optimize, BranchAndCut, the worker threads and the final state.
#include "cmip.h"
#include "tree.h"

// The driver family fills this; until then optimize does nothing.
void CMIP::optimize(long long, double, const char*) {}

// The driver family fills this; until then there is no search.
void CMIP::BranchAndCut(long long, double) {}

// The driver family fills this; until then a worker returns at once.
void CMIP::BranchAndCutWorker() {}

// The driver family fills this; until then the thread entry returns at once.
void* CMIP::startThread(void*) { return nullptr; }

// The driver family fills this; until then the search is always finished.
int CMIP::getNode(int& height) {
    height = 0;
    return CTree::SEARCH_FINISHED;
}

// The driver family fills this; until then the state word stays as it is.
void CMIP::fixSolutionState() {}
