// The caller's column handles during preprocessing and in the postsolve replay.
//
// Preprocessing marks a removed column by a negative handle (deleteVariable gives it -r, r the
// number of its postsolve record), and compression maps such a column to that negative
// reference.  A caller may give a column any int as handle, so while preprocessing runs every
// column carries instead the index of its handle in the postsolve stack's handle table (>= 0);
// deleteVariable pushes that index as the record's tag and the replay reads the handle back.
// When preprocessing ends, the columns left get their own handles again.
#include <new>

#include "lp.h"
#include "prepStack.h"

CLP::PrepHandleScope::PrepHandleScope(CLP& lp) : m_lp(lp) {
    CPrepStack* stack = lp.m_pPrepStack;
    if (stack == nullptr) return;
    const int n = lp.m_iColNum;
    // Room first, so that no handle is replaced unless all of them are.
    try {
        stack->m_handles.reserve(stack->m_handles.size() + static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        throw new CMemoryException("CPrepStack::ReallocMemForStack");
    } catch (const std::length_error&) {
        throw new CMemoryException("CPrepStack::ReallocMemForStack");
    }
    for (int j = 0; j < n; ++j) lp.m_piVarHd[j] = stack->registerHandle(lp.m_piVarHd[j]);
    lp.m_bPrepHandleIds = true;
}

CLP::PrepHandleScope::~PrepHandleScope() {
    if (!m_lp.m_bPrepHandleIds) return;
    m_lp.m_bPrepHandleIds = false;
    const std::vector<int>& table = m_lp.m_pPrepStack->m_handles;
    const int n = m_lp.m_iColNum;
    for (int j = 0; j < n; ++j) {
        const int id = m_lp.m_piVarHd[j];
        // a column removed but not yet compressed away keeps its negative reference
        if (id >= 0 && static_cast<size_t>(id) < table.size()) m_lp.m_piVarHd[j] = table[static_cast<size_t>(id)];
    }
}

int CLP::postsolveColumnNum() const {
    return ((m_uPrepFlags & PREP_ON) && m_pPrepStack != nullptr) ? m_pPrepStack->m_iColRecNum : 0;
}
