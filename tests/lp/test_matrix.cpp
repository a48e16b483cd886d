// Tests of the matrix storage: capacities, growth rules and their log lines, building the problem,
// reading it and editing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "lp.h"

namespace {

// The tests open a CLP object with chosen sizes, fill it up to and beyond its capacities, and
// compare both the answers of its methods and its raw fields with values worked out by hand.
// openMatrix comes before lines and entries are added, because it sets the capacities that later
// calls use up or extend. Each matrix entry hangs in a row list and a column list; entriesByRows
// and entriesByCols turn these into sorted triples, so an entry missing from one list shows up as
// a difference. The last tests make growth fail and check that the old contents and capacities
// survive.
struct Entry {
    int row, col;
    double val;
    bool operator<(const Entry& o) const { return std::tie(row, col, val) < std::tie(o.row, o.col, o.val); }
    bool operator==(const Entry& o) const { return row == o.row && col == o.col && val == o.val; }
};

// All entries reached through the row lists, sorted.
std::vector<Entry> entriesByRows(CLP& lp) {
    std::vector<Entry> r;
    // No row can hold more than m_iEntryNum entries, and the extra element keeps the buffers
    // non-empty for a matrix without entries.
    std::vector<double> val(lp.m_iEntryNum + 1);
    std::vector<int> col(lp.m_iEntryNum + 1);
    for (int i = 0; i < lp.m_iRowNum; ++i) {
        // The last argument false asks for values with the row and column scale factors taken out.
        const int nz = lp.getRow(i, val.data(), col.data(), false);
        // The walk along the list and the stored length are kept separately, so they are checked
        // against each other.
        EXPECT_EQ(nz, lp.m_piRowLen[i]);
        for (int k = 0; k < nz; ++k) r.push_back({i, col[k], val[k]});
    }
    std::sort(r.begin(), r.end());
    return r;
}

// All entries reached through the column lists, sorted.
std::vector<Entry> entriesByCols(CLP& lp) {
    std::vector<Entry> r;
    std::vector<double> val(lp.m_iEntryNum + 1);
    std::vector<int> row(lp.m_iEntryNum + 1);
    for (int j = 0; j < lp.m_iColNum; ++j) {
        const int nz = lp.getColumn(j, val.data(), row.data(), false);
        // As for the rows, the number of entries found by the walk must equal the stored column
        // length.
        EXPECT_EQ(nz, lp.m_piColLen[j]);
        for (int k = 0; k < nz; ++k) r.push_back({row[k], j, val[k]});
    }
    std::sort(r.begin(), r.end());
    return r;
}

} // namespace

// ---- openMatrix capacity rules -------------------------------------------------------------

struct CapCase {
    int m, n, nz;
    bool rowGen, colGen;
    // Upper limits for the later size of the problem; 0 means that the caller gives none.
    int mMax, nMax, nzMax;
    int expRows, expCols, expEntries;
    unsigned int expGen; // GEN_ROWS | GEN_COLUMNS bits
};

// GoogleTest finds this function by argument-dependent lookup and prints the call in a failure
// message instead of the bytes of the struct.
void PrintTo(const CapCase& c, std::ostream* os) {
    *os << "openMatrix(" << c.m << ", " << c.n << ", " << c.nz << ", " << c.rowGen << ", " << c.colGen << ", "
        << c.mMax << ", " << c.nMax << ", " << c.nzMax << ")";
}

class OpenMatrixCaps : public ::testing::TestWithParam<CapCase> {};

TEST_P(OpenMatrixCaps, Capacities) {
    const CapCase c = GetParam();
    CLP lp;
    lp.openMatrix(c.m, c.n, c.nz, c.rowGen, c.colGen, c.mMax, c.nMax, c.nzMax);
    EXPECT_EQ(lp.m_iMaxRowNum, c.expRows);
    EXPECT_EQ(lp.m_iMaxColNum, c.expCols);
    EXPECT_EQ(lp.m_iMaxEntryNum, c.expEntries);
    EXPECT_EQ(lp.m_uGenFlags & (CLP::GEN_ROWS | CLP::GEN_COLUMNS), c.expGen);
    // GEN_ROWS and GEN_COLUMNS are the two lowest bits, so whatever the case asks for, the
    // remaining bits must read 0xfc.
    EXPECT_EQ(lp.m_uGenFlags & ~(CLP::GEN_ROWS | CLP::GEN_COLUMNS), 0xffu & ~3u); // others untouched
    EXPECT_EQ(lp.m_iRowNum, 0);
    EXPECT_EQ(lp.m_iColNum, 0);
    EXPECT_EQ(lp.m_iEntryNum, 0);
    EXPECT_EQ(lp.m_iBaseEntryNum, 0);
    EXPECT_EQ(lp.m_uMatrixOrder, 0u);
    EXPECT_NE(lp.m_piAuxBuf, nullptr);
    EXPECT_NE(lp.m_pdAuxBuf, nullptr);
    EXPECT_NE(lp.m_pdAuxRowBuf, nullptr);
    // The work arrays depend on the row and the column capacity, so each growth of either has to
    // resize them as well; the growth tests check the same sum again.
    EXPECT_EQ(lp.m_iAuxBufLen, lp.m_iLUCap + c.expRows + c.expCols + 1);
    EXPECT_EQ(lp.m_iAuxRowBufLen, 2 * c.expRows);
}

// Without generation the capacities are m rows, n + 1 columns and nz + m entries: 10, 21 and 60 in
// the first case. Row generation adds half of m, held between 100 and 1000, so 300 gives 450, 10
// gives 110 and 5000 gives 6000. With only one kind of line generated, the entries grow by twice
// the average line length for each line added: 20 entries in 10 rows give 4 * 100 more. The
// average is an integer quotient, so 100 entries in 5000 rows add nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenMatrixCaps,
    ::testing::Values(
        // capacities worked out by hand
        CapCase{10, 20, 50, false, false, 0, 0, 0, 10, 21, 60, 0u},
        CapCase{300, 20, 50, true, false, 0, 0, 0, 450, 21, 50, 1u},
        CapCase{4000, 10, 8000, true, true, 0, 15, 0, 5000, 15, 16000, 3u},
        // clamp: growth at least 100, at most 1000
        CapCase{10, 5, 20, true, false, 0, 0, 0, 110, 6, 20 + 4 * 100, 1u},
        CapCase{10, 6, 30, false, true, 0, 0, 0, 10, 106, 30 + 10 * 100, 2u},
        CapCase{5000, 3, 100, true, false, 0, 0, 0, 6000, 4, 100, 1u},
        // mMax / nMax only when larger than m / n
        CapCase{10, 5, 20, true, false, 10, 0, 0, 110, 6, 420, 1u},
        CapCase{10, 5, 20, true, false, 11, 0, 0, 11, 6, 20 + 4 * 1, 1u},
        // nzMax wins when nz < nzMax
        CapCase{10, 5, 20, true, false, 0, 0, 21, 110, 6, 21, 1u},
        CapCase{10, 5, 20, false, false, 0, 0, 999, 10, 6, 30, 0u},
        // empty problems: quotients 0
        CapCase{0, 0, 0, false, false, 0, 0, 0, 0, 1, 0, 0u},
        CapCase{0, 0, 0, true, true, 0, 0, 0, 100, 100, 0, 3u}));

