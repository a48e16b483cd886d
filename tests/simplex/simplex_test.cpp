// Tests of the dual and primal simplex loops, the primal start with its artificial column, and
// the certificates they leave: small LPs with optima known by hand, random LPs solved both
// ways, infeasible and unbounded problems, and the iteration, objective and time limits.
// The problems are unscaled and built without preprocessing, so internal values are user
// values (in the maximisation sense for the objective).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "lp.h"
#include "lu.h"

namespace {

const double NO = 1e20;   // absent row side
const double FREE = 1e12; // absent column bound
const double FEAS_TOL = 1e-6;
const double OPT_TOL = 1e-6;

struct LpData {
    std::string name;
    bool maximize;
    std::vector<double> cost, lo, up;
    std::vector<double> lhs, rhs;
    std::vector<std::vector<double>> a; // dense rows
    double optimum;                     // in the caller's sense
};

// Builds, closes and readies an LP for the simplex entry points.
std::unique_ptr<CLP> buildLp(const LpData& d, CLP* lp = nullptr) {
    std::unique_ptr<CLP> owner(lp != nullptr ? lp : new CLP("simplex"));
    CLP& p = *owner;
    p.m_uMsgMask = CLP::MSG_NO_LP | CLP::MSG_SILENT;
    p.preprocOff();
    p.m_iScalingMethod = 2;
    p.setObjSense(d.maximize);
    const int m = static_cast<int>(d.lhs.size()), n = static_cast<int>(d.cost.size());
    int nz = 0;
    for (const auto& r : d.a)
        for (double v : r) nz += v != 0.0;
    p.openMatrix(m, n, nz);
    for (int j = 0; j < n; ++j) p.addVar(j, 0, d.cost[j], d.lo[j], d.up[j]);
    for (int i = 0; i < m; ++i) p.addCtr(i, 0, d.lhs[i], d.rhs[i]);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            if (d.a[i][j] != 0.0) p.addEntry(d.a[i][j], i, j);
    p.closeMatrix();
    if (p.m_pLU == nullptr) p.allocMemForSimplex();
    return owner;
}

// Completes a solve from whatever the first loop left: dual while not primal feasible, primal
// while not dual feasible.
int finish(CLP& p, int status) {
    for (int round = 0; round < 20 && status == 0; ++round) {
        if (p.m_bPrimeFeasible && p.m_bDualFeasible) break;
        if (!p.m_bPrimeFeasible) status = p.dualSimplex(-CLP::INF, 1000000000, 0, true, true, 250, 90);
        else status = p.primeSimplex(CLP::INF, 1000000000, 0, 250, 90);
    }
    return status;
}

int solveDual(CLP& p, CLP::enSepRule rule) {
    p.m_iSepRule = rule;
    p.m_iPricingRule = CLP::PRICING_STEEPEST;
    p.DUAL_initBasis();
    return finish(p, p.dualSimplex(-CLP::INF, 1000000000, 0, true, true, 250, 90));
}

int solvePrimal(CLP& p, CLP::enPricingRule rule) {
    p.m_iUserPricingRule = rule;
    p.m_iUserSepRule = CLP::SEP_STEEPEST;
    return finish(p, p.PRIME_solve());
}

double userObjective(const CLP& p, const LpData& d) {
    double obj = 0.0;
    for (int j = 0; j < p.m_iColNum; ++j) obj += d.cost[j] * p.getVarValue(j);
    return obj;
}

// Every row and bound holds at the current point.
void expectFeasible(const CLP& p, const LpData& d, const std::string& what) {
    const int n = static_cast<int>(d.cost.size());
    ASSERT_EQ(p.m_iColNum, n) << what;
    for (int j = 0; j < n; ++j) {
        const double x = p.getVarValue(j);
        if (d.lo[j] > -FREE) {
            EXPECT_GE(x, d.lo[j] - FEAS_TOL) << what << " column " << j;
        }
        if (d.up[j] < FREE) {
            EXPECT_LE(x, d.up[j] + FEAS_TOL) << what << " column " << j;
        }
    }
    for (size_t i = 0; i < d.lhs.size(); ++i) {
        double act = 0.0;
        for (int j = 0; j < n; ++j) act += d.a[i][j] * p.getVarValue(j);
        if (d.lhs[i] > -NO) {
            EXPECT_GE(act, d.lhs[i] - FEAS_TOL) << what << " row " << i;
        }
        if (d.rhs[i] < NO) {
            EXPECT_LE(act, d.rhs[i] + FEAS_TOL) << what << " row " << i;
        }
    }
}

// Dual feasibility of the final basis: no tight line can improve the objective.
void expectDualFeasible(const CLP& p, const std::string& what) {
    const int k = p.m_iBasisSize, n = p.m_iColNum;
    for (int q = 0; q < n; ++q) {
        bool atLower, fixed;
        if (q < k) {
            const int L = p.m_piBasicRow[q];
            atLower = L >= 0 ? p.m_piRowState[L] < 1 : p.m_piColState[~L] < 1;
            fixed = L >= 0 ? (p.m_puCtrType[L] & CLP::CTR_EQUATION) != 0 : (p.m_puVarType[~L] & CLP::VAR_FIXED) != 0;
        } else {
            const int j = p.m_piBasicCol[q];
            atLower = p.m_piColState[j] < 1;
            fixed = (p.m_puVarType[j] & CLP::VAR_FIXED) != 0;
        }
        if (fixed) continue;
        const double gain = atLower ? p.m_pdDual[q] : -p.m_pdDual[q];
        EXPECT_LE(gain, 1e-6) << what << " tight position " << q;
    }
}

// Value range of a tight line at position q (row sides or column bounds).
void tightRange(const CLP& p, int q, double& lo, double& up, bool& isRow, int& idx) {
    int L;
    if (q < p.m_iBasisSize && (L = p.m_piBasicRow[q]) >= 0) {
        isRow = true;
        idx = L;
        lo = p.m_pdCtrSide[2 * L];
        up = p.m_pdCtrSide[2 * L + 1];
        return;
    }
    const int j = q < p.m_iBasisSize ? ~p.m_piBasicRow[q] : p.m_piBasicCol[q];
    isRow = false;
    idx = j;
    lo = p.m_pdVarBd[2 * j];
    up = p.m_pdVarBd[2 * j + 1];
}

// The certificate of an infeasible end of the dual simplex, read from m_iCertLine and the pivot
// row m_pdUd: the infeasible line equals the combination of the tight lines (an identity over
// every column), and the range of that combination over the rows' sides and the columns'
// bounds cannot meet the line's own range.
void expectInfeasibilityCertificate(const CLP& p, const LpData& d, const std::string& what) {
    const int c = p.m_iCertLine;
    ASSERT_NE(c, CLP::SHIFT) << what;
    const bool above = c > CLP::SHIFT / 2;
    const int line = above ? c - CLP::SHIFT : c + CLP::SHIFT;
    const int n = p.m_iColNum;
    std::vector<double> form(n, 0.0);
    double lineLo, lineUp;
    if (line > 0) {
        for (int j = 0; j < n; ++j) form[j] = d.a[line - 1][j];
        lineLo = d.lhs[line - 1];
        lineUp = d.rhs[line - 1];
    } else {
        form[~line] = 1.0;
        lineLo = d.lo[~line];
        lineUp = d.up[~line];
    }
    double comboMin = 0.0, comboMax = 0.0;
    bool minInf = false, maxInf = false;
    for (int q = 0; q < n; ++q) {
        const double u = p.m_pdUd[q];
        if (u == 0.0) continue;
        double lo, up;
        bool isRow;
        int idx;
        tightRange(p, q, lo, up, isRow, idx);
        if (isRow)
            for (int j = 0; j < n; ++j) form[j] -= u * d.a[idx][j];
        else
            form[idx] -= u;
        const double inf = isRow ? NO : FREE;
        const bool loInf = lo <= -inf, upInf = up >= inf;
        const double mn = u > 0 ? (loInf ? -HUGE_VAL : u * lo) : (upInf ? -HUGE_VAL : u * up);
        const double mx = u > 0 ? (upInf ? HUGE_VAL : u * up) : (loInf ? HUGE_VAL : u * lo);
        if (std::isinf(mn)) minInf = true;
        else comboMin += mn;
        if (std::isinf(mx)) maxInf = true;
        else comboMax += mx;
    }
    for (int j = 0; j < n; ++j) EXPECT_NEAR(form[j], 0.0, 1e-9) << what << " identity at column " << j;
    if (above) {
        ASSERT_FALSE(minInf) << what;
        EXPECT_GT(comboMin, lineUp + FEAS_TOL) << what;
    } else {
        ASSERT_FALSE(maxInf) << what;
        EXPECT_LT(comboMax, lineLo - FEAS_TOL) << what;
    }
}

// The ray of an unbounded end of the primal simplex, from the released line at m_iCertLine and
// the direction m_pdUb: it keeps every finite bound and side and raises the objective.
void expectUnboundedRay(const CLP& p, const LpData& d, const std::string& what) {
    const int pos = p.m_iCertLine, k = p.m_iBasisSize, n = p.m_iColNum;
    ASSERT_GE(pos, 0) << what;
    ASSERT_LT(pos, n) << what;
    bool down;
    std::vector<double> ray(n, 0.0);
    if (pos < k) {
        const int L = p.m_piBasicRow[pos];
        down = L >= 0 ? p.m_piRowState[L] >= 1 : p.m_piColState[~L] >= 1;
    } else {
        const int j = p.m_piBasicCol[pos];
        down = p.m_piColState[j] < 1; // a held column at its lower bound rises
        ray[j] = down ? 1.0 : -1.0;
    }
    for (int q = 0; q < k; ++q) ray[p.m_piBasicCol[q]] += down ? -p.m_pdUb[q] : p.m_pdUb[q];
    double gain = 0.0, size = 0.0;
    for (int j = 0; j < n; ++j) {
        gain += (d.maximize ? d.cost[j] : -d.cost[j]) * ray[j];
        size = std::fmax(size, std::fabs(ray[j]));
        if (d.lo[j] > -FREE) {
            EXPECT_GE(ray[j], -1e-9) << what << " column " << j;
        }
        if (d.up[j] < FREE) {
            EXPECT_LE(ray[j], 1e-9) << what << " column " << j;
        }
    }
    ASSERT_GT(size, 0.0) << what;
    EXPECT_GT(gain, 1e-9) << what;
    for (size_t i = 0; i < d.lhs.size(); ++i) {
        double act = 0.0;
        for (int j = 0; j < n; ++j) act += d.a[i][j] * ray[j];
        if (d.lhs[i] > -NO) {
            EXPECT_GE(act, -1e-9) << what << " row " << i;
        }
        if (d.rhs[i] < NO) {
            EXPECT_LE(act, 1e-9) << what << " row " << i;
        }
    }
}

LpData kleeMinty(int n) {
    LpData d{"Klee-Minty " + std::to_string(n), true, {}, {}, {}, {}, {}, {}, std::pow(5.0, n)};
    for (int j = 0; j < n; ++j) {
        d.cost.push_back(std::pow(2.0, n - 1 - j));
        d.lo.push_back(0.0);
        d.up.push_back(FREE);
    }
    for (int i = 0; i < n; ++i) {
        std::vector<double> row(n, 0.0);
        for (int j = 0; j < i; ++j) row[j] = std::pow(2.0, i - j + 1);
        row[i] = 1.0;
        d.a.push_back(row);
        d.lhs.push_back(-NO);
        d.rhs.push_back(std::pow(5.0, i + 1));
    }
    return d;
}

std::vector<LpData> knownCases() {
    std::vector<LpData> c;
    c.push_back({"textbook", true, {3, 5}, {0, 0}, {FREE, FREE}, {-NO, -NO, -NO}, {4, 12, 18},
                 {{1, 0}, {0, 2}, {3, 2}}, 36.0});
    // Beale's example, on which the textbook rule cycles.
    c.push_back({"Beale", false, {-0.75, 150, -0.02, 6}, {0, 0, 0, 0}, {FREE, FREE, FREE, FREE},
                 {-NO, -NO, -NO}, {0, 0, 1},
                 {{0.25, -60, -0.04, 9}, {0.5, -90, -0.02, 3}, {0, 0, 1, 0}}, -0.05});
    c.push_back(kleeMinty(4));
    c.push_back(kleeMinty(7));
    c.push_back({"boxed", true, {1, 2, -1}, {-2, 1, -1}, {3, 4, 5}, {-NO, -3}, {5, NO},
                 {{1, 1, 1}, {1, -1, 0}}, 11.0});
    c.push_back({"free column", true, {-1, 0}, {-FREE, 0}, {FREE, 2}, {-5, -NO}, {NO, 4},
                 {{1, 1}, {1, -1}}, 7.0});
    c.push_back({"free column, two rows", false, {1, 0}, {-FREE, 0}, {FREE, 10}, {-3, 3}, {NO, NO},
                 {{1, -1}, {1, 1}}, 0.0});
    c.push_back({"equations", false, {2, 3, 1}, {0, 0, 0}, {FREE, FREE, 3}, {10, 2}, {10, 2},
                 {{1, 1, 1}, {1, -1, 0}}, 19.5});
    c.push_back({"ranged rows, max", true, {1, 1}, {0, 0}, {FREE, FREE}, {1, -1}, {4, 1},
                 {{1, 2}, {1, -1}}, 3.0});
    c.push_back({"ranged rows, min", false, {1, 1}, {0, 0}, {FREE, FREE}, {1, -1}, {4, 1},
                 {{1, 2}, {1, -1}}, 0.5});
    // Column 0 starts at a nonzero bound while the start point violates the rows.
    c.push_back({"nonzero start bound", false, {2, 1}, {2, 0}, {8, 20}, {12, -NO}, {12, 0},
                 {{1, 1}, {1, -1}}, 14.0});
    c.push_back({"fixed column", true, {1, 1, 1}, {0, 2, 0}, {4, 2, 3}, {-NO, 1}, {6, NO},
                 {{1, 1, 1}, {1, 0, -1}}, 6.0});
    c.push_back({"degenerate vertex", true, {1, 1, 1}, {0, 0, 0}, {FREE, FREE, FREE},
                 {-NO, -NO, -NO, -NO}, {1, 1, 1, 1},
                 {{1, 1, 0}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}}, 1.0});
    return c;
}

