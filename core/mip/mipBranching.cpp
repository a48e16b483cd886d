// Branching rules and pseudocost statistics: how a loaded node is split (the pending split of the
// single objective column, SOS2 and SOS1 branching, strong branching or one fractional column
// chosen by score), the two scoring rules with and without pseudocosts, and the observations.
//
// Pseudocosts: m_pdPseudoCost holds per column the sums of the objective degradations of feasible
// down-children (2j) and up-children (2j+1); m_puPseudoCount holds per column two words of two
// 16-bit counters: 2j low half feasible down, high half feasible up; 2j+1 low half infeasible
// down, high half infeasible up. A counter that reaches PSEUDO_COUNT_MAX stays there, and so does
// the sum that goes with it, so an average never drifts away from its count.
//
// Work arrays: selectFracList writes the candidates' scores into m_pdUd (by column); strong
// branching keeps its saved LP state in m_pdColWork, m_pdLineWork and m_piAuxBuf behind the
// column-count entries that hold the candidate list (see strongBranching).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Sort.h"
#include "cmip.h"
#include "ctrListWalk.h"
#include "impl.h"
#include "mipLocks.h"
#include "normCone.h"
#include "workViews.h"

namespace {

// Scores of the rule without pseudocosts.
constexpr double TIGHT_ROW_WEIGHT = 0.01;
constexpr double ENTRY_WEIGHT = 0.001;
constexpr double INDEX_TIE_BREAK = 1e-7;
constexpr int FEW_OBJ_NONZEROS = 4;
constexpr double OBJ_COST_MIN = 0.001;
constexpr double OBJ_COLUMN_BONUS = 1000.0;
constexpr double UNBOUNDED_DIVISOR = 1024.0;
constexpr double PRIORITY_WEIGHT = 8.0;
constexpr double SCORE_BASE = 400.0;
// Scores of the rule with pseudocosts.
constexpr unsigned int RELIABLE_TOTAL = 19;
constexpr unsigned int RELIABLE_BOTH = 5;
constexpr double SIGNIFICANT_AVERAGE = 0.001;
constexpr double DIRECTION_BASE = 0.1;
constexpr double MIN_DIRECTION_WEIGHT = 8.0;
constexpr double SECOND_GROUP_WEIGHT = 0.1;
constexpr double SECOND_GROUP_TIE_BREAK = 1e-5;
// Candidate lists.
constexpr double LIST_ENTRY_WEIGHT = 1e-4;
constexpr double LIST_INDEX_TIE_BREAK = 1e-6;
constexpr double LIST_OBJ_FACTOR = 1024.0;
constexpr double LIST_PC_ENTRY_WEIGHT = 1e-5;
constexpr double LIST_PC_INDEX_WEIGHT = 1e-9;
constexpr int LIST_FEW_OBJ_NONZEROS = 5;
constexpr double LIST_OBJ_BONUS = 1000000.0;
constexpr double LIST_MIN_FRACTION_SHARE = 1.0 / 1024.0;
constexpr double PSEUDO_MAX_SHARE = 1.0 / 8.0;
// Root split of the objective column.
constexpr double ROOT_SPLIT_VALUE = 0.5;
// Weight of the implications of a binary candidate's two literals.
constexpr double IMPLICATION_WEIGHT = 1e-4;

double fractionality(double x) { return std::fabs(x - std::floor(x + 0.5)); }

// Average of a sum over count observations (the sum itself for fewer than two).
double average(double sum, unsigned int count) { return count >= 2 ? sum / count : sum; }

// The implication term of a binary candidate with fractional part t: the literals its up branch
// (x = 1) excludes, weighted by 1 - t, and those of its down branch, weighted by t. 0 without a
// table, and for a column the table does not know as binary.
double implicationTerm(const CMIP& m, int j, double t) {
    if (m.m_pImpl == nullptr || !(m.m_puVarType[j] & CMIP::VAR_BINARY)) return 0.0;
    const double up = m.m_pImpl->getLiteralDepNum(j, true), down = m.m_pImpl->getLiteralDepNum(j, false);
    return IMPLICATION_WEIGHT * ((1.0 - t) * up + t * down);
}

unsigned int lowHalf(unsigned int w) { return w & CMIP::PSEUDO_COUNT_MAX; }
unsigned int highHalf(unsigned int w) { return w >> CMIP::PSEUDO_COUNT_SHIFT; }

// The four counters and two sums of one column.
struct Pseudo {
    unsigned int dF, uF, dI, uI;
    double down, up;
};

Pseudo readPseudo(const CMIP& m, int j) {
    const unsigned int a = m.m_puPseudoCount[2 * j], b = m.m_puPseudoCount[2 * j + 1];
    return {lowHalf(a), highHalf(a), lowHalf(b), highHalf(b), m.m_pdPseudoCost[2 * j], m.m_pdPseudoCost[2 * j + 1]};
}

} // namespace

