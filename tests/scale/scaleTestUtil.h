// Helpers of the scale tests: small problems built directly, snapshots of the stored data, a
// problem object that records its messages, and exception checks.
#ifndef ZORVA_TEST_SCALE_UTIL_H
#define ZORVA_TEST_SCALE_UTIL_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lp.h"

namespace scaletest {

// A CLP that records what it passes to infoMessage instead of printing it.
class MsgLP : public CLP {
public:
    std::vector<std::string> msgs;
    // A null text is stored as "(null)", because a std::string must not be built from a null
    // pointer. The second argument is dropped.
    void infoMessage(const char* text, int) override { msgs.push_back(text ? text : "(null)"); }
};

// Everything scaling touches, read from the arrays as stored.
struct Snapshot {
    // bd and side hold two values per column or row: the lower one at 2 * j, the upper one at 2 *
    // j + 1.
    std::vector<double> cost, bd, side, val;
    std::vector<int> row, col;
    std::vector<signed char> rs, cs;
    int objExp = 0;

    // Copies the arrays at the object's current counts, so the snapshot stays usable after the
    // object rescales, moves or frees them.
    static Snapshot of(const CLP& lp) {
        Snapshot s;
        s.cost.assign(lp.m_pdCost, lp.m_pdCost + lp.m_iColNum);
        s.bd.assign(lp.m_pdVarBd, lp.m_pdVarBd + 2 * lp.m_iColNum);
        s.side.assign(lp.m_pdCtrSide, lp.m_pdCtrSide + 2 * lp.m_iRowNum);
        s.val.assign(lp.m_pdEntryVal, lp.m_pdEntryVal + lp.m_iEntryNum);
        s.row.assign(lp.m_piEntryRow, lp.m_piEntryRow + lp.m_iEntryNum);
        s.col.assign(lp.m_piEntryCol, lp.m_piEntryCol + lp.m_iEntryNum);
        s.rs.assign(lp.m_pcRowScale, lp.m_pcRowScale + lp.m_iRowNum);
        s.cs.assign(lp.m_pcColScale, lp.m_pcColScale + lp.m_iColNum);
        s.objExp = lp.m_iObjScaleExp;
        return s;
    }
};

// Bitwise equality of two double vectors (so -0.0 and 0.0 differ, and NaN equals itself).
inline bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    // The size test comes first so that memcmp stays inside both buffers. Empty vectors are
    // settled before it, since their data() may be null.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Reports only the first group that differs. Vector lengths count too, so a lost column already
// shows up as differing costs.
inline ::testing::AssertionResult identical(const Snapshot& a, const Snapshot& b) {
    if (!sameBits(a.cost, b.cost)) return ::testing::AssertionFailure() << "costs differ";
    if (!sameBits(a.bd, b.bd)) return ::testing::AssertionFailure() << "bounds differ";
    if (!sameBits(a.side, b.side)) return ::testing::AssertionFailure() << "sides differ";
    if (!sameBits(a.val, b.val)) return ::testing::AssertionFailure() << "entries differ";
    if (a.row != b.row || a.col != b.col) return ::testing::AssertionFailure() << "entry indices differ";
    if (a.rs != b.rs || a.cs != b.cs) return ::testing::AssertionFailure() << "exponents differ";
    if (a.objExp != b.objExp) return ::testing::AssertionFailure() << "objective exponents differ";
    return ::testing::AssertionSuccess();
}

// Checks the relation between an unscaled snapshot u and the scaled object.
inline ::testing::AssertionResult scaledFrom(const Snapshot& u, const CLP& lp) {
    // The scaling is by powers of two: costs by 2^(s + t), bounds by 2^-s, sides by 2^r, entries
    // by 2^(r + s). With s = 3 and t = -1, a cost of 5 must be stored as 20 and a bound of 8 as 1.
    // ldexp changes only the exponent, so the comparison is exact unless a result overflows or
    // underflows. The snapshot must have the object's sizes and entry order, because the loops
    // index it by the object's counts.
    const int t = lp.m_iObjScaleExp;
    for (int j = 0; j < lp.m_iColNum; ++j) {
        const int s = lp.m_pcColScale[j];
        if (std::ldexp(u.cost[j], s + t) != lp.m_pdCost[j]) return ::testing::AssertionFailure() << "cost " << j;
        const unsigned int ty = lp.m_puVarType[j];
        // An absent bound must keep its stored value, so it is compared without a shift.
        const double lo = (ty & CLP::VAR_HAS_LB) ? std::ldexp(u.bd[2 * j], -s) : u.bd[2 * j];
        const double up = (ty & CLP::VAR_HAS_UB) ? std::ldexp(u.bd[2 * j + 1], -s) : u.bd[2 * j + 1];
        if (lo != lp.m_pdVarBd[2 * j] || up != lp.m_pdVarBd[2 * j + 1])
            return ::testing::AssertionFailure() << "bounds of column " << j;
    }
    for (int i = 0; i < lp.m_iRowNum; ++i) {
        const int r = lp.m_pcRowScale[i];
        const unsigned int ty = lp.m_puCtrType[i];
        const double lo = (ty & CLP::CTR_HAS_LHS) ? std::ldexp(u.side[2 * i], r) : u.side[2 * i];
        const double up = (ty & CLP::CTR_HAS_RHS) ? std::ldexp(u.side[2 * i + 1], r) : u.side[2 * i + 1];
        if (lo != lp.m_pdCtrSide[2 * i] || up != lp.m_pdCtrSide[2 * i + 1])
            return ::testing::AssertionFailure() << "sides of row " << i;
    }
    for (int e = 0; e < lp.m_iEntryNum; ++e) {
        const int i = lp.m_piEntryRow[e], j = lp.m_piEntryCol[e];
        // Entry e is matched by its position in the pool, so a reordering between snapshot and
        // check would make this fail.
        if (std::ldexp(u.val[e], lp.m_pcRowScale[i] + lp.m_pcColScale[j]) != lp.m_pdEntryVal[e])
            return ::testing::AssertionFailure() << "entry " << e;
    }
    return ::testing::AssertionSuccess();
}

// Random problem with magnitudes spread over 2^-spread .. 2^spread: m rows, n columns, about
// density * m * n entries; some sides and bounds absent, some equations and fixed columns.
inline void buildRandom(CLP& lp, int m, int n, double density, int spread, unsigned seed, bool rowGen = false) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> mant(0.5, 1.0);
    std::uniform_int_distribution<int> ex(-spread, spread);
    std::uniform_real_distribution<double> u01(0.0, 1.0);
    // Never returns zero, so a zero in the dense array can mean "no entry". With spread 3 the
    // magnitudes run from 1/16 to just under 8.
    auto value = [&] { return (u01(rng) < 0.5 ? -1.0 : 1.0) * std::ldexp(mant(rng), ex(rng)); };
    std::vector<std::vector<double>> a(static_cast<size_t>(m), std::vector<double>(static_cast<size_t>(n), 0.0));
    int nz = 0;
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            if (u01(rng) < density) {
                a[i][j] = value();
                ++nz;
            }
    // openMatrix is given the entry count, which is why the coefficients are drawn into a dense
    // array first.
    lp.openMatrix(m, n, nz, rowGen, false, 0, 0, 0);
    for (int j = 0; j < n; ++j) {
        const double r = u01(rng);
        double lo = -CLP::VAR_INF, up = CLP::VAR_INF;
        // Up to 0.3 a column has only a lower bound, from there to 0.6 both, then only an upper
        // one, and above 0.95 it is fixed. The lower bound is at most 0 and the upper at least 1,
        // so they cannot cross.
        if (r < 0.6) lo = -std::fabs(value()) * (u01(rng) < 0.5 ? 0.0 : 1.0);
        if (r > 0.3) up = std::fabs(value()) + 1.0;
        if (r > 0.95) up = lo = value();
        lp.addVar(j, 0u, u01(rng) < 0.2 ? 0.0 : value(), lo, up);
    }
    for (int i = 0; i < m; ++i) {
        const double r = u01(rng);
        double lo = -CLP::INF, up = CLP::INF;
        if (r < 0.5) lo = value();
        // A row that has a left side gets its right side above it, so ranges are not empty. No row
        // ends up without both sides.
        if (r > 0.3) up = (lo > -CLP::INF ? lo : 0.0) + std::fabs(value());
        if (r > 0.9) up = lo = value();
        lp.addCtr(i, 0u, lo, up);
    }
    // Entries are added column by column, although they were drawn row by row.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i)
            if (a[i][j] != 0.0) lp.addEntry(a[i][j], i, j);
}

// Expects f to throw a pointer to E (a CException subclass); deletes it.
template <class E, class F>
::testing::AssertionResult throwsPtr(F f) {
    try {
        f();
    } catch (E* e) {
        // The exception was thrown as a pointer, so the handler that catches it has to free it.
        delete e;
        return ::testing::AssertionSuccess();
    } catch (CException* e) {
        // The text is copied before the delete, because it is reached through the exception
        // object.
        std::string msg = e->m_cpMsg;
        delete e;
        return ::testing::AssertionFailure() << "other exception: " << msg;
    }
    return ::testing::AssertionFailure() << "nothing thrown";
}

} // namespace scaletest

#endif
