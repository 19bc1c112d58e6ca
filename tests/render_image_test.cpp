// The rendered image itself: its size, its byte layout, and what bad
// drawings turn into.
#include <glib.h>
#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "drawing.h"
#include "render_support.h"

using namespace dunlin;
using namespace dunlin::sim;
using dunlin::probe::pixelAt;
using dunlin::probe::pixelAtPoint;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Counts what Pango and GLib complain about while it lives: the renderer must
// never hand them anything they warn about.
class LogWatch {
 public:
  LogWatch() {
    for (const char* domain : {"Pango", "GLib", "GLib-GObject"})
      ids_.push_back({domain, g_log_set_handler(domain, kLevels, &LogWatch::count, this)});
  }
  ~LogWatch() {
    for (auto& [domain, id] : ids_) g_log_remove_handler(domain, id);
  }
  int messages() const { return messages_; }

 private:
  static constexpr auto kLevels =
      static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_MESSAGE);
  static void count(const gchar*, GLogLevelFlags, const gchar* message, gpointer self) {
    ADD_FAILURE() << message;
    ++static_cast<LogWatch*>(self)->messages_;
  }
  std::vector<std::pair<const char*, guint>> ids_;
  int messages_ = 0;
};

bool allWhite(const Bitmap& image) {
  for (std::uint8_t byte : image.rgba)
    if (byte != 0xff) return false;
  return true;
}

}  // namespace

