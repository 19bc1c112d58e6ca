// The tool's own version, as `dunlin --version` and the agent interface give it.
#pragma once

#include <string_view>

namespace dunlin {

inline constexpr std::string_view toolName = "dunlin";
inline constexpr std::string_view toolVersion = "0.1.0";

}  // namespace dunlin