// Feasible, bounded random LPs: a point inside the box fixes the sides around its activities.
// With openUpper, every third column has no upper bound and one more row caps their sum.
LpData randomLp(unsigned seed, int m, int n, bool openUpper = false) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_int_distribution<int> pick(0, 9);
    LpData d{"random " + std::to_string(seed), (seed & 1) != 0, {}, {}, {}, {}, {}, {}, 0.0};
    std::vector<double> x0(n);
    for (int j = 0; j < n; ++j) {
        d.cost.push_back(std::round(u(gen) * 10.0));
        const double lo = std::round(u(gen) * 5.0) - 5.0;
        d.lo.push_back(lo);
        d.up.push_back(lo + 1.0 + pick(gen));
        x0[j] = 0.5 * (d.lo[j] + d.up[j]);
    }
    for (int i = 0; i < m; ++i) {
        std::vector<double> row(n, 0.0);
        double act = 0.0;
        for (int j = 0; j < n; ++j)
            if (pick(gen) < 4) {
                row[j] = std::round(u(gen) * 6.0);
                act += row[j] * x0[j];
            }
        const int kind = pick(gen);
        if (kind < 4) {
            d.lhs.push_back(-NO);
            d.rhs.push_back(std::floor(act) + 1.0);
        } else if (kind < 7) {
            d.lhs.push_back(std::floor(act) - 1.0);
            d.rhs.push_back(NO);
        } else if (kind < 9) {
            d.lhs.push_back(std::floor(act) - 2.0);
            d.rhs.push_back(std::floor(act) + 2.0);
        } else {
            d.lhs.push_back(act);
            d.rhs.push_back(act);
        }
        d.a.push_back(row);
    }
    if (openUpper) {
        std::vector<double> cap(n, 0.0);
        double act = 0.0;
        for (int j = 0; j < n; j += 3) {
            d.up[j] = FREE;
            cap[j] = 1.0;
            act += x0[j];
        }
        d.a.push_back(cap);
        d.lhs.push_back(-NO);
        d.rhs.push_back(std::floor(act) + 20.0);
    }
    return d;
}