TEST(RenderImage, SizeIsPointsTimesScaleTruncatedAtLeastOneAndCapped) {
  struct Row {
    const char* name;
    double width, height, scale;
    int pxWidth, pxHeight;
  };
  const Row rows[] = {
      {"scale 2", 1200, 800, 2, 2400, 1600},
      {"scale 1", 1200, 800, 1, 1200, 800},
      {"fractional, truncated", 100.7, 50.9, 1.5, 151, 76},
      {"just below a pixel", 10.99, 10.4, 1, 10, 10},
      {"nothing", 0, 0, 2, 1, 1},
      {"negative width", -5, 10, 2, 1, 20},
      {"NaN height", 10, kNaN, 1, 10, 1},
      {"huge width is capped", 1e9, 10, 1, 8192, 10},
      {"infinite width is capped", kInf, 3, 2, 8192, 6},
      {"scale zero", 100, 100, 0, 1, 1},
      {"negative scale", 100, 100, -2, 1, 1},
      {"NaN scale", 100, 100, kNaN, 1, 1},
      {"infinite scale", 100, 100, kInf, 1, 1},
      {"tiny scale", 100, 100, 1e-6, 1, 1},
      {"largest usable scale", 2, 1, 16, 32, 16},
      {"scale beyond any screen", 2, 1, 16.5, 1, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Drawing d{row.width, row.height, {}};
    Rendered r = render(d, row.scale);
    EXPECT_EQ(r.image.width, row.pxWidth);
    EXPECT_EQ(r.image.height, row.pxHeight);
    EXPECT_EQ(r.image.rgba.size(), std::size_t(row.pxWidth) * row.pxHeight * 4);
    EXPECT_TRUE(r.truth.empty());
    EXPECT_TRUE(allWhite(r.image));
  }
}

TEST(RenderImage, BytesAreRedGreenBlueAlphaTopRowFirst) {
  Drawing d{40, 30, {}};
  d.items.emplace_back(DrawFill{{0, 0, 10, 10}, 0xff0000});
  d.items.emplace_back(DrawFill{{10, 0, 10, 10}, 0x00ff00});
  d.items.emplace_back(DrawFill{{20, 0, 10, 10}, 0x0000ff});
  d.items.emplace_back(DrawFill{{0, 20, 40, 10}, 0x123456});
  for (double scale : {1.0, 2.0, 3.0}) {
    SCOPED_TRACE(scale);
    Rendered r = render(d, scale);
    struct Probe {
      double x, y;
      int r, g, b;
    };
    const Probe probes[] = {{5, 5, 255, 0, 0},       {15, 5, 0, 255, 0},
                            {25, 5, 0, 0, 255},      {35, 5, 255, 255, 255},
                            {20, 15, 255, 255, 255}, {5, 25, 0x12, 0x34, 0x56}};
    for (const Probe& p : probes) {
      SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
      auto px = pixelAtPoint(r.image, scale, p.x, p.y);
      EXPECT_EQ(px.r, p.r);
      EXPECT_EQ(px.g, p.g);
      EXPECT_EQ(px.b, p.b);
      EXPECT_EQ(px.a, 255);
    }
  }
}

TEST(RenderImage, FillEdgesLandOnTheirPixelsAndCornersAreRounded) {
  Drawing d{100, 100, {DrawFill{{10, 20, 30, 40}, 0x000000, 10}}};
  Rendered r = render(d, 2);
  auto dark = [&](int x, int y) { return pixelAt(r.image, x, y).r < 128; };
  // Edges at 20..80 px across and 40..120 px down.
  EXPECT_TRUE(dark(50, 40));
  EXPECT_FALSE(dark(50, 39));
  EXPECT_TRUE(dark(50, 119));
  EXPECT_FALSE(dark(50, 120));
  EXPECT_TRUE(dark(20, 80));
  EXPECT_FALSE(dark(19, 80));
  // The corner pixel itself lies outside a 10-point radius.
  EXPECT_FALSE(dark(21, 41));
  EXPECT_FALSE(dark(78, 118));
  EXPECT_TRUE(dark(30, 50));
}

TEST(RenderImage, ItemsPaintInOrder) {
  Drawing d{100, 100, {}};
  d.items.emplace_back(DrawPicture{{0, 0, 100, 100}, 3});
  d.items.emplace_back(DrawFill{{0, 0, 50, 100}, 0x336699});
  d.items.emplace_back(DrawText{"over", {60, 40, 40, 20}, 13, 0x000000});
  d.items.emplace_back(DrawFill{{60, 40, 40, 20}, 0xffffff});
  Rendered r = render(d, 2);
  auto left = pixelAtPoint(r.image, 2, 25, 50);
  EXPECT_EQ(left.r, 0x33);
  EXPECT_EQ(left.b, 0x99);
  EXPECT_FALSE(dunlin::probe::differs(pixelAtPoint(r.image, 2, 70, 50), 0xffffff));
  EXPECT_TRUE(dunlin::probe::differs(pixelAtPoint(r.image, 2, 75, 80), 0xffffff));
  // A line painted over still drew ink, so its truth stays.
  ASSERT_EQ(r.truth.size(), 1u);
}

TEST(RenderImage, BadGeometryNeverBreaksTheRender) {
  const Rect boxes[] = {
      {kNaN, 0, 10, 10},          {0, 0, kInf, 10},
      {-kInf, -kInf, kInf, kInf}, {1e300, 1e300, 1e300, 1e300},
      {-1e300, 0, 2e300, 20},     {-1e9, -1e9, 2e9, 2e9},
      {50, 50, -40, -40},         {0, 0, 0, 0},
      {0, 0, 1e-12, 1e-12},       {99.5, 99.5, 1e6, 1e6},
      {-5e6, 0, 5e6 + 10, 30},
  };
  const double numbers[] = {kNaN, -kInf, kInf, -1, 0, 1e-9, 1e9, 1e300};
  LogWatch log;
  const std::string words = "文字 text";
  Drawing d{100, 100, {}};
  for (const Rect& box : boxes) {
    for (double n : numbers) {
      d.items.emplace_back(DrawFill{box, 0x808080, n});
      d.items.emplace_back(DrawText{words, box, n, 0x000000, true});
      d.items.emplace_back(DrawPicture{box, 5});
    }
    d.items.emplace_back(DrawText{words, box});
  }
  for (double scale : {0.01, 1.0, 2.0, 7.5, 16.0}) {
    SCOPED_TRACE(scale);
    Rendered r = render(d, scale);
    ASSERT_EQ(r.image.width, static_cast<int>(100 * scale) < 1 ? 1 : static_cast<int>(100 * scale));
    Rect image{0, 0, r.image.width / scale, r.image.height / scale};
    for (const TruthLine& line : r.truth) {
      SCOPED_TRACE(line.text);
      EXPECT_FALSE(line.box.empty());
      EXPECT_TRUE(dunlin::probe::contains(image, line.box));
    }
  }
  EXPECT_EQ(log.messages(), 0);
}

TEST(RenderImage, SeveralThreadsRenderTheSamePixels) {
  Drawing d{300, 200, {}};
  d.items.emplace_back(DrawFill{{10, 10, 280, 60}, 0xd6ecff, 6});
  d.items.emplace_back(DrawText{"并发 render 一致", {20, 20, 260, 24}, 15, 0x222222});
  d.items.emplace_back(DrawText{"bold 粗体", {20, 80, 260, 24}, 13, 0x000000, true});
  d.items.emplace_back(DrawPicture{{20, 110, 80, 80}, 9});
  Rendered expected = render(d, 2);
  std::vector<Rendered> results(6);
  std::vector<std::thread> threads;
  for (auto& slot : results)
    threads.emplace_back([&d, &slot] {
      for (int i = 0; i < 3; ++i) slot = render(d, 2);
    });
  for (auto& t : threads) t.join();
  for (const Rendered& r : results) {
    EXPECT_EQ(r.image.rgba, expected.image.rgba);
    ASSERT_EQ(r.truth.size(), expected.truth.size());
    for (std::size_t i = 0; i < r.truth.size(); ++i) {
      EXPECT_EQ(r.truth[i].text, expected.truth[i].text);
      EXPECT_EQ(r.truth[i].box, expected.truth[i].box);
    }
  }
}

TEST(RenderImage, ACappedImageShowsTheTopLeftAndCutsTheTruthToIt) {
  Drawing d{1e6, 20, {}};
  d.items.emplace_back(DrawText{"kept", {100, 2, 100, 16}});
  d.items.emplace_back(DrawText{"beyond", {5000, 2, 100, 16}});  // 10000 px at scale 2
  d.items.emplace_back(DrawText{"across", {4080, 2, 100, 16}});  // starts before 8192 px
  Rendered r = render(d, 2);
  ASSERT_EQ(r.image.width, 8192);
  ASSERT_EQ(r.truth.size(), 2u);
  EXPECT_EQ(r.truth[0].text, "kept");
  EXPECT_EQ(r.truth[1].text.substr(0, 2), "ac");
  EXPECT_LE(r.truth[1].box.maxX(), 4096);
}
