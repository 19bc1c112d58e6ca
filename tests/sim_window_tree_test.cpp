// The generated windows read, through the inspection rules, exactly as the
// model describes them.
#include <gtest/gtest.h>

#include "desktop.h"
#include "sim_probe.h"

namespace dunlin::simtest {
namespace {

using nlohmann::json;

json reception(json fields = json::object()) {
  json w = {{"kind", "reception"},
            {"accounts", {"小鹿旗舰店:客服01"}},
            {"conversations", {{{"nick", "甲"}}, {{"nick", "乙"}}, {{"nick", "丙"}}}}};
  w.update(fields);
  return w;
}

Rect shifted(const Rect& r, const Rect& frame) {
  return {r.x - frame.x, r.y - frame.y, r.width, r.height};
}

TEST(SimWindowTree, DefaultReceptionInspectsToItsModel) {
  auto d = load(sim::defaultScene());
  json model = firstWindow(*d);
  Reception in = inspect(*d, element(*d, "win1"));
  const Rect f{160, 80, 1200, 880};
  EXPECT_EQ(in.frame(), f);
  EXPECT_EQ(in.account, "小鹿旗舰店:客服01");
  EXPECT_EQ(in.status, "在线");
  EXPECT_EQ(in.headerNick, model["header"]);
  EXPECT_EQ(in.headerNick, "tb_小雨点");
  ASSERT_EQ(in.convs.size(), model["conversations"].size());
  for (std::size_t i = 0; i < in.convs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(in.convs[i].nick, model["conversations"][i]["nick"]);
    EXPECT_EQ(shifted(in.convs[i].box, f),
              (Rect{64, 104 + 64.0 * static_cast<double>(i), 260, 64}));
  }
  ASSERT_TRUE(in.convBox && in.msgBox && in.sideBox && in.input);
  EXPECT_EQ(shifted(*in.convBox, f), (Rect{64, 104, 260, 768}));
  EXPECT_EQ(shifted(*in.msgBox, f), (Rect{324, 108, 512, 572}));  // from the grow area
  EXPECT_EQ(shifted(*in.sideBox, f), (Rect{836, 60, 364, 820}));
  EXPECT_EQ(shifted(*rect(*d, *in.input), f), (Rect{332, 718, 496, 118}));
  EXPECT_FALSE(in.sheet);
}

TEST(SimWindowTree, GeometryFollowsTheFrameAnywhereOnScreen) {
  auto d0 = load(sceneWith({reception()}));
  Reception base = inspect(*d0, element(*d0, "win1"));
  const Rect frames[] = {
      {-800.5, 30.9, 1200, 880}, {0, 0, 1200, 880}, {2000.25, -300.75, 1200, 880}};
  for (const Rect& f : frames) {
    SCOPED_TRACE(testing::Message() << f.x << "," << f.y);
    auto d = load(sceneWith({reception({{"frame", {f.x, f.y, f.width, f.height}}})}));
    Reception in = inspect(*d, element(*d, "win1"));
    EXPECT_EQ(in.frame(), f);
    EXPECT_EQ(in.headerNick, "甲");
    EXPECT_EQ(in.status, "在线");
    ASSERT_EQ(in.convs.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
      EXPECT_PRED2(near, shifted(in.convs[i].box, f), shifted(base.convs[i].box, base.frame()));
    ASSERT_TRUE(in.msgBox && in.sideBox);
    EXPECT_PRED2(near, shifted(*in.msgBox, f), shifted(*base.msgBox, base.frame()));
    EXPECT_PRED2(near, shifted(*in.sideBox, f), shifted(*base.sideBox, base.frame()));
  }
}

TEST(SimWindowTree, ModelVariantsReadAsTheyAreSet) {
  struct Row {
    const char* name;
    json fields;
    std::string header, status, account;
    bool side;
  };
  const Row rows[] = {
      {"header lagging behind the selection",
       {{"selected", 2}, {"header", "甲"}},
       "甲",
       "在线",
       "小鹿旗舰店:客服01",
       true},
      {"no header text", {{"header", ""}}, "", "在线", "小鹿旗舰店:客服01", true},
      {"no selection", {{"selected", nullptr}}, "", "在线", "小鹿旗舰店:客服01", true},
      {"another status word", {{"status", "忙碌"}}, "甲", "忙碌", "小鹿旗舰店:客服01", true},
      {"no status word", {{"status", ""}}, "甲", "", "小鹿旗舰店:客服01", true},
      {"account from the selected tab",
       {{"title", "接待台"}, {"accounts", {"店A", "店B", "店C"}}, {"account", 1}},
       "甲",
       "在线",
       "店B",
       true},
      {"no tab selected: the first",
       {{"title", "接待台"}, {"accounts", {"店A", "店B"}}, {"account", nullptr}},
       "甲",
       "在线",
       "店A",
       true},
      {"no side panel", {{"side", nullptr}}, "甲", "在线", "小鹿旗舰店:客服01", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto d = load(sceneWith({reception(row.fields)}));
    Reception in = inspect(*d, element(*d, "win1"));
    EXPECT_EQ(in.headerNick, row.header);
    EXPECT_EQ(in.status, row.status);
    EXPECT_EQ(in.account, row.account);
    EXPECT_EQ(in.sideBox.has_value(), row.side);
    EXPECT_TRUE(in.msgBox.has_value());
    EXPECT_EQ(in.convs.size(), 3u);
  }
}

TEST(SimWindowTree, MenuBarButtonsWouldMisleadAWalkThatEnteredIt) {
  auto d = load(sceneWith({reception({{"title", "接待台"}})}));
  Element win = element(*d, "win1");
  int forwardButtons = 0, radioButtons = 0;
  std::function<void(const Element&)> all = [&](const Element& e) {
    for (const Element& c : kids(*d, e)) {
      forwardButtons +=
          str(*d, c, "AXTitle") == "转发当前用户" && str(*d, c, "AXRole") == "AXButton";
      radioButtons += str(*d, c, "AXRole") == "AXRadioButton";
      all(c);
    }
  };
  all(win);
  EXPECT_EQ(forwardButtons, 2);
  EXPECT_EQ(radioButtons, 2);
  Reception in = inspect(*d, win);
  EXPECT_EQ(in.headerNick, "甲");
  EXPECT_EQ(in.account, "小鹿旗舰店:客服01");
}

TEST(SimWindowTree, SheetIsReadWithItsTextsAndButtons) {
  json sheet = {{"texts", {"提示", "是否需要打开之前的消息？"}}, {"buttons", {"确认", "取消"}}};
  auto d = load(sceneWith({reception({{"sheet", sheet}})}));
  Reception in = inspect(*d, element(*d, "win1"));
  ASSERT_TRUE(in.sheet);
  EXPECT_EQ(str(*d, *in.sheet, "AXRole"), "AXSheet");
  EXPECT_EQ(in.sheetTexts, (std::vector<std::string>{"提示", "是否需要打开之前的消息？"}));
  EXPECT_EQ(titles(in.sheetButtons), (std::vector<std::string>{"确认", "取消"}));
  EXPECT_EQ(in.headerNick, "甲") << "the sheet leaves the header alone";
}

TEST(SimWindowTree, WorkbenchButtonLiesAtItsDepth) {
  for (int depth = 1; depth <= 6; ++depth) {
    SCOPED_TRACE(depth);
    auto d = load(sceneWith(
        {{{"kind", "workbench"}, {"button", {{"depth", depth}}}, {"buttons", {"商品"}}}}));
    Element win = element(*d, "win1");
    int level = 0;
    for (Element e = element(*d, "win1/button"); e.token() != win.token(); ++level)
      e = *d->copyAttribute(e, "AXParent").value.get<Element>();
    EXPECT_EQ(level, depth);
    bool found = false;
    walk(*d, win, 0, 3, [&](const Visit& v) {
      found = found || (v.role == "AXButton" && str(*d, v.el, "AXTitle") == "接待中心");
    });
    EXPECT_EQ(found, depth <= 4);
  }
}

TEST(SimWindowTree, WindowAttributesOfEachKind) {
  json list = {
      reception({{"main", true}, {"focused", true}}),
      {{"kind", "workbench"}, {"title", "店-千牛工作台"}},
      {{"kind", "dialog"}, {"texts", {"确定吗"}}, {"buttons", {"确认", "返回修改"}}},
      {{"kind", "dialog"}, {"title", "有数字的"}, {"modal", 1}},
      {{"kind", "notice"}, {"minimized", true}},
      {{"kind", "notice"}, {"closeButton", "none"}},
      {{"kind", "notice"}, {"closeButton", {{"value", "关闭"}}}},
      {{"kind", "notice"}, {"attributes", {{"AXMinimized", {{"error", -25205}}}}}},
  };
  auto d = load(sceneWith(list));
  Windows c = windows(*d, 4242);
  ASSERT_EQ(c.all.size(), 8u);
  EXPECT_FALSE(c.broken);
  auto read = [&](int i, const char* name) {
    return d->copyAttribute(c.all[static_cast<std::size_t>(i)].el, name);
  };
  EXPECT_EQ(c.all[0].title, "小鹿旗舰店:客服01-接待中心");
  EXPECT_EQ(str(*d, c.all[0].el, "AXMain"), "1");
  EXPECT_EQ(str(*d, c.all[1].el, "AXMain"), "0");
  EXPECT_EQ(str(*d, c.all[2].el, "AXSubrole"), "AXDialog");
  EXPECT_TRUE(read(2, "AXModal").value.get<AxNumber>()->isTrue());
  EXPECT_EQ(read(3, "AXModal").value.get<AxNumber>()->kind, AxNumber::Kind::integer);
  EXPECT_EQ(read(0, "AXModal").value.get<AxNumber>()->isTrue(), false);
  EXPECT_EQ(str(*d, c.all[4].el, "AXMinimized"), "1");
  AxRead closeRead = read(4, "AXCloseButton");
  const Element* close = closeRead.value.get<Element>();
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(str(*d, *close, "AXSubrole"), "AXCloseButton");
  EXPECT_EQ(read(5, "AXCloseButton").err, axerr::attributeUnsupported);
  EXPECT_EQ(*read(6, "AXCloseButton").value.get<std::string>(), "关闭");
  EXPECT_EQ(read(7, "AXMinimized").err, -25205);
  EXPECT_EQ(c.all[7].title, "千牛系统消息");
}

TEST(SimWindowTree, RawTreesGiveTheOddResults) {
  json unreadable = {{"kind", "raw"},
                     {"element", {{"role", {{"error", -25202}}}, {"title", "看不见"}}}};
  struct Row {
    const char* name;
    json app;
    std::size_t windows;
    bool broken;
  };
  const Row rows[] = {
      {"three windows whose roles cannot be read",
       {{"pid", 1}, {"windows", {unreadable, unreadable, unreadable}}},
       0,
       true},
      {"a window list that cannot be read",
       {{"pid", 1}, {"windowsAttr", {{"error", -25204}}}},
       0,
       false},
      {"a window list that is not a list",
       {{"pid", 1}, {"windowsAttr", "窗口"}, {"windows", {unreadable}}},
       0,
       false},
      {"one readable among unreadable",
       {{"pid", 1}, {"windows", {unreadable, {{"kind", "plain"}, {"title", "好的"}}}}},
       1,
       false},
      {"roles of other kinds",
       {{"pid", 1},
        {"windows",
         {{{"kind", "raw"}, {"element", {{"role", "AXSheet"}}}},
          {{"kind", "raw"}, {"element", {{"role", 7}}}}}}},
       0,
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto d = load({{"apps", {row.app}}});
    Windows c = windows(*d, 1);
    EXPECT_EQ(c.all.size(), row.windows);
    EXPECT_EQ(c.broken, row.broken);
  }
}

TEST(SimWindowTree, RawRectanglesMayBeHalfThere) {
  json children = {
      {{"name", "both"}, {"role", "AXButton"}, {"rect", {1.5, 2, 0, 10}}},
      {{"name", "position"}, {"role", "AXButton"}, {"position", {1, 2}}},
      {{"name", "size"}, {"role", "AXButton"}, {"size", {3, 4}}},
      {{"name", "wrong kind"},
       {"role", "AXButton"},
       {"position", {{"size", {1, 2}}}},
       {"size", {3, 4}}},
      {{"name", "failing"},
       {"role", "AXButton"},
       {"position", {{"error", -25204}}},
       {"size", {3, 4}}},
  };
  auto d = load(
      sceneWith({{{"kind", "raw"}, {"element", {{"role", "AXWindow"}, {"children", children}}}}}));
  EXPECT_EQ(rect(*d, element(*d, "win1/both")), (Rect{1.5, 2, 0, 10}));
  EXPECT_FALSE(rect(*d, element(*d, "win1/position")));
  EXPECT_FALSE(rect(*d, element(*d, "win1/size")));
  EXPECT_EQ(rect(*d, element(*d, "win1/wrong kind")), (Rect{0, 0, 3, 4}));
  EXPECT_FALSE(rect(*d, element(*d, "win1/failing")));
}

}  // namespace
}  // namespace dunlin::simtest
