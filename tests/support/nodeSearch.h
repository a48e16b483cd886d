// A single-threaded branch-and-bound loop over the node operations of CMIP (root LP, processNode,
// restoreSubproblem, startBranching, _updateBranch), for the tests of node processing and
// branching; their reference answers come from testmip::enumerate (mipEnumerate.h).
#ifndef ZORVA_TEST_NODE_SEARCH_H
#define ZORVA_TEST_NODE_SEARCH_H

#include "cmip.h"
#include "tree.h"

namespace nodetest {

// Outcome of a search: whether a record exists and its value in user units.
struct Outcome {
    bool feasible = false;
    double value = 0.0;
    int nodes = 0;
};

// Runs the search on a closed problem: the root LP by the LP solver, the root node through
// processNode, then every open leaf in bound order until the tree is empty.
// A problem that closing decided (a crossed pair of bounds or sides makes it infeasible) has no
// search memory and no record: the outcome says so.
inline Outcome search(CMIP& mip, int maxNodes = 100000) {
    Outcome out;
    if (!(mip.m_uState & CLP::STATE_PREPARED)) return out;
    CTree* tree = mip.m_pTree;
    tree->setThreads(1);
    mip.solveLP(false);
    int height = 0;
    mip.m_iBranchNode = -1;
    mip.m_iCurNode = tree->getFreeNode(-1, height);
    mip.m_iCurNodeHeight = height;
    mip.m_dRecordVal = mip.safeGetObjLowerBound();
    mip.m_iBranchVar = -1;
    mip.processNode();
    while (out.nodes < maxNodes) {
        int h = 0;
        const int node = tree->getMaxCostLeaf(0, h);
        if (node == CTree::SEARCH_FINISHED || node == CTree::NO_LEAF_YET) break;
        ++out.nodes;
        mip.m_iBranchNode = node;
        mip.m_iCurNode = node;
        mip.restoreSubproblem(node, true);
        const int k = mip.startBranching(h);
        if (k <= 0) {
            mip.m_iCurNode = -1;
            mip.m_iCurNodeHeight = 0;
            mip.freeCurrentNode();
        }
        for (int i = 0; i < k; ++i) {
            if (i > 0) mip.restoreSubproblem(node, true);
            mip.m_iCurNode = tree->getFreeNode(node, mip.m_iCurNodeHeight);
            if (mip._updateBranch(i)) mip.processNode();
        }
        double lb = 0.0;
        tree->freeNode(&mip, node, lb);
    }
    out.feasible = mip.getSolNum() > 0;
    if (out.feasible) out.value = mip.getObjVal();
    return out;
}

} // namespace nodetest

#endif
