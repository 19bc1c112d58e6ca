#include "reception/acquire.h"

#include "desktop/catalogue.h"
#include "host/outcome.h"
#include "reception/inspect.h"

namespace dunlin {

Reception reception(Platform& p) {
  if (!p.axTrusted()) fail("no-ax-permission");
  std::optional<App> app = appElement(p);
  if (!app) fail("not-running");
  Windows w = windows(p, app->el);
  if (w.broken) fail("ax-broken", {{"titles", w.titles()}});

  const WindowEntry* win = nullptr;
  for (const WindowEntry& e : w.all)
    if (isReceptionTitle(e.title)) {
      win = &e;
      break;
    }
  if (!win) fail("no-reception-window", {{"titles", w.titles()}});

  // The catalogue has just read the title; it is not asked again.
  Reception r = inspect(p, win->el, win->title);
  if (r.sheet) return r;

  std::optional<Element> dialog = w.dialog(p);
  if (!dialog) return r;
  Reception withDialog = r;
  readSheet(p, *dialog, withDialog);
  return withDialog.sheetButtons.empty() ? r : withDialog;
}

}  // namespace dunlin
