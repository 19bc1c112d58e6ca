/*
 * Checks the path from a bitmap to a JPEG data URL: the size it is reduced to, the smoothness of
 * the reduction, the loss of alpha and the base64 text. Results are checked by undoing them, with
 * the URL's text turned back into bytes and decoded, so colours are compared with a tolerance for
 * JPEG loss. The base64 decoder used for this is the tests' own, independent of the encoder it
 * helps to check.
 */
#include "vision/jpeg_crop.h"

#include <gtest/gtest.h>

#include <string>

#include "vision/base64.h"
#include "vision/jpeg_decode.h"
#include "vision/jpeg_encode.h"
#include "vision_image_test.h"

using namespace dunlin;
using dunlin::testing::solid;
using dunlin::testing::unbase64;

namespace {

const std::string prefix = "data:image/jpeg;base64,";

// Gives none both for a wrong prefix and for bytes that do not decode.
std::optional<Bitmap> decodeURL(const std::string& url) {
  if (url.rfind(prefix, 0) != 0) return std::nullopt;
  return decodeJpeg(unbase64(url.substr(prefix.size())));
}

}  // namespace

TEST(JpegCrop, SizeRule) {
  struct Row {
    int w, h, maxSide, wantW, wantH;
  };
  // The longer side is brought down to maxSide and the other follows, rounded down but at least 1:
  // 100 * 768 / 1537 = 49.97 gives 49, and 1 * 768 / 2000 gives 1. Smaller images are not
  // enlarged.
  const Row rows[] = {
      {1000, 500, 768, 768, 384}, {1500, 1000, 768, 768, 512}, {1024, 768, 768, 768, 576},
      {768, 300, 768, 768, 300},  {500, 500, 768, 500, 500},   {2000, 1, 768, 768, 1},
      {10000, 3, 768, 767, 1},  // 10000 * (768 / 10000) is just below 768
      {1537, 100, 768, 768, 49},  {100, 1537, 768, 49, 768},   {3, 10000, 768, 1, 767},
      {769, 769, 768, 768, 768},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h));
    EXPECT_EQ(jpegCropSize(r.w, r.h, r.maxSide), std::make_pair(r.wantW, r.wantH));
  }
}

TEST(JpegCrop, DataURLHoldsAJpegOfTheReducedSize) {
  struct Row {
    int w, h, wantW, wantH;
  };
  for (const Row& r : {Row{1000, 500, 768, 384}, Row{500, 500, 500, 500}, Row{10000, 3, 767, 1},
                       Row{1, 1, 1, 1}}) {
    SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h));
    std::optional<std::string> url = jpegDataURL(solid(r.w, r.h, 200, 30, 40), 768);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->find('\n'), std::string::npos);
    EXPECT_EQ(url->find('\r'), std::string::npos);
    std::optional<Bitmap> back = decodeURL(*url);
    ASSERT_TRUE(back) << url->substr(0, 60);
    EXPECT_EQ(back->width, r.wantW);
    EXPECT_EQ(back->height, r.wantH);
    // The middle pixel; for a one-pixel side the halves are 0, so it stays inside the image.
    const std::uint8_t* mid = back->row(back->height / 2) + back->width / 2 * 4;
    EXPECT_NEAR(mid[0], 200, 6);
    EXPECT_NEAR(mid[1], 30, 6);
    EXPECT_NEAR(mid[2], 40, 6);
  }
}

TEST(JpegCrop, ReductionIsSmooth) {
  // Alternating black and white columns shrink to grey, not to stripes.
  Bitmap stripes(1536, 64);
  for (int y = 0; y < stripes.height; ++y)
    for (int x = 0; x < stripes.width; ++x) {
      std::uint8_t v = x % 2 ? 255 : 0;
      std::uint8_t* p = stripes.row(y) + x * 4;
      p[0] = p[1] = p[2] = v, p[3] = 255;
    }
  std::optional<Bitmap> back = decodeURL(*jpegDataURL(stripes, 768));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->width, 768);
  // At half the width each result pixel covers one black and one white column, 127.5 on average.
  // Picking single columns would give 0 or 255.
  for (int x = 100; x < 110; ++x) EXPECT_NEAR(back->row(16)[x * 4], 128, 12) << x;
}

TEST(JpegCrop, AlphaIsDroppedAsIfOverBlack) {
  // Premultiplied half-transparent red is (128, 0, 0) over black.
  std::optional<Bitmap> back = decodeURL(*jpegDataURL(solid(32, 32, 128, 0, 0, 128), 768));
  ASSERT_TRUE(back);
  const std::uint8_t* p = back->row(16) + 16 * 4;
  EXPECT_NEAR(p[0], 128, 6);
  EXPECT_NEAR(p[1], 0, 6);
  EXPECT_EQ(p[3], 255);
}

TEST(JpegCrop, NothingToEncodeGivesNone) {
  EXPECT_FALSE(jpegDataURL(Bitmap(), 768));
  Bitmap broken(4, 4);
  // A 4 x 4 bitmap needs 64 bytes, so an encoder that trusted the size would read past the end.
  broken.rgba.resize(3);  // fewer bytes than its size claims
  EXPECT_FALSE(jpegDataURL(broken, 768));
  EXPECT_FALSE(encodeJpeg(solid(70000, 1, 0, 0, 0), 85)) << "beyond the format's 65500 pixels";
}

TEST(Base64, StandardAlphabetWithPadding) {
  struct Row {
    std::string in, out;
  };
  // One, two and three bytes left over at the end take two, one and no padding signs. The last row
  // has bytes above 127 and reaches '/', value 63.
  for (const Row& r : {Row{"", ""}, Row{"f", "Zg=="}, Row{"fo", "Zm8="}, Row{"foo", "Zm9v"},
                       Row{"foob", "Zm9vYg=="}, Row{"fooba", "Zm9vYmE="}, Row{"foobar", "Zm9vYmFy"},
                       Row{"\xff\xfe\xfd", "//79"}}) {
    SCOPED_TRACE(r.in);
    std::vector<std::uint8_t> bytes(r.in.begin(), r.in.end());
    EXPECT_EQ(base64(bytes), r.out);
  }
}
