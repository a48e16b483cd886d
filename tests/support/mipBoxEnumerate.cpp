// Depth-first enumeration of the integer points of a small MIP over the box its rows imply, with an
// exact LP over at most three continuous columns at each point.
//
// All arithmetic is in doubles on data of small integers and halves: activities and sides are
// exact, and the only inexact steps (divisions in the propagation, the solves of the vertices) are
// taken with tolerances many orders above their rounding and many below the smallest violation the
// data can make.
#include "mipBoxEnumerate.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>

#include "mipCheck.h"

namespace testmip {

namespace {

// Tolerance of a row side or a bound at a point (relative to max(1, |side|)).
constexpr double FEAS_TOL = 1e-9;
// A propagated integer bound is rounded inward only past this distance from an integer.
constexpr double INT_ROUND_TOL = 1e-6;
// A propagated continuous bound is widened by this relative step, and moves only by more than it.
constexpr double CONT_STEP = 1e-7;
// Propagated bounds beyond this size are not taken: they prune nothing and only drift.
constexpr double BIG_BOUND = 1e9;
// Rounds of propagation over all rows at most (the small problems settle in a few).
constexpr int MAX_PROPAGATION_ROUNDS = 60;
// The box that stands in for an absent bound of a continuous column in the exact LP: far beyond
// every vertex that the small data of the tests can produce.
constexpr double LP_BOX = 1e6;
// Determinants below this size make no vertex.
constexpr double DET_TOL = 1e-12;
// An improving direction of the recession cone counts when it gains more than this per unit step.
constexpr double RAY_TOL = 1e-9;
// An objective bound prunes a subtree only when it is below the incumbent by more than this
// (relative to max(1, |incumbent|)).
constexpr double PRUNE_TOL = 1e-7;

bool finite(double v) { return std::fabs(v) < CLP::VAR_INF; }

// A row with the entries of one column added up and the zeros dropped.
struct SparseRow {
    std::vector<int> col;
    std::vector<double> val;
    double lhs, rhs;
    bool hasLhs, hasRhs;
};

std::vector<SparseRow> mergedRows(const Problem& p) {
    std::vector<SparseRow> rows;
    std::vector<double> dense(p.cols.size(), 0.0);
    for (const Row& r : p.rows) {
        SparseRow s{{}, {}, r.lhs, r.rhs, r.hasLhs(), r.hasRhs()};
        for (size_t k = 0; k < r.col.size(); ++k) dense[r.col[k]] += r.val[k];
        for (int j : r.col) {
            if (dense[j] != 0.0) {
                s.col.push_back(j);
                s.val.push_back(dense[j]);
            }
            dense[j] = 0.0;
        }
        rows.push_back(s);
    }
    return rows;
}

// One round of propagation of row r over the bounds; false when r cannot be met. changed is set
// when a bound moves.
bool propagateRow(const SparseRow& r, const std::vector<bool>& integer, std::vector<double>& lo,
                  std::vector<double>& up, bool& changed) {
    // Activity bounds with their infinite terms counted apart.
    double minAct = 0.0, maxAct = 0.0;
    int minInf = 0, maxInf = 0;
    const size_t len = r.col.size();
    for (size_t k = 0; k < len; ++k) {
        const int j = r.col[k];
        const double a = r.val[k];
        const double forMin = a > 0.0 ? lo[j] : up[j], forMax = a > 0.0 ? up[j] : lo[j];
        if (finite(forMin)) minAct += a * forMin;
        else ++minInf;
        if (finite(forMax)) maxAct += a * forMax;
        else ++maxInf;
    }
    if (r.hasRhs && minInf == 0 && minAct > r.rhs + FEAS_TOL * std::fmax(1.0, std::fabs(r.rhs))) return false;
    if (r.hasLhs && maxInf == 0 && maxAct < r.lhs - FEAS_TOL * std::fmax(1.0, std::fabs(r.lhs))) return false;
    for (size_t k = 0; k < len; ++k) {
        const int j = r.col[k];
        const double a = r.val[k];
        const double forMin = a > 0.0 ? lo[j] : up[j], forMax = a > 0.0 ? up[j] : lo[j];
        // The activity of the other entries, where it is finite.
        double restMin = 0.0, restMax = 0.0;
        bool minKnown = false, maxKnown = false;
        if (finite(forMin) ? minInf == 0 : minInf == 1) {
            restMin = finite(forMin) ? minAct - a * forMin : minAct;
            minKnown = true;
        }
        if (finite(forMax) ? maxInf == 0 : maxInf == 1) {
            restMax = finite(forMax) ? maxAct - a * forMax : maxAct;
            maxKnown = true;
        }
        // a x_j <= rhs - restMin and a x_j >= lhs - restMax.
        double newLo = -CLP::VAR_INF, newUp = CLP::VAR_INF;
        if (r.hasRhs && minKnown) (a > 0.0 ? newUp : newLo) = (r.rhs - restMin) / a;
        if (r.hasLhs && maxKnown) (a > 0.0 ? newLo : newUp) = (r.lhs - restMax) / a;
        if (finite(newUp) && std::fabs(newUp) < BIG_BOUND) {
            newUp = integer[j] ? std::floor(newUp + INT_ROUND_TOL) : newUp + CONT_STEP * std::fmax(1.0, std::fabs(newUp));
            if (newUp < up[j] - CONT_STEP * std::fmax(1.0, std::fabs(newUp))) {
                up[j] = newUp;
                changed = true;
            }
        }
        if (finite(newLo) && std::fabs(newLo) < BIG_BOUND) {
            newLo = integer[j] ? std::ceil(newLo - INT_ROUND_TOL) : newLo - CONT_STEP * std::fmax(1.0, std::fabs(newLo));
            if (newLo > lo[j] + CONT_STEP * std::fmax(1.0, std::fabs(newLo))) {
                lo[j] = newLo;
                changed = true;
            }
        }
        if (lo[j] > up[j] + FEAS_TOL * std::fmax(1.0, std::fabs(up[j]))) return false;
        // Once a bound moved, the activity sums of this round are stale: the next round redoes them.
        if (changed) return true;
    }
    return true;
}

bool propagate(const std::vector<SparseRow>& rows, const std::vector<bool>& integer, std::vector<double>& lo,
               std::vector<double>& up) {
    for (int round = 0; round < MAX_PROPAGATION_ROUNDS * static_cast<int>(rows.size() + 1); ++round) {
        bool changed = false;
        for (const SparseRow& r : rows) {
            bool moved = false;
            if (!propagateRow(r, integer, lo, up, moved)) return false;
            changed = changed || moved;
        }
        if (!changed) return true;
    }
    return true;
}

// Vertices of regions { y : n_i . y <= b_i } in k <= MAX_BOX_LP_COLS dimensions whose normals are
// fixed and whose right sides vary: the nonsingular choices of k planes are found once, with the
// inverses of their matrices, and each region is then maximised over by visiting them.
class VertexTable {
public:
    VertexTable(int k, std::vector<std::vector<double>> normals) : m_k(k), m_normals(std::move(normals)) {
        std::vector<int> pick(k);
        choose(0, 0, pick);
    }

