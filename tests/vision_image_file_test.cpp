/*
 * Checks how PNG and JPEG bytes become bitmaps, from memory and from files, and how such bitmaps
 * are then cut and scaled. The helpers build small inputs at run time: a real image is encoded
 * first, and where a false size is wanted its header is patched afterwards, so the rest of the
 * file stays well formed. Pixel values are chosen so that a result can be traced to the position
 * or colour it came from. The tests that read from disk use a fixture with a directory of its own.
 */
#include "vision/image_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <cstring>
#include <fstream>
#include <string>

#include "vision/image_cut.h"
#include "vision/image_scale.h"
#include "vision/jpeg_encode.h"
#include "vision_image_test.h"

using namespace dunlin;
using dunlin::testing::pngBytes;
using dunlin::testing::solid;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Red grows from left to right and green from top to bottom, so shifted or transposed pixels
// change the bytes. At width 40, column 20 has red 20 * 255 / 39 = 130. The max() keeps a side of
// one pixel from dividing by zero, and full alpha means premultiplying leaves the colours as they
// are.
Bytes gradient(int w, int h) {
  Bytes rgba(std::size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &rgba[(std::size_t(y) * w + x) * 4];
      p[0] = std::uint8_t(x * 255 / std::max(1, w - 1));
      p[1] = std::uint8_t(y * 255 / std::max(1, h - 1));
      p[2] = 90, p[3] = 255;
    }
  return rgba;
}

// A PNG header claiming w x h pixels, with valid signatures and CRCs.
Bytes pngClaiming(std::uint32_t w, std::uint32_t h) {
  // The image data stays that of the 2 x 2 picture; the header alone claims the new size.
  Bytes small = pngBytes(2, 2, gradient(2, 2));
  // IHDR data starts at byte 16: width, height, then 5 bytes; CRC after.
  auto put = [&](std::size_t at, std::uint32_t v) {
    // PNG stores numbers high byte first: 10000 is 0x2710, written as 00 00 27 10.
    for (int i = 0; i < 4; ++i) small[at + i] = std::uint8_t(v >> (24 - 8 * i));
  };
  put(16, w);
  put(20, h);
  // CRC-32 over type and data (bytes 12..28).
  std::uint32_t crc = 0xffffffff;
  for (std::size_t i = 12; i < 29; ++i) {
    crc ^= small[i];
    // The bracket is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
  }
  // The 13 header bytes end at 28, so the CRC sits at 29. With the old one left in place, a
  // decoder could refuse the file for its checksum and the claimed size would go untested.
  put(29, ~crc);
  return small;
}

// A w x h PNG of the given colour type, bit depth and interlacing, written
// by libpng's full writer, with varied samples.
Bytes pngOfShape(int w, int h, int colourType, int depth, int interlace) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here. The caller then gets an empty vector, which it
  // must check for before decoding.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  // libpng hands over its output piece by piece; each piece is appended to the vector passed as
  // the io pointer.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), depth, colourType, interlace,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // A palette image needs an entry for every value its samples can take: at depth 2 that is four,
  // and 3 * 60 still fits a byte. For other colour types the single entry goes unused.
  std::vector<png_color> palette(std::size_t(1)
                                 << (colourType == PNG_COLOR_TYPE_PALETTE ? depth : 0));
  for (std::size_t i = 0; i < palette.size(); ++i)
    palette[i] = {png_byte(i * 60), png_byte(255 - i * 60), 90};
  if (colourType == PNG_COLOR_TYPE_PALETTE)
    png_set_PLTE(png, info, palette.data(), int(palette.size()));
  png_write_info(png, info);
  // Asked after the header is set, since it depends on depth and channels: 37 pixels at 1 bit pack
  // into 5 bytes.
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  // All rows are kept until the end, because an interlaced image is written in seven passes over
  // the same rows.
  std::vector<Bytes> rows(static_cast<std::size_t>(h), Bytes(rowBytes, 0));
  std::vector<png_bytep> pointers;
  for (std::size_t y = 0; y < rows.size(); ++y) {
    for (std::size_t x = 0; x < rowBytes; ++x) rows[y][x] = std::uint8_t(x * 37 + y * 11);
    pointers.push_back(rows[y].data());
  }
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A JPEG whose frame header claims w x h pixels.
Bytes jpegClaiming(std::uint16_t w, std::uint16_t h) {
  Bytes jpeg = *encodeJpeg(solid(16, 16, 10, 200, 30), 85);
  // The scan starts behind the two-byte start marker, and the bound keeps the last patched byte, i
  // + 8, inside the data. Height comes before width here, the reverse of PNG.
  for (std::size_t i = 2; i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xff && jpeg[i + 1] == 0xc0) {  // SOF0: length, precision, height, width
      jpeg[i + 5] = std::uint8_t(h >> 8), jpeg[i + 6] = std::uint8_t(h);
      jpeg[i + 7] = std::uint8_t(w >> 8), jpeg[i + 8] = std::uint8_t(w);
      break;
    }
  return jpeg;
}

