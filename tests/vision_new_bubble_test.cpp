// Which side the newest message of the message region is on, from two
// pictures of it.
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

TEST(NewBubble, SidesOfTheNewestMessage) {
  const Bitmap before = region({{10, 10, 60, 20}});
  struct Row {
    const char* name;
    Bitmap after;
    NewBubble want;
  };
  const Row rows[] = {
      {"the same pixels", region({{10, 10, 60, 20}}), NewBubble::none},
      {"a new message on the right", region({{10, 10, 60, 20}, {120, 60, 70, 20}}),
       NewBubble::seller},
      {"a new message on the left, an older one on the right above it",
       region({{120, 10, 70, 20}, {10, 60, 60, 20}}), NewBubble::buyer},
      {"a wide message whose middle is right of the centre", region({{60, 80, 130, 20}}),
       NewBubble::seller},
      {"a rule across the bottom is no message",
       region({{10, 10, 60, 20}, {120, 60, 70, 20}, {0, 118, 200, 2}}), NewBubble::seller},
      {"a rule below a buyer's message", region({{10, 60, 60, 20}, {0, 118, 200, 2}}),
       NewBubble::buyer},
      {"nothing left at all", region({}), NewBubble::seller},
      {"another size", region({{10, 10, 60, 20}}, 190), NewBubble::seller},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(newBubble(before, row.after), row.want);
  }
}

}  // namespace
}  // namespace dunlin
