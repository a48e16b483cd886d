// Small hand-made LPs for the solve, basis and printing tests, and a problem object that records
// the messages it gives.
#ifndef ZORVA_TEST_SMALL_LP_H
#define ZORVA_TEST_SMALL_LP_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lp.h"
#include "mpsBuild.h"
#include "mpsData.h"

namespace smalllp {

using testmps::kInf;

// A dense LP: rows lo <= A x <= up, columns lo <= x <= up.
inline testmps::Problem dense(bool maximize, const std::vector<double>& cost, const std::vector<double>& colLo,
                              const std::vector<double>& colUp, const std::vector<std::vector<double>>& a,
                              const std::vector<double>& rowLo, const std::vector<double>& rowUp) {
    testmps::Problem p;
    p.name = "small";
    p.maximize = maximize;
    const int n = static_cast<int>(cost.size());
    const int m = static_cast<int>(a.size());
    for (int j = 0; j < n; ++j) p.colNames.push_back("c" + std::to_string(j));
    for (int i = 0; i < m; ++i) p.rowNames.push_back("r" + std::to_string(i));
    p.cost = cost;
    p.colLo = colLo;
    p.colUp = colUp;
    p.colInt.assign(n, 0);
    p.rowLo = rowLo;
    p.rowUp = rowUp;
    p.colStart.assign(1, 0);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < m; ++i) {
            if (a[i][j] != 0.0) {
                p.entryRow.push_back(i);
                p.entryVal.push_back(a[i][j]);
            }
        }
        p.colStart.push_back(static_cast<int>(p.entryVal.size()));
    }
    return p;
}

// max 3x + 2y  s.t.  x + y <= 4,  x + 3y <= 9,  0 <= x <= 3,  y >= 0.
// Optimum x = 3, y = 1, value 11; shadow prices 2 and 0; reduced costs 1 (x) and 0 (y).
inline testmps::Problem twoByTwo(bool maximize) {
    double s = maximize ? 1.0 : -1.0;
    return dense(maximize, {3 * s, 2 * s}, {0, 0}, {3, kInf}, {{1, 1}, {1, 3}}, {-kInf, -kInf}, {4, 9});
}

// x + y <= 1 and x + y >= 3 with x, y >= 0: infeasible.
inline testmps::Problem infeasible() {
    return dense(false, {1, 1}, {0, 0}, {kInf, kInf}, {{1, 1}, {1, 1}}, {-kInf, 3}, {1, kInf});
}

// max x + y  s.t.  x - y <= 1,  x, y >= 0: unbounded.
inline testmps::Problem unbounded() { return dense(true, {1, 1}, {0, 0}, {kInf, kInf}, {{1, -1}}, {-kInf}, {1}); }

// A problem object that keeps its messages instead of printing them.
class RecordingLP : public CLP {
public:
    std::vector<std::string> messages;
    explicit RecordingLP(const char* name = "LP") : CLP(name) {}
    void infoMessage(const char* text, int) override { messages.emplace_back(text ? text : ""); }
    void lpInfo(const char*, const char*, int, int, double) override {}
    bool said(const std::string& prefix) const {
        for (const auto& m : messages)
            if (m.compare(0, prefix.size(), prefix) == 0) return true;
        return false;
    }
};

// Builds p into lp with preprocessing on or off, closes it, and returns lp's state word. rowGen
// opens it as a problem to which rows may be added after closing.
inline unsigned int buildAndClose(const testmps::Problem& p, CLP& lp, bool preprocessing, bool rowGen = false) {
    if (!preprocessing) lp.preprocOff();
    testmps::build(p, lp, rowGen);
    lp.closeMatrix();
    return lp.m_uState;
}

// Handles that differ from the indices: count-1-k for line k.
inline std::vector<int> reversedHandles(int count) {
    std::vector<int> hd(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) hd[k] = count - 1 - k;
    return hd;
}

// Builds p into lp with column handle n-1-j for column j and row handle m-1-i for row i (so that
// handles and indices differ), closes it and solves it.
inline void buildReversed(const testmps::Problem& p, CLP& lp, bool preprocessing) {
    const int m = p.rows(), n = p.cols();
    lp.beSilent(true);
    if (!preprocessing) lp.preprocOff();
    lp.setObjSense(p.maximize);
    lp.openMatrix(m, n, p.entries(), false, false, 0, 0, 0);
    for (int j = 0; j < n; ++j) {
        const double lo = p.colLo[j] <= -CLP::VAR_INF ? -CLP::VAR_INF : p.colLo[j];
        const double up = p.colUp[j] >= CLP::VAR_INF ? CLP::VAR_INF : p.colUp[j];
        lp.addVar(n - 1 - j, 0u, p.cost[j], lo, up);
    }
    for (int i = 0; i < m; ++i) {
        const double lo = p.rowLo[i] <= -CLP::INF ? -CLP::INF : p.rowLo[i];
        const double up = p.rowUp[i] >= CLP::INF ? CLP::INF : p.rowUp[i];
        lp.addCtr(m - 1 - i, 0u, lo, up);
    }
    for (int j = 0; j < n; ++j)
        for (int k = p.colStart[j]; k < p.colStart[j + 1]; ++k) lp.addEntry(p.entryVal[k], p.entryRow[k], j);
    lp.closeMatrix();
    lp.optimize();
}

// The solution of lp by column of p (through the handles), after a solve.
inline std::vector<double> solution(CLP& lp, const testmps::Problem& p, std::string& err) {
    double* x = nullptr;
    int* hd = nullptr;
    int k = lp.getSolution(x, hd);
    std::vector<double> out;
    if (!testmps::valuesByHandle(p, k, x, hd, out, err)) out.clear();
    return out;
}

// Expects lp to give no infeasibility certificate: whyLpInfeasible answers false and names no row
// and no column.
inline void expectNoInfeasibilityCertificate(CLP& lp) {
    int m = -1, n = -1;
    int* rowHd = nullptr;
    int* colHd = nullptr;
    double* y = nullptr;
    double* z = nullptr;
    EXPECT_FALSE(lp.whyLpInfeasible(m, rowHd, y, n, colHd, z));
    EXPECT_EQ(m, 0);
    EXPECT_EQ(n, 0);
}

} // namespace smalllp

#endif
