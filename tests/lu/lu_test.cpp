// Tests of CLU: factorisation and solves over a table of random sparse
// nonsingular matrices, factors independent of the elimination's work space, sparse against
// dense solves, column and row replacements and appended
// positions against fresh factorisations, singular bases, out multiplicators, memory growth
// with its log lines, dimension 0, copies.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "luFixture.h"

using namespace lutest;

namespace {

const double kDropTol = 3.666852862501042e-11;
const double kPivTol = 1e-9;

std::vector<double> randomVec(std::mt19937& rng, int k) {
    std::uniform_real_distribution<double> uni(-1.0, 1.0);
    std::vector<double> v(k);
    for (double& x : v) x = uni(rng);
    return v;
}

// Sparse right-hand side with up to `nnz` nonzeros (dense copy returned as well).
void randomSparse(std::mt19937& rng, int k, int nnz, std::vector<int>& idx, std::vector<double>& val,
                  std::vector<double>& dense) {
    std::uniform_int_distribution<int> pick(0, k - 1);
    std::uniform_real_distribution<double> uni(0.5, 1.5);
    dense.assign(k, 0.0);
    idx.assign(2 * static_cast<size_t>(k) + 1, 0);
    val.assign(static_cast<size_t>(k) + 1, 0.0);
    int n = 0;
    for (int t = 0; t < nnz; ++t) {
        const int i = pick(rng);
        if (dense[i] != 0.0) continue;
        dense[i] = uni(rng);
        idx[n] = i;
        val[n] = dense[i];
        ++n;
    }
    idx.resize(2 * static_cast<size_t>(k) + 1);
    val.resize(static_cast<size_t>(k) + 1);
    idx[2 * static_cast<size_t>(k)] = n; // count kept behind the arrays
}

// Checks that the sparse result (n, idx, val) equals the dense one on its indices and that
// every nonzero of the dense one is present.
void expectSparseEqualsDense(int n, const std::vector<int>& idx, const std::vector<double>& val,
                             const std::vector<double>& dense, const char* what, double tol) {
    const int k = static_cast<int>(dense.size());
    std::vector<int> seen(k, -1);
    const double scale = 1.0 + maxAbs(dense);
    for (int t = 0; t < n; ++t) {
        ASSERT_GE(idx[t], 0) << what;
        ASSERT_LT(idx[t], k) << what;
        ASSERT_EQ(seen[idx[t]], -1) << what << ": index stored twice";
        seen[idx[t]] = t;
        EXPECT_NEAR(val[t], dense[idx[t]], tol * scale) << what << " at " << idx[t];
    }
    for (int i = 0; i < k; ++i)
        // an absent multiplicator line is appended only above the drop tolerance
        if (std::fabs(dense[i]) > std::max(1e-10, tol) * scale) {
            EXPECT_GE(seen[i], 0) << what << ": dense nonzero " << i << " (" << dense[i] << ") missing";
        }
}

// A problem with a square basis of size k (columns 0..k-1 over rows 0..k-1 are nonsingular),
// extraRows further real rows, extraCols further columns, and a unit "bound row" for every
// column behind the real rows (row boundRow0 + j has a single 1 in column j).
struct Problem {
    int k = 0;
    int realRows = 0;
    int boundRow0 = 0;
};

Problem buildProblem(LuFixture& fx, std::mt19937& rng, int k, double density, Kind kind, int extraRows,
                     int extraCols) {
    Problem pb;
    pb.k = k;
    pb.realRows = k + extraRows;
    const int n = k + extraCols;
    pb.boundRow0 = pb.realRows;
    std::vector<Column> cols = randomSquare(rng, k, density, kind);
    cols.resize(n);
    std::uniform_real_distribution<double> uni(-1.0, 1.0);
    std::uniform_real_distribution<double> prob(0.0, 1.0);
    std::uniform_int_distribution<int> pickRow(0, pb.realRows - 1);
    const double d = std::max(density, 3.0 / std::max(1, pb.realRows));
    for (int j = 0; j < n; ++j) {
        const int r0 = j < k ? k : 0;
        for (int i = r0; i < pb.realRows; ++i)
            if (prob(rng) < d) cols[j].push_back({i, uni(rng)});
        if (j >= k && cols[j].empty()) cols[j].push_back({pickRow(rng), 1.0 + prob(rng)});
        cols[j].push_back({pb.boundRow0 + j, 1.0});
    }
    fx.setMatrix(pb.realRows + n, cols);
    std::vector<int> tight(k), basic(k);
    for (int i = 0; i < k; ++i) tight[i] = basic[i] = i;
    std::shuffle(tight.begin(), tight.end(), rng);
    std::shuffle(basic.begin(), basic.end(), rng);
    fx.setBasis(tight, basic);
    return pb;
}

// Solves with B and B^T for random right-hand sides and checks the residuals; returns the worst.
double checkSolves(CLU& lu, LuFixture& fx, std::mt19937& rng, double tol, const char* what) {
    const int k = fx.k();
    EXPECT_EQ(lu.m_iDim, k) << what;
    const std::vector<double> B = fx.denseB();
    double worst = 0.0;
    for (int rep = 0; rep < 2; ++rep) {
        std::vector<double> b = randomVec(rng, k), x = b;
        lu.solve(x.data());
        const double r1 = relResidual(B, k, x, b, false);
        EXPECT_LT(r1, tol) << what << " solve";
        std::vector<double> c = randomVec(rng, k), y = c;
        lu.solveTr(y.data());
        const double r2 = relResidual(B, k, y, c, true);
        EXPECT_LT(r2, tol) << what << " solveTr";
        worst = std::max(worst, std::max(r1, r2));
    }
    return worst;
}

// Sparse solves (with and without a position map) against the dense ones. Without
// multiplicators both run the same arithmetic: the values must agree to rounding. With them the
// sparse multiplicator solves leave out new values at or below the drop tolerance,
// which element growth of the updates can magnify: then the sparse result must solve the system
// itself (relative residual below resTol) and agree with the dense one where that is not tiny.
void checkSparse(CLU& lu, LuFixture& fx, std::mt19937& rng, const char* what, double resTol = 1e-9) {
    const int k = fx.k();
    const std::vector<double> B = fx.denseB();
    const bool exact = lu.m_iMultNum == 0;
    for (int rep = 0; rep < 3; ++rep) {
        const int nnz = rep == 0 ? 1 : (rep == 1 ? 3 : std::max(1, k / 3));
        for (int tr = 0; tr < 2; ++tr) {
            std::vector<int> idx;
            std::vector<double> val, dense;
            randomSparse(rng, k, nnz, idx, val, dense);
            const std::vector<double> rhs = dense;
            int n = idx[2 * static_cast<size_t>(k)];
            std::vector<int> pos(static_cast<size_t>(k) + 1, -7);
            for (int t = 0; t < n; ++t) pos[idx[t]] = t;
            std::vector<int> idx2 = idx;
            std::vector<double> val2 = val;
            int n2 = n;
            if (tr == 0) {
                lu.solve(dense.data());
                lu.sparseSolve(n, idx.data(), val.data(), pos.data());
                lu.sparseSolve(n2, idx2.data(), val2.data(), nullptr);
            } else {
                lu.solveTr(dense.data());
                lu.sparseSolveTr(n, idx.data(), val.data(), pos.data());
                lu.sparseSolveTr(n2, idx2.data(), val2.data(), nullptr);
            }
            const char* name = tr == 0 ? "sparseSolve" : "sparseSolveTr";
            if (exact) {
                expectSparseEqualsDense(n, idx, val, dense, name, 1e-13);
                expectSparseEqualsDense(n2, idx2, val2, dense, name, 1e-13);
            } else {
                for (int v = 0; v < 2; ++v) {
                    const int nn = v == 0 ? n : n2;
                    const std::vector<int>& ii = v == 0 ? idx : idx2;
                    const std::vector<double>& vv = v == 0 ? val : val2;
                    std::vector<double> x(k, 0.0);
                    for (int t = 0; t < nn; ++t) x[ii[t]] = vv[t];
                    EXPECT_LT(relResidual(B, k, x, rhs, tr != 0), resTol) << what << " " << name;
                    expectSparseEqualsDense(nn, ii, vv, dense, name, std::max(1e-9, 1e3 * resTol));
                }
            }
            for (int t = 0; t < n; ++t) EXPECT_EQ(pos[idx[t]], t) << what;
        }
    }
}

std::unique_ptr<CLU> makeLU(LuFixture& fx, int maxMults = 50) {
    const int k = std::max(1, fx.k());
    return std::unique_ptr<CLU>(new CLU(fx.lp.get(), k, 4 * k, maxMults, kDropTol, kPivTol));
}

} // namespace

