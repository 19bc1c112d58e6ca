// "send" with a "key": at most one delivery per key, across retries, worker
// restarts and bot restarts. The journal holds each key's nick, text and
// every state its sends passed through, each committed before the act it
// permits; one process at a time sends a key (its key lock). A key seen
// before is answered from the journal when it was confirmed, looked for in
// the conversation when Return may have been pressed, and sent afresh only
// when nothing was pressed or the reply is absent once the workbench has
// settled. Without a key, "send" is the plain send.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "base/outcome.h"
#include "base/params.h"
#include "commands/commands.h"
#include "commands/journal_access.h"
#include "commands/read_params.h"
#include "commands/reply_check.h"
#include "commands/send_observer.h"
#include "desktop/element.h"
#include "desktop/keys.h"
#include "reception/acquire.h"

namespace dunlin::commands {
namespace {

constexpr std::size_t maxKeyBytes = 256;
// How long a send waits for another process that is sending the same key.
constexpr std::chrono::milliseconds keyWait{20000};
// After a Return, how long a workbench may take to show the reply (a slow
// one empties its box up to 10 s after Return) before its absence counts.
constexpr std::int64_t settleMs = 10000;

struct Keyed {
  std::string key, nick, text;
};

std::optional<Reception> tryReception(Platform& p) {
  try {
    return reception(p);
  } catch (const Done&) {
    return std::nullopt;
  }
}

// Whether the box of the caller's conversation holds exactly the reply;
// when `empty`, it is emptied then.
bool replyInBox(Platform& p, const std::optional<Reception>& r, const Keyed& k, bool empty) {
  if (!r || r->headerNick != k.nick || !r->input) return false;
  AxRead read = p.copyAttribute(*r->input, "AXValue");
  if (read.err != axerr::success || textOf(read) != k.text) return false;
  if (!empty) return true;
  setValue(p, *r->input, "");
  // A lagging workbench shows the box empty only once it handled the write.
  for (int i = 0; i < 20; ++i) {
    AxRead now = p.copyAttribute(*r->input, "AXValue");
    if (now.err == axerr::success && textOf(now).empty()) break;
    sleepMs(p, 100);
  }
  return true;
}

// Commits each state before the act it permits. A state that cannot be
// committed stops the send before that act.
class Recorder : public SendObserver {
 public:
  Recorder(Context& ctx, OpenJournal& j, const Keyed& k) : ctx_(ctx), j_(j), k_(k) {}

  void beforeWrite() override { commit(sendstate::written, 0); }

  void beforeReturn(int tries) override {
    commit(sendstate::pressed, tries);
    ++presses_;
  }

  // The send ended with `out`: its state committed, and when the journal
  // itself stopped it, the reply taken out of the box.
  void ended(Outcome& out, bool pressedBefore) {
    if (stopped_) {
      replyInBox(ctx_.desktop, tryReception(ctx_.desktop), k_, true);
      return;
    }
    const bool sent = out.is_object() && out.value("ok", false) && out.value("step", "") == "sent";
    const char* state = sent                            ? sendstate::confirmed
                        : presses_ > 0 || pressedBefore ? sendstate::unconfirmed
                                                        : sendstate::notSent;
    try {
      j_.db->record(k_.key, state, out);
    } catch (const JournalError& e) {
      out["journalError"] = e.step;
    }
  }

 private:
  void commit(const char* state, int tries) {
    try {
      j_.db->record(k_.key, state);
    } catch (const JournalError& e) {
      stopped_ = true;
      // After a first press, what the journal holds already makes a retry
      // look before it acts.
      if (tries > 1)
        fail("send-unconfirmed",
             {{"tries", tries - 1}, {"reason", "journal"}, {"error", e.what()}});
      failJournal(e);
    }
  }

