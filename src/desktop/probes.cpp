#include "desktop/probes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dunlin {

std::int64_t idleSeconds(Platform& p) {
  const double s = p.secondsSinceLastInput();
  return s > 0 ? truncate64(s) : 0;  // NaN too gives 0
}

namespace {

// A window layer that reads as an integer: a JSON integer, or a number with
// no fractional part.
std::optional<std::int64_t> integerOf(const nlohmann::json& v) {
  if (v.is_number_integer()) {
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max())
      return std::numeric_limits<std::int64_t>::max();
    return v.get<std::int64_t>();
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // Whole numbers within the 64-bit range, where truncation changes nothing.
    if (std::isfinite(d) && d == std::trunc(d) && d == static_cast<double>(truncate64(d)))
      return truncate64(d);
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> floatingOwners(Platform& p) {
  std::vector<std::string> owners;
  std::optional<nlohmann::json> list = p.onScreenWindowList();
  if (!list || !list->is_array()) return owners;
  for (const nlohmann::json& w : *list)
    if (!w.is_object()) return owners;  // not a list of dictionaries
  for (const nlohmann::json& w : *list) {
    auto layer = w.find("kCGWindowLayer");
    std::optional<std::int64_t> level =
        layer != w.end() ? integerOf(*layer) : std::optional<std::int64_t>();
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
