// Gomory cuts from tableau rows (cut types 7 and 8, sparse and dense).
//
// GomoryCuts takes the basic integer columns of the node LP whose values are fractional, best
// score first, and makes one cut from the tableau row of each; a cut longer than the sparse length
// limit counts as dense. GomoryCut builds one cut: the tableau row comes from one transposed solve
// (computeY on a unit vector of basis positions), every nonbasic quantity in it (the slack of a
// tight row, the distance of a held column from a bound) is a nonnegative variable, the row
//     x' + sum a_k z_k = beta      (x' the integral basic part, z_k >= 0)
// is rounded by the mixed-integer rounding formula into
//     x' + sum c_k z_k <= floor(beta),
// and the z_k are written back in the columns. beta is the value of x' when every z_k is 0, so a
// held column measured from a bound other than the one it sits at shifts beta by its tableau
// coefficient times the distance between the two.
//
// Rounding is exact except where the error it allows is bounded: a coefficient within the zero
// tolerance below an integer K is taken as K only for a binary (z_k <= 1), since that raises the
// cut by up to the tolerance times z_k / (1 - f0), which a general integer or the slack of an
// integral row, with values up to its range, would turn into a cut over integer points; a
// continuous term takes a d for every negative a. Where row sides and bounds are far larger than
// the cut (columns near 10^9), two rounding errors matter, and both are bounded by the rounding
// allowance of the magnitudes involved (cutLimits.h): beta, made from those sides and bounds,
// knows its fractional part f0 only within that allowance, and the rounding takes the largest f0
// it allows, which only lowers the coefficients; written back in the columns, the cut sums those
// sides and bounds again, and its side is raised by their allowance before its violation is
// measured.
//
// Work arrays: GomoryCut uses m_pdUd over the columns for the tableau row (so it drops the pivot
// row record) and m_pdAuxBuf / m_piAuxBuf over the columns for the cut; the cut is left compact at
// their front for the caller. GomoryCuts keeps its candidates in m_viGomoryCand and borrows m_pdUd
// for the scores only while it sorts them. Nothing is borrowed while a cut is added, since adding
// a row writes m_pdAuxBuf at the new row's value position.
#include <algorithm>
#include <cmath>

#include "Sort.h"
#include "cmip.h"
#include "cutLimits.h"
#include "workViews.h"

using namespace zorva::cutlimits;

namespace {

// A row whose integral part is this close to an integer gives no cut: the rounding would divide
// by almost nothing.
constexpr double MIN_ROW_FRACTION = 1e-6;
// Branching priority of implied integer columns (below this: no candidate).
constexpr int MIN_CANDIDATE_PRIORITY = -49;
// The scoring of non-binary candidates: objectives with more nonzeros than this, or a cost of at
// most COST_SCORE_TOL in magnitude, divide the fractionality by min(MAX_SCORE_DIVISOR,
// ceil(distance) + SCORE_DIVISOR_BASE).
constexpr int OBJ_NZ_SCORE_LIMIT = 4;
constexpr double COST_SCORE_TOL = 0.001;
constexpr double MAX_SCORE_DIVISOR = 10.0;
constexpr double SCORE_DIVISOR_BASE = 4.0;
// Binaries measured from 1 when they sit at a bound of at least this.
constexpr double BINARY_HALF = 0.5;
// Continuous SOS members are measured from their upper bound when they sit at one of at least this.
constexpr double SOS_UPPER_MEASURE = 0.5;
// Row scale exponent of a cut whose values are given in internal units (addNewRow's convention).
constexpr int CUT_SCALE_EXP = 127;

} // namespace

