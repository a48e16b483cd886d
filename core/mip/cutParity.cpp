// Parity cuts (cut type 9): the separator that autoCuts calls while the parity list is not empty.
#include "cmip.h"

// The separator of this family is not built yet: a round finds no parity cut.
int CMIP::parityCuts() { return 0; }
