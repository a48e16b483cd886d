// Tests of scaling and unscaling.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "lp.h"
#include "mpsBuild.h"
#include "mpsData.h"
#include "scaleTestUtil.h"
#include "wideKernels.h"

using scaletest::MsgLP;
using scaletest::Snapshot;

namespace {

const int kMethods[] = {0, 1, 3, 4, 5, 6};

int maxAbsEntryExp(const CLP& lp) {
    int b = 0;
    for (int e = 0; e < lp.m_iEntryNum; ++e) {
        if (lp.m_pdEntryVal[e] == 0.0) continue;
        int F;
        std::frexp(lp.m_pdEntryVal[e], &F);
        b = std::max(b, std::abs(F - 1));
    }
    return b;
}

int maxAbsExponent(const CLP& lp) {
    int k = 0;
    for (int i = 0; i < lp.m_iRowNum; ++i) k = std::max(k, std::abs(static_cast<int>(lp.m_pcRowScale[i])));
    for (int j = 0; j < lp.m_iColNum; ++j) k = std::max(k, std::abs(static_cast<int>(lp.m_pcColScale[j])));
    return k;
}

// A 2x2 problem [[1, 1024], [1024, 1]] whose best min-max level is 5.
void buildCross(CLP& lp) {
    lp.openMatrix(2, 2, 4, false, false, 0, 0, 0);
    lp.addVar(0, 0u, 1.0, 0.0, 10.0);
    lp.addVar(1, 0u, 1.0, 0.0, 10.0);
    lp.addCtr(0, 0u, -CLP::INF, 4.0);
    lp.addCtr(1, 0u, -CLP::INF, 4.0);
    lp.addEntry(1.0, 0, 0);
    lp.addEntry(1024.0, 0, 1);
    lp.addEntry(1024.0, 1, 0);
    lp.addEntry(1.0, 1, 1);
}

} // namespace

TEST(Scale, ScaleThenUnscaleIsBitIdentical) {
    for (int method : kMethods) {
        for (unsigned seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE("method " + std::to_string(method) + " seed " + std::to_string(seed));
            MsgLP lp;
            lp.m_iScalingMethod = method;
            scaletest::buildRandom(lp, 6 + static_cast<int>(seed % 5), 8 + static_cast<int>(seed % 7), 0.4, 25, seed);
            const Snapshot before = Snapshot::of(lp);
            lp.scaleMatrix();
            EXPECT_TRUE(scaletest::scaledFrom(before, lp));
            lp.unscaleMatrix();
            EXPECT_TRUE(scaletest::identical(Snapshot::of(lp), before));
            EXPECT_EQ(lp.m_dObjMult, 1.0);
        }
    }
}

TEST(Scale, UnscaleAppliesTheObjectiveMultiplier) {
    MsgLP lp;
    scaletest::buildRandom(lp, 7, 9, 0.5, 20, 77);
    const Snapshot before = Snapshot::of(lp);
    lp.scaleMatrix();
    lp.m_dObjMult = 3.0;
    lp.unscaleMatrix();
    EXPECT_EQ(lp.m_dObjMult, 1.0);
    EXPECT_EQ(lp.m_iObjScaleExp, 0);
    for (int j = 0; j < lp.m_iColNum; ++j) EXPECT_EQ(lp.m_pdCost[j], before.cost[j] * 3.0);
    Snapshot after = Snapshot::of(lp);
    after.cost = before.cost;
    EXPECT_TRUE(scaletest::identical(after, before));
}

TEST(Scale, HeuristicMethodsThreeAndFiveAgree) {
    for (unsigned seed = 3; seed <= 10; ++seed) {
        MsgLP a, b, c, d;
        a.m_iScalingMethod = 3;
        b.m_iScalingMethod = 5;
        c.m_iScalingMethod = 4;
        d.m_iScalingMethod = 6;
        for (CLP* lp : {static_cast<CLP*>(&a), static_cast<CLP*>(&b), static_cast<CLP*>(&c), static_cast<CLP*>(&d)})
            scaletest::buildRandom(*lp, 9, 11, 0.35, 30, seed);
        a.scaleMatrix();
        b.scaleMatrix();
        c.scaleMatrix();
        d.scaleMatrix();
        EXPECT_TRUE(scaletest::identical(Snapshot::of(a), Snapshot::of(b)));
        EXPECT_TRUE(scaletest::identical(Snapshot::of(c), Snapshot::of(d)));
        EXPECT_EQ(a.msgs, b.msgs);
        EXPECT_EQ(c.msgs, d.msgs);
    }
}

TEST(Scale, NonScalableColumnsKeepExponentZero) {
    for (int method : kMethods) {
        for (unsigned seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE("method " + std::to_string(method) + " seed " + std::to_string(seed));
            MsgLP lp;
            lp.m_iScalingMethod = method;
            scaletest::buildRandom(lp, 8, 10, 0.5, 25, seed * 31);
            // Large sides make the shift of the factors move the others.
            for (int i = 0; i < lp.m_iRowNum; ++i)
                if (lp.m_puCtrType[i] & CLP::CTR_HAS_RHS) lp.setRHS(i, std::ldexp(lp.m_pdCtrSide[2 * i + 1], 40));
            for (int j = 0; j < lp.m_iColNum; j += 3) lp.extendVarType(j, CLP::VAR_IN_NORM_CTR);
            const Snapshot before = Snapshot::of(lp);
            lp.scaleMatrix();
            for (int j = 0; j < lp.m_iColNum; j += 3) {
                EXPECT_EQ(lp.m_pcColScale[j], 0) << "column " << j;
                EXPECT_EQ(lp.m_pdVarBd[2 * j], before.bd[2 * j]);
                EXPECT_EQ(lp.m_pdVarBd[2 * j + 1], before.bd[2 * j + 1]);
                EXPECT_EQ(lp.m_pdCost[j], std::ldexp(before.cost[j], lp.m_iObjScaleExp));
            }
            EXPECT_TRUE(scaletest::scaledFrom(before, lp));
            lp.unscaleMatrix();
            EXPECT_TRUE(scaletest::identical(Snapshot::of(lp), before));
        }
    }
}

