// A reader of the simulated desktop for its tests: reads elements through
// the seam the way the system's inspection does (text rules, two-step
// rectangles, bounded walks that skip menu bars, the reception window's
// geometric rules), so the tests can check that a generated window reads as
// the model says.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop.h"
#include "desktop/platform.h"

namespace dunlin {
// Readable rectangles in test failures.
void PrintTo(const Rect& r, std::ostream* os);
}  // namespace dunlin

namespace dunlin::simtest {

// Equal up to the rounding of adding and taking away an origin.
bool near(const Rect& a, const Rect& b);

std::string str(Platform& p, const Element& el, std::string_view name);
std::optional<Rect> rect(Platform& p, const Element& el);
std::vector<Element> kids(Platform& p, const Element& el);
void walk(Platform& p, const Element& el, int depth, int max,
          const std::function<void(const Element&)>& visit);

struct Entry {
  std::string nick;
  Rect box;
  Element el;
};

// The reception window as the inspection rules read it.
struct Inspected {
  Rect frame;
  std::string account;
  std::string headerNick;
  std::optional<Element> input;
  std::vector<Entry> convs;
  std::optional<Rect> convBox, msgBox, sideBox;
  std::optional<Element> sheet;
  std::vector<std::string> sheetTexts, sheetButtons;
  std::string status;
};

Inspected inspect(Platform& p, const Element& win);

// The windows of an application as the catalogue reads them.
struct Catalogue {
  std::vector<std::pair<Element, std::string>> all;
  bool broken = false;
};
Catalogue windows(Platform& p, std::int32_t pid);

// The account rule: the title's account, else the selected tab of the top strip.
std::string windowAccount(Platform& p, const Element& win, const std::string& title);

// A desktop on the virtual clock; fails the test when the scene is refused.
std::unique_ptr<sim::Desktop> load(const nlohmann::json& scene);

// The element at a path of the generated tree ("win1/input").
Element element(sim::Desktop& d, const std::string& path);

// The event log, optionally without the time stamps.
nlohmann::json events(sim::Desktop& d, bool withTimes = true);

// The live state of the first window of the first application, and the
// whole state.
nlohmann::json firstWindow(sim::Desktop& d);
nlohmann::json state(sim::Desktop& d);

// A minimal scene with one workbench app whose windows are given.
nlohmann::json sceneWith(nlohmann::json windows);

}  // namespace dunlin::simtest
