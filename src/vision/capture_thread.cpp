#include "vision/capture_thread.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace dunlin {
namespace {

// Two cover a capture and one abandoned beside it; any more are let go as
// they finish.
constexpr std::size_t idleKept = 2;

struct Runner {
  std::mutex mu;
  std::condition_variable cv;
  std::function<void()> job;  // empty while idle
};

struct Idle {
  std::mutex mu;
  std::vector<std::shared_ptr<Runner>> runners;
};

// Never destroyed: an idle thread waits on its runner until the process ends,
// and a late capture may come back to this list after main has returned. A
// child process made by fork has none of the threads and starts a list of
// its own (the old one, its lock perhaps held at the fork, is left as it is).
std::atomic<Idle*> idleList{nullptr};

Idle& idle() {
  static const bool once = [] {
    idleList.store(new Idle);
    ::pthread_atfork(nullptr, nullptr, [] { idleList.store(new Idle); });
    return true;
  }();
  (void)once;
  return *idleList.load();
}

void serve(std::shared_ptr<Runner> self) {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(self->mu);
      self->cv.wait(lock, [&] { return static_cast<bool>(self->job); });
      job = std::move(self->job);
      self->job = nullptr;
    }
    job();
    job = nullptr;  // what it holds goes before the thread is offered again
    std::lock_guard lock(idle().mu);
    if (idle().runners.size() >= idleKept) return;
    idle().runners.push_back(self);
  }
}

}  // namespace

void runOnCaptureThread(std::function<void()> job) {
  std::shared_ptr<Runner> runner;
  {
    std::lock_guard lock(idle().mu);
    if (!idle().runners.empty()) {
      runner = std::move(idle().runners.back());
      idle().runners.pop_back();
    }
  }
  if (!runner) {
    runner = std::make_shared<Runner>();
    runner->job = std::move(job);
    std::thread(serve, runner).detach();  // throws before anything runs
    return;
  }
  {
    std::lock_guard lock(runner->mu);
    runner->job = std::move(job);
  }
  runner->cv.notify_one();
}

}  // namespace dunlin
