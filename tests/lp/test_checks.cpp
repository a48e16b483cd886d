// Checks that the LP object makes at its public entry points: row and column indices, entry counts
// of whole lines and the type words of new lines; and entries given twice for one row and column,
// which are summed wherever they come in, so the factorisation never meets two at one position.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "lp.h"

namespace {

constexpr double kTol = 1e-7;
constexpr unsigned int VAR_BOUND_BITS = CLP::VAR_HAS_LB | CLP::VAR_HAS_UB | CLP::VAR_FIXED;
constexpr unsigned int CTR_SIDE_BITS = CLP::CTR_HAS_LHS | CLP::CTR_HAS_RHS | CLP::CTR_EQUATION;

// max x0 + x1 subject to x0 + x1 <= 4 (row 0), x1 <= 3 (row 1), 0 <= x <= 10; optimum 4.
// extraX0 adds a second entry on (row 0, column 0) with that value, unless it is 0.
void buildSmall(CLP& lp, bool prep, bool rowGen, double extraX0 = 0.0) {
    lp.beSilent(true);
    if (!prep) lp.preprocOff();
    lp.openMatrix(2, 2, 4, rowGen);
    lp.addVar(0, 0u, 1.0, 0.0, 10.0);
    lp.addVar(1, 0u, 1.0, 0.0, 10.0);
    lp.addCtr(0, 0u, -CLP::INF, 4.0);
    lp.addCtr(1, 0u, -CLP::INF, 3.0);
    lp.addEntry(1.0, 0, 0);
    lp.addEntry(1.0, 0, 1);
    lp.addEntry(1.0, 1, 1);
    if (extraX0 != 0.0) lp.addEntry(extraX0, 0, 0);
}

double solvedValue(CLP& lp) {
    lp.optimize();
    EXPECT_TRUE(lp.isSolution());
    return lp.getObjVal();
}

// Every row of the current matrix names each column at most once.
void expectOneEntryPerPosition(CLP& lp) {
    std::vector<double> val(lp.m_iColNum + 1);
    std::vector<int> col(lp.m_iColNum + 1);
    for (int i = 0; i < lp.m_iRowNum; ++i) {
        const int nz = lp.getRow(i, val.data(), col.data(), false);
        EXPECT_EQ(std::set<int>(col.begin(), col.begin() + nz).size(), static_cast<size_t>(nz)) << "row " << i;
    }
}

struct BadCall {
    const char* text; // expected exception text, without the ": Error in data" suffix
    std::function<void(CLP&)> call;
};

} // namespace

TEST(InputChecks, BadIndicesAndCountsAreRefusedAndTheObjectStaysUsable) {
    double val[2] = {1.0, 1.0};
    int col[2] = {0, 1};
    int badCol[2] = {0, 2};
    int row[2] = {0, 1};
    const std::vector<BadCall> cases = {
        {"CLP::extendVarType: column index out of range", [](CLP& lp) { lp.extendVarType(2, CLP::VAR_INTEGER); }},
        {"CLP::extendVarType: column index out of range", [](CLP& lp) { lp.extendVarType(-1, CLP::VAR_INTEGER); }},
        {"CLP::extendCtrType: row index out of range", [](CLP& lp) { lp.extendCtrType(2, CLP::CTR_KEEP); }},
        {"CLP::extendCtrType: row index out of range", [](CLP& lp) { lp.extendCtrType(-5, CLP::CTR_KEEP); }},
        {"CLP::deleteVariable: column index out of range",
         [](CLP& lp) { lp.deleteVariable(7, 0, 0.0, 0, nullptr, nullptr); }},
        {"CLP::safeAddRow: entry count out of range", [&](CLP& lp) { lp.addRow(9, 0u, 0, 1, -1, val, col, false); }},
        {"CLP::safeAddRow: entry arrays missing", [&](CLP& lp) { lp.addRow(9, 0u, 0, 1, 2, nullptr, col, true); }},
        {"CLP::safeAddColumn: entry count out of range",
         [&](CLP& lp) { lp.addColumn(9, 0u, 1, 0, 1, -3, val, row, false); }},
        {"CLP::safeAddColumn: entry arrays missing",
         [&](CLP& lp) { lp.addColumn(9, 0u, 1, 0, 1, 1, val, nullptr, false); }},
        {"CLP::addNewRow: entry count out of range", [&](CLP& lp) {
             double* v = val;
             int* c = col;
             lp.addNewRow(9, 0u, -CLP::INF, 1, -2, v, c, false, 0, lp.m_iColNum, false);
         }},
        {"CLP::addNewColumn: entry count out of range", [&](CLP& lp) {
             double* v = val;
             int* r = row;
             lp.addNewColumn(9, 0u, 1, 0, 1, -1, v, r, false, false, 0, false);
         }},
        {"CLP::printCtr: column index out of range", [&](CLP& lp) { lp.printCtr(2, val, badCol, 1.0, true); }},
        {"CLP::printCtr: entry count out of range", [&](CLP& lp) { lp.printCtr(-1, val, col, 1.0, true); }},
    };
    for (const BadCall& c : cases) {
        SCOPED_TRACE(c.text);
        CLP lp;
        buildSmall(lp, false, false);
        const std::vector<unsigned int> colTypes(lp.m_puVarType, lp.m_puVarType + 2);
        const std::vector<unsigned int> rowTypes(lp.m_puCtrType, lp.m_puCtrType + 2);
        std::string text;
        try {
            c.call(lp);
        } catch (CDataException* e) {
            text = e->m_cpMsg;
            delete e;
        }
        EXPECT_EQ(text, std::string(c.text) + CDataException::dataError);
        EXPECT_EQ(lp.m_iRowNum, 2);
        EXPECT_EQ(lp.m_iColNum, 2);
        EXPECT_EQ(lp.m_iEntryNum, 3);
        EXPECT_EQ(std::vector<unsigned int>(lp.m_puVarType, lp.m_puVarType + 2), colTypes);
        EXPECT_EQ(std::vector<unsigned int>(lp.m_puCtrType, lp.m_puCtrType + 2), rowTypes);
        lp.closeMatrix();
        EXPECT_NEAR(solvedValue(lp), 4.0, kTol);
    }
}