// ---------------------------------------------------------------------------------------
// Factorisation and solves
// ---------------------------------------------------------------------------------------

TEST(LuFactor, TableOfRandomMatrices) {
    const int sizes[] = {1, 2, 3, 5, 8, 20, 50, 120, 300};
    const double densities[] = {0.0, 0.02, 0.1, 0.4};
    const Kind kinds[] = {Kind::Random, Kind::Triangular, Kind::Scaled, Kind::Slack, Kind::Dense};
    std::mt19937 rng(12345);
    double worst = 0.0;
    int cases = 0;
    for (int k : sizes) {
        for (double dens : densities) {
            for (Kind kind : kinds) {
                if (kind == Kind::Dense && (dens != 0.0 || k > 120)) continue;
                if (k >= 300 && dens > 0.1) continue;
                LuFixture fx;
                buildProblem(fx, rng, k, dens, kind, 2, 2);
                auto lu = makeLU(fx);
                std::ostringstream what;
                what << "k=" << k << " density=" << dens << " kind=" << static_cast<int>(kind);
                ASSERT_NO_THROW(lu->updatePartition(false)) << what.str();
                EXPECT_EQ(lu->m_iMultNum, 0);
                worst = std::max(worst, checkSolves(*lu, fx, rng, 1e-9, what.str().c_str()));
                checkSparse(*lu, fx, rng, what.str().c_str());
                ++cases;
            }
        }
    }
    EXPECT_GT(cases, 100);
    RecordProperty("worst_residual", std::to_string(worst));
}

TEST(LuFactor, InvariantsAfterFactorisation) {
    std::mt19937 rng(7);
    LuFixture fx;
    buildProblem(fx, rng, 60, 0.08, Kind::Random, 0, 0);
    auto lu = makeLU(fx);
    lu->updatePartition(false);
    const int k = lu->m_iDim;
    EXPECT_EQ(lu->m_iFreeEntry, CLU::NIL);
    int inL = 0, inU = 0;
    for (int c = 0; c < k; ++c) {
        for (int e = lu->m_piLColFirst[c]; e != CLU::NIL; e = lu->m_piColNext[e]) {
            EXPECT_GT(lu->m_piRowPos[lu->m_piEntryRow[e]], lu->m_piColPos[c]);
            EXPECT_GT(std::fabs(lu->m_pdEntryVal[e]), kDropTol);
            ++inL;
        }
        for (int e = lu->m_piUColFirst[c]; e != CLU::NIL; e = lu->m_piColNext[e]) {
            EXPECT_LT(lu->m_piRowPos[lu->m_piEntryRow[e]], lu->m_piColPos[c]);
            ++inU;
        }
    }
    EXPECT_EQ(inL + inU, lu->m_iEntryNum);
    for (int p = 0; p < k; ++p) {
        EXPECT_EQ(lu->m_piFacPosRow[p], lu->m_piPosRow[p]);
        EXPECT_EQ(lu->m_piRowPos[lu->m_piPosRow[p]], p);
        EXPECT_EQ(lu->m_piColPos[lu->m_piPosCol[p]], p);
    }
}

// The elimination keeps the active submatrix in copies that grow and are compacted as the
// fill-in requires; the factors must not depend on that. A fill-heavy basis is factorised once
// from fresh copies (which then move lines, compact and grow) and again from the grown copies
// holding the first run's leftovers: pool entries, permutations and pivots agree bit for bit.
TEST(LuFactor, FactorsDoNotDependOnTheWorkSpace) {
    struct Case {
        int k;
        double density;
        Kind kind;
        bool fills; // much fill-in: the copies outgrow their first size
    };
    const Case cases[] = {
        {200, 0.05, Kind::Random, true}, {300, 0.02, Kind::Slack, false}, {60, 0.0, Kind::Dense, false}};
    std::mt19937 rng(2024);
    for (const Case& cs : cases) {
        LuFixture fx;
        buildProblem(fx, rng, cs.k, cs.density, cs.kind, 0, 0);
        auto lu = makeLU(fx);
        lu->updatePartition(false);
        const int k = lu->m_iDim;
        long long nnz = 0;
        for (int c = 0; c < k; ++c) nnz += static_cast<long long>(fx.cols[fx.basicCol[c]].size());
        // the first copies hold twice B and its spare room: growing beyond shows compactions
        if (cs.fills) {
            EXPECT_GT(lu->m_iActColCap, 2 * (nnz + CLU::ACT_ROOM_MIN * k)) << cs.k;
            EXPECT_GT(lu->m_iActRowCap, 2 * (nnz + CLU::ACT_ROOM_MIN * k)) << cs.k;
        }
        const int n = lu->m_iEntryNum;
        const std::vector<int> rows(lu->m_piEntryRow, lu->m_piEntryRow + n);
        const std::vector<int> cols(lu->m_piEntryCol, lu->m_piEntryCol + n);
        const std::vector<double> vals(lu->m_pdEntryVal, lu->m_pdEntryVal + n);
        const std::vector<int> posRow(lu->m_piPosRow, lu->m_piPosRow + k);
        const std::vector<int> posCol(lu->m_piPosCol, lu->m_piPosCol + k);
        const std::vector<double> diag(lu->m_pdDiag, lu->m_pdDiag + k);
        lu->updatePartition(false);
        ASSERT_EQ(lu->m_iEntryNum, n) << cs.k;
        EXPECT_EQ(std::vector<int>(lu->m_piEntryRow, lu->m_piEntryRow + n), rows) << cs.k;
        EXPECT_EQ(std::vector<int>(lu->m_piEntryCol, lu->m_piEntryCol + n), cols) << cs.k;
        EXPECT_EQ(0, std::memcmp(lu->m_pdEntryVal, vals.data(), sizeof(double) * n)) << cs.k;
        EXPECT_EQ(std::vector<int>(lu->m_piPosRow, lu->m_piPosRow + k), posRow) << cs.k;
        EXPECT_EQ(std::vector<int>(lu->m_piPosCol, lu->m_piPosCol + k), posCol) << cs.k;
        EXPECT_EQ(0, std::memcmp(lu->m_pdDiag, diag.data(), sizeof(double) * k)) << cs.k;
        checkSolves(*lu, fx, rng, 1e-9, "refactorised");
        checkSparse(*lu, fx, rng, "refactorised");
    }
}

// Sparse bases whose elimination mixes singleton pivots, which move other lines to new
// positions without a new sort of the count buckets, with searches that go on into buckets
// listed before those moves: the search must still walk such a bucket by the keys its lines
// were listed with. Factor and solve on a table of them.
TEST(LuFactor, SearchesBetweenSortsOfTheCountBuckets) {
    const int sizes[] = {120, 250};
    const Kind kinds[] = {Kind::Random, Kind::Scaled};
    std::mt19937 rng(31);
    for (int k : sizes) {
        for (Kind kind : kinds) {
            for (int rep = 0; rep < 4; ++rep) {
                LuFixture fx;
                buildProblem(fx, rng, k, 0.02, kind, 0, 0);
                auto lu = makeLU(fx);
                std::ostringstream what;
                what << "k=" << k << " kind=" << static_cast<int>(kind) << " rep=" << rep;
                ASSERT_NO_THROW(lu->updatePartition(false)) << what.str();
                checkSolves(*lu, fx, rng, 1e-9, what.str().c_str());
                checkSparse(*lu, fx, rng, what.str().c_str());
            }
        }
    }
}

