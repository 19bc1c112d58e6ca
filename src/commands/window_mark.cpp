#include "commands/window_mark.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "commands/capture_policy.h"
#include "commands/lock_holder.h"
#include "reception/unread.h"
#include "seam/fnv.h"
#include "vision/digest.h"
#include "vision/ocr.h"

namespace dunlin::commands {
namespace {

std::string hex(std::uint64_t h) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

std::string digestOf(const std::string& text) {
  Fnv1a h;
  h.add(text);
  return hex(h.h);
}

}  // namespace

std::map<std::string, std::string> windowMark(Context& ctx, const Reception& r, Outcome& keys,
                                              bool unread) {
  Platform& p = ctx.desktop;
  std::map<std::string, std::string> mark;
  std::string order, sheet;
  for (const ConvEntry& c : r.convs) order += c.nick + '\n';
  if (r.sheet) {
    sheet = "sheet\n";
    for (const std::string& t : r.sheetTexts) sheet += t + '\n';
    for (const SheetButton& b : r.sheetButtons) sheet += b.title + '\n';
  }
  mark["header"] = digestOf(r.headerNick);
  mark["order"] = digestOf(order);
  mark["sheet"] = digestOf(sheet);
  mark["notice"] = digestOf(keys.contains("notice") ? keys["notice"].value("title", "") : "");

  std::vector<std::optional<int>> badges = badgeElements(p, r.convs);
  const bool elements =
      std::any_of(badges.begin(), badges.end(), [](const auto& n) { return n.has_value(); });
  // The counts by nick, whatever the order of the list ("order" tells that).
  std::vector<std::size_t> byNick(r.convs.size());
  for (std::size_t i = 0; i < byNick.size(); ++i) byNick[i] = i;
  std::stable_sort(byNick.begin(), byNick.end(),
                   [&](std::size_t a, std::size_t b) { return r.convs[a].nick < r.convs[b].nick; });
  if (elements) {
    std::string counts;
    for (std::size_t i : byNick)
      counts += r.convs[i].nick + '=' + std::to_string(badges[i].value_or(0)) + '\n';
    for (std::size_t i = 0; unread && i < badges.size(); ++i)
      keys["convs"][i]["unread"] = unreadJSON(badges[i], badgeInView(r.convs[i], r.frame()));
    mark["unread"] = digestOf(counts);
  }

  const double dx = r.frame().minX(), dy = r.frame().minY();
  std::optional<Rect> msgs;
  if (r.msgBox) msgs = Rect{r.msgBox->x - dx, r.msgBox->y - dy, r.msgBox->width, r.msgBox->height};
  std::vector<Rect> entries;
  if (!elements)
    for (std::size_t i : byNick) {
      const Rect& b = r.convs[i].box;
      entries.push_back({b.x - dx, b.y - dy, b.width, b.height});
    }
  if (msgs || !entries.empty()) {
    auto digests = std::make_shared<Digests>();
    OcrResult shot = ocr(p, nullptr, captureLockPolicy(ctx.state), {}, 1, {}, captureWaitLimit,
                         readDigests(msgs, entries, digests));
    if (shot.error) {
      keys["captureError"] = *shot.error;
      if (*shot.error == "capture-busy")
        if (auto holder = captureLockHolder(ctx.state.captureLockPath))
          keys["captureHolder"] = *holder;
    } else {
      if (digests->messages) mark["messages"] = hex(*digests->messages);
      // Badges only drawn: a change of the red where they stand.
      if (digests->badges) mark["unread"] = hex(*digests->badges);
    }
  }
  // What the reading could not read whole gives no fingerprint.
  const std::set<std::string>& partial = r.gaps.parts;
  if (partial.count("convs")) mark.erase("order"), mark.erase("unread");
  if (partial.count("header")) mark.erase("header");
  if (partial.count("sheet")) mark.erase("sheet");
  return mark;
}

}  // namespace dunlin::commands
