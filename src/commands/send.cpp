// "send": one reply into the open conversation, and only into the one the
// caller names. The whole text goes in with one value write; Return is pressed
// inside the workbench process, and the box emptying itself is the sign that
// the workbench took it. Every way out but a confirmed send leaves the box
// empty where it can be reached, so that a half-sent reply never waits there
// for someone's Return.
//
// "sent" rests on a successful read, through the box of the caller's
// conversation, of an empty value: a failed read proves nothing. A workbench
// that empties the box as it takes the reply may still mark it pending or
// refused: the mark on the newest seller message has the last word. Return is
// pressed a second time only when the workbench shows it did not take the
// first (the box still holds the reply and the message region shows nothing
// new on the seller's side); when it cannot tell, the command says the
// delivery is unconfirmed rather than risk sending the reply twice.
#include <cstdint>
#include <optional>
#include <string>

#include "commands/commands.h"
#include "commands/message_look.h"
#include "commands/send_observer.h"
#include "desktop/catalogue.h"
#include "desktop/element.h"
#include "desktop/keys.h"
#include "host/dispatch.h"
#include "host/outcome.h"
#include "host/params.h"
#include "reception/acquire.h"
#include "vision/delivery_mark.h"
#include "vision/new_bubble.h"

namespace dunlin::commands {
namespace {

constexpr std::int64_t defaultPauseMs = 1500;
constexpr std::int64_t checkIntervalMs = 500;
constexpr int checksPerAttempt = 8;
// Once the workbench shows it took the reply, the box gets this many more
// checks (6 s) to empty before the delivery counts as unconfirmed.
constexpr int confirmChecks = 12;
constexpr int maxAttempts = 2;
constexpr std::int64_t rewritePauseMs = 1000;
constexpr std::int64_t finalLookPauseMs = 800;
constexpr std::int64_t pressBackPauseMs = 1200;
constexpr const char* backButton = "返回修改";
// A workbench that lags shows a written text only once it has handled the
// write: an empty box right after it gets this many looks, 100 ms apart.
constexpr int readBackLooks = 20;
constexpr std::int64_t readBackLookMs = 100;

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

// The box's text, or nullopt when the read failed (which is never "empty").
std::optional<std::string> valueOf(Platform& p, const Element& box) {
  AxRead read = p.copyAttribute(box, "AXValue");
  if (read.err != axerr::success) return std::nullopt;
  return textOf(read);
}

// The window as reception() gives it, or nullopt where it would end the command.
std::optional<Reception> tryReception(Platform& p) {
  try {
    return reception(p);
  } catch (const Done&) {
    return std::nullopt;
  }
}

// The box's text after the write, nullopt when the read failed; a box still
// empty is looked at again, a text that differs is not.
std::optional<std::string> readBack(Platform& p, const Element& box) {
  std::optional<std::string> v = valueOf(p, box);
  for (int i = 0; v && v->empty() && i < readBackLooks; ++i) {
    sleepMs(p, readBackLookMs);
    v = valueOf(p, box);
  }
  return v;
}

// The box written into went away (the workbench re-created it, or switched
// conversations and with them the box): the window's box now, while the
// caller's conversation is shown and its box holds the reply. Else the
// command ends: another conversation's box that shows the reply is emptied
// (Return would send it there); one that does not leaves the reply where
// the workbench keeps the caller's draft, and the outcome says so.
Element boxAfterWrite(Platform& p, const SendParams& req) {
  Reception again = reception(p);
  std::optional<std::string> v = again.input ? valueOf(p, *again.input) : std::nullopt;
  const bool holdsReply = v && *v == req.text;
  if (again.headerNick != req.nick) {
    if (holdsReply) {
      setValue(p, *again.input, "");
      fail("conversation-changed-before-send", {{"header", again.headerNick}});
    }
    fail("conversation-changed-before-send", {{"header", again.headerNick}, {"leftInDraft", true}});
  }
  if (!holdsReply) fail("write-mismatch");
  return *again.input;
}

// Empties a box unless it holds someone else's text.
void emptyIfOurs(Platform& p, const Element& box, const std::string& reply) {
  std::optional<std::string> v = valueOf(p, box);
  if (v && (*v == reply || v->empty())) setValue(p, box, "");
}

// The reply's box, followed across a rebuilt window: when the handle fails,
// the window is acquired again and its box taken instead, as long as the
// header still shows the caller's conversation (another conversation's box
// says nothing about this reply).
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

