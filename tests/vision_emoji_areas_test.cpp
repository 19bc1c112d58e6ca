// Emoji among text are found tight around their own pixels, and text of one
// colour, however coloured, never is.
#include "vision/emoji_areas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawing.h"
#include "vision/color_blocks.h"

using namespace dunlin;

namespace {

struct Piece {
  std::string text;
  // Decides both how far bubbleOf steps on after the piece and whether the test wants it found or
  // left alone.
  bool emoji;
};

// Pieces drawn one after another on a bubble, each its own line so that
// its box is known.
sim::Rendered bubbleOf(const std::vector<Piece>& pieces, std::uint32_t fill, std::uint32_t ink,
                       double scale) {
  sim::Drawing d{240, 40, {}};
  d.items.emplace_back(sim::DrawFill{{0, 0, 240, 40}, 0xfbfbfb, 0});
  d.items.emplace_back(sim::DrawFill{{4, 4, 232, 32}, fill, 6});
  // Text takes 30 points and an emoji 20, so the six pieces of the first test start at 12, 42, 62,
  // 92, 112 and 132.
  double x = 12;
  for (const Piece& p : pieces) {
    d.items.emplace_back(sim::DrawText{p.text, {x, 10, 60, 20}, 14, ink});
    x += p.emoji ? 20 : 30;
  }
  return sim::render(d, scale);
}

}  // namespace

TEST(EmojiAreas, EachEmojiIsFoundAndTheTextBesideItIsNot) {
  const std::vector<Piece> pieces = {{"好的", false}, {"👌", true}, {"谢谢", false},
                                     {"😀", true},     {"👍", true}, {"ok", false}};
  for (std::uint32_t fill : {0xf1f1f1u, 0xe1eefau})
    for (double scale : {1.0, 2.0, 3.0}) {
      SCOPED_TRACE(std::to_string(fill) + " at " + std::to_string(scale));
      sim::Rendered r = bubbleOf(pieces, fill, 0x333333, scale);
      // The loop below pairs pieces and true boxes by index, so a differing count has to end the
      // test here.
      ASSERT_EQ(r.truth.size(), pieces.size());
      std::vector<Rect> found;
      for (const EmojiArea& e : emojiAreas(r.image, scale, colourfulAreas(r.image, scale))) {
        found.push_back(e.box);
        EXPECT_EQ(e.ground, fill) << "painted over in its bubble's colour";
      }
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Rect& glyph = r.truth[i].box;
        // An emoji is covered only when a single found box holds all of it, give or take 0.5 on
        // each side; two boxes with half of it each do not count. Text is touched as soon as a
        // found box overlaps it by more than 0.5 in width.
        bool covered = false, touched = false;
        for (const Rect& e : found) {
          const Rect common = intersect(e, glyph);
          touched = touched || (!common.empty() && common.w() > 0.5);
          covered = covered || (e.minX() <= glyph.minX() + 0.5 && e.maxX() >= glyph.maxX() - 0.5 &&
                                e.minY() <= glyph.minY() + 0.5 && e.maxY() >= glyph.maxY() - 0.5);
        }
        if (pieces[i].emoji)
          EXPECT_TRUE(covered) << pieces[i].text;
        else
          EXPECT_FALSE(touched) << pieces[i].text;
      }
    }
}

TEST(EmojiAreas, TextOfOneColourIsNoEmoji) {
  const std::vector<Piece> pieces = {{"¥189", false}, {"包邮", false}, {"SALE", false}};
  for (std::uint32_t ink : {0xff5000u, 0x1a73e8u, 0xe64040u, 0x2e7d32u})
    for (double scale : {1.0, 2.0, 3.0}) {
      SCOPED_TRACE(std::to_string(ink) + " at " + std::to_string(scale));
      sim::Rendered r = bubbleOf(pieces, 0xffffff, ink, scale);
      // Whatever colourfulAreas reports for the coloured text, emojiAreas must pick nothing from
      // it, even with an ink as strong as 0xff5000 (255, 80, 0).
      EXPECT_TRUE(emojiAreas(r.image, scale, colourfulAreas(r.image, scale)).empty());
    }
}