    // Maximises c . y over the region with right sides b, which must be bounded; false when the
    // region is empty.
    bool maximise(const std::vector<double>& b, const double* c, double& best, double* arg) const {
        bool found = false;
        double y[MAX_BOX_LP_COLS];
        for (const Choice& ch : m_choices) {
            for (int r = 0; r < m_k; ++r) {
                y[r] = 0.0;
                for (int s = 0; s < m_k; ++s) y[r] += ch.inv[r][s] * b[ch.plane[s]];
            }
            bool inside = true;
            for (size_t i = 0; i < m_normals.size() && inside; ++i) {
                double v = 0.0;
                for (int r = 0; r < m_k; ++r) v += m_normals[i][r] * y[r];
                inside = v <= b[i] + FEAS_TOL * std::fmax(1.0, std::fabs(b[i]));
            }
            if (!inside) continue;
            double v = 0.0;
            for (int r = 0; r < m_k; ++r) v += c[r] * y[r];
            if (!found || v > best) {
                best = v;
                for (int r = 0; r < m_k; ++r) arg[r] = y[r];
                found = true;
            }
        }
        return found;
    }

private:
    struct Choice {
        int plane[MAX_BOX_LP_COLS];
        double inv[MAX_BOX_LP_COLS][MAX_BOX_LP_COLS];
    };

