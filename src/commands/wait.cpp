// "wait": returns as soon as something a bot cares about changes in the
// reception window, or after "timeoutMs". Each look is one acquisition of the
// window (the tree: header, entries, badges, sheet, notice) and one capture
// whose message region and badges are fingerprinted, never recognised.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/window_keys.h"
#include "desktop/keys.h"
#include "host/capture_policy.h"
#include "host/dispatch.h"
#include "host/outcome.h"
#include "host/params.h"
#include "reception/acquire.h"
#include "reception/unread.h"
#include "seam/fnv.h"
#include "vision/digest.h"
#include "vision/ocr.h"

namespace dunlin::commands {
namespace {

constexpr std::int64_t defaultTimeoutMs = 30'000, maxTimeoutMs = 600'000;
constexpr std::int64_t defaultIntervalMs = 500, minIntervalMs = 50, maxIntervalMs = 10'000;

// The change words, in the order an outcome lists them.
constexpr const char* aspects[] = {"messages", "unread", "order", "header", "sheet", "notice"};

std::string hex(std::uint64_t h) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

std::string digestOf(const std::string& text) {
  Fnv1a h;
  h.add(text);
  return hex(h.h);
}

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
    if (first || !l.gone) throw;
    return l;
  }
  const Reception& r = *got;
  l.keys = windowKeys(p, r);

  std::string order, sheet;
  for (const ConvEntry& c : r.convs) order += c.nick + '\n';
  if (r.sheet) {
    sheet = "sheet\n";
    for (const std::string& t : r.sheetTexts) sheet += t + '\n';
    for (const SheetButton& b : r.sheetButtons) sheet += b.title + '\n';
  }
  l.mark["header"] = digestOf(r.headerNick);
  l.mark["order"] = digestOf(order);
  l.mark["sheet"] = digestOf(sheet);
  l.mark["notice"] = digestOf(l.keys.contains("notice") ? l.keys["notice"].value("title", "") : "");

  std::vector<std::optional<int>> badges = badgeElements(p, r.convs);
  const bool elements =
      std::any_of(badges.begin(), badges.end(), [](const auto& n) { return n.has_value(); });
  if (elements) {
    std::string counts;
    for (std::size_t i = 0; i < badges.size(); ++i) {
      counts += r.convs[i].nick + '=' + std::to_string(badges[i].value_or(0)) + '\n';
      if (unread)
        l.keys["convs"][i]["unread"] = unreadJSON(badges[i], badgeInView(r.convs[i], r.frame()));
    }
    l.mark["unread"] = digestOf(counts);
  }

  const double dx = r.frame().minX(), dy = r.frame().minY();
  std::optional<Rect> msgs;
  if (r.msgBox) msgs = Rect{r.msgBox->x - dx, r.msgBox->y - dy, r.msgBox->width, r.msgBox->height};
  std::vector<Rect> entries;
  if (!elements)
    for (const ConvEntry& c : r.convs)
      entries.push_back({c.box.x - dx, c.box.y - dy, c.box.width, c.box.height});
  if (msgs || !entries.empty()) {
    auto digests = std::make_shared<Digests>();
    OcrResult shot = ocr(p, nullptr, captureLockPolicy(ctx.state), {}, 1, {}, captureWaitLimit,
                         readDigests(msgs, entries, digests));
    if (shot.error) {
      l.keys["captureError"] = *shot.error;
    } else {
      if (digests->messages) l.mark["messages"] = hex(*digests->messages);
      // Badges only drawn: a change of the red where they stand.
      if (digests->badges) l.mark["unread"] = hex(*digests->badges);
    }
  }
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
  while (waited < timeoutMs) {
    if (ctx.onLook && !ctx.onLook(waited, timeoutMs)) fail("cancelled");
    const std::int64_t pause = std::min(intervalMs, timeoutMs - waited);
    sleepMs(ctx.desktop, pause);
    waited += pause;
    Look now = timed([&] { return look(ctx, unread); });
    if (now.gone) finish(now, {}, false, waited);
    if (std::vector<std::string> c = changes(base.mark, now.mark); !c.empty())
      finish(now, std::move(c), false, waited);
    base = std::move(now);
  }
  finish(base, {}, true, waited);
}

}  // namespace dunlin::commands
