// "open": switches to a conversation the way a person at the keyboard would,
// one arrow key at a time, re-reading the window after every key.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/open_conversation.h"
#include "desktop/catalogue.h"
#include "desktop/element.h"
#include "desktop/keys.h"
#include "host/dispatch.h"
#include "host/outcome.h"
#include "reception/acquire.h"

namespace dunlin::commands {
namespace {

// Readings of the window after each arrow key before the next one.
constexpr int readingsPerKey = 4;

std::optional<std::size_t> indexOf(const std::vector<ConvEntry>& convs, const std::string& nick) {
  for (std::size_t i = 0; i < convs.size(); ++i)
    if (convs[i].nick == nick) return i;
  return std::nullopt;
}

}  // namespace

void open(Context& ctx) {
  Platform& p = ctx.desktop;
  const nlohmann::json params = readParams(ctx);
  auto it = params.find("nick");
  if (it == params.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
    fail("bad-params");
  openConversation(p, it->get<std::string>());
}

void openConversation(Platform& p, const std::string& nick) {
  const Reception r = reception(p);
  if (r.headerNick == nick) emit({{"ok", true}, {"step", "already"}});
  // Moving away would leave an unsent reply behind in the old conversation.
  if (r.input && !str(p, *r.input, "AXValue").empty()) fail("input-not-empty");
  const std::optional<std::size_t> target = indexOf(r.convs, nick);
  if (!target) fail("not-in-list");
  // A sheet holds the keyboard: every arrow would be lost on it.
  if (r.sheet) fail("sheet-open", {{"dialog", r.sheetTexts}});
  const std::optional<App> app = appElement(p);
  if (!app) fail("not-running");
  const std::int32_t pid = app->running.pid;

  focusReception(p, r.win());
  sleepMs(p, 150);
  postKey(p, pid, keyL, kFlagCommand);
  sleepMs(p, 300);

  std::optional<std::size_t> current = indexOf(r.convs, r.headerNick);
  if (!current) {
    // Nothing in the list is selected that we know of: start from the top.
    for (std::size_t i = 0; i < r.convs.size() + 1; ++i) {
      postKey(p, pid, keyUp, 0);
      sleepMs(p, 150);
    }
    current = 0;
  }
  const bool up = *current >= *target;
  const std::uint16_t key = up ? keyUp : keyDown;

  std::int64_t keys = 0;
  std::string header;
  for (;;) {
    postKey(p, pid, key, 0);
    ++keys;
    std::optional<Reception> now;
    for (int reading = 0; reading < readingsPerKey; ++reading) {
      sleepMs(p, 150);
      now.emplace(reception(p));
      if (now->headerNick == nick) emit({{"ok", true}, {"step", "opened"}, {"keys", keys}});
    }
    header = now->headerNick;
    // Past the target the arrow can only lead further away.
    if (std::optional<std::size_t> at = indexOf(now->convs, header))
      if (up ? *at < *target : *at > *target) break;
    if (keys >= 2 * static_cast<std::int64_t>(now->convs.size()) + 2) break;
  }
  fail("header-mismatch", {{"header", header}, {"keys", keys}});
}

}  // namespace dunlin::commands
