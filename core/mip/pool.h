// CPool, the pool of cuts and generated columns shared by the search threads, with its records
// structCtr and their entries structEntry.
//
// Storage: the records lie packed in m_pCtr[0..m_iCtrNum-1]; their entries lie in one flat array
// m_pEntry[0..m_iEntryNum-1], in the order of the records, with gaps only where deleted records
// had theirs (m_iGarbageNum entries). A record is named by its handle, which never changes while
// the record lives: m_piHdPos[h] is the position of the record of handle h, and for a free handle
// the next free handle (a list headed by m_iFreeHd, NIL at its end). Compaction and growth move
// records and entries but keep every handle.
//
// Record states (m_uState): STATE_WRITING from the reservation of addCtr until its filling ends,
// STATE_COMPLETE from then on, STATE_DELETED once dropped (its place and entries are reclaimed by
// the next compaction, which also frees its handle). The state word of a record is written last
// with release semantics and read first with acquire semantics: a reader that sees
// STATE_COMPLETE sees the whole record, and a reader looks at no other field before the state.
//
// Use counters: every use of a record (a copy of it in a search thread's LP, or a reference from
// a node stored in the tree) is counted in exactly one slot m_iUse[t], the slot of the thread t
// that took it, and is given back to that same slot, whichever thread gives it back: the thread
// that frees a stored node releases the uses into the slot of the thread that stored the node
// (callers keep that slot with the node). All counter changes are atomic, so a release into
// another thread's slot under the read lock is safe, and a release never takes a count below
// zero (it is refused and reported instead). The top bit USE_MARK of a thread's slot marks, for
// the time of one pool separation by that thread, the records already in its LP; a marked slot
// is negative, and separate skips such a record for that thread. A complete record owned by a node
// whose counters are all zero is used by nobody and may be dropped when the record array is full.
//
// Owner buckets: m_iOwnerCount[b] counts the complete records owned by a node above 0 whose owner
// falls into bucket b (ownerBucket). fill raises the count atomically, just before it stores
// STATE_COMPLETE; every change from STATE_COMPLETE to STATE_DELETED (under the write lock) lowers
// it; reset, the copy constructor and reading an image set the counts afresh. Under the write
// lock the counts are exact. delAllCtrsForNode reads its node's bucket without a lock and leaves
// at once when it is zero: most finished nodes own no pooled row, and then neither the pool lock
// nor a walk over the pool is needed. A record of that node still being filled by another thread
// at that moment is treated as if its filling came after the deletion, which the write lock could
// equally have ordered so.
//
// Locks: m_sPoolLock for writing during a reservation that finds an array short, deletion, the
// write-locked counter operations, compaction and growth; for reading during separation, copying
// out, a reservation that finds room in both arrays, the filling phase of addCtr and the
// read-locked counter operations. A reservation under the read lock also holds m_sPlaceLock, the
// innermost lock of the pool, which serialises the adding threads: under it they change the free
// handles, m_iEntryNum and, stored last with release semantics, m_iCtrNum. Readers load m_iCtrNum
// with acquire semantics and look at no record at or behind it. Growth also takes the memory
// mutex m_pMemMutex (when set) inside the write lock. A tree lock is taken before the pool lock, and
// separate calls CTree::inSubTree (node-array read lock) while it holds the pool read lock.
// serialize and reset take no lock: they run outside the search.
//
// Allocation failures throw CMemoryException with the text built in a 128-character buffer of
// the pool's own (the method's prefix, then as much of the allocator's message as fits); every
// lock taken is released first and the pool keeps its previous arrays.
#ifndef ZORVA_POOL_H
#define ZORVA_POOL_H

#include <pthread.h>

#include <iosfwd>

#include "mipLocks.h"

#ifndef ZORVA_THREAD_CAP
#error "ZORVA_THREAD_CAP must be defined by the build (the search's thread cap)"
#endif

class CTree;

// One entry of a pooled line: the column of a pooled row, or the row of a pooled column.
struct structEntry {
    int m_iCol;
    double m_dVal;
};

// One pooled row or column.
struct structCtr {
    int m_iHd;               // handle: the caller's permanent name of the record
    unsigned int m_uState;   // STATE_WRITING, STATE_COMPLETE or STATE_DELETED (atomic access)
    signed char m_cScale;    // power-of-two scale exponent of the line, kept unchanged
    int m_iNode;             // -1: a column; 0: a row valid everywhere; else the owning node
    int m_iSize;             // number of entries
    int m_iUse[ZORVA_THREAD_CAP]; // uses per search thread (atomic access); top bit: marked
    unsigned int m_uType;    // the caller's type word; bit SKIP_BIT keeps the record from separation
    double m_dLhs;           // a row's left side; a column's cost
    double m_dRhs;           // a row's right side; a column's upper bound
    structEntry* m_pEntry;   // the record's range of the pool's entry array
};

