// Borrows of the shared work arrays (reported in builds with ZORVA_CHECKS) and the check that the
// integer sub-bits of the columns agree with their bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmip.h"
#include "mipBuild.h"
#include "workViews.h"

namespace {

// Runs f, which must throw a CDataException, and returns its text.
template <class F>
std::string dataErrorText(F f) {
    try {
        f();
    } catch (CException* e) {
        const std::string text = e->m_cpMsg;
        const bool dataError = dynamic_cast<CDataException*>(e) != nullptr;
        delete e;
        EXPECT_TRUE(dataError) << text;
        return text;
    }
    ADD_FAILURE() << "nothing thrown";
    return std::string();
}

#ifdef ZORVA_CHECKS
bool mentions(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }
#endif

} // namespace

TEST(WorkBorrows, OverlappingRangesAreReportedWithBothHolders) {
#ifndef ZORVA_CHECKS
    GTEST_SKIP() << "borrows are registered in builds with ZORVA_CHECKS only";
#else
    std::vector<double> storage(16, 0.0);
    const zorva::WorkView view(storage.data(), static_cast<long long>(storage.size()));
    ASSERT_EQ(view.intCount(), 32);
    ASSERT_EQ(view.byteCount(), 128);
    // The first holder keeps doubles 0..3, taken as the ints 0..7.
    const zorva::WorkBorrow first("storage", view.ints(), 8, "firstHolder");
    struct Case {
        const char* what;
        const void* begin;
        long long bytes;
        bool clash;
    };
    const Case cases[] = {
        {"doubles 4..7", view.doubles() + 4, 32, false},
        {"the last byte of double 3", view.bytes() + 31, 1, true},
        {"the words 2..5", view.words() + 2, 32, true},
        {"ints from 8 on", view.ints() + 8, 24 * 4, false},
        {"the whole array", view.doubles(), 128, true},
        {"nothing at the start", view.doubles(), 0, false},
    };
    for (const Case& c : cases) {
        const unsigned char* b = static_cast<const unsigned char*>(c.begin);
        if (!c.clash) {
            const zorva::WorkBorrow second("storage", b, c.bytes, "secondHolder");
            continue;
        }
        const std::string text = dataErrorText([&] { zorva::WorkBorrow second("storage", b, c.bytes, "secondHolder"); });
        EXPECT_TRUE(mentions(text, "firstHolder") && mentions(text, "secondHolder") && mentions(text, "storage"))
            << c.what << ": " << text;
    }
    // A borrow given back early frees its range.
    {
        zorva::WorkBorrow early("storage", view.doubles() + 8, 4, "earlyHolder");
        early.release();
        const zorva::WorkBorrow again("storage", view.doubles() + 8, 4, "laterHolder");
    }
    EXPECT_EQ(zorva::heldWorkRanges(), 1);
#endif
}

// The dual simplex saves the costs in m_pdColWork[0..n) whenever it shifts them, so a routine that
// keeps its own data there across a simplex call (as a dive keeping bounds) is reported at the
// save, while data in the second half (strong branching's saved duals) is compatible with it.
TEST(WorkBorrows, SavedObjectiveMeetsOtherUsersOfColumnWork) {
#ifndef ZORVA_CHECKS
    GTEST_SKIP() << "borrows are registered in builds with ZORVA_CHECKS only";
#else
    CMIP mip;
    testmip::buildClosed(testmip::knapsack({3, 2, 4}, {2, 1, 3}, 7, 9), mip);
    const int n = mip.m_iColNum;
    {
        const zorva::WorkBorrow bounds("m_pdColWork", mip.m_pdColWork, 2LL * n, "CMIP::dive");
        const std::string text = dataErrorText([&] { mip.storeObj(); });
        EXPECT_TRUE(mentions(text, "CMIP::dive") && mentions(text, "CMIP::storeObj") && mentions(text, "m_pdColWork"))
            << text;
    }
    {
        const zorva::WorkBorrow duals("m_pdColWork", mip.m_pdColWork + n, n, "CMIP::strongBranching");
        const std::vector<double> cost(mip.m_pdCost, mip.m_pdCost + n);
        ASSERT_TRUE(mip.storeObj());
        for (int j = 0; j < n; ++j) mip.m_pdCost[j] = 0.0;
        mip.restoreObj(false);
        for (int j = 0; j < n; ++j) EXPECT_EQ(mip.m_pdCost[j], cost[j]);
    }
    EXPECT_EQ(zorva::heldWorkRanges(), 0);
#endif
}

