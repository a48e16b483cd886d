// The postsolve stack CPrepStack.
//
// Records of the reductions that remove or transform columns, replayed newest first to extend a
// solution of the reduced problem to the problem the caller built.  A record with n terms takes
// exactly 12n + 16 bytes, without padding, oldest record first in the buffer:
//
//     c (double) | coef[0..n-1] (doubles) | idx[0..n-1] (ints) | tag (int) | n (int)
//
// Because a record of odd n has a length of 4 modulo 8, the doubles of later records are not
// 8-byte aligned: they are always read and written with memcpy (use CPrepStack::coefAt to read a
// coefficient through the pointer that pop hands out).  The ints always lie on 4-byte boundaries.
//
// Column references: idx >= 0 is a column of the current problem (renumbered by
// updateExpressions at every compression); idx < 0 is the column of the (-idx)-th record whose tag
// is not -1, placed by the replay at m_iIndexOffset + idx.
//
// Record kinds (replay at position a = current number of columns):
//     tag >= 0   removed column:                   handle[a] = handleOf(tag); x[a] = c + sum coef_k x[idx_k]; a++
//     tag == -1  transformation (n = 1):           x[idx_0] = coef_0 x[idx_0] + c
//     tag <= -2  split of a merged column (n = 1): v = x[idx_0]; v < 0: x[a] = -v, x[idx_0] = 0;
//                                                  else x[a] = 0; handle[a] = handleOf((int)coef_0); a++
//
// Invariant: every removed column pushes exactly one record whose tag is not -1, so the number of
// columns of the reduced problem plus m_iColRecNum equals m_iIndexOffset.  Columns added to the
// closed problem keep their places: the replay starts behind them and takes negative references
// relative to n + m_iColRecNum (which is m_iIndexOffset when no column was added).
//
// Handle table: the caller's handles may be any int, negative ones included, while the tag of a
// column record must be >= 0.  A problem object therefore registers the handle of every removed
// column in the table (registerHandle) and pushes the table index as the tag (a split record
// keeps the table index of its removed column in coef_0); the replay reads the handle back.  A
// stack whose table is empty takes the tag (the coefficient) itself as the handle.
//
// Row operations (prepStackRowOps.cpp): beside the records of the columns, the preprocessing of a
// plain LP logs what it does to the rows, in order, naming rows by their handles: a multiple of an
// equation added to a row, a multiple of a row moved out of the objective, a row scaled, a row
// removed with the sides it gave to a row equal to it up to its sign, and a bound of a column
// tightened from a row (a singleton row turned into bounds among them). The primal replay needs none
// of them; undone newest first they carry the row duals of the reduced problem back to the rows as
// built (see lpFullDuals.cpp). The log is not part of the state-file image: a stack read from an
// image, or one whose log could not grow, reports it incomplete (rowOpsComplete false).
#ifndef ZORVA_PREPSTACK_H
#define ZORVA_PREPSTACK_H

#include <iosfwd>
#include <vector>

class CPrepStack {
public:
    // ---- members, in declaration order -----------------------------------
    char* m_pcMem;       // records back to back, oldest first; null for a default-constructed stack
    int m_iIndexOffset;  // number of columns when the stack was created
    int m_iColRecNum;    // records whose tag is not -1
    int m_iRecNum;       // records
    int m_iSize;         // bytes in use
    int m_iMaxSize;      // capacity of the buffer in bytes

    std::vector<int> m_handles; // handle table (prepStackHandles.cpp)

    // One operation on the rows, in the units of the problem as preprocessing sees it (unscaled,
    // objective maximised). Kinds and their meaning in the forward direction:
    //   ROW_ADDED     row  += factor * row other  (other is an equation)
    //   COST_MOVED    cost -= factor * row row    (the objective absorbs a multiple of an equation)
    //   ROW_SCALED    row  *= factor
    //   ROW_MERGED    row other is removed; row equals factor * row other (factor +1 or -1) and
    //                 took its left side from it when sides & MERGED_LHS, its right side when
    //                 sides & MERGED_RHS
    //   BOUND_LOWER,  the lower (upper) bound of the column whose handle id is other (its entry
    //   BOUND_UPPER   of m_handles during preprocessing) was tightened from row row, in which the
    //                 column has the coefficient factor; bound is the bound it had before
    //                 (-HUGE_VAL or +HUGE_VAL when it had none), tightened the bound it got
    struct RowOp {
        int kind;
        int row;
        int other;
        int sides;
        double factor;
        double bound;
        double tightened;
    };
    static constexpr int ROW_ADDED = 0;
    static constexpr int COST_MOVED = 1;
    static constexpr int ROW_SCALED = 2;
    static constexpr int ROW_MERGED = 3;
    static constexpr int BOUND_LOWER = 4;
    static constexpr int BOUND_UPPER = 5;
    static constexpr int MERGED_LHS = 1;
    static constexpr int MERGED_RHS = 2;
    std::vector<RowOp> m_rowOps; // oldest first
    bool m_bRowOps = false;      // preprocessing logs row operations
    bool m_bRowOpsLost = false;  // an operation could not be logged

    // Tag of a transformation record.
    static constexpr int TRANSFORM_TAG = -1;
    // Tag of a split record (any tag <= -2 is a split record).
    static constexpr int SPLIT_TAG = -2;

