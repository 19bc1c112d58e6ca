// Long message bubbles: every character of a message is drawn, on as many
// lines as it needs, and the ground truth lists exactly what was drawn.
#include <gtest/gtest.h>

#include <string>

#include "desktop.h"
#include "layout.h"
#include "scene.h"
#include "sim_probe.h"

namespace dunlin::simtest {
namespace {

using nlohmann::json;

// The text without the spaces that a wrap may swallow.
std::string withoutSpaces(std::string s) {
  // Removes plain spaces only; a wide space or a line break stays. Both sides of a comparison have
  // to go through it.
  std::erase(s, ' ');
  return s;
}

bool inside(const Rect& inner, const Rect& outer) {
  // Tests only the middle of the inner box, so a line whose edge juts slightly out of the block
  // still counts as belonging to it.
  return inner.midX() >= outer.minX() && inner.midX() <= outer.maxX() &&
         inner.midY() >= outer.minY() && inner.midY() <= outer.maxY();
}

// Lays the window out directly and also asks a running desktop for its ground truth, both from the
// same scene, then compares the two line by line.
TEST(SimBubbleWrap, EveryCharacterIsDrawnAndListedInTheTruth) {
  struct Row {
    const char* name;
    const char* text;
    std::size_t minLines;
  };
  // minLines is a lower bound, as the exact number depends on where the lines wrap. The last row
  // needs 3: one line before the break and at least two for the long text after it.
  const Row rows[] = {
      {"words", "one two three four five six seven eight nine ten eleven twelve thirteen", 2},
      {"Chinese",
       "亲，这款连衣裙目前有现货，今天下午四点前付款的订单当天就可以发货，一般两到三天送达", 2},
      {"sizes", "Hello! We have this jacket in stock in all colours and in all sizes.", 2},
      {"mixed", "订单号 20231108123456789 已经发货了，物流单号 SF1234567890123 请注意查收哦", 2},
      {"one long word", "https://example.com/shop/item/1234567890abcdefghijklmnopqrstuvwxyz", 2},
      {"capitals", "MMMMMMMMMM WWWWWWWWWW MMMMMMMMMM WWWWWWWWWW MMMMMMMMMM", 2},
      {"short", "好的", 1},
      {"line break", "第一行\nsecond line that is long enough to wrap at least once, surely", 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    json window = {{"kind", "reception"},
                   {"conversations",
                    {{{"nick", "甲"}, {"messages", {{{"from", "buyer"}, {"text", row.text}}}}}}}};
    json scene = sceneWith({window});
    auto d = load(scene);
    sim::Scene parsed = sim::parseScene(scene);
    const sim::Window& w = parsed.apps[0].windows[0];
    const auto& r = std::get<sim::ReceptionScene>(w.content);
    sim::ReceptionLayout L = sim::layoutReception(r, w.frame.width, w.frame.height, w.title);
    ASSERT_EQ(L.shown.size(), 1u);
    ASSERT_TRUE(L.shown[0].text);
    const sim::TextBlock& block = *L.shown[0].text;
    EXPECT_GE(block.lines.size(), row.minLines);
    // Every line's box lies inside the bubble.
    for (const sim::TextLine& l : block.lines) {
      // What is shown must equal the line's full text, so no line was cut short.
      EXPECT_EQ(l.shown, l.text);
      EXPECT_LE(l.box.maxX(), L.shown[0].bubble.maxX());
    }

    json truth = d->control({{"op", "truth"}});
    ASSERT_TRUE(truth["ok"].get<bool>()) << truth.dump();
    std::string drawn;
    std::size_t lines = 0;
    for (const json& t : truth["lines"]) {
      Rect box{t["box"][0], t["box"][1], t["box"][2], t["box"][3]};
      // The truth covers the whole window, names and header included, so only lines within this
      // message's block are gathered.
      if (!inside(box, block.box)) continue;
      drawn += t["text"].get<std::string>();
      ++lines;
    }
    std::string want = row.text;
    // The line break is drawn as a new line and not as a character, so it becomes a space here and
    // is then removed with the others.
    std::replace(want.begin(), want.end(), '\n', ' ');
    EXPECT_EQ(withoutSpaces(drawn), withoutSpaces(want));
    EXPECT_EQ(lines, block.lines.size());
  }
}

}  // namespace
}  // namespace dunlin::simtest
