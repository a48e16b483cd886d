// The LP image of the state file as it is read: every part staged and checked before anything is
// installed (lpStateFile.cpp). The MIP reader (mipStateFile.cpp) checks its own parts against it.
#ifndef ZORVA_LP_IMAGE_H
#define ZORVA_LP_IMAGE_H

#include <memory>
#include <vector>

#include "lp.h"
#include "lpOriginal.h"
#include "prepStack.h"

struct CLP::LpImageIn {
    bool haveMatrix = false, haveBasis = false, haveFlags = false, haveTols = false, haveTail = false;
    // A: the problem, with the list heads and lengths derived from the stored next arrays
    char name[32] = {};
    unsigned int order = 0;
    int n = 0, baseN = 0, maxN = 0, m = 0, baseM = 0, maxM = 0, nz = 0, baseNz = 0, maxNz = 0;
    double objConst = 0.0;
    bool maximize = false;
    unsigned int prepFlags = 0;
    int objScaleExp = 0;
    std::vector<double> cost, side, bound, value;
    std::vector<int> entryRow, entryCol, rowNext, colNext, ctrHd, varHd;
    std::vector<unsigned int> ctrType, varType;
    std::vector<int> rowFirst, rowLen, colFirst, colLen;
    std::unique_ptr<CPrepStack> stack;
    // B: the basis
    bool primeFeasible = false, dualFeasible = false;
    int basisSize = 0;
    std::vector<int> basis;
    // C: the settings
    int lpMethod = 0, sepRule = 0, pricingRule = 0, luCap = 0, logFreq = 0;
    unsigned int prepFlagsCopy = 0;
    int scalingMethod = 0;
    unsigned int msgMask = 0;
    // D: the tolerances
    double tol[16] = {};
    // T: the tail
    std::vector<signed char> rowScale, colScale;
    double objMult = 1.0;
    int userRows = 0, userCols = 0;
    unsigned int genFlags = 0;
    std::vector<int> handles;
    bool rowOpsOn = false, rowOpsLost = false;
    std::vector<CPrepStack::RowOp> rowOps;
    std::unique_ptr<COriginalLP> orig;
};

#endif
