// Serve mode: one JSON request per input line, one outcome line per request.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/outcome.h"
#include "commands/context.h"
#include "host/main_queue.h"

namespace dunlin {

// Runs one command (on the command thread) and gives its outcome.
using CommandRunner = std::function<Outcome(const std::string& word, nlohmann::json params)>;

// The answer to one input line (its terminator already removed): nullopt for a
// blank line, the bad-request line for an unusable request, else the
// command's outcome with the request's "id", as one line.
std::optional<std::string> answerLine(std::string_view rawLine, const CommandRunner& runCommand);

// Reads standard input line by line, answers each on standard output, and
// ends the process with status 0 at the end of input. Commands run on `queue`.
[[noreturn]] void serveLoop(Context& ctx, MainQueue& queue);

// Writes the whole line and a line feed to standard output at once. A reader
// that has gone away ends the process (SIGPIPE, or exit where it is ignored).
void writeLine(std::string_view line);

}  // namespace dunlin
