// Row duals and reduced costs of the caller's problem after a preprocessed solve.
//
// The simplex solves the reduced problem, whose duals belong to its own lines: rows that
// preprocessing removed have none, and a bound tightened from a row takes the dual that belongs to
// that row. The postsolved point x of the caller's problem is optimal, so duals y that prove it
// exist: with d = c - A^T y (maximisation sense), y_i may be non-zero only on rows that x holds at a
// side (y_i >= 0 at the right side, <= 0 at the left side, free when both sides are reached), and
// d_j must be 0 for a column strictly inside its bounds, >= 0 at its upper bound, <= 0 at its
// lower bound and free when both are reached. These conditions form an LP over the rows held at a
// side (one column per such row, one row per column of the problem); any feasible point of it
// gives the duals, which satisfy complementarity by construction.
//
// The problem whose duals are given is the caller's problem as built (kept at closing) together
// with the rows added after closing (cuts, rows of a separation hook): those rows are stated on the
// columns of the reduced problem, and are carried over to the caller's columns through the
// postsolve records of those columns. Columns added after closing have no place in the caller's
// rows (a reduced row may combine several of them), so a problem with such columns reports the
// duals of the problem as solved instead (hasFullDuals is false).
//
// The duals of the reduced problem are the first candidate: mapped to the caller's rows by handle
// and carried back through the operations on rows that preprocessing logged in the postsolve stack
// (prepStack.h: equations added to rows, shares of the objective moved onto equations, divided
// rows, merged rows, bounds tightened from rows), newest first, as the primal values are carried
// back through the column records, then checked against the conditions. For the reductions the
// log records the candidate is exact up to rounding and proves the point at once, in time linear
// in the size of the matrix and the log; the others (rows made equations by dual arguments,
// dominated rows, parallel columns, strengthened coefficients of integer columns) are left to the
// completion below. A stack without a complete log (one read from its image alone, or one whose
// log could not grow) gives the duals of the reduced problem mapped by handle alone, taken back
// through the divisor of a row that preprocessing divided.
// Where the check fails, the candidate is completed as the reductions would be undone, again in
// linear time: the rows that preprocessing removed, and the equations that substituted a column
// out (found from the postsolve records), take the duals that the conditions of their columns fix
// once all other rows of those columns are settled (a removed equation the dual that makes the
// reduced cost of the column it substituted zero, a singleton row the reduced cost of the bound it
// became, a redundant row 0), and single rows whose candidate misses a share that a reduction moved
// (an equation subtracted from a row, a bound tightened from a row) are corrected one at a time.
// Only where columns still fail are the conditions solved again: for the rows next to them when
// that LP is small, the others keeping their duals, and else over all held rows. Every condition
// LP starts from the completed candidate (it is stated in the steps away from it), so that its
// simplex begins with only the conditions the candidate misses unmet, instead of from nothing.
//
// A reduced cost of the wrong sign is accepted up to the dual feasibility tolerance of the solve,
// taken to the user units of its column: the solve itself admits that much in its scaled problem.
//
// Which lines count as held at a side is decided with the feasibility tolerances relative to the
// size of the side. The postsolved point may miss a side or the exact optimum by rounding, so that
// the conditions have no exact solution: the LP is then solved again with a free violation of each
// condition at a unit cost, and its duals are taken when no condition needs more than a rounding
// share of its cost, also with a wider margin for "held". On badly scaled problems that LP may
// itself be out of reach: the kept problem is then solved without preprocessing, whose optimal
// duals prove any optimal point, the postsolved one included. Only when that fails too are the
// duals of the reduced problem reported.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>

#include "lp.h"
#include "prepStack.h"

namespace {

// Margins on the feasibility tolerances for counting a line as held at a side: the first try, and
// the wider second one for points that miss a side by a little more than the tolerance.
constexpr double HELD_MARGIN = 1.0;
constexpr double HELD_WIDE_MARGIN = 100.0;
// Largest violation of a condition that the relaxed LP may leave, relative to the size of the
// column's terms (its cost and its products a_ij y_i): well below the dual feasibility tolerance.
constexpr double RELAXED_SHARE = 1e-7;
// Largest violation of dual feasibility, and largest difference of the primal and dual objectives,
// that still count as a proof of the postsolved point by the duals of a solve of the whole
// problem, relative to the size of the terms: the dual feasibility tolerance.
constexpr double PROOF_SHARE = 1e-6;
// Largest violation of a condition by the candidate duals (those of the reduced problem) that is
// accepted without solving, relative to the size of the column's cost.
constexpr double CANDIDATE_SHARE = 1e-9;
// The neighbourhood of the columns that the completed candidate fails is solved for over at most
// this many levels (their held rows, then those of the columns next to them), while its condition
// LP holds at most this share of the conditions of all columns.
constexpr int LOCAL_LEVELS = 2;
constexpr double LOCAL_CONDITION_SHARE = 0.15;
// Relative difference within which the entries of a reduced row share one ratio to the entries of
// the row as built.
constexpr double ROW_RATIO_MATCH = 1e-9;
// Rough cost of finding a column in a row by binary search, in entries of a column walked.
constexpr int ROW_SEARCH_STEPS = 8;
// Relative difference within which a coefficient of a row matches the ratio of a postsolve record.
constexpr double SUBSTITUTION_MATCH = 1e-9;
// The scaling method of a problem object that leaves its matrix as it is (see lpScale.cpp).
constexpr int NO_SCALING = 2;

// Sides of one line at the point: which of its finite sides it reaches.
struct Reach {
    bool lower = false;
    bool upper = false;
};

Reach reachOf(double v, bool hasLo, double lo, bool hasUp, double up, double tol) {
    Reach r;
    r.lower = hasLo && v <= lo + tol * std::fmax(1.0, std::fabs(lo));
    r.upper = hasUp && v >= up - tol * std::fmax(1.0, std::fabs(up));
    return r;
}

// Positions of handles: a direct table when the handles are distinct and lie in 0..count-1 (the
// usual case), a hash map otherwise. find gives -1 for a handle not listed.
class HandleIndex {
public:
    // False when a handle occurs twice.
    bool build(const std::vector<int>& handles) {
        const int count = static_cast<int>(handles.size());
        m_direct.assign(static_cast<size_t>(count), -1);
        bool direct = true;
        for (int k = 0; k < count && direct; ++k) {
            const int h = handles[k];
            if (h < 0 || h >= count || m_direct[h] >= 0) direct = false;
            else m_direct[h] = k;
        }
        m_bDirect = direct;
        if (direct) return true;
        m_direct.clear();
        m_map.reserve(static_cast<size_t>(count));
        for (int k = 0; k < count; ++k)
            if (!m_map.emplace(handles[k], k).second) return false;
        return true;
    }
    int find(int h) const {
        if (m_bDirect) return h >= 0 && h < static_cast<int>(m_direct.size()) ? m_direct[h] : -1;
        const auto it = m_map.find(h);
        return it == m_map.end() ? -1 : it->second;
    }

private:
    bool m_bDirect = true;
    std::vector<int> m_direct;
    std::unordered_map<int, int> m_map;
};

// The caller's problem with the rows added after closing, over the caller's columns: rows
// 0..m-1 are the kept ones, rows m..m+r-1 the added ones, held column by column beside the kept
// matrix.
struct Extended {
    const COriginalLP& o;
    int m = 0, n = 0, r = 0;
    std::vector<int> addStart;  // n + 1 offsets into addRow / addVal
    std::vector<int> addRow;    // 0..r-1
    std::vector<double> addVal;
    std::vector<double> addLhs, addRhs;
    std::vector<char> addHasLhs, addHasRhs;
    std::vector<int> addHd;
    // By column: the largest violation of a sign condition on its reduced cost that the solve
    // itself leaves, its dual feasibility tolerance taken back to user units through the scale of
    // the column (see computeFullDuals).
    std::vector<double> dualTol;

