// The log of row operations of the postsolve stack (see prepStack.h): appended by the LP
// reductions that change rows as a whole, read newest first by the duals of the problem as built.
#include <new>

#include "prepStack.h"

void CPrepStack::logRowOp(int kind, int row, int other, int sides, double factor, double bound,
                          double tightened) noexcept {
    if (!m_bRowOps || m_bRowOpsLost) return;
    try {
        m_rowOps.push_back(RowOp{kind, row, other, sides, factor, bound, tightened});
    } catch (const std::bad_alloc&) {
        // An incomplete log is useless: its memory goes back at once.
        std::vector<RowOp>().swap(m_rowOps);
        m_bRowOpsLost = true;
    }
}
