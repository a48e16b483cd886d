// Cut simplification, coefficient reduction with classification, and integral scaling of a cut.
//
// Every separator hands its cut over as a buffer: k entries, coefficients a[0..k-1] on the columns
// idx[0..k-1], and the side rhs; le tells whether the cut reads sum a x <= rhs (true) or
// sum a x >= rhs (false). The operations change the buffer in place, compact removed entries out
// (keeping the order of the others) and store the new count in k; a caller that gets k = 0 back
// drops the cut. The results are row-kind words (CTR_... bits) that the cut carries afterwards.
//
// simplifyCut scales a cut of integer columns to integral coefficients where a small multiplier or
// the ratio of its coefficients allows it, or rounds its fractional coefficients up when the
// excess this causes over the box stays below one, and rounds the side.
//
// classifyAndReduceCoeff strengthens the coefficients of binary columns against the largest
// activity of the cut over the current bounds, drops negligible entries and classifies the cut.
// A reduction that rests on a bound of the current node (one that differs from the root bound)
// makes the cut local. A cut whose largest activity does not reach its side is redundant over the
// box and is dropped (k = 0).
//
// makeCutCoeffIntegral scales a <= cut with at most one continuous column to integral
// coefficients by a multiplier of at most maxMult; it changes nothing when there is none.
//
// Column ranges are read through loBoundOf/upBoundOf (an absent side is -+m_dVarInf). Nothing here
// converts a double to an integer type except through CLP::GCD, which checks the range of its
// arguments. No operation allocates.
#include <cmath>

#include "cmip.h"
#include "cutArithmetic.h"
#include "cutLimits.h"
#include "misc.h"

