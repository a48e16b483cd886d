// The random MIPs of tests/support (randomMip.h) as models of the record oracle, for the record
// tests of the search that check them against enumeration.
#ifndef ZORVA_TEST_HEUR_RANDOM_MODEL_H
#define ZORVA_TEST_HEUR_RANDOM_MODEL_H

#include "oracle.h"
#include "randomMip.h"

namespace heurtest {

inline Model modelOf(const testrand::Mip& p) {
    Model s;
    s.n = static_cast<int>(p.cols.size());
    s.colHdBase = testrand::COL_HD;
    for (const testrand::Column& c : p.cols) {
        s.lo.push_back(c.lo);
        s.up.push_back(c.up);
        s.integer.push_back(c.integer);
    }
    for (const testrand::Row& r : p.rows) {
        Model::Row row{r.lhs, r.rhs, {}, {}};
        for (size_t j = 0; j < r.coef.size(); ++j)
            if (r.coef[j] != 0.0) {
                row.col.push_back(static_cast<int>(j));
                row.val.push_back(r.coef[j]);
            }
        s.rows.push_back(row);
    }
    return s;
}

} // namespace heurtest

#endif