class ImageFile : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/dunlin-image-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the template has to be a writable array.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  // Runs even when SetUp failed; dir is then empty and the command names no path.
  void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
  std::string file(const std::string& name, const Bytes& bytes) {
    std::string path = dir + "/" + name;
    // The stream is a temporary, closed at the end of this statement, so the bytes are written out
    // before the path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }
};

}  // namespace

TEST(ImageDecode, PngAndJpegByTheirFirstBytes) {
  const Bytes rgba = gradient(40, 30);
  std::optional<Bitmap> png = decodeImage(pngBytes(40, 30, rgba));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 40);
  EXPECT_EQ(png->height, 30);
  // PNG is lossless and the pixels are opaque, so every byte must come back.
  EXPECT_EQ(png->rgba, rgba);

  Bitmap original(40, 30);
  original.rgba = rgba;
  std::optional<Bitmap> jpeg = decodeImage(*encodeJpeg(original, 95));
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->width, 40);
  EXPECT_EQ(jpeg->height, 30);
  // JPEG is lossy, so one pixel in the middle is compared with some tolerance: red was 130 there.
  // JPEG has no alpha, and the decoder has to fill in 255.
  EXPECT_NEAR(jpeg->row(15)[20 * 4], rgba[(15 * 40 + 20) * 4], 8);
  EXPECT_EQ(jpeg->row(15)[20 * 4 + 3], 255);
}

TEST(ImageDecode, PngAlphaIsPremultiplied) {
  std::optional<Bitmap> b = decodeImage(pngBytes(1, 1, {200, 100, 50, 128}));
  ASSERT_TRUE(b);
  // Each colour is scaled by 128 / 255: 200 gives 100.4, 100 gives 50.2 and 50 gives 25.1, rounded
  // to 100, 50 and 25. Alpha itself is unchanged.
  EXPECT_EQ(b->rgba, (Bytes{100, 50, 25, 128}));
}

TEST(ImageDecode, RefusesWhatIsNotAGoodPngOrJpeg) {
  const Bytes png = pngBytes(64, 64, gradient(64, 64));
  const Bytes jpeg = *encodeJpeg(solid(64, 64, 1, 2, 3), 85);
  Bytes corruptPng = png;
  // Damage begins past the header and spares the last 20 bytes, so the file still starts and ends
  // like a PNG.
  for (std::size_t i = 60; i < corruptPng.size() - 20; i += 7) corruptPng[i] ^= 0x5a;
  Bytes badCrcPng = png;
  badCrcPng[30] ^= 1;  // inside the header's CRC
  const Bytes truncatedPng(png.begin(), png.begin() + std::ptrdiff_t(png.size() / 2));
  const Bytes truncatedJpeg(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(jpeg.size() * 2 / 3));
  const Bytes headerOnlyJpeg(jpeg.begin(), jpeg.begin() + 20);
  const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
  struct Row {
    const char* name;
    Bytes bytes;
  };
  const Row rows[] = {
      {"empty", {}},
      {"PNG signature alone", Bytes(png.begin(), png.begin() + 8)},
      {"corrupt PNG data", corruptPng},
      {"PNG header CRC wrong", badCrcPng},
      {"truncated PNG", truncatedPng},
      {"truncated JPEG", truncatedJpeg},
      {"JPEG header only", headerOnlyJpeg},
      {"GIF", gif},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o'}},
      {"PNG claiming 100000 x 100000", pngClaiming(100000, 100000)},
      {"PNG claiming 10000 x 5000 (over the pixel limit)", pngClaiming(10000, 5000)},
      {"PNG claiming zero width", pngClaiming(0, 10)},
      {"JPEG claiming 65000 x 65000", jpegClaiming(65000, 65000)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(decodeImage(row.bytes));
  }
}

// Image data beyond the rows would be inflated to its end, however long:
// such a file is refused, by its own reason, and files of every shape that
// hold just their image are read.
TEST(ImageDecode, RefusesImageDataBeyondTheRows) {
  using dunlin::testing::pngWithTail;
  ImageRefusal why = ImageRefusal::unreadable;
  std::optional<Bitmap> exact = decodeImage(pngWithTail(40, 30, 0), &why);
  ASSERT_TRUE(exact);
  // The last pixel of the last row has the helper's default grey level, so the image was read to
  // its end.
  EXPECT_EQ(exact->row(29)[39 * 4], 200);
  struct Row {
    const char* name;
    Bytes bytes;
  };
  // The surplus lies inside the compressed stream in the first two and behind its end in the
  // third. The 16 MB are zeros, which is why they compress so small.
  const Row beyond[] = {
      {"a byte more than the rows", pngWithTail(40, 30, 1)},
      {"16 MB more, in a file of some 16 KB", pngWithTail(40, 30, 16u << 20)},
      {"image data after the end of its stream", pngWithTail(40, 30, 0, 64)},
  };
  for (const Row& row : beyond) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(decodeImage(row.bytes, &why));
    EXPECT_EQ(why, ImageRefusal::dataBeyondImage);
  }
  // The loop left the other reason in `why`, so this also shows that a refusal sets it afresh.
  EXPECT_FALSE(decodeImage(pngClaiming(0, 10), &why));
  EXPECT_EQ(why, ImageRefusal::unreadable);
}

