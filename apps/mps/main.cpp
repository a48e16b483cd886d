// mps_ZORVA: the command-line solver (the command itself is runMpsCommand, mpsCommand.cpp).
#include "mps.h"

int main(int argc, char** argv) { return runMpsCommand(argc, argv, nullptr); }
