// A small MIP of the tests (mipProblem.h) as MPS text that mps_ZORVA reads back as the same
// problem, for reproducing a failing case by hand.
//
// The lines keep the fixed columns of MPS, so that other solvers read the file too. Columns are
// named C0, C1, ... and rows R0, R1, ... in their order; integer columns stand between
// 'MARKER' lines; every bound is written out (FX, FR, MI, LO, UP, and PL for an integer column
// without an upper bound, which some readers would make binary otherwise). MPS minimises: a problem that maximises
// is written with its costs negated (a comment line says so), so the optimum of the file is minus
// the problem's. SOS rows and norm cones have no MPS form here and are refused with
// std::invalid_argument, as is an objective constant.
#ifndef ZORVA_TEST_MIP_MPS_H
#define ZORVA_TEST_MIP_MPS_H

#include <string>

#include "mipProblem.h"

namespace testmip {

std::string toMps(const Problem& p, const std::string& name);

} // namespace testmip

#endif
