// A second reading by a model of Latin script, of what the main (simplified
// Chinese) model reads as Latin script only. The Chinese model cannot write
// every sign a Latin line holds: it has no "¥", so a price reads "Y189.00".
// And a band of one small sign (a "~" wrapped onto a line of its own) is no
// text at all to it. The Latin model is asked only about such lines, each
// cut out of its band and read as one line, and its reading is kept where it
// is surer than the first.
#pragma once

#include <string>

#include "seam/bitmap.h"
#include "vision/recognizer.h"

namespace dunlin {

// Whether `text` is Latin script only: printable ASCII, at least one
// character that is not a space.
bool latinOnly(const std::string& text);

// The least confidence a Latin reading needs where the main model found no
// text at all (where it did, being surer than that reading is enough).
inline constexpr double latinFloor = 0.6;

// How the band was read, for reading parts of it the same way.
struct BandView {
  double pixelsPerPoint = 2;  // of `band`
  double factor = 1;          // the enlargement the main model read it at
  Reading reading;            // the page's level as the main model had it
};

// Reads again with `latin` what `read` (the main model's reading of `band`,
// observations normalised to the band) has of Latin script only: each such
// line, cut from the band with a margin; the whole band when `read` has no
// line at all. Each reading by `latin` that is surer replaces the line's
// text and confidence (its box stays the main model's); one of the whole
// band is added when its confidence reaches latinFloor. When `latin` gives
// up at the region's deadline or cancellation, that is the band's outcome;
// any other failure of `latin` leaves `read` as it was.
void readLatinAgain(Recognition& read, const Bitmap& band, const BandView& view, Recognizer& latin);

}  // namespace dunlin
