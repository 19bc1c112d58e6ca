// From a command word to its outcome.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/outcome.h"
#include "commands/context.h"

namespace dunlin {

using Handler = void (*)(Context&);

struct CommandEntry {
  std::string_view word;
  Handler handler;
};

// Every command word, in the order run() tests them.
std::span<const CommandEntry> commandTable();

// The screen-lock guard, then the handler of the word; ends by throwing. The
// outcome of a command that ran lists the parameters it was given but does
// not know under unknownParamsKey, only when there are some.
void run(Context& ctx, const std::string& word);

using Runner = void (*)(Context&, const std::string&);

// Runs the command and returns its outcome; never throws. `params` is absent
// in one-shot mode (commands then read standard input), a map in serve mode.
Outcome handle(Context& ctx, const std::string& word, std::optional<nlohmann::json> params,
               Runner runner = run);

}  // namespace dunlin
