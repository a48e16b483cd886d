// The record: improvements, equal and worse offers, a bound given in advance, growth of the
// vectors, the result getters in user units and sense, offers from several threads, and the
// records of a search checked against the problem as read.
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cmip.h"
#include "mipBuild.h"
#include "mpsData.h"
#include "mpsMarkers.h"
#include "mpsMipBuild.h"
#include "tree.h"

namespace {

// A closed three-column problem (maximising unless told otherwise) with its search memory.
void closedProblem(CMIP& mip, bool maximize = true) {
    testmip::Problem p = testmip::knapsack({3, 2, 4}, {2, 1, 3}, 7, 9);
    p.maximize = maximize;
    testmip::buildClosed(p, mip);
    ASSERT_NE(mip.m_pRecord, nullptr);
}

// A derived object whose record hook fails, as a caller's override or a failed growth would.
class FailingRecordMip : public CMIP {
public:
    bool fail = false;
    void changeRecord(double obj, int n, const double* x, const int* hd) override {
        if (fail) throw new CMemoryException("CMIP::changeRecord()");
        CMIP::changeRecord(obj, n, x, hd);
    }
};

} // namespace

TEST(MipRecord, ImprovementEqualAndWorse) {
    CMIP mip;
    closedProblem(mip);
    double x1[3] = {1, 2, 0};
    double x2[3] = {3, 0, 1};
    int hd[3] = {100, 101, 102};
    mip._changeRecord(7.0, 3, x1, hd);
    EXPECT_EQ(mip.m_pRecord->m_dRecord, 7.0);
    EXPECT_EQ(mip.m_dRecordVal, 7.0);
    EXPECT_EQ(mip.getSolNum(), 1);

    // Equal and worse values change nothing, but the object learns the record value.
    mip.m_dRecordVal = -1.0;
    mip._changeRecord(7.0, 3, x2, hd);
    EXPECT_EQ(mip.m_dRecordVal, 7.0);
    mip._changeRecord(6.5, 3, x2, hd);
    EXPECT_EQ(mip.getSolNum(), 1);
    double* x = nullptr;
    int* h = nullptr;
    ASSERT_EQ(mip.getSolution(x, h), 3);
    EXPECT_EQ(x[0], 1.0);
    EXPECT_EQ(x[1], 2.0);

    // A strictly better value replaces value, vector and count together.
    mip._changeRecord(7.0 + 1e-9, 3, x2, hd);
    EXPECT_EQ(mip.getSolNum(), 2);
    ASSERT_EQ(mip.getSolution(x, h), 3);
    EXPECT_EQ(x[0], 3.0);
    EXPECT_EQ(x[2], 1.0);
    EXPECT_EQ(h[2], 102);
    EXPECT_DOUBLE_EQ(mip.getObjVal(), 7.0 + 1e-9);
    EXPECT_EQ(mip.getObjLowerBound(), 7.0 + 1e-9);
    EXPECT_EQ(mip.safeGetObjLowerBound(), 7.0 + 1e-9);
    EXPECT_EQ(mip.safeGetSolNum(), 2);
}

TEST(MipRecord, NewRecordRaisesTheCutOff) {
    CMIP mip;
    closedProblem(mip);
    double x[3] = {1, 1, 1};
    int hd[3] = {100, 101, 102};
    mip._changeRecord(9.0, 3, x, hd);
    EXPECT_EQ(mip.m_pTree->m_dLowerBound, 9.0 + mip.m_dObjDelta);
    mip._changeRecord(8.0, 3, x, hd);
    EXPECT_EQ(mip.m_pTree->m_dLowerBound, 9.0 + mip.m_dObjDelta);
}

