// Small scope guards for the POSIX locks of the branch-and-cut search.
//
// Every shared structure of the search (record, tree, pool, cut statistics, pseudocosts) holds a
// pointer to its lock that is null outside the search, when one thread owns everything. The guards
// below accept such a null pointer and then lock nothing, so the same code serves the single-threaded
// preparation and the threaded search. A guard releases its lock when it leaves scope, also when an
// exception passes through it. Lock order (tree, then pool, then record; the memory mutex last) is
// the callers' business: a guard never takes a second lock.
//
// Spinning: the search's critical sections are short (a splay-tree step, a record reservation, a
// few counters), far shorter than putting a thread to sleep on the lock's futex and waking it
// again, which on a busy machine may also cost the woken thread its processor. So a guard whose
// first try fails tries again LOCK_SPIN_TRIES times, LOCK_SPIN_PAUSES processor pauses apart,
// before it blocks; the lock is then mostly taken without any system call.
//
// Wait times: a guard first tries its lock; only when another thread holds it does the guard read
// the steady clock around the spinning and the blocking call and add the seconds waited to the
// calling thread's own counters (threadLockWaits, thread-local: no counter is shared between
// threads, and the uncontended path reads no clock). The tree's sites count as LockWaitKind::TREE, all others as
// LockWaitKind::OTHER. The search worker zeroes its thread's counters when it starts and reads them
// when it ends; waits outside a worker are counted too but never read.
#ifndef ZORVA_MIP_LOCKS_H
#define ZORVA_MIP_LOCKS_H

#include <pthread.h>

#include <chrono>

// Bytes of a cache line. A lock word changes with every lock and unlock of every thread; a lock
// shared by the search threads is given a line of its own (alignas), so that it neither evicts the
// data read next to it from the other threads' caches nor slows down a neighbouring lock.
constexpr int LOCK_CACHE_LINE = 64;

// The lock families whose waits are counted apart.
enum class LockWaitKind { TREE = 0, OTHER = 1 };
constexpr int LOCK_WAIT_KINDS = 2;

// Seconds the calling thread has spent blocked on the search's locks, by LockWaitKind.
struct structLockWaits {
    double m_dSeconds[LOCK_WAIT_KINDS];
};

inline structLockWaits& threadLockWaits() {
    static thread_local structLockWaits waits = {};
    return waits;
}

// Tries of a contended lock before the guard blocks on it, and processor pauses between two tries.
constexpr int LOCK_SPIN_TRIES = 32;
constexpr int LOCK_SPIN_PAUSES = 8;

// Tells the processor that the thread is spinning (frees pipeline resources for a sibling thread).
inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

// Takes a lock: tryLock() first; when that fails, tryLock() again while spinning and lock() at
// last, all timed into the thread's counters. Both return a pthread status (0: taken).
template <class TryLock, class Lock>
inline void takeLockTimed(TryLock tryLock, Lock lock, LockWaitKind kind) {
    if (tryLock() == 0) return;
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    bool taken = false;
    for (int k = 0; k < LOCK_SPIN_TRIES && !taken; ++k) {
        for (int p = 0; p < LOCK_SPIN_PAUSES; ++p) spinPause();
        taken = tryLock() == 0;
    }
    if (!taken) lock();
    threadLockWaits().m_dSeconds[static_cast<int>(kind)] +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline void readLockTimed(pthread_rwlock_t* lock, LockWaitKind kind) {
    takeLockTimed([lock] { return pthread_rwlock_tryrdlock(lock); }, [lock] { return pthread_rwlock_rdlock(lock); },
                  kind);
}

inline void writeLockTimed(pthread_rwlock_t* lock, LockWaitKind kind) {
    takeLockTimed([lock] { return pthread_rwlock_trywrlock(lock); }, [lock] { return pthread_rwlock_wrlock(lock); },
                  kind);
}

inline void mutexLockTimed(pthread_mutex_t* lock, LockWaitKind kind) {
    takeLockTimed([lock] { return pthread_mutex_trylock(lock); }, [lock] { return pthread_mutex_lock(lock); }, kind);
}

// Holds a reader-writer lock for reading.
class ReadGuard {
public:
    explicit ReadGuard(pthread_rwlock_t* lock, LockWaitKind kind = LockWaitKind::OTHER) : m_pLock(lock) {
        if (m_pLock) readLockTimed(m_pLock, kind);
    }
    ~ReadGuard() { release(); }
    // Releases the lock early; the destructor then does nothing.
    void release() {
        if (m_pLock) pthread_rwlock_unlock(m_pLock);
        m_pLock = nullptr;
    }
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;

private:
    pthread_rwlock_t* m_pLock;
};

// Holds a reader-writer lock for writing.
class WriteGuard {
public:
    explicit WriteGuard(pthread_rwlock_t* lock, LockWaitKind kind = LockWaitKind::OTHER) : m_pLock(lock) {
        if (m_pLock) writeLockTimed(m_pLock, kind);
    }
    ~WriteGuard() { release(); }
    void release() {
        if (m_pLock) pthread_rwlock_unlock(m_pLock);
        m_pLock = nullptr;
    }
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;

private:
    pthread_rwlock_t* m_pLock;
};

// Holds a mutex (the memory mutex of the search).
class MutexGuard {
public:
    explicit MutexGuard(pthread_mutex_t* lock, LockWaitKind kind = LockWaitKind::OTHER) : m_pLock(lock) {
        if (m_pLock) mutexLockTimed(m_pLock, kind);
    }
    ~MutexGuard() { release(); }
    void release() {
        if (m_pLock) pthread_mutex_unlock(m_pLock);
        m_pLock = nullptr;
    }
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

private:
    pthread_mutex_t* m_pLock;
};

#endif