// The bound a held column is measured from: a binary from 1 when it sits at a bound of 1 (or at an
// upper bound of at least one half), else from 0; a continuous SOS member from its upper bound only
// when it sits there and that bound is at least one half, else from its lower bound; every other
// column from the bound it sits at. A bound of the node that differs from the root's makes the cut
// local. A free column (held at 0, both stored bounds 0, no bound at all) has nothing to be
// measured from, and neither has a column whose chosen bound is infinite.
bool CMIP::gomoryMeasureBound(int j, bool& fromUpper, double& bound, bool& local) const {
    if (isFreeColumn(j)) return false;
    const bool heldUpper = m_piColState[j] >= 1;
    const double lo = loBoundOf(j), up = upBoundOf(j);
    const unsigned int t = m_puVarType[j];
    if (t & VAR_BINARY) {
        // Binaries are measured from 0 or 1, which hold everywhere in the search.
        fromUpper = heldUpper ? up >= BINARY_HALF : lo == 1.0;
        bound = fromUpper ? 1.0 : 0.0;
        return true;
    }
    if (!(t & VAR_INTEGER) && (t & VAR_SOS)) fromUpper = heldUpper && up >= SOS_UPPER_MEASURE;
    else fromUpper = heldUpper;
    bound = fromUpper ? up : lo;
    if (std::fabs(bound) >= m_dVarInf) return false;
    if (fromUpper ? isVarUpBoundLocal(j) : isVarLoBoundLocal(j)) local = true;
    return true;
}