namespace {

// Tolerance within which a coefficient counts as integral (and a multiplier as making it so).
constexpr double INTEGRAL_COEFF_TOL = 1e-10;
// Tolerance within which the quotients of the coefficients by the smallest one count as integral.
constexpr double QUOTIENT_TOL = 1e-12;
// Tolerance of the multipliers of makeCutCoeffIntegral.
constexpr double SCALED_COEFF_TOL = 1e-8;
// A scaled coefficient of makeCutCoeffIntegral may not exceed this.
constexpr double MAX_SCALED_COEFF = 100000.0;
// The small multipliers tried on every cut are 1, 2, ..., SMALL_MULT_NUM.
constexpr int SMALL_MULT_NUM = 10;
// makeCutCoeffIntegral tries, after the small multipliers, the powers of ten from 100 up to this
// one, each only when maxMult exceeds a tenth of it.
constexpr int LARGE_MULT_TOP = 10000;
constexpr int MAX_MULT_NUM = SMALL_MULT_NUM + 3;
// A common divisor is divided out only when it is at least 2 (above this threshold).
constexpr double MIN_DIVISOR = 1.5;
// Fractional coefficients are rounded up only while their excess over the box stays below this.
constexpr double MAX_ROUNDING_EXCESS = 0.999;
// A coefficient at or below this magnitude after rounding or reduction leaves the cut.
constexpr double REMOVED_COEFF = 1e-10;
// A kept coefficient below this magnitude makes the cut one of rounded, unreliable data.
constexpr double TINY_COEFF = 0.001;
// Largest spread of the binary exponents of the coefficients of a cut of well-scaled data.
constexpr int MAX_EXP_SPREAD = 8;
// Parity classification: at most this many odd coefficients of general integers, at least this
// many of binaries, fewer odd coefficients than the limit, and binary coefficients below the limit.
constexpr int PARITY_MAX_ODD_OTHER = 3;
constexpr int PARITY_MIN_ODD_BIN = 2;
constexpr int PARITY_ODD_LIMIT = 200;
constexpr double PARITY_COEFF_LIMIT = 100.0;
// An odd binary coefficient above this counts as a big one (3 and more).
constexpr double ODD_BIG_COEFF = 2.5;
// fmod(|a|, 2) above this tells an odd integral coefficient.
constexpr double ODD_REMAINDER = 0.5;
// The root node.
constexpr int ROOT_NODE = 0;

double roundHalfUp(double v) { return std::floor(v + 0.5); }

using MISC::integralWithin;

// The side of a cut of integral coefficients on integer columns, rounded to the integer it allows.
double roundedSide(double rhs, bool le, double t) { return le ? std::floor(rhs + t) : std::ceil(rhs - t); }

// The multipliers of makeCutCoeffIntegral for maxMult, in the order they are tried; returns the
// count.
int multipliersFor(int maxMult, double* mult) {
    int n = 0;
    for (int m = 1; m <= SMALL_MULT_NUM; ++m) mult[n++] = m;
    for (int m = 100; m <= LARGE_MULT_TOP; m *= 10)
        if (maxMult > m / 10) mult[n++] = m;
    return n;
}

// Greatest common divisor of |a[0..k-1]|, folded from the first while it stays above
// MIN_DIVISOR (a smaller one is no use); 0 when the first coefficient is 0 and no other follows.
double commonDivisor(int k, const double* a) {
    double g = std::fabs(a[0]);
    for (int e = 1; e < k && g > MIN_DIVISOR; ++e) g = CLP::GCD(g, std::fabs(a[e]));
    return g;
}

// Divides the cut by g when g is a common divisor worth dividing out.
void divideOut(int k, double* a, double& rhs, double g) {
    if (g <= MIN_DIVISOR) return;
    for (int e = 0; e < k; ++e) a[e] /= g;
    rhs /= g;
}

// Removes the entries of magnitude at most REMOVED_COEFF, keeping the order of the others;
// returns the new count.
int compactCut(int k, double* a, int* idx) {
    int kept = 0;
    for (int e = 0; e < k; ++e) {
        if (std::fabs(a[e]) <= REMOVED_COEFF) continue;
        a[kept] = a[e];
        idx[kept] = idx[e];
        ++kept;
    }
    return kept;
}

// Whether the binary exponents of the nonzero |a| spread over more than MAX_EXP_SPREAD.
bool exponentsSpreadWide(int k, const double* a) {
    bool any = false;
    int emin = 0, emax = 0;
    for (int e = 0; e < k; ++e) {
        const double v = std::fabs(a[e]);
        if (v == 0.0) continue;
        int x = 0;
        std::frexp(v, &x);
        if (!any || x < emin) emin = x;
        if (!any || x > emax) emax = x;
        any = true;
    }
    return any && emax - emin > MAX_EXP_SPREAD;
}

// The change of a cut's side that keeps every point it held when one coefficient moves from a to
// r on a column within [lo, up]: for a <= cut the largest change (r - a) x over the column's range,
// for a >= cut the least. A coefficient near an integer is made integral only where this change is
// known: at values near 10^7 a move of 1e-11 shifts the activity by 1e-4, far beyond the
// tolerances, so the side must take it. False (shift untouched) when the bound that decides it is
// absent (at or beyond inf in magnitude).
bool roundingShift(double a, double r, double lo, double up, double inf, bool le, double& shift) {
    const double d = r - a;
    if (d == 0.0) {
        shift = 0.0;
        return true;
    }
    // The bound at which d x is largest (<= cut) or least (>= cut).
    const double bound = (d > 0.0) == le ? up : lo;
    if (!(std::fabs(bound) < inf)) return false;
    shift = d * bound;
    return true;
}

} // namespace

// The range is the root's where it is kept, so that a cut meant for every node stays valid at
// each (a node's bounds lie within the root's); without the root's bounds a bound of the node
// decides nothing, and the coefficient stays.
bool CMIP::cutCoeffRoundable(int j, double a, double r, bool le) const {
    double shift = 0.0;
    if (m_pdRootBd == nullptr && (isVarLoBoundLocal(j) || isVarUpBoundLocal(j))) return a == r;
    return roundingShift(a, r, rootLoBoundOf(j), rootUpBoundOf(j), m_dVarInf, le, shift);
}

bool CMIP::roundCutCoeff(int j, double& a, double r, double& rhs, bool le) const {
    double shift = 0.0;
    if (!cutCoeffRoundable(j, a, r, le)) return false;
    roundingShift(a, r, rootLoBoundOf(j), rootUpBoundOf(j), m_dVarInf, le, shift);
    a = r;
    rhs += shift;
    return true;
}

