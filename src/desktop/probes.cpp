#include "desktop/probes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dunlin {

std::int64_t idleSeconds(Platform& p) {
  double s = p.secondsSinceLastInput();
  if (!(s > 0)) return 0;  // also NaN
  // 2^63 is exactly representable; anything at or above it saturates.
  if (s >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(s);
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
    double d = v.get<double>();
    if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9.2e18)
      return static_cast<std::int64_t>(d);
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
