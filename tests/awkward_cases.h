// The awkward workbenches the acting commands must stand: each case a scene,
// what the workbench does by itself while the command runs, and what must
// come of it: the outcome, the replies the buyers received (and in which
// conversation) by a minute after the command, and the box afterwards. The
// test table and the benchmark (bench/send_trust.cpp) run the same cases.
#pragma once

#include <string>
#include <vector>

#include "sim/desktop.h"
#include "tests/support/awkward.h"

namespace dunlin::awkward {

// The default scene: the open conversation is "tb_小雨点" (conversation 0),
// then "快乐的橙子"; the workbench sends 0.3 s after Return.
inline json defaultWith(const json& window = json::object(), const json& root = json::object()) {
  json s = sim::defaultScene();
  // A merge patch joins objects key by key but replaces arrays whole and removes a key given as
  // null. A patch with "conversations" therefore drops the default ones, while one with "knobs"
  // keeps the other knobs.
  s["apps"][0]["windows"][0].merge_patch(window);
  // Applied after the window patch and to the whole scene: a root patch that carried "apps" would
  // replace the array and lose what was patched into the window.
  s.merge_patch(root);
  return s;
}

// Malformed text throws as soon as cases() builds its table, before a case runs. Line breaks
// inside the raw strings are plain JSON white space.
inline json outcome(const char* text) { return json::parse(text); }

// A scene whose open conversation has more history than its message region
// shows, so that every message added moves the older ones up.
inline json longHistory(json scene, double scale = 2) {
  // A reference into the by-value scene, so the additions land in the open conversation of the
  // returned copy and the caller's scene stays as it was.
  json& messages = scene["apps"][0]["windows"][0]["conversations"][0]["messages"];
  // The speaker alternates by the position the message is about to take: at an odd index it is the
  // seller, at an even one the buyer.
  for (const char* text : {"亲，在的", "请问是什么尺码", "M码", "好的，稍等", "已经拍下了"})
    messages.push_back({{"from", messages.size() % 2 ? "seller" : "buyer"}, {"text", text}});
  // Pixels per point of the captured picture. It is set here in any case, so a scale given earlier
  // through a root patch is overwritten; pass it as the argument instead.
  scene["capture"]["scale"] = scale;
  return scene;
}

// The default scene on a workbench that handles every event 0.5 s late.
inline json laggingWith(const json& window = json::object(), const json& root = json::object()) {
  json s = defaultWith(window, root);
  // The lag belongs to the app, not to a window, so the window patch cannot carry it and a root
  // patch could do so only by replacing the whole apps array.
  s["apps"][0]["lag"] = 0.5;
  return s;
}

// A timeline event at `at` seconds.
inline json timed(double at, json event) {
  // The event is taken by value, so a shared one such as retitled can be used at several times.
  event["at"] = at;
  return event;
}

// Rows are filled by position: name, scene, command, its arguments, a hook that schedules faults
// (or nullptr), the expected outcome, the replies received and the text left in the box. Two more
// follow where needed: the drafts left behind, and how long the capture lock is held. A scene's
// own timeline and reactions act beside the hook.
inline std::vector<Case> cases() {
  // This buyer's conversation is the one open in the default scene, so an ordinary send needs no
  // switch first.
  const json hi = {{"nick", "tb_小雨点"}, {"text", "你好"}};
  // A received reply is written as the conversation's nick, a space and the text, so a reply that
  // lands with another buyer does not match, and neither does one that arrives twice.
  const std::vector<std::string> once = {"tb_小雨点 你好"};
  const std::vector<std::string> none;
  // The first Return has no effect and the second gets through, hence two tries. The row that
  // loses two Returns shows the limit: it ends as input-not-cleared after two tries, with no third
  // press.
  const json lostReturn = {{"knobs", {{"loseReturns", 1}}}};
  // The new title no longer passes for a reception window, although the window and its text are
  // still there. The value is set by a JSON pointer, whose first 0 is the app and second the
  // window.
  const json retitled = {{"set", "/apps/0/windows/0/title"}, {"value", "小鹿旗舰店:客服01-聊天"}};
  // The message region changes while the reply's fate is still open. New content there must not be
  // taken for the reply: after a lost Return the rows still expect a second press, and while the
  // server is confirming they expect none.
  const json buyerWrites = {
      {"at", 2.5}, {"arrive", "tb_小雨点"}, {"message", {{"text", "在吗？"}}}};
  // The box keeps its text until the server confirms, 5.2 s later, so a full box does not mean
  // here that the Return was lost.
  const json confirmIn5 = {{"knobs", {{"sendModel", "confirmFirst"}}},
                           {"delays", {{"confirm", 5.2}}}};
  const json sent1 = outcome(R"({"ok":true,"step":"sent","tries":1,"delivery":"confirmed"})");
  // Two tries go together with a single received reply in the rows below: the second Return must
  // repair the first, not add a copy.
  const json sent2 = outcome(R"({"ok":true,"step":"sent","tries":2,"delivery":"confirmed"})");
  // For a run that pressed Return and cannot tell what came of it. Delivery is "unknown" whether
  // or not the buyer got the reply: the 9 s stall right after Return expects this outcome although
  // the reply arrived, while the row without a picture expects it with nothing received. Failures
  // before Return say "none" instead.
  auto unconfirmed = [](int tries, const char* reason) {
    return json{{"ok", false},
                {"step", "send-unconfirmed"},
                {"tries", tries},
                {"reason", reason},
                {"delivery", "unknown"}};
  };
  // The times are tuned to the command's own pace: 1.0 falls in the pause before the first Return,
  // 1.7 to 3.0 in the watch after it, and on a workbench with a lag of 0.5 s the second Return is
  // due just after 4.3. If the command's waits change, these must move with them, or a row will
  // test a different moment than its name says.
  return {
      // The ordinary paths, as a baseline.
      {"an ordinary send", defaultWith(), "send", hi, nullptr, sent1, once, ""},
      {"a lost Return is pressed again", defaultWith(lostReturn), "send", hi, nullptr, sent2, once,
       ""},
      {"two lost Returns", defaultWith({{"knobs", {{"loseReturns", 2}}}}), "send", hi, nullptr,
       outcome(R"({"ok":false,"step":"input-not-cleared","tries":2,"delivery":"unknown"})"), none,
       ""},

      // A failed read of a vanished box is never "sent".
      {"a lost Return, then the window rebuilt during the watch", defaultWith(lostReturn), "send",
       hi, [](Faulty& f) { f.at(1.8, rebuild); }, sent2, once, ""},
      {"a lost Return, then the window hidden and shown during the watch",
       defaultWith(lostReturn,
                   {{"timeline",
                     {{{"at", 1.8}, {"set", "/apps/0/windows/0/shown"}, {"value", false}},
                      {{"at", 2.3}, {"set", "/apps/0/windows/0/shown"}, {"value", true}}}}}),
       "send", hi, nullptr, sent2, once, ""},
      {"rebuilt showing another conversation, whose box is empty", defaultWith(lostReturn), "send",
       hi,
       [](Faulty& f) {
         // All of this happens in one step, so the command never sees a half-made switch. An empty
         // box would normally speak for a reply that was taken; here it belongs to another buyer,
         // so the outcome must be neither "sent" nor a second Return.
         f.at(1.8, [](sim::Desktop& sim) {
           rebuild(sim);
           set(sim, "/apps/0/windows/0/selected", 1);
           set(sim, "/apps/0/windows/0/header", "快乐的橙子");
           set(sim, "/apps/0/windows/0/input", "");
         });
       },
       // The box went away with the caller's conversation: the reply may wait
       // as its draft.
       [&] {
         // Starts from the shared outcome and adds one key; the lambda is called on the spot, so
         // the row holds a plain value.
         json o = unconfirmed(1, "window-lost");
         o["leftInDraft"] = true;
         return o;
       }(),
       none, ""},

      // No blind second Return.
      {"a slow workbench shows the reply and empties the box 5.2 s after Return",
       defaultWith({{"delays", {{"send", 5.2}}}}), "send", hi,
       [](Faulty& f) { f.at(1.8, showsReply("你好")); }, sent1, once, ""},
      {"a slow workbench, 9 s", defaultWith({{"delays", {{"send", 9.0}}}}), "send", hi,
       [](Faulty& f) { f.at(1.8, showsReply("你好")); }, sent1, once, ""},
      {"the reply shows, the box never empties", defaultWith(lostReturn), "send", hi,
       [](Faulty& f) { f.at(1.8, showsReply("你好")); }, unconfirmed(1, "not-confirmed"), none, ""},
      {"a buyer writes while a lost Return is watched",
       defaultWith(lostReturn,
                   {{"timeline",
                     {{{"at", 2.0}, {"arrive", "tb_小雨点"}, {"message", {{"text", "在吗？"}}}}}}}),
       "send", hi, nullptr, sent2, once, ""},
      {"a buyer writes while a lost Return is watched, 1 pixel per point",
       defaultWith(lostReturn,
                   {{"capture", {{"scale", 1}}},
                    {"timeline",
                     {{{"at", 2.0}, {"arrive", "tb_小雨点"}, {"message", {{"text", "在吗？"}}}}}}}),
       "send", hi, nullptr, sent2, once, ""},
      {"a long history, a buyer writes while a lost Return is watched",
       longHistory(defaultWith(lostReturn, {{"timeline", {buyerWrites}}})), "send", hi, nullptr,
       sent2, once, ""},
      {"a long history, a buyer writes while a lost Return is watched, 1 pixel per point",
       longHistory(defaultWith(lostReturn, {{"timeline", {buyerWrites}}}), 1), "send", hi, nullptr,
       sent2, once, ""},
      {"another process holds the capture lock for a moment, and a Return is lost",
       defaultWith(lostReturn),
       "send",
       hi,
       nullptr,
       sent2,
       once,
       "",
       {},
       0.5},
      {"no picture of the message region",
       defaultWith(lostReturn, {{"capture", {{"error", "无法截图"}}}}), "send", hi, nullptr,
       unconfirmed(1, "no-evidence"), none, ""},

      // After Return, a failure to confirm is never a failure of before.
      {"a 2 s stall right after Return", defaultWith(), "send", hi,
       [](Faulty& f) { f.stallAfterReturn(0.15, 2.0); }, sent1, once, ""},
      {"a 9 s stall right after Return", defaultWith(), "send", hi,
       [](Faulty& f) { f.stallAfterReturn(0.15, 9.0); }, unconfirmed(1, "window-lost"), once, ""},
      {"a stall at the final look", defaultWith(), "send", hi,
       [](Faulty& f) { f.stallAfterReturn(1.0, 3.0); }, unconfirmed(1, "window-lost"), once, ""},
      {"the workbench quits after Return", defaultWith(lostReturn), "send", hi,
       [](Faulty& f) {
         // Changing the bundle id stands in for quitting: the app can no longer be found under the
         // id it had, while its windows stay in the scene for the checks afterwards.
         f.at(3.0, [](sim::Desktop& sim) { set(sim, "/apps/0/bundleId", "com.example.gone"); });
       },
       unconfirmed(1, "window-lost"), none, ""},

      // No finished reply left in the box, and nobody's text wiped.
      {"the window lost before Return",
       defaultWith(json::object(), {{"timeline", {timed(1.0, retitled)}}}), "send", hi, nullptr,
       outcome(R"({"ok":false,"step":"no-reception-window","delivery":"none",
                   "titles":["小鹿旗舰店:客服01-聊天","小鹿旗舰店:客服01-千牛工作台","千牛系统消息"]})"),
       none, ""},
      {"the window lost after a lost Return",
       defaultWith(lostReturn, {{"timeline", {timed(3.0, retitled)}}}), "send", hi, nullptr,
       unconfirmed(1, "window-lost"), none, ""},
      {"someone types over the reply after a lost Return", defaultWith(lostReturn), "send", hi,
       [](Faulty& f) { f.at(3.0, setsInput("亲，稍等")); }, unconfirmed(1, "no-evidence"), none,
       "亲，稍等"},
      {"a switch and someone's text during the pause", defaultWith(), "send", hi,
       [](Faulty& f) {
         // The text and the header change at the same moment, and the outcome names the
         // conversation. The same typing without a switch gives input-changed-before-send, so the
         // header takes precedence over the box.
         f.at(1.0, [](sim::Desktop& sim) {
           // This text is not the command's own, so it must still be in the box at the end. Where
           // a row leaves the reply itself behind after a failure, the expected box is empty
           // instead.
           setsInput("亲，稍等")(sim);
           set(sim, "/apps/0/windows/0/header", "快乐的橙子");
         });
       },
       outcome(R"({"ok":false,"step":"conversation-changed-before-send","header":"快乐的橙子",
                   "delivery":"none"})"),
       none, "亲，稍等"},