TEST(OpenMatrix, NegativeSizeThrowsDataException) {
    CLP lp;
    try {
        lp.openMatrix(-1, 2, 3, false, false, 0, 0, 0);
        // Reached only if nothing was thrown; FAIL leaves the test at once.
        FAIL() << "no exception";
    } catch (CDataException* e) {
        // Only the method name in front and the suffix at the end are fixed, so the wording
        // between them may change.
        EXPECT_NE(std::strstr(e->m_cpMsg, "CLP::openMatrix: "), nullptr);
        EXPECT_NE(std::strstr(e->m_cpMsg, ": Error in data"), nullptr);
        delete e;
    }
    // the object is still usable
    lp.openMatrix(1, 1, 1, false, false, 0, 0, 0);
    lp.addVar(0, 0, 1, 0, 1);
    lp.addCtr(0, 0, 0, 1);
    lp.addEntry(2.0, 0, 0);
    EXPECT_EQ(lp.m_iEntryNum, 1);
}

// ---- growth rules ---------------------------------------------------------------------------

struct GrowCase {
    int cap, expected;
};

void PrintTo(const GrowCase& g, std::ostream* os) { *os << g.cap << " -> " << g.expected; }

class LineGrowth : public ::testing::TestWithParam<GrowCase> {};

// Filling up to exactly the capacity must not reallocate; only the row after that may. Each right
// side equals its row number, so a row that was lost or moved while copying is noticed.
TEST_P(LineGrowth, RowsByAddCtr) {
    const GrowCase g = GetParam();
    CLP lp;
    lp.openMatrix(g.cap, 1, 0, false, false, 0, 0, 0);
    ASSERT_EQ(lp.m_iMaxRowNum, g.cap);
    for (int i = 0; i < g.cap; ++i) lp.addCtr(i, 0, -CLP::INF, i);
    EXPECT_EQ(lp.m_iMaxRowNum, g.cap);
    // The first row beyond the capacity. Its left side is finite, unlike those before it, and is
    // read back at the end to show that the new space is usable.
    lp.addCtr(g.cap, 0, 1.0, 2.0);
    EXPECT_EQ(lp.m_iMaxRowNum, g.expected);
    EXPECT_EQ(lp.m_iAuxBufLen, lp.m_iLUCap + g.expected + lp.m_iMaxColNum + 1);
    EXPECT_EQ(lp.m_iAuxRowBufLen, 2 * g.expected);
    // contents survived
    for (int i = 0; i < g.cap; ++i) {
        EXPECT_EQ(lp.m_piCtrHd[i], i);
        EXPECT_EQ(lp.getRHS(i), i);
        EXPECT_EQ(lp.getLHS(i), -CLP::INF);
    }
    EXPECT_EQ(lp.getLHS(g.cap), 1.0);
}

// The column counterpart of RowsByAddCtr. Cost, handle and upper bound all follow from the column
// number, so the arrays copied on growth can be checked one by one.
TEST_P(LineGrowth, ColumnsByAddVar) {
    const GrowCase g = GetParam();
    CLP lp;
    lp.openMatrix(1, g.cap - 1, 0, false, false, 0, 0, 0); // capacity n + 1
    ASSERT_EQ(lp.m_iMaxColNum, g.cap);
    for (int j = 0; j < g.cap; ++j) lp.addVar(j, 0, j, 0, j + 1);
    EXPECT_EQ(lp.m_iMaxColNum, g.cap);
    lp.addVar(g.cap, 0, 1.0, 0, 1);
    EXPECT_EQ(lp.m_iMaxColNum, g.expected);
    EXPECT_EQ(lp.m_iAuxBufLen, lp.m_iLUCap + lp.m_iMaxRowNum + g.expected + 1);
    for (int j = 0; j < g.cap; ++j) {
        EXPECT_EQ(lp.m_piVarHd[j], j);
        EXPECT_EQ(lp.getObjCoeff(j), j);
        EXPECT_EQ(lp.getVarUpBound(j), j + 1);
    }
}

// Capacity grows by a third, but by at least 50: 149 / 3 is 49 and gives 199, 150 / 3 is 50 and
// gives 200, and 301 / 3 is 100 and gives 401. The cases 149 and 150 sit on the two sides of the
// point where the minimum stops mattering.
INSTANTIATE_TEST_SUITE_P(Table, LineGrowth,
                         ::testing::Values(GrowCase{1, 51}, GrowCase{100, 150}, GrowCase{149, 199},
                                           GrowCase{150, 200}, GrowCase{300, 400}, GrowCase{301, 401}));

struct EntryGrowCase {
    // k is the number of entries asked for; it may be smaller than the present capacity.
    int cap, k, expected;
};

void PrintTo(const EntryGrowCase& g, std::ostream* os) {
    *os << "cap " << g.cap << ", k " << g.k << " -> " << g.expected;
}

class EntryGrowth : public ::testing::TestWithParam<EntryGrowCase> {};

TEST_P(EntryGrowth, CapacityAndLogLine) {
    const EntryGrowCase g = GetParam();
    CLP lp;
    // With no rows the entry capacity is nz itself, so the case's cap is met exactly.
    lp.openMatrix(0, 0, g.cap, false, false, 0, 0, 0); // nz + m entries
    ASSERT_EQ(lp.m_iMaxEntryNum, g.cap);
    std::ostringstream log;
    lp.m_pLogStream = &log; // not owned
    lp.reallocMemForEntries(g.k);
    EXPECT_EQ(lp.m_iMaxEntryNum, g.expected);
    EXPECT_EQ(log.str(), "CLP::reallocMemForEntries: old size " + std::to_string(g.cap) + ", new size " +
                             std::to_string(g.expected) + "\n");
    // log is declared after lp and therefore destroyed first. Clearing the pointer keeps the
    // destructor of lp from meeting a stream that no longer exists.
    lp.m_pLogStream = nullptr;
}

// The base is the larger of cap and k, and half of it is added, but at least 1000. So 2001 gives
// 2001 + 1000 = 3001 and 3000 gives 4500. A request of 10 at capacity 2000 still grows to 3000:
// the call never shrinks the pool and never leaves it as it is.
INSTANTIATE_TEST_SUITE_P(Table, EntryGrowth,
                         ::testing::Values(EntryGrowCase{2000, 2001, 3001}, EntryGrowCase{2000, 3000, 4500},
                                           EntryGrowCase{2000, 2000, 3000}, EntryGrowCase{2000, 10, 3000},
                                           EntryGrowCase{0, 0, 1000}, EntryGrowCase{5000, 5000, 7500}));

