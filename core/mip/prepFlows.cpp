// Implied integrality of network flows: continuous columns whose rows, once the integer columns
// take integral values, form a network system with integral data are made implied integers
// (integer, with the lowest branching priority CMIP::MIN_PRIORITY).
//
// Contract. A row is integral when its finite sides and coefficients are integral and its
// continuous columns have integral bounds. Two families are found:
// - candidate columns: every row of the column is integral with the column's coefficient +-1, and
//   among the rows that are no variable-bound rows it has at most one +1 and one -1; after
//   pruning, every row that holds a candidate holds only candidates as continuous columns;
// - network rows: integral rows with at most one +1 and one -1 continuous entry (and no other
//   continuous entry); after pruning, every row that holds a continuous column of a network row
//   is a network row or an all-integer row.
// In both cases the continuous part of the system over the chosen columns is totally unimodular
// with integral right sides for every integral value of the integer columns, so the LP over them
// has an integral optimum whenever it has one: making them integer keeps the optimum.
// SOS members and norm-cone columns (isVarDeletable false) are never made integer: a row that
// holds such a continuous column is neither a network row nor a home of candidates. SOS rows
// (isCtrModifyable false) keep their type word. No row or column is removed.
//
// Work arrays: m_pdLineWork read as 3 x rows ints ([0, m) the row's flags, [m, 2m) its continuous
// columns, [2m, 3m) its candidate columns); m_piAuxBuf[0, n) one flag per column. Both are
// scratch, written before they are read; nothing is left for later.
#include <algorithm>
#include <cmath>

#include "cmip.h"
#include "misc.h"
#include "prepLines.h"
#include "workViews.h"

using zorva::prep::colLive;
using zorva::prep::hasLhs;
using zorva::prep::hasRhs;
using zorva::prep::isInt;
using zorva::prep::rowLive;

namespace {

// Row flags.
constexpr int ROW_INTEGRAL = 0x1;
constexpr int ROW_NETWORK = 0x2;
constexpr int ROW_BOUND = 0x4; // integral with exactly one continuous column

// Column flags.
constexpr int COL_CANDIDATE = 0x1;
constexpr int COL_PROTECTED = 0x2; // continuous, but may not change its kind

using MISC::integralWithin;

} // namespace

