// The index sorts of SORT, built on the standard library's unstable introsort, and its partial
// selection, built on nth-element selection.
#include "Sort.h"

#include <algorithm>

namespace SORT {

// Only idx is reordered; key stays as it is and is read through the indices. With key {5, 2, 9},
// idx {0, 1, 2} becomes {1, 0, 2}.
void incSortInt(int n, int* idx, const int* key) {
    if (n <= 1) return;
    std::sort(idx, idx + n, [key](int a, int b) { return key[a] < key[b]; });
}

void decSortInt(int n, int* idx, const int* key) {
    if (n <= 1) return;
    std::sort(idx, idx + n, [key](int a, int b) { return key[a] > key[b]; });
}

void incSortLong(int n, int* idx, const long long* key) {
    if (n <= 1) return;
    std::sort(idx, idx + n, [key](int a, int b) { return key[a] < key[b]; });
}

// The keys must not be NaN, which would break the strict weak ordering std::sort requires.
void incSortDouble(int n, int* idx, const double* key) {
    if (n <= 1) return;
    std::sort(idx, idx + n, [key](int a, int b) { return key[a] < key[b]; });
}

void decSortDouble(int n, int* idx, const double* key) {
    if (n <= 1) return;
    std::sort(idx, idx + n, [key](int a, int b) { return key[a] > key[b]; });
}

void incSortPairs(int n, int* idx, const int* key) {
    if (n <= 1) return;
    std::sort(idx, idx + n, [key](int a, int b) {
        // Widened before doubling, since 2 * a leaves the int range from a = 1073741824 on.
        const int* ka = key + 2 * static_cast<long long>(a);
        const int* kb = key + 2 * static_cast<long long>(b);
        return ka[0] < kb[0] || (ka[0] == kb[0] && ka[1] < kb[1]);
    });
}

// Afterwards no entry before place k has a larger key than idx[k] and none after it a smaller one,
// but neither side is sorted. A k outside 0..n-1 leaves idx untouched.
void minK(int k, int n, int* idx, const double* key) {
    if (k < 0 || k >= n) return;
    std::nth_element(idx, idx + k, idx + n, [key](int a, int b) { return key[a] < key[b]; });
}

void maxK(int k, int n, int* idx, const double* key) {
    if (k < 0 || k >= n) return;
    std::nth_element(idx, idx + k, idx + n, [key](int a, int b) { return key[a] > key[b]; });
}

} // namespace SORT
