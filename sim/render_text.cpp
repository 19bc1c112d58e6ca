#include "render_text.h"

#include "render_cairo.h"

#include <glib-object.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace dunlin::sim {
namespace {

struct GObjectUnref {
  void operator()(void* p) const { g_object_unref(p); }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

struct FontDescFree {
  void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};

double units(int pangoUnits) { return static_cast<double>(pangoUnits) / PANGO_SCALE; }

// The characters whose logical middle lies between left and right (points
// from the layout's origin), in text order.
std::string visibleChars(PangoLayout* layout, const std::string& text, double left, double right) {
  std::string out;
  const char* begin = text.data();
  const char* end = begin + text.size();
  for (const char* p = begin; p < end;) {
    const char* next = g_utf8_next_char(p);
    if (next > end) next = end;
    PangoRectangle pos;
    pango_layout_index_to_pos(layout, static_cast<int>(p - begin), &pos);
    double mid = units(pos.x) + units(pos.width) / 2;
    if (mid >= left && mid <= right) out.append(p, next);
    p = next;
  }
  return out;
}

// Pixels [x0, x1) x [y0, y1) of a surface.
struct PixelBox {
  int x0, y0, x1, y1;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// The line's pixels, premultiplied, drawn in `rgb` except where a font has
// colours of its own (emoji). Coverage in `rgb` is brought to four levels, so
// that anti-aliased text never shows as many shades as a picture; what is in
// other colours is left as the font drew it. Gives the pixel box of what was
// drawn in other colours, empty when nothing was.
PixelBox quantiseCoverage(cairo_surface_t* surface, std::uint32_t rgb) {
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  int stride = cairo_image_surface_get_stride(surface);
  static constexpr auto levels = [] {
    std::array<unsigned char, 256> t{};
    for (int a = 0; a < 256; ++a) t[a] = a < 43 ? 0 : a < 128 ? 85 : a < 213 ? 170 : 255;
    return t;
  }();
  const int want[3] = {static_cast<int>(rgb >> 16 & 0xff), static_cast<int>(rgb >> 8 & 0xff),
                       static_cast<int>(rgb & 0xff)};
  PixelBox colour{w, h, 0, 0};
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t px = row[x];
      const int a = static_cast<int>(px >> 24);
      if (a == 0) continue;
      const int c[3] = {static_cast<int>(px >> 16 & 0xff), static_cast<int>(px >> 8 & 0xff),
                        static_cast<int>(px & 0xff)};
      bool mono = true;
      for (int k = 0; k < 3; ++k)
        if (std::abs(c[k] - want[k] * a / 255) > 2) mono = false;
      if (!mono) {
        colour.x0 = std::min(colour.x0, x), colour.y0 = std::min(colour.y0, y);
        colour.x1 = std::max(colour.x1, x + 1), colour.y1 = std::max(colour.y1, y + 1);
        continue;
      }
      const std::uint32_t q = levels[static_cast<std::size_t>(a)];
      row[x] = q << 24 | static_cast<std::uint32_t>(want[0]) * q / 255 << 16 |
               static_cast<std::uint32_t>(want[1]) * q / 255 << 8 |
               static_cast<std::uint32_t>(want[2]) * q / 255;
    }
  }
  cairo_surface_mark_dirty(surface);
  return colour;
}

// The pixel box of what is drawn on `surface` at least as strongly as the
// faintest text coverage kept.
PixelBox drawnBox(cairo_surface_t* surface) {
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  int stride = cairo_image_surface_get_stride(surface);
  PixelBox out{w, h, 0, 0};
  for (int y = 0; y < h; ++y) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < w; ++x)
      if ((row[x] >> 24) >= 43) {
        out.x0 = std::min(out.x0, x), out.y0 = std::min(out.y0, y);
        out.x1 = std::max(out.x1, x + 1), out.y1 = std::max(out.y1, y + 1);
      }
  }
  return out;
}

}  // namespace

std::string drawableText(const std::string& text) {
  std::size_t n = std::min(text.size(), kMaxTextBytes);
  // Back off to a character boundary so the cut does not itself make a
  // replacement character.
  if (n < text.size()) {
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xc0) == 0x80) --n;
  }
  std::string valid;
  if (g_utf8_validate_len(text.data(), n, nullptr)) {
    valid = text.substr(0, n);
  } else {
    gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(n));
    valid = fixed;
    g_free(fixed);
  }
  std::string out;
  out.reserve(valid.size());
  const char* end = valid.data() + valid.size();
  for (const char* p = valid.data(); p < end;) {
    const char* next = g_utf8_next_char(p);
    gunichar c = g_utf8_get_char(p);
    bool control = c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
    if (control) {
      out.push_back(' ');
    } else {
      out.append(p, next);
    }
    p = next;
  }
  return out;
}

