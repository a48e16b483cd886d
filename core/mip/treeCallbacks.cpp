// CTree: the call-backs into the owning CMIP. They are the tree's only dependency on CMIP and do
// nothing when no object is set (a tree used on its own, as in the tests of the tree).
#include "cmip.h"
#include "tree.h"

void CTree::callReleaseNode(CMIP* mip, int node) {
    if (mip) mip->releaseNode(node);
}

void CTree::callDelNodeLocals(CMIP* mip, int node) {
    if (mip) mip->delNodeLocals(node);
}

void CTree::callMipInfo(CMIP* mip, int nodes, int leaves, double upperBound, bool header) {
    if (mip) mip->__mipInfo(nodes, leaves, upperBound, header);
}