TEST(Scale, ShiftMovesOnlyScalableColumns) {
    MsgLP lp;
    lp.openMatrix(2, 3, 4, false, false, 0, 0, 0);
    lp.addVar(0, 0u, 1.0, 0.0, 1e9);
    lp.addVar(1, 0u, 1.0, 0.0, 1e9);
    lp.addVar(2, 0u, 1.0, 0.0, 1e9);
    lp.addCtr(0, 0u, 1e9, 2e9);
    lp.addCtr(1, 0u, -CLP::INF, 3e9);
    lp.addEntry(1.0, 0, 0);
    lp.addEntry(1.0, 0, 1);
    lp.addEntry(1.0, 1, 1);
    lp.addEntry(1.0, 1, 2);
    lp.extendVarType(2, CLP::VAR_IN_NORM_CTR);
    for (int j = 0; j < 3; ++j) lp.m_pcColScale[j] = 0;
    for (int i = 0; i < 2; ++i) lp.m_pcRowScale[i] = 0;
    lp.SCL_ShiftScaleFactors();
    // Exponents of the scalable bounds and sides: E(1e9) = 29 (bounds), E(1e9) = 29, E(2e9) = 30,
    // E(3e9) = 31 (sides): lo = 29, hi = 31, d = (-29 - 1 - 31) / 4 = -15.
    EXPECT_EQ(lp.m_pcColScale[0], 15);
    EXPECT_EQ(lp.m_pcColScale[1], 15);
    EXPECT_EQ(lp.m_pcColScale[2], 0);
    EXPECT_EQ(lp.m_pcRowScale[0], -15);
    EXPECT_EQ(lp.m_pcRowScale[1], -15);
}

TEST(Scale, ExponentsStayInTheSignedByteRange) {
    // Entries from 2^-35 to 2^600 push every method against the signed-byte range.
    for (int method : kMethods) {
        SCOPED_TRACE("method " + std::to_string(method));
        MsgLP lp;
        lp.m_iScalingMethod = method;
        lp.openMatrix(3, 3, 6, false, false, 0, 0, 0);
        for (int j = 0; j < 3; ++j) lp.addVar(j, 0u, 1.0, 0.0, 4.0);
        lp.addCtr(0, 0u, -CLP::INF, 1.0);
        lp.addCtr(1, 0u, -CLP::INF, 1.0);
        lp.addCtr(2, 0u, 0.5, CLP::INF);
        lp.addEntry(std::ldexp(1.0, 600), 0, 0);
        lp.addEntry(std::ldexp(1.0, 590), 0, 1);
        lp.addEntry(std::ldexp(1.0, -30), 1, 1);
        lp.addEntry(std::ldexp(1.0, -35), 1, 2);
        lp.addEntry(1.0, 2, 0);
        lp.addEntry(std::ldexp(1.0, 300), 2, 2);
        ASSERT_EQ(lp.m_iEntryNum, 6);
        const Snapshot before = Snapshot::of(lp);
        lp.scaleMatrix();
        EXPECT_TRUE(scaletest::scaledFrom(before, lp));
        lp.unscaleMatrix();
        EXPECT_TRUE(scaletest::identical(Snapshot::of(lp), before));
    }
    // The heuristic row pass would want p = 1 - 601 = -600 for a row of 2^600: it stops at -4,
    // the bound of every method's exponents, and so does the column pass after it.
    MsgLP h;
    h.m_iScalingMethod = 5;
    h.openMatrix(2, 2, 2, false, false, 0, 0, 0);
    h.addVar(0, 0u, 1.0, 0.0, 1.0);
    h.addVar(1, 0u, 1.0, 0.0, 1.0);
    h.addCtr(0, 0u, -CLP::INF, 1.0);
    h.addCtr(1, 0u, -CLP::INF, 1.0);
    h.addEntry(std::ldexp(1.0, 600), 0, 0);
    h.addEntry(8.0, 1, 1);
    const Snapshot hb = Snapshot::of(h);
    h.scaleMatrix();
    EXPECT_EQ(h.m_pcRowScale[0], -4);
    EXPECT_EQ(h.m_pcColScale[0], -4);
    EXPECT_EQ(h.m_pdEntryVal[0], std::ldexp(1.0, 600 - 8));
    EXPECT_TRUE(scaletest::scaledFrom(hb, h));
    // The min-max labels: with a level of 600 the label g - gamma reaches 128 for the entry
    // 2^-35 beside 2^600 in one column; the exponents are clamped and consistent.
    MsgLP mm;
    mm.m_iScalingMethod = 0;
    mm.openMatrix(2, 2, 3, false, false, 0, 0, 0);
    mm.addVar(0, 0u, 1.0, 0.0, 1.0);
    mm.addVar(1, 0u, 1.0, 0.0, 1.0);
    mm.addCtr(0, 0u, -CLP::INF, 1.0);
    mm.addCtr(1, 0u, -CLP::INF, 1.0);
    mm.addEntry(std::ldexp(1.0, 600), 0, 0);
    mm.addEntry(std::ldexp(1.0, -35), 1, 0);
    mm.addEntry(1.0, 1, 1);
    const Snapshot mb = Snapshot::of(mm);
    mm.scaleMatrix();
    EXPECT_TRUE(scaletest::scaledFrom(mb, mm));
    mm.unscaleMatrix();
    EXPECT_TRUE(scaletest::identical(Snapshot::of(mm), mb));
}

TEST(Scale, MinMaxFindsTheBestLevel) {
    MsgLP lp;
    lp.m_iScalingMethod = 0;
    buildCross(lp);
    const Snapshot before = Snapshot::of(lp);
    lp.scaleMatrix();
    // The labels of level 5 ask for exponents of 5, which are held within 2^+-4: the entries
    // then span 2^6 instead of 2^10.
    EXPECT_EQ(maxAbsEntryExp(lp), 6);
    EXPECT_LE(maxAbsExponent(lp), 4);
    EXPECT_TRUE(scaletest::scaledFrom(before, lp));
    // The level test itself: 5 is feasible, 4 is not.
    MsgLP t;
    buildCross(t);
    std::vector<int> a(4), b(4);
    EXPECT_TRUE(t.SCL_estimateExponent(5, a.data(), b.data(), false));
    EXPECT_FALSE(t.SCL_estimateExponent(4, a.data(), b.data(), false));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(t.m_piAuxBuf[k], 0); // marks left cleared
}

