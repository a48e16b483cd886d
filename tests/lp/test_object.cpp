// Tests of the problem object: defaults, tolerances, names, the per-thread copy, reset,
// deleteVariable, destruction and the default virtual hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>
#include <string>

#include "lp.h"
#include "normCone.h"
#include "prepStack.h"

namespace {

// A small problem; "closing" is simulated by recording the base sizes, so the test does not
// depend on what preparation does.
void buildSmall(CLP& lp, bool rowGen = true) {
    // The 7 entries are the 3 + 2 + 2 coefficients of the rows below. Columns get handles 10 to 13
    // and rows 20 to 22, so a handle cannot be mistaken for an index.
    lp.openMatrix(3, 4, 7, rowGen, false, 0, 0, 0);
    for (int j = 0; j < 4; ++j) lp.addVar(10 + j, j == 3 ? CLP::VAR_INTEGER : 0u, 1.0 + j, 0.0, 5.0 + j);
    double v[3] = {1, 2, 3};
    int c[3] = {0, 1, 2};
    // With x0 to x3 as the columns, the rows read x0 + 2 x1 + 3 x2 <= 6, then 1 <= x1 + 2 x3 <= 2,
    // then x0 + 2 x3 = 0. The two short rows use only the first two values of v.
    lp.addRow(20, 0, -CLP::INF, 6, 3, v, c, true);
    int c2[2] = {1, 3};
    lp.addRow(21, 0, 1, 2, 2, v, c2, true);
    int c3[2] = {0, 3};
    lp.addRow(22, CLP::CTR_KEEP, 0, 0, 2, v, c3, true);
}

// Call this after the last base row and before any cut: reset() and the per-thread copy treat
// whatever lies beyond the recorded sizes as added later.
void markClosed(CLP& lp) {
    lp.m_uState = CLP::STATE_CLOSED;
    lp.m_iBaseRowNum = lp.m_iRowNum;
    lp.m_iBaseColNum = lp.m_iColNum;
    lp.m_iBaseEntryNum = lp.m_iEntryNum;
}

} // namespace

TEST(Object, Constants) {
    EXPECT_EQ(CLP::INF, 1e20);
    // Variables have a smaller infinity than row sides and objective limits; deleteVariable uses
    // this one for the bounds of a freed column.
    EXPECT_EQ(CLP::VAR_INF, 1e12);
    EXPECT_EQ(CLP::MAX_BIG_M, 1e20);
    EXPECT_EQ(CLP::SHIFT, 0x40000000);
    EXPECT_EQ(CLP::BAD_NORM_FACTOR, 2.0);
    // This flag and the next occupy bit 31, so they need an unsigned type; in a signed 32-bit int
    // the value would be negative.
    EXPECT_EQ(CLP::CTR_NORM_CUT, 0x80000000u);
    EXPECT_EQ(CLP::VAR_IN_REF_FRAME, 0x80000000u);
    EXPECT_EQ(CLP::ORDER_ROWS_PACKED, 0x1000u);
    EXPECT_EQ(CLP::SEP_STEEPEST, 2);
    EXPECT_EQ(CLP::PRICING_STEEPEST, 1);
}

