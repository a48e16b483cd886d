// bench_mpsNoProbing: mps_ZORVA's command with probing switched off in the MIP preprocessing, for
// bench_miplib's figures with probing on and off. Options, output and solution file are those of
// mps_ZORVA; nothing else differs.
#include "mps.h"

namespace {

void probingOff(CMPS& mps) { mps.setProbing(false); }

} // namespace

int main(int argc, char** argv) { return runMpsCommand(argc, argv, probingOff); }
