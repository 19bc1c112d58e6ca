// Small image helpers shared by the vision tests.
#pragma once

#include <png.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "seam/bitmap.h"

namespace dunlin::testing {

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
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, rgba.data(), 0, nullptr)) return {};
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

inline std::vector<std::uint8_t> pngBytes(const Bitmap& opaque) {
  return pngBytes(opaque.width, opaque.height, opaque.rgba);
}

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