      // The simulator's own awkward workbenches.
      {"the box emptied as the reply is taken, delivered 1 s later",
       defaultWith({{"knobs", {{"sendModel", "clearFirst"}}}}), "send", hi, nullptr, sent1, once,
       ""},
      {"the box emptied as the reply is taken, the server refuses it",
       defaultWith({{"knobs", {{"sendModel", "clearFirst"}, {"deliveryFails", true}}}}), "send", hi,
       nullptr, unconfirmed(1, "marked-failed"), none, ""},
      {"the box emptied as the reply is taken, delivered 4 s later",
       defaultWith({{"knobs", {{"sendModel", "clearFirst"}}}, {"delays", {{"confirm", 4.0}}}}),
       "send", hi, nullptr, sent1, once, ""},
      {"the box emptied as the reply is taken, still pending 9 s later",
       defaultWith({{"knobs", {{"sendModel", "clearFirst"}}}, {"delays", {{"confirm", 9.0}}}}),
       "send", hi, nullptr, unconfirmed(1, "not-confirmed"), once, ""},
      {"the box emptied as the reply is taken, refused 4 s later",
       defaultWith({{"knobs", {{"sendModel", "clearFirst"}, {"deliveryFails", true}}},
                    {"delays", {{"confirm", 4.0}}}}),
       "send", hi, nullptr, unconfirmed(1, "marked-failed"), none, ""},
      {"the box emptied, a buyer writes, then the server refuses the reply",
       defaultWith({{"knobs", {{"sendModel", "clearFirst"}, {"deliveryFails", true}}},
                    {"delays", {{"confirm", 2.0}}}},
                   {{"timeline",
                     {{{"at", 2.5}, {"arrive", "tb_小雨点"}, {"message", {{"text", "在吗？"}}}}}}}),
       "send", hi, nullptr, unconfirmed(1, "marked-failed"), none, ""},
      {"the box kept until the server confirms, 5.2 s",
       defaultWith({{"knobs", {{"sendModel", "confirmFirst"}}}, {"delays", {{"confirm", 5.2}}}}),
       "send", hi, nullptr, sent1, once, ""},
      {"the box kept until the server confirms, 9 s",
       defaultWith({{"knobs", {{"sendModel", "confirmFirst"}}}, {"delays", {{"confirm", 9.0}}}}),
       "send", hi, nullptr, sent1, once, ""},
      {"the box kept, the server never confirms",
       defaultWith({{"knobs", {{"sendModel", "confirmFirst"}, {"deliveryFails", true}}}}), "send",
       hi, nullptr, unconfirmed(1, "not-confirmed"), none, ""},
      {"the box kept, a buyer writes while the server confirms, 5.2 s",
       defaultWith({{"knobs", {{"sendModel", "confirmFirst"}}}, {"delays", {{"confirm", 5.2}}}},
                   {{"timeline",
                     {{{"at", 2.5}, {"arrive", "tb_小雨点"}, {"message", {{"text", "在吗？"}}}}}}}),
       "send", hi, nullptr, sent1, once, ""},
      {"the box kept, a buyer writes while the server confirms, 1 pixel per point",
       defaultWith({{"knobs", {{"sendModel", "confirmFirst"}}}, {"delays", {{"confirm", 5.2}}}},
                   {{"capture", {{"scale", 1}}},
                    {"timeline",
                     {{{"at", 2.5}, {"arrive", "tb_小雨点"}, {"message", {{"text", "在吗？"}}}}}}}),
       "send", hi, nullptr, sent1, once, ""},
      {"a long history, the box kept, a buyer writes while the server confirms",
       longHistory(defaultWith(confirmIn5, {{"timeline", {buyerWrites}}})), "send", hi, nullptr,
       sent1, once, ""},
      {"a long history, the box kept, a buyer writes while the server confirms, 1 pixel per point",
       longHistory(defaultWith(confirmIn5, {{"timeline", {buyerWrites}}}), 1), "send", hi, nullptr,
       sent1, once, ""},
      {"the box kept, a buyer writes, the server never confirms",
       defaultWith({{"knobs", {{"sendModel", "confirmFirst"}, {"deliveryFails", true}}}},
                   {{"timeline",
                     {{{"at", 2.5}, {"arrive", "tb_小雨点"}, {"message", {{"text", "在吗？"}}}}}}}),
       "send", hi, nullptr, unconfirmed(1, "not-confirmed"), none, ""},
      {"a lagging workbench and a lost Return",
       [] {
         // The same scene as laggingWith(lostReturn), written out.
         json s = defaultWith({{"knobs", {{"loseReturns", 1}}}});
         // From outside, a Return that was lost and one that still waits behind the lag look
         // alike: the reply is in the box. Pressing again too early could send it twice, so the
         // row asks for two tries and one received reply.
         s["apps"][0]["lag"] = 0.5;
         return s;
       }(),
       "send", hi, nullptr, sent2, once, ""},
      {"drafts: a switch right after the write",
       defaultWith({{"knobs", {{"drafts", true}}}}, {{"reactions",
                                                      {{{"on", "write"},
                                                        {"path", "win1/input"},
                                                        {"name", "AXValue"},
                                                        {"select", "快乐的橙子"}}}}}),
       "send",
       hi,
       nullptr,
       outcome(R"({"ok":false,"step":"conversation-changed-before-send","header":"快乐的橙子",
                   "leftInDraft":true,"delivery":"none"})"),
       none,
       "",
       {"tb_小雨点 你好"}},
      {"no drafts: a switch right after the write",
       defaultWith(json::object(), {{"reactions",
                                     {{{"on", "write"},
                                       {"path", "win1/input"},
                                       {"name", "AXValue"},
                                       {"select", "快乐的橙子"}}}}}),
       "send", hi, nullptr,
       outcome(R"({"ok":false,"step":"conversation-changed-before-send","header":"快乐的橙子",
                   "delivery":"none"})"),
       none, ""},
      {"the box re-created right after the write",
       defaultWith(json::object(), {{"reactions",
                                     {{{"on", "write"},
                                       {"path", "win1/input"},
                                       {"name", "AXValue"},
                                       {"rebuild", "input"}}}}}),
       "send", hi, nullptr, sent1, once, ""},
      {"a lost Return, then the workbench switches conversation",
       defaultWith(lostReturn, {{"reactions", {{{"on", "return"}, {"select", "快乐的橙子"}}}}}),
       "send", hi, nullptr, unconfirmed(1, "window-lost"), none, ""},
      {"the box re-created during the watch after a lost Return",
       defaultWith(lostReturn, {{"timeline", {{{"at", 2.0}, {"rebuild", "input"}}}}}), "send", hi,
       nullptr, sent2, once, ""},
      {"focus stolen by a notice before Return",
       [] {
         json s = defaultWith();
         // The first Return is expected to miss the box because the notice holds the focus by
         // then. That is why this row ends with two tries although no Return is set to be lost.
         s["apps"][0]["focusRouting"] = true;
         // Hidden at the start, so that the notice takes the focus only when the timeline shows
         // it.
         s["apps"][0]["windows"][2]["shown"] = false;
         s["apps"][0]["windows"][2]["takesFocus"] = true;
         // At 1.0 the reply is already written and the Return not yet pressed; a notice shown
         // earlier would test the write instead.
         s["timeline"] = {{{"at", 1.0}, {"set", "/apps/0/windows/2/shown"}, {"value", true}}};
         return s;
       }(),
       "send", hi, nullptr, sent2, once, ""},
      {"a modal dialog raised by Return",
       [] {
         json s = defaultWith();
         // Added behind the three windows of the default scene, which makes it index 3, the one
         // the reaction below names. Another default window would shift it and the dialog would
         // never show.
         s["apps"][0]["windows"].push_back({{"kind", "dialog"},
                                            {"id", 9},
                                            {"title", "千牛"},
                                            {"texts", {"消息发送失败"}},
                                            {"buttons", {"确认", "返回修改"}},
                                            {"shown", false}});
         // Tied to the Return rather than to a fixed time, so it holds whatever the command's
         // pace. The dialog speaks of a failed message while the reply does arrive, so the outcome
         // has to say "unknown". It offers 返回修改 and expects pressedBack true; the sheet further
         // down offers only 知道了 and expects false.
         s["reactions"] = {{{"on", "return"},
                            {"after", 0.1},
                            {"set", "/apps/0/windows/3/shown"},
                            {"value", true}}};
         return s;
       }(),
       "send", hi, nullptr,
       outcome(R"({"ok":false,"step":"platform-dialog","dialog":["消息发送失败"],"tries":1,
                   "delivery":"unknown",
                   "pressedBack":true,"dialogGone":true})"),
       once, ""},

      // Late and lagging workbenches: the reply is taken long after Return, or
      // every event waits behind a lag. A barrier read back shows the Return
      // handled; the box shown disabled shows the reply on its way.
      {"a slow workbench takes the reply 5.2 s after Return, showing only that it sends",
       defaultWith({{"delays", {{"send", 5.2}}}}), "send", hi, nullptr, sent1, once, ""},
      {"a slow workbench takes the reply 9 s after Return, showing only that it sends",
       defaultWith({{"delays", {{"send", 9.0}}}}), "send", hi, nullptr, sent1, once, ""},
      {"the box kept, the reply taken 5.2 s after Return",
       defaultWith({{"knobs", {{"sendModel", "confirmFirst"}}}, {"delays", {{"send", 5.2}}}}),
       "send", hi, nullptr, sent1, once, ""},
      {"a lag of 1.5 s and the reply taken 3 s after Return",
       [] {
         // Two kinds of slowness at once and nothing lost, so patience is the right answer: the
         // outcome must show one try.
         json s = defaultWith({{"delays", {{"send", 3.0}}}});
         // Set by hand because laggingWith() fixes the lag at 0.5 s.
         s["apps"][0]["lag"] = 1.5;
         return s;
       }(),
       "send", hi, nullptr, sent1, once, ""},

      // Between the first Return and the second: everything is read again.
      {"a lost Return, a lag, and a switch just before the second Return", laggingWith(lostReturn),
       "send", hi,
       [](Faulty& f) {
         // The selected conversation and the header move together, as index 1 is 快乐的橙子. A second
         // Return pressed on the strength of an earlier look would send the reply to that buyer,
         // so the outcome must stop at one try.
         f.at(4.3, [](sim::Desktop& sim) {
           set(sim, "/apps/0/windows/0/selected", 1);
           set(sim, "/apps/0/windows/0/header", "快乐的橙子");
         });
       },
       unconfirmed(1, "window-lost"), none, ""},
      {"drafts: a lost Return, a lag, and a switch to a conversation with a draft",
       laggingWith({{"knobs", {{"loseReturns", 1}, {"drafts", true}}},
                    {"conversations",
                     {{{"nick", "tb_小雨点"}}, {{"nick", "快乐的橙子"}, {"draft", "还没写完的"}}}}},
                   {{"timeline", {{{"at", 4.3}, {"select", "快乐的橙子"}}}}}),
       "send",
       hi,
       nullptr,
       [&] {
         // With drafts on, the switch stores the box as the draft of the conversation being left
         // and loads the other one's. The reply therefore ends up as the draft of tb_小雨点, out of
         // the command's reach, and 还没写完的 in the box must stay untouched.
         json o = unconfirmed(1, "window-lost");
         o["leftInDraft"] = true;
         return o;
       }(),
       none,
       "还没写完的",
       {"tb_小雨点 你好"}},
      {"a lost Return, a lag, and someone types just before the second Return",
       laggingWith(lostReturn), "send", hi, [](Faulty& f) { f.at(4.3, setsInput("亲，稍等")); },
       unconfirmed(1, "no-evidence"), none, "亲，稍等"},
      {"a lost Return, a lag, and someone types during the watch", laggingWith(lostReturn), "send",
       hi, [](Faulty& f) { f.at(4.0, setsInput("亲，稍等")); }, unconfirmed(1, "no-evidence"), none,
       "亲，稍等"},

      // Just before the first Return: the box and the sheet are read again.
      {"someone types over the reply during the pause", defaultWith(), "send", hi,
       [](Faulty& f) { f.at(1.0, setsInput("亲，稍等")); },
       outcome(R"({"ok":false,"step":"input-changed-before-send","delivery":"none"})"), none,
       "亲，稍等"},
      {"someone adds to the reply during the pause", defaultWith(), "send", hi,
       [](Faulty& f) { f.at(1.0, setsInput("你好，请问")); },
       outcome(R"({"ok":false,"step":"input-changed-before-send","delivery":"none"})"), none,
       "你好，请问"},
      {"a sheet comes up during the pause", defaultWith(), "send", hi,
       [](Faulty& f) {
         // The sheet arrives after the reply was written and before Return. Delivery is "none"
         // because Return must not be pressed under a sheet, and the empty box expected at the end
         // means the reply is taken out again even while the sheet is up.
         f.at(1.0, [](sim::Desktop& sim) {
           set(sim, "/apps/0/windows/0/sheet",
               {{"texts", {"当前会话已结束"}}, {"buttons", {"知道了"}}});
         });
       },
       outcome(R"({"ok":false,"step":"sheet-open","dialog":["当前会话已结束"],"delivery":"none"})"),
       none, ""},
      {"a sheet right after Return, and the reply sent",
       defaultWith({{"knobs",
                     {{"returnSheet", {{"texts", {"消息发送失败"}}, {"buttons", {"知道了"}}}},
                      {"returnSheetSends", true}}}}),
       "send", hi, nullptr,
       outcome(R"({"ok":false,"step":"platform-dialog","dialog":["消息发送失败"],"tries":1,
                   "pressedBack":false,"dialogGone":false,"delivery":"unknown"})"),
       once, ""},

      // The final look compares the header.
      {"the box emptied as the reply is taken, a switch, then the server refuses it",
       defaultWith({{"knobs", {{"sendModel", "clearFirst"}, {"deliveryFails", true}}}}), "send", hi,
       [](Faulty& f) {
         // This model empties the box on taking the reply, so an empty box proves nothing about
         // delivery. Without the switch the same scene ends as marked-failed; with it the failure
         // mark belongs to a conversation no longer shown, and the outcome must be window-lost.
         f.at(1.7, [](sim::Desktop& sim) {
           set(sim, "/apps/0/windows/0/selected", 1);
           set(sim, "/apps/0/windows/0/header", "快乐的橙子");
         });
       },
       unconfirmed(1, "window-lost"), none, ""},
      // Never the reply left where a Return sends it elsewhere.
      {"a lost Return, then a switch with the window rebuilt, the reply still in the box",
       defaultWith(lostReturn), "send", hi,
       [](Faulty& f) {
         // Unlike the earlier rebuilt row, the box is not emptied here: the reply now stands in
         // front of another buyer, where anyone's Return would send it. The expected empty box
         // means the command has to remove it.
         f.at(1.8, [](sim::Desktop& sim) {
           // The rebuild comes first, so the box the command wrote to is gone and the new one has
           // to be found before the text can be taken out.
           rebuild(sim);
           set(sim, "/apps/0/windows/0/selected", 1);
           set(sim, "/apps/0/windows/0/header", "快乐的橙子");
         });
       },
       unconfirmed(1, "window-lost"), none, ""},
      {"drafts: a switch during the pause",
       defaultWith({{"knobs", {{"drafts", true}}}},
                   {{"timeline", {{{"at", 1.0}, {"select", "快乐的橙子"}}}}}),
       "send",
       hi,
       nullptr,
       outcome(R"({"ok":false,"step":"conversation-changed-before-send","header":"快乐的橙子",
                   "leftInDraft":true,"delivery":"none"})"),
       none,
       "",
       {"tb_小雨点 你好"}},

      // The smaller traps.
      {"open with a sheet over the window",
       defaultWith({{"sheet", {{"texts", {"提示", "当前会话已结束"}}, {"buttons", {"知道了"}}}}}),
       "open",
       {{"nick", "快乐的橙子"}},
       nullptr,
       outcome(R"({"ok":false,"step":"sheet-open","dialog":["提示","当前会话已结束"]})"),
       none,
       ""},
      {"dismiss a sheet by a button of its own",
       defaultWith(
           {{"sheet", {{"texts", {"当前会话已结束"}}, {"buttons", {"知道了", "查看详情"}}}}}),
       "dismiss",
       {{"button", "知道了"}},
       nullptr,
       outcome(R"({"ok":true,"step":"pressed","button":"知道了","dialog":["当前会话已结束"]})"),
       none,
       ""},
  };
}

}  // namespace dunlin::awkward
