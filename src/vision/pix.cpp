#include "vision/pix.h"

#include <leptonica/allheaders.h>

#include <cstdint>

namespace dunlin {

void PixFree::operator()(Pix* pix) const { pixDestroy(&pix); }

void NumaFree::operator()(Numa* numa) const { numaDestroy(&numa); }

void quietLeptonica() {
  // Failures come back as null results; the library's own messages would be
  // the only thing this system ever printed besides its outcome line. The
  // severity is one variable of the whole process, read by every thread that
  // uses the library: written once, not by every image made.
  [[maybe_unused]] static const bool once = (setMsgSeverity(L_SEVERITY_NONE), true);
}

PixPtr toPix(const Bitmap& image) {
  quietLeptonica();
  if (image.empty()) return nullptr;
  PixPtr pix(pixCreateNoInit(image.width, image.height, 32));
  if (!pix) return nullptr;
  pixSetSpp(pix.get(), 4);
  l_uint32* data = pixGetData(pix.get());
  const int wpl = pixGetWpl(pix.get());
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* src = image.row(y);
    l_uint32* dst = data + static_cast<std::ptrdiff_t>(y) * wpl;
    for (int x = 0; x < image.width; ++x, src += 4)
      dst[x] = (l_uint32{src[0]} << 24) | (l_uint32{src[1]} << 16) | (l_uint32{src[2]} << 8) |
               l_uint32{src[3]};
  }
  return pix;
}

std::optional<Bitmap> fromPix(const Pix& pix) {
  Pix* p = const_cast<Pix*>(&pix);  // Leptonica's getters take non-const images
  const int depth = pixGetDepth(p);
  if (depth != 32 && depth != 8) return std::nullopt;
  Bitmap out(pixGetWidth(p), pixGetHeight(p));
  const l_uint32* data = pixGetData(p);
  const int wpl = pixGetWpl(p);
  for (int y = 0; y < out.height; ++y) {
    const l_uint32* src = data + static_cast<std::ptrdiff_t>(y) * wpl;
    std::uint8_t* dst = out.row(y);
    for (int x = 0; x < out.width; ++x, dst += 4) {
      if (depth == 32) {
        const l_uint32 v = src[x];
        dst[0] = static_cast<std::uint8_t>(v >> 24);
        dst[1] = static_cast<std::uint8_t>(v >> 16);
        dst[2] = static_cast<std::uint8_t>(v >> 8);
        dst[3] = static_cast<std::uint8_t>(v);
      } else {
        const std::uint8_t g = static_cast<std::uint8_t>(GET_DATA_BYTE(src, x));
        dst[0] = dst[1] = dst[2] = g;
        dst[3] = 255;
      }
    }
  }
  return out;
}

}  // namespace dunlin