// The start of the big-M solve: every row holds with the artificial column (the last one).
void expectFeasibleWithArtificial(const CLP& p, const LpData& d) {
    const int n = static_cast<int>(d.cost.size()), art = p.m_iColNum - 1;
    for (size_t i = 0; i < d.lhs.size(); ++i) {
        double act = 0.0;
        for (int j = 0; j < n; ++j) act += d.a[i][j] * p.getVarValue(j);
        for (int t = p.m_piRowFirst[i]; t >= 0; t = p.m_piRowNext[t])
            if (p.m_piEntryCol[t] == art) act += p.m_pdEntryVal[t] * p.getVarValue(art);
        if (d.lhs[i] > -NO) {
            EXPECT_GE(act, d.lhs[i] - FEAS_TOL) << i;
        }
        if (d.rhs[i] < NO) {
            EXPECT_LE(act, d.rhs[i] + FEAS_TOL) << i;
        }
    }
    EXPECT_NEAR(p.getVarValue(art), 1.0, 1e-12);
}

void expectNoCheckFailures(const CLP& p, const std::string& what) { EXPECT_EQ(p.m_iCheckFailNum, 0) << what; }

} // namespace

TEST(Simplex, PrimalStartWithArtificialColumn) {
    // No bound flip satisfies the equation, so the start needs the artificial column; it takes
    // partition position 0 from column 0, which sits at its nonzero lower bound.
    const LpData d = knownCases()[10];
    auto p = buildLp(d);
    p->m_iPricingRule = CLP::PRICING_STEEPEST;
    p->PRIME_InitBasis();
    ASSERT_EQ(p->m_iColNum, 3);
    EXPECT_TRUE(p->m_bPrimeFeasible);
    p->checkSolution(1e-9, "start"); // sums, values and duals against a fresh computation
    EXPECT_EQ(p->m_iCheckFailNum, 0);
    expectFeasibleWithArtificial(*p, d);
}

