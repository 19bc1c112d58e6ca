// Regions cut into bands of text lines, and band reading with its cache, with
// a fake engine that counts what it is asked to read.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include "commands/capture_lock.h"
#include "reply_workbench.h"
#include "vision/band_cache.h"
#include "vision/band_reader.h"
#include "vision/bands.h"
#include "vision/screenshot_read.h"
#include "vision/tesseract_recognizer.h"

using namespace dunlin;

namespace {

constexpr double scale = 2;  // pixels per point

// A region of `h` points, 100 wide, on a near-white page.
Bitmap page(double h, std::uint8_t level = 250) {
  Bitmap b(static_cast<int>(100 * scale), static_cast<int>(h * scale));
  for (std::size_t i = 0; i < b.rgba.size(); ++i) b.rgba[i] = (i % 4 == 3) ? 255 : level;
  return b;
}

void fill(Bitmap& b, double x, double y, double w, double h, std::uint8_t level) {
  const int top = std::max(0, static_cast<int>(y * scale));
  const int bottom = std::min(b.height, static_cast<int>((y + h) * scale));
  for (int r = top; r < bottom; ++r)
    for (int c = static_cast<int>(x * scale); c < static_cast<int>((x + w) * scale); ++c)
      for (int k = 0; k < 3; ++k) b.row(r)[c * 4 + k] = level;
}

// "Text": dark strokes every other point, as glyphs alternate ink and page.
void text(Bitmap& b, double y, double h, double x = 10, double w = 60) {
  for (double c = x; c < x + w; c += 2) fill(b, c, y, 1, h, 40);
}

struct CutCase {
  const char* name;
  std::function<Bitmap()> region;
  std::vector<std::pair<double, double>> ink;  // top, bottom in points
  std::vector<bool> cutByEdge;
};

}  // namespace

TEST(Bands, CutsAtRowsOfThePage) {
  const std::vector<CutCase> cases = {
      {"blank rows between two lines",
       [] {
         Bitmap b = page(80);
         text(b, 10, 14);
         text(b, 50, 14);
         return b;
       },
       {{10, 24}, {50, 64}},
       {false, false}},
      {"a gradient page and a tinted bubble stay blank",
       [] {
         Bitmap b = page(80);
         for (int r = 0; r < b.height; ++r)  // 230 at the top to 250 at the bottom
           for (int c = 0; c < b.width; ++c)
             for (int k = 0; k < 3; ++k) b.row(r)[c * 4 + k] = 230 + 20 * r / b.height + c % 2;
         fill(b, 5, 30, 80, 30, 242);  // a pale bubble, its edge a few levels off the page
         text(b, 38, 14);
         return b;
       },
       {{38, 52}},
       {false}},
      {"anti-aliased fringes fall into the margin",
       [] {
         Bitmap b = page(60);
         text(b, 20, 14);
         fill(b, 10, 19.5, 60, 0.5, 240);  // a faint row above the strokes
         return b;
       },
       {{20, 34}},
       {false}},
      {"a bubble cut by the region's top and one by its bottom",
       [] {
         Bitmap b = page(80);
         text(b, 0, 10);
         text(b, 30, 14);
         text(b, 70, 10);
         return b;
       },
       {{0, 10}, {30, 44}, {70, 80}},
       {true, false, true}},
      {"lines closer than a line's spacing are one band",
       [] {
         Bitmap b = page(80);
         text(b, 10, 14);
         text(b, 28, 14);  // 4 points apart: two lines of one message
         text(b, 60, 14);
         return b;
       },
       {{10, 42}, {60, 74}},
       {false, false}},
      {"a glyph with a gap inside it is not cut",
       [] {
         Bitmap b = page(40);
         text(b, 10, 3);
         text(b, 14, 3);  // 二
         return b;
       },
       {{10, 17}},
       {false}},
      {"a divider and a highlighted entry running down the region stay blank",
       [] {
         Bitmap b = page(60);
         fill(b, 98, 0, 1, 60, 200);   // the list's right border
         fill(b, 0, 20, 90, 30, 225);  // the selected entry
         text(b, 28, 14);
         return b;
       },
       {{28, 42}},
       {false}},
      {"an empty region has no bands", [] { return page(50); }, {}, {}},
      {"a region of one line",
       [] {
         Bitmap b = page(20);
         text(b, 3, 14);
         return b;
       },
       {{3, 17}},
       {false}},
      {"a region without blank rows is one band",
       [] {
         Bitmap b = page(30);
         text(b, 0, 30);
         return b;
       },
       {{0, 30}},
       {true}},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bitmap b = c.region();
    const std::vector<Band> bands = cutBands(b, scale);
    ASSERT_EQ(bands.size(), c.ink.size());
    for (std::size_t i = 0; i < bands.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(bands[i].inkTop, static_cast<int>(c.ink[i].first * scale));
      EXPECT_EQ(bands[i].inkBottom, static_cast<int>(c.ink[i].second * scale));
      EXPECT_EQ(bands[i].cutByEdge, c.cutByEdge[i]);
      // A margin of page around the ink, never reaching a neighbour's ink.
      EXPECT_LE(bands[i].top, bands[i].inkTop);
      EXPECT_GE(bands[i].bottom, bands[i].inkBottom);
      EXPECT_GE(bands[i].top, 0);
      EXPECT_LE(bands[i].bottom, b.height);
      if (i > 0) {
        EXPECT_GE(bands[i].top, bands[i - 1].inkBottom);
      }
      if (i + 1 < bands.size()) {
        EXPECT_LE(bands[i].bottom, bands[i + 1].inkTop);
      }
    }
  }
  // The fringe row is inside the band the engine sees.
  Bitmap fringe = cases[2].region();
  EXPECT_LE(cutBands(fringe, scale)[0].top, static_cast<int>(19.5 * scale));
}

