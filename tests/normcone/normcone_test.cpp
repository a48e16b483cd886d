// Norm cones: the record store (layout, growth, member-by-member building and its checks), the
// builders of CLP with their column checks, separation by gradient cuts with its tolerance, and
// distance models solved to their known optima with preprocessing on and off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "distanceModel.h"
#include "lp.h"
#include "normCone.h"

namespace {

// Runs f and expects it to throw a CDataException; returns its text.
template <class F> std::string dataErrorOf(F&& f) {
    try {
        f();
    } catch (CDataException* e) {
        std::string text = e->m_cpMsg;
        delete e;
        return text;
    } catch (CException* e) {
        std::string text = e->m_cpMsg;
        delete e;
        ADD_FAILURE() << "not a data error: " << text;
        return text;
    }
    ADD_FAILURE() << "no exception";
    return "";
}

TEST(NormConeStore, RecordLayoutAndGrowth) {
    char buf[256];
    CNormCone store(1, 2, buf);
    EXPECT_EQ(store.m_iMemSize, 6);
    const int j1[2] = {0, 1};
    EXPECT_EQ(store.addCtr(2, 2, j1, 1.5), 1);
    EXPECT_EQ(store.m_iMemSize, 6);
    // a record of 3 members does not fit: the store grows to twice the size needed
    const int j2[3] = {3, 4, 5};
    EXPECT_EQ(store.addCtr(6, 3, j2, -0.25), 2);
    EXPECT_EQ(store.m_iMemSize, 2 * (6 + 7));
    EXPECT_EQ(store.m_iMemUsed, 13);
    const int* rec = store.m_piCtrMem;
    EXPECT_EQ(rec[0], 2);
    EXPECT_EQ(rec[1], 2);
    EXPECT_EQ(CNormCone::constantOf(rec), 1.5);
    EXPECT_EQ(rec[4], 0);
    EXPECT_EQ(rec[5], 1);
    // the second record starts at an odd int: its constant is still read whole
    rec += 6;
    EXPECT_EQ(rec[0], 3);
    EXPECT_EQ(rec[1], 6);
    EXPECT_EQ(CNormCone::constantOf(rec), -0.25);
    EXPECT_EQ(rec[6], 5);
}

TEST(NormConeStore, MemberByMember) {
    char buf[256];
    CNormCone store(0, 0, buf);
    const int first = store.startCtr(7, 2, 0.5);
    EXPECT_EQ(first, 4);
    EXPECT_FALSE(store.isComplete());
    EXPECT_EQ(store.addVar(first, 3), first + 1);
    EXPECT_FALSE(store.isComplete());
    const int second = store.startCtr(8, 1, 0.0); // started before the first is filled
    EXPECT_EQ(second, first + 2 + 4);
    EXPECT_EQ(store.addVar(second, 1), second + 1);
    EXPECT_EQ(store.addVar(first + 1, 4), first + 2);
    EXPECT_TRUE(store.isComplete());
    EXPECT_EQ(store.m_iCtrNum, 2);
    EXPECT_EQ(store.m_piCtrMem[first + 1], 4);

    // slots that are no member slots: a header, the end, a negative position
    for (int pos : {0, 1, 3, second - 1 - 3, store.m_iMemUsed, -1}) {
        SCOPED_TRACE(pos);
        dataErrorOf([&] { store.addVar(pos, 9); });
    }
    dataErrorOf([&] { store.addVar(first, -2); });          // negative column
    dataErrorOf([&] { store.addVar(first, 4); });           // a member twice
    dataErrorOf([&] { store.addVar(first, 7); });           // the right-hand column as a member
    dataErrorOf([&] { store.startCtr(1, -1, 0.0); });       // negative count
    const int dup[2] = {2, 2};
    dataErrorOf([&] { store.addCtr(1, 2, dup, 0.0); });
    EXPECT_EQ(store.m_iCtrNum, 2) << "refused records are not counted";
}

TEST(NormConeBuilders, ChecksAndErrors) {
    CLP lp;
    lp.beSilent(true);
    lp.openMatrix(1, 3, 0, true, false, 0, 0, 0);
    for (int j = 0; j < 3; ++j) lp.addVar(j, 0u, 0.0, 0.0, 1.0);
    lp.addCtr(0, 0u, -CLP::INF, 1.0);
    // no store yet
    EXPECT_NE(dataErrorOf([&] { lp.startNormCtr(2, 1, 0.0); }).find("allowNormCtrs"), std::string::npos);
    dataErrorOf([&] { lp.addNormVar(4, 0); });
    const int J[2] = {0, 1};
    dataErrorOf([&] { lp.addNormCtr(2, 2, J, 0.0); });
    lp.allowNormCtrs(1, 2);
    // column indices outside the columns added so far
    dataErrorOf([&] { lp.startNormCtr(3, 1, 0.0); });
    dataErrorOf([&] { lp.startNormCtr(-1, 1, 0.0); });
    dataErrorOf([&] { lp.startNormCtr(2, 4, 0.0); }); // more members than columns
    const int pos = lp.startNormCtr(2, 2, 0.0);
    dataErrorOf([&] { lp.addNormVar(pos, 3); });
    EXPECT_EQ(lp.addNormVar(pos, 0), pos + 1);
    EXPECT_TRUE(lp.m_puVarType[0] & CLP::VAR_IN_NORM_CTR);
    EXPECT_TRUE(lp.m_puVarType[2] & CLP::VAR_IN_NORM_CTR);
    EXPECT_FALSE(lp.m_puVarType[1] & CLP::VAR_IN_NORM_CTR);
    // a slot left unfilled: the problem is not closed
    EXPECT_NE(dataErrorOf([&] { lp.closeMatrix(); }).find("unfilled"), std::string::npos);
    EXPECT_FALSE(lp.m_uState & CLP::STATE_CLOSED);
    lp.addNormVar(pos + 1, 1);
    lp.closeMatrix();
    EXPECT_TRUE(lp.m_uState & CLP::STATE_PREPARED);
    dataErrorOf([&] { lp.startNormCtr(2, 1, 0.0); }); // closed
}

TEST(NormConeBuilders, SecondAllowKeepsTheConstraints) {
    CLP open;
    open.beSilent(true);
    open.openMatrix(0, 4, 0, true, false, 0, 0, 0);
    for (int j = 0; j < 4; ++j) open.addVar(j, 0u, 0.0, 0.0, 1.0);
    open.allowNormCtrs(1, 1);
    const int J[1] = {0};
    EXPECT_EQ(open.addNormCtr(1, 1, J, 2.0), 1);
    CNormCone* store = open.m_pNormCone;
    open.allowNormCtrs(3, 2); // grows the same store: nothing is lost or leaked
    EXPECT_EQ(open.m_pNormCone, store);
    EXPECT_GE(store->m_iMemSize, store->m_iMemUsed + 3 * 6);
    const int K[2] = {2, 3};
    EXPECT_EQ(open.addNormCtr(0, 2, K, 0.0), 2);
    EXPECT_EQ(store->m_piCtrMem[1], 1);
    EXPECT_EQ(CNormCone::constantOf(store->m_piCtrMem), 2.0);
    dataErrorOf([&] { open.allowNormCtrs(-1, 2); });
}

// Separation on a closed LP of three columns x1, x2, x3 with the cone ||(x1, x2)|| <= x3 + 1.
class Separation : public ::testing::Test {
protected:
    CLP lp;
    void SetUp() override {
        lp.beSilent(true);
        lp.preprocOff();
        lp.openMatrix(1, 3, 3, true, false, 0, 0, 0);
        for (int j = 0; j < 3; ++j) lp.addVar(j, 0u, 0.0, -10.0, 10.0);
        const int r = lp.addCtr(0, 0u, -CLP::INF, 100.0);
        for (int j = 0; j < 3; ++j) lp.addEntry(1.0, r, j);
        lp.allowNormCtrs(2, 2);
        const int J[2] = {0, 1};
        lp.addNormCtr(2, 2, J, 1.0);
        lp.closeMatrix();
    }
    int separate(const std::vector<double>& x, bool add, int maxCuts) {
        return lp.m_pNormCone->separate(true, &lp, x.data(), lp.m_piAuxBuf, lp.m_pdAuxBuf, add, maxCuts);
    }
    // The last row as (column -> coefficient) with its right side.
    std::vector<double> lastRow(double& rhs) {
        const int i = lp.m_iRowNum - 1;
        std::vector<double> row(3, 0.0);
        for (int e = lp.m_piRowFirst[i]; e >= 0; e = lp.m_piRowNext[e]) row[lp.m_piEntryCol[e]] += lp.m_pdEntryVal[e];
        rhs = lp.getRHS(i);
        return row;
    }
};

TEST_F(Separation, GradientCut) {
    EXPECT_EQ(separate({3, 4, 2}, true, 10), 1);
    ASSERT_EQ(lp.m_iRowNum, 2);
    EXPECT_TRUE(lp.m_puCtrType[1] & CLP::CTR_NORM_CUT);
    EXPECT_EQ(lp.m_piCtrHd[1], ~0);
    double rhs = 0;
    const std::vector<double> row = lastRow(rhs);
    EXPECT_DOUBLE_EQ(row[0], 0.6);
    EXPECT_DOUBLE_EQ(row[1], 0.8);
    EXPECT_DOUBLE_EQ(row[2], -1.0);
    EXPECT_DOUBLE_EQ(rhs, 1.0);
    EXPECT_FALSE(lp.m_puCtrType[1] & CLP::CTR_HAS_LHS);
}

TEST_F(Separation, NothingWithinTheTolerance) {
    EXPECT_EQ(separate({3, 4, 4}, true, 10), 0);
    // violated by less than the row tolerance: the cone counts as satisfied
    EXPECT_EQ(separate({3, 4, 4 - 0.5 * lp.m_dCtrTol}, true, 10), 0);
    EXPECT_EQ(lp.m_iRowNum, 1);
    EXPECT_EQ(separate({3, 4, 4 - 2 * lp.m_dCtrTol}, true, 10), 1);
}

TEST_F(Separation, ZeroMembersGiveTheBoundCut) {
    EXPECT_EQ(separate({0, 1e-14, -2}, true, 10), 1);
    double rhs = 0;
    const std::vector<double> row = lastRow(rhs);
    EXPECT_EQ(row[0], 0.0);
    EXPECT_EQ(row[1], 0.0);
    EXPECT_EQ(row[2], -1.0);
    EXPECT_EQ(rhs, 1.0);
}

TEST_F(Separation, SecondConeFoundAndCutsCounted) {
    // a second store record: ||x3|| <= x1 + 0, violated at x = (0, 0, 3) while the first is not
    const int J[1] = {2};
    lp.m_pNormCone->addCtr(0, 1, J, 0.0);
    EXPECT_EQ(separate({0, 0, 3}, false, 10), 1);
    EXPECT_EQ(lp.m_iRowNum, 1) << "without add nothing is added";
    EXPECT_EQ(separate({0, 0, 3}, true, 10), 1);
    ASSERT_EQ(lp.m_iRowNum, 2);
    double rhs = 0;
    const std::vector<double> row = lastRow(rhs);
    EXPECT_EQ(row[2], 1.0);
    EXPECT_EQ(row[0], -1.0);
    // both violated at (3, 4, -8): maxCuts 1 stops after the first
    EXPECT_EQ(separate({3, 4, -8}, true, 1), 1);
    EXPECT_EQ(separate({3, 4, -8}, true, 10), 2);
}

// Cuts along a ray r from x for the cone ||(x1, x2)|| <= x3 + 1: the cut at the ray's direction
// for a ray that leaves the cone, else the cut at the point far along the ray when it breaks the
// cone there, else nothing (the ray proves unboundedness).
TEST_F(Separation, AlongARay) {
    struct RayCase {
        const char* name;
        std::vector<double> x, ray;
        int cuts;
        std::vector<double> row; // the cut's coefficients when one is added
    };
    const double far = 1e6;
    const std::vector<RayCase> cases = {
        {"the ray leaves the cone", {0, 0, 0}, {1, 0, 0}, 1, {1, 0, -1}},
        {"the ray leaves by its right-hand column alone", {0, 0, 0}, {0, 0, -1}, 1, {0, 0, -1}},
        {"a ray inside the cone from a point that breaks it", {3, 4, 2}, {0, 0, 1}, 0, {}},
        {"a boundary ray along which the cone comes to hold", {0, 5, 0}, {1, 0, 1}, 0, {}},
        {"a boundary ray along which the cone stays broken", {5, 0, 0}, {1, 0, 1}, 1, {1, 0, -1}},
    };
    for (const RayCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int rows = lp.m_iRowNum;
        const int got =
            lp.m_pNormCone->separateAlongRay(&lp, c.x.data(), c.ray.data(), far, lp.m_piAuxBuf, lp.m_pdAuxBuf);
        EXPECT_EQ(got, c.cuts);
        ASSERT_EQ(lp.m_iRowNum, rows + c.cuts);
        if (c.cuts == 0) continue;
        double rhs = 0;
        const std::vector<double> row = lastRow(rhs);
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(row[j], c.row[j], 1e-9) << "column " << j;
        EXPECT_EQ(rhs, 1.0);
        // the cut's activity does not fall along the ray: the LP cannot run off that way
        double act = 0.0;
        for (int j = 0; j < 3; ++j) act += row[j] * c.ray[j];
        EXPECT_GE(act, -1e-9);
    }
}

TEST_F(Separation, RefusesAnIncompleteStore) {
    lp.m_pNormCone->startCtr(2, 1, 0.0);
    dataErrorOf([&] { separate({3, 4, 2}, true, 10); });
}

// The distance models solved with preprocessing on and off; the solution is read by handle.
TEST(NormConeModels, DistanceToPolyhedron) {
    for (const distmodel::Case& c : distmodel::cases()) {
        for (bool prep : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (prep ? " with" : " without") + " preprocessing");
            CLP lp;
            distmodel::build(c, lp, prep);
            ASSERT_TRUE(lp.m_uState & CLP::STATE_PREPARED);
            const int k = static_cast<int>(c.p.size());
            // Preprocessing removes the fixed column and substitutes x: the norm constraint's
            // columns move, and the record names them by their new indices.
            const int* rec = lp.m_pNormCone->m_piCtrMem;
            if (prep) {
                EXPECT_LT(lp.m_iColNum, 2 * k + 2);
            }
            EXPECT_EQ(lp.m_piVarHd[rec[1]], distmodel::tCol(k));
            for (int i = 0; i < k; ++i) EXPECT_EQ(lp.m_piVarHd[rec[CNormCone::HEADER_INTS + i]], distmodel::dCol(k, i));
            lp.optimize();
            ASSERT_TRUE(lp.isSolution());
            EXPECT_NEAR(lp.getObjVal(), c.distance, 1e-6);
            lp.setSolution();
            double dist = 0.0;
            std::vector<double> x(k);
            for (int i = 0; i < k; ++i) {
                x[i] = lp.getOptVarValue(distmodel::xCol(i));
                EXPECT_GE(x[i], c.lo[i] - 1e-9);
                EXPECT_LE(x[i], c.up[i] + 1e-9);
                EXPECT_NEAR(lp.getOptVarValue(distmodel::dCol(k, i)), x[i] - c.p[i], 1e-9);
                dist += (x[i] - c.p[i]) * (x[i] - c.p[i]);
            }
            for (size_t q = 0; q < c.a.size(); ++q) {
                double act = 0.0;
                for (int i = 0; i < k; ++i) act += c.a[q][i] * x[i];
                EXPECT_GE(act, c.rowLo[q] - 1e-9);
                EXPECT_LE(act, c.rowUp[q] + 1e-9);
            }
            EXPECT_NEAR(std::sqrt(dist), c.distance, 1e-6);
            EXPECT_NEAR(lp.getOptVarValue(distmodel::tCol(k)), c.distance, 1e-6);
            EXPECT_EQ(lp.getOptVarValue(distmodel::fixedCol()), 1.0);
        }
    }
}

} // namespace