int CMIP::GomoryCut(int maxLen, int n, const int* cols, const double* lambda, double& rhs, unsigned int& type) {
    const int ncol = m_iColNum, k = m_iBasisSize;
    const double tau = m_dZeroTol;
    const structCutProp& prop = m_sCutProp[CUT_GOMORY_SPARSE];
    double* const y = m_pdUd;
    double* const cut = m_pdAuxBuf;
    zorva::WorkBorrow rowHeld("m_pdUd", y, ncol, "CMIP::GomoryCut");
    zorva::WorkBorrow cutHeld("m_pdAuxBuf", cut, ncol, "CMIP::GomoryCut");
    zorva::WorkBorrow colsHeld("m_piAuxBuf", m_piAuxBuf, ncol, "CMIP::GomoryCut");
    forgetPivotRow();
    std::fill(y, y + ncol, 0.0);
    std::fill(cut, cut + ncol, 0.0);

    double beta = 0.0;
    // The basic values come from the row sides and held columns through the rows of the basis
    // inverse, the tableau row among them: the magnitude of those terms bounds the rounding error
    // of beta, which a value near 10^9, or a small one made from sides near 10^9, carries in its
    // fractional part.
    double betaMagnitude = 0.0;
    for (int i = 0; i < n; ++i) {
        const int s = m_piColState[cols[i]];
        if (s < SHIFT) return 0;
        y[s - SHIFT] = lambda[i];
        beta += lambda[i] * m_pdBasicVal[s - SHIFT];
        betaMagnitude += std::fabs(lambda[i] * m_pdBasicVal[s - SHIFT]);
    }
    computeY(y, true);

    // The lines of the row: bound rows and rounded cuts give no cut, and held columns without a
    // bound to measure from give none either; the others shift beta to the bounds chosen.
    bool local = false;
    for (int p = 0; p < k; ++p) {
        if (std::fabs(y[p]) <= tau) continue;
        const int i = m_piBasicRow[p];
        if (i < 0) return 0;
        if (m_puCtrType[i] & CTR_ROUNDED) return 0;
        betaMagnitude += std::fabs(y[p] * (m_piRowState[i] >= 1 ? m_pdCtrSide[2 * i + 1] : m_pdCtrSide[2 * i]));
    }
    for (int p = k; p < ncol; ++p) {
        if (std::fabs(y[p]) <= tau) continue;
        const int j = m_piBasicCol[p];
        bool fromUpper;
        double bound;
        if (!gomoryMeasureBound(j, fromUpper, bound, local)) return 0;
        beta += y[p] * (bound - getVarValue(j));
        betaMagnitude += std::fabs(y[p]) * (std::fabs(bound) + std::fabs(getVarValue(j)));
    }

    double f0 = beta - std::floor(beta);
    if (f0 < MIN_ROW_FRACTION || f0 > 1.0 - MIN_ROW_FRACTION) return 0;
    const double sign = f0 >= 0.5 ? 1.0 : -1.0;
    beta *= sign;
    f0 = beta - std::floor(beta);
    // The fractional part is known within betaError. The rounding takes its largest value, which
    // only lowers the rounded coefficients (a valid cut stays valid with smaller ones), and gives
    // up when the integer below beta is not certain.
    const double betaError = roundingAllowance(betaMagnitude);
    if (f0 <= betaError || f0 + betaError > 1.0 - MIN_ROW_FRACTION) return 0;
    f0 += betaError;
    const double d = 1.0 / (1.0 - f0);
    rhs = std::floor(beta);
    for (int i = 0; i < n; ++i) cut[cols[i]] += sign * lambda[i];

    // The rounded coefficient of a nonbasic quantity with tableau coefficient a; tol is the
    // integrality tolerance of the quantity (binaryTol for a binary, 0 for any other integer).
    auto rounded = [&](double a, bool integer, double tol) {
        if (integer) {
            double c = std::floor(a + tol);
            const double phi = a - c - f0;
            if (phi > tau) c += phi * d;
            return c;
        }
        return a < 0.0 ? a * d : 0.0;
    };
    const double binaryTol = tau;
    // Sum of the magnitudes of the terms written into the cut, for its rounding allowance.
    double magnitude = std::fabs(rhs);

    // Slacks of the tight rows.
    for (int p = 0; p < k; ++p) {
        if (std::fabs(y[p]) <= tau) continue;
        const int i = m_piBasicRow[p];
        const unsigned int rt = m_puCtrType[i];
        if (rt & CTR_LOCAL) local = true;
        if (rt & CTR_EQUATION) continue;
        const bool atRight = m_piRowState[i] >= 1;
        const double a = atRight ? sign * y[p] : -sign * y[p];
        double c;
        if ((rt & CTR_ALL_INT) && (rt & CTR_INT_DATA)) {
            const int e = m_pcRowScale[i];
            c = std::ldexp(rounded(std::ldexp(a, e), true, 0.0), -e);
        } else {
            c = rounded(a, false, 0.0);
        }
        if (std::fabs(c) <= tau) continue;
        const double f = atRight ? -c : c;
        for (int t = m_piRowFirst[i]; t >= 0; t = m_piRowNext[t]) {
            const int j = m_piEntryCol[t];
            cut[j] += f * m_pdEntryVal[t];
            magnitude += std::fabs(f * m_pdEntryVal[t] * getVarValue(j));
        }
        const double side = f * (atRight ? m_pdCtrSide[2 * i + 1] : m_pdCtrSide[2 * i]);
        rhs += side;
        magnitude += std::fabs(side);
    }

    // Held columns.
    for (int p = k; p < ncol; ++p) {
        if (std::fabs(y[p]) <= tau) continue;
        const int j = m_piBasicCol[p];
        bool fromUpper;
        double bound;
        gomoryMeasureBound(j, fromUpper, bound, local);
        const double a = fromUpper ? sign * y[p] : -sign * y[p];
        const unsigned int t = m_puVarType[j];
        const double c = rounded(a, (t & VAR_INTEGER) != 0, (t & VAR_BINARY) ? binaryTol : 0.0);
        if (std::fabs(c) <= tau) continue;
        const double f = fromUpper ? -c : c;
        cut[j] += f;
        rhs += f * bound;
        magnitude += std::fabs(f * bound) + std::fabs(f * getVarValue(j));
    }

    // Assembling, compact at the front of the buffers.
    int count = 0, nInt = 0, atBound = 0;
    int minExp = 0, maxExp = 0;
    double activity = 0.0;
    int* const idx = m_piAuxBuf;
    for (int j = 0; j < ncol; ++j) {
        const double a = cut[j];
        const double mag = std::fabs(a);
        if (mag <= tau) continue;
        const double lo = loBoundOf(j), up = upBoundOf(j);
        if (mag <= TINY_CUT_COEFF) {
            const double least = tinyTermBound(j, a, local);
            if (std::fabs(least) >= m_dVarInf) return 0;
            rhs -= a * least;
            magnitude += std::fabs(a * least);
            continue;
        }
        int e;
        std::frexp(mag, &e);
        if (count == 0) minExp = maxExp = e;
        minExp = std::min(minExp, e);
        maxExp = std::max(maxExp, e);
        const double x = getVarValue(j);
        activity += a * x;
        magnitude += std::fabs(a * x);
        if (m_puVarType[j] & VAR_INTEGER) ++nInt;
        if ((a > 0.0 && x - lo < m_dVarTol) || (a <= 0.0 && up - x < m_dVarTol)) ++atBound;
        cut[count] = a;
        idx[count] = j;
        ++count;
    }

    rhs += roundingAllowance(magnitude);
    const int spread = prop.m_iMaxExpSpread;
    if (count == 0) return 0;
    if (maxExp - minExp > spread || minExp < -spread || maxExp > spread) return 0;
    if (activity - rhs < prop.m_dMinViolation) return 0;
    if (count > LONG_CUT_LEN && (count - nInt > MAX_CONTINUOUS_ENTRIES || nInt * INTEGER_SHARE_DIVISOR < count))
        return 0;
    if (count > maxLen) {
        if (count - atBound > maxLen) return 0;
        int expSum = 0;
        shrinkCut(maxLen, count, idx, cut, rhs, expSum, local);
        if (count > maxLen || count == 0) return 0;
    }
    if (std::fabs(rhs) < tau) rhs = 0.0;

    type = simplifyCut(count, cut, idx, rhs, true);
    if (count == 0) return 0;
    type |= classifyAndReduceCoeff(count, cut, idx, rhs, true, true);
    if (count == 0) return 0;
    if (local) type |= CTR_LOCAL;
    return count;
}