class CPool {
public:
    // ---- constants ----------------------------------------------------------
    static const int NIL;                                     // end of the free-handle list
    static constexpr int THREAD_CAP = ZORVA_THREAD_CAP;       // use counters per record
    static constexpr unsigned int STATE_WRITING = 0x20000000u;
    static constexpr unsigned int STATE_COMPLETE = 0x40000000u;
    static constexpr unsigned int STATE_DELETED = 0x10000000u;
    // Owner of a pooled column; owner of a row valid everywhere.
    static constexpr int OWNER_COLUMN = -1;
    static constexpr int OWNER_GLOBAL = 0;
    // Type bit (CTR_KEEP for rows) that keeps a record from separation.
    static constexpr unsigned int SKIP_BIT = 0x1u;
    // Top bit of a use counter: the record is in the thread's LP (during pool separation).
    static constexpr unsigned int USE_MARK = 0x80000000u;
    // Growth factors: the first GROWTH_FAST_STEPS growths of an array multiply by
    // GROWTH_FAST_FACTOR, every later one by GROWTH_SLOW_FACTOR.
    static constexpr int GROWTH_FAST_STEPS = 2;
    static constexpr int GROWTH_FAST_FACTOR = 4;
    static constexpr int GROWTH_SLOW_FACTOR = 2;
    // Entries are compacted before the entry array grows when the garbage exceeds one
    // GARBAGE_SHARE-th of the entry capacity.
    static constexpr int GARBAGE_SHARE = 4;
    // Size of the pool's own message buffer (prefix and allocator text at most 127 characters).
    static constexpr int MSG_BUF_LEN = 128;
    // Bytes of a record and of an entry in the image.
    static constexpr int RECORD_IMAGE_BYTES = 48 + 4 * THREAD_CAP;
    static constexpr int ENTRY_IMAGE_BYTES = 16;
    static constexpr int IMAGE_HEADER_BYTES = 20;
    // Buckets of the owner counts (a power of two).
    static constexpr int OWNER_BUCKETS = 4096;

    // ---- members, in declaration order -----------------------------------
    int m_iMaxCtrNum;        // record capacity (also the size of the handle map)
    int m_iMaxEntryNum;      // entry capacity
    int m_iEntryNum;         // entries in use (deleted records' entries included)
    int m_iGarbageNum;       // entries of deleted records not yet reclaimed
    int m_iEntryGrowthNum;   // growths of the entry array
    int m_iCtrGrowthNum;     // growths of the record array
    int m_iFreeHd;           // head of the free-handle list, NIL when empty
    int m_iCtrNum;           // records in use
    int* m_piHdPos;          // handle map (m_iMaxCtrNum entries), owned
    structCtr* m_pCtr;       // records (m_iMaxCtrNum), owned
    structEntry* m_pEntry;   // entries (m_iMaxEntryNum), owned
    double m_dPoolViolTol;   // violation a record must reach to be separated
    CTree* m_pTree;          // search tree for the subtree test, borrowed
    // The locks lie on cache lines of their own (see mipLocks.h), away from the fields that every
    // reader reads.
    alignas(LOCK_CACHE_LINE) pthread_rwlock_t m_sPoolLock;  // guards records, handle map and counters
    alignas(LOCK_CACHE_LINE) pthread_mutex_t* m_pMemMutex;  // the search's memory mutex, borrowed; null outside the search
    std::ostream* m_pLogStream;    // log stream of the owner, borrowed; null: no log lines
    int m_iOwnerCount[OWNER_BUCKETS]; // complete node-owned records per owner bucket (atomic access)
    alignas(LOCK_CACHE_LINE) pthread_mutex_t m_sPlaceLock; // serialises reservations under the read lock

    // ---- construction -------------------------------------------------------------
    // Pool for maxCtrs records and maxEntries entries (each at least 1 is allocated). Throws
    // CMemoryException ("CPool::allocMemForConstraints: ", "CPool::allocMemForEntries: ") and
    // then holds nothing; CDataException for a negative capacity.
    CPool(int maxCtrs, int maxEntries, double violTol, CTree* tree, std::ostream* log);
    // Empty pool without arrays, to be filled by serialize(stream, false).
    CPool();
    // Compacted copy: deleted records left out, entries packed, same capacities, counters,
    // tolerance, log stream, memory mutex and free handles (the left-out records' handles are
    // added to them); a lock of its own; no tree link.
    CPool(const CPool& other);
    CPool& operator=(const CPool&) = delete;
    virtual ~CPool();

