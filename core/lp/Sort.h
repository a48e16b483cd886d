// SORT sorts index arrays by key arrays and selects the index at a given place of the increasing or
// decreasing key order (partial selection). Neither is stable: indices with equal keys may come out
// in any order.
#ifndef ZORVA_SORT_H
#define ZORVA_SORT_H

namespace SORT {
void incSortInt(int n, int* idx, const int* key);
void decSortInt(int n, int* idx, const int* key);
void incSortLong(int n, int* idx, const long long* key);
void incSortDouble(int n, int* idx, const double* key);
void decSortDouble(int n, int* idx, const double* key);
// key holds pairs (key[2i], key[2i+1]); increasing by the first, ties by the second.
void incSortPairs(int n, int* idx, const int* key);
// Partial selection: idx[k] gets the index of place k in increasing (minK) / decreasing (maxK) order.
void minK(int k, int n, int* idx, const double* key);
void maxK(int k, int n, int* idx, const double* key);
} // namespace SORT

#endif
