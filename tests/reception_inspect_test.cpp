// The inspection rules, one table per rule, with elements just inside and
// just outside every threshold (raw element trees), and the default
// desktop's reception window inspecting to exactly its model.
#include <gtest/gtest.h>

#include <cstdio>

#include "access_support.h"
#include "desktop/element.h"
#include "layout.h"
#include "reception/inspect.h"

namespace dunlin::testing {
namespace {

std::string show(const std::optional<Rect>& r) {
  if (!r) return "none";
  char buf[160];
  std::snprintf(buf, sizeof buf, "(%g, %g, %g, %g)", r->x, r->y, r->width, r->height);
  return buf;
}

// An element of a role at a rectangle; `extra` adds or replaces keys.
json at(const std::string& role, double x, double y, double w, double h,
        json extra = json::object()) {
  json e = {{"role", role}, {"rect", {x, y, w, h}}};
  e.update(extra);
  return e;
}
json named(const std::string& name, json e) {
  e["name"] = name;
  return e;
}
json text(const std::string& value, double x, double y, double w = 100, double h = 20) {
  return at("AXStaticText", x, y, w, h, {{"value", value}});
}

// One inspection of a raw reception window whose frame is `frame`.
struct Inspected {
  std::unique_ptr<sim::Desktop> desktop;
  Reception r;

