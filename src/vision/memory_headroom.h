// Room left under the process's memory limits. The engine's libraries do not
// check every allocation as they load a model: past an address-space limit
// (ulimit -v) they crash the process instead of failing. So room is checked
// before an engine loads, and before a region brings in another engine.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace dunlin {

// What loading one engine and reading a region with it may map: its model
// (some 50 MB), a heap arena of its thread, a stack and the images of a band.
inline constexpr std::size_t engineMemoryNeed = 128u << 20;

// Why `bytes` more cannot be mapped under the process's address-space or
// data limit (RLIMIT_AS, RLIMIT_DATA), or nothing when they can or no limit
// is set.
std::optional<std::string> memoryShortOf(std::size_t bytes);

}  // namespace dunlin
