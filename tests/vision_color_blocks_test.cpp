/*
 * Checks that colorBlocks finds the many-coloured areas of a bitmap and returns their bounding
 * boxes in points. The bitmaps are synthetic: page makes a plain one, paint lays a repeating
 * colour pattern over a patch, and blocksOf chains the two and runs the search. Tables of cases
 * then pin down which sizes, positions and colours make a block, and the remaining tests cover
 * scales, the origin, partial cells, unusable input and a very large group.
 */
#include "vision/color_blocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using dunlin::Bitmap;
using dunlin::colorBlocks;
using dunlin::Rect;

namespace {

struct Rgb {
  std::uint8_t r, g, b;
};

// Seven saturated colours, distinct in their top four bits.
const std::vector<Rgb> vivid = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},  {255, 255, 0},
                                {255, 0, 255}, {0, 255, 255}, {255, 128, 0}};

// Takes its size in pixels, whereas paint takes its patch in points; the two agree only at scale
// 1. Alpha is set because the page has to be opaque.
Bitmap page(int w, int h, Rgb c = {255, 255, 255}) {
  Bitmap b(w, h);
  for (std::size_t i = 0; i < b.rgba.size(); i += 4) {
    b.rgba[i] = c.r;
    b.rgba[i + 1] = c.g;
    b.rgba[i + 2] = c.b;
    b.rgba[i + 3] = 255;
  }
  return b;
}

// Paints a patch given in points; the colour index (x + 3y) mod n varies
// under every sampling step used at the scales tested, so each cell fully
// inside sees all n colours.
void paint(Bitmap& b, double scale, Rect pts, const std::vector<Rgb>& colours = vivid) {
  // Each edge is rounded by itself, not the width, so patches that share an edge in points meet on
  // the same pixel with no gap or overlap.
  const int x0 = int(std::lround(pts.x * scale)), y0 = int(std::lround(pts.y * scale));
  const int x1 = int(std::lround((pts.x + pts.width) * scale));
  const int y1 = int(std::lround((pts.y + pts.height) * scale));
  const int n = int(colours.size());
  // Clamped to the bitmap, so a patch reaching past the page writes nothing outside the buffer.
  for (int y = std::max(0, y0); y < std::min(b.height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(b.width, x1); ++x) {
      // Each row starts three colours further on: with seven colours, rows 0 to 3 start at colours
      // 0, 3, 6 and 2. The clamping above keeps the index from going negative.
      const Rgb& c = colours[(x + 3 * y) % n];
      std::uint8_t* p = b.row(y) + x * 4;
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
    }
}

std::vector<Rect> blocksOf(double wPts, double hPts, double scale, std::vector<Rect> patches,
                           double ox = 0, double oy = 0) {
  // The size is cut to whole pixels. Patches are painted in order, so a later one covers an
  // earlier one where they overlap.
  Bitmap b = page(int(wPts * scale), int(hPts * scale));
  for (const Rect& p : patches) paint(b, scale, p);
  return colorBlocks(b, scale, ox, oy);
}

}  // namespace

