// What the simulated workbench draws for one window: a flat list of drawing
// items in window points, made by the model's layout, turned into pixels by
// the renderer. The layout puts every item exactly where the accessibility
// tree puts the element it belongs to.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "seam/bitmap.h"
#include "seam/geometry.h"

namespace dunlin::sim {

// A filled (optionally rounded) rectangle; rgb as 0xRRGGBB.
struct DrawFill {
  Rect box;
  std::uint32_t rgb = 0xffffff;
  double radius = 0;
  bool operator==(const DrawFill&) const = default;
};

// One line of text, laid out from the top-left corner of `box` and clipped to
// it; the renderer reports where the ink really fell.
struct DrawText {
  std::string text;
  Rect box;
  double fontSize = 13;  // points
  std::uint32_t rgb = 0x333333;
  bool bold = false;
  bool operator==(const DrawText&) const = default;
};

// A colourful picture (a photo message, a product image): many distinct
// saturated colours, deterministic from the seed.
struct DrawPicture {
  Rect box;
  std::uint32_t seed = 1;
  bool operator==(const DrawPicture&) const = default;
};

// Whatever follows is drawn only within `box` (window points, and the
// window), until the next clip.
struct DrawClip {
  Rect box;
  bool operator==(const DrawClip&) const = default;
};

using DrawItem = std::variant<DrawFill, DrawText, DrawPicture, DrawClip>;

struct Drawing {
  double width = 0, height = 0;  // the window's size in points
  std::vector<DrawItem> items;   // painted in order
  bool operator==(const Drawing&) const = default;
};

// Ground truth: one drawn line of text and the box of its ink, window points.
struct TruthLine {
  std::string text;
  Rect box;
};

struct Rendered {
  Bitmap image;  // width * scale by height * scale pixels (truncated)
  std::vector<TruthLine> truth;
};

// Draws with Cairo and Pango (a CJK font) at `scale` pixels per point.
Rendered render(const Drawing& drawing, double scale);

}  // namespace dunlin::sim