TEST(Scale, IdealScalingNarrowsTheRange) {
    MsgLP lp;
    lp.m_iScalingMethod = 1;
    buildCross(lp);
    lp.scaleMatrix();
    EXPECT_LE(maxAbsEntryExp(lp), 6);
    for (unsigned seed = 1; seed <= 8; ++seed) {
        MsgLP r;
        scaletest::buildRandom(r, 10, 12, 0.3, 30, seed + 100);
        int minExp;
        const int before = r.SCL_getMaxEntryExponent(minExp);
        r.scaleMatrix();
        EXPECT_LE(r.SCL_getMaxEntryExponent(minExp), before);
    }
}

TEST(Scale, Messages) {
    // Entries with binary exponents within [-2, 2]: not scaled, the objective still is.
    MsgLP lp;
    lp.openMatrix(2, 2, 4, false, false, 0, 0, 0);
    lp.addVar(0, 0u, 1.0, 0.0, 1.0);
    lp.addVar(1, 0u, 1024.0, 0.0, 1.0);
    lp.addCtr(0, 0u, -CLP::INF, 1.0);
    lp.addCtr(1, 0u, -CLP::INF, 1.0);
    lp.addEntry(1.0, 0, 0);
    lp.addEntry(2.0, 0, 1);
    lp.addEntry(0.5, 1, 0);
    lp.addEntry(3.0, 1, 1);
    lp.scaleMatrix();
    ASSERT_EQ(lp.msgs.size(), 2u);
    EXPECT_EQ(lp.msgs[0], "Scaling...");
    EXPECT_EQ(lp.msgs[1], "Min exp = -1,  Max exp = 1\n");
    for (int i = 0; i < 2; ++i) EXPECT_EQ(lp.m_pcRowScale[i], 0);
    for (int j = 0; j < 2; ++j) EXPECT_EQ(lp.m_pcColScale[j], 0);
    // costs 1 and 1024: F = 1 and 11, mean 6, p = 1 - (1 + 11 + 24) / 6 = -5
    EXPECT_EQ(lp.m_iObjScaleExp, -5);
    EXPECT_EQ(lp.m_pdCost[1], 32.0);

    // No entry at all.
    MsgLP e;
    e.openMatrix(1, 1, 0, false, false, 0, 0, 0);
    e.addVar(0, 0u, 1.0, 0.0, 1.0);
    e.addCtr(0, 0u, -CLP::INF, 1.0);
    int minExp = 0;
    EXPECT_EQ(e.SCL_getMaxEntryExponent(minExp), -2147483647);
    EXPECT_EQ(minExp, 2147483647);
    e.scaleMatrix();
    ASSERT_EQ(e.msgs.size(), 2u);
    EXPECT_EQ(e.msgs[0], "Scaling...");
    EXPECT_EQ(e.msgs[1], "Min exp = 2147483647,  Max exp = -2147483647\n");

    // Only tiny entries: the minimum ignores them.
    MsgLP t;
    t.openMatrix(1, 2, 2, false, false, 0, 0, 0);
    t.addVar(0, 0u, 1.0, 0.0, 1.0);
    t.addVar(1, 0u, 1.0, 0.0, 1.0);
    t.addCtr(0, 0u, -CLP::INF, 1.0);
    t.addEntry(std::ldexp(1.0, -20), 0, 0);
    t.addEntry(std::ldexp(1.0, -17), 0, 1);
    EXPECT_EQ(t.SCL_getMaxEntryExponent(minExp), -17);
    EXPECT_EQ(minExp, 2147483647);

    // Method 2: nothing scaled, no message.
    MsgLP n;
    n.m_iScalingMethod = 2;
    scaletest::buildRandom(n, 5, 5, 0.5, 20, 5);
    const Snapshot nb = Snapshot::of(n);
    n.m_iObjScaleExp = 4;
    n.scaleMatrix();
    EXPECT_TRUE(n.msgs.empty());
    EXPECT_TRUE(scaletest::identical(Snapshot::of(n), nb));

    // Silent: scaled, no message.
    MsgLP s;
    s.beSilent(true);
    scaletest::buildRandom(s, 5, 5, 0.5, 20, 6);
    s.scaleMatrix();
    EXPECT_TRUE(s.msgs.empty());

    // A scaled problem: the line gives the statistics after scaling.
    MsgLP w;
    scaletest::buildRandom(w, 6, 6, 0.5, 20, 8);
    w.scaleMatrix();
    ASSERT_EQ(w.msgs.size(), 2u);
    int mn = 0;
    const int b = w.SCL_getMaxEntryExponent(mn);
    char expect[128];
    std::snprintf(expect, sizeof expect, "Min exp = %d,  Max exp = %d\n", mn, b);
    EXPECT_EQ(w.msgs[1], expect);
}