void CMIP::GomoryCuts(bool dense, int& denseNum, int& sparseNum) {
    denseNum = sparseNum = 0;
    const int ncol = m_iColNum, k = m_iBasisSize;
    const structCutProp& sparseProp = m_sCutProp[CUT_GOMORY_SPARSE];
    const structCutProp& denseProp = m_sCutProp[CUT_GOMORY_DENSE];
    if (m_viGomoryCand.size() < static_cast<size_t>(ncol)) m_viGomoryCand.resize(static_cast<size_t>(ncol));
    int* const cand = m_viGomoryCand.data();

    // Candidates and their scores (the scores by column in m_pdUd while they are sorted).
    int num = 0;
    {
        double* const score = m_pdUd;
        const zorva::WorkBorrow scoreHeld("m_pdUd", score, ncol, "CMIP::GomoryCuts");
        forgetPivotRow();
        for (int p = 0; p < k; ++p) {
            const int j = m_piBasicCol[p];
            if (!(m_puVarType[j] & VAR_INTEGER) || getVarPriority(j) < MIN_CANDIDATE_PRIORITY) continue;
            const double x = m_pdBasicVal[p];
            const double e = std::fabs(x - std::floor(x + 0.5));
            if (e <= sparseProp.m_dMinViolation) continue;
            double s = e;
            if (!(m_puVarType[j] & VAR_BINARY) && (m_iObjNzNum > OBJ_NZ_SCORE_LIMIT || std::fabs(m_pdCost[j]) <= COST_SCORE_TOL)) {
                const double lo = loBoundOf(j), up = upBoundOf(j);
                const double delta = up - lo > 2.0 * x ? x - lo : up - x;
                s = e / std::min(MAX_SCORE_DIVISOR, std::ceil(delta) + SCORE_DIVISOR_BASE);
            }
            score[j] = s;
            cand[num++] = j;
        }
        SORT::decSortDouble(num, cand, score);
    }

    const auto lengthLimit = [&](const structCutProp& prop) {
        return std::max(m_iMinCutLenLimit, std::min(prop.m_iMaxLen, ncol * prop.m_iMaxLenPercent / 100));
    };
    const int sparseLen = lengthLimit(sparseProp);
    const int denseLen = lengthLimit(denseProp);
    const int maxSparse = denseProp.m_iMaxCuts;
    const int maxDense = dense ? denseProp.m_iMaxCuts : 0;
    int limit = dense ? denseLen : sparseLen;
    const double one = 1.0;

    // Each cut reads a row of the basis inverse and every column against it; a root with many
    // fractional columns would keep at it long past the deadline, at which the search stops anyway.
    for (int c = 0; c < num && sparseNum < maxSparse && !deadlinePassed(); ++c) {
        double rhs = 0.0;
        unsigned int type = 0;
        const int len = GomoryCut(limit, 1, &cand[c], &one, rhs, type);
        if (len == 0) continue;
        if (!isNewCut(len, m_piAuxBuf, m_pdAuxBuf, -CLP::INF, rhs, 0)) continue;
        const int cutType = len > sparseLen ? CUT_GOMORY_DENSE : CUT_GOMORY_SPARSE;
        m_iCurCutType = cutType;
        safeAddCut(cutHandle(cutType), type, -CLP::INF, rhs, len, m_pdAuxBuf, m_piAuxBuf, true, CUT_SCALE_EXP, 0);
        if (cutType == CUT_GOMORY_DENSE) {
            if (++denseNum >= maxDense) limit = sparseLen;
        } else {
            ++sparseNum;
        }
    }
}
