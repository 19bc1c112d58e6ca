// Grouping recognised lines into messages from the picture alone: flat
// bubbles drawn by hand, the lines given as boxes, so that each rule of the
// grouping shows on its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vision/messages.h"

namespace dunlin {
namespace {

// Colours are packed as 0xRRGGBB. The buyer's fill is only 10 levels darker than the page in each
// channel, so telling them apart needs a fine tolerance.
constexpr std::uint32_t page = 0xfbfbfb, buyerFill = 0xf1f1f1, sellerFill = 0xe1eefa;

// A canvas measured in points and stored in pixels: rectangles are multiplied by the scale only
// when painted, so the same coordinates serve for drawing and for the line boxes.
struct Picture {
  Bitmap image;
  double scale;
  Picture(double w, double h, double s)
      : image(static_cast<int>(w * s), static_cast<int>(h * s)), scale(s) {
    fill({0, 0, w, h}, page);
  }
  // Both edges are truncated to pixels and the far one is left out, so rectangles that share an
  // edge neither overlap nor leave a gap. At scale 2, x from 10 to 12 paints columns 20 to 23.
  void fill(const Rect& r, std::uint32_t rgb) {
    for (int y = static_cast<int>(r.y * scale); y < static_cast<int>(r.maxY() * scale); ++y)
      for (int x = static_cast<int>(r.x * scale); x < static_cast<int>(r.maxX() * scale); ++x) {
        // Parts off the bitmap are skipped; without this the write below would land outside its
        // memory.
        if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
        std::uint8_t* p = image.row(y) + static_cast<std::size_t>(x) * 4;
        p[0] = rgb >> 16 & 0xff, p[1] = rgb >> 8 & 0xff, p[2] = rgb & 0xff, p[3] = 0xff;
      }
  }
  // A line of "ink": dark strokes inside `box`, as text leaves them.
  void ink(const Rect& box) {
    // A stroke is drawn only if its full 2 points fit, so a box 10 points wide gets two, at 0 and
    // 5, and the background shows between them.
    for (double x = box.x; x + 2 <= box.maxX(); x += 5) fill({x, box.y, 2, box.height}, 0x222222);
  }
  // A bubble with its lines, 10 points of padding around them.
  std::vector<Line> bubble(double x, double y, std::uint32_t rgb,
                           const std::vector<std::pair<std::string, double>>& lines) {
    // The widest line sets the width. Lines of 280 and 60 points give a bubble of 300 by 56, which
    // is the box the first test expects for its buyer's message.
    double w = 0;
    for (const auto& l : lines) w = std::max(w, l.second);
    fill({x, y, w + 20, 20.0 * static_cast<double>(lines.size()) + 16}, rgb);
    std::vector<Line> out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      Rect b{x + 10, y + 10 + 20.0 * static_cast<double>(i), lines[i].second, 14};
      ink(b);
      out.push_back({lines[i].first, 0.9, b});
    }
    return out;
  }
};

// Keeps the order of both operands, since the tests name lines by their index in the joined list.
std::vector<Line> operator+(std::vector<Line> a, const std::vector<Line>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Messages, BubblesGiveSidesTextAndTime) {
  // A region of 600 x 400 points starting at (324, 108), as in the window.
  const Rect region{324, 108, 600, 400};
  Picture pic(1000, 600, 2);
  pic.fill(region, page);
  Line stamp{"10:02", 0.9, {600, 120, 34, 12}};
  pic.ink(stamp.box);
  // The region runs from x = 324 to 924. The buyer's first bubble, 380 to 680, is 56 points from
  // the left edge and 244 from the right; the seller's, 560 to 860, is 236 and 64.
  std::vector<Line> lines =
      std::vector<Line>{stamp} +
      pic.bubble(380, 140, buyerFill, {{"你好，这款连衣裙还有", 280}, {"M码吗？", 60}}) +
      pic.bubble(560, 220, sellerFill, {{"Yes, the blue one is", 280}, {"in stock.", 80}}) +
      pic.bubble(380, 300, buyerFill, {{"好的", 40}});
  const std::vector<Rect> blocks = {{380, 360, 160, 120}};
  pic.fill(blocks[0], 0xff0000);

  std::vector<ChatMessage> m = groupMessages(pic.image, pic.scale, region, lines, blocks);
  ASSERT_EQ(m.size(), 5u);
  EXPECT_EQ(m[0].side, MessageSide::workbench);
  EXPECT_EQ(m[0].text, "10:02");
  EXPECT_EQ(m[1].side, MessageSide::buyer);
  EXPECT_EQ(m[1].text, "你好，这款连衣裙还有M码吗？");
  EXPECT_EQ(m[1].lines, (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(m[1].time, "10:02");
  EXPECT_EQ(m[1].box, (Rect{380, 140, 300, 56}));
  EXPECT_EQ(m[2].side, MessageSide::seller);
  EXPECT_EQ(m[2].text, "Yes, the blue one is in stock.");
  EXPECT_FALSE(m[2].time);
  EXPECT_EQ(m[3].side, MessageSide::buyer);
  EXPECT_EQ(m[3].text, "好的");
  EXPECT_TRUE(m[4].picture);
  EXPECT_EQ(m[4].side, MessageSide::buyer);
  EXPECT_EQ(m[4].text, "");

  nlohmann::json j = messagesJSON(m);
  EXPECT_EQ(j[1], nlohmann::json::parse(R"({"side":"buyer","text":"你好，这款连衣裙还有M码吗？",
      "box":[380,140,300,56],"lines":[1,2],"time":"10:02"})"));
  EXPECT_EQ(j[4]["picture"], true);
  // The stamp is a message of its own and carries no time; the key is left out when there is none.
  EXPECT_FALSE(j[0].contains("time"));
}

TEST(Messages, TheLeanIsTakenFromTheRegionNotFromFixedPositions) {
  // The same two bubbles in a narrow region further right: what counts is
  // which edge of the region each leans on.
  struct Row {
    const char* name;
    Rect region;
    double buyerX, sellerX, width;
  };
  // A bubble is 20 points wider than its line. In the narrow row the region is 400 to 700: the
  // buyer's bubble, 456 to 616, leaves 56 on the left and 84 on the right, the seller's, 496 to
  // 656, leaves 96 and 44.
  const Row rows[] = {{"wide", {0, 0, 800, 200}, 56, 500, 240},
                      {"narrow", {400, 0, 300, 200}, 456, 496, 140},
                      {"scale 1", {100, 0, 500, 200}, 150, 350, 180}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The scale hangs on the row's name, so renaming that row would quietly test scale 2 again.
    Picture pic(1000, 200, std::string(r.name) == "scale 1" ? 1 : 2);
    std::vector<Line> lines = pic.bubble(r.buyerX, 20, buyerFill, {{"buyer", r.width}}) +
                              pic.bubble(r.sellerX, 100, sellerFill, {{"seller", r.width}});
    std::vector<ChatMessage> m = groupMessages(pic.image, pic.scale, r.region, lines, {});
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].side, MessageSide::buyer);
    EXPECT_EQ(m[1].side, MessageSide::seller);
  }
}

TEST(Messages, AnEvenBubbleIsToldByItsColour) {
  const Rect region{0, 0, 400, 300};
  Picture pic(400, 300, 2);
  // Clear leans teach the colours; the last two bubbles fill the width evenly.
  std::vector<Line> lines =
      pic.bubble(56, 10, buyerFill, {{"a", 100}}) + pic.bubble(224, 60, sellerFill, {{"b", 100}}) +
      pic.bubble(60, 110, sellerFill, {{"c", 260}}) + pic.bubble(60, 170, buyerFill, {{"d", 260}});
  // The last two bubbles run from 60 to 340 of 400, with 60 points free on either side, so
  // position cannot decide. They come seller first, so assuming that the sides take turns would
  // fail too.
  std::vector<ChatMessage> m = groupMessages(pic.image, pic.scale, region, lines, {});
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[2].side, MessageSide::seller);
  EXPECT_EQ(m[3].side, MessageSide::buyer);
}

