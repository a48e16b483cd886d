// The cut validity harness: small random MIPs, their exact feasible sets, and an observer that holds
// every cut the solver adds against them.
//
// randomCutMip makes a problem as a testmip::Problem: 4-10 binaries, 1-3 general integers on [0, 3]
// and 1-3 bounded continuous columns; 3-8 rows of mixed signs with integral or fractional data, as
// inequalities, equations and ranges; now and then an SOS1 or SOS2 row over continuous or integer
// columns (whose members are nonnegative), and a continuous column in a unit that makes the LP scale
// it. The sides are taken around a random point of the box, so
// most problems are feasible and a few are not.
//
// CutEnumerator walks every integer point of the box (depth first, dropping a partial point as soon
// as some row cannot hold whatever the remaining columns do; norm cones, whose columns must all be
// integer, are checked at each integer point) and, at each integer point, the region
// of the continuous columns exactly: for each support pattern the SOS rows allow, the vertices of the
// polytope {y : rows hold, bounds hold} in up to 3 dimensions, by solving every choice of tight
// hyperplanes. A linear function reaches its extremes over the feasible set at these points, so the
// optimum of the problem and the range of a cut's activity are exact. The points of the problem's
// own box are enumerated once, at construction; a query over tighter bounds filters them (and walks
// the continuous region again when the bounds of a continuous column changed).
//
// CutObserver is a CMIP::CCutObserver: for each row the cut route announces, it reads the row and the
// column bounds of the LP at that moment, turns them into the problem's units and columns (LP column
// j is problem column m_piVarHd[j] - testmip::COL_HD_BASE, so the problem must be solved with
// preprocessing off), and checks the cut: a row with CTR_LOCAL against every feasible point within
// the node's bounds, any other row against every feasible point of the problem. Failures are kept
// under a mutex with the cut and a point that violates it; the observer may be called from several
// search threads at once.
#ifndef ZORVA_TEST_CUT_HARNESS_H
#define ZORVA_TEST_CUT_HARNESS_H

#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "cmip.h"
#include "mipBuild.h"

namespace cutharness {

// Limits of the generator (counts drawn uniformly between the two ends).
struct Shape {
    int minRows = 3, maxRows = 8;
    int minBinaries = 4, maxBinaries = 10;
    int minGeneral = 1, maxGeneral = 3;
    int generalUp = 3;
    int minContinuous = 1, maxContinuous = 3; // at most 3: the region walk works in up to 3 dimensions
    int sosPercent = 35;                      // problems that get an SOS row
    int unitChangePercent = 35;               // continuous columns whose unit changes by 2^(+-3..6)
};

// Two shapes the family sweeps share: one rich in binaries (knapsack, packing and parity rows),
// and one with more general integers and continuous columns (mixed rows).
Shape binaryRichShape();
Shape mixedRowShape();

testmip::Problem randomCutMip(std::mt19937& rng, const Shape& shape = Shape());

// The problem as text, for failure messages.
std::string describe(const testmip::Problem& p);

// Empty when x (by column) satisfies every row, bound, integrality, SOS and cone condition of p
// within tol
// (relative to max(1, |side|)); otherwise the first violation found.
std::string pointFault(const testmip::Problem& p, const std::vector<double>& x, double tol);

// Column bounds in the problem's units, one pair per column.
struct Box {
    std::vector<double> lo, up;
};
Box problemBox(const testmip::Problem& p);

// The range of a linear function over the feasible points within a box.
struct Range {
    bool empty = true;      // no feasible point lies in the box
    double min = 0.0, max = 0.0;
    std::vector<double> argMin, argMax; // points (by column) where min and max are reached
};

class CutEnumerator {
public:
    // Feasibility tolerance of the enumeration, relative to max(1, |side|).
    static constexpr double FEAS_TOL = 1e-9;
    // Most continuous columns the region walk handles.
    static constexpr int MAX_CONTINUOUS = 3;

    // Enumerates the feasible points of the problem's box. The problem must have at most
    // MAX_CONTINUOUS continuous columns, all bounded, integer columns with finite bounds, and
    // norm cones over integer columns only (std::invalid_argument otherwise).
    explicit CutEnumerator(const testmip::Problem& p);

