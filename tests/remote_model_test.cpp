// The simulated workbench itself behind the socket: a virtual-clock model
// served in this process answers and behaves exactly as its twin in-process,
// sleeps included (they move the served clock).
#include <gtest/gtest.h>

#include <deque>

#include "backends/remote.h"
#include "remote_seam.h"
#include "remote_test_util.h"
#include "sim/desktop.h"

namespace dunlin::testing {
namespace {

using nlohmann::json;

const SeamScope workbenchScope{.bundleIds = {"com.taobao.Aliworkbench"}, .entries = true};

// The first element with this role below the application's first window, breadth first.
Element findRole(Platform& p, std::int32_t pid, const std::string& role) {
  std::deque<Element> todo{p.applicationElement(pid)};
  for (int seen = 0; !todo.empty() && seen < 5000; ++seen) {
    Element e = todo.front();
    todo.pop_front();
    AxRead r = p.copyAttribute(e, "AXRole");
    if (const std::string* s = r.value.get<std::string>(); s && *s == role) return e;
    for (const char* list : {"AXWindows", "AXChildren"}) {
      AxRead kids = p.copyAttribute(e, list);
      if (const AxList* l = kids.value.get<AxList>()) {
        for (const AxValue& k : *l) {
          if (const Element* ke = k.get<Element>()) todo.push_back(*ke);
        }
      }
      if (kids.ok()) break;  // the application's windows, not its menu bar
    }
  }
  return Element{};
}

class RemoteModelTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path = dir.file("desktop.sock");
  std::unique_ptr<sim::Desktop> served =
      sim::Desktop::fromScene(sim::defaultScene(), sim::ClockKind::virtual_);
  std::unique_ptr<sim::Desktop> twin =
      sim::Desktop::fromScene(sim::defaultScene(), sim::ClockKind::virtual_);
  Serving serving{*served, path, [this](const json& r) { return served->control(r); }};
  std::unique_ptr<Platform> remote = connectRemoteDesktop(path);
};

TEST_F(RemoteModelTest, TheDefaultSceneAnswersAlikeOnBothSides) {
  ASSERT_TRUE(remote);
  json direct = seamTranscript(*twin, workbenchScope);
  json through = seamTranscript(*remote, workbenchScope);
  EXPECT_EQ(transcriptDiff(direct, through), "");
  EXPECT_GT(through["elementCount"].get<int>(), 100) << "the whole workbench was walked";
  expectSeamContract(*remote, workbenchScope);
  expectSeamContract(*twin, workbenchScope);
}

TEST_F(RemoteModelTest, CapturesOfEverySizeComeAlikeAndAgain) {
  // The served picture is sent from the frame the desktop keeps: the same
  // pixels as in-process, at the window's size or not, a second time too
  // (the kept frame is sent, not handed away), and after the window changed.
  ASSERT_TRUE(remote);
  ShareableContent content = twin->shareableContent();
  ASSERT_FALSE(content.windows.empty());
  const ShareableWindow& w = content.windows[0];
  const double scale = twin->pixelScale(w);
  const int W = static_cast<int>(w.frame.w() * scale), H = static_cast<int>(w.frame.h() * scale);
  for (int round = 0; round < 2; ++round) {
    if (round == 1) {
      for (sim::Desktop* d : {served.get(), twin.get()})
        ASSERT_TRUE(d->control({{"op", "set"},
                                {"path", "/apps/0/windows/0/input"},
                                {"value", "换一个样子"}})["ok"]
                        .get<bool>());
    }
    for (const auto& [width, height] : {std::pair{W, H}, {W, H}, {W - 7, H + 5}, {W + 3, H - 9}}) {
      SCOPED_TRACE(std::to_string(round) + ": " + std::to_string(width) + "x" +
                   std::to_string(height));
      const Capture direct = twin->captureWindow(w, width, height);
      const Capture through = remote->captureWindow(w, width, height);
      ASSERT_FALSE(direct.error);
      ASSERT_FALSE(through.error) << *through.error;
      EXPECT_EQ(through.image.width, width);
      EXPECT_EQ(through.image.height, height);
      EXPECT_TRUE(through.image.rgba == direct.image.rgba);
    }
  }
}

TEST_F(RemoteModelTest, SendingAReplyPlaysOutAlikeOnBothSides) {
  ASSERT_TRUE(remote);
  auto play = [](Platform& p) {
    json seen = json::array();
    Element input = findRole(p, 4242, "AXTextArea");
    if (!input) return json("no input");
    seen.push_back(p.setAttribute(input, "AXFocused", AxNumber::boolean(true)));
    seen.push_back(p.setAttribute(input, "AXValue", std::string("好的，马上发货")));
    p.postKeyEvent(4242, 36, true, std::nullopt);
    p.postKeyEvent(4242, 36, false, std::nullopt);
    auto value = [&] {
      AxRead r = p.copyAttribute(input, "AXValue");
      const std::string* s = r.value.get<std::string>();
      return s ? json(*s) : json(nullptr);
    };
    seen.push_back(value());  // the reaction is not due yet
    p.sleepMicros(1000000);
    seen.push_back(value());
    return seen;
  };
  json direct = play(*twin), through = play(*remote);
  EXPECT_EQ(direct, through);
  ASSERT_TRUE(through.is_array() && through.size() == 4) << through.dump();
  EXPECT_EQ(through[2], "好的，马上发货");
  EXPECT_EQ(through[3], "") << "sent and cleared once the served clock moved on";

  ControlResult events = remoteControl(path, {{"op", "events"}});
  ASSERT_TRUE(events.reply) << events.error;
  EXPECT_EQ(transcriptDiff(twin->control({{"op", "events"}}), *events.reply), "");
  EXPECT_EQ(transcriptDiff(seamTranscript(*twin, workbenchScope),
                           seamTranscript(*remote, workbenchScope)),
            "");
}

// Scenes of the odd cases a real desktop produces, each read the same way
// in-process and through the socket.
TEST(RemoteModelScenes, OddScenesAnswerAlikeOnBothSides) {
  json everyKind = {{"AXString", "文字"},
                    {"AXTrue", true},
                    {"AXFalse", false},
                    {"AXInteger", 42},
                    {"AXFraction", 2.5},
                    {"AXWholeFraction", {{"fraction", 3}}},
                    {"AXList", {"a", 1, {{"point", {1, 2}}}}},
                    {"AXPoint", {{"point", {1.5, -2}}}},
                    {"AXSize", {{"size", {3, 4}}}},
                    {"AXRange", {{"other", "AXValueCFRange"}}},
                    {"AXNothing", nullptr},
                    {"AXBroken", {{"error", -25204}}},
                    {"AXInline", {{"element", {{"role", "AXButton"}, {"title", "里面"}}}}}};
  json raw = {{"role", "AXWindow"},
              {"attributes", everyKind},
              {"children",
               {{{"name", "mute"}, {"role", "AXButton"}, {"actions", {{"error", -25204}}}},
                {{"name", "plain"}, {"role", "AXStaticText"}}}}};
  auto app = [](json windows) {
    return json{{"bundleId", "com.taobao.Aliworkbench"}, {"pid", 7}, {"windows", windows}};
  };
  json vanishing = sim::defaultScene();
  vanishing["faults"] = {{"vanish", {{{"path", "win1/input"}, {"afterReads", 3}}}}};
  json untrusted = sim::defaultScene();
  untrusted["trust"] = {{"accessibility", false}, {"screenCapture", false}};
  json failingCapture = sim::defaultScene();
  failingCapture["capture"] = {{"error", "The user declined TCCs"}};
  json failingList = sim::defaultScene();
  failingList["capture"] = {{"listError", "no shareable content"}};
  struct Row {
    const char* name;
    json scene;
    int elements;  // at least this many read
  };
  const Row rows[] = {
      {"a raw window with every kind of value",
       {{"apps", {app({{{"kind", "raw"}, {"element", raw}}})}}},
       5},
      {"odd session facts and window list",
       {{"session", {1, "two"}},
        {"idleSeconds", 0.125},
        {"windowList", "not a list"},
        {"apps", {app({{{"kind", "plain"}, {"title", "甲"}, {"layer", 3}}})}}},
       2},
      {"no session, no window list", {{"session", nullptr}, {"windowList", nullptr}}, 0},
      {"an element that vanishes after three reads", vanishing, 100},
      {"nothing trusted", untrusted, 1},
      {"captures that fail", failingCapture, 100},
      {"a window listing that fails", failingList, 100},
  };
  SeamScope scope = workbenchScope;
  for (const auto& [key, value] : everyKind.items()) scope.attributes.push_back(key);
  scope.attributes.push_back("AXNoSuchThing");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<sim::Desktop> served, twin;
    try {
      served = sim::Desktop::fromScene(row.scene, sim::ClockKind::virtual_);
      twin = sim::Desktop::fromScene(row.scene, sim::ClockKind::virtual_);
    } catch (const sim::SceneError& e) {
      FAIL() << e.what();
    }
    TempDir dir;
    Serving serving(*served, dir.file("desktop.sock"));
    auto remote = connectRemoteDesktop(dir.file("desktop.sock"));
    ASSERT_TRUE(remote);
    json direct = seamTranscript(*twin, scope);
    json through = seamTranscript(*remote, scope);
    EXPECT_EQ(transcriptDiff(direct, through), "");
    EXPECT_GE(through["elementCount"].get<int>(), row.elements);
    EXPECT_EQ(remote->secondsSinceLastInput(), twin->secondsSinceLastInput());
  }
}

}  // namespace
}  // namespace dunlin::testing