TEST(Object, Defaults) {
    CLP lp;
    EXPECT_TRUE(lp.m_bIsLp);
    EXPECT_EQ(lp.m_iThreadIdx, 0);
    EXPECT_STREQ(lp.m_cpProblemName, "LP");
    EXPECT_TRUE(lp.m_bMaximize);
    EXPECT_EQ(lp.m_iObjScaleExp, 0);
    EXPECT_EQ(lp.m_uMatrixOrder, 0u);
    EXPECT_EQ(lp.m_dObjConst, 0.0);
    EXPECT_EQ(lp.m_dObjMult, 1.0);
    EXPECT_EQ(lp.m_uState, 0u);
    EXPECT_EQ(lp.m_iScalingMethod, 1);
    EXPECT_EQ(lp.m_uMsgMask, 0u);
    EXPECT_EQ(lp.m_iLpMethod, 2);
    EXPECT_EQ(lp.m_uGenFlags, 0xffu);
    EXPECT_EQ(lp.m_iSepRule, 2);
    EXPECT_EQ(lp.m_iPricingRule, 0);
    // The rule in use and the rule asked for by the user are separate fields. For separation both
    // start at 2, but for pricing they start apart, at 0 and 1.
    EXPECT_EQ(lp.m_iUserSepRule, 2);
    EXPECT_EQ(lp.m_iUserPricingRule, 1);
    EXPECT_EQ(lp.m_uPrepFlags, 3u);
    EXPECT_EQ(lp.m_iBdChanged, 0);
    EXPECT_EQ(lp.m_iLUCap, 1000);
    EXPECT_EQ(lp.m_iLogFreq, 100);
    EXPECT_EQ(lp.m_iExtraRowNum, 0);
    EXPECT_EQ(lp.m_iColNormNum, 0);
    EXPECT_FALSE(lp.m_bPrimeFeasible || lp.m_bDualFeasible || lp.m_bRowNormsValid || lp.m_bColNormsValid);
    // every pointer member starts null
    EXPECT_EQ(lp.m_pLogStream, nullptr);
    EXPECT_EQ(lp.m_pdCost, nullptr);
    EXPECT_EQ(lp.m_pdCostCopy, nullptr);
    EXPECT_EQ(lp.m_pEntryMem, nullptr);
    EXPECT_EQ(lp.m_pNormCone, nullptr);
    EXPECT_EQ(lp.m_pColMem, nullptr);
    EXPECT_EQ(lp.m_pRowMem, nullptr);
    EXPECT_EQ(lp.m_pColSimplexMem, nullptr);
    EXPECT_EQ(lp.m_pRowSimplexMem, nullptr);
    EXPECT_EQ(lp.m_pdBasicVal, nullptr);
    EXPECT_EQ(lp.m_pdDual, nullptr);
    EXPECT_EQ(lp.m_pdUd, nullptr);
    EXPECT_EQ(lp.m_pdUb, nullptr);
    EXPECT_EQ(lp.m_piAuxBuf, nullptr);
    EXPECT_EQ(lp.m_pdAuxBuf, nullptr);
    EXPECT_EQ(lp.m_pdAuxRowBuf, nullptr);
    EXPECT_EQ(lp.m_pdNorm, nullptr);
    EXPECT_EQ(lp.m_pdBdCopy, nullptr);
    EXPECT_EQ(lp.m_piBasicRow, nullptr);
    EXPECT_EQ(lp.m_piColState, nullptr);
    EXPECT_EQ(lp.m_pPrepStack, nullptr);
    EXPECT_EQ(lp.m_pLU, nullptr);
    // The start value is SHIFT and not 0, because 0 is a valid certificate line.
    EXPECT_EQ(lp.m_iCertLine, CLP::SHIFT);
}

TEST(Object, ToleranceDefaults) {
    CLP lp;
    EXPECT_EQ(lp.m_dZeroTol, 1e-12);
    EXPECT_EQ(lp.m_dVarInf, 1e12);
    EXPECT_EQ(lp.m_dCtrTol, 1e-6);
    EXPECT_EQ(lp.m_dVarTol, 1e-6);
    EXPECT_EQ(lp.m_dShadowPriceTol, 1e-6);
    EXPECT_EQ(lp.m_dRedCostTol, 1e-6);
    EXPECT_EQ(lp.m_dPrimeRatioTol, 1e-7);
    EXPECT_EQ(lp.m_dDualRatioTol, 1e-7);
    EXPECT_EQ(lp.m_dAbsPivTol, 1e-9);
    EXPECT_EQ(lp.m_dRelPivTol, 1e-7);
    EXPECT_EQ(lp.m_dMaxPivTol, 0.001);
    EXPECT_EQ(lp.m_dPivAbsDiffTol, 1e-10);
    EXPECT_EQ(lp.m_dPivRelDiffTol, 1e-7);
    EXPECT_EQ(lp.m_dPrimeDegenTol, 1e-8);
    EXPECT_EQ(lp.m_dDualDegenTol, 1e-8);
    EXPECT_EQ(lp.m_dBigM, 1024.0);
    EXPECT_EQ(lp.m_dSepCutoff, CLP::INF);
    EXPECT_EQ(lp.m_dPricingCutoff, 4.0);
    // declaration order: the 18 tolerances are consecutive doubles
    EXPECT_EQ(&lp.m_dPricingCutoff - &lp.m_dZeroTol, 17);
}

