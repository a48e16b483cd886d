// Rounding heuristics, the caller's rounding hook, and the small services of the node LP that read
// the basic solution: the number of fractional candidates, the LP solution by column in user
// units, the check of the rows at that rounded point (and the column whose rounding breaks a row
// most), the feasibility of the special ordered sets, the row activities at the current point,
// the objective as a row, and the statistics of records found per heuristic. The dives live in
// mipDive.cpp and mipDiveBacktrack.cpp, the round-off of special ordered sets in mipRoundSOS.cpp.
//
// Work arrays: roundX writes the row activities into m_pdUb (m entries), the rounded values by
// basis position into m_pdAuxBuf (k entries) and the rounded point by column into m_pdUd (the
// column count plus the columns removed by preprocessing); roundSolution with the caller's hook
// writes the LP point into m_pdUd, and before a built-in rounding that would make a record it
// polishes the LP point (polishLpPoint, which re-solves the LP and borrows what the simplex loops
// borrow). addObjectiveCtr borrows m_pdAuxBuf / m_piAuxBuf for the row it
// adds. getLpSolution writes into the array it is given; getRoundingBreakColumn reads the basis
// and the rows only. Nothing is left marked.
#include <cmath>
#include <iomanip>
#include <ostream>

#include "cmip.h"
#include "prepStack.h"
#include "workViews.h"

namespace {

// Distance of v from the nearest integer.
double fractionality(double v) { return std::fabs(v - std::floor(v + 0.5)); }

// Amount by which s lies outside [lo, up] (0 inside).
double outside(double s, double lo, double up) {
    if (s > up) return s - up;
    if (s < lo) return lo - s;
    return 0.0;
}

// Rounding rule of the caller's hook (the other nonzero rules use the built-in rounding).
constexpr int ROUNDING_RULE_USER = 4;
// Exponent of a row added with scaling exponents computed by addNewRow.
constexpr int ROW_EXP_COMPUTE = 127;
// Widths of the heuristic statistics table.
constexpr int HEUR_NAME_WIDTH = 15;
constexpr int HEUR_RUN_WIDTH = 12;
constexpr int HEUR_RECORD_WIDTH = 11;

} // namespace

const char* const CMIP::m_cpHeurName[HEUR_NUM] = {"diving", "rounding", "user rounding"};

// The caller's rounding hook proposes nothing by default.
bool CMIP::roundSolution(double&, int, double*, const int*) { return false; }

int CMIP::getFracVarNum() const {
    int count = 0;
    for (int p = 0; p < m_iBasisSize; ++p) {
        const int j = m_piBasicCol[p];
        if ((m_puVarType[j] & VAR_INTEGER) && isVarUsedForBranching(j) && fractionality(m_pdBasicVal[p]) > m_dIntTol)
            ++count;
    }
    return count;
}

bool CMIP::isIntegral(double* x) {
    for (int p = 0; p < m_iBasisSize; ++p) {
        const int j = m_piBasicCol[p];
        if ((m_puVarType[j] & VAR_INTEGER) && isVarUsedForBranching(j) && fractionality(x[j]) > m_dIntTol)
            return false;
    }
    return true;
}

// Integer columns that may branch are rounded to the nearest integer; an integer column that may
// not branch only when it lies within the zero tolerance of one. Other columns keep y.
double CMIP::lpRecordValue(int j, double y) const {
    if (!(m_puVarType[j] & VAR_INTEGER)) return y;
    const double r = std::floor(y + 0.5);
    return (isVarUsedForBranching(j) || std::fabs(y - r) < m_dZeroTol) ? r : y;
}

int CMIP::getLpSolution(double* v, double* x) {
    const int n = m_iColNum, k = m_iBasisSize;
    for (int p = 0; p < k; ++p) {
        const int j = m_piBasicCol[p];
        x[j] = lpRecordValue(j, std::ldexp(v[p], m_pcColScale[j]));
    }
    for (int p = k; p < n; ++p) {
        const int j = m_piBasicCol[p];
        x[j] = std::ldexp(getHeldBound(j), m_pcColScale[j]);
    }
    if (m_pPrepStack != nullptr) return m_pPrepStack->extendSolution(n, m_piVarHd, x);
    return n;
}

