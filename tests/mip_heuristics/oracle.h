// An oracle outside the solver for the heuristic tests: a CMIP whose record hook checks every
// record vector it is given against every row, bound and integrality of the problem as the test
// built it and against its SOS rows, and that can end the search after a number of branched nodes.
// Search threads work on clones made by clone(), so the clones are oracles too and report into the
// same shared findings.
#ifndef ZORVA_TEST_HEUR_ORACLE_H
#define ZORVA_TEST_HEUR_ORACLE_H

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "cmip.h"

namespace heurtest {

// The problem in user units, column by column (dense rows keep the checker obvious).
struct Model {
    int n = 0;
    int colHdBase = 0;                 // handle of column j is colHdBase + j
    std::vector<double> lo, up;        // bounds (+-1e30 or beyond: none)
    std::vector<char> integer;         // integrality
    struct Row {
        double lhs, rhs;               // sides (+-1e30 or beyond: none)
        std::vector<int> col;
        std::vector<double> val;
    };
    std::vector<Row> rows;
    struct Sos {
        bool sos2;
        std::vector<int> col;          // members in their order
    };
    std::vector<Sos> sos;
};

// Findings shared by an oracle and its clones (written under the record lock).
struct Findings {
    std::mutex guard;
    int records = 0;
    std::vector<std::string> faults;
    std::atomic<int> branched{0};
};

// Empty when x (by column) satisfies every row, bound, integrality and SOS condition of s within
// tol (relative to max(1, |side|)), else a description of the first violation.
inline std::string violation(const Model& s, const std::vector<double>& x, double tol) {
    std::ostringstream out;
    for (int j = 0; j < s.n; ++j) {
        const double t = tol * std::fmax(1.0, std::fabs(x[j]));
        if (x[j] < s.lo[j] - t || x[j] > s.up[j] + t) {
            out << "column " << j << " = " << x[j] << " outside [" << s.lo[j] << ", " << s.up[j] << "]";
            return out.str();
        }
        if (s.integer[j] && std::fabs(x[j] - std::floor(x[j] + 0.5)) > tol) {
            out << "integer column " << j << " = " << x[j];
            return out.str();
        }
    }
    for (size_t i = 0; i < s.rows.size(); ++i) {
        const Model::Row& r = s.rows[i];
        double a = 0.0;
        for (size_t k = 0; k < r.col.size(); ++k) a += r.val[k] * x[r.col[k]];
        if (a < r.lhs - tol * std::fmax(1.0, std::fabs(r.lhs)) || a > r.rhs + tol * std::fmax(1.0, std::fabs(r.rhs))) {
            out << "row " << i << " activity " << a << " outside [" << r.lhs << ", " << r.rhs << "]";
            return out.str();
        }
    }
    for (size_t q = 0; q < s.sos.size(); ++q) {
        int first = -1, last = -1, count = 0;
        for (size_t k = 0; k < s.sos[q].col.size(); ++k)
            if (std::fabs(x[s.sos[q].col[k]]) > tol) {
                if (first < 0) first = static_cast<int>(k);
                last = static_cast<int>(k);
                ++count;
            }
        if (s.sos[q].sos2 ? (first >= 0 && last - first > 1) : count > 1) {
            out << (s.sos[q].sos2 ? "SOS2" : "SOS1") << " row " << q << " violated";
            return out.str();
        }
    }
    return "";
}

class OracleMip : public CMIP {
public:
    static constexpr double TOL = 1e-6;

    OracleMip(const Model& model, std::shared_ptr<Findings> findings)
        : CMIP("oracle"), m_rModel(model), m_pFindings(std::move(findings)) {}
    OracleMip(const OracleMip& src, int k)
        : CMIP(src, k), m_rModel(src.m_rModel), m_pFindings(src.m_pFindings), m_iNodeLimit(src.m_iNodeLimit) {}

    CMIP* clone(const CMIP* src, int k) override { return new OracleMip(static_cast<const OracleMip&>(*src), k); }

    void changeRecord(double obj, int n, const double* x, const int* hd) override {
        CMIP::changeRecord(obj, n, x, hd);
        std::vector<double> byCol(m_rModel.n, 0.0);
        std::vector<char> seen(m_rModel.n, 0);
        std::string fault;
        for (int k = 0; k < n && fault.empty(); ++k) {
            const int j = hd[k] - m_rModel.colHdBase;
            if (j < 0 || j >= m_rModel.n || seen[j]) fault = "bad handle in a record";
            else {
                seen[j] = 1;
                byCol[j] = x[k];
            }
        }
        for (int j = 0; j < m_rModel.n && fault.empty(); ++j)
            if (!seen[j]) fault = "a record misses a column";
        if (fault.empty()) fault = violation(m_rModel, byCol, TOL);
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

private:
    const Model& m_rModel;
    std::shared_ptr<Findings> m_pFindings;
    int m_iNodeLimit = -1;
};

} // namespace heurtest

#endif