    void choose(int from, int depth, std::vector<int>& pick) {
        if (depth == m_k) {
            addIfNonsingular(pick);
            return;
        }
        for (int i = from; i < static_cast<int>(m_normals.size()); ++i) {
            pick[depth] = i;
            choose(i + 1, depth + 1, pick);
        }
    }

    // Gauss-Jordan elimination with partial pivoting on the k x k matrix of the chosen normals.
    void addIfNonsingular(const std::vector<int>& pick) {
        const int k = m_k;
        double a[MAX_BOX_LP_COLS][2 * MAX_BOX_LP_COLS] = {};
        for (int r = 0; r < k; ++r) {
            for (int s = 0; s < k; ++s) a[r][s] = m_normals[pick[r]][s];
            a[r][k + r] = 1.0;
        }
        for (int col = 0; col < k; ++col) {
            int piv = col;
            for (int r = col + 1; r < k; ++r)
                if (std::fabs(a[r][col]) > std::fabs(a[piv][col])) piv = r;
            if (std::fabs(a[piv][col]) <= DET_TOL) return;
            for (int s = 0; s < 2 * k; ++s) std::swap(a[col][s], a[piv][s]);
            const double d = a[col][col];
            for (int s = 0; s < 2 * k; ++s) a[col][s] /= d;
            for (int r = 0; r < k; ++r) {
                if (r == col || a[r][col] == 0.0) continue;
                const double f = a[r][col];
                for (int s = 0; s < 2 * k; ++s) a[r][s] -= f * a[col][s];
            }
        }
        Choice ch{};
        for (int r = 0; r < k; ++r) {
            ch.plane[r] = pick[r];
            for (int s = 0; s < k; ++s) ch.inv[r][s] = a[r][k + s];
        }
        m_choices.push_back(ch);
    }

    int m_k;
    std::vector<std::vector<double>> m_normals;
    std::vector<Choice> m_choices;
};

// The enumeration of one problem.
class BoxSearch {
public:
    explicit BoxSearch(const Problem& p)
        : m_p(p), m_rows(mergedRows(p)), m_sense(p.maximize ? 1.0 : -1.0), m_integer(p.cols.size(), false),
          m_lpIndex(p.cols.size(), -1) {
        const int n = static_cast<int>(p.cols.size());
        for (int j = 0; j < n; ++j) {
            const Col& c = p.cols[j];
            m_integer[j] = c.isInteger();
            if (c.isInteger()) m_intCols.push_back(j);
            else if (!(c.hasLower() && c.hasUpper() && c.lo == c.up)) {
                m_lpIndex[j] = static_cast<int>(m_lpCols.size());
                m_lpCols.push_back(j);
            }
        }
        if (m_lpCols.size() > static_cast<size_t>(MAX_BOX_LP_COLS))
            throw std::invalid_argument("enumerateImpliedBox: more than three continuous columns that are not fixed");
        if (!p.cones.empty()) throw std::invalid_argument("enumerateImpliedBox: a norm cone");
        for (const Row& r : p.rows)
            if (r.sos != 0) throw std::invalid_argument("enumerateImpliedBox: an SOS row");
        m_k = static_cast<int>(m_lpCols.size());
        for (int i = 0; i < m_k; ++i) m_c[i] = m_sense * p.cols[m_lpCols[i]].cost;
        buildPlanes();
    }

