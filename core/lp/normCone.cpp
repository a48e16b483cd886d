// Minimal for now: the norm-cone store as far as the default CLP::separate needs it.
// Records: [n, t, a (double in two ints, read with memcpy), J[0] .. J[n-1]].
#include "normCone.h"

#include <cmath>
#include <cstring>

#include "alloc.h"
#include "lp.h"

CNormCone::CNormCone(int m, int n, char* msgBuf)
    : m_piCtrMem(nullptr), m_pcMsgBuf(msgBuf), m_iCtrNum(0), m_iMemSize(0), m_iMemUsed(0) {
    static const char* const prefix = "CNormCone::CNormCone(): ";
    char local[256];
    char* buf = msgBuf != nullptr ? msgBuf : local;
    if (m < 0) m = 0;
    if (n < 0) n = 0;
    const long long size = static_cast<long long>(m) * (static_cast<long long>(n) + 4);
    m_piCtrMem = zorva::allocArray<int>(size, buf, prefix);
    m_iMemSize = static_cast<int>(size);
}

CNormCone::~CNormCone() { delete[] m_piCtrMem; }

int CNormCone::separate(bool isLp, CLP* lp, const double* x, int*& idx, double*& val, bool add, int maxCuts) {
    (void)isLp; // the CMIP branch (safeAddCut) is added with the MIP cut code
    int k = 0;
    int pos = 0;
    for (int r = 0; r < m_iCtrNum && pos < m_iMemUsed; ++r) {
        const int* rec = m_piCtrMem + pos;
        const int n = rec[0];
        const int t = rec[1];
        double a;
        std::memcpy(&a, rec + 2, sizeof(double));
        const int* J = rec + 4;
        pos += n + 4;
        double s = 0.0;
        for (int q = 0; q < n; ++q) s += x[J[q]] * x[J[q]];
        s = std::sqrt(s);
        if (!(s > a + x[t])) continue;
        if (!add) return k + 1;
        int nz = 0;
        for (int q = 0; q < n; ++q) {
            const int j = J[q];
            if (std::fabs(x[j]) > 1e-13) {
                val[nz] = x[j] / s;
                idx[nz] = j;
                ++nz;
            }
        }
        val[nz] = -1.0;
        idx[nz] = t;
        ++nz;
        lp->addNewRow(~k, CLP::CTR_NORM_CUT, -CLP::INF, a, nz, val, idx, true, 0, 0, true);
        ++k;
        if (k >= maxCuts) break;
    }
    return k;
}