// ---------------------------------------------------------------------------------------
// Observations
// ---------------------------------------------------------------------------------------

void CMIP::updateBranchingStats(int j, bool up, bool feasible, double gain) {
    if (m_pdPseudoCost == nullptr || m_puPseudoCount == nullptr || j < 0) return;
    WriteGuard guard(m_pPseudoCostLock);
    unsigned int& word = m_puPseudoCount[feasible ? 2 * j : 2 * j + 1];
    const int shift = up ? PSEUDO_COUNT_SHIFT : 0;
    const unsigned int count = (word >> shift) & PSEUDO_COUNT_MAX;
    if (count >= PSEUDO_COUNT_MAX) return;
    word += 1u << shift;
    if (feasible) m_pdPseudoCost[up ? 2 * j + 1 : 2 * j] += gain;
}

// ---------------------------------------------------------------------------------------
// Candidates and their measures
// ---------------------------------------------------------------------------------------

bool CMIP::isBranchCandidate(int j, double x) const {
    return (m_puVarType[j] & VAR_INTEGER) && getVarPriority(j) > MIN_PRIORITY && fractionality(x) > m_dIntTol;
}

double CMIP::rowActivityWeight(int j, int& tight, double& dualSum) const {
    tight = 0;
    dualSum = 0.0;
    for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e]) {
        const int i = m_piEntryRow[e];
        const int s = m_piRowState[i];
        if (s >= SHIFT) continue;
        ++tight;
        dualSum += std::fabs(m_pdDual[tightPosOf(s)] * m_pdEntryVal[e]);
    }
    return TIGHT_ROW_WEIGHT * tight + dualSum;
}

// ---------------------------------------------------------------------------------------
// Deciding the split
// ---------------------------------------------------------------------------------------

// Offset from an integral value at which a node splits a column that stands at that value.
constexpr double INTEGRAL_SPLIT_OFFSET = 0.5;

// The first norm cone that the current LP point breaks, read as the record test reads the point
// (integer columns rounded as lpRecordValue does; cone columns are never scaled, and the test has
// no tolerance): the first of its integer columns, the right side's column first, whose range is
// still open, with the value at which the node splits so that one child leaves the column's value
// behind ([lo, v] and [v + 1, up], or [lo, v - 1] and [v, v] at the upper bound). -1 when no cone
// is broken or a broken one has no such column.
static int coneBreakColumn(const CMIP& m, double& split) {
    const CNormCone* cones = m.m_pNormCone;
    if (cones == nullptr) return -1;
    auto value = [&m](int j) { return m.lpRecordValue(j, m.getVarValue(j)); };
    auto open = [&m](int j) {
        return j >= 0 && j < m.m_iColNum && (m.m_puVarType[j] & CLP::VAR_INTEGER) && m.loBoundOf(j) < m.upBoundOf(j);
    };
    int pos = 0;
    for (int k = 0; k < cones->m_iCtrNum; ++k) {
        const int* rec = cones->m_piCtrMem + pos;
        pos += rec[0] + CNormCone::HEADER_INTS;
        const int t = rec[1];
        if (t < 0 || t >= m.m_iColNum) continue;
        double a, sum = 0.0;
        std::memcpy(&a, rec + 2, sizeof(a));
        for (int q = 0; q < rec[0]; ++q) {
            const int j = rec[CNormCone::HEADER_INTS + q];
            if (j < 0 || j >= m.m_iColNum) continue;
            const double v = value(j);
            sum += v * v;
        }
        if (!(std::sqrt(sum) > a + value(t))) continue;
        int chosen = open(t) ? t : -1;
        for (int q = 0; q < rec[0] && chosen < 0; ++q)
            if (open(rec[CNormCone::HEADER_INTS + q])) chosen = rec[CNormCone::HEADER_INTS + q];
        if (chosen < 0) continue;
        const double v = value(chosen);
        split = v < m.upBoundOf(chosen) ? v + INTEGRAL_SPLIT_OFFSET : v - INTEGRAL_SPLIT_OFFSET;
        return chosen;
    }
    return -1;
}

