// Saved bases: the choice of encoding by size, save -> restore -> save round trips in all three
// encodings, rejection of damaged buffers, and a re-solve from a restored optimal basis.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "lp.h"
#include "mpsBuild.h"
#include "mpsData.h"
#include "smallLp.h"

namespace {

// The 16-bit values stored in an int buffer, read and written through memcpy.
short half(const std::vector<int>& buf, int idx) {
    short h;
    std::memcpy(&h, reinterpret_cast<const char*>(buf.data()) + sizeof(short) * idx, sizeof h);
    return h;
}
void setHalf(std::vector<int>& buf, int idx, short v) {
    std::memcpy(reinterpret_cast<char*>(buf.data()) + sizeof(short) * idx, &v, sizeof v);
}

struct FormCase {
    int m, n;
    CLP::enBasisForm form;
    int length;
};

TEST(BasisForm, ChosenFromRowsAndColumns) {
    const FormCase cases[] = {
        {3, 4, CLP::BASIS_BITS, 1},           // w = 1 < n/2 = 2
        {40, 5, CLP::BASIS_SHORT, 3},         // w = 3 > 5/2 = 2
        {0, 0, CLP::BASIS_SHORT, 1},          // w = 0 >= 0: one int holding k = 0
        {10, 40000, CLP::BASIS_BITS, 2501},   // large n: w = 2501 < n
        {1000000, 32766, CLP::BASIS_INT, 32767}, // w = 64548 >= n
        {40000, 5, CLP::BASIS_INT, 6},        // large m, few columns
        {30, 2, CLP::BASIS_SHORT, 2},         // even n: w = 2 >= 1
        {2, 30, CLP::BASIS_BITS, 2},          // w = 2 < 15
        {32765, 1, CLP::BASIS_SHORT, 1},      // the largest row count of the 16-bit form
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE("m=" + std::to_string(c.m) + " n=" + std::to_string(c.n));
        EXPECT_EQ(CLP::basisForm(c.m, c.n), c.form);
        EXPECT_EQ(CLP::basisLength(c.m, c.n), c.length);
    }
}

// A closed problem of m rows and n columns without preprocessing (so it keeps its size); row i has
// entries in columns i mod n and (i + 1) mod n.
void closedProblem(CLP& lp, int m, int n) {
    lp.beSilent(true);
    lp.preprocOff();
    lp.openMatrix(m, n, 2 * m, false, false, 0, 0, 0);
    for (int j = 0; j < n; ++j) lp.addVar(j, 0, 1.0, 0.0, 10.0);
    for (int i = 0; i < m; ++i) {
        lp.addCtr(i, 0, -5.0, 5.0 + i);
        lp.addEntry(1.0, i, i % n);
        if (n > 1) lp.addEntry(2.0, i, (i + 1) % n);
    }
    lp.closeMatrix();
}

// Explicit states of a consistent partition: k tight rows (every third at its left side) at basis
// positions 0..k-1, the other rows off their sides, k basic columns, the rest held alternately at
// their upper and lower bounds. Rows and columns are in index order within each group.
void makeStates(int m, int n, int k, std::vector<int>& rowState, std::vector<int>& colState) {
    rowState.assign(m, 0);
    colState.assign(n, 0);
    int tight = 0, off = k;
    for (int i = 0; i < m; ++i) {
        if (tight < k && (i % 2 == 0 || m - i <= k - tight)) {
            rowState[i] = (i % 3 == 0) ? ~tight : tight + 1;
            ++tight;
        } else {
            rowState[i] = CLP::SHIFT + off++;
        }
    }
    int basic = 0, held = k;
    for (int j = 0; j < n; ++j) {
        if (basic < k && (j % 2 == 1 || n - j <= k - basic)) {
            colState[j] = CLP::SHIFT + basic++;
        } else {
            colState[j] = (j % 4 == 0) ? held + 1 : ~held;
            ++held;
        }
    }
}

TEST(BasisSaveRestore, RoundTripInEveryForm) {
    const FormCase cases[] = {
        {3, 4, CLP::BASIS_BITS, 1},
        {40, 5, CLP::BASIS_SHORT, 3},
        {40, 6, CLP::BASIS_SHORT, 4},  // n + 1 odd: the last half is padding
        {40000, 5, CLP::BASIS_INT, 6},
        {10, 40000, CLP::BASIS_BITS, 2501},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE("m=" + std::to_string(c.m) + " n=" + std::to_string(c.n));
        CLP lp;
        closedProblem(lp, c.m, c.n);
        ASSERT_EQ(lp.m_iRowNum, c.m);
        ASSERT_EQ(lp.m_iColNum, c.n);
        std::vector<int> rowState, colState;
        int k = std::min(c.m, c.n) / 2 + 1;
        makeStates(c.m, c.n, k, rowState, colState);
        lp.restoreBasis(rowState.data(), colState.data());
        EXPECT_EQ(lp.m_iBasisSize, k);

        std::vector<int> first(c.length + 1, 0x5a5a5a5a), second(c.length + 1, 0x5a5a5a5a);
        ASSERT_EQ(lp.saveBasis(first.data()), c.length);
        EXPECT_EQ(first[c.length], 0x5a5a5a5a) << "wrote beyond its length";
        lp.restoreBasis(first.data());
        ASSERT_EQ(lp.saveBasis(second.data()), c.length);
        EXPECT_EQ(first, second);
        if (c.form == CLP::BASIS_SHORT && (c.n + 1) % 2 == 1) {
            EXPECT_EQ(half(first, c.n + 1), 0) << "padding not cleared";
        }
        // rows and columns were in index order in each group, so the states come back unchanged
        // (the 2-bit form places the rows off their sides from the end, in reverse order)
        for (int j = 0; j < c.n; ++j) ASSERT_EQ(lp.m_piColState[j], colState[j]) << "column " << j;
        if (c.form != CLP::BASIS_BITS) {
            for (int i = 0; i < c.m; ++i) ASSERT_EQ(lp.m_piRowState[i], rowState[i]) << "row " << i;
        }
    }
}

TEST(BasisSaveRestore, IntAndShortFormsStoreLeftSideAsComplement) {
    // row 0 tight at its left side at basis position 0 is stored as ~0, never as 0
    CLP lp;
    closedProblem(lp, 40, 5);
    std::vector<int> rowState, colState;
    makeStates(40, 5, 2, rowState, colState);
    ASSERT_EQ(rowState[0], ~0);
    lp.restoreBasis(rowState.data(), colState.data());
    std::vector<int> buf(CLP::basisLength(40, 5));
    lp.saveBasis(buf.data());
    std::vector<int> codes(6);
    lp.saveIntBasis(codes.data());
    EXPECT_EQ(codes[0], 2);
    EXPECT_EQ(codes[1], ~0);
    // the 16-bit form holds the same values, two to an int
    for (int t = 0; t < 6; ++t) EXPECT_EQ(half(buf, t), codes[t]) << "value " << t;
}

TEST(BasisSaveRestore, DamagedBuffersAreRejected) {
    CLP lp;
    closedProblem(lp, 40, 5); // 16-bit form
    std::vector<int> rowState, colState;
    makeStates(40, 5, 2, rowState, colState);
    lp.restoreBasis(rowState.data(), colState.data());
    std::vector<int> good(CLP::basisLength(40, 5));
    lp.saveBasis(good.data());

    auto rejects = [&lp](std::vector<int> buf) {
        try {
            lp.restoreBasis(buf.data());
        } catch (CDataException* e) {
            delete e;
            return true;
        }
        return false;
    };
    auto withHalf = [&good](int idx, short v) {
        std::vector<int> b = good;
        setHalf(b, idx, v);
        return b;
    };
    EXPECT_TRUE(rejects(withHalf(0, 6)));     // k above min(m, n)
    EXPECT_TRUE(rejects(withHalf(0, -1)));    // negative k
    EXPECT_TRUE(rejects(withHalf(1, 41)));    // row code beyond the rows
    EXPECT_TRUE(rejects(withHalf(2, half(good, 1)))); // the same row twice
    EXPECT_TRUE(rejects(withHalf(3, 6)));             // column code beyond the columns
    EXPECT_TRUE(rejects(withHalf(4, half(good, 3)))); // the same column twice
    // a rejected buffer leaves the basis as it was
    std::vector<int> again(good.size());
    lp.saveBasis(again.data());
    EXPECT_EQ(again, good);

    // 2-bit form: code 3, bits beyond the last line, and a count mismatch
    CLP bits;
    closedProblem(bits, 3, 4);
    makeStates(3, 4, 2, rowState, colState);
    bits.restoreBasis(rowState.data(), colState.data());
    int word = 0;
    ASSERT_EQ(bits.saveBasis(&word), 1);
    auto bitsRejects = [&bits](int w) {
        try {
            bits.restoreBasis(&w);
        } catch (CDataException* e) {
            delete e;
            return true;
        }
        return false;
    };
    EXPECT_TRUE(bitsRejects(word | 3));             // code 3 on row 0
    EXPECT_TRUE(bitsRejects(word | (1 << 20)));     // a code beyond the 7 lines
    EXPECT_TRUE(bitsRejects(word & ~3 & ~(3 << 2))); // rows 0, 1 freed: tight rows != basic columns
    EXPECT_FALSE(bitsRejects(word));

    // inconsistent explicit states
    std::vector<int> badRows = rowState;
    badRows[1] = badRows[0];
    EXPECT_THROW(
        {
            try {
                bits.restoreBasis(badRows.data(), colState.data());
            } catch (CDataException* e) {
                delete e;
                throw 1;
            }
        },
        int);
}

TEST(BasisSaveRestore, SaveRefusesBoundRows) {
    CLP lp;
    closedProblem(lp, 3, 4);
    std::vector<int> rowState, colState;
    makeStates(3, 4, 1, rowState, colState);
    lp.restoreBasis(rowState.data(), colState.data());
    lp.m_iExtraRowNum = 1;
    int word = 0;
    bool thrown = false;
    try {
        lp.saveBasis(&word);
    } catch (CDataException* e) {
        thrown = true;
        delete e;
    }
    EXPECT_TRUE(thrown);
    lp.m_iExtraRowNum = 0;
}

// Solves a problem, saves its optimal basis, installs it in a fresh object built the same way and
// checks that both simplex methods find it optimal at once.
void resolveFromSavedBasis(const testmps::Problem& p, bool preprocessing) {
    CLP first;
    first.beSilent(true);
    smalllp::buildAndClose(p, first, preprocessing);
    first.optimize();
    ASSERT_TRUE(first.isSolution());
    std::vector<int> buf(CLP::basisLength(first.m_iRowNum, first.m_iColNum));
    first.saveBasis(buf.data());

    CLP second;
    second.beSilent(true);
    smalllp::buildAndClose(p, second, preprocessing);
    ASSERT_EQ(second.m_iRowNum, first.m_iRowNum);
    ASSERT_EQ(second.m_iColNum, first.m_iColNum);
    second.restoreBasis(buf.data());
    second.updateSolution();
    EXPECT_NEAR(second.getObjVal(), first.getObjVal(), 1e-9 * std::max(1.0, std::fabs(first.getObjVal())));
    EXPECT_EQ(second.dualSimplex(-CLP::INF, 1000000, 0, true, true, 250, 90), 0);
    EXPECT_EQ(second.m_iItNum, 1) << "the dual simplex pivoted";
    EXPECT_EQ(second.primeSimplex(CLP::INF, 1000000, 0, 250, 90), 0);
    EXPECT_EQ(second.m_iItNum, 1) << "the primal simplex pivoted";
    EXPECT_NEAR(second.getObjVal(), first.getObjVal(), 1e-9 * std::max(1.0, std::fabs(first.getObjVal())));
    std::vector<int> again(buf.size());
    second.saveBasis(again.data());
    EXPECT_EQ(again, buf);
}

TEST(BasisSaveRestore, ResolveFromRestoredOptimalBasisTakesNoPivot) {
    resolveFromSavedBasis(smalllp::twoByTwo(true), false);
    testmps::Problem afiro;
    std::string err;
    ASSERT_TRUE(testmps::readFile(std::string(ZORVA_TEST_DATA) + "/netlib/afiro.mps.gz", afiro, err)) << err;
    resolveFromSavedBasis(afiro, true);
    resolveFromSavedBasis(afiro, false);
}

} // namespace
