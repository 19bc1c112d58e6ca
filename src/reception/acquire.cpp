#include "reception/acquire.h"

#include <algorithm>

#include "base/outcome.h"
#include "desktop/catalogue.h"
#include "desktop/keys.h"
#include "reception/inspect.h"

namespace dunlin {
namespace {

// Readings of the window at most, and the time after which no further one
// begins: a stale list or a passing refusal clears in a moment; a workbench
// that stays unreadable longer is reported as such.
constexpr int readTries = 3;
constexpr std::uint64_t readBudgetMicros = 8'000'000;
// A reading that took this long ended on a time-out: the next one waits for
// the desktop's link to take calls again.
constexpr std::uint64_t slowReadingMicros = 2'000'000;

std::uint64_t since(Platform& p, std::uint64_t t0) {
  std::uint64_t now = p.clockMicros();
  return now > t0 ? now - t0 : 0;
}

// One reading. A window list with unreadable entries that hides the
// reception window sets `titlesUnread` (the code) before the failure.
Reception readOnce(Platform& p, std::int32_t& titlesUnread) {
  titlesUnread = 0;
  requireTrust(p);
  std::optional<App> app = appElement(p);
  if (!app) fail("not-running");
  Windows w = windows(p, app->el);
  titlesUnread = w.unreadable;
  if (w.broken) fail("ax-broken", {{"titles", w.titles()}});

  const WindowEntry* win = nullptr;
  for (const WindowEntry& e : w.all)
    if (isReceptionTitle(e.title)) {
      win = &e;
      break;
    }
  if (!win) fail("no-reception-window", {{"titles", w.titles()}});
  titlesUnread = 0;

  // The catalogue has just read the title; it is not asked again.
  Reception r = inspect(p, win->el, win->title);
  if (r.sheet) return r;

  std::optional<Element> dialog = w.dialog(p);
  if (!dialog) return r;
  Reception withDialog = r;
  readSheet(p, *dialog, withDialog);
  return withDialog.sheetButtons.empty() ? r : withDialog;
}

}  // namespace

void requireTrust(Platform& p) {
  if (p.axTrusted()) return;
  if (std::optional<std::string> at = p.unreachableAt())
    fail("desktop-unreachable", {{"desktop", *at}});
  fail("no-ax-permission");
}

Reception reception(Platform& p) {
  const std::uint64_t t0 = p.clockMicros();
  std::optional<Reception> best;
  for (int tries = 1;; ++tries) {
    const std::uint64_t started = p.clockMicros();
    // No further reading after the last, or when one as slow again as this
    // one would end past the budget.
    auto enough = [&] {
      const std::uint64_t took = since(p, started);
      return tries >= readTries ||
             since(p, t0) + (took >= slowReadingMicros ? took : 0) >= readBudgetMicros;
    };
    std::int32_t titlesUnread = 0;
    try {
      Reception r = readOnce(p, titlesUnread);
      r.tries = tries;
      // Reads that failed in a reading of seconds ran into a time-out.
      if (r.gaps.any() && !r.gaps.why.count("too-long") && since(p, started) >= slowReadingMicros)
        r.gaps.why.insert("time-out");
      // A window too big to read in time is not read again.
      if (!r.gaps.any() || r.gaps.why.count("too-long")) return r;
      best = std::move(r);
    } catch (Done& d) {
      // A re-reading that cannot even reach the window says nothing about
      // it: the reading before stands, with its gaps.
      if (best) return std::move(*best);
      if (!titlesUnread) throw;
      if (enough()) {
        d.obj["partial"] = {"titles"};
        d.obj["partialWhy"] = {gapWhy(titlesUnread)};
        throw;
      }
    }
    if (best && enough()) return std::move(*best);
    sleepMs(p, since(p, started) >= slowReadingMicros ? 1200 : 150 * tries);
  }
}

Reception receptionToAct(Platform& p, const std::set<std::string>& needed) {
  Reception r = reception(p);
  std::vector<std::string> missing;
  std::set_intersection(r.gaps.parts.begin(), r.gaps.parts.end(), needed.begin(), needed.end(),
                        std::back_inserter(missing));
  if (!missing.empty())
    fail("read-incomplete",
         {{"partial", r.gaps.parts}, {"partialWhy", r.gaps.why}, {"tries", r.tries}});
  return r;
}

}  // namespace dunlin