    Answer run() {
        std::vector<double> lo(m_p.cols.size()), up(m_p.cols.size());
        for (size_t j = 0; j < m_p.cols.size(); ++j) {
            lo[j] = m_p.cols[j].hasLower() ? m_p.cols[j].lo : -CLP::VAR_INF;
            up[j] = m_p.cols[j].hasUpper() ? m_p.cols[j].up : CLP::VAR_INF;
        }
        if (!propagate(m_rows, m_integer, lo, up)) return m_ans;
        for (int j : m_intCols)
            if (!finite(lo[j]) || !finite(up[j]))
                throw std::invalid_argument("enumerateImpliedBox: an integer column without finite implied bounds");
        m_point.assign(m_p.cols.size(), 0.0);
        descend(lo, up);
        if (m_ans.outcome == Outcome::Optimal) m_ans.value = m_p.objConst + m_sense * m_best;
        return m_ans;
    }

private:
    // The planes of the LP over the continuous columns: each side of a row with a continuous entry,
    // each bound of a continuous column and, for an absent bound, the side of the box. The planes of
    // the recession cone are the same rows and bounds through the origin, in a unit box.
    void buildPlanes() {
        std::vector<std::vector<double>> normals, coneNormals;
        std::vector<double> coneB;
        for (size_t ri = 0; ri < m_rows.size(); ++ri) {
            const SparseRow& r = m_rows[ri];
            std::vector<double> a(m_k, 0.0);
            bool any = false;
            for (size_t t = 0; t < r.col.size(); ++t) {
                if (m_lpIndex[r.col[t]] < 0) continue;
                a[m_lpIndex[r.col[t]]] = r.val[t];
                any = true;
            }
            m_rowInLp.push_back(any);
            if (!any) continue;
            std::vector<double> neg(m_k);
            for (int i = 0; i < m_k; ++i) neg[i] = -a[i];
            if (r.hasRhs) {
                m_planes.push_back(Plane{static_cast<int>(ri), 1.0, 0.0});
                normals.push_back(a);
                coneNormals.push_back(a);
                coneB.push_back(0.0);
            }
            if (r.hasLhs) {
                m_planes.push_back(Plane{static_cast<int>(ri), -1.0, 0.0});
                normals.push_back(neg);
                coneNormals.push_back(neg);
                coneB.push_back(0.0);
            }
        }
        for (int i = 0; i < m_k; ++i) {
            const Col& c = m_p.cols[m_lpCols[i]];
            std::vector<double> e(m_k, 0.0);
            e[i] = 1.0;
            m_planes.push_back(Plane{-1, 0.0, c.hasUpper() ? c.up : LP_BOX});
            normals.push_back(e);
            coneNormals.push_back(e);
            coneB.push_back(c.hasUpper() ? 0.0 : 1.0);
            e[i] = -1.0;
            m_planes.push_back(Plane{-1, 0.0, c.hasLower() ? -c.lo : LP_BOX});
            normals.push_back(e);
            coneNormals.push_back(e);
            coneB.push_back(c.hasLower() ? 0.0 : 1.0);
        }
        if (m_k == 0) return;
        m_table.reset(new VertexTable(m_k, normals));
        const VertexTable cone(m_k, coneNormals);
        double gain = 0.0, d[MAX_BOX_LP_COLS];
        cone.maximise(coneB, m_c, gain, d);
        m_improvingRay = gain > RAY_TOL;
    }

    // The best objective that any point within the bounds can reach (in the maximisation sense),
    // or +infinity when a continuous column may grow without end in a direction that pays.
    double objectiveBound(const std::vector<double>& lo, const std::vector<double>& up) const {
        double bound = 0.0;
        for (size_t j = 0; j < m_p.cols.size(); ++j) {
            const double c = m_sense * m_p.cols[j].cost;
            if (c == 0.0) continue;
            const double v = c > 0.0 ? up[j] : lo[j];
            if (!finite(v)) return CLP::INF;
            bound += c * v;
        }
        return bound;
    }

    void descend(const std::vector<double>& lo, const std::vector<double>& up) {
        if (m_done) return;
        if (m_ans.outcome == Outcome::Optimal && !m_improvingRay) {
            const double bound = objectiveBound(lo, up);
            if (bound < m_best - PRUNE_TOL * std::fmax(1.0, std::fabs(m_best))) return;
        }
        // The open integer column of the smallest range.
        int pick = -1;
        for (int j : m_intCols)
            if (up[j] > lo[j] && (pick < 0 || up[j] - lo[j] < up[pick] - lo[pick])) pick = j;
        if (pick < 0) {
            leaf(lo);
            return;
        }
        // Values in the order that pays first, so that good points come early and prune more.
        const bool downward = m_sense * m_p.cols[pick].cost > 0.0;
        const long long width = static_cast<long long>(up[pick] - lo[pick]);
        for (long long t = 0; t <= width && !m_done; ++t) {
            const double v = downward ? up[pick] - static_cast<double>(t) : lo[pick] + static_cast<double>(t);
            std::vector<double> l = lo, u = up;
            l[pick] = u[pick] = v;
            if (propagate(m_rows, m_integer, l, u)) descend(l, u);
        }
    }

