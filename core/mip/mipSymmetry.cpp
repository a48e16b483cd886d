// Symmetry detection and the lifetime of the symmetry object.
#include "cmip.h"

// The symmetry family fills this (deleting m_pAut); until then no symmetry object is ever made.
void CMIP::freeAut() { m_pAut = nullptr; }