TEST(ColorBlocks, SizeAndMarginRules) {
  struct Row {
    const char* name;
    double scale;
    std::vector<Rect> patches;  // points, on a 400 x 300 point page
    std::vector<Rect> want;
  };
  // Positions and sizes are multiples of 6 points, the cell size, so patch edges fall on cell
  // edges at both scales and the boxes can be exact. 24 points is four cells and kept, 18 is three
  // and dropped. On the left, 12 + 36 ends at 48, short of 60, while 12 + 60 reaches 72. On the
  // right, the margin of a 400 point page starts at 340, between the patches at 330 and 342.
  const Row rows[] = {
      {"24 x 24 on the grid is kept exactly", 1, {{96, 96, 24, 24}}, {{96, 96, 24, 24}}},
      {"same at scale 2", 2, {{96, 96, 24, 24}}, {{96, 96, 24, 24}}},
      {"18 high is dropped", 1, {{96, 96, 60, 18}}, {}},
      {"18 wide is dropped", 2, {{96, 96, 18, 60}}, {}},
      {"confined to the left 60 points is dropped", 1, {{12, 96, 36, 30}}, {}},
      {"reaching past the left 60 points is kept", 1, {{12, 96, 60, 30}}, {{12, 96, 60, 30}}},
      {"starting in the right 60 points is dropped", 1, {{342, 96, 48, 30}}, {}},
      {"starting just left of them is kept", 1, {{330, 96, 48, 30}}, {{330, 96, 48, 30}}},
      {"corner contact gives two groups",
       1,
       {{96, 96, 30, 30}, {126, 126, 30, 30}},
       {{96, 96, 30, 30}, {126, 126, 30, 30}}},
      {"edge contact joins them", 1, {{96, 96, 30, 30}, {126, 96, 30, 30}}, {{96, 96, 60, 30}}},
      {"found in row-major order of first cells",
       1,
       {{240, 150, 30, 30}, {96, 180, 30, 30}, {96, 30, 30, 30}},
       {{96, 30, 30, 30}, {240, 150, 30, 30}, {96, 180, 30, 30}}},
      {"an L shape gives its bounding box",
       1,
       {{96, 96, 24, 60}, {96, 132, 60, 24}},
       {{96, 96, 60, 60}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Compares whole lists, so the number of blocks, their order and their exact coordinates all
    // matter.
    EXPECT_EQ(blocksOf(400, 300, row.scale, row.patches), row.want);
  }
}

TEST(ColorBlocks, GreyRule) {
  // Seven colours each; whether they count depends only on the grey rule.
  struct Row {
    const char* name;
    std::vector<Rgb> colours;
    bool block;
  };
  // A step is one unit of a channel's top four bits. {120, 128, 136} gives 7, 8, 8 and is grey;
  // {100, 120, 140} gives 6, 7, 8, two apart, and counts as colour. In the last case the three
  // reds all give 15, 0, 0, leaving five distinct codes out of seven colours.
  const Row rows[] = {
      {"greys, channels within one step",
       {{120, 128, 136},
        {16, 16, 16},
        {32, 48, 32},
        {240, 224, 255},
        {64, 80, 90},
        {100, 100, 100},
        {200, 210, 220}},
       false},
      {"each colour two steps off grey",
       {{100, 120, 140},
        {32, 0, 0},
        {0, 32, 0},
        {0, 0, 32},
        {200, 160, 160},
        {160, 200, 160},
        {160, 160, 200}},
       true},
      {"five distinct codes are not enough",
       {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}},
       false},
      {"six are",
       {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}, {0, 255, 255}},
       true},
      {"shades within one code count once",
       {{255, 0, 0},
        {250, 5, 5},
        {241, 15, 0},
        {0, 255, 0},
        {0, 0, 255},
        {255, 255, 0},
        {255, 0, 255}},
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Bitmap b = page(200, 200);
    // Eight by eight cells, clear of both side margins, so size and position cannot decide the
    // outcome.
    paint(b, 1, {96, 96, 48, 48}, row.colours);
    EXPECT_EQ(colorBlocks(b, 1, 0, 0).size(), row.block ? 1u : 0u);
  }
}

TEST(ColorBlocks, PagesWithoutColourGiveNone) {
  struct Row {
    const char* name;
    Rgb colour;
  };
  // Flat red is far from grey but is a single code, so it fails on the number of colours instead.
  for (const Row& row : {Row{"white", {255, 255, 255}}, Row{"mid grey", {128, 128, 128}},
                         Row{"flat red", {255, 0, 0}}, Row{"black", {0, 0, 0}}}) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(colorBlocks(page(300, 300, row.colour), 1, 0, 0).empty());
  }
}

TEST(ColorBlocks, ScalesFromHalfToThree) {
  // A 96 x 96 point photo at (120, 60) on a 400 x 300 point page: the block
  // sits on the cell grid around it, cells of 6 points (4 pixels at 0.5).
  for (double scale : {0.5, 1.0, 1.5, 2.0, 2.5, 3.0}) {
    SCOPED_TRACE(scale);
    std::vector<Rect> got = blocksOf(400, 300, scale, {{120, 60, 96, 96}});
    ASSERT_EQ(got.size(), 1u);
    // At 0.5 a 6 point cell would be 3 pixels; it is 4 instead, which makes it 8 points. The
    // photo's top at 60 then falls mid-cell (60 / 8 = 7.5), so each edge may be off by up to one
    // cell and each size by two.
    const double cellPt = (scale == 0.5 ? 4 : std::round(6 * scale)) / scale;
    EXPECT_NEAR(got[0].x, 120, cellPt);
    EXPECT_NEAR(got[0].y, 60, cellPt);
    EXPECT_NEAR(got[0].width, 96, 2 * cellPt);
    EXPECT_NEAR(got[0].height, 96, 2 * cellPt);
    const double col = got[0].x / cellPt, row = got[0].y / cellPt;
    EXPECT_NEAR(col, std::round(col), 1e-9) << "on the cell grid";
    EXPECT_NEAR(row, std::round(row), 1e-9);
  }
}

