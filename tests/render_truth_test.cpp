// Ground truth: every drawn line of text is reported with the box its ink
// really covers, and nothing is drawn outside those boxes.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "drawing.h"
#include "render_support.h"
#include "render_text.h"

using namespace dunlin;
using namespace dunlin::sim;
using dunlin::probe::contains;
using dunlin::probe::differs;
using dunlin::probe::pixelAt;

namespace {

// The box, in points, of the pixels inside `area` that differ from `background`.
Rect inkBounds(const Bitmap& image, double scale, const Rect& area, std::uint32_t background) {
  int x0 = std::max(0, static_cast<int>(std::floor(area.minX() * scale)));
  int y0 = std::max(0, static_cast<int>(std::floor(area.minY() * scale)));
  int x1 = std::min(image.width, static_cast<int>(std::ceil(area.maxX() * scale)));
  int y1 = std::min(image.height, static_cast<int>(std::ceil(area.maxY() * scale)));
  int minX = x1, minY = y1, maxX = x0 - 1, maxY = y0 - 1;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (differs(pixelAt(image, x, y), background)) {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
  if (maxX < minX) return {};
  return {minX / scale, minY / scale, (maxX + 1 - minX) / scale, (maxY + 1 - minY) / scale};
}

Rect grow(const Rect& r, double by) {
  return {r.minX() - by, r.minY() - by, r.w() + 2 * by, r.h() + 2 * by};
}

struct Line {
  const char* name;
  DrawText text;
};

const Line kLines[] = {
    {"Chinese", {"您好，请问这款还有货吗？", {20, 10, 400, 24}, 14, 0x333333}},
    {"English", {"Hello, is this still available?", {20, 40, 400, 24}, 13, 0x000000}},
    {"mixed and bold", {"订单 #20231108 已发货 Shipped", {20, 70, 400, 24}, 13, 0x222222, true}},
    {"small grey", {"10:42", {20, 100, 100, 16}, 10, 0x999999}},
    {"large blue", {"转发当前用户", {20, 120, 400, 40}, 24, 0x1a73e8}},
    {"descenders", {"gjpqy Typography", {20, 170, 400, 24}, 16, 0x000000}},
    {"symbols and emoji", {"¥99.00 ✓ 😀", {20, 200, 400, 24}, 13, 0x333333}},
};

Drawing linesDrawing() {
  Drawing d{440, 240, {}};
  for (const Line& line : kLines) d.items.emplace_back(line.text);
  return d;
}

}  // namespace

TEST(RenderTruth, EachLineReportsTheBoxItsInkCovers) {
  Drawing d = linesDrawing();
  for (double scale : {1.0, 1.5, 2.0, 3.0}) {
    SCOPED_TRACE(scale);
    Rendered r = render(d, scale);
    ASSERT_EQ(r.truth.size(), std::size(kLines));
    Rect image{0, 0, r.image.width / scale, r.image.height / scale};
    for (std::size_t i = 0; i < r.truth.size(); ++i) {
      SCOPED_TRACE(kLines[i].name);
      const TruthLine& t = r.truth[i];
      EXPECT_EQ(t.text, kLines[i].text.text);
      EXPECT_TRUE(contains(image, t.box));
      EXPECT_TRUE(contains(kLines[i].text.box, t.box));
      Rect ink = inkBounds(r.image, scale, kLines[i].text.box, 0xffffff);
      ASSERT_FALSE(ink.empty());
      // Drawn pixels lie within the box (a pixel of rounding), and the box
      // is tight around them.
      double pixel = 1 / scale;
      EXPECT_TRUE(contains(grow(t.box, pixel), ink));
      EXPECT_TRUE(contains(grow(ink, 1.5 * pixel), t.box));
    }
  }
}

TEST(RenderTruth, NothingIsDrawnOutsideTheTruthBoxes) {
  Drawing d = linesDrawing();
  const double scale = 2;
  Rendered r = render(d, scale);
  ASSERT_EQ(r.truth.size(), std::size(kLines));
  int stray = 0;
  for (int y = 0; y < r.image.height; ++y) {
    for (int x = 0; x < r.image.width; ++x) {
      double px = (x + 0.5) / scale, py = (y + 0.5) / scale;
      bool inside = std::any_of(r.truth.begin(), r.truth.end(), [&](const TruthLine& t) {
        return contains(grow(t.box, 1 / scale), Rect{px, py, 0, 0});
      });
      if (!inside && differs(pixelAt(r.image, x, y), 0xffffff)) ++stray;
    }
  }
  EXPECT_EQ(stray, 0);
}

TEST(RenderTruth, TruthDoesNotDependOnTheScale) {
  Drawing d = linesDrawing();
  Rendered one = render(d, 1), two = render(d, 2), three = render(d, 3);
  ASSERT_EQ(one.truth.size(), two.truth.size());
  ASSERT_EQ(one.truth.size(), three.truth.size());
  for (std::size_t i = 0; i < one.truth.size(); ++i) {
    SCOPED_TRACE(kLines[i].name);
    // A colour emoji is a bitmap scaled to the pixels: the box of what it
    // draws is known to a pixel at 1 pixel per point.
    const double slack = std::string(kLines[i].name).find("emoji") != std::string::npos ? 1.0 : 0.5;
    for (const Rendered* other : {&two, &three}) {
      EXPECT_NEAR(one.truth[i].box.minX(), other->truth[i].box.minX(), slack);
      EXPECT_NEAR(one.truth[i].box.maxX(), other->truth[i].box.maxX(), 1.0);
      EXPECT_NEAR(one.truth[i].box.minY(), other->truth[i].box.minY(), slack);
      EXPECT_NEAR(one.truth[i].box.maxY(), other->truth[i].box.maxY(), slack);
    }
  }
}

TEST(RenderTruth, ClippedLinesReportOnlyWhatShows) {
  const std::string full = "A line far too long for the narrow box it is given";
  struct Row {
    const char* name;
    Rect box;
    bool prefix, suffix;  // which part of the text stays
  };
  const Row rows[] = {
      {"cut on the right by its box", {10, 10, 90, 20}, true, false},
      {"cut on the left by the window", {-120, 40, 400, 20}, false, true},
      {"cut on the right by the window", {150, 70, 400, 20}, true, false},
  };
  const double scale = 2;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Drawing d{300, 100, {DrawText{full, row.box, 13, 0x000000}}};
    Rendered r = render(d, scale);
    ASSERT_EQ(r.truth.size(), 1u);
    const TruthLine& t = r.truth[0];
    Rect visible = intersect(row.box, Rect{0, 0, 300, 100});
    EXPECT_TRUE(contains(visible, t.box));
    EXPECT_FALSE(t.text.empty());
    EXPECT_LT(t.text.size(), full.size());
    if (row.prefix) {
      EXPECT_EQ(full.substr(0, t.text.size()), t.text);
    }
    if (row.suffix) {
      EXPECT_EQ(full.substr(full.size() - t.text.size()), t.text);
    }
    // No ink escapes the box.
    Rect ink = inkBounds(r.image, scale, Rect{0, 0, 300, 100}, 0xffffff);
    EXPECT_TRUE(contains(grow(visible, 1e-9), ink));
  }
}

