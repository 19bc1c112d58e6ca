// "send" on the simulated workbench, on its virtual clock: every way out, with
// the exact keys, writes and presses the workbench received, and their times.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>

#include "desktop.h"
#include "host/dispatch.h"
#include "reply_workbench.h"
#include "seam/platform_wrapper.h"

namespace dunlin {
namespace {

using nlohmann::json;

// The default scene: the open conversation is "tb_小雨点", the box is empty,
// the workbench answers Return by sending after 0.3 s.
constexpr const char* openNick = "tb_小雨点";

// With no pauseMs the pause is 1.5 s, and the virtual clock stands still during the writes, so
// times can be compared exactly. The range [0,7] covers the seven characters of the reply, and the
// message leaves at 1.5 + 0.3 = 1.8, counted from key-down and not from key-up. Asking the log for
// allWrites adds the two window-focusing writes that a plain log() leaves out.
TEST(Send, SentAtFirstCheckWritesOnceAndPressesReturnOnce) {
  Workbench wb(Workbench::scene());
  EXPECT_EQ(wb.run("send", {{"nick", openNick}, {"text", "亲，今天就发货"}}),
            json::parse(R"({"ok":true,"step":"sent","tries":1,"delivery":"confirmed"})"));
  // Focus the window, focus and fill the box, pause 1.5 s, the barrier (all
  // of the reply selected and read back), Return (60 ms), the barrier behind
  // it (the caret at the start).
  EXPECT_EQ(wb.log(Workbench::allWrites), (std::vector<std::string>{
                                              "0 set win1 AXMain true",
                                              "0 set app4242 AXFocusedWindow win1",
                                              "0 set win1/input AXFocused true",
                                              "0 set win1/input AXValue 亲，今天就发货",
                                              "1.5 set win1/input AXSelectedTextRange [0,7]",
                                              "1.5 key 36 down",
                                              "1.56 key 36 up",
                                              "1.56 set win1/input AXSelectedTextRange [0,0]",
                                              "1.8 sent tb_小雨点 亲，今天就发货",
                                          }));
  EXPECT_EQ(wb.input(), "");
  // The first check, 500 ms after the key-up, sees the box empty; then the
  // final look 800 ms later.
  EXPECT_DOUBLE_EQ(wb.desk->now(), 1.56 + 0.5 + 0.8);
}

// One scenario and what must come of it. The log is compared as a whole, so an extra key, a
// missing write or a shift in time fails the row just as a wrong outcome does.
struct Row {
  const char* name;
  json window;  // merged into the reception window of the scene
  json root;    // merged into the scene itself
  json params;
  json outcome;
  std::vector<std::string> log;  // box writes, keys, presses, messages sent
  std::string inputAfter;
};

// Builds a fresh workbench for each row, so the clock starts again at 0 and nothing typed in one
// row reaches the next. After a wrong outcome the log and the box are still compared.
void runRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Workbench wb(Workbench::scene(row.window, row.root));
    EXPECT_EQ(wb.run("send", row.params), row.outcome);
    EXPECT_EQ(wb.log(), row.log);
    EXPECT_EQ(wb.input(), row.inputAfter);
  }
}

const json hi = {{"nick", openNick}, {"text", "你好"}};

// A sheet whose children time out: what it says and offers cannot be read.
const json unreadableSheet =
    json::array({{{"path", "win1/sheet"}, {"attribute", "AXChildren"}, {"ms", 9000}}});
// A timeline of one event: at `at` seconds the sheet appears on the first window of the first app.
// With 1.0 it falls inside the default pause, after the box is filled at 0 and before the look at
// 1.5.
json sheetAt(double at) {
  const json sheet = {{"texts", {"当前会话已结束"}}, {"buttons", {"知道了"}}};
  return json::array({{{"at", at}, {"set", "/apps/0/windows/0/sheet"}, {"value", sheet}}});
}