    // Empties the pool (records, entries, garbage, growth counts, free handles, memory mutex);
    // capacities and arrays stay. No lock.
    void reset();
    void setTree(CTree* tree) { m_pTree = tree; }
    void setMemMutex(pthread_mutex_t* mutex) { m_pMemMutex = mutex; }
    void setViolTol(double tol) { m_dPoolViolTol = tol; }

    // ---- records ----------------------------------------------------------------------
    // Stores a row of n entries (cols[k], vals[k]) owned by owner (0: valid everywhere) and
    // returns its handle; lock true counts one use by thread at once. Reservation and filling
    // under the read lock; the reservation takes the write lock instead when an array is short,
    // and may then drop unused node records, compact and grow.
    int addCtr(int thread, int n, double* vals, int* cols, double lhs, double rhs, int scaleExp,
               unsigned int type, int owner, bool lock);
    // addCtr for a column (owner OWNER_COLUMN): cost in m_dLhs, upper bound in m_dRhs.
    int addColumn(int thread, int n, double* vals, int* rows, double cost, double up, int scaleExp,
                  unsigned int type, bool lock);
    // Copies record hd out (read lock): sides, type, scale exponent and its entries; with a map
    // (colMap, n entries) each index becomes its position in the map and unmapped entries are left
    // out, without one negative indices are left out. lock true counts one use by thread.
    // Returns the number of entries written.
    int getCtr(int thread, int hd, int n, int* colMap, unsigned int& type, int& scaleExp,
               double* vals, int* cols, double& lhs, double& rhs, bool lock);
    // getCtr for a pooled column: cost from m_dLhs, up from m_dRhs, lo = 0.
    int getColumn(int thread, int hd, int n, int* rowMap, unsigned int& type, int& scaleExp,
                  double* vals, int* rows, double& cost, double& lo, double& up, bool lock);
    // Finds the next record after handle hd (hd < 0: from the first) that is a complete row
    // without SKIP_BIT, not marked or otherwise negative for thread, valid at node and violated by
    // x by at least m_dPoolViolTol; moves hd to it, counts a use by thread and returns its number
    // of entries (0: none left). Read lock.
    int separate(int thread, int node, int n, int* colMap, double* x, int& hd, unsigned int& type,
                 int& scaleExp, double* vals, int* cols, double& lhs, double& rhs);
    // Violation test of one record: writes its mapped entries to vals/cols and its sides to
    // lhs/rhs; returns the number written when the activity lies at least m_dPoolViolTol beyond a
    // side, else 0.
    int verifyCtr(structCtr* rec, int n, int* colMap, double* x, double* vals, int* cols,
                  double& lhs, double& rhs);
    // Position of col in map[0..n-1] (linear search); -1 when absent or n < 1.
    static int getColInd(int n, int* map, int col);
    // Deletes every complete record owned by node (write lock; no lock at all when the owner
    // counts show that node owns no record).
    void delAllCtrsForNode(int node);
    // Bucket of the owner counts for a node above 0.
    static int ownerBucket(int node) { return node & (OWNER_BUCKETS - 1); }

    // ---- use counters -------------------------------------------------------------------
    // Write-locked: one use more / less by thread of record hd (the column forms are the same).
    // A release that finds no use is refused.
    void safeLockCtr(int thread, int hd);
    void safeUnlockCtr(int thread, int hd);
    void safeLockColumn(int thread, int hd) { safeLockCtr(thread, hd); }
    void safeUnlockColumn(int thread, int hd) { safeUnlockCtr(thread, hd); }
    // Read-locked, atomic: one use more by slot of each of the n records hds[k].
    void takeUses(int slot, int n, const int* hds);
    // Read-locked, atomic: gives back one use of each of the n records hds[k] to slot, the slot
    // of the thread that took it (not necessarily the calling thread). A release that finds no use
    // in that slot, or names no live record, is refused; returns the number refused (0 when the
    // uses balance).
    int releaseUses(int slot, int n, const int* hds);
    // Read-locked: sets (mark true) or clears the USE_MARK bit of thread's counter of each of the
    // n records hds[k] (the records of thread's LP during its pool separation).
    void markUses(int thread, int n, const int* hds, bool mark);
    // Uses of record hd summed over all slots, marks ignored; -1 when hd names no live record.
    // Read lock.
    long long getUseCount(int hd);
    // Uses of all live records summed over all slots, marks ignored. Read lock.
    long long getTotalUseCount();
    // True when some counter of some live record is negative (read lock); marks are negative.
    bool hasNegativeUse();

