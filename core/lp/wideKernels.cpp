// Kernels on 512-bit vectors: the processor test and the switch (see wideKernels.h).
#include "wideKernels.h"

#include <atomic>

namespace zorva {

namespace {

// The switch is read by every solve, also in the threads of a search: an atomic keeps the reads
// well defined while a test changes it.
std::atomic<bool> wideKernelsOn{true};

bool processorOffersWideKernels() {
#ifdef ZORVA_WIDE_KERNELS
    static const bool offered = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0;
    }();
    return offered;
#else
    return false;
#endif
}

} // namespace

bool wideKernelsActive() { return processorOffersWideKernels() && wideKernelsOn.load(std::memory_order_relaxed); }

bool enableWideKernels(bool on) { return wideKernelsOn.exchange(on, std::memory_order_relaxed); }

} // namespace zorva
