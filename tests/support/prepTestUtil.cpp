// Dense reference LP solver and the glue between dense test problems and CLP objects.
#include "prepTestUtil.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "prepStack.h"

namespace preptest {

namespace {

// Shared tolerance of the tableau: a reduced cost must exceed it for a column to enter, a pivot
// element of the ratio test must exceed it, and ratios closer than this count as ties.
constexpr double kEps = 1e-9;
constexpr int kMaxPivots = 20000;

// The sign is ignored: any value of magnitude kNone or more, infinities included, means no bound
// or side.
bool absent(double v) { return std::fabs(v) >= kNone; }

// Tableau simplex over y >= 0: rows T[r] = coefficients (cols) | rhs, basis[r] = column.
struct Tableau {
    std::vector<std::vector<double>> t;
    std::vector<int> basis;
    // Rows found redundant after phase 1; pivot() and run() pass over them, so their contents go
    // stale.
    std::vector<bool> rowDead;
    int cols = 0;

    // Makes column k the unit vector of row r, right-hand side included. No objective row is
    // updated: run() recomputes reduced costs from the objective it is given, so one tableau
    // serves both phases. t[r][k] must be nonzero.
    void pivot(int r, int k) {
        const double p = t[r][k];
        for (double& v : t[r]) v /= p;
        for (size_t q = 0; q < t.size(); ++q) {
            if (static_cast<int>(q) == r || rowDead[q]) continue;
            const double f = t[q][k];
            if (f == 0.0) continue;
            for (int c = 0; c <= cols; ++c) t[q][c] -= f * t[r][c];
        }
        basis[r] = k;
    }

