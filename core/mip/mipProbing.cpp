// Probing.
#include "cmip.h"