// The rows of each colour type, bit depth and interlacing the writer makes.
TEST(ImageDecode, ReadsPngsOfEveryShape) {
  struct Shape {
    int colourType, depth, interlace;
  };
  const Shape shapes[] = {
      {PNG_COLOR_TYPE_GRAY, 1, PNG_INTERLACE_NONE},
      {PNG_COLOR_TYPE_GRAY, 4, PNG_INTERLACE_ADAM7},
      {PNG_COLOR_TYPE_GRAY, 16, PNG_INTERLACE_NONE},
      {PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_ADAM7},
      {PNG_COLOR_TYPE_RGB, 16, PNG_INTERLACE_NONE},
      {PNG_COLOR_TYPE_GA, 8, PNG_INTERLACE_ADAM7},
      {PNG_COLOR_TYPE_RGBA, 8, PNG_INTERLACE_NONE},
      {PNG_COLOR_TYPE_RGBA, 16, PNG_INTERLACE_ADAM7},
      {PNG_COLOR_TYPE_PALETTE, 2, PNG_INTERLACE_ADAM7},
  };
  // A 1 x 1 image leaves six of the seven interlace passes empty, and 3 columns leave out the pass
  // that starts at column 4. A width of 37 makes rows of less than 8 bits per pixel end in the
  // middle of a byte.
  for (const Shape& shape : shapes)
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{3, 5}, std::pair{37, 11}}) {
      SCOPED_TRACE(::testing::Message()
                   << "type " << shape.colourType << ", depth " << shape.depth << ", interlace "
                   << shape.interlace << ", " << w << "x" << h);
      const Bytes bytes = pngOfShape(w, h, shape.colourType, shape.depth, shape.interlace);
      // Keeps a failure of the writer from being taken for one of the decoder.
      ASSERT_FALSE(bytes.empty());
      std::optional<Bitmap> b = decodeImage(bytes);
      ASSERT_TRUE(b);
      EXPECT_EQ(b->width, w);
      EXPECT_EQ(b->height, h);
    }
}