  // Where the box can be reached and holds the reply (or nothing).
  void empty() {
    std::optional<std::string> v = read();
    if (v && (*v == req_.text || v->empty())) setValue(p_, box_, "");
  }

 private:
  Platform& p_;
  const SendParams& req_;
  Element box_;
};

enum class Seen { emptied, reply, other, unreadable };

// Watches the box after a Return; stops as soon as it reads empty, else
// tells what the last check found.
Seen watch(Platform& p, ReplyBox& box, const std::string& reply, int checks) {
  Seen last = Seen::unreadable;
  for (int i = 0; i < checks; ++i) {
    sleepMs(p, checkIntervalMs);
    std::optional<std::string> v = box.read();
    if (v && v->empty()) return Seen::emptied;
    last = !v ? Seen::unreadable : *v == reply ? Seen::reply : Seen::other;
  }
  return last;
}

[[noreturn]] void unconfirmed(ReplyBox& box, int tries, const char* reason) {
  box.empty();
  fail("send-unconfirmed", {{"tries", tries}, {"reason", reason}});
}

// After Return, a window that cannot be read says nothing of the reply.
Reception afterReturn(Platform& p, ReplyBox& box, int tries) {
  std::optional<Reception> r = tryReception(p);
  if (!r) unconfirmed(box, tries, "window-lost");
  return std::move(*r);
}

// The message region in window points, where the window has one.
std::optional<Rect> messageRegion(const Reception& r) {
  if (!r.msgBox) return std::nullopt;
  const Rect m = r.msgBox->standardized();
  return Rect{m.x - r.frame().minX(), m.y - r.frame().minY(), m.width, m.height};
}

// Once the box emptied: what the mark of the newest seller message says
// against "sent". A pending mark is looked at again, as long as the box was
// given to empty; no picture, or no mark, leaves the box's word standing.
const char* markDoubt(Platform& p, State& state, const Reception& r) {
  const std::optional<Rect> region = messageRegion(r);
  if (!region) return nullptr;
  for (int look = 0;; ++look) {
    std::optional<Bitmap> pic = lookAtMessages(p, state, *region);
    if (!pic) return look == 0 ? nullptr : "not-confirmed";
    switch (newestSellerMark(*pic)) {
      case DeliveryMark::none:
        return nullptr;
      case DeliveryMark::failed:
        return "marked-failed";
      case DeliveryMark::pending:
        if (look == confirmChecks) return "not-confirmed";
        sleepMs(p, checkIntervalMs);
    }
  }
}

// A sheet that came up instead of (or after) sending: answered with its
// "返回修改" button, then reported.
[[noreturn]] void answerPlatformDialog(Platform& p, ReplyBox& box, const Reception& seen,
                                       const std::string& reply, int tries) {
  bool pressedBack = false;
  for (const SheetButton& b : seen.sheetButtons) {
    if (b.title == backButton) {
      press(p, b.el);  // not confirmed here: "dialogGone" tells
      pressedBack = true;
      sleepMs(p, pressBackPauseMs);
      break;
    }
  }
  Reception after = afterReturn(p, box, tries);
  if (after.input) emptyIfOurs(p, *after.input, reply);
  fail("platform-dialog", {{"dialog", seen.sheetTexts},
                           {"pressedBack", pressedBack},
                           {"dialogGone", !after.sheet.has_value()}});
}

}  // namespace

