// The text of generated messages as a snapshot reads it, at 1, 2 and 3
// pixels per point, from both sides: text beside an emoji without a stray
// mark where the emoji was, a product card's title whole at one pixel per
// point, where enlarged twice its strokes blurred into other glyphs, and a
// bubble of one glyph, which the bands alone read as nothing or as ".".
#include <gtest/gtest.h>

#include <string>

#include "reply_workbench.h"
#include "side_scenes.h"

namespace dunlin {
namespace {

using nlohmann::json;

testing::MessageKind kindNamed(const std::string& name) {
  for (const testing::MessageKind& k : testing::messageKinds())
    if (k.name == name) return k;
  // Bubbles of one glyph beside the lone "!" of the generated kinds.
  for (const char* glyph : {"?", "1"})
    if (name == glyph) return {glyph, {{"text", glyph}}};
  throw std::runtime_error("no kind " + name);
}

TEST(MessageTexts, EachMessageReadsAsItsText) {
  const struct {
    const char* kind;
    const char* text;
  } rows[] = {
      {"emoji+text", "好的谢谢"},
      {"product", "法式碎花连衣裙夏季新款¥189.00"},
      {"bang", "!"},
      {"?", "?"},
      {"1", "1"},
  };
  for (const auto& row : rows)
    for (double scale : {1.0, 2.0, 3.0}) {
      SCOPED_TRACE(std::string(row.kind) + " at " + std::to_string(scale));
      Workbench wb(testing::sideScene(kindNamed(row.kind), testing::regionWidths()[2], scale));
      const json out = wb.run("snapshot", {{"messages", true}});
      ASSERT_FALSE(out.contains("ocrError")) << out["ocrError"];
      int read = 0;
      for (const json& m : out["messages"]) {
        if (m["side"] == "workbench") continue;
        EXPECT_EQ(m["text"], row.text) << m.dump();
        ++read;
      }
      EXPECT_EQ(read, 4);
    }
}

}  // namespace
}  // namespace dunlin
