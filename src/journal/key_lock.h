// Which process is sending a key right now: a byte-range lock per key on a
// file beside the journal. The lock is the process's: it goes away with the
// process however it ends (kill -9 included), which the journal's rows
// cannot tell. Two keys may share a byte; they then only wait for each other.
#pragma once

#include <chrono>
#include <string>

namespace dunlin {

class KeyLocks {
 public:
  // The lock file beside the journal at `journalPath` (created owner-only).
  // Throws JournalError when it cannot be opened.
  explicit KeyLocks(const std::string& journalPath);
  ~KeyLocks();
  KeyLocks(const KeyLocks&) = delete;
  KeyLocks& operator=(const KeyLocks&) = delete;

  // Takes the lock of `key`, trying again every 50 ms for up to `wait`.
  // False when another process still holds it then.
  bool lock(const std::string& key, std::chrono::milliseconds wait);
  void unlock(const std::string& key);

 private:
  int fd_ = -1;
};

// Holds one key's lock for a scope.
class KeyLock {
 public:
  KeyLock(KeyLocks& locks, std::string key) : locks_(locks), key_(std::move(key)) {}
  ~KeyLock() { locks_.unlock(key_); }
  KeyLock(const KeyLock&) = delete;
  KeyLock& operator=(const KeyLock&) = delete;

 private:
  KeyLocks& locks_;
  std::string key_;
};

}  // namespace dunlin