// Two rules hold throughout: m_dVarTol never exceeds m_dCtrTol, and m_dPrimeRatioTol follows as a
// tenth of m_dVarTol. The reduced cost tolerance, the shadow price tolerance and the dual ratio
// tolerance are tied in the same way. The ratios are compared with EXPECT_DOUBLE_EQ because the
// scaling may round.
TEST(Object, ToleranceSetters) {
    CLP lp;
    lp.setVarTol(1e-3); // above m_dCtrTol: capped
    EXPECT_EQ(lp.m_dVarTol, 1e-6);
    EXPECT_DOUBLE_EQ(lp.m_dPrimeRatioTol, 1e-7);
    // Lowering the row tolerance pulls the variable tolerance down with it, from 1e-6 to 1e-8, and
    // the ratio tolerance to 1e-9.
    lp.setCtrTol(1e-8);
    EXPECT_EQ(lp.m_dCtrTol, 1e-8);
    EXPECT_EQ(lp.m_dVarTol, 1e-8);
    EXPECT_DOUBLE_EQ(lp.m_dPrimeRatioTol, 1e-9);
    // Raising the row tolerance only lifts the cap; the variable tolerance stays at 1e-8 until it
    // is set again.
    lp.setCtrTol(1e-4);
    EXPECT_EQ(lp.m_dVarTol, 1e-8);
    lp.setVarTol(1e-5);
    EXPECT_EQ(lp.m_dVarTol, 1e-5);
    EXPECT_DOUBLE_EQ(lp.m_dPrimeRatioTol, 1e-6);
    // Zero and negative values are ignored, so both fields keep their last accepted values.
    lp.setVarTol(0);
    lp.setCtrTol(-1);
    EXPECT_EQ(lp.m_dVarTol, 1e-5);
    EXPECT_EQ(lp.m_dCtrTol, 1e-4);

    lp.setRedCostTol(1e-2);
    EXPECT_EQ(lp.m_dRedCostTol, 1e-6);
    lp.setShadowPriceTol(1e-9);
    EXPECT_EQ(lp.m_dShadowPriceTol, 1e-9);
    EXPECT_EQ(lp.m_dRedCostTol, 1e-9);
    EXPECT_DOUBLE_EQ(lp.m_dDualRatioTol, 1e-10);
    // The order counts: the shadow price tolerance is the cap, and setting the reduced cost first
    // would hold it at 1e-9.
    lp.setShadowPriceTol(1e-3);
    lp.setRedCostTol(1e-4);
    EXPECT_EQ(lp.m_dRedCostTol, 1e-4);
    EXPECT_DOUBLE_EQ(lp.m_dDualRatioTol, 1e-5);

    // Each argument that is not positive leaves its own field alone, so here just the relative
    // pivot tolerance changes.
    lp.setPivTol(0, 1e-6, -1, 0, 0);
    EXPECT_EQ(lp.m_dAbsPivTol, 1e-9);
    EXPECT_EQ(lp.m_dRelPivTol, 1e-6);
    EXPECT_EQ(lp.m_dMaxPivTol, 0.001);
    EXPECT_EQ(lp.m_dPivAbsDiffTol, 1e-10);
    EXPECT_EQ(lp.m_dPivRelDiffTol, 1e-7);
    lp.setPivTol(1e-8, 1e-5, 0.01, 1e-9, 1e-6);
    EXPECT_EQ(lp.m_dAbsPivTol, 1e-8);
    EXPECT_EQ(lp.m_dRelPivTol, 1e-5);
    EXPECT_EQ(lp.m_dMaxPivTol, 0.01);
    EXPECT_EQ(lp.m_dPivAbsDiffTol, 1e-9);
    EXPECT_EQ(lp.m_dPivRelDiffTol, 1e-6);

    lp.setDegenTol(1e-7, 0);
    EXPECT_EQ(lp.m_dPrimeDegenTol, 1e-7);
    EXPECT_EQ(lp.m_dDualDegenTol, 1e-8);
    lp.setDegenTol(-1, 1e-6);
    EXPECT_EQ(lp.m_dPrimeDegenTol, 1e-7);
    EXPECT_EQ(lp.m_dDualDegenTol, 1e-6);

    // Brings back the defaults after all the changes above, here from 1e-4 and 1e-8.
    lp.setToleranceVars();
    EXPECT_EQ(lp.m_dCtrTol, 1e-6);
    EXPECT_EQ(lp.m_dAbsPivTol, 1e-9);
}

