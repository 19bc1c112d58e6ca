#include "vision/bounded_reading.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace dunlin {
namespace {

std::atomic<int> strays{0};

// What a caller shares with its reading's thread.
struct ReadBox {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false, abandoned = false;  // under mu
  Recognition result;
};

}  // namespace

int strayReadings() { return strays.load(); }

Recognition readWithin(const std::shared_ptr<RecognizerPool>& pool,
                       std::function<Recognition(Recognizer&)> read,
                       std::chrono::steady_clock::time_point deadline) {
  try {
    if (strays.load() >= strayReadingsKept) return {recognitionBusy, {}};
    auto box = std::make_shared<ReadBox>();
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    std::thread([box, pool = pool, read = std::move(read), cancelled, deadline]() mutable {
      Recognition r;
      try {
        RecognizerPool::Lease lease = RecognizerPool::checkout(pool, 1);
        if (lease.size() == 0) {
          r.error = "text recognition unavailable";
        } else {
          const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
              deadline - std::chrono::steady_clock::now());
          lease[0].stopWhen({std::max(std::chrono::milliseconds(1), left), cancelled});
          r = read(lease[0]);
        }
      } catch (const std::exception& e) {
        r = {std::string("text recognition failed: ") + e.what(), {}};
      }
      // Let go before the count drops or the caller hears: once the caller
      // has gone this may be the pool's last owner, and an engine's end runs
      // the engine library's code.
      read = nullptr;
      pool.reset();
      std::lock_guard lock(box->mu);
      if (box->abandoned) {
        strays.fetch_sub(1);
        return;
      }
      box->result = std::move(r);
      box->done = true;
      box->cv.notify_all();
    }).detach();
    std::unique_lock lock(box->mu);
    if (!box->cv.wait_until(lock, deadline, [&] { return box->done; })) {
      box->abandoned = true;
      strays.fetch_add(1);
      cancelled->store(true);
      return {recognitionTimeout, {}};
    }
    return std::move(box->result);
  } catch (const std::exception& e) {
    return {std::string("text recognition failed: ") + e.what(), {}};
  }
}

}  // namespace dunlin
