// Screen capture of the simulated desktop: the shareable windows, the
// capture and its faults, and the drawing, which puts every item where the
// accessibility tree puts its element.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "desktop.h"
#include "paint.h"
#include "scene.h"
#include "sim_probe.h"

namespace dunlin::simtest {
namespace {

using nlohmann::json;

// A reception window with a single conversation. As the merge is shallow, a "conversations" field
// passed in replaces that one.
json reception(json fields = json::object()) {
  json w = {{"kind", "reception"}, {"conversations", {{{"nick", "甲"}}}}};
  w.update(fields);
  return w;
}

// Returns the first match or null. The pointer leads into the vector of the content passed in, so
// that content must outlive it. A window without a title matches no string.
const ShareableWindow* windowTitled(const ShareableContent& c, const std::string& title) {
  for (const ShareableWindow& w : c.windows)
    if (w.title == title) return &w;
  return nullptr;
}

// Covers windows that are off screen, untitled or without a bundle id: they are listed, with the
// detail marked or left empty. Only a window that is not shown is missing, so three of the first
// app's four and one of the other app's make 4.
TEST(SimCapture, ShareableContentListsEveryWindowOfEveryApp) {
  json other = {
      {"pid", 9}, {"bundleId", nullptr}, {"windows", {{{"kind", "plain"}, {"title", "无主"}}}}};
  // The first frame has a negative origin and fractions, which must come back unrounded. In the
  // last window captureTitle is null while title is set, so the capture list has no title for it.
  json scene = sceneWith(
      {reception({{"frame", {-800.5, 30.25, 900, 700}}}),
       {{"kind", "notice"}, {"minimized", true}},
       {{"kind", "plain"}, {"title", "藏起来的"}, {"shown", false}},
       {{"kind", "plain"}, {"title", "x"}, {"captureTitle", nullptr}, {"onScreen", false}}});
  scene["apps"].push_back(other);
  auto d = load(scene);
  ShareableContent c = d->shareableContent();
  ASSERT_FALSE(c.error);
  ASSERT_EQ(c.windows.size(), 4u) << "the window that is not open is not listed";
  EXPECT_EQ(c.windows[0].windowId, 1u);
  EXPECT_EQ(c.windows[0].bundleId, "com.taobao.Aliworkbench");
  EXPECT_EQ(c.windows[0].title, "接待中心");
  EXPECT_TRUE(c.windows[0].onScreen);
  EXPECT_EQ(c.windows[0].frame, (Rect{-800.5, 30.25, 900, 700}));
  EXPECT_EQ(c.windows[1].title, "千牛系统消息");
  EXPECT_FALSE(c.windows[1].onScreen) << "minimised";
  EXPECT_EQ(c.windows[2].title, std::nullopt);
  EXPECT_FALSE(c.windows[2].onScreen);
  EXPECT_EQ(c.windows[3].bundleId, std::nullopt);
  EXPECT_DOUBLE_EQ(d->pixelScale(c.windows[0]), 2);
}

// A window's drawing is kept from one capture to the next while nothing
// changes: every way the scene changes shows in the next capture, which is
// then the picture a desktop freshly loaded with that state draws.
TEST(SimCapture, EveryChangeShowsInTheNextCapture) {
  json scene = sceneWith({reception(
      {{"conversations",
        {{{"id", "a"}, {"nick", "甲"}, {"messages", {{{"from", "buyer"}, {"text", "在吗"}}}}},
         {{"id", "b"}, {"nick", "乙"}},
         {{"id", "c"}, {"nick", "丙"}}}},
       {"selected", 0},
       {"frame", {0, 0, 900, 660}}})});
  // Set at 100 s so that the one-second settling after each earlier step does not reach it; only
  // the step that advances 100 s does.
  scene["timeline"] = {{{"at", 100},
                        {"arrive", "丙"},
                        {"message", {{"text", "还有别的颜色吗"}, {"time", "10:10"}}}}};
  auto d = load(scene);
  // Copied, since the content it comes from is a temporary. The same window record is then used
  // for every step, the one that loads another scene included.
  const ShareableWindow w = d->shareableContent().windows.at(0);
  auto capture = [&](sim::Desktop& desk) {
    Capture c = desk.captureWindow(w, 1800, 1320);
    EXPECT_FALSE(c.error);
    return c.image.rgba;
  };
  // Lets delayed effects, such as the header following the selection, finish. A freshly loaded
  // desktop has none pending, so without this the two pictures could differ for that reason alone.
  auto settle = [](sim::Desktop& desk) { desk.control({{"op", "advance"}, {"seconds", 1}}); };
  json other = scene;
  other["apps"][0]["windows"][0]["conversations"][0]["nick"] = "换了个场景";
  struct Step {
    const char* name;
    std::function<void(sim::Desktop&)> act;
  };
  // The steps run one after another on the same desktop and their changes add up. Loading the
  // other scene comes last because it replaces everything the earlier steps did.
  const Step steps[] = {
      {"a control set",
       [](sim::Desktop& desk) {
         desk.control({{"op", "set"},
                       {"path", "/apps/0/windows/0/conversations/1/nick"},
                       {"value", "改过的名字"}});
       }},
      {"a value written",
       [](sim::Desktop& desk) {
         EXPECT_EQ(desk.setAttribute(element(desk, "win1/input"), "AXValue",
                                     AxValue{std::string("您好")}),
                   axerr::success);
       }},
      {"a press",
       [](sim::Desktop& desk) { desk.performAction(element(desk, "win1/conv/b"), "AXPress"); }},
      {"a key",
       [](sim::Desktop& desk) {
         desk.postKeyEvent(4242, 125, true, std::nullopt);
         desk.postKeyEvent(4242, 125, false, std::nullopt);
       }},
      {"a timed arrival",
       [](sim::Desktop& desk) {
         desk.control({{"op", "advance"}, {"seconds", 100}});
       }},
      {"a scene loaded",
       [&](sim::Desktop& desk) {
         desk.control({{"op", "load"}, {"scene", other}});
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Captured twice before the change: the two must be equal, and the second gives a kept drawing
    // the chance to be used, so that the change below has something to make stale.
    const std::vector<std::uint8_t> before = capture(*d);
    ASSERT_EQ(capture(*d), before) << "a capture of an unchanged window";
    step.act(*d);
    settle(*d);
    const std::vector<std::uint8_t> after = capture(*d);
    EXPECT_TRUE(after != before) << "the change does not show";
    // The state already contains what the timeline brought, so the timeline is taken out and the
    // fresh desktop draws the state as it stands, with nothing scheduled.
    json now = state(*d);
    now.erase("timeline");
    auto fresh = load(now);
    EXPECT_TRUE(after == capture(*fresh)) << "not the picture of the state";
  }
}

// Listing and capturing can fail separately: a fault in one leaves the other working, while a
// missing screen capture permission stops both with the same text.
TEST(SimCapture, FailuresComeWithTheirTexts) {
  struct Row {
    const char* name;
    json scene;
    std::optional<std::string> listError, captureError;
  };
  json plain = sceneWith({reception()});
  json untrusted = plain, listing = plain, capturing = plain;
  untrusted["trust"] = {{"screenCapture", false}};
  listing["capture"] = {{"listError", "The operation couldn’t be completed."}};
  capturing["capture"] = {{"error", "Failed to start stream due to audio/video capture failure"}};
  const std::string declined = "The user declined TCCs for application, window, display capture";
  const Row rows[] = {
      {"nothing wrong", plain, std::nullopt, std::nullopt},
      {"no permission", untrusted, declined, declined},
      {"the listing fails", listing, "The operation couldn’t be completed.", std::nullopt},
      {"the capture fails", capturing, std::nullopt,
       "Failed to start stream due to audio/video capture failure"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto d = load(row.scene);
    EXPECT_EQ(d->shareableContent().error, row.listError);
    // Written out by hand and not taken from the list, because in two of the rows the listing
    // fails and there would be no window to capture.
    ShareableWindow w{1, "com.taobao.Aliworkbench", "接待中心", true, {160, 80, 1200, 880}};
    Capture cap = d->captureWindow(w, 2400, 1760);
    EXPECT_EQ(cap.error, row.captureError);
    // An image comes back exactly when there is no error, so a caller may test either one.
    EXPECT_EQ(cap.image.empty(), row.captureError.has_value());
  }
}

TEST(SimCapture, ImageHasTheSizeAskedForAndItsTruthLiesInTheWindow) {
  auto d = load(sim::defaultScene());
  ShareableContent c = d->shareableContent();
  const ShareableWindow* w = windowTitled(c, "小鹿旗舰店:客服01-接待中心");
  ASSERT_TRUE(w);
  double s = d->pixelScale(*w);
  int width = static_cast<int>(w->frame.width * s), height = static_cast<int>(w->frame.height * s);
  // The second size does not keep the window's proportions. For a frame of 1200 by 880 at scale 2
  // the two are 2400 by 1760 and 1200 by 1767, and both must be honoured to the pixel.
  for (auto [cw, ch] : {std::pair{width, height}, std::pair{width / 2, height + 7}}) {
    Capture cap = d->captureWindow(*w, cw, ch);
    ASSERT_FALSE(cap.error);
    EXPECT_EQ(cap.image.width, cw);
    EXPECT_EQ(cap.image.height, ch);
    EXPECT_EQ(cap.image.rgba.size(), static_cast<std::size_t>(cw) * ch * 4);
  }
  // The boxes of the truth are measured from the window's corner in the units of its frame, not in
  // image pixels. That is why they are checked against 0 and the frame's size whatever size was
  // captured last.
  json truth = d->control({{"op", "truth"}});
  ASSERT_EQ(truth["ok"], true);
  EXPECT_EQ(truth["window"], 1);
  ASSERT_GT(truth["lines"].size(), 30u);
  bool header = false;
  for (const json& l : truth["lines"]) {
    SCOPED_TRACE(l.dump());
    const json& b = l["box"];
    EXPECT_GE(b[0].get<double>(), 0);
    EXPECT_GE(b[1].get<double>(), 0);
    EXPECT_LE(b[0].get<double>() + b[2].get<double>(), w->frame.width);
    EXPECT_LE(b[1].get<double>() + b[3].get<double>(), w->frame.height);
    header = header || l["text"] == "tb_小雨点";
  }
  EXPECT_TRUE(header);
  // Sizes that cannot be drawn are reported as an error in the result: nothing at all, and one far
  // too large to allocate sensibly.
  for (auto [size, why] : {std::pair{0, "empty"}, std::pair{100000, "too large"}}) {
    SCOPED_TRACE(why);
    EXPECT_TRUE(d->captureWindow(*w, size, size).error);
  }
  // A copy with an id that no window has, as when a window closes between the listing and the
  // capture.
  ShareableWindow gone = *w;
  gone.windowId = 77;
  EXPECT_EQ(d->captureWindow(gone, 10, 10).error, "The window is no longer available");
}

// The picture is kept between captures: the same while the window is drawn
// the same, and never a stale one once it changes (another window captured
// in between included).
TEST(SimCapture, APictureIsKeptOnlyWhileItsWindowIsDrawnTheSame) {
  // The "-" at the end of the path is JSON Pointer's place after the last element, so this appends
  // a message to the conversation.
  const json arrival = {{"op", "set"},
                        {"path", "/apps/0/windows/0/conversations/0/messages/-"},
                        {"value", {{"from", "buyer"}, {"text", "还有别的颜色吗"}}}};
  auto d = load(sim::defaultScene());
  auto fresh = load(sim::defaultScene());  // draws every picture anew
  ShareableContent c = d->shareableContent();
  const ShareableWindow* w = windowTitled(c, "小鹿旗舰店:客服01-接待中心");
  const ShareableWindow* other = windowTitled(c, "今日待办");
  ASSERT_TRUE(w && other);
  const int width = static_cast<int>(w->frame.width * 2),
            height = static_cast<int>(w->frame.height * 2);
  auto shot = [&](sim::Desktop& desk, const ShareableWindow& win, int cw, int ch) {
    Capture cap = desk.captureWindow(win, cw, ch);
    EXPECT_FALSE(cap.error);
    return cap.image.rgba;
  };
  const std::vector<std::uint8_t> before = shot(*d, *w, width, height);
  EXPECT_EQ(shot(*d, *w, width, height), before);

  // Both desktops get the same message, but only d has captured the window before. Equal pictures
  // afterwards show that d did not reuse any part of its old one.
  ASSERT_EQ(d->control(arrival)["ok"], true);
  ASSERT_EQ(fresh->control(arrival)["ok"], true);
  const std::vector<std::uint8_t> after = shot(*d, *w, width, height);
  EXPECT_NE(after, before);
  EXPECT_EQ(after, shot(*fresh, *w, width, height));
  bool arrived = false;
  const json truth = d->control({{"op", "truth"}, {"window", w->windowId}});
  for (const json& l : truth["lines"]) arrived = arrived || l["text"] == "还有别的颜色吗";
  EXPECT_TRUE(arrived) << "the ground truth is the new picture's";

  // Its image is not needed. It is there to displace or confuse a kept picture before the first
  // window is captured again.
  shot(*d, *other, 100, 100);
  EXPECT_EQ(shot(*d, *w, width, height), after);
  // The window is unchanged but the size is not, so a kept picture of the old size must not be
  // handed back.
  EXPECT_EQ(shot(*d, *w, width / 2, height).size(),
            static_cast<std::size_t>(width / 2) * height * 4);
}

// One width is negative and the other zero. Both the capture and the ground truth have to answer
// with a failure for such a window.
TEST(SimCapture, WindowsWithoutAreaAreNotDrawn) {
  json raw = {{"kind", "raw"}, {"element", {{"role", "AXWindow"}, {"rect", {5, 5, -40, 30}}}}};
  auto d = load(sceneWith({raw, {{"kind", "plain"}, {"frame", {0, 0, 0, 10}}}}));
  for (const ShareableWindow& w : d->shareableContent().windows) {
    SCOPED_TRACE(w.windowId);
    EXPECT_TRUE(d->captureWindow(w, 10, 10).error);
    EXPECT_EQ(d->control({{"op", "truth"}, {"window", w.windowId}})["ok"], false);
  }
}

// A second thread captures with a one-second stall while this one reads the tree. If the capture
// kept the model locked during its stall, the reads would end only after it and readsDoneFirst
// would stay false.
TEST(SimCapture, StalledCaptureLeavesTheModelReadable) {
  json scene = sim::defaultScene();
  scene["capture"] = {{"stallSeconds", 1.0}};
  auto d = load(scene);
  Element win = element(*d, "win1");
  ShareableWindow w = d->shareableContent().windows.at(0);
  // The flags are shared between the two threads, hence atomic. readsDoneFirst is written by the
  // capture thread when its capture returns, and holds whether the reads had finished by then.
  std::atomic<bool> started = false, readsDone = false, readsDoneFirst = false;
  std::thread capture([&] {
    started = true;
    Capture c = d->captureWindow(w, 100, 100);
    EXPECT_FALSE(c.error);
    readsDoneFirst = readsDone.load();
  });
  while (!started) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let it reach its stall
  for (int i = 0; i < 20; ++i) EXPECT_EQ(inspect(*d, win).convs.size(), 12u);
  readsDone = true;
  // Must come before the check below, as readsDoneFirst has its final value only once the thread
  // has ended.
  capture.join();
  EXPECT_TRUE(readsDoneFirst) << "the reads waited for the stalled capture";
}

// --- the drawing ---

Rect local(const Rect& r, const Rect& frame) {
  // From screen coordinates, which the accessibility tree uses, to coordinates within the window,
  // which the drawing uses.
  return {r.x - frame.x, r.y - frame.y, r.width, r.height};
}

bool inside(const Rect& inner, const Rect& outer) {
  // The whole inner box must lie within the outer one. The slack of 1e-9 absorbs rounding from the
  // subtraction in local.
  return inner.minX() >= outer.minX() - 1e-9 && inner.minY() >= outer.minY() - 1e-9 &&
         inner.maxX() <= outer.maxX() + 1e-9 && inner.maxY() <= outer.maxY() + 1e-9;
}

// Within the grey tolerance of the colour-block finder.
bool greyish(std::uint32_t rgb) {
  // Compares only the upper four bits of each channel, which may differ by one. 0xF5F5F0 gives 15,
  // 15, 15 and is grey; 0xFF5000 gives 15, 5, 0 and is not.
  int r = static_cast<int>(rgb >> 20 & 15), g = static_cast<int>(rgb >> 12 & 15),
      b = static_cast<int>(rgb >> 4 & 15);
  return std::abs(r - g) <= 1 && std::abs(g - b) <= 1 && std::abs(r - b) <= 1;
}

// Checks the drawing against the accessibility tree element by element, then checks the colours in
// the message area, where only pictures and the price may be colourful.
TEST(SimCapture, DrawingPutsEveryItemWhereTheTreeHasItsElement) {
  auto d = load(sim::defaultScene());
  // Parsed from the desktop's live state, so that the drawing and the tree asked for below
  // describe the same scene.
  sim::Scene scene = sim::parseScene(state(*d));
  const sim::Window& win = scene.apps[0].windows[0];
  sim::Drawing drawing = sim::drawWindow(win);
  EXPECT_EQ(drawing.width, 1200);
  EXPECT_EQ(drawing.height, 880);
  std::vector<sim::DrawText> texts;
  std::vector<Rect> pictures;
  for (const sim::DrawItem& item : drawing.items) {
    if (const auto* t = std::get_if<sim::DrawText>(&item)) texts.push_back(*t);
    if (const auto* p = std::get_if<sim::DrawPicture>(&item)) pictures.push_back(p->box);
  }
  json tree = d->control({{"op", "tree"}, {"window", 1}});
  int images = 0, staticTexts = 0;
  for (const json& e : tree["elements"]) {
    const json& a = e["attributes"];
    // Without a position there is no place in the drawing to compare with.
    if (!a.contains("AXPosition")) continue;
    Rect r = local({a["AXPosition"]["point"][0], a["AXPosition"]["point"][1],
                    a["AXSize"]["size"][0], a["AXSize"]["size"][1]},
                   win.frame);
    SCOPED_TRACE(e["path"].get<std::string>());
    if (a["AXRole"] == "AXImage") {
      ++images;
      EXPECT_NE(std::find(pictures.begin(), pictures.end(), r), pictures.end())
          << "a picture drawn there";
    }
    if (a["AXRole"] == "AXStaticText" && a["AXValue"] != "") {
      ++staticTexts;
      std::string drawn;
      // A wrapped text is drawn as several items, so those inside the element's box are joined in
      // drawing order before they are compared.
      for (const sim::DrawText& t : texts)
        if (inside(t.box, r)) drawn += t.text;
      std::string value = a["AXValue"];
      // A text that did not fit ends in an ellipsis that is not part of the value. It is several
      // bytes long in UTF-8, so it is removed by its byte length.
      if (drawn.ends_with("…")) drawn.resize(drawn.size() - std::string_view("…").size());
      std::erase(drawn, ' ');
      std::erase(value, ' ');
      EXPECT_FALSE(drawn.empty());
      EXPECT_EQ(value.rfind(drawn, 0), 0u) << "drawn: " << drawn;  // all of it, or its first lines
    }
  }
  // Every image element was matched to a picture above; equal counts also rule out extra pictures
  // that have no element.
  EXPECT_EQ(images, static_cast<int>(pictures.size()));
  EXPECT_GT(staticTexts, 40);
  // The message area as the tree reports it, moved into window coordinates so that drawn items can
  // be tested against it.
  Rect messages = local(*inspect(*d, element(*d, "win1")).msgBox, win.frame);
  int colourful = 0;
  for (const sim::DrawItem& item : drawing.items) {
    if (const auto* f = std::get_if<sim::DrawFill>(&item); f && inside(f->box, messages)) {
      EXPECT_TRUE(greyish(f->rgb)) << std::hex << f->rgb;
    }
    if (const auto* t = std::get_if<sim::DrawText>(&item);
        t && inside(t->box, messages) && !greyish(t->rgb)) {
      EXPECT_EQ(t->text, "¥189.00") << "only the price is coloured text";
    }
    if (const auto* p = std::get_if<sim::DrawPicture>(&item); p && inside(p->box, messages))
      ++colourful;
  }
  EXPECT_EQ(colourful, 2 + 6) << "the photo, the product picture and six avatars";
}

// Draws straight from the parsed scene, without a desktop. The texts are compared in drawing order
// and with repeats, so the notice must draw its title twice before its own text.
TEST(SimCapture, OtherWindowsAreDrawnWithTheirTexts) {
  json scene = sceneWith({{{"kind", "notice"}, {"texts", {"新通知"}}},
                          {{"kind", "dialog"}, {"texts", {"确定吗"}}, {"buttons", {"确认"}}},
                          {{"kind", "workbench"}}});
  sim::Scene s = sim::parseScene(scene);
  std::vector<std::vector<std::string>> expected = {{"千牛系统消息", "千牛系统消息", "新通知"},
                                                    {"千牛", "确定吗", "确认"},
                                                    {"千牛工作台", "工作台", "接待中心"}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    std::vector<std::string> texts;
    for (const sim::DrawItem& item : sim::drawWindow(s.apps[0].windows[i]).items)
      if (const auto* t = std::get_if<sim::DrawText>(&item)) texts.push_back(t->text);
    EXPECT_EQ(texts, expected[i]);
  }
}

}  // namespace
}  // namespace dunlin::simtest
