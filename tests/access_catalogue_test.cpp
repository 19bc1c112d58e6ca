// Finding the workbench and sorting out its windows: instances, the window
// list, the title rules, dialogs, notices, and the account of a window.
#include <gtest/gtest.h>

#include "access_support.h"
#include "desktop/catalogue.h"
#include "desktop/element.h"

namespace dunlin::testing {
namespace {

json plain(const std::string& title) { return {{"kind", "plain"}, {"title", title}}; }

// The titles and the broken flag of the first workbench instance.
std::pair<std::vector<std::string>, bool> catalogue(sim::Desktop& d) {
  std::optional<App> app = appElement(d);
  if (!app) return {{"<not running>"}, false};
  Windows w = windows(d, app->el);
  return {w.titles(), w.broken};
}

TEST(Catalogue, OnlyTheFirstListedInstanceCounts) {
  auto d = simDesktop(
      {{"apps",
        {{{"bundleId", "com.example.memo"}, {"pid", 100}, {"windows", {plain("备忘-接待中心")}}},
         {{"pid", 200}, {"active", true}, {"windows", {plain("甲-接待中心")}}},
         {{"pid", 300}, {"windows", {plain("乙-接待中心")}}}}}});
  std::optional<RunningApp> running = runningQianniu(*d);
  ASSERT_TRUE(running);
  EXPECT_EQ(running->pid, 200);
  EXPECT_TRUE(running->active);
  std::optional<App> app = appElement(*d);
  ASSERT_TRUE(app);
  EXPECT_EQ(app->running.pid, 200);
  EXPECT_EQ(catalogue(*d).first, (std::vector<std::string>{"甲-接待中心"}));

  auto none = simDesktop({{"apps", {{{"bundleId", "com.example.memo"}, {"pid", 100}}}}});
  EXPECT_EQ(runningQianniu(*none), std::nullopt);
  EXPECT_EQ(appElement(*none), std::nullopt);
}

TEST(Catalogue, WindowListAndBrokenFlag) {
  json unreadableRole = {{"element", {{"role", {{"error", -25204}}}, {"title", "甲-接待中心"}}}};
  auto window = [](const char* title) {
    return json{{"element", {{"role", "AXWindow"}, {"title", title}}}};
  };
  struct Row {
    const char* name;
    json windowsAttr;
    std::vector<std::string> titles;
    bool broken;
  };
  const Row rows[] = {
      {"three windows whose roles cannot be read",
       json::array({unreadableRole, unreadableRole, unreadableRole}),
       {},
       true},
      {"only elements that are not windows",
       json::array({{{"element", {{"role", "AXSheet"}}}}}),
       {},
       true},
      {"window list cannot be read", {{"error", -25204}}, {}, false},
      {"window list without a value", nullptr, {}, false},
      {"window list is not a list", "甲-接待中心", {}, false},
      {"window list holds something that is no element",
       json::array({window("甲-接待中心"), 5}),
       {},
       false},
      {"no windows", json::array(), {}, false},
      {"windows kept in order, others left out",
       json::array({window("乙-接待台"),
                    {{"element", {{"role", "AXSheet"}, {"title", "单"}}}},
                    unreadableRole,
                    window("甲-接待中心")}),
       {"乙-接待台", "甲-接待中心"},
       false},
      {"unreadable and non-text titles",
       json::array({{{"element", {{"role", "AXWindow"}, {"title", {{"error", -25205}}}}}},
                    {{"element", {{"role", "AXWindow"}, {"title", 7}}}},
                    {{"element", {{"role", "AXWindow"}, {"title", true}}}},
                    {{"element", {{"role", "AXWindow"}}}}}),
       {"", "7", "1", ""},
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto d = simDesktop(workbenchScene(json::array(), {{"windowsAttr", row.windowsAttr}}));
    auto [titles, broken] = catalogue(*d);
    EXPECT_EQ(titles, row.titles);
    EXPECT_EQ(broken, row.broken);
  }
}

TEST(Catalogue, ReceptionAndWorkbenchAreTheFirstOfTheirTitles) {
  auto d = simDesktop(
      workbenchScene(json::array({plain("千牛登录"), plain("甲-接待台"), plain("乙-接待中心"),
                                  plain("丙-千牛工作台"), plain("千牛工作台")})));
  Windows w = windows(*d, appElement(*d)->el);
  EXPECT_EQ(w.titles(), (std::vector<std::string>{"千牛登录", "甲-接待台", "乙-接待中心",
                                                  "丙-千牛工作台", "千牛工作台"}));
  ASSERT_TRUE(w.reception() && w.workbench());
  EXPECT_EQ(w.reception()->token(), elementAt(*d, "win2").token());
  EXPECT_EQ(w.workbench()->token(), elementAt(*d, "win4").token());

  auto none = simDesktop(workbenchScene(json::array({plain("千牛登录")})));
  Windows nw = windows(*none, appElement(*none)->el);
  EXPECT_EQ(nw.reception(), std::nullopt);
  EXPECT_EQ(nw.workbench(), std::nullopt);
}

TEST(Catalogue, TitleRules) {
  struct Row {
    const char* title;
    bool reception, workbench;
    const char* account;
  };
  const Row rows[] = {
      {"小鹿旗舰店:客服01-接待中心", true, false, "小鹿旗舰店:客服01"},
      {"甲-接待台", true, false, "甲"},
      {"接待台", true, false, ""},
      {"接待中心", true, false, ""},
      {"-接待中心", true, false, ""},
      {"a-b-接待中心", true, false, "a-b"},
      {"甲－接待中心", true, false, ""},  // a full-width hyphen is not the separator
      {"甲-千牛工作台", false, true, "甲"},
      {"我的千牛工作台", false, true, ""},
      {"千牛工作台", false, true, ""},
      {"甲-接待中心-千牛工作台", false, true, "甲-接待中心"},
      {"甲-接待中心 ", false, false, ""},
      {"接待中心-甲", false, false, ""},
      {"甲-接待台中心", false, false, ""},
      {"千牛系统消息", false, false, ""},
      {"", false, false, ""},
      // Whole characters: a prepending mark joins the tail's first character
      // into one character that straddles the cut.
      {"甲\u0600接待中心", false, false, ""},
      {"\u0600接待台", false, false, ""},
      {"甲\u0600-接待中心", true, false, ""},
      {"甲-\u0600千牛工作台", false, false, ""},
      {"👍\u200d接待中心", true, false, ""},  // a joiner joins only pictographs
      {"甲\u0301-接待中心", true, false, "甲\u0301"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.title);
    EXPECT_EQ(isReceptionTitle(row.title), row.reception);
    EXPECT_EQ(isWorkbenchTitle(row.title), row.workbench);
    EXPECT_EQ(accountInTitle(row.title), row.account);
  }
}

TEST(Catalogue, DialogIsTheFirstModalDialogOfItsOwn) {
  auto dialog = [](json extra) {
    json w = {{"kind", "dialog"}, {"texts", {"确定要关闭吗？"}}, {"buttons", {"确认"}}};
    if (extra.is_object()) w.update(extra);
    return w;
  };
  struct Row {
    const char* name;
    json windows;
    std::optional<std::string> dialog;  // its tree path
  };
  const Row rows[] = {
      {"a modal dialog", {dialog({})}, "win1"},
      {"not modal", {dialog({{"modal", false}})}, std::nullopt},
      {"modal unreadable", {dialog({{"modal", {{"error", -25205}}}})}, std::nullopt},
      {"modal without value", {dialog({{"modal", nullptr}})}, std::nullopt},
      {"modal as the integer 1", {dialog({{"modal", 1}})}, std::nullopt},
      {"modal as the text 1", {dialog({{"modal", "1"}})}, std::nullopt},
      {"not a dialog subrole", {dialog({{"subrole", "AXStandardWindow"}})}, std::nullopt},
      {"subrole unreadable",
       {dialog({{"attributes", {{"AXSubrole", {{"error", -25205}}}}}})},
       std::nullopt},
      {"a reception title", {dialog({{"title", "甲-接待中心"}})}, std::nullopt},
      {"a reception title without account", {dialog({{"title", "接待台"}})}, std::nullopt},
      {"a workbench title", {dialog({{"title", "千牛工作台"}})}, std::nullopt},
      {"the first of two", {dialog({{"title", "一"}}), dialog({{"title", "二"}})}, "win1"},
      {"after ones that do not qualify",
       {plain("甲-接待中心"), dialog({{"modal", false}}), dialog({{"title", "三"}})},
       "win3"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto d = simDesktop(workbenchScene(row.windows));
    std::optional<Element> found = windows(*d, appElement(*d)->el).dialog(*d);
    EXPECT_EQ(found ? std::optional<std::string>(pathOf(*d, *found)) : std::nullopt, row.dialog);
  }
}

TEST(Catalogue, NoticeIsTheFirstNoticeThatIsNotMinimised) {
  json notice = {{"kind", "notice"}, {"texts", {"您有1条新的系统通知"}}};
  auto with = [&](json extra) {
    json w = notice;
    if (extra.is_object()) w.update(extra);
    return w;
  };
  struct Row {
    const char* name;
    json windows;
    std::optional<std::string> notice;
  };
  const Row rows[] = {
      {"one notice", {notice}, "win1"},
      {"a minimised one skipped", {with({{"minimized", true}}), notice}, "win2"},
      {"only minimised ones", {with({{"minimized", true}})}, std::nullopt},
      {"minimised unreadable counts as shown",
       {with({{"attributes", {{"AXMinimized", {{"error", -25205}}}}}}), notice},
       "win1"},
      {"minimised as text counts as shown",
       {with({{"attributes", {{"AXMinimized", "1"}}}})},
       "win1"},
      {"minimised without value counts as shown",
       {with({{"attributes", {{"AXMinimized", nullptr}}}})},
       "win1"},
      {"the exact title only",
       {with({{"title", "千牛系统消息 "}}), with({{"title", "千牛系统消息1"}})},
       std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto d = simDesktop(workbenchScene(row.windows));
    std::optional<Element> found = windows(*d, appElement(*d)->el).notice(*d);
    EXPECT_EQ(found ? std::optional<std::string>(pathOf(*d, *found)) : std::nullopt, row.notice);
  }
}

// A radio button of the top strip: `dy` points below the window's top edge.
json radio(const std::string& title, double dy, json value = 0) {
  return {{"role", "AXRadioButton"},
          {"title", title},
          {"value", value},
          {"rect", {300, 200 + dy, 80, 24}}};
}

// `inner` wrapped in `levels` groups.
json nested(json inner, int levels) {
  for (int i = 0; i < levels; ++i)
    inner = {{"role", "AXGroup"}, {"children", json::array({inner})}};
  return inner;
}

TEST(Catalogue, WindowAccountFromTheRadioButtonsOfTheTopStrip) {
  struct Row {
    const char* name;
    json children;
    std::string account;
    json frame = {100, 200, 800, 600};
  };
  const Row rows[] = {
      {"none selected: the first", {radio("甲", 10), radio("乙", 10), radio("丙", 10)}, "甲"},
      {"the selected one", {radio("甲", 10), radio("乙", 10, true), radio("丙", 10, true)}, "乙"},
      {"selected as the integer 1", {radio("甲", 10), radio("乙", 10, 1)}, "乙"},
      {"selected as the text 1", {radio("甲", 10), radio("乙", 10, "1")}, "乙"},
      {"other texts are not selected", {radio("甲", 10), radio("乙", 10, "true")}, "甲"},
      {"just inside the strip", {radio("甲", 49.9)}, "甲"},
      {"50 points down is outside", {radio("甲", 50, true), radio("乙", 10)}, "乙"},
      {"above the top edge counts", {radio("甲", -30)}, "甲"},
      {"untitled ones are skipped", {radio("", 10, true), radio("乙", 10)}, "乙"},
      {"ones without a rectangle are skipped",
       {{{"role", "AXRadioButton"}, {"title", "甲"}, {"value", true}}, radio("乙", 10)},
       "乙"},
      {"ones with a position but no size are skipped",
       {{{"role", "AXRadioButton"}, {"title", "甲"}, {"position", {300, 210}}}, radio("乙", 10)},
       "乙"},
      {"five levels down counts", {nested(radio("甲", 10), 4)}, "甲"},
      {"six levels down is beyond the walk", {nested(radio("甲", 10), 5), radio("乙", 10)}, "乙"},
      {"menu bars are never entered",
       {{{"role", "AXMenuBar"}, {"children", {radio("菜单", 0, true)}}}, radio("乙", 10)},
       "乙"},
      {"other roles do not count",
       {{{"role", "AXButton"}, {"title", "甲"}, {"rect", {300, 210, 80, 24}}}},
       ""},
      {"no radio buttons", json::array(), ""},
      {"a window without a rectangle has its top at 0",
       {{{"role", "AXRadioButton"}, {"title", "甲"}, {"rect", {0, 60, 80, 24}}},
        {{"role", "AXRadioButton"}, {"title", "乙"}, {"rect", {0, 30, 80, 24}}}},
       "乙",
       nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    json win = {{"title", "接待中心"}, {"children", row.children}};
    if (!row.frame.is_null()) win["rect"] = row.frame;
    auto d = simDesktop(workbenchScene(json::array({rawWindow(win)})));
    EXPECT_EQ(windowAccount(*d, elementAt(*d, "win1"), "接待中心"), row.account);
  }
}

TEST(Catalogue, WindowAccountFromTheTitleReadsNothing) {
  auto d = simDesktop(
      rawWindowScene(json::array({radio("乙", 10, true)}), {{"rect", {100, 200, 800, 600}}}));
  CountingDesktop counted(*d);
  EXPECT_EQ(windowAccount(counted, elementAt(*d, "win1"), "甲-千牛工作台"), "甲");
  EXPECT_EQ(counted.calls, 0);
  EXPECT_EQ(windowAccount(counted, elementAt(*d, "win1"), "千牛工作台"), "乙");
}

TEST(Catalogue, NoticeInfoFrontNeedsTheActiveAppAndAMainOrFocusedWindow) {
  struct Row {
    const char* name;
    bool appActive;
    json main, focused;
    bool front;
    int focusedReads;  // "AXFocused" is asked only when "AXMain" is not "1"
  };
  const json unreadable = {{"error", -25205}};
  const Row rows[] = {
      {"main", true, true, false, true, 0},
      {"main as text", true, "1", false, true, 0},
      {"main as integer", true, 1, false, true, 0},
      {"focused", true, false, true, true, 1},
      {"main unreadable, focused", true, unreadable, true, true, 1},
      {"neither", true, false, false, false, 1},
      {"both unreadable", true, unreadable, unreadable, false, 1},
      {"app in the background", false, true, true, false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    json scene = workbenchScene(json::array(
        {{{"kind", "notice"},
          {"attributes",
           {{"AXMain", row.main}, {"AXFocused", row.focused}, {"AXTitle", "别的标题"}}}}}));
    scene["idleSeconds"] = 12.7;
    auto d = simDesktop(scene);
    Element win = elementAt(*d, "win1");
    CountingDesktop counted(*d);
    json info = noticeInfo(counted, win, row.appActive);
    EXPECT_EQ(info, (json{{"title", "千牛系统消息"}, {"front", row.front}, {"idleSec", 12}}));
    EXPECT_EQ(counted.readsOf(win, "AXFocused"), row.focusedReads);
  }
}

}  // namespace
}  // namespace dunlin::testing
