// Test fixture of CLU: a CLP used only as the container that CLU reads
// (column lists, row states, basic columns, basis size, message buffer, log stream, memory
// mutex), with a basis installed by setting the state arrays directly. The arrays belong to the
// fixture and are detached from the CLP before it is destroyed. Also used by bench/lu.cpp.
#ifndef ZORVA_TEST_LU_FIXTURE_H
#define ZORVA_TEST_LU_FIXTURE_H

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "lp.h"
#include "lu.h"

namespace lutest {

using Column = std::vector<std::pair<int, double>>; // (matrix row, value)

class LuFixture {
public:
    int m = 0;                  // matrix rows
    int n = 0;                  // matrix columns
    std::vector<Column> cols;   // entries of each matrix column
    std::vector<int> partRow;   // partition row r -> matrix row
    std::vector<int> rowState;  // by matrix row (p+1 / ~p tight, SHIFT + q otherwise)
    std::vector<int> basicCol;  // slot c -> matrix column
    std::unique_ptr<CLP> lp;

    LuFixture() : lp(new CLP()) {}
    ~LuFixture() { detach(); }
    LuFixture(const LuFixture&) = delete;
    LuFixture& operator=(const LuFixture&) = delete;

    int k() const { return static_cast<int>(basicCol.size()); }

    // Sets the matrix (m rows, the given columns) and rebuilds the column lists.
    void setMatrix(int rows, const std::vector<Column>& columns) {
        m = rows;
        n = static_cast<int>(columns.size());
        cols = columns;
        colFirst_.assign(n, -1);
        colNext_.clear();
        entryRow_.clear();
        entryVal_.clear();
        for (int j = 0; j < n; ++j) {
            int prev = -1;
            for (const auto& e : cols[j]) {
                const int t = static_cast<int>(entryRow_.size());
                entryRow_.push_back(e.first);
                entryVal_.push_back(e.second);
                colNext_.push_back(-1);
                if (prev < 0) colFirst_[j] = t;
                else colNext_[prev] = t;
                prev = t;
            }
        }
        rowState.assign(m, CLP::SHIFT);
        partRow.clear();
        basicCol.clear();
        attach();
    }

    // Installs a basis: tight[r] is the matrix row of partition row r, basic[c] the column of slot c.
    void setBasis(const std::vector<int>& tight, const std::vector<int>& basic) {
        partRow = tight;
        basicCol = basic;
        rebuildStates();
    }

    // Recomputes the row states from partRow (both sides are used: p+1 and ~p alternate).
    void rebuildStates() {
        rowState.assign(m, 0);
        for (int i = 0, q = static_cast<int>(partRow.size()); i < m; ++i) rowState[i] = CLP::SHIFT + q++;
        for (int r = 0; r < static_cast<int>(partRow.size()); ++r)
            rowState[partRow[r]] = (r % 2 == 0) ? r + 1 : ~r;
        attach();
    }

    void attach() {
        CLP& p = *lp;
        p.m_iRowNum = m;
        p.m_iColNum = n;
        p.m_iEntryNum = static_cast<int>(entryRow_.size());
        p.m_piColFirst = colFirst_.empty() ? nullptr : colFirst_.data();
        p.m_piColNext = colNext_.empty() ? nullptr : colNext_.data();
        p.m_piEntryRow = entryRow_.empty() ? nullptr : entryRow_.data();
        p.m_pdEntryVal = entryVal_.empty() ? nullptr : entryVal_.data();
        p.m_piRowState = rowState.empty() ? nullptr : rowState.data();
        p.m_piBasicCol = basicCol.empty() ? nullptr : basicCol.data();
        p.m_iBasisSize = k();
    }

    void detach() {
        if (!lp) return;
        CLP& p = *lp;
        p.m_piColFirst = p.m_piColNext = p.m_piEntryRow = nullptr;
        p.m_pdEntryVal = nullptr;
        p.m_piRowState = p.m_piBasicCol = nullptr;
        p.m_iRowNum = p.m_iColNum = p.m_iEntryNum = 0;
        p.m_pLogStream = nullptr;
        p.m_bLogStreamOwned = false;
        p.m_pMemMutex = nullptr;
    }

    // Value of matrix entry (row i, column j), 0 when absent.
    double entry(int i, int j) const {
        for (const auto& e : cols[j])
            if (e.first == i) return e.second;
        return 0.0;
    }

    // Dense B: B[r * k + c] = entry of column basicCol[c] in matrix row partRow[r].
    std::vector<double> denseB() const {
        const int kk = k();
        std::vector<double> b(static_cast<size_t>(kk) * kk, 0.0);
        std::vector<int> rowOf(m, -1);
        for (int r = 0; r < kk; ++r) rowOf[partRow[r]] = r;
        for (int c = 0; c < kk; ++c)
            for (const auto& e : cols[basicCol[c]]) {
                const int r = rowOf[e.first];
                if (r >= 0) b[static_cast<size_t>(r) * kk + c] = e.second;
            }
        return b;
    }