TEST(Scale, ObjectiveExponentCases) {
    struct Case {
        const char* name;
        std::vector<double> cost;
        int t;
    };
    const std::vector<Case> cases = {
        {"one shared exponent", {3.0, -2.5, 2.0}, 0},
        {"exponent below 3 in magnitude", {1.0, 8.0}, 0},
        {"costs 1 and 1024", {1.0, 1024.0}, -5},
        {"large costs", {std::ldexp(1.0, 30), std::ldexp(1.0, 40)}, -35},
        {"only tiny costs beside one", {std::ldexp(1.0, -12), 1e-13, 1.0}, 0},
        {"far spread: a + p < -16", {}, -7},
        {"zero costs only", {0.0, 0.0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> cost = c.cost;
        if (cost.empty()) { // 99 costs of F = -9 and one of F = 201
            cost.assign(99, std::ldexp(1.0, -10));
            cost.push_back(std::ldexp(1.0, 200));
        }
        const int n = static_cast<int>(cost.size());
        MsgLP lp;
        lp.openMatrix(0, n, 0, false, false, 0, 0, 0);
        for (int j = 0; j < n; ++j) lp.addVar(j, 0u, cost[j], 0.0, 1.0);
        lp.scaleMatrix();
        EXPECT_EQ(lp.m_iObjScaleExp, c.t);
        for (int j = 0; j < n; ++j) EXPECT_EQ(lp.m_pdCost[j], std::ldexp(cost[j], c.t));
    }
}

// A heuristic pass moves a line by what its entries ask for, as far as the bound of the exponents
// lets it, from wherever the line stands.
TEST(Scale, HeuristicStepStopsAtTheExponentBound) {
    struct Case {
        int current;
        long long wanted;
        int step;
    };
    const Case cases[] = {{0, 3, 3},   {0, -4, -4}, {0, 5, 4},   {0, -600, -4}, {3, 2, 1},
                          {-4, -1, 0}, {4, -9, -8}, {-2, 0, 0},  {2, 1000, 2},  {-4, 8, 8}};
    for (const Case& c : cases)
        EXPECT_EQ(CLP::SCL_heuristicStep(c.current, c.wanted), c.step) << c.current << " + " << c.wanted;
}

// [2^-8 2^11; 2^9 2^-12; 2^-12 2^12] spans 2^+-12.  The bounded averaging of the heuristic passes
// would leave it spanning 2^-14 .. 2^15: the matrix stays unscaled instead, and the data (costs of
// a single exponent, which the objective scaling leaves alone) are exactly as built.
TEST(Scale, HeuristicScalingThatWidensTheEntriesIsTakenOff) {
    const int exps[3][2] = {{-8, 11}, {9, -12}, {-12, 12}};
    for (const int method : {3, 4, 5, 6}) {
        SCOPED_TRACE("method " + std::to_string(method));
        MsgLP lp;
        lp.m_iScalingMethod = method;
        lp.openMatrix(3, 2, 6, false, false, 0, 0, 0);
        for (int j = 0; j < 2; ++j) lp.addVar(j, 0u, 1.0, 0.0, 3.0);
        for (int i = 0; i < 3; ++i) lp.addCtr(i, 0u, -CLP::INF, 5.0);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 2; ++j) lp.addEntry(std::ldexp(1.0, exps[i][j]), i, j);
        const Snapshot before = Snapshot::of(lp);
        lp.scaleMatrix();
        EXPECT_EQ(maxAbsExponent(lp), 0);
        EXPECT_TRUE(scaletest::identical(Snapshot::of(lp), before));
    }
}

TEST(Scale, NetlibRoundTrips) {
    const char* names[] = {"afiro", "adlittle", "blend", "sc50a", "share2b", "stocfor1", "kb2", "israel"};
    int read = 0;
    for (const char* name : names) {
        testmps::Problem p;
        std::string err;
        const std::string path = std::string(ZORVA_TEST_DATA) + "/netlib/" + name + ".mps.gz";
        if (!testmps::readFile(path, p, err)) continue;
        ++read;
        for (int method : kMethods) {
            SCOPED_TRACE(std::string(name) + " method " + std::to_string(method));
            MsgLP lp;
            lp.m_iScalingMethod = method;
            testmps::build(p, lp);
            lp.alignMatrixByColumns();
            const Snapshot before = Snapshot::of(lp);
            int minExp;
            const int b0 = lp.SCL_getMaxEntryExponent(minExp);
            lp.scaleMatrix();
            EXPECT_TRUE(scaletest::scaledFrom(before, lp));
            EXPECT_LE(lp.SCL_getMaxEntryExponent(minExp), b0);
            EXPECT_LE(maxAbsExponent(lp), 4);
            lp.unscaleMatrix();
            EXPECT_TRUE(scaletest::identical(Snapshot::of(lp), before));
        }
    }
    EXPECT_GT(read, 0) << "no netlib problem found under " << ZORVA_TEST_DATA;
}

namespace {

// A staircase of n rows: row i holds 1 in column i and 2^step in column i + 1, so balancing the
// entries asks for exponents that grow by step from one stage to the next.  Sides and lower bounds
// are 0 and upper bounds infinite, so the shift of the factors has nothing to act on.
void buildStaircase(CLP& lp, int n, int step) {
    lp.openMatrix(n, n + 1, 2 * n, false, false, 0, 0, 0);
    for (int j = 0; j <= n; ++j) lp.addVar(j, 0u, 1.0, 0.0, CLP::VAR_INF);
    for (int i = 0; i < n; ++i) lp.addCtr(i, 0u, 0.0, 0.0);
    for (int i = 0; i < n; ++i) {
        lp.addEntry(1.0, i, i);
        lp.addEntry(std::ldexp(1.0, step), i, i + 1);
    }
}

} // namespace

// The balancing of a staircase wants row and column exponents spread over n * step; the simplex
// tolerances act on scaled values, so every method holds every exponent within 2^+-4 and never
// leaves the entries spread wider than unscaled.  Shorter stairs stay fully balanced.
TEST(Scale, BalancingMethodsKeepExponentsInASaneRange) {
    struct Case {
        int n, step;
    };
    for (const int method : kMethods) {
        for (const Case c : {Case{12, 12}, Case{30, 7}, Case{3, 6}, Case{1, 20}}) {
            SCOPED_TRACE("method " + std::to_string(method) + " stairs " + std::to_string(c.n) + " step " +
                         std::to_string(c.step));
            MsgLP lp;
            lp.m_iScalingMethod = method;
            buildStaircase(lp, c.n, c.step);
            const Snapshot before = Snapshot::of(lp);
            int minExp;
            const int b0 = lp.SCL_getMaxEntryExponent(minExp);
            lp.scaleMatrix();
            EXPECT_LE(maxAbsExponent(lp), 4);
            EXPECT_LE(lp.SCL_getMaxEntryExponent(minExp), b0);
            EXPECT_LE(maxAbsEntryExp(lp), c.step);
            EXPECT_TRUE(scaletest::scaledFrom(before, lp));
            lp.unscaleMatrix();
            EXPECT_TRUE(scaletest::identical(Snapshot::of(lp), before));
        }
    }
    // A single step of 2^6 is balanced to entries within 2^+-3 with exponents inside the range.
    MsgLP one;
    buildStaircase(one, 1, 6);
    one.scaleMatrix();
    EXPECT_LE(maxAbsEntryExp(one), 3);
}

// On scrs8 and maros-r7 the ideal potentials drift (rows down, columns up) far beyond the column
// cap; the scaled matrix must still be no wider than the unscaled one, and every exponent stays
// in the sane range.
TEST(Scale, IdealScalingOnLongChainsOfNetlib) {
    for (const char* name : {"scrs8", "maros-r7", "pilot4", "grow7"}) {
        testmps::Problem p;
        std::string err;
        if (!testmps::readFile(std::string(ZORVA_TEST_DATA) + "/netlib/" + name + ".mps.gz", p, err)) continue;
        SCOPED_TRACE(name);
        MsgLP lp;
        testmps::build(p, lp);
        lp.alignMatrixByColumns();
        const Snapshot before = Snapshot::of(lp);
        int minExp;
        const int b0 = lp.SCL_getMaxEntryExponent(minExp);
        const int w0 = maxAbsEntryExp(lp);
        lp.scaleMatrix();
        EXPECT_LE(lp.SCL_getMaxEntryExponent(minExp), b0);
        EXPECT_LE(maxAbsEntryExp(lp), w0);
        EXPECT_LE(maxAbsExponent(lp), 4);
        EXPECT_TRUE(scaletest::scaledFrom(before, lp));
        lp.unscaleMatrix();
        EXPECT_TRUE(scaletest::identical(Snapshot::of(lp), before));
    }
}

namespace {

// Solves a netlib problem after setup(lp) and checks the optimum against its reference value and
// the returned point against every row and bound of the file.
template <class Setup>
void expectNetlibOptimum(const char* name, double optimum, Setup setup) {
    testmps::Problem p;
    std::string err;
    const std::string dir = std::string(ZORVA_TEST_DATA) + "/netlib/";
    if (!testmps::readFile(dir + name + ".mps.gz", p, err)) GTEST_SKIP() << err;
    CLP lp(name);
    lp.beSilent(true);
    setup(lp);
    testmps::build(p, lp);
    lp.closeMatrix();
    lp.optimize();
    ASSERT_TRUE(lp.isSolution());
    EXPECT_LE(testmps::relError(lp.getObjVal(), optimum), 1e-6) << lp.getObjVal();
    double* x = nullptr;
    int* hd = nullptr;
    const int count = lp.getSolution(x, hd);
    std::vector<double> values;
    ASSERT_TRUE(testmps::valuesByHandle(p, count, x, hd, values, err)) << err;
    const testmps::Check chk = testmps::checkPoint(p, values, 1e-6);
    EXPECT_TRUE(chk.ok) << chk.worst;
}

} // namespace

// scrs8 without preprocessing: with rows scaled down to 2^-30 the row tolerance meant 1e3 in the
// problem's units and the solve ended at a wrong optimum, under either balancing method.
TEST(Scale, Scrs8WithoutPreprocessingSolvesScaled) {
    for (const int method : {1, 0}) {
        SCOPED_TRACE("method " + std::to_string(method));
        expectNetlibOptimum("scrs8", 9.0429695380e+02, [method](CLP& lp) { // optimal.tsv
            lp.preprocOff();
            lp.m_iScalingMethod = method;
        });
    }
}

// After preprocessing, scorpion holds seven entries of about 2^-54 (remainders of cancellation).
// They are below the range of the exponent statistics, which give the min-max bisection levels
// up to 7, while those entries need a level of 15: the problem is solved unscaled, not with the
// labels of a failed test.
TEST(Scale, ScorpionSolvesWithMinMaxScaling) {
    expectNetlibOptimum("scorpion", 1.8781248227e+03, [](CLP& lp) { lp.m_iScalingMethod = 0; }); // optimal.tsv
}

namespace {

// A 2x2 block [[8, 1], [1, 2^-35]] beside 38 rows x_k <= 2 of a column each, all columns in
// [0, 10], maximising their sum: the optimum is 80 (x_1 = 4, x_k = 2). The cycle through the
// block's four entries sums their exponents to 3 - 35, so no level below 8 balances them, while
// the statistics give 3 (2^-35 is below their range); the extra rows and columns give the level
// test enough passes to run its labels past the exponent bound.
constexpr int kUnbalancedExtra = 38;
constexpr double kUnbalancedOptimum = 80.0;

void buildUnbalanceable(CLP& lp) {
    const int n = 2 + kUnbalancedExtra;
    lp.openMatrix(n, n, n + 2, false, false, 0, 0, 0);
    for (int j = 0; j < n; ++j) lp.addVar(j, 0u, 1.0, 0.0, 10.0);
    lp.addCtr(0, 0u, -CLP::INF, 4.0);
    lp.addCtr(1, 0u, -CLP::INF, 1.0);
    lp.addEntry(8.0, 0, 0);
    lp.addEntry(1.0, 0, 1);
    lp.addEntry(1.0, 1, 0);
    lp.addEntry(std::ldexp(1.0, -35), 1, 1);
    for (int k = 2; k < n; ++k) {
        lp.addCtr(k, 0u, -CLP::INF, 2.0);
        lp.addEntry(1.0, k, k);
    }
}

} // namespace

TEST(Scale, MinMaxLeavesUnscaledWhatNoLevelBalances) {
    MsgLP lp;
    lp.m_iScalingMethod = 0;
    buildUnbalanceable(lp);
    ASSERT_EQ(lp.m_iEntryNum, 2 + kUnbalancedExtra + 2);
    const Snapshot before = Snapshot::of(lp);
    lp.scaleMatrix();
    EXPECT_TRUE(scaletest::scaledFrom(before, lp));
    // Only the common shift of sides and bounds may act: every entry keeps its value.
    for (int e = 0; e < lp.m_iEntryNum; ++e)
        EXPECT_EQ(lp.m_pcRowScale[lp.m_piEntryRow[e]] + lp.m_pcColScale[lp.m_piEntryCol[e]], 0) << "entry " << e;

    CLP solved("unbalanced");
    solved.beSilent(true);
    solved.m_iScalingMethod = 0;
    solved.preprocOff();
    buildUnbalanceable(solved);
    solved.closeMatrix();
    solved.optimize();
    ASSERT_TRUE(solved.isSolution());
    EXPECT_NEAR(solved.getObjVal(), kUnbalancedOptimum, 1e-9);
}

namespace {

// A problem with the given entries (row-major, 0 = no entry), sides 0, columns in [0, inf) and
// cost 1, so that the shift of the factors has nothing to act on.
void buildDense(CLP& lp, int m, int n, const std::vector<double>& a, const std::vector<int>& pinned) {
    int nz = 0;
    for (double x : a) nz += x != 0.0 ? 1 : 0;
    lp.openMatrix(m, n, nz, false, false, 0, 0, 0);
    for (int j = 0; j < n; ++j) lp.addVar(j, 0u, 1.0, 0.0, CLP::VAR_INF);
    for (int i = 0; i < m; ++i) lp.addCtr(i, 0u, 0.0, 0.0);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i)
            if (a[static_cast<size_t>(i * n + j)] != 0.0) lp.addEntry(a[static_cast<size_t>(i * n + j)], i, j);
    for (int j : pinned) lp.extendVarType(j, CLP::VAR_IN_NORM_CTR);
}

} // namespace

