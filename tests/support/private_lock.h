// A capture lock file of a test's own, removed with it: captures taken
// in-process under it are never made busy by, and never make busy, the
// user's other dunlin processes (the suite's process tests among them).
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace dunlin::testing {

class PrivateLock {
 public:
  PrivateLock() {
    static std::atomic<int> serial{0};
    path_ =
        "/tmp/dunlin-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".lock";
  }
  ~PrivateLock() { std::remove(path_.c_str()); }
  PrivateLock(const PrivateLock&) = delete;
  PrivateLock& operator=(const PrivateLock&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace dunlin::testing