// Every row ends with an empty log: a request that fails here must not even focus the box, and
// delivery is "none" because no key went out. The box keeps what it held, so the half-typed 亲，稍等
// of someone at the keyboard survives.
TEST(Send, ChecksBeforeWritingTouchNothing) {
  json sheet = {{"texts", {"当前会话已结束"}}, {"buttons", {"知道了"}}};
  // The nick is compared exactly with the header of the open conversation: one trailing space is
  // enough for wrong-conversation. A nick found elsewhere in the list is refused too; the command
  // does not switch to it, and the outcome names the header it found.
  runRows({
      {"nick empty, text fine",
       {},
       {},
       {{"nick", ""}, {"text", "你好"}},
       json::parse(R"({"delivery":"none","ok":false,"step":"bad-params"})"),
       {},
       ""},
      {"nick not a string",
       {},
       {},
       {{"nick", 7}, {"text", "你好"}},
       json::parse(R"({"delivery":"none","ok":false,"step":"bad-params"})"),
       {},
       ""},
      {"text missing",
       {},
       {},
       {{"nick", openNick}},
       json::parse(R"({"delivery":"none","ok":false,"step":"bad-params"})"),
       {},
       ""},
      {"text empty",
       {},
       {},
       {{"nick", openNick}, {"text", ""}},
       json::parse(R"({"delivery":"none","ok":false,"step":"bad-params"})"),
       {},
       ""},
      {"no accessibility trust",
       {},
       {{"trust", {{"accessibility", false}}}},
       hi,
       json::parse(R"({"delivery":"none","ok":false,"step":"no-ax-permission"})"),
       {},
       ""},
      {"nick differs by a trailing space",
       {},
       {},
       {{"nick", "tb_小雨点 "}, {"text", "你好"}},
       json::parse(
           R"({"delivery":"none","header":"tb_小雨点","ok":false,"step":"wrong-conversation"})"),
       {},
       ""},
      {"nick of another conversation in the list",
       {},
       {},
       {{"nick", "快乐的橙子"}, {"text", "你好"}},
       json::parse(
           R"({"delivery":"none","header":"tb_小雨点","ok":false,"step":"wrong-conversation"})"),
       {},
       ""},
      {"no input box",
       {},
       {{"faults", {{"vanish", {{{"path", "win1/input"}, {"afterReads", 0}}}}}}},
       hi,
       json::parse(R"({"delivery":"none","ok":false,"step":"no-input"})"),
       {},
       ""},
      {"someone is typing",
       {{"input", "亲，稍等"}},
       {},
       hi,
       json::parse(R"({"delivery":"none","ok":false,"step":"input-not-empty"})"),
       {},
       "亲，稍等"},
      {"a sheet is open",
       {{"sheet", sheet}},
       {},
       hi,
       json::parse(
           R"({"delivery":"none","dialog":["当前会话已结束"],"ok":false,"step":"sheet-open"})"),
       {},
       ""},
      {"a sheet whose contents cannot be read",
       {{"sheet", sheet}},
       {{"ax", {{"slow", unreadableSheet}}}},
       hi,
       json::parse(
           R"({"delivery":"none","ok":false,"partial":["header","sheet","status"],"partialWhy":["cannot-complete","time-out"],"step":"read-incomplete","tries":1})"),
       {},
       ""},
  });
}