// Values are internal (maximisation sense): a minimisation's getters negate them, and without a
// record the getters give the infinite value of the sense.
TEST(MipRecord, UserSenseOfTheGetters) {
    CMIP maxi;
    closedProblem(maxi, true);
    EXPECT_EQ(maxi.getObjVal(), -CLP::INF);
    CMIP mini;
    closedProblem(mini, false);
    EXPECT_EQ(mini.getObjVal(), CLP::INF);
    mini._changeRecord(-12.0, 0, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(mini.getObjVal(), 12.0);
}

TEST(MipRecord, SolutionOnlyWhenSolvedFeasibleAndFound) {
    CMIP mip;
    EXPECT_FALSE(mip.isSolution()); // no record at all
    closedProblem(mip);
    mip.m_uState |= CLP::STATE_SOLVED;
    EXPECT_FALSE(mip.isSolution());
    mip._changeRecord(1.0, 0, nullptr, nullptr);
    EXPECT_TRUE(mip.isSolution());
    mip.m_uState |= CLP::STATE_INFEASIBLE;
    EXPECT_FALSE(mip.isSolution());
}

TEST(MipRecord, BoundGivenInAdvance) {
    {
        // A finite bound cuts the search off like a record but is no solution: a search that
        // ends complete without anything better has no solution and no optimum.
        CMIP mip;
        closedProblem(mip, false);
        mip.changeObjBound(25.0);
        mip.m_uState |= CLP::STATE_SOLVED | CLP::STATE_OPTIMAL;
        EXPECT_FALSE(mip.isSolution());
        EXPECT_FALSE(mip.isSolutionOptimal());
        EXPECT_TRUE(mip.isObjBoundUnbeaten());
        double* x = nullptr;
        int* h = nullptr;
        EXPECT_EQ(mip.getSolution(x, h), 0);
        EXPECT_DOUBLE_EQ(mip.getObjVal(), 25.0);
        EXPECT_EQ(mip.getSolNum(), 0);
        // The bound stands in the record raised by the scatter the tolerances allow (ten row
        // tolerances of its size), and the cut-off lies the least improvement above that.
        EXPECT_GT(mip.getObjLowerBound(), -25.0);
        EXPECT_LE(mip.getObjLowerBound(), -25.0 + 10.0 * mip.m_dCtrTol * 25.0 * (1.0 + 1e-12));
        EXPECT_EQ(mip.m_pTree->m_dLowerBound, mip.getObjLowerBound() + mip.m_dObjDelta);
        // Only strictly better solutions replace it.
        mip._changeRecord(-25.0, 0, nullptr, nullptr);
        EXPECT_EQ(mip.getSolNum(), 0);
        mip._changeRecord(-24.0, 0, nullptr, nullptr);
        EXPECT_EQ(mip.getSolNum(), 1);
        EXPECT_TRUE(mip.isSolutionOptimal());
        EXPECT_FALSE(mip.isObjBoundUnbeaten());
        // A bound the solution beats changes nothing.
        mip.changeObjBound(30.0);
        EXPECT_EQ(mip.getSolNum(), 1);
        EXPECT_DOUBLE_EQ(mip.getObjVal(), 24.0);
    }
    {
        // An infinite bound on a minimisation leaves no record and counts nothing.
        CMIP mip;
        closedProblem(mip, false);
        mip.changeObjBound(1e20);
        EXPECT_EQ(mip.getSolNum(), 0);
        EXPECT_EQ(mip.getObjVal(), CLP::INF);
        mip.m_uState |= CLP::STATE_SOLVED;
        EXPECT_FALSE(mip.isSolution());
    }
}

TEST(MipRecord, VectorGrowsByAThird) {
    CRecord rec;
    char msg[256];
    rec.allocate(5, msg, "test: ");
    EXPECT_EQ(rec.m_iSolCap, 5);
    std::vector<double> x(10, 2.5);
    std::vector<int> hd(10, 7);
    ASSERT_TRUE(rec.reserve(10));
    EXPECT_EQ(rec.m_iSolCap, 13);
    rec.store(10, x.data(), hd.data());
    EXPECT_EQ(rec.m_iSolLen, 10);
    EXPECT_EQ(rec.m_pdSolX[9], 2.5);
    EXPECT_EQ(rec.m_piSolHd[9], 7);
    ASSERT_TRUE(rec.reserve(12)); // fits: no growth
    EXPECT_EQ(rec.m_iSolCap, 13);

    // Through the record operation of the solver.
    CMIP mip;
    closedProblem(mip);
    const int cap = mip.m_pRecord->m_iSolCap;
    std::vector<double> big(cap + 3, 1.0);
    std::vector<int> bigHd(cap + 3, 1);
    mip._changeRecord(3.0, cap + 3, big.data(), bigHd.data());
    EXPECT_EQ(mip.m_pRecord->m_iSolCap, (cap + 3) + (cap + 3) / 3);
    EXPECT_EQ(mip.m_pRecord->m_iSolLen, cap + 3);
}

// When the vector cannot be stored, the previous record stays whole: value, count and vector, and
// the record lock is free again.
TEST(MipRecord, FailedStoreKeepsThePreviousRecord) {
    FailingRecordMip mip;
    closedProblem(mip);
    pthread_rwlock_t lock;
    pthread_rwlock_init(&lock, nullptr);
    mip.m_pRecord->m_pRecordLock = &lock;
    double x1[3] = {1, 2, 3};
    int hd[3] = {100, 101, 102};
    mip._changeRecord(4.0, 3, x1, hd);
    mip.fail = true;
    double x2[3] = {9, 9, 9};
    try {
        mip._changeRecord(5.0, 3, x2, hd);
        FAIL() << "no exception";
    } catch (CException* e) {
        EXPECT_STREQ(e->m_cpMsg, "CMIP::changeRecord(): Error allocating memory");
        delete e;
    }
    EXPECT_EQ(mip.m_pRecord->m_dRecord, 4.0);
    EXPECT_EQ(mip.m_pRecord->m_iSolNum, 1);
    EXPECT_EQ(mip.m_pRecord->m_pdSolX[2], 3.0);
    EXPECT_EQ(mip.m_pTree->m_dLowerBound, 4.0 + mip.m_dObjDelta);
    ASSERT_EQ(pthread_rwlock_trywrlock(&lock), 0);
    pthread_rwlock_unlock(&lock);
    mip.m_pRecord->m_pRecordLock = nullptr;
    pthread_rwlock_destroy(&lock);
}

// Vectors borrowed from the solver are never written: the first new record makes its own block.
TEST(MipRecord, BorrowedVectorsStayUntouched) {
    CMIP mip;
    closedProblem(mip);
    double solverX[3] = {0.5, 0.25, 0.125};
    int solverHd[3] = {100, 101, 102};
    mip.m_pRecord->borrow(3, solverX, solverHd);
    EXPECT_EQ(mip.m_pRecord->m_pSolMem, nullptr);
    double x[2] = {8, 9};
    int hd[2] = {1, 2};
    mip._changeRecord(1.0, 2, x, hd);
    EXPECT_EQ(solverX[0], 0.5);
    EXPECT_EQ(solverHd[0], 100);
    EXPECT_NE(mip.m_pRecord->m_pSolMem, nullptr);
    EXPECT_EQ(mip.m_pRecord->m_pdSolX[1], 9.0);
}

// Offers from eight search threads (each on its own clone, sharing record and tree) under the
// record lock: the best value wins, the vector is the one offered with it, and the cut-off
// follows.
TEST(MipRecord, OffersFromEightThreads) {
    CMIP mip;
    closedProblem(mip);
    pthread_rwlock_t lock;
    pthread_rwlock_init(&lock, nullptr);
    mip.m_pRecord->m_pRecordLock = &lock;
    constexpr int THREADS = 8;
    constexpr int OFFERS = 200;
    std::vector<std::unique_ptr<CMIP>> clones;
    for (int t = 0; t < THREADS; ++t) clones.emplace_back(mip.clone(&mip, t + 1));
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        CMIP* obj = clones[t].get();
        threads.emplace_back([obj, t]() {
            int hd[3] = {100, 101, 102};
            for (int k = 0; k < OFFERS; ++k) {
                const double v = (k * THREADS + t) % 997; // values in scattered order
                double x[3] = {v, v, v};
                obj->_changeRecord(v, 3, x, hd);
                EXPECT_GE(obj->safeGetObjLowerBound(), v);
            }
        });
    }
    for (std::thread& th : threads) th.join();
    double best = 0.0;
    for (int t = 0; t < THREADS; ++t)
        for (int k = 0; k < OFFERS; ++k) best = std::max(best, static_cast<double>((k * THREADS + t) % 997));
    EXPECT_EQ(mip.m_pRecord->m_dRecord, best);
    EXPECT_EQ(mip.m_pRecord->m_pdSolX[0], best);
    EXPECT_EQ(mip.m_pRecord->m_pdSolX[2], best);
    EXPECT_GE(mip.getSolNum(), 1);
    EXPECT_LE(mip.getSolNum(), THREADS * OFFERS);
    EXPECT_EQ(mip.m_pTree->m_dLowerBound, best + mip.m_dObjDelta);
    mip.m_pRecord->m_pRecordLock = nullptr;
    pthread_rwlock_destroy(&lock);
}

