/*
 * Paints pictures and emoji out of a grey image, finding them in the colour image of the same
 * scene. hidePictures passes on to hidePicturesIn with a level of -1, which has the page's level
 * measured from the grey image itself. Areas come in points and one lambda turns each into grey
 * pixels, so the two scales may differ. Large areas are painted first, then emoji.
 */
#include "vision/hide_pictures.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "vision/color_blocks.h"
#include "vision/emoji_areas.h"
#include "vision/page_level.h"
#include "vision/pix.h"

namespace dunlin {
namespace {

// Stays at 255, white, when no histogram can be made.
l_uint32 pageLevel(Pix& grey) {
  NumaPtr histogram(pixGetGrayHistogram(&grey, 1));
  l_float32 most = 0;
  l_int32 level = 255;
  if (histogram) numaGetMax(histogram.get(), &most, &level);
  return static_cast<l_uint32>(std::clamp(level, 0, 255));
}

// Unpacks red from the high byte down: 0x336699 gives 0x33, 0x66, 0x99.
l_uint32 emojiGrey(std::uint32_t rgb) {
  const std::uint8_t px[3] = {static_cast<std::uint8_t>(rgb >> 16),
                              static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb)};
  return static_cast<l_uint32>(luminance(px));
}

}  // namespace

int hidePictures(const Bitmap& colour, double colourScale, Pix& grey, double greyScale,
                 double pad) {
  return hidePicturesIn(colour, colourScale, grey, greyScale, -1, pad);
}

int hidePicturesIn(const Bitmap& colour, double colourScale, Pix& grey, double greyScale, int known,
                   double pad) {
  // Written as a negation so that a NaN scale is turned away too.
  if (pixGetDepth(&grey) != 8 || !(greyScale > 0)) return 0;
  const int W = pixGetWidth(&grey), H = pixGetHeight(&grey);
  const int wpl = pixGetWpl(&grey);
  l_uint32* data = pixGetData(&grey);
  int painted = 0;
  l_uint32 level = 0;
  auto paint = [&](const Rect& area, double by, std::optional<l_uint32> in = std::nullopt) {
    // Measured at the first paint, while no pixel has changed yet, so painted areas cannot sway
    // the histogram; with nothing to paint it is never made.
    if (painted++ == 0)
      level = known >= 0 ? static_cast<l_uint32>(std::min(known, 255)) : pageLevel(grey);
    const l_uint32 value = in.value_or(level);
    const double s = greyScale;
    // Rounded outward, so partly covered pixels are painted too, then clipped to the image. At
    // scale 2 with 6 points of padding, an area from 10 to 30 covers pixels 8 up to, not
    // including, 72.
    const int x0 = std::max(0, static_cast<int>(std::floor((area.minX() - by) * s)));
    const int y0 = std::max(0, static_cast<int>(std::floor((area.minY() - by) * s)));
    const int x1 = std::min(W, static_cast<int>(std::ceil((area.maxX() + by) * s)));
    const int y1 = std::min(H, static_cast<int>(std::ceil((area.maxY() + by) * s)));
    for (int y = y0; y < y1; ++y) {
      // The stride counts 32-bit words, not bytes; SET_DATA_BYTE finds the pixel's byte within its
      // word on either byte order.
      l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wpl;
      for (int x = x0; x < x1; ++x) SET_DATA_BYTE(line, x, value);
    }
  };
  const std::vector<Rect> areas = colourfulAreas(colour, colourScale);
  for (const Rect& area : areas)
    if (area.width >= blockMinSide && area.height >= blockMinSide) paint(area, pad);
  // Emoji go as pictures do, each tight around its own pixels and in the
  // grey of its bubble: the text beside it stays.
  for (const EmojiArea& emoji : emojiAreas(colour, colourScale, areas))
    paint(emoji.box, 0, emojiGrey(emoji.ground));
  return painted;
}

}  // namespace dunlin
