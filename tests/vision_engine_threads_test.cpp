// Where recognition runs: engines made ahead of a capture and handed to the
// checkouts that wait for them, and the threads captures are kept on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "vision/capture_thread.h"
#include "vision/recognizer_pool.h"

namespace dunlin {
namespace {

using namespace std::chrono_literals;

class SlowEngine : public Recognizer {
 public:
  explicit SlowEngine(std::atomic<int>& readied) : readied_(readied) {}
  Recognition recognize(const Bitmap&, double) override {
    if (!ready_) {
      std::this_thread::sleep_for(50ms);  // a model loading
      ready_ = true;
      ++readied_;
    }
    return {};
  }
  bool ready() const { return ready_; }

 private:
  std::atomic<int>& readied_;
  bool ready_ = false;
};

TEST(EnginePrestart, ACheckoutTakesTheEnginesBeingMadeInsteadOfMakingMore) {
  std::atomic<int> made = 0, readied = 0;
  auto pool = std::make_shared<RecognizerPool>(
      [&]() -> std::unique_ptr<Recognizer> {
        ++made;
        return std::make_unique<SlowEngine>(readied);
      },
      4);
  RecognizerPool::prestart(pool, 3, [](Recognizer& r) { r.recognize(Bitmap(), 1); });
  {
    // Asked for before any is ready: waits for the three, makes none.
    RecognizerPool::Lease lease = RecognizerPool::checkout(pool, 3);
    ASSERT_EQ(lease.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
      EXPECT_TRUE(static_cast<SlowEngine&>(lease[i]).ready()) << i;
    EXPECT_EQ(made, 3);
    // Beyond what is being made, a checkout makes its own.
    RecognizerPool::Lease more = RecognizerPool::checkout(pool, 1);
    EXPECT_EQ(more.size(), 1u);
    EXPECT_EQ(made, 4);
  }
  EXPECT_EQ(readied, 3);
  EXPECT_EQ(pool->idle(), 4u);
}

// Whoever lets a pool go does not wait for the models its engines are still
// loading: the engines' threads keep the pool until they are done.
TEST(EnginePrestart, LettingAPoolGoDoesNotWaitForTheEnginesBeingMade) {
  struct Loading {
    std::promise<void> go;
    std::shared_future<void> gone = go.get_future().share();
    std::atomic<int> loaded = 0;
    std::promise<void> allLoaded;
  };
  auto loading = std::make_shared<Loading>();
  static std::atomic<int> readied = 0;  // the pool may end after the test
  auto pool = std::make_shared<RecognizerPool>(
      []() -> std::unique_ptr<Recognizer> { return std::make_unique<SlowEngine>(readied); });
  RecognizerPool::prestart(pool, 2, [loading](Recognizer&) {
    loading->gone.wait();  // a model loading until the test lets it end
    if (++loading->loaded == 2) loading->allLoaded.set_value();
  });
  auto letGo = std::async(std::launch::async, [&pool] { pool.reset(); });
  EXPECT_EQ(letGo.wait_for(5s), std::future_status::ready);
  loading->go.set_value();
  std::future<void> done = loading->allLoaded.get_future();
  EXPECT_EQ(done.wait_for(10s), std::future_status::ready);
  letGo.wait();
}

TEST(EnginePrestart, AFactoryThatFailsLeavesNoCheckoutWaiting) {
  std::atomic<int> calls = 0;
  auto pool = std::make_shared<RecognizerPool>([&]() -> std::unique_ptr<Recognizer> {
    if (++calls <= 2) throw std::runtime_error("no model");
    return nullptr;
  });
  RecognizerPool::prestart(pool, 2, nullptr);
  auto lease =
      std::async(std::launch::async, [&] { return RecognizerPool::checkout(pool, 1).size(); });
  ASSERT_EQ(lease.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(lease.get(), 0u);
}

TEST(EnginePrestart, TheWarmUpRunsOnceWhateverTheCalls) {
  auto pool = std::make_shared<RecognizerPool>(nullptr);
  int runs = 0;
  pool->setWarmUp([&] { ++runs; });
  pool->warmUp();
  pool->warmUp();
  EXPECT_EQ(runs, 1);
}

// Runs a job on a capture thread and gives back the id of that thread.
std::thread::id captureThreadOf(std::function<void()> then = nullptr) {
  std::promise<std::thread::id> id;
  std::future<std::thread::id> got = id.get_future();
  if (!runOnCaptureThread([&id, then] {
        if (then) then();
        id.set_value(std::this_thread::get_id());
      }))
    return {};
  return got.get();
}

// Whether a capture thread is idle within a few seconds.
bool becomesIdle() {
  for (int i = 0; i < 5000 && idleCaptureThreads() == 0; ++i) std::this_thread::sleep_for(1ms);
  return idleCaptureThreads() > 0;
}

TEST(CaptureThreads, CapturesOneAfterAnotherShareAThreadAndAStuckOneKeepsItsOwn) {
  const std::thread::id first = captureThreadOf();
  // It offers itself again once its job is gone.
  ASSERT_TRUE(becomesIdle());
  EXPECT_EQ(captureThreadOf(), first);
  EXPECT_NE(first, std::this_thread::get_id());

  // A capture that does not end (abandoned by its caller) holds its thread;
  // the next one runs at once on another.
  std::promise<void> release, ended;
  std::promise<std::thread::id> stuckId;
  std::future<std::thread::id> stuck = stuckId.get_future();
  std::shared_future<void> released = release.get_future().share();
  std::future<void> done = ended.get_future();
  runOnCaptureThread([&stuckId, &ended, released] {
    stuckId.set_value(std::this_thread::get_id());
    released.wait();
    ended.set_value();
  });
  const std::thread::id held = stuck.get();
  auto next = std::async(std::launch::async, [] { return captureThreadOf(); });
  ASSERT_EQ(next.wait_for(5s), std::future_status::ready);
  EXPECT_NE(next.get(), held);
  release.set_value();
  done.wait();  // nothing of this test's is used once it returns
}

// A capture that has handed its result over and is only tidying up takes
// the next one after it, on its own thread, instead of a thread being made.
TEST(CaptureThreads, TheNextCaptureWaitsOnAThreadThatIsTidyingUp) {
  std::promise<std::thread::id> handed;
  std::future<std::thread::id> first = handed.get_future();
  std::promise<void> tidy;
  std::shared_future<void> tidied = tidy.get_future().share();
  runOnCaptureThread([&handed, tidied] {
    captureHandedOver();
    handed.set_value(std::this_thread::get_id());
    tidied.wait();  // the caller has its result; the rest takes a while
  });
  const std::thread::id id = first.get();
  auto next = std::async(std::launch::async, [] { return captureThreadOf(); });
  EXPECT_EQ(next.wait_for(100ms), std::future_status::timeout) << "queued behind the tidying";
  tidy.set_value();
  ASSERT_EQ(next.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(next.get(), id);
}

// Captures abandoned while the desktop does not answer are bounded: past
// the bound a capture is refused at once, and once they end captures run
// again.
TEST(CaptureThreads, CapturesAtWorkAreBounded) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> ended = 0;
  for (int i = 0; i < capturesAtWorkKept; ++i)
    ASSERT_TRUE(runOnCaptureThread([released, &ended] {
      released.wait();
      ++ended;
    }));
  std::atomic<bool> ran = false;
  EXPECT_FALSE(runOnCaptureThread([&ran] { ran = true; }));
  release.set_value();
  std::promise<void> later;
  bool started = false;
  for (int i = 0; i < 5000 && !started; ++i) {
    started = runOnCaptureThread([&later] { later.set_value(); });
    if (!started) std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(started);
  EXPECT_EQ(later.get_future().wait_for(5s), std::future_status::ready);
  EXPECT_GE(ended, 1) << "runs once one of them has ended";
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace dunlin