    explicit Extended(const COriginalLP& orig) : o(orig), m(orig.m_iRowNum), n(orig.m_iColNum) {}
    int rows() const { return m + r; }
    bool hasLhs(int i) const { return i < m ? o.m_vcHasLhs[i] != 0 : addHasLhs[i - m] != 0; }
    bool hasRhs(int i) const { return i < m ? o.m_vcHasRhs[i] != 0 : addHasRhs[i - m] != 0; }
    double lhs(int i) const { return i < m ? o.m_vdLhs[i] : addLhs[i - m]; }
    double rhs(int i) const { return i < m ? o.m_vdRhs[i] : addRhs[i - m]; }
    // The number of entries of column j.
    int length(int j) const {
        return o.m_viColStart[j + 1] - o.m_viColStart[j] + (r > 0 ? addStart[j + 1] - addStart[j] : 0);
    }
    // Calls f(row, value) for every entry of column j.
    template <class F> void forColumn(int j, F f) const {
        for (int t = o.m_viColStart[j]; t < o.m_viColStart[j + 1]; ++t) f(o.m_viRow[t], o.m_vdVal[t]);
        if (r > 0)
            for (int t = addStart[j]; t < addStart[j + 1]; ++t) f(m + addRow[t], addVal[t]);
    }
};

// The point with the lines it holds at a side, for one margin on the tolerances.
struct HeldLines {
    std::vector<Reach> row, col;
    std::vector<char> held; // by row: reaches a side
    int heldCount = 0;
};

HeldLines heldLines(const Extended& e, const std::vector<double>& x, const std::vector<double>& act, double rowTol,
                    double colTol) {
    HeldLines h;
    const int rows = e.rows();
    h.row.resize(static_cast<size_t>(rows));
    h.held.assign(static_cast<size_t>(rows), 0);
    for (int i = 0; i < rows; ++i) {
        h.row[i] = reachOf(act[i], e.hasLhs(i), e.lhs(i), e.hasRhs(i), e.rhs(i), rowTol);
        if (h.row[i].lower || h.row[i].upper) {
            h.held[i] = 1;
            ++h.heldCount;
        }
    }
    h.col.resize(static_cast<size_t>(e.n));
    for (int j = 0; j < e.n; ++j)
        h.col[j] = reachOf(x[j], e.o.m_vcHasLo[j] != 0, e.o.m_vdLo[j], e.o.m_vcHasUp[j] != 0, e.o.m_vdUp[j], colTol);
    return h;
}

// Whether the reduced cost d of a column at the position c allows, within tol.
bool fitsPosition(const Reach& c, double d, double tol) {
    if (c.lower && c.upper) return true;
    if (c.upper) return d >= -tol;
    if (c.lower) return d <= tol;
    return std::fabs(d) <= tol;
}

// Solves the conditions for the rows marked free (all held), the other rows keeping their duals y;
// on success y holds the new duals of the free rows. relaxed admits a violation of each condition
// up to RELAXED_SHARE of the size of its column's terms, or up to the column's tolerance of the
// solve (Extended::dualTol) where that is larger.
//
// The condition LP is stated in the steps s_i = y'_i - y_i away from the duals y that the free rows
// have on entry (the candidate, completed): each free row gets a column for the step up and one
// for the step down, both at their bound 0 at the start, so that the LP starts from y itself and
// only the conditions that y misses are infeasible there. On many problems (25fv47, greenbea,
// woodw) that saves most of the pivots of a start from the slack basis of the duals themselves; on
// a few (czprob, stocfor2) the perturbation of the zero costs at the start of the dual simplex
// leads it about as far as a cold start would.
bool conditionDuals(const Extended& e, const HeldLines& h, const std::vector<char>& freeRow, bool relaxed,
                    double redCostTol, std::vector<double>& y) {
    const int rows = e.rows(), n = e.n;
    // The starting duals of the free rows: y within the signs of the sides its row reaches.
    std::vector<int> freeIdx;
    std::vector<double> start(static_cast<size_t>(rows), 0.0);
    for (int i = 0; i < rows; ++i) {
        if (!freeRow[i]) continue;
        freeIdx.push_back(i);
        start[i] = std::fmin(std::fmax(y[i], h.row[i].lower ? -HUGE_VAL : 0.0), h.row[i].upper ? HUGE_VAL : 0.0);
    }
    const int freeCount = static_cast<int>(freeIdx.size());
    if (freeCount == 0) return false;
    std::vector<int> pos(static_cast<size_t>(rows), -1); // position of a free row in freeIdx
    for (int k = 0; k < freeCount; ++k) pos[freeIdx[k]] = k;
    // Bounds of the steps: the signs of the sides reached, moved by the start, narrowed below by
    // the conditions that bound a single step.
    std::vector<double> loS(static_cast<size_t>(freeCount)), upS(static_cast<size_t>(freeCount));
    for (int k = 0; k < freeCount; ++k) {
        const int i = freeIdx[k];
        loS[k] = h.row[i].lower ? -HUGE_VAL : -start[i];
        upS[k] = h.row[i].upper ? HUGE_VAL : -start[i];
    }
    // One row of the condition LP per column that meets a free row and is not free of sign
    // conditions: sum over the free rows of a_ij s_i against the reduced cost of the column at
    // the start, an equation for a column inside its bounds, <= at its upper bound, >= at its
    // lower. The exact conditions of a column that meets a single free row bound the step of that
    // row alone: they become bounds of its columns in the condition LP instead of rows, which
    // leaves that LP a fraction of its rows on most problems. The relaxed conditions keep them as
    // rows, where their violations can be measured.
    std::vector<double> base(static_cast<size_t>(n), 0.0);
    std::vector<int> condCols;
    for (int j = 0; j < n; ++j) {
        if (h.col[j].lower && h.col[j].upper) continue;
        double b = e.o.m_vdCost[j];
        int len = 0, single = -1;
        double singleVal = 0.0;
        e.forColumn(j, [&](int i, double a) {
            if (pos[i] >= 0) {
                b -= a * start[i];
                ++len;
                single = pos[i];
                singleVal = a;
            } else {
                b -= a * y[i];
            }
        });
        base[j] = b;
        if (!relaxed && len == 1 && singleVal != 0.0) {
            // The reduced cost b - a s is 0 inside the bounds, >= 0 at the upper bound and
            // <= 0 at the lower one: a s = b, a s <= b or a s >= b.
            const double v = b / singleVal;
            const bool atMost = h.col[j].upper, atLeast = h.col[j].lower;
            const bool capsAbove = atLeast ? singleVal < 0.0 : (atMost ? singleVal > 0.0 : true);
            const bool capsBelow = atLeast ? singleVal > 0.0 : (atMost ? singleVal < 0.0 : true);
            if (capsAbove) upS[single] = std::fmin(upS[single], v);
            if (capsBelow) loS[single] = std::fmax(loS[single], v);
            if (loS[single] > upS[single]) return false;
            continue;
        }
        if (len == 0) {
            // No free row meets the column: its reduced cost is fixed, and must have the sign its
            // position allows.
            const double c = e.o.m_vdCost[j];
            const double slack = relaxed ? RELAXED_SHARE * std::fmax(1.0, std::fabs(c)) : 0.0;
            if (!fitsPosition(h.col[j], b, redCostTol + slack)) return false;
            continue;
        }
        condCols.push_back(j);
    }
    const int auxRows = static_cast<int>(condCols.size());
    if (auxRows == 0) {
        // Only bounds are left: each free row takes the step within its bounds nearest 0.
        for (int k = 0; k < freeCount; ++k)
            y[freeIdx[k]] = start[freeIdx[k]] + std::fmin(std::fmax(0.0, loS[k]), upS[k]);
        return true;
    }
    // The columns of the steps: up[k] for s_k >= 0 and down[k] for -s_k >= 0 when the bounds
    // leave room on that side of 0, one column over the bounds themselves when they exclude 0
    // (-1: no such column). In the relaxed LP a step without bounds (a row that reaches both of
    // its sides) is one free column: there every condition has its violation columns, so the LP
    // is feasible at any start and gains nothing from the split, while the twice as many columns
    // of an LP over rows that are mostly equations make its pricing several times slower.
    std::vector<int> upCol(static_cast<size_t>(freeCount), -1), downCol(static_cast<size_t>(freeCount), -1);
    int stepCols = 0;
    for (int k = 0; k < freeCount; ++k) {
        const bool freeStep = relaxed && loS[k] == -HUGE_VAL && upS[k] == HUGE_VAL;
        if (freeStep || loS[k] > 0.0 || upS[k] < 0.0 || upS[k] > 0.0) upCol[k] = stepCols++;
        if (!freeStep && loS[k] <= 0.0 && upS[k] >= 0.0 && loS[k] < 0.0) downCol[k] = stepCols++;
    }
    const int extra = relaxed ? 2 * auxRows : 0;
    long long entries = 0;
    for (int j : condCols)
        e.forColumn(j, [&](int i, double) {
            if (pos[i] >= 0) entries += (upCol[pos[i]] >= 0) + (downCol[pos[i]] >= 0);
        });
    if (entries + extra > static_cast<long long>(INT32_MAX)) return false;

    CLP aux("duals");
    aux.beSilent(true);
    aux.preprocOff();
    // The conditions carry the coefficients of the problem as built, whose solve met them within
    // its tolerances at this point: they are solved unscaled, since scaling them costs up to a
    // third of their solve, more than it saves. Started from the completed candidate, the LPs over
    // a part of the held rows (the neighbourhood of the failing columns, the rows left on cycles
    // by the propagation) meet their conditions unscaled as well.
    aux.m_iScalingMethod = NO_SCALING;
    // Any y meets the relaxed conditions with large enough violations: their total is minimised
    // (a problem object maximises by default, which would make the relaxed LP unbounded).
    aux.setObjSense(false);
    // Relaxed: two violation columns per row (above and below), at a unit cost each.
    aux.openMatrix(auxRows, stepCols + extra, static_cast<int>(entries) + extra, false, false, 0, 0, 0);
    auto capped = [](double v) { return std::fmin(std::fmax(v, -CLP::VAR_INF), CLP::VAR_INF); };
    for (int k = 0; k < freeCount; ++k) {
        // A single column over bounds that exclude 0 (or over no bounds), else the steps up and
        // down from 0.
        if (upCol[k] >= 0 && downCol[k] < 0) aux.addVar(upCol[k], 0, 0.0, capped(loS[k]), capped(upS[k]));
        if (upCol[k] >= 0 && downCol[k] >= 0) aux.addVar(upCol[k], 0, 0.0, 0.0, capped(upS[k]));
        if (downCol[k] >= 0) aux.addVar(downCol[k], 0, 0.0, 0.0, capped(-loS[k]));
    }
    for (int r = 0; r < auxRows; ++r) {
        const int j = condCols[r];
        const double lhs = h.col[j].upper ? -CLP::INF : base[j];
        const double rhs = h.col[j].lower ? CLP::INF : base[j];
        aux.addCtr(r, 0, lhs, rhs);
        if (relaxed) {
            const int below = aux.addVar(stepCols + 2 * r, 0, 1.0, 0.0, CLP::VAR_INF);
            const int above = aux.addVar(stepCols + 2 * r + 1, 0, 1.0, 0.0, CLP::VAR_INF);
            aux.addEntry(1.0, r, below);
            aux.addEntry(-1.0, r, above);
        }
        e.forColumn(j, [&](int i, double a) {
            const int k = pos[i];
            if (k < 0) return;
            if (upCol[k] >= 0) aux.addEntry(a, r, upCol[k]);
            if (downCol[k] >= 0) aux.addEntry(-a, r, downCol[k]);
        });
    }
    try {
        aux.closeMatrix();
        aux.optimize(0, 0.0, nullptr);
    } catch (CException* ex) {
        delete ex;
        return false;
    }
    if (!(aux.m_uState & CLP::STATE_OPTIMAL)) return false;
    double* v = nullptr;
    int* hd = nullptr;
    const int got = aux.getSolution(v, hd);
    if (got != stepCols + extra) return false;
    // The handles of the condition LP's columns are their indices: the steps first, then the
    // violations of the conditions by condition.
    std::vector<double> byCol(static_cast<size_t>(got), 0.0);
    for (int q = 0; q < got; ++q) {
        if (hd[q] < 0 || hd[q] >= got) return false;
        byCol[hd[q]] = v[q];
    }
    std::vector<double> next(static_cast<size_t>(freeCount));
    for (int k = 0; k < freeCount; ++k) {
        double s = 0.0;
        if (upCol[k] >= 0) s += byCol[upCol[k]];
        if (downCol[k] >= 0) s -= byCol[downCol[k]];
        next[k] = start[freeIdx[k]] + s;
    }
    // A violation is a rounding share of the size of its column's terms at the new duals.
    for (int t = stepCols; t < got; ++t) {
        if (byCol[t] <= 0.0) continue;
        const int j = condCols[(t - stepCols) / 2];
        double size = std::fmax(1.0, std::fabs(e.o.m_vdCost[j]));
        e.forColumn(j, [&](int i, double a) {
            size = std::fmax(size, std::fabs(a * (pos[i] >= 0 ? next[pos[i]] : y[i])));
        });
        if (byCol[t] > std::fmax(RELAXED_SHARE * size, e.dualTol[j])) return false;
    }
    for (int k = 0; k < freeCount; ++k) y[freeIdx[k]] = next[k];
    return true;
}

// The conditions over all held rows, exact or relaxed, from the duals y as they are
// (conditionDuals changes y only when it succeeds).
bool allHeldDuals(const Extended& e, const HeldLines& h, bool relaxed, double redCostTol, std::vector<double>& y) {
    if (h.heldCount == 0) {
        // Every reduced cost is the cost itself; the empty condition set decides.
        std::fill(y.begin(), y.end(), 0.0);
        for (int j = 0; j < e.n; ++j)
            if (!fitsPosition(h.col[j], e.o.m_vdCost[j], redCostTol)) return false;
        return true;
    }
    return conditionDuals(e, h, h.held, relaxed, redCostTol, y);
}

// Whether every row dual points to a side that its row reaches.
bool signsFit(const HeldLines& h, const std::vector<double>& y) {
    for (size_t i = 0; i < y.size(); ++i)
        if ((y[i] > 0.0 && !h.row[i].upper) || (y[i] < 0.0 && !h.row[i].lower)) return false;
    return true;
}

// The columns whose reduced cost under y misses the sign their position allows, beyond the
// tolerance of the solve (or a rounding share of the cost where that is larger).
std::vector<int> failingColumns(const Extended& e, const HeldLines& h, const std::vector<double>& y) {
    std::vector<int> failing;
    for (int j = 0; j < e.n; ++j) {
        const Reach& c = h.col[j];
        if (c.lower && c.upper) continue;
        const double cost = e.o.m_vdCost[j];
        double d = cost;
        e.forColumn(j, [&](int i, double a) { d -= a * y[i]; });
        if (!fitsPosition(c, d, std::fmax(CANDIDATE_SHARE * std::fmax(1.0, std::fabs(cost)), e.dualTol[j])))
            failing.push_back(j);
    }
    return failing;
}

// The extended matrix row by row: the columns and values of row i at start[i] .. start[i + 1] - 1.
struct RowWise {
    std::vector<int> start, col;
    std::vector<double> val;
};

RowWise rowWise(const Extended& e) {
    RowWise w;
    const int rows = e.rows();
    w.start.assign(static_cast<size_t>(rows) + 1, 0);
    for (int j = 0; j < e.n; ++j) e.forColumn(j, [&](int i, double) { ++w.start[i + 1]; });
    for (int i = 0; i < rows; ++i) w.start[i + 1] += w.start[i];
    w.col.resize(static_cast<size_t>(w.start[rows]));
    w.val.resize(static_cast<size_t>(w.start[rows]));
    std::vector<int> fill(w.start.begin(), w.start.end() - 1);
    for (int j = 0; j < e.n; ++j)
        e.forColumn(j, [&](int i, double a) {
            w.col[fill[i]] = j;
            w.val[fill[i]++] = a;
        });
    return w;
}

// The rows through which preprocessing substituted columns out, found from the postsolve records:
// a record x_j = c + sum coef_k x_k was made from an equation a_j x_j + sum a_k x_k = b of the
// problem at that moment, with coef_k = -a_k / a_j. That equation is the row of column j in which
// most of the record's columns appear with those ratios (a row may have gained or lost columns
// through earlier substitutions, so not every term need match; when several rows match equally
// well, or none, all of them are taken). Such
// a row stays in the reduced problem with sides taken from the bounds of x_j, and its dual there
// misses the part that the substituted column's cost moved onto the row's other columns: it must
// be found again. orderOf gives the caller's column of each place of the postsolved point; the
// replay puts the removed columns behind the current ones, newest record first. The coefficient
// of a record's column in a row of column j is looked up in that row (w, its columns in ascending
// order) when column j has few rows and the record's column many, and else found by a walk down
// the record's column: a dense column named by many records would otherwise be walked for each.
std::vector<int> substitutionRows(const CLP& lp, const Extended& e, const RowWise& w,
                                  const std::vector<int>& orderOf) {
    std::vector<int> found;
    const CPrepStack* stack = lp.m_pPrepStack;
    if (stack == nullptr || stack->m_iRecNum == 0) return found;
    const int cur = lp.m_iColNum, end = cur + stack->m_iColRecNum;
    const int places = static_cast<int>(orderOf.size());
    // Scores of the rows of column j, by row: the position of the row in j's list plus one.
    std::vector<int> slot(static_cast<size_t>(e.rows()), 0);
    std::vector<int> candRow;
    std::vector<double> candVal;
    std::vector<int> score;
    int pos = stack->m_iSize, place = cur;
    for (int rec = 0; rec < stack->m_iRecNum; ++rec) {
        int tag = 0, len = 0;
        double c = 0.0;
        int* idx = nullptr;
        double* coef = nullptr;
        stack->pop(pos, tag, c, len, idx, coef);
        // Transformations and splits (made only by the preprocessing of integer problems) change
        // the meaning of the coefficients: no row is taken from such a stack.
        if (tag < 0) return std::vector<int>();
        const int here = place++;
        if (len == 0) continue;
        if (here >= places) return std::vector<int>();
        const int j = orderOf[here];
        candRow.clear();
        candVal.clear();
        e.forColumn(j, [&](int i, double a) {
            if (slot[i] == 0) {
                candRow.push_back(i);
                candVal.push_back(a);
                slot[i] = static_cast<int>(candRow.size());
            }
        });
        score.assign(candRow.size(), 0);
        for (int t = 0; t < len; ++t) {
            int ref = 0;
            std::memcpy(&ref, idx + t, sizeof(int));
            if (ref < 0) ref += end;
            if (ref < 0 || ref >= places) continue;
            const double ratio = CPrepStack::coefAt(coef, t);
            auto match = [&](int k, double a) {
                const double want = -ratio * candVal[k];
                if (std::fabs(a - want) <= SUBSTITUTION_MATCH * std::fmax(std::fabs(a), std::fabs(want))) ++score[k];
            };
            const int col = orderOf[ref];
            if (static_cast<long long>(candRow.size()) * ROW_SEARCH_STEPS < e.length(col)) {
                for (size_t k = 0; k < candRow.size(); ++k) {
                    const int i = candRow[k];
                    const int* first = w.col.data() + w.start[i];
                    const int* last = w.col.data() + w.start[i + 1];
                    const int* at = std::lower_bound(first, last, col);
                    if (at != last && *at == col) match(static_cast<int>(k), w.val[at - w.col.data()]);
                }
            } else {
                e.forColumn(col, [&](int i, double a) {
                    if (slot[i] > 0) match(slot[i] - 1, a);
                });
            }
        }
        int best = -1, bestScore = 0;
        bool tie = false;
        for (size_t k = 0; k < candRow.size(); ++k) {
            if (score[k] > bestScore) {
                best = static_cast<int>(k);
                bestScore = score[k];
                tie = false;
            } else if (score[k] == bestScore && bestScore > 0) {
                tie = true;
            }
            slot[candRow[k]] = 0;
        }
        if (best >= 0 && !tie) found.push_back(candRow[best]);
        else for (size_t k = 0; k < candRow.size(); ++k) if (score[k] == bestScore) found.push_back(candRow[k]);
    }
    return found;
}

// Carries the row duals y of the reduced problem (by row of the problem as built, in the units of
// preprocessing) back through the logged row operations, newest first, as the primal values are
// carried back through the column records. Each step but the bound steps keeps the reduced cost
// of every column: a multiple f of row k added to row i leaves the dual of row i and adds f times
// it to row k; a multiple f of row i moved out of the objective adds f to its dual; a row scaled
// by f has its dual scaled by f; a removed row that gave a side to a row equal to sign times it
// takes, times sign, the dual of that row on that side, which then drops it.
//
// A bound tightened from a row is undone like the reduction of an implied bound: when the column
// does not reach the bound it had before and its reduced cost at that stage has the sign that only
// the tightened bound allows, the row takes the share of the dual that makes that reduced cost 0.
// The point then holds the row at the side that implied the bound with every other column of the
// row at the bound that gave it, so the share has the sign of that side and moves the reduced
// costs of those columns only the way their bounds allow. The reduced cost at that stage is that
// of the column as the older operations left it, found by replaying the operations that change
// columns (added, scaled and cost-moved rows) on the column as built, up to that stage.
//
// The rows that a merge removed and the rows of bound steps are settled by the log. Operations on
// rows or columns that are not among those as built (none in practice) are skipped.
class RowOpUndo {
public:
    RowOpUndo(const CPrepStack& stack, const Extended& e, const HandleIndex& rowIndex, const HandleIndex& colIndex,
              const std::vector<double>& x, double colTol, double objMult)
        : m_stack(stack), m_e(e), m_rowIndex(rowIndex), m_colIndex(colIndex), m_x(x), m_colTol(colTol),
          m_objMult(objMult) {}

