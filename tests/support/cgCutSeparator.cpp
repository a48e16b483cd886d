// The test separator of cgCutSeparator.h: random Chvatal-Gomory cuts through the user cut hook.
#include "cgCutSeparator.h"

#include <cmath>

namespace cutharness {

namespace {

// Multipliers of the source rows: small fractions, so that the combined coefficients of the
// integer columns are often fractional and the rounding has something to do.
constexpr double MULTIPLIERS[] = {0.25, 1.0 / 3.0, 0.5, 2.0 / 3.0, 0.75, 1.0, 1.5, 2.0};
constexpr int MULTIPLIER_NUM = sizeof(MULTIPLIERS) / sizeof(MULTIPLIERS[0]);
// One derivation in this many adds a continuous column back at its bound; one in this many hands
// the cut over in its >= form; one not violated cut in this many is added all the same.
constexpr unsigned int CONTINUOUS_TERM_ODDS = 3;
constexpr unsigned int GE_FORM_ODDS = 4;
constexpr unsigned int UNVIOLATED_ODDS = 4;
// Clones draw from sequences this far apart.
constexpr unsigned int CLONE_SEED_STRIDE = 7919;

} // namespace

CGSeparatorMip::CGSeparatorMip(unsigned int seed)
    : CMIP("cg separator"), m_uSeed(seed), m_rng(seed), m_pStats(std::make_shared<SeparatorStats>()) {}

CGSeparatorMip::CGSeparatorMip(const CGSeparatorMip& src, int k)
    : CMIP(src, k), m_uSeed(src.m_uSeed + static_cast<unsigned int>(k) * CLONE_SEED_STRIDE), m_rng(m_uSeed),
      m_pStats(src.m_pStats) {}

CMIP* CGSeparatorMip::clone(const CMIP* src, int k) {
    return new CGSeparatorMip(static_cast<const CGSeparatorMip&>(*src), k);
}

bool CGSeparatorMip::loBoundLocal(int j) const {
    if (m_iCurNode == 0) return false;
    if (isVarLoBoundLocal(j) || m_pdRootBd == nullptr) return true;
    return loBoundOf(j) > m_pdRootBd[2 * j] + m_dVarTol;
}

bool CGSeparatorMip::upBoundLocal(int j) const {
    if (m_iCurNode == 0) return false;
    if (isVarUpBoundLocal(j) || m_pdRootBd == nullptr) return true;
    return upBoundOf(j) < m_pdRootBd[2 * j + 1] - m_dVarTol;
}

double CGSeparatorMip::violationAtLpPoint() const {
    if (m_piColState == nullptr || m_pdBasicVal == nullptr) return 0.0;
    double act = 0.0;
    for (int t = 0; t < m_iCutLen; ++t) act += m_vdCoef[t] * getVarValue(m_viCol[t]);
    return m_bLe ? act - m_dSide : m_dSide - act;
}

bool CGSeparatorMip::deriveCut(bool& local) {
    const int m = m_iRowNum, n = m_iColNum;
    local = false;
    m_iCutLen = 0;
    if (m == 0 || n == 0) return false;
    if (static_cast<int>(m_vdComb.size()) < n) {
        m_vdComb.assign(n, 0.0);
        m_vcTouched.assign(n, 0);
    }
    m_viTouched.clear();

    // The combination sum_i u_i (row i in the <= sense) <= beta, with the row scale taken out.
    double beta = 0.0;
    const int sources = 1 + static_cast<int>(m_rng() % MAX_SOURCE_ROWS);
    for (int s = 0; s < sources; ++s) {
        const int i = static_cast<int>(m_rng() % static_cast<unsigned int>(m));
        const unsigned int t = m_puCtrType[i];
        const bool hasL = (t & CTR_HAS_LHS) != 0, hasR = (t & CTR_HAS_RHS) != 0;
        if (!hasL && !hasR) continue;
        const bool right = hasR && (!hasL || m_rng() % 2 == 0);
        const double f =
            (right ? 1.0 : -1.0) * MULTIPLIERS[m_rng() % MULTIPLIER_NUM] * std::ldexp(1.0, -m_pcRowScale[i]);
        beta += f * (right ? m_pdCtrSide[2 * i + 1] : m_pdCtrSide[2 * i]);
        for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
            const int j = m_piEntryCol[e];
            if (!m_vcTouched[j]) {
                m_vcTouched[j] = 1;
                m_viTouched.push_back(j);
            }
            m_vdComb[j] += f * m_pdEntryVal[e];
        }
        if (t & CTR_LOCAL) local = true;
    }

