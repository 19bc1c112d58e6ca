// "dismiss" against the simulated workbench: sheets, dialogs and the notice.
#include <gtest/gtest.h>

#include <algorithm>

#include "reception/acquire.h"
#include "support/command_scenario.h"

namespace dunlin::testing {
namespace {

using nlohmann::json;

// The kind "restore" is recognised by a phrase inside one text. Here a leading clause comes before
// the phrase, so rows built on this sentence also show that a text need not equal it.
const std::string restoreText = "检测到您有未读的历史消息，是否需要打开之前的消息？";

// A null `sheet` leaves the key out altogether, which is how a row asks for a window with nothing
// on it. The id of 1 appears as "win1" in the expected presses.
json receptionWith(const json& sheet) {
  json w = {{"kind", "reception"},
            {"id", 1},
            {"title", "小鹿旗舰店:客服01-接待中心"},
            {"conversations", {{{"nick", "tb_小雨点"}}}}};
  if (!sheet.is_null()) w["sheet"] = sheet;
  return w;
}

// The order of `buttons` matters: they are numbered from 0 and the number is part of the press
// path. With {"取消", "确认"}, a press on 确认 is recorded as "win1/sheet/button/1 确认 0".
json sheetOf(const std::vector<std::string>& texts, const std::vector<std::string>& buttons) {
  return {{"texts", texts}, {"buttons", buttons}};
}

// Must stay below `restoreText`: namespace-scope objects in one file are built in the order of
// their definitions, and this one copies the string while being built.
const json restoreSheet = sheetOf({"提示", restoreText}, {"取消", "确认"});

// `extra` is merged at the top level only, so a key given there replaces the default whole. It has
// to be an object, as `update` throws on anything else, null included.
json notice(const json& extra = json::object()) {
  json w = {{"kind", "notice"}, {"id", 3}, {"texts", {"您有3条新的系统通知"}}};
  w.update(extra);
  return w;
}

json untrusted(json scene) {
  scene["trust"] = {{"accessibility", false}};
  return scene;
}

// A notice whose "AXCloseButton" holds `value` (attribute notation).
json noticeClosedBy(const json& value) { return notice({{"closeButton", {{"value", value}}}}); }

// `outcome` is compared as a whole, so a key too many fails a row just as a missing one does. An
// empty `presses` states that nothing was pressed.
struct Row {
  const char* name;
  json scene;
  json params;
  json outcome;
  // An entry is the element's path, its title and a closing 0. The notice's close button shows no
  // title, which leaves the two spaces in "win3/close  0".
  std::vector<std::string> presses;
  double seconds;  // on the clock when it answers
};

// A fresh Scenario for each row keeps clock and windows from carrying over. Whatever the row
// expects, a typed key or a written value fails it: dismissing goes through presses alone.
void check(const Row& row) {
  SCOPED_TRACE(row.name);
  Scenario s(row.scene);
  EXPECT_EQ(s.run("dismiss", row.params), row.outcome);
  EXPECT_EQ(s.presses(), row.presses);
  EXPECT_TRUE(s.keys().empty());
  EXPECT_TRUE(s.writes().empty());
  EXPECT_TRUE(sameTime(s.now(), row.seconds)) << s.now();
}

TEST(DismissNotice, Outcomes) {
  const json kind = {{"kind", "notice"}};
  const std::string close = "win3/close  0";
  // After the press the command looks every 0.2 s, ten times at most, starting at 0.2 s. A notice
  // gone after 0.3 s is therefore noticed at 0.4 s, one gone after 0.9 s at 1.0 s. Closing at
  // exactly 2.0 s still counts; a notice that stays also ends at 2.0 s, so only the outcome tells
  // the two apart. Having no notice is a success, an unusable close button a failure.
  const Row rows[] = {
      {"closes 300 ms after the press: second look",
       workbenchWith({receptionWith(nullptr), notice()}),
       kind,
       {{"ok", true}, {"step", "closed"}},
       {close},
       0.4},
      {"gone 0.9 s after the press: fifth look",
       workbenchWith({notice({{"delays", {{"close", 0.9}}}})}),
       kind,
       {{"ok", true}, {"step", "closed"}},
       {close},
       1.0},
      {"gone at the tenth look",
       workbenchWith({notice({{"delays", {{"close", 2.0}}}})}),
       kind,
       {{"ok", true}, {"step", "closed"}},
       {close},
       2.0},
      {"still there after ten looks",
       workbenchWith({notice({{"closes", false}})}),
       kind,
       {{"ok", false}, {"step", "still-open"}},
       {close},
       2.0},
      {"no reception window does not matter",
       workbenchWith({notice()}),
       kind,
       {{"ok", true}, {"step", "closed"}},
       {close},
       0.4},
      {"a sheet over the reception window does not matter",
       workbenchWith({receptionWith(restoreSheet), notice()}),
       kind,
       {{"ok", true}, {"step", "closed"}},
       {close},
       0.4},
      {"only a minimised notice",
       workbenchWith({notice({{"minimized", true}})}),
       kind,
       {{"ok", true}, {"step", "no-notice"}},
       {},
       0},
      {"no notice at all",
       workbenchWith({receptionWith(nullptr)}),
       kind,
       {{"ok", true}, {"step", "no-notice"}},
       {},
       0},
      {"no close button attribute",
       workbenchWith({notice({{"closeButton", "none"}})}),
       kind,
       {{"ok", false}, {"step", "no-button"}},
       {},
       0},
      {"a close button that is not an element",
       workbenchWith({noticeClosedBy("关闭")}),
       kind,
       {{"ok", false}, {"step", "no-button"}},
       {},
       0},
      {"a close button read that gives no value",
       workbenchWith({noticeClosedBy(nullptr)}),
       kind,
       {{"ok", false}, {"step", "no-button"}},
       {},
       0},
      {"a close button attribute that cannot be read",
       workbenchWith({noticeClosedBy({{"error", -25205}})}),
       kind,
       {{"ok", false}, {"step", "no-button"}},
       {},
       0},
      {"not running",
       json{{"apps", json::array()}},
       kind,
       {{"ok", false}, {"step", "not-running"}},
       {},
       0},
      {"not trusted",
       untrusted(workbenchWith({notice()})),
       kind,
       {{"ok", false}, {"step", "no-ax-permission"}},
       {},
       0},
  };
  for (const Row& row : rows) check(row);
}

// Both runs share one Scenario, so the second meets the desktop the first left behind: the notice
// is gone, and that is still a success.
TEST(DismissNotice, TheDefaultScenesNotice) {
  Scenario s(sim::defaultScene());
  EXPECT_EQ(s.run("dismiss", {{"kind", "notice"}}), json({{"ok", true}, {"step", "closed"}}));
  EXPECT_EQ(s.run("dismiss", {{"kind", "notice"}}), json({{"ok", true}, {"step", "no-notice"}}));
}

// A sheet is looked for before the kind is judged, so a missing kind is no error while no sheet is
// up and becomes bad-params once one is. "restore" needs both the phrase and the button, "back"
// the button alone. Rows that press answer at 0.8 s, the others at once.
TEST(DismissSheet, Outcomes) {
  const json restore = {{"kind", "restore"}};
  const json back = {{"kind", "back"}};
  const json restoreTexts = {"提示", restoreText};
  // Joined, these two spell the phrase; apart, neither holds it. The sheet has the right button,
  // so unknown-sheet can only come from matching the texts one at a time.
  const json splitTexts = {"是否需要打开", "之前的消息"};
  const json returnSheet = sheetOf({"当前消息含有敏感词"}, {"返回修改", "继续发送"});
  // A window of its own, so its buttons sit directly under it. 确认 comes first here, hence
  // "win7/button/0" where the restore sheet gives index 1.
  const json dialog = {{"kind", "dialog"},
                       {"id", 7},
                       {"title", "千牛"},
                       {"texts", {restoreText}},
                       {"buttons", {"确认", "取消"}}};
  const Row rows[] = {
      {"restore: the heading, then the phrase inside a sentence",
       workbenchWith({receptionWith(restoreSheet)}),
       restore,
       {{"ok", true}, {"step", "pressed"}, {"button", "确认"}, {"dialog", restoreTexts}},
       {"win1/sheet/button/1 确认 0"},
       0.8},
      {"restore: the phrase split over two texts",
       workbenchWith({receptionWith(sheetOf(splitTexts, {"确认"}))}),
       restore,
       {{"ok", false}, {"step", "unknown-sheet"}, {"dialog", splitTexts}},
       {},
       0},
      {"restore: the first of two buttons titled alike",
       workbenchWith({receptionWith(sheetOf({restoreText}, {"确认", "确认"}))}),
       restore,
       {{"ok", true}, {"step", "pressed"}, {"button", "确认"}, {"dialog", {restoreText}}},
       {"win1/sheet/button/0 确认 0"},
       0.8},
      {"restore: the right sheet without the button",
       workbenchWith({receptionWith(sheetOf({restoreText}, {"取消"}))}),
       restore,
       {{"ok", false}, {"step", "no-button"}, {"dialog", {restoreText}}},
       {},
       0},
      {"back: the texts are not looked at",
       workbenchWith({receptionWith(returnSheet)}),
       back,
       {{"ok", true},
        {"step", "pressed"},
        {"button", "返回修改"},
        {"dialog", {"当前消息含有敏感词"}}},
       {"win1/sheet/button/0 返回修改 0"},
       0.8},
      {"back on the restore sheet",
       workbenchWith({receptionWith(restoreSheet)}),
       back,
       {{"ok", false}, {"step", "no-button"}, {"dialog", restoreTexts}},
       {},
       0},
      {"a modal dialog stands in for the sheet",
       workbenchWith({receptionWith(nullptr), dialog}),
       restore,
       {{"ok", true}, {"step", "pressed"}, {"button", "确认"}, {"dialog", {restoreText}}},
       {"win7/button/0 确认 0"},
       0.8},
      {"kind missing, no sheet",
       workbenchWith({receptionWith(nullptr)}),
       json::object(),
       {{"ok", true}, {"step", "no-sheet"}},
       {},
       0},
      {"restore, no sheet",
       workbenchWith({receptionWith(nullptr)}),
       restore,
       {{"ok", true}, {"step", "no-sheet"}},
       {},
       0},
      {"kind missing, a sheet",
       workbenchWith({receptionWith(restoreSheet)}),
       json::object(),
       {{"ok", false}, {"step", "bad-params"}},
       {},
       0},
      {"kind not a string, a sheet",
       workbenchWith({receptionWith(restoreSheet)}),
       {{"kind", 1}},
       {{"ok", false}, {"step", "bad-params"}},
       {},
       0},
      {"kind in capitals, a sheet",
       workbenchWith({receptionWith(restoreSheet)}),
       {{"kind", "Restore"}},
       {{"ok", false}, {"step", "bad-params"}},
       {},
       0},
      {"no reception window",
       workbenchWith({notice()}),
       restore,
       {{"ok", false}, {"step", "no-reception-window"}, {"titles", {"千牛系统消息"}}},
       {},
       0},
  };
  for (const Row& row : rows) check(row);
}

// The caller names the button itself: any sheet can be answered, and a title
// the sheet lacks lists the titles it has.
TEST(DismissSheet, AButtonOfTheCallersChoice) {
  // Neither title belongs to "restore" or "back", so a press here can only come from the caller's
  // "button". One row asks for 知道, the start of the first title: its no-button shows that titles
  // must match whole.
  const json closedSheet = sheetOf({"当前会话已结束"}, {"知道了", "查看详情"});
  const json restoreTexts = {"提示", restoreText};
  // A "button" that is a string decides, even an empty one, which matches no title here. One of
  // another type counts as absent and the kind's own title is used: 1 with "restore" presses 确认.
  // With "notice" it plays no part, and the sheet on the reception window stays unanswered.
  const Row rows[] = {
      {"a title no kind knows, without a kind",
       workbenchWith({receptionWith(closedSheet)}),
       {{"button", "查看详情"}},
       {{"ok", true}, {"step", "pressed"}, {"button", "查看详情"}, {"dialog", {"当前会话已结束"}}},
       {"win1/sheet/button/1 查看详情 0"},
       0.8},
      {"the title wins over the kind's own",
       workbenchWith({receptionWith(restoreSheet)}),
       {{"kind", "restore"}, {"button", "取消"}},
       {{"ok", true}, {"step", "pressed"}, {"button", "取消"}, {"dialog", restoreTexts}},
       {"win1/sheet/button/0 取消 0"},
       0.8},
      {"a title the sheet lacks",
       workbenchWith({receptionWith(closedSheet)}),
       {{"button", "知道"}},
       {{"ok", false},
        {"step", "no-button"},
        {"dialog", {"当前会话已结束"}},
        {"buttons", {"知道了", "查看详情"}}},
       {},
       0},
      {"an empty title",
       workbenchWith({receptionWith(closedSheet)}),
       {{"button", ""}},
       {{"ok", false},
        {"step", "no-button"},
        {"dialog", {"当前会话已结束"}},
        {"buttons", {"知道了", "查看详情"}}},
       {},
       0},
      {"a title that is not a string counts as missing",
       workbenchWith({receptionWith(restoreSheet)}),
       {{"kind", "restore"}, {"button", 1}},
       {{"ok", true}, {"step", "pressed"}, {"button", "确认"}, {"dialog", restoreTexts}},
       {"win1/sheet/button/1 确认 0"},
       0.8},
      {"no sheet",
       workbenchWith({receptionWith(nullptr)}),
       {{"button", "知道了"}},
       {{"ok", true}, {"step", "no-sheet"}},
       {},
       0},
      {"the notice kind ignores it",
       workbenchWith({receptionWith(closedSheet), notice()}),
       {{"kind", "notice"}, {"button", "知道了"}},
       {{"ok", true}, {"step", "closed"}},
       {"win3/close  0"},
       0.4},
  };
  for (const Row& row : rows) check(row);
}

// The sheet is looked at again at the instant of pressing: one that went
// away, or was replaced, after the window was read is not answered.
TEST(DismissSheet, ASheetThatChangedBeforeThePressIsNotAnswered) {
  json scene = workbenchWith({receptionWith(restoreSheet)});
  // Without a latency the virtual clock would stand still during the reading, leaving no instant
  // between the reading and the press to place a change in.
  scene["ax"] = {{"latencyMs", 1}};
  // How long the reading takes: the change comes right after it.
  double read = 0;
  {
    // A trial run on a separate desktop. The virtual clock makes it repeatable, so `read` is also
    // when the same reading ends inside the command, as long as the command begins with
    // `reception` on an equal scene.
    auto d = sim::Desktop::fromScene(scene, sim::ClockKind::virtual_);
    reception(*d);
    read = d->now();
  }
  // Has the same 确认 button as the restore sheet, so a look that checked the button alone would
  // press it; the texts must be compared too.
  const json other = sheetOf({"网络异常"}, {"确认"});
  const struct {
    const char* name;
    json value;
    json now;
  } rows[] = {{"gone", nullptr, nullptr}, {"another sheet", other, {"网络异常"}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    json changing = scene;
    // The change falls 0.2 ms after the reading, less than the 1 ms latency, so it is in place
    // before a further read is over. A null value takes the sheet away.
    changing["timeline"] = {
        {{"at", read + 0.0002}, {"set", "/apps/0/windows/0/sheet"}, {"value", row.value}}};
    Scenario s(changing);
    // `dialog` keeps the texts of the first reading, `now` those found just before the press, or
    // null when the sheet is gone.
    EXPECT_EQ(s.run("dismiss", {{"kind", "restore"}}), json({{"ok", false},
                                                             {"step", "sheet-changed"},
                                                             {"dialog", {"提示", restoreText}},
                                                             {"now", row.now}}));
    EXPECT_TRUE(s.presses().empty());
  }
}

// A sheet that cannot be read whole, at the reading or at the look just
// before the press, is never answered: it may have gone or changed unseen. A
// look that failed quickly is made again; one that waited on a time-out is not.
TEST(DismissSheet, ASheetThatCannotBeReadIsNotAnswered) {
  json scene = workbenchWith({receptionWith(restoreSheet)});
  scene["ax"] = {{"latencyMs", 1}};
  double read = 0;
  {
    auto d = sim::Desktop::fromScene(scene, sim::ClockKind::virtual_);
    reception(*d);
    read = d->now();
  }
  auto timesOut = [](const char* path, const char* attribute) {
    return json::array({{{"path", path}, {"attribute", attribute}, {"ms", 9000}}});
  };
  // Installs the slow list only at `at`, so the first reading goes through and the later look is
  // the one to meet it.
  auto slowFrom = [&](double at, const json& slow) {
    return json::array({{{"at", at}, {"set", "/ax/slow"}, {"value", slow}}});
  };
  // From `at` on reads fail at once instead of waiting, the case that is looked at again. An
  // `until` of 0 adds no second entry, so the failure lasts.
  auto failingFrom = [&](double at, double until) {
    json t = json::array({{{"at", at}, {"set", "/ax/cannotComplete"}, {"value", 1}}});
    if (until > 0) t.push_back({{"at", until}, {"set", "/ax/cannotComplete"}, {"value", 0}});
    return t;
  };
  const double after = read + 0.0002;
  // A time-out ends the matter after 1 try, quick failures after 3. In the last row reads fail
  // from read + 0.0002 to read + 0.002, a span of 1.8 ms: enough to spoil the first look, but over
  // by the second, which leads to the press.
  const struct {
    const char* name;
    json slow;      // ax.slow from the start
    json timeline;  // what changes once the window was read
    int tries;      // readings, or looks just before the press; 0: pressed
  } rows[] = {
      {"the sheet's contents time out at the reading", timesOut("win1/sheet", "AXChildren"),
       json::array(), 1},
      {"the sheet's contents time out at the look", json::array(),
       slowFrom(after, timesOut("win1/sheet", "AXChildren")), 1},
      {"the roles of the window's children time out at the look", json::array(),
       slowFrom(after, timesOut("win1/*", "AXRole")), 1},
      {"no read completes at the look: three looks", json::array(), failingFrom(after, 0), 3},
      {"reads complete again by the second look", json::array(), failingFrom(after, read + 0.002),
       0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    json s = scene;
    // Sets one key inside "ax" and leaves the latency in place. `read` was measured with that
    // latency, so dropping it would put the timeline out of step.
    s["ax"]["slow"] = row.slow;
    s["timeline"] = row.timeline;
    Scenario sc(s);
    const json out = sc.run("dismiss", {{"kind", "restore"}});
    if (row.tries == 0) {
      EXPECT_EQ(out.value("step", ""), "pressed") << out.dump();
      EXPECT_EQ(sc.presses().size(), 1u);
      continue;
    }
    EXPECT_EQ(out.value("step", ""), "read-incomplete") << out.dump();
    // The default is the value that fails, so an outcome without "ok" does not pass for a refusal.
    EXPECT_FALSE(out.value("ok", true));
    const json partial = out.value("partial", json::array());
    EXPECT_NE(std::find(partial.begin(), partial.end(), "sheet"), partial.end()) << out.dump();
    EXPECT_TRUE(out["partialWhy"].is_array() && !out["partialWhy"].empty()) << out.dump();
    EXPECT_EQ(out["tries"], row.tries) << out.dump();
    EXPECT_TRUE(sc.presses().empty());
  }
}

}  // namespace
}  // namespace dunlin::testing