TEST(EntryGrowth, FullPoolGrownByAddEntry) {
    CLP lp;
    lp.openMatrix(40, 50, 1960, false, false, 0, 0, 0); // 1960 + 40 = 2000 entries
    ASSERT_EQ(lp.m_iMaxEntryNum, 2000);
    for (int j = 0; j < 50; ++j) lp.addVar(j, 0, 0, 0, 1);
    for (int i = 0; i < 40; ++i) lp.addCtr(i, 0, -CLP::INF, 1);
    std::ostringstream log;
    lp.m_pLogStream = &log;
    // 40 * 50 entries fill the pool to the last place without a growth, so the log stays empty.
    // Each value 1 + i * 50 + j is different and tells its own position.
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 50; ++j) lp.addEntry(1 + i * 50 + j, i, j);
    EXPECT_EQ(lp.m_iEntryNum, 2000);
    EXPECT_EQ(lp.m_iMaxEntryNum, 2000);
    EXPECT_EQ(log.str(), "");
    // The row capacity is 40 as well, so this call makes the row block grow. The log compared
    // below holds only the line about entries, hence the growth of rows must not write one.
    lp.addCtr(40, 0, -CLP::INF, 1);
    lp.addEntry(7.0, 40, 3);
    EXPECT_EQ(lp.m_iMaxEntryNum, 3000);
    EXPECT_EQ(log.str(), "CLP::reallocMemForEntries: old size 2000, new size 3000\n");
    lp.m_pLogStream = nullptr;
    // lists intact after the copy
    const auto rows = entriesByRows(lp);
    EXPECT_EQ(rows.size(), 2001u);
    // Growth copies the entry arrays together with their links; a link array left behind would
    // make the two views differ.
    EXPECT_EQ(rows, entriesByCols(lp));
    double val[60];
    int col[60];
    ASSERT_EQ(lp.getRow(17, val, col, true), 50);
    // getRow may list the entries in any order, so the expected value is worked out from the
    // column it reports.
    for (int k = 0; k < 50; ++k) EXPECT_EQ(val[k], 1 + 17 * 50 + col[k]);
}

TEST(EntryGrowth, LogLineToOpenedLogFile) {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char dirTemplate[] = "/tmp/zorva_logXXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string base = std::string(dirTemplate) + "/run7";
    {
        // The object lives only in this block, so that it is gone, and its stream with it, before
        // the file is read; text still in a buffer would otherwise be missed.
        CLP lp;
        lp.openMatrix(0, 0, 2000, false, false, 0, 0, 0);
        lp.openLogStream(base.c_str());
        ASSERT_NE(lp.m_pLogStream, nullptr);
        ASSERT_NE(lp.m_pLogStream, &std::cerr);
        lp.reallocMemForEntries(2001);
    }
    // openLogStream gets a base name and appends "_zorva.log" to it.
    std::ifstream in(base + "_zorva.log");
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "CLP::reallocMemForEntries: old size 2000, new size 3001");
    std::remove((base + "_zorva.log").c_str());
    rmdir(dirTemplate);
}

// ---- building -------------------------------------------------------------------------------

TEST(Building, AddVarInfiniteBoundsAndBits) {
    CLP lp;
    lp.openMatrix(1, 4, 0, false, false, 0, 0, 0);
    // This bound lies half a unit inside -1e12. addVar takes it as infinite all the same, stores
    // -1e12 and leaves VAR_HAS_LB off, while setVarLoBound below keeps the same number and counts
    // it as a finite bound.
    const int j0 = lp.addVar(10, 0, 1.0, -999999999999.5, 5.0);
    EXPECT_EQ(lp.m_pdVarBd[2 * j0], -1e12);
    EXPECT_EQ(lp.m_puVarType[j0] & CLP::VAR_HAS_LB, 0u);
    EXPECT_NE(lp.m_puVarType[j0] & CLP::VAR_HAS_UB, 0u);
    EXPECT_EQ(lp.getVarLoBound(j0), -1e12);
    EXPECT_EQ(lp.getVarUpBound(j0), 5.0);
    lp.setVarLoBound(j0, -999999999999.5);
    EXPECT_EQ(lp.m_pdVarBd[2 * j0], -999999999999.5);
    EXPECT_NE(lp.m_puVarType[j0] & CLP::VAR_HAS_LB, 0u);
    lp.setVarLoBound(j0, -1e12);
    EXPECT_EQ(lp.m_puVarType[j0] & CLP::VAR_HAS_LB, 0u);

    // addVar cuts 1e15 back to 1e12, the value that stands for no bound, whereas setVarUpBound
    // below keeps the number. VAR_HAS_UB stays off either way.
    const int j1 = lp.addVar(11, 0, 0.0, 0.0, 1e15);
    EXPECT_EQ(lp.m_pdVarBd[2 * j1 + 1], 1e12);
    EXPECT_EQ(lp.m_puVarType[j1] & CLP::VAR_HAS_UB, 0u);
    EXPECT_EQ(lp.getVarUpBound(j1), 1e12);
    lp.setVarUpBound(j1, 1e15); // stored as given: beyond m_dVarInf counts as absent
    EXPECT_EQ(lp.m_pdVarBd[2 * j1 + 1], 1e15);
    EXPECT_EQ(lp.m_puVarType[j1] & CLP::VAR_HAS_UB, 0u);

    // Equal bounds turn VAR_FIXED on. The bit must go again as soon as one bound moves away, and
    // come back when setVarBounds makes the two equal.
    const int j2 = lp.addVar(12, 0, 0.0, 2.0, 2.0);
    EXPECT_NE(lp.m_puVarType[j2] & CLP::VAR_FIXED, 0u);
    lp.setVarUpBound(j2, 3.0);
    EXPECT_EQ(lp.m_puVarType[j2] & CLP::VAR_FIXED, 0u);
    lp.setVarBounds(j2, 4.0, 4.0);
    EXPECT_EQ(lp.m_puVarType[j2] & (CLP::VAR_FIXED | CLP::VAR_HAS_LB | CLP::VAR_HAS_UB),
              CLP::VAR_FIXED | CLP::VAR_HAS_LB | CLP::VAR_HAS_UB);
    // A column without entries has list head -1, the same mark that ends a list.
    EXPECT_EQ(lp.m_piColFirst[j2], -1);
    EXPECT_EQ(lp.m_piColLen[j2], 0);
    EXPECT_EQ(lp.m_pcColScale[j2], 0);
}