TEST(Simplex, KnownOptimaByBothMethodsAndRules) {
    for (const LpData& d : knownCases()) {
        for (int rule = 0; rule < 2; ++rule) {
            const std::string dualWhat = d.name + (rule ? ", dual steepest edge" : ", dual Dantzig");
            auto dual = buildLp(d);
            ASSERT_EQ(solveDual(*dual, rule ? CLP::SEP_STEEPEST : CLP::SEP_DANCIG), 0) << dualWhat;
            EXPECT_NEAR(userObjective(*dual, d), d.optimum, OPT_TOL) << dualWhat;
            EXPECT_NEAR(dual->getObjVal(), d.optimum, OPT_TOL) << dualWhat;
            expectFeasible(*dual, d, dualWhat);
            expectDualFeasible(*dual, dualWhat);
            expectNoCheckFailures(*dual, dualWhat);

            const std::string primalWhat = d.name + (rule ? ", primal steepest edge" : ", primal Dantzig");
            auto primal = buildLp(d);
            const int entries = primal->m_iEntryNum;
            ASSERT_EQ(solvePrimal(*primal, rule ? CLP::PRICING_STEEPEST : CLP::PRICING_DANCIG), 0) << primalWhat;
            EXPECT_EQ(primal->m_iEntryNum, entries) << primalWhat;
            EXPECT_NEAR(userObjective(*primal, d), d.optimum, OPT_TOL) << primalWhat;
            EXPECT_NEAR(primal->getObjVal(), d.optimum, OPT_TOL) << primalWhat;
            expectFeasible(*primal, d, primalWhat);
            expectDualFeasible(*primal, primalWhat);
            expectNoCheckFailures(*primal, primalWhat);
        }
    }
}

TEST(Simplex, RandomProblemsAgreeBetweenMethods) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        const LpData d = randomLp(seed, 6 + static_cast<int>(seed % 9), 8 + static_cast<int>(seed % 7));
        auto dual = buildLp(d);
        ASSERT_EQ(solveDual(*dual, seed % 3 ? CLP::SEP_STEEPEST : CLP::SEP_DANCIG), 0) << d.name;
        auto primal = buildLp(d);
        ASSERT_EQ(solvePrimal(*primal, seed % 2 ? CLP::PRICING_STEEPEST : CLP::PRICING_DANCIG), 0) << d.name;
        expectFeasible(*dual, d, d.name + " dual");
        expectFeasible(*primal, d, d.name + " primal");
        expectDualFeasible(*dual, d.name + " dual");
        expectDualFeasible(*primal, d.name + " primal");
        const double scale = std::fmax(1.0, std::fabs(userObjective(*dual, d)));
        EXPECT_NEAR(userObjective(*dual, d), userObjective(*primal, d), 1e-7 * scale) << d.name;
        expectNoCheckFailures(*dual, d.name);
        expectNoCheckFailures(*primal, d.name);
    }
}

// One knapsack row over many columns in [0, 1]: max sum c_j x_j with sum a_j x_j <= b. The dual
// method starts with every column of positive cost at its upper bound, far beyond the row, and its
// ratio test passes most of the columns at once in long steps, through many equal ratios (the costs
// and weights come from small sets). The start basis leaves rows of 1000 or more entries to the
// dual method, hence the lengths. The optimum is the greedy one by c_j / a_j.
TEST(Simplex, LongStepsThroughManyEqualBreakpointsReachTheGreedyOptimum) {
    struct Case {
        int n;
        double capacity;
        int costKinds, weightKinds;
    };
    const Case cases[] = {{1200, 7.0, 3, 1}, {1500, 12.5, 4, 1}, {1100, 40.0, 5, 3}, {2000, 3.0, 2, 2}, {1000, 300.0, 6, 4}};
    for (const Case& c : cases) {
        LpData d{"knapsack " + std::to_string(c.n), true, {}, {}, {}, {}, {}, {}, 0.0};
        std::vector<double> row;
        for (int j = 0; j < c.n; ++j) {
            d.cost.push_back(1.0 + (j * 7) % c.costKinds);
            row.push_back(1.0 + (j * 5) % c.weightKinds);
            d.lo.push_back(0.0);
            d.up.push_back(1.0);
        }
        d.a.push_back(row);
        d.lhs.push_back(-NO);
        d.rhs.push_back(c.capacity);
        // Greedy: the best value per weight first, the last one taken in part.
        std::vector<int> order(c.n);
        for (int j = 0; j < c.n; ++j) order[j] = j;
        std::sort(order.begin(), order.end(), [&](int x, int y) { return d.cost[x] / row[x] > d.cost[y] / row[y]; });
        double left = c.capacity;
        for (int j : order) {
            const double take = std::min(1.0, left / row[j]);
            d.optimum += take * d.cost[j];
            left -= take * row[j];
            if (left <= 0.0) break;
        }
        for (int rule = 0; rule < 2; ++rule) {
            const std::string what = d.name + (rule ? ", dual steepest edge" : ", dual Dantzig");
            auto dual = buildLp(d);
            ASSERT_EQ(solveDual(*dual, rule ? CLP::SEP_STEEPEST : CLP::SEP_DANCIG), 0) << what;
            EXPECT_NEAR(userObjective(*dual, d), d.optimum, OPT_TOL) << what;
            expectFeasible(*dual, d, what);
            expectDualFeasible(*dual, what);
            expectNoCheckFailures(*dual, what);
        }
    }
}