namespace {

// Reads every band as one line filling it, whose text names the band's
// pixels; counts the bands it was given.
struct Counter {
  std::mutex mu;
  int reads = 0;
  std::vector<int> heights;
  std::string failOn;  // a band reading as this fails
};

std::string digest(const Bitmap& b) {
  std::uint64_t h = 1469598103934665603ULL;
  for (std::uint8_t v : b.rgba) h = (h ^ v) * 1099511628211ULL;
  return std::to_string(b.height) + ":" + std::to_string(h % 100000);
}

class CountingEngine : public Recognizer {
 public:
  explicit CountingEngine(std::shared_ptr<Counter> c) : c_(std::move(c)) {}
  Recognition recognize(const Bitmap& image, double) override {
    std::string d = digest(image);
    std::lock_guard lock(c_->mu);
    ++c_->reads;
    c_->heights.push_back(image.height);
    if (d == c_->failOn) return {"engine broke", {}};
    return {std::nullopt, {Observation{Candidate{d, 0.9}, {0, 0, 1, 1}}}};
  }

 private:
  std::shared_ptr<Counter> c_;
};

// A counting engine that takes a while over each band, so that helpers
// claim bands while the first is being read.
class SlowEngine : public CountingEngine {
 public:
  using CountingEngine::CountingEngine;
  Recognition recognize(const Bitmap& image, double ppp) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return CountingEngine::recognize(image, ppp);
  }
};

struct Reader {
  std::shared_ptr<Counter> counter = std::make_shared<Counter>();
  std::shared_ptr<BandCache> cache;
  std::shared_ptr<RecognizerPool> pool;
  explicit Reader(std::shared_ptr<BandCache> c) : cache(std::move(c)) {
    auto engines = std::make_shared<RecognizerPool>(
        [counter = counter] { return std::make_unique<CountingEngine>(counter); });
    pool = makeBandPool(engines, cache);
  }
  int reads() {
    std::lock_guard lock(counter->mu);
    return counter->reads;
  }
  // Lines in points from the region's top, as a capture maps them.
  std::vector<Line> read(const Bitmap& region) {
    RecognizerPool::Lease lease = RecognizerPool::checkout(pool, 1);
    Recognition r = lease[0].recognizeRegion(region, scale, 2, "msgs");
    std::vector<Line> out;
    if (r.error) {
      out.push_back({"error: " + *r.error, 0, {}});
      return out;
    }
    const Rect shown{0, 0, region.width / scale, region.height / scale};
    for (Observation& o : r.observations)
      out.push_back({o.best->text, o.best->conf, mapNormalisedBox(o.box, shown)});
    return out;
  }
};

// Three messages at 10, 40 and 70 points of a 100-point region.
Bitmap history(double shift = 0, int variant = 0) {
  Bitmap b = page(100);
  for (int i = 0; i < 3; ++i)
    text(b, 10 + 30 * i - shift, 14, 10, 40 + 10 * i + (i == 1 ? variant : 0));
  return b;
}

}  // namespace