TEST(Building, IntegerRounding) {
    CLP lp;
    lp.openMatrix(0, 4, 0, false, false, 0, 0, 0);
    // Bounds of integer columns are rounded inwards, the lower one up and the upper one down:
    // [0.9999999, 3.0000001] becomes [1, 3], and [0.5, 2.5] below becomes [1, 2].
    const int a = lp.addVar(0, CLP::VAR_INTEGER, 0, 0.9999999, 3.0000001);
    EXPECT_EQ(lp.m_pdVarBd[2 * a], 1.0);
    EXPECT_EQ(lp.m_pdVarBd[2 * a + 1], 3.0);
    EXPECT_NE(lp.m_puVarType[a] & CLP::VAR_INTEGER, 0u);
    const int b = lp.addVar(1, CLP::VAR_INTEGER, 0, 0.5, 2.5);
    EXPECT_EQ(lp.m_pdVarBd[2 * b], 1.0);
    EXPECT_EQ(lp.m_pdVarBd[2 * b + 1], 2.0);
    lp.setVarBounds(b, -0.5, 7.9);
    EXPECT_EQ(lp.m_pdVarBd[2 * b], 0.0);
    // Rounding -0.5 up gives -0.0, which compares equal to 0.0, so only the sign bit tells whether
    // a plain zero was stored.
    EXPECT_FALSE(std::signbit(lp.m_pdVarBd[2 * b]));
    EXPECT_EQ(lp.m_pdVarBd[2 * b + 1], 7.0);
    // magnitudes of 2^52 or more are left as they are
    const double big = 9007199254740993.0; // 2^53 + 1 (rounds to 2^53 as a double)
    const int c = lp.addVar(2, CLP::VAR_INTEGER, 0, 0, 1);
    // Doubles of this size have no fractional part, so there is nothing to round.
    lp.setVarBounds(c, -big, big);
    EXPECT_EQ(lp.m_pdVarBd[2 * c], -big);
    EXPECT_EQ(lp.m_pdVarBd[2 * c + 1], big);
    // infinite bounds of an integer column stay infinite
    const int d = lp.addVar(3, CLP::VAR_INTEGER, 0, -CLP::VAR_INF, CLP::VAR_INF);
    EXPECT_EQ(lp.m_pdVarBd[2 * d], -1e12);
    EXPECT_EQ(lp.m_pdVarBd[2 * d + 1], 1e12);
    EXPECT_EQ(lp.m_puVarType[d] & (CLP::VAR_HAS_LB | CLP::VAR_HAS_UB), 0u);
}

TEST(Building, RowSidesAndBits) {
    CLP lp;
    lp.openMatrix(4, 1, 0, false, false, 0, 0, 0);
    const int r0 = lp.addCtr(5, 0, -CLP::INF, 3.0);
    EXPECT_EQ(lp.m_puCtrType[r0], CLP::CTR_HAS_RHS);
    EXPECT_EQ(lp.getLHS(r0), -1e20);
    EXPECT_EQ(lp.getRHS(r0), 3.0);
    // Equal finite sides add CTR_EQUATION to the two side bits, and the caller's CTR_KEEP stays.
    const int r1 = lp.addCtr(6, CLP::CTR_KEEP, 2.0, 2.0);
    EXPECT_EQ(lp.m_puCtrType[r1], CLP::CTR_KEEP | CLP::CTR_HAS_LHS | CLP::CTR_HAS_RHS | CLP::CTR_EQUATION);
    const int r2 = lp.addCtr(7, 0, -CLP::INF, CLP::INF);
    EXPECT_EQ(lp.m_puCtrType[r2], 0u);
    EXPECT_EQ(lp.getLHS(r2), -1e20);
    EXPECT_EQ(lp.getRHS(r2), 1e20);
    const int r3 = lp.addCtr(8, 0, -2e20, 5e20); // sides stored as given, no normalisation
    EXPECT_EQ(lp.m_pdCtrSide[2 * r3], -2e20);
    EXPECT_EQ(lp.m_pdCtrSide[2 * r3 + 1], 5e20);
    EXPECT_EQ(lp.m_puCtrType[r3], 0u);

    // Each of these setters derives the side bits again from both sides. Raising the left side to
    // 4 makes the row an equation; an infinite right side then takes away both CTR_EQUATION and
    // CTR_HAS_RHS, and an infinite left side the last bit.
    lp.setCtrBounds(r2, 1.0, 4.0);
    EXPECT_EQ(lp.m_puCtrType[r2], CLP::CTR_HAS_LHS | CLP::CTR_HAS_RHS);
    lp.setLHS(r2, 4.0);
    EXPECT_EQ(lp.m_puCtrType[r2], CLP::CTR_HAS_LHS | CLP::CTR_HAS_RHS | CLP::CTR_EQUATION);
    lp.setRHS(r2, CLP::INF);
    EXPECT_EQ(lp.m_puCtrType[r2], CLP::CTR_HAS_LHS);
    EXPECT_EQ(lp.getRHS(r2), 1e20);
    lp.setLHS(r2, -CLP::INF);
    EXPECT_EQ(lp.m_puCtrType[r2], 0u);
    // The exponent and the side are written straight into the fields, without any scaling run: 12
    // / 2^2 gives back 3.
    lp.m_pcRowScale[r0] = 2; // stored side = user side * 2^r
    lp.m_pdCtrSide[2 * r0 + 1] = 12.0;
    EXPECT_EQ(lp.getRHS(r0), 3.0);
}

TEST(Building, CostsAndSense) {
    CLP lp;
    // Costs are held for maximisation, so under minimisation each one is stored with its sign
    // turned: 2 becomes -2. getObjCoeff returns the stored sense, not the caller's.
    lp.setObjSense(false);
    lp.openMatrix(1, 3, 3, false, false, 0, 0, 0);
    lp.addVar(0, 0, 2.0, 0, 1);
    lp.addVar(1, 0, -3.0, 0, 1);
    lp.addVar(2, 0, 0.0, 0, 1);
    EXPECT_EQ(lp.m_pdCost[0], -2.0);
    EXPECT_EQ(lp.getObjCoeff(1), 3.0); // internal (maximisation) sense
    // Row -1 stands for the objective, both for addEntry and for changeEntry, and the same change
    // of sign applies.
    lp.addEntry(5.0, -1, 2);
    EXPECT_EQ(lp.m_pdCost[2], -5.0);
    lp.changeEntry(6.0, -1, 2);
    EXPECT_EQ(lp.m_pdCost[2], -6.0);
    lp.setObjCoeff(0, 4.0);
    EXPECT_EQ(lp.m_pdCost[0], -4.0);
    // Column and objective exponents add up: the cost 4 is stored as -4 * 2^(1 + 1) = -16, and
    // getObjCoeff takes both factors out again to give -4.
    lp.m_pcColScale[0] = 1;
    lp.m_iObjScaleExp = 1;
    lp.setObjCoeff(0, 4.0);
    EXPECT_EQ(lp.m_pdCost[0], -16.0);
    EXPECT_EQ(lp.getObjCoeff(0), -4.0);
    lp.m_iObjScaleExp = 0;

    const double cost[3] = {1, 2, 3};
    // The third argument says whether column exponents are applied. With true, column 0 still has
    // exponent 1 and its cost 1 is stored as 2; with false, in the second call, it is stored as
    // plain -1.
    lp.setObjective(cost, true, true);
    EXPECT_TRUE(lp.m_bMaximize);
    EXPECT_EQ(lp.m_pdCost[0], 2.0); // times 2^c
    EXPECT_EQ(lp.m_pdCost[1], 2.0);
    lp.setObjective(cost, false, false);
    EXPECT_EQ(lp.m_pdCost[0], -1.0);
    EXPECT_EQ(lp.m_pdCost[2], -3.0);

    lp.addCtr(0, 0, 0, 1);
    lp.addEntry(7.0, 0, 1);
    lp.addEntry(-2.0, 0, 2);
    // A row index makes that row the objective. Column 0 has no entry in row 0, so its old cost
    // must be overwritten with 0.
    lp.setObjective(0, true);
    EXPECT_EQ(lp.m_pdCost[0], 0.0);
    EXPECT_EQ(lp.m_pdCost[1], 7.0);
    EXPECT_EQ(lp.m_pdCost[2], -2.0);
    // CLP::SHIFT + j selects the single column j as objective; minimising column 2 is stored as
    // the cost -1.
    lp.setObjective(CLP::SHIFT + 2, false);
    EXPECT_EQ(lp.m_pdCost[1], 0.0);
    EXPECT_EQ(lp.m_pdCost[2], -1.0);
    EXPECT_FALSE(lp.m_bMaximize);
}

