// "history" against the simulated workbench, in-process on the virtual
// clock: what it reads against the simulator's truth of the whole
// conversation, where it leaves the view, and what stops it early.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "history_scoring.h"
#include "sim/desktop.h"
#include "support/command_scenario.h"

namespace dunlin::testing {
namespace {

using nlohmann::json;

// What the workbench was asked to do: presses and actions, writes, keys.
std::vector<std::string> acts(Scenario& s) {
  std::vector<std::string> out;
  for (const char* type : {"press", "set", "key"})
    for (const json& e : s.events(type)) out.push_back(e.dump());
  return out;
}

TEST(History, BadParametersMoveNothing) {
  const json rows[] = {
      {{"limit", 0}},           {{"limit", 501}},         {{"limit", 2.5}}, {{"limit", "10"}},
      {{"limit", true}},        {{"nick", ""}},           {{"nick", 5}},    {{"timeoutMs", -1}},
      {{"timeoutMs", "30000"}}, {{"timeoutMs", nullptr}},
  };
  for (const json& params : rows) {
    SCOPED_TRACE(params.dump());
    Scenario s(sim::defaultScene());
    const json out = s.run("history", params);
    EXPECT_EQ(out["ok"], false);
    EXPECT_EQ(out["step"], "bad-params");
    EXPECT_TRUE(out.contains("error"));
    EXPECT_EQ(acts(s), std::vector<std::string>{});
  }
}

// A conversation of `count` messages, the newest `loaded` of them loaded at
// first, older ones `page` at a time `delayMs` after the view reaches the top.
json longConversation(int count, int loaded, const json& more = json::object()) {
  static const char* const texts[] = {
      "你好，请问这款还有货吗", "亲，有的哦",    "今天下单什么时候发货", "明天就能发货",
      "可以开发票吗",           "好的",          "质量很好，下次还来",   "do you ship to Shanghai",
      "麻烦帮我改一下地址",     "已经给您备注了"};
  json s = sim::defaultScene();
  json& conv = s["apps"][0]["windows"][0]["conversations"][0];
  json messages = json::array();
  for (int i = 0; i < count; ++i) {
    json m = {{"from", i % 3 == 1 ? "seller" : "buyer"}};
    if (i % 11 == 4) m["time"] = "10:" + std::to_string(10 + i % 50);
    if (i % 13 == 7)
      m["picture"] = i;
    else if (i % 17 == 9)
      m["text"] = "好的";  // the same short answer again and again: each stays one message
    else
      m["text"] = std::string(texts[i % std::size(texts)]) + " " + std::to_string(i);
    messages.push_back(std::move(m));
  }
  conv["messages"] = messages;
  conv["history"] = {{"loaded", loaded}, {"page", loaded}, {"delayMs", 300}};
  conv.update(more);
  return s;
}

// Where the open conversation's view stands: "scroll" (points up from the
// bottom) and "value" (the scroll bar's).
json openView(Scenario& s) {
  const json state = s.sim().control({{"op", "state"}});
  for (const json& v : state["views"]["1"])
    if (v.value("open", false)) return v;
  return nullptr;
}

json truthAll(Scenario& s) { return s.sim().control({{"op", "truth"}, {"all", true}})["all"]; }

std::vector<std::string> textsOf(const json& messages) {
  std::vector<std::string> out;
  for (const json& m : messages) out.push_back(m.value("text", ""));
  return out;
}

void expectTrue(const json& truth, const json& messages) {
  const HistoryScore score = scoreHistory(truth, messages);
  for (const std::string& f : score.faults) std::printf("  %s\n", f.c_str());
  EXPECT_EQ(score.found, score.messages);
  EXPECT_EQ(score.sideRight, score.messages);
  EXPECT_EQ(score.extra, 0);
  // The reader's own misreads (it reads 帮我 as 帮有我) are not the read's.
  EXPECT_GE(score.charShare(), 0.98);
}

// One conversation read from a view scrolled up (older messages loading
// under the read), then whole from the bottom, then only its newest
// messages, on a workbench that handles every act a little late; the view
// is put back each time.
TEST(History, ReadsTheConversationAndPutsTheViewBack) {
  json scene = longConversation(36, 20, {{"scroll", 300}});
  scene["apps"][0]["lag"] = 0.15;
  Scenario s(scene);
  const json above = s.run("history", {{"limit", 500}});
  ASSERT_EQ(above["ok"], true) << above.dump();
  EXPECT_EQ(above["step"], "start");
  EXPECT_EQ(above["restored"], true);
  EXPECT_EQ(openView(s)["scroll"], 300);

  ASSERT_EQ(
      s.sim()
          .control(
              {{"op", "set"}, {"path", "/apps/0/windows/0/conversations/0/scroll"}, {"value", 0}})
          .value("ok", false),
      true);
  const json whole = s.run("history", {{"limit", 500}});
  ASSERT_EQ(whole["ok"], true) << whole.dump();
  EXPECT_EQ(whole.value("partialWhy", json()), json());
  EXPECT_EQ(whole["step"], "start");
  EXPECT_GT(whole["pages"].get<int>(), 3);
  EXPECT_EQ(whole["restored"], true);
  EXPECT_EQ(openView(s)["scroll"], 0);
  expectTrue(truthAll(s), whole["messages"]);
  // Boxes only where the message is in view again: the newest.
  ASSERT_FALSE(whole["messages"].empty());
  EXPECT_TRUE(whole["messages"].back().contains("box"));
  EXPECT_FALSE(whole["messages"].front().contains("box"));
  // From the view scrolled up: what it showed and everything above it.
  const std::vector<std::string> all = textsOf(whole["messages"]);
  const std::vector<std::string> read = textsOf(above["messages"]);
  ASSERT_LT(read.size(), all.size());
  EXPECT_EQ(read, std::vector<std::string>(all.begin(), all.begin() + read.size()));

  const json newest = s.run("history", {{"limit", 5}});
  EXPECT_EQ(newest["step"], "limit");
  EXPECT_EQ(newest["restored"], true);
  EXPECT_EQ(textsOf(newest["messages"]), std::vector<std::string>(all.end() - 5, all.end()));

  // With a nick: opened first (with open's checks), then read; this one
  // fits its view, which has no scroll bar then.
  EXPECT_EQ(s.run("history", {{"nick", "没有这个人"}})["step"], "not-in-list");
  const json other = s.run("history", {{"nick", "快乐的橙子"}});
  EXPECT_EQ(other["opened"], true);
  EXPECT_EQ(other["header"], "快乐的橙子");
  EXPECT_EQ(other["step"], "start");
  EXPECT_EQ(other["pages"], 1);
  expectTrue(truthAll(s), other["messages"]);
}

// What changes under the read ends it with what it has.
TEST(History, EndsPartialWhenTheWindowChangesUnderIt) {
  struct Row {
    const char* name;
    json event;
    const char* why;
  };
  const Row rows[] = {
      {"a buyer's new message",
       {{"at", 0.2}, {"arrive", "tb_小雨点"}, {"message", {{"text", "还在吗"}}}},
       "new-message"},
      {"another conversation opened",
       {{"at", 0.2}, {"select", "快乐的橙子"}},
       "conversation-changed"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    json scene = longConversation(36, 10);
    scene["timeline"] = {row.event};
    Scenario s(scene);
    const json out = s.run("history", {{"limit", 500}});
    ASSERT_EQ(out["ok"], true) << out.dump();
    EXPECT_EQ(out["step"], "partial");
    EXPECT_EQ(out["partial"], json{"messages"});
    EXPECT_NE(out["partialWhy"].dump().find(row.why), std::string::npos) << out["partialWhy"];
    EXPECT_FALSE(out["messages"].empty());
    EXPECT_EQ(out["header"], "tb_小雨点");
  }
}

}  // namespace
}  // namespace dunlin::testing