unsigned int CMIP::simplifyCut(int& k, double* a, int* idx, double& rhs, bool le) {
    if (k < 1) return 0;
    const double z = m_dZeroTol;
    const double t = m_dCtrTol;
    // live[m - 1]: multiplier m still makes every coefficient integral.
    bool live[SMALL_MULT_NUM];
    for (bool& l : live) l = true;
    int nInt = 0, nFrac = 0, nFracNonNeg = 0;
    double excess = 0.0;
    double amin = CLP::INF, amax = 0.0;
    for (int e = 0; e < k; ++e) {
        const int j = idx[e];
        const double v = std::fabs(a[e]);
        amin = std::min(amin, v);
        amax = std::max(amax, v);
        if (m_puVarType[j] & VAR_INTEGER) {
            ++nInt;
            if (integralWithin(v, INTEGRAL_COEFF_TOL) && roundCutCoeff(j, a[e], roundHalfUp(a[e]), rhs, le)) {
                // integral now, the side moved by what the rounding adds over the column's range
            } else {
                ++nFrac;
                if (loBoundOf(j) > -z) {
                    ++nFracNonNeg;
                    excess += (std::ceil(a[e]) - a[e]) * upBoundOf(j);
                }
            }
        }
        for (int m = 1; m <= SMALL_MULT_NUM; ++m) {
            if (!live[m - 1]) continue;
            const double s = m * a[e];
            if (!integralWithin(m * v, INTEGRAL_COEFF_TOL) || !cutCoeffRoundable(j, s, roundHalfUp(s), le))
                live[m - 1] = false;
        }
    }
    int mult = 0;
    for (int m = 1; m <= SMALL_MULT_NUM && mult == 0; ++m)
        if (live[m - 1]) mult = m;

    unsigned int result = 0;
    if (nInt == k && mult > 0) {
        rhs *= mult;
        for (int e = 0; e < k; ++e) {
            a[e] *= mult;
            roundCutCoeff(idx[e], a[e], roundHalfUp(a[e]), rhs, le);
        }
        divideOut(k, a, rhs, commonDivisor(k, a));
        rhs = roundedSide(rhs, le, t);
        result = CTR_ALL_INT | CTR_INT_DATA;
    } else if (nInt == k) {
        if (le && nFrac == nFracNonNeg && excess < MAX_ROUNDING_EXCESS && integralWithin(rhs, INTEGRAL_COEFF_TOL)) {
            // The rounded-up coefficients add less than one to the activity of any point of the
            // box, so the integral activity still cannot exceed the integral side. The excess
            // rests on the upper bounds of the rounded columns.
            for (int e = 0; e < k; ++e) {
                if (a[e] == std::ceil(a[e])) continue;
                a[e] = std::ceil(a[e]);
                if (isVarUpBoundLocal(idx[e])) result |= CTR_LOCAL;
            }
            k = compactCut(k, a, idx);
        } else if (amin > z && integralWithin(amax / amin, QUOTIENT_TOL)) {
            bool integral = true;
            for (int e = 0; e < k && integral; ++e) {
                const double q = a[e] / amin;
                integral = integralWithin(q, QUOTIENT_TOL) && cutCoeffRoundable(idx[e], q, roundHalfUp(q), le);
            }
            if (integral) {
                rhs /= amin;
                for (int e = 0; e < k; ++e) {
                    a[e] /= amin;
                    roundCutCoeff(idx[e], a[e], roundHalfUp(a[e]), rhs, le);
                }
                divideOut(k, a, rhs, commonDivisor(k, a));
                rhs = roundedSide(rhs, le, t);
                result = CTR_ALL_INT | CTR_INT_DATA;
            }
        }
    }
    if (exponentsSpreadWide(k, a)) result |= CTR_ROUNDED;
    return result;
}

