// One element at a time: every way a read or an action can go wrong folds
// into "", an empty list, nullopt or false.
#include <gtest/gtest.h>

#include "access_support.h"
#include "desktop/element.h"

namespace dunlin::testing {
namespace {

// One static text holding an attribute of every kind.
const json probeScene = rawWindowScene(json::array({{
    {"name", "probe"},
    {"role", "AXStaticText"},
    {"attributes",
     {{"string", "你好 world"},
      {"empty", ""},
      {"true", true},
      {"false", false},
      {"integer", 42},
      {"negative", -7},
      {"large", 12345678901234},
      {"fraction", 0.5},
      {"wholeFraction", {{"fraction", 2}}},
      {"element", {{"element", {{"role", "AXButton"}}}}},
      {"list", json::array({1, 2})},
      {"emptyList", json::array()},
      {"point", {{"point", {1, 2}}}},
      {"size", {{"size", {3, 4}}}},
      {"other", {{"other", "AXValueCFRange"}}},
      {"noValue", nullptr},
      {"error", {{"error", -25205}}}}},
}}));

TEST(ElementText, TextRulesForEveryKindOfValue) {
  auto d = simDesktop(probeScene);
  Element el = elementAt(*d, "win1/probe");
  const std::pair<const char*, const char*> rows[] = {
      {"string", "你好 world"},
      {"empty", ""},
      {"true", "1"},
      {"false", "0"},
      {"integer", "42"},
      {"negative", "-7"},
      {"large", "12345678901234"},
      {"fraction", "0.5"},
      {"wholeFraction", "2"},
      {"element", ""},
      {"list", ""},
      {"emptyList", ""},
      {"point", ""},
      {"size", ""},
      {"other", ""},
      {"noValue", ""},
      {"error", ""},
      {"missing", ""},
  };
  for (auto [name, text] : rows) {
    SCOPED_TRACE(name);
    EXPECT_EQ(str(*d, el, name), text);
  }
  EXPECT_EQ(role(*d, el), "AXStaticText");
}

TEST(ElementAttr, RawValueOnlyWhenTheReadGaveOne) {
  auto d = simDesktop(probeScene);
  Element el = elementAt(*d, "win1/probe");
  for (const char* absent : {"noValue", "error", "missing"}) {
    SCOPED_TRACE(absent);
    EXPECT_EQ(attr(*d, el, absent), std::nullopt);
  }
  std::optional<AxValue> button = attr(*d, el, "element");
  ASSERT_TRUE(button && button->get<Element>());
  EXPECT_EQ(role(*d, *button->get<Element>()), "AXButton");
  std::optional<AxValue> list = attr(*d, el, "list");
  ASSERT_TRUE(list && list->get<AxList>());
  EXPECT_EQ(list->get<AxList>()->size(), 2u);
  std::optional<AxValue> empty = attr(*d, el, "empty");
  ASSERT_TRUE(empty && empty->get<std::string>());
  EXPECT_EQ(*empty->get<std::string>(), "");
}

TEST(ElementRect, TwoStepRead) {
  struct Row {
    const char* name;
    json attributes;
    std::optional<Rect> rect;
    int sizeReads;  // "AXSize" is read only after a usable position
  };
  const Row rows[] = {
      {"both",
       {{"AXPosition", {{"point", {10.5, 20}}}}, {"AXSize", {{"size", {30, 40}}}}},
       Rect{10.5, 20, 30, 40},
       1},
      {"position without size", {{"AXPosition", {{"point", {10, 20}}}}}, std::nullopt, 1},
      {"size without position", {{"AXSize", {{"size", {30, 40}}}}}, std::nullopt, 0},
      {"zero width is present",
       {{"AXPosition", {{"point", {10, 20}}}}, {"AXSize", {{"size", {0, 40}}}}},
       Rect{10, 20, 0, 40},
       1},
      {"negative size as reported",
       {{"AXPosition", {{"point", {300, 20}}}}, {"AXSize", {{"size", {-100, 40}}}}},
       Rect{300, 20, -100, 40},
       1},
      {"position fails",
       {{"AXPosition", {{"error", -25204}}}, {"AXSize", {{"size", {1, 1}}}}},
       std::nullopt,
       0},
      {"position without value",
       {{"AXPosition", nullptr}, {"AXSize", {{"size", {1, 1}}}}},
       std::nullopt,
       0},
      {"size fails",
       {{"AXPosition", {{"point", {1, 1}}}}, {"AXSize", {{"error", -25204}}}},
       std::nullopt,
       1},
      {"position of the wrong kind counts as zero",
       {{"AXPosition", {{"size", {7, 8}}}}, {"AXSize", {{"size", {30, 40}}}}},
       Rect{0, 0, 30, 40},
       1},
      {"size of the wrong kind counts as zero",
       {{"AXPosition", {{"point", {5, 6}}}}, {"AXSize", "wide"}},
       Rect{5, 6, 0, 0},
       1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto d = simDesktop(rawWindowScene(
        json::array({{{"name", "el"}, {"role", "AXGroup"}, {"attributes", row.attributes}}})));
    CountingDesktop counted(*d);
    Element el = elementAt(*d, "win1/el");
    EXPECT_EQ(rect(counted, el), row.rect);
    EXPECT_EQ(counted.readsOf(el, "AXPosition"), 1);
    EXPECT_EQ(counted.readsOf(el, "AXSize"), row.sizeReads);
  }
}

TEST(ElementKids, ChildrenInPlatformOrderOrNone) {
  auto d = simDesktop(rawWindowScene(json::array({
      {{"name", "parent"},
       {"role", "AXGroup"},
       {"children", json::array({{{"name", "c"}, {"role", "AXButton"}},
                                 {{"name", "a"}, {"role", "AXButton"}},
                                 {{"name", "b"}, {"role", "AXButton"}}})}},
      {{"name", "failing"}, {"role", "AXGroup"}, {"children", {{"error", -25204}}}},
      {{"name", "text"}, {"role", "AXGroup"}, {"attributes", {{"AXChildren", "not a list"}}}},
      {{"name", "mixed"},
       {"role", "AXGroup"},
       {"attributes", {{"AXChildren", json::array({{{"element", {{"role", "AXButton"}}}}, 3})}}}},
      {{"name", "leaf"}, {"role", "AXButton"}},
  })));
  std::vector<std::string> paths;
  for (const Element& k : kids(*d, elementAt(*d, "win1/parent"))) paths.push_back(pathOf(*d, k));
  EXPECT_EQ(paths, (std::vector<std::string>{"win1/parent/c", "win1/parent/a", "win1/parent/b"}));
  for (const char* none : {"failing", "text", "mixed", "leaf"}) {
    SCOPED_TRACE(none);
    EXPECT_TRUE(kids(*d, elementAt(*d, std::string("win1/") + none)).empty());
  }
}

TEST(ElementActions, NamesInPlatformOrderWhateverTheCode) {
  auto d = simDesktop(rawWindowScene(json::array({
      {{"name", "entry"}, {"role", "AXGroup"}, {"actions", {"AXShowMenu", "AXPress"}}},
      {{"name", "failing"}, {"role", "AXGroup"}, {"actions", {{"error", -25204}}}},
      {{"name", "plain"}, {"role", "AXGroup"}},
  })));
  EXPECT_EQ(actions(*d, elementAt(*d, "win1/entry")),
            (std::vector<std::string>{"AXShowMenu", "AXPress"}));
  EXPECT_TRUE(actions(*d, elementAt(*d, "win1/failing")).empty());
  EXPECT_TRUE(actions(*d, elementAt(*d, "win1/plain")).empty());
}

TEST(ElementPress, TrueExactlyWhenThePlatformAccepts) {
  auto d = simDesktop(rawWindowScene(json::array({
      {{"name", "ok"}, {"role", "AXButton"}, {"actions", {"AXPress"}}},
      {{"name", "refused"},
       {"role", "AXButton"},
       {"actions", {"AXPress"}},
       {"press", {{"result", -25200}}}},
      {{"name", "unpressable"}, {"role", "AXStaticText"}},
  })));
  EXPECT_TRUE(press(*d, elementAt(*d, "win1/ok")));
  EXPECT_FALSE(press(*d, elementAt(*d, "win1/refused")));
  EXPECT_FALSE(press(*d, elementAt(*d, "win1/unpressable")));
}

TEST(ElementWrites, SetValueAndFocusAndSetFollowOnlyTheValueWrite) {
  struct Row {
    const char* name;
    std::vector<std::string> settable;
    bool setValue, focusAndSet;
  };
  const Row rows[] = {
      {"takes both", {"AXFocused", "AXValue"}, true, true},
      {"refuses focus, takes the value", {"AXValue"}, true, true},
      {"takes focus, refuses the value", {"AXFocused"}, false, false},
      {"refuses both", {}, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto d = simDesktop(rawWindowScene(
        json::array({{{"name", "box"}, {"role", "AXTextArea"}, {"settable", row.settable}}})));
    Element box = elementAt(*d, "win1/box");
    EXPECT_EQ(setValue(*d, box, "亲，在的"), row.setValue);
    takeEvents(*d);
    EXPECT_EQ(focusAndSet(*d, box, "第二句"), row.focusAndSet);
    std::vector<json> events = takeEvents(*d);
    ASSERT_EQ(events.size(), 2u) << "the focus write, then the value write, always both";
    EXPECT_EQ(events[0]["name"], "AXFocused");
    EXPECT_EQ(events[0]["value"], true);
    EXPECT_EQ(events[1]["name"], "AXValue");
    EXPECT_EQ(events[1]["value"], "第二句");
    EXPECT_EQ(events[1]["result"] == 0, row.focusAndSet);
  }
}

TEST(ElementVanished, EveryOperationFoldsToItsHarmlessResult) {
  auto d =
      simDesktop(rawWindowScene(json::array({{{"name", "gone"},
                                              {"role", "AXButton"},
                                              {"title", "确认"},
                                              {"rect", {1, 2, 3, 4}},
                                              {"actions", {"AXPress"}},
                                              {"settable", {"AXValue", "AXFocused"}},
                                              {"children", json::array({{{"role", "AXImage"}}})},
                                              {"vanishAfterReads", 0}}})));
  const Element handles[] = {elementAt(*d, "win1/gone"), Element(987654321)};
  for (const Element& el : handles) {
    SCOPED_TRACE(el.token());
    EXPECT_EQ(str(*d, el, "AXTitle"), "");
    EXPECT_EQ(role(*d, el), "");
    EXPECT_EQ(attr(*d, el, "AXTitle"), std::nullopt);
    EXPECT_EQ(rect(*d, el), std::nullopt);
    EXPECT_TRUE(kids(*d, el).empty());
    EXPECT_TRUE(actions(*d, el).empty());
    EXPECT_FALSE(press(*d, el));
    EXPECT_FALSE(setValue(*d, el, "x"));
    EXPECT_FALSE(focusAndSet(*d, el, "x"));
  }
}

TEST(ElementUntrusted, EveryOperationFolds) {
  json scene = rawWindowScene(json::array(
      {{{"name", "b"}, {"role", "AXButton"}, {"title", "确认"}, {"rect", {1, 2, 3, 4}}}}));
  auto d = simDesktop(scene);
  Element b = elementAt(*d, "win1/b");
  d->control({{"op", "set"}, {"path", "/trust/accessibility"}, {"value", false}});
  EXPECT_EQ(str(*d, b, "AXTitle"), "");
  EXPECT_EQ(rect(*d, b), std::nullopt);
  EXPECT_FALSE(press(*d, b));
}

}  // namespace
}  // namespace dunlin::testing
