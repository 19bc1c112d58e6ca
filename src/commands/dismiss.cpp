// "dismiss": answers a sheet over the reception window, or closes the system
// notice window, pressing one button at most.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/outcome.h"
#include "commands/commands.h"
#include "commands/read_params.h"
#include "desktop/catalogue.h"
#include "desktop/element.h"
#include "desktop/keys.h"
#include "reception/acquire.h"
#include "reception/read_gaps.h"
#include "reception/sheet_check.h"

namespace dunlin::commands {
namespace {

constexpr int noticeLooks = 10;
constexpr std::int64_t noticeLookMs = 200;
// Gives the workbench time to react before the next command reads the window.
constexpr std::int64_t afterSheetPressMs = 800;

constexpr std::string_view restorePhrase = "是否需要打开之前的消息";

// The notice is a window of its own: the reception window is never read here,
// so a missing or covered reception window does not stand in the way.
[[noreturn]] void closeNotice(Platform& p) {
  requireTrust(p);
  const std::optional<App> app = appElement(p);
  if (!app) fail("not-running");
  const std::optional<Element> notice = windows(p, app->el).notice(p);
  if (!notice) emit({{"ok", true}, {"step", "no-notice"}});

  const std::optional<AxValue> close = attr(p, *notice, "AXCloseButton");
  const Element* button = close ? close->get<Element>() : nullptr;
  if (!button) fail("no-button");
  // A refused press shows up below as a notice that stays.
  press(p, *button);

  for (int look = 0; look < noticeLooks; ++look) {
    sleepMs(p, noticeLookMs);
    if (!windows(p, app->el).notice(p)) emit({{"ok", true}, {"step", "closed"}});
  }
  fail("still-open");
}

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ' ';
    out += texts[i];
  }
  return out;
}

}  // namespace

void dismiss(Context& ctx) {
  Platform& p = ctx.desktop;
  const nlohmann::json params = readParams(ctx);
  auto it = params.find("kind");
  const std::string kind = it != params.end() && it->is_string() ? it->get<std::string>() : "";
  if (kind == "notice") closeNotice(p);

  // An exact button title of the caller's own, for sheets the kinds do not
  // know; it stands in for the kind's title.
  auto given = params.find("button");
  const std::optional<std::string> button = given != params.end() && given->is_string()
                                                ? std::optional(given->get<std::string>())
                                                : std::nullopt;

  // The button is chosen by the sheet's texts: only from a sheet read whole.
  const Reception r = receptionToAct(p, {"sheet"});
  if (!r.sheet) emit({{"ok", true}, {"step", "no-sheet"}});
  const nlohmann::json dialog = r.sheetTexts;

  std::string title;
  if (button) {
    title = *button;
  } else if (kind == "restore") {
    if (joined(r.sheetTexts).find(restorePhrase) == std::string::npos)
      fail("unknown-sheet", {{"dialog", dialog}});
    title = "确认";
  } else if (kind == "back") {
    title = "返回修改";
  } else {
    fail("bad-params");
  }

  const SheetButton* chosen = nullptr;
  for (const SheetButton& b : r.sheetButtons)
    if (b.title == title) {
      chosen = &b;
      break;
    }
  if (!chosen && button) {
    // What the caller could have pressed instead.
    nlohmann::json titles = nlohmann::json::array();
    for (const SheetButton& b : r.sheetButtons) titles.push_back(b.title);
    fail("no-button", {{"dialog", dialog}, {"buttons", titles}});
  }
  if (!chosen) fail("no-button", {{"dialog", dialog}});
  // Looked at again at the instant of pressing: a sheet that went, or was
  // replaced by another, is not answered with this one's button; nor is one
  // this look could not read whole, which may have gone or changed unseen.
  const SheetLook look = lookForSheet(p, r.win());
  if (look.gaps.any())
    fail("read-incomplete", {{"partial", look.gaps.parts},
                             {"partialWhy", look.gaps.why},
                             {"tries", look.looks},
                             {"dialog", dialog}});
  const std::optional<SheetSeen>& still = look.seen;
  if (!still || still->texts != r.sheetTexts)
    fail("sheet-changed",
         {{"dialog", dialog}, {"now", still ? nlohmann::json(still->texts) : nlohmann::json()}});
  // Not checked: "pressed" reports the press, not that the sheet went away.
  press(p, chosen->el);
  sleepMs(p, afterSheetPressMs);
  emit({{"ok", true}, {"step", "pressed"}, {"button", title}, {"dialog", dialog}});
}

}  // namespace dunlin::commands
