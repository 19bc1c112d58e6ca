// Pictures of known text for recognition tests and benchmarks: lines drawn
// with Pango in the CJK font at a given pixel scale, with their ground truth.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "seam/bitmap.h"
#include "seam/geometry.h"

namespace dunlin::testing {

// One line of text to draw, placed in page points with y growing downward; both colours are packed
// as 0xRRGGBB.
struct TextItem {
  std::string text;
  double x = 0, y = 0;  // top-left, points
  double size = 13;     // points
  std::uint32_t rgb = 0x333333;
  // Since 0 means no bubble, a pure black one cannot be asked for; 0x000001 is the nearest.
  std::uint32_t fill = 0;  // bubble colour behind the text (0: none)
};

struct TextPicture {
  Bitmap image;
  // One entry per item, in item order; the box leaves out the bubble.
  std::vector<std::pair<std::string, Rect>> truth;  // text and ink box, points
};

struct Panel {
  Rect box;  // points
  std::uint32_t rgb = 0xffffff;
};

// Draws the panels, then the items, on a white (or `background`) page of
// width x height points.
inline TextPicture drawText(double width, double height, double scale,
                            const std::vector<TextItem>& items, std::uint32_t background = 0xffffff,
                            const std::vector<Panel>& panels = {}) {
  // The cast drops a fraction of a pixel: 100.5 points at scale 1.5 give 150, not 150.75.
  const int pw = static_cast<int>(width * scale), ph = static_cast<int>(height * scale);
  std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surfaceOwner(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph), cairo_surface_destroy);
  cairo_surface_t* surface = surfaceOwner.get();
  std::unique_ptr<cairo_t, void (*)(cairo_t*)> crOwner(cairo_create(surface), cairo_destroy);
  cairo_t* cr = crOwner.get();
  auto colour = [&](std::uint32_t rgb) {
    cairo_set_source_rgb(cr, ((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0,
                         (rgb & 255) / 255.0);
  };
  // From here on all drawing is in points. The layout is created after this call so that Pango
  // picks up the same transform.
  cairo_scale(cr, scale, scale);
  colour(background);
  cairo_paint(cr);
  for (const Panel& p : panels) {
    colour(p.rgb);
    cairo_rectangle(cr, p.box.x, p.box.y, p.box.width, p.box.height);
    cairo_fill(cr);
  }
  TextPicture out;
  std::unique_ptr<PangoLayout, void (*)(gpointer)> layoutOwner(pango_cairo_create_layout(cr),
                                                               g_object_unref);
  PangoLayout* layout = layoutOwner.get();
  for (const TextItem& item : items) {
    // The px suffix makes the size absolute, in user units, so size 13 at scale 2 gives a 26-pixel
    // em whatever the font resolution.
    std::string font = "WenQuanYi Micro Hei " + std::to_string(item.size) + "px";
    PangoFontDescription* desc = pango_font_description_from_string(font.c_str());
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    pango_layout_set_text(layout, item.text.c_str(), -1);
    PangoRectangle ink, logical;
    // Extents come in Pango units relative to the layout's origin, hence the division by
    // PANGO_SCALE and the added item position below.
    pango_layout_get_extents(layout, &ink, &logical);
    const double s = PANGO_SCALE;
    if (item.fill != 0) {
      colour(item.fill);
      // Drawn before the text so as not to cover it. With x 100 and a logical width of 40, the
      // bubble spans 92 to 148.
      cairo_rectangle(cr, item.x - 8, item.y - 5, logical.width / s + 16, logical.height / s + 10);
      cairo_fill(cr);
    }
    colour(item.rgb);
    cairo_move_to(cr, item.x, item.y);
    pango_cairo_show_layout(cr, layout);
    out.truth.push_back(
        {item.text, Rect{item.x + ink.x / s, item.y + ink.y / s, ink.width / s, ink.height / s}});
  }
  // Pending drawing must reach the pixel memory before it is read directly.
  cairo_surface_flush(surface);
  out.image = Bitmap(pw, ph);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < ph; ++y) {
    // Rows are stepped by cairo's stride, which may be larger than pw * 4.
    const unsigned char* src = data + static_cast<std::ptrdiff_t>(y) * stride;
    std::uint8_t* dst = out.image.row(y);
    for (int x = 0; x < pw; ++x) {
      std::uint32_t v;
      std::memcpy(&v, src + x * 4, 4);  // native-endian ARGB, premultiplied
      // Stored as R, G, B, A bytes: 0xff336699 becomes 33 66 99 ff. The opaque background keeps
      // alpha at 255, so premultiplied values need no division.
      dst[x * 4 + 0] = (v >> 16) & 255;
      dst[x * 4 + 1] = (v >> 8) & 255;
      dst[x * 4 + 2] = v & 255;
      dst[x * 4 + 3] = (v >> 24) & 255;
    }
  }
  return out;
}

}  // namespace dunlin::testing
