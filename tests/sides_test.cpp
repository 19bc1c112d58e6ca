// Who wrote each message, unread counts and waiting for change, on the
// simulated workbench with its ground truth.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message_scoring.h"
#include "reception/unread.h"
#include "reply_workbench.h"
#include "side_scenes.h"

namespace dunlin {
namespace {

using nlohmann::json;

json truthMessages(Workbench& wb) {
  return wb.desk->control({{"op", "truth"}, {"fresh", true}})["messages"];
}

TEST(Sides, DefaultSceneMessagesHaveTheirSidesAndGrouping) {
  Workbench wb(Workbench::scene());
  json out = wb.run("snapshot", {{"messages", true}});
  ASSERT_FALSE(out.contains("ocrError")) << out["ocrError"];
  ASSERT_TRUE(out.contains("msgs")) << "the messages imply the message region";
  const json truth = truthMessages(wb);
  ASSERT_GE(truth.size(), 8u);
  testing::SideScore s = testing::scoreSides(truth, out["msgs"], out["messages"]);
  EXPECT_EQ(s.messages, static_cast<int>(truth.size()));
  EXPECT_EQ(s.sideRight, s.messages) << ::testing::PrintToString(s.faults);
  EXPECT_EQ(s.groupedExactly, s.messages) << ::testing::PrintToString(s.faults);
  // The timestamp above the first message is its time.
  for (const json& m : out["messages"])
    if (m["side"] != "workbench") {
      EXPECT_EQ(m.value("time", ""), "10:02");
      break;
    }
}

// Every kind of message is found and placed by where it hangs, whatever it
// holds and however little room the region leaves it.
TEST(Sides, EveryKindInEveryRegionAtEveryScale) {
  for (const testing::MessageKind& kind : testing::messageKinds())
    for (const testing::RegionWidth& width : testing::regionWidths())
      for (double scale : {1.0, 2.0, 3.0}) {
        SCOPED_TRACE(std::string(kind.name) + " in a " + width.name + " region at " +
                     std::to_string(scale));
        Workbench wb(testing::sideScene(kind, width, scale));
        json out = wb.run("snapshot", {{"messages", true}});
        ASSERT_FALSE(out.contains("ocrError")) << out["ocrError"];
        const json truth = truthMessages(wb);
        ASSERT_GE(truth.size(), 2u) << "both sides in view";
        testing::SideScore s = testing::scoreSides(truth, out["msgs"], out["messages"]);
        EXPECT_EQ(s.messages, static_cast<int>(truth.size()));
        EXPECT_EQ(s.sideRight, s.messages) << ::testing::PrintToString(s.faults);
        EXPECT_EQ(s.groupedExactly, s.messages) << ::testing::PrintToString(s.faults);
      }
}

TEST(Sides, TruthTellsWhoWroteEachMessage) {
  Workbench wb(Workbench::scene());
  const json truth = truthMessages(wb);
  std::vector<std::string> sides;
  for (const json& m : truth)
    sides.push_back(m["side"].get<std::string>() + "/" + m["kind"].get<std::string>());
  EXPECT_EQ(sides, (std::vector<std::string>{"workbench/time", "buyer/text", "seller/text",
                                             "buyer/picture", "buyer/text", "seller/product",
                                             "workbench/time", "buyer/text"}));
  EXPECT_EQ(truth[1]["time"], "10:02");
  EXPECT_EQ(truth[1]["text"], "你好，这款连衣裙还有M码吗？");
  EXPECT_EQ(truth[5]["lines"].size(), 3u) << "a card: its title on two lines and its price";
}

TEST(Sides, WithoutTheParametersTheOutcomeIsUnchanged) {
  Workbench wb(Workbench::scene());
  json out = wb.run("snapshot", json::object());
  EXPECT_FALSE(out.contains("messages"));
  for (const json& c : out["convs"]) EXPECT_FALSE(c.contains("unread"));
  json wrongType = wb.run("snapshot", {{"messages", "yes"}, {"unread", 1}});
  EXPECT_EQ(wrongType, out) << "a parameter of the wrong type counts as missing";
}

// Badge counts from the tree and from the picture alone, 99+ included, at
// every pixel density; entries below the window's edge or beyond the list's
// visible part are unknown unless a badge element tells.
TEST(Sides, UnreadCountsFromElementsAndFromThePicture) {
  struct Row {
    double height;
    bool elements;
    json counts;
    json window = json::object();
  };
  const json all = {0, 2, 1, 0, 3, 100, 12, 0, 9, 0, 0, 0};
  // A virtualised list scrolled to its fourth entry keeps entries 1 to 11 in
  // the tree: entry 2 lies above the list's top, over the search field, inside
  // the window but out of sight; entry 11 lies below the window's edge.
  const json scrolled = {{"selected", 6},
                         {"reading", {{"virtualList", {{"margin", 2}, {"scroll", 3}}}}}};
  const std::vector<Row> rows = {
      {880, true, all},
      {880, false, all},
      // Entries 8 on lie below the edge of a window 600 points tall.
      {600, true, {0, 2, 1, 0, 3, 100, 12, 0, 9, nullptr, nullptr, nullptr}},
      {600, false, {0, 2, 1, 0, 3, 100, 12, 0, nullptr, nullptr, nullptr, nullptr}},
      {600, true, {2, 1, 0, 3, 100, 12, 0, 9, 0, 0, nullptr}, scrolled},
      {600, false, {nullptr, nullptr, 0, 3, 100, 12, 0, 9, 0, 0, nullptr}, scrolled},
  };
  for (double scale : {1.0, 2.0, 3.0})
    for (const Row& r : rows) {
      SCOPED_TRACE(std::to_string(scale) + " pixels per point, " +
                   (r.elements ? "badge elements" : "badges only drawn") + ", height " +
                   std::to_string(r.height) + " " + r.window.dump());
      json window = {{"knobs", {{"badgeElements", r.elements}}},
                     {"scale", scale},
                     {"frame", {160, 80, 1200, r.height}}};
      window.merge_patch(r.window);
      json s = Workbench::scene(window);
      s["apps"][0]["windows"][0]["conversations"][5]["unread"] = 150;
      s["apps"][0]["windows"][0]["conversations"][6]["unread"] = 12;
      s["apps"][0]["windows"][0]["conversations"][8]["unread"] = 9;
      Workbench wb(s);
      json out = wb.run("snapshot", {{"unread", true}});
      ASSERT_FALSE(out.contains("unreadError")) << out["unreadError"];
      json counts = json::array();
      for (const json& c : out["convs"]) counts.push_back(c.contains("unread") ? c["unread"] : "-");
      EXPECT_EQ(counts, r.counts);
      EXPECT_FALSE(out.contains("ocrMs")) << "the badges' capture is not a recognition";
    }
}

TEST(Sides, UnreadBadgeTexts) {
  struct Row {
    const char* text;
    std::optional<int> count;
  };
  const Row rows[] = {{"3", 3},
                      {"99+", 100},
                      {"12", 12},
                      {"", std::nullopt},
                      {"+", std::nullopt},
                      {"3a", std::nullopt},
                      {"10:02", std::nullopt}};
  for (const Row& r : rows) EXPECT_EQ(badgeCount(r.text), r.count) << r.text;
}

// What each kind of change makes "wait" say, on the virtual clock: the
// change happens 2 s in, a look every 500 ms sees it by 2.5 s.
TEST(Sides, WaitNamesWhatChanged) {
  struct Row {
    const char* name;
    json event;
    std::vector<std::string> changes;
  };
  const json sheet = {{"texts", {"确定要结束当前会话吗？"}}, {"buttons", {"确定", "取消"}}};
  const std::vector<Row> rows = {
      {"a message in the open conversation",
       {{"arrive", "tb_小雨点"}, {"message", {{"text", "在吗"}}}},
       {"messages"}},
      {"a message elsewhere",
       {{"arrive", "jenny0912"}, {"message", {{"text", "hello"}}}},
       {"unread", "order"}},
      {"another conversation", {{"select", "morning_dew"}}, {"messages", "header"}},
      // The sheet hangs over the top of the history, whose picture changes too.
      {"a sheet", {{"set", "/apps/0/windows/0/sheet"}, {"value", sheet}}, {"messages", "sheet"}},
      {"an unread count",
       {{"set", "/apps/0/windows/0/conversations/3/unread"}, {"value", 7}},
       {"unread"}},
      {"the window gone", {{"set", "/apps/0/windows/0/shown"}, {"value", false}}, {"window"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    json event = r.event;
    event["at"] = 2.0;
    Workbench wb(Workbench::scene(json::object(), {{"timeline", {event}}}));
    json out = wb.run("wait", {{"timeoutMs", 10000}});
    ASSERT_EQ(out["ok"], true) << out.dump();
    EXPECT_EQ(out["changes"], json(r.changes)) << out.dump();
    EXPECT_EQ(out["timedOut"], false);
    EXPECT_GE(out["waitedMs"].get<int>(), 2000);
    // Seen by the first look after it: the virtual clock moves by the pauses alone.
    EXPECT_LE(wb.desk->control({{"op", "now"}})["now"].get<double>(), 2.5 + 1e-9);
    if (r.changes[0] == "window") {
      EXPECT_FALSE(out.contains("mark"));
      EXPECT_FALSE(out.contains("convs"));
    } else {
      EXPECT_TRUE(out.contains("mark"));
      EXPECT_TRUE(out.contains("convs"));
      EXPECT_TRUE(out.contains("header"));
    }
  }
}

TEST(Sides, WaitTimesOutAndCatchesUpWithItsMark) {
  Workbench wb(Workbench::scene());
  json idle = wb.run("wait", {{"timeoutMs", 1500}, {"intervalMs", 400}});
  EXPECT_EQ(idle["timedOut"], true);
  EXPECT_EQ(idle["changes"], json::array());
  EXPECT_GE(idle["waitedMs"].get<int>(), 1500);
  json snap = wb.run("snapshot", json::object());
  for (const char* k :
       {"account", "header", "status", "win", "input", "convs", "listBox", "msgBox"})
    EXPECT_EQ(idle[k], snap[k]) << k;

  // A change between two waits is not lost when the second starts from the
  // first one's mark.
  wb.desk->control({{"op", "set"}, {"path", "/apps/0/windows/0/header"}, {"value", "别人"}});
  const double before = wb.desk->control({{"op", "now"}})["now"].get<double>();
  json caught = wb.run("wait", {{"timeoutMs", 5000}, {"since", idle["mark"]}});
  EXPECT_EQ(caught["changes"], json({"header"}));
  EXPECT_EQ(wb.desk->control({{"op", "now"}})["now"].get<double>(), before)
      << "seen by the first look, before any pause";
  EXPECT_EQ(caught["header"], "别人");
}

TEST(Sides, WaitOnAMissingWindowFailsAsASnapshotDoes) {
  json window = {{"shown", false}};
  Workbench wb(Workbench::scene(window));
  json out = wb.run("wait", {{"timeoutMs", 1000}});
  EXPECT_EQ(out["ok"], false);
  EXPECT_EQ(out["step"], "no-reception-window");
}

}  // namespace
}  // namespace dunlin
