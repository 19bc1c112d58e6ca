// Pictures out of the recognizer's sight. Tesseract reads avatars and photos
// as glyphs ("人" before each buyer message, "国" beside a photo), and a
// picture in a line's row makes the line as tall as the picture, which
// garbles the text beside it. Painted over before recognition, they cost it
// nothing: pictures are not text.
#pragma once

#include "seam/bitmap.h"

struct Pix;

namespace dunlin {

// Every colourful area of `colour` (see colourfulAreas) at least a colour
// block's size either way is painted on `grey`, an 8-bit image of the same
// picture, in its most common level (the page's), widened by `pad` points:
// by default one cell, since the cells along a picture's edge, which it
// covers only in part, need not count as colourful. Emoji (see emojiAreas)
// are painted so too, each over its own box only. The two images may
// differ in scale (pixels per point: `colourScale`, `greyScale`), as when
// only the grey one was enlarged. Gives the number of areas painted; a grey
// image of another depth is left alone (0).
int hidePictures(const Bitmap& colour, double colourScale, Pix& grey, double greyScale,
                 double pad = 6);

// The same painting in `level`, the page's grey level as measured elsewhere.
int hidePicturesIn(const Bitmap& colour, double colourScale, Pix& grey, double greyScale, int level,
                   double pad = 6);

}  // namespace dunlin
