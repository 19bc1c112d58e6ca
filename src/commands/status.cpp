// "status": the cheap report of the environment; works while the screen is locked.
#include "base/outcome.h"
#include "commands/commands.h"
#include "desktop/catalogue.h"
#include "desktop/element.h"
#include "desktop/screen_lock.h"

namespace dunlin::commands {
namespace {

// Falls back to an empty string when the app has no bundle URL, no readable info or no string
// version, so "version" is a string in the report either way.
std::string versionOf(Platform& p, const RunningApp& app) {
  if (!app.bundleURL) return "";
  std::optional<nlohmann::json> info = p.bundleInfo(*app.bundleURL);
  if (!info || !info->is_object()) return "";
  auto v = info->find("CFBundleShortVersionString");
  return (v != info->end() && v->is_string()) ? v->get<std::string>() : "";
}

}  // namespace

void status(Context& ctx) {
  Platform& p = ctx.desktop;
  std::optional<App> app = appElement(p);
  if (!app) {
    Outcome out = {{"ok", true},
                   {"running", false},
                   {"axTrusted", p.axTrusted()},
                   {"screenTrusted", p.screenCapturePreflight()},
                   {"screenLocked", screenLocked(p)}};
    // No desktop answered: the facts above are no desktop's, not a refusal.
    if (std::optional<std::string> at = p.unreachableAt()) out["desktopUnreachable"] = *at;
    // emit must not return here: the code below dereferences `app`, which is empty on this path.
    emit(std::move(out));
  }

  Outcome out = {{"ok", true},
                 {"running", true},
                 {"pid", app->running.pid},
                 {"version", versionOf(p, app->running)},
                 {"axTrusted", p.axTrusted()},
                 {"screenTrusted", p.screenCapturePreflight()},
                 {"active", app->running.active},
                 {"screenLocked", screenLocked(p)}};

  // Windows are looked at only with accessibility trust. Without it the keys set here are missing
  // from the report rather than false, so a reader can tell "no reception window" from "not
  // known".
  if (p.axTrusted()) {
    Windows w = windows(p, app->el);
    std::vector<std::string> titles = w.titles();
    bool login = false;
    // One title containing the word is enough, wherever in the title it stands.
    for (const std::string& t : titles) login = login || t.find("登录") != std::string::npos;
    std::optional<Element> reception = w.reception();
    std::optional<Element> workbench = w.workbench();
    out["windows"] = titles;
    out["axBroken"] = w.broken;
    out["reception"] = reception.has_value();
    out["workbench"] = workbench.has_value();
    out["login"] = login;
    // The reception window is preferred for the account; with neither window the key is left out.
    if (std::optional<Element> win = reception ? reception : workbench)
      out["account"] = windowAccount(p, *win, str(p, *win, "AXTitle"));
  }
  emit(std::move(out));
}

}  // namespace dunlin::commands
