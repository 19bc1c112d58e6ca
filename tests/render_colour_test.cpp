// Colourfulness: pictures read as colour blocks exactly where they are
// placed, and text of one colour never does, whatever lies beneath it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "drawing.h"
#include "render_picture.h"
#include "render_support.h"

using namespace dunlin;
using namespace dunlin::sim;
using dunlin::probe::CellGrid;
using dunlin::probe::colourful;
using dunlin::probe::contains;

namespace {

// Checks the colour probe against drawings whose contents are known. countCells lays the probe's
// grid over a rendered image and sorts the cells by where the pictures were placed: those wholly
// inside should read as colourful, those clear of the boxes should not. Further tests cover many
// picture seeds, repeatability, and plain text in many colour pairs, which must mark no cell. The
// emoji test leaves the grid aside and looks at single pixels.
struct CellCounts {
  int inside = 0, insideColourful = 0, outsideColourful = 0;
};

// Cells wholly inside any of `boxes` against cells touching none of them.
CellCounts countCells(const Bitmap& image, double scale, const std::vector<Rect>& boxes) {
  CellGrid grid(image, scale);
  CellCounts n;
  for (int row = 0; row < grid.rows; ++row) {
    for (int col = 0; col < grid.cols; ++col) {
      Rect cell = grid.box(col, row);
      // A cell that straddles an edge touches a box without lying inside it and counts on neither
      // side, since it mixes picture and background. With boxes at 10 to 70 and 76 to 136, that
      // also leaves out a cell reaching from one into the gap.
      bool in = false, touches = false;
      for (const Rect& b : boxes) {
        in = in || contains(b, cell);
        touches = touches || !intersect(b, cell).empty();
      }
      bool marked = colourful(image, grid, col, row);
      if (in) {
        ++n.inside;
        n.insideColourful += marked;
      } else if (!touches) {
        n.outsideColourful += marked;
      }
    }
  }
  return n;
}

}  // namespace

