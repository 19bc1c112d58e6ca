// "open" without its parameters, for the commands that open a conversation
// on the caller's request ("verify" with "open").
#pragma once

#include <string>

#include "seam/platform.h"

namespace dunlin::commands {

// Opens `nick`'s conversation as "open" does; ends by throwing its outcome.
[[noreturn]] void openConversation(Platform& p, const std::string& nick);

}  // namespace dunlin::commands
