#include "scene_limits.h"

#include <string>
#include <vector>

#include "desktop.h"
#include "json_read.h"

namespace dunlin::sim {

void checkSceneLimits(const nlohmann::json& doc) {
  // Iterative: a document may nest as deep as the reader allows.
  struct Item {
    const nlohmann::json* v;
    std::string path;
  };
  std::vector<Item> stack{{&doc, ""}};
  std::size_t values = 0;
  auto tooLong = [](const std::string& path, std::size_t bytes) {
    throw SceneError(path, "is " + std::to_string(bytes) + " bytes long, more than the limit of " +
                               std::to_string(maxTextBytes) + " bytes");
  };
  while (!stack.empty()) {
    Item item = std::move(stack.back());
    stack.pop_back();
    if (++values > maxSceneValues)
      throw SceneError(item.path, "the scene holds more than the limit of " +
                                      std::to_string(maxSceneValues) + " values");
    const nlohmann::json& v = *item.v;
    if (v.is_string()) {
      if (v.get_ref<const std::string&>().size() > maxTextBytes)
        tooLong(item.path, v.get_ref<const std::string&>().size());
    } else if (v.is_array()) {
      if (v.size() > maxListEntries)
        throw SceneError(item.path, "has " + std::to_string(v.size()) +
                                        " entries, more than the limit of " +
                                        std::to_string(maxListEntries));
      for (std::size_t i = v.size(); i-- > 0;)
        stack.push_back({&v[i], item.path + "/" + std::to_string(i)});
    } else if (v.is_object()) {
      if (v.size() > maxListEntries)
        throw SceneError(item.path, "has " + std::to_string(v.size()) +
                                        " members, more than the limit of " +
                                        std::to_string(maxListEntries));
      for (const auto& [key, child] : v.items()) {
        std::string where = pointerTo(item.path, key);
        if (key.size() > maxTextBytes) tooLong(where, key.size());
        stack.push_back({&child, std::move(where)});
      }
    }
  }
}

}  // namespace dunlin::sim