    // Column j restricted to the tight rows, by partition row (sparse).
    int columnByPartRow(int j, int* idx, double* val) const {
        std::vector<int> rowOf(m, -1);
        for (int r = 0; r < k(); ++r) rowOf[partRow[r]] = r;
        int cnt = 0;
        for (const auto& e : cols[j]) {
            const int r = rowOf[e.first];
            if (r >= 0) {
                idx[cnt] = r;
                val[cnt] = e.second;
                ++cnt;
            }
        }
        return cnt;
    }

    // Matrix row i restricted to the basic columns, by slot (sparse).
    int rowBySlot(int i, int* idx, double* val) const {
        int cnt = 0;
        for (int c = 0; c < k(); ++c) {
            const double a = entry(i, basicCol[c]);
            if (a != 0.0) {
                idx[cnt] = c;
                val[cnt] = a;
                ++cnt;
            }
        }
        return cnt;
    }

private:
    std::vector<int> colFirst_, colNext_, entryRow_;
    std::vector<double> entryVal_;
};

// Kinds of random nonsingular square matrices.
enum class Kind { Random, Triangular, Scaled, Slack, Dense };

// k x k columns over rows 0..k-1, nonsingular by construction (a permuted transversal with
// magnitudes in [0.5, 2], plus random entries of the given density; Triangular keeps the entries
// on one side of the transversal; Scaled multiplies rows and columns by powers of 2 up to 2^±10;
// Slack makes about half of the columns unit columns).
inline std::vector<Column> randomSquare(std::mt19937& rng, int k, double density, Kind kind) {
    std::uniform_real_distribution<double> uni(-1.0, 1.0);
    std::uniform_real_distribution<double> mag(0.5, 2.0);
    std::uniform_real_distribution<double> prob(0.0, 1.0);
    std::vector<int> rp(k), cp(k);
    for (int i = 0; i < k; ++i) rp[i] = cp[i] = i;
    std::shuffle(rp.begin(), rp.end(), rng);
    std::shuffle(cp.begin(), cp.end(), rng);
    if (kind == Kind::Dense) density = 1.0;
    // dense construction in the unpermuted frame, then permuted
    std::vector<Column> cols(k);
    std::vector<double> rowScale(k, 1.0), colScale(k, 1.0);
    if (kind == Kind::Scaled) {
        std::uniform_int_distribution<int> ex(-10, 10);
        for (int i = 0; i < k; ++i) {
            rowScale[i] = std::ldexp(1.0, ex(rng));
            colScale[i] = std::ldexp(1.0, ex(rng));
        }
    }
    for (int c = 0; c < k; ++c) {
        const bool unit = (kind == Kind::Slack && prob(rng) < 0.5);
        for (int r = 0; r < k; ++r) {
            double a = 0.0;
            if (r == c) {
                a = mag(rng) * (prob(rng) < 0.5 ? -1.0 : 1.0);
            } else if (!unit) {
                if (kind == Kind::Triangular && r > c) continue;
                if (prob(rng) < density) a = uni(rng);
            }
            if (a != 0.0) cols[cp[c]].push_back({rp[r], a * rowScale[rp[r]] * colScale[cp[c]]});
        }
    }
    return cols;
}

// y = B x (B dense k x k row-major, x slot-indexed, y row-indexed).
inline std::vector<double> mulB(const std::vector<double>& b, int k, const std::vector<double>& x) {
    std::vector<double> y(k, 0.0);
    for (int r = 0; r < k; ++r) {
        double s = 0.0;
        for (int c = 0; c < k; ++c) s += b[static_cast<size_t>(r) * k + c] * x[c];
        y[r] = s;
    }
    return y;
}

// y = B^T x (x row-indexed, y slot-indexed).
inline std::vector<double> mulBt(const std::vector<double>& b, int k, const std::vector<double>& x) {
    std::vector<double> y(k, 0.0);
    for (int r = 0; r < k; ++r)
        for (int c = 0; c < k; ++c) y[c] += b[static_cast<size_t>(r) * k + c] * x[r];
    return y;
}

inline double maxAbs(const std::vector<double>& v) {
    double m = 0.0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

// Relative residual ||B x - b|| / (||B|| ||x|| + ||b||) in the max norm (B's norm by rows).
inline double relResidual(const std::vector<double>& B, int k, const std::vector<double>& x,
                          const std::vector<double>& rhs, bool transposed) {
    const std::vector<double> y = transposed ? mulBt(B, k, x) : mulB(B, k, x);
    double res = 0.0, normB = 0.0;
    for (int i = 0; i < k; ++i) res = std::max(res, std::fabs(y[i] - rhs[i]));
    for (int r = 0; r < k; ++r) {
        double s = 0.0;
        for (int c = 0; c < k; ++c)
            s += std::fabs(transposed ? B[static_cast<size_t>(c) * k + r] : B[static_cast<size_t>(r) * k + c]);
        normB = std::max(normB, s);
    }
    const double den = normB * maxAbs(x) + maxAbs(rhs);
    return den > 0 ? res / den : res;
}

} // namespace lutest

#endif