// Once the reply is in the box, these ways out end by writing an empty value, even where the first
// write was refused. The exception is the row where the workbench sent and emptied the box itself.
// The delivery follows the Return key: rows that stop before it say "none", rows that stop after
// it say "unknown", since a message may have left even under a sheet.
TEST(Send, FailuresAfterWritingEmptyTheBox) {
  json backSheet = {{"texts", {"消息中含有敏感词，是否继续发送？"}},
                    {"buttons", {"继续发送", "返回修改"}}};
  json plainSheet = {{"texts", {"发送失败"}}, {"buttons", {"知道了"}}, {"closes", false}};
  // Where a sheet keeps the reply in the box, it is dealt with at 1.56 + 1.5 = 3.06; after a press
  // the box is emptied 1.2 s later, at 4.26. If the box empties at once, the final look meets the
  // sheet instead, at 1.56 + 0.5 + 0.8 = 2.86. The unreadable sheet costs 24 s of time-outs from
  // 1.5, hence 25.5. After two lost Returns the box is emptied 2.3 s after the second key-up, at
  // 5.42.
  runRows({
      {"the write is refused",
       {{"knobs", {{"inputWrite", "refuse"}}}},
       {},
       hi,
       json::parse(R"({"delivery":"none","ok":false,"step":"write-failed"})"),
       {"0 set win1/input AXFocused true", "0 set win1/input AXValue 你好 !-25200",
        "0 set win1/input AXValue \"\" !-25200"},
       ""},
      {"the workbench trims the text",
       {{"knobs", {{"inputWrite", "trim"}}}},
       {},
       {{"nick", openNick}, {"text", "你好 "}},
       json::parse(R"({"delivery":"none","ok":false,"step":"write-mismatch"})"),
       {"0 set win1/input AXFocused true", "0 set win1/input AXValue 你好 ",
        "0 set win1/input AXValue \"\""},
       ""},
      {"the user switches conversation during the pause",
       {},
       {{"timeline", {{{"at", 1.0}, {"select", "快乐的橙子"}}}}},
       hi,
       json::parse(
           R"({"delivery":"none","header":"快乐的橙子","ok":false,"step":"conversation-changed-before-send"})"),
       {"0 set win1/input AXFocused true", "0 set win1/input AXValue 你好",
        "1.5 set win1/input AXSelectedTextRange [0,2]", "1.5 set win1/input AXValue \"\""},
       ""},
      {"a sheet instead of sending, answered with 返回修改",
       {{"knobs", {{"returnSheet", backSheet}}}},
       {},
       hi,
       json::parse(
           R"({"delivery":"unknown","dialog":["消息中含有敏感词，是否继续发送？"],"dialogGone":true,"ok":false,"pressedBack":true,"step":"platform-dialog","tries":1})"),
       {"0 set win1/input AXFocused true", "0 set win1/input AXValue 你好",
        "1.5 set win1/input AXSelectedTextRange [0,2]", "1.5 key 36 down", "1.56 key 36 up",
        "1.56 set win1/input AXSelectedTextRange [0,0]", "3.06 press 返回修改",
        "4.26 set win1/input AXValue \"\""},
       ""},
      {"a sheet without 返回修改 that stays",
       {{"knobs", {{"returnSheet", plainSheet}}}},
       {},
       hi,
       json::parse(
           R"({"delivery":"unknown","dialog":["发送失败"],"dialogGone":false,"ok":false,"pressedBack":false,"step":"platform-dialog","tries":1})"),
       {"0 set win1/input AXFocused true", "0 set win1/input AXValue 你好",
        "1.5 set win1/input AXSelectedTextRange [0,2]", "1.5 key 36 down", "1.56 key 36 up",
        "1.56 set win1/input AXSelectedTextRange [0,0]", "3.06 set win1/input AXValue \"\""},
       ""},
      {"返回修改 pressed but the sheet stays",
       {{"knobs",
         {{"returnSheet",
           {{"texts", {"网络异常"}}, {"buttons", {"返回修改"}}, {"closes", false}}}}}},
       {},
       hi,
       json::parse(
           R"({"delivery":"unknown","dialog":["网络异常"],"dialogGone":false,"ok":false,"pressedBack":true,"step":"platform-dialog","tries":1})"),
       {"0 set win1/input AXFocused true", "0 set win1/input AXValue 你好",
        "1.5 set win1/input AXSelectedTextRange [0,2]", "1.5 key 36 down", "1.56 key 36 up",
        "1.56 set win1/input AXSelectedTextRange [0,0]", "3.06 press 返回修改",
        "4.26 set win1/input AXValue \"\""},
       ""},
      {"the box empties but a sheet is there at the final look",
       {{"knobs", {{"returnSheet", backSheet}, {"returnSheetSends", true}}}},
       {},
       hi,
       json::parse(
           R"({"delivery":"unknown","dialog":["消息中含有敏感词，是否继续发送？"],"dialogGone":true,"ok":false,"pressedBack":true,"step":"platform-dialog","tries":1})"),
       {"0 set win1/input AXFocused true", "0 set win1/input AXValue 你好",
        "1.5 set win1/input AXSelectedTextRange [0,2]", "1.5 key 36 down", "1.56 key 36 up",
        "1.56 set win1/input AXSelectedTextRange [0,0]", "1.8 sent tb_小雨点 你好",
        "2.86 press 返回修改"},
       ""},
      {"a sheet that cannot be read comes up during the pause",
       {},
       {{"ax", {{"slow", unreadableSheet}}}, {"timeline", sheetAt(1.0)}},
       hi,
       json::parse(
           R"({"delivery":"none","ok":false,"partial":["header","sheet","status"],"partialWhy":["cannot-complete","time-out"],"step":"read-incomplete","tries":1})"),
       // The reading waits out the sheet's time-outs; then the box is emptied.
       {"0 set win1/input AXFocused true", "0 set win1/input AXValue 你好",
        "1.5 set win1/input AXSelectedTextRange [0,2]", "25.5 set win1/input AXValue \"\""},
       ""},
      {"the box never empties",
       {{"knobs", {{"loseReturns", 2}}}},
       {},
       hi,
       json::parse(R"({"delivery":"unknown","ok":false,"step":"input-not-cleared","tries":2})"),
       {"0 set win1/input AXFocused true", "0 set win1/input AXValue 你好",
        "1.5 set win1/input AXSelectedTextRange [0,2]", "1.5 key 36 down", "1.56 key 36 up",
        "1.56 set win1/input AXSelectedTextRange [0,0]", "3.06 set win1/input AXFocused true",
        "3.06 set win1/input AXSelectedTextRange [0,2]", "3.06 key 36 down", "3.12 key 36 up",
        "3.12 set win1/input AXSelectedTextRange [0,0]", "5.42 set win1/input AXValue \"\""},
       ""},
  });
}

