// Thread count and message switches of CMIP: the number of online processors, setThreadNum and
// switchMipInfoMsg.
#include <unistd.h>

#include <climits>

#include "cmip.h"
#include "tree.h"

// sysconf answers -1 when it cannot tell and may answer 0 on odd systems; a search still needs the
// calling thread, so such answers count as one processor.
int CMIP::coreCountFrom(long answer) {
    if (answer < 1) return 1;
    if (answer > INT_MAX) return INT_MAX;
    return static_cast<int>(answer);
}

int CMIP::getNumberOfCores() { return coreCountFrom(sysconf(_SC_NPROCESSORS_ONLN)); }

// n in 1..cores-1 is taken as asked, anything else means every processor; the build's thread cap
// bounds the result, and at least the calling thread always searches.
void CMIP::setThreadNum(int n) {
    int t = (n > 0 && n < m_iNumberOfCores) ? n : m_iNumberOfCores;
    if (t > THREAD_CAP) t = THREAD_CAP;
    if (t < 1) t = 1;
    m_iThreadNum = t;
}

void CMIP::switchMipInfoMsg(bool root, bool tree) {
    if (root) m_uMsgMask &= ~MSG_NO_MIP_ROOT;
    else m_uMsgMask |= MSG_NO_MIP_ROOT;
    if (tree) m_uMsgMask &= ~MSG_NO_MIP_TREE;
    else m_uMsgMask |= MSG_NO_MIP_TREE;
    // A silent object prints no progress line, whichever lines are switched on.
    if (m_pTree != nullptr) m_pTree->setPrintInfo(tree && !(m_uMsgMask & MSG_SILENT));
}
