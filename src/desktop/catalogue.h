// Finding the workbench application and sorting out its windows.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "seam/platform.h"

namespace dunlin {

// The running workbench: its application element and its running record.
struct App {
  Element el;
  RunningApp running;
};

// The first running instance the platform lists, or nullopt.
std::optional<RunningApp> runningQianniu(Platform& p);
std::optional<App> appElement(Platform& p);

bool isReceptionTitle(std::string_view title);
bool isWorkbenchTitle(std::string_view title);
// The account name before "-接待中心", "-接待台" or "-千牛工作台", or "".
std::string accountInTitle(std::string_view title);

struct WindowEntry {
  Element el;
  std::string title;
};

// The application's windows as listed, only those whose role is "AXWindow".
struct Windows {
  std::vector<WindowEntry> all;
  // The application listed windows, but none of them was an "AXWindow".
  bool broken = false;
  // The code of the first read of the list, a role or a title that the
  // platform could not answer now (failedRead), 0 when none: windows may then
  // be missing from `all`, or listed with a wrong title.
  std::int32_t unreadable = 0;

  std::optional<Element> reception() const;
  std::optional<Element> workbench() const;
  std::vector<std::string> titles() const;
  // The first modal dialog of its own (subrole "AXDialog", "AXModal" true, not
  // a reception or workbench title).
  std::optional<Element> dialog(Platform& p) const;
  // The first window titled exactly "千牛系统消息" that is not minimised.
  std::optional<Element> notice(Platform& p) const;
};

Windows windows(Platform& p, const Element& app);

// The account a window belongs to: from its title, else from the selected (or
// first) radio button in its top strip; "" when neither tells.
std::string windowAccount(Platform& p, const Element& win, std::string_view title);

// The non-empty static texts of a notice window, in walk order.
std::vector<std::string> noticeTexts(Platform& p, const Element& win);

// {"title", "front", "idleSec"} of a notice window.
nlohmann::json noticeInfo(Platform& p, const Element& win, bool appActive);

}  // namespace dunlin
