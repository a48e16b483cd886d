// CImpl, the implication table: for every literal of a binary column (the column at 0 or at 1) the
// literals of other columns it excludes, and for the columns that are not binary an implied lower
// and an implied upper bound that a literal may claim.
//
// Literals. A column literal +k stands for column k-1 at 1 and -k for column k-1 at 0; for a column
// that is not binary, +k stands for "above its implied upper bound" and -k for "below its implied
// lower bound". A binary literal +(c+1) / -(c+1) names the binary of binary index c (its rank among
// the table's binary columns, which are numbered in column order) at 1 / at 0. initClick, getClick
// and extendDeps speak binary literals, every other operation column literals.
//
// Rows. Binary index c owns row 2c (its literal at 0) and row 2c+1 (at 1). A row holds two bits per
// column: column j has bit 2j (its negative literal) and bit 2j+1 (its positive literal), that is bit
// 2(j mod 16) and 2(j mod 16)+1 of the 32-bit word j/16. A set bit for literal L in the row of
// literal a means that a and L never hold together: for a binary L an implication of the opposite
// literal, for a column that is not binary the claim that a implies its implied lower bound (bit of
// -k) or upper bound (bit of +k).
//
// Row storage. A table whose rows, all dense, take at most DENSE_BLOCK_WORDS words (setBlockLimit)
// keeps them so, in one block: row r at words r w .. r w + w - 1 (w = ceil(n/16)). In a larger
// table most rows hold few bits and a few (those of the probed literals that fix much) hold many,
// so each row takes whichever of two forms is smaller:
//   - sparse: the indices 2j / 2j+1 of its set bits, as a sorted head in an array of its own
//     whose capacity grows by doubling up to w entries, and an unordered tail of at most TAIL_MAX
//     entries kept inside the row's descriptor. A new index is appended to the tail; a full tail
//     is sorted and merged into the head before the next one. The symmetric half of an exclusion
//     (known to be absent, see setDep) so costs one write into the descriptor, and a head is
//     rewritten only once per TAIL_MAX insertions;
//   - dense: its w words of bits, as described above, in an array of its own.
// Such a row starts empty and sparse and turns dense when merging its tail would make its head
// exceed w entries (the size of the dense form); it never turns back until the table is reset or
// remapped. Either way the bits read in increasing index order are the columns in column order (a
// reader merges the head with a sorted copy of the tail on its stack, never rearranging the row),
// and a lookup is a scan of the tail and a binary search of the head (sparse) or one word (dense).
// Arrays are allocated per row, never per entry: the row word pointers with the table; the block,
// or the row descriptors (2b of them, ROW_BYTES each, kept once made) and the rows' arrays, by
// reset and while the table fills.
//
// Invariants: m_piDepNum of a row is its number of set bits; between two binary literals the table
// is symmetric; an implied bound starts as the column's own bound and only ever tightens; a literal
// whose claim has been overtaken by a stronger value has lost its bit.
//
// Columns the table does not know. The table knows the m_iVarNum columns it was last reset (or
// remapped) for, and as binaries only those that were binary then. A column that became binary
// later (an implied integer made binary at a restart, a generated column) has no rows: every
// operation that takes a column, a literal or a row checks it against the table, and a column the
// table does not know answers as a column without implications (nothing set, nothing found).
//
// Sizes. The rows take at most 2b * ceil(n/16) words, all of them dense; that bound is computed in
// 64 bits. A table whose bound exceeds MAX_TABLE_WORDS (the int range) is refused: getMem fails
// before allocating anything, the capacity becomes -1, and the owner drops the table.
//
// Failures: nothing throws. getMem, reset and remap report a failed allocation by returning false
// (the table is then unusable and its owner deletes it). A row that cannot grow while setDep or
// setVarBound records a bit keeps its old contents and the exclusion is not recorded in either
// direction (a missing exclusion only weakens what the table tells; the symmetry holds).
//
// Threads: only the thread that runs preprocessing and probing writes the table; during the search
// the threads read it (propagate, getAllDeps, initClick, getClick, isDep, the counts) without locks.
#ifndef ZORVA_IMPL_H
#define ZORVA_IMPL_H