    // Every integer column is fixed in lo: checks the rows without continuous entries and solves
    // the LP of the others.
    void leaf(const std::vector<double>& lo) {
        for (int j : m_intCols) m_point[j] = lo[j];
        for (size_t j = 0; j < m_p.cols.size(); ++j)
            if (!m_integer[j] && m_lpIndex[j] < 0) m_point[j] = m_p.cols[j].lo;
        double fixedObj = 0.0;
        for (size_t j = 0; j < m_p.cols.size(); ++j)
            if (m_lpIndex[j] < 0) fixedObj += m_sense * m_p.cols[j].cost * m_point[j];
        std::vector<double> act(m_rows.size(), 0.0);
        for (size_t ri = 0; ri < m_rows.size(); ++ri) {
            const SparseRow& r = m_rows[ri];
            for (size_t t = 0; t < r.col.size(); ++t)
                if (m_lpIndex[r.col[t]] < 0) act[ri] += r.val[t] * m_point[r.col[t]];
            if (m_rowInLp[ri]) continue;
            if (r.hasRhs && act[ri] > r.rhs + FEAS_TOL * std::fmax(1.0, std::fabs(r.rhs))) return;
            if (r.hasLhs && act[ri] < r.lhs - FEAS_TOL * std::fmax(1.0, std::fabs(r.lhs))) return;
        }
        double value = 0.0, y[MAX_BOX_LP_COLS] = {};
        if (m_k > 0) {
            std::vector<double> b(m_planes.size());
            for (size_t i = 0; i < m_planes.size(); ++i) {
                const Plane& pl = m_planes[i];
                if (pl.row < 0) b[i] = pl.b;
                else if (pl.sign > 0.0) b[i] = m_rows[pl.row].rhs - act[pl.row];
                else b[i] = act[pl.row] - m_rows[pl.row].lhs;
            }
            if (!m_table->maximise(b, m_c, value, y)) return;
        }
        if (m_improvingRay) {
            m_ans.outcome = Outcome::Unbounded;
            m_done = true;
            return;
        }
        const double total = fixedObj + value;
        if (m_ans.outcome == Outcome::Optimal && total <= m_best) return;
        m_ans.outcome = Outcome::Optimal;
        m_best = total;
        for (int i = 0; i < m_k; ++i) m_point[m_lpCols[i]] = y[i];
        m_ans.x = m_point;
    }

    // A plane of the LP: the upper (sign 1) or lower (sign -1) side of row `row`, or a bound or box
    // side (row -1) with the constant right side b.
    struct Plane {
        int row;
        double sign;
        double b;
    };

    const Problem& m_p;
    std::vector<SparseRow> m_rows;
    double m_sense;
    std::vector<bool> m_integer;
    std::vector<int> m_lpIndex; // the place of a continuous column in the LP, -1 for the others
    std::vector<int> m_intCols, m_lpCols;
    int m_k = 0;
    double m_c[MAX_BOX_LP_COLS] = {};
    std::vector<Plane> m_planes;
    std::vector<bool> m_rowInLp;
    std::unique_ptr<VertexTable> m_table;
    bool m_improvingRay = false;
    std::vector<double> m_point;
    Answer m_ans;
    double m_best = 0.0; // the incumbent in the maximisation sense, without the constant
    bool m_done = false;
};

} // namespace

bool impliedBounds(const Problem& p, std::vector<double>& lo, std::vector<double>& up) {
    const size_t n = p.cols.size();
    std::vector<bool> integer(n);
    lo.resize(n);
    up.resize(n);
    for (size_t j = 0; j < n; ++j) {
        integer[j] = p.cols[j].isInteger();
        lo[j] = p.cols[j].hasLower() ? p.cols[j].lo : -CLP::VAR_INF;
        up[j] = p.cols[j].hasUpper() ? p.cols[j].up : CLP::VAR_INF;
    }
    return propagate(mergedRows(p), integer, lo, up);
}

long long impliedBoxPoints(const Problem& p, long long limit) {
    std::vector<double> lo, up;
    if (!impliedBounds(p, lo, up)) return 0;
    long long points = 1;
    for (size_t j = 0; j < p.cols.size(); ++j) {
        if (!p.cols[j].isInteger()) continue;
        if (!finite(lo[j]) || !finite(up[j])) return -1;
        const double width = up[j] - lo[j] + 1.0;
        if (width > static_cast<double>(limit)) return -1;
        points *= static_cast<long long>(width);
        if (points > limit) return -1;
    }
    return points;
}

Answer enumerateImpliedBox(const Problem& p) { return BoxSearch(p).run(); }

} // namespace testmip