    void run(std::vector<double>& y, std::vector<char>& settled) {
        const std::vector<CPrepStack::RowOp>& ops = m_stack.m_rowOps;
        for (size_t k = 0; k < ops.size(); ++k)
            if (changesColumns(ops[k].kind)) m_columnOps.push_back(static_cast<int>(k));
        m_colVal.assign(static_cast<size_t>(m_e.rows()), 0.0);
        for (size_t k = ops.size(); k-- > 0;) {
            const CPrepStack::RowOp& op = ops[k];
            const int i = m_rowIndex.find(op.row);
            if (i < 0) continue;
            switch (op.kind) {
            case CPrepStack::ROW_ADDED: {
                const int r = m_rowIndex.find(op.other);
                if (r >= 0) y[r] += op.factor * y[i];
                break;
            }
            case CPrepStack::COST_MOVED: y[i] += op.factor; break;
            case CPrepStack::ROW_SCALED: y[i] *= op.factor; break;
            case CPrepStack::ROW_MERGED: {
                const int r = m_rowIndex.find(op.other);
                if (r < 0) break;
                settled[r] = 1;
                const bool fromOther = (y[i] > 0.0 && (op.sides & CPrepStack::MERGED_RHS)) ||
                                       (y[i] < 0.0 && (op.sides & CPrepStack::MERGED_LHS));
                if (!fromOther) break;
                y[r] += op.factor * y[i];
                y[i] = 0.0;
                break;
            }
            case CPrepStack::BOUND_LOWER:
            case CPrepStack::BOUND_UPPER: {
                const int j = columnOf(op.other);
                if (j < 0 || op.factor == 0.0) break;
                settled[i] = 1;
                const bool upper = op.kind == CPrepStack::BOUND_UPPER;
                // Nothing to undo when the column does not reach the new bound, or reaches the
                // old one too.
                const double old = op.bound, now = op.tightened, v = m_x[j];
                const double tolOld = m_colTol * std::fmax(1.0, std::fabs(old));
                const double tolNow = m_colTol * std::fmax(1.0, std::fabs(now));
                if (upper ? v < now - tolNow || v >= old - tolOld : v > now + tolNow || v <= old + tolOld) break;
                const double d = stageReducedCost(j, static_cast<int>(k), y);
                if (upper ? d > 0.0 : d < 0.0) y[i] += d / op.factor;
                break;
            }
            default: break;
            }
        }
    }

private:
    const CPrepStack& m_stack;
    const Extended& m_e;
    const HandleIndex& m_rowIndex;
    const HandleIndex& m_colIndex;
    const std::vector<double>& m_x;
    const double m_colTol, m_objMult;
    std::vector<int> m_columnOps; // positions of the operations that change columns, oldest first
    std::vector<double> m_colVal; // scratch: a column by row, 0 outside m_touched
    std::vector<int> m_touched;