TEST(Object, Names) {
    CLP def;
    char buf[32];
    def.getProblemName(buf);
    EXPECT_STREQ(buf, "LP");
    CLP named("afiro");
    named.getProblemName(buf);
    EXPECT_STREQ(buf, "afiro");
    // Names are held in 32 bytes, so of these 40 characters the first 31 remain, followed by the
    // null.
    const std::string forty = "0123456789012345678901234567890123456789";
    CLP longName(forty.c_str());
    longName.getProblemName(buf);
    EXPECT_EQ(std::string(buf), forty.substr(0, 31));
    EXPECT_EQ(std::strlen(longName.m_cpProblemName), 31u);
    // The cast selects the constructor that takes a name. A null name becomes "xyz", which is
    // neither the "LP" of the default constructor nor the empty name that "" gives.
    CLP nullName(static_cast<const char*>(nullptr));
    EXPECT_STREQ(nullName.m_cpProblemName, "xyz");
    named.setProblemName(nullptr);
    EXPECT_STREQ(named.m_cpProblemName, "xyz");
    named.setProblemName("");
    EXPECT_STREQ(named.m_cpProblemName, "");
    // Exactly 31 characters is the longest name that is stored uncut.
    named.setProblemName(std::string(31, 'q').c_str());
    EXPECT_EQ(std::string(named.m_cpProblemName), std::string(31, 'q'));
    named.init(); // init leaves the name alone
    EXPECT_EQ(std::string(named.m_cpProblemName), std::string(31, 'q'));

    char nb[32];
    EXPECT_STREQ(def.getVarName(7, nb), "x(7)");
    EXPECT_STREQ(def.getCtrName(7, nb), "ctr_7");
    // The result is the caller's buffer itself, and a negative index is printed with its sign.
    EXPECT_EQ(def.getCtrName(-12, nb), nb);
    EXPECT_STREQ(nb, "ctr_-12");
}

TEST(Object, InlineAccessors) {
    CLP lp;
    lp.preprocOff();
    EXPECT_EQ(lp.m_uPrepFlags, 0u);
    lp.beSilent(true);
    EXPECT_EQ(lp.m_uMsgMask, CLP::MSG_SILENT);
    // A second bit is set so that beSilent(false) is seen to clear its own bit and not the whole
    // mask.
    lp.m_uMsgMask |= CLP::MSG_NO_LP;
    lp.beSilent(false);
    EXPECT_EQ(lp.m_uMsgMask, CLP::MSG_NO_LP);
    lp.setObjSense(false);
    EXPECT_FALSE(lp.m_bMaximize);
}

// CLP::SHIFT in m_iCertLine means "no certificate"; 0 names a line like any other value.
TEST(Object, CertificateTestsAgainstShift) {
    CLP lp;
    lp.m_bDualFeasible = lp.m_bPrimeFeasible = true;
    EXPECT_FALSE(lp.isLpInfeasible());
    EXPECT_FALSE(lp.isLpUnbounded());
    lp.m_iCertLine = 0; // tight position 0 / line code 0 - SHIFT pattern are real certificates
    EXPECT_TRUE(lp.isLpInfeasible());
    EXPECT_TRUE(lp.isLpUnbounded());
    // The code is row index plus one, minus SHIFT: 2 + 1 - 1073741824 = -1073741821. A negative
    // value is therefore a certificate too, and a test for a positive line would miss it.
    lp.m_iCertLine = 3 - CLP::SHIFT; // row 2 below its left side
    EXPECT_TRUE(lp.isLpInfeasible());
    // Infeasibility needs the dual feasible flag along with a certificate, while unboundedness
    // needs the primal feasible flag, so each flag is dropped in turn.
    lp.m_bDualFeasible = false;
    EXPECT_FALSE(lp.isLpInfeasible());
    lp.m_iCertLine = 5;
    lp.m_bPrimeFeasible = false;
    EXPECT_FALSE(lp.isLpUnbounded());
    lp.m_iCertLine = CLP::SHIFT;
    // Both flags without a certificate describe neither case.
    lp.m_bDualFeasible = lp.m_bPrimeFeasible = true;
    EXPECT_FALSE(lp.isLpInfeasible());
    EXPECT_FALSE(lp.isLpUnbounded());
}