TEST(LuFactor, SingularBasisThrowsDegenerate) {
    std::mt19937 rng(3);
    // two equal columns
    {
        LuFixture fx;
        std::vector<Column> cols = randomSquare(rng, 6, 0.3, Kind::Random);
        cols[4] = cols[1];
        fx.setMatrix(6, cols);
        fx.setBasis({0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5});
        auto lu = makeLU(fx);
        try {
            lu->updatePartition(false);
            FAIL() << "no exception";
        } catch (CDegenException* e) {
            EXPECT_STREQ(e->m_cpMsg, "CLU::factor(): degenerate basis");
            EXPECT_STREQ(fx.lp->m_cpMsgBuf, "CLU::factor(): degenerate basis");
            delete e;
        }
        // a nonsingular basis afterwards factorises again
        std::vector<Column> ok = randomSquare(rng, 6, 0.3, Kind::Random);
        fx.setMatrix(6, ok);
        fx.setBasis({0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5});
        ASSERT_NO_THROW(lu->updatePartition(false));
        checkSolves(*lu, fx, rng, 1e-9, "after failure");
    }
    // a column whose coefficients are all at or below the drop tolerance
    {
        LuFixture fx;
        std::vector<Column> cols = randomSquare(rng, 5, 0.2, Kind::Random);
        for (auto& e : cols[2]) e.second = 1e-12;
        fx.setMatrix(5, cols);
        fx.setBasis({0, 1, 2, 3, 4}, {0, 1, 2, 3, 4});
        auto lu = makeLU(fx);
        EXPECT_THROW(
            {
                try {
                    lu->updatePartition(false);
                } catch (CDegenException* e) {
                    delete e;
                    throw 1;
                }
            },
            int);
    }
    // numerically singular: a column that is a combination of two others
    {
        LuFixture fx;
        std::vector<Column> cols = randomSquare(rng, 8, 1.0, Kind::Dense);
        std::vector<double> dense(8, 0.0);
        for (auto& e : cols[0]) dense[e.first] += e.second;
        for (auto& e : cols[1]) dense[e.first] += 2.0 * e.second;
        cols[5].clear();
        for (int i = 0; i < 8; ++i)
            if (dense[i] != 0.0) cols[5].push_back({i, dense[i]});
        fx.setMatrix(8, cols);
        fx.setBasis({0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7});
        auto lu = makeLU(fx);
        bool thrown = false;
        try {
            lu->updatePartition(false);
        } catch (CDegenException* e) {
            thrown = true;
            delete e;
        }
        EXPECT_TRUE(thrown);
    }
}

TEST(LuFactor, CarefulModeOnHugeAndTinyPivots) {
    std::mt19937 rng(11);
    for (int rep = 0; rep < 20; ++rep) {
        LuFixture fx;
        std::vector<Column> cols = randomSquare(rng, 12, 0.4, Kind::Random);
        // a huge entry (above 1e9) and tiny ones (below 0.001) in several columns
        cols[rep % 12].push_back({(rep + 5) % 12, 0.0});
        for (auto& col : cols)
            for (auto& e : col)
                if (e.second == 0.0) e.second = 3e10;
        for (auto& e : cols[(rep + 3) % 12]) e.second *= 1e-5;
        // merge duplicates created above
        for (auto& col : cols) {
            std::sort(col.begin(), col.end());
            Column merged;
            for (auto& e : col) {
                if (!merged.empty() && merged.back().first == e.first) merged.back().second += e.second;
                else merged.push_back(e);
            }
            col = merged;
        }
        fx.setMatrix(12, cols);
        std::vector<int> id(12);
        for (int i = 0; i < 12; ++i) id[i] = i;
        fx.setBasis(id, id);
        auto lu = makeLU(fx);
        ASSERT_NO_THROW(lu->updatePartition(false));
        EXPECT_EQ(lu->m_iSearchLimit, 20); // back in the normal mode
        checkSolves(*lu, fx, rng, 1e-9, "careful");
        ASSERT_NO_THROW(lu->updatePartition(true));
        EXPECT_EQ(lu->m_iSearchLimit, 64); // careful mode stays in force
        checkSolves(*lu, fx, rng, 1e-9, "careful call");
    }
}

TEST(LuFactor, DimensionZero) {
    LuFixture fx;
    fx.setMatrix(0, {});
    fx.setBasis({}, {});
    CLU lu(fx.lp.get(), 0, 0, 1000, kDropTol, kPivTol);
    EXPECT_EQ(lu.m_iMaxDim, 0);
    ASSERT_NO_THROW(lu.updatePartition(false));
    EXPECT_EQ(lu.m_iDim, 0);
    double x[3] = {1.5, -2.0, 3.0};
    lu.solve(x);
    lu.solveTr(x);
    lu.solveWithOutMults(x);
    lu.solveTrWithOutMults(x);
    EXPECT_EQ(x[0], 1.5);
    EXPECT_EQ(x[1], -2.0);
    EXPECT_EQ(x[2], 3.0);
    int n = 0;
    int idx[2] = {0, 0};
    double val[1] = {0.0};
    lu.sparseSolve(n, idx, val, nullptr);
    lu.sparseSolveTr(n, idx, val, nullptr);
    EXPECT_EQ(n, 0);
    lu.factor(false); // k = 0: succeeds with no entries
    EXPECT_EQ(lu.m_iEntryNum, 0);

    // a later basis of size 3 makes every array grow from capacity 0
    std::mt19937 rng(5);
    Problem pb = buildProblem(fx, rng, 3, 0.5, Kind::Random, 1, 1);
    (void)pb;
    ASSERT_NO_THROW(lu.updatePartition(false));
    EXPECT_GE(lu.m_iMaxDim, 3);
    EXPECT_GT(lu.m_iMaxEntryNum, 0);
    checkSolves(lu, fx, rng, 1e-9, "grown from 0");

    // no rows at all but columns: dimension 0 with a capacity formula that must not divide by 0
    CLU lu2(fx.lp.get(), 0, 17, 5, kDropTol, kPivTol);
    EXPECT_EQ(lu2.m_iMaxMultEntryNum, 0);
}

TEST(LuFactor, MultiplicatorCapacityIsCapped) {
    LuFixture fx;
    fx.setMatrix(0, {});
    // maxMults * max(dim / 8, 2 entryCap / dim) would be 1000 * 25000 entries
    CLU lu(fx.lp.get(), 200000, 800000, 1000, kDropTol, kPivTol);
    EXPECT_EQ(lu.m_iMaxMultEntryNum, CLU::MULT_ENTRY_CAP_LIMIT); // 1000 * 25000 capped at 1 << 20
    CLU big(fx.lp.get(), 1 << 20, 1 << 20, 1000, kDropTol, kPivTol);
    EXPECT_EQ(big.m_iMaxMultEntryNum, 2 << 20); // the cap raised to 2 * dim
    CLU small(fx.lp.get(), 100, 400, 1000, kDropTol, kPivTol);
    EXPECT_EQ(small.m_iMaxMultEntryNum, 1000 * 12); // formula: max(100 / 8, 800 / 100) = 12
}

// ---------------------------------------------------------------------------------------
// Updates
// ---------------------------------------------------------------------------------------

namespace {

struct UpdateDriver {
    LuFixture& fx;
    Problem pb;
    CLU& lu;
    std::mt19937& rng;
    int updates = 0;
    int refactors = 0;
    int failed = 0;
    bool singular = false;
    // a candidate pivot must reach this fraction of the largest candidate (a ratio test's choice)
    double pivRatio = 0.5;
    std::vector<int> idx;
    std::vector<double> val;

    UpdateDriver(LuFixture& f, Problem p, CLU& l, std::mt19937& r) : fx(f), pb(p), lu(l), rng(r) {}

    void room() {
        const size_t k = static_cast<size_t>(fx.k()) + 2;
        idx.assign(2 * k, 0);
        val.assign(k, 0.0);
    }

    // The owner's rule: refactorise when a slot, a position or entry room is missing.
    void refactorIfNeeded(int slotsNeeded) {
        if (lu.m_iLMultFirst - lu.m_iUMultNum < slotsNeeded || 2 * lu.m_iMultEntryNum >= lu.m_iEntryNum ||
            lu.m_iDim + 1 >= lu.m_iMaxDim)
            refactor();
    }

    // Refactorises; a basis that became numerically singular (possible after many small pivots)
    // ends the sequence, as the simplex would drop such a basis.
    void refactor() {
        ++refactors;
        try {
            lu.updatePartition(false);
        } catch (CDegenException* e) {
            delete e;
            singular = true;
        }
    }

    // A random position whose value reaches pivRatio of the largest (and 1e-3), or -1.
    int pickCandidate(const std::vector<double>& w) {
        const double lim = std::max(pivRatio * maxAbs(w), 1e-3);
        std::vector<int> cand;
        for (int i = 0; i < static_cast<int>(w.size()); ++i)
            if (std::fabs(w[i]) >= lim) cand.push_back(i);
        if (cand.empty()) return -1;
        std::uniform_int_distribution<int> pick(0, static_cast<int>(cand.size()) - 1);
        return cand[pick(rng)];
    }

