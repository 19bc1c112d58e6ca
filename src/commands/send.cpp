// "send": one reply into the open conversation, and only into the one the
// caller names. The whole text goes in with one value write; Return is pressed
// inside the workbench process, and the box emptying itself is the sign that
// the workbench took it.
//
// Nothing seen earlier is believed at the instant of an irreversible step:
// immediately before every Return the header, the box and the sheet are read
// again, after a barrier (a caret move read back) has shown that the
// workbench handled everything sent to it before, and Return is pressed only
// on the caller's conversation, with exactly the reply in its box and no
// sheet up.
//
// "sent" rests on a successful read, through the box of the caller's
// conversation, of an empty value, the header still showing that
// conversation on a look that read it and any sheet whole: a failed read
// proves nothing. A workbench that empties the box as it takes the reply may
// still mark it pending or refused: the mark on the newest seller message has
// the last word. Return is pressed a second time only on proof that the
// first was not taken: the barrier read back after it, the box still holding
// exactly the reply and taking input (not sending), and the message region
// showing nothing new on the seller's side.
//
// Every outcome says what may have reached the buyer ("delivery"), and every
// way out after the write leaves no reply where a Return would send it: a box
// holding exactly the reply is emptied, or the outcome says the reply may
// wait as the caller's draft.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "base/outcome.h"
#include "base/params.h"
#include "commands/commands.h"
#include "commands/interruption.h"
#include "commands/message_look.h"
#include "commands/read_params.h"
#include "commands/send_observer.h"
#include "desktop/catalogue.h"
#include "desktop/element.h"
#include "desktop/keys.h"
#include "reception/acquire.h"
#include "reception/read_gaps.h"
#include "vision/delivery_mark.h"
#include "vision/new_bubble.h"

namespace dunlin::commands {
namespace {

constexpr std::int64_t defaultPauseMs = 1500;
constexpr std::int64_t checkIntervalMs = 500;
constexpr int checksPerAttempt = 8;
// Once the workbench shows it took the reply (it is sending, or the reply
// shows), the box gets this many more checks (6 s) to empty before the
// delivery counts as unconfirmed.
constexpr int confirmChecks = 12;
// A box that shows the workbench sending from it gets checks up to this
// many (13 s) after the workbench handled the Return.
constexpr int sendingChecks = 26;
constexpr int maxAttempts = 2;
constexpr std::int64_t finalLookPauseMs = 800;
constexpr std::int64_t pressBackPauseMs = 1200;
constexpr const char* backButton = "返回修改";
// A workbench that lags shows a written text only once it has handled the
// write: an empty box right after it gets this many looks, 100 ms apart.
constexpr int readBackLooks = 20;
constexpr std::int64_t readBackLookMs = 100;
// A barrier is read back this many times, 100 ms apart (5 s), before the
// workbench counts as not handling what it was sent.
constexpr int barrierLooks = 50;
constexpr std::int64_t barrierLookMs = 100;
// After a Return, the barrier set behind it must have shown for this many
// checks (1 s) before a box still holding the reply counts as not sending.
constexpr int settleChecks = 3;
// Waits end early, at most this long after a signal asked the process to end.
constexpr std::int64_t waitSliceMs = 100;
constexpr const char* selectionAttribute = "AXSelectedTextRange";
// What a send acts through, read whole before it writes and before every
// Return; the list is not needed to send.
const std::set<std::string> replyParts = {"header", "input", "sheet"};

struct SendParams {
  std::string nick;
  std::string text;
  std::int64_t pauseMs = defaultPauseMs;
};

SendParams readSendParams(Context& ctx) {
  nlohmann::json params = readParams(ctx);
  SendParams out;
  std::optional<std::string> nick = stringParam(params, "nick");
  if (!nick || nick->empty()) fail("bad-params");
  std::optional<std::string> text = stringParam(params, "text");
  if (!text || text->empty()) fail("bad-params");
  out.nick = std::move(*nick);
  out.text = std::move(*text);
  out.pauseMs = integerParam(params, "pauseMs").value_or(defaultPauseMs);
  return out;
}

// A signal asked the process to end during a wait.
struct Interrupted {};

// The command's waits: a signal ends them within waitSliceMs.
void wait(Platform& p, std::int64_t ms) {
  ms = std::clamp<std::int64_t>(ms, 0, maxSleepMs);
  while (ms > 0) {
    if (interrupted()) throw Interrupted{};
    const std::int64_t slice = std::min(ms, waitSliceMs);
    sleepMs(p, slice);
    ms -= slice;
  }
  if (interrupted()) throw Interrupted{};
}

// The box's text, or nullopt when the read failed (which is never "empty").
std::optional<std::string> valueOf(Platform& p, const Element& box) {
  AxRead read = p.copyAttribute(box, "AXValue");
  if (read.err != axerr::success) return std::nullopt;
  return textOf(read);
}

// Whether the box shows that the workbench is sending from it (disabled).
bool sendingFrom(Platform& p, const Element& box) {
  AxRead read = p.copyAttribute(box, "AXEnabled");
  if (read.err != axerr::success) return false;
  const AxNumber* n = read.value.get<AxNumber>();
  return n && n->kind == AxNumber::Kind::boolean && !n->isTrue();
}

// The window as reception() gives it, or nullopt where it would end the command.
std::optional<Reception> tryReception(Platform& p) {
  try {
    return reception(p);
  } catch (const Done&) {
    return std::nullopt;
  }
}

// The text length as a platform text range counts it (UTF-16 units).
std::int64_t rangeLength(const std::string& s) {
  std::int64_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) ++n;
    if ((c & 0xF8) == 0xF0) ++n;
  }
  return n;
}

