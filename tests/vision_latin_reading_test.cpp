// The second reading of Latin lines by a Latin model: which lines it is asked
// about, which reading is kept, how its failures end, and that band readers
// share one such engine and remember its readings; with fake engines, then
// the real ones on the simulator's default scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "commands/capture_lock.h"
#include "reply_workbench.h"
#include "vision/band_cache.h"
#include "vision/band_reader.h"
#include "vision/latin_reading.h"
#include "vision/tesseract_recognizer.h"

using namespace dunlin;

namespace {

constexpr double scale = 2;  // pixels per point

Bitmap blank(int w, int h) {
  Bitmap b(w, h);
  std::fill(b.rgba.begin(), b.rgba.end(), 250);
  return b;
}

Observation line(const std::string& text, double conf, Rect box = {0.1, 0.2, 0.5, 0.6}) {
  return {Candidate{text, conf}, box};
}

// Gives back what it is told to, and notes what it was asked.
struct Script {
  std::mutex mu;
  Recognition answer;
  std::vector<std::pair<int, int>> sizes;  // of the images it was given
  std::vector<Reading> readings;
  int made = 0;   // engines made
  int empty = 0;  // asked only to be ready
};

class ScriptedEngine : public Recognizer {
 public:
  explicit ScriptedEngine(std::shared_ptr<Script> s) : s_(std::move(s)) {}
  Recognition recognize(const Bitmap& image, double) override {
    std::lock_guard lock(s_->mu);
    if (image.empty()) ++s_->empty;
    return {};
  }
  Recognition recognizeAs(const Bitmap& image, int w, int h, double, const Reading& r) override {
    std::lock_guard lock(s_->mu);
    EXPECT_EQ(w, image.width);  // at 2 pixels per point nothing is enlarged
    EXPECT_EQ(h, image.height);
    s_->sizes.push_back({image.width, image.height});
    s_->readings.push_back(r);
    return s_->answer;
  }

 private:
  std::shared_ptr<Script> s_;
};

std::shared_ptr<RecognizerPool> scriptedPool(const std::shared_ptr<Script>& s) {
  return std::make_shared<RecognizerPool>([s] {
    {
      std::lock_guard lock(s->mu);
      ++s->made;
    }
    return std::make_unique<ScriptedEngine>(s);
  });
}

std::vector<std::string> texts(const Recognition& r) {
  std::vector<std::string> out;
  for (const Observation& o : r.observations) out.push_back(o.best ? o.best->text : "(none)");
  return out;
}

}  // namespace