#include <climits>
#include <cstddef>

class CImpl {
public:
    // Tolerance of setVarBound: a value within it of the stored implied bound is the same bound.
    static constexpr double BOUND_TOL = 1e-6;
    // LP weight a literal and its excluded literals must exceed for initClick / getClick to act.
    static constexpr double CLICK_MIN_WEIGHT = 1.01;
    // Violation a clique inequality needs at the LP point to be returned.
    static constexpr double CLICK_MIN_VIOLATION = 0.001;
    // A binary whose lower bound exceeds this is fixed at 1 (propagate).
    static constexpr double FIXED_AT_ONE = 0.5;
    // The numbers of binary columns for which a table is made.
    static constexpr int MIN_BIN_NUM = 2;
    static constexpr int MAX_BIN_NUM = 50000;
    // The largest number of bit words a table may hold.
    static constexpr long long MAX_TABLE_WORDS = INT_MAX;
    // The largest table (in words, 64 MB) kept as one block of dense rows.
    static constexpr long long DENSE_BLOCK_WORDS = 1LL << 24;
    static constexpr int COLS_PER_WORD = 16;

    // Sets n, b and the words per row, and allocates (getMem); reset must fill the table before use.
    CImpl(int n, int b);
    virtual ~CImpl();
    CImpl(const CImpl&) = delete;
    CImpl& operator=(const CImpl&) = delete;

    // Words of the bit rows of a table of n columns of which b are binary: 2b * ceil(n/16).
    static long long wordCount(int n, int b);
    // Whether a table of these sizes may be allocated (sizes sane, word count within the int range).
    static bool isSizeAllowed(int n, int b);
    // Whether a problem with b binary columns gets a table (MIN_BIN_NUM <= b <= MAX_BIN_NUM).
    static bool isBinNumAccepted(int b);
    // A new table for n columns of which b are binary, or null when b is not accepted or the
    // allocation fails. Never throws.
    static CImpl* create(int n, int b);

    // Allocates every array for the current sizes, without throwing: m_piColIdx, then m_piDepNum
    // with m_piBinCol, then the 2b row word pointers (all rows empty), then m_pdImplBd when b < n.
    // On failure frees what it got, sets m_iCapacity to -1 and returns false; on success
    // m_iCapacity is b. The rows' own storage is made by reset (and remap).
    bool getMem();
    // New sizes (reallocating when the arrays are too small; false when that fails), all rows and
    // counts cleared, the columns numbered: a column whose type word has a bit of mask is binary.
    // The binaries are counted from the mask (b is the count the caller expects). Each other
    // column's implied bounds start as its bounds from the pairs colBd; a side whose presence bit
    // (CLP::VAR_HAS_LB, CLP::VAR_HAS_UB) is clear in colType starts infinite (-+CLP::VAR_INF), since
    // once a basis exists a free column's stored bounds are 0.
    bool reset(int n, int b, unsigned int mask, const unsigned int* colType, const double* colBd);

