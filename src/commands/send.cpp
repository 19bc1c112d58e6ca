// "send": one reply into the open conversation, and only into the one the
// caller names. The whole text goes in with one value write; Return is pressed
// inside the workbench process, and the box emptying itself is the sign that
// the workbench took it. Every way out of the command's own leaves the box
// empty, so that a half-sent reply never waits there for someone's Return.
#include <cstdint>
#include <optional>
#include <string>

#include "commands/commands.h"
#include "desktop/catalogue.h"
#include "desktop/element.h"
#include "desktop/keys.h"
#include "host/dispatch.h"
#include "host/outcome.h"
#include "host/params.h"
#include "reception/acquire.h"

namespace dunlin::commands {
namespace {

constexpr std::int64_t defaultPauseMs = 1500;
constexpr std::int64_t checkIntervalMs = 500;
constexpr int checksPerAttempt = 8;
constexpr int maxAttempts = 2;
constexpr std::int64_t rewritePauseMs = 1000;
constexpr std::int64_t finalLookPauseMs = 800;
constexpr std::int64_t pressBackPauseMs = 1200;
constexpr const char* backButton = "返回修改";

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

// Watches the box after one Return; true as soon as it reads empty.
bool boxEmptied(Platform& p, const Element& input) {
  for (int i = 0; i < checksPerAttempt; ++i) {
    sleepMs(p, checkIntervalMs);
    if (str(p, input, "AXValue").empty()) return true;
  }
  return false;
}

// A sheet that came up instead of (or after) sending: answered with its
// "返回修改" button, then reported.
[[noreturn]] void answerPlatformDialog(Platform& p, const Reception& seen) {
  bool pressedBack = false;
  for (const SheetButton& b : seen.sheetButtons) {
    if (b.title == backButton) {
      press(p, b.el);  // not confirmed here: "dialogGone" tells
      pressedBack = true;
      sleepMs(p, pressBackPauseMs);
      break;
    }
  }
  Reception after = reception(p);
  if (after.input) setValue(p, *after.input, "");
  fail("platform-dialog", {{"dialog", seen.sheetTexts},
                           {"pressedBack", pressedBack},
                           {"dialogGone", !after.sheet.has_value()}});
}

}  // namespace

void send(Context& ctx) {
  Platform& p = ctx.desktop;
  SendParams req = readSendParams(ctx);

  Reception r = reception(p);
  if (!appElement(p)) fail("not-running");
  if (r.headerNick != req.nick) fail("wrong-conversation", {{"header", r.headerNick}});
  if (!r.input) fail("no-input");
  const Element input = *r.input;
  if (!str(p, input, "AXValue").empty()) fail("input-not-empty");
  if (r.sheet) fail("sheet-open", {{"dialog", r.sheetTexts}});

  focusReception(p, r.win());
  if (!focusAndSet(p, input, req.text)) {
    setValue(p, input, "");
    fail("write-failed");
  }
  if (str(p, input, "AXValue") != req.text) {
    setValue(p, input, "");
    fail("write-mismatch");
  }

  // The caller's pause; sleepMs bounds it, so no value wraps or runs forever.
  sleepMs(p, req.pauseMs);
  Reception beforeSend = reception(p);
  if (beforeSend.headerNick != req.nick) {
    setValue(p, input, "");
    fail("conversation-changed-before-send", {{"header", beforeSend.headerNick}});
  }

  int tries = 1;
  bool cleared = false;
  for (;;) {
    // Read afresh for every attempt: the workbench may have restarted.
    if (std::optional<RunningApp> app = runningQianniu(p)) returnKey(p, app->pid);
    if (boxEmptied(p, input)) {
      cleared = true;
      break;
    }
    if (reception(p).sheet) break;
    focusAndSet(p, input, req.text);
    sleepMs(p, rewritePauseMs);
    if (tries == maxAttempts) break;
    ++tries;
  }

  sleepMs(p, finalLookPauseMs);
  Reception last = reception(p);
  if (last.sheet) answerPlatformDialog(p, last);
  if (cleared) emit({{"ok", true}, {"step", "sent"}, {"tries", tries}});
  setValue(p, input, "");
  fail("input-not-cleared", {{"tries", tries}});
}

}  // namespace dunlin::commands
