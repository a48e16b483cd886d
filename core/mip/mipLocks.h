// Small scope guards for the POSIX locks of the branch-and-cut search.
//
// Every shared structure of the search (record, tree, pool, cut statistics, pseudocosts) holds a
// pointer to its lock that is null outside the search, when one thread owns everything. The guards
// below accept such a null pointer and then lock nothing, so the same code serves the single-threaded
// preparation and the threaded search. A guard releases its lock when it leaves scope, also when an
// exception passes through it. Lock order (tree, then pool, then record; the memory mutex last) is
// the callers' business: a guard never takes a second lock.
#ifndef ZORVA_MIP_LOCKS_H
#define ZORVA_MIP_LOCKS_H

#include <pthread.h>

// Holds a reader-writer lock for reading.
class ReadGuard {
public:
    explicit ReadGuard(pthread_rwlock_t* lock) : m_pLock(lock) {
        if (m_pLock) pthread_rwlock_rdlock(m_pLock);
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
    explicit WriteGuard(pthread_rwlock_t* lock) : m_pLock(lock) {
        if (m_pLock) pthread_rwlock_wrlock(m_pLock);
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
    explicit MutexGuard(pthread_mutex_t* lock) : m_pLock(lock) {
        if (m_pLock) pthread_mutex_lock(m_pLock);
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
