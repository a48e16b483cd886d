// The polish of an LP point in the units of the problem, shared by the LP solve (lpSolve.cpp) and by
// the record of the MIP search (mipRecord.cpp).
//
// The simplex tests feasibility in scaled units, so a row or column with a scale exponent e may end
// outside its side by 2^|e| times the tolerance in the units of the problem; and a problem reduced by
// preprocessing passes its values on to the removed columns through their rows (the postsolve
// records), where a small miss of a row may grow to many times its size. A point that misses its
// target (polishTarget) is solved on with the feasibility tolerances tightened by the factor missed
// (polishFactor), for as long as a CTightFeasibility guard lives.
#ifndef ZORVA_POLISH_H
#define ZORVA_POLISH_H

#include <cmath>

#include "lp.h"

namespace zorva {

// Tightening of the feasibility tolerances when the solution misses them in user units: the factor
// missed times a margin, at most a bound that keeps the tolerances well above rounding.
constexpr double POLISH_MARGIN = 4.0;
constexpr double POLISH_MAX_FACTOR = 1e4;
// The solution of a reduced problem is extended to the removed columns through their rows, and its
// rows may be combinations or rescalings of the caller's: a removed column takes the residual of
// such a row divided by its coefficient there, so a small violation of the reduced problem may
// grow to many times its size in the caller's problem. A reduced problem is therefore polished
// until it misses its sides by at most this share of the feasibility tolerance.
constexpr double POLISH_REDUCED_SHARE = 1e-3;

// Largest violation in user units (CLP::userPrimalViolation) that a polished point of lp may keep.
inline double polishTarget(const CLP& lp) {
    return lp.isReducedByPreprocessing() ? POLISH_REDUCED_SHARE * lp.m_dCtrTol : lp.m_dCtrTol;
}

// Factor by which the feasibility tolerances of lp are tightened for a point that misses by viol:
// a violation beyond the tolerance shows how much the scaling magnifies it; the tightened
// tolerance is the target divided by that magnification and a margin.
inline double polishFactor(const CLP& lp, double viol) {
    const double magnification = std::fmax(1.0, viol / lp.m_dCtrTol);
    return std::fmin(POLISH_MAX_FACTOR, POLISH_MARGIN * magnification * lp.m_dCtrTol / polishTarget(lp));
}

// Divides the row, bound and primal ratio tolerances of an LP by a factor for the guard's lifetime
// and puts them back when it ends, also when a solve throws.
class CTightFeasibility {
public:
    CTightFeasibility(CLP& lp, double factor)
        : m_rLP(lp), m_dCtrTol(lp.m_dCtrTol), m_dVarTol(lp.m_dVarTol), m_dRatioTol(lp.m_dPrimeRatioTol) {
        lp.m_dCtrTol /= factor;
        lp.m_dVarTol /= factor;
        lp.m_dPrimeRatioTol /= factor;
    }
    ~CTightFeasibility() {
        m_rLP.m_dCtrTol = m_dCtrTol;
        m_rLP.m_dVarTol = m_dVarTol;
        m_rLP.m_dPrimeRatioTol = m_dRatioTol;
    }
    CTightFeasibility(const CTightFeasibility&) = delete;
    CTightFeasibility& operator=(const CTightFeasibility&) = delete;

private:
    CLP& m_rLP;
    const double m_dCtrTol, m_dVarTol, m_dRatioTol;
};

} // namespace zorva

#endif
