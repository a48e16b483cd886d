// The handle table of the postsolve stack: the caller's handles of the removed columns, indexed
// by the tags of their column records.  A tag of a column record must be >= 0 (negative tags
// mark transformation and split records), while a caller may give a column any int as handle;
// the table lets every handle pass through preprocessing unchanged.
#include <climits>
#include <new>

#include "except.h"
#include "prepStack.h"

int CPrepStack::registerHandle(int hd) {
    if (m_handles.size() >= static_cast<size_t>(INT_MAX)) throw new CDataException("CPrepStack::registerHandle: too many handles");
    try {
        m_handles.push_back(hd);
    } catch (const std::bad_alloc&) {
        throw new CMemoryException("CPrepStack::ReallocMemForStack");
    }
    return static_cast<int>(m_handles.size() - 1);
}

int CPrepStack::handleOf(int tag) const {
    if (m_handles.empty()) return tag;
    if (tag < 0 || static_cast<size_t>(tag) >= m_handles.size())
        throw new CDataException("CPrepStack::handleOf: tag outside the handle table");
    return m_handles[static_cast<size_t>(tag)];
}