TEST(Simplex, InfeasibleProblemsGiveCheckableCertificates) {
    const std::vector<LpData> cases = {
        {"contradictory rows", true, {1, 1}, {0, 0}, {FREE, FREE}, {-NO, 3}, {1, NO}, {{1, 1}, {1, 1}}, 0},
        {"bounds against a row", false, {1, 2}, {0, 0}, {1, 1}, {3}, {NO}, {{1, 1}}, 0},
        // The fixed column sits in a tight row of the proof, so its multiplier is not its
        // coefficient in the infeasible row.
        {"fixed column in the proof", true, {1, 1, 1}, {2, 0, 0}, {2, 10, 1}, {-NO, 8}, {3, NO},
         {{1, 1, 0}, {0, 1, 1}}, 0},
        {"equations", false, {1, 1, 1}, {0, 0, 0}, {FREE, FREE, FREE}, {4, 1, 1}, {4, 1, 1},
         {{1, 1, 1}, {1, 0, 0}, {0, 1, 1}}, 0},
    };
    for (const LpData& d : cases) {
        for (int rule = 0; rule < 2; ++rule) {
            const std::string what = d.name + (rule ? ", steepest edge" : ", Dantzig");
            auto p = buildLp(d);
            ASSERT_EQ(solveDual(*p, rule ? CLP::SEP_STEEPEST : CLP::SEP_DANCIG), 1) << what;
            expectInfeasibilityCertificate(*p, d, what);
            expectNoCheckFailures(*p, what);
        }
        // The primal start ends without a feasible point and without its artificial column.
        auto q = buildLp(d);
        const int n = q->m_iColNum, entries = q->m_iEntryNum;
        q->m_iUserPricingRule = CLP::PRICING_DANCIG;
        EXPECT_EQ(q->PRIME_solve(), 0) << d.name;
        EXPECT_FALSE(q->m_bPrimeFeasible) << d.name;
        EXPECT_EQ(q->m_iColNum, n) << d.name;
        EXPECT_EQ(q->m_iEntryNum, entries) << d.name;
        // The dual method then proves it from where the primal start left the basis.
        ASSERT_EQ(finish(*q, 0), 1) << d.name;
        expectInfeasibilityCertificate(*q, d, d.name + ", after the primal start");
        expectNoCheckFailures(*q, d.name);
    }
}

TEST(Simplex, UnboundedProblemsGiveImprovingRays) {
    const std::vector<LpData> cases = {
        {"open cone", true, {1, 1}, {0, 0}, {FREE, FREE}, {-NO}, {1}, {{1, -1}}, 0},
        {"free column", false, {1, 0}, {-FREE, 0}, {FREE, 3}, {-NO, -NO}, {4, 5}, {{1, 1}, {1, -2}}, 0},
        {"column without rows", true, {0, 1, 2}, {0, 0, 0}, {4, 4, FREE}, {-NO}, {3}, {{1, 1, 0}}, 0},
    };
    for (const LpData& d : cases) {
        for (int rule = 0; rule < 2; ++rule) {
            const std::string what = d.name + (rule ? ", steepest edge" : ", Dantzig");
            auto p = buildLp(d);
            p->m_iUserPricingRule = rule ? CLP::PRICING_STEEPEST : CLP::PRICING_DANCIG;
            p->PRIME_InitBasis();
            if (p->m_iColNum == static_cast<int>(d.cost.size())) { // a start without artificial column
                ASSERT_EQ(p->primeSimplex(CLP::INF, 1000000000, 0, 250, 90), 1) << what;
                expectUnboundedRay(*p, d, what);
                expectNoCheckFailures(*p, what);
            }
            // The whole primal solve reports the same.
            auto q = buildLp(d);
            ASSERT_EQ(solvePrimal(*q, rule ? CLP::PRICING_STEEPEST : CLP::PRICING_DANCIG), 1) << what;
            expectUnboundedRay(*q, d, what + ", primal solve");
        }
    }
}

TEST(Simplex, InfeasibleAndUnboundedPenaltyProblemIsDecidedAsInfeasible) {
    // Row 1 cannot hold (y >= 0); column z grows without limit and enters no row. The penalised
    // problem is unbounded while the artificial column is still needed.
    const LpData d{"infeasible with a ray", true, {1, 0, 1}, {0, 0, 0}, {FREE, FREE, FREE}, {-NO, -NO}, {1, -1},
                   {{1, -1, 0}, {0, 1, 0}}, 0};
    auto p = buildLp(d);
    const int n = p->m_iColNum, entries = p->m_iEntryNum;
    p->m_iUserPricingRule = CLP::PRICING_DANCIG;
    ASSERT_EQ(p->PRIME_solve(), 1);
    EXPECT_EQ(p->m_iColNum, n);
    EXPECT_EQ(p->m_iEntryNum, entries);
    expectInfeasibilityCertificate(*p, d, d.name);
}

namespace {

// An LP whose implied-bound test fails after a number of calls, as a numerical failure deep in
// the primal loop would: by default with an error that the loop does not handle; as a basis that
// the LU cannot factorise (once) when m_bSingular is set.
class CFailingLP : public CLP {
public:
    mutable int m_iCallsLeft = 1;
    bool m_bSingular = false;
    bool isVarUbImplied(int j) const override {
        countDown();
        return CLP::isVarUbImplied(j);
    }
    bool isVarLbImplied(int j) const override {
        countDown();
        return CLP::isVarLbImplied(j);
    }
    void countDown() const {
        if (--m_iCallsLeft >= 0) return;
        if (m_bSingular) {
            m_iCallsLeft = 1 << 30;
            throw new CDegenException("CLU::factor(): degenerate basis");
        }
        throw new CDataException("test: failure in the loop");
    }
};

} // namespace

TEST(Simplex, PrimalStartRemovesItsArtificialColumnOnException) {
    const LpData d = knownCases()[10]; // the start needs the artificial column
    auto owner = buildLp(d, new CFailingLP);
    auto& p = static_cast<CFailingLP&>(*owner);
    const int n = p.m_iColNum, entries = p.m_iEntryNum;
    p.m_iUserPricingRule = CLP::PRICING_DANCIG;
    bool thrown = false;
    try {
        p.PRIME_solve();
    } catch (CDataException* e) {
        thrown = true;
        delete e;
    }
    ASSERT_TRUE(thrown);
    EXPECT_EQ(p.m_iColNum, n);
    EXPECT_EQ(p.m_iEntryNum, entries);
    for (int i = 0; i < p.m_iRowNum; ++i) {
        int len = 0;
        for (int t = p.m_piRowFirst[i]; t >= 0; t = p.m_piRowNext[t]) {
            EXPECT_LT(p.m_piEntryCol[t], n);
            ++len;
        }
        EXPECT_EQ(len, p.m_piRowLen[i]);
    }
    // The object stays usable: the dual method solves it from there.
    p.m_iCallsLeft = 1 << 30;
    ASSERT_EQ(solveDual(p, CLP::SEP_STEEPEST), 0);
    EXPECT_NEAR(userObjective(p, d), d.optimum, OPT_TOL);
}

