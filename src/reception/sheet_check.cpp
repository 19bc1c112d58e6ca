/*
 * Looks for a sheet among the window's direct children, then for a modal dialog in the window
 * list. Either is read by readSheet into a throwaway record, whose texts and gaps are kept. The
 * repeated look runs this again after a quick look with gaps.
 */
#include "reception/sheet_check.h"

#include "desktop/catalogue.h"
#include "desktop/element.h"
#include "reception/inspect.h"

namespace dunlin {

std::optional<SheetSeen> sheetShown(Platform& p, const Element& win, ReadGaps* gaps) {
  auto gap = [&](std::int32_t err) {
    if (gaps && failedRead(err)) gaps->add("sheet", err);
  };
  auto read = [&](const Element& sheet) {
    // readSheet uses no frame, so an empty one will do.
    Reception seen(win, Rect{});
    readSheet(p, sheet, seen);
    if (gaps) gaps->add(seen.gaps);
    return seen;
  };
  const AxRead children = readAnswered(p, win, "AXChildren");
  gap(children.err);
  for (const Element& child : elementsOf(children)) {
    const AxRead childRole = readAnswered(p, child, "AXRole");
    gap(childRole.err);
    if (textOf(childRole) == "AXSheet") return SheetSeen{read(child).sheetTexts};
  }
  std::optional<App> app = appElement(p);
  if (!app) return std::nullopt;
  std::optional<Element> dialog = windows(p, app->el).dialog(p);
  if (!dialog) return std::nullopt;
  Reception seen = read(*dialog);
  // A dialog without a titled button is no sheet, but its gaps stay recorded.
  if (seen.sheetButtons.empty()) return std::nullopt;
  return SheetSeen{seen.sheetTexts};
}

SheetLook lookForSheet(Platform& p, const Element& win, int times) {
  // A look slower than this met the platform's time-out.
  constexpr std::uint64_t slowLookMicros = 1'000'000;
  SheetLook out;
  for (bool quick = true; quick && out.looks < times && (out.looks == 0 || out.gaps.any());
       ++out.looks) {
    const std::uint64_t t0 = p.clockMicros();
    // Emptied so that a whole look ends the loop despite earlier gaps.
    out.gaps = ReadGaps{};
    out.seen = sheetShown(p, win, &out.gaps);
    quick = p.clockMicros() - t0 < slowLookMicros;
  }
  return out;
}

}  // namespace dunlin
