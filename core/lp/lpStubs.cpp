// Placeholder bodies of the CLP operations that write and read the LP image of the state file.
// Each is the least body that links and behaves sanely: it writes and reads nothing. An operation
// that gets its real body elsewhere is deleted from this file (and the file when it is empty).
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