    // ---- dropping and compaction (caller holds the write lock) ------------------------
    // Deletes every complete node record (owner >= 0) whose counters are all zero, then packs the
    // record array and frees the handles of all deleted records. Entries stay.
    void freeNotUsedCtrs();
    // Compacts records and entries in place; m_iGarbageNum = 0.
    void compressPool();
    // Copies the num records of src to dst leaving out deleted ones (their handles go to the free
    // list), entries packed into entries from position 0, hdPos updated. num and entryNum receive
    // the kept counts. In place (src == dst, entries == m_pEntry) everything moves downwards.
    void copy(int& num, int& entryNum, structCtr* src, structCtr* dst, structEntry* entries,
              int* hdPos);

    // ---- image ---------------------------------------------------------------------------
    // Writes or reads the pool's image (raw host order; see pool.cpp). Reading checks the whole
    // image before it installs anything; a short or damaged image throws CDataException and
    // leaves the pool as it was.
    void serialize(std::iostream& stream, bool write);

    // ---- memory -----------------------------------------------------------------------
    void allocMemForConstraints();
    void allocMemForEntries();
    void reallocMemForConstraints();
    void reallocMemForEntries(int need);

    // ---- helpers for tests and checks ------------------------------------------------------
    // Checks the invariants of the storage (packing, handle map, free list, entry ranges,
    // garbage count, owner counts); null when they hold, else a short description. No lock.
    const char* checkStorage() const;

private:
    // Atomic access to the state word (release on store, acquire on load) and to the counters.
    static unsigned int loadState(const structCtr& rec) {
        return __atomic_load_n(&rec.m_uState, __ATOMIC_ACQUIRE);
    }
    static void storeState(structCtr& rec, unsigned int state) {
        __atomic_store_n(&rec.m_uState, state, __ATOMIC_RELEASE);
    }
    static int loadUse(const structCtr& rec, int slot) {
        return __atomic_load_n(&rec.m_iUse[slot], __ATOMIC_RELAXED);
    }
    // Adds one use to the slot (the mark bit stays as it is).
    static void incUse(structCtr& rec, int slot) {
        __atomic_fetch_add(&rec.m_iUse[slot], 1, __ATOMIC_RELAXED);
    }
    // Takes one use from the slot unless its count (mark bit aside) is zero; false when refused.
    static bool decUse(structCtr& rec, int slot);

    void initLock();
    // Counts one complete record more (delta 1) or less (delta -1) for owner; nothing for
    // columns and rows valid everywhere.
    void countOwner(int owner, int delta) {
        if (owner > OWNER_GLOBAL) __atomic_fetch_add(&m_iOwnerCount[ownerBucket(owner)], delta, __ATOMIC_RELAXED);
    }
    // Sets the owner counts from the records (no lock: the pool is not shared, or the write lock
    // is held).
    void recountOwners();
    // Position of the live record of handle hd, -1 when hd names none (lock held by the caller).
    int findLive(int hd) const;
    // Throws CDataException when thread is not a counter slot.
    static void checkThread(int thread, const char* where);
    // m_iCtrNum as a reader under the read lock sees it (acquire).
    int loadCtrNum() const { return __atomic_load_n(&m_iCtrNum, __ATOMIC_ACQUIRE); }
    // True when a record of n entries fits without dropping, compaction or growth.
    bool hasRoomFor(int n) const;
    // Takes a handle and places a record of n entries at position m_iCtrNum in state
    // STATE_WRITING (room checked by the caller, who holds m_sPlaceLock under the read lock, or
    // the write lock); returns the handle.
    int placeRecord(int n);
    // Reserves a record and its entries under the write lock, dropping, compacting and growing
    // as needed; returns the handle.
    int reserve(int n);
    // Fills the record reserved for handle hd and completes it (read lock held by the caller).
    void fillRecord(int hd, int thread, int n, const double* vals, const int* idx, double lhs,
                    double rhs, int scaleExp, unsigned int type, int owner, bool lock);
    // True when a record owned by node owner applies at node (node in owner's subtree).
    bool appliesAt(int owner, int node) const;
    // Copies record at position pos out (read lock held by the caller).
    int copyOut(int pos, int thread, int n, int* map, unsigned int& type, int& scaleExp,
                double* vals, int* idx, double& lhs, double& rhs, bool lock);
};

#endif
