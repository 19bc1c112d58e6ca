// What the simulated workbench does when typed at, pressed and written to,
// on the virtual clock, with the exact event log of what was asked.
#include <gtest/gtest.h>

#include "backends/wire_codec.h"
#include "backends/wire_frame.h"
#include "desktop.h"
#include "scene_limits.h"
#include "sim_probe.h"
#include "world.h"

namespace dunlin::simtest {
namespace {

using nlohmann::json;

// The process the helpers post keys to by default. The scenes must run their app under this pid,
// or a posted key moves nothing. The log path "app4242" further down is built on the same number.
constexpr std::int32_t kPid = 4242;
// Microseconds in a millisecond, because the virtual clock sleeps in microseconds: 239 * kMs is
// 239000.
constexpr std::uint32_t kMs = 1000;

// A reception window with three conversations. The fields are merged with json's shallow update,
// so a key given by the caller replaces the whole value here: passing "conversations" drops 甲, 乙
// and 丙 rather than adding to them.
json reception(json fields = json::object()) {
  json w = {{"kind", "reception"},
            {"accounts", {"店:客服"}},
            {"conversations", {{{"nick", "甲"}}, {{"nick", "乙"}}, {{"nick", "丙"}}}}};
  w.update(fields);
  return w;
}

// A key as the system posts it: down, 60 ms, up.
void postKey(sim::Desktop& d, std::uint16_t code, std::optional<std::uint64_t> flags = 0,
             std::int32_t pid = kPid) {
  // The clock has moved 60 ms by the time this returns, so waits written after a call count from
  // the key up, not the key down. Flags left out (nullopt) are logged as null, which differs from
  // flags of 0.
  d.postKeyEvent(pid, code, true, flags);
  d.sleepMicros(60 * kMs);
  d.postKeyEvent(pid, code, false, flags);
}

// The log record expected for one half of a key press. Flags are json so that nullptr can stand
// for a key posted without flags; t is in seconds of virtual time, so the up of a key posted at 0
// has 0.06.
json key(std::uint16_t code, bool down, json flags, double t, std::int32_t pid = kPid) {
  return {{"type", "key"}, {"pid", pid},     {"code", code},
          {"down", down},  {"flags", flags}, {"t", t}};
}

// The log record expected for one setAttribute call, whether it was accepted or refused: the
// result code tells which. The value is what the caller wrote, and an element written as a value
// appears as an object holding its token.
json set(const Element& el, const char* path, const char* role, const char* title, const char* name,
         json value, std::int32_t result, double t) {
  return {{"type", "set"},  {"element", el.token()}, {"path", path},
          {"role", role},   {"title", title},        {"name", name},
          {"value", value}, {"result", result},      {"t", t}};
}

// The log record expected for one AXPress. Unlike a write it has no value, and its result is the
// code performAction returned, not whether the press later had an effect.
json press(const Element& el, const char* path, const char* role, const char* title,
           std::int32_t result, double t) {
  return {{"type", "press"}, {"element", el.token()}, {"path", path},     {"role", role},
          {"title", title},  {"action", "AXPress"},   {"result", result}, {"t", t}};
}

// Reads the name through the accessibility tree of win1 and not from "selected" in the state,
// because the header can lag behind the selection and the tests measure that lag.
std::string header(sim::Desktop& d) { return inspect(d, element(d, "win1")).headerNick; }

// Pins the send to the millisecond and then checks it in three places: the event log, the state
// and the accessibility tree.
TEST(SimBehaviour, ReturnSendsTheInputAfterTheDelay) {
  auto d = load(sim::defaultScene());
  Element input = element(*d, "win1/input");
  ASSERT_EQ(d->setAttribute(input, "AXValue", std::string("您好，已发货")), axerr::success);
  postKey(*d, 36, std::nullopt);
  // postKey has already used 60 ms, so 239 more make 299 ms since the key down, one short of the
  // 300 ms at which the text is sent. The next millisecond must empty the box.
  d->sleepMicros(239 * kMs);
  EXPECT_EQ(str(*d, input, "AXValue"), "您好，已发货") << "299 ms after the key";
  d->sleepMicros(1 * kMs);
  EXPECT_EQ(str(*d, input, "AXValue"), "");
  // The whole log is compared, so an extra or missing record fails too. The reads made by str in
  // between leave no record. The send is stamped 0.3, counted from the key down and not from the
  // key up at 0.06.
  EXPECT_EQ(
      events(*d),
      json({set(input, "win1/input", "AXTextArea", "", "AXValue", "您好，已发货", 0, 0),
            key(36, true, nullptr, 0),
            key(36, false, nullptr, 0.06),
            {{"type", "sent"}, {"nick", "tb_小雨点"}, {"text", "您好，已发货"}, {"t", 0.3}}}));
  json last = firstWindow(*d)["conversations"][0]["messages"].back();
  EXPECT_EQ(last, json({{"from", "seller"}, {"text", "您好，已发货"}}));
  EXPECT_EQ(str(*d, element(*d, "win1/msg/c0/6/text"), "AXValue"), "您好，已发货");
}

// Types the same text in every row, presses Return the given number of times and compares three
// outcomes: what was sent, what stayed in the box and which sheet buttons are up.
TEST(SimBehaviour, ReturnKnobs) {
  json sheet = {{"texts", {"消息发送失败"}}, {"buttons", {"确认", "返回修改"}}};
  struct Row {
    const char* name;
    json knobs;
    int returns;  // Returns pressed, 5 s apart
    std::vector<std::string> sent;
    std::string input;  // after the last
    std::vector<std::string> sheetButtons;
  };
  // loseReturns is a count that is used up: with 1, the first Return does nothing and the second
  // sends. A sheet is different, since it stays: with two Returns and the sheet up after the
  // first, nothing is sent and the text remains. With returnSheetSends the text goes out and the
  // sheet still appears.
  const Row rows[] = {
      {"plain", json::object(), 1, {"在的"}, "", {}},
      {"first Return lost", {{"loseReturns", 1}}, 1, {}, "在的", {}},
      {"first Return lost, second sends", {{"loseReturns", 1}}, 2, {"在的"}, "", {}},
      {"a sheet instead of sending", {{"returnSheet", sheet}}, 1, {}, "在的", {"确认", "返回修改"}},
      {"a sheet as well as sending",
       {{"returnSheet", sheet}, {"returnSheetSends", true}},
       1,
       {"在的"},
       "",
       {"确认", "返回修改"}},
      {"a sheet holds the keyboard", {{"returnSheet", sheet}}, 2, {}, "在的", {"确认", "返回修改"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto d = load(sceneWith({reception({{"knobs", row.knobs}})}));
    Element input = element(*d, "win1/input");
    d->setAttribute(input, "AXValue", std::string("在的"));
    for (int i = 0; i < row.returns; ++i) {
      postKey(*d, 36, std::nullopt);
      // Long enough for a delayed send or sheet to finish before the next Return, so that the
      // presses cannot overlap.
      d->sleepMicros(5000 * kMs);
    }
    std::vector<std::string> sent;
    // The log also holds the write and the keys, so only the "sent" records are picked out, in the
    // order they happened.
    for (const json& e : events(*d))
      if (e["type"] == "sent") sent.push_back(e["text"]);
    EXPECT_EQ(sent, row.sent);
    EXPECT_EQ(str(*d, input, "AXValue"), row.input);
    // A row with no sheet expects an empty list here, so an unexpected sheet fails as well.
    EXPECT_EQ(titles(inspect(*d, element(*d, "win1")).sheetButtons), row.sheetButtons);
  }
}

// The press succeeds and is logged the same way whether or not the sheet then closes. A caller
// therefore cannot take the result code as proof and has to look at the window again.
TEST(SimBehaviour, SheetButtonsCloseTheSheet) {
  json sheet = {{"texts", {"是否需要打开之前的消息"}}, {"buttons", {"确认", "取消"}}};
  for (bool closes : {true, false}) {
    SCOPED_TRACE(closes);
    sheet["closes"] = closes;
    // The sheet is a field of the window here and not a knob, so it is open from the moment the
    // scene loads and no Return is needed.
    auto d = load(sceneWith({reception({{"sheet", sheet}})}));
    Element ok = element(*d, "win1/sheet/button/0");
    EXPECT_EQ(d->performAction(ok, "AXPress"), axerr::success);
    // At 199 ms the sheet must still be there in both cases; the 200th millisecond is where the
    // two part.
    d->sleepMicros(199 * kMs);
    EXPECT_TRUE(inspect(*d, element(*d, "win1")).sheet);
    d->sleepMicros(1 * kMs);
    EXPECT_EQ(inspect(*d, element(*d, "win1")).sheet.has_value(), !closes);
    EXPECT_EQ(events(*d), json({press(ok, "win1/sheet/button/0", "AXButton", "确认", 0, 0)}));
  }
}

// Each step posts one key and reads the header twice: right after postKey returns, when the old
// name must still show, and two seconds later, when the lag is over.
TEST(SimBehaviour, ArrowsMoveTheSelectionAndTheHeaderFollows) {
  struct Step {
    std::uint16_t code;
    std::uint64_t flags;
    std::string headerSoon;   // 60 ms after the key
    std::string headerLater;  // 2 s after
  };
  struct Row {
    const char* name;
    json fields;
    std::vector<Step> steps;
  };
  // The first row starts on 甲: two downs reach 丙 by way of 乙, a third down stays on 丙 because the
  // list does not wrap round, and up goes back to 乙. With moveStep 2 a single down goes from 甲 to
  // 丙. In the focus row the same arrow does nothing before Command+L (code 37 with flag 0x100000)
  // and moves after it.
  const Row rows[] = {
      {"down, down, down past the end, up",
       json::object(),
       {{125, 0, "甲", "乙"}, {125, 0, "乙", "丙"}, {125, 0, "丙", "丙"}, {126, 0, "丙", "乙"}}},
      {"a header that never follows",
       {{"knobs", {{"headerFollows", false}}}},
       {{125, 0, "甲", "甲"}}},
      {"a header that lags a second", {{"delays", {{"header", 1.0}}}}, {{125, 0, "甲", "乙"}}},
      {"two entries a key", {{"knobs", {{"moveStep", 2}}}}, {{125, 0, "甲", "丙"}}},
      {"command with an arrow does not move", json::object(), {{125, 0x100000, "甲", "甲"}}},
      {"arrows wait for Command+L",
       {{"knobs", {{"arrowsNeedListFocus", true}}}},
       {{125, 0, "甲", "甲"}, {37, 0x100000, "甲", "甲"}, {125, 0, "甲", "乙"}}},
      {"from no selection, down takes the first", {{"selected", nullptr}}, {{125, 0, "", "甲"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto d = load(sceneWith({reception(row.fields)}));
    // The steps of a row share one desktop, so each starts from the selection and list focus the
    // one before it left.
    for (const Step& s : row.steps) {
      SCOPED_TRACE(s.code);
      postKey(*d, s.code, s.flags);
      EXPECT_EQ(header(*d), s.headerSoon);
      d->sleepMicros(2000 * kMs);
      EXPECT_EQ(header(*d), s.headerLater);
    }
  }
}

// Posts one key to a second app and one to pid 99, which neither app has, and checks that the
// first app is untouched although its window would react to both an arrow and a Return.
TEST(SimBehaviour, KeysReachOnlyTheirProcess) {
  json other = {{"pid", 77}, {"bundleId", "com.example.other"}, {"windows", {reception()}}};
  json scene = sceneWith({reception({{"input", "草稿"}})});
  scene["apps"].push_back(other);
  auto d = load(scene);
  // Taken before the keys so that the whole first app can be compared afterwards: a moved
  // selection, a lost draft or a new message would all show.
  json before = state(*d);
  postKey(*d, 125, 0, 77);
  postKey(*d, 36, std::nullopt, 99);
  d->sleepMicros(1000 * kMs);
  EXPECT_EQ(header(*d), "甲");
  EXPECT_EQ(state(*d)["apps"][0], before["apps"][0]);
  // Keys are logged by the pid they were posted to, even when no app in the scene has it. The
  // second pair begins at 0.06 because the first postKey had moved the clock that far.
  EXPECT_EQ(events(*d),
            json({key(125, true, 0, 0, 77), key(125, false, 0, 0.06, 77),
                  key(36, true, nullptr, 0.06, 99), key(36, false, nullptr, 0.12, 99)}));
  EXPECT_EQ(state(*d)["apps"][1]["windows"][0]["selected"], 1) << "the other app moved";
}

// A press on a list entry does several things at once: it moves the selection, clears the unread
// count (4 becomes 0) and gives the list the keyboard focus.
TEST(SimBehaviour, PressingAnEntryOpensItsConversation) {
  auto d = load(sceneWith(
      {reception({{"conversations", {{{"nick", "甲"}}, {{"nick", "乙"}, {"unread", 4}}}}})}));
  Element entry = element(*d, "win1/conv/c1");
  EXPECT_EQ(d->performAction(entry, "AXPress"), axerr::success);
  // The header does not follow at once, so it is read only after a wait.
  d->sleepMicros(250 * kMs);
  EXPECT_EQ(header(*d), "乙");
  json w = firstWindow(*d);
  EXPECT_EQ(w["selected"], 1);
  EXPECT_EQ(w["conversations"][1]["unread"], 0);
  EXPECT_EQ(w["focus"], "list");
  // An entry accepts only some actions. AXShowMenu succeeds, while AXRaise gets an error code of
  // its own, which a caller can tell from a press that failed.
  EXPECT_EQ(d->performAction(entry, "AXShowMenu"), axerr::success);
  EXPECT_EQ(d->performAction(entry, "AXRaise"), axerr::actionUnsupported);
}

// The inputWrite knob decides both what setAttribute returns and what the box holds afterwards;
// each row checks the two together.
TEST(SimBehaviour, InputWritesFollowTheWriteRule) {
  struct Row {
    const char* rule;
    AxValue value;
    std::int32_t result;
    std::string stored;
  };
  // Trimming takes off the wide space U+3000 and the line break as well as plain blanks, so a text
  // of blanks alone is stored as empty and still succeeds. A refused write leaves the old text. A
  // number is an illegal argument even under "accept", because the type is checked whatever the
  // rule.
  const Row rows[] = {
      {"accept", std::string(" 你好\n"), axerr::success, " 你好\n"},
      {"trim", std::string("\u3000 你好 \n"), axerr::success, "你好"},
      {"trim", std::string("   "), axerr::success, ""},
      {"refuse", std::string("你好"), axerr::failure, "原来的"},
      {"accept", AxNumber::whole(5), axerr::illegalArgument, "原来的"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    auto d =
        load(sceneWith({reception({{"input", "原来的"}, {"knobs", {{"inputWrite", row.rule}}}})}));
    Element input = element(*d, "win1/input");
    EXPECT_EQ(d->setAttribute(input, "AXValue", row.value), row.result);
    EXPECT_EQ(str(*d, input, "AXValue"), row.stored);
    // The write is the first thing logged, hence index 0, and a refused write is recorded with its
    // code just like an accepted one.
    EXPECT_EQ(events(*d)[0]["result"], row.result);
  }
}

// The notice starts as the main and focused window, so the writes have to take both roles away
// from it and not merely set them on win1. Three valid writes are followed by two invalid ones,
// which must change nothing.
TEST(SimBehaviour, FocusWritesAreAppliedAndRecorded) {
  auto d = load(sceneWith(
      {reception({{"main", false}}), {{"kind", "notice"}, {"main", true}, {"focused", true}}}));
  Element app = d->applicationElement(kPid);
  Element win = element(*d, "win1"), notice = element(*d, "win2"),
          input = element(*d, "win1/input");
  EXPECT_EQ(d->setAttribute(win, "AXMain", AxNumber::boolean(true)), axerr::success);
  EXPECT_EQ(d->setAttribute(app, "AXFocusedWindow", win), axerr::success);
  EXPECT_EQ(d->setAttribute(input, "AXFocused", AxNumber::boolean(true)), axerr::success);
  // Refused because the input is an element but not a window. The next write is refused because
  // AXMain takes a boolean and not a string.
  EXPECT_EQ(d->setAttribute(app, "AXFocusedWindow", input), axerr::illegalArgument);
  EXPECT_EQ(d->setAttribute(win, "AXMain", std::string("yes")), axerr::illegalArgument);
  // Only one window is main at a time: setting it on win1 has cleared it on the notice, and the
  // same goes for the focus.
  EXPECT_EQ(str(*d, win, "AXMain"), "1");
  EXPECT_EQ(str(*d, notice, "AXMain"), "0");
  EXPECT_EQ(str(*d, notice, "AXFocused"), "0");
  // Still win1 although the input was written here later, since that write was refused. Elements
  // are compared by token.
  EXPECT_EQ(d->copyAttribute(app, "AXFocusedWindow").value.get<Element>()->token(), win.token());
  EXPECT_EQ(str(*d, input, "AXFocused"), "1");
  EXPECT_EQ(d->copyAttribute(app, "AXFocusedUIElement").value.get<Element>()->token(),
            input.token());
  const char* appPath = "app4242";
  // Refused writes appear with the value that was offered and the code returned. Every t is 0
  // because writing does not move the clock.
  EXPECT_EQ(events(*d),
            json({set(win, "win1", "AXWindow", "店:客服-接待中心", "AXMain", true, 0, 0),
                  set(app, appPath, "AXApplication", "千牛", "AXFocusedWindow",
                      {{"element", win.token()}}, 0, 0),
                  set(input, "win1/input", "AXTextArea", "", "AXFocused", true, 0, 0),
                  set(app, appPath, "AXApplication", "千牛", "AXFocusedWindow",
                      {{"element", input.token()}}, axerr::illegalArgument, 0),
                  set(win, "win1", "AXWindow", "店:客服-接待中心", "AXMain", "yes",
                      axerr::illegalArgument, 0)}));
}

// Focus and value are independent: the box refuses the focus with cannotComplete, yet takes a text
// and keeps it. Code that gives up after a failed focus would miss this case.
TEST(SimBehaviour, RefusedFocusLeavesTheValueWritable) {
  auto d = load(sceneWith({reception({{"knobs", {{"inputFocus", "refuse"}}}})}));
  Element input = element(*d, "win1/input");
  EXPECT_EQ(d->setAttribute(input, "AXFocused", AxNumber::boolean(true)), axerr::cannotComplete);
  EXPECT_EQ(d->setAttribute(input, "AXValue", std::string("好的")), axerr::success);
  EXPECT_EQ(str(*d, input, "AXFocused"), "0");
  EXPECT_EQ(str(*d, input, "AXValue"), "好的");
}

// Finds out at which look, 200 ms apart, the notice has gone. For a delay of 0.9 s the looks at
// 0.2 to 0.8 still see it and the fifth, at 1.0, does not.
TEST(SimBehaviour, NoticeClosesAfterItsDelay) {
  struct Row {
    const char* name;
    json notice;
    int looksUntilGone;  // looks 200 ms apart; 0: never within ten
  };
  const Row rows[] = {
      {"default delay", {{"kind", "notice"}}, 2},
      {"gone 0.9 s after the press", {{"kind", "notice"}, {"delays", {{"close", 0.9}}}}, 5},
      {"never closes", {{"kind", "notice"}, {"closes", false}}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto d = load(sceneWith({reception(), row.notice}));
    // The button is reached through the window's own AXCloseButton attribute and not by a path.
    // The assertion guards the dereference in the press below.
    AxRead close = d->copyAttribute(element(*d, "win2"), "AXCloseButton");
    ASSERT_TRUE(close.value.get<Element>());
    d->performAction(*close.value.get<Element>(), "AXPress");
    int gone = 0;
    // Stops at the first look that finds a single window. If none of the ten does, gone stays 0,
    // which is how a row says the notice never closes.
    for (int look = 1; look <= 10 && !gone; ++look) {
      d->sleepMicros(200 * kMs);
      if (windows(*d, kPid).all.size() == 1) gone = look;
    }
    EXPECT_EQ(gone, row.looksUntilGone);
  }
}

// The reception window is in the scene from the start but not shown, so it counts as no window
// until the press on the workbench button opens it.
TEST(SimBehaviour, WorkbenchButtonOpensTheReceptionWindow) {
  struct Row {
    const char* name;
    json button;
    std::int32_t result;
    bool opens;
  };
  // A number given as "press" is handed back unchanged as the result code and nothing opens.
  // "never" is the harder case for a caller: the press reports success and still no window comes.
  const Row rows[] = {
      {"opens after 0.8 s", json::object(), axerr::success, true},
      {"never opens", {{"press", "never"}}, axerr::success, false},
      {"refuses the press", {{"press", -25204}}, -25204, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    json wb = {
        {"kind", "workbench"}, {"title", "店-千牛工作台"}, {"button", row.button}, {"main", true}};
    auto d = load(sceneWith({wb, reception({{"shown", false}})}));
    ASSERT_EQ(windows(*d, kPid).all.size(), 1u);
    Element button = element(*d, "win1/button");
    EXPECT_EQ(d->performAction(button, "AXPress"), row.result);
    // One millisecond short of the 0.8 s delay, so even the row that opens must still show a
    // single window.
    d->sleepMicros(799 * kMs);
    EXPECT_EQ(windows(*d, kPid).all.size(), 1u);
    d->sleepMicros(1 * kMs);
    Windows c = windows(*d, kPid);
    ASSERT_EQ(c.all.size(), row.opens ? 2u : 1u);
    // The window that opens becomes the main one and takes that role from the workbench, which had
    // it in the scene.
    if (row.opens) {
      EXPECT_EQ(c.all[1].title, "店:客服-接待中心");
      EXPECT_EQ(str(*d, c.all[1].el, "AXMain"), "1");
      EXPECT_EQ(str(*d, c.all[0].el, "AXMain"), "0");
    }
    // Only the press is logged. The window opening is a consequence and leaves no record of its
    // own.
    EXPECT_EQ(events(*d),
              json({press(button, "win1/button", "AXButton", "接待中心", row.result, 0)}));
  }
}

// A dialog button needs 200 ms to act, while the minimize and close buttons of the window act at
// once: the clock is not moved between those presses and the checks after them.
TEST(SimBehaviour, DialogAndWindowButtons) {
  auto d = load(
      sceneWith({reception(), {{"kind", "dialog"}, {"texts", {"确定吗"}}, {"buttons", {"确认"}}}}));
  d->performAction(element(*d, "win2/button/0"), "AXPress");
  d->sleepMicros(200 * kMs);
  EXPECT_EQ(windows(*d, kPid).all.size(), 1u);
  d->performAction(element(*d, "win1/minimize"), "AXPress");
  EXPECT_EQ(str(*d, element(*d, "win1"), "AXMinimized"), "1");
  // A minimised window stays in the shareable list and is only marked as off screen, which is why
  // at(0) still finds it.
  EXPECT_FALSE(d->shareableContent().windows.at(0).onScreen);
  d->performAction(element(*d, "win1/close"), "AXPress");
  EXPECT_TRUE(windows(*d, kPid).all.empty());
}

// Timeline entries run by themselves as the virtual clock passes their "at", in seconds since the
// load. Sleeping to one millisecond before an entry and then one more shows that it runs exactly
// on time.
TEST(SimBehaviour, TimelineSwitchesAndShiftsTheList) {
  json scene = sceneWith({reception()});
  scene["timeline"] = {
      {{"at", 1.0}, {"select", "丙"}},
      {{"at", 2.0}, {"arrive", "乙"}, {"message", {{"text", "在吗"}, {"time", "10:10"}}}},
      {{"at", 3.0}, {"arrive", "新客人"}, {"message", {{"text", "你好"}}}},
      {{"at", 4.0}, {"set", "/apps/0/windows/0/input"}, {"value", "别人写的"}}};
  auto d = load(scene);
  // Taken before the list changes, so that the same element can be asked for its place after an
  // arrival has reordered the entries.
  Element third = element(*d, "win1/conv/c2");
  d->sleepMicros(999 * kMs);
  EXPECT_EQ(header(*d), "甲");
  d->sleepMicros(1 * kMs);
  EXPECT_EQ(header(*d), "丙") << "a switch shows at once";
  // Reaches 2.0 s, when 乙 gets a message and goes to the top: 甲, 乙, 丙 becomes 乙, 甲, 丙.
  d->sleepMicros(1000 * kMs);
  auto nicks = [&] {
    std::vector<std::string> out;
    for (const ConvEntry& e : inspect(*d, element(*d, "win1")).convs) out.push_back(e.nick);
    return out;
  };
  EXPECT_EQ(nicks(), (std::vector<std::string>{"乙", "甲", "丙"}));
  EXPECT_EQ(firstWindow(*d)["selected"], 2) << "the selection stayed on its conversation";
  EXPECT_EQ(rect(*d, third)->y, 80 + 104 + 128) << "the entry moved with it";
  d->sleepMicros(1000 * kMs);
  // No conversation had this name, so the arrival makes a new one at the top with one unread
  // message. The open conversation stays 丙, although it is now fourth in the list.
  EXPECT_EQ(nicks(), (std::vector<std::string>{"新客人", "乙", "甲", "丙"}));
  EXPECT_EQ(firstWindow(*d)["conversations"][0]["unread"], 1);
  EXPECT_EQ(header(*d), "丙");
  d->sleepMicros(1000 * kMs);
  // The timeline's "set" writes into the live state by path, so the box can change without a
  // setAttribute call, as if somebody else had typed.
  EXPECT_EQ(str(*d, element(*d, "win1/input"), "AXValue"), "别人写的");
}

// A raw press has two separate parts: the result, returned at once, and an optional write to the
// state after a delay. Here the write makes the hidden second window appear 0.5 s later.
TEST(SimBehaviour, RawPressSetsTheStateLater) {
  json button = {
      {"name", "open"},
      {"role", "AXButton"},
      {"title", "打开"},
      {"actions", {"AXPress"}},
      {"press",
       {{"result", 0}, {"delay", 0.5}, {"set", "/apps/0/windows/1/shown"}, {"value", true}}}};
  // This one has a result but nothing to set, so the press only returns its code.
  json refusing = {{"name", "no"},
                   {"role", "AXButton"},
                   {"actions", {"AXPress"}},
                   {"press", {{"result", -25200}}}};
  json raw = {{"kind", "raw"},
              {"element", {{"role", "AXWindow"}, {"children", {button, refusing}}}}};
  // The order matters: the path in the button's press names windows/1, which is the reception
  // window only while the raw window comes first.
  auto d = load(sceneWith({raw, reception({{"shown", false}})}));
  EXPECT_EQ(d->performAction(element(*d, "win1/no"), "AXPress"), -25200);
  EXPECT_EQ(d->performAction(element(*d, "win1/open"), "AXPress"), axerr::success);
  d->sleepMicros(499 * kMs);
  EXPECT_EQ(windows(*d, kPid).all.size(), 1u);
  d->sleepMicros(1 * kMs);
  EXPECT_EQ(windows(*d, kPid).all.size(), 2u);
}

// For a raw element "settable" lists what may be written: AXValue is on it and keeps the new text,
// AXTitle is not and is refused as unsupported. AXMain of the window can be written without being
// listed.
TEST(SimBehaviour, RawElementsKeepWhatIsWrittenToThem) {
  json field = {
      {"name", "field"}, {"role", "AXTextField"}, {"value", "旧"}, {"settable", {"AXValue"}}};
  json raw = {{"kind", "raw"}, {"element", {{"role", "AXWindow"}, {"children", {field}}}}};
  auto d = load(sceneWith({raw}));
  Element win = element(*d, "win1"), f = element(*d, "win1/field");
  EXPECT_EQ(d->setAttribute(f, "AXValue", std::string("新")), axerr::success);
  EXPECT_EQ(str(*d, f, "AXValue"), "新");
  EXPECT_EQ(d->setAttribute(f, "AXTitle", std::string("x")), axerr::attributeUnsupported);
  EXPECT_EQ(d->setAttribute(win, "AXMain", AxNumber::boolean(true)), axerr::success);
  EXPECT_EQ(str(*d, win, "AXMain"), "1");
}

// What sends and writes leave in the live state must load again as a scene
// (or every later `set` is refused), and what the log keeps must fit one
// reply of the socket.
TEST(SimBehaviour, TheLiveStateStaysALoadableSceneAndTheLogFitsAReply) {
  // Fills the conversation to its limit with m0, m1 and so on, so that the next message sent has
  // to push one out.
  json full = json::array();
  for (std::size_t i = 0; i < sim::maxListEntries; ++i)
    full.push_back({{"text", "m" + std::to_string(i)}});
  auto d = load(sceneWith(json::array(
      {reception({{"conversations", {{{"nick", "甲"}, {"messages", full}}}}, {"selected", 0}})})));
  Element input = element(*d, "win1/input");
  const std::string list = "/apps/0/windows/0/conversations/0/messages";

  // A reply longer than a scene's text is refused at the box, and logged cut.
  const std::string tooLong(sim::maxTextBytes + 1, 'x');
  EXPECT_EQ(d->setAttribute(input, "AXValue", tooLong), axerr::illegalArgument);
  json last = events(*d).back();
  EXPECT_EQ(last["result"], axerr::illegalArgument);
  // The log keeps the first maxTextBytes of a value that is too long and marks the record with
  // valueCut, so a reader can tell a cut value from a complete one.
  EXPECT_EQ(last["valueCut"], true);
  EXPECT_EQ(last["value"].get<std::string>().size(), sim::maxTextBytes);

  // One more message than a conversation may hold: the oldest goes.
  ASSERT_EQ(d->setAttribute(input, "AXValue", std::string(sim::maxTextBytes, 'y')), axerr::success);
  postKey(*d, 36, std::nullopt);
  d->sleepMicros(1000 * kMs);
  json messages = firstWindow(*d)["conversations"][0]["messages"];
  // The size stays at the limit: m0 has gone, m1 is now the oldest, and the text just sent is last
  // and not shortened.
  ASSERT_EQ(messages.size(), sim::maxListEntries);
  EXPECT_EQ(messages.front()["text"], "m1");
  EXPECT_EQ(messages.back()["text"].get<std::string>().size(), sim::maxTextBytes);
  EXPECT_EQ(d->control({{"op", "set"}, {"path", "/apps/0/windows/0/input"}, {"value", "a"}})["ok"],
            true)
      << "the state still loads as a scene";

  // Writes of the longest text, more than the log may hold in bytes.
  const std::size_t writes = sim::kMaxEventBytes / sim::maxTextBytes + 50;
  for (std::size_t i = 0; i < writes; ++i)
    ASSERT_EQ(d->setAttribute(input, "AXValue", std::string(sim::maxTextBytes, 'z')),
              axerr::success);
  // The reply carries a count of the dropped records beside the ones kept, so a reader can see
  // that the log is incomplete.
  json log = d->control({{"op", "events"}});
  EXPECT_GT(log["dropped"].get<std::size_t>(), 0u);
  // Measured on the packed reply, as it is the encoded size that has to fit. The 4096 bytes leave
  // room for what the reply holds besides the events.
  EXPECT_LE(wire::pack(log).size(), sim::kMaxEventBytes + 4096);
  EXPECT_EQ(log["events"].back()["value"].get<std::string>(), std::string(sim::maxTextBytes, 'z'))
      << "the newest are kept";
}

}  // namespace
}  // namespace dunlin::simtest
