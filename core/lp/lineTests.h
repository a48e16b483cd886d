// One-line tests of a single row or column of a problem, read from its pool heads and type words.
// They take a const CLP& and so serve CLP and CMIP alike; the tests of the MIP bits of the type
// words live with the code that uses them (core/mip/prepLines.h).
//
//   rowLive(lp, i)   row i has a first entry (m_piRowFirst[i] >= 0). A row that was never given an
//                    entry, and one removed by preprocessing, has -1 there; a removed row keeps its
//                    entries in the pool and in the lists of its columns until the next
//                    compression, so every scan of a column passes over the entries of rows that
//                    are not live.
//   colLive(lp, j)   column j has a first entry (m_piColFirst[j] >= 0); the same for columns.
//   hasLhs(lp, i)    row i has a finite left side (CTR_HAS_LHS).
//   hasRhs(lp, i)    row i has a finite right side (CTR_HAS_RHS).
//   hasSide(lp, i)   row i has at least one finite side; a row with neither restricts nothing.
//   hasLo(lp, j)     column j has a finite lower bound (VAR_HAS_LB).
//   hasUp(lp, j)     column j has a finite upper bound (VAR_HAS_UB).
//   isInt(lp, j)     column j must take an integral value (VAR_INTEGER).
//
// A source file takes them all with "using namespace zorva::lines;".
//
// The bound tests read the type bits only: whether a column without finite bounds is held at 0
// by a solve is for CLP::isFreeColumn, loBoundOf and upBoundOf to say.
#ifndef ZORVA_LINE_TESTS_H
#define ZORVA_LINE_TESTS_H

#include "lp.h"

namespace zorva {
namespace lines {

inline bool rowLive(const CLP& lp, int i) { return lp.m_piRowFirst[i] >= 0; }
inline bool colLive(const CLP& lp, int j) { return lp.m_piColFirst[j] >= 0; }
inline bool hasLhs(const CLP& lp, int i) { return (lp.m_puCtrType[i] & CLP::CTR_HAS_LHS) != 0; }
inline bool hasRhs(const CLP& lp, int i) { return (lp.m_puCtrType[i] & CLP::CTR_HAS_RHS) != 0; }
inline bool hasSide(const CLP& lp, int i) { return (lp.m_puCtrType[i] & (CLP::CTR_HAS_LHS | CLP::CTR_HAS_RHS)) != 0; }
inline bool hasLo(const CLP& lp, int j) { return (lp.m_puVarType[j] & CLP::VAR_HAS_LB) != 0; }
inline bool hasUp(const CLP& lp, int j) { return (lp.m_puVarType[j] & CLP::VAR_HAS_UB) != 0; }
inline bool isInt(const CLP& lp, int j) { return (lp.m_puVarType[j] & CLP::VAR_INTEGER) != 0; }

} // namespace lines
} // namespace zorva

#endif
