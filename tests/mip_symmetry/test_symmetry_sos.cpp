// Symmetry of problems with special ordered sets.
//
// A permutation of the columns that keeps the rows, costs and bounds is a symmetry of the problem
// only when it also keeps every SOS condition: the members of an SOS row must go onto the members
// of an SOS row of the same kind, and for an SOS2 row in the same order or in the reverse order
// (a reversal keeps which members are neighbours, any other reordering does not). The generators
// the search reports are held against that rule by sosKept below, which knows nothing of the
// search, and searches with the symmetry steps are held against enumeration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "envCount.h"
#include "aut.h"
#include "cmip.h"
#include "mipBuild.h"
#include "mipCheck.h"
#include "mipEnumerate.h"
#include "mipProblem.h"
#include "symmetryModels.h"

using testmip::Col;
using testmip::Problem;
using testmip::Row;
using testmip::SymmetryMode;
using testmip::binaryCol;
using testmip::integerCol;
using testmip::makeRow;

namespace {

// The permutation of the columns that generator gen (cycles of column indices) stands for.
std::vector<int> permutationOf(const int* gen, int n) {
    std::vector<int> perm(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) perm[j] = j;
    const int* p = gen + 1;
    for (int c = 0; c < gen[0]; ++c, p += 1 + p[0]) {
        const int len = p[0];
        for (int t = 0; t < len; ++t) perm[p[1 + t]] = p[1 + (t + 1) % len];
    }
    return perm;
}

// Empty when perm maps the members of every SOS row of p onto the members of an SOS row of the
// same kind (for SOS2 rows in their order or reversed), else what breaks.
std::string sosKept(const Problem& p, const std::vector<int>& perm) {
    for (size_t i = 0; i < p.rows.size(); ++i) {
        const Row& r = p.rows[i];
        if (r.sos == 0) continue;
        std::vector<int> image;
        for (int j : r.col) image.push_back(perm[j]);
        bool found = false;
        for (const Row& s : p.rows) {
            if (s.sos != r.sos || s.col.size() != image.size()) continue;
            if (r.sos == CMIP::CTR_SOS2) {
                std::vector<int> reversed(image.rbegin(), image.rend());
                found = s.col == image || s.col == reversed;
            } else {
                std::vector<int> a = image, b = s.col;
                std::sort(a.begin(), a.end());
                std::sort(b.begin(), b.end());
                found = a == b;
            }
            if (found) break;
        }
        if (!found) return "the members of SOS row " + std::to_string(i) + " go onto no SOS row in order";
    }
    return "";
}

// Detection on the problem as built (no preprocessing); every generator is checked by sosKept.
// Returns the number of generators.
int detectAndCheck(const Problem& p, const std::string& what) {
    CMIP mip;
    testmip::buildClosed(p, mip);
    mip.detectSymmetry();
    const int gens = mip.m_pAut == nullptr ? 0 : mip.m_pAut->m_iGenNum;
    const int n = static_cast<int>(p.cols.size());
    for (int g = 0; g < gens; ++g)
        EXPECT_EQ(sosKept(p, permutationOf(mip.m_pAut->generator(g), n)), "") << what << ": generator " << g;
    return gens;
}

Row sosRow(unsigned int kind, std::vector<int> col, double rhs = CLP::INF) {
    Row r = makeRow(-CLP::INF, rhs, col, std::vector<double>(col.size(), 1.0));
    r.sos = kind;
    return r;
}

// Five binaries in an SOS2 row (at most two of them, neighbours) whose costs and rows are kept by
// swapping members 1 and 3: the best pair is {3, 4} (value 6), and the swap takes it to {1, 4},
// which are no neighbours. The swap is no symmetry; taken for one, its order row x3 <= x1 leaves
// only 5.
Problem sos2SwapOfInnerMembers() {
    Problem p;
    p.maximize = true;
    p.cols = {binaryCol(0.5), binaryCol(1.0), binaryCol(0.0), binaryCol(1.0), binaryCol(5.0)};
    p.rows = {sosRow(CMIP::CTR_SOS2, {0, 1, 2, 3, 4}, 2.0)};
    return p;
}

// Four integer members in an SOS2 row whose data are kept by swapping members 1 and 3, and by
// swapping 0 and 2: neither keeps the neighbours. The optimum 7 (x0 = 1 and x1 = 2, or x1 = 2 and
// x2 = 1, or x2 = 1 and x3 = 2) has images such as x0 = 1, x3 = 2 that are no pair; the two
// swaps taken as symmetries of the search leave 6.
Problem sos2FourMembers() {
    Problem p;
    p.maximize = true;
    p.cols = {integerCol(0, 2, 1.0), integerCol(0, 2, 3.0), integerCol(0, 2, 1.0), integerCol(0, 2, 3.0),
              integerCol(0, 2, 0.5)};
    p.rows = {sosRow(CMIP::CTR_SOS2, {0, 1, 2, 3}), makeRow(-CLP::INF, 5.0, {0, 1, 2, 3, 4}, {1, 2, 1, 2, 1}),
              makeRow(-CLP::INF, 3.0, {1, 3, 4}, {1, 1, 1})};
    return p;
}

// Two SOS2 rows of three members whose data are kept by exchanging the rows, by reversing each
// row and by swapping the outer members of one row with the outer members of the other: the
// last does not keep the neighbours when the inner members stay.
Problem twoSos2Rows() {
    Problem p;
    p.maximize = true;
    p.cols = {binaryCol(1.0), binaryCol(2.0), binaryCol(1.0), binaryCol(1.0), binaryCol(2.0), binaryCol(1.0),
              integerCol(0, 3, 1.5)};
    p.rows = {sosRow(CMIP::CTR_SOS2, {0, 1, 2}), sosRow(CMIP::CTR_SOS2, {3, 4, 5}),
              makeRow(-CLP::INF, 4.0, {0, 1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 1, 1, 1})};
    return p;
}

// The same data as SOS1 rows: every permutation of the members of a row, and the exchange of the
// rows, keep the SOS1 condition.
Problem twoSos1Rows() {
    Problem p = twoSos2Rows();
    p.rows[0].sos = CMIP::CTR_SOS1;
    p.rows[1].sos = CMIP::CTR_SOS1;
    return p;
}

// An SOS1 row and an SOS2 row with the same members' data: members of one may not go onto the
// other.
Problem sos1BesideSos2() {
    Problem p = twoSos2Rows();
    p.rows[0].sos = CMIP::CTR_SOS1;
    return p;
}

// Members of an SOS2 row in a symmetric arrangement: reversing the row keeps it (costs 1 2 2 1).
Problem reversibleSos2() {
    Problem p;
    p.maximize = true;
    p.cols = {binaryCol(1.0), binaryCol(2.0), binaryCol(2.0), binaryCol(1.0), integerCol(0, 2, 1.0)};
    p.rows = {sosRow(CMIP::CTR_SOS2, {0, 1, 2, 3}), makeRow(-CLP::INF, 3.0, {0, 1, 2, 3, 4}, {1, 1, 1, 1, 1})};
    return p;
}

// Three exchangeable members x1, x5, x7 of an SOS1 row (the group S3, two generators, kept for the
// orbital fixing of the search) beside an SOS2 row. The optimum 9 is x3 = 2 with one of the three;
// the LP point spreads over them, and the branching on the SOS1 row lowers the upper bounds of
// some of them to 0 in each child: orbital fixing that read those bounds as branching decisions
// on the columns would close both children to all three and leave 8.
Problem sos1MembersUnderOrbitalFixing() {
    Problem p;
    p.maximize = true;
    p.cols = {binaryCol(1.0), binaryCol(3.0), binaryCol(1.0), integerCol(0, 2, 3.0),
              binaryCol(2.0), binaryCol(3.0), binaryCol(2.0), binaryCol(3.0)};
    p.rows = {sosRow(CMIP::CTR_SOS1, {1, 5, 6, 7}, 3.0), sosRow(CMIP::CTR_SOS2, {0, 2, 3, 4}, 3.0),
              makeRow(-CLP::INF, 5.0, {0, 1, 2, 3, 4, 5, 6, 7}, {1, 1, 1, 2, 1, 1, 1, 1})};
    return p;
}

// A random problem of 6 to 8 small integer columns whose costs and coefficients take few values
// (so that its data have symmetries), with one or two SOS rows of three to five members, SOS1 or
// SOS2, with or without a side, and one or two linear rows over all columns.
Problem randomSosMip(std::mt19937& rng) {
    auto pick = [&rng](int k) { return static_cast<int>(rng() % static_cast<unsigned>(k)); };
    Problem p;
    p.maximize = pick(2) == 0;
    const int n = 6 + pick(3);
    const double costs[] = {1.0, 2.0, 3.0};
    for (int j = 0; j < n; ++j) {
        const double c = costs[pick(3)] * (p.maximize ? 1.0 : -1.0);
        p.cols.push_back(pick(3) == 0 ? integerCol(0, 2, c) : binaryCol(c));
    }
    std::vector<int> order(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) order[j] = j;
    std::shuffle(order.begin(), order.end(), rng);
    const int sosRows = 1 + pick(2);
    int next = 0;
    for (int s = 0; s < sosRows && n - next >= 3; ++s) {
        const int len = std::min(n - next, 3 + pick(3));
        std::vector<int> members(order.begin() + next, order.begin() + next + len);
        next += len;
        std::sort(members.begin(), members.end());
        p.rows.push_back(sosRow(pick(3) == 0 ? CMIP::CTR_SOS1 : CMIP::CTR_SOS2, members,
                                pick(2) == 0 ? CLP::INF : 2.0 + pick(2)));
    }
    const int linear = 1 + pick(2);
    for (int r = 0; r < linear; ++r) {
        std::vector<int> col;
        std::vector<double> val;
        for (int j = 0; j < n; ++j) {
            col.push_back(j);
            val.push_back(1.0 + pick(2));
        }
        p.rows.push_back(makeRow(-CLP::INF, 3.0 + pick(4), col, val));
    }
    return p;
}

struct NamedCase {
    const char* name;
    Problem problem;
};

std::vector<NamedCase> handCases() {
    return {{"sos2 swap of inner members", sos2SwapOfInnerMembers()},
            {"sos2 of four members", sos2FourMembers()},
            {"two sos2 rows", twoSos2Rows()},
            {"two sos1 rows", twoSos1Rows()},
            {"sos1 beside sos2", sos1BesideSos2()},
            {"reversible sos2", reversibleSos2()},
            {"sos1 members under orbital fixing", sos1MembersUnderOrbitalFixing()}};
}

void expectSolvedAsEnumerated(const Problem& p, const std::string& name) {
    const testmip::Answer exact = testmip::enumerate(p);
    for (int threads : {1, 4}) {
        for (SymmetryMode mode : {SymmetryMode::Off, SymmetryMode::Prep, SymmetryMode::Root}) {
            const testmip::SymmetricSolved s = testmip::solveSymmetric(p, mode, threads, 60);
            const std::string what = name + ", " + std::to_string(threads) + " threads, mode " +
                                     std::to_string(static_cast<int>(mode)) + "\n" + testmip::describe(p);
            ASSERT_EQ(s.optimal, exact.outcome == testmip::Outcome::Optimal) << what;
            if (!s.optimal) continue;
            EXPECT_NEAR(s.value, exact.value, 1e-6) << what;
            EXPECT_EQ(s.violation, "") << what;
        }
    }
}

} // namespace

