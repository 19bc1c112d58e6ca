// The simulator's reading settings: each makes the reception window's tree
// behave as the real workbench's does, and nothing else changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "desktop.h"
#include "sim_probe.h"

namespace dunlin::simtest {
namespace {

using nlohmann::json;

json defaultWith(const json& window, const json& root = json::object(), int extra = 0) {
  json s = sim::defaultScene();
  json& w = s["apps"][0]["windows"][0];
  for (int i = 0; i < extra; ++i)
    w["conversations"].push_back({{"nick", "buyer" + std::to_string(i)}});
  if (window.is_object()) w.merge_patch(window);
  if (root.is_object()) s.merge_patch(root);
  return s;
}

std::vector<json> elementsOf(sim::Desktop& d) {
  json tree = d.control({{"op", "tree"}});
  return tree["elements"].get<std::vector<json>>();
}

std::set<std::string> pathsWith(sim::Desktop& d, const std::string& part) {
  std::set<std::string> out;
  for (const json& e : elementsOf(d)) {
    std::string p = e["path"];
    if (p.find(part) != std::string::npos) out.insert(p);
  }
  return out;
}

TEST(SimReading, StaleListRowsFailAfterTheListReSorts) {
  json arrive = {
      {"timeline",
       {{{"at", 1}, {"arrive", "Amy Liu"}, {"message", {{"from", "buyer"}, {"text", "在吗"}}}}}}};
  for (bool stale : {false, true}) {
    SCOPED_TRACE(stale);
    auto d = load(defaultWith(
        {{"reading", {{"stale", stale ? json{"list", "messages"} : json::array()}}}}, arrive));
    Element entry = element(*d, "win1/conv/c1");
    Element message = element(*d, "win1/msg/c0/0/text");
    EXPECT_EQ(str(*d, entry, "AXTitle"), "快乐的橙子");
    d->control({{"op", "advance"}, {"seconds", 2}});
    // The list re-sorted; the open conversation got no message, so its area
    // did not scroll.
    EXPECT_EQ(str(*d, entry, "AXTitle"), stale ? "" : "快乐的橙子");
    EXPECT_EQ(d->copyAttribute(entry, "AXTitle").err, stale ? axerr::invalidElement : 0);
    EXPECT_FALSE(str(*d, message, "AXValue").empty());
    EXPECT_EQ(pathsWith(*d, "/conv/c1~1").empty(), !stale);
    EXPECT_EQ(pathsWith(*d, "/conv/c1/").empty(), stale);
  }
}

TEST(SimReading, StaleMessageRowsFailWhenTheAreaScrolls) {
  json arrive = {{"timeline",
                  {{{"at", 1},
                    {"arrive", "tb_小雨点"},
                    {"message", {{"from", "buyer"}, {"text", "还在吗"}}}}}}};
  auto d = load(defaultWith({{"reading", {{"stale", {"messages"}}}}}, arrive));
  std::set<std::string> before = pathsWith(*d, "/msg/");
  Element row = element(*d, *before.begin());
  EXPECT_EQ(d->copyAttribute(row, "AXRole").err, 0);
  d->control({{"op", "advance"}, {"seconds", 2}});
  EXPECT_EQ(d->copyAttribute(row, "AXRole").err, axerr::invalidElement);
  for (const std::string& p : pathsWith(*d, "/msg/"))
    EXPECT_NE(p.find("~1"), std::string::npos) << p;
  // The list itself was not asked to go stale: its rows keep their handles.
  EXPECT_EQ(pathsWith(*d, "~").size(), pathsWith(*d, "/msg/").size());
}

TEST(SimReading, VirtualisedListHoldsTheViewAndItsMarginOnly) {
  // 40 entries; the list shows 13 rows (776 points of 64).
  struct Row {
    const char* name;
    json virtualList;
    std::optional<int> selected;
    int first, last;  // entries that exist
  };
  const Row rows[] = {
      {"top", {{"margin", 2}}, 0, 0, 14},
      {"scrolled", {{"margin", 2}, {"scroll", 10}}, std::nullopt, 8, 24},
      {"scrolled past the end", {{"margin", 0}, {"scroll", 1000}}, std::nullopt, 27, 39},
      {"selection below the view pulls it down", {{"margin", 1}}, 30, 17, 31},
      {"selection above the view pulls it up", {{"margin", 1}, {"scroll", 20}}, 5, 4, 18},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    json scene = defaultWith({{"reading", {{"virtualList", row.virtualList}}}}, json::object(), 28);
    // Set, not merged: a merged null would drop the key.
    scene["apps"][0]["windows"][0]["selected"] = row.selected ? json(*row.selected) : json(nullptr);
    auto d = load(scene);
    Reception r = inspect(*d, element(*d, "win1"));
    ASSERT_FALSE(r.convs.empty());
    json convs = firstWindow(*d)["conversations"];
    EXPECT_EQ(r.convs.front().nick, convs[static_cast<std::size_t>(row.first)]["nick"]);
    EXPECT_EQ(r.convs.back().nick, convs[static_cast<std::size_t>(row.last)]["nick"]);
    EXPECT_EQ(r.convs.size(), static_cast<std::size_t>(row.last - row.first + 1));
    // The first entry in view sits at the list's top.
    const int firstInView = row.first + (row.first > 0 ? row.virtualList.value("margin", 2) : 0);
    for (const ConvEntry& e : r.convs)
      if (e.nick == convs[static_cast<std::size_t>(firstInView)]["nick"]) {
        EXPECT_DOUBLE_EQ(e.box.y, 80 + 104);
      }
  }
  // Scrolling changes which exist.
  json scene = defaultWith({{"reading", {{"virtualList", {{"margin", 0}}}}}}, json::object(), 28);
  scene["apps"][0]["windows"][0]["selected"] = nullptr;
  auto d = load(scene);
  EXPECT_EQ(inspect(*d, element(*d, "win1")).convs.front().nick, "tb_小雨点");
  json set = d->control(
      {{"op", "set"}, {"path", "/apps/0/windows/0/reading/virtualList/scroll"}, {"value", 5}});
  ASSERT_TRUE(set["ok"].get<bool>()) << set.dump();
  EXPECT_EQ(inspect(*d, element(*d, "win1")).convs.front().nick, "jenny0912");
}

TEST(SimReading, SlowAccessibilityCostsTimeAndFails) {
  struct Row {
    const char* name;
    json ax;
    const char* path;
    const char* attribute;
    double ms;
    std::int32_t err;
  };
  const Row rows[] = {
      {"latency", {{"latencyMs", 3}}, "win1/input", "AXValue", 3, 0},
      {"slow element",
       {{"slow", {{{"path", "win1/input"}, {"ms", 40}}}}},
       "win1/input",
       "AXRole",
       40,
       0},
      {"slow attribute only",
       {{"slow", {{{"path", "win1/input"}, {"attribute", "AXValue"}, {"ms", 40}}}}},
       "win1/input",
       "AXRole",
       0,
       0},
      {"below a path",
       {{"latencyMs", 1}, {"slow", {{{"path", "win1/conv/*"}, {"ms", 20}}}}},
       "win1/conv/c3/nick",
       "AXValue",
       21,
       0},
      {"not the path itself",
       {{"slow", {{{"path", "win1/list/*"}, {"ms", 20}}}}},
       "win1/list",
       "AXRole",
       0,
       0},
      {"beyond the time-out",
       {{"timeoutMs", 500}, {"slow", {{{"path", "win1/input"}, {"ms", 900}}}}},
       "win1/input",
       "AXValue",
       500,
       axerr::cannotComplete},
      {"always cannot complete",
       {{"cannotComplete", 1}},
       "win1/input",
       "AXValue",
       0,
       axerr::cannotComplete},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto d = load(defaultWith(json::object(), {{"ax", row.ax}}));
    Element el = element(*d, row.path);
    const double t0 = d->now();
    AxRead r = d->copyAttribute(el, row.attribute);
    EXPECT_NEAR((d->now() - t0) * 1000, row.ms, 1e-6);
    EXPECT_EQ(r.err, row.err);
  }
  // A batch waits for its slowest part; only the part that timed out fails.
  auto d = load(defaultWith(
      json::object(),
      {{"ax",
        {{"timeoutMs", 100},
         {"slow", {{{"path", "win1/input"}, {"attribute", "AXValue"}, {"ms", 150}}}}}}}));
  const std::string_view names[] = {"AXRole", "AXValue"};
  const double t0 = d->now();
  std::vector<AxRead> reads = d->copyAttributes(element(*d, "win1/input"), names);
  EXPECT_NEAR(d->now() - t0, 0.1, 1e-9);
  EXPECT_EQ(textOf(reads[0]), "AXTextArea");
  EXPECT_EQ(reads[1].err, axerr::cannotComplete);
  // The chance is drawn from the seed: the same scene fails the same reads.
  auto failures = [](int seed) {
    auto d = load(defaultWith(json::object(), {{"ax", {{"cannotComplete", 0.3}, {"seed", seed}}}}));
    Element el = element(*d, "win1/input");
    std::string out;
    for (int i = 0; i < 40; ++i) out += d->copyAttribute(el, "AXRole").err ? 'x' : '.';
    return out;
  };
  EXPECT_EQ(failures(7), failures(7));
  EXPECT_NE(failures(7), failures(8));
  EXPECT_NE(failures(7).find('x'), std::string::npos);
  EXPECT_NE(failures(7).find('.'), std::string::npos);
}

TEST(SimReading, WebSubtreeIsDeepWideAndHoldsTheRegionsTexts) {
  for (const char* in : {"messages", "side"}) {
    SCOPED_TRACE(in);
    auto d = load(
        defaultWith({{"reading", {{"web", {{"in", in}, {"elements", 3000}, {"depth", 30}}}}}}));
    std::size_t below = 0, deepest = 0;
    std::vector<std::string> texts;
    for (const json& e : elementsOf(*d)) {
      std::string p = e["path"];
      if (p.rfind("win1/web/", 0) != 0) continue;
      ++below;
      deepest = std::max<std::size_t>(deepest, std::count(p.begin(), p.end(), '/') - 2);
      if (e["attributes"]["AXRole"] == "AXStaticText" && e["attributes"]["AXValue"] != "")
        texts.push_back(e["attributes"]["AXValue"]);
    }
    EXPECT_EQ(below, 3000u);
    EXPECT_EQ(deepest, 30u);
    EXPECT_EQ(pathsWith(*d, std::string(in) == "side" ? "win1/side/" : "win1/msg/").size(), 0u);
    ASSERT_FALSE(texts.empty());
    if (std::string(in) == "side") {
      EXPECT_EQ(texts.front(), "客户信息");
    }
    // Inspection still finds its regions.
    Reception r = inspect(*d, element(*d, "win1"));
    EXPECT_TRUE(r.msgBox);
    EXPECT_TRUE(r.sideBox);
    EXPECT_EQ(r.headerNick, "tb_小雨点");
  }
}

TEST(SimReading, TextsFramesMenuBarAndCycle) {
  {
    auto d = load(defaultWith({{"reading", {{"textIn", "description"}}}}));
    Element header = element(*d, "win1/header");
    EXPECT_EQ(d->copyAttribute(header, "AXValue").err, axerr::attributeUnsupported);
    EXPECT_EQ(str(*d, header, "AXDescription"), "tb_小雨点");
    EXPECT_EQ(inspect(*d, element(*d, "win1")).headerNick, "");
  }
  {
    auto d = load(defaultWith(
        {{"reading", {{"frames", {{"zero", {"AXImage"}}, {"missing", {"AXStaticText"}}}}}}}));
    EXPECT_FALSE(rect(*d, element(*d, "win1/header")));
    std::optional<Rect> avatar = rect(*d, element(*d, "win1/conv/c0/avatar"));
    ASSERT_TRUE(avatar);
    EXPECT_EQ(avatar->width, 0);
    EXPECT_EQ(avatar->height, 0);
    EXPECT_GT(avatar->x, 0);
  }
  {
    auto d = load(defaultWith({{"reading", {{"menuBar", "app"}}}}));
    Element app = d->applicationElement(4242);
    Element bar = element(*d, "win1/menubar");
    std::vector<std::string> roles;
    for (const Element& k : kids(*d, app)) roles.push_back(role(*d, k));
    EXPECT_EQ(std::count(roles.begin(), roles.end(), "AXMenuBar"), 1);
    for (const Element& k : kids(*d, element(*d, "win1"))) EXPECT_NE(role(*d, k), "AXMenuBar");
    std::optional<AxValue> parent = attr(*d, bar, "AXParent");
    ASSERT_TRUE(parent && parent->get<Element>());
    EXPECT_EQ(parent->get<Element>()->token(), app.token());
  }
  {
    auto d = load(defaultWith({{"reading", {{"cycle", true}}}}));
    Element win = element(*d, "win1");
    std::vector<Element> inArea = kids(*d, element(*d, "win1/messages"));
    ASSERT_FALSE(inArea.empty());
    EXPECT_EQ(inArea.back().token(), win.token());
    // The walk visits every element once, the window never.
    std::set<std::uint64_t> seen;
    long visits = 0;
    walk(*d, win, 0, 40, [&](const Visit& v) {
      ++visits;
      seen.insert(v.el.token());
      EXPECT_NE(v.el.token(), win.token());
    });
    EXPECT_EQ(static_cast<std::size_t>(visits), seen.size());
    auto plain = load(sim::defaultScene());
    long plainVisits = 0;
    walk(*plain, element(*plain, "win1"), 0, 40, [&](const Visit&) { ++plainVisits; });
    EXPECT_EQ(visits, plainVisits);
  }
}

TEST(SimReading, SettingsAreReadBackAndBadOnesRefused) {
  json reading = {{"stale", {"list"}},
                  {"virtualList", {{"margin", 3}, {"scroll", 4}}},
                  {"web", {{"in", "side"}, {"elements", 10}, {"depth", 3}}},
                  {"textIn", "title"},
                  {"frames", {{"zero", {"AXImage"}}, {"missing", json::array()}}},
                  {"menuBar", "app"},
                  {"cycle", true}};
  json ax = {{"latencyMs", 2},
             {"cannotComplete", 0.5},
             {"seed", 9},
             {"timeoutMs", 100},
             {"slow", {{{"path", "win1/input"}, {"attribute", "AXValue"}, {"ms", 5}}}}};
  auto d = load(defaultWith({{"reading", reading}}, {{"ax", ax}}));
  EXPECT_EQ(firstWindow(*d)["reading"], reading);
  EXPECT_EQ(state(*d)["ax"], ax);

  struct Bad {
    json window, root;
    const char* path;
  };
  const Bad bad[] = {
      {{{"reading", {{"stale", {"inputs"}}}}}, {}, "/apps/0/windows/0/reading/stale"},
      {{{"reading", {{"web", {{"in", "list"}}}}}}, {}, "/apps/0/windows/0/reading/web/in"},
      {{{"reading", {{"web", {{"elements", 0}}}}}}, {}, "/apps/0/windows/0/reading/web/elements"},
      {{{"reading", {{"textIn", "label"}}}}, {}, "/apps/0/windows/0/reading/textIn"},
      {{{"reading", {{"menuBar", "none"}}}}, {}, "/apps/0/windows/0/reading/menuBar"},
      {{{"reading", {{"virtualList", {{"margin", -1}}}}}},
       {},
       "/apps/0/windows/0/reading/virtualList/margin"},
      {{{"reading", {{"typo", 1}}}}, {}, "/apps/0/windows/0/reading/typo"},
      {{}, {{"ax", {{"cannotComplete", 1.5}}}}, "/ax/cannotComplete"},
      {{}, {{"ax", {{"latencyMs", -1}}}}, "/ax/latencyMs"},
      {{}, {{"ax", {{"slow", {{{"path", "win1"}}}}}}}, "/ax/slow/0/ms"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.path);
    try {
      sim::Desktop::fromScene(defaultWith(b.window, b.root), sim::ClockKind::virtual_);
      ADD_FAILURE() << "accepted";
    } catch (const sim::SceneError& e) {
      EXPECT_EQ(e.path, b.path) << e.what();
    }
  }
}

}  // namespace
}  // namespace dunlin::simtest