double CMIP::lpRowActivity(int i) const {
    const int s = m_piRowState[i];
    return s >= SHIFT ? m_pdBasicVal[s - SHIFT] : getTightSide(i);
}

// The rounding is to blame for what the rounded activity lies further outside the sides than the
// LP activity; that growth is measured in the units of the problem (a row scaled by 2^r has its
// scaled violations shrunk or widened by 2^r).
bool CMIP::roundingBreaksRow(int i, double lpAct, double roundedAct) const {
    const double lo = m_pdCtrSide[2 * i], up = m_pdCtrSide[2 * i + 1];
    const double grow = outside(roundedAct, lo, up) - outside(lpAct, lo, up);
    return std::ldexp(grow, -m_pcRowScale[i]) > m_dCtrTol;
}

// An integral LP point is integral only within the integrality tolerance: a column with a large
// coefficient that moves by 1e-6 when it is rounded moves its row by far more than the row
// tolerance. Each row is checked at the rounded point: the change of its activity that the rounding
// causes is summed over its basic integer columns (held columns sit at their integral bounds and do
// not move). The LP point is the current basic solution (m_pdBasicVal). Rows of special ordered
// sets are not linear rows and are skipped.
// A column whose rounded value one of its bounds already demands (the LP point lies beyond that
// bound within the tolerance) cannot split the node: one child would repeat it.
int CMIP::getRoundingBreakColumn(double& x) const {
    int worst = ROUNDING_HOLDS;
    double worstMove = 0.0;
    for (int i = 0; i < m_iRowNum; ++i) {
        if (m_puCtrType[i] & (CTR_SOS1 | CTR_SOS2)) continue;
        double delta = 0.0, rowMove = 0.0, rowValue = 0.0;
        int rowCol = -1;
        for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
            const int j = m_piEntryCol[e];
            const int s = m_piColState[j];
            if (!(m_puVarType[j] & VAR_INTEGER) || s < SHIFT) continue;
            const double v = m_pdBasicVal[s - SHIFT];
            const int sc = m_pcColScale[j];
            const double y = std::ldexp(v, sc);
            const double r = lpRecordValue(j, y);
            if (r == y) continue;
            const double d = m_pdEntryVal[e] * std::ldexp(r - y, -sc);
            delta += d;
            const bool splits = y < r ? std::ldexp(loBoundOf(j), sc) < r : std::ldexp(upBoundOf(j), sc) > r;
            if (std::fabs(d) > rowMove && splits && isVarUsedForBranching(j) && !(m_puVarType[j] & VAR_FIXED)) {
                rowMove = std::fabs(d);
                rowCol = j;
                rowValue = v;
            }
        }
        if (delta == 0.0) continue;
        const double act = lpRowActivity(i);
        if (!roundingBreaksRow(i, act, act + delta)) continue;
        if (rowCol >= 0 && rowMove > worstMove) {
            worstMove = rowMove;
            worst = rowCol;
            x = rowValue;
        } else if (worst == ROUNDING_HOLDS) {
            worst = ROUNDING_BREAKS_ROW;
        }
    }
    return worst;
}

// An SOS2 row holds when its positive members are at most two adjacent positions, an SOS1 row
// when at most one member is positive. Every member counts, fixed or not.
bool CMIP::isSOSFeasible(double* x) {
    const double t = m_dVarTol;
    for (int i = m_iSOS2List; i >= 0; i = m_piCtrNext[i]) {
        int first = -1, last = -1, pos = 0;
        for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e], ++pos) {
            if (x[m_piEntryCol[e]] > t) {
                if (first < 0) first = pos;
                last = pos;
            }
        }
        if (first >= 0 && last - first > 1) return false;
    }
    for (int i = m_iSOS1List; i >= 0; i = m_piCtrNext[i]) {
        int count = 0;
        for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e])
            if (x[m_piEntryCol[e]] > t) ++count;
        if (count > 1) return false;
    }
    return true;
}

