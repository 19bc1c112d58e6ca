/*
 * Resamples bitmaps by way of Leptonica images. scaleBitmap sends the colour through resamplePix
 * and, when some pixel is not opaque, sends the alpha channel through it separately, then writes
 * that alpha into the result. Both passes use the same target size, so colour and alpha line up
 * pixel for pixel.
 */
#include "vision/image_scale.h"

#include <leptonica/allheaders.h>

#include <algorithm>

#include "vision/pix.h"

namespace dunlin {
namespace {

bool opaque(const Bitmap& image) {
  for (std::size_t i = 3; i < image.rgba.size(); i += 4)
    if (image.rgba[i] != 255) return false;
  return true;
}

}  // namespace

PixPtr resamplePix(Pix* src, int w, int h) {
  if (!src || w < 1 || h < 1) return nullptr;
  const int sw = pixGetWidth(src), sh = pixGetHeight(src);
  if (sw < 1 || sh < 1) return nullptr;
  PixPtr out;
  if (w <= sw && h <= sh) {
    // Halving by exact 2 x 2 averages is area mapping too, and much faster;
    // the last step maps the remaining factor (over one half) by area.
    PixPtr halved;
    // For 1000 x 800 to 200 x 150 this halves to 500 x 400, then 250 x 200, and stops because 400
    // exceeds 250; area mapping does the rest.
    while (2 * w <= pixGetWidth(halved ? halved.get() : src) &&
           2 * h <= pixGetHeight(halved ? halved.get() : src)) {
      PixPtr next(pixScaleAreaMap2(halved ? halved.get() : src));
      // A failed halving is not fatal: the final step starts from the last image that was made.
      if (!next) break;
      halved = std::move(next);
    }
    out.reset(pixScaleAreaMapToSize(halved ? halved.get() : src, w, h));
  } else {
    // Taken as soon as one side grows, even if the other shrinks; each side has its own factor.
    const float sx = static_cast<float>(w) / static_cast<float>(sw);
    const float sy = static_cast<float>(h) / static_cast<float>(sh);
    out.reset(pixScaleGeneral(src, sx, sy, 0.0f, 0));
  }
  if (out && (pixGetWidth(out.get()) != w || pixGetHeight(out.get()) != h))
    out.reset(pixResizeToMatch(out.get(), nullptr, w, h));  // a rounding pixel short or over
  return out;
}

std::optional<Bitmap> scaleBitmap(const Bitmap& image, int width, int height) {
  if (image.empty() || width < 1 || height < 1) return std::nullopt;
  // Refuses a buffer shorter than its dimensions claim before anything walks its rows.
  if (image.rgba.size() < static_cast<std::size_t>(image.width) * image.height * 4)
    return std::nullopt;
  PixPtr src = toPix(image);
  if (!src) return std::nullopt;
  PixPtr colour = resamplePix(src.get(), width, height);
  if (!colour) return std::nullopt;
  std::optional<Bitmap> out = fromPix(*colour);
  if (!out) return std::nullopt;
  // An opaque image stays opaque at any size, so its alpha is set outright and the second
  // resampling is spared.
  if (opaque(image)) {
    for (std::size_t i = 3; i < out->rgba.size(); i += 4) out->rgba[i] = 255;
    return out;
  }
  PixPtr alpha(pixGetRGBComponent(src.get(), L_ALPHA_CHANNEL));
  if (!alpha) return std::nullopt;
  PixPtr scaledAlpha = resamplePix(alpha.get(), width, height);
  if (!scaledAlpha) return std::nullopt;
  const l_uint32* data = pixGetData(scaledAlpha.get());
  const int wpl = pixGetWpl(scaledAlpha.get());
  for (int y = 0; y < height; ++y) {
    std::uint8_t* px = out->row(y);
    const l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wpl;
    for (int x = 0; x < width; ++x, px += 4) {
      // Leptonica packs pixels into 32-bit words, wpl words to a line; the macro finds byte x
      // whatever the machine's byte order.
      const auto a = static_cast<std::uint8_t>(GET_DATA_BYTE(line, x));
      px[3] = a;
      // Premultiplied colour never exceeds its alpha, whatever the rounding.
      for (int c = 0; c < 3; ++c) px[c] = std::min(px[c], a);
    }
  }
  return out;
}

}  // namespace dunlin
