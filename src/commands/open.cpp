// "open": switches to a conversation the way a person at the keyboard would,
// one arrow key at a time, re-reading the window after every key.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/outcome.h"
#include "commands/commands.h"
#include "commands/open_conversation.h"
#include "commands/read_params.h"
#include "desktop/catalogue.h"
#include "desktop/element.h"
#include "desktop/keys.h"
#include "reception/acquire.h"
#include "reception/sheet_check.h"

namespace dunlin::commands {
namespace {

// Readings of the window after each arrow key before the next one.
constexpr int readingsPerKey = 4;
// The longest an open may take on the desktop's clock: a long list walked
// one key at a time ends here rather than holding the worker for minutes.
constexpr std::uint64_t openLimitMicros = 30'000'000;

std::optional<std::size_t> indexOf(const std::vector<ConvEntry>& convs, const std::string& nick) {
  for (std::size_t i = 0; i < convs.size(); ++i)
    if (convs[i].nick == nick) return i;
  return std::nullopt;
}

// The list's entries in the tree reach the bottom of the window: it may hold
// more than the tree shows (a list that makes only the rows in view).
bool mayHoldMore(const Reception& r) {
  if (r.convs.empty()) return false;
  double bottom = r.convs.front().box.maxY();
  double tallest = 0;
  for (const ConvEntry& c : r.convs) {
    bottom = std::max(bottom, c.box.maxY());
    tallest = std::max(tallest, c.box.h());
  }
  return bottom + tallest >= r.frame().maxY() - 8;
}

class Walk {
 public:
  Walk(Platform& p, std::int32_t pid, const Element& win, std::string nick)
      : p_(p), pid_(pid), win_(win), nick_(std::move(nick)), t0_(p.clockMicros()) {}

  // One arrow key; `counted` ones make "keys".
  void press(std::uint16_t key, bool counted) {
    postKey(p_, pid_, key, 0);
    if (counted) ++keys_;
  }
  // A sheet would take the next keys: stop before them. A look that could
  // not read what it relies on may have missed one: it is looked again (a
  // passing fault), and then the keys stop too.
  void sheetCheck() {
    const SheetLook look = lookForSheet(p_, win_);
    if (look.seen) fail("sheet-open", {{"dialog", look.seen->texts}, {"keys", keys_}});
    if (look.gaps.any()) stopUnread(look.gaps);
  }
  // The readings after a key: ends the command when the header shows the
  // nick or a sheet came up; the last reading otherwise.
  Reception readings() {
    std::optional<Reception> now;
    for (int reading = 0; reading < readingsPerKey; ++reading) {
      sleepMs(p_, 150);
      now.emplace(reception(p_));
      if (now->headerNick == nick_) emit({{"ok", true}, {"step", "opened"}, {"keys", keys_}});
      if (now->sheet) fail("sheet-open", {{"dialog", now->sheetTexts}, {"keys", keys_}});
    }
    header_ = now->headerNick;
    if (now->gaps.parts.count("sheet")) stopUnread(now->gaps);
    return std::move(*now);
  }
  void timeCheck() {
    const std::uint64_t now = p_.clockMicros();
    if (now > t0_ && now - t0_ >= openLimitMicros)
      fail("too-long", {{"header", header_},
                        {"keys", keys_},
                        {"limitMs", static_cast<std::int64_t>(openLimitMicros / 1000)}});
  }
  std::int64_t keys() const { return keys_; }
  const std::string& header() const { return header_; }

 private:
  [[noreturn]] void stopUnread(const ReadGaps& gaps) {
    fail("read-incomplete", {{"partial", gaps.parts}, {"partialWhy", gaps.why}, {"keys", keys_}});
  }

  Platform& p_;
  std::int32_t pid_;
  Element win_;
  std::string nick_;
  std::uint64_t t0_;
  std::int64_t keys_ = 0;
  std::string header_;
};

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
  Reception r = receptionToAct(p);
  if (r.headerNick == nick) emit({{"ok", true}, {"step", "already"}});
  // Moving away would leave an unsent reply behind in the old conversation.
  if (r.input) {
    const AxRead box = readAnswered(p, *r.input, "AXValue");
    // A box that cannot be read is not taken for an empty one.
    if (failedRead(box.err))
      fail("read-incomplete",
           {{"partial", {"input"}}, {"partialWhy", {gapWhy(box.err)}}, {"tries", r.tries}});
    if (!textOf(box).empty()) fail("input-not-empty");
  }
  std::optional<std::size_t> target = indexOf(r.convs, nick);
  if (!target && !mayHoldMore(r)) fail("not-in-list");
  // A sheet holds the keyboard: every arrow would be lost on it.
  if (r.sheet) fail("sheet-open", {{"dialog", r.sheetTexts}});
  const std::optional<App> app = appElement(p);
  if (!app) fail("not-running");
  Walk walk(p, app->running.pid, r.win(), nick);

  focusReception(p, r.win());
  sleepMs(p, 150);
  postKey(p, app->running.pid, keyL, kFlagCommand);
  sleepMs(p, 300);
  // The first arrow goes out on a window read before these pauses.
  walk.sheetCheck();

  // Not in the tree, which shows only part of the list: down to its end,
  // then up to its top, until the nick is in the tree or in the header.
  if (!target) {
    for (const std::uint16_t key : {keyDown, keyUp}) {
      std::string last = r.headerNick;
      while (!target) {
        walk.press(key, true);
        r = walk.readings();
        target = indexOf(r.convs, nick);
        if (r.headerNick == last) break;  // the selection is at the end
        last = r.headerNick;
        walk.timeCheck();
      }
      if (target) break;
    }
    if (!target) fail("not-in-list", {{"header", walk.header()}, {"keys", walk.keys()}});
  }

  std::optional<std::size_t> current = indexOf(r.convs, r.headerNick);
  if (!current) {
    // Nothing in the list is selected that we know of: start from the top.
    for (std::size_t i = 0; i < r.convs.size() + 1; ++i) {
      walk.press(keyUp, false);
      sleepMs(p, 150);
      walk.sheetCheck();
    }
    current = 0;
  }
  const bool up = *current >= *target;
  const std::uint16_t key = up ? keyUp : keyDown;

  const std::int64_t before = walk.keys();  // keys of the search above
  for (;;) {
    walk.press(key, true);
    const Reception now = walk.readings();
    // Past the target the arrow can only lead further away (where the list
    // was read whole).
    if (!now.gaps.parts.count("convs"))
      if (std::optional<std::size_t> at = indexOf(now.convs, now.headerNick))
        if (up ? *at < *target : *at > *target) break;
    if (walk.keys() - before >= 2 * static_cast<std::int64_t>(now.convs.size()) + 2) break;
    walk.timeCheck();
  }
  fail("header-mismatch", {{"header", walk.header()}, {"keys", walk.keys()}});
}

}  // namespace dunlin::commands