namespace {

// What the record checks of a search found; shared by the master object and its clones.
struct RecordFindings {
    int records = 0;
    std::vector<std::string> faults;
};

// A solver that checks every record it stores against the problem as read: each row and bound
// within the row tolerance (relative to the size of the side, as checkPoint measures), each integer
// column within the integrality tolerance, and the objective of the point against the value
// reported with it. Its clones check theirs too. Records are stored under the record lock, so the
// findings need no lock of their own.
class CheckedRecordMip : public CMIP {
public:
    CheckedRecordMip(const testmps::Problem& p, std::shared_ptr<RecordFindings> f)
        : m_rProblem(p), m_pFindings(std::move(f)) {}
    CheckedRecordMip(const CheckedRecordMip& src, int k)
        : CMIP(src, k), m_rProblem(src.m_rProblem), m_pFindings(src.m_pFindings) {}

    CMIP* clone(const CMIP* src, int k) override {
        return new CheckedRecordMip(static_cast<const CheckedRecordMip&>(*src), k);
    }

    void changeRecord(double obj, int n, const double* x, const int* hd) override {
        CMIP::changeRecord(obj, n, x, hd);
        RecordFindings& f = *m_pFindings;
        const std::string which = "record " + std::to_string(++f.records) + ": ";
        std::vector<double> v;
        std::string err;
        if (!testmps::valuesByHandle(m_rProblem, n, x, hd, v, err)) {
            f.faults.push_back(which + err);
            return;
        }
        const testmps::Check c = testmps::checkPoint(m_rProblem, v, m_dCtrTol);
        if (!c.ok) f.faults.push_back(which + c.worst);
        for (int j = 0; j < m_rProblem.cols(); ++j)
            if (m_rProblem.colInt[j] && std::fabs(v[j] - std::floor(v[j] + 0.5)) > m_dIntTol)
                f.faults.push_back(which + m_rProblem.colNames[j] + " is fractional");
        if (std::fabs(c.objective - obj) > m_dCtrTol * std::fmax(1.0, std::fabs(obj)))
            f.faults.push_back(which + "objective " + std::to_string(obj) + " reported for a point of " +
                               std::to_string(c.objective));
    }

private:
    const testmps::Problem& m_rProblem;
    std::shared_ptr<RecordFindings> m_pFindings;
};

constexpr long long SEARCH_TIME_LIMIT = 60; // seconds; dsbmip takes about one
constexpr double DSBMIP_OPTIMUM = -305.198175; // data/miplib3/optimal.tsv

} // namespace