// A basis that the LU cannot factorise during the big-M solve loses the primal start: it ends
// without a feasible point and without its artificial column, and the dual start that the solve
// goes on with reaches the optimum (the same path again would lose the basis again).
TEST(Simplex, PrimalStartThatLosesItsBasisGivesWayToTheDualStart) {
    const LpData d = knownCases()[10]; // the start needs the artificial column
    auto owner = buildLp(d, new CFailingLP);
    auto& p = static_cast<CFailingLP&>(*owner);
    const int n = p.m_iColNum;
    p.m_bSingular = true;
    p.m_iUserPricingRule = CLP::PRICING_DANCIG;
    ASSERT_EQ(p.PRIME_solve(), 0);
    EXPECT_TRUE(p.m_bBasisLost);
    EXPECT_FALSE(p.m_bPrimeFeasible);
    EXPECT_EQ(p.m_iColNum, n);

    auto whole = buildLp(d, new CFailingLP);
    auto& q = static_cast<CFailingLP&>(*whole);
    q.m_bSingular = true;
    q.m_iLpMethod = 1;
    q.m_iUserPricingRule = CLP::PRICING_DANCIG;
    ASSERT_EQ(q.solveLP(false), 0);
    EXPECT_EQ(q.m_iColNum, n);
    EXPECT_NEAR(userObjective(q, d), d.optimum, OPT_TOL);
    expectFeasible(q, d, d.name);
}

TEST(Simplex, PrimalStartKeepsRowsAddedAfterClosing) {
    LpData d = knownCases()[0];
    auto p = buildLp(d);
    // A generated row x + y >= 7 with the origin violating it (the start needs the artificial).
    double val[2] = {1.0, 1.0};
    int col[2] = {0, 1};
    double* v = val;
    int* c = col;
    const int rowsBefore = p->m_iRowNum;
    p->addNewRow(99, 0, 7.0, CLP::INF, 2, v, c, true, 0, p->m_iColNum, false);
    ASSERT_EQ(p->m_iRowNum, rowsBefore + 1);
    const int entries = p->m_iEntryNum;
    ASSERT_EQ(solvePrimal(*p, CLP::PRICING_STEEPEST), 0);
    EXPECT_EQ(p->m_iEntryNum, entries);
    EXPECT_EQ(p->m_piRowLen[rowsBefore], 2);
    d.lhs.push_back(7.0);
    d.rhs.push_back(NO);
    d.a.push_back({1.0, 1.0});
    expectFeasible(*p, d, "generated row");
    EXPECT_NEAR(userObjective(*p, d), 36.0, OPT_TOL);
}

// A random problem on which the dual method needs a few iterations from its crash basis.
LpData busyDualProblem() {
    for (unsigned seed = 1; seed < 200; ++seed) {
        const LpData d = randomLp(seed, 15, 20);
        auto p = buildLp(d);
        p->m_iSepRule = CLP::SEP_DANCIG;
        p->DUAL_initBasis();
        if (p->dualSimplex(-CLP::INF, 1000000000, 0, true, true, 250, 90) == 0 && p->m_iItNum >= 6) return d;
    }
    ADD_FAILURE() << "no problem with enough dual iterations";
    return kleeMinty(3);
}

TEST(Simplex, IterationLimit) {
    const LpData d = busyDualProblem();
    auto dual = buildLp(d);
    dual->m_iSepRule = CLP::SEP_DANCIG;
    dual->DUAL_initBasis();
    EXPECT_EQ(dual->dualSimplex(-CLP::INF, 2, 0, true, true, 250, 90), 2);
    EXPECT_FALSE(dual->m_bPrimeFeasible);
    EXPECT_EQ(dual->m_iItNum, 3);
    // The loop carries on from there to the optimum that the other method finds.
    ASSERT_EQ(finish(*dual, dual->dualSimplex(-CLP::INF, 1000000000, 0, true, true, 250, 90)), 0);
    auto reference = buildLp(d);
    ASSERT_EQ(solvePrimal(*reference, CLP::PRICING_STEEPEST), 0);
    EXPECT_NEAR(dual->m_dObjVal, reference->m_dObjVal, 1e-7 * std::fmax(1.0, std::fabs(reference->m_dObjVal)));
    expectNoCheckFailures(*dual, "dual");

    const LpData km = kleeMinty(7);
    auto primal = buildLp(km);
    primal->m_iPricingRule = CLP::PRICING_DANCIG;
    primal->PRIME_InitBasis();
    EXPECT_EQ(primal->primeSimplex(CLP::INF, 2, 0, 250, 90), 2);
    EXPECT_EQ(primal->m_iItNum, 3);
    EXPECT_EQ(primal->primeSimplex(CLP::INF, 1000000000, 0, 250, 90), 0);
    EXPECT_NEAR(primal->getObjVal(), km.optimum, OPT_TOL);
    expectNoCheckFailures(*primal, "primal");
}