    static bool changesColumns(int kind) {
        return kind == CPrepStack::ROW_ADDED || kind == CPrepStack::COST_MOVED || kind == CPrepStack::ROW_SCALED ||
               kind == CPrepStack::ROW_MERGED;
    }

    // The column as built of a handle id of the postsolve stack, -1 when there is none.
    int columnOf(int id) const {
        if (id < 0 || (!m_stack.m_handles.empty() && static_cast<size_t>(id) >= m_stack.m_handles.size())) return -1;
        return m_colIndex.find(m_stack.handleOf(id));
    }

    // The reduced cost of column j, in the units of preprocessing, in the problem as the
    // operations before position stage left it, under the duals y of that problem.
    double stageReducedCost(int j, int stage, const std::vector<double>& y) {
        double c = m_e.o.m_vdCost[j] / m_objMult;
        m_e.forColumn(j, [&](int i, double a) {
            if (m_colVal[i] == 0.0) m_touched.push_back(i);
            m_colVal[i] += a;
        });
        const std::vector<CPrepStack::RowOp>& ops = m_stack.m_rowOps;
        for (int k : m_columnOps) {
            if (k >= stage) break;
            const CPrepStack::RowOp& op = ops[static_cast<size_t>(k)];
            const int i = m_rowIndex.find(op.row);
            if (i < 0) continue;
            switch (op.kind) {
            case CPrepStack::ROW_ADDED: {
                const int r = m_rowIndex.find(op.other);
                if (r < 0 || m_colVal[r] == 0.0) break;
                if (m_colVal[i] == 0.0) m_touched.push_back(i);
                m_colVal[i] += op.factor * m_colVal[r];
                break;
            }
            case CPrepStack::COST_MOVED: c -= op.factor * m_colVal[i]; break;
            case CPrepStack::ROW_SCALED: m_colVal[i] *= op.factor; break;
            case CPrepStack::ROW_MERGED: {
                const int r = m_rowIndex.find(op.other);
                if (r >= 0) m_colVal[r] = 0.0;
                break;
            }
            default: break;
            }
        }
        double d = c;
        for (int i : m_touched) {
            d -= m_colVal[i] * y[i];
            m_colVal[i] = 0.0;
        }
        m_touched.clear();
        return d;
    }
};

// Gives duals to the held rows that the candidate leaves open (rows that preprocessing removed:
// singleton rows turned into bounds, rows whose columns were all fixed, rows found redundant, and
// the equations that substituted a column out), in time linear in the size of the matrix, as the
// reductions would be undone. A column states a condition on the duals of its rows: an equation
// when it lies strictly inside its bounds, an inequality at one bound. Once all rows of a column
// but one are settled, the condition bounds the dual of that last row alone; a row is settled
// when one of its columns fixes its dual by an equation (an equation that substituted a column
// out takes the dual that makes that column's reduced cost zero), or when all its columns bound
// it alone (a singleton row that became a bound takes the reduced cost of that bound, a row whose
// columns were fixed the dual that gives every one of them a reduced cost of the sign its bound
// allows, a redundant row 0): the dual then stays as near its candidate as those bounds and the
// side the row reaches allow. Settling a row may leave another column with a single open row,
// and so on. The conditions of rows caught in cycles (no column with a single open row) are solved
// together by the condition LP, or, when that fails, the rows are settled one by one in order
// from the conditions known so far. Columns that still fail afterwards are left to the repair.
class DualPropagation {
public:
    DualPropagation(const Extended& e, const HeldLines& h, const RowWise& w, std::vector<double>& y)
        : m_e(e), m_h(h), m_w(w), m_y(y) {}

