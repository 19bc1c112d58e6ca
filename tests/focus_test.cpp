// "focus" and "reception" against the simulated workbench.
#include <gtest/gtest.h>

#include "support/command_scenario.h"

namespace dunlin::testing {
namespace {

using nlohmann::json;

const json receptionWin = {{"kind", "reception"},
                           {"id", 5},
                           {"title", "小鹿旗舰店:客服01-接待中心"},
                           {"conversations", {{{"nick", "tb_小雨点"}}}}};
const json workbenchWin = {
    {"kind", "workbench"}, {"id", 2}, {"title", "小鹿旗舰店:客服01-千牛工作台"}};

json hiddenReception() {
  json w = receptionWin;
  w["shown"] = false;
  return w;
}

// The workbench window with its reception button set up by `button`.
json workbenchWithButton(const json& button, const json& extra = json::object()) {
  json w = workbenchWin;
  w["button"] = button;
  w.update(extra);
  return w;
}

json untrusted(json scene) {
  scene["trust"] = {{"accessibility", false}};
  return scene;
}

TEST(Focus, Outcomes) {
  struct Row {
    const char* name;
    json scene;
    json outcome;
    std::vector<std::string> writes;
  };
  const Row rows[] = {
      {"reception window after the workbench window",
       workbenchWith({workbenchWin, receptionWin}),
       {{"ok", true}, {"step", "focused"}},
       {"win5 AXMain true", "app4242 AXFocusedWindow element"}},
      {"no reception window: nothing is focused",
       workbenchWith({workbenchWin}),
       {{"ok", false},
        {"step", "no-reception-window"},
        {"titles", {"小鹿旗舰店:客服01-千牛工作台"}}},
       {}},
      {"not running", json{{"apps", json::array()}}, {{"ok", false}, {"step", "not-running"}}, {}},
      {"not trusted",
       untrusted(workbenchWith({receptionWin})),
       {{"ok", false}, {"step", "no-ax-permission"}},
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scenario s(row.scene);
    EXPECT_EQ(s.run("focus"), row.outcome);
    EXPECT_EQ(s.writes(), row.writes);
    EXPECT_TRUE(s.keys().empty());
    EXPECT_TRUE(s.presses().empty());
    EXPECT_TRUE(sameTime(s.now(), 0));  // nothing waits for the focus
  }
}

TEST(ReceptionCommand, Outcomes) {
  struct Row {
    const char* name;
    json scene;
    json outcome;
    std::vector<std::string> presses;
    double seconds;  // on the clock when it answers
  };
  const json rawBroken = {{"kind", "raw"},
                          {"title", "店-千牛工作台"},
                          {"element", {{"role", {{"error", -25205}}}, {"title", "店-千牛工作台"}}}};
  const json noticeWin = {{"kind", "notice"}};
  const std::string button = "win2/button 接待中心 0";
  const Row rows[] = {
      {"already open: the workbench is not touched",
       sim::defaultScene(),
       {{"ok", true}, {"step", "already"}},
       {},
       0},
      {"opens 800 ms after the press: third look",
       workbenchWith({hiddenReception(), workbenchWin}),
       {{"ok", true}, {"step", "opened"}},
       {button},
       0.9},
      {"button four levels down is found",
       workbenchWith({hiddenReception(), workbenchWithButton({{"depth", 4}})}),
       {{"ok", true}, {"step", "opened"}},
       {"win2/button 接待中心 0"},
       0.9},
      {"button five levels down is not",
       workbenchWith({hiddenReception(), workbenchWithButton({{"depth", 5}})}),
       {{"ok", false}, {"step", "no-button"}},
       {},
       0},
      {"a title with a trailing space does not match",
       workbenchWith({hiddenReception(), workbenchWithButton({{"title", "接待中心 "}})}),
       {{"ok", false}, {"step", "no-button"}},
       {},
       0},
      {"a refused press is no button",
       workbenchWith({hiddenReception(), workbenchWithButton({{"press", -25200}})}),
       {{"ok", false}, {"step", "no-button"}},
       {"win2/button 接待中心 -25200"},
       0},
      {"the first of two buttons in walk order, not the shallowest",
       workbenchWith(
           {hiddenReception(), workbenchWithButton({{"depth", 1}}, {{"buttons", {"接待中心"}}})}),
       {{"ok", false}, {"step", "not-opened"}},
       {"win2/buttons/0 接待中心 0"},
       6},
      {"accepted but nothing opens: twenty looks",
       workbenchWith({hiddenReception(), workbenchWithButton({{"press", "never"}})}),
       {{"ok", false}, {"step", "not-opened"}},
       {button},
       6},
      {"no workbench window",
       workbenchWith({noticeWin}),
       {{"ok", false}, {"step", "no-workbench"}, {"titles", {"千牛系统消息"}}},
       {},
       0},
      {"windows that answer to nothing, one titled like the workbench",
       workbenchWith({rawBroken}),
       {{"ok", false}, {"step", "ax-broken"}},
       {},
       0},
      {"not running",
       json{{"apps", json::array()}},
       {{"ok", false}, {"step", "not-running"}},
       {},
       0},
      {"not trusted",
       untrusted(workbenchWith({hiddenReception(), workbenchWin})),
       {{"ok", false}, {"step", "no-ax-permission"}},
       {},
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scenario s(row.scene);
    EXPECT_EQ(s.run("reception"), row.outcome);
    EXPECT_EQ(s.presses(), row.presses);
    EXPECT_TRUE(s.keys().empty());
    EXPECT_TRUE(sameTime(s.now(), row.seconds)) << s.now();
  }
}

// Looks fall 300 ms apart from the press: the first at 0.3 s, the last at 6 s.
TEST(ReceptionCommand, LooksAtTheWindowsEvery300ms) {
  struct Row {
    double openDelay;
    const char* step;
    double seconds;
  };
  const Row rows[] = {
      {0.0, "opened", 0.3}, {0.3, "opened", 0.3},      {0.31, "opened", 0.6},
      {6.0, "opened", 6.0}, {6.01, "not-opened", 6.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.openDelay);
    Scenario s(workbenchWith(
        {hiddenReception(),
         workbenchWithButton(json::object(), {{"delays", {{"open", row.openDelay}}}})}));
    EXPECT_EQ(s.run("reception")["step"], row.step);
    EXPECT_TRUE(sameTime(s.now(), row.seconds)) << s.now();
  }
}

}  // namespace
}  // namespace dunlin::testing
