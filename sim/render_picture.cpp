#include "render_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace dunlin::sim {
namespace {

// A small, well-mixing integer hash (splitmix-style) for the picture's
// parameters: the same seed always gives the same picture.
std::uint32_t mix(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

double unit(std::uint32_t seed, std::uint32_t salt) {
  return mix(seed * 0x9e3779b9U + salt) / 4294967296.0;
}

// The fractional part in [0, 1). Without a rounding instruction in the base
// instruction set std::floor is a library call, and this runs per sample.
double fract(double t) {
  if (!(std::abs(t) < 1e15)) return 0;
  double f = t - static_cast<double>(static_cast<long long>(t));
  return f < 0 ? f + 1 : f;
}

// Triangle wave in [0, 1] with period 1; cheaper than a sine and as smooth as
// the eye needs.
double tri(double t) {
  double f = fract(t);
  return f < 0.5 ? 2 * f : 2 - 2 * f;
}

Rgb8 hsv(double h, double s, double v) {
  h = fract(h) * 6;
  int sector = std::min(5, static_cast<int>(h));
  double f = h - sector;
  double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  double r = v, g = t, b = p;
  switch (sector) {
    case 0:
      r = v, g = t, b = p;
      break;
    case 1:
      r = q, g = v, b = p;
      break;
    case 2:
      r = p, g = v, b = t;
      break;
    case 3:
      r = p, g = q, b = v;
      break;
    case 4:
      r = t, g = p, b = v;
      break;
    default:
      r = v, g = p, b = q;
      break;
  }
  auto byte = [](double c) {
    return static_cast<std::uint8_t>(std::clamp(c, 0.0, 1.0) * 255 + 0.5);
  };
  return {byte(r), byte(g), byte(b)};
}

// What one seed decides about its picture.
struct Params {
  double hue0, cosA, sinA, period, wobble, wobblePeriod, shadePeriod;
  double blobU[3], blobV[3], blobR2[3], blobGain[3];
};

Params paramsFor(std::uint32_t seed) {
  Params p{};
  double angle = unit(seed, 1) * 2 * std::numbers::pi;
  p.hue0 = unit(seed, 2);
  p.cosA = std::cos(angle);
  p.sinA = std::sin(angle);
  // One full turn of hue every 18 to 30 points keeps every 6-point patch
  // spanning at least a fifth of the colour wheel.
  p.period = 18 + 12 * unit(seed, 3);
  p.wobble = 0.15 * unit(seed, 4);
  p.wobblePeriod = 40 + 40 * unit(seed, 5);
  p.shadePeriod = 16 + 16 * unit(seed, 6);
  for (int i = 0; i < 3; ++i) {
    p.blobU[i] = 200 * unit(seed, 10 + i);
    p.blobV[i] = 200 * unit(seed, 20 + i);
    double r = 20 + 60 * unit(seed, 30 + i);
    p.blobR2[i] = r * r;
    p.blobGain[i] = unit(seed, 40 + i) < 0.5 ? -0.3 : 0.3;
  }
  return p;
}

Rgb8 colorAt(const Params& p, double u, double v) {
  double along = u * p.cosA + v * p.sinA;
  double across = -u * p.sinA + v * p.cosA;
  // The wobble depends only on `across`, so it never cancels the steady hue
  // change along the gradient.
  double hue = p.hue0 + along / p.period + p.wobble * tri(across / p.wobblePeriod);
  double light = 0;
  for (int i = 0; i < 3; ++i) {
    double du = u - p.blobU[i], dv = v - p.blobV[i];
    light += p.blobGain[i] / (1 + (du * du + dv * dv) / p.blobR2[i]);
  }
  // Saturation and value stay high enough that no colour reads as grey.
  double value = std::clamp(0.62 + 0.3 * tri(across / p.shadePeriod) + light, 0.5, 1.0);
  double sat = std::clamp(0.9 - 0.5 * light, 0.6, 1.0);
  return hsv(hue, sat, value);
}

}  // namespace

Rgb8 pictureColor(std::uint32_t seed, double u, double v) { return colorAt(paramsFor(seed), u, v); }

void paintPicture(cairo_t* cr, const Rect& box, std::uint32_t seed, double scale,
                  const Rect& visible) {
  if (!(scale > 0) || !std::isfinite(scale)) return;
  Rect b = box.standardized();
  Rect shown = intersect(b, visible);
  if (shown.empty()) return;
  // One sample per point (per pixel below a pixel per point), blended up to
  // the pixel grid by Cairo: a photo needs no more detail, and the samples
  // stay tied to the picture's own corner whatever the scale.
  double pitch = std::max(1.0, 1 / scale);
  double i0 = std::floor((shown.minX() - b.minX()) / pitch) - 1;
  double j0 = std::floor((shown.minY() - b.minY()) / pitch) - 1;
  double i1 = std::ceil((shown.maxX() - b.minX()) / pitch) + 1;
  double j1 = std::ceil((shown.maxY() - b.minY()) / pitch) + 1;
  if (!(i1 - i0 <= 1 << 15) || !(j1 - j0 <= 1 << 15)) return;
  int w = static_cast<int>(i1 - i0), h = static_cast<int>(j1 - j0);
  cairo_surface_t* samples = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  if (cairo_surface_status(samples) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(samples);
    return;
  }
  unsigned char* data = cairo_image_surface_get_data(samples);
  int stride = cairo_image_surface_get_stride(samples);
  Params p = paramsFor(seed);
  for (int y = 0; y < h; ++y) {
    unsigned char* row = data + static_cast<std::size_t>(y) * stride;
    double v = (j0 + y + 0.5) * pitch;
    for (int x = 0; x < w; ++x) {
      Rgb8 c = colorAt(p, (i0 + x + 0.5) * pitch, v);
      std::uint32_t word = (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | c.b;
      std::memcpy(row + static_cast<std::size_t>(x) * 4, &word, 4);
    }
  }
  cairo_surface_mark_dirty(samples);

  cairo_save(cr);
  cairo_rectangle(cr, shown.x, shown.y, shown.width, shown.height);
  cairo_clip(cr);
  cairo_translate(cr, b.minX() + i0 * pitch, b.minY() + j0 * pitch);
  cairo_scale(cr, pitch, pitch);
  cairo_set_source_surface(cr, samples, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(samples);
}

}  // namespace dunlin::sim