    bool isBasic(int j) const {
        return std::find(fx.basicCol.begin(), fx.basicCol.end(), j) != fx.basicCol.end();
    }
    bool isTight(int i) const { return fx.rowState[i] < CLP::SHIFT; }

    std::vector<double> denseColumn(int j) const {
        std::vector<double> a(fx.k(), 0.0);
        std::vector<int> ri(fx.k() * 2 + 2);
        std::vector<double> rv(fx.k() + 1);
        const int n = fx.columnByPartRow(j, ri.data(), rv.data());
        for (int t = 0; t < n; ++t) a[ri[t]] = rv[t];
        return a;
    }

    // Replaces slot c by a nonbasic column with a good pivot.
    bool columnStep() {
        refactorIfNeeded(1);
        if (singular) return false;
        std::uniform_int_distribution<int> pickCol(0, fx.n - 1);
        for (int attempt = 0; attempt < 30; ++attempt) {
            const int j = pickCol(rng);
            if (isBasic(j)) continue;
            std::vector<double> w = denseColumn(j);
            lu.solve(w.data());
            const int c = pickCandidate(w);
            if (c < 0) continue;
            room();
            const int n = fx.columnByPartRow(j, idx.data(), val.data());
            const bool ok = lu.substituteColumn(c, n, idx.data(), val.data());
            fx.basicCol[c] = j;
            fx.attach();
            if (!ok) {
                ++failed;
                refactor();
            }
            ++updates;
            return true;
        }
        return false;
    }

    // Replaces partition row r by a non-tight real row (or, with bound, the unit row of a basic column).
    bool rowStep(bool bound) {
        refactorIfNeeded(1);
        if (singular) return false;
        const int k = fx.k();
        std::uniform_int_distribution<int> pickPart(0, k - 1), pickRow(0, pb.realRows - 1);
        for (int attempt = 0; attempt < 30; ++attempt) {
            int i;
            if (bound) {
                const int q = pickPart(rng);
                i = pb.boundRow0 + fx.basicCol[q];
            } else {
                i = pickRow(rng);
            }
            if (isTight(i)) continue;
            std::vector<double> a(k, 0.0);
            room();
            const int n = fx.rowBySlot(i, idx.data(), val.data());
            if (n == 0) continue;
            for (int t = 0; t < n; ++t) a[idx[t]] = val[t];
            lu.solveTr(a.data());
            const int r = pickCandidate(a);
            if (r < 0) continue;
            const bool ok = lu.substituteRow(r, n, idx.data(), val.data());
            fx.partRow[r] = i;
            fx.rebuildStates();
            if (!ok) {
                ++failed;
                refactor();
            }
            ++updates;
            return true;
        }
        return false;
    }

    // A nonbasic column enters with its bound row (addNewColumn); optionally the bound row is
    // then replaced by a real row (the LU part of substituteColumnForRow).
    bool growStep(bool thenRow) {
        refactorIfNeeded(2);
        if (singular) return false;
        std::uniform_int_distribution<int> pickCol(0, fx.n - 1), pickRow(0, pb.realRows - 1);
        for (int attempt = 0; attempt < 30; ++attempt) {
            const int j = pickCol(rng);
            if (isBasic(j) || isTight(pb.boundRow0 + j)) continue;
            const int k = fx.k();
            room();
            const int n = fx.columnByPartRow(j, idx.data(), val.data());
            const int cnt = lu.addNewColumn(n, idx.data(), val.data());
            EXPECT_GE(cnt, 0);
            fx.basicCol.push_back(j);
            fx.partRow.push_back(pb.boundRow0 + j);
            fx.rebuildStates();
            EXPECT_EQ(lu.m_iDim, k + 1);
            ++updates;
            if (!thenRow) return true;
            for (int a2 = 0; a2 < 30; ++a2) {
                const int i = pickRow(rng);
                if (isTight(i)) continue;
                room();
                const int nr = fx.rowBySlot(i, idx.data(), val.data());
                if (nr == 0) continue;
                std::vector<double> y(k + 1, 0.0);
                for (int t = 0; t < nr; ++t) y[idx[t]] = val[t];
                lu.solveTr(y.data());
                if (std::fabs(y[k]) < pivRatio * maxAbs(y) || std::fabs(y[k]) < 1e-3) continue;
                if (lu.m_iLMultFirst - lu.m_iUMultNum < 1) return true;
                const bool ok = lu.substituteRow(k, nr, idx.data(), val.data());
                fx.partRow[k] = i;
                fx.rebuildStates();
                if (!ok) {
                    ++failed;
                    refactor();
                }
                ++updates;
                return true;
            }
            return true;
        }
        return false;
    }
};

// The updated factorisation against a fresh one of the same basis. The two solutions may differ
// by the condition of B times the residuals, so the tolerance is scaled by an estimate of
// ||B|| ||B^-1|| (max norms, B^-1 column by column through the fresh factorisation).
void compareWithFresh(CLU& lu, LuFixture& fx, std::mt19937& rng, const char* what, double tol = 1e-8) {
    const int k = fx.k();
    CLU fresh(fx.lp.get(), std::max(1, k), 4 * std::max(1, k), 50, kDropTol, kPivTol);
    ASSERT_NO_THROW(fresh.updatePartition(false)) << what;
    const std::vector<double> B = fx.denseB();
    double normB = 0.0, normInv = 0.0;
    for (int r = 0; r < k; ++r) {
        double s = 0.0;
        for (int c = 0; c < k; ++c) s += std::fabs(B[static_cast<size_t>(r) * k + c]);
        normB = std::max(normB, s);
    }
    std::vector<double> rowSum(k, 0.0);
    for (int i = 0; i < k; ++i) {
        std::vector<double> e(k, 0.0);
        e[i] = 1.0;
        fresh.solve(e.data());
        for (int c = 0; c < k; ++c) rowSum[c] += std::fabs(e[c]);
    }
    normInv = maxAbs(rowSum);
    const double cond = std::max(1.0, normB * normInv);
    for (int rep = 0; rep < 2; ++rep) {
        std::vector<double> b = randomVec(rng, k), x1 = b, x2 = b;
        lu.solve(x1.data());
        fresh.solve(x2.data());
        const double s = tol * cond * (1.0 + maxAbs(x2));
        for (int i = 0; i < k; ++i) ASSERT_NEAR(x1[i], x2[i], s) << what << " solve at " << i << " cond " << cond;
        std::vector<double> c = randomVec(rng, k), y1 = c, y2 = c;
        lu.solveTr(y1.data());
        fresh.solveTr(y2.data());
        const double t = tol * cond * (1.0 + maxAbs(y2));
        for (int i = 0; i < k; ++i) ASSERT_NEAR(y1[i], y2[i], t) << what << " solveTr at " << i << " cond " << cond;
    }
}

} // namespace

// A refactorisation on an unchanged basis may keep the factors it has; every change of the
// basis matrix (a value of a basic column, the rows or slots of the partition, an update in
// between) and every change of the mode must still give factors of the matrix as it is now.
TEST(LuFactor, RefactorisationFollowsEveryChangeOfTheBasisMatrix) {
    std::mt19937 rng(31);
    LuFixture fx;
    Problem pb = buildProblem(fx, rng, 12, 0.3, Kind::Random, 2, 4);
    auto lu = makeLU(fx);
    lu->updatePartition(false);
    checkSolves(*lu, fx, rng, 1e-9, "first");
    const std::vector<double> rhs = randomVec(rng, fx.k());
    std::vector<double> first = rhs;
    lu->solve(first.data());

    // the same basis again: the same solution to the last bit
    lu->updatePartition(false);
    std::vector<double> again = rhs;
    lu->solve(again.data());
    for (int r = 0; r < fx.k(); ++r) EXPECT_EQ(again[r], first[r]) << r;

    // a value of a basic column changes in place, the partition stays
    const std::vector<int> tight = fx.partRow, basic = fx.basicCol;
    std::vector<Column> cols = fx.cols;
    ASSERT_FALSE(cols[basic[3]].empty());
    cols[basic[3]][0].second += 2.5;
    fx.setMatrix(fx.m, cols);
    fx.setBasis(tight, basic);
    lu->updatePartition(false);
    checkSolves(*lu, fx, rng, 1e-9, "changed value");

    // the same columns in other slots, the same rows at other partition rows
    std::vector<int> tight2 = tight, basic2 = basic;
    std::swap(basic2[0], basic2[5]);
    std::swap(tight2[1], tight2[7]);
    fx.setBasis(tight2, basic2);
    lu->updatePartition(false);
    checkSolves(*lu, fx, rng, 1e-9, "permuted partition");

    // the careful mode on the same matrix
    lu->updatePartition(true);
    checkSolves(*lu, fx, rng, 1e-9, "careful");

    // an update, then the basis before it
    UpdateDriver drv(fx, pb, *lu, rng);
    ASSERT_TRUE(drv.columnStep());
    fx.setBasis(tight2, basic2);
    lu->updatePartition(false);
    EXPECT_EQ(lu->m_iMultNum, 0);
    checkSolves(*lu, fx, rng, 1e-9, "after an update");
    checkSparse(*lu, fx, rng, "after an update");
}

