// Small image helpers shared by the vision tests.
#pragma once

#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "seam/bitmap.h"

namespace dunlin::testing {

// Colours are stored as given. Where the result stands for premultiplied pixels, the caller scales
// them first: half-transparent red is (128, 0, 0, 128).
inline Bitmap solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                    std::uint8_t a = 255) {
  Bitmap out(w, h);
  for (std::size_t i = 0; i < out.rgba.size(); i += 4) {
    out.rgba[i] = r, out.rgba[i + 1] = g, out.rgba[i + 2] = b, out.rgba[i + 3] = a;
  }
  return out;
}

// PNG bytes of straight (not premultiplied) RGBA pixels.
inline std::vector<std::uint8_t> pngBytes(int w, int h, const std::vector<std::uint8_t>& rgba) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(w);
  img.height = static_cast<png_uint_32>(h);
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // Without a buffer this call just reports the size needed; the second one writes. A row stride
  // of 0 means tightly packed rows, and a failure of either gives an empty vector.
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, rgba.data(), 0, nullptr)) return {};
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

// Meant for opaque pixels, whose premultiplied and straight values are equal. Translucent ones
// would be written as if they were straight.
inline std::vector<std::uint8_t> pngBytes(const Bitmap& opaque) {
  return pngBytes(opaque.width, opaque.height, opaque.rgba);
}

// A PNG of `w` x `h` grey 8-bit pixels at `level`, written chunk by chunk:
// its image data inflates to the rows and `extra` more bytes, and `idatAfter`
// more bytes of image data follow the end of the compressed stream.
inline std::vector<std::uint8_t> pngWithTail(std::uint32_t w, std::uint32_t h, std::size_t extra,
                                             std::size_t idatAfter = 0, std::uint8_t level = 200) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // The length counts the data alone, while the CRC covers type and data, hence `start` is taken
  // after the length. IEND has length 0 and a CRC over its four letters.
  auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
    const std::uint32_t n = static_cast<std::uint32_t>(data.size());
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
  };
  std::vector<std::uint8_t> ihdr(13, 0);
  for (int i = 0; i < 4; ++i) {
    ihdr[i] = static_cast<std::uint8_t>(w >> (24 - 8 * i));
    ihdr[4 + i] = static_cast<std::uint8_t>(h >> (24 - 8 * i));
  }
  ihdr[8] = 8;  // depth; colour type 0 (grey), no interlace
  chunk("IHDR", ihdr);
  std::vector<std::uint8_t> raw;
  // A filter byte precedes each row, so 40 x 30 pixels take 30 * 41 = 1230 bytes before `extra`.
  for (std::uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);  // filter: none
    raw.insert(raw.end(), w, level);
  }
  raw.insert(raw.end(), extra, 0);
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> z(size);
  // `size` goes in as the buffer's capacity and comes back as the length used. The buffer must be
  // cut to it before the tail is added, or the tail would not start right at the stream's end.
  compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
  z.resize(size);
  z.insert(z.end(), idatAfter, 0);
  chunk("IDAT", z);
  chunk("IEND", {});
  return out;
}

// Stops at the first character outside the alphabet, which includes the padding. "Zg==" gives 25
// and 32, that is 1632 in 12 bits; shifted right by 4 it yields 102, 'f', and the 4 bits left are
// dropped.
inline std::vector<std::uint8_t> unbase64(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
  };
  std::vector<std::uint8_t> out;
  unsigned buf = 0;
  int bits = 0;
  for (char c : text) {
    const int v = value(c);
    if (v < 0) break;
    // Old bits drift up and out of the unsigned value; the cast below keeps the low eight.
    buf = (buf << 6) | unsigned(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(std::uint8_t(buf >> bits));
    }
  }
  return out;
}

}  // namespace dunlin::testing
