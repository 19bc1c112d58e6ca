#include "base/json_line.h"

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

// The deepest nesting of [ and { outside strings, and at least as many as
// the values there are (each one opens a list or an object or follows a
// comma); stops counting past the nesting limit. Meaningful for well-formed text;
// malformed text fails to parse anyway.
struct Shape {
  int deepest = 0;
  std::size_t values = 1;
};

Shape shape(std::string_view s) {
  int depth = 0, deepest = 0;
  std::size_t values = 1;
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
      ++values;
      if (++depth > deepest) deepest = depth;
      if (deepest > maxNesting) break;
    } else if (c == ']' || c == '}') {
      --depth;
    } else if (c == ',') {
      ++values;
    }
  }
  return {deepest, values};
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

bool nestedTooDeep(std::string_view text) { return shape(text).deepest > maxNesting; }

std::string_view withoutBom(std::string_view text) {
  return text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
}

ParsedJson parseJsonText(std::string_view text) {
  ParsedJson out;
  out.value = nlohmann::json(nlohmann::json::value_t::discarded);
  if (text.find('\0') != std::string_view::npos) {
    out.fault = JsonFault::syntax;
    return out;
  }
  text = withoutBom(text);
  const Shape s = shape(text);
  if (s.deepest > maxNesting) {
    out.fault = JsonFault::tooDeep;
    return out;
  }
  if (s.values > maxValues) {
    out.fault = JsonFault::tooManyValues;
    return out;
  }
  out.value = nlohmann::json::parse(text, nullptr, false);
  if (out.value.is_discarded()) out.fault = JsonFault::syntax;
  return out;
}

std::optional<nlohmann::json> parseJson(std::string_view text) {
  ParsedJson p = parseJsonText(text);
  if (p.fault != JsonFault::none || !p.value.is_structured()) return std::nullopt;
  return std::move(p.value);
}

}  // namespace dunlin
