#include "host/json_line.h"

#include <cmath>
#include <vector>

namespace dunlin {
namespace {

// Whether every number is finite. Iterative, so that no input depth can
// exhaust the stack (writable values are bounded by maxNesting anyway).
bool allFinite(const nlohmann::json& root) {
  std::vector<const nlohmann::json*> stack{&root};
  while (!stack.empty()) {
    const nlohmann::json* v = stack.back();
    stack.pop_back();
    if (v->is_number_float()) {
      if (!std::isfinite(v->get<double>())) return false;
    } else if (v->is_structured()) {
      for (const auto& child : *v) stack.push_back(&child);
    }
  }
  return true;
}

// The deepest nesting of [ and { outside strings; stops counting past the
// limit. Meaningful for well-formed text; malformed text fails to parse anyway.
int nesting(std::string_view s) {
  int depth = 0, deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      if (deepest > maxNesting) return deepest;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

std::string jsonLine(const nlohmann::json& outcome) {
  if (!allFinite(outcome)) return std::string(badOutputLine);
  std::string text;
  try {
    text = outcome.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception&) {
    return std::string(badOutputLine);
  }
  // "/" only ever stands inside strings in JSON text.
  if (text.find('/') == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '/') out += '\\';
    out += c;
  }
  return out;
}

bool nestedTooDeep(std::string_view text) { return nesting(text) > maxNesting; }

std::optional<nlohmann::json> parseJson(std::string_view text) {
  if (nesting(text) > maxNesting) return std::nullopt;
  nlohmann::json v = nlohmann::json::parse(text, nullptr, false);
  if (v.is_discarded() || !v.is_structured()) return std::nullopt;
  return v;
}

}  // namespace dunlin