TEST(Building, EntriesDroppedAndChanged) {
    CLP lp;
    lp.openMatrix(2, 2, 4, false, false, 0, 0, 0);
    lp.addVar(0, 0, 0, 0, 1);
    lp.addVar(1, 0, 0, 0, 1);
    lp.addCtr(0, 0, 0, 1);
    lp.addCtr(1, 0, 0, 1);
    lp.addEntry(1e-13, 0, 0);
    // The magnitude counts, not the sign, and a value of exactly 1e-12 is still dropped.
    lp.addEntry(-1e-12, 0, 0);
    EXPECT_EQ(lp.m_iEntryNum, 0);
    EXPECT_EQ(lp.m_piRowFirst[0], -1);
    lp.addEntry(3.0, 0, 1);
    // Changing an entry to 0 does not unlink it: it stays in the lists with value 0, and the
    // counts do not move.
    lp.changeEntry(0.0, 0, 1);
    EXPECT_EQ(lp.m_iEntryNum, 1);
    EXPECT_EQ(lp.m_piRowLen[0], 1);
    EXPECT_EQ(lp.m_pdEntryVal[0], 0.0);
    lp.changeEntry(4.0, 1, 0); // not there: added
    EXPECT_EQ(lp.m_iEntryNum, 2);
    EXPECT_EQ(lp.m_piEntryRow[1], 1);
    EXPECT_EQ(lp.m_piEntryCol[1], 0);
}

TEST(Building, MultiplyCtr) {
    CLP lp;
    lp.openMatrix(2, 2, 4, false, false, 0, 0, 0);
    lp.addVar(0, 0, 0, 0, 1);
    lp.addVar(1, 0, 0, 0, 1);
    lp.addCtr(0, 0, 1.0, 5.0);
    lp.addCtr(1, 0, -CLP::INF, 5.0);
    lp.addEntry(1.0, 0, 0);
    lp.addEntry(3.0, 0, 1);
    lp.addEntry(2.0, 1, 1);
    // A negative factor swaps the sides: 1 <= row <= 5 times -2 becomes -10 <= row <= -2. Without
    // the swap the left side would be above the right one.
    lp.multiplyCtr(0, -2.0);
    EXPECT_EQ(lp.getLHS(0), -10.0);
    EXPECT_EQ(lp.getRHS(0), -2.0);
    double val[2];
    int col[2];
    ASSERT_EQ(lp.getRow(0, val, col, true), 2);
    for (int k = 0; k < 2; ++k) EXPECT_EQ(val[k], col[k] == 0 ? -2.0 : -6.0);
    // The missing left side turns into a missing right side. It must stay at exactly 1e20 and not
    // become 2e20, and the later factor 0.5 must not make it a finite-looking 5e19.
    lp.multiplyCtr(1, -2.0);
    EXPECT_EQ(lp.getLHS(1), -10.0);
    EXPECT_EQ(lp.getRHS(1), 1e20);
    EXPECT_EQ(lp.m_puCtrType[1] & (CLP::CTR_HAS_LHS | CLP::CTR_HAS_RHS), CLP::CTR_HAS_LHS);
    lp.multiplyCtr(1, 0.5);
    EXPECT_EQ(lp.getLHS(1), -5.0);
    EXPECT_EQ(lp.getRHS(1), 1e20);
}

TEST(Building, UnpackRowAndScaledListing) {
    CLP lp;
    lp.openMatrix(1, 3, 2, false, false, 0, 0, 0);
    for (int j = 0; j < 3; ++j) lp.addVar(j, 0, 0, 0, 1);
    lp.addCtr(0, 0, 0, 1);
    lp.addEntry(8.0, 0, 2);
    lp.addEntry(2.0, 0, 0);
    // The nines show that unpackRow also clears the positions for which the row has no entry.
    double d[3] = {9, 9, 9};
    // The argument counts from 1: i + 1 stands for row i, and -(j + 1) for the bound row of column
    // j, so -2 below gives the unit vector of column 1.
    lp.unpackRow(1, d);
    EXPECT_EQ(d[0], 2.0);
    EXPECT_EQ(d[1], 0.0);
    EXPECT_EQ(d[2], 8.0);
    lp.unpackRow(-2, d);
    EXPECT_EQ(d[0], 0.0);
    EXPECT_EQ(d[1], 1.0);
    EXPECT_EQ(d[2], 0.0);
    // With row exponent 1 and column exponent 2 the stored values 2 and 8 are listed as 2 / 2 = 1
    // and 8 / 2^3 = 1.
    lp.m_pcRowScale[0] = 1;
    lp.m_pcColScale[2] = 2;
    double val[3];
    int col[3];
    ASSERT_EQ(lp.getRow(0, val, col, false), 2);
    EXPECT_EQ(col[0], 0); // head insertion: last added first
    EXPECT_EQ(val[0], 1.0);
    EXPECT_EQ(col[1], 2);
    EXPECT_EQ(val[1], 1.0);
    // A null value array is allowed when only the column indices are wanted.
    ASSERT_EQ(lp.getRow(0, nullptr, col, false), 2);
    int row[1];
    // The last argument true returns the stored number, so the exponents set above have no effect
    // and 8 comes back.
    ASSERT_EQ(lp.getColumn(2, val, row, true), 1);
    EXPECT_EQ(val[0], 8.0);
    EXPECT_EQ(lp.getColumn(1, val, row, true), 0);
}

