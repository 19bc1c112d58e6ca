// Colourful areas (pictures, product cards) of an image of the message area.
#pragma once

#include <vector>

#include "seam/bitmap.h"
#include "seam/geometry.h"

namespace dunlin {

// Rectangles in points, moved by (originX, originY), of the 4-connected groups
// of ~6-point cells that each show at least six distinct non-grey 12-bit
// colour codes; groups under 24 points either way, or confined to the left or
// starting within the right 60 points, are dropped. Ordered by each group's
// first cell in row-major order. `scale` is pixels per point; a scale that is
// not positive, or whose cell exceeds the image, gives no blocks.
std::vector<Rect> colorBlocks(const Bitmap& image, double scale, double originX, double originY);

// The same from `areas`, the colourful areas of an image `imageWidth` pixels
// wide (see colourfulAreas), for a caller that needs the areas too.
std::vector<Rect> colorBlocksOf(const std::vector<Rect>& areas, int imageWidth, double scale,
                                double originX, double originY);

// Smallest side, in points, of a colourful area that counts as a block.
inline constexpr double blockMinSide = 24;

// The boxes, in points from the image's top-left corner, of every group of
// such cells, before any rule of size or margin, in the same order.
std::vector<Rect> colourfulAreas(const Bitmap& image, double scale);

}  // namespace dunlin