TEST(LatinReading, AsksAboutDoubtedLinesOfLatinScriptOnly) {
  struct Case {
    const char* text;
    double conf;
    bool asked;
  };
  const std::vector<Case> cases = {
      {"Y189.00", 0.0, true},
      {"shopper_ 8848", 0.7, true},
      {"09:48", 0.71, true},
      {"Hi, do you ship?", latinDoubt - 0.01, true},
      {"Lucas Chen", latinDoubt, false},  // sure enough
      {"tb_小雨点", 0.1, false},
      {"Hi, do you ship to Shan…", 0.1, false},  // the Latin model cannot write "…"
      {"¥189.00", 0.1, false},
      {"", 0.1, false},
      {"   ", 0.1, false},
      {"a\tb", 0.1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(doubtedLatin(line(c.text, c.conf)), c.asked);
    EXPECT_EQ(wantsLatinReading({std::nullopt, {line("好的", 0.9), line(c.text, c.conf)}}),
              c.asked);
  }
  EXPECT_FALSE(doubtedLatin(Observation{std::nullopt, {}}));
  EXPECT_TRUE(wantsLatinReading({}));  // a band with no text to the main model
  EXPECT_FALSE(wantsLatinReading({"engine broke", {}}));
}

TEST(LatinReading, KeepsTheSurerReadingOfEachLatinLine) {
  struct Case {
    const char* name;
    std::vector<Observation> first;
    Recognition latin;
    std::vector<std::string> kept;
    std::size_t asked;  // lines the Latin model was asked about
  };
  const std::vector<Case> cases = {
      {"a price the Chinese model was unsure of",
       {line("法式碎花连衣裙", 0.8), line("Y189.00", 0.1)},
       {std::nullopt, {line("¥189.00", 0.92)}},
       {"法式碎花连衣裙", "¥189.00"},
       1},
      {"a name the Chinese model was surer of",
       {line("Tom_W", 0.8)},
       {std::nullopt, {line("Tom W", 0.7)}},
       {"Tom_W"},
       1},
      {"a time the Chinese model was unsure of",
       {line("好的", 0.9), line("1O:05", 0.6)},
       {std::nullopt, {line("10:05", 0.95)}},
       {"好的", "10:05"},
       1},
      {"Chinese text, a sure name and a cut preview are not asked about",
       {line("好的", 0.5), line("Lucas Chen", 0.93), line("Sure, please send me t…", 0.3)},
       {std::nullopt, {line("x", 1)}},
       {"好的", "Lucas Chen", "Sure, please send me t…"},
       0},
      {"a line split by the Latin model is one line, as sure as its least part",
       {line("Amy Lu", 0.5)},
       {std::nullopt, {line("Amy", 0.9), line("Liu", 0.7)}},
       {"Amy Liu"},
       1},
      {"a Latin reading of nothing keeps the first",
       {line("Amy Liu", 0.5)},
       {std::nullopt, {}},
       {"Amy Liu"},
       1},
      {"a band with no text to the Chinese model: a sure sign is added",
       {},
       {std::nullopt, {line("~", 0.93)}},
       {"~"},
       1},
      {"a band with no text to the Chinese model: an unsure guess is not",
       {},
       {std::nullopt, {line("_", latinFloor - 0.01)}},
       {},
       1},
      {"a Latin model that cannot work leaves the first reading",
       {line("Y189.00", 0.1)},
       {"text recognition unavailable: no eng data", {}},
       {"Y189.00"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto script = std::make_shared<Script>();
    script->answer = c.latin;
    ScriptedEngine latin(script);
    Recognition read{std::nullopt, c.first};
    readLatinAgain(read, blank(200, 40), {scale, 1, {231, -1}}, latin);
    EXPECT_FALSE(read.error);
    EXPECT_EQ(texts(read), c.kept);
    EXPECT_EQ(script->sizes.size(), c.asked);
    // Each is read as one line, on the page's level of the whole region.
    for (const Reading& r : script->readings) {
      EXPECT_EQ(r.pageSegMode, 7);
      EXPECT_EQ(r.pageLevel, 231);
    }
  }
}

TEST(LatinReading, CutsTheLineWithAMarginAndStopsWithTheRegion) {
  auto script = std::make_shared<Script>();
  script->answer = {std::nullopt, {line("Lucas Chen", 0.97)}};
  ScriptedEngine latin(script);
  // A 200 x 40 pixel band; the line's box is normalised to it, y upwards.
  Recognition read{std::nullopt, {line("Lucas Chen", 0.6, {0.25, 0.25, 0.25, 0.5})}};
  readLatinAgain(read, blank(200, 40), {scale, 1, {}}, latin);
  ASSERT_EQ(script->sizes.size(), 1u);
  // 50 x 20 pixels, with 4 points (8 pixels) of band on each side, clipped to
  // the band's 40 rows.
  EXPECT_EQ(script->sizes[0], (std::pair<int, int>{66, 36}));
  ASSERT_EQ(read.observations.size(), 1u);
  EXPECT_NEAR(read.observations[0].box.x, 0.25, 1e-9);  // the first reading's box
  EXPECT_NEAR(read.observations[0].box.height, 0.5, 1e-9);

  // Where the region's time is up or nobody waits any more, the band fails
  // as its first reading would have.
  for (const char* stop : {recognitionTimeout, recognitionCancelled}) {
    SCOPED_TRACE(stop);
    script->answer = {stop, {}};
    Recognition r{std::nullopt, {line("Y189.00", 0.1)}};
    readLatinAgain(r, blank(200, 40), {scale, 1, {}}, latin);
    EXPECT_EQ(r.error, stop);
  }
}

namespace {

// A region of three bands of "text" (dark strokes) 30 points apart.
Bitmap threeBands() {
  Bitmap b = blank(static_cast<int>(100 * scale), static_cast<int>(100 * scale));
  for (int band = 0; band < 3; ++band)
    for (int y = static_cast<int>((10 + 30 * band) * scale);
         y < static_cast<int>((24 + 30 * band) * scale); ++y)
      for (int x = 20; x < 140; x += 4)
        for (int k = 0; k < 3; ++k) b.row(y)[x * 4 + k] = 40;
  return b;
}

// Reads every band as one Latin line, unsure of it.
class UnsureEngine : public Recognizer {
 public:
  Recognition recognize(const Bitmap&, double) override {
    return {std::nullopt, {line("Y1", 0.1)}};
  }
};

}  // namespace

TEST(LatinReading, BandReadersShareOneLatinEngineAndRememberItsReadings) {
  auto script = std::make_shared<Script>();
  script->answer = {std::nullopt, {line("¥1", 0.9)}};
  auto latin = std::make_shared<LatinReader>(scriptedPool(script));
  auto cache = std::make_shared<BandCache>(100, 1 << 20);
  auto pool = makeBandPool(
      std::make_shared<RecognizerPool>([] { return std::make_unique<UnsureEngine>(); }), cache,
      latin);
  // Two regions at once, each band on an engine of its own.
  std::vector<Recognition> reads(2);
  {
    std::vector<std::thread> regions;
    for (Recognition& r : reads)
      regions.emplace_back([&] {
        RecognizerPool::Lease lease = RecognizerPool::checkout(pool, 1);
        r = lease[0].recognizeRegion(threeBands(), scale, 2, "msgs");
      });
    for (std::thread& t : regions) t.join();
  }
  for (const Recognition& r : reads) EXPECT_EQ(texts(r), (std::vector<std::string>(3, "¥1")));
  // The regions are read at once, so each band is either read or found in the
  // cache: three Latin readings at least, six at most.
  const std::size_t asked = script->sizes.size();
  EXPECT_GE(asked, 3u);
  EXPECT_LE(asked, 6u);
  EXPECT_EQ(script->made, 1);   // one engine for every band of both regions
  EXPECT_EQ(script->empty, 1);  // made ready once, before the first band asked
  // Remembered with the Latin reading: a serve worker asks neither engine again.
  RecognizerPool::Lease lease = RecognizerPool::checkout(pool, 1);
  EXPECT_EQ(texts(lease[0].recognizeRegion(threeBands(), scale, 2, "msgs")),
            (std::vector<std::string>(3, "¥1")));
  EXPECT_EQ(script->sizes.size(), asked);
}

// The real engines: the price on the product card of the default scene keeps
// the sign the Chinese model cannot write.
TEST(LatinReading, DefaultScenePriceKeepsItsYenSign) {
  Workbench wb(Workbench::scene());
  wb.ctx.recognizers = makeReadingPool(false);
  const nlohmann::json out = wb.run("snapshot", {{"ocr", {"msgs"}}});
  ASSERT_FALSE(out.contains("ocrError")) << out;
  std::vector<std::string> lines;
  for (const nlohmann::json& l : out["msgs"]) lines.push_back(l["text"].get<std::string>());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "¥189.00"), lines.end())
      << ::testing::PrintToString(lines);
}
