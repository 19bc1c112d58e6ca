// The simulated workbench's message view over a long conversation: scrolled
// by action, scroll-bar value and Page keys (behind the app's lag), older
// messages loaded a page at a time, the view kept where the user left it,
// and cut rows drawn clipped to the area.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>

#include "desktop.h"
#include "desktop/element.h"
#include "drawing.h"
#include "paint.h"
#include "scene.h"
#include "sim_probe.h"

namespace dunlin::simtest {
namespace {

using nlohmann::json;

// The process that postKey sends to. The Page key tests rely on it being the pid of the app in
// their scenes, including the one read from a file.
constexpr std::int32_t kPid = 4242;
// Microseconds in a millisecond, because sleepMicros counts in microseconds: 500 * kMs is half a
// second.
constexpr std::uint32_t kMs = 1000;
// The message area of a reception window of the default size (1200 x 880
// at 160, 80): 572 points high from 108 down, in screen points.
constexpr double kAreaTop = 80 + 108, kAreaBottom = kAreaTop + 572;
// A page is the height of the area less 40 points, so 532, and two neighbouring pages share a
// strip of 40 points.
constexpr double kPage = 572 - 40;

// Makes messages whose content can be worked out from the index: even ones are from the buyer, odd
// ones from the seller, the text holds the index, and every tenth has a time. Index 0 gets 10:10
// and index 40 gets 10:14. The truth test computes the same values again, so the two must change
// together. The extra fields, such as "scroll" and "history", are merged last and win over the
// ones set here.
json longConversation(int count, json extra = json::object()) {
  json messages = json::array();
  for (int i = 0; i < count; ++i) {
    json m = {{"from", i % 2 ? "seller" : "buyer"}, {"text", "第" + std::to_string(i) + "条消息"}};
    if (i % 10 == 0) m["time"] = "10:" + std::to_string(10 + i / 10);
    messages.push_back(std::move(m));
  }
  json c = {{"id", "c0"}, {"nick", "tb_长聊"}, {"messages", std::move(messages)}};
  c.update(extra);
  return c;
}

// One reception window with id 1, which is why the paths in these tests begin with win1. The
// second conversation has no messages and is there to be switched to. The app fields, such as
// "lag", are merged into the first app; a "windows" key among them would replace the window built
// here.
json scene(json conversation, json app = json::object()) {
  json win = {{"kind", "reception"},
              {"id", 1},
              {"conversations", {std::move(conversation), {{"id", "c1"}, {"nick", "tb_短聊"}}}}};
  json s = sceneWith({win});
  s["apps"][0].update(app);
  return s;
}

// Where the view of conversation c0 stands, as "state" tells it.
json view(sim::Desktop& d, const std::string& conv = "c0") {
  // Copies the list out of the reply, which is a temporary and gone at the end of this statement.
  // The views are keyed by window id as text, here "1".
  const json views = d.control({{"op", "state"}})["views"]["1"];
  for (const json& v : views)
    if (v["conv"] == conv) return v;
  // The null returned after this makes a caller's get<double> throw, so the test ends there and
  // doesn't go on with a made-up number.
  ADD_FAILURE() << "no view of " << conv;
  return json();
}

// The scroll is measured in points up from the bottom: 0 is the newest message, and one page up is
// 532.
double offset(sim::Desktop& d) { return view(d)["scroll"].get<double>(); }

// The message rows in the tree: index to screen frame.
std::map<int, Rect> rows(sim::Desktop& d) {
  // Ordered by index, so begin() is the oldest row in view and rbegin() the newest; the tests
  // below depend on this.
  std::map<int, Rect> out;
  const std::string prefix = "win1/msg/c0/";
  const json tree = d.control({{"op", "tree"}})["elements"];
  for (const json& e : tree) {
    const std::string path = e["path"];
    // Keeps the rows and skips what lies inside them: win1/msg/c0/12 passes, while a path with
    // another slash after the 12 does not. What remains after the prefix is then a bare number for
    // stoi.
    if (path.rfind(prefix, 0) != 0 || path.find('/', prefix.size()) != std::string::npos) continue;
    const json& a = e["attributes"];
    out[std::stoi(path.substr(prefix.size()))] = {
        a["AXPosition"]["point"][0].get<double>(), a["AXPosition"]["point"][1].get<double>(),
        a["AXSize"]["size"][0].get<double>(), a["AXSize"]["size"][1].get<double>()};
  }
  return out;
}

// Looks through the whole tree, so an element that isn't there is a plain false and can be
// asserted as such.
bool exists(sim::Desktop& d, const std::string& path) {
  const json tree = d.control({{"op", "tree"}})["elements"];
  for (const json& e : tree)
    if (e["path"] == path) return true;
  return false;
}

// The bar runs from 0 at the top to 1 at the bottom, so -1 for a missing or non-numeric value
// can't be mistaken for a position.
double barValue(sim::Desktop& d) {
  auto v = attr(d, element(d, "win1/messages/vbar"), "AXValue");
  const AxNumber* n = v ? v->get<AxNumber>() : nullptr;
  return n ? n->value : -1;
}

// Posts a key press and its release. Code 116 is Page Up and 121 is Page Down. Each call leaves
// two "key" records in the log, though the view moves once.
void postKey(sim::Desktop& d, std::uint16_t code) {
  d.postKeyEvent(kPid, code, true, 0);
  d.postKeyEvent(kPid, code, false, 0);
}

TEST(SimScroll, TheAreaHasAScrollBarAndScrollActions) {
  auto d = load(scene(longConversation(60)));
  Element area = element(*d, "win1/messages");
  EXPECT_EQ(actions(*d, area),
            (std::vector<std::string>{"AXScrollUpByPage", "AXScrollDownByPage"}));
  Element bar = element(*d, "win1/messages/vbar");
  EXPECT_EQ(role(*d, bar), "AXScrollBar");
  EXPECT_EQ(str(*d, bar, "AXOrientation"), "AXVerticalOrientation");
  EXPECT_EQ(barValue(*d), 1);
  auto ref = attr(*d, area, "AXVerticalScrollBar");
  // Both parts are needed before the dereference below: the attribute must be present and must
  // hold an element.
  ASSERT_TRUE(ref && ref->get<Element>());
  // Equal tokens mean that the bar found through the area's attribute is the same element as the
  // one found by path, not a second one that looks like it.
  EXPECT_EQ(ref->get<Element>()->token(), bar.token());

  // A conversation that fits is at its end whatever its scroll, and has
  // nothing to scroll with.
  auto shortOne = load(scene(longConversation(3, {{"scroll", 200}})));
  // Three rows fit into the area, so the greatest offset is 0 and the scene's 200 is clamped to
  // it.
  EXPECT_EQ(offset(*shortOne), 0);
  EXPECT_EQ(view(*shortOne)["value"], 1);
  EXPECT_FALSE(exists(*shortOne, "win1/messages/vbar"));
  EXPECT_TRUE(actions(*shortOne, element(*shortOne, "win1/messages")).empty());
  // With nothing to scroll, Page Up must leave the offset alone.
  postKey(*shortOne, 116);
  EXPECT_EQ(offset(*shortOne), 0);
}

// Every way of moving the view, from a start, with and without the app's
// lag: the move waits behind the lag, and stops at both ends.
TEST(SimScroll, TheViewMovesByPageAndByValueAndStopsAtTheEnds) {
  enum class How { up, down, keyUp, keyDown, value };
  struct Row {
    const char* name;
    How how;
    double value;  // written to the scroll bar
    double start;  // the scene's scroll; below 0: that far below the top
    double lag;
    double expected;  // offset from the bottom; -1: the top; -2: a page below the top
  };
  // With a page of 532, going down from 1064 gives 532, and going down from 100 stops at 0. The
  // start of -0.0001 stands for the top itself: 0 already means the bottom, so the top needs a
  // negative number too small to matter.
  const Row table[] = {
      {"action up from the bottom", How::up, 0, 0, 0, kPage},
      {"action down from two pages up", How::down, 0, 2 * kPage, 0, kPage},
      {"action down at the bottom stays", How::down, 0, 0, 0, 0},
      {"action up near the top stops at the top", How::up, 0, -100, 0, -1},
      {"Page Down from the top", How::keyDown, 0, -0.0001, 0, -2},
      {"Page Up", How::keyUp, 0, 0, 0, kPage},
      {"Page Down clamps at the bottom", How::keyDown, 0, 100, 0, 0},
      {"Page Up behind a lag", How::keyUp, 0, 0, 0.5, kPage},
      {"action behind a lag", How::up, 0, 0, 0.5, kPage},
      {"value 0 is the top", How::value, 0, 0, 0, -1},
      {"value 1 is the bottom", How::value, 1, 500, 0, 0},
      {"a value beyond 1 is the bottom", How::value, 7, 500, 0, 0},
      {"value written behind a lag", How::value, 0, 0, 0.5, -1},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    // One million points is more than 200 rows take up, so the view is clamped to the top and the
    // offset read back is the greatest there is. The height of the rows needn't be known here.
    auto d = load(scene(longConversation(200, {{"scroll", row.start < 0 ? 1e6 : row.start}}),
                        {{"lag", row.lag}}));
    // A negative start is added to that greatest offset: -100 gives a place 100 points below the
    // top. The set that follows moves the view there.
    const double top = offset(*d) + (row.start < 0 ? row.start : 0);
    if (row.start < 0)
      d->control(
          {{"op", "set"}, {"path", "/apps/0/windows/0/conversations/0/scroll"}, {"value", top}});
    // Read after the start has been set, since the lag check compares against this place.
    const double before = offset(*d);
    Element area = element(*d, "win1/messages");
    // Posted keys give no result, so those rows keep this value and pass the check after the
    // switch.
    std::int32_t result = axerr::success;
    switch (row.how) {
      case How::up:
        result = d->performAction(area, "AXScrollUpByPage");
        break;
      case How::down:
        result = d->performAction(area, "AXScrollDownByPage");
        break;
      case How::keyUp:
        postKey(*d, 116);
        break;
      case How::keyDown:
        postKey(*d, 121);
        break;
      case How::value:
        result = d->setAttribute(element(*d, "win1/messages/vbar"), "AXValue",
                                 AxNumber::fraction(row.value));
        break;
    }
    EXPECT_EQ(result, axerr::success);
    // Under a lag the call has already reported success although the view hasn't moved. The sleep
    // is exactly as long as the lag of 0.5 seconds, so the move must be done when it ends, not
    // some time later.
    if (row.lag > 0) {
      EXPECT_EQ(offset(*d), before) << "handled before the lag";
      d->sleepMicros(500 * kMs);
    }
    const json v = view(*d);
    if (row.expected == -1) {
      // The top is checked by the bar's value, because its offset depends on the row heights. The
      // next check, more than 5320 points, rules out a view that reads 0 without having gone far.
      EXPECT_EQ(v["value"], 0);
      EXPECT_GT(v["scroll"].get<double>(), 10 * kPage);  // 200 rows: far up
    } else if (row.expected == -2) {
      EXPECT_DOUBLE_EQ(v["scroll"].get<double>(), top - kPage);
    } else {
      EXPECT_DOUBLE_EQ(v["scroll"].get<double>(), row.expected);
    }
  }
}

TEST(SimScroll, TheScrollBarTakesOnlyNumbers) {
  auto d = load(scene(longConversation(60, {{"scroll", 100}})));
  Element bar = element(*d, "win1/messages/vbar");
  EXPECT_EQ(d->setAttribute(bar, "AXValue", std::string("0")), axerr::illegalArgument);
  // A boolean is held in an AxNumber as well, so looking at the value's type alone wouldn't turn
  // it away.
  EXPECT_EQ(d->setAttribute(bar, "AXValue", AxNumber::boolean(false)), axerr::illegalArgument);
  // Comparisons with NaN are false, so clamping to the range 0 to 1 doesn't catch it and it needs
  // a check of its own.
  EXPECT_EQ(d->setAttribute(bar, "AXValue", AxNumber::fraction(std::nan(""))),
            axerr::illegalArgument);
  // The value is a proper number here, and the refusal concerns the attribute, hence the different
  // error code.
  EXPECT_EQ(d->setAttribute(bar, "AXMinValue", AxNumber::whole(0)), axerr::attributeUnsupported);
  EXPECT_EQ(offset(*d), 100);
}

TEST(SimScroll, RowsInViewMoveWithTheViewAndCutRowsKeepTheirFrames) {
  json conv = longConversation(60);
  auto d = load(scene(conv));
  const std::map<int, Rect> atEnd = rows(*d);
  ASSERT_FALSE(atEnd.empty());
  for (const auto& [i, r] : atEnd) {
    EXPECT_GE(r.minY(), kAreaTop) << "at the end only whole rows, as always: " << i;
    EXPECT_LE(r.maxY(), kAreaBottom) << i;
  }

  ASSERT_EQ(d->performAction(element(*d, "win1/messages"), "AXScrollUpByPage"), axerr::success);
  const std::map<int, Rect> up = rows(*d);
  for (const auto& [i, r] : up)
    if (atEnd.count(i)) {
      // y grows downwards, so scrolling up towards older messages moves a row that stays in view
      // down by 532.
      EXPECT_DOUBLE_EQ(r.y, atEnd.at(i).y + kPage) << "moved down by one page: " << i;
    }
  // 20 points further up, rows are cut at both edges: they are there, whole.
  json moved = d->control(
      {{"op", "set"}, {"path", "/apps/0/windows/0/conversations/0/scroll"}, {"value", kPage + 20}});
  ASSERT_EQ(moved["ok"], true) << moved.dump();
  bool cutAtTop = false, cutAtBottom = false;
  for (const auto& [i, r] : rows(*d)) {
    // A row belongs in the tree as soon as some part of it overlaps the area. Its frame isn't
    // trimmed, so it may begin above the area or end below it.
    EXPECT_LT(r.minY(), kAreaBottom) << i;
    EXPECT_GT(r.maxY(), kAreaTop) << i;
    if (up.count(i)) {
      EXPECT_DOUBLE_EQ(r.y, up.at(i).y + 20) << i;
    }
    cutAtTop = cutAtTop || r.minY() < kAreaTop;
    cutAtBottom = cutAtBottom || r.maxY() > kAreaBottom;
  }
  EXPECT_TRUE(cutAtTop);
  EXPECT_TRUE(cutAtBottom);
  EXPECT_LT(up.rbegin()->first, atEnd.rbegin()->first) << "the newest are out of view";

  // Rows in view before and after keep their handles; with stale rows, a
  // scroll re-creates them.
  const int both = atEnd.begin()->first;
  ASSERT_TRUE(up.count(both));
  json stale = scene(conv);
  // The same scene, except that its message rows go stale; the two desktops are compared below on
  // the same row.
  stale["apps"][0]["windows"][0]["reading"] = {{"stale", {"messages"}}};
  auto s = load(stale);
  Element kept = element(*d, "win1/msg/c0/" + std::to_string(both));
  Element row = element(*s, "win1/msg/c0/" + std::to_string(both));
  // Down a page and up again brings the view back to the offset of 552, where the handle was
  // taken.
  ASSERT_EQ(d->performAction(element(*d, "win1/messages"), "AXScrollDownByPage"), axerr::success);
  ASSERT_EQ(d->performAction(element(*d, "win1/messages"), "AXScrollUpByPage"), axerr::success);
  EXPECT_EQ(role(*d, kept), "AXGroup") << "without stale rows, handles stay";
  ASSERT_EQ(s->performAction(element(*s, "win1/messages"), "AXScrollUpByPage"), axerr::success);
  EXPECT_EQ(attr(*s, row, "AXRole"), std::nullopt) << "the old row's handle fails";
}

TEST(SimScroll, OlderMessagesLoadAPageAtATimeWithTheViewAnchored) {
  auto d = load(
      scene(longConversation(75, {{"history", {{"loaded", 30}, {"page", 20}, {"delayMs", 400}}}})));
  json v = view(*d);
  // Loaded messages are the newest ones: 30 of 75 means indices 45 to 74.
  EXPECT_EQ(v["loaded"], 30);
  EXPECT_EQ(v["messages"], 75);
  EXPECT_EQ(v["loading"], false);
  EXPECT_FALSE(exists(*d, "win1/messages/loading"));

  Element bar = element(*d, "win1/messages/vbar");
  // Arriving at the top of what is loaded is what starts the next load; there is no separate
  // request for it.
  ASSERT_EQ(d->setAttribute(bar, "AXValue", AxNumber::whole(0)), axerr::success);
  const std::map<int, Rect> atTop = rows(*d);
  ASSERT_FALSE(atTop.empty());
  EXPECT_EQ(atTop.begin()->first, 45) << "the oldest loaded is in view";
  EXPECT_TRUE(exists(*d, "win1/messages/loading"));
  EXPECT_EQ(view(*d)["loading"], true);
  EXPECT_EQ(role(*d, element(*d, "win1/messages/loading")), "AXBusyIndicator");

  // One millisecond short of the delay of 400, and the next sleep completes it, so both sides of
  // the limit are checked.
  d->sleepMicros(399 * kMs);
  EXPECT_EQ(view(*d)["loaded"], 30) << "still on its way";
  d->sleepMicros(1 * kMs);
  v = view(*d);
  EXPECT_EQ(v["loaded"], 50);
  EXPECT_EQ(v["loading"], false);
  EXPECT_GT(v["value"].get<double>(), 0) << "older messages above now";
  EXPECT_FALSE(exists(*d, "win1/messages/loading"));
  // The offset counts from the bottom, so 20 messages added above leave it and the rows in view as
  // they were, while the bar's value rises above 0.
  EXPECT_EQ(rows(*d), atTop) << "the same rows at the same frames";

  // Up to the start: two more loads, the last one short.
  for (int load = 0; load < 2; ++load) {
    // Each load leaves the view below the new top, so the bar has to be written again to start the
    // next. The counts go from 50 to 70 and then to 75, as only 5 are left.
    ASSERT_EQ(d->setAttribute(bar, "AXValue", AxNumber::whole(0)), axerr::success);
    EXPECT_TRUE(exists(*d, "win1/messages/loading")) << load;
    d->sleepMicros(400 * kMs);
  }
  v = view(*d);
  EXPECT_EQ(v["loaded"], 75);
  ASSERT_EQ(d->setAttribute(bar, "AXValue", AxNumber::whole(0)), axerr::success);
  EXPECT_EQ(barValue(*d), 0);
  // At the top with the whole conversation loaded, no further load may start, or the indicator
  // would never go away.
  EXPECT_FALSE(exists(*d, "win1/messages/loading")) << "the start is in view";
  EXPECT_EQ(rows(*d).begin()->first, 0);
  // No scheduled work is left behind by the finished loads.
  EXPECT_EQ(d->control({{"op", "state"}})["pending"], 0);
}

TEST(SimScroll, AScrollBeyondTheTopLoadsOnePageWithTheViewAnchored) {
  auto d = load(scene(longConversation(
      75, {{"scroll", 1e6}, {"history", {{"loaded", 30}, {"page", 20}, {"delayMs", 400}}}})));
  // The scene itself starts beyond the top, so loading begins without a move by the user.
  EXPECT_TRUE(exists(*d, "win1/messages/loading"));
  const std::map<int, Rect> atTop = rows(*d);
  d->sleepMicros(400 * kMs);
  const json v = view(*d);
  EXPECT_EQ(v["loaded"], 50);
  // The excess must not be kept. If the offset stayed at one million, the view would be past the
  // new top as well, and one load would set off the next.
  EXPECT_EQ(v["loading"], false) << "the view is no longer at the top";
  EXPECT_EQ(rows(*d), atTop);
  EXPECT_EQ(d->control({{"op", "state"}})["pending"], 0);
}

TEST(SimScroll, AViewThatIsNotFullLoadsAtOnce) {
  // Two loaded messages fit: the view is at the top from the start.
  auto d = load(scene(longConversation(30, {{"history", {{"loaded", 2}, {"delayMs", 300}}}})));
  EXPECT_TRUE(exists(*d, "win1/messages/loading"));
  // The view is at the top and at the bottom at once, and the bar then reads 1. The bar exists
  // here, unlike in a short conversation that is complete.
  EXPECT_EQ(barValue(*d), 1) << "what is loaded fits";
  d->sleepMicros(300 * kMs);
  // The scene gives no page size, so the default of 20 applies: 2 + 20 = 22. These fill the view,
  // which stays at its end and away from the top, so loading stops.
  EXPECT_EQ(view(*d)["loaded"], 22);
  EXPECT_FALSE(exists(*d, "win1/messages/loading")) << "a full view at its end";
}

TEST(SimScroll, ANewMessageLeavesAScrolledViewWhereItIs) {
  struct Row {
    const char* name;
    double scroll;
    bool follows;
  };
  const Row table[] = {{"at the bottom it follows", 0, true}, {"scrolled up it stays", 700, false}};
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    json s = scene(longConversation(60, {{"scroll", row.scroll}}));
    s["timeline"] = {{{"at", 1},
                      {"arrive", "tb_长聊"},
                      {"message", {{"from", "buyer"}, {"text", "新来的消息"}}}}};
    auto d = load(s);
    const std::map<int, Rect> before = rows(*d);
    d->sleepMicros(1000 * kMs);
    const std::map<int, Rect> after = rows(*d);
    // The 60 messages have indices 0 to 59, so the arriving one is 60.
    EXPECT_EQ(after.count(60) > 0, row.follows);
    if (!row.follows) {
      // Because the offset counts from the bottom, it has to grow by the height added there for
      // these rows to stay put.
      EXPECT_EQ(after, before) << "the same rows where they were";
    }
  }
}

TEST(SimScroll, EachConversationKeepsItsScroll) {
  auto d = load(scene(longConversation(60)));
  ASSERT_EQ(d->performAction(element(*d, "win1/messages"), "AXScrollUpByPage"), axerr::success);
  const std::map<int, Rect> up = rows(*d);
  ASSERT_TRUE(press(*d, element(*d, "win1/conv/c1")));
  // rows() looks at conversation c0 alone, so it finds nothing while c1 is selected.
  EXPECT_TRUE(rows(*d).empty());
  ASSERT_TRUE(press(*d, element(*d, "win1/conv/c0")));
  EXPECT_EQ(offset(*d), kPage);
  EXPECT_EQ(rows(*d), up);
}

// The picture of a scrolled view: nothing of a message leaks out of the area,
// and a row cut by the top shows its lower lines.
TEST(SimScroll, RowsCutByTheEdgesAreDrawnClippedToTheArea) {
  json conv = longConversation(40);
  conv["messages"][20]["text"] =
      "第一行的文字内容\n第二行的文字内容\n第三行的文字内容\n第四行的文字内容";
  const std::string lower = "第四行的文字内容";
  // Works on the parsed scene without a Desktop. Coordinates are therefore relative to the window,
  // and the area begins at 108 instead of 188.
  sim::Scene s = sim::parseScene(scene(conv));
  sim::Window& w = s.apps[0].windows[0];
  // A reference into the window, so a scroll written through it is what the next drawWindow(w)
  // draws.
  auto& r = std::get<sim::ReceptionScene>(w.content);
  // Find a scroll that cuts message 20 at the top with its last line inside.
  const double areaTop = 108, areaBottom = areaTop + 572;
  bool found = false;
  // Tries offsets in steps of 4 points. The loop condition is checked before the body writes a new
  // offset, so the one that succeeded is still set when the picture is rendered.
  for (double at = 0; at < 3000 && !found; at += 4) {
    r.conversations[0].scroll = at;
    sim::Drawing d = sim::drawWindow(w);
    for (const sim::DrawItem& item : d.items) {
      const auto* t = std::get_if<sim::DrawText>(&item);
      // A drawing lists the lines of a cut row in full, including those outside the area. The
      // first line must end more than 2 points above the edge and the last must begin more than 2
      // below it, so neither touches the edge.
      if (t && t->text == "第一行的文字内容" && t->box.maxY() < areaTop - 2) {
        for (const sim::DrawItem& other : d.items) {
          const auto* u = std::get_if<sim::DrawText>(&other);
          if (u && u->text == lower && u->box.minY() > areaTop + 2) found = true;
        }
      }
    }
  }
  ASSERT_TRUE(found) << "no scroll cuts the message at the top";
  // At scale 1 a point is one pixel, which the pixel arithmetic further down relies on.
  sim::Rendered picture = sim::render(sim::drawWindow(w), 1);
  bool lowerShown = false;
  for (const sim::TruthLine& l : picture.truth) {
    if (l.text.find("行的文字") != std::string::npos ||
        l.text.find("条消息") != std::string::npos) {
      // The margin of 0.01 absorbs rounding in the clipped boxes.
      EXPECT_GE(l.box.minY(), areaTop - 0.01) << l.text;
      EXPECT_LE(l.box.maxY(), areaBottom + 0.01) << l.text;
    }
    lowerShown = lowerShown || l.text == lower;
  }
  // Without this, a picture that showed no message text at all would pass the checks in the loop.
  EXPECT_TRUE(lowerShown);
  // The header row above the area is as the view at its end draws it.
  r.conversations[0].scroll = 0;
  sim::Rendered atEnd = sim::render(sim::drawWindow(w), 1);
  const int headerTop = 60, headerBottom = 108;
  for (int y = headerTop; y < headerBottom; ++y)
    for (int x = 324; x < 1200; ++x) {
      // Index of the first of a pixel's four bytes, in rows of 1200 pixels: for x 324 and y 60 it
      // is (72000 + 324) * 4 = 289296.
      const std::size_t i = (static_cast<std::size_t>(y) * 1200 + x) * 4;
      // An assertion, so the test stops at the first pixel that differs and doesn't report
      // thousands of them.
      ASSERT_EQ(picture.image.rgba[i], atEnd.image.rgba[i]) << x << "," << y;
    }
}

TEST(SimScroll, AViewAtItsEndDrawsAndReadsAsWithoutTheFields) {
  // Explicit defaults change nothing: the same picture and the same rows.
  json plain = scene(longConversation(40));
  // 40 loaded out of 40 leaves nothing older to fetch, so the page size of 5 has no effect.
  json explicitDefaults =
      scene(longConversation(40, {{"scroll", 0}, {"history", {{"loaded", 40}, {"page", 5}}}}));
  sim::Scene a = sim::parseScene(plain), b = sim::parseScene(explicitDefaults);
  sim::Drawing da = sim::drawWindow(a.apps[0].windows[0]);
  EXPECT_EQ(da, sim::drawWindow(b.apps[0].windows[0]));
  for (const sim::DrawItem& item : da.items)
    EXPECT_FALSE(std::holds_alternative<sim::DrawClip>(item)) << "no clipping at the end";
  auto dp = load(plain), de = load(explicitDefaults);
  EXPECT_EQ(rows(*dp), rows(*de));
  // A state writes out many defaults, but not this one: "history" appears only where it was given.
  EXPECT_EQ(
      dp->control({{"op", "state"}})["state"]["apps"][0]["windows"][0]["conversations"][0].contains(
          "history"),
      false)
      << "a conversation without the fields reads back without them";
}

TEST(SimScroll, TruthListsTheWholeConversationOnRequest) {
  auto d = load(scene(longConversation(50, {{"history", {{"loaded", 20}}}})));
  json plain = d->control({{"op", "truth"}});
  EXPECT_FALSE(plain.contains("all")) << "only on request";
  json t = d->control({{"op", "truth"}, {"all", true}});
  ASSERT_EQ(t["ok"], true) << t.dump();
  const json& all = t["all"];
  ASSERT_EQ(all.size(), 50u);
  // Taken from the tree, so what truth says about rows in view is checked against a second source.
  std::set<int> inView;
  for (const auto& [i, r] : rows(*d)) inView.insert(i);
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(all[i]["index"], i);
    EXPECT_EQ(all[i]["text"], "第" + std::to_string(i) + "条消息");
    EXPECT_EQ(all[i]["side"], i % 2 ? "seller" : "buyer");
    EXPECT_EQ(all[i]["kind"], "text");
    EXPECT_EQ(all[i]["time"], i % 10 == 0 ? "10:" + std::to_string(10 + i / 10) : "");
    // The newest 20 of 50 are loaded, so those from index 30 on.
    EXPECT_EQ(all[i]["loaded"], i >= 30);
    EXPECT_EQ(all[i]["inView"], inView.count(static_cast<int>(i)) > 0);
  }
  EXPECT_FALSE(inView.empty());
  // The flag must be a boolean; a 1 is refused and not taken as true.
  EXPECT_EQ(d->control({{"op", "truth"}, {"all", 1}})["ok"], false);
}

