// Text for the simulated workbench: Pango lays out one line in the CJK font
// the setup installs, Cairo paints it, and the caller learns where the ink fell.
#pragma once

#include <cairo.h>

#include <optional>
#include <string>

#include "drawing.h"
#include "render_fonts.h"
#include "seam/geometry.h"

namespace dunlin::sim {

inline constexpr const char* kFontFamily = "WenQuanYi Micro Hei";

// Longer lines are cut here before layout: far wider than any window, and
// short enough that Pango's integer coordinates cannot overflow.
inline constexpr std::size_t kMaxTextBytes = 4096;

// Larger sizes are drawn at this size: a window line never needs more. With
// at most kMaxTextBytes per line it keeps a line's width inside the range of
// Pango's integer coordinates.
inline constexpr double kMaxFontSize = 400;
// Nor beyond this bound on size x scale x scale: that is the figure the font
// engine receives in a 16-bit field, and past 65535 no font is made at all.
inline constexpr double kFontEngineLimit = 32768;

// The text a line really shows: valid UTF-8 (each bad byte a replacement
// character), cut to kMaxTextBytes at a character boundary, on one line (line
// breaks and other control characters, which would be drawn as boxes and
// arrows, become spaces).
std::string drawableText(const std::string& text);

// What was drawn: the text as painted (invalid UTF-8 replaced, control
// characters and line breaks as spaces, cut to what shows) and the ink box
// in window points, clipped to `clip`; nullopt when no ink is visible, or
// not even the middle of one character.
struct InkLine {
  std::string text;
  Rect ink;
};

// Paints `item` onto `cr`, whose user space is window points at `scale` pixels
// per point over the whole of `target`, clipped to `clip` (window points).
// Coverage is kept to four levels, so a line in one colour over a flat
// background shows at most four colours: text never looks like a picture.
// Threads may paint at once, each with its own surface and kit.
std::optional<InkLine> paintText(FontKit& fonts, cairo_surface_t* target, const DrawText& item,
                                 const Rect& clip, double scale);

}  // namespace dunlin::sim
