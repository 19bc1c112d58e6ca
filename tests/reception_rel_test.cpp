// The reception record: its defaults and the window-relative boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "reception/reception.h"

namespace dunlin {
namespace {

using Box = std::array<std::int64_t, 4>;
constexpr std::int64_t hi = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t lo = std::numeric_limits<std::int64_t>::min();
const double inf = std::numeric_limits<double>::infinity();
const double nan = std::nan("");

TEST(ReceptionRel, TruncatesTowardZeroRelativeToTheStandardisedFrame) {
  struct Row {
    const char* name;
    Rect frame, box;
    Box rel;
  };
  const Row rows[] = {
      {"the frame itself",
       {100.5, 40, 1200.9, 880.2},
       {100.5, 40, 1200.9, 880.2},
       {0, 0, 1200, 880}},
      {"0.7 left of the window", {100, 40, 800, 600}, {99.3, 40, 10, 10}, {0, 0, 10, 10}},
      {"3.7 left of the window", {100, 40, 800, 600}, {96.3, 36.3, 10, 10}, {-3, -3, 10, 10}},
      {"fractions truncated", {100.5, 40.0, 800, 600}, {250.9, 80.2, 12.9, 0.99}, {150, 40, 12, 0}},
      {"zero frame", {}, {900.6, 300.4, 80.9, 20.1}, {900, 300, 80, 20}},
      {"negative width of the box", {}, {300, 20, -100, 40}, {200, 20, 100, 40}},
      {"negative height of the box", {0, 10, 100, 100}, {5, 60, 10, -30.5}, {5, 19, 10, 30}},
      {"negative size of the frame", {500, 300, -400, -200}, {150, 150, 10, 10}, {50, 50, 10, 10}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Reception(Element(1), row.frame).rel(row.box), row.rel);
  }
}

TEST(ReceptionRel, CoordinatesBeyondTheRangeSaturate) {
  struct Row {
    const char* name;
    Rect frame, box;
    Box rel;
  };
  const Row rows[] = {
      {"not a number", {}, {nan, 5, nan, 7}, {0, 5, 0, 7}},
      {"infinite", {}, {inf, -inf, inf, 1}, {hi, lo, hi, 1}},
      {"far beyond", {}, {1e30, -1e30, 1e300, 0}, {hi, lo, hi, 0}},
      {"in range only apart", {-9.3e18, 0, 1, 1}, {9.3e18, 0, 1, 1}, {hi, 0, 1, 1}},
      {"a frame that is not a number", {nan, 0, 10, 10}, {5, 5, 1, 1}, {0, 5, 1, 1}},
      {"negative infinite width", {}, {0, 0, -inf, 2}, {lo, 0, hi, 2}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Reception(Element(1), row.frame).rel(row.box), row.rel);
  }
}

TEST(ReceptionRecord, MadeWithOnlyWindowAndFrame) {
  const Reception r(Element(7), {1, 2, 3, 4});
  EXPECT_EQ(r.win().token(), 7u);
  EXPECT_EQ(r.frame(), (Rect{1, 2, 3, 4}));
  EXPECT_EQ(r.account, "");
  EXPECT_EQ(r.header, std::nullopt);
  EXPECT_EQ(r.headerNick, "");
  EXPECT_EQ(r.input, std::nullopt);
  EXPECT_EQ(r.convBox, std::nullopt);
  EXPECT_TRUE(r.convs.empty());
  EXPECT_EQ(r.msgBox, std::nullopt);
  EXPECT_EQ(r.sideBox, std::nullopt);
  EXPECT_EQ(r.sheet, std::nullopt);
  EXPECT_TRUE(r.sheetTexts.empty());
  EXPECT_TRUE(r.sheetButtons.empty());
  EXPECT_EQ(r.status, "");
}

}  // namespace
}  // namespace dunlin
