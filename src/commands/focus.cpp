// "focus" and "reception": bring the reception window into a usable state
// without reading its contents.
#include <optional>
#include <string_view>

#include "base/outcome.h"
#include "commands/commands.h"
#include "desktop/catalogue.h"
#include "desktop/element.h"
#include "desktop/keys.h"
#include "desktop/walk.h"
#include "reception/acquire.h"

namespace dunlin::commands {
namespace {

constexpr int receptionPolls = 20;
constexpr std::int64_t receptionPollMs = 300;

// The first button titled exactly "接待中心" down to four levels below the
// workbench window, in walk order.
std::optional<Element> receptionButton(Platform& p, const Element& workbench) {
  static constexpr std::string_view title[] = {"AXTitle"};
  std::optional<Element> found;
  walk(p, workbench, 0, 3, title, [&](const Visit& v) {
    if (!found && v.role == "AXButton" && textOf(v.attrs[0]) == "接待中心") found = v.el;
  });
  return found;
}

}  // namespace

void focus(Context& ctx) {
  Platform& p = ctx.desktop;
  const Reception r = reception(p);
  // Not checked: a command that needs the focus verifies its own effect.
  focusReception(p, r.win());
  emit({{"ok", true}, {"step", "focused"}});
}

void reception(Context& ctx) {
  Platform& p = ctx.desktop;
  requireTrust(p);
  const std::optional<App> app = appElement(p);
  if (!app) fail("not-running");
  const Windows w = windows(p, app->el);
  if (w.broken) fail("ax-broken");
  if (w.reception()) emit({{"ok", true}, {"step", "already"}});
  const std::optional<Element> workbench = w.workbench();
  if (!workbench) fail("no-workbench", {{"titles", w.titles()}});

  const std::optional<Element> button = receptionButton(p, *workbench);
  if (!button || !press(p, *button)) fail("no-button");

  for (int poll = 0; poll < receptionPolls; ++poll) {
    sleepMs(p, receptionPollMs);
    if (windows(p, app->el).reception()) emit({{"ok", true}, {"step", "opened"}});
  }
  fail("not-opened");
}

}  // namespace dunlin::commands
