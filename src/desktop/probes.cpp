#include "desktop/probes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/whole_number.h"

namespace dunlin {

std::int64_t idleSeconds(Platform& p) {
  const double s = p.secondsSinceLastInput();
  return s > 0 ? truncate64(s) : 0;  // NaN too gives 0
}

std::vector<std::string> floatingOwners(Platform& p) {
  std::vector<std::string> owners;
  std::optional<nlohmann::json> list = p.onScreenWindowList();
  if (!list || !list->is_array()) return owners;
  for (const nlohmann::json& w : *list)
    if (!w.is_object()) return owners;  // not a list of dictionaries
  for (const nlohmann::json& w : *list) {
    auto layer = w.find("kCGWindowLayer");
    std::optional<std::int64_t> level =
        layer != w.end() ? wholeNumber(*layer) : std::optional<std::int64_t>();
    if (!level || *level <= 0) continue;
    auto name = w.find("kCGWindowOwnerName");
    if (name == w.end() || !name->is_string()) continue;
    const std::string& owner = name->get_ref<const std::string&>();
    if (owner.empty() || std::find(owners.begin(), owners.end(), owner) != owners.end()) continue;
    owners.push_back(owner);
  }
  return owners;
}

}  // namespace dunlin
