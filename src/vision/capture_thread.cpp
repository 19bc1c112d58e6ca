#include "vision/capture_thread.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "base/mutex.h"

namespace dunlin {
namespace {

// Two cover a capture and one abandoned beside it; any more are let go as
// they finish.
constexpr std::size_t idleKept = 2;

struct Runner {
  Mutex mu;
  std::condition_variable cv;
  std::function<void()> job DUNLIN_GUARDED_BY(mu);  // empty while idle
  std::function<void()> next;  // under the list's lock (Threads::mu): given while finishing
};

struct Threads {
  Mutex mu;
  std::vector<std::shared_ptr<Runner>> idle DUNLIN_GUARDED_BY(mu);
  std::vector<Runner*> finishing DUNLIN_GUARDED_BY(mu);  // handed over, not yet returned
  int atWork DUNLIN_GUARDED_BY(mu) = 0;  // jobs given, neither handed over nor returned
};

// Never destroyed: an idle thread waits on its runner until the process ends,
// and a late capture may come back to this list after main has returned. A
// child process made by fork has none of the threads and starts a list of
// its own (the old one, its lock perhaps held at the fork, is left as it is).
std::atomic<Threads*> list{nullptr};

Threads& threads() {
  static const bool once = [] {
    list.store(new Threads);
    ::pthread_atfork(nullptr, nullptr, [] { list.store(new Threads); });
    return true;
  }();
  (void)once;
  return *list.load();
}

thread_local Runner* current = nullptr;
thread_local bool handedOver = false;  // by the job running on this thread

void serve(std::shared_ptr<Runner> self) {
  current = self.get();
  std::function<void()> job;
  for (;;) {
    if (!job) {
      UniqueLock lock(self->mu);
      while (!self->job) self->cv.wait(lock.native());
      job = std::move(self->job);
      self->job = nullptr;
    }
    handedOver = false;
    job();
    job = nullptr;  // what it holds goes before the thread is offered again
    Threads& t = threads();
    MutexLock lock(t.mu);
    if (!handedOver) --t.atWork;
    t.finishing.erase(std::remove(t.finishing.begin(), t.finishing.end(), self.get()),
                      t.finishing.end());
    if (self->next) {
      job = std::move(self->next);
      self->next = nullptr;
      continue;
    }
    if (t.idle.size() >= idleKept) return;
    t.idle.push_back(self);
  }
}

}  // namespace

bool runOnCaptureThread(std::function<void()> job) {
  std::shared_ptr<Runner> runner;
  Threads& t = threads();
  {
    MutexLock lock(t.mu);
    if (t.atWork >= capturesAtWorkKept) return false;
    ++t.atWork;
    if (!t.finishing.empty()) {
      // Its capture has given its result and is only tidying up: this one
      // runs next on the same thread, moments later, on the heap the last
      // capture left warm.
      Runner* r = t.finishing.back();
      t.finishing.pop_back();
      r->next = std::move(job);
      return true;
    }
    if (!t.idle.empty()) {  // the one that ran last first
      runner = std::move(t.idle.back());
      t.idle.pop_back();
    }
  }
  if (!runner) {
    try {
      runner = std::make_shared<Runner>();
      {
        MutexLock lock(runner->mu);
        runner->job = std::move(job);
      }
      std::thread(serve, runner).detach();  // throws before anything runs
    } catch (...) {
      MutexLock lock(t.mu);
      --t.atWork;
      throw;
    }
    return true;
  }
  {
    MutexLock lock(runner->mu);
    runner->job = std::move(job);
  }
  runner->cv.notify_one();
  return true;
}

std::size_t idleCaptureThreads() {
  Threads& t = threads();
  MutexLock lock(t.mu);
  return t.idle.size();
}

int capturesAtWork() {
  Threads& t = threads();
  MutexLock lock(t.mu);
  return t.atWork;
}

void captureHandedOver() {
  if (!current) return;
  Threads& t = threads();
  MutexLock lock(t.mu);
  if (!handedOver) {
    handedOver = true;
    --t.atWork;
  }
  if (!current->next &&
      std::find(t.finishing.begin(), t.finishing.end(), current) == t.finishing.end())
    t.finishing.push_back(current);
}

}  // namespace dunlin
