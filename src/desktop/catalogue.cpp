#include "desktop/catalogue.h"

#include <algorithm>
#include <array>

#include "desktop/element.h"
#include "desktop/probes.h"
#include "desktop/walk.h"
#include "seam/qianniu.h"
#include "seam/title_tail.h"

namespace dunlin {

std::optional<RunningApp> runningQianniu(Platform& p) {
  std::vector<RunningApp> apps = p.runningApplications(bundleId);
  if (apps.empty()) return std::nullopt;
  return apps.front();
}

std::optional<App> appElement(Platform& p) {
  std::optional<RunningApp> running = runningQianniu(p);
  if (!running) return std::nullopt;
  return App{p.applicationElement(running->pid), *running};
}

bool isReceptionTitle(std::string_view title) {
  for (std::string_view tail : receptionTails)
    if (endsWithWhole(title, tail)) return true;
  return false;
}

bool isWorkbenchTitle(std::string_view title) { return endsWithWhole(title, workbenchTail); }

std::string accountInTitle(std::string_view title) {
  static constexpr std::array<std::string_view, 3> suffixes = {"-接待中心", "-接待台",
                                                               "-千牛工作台"};
  for (std::string_view suffix : suffixes)
    if (endsWithWhole(title, suffix))
      return std::string(title.substr(0, title.size() - suffix.size()));
  return "";
}

std::optional<Element> Windows::reception() const {
  for (const WindowEntry& w : all)
    if (isReceptionTitle(w.title)) return w.el;
  return std::nullopt;
}

std::optional<Element> Windows::workbench() const {
  for (const WindowEntry& w : all)
    if (isWorkbenchTitle(w.title)) return w.el;
  return std::nullopt;
}

std::vector<std::string> Windows::titles() const {
  std::vector<std::string> out;
  out.reserve(all.size());
  for (const WindowEntry& w : all) out.push_back(w.title);
  return out;
}

std::optional<Element> Windows::dialog(Platform& p) const {
  for (const WindowEntry& w : all) {
    if (str(p, w.el, "AXSubrole") != "AXDialog") continue;
    AxRead modal = p.copyAttribute(w.el, "AXModal");
    const AxNumber* n = modal.ok() ? modal.value.get<AxNumber>() : nullptr;
    if (n == nullptr || !n->isTrue()) continue;
    if (isReceptionTitle(w.title) || isWorkbenchTitle(w.title)) continue;
    return w.el;
  }
  return std::nullopt;
}

std::optional<Element> Windows::notice(Platform& p) const {
  for (const WindowEntry& w : all) {
    if (w.title != noticeTitle) continue;
    AxRead minimized = p.copyAttribute(w.el, "AXMinimized");
    const AxNumber* n = minimized.ok() ? minimized.value.get<AxNumber>() : nullptr;
    if (n != nullptr && n->isTrue()) continue;
    return w.el;
  }
  return std::nullopt;
}

Windows windows(Platform& p, const Element& app) {
  Windows out;
  const AxRead windowList = readAnswered(p, app, "AXWindows");
  if (failedRead(windowList.err)) out.unreadable = windowList.err;
  std::vector<Element> listed = elementsOf(windowList);
  if (listed.empty()) return out;
  static constexpr std::array<std::string_view, 2> names = {"AXRole", "AXTitle"};
  for (const Element& el : listed) {
    // The title comes with the role in one round trip; it is kept only for
    // windows, exactly as if it were read after the role.
    std::vector<AxRead> reads = p.copyAttributes(el, names);
    for (int again = 0; again < readAgainTimes; ++again) {
      if (std::none_of(reads.begin(), reads.end(),
                       [](const AxRead& r) { return r.err == axerr::cannotComplete; }))
        break;
      reads = p.copyAttributes(el, names);
    }
    for (const AxRead& r : reads)
      if (!out.unreadable && failedRead(r.err)) out.unreadable = r.err;
    if (reads.size() != names.size() || textOf(reads[0]) != "AXWindow") continue;
    out.all.push_back({el, textOf(reads[1])});
  }
  out.broken = out.all.empty();
  return out;
}

std::string windowAccount(Platform& p, const Element& win, std::string_view title) {
  std::string fromTitle = accountInTitle(title);
  if (!fromTitle.empty()) return fromTitle;

  std::optional<Rect> frame = rect(p, win);
  const double top = frame ? frame->minY() : 0;
  struct Tab {
    std::string title;
    bool selected;
  };
  std::vector<Tab> tabs;
  static constexpr std::array<std::string_view, 4> prefetch = {"AXPosition", "AXSize", "AXTitle",
                                                               "AXValue"};
  walk(p, win, 0, 4, prefetch, [&](const Visit& v) {
    if (v.role != "AXRadioButton") return;
    std::optional<Rect> r = rectOf(v.attrs[0], v.attrs[1]);
    if (!r || !(r->minY() - top < 50)) return;
    std::string t = textOf(v.attrs[2]);
    if (t.empty()) return;
    tabs.push_back({std::move(t), textOf(v.attrs[3]) == "1"});
  });
  for (const Tab& t : tabs)
    if (t.selected) return t.title;
  return tabs.empty() ? "" : tabs.front().title;
}

std::vector<std::string> noticeTexts(Platform& p, const Element& win) {
  std::vector<std::string> out;
  static constexpr std::array<std::string_view, 1> value = {"AXValue"};
  walk(p, win, 0, 40, value, [&](const Visit& v) {
    if (v.role != "AXStaticText") return;
    if (std::string t = textOf(v.attrs[0]); !t.empty()) out.push_back(std::move(t));
  });
  return out;
}

nlohmann::json noticeInfo(Platform& p, const Element& win, bool appActive) {
  bool front = false;
  if (appActive) front = str(p, win, "AXMain") == "1" || str(p, win, "AXFocused") == "1";
  return {{"title", noticeTitle}, {"front", front}, {"idleSec", idleSeconds(p)}};
}

}  // namespace dunlin
