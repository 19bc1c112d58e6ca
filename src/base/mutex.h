// A mutex whose holders clang can check (base/thread_safety.h), and its
// guards. It is std::mutex underneath; condition variables wait on it through
// a UniqueLock's native() lock.
#pragma once

#include <condition_variable>
#include <mutex>

#include "base/thread_safety.h"

namespace dunlin {

class DUNLIN_CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() DUNLIN_ACQUIRE() { mu_.lock(); }
  void unlock() DUNLIN_RELEASE() { mu_.unlock(); }

  // Tells the analysis the caller holds it, where a callback runs under a
  // lock taken by code the analysis does not see.
  void assertHeld() const DUNLIN_ASSERT_CAPABILITY(this) {}

 private:
  friend class UniqueLock;
  std::mutex mu_;
};

// Holds the mutex for its scope (std::lock_guard).
class DUNLIN_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mu) DUNLIN_ACQUIRE(mu) : mu_(mu) { mu_.lock(); }
  ~MutexLock() DUNLIN_RELEASE() { mu_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mu_;
};

// Holds the mutex for its scope, may let it go and take it again, and lends
// its std::unique_lock to a condition variable's wait (which gives the mutex
// up and has it back before it returns, as far as the analysis can tell:
// held throughout).
class DUNLIN_SCOPED_CAPABILITY UniqueLock {
 public:
  explicit UniqueLock(Mutex& mu) DUNLIN_ACQUIRE(mu) : lock_(mu.mu_) {}
  ~UniqueLock() DUNLIN_RELEASE() {}
  UniqueLock(const UniqueLock&) = delete;
  UniqueLock& operator=(const UniqueLock&) = delete;

  void unlock() DUNLIN_RELEASE() { lock_.unlock(); }
  void lock() DUNLIN_ACQUIRE() { lock_.lock(); }

  std::unique_lock<std::mutex>& native() { return lock_; }

 private:
  std::unique_lock<std::mutex> lock_;
};

}  // namespace dunlin