// dsbmip scales rows and columns by up to 2^4 and removes columns by preprocessing: its LP points
// lie within the tolerances in scaled units while rows and columns of the problem as read miss them
// by up to 2^4 times as much. Every record of the search, after the postsolve, satisfies the
// problem as read, on one thread and on two.
TEST(MipRecord, DsbmipRecordsSatisfyTheProblemAsRead) {
    testmps::Problem p;
    std::string err;
    ASSERT_TRUE(testmps::readMip(std::string(ZORVA_TEST_DATA) + "/miplib3/dsbmip.mps.gz", p, err)) << err;
    for (const int threads : {1, 2}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        auto found = std::make_shared<RecordFindings>();
        CheckedRecordMip mip(p, found);
        mip.beSilent(true);
        testmps::buildMip(p, mip);
        mip.closeMatrix();
        mip.m_iNumberOfCores = threads;
        mip.setThreadNum(threads);
        mip.optimize(SEARCH_TIME_LIMIT, 0.0, nullptr);
        ASSERT_TRUE(mip.isSolution());
        EXPECT_GT(found->records, 0);
        for (const std::string& f : found->faults) ADD_FAILURE() << f;
        double* x = nullptr;
        int* hd = nullptr;
        const int len = mip.getSolution(x, hd);
        std::vector<double> v;
        ASSERT_TRUE(testmps::valuesByHandle(p, len, x, hd, v, err)) << err;
        const testmps::Check c = testmps::checkPoint(p, v, mip.m_dCtrTol);
        EXPECT_TRUE(c.ok) << c.worst;
        if (mip.isSolutionOptimal()) {
            EXPECT_NEAR(mip.getObjVal(), DSBMIP_OPTIMUM, 1e-6 * std::fabs(DSBMIP_OPTIMUM));
        }
    }
}