int CMIP::startBranching(int height) {
    m_iBranchCtr = -1;
    m_iFixNum = -1;
    m_iBranchVar = -1;
    if (m_iCurNode == 0 && m_iObjBranchVar >= SHIFT) {
        const int j = m_iObjBranchVar - SHIFT;
        if (j < m_iColNum && (m_puVarType[j] & VAR_BINARY) && !(m_puVarType[j] & VAR_FIXED)) {
            m_iObjBranchVar = -1;
            m_iBranchVar = j;
            m_dBranchVal = ROOT_SPLIT_VALUE;
            return 2;
        }
    }
    if (m_iSOS2List >= 0) {
        m_iBranchCtr = SOS2_Branching(m_iFixNum);
        if (m_iBranchCtr >= 0) return 2;
    }
    if (m_iSOS1List >= 0 && SOS1_Branching(m_iBranchCtr, m_iFixNum)) return 2;
    m_iBranchCtr = -1;
    m_iFixNum = 0;
    if (m_iBranchRule != 0) {
        m_iBranchVar = getFractional(m_dBranchVal);
    } else {
        strongBranching(height);
        if (m_iBranchVar < 0 && m_iFixNum > 0) return 1;
    }
    // An LP point integral within the tolerance whose rounding breaks a row was not taken as a
    // record: the column whose rounding hurts most splits the node, however small its fraction.
    if (m_iBranchVar < 0) {
        double value = 0.0;
        const int j = getRoundingBreakColumn(value);
        if (j >= 0) {
            m_iBranchVar = j;
            m_dBranchVal = value;
        }
    }
    // An integral LP point that breaks a norm cone was not taken as a record either, and no cut
    // round runs at an integral point: an open integer column of the broken cone splits the node.
    if (m_iBranchVar < 0) {
        double split = 0.0;
        const int j = coneBreakColumn(*this, split);
        if (j >= 0) {
            m_iBranchVar = j;
            m_dBranchVal = split;
        }
    }
    return m_iBranchVar < 0 ? 0 : 2;
}

int CMIP::getFractional(double& x) {
    if (m_pdPseudoCost != nullptr && m_puPseudoCount != nullptr) return getFractionalUsingPseudocosts(x);
    return getFractionalWithoutPseudocosts(x);
}