std::optional<InkLine> paintText(FontKit& fonts, cairo_surface_t* target, const DrawText& item,
                                 const Rect& clip, double scale) {
  if (item.text.empty() || !(scale > 0) || !std::isfinite(scale)) return std::nullopt;
  double size = std::min({item.fontSize, kMaxFontSize, kFontEngineLimit / (scale * scale)});
  // Below a pixel nothing legible is drawn; NaN fails here too.
  if (!(size * scale >= 1)) return std::nullopt;
  Rect box = item.box.standardized();
  // A line laid out from beyond Cairo's safe range would land anywhere; no
  // line that starts so far away can reach the window anyway.
  if (!finite(box) || safeBox(Rect{box.x, box.y, 1, 1}, scale).empty()) return std::nullopt;
  Rect visible = intersect(box, clip);
  if (visible.empty()) return std::nullopt;

  PangoContext* context = fonts.context(scale);
  std::string text = drawableText(item.text);
  GPtr<PangoLayout> layout(pango_layout_new(context));
  pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
  std::unique_ptr<PangoFontDescription, FontDescFree> desc(pango_font_description_new());
  pango_font_description_set_family_static(desc.get(), kFontFamily);
  pango_font_description_set_absolute_size(desc.get(), size * PANGO_SCALE);
  pango_font_description_set_weight(desc.get(),
                                    item.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout.get(), desc.get());
  pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));

  PangoRectangle ink;
  pango_layout_get_extents(layout.get(), &ink, nullptr);
  Rect inkBox{box.x + units(ink.x), box.y + units(ink.y), units(ink.width), units(ink.height)};
  Rect shown = intersect(inkBox, visible);
  if (shown.empty()) return std::nullopt;

  // The line goes first onto a surface of its own over the visible pixels
  // only, in its colour (and an emoji font's), then onto the window.
  int surfW = cairo_image_surface_get_width(target);
  int surfH = cairo_image_surface_get_height(target);
  int x0 = static_cast<int>(std::clamp(std::floor(shown.minX() * scale), 0.0, double(surfW)));
  int y0 = static_cast<int>(std::clamp(std::floor(shown.minY() * scale), 0.0, double(surfH)));
  int x1 = static_cast<int>(std::clamp(std::ceil(shown.maxX() * scale), 0.0, double(surfW)));
  int y1 = static_cast<int>(std::clamp(std::ceil(shown.maxY() * scale), 0.0, double(surfH)));
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  // Whether the window or the item's box cuts the line: then only the
  // characters shown are its text.
  const bool cut = shown.minX() > inkBox.minX() || shown.maxX() < inkBox.maxX();
  SurfacePtr drawnLine(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, x1 - x0, y1 - y0));
  {
    CairoPtr cr(cairo_create(drawnLine.get()));
    cairo_translate(cr.get(), -x0, -y0);
    cairo_scale(cr.get(), scale, scale);
    cairo_rectangle(cr.get(), visible.x, visible.y, visible.width, visible.height);
    cairo_clip(cr.get());
    setSourceRgb(cr.get(), item.rgb);
    cairo_move_to(cr.get(), box.x, box.y);
    pango_cairo_show_layout(cr.get(), layout.get());
  }
  if (!quantiseCoverage(drawnLine.get(), item.rgb).empty()) {
    // A colour glyph's ink box holds the transparent margin of its bitmap:
    // the line's box is what was drawn.
    const PixelBox drawn = drawnBox(drawnLine.get());
    if (drawn.empty()) return std::nullopt;
    shown = intersect(shown, Rect{(x0 + drawn.x0) / scale, (y0 + drawn.y0) / scale,
                                  (drawn.x1 - drawn.x0) / scale, (drawn.y1 - drawn.y0) / scale});
    if (shown.empty()) return std::nullopt;
  }
  {
    CairoPtr cr(cairo_create(target));
    cairo_set_source_surface(cr.get(), drawnLine.get(), x0, y0);
    cairo_paint(cr.get());
  }

  if (cut) text = visibleChars(layout.get(), text, shown.minX() - box.x, shown.maxX() - box.x);
  // A sliver of less than half a character is drawn but names no text.
  if (text.empty()) return std::nullopt;
  return InkLine{std::move(text), shown};
}

}  // namespace dunlin::sim
