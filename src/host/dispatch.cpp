#include "host/dispatch.h"

#include <exception>

#include "commands/commands.h"
#include "host/json_line.h"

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
  };
  return table;
}

void run(Context& ctx, const std::string& word) {
  if (word != "status" && screenLocked(ctx.desktop)) fail("screen-locked");
  for (const CommandEntry& entry : commandTable()) {
    if (entry.word == word) {
      entry.handler(ctx);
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
  return outcome;
}

nlohmann::json readParams(Context& ctx) {
  if (ctx.state.currentParams) return *ctx.state.currentParams;
  std::string input = ctx.readInput ? ctx.readInput() : std::string();
  if (input.empty()) return nlohmann::json::object();
  std::optional<nlohmann::json> parsed = parseJson(input);
  if (!parsed || !parsed->is_object()) return nlohmann::json::object();
  return std::move(*parsed);
}

}  // namespace dunlin
