// The infeasibility certificate of the problem as the caller built it, for an LP that keeps that
// problem because preprocessing reduces it (lpOriginal.h).
//
// A certificate consists of row multipliers y and column multipliers z with
//     sum_i y_i a_ij + z_j = 0 for every column j,
// where a positive multiplier takes the right side (upper bound) of its line and a negative one
// the left side (lower bound), and the sides so weighted add up to a negative total. Every x within
// the lines would give 0 = sum_i y_i (a_i x) + sum_j z_j x_j <= total < 0, so there is none.
//
// The simplex proves the reduced problem infeasible. Its rows may be rescaled, combined or
// tightened versions of the caller's and its bounds may be implied by rows that preprocessing
// removed, so its certificate is no proof for the caller's model; when preprocessing itself found
// the contradiction there is no certificate at all. The certificate of the kept problem is found
// in three ways, the cheapest first:
//   1. the row multipliers of the reduced certificate, carried to the caller's rows by handle, with
//      the column multipliers recomputed over the caller's columns (enough when preprocessing
//      changed nothing that the proof leans on);
//   2. a kept row without entries whose sides exclude 0, which is a certificate by itself;
//   3. a phase-1 solve of the kept problem without preprocessing and without costs, whose
//      certificate covers the kept problem's own rows: by the dual method, then by the primal.
// Each candidate is completed and verified against the kept problem before it is given; when none
// proves infeasibility, no certificate is given.
#include <cfloat>
#include <cmath>
#include <new>
#include <unordered_map>

#include "lp.h"

namespace {

// Multipliers from a simplex carry rounding noise: a row multiplier below this share of the
// largest one is taken as 0, and so is a column multiplier on an absent bound below this share of
// the largest row multiplier or of the terms that cancel in it, whichever is larger.
constexpr double NOISE_SHARE = 1e-11;
// The weighted sides must add up to a negative total beyond the rounding of their terms.
constexpr double CANCEL_NOISE = 64.0 * DBL_EPSILON;
// Methods of the phase-1 solves, in the order they are tried: dual, then primal.
constexpr int PHASE_ONE_METHODS[] = {2, 1};

} // namespace