TEST(BandReading, CacheHitsMissesAndAChangedBand) {
  Reader r(std::make_shared<BandCache>(100, 1 << 20));
  const std::vector<Line> first = r.read(history());
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(r.reads(), 3);
  EXPECT_EQ(r.cache->size(), 3u);
  EXPECT_NEAR(first[1].box.y, 40 - 6, 0.01);  // the band: the ink and its margin

  const std::vector<Line> again = r.read(history());  // all hits
  EXPECT_EQ(r.reads(), 3);
  ASSERT_EQ(again.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(again[i].text, first[i].text);
    EXPECT_NEAR(again[i].box.y, first[i].box.y, 0.01);
  }

  // The middle message changes in place: only its band is read again.
  const std::vector<Line> changed = r.read(history(0, 6));
  EXPECT_EQ(r.reads(), 4);
  ASSERT_EQ(changed.size(), 3u);
  EXPECT_EQ(changed[0].text, first[0].text);
  EXPECT_NE(changed[1].text, first[1].text);
  EXPECT_EQ(changed[2].text, first[2].text);
}

TEST(BandReading, ScrollingPlacesKnownBandsAtTheirNewPlace) {
  Reader r(std::make_shared<BandCache>(100, 1 << 20));
  const std::vector<Line> before = r.read(history());
  // Scrolled up by 20 points: the first message is cut by the top edge, the
  // others are the same pixels 20 points higher.
  const std::vector<Line> after = r.read(history(20));
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(r.reads(), 4);  // only the band cut by the edge
  EXPECT_EQ(after[1].text, before[1].text);
  EXPECT_EQ(after[2].text, before[2].text);
  EXPECT_NEAR(after[1].box.y, before[1].box.y - 20, 0.01);
  EXPECT_NEAR(after[2].box.y, before[2].box.y - 20, 0.01);
  EXPECT_NEAR(after[2].box.height, before[2].box.height, 0.01);
  // The same region again is the same lines, the cut band's included,
  // without a reading.
  const std::vector<Line> same = r.read(history(20));
  EXPECT_EQ(r.reads(), 4);
  ASSERT_EQ(same.size(), 3u);
  EXPECT_EQ(same[0].text, after[0].text);
  // A band cut by the edge is never kept: with another band changed, it is
  // read afresh.
  r.read(history(20, 6));
  EXPECT_EQ(r.reads(), 4 + 2);
}

TEST(BandReading, ABandBesideAPictureIsKnownWhereverItScrolls) {
  // A line beside a product card's photo with a pale rim, not colourful, on
  // the line's rows. The area painted over the photo follows a grid laid
  // from the region's top, so it reaches a row more or less into the rim at
  // each place the band scrolls to; the band is the same pixels on screen.
  auto card = [](double shift) {
    Bitmap b = page(100);
    text(b, 40 - shift, 14, 10, 40);
    fill(b, 60, 44 - shift, 30, 8, 200);  // the rim
    const int top = static_cast<int>((52 - shift) * scale);
    for (int y = top; y < top + static_cast<int>(30 * scale); ++y)
      for (int x = static_cast<int>(60 * scale); x < static_cast<int>(90 * scale); ++x) {
        std::uint8_t* px = b.row(y) + x * 4;
        px[0] = 220;
        px[1] = static_cast<std::uint8_t>(16 * ((x + y - top) % 12));  // many hues
        px[2] = 30;
      }
    return b;
  };
  Reader r(std::make_shared<BandCache>(100, 1 << 20));
  const std::vector<Line> before = r.read(card(0));
  ASSERT_EQ(before.size(), 1u);
  const int reads = r.reads();
  for (double shift : {1.0, 2.5, 7.0, 11.0}) {
    SCOPED_TRACE(shift);
    const std::vector<Line> after = r.read(card(shift));
    EXPECT_EQ(r.reads(), reads);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].text, before[0].text);
    EXPECT_NEAR(after[0].box.y, before[0].box.y - shift, 0.01);
  }
}