    // Maximises obj.y over the allowed columns; returns false when unbounded.
    bool run(const std::vector<double>& obj, const std::vector<bool>& allowed) {
        // Needs a basis whose columns are unit vectors and right-hand sides that are not negative;
        // each pivot keeps both.
        for (int it = 0; it < kMaxPivots; ++it) {
            int enter = -1;
            // Bland's rule: the first column with a positive reduced cost enters. Together with
            // the lowest basis index on ties below, it prevents cycling at degenerate vertices.
            for (int k = 0; k < cols && enter < 0; ++k) {
                if (!allowed[k]) continue;
                double d = obj[k];
                for (size_t r = 0; r < t.size(); ++r)
                    if (!rowDead[r]) d -= obj[basis[r]] * t[r][k];
                if (d > kEps) enter = k;
            }
            if (enter < 0) return true;
            int leave = -1;
            double best = 0.0;
            for (size_t r = 0; r < t.size(); ++r) {
                if (rowDead[r] || t[r][enter] <= kEps) continue;
                const double ratio = t[r][cols] / t[r][enter];
                // The smallest ratio leaves, or a right-hand side would turn negative. With sides
                // 6 and 4 over entries 3 and 1 the ratios are 2 and 4, so the first row leaves.
                if (leave < 0 || ratio < best - kEps || (ratio < best + kEps && basis[r] < basis[leave])) {
                    leave = static_cast<int>(r);
                    best = ratio;
                }
            }
            if (leave < 0) return false;
            pivot(leave, enter);
        }
        return true; // not reached for the small problems of the tests
    }
};

} // namespace

int DenseLp::addCol(double c, double l, double u, bool isInt) {
    cost.push_back(c);
    lo.push_back(l);
    up.push_back(u);
    integer.push_back(isInt);
    for (auto& row : a) row.push_back(0.0);
    return n++;
}

// Short coefficient lists are padded with zeros and entries beyond column n are dropped, so the
// columns a row uses have to be added before it.
int DenseLp::addRow(const std::vector<double>& coefs, double l, double u) {
    std::vector<double> row(static_cast<size_t>(n), 0.0);
    for (size_t j = 0; j < coefs.size() && j < row.size(); ++j) row[j] = coefs[j];
    a.push_back(row);
    lhs.push_back(l);
    rhs.push_back(u);
    return m++;
}

// x keeps its meaning and only the value changes sign: min 3x + 2 becomes max -3x - 2, so a value
// of 8 at x = 2 reads -8.
DenseLp DenseLp::internal() const {
    DenseLp q = *this;
    if (!maximize) {
        for (double& c : q.cost) c = -c;
        q.objConst = -objConst;
        q.maximize = true;
    }
    return q;
}

const char* statusName(Status s) {
    switch (s) {
    case Status::Optimal: return "optimal";
    case Status::Infeasible: return "infeasible";
    case Status::Unbounded: return "unbounded";
    }
    return "?";
}

// Rewrites the problem over columns y >= 0, finds a feasible basis in phase 1, optimises in phase
// 2 and maps y back to x. Crossed bounds need no test of their own: lo 3 and up 1 give the
// constraint y <= -2, which phase 1 finds infeasible.
DenseResult solveDense(const DenseLp& p0) {
    const DenseLp p = p0.internal();
    const int n = p.n;
    // x_j = off_j + sum of sgn * y over the y columns of j.
    std::vector<double> off(n, 0.0);
    std::vector<std::vector<std::pair<int, double>>> ymap(n);
    int ycols = 0;
    struct Cons {
        std::vector<double> coef;
        bool eq;
        double rhs;
    };
    std::vector<Cons> cons;
    for (int j = 0; j < n; ++j) {
        const bool hl = !absent(p.lo[j]), hu = !absent(p.up[j]);
        if (hl) {
            // A column in [2, 5] becomes x = 2 + y with y <= 3; the upper limit follows as a
            // constraint below.
            off[j] = p.lo[j];
            ymap[j].push_back({ycols++, 1.0});
        } else if (hu) {
            off[j] = p.up[j];
            ymap[j].push_back({ycols++, -1.0});
        } else {
            ymap[j].push_back({ycols++, 1.0});
            ymap[j].push_back({ycols++, -1.0});
        }
    }
    // A separate pass, since the coefficient vectors need the final ycols.
    for (int j = 0; j < n; ++j) {
        if (!absent(p.lo[j]) && !absent(p.up[j])) {
            Cons c{std::vector<double>(ycols, 0.0), false, p.up[j] - p.lo[j]};
            c.coef[ymap[j][0].first] = 1.0;
            cons.push_back(c);
        }
    }
    for (int i = 0; i < p.m; ++i) {
        std::vector<double> row(ycols, 0.0);
        double constant = 0.0;
        for (int j = 0; j < n; ++j) {
            const double aij = p.a[i][j];
            if (aij == 0.0) continue;
            constant += aij * off[j];
            for (auto& ys : ymap[j]) row[ys.first] += aij * ys.second;
        }
        const bool hl = !absent(p.lhs[i]), hu = !absent(p.rhs[i]);
        if (hl && hu && p.lhs[i] == p.rhs[i]) {
            cons.push_back({row, true, p.rhs[i] - constant});
            continue;
        }
        if (hu) cons.push_back({row, false, p.rhs[i] - constant});
        if (hl) {
            std::vector<double> neg(row);
            for (double& v : neg) v = -v;
            // A lower side turns into a <= constraint by negation: 2x >= 7 with x = 2 + y gives
            // -2y <= -3.
            cons.push_back({neg, false, -(p.lhs[i] - constant)});
        }
    }
    const int M = static_cast<int>(cons.size());
    int slackNum = 0;
    for (auto& c : cons)
        if (!c.eq) ++slackNum;
    Tableau tab;
    // Column order is y, slacks, one artificial per constraint; the right-hand side sits at index
    // cols.
    tab.cols = ycols + slackNum + M;
    tab.t.assign(M, std::vector<double>(tab.cols + 1, 0.0));
    tab.basis.assign(M, 0);
    tab.rowDead.assign(M, false);
    int s = ycols;
    for (int r = 0; r < M; ++r) {
        for (int k = 0; k < ycols; ++k) tab.t[r][k] = cons[r].coef[k];
        if (!cons[r].eq) tab.t[r][s++] = 1.0;
        tab.t[r][tab.cols] = cons[r].rhs;
        // The start basis needs nonnegative right-hand sides. Negating turns the slack entry into
        // -1, so it cannot serve as the basic column, and the artificial is set to 1 only
        // afterwards.
        if (cons[r].rhs < 0)
            for (int k = 0; k <= tab.cols; ++k) tab.t[r][k] = -tab.t[r][k];
        const int art = ycols + slackNum + r;
        tab.t[r][art] = 1.0;
        tab.basis[r] = art;
    }
    const int firstArt = ycols + slackNum;
    // Phase 1.
    std::vector<double> obj1(tab.cols, 0.0);
    // Maximises minus the sum of the artificials, which cannot exceed 0; hence the result of run()
    // is not looked at.
    for (int k = firstArt; k < tab.cols; ++k) obj1[k] = -1.0;
    std::vector<bool> all(tab.cols, true);
    tab.run(obj1, all);
    double infeas = 0.0;
    for (int r = 0; r < M; ++r)
        if (tab.basis[r] >= firstArt) infeas += tab.t[r][tab.cols];
    DenseResult res;
    if (infeas > 1e-7) {
        res.status = Status::Infeasible;
        return res;
    }
    // An artificial still basic here has a value near zero. It is swapped for the first real
    // column with a nonzero entry in its row, of either sign, as a zero right-hand side leaves the
    // others as they were.
    for (int r = 0; r < M; ++r) {
        if (tab.basis[r] < firstArt) continue;
        int k = 0;
        while (k < firstArt && std::fabs(tab.t[r][k]) <= kEps) ++k;
        if (k < firstArt) tab.pivot(r, k);
        else tab.rowDead[r] = true; // redundant row
    }
    // Phase 2.
    std::vector<double> obj2(tab.cols, 0.0);
    for (int j = 0; j < n; ++j)
        for (auto& ys : ymap[j]) obj2[ys.first] += p.cost[j] * ys.second;
    std::vector<bool> allowed(tab.cols, true);
    // An artificial coming back would let phase 2 violate its constraint.
    for (int k = firstArt; k < tab.cols; ++k) allowed[k] = false;
    if (!tab.run(obj2, allowed)) {
        res.status = Status::Unbounded;
        return res;
    }
    std::vector<double> y(tab.cols, 0.0);
    for (int r = 0; r < M; ++r)
        if (!tab.rowDead[r]) y[tab.basis[r]] = tab.t[r][tab.cols];
    res.status = Status::Optimal;
    res.x.assign(n, 0.0);
    for (int j = 0; j < n; ++j) {
        double v = off[j];
        for (auto& ys : ymap[j]) v += ys.second * y[ys.first];
        res.x[j] = v;
    }
    // Evaluated on p0, not on p, so the sign and the constant are those of the caller's problem.
    res.obj = objective(p0, res.x);
    return res;
}

bool TestLP::isVarDeletable(int j) const {
    return CLP::isVarDeletable(j) && keepColHd.count(m_piVarHd[j]) == 0;
}

bool TestLP::isCtrModifyable(int i) const { return keepRowHd.count(m_piCtrHd[i]) == 0; }

// A null text is stored as an empty string, since a std::string cannot be built from a null
// pointer.
void TestLP::infoMessage(const char* text, int) { messages.push_back(text != nullptr ? text : ""); }

std::unique_ptr<TestLP> buildLp(const DenseLp& p, bool talk) {
    auto lp = std::make_unique<TestLP>();
    lp->beSilent(!talk);
    int nz = 0;
    for (auto& row : p.a)
        for (double v : row)
            if (v != 0.0) ++nz;
    lp->setObjSense(p.maximize);
    lp->openMatrix(p.m, p.n, nz);
    for (int j = 0; j < p.n; ++j) {
        const double l = absent(p.lo[j]) ? -CLP::VAR_INF : p.lo[j];
        const double u = absent(p.up[j]) ? CLP::VAR_INF : p.up[j];
        const bool isInt = j < static_cast<int>(p.integer.size()) && p.integer[j];
        lp->addVar(j, isInt ? CLP::VAR_INTEGER : 0u, p.cost[j], l, u);
    }
    for (int i = 0; i < p.m; ++i) {
        const double l = absent(p.lhs[i]) ? -CLP::INF : p.lhs[i];
        const double u = absent(p.rhs[i]) ? CLP::INF : p.rhs[i];
        lp->addCtr(i, 0u, l, u);
    }
    for (int i = 0; i < p.m; ++i)
        for (int j = 0; j < p.n; ++j)
            if (p.a[i][j] != 0.0) lp->addEntry(p.a[i][j], i, j);
    lp->m_dObjConst = p.maximize ? p.objConst : -p.objConst;
    // checkPreprocessing calls preprocess() in this state, without closeMatrix(); solveEndToEnd
    // sets it back to 0 first.
    lp->m_uState = CLP::STATE_CLOSED;
    return lp;
}

DenseLp readReduced(const CLP& lp) {
    DenseLp q;
    q.maximize = true;
    q.objConst = lp.m_dObjConst;
    // Bounds and sides lie in pairs, lower at 2j and upper at 2j + 1, and count only when the type
    // flag says so.
    for (int j = 0; j < lp.m_iColNum; ++j) {
        const unsigned int t = lp.m_puVarType[j];
        q.addCol(lp.m_pdCost[j], (t & CLP::VAR_HAS_LB) ? lp.m_pdVarBd[2 * j] : -kNone,
                 (t & CLP::VAR_HAS_UB) ? lp.m_pdVarBd[2 * j + 1] : kNone, (t & CLP::VAR_INTEGER) != 0);
    }
    for (int i = 0; i < lp.m_iRowNum; ++i) {
        const unsigned int t = lp.m_puCtrType[i];
        std::vector<double> row(static_cast<size_t>(q.n), 0.0);
        for (int e = lp.m_piRowFirst[i]; e >= 0; e = lp.m_piRowNext[e]) {
            const int j = lp.m_piEntryCol[e];
            if (lp.m_piColFirst[j] < 0) continue; // removed column
            row[j] += lp.m_pdEntryVal[e];
        }
        q.addRow(row, (t & CLP::CTR_HAS_LHS) ? lp.m_pdCtrSide[2 * i] : -kNone,
                 (t & CLP::CTR_HAS_RHS) ? lp.m_pdCtrSide[2 * i + 1] : kNone);
    }
    return q;
}

std::vector<double> extendSolution(const CLP& lp, const std::vector<double>& xReduced) {
    const int n = lp.m_iColNum;
    if (lp.m_pPrepStack == nullptr) return xReduced;
    const int total = lp.m_pPrepStack->m_iIndexOffset;
    std::vector<int> hd(static_cast<size_t>(std::max(total, n)), -1);
    std::vector<double> x(static_cast<size_t>(std::max(total, n)), 0.0);
    for (int j = 0; j < n; ++j) {
        hd[j] = lp.m_piVarHd[j];
        x[j] = xReduced[j];
    }
    const int a = lp.m_pPrepStack->extendSolution(n, hd.data(), x.data());
    // Columns the stack gives no value stay NaN, which maxViolation reports as 1e30.
    std::vector<double> out(static_cast<size_t>(total), std::nan(""));
    for (int p = 0; p < a; ++p)
        if (hd[p] >= 0 && hd[p] < total) out[hd[p]] = x[p];
    return out;
}

double maxViolation(const DenseLp& p, const std::vector<double>& x) {
    double worst = 0.0;
    if (static_cast<int>(x.size()) != p.n) return 1e30;
    for (int j = 0; j < p.n; ++j) {
        // NaN differs from itself. Without this test std::max would drop it, as comparisons with
        // NaN are false.
        if (!(x[j] == x[j])) return 1e30; // a column without a value
        if (!absent(p.lo[j])) worst = std::max(worst, (p.lo[j] - x[j]) / (1 + std::fabs(p.lo[j])));
        if (!absent(p.up[j])) worst = std::max(worst, (x[j] - p.up[j]) / (1 + std::fabs(p.up[j])));
    }
    for (int i = 0; i < p.m; ++i) {
        double act = 0.0;
        for (int j = 0; j < p.n; ++j) act += p.a[i][j] * x[j];
        if (!absent(p.lhs[i])) worst = std::max(worst, (p.lhs[i] - act) / (1 + std::fabs(p.lhs[i])));
        if (!absent(p.rhs[i])) worst = std::max(worst, (act - p.rhs[i]) / (1 + std::fabs(p.rhs[i])));
    }
    return worst;
}

double objective(const DenseLp& p, const std::vector<double>& x) {
    double v = p.objConst;
    for (int j = 0; j < p.n; ++j) v += p.cost[j] * x[j];
    return v;
}

std::string checkPreprocessing(const DenseLp& p) {
    std::ostringstream msg;
    const DenseResult ref = solveDense(p);
    auto lp = buildLp(p);
    // A false result is taken as infeasible; the check ends here, with no reduced problem to
    // solve.
    if (!lp->preprocess()) {
        if (ref.status != Status::Infeasible) msg << "preprocessing says infeasible, reference " << statusName(ref.status);
        return msg.str();
    }
    const DenseLp red = readReduced(*lp);
    const DenseResult rr = solveDense(red);
    if (rr.status != ref.status) {
        msg << "reduced problem " << statusName(rr.status) << ", reference " << statusName(ref.status);
        return msg.str();
    }
    // An infeasible or unbounded problem has no optimal point to extend.
    if (ref.status != Status::Optimal) return msg.str();
    // readReduced gives a maximisation problem: for a minimum of 7 rr.obj is -7, and the factor -1
    // restores the sign.
    const double sense = p.maximize ? 1.0 : -1.0;
    const double tol = 1e-6 * (1 + std::fabs(ref.obj));
    if (std::fabs(sense * rr.obj - ref.obj) > tol) {
        msg << "reduced optimum " << sense * rr.obj << ", reference " << ref.obj;
        return msg.str();
    }
    const std::vector<double> x = extendSolution(*lp, rr.x);
    const double viol = maxViolation(p, x);
    if (viol > 1e-6) {
        msg << "extended solution violates the original problem by " << viol;
        return msg.str();
    }
    if (std::fabs(objective(p, x) - ref.obj) > tol) msg << "extended objective " << objective(p, x) << ", reference " << ref.obj;
    return msg.str();
}

DenseLp denseLp(bool maximize, std::vector<double> cost, std::vector<double> lo, std::vector<double> up,
                std::vector<std::vector<double>> rows, std::vector<double> lhs, std::vector<double> rhs) {
    DenseLp p;
    p.maximize = maximize;
    // Columns go first, because addRow cuts rows to the current n.
    for (size_t j = 0; j < cost.size(); ++j) p.addCol(cost[j], lo[j], up[j]);
    for (size_t i = 0; i < rows.size(); ++i) p.addRow(rows[i], lhs[i], rhs[i]);
    return p;
}

std::unique_ptr<TestLP> solveEndToEnd(const DenseLp& p, int method, bool preprocessing, std::string& error) {
    auto lp = buildLp(p);
    lp->m_uState = 0;
    lp->m_iLpMethod = method;
    if (!preprocessing) lp->preprocOff();
    try {
        lp->closeMatrix();
        lp->optimize();
    } catch (CException* e) {
        // Copied into error before the exception object, which this handler disposes of, is
        // deleted.
        error = e->m_cpMsg;
        delete e;
    }
    return lp;
}

} // namespace preptest