bool CLP::hasOriginalCertificate() {
    if (m_iOrigCertState == ORIG_CERT_READY) return true;
    if (m_iOrigCertState == ORIG_CERT_FAILED || m_pOrigLP == nullptr || !isLpInfeasible()) return false;
    std::vector<double> y, z;
    bool ok = false;
    try {
        ok = reducedCertificateByHandle(y) && completeOriginalCertificate(y, z);
        if (!ok) ok = keptEmptyRowCertificate(y) && completeOriginalCertificate(y, z);
        for (int method : PHASE_ONE_METHODS) {
            if (ok) break;
            ok = phaseOneCertificate(method, y) && completeOriginalCertificate(y, z);
        }
        if (ok) {
            m_viOrigCertRowHd = m_pOrigLP->m_viRowHd;
            m_viOrigCertColHd = m_pOrigLP->m_viColHd;
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (ok) {
        m_vdOrigCertRow.swap(y);
        m_vdOrigCertCol.swap(z);
    }
    m_iOrigCertState = ok ? ORIG_CERT_READY : ORIG_CERT_FAILED;
    return ok;
}

// Row multipliers of the kept problem from the certificate of the reduced one: each reduced row
// passes its multiplier to the caller's row of the same handle. Fails when there is no reduced
// certificate or when a row with a multiplier has no counterpart.
bool CLP::reducedCertificateByHandle(std::vector<double>& y) {
    const COriginalLP& o = *m_pOrigLP;
    if (m_pdUd == nullptr || m_piBasicRow == nullptr) return false;
    std::vector<double> yr(static_cast<size_t>(m_iRowNum > 0 ? m_iRowNum : 1), 0.0);
    std::vector<double> zr(static_cast<size_t>(m_iColNum > 0 ? m_iColNum : 1), 0.0);
    int m = 0, n = 0;
    int* rowHd = nullptr;
    int* colHd = nullptr;
    double* yp = yr.data();
    double* zp = zr.data();
    if (!reducedInfeasibility(m, rowHd, yp, n, colHd, zp)) return false;
    std::unordered_map<int, int> rowOf;
    rowOf.reserve(static_cast<size_t>(o.m_iRowNum));
    for (int i = 0; i < o.m_iRowNum; ++i)
        if (!rowOf.emplace(o.m_viRowHd[i], i).second) return false; // handles that name no row alone
    y.assign(static_cast<size_t>(o.m_iRowNum), 0.0);
    for (int i = 0; i < m; ++i) {
        if (yp[i] == 0.0) continue;
        const auto it = rowOf.find(rowHd[i]);
        if (it == rowOf.end()) return false;
        y[it->second] = yp[i];
    }
    return true;
}

// A kept row without entries whose sides exclude 0 is a certificate by itself, with multiplier 1
// on its right side or -1 on its left side. The phase-1 solve would not run on such a problem: its
// preparation finds the row and ends infeasible without a certificate.
bool CLP::keptEmptyRowCertificate(std::vector<double>& y) const {
    const COriginalLP& o = *m_pOrigLP;
    std::vector<char> hasEntry(static_cast<size_t>(o.m_iRowNum), 0);
    for (int r : o.m_viRow) hasEntry[r] = 1;
    for (int i = 0; i < o.m_iRowNum; ++i) {
        if (hasEntry[i]) continue;
        const bool above = o.m_vcHasRhs[i] && o.m_vdRhs[i] < -m_dCtrTol;
        if (above || (o.m_vcHasLhs[i] && o.m_vdLhs[i] > m_dCtrTol)) {
            y.assign(static_cast<size_t>(o.m_iRowNum), 0.0);
            y[i] = above ? 1.0 : -1.0;
            return true;
        }
    }
    return false;
}

// Row multipliers of the kept problem from a solve of it without preprocessing and without
// costs by the given method: its certificate covers the kept rows, which it numbers by index.
bool CLP::phaseOneCertificate(int method, std::vector<double>& y) {
    const COriginalLP& o = *m_pOrigLP;
    const int m = o.m_iRowNum, n = o.m_iColNum;
    CLP aux("phase1");
    aux.beSilent(true);
    aux.preprocOff();
    aux.m_iLpMethod = method;
    aux.m_dCtrTol = m_dCtrTol;
    aux.m_dVarTol = m_dVarTol;
    aux.m_dShadowPriceTol = m_dShadowPriceTol;
    aux.m_dRedCostTol = m_dRedCostTol;
    try {
        aux.openMatrix(m, n, static_cast<int>(o.m_viRow.size()), false, false, 0, 0, 0);
        for (int j = 0; j < n; ++j)
            aux.addVar(j, 0, 0.0, o.m_vcHasLo[j] ? o.m_vdLo[j] : -VAR_INF, o.m_vcHasUp[j] ? o.m_vdUp[j] : VAR_INF);
        for (int i = 0; i < m; ++i)
            aux.addCtr(i, 0, o.m_vcHasLhs[i] ? o.m_vdLhs[i] : -INF, o.m_vcHasRhs[i] ? o.m_vdRhs[i] : INF);
        for (int j = 0; j < n; ++j)
            for (int t = o.m_viColStart[j]; t < o.m_viColStart[j + 1]; ++t) aux.addEntry(o.m_vdVal[t], o.m_viRow[t], j);
        aux.closeMatrix();
        aux.optimize(0, 0.0, nullptr);
    } catch (CException* e) {
        delete e;
        return false;
    }
    int am = 0, an = 0;
    int* rowHd = nullptr;
    int* colHd = nullptr;
    double* ay = nullptr;
    double* az = nullptr;
    if (!aux.isLpInfeasible() || !aux.whyLpInfeasible(am, rowHd, ay, an, colHd, az)) return false;
    y.assign(static_cast<size_t>(m), 0.0);
    for (int i = 0; i < am; ++i) {
        if (rowHd[i] < 0 || rowHd[i] >= m) return false;
        y[rowHd[i]] = ay[i];
    }
    return true;
}

// Completes row multipliers y of the kept problem by the column multipliers z that make the
// weighted lines add up to the zero vector, and tells whether the pair proves infeasibility: every
// multiplier takes a side or bound that exists and the weighted sides add up to a negative total.
// Multipliers at the size of rounding noise become 0 (see NOISE_SHARE).
bool CLP::completeOriginalCertificate(std::vector<double>& y, std::vector<double>& z) const {
    const COriginalLP& o = *m_pOrigLP;
    const int m = o.m_iRowNum, n = o.m_iColNum;
    if (static_cast<int>(y.size()) != m) return false;
    double largest = 0.0;
    for (int i = 0; i < m; ++i) largest = std::fmax(largest, std::fabs(y[i]));
    if (largest == 0.0) return false;
    double total = 0.0, size = 0.0;
    for (int i = 0; i < m; ++i) {
        if (std::fabs(y[i]) <= NOISE_SHARE * largest) y[i] = 0.0;
        if (y[i] == 0.0) continue;
        const bool hasSide = y[i] > 0.0 ? o.m_vcHasRhs[i] : o.m_vcHasLhs[i];
        if (!hasSide) return false;
        const double term = y[i] * (y[i] > 0.0 ? o.m_vdRhs[i] : o.m_vdLhs[i]);
        total += term;
        size += std::fabs(term);
    }
    z.assign(static_cast<size_t>(n), 0.0);
    for (int j = 0; j < n; ++j) {
        double sum = 0.0, terms = 0.0;
        for (int t = o.m_viColStart[j]; t < o.m_viColStart[j + 1]; ++t) {
            const double v = y[o.m_viRow[t]] * o.m_vdVal[t];
            sum += v;
            terms += std::fabs(v);
        }
        const double zj = -sum;
        if (zj == 0.0) continue;
        const bool hasBound = zj > 0.0 ? o.m_vcHasUp[j] : o.m_vcHasLo[j];
        if (!hasBound) {
            if (std::fabs(zj) > NOISE_SHARE * std::fmax(largest, terms)) return false;
            continue;
        }
        z[j] = zj;
        const double term = zj * (zj > 0.0 ? o.m_vdUp[j] : o.m_vdLo[j]);
        total += term;
        size += std::fabs(term);
    }
    return total < -m_dCtrTol && total < -CANCEL_NOISE * size;
}
