// The MIP parts of the state file.
#include "cmip.h"

// The state-file family fills this; until then the LP image alone is handled.
void CMIP::serializeMatrix(std::fstream& stream, bool write) { CLP::serializeMatrix(stream, write); }

// The state-file family fills this; until then the LP image alone is handled.
void CMIP::serializeTolVars(std::fstream& stream, bool write) { CLP::serializeTolVars(stream, write); }

// The state-file family fills this; until then the LP image alone is handled.
void CMIP::serializeFlags(std::fstream& stream, bool write) { CLP::serializeFlags(stream, write); }

// The state-file family fills this; until then the LP image alone is handled.
void CMIP::serialize(std::fstream& stream, bool write) { CLP::serialize(stream, write); }
