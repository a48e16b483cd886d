// The record staged by column handle (CMIP::setSolution): values by handle without touching the
// record or the solver's handle array, and refusals without a record or with bad record handles.
#include <gtest/gtest.h>

#include <vector>

#include "cmip.h"

namespace {

template <class F> void expectDataError(F&& f) {
    try {
        f();
        ADD_FAILURE() << "no exception";
    } catch (CDataException* e) {
        delete e;
    }
}

// max 2 x0 + 3 x1 over integers x0 in [0, 3], x1 in [1, 2] with the row x0 + x1 <= lim; column j
// has handle 1 - j. With lim 10 preprocessing fixes both columns and leaves none.
void buildMip(CMIP& mip, double lim) {
    mip.beSilent(true);
    mip.setObjSense(true);
    mip.openMatrix(1, 2, 2, false, false, 0, 0, 0);
    mip.addVar(1, CLP::VAR_INTEGER, 2.0, 0.0, 3.0);
    mip.addVar(0, CLP::VAR_INTEGER, 3.0, 1.0, 2.0);
    mip.addCtr(0, 0u, -CLP::INF, lim);
    mip.addEntry(1.0, 0, 0);
    mip.addEntry(1.0, 0, 1);
    mip.closeMatrix();
}

TEST(MipStaging, SolvedByPreprocessing) {
    CMIP mip;
    buildMip(mip, 10.0);
    ASSERT_TRUE(mip.isSolution());
    ASSERT_NE(mip.m_pRecord, nullptr);
    const int len = mip.m_pRecord->m_iSolLen;
    ASSERT_EQ(len, 2);
    const std::vector<int> hdBefore(mip.m_piVarHd, mip.m_piVarHd + len);
    const std::vector<int> recBefore(mip.m_pRecord->m_piSolHd, mip.m_pRecord->m_piSolHd + len);
    mip.setSolution();
    mip.setSolution(); // again: the same values
    EXPECT_DOUBLE_EQ(mip.getOptVarValue(1), 3.0); // column 0
    EXPECT_DOUBLE_EQ(mip.getOptVarValue(0), 2.0); // column 1
    EXPECT_DOUBLE_EQ(mip.getObjVal(), 12.0);
    EXPECT_EQ(std::vector<int>(mip.m_piVarHd, mip.m_piVarHd + len), hdBefore) << "the solver's handles stay";
    EXPECT_EQ(std::vector<int>(mip.m_pRecord->m_piSolHd, mip.m_pRecord->m_piSolHd + len), recBefore);
    EXPECT_EQ(mip.getStagedRowNum(), 0);
    expectDataError([&] { mip.getOptVarValue(2); });
}

TEST(MipStaging, RefusedWithoutARecord) {
    CMIP infeasible;
    buildMip(infeasible, 0.5); // x1 >= 1 and x0 >= 0 cannot fit below 0.5
    EXPECT_TRUE(infeasible.isInfeasible());
    EXPECT_FALSE(infeasible.isSolution());
    expectDataError([&] { infeasible.setSolution(); });
    CMIP fresh;
    expectDataError([&] { fresh.setSolution(); });
}

TEST(MipStaging, RefusesBadRecordHandles) {
    CMIP mip;
    buildMip(mip, 10.0);
    mip.setSolution();
    const double x[2] = {1.0, 2.0};
    for (const std::vector<int>& hd : {std::vector<int>{0, 0}, std::vector<int>{0, 5}, std::vector<int>{-1, 0}}) {
        mip.changeRecord(0.0, 2, x, hd.data());
        expectDataError([&] { mip.setSolution(); });
        EXPECT_DOUBLE_EQ(mip.getOptVarValue(1), 3.0) << "the staging stays";
    }
}

} // namespace