TEST(Object, DefaultHooks) {
    CLP lp;
    buildSmall(lp);
    EXPECT_EQ(lp.getThisCtrTol(1), lp.m_dCtrTol);
    EXPECT_TRUE(lp.isPureLP());
    // Variable 3 was added as VAR_INTEGER, which alone does not make it strongly integral.
    EXPECT_FALSE(lp.isVarStrongIntegral(3));
    EXPECT_FALSE(lp.isVarBinary(0));
    EXPECT_TRUE(lp.isVarScalable(0));
    EXPECT_TRUE(lp.isVarDeletable(0));
    // The flags are added to the type, and with these two set the column may no longer be scaled
    // or deleted.
    lp.extendVarType(0, CLP::VAR_IN_NORM_CTR | CLP::VAR_LB_IMPLIED);
    EXPECT_FALSE(lp.isVarScalable(0));
    EXPECT_FALSE(lp.isVarDeletable(0));
    EXPECT_TRUE(lp.isVarLbImplied(0));
    EXPECT_FALSE(lp.isVarUbImplied(0));
    lp.extendVarType(1, CLP::VAR_UB_IMPLIED);
    EXPECT_TRUE(lp.isVarUbImplied(1));
    lp.extendCtrType(0, CLP::CTR_IN_REF_FRAME);
    EXPECT_NE(lp.m_puCtrType[0] & CLP::CTR_IN_REF_FRAME, 0u);
    // Row 0 has a finite right side of 6, so this bit was set earlier and must survive the
    // extension.
    EXPECT_NE(lp.m_puCtrType[0] & CLP::CTR_HAS_RHS, 0u);
    EXPECT_TRUE(lp.isCtrModifyable(0));
    EXPECT_TRUE(lp.preprocessInit());
    EXPECT_TRUE(lp.preprocessPlus());
    int rows[1] = {0};
    lp.setCtrsInactive(1, rows);
    lp.setColumnsInactive(1, rows);

    // The odd start values act as markers: the default getColumn and getRow return 0, and the type
    // and the entry count must come back untouched.
    unsigned int type = 77;
    double a = 1, b = 2, c = 3;
    int nz = 5;
    bool scaled = true;
    EXPECT_EQ(lp.getColumn(1, 0, nullptr, type, a, b, c, nz, nullptr, nullptr), 0);
    EXPECT_EQ(lp.getRow(1, 0, nullptr, type, a, b, nz, nullptr, nullptr, scaled), 0);
    EXPECT_EQ(type, 77u);
    EXPECT_EQ(nz, 5);

    // generateColumns and separate report that nothing was offered
    EXPECT_EQ(lp.generateColumns(0, nullptr, nullptr), 0);
    // The default hook clears its own bit in m_uGenFlags, which records that there is nothing to
    // generate.
    EXPECT_EQ(lp.m_uGenFlags & CLP::GEN_COLUMNS, 0u);
    const double x[4] = {0, 0, 0, 0};
    const int hd[4] = {10, 11, 12, 13};
    const int rowsBefore = lp.m_iRowNum;
    EXPECT_FALSE(lp.separate(4, x, hd, true));
    EXPECT_EQ(lp.m_uGenFlags & CLP::GEN_SEPARATE, 0u);
    EXPECT_EQ(lp.m_iRowNum, rowsBefore);

    // isSolution needs STATE_SOLVED as well as both flags
    lp.m_bPrimeFeasible = lp.m_bDualFeasible = true;
    EXPECT_FALSE(lp.isSolution());
    lp.m_uState |= CLP::STATE_SOLVED;
    EXPECT_TRUE(lp.isSolution());
    lp.m_bDualFeasible = false;
    EXPECT_FALSE(lp.isSolution());
}

TEST(Object, SeparateWithEmptyNormConeStore) {
    CLP lp;
    buildSmall(lp);
    lp.m_pNormCone = new CNormCone(2, 3, lp.m_cpMsgBuf);
    const double x[4] = {1, 2, 3, 4};
    const int hd[4] = {10, 11, 12, 13};
    // Sets the bit explicitly, so that the check after separate() does not depend on what opening
    // the matrix left there.
    lp.m_uGenFlags |= CLP::GEN_SEPARATE;
    // The store holds no cones, so no cut is found and no row is added. Unlike the case without a
    // store, the default implementation does not switch separation off.
    EXPECT_FALSE(lp.separate(4, x, hd, true));
    EXPECT_NE(lp.m_uGenFlags & CLP::GEN_SEPARATE, 0u); // the store decides, the bit stays
    EXPECT_EQ(lp.m_iRowNum, 3);
}

