// "wait": returns as soon as something a bot cares about changes in the
// reception window, or after "timeoutMs". Each look is one acquisition of the
// window (the tree: header, entries, badges, sheet, notice) and one capture
// whose message region and badges are fingerprinted, never recognised.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/outcome.h"
#include "base/params.h"
#include "commands/commands.h"
#include "commands/read_params.h"
#include "commands/window_keys.h"
#include "commands/window_mark.h"
#include "desktop/keys.h"
#include "reception/acquire.h"

namespace dunlin::commands {
namespace {

constexpr std::int64_t defaultTimeoutMs = 30'000, maxTimeoutMs = 600'000;
constexpr std::int64_t defaultIntervalMs = 500, minIntervalMs = 50, maxIntervalMs = 10'000;

// The change words, in the order an outcome lists them.
constexpr const char* aspects[] = {"messages", "unread", "order", "header", "sheet", "notice"};

constexpr const char* pollStatus =
    "the workbench is not running: poll status until it runs, then wait again";

struct Look {
  std::optional<std::string> gone;  // "window" or "workbench"
  Outcome keys;
  std::map<std::string, std::string> mark;  // aspect -> fingerprint
};

// One look at the window. After the first, a window or workbench that has
// gone is a look of its own; any other failure to acquire the window (and
// every failure of the first look) ends the command as a snapshot's would.
Look look(Context& ctx, bool unread, bool first = false) {
  Platform& p = ctx.desktop;
  Look l;
  std::optional<Reception> got;
  try {
    got = reception(p);
  } catch (Done& d) {
    const std::string step = d.obj.value("step", "");
    if (step == "not-running") l.gone = "workbench";
    if (step == "no-reception-window") l.gone = "window";
    if (step == "not-running") d.obj["advice"] = pollStatus;
    if (first || !l.gone) throw;
    return l;
  }
  const Reception& r = *got;
  l.keys = windowKeys(p, r);

  l.mark = windowMark(ctx, r, l.keys, unread);
  return l;
}

// The aspects whose fingerprint differs; one missing on either side (a
// capture that failed, a mark from elsewhere) is no change.
std::vector<std::string> changes(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& now) {
  std::vector<std::string> out;
  for (const char* a : aspects) {
    auto b = before.find(a), n = now.find(a);
    if (b != before.end() && n != now.end() && b->second != n->second) out.push_back(a);
  }
  return out;
}

// An aspect a look could not see (its capture failed) keeps the last
// fingerprint seen of it, so that the next look that sees it compares
// against what was there before, and the outcome's mark still holds it.
void carry(const std::map<std::string, std::string>& before, Look& now) {
  for (const char* a : aspects)
    if (auto b = before.find(a); b != before.end()) now.mark.emplace(a, b->second);
}

std::map<std::string, std::string> markParam(const nlohmann::json& params) {
  std::map<std::string, std::string> out;
  auto it = params.find("since");
  if (it == params.end() || !it->is_object()) return out;
  for (const auto& [k, v] : it->items())
    if (v.is_string()) out[k] = v.get<std::string>();
  return out;
}

std::int64_t clampedParam(const nlohmann::json& params, const char* key, std::int64_t fallback,
                          std::int64_t lo, std::int64_t hi) {
  std::optional<double> v = numberParam(params, key);
  if (!v || std::isnan(*v)) return fallback;
  return std::clamp(truncate64(*v), lo, hi);
}

[[noreturn]] void finish(Look& l, std::vector<std::string> changed, bool timedOut,
                         std::int64_t waitedMs) {
  Outcome out = l.gone ? Outcome{{"ok", true}} : std::move(l.keys);
  if (l.gone) changed = {*l.gone};
  // Waiting on a workbench that is not there tells nothing: status does.
  if (l.gone == "workbench") out["advice"] = pollStatus;
  out["changes"] = std::move(changed);
  out["timedOut"] = timedOut;
  out["waitedMs"] = waitedMs;
  if (!l.gone) out["mark"] = l.mark;
  emit(std::move(out));
}

}  // namespace

void wait(Context& ctx) {
  nlohmann::json params = readParams(ctx);
  const std::int64_t timeoutMs =
      clampedParam(params, "timeoutMs", defaultTimeoutMs, 0, maxTimeoutMs);
  const std::int64_t intervalMs =
      clampedParam(params, "intervalMs", defaultIntervalMs, minIntervalMs, maxIntervalMs);
  auto unreadIt = params.find("unread");
  const bool unread = unreadIt != params.end() && unreadIt->is_boolean() && unreadIt->get<bool>();
  const std::map<std::string, std::string> since = markParam(params);

  // Time waited: the pauses as asked plus the looks as they took, so that a
  // desktop on a virtual clock waits as long, in its time, as a real one.
  std::int64_t waited = 0;
  auto timed = [&](auto&& f) {
    auto t0 = std::chrono::steady_clock::now();
    auto result = f();
    waited +=
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    return result;
  };

  Look base = timed([&] { return look(ctx, unread, true); });
  if (std::vector<std::string> c = changes(since, base.mark); !c.empty())
    finish(base, std::move(c), false, waited);
  carry(since, base);
  while (waited < timeoutMs) {
    if (ctx.onLook && !ctx.onLook(waited, timeoutMs)) fail("cancelled");
    const std::int64_t pause = std::min(intervalMs, timeoutMs - waited);
    sleepMs(ctx.desktop, pause);
    waited += pause;
    Look now = timed([&] { return look(ctx, unread); });
    if (now.gone) finish(now, {}, false, waited);
    carry(base.mark, now);
    if (std::vector<std::string> c = changes(base.mark, now.mark); !c.empty())
      finish(now, std::move(c), false, waited);
    base = std::move(now);
  }
  finish(base, {}, true, waited);
}

}  // namespace dunlin::commands
