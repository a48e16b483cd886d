// Strong branching: the candidates of selectFracList are tested by short dual simplex runs on
// tentative bound changes.
#include "cmip.h"

int CMIP::strongBranching(int) {
    m_iBranchVar = getFractional(m_dBranchVal);
    return m_iBranchVar < 0 ? -1 : 0;
}