TEST(Simplex, ObjectiveBound) {
    const LpData d = knownCases()[0]; // optimum 36 (maximisation), origin feasible
    // Primal: the objective rises; a bound below the optimum stops the loop at or above it.
    auto primal = buildLp(d);
    primal->m_iPricingRule = CLP::PRICING_DANCIG;
    primal->PRIME_InitBasis();
    ASSERT_EQ(primal->m_iColNum, 2);
    EXPECT_EQ(primal->primeSimplex(20.0, 1000000000, 0, 250, 90), 3);
    EXPECT_GE(primal->m_dObjVal, 20.0);
    // A bound above the optimum is never reached.
    auto primal2 = buildLp(d);
    primal2->PRIME_InitBasis();
    EXPECT_EQ(primal2->primeSimplex(37.0, 1000000000, 0, 250, 90), 0);

    // Random problems whose crash bases need shifted costs: a bound just below the optimum.
    for (unsigned seed = 1; seed <= 60; ++seed) {
        const LpData c = randomLp(seed, 12, 16, true);
        auto ref = buildLp(c);
        ASSERT_EQ(solvePrimal(*ref, CLP::PRICING_STEEPEST), 0) << c.name;
        auto below = buildLp(c);
        below->m_iSepRule = CLP::SEP_STEEPEST;
        below->DUAL_initBasis();
        const double bound = ref->m_dObjVal - 1e-3 * std::fmax(1.0, std::fabs(ref->m_dObjVal));
        EXPECT_NE(below->dualSimplex(bound, 1000000000, 0, true, true, 250, 90), 3) << c.name;
    }
    // Dual: the objective of a dual feasible basis bounds the optimum from above. A bound above
    // the optimum stops the loop; one below it never may, even where the start basis needs
    // shifted costs (then the objective bounds nothing).
    int stops = 0;
    for (const LpData& c : knownCases()) {
        const double internalOpt = c.maximize ? c.optimum : -c.optimum;
        auto above = buildLp(c);
        above->m_iSepRule = CLP::SEP_DANCIG;
        above->DUAL_initBasis();
        const int st = above->dualSimplex(internalOpt + 1.0, 1000000000, 0, true, true, 250, 90);
        EXPECT_TRUE(st == 3 || st == 0) << c.name;
        stops += st == 3;
        if (st == 3) {
            EXPECT_LT(above->m_dObjVal, internalOpt + 1.0) << c.name;
        }
        auto below = buildLp(c);
        below->m_iSepRule = CLP::SEP_DANCIG;
        below->DUAL_initBasis();
        EXPECT_NE(below->dualSimplex(internalOpt - 1e-3, 1000000000, 0, true, true, 250, 90), 3) << c.name;
    }
    EXPECT_GT(stops, 0);
}

namespace {

// An LP whose progress line takes a while: the clock passes the time limit at the first line.
class CSlowProgressLP : public CLP {
public:
    int m_iLines = 0;
    void lpInfo(const char*, const char*, int, int, double) override {
        ++m_iLines;
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    }
};

} // namespace

TEST(Simplex, TimeLimitOnlyWithLpMessages) {
    const LpData dualCase = busyDualProblem(), primalCase = kleeMinty(5);
    for (int method = 0; method < 2; ++method) {
        const LpData& d = method == 0 ? dualCase : primalCase;
        auto quiet = buildLp(d, new CSlowProgressLP);
        auto& q = static_cast<CSlowProgressLP&>(*quiet);
        q.m_iLogFreq = 1;
        int st;
        if (method == 0) {
            q.m_iSepRule = CLP::SEP_DANCIG;
            q.DUAL_initBasis();
            st = q.dualSimplex(-CLP::INF, 1000000000, 1, true, true, 250, 90);
        } else {
            q.m_iPricingRule = CLP::PRICING_DANCIG;
            q.PRIME_InitBasis();
            st = q.primeSimplex(CLP::INF, 1000000000, 1, 250, 90);
        }
        EXPECT_NE(st, 4) << method;
        EXPECT_EQ(q.m_iLines, 0) << method;

        auto talking = buildLp(d, new CSlowProgressLP);
        auto& t = static_cast<CSlowProgressLP&>(*talking);
        t.m_uMsgMask = 0;
        t.m_iLogFreq = 1;
        if (method == 0) {
            t.m_iSepRule = CLP::SEP_DANCIG;
            t.DUAL_initBasis();
            st = t.dualSimplex(-CLP::INF, 1000000000, 1, true, true, 250, 90);
        } else {
            t.m_iPricingRule = CLP::PRICING_DANCIG;
            t.PRIME_InitBasis();
            st = t.primeSimplex(CLP::INF, 1000000000, 1, 250, 90);
        }
        EXPECT_EQ(st, 4) << method;
        // The line that found the time up; the dual loop closes with one more.
        EXPECT_EQ(t.m_iLines, method == 0 ? 2 : 1) << method;
    }
}

TEST(Simplex, WeightUpdatesStayPositive) {
    // Primal weights: an update vector that would drive every weight negative is floored at
    // the exact lower bound of the new directions.
    auto p = buildLp(knownCases()[2]);
    ASSERT_EQ(solvePrimal(*p, CLP::PRICING_STEEPEST), 0);
    const int n = p->m_iColNum, k = p->m_iBasisSize;
    for (int q = 0; q < n; ++q) p->computeColumnNorm(q); // every weight exact, none left to pricing
    ASSERT_LT(k, n);
    const int piv = k; // a held column
    for (int q = 0; q < n; ++q) {
        p->m_pdUd[q] = 1.0;
        p->m_pdAuxBuf[q] = 1e6;
    }
    p->updateColumnNorms(piv);
    for (int q = 0; q < n; ++q) {
        EXPECT_GT(p->m_pdNorm[q], 0.0) << q;
        if (q >= k) { // a held column's own unit
            EXPECT_GE(p->m_pdNorm[q], 1.0) << q;
        }
    }
    // Dual weights likewise over every value position.
    auto d = buildLp(knownCases()[2]);
    ASSERT_EQ(solveDual(*d, CLP::SEP_STEEPEST), 0);
    d->DUAL_rectify();
    const int me = d->m_iRowNum + d->m_iExtraRowNum;
    for (int q = 0; q < me; ++q) {
        d->m_pdUb[q] = 0.5;
        d->m_pdAuxBuf[q] = 1e6;
    }
    d->updateRowNorms(0, 1.0, 1.0);
    for (int q = 0; q < me; ++q) EXPECT_GT(d->m_pdNorm[q], 0.0) << q;
}