TEST(Building, SafeAddRowSortedContiguous) {
    CLP lp;
    lp.openMatrix(2, 8, 6, false, false, 0, 0, 0);
    for (int j = 0; j < 8; ++j) lp.addVar(j, 0, 0, 0, 1);
    // Each value equals its column index, so a sort that moved the indices without their values
    // would be seen. With the last argument true the entries must also lie side by side in column
    // order, at places 0, 1 and 2.
    double v[3] = {7.0, 2.0, 5.0};
    int c[3] = {7, 2, 5};
    const int i = lp.addRow(3, 0, -CLP::INF, 1, 3, v, c, true);
    EXPECT_EQ(lp.m_piRowFirst[i], 0);
    EXPECT_EQ(lp.m_piRowLen[i], 3);
    int e = lp.m_piRowFirst[i];
    const int order[3] = {2, 5, 7};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(e, k);
        EXPECT_EQ(lp.m_piEntryCol[e], order[k]);
        EXPECT_EQ(lp.m_pdEntryVal[e], order[k]);
        e = lp.m_piRowNext[e];
    }
    EXPECT_EQ(e, -1);
    // a row whose every value is at or below m_dZeroTol is created empty
    double z[2] = {1e-13, -1e-14};
    int zc[2] = {0, 1};
    const int i2 = lp.addRow(4, 0, 0, 1, 2, z, zc, true);
    EXPECT_EQ(lp.m_piRowFirst[i2], -1);
    EXPECT_EQ(lp.m_piRowLen[i2], 0);
    EXPECT_EQ(lp.m_iEntryNum, 3);
}

TEST(Building, StorageOrderWord) {
    CLP lp;
    lp.openMatrix(3, 3, 9, false, false, 0, 0, 0);
    for (int j = 0; j < 3; ++j) lp.addVar(j, 0, 0, 0, 1);
    double v[2] = {1, 2};
    int c[2] = {0, 1};
    // The word is set by hand before each step to see which bits a change takes away. addRow
    // clears 0x10 but keeps 0x1000, because a new row is appended in one piece; addEntry clears
    // both, and addColumn clears 0x1000. The bits 0x1 and 0x100 survive all of these calls.
    lp.m_uMatrixOrder = 0x11;
    lp.addRow(0, 0, 0, 1, 2, v, c, false);
    EXPECT_EQ(lp.m_uMatrixOrder, 0x1u);
    lp.m_uMatrixOrder = 0x1100;
    lp.addRow(1, 0, 0, 1, 2, v, c, false);
    EXPECT_EQ(lp.m_uMatrixOrder, 0x1100u); // rows stay packed
    lp.addEntry(3.0, 1, 2);
    EXPECT_EQ(lp.m_uMatrixOrder, 0x100u);
    lp.m_uMatrixOrder = 0x11;
    lp.addEntry(3.0, 0, 2);
    EXPECT_EQ(lp.m_uMatrixOrder, 0x1u);
    lp.m_uMatrixOrder = 0x1100;
    int r[1] = {0};
    lp.addColumn(3, 0, 0, 0, 1, 1, v, r, false);
    EXPECT_EQ(lp.m_uMatrixOrder, 0x100u);
}

// The same problem built row-wise (addRow), column-wise (addColumn) and entry by entry gives
// identical matrices, sides, bounds, costs and type words; buildRowColLists keeps them.
TEST(Building, RowWiseAndColumnWiseIdentical) {
    const int m = 4, n = 5;
    const double A[m][n] = {{1, 0, 2, 0, -1}, {0, 3, 0, 4, 0}, {5, 0, 0, 0, 6}, {0, 0, -7, 8, 0}};
    // The four rows cover a missing left side, an equation, a missing right side and a range, so
    // each combination of side bits with at least one side is compared.
    const double lhs[m] = {-CLP::INF, 1, 2, -3};
    const double rhs[m] = {10, 1, CLP::INF, 3};
    const double cost[n] = {1, -2, 3, 0, 4};
    const double lo[n] = {0, -CLP::VAR_INF, 1, 0, -5};
    const double up[n] = {4, 7, CLP::VAR_INF, 1, 5};
    const unsigned int vt[n] = {0, 0, CLP::VAR_INTEGER, 0, 0};

    CLP byRows("rows"), byCols("cols"), byEntries("entries");
    byRows.openMatrix(m, n, 10, false, false, 0, 0, 0);
    byCols.openMatrix(m, n, 10, false, false, 0, 0, 0);
    byEntries.openMatrix(m, n, 10, false, false, 0, 0, 0);

    for (int j = 0; j < n; ++j) {
        byRows.addVar(100 + j, vt[j], cost[j], lo[j], up[j]);
        byEntries.addVar(100 + j, vt[j], cost[j], lo[j], up[j]);
    }
    for (int i = 0; i < m; ++i) {
        std::vector<double> v;
        std::vector<int> c;
        for (int j = n - 1; j >= 0; --j) // reversed: the sort restores the order
            if (A[i][j] != 0) {
                v.push_back(A[i][j]);
                c.push_back(j);
            }
        byRows.addRow(200 + i, 0, lhs[i], rhs[i], static_cast<int>(v.size()), v.data(), c.data(), true);
        // Columns refer to rows by index, so the rows have to exist, still empty, before addColumn
        // is called. The row-wise build needs its variables first for the same reason.
        byCols.addCtr(200 + i, 0, lhs[i], rhs[i]);
        byEntries.addCtr(200 + i, 0, lhs[i], rhs[i]);
    }
    for (int j = 0; j < n; ++j) {
        std::vector<double> v;
        std::vector<int> r;
        for (int i = 0; i < m; ++i)
            if (A[i][j] != 0) {
                v.push_back(A[i][j]);
                r.push_back(i);
            }
        byCols.addColumn(100 + j, vt[j], cost[j], lo[j], up[j], static_cast<int>(v.size()), v.data(), r.data(), true);
    }
    // The zeros of A are passed on as well. addEntry drops them, so this matrix also ends with 9
    // entries and not 20.
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) byEntries.addEntry(A[i][j], i, j);

    CLP* all[3] = {&byRows, &byCols, &byEntries};
    // All three matrices are compared with one list, and its size is checked first so that three
    // equally empty results cannot pass.
    const auto ref = entriesByRows(byRows);
    EXPECT_EQ(ref.size(), 9u);
    for (CLP* lp : all) {
        EXPECT_EQ(lp->m_iRowNum, m);
        EXPECT_EQ(lp->m_iColNum, n);
        EXPECT_EQ(lp->m_iEntryNum, 9);
        EXPECT_EQ(entriesByRows(*lp), ref);
        EXPECT_EQ(entriesByCols(*lp), ref);
        for (int i = 0; i < m; ++i) {
            EXPECT_EQ(lp->getLHS(i), byRows.getLHS(i));
            EXPECT_EQ(lp->getRHS(i), byRows.getRHS(i));
            EXPECT_EQ(lp->m_puCtrType[i], byRows.m_puCtrType[i]);
            EXPECT_EQ(lp->m_piCtrHd[i], 200 + i);
        }
        for (int j = 0; j < n; ++j) {
            EXPECT_EQ(lp->getVarLoBound(j), byRows.getVarLoBound(j));
            EXPECT_EQ(lp->getVarUpBound(j), byRows.getVarUpBound(j));
            EXPECT_EQ(lp->getObjCoeff(j), cost[j]);
            EXPECT_EQ(lp->m_puVarType[j], byRows.m_puVarType[j]);
            EXPECT_EQ(lp->m_piVarHd[j], 100 + j);
        }
        std::vector<double> dense(n);
        for (int i = 0; i < m; ++i) {
            lp->unpackRow(i + 1, dense.data());
            for (int j = 0; j < n; ++j) EXPECT_EQ(dense[j], A[i][j]);
        }
        // Builds the row and column lists anew from the entry arrays. The order within a list may
        // change, the contents may not, hence the comparison of sorted triples.
        lp->buildRowColLists();
        EXPECT_EQ(entriesByRows(*lp), ref);
        EXPECT_EQ(entriesByCols(*lp), ref);
        // lists built by buildRowColLists run in increasing entry order
        for (int i = 0; i < m; ++i)
            for (int e = lp->m_piRowFirst[i]; e >= 0 && lp->m_piRowNext[e] >= 0; e = lp->m_piRowNext[e])
                EXPECT_LT(e, lp->m_piRowNext[e]);
    }
    // the row-wise build is row packed: each row contiguous in column order
    for (int i = 0; i < m; ++i) {
        // Following the links must step through neighbouring places in the pool, with the column
        // index rising at each step.
        int prev = -1;
        for (int e = byRows.m_piRowFirst[i]; e >= 0; e = byRows.m_piRowNext[e]) {
            if (prev >= 0) {
                EXPECT_EQ(e, prev + 1);
                EXPECT_LT(byRows.m_piEntryCol[prev], byRows.m_piEntryCol[e]);
            }
            prev = e;
        }
    }
}

