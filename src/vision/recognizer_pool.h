// Warm recognition engines shared by the captures of one process.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <vector>

#include "base/mutex.h"
#include "vision/recognizer.h"

namespace dunlin {

using RecognizerFactory = std::function<std::unique_ptr<Recognizer>()>;

// Engines are checked out by one capture and come back when its lease ends,
// so two captures never hold the same engine: a capture that outlives its
// caller's wait keeps its engines until it is done, and a newer capture gets
// others (made afresh when none are idle). Thread-safe.
class RecognizerPool {
 public:
  // Keeps at most `maxIdle` returned engines warm; the rest are dropped.
  explicit RecognizerPool(RecognizerFactory make, std::size_t maxIdle = 4);
  RecognizerPool(const RecognizerPool&) = delete;
  RecognizerPool& operator=(const RecognizerPool&) = delete;

  class Lease {
   public:
    Lease(Lease&&) = default;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    std::size_t size() const { return engines_.size(); }
    Recognizer& operator[](std::size_t i) { return *engines_[i]; }

   private:
    friend class RecognizerPool;
    Lease(std::shared_ptr<RecognizerPool> pool, std::vector<std::unique_ptr<Recognizer>> engines)
        : pool_(std::move(pool)), engines_(std::move(engines)) {}
    std::shared_ptr<RecognizerPool> pool_;
    std::vector<std::unique_ptr<Recognizer>> engines_;
  };

  // `count` engines for one capture; the lease keeps the pool alive. Engines
  // the factory could not make are absent: the lease may be shorter. A null
  // pool has no engines.
  static Lease checkout(const std::shared_ptr<RecognizerPool>& pool, std::size_t count);
  // At most `count` of the engines idle now: none is made or waited for.
  static Lease checkoutIdle(const std::shared_ptr<RecognizerPool>& pool, std::size_t count);

  std::size_t idle() const;

  // Makes `count` engines at once on threads of their own, each readied by
  // `ready` (an engine loads its model as it first reads), and keeps them
  // idle. Until they are made, a checkout that finds none idle waits for
  // one of them instead of making another; each keeps the pool alive until
  // it is made, so that whoever lets the pool go never waits for a model.
  static void prestart(const std::shared_ptr<RecognizerPool>& pool, std::size_t count,
                       std::function<void(Recognizer&)> ready);

  // Waits, at most `limit`, until no engine prestart made is still being
  // made, in every pool of the process; false when some still are. A
  // program that ends by returning from main calls it first: an engine that
  // loads on while the process ends runs in an engine library whose static
  // objects the end destroys.
  static bool awaitPrestarts(std::chrono::milliseconds limit);

  // What a capture asks of the pool before it takes its picture, so that
  // engines start while it does: `warmUp` as set by whoever built the pool,
  // on the first call only.
  void setWarmUp(std::function<void()> warmUp);
  void warmUp();

 private:
  void giveBack(std::vector<std::unique_ptr<Recognizer>> engines);

  RecognizerFactory make_;
  std::size_t maxIdle_;
  mutable Mutex mu_;
  std::condition_variable made_;
  std::size_t making_ DUNLIN_GUARDED_BY(mu_) = 0;  // engines prestart is still making
  std::vector<std::unique_ptr<Recognizer>> idle_ DUNLIN_GUARDED_BY(mu_);
  std::function<void()> warmUp_ DUNLIN_GUARDED_BY(mu_);  // emptied by its first call
};

}  // namespace dunlin