void CMIP::getRowActivities(double* act) const {
    for (int i = 0; i < m_iRowNum; ++i) act[i] = lpRowActivity(i);
}

// ---------------------------------------------------------------------------------------
// Rounding
// ---------------------------------------------------------------------------------------

// The built-in rounding keeps the LP values of the continuous columns, which hold their rows only
// within the tolerances in scaled units, as the point of a record at the LP point itself does. A
// rounded point that would become a record is therefore taken from the LP point polished as such a
// record's is (polishLpPoint): the polish may move the point, which is then rounded again. When the
// polish cannot solve the LP again, nothing is proposed and the LP's feasibility flags are left
// clear for the caller, who drops the node.
bool CMIP::roundSolution(double& obj, int& n) {
    obj = m_dRecordVal;
    const double cutoff = m_dRecordVal + m_dObjDelta;
    if (m_iRoundingRule != ROUNDING_RULE_USER) {
        ++m_iHeurRunNum[HEUR_ROUNDING];
        bool found = roundX(n, obj);
        if (found && obj > cutoff) {
            const double bound = m_dRecordVal > 1 - INF ? cutoff : m_dRecordVal;
            if (!polishLpPoint(bound)) return false;
            obj = m_dRecordVal;
            found = roundX(n, obj);
        }
        if (found && obj > cutoff) ++m_iHeurRecordNum[HEUR_ROUNDING];
        return found;
    }
    ++m_iHeurRunNum[HEUR_USER_ROUNDING];
    double r = getNotScaledObjVal(m_dRecordVal);
    if (!m_bMaximize) r = -r;
    n = getPrimeSolution(m_pdBasicVal, m_pdUd);
    const zorva::WorkBorrow pointHeld("m_pdUd", m_pdUd, n, "CMIP::roundSolution");
    if (!roundSolution(r, n, m_pdUd, m_piVarHd)) return false;
    if (!m_bMaximize) r = -r;
    obj = getScaledObjVal(r);
    // The node code offers the point after its own tests of the sets and the caller's hooks; a
    // point that fails the sets is not counted here.
    if (obj > cutoff && isSOSFeasible(m_pdUd)) ++m_iHeurRecordNum[HEUR_USER_ROUNDING];
    return true;
}

// Each fractional integer column is rounded in the direction that violates its rows less, with
// the row activities updated as columns are rounded, so later columns see earlier roundings.
bool CMIP::roundX(int& n, double& obj) {
    zorva::WorkBorrow actHeld("m_pdUb", m_pdUb, m_iRowNum, "CMIP::roundX");
    zorva::WorkBorrow valHeld("m_pdAuxBuf", m_pdAuxBuf, m_iBasisSize, "CMIP::roundX");
    double* act = m_pdUb;
    getRowActivities(act);
    const double* side = m_pdCtrSide;
    const double tol = m_dIntTol;
    double z = m_dNonBasicObj;
    for (int p = 0; p < m_iBasisSize; ++p) {
        const int j = m_piBasicCol[p];
        const double x = m_pdBasicVal[p];
        double value = x;
        if ((m_puVarType[j] & VAR_INTEGER) && !(m_puVarType[j] & VAR_FIXED)) {
            const double f = std::floor(x + tol);
            const double e = x - f;
            value = f;
            if (e > tol) {
                double down = 0.0, up = 0.0;
                for (int t = m_piColFirst[j]; t >= 0; t = m_piColNext[t]) {
                    const int i = m_piEntryRow[t];
                    const double a = m_pdEntryVal[t];
                    down += outside(act[i] - a * e, side[2 * i], side[2 * i + 1]);
                    up += outside(act[i] + a * (1.0 - e), side[2 * i], side[2 * i + 1]);
                }
                const bool bothClean = down < tol && up < tol;
                const bool roundDown = (bothClean && m_pdCost[j] < m_dZeroTol) || (!bothClean && up > down);
                const double move = roundDown ? -e : 1.0 - e;
                if (!roundDown) value = f + 1.0;
                for (int t = m_piColFirst[j]; t >= 0; t = m_piColNext[t]) act[m_piEntryRow[t]] += m_pdEntryVal[t] * move;
            } else if (e != 0.0) {
                // A column integral within the tolerance still moves its rows when it is rounded;
                // with a large coefficient that move alone may break a row.
                for (int t = m_piColFirst[j]; t >= 0; t = m_piColNext[t]) act[m_piEntryRow[t]] -= m_pdEntryVal[t] * e;
            }
        }
        m_pdAuxBuf[p] = value;
        z += m_pdCost[j] * value;
    }
    for (int i = 0; i < m_iRowNum; ++i) {
        if (act[i] > side[2 * i + 1] + m_dCtrTol || act[i] < side[2 * i] - m_dCtrTol) return false;
        if (roundingBreaksRow(i, lpRowActivity(i), act[i])) return false;
    }
    if (z <= obj) return false;
    obj = z;
    actHeld.release();
    n = getPrimeSolution(m_pdAuxBuf, m_pdUd);
    valHeld.release();
    // The tests of the point get it as their argument; the pool separation may borrow the other
    // work arrays.
    const zorva::WorkBorrow pointHeld("m_pdUd", m_pdUd, n, "CMIP::roundX");
    return isSOSFeasible(m_pdUd) && isFeasible(n, m_pdUd, m_piVarHd) && !separate(n, m_pdUd, m_piVarHd, false);
}

