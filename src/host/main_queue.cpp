#include "host/main_queue.h"

#include <chrono>

namespace dunlin {
namespace {

// Waits until `value` differs from `old`: spins for a few microseconds, then
// sleeps on the futex. Returns the new value.
std::uint32_t awaitChange(std::atomic<std::uint32_t>& value, std::uint32_t old) {
  auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(30);
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      std::uint32_t now = value.load(std::memory_order_acquire);
      if (now != old) return now;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    if (std::chrono::steady_clock::now() > until) break;
  }
  std::uint32_t now;
  while ((now = value.load(std::memory_order_acquire)) == old) value.wait(old);
  return now;
}

}  // namespace

void MainQueue::runSync(const std::function<void()>& work) {
  const std::uint32_t ticket = posted_.load(std::memory_order_relaxed) + 1;
  work_ = &work;
  posted_.store(ticket, std::memory_order_release);
  posted_.notify_one();
  std::uint32_t done = finished_.load(std::memory_order_acquire);
  while (done != ticket) done = awaitChange(finished_, done);
}

void MainQueue::runForever() {
  std::uint32_t seen = 0;
  for (;;) {
    seen = awaitChange(posted_, seen);
    (*work_)();
    finished_.store(seen, std::memory_order_release);
    finished_.notify_one();
  }
}

}  // namespace dunlin