// Exponents of the ideal method on matrices small enough to follow by hand.
// - 16 alone: the row falls by 4 in one step.
// - [8 32; 2 8]: steps of 2, 2 and 1 leave u = (-5, -3), v = (2, 0); rounding gives rows (-5, -3),
//   columns (2, 0), and the bound of the exponents holds the first row at -4.
// - [16 1] with the second column pinned: two steps of 2 leave u = -4, v = (0, 4); the pinned
//   column fixes the offset (0.5 + 4), so the row stays at 0 and the first column takes -4.
// - an empty row and column beside a lone 16 keep 0.
TEST(Scale, IdealScalingExponentsOfSmallMatrices) {
    struct Case {
        const char* name;
        int m, n;
        std::vector<double> a;
        std::vector<int> pinned; // columns that may not be scaled
        std::vector<int> rows, cols;
    };
    const Case cases[] = {
        {"single entry", 1, 1, {16.0}, {}, {-4}, {0}},
        {"rank one", 2, 2, {8.0, 32.0, 2.0, 8.0}, {}, {-4, -3}, {2, 0}},
        {"pinned column", 1, 2, {16.0, 1.0}, {1}, {0}, {-4, 0}},
        {"empty row and column", 3, 3, {0.0, 0.0, 0.0, 0.0, 16.0, 0.0, 0.0, 0.0, 0.0}, {}, {0, -4, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MsgLP lp;
        lp.m_iScalingMethod = 1;
        buildDense(lp, c.m, c.n, c.a, c.pinned);
        lp.scaleMatrix();
        std::vector<int> rows(lp.m_pcRowScale, lp.m_pcRowScale + lp.m_iRowNum);
        std::vector<int> cols(lp.m_pcColScale, lp.m_pcColScale + lp.m_iColNum);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(cols, c.cols);
    }
}

// The ideal method's exponents belong to the rows and columns, not to their order: the same sparse
// matrix with its rows and columns shuffled gets the same exponents, moved with them.  The entries
// are 2^(p_i + q_j) up to a few powers of two, so the method scales them and its rounds build
// chains of groups with several level differences; some cases pin a column.
TEST(Scale, IdealScalingDoesNotDependOnTheOrderOfRowsAndColumns) {
    const int m = 14, n = 17;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 gen(seed);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::uniform_int_distribution<int> lineExp(-4, 4), noise(-2, 2);
        std::vector<int> p(m), q(n);
        for (int& e : p) e = lineExp(gen);
        for (int& e : q) e = lineExp(gen);
        std::vector<double> a(static_cast<size_t>(m * n), 0.0);
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < n; ++j)
                if (unit(gen) < 0.3)
                    a[static_cast<size_t>(i * n + j)] =
                        std::ldexp(1.0 + unit(gen), p[i] + q[j] + noise(gen)) * (unit(gen) < 0.5 ? -1.0 : 1.0);
        std::vector<int> pinned;
        if (seed % 3 == 0) pinned.push_back(static_cast<int>(seed % n));
        std::vector<int> rowPerm(m), colPerm(n); // new position -> old position
        std::iota(rowPerm.begin(), rowPerm.end(), 0);
        std::iota(colPerm.begin(), colPerm.end(), 0);
        std::shuffle(rowPerm.begin(), rowPerm.end(), gen);
        std::shuffle(colPerm.begin(), colPerm.end(), gen);
        std::vector<double> b(a.size());
        std::vector<int> colPos(n);
        for (int jn = 0; jn < n; ++jn) colPos[colPerm[jn]] = jn;
        for (int in = 0; in < m; ++in)
            for (int jn = 0; jn < n; ++jn) b[static_cast<size_t>(in * n + jn)] = a[static_cast<size_t>(rowPerm[in] * n + colPerm[jn])];
        std::vector<int> pinnedB;
        for (int j : pinned) pinnedB.push_back(colPos[j]);

        MsgLP first, second;
        first.m_iScalingMethod = second.m_iScalingMethod = 1;
        buildDense(first, m, n, a, pinned);
        buildDense(second, m, n, b, pinnedB);
        first.scaleMatrix();
        second.scaleMatrix();
        bool anyScaled = false;
        for (int in = 0; in < m; ++in) {
            EXPECT_EQ(second.m_pcRowScale[in], first.m_pcRowScale[rowPerm[in]]) << "row " << rowPerm[in];
            anyScaled = anyScaled || first.m_pcRowScale[rowPerm[in]] != 0;
        }
        for (int jn = 0; jn < n; ++jn)
            EXPECT_EQ(second.m_pcColScale[jn], first.m_pcColScale[colPerm[jn]]) << "column " << colPerm[jn];
        EXPECT_TRUE(anyScaled);
    }
}

