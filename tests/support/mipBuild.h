// Builders of small CMIP problems for the MIP tests: a testmip::Problem (mipProblem.h) handed to a
// CMIP, and a few problems of known character. Column handles are COL_HD_BASE + column index and
// row handles ROW_HD_BASE + row index, so a test can tell handles from indices.
#ifndef ZORVA_TEST_MIP_BUILD_H
#define ZORVA_TEST_MIP_BUILD_H

#include <algorithm>
#include <random>
#include <vector>

#include "cmip.h"
#include "mipEnumerate.h"
#include "mipProblem.h"
#include "mipThreads.h"

namespace testmip {

// Opens mip with the problem's sizes and adds every column, row and entry; does not close it.
inline void build(const Problem& p, CMIP& mip) {
    mip.setObjSense(p.maximize);
    mip.openMatrix(static_cast<int>(p.rows.size()), static_cast<int>(p.cols.size()), entryCount(p), p.rowGen,
                   p.colGen, 0, 0, 0);
    for (size_t j = 0; j < p.cols.size(); ++j) {
        const Col& c = p.cols[j];
        mip.addVar(COL_HD_BASE + static_cast<int>(j), c.type, c.cost, c.lo, c.up);
    }
    for (size_t i = 0; i < p.rows.size(); ++i) {
        const Row& r = p.rows[i];
        mip.addCtr(ROW_HD_BASE + static_cast<int>(i), 0u, r.lhs, r.rhs);
        for (size_t k = 0; k < r.col.size(); ++k) mip.addEntry(r.val[k], static_cast<int>(i), r.col[k]);
        if (r.sos != 0) mip.extendCtrType(static_cast<int>(i), r.sos);
    }
    if (!p.cones.empty()) {
        size_t widest = 0;
        for (const Cone& c : p.cones) widest = std::max(widest, c.col.size());
        mip.allowNormCtrs(static_cast<int>(p.cones.size()), static_cast<int>(widest));
        for (const Cone& c : p.cones) mip.addNormCtr(c.t, static_cast<int>(c.col.size()), c.col.data(), c.a);
    }
    // The object keeps the constant in its internal (maximisation) sense; a problem without one
    // leaves the object's own value alone.
    if (p.objConst != 0.0) mip.m_dObjConst = p.maximize ? p.objConst : -p.objConst;
}

// Builds and closes the problem with preprocessing off, so every column and row stays and the
// search memory (record, tree, pool) is made.
inline void buildClosed(const Problem& p, CMIP& mip) {
    mip.preprocOff();
    mip.beSilent(true);
    build(p, mip);
    mip.closeMatrix();
}

// Builds the problem silently with preprocessing on or off, closes it, and lets its search run on
// the given number of threads whatever the machine has: the object is ready for optimize.
inline void buildForSearch(const Problem& p, CMIP& mip, bool prep, int threads) {
    mip.beSilent(true);
    if (!prep) mip.preprocOff();
    build(p, mip);
    mip.closeMatrix();
    forceThreads(mip, threads);
}

// Builds and closes the problem with preprocessing off and its rows classified (knapsack,
// packing, parity rows in their kind lists), as preprocessing would leave them: the cut tests
// call separators on such problems.
inline void buildClassified(const Problem& p, CMIP& mip) {
    mip.preprocOff();
    mip.beSilent(true);
    build(p, mip);
    mip.classify(false);
    mip.closeMatrix();
}

// A knapsack-like problem: max sum c_j x_j subject to sum a_j x_j <= b, with n integer columns on
// [0, up].
inline Problem knapsack(const std::vector<double>& c, const std::vector<double>& a, double b, double up,
                        bool rowGen = false) {
    Problem p;
    p.rowGen = rowGen;
    Row r{-CLP::INF, b, {}, {}};
    for (size_t j = 0; j < c.size(); ++j) {
        p.cols.push_back({CLP::VAR_INTEGER, c[j], 0.0, up});
        r.col.push_back(static_cast<int>(j));
        r.val.push_back(a[j]);
    }
    p.rows.push_back(r);
    return p;
}

// A small minimisation MIP with one coefficient of 4.5e15 among values near 200 (column 1 in
// row 2): its LPs are solved on the edge of what doubles carry. After the root relaxation, the
// branch x[4] <= 1 gives a dual simplex run whose updated factors disagree with every fresh one,
// so that each pivot needs refactorisations and the objective only jumps about.
inline Problem badlyScaled() {
    Problem p;
    p.maximize = false;
    const double cost[] = {17.396744019, -44.2220401631, 31.9838535016, 30.2048737316,
                           44.6505517997, 33.3268527139,  8.04192128041, -3.98822216933};
    const double up[] = {24, 79, 93, 6, 37, 94, 66, 47};
    for (int j = 0; j < 8; ++j) p.cols.push_back({j == 2 ? 0u : CLP::VAR_INTEGER, cost[j], 0.0, up[j]});
    const double inf = CLP::INF;
    p.rows = {
        {-inf, 326.426406871, {0, 1, 2, 4, 7},
         {-213.10379653, -248.250821742, 242.527076139, -245.961606354, -204.366895771}},
        {1123.8660268, inf, {2, 3, 5}, {213.919106651, -230.709271525, -150.878404087}},
        {-inf, 1455.95202112, {0, 1, 2, 3, 4, 5, 6, 7},
         {-152.348105851, 4.5e15, -239.653517263, 219.949702343, 212.492623957, -198.123681652, -193.875468857,
          -176.67525608}},
        {-inf, -312.918330236, {0, 1, 2, 5, 6, 7},
         {214.974434771, -159.787444025, -212.811195482, -207.653223857, 163.624645927, -192.89821206}},
        {-inf, 865.976018277, {0, 1, 2, 3}, {-185.734562782, -172.422304566, 181.637068143, 154.655704064}},
        {1875.46772315, 1875.46772315, {0, 1, 5, 7}, {242.162006049, -221.960438763, -176.032347673, 246.534742568}},
        {-inf, 68.5118100332, {4, 6, 7}, {-241.565939372, -215.3939186, -178.356719502}},
        {123.47811806, inf, {0, 1, 2, 4, 6},
         {164.349442628, 244.133439255, -198.856835618, 217.639882064, -245.064171641}},
    };
    return p;
}

// A random problem of the kind of badlyScaled: a minimisation over 8 columns (column 2 continuous,
// the others integer on [0, up] with up in 1..100) and 8 rows of coefficients of magnitude 150 to
// 250 and either sign, of every sense, with one coefficient of 4.5e15 in a random row and column.
// The numbers come straight from the raw output of std::mt19937, whose sequence the standard fixes,
// so a seed gives the same problem everywhere.
inline Problem badlyScaledRandom(unsigned int seed) {
    constexpr int N = 8;
    constexpr double HUGE_COEF = 4.5e15;
    std::mt19937 rng(seed);
    auto unit = [&rng]() { return static_cast<double>(rng()) / 4294967296.0; };
    Problem p;
    p.maximize = false;
    p.rowGen = true;
    for (int j = 0; j < N; ++j) {
        const double cost = -50.0 + 100.0 * unit();
        const double up = 1.0 + static_cast<double>(rng() % 100);
        p.cols.push_back({j == 2 ? 0u : CLP::VAR_INTEGER, cost, 0.0, up});
    }
    const int hugeRow = static_cast<int>(rng() % N), hugeCol = static_cast<int>(rng() % N);
    for (int i = 0; i < N; ++i) {
        Row r{-CLP::INF, CLP::INF, {}, {}};
        for (int j = 0; j < N; ++j) {
            if (unit() >= 0.6 && !(i == hugeRow && j == hugeCol)) continue;
            const double sign = rng() % 2 == 0 ? 1.0 : -1.0;
            r.col.push_back(j);
            r.val.push_back(i == hugeRow && j == hugeCol ? HUGE_COEF : sign * (150.0 + 100.0 * unit()));
        }
        const double side = -500.0 + 2500.0 * unit();
        const unsigned int sense = rng() % 10;
        if (sense < 5) r.rhs = side;
        else if (sense < 8) r.lhs = side;
        else r.lhs = r.rhs = side;
        p.rows.push_back(r);
    }
    return p;
}

// The same integer points when the integer columns have no bounds and rows hold them in their
// ranges instead: a row lo <= x_j <= up for each integer column j, whose bounds become absent.
inline Problem integerBoundsAsRows(const Problem& p) {
    Problem q = p;
    for (size_t j = 0; j < p.cols.size(); ++j) {
        if (!p.cols[j].isInteger()) continue;
        q.rows.push_back(Row{p.cols[j].lo, p.cols[j].up, {static_cast<int>(j)}, {1.0}});
        q.cols[j].lo = -CLP::VAR_INF;
        q.cols[j].up = CLP::VAR_INF;
    }
    return q;
}

// The optimum of a problem of integer columns with finite bounds, by enumeration of every point
// (-INF when maximising, +INF when minimising: no point is feasible).
inline double enumeratedOptimum(const Problem& p) {
    const Answer a = enumerate(p);
    if (a.outcome == Outcome::Optimal) return a.value;
    return p.maximize ? -CLP::INF : CLP::INF;
}

} // namespace testmip

#endif