// A slow send and a lost Return look alike at first: at 2.06, the first check, the reply is still
// in the box in both rows. A second Return pressed too soon could send twice, so it waits until
// 3.06, which is 1.5 s after key-up.
TEST(Send, SentOnTheFirstOrSecondReturn) {
  // With a delay of 1.2 s the message leaves at 1.5 + 1.2 = 2.7, before 3.06, so one Return is
  // enough. When the first is lost, the box is focused and the reply selected again before the
  // second key, and the message leaves at 3.06 + 0.3 = 3.36. The log holds one "sent" line in both
  // rows.
  runRows({
      {"the box empties 1.2 s after Return",
       {{"delays", {{"send", 1.2}}}},
       {},
       hi,
       json::parse(R"({"delivery":"confirmed","ok":true,"step":"sent","tries":1})"),
       {"0 set win1/input AXFocused true", "0 set win1/input AXValue 你好",
        "1.5 set win1/input AXSelectedTextRange [0,2]", "1.5 key 36 down", "1.56 key 36 up",
        "1.56 set win1/input AXSelectedTextRange [0,0]", "2.7 sent tb_小雨点 你好"},
       ""},
      {"the first Return is lost",
       {{"knobs", {{"loseReturns", 1}}}},
       {},
       hi,
       json::parse(R"({"delivery":"confirmed","ok":true,"step":"sent","tries":2})"),
       {"0 set win1/input AXFocused true", "0 set win1/input AXValue 你好",
        "1.5 set win1/input AXSelectedTextRange [0,2]", "1.5 key 36 down", "1.56 key 36 up",
        "1.56 set win1/input AXSelectedTextRange [0,0]", "3.06 set win1/input AXFocused true",
        "3.06 set win1/input AXSelectedTextRange [0,2]", "3.06 key 36 down", "3.12 key 36 up",
        "3.12 set win1/input AXSelectedTextRange [0,0]", "3.36 sent tb_小雨点 你好"},
       ""},
  });
}

TEST(Send, FinalLookThatCannotBeReadWholeIsNotSent) {
  // The box empties at the first check; then an element of the window stops
  // answering (it may be a sheet over the window), so the final look cannot
  // tell whether one came up.
  const json unreadable = {{"slow", {{{"path", "win1/zoom"}, {"attribute", ""}, {"ms", 9000}}}}};
  // The event at 2.3 is placed between the first check at 2.06 and the final look at 2.86. The
  // message left at 1.8, but the command cannot vouch for it, so the incomplete reading becomes
  // the reason of send-unconfirmed. The box is empty already, so no write follows.
  runRows({
      {"an element of the window times out after the box emptied",
       {},
       {{"timeline", {{{"at", 2.3}, {"set", "/ax"}, {"value", unreadable}}}}},
       hi,
       json::parse(
           R"({"delivery":"unknown","ok":false,"partial":["convs","header","input","msgBox","sheet","sideBox","status"],"partialWhy":["cannot-complete","time-out"],"reason":"read-incomplete","step":"send-unconfirmed","tries":1})"),
       {"0 set win1/input AXFocused true", "0 set win1/input AXValue 你好",
        "1.5 set win1/input AXSelectedTextRange [0,2]", "1.5 key 36 down", "1.56 key 36 up",
        "1.56 set win1/input AXSelectedTextRange [0,0]", "1.8 sent tb_小雨点 你好"},
       ""},
  });
}