TEST(BandReading, ABandItsPictureCoversIsKnownThoughThePictureIsDrawnALevelApart) {
  // A line beside an avatar taller than its band, the band's rows all within
  // the area painted over the avatar. The simulator at 3 pixels per point
  // draws an avatar a level apart in a few pixels once it has moved: the
  // captured pixels differ, the pixels the engine reads do not.
  auto line = [](double shift, int noise, int variant) {
    Bitmap b = page(100);
    text(b, 40 - shift, 14, 10, 40 + variant);
    const int top = static_cast<int>((30 - shift) * scale);
    for (int y = top; y < top + static_cast<int>(36 * scale); ++y)
      for (int x = static_cast<int>(60 * scale); x < static_cast<int>(90 * scale); ++x) {
        std::uint8_t* px = b.row(y) + x * 4;
        px[0] = 220;
        px[1] = static_cast<std::uint8_t>(16 * ((x + y - top) % 12));  // many hues
        px[2] = static_cast<std::uint8_t>(30 + ((x + y) % 7 == 0 ? noise : 0));
      }
    return b;
  };
  struct Row {
    const char* what;
    double shift;
    int noise, variant;
    bool readAgain;
  } rows[] = {
      {"the same pixels", 0, 0, 0, false},
      {"the avatar a level apart", 0, 1, 0, false},
      {"moved a cell up, a level apart", 6, 1, 0, false},
      {"the line changed", 0, 1, 6, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Reader r(std::make_shared<BandCache>(100, 1 << 20));
    const std::vector<Line> before = r.read(line(0, 0, 0));
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(r.reads(), 1);
    const std::vector<Line> after = r.read(line(row.shift, row.noise, row.variant));
    EXPECT_EQ(r.reads(), row.readAgain ? 2 : 1);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].text == before[0].text, !row.readAgain);
    EXPECT_NEAR(after[0].box.y, before[0].box.y - row.shift, 0.01);
  }
}

TEST(BandReading, EvictsTheLeastRecentlyUsedByCountAndBytes) {
  BandCache cache(2, 1 << 20);
  auto obs = [](const std::string& t) {
    return std::vector<Observation>{Observation{Candidate{t, 1}, {0, 0, 1, 1}}};
  };
  const BandKey a{1, 1, 10, 10, 0}, b{2, 2, 10, 10, 0}, c{3, 3, 10, 10, 0};
  cache.put(a, obs("a"));
  cache.put(b, obs("b"));
  ASSERT_TRUE(cache.find(a));  // a is now the most recent
  cache.put(c, obs("c"));
  EXPECT_TRUE(cache.find(a));
  EXPECT_FALSE(cache.find(b));
  EXPECT_EQ(cache.find(c)->at(0).best->text, "c");
  EXPECT_EQ(cache.size(), 2u);

  // Bounded by bytes as well: a long text pushes out what no longer fits.
  BandCache small(100, 600);
  small.put(a, obs("a"));
  small.put(b, obs(std::string(300, 'x')));
  EXPECT_FALSE(small.find(a));
  EXPECT_TRUE(small.find(b));
  EXPECT_LE(small.bytes(), 600u);
  small.put(c, obs(std::string(1000, 'y')));  // larger than the whole cache: not kept
  EXPECT_FALSE(small.find(c));
  EXPECT_TRUE(small.find(b));

  // Through a reader: a cache of two holds the last two bands it read.
  Reader r(std::make_shared<BandCache>(2, 1 << 20));
  r.read(history());
  EXPECT_EQ(r.cache->size(), 2u);
  r.read(history(0, 6));
  EXPECT_EQ(r.reads(), 3 + 2);  // the evicted first band, and the changed one
}

TEST(BandReading, WithoutACacheEveryBandIsReadAndAFailureFailsTheRegion) {
  Reader r(nullptr);
  r.read(history());
  r.read(history());
  EXPECT_EQ(r.reads(), 6);

  Reader probe(nullptr);
  const std::vector<Line> lines = probe.read(history());
  Reader failing(std::make_shared<BandCache>(100, 1 << 20));
  failing.counter->failOn = lines.at(1).text;
  const std::vector<Line> broken = failing.read(history());
  ASSERT_EQ(broken.size(), 1u);
  EXPECT_EQ(broken[0].text, "error: engine broke");
  // The bands that were read are kept; the failed one is asked again.
  failing.counter->failOn.clear();
  EXPECT_EQ(failing.read(history()).size(), 3u);
  EXPECT_EQ(failing.reads(), 4);
}

