// A test separator: a CMIP whose user cut hook genCut1 adds random valid inequalities, so that the
// cut route (simplifyCut, classifyAndReduceCoeff, isNewCut, addCut) and the rounds that call the hook
// see cuts of known validity that the harness of cutHarness.h can hold against the problem.
//
// Each cut is a Chvatal-Gomory rounding of a nonnegative combination of one to three LP rows (their
// sides chosen at random, the original rows and earlier cuts alike), read in the LP's own units with
// the row scale taken out, so that every coefficient multiplies the internal value of its column:
//   - a continuous column is moved to the side at the bound that keeps the inequality valid (the
//     lower bound for a positive coefficient, the upper for a negative one);
//   - an integer column with an integral coefficient stays as it is; one with a fractional
//     coefficient is shifted by a bound to a nonnegative column (the lower bound, or the upper bound
//     with its sign turned), whose coefficient is then rounded down;
//   - the side is rounded down: every term is an integer at an integer point.
// Now and then a continuous column is added back with a coefficient at its bound (a weaker but
// valid cut with a column that the LP scales), and now and then the cut is handed over in its >=
// form. The cut is local (CTR_LOCAL) when it rests on a bound tighter than the root's or on a local
// row. It then goes through simplifyCut and classifyAndReduceCoeff as a separator's cut does (the
// results ORed, CTR_LOCAL added for a local derivation, dropped when no entry is left), isNewCut, and
// addCut with the handle cutHandle(CUT_USER), in internal column units (scaled = true) with the row
// scale chosen by the row addition. genCut1 returns false, so the built-in round goes on.
//
// Search threads work on clones made by clone(); a clone draws its own random sequence and counts
// into the statistics it shares with the object it was made from.
#ifndef ZORVA_TEST_CG_CUT_SEPARATOR_H
#define ZORVA_TEST_CG_CUT_SEPARATOR_H

#include <atomic>
#include <memory>
#include <random>
#include <vector>

#include "cmip.h"

namespace cutharness {

struct SeparatorStats {
    std::atomic<int> calls{0};   // calls of genCut1
    std::atomic<int> derived{0}; // cuts derived (before the coefficient routines and the duplicate test)
    std::atomic<int> added{0};   // rows added through addCut
    std::atomic<int> local{0};   // of those, rows handed over with CTR_LOCAL
};

class CGSeparatorMip : public CMIP {
public:
    // Derivations tried per call and cuts added per call at most.
    static constexpr int ATTEMPTS_PER_CALL = 12;
    static constexpr int MAX_CUTS_PER_CALL = 3;
    // Calls at one node after which the separator adds nothing more there: a hook that adds rows
    // keeps the node's rounds going, and its cuts need not converge.
    static constexpr int MAX_CALLS_PER_NODE = 25;
    // Rows combined at most.
    static constexpr int MAX_SOURCE_ROWS = 3;
    // A coefficient this close to an integer counts as integral; a combined coefficient this small
    // counts as absent.
    static constexpr double INTEGRAL_TOL = 1e-9;
    static constexpr double ZERO_COEF = 1e-12;
    // The side is rounded down after this much is added, so that a side that is an integer up to
    // rounding errors stays that integer.
    static constexpr double SIDE_ROUND_TOL = 1e-7;
    // Least violation at the LP point of a cut preferred over one that is not violated.
    static constexpr double MIN_VIOLATION = 1e-6;

    explicit CGSeparatorMip(unsigned int seed);
    CGSeparatorMip(const CGSeparatorMip& src, int k);

    CMIP* clone(const CMIP* src, int k) override;
    bool genCut1(int n, const double* x, const int* hd) override;

    const SeparatorStats& stats() const { return *m_pStats; }

    // Derives one cut into the buffer (k entries of m_vdCoef / m_viCol, side m_dSide, sense
    // m_bLe) and says whether it rests on a local bound or row; false when the random choice gave
    // no cut. Public so that a test can drive a derivation at a node of its own.
    bool deriveCut(bool& local);
    int m_iCutLen = 0;
    std::vector<double> m_vdCoef;
    std::vector<int> m_viCol;
    double m_dSide = 0.0;
    bool m_bLe = true;

private:
    int m_iCallNode = -1;   // node of the latest call
    int m_iCallsAtNode = 0; // calls at that node so far
    unsigned int m_uSeed;
    std::mt19937 m_rng;
    std::shared_ptr<SeparatorStats> m_pStats;
    std::vector<double> m_vdComb; // combined coefficients by column
    std::vector<int> m_viTouched; // columns with a combined coefficient
    std::vector<char> m_vcTouched;

    bool loBoundLocal(int j) const;
    bool upBoundLocal(int j) const;
    // Activity minus side of the buffer at the current LP point, in the <= sense (positive: violated).
    double violationAtLpPoint() const;
};

} // namespace cutharness

#endif