  std::string path(const std::optional<Element>& el) const {
    return el ? pathOf(*desktop, *el) : "none";
  }
};

Inspected inspectWindow(const json& children, const json& frame = {0, 0, 1200, 900}) {
  json win = {{"title", "甲-接待中心"}, {"children", children}};
  if (!frame.is_null()) win["rect"] = frame;
  auto d = simDesktop(workbenchScene(json::array({rawWindow(win)})));
  Element el = elementAt(*d, "win1");
  Reception r = inspect(*d, el, "甲-接待中心");
  return {std::move(d), std::move(r)};
}

TEST(Inspect, InputIsTheFirstWidestTextAreaWiderThan200) {
  struct Row {
    const char* name;
    json children;
    std::string input;
  };
  const Row rows[] = {
      {"exactly 200 wide", {named("a", at("AXTextArea", 0, 600, 200, 80))}, "none"},
      {"just wider", {named("a", at("AXTextArea", 0, 600, 200.5, 80))}, "win1/a"},
      {"equal widths: the first",
       {named("a", at("AXTextArea", 0, 600, 300, 80)),
        named("b", at("AXTextArea", 0, 700, 300, 80))},
       "win1/a"},
      {"a wider one later",
       {named("a", at("AXTextArea", 0, 600, 300, 80)),
        named("b", at("AXTextArea", 0, 700, 300.5, 80))},
       "win1/b"},
      {"a narrower one later",
       {named("a", at("AXTextArea", 0, 600, 301, 80)),
        named("b", at("AXTextArea", 0, 700, 300, 80))},
       "win1/a"},
      {"negative width counts as its size",
       {named("a", at("AXTextArea", 600, 600, -300, 80))},
       "win1/a"},
      {"no size", {named("a", {{"role", "AXTextArea"}, {"position", {0, 600}}})}, "none"},
      {"deeper first in walk order wins",
       {{{"role", "AXGroup"}, {"children", {named("deep", at("AXTextArea", 0, 600, 400, 80))}}},
        named("b", at("AXTextArea", 0, 700, 400, 80))},
       "win1/0/deep"},
      {"a text field is no input", {named("a", at("AXTextField", 0, 600, 500, 30))}, "none"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Inspected in = inspectWindow(row.children);
    EXPECT_EQ(in.path(in.r.input), row.input);
  }
}

// A split view from y 100 to 800, x 100 to 700, as the message rules use it.
json split(double x = 100, double y = 100, double w = 600, double h = 700,
           json extra = json::object()) {
  return at("AXSplitGroup", x, y, w, h, extra);
}
json grow(double x, double y, double w, double h) { return at("AXGrowArea", x, y, w, h); }
json input(double y) { return at("AXTextArea", 100, y, 600, 120); }

TEST(Inspect, MessageRegionFromTheTopmostGrowAreaOrTheInput) {
  struct Row {
    const char* name;
    json children;
    std::optional<Rect> msgBox;
  };
  const Row rows[] = {
      {"grow area more than 80 below the top",
       {split(), grow(100, 180.5, 600, 8)},
       Rect{100, 100, 600, 80.5}},
      {"grow area exactly 80 below: the input decides",
       {split(), grow(100, 180, 600, 8), input(600)},
       Rect{100, 100, 600, 460}},
      {"grow area exactly 80 below and no input", {split(), grow(100, 180, 600, 8)}, std::nullopt},
      {"no grow area: input from y 600", {split(), input(600)}, Rect{100, 100, 600, 460}},
      {"input exactly 80 below", {split(), input(180)}, std::nullopt},
      {"input just more than 80 below", {split(), input(180.5)}, Rect{100, 100, 600, 40.5}},
      {"the topmost grow area of several",
       {split(), grow(100, 400, 600, 8), grow(100, 300, 600, 8)},
       Rect{100, 100, 600, 200}},
      {"the topmost decides even when it fails",
       {split(), grow(100, 500, 600, 8), grow(90, 90, 20, 20), input(600)},
       Rect{100, 100, 600, 460}},
      {"centre on the bottom edge is outside",
       {split(), grow(100, 790, 600, 20), input(600)},
       Rect{100, 100, 600, 460}},
      {"centre just above the bottom edge is inside",
       {split(), grow(100, 789.5, 600, 20), input(600)},
       Rect{100, 100, 600, 689.5}},
      {"centre on the right edge is outside", {split(), grow(690, 400, 20, 8)}, std::nullopt},
      {"centre on the left edge is inside",
       {split(), grow(90, 400, 20, 8)},
       Rect{100, 100, 600, 300}},
      {"centre above the top edge is outside", {split(), grow(100, 90, 600, 19.9)}, std::nullopt},
      {"no split group: nothing", {grow(100, 400, 600, 8), input(600)}, std::nullopt},
      {"the first widest split group",
       {split(100, 100, 600, 700), split(0, 200, 600, 700), grow(100, 400, 600, 8)},
       Rect{100, 100, 600, 300}},
      {"a wider split group later",
       {split(100, 100, 600, 700), split(0, 200, 600.5, 700), grow(100, 400, 600, 8)},
       Rect{0, 200, 600.5, 200}},
      {"a split group without a rectangle is none",
       {{{"role", "AXSplitGroup"}}, grow(100, 400, 600, 8)},
       std::nullopt},
      {"a standardised split group",
       {split(700, 800, -600, -700), grow(100, 400, 600, 8)},
       Rect{100, 100, 600, 300}},
      {"grow areas anywhere in the tree",
       {split(100, 100, 600, 700,
              {{"children", {{{"role", "AXGroup"}, {"children", {grow(100, 300, 600, 8)}}}}}})},
       Rect{100, 100, 600, 200}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Inspected in = inspectWindow(row.children);
    EXPECT_EQ(show(in.r.msgBox), show(row.msgBox));
  }
}

TEST(Inspect, SidePanelIsTheTallestUntitledGroupRightOfTheSplitView) {
  auto group = [](double x, double w, double h, json extra = json::object()) {
    return at("AXGroup", x, 100, w, h, extra);
  };
  struct Row {
    const char* name;
    json children;
    std::optional<Rect> sideBox;
  };
  // The split view ends at x 700: a candidate must start at 696 or further right.
  const Row rows[] = {
      {"360 by 400 at the edge less 4", {split(), group(696, 360, 400)}, Rect{696, 100, 360, 400}},
      {"just too far left", {split(), group(695.5, 360, 400)}, std::nullopt},
      {"640 by 800", {split(), group(700, 640, 800)}, Rect{700, 100, 640, 800}},
      {"just too narrow", {split(), group(700, 359.5, 400)}, std::nullopt},
      {"just too wide", {split(), group(700, 640.5, 400)}, std::nullopt},
      {"just too low", {split(), group(700, 360, 399.5)}, std::nullopt},
      {"a titled group is not a candidate",
       {split(), group(700, 360, 400, {{"title", "客户信息"}})},
       std::nullopt},
      {"the tallest",
       {split(), group(700, 360, 400), group(710, 360, 500)},
       Rect{710, 100, 360, 500}},
      {"equal heights: the first",
       {split(), group(700, 360, 500), group(710, 400, 500)},
       Rect{700, 100, 360, 500}},
      {"a tall one too far left does not count",
       {split(), group(100, 600, 800), group(700, 360, 400)},
       Rect{700, 100, 360, 400}},
      {"no split group: none", {group(700, 360, 400)}, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Inspected in = inspectWindow(row.children);
    EXPECT_EQ(show(in.r.sideBox), show(row.sideBox));
  }
}

json entry(const std::string& nick, double y, double w = 240, double h = 64,
           json actions = {"AXPress", "AXShowMenu"}) {
  return at("AXGroup", 64, y, w, h, {{"title", nick}, {"actions", actions}});
}

TEST(Inspect, ConversationEntriesAreTitledPressableGroupsOfEntrySize) {
  struct Row {
    const char* name;
    json child;
    bool entry;
  };
  const Row rows[] = {
      {"180 by 36", entry("甲", 120, 180, 36), true},
      {"320 by 90", entry("甲", 120, 320, 90), true},
      {"179.5 wide", entry("甲", 120, 179.5, 50), false},
      {"320.5 wide", entry("甲", 120, 320.5, 50), false},
      {"35.5 high", entry("甲", 120, 200, 35.5), false},
      {"90.5 high", entry("甲", 120, 200, 90.5), false},
      {"negative size counts as its size", entry("甲", 184, -240, -64), true},
      {"untitled", entry("", 120), false},
      {"titled without AXPress", entry("甲", 120, 240, 64, {"AXShowMenu"}), false},
      {"actions unreadable", entry("甲", 120, 240, 64, {{"error", -25204}}), false},
      {"a button is no entry",
       at("AXButton", 64, 120, 240, 64, {{"title", "甲"}, {"actions", {"AXPress"}}}), false},
      {"no rectangle", {{"role", "AXGroup"}, {"title", "甲"}, {"actions", {"AXPress"}}}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Inspected in = inspectWindow(json::array({row.child}));
    ASSERT_EQ(in.r.convs.size(), row.entry ? 1u : 0u);
    EXPECT_EQ(in.r.convBox.has_value(), row.entry);
    if (row.entry) {
      EXPECT_EQ(in.r.convs[0].nick, "甲");
      EXPECT_EQ(in.path(in.r.convs[0].el), "win1/0");
    }
  }
}

TEST(Inspect, EntryBadgesAreSmallCountTextsInTheUpperHalfAtMostThreeLevelsDown) {
  // The entry 甲 spans y 120 to 184: its upper half ends at 152.
  auto badge = [](const std::string& value, double y = 124, double w = 20, double h = 16) {
    return at("AXStaticText", 260, y, w, h, {{"value", value}});
  };
  auto in = [](json child) { return at("AXGroup", 64, 120, 240, 64, {{"children", {child}}}); };
  auto withChildren = [](json children) {
    json e = entry("甲", 120);
    e["children"] = std::move(children);
    return e;
  };
  struct Row {
    const char* name;
    json children;
    std::optional<int> count;
  };
  const Row rows[] = {
      {"a count", {badge("3")}, 3},
      {"past what it shows", {badge("99+")}, 100},
      {"three levels down", {in(in(badge("4")))}, 4},
      {"four levels down", {in(in(in(badge("4"))))}, std::nullopt},
      {"32 by 24", {badge("5", 124, 32, 24)}, 5},
      {"33 wide", {badge("5", 124, 33, 16)}, std::nullopt},
      {"25 high", {badge("5", 124, 20, 25)}, std::nullopt},
      {"its middle on the upper half's edge", {badge("6", 144, 20, 16)}, std::nullopt},
      {"not a count", {badge("新")}, std::nullopt},
      {"no box", {{{"role", "AXStaticText"}, {"value", "7"}}}, std::nullopt},
      {"a button is no badge", {at("AXButton", 260, 124, 20, 16, {{"value", "7"}})}, std::nullopt},
      {"the first that passes", {badge("8", 124, 40, 16), in(badge("9")), badge("2")}, 9},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Inspected got = inspectWindow(json::array({withChildren(row.children)}));
    ASSERT_EQ(got.r.convs.size(), 1u);
    ASSERT_EQ(got.r.badges.size(), 1u);
    EXPECT_EQ(got.r.badges[0], row.count);
  }
  // A title that reads as a count is the entry's own, not a badge; each
  // entry has its own, in entry order.
  json numbered = entry("12", 200);
  numbered["children"] = {at("AXStaticText", 80, 204, 20, 16, {{"value", "12"}})};
  Inspected two = inspectWindow({withChildren({badge("3")}), numbered});
  ASSERT_EQ(two.r.convs.size(), 2u);
  EXPECT_EQ(two.r.badges, (std::vector<std::optional<int>>{3, std::nullopt}));
}

TEST(Inspect, ConversationListRegionRunsToNearTheWindowBottom) {
  struct Row {
    const char* name;
    json children;
    json frame;
    std::optional<Rect> convBox;
  };
  const Row rows[] = {
      {"entries from 120 to 420 in a window to 900",
       {entry("甲", 120, 240, 90), entry("乙", 210, 240, 90), entry("丙", 330, 240, 90)},
       {0, 0, 1200, 900},
       Rect{64, 120, 240, 772}},
      {"entries reaching the window bottom",
       {entry("甲", 120, 240, 90), entry("乙", 810, 240, 90)},
       {0, 0, 1200, 900},
       Rect{64, 120, 240, 780}},
      {"a window further down the screen",
       {entry("甲", 170, 240, 64)},
       {100, 50, 1200, 900},
       Rect{64, 170, 240, 772}},
      {"the union of entries of different widths",
       {entry("甲", 120, 200, 64),
        at("AXGroup", 30, 200, 250, 64, {{"title", "乙"}, {"actions", {"AXPress"}}})},
       {0, 0, 1200, 900},
       Rect{30, 120, 250, 772}},
      {"a window without a rectangle counts as zero",
       {entry("甲", 120, 240, 64)},
       nullptr,
       Rect{64, 120, 240, 64}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Inspected in = inspectWindow(row.children, row.frame);
    EXPECT_EQ(show(in.r.convBox), show(row.convBox));
  }
}

TEST(Inspect, EntriesKeepWalkOrderWithTheirBoxes) {
  Inspected in =
      inspectWindow({entry("甲", 300),
                     {{"role", "AXList"}, {"children", {entry("乙", 120), entry("丙", 184)}}},
                     entry("丁", 248)});
  std::vector<std::string> nicks;
  for (const ConvEntry& e : in.r.convs) nicks.push_back(e.nick + show(e.box));
  EXPECT_EQ(nicks, (std::vector<std::string>{"甲(64, 300, 240, 64)", "乙(64, 120, 240, 64)",
                                             "丙(64, 184, 240, 64)", "丁(64, 248, 240, 64)"}));
}

// The forward button at x 1000 to 1080, middle y 115.
json forward(double y = 100, std::string title = "转发当前用户") {
  return at("AXButton", 1000, y, 80, 30, {{"title", title}, {"actions", {"AXPress"}}});
}

TEST(Inspect, HeaderIsTheLeftmostTextOnTheForwardButtonsRow) {
  struct Row {
    const char* name;
    json children;
    std::string headerNick;
    json frame = {0, 0, 1200, 900};
  };
  const Row rows[] = {
      {"on the row", {forward(), text("甲", 400, 105)}, "甲"},
      {"middle y 7.9 apart", {forward(), text("甲", 400, 112.9)}, "甲"},
      {"middle y exactly 8 apart", {forward(), text("甲", 400, 113)}, ""},
      {"middle y 8 apart above", {forward(), text("甲", 400, 97)}, ""},
      {"right edge just left of the button", {forward(), text("甲", 899.9, 105)}, "甲"},
      {"right edge touching the button", {forward(), text("甲", 900, 105)}, ""},
      {"starting just right of 300", {forward(), text("甲", 300.1, 105)}, "甲"},
      {"starting exactly 300 right of the window's left edge",
       {forward(), text("甲", 300, 105)},
       ""},
      {"the window's left edge moves the limit",
       {forward(), text("甲", 350, 105)},
       "",
       {100, 0, 1200, 900}},
      {"the leftmost of two", {forward(), text("乙", 600, 105), text("甲", 400, 105)}, "甲"},
      {"equal left edges: the first",
       {forward(), text("甲", 400, 105), text("乙", 400, 100)},
       "甲"},
      {"no forward button", {text("甲", 400, 105)}, ""},
      {"a button with another title", {forward(100, "转发当前用户 "), text("甲", 400, 105)}, ""},
      {"the last forward button wins",
       {forward(100), forward(500), text("甲", 400, 105), text("乙", 400, 505)},
       "乙"},
      {"an empty text is no candidate",
       {forward(), text("", 350, 105), text("乙", 400, 105)},
       "乙"},
      {"a forward button without a rectangle stands at zero",
       {at("AXButton", 0, 0, 0, 0, {{"title", "转发当前用户"}, {"rect", nullptr}}),
        text("甲", 400, -10)},
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    json children = row.children;
    for (json& c : children)
      if (c.contains("rect") && c["rect"].is_null()) c.erase("rect");
    Inspected in = inspectWindow(children, row.frame);
    EXPECT_EQ(in.r.headerNick, row.headerNick);
    EXPECT_EQ(in.r.header.has_value(), !row.headerNick.empty());
    if (in.r.header) {
      EXPECT_EQ(str(*in.desktop, *in.r.header, "AXValue"), row.headerNick);
    }
  }
}

TEST(Inspect, StatusIsTheLeftmostStatusWordOfTheTopStrip) {
  struct Row {
    const char* name;
    json children;
    std::string status;
    json frame = {0, 0, 1200, 900};
  };
  const Row rows[] = {
      {"在线", {text("在线", 10, 60)}, "在线"},
      {"挂起", {text("挂起", 10, 60)}, "挂起"},
      {"离线", {text("离线", 10, 60)}, "离线"},
      {"忙碌", {text("忙碌", 10, 60)}, "忙碌"},
      {"other words are not status", {text("在线中", 10, 60), text("online", 10, 60)}, ""},
      {"top just inside the strip", {text("在线", 10, 129.9)}, "在线"},
      {"top exactly 130 down", {text("在线", 10, 130)}, ""},
      {"above the window counts", {text("忙碌", 10, -20)}, "忙碌"},
      {"the strip follows the window", {text("在线", 10, 170)}, "在线", {0, 50, 1200, 900}},
      {"the leftmost wins", {text("忙碌", 300, 60), text("在线", 10, 60)}, "在线"},
      {"the leftmost wins either way", {text("在线", 300, 60), text("忙碌", 10, 60)}, "忙碌"},
      {"equal left edges: the first", {text("挂起", 10, 60), text("在线", 10, 80)}, "挂起"},
      {"an outside one further left does not count",
       {text("离线", 0, 500), text("在线", 10, 60)},
       "在线"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(inspectWindow(row.children, row.frame).r.status, row.status);
  }
}

json sheet(const std::string& name, json children) {
  return named(name, at("AXSheet", 300, 200, 400, 200, {{"children", std::move(children)}}));
}
json button(const std::string& title) { return at("AXButton", 0, 0, 80, 30, {{"title", title}}); }

TEST(Inspect, SheetIsTheFirstSheetWithItsOwnTextsAndButtons) {
  Inspected in = inspectWindow({
      {{"role", "AXGroup"},
       {"children",
        {sheet("first",
               {text("确定发送吗？", 320, 220),
                text("", 320, 240),
                button("确认"),
                {{"role", "AXGroup"}, {"children", {text("内层", 320, 260), button("返回修改")}}},
                button("")})}}},
      sheet("second", {text("另一个", 320, 220), button("取消")}),
      text("外面", 10, 500),
  });
  EXPECT_EQ(in.path(in.r.sheet), "win1/0/first");
  EXPECT_EQ(in.r.sheetTexts, (std::vector<std::string>{"确定发送吗？", "内层"}));
  std::vector<std::string> buttons;
  for (const SheetButton& b : in.r.sheetButtons) {
    buttons.push_back(b.title);
    EXPECT_EQ(str(*in.desktop, b.el, "AXTitle"), b.title);
  }
  EXPECT_EQ(buttons, (std::vector<std::string>{"确认", "返回修改"}));
}

TEST(Inspect, TextsInsideASheetCountForStatusAndHeader) {
  Inspected in =
      inspectWindow({forward(), sheet("s", {text("离线", 10, 20), text("甲", 400, 105)})});
  EXPECT_EQ(in.r.status, "离线");
  EXPECT_EQ(in.r.headerNick, "甲");
}

TEST(Inspect, NothingInsideAMenuBarCounts) {
  Inspected in = inspectWindow(
      {{{"role", "AXMenuBar"},
        {"children",
         {at("AXTextArea", 0, 600, 500, 80), forward(), text("甲", 400, 105), text("在线", 10, 60),
          entry("乙", 120), split(), grow(100, 300, 600, 8), sheet("s", {button("确认")})}}}});
  EXPECT_EQ(in.r.input, std::nullopt);
  EXPECT_EQ(in.r.headerNick, "");
  EXPECT_EQ(in.r.status, "");
  EXPECT_TRUE(in.r.convs.empty());
  EXPECT_EQ(in.r.msgBox, std::nullopt);
  EXPECT_EQ(in.r.sheet, std::nullopt);
}

TEST(Inspect, UnreadableTreeGivesOnlyWindowFrameAndAccount) {
  struct Row {
    const char* name;
    json window;
    Rect frame;
    std::string account;
  };
  const Row rows[] = {
      {"children unreadable",
       {{"title", "接待中心"}, {"rect", {10, 20, 1200, 900}}, {"children", {{"error", -25204}}}},
       {10, 20, 1200, 900},
       ""},
      {"every child unreadable",
       {{"title", "接待中心"},
        {"children",
         {{{"vanishAfterReads", 0}, {"role", "AXTextArea"}, {"rect", {0, 600, 500, 80}}}}}},
       {},
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto d = simDesktop(workbenchScene(json::array({rawWindow(row.window)})));
    Reception r = inspect(*d, elementAt(*d, "win1"), "甲-接待中心");
    EXPECT_EQ(r.frame(), row.frame);
    EXPECT_EQ(r.account, "甲");
    EXPECT_EQ(r.header, std::nullopt);
    EXPECT_EQ(r.input, std::nullopt);
    EXPECT_EQ(r.convBox, std::nullopt);
    EXPECT_TRUE(r.convs.empty());
    EXPECT_EQ(r.msgBox, std::nullopt);
    EXPECT_EQ(r.sideBox, std::nullopt);
    EXPECT_EQ(r.sheet, std::nullopt);
    EXPECT_TRUE(r.sheetTexts.empty() && r.sheetButtons.empty());
    EXPECT_EQ(r.status, "");
  }
}

// Window points of the layout to screen points of the window.
Rect onScreen(const Rect& r, const Rect& frame) {
  return {r.x + frame.x, r.y + frame.y, r.width, r.height};
}

TEST(Inspect, DefaultReceptionWindowInspectsToItsModel) {
  auto d = simDesktop(sim::defaultScene());
  json state = d->control({{"op", "state"}})["state"];
  sim::Scene scene = sim::parseScene(state);
  const sim::Window& w = scene.apps[0].windows[0];
  const auto& model = std::get<sim::ReceptionScene>(w.content);
  const sim::ReceptionLayout L =
      sim::layoutReception(model, w.frame.width, w.frame.height, w.title);
  const Rect& f = w.frame;

  Reception r = inspect(*d, elementAt(*d, "win1"), w.title);
  EXPECT_EQ(r.frame(), f);
  EXPECT_EQ(r.account, "小鹿旗舰店:客服01");
  EXPECT_EQ(r.headerNick, "tb_小雨点");
  EXPECT_EQ(pathOf(*d, *r.header), "win1/header");
  EXPECT_EQ(pathOf(*d, *r.input), "win1/input");
  EXPECT_EQ(r.status, "在线");
  ASSERT_FALSE(L.entries.empty());
  ASSERT_EQ(r.convs.size(), L.entries.size());
  for (std::size_t i = 0; i < r.convs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r.convs[i].nick, L.entries[i].conv->nick);
    EXPECT_EQ(show(r.convs[i].box), show(onScreen(L.entries[i].box, f)));
    EXPECT_EQ(pathOf(*d, r.convs[i].el), "win1/conv/" + L.entries[i].conv->id);
  }
  Rect first = onScreen(L.entries.front().box, f), last = onScreen(L.entries.back().box, f);
  EXPECT_EQ(show(r.convBox), show(Rect{first.x, first.y, first.width,
                                       std::max(last.maxY() - first.y, f.maxY() - first.y - 8)}));
  Rect split = onScreen(L.split, f), growArea = onScreen(L.grow, f);
  EXPECT_EQ(show(r.msgBox), show(Rect{split.x, split.y, split.width, growArea.y - split.y}));
  ASSERT_TRUE(L.side);
  EXPECT_EQ(show(r.sideBox), show(onScreen(*L.side, f)));
  EXPECT_EQ(r.sheet, std::nullopt);
  EXPECT_TRUE(r.sheetTexts.empty() && r.sheetButtons.empty());
}

TEST(Inspect, DefaultReceptionWindowWithASheet) {
  json scene = sim::defaultScene();
  scene["apps"][0]["windows"][0]["sheet"] = {{"texts", {"该用户已被转交，是否继续发送？"}},
                                             {"buttons", {"确认", "返回修改"}}};
  auto d = simDesktop(scene);
  Reception r = inspect(*d, elementAt(*d, "win1"), "小鹿旗舰店:客服01-接待中心");
  EXPECT_EQ(pathOf(*d, *r.sheet), "win1/sheet");
  EXPECT_EQ(r.sheetTexts, (std::vector<std::string>{"该用户已被转交，是否继续发送？"}));
  ASSERT_EQ(r.sheetButtons.size(), 2u);
  EXPECT_EQ(r.sheetButtons[0].title, "确认");
  EXPECT_EQ(r.sheetButtons[1].title, "返回修改");
  EXPECT_EQ(pathOf(*d, r.sheetButtons[1].el), "win1/sheet/button/1");
  EXPECT_EQ(r.headerNick, "tb_小雨点");
}

}  // namespace
}  // namespace dunlin::testing
