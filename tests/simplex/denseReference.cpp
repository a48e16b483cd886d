// The dense reference LP solver of the preprocessing tests, compiled into this test program too
// so that the solve tests compare against the same reference.
#include "../preproc/prepTestUtil.cpp"
