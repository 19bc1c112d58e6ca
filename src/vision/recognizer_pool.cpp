#include "vision/recognizer_pool.h"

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
    std::lock_guard lock(pool->mu_);
    while (engines.size() < count && !pool->idle_.empty()) {
      engines.push_back(std::move(pool->idle_.back()));
      pool->idle_.pop_back();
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

std::size_t RecognizerPool::idle() const {
  std::lock_guard lock(mu_);
  return idle_.size();
}

void RecognizerPool::giveBack(std::vector<std::unique_ptr<Recognizer>> engines) {
  std::vector<std::unique_ptr<Recognizer>> dropped;
  {
    std::lock_guard lock(mu_);
    for (auto& e : engines) {
      if (!e) continue;
      if (idle_.size() < maxIdle_)
        idle_.push_back(std::move(e));
      else
        dropped.push_back(std::move(e));
    }
  }
  // `dropped` ends here, outside the lock.
}

}  // namespace dunlin