    // ---- construction ----------------------------------------------------------------
    // Empty stack, no buffer, all counts 0.
    CPrepStack();
    // Empty stack with offset indexOffset and a buffer of capacity bytes.
    // Throws CMemoryException "CPrepStack::AllocMem" (the stack is then left without a buffer),
    // CDataException for a negative capacity.
    CPrepStack(int indexOffset, int capacity);
    // Buffer of the other's capacity; offset, counts and used bytes copied.
    CPrepStack(const CPrepStack& other);
    CPrepStack& operator=(const CPrepStack&) = delete;
    virtual ~CPrepStack();

    // ---- records ---------------------------------------------------------------------
    // Appends a record (n coefficients and n indices copied; with n = 0 both may be null).
    // Grows the buffer to twice the size needed when it is too small.  Returns m_iColRecNum
    // after the push (1 for the first column-producing record).
    // Throws CMemoryException "CPrepStack::ReallocMemForStack" (stack unchanged) when the buffer
    // cannot grow, CDataException for n < 0 or a record beyond the int range of sizes.
    int push(int tag, double c, int n, int* idx, double* coef);

    // Reads the record that ends at byte position pos without changing the stack: sets tag, c
    // and n, points idx and coef into the buffer (both null when n = 0) and moves pos back to the
    // end of the previous record.  coef may be misaligned: read it with coefAt(coef, k).
    void pop(int& pos, int& tag, double& c, int& n, int*& idx, double*& coef) const;
    // The same for the term count and the index array only.
    void popCol(int& pos, int& n, int*& idx) const;

    // k-th coefficient behind a pointer handed out by pop (possibly unaligned).
    static double coefAt(const double* coef, int k);
    // Rewrites the k-th coefficient behind a pointer handed out by pop.
    static void setCoefAt(double* coef, int k, double v);

    // For every record, replaces each reference idx >= 0 by map[idx] (n = length of map, the
    // number of columns before the renumbering); negative references stay.
    void updateExpressions(int n, int* map);

    // Replays all records, newest first, starting with a = n (the values of the reduced problem
    // in x[0..n-1]); returns the final a.  handle and x need room for m_iIndexOffset entries.
    // The stack is not changed.  A record that would place a column at or beyond
    // m_iIndexOffset, or refer to one outside 0..m_iIndexOffset-1, throws CDataException.
    int extendSolution(int n, int* handle, double* x) const;

    // State-file image (host order): m_iIndexOffset, m_iColRecNum, m_iRecNum, m_iSize, m_iMaxSize
    // (five 4-byte ints), then the m_iSize bytes of the records.  Reading checks every size and
    // every record (counts, lengths, tags, references) before it installs anything: a short
    // stream or a damaged image throws CDataException and leaves the stack as it was.
    void serialize(std::iostream& stream, bool write);

    // ---- handle table (prepStackHandles.cpp) ----------------------------------------------
    // Appends hd to the table and returns its index (a valid column-record tag).  Throws
    // CMemoryException "CPrepStack::ReallocMemForStack" when the table cannot grow.
    int registerHandle(int hd);
    // The caller's handle of a column-record tag: the table entry, or the tag itself when the
    // table is empty.  Throws CDataException for a tag outside a non-empty table.
    int handleOf(int tag) const;

    // ---- row operations (prepStackRowOps.cpp) -------------------------------------------
    // Appends an operation when logging is on; a log that cannot grow is dropped and marked lost
    // (the duals then take their slower way), never an exception.
    void logRowOp(int kind, int row, int other, int sides, double factor, double bound = 0.0,
                  double tightened = 0.0) noexcept;
    // Whether the log holds every row operation of the preprocessing it recorded.
    bool rowOpsComplete() const { return m_bRowOps && !m_bRowOpsLost; }

    // ---- memory ----------------------------------------------------------------------
    // m_iMaxSize = size and a new buffer of size bytes (the old one is freed; the records and
    // the counts are lost).  Throws CMemoryException "CPrepStack::AllocMem" (stack then without a buffer).
    void allocMem(int size);
    // New buffer of size bytes (size >= m_iSize), the bytes in use copied, old buffer freed,
    // m_iMaxSize = size.  Throws CMemoryException "CPrepStack::ReallocMemForStack" (stack
    // unchanged).
    void reallocMem(int size);
    // With records and 3 m_iSize < 2 m_iMaxSize: shrinks the buffer to m_iSize bytes.  With no
    // record: frees the buffer and resets the capacity (and the size) to 0.  Else nothing.
    void adjustSize();

    // ---- helpers for tests and checks -------------------------------------------------
    // Bytes of a record of n terms: 12n + 16.
    static long long recordBytes(int n) { return 12LL * n + 16; }
    // Walks the records from the end and checks lengths, counts and references (the checks of
    // reading an image).  Returns null when consistent, else a short description.
    const char* checkRecords() const;
};

// Logs a row operation on stack, when there is one (rows are named by their handles).
inline void logRowOp(CPrepStack* stack, int kind, int row, int other, int sides, double factor,
                     double bound = 0.0, double tightened = 0.0) noexcept {
    if (stack != nullptr) stack->logRowOp(kind, row, other, sides, factor, bound, tightened);
}

#endif