namespace {

// What the ideal method's rounds compute, followed entry by entry on a dense matrix (row-major,
// 0 = no entry) from level L: the potentials u (rows) and v (columns) it leaves, and how many
// rounds merged groups and reached level 2.  Groups are found from the reachability of the tight
// arcs between them, levels by relaxing the longest paths of the component graph, and the step as
// the smallest bound of the entries between groups one by one.
struct IdealReference {
    std::vector<double> u, v;
    int merges = 0;
    int deepRounds = 0;
};

IdealReference idealReference(int m, int n, const std::vector<double>& a, const std::vector<bool>& pinned, double L) {
    struct Entry {
        int i, j;
        double E;
    };
    std::vector<Entry> entries;
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) {
            const double x = a[static_cast<size_t>(i * n + j)];
            if (x == 0.0) continue;
            int F;
            std::frexp(x, &F);
            if (F - 1 >= -17) entries.push_back({i, j, static_cast<double>(F - 1)});
        }
    // Groups: the pinned columns together, every row, every other column.
    std::vector<int> rowG(static_cast<size_t>(m)), colG(static_cast<size_t>(n));
    int G = 0;
    bool anyPinned = false;
    for (int j = 0; j < n; ++j) anyPinned = anyPinned || pinned[static_cast<size_t>(j)];
    if (anyPinned) ++G;
    for (int i = 0; i < m; ++i) rowG[static_cast<size_t>(i)] = G++;
    for (int j = 0; j < n; ++j) colG[static_cast<size_t>(j)] = pinned[static_cast<size_t>(j)] ? 0 : G++;
    IdealReference ref;
    ref.u.assign(static_cast<size_t>(m), 0.0);
    ref.v.assign(static_cast<size_t>(n), 0.0);
    std::vector<double>& u = ref.u;
    std::vector<double>& v = ref.v;
    for (int round = 0; round < 100000 && L >= 0.49; ++round) {
        std::vector<double> x(entries.size());
        std::vector<std::vector<char>> reach(static_cast<size_t>(G), std::vector<char>(static_cast<size_t>(G), 0));
        for (size_t e = 0; e < entries.size(); ++e) {
            const Entry& en = entries[e];
            x[e] = en.E + u[static_cast<size_t>(en.i)] + v[static_cast<size_t>(en.j)];
            const int rg = rowG[static_cast<size_t>(en.i)], cg = colG[static_cast<size_t>(en.j)];
            if (rg == cg) continue;
            if (x[e] >= L - 0.1) reach[static_cast<size_t>(rg)][static_cast<size_t>(cg)] = 1;
            else if (x[e] <= 0.1 - L) reach[static_cast<size_t>(cg)][static_cast<size_t>(rg)] = 1;
        }
        std::vector<std::vector<char>> arc = reach;
        for (int k = 0; k < G; ++k)
            for (int g = 0; g < G; ++g)
                for (int h = 0; h < G; ++h)
                    if (reach[static_cast<size_t>(g)][static_cast<size_t>(k)] && reach[static_cast<size_t>(k)][static_cast<size_t>(h)])
                        reach[static_cast<size_t>(g)][static_cast<size_t>(h)] = 1;
        // Component of g: the group of the smallest number that reaches g and is reached from it.
        std::vector<int> comp(static_cast<size_t>(G), -1), first(static_cast<size_t>(G), -1);
        int newG = 0;
        for (int g = 0; g < G; ++g) {
            int root = g;
            for (int h = 0; h < g; ++h)
                if (reach[static_cast<size_t>(g)][static_cast<size_t>(h)] && reach[static_cast<size_t>(h)][static_cast<size_t>(g)]) {
                    root = h;
                    break;
                }
            if (root == g) first[static_cast<size_t>(g)] = newG++;
            comp[static_cast<size_t>(g)] = first[static_cast<size_t>(root)];
        }
        if (newG < G) ++ref.merges;
        std::vector<int> level(static_cast<size_t>(newG), 0);
        for (int pass = 0; pass < newG; ++pass)
            for (int g = 0; g < G; ++g)
                for (int h = 0; h < G; ++h) {
                    const int cg = comp[static_cast<size_t>(g)], ch = comp[static_cast<size_t>(h)];
                    if (arc[static_cast<size_t>(g)][static_cast<size_t>(h)] && cg != ch)
                        level[static_cast<size_t>(cg)] = std::max(level[static_cast<size_t>(cg)], level[static_cast<size_t>(ch)] + 1);
                }
        for (int& g : rowG) g = comp[static_cast<size_t>(g)];
        for (int& g : colG) g = comp[static_cast<size_t>(g)];
        G = newG;
        if (G <= 1 || entries.empty()) break;
        if (*std::max_element(level.begin(), level.end()) >= 2) ++ref.deepRounds;
        double t = 1e20;
        for (size_t e = 0; e < entries.size(); ++e) {
            const int rg = rowG[static_cast<size_t>(entries[e].i)], cg = colG[static_cast<size_t>(entries[e].j)];
            if (rg == cg) continue;
            const int dd = level[static_cast<size_t>(rg)] - level[static_cast<size_t>(cg)];
            double c;
            if (dd > 0) c = (L + x[e]) / (dd + 1);
            else if (dd < 0) c = (L - x[e]) / (1 - dd);
            else c = std::min(L + x[e], L - x[e]);
            if (c < t) t = c;
        }
        if (t > 1000) break;
        L -= t;
        for (int i = 0; i < m; ++i) u[static_cast<size_t>(i)] -= level[static_cast<size_t>(rowG[static_cast<size_t>(i)])] * t;
        for (int j = 0; j < n; ++j) v[static_cast<size_t>(j)] += level[static_cast<size_t>(colG[static_cast<size_t>(j)])] * t;
    }
    return ref;
}

} // namespace

