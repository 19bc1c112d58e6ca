#include "host/dispatch.h"

#include <exception>

#include "commands/commands.h"
#include "desktop/screen_lock.h"
#include "host/param_table.h"

namespace dunlin {

std::span<const CommandEntry> commandTable() {
  static constexpr CommandEntry table[] = {
      {"status", commands::status},
      {"snapshot", commands::snapshot},
      {"open", commands::open},
      {"focus", commands::focus},
      {"send", commands::send},
      {"dismiss", commands::dismiss},
      {"reception", commands::reception},
      {"ask-permissions", commands::askPermissions},
      {"blocks-file", commands::blocksFile},
      {"wait", commands::wait},
      {"verify", commands::verify},
      {"journal", commands::journal},
      {"history", commands::history},
  };
  return table;
}

namespace {

// The parameters the command was given: the request's map in serve mode,
// what it read from standard input in one-shot mode (none if it read none).
const nlohmann::json* givenParams(const State& state) {
  if (state.currentParams) return &*state.currentParams;
  if (state.inputParams) return &*state.inputParams;
  return nullptr;
}

// Adds the unknown parameters, if there are any, to the command's outcome.
void noteUnknownParams(const State& state, std::string_view word, Outcome& outcome) {
  const nlohmann::json* params = givenParams(state);
  if (!params || !outcome.is_object()) return;
  std::vector<std::string> unknown = unknownParams(word, *params);
  if (!unknown.empty()) outcome[std::string(unknownParamsKey)] = std::move(unknown);
}

}  // namespace

void run(Context& ctx, const std::string& word) {
  if (word != "status" && screenLocked(ctx.desktop)) fail("screen-locked");
  for (const CommandEntry& entry : commandTable()) {
    if (entry.word == word) {
      try {
        entry.handler(ctx);
      } catch (Done& done) {
        noteUnknownParams(ctx.state, entry.word, done.obj);
        throw;
      }
      return;
    }
  }
  fail("unknown-command");
}

Outcome handle(Context& ctx, const std::string& word, std::optional<nlohmann::json> params,
               Runner runner) {
  ctx.state.currentParams = std::move(params);
  Outcome outcome;
  try {
    runner(ctx, word);
    outcome = {{"ok", false}, {"step", "no-result"}};
  } catch (Done& done) {
    outcome = std::move(done.obj);
  } catch (const std::exception& e) {
    outcome = {{"ok", false}, {"step", "error"}, {"error", e.what()}};
  } catch (...) {
    outcome = {{"ok", false}, {"step", "error"}, {"error", "unknown error"}};
  }
  ctx.state.currentParams.reset();
  ctx.state.inputParams.reset();
  return outcome;
}

}  // namespace dunlin
