// Turns a window's drawing list into pixels and ground truth.
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "drawing.h"
#include "render_cairo.h"
#include "render_fonts.h"
#include "render_picture.h"
#include "render_pixels.h"
#include "render_text.h"
#include "seam/pixel_store.h"

namespace dunlin::sim {
namespace {

// Each side of the image is cut at this many pixels (the drawing's right and
// bottom parts are then left out): far above any screen, and it bounds the
// memory one render can take to 256 MB.
constexpr int kMaxSide = 8192;

// Pixel scales run from 1 to 3 on real screens; far beyond, fonts of
// ordinary sizes cannot be made, so such a scale counts as unusable.
constexpr double kMaxScale = 16;

int side(double points, double scale) {
  double px = points * scale;
  if (!(px >= 1)) return 1;  // also NaN
  return static_cast<int>(std::min(px, double(kMaxSide)));
}

void paintFill(cairo_t* cr, const DrawFill& fill, double scale) {
  Rect b = fill.box.standardized();
  if (!finite(b) || b.empty()) return;
  double r = std::isfinite(fill.radius) && fill.radius > 0 ? fill.radius : 0;
  r = std::min(r, std::min(b.w(), b.h()) / 2);
  b = safeBox(b, scale);
  if (b.empty()) return;
  r = std::min(r, std::min(b.w(), b.h()) / 2);
  setSourceRgb(cr, fill.rgb);
  if (r <= 0) {
    cairo_rectangle(cr, b.x, b.y, b.width, b.height);
  } else {
    double x0 = b.x, y0 = b.y, x1 = b.x + b.width, y1 = b.y + b.height;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1 - r, y0 + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x1 - r, y1 - r, r, 0, M_PI / 2);
    cairo_arc(cr, x0 + r, y1 - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + r, y0 + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
  }
  cairo_fill(cr);
}

}  // namespace

Rendered render(const Drawing& drawing, double scale) {
  Rendered out;
  bool usable = scale > 0 && scale <= kMaxScale;  // false for NaN
  int w = usable ? side(drawing.width, scale) : 1;
  int h = usable ? side(drawing.height, scale) : 1;
  out.image.width = w;
  out.image.height = h;
  out.image.rgba = reusedPixels(static_cast<std::size_t>(w) * h * 4);
  std::fill(out.image.rgba.begin(), out.image.rgba.end(), 0xff);  // white, opaque, in one pass
  if (!usable) return out;

  // Cairo paints straight into the bitmap's buffer; one pass at the end
  // reorders the bytes.
  SurfacePtr surface(
      cairo_image_surface_create_for_data(out.image.rgba.data(), CAIRO_FORMAT_ARGB32, w, h, w * 4));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return out;
  Rect window{0, 0, w / scale, h / scale};
  FontLease fonts;
  {
    CairoPtr cr(cairo_create(surface.get()));
    cairo_scale(cr.get(), scale, scale);
    // Hard edges: blending a rounded corner into its background would leave
    // a ramp of tints there that reads like a patch of photo.
    cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_NONE);
    Rect clip = window;
    for (const DrawItem& item : drawing.items) {
      if (const auto* fill = std::get_if<DrawFill>(&item)) {
        paintFill(cr.get(), *fill, scale);
      } else if (const auto* text = std::get_if<DrawText>(&item)) {
        if (auto line = paintText(fonts.kit(), surface.get(), *text, clip, scale))
          out.truth.push_back({std::move(line->text), line->ink});
      } else if (const auto* picture = std::get_if<DrawPicture>(&item)) {
        Rect b = picture->box.standardized();
        if (finite(b)) paintPicture(cr.get(), safeBox(b, scale), picture->seed, scale, clip);
      } else if (const auto* c = std::get_if<DrawClip>(&item)) {
        const Rect box = c->box.standardized();
        clip = finite(box) ? intersect(box, window) : Rect{};
        cairo_reset_clip(cr.get());
        cairo_rectangle(cr.get(), clip.x, clip.y, clip.width, clip.height);
        cairo_clip(cr.get());
      }
    }
  }
  cairo_surface_finish(surface.get());
  argbToRgba(out.image.rgba);
  return out;
}

}  // namespace dunlin::sim
