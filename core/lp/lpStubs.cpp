// Stand-ins for CLP operations whose Parts come later. Each is the least body that links and
// behaves sanely. The developer who implements an operation deletes its stub from this file when
// providing the real one (and this file when it is empty).
#include <cmath>
#include <cstring>
#include <new>

#include "lp.h"
#include "misc.h"

// serializeMatrix: no state-file image yet.
void CLP::serializeMatrix(std::fstream&, bool) {}

// serializeTolVars: no state-file image yet.
void CLP::serializeTolVars(std::fstream&, bool) {}

// serializeFlags: no state-file image yet.
void CLP::serializeFlags(std::fstream&, bool) {}

// serialize: no state-file image yet.
void CLP::serialize(std::fstream&, bool) {}

