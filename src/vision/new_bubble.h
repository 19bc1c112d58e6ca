// Whether the message region shows a message that an earlier picture of it
// did not, and on whose side: the evidence "send" has that the workbench took
// a reply whose box has not emptied (yet).
#pragma once

#include "seam/bitmap.h"

namespace dunlin {

enum class NewBubble {
  none,    // the two pictures are the same, pixel for pixel
  buyer,   // they differ, and the lowest message is on the buyer's (left) side
  seller,  // they differ, and the lowest message is on the seller's side, or
           // nothing can be said of it (other sizes, no message found)
};

// A chat view scrolled to its end shows its newest message lowest. The
// background is the colour most of the four corners of `after` share; a row
// holds ink when a pixel differs from it; the lowest band of rows with ink is
// the newest message, and its side is where the middle of its ink lies.
NewBubble newBubble(const Bitmap& before, const Bitmap& after);

// Whether the lowest message of a picture of the message region carries a
// failure mark: a red mark (at least a few red pixels) within its band, as a
// workbench marks a message its server refused.
bool newestMarkedFailed(const Bitmap& region);

}  // namespace dunlin
