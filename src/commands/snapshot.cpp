// "snapshot": the reception window as one acquisition sees it, and on request
// the text of chosen regions from one screenshot.
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/outcome.h"
#include "base/params.h"
#include "base/text.h"
#include "commands/capture_policy.h"
#include "commands/commands.h"
#include "commands/lock_holder.h"
#include "commands/read_params.h"
#include "commands/recognizers.h"
#include "commands/window_keys.h"
#include "commands/window_mark.h"
#include "desktop/catalogue.h"
#include "desktop/element.h"
#include "desktop/keys.h"
#include "desktop/probes.h"
#include "reception/acquire.h"
#include "reception/unread.h"
#include "vision/badges.h"
#include "vision/box_json.h"
#include "vision/line.h"
#include "vision/messages.h"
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

// true only when the parameter is the JSON literal true.
bool flagParam(const nlohmann::json& params, std::string_view key) {
  auto it = params.find(key);
  return it != params.end() && it->is_boolean() && it->get<bool>();
}

// Both readings, one after the other; either may be missing.
AlsoRead both(AlsoRead a, AlsoRead b) {
  if (!a) return b;
  if (!b) return a;
  return [a, b](const Bitmap& image, double scale, const CaptureResult& read,
                const std::shared_ptr<RecognizerPool>& pool) {
    a(image, scale, read, pool);
    b(image, scale, read, pool);
  };
}

// `counts` in entry order, nullopt where an entry shows no badge.
void setUnread(Outcome& out, const Reception& r, const std::vector<std::optional<int>>& counts) {
  for (std::size_t i = 0; i < counts.size() && i < out["convs"].size() && i < r.convs.size(); ++i)
    out["convs"][i]["unread"] = unreadJSON(counts[i], badgeInView(r.convs[i], r.frame()));
}

std::vector<std::optional<int>> drawnCounts(const std::vector<int>& counts) {
  std::vector<std::optional<int>> out;
  for (int n : counts) out.push_back(n > 0 ? std::optional<int>(n) : std::nullopt);
  return out;
}

}  // namespace

void snapshot(Context& ctx) {
  Platform& p = ctx.desktop;
  nlohmann::json params = readParams(ctx);
  std::vector<std::string> wanted = stringListParam(params, "ocr");
  double up = numberParam(params, "up").value_or(defaultUp);
  std::optional<double> wakeMs = numberParam(params, "wakeMs");
  const bool grouped = flagParam(params, "messages");
  if (grouped) wanted.push_back("msgs");  // the messages are made of its lines

  Reception r = reception(p);
  Outcome out = windowKeys(p, r);
  // What a later wait compares with (its "since"), and the notice's texts.
  if (flagParam(params, "mark")) out["mark"] = windowMark(ctx, r, out, false);
  if (flagParam(params, "noticeTexts") && out.contains("notice"))
    if (std::optional<App> app = appElement(p))
      if (std::optional<Element> notice = windows(p, app->el).notice(p))
        out["notice"]["texts"] = noticeTexts(p, *notice);
  const bool active = out["active"].get<bool>();
  Regions regions = regionMap(r, wanted);

  // Unread counts: from badge elements where the window has any, else from
  // the capture.
  auto badgeCounts = std::make_shared<std::vector<int>>();
  AlsoRead readUnread;
  if (flagParam(params, "unread")) {
    std::vector<std::optional<int>> elements = badgeElements(p, r.convs);
    if (std::any_of(elements.begin(), elements.end(),
                    [](const auto& n) { return n.has_value(); })) {
      setUnread(out, r, elements);
    } else {
      std::vector<Rect> entries;
      for (const ConvEntry& c : r.convs)
        entries.push_back(
            {c.box.x - r.frame().minX(), c.box.y - r.frame().minY(), c.box.width, c.box.height});
      if (!ctx.digitRecognizers) ctx.digitRecognizers = makeDigitPool();
      readUnread = readBadges(std::move(entries), badgeCounts, ctx.digitRecognizers);
    }
  }

  // Wakes a background workbench so that it draws the window before the capture.
  if (wakeMs && *wakeMs >= 0 && !active && (!regions.empty() || readUnread)) {
    focusReception(p, r.win());
    sleepMs(p, truncate64(*wakeMs));
    out["woke"] = true;
  }

  std::vector<Rect> crops = cropParam(params);
  if (regions.empty() && readUnread) {
    // The badges alone: a capture of their own, reported apart from recognition.
    OcrResult seen =
        ocr(p, nullptr, captureLockPolicy(ctx.state), {}, up, {}, captureWaitLimit, readUnread);
    if (seen.error)
      out["unreadError"] = *seen.error;
    else
      setUnread(out, r, drawnCounts(*badgeCounts));
  }
  if (regions.empty()) emit(std::move(out));

  auto messages = std::make_shared<std::vector<ChatMessage>>();
  AlsoRead alsoRead;
  if (grouped && regions.count("msgs")) alsoRead = readMessages(regions.at("msgs"), messages);
  alsoRead = both(alsoRead, readUnread);
  auto started = std::chrono::steady_clock::now();
  OcrResult seen = ocr(p, recognizers(ctx), captureLockPolicy(ctx.state), regions, up, crops,
                       captureWaitLimit, alsoRead);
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
    if (*seen.error == "capture-busy")
      if (auto holder = captureLockHolder(ctx.state.captureLockPath))
        out["captureHolder"] = *holder;
    out["screenTrusted"] = p.screenCapturePreflight();
    out["front"] = p.frontmostBundleId().value_or("");
    out["floating"] = floatingOwners(p);
  }
  for (const auto& [name, lines] : seen.lines) out[name] = linesJSON(lines);
  if (grouped && regions.count("msgs") && !seen.error) out["messages"] = messagesJSON(*messages);
  if (readUnread && !seen.error) setUnread(out, r, drawnCounts(*badgeCounts));
  emit(std::move(out));
}

}  // namespace dunlin::commands
