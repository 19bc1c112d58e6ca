// "open" against the simulated workbench: which keys go where, and when.
#include <gtest/gtest.h>

#include <algorithm>

#include "desktop/keys.h"
#include "support/command_scenario.h"

namespace dunlin::testing {
namespace {

using nlohmann::json;

const std::vector<std::string> fiveNicks = {"tb_小雨点", "快乐的橙子", "Lucas Chen", "morning_dew",
                                            "王阿姨的小店"};

// A reception window listing these nicks; `extra` overrides its keys.
json receptionWindow(const std::vector<std::string>& nicks, const json& extra = json::object()) {
  json convs = json::array();
  for (const std::string& n : nicks)
    convs.push_back({{"nick", n}, {"messages", {{{"from", "buyer"}, {"text", "在吗"}}}}});
  json w = {{"kind", "reception"},
            {"id", 1},
            {"title", "小鹿旗舰店:客服01-接待中心"},
            {"accounts", {"小鹿旗舰店:客服01"}},
            {"conversations", convs}};
  w.update(extra);
  return w;
}

json sceneOf(const std::vector<std::string>& nicks, const json& extra = json::object()) {
  return workbenchWith({receptionWindow(nicks, extra)});
}

const std::vector<std::string> commandL = pressesOf(keyL, kFlagCommand);
std::vector<std::string> up(int n) { return pressesOf(keyUp, 0, n); }
std::vector<std::string> down(int n) { return pressesOf(keyDown, 0, n); }

TEST(Open, OutcomesAndTheKeysBehindThem) {
  struct Row {
    const char* name;
    json scene;
    json params;
    json outcome;
    std::vector<std::string> keys;
    int lookups = -1;  // workbench lookups it survives
  };
  const std::vector<std::string> none;
  const Row rows[] = {
      {"nick missing",
       sceneOf(fiveNicks),
       json::object(),
       {{"ok", false}, {"step", "bad-params"}},
       none},
      {"nick a number",
       sceneOf(fiveNicks),
       {{"nick", 7}},
       {{"ok", false}, {"step", "bad-params"}},
       none},
      {"nick empty",
       sceneOf(fiveNicks),
       {{"nick", ""}},
       {{"ok", false}, {"step", "bad-params"}},
       none},
      {"already open, even with text in the box",
       sceneOf(fiveNicks, {{"selected", 2}, {"input", "稍等"}}),
       {{"nick", "Lucas Chen"}},
       {{"ok", true}, {"step", "already"}},
       none},
      {"unsent text in the box",
       sceneOf(fiveNicks, {{"input", "稍等"}}),
       {{"nick", "Lucas Chen"}},
       {{"ok", false}, {"step", "input-not-empty"}},
       none},
      {"nobody of that nick",
       sceneOf(fiveNicks),
       {{"nick", "nobody"}},
       {{"ok", false}, {"step", "not-in-list"}},
       none},
      {"nicks are not case-folded",
       sceneOf(fiveNicks),
       {{"nick", "lucas chen"}},
       {{"ok", false}, {"step", "not-in-list"}},
       none},
      {"nicks are not trimmed",
       sceneOf(fiveNicks),
       {{"nick", "Lucas Chen "}},
       {{"ok", false}, {"step", "not-in-list"}},
       none},
      {"a sheet over the window: its texts, and no key",
       sceneOf(fiveNicks,
               {{"sheet", {{"texts", {"提示", "当前会话已结束"}}, {"buttons", {"知道了"}}}}}),
       {{"nick", "Lucas Chen"}},
       {{"ok", false}, {"step", "sheet-open"}, {"dialog", {"提示", "当前会话已结束"}}},
       none},
      {"a sheet, and the nick already open",
       sceneOf(fiveNicks,
               {{"selected", 2}, {"sheet", {{"texts", {"提示"}}, {"buttons", {"知道了"}}}}}),
       {{"nick", "Lucas Chen"}},
       {{"ok", true}, {"step", "already"}},
       none},
      {"no reception window",
       workbenchWith({{{"kind", "workbench"}, {"title", "店-千牛工作台"}}}),
       {{"nick", "Lucas Chen"}},
       {{"ok", false}, {"step", "no-reception-window"}, {"titles", {"店-千牛工作台"}}},
       none},
      {"workbench gone before the keys",
       sceneOf(fiveNicks),
       {{"nick", "Lucas Chen"}},
       {{"ok", false}, {"step", "not-running"}},
       none,
       1},
      {"target below: Down only",
       sceneOf(fiveNicks),
       {{"nick", "王阿姨的小店"}},
       {{"ok", true}, {"step", "opened"}, {"keys", 4}},
       commandL + down(4)},
      {"target above: Up only",
       sceneOf(fiveNicks, {{"selected", 4}}),
       {{"nick", "快乐的橙子"}},
       {{"ok", true}, {"step", "opened"}, {"keys", 3}},
       commandL + up(3)},
      {"header not in the list: to the top first, uncounted",
       sceneOf(fiveNicks, {{"selected", nullptr}, {"header", "已结束的会话"}}),
       {{"nick", "Lucas Chen"}},
       {{"ok", true}, {"step", "opened"}, {"keys", 2}},
       commandL + up(6) + down(2)},
      {"header not in the list, target first: Up",
       sceneOf(fiveNicks, {{"selected", nullptr}, {"header", "已结束的会话"}}),
       {{"nick", "tb_小雨点"}},
       {{"ok", true}, {"step", "opened"}, {"keys", 1}},
       commandL + up(6) + up(1)},
      {"the first of two entries with the nick is the target",
       sceneOf({"tb_小雨点", "Tom_W", "快乐的橙子", "Tom_W"}, {{"selected", 2}}),
       {{"nick", "Tom_W"}},
       {{"ok", true}, {"step", "opened"}, {"keys", 1}},
       commandL + up(1)},
      {"header never follows: the budget of 2 * 3 + 2 keys",
       sceneOf({"tb_小雨点", "快乐的橙子", "Lucas Chen"}, {{"knobs", {{"headerFollows", false}}}}),
       {{"nick", "Lucas Chen"}},
       {{"ok", false}, {"step", "header-mismatch"}, {"header", "tb_小雨点"}, {"keys", 8}},
       commandL + down(8)},
      {"selection jumps past the target: stop at once",
       sceneOf(fiveNicks, {{"knobs", {{"moveStep", 2}}}}),
       {{"nick", "快乐的橙子"}},
       {{"ok", false}, {"step", "header-mismatch"}, {"header", "Lucas Chen"}, {"keys", 1}},
       commandL + down(1)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scenario s(row.scene);
    s.desktop().lookupsLeft = row.lookups;
    EXPECT_EQ(s.run("open", row.params), row.outcome);
    EXPECT_EQ(s.keys(), row.keys);
    EXPECT_TRUE(s.presses().empty());
    if (row.keys.empty()) {
      EXPECT_TRUE(s.writes().empty());
    }
  }
}

TEST(Open, BadParamsLeaveTheWorkbenchUnread) {
  Scenario s(sceneOf(fiveNicks));
  EXPECT_EQ(s.run("open", {{"nick", json::array({"Lucas Chen"})}}),
            json({{"ok", false}, {"step", "bad-params"}}));
  EXPECT_TRUE(s.desktop().trustChecks.empty());
}

TEST(Open, FocusesTheReceptionWindowBeforeTyping) {
  Scenario s(sceneOf(fiveNicks));
  ASSERT_EQ(s.run("open", {{"nick", "快乐的橙子"}}),
            json({{"ok", true}, {"step", "opened"}, {"keys", 1}}));
  EXPECT_EQ(s.writes(),
            (std::vector<std::string>{"win1 AXMain true", "app4242 AXFocusedWindow element"}));
  const std::vector<json> all = s.events().get<std::vector<json>>();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front()["type"], "set");
  EXPECT_TRUE(sameTime(all.front()["t"], 0));
}

TEST(Open, ReadingFailsAfterAKey) {
  json scene = sceneOf(fiveNicks);
  scene["apps"][0]["windows"].push_back({{"kind", "workbench"}, {"title", "店-千牛工作台"}});
  // The reception window closes between the first key and the first reading.
  scene["timeline"] = {{{"at", 0.6}, {"set", "/apps/0/windows/0/shown"}, {"value", false}}};
  Scenario s(scene);
  EXPECT_EQ(s.run("open", {{"nick", "Lucas Chen"}}),
            json({{"ok", false}, {"step", "no-reception-window"}, {"titles", {"店-千牛工作台"}}}));
  EXPECT_EQ(s.keys(), commandL + down(1));
}

// A sheet that comes up while the keys go is seen before the next key: the
// walk stops there and says what it saw, whether it came during the
// counted keys or during the presses up to the top.
TEST(Open, ASheetArrivingMidWalkStopsTheKeys) {
  const json sheet = {{"texts", {"提示", "网络异常"}}, {"buttons", {"确定"}}};
  struct Row {
    const char* name;
    json window;
    int keysAtMost;  // arrow presses made in all
  };
  const Row rows[] = {
      {"during the counted keys", json::object(), 2},
      {"during the presses to the top", {{"selected", nullptr}, {"header", "已结束的会话"}}, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    json scene = sceneOf(fiveNicks, row.window);
    scene["timeline"] = {{{"at", 0.7}, {"set", "/apps/0/windows/0/sheet"}, {"value", sheet}}};
    Scenario s(scene);
    const json out = s.run("open", {{"nick", "王阿姨的小店"}});
    EXPECT_EQ(out.value("step", ""), "sheet-open") << out.dump();
    EXPECT_EQ(out["dialog"], json({"提示", "网络异常"}));
    const std::vector<double> downs = s.keyDownTimes();
    ASSERT_FALSE(downs.empty());
    EXPECT_LE(static_cast<int>(downs.size()) - 1, row.keysAtMost);  // Command+L first
    int afterSheet = 0;
    for (double t : downs) afterSheet += t > 0.7;
    EXPECT_LE(afterSheet, 1);
  }
}

// A look that cannot read the window may have missed a sheet that would
// take the next key: the keys stop there as they stop on a sheet seen,
// during the counted keys or the presses up to the top.
TEST(Open, AWindowThatCannotBeReadBetweenKeysStopsThem) {
  struct Row {
    const char* name;
    json window;
  };
  const Row rows[] = {
      {"during the counted keys", json::object()},
      {"during the presses to the top", {{"selected", nullptr}, {"header", "已结束的会话"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    json scene = sceneOf(fiveNicks, row.window);
    // From then on the roles of the window's elements time out.
    const json slow = {{{"path", "win1/*"}, {"attribute", "AXRole"}, {"ms", 9000}}};
    scene["timeline"] = {{{"at", 0.7}, {"set", "/ax/slow"}, {"value", slow}}};
    Scenario s(scene);
    const json out = s.run("open", {{"nick", "王阿姨的小店"}});
    EXPECT_EQ(out.value("step", ""), "read-incomplete") << out.dump();
    const json partial = out.value("partial", json::array());
    EXPECT_NE(std::find(partial.begin(), partial.end(), "sheet"), partial.end()) << out.dump();
    EXPECT_FALSE(out.value("partialWhy", json::array()).empty()) << out.dump();
    int afterFault = 0;
    for (double t : s.keyDownTimes()) afterFault += t > 0.7;
    EXPECT_LE(afterFault, 1) << out.dump();
  }
}

// Focus, 150 ms, Command+L, 300 ms, then each arrow followed by four
// readings 150 ms apart (60 ms of the key held down come first).
TEST(Open, WaitsAndReadingsOnTheClock) {
  Scenario s(
      sceneOf({"tb_小雨点", "快乐的橙子", "Lucas Chen"}, {{"knobs", {{"headerFollows", false}}}}));
  ASSERT_EQ(s.run("open", {{"nick", "Lucas Chen"}})["keys"], 8);
  const std::vector<double> downs = s.keyDownTimes();
  ASSERT_EQ(downs.size(), 9u);
  EXPECT_TRUE(sameTime(downs[0], 0.15)) << downs[0];
  std::vector<double> readings = {0};
  for (int k = 0; k < 8; ++k) {
    const double pressed = 0.51 + 0.66 * k;
    SCOPED_TRACE("press " + std::to_string(k + 1));
    EXPECT_TRUE(sameTime(downs[k + 1], pressed)) << downs[k + 1];
    for (int r = 1; r <= 4; ++r) readings.push_back(pressed + 0.06 + 0.15 * r);
  }
  const std::vector<double>& checks = s.desktop().trustChecks;
  ASSERT_EQ(checks.size(), readings.size());
  for (std::size_t i = 0; i < checks.size(); ++i)
    EXPECT_TRUE(sameTime(checks[i], readings[i])) << "reading " << i << ": " << checks[i];
}

TEST(Open, UpToTheTopIs150msApartAndTheHeaderIsReadAfterEachCountedKey) {
  Scenario s(sceneOf(fiveNicks, {{"selected", nullptr}, {"header", "已结束的会话"}}));
  ASSERT_EQ(s.run("open", {{"nick", "快乐的橙子"}})["keys"], 1);
  const std::vector<double> downs = s.keyDownTimes();
  ASSERT_EQ(downs.size(), 8u);  // Command+L, six Ups, one Down
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(sameTime(downs[1 + i], 0.51 + 0.21 * i)) << i;
  // The uncounted keys are not followed by readings: only the start and the
  // readings after the Down (the header follows it 250 ms later).
  EXPECT_EQ(s.desktop().trustChecks.size(), 1u + 2u);
  EXPECT_TRUE(sameTime(s.now(), downs[7] + 0.06 + 0.30));
}

}  // namespace
}  // namespace dunlin::testing
