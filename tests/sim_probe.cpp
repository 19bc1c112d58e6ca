#include "sim_probe.h"

#include <gtest/gtest.h>

#include <cmath>

namespace dunlin {
void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}
}  // namespace dunlin

namespace dunlin::simtest {

using nlohmann::json;

bool near(const Rect& a, const Rect& b) {
  auto close = [](double x, double y) { return std::abs(x - y) < 1e-9; };
  return close(a.x, b.x) && close(a.y, b.y) && close(a.width, b.width) && close(a.height, b.height);
}

Reception inspect(Platform& p, const Element& win) {
  return dunlin::inspect(p, win, str(p, win, "AXTitle"));
}

std::vector<std::string> titles(const std::vector<SheetButton>& buttons) {
  std::vector<std::string> out;
  for (const SheetButton& b : buttons) out.push_back(b.title);
  return out;
}

Windows windows(Platform& p, std::int32_t pid) {
  return dunlin::windows(p, p.applicationElement(pid));
}

std::unique_ptr<sim::Desktop> load(const json& scene) {
  try {
    return sim::Desktop::fromScene(scene, sim::ClockKind::virtual_);
  } catch (const sim::SceneError& e) {
    ADD_FAILURE() << "scene refused: " << e.what();
    return sim::Desktop::fromScene(json::object(), sim::ClockKind::virtual_);
  }
}

Element element(sim::Desktop& d, const std::string& path) {
  json tree = d.control({{"op", "tree"}});
  for (const json& e : tree["elements"])
    if (e["path"] == path) return Element(e["token"].get<std::uint64_t>());
  ADD_FAILURE() << "no element at " << path;
  return Element();
}

json events(sim::Desktop& d, bool withTimes) {
  json out = d.control({{"op", "events"}})["events"];
  if (!withTimes)
    for (json& e : out) e.erase("t");
  return out;
}

json state(sim::Desktop& d) { return d.control({{"op", "state"}})["state"]; }

json firstWindow(sim::Desktop& d) { return state(d)["apps"][0]["windows"][0]; }

json sceneWith(json windows) {
  return {{"apps", {{{"pid", 4242}, {"active", true}, {"windows", std::move(windows)}}}}};
}

}  // namespace dunlin::simtest