TEST(SimScroll, SetScrollsAndTheLogRecordsEveryMove) {
  auto d = load(scene(longConversation(60)));
  json r = d->control(
      {{"op", "set"}, {"path", "/apps/0/windows/0/conversations/0/scroll"}, {"value", 300}});
  ASSERT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(offset(*d), 300);
  // Empties the log after the set, so it holds just the three moves that follow.
  d->control({{"op", "clear-events"}});
  postKey(*d, 116);
  ASSERT_EQ(d->performAction(element(*d, "win1/messages"), "AXScrollDownByPage"), axerr::success);
  ASSERT_EQ(d->setAttribute(element(*d, "win1/messages/vbar"), "AXValue", AxNumber::whole(1)),
            axerr::success);
  std::vector<std::string> kinds;
  std::vector<double> offsets;
  for (const json& e : events(*d, false)) {
    kinds.push_back(e["type"]);
    if (e["type"] == "scrolled") offsets.push_back(e["offset"]);
  }
  // The handler's record comes before the event's own, as for any event.
  EXPECT_EQ(kinds, (std::vector<std::string>{"scrolled", "key", "key", "scrolled", "press",
                                             "scrolled", "set"}));
  // From 300, Page Up goes to 832, the action down returns to 300, and the value 1 ends at 0. The
  // release of the key is logged but adds no move.
  EXPECT_EQ(offsets, (std::vector<double>{300 + kPage, 300, 0}));
}

