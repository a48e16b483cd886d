// Tests of the entering direction (solveDirection) and of the completion of the weight update
// vector (completeRowNormUpdates) of the dual method. Both fill the rows off their sides either
// row-wise over the packed row copy (through the column factors when the rows are long, by
// decoding the column states when they are short) or column-wise; every way must give the values
// of a plain computation along the linked lists, at every basis of a run of dual iterations. The
// problems are shaped so that all three ways occur, which the tests confirm.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "boxedSparseLp.h"
#include "lp.h"
#include "lu.h"

namespace {

const double TOL = 1e-9;

using testlp::Lcg;

std::unique_ptr<CLP> buildLp(std::uint64_t seed, int m, int n, int colLen) {
    return testlp::boxedSparseLp("direction", seed, m, n, colLen);
}

// The value of row i off its sides from the partition values v (positions < k): the sum along
// the row list over the partition columns whose |v| exceeds skipTol, minus the entries of column
// j, added to start.
double plainRowValue(const CLP& p, int i, const double* v, int j, double skipTol, double start) {
    double sum = start;
    for (int t = p.m_piRowFirst[i]; t >= 0; t = p.m_piRowNext[t]) {
        const int c = p.m_piEntryCol[t];
        if (c == j) {
            sum -= p.m_pdEntryVal[t];
            continue;
        }
        const int pos = p.getColumnPosition(c);
        if (pos < p.m_iBasisSize && std::fabs(v[pos]) > skipTol) sum += p.m_pdEntryVal[t] * v[pos];
    }
    return sum;
}

// Which way a call fills the rows off their sides: 0 column-wise, 1 row-wise decoding the states,
// 2 row-wise through the column factors (the choice the routines make from the same counts).
int wayOf(bool rowWise, long long walked, int k) { return !rowWise ? 0 : (walked <= 2LL * k ? 1 : 2); }

// The entering direction of every tight position against the plain computation; ways[w] counts
// the calls filled in way w.
void checkAllDirections(CLP& p, int* ways) {
    const int n = p.m_iColNum, k = p.m_iBasisSize, me = p.m_iRowNum + p.m_iExtraRowNum;
    std::vector<double> col(static_cast<size_t>(p.basisCapacity()) + 1);
    std::vector<double> ref(col.size());
    for (int enter = 0; enter < n; ++enter) {
        const int j = enter < k ? -1 : p.m_piBasicCol[enter];
        if (enter < k) {
            std::fill(col.begin(), col.begin() + me, 0.0);
            col[enter] = 1.0;
        } else {
            p.unpackColumnForBasis(j, col.data(), -1, nullptr);
        }
        std::copy(col.begin(), col.begin() + me, ref.begin());
        if (k > 0) p.m_pLU->solve(ref.data());
        long long C = 0;
        for (int q = 0; q < k; ++q)
            if (std::fabs(ref[q]) > p.m_dZeroTol) C += p.m_piColLen[p.m_piBasicCol[q]];
        const long long R = static_cast<long long>(p.m_iEntryNum) - p.m_iBasicRowEntryNum;
        if (me > k) ++ways[wayOf(R < (p.columnsPacked() ? C : 2 * C), R, k)];
        for (int q = k; q < me; ++q) ref[q] = plainRowValue(p, p.m_piBasicRow[q], ref.data(), j, -1.0, 0.0);
        p.solveDirection(col.data(), j);
        for (int q = 0; q < me; ++q) {
            const double scale = std::max(1.0, std::fabs(ref[q]));
            EXPECT_NEAR(col[q], ref[q], TOL * scale) << "enter " << enter << " position " << q;
        }
    }
}

// The completion of the weight update vector from a seeded vector: solved components at the
// partition positions (some below the zero tolerance, some -0), start values at the rows off their
// sides (some -0) and an entering direction that is zero at about half of them. The rows where the
// direction is zero keep their start value; a row that gains nothing keeps it bit for bit.
void checkUpdateCompletion(CLP& p, std::uint64_t seed, int* ways) {
    Lcg g{seed};
    const int k = p.m_iBasisSize, me = p.m_iRowNum + p.m_iExtraRowNum;
    double* aux = p.m_pdAuxBuf;
    double* ub = p.m_pdUb;
    for (int q = 0; q < me; ++q) {
        const int r = g.next() % 8;
        aux[q] = r == 0 ? -0.0 : r == 1 ? 1e-14 : (g.next() % 2001 - 1000) / 250.0;
        ub[q] = q >= k && g.next() % 2 == 0 ? 0.0 : 1.0;
    }
    const std::vector<double> before(aux, aux + me);
    long long rowWork = 0, colWork = 0;
    for (int q = k; q < me; ++q)
        if (ub[q] != 0.0) rowWork += p.m_piRowLen[p.m_piBasicRow[q]];
    for (int q = 0; q < k; ++q)
        if (std::fabs(aux[q]) > p.m_dZeroTol) colWork += p.m_piColLen[p.m_piBasicCol[q]];
    if (rowWork > 0) ++ways[wayOf((p.columnsPacked() ? colWork : 2 * colWork) > rowWork, rowWork, k)];
    p.completeRowNormUpdates();
    for (int q = 0; q < me; ++q) {
        if (q < k || ub[q] == 0.0) {
            if (q < k) {
                EXPECT_EQ(std::signbit(aux[q]), std::signbit(before[q]));
                EXPECT_EQ(aux[q], before[q]) << "position " << q;
            }
            continue;
        }
        const int i = p.m_piBasicRow[q];
        const double ref = plainRowValue(p, i, before.data(), -1, p.m_dZeroTol, before[q]);
        const double scale = std::max(1.0, std::fabs(ref));
        EXPECT_NEAR(aux[q], ref, TOL * scale) << "position " << q;
        bool gains = false;
        for (int t = p.m_piRowFirst[i]; t >= 0; t = p.m_piRowNext[t]) {
            const int pos = p.getColumnPosition(p.m_piEntryCol[t]);
            gains = gains || (pos < k && std::fabs(before[pos]) > p.m_dZeroTol);
        }
        if (!gains) {
            EXPECT_EQ(std::signbit(aux[q]), std::signbit(before[q])) << "position " << q;
            EXPECT_EQ(aux[q], before[q]) << "position " << q;
        }
    }
}

} // namespace

