// Thread counts for the MIP tests: a test asks for the threads its case needs, whatever the
// machine it runs on has.
#ifndef ZORVA_TEST_MIP_THREADS_H
#define ZORVA_TEST_MIP_THREADS_H

#include "cmip.h"

namespace testmip {

// Lets setThreadNum grant t threads whatever the machine has.
inline void forceThreads(CMIP& mip, int t) {
    mip.m_iNumberOfCores = t;
    mip.setThreadNum(t);
}

} // namespace testmip

#endif