using Selection = std::pair<std::int64_t, std::int64_t>;  // location, length

std::optional<Selection> selectionOf(Platform& p, const Element& box) {
  AxRead read = p.copyAttribute(box, selectionAttribute);
  if (read.err != axerr::success) return std::nullopt;
  const AxList* l = read.value.get<AxList>();
  if (!l || l->size() != 2) return std::nullopt;
  const AxNumber* at = (*l)[0].get<AxNumber>();
  const AxNumber* length = (*l)[1].get<AxNumber>();
  if (!at || !length || at->kind != AxNumber::Kind::integer ||
      length->kind != AxNumber::Kind::integer)
    return std::nullopt;
  return std::pair{at->integer, length->integer};
}

// The box written into: followed across a rebuilt window. When the handle
// fails, the window is acquired again and its box taken instead, as long as
// the header still shows the caller's conversation (another conversation's
// box says nothing about this reply).
class ReplyBox {
 public:
  ReplyBox(Platform& p, const SendParams& req, Element box) : p_(p), req_(req), box_(box) {}

  const Element& element() const { return box_; }

  std::optional<std::string> read() {
    if (std::optional<std::string> v = valueOf(p_, box_)) return v;
    std::optional<Reception> again = tryReception(p_);
    if (!again || !again->input || again->headerNick != req_.nick) return std::nullopt;
    box_ = *again->input;
    return valueOf(p_, box_);
  }

 private:
  Platform& p_;
  const SendParams& req_;
  Element box_;
};

// What the box showed at one check after a Return.
enum class Seen { emptied, reply, other, unreadable };

Seen seenIn(const std::optional<std::string>& v, const std::string& reply) {
  if (!v) return Seen::unreadable;
  if (v->empty()) return Seen::emptied;
  return *v == reply ? Seen::reply : Seen::other;
}

// What a barrier showed.
enum class Barrier {
  handled,      // read back: every event sent before it was handled
  emptied,      // the box emptied meanwhile
  unsupported,  // the box has no caret that can be moved and read
  timeout,      // not read back within barrierLooks
};

// One send, from the parameters to its outcome.
class Sending {
 public:
  Sending(Context& ctx, SendObserver* observer) : ctx_(ctx), p_(ctx.desktop), observer_(observer) {}

  [[noreturn]] void run();

  // The one place every outcome of the send passes, every way out: what may
  // have reached the buyer is added, and no reply is left where a Return
  // would send it.
  [[noreturn]] void outcome(Outcome o);
  // A signal asked the process to end: the outcome says how far it came.
  [[noreturn]] void endInterrupted();

 private:
  void checkBeforeWrite();
  void write();
  void pressReturn();
  Seen watch(int checks);
  Seen watchReturn(bool barrierSet, Barrier& handled);
  std::optional<Selection> setBarrier();
  Barrier awaitBarrier(const Selection& target);
  Barrier barrier();
  const char* takenOrUnknown();
  [[noreturn]] void lastChance(const char* reason);
  [[noreturn]] void unconfirmed(const char* reason);
  [[noreturn]] void unreadWhole(const Outcome& read);
  [[noreturn]] void answerPlatformDialog(const Reception& seen);
  [[noreturn]] void finalLook(bool cleared);
  std::optional<Rect> messageRegion(const Reception& r) const;
  const char* markDoubt(const Reception& r);
  Outcome leaveNoReply();

