// Obtaining the reception window: the four endings in their order, which
// window is inspected, and when a modal dialog stands in as its sheet.
#include <gtest/gtest.h>

#include "access_support.h"
#include "base/outcome.h"
#include "reception/acquire.h"

namespace dunlin::testing {
namespace {

// The failure outcome reception() ended with, or nullopt when it gave a record.
std::optional<json> ending(Platform& p) {
  try {
    reception(p);
  } catch (const Done& d) {
    return d.obj;
  }
  return std::nullopt;
}

json plain(const std::string& title) { return {{"kind", "plain"}, {"title", title}}; }
json receptionWindow(const std::string& title, json extra = json::object()) {
  json w = {{"kind", "reception"},
            {"title", title},
            {"conversations", {{{"nick", "甲买家"}, {"messages", {{{"text", "在吗"}}}}}}}};
  w.update(extra);
  return w;
}
json dialog(std::vector<std::string> texts, std::vector<std::string> buttons,
            json extra = json::object()) {
  json w = {{"kind", "dialog"}, {"title", "千牛"}, {"texts", texts}, {"buttons", buttons}};
  w.update(extra);
  return w;
}

const json notRunning = {{"apps", {{{"bundleId", "com.example.memo"}, {"pid", 5100}}}}};
const json unreadableWindow = {{"element", {{"role", {{"error", -25204}}}}}};

TEST(Acquire, EndingsInTheirOrder) {
  auto untrusted = [](json scene) {
    scene["trust"] = {{"accessibility", false}};
    return scene;
  };
  struct Row {
    const char* name;
    json scene;
    std::optional<json> outcome;  // nullopt: a record
  };
  const Row rows[] = {
      {"untrusted and not running", untrusted(notRunning),
       json{{"ok", false}, {"step", "no-ax-permission"}}},
      {"untrusted with a reception window", untrusted(sim::defaultScene()),
       json{{"ok", false}, {"step", "no-ax-permission"}}},
      {"not running", notRunning, json{{"ok", false}, {"step", "not-running"}}},
      {"broken window list",
       workbenchScene(json::array({receptionWindow("甲-接待中心")}),
                      {{"windowsAttr", {unreadableWindow, unreadableWindow, unreadableWindow}}}),
       // Read again, and still unreadable: the list may have hidden the window.
       json{{"ok", false},
            {"step", "ax-broken"},
            {"titles", json::array()},
            {"partial", {"titles"}},
            {"partialWhy", {"cannot-complete"}}}},
      {"no windows at all", workbenchScene(json::array()),
       json{{"ok", false}, {"step", "no-reception-window"}, {"titles", json::array()}}},
      {"window list unreadable",
       workbenchScene(json::array({receptionWindow("甲-接待中心")}),
                      {{"windowsAttr", {{"error", -25204}}}}),
       json{{"ok", false},
            {"step", "no-reception-window"},
            {"titles", json::array()},
            {"partial", {"titles"}},
            {"partialWhy", {"cannot-complete"}}}},
      {"only the workbench window",
       workbenchScene(json::array({{{"kind", "workbench"}, {"title", "甲-千牛工作台"}}})),
       json{{"ok", false}, {"step", "no-reception-window"}, {"titles", {"甲-千牛工作台"}}}},
      {"titles of every window in order",
       workbenchScene(
           json::array({plain("千牛登录"), plain("甲-千牛工作台"), plain("千牛系统消息")})),
       json{{"ok", false},
            {"step", "no-reception-window"},
            {"titles", {"千牛登录", "甲-千牛工作台", "千牛系统消息"}}}},
      {"a reception window", sim::defaultScene(), std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto d = simDesktop(row.scene);
    EXPECT_EQ(ending(*d), row.outcome);
  }
}

TEST(Acquire, OnlyTheFirstReceptionWindowIsInspectedAndItsTitleReadOnce) {
  auto d = simDesktop(workbenchScene(json::array(
      {plain("甲-千牛工作台"), receptionWindow("甲-接待台"), receptionWindow("乙-接待中心")})));
  CountingDesktop counted(*d);
  Reception r = reception(counted);
  EXPECT_EQ(pathOf(*d, r.win()), "win2");
  EXPECT_EQ(r.account, "甲");
  EXPECT_EQ(r.headerNick, "甲买家");
  EXPECT_EQ(counted.readsOf(elementAt(*d, "win3"), "AXChildren"), 0) << "the second is not walked";
  EXPECT_EQ(counted.readsOf(r.win(), "AXTitle"), 1) << "the catalogue's title is used";
  EXPECT_EQ(counted.readsNamed("AXWindows"), 1) << "the catalogue is read once";
}

TEST(Acquire, OwnSheetWinsAndDialogsAreNotLookedAt) {
  auto d = simDesktop(workbenchScene(json::array(
      {receptionWindow("甲-接待中心",
                       {{"sheet", {{"texts", {"对方已离线"}}, {"buttons", {"知道了"}}}}}),
       dialog({"确定吗？"}, {"确认", "返回修改"})})));
  CountingDesktop counted(*d);
  Reception r = reception(counted);
  EXPECT_EQ(pathOf(*d, *r.sheet), "win1/sheet");
  EXPECT_EQ(r.sheetTexts, (std::vector<std::string>{"对方已离线"}));
  ASSERT_EQ(r.sheetButtons.size(), 1u);
  EXPECT_EQ(r.sheetButtons[0].title, "知道了");
  Element dialogWindow = elementAt(*d, "win2");
  EXPECT_EQ(counted.readsOf(dialogWindow, "AXSubrole") + counted.readsOf(dialogWindow, "AXModal") +
                counted.readsOf(dialogWindow, "AXChildren"),
            0);
}

TEST(Acquire, ModalDialogStandsInAsSheetOnlyWithATitledButton) {
  struct Row {
    const char* name;
    json dialog;
    std::optional<std::string> sheet;
    std::vector<std::string> texts, buttons;
  };
  const Row rows[] = {
      {"a text and two titled buttons",
       dialog({"该订单已付款，确定继续发送吗？"}, {"确认", "返回修改"}),
       "win2",
       {"该订单已付款，确定继续发送吗？"},
       {"确认", "返回修改"}},
      {"a titled button and no text", dialog({}, {"关闭"}), "win2", {}, {"关闭"}},
      {"one text and no button", dialog({"请稍候"}, {}), std::nullopt, {}, {}},
      {"only untitled buttons", dialog({"请稍候"}, {""}), std::nullopt, {}, {}},
      {"not modal", dialog({"确定吗？"}, {"确认"}, {{"modal", false}}), std::nullopt, {}, {}},
      {"not a dialog",
       dialog({"确定吗？"}, {"确认"}, {{"subrole", "AXStandardWindow"}}),
       std::nullopt,
       {},
       {}},
      {"titled like a reception window",
       dialog({"确定吗？"}, {"确认"}, {{"title", "乙-接待中心"}}),
       std::nullopt,
       {},
       {}},
      {"titled like the workbench",
       dialog({"确定吗？"}, {"确认"}, {{"title", "千牛工作台"}}),
       std::nullopt,
       {},
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto d = simDesktop(workbenchScene(json::array({receptionWindow("甲-接待中心"), row.dialog})));
    Reception r = reception(*d);
    EXPECT_EQ(r.sheet ? std::optional<std::string>(pathOf(*d, *r.sheet)) : std::nullopt, row.sheet);
    EXPECT_EQ(r.sheetTexts, row.texts);
    std::vector<std::string> buttons;
    for (const SheetButton& b : r.sheetButtons) {
      buttons.push_back(b.title);
      EXPECT_EQ(pathOf(*d, b.el).rfind("win2/button/", 0), 0u) << "the dialog's own button";
    }
    EXPECT_EQ(buttons, row.buttons);
    EXPECT_EQ(r.headerNick, "甲买家") << "the rest is the reception window's";
    EXPECT_EQ(pathOf(*d, r.win()), "win1");
  }
}

TEST(Acquire, WindowWhoseTreeCannotBeReadStillGivesARecord) {
  auto d =
      simDesktop(workbenchScene(json::array({rawWindow({{"title", "甲-接待中心"},
                                                        {"rect", {10, 20, 1200, 900}},
                                                        {"children", {{"error", -25204}}}})})));
  EXPECT_EQ(ending(*d), std::nullopt);
  Reception r = reception(*d);
  EXPECT_EQ(r.frame(), (Rect{10, 20, 1200, 900}));
  EXPECT_EQ(r.account, "甲");
  EXPECT_EQ(r.input, std::nullopt);
  EXPECT_TRUE(r.convs.empty());
  EXPECT_EQ(r.sheet, std::nullopt);
}

}  // namespace
}  // namespace dunlin::testing