// The ideal method's potentials (left in the double work array) are bit for bit those of its
// rounds followed entry by entry, on sparse matrices of several shapes whose entries are
// 2^(p_i + q_j) up to a few powers of two: rounds merge groups into components of several groups,
// reach levels of 2 and more, and some cases pin columns.  In the shapes with exact powers of two
// many entries tie at the level, so that most entries between groups give arcs in every round.
namespace {

// Runs the ideal method on random matrices and compares its potentials bit for bit with those of
// the rounds made entry by entry (idealReference).
void checkPotentialsAgainstRounds() {
    struct Shape {
        int m, n;
        double density;
        bool exactPowers;
    };
    int merges = 0, deepRounds = 0;
    for (const Shape s : {Shape{14, 17, 0.3, false}, Shape{25, 9, 0.25, false}, Shape{6, 30, 0.4, false},
                          Shape{1, 12, 1.0, false}, Shape{12, 1, 1.0, false}, Shape{20, 24, 0.3, true},
                          Shape{8, 40, 0.5, true}}) {
        for (unsigned seed = 1; seed <= 10; ++seed) {
            SCOPED_TRACE("shape " + std::to_string(s.m) + "x" + std::to_string(s.n) + " seed " + std::to_string(seed));
            std::mt19937 gen(seed * 7919u + static_cast<unsigned>(s.m));
            std::uniform_real_distribution<double> unit(0.0, 1.0);
            std::uniform_int_distribution<int> lineExp(-5, 5), noise(-3, 3);
            std::vector<int> p(static_cast<size_t>(s.m)), q(static_cast<size_t>(s.n));
            for (int& e : p) e = lineExp(gen);
            for (int& e : q) e = lineExp(gen);
            std::vector<double> a(static_cast<size_t>(s.m * s.n), 0.0);
            for (int i = 0; i < s.m; ++i)
                for (int j = 0; j < s.n; ++j)
                    if (unit(gen) < s.density)
                    {
                        const double mantissa = s.exactPowers ? 1.0 : 1.0 + unit(gen);
                        a[static_cast<size_t>(i * s.n + j)] =
                            std::ldexp(mantissa, p[static_cast<size_t>(i)] + q[static_cast<size_t>(j)] + noise(gen)) *
                            (unit(gen) < 0.5 ? -1.0 : 1.0);
                    }
            std::vector<int> pinned;
            std::vector<bool> isPinned(static_cast<size_t>(s.n), false);
            if (seed % 3 == 0 && s.n > 1) {
                for (int j : {static_cast<int>(seed) % s.n, static_cast<int>(seed * 5) % s.n}) {
                    if (isPinned[static_cast<size_t>(j)]) continue;
                    pinned.push_back(j);
                    isPinned[static_cast<size_t>(j)] = true;
                }
            }
            MsgLP lp;
            lp.m_iScalingMethod = 1;
            buildDense(lp, s.m, s.n, a, pinned);
            int minExp;
            const int b = lp.SCL_getMaxEntryExponent(minExp);
            if (b <= 2) continue; // not scaled at all
            const IdealReference ref = idealReference(s.m, s.n, a, isPinned, b);
            merges += ref.merges;
            deepRounds += ref.deepRounds;
            lp.scaleMatrix();
            for (int i = 0; i < s.m; ++i)
                EXPECT_EQ(std::memcmp(&lp.m_pdAuxBuf[i], &ref.u[static_cast<size_t>(i)], sizeof(double)), 0)
                    << "row " << i << ": " << lp.m_pdAuxBuf[i] << " against " << ref.u[static_cast<size_t>(i)];
            for (int j = 0; j < s.n; ++j)
                EXPECT_EQ(std::memcmp(&lp.m_pdAuxBuf[s.m + j], &ref.v[static_cast<size_t>(j)], sizeof(double)), 0)
                    << "column " << j << ": " << lp.m_pdAuxBuf[s.m + j] << " against " << ref.v[static_cast<size_t>(j)];
        }
    }
    EXPECT_GT(merges, 0);
    EXPECT_GT(deepRounds, 0);
}

// Puts the wide kernels in the given setting for its lifetime.
class WideKernelSetting {
public:
    explicit WideKernelSetting(bool on) : m_before(zorva::enableWideKernels(on)) {}
    ~WideKernelSetting() { zorva::enableWideKernels(m_before); }

private:
    bool m_before;
};

} // namespace