    // Records that column literal a excludes column literal l (and l excludes a when l's column is
    // binary). Nothing happens when a's column is not a binary of the table or l's column is unknown.
    void setDep(int a, int l);
    // Records that column literal a excludes each of the count column literals of lits, with the
    // same result as setDep(a, lits[i]) for i = 0 .. count-1. A probe hands over all it learnt about
    // its literal at once: the writes of the symmetric halves go to rows spread over the whole
    // table, and the batch fetches the words of dense rows ahead of the writes.
    void setDeps(int a, const int* lits, int count);
    // Whether the bit of column literal l is set in row `row` (2c or 2c+1).
    bool isDep(int row, int l) const;
    // Clears the bit of column literal l in every row, lowering the counts of the rows that had it.
    void cleanColDeps(int l);
    // Records that binary literal a (column literal) implies the bound x on the column of l, which
    // is not binary: l < 0 "column >= x", l > 0 "column <= x". Returns true when x crosses the
    // other implied bound, so that the conflicts with the literals claiming it were recorded.
    bool setVarBound(int a, int l, double x);
    // Total number of set bits.
    int getDepNum() const;
    // Applies the row of binary column j, fixed in bd ([lower, upper] pairs by column), to bd.
    void propagate(int j, double* bd) const;
    // The binary columns a row implies, in column order: +k (column k-1 at 1) when the row excludes
    // its negative literal, else -k. Returns the count.
    int getBinDeps(int row, int* out) const;
    // The same over every column: +k raises column k-1 (to 1 or its implied lower bound), -k lowers
    // it (to 0 or its implied upper bound).
    int getAllDeps(int row, int* out) const;
    // Brings the implied bounds into scaled units: a finite implied bound (above -inf, below inf) of
    // a column that is not binary and has exponent e != 0 is multiplied by 2^-e.
    void scale(const signed char* colExp, double inf);
    // Collects into list the binaries whose literal binary literal a excludes, weighted by the LP
    // values x (by binary index); sign and w are by binary index. Returns the count of the sorted
    // list of binary literals, or 0 when the row is empty or the weight is at most CLICK_MIN_WEIGHT.
    int initClick(int a, int* list, const double* x, int* sign, double* w) const;
    // Builds one clique inequality sum(coef * column) <= rhs greedily from the k literals of
    // initClick in list; list and k lose the candidate the clique started from, so repeated calls
    // give further cliques. cols and coef need room for k + 1 entries (cols is the scratch of the
    // candidates). Returns -1 when the remaining weight is too small, 0 when the clique is not
    // violated enough, else the number of its members.
    int getClick(int a, int* list, const double* x, int& k, int* cols, double* coef, int& rhs) const;
    // Adds the exclusions between literals that imply opposite values of a common binary; work holds
    // 2b ints (the literals implying the binary at 1 from the front, those implying it at 0 from
    // the back). Returns the number of rows extended.
    int extendDeps(int* work);

    // Renumbers the table after a column compression: colMap[j] (j < m_iVarNum) is the new index of
    // column j or negative when it was removed; the surviving columns must keep their order and
    // take the first new indices. The bits and implied bounds of removed columns go. False when the
    // map does not have that form or the new arrays cannot be allocated (the table is then left as
    // it was and must be dropped by its owner).
    bool remap(const int* colMap);

    // The largest table (in words) the next reset keeps as one block of dense rows; DENSE_BLOCK_WORDS
    // unless set otherwise (0 makes every table keep its rows sparse or dense one by one).
    void setBlockLimit(long long words) { m_lBlockLimit = words; }

    // The binary index of column j, or -1 when j is not a binary column of the table.
    int binIdxOf(int j) const {
        return j >= 0 && j < m_iVarNum && m_piColIdx[j] < m_iBinNum ? m_piColIdx[j] : -1;
    }
    // The column of binary index c.
    int binColOf(int c) const { return m_piBinCol[c]; }
    // Number of literals excluded by column j at 1 (up) or at 0; 0 for a column the table does not
    // know as binary.
    int getLiteralDepNum(int j, bool up) const;
    // The implied lower / upper bound of a column of the table that is not binary.
    double getImplLoBound(int j) const { return m_pdImplBd[2 * (m_piColIdx[j] - m_iBinNum)]; }
    double getImplUpBound(int j) const { return m_pdImplBd[2 * (m_piColIdx[j] - m_iBinNum) + 1]; }