// Score of a candidate with LP value x by its row activity, length, implications, objective and
// range, without pseudocosts.
// pseudoRule: a non-binary column with an infinite bound is divided by 1024 and one with two
// finite bounds keeps its score (the unreliable branch of the pseudocost rule).
static double scoreWithoutPseudo(const CMIP& m, int j, double x, bool pseudoRule) {
    int tight;
    double dualSum;
    const double e = m.rowActivityWeight(j, tight, dualSum);
    double v = fractionality(x) * (e + ENTRY_WEIGHT * m.m_piColLen[j] + INDEX_TIE_BREAK / (j + 1));
    v += implicationTerm(m, j, x - std::floor(x));
    const int pending = m.m_iObjBranchVar >= CLP::SHIFT ? m.m_iObjBranchVar - CLP::SHIFT : -1;
    if (m.m_iObjNzNum <= FEW_OBJ_NONZEROS && j != pending && std::fabs(m.m_pdCost[j]) > OBJ_COST_MIN) {
        v += OBJ_COLUMN_BONUS;
    } else if (!(m.m_puVarType[j] & CMIP::VAR_BINARY)) {
        const bool finite = (m.m_puVarType[j] & CLP::VAR_HAS_LB) && (m.m_puVarType[j] & CLP::VAR_HAS_UB);
        if (finite && !pseudoRule) {
            const double range = m.m_pdVarBd[2 * j + 1] - m.m_pdVarBd[2 * j];
            if (range > 0.0) v /= range * range;
        } else if (!finite) {
            v /= UNBOUNDED_DIVISOR;
        }
    }
    return v + PRIORITY_WEIGHT * m.getVarPriority(j) + SCORE_BASE;
}

int CMIP::getFractionalWithoutPseudocosts(double& x) {
    int best = -1;
    double bestScore = 0.0;
    for (int p = 0; p < m_iBasisSize; ++p) {
        const int j = m_piBasicCol[p];
        const double v = m_pdBasicVal[p];
        if (!isBranchCandidate(j, v)) continue;
        const double s = scoreWithoutPseudo(*this, j, v, false);
        if (best < 0 || s > bestScore) {
            best = j;
            bestScore = s;
            x = v;
        }
    }
    return best;
}

// A direction is significant when it saw an infeasible child or its average exceeds a small
// threshold; a candidate is reliable when it has many observations, and only when each direction
// was observed at least once (otherwise its score would divide zero by zero).
int CMIP::getFractionalUsingPseudocosts(double& x) {
    int best1 = -1, best2 = -1;
    double score1 = 0.0, score2 = 0.0, x1 = 0.0, x2 = 0.0;
    ReadGuard guard(m_pPseudoCostLock);
    for (int p = 0; p < m_iBasisSize; ++p) {
        const int j = m_piBasicCol[p];
        const double v = m_pdBasicVal[p];
        if (!isBranchCandidate(j, v)) continue;
        const Pseudo ps = readPseudo(*this, j);
        const double f = fractionality(v), t = v - std::floor(v);
        const unsigned int total = ps.dF + ps.uF + ps.dI + ps.uI;
        const double downAvg = average(ps.down, ps.dF), upAvg = average(ps.up, ps.uF);
        const bool downSig = ps.dI != 0 || downAvg > SIGNIFICANT_AVERAGE;
        const bool upSig = ps.uI != 0 || upAvg > SIGNIFICANT_AVERAGE;
        const bool observedBoth = ps.dF + ps.dI > 0 && ps.uF + ps.uI > 0;
        const bool reliable = observedBoth && (total > RELIABLE_TOTAL || (total > RELIABLE_BOTH && downSig && upSig));
        double s;
        bool first = false;
        if (reliable) {
            const double sd = (1.0 + static_cast<double>(ps.dI) / (ps.dF + ps.dI)) * (DIRECTION_BASE + downAvg * t);
            const double su = (1.0 + static_cast<double>(ps.uI) / (ps.uF + ps.uI)) * (DIRECTION_BASE + upAvg * (1.0 - t));
            s = std::max(sd, su) + MIN_DIRECTION_WEIGHT * std::min(sd, su);
            if (downSig || upSig) {
                first = true;
            } else {
                int tight;
                double dualSum;
                rowActivityWeight(j, tight, dualSum);
                s += f * SECOND_GROUP_WEIGHT *
                     (ENTRY_WEIGHT * m_piColLen[j] + tight + SECOND_GROUP_TIE_BREAK / (j + 1));
            }
        } else {
            s = scoreWithoutPseudo(*this, j, v, true);
        }
        if (first) {
            if (best1 < 0 || s > score1) {
                best1 = j;
                score1 = s;
                x1 = v;
            }
        } else if (best2 < 0 || s > score2) {
            best2 = j;
            score2 = s;
            x2 = v;
        }
    }
    if (best1 >= 0) {
        x = x1;
        return best1;
    }
    if (best2 >= 0) x = x2;
    return best2;
}