unsigned int CMIP::classifyAndReduceCoeff(int& k, double* a, int* idx, double& rhs, bool le, bool) {
    const double z = m_dZeroTol;
    const double t = m_dCtrTol;
    const double sense = le ? 1.0 : -1.0; // c = sense * a is the coefficient of the <= form
    double b = sense * rhs;

    // Largest activity M of the <= form over the current bounds (binaries over [0, 1]). The flag
    // nodeBound tells that a bound of the current node, not the root's, entered M. The reductions
    // below rest on M being at least the largest activity: where its terms do not add exactly
    // (bounds near 10^9 times fractional coefficients), M rises by the rounding allowance of
    // their magnitudes, so that a reduced coefficient never falls below the true one by the
    // rounding error of M.
    double M = 0.0;
    bool finiteM = true;
    bool nodeBound = false;
    double amaxB = -CLP::INF;
    double magnitude = std::fabs(b);
    bool exact = zorva::isShortDyadic(b);
    for (int e = 0; e < k; ++e) {
        const int j = idx[e];
        const double c = sense * a[e];
        if (m_puVarType[j] & VAR_BINARY) {
            if (c > z) {
                M += c;
                magnitude += c;
                exact = exact && zorva::isShortDyadic(c);
            }
            if (!le && a[e] > z) amaxB = std::max(amaxB, a[e]);
            continue;
        }
        const bool useUp = c > z;
        const double bound = useUp ? upBoundOf(j) : loBoundOf(j);
        if (bound >= m_dVarInf || bound <= -m_dVarInf) {
            finiteM = false;
            break;
        }
        M += c * bound;
        magnitude += std::fabs(c * bound);
        exact = exact && zorva::isShortDyadic(c * bound);
        if (useUp ? isVarUpBoundLocal(j) : isVarLoBoundLocal(j)) nodeBound = true;
    }
    if (!(exact && zorva::isExactSum(magnitude))) M += zorva::cutlimits::roundingAllowance(magnitude);
    // Over the box the cut cannot be violated: it is of no use, and the binary reduction below
    // would turn it into a cut that excludes points of the box.
    if (finiteM && M < b) {
        k = 0;
        return 0;
    }

    int kept = 0;
    int reductions = 0;
    bool tiny = false, halfIntegral = false;
    int nBin = 0, nInt = 0, nIntegral = 0, nPair = 0;
    int oddBin = 0, oddBig = 0, oddOther = 0;
    double negSum = 0.0, aminB = CLP::INF, imax = 0.0, imin = CLP::INF;
    for (int e = 0; e < k; ++e) {
        const int j = idx[e];
        const unsigned int type = m_puVarType[j];
        double v = a[e];
        if (std::fabs(v) < z) continue;
        if (std::fabs(v) < TINY_COEFF) tiny = true;
        const bool binary = (type & VAR_BINARY) != 0;
        if (binary) {
            if (finiteM) {
                const double d = M - b;
                double c = sense * v;
                if (c > z && c > t + d) {
                    b = M - c;
                    M -= c - d;
                    c = d;
                    ++reductions;
                } else if (c <= z && c + M < b - t) {
                    c = b - M;
                    ++reductions;
                }
                v = sense * c;
            }
            if (std::fabs(v) <= REMOVED_COEFF) continue;
            ++nBin;
            const double c = sense * v;
            if (c < 0) negSum += c;
            amaxB = std::max(amaxB, std::fabs(v));
            aminB = std::min(aminB, std::fabs(v));
        }
        if (type & VAR_INTEGER) {
            ++nInt;
            const double av = std::fabs(v);
            imax = std::max(imax, av);
            imin = std::min(imin, av);
            double c = sense * v;
            if (integralWithin(av, z) && roundCutCoeff(j, c, sense * roundHalfUp(v), b, true)) {
                v = sense * c;
                ++nIntegral;
                if (zorva::remainderOfTwo(v) > ODD_REMAINDER) {
                    if (binary) {
                        ++oddBin;
                        if (std::fabs(v) > ODD_BIG_COEFF) ++oddBig;
                    } else {
                        ++oddOther;
                    }
                }
            } else if (integralWithin(2.0 * av, z) &&
                       cutCoeffRoundable(j, 2.0 * c, sense * roundHalfUp(2.0 * v), true)) {
                ++nIntegral;
                halfIntegral = true;
            }
        }
        if (!binary && (type & (VAR_PAIR_LO | VAR_PAIR_UP))) ++nPair;
        a[kept] = v;
        idx[kept] = j;
        ++kept;
    }
    k = kept;

    const bool local = nodeBound && reductions > 0;
    rhs = sense * b;
    if (tiny) return local ? CTR_ROUNDED | CTR_LOCAL : CTR_ROUNDED;

    unsigned int type = 0;
    if (nPair > 0) type |= CTR_VB_COLUMNS;
    if (local) type |= CTR_LOCAL;
    if (nInt > 1 && imax - imin > t) type |= CTR_DIFF_COEFF;

    if (nInt == k) {
        if (nIntegral == nInt) {
            type |= CTR_ALL_INT | CTR_INT_DATA;
            if (halfIntegral) {
                b *= 2.0;
                negSum *= 2.0;
                amaxB *= 2.0;
                aminB *= 2.0;
                oddBin = oddBig = oddOther = 0;
                for (int e = 0; e < k; ++e) {
                    double c = 2.0 * sense * a[e];
                    roundCutCoeff(idx[e], c, sense * roundHalfUp(2.0 * a[e]), b, true);
                    a[e] = sense * c;
                    if (zorva::remainderOfTwo(a[e]) <= ODD_REMAINDER) continue;
                    if (m_puVarType[idx[e]] & VAR_BINARY) {
                        ++oddBin;
                        if (std::fabs(a[e]) > ODD_BIG_COEFF) ++oddBig;
                    } else {
                        ++oddOther;
                    }
                }
            }
            b = roundedSide(b, true, t);
            rhs = sense * b;
            if (oddOther <= PARITY_MAX_ODD_OTHER && oddBin >= PARITY_MIN_ODD_BIN && oddBin + oddOther < PARITY_ODD_LIMIT &&
                amaxB < PARITY_COEFF_LIMIT && (oddBin < nInt || oddBig > 0))
                type |= CTR_PARITY;
        } else {
            type |= CTR_ALL_INT;
        }
        if (nBin == k) {
            if (amaxB - aminB <= t || aminB <= m_dIntTol) return type;
            if (b - (negSum + amaxB) >= z) return type | CTR_KNAPSACK;
            type |= CTR_KNAPSACK | CTR_DOMINANT_BIN;
            if (m_iCurNode != ROOT_NODE || m_pImpl == nullptr) return type;
            return type;
        }
        if (nBin >= 2) type |= CTR_MIXED_BIN;
    } else {
        type |= nBin == nInt ? CTR_MIXED_BIN : CTR_MIXED_INT;
    }
    if (nBin >= 2 && amaxB - aminB > t && aminB > m_dIntTol) type |= CTR_MIXED_KNAPSACK;
    if (k - nBin == 1) {
        type |= CTR_VAR_BOUND;
        for (int e = 0; e < k; ++e)
            if (!(m_puVarType[idx[e]] & VAR_BINARY)) m_puVarType[idx[e]] |= VAR_IMPLINT_CAND;
    }
    return type;
}