TEST(SimScroll, PageUpReachesTheStartOfTheExampleConversation) {
  std::ifstream in(std::string(DUNLIN_SOURCE_DIR) + "/sim/scenes/long-conversation.json");
  ASSERT_TRUE(in) << "sim/scenes/long-conversation.json is missing";
  auto d = load(json::parse(in));
  EXPECT_EQ(view(*d)["loaded"], 40);
  int keys = 0;
  // A bar at 0 isn't enough to stop, since the top of the part loaded so far reads 0 too; the
  // loading indicator must be absent as well. The limit of 100 keys turns a view that gets stuck
  // into a failure instead of an endless loop.
  for (; keys < 100 && !(barValue(*d) == 0 && !exists(*d, "win1/messages/loading")); ++keys) {
    postKey(*d, 116);
    // Time moves only by sleeping, so without this the pending load would never finish.
    d->sleepMicros(300 * kMs);
  }
  const json v = view(*d);
  EXPECT_EQ(v["loaded"], 200);
  EXPECT_EQ(v["loading"], false);
  EXPECT_EQ(rows(*d).begin()->first, 0) << "after " << keys << " keys";
  const json all = d->control({{"op", "truth"}, {"all", true}})["all"];
  ASSERT_EQ(all.size(), 200u);
  EXPECT_EQ(all[0]["inView"], true);
  // Indices 57 and 120 are tied to the scene file: inserting or removing messages before them
  // there means changing them here.
  EXPECT_EQ(all[57]["kind"], "picture");
  EXPECT_EQ(all[120]["kind"], "product");
  for (const json& m : all) EXPECT_EQ(m["loaded"], true);
}