TEST(LuUpdate, SingleColumnReplacement) {
    std::mt19937 rng(21);
    LuFixture fx;
    Problem pb = buildProblem(fx, rng, 10, 0.2, Kind::Random, 3, 6);
    auto lu = makeLU(fx);
    lu->updatePartition(false);
    UpdateDriver drv(fx, pb, *lu, rng);
    ASSERT_TRUE(drv.columnStep());
    EXPECT_EQ(lu->m_iMultNum, 1);
    EXPECT_EQ(lu->m_iLMultFirst, lu->m_iMaxMultNum - 1);
    EXPECT_EQ(lu->m_iUMultNum, 0);
    checkSolves(*lu, fx, rng, 1e-9, "one column");
    checkSparse(*lu, fx, rng, "one column");
    compareWithFresh(*lu, fx, rng, "one column");
}

TEST(LuUpdate, SingleRowReplacement) {
    std::mt19937 rng(22);
    LuFixture fx;
    Problem pb = buildProblem(fx, rng, 10, 0.2, Kind::Random, 6, 3);
    auto lu = makeLU(fx);
    lu->updatePartition(false);
    UpdateDriver drv(fx, pb, *lu, rng);
    ASSERT_TRUE(drv.rowStep(false));
    EXPECT_EQ(lu->m_iMultNum, 1);
    EXPECT_EQ(lu->m_iUMultNum, 1);
    checkSolves(*lu, fx, rng, 1e-9, "one row");
    checkSparse(*lu, fx, rng, "one row");
    compareWithFresh(*lu, fx, rng, "one row");
}

namespace {

// Random sequences of column and row replacements (also by bound rows), appended positions and
// appended positions whose row is then replaced, with the owner's refactorisation rule; after each
// step the solves are checked against the dense basis, and at the end against a fresh
// factorisation of the final basis. ratio: how large a chosen pivot is against the largest
// candidate (0.5 as a ratio test would choose; small values stress the updates).
void runSequences(double ratio, double tol, double sparseTol, double freshTol) {
    struct Case {
        int k;
        double density;
        Kind kind;
    };
    const Case cases[] = {{1, 0.0, Kind::Random},  {2, 0.5, Kind::Random},     {4, 0.3, Kind::Dense},
                          {8, 0.2, Kind::Slack},   {15, 0.1, Kind::Triangular}, {25, 0.1, Kind::Random},
                          {40, 0.05, Kind::Scaled}, {60, 0.03, Kind::Slack},    {120, 0.02, Kind::Random},
                          {30, 0.5, Kind::Dense}};
    int seed = 100;
    int total = 0, refactors = 0, singularCases = 0;
    for (const Case& cs : cases) {
        for (int rep = 0; rep < 3; ++rep) {
            std::mt19937 rng(seed++);
            LuFixture fx;
            Problem pb = buildProblem(fx, rng, cs.k, cs.density, cs.kind, cs.k / 2 + 3, cs.k / 2 + 4);
            auto lu = makeLU(fx, 40);
            lu->updatePartition(false);
            UpdateDriver drv(fx, pb, *lu, rng);
            drv.pivRatio = ratio;
            std::uniform_int_distribution<int> op(0, 5);
            for (int step = 0; step < 60 && !drv.singular; ++step) {
                std::ostringstream what;
                what << "k=" << cs.k << " kind=" << static_cast<int>(cs.kind) << " rep=" << rep << " step=" << step;
                switch (op(rng)) {
                case 0:
                case 1:
                    drv.columnStep();
                    break;
                case 2:
                    drv.rowStep(false);
                    break;
                case 3:
                    drv.rowStep(true);
                    break;
                case 4:
                    drv.growStep(false);
                    break;
                default:
                    drv.growStep(true);
                    break;
                }
                if (drv.singular) break;
                checkSolves(*lu, fx, rng, tol, what.str().c_str());
                if (step % 15 == 14) checkSparse(*lu, fx, rng, what.str().c_str(), sparseTol);
                if (::testing::Test::HasFailure()) return;
            }
            if (!drv.singular) {
                CLU probe(fx.lp.get(), std::max(1, fx.k()), 4 * std::max(1, fx.k()), 1, kDropTol, kPivTol);
                try {
                    probe.updatePartition(false);
                } catch (CDegenException* e) {
                    delete e;
                    drv.singular = true;
                }
            }
            if (drv.singular) {
                ++singularCases;
                continue;
            }
            compareWithFresh(*lu, fx, rng, "final basis", freshTol);
            total += drv.updates;
            refactors += drv.refactors;
        }
    }
    EXPECT_GT(total, 1000);
    EXPECT_LE(singularCases, 3);
    ::testing::Test::RecordProperty("updates", total);
    ::testing::Test::RecordProperty("refactors", refactors);
}

} // namespace

TEST(LuUpdate, RandomSequencesAgreeWithFreshFactorisation) { runSequences(0.5, 1e-7, 1e-5, 1e-7); }

// (Sparse and dense results differ by more than rounding only where the sparse multiplicator
// solves leave out a new value at or below the drop tolerance, by design.)
// Small pivots make the elements of L and U grow (no pivoting control in Forrest-Tomlin style
// updates): the answers stay right, with a looser accuracy.
TEST(LuUpdate, RandomSequencesWithSmallPivots) { runSequences(0.01, 1e-4, 1e-3, 1e-4); }

// Matrices of +1 and -1 make the eliminations of the updates cancel exactly: an eliminated line
// keeps exact zeros at rotated positions (no multiplicator entry may come from them) and vanishing
// new pivots are common. Every accepted update must still solve like the dense basis.
TEST(LuUpdate, SignMatricesWithExactCancellations) {
    int bases = 0, updates = 0, failed = 0;
    for (int seed = 500; seed < 540; ++seed) {
        std::mt19937 rng(seed);
        LuFixture fx;
        Problem pb = buildProblem(fx, rng, 12, 0.3, Kind::Random, 6, 8);
        std::vector<Column> cols = fx.cols;
        for (Column& col : cols)
            for (auto& e : col) e.second = e.second < 0.0 ? -1.0 : 1.0;
        const std::vector<int> tight = fx.partRow, basic = fx.basicCol;
        fx.setMatrix(fx.m, cols);
        fx.setBasis(tight, basic);
        auto lu = makeLU(fx, 40);
        try {
            lu->updatePartition(false);
        } catch (CDegenException* e) {
            delete e;
            continue;
        }
        ++bases;
        UpdateDriver drv(fx, pb, *lu, rng);
        for (int step = 0; step < 24 && !drv.singular; ++step) {
            const bool moved = step % 3 == 2 ? drv.rowStep(false) : drv.columnStep();
            if (!moved || drv.singular) continue;
            std::ostringstream what;
            what << "seed=" << seed << " step=" << step;
            checkSolves(*lu, fx, rng, 1e-9, what.str().c_str());
            if (::testing::Test::HasFailure()) return;
        }
        updates += drv.updates;
        failed += drv.failed;
    }
    EXPECT_GE(bases, 10);
    EXPECT_GT(updates, 100);
    ::testing::Test::RecordProperty("failedUpdates", failed);
}

// Runs body(round) for `rounds` rounds on the factors of drv: round 0 on them as they are, each
// later round after eight updates (column and row replacements in turn); it stops where an update
// leaves the partition singular.
template <class F> void forUpdatedBases(UpdateDriver& drv, int rounds, F&& body) {
    for (int round = 0; round < rounds && !drv.singular; ++round) {
        if (round > 0)
            for (int step = 0; step < 8 && !drv.singular; ++step) {
                if (step % 2 == 0) drv.columnStep();
                else drv.rowStep(false);
            }
        if (drv.singular) break;
        body(round);
    }
}

