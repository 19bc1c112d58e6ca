// `dunlin mcp`: the Model Context Protocol over standard input and output.
#pragma once

#include "commands/context.h"
#include "host/main_queue.h"

namespace dunlin {

// Reads messages line by line on a thread of its own, answers them in order
// on standard output, and ends the process with status 0 once the end of
// input is reached and every message before it has been answered. Commands
// run on `queue`, one at a time, as in serve mode.
[[noreturn]] void mcpLoop(Context& ctx, MainQueue& queue);

}  // namespace dunlin
