// The simulated workbench as awkward as a real one: a lag before it handles
// events, the two send models with their pending marks, drafts per
// conversation, reactions on events, focus routing and modal dialogs,
// dropped events, sheet buttons with meaning. On the virtual clock, asserted
// from the event log, the live state and the generated tree.
#include <gtest/gtest.h>

#include "desktop.h"
#include "sim_probe.h"

namespace dunlin::simtest {
namespace {

using nlohmann::json;

// The process id goes into the scene in app() and is used again as the target in key(). The two
// must agree, or the posted keys are addressed to a process the scene doesn't have.
constexpr std::int32_t kPid = 4242;
// Microseconds in a millisecond, as sleepMicros counts in microseconds: 60 * kMs is 0.06 s.
constexpr std::uint32_t kMs = 1000;

// The update is shallow: a key in `fields` replaces the whole default value, so passing
// "conversations" drops all three nicks rather than merging with them. The tests rely on 甲, 乙 and
// 丙 being entries 0, 1 and 2, with ids c0, c1 and c2.
json reception(json fields = json::object()) {
  json w = {{"kind", "reception"},
            {"main", true},
            {"focused", true},
            {"conversations", {{{"nick", "甲"}}, {{"nick", "乙"}}, {{"nick", "丙"}}}}};
  w.update(fields);
  return w;
}

// Wraps the windows in a scene with a single app. The tests name a window in two ways: element
// paths count from one and JSON pointers from zero, so the second window is "win2" in the tree and
// /apps/0/windows/1 in the state.
json app(json windows, json fields = json::object()) {
  json a = {{"pid", kPid}, {"active", true}, {"windows", std::move(windows)}};
  a.update(fields);
  return json{{"apps", {a}}};
}

// Presses and releases a key, which moves the virtual clock on by 60 ms. The timings in the tests
// include this: after one key and a 400 ms sleep the clock has moved 0.46 s.
void key(sim::Desktop& d, std::uint16_t code, std::optional<std::uint64_t> flags = std::nullopt) {
  d.postKeyEvent(kPid, code, true, flags);
  d.sleepMicros(60 * kMs);
  d.postKeyEvent(kPid, code, false, flags);
}

// Looks the box up afresh on each call, so it still works after a switch or rebuild has replaced
// the box. ASSERT_EQ returns from this helper only; the calling test goes on after a failure.
// Success doesn't prove that the text arrived, since a lagging or dropping workbench reports it
// too.
void write(sim::Desktop& d, const std::string& text) {
  ASSERT_EQ(d.setAttribute(element(d, "win1/input"), "AXValue", text), axerr::success);
}

// Reads the live state instead of the element's AXValue, so it needs no valid handle to the box.
std::string input(sim::Desktop& d) { return firstWindow(d)["input"]; }

// The texts delivered to each conversation, by conversation id.
std::map<std::string, std::vector<std::string>> delivered(sim::Desktop& d) {
  std::map<std::string, std::vector<std::string>> out;
  json r = d.control({{"op", "deliveries"}});
  for (const json& x : r["deliveries"]) out[x["conv"]].push_back(x["text"]);
  // Checks the list against the desktop's own count for each conversation. Indexing `out` adds an
  // empty list for a conversation that is counted but not listed, and that entry would then show
  // in the returned map.
  for (const auto& [conv, n] : r["count"].items())
    EXPECT_EQ(n.get<std::size_t>(), out[conv].size()) << conv;
  return out;
}

using Deliveries = std::map<std::string, std::vector<std::string>>;

// Keeps the order of the log, so at(0) is the earliest event of the type; at() throws if there was
// none.
std::vector<json> eventsOf(sim::Desktop& d, const std::string& type) {
  std::vector<json> out;
  for (const json& e : events(d))
    if (e["type"] == type) out.push_back(e);
  return out;
}

// The description of the element at a path, or "none" when there is none.
std::string description(sim::Desktop& d, const std::string& path) {
  // Takes a fresh tree on each call. An element without a description gives an empty string, which
  // is different from "none".
  json tree = d.control({{"op", "tree"}});
  for (const json& e : tree["elements"])
    if (e["path"] == path) return e["attributes"].value("AXDescription", "");
  return "none";
}

// Lag and sending delay add up. The write and the key-down arrive at 0 s and are handled at 0.5 s,
// the key-up arrives at 0.06 s and is handled at 0.56 s, and the message goes out at 0.5 + 0.3 =
// 0.8 s.
TEST(SimAwkward, ALaggingWorkbenchHandlesEventsInOrderAfterItsLag) {
  auto d = load(app({reception()}, {{"lag", 0.5}}));
  Element box = element(*d, "win1/input");
  ASSERT_EQ(d->setAttribute(box, "AXValue", std::string("你好")), axerr::success);
  key(*d, 36);
  d->sleepMicros(400 * kMs);
  EXPECT_EQ(str(*d, box, "AXValue"), "") << "0.46 s: the write is not handled yet";
  d->sleepMicros(100 * kMs);
  EXPECT_EQ(str(*d, box, "AXValue"), "你好") << "0.56 s: handled";
  // Brings the clock to 0.86 s, just past the sending at 0.8 s.
  d->sleepMicros(300 * kMs);
  EXPECT_EQ(str(*d, box, "AXValue"), "") << "Return handled at 0.5 s, sent 0.3 s later";
  json log = events(*d);
  // The four entries are the write, the key-down, the key-up and the sending. "received" is when
  // an event came in and "t" is when it was handled.
  ASSERT_EQ(log.size(), 4u) << log.dump();
  EXPECT_EQ(log[0]["type"], "set");
  EXPECT_EQ(log[0]["received"], 0);
  EXPECT_EQ(log[0]["t"], 0.5);
  EXPECT_EQ(log[0]["result"], 0);
  EXPECT_EQ(log[1]["type"], "key");
  EXPECT_EQ(log[1]["t"], 0.5);
  EXPECT_EQ(log[2]["received"], 0.06);
  EXPECT_EQ(log[2]["t"], 0.56);
  EXPECT_EQ(log[3], json({{"type", "sent"}, {"nick", "甲"}, {"text", "你好"}, {"t", 0.8}}));
  EXPECT_EQ(delivered(*d), (Deliveries{{"c0", {"你好"}}}));
}

// With a lag, the value performAction returns only says that the press was queued. The real
// outcome is settled when the press is handled, and it is found in the event log.
TEST(SimAwkward, ALaggedPressOnAnElementGoneMeanwhileFails) {
  auto d = load(
      app({reception({{"sheet", {{"texts", {"问"}}, {"buttons", {"确认"}}}}})}, {{"lag", 0.2}}));
  Element button = element(*d, "win1/sheet/button/0");
  EXPECT_EQ(d->performAction(button, "AXPress"), axerr::success) << "taken into the queue";
  // The control call is not subject to the lag: it removes the sheet at once, while the press on
  // its button still waits in the queue.
  ASSERT_EQ(
      d->control({{"op", "set"}, {"path", "/apps/0/windows/0/sheet"}, {"value", nullptr}})["ok"],
      true);
  // Sleeping exactly as long as the lag is enough, because an event due at the new time is handled
  // too.
  d->sleepMicros(200 * kMs);
  EXPECT_EQ(eventsOf(*d, "press").at(0)["result"], axerr::invalidElement);
}

TEST(SimAwkward, SendModels) {
  // Each row gives the box and the mark at two moments, then what was delivered and logged by the
  // end. A mark is the description of the message's delivery element, or "none" when the tree has
  // no such element.
  struct Row {
    const char* name;
    json knobs;
    int returns;           // 0.5 s apart, the text written once before
    std::string boxAt0_4;  // Return taken at 0.3 s, confirmed at 1.3 s
    std::string markAt0_4;
    std::string boxAt3;
    std::string markAt3;
    std::vector<std::string> delivered;
    std::vector<std::string> types;  // of the log after the keys
  };
  // For two Returns under confirmFirst: they are pressed at 0 and 0.5 s, taken at 0.3 and 0.8 s
  // and confirmed at 1.3 and 1.8 s. The second is taken before the first is confirmed, so the box
  // still holds the text and it is sent twice.
  const Row rows[] = {
      {"plain: sent and emptied together",
       json::object(),
       1,
       "",
       "none",
       "",
       "none",
       {"好的"},
       {"sent"}},
      {"clearFirst: emptied when taken, delivered later",
       {{"sendModel", "clearFirst"}},
       1,
       "",
       "发送中",
       "",
       "none",
       {"好的"},
       {"taken", "sent"}},
      {"clearFirst that fails: never delivered, marked failed",
       {{"sendModel", "clearFirst"}, {"deliveryFails", true}},
       1,
       "",
       "发送中",
       "",
       "发送失败",
       {},
       {"taken", "failed"}},
      {"confirmFirst: the box keeps the text until the server confirms",
       {{"sendModel", "confirmFirst"}},
       1,
       "好的",
       "发送中",
       "",
       "none",
       {"好的"},
       {"taken", "sent"}},
      {"confirmFirst: a second Return meanwhile sends it again",
       {{"sendModel", "confirmFirst"}},
       2,
       "好的",
       "发送中",
       "",
       "none",
       {"好的", "好的"},
       {"taken", "taken", "sent", "sent"}},
      {"confirmFirst that fails: the box keeps the text",
       {{"sendModel", "confirmFirst"}, {"deliveryFails", true}},
       1,
       "好的",
       "发送中",
       "好的",
       "发送失败",
       {},
       {"taken", "failed"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto d = load(app({reception({{"knobs", row.knobs}})}));
    write(*d, "好的");
    // Removes the write from the log, so that `types` below lists only what the Returns caused.
    d->control({{"op", "clear-events"}});
    for (int i = 0; i < row.returns; ++i) {
      key(*d, 36);
      // Together with the 60 ms inside key() this puts the key-downs 0.5 s apart.
      if (i + 1 < row.returns) d->sleepMicros(440 * kMs);
    }
    // After a single Return the clock stands at 0.06 s, so this moves it on by 0.34 s, to a point
    // between the taking at 0.3 s and the confirmation at 1.3 s.
    d->control({{"op", "advance"}, {"seconds", 0.4 - d->now()}});
    EXPECT_EQ(input(*d), row.boxAt0_4);
    json messages = firstWindow(*d)["conversations"][0]["messages"];
    // Comparing the whole object also proves that a plainly sent message carries no "delivery"
    // key.
    if (row.markAt0_4 == "none")
      EXPECT_EQ(messages.back(), json({{"from", "seller"}, {"text", "好的"}}));
    else
      EXPECT_EQ(messages.back()["delivery"], "pending");
    // The conversation starts without messages, so the one just sent has index 0 in the path.
    EXPECT_EQ(description(*d, "win1/msg/c0/0/delivery"), row.markAt0_4);
    // Goes well past the last confirmation, so that each message has been either delivered or
    // marked failed.
    d->sleepMicros(2600 * kMs);
    EXPECT_EQ(input(*d), row.boxAt3);
    EXPECT_EQ(description(*d, "win1/msg/c0/0/delivery"), row.markAt3);
    // Stays empty when nothing is to be delivered: an entry for c0 with an empty list would not
    // equal the empty map from delivered().
    Deliveries want;
    if (!row.delivered.empty()) want["c0"] = row.delivered;
    EXPECT_EQ(delivered(*d), want);
    std::vector<std::string> types;
    for (const json& e : events(*d))
      if (e["type"] != "key") types.push_back(e["type"]);
    EXPECT_EQ(types, row.types);
  }
}

TEST(SimAwkward, APendingMessageIsMarkedInThePictureToo) {
  auto d = load(app({reception({{"knobs", {{"sendModel", "clearFirst"}}}})}));
  // Returns the position of the delivery mark, or a null value when the mark is not in the tree,
  // which the is_object check then catches.
  auto grey = [&] {
    json tree = d->control({{"op", "tree"}})["elements"];
    for (const json& e : tree)
      if (e["path"] == "win1/msg/c0/0/delivery") return e["attributes"]["AXPosition"];
    return json();
  };
  write(*d, "稍等");
  key(*d, 36);
  // The clock is now at 0.36 s: the message was taken at 0.3 s and stays pending until 1.3 s, so
  // the mark must be showing.
  d->sleepMicros(300 * kMs);
  json at = grey();
  ASSERT_TRUE(at.is_object()) << "the mark is in the tree";
  // The mark is drawn where the tree puts it: a grey dot left of the bubble.
  auto shot =
      d->captureWindow({1, std::nullopt, std::nullopt, true, {160, 80, 1200, 880}}, 2400, 1760);
  ASSERT_FALSE(shot.error) << *shot.error;
  // Turns the mark's screen position into a point inside the window, whose corner is at (160, 80),
  // and steps 8 points in to land on the dot. The 1200 by 880 window is captured at 2400 by 1760,
  // two pixels per point. A mark at (700, 300) gives x = 548 and y = 228, so pixel column 1096 in
  // row 456, four bytes to a pixel.
  double x = at["point"][0].get<double>() - 160 + 8, y = at["point"][1].get<double>() - 80 + 8;
  const std::uint8_t* px = shot.image.row(static_cast<int>(y * 2)) + static_cast<int>(x * 2) * 4;
  // The three colour bytes are equal in grey, so the check doesn't depend on their order.
  EXPECT_NEAR(px[0], 0xc4, 2);
  EXPECT_NEAR(px[1], 0xc4, 2);
  EXPECT_NEAR(px[2], 0xc4, 2);
}

// With drafts on, leaving a conversation stores the box's text in that conversation's "draft", and
// returning to it puts the text back. Each switch makes a new box, so a handle kept from before
// must be looked up again.
TEST(SimAwkward, DraftsBelongToTheirConversationAndASwitchRecreatesTheBox) {
  auto d = load(app({reception({{"knobs", {{"drafts", true}}}})}));
  Element first = element(*d, "win1/input");
  write(*d, "给甲的草稿");
  ASSERT_EQ(d->performAction(element(*d, "win1/conv/c1"), "AXPress"), axerr::success);
  EXPECT_EQ(d->copyAttribute(first, "AXValue").err, axerr::invalidElement) << "the old box is gone";
  Element second = element(*d, "win1/input");
  EXPECT_NE(second.token(), first.token());
  EXPECT_EQ(str(*d, second, "AXValue"), "");
  EXPECT_EQ(firstWindow(*d)["conversations"][0]["draft"], "给甲的草稿");
  ASSERT_EQ(d->setAttribute(second, "AXValue", std::string("给乙")), axerr::success);
  ASSERT_EQ(d->performAction(element(*d, "win1/conv/c0"), "AXPress"), axerr::success);
  EXPECT_EQ(str(*d, element(*d, "win1/input"), "AXValue"), "给甲的草稿");
  EXPECT_EQ(firstWindow(*d)["conversations"][1]["draft"], "给乙");

  // Without drafts the box and its handle stay, as they always did.
  auto plain = load(app({reception()}));
  Element box = element(*plain, "win1/input");
  write(*plain, "留着");
  ASSERT_EQ(plain->performAction(element(*plain, "win1/conv/c1"), "AXPress"), axerr::success);
  EXPECT_EQ(str(*plain, box, "AXValue"), "留着");
}

// Rebuilding the input replaces the box alone, while rebuilding the window replaces the window and
// the box in it. In both cases a fresh lookup finds a working box.
TEST(SimAwkward, RebuildsMakeOldHandlesFail) {
  for (const char* what : {"input", "window"}) {
    SCOPED_TRACE(what);
    json scene = app({reception()});
    scene["timeline"] = {{{"at", 1}, {"rebuild", what}}};
    auto d = load(scene);
    Element win = element(*d, "win1"), box = element(*d, "win1/input");
    d->sleepMicros(1000 * kMs);
    EXPECT_EQ(d->copyAttribute(box, "AXRole").err, axerr::invalidElement);
    // Both sides are booleans: the window's handle must fail exactly when the window was what got
    // rebuilt.
    EXPECT_EQ(d->copyAttribute(win, "AXRole").err == axerr::invalidElement,
              std::string(what) == "window");
    EXPECT_EQ(str(*d, element(*d, "win1/input"), "AXRole"), "AXTextArea");
  }
}

TEST(SimAwkward, ReactionsFollowTheEventsTheyNameOnly) {
  json scene = app({reception(), {{"kind", "dialog"}, {"shown", false}, {"texts", {"网络异常"}}}});
  // A reaction without "times" fires once, and -1 removes the limit. The first is narrowed to
  // AXValue, so setting AXFocused on the same box doesn't use it up. The third asks for "down", so
  // a release brings no message.
  scene["reactions"] = {
      {{"on", "write"}, {"path", "win1/input"}, {"name", "AXValue"}, {"select", "乙"}},
      {{"on", "return"}, {"after", 0.1}, {"set", "/apps/0/windows/1/shown"}, {"value", true}},
      {{"on", "key"},
       {"code", 125},
       {"down", true},
       {"times", -1},
       {"arrive", "丁"},
       {"message", {{"text", "在吗"}}}}};
  auto d = load(scene);
  ASSERT_EQ(d->setAttribute(element(*d, "win1/input"), "AXFocused", AxNumber::boolean(true)),
            axerr::success);
  EXPECT_EQ(firstWindow(*d)["selected"], 0) << "a focus write is not a value write";
  write(*d, "好");
  EXPECT_EQ(firstWindow(*d)["selected"], 1) << "switched right after the write";
  EXPECT_EQ(inspect(*d, element(*d, "win1")).headerNick, "乙");
  write(*d, "再写");
  // A sleep of zero handles whatever is due without moving the clock.
  d->sleepMicros(0);
  EXPECT_EQ(firstWindow(*d)["selected"], 1) << "it fired once";

  d->postKeyEvent(kPid, 36, false, std::nullopt);
  // Waits longer than the reaction's 0.1 s, so a dialog wrongly set off by the key-up would have
  // appeared by now.
  d->sleepMicros(200 * kMs);
  EXPECT_EQ(state(*d)["apps"][0]["windows"][1]["shown"], false) << "a key-up is no Return";
  key(*d, 36);
  d->sleepMicros(100 * kMs);
  EXPECT_EQ(state(*d)["apps"][0]["windows"][1]["shown"], true);

  key(*d, 125);
  key(*d, 125);
  d->sleepMicros(0);
  // 丁 was not in the list before: the first arrival adds the conversation at the top, and the
  // second joins it there. Two presses give two messages.
  json convs = firstWindow(*d)["conversations"];
  EXPECT_EQ(convs[0]["nick"], "丁");
  EXPECT_EQ(convs[0]["messages"].size(), 2u) << "every Down";
  // "times" in the state is what remains: the single use of the first reaction is spent, while an
  // unlimited one stays at -1.
  EXPECT_EQ(state(*d)["reactions"][0]["times"], 0);
  EXPECT_EQ(state(*d)["reactions"][2]["times"], -1);
}

TEST(SimAwkward, AnEntryAppendedToTheTimelineIsPlanned) {
  auto d = load(app({reception()}));
  d->sleepMicros(2000 * kMs);
  // The later entry is appended first, so what decides is an entry's time and not its place in the
  // array. The clock is at 2 s: the entry for 1 s is already due, and the one for 3 s has to wait.
  json late = {{"at", 3}, {"select", "丙"}};
  json past = {{"at", 1}, {"arrive", "甲"}, {"message", {{"text", "人呢"}}}};
  ASSERT_EQ(d->control({{"op", "set"}, {"path", "/timeline/-"}, {"value", late}})["ok"], true);
  ASSERT_EQ(d->control({{"op", "set"}, {"path", "/timeline/-"}, {"value", past}})["ok"], true);
  d->sleepMicros(0);
  EXPECT_EQ(firstWindow(*d)["conversations"][0]["messages"].size(), 1u) << "a past time: at once";
  EXPECT_EQ(firstWindow(*d)["selected"], 0);
  d->sleepMicros(1000 * kMs);
  EXPECT_EQ(firstWindow(*d)["selected"], 2) << "at 3 s";
  // One more second gives an entry that was wrongly planned twice the chance to show itself.
  d->sleepMicros(1000 * kMs);
  EXPECT_EQ(firstWindow(*d)["conversations"][0]["messages"].size(), 1u) << "each entry once";
}

TEST(SimAwkward, FocusRoutingSendsOnlyFromTheFocusedBox) {
  json dialog = {{"kind", "dialog"},
                 {"shown", false},
                 {"takesFocus", true},
                 {"texts", {"确认退出?"}},
                 {"buttons", {"确认"}}};
  // With focusRouting a key goes to whatever has the keyboard, so a Return sends only while the
  // box itself has the focus.
  auto d = load(app({reception(), dialog}, {{"focusRouting", true}}));
  write(*d, "一");
  key(*d, 36);
  d->sleepMicros(300 * kMs);
  EXPECT_EQ(input(*d), "一") << "the box has no keyboard focus";
  ASSERT_EQ(d->setAttribute(element(*d, "win1/input"), "AXFocused", AxNumber::boolean(true)),
            axerr::success);
  key(*d, 126);  // arrows do not move the list while the box has the keyboard
  EXPECT_EQ(firstWindow(*d)["selected"], 0);
  key(*d, 36);
  d->sleepMicros(300 * kMs);
  EXPECT_EQ(input(*d), "");

  // A modal dialog appears and takes the keyboard: keys and presses to the
  // reception window do nothing.
  ASSERT_EQ(d->control({{"op", "set"}, {"path", "/apps/0/windows/1/shown"}, {"value", true}})["ok"],
            true);
  EXPECT_EQ(state(*d)["apps"][0]["windows"][1]["focused"], true);
  EXPECT_EQ(state(*d)["apps"][0]["windows"][0]["focused"], false);
  // Writing a value is not blocked by the modal dialog, only keys and presses are. The text
  // therefore waits in the box, and the checks below can show that nothing sent it.
  write(*d, "二");
  key(*d, 36);
  // The press reports success although the dialog blocks it; only the "dropped" entry in the log
  // tells.
  EXPECT_EQ(d->performAction(element(*d, "win1/send"), "AXPress"), axerr::success);
  // Gives the keyboard back to the reception window while the dialog is still up, so the next
  // Return is aimed at that window and is blocked, not taken by the dialog.
  ASSERT_EQ(d->setAttribute(element(*d, "win1"), "AXFocused", AxNumber::boolean(true)),
            axerr::success);
  key(*d, 36);
  d->sleepMicros(500 * kMs);
  EXPECT_EQ(input(*d), "二");
  std::vector<std::string> dropped;
  for (const json& e : events(*d))
    if (e.contains("dropped"))
      dropped.push_back(e["type"].get<std::string>() + " " + e["dropped"].get<std::string>());
  EXPECT_EQ(dropped, (std::vector<std::string>{"press modal", "key modal", "key modal"}))
      << "the first Return went to the dialog, the second (down and up) was blocked";

  // Its button closes it; the keyboard goes back to the reception window.
  ASSERT_EQ(d->performAction(element(*d, "win2/button/0"), "AXPress"), axerr::success);
  d->sleepMicros(200 * kMs);
  EXPECT_EQ(state(*d)["apps"][0]["windows"][0]["focused"], true);
  // No new focus write is needed: the box gets the keyboard back with its window, so this Return
  // sends the text written while the dialog was up.
  key(*d, 36);
  d->sleepMicros(300 * kMs);
  EXPECT_EQ(delivered(*d), (Deliveries{{"c0", {"一", "二"}}}));
}

// Each row runs the same keys with other drops. With nothing dropped the selection goes 0, 1, 2,
// 1. If either Down is lost it goes 0, 1, 0, so the final entry alone can't tell which one was
// lost.
TEST(SimAwkward, DroppedEvents) {
  struct Row {
    const char* name;
    json drops;
    json appFields;
    int selected;  // after Command+L, Down, Down, Up, then a write and Return
    std::vector<std::string> sent;
    std::vector<std::string> dropped;  // "code down"
  };
  // A drop without "count" swallows one matching event, and -1 swallows them all; "skip" lets that
  // many matches pass first. When Command+L is lost, the arrows are not dropped and don't appear
  // in the last column, yet they do nothing because the list never got the focus.
  const Row rows[] = {
      {"nothing dropped", json::array(), json::object(), 1, {"好"}, {}},
      {"the first Down",
       {{{"on", "key"}, {"code", 125}, {"down", true}}},
       json::object(),
       0,
       {"好"},
       {"125 down"}},
      {"the second Down",
       {{{"on", "key"}, {"code", 125}, {"down", true}, {"skip", 1}}},
       json::object(),
       0,
       {"好"},
       {"125 down"}},
      {"every arrow key",
       {{{"on", "key"}, {"code", 125}, {"count", -1}},
        {{"on", "key"}, {"code", 126}, {"count", -1}}},
       json::object(),
       0,
       {"好"},
       {"125 down", "125 up", "125 down", "125 up", "126 down", "126 up"}},
      {"key-ups are harmless",
       {{{"on", "key"}, {"down", false}, {"count", -1}}},
       json::object(),
       1,
       {"好"},
       {"37 up", "125 up", "125 up", "126 up", "36 up"}},
      {"Command+L, with arrows that need list focus",
       {{{"on", "key"}, {"code", 37}, {"command", true}}},
       json::object(),
       0,
       {"好"},
       {"37 down"}},
      {"the Return", {{{"on", "return"}}}, json::object(), 1, {}, {"36 down"}},
      {"keys to a workbench in the background",
       json::array(),
       {{"active", false}, {"backgroundKeys", "ignored"}},
       0,
       {},
       {"37 down", "37 up", "125 down", "125 up", "125 down", "125 up", "126 down", "126 up",
        "36 down", "36 up"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Arrows move the selection only once the list has the focus, which Command+L gives it.
    json scene = app({reception({{"knobs", {{"arrowsNeedListFocus", true}}}})}, row.appFields);
    scene["faults"] = {{"drop", row.drops}};
    auto d = load(scene);
    key(*d, 37, 0x100000);
    for (std::uint16_t code : {125, 125, 126}) key(*d, code);
    write(*d, "好");
    key(*d, 36);
    d->sleepMicros(300 * kMs);
    EXPECT_EQ(firstWindow(*d)["selected"], row.selected);
    // In these rows only key events are dropped, so each dropped entry has the "code" and "down"
    // read here.
    std::vector<std::string> dropped;
    for (const json& e : events(*d))
      if (e.contains("dropped"))
        dropped.push_back(std::to_string(e["code"].get<int>()) +
                          (e["down"] == true ? " down" : " up"));
    EXPECT_EQ(dropped, row.dropped);
    auto sent = delivered(*d);
    // Takes the first conversation with a delivery, whichever it is, since the rows end on
    // different selections.
    EXPECT_EQ(sent.empty() ? std::vector<std::string>{} : sent.begin()->second, row.sent);
  }
}

// Each drop is used up by its first match. The first write and the first press on 发送 are lost, and
// the second of each works, so only 二 is delivered.
TEST(SimAwkward, DroppedWritesAndPresses) {
  json scene = app({reception()});
  scene["faults"] = {
      {"drop", {{{"on", "write"}, {"name", "AXValue"}}, {{"on", "press"}, {"title", "发送"}}}}};
  auto d = load(scene);
  write(*d, "一");
  EXPECT_EQ(input(*d), "") << "the first value write is swallowed, reported as done";
  write(*d, "二");
  EXPECT_EQ(d->performAction(element(*d, "win1/send"), "AXPress"), axerr::success);
  d->sleepMicros(300 * kMs);
  EXPECT_EQ(input(*d), "二");
  EXPECT_EQ(d->performAction(element(*d, "win1/send"), "AXPress"), axerr::success);
  d->sleepMicros(300 * kMs);
  EXPECT_EQ(delivered(*d), (Deliveries{{"c0", {"二"}}}));
}

TEST(SimAwkward, SheetButtonsWithMeaning) {
  // Effects are keyed by button title. 返回修改 has none listed and hands the held text back to the
  // box, "send" delivers that text, "keep" leaves the sheet up, and an action object runs after
  // its own delay.
  json sheet = {
      {"texts", {"消息发送失败"}},
      {"buttons", {"确认", "返回修改", "仍然发送", "看看"}},
      {"takesText", true},
      {"effects",
       {{"仍然发送", "send"},
        {"看看", {{"after", 0.5}, {"set", "/apps/0/windows/0/status"}, {"value", "忙碌"}}},
        {"确认", "keep"}}}};
  struct Row {
    const char* button;
    std::string box;  // 1 s after the press
    bool sheetGone;
    std::vector<std::string> sent;
    std::string status;
  };
  const Row rows[] = {
      {"返回修改", "已发货", true, {}, "在线"},
      {"仍然发送", "", true, {"已发货"}, "在线"},
      {"看看", "", true, {}, "忙碌"},
      {"确认", "", false, {}, "在线"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.button);
    // With a returnSheet the Return brings up this sheet instead of sending, and takesText moves
    // the box's text into it.
    auto d = load(app({reception({{"knobs", {{"returnSheet", sheet}}}})}));
    write(*d, "已发货");
    key(*d, 36);
    d->sleepMicros(300 * kMs);
    ASSERT_EQ(input(*d), "") << "the sheet took the text";
    // The rows are not in the order of the sheet's buttons, so the row index is mapped to the
    // button's index: 返回修改 is button 1 and 确认 is button 0.
    ASSERT_EQ(d->performAction(element(*d, "win1/sheet/button/" + std::to_string(i == 0   ? 1
                                                                                 : i == 1 ? 2
                                                                                 : i == 2 ? 3
                                                                                          : 0)),
                               "AXPress"),
              axerr::success);
    // Long enough for both the sending and the status change, which comes 0.5 s after the press.
    d->sleepMicros(1000 * kMs);
    json w = firstWindow(*d);
    EXPECT_EQ(w["input"], row.box);
    EXPECT_EQ(w["sheet"].is_null(), row.sheetGone);
    EXPECT_EQ(w["status"], row.status);
    auto sent = delivered(*d);
    EXPECT_EQ(sent.empty() ? std::vector<std::string>{} : sent["c0"], row.sent);
  }
}

// The result of a press and its effect are independent: the press returns the scene's code -25200,
// and the window is hidden all the same.
TEST(SimAwkward, ANoticeCloseButtonInTheValueFormHonoursItsPress) {
  json close = {
      {"element",
       {{"role", "AXButton"},
        {"actions", {"AXPress"}},
        {"press", {{"result", -25200}, {"set", "/apps/0/windows/0/shown"}, {"value", false}}}}}};
  auto d = load(app({{{"kind", "notice"}, {"closeButton", {{"value", close}}}}}));
  AxRead button = d->copyAttribute(element(*d, "win1"), "AXCloseButton");
  ASSERT_TRUE(button.value.get<Element>());
  EXPECT_EQ(d->performAction(*button.value.get<Element>(), "AXPress"), -25200);
  d->sleepMicros(0);
  EXPECT_EQ(firstWindow(*d)["shown"], false) << "and its set";
}

TEST(SimAwkward, TheNewSettingsReadBackAsTheyWereGiven) {
  json scene = app(
      {reception(
          {{"takesFocus", true},
           {"knobs", {{"sendModel", "confirmFirst"}, {"deliveryFails", true}, {"drafts", true}}},
           {"delays", {{"confirm", 2.5}}},
           {"sheet",
            {{"texts", {"问"}},
             {"buttons", {"是"}},
             {"takesText", true},
             {"held", "字"},
             {"heldConv", "c1"},
             {"effects", {{"是", {{"after", 1}, {"rebuild", "input"}}}}}}}})},
      {{"lag", 0.25}, {"backgroundKeys", "ignored"}, {"focusRouting", true}});
  // The draft belongs to 乙, which is not the open conversation, so it is not the text in the box.
  scene["apps"][0]["windows"][0]["conversations"][1]["draft"] = "草稿";
  scene["apps"][0]["windows"][0]["conversations"][1]["messages"] = {
      {{"from", "seller"}, {"text", "在路上"}, {"delivery", "pending"}}};
  scene["reactions"] = {
      {{"on", "press"}, {"title", "发送"}, {"after", 0.5}, {"select", "乙"}, {"times", 2}}};
  scene["faults"] = {
      {"drop", {{{"on", "key"}, {"code", 36}, {"down", true}, {"skip", 1}, {"count", -1}}}}};
  auto d = load(scene);
  json first = state(*d);
  // Loading the state that was read back must give the same state again. That alone would not
  // notice a setting lost in the first load, so single values are checked after it.
  auto again = load(first);
  EXPECT_EQ(state(*again), first);
  const json& w = first["apps"][0]["windows"][0];
  EXPECT_EQ(w["knobs"]["sendModel"], "confirmFirst");
  EXPECT_EQ(w["delays"]["confirm"], 2.5);
  EXPECT_EQ(w["sheet"]["effects"]["是"], json({{"after", 1}, {"rebuild", "input"}}));
  EXPECT_EQ(first["apps"][0]["lag"], 0.25);
  EXPECT_EQ(first["reactions"][0]["times"], 2);
  EXPECT_EQ(first["faults"]["drop"][0]["skip"], 1);

  // Scenes without them read back exactly as before: no new keys appear.
  std::string plain = state(*load(app({reception()}))).dump();
  // Searching with the quotes matches whole names only, so "draft" is not found inside "drafts".
  for (const char* k : {"lag", "sendModel", "drafts", "confirm", "takesFocus", "reactions", "drop",
                        "delivery", "draft", "focusRouting", "backgroundKeys"})
    EXPECT_EQ(plain.find(std::string("\"") + k + "\""), std::string::npos) << k;
}

TEST(SimAwkward, MalformedSettingsAreRefusedWithTheirPlace) {
  // `error` is the beginning of the expected message. Where a row gives only a place, such as
  // "/apps/0/lag", the wording after it is left open.
  struct Row {
    json scene;
    std::string error;
  };
  auto withReception = [](json fields) { return app({reception(fields)}); };
  json badReaction = app({reception()});
  badReaction["reactions"] = {{{"on", "press"}, {"code", 36}, {"select", "乙"}}};
  json noAction = app({reception()});
  noAction["reactions"] = {{{"on", "write"}}};
  json badOn = app({reception()});
  badOn["faults"] = {{"drop", {{{"on", "click"}}}}};
  // A drop takes only the conditions that pick an event, so an action such as "select" is an
  // unknown key there, though it is valid in a reaction.
  json dropKey = app({reception()});
  dropKey["faults"] = {{"drop", {{{"on", "key"}, {"select", "乙"}}}}};
  json at = app({reception()});
  at["reactions"] = {{{"on", "key"}, {"at", 1}, {"select", "乙"}}};
  const Row rows[] = {
      {withReception({{"knobs", {{"sendModel", "later"}}}}),
       "/apps/0/windows/0/knobs/sendModel: must be \"plain\", \"clearFirst\" or \"confirmFirst\""},
      {app({reception()}, {{"lag", -1}}), "/apps/0/lag"},
      {app({reception()}, {{"lag", 1e300}}), "/apps/0/lag: must be at most 3600"},
      {app({reception()}, {{"backgroundKeys", "off"}}), "/apps/0/backgroundKeys"},
      {withReception({{"sheet", {{"effects", {{"是", "maybe"}}}}}}),
       "/apps/0/windows/0/sheet/effects/是: must be"},
      {badReaction, "/reactions/0/code: does not belong to \"press\""},
      {noAction, "/reactions/0: needs exactly one of"},
      {badOn, "/faults/drop/0/on: must be \"key\", \"return\", \"write\" or \"press\""},
      {dropKey, "/faults/drop/0/select: unknown key"},
      {at, "/reactions/0/at: an action waits with \"after\""},
      {[] {
         json s = app({reception()});
         s["timeline"] = {{{"at", 1}, {"rebuild", "box"}}};
         return s;
       }(),
       "/timeline/0/rebuild: must be \"input\" or \"window\""},
  };
  // ADD_FAILURE doesn't stop the loop, so the remaining rows still run after a scene was accepted.
  // Only SceneError is caught; an exception of another type ends the test.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.scene.dump());
    try {
      sim::Desktop::fromScene(row.scene, sim::ClockKind::virtual_);
      ADD_FAILURE() << "accepted";
    } catch (const sim::SceneError& e) {
      // rfind with position 0 matches only at the start of the message, which makes this a prefix
      // check.
      EXPECT_EQ(std::string(e.what()).rfind(row.error, 0), 0u) << e.what();
    }
  }
}

}  // namespace
}  // namespace dunlin::simtest
