// Scene documents: the default scene, the round trip through the live state,
// and malformed documents, each refused with the pointer of its fault.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "desktop.h"
#include "scene.h"
#include "sim_probe.h"

namespace dunlin::simtest {
namespace {

using nlohmann::json;

// Builds a reception window with two conversations, 甲 at index 0 and 乙 at index 1. The fields go
// in by update, which replaces top-level keys whole: passing "conversations" drops both of these,
// and passing "selected" as 2 asks for a conversation that isn't there, as one of the malformed
// rows below does.
json reception(json fields = json::object()) {
  json w = {{"kind", "reception"}, {"conversations", {{{"nick", "甲"}}, {{"nick", "乙"}}}}};
  w.update(fields);
  return w;
}

// A scene that uses every kind of window and every section.
json everything() {
  // A raw window spells out its element by hand. A value may be plain, such as a title, or a
  // tagged object such as {"error": -25205}, and an error may also stand where a list of children
  // would. The first child has a position but no size; the last carries a press with a result, a
  // delay and a value to set elsewhere in the scene.
  json raw = {
      {"kind", "raw"},
      {"title", "奇怪的窗口"},
      {"element",
       {{"role", "AXWindow"},
        {"title", "奇怪的窗口"},
        {"rect", {10.5, -20, 300, 200}},
        {"attributes", {{"AXModal", {{"error", -25205}}}, {"AXCloseButton", "not an element"}}},
        {"children",
         {{{"name", "half"}, {"role", "AXButton"}, {"position", {1, 2}}},
          {{"role", {{"error", -25202}}}, {"children", {{"error", -25204}}}},
          {{"role", "AXButton"},
           {"title", "打开"},
           {"actions", {"AXPress"}},
           {"press", {{"result", 0}, {"delay", 0.5}, {"set", "/idleSeconds"}, {"value", 9}}}}}}}}};
  // Several keys are written as null and not left out, so the state has to write such values in a
  // form that loads back as the same thing. No window here has an id. Ids are handed out from 1 in
  // order, so the fault path win1/input means the reception window at /apps/0/windows/0, the one
  // whose input the timeline sets.
  return {
      {"session", {{"CGSSessionScreenIsLocked", true}}},
      {"trust", {{"accessibility", false}, {"accessibilityPromptGrants", true}}},
      {"idleSeconds", 59.9},
      {"frontmost", nullptr},
      {"windowList", {{{"kCGWindowLayer", "three"}}}},
      {"capture", {{"scale", 1.5}, {"error", "boom"}, {"stallSeconds", 0.25}}},
      {"apps",
       {{{"pid", 10},
         {"bundleURL", nullptr},
         {"info", nullptr},
         {"windows",
          {reception({{"sheet", {{"texts", {"是否需要打开之前的消息"}}, {"buttons", {"确认"}}}},
                      {"knobs", {{"inputWrite", "trim"}, {"loseReturns", 1}}},
                      {"side", nullptr},
                      {"captureTitle", nullptr},
                      {"onScreen", false}}),
           {{"kind", "workbench"}, {"button", {{"depth", 5}, {"press", -25200}}}},
           {{"kind", "dialog"},
            {"texts", {"确定吗"}},
            {"buttons", {"确认", "返回修改"}},
            {"modal", 1}},
           {{"kind", "notice"},
            {"minimized", true},
            {"closeButton", {{"value", {{"point", {1, 2}}}}}}},
           raw}}},
        {{"pid", 11}, {"bundleId", nullptr}, {"windowsAttr", {{"error", -25204}}}}}},
      {"timeline",
       {{{"at", 1.5}, {"select", "乙"}},
        {{"at", 2}, {"set", "/apps/0/windows/0/input"}, {"value", "hi"}},
        {{"at", 3}, {"arrive", "丙"}, {"message", {{"text", "在吗"}}}}}},
      {"faults", {{"vanish", {{{"path", "win1/input"}, {"afterReads", 3}}}}}},
  };
}

TEST(SimScene, DefaultSceneFileIsTheEmbeddedOne) {
  std::ifstream in(std::string(DUNLIN_SOURCE_DIR) + "/sim/scenes/default.json");
  // Stops the test when the file can't be opened: the text would be empty, and json::parse throws
  // on that.
  ASSERT_TRUE(in) << "sim/scenes/default.json is missing";
  std::stringstream text;
  text << in.rdbuf();
  // Compares parsed values, so layout and key order in the file may differ, but a value changed in
  // one of the two scenes must be changed in the other.
  EXPECT_EQ(json::parse(text.str()), sim::defaultScene());
}

TEST(SimScene, LiveStateLoadsBackToItself) {
  for (const json& scene : {sim::defaultScene(), everything()}) {
    SCOPED_TRACE(scene.dump().substr(0, 60));
    auto first = load(scene);
    // Two states are compared, not a state with its scene, because a state also writes out
    // defaults that the scene may omit. The rule is that a state is a fixed point: loaded and
    // written again, it comes out equal.
    json s = state(*first);
    auto second = load(s);
    EXPECT_EQ(state(*second), s);
  }
}

TEST(SimScene, DefaultsAreWrittenOut) {
  auto d = load(
      sceneWith({reception(), {{"kind", "notice"}}, {{"kind", "workbench"}, {"account", "店"}}}));
  json w = firstWindow(*d);
  // Window ids count from 1 in list order, so the notice that follows gets 2.
  EXPECT_EQ(w["id"], 1);
  EXPECT_EQ(w["title"], "接待中心");
  EXPECT_EQ(w["selected"], 0);
  // Derived from the selection: index 0 is 甲.
  EXPECT_EQ(w["header"], "甲");
  EXPECT_EQ(w["status"], "在线");
  // Conversation ids count from 0, unlike window ids, so the second one is c1.
  EXPECT_EQ(w["conversations"][1]["id"], "c1");
  // json compares numbers by value, so 160 and 160.0 are equal here.
  EXPECT_EQ(w["frame"], json({160.0, 80.0, 1200.0, 880.0}));
  json notice = state(*d)["apps"][0]["windows"][1];
  EXPECT_EQ(notice["id"], 2);
  EXPECT_EQ(notice["title"], "千牛系统消息");
  // The workbench title is built from the account, 店, and a fixed ending.
  EXPECT_EQ(state(*d)["apps"][0]["windows"][2]["title"], "店-千牛工作台");
  EXPECT_EQ(state(*d)["capture"]["scale"], 2.0);
}

TEST(SimScene, MalformedScenesNameThePlaceOfTheFault) {
  struct Row {
    const char* name;
    json scene;
    const char* path;
  };
  // Wraps an element in a scene with one raw window, so its faults lie below
  // /apps/0/windows/0/element.
  auto rawWindow = [](json element) {
    return sceneWith({{{"kind", "raw"}, {"element", element}}});
  };
  // The pointer names the narrowest place at fault: an unknown key itself, a required key that is
  // absent (nick), the second of two duplicates (/apps/1/pid), or the whole item when two of its
  // keys exclude each other. Pointers escape "~" as "~0" and "/" as "~1", so the attribute A/B~
  // reads A~1B~0. The last pid is 2 to the power 32, which would become 0 if cut to 32 bits.
  const Row rows[] = {
      {"apps not a list", {{"apps", 3}}, "/apps"},
      {"unknown top-level key", {{"apps", json::array()}, {"colour", 1}}, "/colour"},
      {"frame of three numbers", sceneWith({reception({{"frame", {1, 2, 3}}})}),
       "/apps/0/windows/0/frame"},
      {"frame of negative width", sceneWith({reception({{"frame", {1, 2, -3, 4}}})}),
       "/apps/0/windows/0/frame"},
      {"unknown window kind", sceneWith({{{"kind", "popup"}}}), "/apps/0/windows/0/kind"},
      {"selection beyond the list", sceneWith({reception({{"selected", 2}})}),
       "/apps/0/windows/0/selected"},
      {"message of two kinds",
       sceneWith(
           {reception({{"conversations",
                        {{{"nick", "甲"}, {"messages", {{{"text", "x"}, {"picture", 1}}}}}}}})}),
       "/apps/0/windows/0/conversations/0/messages/0"},
      {"conversation without nick", sceneWith({reception({{"conversations", {json::object()}}})}),
       "/apps/0/windows/0/conversations/0/nick"},
      {"same pid twice", {{"apps", {{{"pid", 7}}, {{"pid", 7}}}}}, "/apps/1/pid"},
      {"same window id twice",
       sceneWith({{{"kind", "plain"}, {"id", 4}}, {{"kind", "plain"}, {"id", 4}}}),
       "/apps/0/windows/1/id"},
      {"unknown key of a kind", sceneWith({{{"kind", "notice"}, {"buttons", {"x"}}}}),
       "/apps/0/windows/0/buttons"},
      {"unknown value tag", rawWindow({{"role", {{"oops", 1}}}}),
       "/apps/0/windows/0/element/role/oops"},
      {"error code zero", rawWindow({{"children", {{"error", 0}}}}),
       "/apps/0/windows/0/element/children/error"},
      {"deep child actions", rawWindow({{"children", {json::object(), {{"actions", 5}}}}}),
       "/apps/0/windows/0/element/children/1/actions"},
      {"point of one number", rawWindow({{"position", {1}}}), "/apps/0/windows/0/element/position"},
      {"escaped attribute name",
       sceneWith({{{"kind", "plain"}, {"attributes", {{"A/B~", {{"error", 0}}}}}}}),
       "/apps/0/windows/0/attributes/A~1B~0/error"},
      {"negative scale", {{"capture", {{"scale", -1}}}}, "/capture/scale"},
      {"idle seconds as text", {{"idleSeconds", "4"}}, "/idleSeconds"},
      {"timeline pointer without slash",
       {{"timeline", {{{"at", 1}, {"set", "a/b"}, {"value", 1}}}}},
       "/timeline/0/set"},
      {"timeline item of two kinds",
       {{"timeline", {{{"at", 1}, {"select", "x"}, {"arrive", "y"}}}}},
       "/timeline/0"},
      {"negative read count",
       {{"faults", {{"vanish", {{{"path", "win1"}, {"afterReads", -1}}}}}}},
       "/faults/vanish/0/afterReads"},
      {"unknown write rule", sceneWith({reception({{"knobs", {{"inputWrite", "maybe"}}}})}),
       "/apps/0/windows/0/knobs/inputWrite"},
      {"negative delay", sceneWith({reception({{"delays", {{"send", -0.1}}}})}),
       "/apps/0/windows/0/delays/send"},
      {"button depth zero", sceneWith({{{"kind", "workbench"}, {"button", {{"depth", 0}}}}}),
       "/apps/0/windows/0/button/depth"},
      {"press code zero", sceneWith({{{"kind", "workbench"}, {"button", {{"press", 0}}}}}),
       "/apps/0/windows/0/button/press"},
      {"pid beyond 32 bits", {{"apps", {{{"pid", 4294967296LL}}}}}, "/apps/0/pid"},
  };
  // Each pass wraps the element as the one child of a new one, so 150 passes go well past the
  // limit of 100 levels.
  json deep = {{"role", "AXButton"}};
  for (int i = 0; i < 150; ++i) deep = {{"children", {deep}}};
  json deepList = 1;
  // json::array makes the one-element list explicit; plain braces around a single json can be
  // taken as a copy, which would add no level.
  for (int i = 0; i < 150; ++i) deepList = json::array({deepList});
  const Row nested[] = {
      {"elements nested too deep", rawWindow(deep), ""},
      {"lists nested too deep", rawWindow({{"value", deepList}}), ""},
  };
  // These rows are held to the message alone. Their path field is an empty filler and isn't
  // compared.
  for (const Row& row : nested) {
    SCOPED_TRACE(row.name);
    try {
      sim::Desktop::fromScene(row.scene, sim::ClockKind::virtual_);
      ADD_FAILURE() << "accepted";
    } catch (const sim::SceneError& e) {
      EXPECT_NE(std::string(e.what()).find("nest deeper than 100 levels"), std::string::npos);
    }
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      sim::Desktop::fromScene(row.scene, sim::ClockKind::virtual_);
      // Reached only if fromScene returned. The failure isn't fatal, so the remaining rows still
      // run.
      ADD_FAILURE() << "accepted";
    } catch (const sim::SceneError& e) {
      EXPECT_EQ(e.path, row.path) << e.what();
      // rfind with position 0 tests for a prefix: the message must begin with the pointer and a
      // colon, such as "/apps: ".
      EXPECT_EQ(std::string(e.what()).rfind(std::string(row.path) + ": ", 0), 0u) << e.what();
    }
  }
}

TEST(SimScene, ControlRefusesBadRequestsAndKeepsTheState) {
  auto d = load(sim::defaultScene());
  // Taken before the refused requests and compared once after them, so a request that was applied
  // in part before being refused shows up.
  json before = state(*d);
  struct Row {
    const char* name;
    json request;
  };
  // Some of these fail as requests, such as a missing op or a pointer without its slash. Others
  // are well formed but lead to a scene that the loader would refuse, such as selecting
  // conversation 99.
  const Row rows[] = {
      {"not an object", json::array({1})},
      {"no op", {{"path", "/x"}}},
      {"unknown op", {{"op", "explode"}}},
      {"load without scene", {{"op", "load"}}},
      {"load of a malformed scene", {{"op", "load"}, {"scene", {{"apps", 1}}}}},
      {"set without value", {{"op", "set"}, {"path", "/idleSeconds"}}},
      {"set through a bad pointer", {{"op", "set"}, {"path", "idle"}, {"value", 1}}},
      {"set that breaks the scene",
       {{"op", "set"}, {"path", "/apps/0/windows/0/selected"}, {"value", 99}}},
      {"set of an unknown key", {{"op", "set"}, {"path", "/apps/0/colour"}, {"value", 1}}},
      {"truth of no window", {{"op", "truth"}, {"window", 99}}},
      {"advance backwards", {{"op", "advance"}, {"seconds", -1}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    json reply = d->control(row.request);
    // A refusal comes back as a reply with ok false and an error text; control isn't expected to
    // throw.
    EXPECT_EQ(reply["ok"], false) << reply.dump();
    EXPECT_TRUE(reply["error"].is_string()) << reply.dump();
  }
  // The pointer of a refused load is relative to the scene in the request, so it is "/apps" and
  // not "/scene/apps".
  EXPECT_EQ(d->control({{"op", "load"}, {"scene", {{"apps", 1}}}})["path"], "/apps");
  EXPECT_EQ(state(*d), before);
}

TEST(SimScene, SetChangesOneValueOfTheLiveState) {
  auto d = load(sim::defaultScene());
  // Taken before the changes on purpose: the same handle is read after each set, which fails if a
  // set rebuilds the elements under new tokens.
  Element input = element(*d, "win1/input");
  ASSERT_EQ(
      d->control({{"op", "set"}, {"path", "/apps/0/windows/0/input"}, {"value", "草稿"}})["ok"],
      true);
  EXPECT_EQ(str(*d, input, "AXValue"), "草稿");
  // A pointer can set a whole object as well as a single value; the buttons must then appear in
  // the order given.
  json sheet = {{"texts", {"是否需要打开之前的消息"}}, {"buttons", {"确认", "取消"}}};
  ASSERT_EQ(
      d->control({{"op", "set"}, {"path", "/apps/0/windows/0/sheet"}, {"value", sheet}})["ok"],
      true);
  EXPECT_EQ(titles(inspect(*d, element(*d, "win1")).sheetButtons),
            (std::vector<std::string>{"确认", "取消"}));
  EXPECT_EQ(str(*d, input, "AXValue"), "草稿") << "the input kept its token";
}

TEST(SimScene, LoadReplacesTheSceneAndForgetsItsElements) {
  auto d = load(sim::defaultScene());
  Element input = element(*d, "win1/input");
  // Moves the clock and logs a key, so that the checks for time 0 and an empty log have something
  // to detect.
  d->sleepMicros(500000);
  d->postKeyEvent(4242, 125, true, 0);
  ASSERT_EQ(d->control({{"op", "load"}, {"scene", sceneWith({reception()})}})["ok"], true);
  // The new scene has a window win1 again, looked up below, yet a handle from the old scene must
  // not resolve to anything in the new one.
  EXPECT_EQ(d->copyAttribute(input, "AXRole").err, axerr::invalidElement);
  EXPECT_EQ(d->now(), 0);
  EXPECT_EQ(events(*d), json::array());
  EXPECT_EQ(inspect(*d, element(*d, "win1")).headerNick, "甲");
}

}  // namespace
}  // namespace dunlin::simtest
