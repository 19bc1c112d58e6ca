// A region of a screenshot cut into bands of text lines, so that each band
// can be read (and remembered) on its own: a new message changes one band,
// scrolling moves bands without changing them.
#pragma once

#include <vector>

#include "seam/bitmap.h"

namespace dunlin {

// Rows [top, bottom) of the region's pixels. `inkTop`/`inkBottom` bound the
// rows that are not blank; the band reaches beyond them by a margin of blank
// rows (at most `BandCut::margin`, never into a neighbour's ink), so that the
// engine sees each line with some page around it.
struct Band {
  int top = 0, bottom = 0;
  int inkTop = 0, inkBottom = 0;
  bool cutByEdge = false;  // its ink touches the region's top or bottom edge
};

struct BandCut {
  // A row is blank when at most `edges` pairs of neighbouring pixels differ
  // by more than `step` levels of luminance: gradients and a tinted bubble's
  // faint rim stay blank, and so do the few edges of a border, a divider or
  // a selected entry's highlight running down the region (the conversation
  // list has one), while a row through glyphs has an edge at every stroke.
  // Anti-aliased fringes below `step` fall into the margin.
  int step = 12;
  int edges = 4;
  // Blank runs shorter than this (points) do not cut: the gaps inside a
  // glyph, and between the lines of one message or list entry.
  double mergeGap = 12;
  double margin = 6;  // points of blank rows kept above and below the ink
  double edge = 1;    // points: ink this near the top or bottom edge is cut by it
};

// Whether row `y` of `image` is blank under `cut`.
bool blankRow(const Bitmap& image, int y, const BandCut& cut);

// The bands of `image`, top down, at `scale` pixels per point. A region
// without ink has none; a region without blank rows is one band.
std::vector<Band> cutBands(const Bitmap& image, double scale, const BandCut& cut = {});

}  // namespace dunlin
