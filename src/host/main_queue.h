// The command thread's queue: the serve thread hands it one piece of work at
// a time and waits until it is done.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace dunlin {

class MainQueue {
 public:
  // Runs `work` on the thread inside runForever() and returns when it is
  // done. One caller thread only.
  void runSync(const std::function<void()>& work);
  // Serves runSync calls, one at a time, for the life of the process.
  [[noreturn]] void runForever();

 private:
  // Each side spins briefly before it sleeps: a request usually follows its
  // predecessor within microseconds, and a futex wake-up costs more than that.
  const std::function<void()>* work_ = nullptr;
  std::atomic<std::uint32_t> posted_{0};
  std::atomic<std::uint32_t> finished_{0};
};

}  // namespace dunlin