    void run(const std::vector<char>& settled, double redCostTol) {
        const int rows = m_e.rows(), n = m_e.n;
        m_open.assign(static_cast<size_t>(rows), 0);
        bool any = false;
        for (int i = 0; i < rows; ++i)
            if (m_h.held[i] && !settled[i]) {
                m_open[i] = 1;
                any = true;
            }
        if (!any) return;
        // For each column: its reduced cost under y, the number of its open rows and the
        // exclusive or of their indices, which is the open row itself when only one is left.
        // For each open row: the number of its columns that have other open rows too.
        m_d.assign(static_cast<size_t>(n), 0.0);
        m_openCount.assign(static_cast<size_t>(n), 0);
        m_openXor.assign(static_cast<size_t>(n), 0);
        m_blocked.assign(static_cast<size_t>(rows), 0);
        for (int j = 0; j < n; ++j) {
            double dj = m_e.o.m_vdCost[j];
            m_e.forColumn(j, [&](int i, double a) {
                dj -= a * m_y[i];
                if (m_open[i]) {
                    ++m_openCount[j];
                    m_openXor[j] ^= i;
                }
            });
            m_d[j] = dj;
        }
        for (int j = 0; j < n; ++j) {
            if (!constrains(j)) continue;
            if (m_openCount[j] >= 2) m_e.forColumn(j, [&](int i, double) { m_blocked[i] += m_open[i]; });
        }
        for (int i = 0; i < rows; ++i)
            if (m_open[i] && m_blocked[i] == 0) m_queue.push_back(i);
        for (int j = 0; j < n; ++j)
            if (constrains(j) && m_openCount[j] == 1 && interior(j)) m_queue.push_back(m_openXor[j]);
        drain(false);
        // The rows left open lie on cycles of columns with several open rows: their conditions
        // are solved together, the other rows keeping their duals; when that fails they are
        // settled one by one.
        if (std::find(m_open.begin(), m_open.end(), 1) == m_open.end()) return;
        if (conditionDuals(m_e, m_h, m_open, false, redCostTol, m_y) ||
            conditionDuals(m_e, m_h, m_open, true, redCostTol, m_y))
            return;
        for (int i = 0; i < rows; ++i) {
            if (!m_open[i]) continue;
            settle(i, true);
            drain(false);
        }
    }

private:
    const Extended& m_e;
    const HeldLines& m_h;
    const RowWise& m_w;
    std::vector<double>& m_y;
    std::vector<char> m_open;
    std::vector<double> m_d;
    std::vector<int> m_openCount, m_openXor, m_blocked, m_queue;

    bool constrains(int j) const { return !(m_h.col[j].lower && m_h.col[j].upper); }
    bool interior(int j) const { return !m_h.col[j].lower && !m_h.col[j].upper; }

    void drain(bool forced) {
        while (!m_queue.empty()) {
            const int i = m_queue.back();
            m_queue.pop_back();
            if (m_open[i]) settle(i, forced);
        }
    }