// A dense solve whose right-hand side reaches few positions visits only those; it must give the
// same bits as the sweep over all positions, with and without multiplicators. The growth
// estimate decides which way a solve goes: a huge estimate forces the sweep, 1 lets a sparse
// right-hand side take the reach. The results are also checked against the dense basis.
TEST(LuSolve, ReachAndSweepGiveTheSameBits) {
    constexpr double hugeGrowth = 1e300;
    const Kind kinds[] = {Kind::Slack, Kind::Triangular, Kind::Random};
    int seed = 900;
    for (Kind kind : kinds) {
        std::mt19937 rng(seed++);
        LuFixture fx;
        Problem pb = buildProblem(fx, rng, 400, 0.004, kind, 20, 20);
        auto lu = makeLU(fx, 40);
        lu->updatePartition(false);
        UpdateDriver drv(fx, pb, *lu, rng);
        forUpdatedBases(drv, 3, [&](int round) {
            const int k = lu->m_iDim;
            const std::vector<double> B = fx.denseB();
            for (int nz : {1, 2, 5, k / 3}) {
                std::vector<double> rhs(static_cast<size_t>(k), 0.0);
                std::uniform_int_distribution<int> at(0, k - 1);
                std::uniform_real_distribution<double> v(-2.0, 2.0);
                for (int t = 0; t < nz; ++t) rhs[static_cast<size_t>(at(rng))] = v(rng);
                for (bool transposed : {false, true}) {
                    std::vector<double> sweep = rhs, reach = rhs;
                    for (double& g : lu->m_pdHyperGrowth) g = hugeGrowth;
                    transposed ? lu->solveTr(sweep.data()) : lu->solve(sweep.data());
                    for (double& g : lu->m_pdHyperGrowth) g = 1.0;
                    transposed ? lu->solveTr(reach.data()) : lu->solve(reach.data());
                    ASSERT_EQ(0, std::memcmp(sweep.data(), reach.data(), sizeof(double) * sweep.size()))
                        << "kind=" << static_cast<int>(kind) << " round=" << round << " nz=" << nz
                        << " transposed=" << transposed;
                    EXPECT_LT(relResidual(B, k, reach, rhs, transposed), 1e-7);
                }
            }
        });
    }
}

// Two right-hand sides solved together must give the bits of two separate solves: both swept
// in one pass (huge growth estimates), each by its own solve (estimate 1, so that the sparse
// ones take the reach), and mixed pairs of a sparse and a dense vector, with and without
// multiplicators. A vector of zeros (one element -0) stays a vector of the solve's zeros.
TEST(LuSolve, SolvePairGivesTheBitsOfTwoSolves) {
    constexpr double hugeGrowth = 1e300;
    const Kind kinds[] = {Kind::Slack, Kind::Random, Kind::Dense};
    int seed = 950;
    for (Kind kind : kinds) {
        std::mt19937 rng(seed++);
        LuFixture fx;
        const int dim = kind == Kind::Dense ? 60 : 400;
        Problem pb = buildProblem(fx, rng, dim, kind == Kind::Dense ? 0.3 : 0.004, kind, 20, 20);
        auto lu = makeLU(fx, 40);
        lu->updatePartition(false);
        UpdateDriver drv(fx, pb, *lu, rng);
        forUpdatedBases(drv, 3, [&](int round) {
            const int k = lu->m_iDim;
            std::uniform_int_distribution<int> at(0, k - 1);
            std::uniform_real_distribution<double> v(-2.0, 2.0);
            const auto makeRhs = [&](int nz) {
                std::vector<double> rhs(static_cast<size_t>(k), 0.0);
                for (int t = 0; t < nz; ++t) rhs[static_cast<size_t>(at(rng))] = v(rng);
                if (nz == 0) rhs[static_cast<size_t>(at(rng))] = -0.0;
                return rhs;
            };
            const int pairs[][2] = {{k, k}, {k / 3, k}, {2, k}, {k, 1}, {1, 3}, {0, k}};
            for (const auto& nz : pairs) {
                const std::vector<double> a = makeRhs(nz[0]), b = makeRhs(nz[1]);
                for (double growth : {hugeGrowth, 1.0}) {
                    std::vector<double> x = a, y = b, xs = a, ys = b;
                    for (double& g : lu->m_pdHyperGrowth) g = growth;
                    lu->solvePair(x.data(), y.data());
                    for (double& g : lu->m_pdHyperGrowth) g = growth;
                    lu->solve(xs.data());
                    for (double& g : lu->m_pdHyperGrowth) g = growth;
                    lu->solve(ys.data());
                    const size_t bytes = sizeof(double) * static_cast<size_t>(k);
                    ASSERT_EQ(0, std::memcmp(x.data(), xs.data(), bytes))
                        << "kind=" << static_cast<int>(kind) << " round=" << round << " nz=" << nz[0] << "/"
                        << nz[1] << " growth=" << growth;
                    ASSERT_EQ(0, std::memcmp(y.data(), ys.data(), bytes))
                        << "kind=" << static_cast<int>(kind) << " round=" << round << " nz=" << nz[0] << "/"
                        << nz[1] << " growth=" << growth;
                }
            }
        });
    }
}

// The dense sweep of U starts the division of the next position before the current column
// update and makes it again when the update changes that element. A bidiagonal basis (every
// column update reaches the next position), one whose chain is cut at every other column, and a
// diagonal one (no update at all) take both ways; right-hand sides with zeros of either sign and
// values below the drop tolerance are solved alone and as a pair (whose sweep divides after the
// update), which must agree to the last bit and solve the system.
TEST(LuSolve, EarlyQuotientsOfTheUSweepKeepTheBits) {
    constexpr double hugeGrowth = 1e300;
    constexpr int k = 300;
    enum Chain { Full, Cut, None };
    int seed = 990;
    for (Chain chain : {Full, Cut, None}) {
        std::mt19937 rng(seed++);
        std::uniform_real_distribution<double> uni(0.5, 1.5);
        std::vector<Column> cols(k);
        for (int j = 0; j < k; ++j) {
            const bool linked = j > 0 && (chain == Full || (chain == Cut && j % 2 == 0));
            if (linked) cols[j].push_back({j - 1, -uni(rng)});
            cols[j].push_back({j, uni(rng)});
            cols[j].push_back({k + j, 1.0}); // bound row of the column
        }
        LuFixture fx;
        fx.setMatrix(2 * k, cols);
        std::vector<int> tight(k), basic(k);
        for (int i = 0; i < k; ++i) tight[i] = basic[i] = i;
        std::shuffle(tight.begin(), tight.end(), rng);
        std::shuffle(basic.begin(), basic.end(), rng);
        fx.setBasis(tight, basic);
        auto lu = makeLU(fx);
        lu->updatePartition(false);
        ASSERT_EQ(lu->m_iDim, k);
        const std::vector<double> B = fx.denseB();
        std::uniform_real_distribution<double> v(-2.0, 2.0);
        std::uniform_int_distribution<int> pick(0, 5);
        for (int rep = 0; rep < 4; ++rep) {
            std::vector<double> rhs(k), other(k);
            for (int i = 0; i < k; ++i) {
                const int what = pick(rng);
                rhs[i] = what == 0 ? 0.0 : what == 1 ? -0.0 : what == 2 ? 1e-12 * v(rng) : v(rng);
                other[i] = v(rng);
            }
            std::vector<double> alone = rhs, x = rhs, y = other;
            for (double& g : lu->m_pdHyperGrowth) g = hugeGrowth;
            lu->solve(alone.data());
            for (double& g : lu->m_pdHyperGrowth) g = hugeGrowth;
            lu->solvePair(x.data(), y.data());
            ASSERT_EQ(0, std::memcmp(alone.data(), x.data(), sizeof(double) * k))
                << "chain=" << chain << " rep=" << rep;
            EXPECT_LT(relResidual(B, k, alone, rhs, false), 1e-12) << "chain=" << chain << " rep=" << rep;
        }
    }
}

