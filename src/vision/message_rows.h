// The messages of a chat view found by their geometry rather than by what
// they hold: each message hangs beside its writer's avatar, the avatar at the
// region's left edge for the buyer and at its right edge for the seller, the
// message's top level with the avatar's. A bubble of text, a lone "!", an
// emoji, a photo wider than the view or a white product card are all found
// the same way and all get their side from the avatar, never from their
// colour or from how far they reach across.
#pragma once

#include <vector>

#include "seam/bitmap.h"
#include "seam/geometry.h"
#include "vision/messages.h"

namespace dunlin {

struct RowMessage {
  Rect box;  // the bubble, picture or card, in window points
  MessageSide side = MessageSide::buyer;
  bool flat = true;  // mostly one colour (a bubble, a card); else a picture
};

// Whether a picture at `box` could be an avatar of the message region
// `region` (both in window points): about square, of an avatar's size, at
// the region's left or right edge.
bool avatarLike(const Rect& box, const Rect& region);

// `image` is the whole screenshot at `scale` pixels per point and `region`
// the message region in window points, inside the image. Top down; empty
// where no avatar shows (a view that draws none, a picture that is not a chat).
std::vector<RowMessage> rowMessages(const Bitmap& image, double scale, const Rect& region);

}  // namespace dunlin
