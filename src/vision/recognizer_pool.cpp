#include "vision/recognizer_pool.h"

#include <chrono>
#include <system_error>
#include <thread>

namespace dunlin {
namespace {

// The prestart threads still at work, across every pool of the process.
struct Prestarts {
  std::mutex mu;
  std::condition_variable ended;
  int running = 0;
};

Prestarts& prestarts() {
  static Prestarts* p = new Prestarts;  // never destroyed: its threads may outlive main
  return *p;
}

// Counts one prestart thread from before it starts to its very end.
void prestartBegins() {
  std::lock_guard lock(prestarts().mu);
  ++prestarts().running;
}

void prestartEnds() {
  Prestarts& p = prestarts();
  std::lock_guard lock(p.mu);
  if (--p.running == 0) p.ended.notify_all();
}

}  // namespace

bool RecognizerPool::awaitPrestarts(std::chrono::milliseconds limit) {
  Prestarts& p = prestarts();
  std::unique_lock lock(p.mu);
  return p.ended.wait_for(lock, limit, [&] { return p.running == 0; });
}

RecognizerPool::RecognizerPool(RecognizerFactory make, std::size_t maxIdle)
    : make_(std::move(make)), maxIdle_(maxIdle) {}

RecognizerPool::Lease::~Lease() {
  if (pool_) pool_->giveBack(std::move(engines_));
}

RecognizerPool::Lease RecognizerPool::checkout(const std::shared_ptr<RecognizerPool>& pool,
                                               std::size_t count) {
  std::vector<std::unique_ptr<Recognizer>> engines;
  if (!pool) return Lease(nullptr, {});
  {
    UniqueLock lock(pool->mu_);
    for (;;) {
      while (engines.size() < count && !pool->idle_.empty()) {
        engines.push_back(std::move(pool->idle_.back()));
        pool->idle_.pop_back();
      }
      if (engines.size() == count || pool->making_ == 0) break;
      pool->made_.wait(lock.native());
    }
  }
  // Made outside the lock: a new engine may take a while to construct.
  while (engines.size() < count) {
    std::unique_ptr<Recognizer> e = pool->make_ ? pool->make_() : nullptr;
    if (!e) break;
    engines.push_back(std::move(e));
  }
  return Lease(pool, std::move(engines));
}

RecognizerPool::Lease RecognizerPool::checkoutIdle(const std::shared_ptr<RecognizerPool>& pool,
                                                   std::size_t count) {
  std::vector<std::unique_ptr<Recognizer>> engines;
  if (!pool) return Lease(nullptr, {});
  MutexLock lock(pool->mu_);
  while (engines.size() < count && !pool->idle_.empty()) {
    engines.push_back(std::move(pool->idle_.back()));
    pool->idle_.pop_back();
  }
  return Lease(pool, std::move(engines));
}

void RecognizerPool::prestart(const std::shared_ptr<RecognizerPool>& pool, std::size_t count,
                              std::function<void(Recognizer&)> ready) {
  if (!pool || !pool->make_) return;
  for (std::size_t i = 0; i < count; ++i) {
    {
      MutexLock lock(pool->mu_);
      ++pool->making_;
    }
    // Each keeps the pool alive until its engine is made: the pool's last
    // owner may let go meanwhile without waiting for a model to load. It
    // counts as running until it has let go of the pool and the engine too,
    // since either may end in the engine library's code.
    auto make = [p = pool, ready]() mutable {
      std::unique_ptr<Recognizer> e;
      try {
        e = p->make_();
        if (e && ready) ready(*e);
      } catch (...) {
        e.reset();  // a checkout makes its own, and meets the failure itself
      }
      {
        MutexLock lock(p->mu_);
        if (e && p->idle_.size() < p->maxIdle_) {
          try {
            p->idle_.push_back(std::move(e));
          } catch (const std::exception&) {
            // dropped: a checkout makes another
          }
        }
        --p->making_;
      }
      p->made_.notify_all();
      e.reset();  // an engine beyond the idle bound, its own
      p.reset();
      prestartEnds();
    };
    prestartBegins();
    try {
      std::thread(std::move(make)).detach();
    } catch (const std::system_error&) {
      prestartEnds();
      MutexLock lock(pool->mu_);
      --pool->making_;
      pool->made_.notify_all();
      return;
    }
  }
}

void RecognizerPool::setWarmUp(std::function<void()> warmUp) {
  MutexLock lock(mu_);
  warmUp_ = std::move(warmUp);
}

void RecognizerPool::warmUp() {
  std::function<void()> w;
  {
    MutexLock lock(mu_);
    w = std::move(warmUp_);
    warmUp_ = nullptr;
  }
  if (w) w();
}

std::size_t RecognizerPool::idle() const {
  MutexLock lock(mu_);
  return idle_.size();
}

void RecognizerPool::giveBack(std::vector<std::unique_ptr<Recognizer>> engines) {
  std::vector<std::unique_ptr<Recognizer>> dropped;
  {
    MutexLock lock(mu_);
    for (auto& e : engines) {
      if (!e) continue;
      if (idle_.size() < maxIdle_)
        idle_.push_back(std::move(e));
      else
        dropped.push_back(std::move(e));
    }
  }
  made_.notify_all();  // a checkout waiting on a prestart may take these
  // `dropped` ends here, outside the lock.
}

}  // namespace dunlin