TEST_F(ImageFile, ReadsRegularFilesOnly) {
  const std::string png = file("shot.data", pngBytes(8, 8, gradient(8, 8)));
  std::optional<Bitmap> b = readImageFile(png);
  ASSERT_TRUE(b) << "the name does not matter";
  EXPECT_EQ(b->width, 8);

  const std::string fifo = dir + "/fifo";
  // The pipe has no writer, so a plain blocking open for reading would wait forever; /dev/zero,
  // below, opens but never ends.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string text = file("notes.png", {'n', 'o', 't', 'e', 's'});
  for (const std::string& path :
       {dir, fifo, text, dir + "/missing.png", std::string(), std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(readImageFile(path));  // and does not hang on the pipe
  }
}

TEST(ImageCut, FractionalEdgesRoundOutwards) {
  Bitmap image(10, 8);
  // Red holds 10 * y + x, at most 79, and so names the pixel it came from.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) image.row(y)[x * 4] = std::uint8_t(10 * y + x);
  struct Row {
    const char* name;
    Rect rect;
    std::optional<Rect> want;  // whole pixels
  };
  // The second case spans x 2.5 to 3.6 and y 3.2 to 3.5, which widens to columns 2 and 3 of row 3.
  // The clipped one spans -3 to 3 and -2 to 3, of which 3 x 3 pixels lie in the image.
  const Row rows[] = {
      {"whole pixels", {2, 3, 4, 2}, Rect{2, 3, 4, 2}},
      {"fractions widen to whole pixels", {2.5, 3.2, 1.1, 0.3}, Rect{2, 3, 2, 1}},
      {"clipped to the image", {-3, -2, 6, 5}, Rect{0, 0, 3, 3}},
      {"beyond the right edge", {12, 0, 4, 4}, std::nullopt},
      {"touching the bottom edge only", {0, 8, 4, 4}, std::nullopt},
      {"zero width", {2, 2, 0, 4}, std::nullopt},
      {"negative size counts from the other corner", {6, 6, -2, -2}, Rect{4, 4, 2, 2}},
      {"whole image", {0, 0, 10, 8}, Rect{0, 0, 10, 8}},
      {"NaN", {std::nan(""), 0, 4, 4}, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::optional<Bitmap> cut = cutBitmap(image, row.rect);
    ASSERT_EQ(cut.has_value(), row.want.has_value());
    if (!cut) continue;
    EXPECT_EQ(cut->width, int(row.want->width));
    EXPECT_EQ(cut->height, int(row.want->height));
    // First and last pixel together fix the place and extent of the cut: for the widened case they
    // are 32 and 33.
    EXPECT_EQ(cut->row(0)[0], 10 * row.want->y + row.want->x);
    EXPECT_EQ(cut->row(cut->height - 1)[(cut->width - 1) * 4],
              10 * (row.want->y + row.want->height - 1) + row.want->x + row.want->width - 1);
  }
}

TEST(ImageScale, ExactSizesBothWays) {
  Bitmap src(37, 23);
  src.rgba = gradient(37, 23);
  struct Row {
    int w, h;
  };
  // Twice and three times the size, about half, a single pixel, unchanged, and one side enlarged
  // while the other shrinks.
  for (Row r : {Row{74, 46}, Row{111, 69}, Row{18, 11}, Row{1, 1}, Row{37, 23}, Row{100, 5}}) {
    SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h));
    std::optional<Bitmap> out = scaleBitmap(src, r.w, r.h);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->width, r.w);
    EXPECT_EQ(out->height, r.h);
    EXPECT_EQ(out->rgba.size(), std::size_t(r.w) * r.h * 4);
    // The last alpha byte shows that the output is filled to its end.
    EXPECT_EQ(out->row(r.h - 1)[(r.w - 1) * 4 + 3], 255);
  }
  EXPECT_FALSE(scaleBitmap(src, 0, 10));
  EXPECT_FALSE(scaleBitmap(Bitmap(), 10, 10));
}

TEST(ImageScale, EnlargingInterpolatesAndKeepsAlpha) {
  // Black | white, doubled: a smooth step, not a copy of pixels.
  Bitmap two = solid(2, 1, 0, 0, 0);
  std::memset(two.row(0) + 4, 255, 4);
  std::optional<Bitmap> four = scaleBitmap(two, 8, 2);
  ASSERT_TRUE(four);
  int between = 0;
  // Copied pixels would be 0 or 255 alone and leave this count at zero.
  for (int x = 0; x < 8; ++x) between += four->row(0)[x * 4] > 20 && four->row(0)[x * 4] < 235;
  EXPECT_GT(between, 0);

  std::optional<Bitmap> translucent = scaleBitmap(solid(4, 4, 60, 30, 0, 60), 8, 8);
  ASSERT_TRUE(translucent);
  // Pixel (4, 4) of 8 x 8, away from the edges. The colours are premultiplied, so red may equal
  // alpha but not exceed it, and both must survive scaling.
  const std::uint8_t* p = translucent->row(4) + 4 * 4;
  EXPECT_NEAR(p[3], 60, 2);
  EXPECT_NEAR(p[0], 60, 2);
  EXPECT_NEAR(p[1], 30, 2);
}