// ---------------------------------------------------------------------------------------
// Candidate lists of strong branching
// ---------------------------------------------------------------------------------------

int CMIP::selectFracList(int k, int* list) {
    const zorva::WorkBorrow held("m_pdUd", m_pdUd, m_iColNum, "CMIP::selectFracList");
    if (m_pdPseudoCost != nullptr && m_puPseudoCount != nullptr) return selectFracListUsingPseudocosts(k, list);
    return selectFracListWithoutPseudocosts(k, list);
}

int CMIP::selectFracListWithoutPseudocosts(int k, int* list) {
    int count = 0;
    const int pending = m_iObjBranchVar >= SHIFT ? m_iObjBranchVar - SHIFT : -1;
    for (int p = 0; p < m_iBasisSize; ++p) {
        const int j = m_piBasicCol[p];
        const double v = m_pdBasicVal[p];
        if (!isBranchCandidate(j, v)) continue;
        int tight;
        double dualSum;
        const double e = rowActivityWeight(j, tight, dualSum);
        double g = fractionality(v) * (e + LIST_ENTRY_WEIGHT * m_piColLen[j] + LIST_INDEX_TIE_BREAK / (j + 1));
        g += implicationTerm(*this, j, v - std::floor(v));
        if (m_iObjNzNum <= FEW_OBJ_NONZEROS && j != pending && std::fabs(m_pdCost[j]) > OBJ_COST_MIN) {
            g = LIST_OBJ_FACTOR * g + OBJ_COLUMN_BONUS;
        } else if (!(m_puVarType[j] & VAR_BINARY)) {
            const bool finite = (m_puVarType[j] & VAR_HAS_LB) && (m_puVarType[j] & VAR_HAS_UB);
            const double range = m_pdVarBd[2 * j + 1] - m_pdVarBd[2 * j];
            if (finite && range > 0.0) g /= range * range;
            else if (!finite) g /= UNBOUNDED_DIVISOR;
        }
        m_pdUd[j] = std::ldexp(g, getVarPriority(j));
        list[count++] = j;
    }
    SORT::decSortDouble(count, list, m_pdUd);
    return std::min(k, count);
}

int CMIP::selectFracListUsingPseudocosts(int k, int* list) {
    int count = 0;
    double maxFrac = 0.0;
    const int pending = m_iObjBranchVar >= SHIFT ? m_iObjBranchVar - SHIFT : -1;
    {
        ReadGuard guard(m_pPseudoCostLock);
        for (int p = 0; p < m_iBasisSize; ++p) {
            const int j = m_piBasicCol[p];
            const double v = m_pdBasicVal[p];
            if (!isBranchCandidate(j, v)) continue;
            const double f = fractionality(v);
            const Pseudo ps = readPseudo(*this, j);
            const double o = ps.dF + ps.dI > 0 ? (ps.down + ps.dI) / (ps.dF + ps.dI) : 0.0;
            const double u = ps.uF + ps.uI > 0 ? (ps.up + ps.uI) / (ps.uF + ps.uI) : 0.0;
            const unsigned int total = ps.dF + ps.uF + ps.dI + ps.uI;
            const int q = total <= 5 ? 0 : (total <= 9 ? 2 : 4);
            const double P = std::ldexp(std::max(o, u) * PSEUDO_MAX_SHARE + std::min(o, u), q);
            int tight;
            double dualSum;
            rowActivityWeight(j, tight, dualSum);
            double A = LIST_PC_ENTRY_WEIGHT * m_piColLen[j] + TIGHT_ROW_WEIGHT * tight;
            if (dualSum > m_dCtrTol) {
                A += dualSum;
            } else if (m_puVarType[j] & VAR_BINARY) {
                for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e]) {
                    const int i = m_piEntryRow[e];
                    if (m_piRowState[i] >= SHIFT || m_piRowLen[i] != 2 || !(m_puCtrType[i] & CTR_BIN_PAIR)) continue;
                    for (int t = m_piRowFirst[i]; t >= 0; t = m_piRowNext[t])
                        if (m_piEntryCol[t] != j) A += std::fabs(m_pdCost[m_piEntryCol[t]]);
                }
            }
            if (!(m_puVarType[j] & VAR_BINARY)) {
                int E = 0;
                std::frexp(upBoundOf(j) - loBoundOf(j), &E);
                const int r = E <= 2 ? E : (E <= 4 ? 3 : (E <= 6 ? 5 : 7));
                A = std::ldexp(A, -r);
            }
            double s = A * f + P - LIST_PC_INDEX_WEIGHT * j;
            if (m_iObjNzNum <= LIST_FEW_OBJ_NONZEROS && j != pending && std::fabs(m_pdCost[j]) > OBJ_COST_MIN)
                s += LIST_OBJ_BONUS;
            m_pdUd[j] = std::ldexp(s + 1.0, getVarPriority(j));
            list[count++] = j;
            maxFrac = std::max(maxFrac, f);
        }
    }
    int kept = 0;
    for (int t = 0; t < count; ++t) {
        const int j = list[t];
        if (fractionality(getVarValue(j)) > maxFrac * LIST_MIN_FRACTION_SHARE) list[kept++] = j;
    }
    if (kept < 2) return kept;
    SORT::decSortDouble(kept, list, m_pdUd);
    return std::min(k, kept);
}

