// Kernels on 512-bit vectors: whether they run.
//
// A few hot loops have a second form that works on eight doubles at a time where the processor
// (and its operating system) offers 512-bit vectors. Each such form makes the same operations in
// the same order per element as its plain loop, so both give the same results to the last bit.
// The wide forms run by default wherever they are available; switching them off makes every kernel
// take its plain loop, which lets the tests compare the two on one machine.
#ifndef ZORVA_WIDE_KERNELS_H
#define ZORVA_WIDE_KERNELS_H

#if defined(__x86_64__) && defined(__GNUC__)
#define ZORVA_WIDE_KERNELS 1
#endif

namespace zorva {

// Whether the wide forms run: the processor offers them and they are not switched off.
bool wideKernelsActive();

// Switches the wide forms on (the default) or off for the whole process; returns the setting
// before. Meant for tests; a search in progress may see either setting.
bool enableWideKernels(bool on);

} // namespace zorva

#endif
