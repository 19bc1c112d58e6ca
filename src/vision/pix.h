// Bitmaps to and from Leptonica images, for the library's image operations.
#pragma once

#include <memory>
#include <optional>

#include "seam/bitmap.h"

struct Pix;
struct Numa;

namespace dunlin {

struct PixFree {
  void operator()(Pix* pix) const;
};
using PixPtr = std::unique_ptr<Pix, PixFree>;

struct NumaFree {
  void operator()(Numa* numa) const;
};
using NumaPtr = std::unique_ptr<Numa, NumaFree>;

// Leptonica prints nothing from now on. Once per process (and per module that
// links the library's users in); later calls do nothing.
void quietLeptonica();

// A 32-bit Leptonica image of the same pixels (alpha in the fourth sample);
// null when Leptonica cannot allocate it.
PixPtr toPix(const Bitmap& image);

// A bitmap of a 32-bit image (alpha taken from the fourth sample) or of an
// 8-bit grey one (opaque); nullopt for other depths.
std::optional<Bitmap> fromPix(const Pix& pix);

}  // namespace dunlin
