// Step count of a walk over a constraint-kind list (m_piCtrNext).
//
// A kind list visits each row at most once, so a walk that takes more steps than there are rows
// has met a cycle. Such a walk would spin without end inside a separator or a branching rule,
// where the time limit is not looked at; it throws CDataException "<where>: a constraint-kind
// list does not end" instead.
#ifndef ZORVA_CTR_LIST_WALK_H
#define ZORVA_CTR_LIST_WALK_H

#include <cstdio>

#include "except.h"

namespace zorva {

class CtrListWalk {
public:
    CtrListWalk(int rows, const char* where) : m_iRows(rows), m_cpWhere(where) {}
    // Counts one visited row.
    void step() {
        if (++m_iSteps <= m_iRows) return;
        char text[200];
        std::snprintf(text, sizeof text, "%s: a constraint-kind list does not end", m_cpWhere);
        throw new CDataException(text);
    }

private:
    int m_iRows;
    const char* m_cpWhere;
    int m_iSteps = 0;
};

} // namespace zorva

#endif
