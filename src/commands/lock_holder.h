// Who holds the capture lock, where the system can tell: the process that
// holds an advisory lock on the file, from the kernel's table of locks.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace dunlin {

// {"pid": 4321, "command": "dunlin serve"} of a process holding a lock on the
// file at `path`, or nullopt when none can be told (no such table, the file
// is gone, or no other process holds it).
std::optional<nlohmann::json> captureLockHolder(const std::string& path);

}  // namespace dunlin
