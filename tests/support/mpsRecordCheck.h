// The record of a search checked against the problem as read from its MPS file (testmps::Problem,
// whose column indices are the handles the problem was built with, mpsMipBuild.h). A header of
// the test programs alone: it reports through GoogleTest.
#ifndef ZORVA_TEST_MPS_RECORD_CHECK_H
#define ZORVA_TEST_MPS_RECORD_CHECK_H

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cmip.h"
#include "mpsData.h"

namespace testmps {

// Distance within which a record meets a row, a bound or the integrality of a column.
constexpr double RECORD_TOL = 1e-6;

// Checks the record of mip against p: its values mapped to the columns of p by their handles
// (every column present once), every row and bound of p met and every integer column of p
// integral, each within tol; each failure is a GoogleTest failure. objective, when given,
// receives the record's cost·x + objConst in p's sense (NaN when the values could not be mapped).
inline void expectFeasibleRecord(const Problem& p, CMIP& mip, double tol = RECORD_TOL, double* objective = nullptr) {
    if (objective) *objective = std::numeric_limits<double>::quiet_NaN();
    double* x = nullptr;
    int* hd = nullptr;
    const int n = mip.getSolution(x, hd);
    std::vector<double> byCol;
    std::string err;
    ASSERT_TRUE(valuesByHandle(p, n, x, hd, byCol, err)) << err;
    const Check c = checkPoint(p, byCol, tol);
    EXPECT_TRUE(c.ok) << c.worst;
    for (int j = 0; j < p.cols(); ++j) {
        if (p.colInt[j]) {
            EXPECT_NEAR(byCol[j], std::round(byCol[j]), tol) << "integer column " << p.colNames[j];
        }
    }
    if (objective) *objective = c.objective;
}

} // namespace testmps

#endif