TEST(Messages, NoticesOnThePageAndStampsThatAreNotTimes) {
  const Rect region{0, 0, 600, 300};
  Picture pic(600, 300, 2);
  // The notice lines are 4 points apart (24 to 28) and join into one message; the day starts 18
  // points below them and stays separate, then serves as the time of the bubble under it.
  Line notice1{"对方已开启自动回复，", 0.9, {200, 10, 200, 14}};
  Line notice2{"请稍候", 0.9, {260, 28, 80, 14}};
  Line day{"昨天", 0.9, {285, 60, 30, 12}};
  for (const Line* l : {&notice1, &notice2, &day}) pic.ink(l->box);
  std::vector<Line> lines =
      std::vector<Line>{notice1, notice2, day} + pic.bubble(56, 80, buyerFill, {{"在吗", 40}});
  std::vector<ChatMessage> m = groupMessages(pic.image, pic.scale, region, lines, {});
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].side, MessageSide::workbench);
  EXPECT_EQ(m[0].text, "对方已开启自动回复，请稍候");
  EXPECT_EQ(m[1].text, "昨天");
  EXPECT_EQ(m[2].time, "昨天");
}

TEST(Messages, ReadingOrderAndJoining) {
  struct Row {
    const char* name;
    std::vector<Line> lines;
    std::string joined;
  };
  // Several rows list the lower or right-hand line first, so the order must come from the boxes. A
  // space is put in only where Latin letters meet on both sides of the join.
  const std::vector<Row> rows = {
      {"latin across a wrap",
       {{"to", 1, {0, 20, 20, 14}}, {"Hi, do you ship", 1, {0, 0, 120, 14}}},
       "Hi, do you ship to"},
      {"chinese across a wrap",
       {{"你好", 1, {0, 0, 30, 14}}, {"在吗", 1, {0, 20, 30, 14}}},
       "你好在吗"},
      {"pieces of one row",
       {{"world", 1, {60, 1, 40, 13}}, {"hello", 1, {0, 0, 40, 14}}},
       "hello world"},
      {"chinese then latin", {{"M", 1, {0, 20, 30, 14}}, {"码数", 1, {0, 0, 30, 14}}}, "码数M"},
      {"latin then chinese", {{"码", 1, {0, 20, 30, 14}}, {"size", 1, {0, 0, 30, 14}}}, "size码"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<std::size_t> all;
    for (std::size_t i = 0; i < r.lines.size(); ++i) all.push_back(i);
    EXPECT_EQ(joinLines(r.lines, all), r.joined);
  }
}

TEST(Messages, TimestampForms) {
  for (const char* t : {"10:02", "2024-05-01 10:21", "5月1日", "昨天", "周一", "星期日 09:30"})
    EXPECT_TRUE(looksLikeTime(t)) << t;
  // A number, as in "Order 12", or a first character shared with a weekday, as in 周末, is not
  // enough to make a time.
  for (const char* t : {"对方已读", "好的", "Order 12", "周末有活动吗"})
    EXPECT_FALSE(looksLikeTime(t)) << t;
}

TEST(Messages, NothingToGroupOnAnEmptyPicture) {
  std::vector<Line> lines = {{"x", 1, {10, 10, 10, 10}}};
  // With no pixels, or a scale of zero, points cannot be placed in the picture, so the result is
  // empty even though a line was given.
  EXPECT_TRUE(groupMessages(Bitmap(), 2, {0, 0, 100, 100}, lines, {}).empty());
  EXPECT_TRUE(groupMessages(Bitmap(10, 10), 0, {0, 0, 5, 5}, lines, {}).empty());
  // The picture is 200 pixels wide, while the line below starts at pixel 1000, so its surroundings
  // cannot be read from the bitmap.
  Picture pic(100, 100, 2);
  // A line off the region still comes back, as a message of its own.
  std::vector<ChatMessage> m =
      groupMessages(pic.image, 2, {0, 0, 100, 100}, {{"y", 1, {500, 500, 10, 10}}}, {});
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].lines, (std::vector<std::size_t>{0}));
}

}  // namespace
}  // namespace dunlin
