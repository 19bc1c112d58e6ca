// Whether the message region shows a message that an earlier picture of it
// did not, and on whose side: the evidence "send" has that the workbench took
// a reply whose box has not emptied (yet).
#pragma once

#include "seam/bitmap.h"

namespace dunlin {

enum class NewBubble {
  none,    // the two pictures are the same, pixel for pixel
  buyer,   // every message added is on the buyer's (left) side
  seller,  // a message added is on the seller's side, or nothing can be said
           // of it (other sizes, nothing added that tells)
};

// A chat view scrolled to its end shows its newest message lowest and moves
// the older ones up as messages come. The messages added are the bands of
// `after` below those it shares with `before`, the same pixels moved up (or
// not) by one distance; where that can be read in more than one way, every
// way must show only the buyer's messages added for the answer to be the
// buyer, and where it cannot be read at all, every message shown counts as
// added.
NewBubble newBubble(const Bitmap& before, const Bitmap& after);

}  // namespace dunlin
