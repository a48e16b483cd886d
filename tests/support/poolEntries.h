// The entry pool of a CLP as the caller knows it: every entry in pool order as (row handle, column
// handle, value), so that pools before and after a renumbering of rows and columns compare.
#ifndef ZORVA_TEST_POOL_ENTRIES_H
#define ZORVA_TEST_POOL_ENTRIES_H

#include <tuple>
#include <vector>

#include "lp.h"

namespace testlp {

using Triplet = std::tuple<int, int, double>; // (row handle, column handle, value)

inline std::vector<Triplet> entriesByHandle(const CLP& lp) {
    std::vector<Triplet> t;
    for (int e = 0; e < lp.m_iEntryNum; ++e)
        t.emplace_back(lp.m_piCtrHd[lp.m_piEntryRow[e]], lp.m_piVarHd[lp.m_piEntryCol[e]], lp.m_pdEntryVal[e]);
    return t;
}

} // namespace testlp

#endif