    // Settles row i from the conditions of its columns that have no other open row, when they
    // fix its dual (an equation) or when no other column is left (the bounds alone); forced
    // settles it from what is known in any case. A row whose conditions contradict each other is
    // left open unless forced.
    void settle(int i, bool forced) {
        const Reach& reach = m_h.row[i];
        const double signLo = reach.lower ? -HUGE_VAL : 0.0, signUp = reach.upper ? HUGE_VAL : 0.0;
        double lo = signLo, up = signUp;
        double fixed = 0.0;
        bool hasFixed = false;
        const double yi = m_y[i];
        for (int t = m_w.start[i]; t < m_w.start[i + 1]; ++t) {
            const int j = m_w.col[t];
            const double a = m_w.val[t];
            if (a == 0.0 || !constrains(j) || m_openCount[j] != 1) continue;
            // The reduced cost of column j at the dual v of row i is base - a v.
            const double v = (m_d[j] + a * yi) / a;
            const Reach& c = m_h.col[j];
            if (!c.lower && !c.upper) {
                if (!hasFixed) fixed = v;
                hasFixed = true;
            } else if (c.lower == (a > 0.0)) {
                lo = std::fmax(lo, v); // at the lower bound, d <= 0
            } else {
                up = std::fmin(up, v); // at the upper bound, d >= 0
            }
        }
        if (!hasFixed && m_blocked[i] > 0 && !forced) return;
        double v;
        if (hasFixed) {
            const double slack = CANDIDATE_SHARE * std::fmax(1.0, std::fabs(fixed));
            if (!forced && (fixed < lo - slack || fixed > up + slack)) return;
            v = fixed;
        } else if (lo <= up) {
            v = std::fmin(std::fmax(yi, lo), up);
        } else if (forced) {
            v = yi;
        } else {
            return;
        }
        // Whatever the columns ask, the dual keeps the sign of the side the row reaches.
        v = std::fmin(std::fmax(v, signLo), signUp);
        const double step = v - yi;
        m_y[i] = v;
        m_open[i] = 0;
        for (int t = m_w.start[i]; t < m_w.start[i + 1]; ++t) {
            const int j = m_w.col[t];
            m_d[j] -= m_w.val[t] * step;
            m_openXor[j] ^= i;
            if (--m_openCount[j] != 1 || !constrains(j)) continue;
            // j now has one open row left: it no longer blocks that row, and fixes its dual
            // when it lies inside its bounds.
            const int r = m_openXor[j];
            if (--m_blocked[r] == 0 || interior(j)) m_queue.push_back(r);
        }
    }
};

// Corrects the duals of single rows around the columns that fail under y, each row on its own
// with the others fixed: the conditions of all columns of row i bound its dual to an interval (a
// point, within the tolerance of the check, when a column lies strictly inside its bounds), and
// the side the row reaches gives its sign. When the interval is not empty and misses the dual, the
// dual moves to the nearest point of it. This mends the rows that a reduction changed by a multiple
// of another (an equation subtracted from a row that contained it, two parallel rows merged, an
// equation that substituted a column out): their candidate misses a share that only they carry.
// A move fixes every column of the row and breaks none, so the failing columns only become
// fewer; one pass over them costs the length of their rows.
void correctedRows(const Extended& e, const HeldLines& h, const RowWise& w, const std::vector<int>& failing,
                   const std::vector<char>& loose, std::vector<double>& y) {
    const int n = e.n;
    std::vector<double> d(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
        double dj = e.o.m_vdCost[j];
        e.forColumn(j, [&](int i, double a) { dj -= a * y[i]; });
        d[j] = dj;
    }
    auto tolOf = [&](int j) { return CANDIDATE_SHARE * std::fmax(1.0, std::fabs(e.o.m_vdCost[j])); };
    auto correct = [&](int i) {
        const Reach& reach = h.row[i];
        double lo = reach.lower ? -HUGE_VAL : 0.0, up = reach.upper ? HUGE_VAL : 0.0;
        double point = 0.0;
        bool hasPoint = false;
        const double yi = y[i];
        for (int t = w.start[i]; t < w.start[i + 1] && lo <= up; ++t) {
            const int j = w.col[t];
            const double a = w.val[t];
            const Reach& c = h.col[j];
            if (a == 0.0 || (c.lower && c.upper) || loose[j]) continue;
            // The reduced cost of column j at the dual v of row i is d_j - a (v - y_i).
            const double v = yi + d[j] / a;
            if (!c.lower && !c.upper) {
                // Half the tolerance of the check, so that rounding keeps the column within it.
                const double slack = 0.5 * tolOf(j) / std::fabs(a);
                lo = std::fmax(lo, v - slack);
                up = std::fmin(up, v + slack);
                if (!hasPoint) point = v;
                hasPoint = true;
            } else if (c.lower == (a > 0.0)) {
                lo = std::fmax(lo, v);
            } else {
                up = std::fmin(up, v);
            }
        }
        if (!(lo <= up)) return;
        const double v = std::fmin(std::fmax(hasPoint ? point : yi, lo), up);
        if (v == yi) return;
        const double step = v - yi;
        y[i] = v;
        for (int t = w.start[i]; t < w.start[i + 1]; ++t) d[w.col[t]] -= w.val[t] * step;
    };
    for (int j : failing) {
        const Reach& c = h.col[j];
        if (loose[j] || fitsPosition(c, d[j], tolOf(j))) continue;
        e.forColumn(j, [&](int i, double) {
            if (h.held[i] && !fitsPosition(c, d[j], tolOf(j))) correct(i);
        });
    }
}

// Solves the relaxed conditions around the columns that the completed candidate still fails,
// the other rows keeping their duals: first for the held rows of those columns, then also for the
// held rows of the columns that share a row with them. Each try is made only while its condition
// LP is small (at most LOCAL_CONDITION_SHARE of the conditions of all columns), so that a failure
// costs a fraction of the conditions over all held rows that follow it.
bool localDuals(const Extended& e, const HeldLines& h, const RowWise& w, const std::vector<int>& failing,
                double redCostTol, std::vector<double>& y) {
    const int rows = e.rows(), n = e.n;
    long long allConditions = 0;
    for (int j = 0; j < n; ++j) allConditions += !(h.col[j].lower && h.col[j].upper);
    std::vector<char> freeRow(static_cast<size_t>(rows), 0), colSeen(static_cast<size_t>(n), 0);
    std::vector<int> frontier(failing), added;
    for (int j : failing) colSeen[j] = 1;
    for (int level = 0; level < LOCAL_LEVELS; ++level) {
        added.clear();
        for (int j : frontier)
            e.forColumn(j, [&](int i, double) {
                if (h.held[i] && !freeRow[i]) {
                    freeRow[i] = 1;
                    added.push_back(i);
                }
            });
        if (added.empty()) return false;
        long long conditions = 0;
        for (int j = 0; j < n; ++j) {
            if (h.col[j].lower && h.col[j].upper) continue;
            bool meets = false;
            e.forColumn(j, [&](int i, double) { meets = meets || freeRow[i]; });
            conditions += meets;
        }
        if (conditions > LOCAL_CONDITION_SHARE * allConditions) return false;
        if (conditionDuals(e, h, freeRow, true, redCostTol, y)) return true;
        frontier.clear();
        for (int i : added)
            for (int t = w.start[i]; t < w.start[i + 1]; ++t)
                if (!colSeen[w.col[t]]) {
                    colSeen[w.col[t]] = 1;
                    frontier.push_back(w.col[t]);
                }
    }
    return false;
}

// Whether the duals y prove the point x optimal: they are feasible for the dual problem (every
// non-zero row dual and every reduced cost beyond PROOF_SHARE of the size of its terms points to a
// side or bound that exists), and the dual objective meets the objective of x within PROOF_SHARE of
// the size of its terms. The duals of an optimum found elsewhere prove the
// point only when it is optimal too: rows added after closing may cut off an optimum of the
// caller's problem that the reductions chose among several, and the point is then optimal only
// for the problem as solved.
bool proves(const Extended& e, const std::vector<double>& x, const std::vector<double>& y) {
    double primal = 0.0, dual = 0.0, size = 1.0;
    for (int i = 0; i < e.rows(); ++i) {
        if (y[i] > 0.0) {
            if (!e.hasRhs(i)) return false;
            dual += y[i] * e.rhs(i);
        } else if (y[i] < 0.0) {
            if (!e.hasLhs(i)) return false;
            dual += y[i] * e.lhs(i);
        }
    }
    const COriginalLP& o = e.o;
    for (int j = 0; j < e.n; ++j) {
        const double c = o.m_vdCost[j];
        double d = c, terms = std::fmax(1.0, std::fabs(c));
        e.forColumn(j, [&](int i, double a) {
            d -= a * y[i];
            terms = std::fmax(terms, std::fabs(a * y[i]));
        });
        primal += c * x[j];
        size = std::fmax(size, std::fabs(c * x[j]));
        if (std::fabs(d) <= PROOF_SHARE * terms) continue;
        const bool toUpper = d > 0.0;
        if (toUpper ? !o.m_vcHasUp[j] : !o.m_vcHasLo[j]) return false;
        dual += d * (toUpper ? o.m_vdUp[j] : o.m_vdLo[j]);
    }
    return std::fabs(primal - dual) <= PROOF_SHARE * std::fmax(size, std::fabs(primal));
}

// The factor by which the current row i, in user units, is a multiple of the kept row t, so that
// the dual of row t is that factor times the dual of row i. Preprocessing divides a row whose
// coefficients are all integral by their common divisor g >= 2, which gives the factor 1 / g;
// other reductions change single entries of a row (the fill of a substitution, an equation
// subtracted from it) and leave its scale. The factor is therefore 1 / g only when the entries of
// row i that row t has too (rowVal: row t by column of the problem as built) show that ratio for
// all of them or for at least two, and 1 otherwise. ratios is scratch.
double reducedRowRatio(const CLP& lp, int i, const std::vector<int>& orderOf, const std::vector<double>& rowVal,
                       std::vector<double>& ratios) {
    ratios.clear();
    int length = 0;
    for (int q = lp.m_piRowFirst[i]; q >= 0; q = lp.m_piRowNext[q]) {
        ++length;
        const int j = lp.m_piEntryCol[q];
        const double b = rowVal[orderOf[j]];
        if (b == 0.0) continue;
        const double r = std::ldexp(lp.m_pdEntryVal[q], -lp.m_pcRowScale[i] - lp.m_pcColScale[j]) / b;
        // Only the ratios 1 / g of an integral divisor g >= 2 count.
        if (!(r > 0.0 && r < 1.0)) continue;
        const double g = 1.0 / r;
        if (std::fabs(g - std::floor(g + 0.5)) <= ROW_RATIO_MATCH * g) ratios.push_back(r);
    }
    if (ratios.empty()) return 1.0;
    std::sort(ratios.begin(), ratios.end());
    double best = 1.0;
    size_t bestRun = 0;
    for (size_t k = 0; k < ratios.size();) {
        size_t l = k + 1;
        while (l < ratios.size() && ratios[l] - ratios[k] <= ROW_RATIO_MATCH * ratios[k]) ++l;
        if (l - k > bestRun) {
            bestRun = l - k;
            best = ratios[k];
        }
        k = l;
    }
    return bestRun >= 2 || static_cast<int>(bestRun) == length ? best : 1.0;
}

// The rows added after closing (indices from m_iBaseRowNum on), carried over to the caller's
// columns: a row stated on the user values u_j of the current columns, whose caller's values are
// x = s_j u_j + t_j by the transformation records of the postsolve stack, states the same on x with
// the coefficients a_j / s_j and both sides moved by the sum of a_j t_j / s_j. orderOf gives the
// caller's column of each current column. False when a current column is not an affine image of
// its caller's column (a split record).
bool addedRows(const CLP& lp, const std::vector<int>& orderOf, Extended& e) {
    const int base = lp.m_iBaseRowNum, cur = lp.m_iColNum;
    e.r = lp.m_iRowNum - base;
    if (e.r <= 0) {
        e.r = 0;
        return true;
    }
    std::vector<double> scale(static_cast<size_t>(cur), 1.0), shift(static_cast<size_t>(cur), 0.0);
    const CPrepStack* stack = lp.m_pPrepStack;
    if (stack != nullptr && stack->m_iRecNum > stack->m_iColRecNum) {
        // Newest record first, as the replay applies them: each transformation of a current
        // column maps its value so far, u -> coef * u + c.
        int pos = stack->m_iSize;
        for (int k = 0; k < stack->m_iRecNum; ++k) {
            int tag = 0, len = 0;
            double c = 0.0;
            int* idx = nullptr;
            double* coef = nullptr;
            stack->pop(pos, tag, c, len, idx, coef);
            if (tag <= CPrepStack::SPLIT_TAG) return false;
            if (tag != CPrepStack::TRANSFORM_TAG || len != 1) continue;
            int j = -1;
            std::memcpy(&j, idx, sizeof(int));
            if (j < 0 || j >= cur) continue;
            const double a = CPrepStack::coefAt(coef, 0);
            scale[j] *= a;
            shift[j] = a * shift[j] + c;
        }
    }
    // The entries of the added rows in user units, on the caller's columns, counted by column
    // first so that they can be stored column by column.
    std::vector<int> count(static_cast<size_t>(e.n) + 1, 0);
    for (int i = base; i < lp.m_iRowNum; ++i)
        for (int t = lp.m_piRowFirst[i]; t >= 0; t = lp.m_piRowNext[t]) {
            const int j = lp.m_piEntryCol[t];
            if (j < 0 || j >= cur || scale[j] == 0.0) return false;
            ++count[orderOf[j] + 1];
        }
    for (int j = 0; j < e.n; ++j) count[j + 1] += count[j];
    e.addStart = count;
    e.addRow.resize(static_cast<size_t>(count[e.n]));
    e.addVal.resize(static_cast<size_t>(count[e.n]));
    e.addLhs.resize(static_cast<size_t>(e.r));
    e.addRhs.resize(static_cast<size_t>(e.r));
    e.addHasLhs.resize(static_cast<size_t>(e.r));
    e.addHasRhs.resize(static_cast<size_t>(e.r));
    e.addHd.resize(static_cast<size_t>(e.r));
    for (int i = base; i < lp.m_iRowNum; ++i) {
        const int k = i - base, rowExp = lp.m_pcRowScale[i];
        double moved = 0.0;
        for (int t = lp.m_piRowFirst[i]; t >= 0; t = lp.m_piRowNext[t]) {
            const int j = lp.m_piEntryCol[t];
            const double a = std::ldexp(lp.m_pdEntryVal[t], -rowExp - lp.m_pcColScale[j]);
            const int q = count[orderOf[j]]++;
            e.addRow[q] = k;
            e.addVal[q] = a / scale[j];
            moved += a * shift[j] / scale[j];
        }
        const unsigned int type = lp.m_puCtrType[i];
        e.addHasLhs[k] = (type & CLP::CTR_HAS_LHS) != 0;
        e.addHasRhs[k] = (type & CLP::CTR_HAS_RHS) != 0;
        e.addLhs[k] = std::ldexp(lp.m_pdCtrSide[2 * i], -rowExp) + moved;
        e.addRhs[k] = std::ldexp(lp.m_pdCtrSide[2 * i + 1], -rowExp) + moved;
        e.addHd[k] = lp.m_piCtrHd[i];
    }
    return true;
}

// The duals of a solve of the extended problem without preprocessing: an optimal dual solution,
// which proves any primal optimum optimal, the postsolved point included. The last resort when the
// conditions at the point cannot be solved (badly scaled problems).
bool wholeProblemDuals(const Extended& e, std::vector<double>& y) {
    const COriginalLP& o = e.o;
    const int rows = e.rows(), n = e.n;
    CLP whole("whole");
    whole.beSilent(true);
    whole.preprocOff();
    whole.setObjSense(true);
    whole.openMatrix(rows, n, static_cast<int>(o.m_viRow.size() + e.addRow.size()), false, false, 0, 0, 0);
    for (int j = 0; j < n; ++j)
        whole.addVar(j, 0, o.m_vdCost[j], o.m_vcHasLo[j] ? o.m_vdLo[j] : -CLP::VAR_INF,
                     o.m_vcHasUp[j] ? o.m_vdUp[j] : CLP::VAR_INF);
    for (int i = 0; i < rows; ++i)
        whole.addCtr(i, 0, e.hasLhs(i) ? e.lhs(i) : -CLP::INF, e.hasRhs(i) ? e.rhs(i) : CLP::INF);
    for (int j = 0; j < n; ++j) e.forColumn(j, [&](int i, double a) { whole.addEntry(a, i, j); });
    try {
        whole.closeMatrix();
        whole.optimize(0, 0.0, nullptr);
    } catch (CException* ex) {
        delete ex;
        return false;
    }
    if (!(whole.m_uState & CLP::STATE_OPTIMAL)) return false;
    double* v = nullptr;
    int* hd = nullptr;
    const int got = whole.getShadowPrices(v, hd);
    if (got != rows) return false;
    for (int i = 0; i < rows; ++i) {
        if (hd[i] < 0 || hd[i] >= rows) return false;
        y[hd[i]] = v[i];
    }
    return true;
}

} // namespace