// Long columns and short rows (row-wise fills), short columns and long rows (column-wise ones).
TEST(DirectionUpdate, EnteringDirectionsMatchThePlainComputation) {
    int ways[3] = {0, 0, 0};
    const int shapes[][3] = {{120, 60, 14}, {60, 400, 2}, {200, 50, 30}, {80, 80, 4}, {40, 200, 1}};
    for (const auto& s : shapes) {
        for (std::uint64_t seed : {5u, 23u}) {
            std::unique_ptr<CLP> lp = buildLp(seed, s[0], s[1], s[2]);
            CLP& p = *lp;
            const int pivots = testlp::runDualSteps(p, 80, [&]() { checkAllDirections(p, ways); });
            EXPECT_GT(pivots, 3) << "seed " << seed;
        }
    }
    EXPECT_GT(ways[0], 0);
    EXPECT_GT(ways[1], 0);
    EXPECT_GT(ways[2], 0);
}

TEST(DirectionUpdate, WeightUpdateCompletionMatchesThePlainComputation) {
    int ways[3] = {0, 0, 0};
    const int shapes[][3] = {{120, 60, 14}, {60, 400, 2}, {200, 50, 30}, {80, 80, 4}, {40, 200, 1}};
    std::uint64_t draw = 1;
    for (const auto& s : shapes) {
        for (std::uint64_t seed : {5u, 23u}) {
            std::unique_ptr<CLP> lp = buildLp(seed, s[0], s[1], s[2]);
            CLP& p = *lp;
            const int pivots = testlp::runDualSteps(p, 80, [&]() {
                for (int d = 0; d < 3; ++d) checkUpdateCompletion(p, ++draw, ways);
            });
            EXPECT_GT(pivots, 3) << "seed " << seed;
        }
    }
    EXPECT_GT(ways[0], 0);
    EXPECT_GT(ways[1], 0);
    EXPECT_GT(ways[2], 0);
}
