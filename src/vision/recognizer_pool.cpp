#include "vision/recognizer_pool.h"

#include <system_error>
#include <thread>

namespace dunlin {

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

void RecognizerPool::prestart(const std::shared_ptr<RecognizerPool>& pool, std::size_t count,
                              std::function<void(Recognizer&)> ready) {
  if (!pool || !pool->make_) return;
  RecognizerPool* p = pool.get();  // lives until they are done: see ~RecognizerPool
  for (std::size_t i = 0; i < count; ++i) {
    {
      MutexLock lock(p->mu_);
      ++p->making_;
    }
    auto make = [p, ready] {
      std::unique_ptr<Recognizer> e;
      try {
        e = p->make_();
        if (e && ready) ready(*e);
      } catch (...) {
        e.reset();  // a checkout makes its own, and meets the failure itself
      }
      MutexLock lock(p->mu_);
      if (e && p->idle_.size() < p->maxIdle_) p->idle_.push_back(std::move(e));
      --p->making_;
      // Under the lock: once it is released, the pool may be gone.
      p->made_.notify_all();
      // An engine beyond the idle bound ends as the lambda returns, its own.
    };
    try {
      std::thread(std::move(make)).detach();
    } catch (const std::system_error&) {
      MutexLock lock(p->mu_);
      --p->making_;
      p->made_.notify_all();
      return;
    }
  }
}

RecognizerPool::~RecognizerPool() {
  // The engines being made belong to this pool, and their threads use it.
  UniqueLock lock(mu_);
  while (making_ > 0) made_.wait(lock.native());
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