// ---------------------------------------------------------------------------------------
// SOS branching
// ---------------------------------------------------------------------------------------

bool CMIP::SOS1_Branching(int& row, int& split) {
    int bestC = 2, bestSpread = 0;
    double bestRatio = INF;
    int bestRow = -1, bestSplit = -1;
    zorva::CtrListWalk walk(m_iRowNum, "CMIP::SOS1_Branching");
    for (int i = m_iSOS1List; i >= 0; i = m_piCtrNext[i]) {
        walk.step();
        int c = 0, p1 = -1, p2 = -1, pos = 0;
        double s = 0.0, g = 0.0;
        // A member fixed at a nonzero value counts like any other nonzero member: the set is
        // violated as long as a second member is nonzero, and only branching rules that out.
        for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e], ++pos) {
            const int j = m_piEntryCol[e];
            const double v = getVarValue(j);
            if (v <= m_dVarTol) continue;
            ++c;
            if (p1 < 0) p1 = pos;
            p2 = pos;
            s += v;
            g = std::max(g, v);
        }
        if (c < 2) continue;
        const int spread = p2 - p1;
        const double ratio = g / s;
        const bool better = c > bestC || (c == bestC && (spread > bestSpread || (spread == bestSpread && ratio < bestRatio)));
        if (!better) continue;
        bestC = c;
        bestSpread = spread;
        bestRatio = ratio;
        bestRow = i;
        bestSplit = (p1 + p2) / 2;
    }
    if (bestRow < 0) return false;
    row = bestRow;
    split = bestSplit;
    return true;
}

int CMIP::SOS2_Branching(int& split) {
    int bestSpread = 2;
    double bestG = -INF;
    int bestRow = -1;
    zorva::CtrListWalk walk(m_iRowNum, "CMIP::SOS2_Branching");
    for (int i = m_iSOS2List; i >= 0; i = m_piCtrNext[i]) {
        walk.step();
        int p1 = -1, p2 = -1, pos = 0;
        double g = 1.0;
        for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e], ++pos) {
            const double v = getVarValue(m_piEntryCol[e]);
            if (v <= m_dVarTol) continue;
            if (p1 < 0) p1 = pos;
            p2 = pos;
            g = std::min(g, v);
        }
        if (p1 < 0) continue;
        const int spread = p2 - p1;
        if (spread < 2) continue;
        if (spread > bestSpread || (spread == bestSpread && g > bestG)) {
            bestSpread = spread;
            bestG = g;
            bestRow = i;
            split = p1 + (p2 - p1) / 2;
        }
    }
    return bestRow;
}