    // Continuous columns go to the side at a bound, integer columns with fractional coefficients
    // are shifted to nonnegative columns; extra collects what the shifts give back after rounding.
    if (static_cast<int>(m_vdCoef.size()) < n + 1) {
        m_vdCoef.resize(n + 1);
        m_viCol.resize(n + 1);
    }
    bool ok = true;
    double extra = 0.0;
    for (int j : m_viTouched) {
        const double c = m_vdComb[j];
        m_vdComb[j] = 0.0;
        m_vcTouched[j] = 0;
        if (!ok || std::fabs(c) <= ZERO_COEF) continue;
        const unsigned int t = m_puVarType[j];
        const bool hasLo = (t & VAR_HAS_LB) != 0, hasUp = (t & VAR_HAS_UB) != 0;
        if (!(t & VAR_INTEGER)) {
            if (c > 0.0 ? !hasLo : !hasUp) {
                ok = false;
                continue;
            }
            beta -= c * (c > 0.0 ? loBoundOf(j) : upBoundOf(j));
            local = local || (c > 0.0 ? loBoundLocal(j) : upBoundLocal(j));
            continue;
        }
        if (m_pcColScale[j] != 0) { // an integer column keeps its units; nothing to round otherwise
            ok = false;
            continue;
        }
        double g;
        const double r = std::round(c);
        if (std::fabs(c - r) <= INTEGRAL_TOL) {
            g = r;
        } else if (hasLo && (!hasUp || m_rng() % 2 == 0)) {
            // c x = c l + c z with z = x - l >= 0, and floor(c) z <= c z.
            const double l = std::ceil(loBoundOf(j) - INTEGRAL_TOL);
            beta -= c * l;
            g = std::floor(c);
            extra += g * l;
            local = local || loBoundLocal(j);
        } else if (hasUp) {
            // c x = c u - c z with z = u - x >= 0, and floor(-c) z <= -c z.
            const double u = std::floor(upBoundOf(j) + INTEGRAL_TOL);
            beta -= c * u;
            const double h = std::floor(-c);
            g = -h;
            extra -= h * u;
            local = local || upBoundLocal(j);
        } else {
            ok = false;
            continue;
        }
        if (g != 0.0) {
            m_vdCoef[m_iCutLen] = g;
            m_viCol[m_iCutLen] = j;
            ++m_iCutLen;
        }
    }
    if (!ok || m_iCutLen == 0) {
        m_iCutLen = 0;
        return false;
    }
    m_dSide = std::floor(beta + SIDE_ROUND_TOL) + extra;
    m_bLe = true;

    // A continuous column added back at its bound: e y <= e u for e > 0, e y <= e l for e < 0.
    if (m_rng() % CONTINUOUS_TERM_ODDS == 0) {
        const int j = static_cast<int>(m_rng() % static_cast<unsigned int>(n));
        const unsigned int t = m_puVarType[j];
        const double e = (m_rng() % 2 == 0 ? 1.0 : -1.0) * (1.0 + static_cast<double>(m_rng() % 6)) / 2.0;
        if (!(t & VAR_INTEGER) && (e > 0.0 ? (t & VAR_HAS_UB) : (t & VAR_HAS_LB))) {
            m_dSide += e * (e > 0.0 ? upBoundOf(j) : loBoundOf(j));
            local = local || (e > 0.0 ? upBoundLocal(j) : loBoundLocal(j));
            m_vdCoef[m_iCutLen] = e;
            m_viCol[m_iCutLen] = j;
            ++m_iCutLen;
        }
    }
    if (m_rng() % GE_FORM_ODDS == 0) {
        for (int k = 0; k < m_iCutLen; ++k) m_vdCoef[k] = -m_vdCoef[k];
        m_dSide = -m_dSide;
        m_bLe = false;
    }
    return true;
}

bool CGSeparatorMip::genCut1(int, const double*, const int*) {
    m_pStats->calls.fetch_add(1);
    if (m_iCurNode != m_iCallNode) {
        m_iCallNode = m_iCurNode;
        m_iCallsAtNode = 0;
    }
    if (++m_iCallsAtNode > MAX_CALLS_PER_NODE) return false;
    int addedNow = 0;
    for (int attempt = 0; attempt < ATTEMPTS_PER_CALL && addedNow < MAX_CUTS_PER_CALL; ++attempt) {
        bool local = false;
        if (!deriveCut(local)) continue;
        m_pStats->derived.fetch_add(1);
        if (violationAtLpPoint() < MIN_VIOLATION && m_rng() % UNVIOLATED_ODDS != 0) continue;
        int k = m_iCutLen;
        double side = m_dSide;
        unsigned int type = simplifyCut(k, m_vdCoef.data(), m_viCol.data(), side, m_bLe);
        type |= classifyAndReduceCoeff(k, m_vdCoef.data(), m_viCol.data(), side, m_bLe, false);
        if (local) type |= CTR_LOCAL;
        if (k == 0) continue;
        const double lhs = m_bLe ? -INF : side, rhs = m_bLe ? side : INF;
        if (!isNewCut(k, m_viCol.data(), m_vdCoef.data(), lhs, rhs, 0)) continue;
        addCut(cutHandle(CUT_USER), type, lhs, rhs, k, m_vdCoef.data(), m_viCol.data(), true, 127, 0);
        m_pStats->added.fetch_add(1);
        if (type & CTR_LOCAL) m_pStats->local.fetch_add(1);
        ++addedNow;
    }
    return false;
}

} // namespace cutharness
