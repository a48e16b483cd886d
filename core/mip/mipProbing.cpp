// Probing and the lifetime of the implication table.
#include "cmip.h"

// The implication-table family fills this (deleting m_pImpl); until then no table is ever made.
void CMIP::freeImpl() { m_pImpl = nullptr; }