bool CMIP::makeCutCoeffIntegral(int k, double* a, int* idx, double& rhs, int maxMult) {
    if (k < 1) return false;
    double mult[MAX_MULT_NUM];
    bool live[MAX_MULT_NUM];
    const int multNum = multipliersFor(maxMult, mult);
    for (int i = 0; i < multNum; ++i) live[i] = true;
    int nCont = 0;
    for (int e = 0; e < k; ++e) {
        const int j = idx[e];
        if (loBoundOf(j) <= -m_dVarInf && upBoundOf(j) >= m_dVarInf) return false;
        if (!(m_puVarType[j] & VAR_INTEGER) && ++nCont > 1) return false;
        const double v = std::fabs(a[e]);
        for (int i = 0; i < multNum; ++i) {
            if (!live[i]) continue;
            const double s = mult[i] * v;
            const double sa = mult[i] * a[e];
            if (!integralWithin(s, SCALED_COEFF_TOL) || s > MAX_SCALED_COEFF ||
                !cutCoeffRoundable(j, sa, roundHalfUp(sa), true))
                live[i] = false;
        }
    }
    int chosen = -1;
    for (int i = 0; i < multNum && chosen < 0; ++i)
        if (live[i]) chosen = i;
    if (chosen < 0 || nCont == k) return false;

    const double m = mult[chosen];
    rhs *= m;
    for (int e = 0; e < k; ++e) {
        a[e] *= m;
        roundCutCoeff(idx[e], a[e], roundHalfUp(a[e]), rhs, true);
    }
    divideOut(k, a, rhs, commonDivisor(k, a));
    if (nCont == 0) rhs = std::floor(rhs + m_dCtrTol);
    return true;
}

double CMIP::tinyTermBound(int j, double c, bool& local) const {
    if (m_pdRootBd == nullptr && (isVarLoBoundLocal(j) || isVarUpBoundLocal(j))) local = true;
    return c > 0.0 ? rootLoBoundOf(j) : rootUpBoundOf(j);
}