// Callers may pass the object's own work arrays as the entry arrays; the sorting
// permutation must not live in m_piAuxBuf, and the arrays are read only after any growth.
TEST(Building, SafeAddRowFromOwnWorkArraysWithGrowth) {
    CLP lp;
    lp.openMatrix(1, 10, 0, false, false, 0, 0, 0); // 1 row, 11 columns, 1 entry
    for (int j = 0; j < 10; ++j) lp.addVar(j, 0, 0, 0, 1);
    lp.addCtr(0, 0, 0, 1); // the row block is now full
    ASSERT_EQ(lp.m_iMaxRowNum, 1);
    ASSERT_EQ(lp.m_iMaxEntryNum, 1);
    const int cols[6] = {9, 1, 7, 3, 5, 0};
    // The input is put into the work arrays of the object itself, unsorted, with each value tied
    // to its column so that the pairs can be checked afterwards.
    for (int k = 0; k < 6; ++k) {
        lp.m_piAuxBuf[k] = cols[k];
        lp.m_pdAuxBuf[k] = 10.0 + cols[k];
    }
    // Kept only to compare addresses; after the growth it must not be read through.
    const int* oldAux = lp.m_piAuxBuf;
    // The second row exceeds the capacity of 1, so the very arrays passed here are replaced during
    // the call. The row comes out right only if the contents move to the new arrays and are read
    // from there.
    const int i = lp.safeAddRow(1, 0, -CLP::INF, 3, 6, lp.m_pdAuxBuf, lp.m_piAuxBuf, true);
    EXPECT_NE(lp.m_piAuxBuf, oldAux); // the row growth moved the work arrays
    EXPECT_EQ(lp.m_iMaxRowNum, 51);
    EXPECT_GE(lp.m_iMaxEntryNum, 6);
    ASSERT_EQ(lp.m_piRowLen[i], 6);
    int e = lp.m_piRowFirst[i];
    const int order[6] = {0, 1, 3, 5, 7, 9};
    for (int k = 0; k < 6; ++k) {
        ASSERT_GE(e, 0);
        EXPECT_EQ(lp.m_piEntryCol[e], order[k]);
        EXPECT_EQ(lp.m_pdEntryVal[e], 10.0 + order[k]);
        e = lp.m_piRowNext[e];
    }
    EXPECT_EQ(e, -1);
    // the caller's index array (the work array) is not used as scratch: it still holds the input
    for (int k = 0; k < 6; ++k) EXPECT_EQ(lp.m_piAuxBuf[k], cols[k]);

    // the same for a column built from the work arrays
    lp.addCtr(2, 0, 0, 1);
    lp.addCtr(3, 0, 0, 1);
    lp.m_piAuxBuf[0] = 2;
    lp.m_piAuxBuf[1] = 0;
    lp.m_piAuxBuf[2] = 1;
    lp.m_pdAuxBuf[0] = 2.5;
    lp.m_pdAuxBuf[1] = 0.5;
    lp.m_pdAuxBuf[2] = 1.5;
    // The eleventh column still fits the capacity of 11, so the column block need not grow here;
    // the check is mainly on the sort, which must leave the index array as the caller filled it.
    const int j = lp.safeAddColumn(10, 0, 0, 0, 1, 3, lp.m_pdAuxBuf, lp.m_piAuxBuf, true);
    double val[4];
    int row[4];
    ASSERT_EQ(lp.getColumn(j, val, row, true), 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(row[k], k);
        EXPECT_EQ(val[k], k + 0.5);
    }
    EXPECT_EQ(lp.m_piAuxBuf[0], 2);
    EXPECT_EQ(lp.m_piAuxBuf[1], 0);
    EXPECT_EQ(lp.m_piAuxBuf[2], 1);
}

// ---- growth that throws leaves the object consistent ------------------------------------

TEST(Growth, OversizedEntryGrowthThrowsDataExceptionAndKeepsObject) {
    CLP lp;
    lp.openMatrix(1, 2, 2, false, false, 0, 0, 0);
    lp.addVar(0, 0, 0, 0, 1);
    lp.addVar(1, 0, 0, 0, 1);
    lp.addCtr(0, 0, 0, 1);
    lp.addEntry(1.0, 0, 0);
    const int cap = lp.m_iMaxEntryNum;
    const char* block = lp.m_pEntryMem;
    try {
        // The new size has to be checked before it is computed in int, since signed overflow is
        // undefined and could pass for a small or negative capacity.
        lp.reallocMemForEntries(INT_MAX); // INT_MAX + INT_MAX / 2 does not fit an int
        FAIL() << "no exception";
    } catch (CDataException* e) {
        EXPECT_NE(std::strstr(e->m_cpMsg, "CLP::reallocMemForEntries: "), nullptr);
        delete e;
    }
    EXPECT_EQ(lp.m_iMaxEntryNum, cap);
    // The same address shows that the refusal came before the block was touched.
    EXPECT_EQ(lp.m_pEntryMem, block);
    // Both new entries name row 0 and column 1. While the matrix is being built each is stored on
    // its own, which is why the count reaches 3.
    lp.addEntry(2.0, 0, 1);
    lp.addEntry(3.0, 0, 1); // grows normally
    EXPECT_EQ(lp.m_iEntryNum, 3);
    EXPECT_EQ(entriesByRows(lp), entriesByCols(lp));
}

