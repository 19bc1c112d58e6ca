// The command thread's queue: other threads hand it work and wait for it.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

namespace dunlin {

class MainQueue {
 public:
  // Runs `work` on the thread inside runForever() and returns when it is done.
  void runSync(const std::function<void()>& work);
  // Serves runSync calls, one at a time, until the process ends.
  [[noreturn]] void runForever();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  const std::function<void()>* pending_ = nullptr;
  bool done_ = false;
};

}  // namespace dunlin
