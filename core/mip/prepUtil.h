// Small readers shared by the MIP preprocessing reductions (mipPreprocess.cpp, prep*.cpp).
//
// Every reduction works on the unscaled problem in the maximisation sense while preprocessing
// runs, between compressions: a row or column removed by a reduction (first-entry index -1) is
// still linked and is passed over. Ranges are read through loBoundOf/upBoundOf, so that a column
// held at 0 once a basis exists (a restart) shows its absent sides as infinite. The one-line tests
// of a row or column (rowLive, hasLhs, isInt, isBin and the like) come with prepLines.h.
#ifndef ZORVA_PREP_UTIL_H
#define ZORVA_PREP_UTIL_H

#include <cmath>

#include "cmip.h"
#include "misc.h"
#include "prepLines.h"

namespace zorva {
namespace prep {

using MISC::integralWithin;

// Both type bits that make a row's data integral: every column integer, every number integral.
constexpr unsigned int CTR_INTEGRAL_ROW = CMIP::CTR_ALL_INT | CMIP::CTR_INT_DATA;
inline bool integralRow(const CMIP& m, int i) { return (m.m_puCtrType[i] & CTR_INTEGRAL_ROW) == CTR_INTEGRAL_ROW; }

// The bits a row keeps when a reduction gives it a new kind: the CLP side and frame bits, the
// local bit and the bits from 0x4000000 up (rounded, in the pool, norm cut). The side bits are set
// again from the sides afterwards, so that they always agree with them.
constexpr unsigned int CTR_REWRITE_KEEP = 0xfc00003fu;

// A row with exactly one finite side read as sum a' x <= b': the right side as it is (sign +1),
// a left side negated (sign -1). False for a row with no finite side or with both.
inline bool oneSidedAsLe(const CMIP& m, int i, double& sign, double& b) {
    const bool l = hasLhs(m, i), r = hasRhs(m, i);
    if (l == r) return false;
    sign = r ? 1.0 : -1.0;
    b = r ? m.m_pdCtrSide[2 * i + 1] : -m.m_pdCtrSide[2 * i];
    return true;
}

} // namespace prep
} // namespace zorva

#endif