  Context& ctx_;
  OpenJournal& j_;
  const Keyed& k_;
  int presses_ = 0;
  bool stopped_ = false;
};

[[noreturn]] void sendRecorded(Context& ctx, OpenJournal& j, const Keyed& k, bool pressedBefore) {
  Recorder rec(ctx, j, k);
  try {
    sendReply(ctx, &rec);
  } catch (Done& d) {
    rec.ended(d.obj, pressedBefore);
    throw;
  } catch (const std::exception& e) {
    Outcome out = {{"ok", false}, {"step", "error"}, {"error", e.what()}};
    rec.ended(out, pressedBefore);
    throw;
  }
  Outcome out = {{"ok", false}, {"step", "no-result"}};
  rec.ended(out, pressedBefore);
  throw Done{std::move(out)};
}

Outcome replayed(Outcome out) {
  out["replayed"] = true;
  return out;
}

// What the conversation shows of the reply, whether its box holds it, and
// whether the workbench shows it is sending from that box (disabled).
struct Look {
  ReplyCheck check;
  bool inBox = false;
  bool sending = false;
  std::optional<Reception> window;
};

Look lookFor(Context& ctx, const Keyed& k) {
  Look l;
  try {
    l.window = reception(ctx.desktop);
  } catch (const Done& d) {
    l.check = {"unknown", d.obj.value("step", "window"), nullptr, nlohmann::json::object()};
    return l;
  }
  l.check = checkReply(ctx, *l.window, k.nick, k.text);
  l.inBox = replyInBox(ctx.desktop, l.window, k, false);
  if (l.inBox) {
    AxRead enabled = ctx.desktop.copyAttribute(*l.window->input, "AXEnabled");
    const AxNumber* n = enabled.value.get<AxNumber>();
    l.sending =
        enabled.err == axerr::success && n && n->kind == AxNumber::Kind::boolean && !n->isTrue();
  }
  return l;
}

// Return may have been pressed for this key before: answers from what the
// conversation shows, or returns when the reply is absent and the workbench
// has settled, so that it may be sent afresh.
void afterPress(Context& ctx, OpenJournal& j, const Keyed& k, const JournalEntry& e) {
  Look l = lookFor(ctx, k);
  const bool absent = l.check.verdict == "absent" || l.check.verdict == "failed";
  // A workbench that cannot be read or pictured now may be busy with the
  // Return: it is looked at again once it has settled, as an absent reply is.
  const bool unread =
      l.check.verdict == "unknown" && l.check.reason != "unsure" && l.check.reason != "not-shown";
  if (absent || l.inBox || unread) {
    const std::int64_t since = std::max<std::int64_t>(0, journalNowMs() - e.lastPressMs);
    if (since < settleMs || l.inBox) {
      sleepMs(ctx.desktop, settleMs - std::min(since, settleMs));
      l = lookFor(ctx, k);
    }
  }
  const ReplyCheck& c = l.check;
  if (c.verdict == "delivered") {
    Outcome sent = {
        {"ok", true}, {"step", "sent"}, {"tries", e.presses}, {"delivery", "confirmed"}};
    try {
      j.db->record(k.key, sendstate::confirmed, sent);
    } catch (const JournalError& err) {
      sent["journalError"] = err.step;  // the next retry looks again
    }
    emit(replayed(sent));
  }
  Outcome unsure = {
      {"ok", false}, {"step", "send-unconfirmed"}, {"tries", e.presses}, {"delivery", "unknown"}};
  if (c.verdict == "pending") {
    unsure["reason"] = "pending";
    fail("send-unconfirmed", replayed(unsure));
  }
  if (l.inBox) {
    // Settled, not sending from the box, and the reply not in the history:
    // the Return was lost. The reply is taken out (a Return still queued
    // then finds nothing to send) and sent afresh.
    if ((c.verdict == "absent" || c.verdict == "failed") && !l.sending) {
      replyInBox(ctx.desktop, l.window, k, true);
      return;
    }
    // The workbench still holds the reply in its box: it has not settled.
    unsure["reason"] = "in-box";
    fail("send-unconfirmed", replayed(unsure));
  }
  if (c.verdict == "unknown") {
    unsure["reason"] = "not-verified";
    unsure["seen"] = c.reason;
    fail("send-unconfirmed", replayed(unsure));
  }
}

bool wasWritten(const JournalEntry& e) {
  return std::any_of(e.steps.begin(), e.steps.end(),
                     [](const JournalStep& s) { return s.state == sendstate::written; });
}

[[noreturn]] void keyedSend(Context& ctx, const nlohmann::json& params) {
  std::optional<std::string> key = stringParam(params, "key");
  if (!key || key->empty() || key->size() > maxKeyBytes) fail("bad-params");
  std::optional<std::string> nick = stringParam(params, "nick");
  std::optional<std::string> text = stringParam(params, "text");
  if (!nick || nick->empty() || !text || text->empty()) fail("bad-params");
  const Keyed k{std::move(*key), std::move(*nick), std::move(*text)};

  OpenJournal& j = journalOf(ctx);
  if (!journalDo([&] { return j.locks->lock(k.key, keyWait); })) fail("key-busy");
  KeyLock held(*j.locks, k.key);
  const Journal::Claim c = journalDo([&] { return j.db->claim(k.key, k.nick, k.text); });
  const JournalEntry& e = c.entry;
  if (e.nick != k.nick || e.text != k.text) fail("key-reused");
  if (e.state == sendstate::confirmed) {
    Outcome out =
        e.outcome.is_object() ? e.outcome : Outcome{{"ok", true}, {"step", "sent"}, {"tries", 0}};
    emit(replayed(std::move(out)));
  }
  if (e.presses > 0) {
    afterPress(ctx, j, k, e);
  } else if (wasWritten(e)) {
    // Stopped between the write and Return: the reply may wait in the box.
    replyInBox(ctx.desktop, tryReception(ctx.desktop), k, true);
  }
  sendRecorded(ctx, j, k, e.presses > 0);
}

}  // namespace

void send(Context& ctx) {
  const nlohmann::json params = readParams(ctx);
  auto key = params.find("key");
  if (key == params.end() || key->is_null()) sendReply(ctx, nullptr);
  try {
    keyedSend(ctx, params);
  } catch (Done& d) {
    // What this call may have delivered, where the send itself did not say:
    // only a replay answers without pressing, and it says what it found.
    if (!d.obj.contains("delivery")) {
      const std::string step = d.obj.value("step", "");
      d.obj["delivery"] = step == "sent"               ? "confirmed"
                          : step == "send-unconfirmed" ? "unknown"
                                                       : "none";
    }
    throw;
  }
}

}  // namespace dunlin::commands
