// A recognition bounded as a whole: an engine that never looks at its stop
// request (as the engine's page layout does not) still answers by the
// deadline, and the readings left running are bounded in number.
#include "vision/bounded_reading.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace dunlin;
using Clock = std::chrono::steady_clock;

namespace {

// Engines that block until the gate opens, whatever they are asked.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  int finished = 0;
  RecognitionStop seen;

  void release() {
    std::lock_guard lock(mu);
    open = true;
    cv.notify_all();
  }
  // Waits, at most `limit`, until `n` readings have ended.
  bool finishedAtLeast(int n, std::chrono::milliseconds limit) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, limit, [&] { return finished >= n; });
  }
};

class Stuck : public Recognizer {
 public:
  explicit Stuck(std::shared_ptr<Gate> g) : gate_(std::move(g)) {}
  Recognition recognize(const Bitmap&, double) override {
    std::unique_lock lock(gate_->mu);
    gate_->seen = stop_;
    gate_->cv.wait(lock, [&] { return gate_->open; });
    ++gate_->finished;
    gate_->cv.notify_all();
    return {std::nullopt, {Observation{Candidate{"late", 1}, {0, 0, 1, 1}}}};
  }

 private:
  std::shared_ptr<Gate> gate_;
};

Recognition readEmpty(Recognizer& r) { return r.recognize(Bitmap(), 1); }

}  // namespace

TEST(BoundedReading, AnswersByTheDeadlineAndBoundsWhatIsLeftRunning) {
  auto gate = std::make_shared<Gate>();
  auto pool = std::make_shared<RecognizerPool>([gate] { return std::make_unique<Stuck>(gate); });
  for (int i = 0; i < strayReadingsKept; ++i) {
    SCOPED_TRACE(i);
    const auto began = Clock::now();
    Recognition r = readWithin(pool, readEmpty, began + std::chrono::milliseconds(100));
    EXPECT_EQ(r.error, std::optional<std::string>(recognitionTimeout));
    EXPECT_TRUE(r.observations.empty());
    EXPECT_LT(Clock::now() - began, std::chrono::seconds(5));
    EXPECT_EQ(strayReadings(), i + 1);
  }
  {
    std::lock_guard lock(gate->mu);
    ASSERT_TRUE(gate->seen.cancelled);
    EXPECT_TRUE(gate->seen.cancelled->load()) << "the engine is asked to stop";
    EXPECT_GT(gate->seen.budget.count(), 0);
    EXPECT_LE(gate->seen.budget.count(), 100);
  }
  // Past the bound: refused at once, no engine asked.
  EXPECT_EQ(readWithin(pool, readEmpty, Clock::now() + std::chrono::seconds(60)).error,
            std::optional<std::string>(recognitionBusy));

  gate->release();
  ASSERT_TRUE(gate->finishedAtLeast(strayReadingsKept, std::chrono::seconds(10)));
  // The strays give their engines back and leave the count as they end.
  for (int i = 0; i < 1000 && strayReadings() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(strayReadings(), 0);
  Recognition r = readWithin(pool, readEmpty, Clock::now() + std::chrono::seconds(60));
  EXPECT_EQ(r.error, std::nullopt);
  ASSERT_EQ(r.observations.size(), 1u);
  EXPECT_EQ(r.observations[0].best->text, "late");
}

TEST(BoundedReading, NoEngineOrAFailedOneIsSaid) {
  EXPECT_EQ(readWithin(nullptr, readEmpty, Clock::now() + std::chrono::seconds(10)).error,
            std::optional<std::string>("text recognition unavailable"));
  auto throwing = std::make_shared<RecognizerPool>(
      []() -> std::unique_ptr<Recognizer> { throw std::bad_alloc(); });
  EXPECT_EQ(readWithin(throwing, readEmpty, Clock::now() + std::chrono::seconds(10)).error,
            std::optional<std::string>("text recognition failed: std::bad_alloc"));
}

// What a reading's thread holds may end in the engine library's code (the
// pool's last owner destroys its engines): it is let go before the caller
// hears, or before a stray leaves the count, so that a caller that ends the
// process then leaves nothing of it running.
TEST(BoundedReading, LetsGoOfWhatItHoldsBeforeTheCallerHearsOrTheCountDrops) {
  struct SlowToLetGo {
    std::shared_ptr<RecognizerPool> pool;
    ~SlowToLetGo() { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }
  };
  auto holding = [](std::shared_ptr<RecognizerPool> p) {
    return [h = std::make_shared<SlowToLetGo>(SlowToLetGo{std::move(p)})](Recognizer& e) {
      return readEmpty(e);
    };
  };

  auto open = std::make_shared<Gate>();
  open->release();
  auto answered =
      std::make_shared<RecognizerPool>([open] { return std::make_unique<Stuck>(open); });
  std::weak_ptr<RecognizerPool> answeredWatch = answered;
  Recognition r = readWithin(answered, holding(answered), Clock::now() + std::chrono::seconds(60));
  EXPECT_EQ(r.error, std::nullopt);
  answered.reset();
  EXPECT_TRUE(answeredWatch.expired()) << "the thread still held the pool after answering";

  auto shut = std::make_shared<Gate>();
  auto abandoned =
      std::make_shared<RecognizerPool>([shut] { return std::make_unique<Stuck>(shut); });
  std::weak_ptr<RecognizerPool> abandonedWatch = abandoned;
  r = readWithin(abandoned, holding(abandoned), Clock::now() + std::chrono::milliseconds(100));
  EXPECT_EQ(r.error, std::optional<std::string>(recognitionTimeout));
  abandoned.reset();
  ASSERT_EQ(strayReadings(), 1);
  shut->release();
  for (int i = 0; i < 2000 && strayReadings() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(strayReadings(), 0);
  EXPECT_TRUE(abandonedWatch.expired()) << "the stray left the count before letting go";
}
