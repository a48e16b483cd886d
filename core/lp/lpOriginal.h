// The problem as the caller built it, kept by a preprocessed LP so that its row duals and reduced
// costs can be given for every row and column of that problem (lpFullDuals.cpp).
//
// Preprocessing removes rows and columns, tightens bounds and sides and rescales lines; the postsolve
// stack rebuilds the values of the removed columns but says nothing of duals, and the duals of the
// reduced problem are those of its own (tightened, divided) lines. From the rebuilt point and this
// copy the duals of the caller's problem are found: the reduced problem's duals completed as the
// reductions are undone, and where that falls short by a small LP over the rows that the point holds
// at a side.
//
// Costs are stored as the solver holds them (in the maximisation sense), bounds and sides in user
// units with flags for the finite ones; the matrix column by column. The copy is made when the
// problem is closed and dropped by any change the engine makes to the problem after that; a
// caller's change reopens the problem from it (lpEdits.cpp).
#ifndef ZORVA_LP_ORIGINAL_H
#define ZORVA_LP_ORIGINAL_H

#include <vector>

struct COriginalLP {
    int m_iRowNum = 0;
    int m_iColNum = 0;
    std::vector<int> m_viColStart; // n + 1 offsets into m_viRow / m_vdVal
    std::vector<int> m_viRow;
    std::vector<double> m_vdVal;
    std::vector<double> m_vdCost;         // maximisation sense
    std::vector<double> m_vdLo, m_vdUp;   // column bounds (valid where the flags say so)
    std::vector<double> m_vdLhs, m_vdRhs; // row sides (valid where the flags say so)
    std::vector<char> m_vcHasLo, m_vcHasUp, m_vcHasLhs, m_vcHasRhs;
    std::vector<int> m_viRowHd, m_viColHd; // the caller's handles
    // The caller's type words (empty when unknown, as after reading a state file): a problem
    // reopened as built (lpEdits.cpp) gets them back.
    std::vector<unsigned int> m_vuRowType, m_vuColType;
};

#endif
