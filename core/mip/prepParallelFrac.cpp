// Pairs of consecutive rows whose continuous parts cancel. When both rows have a right side and
// every continuous column of the second occurs in the first with the opposite coefficient (and
// the first has no other), the sum of the two rows is a valid row over integer columns alone:
// -y + 2x1 + x2 <= 3 and y + x3 <= 0 give 2x1 + x2 + x3 <= 3. Each integer column with a positive
// coefficient g in the sum gets the upper bound floor((R - minAct)/g + lo) that the sum allows.
//
// Work arrays:
//   m_pdColWork[0 .. columns)          coefficient of each column in the first row of the pair
//   m_pdColWork[columns .. 2 columns)  1 for a column of the first row, 0 elsewhere
// Both are left all 0.
#include <algorithm>
#include <cmath>

#include "cmip.h"
#include "prepUtil.h"
#include "workViews.h"

using namespace zorva::prep;

int CMIP::detectRowsWithParallelFracParts() {
    const int m = m_iRowNum, n = m_iColNum;
    if (m < 2 || n == 0) return 0;
    const zorva::WorkBorrow held("m_pdColWork", m_pdColWork, 2LL * n, "CMIP::detectRowsWithParallelFracParts");
    double* coef = m_pdColWork;
    double* mark = m_pdColWork + n;
    std::fill(m_pdColWork, m_pdColWork + 2 * n, 0.0);
    const double z = m_dZeroTol, inf = m_dVarInf;
    int tightened = 0;
    for (int i = 0; i + 1 < m;) {
        const int p = i, q = i + 1;
        bool summed = false;
        if (rowLive(*this, p) && rowLive(*this, q) && hasRhs(*this, p) && hasRhs(*this, q) && !integralRow(*this, p) &&
            !integralRow(*this, q)) {
            int nc = 0;
            for (int e = m_piRowFirst[p]; e >= 0; e = m_piRowNext[e]) {
                const int c = m_piEntryCol[e];
                if (!colLive(*this, c)) continue;
                coef[c] = m_pdEntryVal[e];
                mark[c] = 1.0;
                if (!isInt(*this, c)) ++nc;
            }
            int lenQ = 0, matched = 0;
            bool ok = nc > 0;
            for (int e = m_piRowFirst[q]; e >= 0 && ok; e = m_piRowNext[e]) {
                const int c = m_piEntryCol[e];
                if (!colLive(*this, c)) continue;
                ++lenQ;
                if (isInt(*this, c)) continue;
                ok = mark[c] != 0.0 && std::fabs(m_pdEntryVal[e] + coef[c]) <= z;
                ++matched;
            }
            ok = ok && matched == nc && lenQ > nc;
            if (ok) {
                // The sum over the integer columns: coefficients into coef, minimal activity.
                for (int e = m_piRowFirst[q]; e >= 0; e = m_piRowNext[e]) {
                    const int c = m_piEntryCol[e];
                    if (colLive(*this, c) && isInt(*this, c)) coef[c] += m_pdEntryVal[e];
                }
                const double side = m_pdCtrSide[2 * p + 1] + m_pdCtrSide[2 * q + 1];
                double minAct = 0.0;
                bool finite = true;
                for (int pass = 0; pass < 2 && finite; ++pass) {
                    const int r = pass == 0 ? p : q;
                    for (int e = m_piRowFirst[r]; e >= 0; e = m_piRowNext[e]) {
                        const int c = m_piEntryCol[e];
                        if (!colLive(*this, c) || !isInt(*this, c)) continue;
                        if (pass == 1 && mark[c] != 0.0) continue; // counted with the first row
                        const double g = coef[c];
                        if (g > z) {
                            if (!(loBoundOf(c) > -inf)) finite = false;
                            else minAct += g * loBoundOf(c);
                        } else if (g < -z) {
                            if (!(upBoundOf(c) < inf)) finite = false;
                            else minAct += g * upBoundOf(c);
                        }
                    }
                }
                summed = true;
                for (int pass = 0; pass < 2 && finite; ++pass) {
                    const int r = pass == 0 ? p : q;
                    for (int e = m_piRowFirst[r]; e >= 0; e = m_piRowNext[e]) {
                        const int c = m_piEntryCol[e];
                        if (!colLive(*this, c) || !isInt(*this, c)) continue;
                        if (pass == 1 && mark[c] != 0.0) continue;
                        const double g = coef[c];
                        if (!(g > m_dVarTol)) continue;
                        const double u = std::floor((side - minAct) / g + loBoundOf(c) + m_dVarTol);
                        if (u < upBoundOf(c) - m_dVarTol) {
                            setVarUpBound(c, u);
                            ++tightened;
                        }
                    }
                }
            }
            for (int r : {p, q})
                for (int e = m_piRowFirst[r]; e >= 0; e = m_piRowNext[e]) {
                    coef[m_piEntryCol[e]] = 0.0;
                    mark[m_piEntryCol[e]] = 0.0;
                }
        }
        i += summed ? 2 : 1;
    }
    return tightened;
}
