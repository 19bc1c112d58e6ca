#include "host/main_queue.h"

namespace dunlin {

void MainQueue::runSync(const std::function<void()>& work) {
  std::unique_lock<std::mutex> lock(mu_);
  // Only the serve thread hands work over, so the slot is always free here.
  pending_ = &work;
  done_ = false;
  cv_.notify_all();
  cv_.wait(lock, [&] { return done_; });
}

void MainQueue::runForever() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    cv_.wait(lock, [&] { return pending_ != nullptr; });
    const std::function<void()>* work = pending_;
    pending_ = nullptr;
    lock.unlock();
    (*work)();
    lock.lock();
    done_ = true;
    cv_.notify_all();
  }
}

}  // namespace dunlin