TEST(LuUpdate, VanishingPivotReturnsFalse) {
    std::mt19937 rng(31);
    LuFixture fx;
    Problem pb = buildProblem(fx, rng, 8, 0.3, Kind::Random, 2, 2);
    (void)pb;
    // an extra column equal to basic column of slot 1
    std::vector<Column> cols = fx.cols;
    cols.push_back(cols[fx.basicCol[1]]);
    const std::vector<int> tight = fx.partRow, basic = fx.basicCol;
    fx.setMatrix(fx.m, cols);
    fx.setBasis(tight, basic);
    auto lu = makeLU(fx);
    lu->updatePartition(false);
    std::vector<int> idx(2 * 8 + 2);
    std::vector<double> val(9);
    const int n = fx.columnByPartRow(fx.n - 1, idx.data(), val.data());
    EXPECT_FALSE(lu->substituteColumn(3, n, idx.data(), val.data()));
    // the owner refactorises; the old basis solves as before
    lu->updatePartition(false);
    EXPECT_EQ(lu->m_iMultNum, 0);
    checkSolves(*lu, fx, rng, 1e-9, "after failed update");
    // the same for a row equal to a tight row
    const int r = 2;
    const int tightRow = fx.partRow[5];
    std::vector<int> ri(2 * 8 + 2);
    std::vector<double> rv(9);
    const int nr = fx.rowBySlot(tightRow, ri.data(), rv.data());
    EXPECT_FALSE(lu->substituteRow(r, nr, ri.data(), rv.data()));
    lu->updatePartition(false);
    checkSolves(*lu, fx, rng, 1e-9, "after failed row update");
}

TEST(LuUpdate, AddNewColumnWithoutEntries) {
    std::mt19937 rng(41);
    LuFixture fx;
    Problem pb = buildProblem(fx, rng, 6, 0.3, Kind::Random, 2, 1);
    // the extra column 6 gets entries only in non-tight rows (6, 7) and its bound row
    fx.cols[6] = {{6, 0.5}, {7, -1.0}, {pb.boundRow0 + 6, 1.0}};
    const std::vector<int> tight = fx.partRow, basic = fx.basicCol;
    fx.setMatrix(fx.m, fx.cols);
    fx.setBasis(tight, basic);
    auto lu = makeLU(fx);
    lu->updatePartition(false);
    std::vector<int> idx(16);
    std::vector<double> val(8);
    EXPECT_EQ(lu->addNewColumn(0, idx.data(), val.data()), 0);
    EXPECT_EQ(lu->m_iMultNum, 0);
    fx.basicCol.push_back(6);
    fx.partRow.push_back(pb.boundRow0 + 6);
    fx.rebuildStates();
    checkSolves(*lu, fx, rng, 1e-12, "n = 0");
    compareWithFresh(*lu, fx, rng, "n = 0");
}

// ---------------------------------------------------------------------------------------
// Out multiplicators (strong branching)
// ---------------------------------------------------------------------------------------

TEST(LuOutMult, TinyPivotChangesNothing) {
    std::mt19937 rng(51);
    LuFixture fx;
    buildProblem(fx, rng, 5, 0.3, Kind::Random, 0, 0);
    auto lu = makeLU(fx);
    lu->updatePartition(false);
    double col[5] = {1.0, 2.0, 1e-12, 0.5, 0.0};
    const int u = lu->m_iUMultNum, l = lu->m_iLMultFirst, m = lu->m_iMultNum, e = lu->m_iMultEntryNum;
    EXPECT_FALSE(lu->addOutMult(2, 5, col, true));
    EXPECT_FALSE(lu->addOutMult(2, 5, col, false));
    EXPECT_EQ(lu->m_iUMultNum, u);
    EXPECT_EQ(lu->m_iLMultFirst, l);
    EXPECT_EQ(lu->m_iMultNum, m);
    EXPECT_EQ(lu->m_iMultEntryNum, e);
}

TEST(LuOutMult, SolvesFollowRowAndColumnChanges) {
    std::mt19937 rng(52);
    for (int rep = 0; rep < 10; ++rep) {
        LuFixture fx;
        Problem pb = buildProblem(fx, rng, 12, 0.25, Kind::Random, 8, 8);
        auto lu = makeLU(fx);
        lu->updatePartition(false);
        const int k = fx.k();
        const CLU::MultState saved = lu->saveMultState();
        UpdateDriver drv(fx, pb, *lu, rng);
        int done = 0;
        for (int step = 0; step < 6; ++step) {
            std::uniform_int_distribution<int> pickPart(0, k - 1);
            if (step % 2 == 0) {
                // row change: ud = a^T B^-1 (by row), a row-type multiplicator at partition row r
                const int r = pickPart(rng);
                for (int i = 0; i < pb.realRows; ++i) {
                    if (fx.rowState[i] < CLP::SHIFT) continue;
                    std::vector<double> ud(k, 0.0);
                    std::vector<int> ri(2 * k + 2);
                    std::vector<double> rv(k + 1);
                    const int n = fx.rowBySlot(i, ri.data(), rv.data());
                    for (int t = 0; t < n; ++t) ud[ri[t]] = rv[t];
                    lu->solveTrWithOutMults(ud.data());
                    if (std::fabs(ud[r]) < 0.05 * maxAbs(ud) || std::fabs(ud[r]) < 1e-3) continue;
                    ASSERT_TRUE(lu->addOutMult(r, k, ud.data(), true));
                    fx.partRow[r] = i;
                    fx.rebuildStates();
                    ++done;
                    break;
                }
            } else {
                // column change: ub = B^-1 a (by slot), a column-type multiplicator at slot q
                const int q = pickPart(rng);
                for (int j = 0; j < fx.n; ++j) {
                    if (drv.isBasic(j)) continue;
                    std::vector<double> ub = drv.denseColumn(j);
                    lu->solveWithOutMults(ub.data());
                    if (std::fabs(ub[q]) < 0.05 * maxAbs(ub) || std::fabs(ub[q]) < 1e-3) continue;
                    ASSERT_TRUE(lu->addOutMult(q, k, ub.data(), false));
                    fx.basicCol[q] = j;
                    fx.attach();
                    ++done;
                    break;
                }
            }
            // solves with the out multiplicators against the changed basis
            const std::vector<double> B = fx.denseB();
            std::vector<double> b = randomVec(rng, k), x = b;
            lu->solveWithOutMults(x.data());
            EXPECT_LT(relResidual(B, k, x, b, false), 1e-9) << "rep " << rep << " step " << step;
            std::vector<double> c = randomVec(rng, k), y = c;
            lu->solveTrWithOutMults(y.data());
            EXPECT_LT(relResidual(B, k, y, c, true), 1e-9) << "rep " << rep << " step " << step;
        }
        EXPECT_GT(done, 0);
        EXPECT_EQ(lu->m_iMultNum, done);
        // strong branching restores the counters: the out multiplicators are gone
        lu->restoreMultState(saved);
        EXPECT_EQ(lu->m_iMultNum, 0);
        EXPECT_EQ(lu->m_iUMultNum, 0);
        EXPECT_EQ(lu->m_iLMultFirst, lu->m_iMaxMultNum);
        EXPECT_EQ(lu->m_iMultEntryNum, 0);
    }
}

TEST(LuOutMult, SaveAndRestoreCounters) {
    std::mt19937 rng(53);
    LuFixture fx;
    buildProblem(fx, rng, 6, 0.3, Kind::Random, 0, 0);
    auto lu = makeLU(fx, 4);
    lu->updatePartition(false);
    double col[6] = {1.0, 0.5, 0.25, 2.0, 0.0, -1.0};
    ASSERT_TRUE(lu->addOutMult(0, 6, col, true));
    const CLU::MultState s = lu->saveMultState();
    EXPECT_EQ(s.multNum, 1);
    EXPECT_EQ(s.uMultNum, 1);
    EXPECT_EQ(s.multEntryNum, 4);
    EXPECT_EQ(s.dim, 6);
    ASSERT_TRUE(lu->addOutMult(3, 6, col, false));
    ASSERT_TRUE(lu->addOutMult(5, 6, col, true));
    ASSERT_TRUE(lu->addOutMult(1, 6, col, false));
    // all four slots taken: no further multiplicator, nothing changes
    EXPECT_FALSE(lu->addOutMult(0, 6, col, true));
    EXPECT_EQ(lu->m_iMultNum, 4);
    lu->restoreMultState(s);
    EXPECT_EQ(lu->m_iMultNum, 1);
    EXPECT_EQ(lu->m_iUMultNum, 1);
    EXPECT_EQ(lu->m_iLMultFirst, 4);
    EXPECT_EQ(lu->m_iMultEntryNum, 4);
    EXPECT_EQ(lu->m_iDim, 6);
    // the next rebuild drops every multiplicator
    lu->updatePartition(false);
    EXPECT_EQ(lu->m_iMultNum, 0);
    EXPECT_EQ(lu->m_iMultEntryNum, 0);
}

