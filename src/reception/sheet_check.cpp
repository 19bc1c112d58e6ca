#include "reception/sheet_check.h"

#include "desktop/catalogue.h"
#include "desktop/element.h"
#include "reception/inspect.h"

namespace dunlin {

std::optional<SheetSeen> sheetShown(Platform& p, const Element& win) {
  for (const Element& child : kids(p, win))
    if (role(p, child) == "AXSheet") {
      Reception seen(win, Rect{});
      readSheet(p, child, seen);
      return SheetSeen{seen.sheetTexts};
    }
  std::optional<App> app = appElement(p);
  if (!app) return std::nullopt;
  std::optional<Element> dialog = windows(p, app->el).dialog(p);
  if (!dialog) return std::nullopt;
  Reception seen(win, Rect{});
  readSheet(p, *dialog, seen);
  if (seen.sheetButtons.empty()) return std::nullopt;
  return SheetSeen{seen.sheetTexts};
}

}  // namespace dunlin