  Context& ctx_;
  Platform& p_;
  SendParams req_;
  SendObserver* observer_;  // may be null
  std::optional<Interruptible> hold_;
  std::optional<Reception> first_;
  std::optional<ReplyBox> box_;   // once the reply was written
  std::optional<Bitmap> before_;  // the message region before the first Return
  int returns_ = 0;               // Returns pressed
  Element barrierBox_;            // the box of the last barrier, and its value
  Selection barrierTarget_;
  int checksAfterReturn_ = 0;  // of the box, after the last Return
  int handledAtCheck_ = 0;     // the check that first saw the barrier behind it
};

void Sending::checkBeforeWrite() {
  first_.emplace(receptionToAct(p_, replyParts));
  const Reception& r = *first_;
  if (!appElement(p_)) fail("not-running");
  if (r.headerNick != req_.nick) fail("wrong-conversation", {{"header", r.headerNick}});
  if (!r.input) fail("no-input");
  if (!str(p_, *r.input, "AXValue").empty()) fail("input-not-empty");
  if (r.sheet) fail("sheet-open", {{"dialog", r.sheetTexts}});
}

// Writes the reply and reads it back. The box written into may go away
// before that (the workbench re-created it, or switched conversations and
// with them the box): the window's box then, as long as the caller's
// conversation is shown and its box holds the reply.
void Sending::write() {
  Element input = *first_->input;
  focusReception(p_, first_->win());
  if (observer_) observer_->beforeWrite();
  const bool wrote = focusAndSet(p_, input, req_.text);
  box_.emplace(p_, req_, input);
  // The box was empty: what it holds now came of this write.
  if (!wrote) {
    setValue(p_, input, "");
    fail("write-failed");
  }
  std::optional<std::string> v = valueOf(p_, input);
  for (int i = 0; v && v->empty() && i < readBackLooks; ++i) {
    wait(p_, readBackLookMs);
    v = valueOf(p_, input);
  }
  if (v) {
    if (*v != req_.text) {
      setValue(p_, input, "");
      fail("write-mismatch");
    }
    return;
  }
  Reception again = reception(p_);
  if (again.headerNick != req_.nick)
    fail("conversation-changed-before-send", {{"header", again.headerNick}});
  std::optional<std::string> now = again.input ? valueOf(p_, *again.input) : std::nullopt;
  if (!now || *now != req_.text) fail("write-mismatch");
  box_.emplace(p_, req_, *again.input);
}

// Proves that the workbench has handled every event sent to it before: the
// box's selection is set to a value that nothing else gives it (all of the
// reply selected, or the caret at its start, whichever it does not show now)
// and read until it shows.
std::optional<Selection> Sending::setBarrier() {
  barrierBox_ = box_->element();
  const auto now = selectionOf(p_, barrierBox_);
  if (!now) return std::nullopt;
  const Selection all{0, rangeLength(req_.text)}, start{0, 0};
  const Selection target = *now == all ? start : all;
  const AxValue v{AxList{AxNumber::whole(target.first), AxNumber::whole(target.second)}};
  if (p_.setAttribute(barrierBox_, selectionAttribute, v) != axerr::success) return std::nullopt;
  barrierTarget_ = target;
  return target;
}

Barrier Sending::awaitBarrier(const Selection& target) {
  for (int look = 0; look < barrierLooks; ++look) {
    if (std::optional<std::string> v = valueOf(p_, barrierBox_); v && v->empty())
      return Barrier::emptied;
    if (selectionOf(p_, barrierBox_) == target) return Barrier::handled;
    wait(p_, barrierLookMs);
  }
  return Barrier::timeout;
}

Barrier Sending::barrier() {
  const std::optional<Selection> target = setBarrier();
  return target ? awaitBarrier(*target) : Barrier::unsupported;
}

