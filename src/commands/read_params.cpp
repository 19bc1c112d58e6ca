#include "commands/read_params.h"

#include <optional>
#include <string>

#include "base/json_line.h"
#include "base/line_reader.h"
#include "base/outcome.h"
#include "base/text.h"

namespace dunlin {

nlohmann::json readParams(Context& ctx) {
  if (ctx.state.currentParams) return *ctx.state.currentParams;
  if (ctx.state.inputParams) return *ctx.state.inputParams;  // read once per command
  std::string input = ctx.readInput ? ctx.readInput() : std::string();
  if (input.size() > maxServeLineBytes) fail("bad-request");
  std::optional<nlohmann::json> parsed;
  // Repaired as a serve line is: bytes that are not UTF-8 become U+FFFD.
  if (!input.empty()) parsed = parseJson(repairUtf8(input));
  if (!parsed || !parsed->is_object()) parsed = nlohmann::json::object();
  ctx.state.inputParams = *parsed;
  return std::move(*parsed);
}

}  // namespace dunlin
