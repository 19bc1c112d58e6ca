// Bands with emoji are cut into the pieces around them, each trimmed to its
// ink (tests/vision_message_texts_test.cpp reads such bands).
#include "vision/emoji_pieces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dunlin {
namespace {

// A band `width` points wide at 2 pixels per point, page grey, with a dark
// stroke over every point column of `ink` (from, to).
Bitmap bandWith(int width, const std::vector<std::pair<int, int>>& ink) {
  Bitmap b(width * 2, 40);
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) {
      bool stroke = false;
      for (const auto& [from, to] : ink) stroke = stroke || (x >= from * 2 && x < to * 2);
      std::uint8_t* px = b.row(y) + static_cast<std::size_t>(x) * 4;
      px[0] = px[1] = px[2] = stroke && y >= 10 && y < 30 ? 40 : 241;
      px[3] = 255;
    }
  return b;
}

TEST(EmojiPieces, CutAtTheEmojiAndTrimmedToTheirInk) {
  struct Row {
    const char* name;
    std::vector<std::pair<int, int>> ink;  // points
    std::vector<Rect> emoji;               // points, in the region (the band's top at 10)
    std::vector<Piece> pieces;             // pixels: ink with 6 points of margin
  };
  const Row rows[] = {
      {"text either side", {{20, 50}, {80, 110}}, {{56, 12, 18, 16}}, {{28, 112}, {148, 232}}},
      {"an emoji at the end", {{20, 50}}, {{60, 12, 18, 16}}, {{28, 112}}},
      {"an emoji alone", {}, {{60, 12, 18, 16}}, {}},
      {"an emoji in another band's rows", {{20, 50}}, {{60, 40, 18, 16}}, {}},
      {"no emoji", {{20, 50}}, {}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<EmojiArea> emoji;
    for (const Rect& e : r.emoji) emoji.push_back({e, 0xf1f1f1});
    const std::vector<Piece> got = piecesAroundEmoji(bandWith(200, r.ink), 20, 2, emoji);
    ASSERT_EQ(got.size(), r.pieces.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].left, r.pieces[i].left) << i;
      EXPECT_EQ(got[i].right, r.pieces[i].right) << i;
    }
  }
}

}  // namespace
}  // namespace dunlin