#ifdef ZORVA_CHECKS
TEST(LuOutMult, ChecksRejectUpdateMultiplicators) {
    std::mt19937 rng(54);
    LuFixture fx;
    Problem pb = buildProblem(fx, rng, 8, 0.3, Kind::Random, 2, 4);
    auto lu = makeLU(fx);
    lu->updatePartition(false);
    UpdateDriver drv(fx, pb, *lu, rng);
    ASSERT_TRUE(drv.columnStep());
    std::vector<double> x(8, 1.0);
    EXPECT_THROW(
        {
            try {
                lu->solveWithOutMults(x.data());
            } catch (CDataException* e) {
                delete e;
                throw 1;
            }
        },
        int);
    EXPECT_THROW(
        {
            try {
                lu->solveTrWithOutMults(x.data());
            } catch (CDataException* e) {
                delete e;
                throw 1;
            }
        },
        int);
}
#endif

// ---------------------------------------------------------------------------------------
// Memory: growth, log lines, copies
// ---------------------------------------------------------------------------------------

TEST(LuMemory, GrowthLogLinesWithExactSizes) {
    std::mt19937 rng(61);
    LuFixture fx;
    std::vector<Column> cols = randomSquare(rng, 4, 1.0, Kind::Dense);
    fx.setMatrix(4, cols);
    fx.setBasis({0, 1, 2, 3}, {0, 1, 2, 3});
    std::ostringstream log;
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    fx.lp->m_pMemMutex = &mutex;
    // made without a log stream; the stream opened later is found through the owner
    CLU lu(fx.lp.get(), 4, 4, 10, kDropTol, kPivTol);
    EXPECT_EQ(lu.m_iMaxMultEntryNum, 20); // 10 * max(4 / 8, 2 * 4 / 4)
    fx.lp->m_pLogStream = &log;
    lu.updatePartition(false);
    const std::string expected =
        "CLU: Reallocate memory for partition arrays; old size = 4, new size = 11\n"
        "CLU: Reallocating memory for multiplicator entries; current size = 20, new size = 40\n"
        "CLU: Reallocating memory for LU-partition entries; old size = 4, new size = 8\n"
        "CLU: Reallocating memory for LU-partition entries; old size = 8, new size = 16\n";
    EXPECT_EQ(log.str(), expected);
    EXPECT_EQ(lu.m_iMaxDim, 11);
    EXPECT_EQ(lu.m_iMaxEntryNum, 16);
    EXPECT_EQ(pthread_mutex_trylock(&mutex), 0); // released after writing
    pthread_mutex_unlock(&mutex);
    checkSolves(lu, fx, rng, 1e-9, "after growth");

    // out multiplicators that fit into the store write nothing
    log.str("");
    lu.updatePartition(false);
    std::vector<double> col(4, 1.0);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(lu.addOutMult(i % 4, 4, col.data(), i % 2 == 0));
    EXPECT_EQ(lu.m_iMultEntryNum, 30);
    EXPECT_FALSE(lu.addOutMult(0, 4, col.data(), true)); // no free slot
    EXPECT_EQ(log.str(), "");

    // without a log stream nothing is written
    fx.lp->m_pLogStream = nullptr;
    LuFixture fx2;
    fx2.setMatrix(4, cols);
    fx2.setBasis({0, 1, 2, 3}, {0, 1, 2, 3});
    CLU lu2(fx2.lp.get(), 4, 4, 10, kDropTol, kPivTol);
    lu2.updatePartition(false);
    EXPECT_EQ(lu2.m_iMaxDim, 11);
    pthread_mutex_destroy(&mutex);
}

TEST(LuMemory, MultiplicatorGrowthDuringUpdates) {
    std::mt19937 rng(62);
    LuFixture fx;
    Problem pb = buildProblem(fx, rng, 30, 0.3, Kind::Random, 10, 20);
    std::ostringstream log;
    fx.lp->m_pLogStream = &log;
    // made with dimension 1 and no entries: every array grows (the multiplicator store starts at
    // 2 entries and is raised to 2 * m_iMaxDim by updatePartition, then grows inside the updates)
    CLU lu(fx.lp.get(), 1, 0, 8, kDropTol, kPivTol);
    lu.updatePartition(false);
    UpdateDriver drv(fx, pb, lu, rng);
    const int before = lu.m_iMaxMultEntryNum;
    for (int step = 0; step < 40; ++step) {
        if (step % 2) drv.columnStep();
        else drv.rowStep(false);
        checkSolves(lu, fx, rng, 1e-9, "growth during updates");
    }
    EXPECT_GT(lu.m_iMaxMultEntryNum, before);
    const std::string& text = log.str();
    // need 30 + 8 / 2 = 34, capacity 34 + 34 / 4 = 42; the store then holds 2 * 42
    EXPECT_EQ(text.find("CLU: Reallocate memory for partition arrays; old size = 1, new size = 42\n"
                        "CLU: Reallocating memory for multiplicator entries; current size = 2, new size = 84\n"
                        "CLU: Reallocating memory for LU-partition entries; old size = 0, new size = 16\n"
                        "CLU: Reallocating memory for LU-partition entries; old size = 16, new size = 32\n"),
              0u);
    // growth inside the updates: twice the old capacity
    EXPECT_NE(text.find("CLU: Reallocating memory for multiplicator entries; current size = 84, new size = 168\n"),
              std::string::npos);
}

TEST(LuMemory, CopyForSearchThread) {
    std::mt19937 rng(71);
    LuFixture fx;
    buildProblem(fx, rng, 20, 0.1, Kind::Random, 0, 0);
    auto lu = makeLU(fx);
    lu->updatePartition(false);
    LuFixture fx2;
    buildProblem(fx2, rng, 20, 0.1, Kind::Slack, 0, 0);
    CLU copy(fx2.lp.get(), *lu);
    CLU copy2(*lu, fx2.lp.get());
    for (CLU* c : {&copy, &copy2}) {
        EXPECT_EQ(c->m_iMaxDim, lu->m_iMaxDim);
        EXPECT_EQ(c->m_iMaxEntryNum, lu->m_iMaxEntryNum);
        EXPECT_EQ(c->m_iMaxMultNum, lu->m_iMaxMultNum);
        EXPECT_EQ(c->m_iMaxMultEntryNum, lu->m_iMaxMultEntryNum);
        EXPECT_EQ(c->m_dDropTol, lu->m_dDropTol);
        EXPECT_EQ(c->m_dPivTol, lu->m_dPivTol);
        EXPECT_EQ(c->m_iDim, 0);
        EXPECT_EQ(c->m_iEntryNum, 0);
        EXPECT_EQ(c->m_iMultNum, 0);
        EXPECT_EQ(c->m_iLMultFirst, c->m_iMaxMultNum);
        EXPECT_EQ(c->m_cpMsgBuf, fx2.lp->m_cpMsgBuf);
        c->updatePartition(false);
        checkSolves(*c, fx2, rng, 1e-9, "copy");
    }
}

TEST(LuMemory, DefaultObjectOwnsItsMessageBuffer) {
    CLU lu;
    EXPECT_EQ(lu.m_cpMsgBuf, lu.m_cpOwnMsgBuf);
    EXPECT_EQ(lu.m_pLP, nullptr);
    EXPECT_EQ(lu.m_dPivTol, 1e-6);
    EXPECT_EQ(lu.m_dThreshold, 0.01);
    EXPECT_EQ(lu.m_dMaxPivot, 1e9);
    uint64_t bits;
    std::memcpy(&bits, &lu.m_dDropTol, sizeof bits);
    EXPECT_EQ(bits, 0x3DC428A2F98D729BULL);
    EXPECT_EQ(lu.m_iLMultFirst, lu.m_iMaxMultNum);
    EXPECT_EQ(lu.m_pdDiag, nullptr);
}

TEST(LuMemory, DestructionLeavesOwnerBufferAlone) {
    LuFixture fx;
    fx.setMatrix(0, {});
    {
        CLU* lu = new CLU(fx.lp.get(), 3, 12, 10, kDropTol, kPivTol);
        EXPECT_EQ(lu->m_cpMsgBuf, fx.lp->m_cpMsgBuf);
        delete lu; // the sanitizer build catches a free of the borrowed buffer
    }
    std::strcpy(fx.lp->m_cpMsgBuf, "still usable");
    EXPECT_STREQ(fx.lp->m_cpMsgBuf, "still usable");
}