void sendReply(Context& ctx, SendObserver* observer) {
  Platform& p = ctx.desktop;
  SendParams req = readSendParams(ctx);

  Reception r = reception(p);
  if (!appElement(p)) fail("not-running");
  if (r.headerNick != req.nick) fail("wrong-conversation", {{"header", r.headerNick}});
  if (!r.input) fail("no-input");
  Element input = *r.input;
  if (!str(p, input, "AXValue").empty()) fail("input-not-empty");
  if (r.sheet) fail("sheet-open", {{"dialog", r.sheetTexts}});

  focusReception(p, r.win());
  if (observer) observer->beforeWrite();
  if (!focusAndSet(p, input, req.text)) {
    setValue(p, input, "");
    fail("write-failed");
  }
  if (std::optional<std::string> written = readBack(p, input); !written) {
    input = boxAfterWrite(p, req);
  } else if (*written != req.text) {
    setValue(p, input, "");
    fail("write-mismatch");
  }

  // The caller's pause; sleepMs bounds it, so no value wraps or runs forever.
  sleepMs(p, req.pauseMs);
  ReplyBox box(p, req, input);
  // What the message region shows before Return, to compare with later.
  const std::optional<Rect> region = messageRegion(r);
  const std::optional<Bitmap> before =
      region ? lookAtMessages(p, ctx.state, *region) : std::nullopt;
  std::optional<Reception> beforeSend;
  try {
    beforeSend.emplace(reception(p));
  } catch (const Done&) {
    box.empty();
    throw;
  }
  if (beforeSend->headerNick != req.nick) {
    box.empty();
    fail("conversation-changed-before-send", {{"header", beforeSend->headerNick}});
  }

  int tries = 1;
  bool cleared = false;
  for (;;) {
    // Read afresh for every attempt: the workbench may have restarted.
    if (std::optional<RunningApp> app = runningQianniu(p)) {
      if (observer) observer->beforeReturn(tries);
      returnKey(p, app->pid);
    }
    Seen seen = watch(p, box, req.text, checksPerAttempt);
    if (seen == Seen::emptied) {
      cleared = true;
      break;
    }
    Reception now = afterReturn(p, box, tries);
    if (now.sheet) break;
    // Another conversation is open now: a second Return would send there.
    if (now.headerNick != req.nick) unconfirmed(box, tries, "window-lost");
    if (seen == Seen::unreadable) {
      std::optional<std::string> v = box.read();
      seen = !v ? Seen::unreadable : *v == req.text ? Seen::reply : Seen::other;
    }
    // Evidence that this Return was not taken: the box holds the reply and
    // the message region shows no new message on the seller's side.
    const char* doubt = nullptr;
    if (seen == Seen::unreadable) {
      doubt = "window-lost";
    } else if (seen == Seen::other || !before) {
      doubt = "no-evidence";
    } else if (std::optional<Bitmap> after = lookAtMessages(p, ctx.state, *region); !after) {
      doubt = "no-evidence";
    } else if (newBubble(*before, *after) == NewBubble::seller) {
      doubt = "not-confirmed";
    }
    if (doubt) {
      // Taken, or nothing tells: the box may still empty, but Return is
      // never pressed again blindly.
      if (watch(p, box, req.text, confirmChecks) == Seen::emptied) {
        cleared = true;
        break;
      }
      unconfirmed(box, tries, doubt);
    }
    focusReception(p, now.win());
    focusAndSet(p, box.element(), req.text);
    sleepMs(p, rewritePauseMs);
    if (tries == maxAttempts) break;
    ++tries;
  }

  sleepMs(p, finalLookPauseMs);
  Reception last = afterReturn(p, box, tries);
  if (last.sheet) answerPlatformDialog(p, box, last, req.text, tries);
  if (cleared) {
    if (const char* doubt = markDoubt(p, ctx.state, last)) unconfirmed(box, tries, doubt);
    emit({{"ok", true}, {"step", "sent"}, {"tries", tries}});
  }
  box.empty();
  fail("input-not-cleared", {{"tries", tries}});
}

}  // namespace dunlin::commands