    double* m_pdImplBd;          // [2(n - b)] implied [lower, upper] by index - b; null when b == n
    int* m_piColIdx;             // [n] binaries 0..b-1, the other columns b, b+1, ... in column order
    int* m_piDepNum;             // [2b] set bits per row
    int* m_piBinCol;             // [b] column of each binary index (behind m_piDepNum)
    int m_iCapacity;             // binaries the arrays were allocated for; -1 after a failure
    int m_iBinNum;               // b
    int m_iVarNum;               // n
    int m_iRowWordNum;           // w = ceil(n / 16), the words of a dense row

private:
    // Bytes of a row's descriptor (four cache lines) and the tail entries they leave room for. The
    // longer the tail, the rarer the merges, which move the head entries above the merged ones.
    static constexpr int ROW_BYTES = 256;
    static constexpr int TAIL_MAX = (ROW_BYTES - 20) / 4;
    // One sparse row: its sorted head in `bits` (capacity `cap` entries, `head` in use; null
    // before its first merge) and its unordered tail in `tail` (`tailNum` in use); m_piDepNum of
    // the row is head + tailNum. `bits` is allocated with malloc / realloc so that a row grows
    // without throwing.
    struct alignas(64) Row {
        unsigned int* bits = nullptr;
        int cap = 0;
        int head = 0;
        int tailNum = 0;
        unsigned int tail[TAIL_MAX] = {};
    };
    static_assert(sizeof(Row) == ROW_BYTES, "a row's descriptor fills whole cache lines");
    // Entries a sparse head gets at its first merge.
    static constexpr int MIN_ROW_CAP = 16;
    // How many literals ahead setDeps fetches the memory of the symmetric halves.
    static constexpr int PREFETCH_AHEAD = 64;
    // A block of at least this many bytes is aligned to it and asks the system for huge pages: the
    // symmetric halves of the exclusions touch rows all over the block, and with small pages
    // nearly every such write would also miss the address translation cache.
    static constexpr std::size_t HUGE_PAGE_BYTES = std::size_t(1) << 21;

    Row* m_pRows;             // [2 m_iCapacity] the sparse rows (first 2b in use); null while unneeded
    unsigned int** m_ppWords; // [2 m_iCapacity] the words of each dense row, null for a sparse one
                              // (all null while the table is kept as one block)
    unsigned int* m_puBlock;  // the words of all rows when the table is kept as one block
    long long m_lBlockLimit;  // see setBlockLimit
    int m_iVarCapacity; // columns the arrays were allocated for
    int m_iBdCapacity;  // non-binary columns the implied bounds were allocated for

    void freeMem();
    // The words of row r when it is dense, else null. A block row's address is computed, not
    // loaded, so that filling a block table costs one memory access per bit, as a plain array.
    unsigned int* denseWords(int r) const {
        return m_puBlock != nullptr ? m_puBlock + static_cast<std::size_t>(r) * m_iRowWordNum : m_ppWords[r];
    }
    // Frees every row's arrays and the block, leaving the rows empty and sparse (the counts are
    // the caller's).
    void releaseRows();
    // Starts every row empty for the current sizes: dense in one block when the table fits in
    // the block limit, else sparse. False when the block cannot be allocated.
    bool startRows();
    void swapWith(CImpl& other);
    // Asks for the word that writing bit e into the row of column literal l touches when that row
    // is dense. Sparse rows are not fetched ahead: their descriptors are large, and fetching them
    // for every literal of a long batch pushes the probe's own data out of the caches.
    void prefetchHalf(int l, unsigned int e) const;
    // The row of a column literal of a binary of the table, or -1.
    int rowOfColLiteral(int a) const;
    // Whether column literal l names a column of the table.
    bool knowsLiteral(int l) const;
    // Whether bit e (2j or 2j+1) is set in row r.
    bool testBit(int r, unsigned int e) const;
    // Column j's two bits in row r (NEG_BIT, POS_BIT of impl.cpp).
    unsigned int pairOf(int r, int j) const;
    // Sets bit e in row r, growing the row as needed; true when it was clear and is now set, false
    // when it was set already or the row could not grow. `absent` tells that e is known not to be
    // in the row (the symmetric half of setDep, a renumbering), which spares its search.
    bool setBit(int r, unsigned int e, bool absent);
    // Merges the tail of sparse row r into its head, growing the head's array or turning the row
    // dense when the head would outgrow the dense form; false when memory runs out (the row is
    // then unchanged).
    bool mergeTail(int r);
    // Clears bit e in row r; true when it was set.
    bool clearBit(int r, unsigned int e);
    // Turns sparse row r into its dense form; false when the words cannot be allocated.
    bool makeDense(int r);
    // The column literal of a binary literal.
    int colLiteralOf(int binLit) const;
    // Lists the columns with a bit in row r: out gets +k / -k by the rule of getBinDeps, over the
    // binaries only (binOnly) or over every column.
    int listDeps(int row, int* out, bool binOnly) const;
    // Calls f(column, its two bits) for every column with a bit in row r, in column order.
    template <class F>
    void forEachDep(int r, F&& f) const;
};

#endif