TEST(SymmetrySos, GeneratorsKeepEverySosRow) {
    for (const NamedCase& c : handCases()) detectAndCheck(c.problem, c.name);
}

// Symmetries that keep the SOS rows are still found: the reversal of a symmetric SOS2 row, the
// exchange of two equal SOS2 rows, the members of an SOS1 row among themselves.
TEST(SymmetrySos, SymmetriesThatKeepTheSosRowsAreFound) {
    EXPECT_GE(detectAndCheck(reversibleSos2(), "reversible sos2"), 1);
    EXPECT_GE(detectAndCheck(twoSos2Rows(), "two sos2 rows"), 1);
    EXPECT_GE(detectAndCheck(twoSos1Rows(), "two sos1 rows"), 2);
}

TEST(SymmetrySos, SearchesAgreeWithEnumeration) {
    EXPECT_NEAR(testmip::enumerate(sos2SwapOfInnerMembers()).value, 6.0, 1e-9);
    EXPECT_NEAR(testmip::enumerate(sos1MembersUnderOrbitalFixing()).value, 9.0, 1e-9);
    for (const NamedCase& c : handCases()) expectSolvedAsEnumerated(c.problem, c.name);
}

TEST(SymmetrySos, RandomSosMipsAgreeWithEnumeration) {
    const int count = testenv::count("ZORVA_SYMMETRIC_SOS_MIPS", 20);
    std::mt19937 rng(static_cast<unsigned>(testenv::count("ZORVA_SYMMETRIC_SOS_SEED", 71)));
    for (int c = 0; c < count; ++c) {
        const Problem p = randomSosMip(rng);
        const std::string name = "random " + std::to_string(c);
        detectAndCheck(p, name);
        expectSolvedAsEnumerated(p, name);
    }
}

