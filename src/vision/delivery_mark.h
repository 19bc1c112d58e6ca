// The mark a workbench sets beside a message of the seller's that the server
// has not confirmed: a small grey dot while it is on its way, a red one when
// the server refused it. "send" reads it on its reply once the box emptied.
#pragma once

#include "seam/bitmap.h"

namespace dunlin {

enum class DeliveryMark { none, pending, failed };

// The mark of the newest message on the seller's side of a picture of the
// message region (the lowest band on that side). A mark is the leftmost ink
// of that band, apart from the rest by background: about as wide as it is
// high, filled, at most three fifths of the band's height, and most of its
// ink red (failed) or a neutral grey darker than the bubbles (pending).
// Anything else there (a bubble's edge, a picture, a text) is no mark.
DeliveryMark newestSellerMark(const Bitmap& region);

// The same for the seller's band that shares the most of the rows `top` to
// `bottom` (pixels of `region`, inclusive); none when no seller band does.
DeliveryMark sellerMarkAt(const Bitmap& region, int top, int bottom);

}  // namespace dunlin