TEST(RenderTruth, ClippedCharactersAreTheOnesWhoseMiddleShows) {
  // Wide CJK characters of one advance each: a box that ends inside the
  // fourth character keeps three or four of them, never fewer.
  Drawing d{300, 50, {DrawText{"一二三四五六七八", {0, 0, 3.5 * 20, 30}, 20, 0x000000}}};
  Rendered r = render(d, 2);
  ASSERT_EQ(r.truth.size(), 1u);
  EXPECT_TRUE(r.truth[0].text == "一二三" || r.truth[0].text == "一二三四") << r.truth[0].text;
}

TEST(RenderTruth, VerticallyCutLineKeepsItsTextInsideTheBox) {
  Drawing d{300, 50, {DrawText{"上半截 half", {10, 10, 200, 6}, 13, 0x000000}}};
  Rendered r = render(d, 2);
  ASSERT_EQ(r.truth.size(), 1u);
  EXPECT_EQ(r.truth[0].text, "上半截 half");
  EXPECT_TRUE(contains(Rect{10, 10, 200, 6}, r.truth[0].box));
}

TEST(RenderTruth, LinesWithoutVisibleInkHaveNoTruth) {
  struct Row {
    const char* name;
    DrawText text;
  };
  const Row rows[] = {
      {"empty text", {"", {10, 10, 100, 20}}},
      {"only spaces", {"    ", {10, 10, 100, 20}}},
      {"box beyond the window", {"far away", {500, 10, 100, 20}}},
      {"box above the window", {"far away", {10, -40, 100, 20}}},
      {"empty box", {"nothing", {10, 10, 0, 20}}},
      {"zero font size", {"nothing", {10, 10, 100, 20}, 0}},
      {"negative font size", {"nothing", {10, 10, 100, 20}, -13}},
      {"a sliver of one character", {"中", {10, 10, 3, 20}, 20}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Drawing d{200, 50, {row.text}};
    EXPECT_TRUE(render(d, 2).truth.empty());
  }
}

TEST(RenderTruth, TextIsDrawnAndReportedAsOneValidLine) {
  struct Row {
    const char* name;
    std::string given, reported;
  };
  const Row rows[] = {
      {"invalid bytes and a cut sequence",
       std::string("ab\xff\xfe", 4) + std::string("c\0d", 3) + "\xe4\xbd",
       "ab\uFFFD\uFFFDc\uFFFDd\uFFFD\uFFFD"},
      {"line breaks and controls",
       "one\ntwo\r\nthree\tfour\x01"
       "five\u2028six\u0085seven",
       "one two  three four five six seven"},
      {"valid text untouched", "¥ 199.00 ✓ 接待中心", "¥ 199.00 ✓ 接待中心"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Drawing d{600, 50, {DrawText{row.given, {10, 10, 580, 24}, 14, 0x000000}}};
    Rendered r = render(d, 2);
    ASSERT_EQ(r.truth.size(), 1u);
    const std::string& text = r.truth[0].text;
    EXPECT_TRUE(g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr));
    EXPECT_EQ(text, row.reported);
    // One line: the ink is no taller than a line of this size.
    EXPECT_LT(r.truth[0].box.h(), 20);
  }
}

TEST(RenderTruth, OverlongTextIsCutAtACharacterBoundary) {
  const std::string ascii(kMaxTextBytes - 1, 'a');
  struct Row {
    const char* name;
    std::string given, kept;
  };
  const Row rows[] = {
      {"cut inside a character backs off", ascii + "中文", ascii},
      {"cut after a character", ascii + "a中", ascii + "a"},
      {"short enough", "中文", "中文"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(drawableText(row.given), row.kept);
  }
}
