// Cut simplification, coefficient reduction with classification, and integral scaling of a cut.
#include "cmip.h"

unsigned int CMIP::simplifyCut(int&, double*, int*, double&, bool) { return 0; }

unsigned int CMIP::classifyAndReduceCoeff(int&, double*, int*, double&, bool, bool) { return 0; }

bool CMIP::makeCutCoeffIntegral(int, double*, int*, double&, int) { return false; }