// The one place a Return is pressed. Immediately before it: a barrier, then
// one look at the header, the box and the sheet; Return only on the caller's
// conversation, exactly the reply in its box, no sheet. Otherwise nothing is
// pressed and the command ends with what was found.
void Sending::pressReturn() {
  (void)box_->read();  // follows a box made anew
  const Barrier settled = barrier();
  if (settled == Barrier::emptied) {
    if (returns_ == 0) fail("input-changed-before-send");
    finalLook(true);
  }
  std::optional<Reception> now;
  try {
    // Whole in what Return relies on: an unread sheet is not an absent one.
    now.emplace(receptionToAct(p_, replyParts));
  } catch (const Done& d) {
    if (returns_ > 0) {
      if (d.obj.value("step", "") == "read-incomplete") unreadWhole(d.obj);
      unconfirmed("window-lost");
    }
    throw;
  }
  if (now->headerNick != req_.nick) {
    if (returns_ > 0) unconfirmed("window-lost");
    fail("conversation-changed-before-send", {{"header", now->headerNick}});
  }
  if (now->sheet) {
    if (returns_ > 0) answerPlatformDialog(*now);
    fail("sheet-open", {{"dialog", now->sheetTexts}});
  }
  // Before the first Return a workbench without a caret to move is trusted
  // as it reads; a second Return is never pressed without the proof.
  if (settled == Barrier::timeout || (returns_ > 0 && settled != Barrier::handled)) {
    if (returns_ == 0) fail("workbench-lagging");
    unconfirmed("no-evidence");
  }
  const std::optional<std::string> v = box_->read();
  if (!v || *v != req_.text) {
    if (returns_ > 0) unconfirmed(v ? "no-evidence" : "window-lost");
    fail(v ? "input-changed-before-send" : "no-input");
  }
  if (sendingFrom(p_, box_->element())) {
    if (returns_ > 0) unconfirmed("not-confirmed");
    fail("workbench-lagging");
  }
  // Read afresh for every attempt: the workbench may have restarted.
  std::optional<RunningApp> app = runningQianniu(p_);
  if (!app) {
    if (returns_ > 0) unconfirmed("window-lost");
    fail("not-running");
  }
  if (observer_) observer_->beforeReturn(returns_ + 1);
  ++returns_;
  returnKey(p_, app->pid);
}

// Watches the box; stops as soon as it reads empty, else tells what the
// last check found.
Seen Sending::watch(int checks) {
  Seen last = Seen::unreadable;
  for (int i = 0; i < checks; ++i) {
    wait(p_, checkIntervalMs);
    last = seenIn(box_->read(), req_.text);
    if (last == Seen::emptied) return last;
  }
  return last;
}

// Watches the box after a Return, with a barrier set right behind it: stops
// as soon as the box reads empty, or once the barrier has shown for
// settleChecks checks (a workbench that handled the Return has had its moment
// to show that it sends); `handled` tells whether it showed at all.
Seen Sending::watchReturn(bool barrierSet, Barrier& handled) {
  handled = barrierSet ? Barrier::timeout : Barrier::unsupported;
  Seen last = Seen::unreadable;
  int shown = 0;
  handledAtCheck_ = 0;
  for (checksAfterReturn_ = 0; checksAfterReturn_ < checksPerAttempt;) {
    wait(p_, checkIntervalMs);
    ++checksAfterReturn_;
    last = seenIn(box_->read(), req_.text);
    if (last == Seen::emptied) return last;
    // The box made anew: the barrier goes on the box there is now.
    if (barrierSet && box_->element().token() != barrierBox_.token())
      barrierSet = setBarrier().has_value();
    if (barrierSet && selectionOf(p_, barrierBox_) == barrierTarget_) {
      if (handled != Barrier::handled) handledAtCheck_ = checksAfterReturn_;
      handled = Barrier::handled;
      if (++shown == settleChecks) return last;
    }
  }
  return last;
}

// Why the box still holding the reply after a handled Return does not prove
// the Return lost: the workbench sends from the box, or the message region
// shows a new message on the seller's side (or cannot be seen). nullptr: lost.
const char* Sending::takenOrUnknown() {
  if (sendingFrom(p_, box_->element())) return "not-confirmed";
  const std::optional<Rect> region = messageRegion(*first_);
  if (!region || !before_) return "no-evidence";
  std::optional<Bitmap> after = lookAtMessages(p_, ctx_.state, *region);
  if (!after) return "no-evidence";
  return newBubble(*before_, *after) == NewBubble::seller ? "not-confirmed" : nullptr;
}

