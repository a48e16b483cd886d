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

// The bound and side bits of a new line follow its values; bits of the caller's word that claim
// otherwise would make an absent bound finite (1e12) or a range row an equation.
TEST(InputChecks, BoundAndSideBitsComeFromTheValuesNotFromTheTypeWord) {
    struct Case {
        const char* name;
        unsigned int varType;
        double lo, up;
        unsigned int ctrType;
        double lhs, rhs;
        bool maximize;
        unsigned int varBits, ctrBits; // the bits the line must end with
        bool unbounded;
        double value;
    };
    const Case cases[] = {
        {"absent upper bound claimed", CLP::VAR_HAS_UB, 0, CLP::VAR_INF, 0u, 0, CLP::INF, true, CLP::VAR_HAS_LB,
         CLP::CTR_HAS_LHS, true, 0},
        {"fixed and lower bound claimed", CLP::VAR_FIXED | CLP::VAR_HAS_LB, -CLP::VAR_INF, 5, 0u, -CLP::INF, 100,
         true, CLP::VAR_HAS_UB, CLP::CTR_HAS_RHS, false, 5},
        {"range row claimed an equation", 0u, -10, 10, CLP::CTR_EQUATION, 0, 4, false,
         CLP::VAR_HAS_LB | CLP::VAR_HAS_UB, CLP::CTR_HAS_LHS | CLP::CTR_HAS_RHS, false, 0},
        {"absent left side claimed", 0u, -10, 10, CLP::CTR_HAS_LHS | CLP::CTR_EQUATION, -CLP::INF, 4, false,
         CLP::VAR_HAS_LB | CLP::VAR_HAS_UB, CLP::CTR_HAS_RHS, false, -10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLP lp;
        lp.beSilent(true);
        lp.preprocOff();
        lp.setObjSense(c.maximize);
        lp.openMatrix(1, 1, 1);
        lp.addVar(0, c.varType | CLP::VAR_INTEGER, 1.0, c.lo, c.up);
        lp.addCtr(0, c.ctrType | CLP::CTR_KEEP, c.lhs, c.rhs);
        lp.addEntry(1.0, 0, 0);
        EXPECT_EQ(lp.m_puVarType[0], c.varBits | CLP::VAR_INTEGER);
        EXPECT_EQ(lp.m_puCtrType[0], c.ctrBits | CLP::CTR_KEEP); // the caller's other bits stay
        lp.closeMatrix();
        lp.optimize();
        if (c.unbounded) {
            EXPECT_FALSE(lp.isSolution());
            EXPECT_TRUE(lp.isLpUnbounded());
        } else {
            ASSERT_TRUE(lp.isSolution());
            EXPECT_NEAR(lp.getObjVal(), c.value, kTol);
        }
    }
}

// max x0 + x1 with x0 + x1 <= 4 and x1 <= 3, where row 0 gets x0 once more in the ways a caller can
// give it: the rows then read 2 x0 + x1 <= 4 (optimum x = (0.5, 3), 3.5), or a new row
// 2 x0 + x1 <= 3 (optimum 3); a second entry of -1 cancels x0 from row 0 (optimum 10 + 3).
TEST(InputChecks, EntriesGivenTwiceAreSummed) {
    enum How { BEFORE_CLOSE, CANCELLING, AFTER_CLOSE, ROW_SORTED, ROW_UNSORTED, NEW_ROW };
    struct Case {
        const char* name;
        How how;
        bool prep;
        double value;
    };
    const Case cases[] = {
        {"addEntry while building, no preprocessing", BEFORE_CLOSE, false, 3.5},
        {"addEntry while building, preprocessing", BEFORE_CLOSE, true, 3.5},
        {"cancelling entries, no preprocessing", CANCELLING, false, 13.0},
        {"cancelling entries, preprocessing", CANCELLING, true, 13.0},
        {"addEntry on the closed problem", AFTER_CLOSE, false, 3.5},
        {"sorted row on the closed problem", ROW_SORTED, false, 3.0},
        {"unsorted row on the closed problem", ROW_UNSORTED, false, 3.0},
        {"unsorted row while building", ROW_UNSORTED, true, 3.0},
        {"new row on the solved problem", NEW_ROW, false, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLP lp;
        const double extra = c.how == BEFORE_CLOSE ? 1.0 : (c.how == CANCELLING ? -1.0 : 0.0);
        buildSmall(lp, c.prep, true, extra);
        double val[3] = {1.0, 1.0, 1.0};
        int col[3] = {0, 1, 0};
        double* v = val;
        int* cl = col;
        // a row added while building goes through preparation like the rest
        if (c.prep && c.how == ROW_UNSORTED) lp.addRow(7, 0u, -CLP::INF, 3.0, 3, val, col, false);
        lp.closeMatrix();
        switch (c.how) {
        case AFTER_CLOSE: lp.addEntry(1.0, 0, 0); break;
        case ROW_SORTED: lp.addRow(7, 0u, -CLP::INF, 3.0, 3, val, col, true); break;
        case ROW_UNSORTED:
            if (!c.prep) lp.addRow(7, 0u, -CLP::INF, 3.0, 3, val, col, false);
            break;
        case NEW_ROW:
            EXPECT_NEAR(solvedValue(lp), 4.0, kTol);
            lp.addNewRow(7, 0u, -CLP::INF, 3.0, 3, v, cl, false, 127, lp.m_iColNum, true);
            break;
        default: break;
        }
        if (!c.prep) expectOneEntryPerPosition(lp);
        EXPECT_NEAR(solvedValue(lp), c.value, kTol);
    }
}
