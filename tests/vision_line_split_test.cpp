// A line read in pieces: where it may be cut, how the pieces' readings join,
// and that the joined text is the whole line's on every band of the drawn
// chat window, the simulator's default scene and its generated message kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "reply_workbench.h"
#include "side_scenes.h"
#include "vision/band_reader.h"
#include "vision/bands.h"
#include "vision/color_blocks.h"
#include "vision/image_cut.h"
#include "vision/line_split.h"
#include "vision/page_level.h"
#include "vision/tesseract_recognizer.h"
#include "vision/window_choice.h"
#include "vision_chat_scene.h"
#include "vision_text_image.h"

namespace dunlin {
namespace {

Bitmap rowsOf(const Bitmap& image, int top, int bottom) {
  Bitmap b(image.width, bottom - top);
  std::memcpy(b.rgba.data(), image.row(top), b.rgba.size());
  return b;
}

// Whether column x of `band` is the same all down.
bool blankColumn(const Bitmap& band, int x) {
  const int first = luminance(band.row(0) + static_cast<std::size_t>(x) * 4);
  for (int y = 1; y < band.height; ++y)
    if (std::abs(luminance(band.row(y) + static_cast<std::size_t>(x) * 4) - first) > 12)
      return false;
  return true;
}

TEST(LineSplit, CutsOnlyLongSingleLinesAtWideGaps) {
  const double scale = 2;
  struct Row {
    const char* what;
    std::vector<testing::TextItem> items;
    std::size_t most;
    std::size_t wantAtLeast, wantAtMost;  // pieces
  } rows[] = {
      {"short line", {{"好的，谢谢", 10, 10, 14}}, 4, 0, 0},
      {"long line, one engine",
       {{"好的，谢谢老板，已经付款了，麻烦尽快发货", 10, 10, 14}},
       1,
       0,
       0},
      {"long line, two", {{"好的，谢谢老板，已经付款了，麻烦尽快发货", 10, 10, 14}}, 2, 2, 2},
      {"long line, four", {{"好的，谢谢老板，已经付款了，麻烦尽快发货", 10, 10, 14}}, 4, 2, 4},
      {"no wide gap", {{"请问这款连衣裙有没有现货呢亲爱的老板", 10, 10, 14}}, 4, 0, 0},
      {"two lines",
       {{"好的，谢谢老板，已经付款了", 10, 4, 14}, {"麻烦尽快发货，谢谢老板", 10, 22, 14}},
       4,
       0,
       0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const testing::TextPicture pic = testing::drawText(400, 40, scale, r.items);
    const std::vector<Piece> pieces = linePieces(pic.image, scale, r.most);
    EXPECT_GE(pieces.size(), r.wantAtLeast);
    EXPECT_LE(pieces.size(), r.wantAtMost);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_LT(pieces[i].left, pieces[i].right);
      if (i > 0) {
        EXPECT_EQ(pieces[i].left, pieces[i - 1].right) << "pieces cover the line";
        EXPECT_TRUE(blankColumn(pic.image, pieces[i].left)) << "cut through ink";
      }
    }
    if (!pieces.empty()) {
      // The line's ends keep a band's margin of page: its first ink is at
      // x = 10 points, its last well short of the band's 400.
      EXPECT_NEAR(pieces.front().left, (10 - BandCut{}.margin) * scale, 2 * scale);
      EXPECT_GT(pieces.front().left, 0);
      EXPECT_LT(pieces.back().right, pic.image.width);
      EXPECT_TRUE(blankColumn(pic.image, pieces.back().right - 1));
    }
  }
  EXPECT_TRUE(linePieces(Bitmap(), scale, 4).empty());
  EXPECT_TRUE(linePieces(Bitmap(400, 40), 0, 4).empty());
}

Recognition line(const std::string& text, double conf, Rect box = {0.1, 0.2, 0.8, 0.6}) {
  return {std::nullopt, {Observation{Candidate{text, conf}, box}}};
}

TEST(LineSplit, PiecesJoinAsOneLineOrNotAtAll) {
  const std::vector<Piece> two = {{0, 100}, {100, 300}};
  struct Row {
    const char* what;
    std::vector<Recognition> reads;
    std::optional<std::string> want;
  } rows[] = {
      {"wide characters", {line("好的，", 0.9), line("谢谢", 0.8)}, "好的，谢谢"},
      {"Latin before wide", {line("问题:", 0.9), line("什么", 0.8)}, "问题: 什么"},
      {"wide before Latin", {line("有的亲，", 0.9), line("M码", 0.8)}, "有的亲，M码"},
      {"Latin words", {line("你好 ship", 0.9), line("to Shanghai", 0.8)}, "你好 ship to Shanghai"},
      {"Latin only", {line("do you", 0.9), line("ship", 0.9)}, std::nullopt},
      {"an empty piece", {line("好的", 0.9), Recognition{}}, std::nullopt},
      {"a failed piece", {line("好的", 0.9), Recognition{"engine broke", {}}}, std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::optional<Recognition> j = joinPieces(r.reads, two, 300);
    ASSERT_EQ(j.has_value(), r.want.has_value());
    if (!j) continue;
    ASSERT_EQ(j->observations.size(), 1u);
    EXPECT_EQ(j->observations[0].best->text, *r.want);
    EXPECT_DOUBLE_EQ(j->observations[0].best->conf, 0.8) << "the least sure piece's";
  }
  Recognition twoLines = line("好的", 0.9);
  twoLines.observations.push_back(twoLines.observations[0]);
  EXPECT_FALSE(joinPieces({twoLines, line("谢谢", 0.9)}, two, 300));
  EXPECT_FALSE(joinPieces({line("好的", 0.9)}, two, 300)) << "a reading for each piece";

  // Boxes in the band's terms: the first piece's left to the second's right.
  const std::optional<Recognition> j = joinPieces(
      {line("好的", 0.9, {0.5, 0.2, 0.5, 0.6}), line("谢谢", 0.9, {0, 0.1, 0.5, 0.6})}, two, 300);
  ASSERT_TRUE(j);
  const Rect& box = j->observations[0].box;
  EXPECT_NEAR(box.minX(), 50.0 / 300, 1e-9);
  EXPECT_NEAR(box.maxX(), 200.0 / 300, 1e-9);
  EXPECT_NEAR(box.minY(), 0.1, 1e-9);
  EXPECT_NEAR(box.maxY(), 0.8, 1e-9);
}

// An engine that reads any image as one line naming its width.
class WidthEngine : public Recognizer {
 public:
  Recognition recognize(const Bitmap& image, double) override {
    return line("宽" + std::to_string(image.width), 0.9, {0, 0, 1, 1});
  }
};

// The band reader with the split on: a long line of a block of text goes to
// the idle engines in pieces and comes back one line; with no engine idle, or
// the split off, it is read whole.
TEST(LineSplit, TheBandReaderReadsALongLineOnTheIdleEngines) {
  if (readingEngines() < 2) GTEST_SKIP() << "one processor: no engine to spare";
  const double scale = 2;
  const testing::TextPicture pic = testing::drawText(
      400, 40, scale, {{"好的，谢谢老板，已经付款了，麻烦尽快发货", 10, 10, 14}}, 0xf2f3f5);
  auto lineOf = [&](bool split, std::size_t idle) {
    setLineSplit(split);
    auto engines = std::make_shared<RecognizerPool>([] { return std::make_unique<WidthEngine>(); });
    std::shared_ptr<RecognizerPool> pool = makeBandPool(engines, nullptr);
    setLineSplit(false);
    { RecognizerPool::Lease warm = RecognizerPool::checkout(engines, idle); }
    RecognizerPool::Lease lease = RecognizerPool::checkout(pool, 1);
    const Recognition r = lease[0].recognizeRegion(pic.image, scale, 1, "msgs");
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.observations.size(), 1u);
    return r.observations.empty() ? std::string() : r.observations[0].best->text;
  };
  const std::string whole = "宽" + std::to_string(pic.image.width);
  EXPECT_EQ(lineOf(false, 3), whole);
  EXPECT_EQ(lineOf(true, 1), whole) << "the region's own engine and none idle";
  const std::string split = lineOf(true, 3);
  EXPECT_NE(split, whole);
  EXPECT_EQ(split.rfind("宽", 0), 0u);
  EXPECT_NE(split.find(" 宽"), std::string::npos) << "pieces joined: " << split;
}

std::vector<std::string> texts(const Recognition& r) {
  std::vector<std::string> out;
  if (r.error) out.push_back("error: " + *r.error);
  for (const Observation& o : r.observations) out.push_back(o.best ? o.best->text : "(none)");
  return out;
}

std::string join(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& t : v) s += "[" + t + "]";
  return s;
}

struct Tally {
  int bands = 0, split = 0;
  std::vector<std::string> differ;
};

// Every band of `region` (of kind `kind`, at `scale`) read whole and, where
// it may be cut, in 2 to 4 pieces, as the band reader reads them.
void compareBands(Recognizer& engine, const Bitmap& region, double scale, const std::string& kind,
                  const std::string& where, Tally& t) {
  const KindReading how = kindReading(kind);
  const double factor = how.pixelsPerPoint > scale ? how.pixelsPerPoint / scale : 1.0;
  Reading reading;
  reading.pageSegMode = how.pageSegMode;
  reading.pageLevel = pageLevel(region);
  const Bitmap image =
      withoutPictures(region, scale, reading.pageLevel, colourfulAreas(region, scale));
  auto read = [&](const Bitmap& px) {
    return engine.recognizeAs(px, static_cast<int>(std::trunc(px.width * factor)),
                              static_cast<int>(std::trunc(px.height * factor)), scale, reading);
  };
  if (!splitsBandsOf(reading)) return;
  for (const Band& b : cutBands(image, scale, how.cut)) {
    ++t.bands;
    const Bitmap band = rowsOf(image, b.top, b.bottom);
    std::optional<Recognition> whole;
    for (std::size_t k = 2; k <= maxReadingEngines; ++k) {
      const std::vector<Piece> pieces = linePieces(band, scale, k);
      if (pieces.size() < 2) continue;
      std::vector<Recognition> reads;
      for (const Piece& p : pieces) reads.push_back(read(columns(band, p)));
      const std::optional<Recognition> joined = joinPieces(reads, pieces, band.width);
      if (!joined) continue;  // read whole
      if (!whole) whole = read(band);
      ++t.split;
      if (texts(*joined) != texts(*whole))
        t.differ.push_back(where + " in " + std::to_string(pieces.size()) + ": " +
                           join(texts(*joined)) + " against " + join(texts(*whole)));
      else if (whole->observations.size() == 1) {
        const Rect &a = joined->observations[0].box, &w = whole->observations[0].box;
        const double px = band.width / scale;  // points per unit of width
        EXPECT_NEAR(a.minX() * px, w.minX() * px, 3) << where;
        EXPECT_NEAR(a.maxX() * px, w.maxX() * px, 3) << where;
      }
    }
  }
}

// The regions of the simulator's reception window as a snapshot finds them.
void compareScene(Recognizer& engine, const nlohmann::json& scene, const std::string& where,
                  const std::vector<std::string>& regions, Tally& t) {
  Workbench wb(scene);
  const nlohmann::json out = wb.run("snapshot", nlohmann::json::object());
  ShareableContent content = wb.desk->shareableContent();
  std::optional<ShareableWindow> w = receptionWindow(content.windows);
  ASSERT_TRUE(w) << where;
  const double scale = wb.desk->pixelScale(*w);
  const Capture shot = wb.desk->captureWindow(*w, static_cast<int>(w->frame.width * scale),
                                              static_cast<int>(w->frame.height * scale));
  ASSERT_FALSE(shot.error) << where;
  for (const std::string& name : regions) {
    const std::string key = name == "msgs" ? "msgBox" : name == "list" ? "listBox" : "sideBox";
    if (!out.contains(key)) continue;
    const auto& b = out[key];
    const Rect r{b[0].get<double>() * scale, b[1].get<double>() * scale, b[2].get<double>() * scale,
                 b[3].get<double>() * scale};
    std::optional<Bitmap> cut = cutBitmap(shot.image, r);
    ASSERT_TRUE(cut) << where << " " << name;
    compareBands(engine, *cut, scale, name, where + " " + name, t);
  }
}

TEST(LineSplit, PiecesReadAsTheWholeLineOnEveryBand) {
  TesseractOptions options;
  options.wordLists = false;  // as the reading pool's engines
  std::unique_ptr<Recognizer> engine = makeTesseractRecognizer(options);
  Tally t;
  for (double scale : {1.0, 2.0, 3.0}) {
    const testing::ChatScene chat = testing::chatScene(scale);
    for (const auto& [name, box] : chat.regions) {
      const Rect r{box.x * scale, box.y * scale, box.width * scale, box.height * scale};
      std::optional<Bitmap> cut = cutBitmap(chat.picture.image, r);
      ASSERT_TRUE(cut);
      compareBands(*engine, *cut, scale, name,
                   "chat window at " + std::to_string(scale) + " " + name, t);
    }
  }
  for (double scale : {1.0, 2.0, 3.0}) {
    nlohmann::json scene = Workbench::scene({{"scale", scale}});
    compareScene(*engine, scene, "default scene at " + std::to_string(scale),
                 {"msgs", "list", "side"}, t);
  }
  std::vector<testing::MessageKind> kinds = testing::messageKinds();
  kinds.push_back({"question", {{"text", "第12个问题：什么时候发货"}}});  // as bench_bands' arrive
  for (const testing::MessageKind& kind : kinds)
    for (const testing::RegionWidth& width : testing::regionWidths())
      for (double scale : {1.0, 2.0, 3.0})
        compareScene(*engine, testing::sideScene(kind, width, scale),
                     std::string(kind.name) + ", " + width.name + ", " + std::to_string(scale),
                     {"msgs"}, t);
  std::printf("%d bands read as one block, %d readings in pieces, %zu not as the whole\n", t.bands,
              t.split, t.differ.size());
  for (const std::string& d : t.differ) std::printf("  %s\n", d.c_str());
  EXPECT_GT(t.split, 0) << "no band was read in pieces: nothing was compared";
  // The split is made the default only once its pieces read as the whole
  // line everywhere measured.
  if (!t.differ.empty()) {
    EXPECT_FALSE(lineSplit()) << "on by default, yet pieces read otherwise";
  }
}

// Sparse text (the list, the side panel) reads a line's words as lines of
// their own, which joined pieces would merge: only a block of text is cut.
TEST(LineSplit, OnlyBandsReadAsOneBlockAreCut) {
  for (const char* kind : {"msgs", "list", "side", ""}) {
    Reading r;
    r.pageSegMode = kindReading(kind).pageSegMode;
    EXPECT_EQ(splitsBandsOf(r), std::string(kind) == "msgs") << kind;
  }
}

}  // namespace
}  // namespace dunlin
