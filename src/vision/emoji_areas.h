// Emoji among text. A colour emoji is as small as the characters beside it,
// too small for a picture, yet the recognizer reads it as some glyph ("人",
// "@", "蚊"). What tells it from text: anti-aliased text of one ink shows
// only blends of that ink with its ground, all on one line between the two
// colours, where an emoji shows colours off that line (a yellow face, a red
// heart on a grey bubble).
#pragma once

#include <cstdint>
#include <vector>

#include "seam/bitmap.h"
#include "seam/geometry.h"

namespace dunlin {

struct EmojiArea {
  Rect box;              // in points
  std::uint32_t ground;  // 0xRRGGBB: the colour around it, to paint it over in
};

// Of `areas` (colourful areas of `image` at `scale` pixels per point, in
// points; see colourfulAreas), those not a colour block (smaller one way)
// that hold an emoji, each as the box of its pixels off the line between
// the ground (the most common colour around it) and the darkest ink near
// it and of the pixels off the ground joined to them, widened by `pad`
// points. In the order of `areas`.
std::vector<EmojiArea> emojiAreas(const Bitmap& image, double scale, const std::vector<Rect>& areas,
                                  double pad = 2);

// Each emoji of `areas` (see colourfulAreas) painted over on `image` in its
// ground's colour, as recognition should see the text around it. Gives the
// emoji painted.
std::vector<EmojiArea> paintEmoji(Bitmap& image, double scale, const std::vector<Rect>& areas);

}  // namespace dunlin
