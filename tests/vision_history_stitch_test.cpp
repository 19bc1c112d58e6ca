// Joining pages of a scrolled history: synthetic pages cut from one tall
// strip of pixel rows, each with the messages a recognition of it would
// find (a message cut by the page's edge reads as "(cut)", so a message
// taken from the wrong page shows in the result).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "seam/fnv.h"
#include "vision/history_stitch.h"

namespace dunlin {
namespace {

constexpr double scale = 2;
constexpr int pageRows = 400;  // 200 points
const Rect region{324, 108, 500, pageRows / scale};

// One thing drawn in the strip, rows [top, top + height) in pixels.
struct Item {
  std::string text;
  int top = 0, height = 0;
  MessageSide side = MessageSide::buyer;
  bool picture = false;
  std::string pattern = "";  // what its pixels look like; the text when empty
};

struct Strip {
  std::vector<Item> items;
  int rows = 0;

  std::uint64_t row(int r) const {
    for (const Item& it : items)
      if (r >= it.top && r < it.top + it.height) {
        Fnv1a h;
        h.add(it.pattern.empty() ? it.text : it.pattern);
        h.add(std::to_string(r - it.top));
        return h.h;
      }
    return 7;  // the page's background
  }

  // The view whose top is strip row `start`, as recognition sees it. With
  // `wholeOnly` it draws no row its top cuts, as a view at its end may not.
  HistoryPage page(int start, std::optional<double> moved = std::nullopt,
                   bool wholeOnly = false) const {
    HistoryPage p;
    p.region = region;
    p.scale = scale;
    p.moved = moved;
    auto hidden = [&](const Item& it) { return wholeOnly && it.top < start; };
    for (int r = start; r < start + pageRows; ++r) {
      bool blank = false;
      for (const Item& it : items)
        if (r >= it.top && r < it.top + it.height && hidden(it)) blank = true;
      p.rows.push_back(blank ? 7 : row(r));
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
      const Item& it = items[i];
      if (hidden(it)) continue;
      const int top = std::max(it.top, start),
                bottom = std::min(it.top + it.height, start + pageRows);
      if (bottom <= top) continue;
      ChatMessage m;
      m.side = it.side;
      m.picture = it.picture;
      const bool cut = it.top < start || it.top + it.height > start + pageRows;
      m.text = it.picture ? "" : it.text + (cut ? "(cut)" : "");
      m.box = {region.x + 60, region.y + (top - start) / scale, 200, (bottom - top) / scale};
      // The stamp right above, when the page shows it whole.
      if (i > 0 && items[i - 1].side == MessageSide::workbench && items[i - 1].top >= start)
        m.time = items[i - 1].text;
      p.messages.push_back(std::move(m));
    }
    return p;
  }
};

// Messages of alternating sides, `height` rows each with `gap` rows between,
// the strip ending `gap` rows below the last.
Strip evenly(const std::vector<std::string>& texts, int height, int gap) {
  Strip s;
  int y = gap;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    s.items.push_back({texts[i], y, height, i % 2 ? MessageSide::seller : MessageSide::buyer});
    y += height + gap;
  }
  s.rows = y;
  return s;
}

std::vector<std::string> texts(const Stitched& st) {
  std::vector<std::string> out;
  for (const StitchedMessage& m : st.messages)
    out.push_back(m.message.picture ? "[picture]" : m.message.text);
  return out;
}

struct Case {
  const char* name;
  Strip strip;
  std::vector<std::pair<int, std::optional<double>>> views;  // top row, hint (points)
  std::vector<std::string> want;                             // oldest first
  bool gap = false;
};

std::vector<Case> cases() {
  std::vector<Case> out;
  // 8 messages of 60 rows with 20 between: 80 rows each, strip of 660 rows.
  const Strip eight = evenly({"m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8"}, 60, 20);
  const std::vector<std::string> all = {"m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8"};
  // Bottom view from row 250, older view from 0: they share rows 250..400,
  // which hold m4 (whole: 260..320) and m5's top.
  out.push_back({"overlap by one band", eight, {{250, std::nullopt}, {0, std::nullopt}}, all});
  // Then from 100: shares 250..500 with the bottom view (m4 to m6's top).
  out.push_back({"overlap by several bands",
                 eight,
                 {{250, std::nullopt}, {100, std::nullopt}, {0, std::nullopt}},
                 all});
  // The two views share nothing: what the bottom one shows, and a gap.
  {
    Strip s = evenly({"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10"}, 60, 20);
    out.push_back(
        {"no overlap", s, {{410, 160.0}, {0, 205.0}}, {"a6", "a7", "a8", "a9", "a10"}, true});
  }
  // Where the views share only the page's background, nothing proves where
  // one continues the other, whatever the hint says.
  {
    Strip s;
    s.items = {{"b1", 10, 60}, {"b2", 90, 60}, {"b3", 590, 60, MessageSide::seller}};
    s.rows = 660;
    out.push_back({"overlap of background only", s, {{260, 130.0}, {0, 130.0}}, {"b3"}, true});
  }
  // A picture across the bottom page's top edge: whole on the older page.
  {
    Strip s;
    s.items = {{"p1", 20, 60},
               {"photo", 100, 240, MessageSide::buyer, true},
               {"p2", 360, 60, MessageSide::seller},
               {"p3", 440, 60},
               {"p4", 520, 60, MessageSide::seller},
               {"p5", 600, 60}};
    s.rows = 680;
    out.push_back({"a picture across a page edge",
                   s,
                   {{280, std::nullopt}, {0, std::nullopt}},
                   {"p1", "[picture]", "p2", "p3", "p4", "p5"}});
  }
  // A message cut by each page's top, whole only on the last.
  {
    Strip s;
    s.items = {{"long", 10, 300},
               {"c2", 330, 60, MessageSide::seller},
               {"c3", 410, 60},
               {"c4", 490, 60, MessageSide::seller},
               {"c5", 570, 60}};
    s.rows = 650;
    out.push_back({"a message cut by the top",
                   s,
                   {{250, std::nullopt}, {150, std::nullopt}, {0, std::nullopt}},
                   {"long", "c2", "c3", "c4", "c5"}});
  }
  // The same message twice, drawn alike, once in the rows both views share:
  // both stay.
  {
    Strip s;
    s.items = {{"r1", 20, 60},
               {"same", 100, 60, MessageSide::buyer, false, "same"},
               {"r2", 180, 70, MessageSide::seller},
               {"same", 300, 60, MessageSide::buyer, false, "same"},
               {"r3", 380, 60, MessageSide::seller},
               {"r4", 460, 60},
               {"r5", 540, 60, MessageSide::seller}};
    s.rows = 620;
    // Views from 220 and 0 share rows 220..400: r2's tail, "same", r3's top.
    out.push_back({"a repeated message stays two",
                   s,
                   {{220, std::nullopt}, {0, 110.0}},
                   {"r1", "same", "r2", "same", "r3", "r4", "r5"}});
  }
  // A first view scrolled up: the message its bottom cuts is below the read.
  out.push_back({"a message cut by the first view's bottom",
                 eight,
                 {{120, std::nullopt}, {0, std::nullopt}},
                 {"m1", "m2", "m3", "m4", "m5", "m6"}});
  // The view did not move: nothing is added twice.
  out.push_back({"a page that did not move",
                 eight,
                 {{250, std::nullopt}, {250, 0.0}},
                 {"m4", "m5", "m6", "m7", "m8"}});
  return out;
}

TEST(HistoryStitch, PagesJoinByTheirOverlap) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    std::vector<HistoryPage> pages;
    for (const auto& [top, hint] : c.views) pages.push_back(c.strip.page(top, hint));
    const Stitched st = stitchPages(pages);
    EXPECT_EQ(texts(st), c.want);
    EXPECT_EQ(st.gap.has_value(), c.gap);
    if (!c.gap) {
      // Every page placed where it truly is.
      ASSERT_EQ(st.offsets.size(), c.views.size());
      for (std::size_t k = 0; k < c.views.size(); ++k)
        EXPECT_DOUBLE_EQ(st.offsets[k], (c.views[k].first - c.views[0].first) / scale);
    }
  }
}