// The row is assembled in m_pdAuxBuf / m_piAuxBuf and handed to addNewRow, which copies it into
// the matrix before it writes into the work arrays itself (the new row's entries of m_pdAuxBuf and
// m_pdUb); the borrow therefore ends with the assembly.
int CMIP::addObjectiveCtr(int type, double lhs, double rhs) {
    double* val = m_pdAuxBuf;
    int* col = m_piAuxBuf;
    int count = 0;
    {
        const zorva::WorkBorrow valHeld("m_pdAuxBuf", val, m_iColNum, "CMIP::addObjectiveCtr");
        const zorva::WorkBorrow colHeld("m_piAuxBuf", col, m_iColNum, "CMIP::addObjectiveCtr");
        for (int j = 0; j < m_iColNum; ++j) {
            if (std::fabs(m_pdCost[j]) > m_dZeroTol) {
                val[count] = m_pdCost[j];
                col[count] = j;
                ++count;
            }
        }
    }
    return addNewRow(0, static_cast<unsigned int>(type) | CTR_LOCAL, lhs, rhs, count, val, col, true,
                     ROW_EXP_COMPUTE, 0, true);
}

// ---------------------------------------------------------------------------------------
// Statistics
// ---------------------------------------------------------------------------------------

void CMIP::addHeuristicCounts(const CMIP& other) {
    for (int h = 0; h < HEUR_NUM; ++h) {
        m_iHeurRunNum[h] += other.m_iHeurRunNum[h];
        m_iHeurRecordNum[h] += other.m_iHeurRecordNum[h];
    }
}

void CMIP::resetHeuristicCounts() {
    for (int h = 0; h < HEUR_NUM; ++h) m_iHeurRunNum[h] = m_iHeurRecordNum[h] = 0;
}

// "\nHeuristic statistics\n", a header, then one line per heuristic that ran: its name, its runs
// and the records it found, right-adjusted like the cut statistics.
void CMIP::writeHeuristicStatistics(std::ostream& out) const {
    int runs = 0;
    for (int h = 0; h < HEUR_NUM; ++h) runs += m_iHeurRunNum[h];
    if (runs == 0) return;
    out << "\nHeuristic statistics\n";
    out << "===== Heuristic ====== Runs == Records\n";
    for (int h = 0; h < HEUR_NUM; ++h) {
        if (m_iHeurRunNum[h] == 0) continue;
        out << std::right << std::setw(HEUR_NAME_WIDTH) << m_cpHeurName[h] << std::setw(HEUR_RUN_WIDTH)
            << m_iHeurRunNum[h] << std::setw(HEUR_RECORD_WIDTH) << m_iHeurRecordNum[h] << '\n';
    }
    out << '\n';
    out.flush();
}
