// Small tests on rows and columns that the structure reductions of MIP preprocessing share
// (prepParallelCols.cpp, prepDisaggregate.cpp, prepFlows.cpp, prepIdenticalCols.cpp).
//
// During preprocessing a removed row or column keeps its entries in the pool and in the lists of
// the other lines until the next compression, with first-entry index -1: every scan of a line's
// entries passes over those of removed lines.
#ifndef ZORVA_PREP_LINES_H
#define ZORVA_PREP_LINES_H

#include "cmip.h"

namespace zorva {
namespace prep {

inline bool rowLive(const CMIP& m, int i) { return m.m_piRowFirst[i] >= 0; }
inline bool colLive(const CMIP& m, int j) { return m.m_piColFirst[j] >= 0; }
inline bool hasLhs(const CMIP& m, int i) { return (m.m_puCtrType[i] & CLP::CTR_HAS_LHS) != 0; }
inline bool hasRhs(const CMIP& m, int i) { return (m.m_puCtrType[i] & CLP::CTR_HAS_RHS) != 0; }
inline bool isInt(const CMIP& m, int j) { return (m.m_puVarType[j] & CLP::VAR_INTEGER) != 0; }
inline bool isBin(const CMIP& m, int j) { return (m.m_puVarType[j] & CMIP::VAR_BINARY) != 0; }

// Marks row i as removed; compression drops it with its entries.
inline void removeRow(CMIP& m, int i) { m.m_piRowFirst[i] = -1; }

} // namespace prep
} // namespace zorva

#endif
