// The infeasibility certificate that a CLP gives (whyLpInfeasible), checked against the rows and
// bounds of the problem as the caller built it: the certificate must name every row and column of
// that problem once, by the handles the caller gave them, and its multipliers must prove
// infeasibility (testmps::checkInfeasibility), with or without preprocessing.
#ifndef ZORVA_TEST_CERT_CHECK_H
#define ZORVA_TEST_CERT_CHECK_H

#include <vector>

#include "mpsData.h"

class CLP;

namespace testmps {

// rowHandle[i] and colHandle[j] are the handles given to row i and column j of p; empty vectors
// mean that every handle is its index. A missing certificate, a certificate of other lines than
// p's, or one that proves nothing fails with the reason in why.
Farkas checkLpCertificate(CLP& lp, const Problem& p, double tol, const std::vector<int>& rowHandle = {},
                          const std::vector<int>& colHandle = {});

} // namespace testmps

#endif
