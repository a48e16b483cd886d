// An oracle outside the solver for the heuristic tests: a CMIP whose record hook checks every
// record vector it is given against every row, bound, integrality and SOS row of the problem as the
// test built it (testmip::violation), and that can end the search after a number of branched nodes.
// Search threads work on clones made by clone(), so the clones are oracles too and report into the
// same shared findings. The problem must outlive the oracle and its clones.
#ifndef ZORVA_TEST_HEUR_ORACLE_H
#define ZORVA_TEST_HEUR_ORACLE_H

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cmip.h"
#include "mipCheck.h"
#include "mipProblem.h"

namespace heurtest {

// Findings shared by an oracle and its clones (written under the record lock).
struct Findings {
    std::mutex guard;
    int records = 0;
    std::vector<std::string> faults;
    std::atomic<int> branched{0};
};

class OracleMip : public CMIP {
public:
    static constexpr double TOL = 1e-6;

    // Column j of the problem has handle colHdBase + j in the object.
    OracleMip(const testmip::Problem& problem, std::shared_ptr<Findings> findings,
              int colHdBase = testmip::COL_HD_BASE)
        : CMIP("oracle"), m_rProblem(problem), m_pFindings(std::move(findings)), m_iColHdBase(colHdBase) {}
    OracleMip(const OracleMip& src, int k)
        : CMIP(src, k), m_rProblem(src.m_rProblem), m_pFindings(src.m_pFindings), m_iColHdBase(src.m_iColHdBase),
          m_iNodeLimit(src.m_iNodeLimit) {}

    CMIP* clone(const CMIP* src, int k) override { return new OracleMip(static_cast<const OracleMip&>(*src), k); }

    void changeRecord(double obj, int n, const double* x, const int* hd) override {
        CMIP::changeRecord(obj, n, x, hd);
        const int cols = columns();
        std::vector<double> byCol(cols, 0.0);
        std::vector<char> seen(cols, 0);
        std::string fault;
        for (int k = 0; k < n && fault.empty(); ++k) {
            const int j = columnOf(hd[k]);
            if (j < 0 || seen[j]) fault = "bad handle in a record";
            else {
                seen[j] = 1;
                byCol[j] = x[k];
            }
        }
        for (int j = 0; j < cols && fault.empty(); ++j)
            if (!seen[j]) fault = "a record misses a column";
        if (fault.empty()) fault = testmip::violation(m_rProblem, byCol, TOL);
        std::lock_guard<std::mutex> lock(m_pFindings->guard);
        ++m_pFindings->records;
        if (!fault.empty()) m_pFindings->faults.push_back(fault);
    }

    // Ends the search after m_iNodeLimit branched nodes: further nodes get no children.
    int startBranching(int height) override {
        if (m_iNodeLimit >= 0 && m_pFindings->branched.fetch_add(1) >= m_iNodeLimit) return 0;
        return CMIP::startBranching(height);
    }

    void setNodeLimit(int k) { m_iNodeLimit = k; }
    const Findings& findings() const { return *m_pFindings; }
    const testmip::Problem& problem() const { return m_rProblem; }
    int columns() const { return static_cast<int>(m_rProblem.cols.size()); }
    // The column of handle hd, -1 when no column has it.
    int columnOf(int hd) const {
        const int j = hd - m_iColHdBase;
        return j >= 0 && j < columns() ? j : -1;
    }

private:
    const testmip::Problem& m_rProblem;
    std::shared_ptr<Findings> m_pFindings;
    int m_iColHdBase;
    int m_iNodeLimit = -1;
};

} // namespace heurtest

#endif