TEST(HistoryStitch, AViewThatDrawsOnlyWholeRowsLosesNothing) {
  // The bottom view leaves out m4, which its top cuts; the view above shows
  // it whole, inside the rows the two share.
  const Strip eight = evenly({"m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8"}, 60, 20);
  const Stitched st = stitchPages({eight.page(280, std::nullopt, true), eight.page(0)});
  EXPECT_FALSE(st.gap);
  EXPECT_EQ(texts(st), (std::vector<std::string>{"m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8"}));
  // Sharing only the rows it leaves blank, they prove nothing.
  const Stitched apart = stitchPages({eight.page(280, std::nullopt, true), eight.page(-90)});
  EXPECT_TRUE(apart.gap);
}

TEST(HistoryStitch, StampsReachTheirMessagesAcrossPages) {
  Strip s;
  s.items = {{"s1", 20, 60},
             {"10:02", 250, 20, MessageSide::workbench},
             {"s2", 280, 60, MessageSide::seller},
             {"s3", 360, 60},
             {"s4", 440, 60, MessageSide::seller},
             {"s5", 520, 60}};
  s.rows = 600;
  // The bottom view starts at 260: the stamp is cut, s2 whole but timeless.
  const Stitched st = stitchPages({s.page(260), s.page(0)});
  ASSERT_EQ(texts(st), (std::vector<std::string>{"s1", "10:02", "s2", "s3", "s4", "s5"}));
  EXPECT_EQ(st.messages[2].message.time, "10:02");
  EXPECT_EQ(st.messages[2].page, 0u);  // taken from the page that showed it first
  EXPECT_FALSE(st.messages[3].message.time);
}

TEST(HistoryStitch, ShiftsAreProvedByPixelsAndPickedByTheHint) {
  // Rows that repeat with a period of 10: every multiple of 10 fits.
  std::vector<std::uint64_t> newer, older;
  for (int r = 0; r < 100; ++r) newer.push_back(r % 10 < 5 ? 1 + r % 10 : 0);
  older = newer;
  const std::vector<int> shifts = overlapShifts(newer, older, 1);
  ASSERT_GE(shifts.size(), 3u);
  EXPECT_EQ(shifts.front(), 0);
  EXPECT_FALSE(chooseShift(shifts, 1, std::nullopt));  // ambiguous without a hint
  EXPECT_EQ(chooseShift(shifts, 1, 31.0), 30);
  EXPECT_EQ(chooseShift({40}, 1, 5.0), 40);  // the pixels win over the hint
  EXPECT_FALSE(chooseShift({}, 1, 40.0));    // and a hint alone proves nothing

  // Row digests follow the pixels, not where they are.
  Bitmap image(20, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) image.row(y)[x * 4] = static_cast<std::uint8_t>(y % 5);
  const std::vector<std::uint64_t> rows = rowDigests(image, 1, {0, 0, 20, 10});
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[1], rows[6]);
  EXPECT_NE(rows[1], rows[2]);
  // A right margin keeps a moving thumb out.
  image.row(6)[19 * 4] = 200;
  const std::vector<std::uint64_t> kept = rowDigests(image, 1, {0, 0, 20, 10}, 2);
  EXPECT_EQ(kept[1], kept[6]);
}

}  // namespace
}  // namespace dunlin
