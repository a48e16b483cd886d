// Typed views of the shared work arrays of CLP and CMIP, and the borrow guards that check, in
// builds with ZORVA_CHECKS, that no two routines use the same part of such an array at once.
//
// The work arrays. CLP owns m_piAuxBuf and m_pdAuxBuf (m_iAuxBufLen elements each),
// m_pdAuxRowBuf (m_iAuxRowBufLen doubles), m_pdUd (column capacity doubles, the pivot row of the
// simplex), m_pdUb (one double per value position, the direction of the simplex) and m_pdNorm
// (the weights of the pricing rule, max(column capacity, value positions) doubles); CMIP adds
// m_pdColWork (2 x column capacity doubles) and m_pdLineWork (max(column capacity, 2 x row
// capacity) doubles). Many routines borrow them as scratch and state at their head which ranges
// they use and what they leave cleared. Several read a double array as ints, 64-bit words or
// bytes: the knapsack and parity separators keep a column-to-position map in m_pdNorm read as
// ints, the cut round keeps its duplicate list in m_pdAuxRowBuf (the count in the first 32 bits,
// the 64-bit hashes in the 8-byte slots 1..count), the presolve keeps row keys and hashes in
// m_pdAuxRowBuf and m_pdAuxBuf. WorkView gives such an array in each of these forms, with its
// size counted in elements of that form, so that the cast lives in this one place.
//
// Why reading a double array as ints is sound here. Every work array is allocated as raw storage
// of doubles (new[] of double or a char block sliced into doubles) and is never given to code that
// keeps a typed pointer into it beyond a borrow. Within one borrow a routine accesses a range
// through one element type only (ints, or doubles, or bytes; a range written as ints is read as
// ints), and the next borrower of the range writes it before it reads it, or reads it through the
// type it was left in (the maps "kept at -1 between uses" are always ints). The compiler never
// sees two types stored to and loaded from the same address inside one routine, so the type-based
// alias analysis has no pair of accesses to reorder. The storage is 8-byte aligned, which suits
// every form given out.
//
// Rows added to the LP write into three of the arrays. Every row that enters with a basis present
// (CLP::addNewRow with enterBasis, CLP::copyRow; hence every cut and every branching row) passes
// through enterRowOffSides, which at the new row's value position p = rows + extra rows writes
// m_pdUb[p] = 0 and, while the row norms are valid, m_pdNorm[p] = 1 and m_pdAuxBuf[p] = 0. A
// separator that keeps scratch in m_pdUb, m_pdNorm or m_pdAuxBuf beyond the value positions of
// the LP finds those entries overwritten after each row it adds; the row growth that an added row
// may cause moves all the arrays as well (callers take the addresses again after it). Scratch
// that must survive added rows belongs below the current value positions, or in an array that
// adding rows leaves alone (m_pdAuxRowBuf, m_pdColWork, m_pdLineWork).
//
// Borrows. A WorkBorrow names the array, the range it holds, and its holder (a string literal,
// usually the routine's qualified name). In builds with ZORVA_CHECKS the guard registers the
// range in a registry shared by all threads and releases it at the end of its scope (also when an
// exception passes); a second borrow of an overlapping range while the first is held throws a
// CDataException whose text names the array and both holders, like the other invariant checks of
// these builds. Ranges are compared by address, so a borrow of m_pdAuxBuf read as ints and one of
// the same storage read as doubles conflict when their bytes overlap, and two routines sharing
// an array in disjoint ranges (strong branching in m_pdColWork[n..2n) under a saved objective in
// m_pdColWork[0..n)) do not. A routine that hands a borrowed array to a callee as an argument keeps
// the borrow; the callee uses what it is given and borrows nothing of it. When an array moves
// (row or column growth while a borrow is held), the code that moves it calls
// zorva::workArrayMoved so that the borrows follow the data to its new address. Array names are
// compared as texts: a borrow names the member it holds ("m_pdAuxBuf", also when it reads it as
// ints). In builds without ZORVA_CHECKS a WorkBorrow is an empty object whose constructor and
// destructor do nothing and compile to nothing.
#ifndef ZORVA_WORK_VIEWS_H
#define ZORVA_WORK_VIEWS_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace zorva {

// A work array allocated as doubles, seen as doubles, ints, 64-bit words or bytes. The view does
// not own the storage; it is as valid as the pointer it was made from (a call that may add rows or
// columns may move the arrays: make the view again after it).
class WorkView {
public:
    WorkView(double* data, long long doubles) : m_pd(data), m_lDoubles(doubles < 0 ? 0 : doubles) {}

    double* doubles() const { return m_pd; }
    long long size() const { return m_lDoubles; }