// The box gets its last checks to empty, up to 10 s after the Return; a box
// that shows the workbench sending from it, up to 13 s after the workbench
// handled the Return. Else the delivery is unconfirmed.
[[noreturn]] void Sending::lastChance(const char* reason) {
  const int used = checksAfterReturn_;
  if (watch(confirmChecks + checksPerAttempt - used) == Seen::emptied) finalLook(true);
  if (sendingFrom(p_, box_->element()) &&
      watch(sendingChecks - (confirmChecks + checksPerAttempt - handledAtCheck_)) == Seen::emptied)
    finalLook(true);
  unconfirmed(reason);
}

[[noreturn]] void Sending::unconfirmed(const char* reason) {
  fail("send-unconfirmed", {{"tries", returns_}, {"reason", reason}});
}

// After a Return, a look that could not be read whole: what it missed, and
// why, as a "read-incomplete" outcome says it; "tries" stays the Returns.
[[noreturn]] void Sending::unreadWhole(const Outcome& read) {
  fail("send-unconfirmed", {{"tries", returns_},
                            {"reason", "read-incomplete"},
                            {"partial", read.value("partial", Outcome::array())},
                            {"partialWhy", read.value("partialWhy", Outcome::array())}});
}

// The message region in window points, where the window has one.
std::optional<Rect> Sending::messageRegion(const Reception& r) const {
  if (!r.msgBox) return std::nullopt;
  const Rect m = r.msgBox->standardized();
  return Rect{m.x - r.frame().minX(), m.y - r.frame().minY(), m.width, m.height};
}

// Once the box emptied: what the mark of the newest seller message says
// against "sent". A pending mark is looked at again, as long as the box was
// given to empty; no picture, or no mark, leaves the box's word standing.
const char* Sending::markDoubt(const Reception& r) {
  const std::optional<Rect> region = messageRegion(r);
  if (!region) return nullptr;
  for (int look = 0;; ++look) {
    std::optional<Bitmap> pic = lookAtMessages(p_, ctx_.state, *region);
    if (!pic) return look == 0 ? nullptr : "not-confirmed";
    switch (newestSellerMark(*pic)) {
      case DeliveryMark::none:
        return nullptr;
      case DeliveryMark::failed:
        return "marked-failed";
      case DeliveryMark::pending:
        if (look == confirmChecks) return "not-confirmed";
        wait(p_, checkIntervalMs);
    }
  }
}

// A sheet that came up instead of (or after) sending: answered with its
// "返回修改" button, then reported.
[[noreturn]] void Sending::answerPlatformDialog(const Reception& seen) {
  bool pressedBack = false;
  for (const SheetButton& b : seen.sheetButtons) {
    if (b.title == backButton) {
      press(p_, b.el);  // not confirmed here: "dialogGone" tells
      pressedBack = true;
      wait(p_, pressBackPauseMs);
      break;
    }
  }
  // Gone only on a look that could have seen it.
  std::optional<Reception> after = tryReception(p_);
  const bool gone = after && !after->sheet && !after->gaps.parts.count("sheet");
  fail("platform-dialog", {{"dialog", seen.sheetTexts},
                           {"pressedBack", pressedBack},
                           {"dialogGone", gone},
                           {"tries", returns_}});
}

// The last look, a little after the box emptied (or the Returns ran out):
// a sheet is a platform dialog; the box's word counts only while the header
// shows the caller's conversation, and only on a look that read the header
// and the sheet whole (an unread sheet may be one that came up).
[[noreturn]] void Sending::finalLook(bool cleared) {
  wait(p_, finalLookPauseMs);
  std::optional<Reception> last = tryReception(p_);
  if (!last) unconfirmed("window-lost");
  if (last->sheet) answerPlatformDialog(*last);
  if (last->headerNick != req_.nick) unconfirmed("window-lost");
  if (cleared) {
    if (last->gaps.parts.count("header") || last->gaps.parts.count("sheet")) {
      Outcome read;
      addGapKeys(read, last->gaps);
      unreadWhole(read);
    }
    if (const char* doubt = markDoubt(*last)) unconfirmed(doubt);
    emit({{"ok", true}, {"step", "sent"}, {"tries", returns_}});
  }
  fail("input-not-cleared", {{"tries", returns_}});
}