// The rounds with and without the wide kernels (the two only differ where the processor offers
// them).
TEST(Scale, IdealScalingPotentialsMatchTheRoundsEntryByEntry) {
    for (const bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "wide kernels" : "plain loops");
        const WideKernelSetting setting(wide);
        checkPotentialsAgainstRounds();
    }
}

// On netlib problems with long columns, many rounds and merges, the exponents and potentials do not
// depend on whether the wide kernels run.
TEST(Scale, IdealScalingIsTheSameWithAndWithoutWideKernels) {
    int compared = 0;
    for (const char* name : {"agg2", "25fv47", "sctap1", "pilot4", "stocfor1"}) {
        testmps::Problem p;
        std::string err;
        if (!testmps::readFile(std::string(ZORVA_TEST_DATA) + "/netlib/" + name + ".mps.gz", p, err)) continue;
        SCOPED_TRACE(name);
        std::vector<Snapshot> scaled;
        std::vector<std::vector<double>> potentials;
        for (const bool wide : {true, false}) {
            const WideKernelSetting setting(wide);
            MsgLP lp;
            lp.m_iScalingMethod = 1;
            testmps::build(p, lp);
            lp.alignMatrixByColumns();
            lp.scaleMatrix();
            scaled.push_back(Snapshot::of(lp));
            potentials.emplace_back(lp.m_pdAuxBuf, lp.m_pdAuxBuf + lp.m_iRowNum + lp.m_iColNum);
        }
        EXPECT_TRUE(scaletest::identical(scaled[0], scaled[1]));
        ASSERT_EQ(potentials[0].size(), potentials[1].size());
        EXPECT_EQ(std::memcmp(potentials[0].data(), potentials[1].data(), sizeof(double) * potentials[0].size()), 0);
        ++compared;
    }
    EXPECT_GT(compared, 0) << "no netlib problem found under " << ZORVA_TEST_DATA;
}
