#include "vision/png_extent.h"

#include <zlib.h>

#include <array>
#include <cstring>

namespace dunlin {
namespace {

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
         p[3];
}

// The bytes the rows of the image inflate to: each row's filter byte and its
// packed samples, for every pass of an interlaced image.
std::uint64_t rowBytes(std::uint32_t width, std::uint32_t height, int depth, int colourType,
                       bool interlaced) {
  int channels = 1;
  switch (colourType) {
    case 2:
      channels = 3;
      break;
    case 4:
      channels = 2;
      break;
    case 6:
      channels = 4;
      break;
    default:
      channels = 1;
  }
  const std::uint64_t bits = std::uint64_t(channels) * std::uint64_t(depth);
  auto passBytes = [&](std::uint64_t w, std::uint64_t h) -> std::uint64_t {
    if (w == 0 || h == 0) return 0;
    return h * (1 + (w * bits + 7) / 8);
  };
  if (!interlaced) return passBytes(width, height);
  // Adam7: the first column and row of each pass, and their steps.
  static constexpr int x0[] = {0, 4, 0, 2, 0, 1, 0}, dx[] = {8, 8, 4, 4, 2, 2, 1};
  static constexpr int y0[] = {0, 0, 4, 0, 2, 0, 1}, dy[] = {8, 8, 8, 4, 4, 2, 2};
  std::uint64_t total = 0;
  for (int p = 0; p < 7; ++p) {
    const std::uint64_t w = width > std::uint32_t(x0[p]) ? (width - x0[p] + dx[p] - 1) / dx[p] : 0;
    const std::uint64_t h =
        height > std::uint32_t(y0[p]) ? (height - y0[p] + dy[p] - 1) / dy[p] : 0;
    total += passBytes(w, h);
  }
  return total;
}

struct Inflater {
  z_stream z{};
  bool ok = inflateInit(&z) == Z_OK;
  ~Inflater() {
    if (ok) inflateEnd(&z);
  }
};

}  // namespace

bool pngHoldsOnlyItsImage(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t signature = 8;
  std::size_t at = signature;
  if (bytes.size() < at + 8 + 13) return true;
  if (std::memcmp(bytes.data() + at + 4, "IHDR", 4) != 0 || be32(bytes.data() + at) != 13)
    return true;
  const std::uint8_t* ihdr = bytes.data() + at + 8;
  // A header the decoder refuses anyway leaves nothing to measure against.
  const int depth = ihdr[8], colourType = ihdr[9];
  if (be32(ihdr) == 0 || be32(ihdr + 4) == 0 || depth == 0 || depth > 16 ||
      (depth & (depth - 1)) != 0 || colourType == 1 || colourType == 5 || colourType > 6)
    return true;
  const std::uint64_t expected =
      rowBytes(be32(ihdr), be32(ihdr + 4), depth, colourType, ihdr[12] != 0);

  Inflater inflater;
  if (!inflater.ok) return true;
  std::uint64_t inflated = 0;
  bool streamEnded = false;
  std::array<std::uint8_t, 1 << 15> sink;
  while (at + 12 <= bytes.size()) {
    const std::uint64_t length = be32(bytes.data() + at);
    const std::uint8_t* type = bytes.data() + at + 4;
    if (length > bytes.size() - at - 12) return true;  // cut short: the decoder's to refuse
    const std::size_t end = at + 12 + static_cast<std::size_t>(length);
    if (std::memcmp(type, "IEND", 4) == 0) return true;  // the decoder reads no further
    if (std::memcmp(type, "IDAT", 4) == 0 && length > 0) {
      if (streamEnded) return false;
      inflater.z.next_in = const_cast<Bytef*>(bytes.data() + at + 8);
      inflater.z.avail_in = static_cast<uInt>(length);
      for (;;) {
        inflater.z.next_out = sink.data();
        inflater.z.avail_out = sink.size();
        const int r = inflate(&inflater.z, Z_NO_FLUSH);
        inflated += sink.size() - inflater.z.avail_out;
        if (inflated > expected) return false;
        if (r == Z_STREAM_END) {
          streamEnded = true;
          break;
        }
        if (r == Z_BUF_ERROR) break;  // wants the next chunk
        if (r != Z_OK) return true;   // corrupt: the decoder's to refuse
        if (inflater.z.avail_in == 0 && inflater.z.avail_out != 0) break;
      }
      if (streamEnded && inflater.z.avail_in > 0) return false;
    }
    at = end;
  }
  return true;
}

}  // namespace dunlin