[[noreturn]] void Sending::run() {
  req_ = readSendParams(ctx_);
  // Held from here, not while the parameters are read: a signal then still
  // ends a process that waits for its input. One-shot and serve end the
  // process once the outcome is written; the agent interface does not yet,
  // so there a signal ends it at once, as before.
  if (ctx_.state.cmd != "mcp") hold_.emplace();
  checkBeforeWrite();
  write();
  // The caller's pause; the wait bounds it, so no value wraps or runs forever.
  wait(p_, req_.pauseMs);
  // What the message region shows before Return, to compare with later.
  if (const std::optional<Rect> region = messageRegion(*first_))
    before_ = lookAtMessages(p_, ctx_.state, *region);

  for (;;) {
    if (returns_ > 0) {
      // The keyboard back on the box (a notice may have taken it); the text
      // is not written again: the box holds exactly the reply.
      if (std::optional<Reception> r = tryReception(p_)) focusReception(p_, r->win());
      p_.setAttribute(box_->element(), "AXFocused", AxValue{AxNumber::boolean(true)});
    }
    pressReturn();
    Barrier handled = Barrier::unsupported;
    const Seen seen = watchReturn(setBarrier().has_value(), handled);
    if (seen == Seen::emptied) finalLook(true);
    std::optional<Reception> now = tryReception(p_);
    if (!now) unconfirmed("window-lost");
    if (now->sheet) answerPlatformDialog(*now);
    // Another conversation is open now: a second Return would send there.
    if (now->headerNick != req_.nick) unconfirmed("window-lost");
    if (seen == Seen::unreadable) lastChance("window-lost");
    if (seen == Seen::other) lastChance("no-evidence");
    // The box holds the reply. Proof first that the workbench handled the
    // Return; then whether it took the reply all the same.
    if (handled == Barrier::timeout) handled = awaitBarrier(barrierTarget_);
    switch (handled) {
      case Barrier::emptied:
        finalLook(true);
      case Barrier::handled:
        break;
      case Barrier::unsupported:
      case Barrier::timeout:
        lastChance(sendingFrom(p_, box_->element()) ? "not-confirmed" : "no-evidence");
    }
    // Taken, or nothing tells: the box may still empty, but Return is never
    // pressed again blindly.
    if (const char* doubt = takenOrUnknown()) lastChance(doubt);
    if (returns_ == maxAttempts) finalLook(false);
  }
}

// What is done with the reply when the send ends without "sent": the box
// that holds exactly the reply is emptied; where the box written into went
// away with the caller's conversation, the reply may wait as its draft.
Outcome Sending::leaveNoReply() {
  // A lagging workbench empties the box only once it handles the write: the
  // outcome waits for that (a bounded while), so that a Return pressed right
  // after it finds nothing to send.
  auto empty = [&](const Element& box) {
    setValue(p_, box, "");
    std::optional<std::string> v = valueOf(p_, box);
    for (int i = 0; v && *v == req_.text && i < readBackLooks; ++i) {
      sleepMs(p_, readBackLookMs);
      v = valueOf(p_, box);
    }
  };
  if (std::optional<std::string> v = valueOf(p_, box_->element())) {
    if (*v == req_.text) empty(box_->element());
    return Outcome::object();
  }
  std::optional<Reception> now = tryReception(p_);
  if (!now || !now->input) return Outcome::object();
  std::optional<std::string> v = valueOf(p_, *now->input);
  if (v && *v == req_.text) {
    empty(*now->input);
    return Outcome::object();
  }
  if (now->headerNick != req_.nick) return {{"leftInDraft", true}};
  return Outcome::object();
}

[[noreturn]] void Sending::outcome(Outcome o) {
  const bool sent = o.value("step", "") == "sent";
  if (box_ && !sent) {
    try {
      o.update(leaveNoReply());
    } catch (const Done&) {
    } catch (const Interrupted&) {
    }
  }
  o["delivery"] = sent ? "confirmed" : returns_ > 0 ? "unknown" : "none";
  throw Done{std::move(o)};
}

[[noreturn]] void Sending::endInterrupted() {
  if (returns_ == 0) outcome({{"ok", false}, {"step", "interrupted"}});
  outcome({{"ok", false},
           {"step", "send-unconfirmed"},
           {"tries", returns_},
           {"reason", "interrupted"}});
}

}  // namespace

void sendReply(Context& ctx, SendObserver* observer) {
  Sending s(ctx, observer);
  try {
    s.run();
  } catch (Done& d) {
    s.outcome(std::move(d.obj));
  } catch (const Interrupted&) {
    s.endInterrupted();
  }
}

}  // namespace dunlin::commands
