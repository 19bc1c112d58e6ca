// Where a command's parameters come from in each run mode.
#pragma once

#include <nlohmann/json.hpp>

#include "commands/context.h"

namespace dunlin {

// The command's parameters: the serve request's map, or standard input parsed
// as one JSON object (anything else gives an empty map). Fails with
// bad-request only for standard input longer than maxServeLineBytes.
nlohmann::json readParams(Context& ctx);

}  // namespace dunlin