// Column growth moves m_pdColWork; a borrow held across it covers the data at its new address.
TEST(WorkBorrows, BorrowsFollowAnArrayThatGrows) {
#ifndef ZORVA_CHECKS
    GTEST_SKIP() << "borrows are registered in builds with ZORVA_CHECKS only";
#else
    CMIP mip;
    testmip::buildClosed(testmip::knapsack({3, 2, 4}, {2, 1, 3}, 7, 9, true), mip);
    {
        const zorva::WorkBorrow held("m_pdColWork", mip.m_pdColWork, 2LL * mip.m_iColNum, "grownHolder");
        const double* before = mip.m_pdColWork;
        const int colCap = mip.m_iMaxColNum;
        while (mip.m_iColNum < colCap + 10) mip.addVar(-1, 0u, 0.0, 0.0, 1.0);
        ASSERT_NE(mip.m_pdColWork, before);
        const std::string text = dataErrorText([&] { mip.storeObj(); });
        EXPECT_TRUE(mentions(text, "grownHolder")) << text;
    }
    EXPECT_EQ(zorva::heldWorkRanges(), 0);
    EXPECT_TRUE(mip.storeObj());
#endif
}

// A stale sub-bit would let the node words cut a column's range; the check that checks builds run
// at every stored node finds bounds moved past the CMIP setters.
TEST(WorkBorrows, SubBitCheckFindsBoundsChangedPastTheSetters) {
    struct Case {
        const char* what;
        unsigned int type;
        double up;      // the column's upper bound when built (lower bound 0)
        double newLo;   // bounds then set through the CLP setters alone
        double newUp;
        bool caught;
    };
    const Case cases[] = {
        {"binary widened to 3", CMIP::VAR_BINARY, 1, 0, 3, true},
        {"4-bit widened to 16", CLP::VAR_INTEGER, 10, 0, 16, true},
        {"8-bit widened to 256", CLP::VAR_INTEGER, 100, 0, 256, true},
        {"4-bit given a negative bound", CLP::VAR_INTEGER, 10, -1, 10, true},
        {"4-bit tightened", CLP::VAR_INTEGER, 10, 2, 5, false},
        {"8-bit tightened into 0..1", CLP::VAR_INTEGER, 100, 0, 1, false},
        {"wide column widened", CLP::VAR_INTEGER, 1000, -5, 5000, false},
        {"continuous column", 0u, 1, 0, 300, false},
    };
    for (const Case& c : cases) {
        CMIP mip;
        testmip::Problem p;
        p.cols.push_back({CLP::VAR_INTEGER, 1.0, 0.0, 3.0});
        p.cols.push_back({c.type, 1.0, 0.0, c.up});
        testmip::build(p, mip);
        mip.checkIntSubBits("built");
        // Through the CMIP setters the bits follow the bounds.
        mip.setVarBounds(1, c.newLo, c.newUp);
        mip.checkIntSubBits("after the setters");
        mip.setVarBounds(1, 0.0, c.up);
        mip.extendVarType(1, 0);
        static_cast<CLP&>(mip).setVarLoBound(1, c.newLo);
        static_cast<CLP&>(mip).setVarUpBound(1, c.newUp);
        if (!c.caught) {
            mip.checkIntSubBits("past the setters");
            continue;
        }
        const std::string text = dataErrorText([&] { mip.checkIntSubBits("nodeStore"); });
        EXPECT_EQ(text.rfind("nodeStore: integer column 1 ", 0), 0u) << c.what << ": " << text;
    }
}

// A search with cuts on several threads borrows the work arrays in its simplex runs and roundings
// and checks the sub-bits at every node it stores: it runs without a clash, reaches the enumerated
// optimum, and gives every borrow back.
TEST(WorkBorrows, SearchOnSeveralThreadsGivesEveryBorrowBack) {
#ifndef ZORVA_CHECKS
    GTEST_SKIP() << "borrows are registered in builds with ZORVA_CHECKS only";
#else
    constexpr long long TIME_LIMIT = 1000;
    constexpr int THREADS = 3;
    const testmip::Problem p =
        testmip::knapsack({11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53}, {7, 9, 12, 14, 17, 21, 23, 27, 30, 31, 34, 38},
                          201.5, 3.0, true);
    CMIP mip;
    testmip::buildClosed(p, mip);
    mip.m_iNumberOfCores = THREADS;
    mip.setThreadNum(THREADS);
    mip.optimize(TIME_LIMIT, 0.0, nullptr);
    ASSERT_TRUE(mip.isSolutionOptimal());
    EXPECT_NEAR(mip.getObjVal(), testmip::enumeratedOptimum(p), 1e-6);
    EXPECT_EQ(zorva::heldWorkRanges(), 0);
    EXPECT_GT(mip.m_iNodeNum, 1); // nodes were stored, each after the sub-bit check
#endif
}
