#include "vision/ocr.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <latch>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "commands/capture_lock.h"
#include "commands/capture_policy.h"
#include "vision_screenshot_desktop.h"

using namespace dunlin;
using namespace std::chrono_literals;
using dunlin::testing::ScreenshotDesktop;

namespace {

const std::string qn = "com.taobao.Aliworkbench";

// What the engines were asked, shared by all engines of one pool.
struct EngineLog {
  std::mutex mu;
  struct Call {
    int engine;
    int width, height;
    double ppp;
  };
  std::vector<Call> calls;
  int made = 0;
  int failWidth = -1;  // an image of this width fails to be recognised
  int overlaps = 0;    // recognitions begun on an engine already at work
  // Engines with a lower number wait in recognition until release().
  int stallBelow = 0;
  std::condition_variable cv;
  void release() {
    std::lock_guard lock(mu);
    stallBelow = 0;
    cv.notify_all();
  }
};

// Sees one line filling the whole image, and one observation without a
// candidate (to be skipped).
class FakeEngine : public Recognizer {
 public:
  FakeEngine(std::shared_ptr<EngineLog> log, int id) : log_(std::move(log)), id_(id) {}
  Recognition recognize(const Bitmap& image, double ppp) override {
    std::unique_lock lock(log_->mu);
    if (busy_) ++log_->overlaps;
    busy_ = true;
    log_->cv.wait(lock, [&] { return id_ >= log_->stallBelow; });
    busy_ = false;
    log_->calls.push_back({id_, image.width, image.height, ppp});
    if (image.width == log_->failWidth) return {"recognizer broke", {}};
    return {std::nullopt,
            {Observation{Candidate{"w" + std::to_string(image.width), 0.875}, {0, 0, 1, 1}},
             Observation{std::nullopt, {0, 0, 0.5, 0.5}}}};
  }

 private:
  std::shared_ptr<EngineLog> log_;
  int id_;
  bool busy_ = false;  // guarded by the log's mutex
};

// The reception window at (100, 50), 400 x 300 points, captured at 2 pixels
// per point: 800 x 600 pixels, white, with a colourful 60 x 60 point photo at
// window point (120, 60).
class Ocr : public ::testing::Test {
 protected:
  ScreenshotDesktop desktop;
  State state = initialState("snapshot");
  std::shared_ptr<EngineLog> log = std::make_shared<EngineLog>();
  std::shared_ptr<RecognizerPool> pool;
  std::string lockPath;

  void SetUp() override {
    char tmpl[] = "/tmp/dunlin-ocr-lock-XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    ::close(fd);
    lockPath = tmpl;
    state.captureLockPath = lockPath;
    pool = std::make_shared<RecognizerPool>(
        [log = log] {
          std::lock_guard lock(log->mu);
          return std::make_unique<FakeEngine>(log, ++log->made);
        },
        /*maxIdle=*/100);  // every engine comes back: the tests count them
    desktop.content.windows = {
        {1, std::string("com.other"), std::string("接待中心"), true, {0, 0, 10, 10}},
        {2, qn, std::string("千牛工作台"), true, {0, 0, 900, 700}},
        {3, qn, std::string("shop-接待中心"), true, {100, 50, 400, 300}},
    };
    desktop.shot.image = Bitmap(800, 600);
    Bitmap& img = desktop.shot.image;
    std::fill(img.rgba.begin(), img.rgba.end(), 255);
    const std::uint8_t vivid[7][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},  {255, 255, 0},
                                      {255, 0, 255}, {0, 255, 255}, {255, 128, 0}};
    for (int y = 120; y < 240; ++y)
      for (int x = 240; x < 360; ++x) std::memcpy(img.row(y) + x * 4, vivid[(x + 3 * y) % 7], 3);
  }
  void TearDown() override {
    if (state.lifeLock >= 0) releaseCaptureLock(state.lifeLock);
    ::unlink(lockPath.c_str());
  }

  // A capture under the run mode's lock policy of `state`.
  OcrResult read(Platform& d, const Regions& regions, double up, const std::vector<Rect>& crops,
                 std::chrono::milliseconds limit = captureWaitLimit) {
    return ocr(d, pool, captureLockPolicy(state), regions, up, crops, limit);
  }

