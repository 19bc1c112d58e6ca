/*
 * Checks, mostly by tables of inputs and wanted results, how recognised lines and boxes become
 * JSON, how boxes and crop lists come back as rectangles, and which window is taken for the
 * reception window. Table rows run under SCOPED_TRACE, so a failure names its row. A normalised
 * box has its origin at the bottom left, while the mapped box and its region count y downwards.
 * The tests share no state, so their order does not matter.
 */
#include "vision/line.h"

#include <gtest/gtest.h>

#include "vision/box_json.h"
#include "vision/window_choice.h"

using namespace dunlin;
using nlohmann::json;

TEST(LineJSON, RoundsConfidenceAndTruncatesTheBox) {
  struct Row {
    const char* name;
    Line line;
    json want;
  };
  // Confidence is kept to two decimals: 0.125 is exact in binary, so it is a true half, and 12.5
  // hundredths go to 13, giving 0.13. Box numbers lose their fraction instead, so 99.99 gives 99
  // and -0.2 gives 0.
  const Row rows[] = {
      {"a half rounds away from zero",
       {"a", 0.125, {10.9, 20.2, 99.99, 14.5}},
       {{"text", "a"}, {"conf", 0.13}, {"x", 10}, {"y", 20}, {"w", 99}, {"h", 14}}},
      {"0.876",
       {"b", 0.876, {0, 0, 1, 1}},
       {{"text", "b"}, {"conf", 0.88}, {"x", 0}, {"y", 0}, {"w", 1}, {"h", 1}}},
      {"0.5 stays",
       {"c", 0.5, {0, 0, 0, 0}},
       {{"text", "c"}, {"conf", 0.5}, {"x", 0}, {"y", 0}, {"w", 0}, {"h", 0}}},
      {"negative edges truncate toward zero",
       {"接待", 1.0, {-3.7, -0.2, 5, 5}},
       {{"text", "接待"}, {"conf", 1.0}, {"x", -3}, {"y", 0}, {"w", 5}, {"h", 5}}},
      {"single precision widened",
       {"d", double(0.125f), {1, 2, 3, 4}},
       {{"text", "d"}, {"conf", 0.13}, {"x", 1}, {"y", 2}, {"w", 3}, {"h", 4}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(lineJSON(row.line), row.want);
  }
  EXPECT_EQ(linesJSON({}), json::array());
}

// JSON has no NaN, and in C++ converting a double beyond the integer's range is undefined, so NaN
// must become 0 and huge values must stop at the 64-bit limits.
TEST(LineJSON, UnwritableNumbersStayWritable) {
  json j = lineJSON({"x", std::nan(""), {std::nan(""), 1e300, -1e300, 0}});
  EXPECT_EQ(j["conf"], 0.0);
  EXPECT_EQ(j["x"], 0);
  EXPECT_EQ(j["y"], std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(j["w"], std::numeric_limits<std::int64_t>::min());
}

TEST(LineBox, NormalisedBoxesMapThroughTheShownRegion) {
  const Rect region{10, 20, 100, 50};
  struct Row {
    const char* name;
    Rect normalised, want;
  };
  // The vertical axis flips: y = 20 + (1 - (0.25 + 0.5)) * 50 = 32.5 for the last row, and x = 10
  // + 0.75 * 100 = 85. The fractions are exact in binary, so the boxes can be compared for
  // equality.
  const Row rows[] = {
      {"whole image", {0, 0, 1, 1}, {10, 20, 100, 50}},
      {"upper half (origin bottom-left)", {0, 0.5, 1, 0.5}, {10, 20, 100, 25}},
      {"lower half", {0, 0, 1, 0.5}, {10, 45, 100, 25}},
      {"a quarter at the right", {0.75, 0.25, 0.25, 0.5}, {85, 32.5, 25, 25}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(mapNormalisedBox(row.normalised, region), row.want);
  }
}

TEST(CropRects, ListsOfExactlyFourNumbers) {
  struct Row {
    const char* name;
    json in;
    std::vector<Rect> want;
  };
  // A bad entry is dropped alone and its neighbours stay; an outer value that is not a list gives
  // no rectangles.
  const Row rows[] = {
      {"four numbers", json::parse("[[10, 20, 100, 50]]"), {{10, 20, 100, 50}}},
      {"other lengths dropped, order kept",
       json::parse("[[1,2,3], [1,2,3,4], [], [5,6,7,8,9], [5.5,6,7,8]]"),
       {{1, 2, 3, 4}, {5.5, 6, 7, 8}}},
      {"a string or boolean among them",
       json::parse(R"([[1,"2",3,4], [1,true,3,4], [0,0,1,1]])"),
       {{0, 0, 1, 1}}},
      {"not lists", json::parse(R"([5, "a", {"x":1}, [1,2,3,4]])"), {{1, 2, 3, 4}}},
      {"not a list at all", json::parse(R"({"crops": [[1,2,3,4]]})"), {}},
      {"nothing", json(), {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(cropRects(row.in), row.want);
  }
}

TEST(BoxJSON, TruncatesEachNumber) {
  EXPECT_EQ(boxJSON({12.9, -0.5, 99.999, 1e-9}), json::parse("[12, 0, 99, 0]"));
}

TEST(ReceptionWindow, OwnerAndTitleTail) {
  auto win = [](std::uint32_t id, std::optional<std::string> bundle,
                std::optional<std::string> title, bool onScreen = true) {
    return ShareableWindow{id, std::move(bundle), std::move(title), onScreen, {0, 0, 800, 600}};
  };
  const std::string qn = "com.taobao.Aliworkbench";
  struct Row {
    const char* name;
    std::vector<ShareableWindow> windows;
    std::optional<std::uint32_t> want;
  };
  // A window needs the exact bundle identifier and a title ending in one of the tails. U+0600
  // joins the character after it into one grapheme, so in window 12 the tail starts inside a
  // character and window 13 is chosen.
  const Row rows[] = {
      {"reception centre", {win(1, qn, "千牛工作台"), win(2, qn, "店铺-接待中心")}, 2},
      {"reception desk", {win(3, qn, "接待台")}, 3},
      {"first in platform order wins, on screen or not",
       {win(4, qn, "a-接待台", false), win(5, qn, "b-接待台")},
       4},
      {"another application's window is never chosen", {win(6, "com.other", "接待中心")}, {}},
      {"no owner", {win(7, std::nullopt, "接待中心")}, {}},
      {"bundle identifier compared exactly",
       {win(8, qn + " ", "接待中心"), win(9, "COM.TAOBAO.ALIWORKBENCH", "接待中心")},
       {}},
      {"the tail must end the title", {win(10, qn, "接待中心 ")}, {}},
      {"the tail in whole characters",
       {win(12, qn, "店铺\u0600接待中心"), win(13, qn, "店铺-接待台")},
       13},
      {"absent title", {win(11, qn, std::nullopt)}, {}},
      {"nothing listed", {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::optional<ShareableWindow> got = receptionWindow(row.windows);
    // Leaves the test on a mismatch, so the wanted id below is read only when there is one.
    ASSERT_EQ(got.has_value(), row.want.has_value());
    if (got) {
      EXPECT_EQ(got->windowId, *row.want);
    }
  }
}
