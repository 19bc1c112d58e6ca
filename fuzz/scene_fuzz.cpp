// Scene documents as dunlin-sim loads them: any bytes either load as a
// desktop or are refused with the place of the fault; a loaded scene written
// out loads again as the same scene; and what loads can be walked, drawn and
// controlled.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/json_line.h"
#include "sim/desktop.h"
#include "sim/paint.h"
#include "sim/scene.h"

namespace {

using nlohmann::json;
namespace sim = dunlin::sim;

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // As dunlin-sim reads a scene file: JSON nested no deeper than requests.
  std::optional<json> text =
      dunlin::parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!text) return 0;
  const json& doc = *text;
  sim::Scene scene;
  try {
    scene = sim::parseScene(doc);
  } catch (const sim::SceneError& e) {
    check(e.path.empty() || e.path[0] == '/');
    return 0;
  }

  const json written = sim::sceneToJson(scene);
  check(sim::sceneToJson(sim::parseScene(written)) == written);

  for (const sim::App& app : scene.apps)
    for (const sim::Window& w : app.windows) (void)sim::drawWindow(w);

  std::unique_ptr<sim::Desktop> desktop = sim::Desktop::fromScene(doc, sim::ClockKind::virtual_);
  check(desktop->control({{"op", "tree"}}).value("ok", false));
  if (scene.timeline.empty())  // nothing has happened by itself yet
    check(desktop->control({{"op", "state"}}).value("state", json()) == written);
  check(desktop->control({{"op", "advance"}, {"seconds", 5}}).value("ok", false));
  return 0;
}