    const testmip::Problem& problem() const { return m_rProblem; }
    // Feasible points of the problem (integer points times vertices of their continuous regions).
    size_t pointCount() const { return m_sPoints.start.back(); }

    // Range of sum a[j] x[j] over the feasible points within box (null: the problem's box).
    Range range(const std::vector<double>& a, const Box* box = nullptr) const;

    struct Optimum {
        bool infeasible = true;
        double value = 0.0;       // in the problem's sense
        std::vector<double> x;
    };
    Optimum optimum() const;

    // Empty when every feasible point within box (null: the problem's box) satisfies
    // lhs <= sum a[j] x[j] <= rhs up to tol * max(1, |side|, largest |a_j x_j|); otherwise a text
    // naming the violated side and a violating point.
    std::string violation(const std::vector<double>& a, double lhs, double rhs, const Box* box = nullptr,
                          double tol = 1e-6) const;

private:
    const testmip::Problem& m_rProblem;
    int m_iN;
    std::vector<int> m_viInt, m_viCont; // integer and continuous columns
    Box m_sBox;
    // Dense rows (lhs, rhs, coefficients by column) and SOS rows (members in order).
    struct DenseRow {
        double lhs, rhs;
        std::vector<double> a;
    };
    std::vector<DenseRow> m_vRows;
    struct Sos {
        bool sos2;
        std::vector<int> col;
    };
    std::vector<Sos> m_vSos;
    // Feasible points grouped by integer point: the integer points (m_iN values each, continuous
    // entries 0), and for integer point l the vertices start[l] .. start[l + 1] - 1 of its continuous
    // region, one value per continuous column each. The points of the problem's box are kept; a
    // query over other continuous bounds walks the regions of the same integer points again.
    struct PointSet {
        std::vector<double> ints;
        std::vector<size_t> start{0};
        std::vector<double> verts;
        size_t leaves() const { return start.size() - 1; }
    };
    PointSet m_sPoints;

    // Point sets of other bounds of the continuous columns (the integer columns over the problem's
    // box), kept for the next queries with the same continuous bounds; shared by the threads that
    // query, under the mutex.
    static constexpr size_t CACHED_SETS = 8;
    struct CachedSet {
        std::vector<double> lo, up; // bounds of the continuous columns
        std::shared_ptr<const PointSet> points;
    };
    mutable std::mutex m_cacheGuard;
    mutable std::vector<CachedSet> m_vCache;
    mutable size_t m_uNextCacheSlot = 0;
    std::shared_ptr<const PointSet> pointsForContinuousBounds(const Box& box) const;

    bool sameContinuousBounds(const Box& box) const;
    // Adds to out every feasible point within box; only the integer points of from are visited
    // when from is not null.
    void enumerate(const Box& box, const PointSet* from, PointSet& out) const;
    void integerDepthFirst(const Box& box, size_t depth, std::vector<double>& x, std::vector<double>& act,
                           const std::vector<double>& restMin, const std::vector<double>& restMax,
                           PointSet& out) const;
    // Adds the integer point x with the vertices of its continuous region, when it has any.
    void visitIntegerPoint(const Box& box, const std::vector<double>& x, PointSet& out) const;
    // The vertices of the continuous region at the integer point x (continuous entries ignored),
    // appended to verts; returns their number.
    int continuousVertices(const Box& box, const std::vector<double>& x, std::vector<double>& verts) const;
    bool rowsHold(const std::vector<double>& x) const;
    bool integerSosHolds(const std::vector<double>& x) const;
    bool conesHold(const std::vector<double>& x) const;
};

// The observer of added cuts. The enumerator must outlive it.
class CutObserver : public CMIP::CCutObserver {
public:
    explicit CutObserver(const CutEnumerator& e, double tol = 1e-6) : m_rEnum(e), m_dTol(tol) {}

    void cutAdded(const CMIP& mip, int row) override;

    // What was seen so far (copies taken under the lock).
    std::vector<std::string> failures() const;
    int checkedGlobal() const;
    int checkedLocal() const;

private:
    const CutEnumerator& m_rEnum;
    double m_dTol;
    mutable std::mutex m_guard;
    std::vector<std::string> m_vFailures;
    int m_iGlobal = 0, m_iLocal = 0;

    void fail(const std::string& text);
};

} // namespace cutharness

#endif