TEST(RenderColour, PicturesAreColourfulExactlyWhereTheyArePlaced) {
  struct Row {
    const char* name;
    std::vector<DrawPicture> pictures;
  };
  const Row rows[] = {
      {"one photo", {{{100, 100, 100, 100}, 1}}},
      {"fractional placement", {{{33.3, 47.7, 120.5, 80.25}, 2}}},
      {"tall and narrow", {{{250, 10, 30, 280}, 3}}},
      {"wide product image", {{{20, 220, 360, 60}, 4}}},
      {"two side by side", {{{10, 10, 60, 60}, 5}, {{76, 10, 60, 60}, 6}}},
      {"large seed", {{{150, 150, 120, 120}, 0xfffffffe}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Drawing d{400, 300, {}};
    std::vector<Rect> boxes;
    for (const DrawPicture& p : row.pictures) {
      d.items.emplace_back(p);
      boxes.push_back(p.box);
    }
    for (double scale : {1.0, 1.5, 2.0, 3.0}) {
      SCOPED_TRACE(scale);
      CellCounts n = countCells(render(d, scale).image, scale, boxes);
      // Without a whole cell inside, the next check would compare 0 with 0 and pass without
      // testing anything.
      ASSERT_GT(n.inside, 0);
      // The division rounds down, which leaves small pictures some slack: of 100 cells 97 must be
      // colourful, of 10 cells 970 / 100 = 9.
      EXPECT_GE(n.insideColourful, n.inside * 97 / 100) << n.insideColourful << " of " << n.inside;
      EXPECT_EQ(n.outsideColourful, 0);
    }
  }
}

TEST(RenderColour, EverySeedGivesAColourfulPicture) {
  // Many seeds, each a picture that fills the window: nearly every cell counts.
  const double scale = 2;
  int worst = 100;
  std::uint32_t worstSeed = 0;
  for (std::uint32_t seed = 0; seed < 200; ++seed) {
    Drawing d{120, 120, {DrawPicture{{0, 0, 120, 120}, seed}}};
    CellCounts n = countCells(render(d, scale).image, scale, {Rect{0, 0, 120, 120}});
    // Rounded down as well, so 94.9 percent counts as 94 and fails the bound of 95. The box is the
    // whole window, so there are cells to divide by.
    int percent = 100 * n.insideColourful / n.inside;
    // The first seed with the lowest share is kept, and the check waits until after the loop, so a
    // failure names the one seed to look at.
    if (percent < worst) worst = percent, worstSeed = seed;
  }
  EXPECT_GE(worst, 95) << "seed " << worstSeed;
}

TEST(RenderColour, PicturesAreDeterministicPerSeed) {
  Drawing a{100, 100, {DrawPicture{{10, 10, 80, 80}, 42}}};
  Drawing b{100, 100, {DrawPicture{{10, 10, 80, 80}, 43}}};
  EXPECT_EQ(render(a, 2).image.rgba, render(a, 2).image.rgba);
  EXPECT_NE(render(a, 2).image.rgba, render(b, 2).image.rgba);
  // The picture moves with its box rather than being cut from a fixed field.
  EXPECT_EQ(pictureColor(42, 5, 7), pictureColor(42, 5, 7));
  // The same picture 100 points further right. At scale 2 that is 200 pixels, hence the x + 200
  // below.
  Drawing moved{200, 100, {DrawPicture{{110, 10, 80, 80}, 42}}};
  auto left = render(a, 2), right = render(moved, 2);
  // The box spans 10 to 90 points, pixels 20 to 180 at scale 2, so the samples, five rows of six,
  // fall inside the picture.
  for (int y = 20; y < 180; y += 37) {
    for (int x = 20; x < 180; x += 29) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      auto p = dunlin::probe::pixelAt(left.image, x, y);
      auto q = dunlin::probe::pixelAt(right.image, x + 200, y);
      EXPECT_EQ(p.r, q.r);
      EXPECT_EQ(p.g, q.g);
      EXPECT_EQ(p.b, q.b);
    }
  }
}

TEST(RenderColour, TextInOneColourNeverLooksLikeAPicture) {
  struct Bubble {
    std::uint32_t fill, ink;
  };
  // Chat bubbles, list rows, badges and links as a workbench shows them.
  const Bubble bubbles[] = {
      {0xffffff, 0x333333}, {0xcce4ff, 0x222222}, {0x95ec69, 0x000000}, {0xf5f5f5, 0x999999},
      {0x1a73e8, 0xffffff}, {0xffffff, 0x1a73e8}, {0xfff3e0, 0xff6a00}, {0xffffff, 0xff0000},
      {0xe8f5e9, 0x2e7d32}, {0x333333, 0xffeb3b},
  };
  const char* texts[] = {"亲，您好！欢迎光临本店，有什么可以帮您？",
                         "Order 2023-11-08 shipped via SF Express, WWWMMM",
                         "【限时优惠】满199减30，¥88.00 包邮 ✓"};
  // Each bubble gets a row of 40 points, so the height follows the table: ten bubbles give 400.
  Drawing d{560, 40.0 * std::size(bubbles), {}};
  double y = 4;
  for (const Bubble& b : bubbles) {
    d.items.emplace_back(DrawFill{{4, y, 552, 34}, b.fill, 8});
    double x = 12;
    // The three texts sit side by side, 180 points apart, at sizes 12, 15 and 18. The middle one
    // is 6 points lower, so the lines meet the grid's cells at different heights.
    for (int i = 0; i < 3; ++i) {
      d.items.emplace_back(
          DrawText{texts[i], {x, y + 4 + i % 2 * 6, 180, 24}, 12.0 + 3 * i, b.ink, i == 1});
      x += 180;
    }
    y += 40;
  }
  for (double scale : {1.0, 1.5, 2.0, 3.0}) {
    SCOPED_TRACE(scale);
    Rendered r = render(d, scale);
    // One truth entry for each text drawn, 3 * 10 = 30. Were text missing from the picture, the
    // zero below would prove nothing.
    ASSERT_EQ(r.truth.size(), 3 * std::size(bubbles));
    CellGrid grid(r.image, scale);
    int marked = 0;
    for (int row = 0; row < grid.rows; ++row)
      for (int col = 0; col < grid.cols; ++col) marked += colourful(r.image, grid, col, row);
    // The whole grid is counted, so the edges of the bubbles and the gaps between them must stay
    // unmarked too.
    EXPECT_EQ(marked, 0);
  }
}

// Emoji come out in the colour font's own colours, as a chat app shows them,
// and the line's box is what they draw.
TEST(RenderColour, EmojiAreDrawnInTheirOwnColours) {
  Drawing d{200, 40, {}};
  d.items.emplace_back(DrawFill{{0, 0, 200, 40}, 0xffffff, 0});
  d.items.emplace_back(DrawText{"好的😀👍", {10, 8, 180, 24}, 14, 0x333333});
  for (double scale : {1.0, 2.0, 3.0}) {
    SCOPED_TRACE(scale);
    Rendered r = render(d, scale);
    ASSERT_EQ(r.truth.size(), 1u);
    EXPECT_EQ(r.truth[0].text, "好的😀👍");
    int vivid = 0;
    for (int y = 0; y < r.image.height; ++y)
      for (int x = 0; x < r.image.width; ++x) {
        probe::Px p = probe::pixelAt(r.image, x, y);
        // The grey ink, the white ground and blends of the two have equal channels and a spread of
        // 0, so a spread above 64 has to come from the emoji.
        if (std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) > 64) {
          ++vivid;
          // Its middle, at least: the box is not rounded out to whole pixels.
          const double cx = (x + 0.5) / scale, cy = (y + 0.5) / scale;
          const Rect& b = r.truth[0].box;
          EXPECT_TRUE(cx >= b.minX() && cx <= b.maxX() && cy >= b.minY() && cy <= b.maxY())
              << cx << "," << cy;
        }
      }
    // A glyph's pixel count grows with the square of the scale, and the bound with it: 20, 80 and
    // 180 pixels at scales 1, 2 and 3. It also ensures that the box check above had pixels to work
    // on.
    EXPECT_GT(vivid, 20 * scale * scale) << "the emoji show colour";
  }
}
