/*
 * Carries an event from arrival to log entry. The work is wrapped in a closure that runs at once
 * or waits on the agenda; it checks for refusal, then calls the handler, logs and lets reactions
 * follow. Refusal is judged when the closure runs, so focus and dialogs count as they stand then.
 */
#include "event_queue.h"

#include <algorithm>

#include "focus.h"
#include "reactions.h"
#include "seam/platform.h"

namespace dunlin::sim {
namespace {

// Why the workbench does not handle the event, or nothing.
std::optional<std::string> refusal(World& w, const Incoming& e) {
  // A skip uses up one match and leaves the event to later drops; a negative count never runs out.
  // With skip 2 and count 1, the third match is dropped and the fourth passes.
  for (Drop& d : w.scene.drops) {
    if (d.count == 0 || !matches(d.when, e)) continue;
    if (d.skip > 0) {
      --d.skip;
      continue;
    }
    if (d.count > 0) --d.count;
    return "fault";
  }
  App* app = appOfPid(w.scene, e.pid);
  if (!app) return std::nullopt;
  if (e.on == Trigger::On::key && app->backgroundKeysIgnored && !app->active) return "background";
  if (app->focusRouting && e.on != Trigger::On::write && modalShown(*app)) {
    const Window* target =
        e.on == Trigger::On::key ? focusedWindow(*app) : windowOfId(w.scene, e.window);
    if (target && std::holds_alternative<ReceptionScene>(target->content)) return "modal";
  }
  return std::nullopt;
}

}  // namespace

bool matches(const Trigger& t, const Incoming& e) {
  // A ret trigger goes by isReturn alone, whatever kind the event is.
  if (t.on == Trigger::On::ret ? !e.isReturn : t.on != e.on) return false;
  return (!t.pid || *t.pid == e.pid) && (!t.code || *t.code == e.code) &&
         (!t.down || *t.down == e.down) && (!t.command || *t.command == e.command) &&
         (!t.path || *t.path == e.path) && (!t.name || *t.name == e.name) &&
         (!t.title || *t.title == e.title);
}

std::int32_t receive(World& w, const Incoming& e, nlohmann::json entry, Handler handle) {
  const App* app = appOfPid(w.scene, e.pid);
  const bool lags = app && app->lag > 0;
  if (lags) entry["received"] = static_cast<double>(w.nowMicros) / 1e6;
  auto run = [e, entry, handle = std::move(handle)](World& w) mutable -> std::int32_t {
    if (auto why = refusal(w, e)) {
      entry["dropped"] = *why;
      if (e.on != Trigger::On::key) entry["result"] = axerr::success;
      w.log(std::move(entry));
      return axerr::success;
    }
    std::optional<std::int32_t> result = handle(w);
    if (result) entry["result"] = *result;
    w.log(std::move(entry));
    react(w, e);
    w.changed();
    return result.value_or(axerr::success);
  };
  if (!lags) return run(w);
  std::int64_t& busy = w.busyUntil[e.pid];
  // Taking the later time keeps events in order when the lag shrinks: after one due at 1.5 s, an
  // event at 1.2 s with lag 0.1 still waits until 1.5.
  busy = std::max(w.nowMicros + toMicros(app->lag), busy);
  w.agenda.plan(busy, [run](World& w) mutable { run(w); });
  return axerr::success;
}

}  // namespace dunlin::sim