TEST(Send, ASheetIsGoneOnlyOnALookThatReadsTheWindowWhole) {
  // 返回修改 closes the sheet, but by the look after the press an element of
  // the window has stopped answering: it may be the sheet still up.
  const json backSheet = {{"texts", {"消息中含有敏感词，是否继续发送？"}},
                          {"buttons", {"继续发送", "返回修改"}}};
  const json unreadable = {{"slow", {{{"path", "win1/zoom"}, {"attribute", ""}, {"ms", 9000}}}}};
  // 返回修改 is pressed at 3.06, the element stops answering at 3.5 and the look follows at 4.26. That
  // look spends 6 s on time-outs, so the box is emptied at 10.26 and not at 4.26 as with a
  // readable window. An incomplete look leaves dialogGone false.
  runRows({
      {"an element of the window times out after the press",
       {{"knobs", {{"returnSheet", backSheet}}}},
       {{"timeline", {{{"at", 3.5}, {"set", "/ax"}, {"value", unreadable}}}}},
       hi,
       json::parse(
           R"({"delivery":"unknown","dialog":["消息中含有敏感词，是否继续发送？"],"dialogGone":false,"ok":false,"pressedBack":true,"step":"platform-dialog","tries":1})"),
       {"0 set win1/input AXFocused true", "0 set win1/input AXValue 你好",
        "1.5 set win1/input AXSelectedTextRange [0,2]", "1.5 key 36 down", "1.56 key 36 up",
        "1.56 set win1/input AXSelectedTextRange [0,0]", "3.06 press 返回修改",
        "10.26 set win1/input AXValue \"\""},
       ""},
  });
}

TEST(Send, WindowLostAfterThePauseEndsWithTheBoxEmptied) {
  // Acquiring the window again fails; the box itself still answers, and a
  // reply left in it would go out with someone's next Return.
  runRows({
      {"the reception window is retitled during the pause",
       {},
       {{"timeline",
         {{{"at", 1.0}, {"set", "/apps/0/windows/0/title"}, {"value", "小鹿旗舰店:客服01-聊天"}}}}},
       hi,
       json::parse(
           R"({"delivery":"none","ok":false,"step":"no-reception-window","titles":["小鹿旗舰店:客服01-聊天","小鹿旗舰店:客服01-千牛工作台","千牛系统消息"]})"),
       {"0 set win1/input AXFocused true", "0 set win1/input AXValue 你好",
        "1.5 set win1/input AXSelectedTextRange [0,2]", "1.5 set win1/input AXValue \"\""},
       ""},
  });
}

// Filling the box takes no virtual time, so the time of the Return key is the pause itself. Values
// that are not whole numbers fall back to 1.5 s; whole numbers out of range are clamped instead,
// at 0 below and at 4294.967 s above.
TEST(Send, PauseTakesWholeNumbersAndNeverWraps) {
  struct PauseRow {
    const char* name;
    // In milliseconds; null means that the row sends no pauseMs at all.
    json pause;
    double keyDownAt;
  };
  // The value decides and not how the number is written: 250.0 is taken as 250, while 250.5 gives
  // the default. 5000000 ms would be 5000 s and is cut to the cap; 1e30 and the largest unsigned
  // value must end there too.
  const PauseRow rows[] = {
      {"missing", nullptr, 1.5},
      {"zero", 0, 0},
      {"given", 250, 0.25},
      {"negative", -5, 0},
      {"a string", "500", 1.5},
      {"a fraction", 250.5, 1.5},
      {"a whole number written as a fraction", 250.0, 0.25},
      {"a boolean", true, 1.5},
      {"beyond one sleep", 5000000, 4294.967},
      {"beyond the 64-bit range", 1e30, 4294.967},
      {"the largest unsigned", json(std::numeric_limits<std::uint64_t>::max()), 4294.967},
  };
  for (const PauseRow& row : rows) {
    SCOPED_TRACE(row.name);
    Workbench wb(Workbench::scene());
    json params = hi;
    if (!row.pause.is_null()) params["pauseMs"] = row.pause;
    EXPECT_EQ(wb.run("send", params)["step"], "sent");
    std::vector<std::string> log = wb.log();
    // Must hold before log[3] is read. The seven entries are focus, write, selection, key down,
    // key up, caret to the start and the message sent, which puts key-down at index 3.
    ASSERT_EQ(log.size(), 7u);
    char want[64];
    // %g keeps six significant digits, so the cap 4294.967 is compared as 4294.97.
    std::snprintf(want, sizeof want, "%g key 36 down", row.keyDownAt);
    EXPECT_EQ(log[3], want);
  }
}

// The workbench quits between acquiring the window and looking it up again.
class QuitsAfterFirstLookup : public PlatformWrapper {
 public:
  using PlatformWrapper::PlatformWrapper;
  std::vector<RunningApp> runningApplications(std::string_view bundle) override {
    // The first call passes through; from the second on the list is empty, whatever bundle is
    // asked for.
    if (++lookups > 1) return {};
    return PlatformWrapper::runningApplications(bundle);
  }
  int lookups = 0;
};

