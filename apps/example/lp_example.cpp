// Example: builds a small LP through the CLP class interface, prints it, solves it and prints the
// solution.
//
//   maximise   3 x0 + 2 x1 + 4 x2
//   subject to       x0 +   x1 + 2 x2 <= 4
//              1 <=  x0 + 2 x1 + 3 x2 <= 8
//                  2 x0 +   x1        >= 1
//              0 <= x0 <= 3,  0 <= x1,  0 <= x2 <= 2
//
// x2 carries the integer mark, and the program prints it, but a CLP ignores the mark: it solves the
// LP relaxation, in which x2 = 0.5. A CMIP (cmip.h) built the same way keeps x2 integral.
#include <cstdio>
#include <iostream>

#include "lp.h"

namespace {

void printLP(CLP& lp) {
    char name[32];
    lp.getProblemName(name);
    std::cout << "Problem " << name << (lp.m_bMaximize ? " (maximise)" : " (minimise)") << '\n';
    std::cout << lp.getProbStatStr(nullptr) << '\n';

    char buf[64];
    std::cout << "Objective:";
    for (int j = 0; j < lp.m_iColNum; ++j) {
        double c = lp.getObjCoeff(j);
        if (!lp.m_bMaximize) c = -c; // stored in the maximisation sense
        std::cout << ' ' << c << '*' << lp.getVarName(lp.m_piVarHd[j], buf);
    }
    std::cout << '\n';

    std::cout << "Rows:\n";
    double val[64];
    int col[64];
    for (int i = 0; i < lp.m_iRowNum; ++i) {
        const int nz = lp.getRow(i, val, col, false);
        std::cout << "  " << lp.getCtrName(lp.m_piCtrHd[i], buf) << ": ";
        const double lhs = lp.getLHS(i), rhs = lp.getRHS(i);
        if (lhs > -CLP::INF) std::cout << lhs << " <= ";
        for (int k = 0; k < nz; ++k)
            std::cout << (k > 0 ? " + " : "") << val[k] << '*' << lp.getVarName(lp.m_piVarHd[col[k]], buf);
        if (rhs < CLP::INF) std::cout << " <= " << rhs;
        std::cout << '\n';
    }

    std::cout << "Bounds:\n";
    for (int j = 0; j < lp.m_iColNum; ++j) {
        const double lo = lp.getVarLoBound(j), up = lp.getVarUpBound(j);
        std::cout << "  ";
        if (lo > -lp.m_dVarInf) std::cout << lo << " <= ";
        else std::cout << "-inf <= ";
        std::cout << lp.getVarName(lp.m_piVarHd[j], buf);
        if (up < lp.m_dVarInf) std::cout << " <= " << up;
        else std::cout << " <= +inf";
        if (lp.m_puVarType[j] & CLP::VAR_INTEGER) std::cout << "  (integer, ignored by a CLP)";
        std::cout << '\n';
    }
}

} // namespace

int main() {
    try {
        CLP lp("example");
        lp.setObjSense(true);
        lp.openMatrix(3, 3, 8, false, false, 0, 0, 0);
        lp.addVar(0, 0u, 3.0, 0.0, 3.0);
        lp.addVar(1, 0u, 2.0, 0.0, CLP::VAR_INF);
        lp.addVar(2, CLP::VAR_INTEGER, 4.0, 0.0, 2.0);

        double v0[] = {1, 1, 2};
        int c0[] = {0, 1, 2};
        lp.addRow(0, 0u, -CLP::INF, 4.0, 3, v0, c0, true);
        double v1[] = {3, 2, 1};
        int c1[] = {2, 1, 0};
        lp.addRow(1, 0u, 1.0, 8.0, 3, v1, c1, true);
        lp.addCtr(2, 0u, 1.0, CLP::INF);
        lp.addEntry(2.0, 2, 0);
        lp.addEntry(1.0, 2, 1);

        printLP(lp);

        // Close (preprocess, scale), solve, and read the results in user units. A CLP ignores the
        // integer mark of x2: this is the optimum of the LP relaxation.
        lp.closeMatrix();
        lp.optimize();
        if (!lp.isSolution()) {
            std::cout << (lp.isLpInfeasible() ? "The LP is infeasible.\n" : "The LP has no optimal solution.\n");
            return 1;
        }
        std::cout << "Optimal objective of the LP relaxation: " << lp.getObjVal() << '\n';
        double* x = nullptr;
        int* hd = nullptr;
        const int n = lp.getSolution(x, hd); // values of all columns, with their handles
        char buf[CLP::NAME_BUF_LEN];
        for (int k = 0; k < n; ++k) std::cout << "  " << lp.getVarName(hd[k], buf) << " = " << x[k] << '\n';
    } catch (CException* e) {
        std::cerr << e->m_cpMsg << std::endl;
        delete e;
        return 2;
    }
    return 0;
}