void CMIP::seekFlowStructures() {
    const int m = m_iRowNum, n = m_iColNum;
    const double z = m_dZeroTol;
    int* rowFlag = zorva::WorkView(m_pdLineWork, std::max<long long>(m_iMaxColNum, 2LL * m_iMaxRowNum)).ints();
    int* nCont = rowFlag + m;
    int* nCand = nCont + m;
    int* colFlag = m_piAuxBuf;
    const zorva::WorkBorrow heldRows("m_pdLineWork", rowFlag, 3LL * m, "CMIP::seekFlowStructures");
    const zorva::WorkBorrow heldCols("m_piAuxBuf", colFlag, n, "CMIP::seekFlowStructures");
    auto continuous = [this](int j) { return colLive(*this, j) && !isInt(*this, j); };
    for (int j = 0; j < n; ++j) colFlag[j] = continuous(j) && !isVarDeletable(j) ? COL_PROTECTED : 0;

    // 1. Rows: integrality, continuous columns, network rows.
    for (int i = 0; i < m; ++i) {
        rowFlag[i] = 0;
        nCont[i] = 0;
        nCand[i] = 0;
        if (!rowLive(*this, i)) continue;
        bool integral = (!hasLhs(*this, i) || integralWithin(m_pdCtrSide[2 * i], z)) &&
                        (!hasRhs(*this, i) || integralWithin(m_pdCtrSide[2 * i + 1], z));
        bool network = true;
        int plus = 0, minus = 0;
        for (int e = m_piRowFirst[i]; e >= 0 && integral; e = m_piRowNext[e]) {
            const int j = m_piEntryCol[e];
            if (!colLive(*this, j)) continue;
            const double a = m_pdEntryVal[e];
            if (!integralWithin(a, z)) integral = false;
            if (!continuous(j)) continue;
            if (!integralWithin(loBoundOf(j), m_dIntTol) || !integralWithin(upBoundOf(j), m_dIntTol)) integral = false;
            ++nCont[i];
            if (colFlag[j] & COL_PROTECTED) network = false;
            else if (std::fabs(a - 1.0) < z) ++plus;
            else if (std::fabs(a + 1.0) < z) ++minus;
            else network = false;
        }
        if (!integral) continue;
        rowFlag[i] = ROW_INTEGRAL;
        const bool modifiable = isCtrModifyable(i);
        if (nCont[i] == 0) {
            if (modifiable) m_puCtrType[i] |= CTR_ALL_INT | CTR_INT_DATA;
        } else if (nCont[i] == 1) {
            rowFlag[i] |= ROW_BOUND;
            if (modifiable) m_puCtrType[i] |= CTR_VAR_BOUND;
        }
        if (network && plus <= 1 && minus <= 1 && plus + minus > 0) rowFlag[i] |= ROW_NETWORK;
    }

    // 2. Candidate columns, counted in their rows.
    for (int j = 0; j < n; ++j) {
        if (!continuous(j) || (colFlag[j] & COL_PROTECTED)) continue;
        bool ok = true;
        int plus = 0, minus = 0;
        for (int e = m_piColFirst[j]; e >= 0 && ok; e = m_piColNext[e]) {
            const int i = m_piEntryRow[e];
            if (!rowLive(*this, i)) continue;
            const double a = m_pdEntryVal[e];
            const bool unit = std::fabs(std::fabs(a) - 1.0) < z;
            ok = (rowFlag[i] & ROW_INTEGRAL) && unit;
            if (!ok || (rowFlag[i] & ROW_BOUND)) continue;
            if (a > 0) ++plus;
            else ++minus;
            ok = plus <= 1 && minus <= 1;
        }
        if (!ok) continue;
        colFlag[j] |= COL_CANDIDATE;
        for (int e = m_piColFirst[j]; e >= 0; e = m_piColNext[e])
            if (rowLive(*this, m_piEntryRow[e])) ++nCand[m_piEntryRow[e]];
    }

    // Makes column j an implied integer.
    // (extendVarType rounds its bounds inward, which were integral within the tolerance, and
    // counts it in m_iIntVarNum.)
    auto makeImpliedInteger = [this](int j) {
        extendVarType(j, VAR_INTEGER);
        setVarPriority(j, MIN_PRIORITY);
    };

    // 3. A row that holds candidates and other continuous columns gives up its candidates.
    for (bool changed = true; changed;) {
        changed = false;
        for (int i = 0; i < m; ++i) {
            if (nCand[i] <= 0 || nCand[i] >= nCont[i]) continue;
            for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
                const int j = m_piEntryCol[e];
                if (!colLive(*this, j) || !(colFlag[j] & COL_CANDIDATE)) continue;
                colFlag[j] &= ~COL_CANDIDATE;
                for (int f = m_piColFirst[j]; f >= 0; f = m_piColNext[f])
                    if (rowLive(*this, m_piEntryRow[f])) --nCand[m_piEntryRow[f]];
                changed = true;
            }
        }
    }
    for (int j = 0; j < n; ++j)
        if ((colFlag[j] & COL_CANDIDATE) && m_piColLen[j] > 0) makeImpliedInteger(j);

    // 4. A row that is neither a network row nor all-integer withdraws the network status of
    //    every network row that shares one of its continuous columns.
    for (bool changed = true; changed;) {
        changed = false;
        for (int i = 0; i < m; ++i) {
            if (!rowLive(*this, i) || (rowFlag[i] & ROW_NETWORK) || (m_puCtrType[i] & CTR_ALL_INT)) continue;
            for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e]) {
                const int j = m_piEntryCol[e];
                if (!continuous(j)) continue;
                for (int f = m_piColFirst[j]; f >= 0; f = m_piColNext[f]) {
                    const int r = m_piEntryRow[f];
                    if (!rowLive(*this, r) || !(rowFlag[r] & ROW_NETWORK)) continue;
                    rowFlag[r] &= ~ROW_NETWORK;
                    changed = true;
                }
            }
        }
    }

    // 5. The network rows left become all-integer, their continuous columns implied integers.
    for (int i = 0; i < m; ++i) {
        if (!(rowFlag[i] & ROW_NETWORK)) continue;
        if (isCtrModifyable(i)) {
            m_puCtrType[i] &= ~CTR_VAR_BOUND;
            m_puCtrType[i] |= CTR_ALL_INT | CTR_INT_DATA;
        }
        for (int e = m_piRowFirst[i]; e >= 0; e = m_piRowNext[e])
            if (continuous(m_piEntryCol[e])) makeImpliedInteger(m_piEntryCol[e]);
    }
}