std::unique_ptr<COriginalLP> CLP::copyOriginal() const {
    std::unique_ptr<COriginalLP> o;
    try {
        o.reset(new COriginalLP());
        const int m = m_iRowNum, n = m_iColNum;
        o->m_iRowNum = m;
        o->m_iColNum = n;
        o->m_viColStart.assign(static_cast<size_t>(n) + 1, 0);
        o->m_viRow.reserve(static_cast<size_t>(m_iEntryNum));
        o->m_vdVal.reserve(static_cast<size_t>(m_iEntryNum));
        o->m_vdCost.resize(static_cast<size_t>(n));
        o->m_vdLo.resize(static_cast<size_t>(n));
        o->m_vdUp.resize(static_cast<size_t>(n));
        o->m_vcHasLo.resize(static_cast<size_t>(n));
        o->m_vcHasUp.resize(static_cast<size_t>(n));
        o->m_viColHd.assign(m_piVarHd, m_piVarHd + n);
        o->m_vuColType.assign(m_puVarType, m_puVarType + n);
        o->m_vuRowType.assign(m_puCtrType, m_puCtrType + m);
        for (int j = 0; j < n; ++j) {
            for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e]) {
                o->m_viRow.push_back(m_piEntryRow[e]);
                o->m_vdVal.push_back(m_pdEntryVal[e]);
            }
            o->m_viColStart[static_cast<size_t>(j) + 1] = static_cast<int>(o->m_viRow.size());
            o->m_vdCost[j] = m_pdCost[j] * m_dObjMult;
            o->m_vcHasLo[j] = (m_puVarType[j] & VAR_HAS_LB) != 0;
            o->m_vcHasUp[j] = (m_puVarType[j] & VAR_HAS_UB) != 0;
            o->m_vdLo[j] = m_pdVarBd[2 * j];
            o->m_vdUp[j] = m_pdVarBd[2 * j + 1];
        }
        o->m_vdLhs.resize(static_cast<size_t>(m));
        o->m_vdRhs.resize(static_cast<size_t>(m));
        o->m_vcHasLhs.resize(static_cast<size_t>(m));
        o->m_vcHasRhs.resize(static_cast<size_t>(m));
        o->m_viRowHd.assign(m_piCtrHd, m_piCtrHd + m);
        for (int i = 0; i < m; ++i) {
            o->m_vcHasLhs[i] = (m_puCtrType[i] & CTR_HAS_LHS) != 0;
            o->m_vcHasRhs[i] = (m_puCtrType[i] & CTR_HAS_RHS) != 0;
            o->m_vdLhs[i] = m_pdCtrSide[2 * i];
            o->m_vdRhs[i] = m_pdCtrSide[2 * i + 1];
        }
    } catch (const std::bad_alloc&) {
        // Without the copy the solve goes on; the duals are then those of the reduced problem.
        o.reset();
    }
    return o;
}

void CLP::forgetOriginal() {
    m_pOrigLP.reset();
    m_iFullDualState = FULL_DUALS_FAILED;
}