TEST(Object, ResetDropsLinesAddedAfterClosing) {
    CLP lp;
    buildSmall(lp);
    markClosed(lp);
    double v[2] = {4, 5};
    int c[2] = {0, 2};
    lp.addRow(99, 0, -CLP::INF, 1, 2, v, c, true);
    lp.addVar(98, 0, 0, 0, 1);
    // The new entry sits in base row 0 but in the added column 4, so reset() must also unlink it
    // from a row that stays. Before the reset there are 7 + 2 + 1 = 10 entries.
    lp.addEntry(6.0, 0, 4);
    EXPECT_EQ(lp.m_iRowNum, 4);
    EXPECT_EQ(lp.m_iColNum, 5);
    lp.reset();
    EXPECT_EQ(lp.m_iRowNum, 3);
    EXPECT_EQ(lp.m_iColNum, 4);
    EXPECT_EQ(lp.m_iEntryNum, 7);
    int total = 0;
    // The column lengths must add up to the entry count again, which shows that the lists were cut
    // back together with the counters.
    for (int j = 0; j < lp.m_iColNum; ++j) total += lp.m_piColLen[j];
    EXPECT_EQ(total, 7);
    // Column 0 had grown to 3 entries through row 99 and returns to the 2 it has in rows 0 and 2.
    EXPECT_EQ(lp.m_piColLen[0], 2);
    EXPECT_EQ(lp.m_piRowLen[0], 3);
}

TEST(Object, DeleteVariable) {
    CLP lp;
    buildSmall(lp);
    // deleteVariable records each removal here, so the stack must exist before the first call; the
    // next test covers its absence.
    lp.m_pPrepStack = new CPrepStack(4, 100);
    lp.deleteVariable(2, lp.m_piVarHd[2], 1.5, 0, nullptr, nullptr);
    EXPECT_EQ(lp.m_piColFirst[2], -1);
    // The bounds of column j lie at 2j and 2j + 1. The deleted column becomes free, with both
    // limits at the variable infinity and the bound flags cleared.
    EXPECT_EQ(lp.m_pdVarBd[4], -1e12);
    EXPECT_EQ(lp.m_pdVarBd[5], 1e12);
    EXPECT_EQ(lp.m_puVarType[2] & (CLP::VAR_HAS_LB | CLP::VAR_HAS_UB | CLP::VAR_FIXED), 0u);
    EXPECT_EQ(lp.m_piVarHd[2], -1);
    int idx[1] = {0};
    double coef[1] = {2.0};
    lp.deleteVariable(1, lp.m_piVarHd[1], 0.0, 1, idx, coef);
    // The handle turns negative by order of deletion, not by column: column 2 went first and has
    // -1, column 1 went second and has -2.
    EXPECT_EQ(lp.m_piVarHd[1], -2);
    EXPECT_EQ(lp.m_pPrepStack->m_iColRecNum, 2);
    EXPECT_EQ(lp.m_pPrepStack->m_iRecNum, 2);
    // the master deletes the stack with itself
}

TEST(Object, DeleteVariableWithoutStackThrows) {
    CLP lp;
    buildSmall(lp);
    try {
        // The exception is thrown as a pointer, so the handler has to catch CDataException* and
        // delete it.
        lp.deleteVariable(0, 10, 0.0, 0, nullptr, nullptr);
        FAIL() << "no exception";
    } catch (CDataException* e) {
        delete e;
    }
}