// A pixel density far below the one a kind reads at asks for an enlargement
// beyond any integer: the bands are read at their own size (the clang
// undefined-behaviour tree checks that no conversion overflows on the way).
TEST(BandReading, AnEnlargementBeyondAnySizeReadsTheBandsAsTheyAre) {
  for (double ppp : {1e-19, 1e-300, 5e-324}) {
    SCOPED_TRACE(ppp);
    Reader r(nullptr);
    RecognizerPool::Lease lease = RecognizerPool::checkout(r.pool, 1);
    const Bitmap region = history();
    Recognition read = lease[0].recognizeRegion(region, ppp, 2, "msgs");
    EXPECT_FALSE(read.error);
    std::lock_guard lock(r.counter->mu);
    ASSERT_FALSE(r.counter->heights.empty());
    for (int h : r.counter->heights) EXPECT_LE(h, region.height);
  }
}

// Engines that cannot be made (the factory throws when memory runs out) on
// helper threads used to end the process, so the readings run in a child
// that must exit normally: helpers without an engine leave their bands to
// the region's own, and a region whose own engine cannot be made fails
// with the reason.
namespace {

[[noreturn]] void readWhileEnginesCannotBeMade(int engines) {
  auto counter = std::make_shared<Counter>();
  std::atomic<int> made{0};
  auto pool = std::make_shared<RecognizerPool>([&]() -> std::unique_ptr<Recognizer> {
    if (made.fetch_add(1) >= engines) throw std::bad_alloc();
    return std::make_unique<SlowEngine>(counter);
  });
  RecognizerPool::Lease lease = RecognizerPool::checkout(makeBandPool(pool, nullptr), 1);
  Bitmap region = page(300);
  for (int i = 0; i < 9; ++i) text(region, 10 + 30 * i, 14);
  Recognition r = lease[0].recognizeRegion(region, scale, 2, "msgs");
  if (engines == 0)
    std::exit(r.error == std::optional<std::string>("text recognition failed: std::bad_alloc") ? 0
                                                                                               : 1);
  std::exit(!r.error && r.observations.size() == 9 && made.load() > 1 ? 0 : 1);
}

}  // namespace

TEST(BandReadingDeathTest, EnginesThatCannotBeMadeFailNoMoreThanTheirShare) {
  if (readingEngines() < 2) GTEST_SKIP() << "one engine at a time: no helper threads";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(readWhileEnginesCannotBeMade(1), ::testing::ExitedWithCode(0), "")
      << "the helpers' engines cannot be made";
  EXPECT_EXIT(readWhileEnginesCannotBeMade(0), ::testing::ExitedWithCode(0), "")
      << "no engine can be made";
}

// The real engines on the simulator's default scene: after a new message has
// scrolled the history, a worker with the cache (most bands placed from what
// it read before) reads the same lines as one without.
TEST(BandReading, DefaultSceneReadsTheSameWithTheCacheOnAndOff) {
  Workbench wb(Workbench::scene());
  wb.state_.serveMode = true;
  wb.ctx.recognizers = makeReadingPool(true);
  ASSERT_FALSE(wb.run("snapshot", {{"ocr", {"msgs", "list"}}}).contains("ocrError"));
  wb.desk->control({{"op", "set"},
                    {"path", "/apps/0/windows/0/conversations/0/messages/-"},
                    {"value", {{"from", "buyer"}, {"text", "还有别的颜色吗"}}}});
  const nlohmann::json cached = wb.run("snapshot", {{"ocr", {"msgs", "list"}}});
  wb.ctx.recognizers = makeReadingPool(false);
  const nlohmann::json fresh = wb.run("snapshot", {{"ocr", {"msgs", "list"}}});
  ASSERT_FALSE(cached.contains("ocrError")) << cached;
  ASSERT_FALSE(fresh.contains("ocrError")) << fresh;
  for (const char* region : {"msgs", "list"}) {
    SCOPED_TRACE(region);
    ASSERT_EQ(cached[region].size(), fresh[region].size()) << cached[region] << fresh[region];
    ASSERT_FALSE(fresh[region].empty());
    for (std::size_t i = 0; i < fresh[region].size(); ++i) {
      const nlohmann::json &a = cached[region][i], &b = fresh[region][i];
      EXPECT_EQ(a["text"], b["text"]);
      for (const char* k : {"x", "y", "w", "h"})
        EXPECT_NEAR(a[k].get<double>(), b[k].get<double>(), 1) << k;
    }
  }
  releaseCaptureLock(wb.state_.lifeLock);
}
