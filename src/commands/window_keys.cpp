#include "commands/window_keys.h"

#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "desktop/catalogue.h"
#include "desktop/element.h"
#include "vision/box_json.h"

namespace dunlin::commands {
namespace {

nlohmann::json box(const std::array<std::int64_t, 4>& b) { return {b[0], b[1], b[2], b[3]}; }

nlohmann::json inputInfo(Platform& p, const Reception& r, ReadGaps& gaps) {
  if (!r.input) return {{"found", false}};
  const AxRead read = readAnswered(p, *r.input, "AXValue");
  if (failedRead(read.err)) gaps.add("input", read.err);
  std::string value = textOf(read);
  return {{"found", true}, {"empty", value.empty()}, {"len", graphemeCount(value)}};
}

}  // namespace

Outcome windowKeys(Platform& p, const Reception& r) {
  ReadGaps gaps = r.gaps;
  Outcome out = {
      {"ok", true},         {"account", r.account},      {"header", r.headerNick},
      {"status", r.status}, {"win", boxJSON(r.frame())}, {"input", inputInfo(p, r, gaps)}};
  // A header that could not be read is not reported as no header.
  if (r.headerNick.empty() && gaps.parts.count("header")) out.erase("header");
  nlohmann::json convs = nlohmann::json::array();
  for (const ConvEntry& c : r.convs)
    convs.push_back({{"nick", c.nick}, {"box", box(r.rel(c.box))}});
  out["convs"] = std::move(convs);
  if (r.convBox) out["listBox"] = box(r.rel(*r.convBox));
  if (r.msgBox) out["msgBox"] = box(r.rel(*r.msgBox));
  if (r.sideBox) out["sideBox"] = box(r.rel(*r.sideBox));
  if (r.sheet) {
    std::vector<std::string> buttons;
    for (const SheetButton& b : r.sheetButtons) buttons.push_back(b.title);
    out["sheet"] = {{"texts", r.sheetTexts}, {"buttons", buttons}};
  }
  std::optional<App> app = appElement(p);
  bool active = app && app->running.active;
  out["active"] = active;
  if (app)
    if (std::optional<Element> notice = windows(p, app->el).notice(p))
      out["notice"] = noticeInfo(p, *notice, active);
  addGapKeys(out, gaps);
  return out;
}

}  // namespace dunlin::commands
