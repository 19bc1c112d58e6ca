// Bubbles of one glyph in the message region: a lone "!", "?" or "1". So
// little ink escapes the band cut (a row through a "!" crosses two or three
// edges, fewer than the cut's rule for a line of text), and the engine
// reading it within its band as a block of text reads it as nothing, as "."
// or as a Chinese character. Each such bubble, found by its geometry beside
// its writer's avatar (message_rows.h), is read alone as one character, at
// the density a lone glyph reads at, with its bubble's fill around it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "seam/bitmap.h"
#include "seam/geometry.h"
#include "vision/recognizer.h"

namespace dunlin {

// One glyph's ink in a region's pixels (right and bottom exclusive), and the
// grey level of the bubble around it.
struct GlyphBubble {
  int left = 0, top = 0, right = 0, bottom = 0;
  int fill = 255;
  Rect bubble;  // in the region's points
  // The least confidence of what the bands read in the bubble; 0 where
  // they read nothing.
  double readConf = 0;
};

// The bubbles of one glyph of a message region: `source` as captured at
// `scale` pixels per point, `painted` the same with its pictures painted
// over (as it is cut into bands), `areas` its colour areas in points (the
// avatars among them), `page` its page's grey level, and `read` what the
// bands read, normalised to the region. Only a flat bubble beside an avatar
// where the bands read two characters at most and whose ink is the size of
// one glyph counts. Top down.
std::vector<GlyphBubble> glyphBubbles(const Bitmap& source, const Bitmap& painted, double scale,
                                      const std::vector<Rect>& areas, int page,
                                      const std::vector<Observation>& read);

// A glyph of `painted` (at `scale` pixels per point) as an engine reads it
// alone: on a page of its bubble's fill, read as one character at the size
// `width` x `height`.
struct GlyphPage {
  Bitmap image;
  int width = 0, height = 0;
  double pixelsPerPoint = 1;  // of `image`
  Reading reading;
};
GlyphPage glyphPage(const Bitmap& painted, double scale, const GlyphBubble& glyph);

// What a recognition of a glyph's page reads: its text, none where it read
// nothing, failed or is unsure.
std::optional<Candidate> glyphReading(const Recognition& read);

// The glyph's ink normalised to `painted`, as observations are.
Rect glyphBox(const Bitmap& painted, const GlyphBubble& glyph);

}  // namespace dunlin
