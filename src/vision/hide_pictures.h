// Pictures out of the recognizer's sight. Tesseract reads avatars and photos
// as glyphs ("人" before each buyer message, "国" beside a photo), and a
// picture in a line's row makes the line as tall as the picture, which
// garbles the text beside it. Painted over before recognition, they cost it
// nothing: pictures are not text.
#pragma once

#include "desktop/bitmap.h"

struct Pix;

namespace dunlin {

// On `grey` (8-bit, the same size as `colour`): every colourful area of
// `colour` at least a colour block's size either way (see colourfulAreas) is
// painted in the most common grey level, the page's, widened by `pad` points:
// by default one cell, since the cells along a picture's edge, which it
// covers only in part, need not count as colourful. `pixelsPerPoint` is the
// images' scale. Gives the number of areas painted; images of different sizes
// or another depth are left alone (0).
int hidePictures(const Bitmap& colour, double pixelsPerPoint, Pix& grey, double pad = 6);

}  // namespace dunlin
