// "verify" against the simulated workbench's own truth, over the kinds of
// message a conversation holds, and the comparison of recognised text with a
// reply: near misses never match.
#include <gtest/gtest.h>

#include "commands/reply_match.h"
#include "reply_workbench.h"

namespace dunlin {
namespace {

using nlohmann::json;

TEST(ReplyMatch, FoldsOnlyWhatTheScreenDrawsAlike) {
  struct Row {
    const char* recognised;
    const char* reply;
    ReplyMatch match;
  };
  const std::vector<Row> rows = {
      {"亲，今天就发货", "亲，今天就发货", ReplyMatch::same},
      {"亲,今天就 发货", "亲，今天就发货", ReplyMatch::same},  // widths, spaces
      {"亲今天就发货~", "亲，今天就发货", ReplyMatch::same},   // punctuation
      {"好的", "好的😊", ReplyMatch::same},                     // emoji are not read
      {"己经为您备注", "已经为您备注", ReplyMatch::same},      // glyphs drawn alike
      {"Order 1OO86 ships", "Order 10086 ships", ReplyMatch::same},
      {"ＯＫ", "OK", ReplyMatch::same},
      {"价格¥189.00", "价格 ¥189.00", ReplyMatch::same},
      // Near misses: maybe the reply misread, never the reply.
      {"亲，明天就发货", "亲，今天就发货", ReplyMatch::near},
      {"亲，今天发货", "亲，今天就发货", ReplyMatch::near},
      {"Order 10087 ships", "Order 10086 ships", ReplyMatch::near},
      {"价格1890", "价格18.90", ReplyMatch::near},  // a point between digits counts
      {"50", "50%", ReplyMatch::near},
      {"¥189", "$189", ReplyMatch::near},
      {"今天就发货哦，亲，快递是顺丰", "今天就发货哦", ReplyMatch::near},  // two bubbles as one
      // Others.
      {"好的", "不好", ReplyMatch::other},
      {"亲，退货地址已经发到您的订单留言里啦", "亲，今天就发货", ReplyMatch::other},
      {"", "你好", ReplyMatch::other},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.recognised) + " / " + r.reply);
    EXPECT_EQ(matchReply(r.recognised, r.reply), r.match)
        << foldedReply(r.recognised) << " / " << foldedReply(r.reply);
  }
}

// One conversation with every kind of message the seller's side shows.
json kindsScene() {
  json s = Workbench::scene();
  json& conv = s["apps"][0]["windows"][0]["conversations"][0];
  conv["messages"] = json::array({
      {{"from", "buyer"}, {"time", "10:02"}, {"text", "请问什么时候发货"}},
      {{"from", "seller"}, {"text", "亲，今天下午就为您发货哦"}},
      {{"from", "seller"},
       {"text", "亲，这款是纯棉面料，机洗手洗都可以，建议冷水轻柔洗涤，不要暴晒哦"}},
      {{"from", "seller"}, {"text", "OK, order 10086 ships at 5pm"}},
      {{"from", "seller"}, {"text", "好的😊"}},
      {{"from", "seller"}, {"picture", 17}, {"size", {120, 90}}},
      {{"from", "seller"},
       {"product", {{"title", "法式碎花连衣裙"}, {"price", "¥189.00"}, {"seed", 23}}}},
      {{"from", "seller"}, {"text", "稍等，我帮您查一下"}, {"delivery", "pending"}},
      {{"from", "seller"}, {"text", "已经为您备注了"}, {"delivery", "failed"}},
  });
  s["apps"][0]["windows"][0]["frame"] = {0, 0, 1200, 1000};
  return s;
}

TEST(Verify, TellsEachKindOfMessageAgainstTheWorkbenchsTruth) {
  Workbench wb(kindsScene());
  const json truth = wb.desk->control({{"op", "truth"}, {"fresh", true}})["messages"];
  std::vector<std::string> shown;
  for (const json& m : truth) shown.push_back(m.value("text", ""));
  for (const char* t : {"亲，今天下午就为您发货哦", "稍等，我帮您查一下", "已经为您备注了",
                        "OK, order 10086 ships at 5pm"})
    ASSERT_NE(std::find(shown.begin(), shown.end(), t), shown.end()) << t << " is in view";

  struct Row {
    const char* text;
    const char* step;
  };
  const std::vector<Row> rows = {
      {"亲，今天下午就为您发货哦", "delivered"},
      {"亲,今天下午就为您发货哦", "delivered"},
      {"亲，这款是纯棉面料，机洗手洗都可以，建议冷水轻柔洗涤，不要暴晒哦", "delivered"},
      {"OK, order 10086 ships at 5pm", "delivered"},
      {"稍等，我帮您查一下", "pending"},
      {"已经为您备注了", "failed"},
      // Near misses: never found.
      {"亲，明天下午就为您发货哦", "unknown"},
      {"亲，今天下午为您发货哦", "unknown"},
      {"OK, order 10087 ships at 5pm", "unknown"},

      // The buyer's words are no reply; a reply never sent is absent.
      {"请问什么时候发货", "absent"},
      {"这是一句从来没有发过的话", "absent"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    const json out = wb.run("verify", {{"nick", "tb_小雨点"}, {"text", r.text}});
    EXPECT_EQ(out.value("step", ""), r.step) << out;
    EXPECT_TRUE(out.value("ok", false)) << out;
    if (std::string(r.step) == "unknown") {
      EXPECT_EQ(out.value("reason", ""), "unsure") << out;
    }
  }
  // An emoji is read as nothing (found) or, where an emoji font draws it, as
  // some character (close, so unknown); never absent.
  const json emoji = wb.run("verify", {{"nick", "tb_小雨点"}, {"text", "好的😊"}});
  const std::string step = emoji.value("step", "");
  EXPECT_TRUE(step == "delivered" || (step == "unknown" && emoji["reason"] == "unsure")) << emoji;
  EXPECT_TRUE(wb.log(Workbench::allWrites).empty()) << "verify reads only";
}

TEST(Verify, OpensNothingUnlessAsked) {
  Workbench wb(Workbench::scene());
  const json params = {{"nick", "快乐的橙子"}, {"text", "亲，在的"}};
  const json out = wb.run("verify", params);
  EXPECT_EQ(out, json::parse(R"({"ok":true,"step":"unknown","reason":"not-shown",
                                 "header":"tb_小雨点"})"));
  EXPECT_TRUE(wb.log(Workbench::allWrites).empty());

  json opening = params;
  opening["open"] = true;
  const json opened = wb.run("verify", opening);
  EXPECT_EQ(opened.value("opened", false), true) << opened;
  EXPECT_EQ(opened.value("step", ""), "absent") << opened;
  EXPECT_EQ(wb.run("verify", {{"nick", "快乐的橙子"}}),
            json::parse(R"({"ok":false,"step":"bad-params"})"));
}

TEST(Verify, WithoutAPictureItCannotTell) {
  Workbench wb(Workbench::scene(json::object(), {{"capture", {{"error", "无法截图"}}}}));
  const json out = wb.run("verify", {{"nick", "tb_小雨点"}, {"text", "亲，在的"}});
  EXPECT_EQ(out.value("step", ""), "unknown");
  EXPECT_EQ(out.value("reason", ""), "no-picture");
  EXPECT_TRUE(out.contains("ocrError"));
}

}  // namespace
}  // namespace dunlin
