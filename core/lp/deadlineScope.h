// The deadline of the loops of one piece of work (a preparation, an optimize): CDeadlineScope
// sets m_lDeadline of a problem for its lifetime and gives back the deadline it found on every way
// out, so that a scope opened inside another one (preprocessing again at a restart of the search)
// leaves the outer deadline in force, and work the caller starts later on the object is not
// bounded by a piece of work that is over.
#ifndef ZORVA_DEADLINE_SCOPE_H
#define ZORVA_DEADLINE_SCOPE_H

#include "lp.h"

class CDeadlineScope {
public:
    CDeadlineScope(CLP& lp, long long deadline) : m_rLp(lp), m_lOuter(lp.m_lDeadline) { lp.m_lDeadline = deadline; }
    ~CDeadlineScope() { m_rLp.m_lDeadline = m_lOuter; }
    CDeadlineScope(const CDeadlineScope&) = delete;
    CDeadlineScope& operator=(const CDeadlineScope&) = delete;

private:
    CLP& m_rLp;
    long long m_lOuter;
};

#endif