bool CLP::hasFullDuals() {
    if (m_iFullDualState == FULL_DUALS_READY) return true;
    if (m_iFullDualState == FULL_DUALS_FAILED) return false;
    // Rows added after closing are carried over to the caller's columns; columns are not (see the
    // top of this file).
    if (m_pOrigLP == nullptr || !(m_uState & STATE_OPTIMAL) || !(m_uPrepFlags & PREP_ON) || m_pdBasicVal == nullptr ||
        m_iColNum != m_iBaseColNum || m_iRowNum < m_iBaseRowNum)
        return false;
    bool ok = false;
    try {
        ok = computeFullDuals();
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    m_iFullDualState = ok ? FULL_DUALS_READY : FULL_DUALS_FAILED;
    return ok;
}

bool CLP::computeFullDuals() {
    const COriginalLP& o = *m_pOrigLP;
    const int m = o.m_iRowNum, n = o.m_iColNum;
    // The postsolved point, current columns first and then the removed ones, with their handles
    // behind in m_piVarHd; it is put into the caller's column order through the handles.
    long long room = static_cast<long long>(m_iMaxColNum) + m_iUserColNum + 1;
    if (m_pPrepStack != nullptr) room += m_pPrepStack->m_iIndexOffset;
    std::vector<double> point(static_cast<size_t>(room), 0.0);
    const int count = getPrimeSolution(m_pdBasicVal, point.data());
    if (count != n) return false;
    HandleIndex colIndex;
    if (!colIndex.build(o.m_viColHd)) return false;
    std::vector<double> x(static_cast<size_t>(n), 0.0);
    std::vector<int> orderOf(static_cast<size_t>(n), -1); // original column of each solution place
    std::vector<char> seen(static_cast<size_t>(n), 0);
    for (int k = 0; k < n; ++k) {
        const int j = colIndex.find(m_piVarHd[k]);
        if (j < 0 || seen[j]) return false;
        seen[j] = 1;
        x[j] = point[k];
        orderOf[k] = j;
    }

    Extended e(o);
    if (!addedRows(*this, orderOf, e)) return false;
    // The solve accepts a reduced cost of the wrong sign up to m_dRedCostTol in the scaled units of
    // its column; in user units that is the tolerance divided by the column's scale and the
    // objective's. A removed column has no scale of its own. The tolerance never exceeds the share
    // of the largest cost that a proof of the point allows.
    {
        double largestCost = 1.0;
        for (int j = 0; j < n; ++j) largestCost = std::fmax(largestCost, std::fabs(o.m_vdCost[j]));
        const double cap = PROOF_SHARE * largestCost;
        e.dualTol.assign(static_cast<size_t>(n), std::fmin(std::ldexp(m_dRedCostTol, -m_iObjScaleExp), cap));
        for (int k = 0; k < m_iColNum; ++k)
            e.dualTol[orderOf[k]] = std::fmin(std::ldexp(m_dRedCostTol, -(m_pcColScale[k] + m_iObjScaleExp)), cap);
    }
    const int rows = e.rows();
    std::vector<double> act(static_cast<size_t>(rows), 0.0);
    for (int j = 0; j < n; ++j) e.forColumn(j, [&](int i, double a) { act[i] += a * x[j]; });

    // The candidate: the duals of the reduced problem, by handle for the kept rows and by position
    // for the rows added after closing; a dual on a row the point does not hold, or of the sign of
    // a side it does not reach, is dropped.
    HeldLines h = heldLines(e, x, act, HELD_MARGIN * m_dCtrTol, HELD_MARGIN * m_dVarTol);
    const RowWise w = rowWise(e);
    std::vector<double> y(static_cast<size_t>(rows), 0.0);
    // Whether preprocessing logged every operation on the rows (see prepStack.h).
    const bool logged = m_pPrepStack != nullptr && m_pPrepStack->rowOpsComplete();
    // The rows of the reduced problem, whose candidate duals are taken as settled.
    std::vector<char> settled(static_cast<size_t>(rows), 0);
    {
        HandleIndex rowIndex;
        std::vector<double> reduced(static_cast<size_t>(std::max(m_iRowNum, 1)), 0.0);
        getDualRowVars(reduced.data(), m_pdDual, false);
        // The row as built by column, for the ratio of its reduced row.
        std::vector<double> rowVal(static_cast<size_t>(n), 0.0), ratios;
        if (rowIndex.build(o.m_viRowHd)) {
            // With the log of row operations the duals of the reduced problem are carried back
            // through them (in the units of preprocessing) before the signs are checked.
            std::vector<double> carried;
            if (logged) carried.assign(static_cast<size_t>(rows), 0.0);
            for (int i = 0; i < m_iRowNum; ++i) {
                const int t = i < m_iBaseRowNum ? rowIndex.find(m_piCtrHd[i]) : m + (i - m_iBaseRowNum);
                if (t < 0) continue;
                settled[t] = 1;
                if (reduced[i] == 0.0) continue;
                if (logged) {
                    carried[t] = reduced[i];
                    continue;
                }
                double ratio = 1.0;
                if (t < m) {
                    for (int q = w.start[t]; q < w.start[t + 1]; ++q) rowVal[w.col[q]] = w.val[q];
                    ratio = reducedRowRatio(*this, i, orderOf, rowVal, ratios);
                    for (int q = w.start[t]; q < w.start[t + 1]; ++q) rowVal[w.col[q]] = 0.0;
                }
                const double v = reduced[i] * m_dObjMult * ratio;
                const Reach& r = h.row[t];
                if ((v > 0.0 && r.upper) || (v < 0.0 && r.lower)) y[t] = v;
            }
            if (logged) {
                RowOpUndo(*m_pPrepStack, e, rowIndex, colIndex, x, HELD_MARGIN * m_dVarTol, m_dObjMult)
                    .run(carried, settled);
                for (int t = 0; t < rows; ++t) {
                    const double v = carried[t] * m_dObjMult;
                    const Reach& r = h.row[t];
                    if ((v > 0.0 && r.upper) || (v < 0.0 && r.lower)) y[t] = v;
                }
            }
        }
    }
    // The tries, from the cheapest: the candidate as it is; the candidate completed as the
    // reductions are undone (rows corrected one at a time, the removed rows and those that
    // substituted a column out given duals by propagation); the conditions over all held rows,
    // solved from the completed candidate (exact, relaxed, relaxed with a wider margin for
    // "held"); and a solve of the whole problem.
    std::vector<int> failing = failingColumns(e, h, y);
    m_iFullDualWay = FULL_DUALS_BY_CANDIDATE;
    bool found = failing.empty();
    if (!found) {
        // Without the log, the equations that substituted a column out miss the share of its cost
        // that the substitution moved onto the objective: they are found again and left open.
        if (!logged)
            for (int i : substitutionRows(*this, e, w, orderOf)) settled[i] = 0;
        // The rows that are corrected first are those next to the failing columns that meet no
        // open row; a column that meets one has no final reduced cost before propagation.
        std::vector<char> loose(static_cast<size_t>(n), 0);
        for (int j = 0; j < n; ++j)
            e.forColumn(j, [&](int i, double) {
                if (h.held[i] && !settled[i]) loose[j] = 1;
            });
        correctedRows(e, h, w, failing, loose, y);
        DualPropagation(e, h, w, y).run(settled, m_dRedCostTol);
        failing = failingColumns(e, h, y);
        if (!failing.empty()) {
            std::fill(loose.begin(), loose.end(), 0);
            correctedRows(e, h, w, failing, loose, y);
            failing = failingColumns(e, h, y);
        }
        found = (failing.empty() || localDuals(e, h, w, failing, m_dRedCostTol, y)) && signsFit(h, y);
        if (found) m_iFullDualWay = FULL_DUALS_BY_REPAIR;
    }
    if (!found) {
        found = allHeldDuals(e, h, false, m_dRedCostTol, y) || allHeldDuals(e, h, true, m_dRedCostTol, y);
        if (!found) {
            h = heldLines(e, x, act, HELD_WIDE_MARGIN * m_dCtrTol, HELD_WIDE_MARGIN * m_dVarTol);
            found = allHeldDuals(e, h, true, m_dRedCostTol, y);
        }
        if (found) m_iFullDualWay = FULL_DUALS_BY_CONDITIONS;
    }
    if (!found && (found = wholeProblemDuals(e, y) && proves(e, x, y))) m_iFullDualWay = FULL_DUALS_BY_WHOLE_SOLVE;
    if (!found) return false;
    m_vdFullRowDual.swap(y);
    m_vdFullRedCost.assign(static_cast<size_t>(n), 0.0);
    m_viFullRowHd = o.m_viRowHd;
    m_viFullRowHd.insert(m_viFullRowHd.end(), e.addHd.begin(), e.addHd.end());
    for (int k = 0; k < n; ++k) {
        const int j = orderOf[k];
        double d = o.m_vdCost[j];
        e.forColumn(j, [&](int i, double a) { d -= a * m_vdFullRowDual[i]; });
        m_vdFullRedCost[k] = d;
    }
    return true;
}
