// "snapshot": the reception window as one acquisition sees it, and on request
// the text of chosen regions from one screenshot.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/recognizers.h"
#include "desktop/catalogue.h"
#include "desktop/element.h"
#include "desktop/keys.h"
#include "desktop/probes.h"
#include "host/capture_policy.h"
#include "host/dispatch.h"
#include "host/outcome.h"
#include "host/params.h"
#include "host/text.h"
#include "reception/acquire.h"
#include "vision/box_json.h"
#include "vision/line.h"
#include "vision/ocr.h"

namespace dunlin::commands {
namespace {

constexpr double defaultUp = 2;

// A list of lists of numbers, or nothing at all.
std::vector<Rect> cropParam(const nlohmann::json& params) {
  auto it = params.find("crops");
  if (it == params.end() || !it->is_array()) return {};
  for (const nlohmann::json& inner : *it) {
    if (!inner.is_array()) return {};
    for (const nlohmann::json& n : inner)
      if (!n.is_number()) return {};
  }
  return cropRects(*it);
}

nlohmann::json inputInfo(Platform& p, const Reception& r) {
  if (!r.input) return {{"found", false}};
  std::string value = str(p, *r.input, "AXValue");
  return {{"found", true}, {"empty", value.empty()}, {"len", graphemeCount(value)}};
}

// The requested regions that the window has, in window points.
Regions regionMap(const Reception& r, const std::vector<std::string>& wanted) {
  auto asked = [&](std::string_view name) {
    for (const std::string& w : wanted)
      if (w == name) return true;
    return false;
  };
  const std::pair<const char*, const std::optional<Rect>*> named[] = {
      {"msgs", &r.msgBox}, {"list", &r.convBox}, {"side", &r.sideBox}};
  Regions out;
  double dx = r.frame().minX(), dy = r.frame().minY();
  for (const auto& [name, rect] : named)
    if (asked(name) && *rect)
      out[name] = Rect{(*rect)->x - dx, (*rect)->y - dy, (*rect)->width, (*rect)->height};
  return out;
}

}  // namespace

void snapshot(Context& ctx) {
  Platform& p = ctx.desktop;
  nlohmann::json params = readParams(ctx);
  std::vector<std::string> wanted = stringListParam(params, "ocr");
  double up = numberParam(params, "up").value_or(defaultUp);
  std::optional<double> wakeMs = numberParam(params, "wakeMs");

  Reception r = reception(p);
  Outcome out = {{"ok", true},         {"account", r.account},      {"header", r.headerNick},
                 {"status", r.status}, {"win", boxJSON(r.frame())}, {"input", inputInfo(p, r)}};
  nlohmann::json convs = nlohmann::json::array();
  for (const ConvEntry& c : r.convs) convs.push_back({{"nick", c.nick}, {"box", r.rel(c.box)}});
  out["convs"] = std::move(convs);
  if (r.convBox) out["listBox"] = r.rel(*r.convBox);
  if (r.msgBox) out["msgBox"] = r.rel(*r.msgBox);
  if (r.sideBox) out["sideBox"] = r.rel(*r.sideBox);
  if (r.sheet) {
    std::vector<std::string> buttons;
    for (const SheetButton& b : r.sheetButtons) buttons.push_back(b.title);
    out["sheet"] = {{"texts", r.sheetTexts}, {"buttons", buttons}};
  }

  Regions regions = regionMap(r, wanted);

  std::optional<App> app = appElement(p);
  bool active = app && app->running.active;
  out["active"] = active;
  if (app)
    if (std::optional<Element> notice = windows(p, app->el).notice(p))
      out["notice"] = noticeInfo(p, *notice, active);

  // Wakes a background workbench so that it draws the window before the capture.
  if (wakeMs && *wakeMs >= 0 && !active && !regions.empty()) {
    focusReception(p, r.win());
    sleepMs(p, truncate64(*wakeMs));
    out["woke"] = true;
  }

  std::vector<Rect> crops = cropParam(params);
  if (regions.empty()) emit(std::move(out));

  auto started = std::chrono::steady_clock::now();
  OcrResult seen = ocr(p, recognizers(ctx), captureLockPolicy(ctx.state), regions, up, crops);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  if (!seen.error) {
    nlohmann::json blocks = nlohmann::json::array();
    for (const Rect& b : seen.blocks) blocks.push_back(boxJSON(b));
    out["blocks"] = std::move(blocks);
    if (!crops.empty()) out["crops"] = std::move(seen.crops);
  }
  out["ocrMs"] = truncate64(took.count() * 1000);
  if (seen.error) {
    out["ocrError"] = *seen.error;
    out["screenTrusted"] = p.screenCapturePreflight();
    out["front"] = p.frontmostBundleId().value_or("");
    out["floating"] = floatingOwners(p);
  }
  for (const auto& [name, lines] : seen.lines) out[name] = linesJSON(lines);
  emit(std::move(out));
}

}  // namespace dunlin::commands