// Continuous members of an SOS1 row that the data let swap: the average of two points of the row
// need not keep it, so the swap gives no equation between them. Taken with the equation
// x0 = x1, the row would leave both at 0 and the optimum 2 + 1 = 3 would fall to 1.
TEST(SymmetrySos, ContinuousSosMembersGetNoEquation) {
    Problem p;
    p.maximize = true;
    Col c;
    c.cost = 2.0;
    c.lo = 0.0;
    c.up = 1.0;
    p.cols = {c, c, integerCol(0, 1, 1.0)};
    p.rows = {sosRow(CMIP::CTR_SOS1, {0, 1}), makeRow(-CLP::INF, 2.5, {0, 1, 2}, {1, 1, 1})};
    {
        CMIP mip;
        testmip::buildClosed(p, mip);
        mip.detectSymmetry();
        ASSERT_NE(mip.m_pAut, nullptr);
        const int m = mip.m_iRowNum;
        int a = -1, b = -1;
        mip.processSimpleGenerators(a, b);
        EXPECT_EQ(a + b, 0);
        EXPECT_EQ(mip.m_iRowNum, m);
    }
    for (int threads : {1, 4}) {
        for (SymmetryMode mode : {SymmetryMode::Off, SymmetryMode::Prep, SymmetryMode::Root}) {
            const testmip::SymmetricSolved s = testmip::solveSymmetric(p, mode, threads, 60);
            const std::string what =
                std::to_string(threads) + " threads, mode " + std::to_string(static_cast<int>(mode));
            ASSERT_TRUE(s.optimal) << what;
            EXPECT_NEAR(s.value, 3.0, 1e-6) << what;
            EXPECT_EQ(s.violation, "") << what;
        }
    }
}