TEST(ColorBlocks, OriginMovesEveryBlock) {
  const std::vector<Rect> patches = {{96, 96, 30, 30}, {240, 30, 60, 60}};
  std::vector<Rect> at0 = blocksOf(400, 300, 2, patches);
  // The origin is in points and is not multiplied by the scale: at scale 2, 10 still moves a block
  // by 10. Only the position changes, not the size.
  std::vector<Rect> moved = blocksOf(400, 300, 2, patches, 10, 200);
  ASSERT_EQ(at0.size(), 2u);
  ASSERT_EQ(moved.size(), 2u);
  for (std::size_t i = 0; i < at0.size(); ++i)
    EXPECT_EQ(moved[i], (Rect{at0[i].x + 10, at0[i].y + 200, at0[i].width, at0[i].height}));
}

TEST(ColorBlocks, PartialCellsAtRightAndBottomNeverCount) {
  // 17 x 17 pixels at scale 1: 2 x 2 cells of 6; colour only in the last
  // five columns and rows.
  Bitmap b = page(17, 17);
  paint(b, 1, {12, 0, 5, 17});
  paint(b, 1, {0, 12, 17, 5});
  EXPECT_TRUE(colorBlocks(b, 1, 0, 0).empty());
  // The same on a page large enough to keep a block, painted in a partial
  // cell only: nothing either.
  Bitmap big = page(125, 125);
  // 125 pixels hold 20 whole cells of 6, ending at pixel 120, exactly where the paint starts.
  paint(big, 1, {120, 0, 5, 125});
  paint(big, 1, {0, 120, 125, 5});
  EXPECT_TRUE(colorBlocks(big, 1, 0, 0).empty());
}

TEST(ColorBlocks, DegenerateInputsGiveNone) {
  Bitmap colourful = page(200, 200);
  paint(colourful, 1, {0, 0, 200, 200});
  // Shows that this image does give a block at scale 1, so the empty results for it below come
  // from the scale alone.
  ASSERT_FALSE(colorBlocks(colourful, 1, 0, 0).empty());
  struct Row {
    const char* name;
    Bitmap image;
    double scale;
  };
  Bitmap narrow = page(3, 200);
  paint(narrow, 1, {0, 0, 3, 200});
  // NaN compares false with everything, so a test for scale <= 0 alone would let it through. At 40
  // a cell is 240 pixels, wider than the 200 pixel image. At 1e300 or infinity the cell size fits
  // no integer, and converting it to one would be undefined behaviour.
  const Row rows[] = {
      {"no pixels", Bitmap(), 1},
      {"narrower than a cell", narrow, 1},
      {"scale zero", colourful, 0},
      {"negative scale", colourful, -2},
      {"NaN scale", colourful, std::nan("")},
      {"cell larger than the image", colourful, 40},
      {"scale beyond any integer", colourful, 1e300},
      {"infinite scale", colourful, std::numeric_limits<double>::infinity()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(colorBlocks(row.image, row.scale, 0, 0).empty());
  }
}

TEST(ColorBlocks, OneGroupAcrossTheWholeImageNeedsNoRecursion) {
  // 4000 x 4000 pixels at scale 0.5: a million cells in one group.
  Bitmap b = page(4000, 4000);
  // 8000 points at 0.5 are the full 4000 pixels, and cells of 4 pixels make 1000 x 1000. A fill
  // that called itself for each neighbour could go deep enough here to exhaust the stack.
  paint(b, 0.5, {0, 0, 8000, 8000});
  std::vector<Rect> got = colorBlocks(b, 0.5, 0, 0);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (Rect{0, 0, 8000, 8000}));
}
