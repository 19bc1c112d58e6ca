// On whose side the messages are that a picture of the message region shows
// and an earlier one did not.
#include <gtest/gtest.h>

#include "vision/new_bubble.h"

namespace dunlin {
namespace {

// A white region of 200 x 120 pixels with grey boxes, each x, y, w, h.
Bitmap region(std::initializer_list<std::array<int, 4>> boxes, int width = 200) {
  Bitmap b(width, 120);
  std::fill(b.rgba.begin(), b.rgba.end(), 0xff);
  for (const auto& [x, y, w, h] : boxes)
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) {
        std::uint8_t* p = b.row(j) + i * 4;
        p[0] = 0xe1, p[1] = 0xee, p[2] = 0xfa;
      }
  return b;
}

TEST(NewBubble, SidesOfTheMessagesAdded) {
  const Bitmap before = region({{10, 10, 60, 20}});
  struct Row {
    const char* name;
    Bitmap before;
    Bitmap after;
    NewBubble want;
  };
  const Row rows[] = {
      {"the same pixels", before, region({{10, 10, 60, 20}}), NewBubble::none},
      {"a new message on the right", before, region({{10, 10, 60, 20}, {120, 60, 70, 20}}),
       NewBubble::seller},
      {"a new message on the left, an older one on the right above it", region({{120, 10, 70, 20}}),
       region({{120, 10, 70, 20}, {10, 60, 60, 20}}), NewBubble::buyer},
      {"a wide message whose middle is right of the centre", before,
       region({{10, 10, 60, 20}, {60, 80, 130, 20}}), NewBubble::seller},
      {"a rule across the bottom is no message", before,
       region({{10, 10, 60, 20}, {120, 60, 70, 20}, {0, 118, 200, 2}}), NewBubble::seller},
      {"a rule below a buyer's message", before,
       region({{10, 10, 60, 20}, {10, 60, 60, 20}, {0, 118, 200, 2}}), NewBubble::buyer},
      {"nothing left at all", before, region({}), NewBubble::seller},
      {"another size", before, region({{10, 10, 60, 20}}, 190), NewBubble::seller},
      // The newest message is the buyer's, but the seller's above it is new too.
      {"a seller's message and then a buyer's added", before,
       region({{10, 10, 60, 20}, {120, 40, 70, 20}, {10, 80, 60, 20}}), NewBubble::seller},
      {"the older messages moved up, a buyer's added below",
       region({{120, 40, 70, 20}, {10, 80, 60, 20}}),
       region({{120, 10, 70, 20}, {10, 50, 60, 20}, {10, 90, 50, 20}}), NewBubble::buyer},
      {"the oldest moved out at the top, a buyer's added",
       region({{120, 10, 70, 20}, {10, 50, 60, 20}, {120, 90, 40, 20}}),
       region({{10, 10, 60, 20}, {120, 50, 40, 20}, {10, 90, 30, 20}}), NewBubble::buyer},
      // The same reply twice reads both as one added and as none.
      {"a reply like the newest one, then a buyer's", region({{120, 10, 70, 20}}),
       region({{120, 10, 70, 20}, {120, 40, 70, 20}, {10, 80, 60, 20}}), NewBubble::seller},
      {"the older messages moved by different distances",
       region({{120, 10, 70, 20}, {10, 50, 60, 20}}),
       region({{120, 5, 70, 20}, {10, 50, 60, 20}, {10, 90, 30, 20}}), NewBubble::seller},
      {"a message changed in place, nothing added", region({{120, 10, 70, 20}}),
       region({{120, 10, 60, 20}}), NewBubble::seller},
      {"only a centred stamp added", before, region({{10, 10, 60, 20}, {80, 60, 40, 10}}),
       NewBubble::seller},
      {"a centred stamp and a buyer's message added", before,
       region({{10, 10, 60, 20}, {80, 50, 40, 10}, {10, 70, 60, 20}}), NewBubble::buyer},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(newBubble(row.before, row.after), row.want);
  }
}

}  // namespace
}  // namespace dunlin