TEST(SimScroll, BadValuesAreRefusedWithWhereTheyAre) {
  struct Row {
    json fields;
    const char* path;
  };
  // Both ends of the ranges are covered: a scroll of one million is accepted in the tests above,
  // while 1e12 is refused. An unknown key such as "pages" is named itself, and a history that
  // isn't an object is reported at "history".
  const Row table[] = {
      {{{"scroll", -1}}, "/conversations/0/scroll"},
      {{{"scroll", "up"}}, "/conversations/0/scroll"},
      {{{"scroll", 1e12}}, "/conversations/0/scroll"},
      {{{"history", {{"loaded", -1}}}}, "/conversations/0/history/loaded"},
      {{{"history", {{"loaded", 1.5}}}}, "/conversations/0/history/loaded"},
      {{{"history", {{"page", 0}}}}, "/conversations/0/history/page"},
      {{{"history", {{"delayMs", -5}}}}, "/conversations/0/history/delayMs"},
      {{{"history", {{"delayMs", 1e9}}}}, "/conversations/0/history/delayMs"},
      {{{"history", {{"pages", 3}}}}, "/conversations/0/history/pages"},
      {{{"history", 3}}, "/conversations/0/history"},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.fields.dump());
    try {
      // The fields are merged into conversation 0 of window 0, hence the prefix put before each
      // path below.
      sim::parseScene(scene(longConversation(3, row.fields)));
      ADD_FAILURE() << "accepted";
    } catch (const sim::SceneError& e) {
      EXPECT_EQ(e.path, std::string("/apps/0/windows/0") + row.path) << e.what();
    }
  }
}

}  // namespace
}  // namespace dunlin::simtest
