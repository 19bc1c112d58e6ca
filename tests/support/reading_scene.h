// The scenes of the reading settings: the simulator's default scene with
// `window` merged into its reception window, `root` into the scene itself,
// and `extra` more conversations appended to the list.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "sim/desktop.h"

namespace dunlin::testing {

inline nlohmann::json readingScene(const nlohmann::json& window, const nlohmann::json& root,
                                   int extra) {
  nlohmann::json s = sim::defaultScene();
  nlohmann::json& w = s["apps"][0]["windows"][0];
  for (int i = 0; i < extra; ++i)
    w["conversations"].push_back(
        {{"nick", "buyer" + std::to_string(i)},
         {"messages", {{{"from", "buyer"}, {"text", "在吗 " + std::to_string(i)}}}}});
  if (window.is_object()) w.merge_patch(window);
  if (root.is_object()) s.merge_patch(root);
  return s;
}

}  // namespace dunlin::testing
