// The text of generated messages as a snapshot reads it, at 1, 2 and 3
// pixels per point, from both sides: text beside an emoji without a stray
// mark where the emoji was, a product card's title whole at one pixel per
// point, where enlarged twice its strokes blurred into other glyphs, and a
// bubble of one glyph, which the bands alone read as nothing or as "."; and
// the default scene's messages, whose product title the engine read with
// one glyph as its likeness (瘦 as 妆) until an unsure band was read again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reply_workbench.h"
#include "side_scenes.h"

namespace dunlin {
namespace {

using nlohmann::json;

testing::MessageKind kindNamed(const std::string& name) {
  for (const testing::MessageKind& k : testing::messageKinds())
    if (k.name == name) return k;
  // Bubbles of one glyph beside the lone "!" of the generated kinds; the
  // Chinese character is read alone too, and must not take the English
  // model's reading.
  for (const char* glyph : {"?", "1", "好"})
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
      {"好", "好"},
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

TEST(MessageTexts, DefaultSceneMessagesReadAsWritten) {
  Workbench wb(Workbench::scene());
  const json out = wb.run("snapshot", {{"messages", true}});
  ASSERT_FALSE(out.contains("ocrError")) << out["ocrError"];
  std::vector<std::string> texts;
  for (const json& m : out["messages"])
    if (m["side"] != "workbench" && !m.value("picture", false))
      texts.push_back(m["text"].get<std::string>());
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "你好，这款连衣裙还有M码吗 ?", "亲，M码有货的哦，今天下单明天就能发货~",
                       "就是图上这个颜色", "法式碎花连衣裙夏季新款收腰显瘦¥189.00",
                       "好的，我拍下了，麻烦尽快发货"}));
}

}  // namespace
}  // namespace dunlin
