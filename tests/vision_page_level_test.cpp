// The page's grey level of a region: its luminance histogram, counted in
// parts, must count every pixel exactly once whatever the region's width.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>

#include "vision/page_level.h"

using namespace dunlin;

TEST(PageLevel, HistogramCountsEveryPixelOfAnyWidth) {
  for (int width : {1, 2, 3, 4, 5, 7, 8, 9, 13}) {
    SCOPED_TRACE(width);
    Bitmap b(width, 3);
    std::uint32_t seed = 7u + static_cast<std::uint32_t>(width);
    for (std::size_t i = 0; i < b.rgba.size(); ++i) {
      seed = seed * 1664525u + 1013904223u;
      b.rgba[i] = static_cast<std::uint8_t>(seed >> 24);
    }
    GreyHistogram expected{};
    for (int y = 0; y < b.height; ++y)
      for (int x = 0; x < b.width; ++x) ++expected[luminance(b.row(y) + x * 4)];
    const GreyHistogram h = greyHistogram(b);
    EXPECT_EQ(h, expected);
    EXPECT_EQ(std::accumulate(h.begin(), h.end(), 0u), static_cast<unsigned>(width * 3));
  }
}

TEST(PageLevel, MostCommonLevelTheLightestOfEquals) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> greys;  // one pixel each
    int level;
  };
  const std::vector<Case> cases = {
      {"one level", {200, 200, 200, 40, 40}, 200},
      {"ink more common than the page", {250, 40, 40, 40, 40}, 40},
      {"a tie goes to the lighter", {90, 90, 220, 220, 10}, 220},
      {"an odd width of five", {30, 30, 30, 250, 250}, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap b(static_cast<int>(c.greys.size()), 1);
    for (std::size_t i = 0; i < c.greys.size(); ++i) {
      std::uint8_t* px = b.row(0) + i * 4;
      px[0] = px[1] = px[2] = c.greys[i];
      px[3] = 255;
    }
    EXPECT_EQ(pageLevel(b), c.level);
  }
  EXPECT_EQ(pageLevel(Bitmap()), 255);
}
