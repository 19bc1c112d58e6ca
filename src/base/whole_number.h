// A JSON number read as a whole number, as parameters and the platform's
// dictionaries give them.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/truncate.h"

namespace dunlin {

// A number with no fractional part (1500 and 1500.0 alike), held at the ends
// of the 64-bit range beyond them (18446744073709551615 and 1e300 alike), so
// that no value wraps around. Nothing for any other value (a fraction, a
// string, a boolean).
inline std::optional<std::int64_t> wholeNumber(const nlohmann::json& v) {
  if (v.is_number_unsigned()) {
    constexpr auto top = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const auto u = v.get<std::uint64_t>();
    return u > top ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (!v.is_number_float()) return std::nullopt;
  const double d = v.get<double>();
  if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
  return truncate64(d);
}

}  // namespace dunlin
