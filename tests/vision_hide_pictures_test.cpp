// Pictures painted over before recognition: what counts as one, and that the
// text beside it is left as it was.
#include "vision/hide_pictures.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include "render_picture.h"
#include "vision/pix.h"
#include "vision_text_image.h"

using namespace dunlin;

namespace {

// A picture of the simulator's kind (its avatars and photos) drawn over
// `box` (pixels) of `image`.
void paintPicture(Bitmap& image, int left, int top, int side, std::uint32_t seed, double scale) {
  for (int y = top; y < top + side; ++y)
    for (int x = left; x < left + side; ++x) {
      const sim::Rgb8 c = sim::pictureColor(seed, (x - left) / scale, (y - top) / scale);
      std::uint8_t* p = image.row(y) + 4 * x;
      p[0] = c.r, p[1] = c.g, p[2] = c.b;
    }
}

// A white page of 100 x 100 pixels with a picture of 48 at (24, 24).
Bitmap drawnPicture() {
  Bitmap image(100, 100);
  std::fill(image.rgba.begin(), image.rgba.end(), 255);
  paintPicture(image, 24, 24, 48, 1, 1);
  return image;
}

PixPtr greyOf(const Bitmap& image) {
  PixPtr colour = toPix(image);
  return PixPtr(pixConvertRGBToLuminance(colour.get()));
}

void fill(Pix* grey, int x, int y, int w, int h, l_uint32 value) {
  Box* box = boxCreate(x, y, w, h);
  pixSetInRectArbitrary(grey, box, value);
  boxDestroy(&box);
}

int level(Pix* grey, int x, int y) {
  l_uint32 v = 0;
  pixGetPixel(grey, x, y, &v);
  return static_cast<int>(v);
}

}  // namespace

TEST(HidePictures, PaintsPicturesInThePageLevelAndLeavesTextAlone) {
  constexpr double scale = 4;  // a capture at 2, enlarged twice
  // An avatar of 32 points at (10, 10), the message 12 points to its right.
  dunlin::testing::TextPicture drawn =
      dunlin::testing::drawText(200, 60, scale, {{"你好，在吗", 54, 18, 13}});
  Bitmap& image = drawn.image;
  paintPicture(image, 40, 40, 128, 0x5e11e5u, scale);
  PixPtr grey = greyOf(image);
  PixPtr before(pixCopy(nullptr, grey.get()));

  EXPECT_EQ(hidePictures(image, scale, *grey, scale), 1);
  for (int y = 40; y < 168; y += 3)
    for (int x = 40; x < 168; x += 3) ASSERT_EQ(level(grey.get(), x, y), 255) << x << "," << y;
  const Rect ink = drawn.truth.at(0).second;
  int changed = 0, inked = 0;
  for (int y = int(ink.minY() * scale); y < int(ink.maxY() * scale); ++y)
    for (int x = int(ink.minX() * scale); x < int(ink.maxX() * scale); ++x) {
      inked += level(before.get(), x, y) < 128;
      changed += level(grey.get(), x, y) != level(before.get(), x, y);
    }
  EXPECT_GT(inked, 100);
  EXPECT_EQ(changed, 0) << "the text beside the picture";
}

TEST(HidePictures, WhatIsNotAPicture) {
  constexpr double scale = 4;
  struct Row {
    const char* name;
    int side;  // pixels of a picture at (48, 48), on the cell grid; 0: none
    std::vector<dunlin::testing::TextItem> text;
  };
  const Row rows[] = {
      {"text in colour on a tinted bubble",
       0,
       {{"亲，今天就发货哦", 20, 20, 13, 0x1a73e8, 0xd6ecff}}},
      {"dark text on a white page", 0, {{"好的，马上发货", 20, 20, 13}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    dunlin::testing::TextPicture drawn = dunlin::testing::drawText(200, 60, scale, row.text);
    if (row.side) paintPicture(drawn.image, 48, 48, row.side, 23, scale);
    PixPtr grey = greyOf(drawn.image);
    PixPtr before(pixCopy(nullptr, grey.get()));
    EXPECT_EQ(hidePictures(drawn.image, scale, *grey, scale), 0);
    l_int32 same = 0;
    pixEqual(grey.get(), before.get(), &same);
    EXPECT_TRUE(same);
  }
  PixPtr colour = toPix(drawnPicture());
  EXPECT_EQ(hidePictures(drawnPicture(), 1, *colour, 1), 0) << "not 8-bit";
}

// A picture under a block's size is an emoji's: painted over too, but only
// over its own pixels and a little around, in the colour around it.
TEST(HidePictures, APictureOfAnEmojisSizeIsPaintedOverTightly) {
  constexpr double scale = 4;
  dunlin::testing::TextPicture drawn = dunlin::testing::drawText(200, 60, scale, {});
  paintPicture(drawn.image, 48, 48, 60, 23, scale);  // 15 points at (12, 12), three cells
  PixPtr grey = greyOf(drawn.image);
  PixPtr before(pixCopy(nullptr, grey.get()));
  EXPECT_EQ(hidePictures(drawn.image, scale, *grey, scale), 1);
  const int page = level(before.get(), 4, 4);
  int changedOutside = 0, leftInside = 0;
  for (int y = 0; y < static_cast<int>(pixGetHeight(grey.get())); ++y)
    for (int x = 0; x < static_cast<int>(pixGetWidth(grey.get())); ++x) {
      const bool inside = x >= 48 && x < 108 && y >= 48 && y < 108;
      const bool near = x >= 40 && x < 116 && y >= 40 && y < 116;  // 2 points around
      if (inside) leftInside += level(grey.get(), x, y) != page;
      if (!near) changedOutside += level(grey.get(), x, y) != level(before.get(), x, y);
    }
  EXPECT_EQ(leftInside, 0);
  EXPECT_EQ(changedOutside, 0);
}

TEST(HidePictures, OnAGreyImageEnlargedMoreThanTheColourOne) {
  const Bitmap image = drawnPicture();  // 48 points at (24, 24), one pixel per point
  // The grey image at two pixels per point: the picture's grey, and a mark of
  // text beside it.
  PixPtr grey(pixCreate(200, 200, 8));
  pixSetAllArbitrary(grey.get(), 255);
  fill(grey.get(), 48, 48, 96, 96, 90);
  fill(grey.get(), 160, 60, 10, 10, 40);
  EXPECT_EQ(hidePictures(image, 1, *grey, 2, 0), 1);
  for (int y = 48; y < 144; y += 5)
    for (int x = 48; x < 144; x += 5) ASSERT_EQ(level(grey.get(), x, y), 255) << x << "," << y;
  EXPECT_EQ(level(grey.get(), 165, 65), 40) << "the text";
  EXPECT_EQ(level(grey.get(), 150, 100), 255);
}