    // The storage as elements of T (ints, 64-bit hashes, bytes), countOf<T>() of them. This is
    // the one place where the work arrays change their element type (see the head of this file).
    template <class T>
    T* as() const {
        static_assert(std::is_trivially_copyable<T>::value && alignof(T) <= alignof(double) &&
                          sizeof(double) % sizeof(T) == 0,
                      "a work array holds a whole number of trivial elements per double");
        return reinterpret_cast<T*>(m_pd);
    }
    template <class T>
    long long countOf() const {
        return m_lDoubles * static_cast<long long>(sizeof(double) / sizeof(T));
    }

    // The usual forms: 32-bit ints (two per double), 64-bit words (one per double), bytes (eight).
    int* ints() const { return as<int>(); }
    long long intCount() const { return countOf<int>(); }
    std::uint64_t* words() const { return as<std::uint64_t>(); }
    long long wordCount() const { return countOf<std::uint64_t>(); }
    unsigned char* bytes() const { return as<unsigned char>(); }
    long long byteCount() const { return countOf<unsigned char>(); }

    // The part from double first on (first within 0..size()).
    WorkView from(long long first) const { return WorkView(m_pd + first, m_lDoubles - first); }

private:
    static_assert(sizeof(double) == 8 && sizeof(int) == 4, "a double holds two ints");
    double* m_pd;
    long long m_lDoubles;
};

#ifdef ZORVA_CHECKS

// Registers the bytes [begin, begin + bytes) of the work array `array` as held by `holder`; throws
// CDataException when a held range overlaps them. Returns the registry slot (-1 for no bytes).
int acquireWorkRange(const char* array, const void* begin, std::size_t bytes, const char* holder);
// Releases a slot returned by acquireWorkRange (-1: nothing).
void releaseWorkRange(int slot) noexcept;
// The work array `array` moved from oldBegin to newBegin: its borrows that begin within
// [oldBegin, oldBegin + bytes) now hold the same offsets from newBegin. Only borrows taken under
// the same name move, so bytes may be any bound of the old size (the new size, when the old one is
// no longer known).
void workArrayMoved(const char* array, const void* oldBegin, std::size_t bytes, const void* newBegin) noexcept;
// Number of ranges held at present (all threads).
int heldWorkRanges() noexcept;

class WorkBorrow {
public:
    // Holds count elements of type T from data (an element of the array named array) for holder.
    // Both names must outlive the borrow (string literals do).
    template <class T>
    WorkBorrow(const char* array, const T* data, long long count, const char* holder)
        : m_iSlot(acquireWorkRange(array, data, count > 0 ? static_cast<std::size_t>(count) * sizeof(T) : 0,
                                   holder)) {}
    ~WorkBorrow() { release(); }
    // Gives the range back before the end of the scope; the destructor then does nothing.
    void release() noexcept {
        releaseWorkRange(m_iSlot);
        m_iSlot = -1;
    }
    WorkBorrow(const WorkBorrow&) = delete;
    WorkBorrow& operator=(const WorkBorrow&) = delete;

private:
    int m_iSlot;
};

#else

inline void workArrayMoved(const char*, const void*, std::size_t, const void*) noexcept {}

class WorkBorrow {
public:
    template <class T>
    WorkBorrow(const char*, const T*, long long, const char*) noexcept {}
    // Declared so that a guard that is only constructed counts as used.
    ~WorkBorrow() {}
    void release() noexcept {}
    WorkBorrow(const WorkBorrow&) = delete;
    WorkBorrow& operator=(const WorkBorrow&) = delete;
};

#endif

// The scratch arrays of one simplex run, held for the whole run: the pivot row m_pdUd, the
// direction m_pdUb, the weight update vector m_pdAuxBuf, the candidate list m_piAuxBuf and the
// row multipliers m_pdAuxRowBuf, each over its whole capacity (a run leaves nothing of them for
// anyone). A routine that keeps data in one of them across a simplex call is reported at the
// call. The weights in m_pdNorm are not scratch of the run but state it keeps between runs while
// m_bRowNormsValid / m_bColNormsValid hold: whoever writes other data into m_pdNorm leaves those
// flags false (the node LPs clear m_bRowNormsValid before each of their dual runs).
class SimplexScratchBorrows {
public:
    template <class LP>
    SimplexScratchBorrows(const LP& lp, const char* holder)
        : m_sPivotRow("m_pdUd", lp.m_pdUd, lp.m_iMaxColNum, holder),
          m_sDirection("m_pdUb", lp.m_pdUb, lp.basisCapacity(), holder),
          m_sWeightUpdate("m_pdAuxBuf", lp.m_pdAuxBuf, lp.m_iAuxBufLen, holder),
          m_sCandidates("m_piAuxBuf", lp.m_piAuxBuf, lp.m_iAuxBufLen, holder),
          m_sRowMults("m_pdAuxRowBuf", lp.m_pdAuxRowBuf, lp.m_iAuxRowBufLen, holder) {}

private:
    WorkBorrow m_sPivotRow;
    WorkBorrow m_sDirection;
    WorkBorrow m_sWeightUpdate;
    WorkBorrow m_sCandidates;
    WorkBorrow m_sRowMults;
};

} // namespace zorva

#endif