TEST(Simplex, RectifiedWeightsCoverTheBoundRows) {
    // A few dual iterations without refactorisation leave bound rows (e > 0); unit weights must
    // then reach every value position up to m + e - 1.
    bool sawExtraRows = false;
    for (unsigned seed = 1; seed <= 30 && !sawExtraRows; ++seed) {
        const LpData d = randomLp(seed, 10, 12);
        auto p = buildLp(d);
        p->m_iSepRule = CLP::SEP_DANCIG;
        p->DUAL_initBasis();
        for (int its = 1; its <= 8 && p->m_iExtraRowNum == 0; ++its)
            if (p->dualSimplex(-CLP::INF, 1, 0, false, true, 250, 90) != 2) break;
        if (p->m_iExtraRowNum == 0) continue;
        sawExtraRows = true;
        const int me = p->m_iRowNum + p->m_iExtraRowNum;
        for (int q = 0; q < me; ++q) p->m_pdNorm[q] = -1.0;
        p->DUAL_rectify();
        for (int q = 0; q < me; ++q) EXPECT_EQ(p->m_pdNorm[q], 1.0) << q;
        // The loop carries on from there under steepest edge and stays consistent.
        p->m_iSepRule = CLP::SEP_STEEPEST;
        ASSERT_EQ(finish(*p, p->dualSimplex(-CLP::INF, 1000000000, 0, true, true, 250, 90)), 0);
        expectFeasible(*p, d, d.name);
        expectNoCheckFailures(*p, d.name);
    }
    EXPECT_TRUE(sawExtraRows);
}

namespace {

constexpr int MAX_ENUMERATED_ASSIGNMENT = 8;

// An assignment problem of size n (x_ij >= 0, every row and every column of the square summing
// to 1) whose costs take only three values, so that a start at the cost-favoured bounds has many
// reduced costs of exactly zero and the dual method starts out dual degenerate. Column i*n+j.
LpData tiedAssignment(int n) {
    LpData d;
    d.name = "tied assignment " + std::to_string(n);
    d.maximize = false;
    const int cols = n * n;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            d.cost.push_back(static_cast<double>((i * j + i + 2 * j) % 3));
            d.lo.push_back(0.0);
            d.up.push_back(FREE);
        }
    for (int r = 0; r < 2 * n; ++r) {
        std::vector<double> row(cols, 0.0);
        for (int t = 0; t < n; ++t) row[r < n ? r * n + t : t * n + (r - n)] = 1.0;
        d.a.push_back(row);
        d.lhs.push_back(1.0);
        d.rhs.push_back(1.0);
    }
    // The optimum by enumeration of the permutations (the assignment polytope is integral), for
    // the sizes where that is quick; larger ones are compared with the primal method.
    d.optimum = NO;
    if (n > MAX_ENUMERATED_ASSIGNMENT) return d;
    std::vector<int> perm(n);
    for (int i = 0; i < n; ++i) perm[i] = i;
    double best = NO;
    do {
        double c = 0.0;
        for (int i = 0; i < n; ++i) c += d.cost[i * n + perm[i]];
        best = std::fmin(best, c);
    } while (std::next_permutation(perm.begin(), perm.end()));
    d.optimum = best;
    return d;
}

} // namespace

TEST(Simplex, DegenerateCrashStartEndsAtTheOptimumOfTheOriginalCosts) {
    // The dual run from a crash start perturbs the costs; the answer must be optimal for the
    // costs as built (checked by enumeration or, where the three cost values are shared by about
    // 190 columns each and the perturbation widens, by the primal method, and by dual
    // feasibility), and the costs must be exactly the original ones afterwards, under both
    // pricing rules.
    for (int n : {4, 6, 24}) {
        LpData d = tiedAssignment(n);
        if (d.optimum == NO) {
            auto ref = buildLp(d);
            ASSERT_EQ(solvePrimal(*ref, CLP::PRICING_STEEPEST), 0) << d.name;
            expectFeasible(*ref, d, d.name + ", primal");
            d.optimum = userObjective(*ref, d);
        }
        for (int rule = 0; rule < 2; ++rule) {
            const std::string what = d.name + (rule ? ", steepest edge" : ", Dantzig");
            auto p = buildLp(d);
            const std::vector<double> costs(p->m_pdCost, p->m_pdCost + p->m_iColNum);
            ASSERT_EQ(solveDual(*p, rule ? CLP::SEP_STEEPEST : CLP::SEP_DANCIG), 0) << what;
            EXPECT_NEAR(userObjective(*p, d), d.optimum, OPT_TOL) << what;
            expectFeasible(*p, d, what);
            expectDualFeasible(*p, what);
            expectNoCheckFailures(*p, what);
            EXPECT_EQ(std::vector<double>(p->m_pdCost, p->m_pdCost + p->m_iColNum), costs) << what;
            // The same start solved again takes the same path: the perturbation is reproducible.
            auto again = buildLp(d);
            ASSERT_EQ(solveDual(*again, rule ? CLP::SEP_STEEPEST : CLP::SEP_DANCIG), 0) << what;
            EXPECT_EQ(again->m_iItNum, p->m_iItNum) << what;
        }
    }
}

TEST(Simplex, LaterDualRunsAfterACrashStartKeepTheirObjectiveBound) {
    // Only the first run from a crash start is perturbed. A later run (as a node LP makes) from
    // the optimal basis with a bound cut off must still stop at its objective bound, which a
    // perturbed run cannot do (its objective bounds nothing).
    const LpData d = tiedAssignment(5);
    auto p = buildLp(d);
    ASSERT_EQ(solveDual(*p, CLP::SEP_DANCIG), 0);
    int cut = -1;
    for (int j = 0; j < p->m_iColNum && cut < 0; ++j)
        if (p->m_piColState[j] >= CLP::SHIFT && p->getVarValue(j) > 0.5) cut = j;
    ASSERT_GE(cut, 0);
    p->setVarUpBound(cut, 0.0);
    // Any pivot keeps the objective at or below its optimal value, so a bound just above it
    // stops the loop after the first basis change.
    EXPECT_EQ(p->dualSimplex(p->m_dObjVal + 1e-9, 1000000000, 0, true, true, 250, 90), 3);
}