// The per-thread copy allocates its own work arrays; it holds only the base lines.
TEST(Object, ThreadCopy) {
    CLP master("master");
    buildSmall(master);
    master.setCtrTol(1e-7);
    master.setPivTol(2e-9, 0, 0, 0, 0);
    // Changed here to show that the copy does not take over m_dBigM, unlike the row and pivot
    // tolerances set above.
    master.m_dBigM = 99.0;
    master.m_iLogFreq = 7;
    master.m_uMsgMask = CLP::MSG_NO_LP;
    master.m_iLUCap = 50;
    master.m_iObjScaleExp = 2;
    master.m_dObjConst = 3.5;
    master.m_pcColScale[1] = -1;
    master.m_pcRowScale[2] = 3;
    markClosed(master);
    // cuts added after closing
    double v[2] = {1, 1};
    int c[2] = {0, 1};
    // Added after markClosed, so the master now has 5 rows and 11 entries, while a copy must still
    // start with 3 and 7.
    master.addRow(50, 0, -CLP::INF, 1, 2, v, c, true);
    master.addRow(51, 0, -CLP::INF, 1, 2, v, c, true);
    std::ostringstream log;
    master.m_pLogStream = &log; // not owned
    master.m_pPrepStack = new CPrepStack(4, 100);
    master.m_pNormCone = new CNormCone(1, 2, master.m_cpMsgBuf);

    {
        CLP copy(master, 3);
        EXPECT_EQ(copy.m_iThreadIdx, 3);
        EXPECT_STREQ(copy.m_cpProblemName, "master");
        EXPECT_EQ(copy.m_iRowNum, master.m_iBaseRowNum);
        EXPECT_EQ(copy.m_iRowNum, 3);
        EXPECT_EQ(copy.m_iColNum, 4);
        EXPECT_EQ(copy.m_iEntryNum, 7);
        // Capacities are taken over in full even though fewer lines are copied, which leaves the
        // copy room for rows of its own.
        EXPECT_EQ(copy.m_iMaxRowNum, master.m_iMaxRowNum);
        EXPECT_EQ(copy.m_iMaxColNum, master.m_iMaxColNum);
        EXPECT_EQ(copy.m_iMaxEntryNum, master.m_iMaxEntryNum);
        EXPECT_EQ(copy.m_uState, 0u);
        EXPECT_EQ(copy.m_dCtrTol, 1e-7);
        EXPECT_EQ(copy.m_dAbsPivTol, 2e-9);
        EXPECT_EQ(copy.m_dBigM, 1024.0); // keeps its default
        EXPECT_EQ(copy.m_iLogFreq, 7);
        EXPECT_EQ(copy.m_uMsgMask, CLP::MSG_NO_LP);
        EXPECT_EQ(copy.m_iLUCap, 50);
        EXPECT_EQ(copy.m_iObjScaleExp, 2);
        EXPECT_EQ(copy.m_dObjConst, 3.5);
        EXPECT_EQ(copy.m_uGenFlags, master.m_uGenFlags);
        // shared by pointer
        EXPECT_EQ(copy.m_pLogStream, &log);
        EXPECT_EQ(copy.m_pPrepStack, master.m_pPrepStack);
        EXPECT_EQ(copy.m_pNormCone, master.m_pNormCone);
        // own work arrays of the full size
        ASSERT_NE(copy.m_piAuxBuf, nullptr);
        ASSERT_NE(copy.m_pdAuxBuf, nullptr);
        ASSERT_NE(copy.m_pdAuxRowBuf, nullptr);
        EXPECT_NE(copy.m_piAuxBuf, master.m_piAuxBuf);
        // The length depends on m_iLUCap, so the 50 set on the master must have arrived before the
        // copy allocated its arrays.
        EXPECT_EQ(copy.m_iAuxBufLen, 50 + copy.m_iMaxRowNum + copy.m_iMaxColNum + 1);
        EXPECT_EQ(copy.m_iAuxRowBufLen, 2 * copy.m_iMaxRowNum);
        // Writing every slot lets a memory checker catch a block that is shorter than its recorded
        // length.
        for (int k = 0; k < copy.m_iAuxBufLen; ++k) copy.m_piAuxBuf[k] = k; // writable over the full length
        for (int k = 0; k < copy.m_iAuxRowBufLen; ++k) copy.m_pdAuxRowBuf[k] = k;
        // contents over the base sizes
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(copy.m_piCtrHd[i], master.m_piCtrHd[i]);
            EXPECT_EQ(copy.m_puCtrType[i], master.m_puCtrType[i]);
            EXPECT_EQ(copy.m_pdCtrSide[2 * i], master.m_pdCtrSide[2 * i]);
            EXPECT_EQ(copy.m_pdCtrSide[2 * i + 1], master.m_pdCtrSide[2 * i + 1]);
            EXPECT_EQ(copy.m_pcRowScale[i], master.m_pcRowScale[i]);
        }
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(copy.m_piVarHd[j], master.m_piVarHd[j]);
            EXPECT_EQ(copy.m_puVarType[j], master.m_puVarType[j]);
            EXPECT_EQ(copy.m_pdCost[j], master.m_pdCost[j]);
            EXPECT_EQ(copy.m_pdVarBd[2 * j], master.m_pdVarBd[2 * j]);
            EXPECT_EQ(copy.m_pdVarBd[2 * j + 1], master.m_pdVarBd[2 * j + 1]);
            EXPECT_EQ(copy.m_pcColScale[j], master.m_pcColScale[j]);
        }
        // the owner rebuilds the lists; then the copy's matrix equals the master's base matrix
        copy.buildRowColLists();
        for (int i = 0; i < 3; ++i) {
            double mv[8], cv[8];
            int mc[8], cc[8];
            const int mn = master.getRow(i, mv, mc, true);
            const int cn = copy.getRow(i, cv, cc, true);
            // The loop below reads mn elements from both arrays, so a differing count must stop
            // the test here.
            ASSERT_EQ(mn, cn);
            std::vector<std::pair<int, double>> a, b;
            for (int k = 0; k < mn; ++k) {
                a.push_back({mc[k], mv[k]});
                b.push_back({cc[k], cv[k]});
            }
            // The rebuilt lists may return a row's entries in another order, so both sides are
            // sorted by column before comparing.
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            EXPECT_EQ(a, b);
        }
        // the copy can grow on its own
        copy.addRow(60, 0, 0, 1, 2, v, c, true);
        EXPECT_EQ(copy.m_iRowNum, 4);
    }
    // deleting the copy left the shared objects alone
    EXPECT_EQ(master.m_pLogStream, &log);
    // Reading through the master's pointers after the copy has died shows that the copy did not
    // delete what it only shared.
    EXPECT_EQ(master.m_pPrepStack->m_iIndexOffset, 4);
    EXPECT_EQ(master.m_pNormCone->m_iMemSize, 6);
    master.writeStrToLogStream("still open");
    EXPECT_EQ(log.str(), "still open\n");
    // Detaches log, which is declared after master and so is destroyed first.
    master.m_pLogStream = nullptr;
}

