// Tests of the pivot row of the dual method: computePivotRow (row-wise over the packed row copy
// or column-wise, whichever it picks) is checked against a reference made from scratch for every
// basic line, at every basis of a run of dual iterations, and after the matrix was edited in
// place between two runs. The check covers every tight position, so that a value left over from
// an earlier row, or a row copy that missed an edit, shows as a wrong entry, and the largest
// magnitude the row reports for the pivot tolerance.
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

// The problems have long rows and short columns: the pivot rows of rows with few nonzero
// multipliers are then made row-wise, those of lines with many column-wise, and both kinds of held
// lists (short ones sorted, long ones read off the marks) occur.
std::unique_ptr<CLP> buildSparseLp(std::uint64_t seed, int m, int n) {
    return testlp::boxedSparseLp("pivotrow", seed, m, n, 2);
}

// The pivot row of the basic line `leave` made from scratch: the seed and the transposed solve
// in a buffer of its own, the held part column by column along the column lists.
std::vector<double> referenceRow(CLP& p, int leave) {
    const int n = p.m_iColNum, k = p.m_iBasisSize;
    std::vector<double> r(static_cast<size_t>(std::max(n, p.basisCapacity())) + 1, 0.0);
    p.seedPivotRow(leave, r.data());
    if (k > 0) p.m_pLU->solveTr(r.data());
    for (int q = k; q < n; ++q) {
        double d = r[q];
        for (int t = p.m_piColFirst[p.m_piBasicCol[q]]; t >= 0; t = p.m_piColNext[t]) {
            const int s = p.m_piRowState[p.m_piEntryRow[t]];
            if (s < CLP::SHIFT) d -= p.m_pdEntryVal[t] * r[CLP::tightPosOf(s)];
        }
        r[q] = d;
    }
    r.resize(static_cast<size_t>(n));
    return r;
}

// Every basic line's pivot row against the reference, at every tight position; the held list
// holds each position where the row is non-zero. Returns the number of rows compared.
int checkAllPivotRows(CLP& p) {
    const int n = p.m_iColNum, k = p.m_iBasisSize, me = p.m_iRowNum + p.m_iExtraRowNum;
    std::vector<int> codes;
    for (int q = 0; q < k; ++q) {
        const int j = p.m_piBasicCol[q];
        if (p.m_piColState[j] >= CLP::SHIFT) codes.push_back(~j);
    }
    for (int q = k; q < me; ++q) codes.push_back(p.m_piBasicRow[q] + 1);
    for (int code : codes) {
        const std::vector<double> ref = referenceRow(p, code);
        double maxAbs = 0.0;
        p.computePivotRow(code, maxAbs);
        std::vector<char> listed(static_cast<size_t>(n), 0);
        for (int c = 0; c < p.m_iUdHeldNum; ++c) listed[p.m_piUdHeldIdx[c]] = 1;
        for (int q = 0; q < n; ++q) {
            const double scale = std::max(1.0, std::fabs(ref[q]));
            EXPECT_NEAR(p.m_pdUd[q], ref[q], TOL * scale) << "line " << code << " position " << q;
            if (q >= k && p.m_pdUd[q] != 0.0) {
                EXPECT_TRUE(listed[q]) << "line " << code << " position " << q;
            }
        }
        for (int c = 1; c < p.m_iUdHeldNum; ++c) EXPECT_LT(p.m_piUdHeldIdx[c - 1], p.m_piUdHeldIdx[c]);
        // maxAbs: the largest multiplier above the zero tolerance and the largest held entry of
        // a column that is not fixed, taken from the row as it came out.
        double expectMax = 0.0;
        for (int q = 0; q < n; ++q) {
            const double a = std::fabs(p.m_pdUd[q]);
            if (q < k ? a > p.m_dZeroTol : !(p.m_puVarType[p.m_piBasicCol[q]] & CLP::VAR_FIXED))
                expectMax = std::max(expectMax, a);
        }
        EXPECT_EQ(maxAbs, expectMax) << "line " << code;
    }
    return static_cast<int>(codes.size());
}

} // namespace

// Dual iterations one by one within one run; after each basis change every pivot row is
// compared, so the rows made between basis changes (with the partition swapping held positions
// in between) must come out clean each time.
TEST(PivotRow, EveryRowMatchesTheReferenceThroughADualRun) {
    for (std::uint64_t seed : {3u, 17u, 40u}) {
        std::unique_ptr<CLP> lp = buildSparseLp(seed, 100, 1200);
        CLP& p = *lp;
        int compared = 0;
        const int pivots = testlp::runDualSteps(p, 60, [&]() { compared += checkAllPivotRows(p); });
        EXPECT_GT(pivots, 5) << "seed " << seed;
        EXPECT_GT(compared, 0);
    }
}

// A coefficient edit in place keeps every size: a new run must not walk the rows as they were.
TEST(PivotRow, NewRunSeesRowsEditedInPlace) {
    std::unique_ptr<CLP> lp = buildSparseLp(11, 20, 300);
    CLP& p = *lp;
    p.m_iSepRule = CLP::SEP_STEEPEST;
    p.DUAL_initBasis();
    p.dualSimplex(-CLP::INF, 15, 0, false, true, 250, 90);
    {
        // Rows made in a run, row copy included.
        const CLP::PivotRowScope run(p);
        p.refactorBasis(false);
        EXPECT_GT(checkAllPivotRows(p), 0);
    }
    for (int i = 0; i < p.m_iRowNum; i += 3) p.multiplyCtr(i, 2.0);
    const CLP::PivotRowScope run(p);
    p.refactorBasis(false);
    EXPECT_GT(checkAllPivotRows(p), 0);
}
