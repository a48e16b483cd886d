// Small tests on rows and columns that the MIP preprocessing reductions share (the structure
// reductions prepParallelCols.cpp, prepDisaggregate.cpp, prepFlows.cpp, prepIdenticalCols.cpp, and
// through prepUtil.h the others): the tests of core/lp/lineTests.h, named in namespace prep, and
// those of the MIP bits of the type words.
//
// During preprocessing a removed row or column keeps its entries in the pool and in the lists of
// the other lines until the next compression, with first-entry index -1: every scan of a line's
// entries passes over those of removed lines.
#ifndef ZORVA_PREP_LINES_H
#define ZORVA_PREP_LINES_H

#include "cmip.h"
#include "lineTests.h"

namespace zorva {
namespace prep {

using namespace zorva::lines;

// Column j carries the binary mark of the classification (VAR_BINARY).
inline bool isBin(const CMIP& m, int j) { return (m.m_puVarType[j] & CMIP::VAR_BINARY) != 0; }

// Marks row i as removed; compression drops it with its entries.
inline void removeRow(CMIP& m, int i) { m.m_piRowFirst[i] = -1; }

} // namespace prep
} // namespace zorva

#endif