TEST(Object, CopyOfOpenedButEmptyProblem) {
    CLP master;
    master.openMatrix(0, 0, 0, false, false, 0, 0, 0);
    CLP copy(master, 1);
    EXPECT_EQ(copy.m_iRowNum, 0);
    // Even with zero rows, columns and entries the work arrays are allocated, so code using a copy
    // need not expect null ones.
    EXPECT_NE(copy.m_piAuxBuf, nullptr);
    EXPECT_NE(copy.m_pdAuxBuf, nullptr);
    EXPECT_NE(copy.m_pdAuxRowBuf, nullptr);
}

// The copy of a prepared master gets its own simplex blocks, norms and CLU besides the work arrays.
TEST(Object, ThreadCopyOfPreparedMaster) {
    CLP master("prepared");
    master.beSilent(true);
    master.preprocOff(); // keep every line, so that simplex memory and the CLU exist
    buildSmall(master);
    master.closeMatrix();
    // Stops the test if closing did not prepare the problem, because the checks below would then
    // say nothing about a prepared master.
    ASSERT_NE(master.m_uState & CLP::STATE_PREPARED, 0u);
    ASSERT_NE(master.m_pLU, nullptr);
    {
        CLP copy(master, 1);
        EXPECT_EQ(copy.m_iRowNum, master.m_iBaseRowNum);
        EXPECT_EQ(copy.m_iColNum, master.m_iBaseColNum);
        EXPECT_NE(copy.m_piAuxBuf, nullptr);
        EXPECT_NE(copy.m_pdAuxBuf, nullptr);
        EXPECT_NE(copy.m_pdAuxRowBuf, nullptr);
        EXPECT_NE(copy.m_pLU, nullptr);
        // Each copy has its own factorization and simplex memory, so its work cannot overwrite
        // that of the master; the preprocessing stack stays shared.
        EXPECT_NE(copy.m_pLU, master.m_pLU);
        EXPECT_NE(copy.m_pRowSimplexMem, nullptr);
        EXPECT_NE(copy.m_pColSimplexMem, nullptr);
        EXPECT_NE(copy.m_pdNorm, nullptr);
        EXPECT_NE(copy.m_pRowSimplexMem, master.m_pRowSimplexMem);
        EXPECT_EQ(copy.m_pPrepStack, master.m_pPrepStack);
        copy.buildRowColLists();
    }
    // the master is intact after the copy is gone
    EXPECT_NE(master.m_piAuxBuf, nullptr);
    // Calling reset() on the master makes it work on its own lists once more after the copy has
    // freed its memory.
    master.reset();
    EXPECT_EQ(master.m_iRowNum, master.m_iBaseRowNum);
}
