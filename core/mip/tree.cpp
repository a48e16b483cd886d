// Construction, memory, reset and image of CTree (first compiling version; bodies follow).
#include "tree.h"

#include <iostream>

CNode::CNode()
    : m_dBound(0), m_piData(nullptr), m_iColNum(0), m_iRowNum(-1), m_iBasisLen(0), m_iDataLen(0),
      m_iParent(-1), m_iSplayParent(-1), m_iLeft(0), m_iRight(0), m_iNodeHeight(0), m_iKey(0) {}
CNode::~CNode() {}
void CNode::serialize(std::iostream&, bool) {}

CTree::CTree(int, int, std::ostream*) {}
CTree::CTree() {}
CTree::~CTree() {}
int CTree::estimateMemSize(int, int, int, int, int, int) { return MAX_ESTIMATE; }
void CTree::setThreads(int) {}
void CTree::reset() {}
int CTree::getFreeNode(int, int& height) { height = 0; return 0; }
void CTree::freeEmptyNode(int) {}
bool CTree::addNode(CMIP*, int, int, int, int, double, int, int, int*, int, int*, int, int*, int, int*, bool) { return false; }
int CTree::getMaxCostLeaf(int, int& height) { height = 0; return SEARCH_FINISHED; }
void CTree::freeNode(CMIP*, int, double& lowerBound) { lowerBound = NO_BOUND; }
void CTree::setLowerBound(CMIP*, double, bool) {}
void CTree::mipInfo(CMIP*) {}
int CTree::getNodeHeight(int) { return 0; }
void CTree::getNodeHandles(int, int&, int&, int*& r, int*& c) { r = c = nullptr; }
int* CTree::getNodeData(int, int, int) { return nullptr; }
CNode* CTree::getRoot() { return nullptr; }
bool CTree::inSubTree(int a, int b) { return a == b; }
double CTree::getUpperBound() { return NO_BOUND; }
int CTree::getNumberOfNodes() { return 0; }
int CTree::getNumberOfLeaves() { return 0; }
void CTree::lockNode() {}
void CTree::unlockNode() {}
bool CTree::isLeaf(const CNode*) { return true; }
void CTree::serialize(std::iostream&, bool) {}
