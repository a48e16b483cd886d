// Node processing: loading a stored node, setting up and solving children, the node data words,
// and the call-backs of the tree when a node's block or the node itself is given up.
#include "cmip.h"
#include "pool.h"
#include "tree.h"

// The node family fills this; until then nothing is loaded.
void CMIP::restoreSubproblem(int, bool) {}

// The node family fills this; until then no row or column is rebuilt.
void CMIP::restoreMatrix() {}

// The node family fills this; until then no child is worth solving.
bool CMIP::_updateBranch(int) { return false; }

// The node family fills this; until then a branching changes nothing.
bool CMIP::updateBranch(int) { return true; }

// The node family fills this; until then the node LP counts as solved.
int CMIP::solveNodeLP() { return 0; }

// The node family fills this; until then a child is neither solved nor stored.
void CMIP::processNode() {}

// The node family fills this; until then the re-solve reports success.
int CMIP::resolveLP(double) { return 0; }

// The node family fills this; until then the current child is not released.
void CMIP::freeCurrentNode() {}

// The node family fills this; until then no node data words are written.
int CMIP::storeNodeData(int*) { return 0; }

// The node family fills this; until then node data words are ignored.
void CMIP::restoreNodeData(int*) {}

// The node family fills this (dropping the node's uses of pool records and caller lines); until
// then it does nothing.
void CMIP::releaseNode(int) {}

// A leaf is deleted: its node-local pool rows go, then the caller's hooks drop its local lines.
void CMIP::delNodeLocals(int node) {
    if (m_bUsePool && m_pPool != nullptr) m_pPool->delAllCtrsForNode(node);
    delNodeLocalCtrs(node);
    delNodeLocalColumns(node);
}

int CMIP::getCurrentNodeHeight() { return m_pTree != nullptr ? m_pTree->getNodeHeight(m_iCurNode) : 0; }
