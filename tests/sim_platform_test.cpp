// The seam's contract on the simulated desktop: reads, batched reads,
// errors, vanished elements, stable handles, applications, session facts,
// trust, and use from several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ax_json.h"
#include "desktop.h"
#include "sim_probe.h"
#include "world.h"

namespace dunlin::simtest {
namespace {

using nlohmann::json;

// Brings failures and values into one comparable form: a failed read becomes {"error": code}, a
// successful one its encoded value. It relies on success being 0.
json readJson(const AxRead& r) {
  return r.err ? json{{"error", r.err}} : sim::encodeValue(r.value);
}

// Rebuilds handles from the tokens in the tree reply, so callers reach elements without walking
// the desktop through the calls under test.
std::vector<Element> everyElement(sim::Desktop& d) {
  std::vector<Element> out;
  json tree = d.control({{"op", "tree"}});
  for (const json& e : tree["elements"]) out.emplace_back(e["token"].get<std::uint64_t>());
  return out;
}

TEST(SimPlatform, BatchedReadGivesExactlyTheSingleReads) {
  auto d = load(sim::defaultScene());
  const std::string_view names[] = {"AXRole",     "AXSubrole", "AXTitle",    "AXValue",
                                    "AXPosition", "AXSize",    "AXChildren", "AXNoSuchThing",
                                    "AXParent",   "AXMain",    "AXWindows"};
  // Besides the elements of the tree, the list takes in an application element and a token that
  // belongs to nothing, and the names include one no element has. Errors must therefore agree
  // between both ways of reading, as values must.
  std::vector<Element> all = everyElement(*d);
  all.push_back(d->applicationElement(4242));
  all.push_back(Element(999999));
  ASSERT_GT(all.size(), 100u);
  for (const Element& el : all) {
    SCOPED_TRACE(el.token());
    std::vector<AxRead> batch = d->copyAttributes(el, names);
    // One result for each name, in the order asked, even where a read fails; the loop below pairs
    // them by index.
    ASSERT_EQ(batch.size(), std::size(names));
    for (std::size_t i = 0; i < batch.size(); ++i)
      EXPECT_EQ(readJson(batch[i]), readJson(d->copyAttribute(el, names[i]))) << names[i];
  }
}

TEST(SimPlatform, ValuesOfEveryKindComeThroughAsWritten) {
  // Plain JSON values stand for themselves. An object with a single key picks another kind:
  // "fraction" a floating number even when whole, "point" and "size" geometry, "other" a kind
  // known by name alone, "error" a read that fails with that code, and "element" a handle to an
  // element written in place.
  json attrs = {{"AXString", "文字"},
                {"AXTrue", true},
                {"AXFalse", false},
                {"AXInteger", 42},
                {"AXFraction", 2.5},
                {"AXWholeFraction", {{"fraction", 3}}},
                {"AXList", {"a", 1}},
                {"AXPoint", {{"point", {1.5, -2}}}},
                {"AXSize2", {{"size", {3, 4}}}},
                {"AXRange", {{"other", "AXValueCFRange"}}},
                {"AXNothing", nullptr},
                {"AXBroken", {{"error", -25204}}},
                {"AXInline", {{"element", {{"role", "AXButton"}, {"title", "里面"}}}}}};
  auto d = load(
      sceneWith({{{"kind", "raw"}, {"element", {{"role", "AXWindow"}, {"attributes", attrs}}}}}));
  Element win = element(*d, "win1");
  struct Row {
    const char* name;
    std::string text;  // the text rules
    json value;
  };
  // In text form a boolean gives "1" or "0" and a whole fraction drops its point, so 3.0 reads
  // "3". Lists, geometry, null and failed reads all give the empty text, so the text alone can't
  // tell a failure from a value without text; the third column can.
  const Row rows[] = {
      {"AXString", "文字", "文字"},
      {"AXTrue", "1", true},
      {"AXFalse", "0", false},
      {"AXInteger", "42", 42},
      {"AXFraction", "2.5", 2.5},
      {"AXWholeFraction", "3", 3.0},
      {"AXList", "", {"a", 1}},
      {"AXPoint", "", {{"point", {1.5, -2.0}}}},
      {"AXSize2", "", {{"size", {3.0, 4.0}}}},
      {"AXRange", "", {{"other", "AXValueCFRange"}}},
      {"AXNothing", "", nullptr},
      {"AXBroken", "", {{"error", -25204}}},
      {"AXMissing", "", {{"error", axerr::attributeUnsupported}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(str(*d, win, row.name), row.text);
    EXPECT_EQ(readJson(d->copyAttribute(win, row.name)), row.value);
  }
  // A null attribute is read with success but holds no value, so err and ok() disagree here: code
  // that tests err alone would take it for a value.
  AxRead nothing = d->copyAttribute(win, "AXNothing");
  EXPECT_EQ(nothing.err, axerr::success);
  EXPECT_FALSE(nothing.ok());
  AxRead inlined = d->copyAttribute(win, "AXInline");
  ASSERT_TRUE(inlined.value.get<Element>());
  EXPECT_EQ(str(*d, *inlined.value.get<Element>(), "AXTitle"), "里面");
  EXPECT_TRUE(kids(*d, win).empty()) << "an attribute's element is no child";
}

TEST(SimPlatform, FailuresOfEachOperation) {
  json raw = {{"role", "AXWindow"},
              {"children",
               {{{"name", "mute"}, {"role", "AXButton"}, {"actions", {{"error", -25204}}}},
                {{"name", "plain"}, {"role", "AXStaticText"}}}}};
  json app = {{"pid", 7}, {"windows", {{{"kind", "raw"}, {"element", raw}}}}};
  auto d = load({{"apps", {app}}});
  Element mute = element(*d, "win1/mute"), plain = element(*d, "win1/plain");
  EXPECT_EQ(d->copyActionNames(mute).err, -25204);
  // An element whose scene entry names no actions answers with success and an empty list, while
  // the "mute" one above fails with the code its entry gives.
  AxActions none = d->copyActionNames(plain);
  EXPECT_EQ(none.err, axerr::success);
  EXPECT_TRUE(none.names.empty());
  // On a live element the error tells what was unsupported, the action or the attribute. The loop
  // below shows that a missing element gives invalidElement whichever call is made.
  EXPECT_EQ(d->performAction(plain, "AXPress"), axerr::actionUnsupported);
  EXPECT_EQ(d->setAttribute(plain, "AXValue", std::string("x")), axerr::attributeUnsupported);
  // Three ways to hold a handle to nothing: the default one, a token never handed out, and the
  // application element of a pid that the scene, with pid 7 alone, doesn't have.
  for (const Element& gone : {Element(), Element(123456), d->applicationElement(99)}) {
    SCOPED_TRACE(gone.token());
    EXPECT_EQ(d->copyAttribute(gone, "AXRole").err, axerr::invalidElement);
    EXPECT_EQ(d->copyActionNames(gone).err, axerr::invalidElement);
    EXPECT_EQ(d->performAction(gone, "AXPress"), axerr::invalidElement);
    EXPECT_EQ(d->setAttribute(gone, "AXFocused", AxNumber::boolean(true)), axerr::invalidElement);
  }
  EXPECT_TRUE(d->applicationElement(99)) << "an application element always exists";
}

TEST(SimPlatform, WithoutTrustEveryElementCallIsRefused) {
  auto d = load(sim::defaultScene());
  // Looked up while trust still holds, so the refusals below come from the lost trust and not from
  // a handle that was bad to begin with.
  Element input = element(*d, "win1/input");
  ASSERT_EQ(d->control({{"op", "set"}, {"path", "/trust/accessibility"}, {"value", false}})["ok"],
            true);
  EXPECT_FALSE(d->axTrusted());
  Element app = d->applicationElement(4242);
  EXPECT_TRUE(app);
  const std::int32_t disabled = -25211;
  EXPECT_EQ(d->copyAttribute(app, "AXWindows").err, disabled);
  EXPECT_EQ(d->copyActionNames(input).err, disabled);
  EXPECT_EQ(d->performAction(input, "AXPress"), disabled);
  EXPECT_EQ(d->setAttribute(input, "AXValue", std::string("x")), disabled);
  EXPECT_EQ(events(*d), json::array()) << "nothing reached the application";
}

TEST(SimPlatform, ElementVanishesAfterItsReads) {
  json scene = sim::defaultScene();
  // The allowance is counted in attributes read, not in calls. The two batches below ask for two
  // each, so the third read falls on the first name of the second batch and the element vanishes
  // in the middle of that batch.
  scene["faults"] = {{"vanish", {{{"path", "win1/input"}, {"afterReads", 3}}}}};
  auto d = load(scene);
  Element input = element(*d, "win1/input");
  Element box = element(*d, "win1/input/scroll");
  // Listing the parent's children must not use up a read of the input itself, or the count of
  // three below would come out one short.
  ASSERT_EQ(kids(*d, box).size(), 1u);
  const std::string_view two[] = {"AXRole", "AXValue"};
  std::vector<AxRead> first = d->copyAttributes(input, two);
  EXPECT_EQ(first[0].err, axerr::success);
  EXPECT_EQ(first[1].err, axerr::success);
  std::vector<AxRead> second = d->copyAttributes(input, two);
  EXPECT_EQ(second[0].err, axerr::success) << "the third read";
  EXPECT_EQ(second[1].err, axerr::invalidElement) << "the fourth read";
  EXPECT_EQ(d->copyAttribute(input, "AXRole").err, axerr::invalidElement);
  EXPECT_EQ(d->setAttribute(input, "AXValue", std::string("x")), axerr::invalidElement);
  EXPECT_TRUE(kids(*d, box).empty()) << "gone from its parent too";
  EXPECT_FALSE(inspect(*d, element(*d, "win1")).input);
  // The state reply names vanished elements by path, so a client can tell a fault that struck from
  // an element the scene lacked.
  EXPECT_EQ(d->control({{"op", "state"}})["vanished"], json({"win1/input"}));
}

TEST(SimPlatform, RawElementVanishesMidWalk) {
  json raw = {{"role", "AXWindow"},
              {"children",
               {{{"name", "a"},
                 {"role", "AXGroup"},
                 {"vanishAfterReads", 1},
                 {"children", {{{"name", "deep"}, {"role", "AXButton"}}}}},
                {{"name", "b"}, {"role", "AXButton"}}}}};
  auto d = load(sceneWith({{{"kind", "raw"}, {"element", raw}}}));
  std::vector<std::string> seen;
  walk(*d, element(*d, "win1"), 0, 40, [&](const Visit& v) { seen.push_back(v.role); });
  // "a" answers the walk's read of its role, then is gone: its children are
  // never reached.
  EXPECT_EQ(seen, (std::vector<std::string>{"AXGroup", "AXButton"}));
  EXPECT_EQ(kids(*d, element(*d, "win1")).size(), 1u);
}

TEST(SimPlatform, HandlesKeepTheirElementsAcrossChanges) {
  auto d = load(sim::defaultScene());
  // Handles are taken before any change and used after each one. An entry belongs to its
  // conversation, not to a position in the list, while message elements last just as long as their
  // conversation is the selected one.
  Element entry = element(*d, "win1/conv/c3"), input = element(*d, "win1/input");
  Element message = element(*d, "win1/msg/c0/0/text");
  ASSERT_EQ(d->control({{"op", "set"}, {"path", "/apps/0/windows/0/selected"}, {"value", 3}})["ok"],
            true);
  EXPECT_EQ(str(*d, entry, "AXTitle"), "morning_dew");
  EXPECT_EQ(str(*d, entry, "AXSelected"), "1");
  EXPECT_EQ(str(*d, input, "AXRole"), "AXTextArea");
  EXPECT_EQ(d->copyAttribute(message, "AXValue").err, axerr::invalidElement)
      << "the messages of the other conversation are gone";
  json conversations = state(*d)["apps"][0]["windows"][0]["conversations"];
  // Puts the fourth conversation first and writes the whole list back in one request. The old
  // handle must then give the same title at the position of index 0, y = 184.
  std::swap(conversations[0], conversations[3]);
  ASSERT_EQ(d->control({{"op", "set"},
                        {"path", "/apps/0/windows/0/conversations"},
                        {"value", conversations}})["ok"],
            true);
  EXPECT_EQ(str(*d, entry, "AXTitle"), "morning_dew") << "the entry moved with its conversation";
  EXPECT_EQ(rect(*d, entry)->y, 80 + 104);
}

TEST(SimPlatform, ApplicationsAndTheirBundles) {
  // The pids fall from 300 to 100, so the order checked below is that of the scene, not of the
  // numbers. The first two give no bundle id and get the workbench's own as the default.
  json apps = {
      {{"pid", 300}, {"bundleURL", "/A.app"}, {"info", {{"CFBundleShortVersionString", "1.0"}}}},
      {{"pid", 200}, {"active", true}, {"bundleURL", "/B.app"}, {"info", nullptr}},
      {{"pid", 100}, {"bundleId", "com.example.other"}, {"bundleURL", nullptr}}};
  auto d = load({{"apps", apps}});
  std::vector<RunningApp> q = d->runningApplications("com.taobao.Aliworkbench");
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].pid, 300);
  EXPECT_FALSE(q[0].active);
  EXPECT_EQ(q[0].bundleURL, "/A.app");
  EXPECT_EQ(q[1].pid, 200);
  EXPECT_TRUE(q[1].active);
  EXPECT_EQ(d->runningApplications("com.example.other")[0].bundleURL, std::nullopt);
  EXPECT_TRUE(d->runningApplications("com.example.none").empty());
  EXPECT_EQ(d->bundleInfo("/A.app"), json({{"CFBundleShortVersionString", "1.0"}}));
  // Info written as null and a path no application has give the same answer, none, so a caller
  // can't tell the two apart.
  EXPECT_EQ(d->bundleInfo("/B.app"), std::nullopt);
  EXPECT_EQ(d->bundleInfo("/Nowhere.app"), std::nullopt);
  // With no "frontmost" in the scene the answer comes from the active application, pid 200. Once
  // set, the member wins: null then means no application in front, although pid 200 is still
  // active.
  EXPECT_EQ(d->frontmostBundleId(), "com.taobao.Aliworkbench");
  for (auto [front, expected] :
       {std::pair{json(nullptr), std::optional<std::string>()},
        std::pair{json("com.example.other"), std::optional<std::string>("com.example.other")}}) {
    d->control({{"op", "set"}, {"path", "/frontmost"}, {"value", front}});
    EXPECT_EQ(d->frontmostBundleId(), expected);
  }
}

TEST(SimPlatform, SessionFactsAndTheWindowList) {
  json windows = {{{"kind", "plain"}, {"title", "甲"}, {"layer", 3}},
                  {{"kind", "plain"}, {"minimized", true}}};
  json app = {{"pid", 1}, {"name", "千牛"}, {"windows", windows}};
  auto d = load(
      {{"session", {{"CGSSessionScreenIsLocked", 1}}}, {"idleSeconds", 59.9}, {"apps", {app}}});
  EXPECT_EQ(d->sessionDictionary(), json({{"CGSSessionScreenIsLocked", 1}}));
  EXPECT_DOUBLE_EQ(d->secondsSinceLastInput(), 59.9);
  d->sleepMicros(250000);
  EXPECT_DOUBLE_EQ(d->secondsSinceLastInput(), 60.15) << "idle time grows with the clock";
  // Setting the idle time starts it afresh from the present moment: the 0.25 s already slept is
  // not added, so the next read gives 0.5 and not 0.75.
  d->control({{"op", "set"}, {"path", "/idleSeconds"}, {"value", 0.5}});
  EXPECT_DOUBLE_EQ(d->secondsSinceLastInput(), 0.5);
  std::optional<json> list = d->onScreenWindowList();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u) << "the minimised window is not on screen";
  EXPECT_EQ((*list)[0]["kCGWindowLayer"], 3);
  EXPECT_EQ((*list)[0]["kCGWindowOwnerName"], "千牛");
  for (const json& given :
       {json(nullptr), json("not a list"), json::array({{{"kCGWindowLayer", "x"}}})}) {
    // A given window list replaces the one derived from the windows and is passed on as it stands,
    // even when it is no list or has a layer that is no number, so readers can be tried on odd
    // input. Null means there is no list at all.
    d->control({{"op", "set"}, {"path", "/windowList"}, {"value", given}});
    EXPECT_EQ(d->onScreenWindowList(), given.is_null() ? std::nullopt : std::optional<json>(given));
  }
  d->control({{"op", "set"}, {"path", "/session"}, {"value", nullptr}});
  EXPECT_EQ(d->sessionDictionary(), std::nullopt);
}

TEST(SimPlatform, PromptsGrantWhatTheSceneSays) {
  struct Row {
    const char* name;
    json trust;
    // axFirst is what the first prompting call returns and axAfter what the second one and the
    // plain query return; screenFirst is the answer to the capture request and to the check after
    // it.
    bool axFirst, axAfter, screenFirst;
    json events;
  };
  // A call prompts just while trust is lacking. Refused, both accessibility calls prompt and log
  // an event each; granted, the first logs one and still returns false, and the second finds the
  // trust in place. A screen capture request that is granted returns true at once.
  const Row rows[] = {
      {"nothing granted, prompts refused",
       {{"accessibility", false}, {"screenCapture", false}},
       false,
       false,
       false,
       {{{"type", "prompt"}, {"what", "accessibility"}},
        {{"type", "prompt"}, {"what", "accessibility"}},
        {{"type", "prompt"}, {"what", "screenCapture"}}}},
      {"prompts grant",
       {{"accessibility", false},
        {"screenCapture", false},
        {"accessibilityPromptGrants", true},
        {"screenCaptureRequestGrants", true}},
       false,
       true,
       true,
       {{{"type", "prompt"}, {"what", "accessibility"}},
        {{"type", "prompt"}, {"what", "screenCapture"}}}},
      {"all granted: no prompt", json::object(), true, true, true, json::array()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto d = load({{"trust", row.trust}});
    EXPECT_EQ(d->axTrustedWithPrompt(), row.axFirst) << "the state as of the call";
    EXPECT_EQ(d->axTrustedWithPrompt(), row.axAfter);
    EXPECT_EQ(d->axTrusted(), row.axAfter);
    EXPECT_EQ(d->screenCaptureRequest(), row.screenFirst);
    EXPECT_EQ(d->screenCapturePreflight(), row.screenFirst);
    EXPECT_EQ(events(*d, false), row.events);
  }
}

TEST(SimPlatform, IllFormedTextIsRefusedAndLoggedRepaired) {
  auto d = load(sim::defaultScene());
  Element input = element(*d, "win1/input");
  // The byte 0xff occurs nowhere in UTF-8, and 0xc3 needs a byte after it. A bad value is an
  // illegal argument, whereas a bad action name is treated as an action the element doesn't have.
  EXPECT_EQ(d->setAttribute(input, "AXValue", std::string("ab\xff")), axerr::illegalArgument);
  EXPECT_EQ(d->performAction(input, "AX\xc3"), axerr::actionUnsupported);
  EXPECT_EQ(str(*d, input, "AXValue"), "");
  json log = events(*d, false);
  EXPECT_EQ(log[0]["value"], "ab\ufffd");
  EXPECT_EQ(log[1]["action"], "AX\ufffd");
  // The JSON library throws when it dumps a string that is not UTF-8, so a raw byte kept in the
  // log would spoil every later reply that carries it.
  EXPECT_NO_THROW(d->control({{"op", "events"}}).dump());
}

TEST(SimPlatform, EventLogKeepsItsNewerHalfWhenFull) {
  auto d = load(sceneWith(json::array()));
  // Posts one event more than the log holds, with its index as pid so the survivors can be told
  // apart. Were the limit 10, pids 0 to 10 would be posted, 0 to 4 dropped when the last one finds
  // the log full, and 5 to 10 kept: 10 / 2 + 1 = 6 events.
  for (std::size_t i = 0; i <= sim::kMaxEvents; ++i)
    d->postKeyEvent(static_cast<std::int32_t>(i), 1, true, std::nullopt);
  json reply = d->control({{"op", "events"}});
  EXPECT_EQ(reply["dropped"], sim::kMaxEvents / 2);
  ASSERT_EQ(reply["events"].size(), sim::kMaxEvents / 2 + 1);
  EXPECT_EQ(reply["events"][0]["pid"], sim::kMaxEvents / 2);
  EXPECT_EQ(reply["events"].back()["pid"], sim::kMaxEvents);
}

TEST(SimPlatform, RealClockRunsReactionsWhenACallFindsThemDue) {
  json scene = sceneWith({{{"kind", "reception"},
                           {"conversations", {{{"nick", "甲"}}}},
                           {"input", "好的"},
                           {"delays", {{"send", 0.05}}}}});
  auto d = sim::Desktop::fromScene(scene, sim::ClockKind::real);
  Element input = element(*d, "win1/input");
  // The send is due 0.05 s after the key, so the time is taken before it.
  double before = d->now();
  d->postKeyEvent(4242, 36, true, std::nullopt);
  bool sent = false;
  for (int i = 0; i < 200 && !sent; ++i) {  // a bounded wait, not a timing check
    d->sleepMicros(10000);
    // On the real clock nothing runs in the background for the send: this read is itself a call
    // that finds it due, and the emptied box shows that it ran. The loop gives up after about 200
    // * 10 ms = 2 s of sleeping.
    sent = str(*d, input, "AXValue").empty();
  }
  EXPECT_TRUE(sent);
  // A lower bound alone, since a busy machine may take any amount longer.
  EXPECT_GE(d->now(), before + 0.05);
  EXPECT_EQ(events(*d).back()["type"], "sent");
  // Real time can't be pushed forward, so advance is refused here instead of being ignored.
  EXPECT_EQ(d->control({{"op", "advance"}, {"seconds", 1}})["ok"], false);
}

TEST(SimPlatform, ReadersWritersAndCapturesMayOverlap) {
  auto d = load(sim::defaultScene());
  Element win = element(*d, "win1"), input = element(*d, "win1/input");
  std::atomic<bool> stop = false;
  std::atomic<int> walks = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([&] {
      while (!stop) {
        Reception in = inspect(*d, win);
        // Another thread's sleeps move the virtual clock on: a walk may end
        // on its time bound, and says so.
        if (!in.gaps.why.count("too-long")) {
          EXPECT_EQ(in.convs.size(), 12u);
        }
        // Walks cut short by the time bound count too, so the main thread's wait for 60 ends
        // however often the clock outruns a walk.
        ++walks;
      }
    });
  // One thread writes, alternating between text and an empty box and between two keys, and its
  // sleeps of 0.1 s move the shared virtual clock under the walking threads.
  threads.emplace_back([&] {
    for (int i = 0; !stop; ++i) {
      d->setAttribute(input, "AXValue", std::string(i % 2 ? "你好" : ""));
      d->postKeyEvent(4242, i % 2 ? 125 : 126, true, 0);
      d->sleepMicros(100000);
    }
  });
  threads.emplace_back([&] {
    while (!stop) {
      ShareableContent c = d->shareableContent();
      EXPECT_FALSE(c.error);
      if (!c.windows.empty()) d->captureWindow(c.windows[0], 100, 100);
    }
  });
  while (walks < 60) std::this_thread::yield();
  // The threads hold references to the desktop, the handles and both atomics, all locals of this
  // test, so every one must be stopped and joined before the function returns.
  stop = true;
  for (std::thread& t : threads) t.join();
}

}  // namespace
}  // namespace dunlin::simtest