// The command looks the application up again before it touches anything. That second lookup
// already fails, so nothing is written and there is nothing to take out of the box.
TEST(Send, WorkbenchGoneAfterAcquiringIsNotRunning) {
  Workbench wb(Workbench::scene());
  QuitsAfterFirstLookup quits(*wb.desk);
  // The command is handed the wrapper, while the log is still read from the workbench beneath it.
  Context ctx{quits, wb.state_, {}};
  EXPECT_EQ(handle(ctx, "send", hi),
            json::parse(R"({"ok":false,"step":"not-running","delivery":"none"})"));
  EXPECT_TRUE(wb.log().empty());
}

// Does `act` to the workbench once, right after the first picture of the
// message region taken after a Return: the picture on which a second Return
// is decided.
class AfterReturnPicture : public PlatformWrapper {
 public:
  // Keeps the desktop itself beside the wrapped platform, because act drives the simulator
  // directly. The desktop must outlive this object, as it is held by reference.
  AfterReturnPicture(sim::Desktop& sim, std::function<void(sim::Desktop&)> act)
      : PlatformWrapper(sim), sim_(sim), act_(std::move(act)) {}
  void postKeyEvent(std::int32_t pid, std::uint16_t code, bool down,
                    std::optional<std::uint64_t> flags) override {
    // Set before the key is passed on, so a picture that follows the press cannot miss it.
    // Key-down is enough; key-up changes nothing here.
    if (code == 36 && down) returned_ = true;
    PlatformWrapper::postKeyEvent(pid, code, down, flags);
  }
  // Captures run on threads of their own.
  Capture captureWindow(const ShareableWindow& w, int width, int height) override {
    // The picture is taken first and the act follows, so the caller gets the region as it was
    // before the change, and the change meets the next reading. If pictures are taken at the same
    // time, call_once lets one thread act and holds the others until it is done.
    Capture c = PlatformWrapper::captureWindow(w, width, height);
    if (returned_) std::call_once(once_, [&] { act_(sim_); });
    return c;
  }

 private:
  sim::Desktop& sim_;
  std::function<void(sim::Desktop&)> act_;
  // Written where keys are posted and read on the threads that take pictures, hence atomic.
  std::atomic<bool> returned_ = false;
  std::once_flag once_;
};

TEST(Send, LookBeforeASecondReturnThatCannotBeReadWhole) {
  // The first Return is lost; then a sheet comes up whose contents time out,
  // so the look before the second Return cannot tell what it asks.
  Workbench wb(
      Workbench::scene({{"knobs", {{"loseReturns", 1}}}}, {{"ax", {{"slow", unreadableSheet}}}}));
  // The slow rule stands in the scene from the start but delays nothing until this sheet exists,
  // so the first Return still goes out at 1.5.
  AfterReturnPicture sheetUp(*wb.desk, [](sim::Desktop& sim) {
    sim.control({{"op", "set"},
                 {"path", "/apps/0/windows/0/sheet"},
                 {"value", {{"texts", {"当前会话已结束"}}, {"buttons", {"知道了"}}}}});
  });
  Context ctx{sheetUp, wb.state_, {}};
  // The look at 3.06 runs into 24 s of time-outs, so the box is focused and the reply selected for
  // another try at 27.06; the next reading takes 24 s more, and at 51.06 the command gives up. No
  // second key 36 appears and tries stays 1, yet delivery is "unknown", as the first Return had
  // been pressed.
  EXPECT_EQ(
      handle(ctx, "send", hi),
      json::parse(
          R"({"delivery":"unknown","ok":false,"partial":["header","sheet","status"],"partialWhy":["cannot-complete","time-out"],"reason":"read-incomplete","step":"send-unconfirmed","tries":1})"));
  // One Return; each reading waits out the sheet's time-outs, and then the
  // reply is taken out of the box.
  EXPECT_EQ(
      wb.log(),
      (std::vector<std::string>{
          "0 set win1/input AXFocused true", "0 set win1/input AXValue 你好",
          "1.5 set win1/input AXSelectedTextRange [0,2]", "1.5 key 36 down", "1.56 key 36 up",
          "1.56 set win1/input AXSelectedTextRange [0,0]", "27.06 set win1/input AXFocused true",
          "27.06 set win1/input AXSelectedTextRange [0,2]", "51.06 set win1/input AXValue \"\""}));
  EXPECT_EQ(wb.input(), "");
}

}  // namespace
}  // namespace dunlin
