// Typed lookups in a command's parameters: a value of another JSON type
// counts as missing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace dunlin {

std::optional<std::string> stringParam(const nlohmann::json& params, std::string_view key);

// Any number (booleans are not numbers).
std::optional<double> numberParam(const nlohmann::json& params, std::string_view key);

// A number with no fractional part (1500 and 1500.0 alike), saturated to the
// 64-bit range so that no value wraps around.
std::optional<std::int64_t> integerParam(const nlohmann::json& params, std::string_view key);

// A list whose every element is a string; anything else gives an empty list.
std::vector<std::string> stringListParam(const nlohmann::json& params, std::string_view key);

}  // namespace dunlin