  std::vector<EngineLog::Call> calls() {
    std::lock_guard lock(log->mu);
    return log->calls;
  }
  bool lockFree() {
    int fd = tryCaptureLock(lockPath);
    releaseCaptureLock(fd);
    return fd >= 0;
  }
};

// Holds no lock; counts `ended` down when the capture is done with the
// desktop and its engines, however late.
CaptureLockPolicy signalling(const std::shared_ptr<std::latch>& ended) {
  return [ended] { return std::optional<CaptureRelease>([ended] { ended->count_down(); }); };
}

bool endsSoon(std::latch& ended) {
  for (int i = 0; i < 2000 && !ended.try_wait(); ++i) std::this_thread::sleep_for(10ms);
  return ended.try_wait();
}

// Holds the capture lock in another process until the object ends.
class LockHolder {
 public:
  explicit LockHolder(const std::string& path) {
    int ready[2], done[2];
    if (::pipe(ready) != 0 || ::pipe(done) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(done[1]);  // so that the parent's close is the end of input
      int fd = tryCaptureLock(path);
      char c = fd >= 0 ? 'y' : 'n';
      (void)!::write(ready[1], &c, 1);
      (void)!::read(done[0], &c, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    char c = 0;
    held_ = ::read(ready[0], &c, 1) == 1 && c == 'y';
    ::close(ready[0]);
    done_ = done[1];
  }
  ~LockHolder() {
    if (pid_ <= 0) return;
    ::close(done_);
    ::waitpid(pid_, nullptr, 0);
  }
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  int done_ = -1;
  bool held_ = false;
};

}  // namespace

TEST_F(Ocr, ReadsRegionsCropsAndBlocksOfOneScreenshot) {
  const Regions regions = {
      {"msgs", {100, 40, 200, 200}},   // inside
      {"side", {300, 200, 200, 200}},  // partly outside: clamped to 100 x 100
      {"list", {500, 0, 50, 50}},      // wholly outside
  };
  const std::vector<Rect> crops = {{0, 0, 50, 25}, {400, 300, 10, 10}, {390, 290, 50, 50}};
  OcrResult r = read(desktop, regions, 2, crops);
  ASSERT_FALSE(r.error) << *r.error;
  EXPECT_EQ(desktop.captures(), 1);
  EXPECT_EQ(desktop.askedWidth, 800);
  EXPECT_EQ(desktop.askedHeight, 600);

  ASSERT_EQ(r.lines.size(), 3u);
  EXPECT_TRUE(r.lines["list"].empty());
  ASSERT_EQ(r.lines["msgs"].size(), 1u);  // the candidate-less observation is skipped
  EXPECT_EQ(r.lines["msgs"][0].box, (Rect{100, 40, 200, 200}));
  EXPECT_EQ(r.lines["msgs"][0].text, "w800");  // 400 pixels enlarged twice
  EXPECT_EQ(r.lines["msgs"][0].conf, 0.875);
  ASSERT_EQ(r.lines["side"].size(), 1u);
  EXPECT_EQ(r.lines["side"][0].box, (Rect{300, 200, 100, 100})) << "mapped through the clamp";

  std::multiset<std::pair<int, int>> sizes;
  for (const auto& c : calls()) {
    sizes.insert({c.width, c.height});
    EXPECT_EQ(c.ppp, 4);
  }
  EXPECT_EQ(sizes, (std::multiset<std::pair<int, int>>{{800, 800}, {400, 400}}));

  ASSERT_EQ(r.crops.size(), 3u);
  EXPECT_EQ(r.crops[0].rfind("data:image/jpeg;base64,", 0), 0u);
  EXPECT_EQ(r.crops[1], "") << "wholly outside";
  EXPECT_EQ(r.crops[2].rfind("data:image/jpeg;base64,", 0), 0u) << "partly inside";

  // The photo spans window points 120..180 x 60..120; cells of 6 points,
  // counted from the region's origin (100, 40).
  ASSERT_EQ(r.blocks.size(), 1u);
  EXPECT_EQ(r.blocks[0], (Rect{118, 58, 66, 66}));
  EXPECT_TRUE(lockFree()) << "one-shot capture released its lock";
}

TEST_F(Ocr, EnlargementChangesTheImageButNotTheBoxes) {
  struct Row {
    double up;
    int width;  // of the 100-point region at 2 pixels per point
  };
  for (Row row : {Row{0.5, 200}, Row{1, 200}, Row{std::nan(""), 200}, Row{2, 400}, Row{3, 600},
                  Row{1.5, 300}}) {
    SCOPED_TRACE(row.up);
    OcrResult r = read(desktop, {{"side", {10, 20, 100, 50}}}, row.up, {});
    ASSERT_FALSE(r.error);
    ASSERT_EQ(r.lines["side"].size(), 1u);
    EXPECT_EQ(r.lines["side"][0].text, "w" + std::to_string(row.width));
    EXPECT_EQ(r.lines["side"][0].box, (Rect{10, 20, 100, 50}));
  }
}

// What the capture's thread holds may end in the engine library's code (the
// pool's last owner destroys its engines): it is let go before the caller
// hears and before the capture leaves the count of captures at work.
TEST_F(Ocr, TheCaptureLetsGoOfWhatItHoldsBeforeTheCallerHears) {
  struct SlowToLetGo {
    std::shared_ptr<RecognizerPool> pool;
    ~SlowToLetGo() { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }
  };
  std::weak_ptr<RecognizerPool> watch = pool;
  AlsoRead further = [h = std::make_shared<SlowToLetGo>(SlowToLetGo{pool})](
                         const Bitmap&, double, const CaptureResult&,
                         const std::shared_ptr<RecognizerPool>&) {};
  OcrResult r = ocr(desktop, pool, captureLockPolicy(state), {{"msgs", {100, 40, 200, 200}}}, 2, {},
                    captureWaitLimit, std::move(further));
  ASSERT_FALSE(r.error) << *r.error;
  pool.reset();
  EXPECT_TRUE(watch.expired()) << "the capture's thread still held the pool";
}

TEST_F(Ocr, NoRegionsStillCapturesForCrops) {
  OcrResult r = read(desktop, {}, 2, {{0, 0, 10, 10}, {-50, -50, 10, 10}});
  EXPECT_FALSE(r.error);
  EXPECT_TRUE(r.lines.empty());
  EXPECT_EQ(desktop.captures(), 1);
  ASSERT_EQ(r.crops.size(), 2u);
  EXPECT_NE(r.crops[0], "");
  EXPECT_EQ(r.crops[1], "");
  EXPECT_TRUE(calls().empty());
}

TEST_F(Ocr, MsgsOutsideTheWindowHasNoBlocks) {
  OcrResult r = read(desktop, {{"msgs", {400, 0, 100, 100}}}, 2, {});
  EXPECT_FALSE(r.error);
  EXPECT_TRUE(r.lines.at("msgs").empty());
  EXPECT_TRUE(r.blocks.empty());
}

TEST_F(Ocr, WindowAndScreenshotFailures) {
  struct Row {
    const char* name;
    std::function<void(ScreenshotDesktop&)> arrange;
    std::string error;
  };
  const ShareableWindow off{4, qn, std::string("a-接待台"), false, {0, 0, 400, 300}};
  const ShareableWindow on{5, qn, std::string("b-接待台"), true, {0, 0, 400, 300}};
  const Row rows[] = {
      {"the request fails",
       [](ScreenshotDesktop& d) { d.content.error = "The user declined TCCs"; },
       "The user declined TCCs"},
      {"no reception title", [](ScreenshotDesktop& d) { d.content.windows.resize(2); },
       "no-reception-window"},
      {"nothing listed", [](ScreenshotDesktop& d) { d.content.windows.clear(); },
       "no-reception-window"},
      {"the first reception window is off screen",
       [&](ScreenshotDesktop& d) {
         d.content.windows = {off, on};
       },
       "window-not-on-screen"},
      {"a window of no width is not captured",
       [](ScreenshotDesktop& d) {
         d.content.windows[2].frame.width = 0.2;  // under a pixel at the scale of 2
         d.shot.error = "asked for a picture of no size";
       },
       "window-has-no-size"},
      {"the screenshot fails", [](ScreenshotDesktop& d) { d.shot.error = "Failed to capture"; },
       "Failed to capture"},
      {"the screenshot is malformed", [](ScreenshotDesktop& d) { d.shot.image.rgba.resize(10); },
       "the screenshot came back malformed"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScreenshotDesktop d;
    d.content = desktop.content;
    d.shot = desktop.shot;
    row.arrange(d);
    OcrResult r = read(d, {{"msgs", {0, 0, 100, 100}}}, 2, {{0, 0, 10, 10}});
    EXPECT_EQ(r.error, row.error);
    EXPECT_TRUE(r.lines.empty());
    EXPECT_TRUE(r.crops.empty());
    EXPECT_TRUE(r.blocks.empty());
    EXPECT_TRUE(lockFree());
  }
}

TEST_F(Ocr, RecognitionFailureKeepsWhatCameBeforeInMapOrder) {
  // Map order: list, msgs, side. Widths after enlargement identify them.
  const Regions regions = {
      {"list", {0, 0, 50, 300}}, {"msgs", {100, 40, 200, 200}}, {"side", {300, 0, 100, 300}}};
  struct Row {
    const char* name;
    int failWidth;
    std::set<std::string> kept;
    bool blocks;
  };
  const Row rows[] = {
      {"list fails: nothing kept, msgs never reached", 200, {}, false},
      {"msgs fails: list kept, blocks found before its recognition", 800, {"list"}, true},
      {"side fails: list and msgs kept", 400, {"list", "msgs"}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    log->failWidth = row.failWidth;
    OcrResult r = read(desktop, regions, 2, {{0, 0, 10, 10}});
    EXPECT_EQ(r.error, "recognizer broke");
    std::set<std::string> kept;
    for (auto& [name, lines] : r.lines) kept.insert(name);
    EXPECT_EQ(kept, row.kept);
    EXPECT_EQ(r.blocks.size(), row.blocks ? 1u : 0u);
    EXPECT_EQ(r.crops.size(), 1u) << "crops are complete";
  }
}

TEST_F(Ocr, BusyWhenAnotherProcessHoldsTheLock) {
  for (bool serve : {false, true}) {
    SCOPED_TRACE(serve ? "serve" : "one-shot");
    state.serveMode = serve;
    {
      LockHolder other(lockPath);
      ASSERT_TRUE(other.held());
      const int capturesBefore = desktop.captures();
      OcrResult r = read(desktop, {{"msgs", {0, 0, 100, 100}}}, 2, {{0, 0, 5, 5}});
      EXPECT_EQ(r.error, "capture-busy");
      EXPECT_TRUE(r.lines.empty());
      EXPECT_TRUE(r.crops.empty());
      EXPECT_EQ(state.lifeLock, -1);
      EXPECT_EQ(desktop.captures(), capturesBefore) << "the lock is never waited for";
    }
    // Once the other process is gone the capture goes ahead; a serve process
    // keeps the lock from then on, a one-shot capture gives it back.
    OcrResult r = read(desktop, {}, 2, {});
    EXPECT_FALSE(r.error);
    EXPECT_EQ(state.lifeLock >= 0, serve);
    EXPECT_EQ(lockFree(), !serve);
    if (state.lifeLock >= 0) releaseCaptureLock(state.lifeLock);
    state.lifeLock = -1;
  }
}

TEST_F(Ocr, AbandonedCaptureNeverReachesALaterCall) {
  state.serveMode = true;
  state.lifeLock = tryCaptureLock(lockPath);
  ASSERT_GE(state.lifeLock, 0);
  const Regions regions = {{"msgs", {100, 40, 200, 200}}, {"side", {300, 0, 100, 300}}};
  struct Row {
    const char* name;
    bool inScreenshot;  // else in recognition, holding its engines
  };
  for (Row row : {Row{"stalled in the screenshot", true}, Row{"stalled in recognition", false}}) {
    SCOPED_TRACE(row.name);
    const std::size_t callsBefore = calls().size();
    ScreenshotDesktop slow;
    slow.content = desktop.content;
    slow.shot = desktop.shot;
    if (row.inScreenshot) slow.stallFrom = 1;
    log->stallBelow = row.inScreenshot ? 0 : 1 << 30;

    auto ended = std::make_shared<std::latch>(1);
    // Whatever fails below, the abandoned capture is let go and waited for
    // before `slow`, which it still uses, is destroyed.
    struct LetGo {
      ScreenshotDesktop& slow;
      EngineLog& log;
      std::latch& ended;
      ~LetGo() {
        slow.release();
        log.release();
        endsSoon(ended);
      }
    } letGo{slow, *log, *ended};
    OcrResult first = ocr(slow, pool, signalling(ended), regions, 2, {{0, 0, 10, 10}}, 200ms);
    EXPECT_EQ(first.error, "capture-timeout");
    EXPECT_TRUE(first.lines.empty());
    EXPECT_TRUE(first.crops.empty());
    EXPECT_TRUE(first.blocks.empty());

    // The next call, on a desktop that answers, while the first still runs.
    int madeBefore = 0;
    {
      std::lock_guard lock(log->mu);
      madeBefore = log->made;
      if (!row.inScreenshot) log->stallBelow = madeBefore + 1;  // engines made later run
    }
    OcrResult second =
        read(desktop, {{"side", {300, 0, 100, 300}}}, 1, {{0, 0, 10, 10}, {1, 1, 5, 5}});
    ASSERT_FALSE(second.error);
    ASSERT_EQ(second.lines.size(), 1u);
    EXPECT_EQ(second.crops.size(), 2u);
    EXPECT_TRUE(second.blocks.empty()) << "no blocks of the abandoned capture's msgs";
    if (!row.inScreenshot) {
      EXPECT_EQ(log->made, madeBefore + 1) << "the abandoned capture still holds its engines";
    }

    // Let the first capture finish: done with the desktop and every engine
    // back. Abandoned in its screenshot, it recognises nothing; abandoned in
    // recognition, it finishes the two regions it had begun.
    slow.release();
    log->release();
    ASSERT_TRUE(endsSoon(*ended)) << "the abandoned capture has ended";
    EXPECT_EQ(pool->idle(), std::size_t(log->made));
    EXPECT_EQ(calls().size(), callsBefore + (row.inScreenshot ? 1 : 3));
    EXPECT_EQ(log->overlaps, 0) << "an engine was used by two captures at once";
  }
}

TEST_F(Ocr, AnAbandonedCaptureDoesNothingMoreOnceItsScreenshotComes) {
  // Nobody reads what it would make: a request of many crops and regions must
  // not keep threads and memory busy long after its caller has given up.
  desktop.stallFrom = 1;
  Regions regions;
  for (int i = 0; i < 40; ++i) regions["r" + std::to_string(i)] = {0, 0, 100, 80};
  const std::vector<Rect> crops(2000, Rect{0, 0, 400, 300});
  auto ended = std::make_shared<std::latch>(1);
  OcrResult first = ocr(desktop, pool, signalling(ended), regions, 2, crops, 100ms);
  EXPECT_EQ(first.error, "capture-timeout");
  desktop.release();
  ASSERT_TRUE(endsSoon(*ended)) << "the abandoned capture has ended";
  EXPECT_TRUE(calls().empty()) << "no region was recognised";
}

TEST_F(Ocr, AbandonedOneShotCaptureKeepsItsLockUntilItEnds) {
  desktop.stallFrom = 1;
  OcrResult first = read(desktop, {}, 2, {}, 100ms);
  EXPECT_EQ(first.error, "capture-timeout");
  EXPECT_FALSE(lockFree());
  EXPECT_EQ(read(desktop, {}, 2, {}, 100ms).error, "capture-busy");
  desktop.release();
  for (int i = 0; i < 1000 && !lockFree(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(lockFree());
}