TEST(Growth, OversizedRowCapacityThrows) {
    CLP lp;
    lp.openMatrix(1, 1, 0, false, false, 0, 0, 0);
    const int cap = lp.m_iMaxRowNum;
    lp.m_iMaxRowNum = INT_MAX; // pretend: a third more does not fit an int
    try {
        lp.incMaxRowNumber();
        FAIL() << "no exception";
    } catch (CDataException* e) {
        EXPECT_NE(std::strstr(e->m_cpMsg, "CLP::incMaxRowNumber: "), nullptr);
        delete e;
    }
    EXPECT_EQ(lp.m_iMaxRowNum, INT_MAX);
    // Only the number was changed, the arrays still have their old size. It has to be put back so
    // that the object does not claim rows without memory behind them.
    lp.m_iMaxRowNum = cap;
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Allocation failure injection: operator new[] of at least g_failFrom bytes throws bad_alloc.
namespace {
size_t g_failFrom = 0; // 0: never fail
}
// This replaces the array form for the whole program, so the threshold is 0 except inside a guard.
// The single-object form is untouched, and an exception object can still be created while array
// allocations fail. Size 0 asks malloc for one byte, because malloc(0) may return null and
// operator new[] must not.
void* operator new[](size_t size) {
    if (g_failFrom != 0 && size >= g_failFrom) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Memory from the replaced operator comes from malloc, so both forms of delete[], with and without
// a size, have to hand it to free.
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {
// The destructor resets the threshold on each way out of the block, including the early return
// made by FAIL, so later allocations work again.
struct FailGuard {
    explicit FailGuard(size_t from) { g_failFrom = from; }
    ~FailGuard() { g_failFrom = 0; }
};
} // namespace

TEST(Growth, FailedAllocationsKeepOldArrays) {
    CLP lp;
    // 149 rows fill the row capacity exactly, so the next row needs 199. The column capacity is 3,
    // which enters the size of the work arrays below.
    lp.openMatrix(149, 2, 10, false, false, 0, 0, 0);
    lp.addVar(0, 0, 1, 0, 1);
    lp.addVar(1, 0, 1, 0, 1);
    for (int i = 0; i < 149; ++i) lp.addCtr(i, 0, 0, i);
    lp.addEntry(1.0, 0, 0);
    const char* rowBlock = lp.m_pRowMem;
    const int* aux = lp.m_piAuxBuf;
    {
        // the new row block (199 * 33 bytes) cannot be allocated
        FailGuard g(199 * 33);
        try {
            lp.addCtr(149, 0, 0, 1);
            FAIL() << "no exception";
        } catch (CMemoryException* e) {
            EXPECT_EQ(std::strncmp(e->m_cpMsg, "CLP::reallocMemForRows: ", 24), 0) << e->m_cpMsg;
            EXPECT_NE(std::strstr(e->m_cpMsg, ": Error allocating memory"), nullptr);
            delete e;
        }
    }
    EXPECT_EQ(lp.m_iMaxRowNum, 149);
    EXPECT_EQ(lp.m_iRowNum, 149);
    EXPECT_EQ(lp.m_pRowMem, rowBlock);
    {
        // the row block grows, the work arrays ((1000 + 199 + 3 + 1) * 8 bytes) cannot
        FailGuard g(9000); // row block 199 * 33 = 6567 bytes, double work array 1203 * 8 = 9624
        try {
            // The row block is allocated before the work arrays, so at this point one part has
            // grown and the other has not. The capacity may be raised only after both have
            // succeeded; otherwise later rows would outrun the work arrays.
            lp.addCtr(149, 0, 0, 1);
            FAIL() << "no exception";
        } catch (CMemoryException* e) {
            EXPECT_EQ(std::strncmp(e->m_cpMsg, "CLP::reallocMemForAuxArrays: ", 29), 0) << e->m_cpMsg;
            delete e;
        }
    }
    // capacity as before, every array at least that large, work arrays kept
    EXPECT_EQ(lp.m_iMaxRowNum, 149);
    EXPECT_EQ(lp.m_iRowNum, 149);
    // Only the work array is compared by address, as the larger row block may already have
    // replaced the old one.
    EXPECT_EQ(lp.m_piAuxBuf, aux);
    for (int i = 0; i < 149; ++i) EXPECT_EQ(lp.getRHS(i), i);
    // and then it grows normally
    lp.addCtr(149, 0, 0, 1);
    EXPECT_EQ(lp.m_iMaxRowNum, 199);
    EXPECT_EQ(lp.m_iAuxBufLen, 1000 + 199 + 3 + 1);

    {
        FailGuard g(1); // the entry pool cannot grow
        const int cap = lp.m_iMaxEntryNum;
        // The capacity is 10 + 149 = 159 entries, and filling the remaining places must succeed
        // with each array allocation failing, so addEntry allocates nothing while there is room.
        // The remainder keeps the row index within the 150 rows.
        for (int k = lp.m_iEntryNum; k < cap; ++k) lp.addEntry(1.0, k % 150, 1);
        try {
            lp.addEntry(1.0, 100, 0);
            FAIL() << "no exception";
        } catch (CMemoryException* e) {
            EXPECT_EQ(std::strncmp(e->m_cpMsg, "CLP::reallocMemForEntries: ", 27), 0) << e->m_cpMsg;
            delete e;
        }
        // The failed addEntry must not have counted or linked its entry.
        EXPECT_EQ(lp.m_iMaxEntryNum, cap);
        EXPECT_EQ(lp.m_iEntryNum, cap);
    }
    // After three failures and one successful growth both lists must still describe the same
    // entries.
    EXPECT_EQ(entriesByRows(lp), entriesByCols(lp));

    {
        FailGuard g(1); // openMatrix failing leaves an empty object
        try {
            lp.openMatrix(5, 5, 5, false, false, 0, 0, 0);
            FAIL() << "no exception";
        } catch (CMemoryException* e) {
            // The message names the columns because their block is the first one requested.
            EXPECT_EQ(std::strncmp(e->m_cpMsg, "CLP::allocMemForColumns: ", 25), 0) << e->m_cpMsg;
            delete e;
        }
    }
    // Unlike a failed growth, a failed openMatrix does not keep the former problem: capacities of
    // 0 and a null block match each other, so nothing points to released memory.
    EXPECT_EQ(lp.m_iMaxRowNum, 0);
    EXPECT_EQ(lp.m_iMaxColNum, 0);
    EXPECT_EQ(lp.m_iMaxEntryNum, 0);
    EXPECT_EQ(lp.m_pRowMem, nullptr);
}
#endif
