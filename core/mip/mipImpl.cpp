// The implication table's life on the CMIP side: freeing it, and renumbering it after a column
// compression.
//
// The master object (thread index 0) owns the table; the search clones share its pointer and only
// forget it. Preprocessing builds the table on the numbering of the columns at its last reset, so
// whoever compresses the matrix while the table exists renumbers it right after the compression;
// a table that cannot be renumbered is dropped (the search goes on without it, which only loses
// implications).
#include "cmip.h"
#include "impl.h"

void CMIP::freeImpl() {
    if (m_iThreadIdx == 0) delete m_pImpl;
    m_pImpl = nullptr;
}

// Work arrays: reads the column map that compressMatrix leaves in m_piAuxBuf[0..n_old), where n_old
// is at least the table's column count; writes none.
void CMIP::implAfterCompression() {
    if (m_pImpl == nullptr) return;
    if (!m_pImpl->remap(m_piAuxBuf)) freeImpl();
}
